/*
 * Builds one channel page in a grid, fills its lists from the sensor tables and the meter's range
 * dictionary, shows the channel record without changing it, and reads back only the switches and
 * the limits the user typed. Two copies are kept: FMeterData as the meter sent it and FData as the
 * page holds it; SetZOR8ChannelRunConfigData sets both, while pTake replaces only FData. The calls
 * run in order: pInit (captions and fixed lists), then pSetSensorTables (types, ranges), then a
 * record. Showing is done with the combo signals blocked, so the change handlers run only for the
 * user's own choices.
 */
#include "uFrameZOR8ChannelSub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstring>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uDictBLL.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uSensorLibEdit.h"
#include "uSensorPageCommon.h"
#include "uSetupPage.h"
#include "uSetupRules.h"
#include "uUICommonFunc.h"

namespace {

// Packs a byte code C and an optional integer i as a combo item's data; the relation, range and
// templet lists carry their codes this way, and the templet items also carry the model ID.
QVariant Record(uint8_t AC, int32_t AI = 0) {
    _CbbItemItemData r;
    r.C = AC;
    r.i = AI;
    return QVariant::fromValue(r);
}

}  // namespace

// Only the controls are built here; captions and the fixed lists come with pInit.
TFrameZOR8ChannelSub::TFrameZOR8ChannelSub(QWidget* AParent) : QWidget(AParent) {
    pBuild();
}

