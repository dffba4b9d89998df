#include "uMeterSession.h"

#include "uMeterDataHandleBLL.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uMeterText.h"
#include "uRecordingAppendChain.h"
#include "uSetupRules.h"

namespace {
const QString NO_HANDLER_TEXT = QStringLiteral("没有发现MeterDataHandleBLL实例.");
}  // namespace

TMeterSession::TMeterSession(const QString& ACommID, TMeterControlList* AList,
                             TMeterDataHandleBLL* AHandler, QObject* AParent)
    : TBaseUnit(AParent),
      FCommID(ACommID),
      FList(AList),
      FHandler(AHandler),
      FRecordings(new TMeterRecordings(this)),
      FAppendChain(new TRecordingAppendChain(this)),
      FFirstCheck(new TMeterFirstCheck(this)) {}

TMeterSession::~TMeterSession() {
    emit closing();
}

bool TMeterSession::fLend(QObject* AHolder) {
    if (FHolder && FHolder != AHolder) return false;
    FHolder = AHolder;
    return true;
}

void TMeterSession::pGiveBack(QObject* AHolder) {
    if (FHolder == AHolder) FHolder = nullptr;
}

bool TMeterSession::fRecord(TMeterControl& AMeter) const {
    return FList && !FCommID.isEmpty() && FList->TryGetValue(FCommID, AMeter);
}

template <class TChange>
TMeterControl* TMeterSession::fChangeRecord(TChange&& AChange) {
    TMeterControl* stored = FList && !FCommID.isEmpty() ? FList->Find(FCommID) : nullptr;
    if (stored) AChange(*stored);
    return stored;
}

void TMeterSession::pRaiseRecordChanged(const TMeterControl& AStored) {
    const TMeterControl copy = AStored;
    emit recordChanged(copy);
}

void TMeterSession::pSampleArrived(const TZOR8SendRealData& AData) {
    // A sample is proof that the meter acquires, whatever the record said before.
    bool moved = false;
    fChangeRecord([&](TMeterControl& AMeter) {
        uint8_t& state = AMeter.ZOR8MeterCurrentState.MeterRunState;
        if (state == METER_RUN_STATE_ACQUIRING) return;
        state = METER_RUN_STATE_ACQUIRING;
        moved = true;
    });
    emit sampleAdded(AData);
    if (moved) emit runStateChanged();
}

void TMeterSession::pMoveRunState(uint8_t AFrom, uint8_t ATo, const QString& ATag,
                                  const QString& AText) {
    fChangeRecord([&](TMeterControl& AMeter) {
        TZOR8MeterCurrentState& st = AMeter.ZOR8MeterCurrentState;
        if (st.MeterRunState != AFrom) return;
        st.MeterRunState = ATo;
        pShowDebugMsg(clr::OrangeRed, ATag,
                      QStringLiteral("仪表[") + MeterTextToString(st.OrgName) + AText);
    });
}

void TMeterSession::pRecordingStarted(const TMeterStartData& AData) {
    // The record says the meter acquires, in the start's sub-state, before the views open the
    // recording: what they read of the record is the running one.
    pMoveRunState(METER_RUN_STATE_READY, METER_RUN_STATE_ACQUIRING,
                  QStringLiteral("USL.pNewRealData"),
                  QStringLiteral("]工作状态[等待就绪] -->[采集中]."));
    fChangeRecord([&](TMeterControl& AMeter) {
        TZOR8MeterCurrentState& st = AMeter.ZOR8MeterCurrentState;
        st.MeterRunState = METER_RUN_STATE_ACQUIRING;
        st.MeterSubState = AData.MeterSubState;
    });
    FRunning = TRunning{METER_RUN_STATE_ACQUIRING, AData.MeterSubState};
    emit recordingStarted(AData);
}

void TMeterSession::pRecordingEnded(const TMeterStopData& AData) {
    FRunning.reset();
    pMoveRunState(METER_RUN_STATE_ACQUIRING, METER_RUN_STATE_READY,
                  QStringLiteral("USL.pStopRealData"),
                  QStringLiteral("]工作状态[采集中] -->[等待就绪]."));
    emit recordingEnded(AData);
}

void TMeterSession::pKeepRunState(TMeterControl& AMeter) const {
    if (!FRunning) return;
    AMeter.ZOR8MeterCurrentState.MeterRunState = FRunning->RunState;
    AMeter.ZOR8MeterCurrentState.MeterSubState = FRunning->SubState;
}

const TMeterControl* TMeterSession::fStored() const {
    return FList && !FCommID.isEmpty() ? FList->Find(FCommID) : nullptr;
}

