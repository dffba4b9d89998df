/*
 * Edits the trigger row of the extended-function block. One radio group picks time start or
 * over-limit, another arms or disarms the trigger, and a stacked widget shows either the time
 * pickers or the limit controls. pInit stores the block, sensor types and channel 1 settings and
 * fills the lists; pShow then draws the row and records in FShown what each control showed.
 * IsChanged, fCheckInput and ExtFuncConfigData measure the controls against FShown and FMeterRow.
 * Choosing another kind, or a change to channel 1, sets FReset, and ExtFuncConfigData lays the
 * user's edits over the meter's row or over the chosen kind's defaults.
 */
#include "uFrameZORTrigger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <cstring>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uCommonSensorFunc.h"
#include "uListControls.h"
#include "uNumberEdit.h"
#include "uPublic.h"
#include "uSensorPageCommon.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

namespace {

using TTitle = QString TComponentTitleName::*;

// The limits show 5 decimals and the delay 2; these counts are used every time the edits are
// filled (pShow, a kind change, a channel 1 change), so the edits always show the same precision.
constexpr int kLimitDecimals = 5;
constexpr int kDelayDecimals = 2;

// Each label is appended to AAll as it is made; pSetCaptions pairs FLabels with cLabelTitles by
// position, so the order of the calls in the build functions is the order of the captions.
QLabel* CaptionLabel(QWidget* AParent, const char* AName, QList<QLabel*>& AAll) {
    auto* l = Named(new QLabel(AParent), AName);
    AAll << l;
    return l;
}

// AUnix is cut to 32 bits before conversion, like the row's time fields that are written as
// int32_t; pInit's fNow() plus two hours also passes through this cut.
void SetDateTime(QDateEdit* ADate, QTimeEdit* ATime, int64_t AUnix) {
    const QDateTime at = UnixTimeToDateTime(int32_t(AUnix));
    ADate->setDate(at.date());
    ATime->setTime(at.time());
}

// Both filling the row and comparing with FShown go through this conversion, so both sides of each
// comparison come from the same arithmetic.
int32_t UnixOf(const QDateEdit* ADate, const QTimeEdit* ATime) {
    return DateTimeToUnixTime(MakeStdDateTime(ADate->date(), ATime->time()));
}

// The captions of the page's labels, in the order they are made.
const TTitle cLabelTitles[] = {
    &TComponentTitleName::Trg_Time_LabelStartTime,
    &TComponentTitleName::Trg_Time_LabelStopMode,
    &TComponentTitleName::Trg_Over_rbTimeEnd,
    &TComponentTitleName::Trg_Over_LabelTriggerSignal,
    &TComponentTitleName::Trg_Over_LabelLimitType,
    &TComponentTitleName::Trg_Over_LabelSensorType,
    &TComponentTitleName::Trg_Over_LabelSensorUnit,
    &TComponentTitleName::Trg_Over_LabelHighLimit,
    &TComponentTitleName::Trg_Over_LabelLowLimit,
    &TComponentTitleName::Trg_Over_LabelStopRecording,
    &TComponentTitleName::Trg_Over_rbDelayEnd,
    &TComponentTitleName::Trg_Over_LabelUnits,
};

// The fields channel 1 sets in an over-limit row. The kind of trigger, its timing and its armed
// state (DefIsValid) are the meter's or the user's, never a default.
void OverLimitDefaults(TTriggerModeData& ARow, const TZOR8ChannelRunConfigData& AChannel1) {
    // Limits, sensor type and unit class are copied from channel 1's run settings, so
    // pShowOverTheLimit then shows channel 1's values in the limit edits, the sensor list and the
    // unit label.
    ARow.TriggerModeID = triggerwatch::Channel1Or2;
    ARow.TriggerTypeID = triggerlimit::Either;
    ARow.SensorUpperLimit = AChannel1.AlarmUpperLimit;
    ARow.SensorLowerLimit = AChannel1.AlarmLowerLimit;
    ARow.SensorTypeID = AChannel1.SensorTypeID;
    ARow.SensorUnitClass = AChannel1.SettingUnitClass;
    // Stop after a delay is the only stop mode the over-limit view offers; pShowOverTheLimit sets
    // it again whenever it draws the row.
    ARow.TriggerStopMode = TRIGGER_STOP_AFTER_DELAY;
}

}  // namespace

