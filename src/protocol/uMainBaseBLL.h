#pragma once
// Business logic of the meters: the reply dispatcher, the acknowledgements and pushes, and the
// store operations through which every received block or value reaches a meter's state. The
// detection and the initial read chain are TMeterDetection's, owned here; their events are raised
// here, where the program binds them.
//
// The dispatcher is tables of rows, one per reply, acknowledgement and push it knows (its packet
// type and command, its log line, the record it carries and its check, and what it hands on: a
// meter's events go to its session through IMeterEvents); the tables are in
// uMainBaseBLLDispatch.cpp (read replies) and uMainBaseBLLAck.cpp (the other packet types), the
// rows' work in uMainBaseBLLRows.h.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <utility>

#include "uBLLEventDef.h"
#include "uBaseUnit.h"
#include "uCommHandle.h"
#include "uDetectDef.h"
#include "uMeterControl.h"
#include "uMeterDetection.h"
#include "uMeterEvents.h"
#include "uMeterRecordStore.h"
#include "uPublic.h"
#include "uReceivedBlockCheck.h"
#include "uReplyChannel.h"
#include "uTransportDef.h"
#include "uUSBDef.h"

class TCommContainer;
class TUSBSIL;

class TMainBaseBLL : public TBaseUnit, public TMeterRecordStore, private IMeterDetectionHooks {
    Q_OBJECT
public:
    explicit TMainBaseBLL(QObject* AOwner = nullptr);
    ~TMainBaseBLL() override;

    // The meter list, the detection record and the store operations are TMeterRecordStore's.
    // Also logs the firmware version; the block's three digits give MeterSoftVersion.
    void pModifyCtrlZOR8FactoryData(const QString& ACommID, const TZOR8FactoryData& AData);

    // ---- Reply dispatcher, received-data checks, acknowledgements and pushes ------------------

    // The frame layer; setting it installs BLLCmdHandleEvent as its handler of decoded frames.
    // Replies that ask for more (the next piece of a block, a follow-up command) send through it.
    // Not owned.
    void SetCommHandle(TCommHandle* ACommHandle);
    TCommHandle* CommHandle() const { return FCommHandle; }
    // Copies of the program-wide run state and run data.
    void SetSystemRunData(const TSystemRunData& AData) { FSystemRunData = AData; }
    const TSystemRunData& SystemRunData() const { return FSystemRunData; }
    void SetRunData(const TRunData& AData) { FRunData = AData; }
    const TRunData& RunData() const { return FRunData; }

    // Handler of every decoded frame: the row of its packet type and command logs it, copies a
    // carried record into a zeroed one, checks it and hands it to the meter's session (stores it
    // while the meter has none) and takes the read chain's next step; the frame is then handed
    // on to the reply channel and FOnCmdHandleEvent, even when its row failed. Never throws.
    void BLLCmdHandleEvent(const QString& ACommID, const TCmdHandleData& ACmdHandleData);

    // Checks of received blocks, TReceivedBlockCheck's (see there).
    void pCheckMeterBattaryData(const QString& ACommID, TMeterBattaryLevel& AData) {
        FBlockCheck.pCheckMeterBattaryData(ACommID, AData);
    }
    void pCheckMeterGPSData(const QString& ACommID, TMeterGPSData& AData) {
        FBlockCheck.pCheckMeterGPSData(ACommID, AData);
    }
    void pCheckMeterUTCData(const QString& ACommID, TMeterUTCData& AData) {
        FBlockCheck.pCheckMeterUTCData(ACommID, AData);
    }

    // Every frame, after the dispatcher and before FOnCmdHandleEvent, goes to the listeners of
    // its meter here: the dialogs of the meter listen while they are open.
    TReplyChannel& ReplyChannel() { return FReplyChannel; }

    // The sessions of the meters (not owned; nullptr: none, a meter's events are dropped): the
    // detection opens one when it announces a meter ready, and a meter that leaves the list
    // closes its own.
    void SetMeterSessions(IMeterSessions* ASessions) { FMeterSessions = ASessions; }
    IMeterSessions* MeterSessions() const { return FMeterSessions; }
    // The listener of a meter's events; nullptr when it has none.
    IMeterEvents* fMeterEvents(const QString& ACommID) const {
        return FMeterSessions ? FMeterSessions->fMeterEvents(ACommID) : nullptr;
    }

