#include "uZOR8ControlUSL.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <exception>

#include "uAppDataDef.h"
#include "uMeterDataHandleBLL.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uUSBSIL.h"

TZOR8ControlUSL* gZOR8ControlUSL = nullptr;

namespace {
const QString TAG_INIT_OK = QStringLiteral("ZOR8ControlUSL.pInitOK");
const QString TAG_CLOSE = QStringLiteral("USL.pCloseMeterTable");
const QString TAG_ARRIVAL = QStringLiteral("USL.OnMainUSBArrivalEvent");
const QString TAG_TIMER = QStringLiteral("USL.OnFTimerTimer");
const QString TAG_DETECT_END = QStringLiteral("USL.OnMainComDetectEndEvent");
// CommID and communication type of the CSV-file page.
const QString CSV_COMM_ID = QStringLiteral("CsvFile");
constexpr uint8_t CSV_COMM_TYPE = 10;
const QString NO_HANDLER_TEXT = QStringLiteral("没有发现MeterDataHandleBLL实例.");

// A name from the meter shown as one line of plain text.
QString PlainCaptionText(QString AText) {
    for (QChar& c : AText)
        if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
    return AText;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Binding tables: the main window's component, the field that keeps it, the handler

struct TZOR8ControlUSL::TActionBinding {
    const char* Name;
    QPointer<QAction> TZOR8ControlUSL::*Field;
    void (TZOR8ControlUSL::*Handler)();
};

struct TZOR8ControlUSL::TButtonBinding {
    const char* Name;
    QPointer<QAbstractButton> TZOR8ControlUSL::*Field;
    void (TZOR8ControlUSL::*Handler)();
};

using U = TZOR8ControlUSL;

const TZOR8ControlUSL::TActionBinding TZOR8ControlUSL::cActionBindings[] = {
    {"ActionOpenCsvFile", &U::FActionOpenCsvFile, &U::OnActionOpenCsvFileExecute},
    {"ActionCloseCsvFile", &U::FActionCloseCsvFile, &U::OnActionCloseCsvFileExecute},
    {"ActionOpen", &U::FActionOpen, &U::OnActionOpenExecute},
    {"ActionSave", &U::FActionSave, &U::OnActionSaveExecute},
    {"ActionSaveAs", &U::FActionSaveAs, &U::OnActionSaveAsExecute},
    {"ActionSaveAll", &U::FActionSaveAll, &U::OnActionSaveAllExecute},
    {"ActionAutoSave", &U::FActionAutoSave, &U::OnActionAutoSaveExecute},
    {"ActionExit", &U::FActionExit, &U::OnActionExitExecute},
    {"ActionDownload", &U::FActionDownload, &U::OnActionDownloadExecute},
    {"ActionCOMSetup", &U::FActionCOMSetup, &U::OnActionCOMSetupExecute},
    {"ActionTimeCal", &U::FActionTimeCal, &U::OnActionTimeCalExecute},
    {"ActionSetChColor", &U::FActionSetChColor, &U::OnActionSetChColorExecute},
    {"ActionRun", &U::FActionRun, &U::OnActionRunExecute},
    {"ActionRunAll", &U::FActionRunAll, &U::OnActionRunAllExecute},
    {"ActionStop", &U::FActionStop, &U::OnActionStopExecute},
    {"ActionStopAll", &U::FActionStopAll, &U::OnActionStopAllExecute},
    {"ActionCalibrationZOR", &U::FActionCalibrationZOR, &U::OnActionCalibrationZORExecute},
    {"ActionSetup", &U::FActionSetup, &U::OnActionSetupExecute},
    {"ActionSaveCalibrationData", &U::FActionSaveCalibrationData,
     &U::OnActionSaveCalibrationDataExecute},
    {"ActionLoadDefaultCalibrationData", &U::FActionLoadDefaultCalibrationData,
     &U::OnActionLoadDefaultCalibrationDataExecute},
    {"ActionClearZORMemory", &U::FActionClearZORMemory, &U::OnActionClearZORMemoryExecute},
    {"ActionFactorySetting", &U::FActionFactorySetting, &U::OnActionFactorySettingExecute},
    {"ActionAboutZOR", &U::FActionAboutZOR, &U::OnActionAboutZORExecute},
    {"ActionAboutZORLab", &U::FActionAboutZORLab, &U::OnActionAboutZORLabExecute},
    {"ActionEnglish", &U::FActionEnglish, &U::OnActionEnglishExecute},
    {"ActionChinese", &U::FActionChinese, &U::OnActionChineseExecute},
    {"ActionFrench", &U::FActionFrench, &U::OnActionFrenchExecute},
    {"ActionDelete", &U::FActionDelete, &U::OnActionDeleteExecute},
    {"ActionUpdate", &U::FActionOnlineUpDate, &U::OnActionOnlineUpDateExecute},
};

const TZOR8ControlUSL::TButtonBinding TZOR8ControlUSL::cButtonBindings[] = {
    {"sbOpenCSVFile", &U::FSpeedButtonOpenCsvFile, &U::OnActionOpenCsvFileExecute},
    {"sbCloseCsvFile", &U::FSpeedButtonCloseCsvFile, &U::OnActionCloseCsvFileExecute},
    {"sbOpen", &U::FSpeedButtonOpen, &U::OnActionOpenExecute},
    {"sbSave", &U::FSpeedButtonSave, &U::OnActionSaveExecute},
    {"sbSaveAll", &U::FSpeedButtonSaveAll, &U::OnActionSaveAllExecute},
    {"sbRun", &U::FSpeedButtonRun, &U::OnActionRunExecute},
    {"sbRunAll", &U::FSpeedButtonRunAll, &U::OnActionRunAllExecute},
    {"sbStop", &U::FSpeedButtonStop, &U::OnActionStopExecute},
    {"sbStopAll", &U::FSpeedButtonStopAll, &U::OnActionStopAllExecute},
    {"sbCalibration", &U::FSpeedButtonCalibration, &U::OnActionCalibrationZORExecute},
    {"sbDownload", &U::FSpeedButtonDownload, &U::OnActionDownloadExecute},
    {"sbExit", &U::FSpeedButtonExit, &U::OnActionExitExecute},
    {"sbSetup", &U::FSpeedButtonSetup, &U::OnActionSetupExecute},
    {"sbRunDataLine", &U::FSpeedButtonRunDataLine, &U::OnSpeedButtonRunDataLineClick},
    {"sbRunDataDigit", &U::FSpeedButtonRunDataDigit, &U::OnSpeedButtonRunDataDigitClick},
    {"sbRunDataGrid", &U::FSpeedButtonRunDataGrid, &U::OnSpeedButtonRunDataGridClick},
};

QAction* TZOR8ControlUSL::fAction(const QString& AName) const {
    for (const TActionBinding& b : cActionBindings)
        if (AName == QLatin1String(b.Name)) return (this->*b.Field).data();
    return nullptr;
}

QAbstractButton* TZOR8ControlUSL::fSpeedButton(const QString& AName) const {
    for (const TButtonBinding& b : cButtonBindings)
        if (AName == QLatin1String(b.Name)) return (this->*b.Field).data();
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Life

TZOR8ControlUSL::TZOR8ControlUSL(QObject* AOwner) : TBaseUnit(AOwner), FParent(AOwner) {
    // English until the first language switch.
    gAppMenuName = fGetAppMenuName(alEnglish);
    gAppStateName = fGetAppStateName(alEnglish);
    FCurrentControlData.ControlType = ControlType_NONE;
    FTimer = new QTimer(this);
    FTimer->setInterval(2000);
    connect(FTimer, &QTimer::timeout, this, &TZOR8ControlUSL::OnFTimerTimer);
    FPageFactory = fNewZOR8MeterPage;
}

TZOR8ControlUSL::~TZOR8ControlUSL() {
    FTimer->stop();
    FUSBQueueData.clear();
    if (FZOR8MeterBLL && FZOR8MeterBLL->ZOR8ControlUSL() == this)
        FZOR8MeterBLL->SetZOR8ControlUSL(nullptr);
    if (TUSBSIL* usb = USBSIL()) {
        usb->SetOnUSBArrival(nullptr);
        usb->SetOnUSBRemove(nullptr);
    }
    for (TZOR8TabControlData& rec : FZOR8TabControlData)
        if (rec.ParentTabSheet) rec.ParentTabSheet->OnShow = nullptr;
    if (gZOR8ControlUSL == this) gZOR8ControlUSL = nullptr;
}

void TZOR8ControlUSL::SetUSBSIL(TUSBSIL* AUSBSIL) {
    FUSBSIL = AUSBSIL;
}

TUSBSIL* TZOR8ControlUSL::USBSIL() const {
    return static_cast<TUSBSIL*>(FUSBSIL.data());
}

void TZOR8ControlUSL::SetZOR8MeterBLL(TZOR8MeterBLL* ABLL) {
    if (FZOR8MeterBLL && FZOR8MeterBLL != ABLL && FZOR8MeterBLL->ZOR8ControlUSL() == this)
        FZOR8MeterBLL->SetZOR8ControlUSL(nullptr);
    FZOR8MeterBLL = ABLL;
    if (ABLL) ABLL->SetZOR8ControlUSL(this);
}

// ---------------------------------------------------------------------------------------------
// Binding of the main window

void TZOR8ControlUSL::pBindData(QObject* AMainForm) {
    FMainForm = AMainForm;
    if (!AMainForm) return;
    FPanelStatus = AMainForm->findChild<QLabel*>(QStringLiteral("PanelStatus"));
    FPanelPrompt = AMainForm->findChild<QLabel*>(QStringLiteral("PanelPrompt"));
    // Prompts and status texts may carry names from a meter: never rich text.
    if (FPanelStatus) FPanelStatus->setTextFormat(Qt::PlainText);
    if (FPanelPrompt) FPanelPrompt->setTextFormat(Qt::PlainText);

    for (const TActionBinding& b : cActionBindings) {
        QAction* action = AMainForm->findChild<QAction*>(QString::fromLatin1(b.Name));
        this->*b.Field = action;
        if (!action) continue;
        disconnect(action, &QAction::triggered, this, nullptr);
        const auto handler = b.Handler;
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    }
    if (FActionAutoSave) {
        FActionAutoSave->setCheckable(true);
        FActionAutoSave->setChecked(gSystemRunData.IsAutoSave);
    }
    if (FActionFactorySetting) FActionFactorySetting->setVisible(false);

    for (const TButtonBinding& b : cButtonBindings) {
        QAbstractButton* button =
            AMainForm->findChild<QAbstractButton*>(QString::fromLatin1(b.Name));
        this->*b.Field = button;
        if (!button) continue;
        disconnect(button, &QAbstractButton::clicked, this, nullptr);
        // A tool button that carries an action already runs that action's handler.
        if (auto* tb = qobject_cast<QToolButton*>(button); tb && tb->defaultAction()) continue;
        const auto handler = b.Handler;
        connect(button, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
    }

    SetMeterPageControl(AMainForm->findChild<TPageControl*>(QStringLiteral("pcMain")));
    pInit();
}

void TZOR8ControlUSL::SetMeterPageControl(TPageControl* APageControl) {
    FMeterPageControl = APageControl;
    if (!APageControl) return;
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        rec.CommID.clear();
        rec.ParentTabSheet = APageControl->findChild<TTabSheet*>(QStringLiteral("TabSheetMeter") +
                                                                 QString::number(k + 1));
        if (k == 0 && !rec.FrameMeter && FPageFactory && rec.ParentTabSheet)
            rec.FrameMeter = FPageFactory(0, rec.ParentTabSheet, QStringLiteral("FrameZOR8Meter1"));
        if (rec.ParentTabSheet) {
            rec.ParentTabSheet->SetImageIndex(USLTabImages::None);
            rec.ParentTabSheet->OnShow = [this, k](TTabSheet*) { OnTabSheetMeterShow(k); };
        }
    }
    FTabSheetNoMeter = APageControl->findChild<TTabSheet*>(QStringLiteral("tsNoMeter"));
}

void TZOR8ControlUSL::pInit() {
    pEnable(FActionSave, false);
    pEnable(FActionSaveAs, false);
    TUSLControlData data;
    data.ControlType = ControlType_NO_METER;
    pHandleUSLControl(data);
    if (TUSBSIL* usb = USBSIL()) {
        usb->SetOnUSBArrival(
            [this](const QString& id, const TUSBInfo& info) { OnMainUSBArrivalEvent(id, info); });
        usb->SetOnUSBRemove([this](const QString& id) { OnMainUSBRemoveEvent(id); });
    }
}

void TZOR8ControlUSL::pExit() {
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        if (!rec.FrameMeter) continue;
        if (!rec.CommID.isEmpty()) pSaveBeforeClose(k, QStringLiteral("USL.pExit"));
        rec.FrameMeter->pExit();
    }
}

// ---------------------------------------------------------------------------------------------
// Enabling

void TZOR8ControlUSL::pEnable(QAction* AAction, bool AEnabled) {
    if (AAction) AAction->setEnabled(AEnabled);
}

void TZOR8ControlUSL::pEnable(QAbstractButton* AButton, bool AEnabled) {
    if (AButton) AButton->setEnabled(AEnabled);
}

void TZOR8ControlUSL::pEnableMeterControls(bool AEnabled) {
    for (QAbstractButton* b :
         {FSpeedButtonSave.data(), FSpeedButtonSaveAll.data(), FSpeedButtonRun.data(),
          FSpeedButtonStop.data(), FSpeedButtonDownload.data(), FSpeedButtonCalibration.data(),
          FSpeedButtonRunAll.data(), FSpeedButtonStopAll.data(), FSpeedButtonSetup.data()})
        pEnable(b, AEnabled);
    for (QAction* a : {FActionTimeCal.data(), FActionSetChColor.data(), FActionRun.data(),
                       FActionStop.data(), FActionSave.data(), FActionSaveAs.data(),
                       FActionSaveAll.data(), FActionDownload.data(), FActionCalibrationZOR.data(),
                       FActionSaveCalibrationData.data(), FActionLoadDefaultCalibrationData.data(),
                       FActionSetup.data(), FActionClearZORMemory.data(), FActionAboutZOR.data()})
        pEnable(a, AEnabled);
}

void TZOR8ControlUSL::pEnableRunDataButtons(bool AEnabled) {
    pEnable(FSpeedButtonRunDataLine, AEnabled);
    pEnable(FSpeedButtonRunDataDigit, AEnabled);
    pEnable(FSpeedButtonRunDataGrid, AEnabled);
}

void TZOR8ControlUSL::pEnableNoMeterControls() {
    pEnable(FActionExit, true);
    pEnable(FSpeedButtonExit, true);
    pEnable(FSpeedButtonOpenCsvFile, true);
    pEnable(FActionOpenCsvFile, true);
    pEnable(FSpeedButtonOpen, true);
    pEnable(FActionOpen, true);
    pEnable(FActionCOMSetup, true);
    pEnable(FActionAboutZORLab, true);
}

void TZOR8ControlUSL::pHandleUSLControl(const TUSLControlData& AData) {
    if (AData.ControlType == FCurrentControlData.ControlType) return;
    FCurrentControlData = AData;
    switch (AData.ControlType) {
        case ControlType_NO_METER:
            pEnableNoMeterControls();
            pEnableMeterControls(false);
            pEnable(FActionOnlineUpDate, false);
            pEnable(FSpeedButtonCloseCsvFile, false);
            pEnable(FActionCloseCsvFile, false);
            pEnable(FActionRunAll, false);
            pEnable(FActionStopAll, false);
            break;
        case ControlType_METER:
            pEnableMeterControls(true);
            pEnableRunDataButtons(true);
            pEnable(FActionCOMSetup, true);
            pEnable(FActionAboutZORLab, true);
            pEnable(FActionOnlineUpDate, true);
            break;
        case ControlType_CSV_FILE:
            pEnableRunDataButtons(true);
            pEnable(FActionCOMSetup, true);
            pEnable(FActionAboutZORLab, true);
            pEnable(FActionOnlineUpDate, false);
            break;
        case ControlType_TEST_USB:
            pEnable(FActionCOMSetup, true);
            pEnableRunDataButtons(false);
            pEnable(FActionAboutZORLab, false);
            pEnable(FActionOnlineUpDate, false);
            break;
        default:
            break;
    }
}

void TZOR8ControlUSL::pUpdateRunAllStopAll() {
    bool runAll = false, stopAll = false;
    for (const TZOR8TabControlData& rec : FZOR8TabControlData) {
        if (rec.ControlType != ControlType_METER || rec.CommID.isEmpty()) continue;
        if (rec.MeterRunMode != METER_RUN_MODE_APP) continue;
        if (rec.MeterRunState == 0) runAll = true;
        if (rec.MeterRunState == 1) stopAll = true;
    }
    pEnable(FActionRunAll, runAll);
    pEnable(FSpeedButtonRunAll, runAll);
    pEnable(FActionStopAll, stopAll);
    pEnable(FSpeedButtonStopAll, stopAll);
}

// ---------------------------------------------------------------------------------------------
// Requests of the pages

void TZOR8ControlUSL::OnUSLActionRequest(const QString&, int32_t AActionID, bool AActionEnabled) {
    const bool e = AActionEnabled;
    switch (AActionID) {
        case 1:
            pEnable(FActionOpenCsvFile, e);
            pEnable(FSpeedButtonOpenCsvFile, e);
            break;
        case 2:
            pEnable(FActionOpen, e);
            pEnable(FSpeedButtonOpen, e);
            break;
        case 3:
            pEnable(FActionSave, e);
            pEnable(FSpeedButtonSave, e);
            break;
        case 4:
            pEnable(FActionSaveAs, e);
            break;
        case 5:
            pEnable(FActionSaveAll, e);
            pEnable(FSpeedButtonSaveAll, e);
            break;
        case 6:
        case 7:
            pEnable(FActionExit, e);
            pEnable(FSpeedButtonExit, e);
            break;
        case 8:
            pEnable(FActionCOMSetup, e);
            break;
        case 9:
            pEnable(FActionTimeCal, e);
            break;
        case 10:
            pEnable(FActionSetChColor, e);
            break;
        case 11:
            pEnable(FActionRun, e);
            pEnable(FSpeedButtonRun, e);
            break;
        case 12:
            pEnable(FActionRunAll, e);
            pEnable(FSpeedButtonRunAll, e);
            break;
        case 13:
            pEnable(FActionStop, e);
            pEnable(FSpeedButtonStop, e);
            break;
        case 15:
            pEnable(FActionDownload, e);
            pEnable(FSpeedButtonDownload, e);
            break;
        case 16:
            pEnable(FActionSetup, e);
            pEnable(FSpeedButtonSetup, e);
            break;
        case 17:
            pEnable(FActionCalibrationZOR, e);
            pEnable(FSpeedButtonCalibration, e);
            break;
        case 18:
            pEnable(FActionSaveCalibrationData, e);
            break;
        case 19:
            pEnable(FActionLoadDefaultCalibrationData, e);
            break;
        case 20:
            pEnable(FActionClearZORMemory, e);
            break;
        case 21:
            pEnable(FActionAboutZOR, e);
            break;
        case 22:
            pEnable(FActionOnlineUpDate, e);
            break;
        default:
            break;
    }
}

void TZOR8ControlUSL::pSetTabImageByState(int AIndex, uint8_t AMeterRunMode, uint8_t ARunState,
                                          uint8_t ARunSubState) {
    TTabSheet* sheet = FZOR8TabControlData[AIndex].ParentTabSheet;
    if (!sheet) return;
    int image = sheet->ImageIndex();
    if (AMeterRunMode == METER_RUN_MODE_UPDATE) {
        image = USLTabImages::Update;
    } else if (AMeterRunMode == METER_RUN_MODE_APP) {
        if (ARunState == 0)
            image = USLTabImages::Ready;
        else if (ARunState == 1)
            image = ARunSubState == 2 ? USLTabImages::HighSpeed : USLTabImages::Acquiring;
        else if (ARunState == 2)
            image = USLTabImages::RunState2;
    }
    if (image != sheet->ImageIndex()) sheet->SetImageIndex(image);
}

void TZOR8ControlUSL::OnUSLMeterRunStateRequest(const QString& ACommID, uint8_t AMeterRunMode,
                                                uint8_t ARunState, uint8_t ARunSubState) {
    if (!ACommID.isEmpty()) {
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            TZOR8TabControlData& rec = FZOR8TabControlData[k];
            if (rec.CommID != ACommID) continue;
            rec.MeterRunMode = AMeterRunMode;
            rec.MeterRunState = ARunState;
            pSetTabImageByState(k, AMeterRunMode, ARunState, ARunSubState);
        }
    }
    pUpdateRunAllStopAll();
}

void TZOR8ControlUSL::pSetCurrentFromRecord(int AIndex) {
    const TZOR8TabControlData& rec = FZOR8TabControlData[AIndex];
    FCurrentControlData.ControlType = rec.ControlType;
    FCurrentControlData.CommID = rec.CommID;
    FCurrentControlData.CommType = rec.CommType;
    FCurrentControlData.MeterRunMode = rec.MeterRunMode;
    FCurrentControlData.MeterRunState = rec.MeterRunState;
    FCurrentControlData.MeterSubState = 0;
}

void TZOR8ControlUSL::OnTabSheetMeterShow(int AIndex) {
    if (AIndex < 0 || AIndex >= USL_TAB_COUNT) return;
    pSetCurrentFromRecord(AIndex);
    if (IZOR8MeterPage* page = FZOR8TabControlData[AIndex].FrameMeter.get()) page->pEnterFrame();
}

// ---------------------------------------------------------------------------------------------
// Tabs and pages

QWidget* TZOR8ControlUSL::fMainWidget() const {
    return qobject_cast<QWidget*>(FMainForm.data());
}

bool TZOR8ControlUSL::fIsNoMeterTabVisible() const {
    return FTabSheetNoMeter && FTabSheetNoMeter->TabVisible();
}

void TZOR8ControlUSL::pShowNoMeterPage() {
    if (!FTabSheetNoMeter) return;
    FTabSheetNoMeter->SetTabVisible(true);
    if (FMeterPageControl) FMeterPageControl->SetActivePage(FTabSheetNoMeter);
}

void TZOR8ControlUSL::pHideNoMeterPage() {
    if (FTabSheetNoMeter) FTabSheetNoMeter->SetTabVisible(false);
}

void TZOR8ControlUSL::pShowNoMeterPrompt() {
    if (FInitShowPromptEvent)
        FInitShowPromptEvent(fGetScanPromptText(gSystemRunData.LanguageID, 2, QString()));
}

QString TZOR8ControlUSL::fMeterTabCaption(int AIndex, const TMeterControl& AMeterControl) const {
    const QString model = MeterModelToStr(AMeterControl.MeterModel);
    if (model.isEmpty()) return QStringLiteral("Meter (") + QString::number(AIndex + 1) + ")";
    return PlainCaptionText(model + "(" +
                            MeterTextToString(AMeterControl.ZOR8MeterCurrentState.OrgName) + ")");
}

void TZOR8ControlUSL::pSetTabCaption(int AIndex, const QString& ACommID, uint8_t ACommType,
                                     const QString& ACaption) {
    TZOR8TabControlData& rec = FZOR8TabControlData[AIndex];
    rec.CommID = ACommID;
    rec.CommType = ACommType;
    if (!rec.ParentTabSheet) return;
    rec.ParentTabSheet->SetCaption(ACaption);
    rec.ParentTabSheet->SetTabVisible(true);
}

bool TZOR8ControlUSL::fCreatePage(int AIndex, bool AWithRunStateRequest, bool AWithActionRequest) {
    TZOR8TabControlData& rec = FZOR8TabControlData[AIndex];
    if (!rec.FrameMeter) {
        if (!FPageFactory || !rec.ParentTabSheet) return false;
        const QString name = AIndex == 0
                                 ? QStringLiteral("FrameZOR8Meter1")
                                 : QStringLiteral("FrameMeter") + QString::number(AIndex + 1);
        rec.FrameMeter = FPageFactory(AIndex, rec.ParentTabSheet, name);
        if (!rec.FrameMeter) return false;
        QPointer<TZOR8ControlUSL> self(this);
        rec.FrameMeter->SetOnShowDebugMsg([self](TColor c, const QString& t, const QString& m) {
            if (self) self->pShowDebugMsg(c, t, m);
        });
    }
    // The requests follow the kind of page the record holds now, whether its page was made
    // now or is reused (the page of record 0 always exists).
    if (AWithActionRequest)
        rec.FrameMeter->SetUSLActionRequest(
            [this](const QString& id, int32_t action, bool enabled) {
                OnUSLActionRequest(id, action, enabled);
            });
    else
        rec.FrameMeter->SetUSLActionRequest(nullptr);
    if (AWithRunStateRequest)
        rec.FrameMeter->SetUSLMeterRunStateRequest(
            [this](const QString& id, uint8_t mode, uint8_t state, uint8_t sub) {
                OnUSLMeterRunStateRequest(id, mode, state, sub);
            });
    else
        rec.FrameMeter->SetUSLMeterRunStateRequest(nullptr);
    return true;
}

int TZOR8ControlUSL::fFindMeterTab(const TMeterControl& AMeterControl, int32_t AControlType,
                                   const QString& ACaption, bool& AIsNew) {
    AIsNew = false;
    const bool isMeter = AControlType == ControlType_METER;
    if (!AMeterControl.CommID.isEmpty()) {
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            if (FZOR8TabControlData[k].CommID != AMeterControl.CommID) continue;
            pSetTabCaption(k, AMeterControl.CommID, AMeterControl.CommType,
                           isMeter ? fMeterTabCaption(k, AMeterControl) : ACaption);
            return k;
        }
    }
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        if (!rec.CommID.isEmpty()) continue;
        if (!fCreatePage(k, isMeter, isMeter)) {
            pShowDebugMsg(clr::Red, QStringLiteral("USL.fFindMeterTab"),
                          QStringLiteral("无法创建仪表[") + AMeterControl.CommID + "]的显示页.");
            return -1;
        }
        rec.MeterRunMode = USL_RUN_UNKNOWN;
        rec.MeterRunState = USL_RUN_UNKNOWN;
        rec.FirstCheckDone = false;
        AIsNew = true;
        pSetTabCaption(k, AMeterControl.CommID, AMeterControl.CommType,
                       isMeter ? fMeterTabCaption(k, AMeterControl) : ACaption);
        return k;
    }
    return -1;
}

