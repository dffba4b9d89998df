/*
 * Ties one meter's traffic to its record and its recordings. The session owns the recordings and
 * four request chains, binds the chains in its constructor to functions that read the meter's
 * record and to a sender that reaches the comm handle, and joins the reply channel so answers
 * reach the gate and refusals reach the gap fetch and the run state check. Samples, starts, stops,
 * pushed records and accepted writes change the meter's mirror in the list through fChangeMirror
 * and go on as signals. TMeterSessions keeps one session per comm ID, hands each the settings it
 * holds, and on close saves or keeps what is unsaved before taking the session out.
 */
#include "uMeterSession.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "uCommHandle.h"
#include "uLiveRecording.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uRecordingAppendChain.h"
#include "uRunStateCheck.h"
#include "uSampleGapFetch.h"
#include "uSetupRules.h"

namespace {
const QString TAG_FIRST_CHECK = QStringLiteral("ZOR8RunData.pFirstCheck");
const QString TAG_APPEND = QStringLiteral("ZOR8RunData.pHandleAddToMeterReturnDataEvent");
}  // namespace

// Every member object is a child of this session and goes with it. The recordings get their line
// handler and an empty map before the chains are bound, so the first sample or start finds a map.
TMeterSession::TMeterSession(const QString& ACommID, TMeterControlList* AList, QObject* AParent)
    : TBaseUnit(AParent),
      FCommID(ACommID),
      FList(AList),
      FRecordings(new TMeterRecordings(this)),
      FAppendChain(new TRecordingAppendChain(this)),
      FFirstCheck(new TMeterFirstCheck(this)),
      FAppStateGate(new TAppStateGate(this)),
      FGapFetch(new TSampleGapFetch(this)),
      FRunStateCheck(new TRunStateCheck(this)),
      FRunStateWatch(new QTimer(this)) {
    FRecordings->SetOnShowDebugMsg(
        [this](TColor AColor, const QString& ACode, const QString& AText) {
            pShowDebugMsg(AColor, ACode, AText);
        });
    FRecordings->Open();
    pBindFirstCheck();
    pBindAppendChain();
    pBindGapFetch();
    pBindRunStateCheck();
}

// Emitted in the body, before the base destructors delete the child objects, so a listener can
// still reach the recordings and chains.
TMeterSession::~TMeterSession() {
    emit closing();
}

// The chains' sender holds the session weakly and returns false when it is gone or no comm handle
// is set. A request with an empty payload is sent with its AddDataID only; a write with a payload
// sends the bytes without AddDataID; any other type is a read and, with a payload, sends both. The
// chain scope stays on the handle for the whole send.
TChainSendFunc TMeterSession::fChainSender() {
    QPointer<TMeterSession> self(this);
    return [self](const QString& ACommID, const TChainRequest& ARequest) {
        TCommHandle* handle = self ? self->fCommHandle() : nullptr;
        if (!handle) return false;
        const TCommHandle::TChainSendScope chain(*handle);
        const auto* bytes = reinterpret_cast<const uint8_t*>(ARequest.Payload.constData());
        const int length = static_cast<int>(ARequest.Payload.size());
        if (ARequest.DataType == PACKET_WRITE) {
            if (length == 0)
                handle->pCommonSetCmd(ACommID, ARequest.CmdChar, ARequest.AddDataID,
                                      ARequest.Prompt);
            else
                handle->pCommonSetCmd(ACommID, ARequest.CmdChar, bytes, length, ARequest.Prompt);
        } else if (length == 0) {
            handle->pCommonGetCmd(ACommID, ARequest.CmdChar, ARequest.AddDataID, ARequest.Prompt);
        } else {
            handle->pCommonGetCmd(ACommID, ARequest.CmdChar, ARequest.AddDataID, bytes, length,
                                  ARequest.Prompt);
        }
        return true;
    };
}

// The handle set on this session, else the global one.
TCommHandle* TMeterSession::fCommHandle() const {
    return FCommHandle ? FCommHandle : gCommHandle;
}

// The check reads the meter's state and the live file name through these functions each time it
// asks, so it sees them as they are then; once the session is gone it gets an empty state and no
// name. Its sends pass through the gate's counting wrapper, unlike the append chain's.
void TMeterSession::pBindFirstCheck() {
    QPointer<TMeterSession> self(this);
    FFirstCheck->FTarget.State = [self] {
        return self ? self->fRecordOrEmpty().ZOR8MeterCurrentState : TZOR8MeterCurrentState{};
    };
    FFirstCheck->FTarget.LiveRecording = [self] {
        return self && self->fIsRecording() ? self->CurrentFileName() : QString();
    };
    FFirstCheck->SetSendFunc(FAppStateGate->fCounting(fChainSender()));
    connect(FFirstCheck, &TRequestChain::Line, this, [this](uint32_t AColor, const QString& AText) {
        if (!AText.isEmpty()) pShowDebugMsg(static_cast<TColor>(AColor), TAG_FIRST_CHECK, AText);
    });
    connect(FFirstCheck, &TRequestChain::Finished, this, [this] { pOnFirstCheckFinished(); });
}

