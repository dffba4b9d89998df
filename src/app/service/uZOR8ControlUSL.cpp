/*
 * Ties the main window, the tab records, USB arrivals, meter sessions and dialogs into the service
 * layer that decides which page is in front and which actions are enabled. The constructor makes
 * the TUSBArrivals and TMeterDialogs children and routes their callbacks, and those of FSessions
 * and FTabs, back into this object. SetZOR8MeterBLL registers the service events through which the
 * BLL later calls pBindData, pResetMeterData and pCloseMeterTable. pBindData needs the controls
 * from SetMainFormControls: it connects them through the two binding tables, binds the sheets and
 * runs pInit. FCurrentControlData mirrors the tab in front, and a page's action requests reach
 * FActions at once only for that tab, otherwise waiting in its record's PendingActions.
 */
#include "uZOR8ControlUSL.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uMeterDialog.h"
#include "uMeterDialogs.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uRunDataViewKinds.h"
#include "uUSBArrivals.h"
#include "uUSBSIL.h"

// Cleared by the destructor only while it still points at this object.
TZOR8ControlUSL* gZOR8ControlUSL = nullptr;

namespace {
const QString TAG_CLOSE = QStringLiteral("USL.pCloseMeterTable");
// CommID and communication type of the CSV-file page.
const QString CSV_COMM_ID = QStringLiteral("CsvFile");
constexpr uint8_t CSV_COMM_TYPE = 10;

}  // namespace

// ---------------------------------------------------------------------------------------------
// The handlers of the main window's actions and tool buttons

struct TZOR8ControlUSL::TActionBinding {
    // A member pointer into TMainFormControls, so one static table serves whatever controls are
    // bound; an action left null in the bound controls is skipped.
    QPointer<QAction> TMainFormControls::*Action;
    void (TZOR8ControlUSL::*Handler)();
};

struct TZOR8ControlUSL::TButtonBinding {
    QPointer<QAbstractButton> TMainFormControls::*Button;
    void (TZOR8ControlUSL::*Handler)();
};

using U = TZOR8ControlUSL;
using C = TMainFormControls;

// Several actions share a handler with a button in cButtonBindings, so the menu item and the click
// run the same code.
const TZOR8ControlUSL::TActionBinding TZOR8ControlUSL::cActionBindings[] = {
    {&C::ActionOpenCsvFile, &U::OnActionOpenCsvFileExecute},
    {&C::ActionCloseCsvFile, &U::OnActionCloseCsvFileExecute},
    {&C::ActionOpen, &U::OnActionOpenExecute},
    {&C::ActionSave, &U::OnActionSaveExecute},
    {&C::ActionSaveAs, &U::OnActionSaveAsExecute},
    {&C::ActionSaveAll, &U::OnActionSaveAllExecute},
    {&C::ActionAutoSave, &U::OnActionAutoSaveExecute},
    {&C::ActionExit, &U::OnActionExitExecute},
    {&C::ActionDownload, &U::OnActionDownloadExecute},
    {&C::ActionCOMSetup, &U::OnActionCOMSetupExecute},
    {&C::ActionTimeCal, &U::OnActionTimeCalExecute},
    {&C::ActionSetChColor, &U::OnActionSetChColorExecute},
    {&C::ActionRun, &U::OnActionRunExecute},
    {&C::ActionRunAll, &U::OnActionRunAllExecute},
    {&C::ActionStop, &U::OnActionStopExecute},
    {&C::ActionStopAll, &U::OnActionStopAllExecute},
    {&C::ActionCalibrationZOR, &U::OnActionCalibrationZORExecute},
    {&C::ActionSetup, &U::OnActionSetupExecute},
    {&C::ActionSaveCalibrationData, &U::OnActionSaveCalibrationDataExecute},
    {&C::ActionLoadDefaultCalibrationData, &U::OnActionLoadDefaultCalibrationDataExecute},
    {&C::ActionClearZORMemory, &U::OnActionClearZORMemoryExecute},
    {&C::ActionFactorySetting, &U::OnActionFactorySettingExecute},
    {&C::ActionAboutZOR, &U::OnActionAboutZORExecute},
    {&C::ActionAboutZORLab, &U::OnActionAboutZORLabExecute},
    {&C::ActionEnglish, &U::OnActionEnglishExecute},
    {&C::ActionChinese, &U::OnActionChineseExecute},
    {&C::ActionFrench, &U::OnActionFrenchExecute},
    {&C::ActionDelete, &U::OnActionDeleteExecute},
    {&C::ActionUpdate, &U::OnActionOnlineUpDateExecute},
};