void TZOR8ControlUSL::pAddNewMeter(const TMeterControl& AMeterControl) {
    bool isNew = false;
    const int k = fFindMeterTab(AMeterControl, ControlType_METER, QString(), isNew);
    if (k < 0) return;
    TZOR8TabControlData& rec = FZOR8TabControlData[k];
    IZOR8MeterPage* page = rec.FrameMeter.get();
    // A page that already shows this meter keeps its data map, its current file and a running
    // recording: the end of every meter's initial reads comes here again for all listed meters.
    if (isNew && page) {
        page->pInit();
        page->SetMeterControl(AMeterControl);
    }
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
    pHandleUSLControl(data);

    if (isNew && page) {
        if (fIsNoMeterTabVisible()) {
            pHideNoMeterPage();
            if (FMeterPageControl && rec.ParentTabSheet &&
                FMeterPageControl->ActivePage() != rec.ParentTabSheet)
                FMeterPageControl->SetActivePage(rec.ParentTabSheet);
            page->pEnterFrame();
        } else if (FMeterPageControl && rec.ParentTabSheet &&
                   FMeterPageControl->ActivePage() == rec.ParentTabSheet) {
            // Its tab came to the front when it appeared, before the page had its meter.
            page->pEnterFrame();
        }
        OnUSLMeterRunStateRequest(AMeterControl.CommID, st.MeterRunMode, st.MeterRunState,
                                  st.MeterSubState);
    }
}

