#pragma once
// Detection and link supervision of the meters, with the initial read chain they share: the
// start-up search over USB and the serial ports, the greeting of one device at a time, the
// supervision tick that closes silent devices and resends the last request, the reads that follow
// a greeting or a firmware update, and the calibration file written from the meter's block.
// Its events reach the business logic through IMeterDetectionHooks, which raises them.
//
// Over 1,000 lines with its two source files: the search, the supervision tick and the read
// chain share one state (the detection mode, the meters being read again, the request each chain
// waits for, the resend counts and the timer), which every step reads and changes; parted, each
// piece would need the others' state through a back door.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>

#include "uBaseUnit.h"
#include "uDetectDef.h"
#include "uMeterControl.h"
#include "uMeterRecordStore.h"
#include "uPublic.h"
#include "uTransportDef.h"
#include "uUSBDef.h"

class QTimer;
class TCommContainer;
class TCommHandle;
class TUSBSIL;

// What the detection needs of its owner: the frame layer to send through, and the events.
class IMeterDetectionHooks {
public:
    // The frame layer requests are sent through; null when none is bound.
    virtual TCommHandle* fDetectionCommHandle() const = 0;
    // Language of the program (not of the status prompts), for the calibration file message.
    virtual int32_t fDetectionSystemLanguageID() const = 0;
    virtual void pOnDetectEnd(const QString& ACommID, int32_t ADetectMode,
                              int32_t ADetectResult) = 0;
    // A meter's initial reads are complete.
    virtual void pOnInitEnd() = 0;
    // The meter's initial reads ended and it is announced ready: it is one of the program's
    // meters now.
    virtual void pOnMeterListed(const QString& ACommID) = 0;
    // A status prompt, already in the prompts' language.
    virtual void pOnInitPrompt(const QString& AText) = 0;

protected:
    ~IMeterDetectionHooks() = default;
};

class TMeterDetection {
public:
    // Logs through ALog; the meter records are read from and written to AStore. None is owned.
    TMeterDetection(TBaseUnit& ALog, TMeterRecordStore& AStore, IMeterDetectionHooks& AHooks);
    ~TMeterDetection();
    TMeterDetection(const TMeterDetection&) = delete;
    TMeterDetection& operator=(const TMeterDetection&) = delete;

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
    // The meters being read again after they greeted afresh (leaving update mode, or back after
    // a silent line), each with the model its re-read follows; empty when none.
    const std::map<QString, uint8_t>& RepeatCommIDs() const { return FRepeatCommIDs; }
    bool fIsRepeatCommID(const QString& ACommID) const { return FRepeatCommIDs.contains(ACommID); }
    // The model the re-read of ACommID follows; 0 when it is not being read again.
    uint8_t fGetRepeatMeterModel(const QString& ACommID) const;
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
    // Opens and greets one device (AMeterControl's CommID, CommType and TCPPort) in ADetectMode;
    // true when it opened (a USB test device included).
    bool fScanComDevice(const TMeterControl& AMeterControl, int32_t ADetectMode);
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
    // The meter replied to ACmdChar. While its read chain waits for another reply, the meter
    // still owes that one: the chain's request is sent again as if the meter were silent.
    void pNoteMeterReply(const QString& ACommID, uint8_t ACmdChar);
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

private:
    // Sends a request of the detection (a greeting, a step of a read): the one its tick resends
    // while the meter stays silent.
    void pSendReadRequest(const QString& ACommID, uint8_t ACmdChar, const QString& APrompt,
                          bool AFirstPiece = false);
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
    // A meter read again after its greeting stayed silent: closed, removed and reported as a
    // device that did not answer.
    void pCloseSilentReRead(const TMeterControl& AMeterControl);
    // Starts the supervision unless it runs (a running tick is not put back).
    void pStartTimerWhenIdle();
    // The supervision stops once neither a detection nor a re-read after a greeting needs it.
    void pStopTimerWhenIdle();
    // A detection ended: its tick stops unless a meter is still being read again.
    void pStopDetectionTimer();
    // A meter taken out of the list (unplugged, its port lost) is read again no more.
    void pForgetGoneReReads();
    void pRequestMeterRunState(const QString& ACommID);
    void pForgetDevice(const QString& ACommID);
    void pShowUSBPathList();
    void pShowInitPrompt(uint8_t APromptID, const QString& AParam);
    void pEnableDetectTimer();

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
    uint8_t FCurrentComType = 0;
    TCommContainer* FCommContainer = nullptr;
    TUSBSIL* FUSBSIL = nullptr;
    TUSBInfoDict* FUSBDetectList = nullptr;
    TUSBInfoDict* FUSBDeviceList = nullptr;
    std::map<QString, int> FRepeatSendCount;
    std::map<QString, uint8_t> FChainRequest;
    // Every meter's re-read is its own: a second meter greeting while the first is read again
    // must not take the first one's replies away from its chain.
    std::map<QString, uint8_t> FRepeatCommIDs;
    int FTimerFirstInterval = 2000;
    int FTimerTickInterval = 1000;
    std::unique_ptr<QTimer> FTimer;

    TBaseUnit& FLog;
    TMeterRecordStore& FStore;
    IMeterDetectionHooks& FHooks;
};
