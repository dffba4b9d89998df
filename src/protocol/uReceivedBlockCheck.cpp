#include "uReceivedBlockCheck.h"

#include <QString>

#include "uCommonFunc.h"
#include "uProtocolDef.h"

namespace {

const QString kTagChannel = QStringLiteral("MainBaseBLL.pCheckChannelData");
const QString kTagChannelFloat = QStringLiteral("MainBaseBLL.pCheckZOR8ChannelData");
const QString kTagTempletNum = QStringLiteral("MainBaseBLL.pCheckSensorTempletData");
const QString kTagTempletFloat = QStringLiteral("MainBaseBLL.pCheckZOR8SensorTempletData");
const QString kTagBattary = QStringLiteral("MainBaseBLL.pCheckMeterBattaryData");
const QString kTagGPS = QStringLiteral("MainBaseBLL.pCheckMeterGPSData");

constexpr float kDefaultLimit = 10.0f;

TZOR8SensorTempletData DefaultSensorTemplet() {
    TZOR8SensorTempletData t{};
    t.Coefficient = 1.0f;
    return t;
}

// A NaN is replaced by ADefault and logged; any other value, infinities included, is returned
// unchanged. Packed fields are passed and assigned by value: F = fRepairNaN(F, ...).
float fRepairNaN(TBaseUnit& AUnit, float AValue, float ADefault, const char* ALabel,
                 const QString& ATag, bool* ARepaired = nullptr) {
    QString hex;
    const bool ok = CheckSingleIsNaN(AValue, hex, ADefault);
    if (ARepaired) *ARepaired = !ok;
    if (!ok)
        AUnit.pShowDebugMsg(clr::Maroon, ATag,
                            QStringLiteral("执行(") + QString::fromUtf8(ALabel) +
                                QStringLiteral(")浮点数转换时出现非法数据[") + hex +
                                QStringLiteral("]."));
    return AValue;
}

}  // namespace

bool TReceivedBlockCheck::fCheckZOR8ChannelData(TZOR8ArrayChannelRunConfigData& AData,
                                                uint8_t AChannelNumber) {
    bool changed = false;
    for (size_t i = 0; i < AData.size(); ++i) {
        TZOR8ChannelRunConfigData& ch = AData[i];
        const uint8_t n = static_cast<uint8_t>(i + 1);
        if (ch.ChannelID != n) {
            ch.ChannelID = n;
            changed = true;
            FLog.pShowDebugMsg(clr::Maroon, kTagChannel,
                               QStringLiteral("通道[%1]--> ID强制为[%1].").arg(int(n)));
        }
        if (i == 0 && ch.DefIsValid == 0) {
            ch.DefIsValid = 1;
            changed = true;
            FLog.pShowDebugMsg(clr::Maroon, kTagChannel,
                               QStringLiteral("通道[%1]--> 定义强制有效.").arg(int(n)));
        }
        if (i >= AChannelNumber && ch.DefIsValid == 1) ch.DefIsValid = 0;
        ch.AlarmUpperLimit =
            fRepairNaN(FLog, ch.AlarmUpperLimit, kDefaultLimit, "告警上限值", kTagChannelFloat);
        ch.AlarmLowerLimit =
            fRepairNaN(FLog, ch.AlarmLowerLimit, kDefaultLimit, "告警下限值", kTagChannelFloat);
        ch.SensorUpperLimit = fRepairNaN(FLog, ch.SensorUpperLimit, kDefaultLimit, "传感器范围上限",
                                         kTagChannelFloat);
        ch.SensorLowerLimit = fRepairNaN(FLog, ch.SensorLowerLimit, kDefaultLimit, "传感器范围下限",
                                         kTagChannelFloat);
        ch.SensorCoefficient =
            fRepairNaN(FLog, ch.SensorCoefficient, kDefaultLimit, "传感器系数", kTagChannelFloat);
    }
    return changed;
}