// pBuild must come first: pSetCaptions uses every control that pBuild and its helpers create.
TFrameZORTrigger::TFrameZORTrigger(QWidget* AParent) : TSetupPage(AParent) {
    setObjectName(QStringLiteral("FrameZORTrigger"));
    pBuild();
    pSetCaptions();
}

void TFrameZORTrigger::pBuild() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    rgTriggerMode = Named(new TRadioGroup(this), "rgTriggerMode");
    rgTriggerMode->SetColumns(2);
    rgTriggerControl = Named(new TRadioGroup(this), "rgTriggerControl");
    rgTriggerControl->SetColumns(2);
    top->addWidget(rgTriggerMode, 1);
    top->addWidget(rgTriggerControl, 1);
    root->addLayout(top);
    pcTrigger = Named(new QStackedWidget(this), "pcTrigger");
    pcTrigger->addWidget(pBuildTimeStart());
    pcTrigger->addWidget(pBuildOverTheLimit());
    root->addWidget(pcTrigger);
    root->addStretch(1);
    pAddButtons(root, setupbtn::EnterExtFunc, setupbtn::PushExtFunc);

    // The handlers return at once while FIsEnableModified is false, which pInit keeps until its
    // last line.
    connect(rgTriggerMode, &TRadioGroup::Clicked, this, [this] { rgTriggerModeClick(); });
    connect(rgTriggerControl, &TRadioGroup::Clicked, this, [this] { rgTriggerControlClick(); });
}