    // The events. Each is raised only when assigned. FOnCmdHandleEvent and FInitShowPromptEvent
    // are set by the main window; the ends of detections and of the start-up detection by the
    // program's binding. Everything a meter reports goes to its session (SetMeterSessions).
    TCmdHandleEvent FOnCmdHandleEvent;
    TShowPromptEvent FInitShowPromptEvent;
    TOnReceiveDataEvent FOnInitEndEvent;
    TOnDetectEndEvent FOnDetectEndEvent;

protected:
    // One sensor table that a meter of model 52 or 53 sends in pieces, being joined. Table keeps
    // the last table joined in it until the next piece of its kind arrives.
    template <class TSum>
    struct TPieceAssembly {
        QString CommID;         // meter whose pieces are being joined; empty when none
        uint8_t NextIndex = 0;  // index of the entry the next piece must start at
        TSum Table{};
    };

    // The rows (uMainBaseBLLRows.h) are the dispatcher's own.
    friend struct TReplyRows;
    // The frame to the reply channel and FOnCmdHandleEvent.
    void pHandOverCmd(const QString& ACommID, const TCmdHandleData& AData);
    // The meter being greeted or read by a detection: its run state is the detection's until the
    // read ends, whatever the meter reports of its recordings meanwhile (a Ready or Acquiring
    // meter is not supervised, and the detection would wait for it for ever).
    bool fIsBeingDetected(const QString& ACommID) const;
    // A run state the meter reports (a recording started or stopped), unless it is being detected.
    void pSetReportedRunState(const QString& ACommID, int32_t AAppRunState);
    // Start and stop of a recording, acknowledged (0x12) or pushed (0x14).
    void pHandleStartData(const QString& ACommID, const TCmdHandleData& AData, bool APushed);
    void pHandleStopData(const QString& ACommID, const TCmdHandleData& AData, bool APushed);
    // The sensor tables (A7, A8, AA), whole or in pieces by model; true when a whole table was
    // stored, which is when the read chain goes on. APushed: a pushed piece never asks for more.
    bool fHandleSensorTable(const QString& ACommID, const TCmdHandleData& AData, bool APushed);
    // One of them, as its row of the table of sensor tables describes it.
    template <class TRow, class TSum>
    bool fHandleSensorTable(const TRow& ARow, TPieceAssembly<TSum>& APieces, const QString& ACommID,
                            const TCmdHandleData& AData, bool APushed);
    // Debug lines of the live-sample path are built only at debug level 2 and above.
    bool fIsTraceOn() const { return gSystemRunData.DebugLevel >= 2 && fDebugListened(); }

    TCommHandle* FCommHandle = nullptr;
    TSystemRunData FSystemRunData;
    TRunData FRunData;
    TPieceAssembly<TZOR8ArraySensorTempletSumData> FTempletPieces;
    TPieceAssembly<TSensorModelLibSumData> FModelLibPieces;
    TPieceAssembly<TSensorCalParamSum> FCalParamPieces;