void TZOR8ControlUSL::pAddNewTestUSB(const TMeterControl& AMeterControl) {
    bool isNew = false;
    const int k =
        fFindMeterTab(AMeterControl, ControlType_TEST_USB, QStringLiteral("Test-USB"), isNew);
    if (k < 0) return;
    TZOR8TabControlData& rec = FZOR8TabControlData[k];
    IZOR8MeterPage* page = rec.FrameMeter.get();
    if (isNew && page) {
        page->pInit();
        page->SetMeterControl(AMeterControl);
    }
    rec.CommID = AMeterControl.CommID;
    rec.CommType = AMeterControl.CommType;
    rec.ControlType = ControlType_TEST_USB;
    if (isNew && page && fIsNoMeterTabVisible()) {
        pHideNoMeterPage();
        if (FMeterPageControl && rec.ParentTabSheet)
            FMeterPageControl->SetActivePage(rec.ParentTabSheet);
        page->pEnterFrame();
    }
}

void TZOR8ControlUSL::pResetMeterData(const TMeterControl& AMeterControl) {
    if (IZOR8MeterPage* page = fFindPage(AMeterControl.CommID))
        page->SetMeterControl(AMeterControl);
}

void TZOR8ControlUSL::pFirstCheck() {
    for (TZOR8TabControlData& rec : FZOR8TabControlData) {
        if (rec.ControlType != ControlType_METER || !rec.FrameMeter || rec.CommID.isEmpty())
            continue;
        // The first check of a meter runs once; a page already checked is left as it is.
        if (rec.FirstCheckDone) continue;
        rec.FirstCheckDone = true;
        rec.FrameMeter->pFirstCheck();
    }
}