void TFrameZOR8ChannelSub::pBuild() {
    auto* grid = new QGridLayout(this);
    // Two logical columns map to four grid columns, label then control: for ACol 1 and ARow 3 the
    // label goes in grid column 2 and the control in column 3.
    auto add = [&](QLabel*& ALabel, const char* ALabelName, QWidget* AControl, int ARow, int ACol) {
        ALabel = Named(new QLabel(this), ALabelName);
        grid->addWidget(ALabel, ARow, ACol * 2);
        grid->addWidget(AControl, ARow, ACol * 2 + 1);
    };
    cbbSensorType = Named(new QComboBox(this), "cbbSensorType");
    cbbSelectSensor = Named(new QComboBox(this), "cbbSelectSensor");
    PanelSensorSN = MakeValuePanel(this, QStringLiteral("PanelSensorSN"));
    PanelSensorCoefficient = MakeValuePanel(this, QStringLiteral("PanelSensorCoefficient"));
    cbbRelationType = Named(new QComboBox(this), "cbbRelationType");
    cbbChannelWorkMode = Named(new QComboBox(this), "cbbChannelWorkMode");
    // The work mode is shown, not chosen: pShowWorkMode sets it from the record.
    cbbChannelWorkMode->setEnabled(false);
    EditAlarmUpLimit = Named(new TNumberEdit(this), "EditAlarmUpLimit");
    EditAlarmDownLimit = Named(new TNumberEdit(this), "EditAlarmDownLimit");
    cbIsEnableAlarm = Named(new QCheckBox(this), "cbIsEnableAlarm");
    cbbSensorRange = Named(new QComboBox(this), "cbbSensorRange");
    PanelUnit = Named(new TUnitLabel(this), "PanelUnit");

    add(LabelSensorType, "LabelSensorType", cbbSensorType, 0, 0);
    add(LabelSelectSensor, "LabelSelectSensor", cbbSelectSensor, 1, 0);
    add(LabelSensorSN, "LabelSensorSN", PanelSensorSN, 2, 0);
    add(LabelCoefficient, "LabelCoefficient", PanelSensorCoefficient, 3, 0);
    add(LabelRelationType, "LabelRelationType", cbbRelationType, 0, 1);
    add(LabelWorkMode, "LabelWorkMode", cbbChannelWorkMode, 1, 1);
    // The alarm switch has no label of its own and spans both grid columns of the right half.
    grid->addWidget(cbIsEnableAlarm, 2, 2, 1, 2);
    add(LabelAlarmUpLimit, "LabelAlarmUpLimit", EditAlarmUpLimit, 3, 1);
    add(LabelAlarmDownLimit, "LabelAlarmDownLimit", EditAlarmDownLimit, 4, 1);
    add(LabelSensorUnit, "LabelSensorUnit", PanelUnit, 4, 0);
    add(LabelSensorRange, "LabelSensorRange", cbbSensorRange, 5, 0);
    // The range row is hidden but still filled and selected from FData.RangeCode, so the record's
    // range stays in step with the list.
    LabelSensorRange->hide();
    cbbSensorRange->hide();

    rgStatus = Named(new TRadioGroup(this), "rgStatus");
    rgStatus->SetColumns(2);
    rgSampleAverage = Named(new TRadioGroup(this), "rgSampleAverage");
    rgSampleAverage->SetColumns(2);
    grid->addWidget(rgStatus, 6, 0, 1, 2);
    grid->addWidget(rgSampleAverage, 6, 2, 1, 2);
    LabelRules = Named(new QLabel(this), "LabelRules");
    LabelRules->setWordWrap(true);
    // Plain text, so the rule reasons appear as written; the red label and its button stay hidden
    // at build.
    LabelRules->setTextFormat(Qt::PlainText);
    LabelRules->setStyleSheet(QStringLiteral("color: #a00000;"));
    BtnApplyRules = Named(new QPushButton(this), "BtnApplyRules");
    // Keeps the button from becoming the dialog's default, so pressing Return in a field does not
    // apply the rules.
    BtnApplyRules->setAutoDefault(false);
    grid->addWidget(LabelRules, 7, 0, 1, 3);
    grid->addWidget(BtnApplyRules, 7, 3, Qt::AlignRight | Qt::AlignTop);
    LabelRules->hide();
    BtnApplyRules->hide();
    // The control columns take the spare width, and the empty row 8 takes the spare height, which
    // keeps the rows at the top.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(8, 1);
    connect(BtnApplyRules, &QPushButton::clicked, this, [this] { pApplyRules(); });

    // These fire on every index change, including ones made in code, which is why every fill and
    // show step blocks the combo's signals first.
    connect(cbbSensorType, &QComboBox::currentIndexChanged, this,
            [this] { cbbSensorTypeChange(); });
    connect(cbbSelectSensor, &QComboBox::currentIndexChanged, this,
            [this] { cbbSelectSensorChange(); });
    connect(cbbRelationType, &QComboBox::currentIndexChanged, this,
            [this] { cbbRelationTypeClick(); });
}

// The apply button's text is chosen among three languages by fLangText; pShowRuleChange runs last
// so the rule label is refreshed along with the captions.
void TFrameZOR8ChannelSub::pSetCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    SetCaption(LabelSensorType, cbbSensorType, t.SetupSensorType);
    SetCaption(LabelSelectSensor, cbbSelectSensor, t.SetupSelectSensor);
    SetCaption(LabelSensorSN, PanelSensorSN, t.SetupLabelSensorSN);
    SetCaption(LabelCoefficient, PanelSensorCoefficient, t.SetupLabelSensibility);
    SetCaption(LabelRelationType, cbbRelationType, t.SetupRelationType);
    SetCaption(LabelWorkMode, cbbChannelWorkMode, t.SetupChannelWorkMode);
    cbIsEnableAlarm->setText(t.SetupIsAlarm);
    SetCaption(LabelAlarmUpLimit, EditAlarmUpLimit, t.SetupAlarmUpperLimit);
    SetCaption(LabelAlarmDownLimit, EditAlarmDownLimit, t.SetupAlarmLowerLimit);
    SetCaption(LabelSensorUnit, nullptr, t.SetupSensorUnit);
    SetCaption(LabelSensorRange, cbbSensorRange, t.SetupRange);
    rgStatus->setTitle(t.SetupChannelIsValid);
    rgSampleAverage->setTitle(t.SetupIsAutoSampleDataAverage);
    const QString apply = fLangText(QStringLiteral("对此通道应用本页规则"),
                                    QStringLiteral("Apply the page's rules to this channel"),
                                    QStringLiteral("Appliquer les règles de la page à ce canal"));
    BtnApplyRules->setText(apply);
    BtnApplyRules->setAccessibleName(apply);
    pShowRuleChange();
}

