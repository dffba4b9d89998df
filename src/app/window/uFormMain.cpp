/*
 * The main window builds its actions, menus, toolbar, status panels and tab pages, then creates
 * the global layers (communication container, handle, USB, dictionary, meter logic, service layer,
 * data handling) and binds them to each other and to its widgets. The order is fixed: the
 * constructor runs pCreateComponents and then FormCreate (pPreInit, then pBindBLLData), and the
 * first showEvent runs FormShow (language, frame, recovery offer, optional auto run). Debug lines
 * from any thread go through pShowDebugMsg, which hands them to the main thread. Closing runs
 * either closeEvent (confirmation, then fSaveBeforeExit) or pCloseWithoutQuery; both reach
 * FormClose once, guarded by FClosed, which also keeps the destructor from repeating the
 * shut-down.
 */
#include "uFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "uAppDataDef.h"
#include "uAppGlobals.h"
#include "uAppIcons.h"
#include "uApplication.h"
#include "uCommContainer.h"
#include "uCommonFunc.h"
#include "uDebugPane.h"
#include "uDictBLL.h"
#include "uExitSaves.h"
#include "uFormCloseQuery.h"
#include "uFrameZOR8Meter.h"
#include "uMeterControl.h"
#include "uMeterDataHandleBLL.h"
#include "uPageControl.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uRecoveryOffer.h"
#include "uRunDataViewKinds.h"
#include "uSDFileDef.h"
#include "uSaveFailureBox.h"
#include "uSaveFailures.h"
#include "uUSBDef.h"
#include "uUSBSIL.h"
#include "uZOR8ControlUSL.h"
#include "uZOR8MeterBLL.h"

// Points at the single window; the constructor sets it, and the destructor clears it only while it
// still points at that window.
TFormMain* FormMain = nullptr;

namespace {
constexpr char kTag[] = "FormMain";
// Property of a tool button named by the caption of its action.
constexpr char kCaptionOfAction[] = "zor8CaptionOfAction";

// Names the object and returns it, so creation and naming fit in one expression.
template <class T>
T* Named(T* AObject, const char* AName) {
    AObject->setObjectName(QLatin1String(AName));
    return AObject;
}

QString NowText() {
    // Timestamp that starts every debug pane line.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
}  // namespace

TFormMain::TFormMain(QWidget* AParent) : QMainWindow(AParent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("ZOR8-Lab"));
    setWindowIcon(fAppIcon());
    resize(1180, 760);
    FormMain = this;
    pInstallSaveFailureBox(this);
    pCreateComponents();
    // FormCreate needs the widgets built just before, because fServiceControls hands their
    // pointers to the service layer.
    FormCreate();
}

