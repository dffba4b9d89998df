#pragma once
// The service layer between the main window, the business logic and the meter pages: the six
// tab records of the main window's page control, which tab a meter, a USB test device or the
// CSV-file page goes to, the enabling of the main window's actions and tool buttons, the pacing
// of newly plugged USB meters, the sessions of the meters that have a page (the business logic
// hands each meter's events to its session), the handlers of the main window's actions and the
// language switch.
//
// The main window hands over its controls (TMainFormControls) when it makes the service layer;
// the business logic's pBindData then installs their handlers.

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "uBaseUnit.h"
#include "uDetectDef.h"
#include "uMainFormActions.h"
#include "uMeterSession.h"
#include "uUSBDef.h"
#include "uZOR8ControlUSLPage.h"
#include "uZOR8MeterBLL.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QWidget;
class TCommHandle;
class TMeterDataHandleBLL;
class TMeterDialogs;
class TUSBArrivals;
class TPageControl;
class TTabSheet;
class TUSBSIL;
class TMeterScan;
struct TSetupWriteEvents;

// Run mode and run state of a tab before its page first reports them.
inline constexpr uint8_t USL_RUN_UNKNOWN = 153;

// Tab images (indexes into the main window's state images).
namespace USLTabImages {
inline constexpr int None = -1;
inline constexpr int Update = 0;
inline constexpr int Ready = 1;
inline constexpr int Acquiring = 2;
inline constexpr int RunState2 = 3;
inline constexpr int HighSpeed = 4;
inline constexpr int CsvFile = 6;
}  // namespace USLTabImages

// The page in front.
struct TUSLControlData {
    int32_t ControlType = ControlType_NONE;
    QString CommID;
    uint8_t CommType = 0;
    uint8_t MeterRunMode = 0;
    uint8_t MeterRunState = 0;
    uint8_t MeterSubState = 0;
};

// One meter tab of the main window.
struct TZOR8TabControlData {
    int32_t ControlType = ControlType_NONE;
    QString CommID;  // empty while the tab is free
    uint8_t CommType = 0;
    uint8_t MeterRunMode = USL_RUN_UNKNOWN;
    uint8_t MeterRunState = USL_RUN_UNKNOWN;
    TTabSheet* ParentTabSheet = nullptr;
    std::unique_ptr<IZOR8MeterPage> FrameMeter;
    // The page's first check has been started for the meter it shows.
    bool FirstCheckDone = false;
    // Action requests of the page made while another page was in front (action -> enabled),
    // applied when it comes to the front.
    std::map<int32_t, bool> PendingActions;
};