// The work mode items carry no data: pShowWorkMode uses the mode byte itself as the list index, so
// the order Single, Main, Slave must match the mode codes up to channelworkmode::Slave. The
// relation list gets codes 0 to 2. The type, templet and range lists are emptied here and are
// filled only by pSetSensorTables and the show.
void TFrameZOR8ChannelSub::pInit(int AChannelIndex) {
    const TQuiet quiet(FIsEnableModified);
    FChannelIndex = AChannelIndex;
    pSetCaptions();
    const int lang = gSystemRunData.LanguageID;
    pFillRadioGroupByProgPID(rgStatus, QStringLiteral("RadioGroupOperator"), false, lang);
    pFillRadioGroupByProgPID(rgSampleAverage, QStringLiteral("RadioGroupOperator"), false, lang);
    pClearItemData(cbbRelationType);
    for (uint8_t r = 0; r <= 2; ++r)
        cbbRelationType->addItem(fGetRelationTypeName(FLanguageID, r), Record(r));
    pClearItemData(cbbChannelWorkMode);
    for (const char* mode : {"Single", "Main", "Slave"})
        cbbChannelWorkMode->addItem(QString::fromLatin1(mode));
    pClearItemData(cbbSensorType);
    pClearItemData(cbbSelectSensor);
    pClearItemData(cbbSensorRange);
}

// Empties the lists that hold item data when the dialog closes.
void TFrameZOR8ChannelSub::pExit() {
    pClearItemData(cbbSensorType);
    pClearItemData(cbbSelectSensor);
    pClearItemData(cbbRelationType);
}

bool TFrameZOR8ChannelSub::fIsOdd() const {
    return fIsOddChannelIndex(FChannelIndex);
}

// The flag is off while the lists refill, so nothing here counts as the user's change. The types
// are listed with none selected, and the ranges start at code 1, so a range code 0 is never
// listed. The channel itself is not shown again here.
void TFrameZOR8ChannelSub::pSetSensorTables(const TSetupFacts& AFacts,
                                            const TSetupSensorTables& ATables) {
    FIsEnableModified = false;
    FFactory = AFacts.Factory;
    FTables = ATables;
    pFillSensorTypes();
    pFillRanges(1, FData.RangeCode);
    FIsEnableModified = true;
}

// A type count above SENSOR_TYPE_MAX_NUM is not trusted and leaves the list empty. Each item
// carries the type ID and its default unit class (CType). No item is selected:
// pShowChannelRunConfigData picks the channel's type.
void TFrameZOR8ChannelSub::pFillSensorTypes() {
    const QSignalBlocker block(cbbSensorType);
    pClearItemData(cbbSensorType);
    const TSensorTypeSumData& types = FTables.Types;
    if (types.SensorTypeNum <= SENSOR_TYPE_MAX_NUM)
        for (size_t i = 0; i < types.SensorTypeNum; ++i) {
            const TSensorTypeData& t = types.SensorTypeData[i];
            _CbbItemItemData r;
            r.C = t.ID;
            r.CType = t.DefaultUnitClass;
            cbbSensorType->addItem(fGetSensorTypeName(FLanguageID, t.ID), QVariant::fromValue(r));
        }
    cbbSensorType->setCurrentIndex(-1);
}