TFormMain::~TFormMain() {
    if (!FClosed) {
        // Destroyed without being closed (tests, or an end of the program without the close):
        // no question, but the same ordered shut-down.
        FormClose();
        FClosed = true;
    }
    // Removes the handler installed in FormCreate, so TCommonFunc no longer routes lines to this
    // window.
    TCommonFunc::SetOnShowDebugMsg(nullptr);
    if (FormMain == this) FormMain = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Components

void TFormMain::pCreateComponents() {
    // Actions come first because the menus and toolbar buttons refer to them.
    pCreateActions();
    pCreateMenus();
    pCreateToolBar();
    pCreateStatusBar();
    pCreatePages();
}

void TFormMain::pCreateActions() {
    // The texts start in English; the language switch in FormShow replaces them later.
    const TAppMenuName& m = fGetAppMenuName(alEnglish);
    auto make = [this](const char* AName, const QString& AText, bool AEnabled) {
        auto* a = Named(new QAction(AText, this), AName);
        a->setEnabled(AEnabled);
        // The prompt panel shows an action's hint, which the language switch sets as tool tip.
        connect(a, &QAction::changed, a, [a] {
            // The comparison ends the loop: setStatusTip emits changed again, and on that second
            // pass the tips are equal.
            if (a->statusTip() != a->toolTip()) a->setStatusTip(a->toolTip());
        });
        return a;
    };
    // Most actions start disabled; only exit, auto-save, the languages, the calibration items,
    // delete, show data and factory setting are enabled from the start.
    ActionOpenCsvFile = make("ActionOpenCsvFile", m.mOpenCsvFile, false);
    ActionCloseCsvFile = make("ActionCloseCsvFile", m.mCloseCsvFile, false);
    ActionOpen = make("ActionOpen", m.mOpen, false);
    ActionSave = make("ActionSave", m.mSave, false);
    ActionSaveAs = make("ActionSaveAs", m.mSaveAs, false);
    ActionSaveAll = make("ActionSaveAll", m.mSaveAll, false);
    ActionAutoSave = make("ActionAutoSave", m.mAutoSave, true);
    ActionAutoSave->setCheckable(true);
    ActionExit = make("ActionExit", m.mExit, true);
    ActionAutoScroll = make("ActionAutoScroll", m.mAutoScroll, false);
    ActionAutoScroll->setCheckable(true);
    ActionAutoScroll->setChecked(true);
    ActionCOMSetup = make("ActionCOMSetup", m.mComSetup, false);
    ActionTimeCal = make("ActionTimeCal", m.mTimeCal, false);
    ActionRun = make("ActionRun", m.mRun, false);
    ActionRunAll = make("ActionRunAll", m.mRunAll, false);
    ActionStop = make("ActionStop", m.mStop, false);
    ActionStopAll = make("ActionStopAll", m.mStopAll, false);
    ActionDownload = make("ActionDownload", m.mDownload, false);
    ActionSetup = make("ActionSetup", m.mSetup, false);
    ActionClearZORMemory = make("ActionClearZORMemory", m.mClearZORMemory, false);
    ActionAboutZOR = make("ActionAboutZOR", m.mAboutZOR, false);
    ActionAboutZORLab = make("ActionAboutZORLab", m.mAboutZORLab, false);
    ActionEnglish = make("ActionEnglish", m.mEnglish, true);
    ActionChinese = make("ActionChinese", m.mChinese, true);
    ActionFrench = make("ActionFrench", m.mFrench, true);
    ActionSaveCalibrationData = make("ActionSaveCalibrationData", m.mSaveCalibrationData, true);
    ActionLoadDefaultCalibrationData =
        make("ActionLoadDefaultCalibrationData", m.mLoadDefaultCalibrationData, true);
    ActionCalibrationZOR = make("ActionCalibrationZOR", m.mCalibrationZOR, true);
    ActionDelete = make("ActionDelete", m.mDelete, true);
    ActionShowData = make("ActionShowData", QStringLiteral("Show Data"), true);
    ActionFactorySetting = make("ActionFactorySetting", m.mFactorySetting, true);
    ActionUpdate = make("ActionUpdate", m.mOnlineUpdate, false);
    ActionSetChColor = make("ActionSetChColor", m.mSetChColor, false);
}

void TFormMain::pCreateMenus() {
    const TAppMenuName& m = fGetAppMenuName(alEnglish);
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    miFile = Named(bar->addMenu(m.mFile), "miFile");
    miFile->addAction(ActionOpenCsvFile);
    miFile->addAction(ActionCloseCsvFile);
    miFile->addAction(ActionOpen);
    miFile->addAction(ActionSave);
    miFile->addAction(ActionSaveAs);
    miFile->addAction(ActionSaveAll);
    miFile->addAction(ActionAutoSave);
    miFile->addSeparator();
    miFile->addAction(ActionExit);

    miTools = Named(bar->addMenu(m.mTools), "miTools");
    miTools->addAction(ActionCOMSetup);
    miTools->addAction(ActionTimeCal);
    miTools->addAction(ActionSetChColor);

    miZOR = Named(bar->addMenu(m.mZOR), "miZOR");
    miZOR->addAction(ActionRun);
    miZOR->addAction(ActionRunAll);
    miZOR->addAction(ActionStop);
    miZOR->addAction(ActionStopAll);
    miZOR->addSeparator();
    miZOR->addAction(ActionDownload);
    miZOR->addAction(ActionSetup);
    // Calibration is a submenu inside the ZOR menu, placed between Setup and Clear memory.
    miCalibration = Named(miZOR->addMenu(m.mCalibration), "miCalibration");
    miCalibration->addAction(ActionSaveCalibrationData);
    miCalibration->addAction(ActionLoadDefaultCalibrationData);
    miCalibration->addAction(ActionCalibrationZOR);
    miZOR->addAction(ActionClearZORMemory);
    miZOR->addAction(ActionUpdate);

    miLanguage = Named(bar->addMenu(m.mLanguage), "miLanguage");
    miLanguage->addAction(ActionEnglish);
    miLanguage->addAction(ActionChinese);
    miLanguage->addAction(ActionFrench);

    miHelp = Named(bar->addMenu(m.mHelp), "miHelp");
    miHelp->addAction(ActionAboutZOR);
    miHelp->addAction(ActionAboutZORLab);
    // Menus show no tool tips; an action's hint reaches the prompt panel as a status tip instead
    // (see event).
    for (QMenu* menu : {miFile, miTools, miZOR, miCalibration, miLanguage, miHelp})
        menu->setToolTipsVisible(false);
}

void TFormMain::pCreateToolBar() {
    sCoolBar1 = Named(new QToolBar(this), "sCoolBar1");
    sCoolBar1->setMovable(false);
    sCoolBar1->setFloatable(false);
    sCoolBar1->setIconSize(QSize(24, 24));
    // Removes the toolbar's own entry from the context menu, so the user cannot hide the toolbar.
    sCoolBar1->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, sCoolBar1);
    // A button that does what an action does is named by the action's caption, in the current
    // language, so that screen readers and tools find "Run" on the toolbar as in the menu; the
    // others are named by their hint (see eventFilter).
    auto make = [this](const QString& AName, QAction* ACaptionOf) {
        auto* b = new QToolButton(sCoolBar1);
        b->setObjectName(AName);
        b->setIcon(fToolButtonImage(AName));
        b->setAutoRaise(true);
        // Every button starts disabled; only sbExit is enabled right after it is made.
        b->setEnabled(false);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The window's eventFilter watches each button for ToolTipChange.
        b->installEventFilter(this);
        if (ACaptionOf) {
            b->setProperty(kCaptionOfAction, true);
            // iconText is the action's text without mnemonic ampersands, which suits an accessible
            // name.
            auto name = [b, ACaptionOf] { b->setAccessibleName(ACaptionOf->iconText()); };
            name();
            // The name is refreshed on each change of the action, such as a language switch; the
            // connection's context is the button, so it ends with the button.
            connect(ACaptionOf, &QAction::changed, b, name);
        }
        sCoolBar1->addWidget(b);
        return b;
    };
    sbExit = make("sbExit", ActionExit);
    sbExit->setEnabled(true);
    sCoolBar1->addSeparator();
    sbOpenCSVFile = make("sbOpenCSVFile", ActionOpenCsvFile);
    sbCloseCsvFile = make("sbCloseCsvFile", ActionCloseCsvFile);
    sbOpen = make("sbOpen", ActionOpen);
    sbSave = make("sbSave", ActionSave);
    sbSaveAll = make("sbSaveAll", ActionSaveAll);
    sCoolBar1->addSeparator();
    sbRun = make("sbRun", ActionRun);
    sbStop = make("sbStop", ActionStop);
    sbRunAll = make("sbRunAll", ActionRunAll);
    sbStopAll = make("sbStopAll", ActionStopAll);
    sCoolBar1->addSeparator();
    // One button for each run data view kind. None of them has an action, so eventFilter names
    // them by their hint; the icon from make is replaced by the kind's picture.
    for (const TRunDataViewKind& kind : fRunDataViewKinds()) {
        QToolButton* b = make(fRunDataButtonName(kind), nullptr);
        b->setIcon(fPictureIcon(kind.Picture));
        // The order of sbRunData follows fRunDataViewKinds and is handed on as RunDataButtons.
        sbRunData.push_back(b);
    }
    sCoolBar1->addSeparator();
    sbSetup = make("sbSetup", ActionSetup);
    sbCalibration = make("sbCalibration", ActionCalibrationZOR);
    sbDownload = make("sbDownload", ActionDownload);
}