// A group is reported to the chain as not merged also when the session is gone. GroupsMerged and
// Progress both end in appendProgressed.
void TMeterSession::pBindAppendChain() {
    QPointer<TMeterSession> self(this);
    FAppendChain->FTarget.Described = [self](const TAddToSDFileInfo& AInfo) {
        if (self) self->pOpenAppendFile(AInfo);
    };
    FAppendChain->FTarget.Group = [self](const TZOR8SendRealData& AGroup) {
        return self && self->fMergeAppendGroup(AGroup);
    };
    FAppendChain->FTarget.GroupsMerged = [self] {
        if (self) emit self->appendProgressed();
    };
    FAppendChain->SetSendFunc(fChainSender());
    connect(FAppendChain, &TRequestChain::Line, this,
            [this](uint32_t AColor, const QString& AText) {
                if (!AText.isEmpty()) pShowDebugMsg(static_cast<TColor>(AColor), TAG_APPEND, AText);
            });
    connect(FAppendChain, &TRequestChain::Progress, this, [this] { emit appendProgressed(); });
    connect(FAppendChain, &TRequestChain::Finished, this, [this] { pOnAppendFinished(); });
}

// Leaves the channel joined before, so a second call never leaves two listeners; with no channel
// or no comm ID nothing is joined. Every answer goes to the gate; only refused reads go on to the
// gap fetch and the run state check, each held weakly since the listener may outlive them.
void TMeterSession::SetReplyChannel(TReplyChannel* AChannel) {
    FGateListener.Leave();
    if (!AChannel || FCommID.isEmpty()) return;
    FAppStateGate->SetOwedAnswers(AChannel->OwedAnswers(FCommID));
    QPointer<TAppStateGate> gate(FAppStateGate);
    QPointer<TSampleGapFetch> fetch(FGapFetch);
    QPointer<TRunStateCheck> check(FRunStateCheck);
    FGateListener =
        AChannel->Join(FCommID, [gate, fetch, check](const QString&, const TCmdHandleData& AData) {
            if (gate) gate->pTake(AData);
            // A read the meter refused (its answers come decoded, as the append's).
            if (AData.DataType != PACKET_REFUSED) return;
            if (fetch) fetch->TakeRefusal(AData);
            if (check) check->TakeRefusal(AData);
        });
}

// Copies the listed record into AMeter; false with no list, no comm ID or a meter not listed.
bool TMeterSession::fRecord(TMeterControl& AMeter) const {
    return FList && !FCommID.isEmpty() && FList->TryGetValue(FCommID, AMeter);
}

// Applies AChange to the meter's mirror and returns its record as it is after the change. With no
// list, no comm ID or no mirror AChange is not called and the result is nullptr, which callers
// take as a meter not listed.
template <class TChange>
const TMeterControl* TMeterSession::fChangeMirror(TChange&& AChange) {
    TMeterMirror* mirror =
        FList && !FCommID.isEmpty() ? FList->fMirror(FCommID, TMirrorKey()) : nullptr;
    if (!mirror) return nullptr;
    AChange(*mirror);
    return FList->Find(FCommID);
}

// A meter not listed reads as one default record shared by all callers.
const TMeterControl& TMeterSession::fRecordOrEmpty() const {
    static const TMeterControl none;
    const TMeterControl* stored = fStored();
    return stored ? *stored : none;
}

// The signal carries a copy, so every slot sees the record as it was at the emit even if the list
// changes it meanwhile.
void TMeterSession::pRaiseRecordChanged(const TMeterControl& AStored) {
    const TMeterControl copy = AStored;
    emit recordChanged(copy);
}