// Lists the dictionary's range rows that the meter's factory range set holds (up to RangeNumber
// codes), dropping codes below AMinimum, as "Name~Name2". Without gDictBLL the list stays empty,
// and an ASelect that is not listed leaves the selection at -1.
void TFrameZOR8ChannelSub::pFillRanges(uint8_t AMinimum, uint8_t ASelect) {
    const QSignalBlocker block(cbbSensorRange);
    pClearItemData(cbbSensorRange);
    TArrayDict rows;
    if (gDictBLL) gDictBLL->fGetDictDataByProgPID(rows, QStringLiteral("HotFlowSingleRange"));
    const TZOR8FactoryData& f = FFactory;
    for (const TBDict& row :
         fFilterDictByCodeSet(rows, f.RangeSet, sizeof f.RangeSet, f.RangeNumber))
        if (row.ValueChar >= AMinimum)
            cbbSensorRange->addItem(row.Name + QLatin1Char('~') + row.Name2, Record(row.ValueChar));
    cbbSensorRange->setCurrentIndex(fGetItemIndexByChar(cbbSensorRange, ASelect));
}

// A single or main channel (modes up to Main) lists every valid templet of its sensor type. A
// slave lists only the model name of its templet's relation sensor, under the templet's ID, or
// nothing when either lookup fails. Any other mode leaves the list empty. The selection is the
// channel's templet number, else the first item, else none.
void TFrameZOR8ChannelSub::pUpdateSensorTempletData() {
    const QSignalBlocker block(cbbSelectSensor);
    pClearItemData(cbbSelectSensor);
    const TZOR8ArraySensorTempletSumData& set = FTables.Templets;
    const size_t n = ClampedValidTempletNum(set);
    if (FData.ChannelWorkMode <= channelworkmode::Main) {
        for (size_t i = 0; i < n; ++i) {
            const TZOR8SensorTempletData& t = set.TempletData[i];
            if (t.SensorTypeID == FData.SensorTypeID)
                cbbSelectSensor->addItem(fSensorTempletTitle(t),
                                         Record(t.SensorTempletID, t.SensorModelID));
        }
    } else if (FData.ChannelWorkMode == channelworkmode::Slave) {
        TZOR8SensorTempletData t{};
        TSensorModelLibData relation{};
        if (FindSensorTempletData(set, FData.SensorTempletNo, t) &&
            fGetSensorModelLibData(t.RelationSensorID, FTables.Lib, relation))
            cbbSelectSensor->addItem(MeterTextToString(relation.ModelName),
                                     Record(t.SensorTempletID, t.SensorModelID));
    }
    const int i = fGetItemIndexByChar(cbbSelectSensor, FData.SensorTempletNo);
    cbbSelectSensor->setCurrentIndex(i >= 0 ? i : (cbbSelectSensor->count() ? 0 : -1));
}

// False when nothing is selected. Without a selected type, or with no templet of that number and
// type, the first templet of that number is taken.
bool TFrameZOR8ChannelSub::fSelectedTemplet(TZOR8SensorTempletData& ATemplet) const {
    if (cbbSelectSensor->currentIndex() < 0) return false;
    const uint8_t id = fGetSelectedChar(cbbSelectSensor);
    // A meter may hold two templets of one number: the one listed is of the type shown.
    if (cbbSensorType->currentIndex() >= 0) {
        const uint8_t type = fGetSelectedChar(cbbSensorType);
        const TZOR8ArraySensorTempletSumData& ts = FTables.Templets;
        for (size_t i = 0; i < ClampedValidTempletNum(ts); ++i)
            if (ts.TempletData[i].SensorTempletID == id && ts.TempletData[i].SensorTypeID == type) {
                ATemplet = ts.TempletData[i];
                return true;
            }
    }
    return FindSensorTempletData(FTables.Templets, id, ATemplet);
}

// Sets the relation list without running cbbRelationTypeClick; a code the list lacks selects
// nothing.
void TFrameZOR8ChannelSub::pSetRelationList(bool AEnabled, uint8_t AValue) {
    const QSignalBlocker block(cbbRelationType);
    cbbRelationType->setEnabled(AEnabled);
    cbbRelationType->setCurrentIndex(fGetItemIndexByChar(cbbRelationType, AValue));
}

