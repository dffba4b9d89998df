#include "uFrameZOR8ChannelSub.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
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

constexpr int kLimitDecimals = 5;

QVariant Record(uint8_t AC, int32_t AI = 0) {
    _CbbItemItemData r;
    r.C = AC;
    r.i = AI;
    return QVariant::fromValue(r);
}

}  // namespace

TFrameZOR8ChannelSub::TFrameZOR8ChannelSub(QWidget* AParent) : QWidget(AParent) {
    pBuild();
}

void TFrameZOR8ChannelSub::pBuild() {
    auto* grid = new QGridLayout(this);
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
    grid->addWidget(cbIsEnableAlarm, 2, 2, 1, 2);
    add(LabelAlarmUpLimit, "LabelAlarmUpLimit", EditAlarmUpLimit, 3, 1);
    add(LabelAlarmDownLimit, "LabelAlarmDownLimit", EditAlarmDownLimit, 4, 1);
    add(LabelSensorUnit, "LabelSensorUnit", PanelUnit, 4, 0);
    add(LabelSensorRange, "LabelSensorRange", cbbSensorRange, 5, 0);
    LabelSensorRange->hide();
    cbbSensorRange->hide();

    rgStatus = Named(new TRadioGroup(this), "rgStatus");
    rgStatus->SetColumns(2);
    rgSampleAverage = Named(new TRadioGroup(this), "rgSampleAverage");
    rgSampleAverage->SetColumns(2);
    grid->addWidget(rgStatus, 6, 0, 1, 2);
    grid->addWidget(rgSampleAverage, 6, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(7, 1);

    connect(cbbSensorType, &QComboBox::currentIndexChanged, this,
            [this] { cbbSensorTypeChange(); });
    connect(cbbSelectSensor, &QComboBox::currentIndexChanged, this,
            [this] { cbbSelectSensorChange(); });
    connect(cbbRelationType, &QComboBox::currentIndexChanged, this,
            [this] { cbbRelationTypeClick(); });
}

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
}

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

void TFrameZOR8ChannelSub::pExit() {
    pClearItemData(cbbSensorType);
    pClearItemData(cbbSelectSensor);
    pClearItemData(cbbRelationType);
}

bool TFrameZOR8ChannelSub::fIsOdd() const {
    return fIsOddChannelIndex(FChannelIndex);
}

void TFrameZOR8ChannelSub::pSetMeterControl(const TMeterControl& AMeterControl) {
    FIsEnableModified = false;
    FMeterControl = AMeterControl;
    if (FChannelIndex >= 0 && FChannelIndex < int(ZOR8_CHANNEL_NUM)) {
        FData = FMeterControl.ZOR8ArrayChannelRunConfigData[size_t(FChannelIndex)];
        if (FChannelIndex % 2 == 1 && FData.ChannelWorkMode <= channelworkmode::Main)
            FData.RelationType = relationtype::None;
    }
    pFillSensorTypes();
    pFillRanges(1, FData.RangeCode);
    FIsEnableModified = true;
}

void TFrameZOR8ChannelSub::pFillSensorTypes() {
    const QSignalBlocker block(cbbSensorType);
    pClearItemData(cbbSensorType);
    const TSensorTypeSumData& types = FMeterControl.SensorTypeSumData;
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

void TFrameZOR8ChannelSub::pFillRanges(uint8_t AMinimum, uint8_t ASelect) {
    const QSignalBlocker block(cbbSensorRange);
    pClearItemData(cbbSensorRange);
    TArrayDict rows;
    if (gDictBLL) gDictBLL->fGetDictDataByProgPID(rows, QStringLiteral("HotFlowSingleRange"));
    const TZOR8FactoryData& f = FMeterControl.ZOR8FactoryData;
    for (const TBDict& row :
         fFilterDictByCodeSet(rows, f.RangeSet, sizeof f.RangeSet, f.RangeNumber))
        if (row.ValueChar >= AMinimum)
            cbbSensorRange->addItem(row.Name + QLatin1Char('~') + row.Name2, Record(row.ValueChar));
    cbbSensorRange->setCurrentIndex(fGetItemIndexByChar(cbbSensorRange, ASelect));
}

void TFrameZOR8ChannelSub::pUpdateSensorTempletData() {
    const QSignalBlocker block(cbbSelectSensor);
    pClearItemData(cbbSelectSensor);
    const TZOR8ArraySensorTempletSumData& set = FMeterControl.ZOR8ArraySensorTempletData;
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
            fGetSensorModelLibData(t.RelationSensorID, FMeterControl.SensorModelLibSumData,
                                   relation))
            cbbSelectSensor->addItem(MeterTextToString(relation.ModelName),
                                     Record(t.SensorTempletID, t.SensorModelID));
    }
    const int i = fGetItemIndexByChar(cbbSelectSensor, FData.SensorTempletNo);
    cbbSelectSensor->setCurrentIndex(i >= 0 ? i : (cbbSelectSensor->count() ? 0 : -1));
}