// Every sample is announced with sampleAdded before the live recording takes it; what else goes
// out depends on how it was taken. runStateChanged comes last, and only when this sample moved a
// listed meter's mirror to acquiring.
void TMeterSession::pSampleArrived(const TZOR8SendRealData& AData) {
    // A sample is proof that the meter acquires, whatever the record said before.
    bool moved = false;
    fChangeMirror([&](TMeterMirror& AMeter) {
        uint8_t& state = AMeter.ZOR8MeterCurrentState.MeterRunState;
        if (state == METER_RUN_STATE_ACQUIRING) return;
        state = METER_RUN_STATE_ACQUIRING;
        moved = true;
    });
    pNoteLive();
    emit sampleAdded(AData);
    TLiveRecording& live = FRecordings->Live();
    switch (live.TakeSample(fRecordOrEmpty(), AData, FAcquisionHandleMode == 2)) {
        case TLiveRecording::TTaken::InOrder:
            emit sampleTaken(AData, live.Show());
            break;
        case TLiveRecording::TTaken::AfterGap:
            emit sampleTaken(AData, live.Show());
            // Shown like a sample in order, then the samples it jumped over are handled as lost.
            pOnSamplesLost();
            break;
        case TLiveRecording::TTaken::Filled:
            // A sample the file lacked, come late: in its place, as a group read back.
            emit groupMerged(AData, live.Show());
            break;
        case TLiveRecording::TTaken::None:
            pOnSampleWithoutRecording(AData);
            break;
        case TLiveRecording::TTaken::Repeat:
        // Both were already announced by sampleAdded; nothing more goes out.
        case TLiveRecording::TTaken::SetAside:
            break;
    }
    if (moved) emit runStateChanged();
}

// Moves the run state only when it is AFrom, and shows the line only then; AText carries the
// bracket that closes the name.
void TMeterSession::pMoveRunState(uint8_t AFrom, uint8_t ATo, const QString& ATag,
                                  const QString& AText) {
    fChangeMirror([&](TMeterMirror& AMeter) {
        TZOR8MeterCurrentState& st = AMeter.ZOR8MeterCurrentState;
        if (st.MeterRunState != AFrom) return;
        st.MeterRunState = ATo;
        pShowDebugMsg(clr::OrangeRed, ATag,
                      QStringLiteral("仪表[") + MeterTextToString(st.OrgName) + AText);
    });
}

// The line appears only for a move from ready, but the state is set to acquiring with the start's
// sub-state whatever it was. With no map the record still changes, but no recording opens and
// recordingStarted is not emitted.
void TMeterSession::pRecordingStarted(const TMeterStartData& AData) {
    // The record says the meter acquires, in the start's sub-state, before the recording opens:
    // what the file's head reads of the record is the running one.
    pMoveRunState(METER_RUN_STATE_READY, METER_RUN_STATE_ACQUIRING,
                  QStringLiteral("USL.pNewRealData"),
                  QStringLiteral("]工作状态[等待就绪] -->[采集中]."));
    fChangeMirror([&](TMeterMirror& AMeter) {
        TZOR8MeterCurrentState& st = AMeter.ZOR8MeterCurrentState;
        st.MeterRunState = METER_RUN_STATE_ACQUIRING;
        st.MeterSubState = AData.MeterSubState;
    });
    pNoteLive();
    const QString name = MeterTextToString(AData.FileName);
    if (!FRecordings->Files()) return;
    // The same start reported twice (acknowledgement and push) is taken once.
    if (fIsRecording() && name == CurrentFileName()) return;
    pOpenLiveRecording(AData, name);
    emit recordingStarted(AData);
}

// The line appears only for a move from acquiring; the live recording is ended and recordingEnded
// emitted in every case.
void TMeterSession::pRecordingEnded(const TMeterStopData& AData) {
    pMoveRunState(METER_RUN_STATE_ACQUIRING, METER_RUN_STATE_READY,
                  QStringLiteral("USL.pStopRealData"),
                  QStringLiteral("]工作状态[采集中] -->[等待就绪]."));
    pEndLiveRecording(AData);
    emit recordingEnded(AData);
}

void TMeterSession::pSetChannelColor(const TChanelColorDef& AColor) {
    if (TMeterPCValues* own =
            FList && !FCommID.isEmpty() ? FList->fPCValues(FCommID, TPCValuesKey()) : nullptr)
        own->ChannelColor = AColor;
}

const TMeterControl* TMeterSession::fStored() const {
    return FList && !FCommID.isEmpty() ? FList->Find(FCommID) : nullptr;
}

// The blocks the views take with the whole record are kept as they came: a rule that derives one
// of them from another belongs to the write that changes it, never to the record.
template <class T>
void TMeterSession::pKeepReshaping(T TMeterMirror::*AField, const T& AData) {
    // memcmp compares the block byte for byte, which needs a trivially copyable type; any byte
    // that differs counts as a change.
    static_assert(std::is_trivially_copyable_v<T>);
    bool changed = false;
    const TMeterControl* stored = fChangeMirror([&](TMeterMirror& AMeter) {
        // Taken before the assignment, which would make both sides equal.
        changed = std::memcmp(&(AMeter.*AField), &AData, sizeof(T)) != 0;
        AMeter.*AField = AData;
    });
    // The same block again (a push of what the meter held) leaves the views as they are.
    if (stored && changed) pRaiseRecordChanged(*stored);
}

