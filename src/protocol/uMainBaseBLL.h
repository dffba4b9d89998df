#pragma once
// Business logic of the meters: detection and link supervision, the reply dispatcher, the initial
// read chain, and the store operations through which every received block or value reaches a
// meter's state.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "uBLLEventDef.h"
#include "uBaseUnit.h"
#include "uCommHandle.h"
#include "uDetectDef.h"
#include "uMeterControl.h"
#include "uPublic.h"
#include "uReplyChannel.h"
#include "uTransportDef.h"
#include "uUSBDef.h"

class QTimer;
class TCommContainer;
class TUSBSIL;

class TMainBaseBLL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TMainBaseBLL(QObject* AOwner = nullptr);
    ~TMainBaseBLL() override;

    // ---- Bindings --------------------------------------------------------------------------

    // The meter list (gMeterControlList in the program); not owned.
    void SetLPMeterControlList(TMeterControlList* AList) { FLPMeterControlList = AList; }
    TMeterControlList* LPMeterControlList() const { return FLPMeterControlList; }
    // The record of the meter being detected (gMeterControl in the program); not owned.
    void SetLPInitControl(TMeterControl* AInitControl) { FLPInitControl = AInitControl; }
    TMeterControl* LPInitControl() const { return FLPInitControl; }

    // ---- Readers of the meter list ---------------------------------------------------------

    // A copy of the list record of ACommID; false when the list does not hold it.
    bool fGetMeterControl(const QString& ACommID, TMeterControl& AMeterControl) const;
    // The list record's MeterModel; 0 when the list does not hold ACommID.
    uint8_t fGetMeterModel(const QString& ACommID) const;

    // ---- Store operations ------------------------------------------------------------------
    // Each changes the list record of ACommID (copied out and written back whole) and the same
    // fields of the detection record when that record is the same meter. A CommID held by
    // neither, or an empty one, changes nothing.

    void pSetMeterDelayCount(const QString& ACommID, int32_t ADelayCount);
    void pSetMeterAppRunState(const QString& ACommID, int32_t AAppRunState);
    void pSetMeterAppSubRunState(const QString& ACommID, int32_t AAppSubRunState);
    // Models 30, 52 and 53 also go into ZOR8FactoryData; any other model clears the legacy
    // factory block's model.
    void pSetMeterModel(const QString& ACommID, uint8_t AMeterModel);
    void pSetMeterRunMode(const QString& ACommID, uint8_t AMeterRunMode);
    void pSetMeterCurrentState(const QString& ACommID, const TZOR8MeterCurrentState& AData);
    void pSetMeterAppFileFormat(const QString& ACommID, uint8_t AAppFileFormat);
    void pSetMeterSoftVersion(const QString& ACommID, int32_t ASoftVersion);
    // Cut to the 20 bytes of the field, never inside a character.
    void pSetMeterOrgName(const QString& ACommID, const QString& AOrgName);
    // The management identifier is not kept.
    void pSetMeterManageID(const QString& ACommID, const QString& AManageID);
    void pSetMeterLanguageType(const QString& ACommID, uint8_t AMeterLanguageID);
    void pSetMeterDisplayConfigData(const QString& ACommID, const TMeterDisplayConfigData& AData);
    // Where the password goes is chosen by the list record's model (the detection record's model
    // is not consulted): 1, 21, 30, 52, 53 the identity block; 51 also the legacy factory block;
    // any other model, or a meter missing from the list, nowhere. Never logged.
    void pSetMeterPassword(const QString& ACommID, const QString& APassword);
    void pSetMeterSN(const QString& ACommID, const QString& AMeterSN);
    // Also copies board versions, firmware file format and serial number into the legacy
    // factory block, so that both agree.
    void pSetMeterOriginalInfo(const QString& ACommID, const TMeterOriginalInfo& AData);
    // Also sets MeterSoftVersion from the block's three digits.
    void pModifyCtrlZOR8FactoryData(const QString& ACommID, const TZOR8FactoryData& AData);
    void pSetZOR8FactoryChannelData(const QString& ACommID,
                                    const TZOR8ArrayChannelFactoryData& AData);
    // Only the input and output channel records are kept, not their counts.
    void pSetMEROFactoryDIOChannelData(const QString& ACommID,
                                       const TMERODIOChannelFactoryData& AData);
    void pSetCommChannelFactoryData(const QString& ACommID, const TCommChannelFactoryData& AData);
    void pSetZOR8ChannelRunConfigData(const QString& ACommID,
                                      const TZOR8ArrayChannelRunConfigData& AData);
    void pSetZOR8SensorTempletData(const QString& ACommID,
                                   const TZOR8ArraySensorTempletSumData& AData);
    void pSetSensorModelLibSumData(const QString& ACommID, const TSensorModelLibSumData& AData);
    void pSetSensorCalParamSum(const QString& ACommID, const TSensorCalParamSum& AData);
    void pSetSensorUnitClassSumData(const QString& ACommID, const TSensorUnitClassSumData& AData);
    void pSetSensorTypeSumData(const QString& ACommID, const TSensorTypeSumData& AData);
    void pSetExtFuncConfigData(const QString& ACommID, const TExtFuncConfigData& AData);
    void pSetMeterRunParamData(const QString& ACommID, const TMeterRunParamDefData& AData);
    void pSetMeterCommParamData(const QString& ACommID, const TMeterCommParamData& AData);
    void pSetCalculationFormulaData(const QString& ACommID, const TCalculationFormulaData& AData);
    void pSetMeterBattaryLevel(const QString& ACommID, const TMeterBattaryLevel& AData);
    void pSetMeterGPSData(const QString& ACommID, const TMeterGPSData& AData);
    // Only BiasSeconds is kept, as the meter's MeterUTCBiasSeconds.
    void pSetMeterUTCBias(const QString& ACommID, const TMeterUTCData& AData);
    void pSetNUXChannelConfigData(const QString& ACommID, const TNUXChannelConfigData& AData);
    void pSetVEXRunConfigData(const QString& ACommID, const TVEXRunConfigData& AData);

    // ---- Reply dispatcher, received-data checks, acknowledgements and pushes ------------------

    // The frame layer; setting it installs BLLCmdHandleEvent and OnPIDReceive as its handlers.
    // Replies that ask for more (the next piece of a block, a follow-up command) send through it.
    // Not owned.
    void SetCommHandle(TCommHandle* ACommHandle);
    TCommHandle* CommHandle() const { return FCommHandle; }
    // Copies of the program-wide run state and run data.
    void SetSystemRunData(const TSystemRunData& AData) { FSystemRunData = AData; }
    const TSystemRunData& SystemRunData() const { return FSystemRunData; }
    void SetRunData(const TRunData& AData) { FRunData = AData; }
    const TRunData& RunData() const { return FRunData; }

    // Handler of every decoded frame: logs it, copies a carried block into a zeroed record,
    // checks and stores it, raises its event, takes the read chain's next step, and finally
    // hands the frame on to FOnCmdHandleEvent, even when a handler failed. Never throws.
    void BLLCmdHandleEvent(const QString& ACommID, const TCmdHandleData& ACmdHandleData);
    // A text line of the PID controller protocol, passed on to FOnPIDReceiveEvent.
    void OnPIDReceive(const QByteArray& APIDStr, const QString& AFromIP);

    // Checks of received blocks: NaN floats replaced by fixed defaults, numbering and counts
    // forced where the rest of the program relies on them; every repair logged in maroon.
    void pCheckMeterZOR8ChannelData(const QString& ACommID, TZOR8ArrayChannelRunConfigData& AData);
    // Also stores the repaired table (pSetZOR8SensorTempletData).
    void pCheckZOR8SensorTempletData(const QString& ACommID, TZOR8ArraySensorTempletSumData& AData);
    void pCheckMeterBattaryData(const QString& ACommID, TMeterBattaryLevel& AData);
    void pCheckMeterGPSData(const QString& ACommID, TMeterGPSData& AData);
    void pCheckMeterUTCData(const QString& ACommID, TMeterUTCData& AData);
    // The channel check of one configuration for a meter of AChannelNumber channels; true when
    // a channel number or the first channel's definition was forced.
    bool fCheckZOR8ChannelData(TZOR8ArrayChannelRunConfigData& AData, uint8_t AChannelNumber);

    // Every frame, after the dispatcher and before FOnCmdHandleEvent, goes to the listeners of
    // its meter here: the dialogs of the meter listen while they are open.
    TReplyChannel& ReplyChannel() { return FReplyChannel; }

    // The events. Each is raised only when assigned. FOnCmdHandleEvent and FInitShowPromptEvent
    // are set by the main window, the others by the program's binding.
    TCmdHandleEvent FOnCmdHandleEvent;
    TShowPromptEvent FInitShowPromptEvent;
    TOnReadFactoryChannelDataEvent FOnReadFactoryChannelDataEvent;
    TOnReadChannelRunConfigDataEvent FOnReadRunConfigEvent;
    TOnReadFactoryCommChannelDataEvent FOnReadFactoryCommChannelDataEvent;
    TOnReadNUXChannelConfigDataEvent FOnReadNUXChannelConfigDataEvent;
    TOnMeterRunStateEvent FOnReceiveShowStateEvent;
    TCmdHandleEvent FOnSecondCmdHandleEvent;
    TOnReadMeterOriginalInfoDataEvent FOnReadMeterOriginalInfoDataEvent;
    TOnReadZOR8FactoryDataEvent FOnReadZOR8FactoryDataEvent;
    TOnReadZOR8FactoryChannelDataEvent FOnReadZOR8FactoryChannelDataEvent;
    TOnReadMEROFactoryDIOChannelDataEvent FOnReadMEROFactoryDIOChannelDataEvent;
    TOnReadZOR8ArrayChannelRunConfigDataEvent FOnReadZOR8ArrayChannelRunConfigDataEvent;
    TOnReadZOR8ArraySensorTempletDataEvent FOnReadZOR8ArraySensorTempletDataEvent;
    TOnWriteMeterOriginalInfoDataEvent FOnWriteMeterOriginalInfoDataEvent;
    TOnWriteZOR8FactoryDataEvent FOnWriteZOR8FactoryDataEvent;
    TOnWriteZOR8FactoryChannelDataEvent FOnWriteZOR8FactoryChannelDataEvent;
    TOnReadSensorTypeSumDataEvent FOnReadSensorTypeSumDataEvent;
    TOnReadSensorModelLibSumDataEvent FOnReadSensorModelLibSumDataEvent;
    TOnReadSensorCalParamsDataEvent FOnReadSensorCalParamsDataEvent;
    TOnReadSensorUnitClassDataEvent FOnReadSensorUnitClassDataEvent;
    TOnWriteSensorTypeSumDataEvent FOnWriteSensorTypeSumDataEvent;
    TOnWriteSensorModelLibSumDataEvent FOnWriteSensorModelLibSumDataEvent;
    TOnWriteSensorUnitClassDataEvent FOnWriteSensorUnitClassDataEvent;
    TOnReadMeterRunParamDataEvent FOnReadMeterRunParamDataEvent;
    TOnReadMeterCommParamDataEvent FOnReadMeterCommParamDataEvent;
    TOnReadCalculationFormulaDataEvent FOnReadCalculationFormulaDataEvent;
    TOnWriteMeterRunParamDataEvent FOnWriteMeterRunParamDataEvent;
    TOnWriteMeterCommParamDataEvent FOnWriteMeterCommParamDataEvent;
    TOnWriteCalculationFormulaDataEvent FOnWriteCalculationFormulaDataEvent;
    TOnReceiveDataEvent FOnInitEndEvent;
    TOnReceiveDataEvent FOnModifyAllDataEvent;
    TOnAddNewMeterInfo FOnAddNewMeterInfoEvent;
    TOnZORRealDataEvent FOnZORRealDataEvent;
    TOnVEXRealDataEvent FOnVEXRealDataEvent;
    TOnZOR8RealDataEvent FOnZOR8RealDataEvent;
    TOnZOR8RealDataEvent FOnMEROOneceRealDataEvent;
    TOnMeterRetRelationIDEvent FOnMeterRetRelationIDEvent;
    TOnMeterRunStateChangedEvent FTOnMeterRunStateChangedEvent;
    TOnMeterPushRunStateEvent FOnMeterPushRunStateEvent;
    TOnReadSDBaseDataEvent FOnReadSDBaseDataEvent;
    TOnSDGetSpaceResultEvent FOnSDGetSpaceResultEvent;
    TOnSDDeleteFileResultEvent FOnSDDeleteFileResultEvent;
    TOnReadSDFileNameListSumDataEvent FOnReadSDFileNameListSumDataEvent;
    TOnReadSDFileHeadDataResultEvent FOnReadSDFileHeadDataResultEvent;
    TOnReadSDFileRealDataResultEvent FOnReadSDFileRealDataResultEvent;
    TOnMeterStartDataEvent FOnMeterStartDataEvent;
    TOnMeterStopDataEvent FOnMeterStopDataEvent;
    TOnDetectEndEvent FOnDetectEndEvent;
    TOnMeterGPSDataEvent FOnMeterGPSDataEvent;
    TOnMeterBattaryLevelEvent FOnMeterBattaryLevelEvent;
    TOnMeterUTCEvent FOnMeterUTCEvent;
    TOnAddToMeterReturnDataEvent FOnAddToMeterReturnDataEvent;
    TOnReadMeterDisplayConfigDataEvent FOnReadMeterDisplayConfigDataEvent;
    TOnReadExtFuncConfigDataEvent FOnReadExtFuncConfigDataEvent;
    TOnPushAppStateEvent FOnPushAppStateEvent;
    TPIDReceiveEvent FOnPIDReceiveEvent;

