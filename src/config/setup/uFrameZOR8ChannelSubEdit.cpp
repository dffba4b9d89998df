// A channel page's changes: a templet, a sensor type or a relation the user chooses, the slave
// channel a relation templet makes, a templet the user edited on the templet page, and the
// page's own rules when the user asks for them. Each changes the channel the page holds; nothing
// else does.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <cstring>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uFrameZOR8ChannelSub.h"
#include "uListControls.h"
#include "uNumberEdit.h"
#include "uSensorLibEdit.h"
#include "uUICommonFunc.h"
#include "uUnitConvert.h"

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
    // A templet the user chose gives its alarm limits: no rule holds any back any more.
    if (AByUser) {
        FRuleUpper.reset();
        FRuleLower.reset();
    }
    TZOR8SensorTempletData t{};
    if (cbbSelectSensor->count() == 0) {
        // A type the user chose that no templet has stays the channel's type: the list keeps
        // showing it, so it is what goes to the meter (with no templet, model or limits).
        const uint8_t type = FData.SensorTypeID;
        pClearChannel();
        if (AByUser) FData.SensorTypeID = type;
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
    if (fGetSensorModelLibData(t.SensorModelID, FTables.Lib, model)) {
        uint8_t cls = fGetDefaultUnitClassBySensorType(model.SensorTypeID);
        fGetSensorTypeDefaultUnitClass(FTables.Types, model.SensorTypeID, cls);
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
    const TZOR8ChannelRunConfigData receiving =
        FChannelOf ? FChannelOf(FChannelIndex + 1) : TZOR8ChannelRunConfigData{};
    d.newData =
        fDeriveSlaveChannel(t, FTables.Lib, FTables.Types, uint8_t(FChannelIndex + 1), receiving);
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

TChannelByRules TFrameZOR8ChannelSub::fRuleChange() const {
    if (FChannelIndex < 0) return {FData, {}};
    TChannelByRules r = fChannelByPageRules(FData, size_t(FChannelIndex), FTables.Templets);
    const auto held = [&](const std::optional<float>& ARule, float TZOR8ChannelRunConfigData::*AAt,
                          const QString& AName) {
        const float typed = FData.*AAt;
        if (!ARule || std::memcmp(&*ARule, &typed, sizeof typed) == 0) return;
        r.Why << fLangText(QStringLiteral("您输入的%1(%2)保留;模板改变后,规则会把它改为%3"),
                           QStringLiteral("the %1 you typed (%2) stays; after the templet "
                                          "changed, the rules would make it %3"),
                           QStringLiteral("la %1 saisie (%2) reste ; après le changement du "
                                          "modèle, les règles la mettraient à %3"))
                     .arg(AName, fFormatEditNumber(typed), fFormatEditNumber(*ARule));
        r.Channel.*AAt = *ARule;
    };
    const TComponentTitleName& t = gComponentTitleName;
    held(FRuleUpper, &TZOR8ChannelRunConfigData::AlarmUpperLimit, t.SetupAlarmUpperLimit);
    held(FRuleLower, &TZOR8ChannelRunConfigData::AlarmLowerLimit, t.SetupAlarmLowerLimit);
    return r;
}

void TFrameZOR8ChannelSub::pApplyRules() {
    const TChannelByRules r = fRuleChange();
    if (r.Why.isEmpty()) return;
    const TZOR8ChannelRunConfigData was = FData;
    FRuleUpper.reset();
    FRuleLower.reset();
    pTake(r.Channel);
    pChannelOneFollowed(was);
}

bool TFrameZOR8ChannelSub::fIsEdited() const {
    return std::memcmp(&FData, &FMeterData, sizeof FData) != 0;
}

void TFrameZOR8ChannelSub::pKeepingEdits(const std::function<void()>& ARule) {
    // The screen first: a switch set or a limit typed is the user's, not the rule's.
    const TZOR8ChannelRunConfigData typed = ZOR8ChannelRunConfigData();
    const bool upper = !EditAlarmUpLimit->fIsUnchanged(),
               lower = !EditAlarmDownLimit->fIsUnchanged();
    const QString upperText = EditAlarmUpLimit->text(), lowerText = EditAlarmDownLimit->text();
    ARule();
    // A limit the rule moved is offered, the one typed kept.
    const auto keep = [](bool ATyped, float ATypedValue, float ARuleValue, TNumberEdit* AEdit,
                         const QString& AText, std::optional<float>& AOffer) {
        if (!ATyped) return ARuleValue;
        if (std::memcmp(&ATypedValue, &ARuleValue, sizeof ARuleValue) != 0) AOffer = ARuleValue;
        AEdit->setText(AText);
        return ATypedValue;
    };
    FData.AlarmUpperLimit = keep(upper, typed.AlarmUpperLimit, FData.AlarmUpperLimit,
                                 EditAlarmUpLimit, upperText, FRuleUpper);
    FData.AlarmLowerLimit = keep(lower, typed.AlarmLowerLimit, FData.AlarmLowerLimit,
                                 EditAlarmDownLimit, lowerText, FRuleLower);
    pShowRuleChange();
}

void TFrameZOR8ChannelSub::pChannelOneFollowed(const TZOR8ChannelRunConfigData& ABefore) {
    // Only another sensor type or unit class of channel 1 moves the trigger row.
    if (FChannelIndex == 0 && FOnChannelOneFollowed &&
        (ABefore.SensorTypeID != FData.SensorTypeID ||
         ABefore.SettingUnitClass != FData.SettingUnitClass))
        FOnChannelOneFollowed(FData);
}

void TFrameZOR8ChannelSub::pShowRuleChange() {
    const TChannelByRules r = fRuleChange();
    const bool shown = !r.Why.isEmpty();
    const QString why =
        r.Why.join(fLangText(QStringLiteral(";"), QStringLiteral("; "), QStringLiteral(" ; ")));
    if (shown && !fIsEdited())
        LabelRules->setText(
            fLangText(QStringLiteral("此通道按仪表保存的内容写回。本页的规则会改变它:%1。"),
                      QStringLiteral("This channel goes back as the meter holds it. The page's "
                                     "rules would change it: %1."),
                      QStringLiteral("Ce canal est réécrit tel que l'appareil le tient. Les "
                                     "règles de la page le changeraient : %1."))
                .arg(why));
    else if (shown)
        LabelRules->setText(
            fLangText(QStringLiteral("此通道按本页显示的内容写入。本页的规则会改变它:%1。"),
                      QStringLiteral("This channel is written as the page shows it. The page's "
                                     "rules would change it: %1."),
                      QStringLiteral("Ce canal est écrit tel que la page le montre. Les règles "
                                     "de la page le changeraient : %1."))
                .arg(why));
    const bool changed = LabelRules->isVisibleTo(this) != shown;
    LabelRules->setVisible(shown);
    BtnApplyRules->setVisible(shown);
    if (changed && FOnRuleChangeShown) FOnRuleChangeShown();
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

// B is A moved into other unit classes: nothing but the unit classes and the limits in them differ.
bool OnlyUnitsMoved(const TZOR8SensorTempletData& A, const TZOR8SensorTempletData& B) {
    if (A.SettingUnitClass == B.SettingUnitClass && A.RSettingUnitClass == B.RSettingUnitClass)
        return false;
    TZOR8SensorTempletData moved = A;
    moved.SettingUnitClass = B.SettingUnitClass;
    moved.SensorUpperLimit = B.SensorUpperLimit;
    moved.SensorLowerLimit = B.SensorLowerLimit;
    moved.RSettingUnitClass = B.RSettingUnitClass;
    moved.RSensorUpperLimit = B.RSensorUpperLimit;
    moved.RSensorLowerLimit = B.RSensorLowerLimit;
    return std::memcmp(&moved, &B, sizeof B) == 0;
}

float MovedLimit(uint8_t AFrom, uint8_t ATo, float AValue) {
    float r = 0.0f;
    return fConvertUnitValue(AFrom, ATo, r, AValue) ? r : AValue;
}

}  // namespace

void TFrameZOR8ChannelSub::pTempletsChanged(const TZOR8ArraySensorTempletSumData& AOld) {
    pKeepingEdits([&] { pApplyTempletRules(AOld); });
}

void TFrameZOR8ChannelSub::pApplyTempletRules(const TZOR8ArraySensorTempletSumData& AOld) {
    if (FData.ChannelWorkMode > channelworkmode::Main) return pShowChannelRunConfigData();
    // The templet page numbers the table by position, as the program reads any table; a number
    // the meter's table gives otherwise names no templet of the page's. Looked up in the meter's
    // numbering, an edit renumbering a templet would seem to take a channel's templet away.
    TZOR8ArraySensorTempletSumData oldTable = AOld, newTable = FTables.Templets;
    NormalizeSensorTempletSum(oldTable);
    NormalizeSensorTempletSum(newTable);
    TZOR8SensorTempletData was{}, now{};
    const bool had = fListedTemplet(oldTable, FData, was);
    const bool has = fListedTemplet(newTable, FData, now);
    {
        const TQuiet quiet(FIsEnableModified);
        pUpdateSensorTempletData();
    }
    // Only a channel whose own templet the user changed follows it: one that measures otherwise
    // (or whose templet went) takes the templet again, alarm defaults and all; one whose
    // templet got another serial number, name or sensitivity takes just that.
    if (had && has && !SameMeasuring(was, now) && OnlyUnitsMoved(was, now)) {
        // Only the templet's related sensor moved: this channel measures with its own sensor.
        if (was.SettingUnitClass == now.SettingUnitClass) return pShowChannelRunConfigData();
        // The templet's type shows another unit class: the channel's unit, range and alarm
        // limits move with it; what it measures with stays.
        const TZOR8ChannelRunConfigData before = FData;
        const uint8_t from = FData.SettingUnitClass, to = now.SettingUnitClass;
        FData.SettingUnitClass = to;
        FData.SensorUpperLimit = now.SensorUpperLimit;
        FData.SensorLowerLimit = now.SensorLowerLimit;
        FData.AlarmUpperLimit = MovedLimit(from, to, FData.AlarmUpperLimit);
        FData.AlarmLowerLimit = MovedLimit(from, to, FData.AlarmLowerLimit);
        pShowUnit(to);
        pShowAlarmLimits();
        pChannelOneFollowed(before);
    } else if (had != has || (had && !SameMeasuring(was, now))) {
        const TZOR8ChannelRunConfigData before = FData;
        pApplySelectedTemplet(false);
        pChannelOneFollowed(before);
    } else if (had) {
        if (std::memcmp(was.SensorSN, now.SensorSN, sizeof was.SensorSN) != 0)
            std::memcpy(FData.SensorSN, now.SensorSN, sizeof FData.SensorSN);
        if (std::memcmp(was.ModelName, now.ModelName, sizeof was.ModelName) != 0)
            std::memcpy(FData.SensorModuleName, now.ModelName, sizeof FData.SensorModuleName);
        const float k = now.Coefficient, before = was.Coefficient;
        if (std::memcmp(&k, &before, sizeof k) != 0) FData.SensorCoefficient = k;
    }
    pShowChannelRunConfigData();
}

void TFrameZOR8ChannelSub::SetZOR8ArraySensorTempletSumData(
    const TZOR8ArraySensorTempletSumData& ASet) {
    const TZOR8ArraySensorTempletSumData old = FTables.Templets;
    FTables.Templets = ASet;
    pTempletsChanged(old);
}

void TFrameZOR8ChannelSub::OnZOR8SensorTempletModifyEvent(
    const TZOR8SensorTempletChangedData& AChange) {
    const TZOR8ArraySensorTempletSumData old = FTables.Templets;
    if (!fModifySensorTempletSum(FTables.Templets, AChange)) return;
    pTempletsChanged(old);
}

void TFrameZOR8ChannelSub::pSetSlaveChannelData(const TZOR8RunConfigChangedData& AData) {
    const uint8_t mode = FData.ChannelWorkMode;
    if (mode == channelworkmode::Main) return;
    if (mode == channelworkmode::Single && AData.newData.ChannelWorkMode != channelworkmode::Slave)
        return;
    pKeepingEdits([&] {
        TZOR8ChannelRunConfigData d = AData.newData;
        // What the main channel cannot know of this one stays as it is.
        d.IsAutoSampleDataAverage = FData.IsAutoSampleDataAverage;
        d.CalParamIndex = FData.CalParamIndex;
        pTake(d);
    });
}
