#pragma once
// The main window's controls as the service layer drives them: which actions and tool buttons
// are enabled for the page in front and for what a page asks, the two panels of the status bar,
// and the texts of the menus, actions and buttons in the current language. It stands apart from
// the service layer because it is the only part that knows the window's widgets: the window
// hands them over in a TMainFormControls when it makes the service layer, and nothing here looks
// a control up by its name, so renaming one for accessibility breaks no binding.

#include <QPointer>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QWidget;
class TPageControl;
class TTabSheet;

// Control types of a tab record and of the page in front.
inline constexpr int32_t ControlType_NONE = 0;
inline constexpr int32_t ControlType_NO_METER = 1;  // only in the page-in-front record
inline constexpr int32_t ControlType_METER = 2;
inline constexpr int32_t ControlType_CSV_FILE = 3;
inline constexpr int32_t ControlType_TEST_USB = 4;

inline constexpr int USL_TAB_COUNT = 6;

// What the main window hands the service layer. A control the window does not have stays null
// and is passed over.
struct TMainFormControls {
    QPointer<QWidget> MainForm;  // parent of the dialogs
    QPointer<QLabel> PanelStatusTitle, PanelStatus, PanelPromptTitle, PanelPrompt;
    QPointer<TPageControl> PageControl;
    std::array<QPointer<TTabSheet>, USL_TAB_COUNT> TabSheetMeter;
    QPointer<TTabSheet> TabSheetNoMeter;
    QPointer<QAction> ActionOpenCsvFile, ActionCloseCsvFile, ActionOpen, ActionSave, ActionSaveAs,
        ActionSaveAll, ActionAutoSave, ActionExit, ActionDownload, ActionCOMSetup, ActionTimeCal,
        ActionSetChColor, ActionRun, ActionRunAll, ActionStop, ActionStopAll, ActionCalibrationZOR,
        ActionSetup, ActionSaveCalibrationData, ActionLoadDefaultCalibrationData,
        ActionClearZORMemory, ActionFactorySetting, ActionAboutZOR, ActionAboutZORLab,
        ActionEnglish, ActionChinese, ActionFrench, ActionDelete, ActionUpdate;
    QPointer<QAbstractButton> sbOpenCSVFile, sbCloseCsvFile, sbOpen, sbSave, sbSaveAll, sbRun,
        sbRunAll, sbStop, sbStopAll, sbCalibration, sbDownload, sbExit, sbSetup;
    // A button per view of the run data, in the order of fRunDataViewKinds() (uRunDataViewKinds.h).
    std::vector<QPointer<QAbstractButton>> RunDataButtons;
    QPointer<QMenu> miFile, miTools, miZOR, miCalibration, miLanguage, miHelp;
};

class TMainFormActions {
public:
    // Prompts and status texts may carry names from a meter: the panels show plain text only.
    void SetControls(const TMainFormControls& AControls);
    const TMainFormControls& Controls() const { return F; }

    static void pEnable(QAction* AAction, bool AEnabled);
    static void pEnable(QAbstractButton* AButton, bool AEnabled);
    // The actions and buttons for the kind of page that came to the front (ControlType_*).
    void pEnableFor(int32_t AControlType);
    void pEnableMeterControls(bool AEnabled);
    void pEnableRunDataButtons(bool AEnabled);
    void pEnableNoMeterControls();
    void pEnableRunAllStopAll(bool ARunAll, bool AStopAll);
    // Opening the CSV-file page is offered while it is closed, closing it while it is open.
    void pEnableCsvFileActions(bool AOpen);
    // What a page's action request with this number enables or disables.
    void pApplyActionRequest(int32_t AActionID, bool AEnabled);

    void pShowPrompt(const QString& AText);
    void pShowStatus(const QString& AText);
    // Menus, actions, tool-button hints and the status-bar titles in the current language.
    void pReplaceTexts();

private:
    TMainFormControls F;
};