void TFormMain::pCreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    const TComponentTitleName& t = fGetComponentTitleName(alEnglish);
    auto make = [bar](const char* AName, const QString& AText, int AMinWidth, int AStretch) {
        auto* l = Named(new QLabel(AText, bar), AName);
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(AMinWidth);
        l->setFrameShape(QFrame::StyledPanel);
        l->setFrameShadow(QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        bar->addWidget(l, AStretch);
        return l;
    };
    // Only PanelPrompt has a stretch of 1, so it takes all the width left over by the other three
    // panels.
    PanelStatusTitle = make("PanelStatusTitle", t.pStatus, 60, 0);
    PanelStatus = make("PanelStatus", QString(), 220, 0);
    PanelPromptTitle = make("PanelPromptTitle", t.pPrompt, 60, 0);
    PanelPrompt = make("PanelPrompt", QString(), 200, 1);
}

void TFormMain::pCreatePages() {
    pcMain = Named(new TPageControl(this), "pcMain");
    pcMain->SetImages(fMeterStateImages());
    setCentralWidget(pcMain);

    tsNoMeter = pcMain->AddPage(QStringLiteral("tsNoMeter"), QStringLiteral("No Meter"));
    {
        auto* lay = new QVBoxLayout(tsNoMeter);
        lay->setContentsMargins(0, 0, 0, 0);
        PanelNoMeter = Named(new QLabel(tsNoMeter), "PanelNoMeter");
        PanelNoMeter->setTextFormat(Qt::PlainText);
        PanelNoMeter->setAlignment(Qt::AlignCenter);
        PanelNoMeter->setWordWrap(true);
        PanelNoMeter->setFrameShape(QFrame::StyledPanel);
        QFont f = PanelNoMeter->font();
        // The no-meter message is shown 6 points larger than the default font, and bold.
        f.setPointSize(f.pointSize() + 6);
        f.setBold(true);
        PanelNoMeter->setFont(f);
        lay->addWidget(PanelNoMeter);
    }
    // Six meter sheets, each with an empty layout; only the first receives a frame here.
    const char* names[6] = {"TabSheetMeter1", "TabSheetMeter2", "TabSheetMeter3",
                            "TabSheetMeter4", "TabSheetMeter5", "TabSheetMeter6"};
    for (int i = 0; i < 6; ++i) {
        TTabSheet* sheet = pcMain->AddPage(QLatin1String(names[i]));
        auto* lay = new QVBoxLayout(sheet);
        lay->setContentsMargins(0, 0, 0, 0);
        // fServiceControls copies USL_TAB_COUNT of these entries to the service layer.
        TabSheetMeter[size_t(i)] = sheet;
    }
    FrameZOR8Meter1 = Named(new TFrameZOR8Meter(TabSheetMeter[0]), "FrameZOR8Meter1");
    TabSheetMeter[0]->layout()->addWidget(FrameZOR8Meter1);
    // Named aliases for the same six sheets.
    TabSheetMeter1 = TabSheetMeter[0];
    TabSheetMeter2 = TabSheetMeter[1];
    TabSheetMeter3 = TabSheetMeter[2];
    TabSheetMeter4 = TabSheetMeter[3];
    TabSheetMeter5 = TabSheetMeter[4];
    TabSheetMeter6 = TabSheetMeter[5];

    tsDebug = pcMain->AddPage(QStringLiteral("tsDebug"), QStringLiteral("Debug"));
    auto* dlay = new QVBoxLayout(tsDebug);
    dlay->setContentsMargins(0, 0, 0, 0);
    dlay->setSpacing(0);
    PanelDebug = Named(new QWidget(tsDebug), "PanelDebug");
    auto* play = new QHBoxLayout(PanelDebug);
    play->setContentsMargins(4, 4, 4, 4);
    BtnTest = Named(new QPushButton(QStringLiteral("Test"), PanelDebug), "BtnTest");
    cbbTestCmdType = Named(new QComboBox(PanelDebug), "cbbTestCmdType");
    cbbTestCmdType->addItems({QStringLiteral("ToBaseApp"), QStringLiteral("ToMainApp")});
    cbbDataType = Named(new QComboBox(PanelDebug), "cbbDataType");
    cbbDataType->addItems({QStringLiteral("None"), QStringLiteral("long"),
                           QStringLiteral("unsigned long"), QStringLiteral("unsigned int"),
                           QStringLiteral("float"), QStringLiteral("char")});
    EditCharData = Named(new QLineEdit(PanelDebug), "EditCharData");
    EditCharData->setAccessibleName(QStringLiteral("Data"));  // like its neighbours, untranslated
    rgCmdType = Named(new QGroupBox(PanelDebug), "rgCmdType");
    {
        auto* rlay = new QHBoxLayout(rgCmdType);
        rlay->setContentsMargins(4, 0, 4, 0);
        auto* r0 = new QRadioButton(QStringLiteral("read"), rgCmdType);
        // "read" is selected at start.
        r0->setChecked(true);
        rlay->addWidget(r0);
        rlay->addWidget(new QRadioButton(QStringLiteral("write"), rgCmdType));
    }
    BtnSendTest = Named(new QPushButton(QStringLiteral("Send"), PanelDebug), "BtnSendTest");
    BtnSendErrCmd = Named(new QPushButton(QStringLiteral("Error"), PanelDebug), "BtnSendErrCmd");
    // The Error button exists but stays hidden.
    BtnSendErrCmd->hide();
    play->addWidget(BtnTest);
    play->addWidget(cbbTestCmdType);
    play->addWidget(cbbDataType);
    play->addWidget(EditCharData);
    play->addWidget(rgCmdType);
    play->addWidget(BtnSendTest);
    play->addWidget(BtnSendErrCmd);
    play->addStretch(1);
    RichEditDebug = Named(new TDebugPane(tsDebug), "RichEditDebug");
    dlay->addWidget(PanelDebug);
    dlay->addWidget(RichEditDebug, 1);
    // Only BtnTest is connected here; it runs the service layer's pTest.
    connect(BtnTest, &QPushButton::clicked, this, &TFormMain::BtnTestClick);
}

// ---------------------------------------------------------------------------------------------
// Creation and binding

