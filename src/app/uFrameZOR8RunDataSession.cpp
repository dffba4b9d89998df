// How the run-data frame follows its meter's session: each signal reaches the entry point that
// shows it.
#include "uFrameZOR8RunData.h"
#include "uMeterSession.h"

void TFrameZOR8RunData::pListen(TMeterSession* ASession) {
    if (FSession == ASession) return;
    if (FSession) disconnect(FSession, nullptr, this, nullptr);
    FSession = ASession;
    if (!ASession) return;
    connect(ASession, &TMeterSession::sampleAdded, this, &TFrameZOR8RunData::pHandleZOR8RealData);
    connect(ASession, &TMeterSession::recordingStarted, this, &TFrameZOR8RunData::pNewRealData);
    connect(ASession, &TMeterSession::recordingEnded, this, &TFrameZOR8RunData::pStopRealData);
    connect(ASession, &TMeterSession::recordPushed, this, &TFrameZOR8RunData::pOnRecordPushed);
}

void TFrameZOR8RunData::pOnRecordPushed(const TPushedRecord& ARecord) {
    if (const auto* gps = std::get_if<TMeterGPSData>(&ARecord)) {
        // A position the receiver has not fixed is not shown.
        if (gps->IsValid == 1) pHandleMeterGPSDataEvent(*gps);
    } else if (const auto* utc = std::get_if<TMeterUTCData>(&ARecord)) {
        pHandleMeterUTCEvent(*utc);
    } else if (const auto* display = std::get_if<TMeterDisplayConfigData>(&ARecord)) {
        pHandleMeterDisplayConfigData(*display);
    } else if (const auto* ext = std::get_if<TExtFuncConfigData>(&ARecord)) {
        pHandleExtFuncConfigData(*ext);
    } else if (const auto* state = std::get_if<TZOR8MeterCurrentState>(&ARecord)) {
        pHandleMeterPushState(*state);
    } else if (const auto* app = std::get_if<TAppStateRecord>(&ARecord)) {
        pHandlePushAppState(app->AppState);
    } else if (const auto* added = std::get_if<TAddToMeterReturnData>(&ARecord)) {
        pHandleAddToMeterReturnDataEvent(*added);
    } else if (const auto* read = std::get_if<TSDFileRealDataResult>(&ARecord)) {
        pHandleReadSDFileDataResultEvent(*read);
    }
}