    // ---- Detection and link supervision, initial read chain: TMeterDetection's (see there) ----
public:
    TMeterDetection& Detection() { return FDetection; }
    const TMeterDetection& Detection() const { return FDetection; }
    // Also calls pHostTypeChanged.
    void SetHostType(THostType AHostType) {
        FDetection.SetHostType(AHostType);
        pHostTypeChanged();
    }
    THostType HostType() const { return FDetection.HostType(); }
    void SetAppLanguageID(int32_t AValue) { FDetection.SetAppLanguageID(AValue); }
    int32_t AppLanguageID() const { return FDetection.AppLanguageID(); }
    void SetMainHandle(TMainHandle AHandle) { FDetection.SetMainHandle(AHandle); }
    TMainHandle MainHandle() const { return FDetection.MainHandle(); }
    void SetInitShowPromptEvent(TShowPromptEvent AEvent) {
        FInitShowPromptEvent = std::move(AEvent);
    }
    const TShowPromptEvent& InitShowPromptEvent() const { return FInitShowPromptEvent; }
    void SetPIDComPost(const QString& APort) { FDetection.SetPIDComPost(APort); }
    bool IsUseDefaultComPort() const { return FDetection.IsUseDefaultComPort(); }
    int32_t CurrentComPortIndex() const { return FDetection.CurrentComPortIndex(); }
    void SetCurrentComType(uint8_t AType) { FDetection.SetCurrentComType(AType); }
    uint8_t CurrentComType() const { return FDetection.CurrentComType(); }
    void SetCommContainer(TCommContainer* AContainer) { FDetection.SetCommContainer(AContainer); }
    TCommContainer* CommContainer() const { return FDetection.CommContainer(); }
    void SetUSBSIL(TUSBSIL* AUSBSIL) { FDetection.SetUSBSIL(AUSBSIL); }
    TUSBSIL* USBSIL() const { return FDetection.USBSIL(); }
    void SetUSBDetectList(TUSBInfoDict* AList) { FDetection.SetUSBDetectList(AList); }
    TUSBInfoDict* USBDetectList() const { return FDetection.USBDetectList(); }
    void SetUSBDeviceList(TUSBInfoDict* AList) { FDetection.SetUSBDeviceList(AList); }
    TUSBInfoDict* USBDeviceList() const { return FDetection.USBDeviceList(); }
    void SetComPortList(const QStringList& APorts) { FDetection.SetComPortList(APorts); }
    const QStringList& ComPortList() const { return FDetection.ComPortList(); }
    const QStringList& USBPathList() const { return FDetection.USBPathList(); }
    int32_t CurrentUSBIndex() const { return FDetection.CurrentUSBIndex(); }
    int32_t ComDetectMode() const { return FDetection.ComDetectMode(); }
    const QString& LastCommID() const { return FDetection.LastCommID(); }
    const std::map<QString, uint8_t>& RepeatCommIDs() const { return FDetection.RepeatCommIDs(); }
    bool fIsRepeatCommID(const QString& ACommID) const {
        return FDetection.fIsRepeatCommID(ACommID);
    }
    uint8_t fGetRepeatMeterModel(const QString& ACommID) const {
        return FDetection.fGetRepeatMeterModel(ACommID);
    }
    int32_t TimerCount() const { return FDetection.TimerCount(); }
    void SetTimerIntervals(int AFirstMs, int ATickMs) {
        FDetection.SetTimerIntervals(AFirstMs, ATickMs);
    }
    bool IsDetectTimerActive() const { return FDetection.IsDetectTimerActive(); }
    int DetectTimerInterval() const { return FDetection.DetectTimerInterval(); }
    bool IsDetecting() const { return FDetection.IsDetecting(); }
    int DetectTimerRemainingMs() const { return FDetection.DetectTimerRemainingMs(); }
    void StartRun() { FDetection.StartRun(); }
    void EndRun() {}
    void pSetOnShowDebugMsg() {}
    bool fScanComDevice(const TMeterControl& AMeterControl, int32_t ADetectMode) {
        return FDetection.fScanComDevice(AMeterControl, ADetectMode);
    }
    void pHandleThisMeterInitEnd(const QString& ACommID) {
        FDetection.pHandleThisMeterInitEnd(ACommID);
    }
    void OnFTimer() { FDetection.OnFTimer(); }
    bool fBuildUSBDeviceList() { return FDetection.fBuildUSBDeviceList(); }
    int fGetRepeatSendCount(const QString& ACommID) const {
        return FDetection.fGetRepeatSendCount(ACommID);
    }
    void pNoteMeterAnswer(const QString& ACommID) { FDetection.pNoteMeterAnswer(ACommID); }
    void pNoteMeterReply(const QString& ACommID, uint8_t ACmdChar) {
        FDetection.pNoteMeterReply(ACommID, ACmdChar);
    }
    uint8_t fGetChainRequest(const QString& ACommID) const {
        return FDetection.fGetChainRequest(ACommID);
    }
    void pNoteChainRequest(const QString& ACommID, uint8_t ACmdChar) {
        FDetection.pNoteChainRequest(ACommID, ACmdChar);
    }
    void pHandleMeterAlive(const QString& ACommID, uint8_t ARunMode) {
        FDetection.pHandleMeterAlive(ACommID, ARunMode);
    }
    void pHandleMeterAlivePush(const QString& ACommID, uint8_t ARunMode) {
        FDetection.pHandleMeterAlivePush(ACommID, ARunMode);
    }
    void pHandleReadChainStep(const QString& ACommID, uint8_t ACmdChar) {
        FDetection.pHandleReadChainStep(ACommID, ACmdChar);
    }
    bool pHandleCalibrationData(const QString& ACommID, const uint8_t* AData, int ALength) {
        return FDetection.pHandleCalibrationData(ACommID, AData, ALength);
    }

protected:
    virtual void pHostTypeChanged() {}

private:
    // The detection's hooks: its events, raised here when assigned.
    TCommHandle* fDetectionCommHandle() const override { return FCommHandle; }
    int32_t fDetectionSystemLanguageID() const override { return FSystemRunData.LanguageID; }
    void pOnDetectEnd(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult) override;
    void pOnInitEnd() override;
    void pOnMeterListed(const QString& ACommID) override;
    void pOnMeterRemoved(const QString& ACommID) override;
    IMeterEvents* fSessionOf(const QString& ACommID) const override {
        return fMeterEvents(ACommID);
    }
    void pOnInitPrompt(const QString& AText) override;

    TReceivedBlockCheck FBlockCheck{*this};
    TMeterDetection FDetection{*this, *this, *this};
    TReplyChannel FReplyChannel;
    IMeterSessions* FMeterSessions = nullptr;
};