TMainFormControls TFormMain::fServiceControls() {
    // Packs pointers to the widgets, actions and menus the service layer drives; they remain
    // children of this window.
    TMainFormControls c;
    c.MainForm = this;
    c.PanelStatusTitle = PanelStatusTitle;
    c.PanelStatus = PanelStatus;
    c.PanelPromptTitle = PanelPromptTitle;
    c.PanelPrompt = PanelPrompt;
    c.PageControl = pcMain;
    for (int k = 0; k < USL_TAB_COUNT; ++k) c.TabSheetMeter[size_t(k)] = TabSheetMeter[size_t(k)];
    c.TabSheetNoMeter = tsNoMeter;
    c.ActionOpenCsvFile = ActionOpenCsvFile;
    c.ActionCloseCsvFile = ActionCloseCsvFile;
    c.ActionOpen = ActionOpen;
    c.ActionSave = ActionSave;
    c.ActionSaveAs = ActionSaveAs;
    c.ActionSaveAll = ActionSaveAll;
    c.ActionAutoSave = ActionAutoSave;
    c.ActionExit = ActionExit;
    c.ActionDownload = ActionDownload;
    c.ActionCOMSetup = ActionCOMSetup;
    c.ActionTimeCal = ActionTimeCal;
    c.ActionSetChColor = ActionSetChColor;
    c.ActionRun = ActionRun;
    c.ActionRunAll = ActionRunAll;
    c.ActionStop = ActionStop;
    c.ActionStopAll = ActionStopAll;
    c.ActionCalibrationZOR = ActionCalibrationZOR;
    c.ActionSetup = ActionSetup;
    c.ActionSaveCalibrationData = ActionSaveCalibrationData;
    c.ActionLoadDefaultCalibrationData = ActionLoadDefaultCalibrationData;
    c.ActionClearZORMemory = ActionClearZORMemory;
    c.ActionFactorySetting = ActionFactorySetting;
    c.ActionAboutZOR = ActionAboutZOR;
    c.ActionAboutZORLab = ActionAboutZORLab;
    c.ActionEnglish = ActionEnglish;
    c.ActionChinese = ActionChinese;
    c.ActionFrench = ActionFrench;
    c.ActionDelete = ActionDelete;
    c.ActionUpdate = ActionUpdate;
    c.sbOpenCSVFile = sbOpenCSVFile;
    c.sbCloseCsvFile = sbCloseCsvFile;
    c.sbOpen = sbOpen;
    c.sbSave = sbSave;
    c.sbSaveAll = sbSaveAll;
    c.sbRun = sbRun;
    c.sbRunAll = sbRunAll;
    c.sbStop = sbStop;
    c.sbStopAll = sbStopAll;
    c.sbCalibration = sbCalibration;
    c.sbDownload = sbDownload;
    c.sbExit = sbExit;
    c.sbSetup = sbSetup;
    // The run data buttons, in toolbar order.
    c.RunDataButtons.assign(sbRunData.begin(), sbRunData.end());
    c.miFile = miFile;
    c.miTools = miTools;
    c.miZOR = miZOR;
    c.miCalibration = miCalibration;
    c.miLanguage = miLanguage;
    c.miHelp = miHelp;
    return c;
}

void TFormMain::FormCreate() {
    // Lets pShowDebugMsg draw lines; FormClose sets it back at its end.
    FExitTag = false;
    // Routes TCommonFunc's debug lines to the pane.
    TCommonFunc::SetOnShowDebugMsg(DebugMsgHandler());

    gTimeZoneBias = GetPCTimeZoneBias();
    pShowDebugMsg(clr::Blue, QLatin1String(kTag),
                  QStringLiteral("gTimeZoneBias ---> %1.").arg(gTimeZoneBias / 60));

    if (auto* app = qobject_cast<TApplication*>(QCoreApplication::instance())) {
        QPointer<TFormMain> self(this);
        app->OnException = [self](const QString& AMessage) {
            if (self) self->AppException(AMessage);
        };
    }

    pShowDebugMsg(clr::Blue, QLatin1String(kTag),
                  QStringLiteral("TSDFileHeadData ---> %1!").arg(sizeof(TSDFileHeadData)));
    FStartTag = false;

    // Channels 1..8 go into slots 0..7.
    for (int ch = 1; ch <= 8; ++ch) gChannelTextColor[size_t(ch - 1)] = gIniDef.TextColor(ch);

    CreateMeterControlList();
    if (!gUSBDeviceList) gUSBDeviceList = new TUSBInfoDict;
    if (!gUSBDetectList) gUSBDetectList = new TUSBInfoDict;
    // The receive queue is always replaced, whereas an existing device list or detect list is
    // kept; deleting a null pointer does nothing.
    delete gReceDataQueue;
    gReceDataQueue = new TUSBReceDataQueue;

    // Creates the communication, USB and dictionary layers, which pBindBLLData needs below.
    pPreInit();

    QObject* owner = QCoreApplication::instance();
    // The service layer and the data handler are created only inside this branch: when
    // gZOR8MeterBLL already exists, neither is created here, even if one of them is missing.
    if (!gZOR8MeterBLL) {
        gZOR8MeterBLL = new TZOR8MeterBLL(owner);
        gZOR8MeterBLL->SetMainHandle(this);
        gZOR8MeterBLL->SetOnShowDebugMsg(DebugMsgHandler());
        QPointer<TFormMain> self(this);
        // Command events pass through OnMainCmdHandleEvent, which counts the auto run samples
        // before forwarding them.
        gZOR8MeterBLL->FOnCmdHandleEvent = [self](const QString& ACommID,
                                                  const TCmdHandleData& AData) {
            if (self) self->OnMainCmdHandleEvent(ACommID, AData);
        };
        if (!gZOR8ControlUSL) {
            gZOR8ControlUSL = new TZOR8ControlUSL(owner);
            gZOR8ControlUSL->SetOnShowDebugMsg(DebugMsgHandler());
        }
        if (!gMeterDataHandleBLL) {
            gMeterDataHandleBLL = new TMeterDataHandleBLL(owner);
            gMeterDataHandleBLL->SetOnShowDebugMsg(DebugMsgHandler());
        }
    }

    // Binding runs after every layer exists, so each one receives the others' current pointers.
    pBindBLLData();

    // In client mode the status title, the status and the prompt title are hidden; the prompt
    // itself stays visible.
    if (gIniDef.IsClient) {
        PanelStatusTitle->hide();
        PanelStatus->hide();
        PanelPromptTitle->hide();
    }
    gSystemRunData.DebugLevel = gIniDef.DebugLevel;
    // All meter tabs start hidden. Below debug level 3 the no-meter and debug tabs are hidden too,
    // yet tsNoMeter is still made the active page.
    for (TTabSheet* sheet : TabSheetMeter) sheet->SetTabVisible(false);
    if (gSystemRunData.DebugLevel < 3) {
        tsNoMeter->SetTabVisible(false);
        tsDebug->SetTabVisible(false);
    }
    pcMain->SetActivePage(tsNoMeter);
    // Enables saving the debug pane to file and writing red lines to the error log.
    FAutoSaveToFileFlag = true;
}

