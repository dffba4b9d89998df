#pragma once
// The main window: creates every layer once and binds them, shows the meter pages, the debug pane
// and the status panels, receives the USB hand-over message, holds the reply pointer of the open
// dialog and shuts everything down in order when it closes.
//
// Every component carries its name as objectName (the tool buttons' pictures are chosen by it,
// tests find controls by it). The service layer looks nothing up by name: it is handed the
// controls it drives in a TMainFormControls (fServiceControls).
//
// One class of about 1,000 lines: the window's own components, menus and closing order; the meter
// pages and the debug pane are classes of their own.

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <array>
#include <vector>

#include "uBaseDef.h"
#include "uCommHandle.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolBar;
class QTimer;
class QToolButton;
class QRadioButton;
class TDebugPane;
class TFrameZOR8Meter;
class TPageControl;
class TTabSheet;
struct TMainFormControls;

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    // Runs FormCreate: every layer exists and is bound when the constructor returns.
    explicit TFormMain(QWidget* AParent = nullptr);
    ~TFormMain() override;

    // ---- State --------------------------------------------------------------------------------
    bool FStartTag = false;            // the first-show work has run
    bool FExitTag = false;             // closing: the debug pane takes no more lines
    bool FAutoSaveToFileFlag = false;  // creation finished: pane saving and error log allowed
    // Tests clear it to bind and switch the language at the first show without starting
    // device detection.
    bool FStartRunOnShow = true;
    // Line limit of the debug pane: past it the pane is saved (debug levels 2, 3) and cleared.
    static constexpr int MaxDebugLines = 3000;

    // ---- Handlers handed out -------------------------------------------------------------------
    void OnMainShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText);
    // OnMainShowDebugMsg as an event value; it does nothing once this window is gone.
    TShowMsgEvent DebugMsgHandler();
    void OnInitShowPromptEvent(const QString& AMsgText);
    void pSetNoMeterText(const QString& AText);

    // The debug pane's entry: one line "yyyy-mm-dd hh:mm:ss: [code] text" in the colour.
    void pShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText);

    // The USB layer's hand-over message (HID_RECE_DATA / HID_SHOW_ERROR).
    void USBGetMessage(int AWParam, int ALParam);
    void BtnTestClick();
    // Closes the window the ordered way without asking (end of the session, a signal).
    void pCloseWithoutQuery();
    // Recordings that a session end could neither save nor hand over.
    int fLostAtSessionEnd() const { return FLostAtSessionEnd; }
    // The hint shown in the prompt panel: blue when not empty, else the prompt text in black.
    void AppHint(const QString& AHint);
    // An exception that reached the event loop.
    void AppException(const QString& AMessage);

    // ---- Components ---------------------------------------------------------------------------
    TPageControl* pcMain = nullptr;
    TTabSheet* tsNoMeter = nullptr;
    QLabel* PanelNoMeter = nullptr;
    TTabSheet* TabSheetMeter1 = nullptr;
    TTabSheet* TabSheetMeter2 = nullptr;
    TTabSheet* TabSheetMeter3 = nullptr;
    TTabSheet* TabSheetMeter4 = nullptr;
    TTabSheet* TabSheetMeter5 = nullptr;
    TTabSheet* TabSheetMeter6 = nullptr;
    std::array<TTabSheet*, 6> TabSheetMeter{};
    QPointer<TFrameZOR8Meter> FrameZOR8Meter1;
    TTabSheet* tsDebug = nullptr;
    QWidget* PanelDebug = nullptr;
    TDebugPane* RichEditDebug = nullptr;
    QPushButton* BtnTest = nullptr;
    QComboBox* cbbTestCmdType = nullptr;
    QComboBox* cbbDataType = nullptr;
    QLineEdit* EditCharData = nullptr;
    QGroupBox* rgCmdType = nullptr;
    QPushButton* BtnSendTest = nullptr;
    QPushButton* BtnSendErrCmd = nullptr;

    QToolBar* sCoolBar1 = nullptr;
    QToolButton *sbExit = nullptr, *sbOpenCSVFile = nullptr, *sbOpen = nullptr, *sbSave = nullptr,
                *sbStop = nullptr, *sbRun = nullptr, *sbCalibration = nullptr,
                *sbDownload = nullptr, *sbSaveAll = nullptr, *sbStopAll = nullptr,
                *sbRunAll = nullptr, *sbSetup = nullptr, *sbCloseCsvFile = nullptr;
    // A button per view of the run data ("sbRunDataLine", ...), in the order of
    // fRunDataViewKinds().
    std::vector<QToolButton*> sbRunData;

    QLabel* PanelStatusTitle = nullptr;
    QLabel* PanelStatus = nullptr;
    QLabel* PanelPromptTitle = nullptr;
    QLabel* PanelPrompt = nullptr;

    QAction *ActionOpenCsvFile = nullptr, *ActionCloseCsvFile = nullptr, *ActionOpen = nullptr,
            *ActionSave = nullptr, *ActionSaveAs = nullptr, *ActionSaveAll = nullptr,
            *ActionAutoSave = nullptr, *ActionExit = nullptr, *ActionAutoScroll = nullptr,
            *ActionCOMSetup = nullptr, *ActionTimeCal = nullptr, *ActionRun = nullptr,
            *ActionRunAll = nullptr, *ActionStop = nullptr, *ActionStopAll = nullptr,
            *ActionDownload = nullptr, *ActionSetup = nullptr, *ActionClearZORMemory = nullptr,
            *ActionAboutZOR = nullptr, *ActionAboutZORLab = nullptr, *ActionEnglish = nullptr,
            *ActionChinese = nullptr, *ActionFrench = nullptr, *ActionSaveCalibrationData = nullptr,
            *ActionLoadDefaultCalibrationData = nullptr, *ActionCalibrationZOR = nullptr,
            *ActionDelete = nullptr, *ActionShowData = nullptr, *ActionFactorySetting = nullptr,
            *ActionUpdate = nullptr, *ActionSetChColor = nullptr;

    QMenu *miFile = nullptr, *miTools = nullptr, *miZOR = nullptr, *miCalibration = nullptr,
          *miLanguage = nullptr, *miHelp = nullptr;