protected:
    // One sensor table that a meter of model 52 or 53 sends in pieces, being joined. Table keeps
    // the last table joined in it until the next piece of its kind arrives.
    template <class TSum>
    struct TPieceAssembly {
        QString CommID;         // meter whose pieces are being joined; empty when none
        uint8_t NextIndex = 0;  // index of the entry the next piece must start at
        TSum Table{};
    };

    void pHandleReadReply(const QString& ACommID, const TCmdHandleData& AData);
    void pHandleAcceptedCmd(const QString& ACommID, const TCmdHandleData& AData);
    void pHandleExecutedCmd(const QString& ACommID, const TCmdHandleData& AData);
    void pHandleRefusedCmd(const QString& ACommID, const TCmdHandleData& AData);
    void pHandlePushedData(const QString& ACommID, const TCmdHandleData& AData);
    void pHandleFileListPiece(const QString& ACommID, const TCmdHandleData& AData);
    void pHandOverCmd(const QString& ACommID, const TCmdHandleData& AData);
    // The access password of the last frame sent to ACommID when that frame wrote one; empty
    // otherwise.
    QString fSentPassword(const QString& ACommID) const;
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

    // ---- Detection and link supervision, initial read chain ------------------------------------
public:
    // Host type: USB devices are searched at start for types 1, 3, 5, 6 and 7; the first tick of
    // the supervision comes after 3000 ms for 3, 6 and 7 (2000 ms otherwise), later ticks every
    // 1000 ms.
    void SetHostType(THostType AHostType);
    THostType HostType() const { return FHostType; }
    // Language of the status prompts (1 Chinese, 2 English, 3 French).
    void SetAppLanguageID(int32_t AValue) { FAppLanguageID = AValue; }
    int32_t AppLanguageID() const { return FAppLanguageID; }
    // Also handed to the transport container.
    void SetMainHandle(TMainHandle AHandle);
    TMainHandle MainHandle() const { return FMainHandle; }
    void SetInitShowPromptEvent(TShowPromptEvent AEvent) {
        FInitShowPromptEvent = std::move(AEvent);
    }
    const TShowPromptEvent& InitShowPromptEvent() const { return FInitShowPromptEvent; }
    // A serial port kept for a PID controller; the detection leaves it alone.
    void SetPIDComPost(const QString& APort) { FPIDComPost = APort; }
    const QString& PIDComPost() const { return FPIDComPost; }
    void SetIsUseDefaultComPort(bool AValue) { FIsUseDefaultComPort = AValue; }
    bool IsUseDefaultComPort() const { return FIsUseDefaultComPort; }
    void SetCurrentComPortIndex(int32_t AIndex) { FCurrentComPortIndex = AIndex; }
    int32_t CurrentComPortIndex() const { return FCurrentComPortIndex; }
    void SetCurrentComType(uint8_t AType) { FCurrentComType = AType; }
    uint8_t CurrentComType() const { return FCurrentComType; }
    // Layers and lists of the program (none owned).
    void SetCommContainer(TCommContainer* AContainer) { FCommContainer = AContainer; }
    TCommContainer* CommContainer() const { return FCommContainer; }
    void SetUSBSIL(TUSBSIL* AUSBSIL) { FUSBSIL = AUSBSIL; }
    TUSBSIL* USBSIL() const { return FUSBSIL; }
    // The raw HID scan result (filled by the USB layer) and the recognised devices.
    void SetUSBDetectList(TUSBInfoDict* AList) { FUSBDetectList = AList; }
    TUSBInfoDict* USBDetectList() const { return FUSBDetectList; }
    void SetUSBDeviceList(TUSBInfoDict* AList) { FUSBDeviceList = AList; }
    TUSBInfoDict* USBDeviceList() const { return FUSBDeviceList; }
    // The serial ports the detection walks, from the last down; read from GetComPortList when
    // the object is made.
    void SetComPortList(const QStringList& APorts) { FComPortList = APorts; }
    const QStringList& ComPortList() const { return FComPortList; }
    const QStringList& USBPathList() const { return FUSBPathList; }
    int32_t CurrentUSBIndex() const { return FCurrentUSBIndex; }
    int32_t ComDetectMode() const { return FComDetectMode; }
    const QString& LastCommID() const { return FLastCommID; }
    // The meter being read again after a firmware update; empty when none.
    const QString& RepeatCommID() const { return FRepeatCommID; }
    uint8_t RepeatMeterModel() const { return FRepeatMeterModel; }
    int32_t TimerCount() const { return FTimerCount; }
    // Intervals of the supervision timer (tests shorten them): the first tick after enabling at
    // start-up, and every tick after that.
    void SetTimerIntervals(int AFirstMs, int ATickMs);
    bool IsDetectTimerActive() const;
    int DetectTimerInterval() const;
    // True while a device is being greeted or read, by the start-up detection or on request.
    bool IsDetecting() const {
        return FComDetectMode != ComDetectModes::None && IsDetectTimerActive();
    }
    // Milliseconds to the next tick; -1 when the timer is off.
    int DetectTimerRemainingMs() const;

    // The start-up detection: USB devices first, then the serial ports, one device at a time.
    void StartRun();
    void EndRun() {}
    void pSetOnShowDebugMsg() {}
    // Opens and greets one device (AMeterControl's CommID, CommType and TCPPort) in ADetectMode;
    // true when it opened (a USB test device included).
    bool fScanComDevice(const TMeterControl& AMeterControl, int32_t ADetectMode);
    // Marks a device for closing.
    void pStopMeterCmd(const QString& ACommID);
    // A meter's initial reads are complete: announce it and go on with the next device.
    void pHandleThisMeterInitEnd(const QString& ACommID);
    // Supervision tick.
    void OnFTimer();
    // Recognised USB devices (FUSBDeviceList) from the raw scan; true when the scan found any.
    bool fBuildUSBDeviceList();
    void pAddNewMeterCtrlDataToList(const QString& ACommID, uint8_t ACommType,
                                    const TMeterControl& AMeterControl, const TUSBInfo& AUSBInfo);
    // Resends of the last request since the meter's read chain last moved on. Answers that do
    // not move it (a refusal, a block that cannot be used, a model without a chain) leave the
    // count, so such a meter is given up like a silent one.
    int fGetRepeatSendCount(const QString& ACommID) const;
    // The meter answered: its silence is counted again from 0.
    void pNoteMeterAnswer(const QString& ACommID);
    // The reply the read chain of ACommID waits for; 0 when none.
    uint8_t fGetChainRequest(const QString& ACommID) const;
    // The chain of ACommID has asked for ACmdChar: only its reply takes the next step, and the
    // resends of the request before count no more.
    void pNoteChainRequest(const QString& ACommID, uint8_t ACmdChar);

    // Read chain, called by the dispatcher:
    // the reply to ALIVE (link confirmation and run mode) ...
    void pHandleMeterAlive(const QString& ACommID, uint8_t ARunMode);
    // ... a pushed ALIVE (entering or leaving firmware-update mode; leaving starts a re-read) ...
    void pHandleMeterAlivePush(const QString& ACommID, uint8_t ARunMode);
    // ... and a complete reply of the chain, already stored: sends the next request or ends the
    // chain.
    void pHandleReadChainStep(const QString& ACommID, uint8_t ACmdChar);
    // The meter's calibration block: written as <current dir>/CalibrationData/<serial>.dld when
    // the meter is ready and marked for saving it; true when the file was written.
    bool pHandleCalibrationData(const QString& ACommID, const uint8_t* AData, int ALength);
    // Run state 2 -> 3 (the device answered).
    void pHandleLinkOK(const QString& ACommID);
    // Step 35: METER_RUN_STATE requested (host types 1 to 7).
    void pGetMeterRunState(const QString& ACommID);
    // The meter's blocks back to their defaults, in the list and in the detection record.
    void pReloadMeterDefaults(const QString& ACommID);