bool TFrameZOR8ChannelSub::fSelectedTemplet(TZOR8SensorTempletData& ATemplet) const {
    if (cbbSelectSensor->currentIndex() < 0) return false;
    return FindSensorTempletData(FMeterControl.ZOR8ArraySensorTempletData,
                                 fGetSelectedChar(cbbSelectSensor), ATemplet);
}

void TFrameZOR8ChannelSub::pSetRelationList(bool AEnabled, uint8_t AValue) {
    const QSignalBlocker block(cbbRelationType);
    cbbRelationType->setEnabled(AEnabled);
    cbbRelationType->setCurrentIndex(fGetItemIndexByChar(cbbRelationType, AValue));
}

void TFrameZOR8ChannelSub::pSetWorkMode(uint8_t AMode) {
    FData.ChannelWorkMode = AMode;
    const QSignalBlocker block(cbbChannelWorkMode);
    cbbChannelWorkMode->setCurrentIndex(AMode <= channelworkmode::Slave ? AMode : 0);
}

void TFrameZOR8ChannelSub::pShowUnit(uint8_t AUnitClass) {
    PanelUnit->pSetUnitClass(AUnitClass);
}

void TFrameZOR8ChannelSub::pShowPanels() {
    PanelSensorSN->setText(MeterTextToString(FData.SensorSN));
    PanelSensorCoefficient->setText(fFormatEditNumber(FData.SensorCoefficient));
}

void TFrameZOR8ChannelSub::pShowAlarmLimits() {
    EditAlarmUpLimit->pSetValue(FData.AlarmUpperLimit, kLimitDecimals);
    EditAlarmDownLimit->pSetValue(FData.AlarmLowerLimit, kLimitDecimals);
}

void TFrameZOR8ChannelSub::pShowChannelRunConfigData(bool AForceAlarm) {
    const TQuiet quiet(FIsEnableModified);
    const uint8_t mode = FData.ChannelWorkMode;
    const bool own = mode <= channelworkmode::Main;
    cbbSensorType->setEnabled(own);
    cbbSelectSensor->setEnabled(own);
    if (mode == channelworkmode::Slave) pSetRelationList(false, FData.RelationType);
    pSetWorkMode(mode);
    pUpdateSensorTempletData();
    {
        const QSignalBlocker block(cbbSensorType);
        cbbSensorType->setCurrentIndex(fGetItemIndexByChar(cbbSensorType, FData.SensorTypeID));
    }
    if (own) {
        const QSignalBlocker block(cbbSelectSensor);
        cbbSelectSensor->setCurrentIndex(
            fGetItemIndexByChar(cbbSelectSensor, FData.SensorTempletNo));
        TZOR8SensorTempletData t{};
        if (fSelectedTemplet(t)) {
            FData.SensorModelID = t.SensorModelID;
            std::memcpy(FData.SensorModuleName, t.ModelName, sizeof FData.SensorModuleName);
            std::memcpy(FData.SensorSN, t.SensorSN, sizeof FData.SensorSN);
            FData.SensorUpperLimit = t.SensorUpperLimit;
            FData.SensorLowerLimit = t.SensorLowerLimit;
            FData.SensorCoefficient = t.Coefficient;
            if (!fIsOdd() || FData.RelationType == relationtype::None)
                pSetRelationList(false, relationtype::None);
            else
                pSetRelationList(true, t.RelationType);
        } else {
            pSetRelationList(false, relationtype::None);
        }
    } else if (mode == channelworkmode::Slave) {
        const QSignalBlocker block(cbbSelectSensor);
        cbbSelectSensor->setCurrentIndex(cbbSelectSensor->count() ? 0 : -1);
        pSetRelationList(false, FData.RelationType);
    }
    pShowPanels();
    cbIsEnableAlarm->setChecked(FData.IsEnableAlarm != 0);
    // A limit the user typed stays on the screen until it is written or refused.
    if (AForceAlarm || EditAlarmUpLimit->fIsUnchanged())
        EditAlarmUpLimit->pSetValue(FData.AlarmUpperLimit, kLimitDecimals);
    if (AForceAlarm || EditAlarmDownLimit->fIsUnchanged())
        EditAlarmDownLimit->pSetValue(FData.AlarmLowerLimit, kLimitDecimals);
    if (fGetItemIndexByChar(cbbSensorRange, FData.RangeCode) < 0)
        pFillRanges(1, FData.RangeCode);
    else
        cbbSensorRange->setCurrentIndex(fGetItemIndexByChar(cbbSensorRange, FData.RangeCode));
    pBoolToRadioGroup(rgStatus, FData.DefIsValid != 0);
    rgStatus->setEnabled(FChannelIndex != 0);
    pBoolToRadioGroup(rgSampleAverage, FData.IsAutoSampleDataAverage != 0);
    uint8_t cls = 0;
    fGetSensorTypeDefaultUnitClass(FMeterControl.SensorTypeSumData, FData.SensorTypeID, cls);
    pShowUnit(cls);
}

