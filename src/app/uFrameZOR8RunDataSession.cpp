// How the run-data frame follows its meter's session: each signal reaches the entry point that
// shows it.
#include "uFrameZOR8RunData.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uRecordingAppendChain.h"

// Lifetime: the session owns the meter's recordings and exchanges, and either side may go first.
// The frame holds them only while it listens to the session; it hands them back when it stops
// listening or is destroyed, and on closing() (emitted while they still live) it goes back to
// its own. So it never reaches one the session destroyed, and a frame without a session (a page
// tested alone) works on its own objects as before.
const TMeterControl* TFrameZOR8RunData::fListedRecord() const {
    // FSession is only ever set to a TMeterSession.
    const auto* session = static_cast<const TMeterSession*>(FSession.data());
    return session ? session->fStored() : nullptr;
}

const TMeterControl& TFrameZOR8RunData::MeterControl() const {
    const TMeterControl* listed = fListedRecord();
    return listed ? *listed : FMeterControl;
}

TMeterControl* TFrameZOR8RunData::fOwnRecord() {
    return fListedRecord() ? nullptr : &FMeterControl;
}

void TFrameZOR8RunData::pListen(TMeterSession* ASession) {
    if (FSession == ASession) return;
    if (FSession) {
        // The page keeps showing what the record last held.
        if (const TMeterControl* listed = fListedRecord()) FMeterControl = *listed;
        disconnect(FSession, nullptr, this, nullptr);
    }
    pHoldObjectsOf(ASession);
    FSession = ASession;
    if (!ASession) return;
    connect(ASession, &TMeterSession::closing, this, [this] {
        if (const TMeterControl* listed = fListedRecord()) FMeterControl = *listed;
        disconnect(FSession, nullptr, this, nullptr);
        FSession = nullptr;
        pHoldObjectsOf(nullptr);
    });
    connect(ASession, &TMeterSession::sampleAdded, this, &TFrameZOR8RunData::pHandleZOR8RealData);
    connect(ASession, &TMeterSession::recordingStarted, this, &TFrameZOR8RunData::pNewRealData);
    connect(ASession, &TMeterSession::recordingEnded, this, &TFrameZOR8RunData::pStopRealData);
    connect(ASession, &TMeterSession::recordPushed, this, &TFrameZOR8RunData::pOnRecordPushed);
    connect(ASession, &TMeterSession::meterNameChanged, this,
            &TFrameZOR8RunData::pHandleMeterIDData);
    connect(ASession, &TMeterSession::sampleRateChanged, this,
            &TFrameZOR8RunData::pHandleSampleRateData);
    connect(ASession, &TMeterSession::sensorCalParamsChanged, this,
            &TFrameZOR8RunData::pHandleSensorCalParamModifyEvent);
    connect(ASession, &TMeterSession::runStateChanged, this,
            &TFrameZOR8RunData::pRaiseRunStateRequest);
}

void TFrameZOR8RunData::pHoldObjectsOf(TMeterSession* ASession) {
    if (auto* held = qobject_cast<TMeterSession*>(FSession.data())) held->pGiveBack(this);
    const bool lent = ASession && ASession->fLend(this);
    // What the page and its tests set on the objects held so far stays set.
    const int checkMs = FirstCheckInterval();
    const int appendMs = FAppendChain ? FAppendChain->FTimeoutMs : APPEND_READ_TIMEOUT_MS;
    const bool open = FRecordings && FRecordings->Files();
    SetFirstCheck(lent ? ASession->FirstCheck() : FOwnFirstCheck);
    SetRecordings(lent ? ASession->Recordings() : FOwnRecordings);
    SetAppendChain(lent ? ASession->AppendChain() : FOwnAppendChain);
    SetFirstCheckInterval(checkMs);
    SetAppendReadTimeout(appendMs);
    // A page made ready before it listens records into what it holds now.
    if (open && FRecordings) FRecordings->Open();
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
