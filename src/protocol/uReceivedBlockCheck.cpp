/*
 * Status blocks are checked in place: each float field goes through fRepairNaN with its own
 * default and its own log label. A GPS coordinate that had to be repaired marks the position as
 * invalid.
 */
#include "uReceivedBlockCheck.h"

#include <QString>

#include "uCommonFunc.h"
#include "uProtocolDef.h"

namespace {

// Every repair in one block is logged under the same tag.
const QString kTagBattary = QStringLiteral("MainBaseBLL.pCheckMeterBattaryData");
const QString kTagGPS = QStringLiteral("MainBaseBLL.pCheckMeterGPSData");

// A NaN is replaced by ADefault and logged; any other value, infinities included, is returned
// unchanged. Packed fields are passed and assigned by value: F = fRepairNaN(F, ...).
float fRepairNaN(TBaseUnit& AUnit, float AValue, float ADefault, const char* ALabel,
                 const QString& ATag, bool* ARepaired = nullptr) {
    QString hex;
    const bool ok = CheckSingleIsNaN(AValue, hex, ADefault);
    // The flag is set on every call, so a caller that checks several fields must read it after
    // each one.
    if (ARepaired) *ARepaired = !ok;
    if (!ok)
        AUnit.pShowDebugMsg(clr::Maroon, ATag,
                            QStringLiteral("执行(") + QString::fromUtf8(ALabel) +
                                QStringLiteral(")浮点数转换时出现非法数据[") + hex +
                                QStringLiteral("]."));
    return AValue;
}

}  // namespace

void TReceivedBlockCheck::pCheckMeterBattaryData(const QString& ACommID,
                                                 TMeterBattaryLevel& AData) {
    Q_UNUSED(ACommID);
    // The defaults differ per field: 100 for the full level and the low limit, 50 for the current
    // level.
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
    // Repairing either coordinate invalidates the whole position, and a later coordinate that
    // needs no repair does not set it back.
    if (repaired) AData.IsValid = 0;
    AData.LatitudeValue =
        fRepairNaN(FLog, AData.LatitudeValue, 0.0f, "GPS坐标纬度值", kTagGPS, &repaired);
    if (repaired) AData.IsValid = 0;
}

void TReceivedBlockCheck::pCheckMeterUTCData(const QString& ACommID, TMeterUTCData& AData) {
    Q_UNUSED(ACommID);
    Q_UNUSED(AData);
}