void TZOR8ControlUSL::pFirstCheckByCommID(const QString& ACommID) {
    for (TZOR8TabControlData& rec : FZOR8TabControlData) {
        if (rec.CommID != ACommID) continue;
        if (rec.ControlType == ControlType_METER && rec.FrameMeter && !rec.FirstCheckDone) {
            rec.FirstCheckDone = true;
            rec.FrameMeter->pFirstCheck();
        }
        return;
    }
}

IZOR8MeterPage* TZOR8ControlUSL::fFindPage(const QString& ACommID) const {
    if (ACommID.isEmpty()) return nullptr;
    for (const TZOR8TabControlData& rec : FZOR8TabControlData)
        if (rec.CommID == ACommID && rec.FrameMeter) return rec.FrameMeter.get();
    return nullptr;
}

int TZOR8ControlUSL::pOpenCsvTable() {
    int index = -1;
    for (int k = 0; k < USL_TAB_COUNT && index < 0; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        if (rec.ControlType != ControlType_CSV_FILE) continue;
        index = k;
        if (rec.ParentTabSheet) {
            rec.ParentTabSheet->SetTabVisible(true);
            if (FMeterPageControl) FMeterPageControl->SetActivePage(rec.ParentTabSheet);
        }
    }
    if (index < 0) {
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            TZOR8TabControlData& rec = FZOR8TabControlData[k];
            if (!rec.CommID.isEmpty()) continue;
            if (!fCreatePage(k, false, true)) break;
            TMeterControl mc = DefaultMeterControl();
            mc.CommID = CSV_COMM_ID;
            mc.CommType = CSV_COMM_TYPE;
            mc.MeterModel = 0;
            rec.ControlType = ControlType_CSV_FILE;
            rec.FirstCheckDone = false;
            pSetTabCaption(k, mc.CommID, mc.CommType, QStringLiteral("CSV File "));
            if (rec.ParentTabSheet) rec.ParentTabSheet->SetImageIndex(USLTabImages::CsvFile);
            rec.FrameMeter->pInit();
            rec.FrameMeter->SetMeterControl(mc);
            rec.FrameMeter->pEnterFrame();
            index = k;
            break;
        }
    }
    if (index < 0) {
        Prompter().Information(fMainWidget(), QStringLiteral("ZOR8-Lab"),
                               QStringLiteral("没有可用的Table空间."));
        return -1;
    }
    TZOR8TabControlData& rec = FZOR8TabControlData[index];
    pEnable(FSpeedButtonOpenCsvFile, false);
    pEnable(FActionOpenCsvFile, false);
    pEnable(FSpeedButtonCloseCsvFile, true);
    pEnable(FActionCloseCsvFile, true);
    if (FMeterPageControl && rec.ParentTabSheet)
        FMeterPageControl->SetActivePage(rec.ParentTabSheet);
    FCurrentControlData.ControlType = rec.ControlType;
    FCurrentControlData.CommID = rec.CommID;
    FCurrentControlData.CommType = rec.CommType;
    pHideNoMeterPage();
    pEnableRunDataButtons(true);
    return index;
}