// A QToolButton that carries a default action is left to that action's handler in pBindData, so it
// does not run its handler twice.
const TZOR8ControlUSL::TButtonBinding TZOR8ControlUSL::cButtonBindings[] = {
    {&C::sbOpenCSVFile, &U::OnActionOpenCsvFileExecute},
    {&C::sbCloseCsvFile, &U::OnActionCloseCsvFileExecute},
    {&C::sbOpen, &U::OnActionOpenExecute},
    {&C::sbSave, &U::OnActionSaveExecute},
    {&C::sbSaveAll, &U::OnActionSaveAllExecute},
    {&C::sbRun, &U::OnActionRunExecute},
    {&C::sbRunAll, &U::OnActionRunAllExecute},
    {&C::sbStop, &U::OnActionStopExecute},
    {&C::sbStopAll, &U::OnActionStopAllExecute},
    {&C::sbCalibration, &U::OnActionCalibrationZORExecute},
    {&C::sbDownload, &U::OnActionDownloadExecute},
    {&C::sbExit, &U::OnActionExitExecute},
    {&C::sbSetup, &U::OnActionSetupExecute},
};

// ---------------------------------------------------------------------------------------------
// Life

TZOR8ControlUSL::TZOR8ControlUSL(QObject* AOwner) : TBaseUnit(AOwner), FParent(AOwner) {
    // English until the first language switch.
    gAppMenuName = fGetAppMenuName(alEnglish);
    gAppStateName = fGetAppStateName(alEnglish);
    FCurrentControlData.ControlType = ControlType_NONE;
    // A child of this object; its debug messages go out through this one.
    FArrivals = new TUSBArrivals(this);
    FArrivals->SetDebugRelay(this);
    // Test devices that opened get their tab here; the end of an arrival's detection goes to
    // OnMainComDetectEndEvent.
    FArrivals->FOnTestDeviceListed = [this](const TMeterControl& AMeter) {
        pAddNewTestUSB(AMeter);
    };
    FArrivals->FOnDetectEnd = [this](const QString& AID, int32_t AMode, int32_t AResult) {
        OnMainComDetectEndEvent(AID, AMode, AResult);
    };
    FSessions.SetOnShowDebugMsg(
        [this](TColor c, const QString& t, const QString& m) { pShowDebugMsg(c, t, m); });
    // The page of a meter that leaves goes first: it saves what it shows of the meter's files.
    FSessions.SetOnClosing([this](const QString& ACommID) { pCloseMeterTable(ACommID); });
    // A name a dialog's write left in the meter.
    FSessions.FOnAccepted = [this](const QString& ACommID, uint8_t ACmd) {
        // Only a company name write changes the caption; other accepted commands are ignored here.
        if (ACmd == COMPANY_NAME) pShowMeterCaption(ACommID);
    };
    FSessions.SetDialogOpen(
        [](const QString& ACommID) { return !TMeterDialog::fDialogsOf(ACommID).empty(); });
    FTabs.SetSessions(&FSessions);
    FTabs.SetDebugRelay(this);
    FTabs.FOnTabShow = [this](int AIndex) { OnTabSheetMeterShow(AIndex); };
    FTabs.FOnActionRequest = [this](const QString& AID, int32_t AAction, bool AEnabled) {
        OnUSLActionRequest(AID, AAction, AEnabled);
    };
    FTabs.FOnRunStateRequest = [this](const QString& AID, uint8_t AMode, uint8_t AState,
                                      uint8_t ASub) {
        OnUSLMeterRunStateRequest(AID, AMode, AState, ASub);
    };
    FDialogs = new TMeterDialogs(this);
    FDialogs->SetDebugRelay(this);
    FDialogs->SetAcceptedBlocks(&FSessions);
    // Null when the meter has no open session.
    FDialogs->FAppStateGateOf = [this](const QString& ACommID) -> TAppStateGate* {
        TMeterSession* session = FSessions.fFind(ACommID);
        return session ? session->AppStateGate() : nullptr;
    };
    FDialogs->FOnShowPrompt = [this](const QString& AText) { OnMainShowPromptEvent(AText); };
}

