/*
 * Drives the main window's actions, tool buttons, menus and status-bar labels, using only the copy
 * of TMainFormControls stored by SetControls, so SetControls must run before any other call. Every
 * enable goes through the two pEnable overloads, which skip a null control. pEnableFor picks a set
 * of controls by control type. pApplyActionRequest maps a page's numeric request onto an action
 * and its button through a table of member pointers. pReplaceTexts reads captions and hints by
 * field name from gAppMenuName and gHintPrompt, so a name that is not found yields an empty text.
 */
#include "uMainFormActions.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

#include "uAppDataDef.h"
#include "uPublic.h"
#include "uRunDataViewKinds.h"

namespace {
using C = TMainFormControls;

// What a page's action request with this number enables or disables (no button: nullptr).
struct TActionRequestBinding {
    int32_t ActionID;
    // A pointer to a member of TMainFormControls, applied to the stored copy as F.*Action, so the
    // table needs no object of its own.
    QPointer<QAction> C::*Action;
    QPointer<QAbstractButton> C::*Button;
};

// The whole table is scanned on each request. IDs 6 and 7 both drive Exit, and 14 has no entry, so
// a request with 14, or with any number not listed, changes nothing.
constexpr TActionRequestBinding cActionRequestBindings[] = {
    {1, &C::ActionOpenCsvFile, &C::sbOpenCSVFile},
    {2, &C::ActionOpen, &C::sbOpen},
    {3, &C::ActionSave, &C::sbSave},
    {4, &C::ActionSaveAs, nullptr},
    {5, &C::ActionSaveAll, &C::sbSaveAll},
    {6, &C::ActionExit, &C::sbExit},
    {7, &C::ActionExit, &C::sbExit},
    {8, &C::ActionCOMSetup, nullptr},
    {9, &C::ActionTimeCal, nullptr},
    {10, &C::ActionSetChColor, nullptr},
    {11, &C::ActionRun, &C::sbRun},
    {12, &C::ActionRunAll, &C::sbRunAll},
    {13, &C::ActionStop, &C::sbStop},
    {15, &C::ActionDownload, &C::sbDownload},
    {16, &C::ActionSetup, &C::sbSetup},
    {17, &C::ActionCalibrationZOR, &C::sbCalibration},
    {18, &C::ActionSaveCalibrationData, nullptr},
    {19, &C::ActionLoadDefaultCalibrationData, nullptr},
    {20, &C::ActionClearZORMemory, nullptr},
    {21, &C::ActionAboutZOR, nullptr},
    {22, &C::ActionUpdate, nullptr},
};

// An action's caption field of TAppMenuName and hint field of THintPrompt (nullptr keeps the
// hint).
struct TActionText {
    QPointer<QAction> C::*Action;
    const char* Caption;
    const char* Hint;
};

// ActionSetChColor is not listed because pReplaceTexts handles it on its own. An entry with a null
// Hint leaves the action's tooltip and status tip as they were.
constexpr TActionText cActionTexts[] = {
    {&C::ActionOpenCsvFile, "mOpenCsvFile", "mOpenCsvFile"},
    {&C::ActionCloseCsvFile, "mCloseCsvFile", "mCloseCsvFile"},
    {&C::ActionOpen, "mOpen", "mOpen"},
    {&C::ActionSave, "mSave", "mSave"},
    {&C::ActionSaveAs, "mSaveAs", "mSaveAs"},
    {&C::ActionSaveAll, "mSaveAll", "mSaveAll"},
    {&C::ActionExit, "mExit", "mExit"},
    {&C::ActionTimeCal, "mTimeCal", "mTimeCal"},
    {&C::ActionRun, "mRun", "mRun"},
    {&C::ActionRunAll, "mRunAll", "mRunAll"},
    {&C::ActionStop, "mStop", "mStop"},
    {&C::ActionStopAll, "mStopAll", "mStopAll"},
    {&C::ActionDownload, "mDownload", "mDownload"},
    {&C::ActionSetup, "mSetup", "mSetup"},
    {&C::ActionSaveCalibrationData, "mSaveCalibrationData", "mSaveCalibrationData"},
    {&C::ActionLoadDefaultCalibrationData, "mLoadDefaultCalibrationData",
     "mLoadDefaultCalibrationData"},
    {&C::ActionCalibrationZOR, "mCalibrationZOR", "mCalibrationZOR"},
    {&C::ActionClearZORMemory, "mClearZORMemory", "mClearZORMemory"},
    {&C::ActionFactorySetting, "mFactorySetting", "mFactorySetting"},
    {&C::ActionAboutZOR, "mAboutZOR", "mAboutZOR"},
    {&C::ActionAboutZORLab, "mAboutZORLab", "mAboutZORLab"},
    {&C::ActionEnglish, "mEnglish", "mEnglish"},
    {&C::ActionChinese, "mChinese", "mChinese"},
    {&C::ActionDelete, "mDelete", "mDelete"},
    {&C::ActionCOMSetup, "mComSetup", "mComSetup"},
    {&C::ActionAutoSave, "mAutoSave", nullptr},
    {&C::ActionFrench, "mFrench", nullptr},
    {&C::ActionUpdate, "mOnlineUpdate", nullptr},
};

// A menu and the field of its caption and hint ("mFile" for "miFile").
struct TMenuText {
    QPointer<QMenu> C::*Menu;
    const char* Field;
};

// The same field name is looked up twice: in gAppMenuName for the title and in gHintPrompt for the
// hints of the menu's own action.
constexpr TMenuText cMenuTexts[] = {
    {&C::miFile, "mFile"},         {&C::miTools, "mTools"},
    {&C::miZOR, "mZOR"},           {&C::miCalibration, "mCalibration"},
    {&C::miLanguage, "mLanguage"}, {&C::miHelp, "mHelp"},
};

// A tool button and its hint field of THintPrompt.
struct TButtonHint {
    QPointer<QAbstractButton> C::*Button;
    const char* Hint;
};

// The hint keys are looked up as written, and one differs in case from its member: sbCloseCsvFile
// reads "sbCloseCSVFile". Buttons get a tooltip only, not a status tip.
constexpr TButtonHint cButtonHints[] = {
    {&C::sbOpenCSVFile, "sbOpenCSVFile"},
    {&C::sbCloseCsvFile, "sbCloseCSVFile"},
    {&C::sbOpen, "sbOpen"},
    {&C::sbSave, "sbSave"},
    {&C::sbSaveAll, "sbSaveAll"},
    {&C::sbRun, "sbRun"},
    {&C::sbRunAll, "sbRunAll"},
    {&C::sbStop, "sbStop"},
    {&C::sbStopAll, "sbStopAll"},
    {&C::sbCalibration, "sbCalibration"},
    {&C::sbDownload, "sbDownload"},
    {&C::sbExit, "sbExit"},
    {&C::sbSetup, "sbSetup"},
};

// Returns an empty QString when fFindTextField returns null, so a misspelt field blanks the
// caption instead of failing.
template <class TRecord>
QString FieldText(const TRecord& ARecord, const char* AField) {
    const QString* text = fFindTextField(ARecord, AField);
    return text ? *text : QString();
}

// Tooltip and status tip get the same text, so the hover text and the status-bar text agree.
void SetHint(QAction* AAction, const QString& AHint) {
    AAction->setToolTip(AHint);
    AAction->setStatusTip(AHint);
}
}  // namespace