class TZOR8ControlUSL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TZOR8ControlUSL(QObject* AOwner = nullptr);
    ~TZOR8ControlUSL() override;

    // ---- Collaborators (none owned; each may be missing) ----
    // Setting the business logic wires its events to this layer and its meters' events to their
    // sessions.
    void SetZOR8MeterBLL(TZOR8MeterBLL* ABLL);
    TZOR8MeterBLL* ZOR8MeterBLL() const { return FZOR8MeterBLL; }
    void SetCommHandle(TCommHandle* ACommHandle);
    TCommHandle* CommHandle() const { return FCommHandle; }
    void SetMeterDataHandleBLL(TMeterDataHandleBLL* AHandler) {
        FMeterDataHandleBLL = AHandler;
        FSessions.SetMeterDataHandleBLL(AHandler);
    }
    TMeterDataHandleBLL* MeterDataHandleBLL() const { return FMeterDataHandleBLL; }
    void SetUSBSIL(TUSBSIL* AUSBSIL);
    TUSBSIL* USBSIL() const;
    void SetMeterControlList(TMeterControlList* AList);
    TMeterControlList* MeterControlList() const { return FMeterControlList; }
    void SetUSBDeviceList(TUSBInfoDict* AList);
    TUSBInfoDict* USBDeviceList() const { return FUSBDeviceList; }
    // How pages are made; fNewZOR8MeterPage unless replaced (before the page control is bound).
    void SetPageFactory(TZOR8MeterPageFactory AFactory) { FPageFactory = std::move(AFactory); }
    // Start-up prompts (the main window's no-meter panel).
    void SetInitShowPromptEvent(TShowPromptEvent AEvent) {
        FInitShowPromptEvent = std::move(AEvent);
    }
    const TShowPromptEvent& InitShowPromptEvent() const { return FInitShowPromptEvent; }

    // Delay between the arrival of a USB meter and its detection, one meter per delay.
    void SetUSBDetectDelayMs(int ADelayMs);
    QTimer* Timer() const;

    // ---- Binding of the main window ----
    // The window's controls, handed over when the window makes the service layer.
    void SetMainFormControls(const TMainFormControls& AControls);
    const TMainFormControls& MainFormControls() const { return FActions.Controls(); }
    // Installs the handlers of the controls handed over, takes the tab sheets, then pInit.
    void pBindData(QObject* AMainForm);
    void pInit();
    void pExit();

    // ---- Pages ----
    void pInitOK();
    // AArrived: the meter was plugged in and detected anew; a page still showing its CommID
    // then starts afresh for it (its files are saved first).
    void pAddNewMeter(const TMeterControl& AMeterControl, bool AArrived = false);
    void pAddNewTestUSB(const TMeterControl& AMeterControl);
    void pResetMeterData(const TMeterControl& AMeterControl);
    void pFirstCheck();
    void pFirstCheckByCommID(const QString& ACommID);
    // The tab index of the CSV-file page, or -1 when no tab is free.
    int pOpenCsvTable();
    void pCloseCsvTable();
    void pCloseMeterTable(const QString& ACommID);
    void pHandleUSLControl(const TUSLControlData& AData);
    // New channel colours for the page in front; a meter's list entry keeps them too.
    void pResetChannelColor(const TChanelColorDef& AColor);
    void pShowPrompt(const QString& APromptStr);
    void pShowStatus(const QString& AStatusStr);
    void OnMainShowPromptEvent(const QString& AMsgText);
    void pTest();

    // ---- Requests of the pages ----
    // Applied at once for the page in front; kept for a page behind until it comes to front.
    void OnUSLActionRequest(const QString& ACommID, int32_t AActionID, bool AActionEnabled);
    void OnUSLMeterRunStateRequest(const QString& ACommID, uint8_t AMeterRunMode, uint8_t ARunState,
                                   uint8_t ARunSubState);
    void OnTabSheetMeterShow(int AIndex);

    // ---- USB meters plugged in and out ----
    void OnMainUSBArrivalEvent(const QString& ACommID, const TUSBInfo& AData);
    void OnMainUSBRemoveEvent(const QString& ACommID);
    // A serial meter whose port went away: its page saves its files and closes, as on unplug.
    void OnMainComPortLostEvent(const QString& ACommID);
    void OnFTimerTimer();
    void pHandleDetectEnd(const QString& ACommID, int32_t ADetectResult);
    void OnMainComDetectEndEvent(const QString& ACommID, int32_t ADetectMode,
                                 int32_t ADetectResult);
    int fUSBQueueCount() const;

    // ---- Sessions of the meters ----
    // The session of a meter that has a page; nullptr when none. The business logic hands each
    // meter's events to it.
    TMeterSession* fSession(const QString& ACommID) const { return FSessions.fFind(ACommID); }
    int fSessionCount() const { return FSessions.fCount(); }
    // Blocks the meter's dialogs wrote and the meter acknowledged.
    void pHandleMeterIDData(const QString& ACommID, const QString& AMeterIDName);
    void pHandleSampleRateData(const QString& ACommID, const TZOR8SampleRate& AData);

    // ---- Handlers of the main window's actions and tool buttons ----
    void OnActionOpenCsvFileExecute();
    void OnActionCloseCsvFileExecute();
    void OnActionOpenExecute();
    void OnActionSaveExecute();
    void OnActionSaveAsExecute();
    void OnActionSaveAllExecute();
    void OnActionAutoSaveExecute();
    void OnActionExitExecute();
    void OnActionCOMSetupExecute();
    void OnActionTimeCalExecute();
    void OnActionSetChColorExecute();
    void OnActionRunExecute();
    void OnActionRunAllExecute();
    void OnActionStopExecute();
    void OnActionStopAllExecute();
    void OnActionDownloadExecute();
    void OnActionSetupExecute();
    void OnActionSaveCalibrationDataExecute();
    void OnActionLoadDefaultCalibrationDataExecute();
    void OnActionCalibrationZORExecute();
    void OnActionClearZORMemoryExecute();
    void OnActionFactorySettingExecute() {}
    void OnActionOnlineUpDateExecute();
    void OnActionAboutZORExecute();
    void OnActionAboutZORLabExecute();
    void OnActionEnglishExecute();
    void OnActionChineseExecute();
    void OnActionFrenchExecute();
    void OnActionDeleteExecute() {}
    void OnSpeedButtonRunDataLineClick();
    void OnSpeedButtonRunDataDigitClick();
    void OnSpeedButtonRunDataGridClick();

    // ---- Language ----
    // 1 Chinese, 2 English, 3 French; the current language again only re-captions.
    void pSwitchLanguage(int32_t ALanguageID);
    void pReplaceMainForm();

    // ---- State, for the main window and tests ----
    const TUSLControlData& CurrentControlData() const { return FCurrentControlData; }
    const TZOR8TabControlData& TabControlData(int AIndex) const {
        return FZOR8TabControlData[AIndex];
    }
    // The page of the first record holding ACommID; nullptr when none.
    IZOR8MeterPage* fFindPage(const QString& ACommID) const;