// Changes the record's mode as well; pShowWorkMode only shows it.
void TFrameZOR8ChannelSub::pSetWorkMode(uint8_t AMode) {
    FData.ChannelWorkMode = AMode;
    pShowWorkMode(AMode);
}

void TFrameZOR8ChannelSub::pShowWorkMode(uint8_t AMode) {
    const QSignalBlocker block(cbbChannelWorkMode);
    // A mode the list does not hold is shown as none of them.
    cbbChannelWorkMode->setCurrentIndex(AMode <= channelworkmode::Slave ? AMode : -1);
}

void TFrameZOR8ChannelSub::pShowUnit(uint8_t AUnitClass) {
    PanelUnit->pSetUnitClass(AUnitClass);
}

void TFrameZOR8ChannelSub::pShowPanels() {
    PanelSensorSN->setText(MeterTextToString(FData.SensorSN));
    PanelSensorCoefficient->setText(fFormatEditNumber(FData.SensorCoefficient));
}

// Overwrites the edits unconditionally, at five decimals, including whatever the user typed.
void TFrameZOR8ChannelSub::pShowAlarmLimits() {
    EditAlarmUpLimit->pSetValue(FData.AlarmUpperLimit, kLimitDecimals);
    EditAlarmDownLimit->pSetValue(FData.AlarmLowerLimit, kLimitDecimals);
}

// The type and templet lists are enabled only for single and main channels. The templet list is
// refilled for the record's type before the type and templet are selected. The relation list is
// offered only on an odd own channel whose relation is not None and whose templet resolves; an own
// channel that is not offered it shows None, while FData.RelationType stays as it was. For
// example, an even main channel with relation 1 shows a disabled None.
void TFrameZOR8ChannelSub::pShowChannelRunConfigData(bool AForceAlarm) {
    // Shows the channel as the page holds it and changes nothing of it.
    const TQuiet quiet(FIsEnableModified);
    const uint8_t mode = FData.ChannelWorkMode;
    const bool own = mode <= channelworkmode::Main;
    cbbSensorType->setEnabled(own);
    cbbSelectSensor->setEnabled(own);
    pShowWorkMode(mode);
    pUpdateSensorTempletData();
    {
        const QSignalBlocker block(cbbSensorType);
        cbbSensorType->setCurrentIndex(fGetItemIndexByChar(cbbSensorType, FData.SensorTypeID));
    }
    {
        const QSignalBlocker block(cbbSelectSensor);
        if (own)
            cbbSelectSensor->setCurrentIndex(
                fGetItemIndexByChar(cbbSelectSensor, FData.SensorTempletNo));
        else if (mode == channelworkmode::Slave)
            cbbSelectSensor->setCurrentIndex(cbbSelectSensor->count() ? 0 : -1);
        else
            cbbSelectSensor->setCurrentIndex(-1);
    }
    TZOR8SensorTempletData t{};
    const bool offered =
        own && fIsOdd() && FData.RelationType != relationtype::None && fSelectedTemplet(t);
    // A slave is never own, so it shows its record's relation, disabled.
    pSetRelationList(offered, own && !offered ? relationtype::None : FData.RelationType);
    pShowPanels();
    cbIsEnableAlarm->setChecked(FData.IsEnableAlarm != 0);
    // A limit the user typed stays on the screen until it is written or refused.
    if (AForceAlarm || EditAlarmUpLimit->fIsUnchanged())
        EditAlarmUpLimit->pSetValue(FData.AlarmUpperLimit, kLimitDecimals);
    if (AForceAlarm || EditAlarmDownLimit->fIsUnchanged())
        EditAlarmDownLimit->pSetValue(FData.AlarmLowerLimit, kLimitDecimals);
    // A range the list lacks triggers one refill; if the meter's set still lacks it, nothing is
    // selected.
    if (fGetItemIndexByChar(cbbSensorRange, FData.RangeCode) < 0)
        pFillRanges(1, FData.RangeCode);
    else
        cbbSensorRange->setCurrentIndex(fGetItemIndexByChar(cbbSensorRange, FData.RangeCode));
    pBoolToRadioGroup(rgStatus, FData.DefIsValid != 0);
    // The first channel's state can be shown but not changed on the screen.
    rgStatus->setEnabled(FChannelIndex != 0);
    pBoolToRadioGroup(rgSampleAverage, FData.IsAutoSampleDataAverage != 0);
    // The unit the channel's alarm limits are held in.
    pShowUnit(FData.SettingUnitClass);
    pShowRuleChange();
}