// Each QPointer copied here turns null when its widget is destroyed, so the null checks in every
// method also skip controls deleted later. Plain text makes the two panels show any markup in
// later pShowPrompt or pShowStatus text literally.
void TMainFormActions::SetControls(const TMainFormControls& AControls) {
    F = AControls;
    if (F.PanelStatus) F.PanelStatus->setTextFormat(Qt::PlainText);
    if (F.PanelPrompt) F.PanelPrompt->setTextFormat(Qt::PlainText);
}

void TMainFormActions::pEnable(QAction* AAction, bool AEnabled) {
    if (AAction) AAction->setEnabled(AEnabled);
}

void TMainFormActions::pEnable(QAbstractButton* AButton, bool AEnabled) {
    if (AButton) AButton->setEnabled(AEnabled);
}

// The actions list holds Run and Stop but not RunAll or StopAll. Of those two, only the buttons
// follow AEnabled here; ActionRunAll and ActionStopAll are set by pEnableRunAllStopAll or
// pEnableFor.
void TMainFormActions::pEnableMeterControls(bool AEnabled) {
    for (QAbstractButton* b :
         {F.sbSave.data(), F.sbSaveAll.data(), F.sbRun.data(), F.sbStop.data(), F.sbDownload.data(),
          F.sbCalibration.data(), F.sbRunAll.data(), F.sbStopAll.data(), F.sbSetup.data()})
        pEnable(b, AEnabled);
    for (QAction* a :
         {F.ActionTimeCal.data(), F.ActionSetChColor.data(), F.ActionRun.data(),
          F.ActionStop.data(), F.ActionSave.data(), F.ActionSaveAs.data(), F.ActionSaveAll.data(),
          F.ActionDownload.data(), F.ActionCalibrationZOR.data(),
          F.ActionSaveCalibrationData.data(), F.ActionLoadDefaultCalibrationData.data(),
          F.ActionSetup.data(), F.ActionClearZORMemory.data(), F.ActionAboutZOR.data()})
        pEnable(a, AEnabled);
}

// A null entry in RunDataButtons is skipped by pEnable.
void TMainFormActions::pEnableRunDataButtons(bool AEnabled) {
    for (QAbstractButton* b : F.RunDataButtons) pEnable(b, AEnabled);
}

// Only enables. In the no-meter case, pEnableFor pairs it with pEnableMeterControls(false); the
// two sets share no control, so their order does not matter.
void TMainFormActions::pEnableNoMeterControls() {
    pEnable(F.ActionExit, true);
    pEnable(F.sbExit, true);
    pEnable(F.sbOpenCSVFile, true);
    pEnable(F.ActionOpenCsvFile, true);
    pEnable(F.sbOpen, true);
    pEnable(F.ActionOpen, true);
    pEnable(F.ActionCOMSetup, true);
    pEnable(F.ActionAboutZORLab, true);
}