// Both pickers use a fixed format with seconds, so start and end can be edited to the second.
QWidget* TFrameZORTrigger::pBuildTimeStart() {
    gbTimeStart = Named(new QGroupBox(this), "gbTimeStart");
    auto* g = new QGridLayout(gbTimeStart);
    auto date = [&](const char* AName) {
        auto* d = Named(new QDateEdit(gbTimeStart), AName);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    auto time = [&](const char* AName) {
        auto* t = Named(new QTimeEdit(gbTimeStart), AName);
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        return t;
    };
    dtpDateStart = date("dtpDateStart");
    dtpTimeStart = time("dtpTimeStart");
    dtpDateEnd = date("dtpDateEnd");
    dtpTimeEnd = time("dtpTimeEnd");
    g->addWidget(CaptionLabel(gbTimeStart, "LabelStartTime", FLabels), 0, 0);
    g->addWidget(dtpDateStart, 0, 1);
    g->addWidget(dtpTimeStart, 0, 2);
    g->addWidget(CaptionLabel(gbTimeStart, "LabelStopMode", FLabels), 1, 0);
    g->addWidget(CaptionLabel(gbTimeStart, "LabelTimeEnd", FLabels), 2, 0);
    g->addWidget(dtpDateEnd, 2, 1);
    g->addWidget(dtpTimeEnd, 2, 2);
    g->setColumnStretch(3, 1);
    return gbTimeStart;
}

QWidget* TFrameZORTrigger::pBuildOverTheLimit() {
    gbOverTheLimit = Named(new QGroupBox(this), "gbOverTheLimit");
    QWidget* p = gbOverTheLimit;
    auto* g = new QGridLayout(p);
    cbChannel1 = Named(new QCheckBox(p), "cbChannel1");
    // The channel boxes only report which channels the row watches; the user cannot tick them, and
    // channel 2's box stays hidden.
    cbChannel1->setEnabled(false);
    cbChannel2 = Named(new QCheckBox(p), "cbChannel2");
    cbChannel2->setEnabled(false);
    cbChannel2->hide();
    cbbTriggerType = Named(new QComboBox(p), "cbbTriggerType");
    cbbSensorType = Named(new QComboBox(p), "cbbSensorType");
    // The sensor type is shown, not chosen: it comes from the row or from channel 1.
    cbbSensorType->setEnabled(false);
    EditHotFlowHigh = Named(new TNumberEdit(p), "EditHotFlowHigh");
    EditHotFlowLow = Named(new TNumberEdit(p), "EditHotFlowLow");
    EditTemperatureHigh = Named(new QLineEdit(p), "EditTemperatureHigh");
    EditTemperatureLow = Named(new QLineEdit(p), "EditTemperatureLow");
    // The temperature edits stay hidden; pShowOverTheLimit still enables or disables them by
    // channel 1's work mode.
    EditTemperatureHigh->hide();
    EditTemperatureLow->hide();
    EditOverLimitDelayEnd = Named(new TNumberEdit(p), "EditOverLimitDelayEnd");
    g->addWidget(CaptionLabel(p, "LabelTriggerSignal", FLabels), 0, 0);
    g->addWidget(cbChannel1, 0, 1);
    g->addWidget(cbChannel2, 0, 2);
    g->addWidget(CaptionLabel(p, "LabelLimitType", FLabels), 1, 0);
    g->addWidget(cbbTriggerType, 1, 1);
    g->addWidget(CaptionLabel(p, "LabelSensorType", FLabels), 2, 0);
    g->addWidget(cbbSensorType, 2, 1);
    g->addWidget(CaptionLabel(p, "LabelSensorUnit", FLabels), 3, 0);
    PanelUnit = Named(new TUnitLabel(p), "PanelUnit");
    g->addWidget(PanelUnit, 3, 1);
    g->addWidget(CaptionLabel(p, "LabelHighLimit", FLabels), 4, 0);
    g->addWidget(EditHotFlowHigh, 4, 1);
    g->addWidget(EditTemperatureHigh, 4, 2);
    g->addWidget(CaptionLabel(p, "LabelLowLimit", FLabels), 5, 0);
    g->addWidget(EditHotFlowLow, 5, 1);
    g->addWidget(EditTemperatureLow, 5, 2);
    g->addWidget(CaptionLabel(p, "LabelStopRecording", FLabels), 6, 0);
    g->addWidget(CaptionLabel(p, "LabelDelayEnd", FLabels), 7, 0);
    g->addWidget(EditOverLimitDelayEnd, 7, 1);
    g->addWidget(CaptionLabel(p, "LabelUnits", FLabels), 7, 2);
    g->setColumnStretch(3, 1);
    return gbOverTheLimit;
}

void TFrameZORTrigger::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    rgTriggerMode->setTitle(t.TriggerCfg_rgMode);
    rgTriggerControl->setTitle(t.TriggerCfg_rgControl);
    gbTimeStart->setTitle(t.Trg_Time_gbTimeStartTitle);
    gbOverTheLimit->setTitle(t.Trg_Over_gbOverTheLimit);
    // Pairs labels and titles by index and stops at the shorter list. The time-start group makes 3
    // labels and the over-limit group 9, in that order, which gives the 12 titles.
    for (int i = 0; i < FLabels.size() && i < int(std::size(cLabelTitles)); ++i)
        FLabels[i]->setText(t.*cLabelTitles[i]);
    cbChannel1->setText(t.Trg_Over_cbChannel1);
    cbChannel2->setText(t.Trg_Over_cbChannel2);
    cbbTriggerType->setAccessibleName(t.Trg_Over_LabelLimitType);
    cbbSensorType->setAccessibleName(t.Trg_Over_LabelSensorType);
    EditHotFlowHigh->setAccessibleName(t.Trg_Over_LabelHighLimit);
    EditHotFlowLow->setAccessibleName(t.Trg_Over_LabelLowLimit);
    EditTemperatureHigh->setAccessibleName(t.Trg_Over_LabelHighLimit);
    EditTemperatureLow->setAccessibleName(t.Trg_Over_LabelLowLimit);
    EditOverLimitDelayEnd->setAccessibleName(t.Trg_Over_rbDelayEnd);
    dtpDateStart->setAccessibleName(t.Trg_Time_LabelStartTime);
    dtpTimeStart->setAccessibleName(t.Trg_Time_LabelStartTime);
    dtpDateEnd->setAccessibleName(t.Trg_Over_rbTimeEnd);
    dtpTimeEnd->setAccessibleName(t.Trg_Over_rbTimeEnd);
    pSetButtonCaptions();
}

