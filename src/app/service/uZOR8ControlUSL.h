#pragma once
// The service layer between the main window, the business logic and the meter pages, as their
// coordinator: which tab a meter, a USB test device or the CSV-file page goes to and when a page
// opens, comes to the front or closes; what the main window's actions do to the page in front;
// the sessions of the meters (opened and closed by the business logic as the detection finds and
// loses meters; it hands each meter's events to its own) and the blocks the meter's dialogs wrote
// and the meter acknowledged to the same session. The parts that stand on their own are kept
// apart: TMeterTabs (the tab records and their pages), TMainFormActions (the window's controls,
// handed over in a TMainFormControls, their states and texts), TMeterDialogs (opening the meter
// dialogs) and TUSBArrivals (pacing the detection of plugged-in USB devices). What remains (some
// 1,400 lines over this header and its four files) is the one place where a page's life, the page
// in front and the window's actions meet, and each of its handlers is a few lines that pick the
// meter or page an action is for; split further, those decisions would be spread over classes that
// call back into each other.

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
#include "uMeterTabs.h"
#include "uUSBDef.h"
#include "uZOR8ControlUSLPage.h"
#include "uZOR8DownLoadChainCard.h"
#include "uZOR8MeterBLL.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QWidget;
class TCommHandle;
class TMeterDialogs;
class TUSBArrivals;
class TPageControl;
class TTabSheet;
class TUSBSIL;
class TMeterScan;
class TMeterDialog;

// The page in front.
struct TUSLControlData {
    int32_t ControlType = ControlType_NONE;
    QString CommID;
    uint8_t CommType = 0;
    uint8_t MeterRunMode = 0;
    uint8_t MeterRunState = 0;
    uint8_t MeterSubState = 0;
};

class TZOR8ControlUSL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TZOR8ControlUSL(QObject* AOwner = nullptr);
    ~TZOR8ControlUSL() override;
    // How long a format's requests wait for their answers; 0: their own time (a card takes a
    // while to format). Tests of a misbehaving link shorten it.
    int FFormatWaitMs = 0;
    // The format of the card of ACommID that runs (null when none does).
    TSDCardChange* fFormatOf(const QString& ACommID) const {
        const auto it = FFormats.find(ACommID);
        return it == FFormats.end() ? nullptr : it->second.Change.get();
    }

    // ---- Collaborators (none owned; each may be missing) ----
    // Setting the business logic wires its events to this layer and its meters' events to their
    // sessions.
    void SetZOR8MeterBLL(TZOR8MeterBLL* ABLL);
    TZOR8MeterBLL* ZOR8MeterBLL() const { return FZOR8MeterBLL; }
    void SetCommHandle(TCommHandle* ACommHandle);
    TCommHandle* CommHandle() const { return FCommHandle; }
    void SetUSBSIL(TUSBSIL* AUSBSIL);
    TUSBSIL* USBSIL() const;
    void SetMeterControlList(TMeterControlList* AList);
    TMeterControlList* MeterControlList() const { return FMeterControlList; }
    void SetUSBDeviceList(TUSBInfoDict* AList);
    TUSBInfoDict* USBDeviceList() const { return FUSBDeviceList; }
    // How pages are made; fNewZOR8MeterPage unless replaced (before the page control is bound).
    void SetPageFactory(TZOR8MeterPageFactory AFactory) {
        FTabs.SetPageFactory(std::move(AFactory));
    }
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
    // Recordings recovered from journals left behind, opened on the CSV file page (AList is
    // emptied); the names of their entries, empty when no page could take them.
    QStringList pOpenRecovered(std::vector<TRecoveredRecording>& AList);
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
    // The sessions of the meters the detection announced; the business logic opens and closes
    // them and hands each meter's events to its own. A meter's page listens to it.
    TMeterSessions& Sessions() { return FSessions; }
    // The session of a meter; nullptr when none.
    TMeterSession* fSession(const QString& ACommID) const { return FSessions.fFind(ACommID); }
    int fSessionCount() const { return FSessions.fCount(); }
    // Blocks the meter's dialogs wrote and the meter acknowledged.
    void pHandleMeterIDData(const QString& ACommID, const QString& AMeterIDName);
    // The tabs of the meter show its name as its record holds it.
    void pShowMeterCaption(const QString& ACommID);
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

    // ---- Language ----
    // 1 Chinese, 2 English, 3 French; the current language again only re-captions.
    void pSwitchLanguage(int32_t ALanguageID);
    void pReplaceMainForm();

    // ---- State, for the main window and tests ----
    const TUSLControlData& CurrentControlData() const { return FCurrentControlData; }
    const TZOR8TabControlData& TabControlData(int AIndex) const { return FTabs.Records()[AIndex]; }
    // The page of the first record holding ACommID; nullptr when none.
    IZOR8MeterPage* fFindPage(const QString& ACommID) const { return FTabs.fFindPage(ACommID); }