void TFormMain::pPreInit() {
    const QString tag = QStringLiteral("FormMain.pPreInit");
    const TShowMsgEvent handler = DebugMsgHandler();
    QObject* owner = QCoreApplication::instance();
    // Each layer is created only on the first call; an existing one is kept with its settings.
    if (!gCommContainer) {
        gCommContainer = new TCommContainer(owner);
        gCommContainer->SetOnShowDebugMsg(handler);
        gCommContainer->pSetOnShowDebugMsg();
    }
    if (!gCommHandle) {
        gCommHandle = new TCommHandle(owner);
        gCommHandle->SetOnShowDebugMsg(handler);
        gCommHandle->pSetReadyToSetupDataPtr(&gRunData);
    }
    // The handle is bound to the container and its receive event is set on every call, whether or
    // not either object is new.
    gCommHandle->SetCommContainer(gCommContainer);
    gCommHandle->pSetCommReceiveEvent();

    if (!gUSBSIL) {
        gUSBSIL = new TUSBSIL(owner);
        gUSBSIL->SetOnShowDebugMsg(handler);
        gUSBSIL->SetMainHandle(this);
        gCommContainer->SetUSBSIL(gUSBSIL);
        pShowDebugMsg(clr::Blue, tag, QStringLiteral("创建USB实例."));
        // The result is only logged; a failed USB start does not stop the start-up.
        if (gUSBSIL->fInit())
            pShowDebugMsg(clr::Blue, tag, QStringLiteral("USB接口初始化成功."));
        else
            pShowDebugMsg(clr::Maroon, tag, QStringLiteral("USB接口初始化失败."));
    } else {
        pShowDebugMsg(clr::Blue, tag, QStringLiteral("USB实例已经创建."));
    }

    if (!gDictBLL) {
        gDictBLL = new TDictBLL(owner);
        gDictBLL->SetOnShowDebugMsg(handler);
        gDictBLL->SetCommonParam(gCommonParam);
        // The dictionary loads its data only once, when it is created.
        gDictBLL->ReloadAllData();
    }
}

void TFormMain::pBindBLLData() {
    // Binds whichever layers exist; a null one is skipped.
    if (gCommContainer) gCommContainer->SetUSBSIL(gUSBSIL);
    if (gCommHandle) {
        gCommHandle->SetLPMeterControlList(gMeterControlList);
        gCommHandle->SetCommContainer(gCommContainer);
        gCommHandle->SetLPInitControl(&gMeterControl);
    }
    if (gZOR8MeterBLL) {
        gZOR8MeterBLL->SetSystemRunData(gSystemRunData);
        gZOR8MeterBLL->SetRunData(gRunData);
        gZOR8MeterBLL->SetCurrentComType(gCurrentComType);
        gZOR8MeterBLL->SetCommContainer(gCommContainer);
        gZOR8MeterBLL->SetCommHandle(gCommHandle);
        gZOR8MeterBLL->SetUSBSIL(gUSBSIL);
        gZOR8MeterBLL->SetUSBDetectList(gUSBDetectList);
        gZOR8MeterBLL->SetUSBDeviceList(gUSBDeviceList);
        gZOR8MeterBLL->SetLPInitControl(&gMeterControl);
        gZOR8MeterBLL->SetLPMeterControlList(gMeterControlList);
    }
    // The service layer reaches the other layers through its own bindings.
    if (gZOR8ControlUSL) {
        // The service layer receives a copy of the control pointers as they are at this moment.
        gZOR8ControlUSL->SetMainFormControls(fServiceControls());
        gZOR8ControlUSL->SetZOR8MeterBLL(gZOR8MeterBLL);
        gZOR8ControlUSL->SetCommHandle(gCommHandle);
        gZOR8ControlUSL->SetUSBSIL(gUSBSIL);
        gZOR8ControlUSL->SetMeterControlList(gMeterControlList);
        gZOR8ControlUSL->SetUSBDeviceList(gUSBDeviceList);
    }
    // A serial meter whose port went away is handled like an unplugged USB meter; a port still
    // being greeted or read is left to the detection, which closes it when it stays silent.
    if (gCommContainer)
        gCommContainer->SetOnComPortLostEvent([](const QString& ACommID) {
            // An unknown CommID, or a meter below Ready, is ignored. Otherwise the service layer
            // is told first and the port is closed afterwards.
            TMeterControl mc;
            if (!gMeterControlList || !gMeterControlList->TryGetValue(ACommID, mc) ||
                mc.AppRunState < AppRunStates::Ready)
                return;
            if (gZOR8ControlUSL) gZOR8ControlUSL->OnMainComPortLostEvent(ACommID);
            if (gCommContainer) gCommContainer->fCloseComPort(ACommID);
        });
}

// ---------------------------------------------------------------------------------------------
// First show

void TFormMain::showEvent(QShowEvent* AEvent) {
    // FormShow runs only on the first show; it checks FStartTag itself as well.
    QMainWindow::showEvent(AEvent);
    if (!FStartTag) FormShow();
}