TZOR8ControlUSL::~TZOR8ControlUSL() {
    // Stops the arrival timer before the callbacks that point into this object are cleared.
    FArrivals->Timer()->stop();
    FSessions.SetOnClosing(nullptr);
    FSessions.FOnAccepted = nullptr;
    // Only when the BLL still names this object as the owner of its service events, so events
    // another owner set later stay in place.
    if (FZOR8MeterBLL && FZOR8MeterBLL->ServiceEventsOwner() == this) {
        FZOR8MeterBLL->SetServiceEvents({});
        FZOR8MeterBLL->SetMeterSessions(nullptr);
    }
    // The USB layer's callbacks capture this object and are cleared too.
    if (TUSBSIL* usb = USBSIL()) {
        usb->SetOnUSBArrival(nullptr);
        usb->SetOnUSBRemove(nullptr);
    }
    // Sheets no longer forward their show events to the records once this object is gone.
    FTabs.pUnbind();
    if (gZOR8ControlUSL == this) gZOR8ControlUSL = nullptr;
}

void TZOR8ControlUSL::SetCommHandle(TCommHandle* ACommHandle) {
    FCommHandle = ACommHandle;
    FDialogs->SetCommHandle(ACommHandle);
    FSessions.SetCommHandle(ACommHandle);
}

void TZOR8ControlUSL::SetMeterControlList(TMeterControlList* AList) {
    FMeterControlList = AList;
    // Sessions, dialogs and arrivals all read the same list.
    FSessions.SetMeterControlList(AList);
    FDialogs->SetMeterControlList(AList);
    FArrivals->SetMeterControlList(AList);
}

void TZOR8ControlUSL::SetUSBDeviceList(TUSBInfoDict* AList) {
    FUSBDeviceList = AList;
    FArrivals->SetUSBDeviceList(AList);
}

void TZOR8ControlUSL::SetUSBDetectDelayMs(int ADelayMs) {
    FArrivals->FUSBDetectDelayMs = ADelayMs;
}

QTimer* TZOR8ControlUSL::Timer() const {
    return FArrivals->Timer();
}

int TZOR8ControlUSL::fUSBQueueCount() const {
    return FArrivals->fQueueCount();
}

void TZOR8ControlUSL::SetUSBSIL(TUSBSIL* AUSBSIL) {
    FUSBSIL = AUSBSIL;
}

TUSBSIL* TZOR8ControlUSL::USBSIL() const {
    return static_cast<TUSBSIL*>(FUSBSIL.data());
}

void TZOR8ControlUSL::SetZOR8MeterBLL(TZOR8MeterBLL* ABLL) {
    // Unregisters from the old BLL only when another one replaces it and it still holds this
    // object's events; setting the same BLL again just registers anew.
    if (FZOR8MeterBLL && FZOR8MeterBLL != ABLL && FZOR8MeterBLL->ServiceEventsOwner() == this) {
        FZOR8MeterBLL->SetServiceEvents({});
        FZOR8MeterBLL->SetMeterSessions(nullptr);
    }
    FZOR8MeterBLL = ABLL;
    FDialogs->SetZOR8MeterBLL(ABLL);
    FArrivals->SetZOR8MeterBLL(ABLL);
    FSessions.SetReplyChannel(ABLL ? &ABLL->ReplyChannel() : nullptr);
    // With no BLL the collaborators and the reply channel are cleared and no events are
    // registered.
    if (!ABLL) return;
    TZOR8ServiceEvents events;
    events.OnInitOK = [this] { pInitOK(); };
    events.OnResetMeterData = [this](const TMeterControl& AMeter) { pResetMeterData(AMeter); };
    events.OnCloseMeterTable = [this](const QString& ACommID) { pCloseMeterTable(ACommID); };
    events.OnBindData = [this](QObject* AMainForm) { pBindData(AMainForm); };
    // Passing this as owner is what the destructor and the check above compare against.
    ABLL->SetServiceEvents(std::move(events), this);
    // The detection opens and closes the meters' sessions; each meter's events go straight to
    // its own.
    ABLL->SetMeterSessions(&FSessions);
}

// ---------------------------------------------------------------------------------------------
// Binding of the main window

void TZOR8ControlUSL::SetMainFormControls(const TMainFormControls& AControls) {
    // Must come before pBindData, which reads the controls from FActions.
    FActions.SetControls(AControls);
}