void TFrameZOR8ChannelSub::pClearChannel() {
    FData = fReleasedSlaveChannel(FData.ChannelID, FData);
    cbIsEnableAlarm->setChecked(false);
    pShowAlarmLimits();
    pShowPanels();
    pSetWorkMode(channelworkmode::Single);
    pShowUnit(0);
    pFillRanges(1, CHANNEL_RANGE_CODE_DEFAULT);
    pSetRelationList(false, relationtype::None);
}

void TFrameZOR8ChannelSub::pApplySelectedTemplet(bool AByUser) {
    const TQuiet quiet(FIsEnableModified);
    TZOR8SensorTempletData t{};
    if (cbbSelectSensor->count() == 0) {
        pClearChannel();
        pRelationStep();
        if (AByUser) pRaiseChannelOne();
        return;
    }
    if (!fSelectedTemplet(t)) {
        pClearChannel();
        if (AByUser) pRaiseChannelOne();
        return;
    }
    FData.SensorTypeID = t.SensorTypeID;
    FData.SensorTempletNo = t.SensorTempletID;
    FData.SensorModelID = t.SensorModelID;
    FData.SensorCoefficient = t.Coefficient;
    std::memcpy(FData.SensorSN, t.SensorSN, sizeof FData.SensorSN);
    std::memcpy(FData.SensorModuleName, t.ModelName, sizeof FData.SensorModuleName);
    FData.SensorUpperLimit = t.SensorUpperLimit;
    FData.SensorLowerLimit = t.SensorLowerLimit;
    if (fIsOdd()) {
        pSetRelationList(true, t.RelationType);
        FData.RelationType = t.RelationType;
    } else {
        pSetRelationList(false, relationtype::None);
    }
    cbIsEnableAlarm->setChecked(false);
    TSensorModelLibData model{};
    if (fGetSensorModelLibData(t.SensorModelID, FMeterControl.SensorModelLibSumData, model)) {
        uint8_t cls = fGetDefaultUnitClassBySensorType(model.SensorTypeID);
        fGetSensorTypeDefaultUnitClass(FMeterControl.SensorTypeSumData, model.SensorTypeID, cls);
        FData.SettingUnitClass = cls;
        pShowUnit(cls);
        FData.AlarmUpperLimit = fGetDefaultAlarmUpper(t.SensorUpperLimit, t.SensorLowerLimit);
        FData.AlarmLowerLimit = fGetDefaultAlarmLower(t.SensorUpperLimit, t.SensorLowerLimit);
        pShowAlarmLimits();
        pFillRanges(model.DefaultRangeID, model.DefaultRangeID);
        FData.RangeCode = model.DefaultRangeID;
    } else {
        FData.SettingUnitClass = 0;
        pShowUnit(0);
        pSetRelationList(false, relationtype::None);
        FData.RelationType = relationtype::None;
        pSetWorkMode(channelworkmode::Single);
    }
    pShowPanels();
    pRelationStep();
    if (FOnReqShowTempletDataEvent) FOnReqShowTempletDataEvent(FChannelIndex, t.SensorTempletID);
    if (AByUser) pRaiseChannelOne();
}

void TFrameZOR8ChannelSub::pRaiseChannelOne() {
    if (FChannelIndex == 0 && FZOR8ChannelOnly1RunConfigChangeEvent)
        FZOR8ChannelOnly1RunConfigChangeEvent(FData);
}

void TFrameZOR8ChannelSub::pReleaseSlave() {
    pSetWorkMode(channelworkmode::Single);
    const uint8_t next = uint8_t(FChannelIndex + 2);
    TZOR8RunConfigChangedData d;
    d.ChannelID = next;
    d.ChangedType = runconfigchange::Release;
    d.newData = fReleasedSlaveChannel(next, d.newData);
    if (FOnZOR8ChannelRunConfigChangeEvent) FOnZOR8ChannelRunConfigChangeEvent(d);
}