void TMeterSession::pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) {
    const TMeterControl* stored = fChangeRecord([&](TMeterControl& AMeter) {
        if (FHandler)
            FHandler->fModifyRunConfigData(AMeter, AData);
        else
            pShowDebugMsg(clr::Red,
                          QStringLiteral("ControlUSL.pHandleZOR8ArrayChannelRunConfigData"),
                          NO_HANDLER_TEXT);
    });
    if (stored) pRaiseRecordChanged(*stored);
}

void TMeterSession::pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) {
    const TMeterControl* stored = fChangeRecord([&](TMeterControl& AMeter) {
        if (FHandler)
            FHandler->fModifySensorTempletData(AMeter, AData);
        else
            pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleZOR8ArraySensorTempletData"),
                          NO_HANDLER_TEXT);
    });
    if (stored) pRaiseRecordChanged(*stored);
}

void TMeterSession::pSensorTypesRead(const TSensorTypeSumData& AData) {
    bool changed = false;
    const TMeterControl* stored = fChangeRecord([&](TMeterControl& AMeter) {
        if (FHandler)
            changed = FHandler->fModifySensorType(AMeter, AData);
        else
            pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleSensorTypeSumData"),
                          NO_HANDLER_TEXT);
    });
    // Types that change no templet leave the views as they are.
    if (changed && stored) pRaiseRecordChanged(*stored);
}

void TMeterSession::pRecordPushed(const TPushedRecord& ARecord) {
    // The state the meter pushed is stored whole by the business logic; a running recording
    // follows it from now on.
    if (const auto* state = std::get_if<TZOR8MeterCurrentState>(&ARecord); state && FRunning) {
        if (state->MeterRunState == METER_RUN_STATE_ACQUIRING)
            FRunning = TRunning{state->MeterRunState, state->MeterSubState};
        else
            FRunning.reset();
    }
    auto fold = [&ARecord](TMeterControl& AMeter) {
        return std::visit([&](const auto& ARec) { return fFoldIntoRecord(AMeter, ARec); }, ARecord);
    };
    // A record that the meter's record keeps is news only of a listed meter; whether it is one
    // is asked of a scratch record only when the meter is not listed.
    if (!fChangeRecord(fold)) {
        TMeterControl scratch;
        if (fold(scratch)) return;
    }
    emit recordPushed(ARecord);
}

void TMeterSession::pMeterNameAcknowledged(const QString& AName) {
    const TMeterControl* stored = fChangeRecord(
        [&](TMeterControl& AMeter) { pSetOrgName(AMeter.ZOR8MeterCurrentState, AName); });
    if (stored) emit meterNameChanged(MeterTextToString(stored->ZOR8MeterCurrentState.OrgName));
}

void TMeterSession::pSampleRateAcknowledged(const TZOR8SampleRate& AData) {
    const TMeterControl* stored = fChangeRecord(
        [&](TMeterControl& AMeter) { AMeter.ZOR8MeterCurrentState.SampleRate = AData; });
    if (stored) emit sampleRateChanged(AData);
}

void TMeterSession::pSensorCalParamsAcknowledged(const TSensorCalParamSum& AData) {
    const TMeterControl* stored =
        fChangeRecord([&](TMeterControl& AMeter) { AMeter.SensorCalParamSum = AData; });
    if (stored) emit sensorCalParamsChanged(AData);
}

void TMeterSession::pSensorModelLibAcknowledged(const TSensorModelLibSumData& AData) {
    fChangeRecord([&](TMeterControl& AMeter) { AMeter.SensorModelLibSumData = AData; });
}

// ---- TMeterSessions ---------------------------------------------------------------------------

TMeterSession* TMeterSessions::fOpen(const QString& ACommID) {
    if (ACommID.isEmpty()) return nullptr;
    auto& slot = FSessions[ACommID];
    if (!slot) {
        slot = std::make_unique<TMeterSession>(ACommID, FList, FHandler);
        if (FOnShowDebugMsg) slot->SetOnShowDebugMsg(FOnShowDebugMsg);
    }
    return slot.get();
}

TMeterSession* TMeterSessions::fFind(const QString& ACommID) const {
    const auto it = FSessions.find(ACommID);
    return it == FSessions.end() ? nullptr : it->second.get();
}

TMeterSessions::~TMeterSessions() {
    while (!FSessions.empty()) pTakeOut(FSessions.begin());
}

void TMeterSessions::pClose(const QString& ACommID) {
    if (FSessions.find(ACommID) == FSessions.end()) return;
    if (FOnClosing) FOnClosing(ACommID);
    const auto it = FSessions.find(ACommID);
    if (it != FSessions.end()) pTakeOut(it);
}

void TMeterSessions::pTakeOut(TMap::iterator AIt) {
    // Out of the registry first: a listener that goes with it finds no session of its meter.
    std::unique_ptr<TMeterSession> session = std::move(AIt->second);
    FSessions.erase(AIt);
}