void TZOR8ControlUSL::pBindData(QObject* AMainForm) {
    FMainForm = AMainForm;
    // A null form is stored, but nothing is connected.
    if (!AMainForm) return;
    const TMainFormControls& c = FActions.Controls();
    for (const TActionBinding& b : cActionBindings) {
        QAction* action = c.*b.Action;
        if (!action) continue;
        // Disconnecting first means a second pBindData leaves each action with one handler, not
        // two.
        disconnect(action, &QAction::triggered, this, nullptr);
        const auto handler = b.Handler;
        // The handler is a member-function pointer from the table, called on this object.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    if (c.ActionAutoSave) {
        c.ActionAutoSave->setCheckable(true);
        // The checked state starts from the saved auto-save setting.
        c.ActionAutoSave->setChecked(gSystemRunData.IsAutoSave);
    }
    if (c.ActionFactorySetting) c.ActionFactorySetting->setVisible(false);

    for (const TButtonBinding& b : cButtonBindings) {
        QAbstractButton* button = c.*b.Button;
        if (!button) continue;
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
        // A tool button that carries an action already runs that action's handler.
        if (auto* tb = qobject_cast<QToolButton*>(button); tb && tb->defaultAction()) continue;
        const auto handler = b.Handler;
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
    // Each view's button shows its view on the page in front.
    const std::span<const TRunDataViewKind> views = fRunDataViewKinds();
    // Views and buttons pair by index up to the shorter count: with five views and four buttons,
    // the fifth view gets no button.
    for (size_t i = 0; i < views.size() && i < c.RunDataButtons.size(); ++i) {
        QAbstractButton* button = c.RunDataButtons[i];
        if (!button) continue;
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
        const int mode = views[i].ScreenMode;
        connect(button, &QAbstractButton::clicked, this,
                [this, mode] { pSetScreenShowMode(mode); });
    }

    // pInit runs last, so the USB callbacks are set only once everything else is connected.
    FTabs.pBind(FActions.Controls());
    pInit();
}

void TZOR8ControlUSL::pInit() {
    // Nothing is open yet, so saving starts disabled.
    TMainFormActions::pEnable(FActions.Controls().ActionSave, false);
    TMainFormActions::pEnable(FActions.Controls().ActionSaveAs, false);
    TUSLControlData data;
    data.ControlType = ControlType_NO_METER;
    // The constructor left the type at NONE, so NO_METER differs and pHandleUSLControl does apply
    // it.
    pHandleUSLControl(data);
    // Without a USB layer no arrivals or removals are reported.
    if (TUSBSIL* usb = USBSIL()) {
        usb->SetOnUSBArrival(
            [this](const QString& id, const TUSBInfo& info) { OnMainUSBArrivalEvent(id, info); });
        usb->SetOnUSBRemove([this](const QString& id) { OnMainUSBRemoveEvent(id); });
    }
}

void TZOR8ControlUSL::pExit() {
    // A record with a page but no CommID exits without saving.
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FTabs.Records()[k];
        if (!rec.FrameMeter) continue;
        if (!rec.CommID.isEmpty()) FTabs.pSaveBeforeClose(k, QStringLiteral("USL.pExit"));
        rec.FrameMeter->pExit();
    }
}

// ---------------------------------------------------------------------------------------------
// Enabling

void TZOR8ControlUSL::pHandleUSLControl(const TUSLControlData& AData) {
    // Only the control type is compared: going from one meter to another returns at once and
    // FCurrentControlData keeps the earlier CommID, so callers that change the tab in front set
    // the CommID themselves (pSetCurrentFromRecord, pOpenCsvTable).
    if (AData.ControlType == FCurrentControlData.ControlType) return;
    FCurrentControlData = AData;
    FActions.pEnableFor(AData.ControlType);
}

void TZOR8ControlUSL::pUpdateRunAllStopAll() {
    // A meter in app run mode with state 0 enables Run All and one with state 1 enables Stop All,
    // so both can be on; records still at USL_RUN_UNKNOWN count for neither.
    bool runAll = false, stopAll = false;
    for (const TZOR8TabControlData& rec : FTabs.Records()) {
        if (rec.ControlType != ControlType_METER || rec.CommID.isEmpty()) continue;
        if (rec.MeterRunMode != METER_RUN_MODE_APP) continue;
        if (rec.MeterRunState == 0) runAll = true;
        if (rec.MeterRunState == 1) stopAll = true;
    }
    FActions.pEnableRunAllStopAll(runAll, stopAll);
}

// ---------------------------------------------------------------------------------------------
// Requests of the pages

void TZOR8ControlUSL::OnUSLActionRequest(const QString& ACommID, int32_t AActionID,
                                         bool AActionEnabled) {
    // The main window's actions act on the page in front: a page behind keeps its wish for when
    // it comes to the front.
    if (!ACommID.isEmpty() && ACommID != FCurrentControlData.CommID) {
        // Every record with the CommID keeps the wish, and a later request for the same action
        // replaces it; an empty CommID always goes straight to the actions.
        for (TZOR8TabControlData& rec : FTabs.Records())
            if (rec.CommID == ACommID) rec.PendingActions[AActionID] = AActionEnabled;
        return;
    }
    FActions.pApplyActionRequest(AActionID, AActionEnabled);
}