void TFrameZOR8ChannelSub::pRelationStep() {
    if (FData.RelationType == relationtype::None || cbbSelectSensor->count() == 0) {
        if (fIsOdd()) pReleaseSlave();
        return;
    }
    TZOR8SensorTempletData t{};
    if (!fSelectedTemplet(t)) return;
    if (t.RelationType == relationtype::None) {
        pSetWorkMode(channelworkmode::Single);
        return;
    }
    if (!fIsOdd()) return;
    pSetWorkMode(channelworkmode::Main);
    TZOR8RunConfigChangedData d;
    d.ChannelID = uint8_t(FChannelIndex + 2);
    d.ChangedType = runconfigchange::TakeAsSlave;
    d.newData =
        fDeriveSlaveChannel(t, FMeterControl.SensorModelLibSumData, FMeterControl.SensorTypeSumData,
                            uint8_t(FChannelIndex + 1),
                            FMeterControl.ZOR8ArrayChannelRunConfigData[size_t(FChannelIndex + 1)]);
    if (FOnZOR8ChannelRunConfigChangeEvent) FOnZOR8ChannelRunConfigChangeEvent(d);
}

void TFrameZOR8ChannelSub::cbbSensorTypeChange() {
    if (!FIsEnableModified) return;
    const uint8_t type = fGetSelectedChar(cbbSensorType);
    if (type == 0) {
        pSetWorkMode(channelworkmode::Single);
        FData.SensorTempletNo = 0;
    }
    FData.SensorTypeID = type;
    {
        const TQuiet quiet(FIsEnableModified);
        pUpdateSensorTempletData();
        const QSignalBlocker block(cbbSelectSensor);
        cbbSelectSensor->setCurrentIndex(cbbSelectSensor->count() ? 0 : -1);
    }
    if (FData.ChannelWorkMode <= channelworkmode::Main) pApplySelectedTemplet(true);
}

void TFrameZOR8ChannelSub::cbbSelectSensorChange() {
    if (!FIsEnableModified || FData.ChannelWorkMode > channelworkmode::Main) return;
    pApplySelectedTemplet(true);
}

void TFrameZOR8ChannelSub::cbbRelationTypeClick() {
    if (!FIsEnableModified) return;
    FData.RelationType = fGetSelectedChar(cbbRelationType);
    const TQuiet quiet(FIsEnableModified);
    pRelationStep();
    pRaiseChannelOne();
}

void TFrameZOR8ChannelSub::SetZOR8ChannelRunConfigData(const TZOR8ChannelRunConfigData& AData) {
    FData = AData;
    if (AData.ChannelID >= 1 && AData.ChannelID <= ZOR8_CHANNEL_NUM)
        FChannelIndex = AData.ChannelID - 1;
    if (FData.ChannelWorkMode > channelworkmode::Slave) InitChannelRunConfigData(FData);
    pShowChannelRunConfigData(true);
}

namespace {

// The fields of a templet that decide what a channel measures and in which unit: a change of
// one of them gives the channel new limits, hence new alarm defaults.
bool SameMeasuring(const TZOR8SensorTempletData& A, const TZOR8SensorTempletData& B) {
    return A.SensorTempletID == B.SensorTempletID && A.SensorTypeID == B.SensorTypeID &&
           A.SensorModelID == B.SensorModelID && A.SettingUnitClass == B.SettingUnitClass &&
           std::memcmp(&A.SensorUpperLimit, &B.SensorUpperLimit, sizeof A.SensorUpperLimit) == 0 &&
           std::memcmp(&A.SensorLowerLimit, &B.SensorLowerLimit, sizeof A.SensorLowerLimit) == 0 &&
           A.RelationType == B.RelationType && A.RSensorTypeID == B.RSensorTypeID &&
           A.RelationSensorID == B.RelationSensorID && A.RSettingUnitClass == B.RSettingUnitClass &&
           std::memcmp(&A.RSensorUpperLimit, &B.RSensorUpperLimit, sizeof A.RSensorUpperLimit) ==
               0 &&
           std::memcmp(&A.RSensorLowerLimit, &B.RSensorLowerLimit, sizeof A.RSensorLowerLimit) == 0;
}

}  // namespace

bool TFrameZOR8ChannelSub::fTempletMeasuresOtherwise(
    const TZOR8ArraySensorTempletSumData& AOld) const {
    TZOR8SensorTempletData was{}, now{};
    const bool had = FindSensorTempletData(AOld, FData.SensorTempletNo, was);
    const bool has = fSelectedTemplet(now) && now.SensorTempletID == FData.SensorTempletNo;
    if (had != has) return true;
    return had && !SameMeasuring(was, now);
}