void TFormMain::FormShow() {
    if (FStartTag) return;
    const TShowMsgEvent handler = DebugMsgHandler();
    if (FrameZOR8Meter1) {
        FrameZOR8Meter1->SetOnShowDebugMsg(handler);
        FrameZOR8Meter1->pInit();
    }
    if (gZOR8MeterBLL) {
        ActionEnglish->setVisible(gLanguageEnabled[0]);
        ActionChinese->setVisible(gLanguageEnabled[1]);
        ActionFrench->setVisible(gLanguageEnabled[2]);
        // For example, an ini language of Chinese with Chinese disabled leaves language at 0, and
        // English is then forced below.
        int language = 0;
        if (gIniDef.LanguageID == alChinese && gLanguageEnabled[1])
            language = alChinese;
        else if (gIniDef.LanguageID == alEnglish && gLanguageEnabled[0])
            language = alEnglish;
        else if (gIniDef.LanguageID == alFrench && gLanguageEnabled[2])
            language = alFrench;
        gSystemRunData.IsAutoScroll = true;
        gSystemRunData.IsShowData = true;
        // LanguageID stays 0 until a switch sets it; FormClose then keeps the ini language.
        gSystemRunData.LanguageID = 0;
        gSystemRunData.IsAutoSave = gIniDef.IsAutoSave;
        // The meter logic is bound to the window before the language switch and the prompt
        // handlers are set.
        gZOR8MeterBLL->pBindData(this);
        if (language == 0) {
            language = alEnglish;
            // English is shown even when disabled, because it is the language used when none of
            // the enabled ones matched.
            ActionEnglish->setVisible(true);
        }
        QPointer<TFormMain> self(this);
        const TShowPromptEvent prompt = [self](const QString& AText) {
            if (self) self->OnInitShowPromptEvent(AText);
        };
        if (gZOR8ControlUSL) {
            gZOR8ControlUSL->pSwitchLanguage(language);
            gZOR8ControlUSL->SetInitShowPromptEvent(prompt);
        }
        pReplaceTabCaptions();
        // After the service layer's own handler has switched the texts.
        for (QAction* a : {ActionEnglish, ActionChinese, ActionFrench})
            connect(a, &QAction::triggered, this, &TFormMain::pReplaceTabCaptions);
        gZOR8MeterBLL->SetOnShowDebugMsg(handler);
        gZOR8MeterBLL->SetInitShowPromptEvent(prompt);
        gZOR8MeterBLL->SetAppLanguageID(gSystemRunData.LanguageID);
        if (FStartRunOnShow) gZOR8MeterBLL->StartRun();
    }
    FStartTag = true;
    // Once the window is up: what journals kept from the last run is offered back.
    QTimer::singleShot(0, this, [this] { pOfferRecoveredRecordings(this, gZOR8ControlUSL); });

    bool ok = false;
    // ZOR8_AUTOSTART with a positive count starts auto run. ZOR8_AUTOSTART_METERS defaults to 1
    // when unset or not positive, and any ZOR8_AUTOSTOP other than "0", including none at all,
    // stops the meters at the end. For example, ZOR8_AUTOSTART=50 alone waits for one ready meter,
    // runs all, and stops once each meter has 50 pushes.
    const int samples = qEnvironmentVariableIntValue("ZOR8_AUTOSTART", &ok);
    if (ok && samples > 0) {
        FAutoRunSamples = samples;
        const int meters = qEnvironmentVariableIntValue("ZOR8_AUTOSTART_METERS", &ok);
        FAutoRunMeters = ok && meters > 0 ? meters : 1;
        FAutoRunStop = qEnvironmentVariable("ZOR8_AUTOSTOP") != QLatin1String("0");
        FAutoRunTimer = new QTimer(this);
        // pAutoRunTick polls every 200 ms until it stops the timer.
        FAutoRunTimer->setInterval(200);
        connect(FAutoRunTimer, &QTimer::timeout, this, &TFormMain::pAutoRunTick);
        FAutoRunTimer->start();
    }
}

// ---------------------------------------------------------------------------------------------
// Debug pane

TShowMsgEvent TFormMain::DebugMsgHandler() {
    // Handlers stored in long-lived layers hold a QPointer, so a line arriving after the window is
    // gone is dropped instead of reaching a freed object.
    QPointer<TFormMain> self(this);
    return [self](TColor AColorType, const QString& ACode, const QString& AMsgText) {
        if (self) self->OnMainShowDebugMsg(AColorType, ACode, AMsgText);
    };
}

void TFormMain::OnMainShowDebugMsg(TColor AColorType, const QString& ACode,
                                   const QString& AMsgText) {
    pShowDebugMsg(AColorType, ACode, AMsgText);
}

void TFormMain::pShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText) {
    // After FormClose every line is dropped.
    if (FExitTag) return;
    // The channel belongs to the main thread; a line from elsewhere is handed over, never drawn.
    if (QThread::currentThread() != thread()) {
        QPointer<TFormMain> self(this);
        // The queued copy calls this method again on the main thread, where it draws.
        QMetaObject::invokeMethod(
            this,
            [self, AColorType, ACode, AMsgText] {
                if (self) self->pShowDebugMsg(AColorType, ACode, AMsgText);
            },
            Qt::QueuedConnection);
        return;
    }
    try {
        const QString line =
            NowText() + QStringLiteral(": [") + ACode + QStringLiteral("] ") + AMsgText;
        // ZOR8_DEBUG_ECHO copies every line to stderr, whatever the debug level (test runs).
        static const bool echo = qEnvironmentVariableIsSet("ZOR8_DEBUG_ECHO");
        if (echo) fprintf(stderr, "%s\n", line.toUtf8().constData());
        // When the pane is full it is saved first, but only with the auto-save flag at debug level
        // 2 or 3; at other levels the old lines are cleared without a copy.
        if (RichEditDebug->LineCount() >= MaxDebugLines) {
            if (FAutoSaveToFileFlag &&
                (gSystemRunData.DebugLevel == 2 || gSystemRunData.DebugLevel == 3))
                pSaveDebugPane();
            RichEditDebug->Clear();
        }
        RichEditDebug->AppendLine(AColorType, line);
        // Red lines also go to the error log at ini debug levels 1 to 3.
        if (AColorType == clr::Red && FAutoSaveToFileFlag && gIniDef.DebugLevel >= 1 &&
            gIniDef.DebugLevel <= 3)
            TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QString(), line);
    } catch (const std::exception& e) {
        // On an exception the original message goes to the error log and the pane gets a line with
        // the exception text.
        const QString msg = ExceptionText(e);
        TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), QStringLiteral("Main.pShowDebugMsg"),
                                   AMsgText);
        RichEditDebug->AppendLine(
            AColorType, NowText() + QStringLiteral(": Main.pShowDebugMsg()-->Error,e.msg=[") + msg +
                            QStringLiteral("] "));
    }
}