void TZOR8ControlUSL::OnUSLMeterRunStateRequest(const QString& ACommID, uint8_t AMeterRunMode,
                                                uint8_t ARunState, uint8_t ARunSubState) {
    // Every record holding the CommID is updated; Run All and Stop All are recomputed even for an
    // empty CommID.
    if (!ACommID.isEmpty()) {
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            TZOR8TabControlData& rec = FTabs.Records()[k];
            if (rec.CommID != ACommID) continue;
            rec.MeterRunMode = AMeterRunMode;
            rec.MeterRunState = ARunState;
            FTabs.pSetTabImageByState(k, AMeterRunMode, ARunState, ARunSubState);
        }
    }
    pUpdateRunAllStopAll();
}

void TZOR8ControlUSL::pSetCurrentFromRecord(int AIndex) {
    const TZOR8TabControlData& rec = FTabs.Records()[AIndex];
    FCurrentControlData.ControlType = rec.ControlType;
    FCurrentControlData.CommID = rec.CommID;
    FCurrentControlData.CommType = rec.CommType;
    FCurrentControlData.MeterRunMode = rec.MeterRunMode;
    FCurrentControlData.MeterRunState = rec.MeterRunState;
    // Records keep no sub-state, so it restarts at 0.
    FCurrentControlData.MeterSubState = 0;
}

void TZOR8ControlUSL::OnTabSheetMeterShow(int AIndex) {
    // Indexes outside the record array are ignored.
    if (AIndex < 0 || AIndex >= USL_TAB_COUNT) return;
    pSetCurrentFromRecord(AIndex);
    TZOR8TabControlData& rec = FTabs.Records()[AIndex];
    // What the page asked for while it was behind, then what it asks for on entry.
    const std::map<int32_t, bool> pending = std::move(rec.PendingActions);
    // A moved-from map is valid but unspecified; clearing it leaves the record with no wishes.
    rec.PendingActions.clear();
    // std::map applies them in action-ID order, each with the last value asked for.
    for (const auto& [action, enabled] : pending) FActions.pApplyActionRequest(action, enabled);
    // Called after the pending requests, so what the page asks for on entry wins.
    if (IZOR8MeterPage* page = rec.FrameMeter.get()) page->pEnterFrame();
}

// ---------------------------------------------------------------------------------------------
// Tabs and pages

QWidget* TZOR8ControlUSL::fMainWidget() const {
    // Prefers the form from the controls; gives null when neither is set.
    if (QWidget* form = FActions.Controls().MainForm) return form;
    return qobject_cast<QWidget*>(FMainForm.data());
}

void TZOR8ControlUSL::pShowNoMeterPrompt() {
    // Without a subscriber no prompt appears.
    if (FInitShowPromptEvent)
        FInitShowPromptEvent(fGetScanPromptText(gSystemRunData.LanguageID, 2, QString()));
}