void TFrameZOR8ChannelSub::pTempletsChanged(const TZOR8ArraySensorTempletSumData& AOld) {
    if (FData.ChannelWorkMode <= channelworkmode::Main) {
        {
            const TQuiet quiet(FIsEnableModified);
            pUpdateSensorTempletData();
        }
        // A channel whose templet measures as before keeps its alarm limits and range; the
        // show below takes the templet's serial number, name and sensitivity.
        if (fTempletMeasuresOtherwise(AOld)) pApplySelectedTemplet(false);
    }
    pShowChannelRunConfigData();
}

void TFrameZOR8ChannelSub::SetZOR8ArraySensorTempletSumData(
    const TZOR8ArraySensorTempletSumData& ASet) {
    const TZOR8ArraySensorTempletSumData old = FMeterControl.ZOR8ArraySensorTempletData;
    FMeterControl.ZOR8ArraySensorTempletData = ASet;
    pTempletsChanged(old);
}

void TFrameZOR8ChannelSub::OnZOR8SensorTempletModifyEvent(
    const TZOR8SensorTempletChangedData& AChange) {
    const TZOR8ArraySensorTempletSumData old = FMeterControl.ZOR8ArraySensorTempletData;
    if (!fModifySensorTempletSum(FMeterControl.ZOR8ArraySensorTempletData, AChange)) return;
    pTempletsChanged(old);
}

void TFrameZOR8ChannelSub::pSetSlaveChannelData(const TZOR8RunConfigChangedData& AData) {
    const uint8_t mode = FData.ChannelWorkMode;
    if (mode == channelworkmode::Main) return;
    if (mode == channelworkmode::Single && AData.newData.ChannelWorkMode != channelworkmode::Slave)
        return;
    TZOR8ChannelRunConfigData d = AData.newData;
    // What the main channel cannot know of this one stays as it is.
    d.IsAutoSampleDataAverage = FData.IsAutoSampleDataAverage;
    d.CalParamIndex = FData.CalParamIndex;
    SetZOR8ChannelRunConfigData(d);
}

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
    // A Boolean the meter holds as 2 stays 2 while its control shows it on.
    FData.DefIsValid = fKeptFlag(FData.DefIsValid, fRadioGroupToBool(rgStatus));
    FData.IsAutoSampleDataAverage =
        fKeptFlag(FData.IsAutoSampleDataAverage, fRadioGroupToBool(rgSampleAverage));
    if (cbbSensorType->currentIndex() >= 0) FData.SensorTypeID = fGetSelectedChar(cbbSensorType);
    if (cbbSensorRange->currentIndex() >= 0) FData.RangeCode = fGetSelectedChar(cbbSensorRange);
    const uint8_t mode = FData.ChannelWorkMode;
    if (mode <= channelworkmode::Main) {
        FData.ChannelWorkMode = uint8_t(std::max(cbbChannelWorkMode->currentIndex(), 0));
        TZOR8SensorTempletData t{};
        if (fSelectedTemplet(t)) {
            FData.SensorTempletNo = t.SensorTempletID;
            FData.SensorUpperLimit = t.SensorUpperLimit;
            FData.SensorLowerLimit = t.SensorLowerLimit;
            FData.SensorModelID = t.SensorModelID;
        } else {
            FData.SensorTempletNo = 0;
            FData.SensorModelID = 0;
            FData.SensorUpperLimit = 0.0f;
            FData.SensorLowerLimit = 0.0f;
            FData.SettingUnitClass = 0;
        }
    } else if (mode == channelworkmode::Slave) {
        FData.ChannelWorkMode = uint8_t(std::max(cbbChannelWorkMode->currentIndex(), 0));
    } else {
        FData.ChannelWorkMode = channelworkmode::Single;
    }
    // The serial number and sensitivity are the templet's bytes and value themselves, not the
    // texts the panels show.
    FData.IsEnableAlarm = fKeptFlag(FData.IsEnableAlarm, cbIsEnableAlarm->isChecked());
    // A limit is read back only when the user typed over it: the meter's float goes back as it
    // came, not re-read from its five-decimal text.
    float v = 0.0f;
    if (!EditAlarmUpLimit->fIsUnchanged() && fParseEditNumber(EditAlarmUpLimit->text(), v))
        FData.AlarmUpperLimit = v;
    if (!EditAlarmDownLimit->fIsUnchanged() && fParseEditNumber(EditAlarmDownLimit->text(), v))
        FData.AlarmLowerLimit = v;
    return FData;
}