private:
    struct TActionBinding;
    struct TButtonBinding;
    static const TActionBinding cActionBindings[];
    static const TButtonBinding cButtonBindings[];

    void pUpdateRunAllStopAll();
    void pSetCurrentFromRecord(int AIndex);
    void pShowNoMeterPrompt();
    // The current meter: page in front is a meter page whose CommID the meter list holds.
    bool fGetCurrentMeter(TMeterControl& AMeterControl) const;
    bool fGetListEntry(const QString& ACommID, TMeterControl& AMeterControl) const;
    // The meter left: out of the meter list, and its session closes.
    void pRemoveFromList(const QString& ACommID);
    // The display colours of a meter's channels, in its record (through its session).
    void pSetChannelColor(const QString& ACommID, const TChanelColorDef& AColor);
    // Hands an event to the session of ACommID; a meter without one has its listed record
    // changed all the same, by a session of the moment.
    template <class F>
    void pToSession(const QString& ACommID, F&& AEvent) {
        if (TMeterSession* session = FSessions.fFind(ACommID)) return AEvent(*session);
        if (ACommID.isEmpty()) return;
        TMeterSession passing(ACommID, FMeterControlList);
        passing.SetOnShowDebugMsg(OnShowDebugMsg());
        AEvent(passing);
    }
    void pSendStartStop(const QString& ACommID, bool AStart);
    void pSetScreenShowMode(int32_t AMode);
    QWidget* fMainWidget() const;
    // Paths of the USB devices of the known kinds, after a new scan of the HID devices.
    QStringList fScanUSBPaths() const;
    // Why the dialogs of a meter that went away were closed, in the current language.
    static QString fMeterGoneText();
    // The meter scan whose window is open; it hears every end of a detection.
    QPointer<TMeterScan> FMeterScan;
    // Formats the card of ACommID and says what became of it; the files of APartial (cut short
    // here) keep their rows unless the card is known to hold them still (ATarget's CardCopy).
    void pStartFormat(const QString& ACommID, const TSDDownloadChain::TTarget& ATarget,
                      const std::vector<TSDPartialCopy>& APartial);
    struct TFormatRun {
        std::unique_ptr<TSDCardChange> Change;
        TReplyListener Listener;
    };
    // The formats that run, by meter.
    std::map<QString, TFormatRun> FFormats;

    // Made before the tab records and gone after them: a page lets its session go first.
    TMeterSessions FSessions{nullptr};
    // The tab records and their pages.
    TMeterTabs FTabs;
    TUSLControlData FCurrentControlData;
    QPointer<QObject> FMainForm;
    TMainFormActions FActions;
    QObject* FParent = nullptr;
    TShowPromptEvent FInitShowPromptEvent;

    QPointer<TZOR8MeterBLL> FZOR8MeterBLL;
    TCommHandle* FCommHandle = nullptr;
    QPointer<QObject> FUSBSIL;  // a TUSBSIL
    TMeterControlList* FMeterControlList = nullptr;
    TUSBInfoDict* FUSBDeviceList = nullptr;
    // The meter dialogs, opened on the meter and page this layer picks.
    TMeterDialogs* FDialogs = nullptr;
    // USB devices plugged in, detected one at a time.
    TUSBArrivals* FArrivals = nullptr;
};

// The program's service layer, created by the main window (nullptr until then).
extern TZOR8ControlUSL* gZOR8ControlUSL;