// When FNowUnix is set it replaces the system clock, so the defaults that depend on now can be
// given a fixed time.
int64_t TFrameZORTrigger::fNow() const {
    return FNowUnix ? FNowUnix() : QDateTime::currentSecsSinceEpoch();
}

void TFrameZORTrigger::pInit(const TExtFuncConfigData& AData, const TSensorTypeSumData& ATypes,
                             const TZOR8ChannelRunConfigData& AChannelOne) {
    // The flags are cleared first, so a page opened again carries no earlier kind choice or
    // channel 1 follow into IsChanged or ExtFuncConfigData.
    FIsInitFlag = true;
    FIsEnableModified = false;
    FReset = false;
    FKindChosen = false;
    FFollowsChannelOne = false;
    FBlock = AData;
    FSensorTypes = ATypes;
    FChannel1 = AChannelOne;
    // FMeterRow is copied before pShow can write anything, since pShow fills time-start defaults
    // for a kind the page does not know.
    FMeterRow = R0();
    const int lang = gSystemRunData.LanguageID;
    pFillRadioGroupByProgPID(rgTriggerMode, QStringLiteral("MeterTriggerMode"), false, lang);
    pFillRadioGroupByProgPID(rgTriggerControl, QStringLiteral("RadioGroupOperator"), false, lang);
    pFillComboByProgPID(cbbTriggerType, QStringLiteral("MeterTriggerLimitType"), false, lang);
    pSetCaptions();
    // The end pickers first show two hours ahead (2 * 3600 s). Drawing a time-start row overwrites
    // them, so this value stays only under an over-limit row.
    SetDateTime(dtpDateEnd, dtpTimeEnd, fNow() + 2 * 3600);
    pClearItemData(cbbSensorType);
    const TSensorTypeSumData& types = FSensorTypes;
    // A count above SENSOR_TYPE_MAX_NUM leaves the list empty instead of reading past the table,
    // and the row's type is then found in no item.
    if (types.SensorTypeNum <= SENSOR_TYPE_MAX_NUM)
        for (size_t i = 0; i < types.SensorTypeNum; ++i) {
            _CbbItemItemData r;
            r.C = types.SensorTypeData[i].ID;
            cbbSensorType->addItem(fGetSensorTypeName(FLanguageID, r.C), QVariant::fromValue(r));
        }
    // The row opens as the meter holds it, in its own unit class even when channel 1 measures
    // in another: channel 1's defaults come only with a choice of the user's.
    pShow();
    // From here on, clicks count as the user's.
    FIsEnableModified = true;
}

void TFrameZORTrigger::pExit() {
    pClearItemData(rgTriggerMode);
    pClearItemData(rgTriggerControl);
    pClearItemData(cbbTriggerType);
    pClearItemData(cbbSensorType);
}

// DelaySeconds is not among the defaults: the row keeps its delay, and only the edit is refreshed
// to show it.
void TFrameZORTrigger::pOverLimitDefaults() {
    OverLimitDefaults(R0(), C1());
    EditOverLimitDelayEnd->pSetValue(R0().DelaySeconds, kDelayDecimals);
}

// The trigger starts now and stops 100 s later; for example, now = 1000 gives StartTime 1000 and
// StopTimeStamp 1100. The armed flag and the rest of the row are left as they were.
void TFrameZORTrigger::pTimeStartDefaults() {
    TTriggerModeData& r = R0();
    const int64_t now = fNow();
    r.ExeFunctionID = triggerexe::TimeStart;
    r.StartTime = int32_t(now);
    r.TimerStopMode = TIMER_STOP_AT_TIME;
    r.StopTimeStamp = int32_t(now + 100);
}

// These values are the baseline for IsChanged and ExtFuncConfigData, so this must run after every
// fill made by the code, as pShow and rgTriggerModeClick do.
void TFrameZORTrigger::pRememberShown() {
    FShown.Mode = fGetSelectedChar(rgTriggerMode);
    FShown.Control = fGetSelectedChar(rgTriggerControl);
    FShown.Start = UnixOf(dtpDateStart, dtpTimeStart);
    FShown.End = UnixOf(dtpDateEnd, dtpTimeEnd);
    FShown.LimitType = fGetSelectedChar(cbbTriggerType);
}