void TZOR8ControlUSL::pResetRecord(int AIndex) {
    TZOR8TabControlData& rec = FZOR8TabControlData[AIndex];
    rec.CommID.clear();
    rec.CommType = 0;
    rec.ControlType = ControlType_NONE;
    rec.MeterRunMode = USL_RUN_UNKNOWN;
    rec.MeterRunState = USL_RUN_UNKNOWN;
    rec.FirstCheckDone = false;
    if (rec.ParentTabSheet) {
        rec.ParentTabSheet->SetCaption(QString());
        rec.ParentTabSheet->SetImageIndex(USLTabImages::None);
    }
}

void TZOR8ControlUSL::pSaveBeforeClose(int AIndex, const QString& ATag) {
    TZOR8TabControlData& rec = FZOR8TabControlData[AIndex];
    if (!rec.FrameMeter) return;
    const QStringList saved = rec.FrameMeter->fSaveUnsavedFiles();
    if (saved.isEmpty()) return;
    pShowDebugMsg(clr::Orange, ATag,
                  QStringLiteral("仪表[") + rec.CommID +
                      QStringLiteral("]显示页关闭前保存了数据文件[") + saved.join(",") + "].");
}

void TZOR8ControlUSL::pCloseCsvTable() {
    int closed = -1;
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        if (rec.ControlType != ControlType_CSV_FILE || !rec.ParentTabSheet ||
            !rec.ParentTabSheet->TabVisible())
            continue;
        if (rec.FrameMeter) {
            pSaveBeforeClose(k, QStringLiteral("USL.pCloseCsvTable"));
            rec.FrameMeter->pExitTable();
        }
        pResetRecord(k);
        closed = k;
        break;
    }
    int meterTab = -1;
    for (int k = 0; k < USL_TAB_COUNT && meterTab < 0; ++k)
        if (FZOR8TabControlData[k].ControlType == ControlType_METER &&
            !FZOR8TabControlData[k].CommID.isEmpty())
            meterTab = k;
    // The freed tab disappears whatever comes to the front.
    if (closed >= 0 && FZOR8TabControlData[closed].ParentTabSheet)
        FZOR8TabControlData[closed].ParentTabSheet->SetTabVisible(false);
    if (meterTab >= 0) {
        TTabSheet* sheet = FZOR8TabControlData[meterTab].ParentTabSheet;
        if (FMeterPageControl && sheet) FMeterPageControl->SetActivePage(sheet);
    } else if (!fIsNoMeterTabVisible()) {
        pShowNoMeterPage();
        pEnableRunDataButtons(false);
        TUSLControlData data;
        data.ControlType = ControlType_NO_METER;
        pHandleUSLControl(data);
    }
    pEnable(FSpeedButtonOpenCsvFile, true);
    pEnable(FActionOpenCsvFile, true);
    pEnable(FSpeedButtonCloseCsvFile, false);
    pEnable(FActionCloseCsvFile, false);
}