void TZOR8ControlUSL::pAddNewMeter(const TMeterControl& AMeterControl, bool AArrived) {
    bool isNew = false;
    // Finds the record showing this CommID or takes a free one; with no record free the meter gets
    // no page and nothing else happens.
    const int k = FTabs.fFindMeterTab(AMeterControl, ControlType_METER, QString(), isNew);
    if (k < 0) return;
    TZOR8TabControlData& rec = FTabs.Records()[k];
    IZOR8MeterPage* page = rec.FrameMeter.get();
    if (!isNew && AArrived && page) {
        // Plugged in again while its page still showed it (its removal went unnoticed): a new
        // meter all the same, checked from the start.
        pShowDebugMsg(clr::Purple, TAG_CLOSE,
                      QStringLiteral("仪表[") + AMeterControl.CommID +
                          QStringLiteral("]重新插入,显示页按新仪表重新开始."));
        // Closing saves the page's files; the page object stays and is set up afresh below.
        FTabs.pCloseTabPage(k, TAG_CLOSE);
        rec.FirstCheckDone = false;
        rec.PendingActions.clear();
        isNew = true;
    }
    if (isNew && page) {
        page->pInit();
        page->SetMeterControl(AMeterControl);
    } else if (page) {
        // The end of every meter's initial reads comes here again for all listed meters: a page
        // that already shows this meter takes its new record and keeps its data map, its
        // current file and a running recording.
        page->SetMeterControl(AMeterControl);
    }
    // The record takes the meter in every case, also when it has no page.
    rec.CommID = AMeterControl.CommID;
    rec.CommType = AMeterControl.CommType;
    rec.ControlType = ControlType_METER;

    const TZOR8MeterCurrentState& st = AMeterControl.ZOR8MeterCurrentState;
    TUSLControlData data;
    data.ControlType = ControlType_METER;
    data.CommID = AMeterControl.CommID;
    data.CommType = AMeterControl.CommType;
    data.MeterRunMode = st.MeterRunMode;
    data.MeterRunState = st.MeterRunState;
    data.MeterSubState = st.MeterSubState;
    // Has no effect when the current type already is METER, so a second meter's CommID is not
    // taken over here.
    pHandleUSLControl(data);

    // Only a new page enters the frame and publishes its run state.
    if (isNew && page) {
        if (FTabs.fIsNoMeterTabVisible()) {
            FTabs.pHideNoMeterPage();
            if (FTabs.PageControl() && rec.ParentTabSheet &&
                FTabs.PageControl()->ActivePage() != rec.ParentTabSheet)
                FTabs.PageControl()->SetActivePage(rec.ParentTabSheet);
            page->pEnterFrame();
        } else if (FTabs.PageControl() && rec.ParentTabSheet &&
                   FTabs.PageControl()->ActivePage() == rec.ParentTabSheet) {
            // Its tab came to the front when it appeared, before the page had its meter.
            page->pEnterFrame();
        }
        // Publishes the meter's first known run state, which sets its tab image and Run All / Stop
        // All.
        OnUSLMeterRunStateRequest(AMeterControl.CommID, st.MeterRunMode, st.MeterRunState,
                                  st.MeterSubState);
    }
}

// A test device's tab is captioned Test-USB, leaves the current control data alone and publishes
// no run state.
void TZOR8ControlUSL::pAddNewTestUSB(const TMeterControl& AMeterControl) {
    bool isNew = false;
    const int k =
        FTabs.fFindMeterTab(AMeterControl, ControlType_TEST_USB, QStringLiteral("Test-USB"), isNew);
    if (k < 0) return;
    TZOR8TabControlData& rec = FTabs.Records()[k];
    IZOR8MeterPage* page = rec.FrameMeter.get();
    if (isNew && page) {
        page->pInit();
        page->SetMeterControl(AMeterControl);
    }
    rec.CommID = AMeterControl.CommID;
    rec.CommType = AMeterControl.CommType;
    rec.ControlType = ControlType_TEST_USB;
    // Brought to the front only when the no-meter page showed; otherwise the tab in front stays.
    if (isNew && page && FTabs.fIsNoMeterTabVisible()) {
        FTabs.pHideNoMeterPage();
        if (FTabs.PageControl() && rec.ParentTabSheet)
            FTabs.PageControl()->SetActivePage(rec.ParentTabSheet);
        page->pEnterFrame();
    }
}

void TZOR8ControlUSL::pResetMeterData(const TMeterControl& AMeterControl) {
    // Only a meter that has a page takes its reset record.
    if (IZOR8MeterPage* page = fFindPage(AMeterControl.CommID))
        page->SetMeterControl(AMeterControl);
}

void TZOR8ControlUSL::pFirstCheck() {
    for (TZOR8TabControlData& rec : FTabs.Records()) {
        if (rec.ControlType != ControlType_METER || !rec.FrameMeter || rec.CommID.isEmpty())
            continue;
        // The first check of a meter runs once; a page already checked is left as it is.
        if (rec.FirstCheckDone) continue;
        // The flag is set before the page's check starts, so a pFirstCheck reached during it skips
        // this record.
        rec.FirstCheckDone = true;
        rec.FrameMeter->pFirstCheck();
    }
}

void TZOR8ControlUSL::pFirstCheckByCommID(const QString& ACommID) {
    for (TZOR8TabControlData& rec : FTabs.Records()) {
        // Only the first record with the CommID counts: the loop returns after it even when that
        // record is not a meter or was already checked.
        if (rec.CommID != ACommID) continue;
        if (rec.ControlType == ControlType_METER && rec.FrameMeter && !rec.FirstCheckDone) {
            rec.FirstCheckDone = true;
            rec.FrameMeter->pFirstCheck();
        }
        return;
    }
}