protected:
    virtual void pHostTypeChanged() {}

    enum class TOpenCaller { StartRun, ScanMeter, NextAfterClose, NextAfterInitEnd };
    enum class TOpenResult { Failed, Greeted, TestDevice };
    TOpenResult fOpenDetectDevice(const QString& ACommID, uint8_t ACommType, int32_t ATCPPort,
                                  TOpenCaller ACaller);
    bool fGetNextDevice(QString& ACommID, uint8_t& ACommType);
    // Opens the next device that can be greeted; false when none is left.
    bool fDetectNextDevice(TOpenCaller ACaller);
    void pCheckMeterLink(const TMeterControl& AMeterControl);
    // False for a communication type that cannot be closed; AClosed tells whether it was.
    bool fCloseDevice(const TMeterControl& AMeterControl, bool& AClosed, QString& AKindText);
    void pCloseNoAnswerDevice(const TMeterControl& AMeterControl);
    void pCloseSilentMeter(const TMeterControl& AMeterControl);
    // The meter read again after an update stayed silent: closed, removed and reported as a
    // device that did not answer.
    void pCloseSilentReRead(const TMeterControl& AMeterControl);
    // Starts the supervision unless it runs (a running tick is not put back).
    void pStartTimerWhenIdle();
    // The supervision stops once neither a detection nor a reading after an update needs it.
    void pStopTimerWhenIdle();
    void pRequestMeterRunState(const QString& ACommID);
    void pForgetDevice(const QString& ACommID);
    void pShowUSBPathList();
    void pShowInitPrompt(uint8_t APromptID, const QString& AParam);
    void pRaiseDetectEnd(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult);
    void pRaiseInitEnd();
    void pRaiseReceiveShowState(const QString& ACommID);
    void pEnableDetectTimer();
    bool pInitDetection();

    THostType FHostType = uhtNone;
    int32_t FAppLanguageID = 1;
    TMainHandle FMainHandle = nullptr;
    int32_t FComDetectMode = ComDetectModes::None;
    QStringList FUSBPathList;
    int32_t FCurrentUSBIndex = -1;
    QString FPIDComPost;
    QStringList FComPortList;
    bool FIsUseDefaultComPort = true;
    int32_t FCurrentComPortIndex = -1;
    int32_t FTimerCount = 0;
    QString FLastCommID;
    QString FRepeatCommID;
    uint8_t FRepeatMeterModel = 0;
    uint8_t FCurrentComType = 0;
    TCommContainer* FCommContainer = nullptr;
    TUSBSIL* FUSBSIL = nullptr;
    TUSBInfoDict* FUSBDetectList = nullptr;
    TUSBInfoDict* FUSBDeviceList = nullptr;
    std::map<QString, int> FRepeatSendCount;
    std::map<QString, uint8_t> FChainRequest;
    int FTimerFirstInterval = 2000;
    int FTimerTickInterval = 1000;
    QTimer* FTimer = nullptr;
    // Creates the timer and reads the port list while the object is built.
    bool FDetectionReady = pInitDetection();

protected:
    // The store pattern: AChange is applied to the list record of ACommID (written back whole)
    // and to the detection record when it is the same meter.
    template <class TChange>
    void pStoreMeterControl(const QString& ACommID, TChange&& AChange);

    TMeterControl* FLPInitControl = nullptr;
    TMeterControlList* FLPMeterControlList = nullptr;

private:
    TReplyChannel FReplyChannel;
};

template <class TChange>
void TMainBaseBLL::pStoreMeterControl(const QString& ACommID, TChange&& AChange) {
    // An empty CommID names no meter: the idle detection record has an empty CommID too.
    if (ACommID.isEmpty()) return;
    if (FLPMeterControlList)
        if (TMeterControl* stored = FLPMeterControlList->Find(ACommID)) AChange(*stored);
    if (FLPInitControl && FLPInitControl->CommID == ACommID) AChange(*FLPInitControl);
}