void TReceivedBlockCheck::pCheckMeterZOR8ChannelData(const QString& ACommID,
                                                     TZOR8ArrayChannelRunConfigData& AData) {
    TMeterControl mc;
    const bool listed = FStore.fGetMeterControl(ACommID, mc);
    bool changed = false;
    if (listed) changed = fCheckZOR8ChannelData(AData, mc.ZOR8FactoryData.ChannelNumber);
    // The detection record may know the channel count before the list record does.
    const TMeterControl* detected = FStore.LPInitControl();
    if ((!listed || !changed) && detected && !ACommID.isEmpty() && detected->CommID == ACommID)
        fCheckZOR8ChannelData(AData, detected->ZOR8FactoryData.ChannelNumber);
}

void TReceivedBlockCheck::pCheckZOR8SensorTempletData(const QString& ACommID,
                                                      TZOR8ArraySensorTempletSumData& AData) {
    pRepairZOR8SensorTempletData(ACommID, AData);
    FStore.pSetZOR8SensorTempletData(ACommID, AData);
}

void TReceivedBlockCheck::pRepairZOR8SensorTempletData(const QString& ACommID,
                                                       TZOR8ArraySensorTempletSumData& AData) {
    Q_UNUSED(ACommID);
    const uint16_t count0 = AData.ValidTempletNum;
    size_t count = count0;
    if (count < 1 || count > SENSOR_TEMPLET_MAX_NUM) {
        FLog.pShowDebugMsg(
            clr::Maroon, kTagTempletNum,
            QStringLiteral("传感器模板定义数据中,有效模板数[%1]--> 强制为1.").arg(count0));
        AData.ValidTempletNum = 1;
        count = 1;
        AData.TempletData[0] = DefaultSensorTemplet();
    }
    for (size_t i = 0; i < AData.TempletData.size(); ++i) {
        TZOR8SensorTempletData& t = AData.TempletData[i];
        const uint8_t n = static_cast<uint8_t>(i + 1);
        if (t.SensorTempletID == n) continue;
        if (i >= count) t = DefaultSensorTemplet();
        t.SensorTempletID = n;
        t.SensorUpperLimit =
            fRepairNaN(FLog, t.SensorUpperLimit, kDefaultLimit, "传感器范围上限", kTagTempletFloat);
        t.SensorLowerLimit =
            fRepairNaN(FLog, t.SensorLowerLimit, kDefaultLimit, "传感器范围下限", kTagTempletFloat);
        t.RSensorUpperLimit = fRepairNaN(FLog, t.RSensorUpperLimit, kDefaultLimit,
                                         "关联传感器上限值", kTagTempletFloat);
        t.RSensorLowerLimit = fRepairNaN(FLog, t.RSensorLowerLimit, kDefaultLimit,
                                         "关联传感器下限值", kTagTempletFloat);
    }
}

void TReceivedBlockCheck::pCheckMeterBattaryData(const QString& ACommID,
                                                 TMeterBattaryLevel& AData) {
    Q_UNUSED(ACommID);
    AData.FullLevel =
        fRepairNaN(FLog, AData.FullLevel, 100.0f, "电池电量满时的电量值", kTagBattary);
    AData.CurrentLevel =
        fRepairNaN(FLog, AData.CurrentLevel, 50.0f, "电池的当前电量值", kTagBattary);
    AData.LowLimitLevel =
        fRepairNaN(FLog, AData.LowLimitLevel, 100.0f, "电池电量最低电量值", kTagBattary);
}

void TReceivedBlockCheck::pCheckMeterGPSData(const QString& ACommID, TMeterGPSData& AData) {
    Q_UNUSED(ACommID);
    bool repaired = false;
    AData.LongitudeValue =
        fRepairNaN(FLog, AData.LongitudeValue, 0.0f, "GPS坐标经度值", kTagGPS, &repaired);
    if (repaired) AData.IsValid = 0;
    AData.LatitudeValue =
        fRepairNaN(FLog, AData.LatitudeValue, 0.0f, "GPS坐标纬度值", kTagGPS, &repaired);
    if (repaired) AData.IsValid = 0;
}

void TReceivedBlockCheck::pCheckMeterUTCData(const QString& ACommID, TMeterUTCData& AData) {
    Q_UNUSED(ACommID);
    Q_UNUSED(AData);
}