int TZOR8ControlUSL::pOpenCsvTable() {
    int index = -1;
    // An existing CSV record is reused first: its tab is shown and brought to the front.
    for (int k = 0; k < USL_TAB_COUNT && index < 0; ++k) {
        TZOR8TabControlData& rec = FTabs.Records()[k];
        if (rec.ControlType != ControlType_CSV_FILE) continue;
        index = k;
        if (rec.ParentTabSheet) {
            rec.ParentTabSheet->SetTabVisible(true);
            if (FTabs.PageControl()) FTabs.PageControl()->SetActivePage(rec.ParentTabSheet);
        }
    }
    if (index < 0) {
        // Otherwise the first record without a CommID takes the CSV page, for example record 2
        // when meters hold records 0 and 1; if its page cannot be made, the search stops there
        // instead of trying later records.
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            TZOR8TabControlData& rec = FTabs.Records()[k];
            if (!rec.CommID.isEmpty()) continue;
            if (!FTabs.fCreatePage(k, false, true)) break;
            TMeterControl mc = DefaultMeterControl();
            mc.CommID = CSV_COMM_ID;
            mc.CommType = CSV_COMM_TYPE;
            mc.MeterModel = 0;
            rec.ControlType = ControlType_CSV_FILE;
            rec.FirstCheckDone = false;
            FTabs.pSetTabCaption(k, mc.CommID, mc.CommType, QStringLiteral("CSV File "));
            if (rec.ParentTabSheet) rec.ParentTabSheet->SetImageIndex(USLTabImages::CsvFile);
            rec.FrameMeter->pInit();
            rec.FrameMeter->SetMeterControl(mc);
            rec.FrameMeter->pEnterFrame();
            index = k;
            break;
        }
    }
    if (index < 0) {
        // No record could take the CSV page.
        Prompter().Information(fMainWidget(), QStringLiteral("ZOR8-Lab"),
                               QStringLiteral("没有可用的Table空间."));
        return -1;
    }
    TZOR8TabControlData& rec = FTabs.Records()[index];
    FActions.pEnableCsvFileActions(true);
    if (FTabs.PageControl() && rec.ParentTabSheet)
        FTabs.PageControl()->SetActivePage(rec.ParentTabSheet);
    // Set directly rather than through pHandleUSLControl, so the CSV tab's type and CommID become
    // current even when the type already was CSV.
    FCurrentControlData.ControlType = rec.ControlType;
    FCurrentControlData.CommID = rec.CommID;
    FCurrentControlData.CommType = rec.CommType;
    FTabs.pHideNoMeterPage();
    FActions.pEnableRunDataButtons(true);
    return index;
}

void TZOR8ControlUSL::pCloseCsvTable() {
    int closed = -1;
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FTabs.Records()[k];
        // Only the first CSV record whose tab is visible is closed.
        if (rec.ControlType != ControlType_CSV_FILE || !rec.ParentTabSheet ||
            !rec.ParentTabSheet->TabVisible())
            continue;
        FTabs.pCloseTabPage(k, QStringLiteral("USL.pCloseCsvTable"));
        FTabs.pResetRecord(k);
        closed = k;
        break;
    }
    int meterTab = -1;
    // The first meter tab with a CommID comes to the front; a test device tab does not count here.
    for (int k = 0; k < USL_TAB_COUNT && meterTab < 0; ++k)
        if (FTabs.Records()[k].ControlType == ControlType_METER &&
            !FTabs.Records()[k].CommID.isEmpty())
            meterTab = k;
    // The freed tab disappears whatever comes to the front.
    if (closed >= 0 && FTabs.Records()[closed].ParentTabSheet)
        FTabs.Records()[closed].ParentTabSheet->SetTabVisible(false);
    if (meterTab >= 0) {
        TTabSheet* sheet = FTabs.Records()[meterTab].ParentTabSheet;
        if (FTabs.PageControl() && sheet) FTabs.PageControl()->SetActivePage(sheet);
    } else if (!FTabs.fIsNoMeterTabVisible()) {
        // With no meter left and the no-meter page not yet showing, the window falls back to the
        // no-meter state.
        FTabs.pShowNoMeterPage();
        FActions.pEnableRunDataButtons(false);
        TUSLControlData data;
        data.ControlType = ControlType_NO_METER;
        pHandleUSLControl(data);
    }
    // CSV actions go off in every case, also when no CSV tab was open.
    FActions.pEnableCsvFileActions(false);
}