void TZOR8ControlUSL::pCloseMeterTable(const QString& ACommID) {
    try {
        int found = -1, other = -1, csv = -1;
        for (int k = 0; k < USL_TAB_COUNT; ++k) {
            const TZOR8TabControlData& rec = FZOR8TabControlData[k];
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
        if (found < 0 || ACommID.isEmpty()) return;

        TZOR8TabControlData& rec = FZOR8TabControlData[found];
        if (rec.FrameMeter) {
            pSaveBeforeClose(found, TAG_CLOSE);
            rec.FrameMeter->pExitTable();
        }
        if (rec.ParentTabSheet) rec.ParentTabSheet->SetTabVisible(false);
        // Record 0 keeps the main window's own page for the whole run.
        if (found != 0) rec.FrameMeter.reset();
        // A freed record must not count for Run All / Stop All or be taken for its old meter.
        pResetRecord(found);

        const int front = other >= 0 ? other : csv;
        if (front >= 0) {
            TTabSheet* sheet = FZOR8TabControlData[front].ParentTabSheet;
            if (FMeterPageControl && sheet && FMeterPageControl->ActivePage() != sheet)
                FMeterPageControl->SetActivePage(sheet);  // its show event makes it current
            else
                OnTabSheetMeterShow(front);
        } else if (!fIsNoMeterTabVisible()) {
            pShowNoMeterPage();
            pEnableRunDataButtons(false);
            // Nothing is left to act on: the meter controls follow the no-meter page.
            TUSLControlData data;
            data.ControlType = ControlType_NO_METER;
            pHandleUSLControl(data);
            pShowNoMeterPrompt();
        }
        pUpdateRunAllStopAll();
        pShowDebugMsg(clr::Purple, TAG_CLOSE,
                      QStringLiteral("仪表[") + ACommID + QStringLiteral("]显示页关闭成功."));
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, TAG_CLOSE,
                      QStringLiteral("E.msg=") + QString::fromLocal8Bit(e.what()));
    }
}

void TZOR8ControlUSL::pResetChannelColor(const TChanelColorDef& AColor) {
    if (FCurrentControlData.ControlType != ControlType_METER &&
        FCurrentControlData.ControlType != ControlType_CSV_FILE)
        return;
    pForEachPage(FCurrentControlData.CommID,
                 [&](IZOR8MeterPage& page) { page.pResetChannelColor(AColor); });
}

void TZOR8ControlUSL::pShowPrompt(const QString& APromptStr) {
    gSystemRunData.PromptInfo = APromptStr;
    if (FPanelPrompt) FPanelPrompt->setText(APromptStr);
}

void TZOR8ControlUSL::pShowStatus(const QString& AStatusStr) {
    if (FPanelStatus) FPanelStatus->setText(AStatusStr);
}

void TZOR8ControlUSL::OnMainShowPromptEvent(const QString& AMsgText) {
    pShowPrompt(AMsgText);
}

void TZOR8ControlUSL::pTest() {
    pShowDebugMsg(clr::Blue, QStringLiteral("ZOR8ControlUSL.pTest"), QStringLiteral("测试"));
    TZOR8TabControlData& rec = FZOR8TabControlData[2];
    if (rec.FrameMeter || !rec.ParentTabSheet || !FPageFactory) return;
    rec.ParentTabSheet->SetTabVisible(true);
    rec.FrameMeter = FPageFactory(2, rec.ParentTabSheet, QStringLiteral("FrameMeter3"));
    if (rec.FrameMeter) rec.FrameMeter->pInit();
}

// ---------------------------------------------------------------------------------------------
// End of the start-up detection

bool TZOR8ControlUSL::fGetListEntry(const QString& ACommID, TMeterControl& AMeterControl) const {
    return FMeterControlList && !ACommID.isEmpty() &&
           FMeterControlList->TryGetValue(ACommID, AMeterControl);
}

void TZOR8ControlUSL::pStoreListEntry(const TMeterControl& AMeterControl) {
    if (FMeterControlList) FMeterControlList->AddOrSetValue(AMeterControl.CommID, AMeterControl);
}