private:
    // The controls the service layer drives.
    TMainFormControls fServiceControls();

protected:
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void pCreateComponents();
    void pCreateActions();
    void pCreateMenus();
    void pCreateToolBar();
    void pCreateStatusBar();
    void pCreatePages();

    void FormCreate();
    void pPreInit();
    void pBindBLLData();
    void FormShow();
    // True when the user confirmed the close.
    bool FormCloseQuery();
    void FormClose();
    // Stops and frees every layer before the shared lists they use.
    void pFreeLayers();
    void pSaveDebugPane();
    // Captions of the no-meter and debug tabs, and names of the controls the text records hold
    // no caption for, in the current language.
    void pReplaceTabCaptions();
    void pAutoRunTick();
    void pAutoRunReport(const QString& AText);

    bool FClosed = false;
    int FLostAtSessionEnd = 0;
    // Automatic run for tests and demonstrations (ZOR8_AUTOSTART=N, ZOR8_AUTOSTART_METERS=M):
    // once M meter pages report ready, Run All; once every started meter has pushed N samples,
    // Stop All (or only report it, with ZOR8_AUTOSTOP=0). Progress goes to stdout.
    int FAutoRunSamples = 0;
    int FAutoRunMeters = 1;
    QMap<QString, int> FAutoRunSeen;
    bool FAutoRunStarted = false;
    bool FAutoRunStopped = false;
    bool FAutoRunStop = true;
    bool FAutoRunReached = false;
    QTimer* FAutoRunTimer = nullptr;
};

// The program's main window (nullptr until created, and again after it is destroyed).
extern TFormMain* FormMain;