void TZOR8ControlUSL::pCloseMeterTable(const QString& ACommID) {
    try {
        int found = -1, other = -1, csv = -1;
        // One pass finds the meter's record, the first other meter or test tab, and the first CSV
        // record with a CommID.
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            const TZOR8TabControlData& rec = FTabs.Records()[k];
            if (rec.ControlType == ControlType_CSV_FILE && !rec.CommID.isEmpty() && csv < 0)
                csv = k;
            if (rec.ControlType != ControlType_METER && rec.ControlType != ControlType_TEST_USB)
                continue;
            if (rec.CommID.isEmpty()) continue;
            if (rec.CommID == ACommID)
                found = k;
            else if (other < 0)
                other = k;
        }
        // An unknown or empty CommID changes nothing, not even Run All / Stop All.
        if (found < 0 || ACommID.isEmpty()) return;

        TZOR8TabControlData& rec = FTabs.Records()[found];
        // Dialogs of the meter stop what they do, say why and close before its page goes.
        TMeterDialog::pCloseDialogsOf(ACommID, fMeterGoneText());
        // A dialog of the page may be up: its caller finds the page closed when it returns, and
        // the page object outlives the dialog (pDisposePage).
        FTabs.pCloseTabPage(found, TAG_CLOSE);
        // The sheet stays bound to the record but is hidden.
        if (rec.ParentTabSheet) rec.ParentTabSheet->SetTabVisible(false);
        // Record 0 keeps the main window's own page for the whole run.
        if (found != 0) rec.FrameMeter.reset();
        // A freed record must not count for Run All / Stop All or be taken for its old meter.
        FTabs.pResetRecord(found);

        // Another meter or test tab is preferred over the CSV tab.
        const int front = other >= 0 ? other : csv;
        if (front >= 0) {
            TTabSheet* sheet = FTabs.Records()[front].ParentTabSheet;
            // When that sheet is already in front no show event fires, so the record is made
            // current directly.
            if (FTabs.PageControl() && sheet && FTabs.PageControl()->ActivePage() != sheet)
                FTabs.PageControl()->SetActivePage(sheet);  // its show event makes it current
            else
                OnTabSheetMeterShow(front);
        } else if (!FTabs.fIsNoMeterTabVisible()) {
            FTabs.pShowNoMeterPage();
            FActions.pEnableRunDataButtons(false);
            // Nothing is left to act on: the meter controls follow the no-meter page.
            TUSLControlData data;
            data.ControlType = ControlType_NO_METER;
            pHandleUSLControl(data);
            pShowNoMeterPrompt();
        }
        // Recomputed after the record was reset, so the closed meter no longer counts.
        pUpdateRunAllStopAll();
        pShowDebugMsg(clr::Purple, TAG_CLOSE,
                      QStringLiteral("仪表[") + ACommID + QStringLiteral("]显示页关闭成功."));
    } catch (const std::exception& e) {
        // The error is logged and not passed on to the caller.
        pShowDebugMsg(clr::Red, TAG_CLOSE, QStringLiteral("E.msg=") + ExceptionText(e));
    }
}

void TZOR8ControlUSL::pResetChannelColor(const TChanelColorDef& AColor) {
    // Only a meter or CSV tab in front takes new channel colours.
    if (FCurrentControlData.ControlType != ControlType_METER &&
        FCurrentControlData.ControlType != ControlType_CSV_FILE)
        return;
    // The meter's record keeps them: the views take them from it again later.
    if (FCurrentControlData.ControlType == ControlType_METER)
        pSetChannelColor(FCurrentControlData.CommID, AColor);
    // Every page showing the current CommID repaints; an empty CommID reaches none.
    FTabs.pForEachPage(FCurrentControlData.CommID,
                       [&](IZOR8MeterPage& page) { page.pResetChannelColor(AColor); });
}

void TZOR8ControlUSL::pShowPrompt(const QString& APromptStr) {
    // Stored globally before it is shown.
    gSystemRunData.PromptInfo = APromptStr;
    FActions.pShowPrompt(APromptStr);
}

void TZOR8ControlUSL::pShowStatus(const QString& AStatusStr) {
    FActions.pShowStatus(AStatusStr);
}

void TZOR8ControlUSL::OnMainShowPromptEvent(const QString& AMsgText) {
    pShowPrompt(AMsgText);
}

QString TZOR8ControlUSL::fMeterGoneText() {
    // LanguageID 1 gives the Chinese text, 3 the French one, and any other value, such as 2, the
    // English one.
    switch (gSystemRunData.LanguageID) {
        case 1:
            return QStringLiteral("仪表已断开连接.");
        case 3:
            return QStringLiteral("L'appareil a été déconnecté.");
        default:
            return QStringLiteral("The meter was disconnected.");
    }
}

void TZOR8ControlUSL::pTest() {
    FTabs.pTest();
}