void TZOR8ControlUSL::pInitOK() {
    bool found = false;
    if (FMeterControlList && FMeterControlList->Count() > 0) {
        // Pages are opened from copies; the keys are taken first because storing an entry back
        // must not disturb the walk.
        for (const QString& id : FMeterControlList->Keys()) {
            TMeterControl mc;
            if (!FMeterControlList->TryGetValue(id, mc)) continue;
            if (FZOR8MeterBLL && FZOR8MeterBLL->fSelectCurrentByCommID(id)) {
                pShowDebugMsg(clr::Fuchsia, TAG_INIT_OK,
                              QStringLiteral("选择了[") + id + "][" +
                                  MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                                  QStringLiteral("]作为当前可连接的仪表!"));
                mc.ChannelColor = gChannelTextColor;
                pStoreListEntry(mc);
                if (mc.MeterModel == METER_MODEL_ZOR8)
                    pAddNewMeter(mc);
                else if (mc.MeterModel == METER_MODEL_USB_TEST ||
                         mc.MeterModel == METER_MODEL_USB_TEST2)
                    pAddNewTestUSB(mc);
                found = true;
            } else {
                pShowDebugMsg(clr::Red, TAG_INIT_OK, QStringLiteral("这种情况不应出现!"));
            }
        }
    }
    if (found) {
        pFirstCheck();
        return;
    }
    gSystemRunData.CurrComPort.clear();
    pShowDebugMsg(clr::Maroon, TAG_INIT_OK, QStringLiteral("未检测到有效的设备连接."));
    pShowNoMeterPrompt();
    pEnableNoMeterControls();
}

// ---------------------------------------------------------------------------------------------
// USB meters plugged in and out

void TZOR8ControlUSL::OnMainUSBArrivalEvent(const QString& ACommID, const TUSBInfo& AData) {
    const int32_t kind = USBVIDToDeviceType(AData.VendorID, AData.ProductID);
    if (kind == USB_DEVICE_VEX || kind == USB_DEVICE_PROTOTYPE || kind == USB_DEVICE_METER) {
        pShowDebugMsg(clr::Green, TAG_ARRIVAL,
                      QStringLiteral("新插入的USB设备[") + ACommID +
                          QStringLiteral("]符合要求,启用定时延迟."));
        FUSBQueueData.push_back({ACommID, AData});
        FTimer->setInterval(FUSBDetectDelayMs);
        FTimer->start();
        return;
    }
    if (kind == USB_DEVICE_TEST || kind == USB_DEVICE_TEST2) {
        const bool second = kind == USB_DEVICE_TEST2;
        const uint8_t model = second ? METER_MODEL_USB_TEST2 : METER_MODEL_USB_TEST;
        const QString name = second ? QStringLiteral("Test-USB2") : QStringLiteral("Test-USB");
        pShowDebugMsg(clr::Green, TAG_ARRIVAL,
                      (second ? QStringLiteral("新插入的USB测试设备2[")
                              : QStringLiteral("新插入的USB测试设备[")) +
                          ACommID + QStringLiteral("]符合要求,不发送心跳检测指令."));
        if (!FZOR8MeterBLL) return;
        TMeterControl mc = DefaultMeterControl();
        mc.CommID = ACommID;
        mc.CommType = 2;
        mc.MeterModel = model;
        mc.ChannelColor = gChannelTextColor;
        mc.CommName = name;
        if (FUSBDeviceList && !FUSBDeviceList->contains(ACommID)) {
            TUSBInfo info = AData;
            info.ID = ACommID;
            info.MeterModel = model;
            info.CommName = name;
            FUSBDeviceList->insert(ACommID, info);
        }
        if (FZOR8MeterBLL->fScanComDevice(mc, ComDetectModes::ScanMeter)) {
            if (FMeterControlList && FMeterControlList->ContainsKey(ACommID)) pAddNewTestUSB(mc);
        } else {
            pShowDebugMsg(
                clr::Maroon, TAG_ARRIVAL,
                QStringLiteral("fScanComDevice(") + ACommID + QStringLiteral(")执行失败了."));
        }
        return;
    }
    pShowDebugMsg(clr::Maroon, TAG_ARRIVAL,
                  QStringLiteral("新插入的USB设备[") + ACommID +
                      QStringLiteral("]不是系统认可的设备,不予理会."));
}

void TZOR8ControlUSL::OnFTimerTimer() {
    if (!FUSBQueueData.empty()) {
        const TUSBQueue item = FUSBQueueData.front();
        FUSBQueueData.pop_front();
        const QString& id = item.USBCommID;
        if (!id.isEmpty()) {
            pShowDebugMsg(clr::Green, TAG_TIMER,
                          QStringLiteral("新插入的USB设备[") + id +
                              QStringLiteral("]符合要求,准备发送心跳检测指令."));
            if (FZOR8MeterBLL) {
                TMeterControl mc = DefaultMeterControl();
                mc.CommID = id;
                mc.CommType = 2;
                mc.MeterModel = METER_MODEL_UNKNOWN;
                mc.ChannelColor = gChannelTextColor;
                mc.CommName.clear();
                if (FUSBDeviceList && !FUSBDeviceList->contains(id)) {
                    TUSBInfo info = item.UsbData;
                    info.ID = id;
                    info.MeterModel = METER_MODEL_UNKNOWN;
                    info.CommName.clear();
                    FUSBDeviceList->insert(id, info);
                }
                // Set before the scan so that an end reported at once is not lost.
                FZOR8MeterBLL->SetOnComDetectEndEvent(
                    [this](const QString& cid, int32_t mode, int32_t result) {
                        OnMainComDetectEndEvent(cid, mode, result);
                    });
                FZOR8MeterBLL->fScanComDevice(mc, ComDetectModes::ScanMeter);
            }
        }
    }
    if (FUSBQueueData.empty())
        FTimer->stop();
    else if (!FTimer->isActive())
        FTimer->start();
}

void TZOR8ControlUSL::OnMainComDetectEndEvent(const QString& ACommID, int32_t,
                                              int32_t ADetectResult) {
    if (ADetectResult == DetectResults::NoAnswer) {
        pShowDebugMsg(clr::Purple, TAG_DETECT_END,
                      QStringLiteral("通信标识[") + ACommID + QStringLiteral("]返回结果[无回应]."));
        return;
    }
    if (ADetectResult != DetectResults::InitEnd) return;
    pShowDebugMsg(clr::Purple, TAG_DETECT_END,
                  QStringLiteral("通信标识[") + ACommID + QStringLiteral("]返回结果[检测成功]."));
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    mc.ChannelColor = gChannelTextColor;
    pStoreListEntry(mc);
    if (mc.MeterModel == METER_MODEL_ZOR8) {
        pAddNewMeter(mc);
        pFirstCheckByCommID(ACommID);
    }
}