void TFrameZORTrigger::pShow() {
    const TQuiet quiet(FIsEnableModified);
    rgTriggerMode->SetItemIndex(fGetItemIndexByChar(rgTriggerMode, R0().ExeFunctionID));
    switch (R0().ExeFunctionID) {
        case triggerexe::TimeStart:
            pShowTimeStart();
            break;
        case triggerexe::OverLimit:
            pShowOverTheLimit();
            break;
        // A kind the page does not know is drawn as a time start with fresh times; the row now
        // holds those defaults, but ExtFuncConfigData takes FMeterRow unless the user chose a
        // kind.
        default:
            rgTriggerMode->SetItemIndex(fGetItemIndexByChar(rgTriggerMode, triggerexe::TimeStart));
            pTimeStartDefaults();
            pShowTimeStart();
            break;
    }
    // A disarmed row greys out the kind and both setting groups, but the Start/Stop group stays
    // usable so the user can arm it.
    pEnableControls(R0().DefIsValid != 0);
    pRememberShown();
}

void TFrameZORTrigger::pShowTimeStart() {
    pcTrigger->setCurrentWidget(gbTimeStart);
    rgTriggerControl->SetItemIndex(fGetItemIndexByChar(rgTriggerControl, R0().DefIsValid ? 1 : 0));
    SetDateTime(dtpDateStart, dtpTimeStart, R0().StartTime);
    SetDateTime(dtpDateEnd, dtpTimeEnd, R0().StopTimeStamp);
    dtpDateEnd->setEnabled(true);
    dtpTimeEnd->setEnabled(true);
    // A time-start row always leaves with the stop-at-time mode, whatever the meter sent.
    R0().TimerStopMode = TIMER_STOP_AT_TIME;
}

void TFrameZORTrigger::pShowOverTheLimit() {
    TTriggerModeData& r = R0();
    pcTrigger->setCurrentWidget(gbOverTheLimit);
    rgTriggerControl->SetItemIndex(fGetItemIndexByChar(rgTriggerControl, r.DefIsValid ? 1 : 0));
    EditHotFlowHigh->pSetValue(r.SensorUpperLimit, kLimitDecimals);
    EditHotFlowLow->pSetValue(r.SensorLowerLimit, kLimitDecimals);
    cbbSensorType->setCurrentIndex(fGetItemIndexByChar(cbbSensorType, r.SensorTypeID));
    PanelUnit->pSetUnitClass(r.SensorUnitClass);
    cbChannel1->setEnabled(false);
    // Any of the three watch modes that include channel 1 ticks its box; channel 2's box is always
    // cleared.
    cbChannel1->setChecked(r.TriggerModeID == triggerwatch::Channel1 ||
                           r.TriggerModeID == triggerwatch::Channel1Or2 ||
                           r.TriggerModeID == triggerwatch::Channel1And2);
    cbChannel2->setChecked(false);
    cbbTriggerType->setCurrentIndex(fGetItemIndexByChar(cbbTriggerType, r.TriggerTypeID));
    r.TriggerStopMode = TRIGGER_STOP_AFTER_DELAY;
    EditOverLimitDelayEnd->pSetValue(r.DelaySeconds, kDelayDecimals);
    // The temperature edits are usable only while channel 1 works as main.
    const bool mainChannel = C1().ChannelWorkMode == channelworkmode::Main;
    cbChannel2->setEnabled(false);
    EditTemperatureHigh->setEnabled(mainChannel);
    EditTemperatureLow->setEnabled(mainChannel);
}

void TFrameZORTrigger::pEnableControls(bool AOn) {
    rgTriggerMode->setEnabled(AOn);
    gbTimeStart->setEnabled(AOn);
    gbOverTheLimit->setEnabled(AOn);
}