void TFormMain::pReplaceTabCaptions() {
    QString noMeter, debug, more;
    // Any value other than English or French, including 0, gives the Chinese captions.
    switch (gSystemRunData.LanguageID) {
        case alEnglish:
            noMeter = QStringLiteral("No Meter");
            debug = QStringLiteral("Debug");
            more = QStringLiteral("More");
            break;
        case alFrench:
            noMeter = QStringLiteral("Aucun appareil");
            debug = QStringLiteral("Débogage");
            more = QStringLiteral("Plus");
            break;
        default:
            noMeter = QStringLiteral("无仪表");
            debug = QStringLiteral("调试");
            more = QStringLiteral("更多");
            break;
    }
    tsNoMeter->SetCaption(noMeter);
    tsDebug->SetCaption(debug);
    RichEditDebug->setAccessibleName(debug);
    // The buttons that show the menus and tools a narrow window has no room for.
    for (const char* name : {"qt_menubar_ext_button", "qt_toolbar_ext_button"})
        for (QToolButton* b : findChildren<QToolButton*>(QLatin1String(name)))
            b->setAccessibleName(more);
}

void TFormMain::pSaveDebugPane() {
    TCommonFunc::SaveToDebugText(RichEditDebug->ToRtf(), 4);
}

void TFormMain::OnMainCmdHandleEvent(const QString& ACommID, const TCmdHandleData& ACmdHandleData) {
    // Counts real-data pushes only between the auto run's start and its stop, and only for the
    // CommIDs registered at start; every event is then forwarded.
    if (FAutoRunStarted && !FAutoRunStopped && ACmdHandleData.CmdChar == ZOR8_PUSH_REAL_DATA &&
        FAutoRunSeen.contains(ACommID))
        ++FAutoRunSeen[ACommID];
    if (FOnCmdHandleEvent) FOnCmdHandleEvent(ACommID, ACmdHandleData);
}

void TFormMain::OnInitShowPromptEvent(const QString& AMsgText) {
    pSetNoMeterText(AMsgText);
}

void TFormMain::pSetNoMeterText(const QString& AText) {
    PanelNoMeter->setText(AText);
}

void TFormMain::USBGetMessage(int AWParam, int ALParam) {
    const QString tag = QStringLiteral("Main.USBGetMessage");
    // Received data is read by the USB layer; the three known errors are logged in their own
    // colours; other codes are ignored.
    if (AWParam == HID_RECE_DATA) {
        if (gUSBSIL) gUSBSIL->pHandleReceiveData();
    } else if (AWParam == HID_SHOW_ERROR) {
        switch (ALParam) {
            case ERR_HID_UNKONWN:
                pShowDebugMsg(clr::Fuchsia, tag,
                              QStringLiteral("[HID_SHOW_ERROR][ERR_HID_UNKONWN]."));
                break;
            case ERR_HID_OVERLAPPED_IN_READ:
                pShowDebugMsg(clr::Fuchsia, tag,
                              QStringLiteral("[HID_SHOW_ERROR][ERR_HID_OVERLAPPED_IN_READ]."));
                break;
            case ERR_HID_NO_LINKED_DEVICE:
                pShowDebugMsg(clr::Maroon, tag,
                              QStringLiteral("[HID_SHOW_ERROR][ERR_HID_NO_LINKED_DEVICE]."));
                break;
            default:
                break;
        }
    }
}

void TFormMain::BtnTestClick() {
    if (gZOR8ControlUSL) gZOR8ControlUSL->pTest();
}

// FClosed is set before close(), so closeEvent accepts at once without asking; the last save
// attempt runs after FormClose, and its count of lost recordings is kept in FLostAtSessionEnd.
void TFormMain::pCloseWithoutQuery() {
    if (!FClosed) {
        // Nobody is there to answer a box: the error log's own failures go to stderr.
        TCommonFunc::SetPrompter(nullptr);
        {
            // Told nowhere but the logs.
            const TSaveFailures::TGroup quiet(true);
            FormClose();
            FClosed = true;
        }
        FLostAtSessionEnd = pSaveAtSessionEnd();
    }
    close();
}

void TFormMain::AppHint(const QString& AHint) {
    // A hint is shown in blue; an empty one restores black and the stored prompt information.
    if (!AHint.isEmpty()) {
        PanelPrompt->setStyleSheet(QStringLiteral("color: #0000ff;"));
        PanelPrompt->setText(AHint);
    } else {
        PanelPrompt->setStyleSheet(QStringLiteral("color: #000000;"));
        PanelPrompt->setText(gSystemRunData.PromptInfo);
    }
}

void TFormMain::AppException(const QString& AMessage) {
    pShowDebugMsg(clr::Red, QStringLiteral("FormMain.AppException"), AMessage);
}

bool TFormMain::event(QEvent* AEvent) {
    // The HID event is consumed here and passed to USBGetMessage.
    if (AEvent->type() == HIDMessageEventType) {
        auto* e = static_cast<THidMessageEvent*>(AEvent);
        USBGetMessage(e->WParam, e->LParam);
        return true;
    }
    // Status tips go to the prompt panel and are consumed, so the status bar's own message does
    // not show them.
    if (AEvent->type() == QEvent::StatusTip) {
        AppHint(static_cast<QStatusTipEvent*>(AEvent)->tip());
        return true;
    }
    return QMainWindow::event(AEvent);
}

bool TFormMain::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Tool buttons carry their hint as tool tip; the prompt panel shows it as well, and it names
    // the buttons that no action names.
    if (AEvent->type() == QEvent::ToolTipChange) {
        if (auto* w = qobject_cast<QWidget*>(AWatched)) {
            w->setStatusTip(w->toolTip());
            // Buttons marked with kCaptionOfAction keep the name taken from their action.
            if (!w->property(kCaptionOfAction).toBool())
                w->setAccessibleName(w->toolTip().trimmed());
        }
    }
    // The event is still passed on; nothing is consumed here.
    return QMainWindow::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFormMain::closeEvent(QCloseEvent* AEvent) {
    // A close after the shut-down is accepted straight away.
    if (FClosed) {
        AEvent->accept();
        return;
    }
    // Both must succeed: the question answered with OK, and the unsaved recordings handled. The
    // sessions are null when the service layer is missing.
    if (!FormCloseQuery() ||
        !fSaveBeforeExit(this, gZOR8ControlUSL ? &gZOR8ControlUSL->Sessions() : nullptr)) {
        AEvent->ignore();
        return;
    }
    // The program ends: a log that cannot be written is said on stderr, no box holds it up.
    TCommonFunc::SetPrompter(nullptr);
    {
        // Whatever was not saved has been asked about: the pages' last saves find nothing new.
        const TSaveFailures::TGroup quiet(true);
        FormClose();
        // The failures collected during FormClose are taken and the result is dropped.
        TSaveFailures::Instance().fTake();
    }
    // Keeps the destructor and any later close from repeating the shut-down.
    FClosed = true;
    AEvent->accept();
}