void TMeterSession::pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) {
    pKeepReshaping(&TMeterMirror::ZOR8ArrayChannelRunConfigData, AData);
}

void TMeterSession::pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) {
    pKeepReshaping(&TMeterMirror::ZOR8ArraySensorTempletData, AData);
}

void TMeterSession::pSensorTypesRead(const TSensorTypeSumData& AData) {
    pKeepReshaping(&TMeterMirror::SensorTypeSumData, AData);
}

// stateMoved is set only when the run mode or run state differs from what the mirror held. A GPS
// record not fixed returns true before folding, so the mirror keeps its last fixed position. For a
// meter not listed, fold runs on a scratch record: a kind the record keeps stops there unless it
// is a state; any other kind goes on to pTakePushed and recordPushed.
void TMeterSession::pRecordPushed(const TPushedRecord& ARecord) {
    // A pushed state of another run mode or run state is shown anew; a state is heard whether
    // the meter is listed or not.
    const auto* state = std::get_if<TZOR8MeterCurrentState>(&ARecord);
    const auto* gps = std::get_if<TMeterGPSData>(&ARecord);
    bool stateMoved = false;
    auto fold = [&](TMeterMirror& AMeter) {
        if (state) {
            const TZOR8MeterCurrentState& st = AMeter.ZOR8MeterCurrentState;
            stateMoved =
                st.MeterRunMode != state->MeterRunMode || st.MeterRunState != state->MeterRunState;
        }
        // A position the receiver has not fixed leaves the last one fixed.
        if (gps && gps->IsValid != 1) return true;
        return std::visit([&](const auto& ARec) { return fFoldIntoRecord(AMeter, ARec); }, ARecord);
    };
    // A record that the meter's record keeps is news only of a listed meter; whether it is one
    // is asked of a scratch record only when the meter is not listed.
    if (!fChangeMirror(fold)) {
        TMeterMirror scratch;
        if (fold(scratch) && !state) return;
    }
    pTakePushed(ARecord);
    emit recordPushed(ARecord);
    // Last, after the record is taken and passed on; for a meter not listed stateMoved was
    // compared with a default state.
    if (stateMoved) emit meterStateChanged();
}

// The one place where what a write left in the meter enters its record.
void TMeterSession::pBlockAccepted(uint8_t ACmd, const TMeterMirror& AFrom) {
    // A command with no row leaves the record as it was, and so does a meter not listed.
    const TAcceptedBlockRow* row = fAcceptedBlockRow(ACmd);
    if (!row) return;
    bool changed = false;
    const TMeterControl* stored =
        fChangeMirror([&](TMeterMirror& AMeter) { changed = row->Take(AMeter, AFrom); });
    if (!stored) return;
    const TMeterMirror& m = *stored;
    switch (row->News) {
        case TAcceptedNews::Kept:
            return;
        case TAcceptedNews::Reshaped:
            // The same block again leaves the views as they are.
            if (changed) pRaiseRecordChanged(*stored);
            return;
        case TAcceptedNews::Pushed:
            emit recordPushed(row->AsPushed(m));
            return;
        case TAcceptedNews::Name:
            emit meterNameChanged(MeterTextToString(m.ZOR8MeterCurrentState.OrgName));
            return;
        case TAcceptedNews::SampleRate:
            emit sampleRateChanged(m.ZOR8MeterCurrentState.SampleRate);
            return;
        case TAcceptedNews::CalParams:
            emit sensorCalParamsChanged(m.SensorCalParamSum);
            return;
    }
}

// AFrom is the stored record with only the name set to AName; the row for COMPANY_NAME takes what
// it needs from it into the mirror, and the signal its News names follows.
void TMeterSession::pMeterNameAcknowledged(const QString& AName) {
    const TMeterControl* stored = fStored();
    if (!stored) return;
    const auto from = std::make_unique<TMeterMirror>(*stored);
    pSetOrgName(from->ZOR8MeterCurrentState, AName);
    pBlockAccepted(COMPANY_NAME, *from);
}

// The same for a sample rate: the stored record with only SampleRate changed.
void TMeterSession::pSampleRateAcknowledged(const TZOR8SampleRate& AData) {
    const TMeterControl* stored = fStored();
    if (!stored) return;
    const auto from = std::make_unique<TMeterMirror>(*stored);
    from->ZOR8MeterCurrentState.SampleRate = AData;
    pBlockAccepted(ZOR8_SAMPLE_RATE, *from);
}