void TFrameZORTrigger::rgTriggerModeClick() {
    if (!FIsEnableModified) return;
    const uint8_t code = fGetSelectedChar(rgTriggerMode);
    if (code == FShown.Mode) return;  // chosen again: nothing changed
    // Another kind of trigger: the row starts from that kind's defaults.
    FReset = true;
    // FKindChosen makes ExtFuncConfigData start from this freshly defaulted row rather than from
    // FMeterRow; FReset keeps IsChanged true even if the user clicks back to the first kind.
    FKindChosen = true;
    {
        const TQuiet quiet(FIsEnableModified);
        if (code == triggerexe::TimeStart) {
            pTimeStartDefaults();
            pShowTimeStart();
        } else if (code == triggerexe::OverLimit) {
            // OverLimitDefaults does not set the kind, so it is written first.
            R0().ExeFunctionID = triggerexe::OverLimit;
            pOverLimitDefaults();
            pShowOverTheLimit();
        }
    }
    // The new kind's values become the baseline, so later edits are measured against the defaults
    // just shown.
    pRememberShown();
}

void TFrameZORTrigger::rgTriggerControlClick() {
    if (!FIsEnableModified) return;
    const uint8_t code = fGetSelectedChar(rgTriggerControl);
    // The armed flag is written into the row at once, and its settings are greyed or enabled with
    // it; IsChanged sees the change through fShownArmed against FMeterRow.
    R0().DefIsValid = fKeptFlag(FMeterRow.DefIsValid, code == 1);
    pEnableControls(code == 1);
}

void TFrameZORTrigger::pUpdateChannelData(const TZOR8ChannelRunConfigData& AData) {
    FChannel1 = AData;
    // During pInit only the channel settings are stored, and the row stays as the meter sent it.
    if (FIsInitFlag) return;
    // The user chose what channel 1 measures: the over-limit row follows it. Of the meter's row
    // only those fields move; what showing the row fills in (a kind the page does not know shown
    // as a time start, the timer's stop mode) stays on the screen.
    FReset = true;
    FFollowsChannelOne = true;
    pOverLimitDefaults();
    // FMeterRow moves too, so the base that ExtFuncConfigData starts from carries channel 1's
    // values even when no kind was chosen.
    OverLimitDefaults(FMeterRow, C1());
    pShow();
}

// Unlike pUpdateChannelData, this leaves FReset alone and does nothing when
// fTriggerRowFollowingChannel1 leaves the row byte for byte equal; otherwise it syncs both the
// working row and FMeterRow and redraws.
void TFrameZORTrigger::pChannelOneFollowed(const TZOR8ChannelRunConfigData& AData) {
    FChannel1 = AData;
    if (FIsInitFlag) return;
    const TTriggerModeData synced = fTriggerRowFollowingChannel1(R0(), AData);
    if (std::memcmp(&synced, &R0(), sizeof synced) == 0) return;
    FFollowsChannelOne = true;
    R0() = synced;
    FMeterRow = fTriggerRowFollowingChannel1(FMeterRow, AData);
    pShow();
}

bool TFrameZORTrigger::fTimesChanged(bool AEnd) const {
    return AEnd ? UnixOf(dtpDateEnd, dtpTimeEnd) != FShown.End
                : UnixOf(dtpDateStart, dtpTimeStart) != FShown.Start;
}

// A selection code of 255 gives no answer, and ExtFuncConfigData then leaves DefIsValid as the row
// has it.
std::optional<bool> TFrameZORTrigger::fShownArmed() const {
    const uint8_t control = fGetSelectedChar(rgTriggerControl);
    if (control == 255) return std::nullopt;
    return control == 1;
}

// Clicking Stop and then Start again leaves the control equal to FShown and the armed state equal
// to FMeterRow, so the page counts as unchanged.
bool TFrameZORTrigger::IsChanged() const {
    const std::optional<bool> armed = fShownArmed();
    return FReset || fGetSelectedChar(rgTriggerMode) != FShown.Mode ||
           fGetSelectedChar(rgTriggerControl) != FShown.Control ||
           (armed && *armed != (FMeterRow.DefIsValid != 0)) || fTimesChanged(false) ||
           fTimesChanged(true) || fGetSelectedChar(cbbTriggerType) != FShown.LimitType ||
           !EditHotFlowHigh->fIsUnchanged() || !EditHotFlowLow->fIsUnchanged() ||
           !EditOverLimitDelayEnd->fIsUnchanged();
}