bool TFormMain::FormCloseQuery() {
    // The dialog is deleted right after its answer; only 1 (BtnOK) lets the close go on.
    auto* dlg = new TFormCloseQuery(this);
    dlg->pSetName(gComponentTitleName);
    const int result = Prompter().ExecModal(dlg);
    delete dlg;
    return result == 1;
}

void TFormMain::FormClose() {
    // The port is written only when one is set and it differs from the stored default.
    if (!gSystemRunData.CurrComPort.isEmpty() &&
        gSystemRunData.CurrComPort != gIniDef.DefaultComPort) {
        gIniDef.DefaultComPort = gSystemRunData.CurrComPort;
        pWriteIniDefaultComPort(gIniDef);
    }
    gIniDef.IsAutoSave = gSystemRunData.IsAutoSave;
    // Before the first language switch there is no current language to keep.
    if (gSystemRunData.LanguageID != 0) gIniDef.LanguageID = gSystemRunData.LanguageID;
    pWriteIniLanguageAndAutoSave(gIniDef);

    // The timer stops first, so pAutoRunTick cannot run while the layers are being freed.
    if (FAutoRunTimer) FAutoRunTimer->stop();
    // The service layer ends its work before the ports are closed and the layers freed.
    if (gZOR8ControlUSL) gZOR8ControlUSL->pExit();
    if (gCommContainer) gCommContainer->pCloseAllComPort();
    pFreeLayers();

    delete gUSBDeviceList;
    gUSBDeviceList = nullptr;
    delete gReceDataQueue;
    gReceDataQueue = nullptr;
    delete gUSBDetectList;
    gUSBDetectList = nullptr;
    // The lists go after the layers, which use them until they are deleted.
    FreeMeterControlList();

    // The last line before FExitTag silences the pane, so the final save below includes it.
    pShowDebugMsg(clr::Blue, QLatin1String(kTag),
                  NowText() + QStringLiteral(" ---> 程序退出运行!"));
    FExitTag = true;
    if (FAutoSaveToFileFlag && (gSystemRunData.DebugLevel == 2 || gSystemRunData.DebugLevel == 3))
        pSaveDebugPane();
}

void TFormMain::pFreeLayers() {
    // Everything that can still run (timers, USB reader threads, hot-plug) stops before the
    // lists and records it uses are freed.
    if (gUSBSIL) {
        // The hot-plug callbacks are cleared and the devices closed before any layer is deleted.
        gUSBSIL->SetOnUSBArrival(nullptr);
        gUSBSIL->SetOnUSBRemove(nullptr);
        gUSBSIL->pHid_CloseAllDevice();
    }
    // The service layer goes first: it owns the meter pages, whose timers use the layers below.
    delete gZOR8ControlUSL;
    // Each pointer is set to null, so later checks such as those in pBindBLLData or pAutoRunTick
    // skip the freed layer.
    gZOR8ControlUSL = nullptr;
    delete gZOR8MeterBLL;
    gZOR8MeterBLL = nullptr;
    delete gMeterDataHandleBLL;
    gMeterDataHandleBLL = nullptr;
    delete gCommHandle;
    gCommHandle = nullptr;
    delete gCommContainer;
    gCommContainer = nullptr;
    delete gUSBSIL;
    gUSBSIL = nullptr;
    delete gDictBLL;
    gDictBLL = nullptr;
}

// Runs in stages: it waits for ready meters, starts Run All, counts until every meter has the
// sample count, then either reports "reached" or stops all and reports "stopped".
void TFormMain::pAutoRunTick() {
    const QString tag = QStringLiteral("FormMain.AutoRun");
    if (!gZOR8ControlUSL) return;
    if (!FAutoRunStarted) {
        QStringList ready;
        for (int i = 0; i < USL_TAB_COUNT; ++i) {
            const TZOR8TabControlData& rec = gZOR8ControlUSL->TabControlData(i);
            // A tab counts as ready when it is a meter with a CommID, run mode 2 and run state 0.
            if (rec.ControlType == ControlType_METER && !rec.CommID.isEmpty() &&
                rec.MeterRunMode == 2 && rec.MeterRunState == 0)
                ready << rec.CommID;
        }
        // It keeps polling until at least FAutoRunMeters are ready and Run All is enabled; with 2
        // meters wanted and one ready, it simply returns.
        if (ready.size() < FAutoRunMeters || !ActionRunAll->isEnabled()) return;
        FAutoRunStarted = true;
        // Counters start at 0, and OnMainCmdHandleEvent increments only these ids.
        for (const QString& id : ready) FAutoRunSeen[id] = 0;
        pAutoRunReport(QStringLiteral("started ") + ready.join(QLatin1Char(' ')));
        pShowDebugMsg(clr::Blue, tag,
                      QStringLiteral("Run All on %1 meter(s) for %2 samples.")
                          .arg(ready.size())
                          .arg(FAutoRunSamples));
        ActionRunAll->trigger();
        return;
    }
    if (FAutoRunStopped || FAutoRunReached) return;
    // Every registered meter must reach FAutoRunSamples; the map holds at least one id, because
    // FAutoRunMeters is at least 1.
    for (int seen : FAutoRunSeen)
        if (seen < FAutoRunSamples) return;
    // Without auto stop the meters keep running; only the report is written and the timer stopped.
    if (!FAutoRunStop) {
        FAutoRunReached = true;
        FAutoRunTimer->stop();
        pAutoRunReport(QStringLiteral("reached %1").arg(FAutoRunSamples));
        return;
    }
    // When Stop All is not yet enabled, the next tick tries again.
    if (!ActionStopAll->isEnabled()) return;
    FAutoRunStopped = true;
    FAutoRunTimer->stop();
    pShowDebugMsg(clr::Blue, tag, QStringLiteral("Stop All."));
    pAutoRunReport(QStringLiteral("stopped"));
    ActionStopAll->trigger();
}

void TFormMain::pAutoRunReport(const QString& AText) {
    // Progress for the program that started this one (tests wait for these lines).
    const QByteArray line = "zor8-lab: autorun " + AText.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}