void TFrameZOR8ChannelSub::SetZOR8ChannelRunConfigData(const TZOR8ChannelRunConfigData& AData) {
    // The page's channel is the one of its tab, whatever the record's channel byte says.
    FMeterData = AData;
    FData = AData;
    // Limits a rule held back belong to the earlier record, so they are dropped with it;
    // AForceAlarm then replaces any typed limit.
    FRuleUpper.reset();
    FRuleLower.reset();
    pShowChannelRunConfigData(true);
}

// Replaces only the page's copy; FMeterData keeps what the meter sent, so the difference counts as
// the page's change.
void TFrameZOR8ChannelSub::pTake(const TZOR8ChannelRunConfigData& AData) {
    FData = AData;
    pShowChannelRunConfigData(true);
}

// Only edited limits are parsed, the upper one before the lower one, and the first failure is
// reported and its edit returned. For example, "1e40" exceeds a float's range and yields the
// limit's caption followed by ": "1e40" ?".
bool TFrameZOR8ChannelSub::fCheckInput(QString& AProblem, QWidget*& AWhere) const {
    const TComponentTitleName& t = gComponentTitleName;
    const std::pair<TNumberEdit*, QString> edits[] = {{EditAlarmUpLimit, t.SetupAlarmUpperLimit},
                                                      {EditAlarmDownLimit, t.SetupAlarmLowerLimit}};
    for (const auto& [edit, name] : edits) {
        if (edit->fIsUnchanged()) continue;
        // The limit is written as a float: a number beyond a float's range is refused too.
        if (float v = 0.0f; fParseEditNumber(edit->text(), v)) continue;
        AProblem = name + QStringLiteral(": \"") + edit->text() + QStringLiteral("\" ?");
        AWhere = edit;
        return false;
    }
    return true;
}

TZOR8ChannelRunConfigData TFrameZOR8ChannelSub::ZOR8ChannelRunConfigData() {
    // The channel holds the meter's bytes and what the user chose (a templet, a type, a
    // relation: their handlers put it there); here come the switches and the limits typed.
    // A Boolean the meter holds as 2 stays 2 while its control shows it on.
    FData.DefIsValid = fKeptFlag(FData.DefIsValid, fRadioGroupToBool(rgStatus));
    FData.IsAutoSampleDataAverage =
        fKeptFlag(FData.IsAutoSampleDataAverage, fRadioGroupToBool(rgSampleAverage));
    FData.IsEnableAlarm = fKeptFlag(FData.IsEnableAlarm, cbIsEnableAlarm->isChecked());
    // A limit is read back only when the user typed over it: the meter's float goes back as it
    // came, not re-read from its five-decimal text.
    float v = 0.0f;
    // A text that does not parse leaves the record's limit as it was; fCheckInput reports such a
    // text before a write.
    if (!EditAlarmUpLimit->fIsUnchanged() && fParseEditNumber(EditAlarmUpLimit->text(), v))
        FData.AlarmUpperLimit = v;
    if (!EditAlarmDownLimit->fIsUnchanged() && fParseEditNumber(EditAlarmDownLimit->text(), v))
        FData.AlarmLowerLimit = v;
    return FData;
}