private:
    struct TActionBinding;
    struct TButtonBinding;
    static const TActionBinding cActionBindings[];
    static const TButtonBinding cButtonBindings[];

    void pUpdateRunAllStopAll();
    void pSetTabImageByState(int AIndex, uint8_t AMeterRunMode, uint8_t ARunState,
                             uint8_t ARunSubState);
    // Opens (or finds) the tab of a meter; the record index, -1 when no tab is free. AIsNew
    // tells whether the record took the meter now.
    int fFindMeterTab(const TMeterControl& AMeterControl, int32_t AControlType,
                      const QString& ACaption, bool& AIsNew);
    bool fCreatePage(int AIndex, bool AWithRunStateRequest, bool AWithActionRequest);
    void pSetTabCaption(int AIndex, const QString& ACommID, uint8_t ACommType,
                        const QString& ACaption);
    QString fMeterTabCaption(int AIndex, const TMeterControl& AMeterControl) const;
    // The tab sheets handed over, each with its record.
    void pBindPages();
    void pShowNoMeterPage();
    void pHideNoMeterPage();
    bool fIsNoMeterTabVisible() const;
    void pSetCurrentFromRecord(int AIndex);
    // Saves the files of a page that is about to close; says so when it wrote any.
    void pSaveBeforeClose(int AIndex, const QString& ATag);
    // Closes the page of a record (its open dialogs close and find it closed), saves its files
    // and lets its table go; nothing without a page.
    void pCloseTabPage(int AIndex, const QString& ATag);
    void pResetRecord(int AIndex);
    // The session of the meter of a record, opened when none is, and its page listening to it.
    void pListenToSession(int AIndex);
    void pShowNoMeterPrompt();
    // The current meter: page in front is a meter page whose CommID the meter list holds.
    bool fGetCurrentMeter(TMeterControl& AMeterControl) const;
    bool fGetListEntry(const QString& ACommID, TMeterControl& AMeterControl) const;
    void pStoreListEntry(const TMeterControl& AMeterControl);
    // Pages of every record holding ACommID.
    template <class F>
    void pForEachPage(const QString& ACommID, F&& AFunc) {
        if (ACommID.isEmpty()) return;
        for (TZOR8TabControlData& rec : FZOR8TabControlData)
            if (rec.CommID == ACommID && rec.FrameMeter) AFunc(*rec.FrameMeter);
    }
    // Hands an event to the session of ACommID; a meter without one has its listed record
    // changed all the same, by a session of the moment.
    template <class F>
    void pToSession(const QString& ACommID, F&& AEvent) {
        if (TMeterSession* session = FSessions.fFind(ACommID)) return AEvent(*session);
        if (ACommID.isEmpty()) return;
        TMeterSession passing(ACommID, FMeterControlList, FMeterDataHandleBLL);
        passing.SetOnShowDebugMsg(OnShowDebugMsg());
        AEvent(passing);
    }
    // The setup dialog's acknowledged blocks reach the meter's record and page.
    void pConnectSetupWrites(TSetupWriteEvents& AEvents);
    void pSendStartStop(const QString& ACommID, bool AStart);
    void pSetScreenShowMode(int32_t AMode);
    QWidget* fMainWidget() const;
    // Paths of the USB devices of the known kinds, after a new scan of the HID devices.
    QStringList fScanUSBPaths() const;
    // Why the dialogs of a meter that went away were closed, in the current language.
    static QString fMeterGoneText();
    // The meter scan whose window is open; it hears every end of a detection.
    QPointer<TMeterScan> FMeterScan;

    std::array<TZOR8TabControlData, USL_TAB_COUNT> FZOR8TabControlData;
    TUSLControlData FCurrentControlData;
    QPointer<QObject> FMainForm;
    TMainFormActions FActions;
    QPointer<TPageControl> FMeterPageControl;
    QPointer<TTabSheet> FTabSheetNoMeter;
    QObject* FParent = nullptr;
    TShowPromptEvent FInitShowPromptEvent;
    TZOR8MeterPageFactory FPageFactory;

    QPointer<TZOR8MeterBLL> FZOR8MeterBLL;
    TCommHandle* FCommHandle = nullptr;
    TMeterDataHandleBLL* FMeterDataHandleBLL = nullptr;
    QPointer<QObject> FUSBSIL;  // a TUSBSIL
    TMeterControlList* FMeterControlList = nullptr;
    TUSBInfoDict* FUSBDeviceList = nullptr;
    TMeterSessions FSessions{nullptr, nullptr};
    // The meter dialogs, opened on the meter and page this layer picks.
    TMeterDialogs* FDialogs = nullptr;
    // USB devices plugged in, detected one at a time.
    TUSBArrivals* FArrivals = nullptr;
};

// The program's service layer, created by the main window (nullptr until then).
extern TZOR8ControlUSL* gZOR8ControlUSL;