bool TFrameZORTrigger::fCheckInput(QString& AProblem, QWidget*& AWhere) const {
    // Only an over-limit row that differs from what was shown is checked. The three number edits
    // are tried in order, and the first that fKeptOrTyped refuses is reported and becomes AWhere.
    if (!IsChanged() || fGetSelectedChar(rgTriggerMode) != triggerexe::OverLimit) return true;
    const TComponentTitleName& t = gComponentTitleName;
    const std::pair<TNumberEdit*, QString> edits[] = {
        {EditHotFlowHigh, t.Trg_Over_LabelHighLimit},
        {EditHotFlowLow, t.Trg_Over_LabelLowLimit},
        {EditOverLimitDelayEnd, t.Trg_Over_rbDelayEnd}};
    for (const auto& [edit, name] : edits) {
        if (float v = 0.0f; edit->fKeptOrTyped(v)) continue;
        AProblem = t.ZORSetup_TabSheetTrigger + QStringLiteral(" - ") + name +
                   QStringLiteral(": \"") + edit->text() + QStringLiteral("\" ?");
        AWhere = edit;
        return false;
    }
    return true;
}

TExtFuncConfigData TFrameZORTrigger::ExtFuncConfigData() {
    // The meter's row (with what channel 1 moved in it), or the defaults of the kind the user
    // chose; over it only what the user changed on the page. Of the meter's row, the watched
    // channels, the stop modes, the unit class and the reserved bytes are never the page's.
    TTriggerModeData r = FKindChosen ? R0() : FMeterRow;
    // Start or Stop goes as the page shows it now, whatever showed it (a click, or the page
    // shown again after a change of channel 1): the meter's own byte when it says the same.
    if (const std::optional<bool> armed = fShownArmed())
        r.DefIsValid = fKeptFlag(FMeterRow.DefIsValid, *armed);
    const uint8_t code = fGetSelectedChar(rgTriggerMode);
    if (code == triggerexe::TimeStart) {
        // An untouched pair of pickers leaves the row's time as it is.
        if (fTimesChanged(false)) r.StartTime = UnixOf(dtpDateStart, dtpTimeStart);
        if (fTimesChanged(true)) r.StopTimeStamp = UnixOf(dtpDateEnd, dtpTimeEnd);
    } else if (code == triggerexe::OverLimit) {
        // The floats shown stay as they are unless typed over; a text that is no number was
        // refused before (fCheckInput) and leaves the row's value.
        float v = 0.0f;
        if (!EditHotFlowHigh->fIsUnchanged() && EditHotFlowHigh->fKeptOrTyped(v))
            r.SensorUpperLimit = v;
        if (!EditHotFlowLow->fIsUnchanged() && EditHotFlowLow->fKeptOrTyped(v))
            r.SensorLowerLimit = v;
        const uint8_t type = fGetSelectedChar(cbbTriggerType);
        // The limit type is written only when a real item is selected and it differs from the one
        // shown.
        if (type != 255 && type != FShown.LimitType) r.TriggerTypeID = type;
        if (FReset) {
            // A row the page made afresh watches the channels its boxes show; its reserved
            // bytes stay the meter's.
            const bool c1 = cbChannel1->isChecked(), c2 = cbChannel2->isChecked();
            // Both boxes map to Channel1Or2 and neither maps to None. Channel 2's box is cleared
            // on every draw and cannot be ticked, so a fresh row watches channel 1 or nothing.
            r.TriggerModeID = c1 && c2 ? triggerwatch::Channel1Or2
                              : c1     ? triggerwatch::Channel1
                              : c2     ? triggerwatch::Channel2
                                       : triggerwatch::None;
        }
        if (!EditOverLimitDelayEnd->fIsUnchanged() && EditOverLimitDelayEnd->fKeptOrTyped(v))
            r.DelaySeconds = v;
    }
    // r is written back through R0() before FBlock is returned, and the setting groups are greyed
    // or enabled to match the armed flag it carries.
    R0() = r;
    pEnableControls(r.DefIsValid != 0);
    return FBlock;
}