// Each case sets only the controls it names, and every other control keeps the state earlier calls
// left. ControlType_NONE and unknown values change nothing.
void TMainFormActions::pEnableFor(int32_t AControlType) {
    switch (AControlType) {
        case ControlType_NO_METER:
            pEnableNoMeterControls();
            pEnableMeterControls(false);
            pEnable(F.ActionUpdate, false);
            pEnable(F.sbCloseCsvFile, false);
            pEnable(F.ActionCloseCsvFile, false);
            pEnable(F.ActionRunAll, false);
            pEnable(F.ActionStopAll, false);
            break;
        case ControlType_METER:
            pEnableMeterControls(true);
            pEnableRunDataButtons(true);
            pEnable(F.ActionCOMSetup, true);
            pEnable(F.ActionAboutZORLab, true);
            pEnable(F.ActionUpdate, true);
            break;
        case ControlType_CSV_FILE:
            pEnableRunDataButtons(true);
            pEnable(F.ActionCOMSetup, true);
            pEnable(F.ActionAboutZORLab, true);
            pEnable(F.ActionUpdate, false);
            break;
        // A USB test page turns off the run-data buttons and About ZORLab but keeps the COM setup
        // available.
        case ControlType_TEST_USB:
            pEnable(F.ActionCOMSetup, true);
            pEnableRunDataButtons(false);
            pEnable(F.ActionAboutZORLab, false);
            pEnable(F.ActionUpdate, false);
            break;
        default:
            break;
    }
}

// Pairs each action with its button so the menu and the toolbar always agree.
void TMainFormActions::pEnableRunAllStopAll(bool ARunAll, bool AStopAll) {
    pEnable(F.ActionRunAll, ARunAll);
    pEnable(F.sbRunAll, ARunAll);
    pEnable(F.ActionStopAll, AStopAll);
    pEnable(F.sbStopAll, AStopAll);
}

// For example, AOpen true disables both open controls and enables both close controls; false does
// the reverse.
void TMainFormActions::pEnableCsvFileActions(bool AOpen) {
    pEnable(F.sbOpenCSVFile, !AOpen);
    pEnable(F.ActionOpenCsvFile, !AOpen);
    pEnable(F.sbCloseCsvFile, AOpen);
    pEnable(F.ActionCloseCsvFile, AOpen);
}

// Request 11 with false disables ActionRun and sbRun. Request 4 has a null button, so only
// ActionSaveAs changes.
void TMainFormActions::pApplyActionRequest(int32_t AActionID, bool AEnabled) {
    for (const TActionRequestBinding& b : cActionRequestBindings) {
        if (b.ActionID != AActionID) continue;
        pEnable(F.*b.Action, AEnabled);
        if (b.Button) pEnable(F.*b.Button, AEnabled);
    }
}

void TMainFormActions::pShowPrompt(const QString& AText) {
    if (F.PanelPrompt) F.PanelPrompt->setText(AText);
}

void TMainFormActions::pShowStatus(const QString& AText) {
    if (F.PanelStatus) F.PanelStatus->setText(AText);
}

void TMainFormActions::pReplaceTexts() {
    // The two status-bar titles come from gComponentTitleName, not from the menu or hint records.
    if (F.PanelStatusTitle) F.PanelStatusTitle->setText(gComponentTitleName.pStatus);
    if (F.PanelPromptTitle) F.PanelPromptTitle->setText(gComponentTitleName.pPrompt);
    for (const TMenuText& t : cMenuTexts) {
        QMenu* menu = F.*t.Menu;
        if (!menu) continue;
        menu->setTitle(FieldText(gAppMenuName, t.Field));
        SetHint(menu->menuAction(), FieldText(gHintPrompt, t.Field));
    }
    for (const TActionText& t : cActionTexts) {
        QAction* action = F.*t.Action;
        if (!action) continue;
        action->setText(FieldText(gAppMenuName, t.Caption));
        if (t.Hint) SetHint(action, FieldText(gHintPrompt, t.Hint));
    }
    // Its hint is its caption: the hint record has none of its own.
    if (QAction* action = F.ActionSetChColor) {
        action->setText(gAppMenuName.mSetChColor);
        SetHint(action, gAppMenuName.mSetChColor);
    }
    for (const TButtonHint& h : cButtonHints)
        if (QAbstractButton* b = F.*h.Button) b->setToolTip(FieldText(gHintPrompt, h.Hint));
    // Buttons and view kinds are paired by position, and the loop stops at the shorter list. Extra
    // buttons keep their tooltip, and extra view kinds go unused.
    const std::span<const TRunDataViewKind> views = fRunDataViewKinds();
    for (size_t i = 0; i < views.size() && i < F.RunDataButtons.size(); ++i)
        if (QAbstractButton* b = F.RunDataButtons[i]) b->setToolTip(views[i].Hint());
}