// ---- TMeterSessions ---------------------------------------------------------------------------

TMeterSession* TMeterSessions::fOpen(const QString& ACommID) {
    // An empty comm ID opens no session. A new session gets the list, line handler, comm handle,
    // reply channel and a dialog callback bound to its own comm ID; an existing one is returned as
    // it is.
    if (ACommID.isEmpty()) return nullptr;
    auto& slot = FSessions[ACommID];
    if (!slot) {
        slot = std::make_unique<TMeterSession>(ACommID, FList);
        if (FOnShowDebugMsg) slot->SetOnShowDebugMsg(FOnShowDebugMsg);
        slot->SetCommHandle(FCommHandle);
        slot->SetReplyChannel(FReplyChannel);
        if (FDialogOpen)
            slot->SetDialogOpen([open = FDialogOpen, ACommID] { return open(ACommID); });
    }
    return slot.get();
}

TMeterSession* TMeterSessions::fFind(const QString& ACommID) const {
    const auto it = FSessions.find(ACommID);
    return it == FSessions.end() ? nullptr : it->second.get();
}

// A block accepted for a meter with no open session is still taken into its record, through a
// session made only for this call and given no comm handle or reply channel; it binds its chains,
// opens its recordings and emits closing when the block ends. FOnAccepted follows in both cases.
void TMeterSessions::pBlockAccepted(const QString& ACommID, uint8_t ACmd,
                                    const TMeterMirror& AFrom) {
    if (ACommID.isEmpty()) return;
    if (TMeterSession* session = fFind(ACommID)) {
        session->pBlockAccepted(ACmd, AFrom);
    } else {
        TMeterSession passing(ACommID, FList);
        if (FOnShowDebugMsg) passing.SetOnShowDebugMsg(FOnShowDebugMsg);
        passing.pBlockAccepted(ACmd, AFrom);
    }
    if (FOnAccepted) FOnAccepted(ACommID, ACmd);
}

// Kept for sessions opened later and handed to every open one, as the setters below do.
void TMeterSessions::SetMeterControlList(TMeterControlList* AList) {
    FList = AList;
    for (auto& [id, session] : FSessions) session->SetMeterControlList(AList);
}

void TMeterSessions::SetCommHandle(TCommHandle* ACommHandle) {
    FCommHandle = ACommHandle;
    for (auto& [id, session] : FSessions) session->SetCommHandle(ACommHandle);
}

void TMeterSessions::SetReplyChannel(TReplyChannel* AChannel) {
    FReplyChannel = AChannel;
    for (auto& [id, session] : FSessions) session->SetReplyChannel(AChannel);
}

// Each open session gets a callback bound to its own comm ID; an empty AOpen clears theirs.
void TMeterSessions::SetDialogOpen(std::function<bool(const QString& ACommID)> AOpen) {
    FDialogOpen = std::move(AOpen);
    for (auto& [id, session] : FSessions)
        session->SetDialogOpen(
            FDialogOpen ? std::function<bool()>([open = FDialogOpen, id = id] { return open(id); })
                        : std::function<bool()>());
}

// Takes every session out without pClose: nothing is saved or kept here.
TMeterSessions::~TMeterSessions() {
    while (!FSessions.empty()) pTakeOut(FSessions.begin());
}

std::vector<TMeterSession*> TMeterSessions::fAll() const {
    std::vector<TMeterSession*> out;
    for (const auto& [id, session] : FSessions) out.push_back(session.get());
    return out;
}

// FOnClosing may change the registry, so the session is looked up again after it. Unsaved files
// are saved first, pKeepUnsavedFiles runs for what is left, and only then is the session taken
// out.
void TMeterSessions::pClose(const QString& ACommID) {
    if (FSessions.find(ACommID) == FSessions.end()) return;
    if (FOnClosing) FOnClosing(ACommID);
    const auto it = FSessions.find(ACommID);
    if (it == FSessions.end()) return;
    // What the meter recorded is kept even when no page saved it.
    if (it->second->Recordings()->HasUnsaved()) it->second->fSaveUnsavedFiles();
    it->second->pKeepUnsavedFiles();
    pTakeOut(it);
}

// The session is moved out and its entry erased before it is destroyed at the end of this
// function, so whatever its destruction sets off finds no session under its comm ID.
void TMeterSessions::pTakeOut(TMap::iterator AIt) {
    // Out of the registry first: a listener that goes with it finds no session of its meter.
    std::unique_ptr<TMeterSession> session = std::move(AIt->second);
    FSessions.erase(AIt);
}