void TZOR8ControlUSL::OnMainUSBRemoveEvent(const QString& ACommID) {
    pShowDebugMsg(clr::Maroon, QStringLiteral("USL.OnMainUSBRemoveEvent()"),
                  QStringLiteral("有设备[") + ACommID + QStringLiteral("]拔出."));
    // A meter still waiting for its detection is not scanned once it is gone.
    for (auto it = FUSBQueueData.begin(); it != FUSBQueueData.end();)
        it = it->USBCommID == ACommID ? FUSBQueueData.erase(it) : std::next(it);
    if (FUSBQueueData.empty()) FTimer->stop();
    pCloseMeterTable(ACommID);
    // Its entry would otherwise bring back a dead page at the next end of a start-up detection.
    if (FMeterControlList) FMeterControlList->Remove(ACommID);
    if (FUSBDeviceList && FUSBDeviceList->contains(ACommID)) {
        FUSBDeviceList->remove(ACommID);
        pShowDebugMsg(
            clr::Maroon, QStringLiteral("USL.OnMainUSBRemoveEvent"),
            QStringLiteral("从当前列表中删除CommID=[") + ACommID + QStringLiteral("]的设备."));
    }
}

void TZOR8ControlUSL::OnMainComPortLostEvent(const QString& ACommID) {
    if (!FMeterControlList || !FMeterControlList->ContainsKey(ACommID)) return;
    pShowDebugMsg(clr::Maroon, QStringLiteral("USL.OnMainComPortLostEvent()"),
                  QStringLiteral("串口[") + ACommID + QStringLiteral("]的仪表已断开."));
    pCloseMeterTable(ACommID);
    FMeterControlList->Remove(ACommID);
}

// ---------------------------------------------------------------------------------------------
// Routing of the business logic's events

void TZOR8ControlUSL::pHandleZOR8RealData(const QString& ACommID, const TZOR8SendRealData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pHandleZOR8RealData(ACommID, AData);
}

void TZOR8ControlUSL::pHandleMeterPushRunStateEvent(const QString& ACommID,
                                                    const TZOR8MeterCurrentState& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pHandleMeterPushState(ACommID, AData);
}

void TZOR8ControlUSL::pNewRealData(const QString& ACommID, const TMeterStartData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pNewRealData(ACommID, AData);
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (mc.ZOR8MeterCurrentState.MeterRunState == 0) {
        mc.ZOR8MeterCurrentState.MeterRunState = 1;
        pShowDebugMsg(clr::OrangeRed, QStringLiteral("USL.pNewRealData"),
                      QStringLiteral("仪表[") +
                          MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                          QStringLiteral("]工作状态[等待就绪] -->[采集中]."));
    }
    pStoreListEntry(mc);
}

void TZOR8ControlUSL::pStopRealData(const QString& ACommID, const TMeterStopData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pStopRealData(ACommID, AData);
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (mc.ZOR8MeterCurrentState.MeterRunState == 1) {
        mc.ZOR8MeterCurrentState.MeterRunState = 0;
        pShowDebugMsg(clr::OrangeRed, QStringLiteral("USL.pStopRealData"),
                      QStringLiteral("仪表[") +
                          MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                          QStringLiteral("]工作状态[采集中] -->[等待就绪]."));
    }
    pStoreListEntry(mc);
}

void TZOR8ControlUSL::pHandleZOR8ArrayChannelRunConfigData(
    const QString& ACommID, const TZOR8ArrayChannelRunConfigData& AData) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (FMeterDataHandleBLL)
        FMeterDataHandleBLL->fModifyRunConfigData(mc, AData);
    else {
        pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleZOR8ArrayChannelRunConfigData"),
                      NO_HANDLER_TEXT);
    }
    pStoreListEntry(mc);
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->SetMeterControl(mc);
}

void TZOR8ControlUSL::pHandleZOR8ArraySensorTempletData(
    const QString& ACommID, const TZOR8ArraySensorTempletSumData& AData) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (FMeterDataHandleBLL)
        FMeterDataHandleBLL->fModifySensorTempletData(mc, AData);
    else {
        pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleZOR8ArraySensorTempletData"),
                      NO_HANDLER_TEXT);
    }
    pStoreListEntry(mc);
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->SetMeterControl(mc);
}

void TZOR8ControlUSL::pHandleSensorTypeSumData(const QString& ACommID,
                                               const TSensorTypeSumData& AData) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    bool changed = false;
    if (FMeterDataHandleBLL)
        changed = FMeterDataHandleBLL->fModifySensorType(mc, AData);
    else {
        pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleSensorTypeSumData"),
                      NO_HANDLER_TEXT);
    }
    pStoreListEntry(mc);
    if (!changed) return;
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->SetMeterControl(mc);
}

void TZOR8ControlUSL::pHandleMeterIDData(const QString& ACommID, const QString& AMeterIDName) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    char* org = mc.ZOR8MeterCurrentState.OrgName;
    std::fill(org, org + sizeof(mc.ZOR8MeterCurrentState.OrgName), '\0');
    // NUL-terminated within the field.
    StringToMeterText(AMeterIDName, org, sizeof(mc.ZOR8MeterCurrentState.OrgName) - 1);
    pStoreListEntry(mc);
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        if (rec.CommID != ACommID || !rec.FrameMeter) continue;
        rec.FrameMeter->pHandleMeterIDData(ACommID, AMeterIDName);
        if (rec.ParentTabSheet) rec.ParentTabSheet->SetCaption(fMeterTabCaption(k, mc));
    }
}

void TZOR8ControlUSL::pHandleSampleRateData(const QString& ACommID, const TZOR8SampleRate& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.ZOR8MeterCurrentState.SampleRate = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleSampleRateData(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleExtFuncConfigData(const QString& ACommID,
                                               const TExtFuncConfigData& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.ExtFuncConfigData = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleExtFuncConfigData(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterDisplayConfigData(const QString& ACommID,
                                                    const TMeterDisplayConfigData& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.MeterDisplayConfigData = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleMeterDisplayConfigData(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterGPSDataEvent(const QString& ACommID, const TMeterGPSData& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.MeterGPSData = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleMeterGPSDataEvent(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterBattaryLevelEvent(const QString& ACommID,
                                                    const TMeterBattaryLevel& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.MeterBattary = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleMeterBattaryLevelEvent(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterUTCEvent(const QString& ACommID, const TMeterUTCData& AData) {
    pUpdateMeterAndPages(
        ACommID,
        [&](TMeterControl& mc) {
            mc.ZOR8MeterCurrentState.MeterUTCBiasSeconds = AData.BiasSeconds;
        },
        [&](IZOR8MeterPage& p) { p.pHandleMeterUTCEvent(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleAddToMeterReturnDataEvent(const QString& ACommID,
                                                       const TAddToMeterReturnData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID))
        page->pHandleAddToMeterReturnDataEvent(ACommID, AData);
}

void TZOR8ControlUSL::pHandlePushAppState(const QString& ACommID, uint8_t AAppState) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pHandlePushAppState(ACommID, AAppState);
}

void TZOR8ControlUSL::pHandleReadSDFileDataResultEvent(const QString& ACommID,
                                                       const TSDFileRealDataResult& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID))
        page->pHandleReadSDFileDataResultEvent(ACommID, AData);
}
