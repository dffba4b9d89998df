#include "uBaseDefFunc.h"

namespace {
QString Hex4(unsigned AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 16, QLatin1Char('0')).toUpper();
}
}  // namespace

QString FileStateToStr(int32_t AFileState) {
    switch (AFileState) {
        case 0:
            return QStringLiteral("FileState_REAL_DATA");
        case 1:
            return QStringLiteral("FileState_NO_SAVE");
        case 2:
            return QStringLiteral("FileState_SAVED");
        case 3:
            return QStringLiteral("FileState_UPLOAD");
        case 4:
            return QStringLiteral("FileState_CSV_File");
        default:
            return QStringLiteral("未知的文件状态");
    }
}

QString RunStateToStr(uint8_t ARunState) {
    switch (ARunState) {
        case 0:
            return QStringLiteral("RUN_STATE_READY");
        case 1:
            return QStringLiteral("RUN_STATE_DATA_ACQUISITION");
        default:
            return Hex4(ARunState);
    }
}

QString MeterRunModeToStr(uint8_t ARunMode) {
    switch (ARunMode) {
        case 0:
            return QStringLiteral("METER_RUN_MODE_INIT");
        case 1:
            return QStringLiteral("METER_RUN_MODE_ONLINE_UPDATE");
        case 2:
            return QStringLiteral("METER_RUN_MODE_MAIN_APP");
        default:
            return Hex4(ARunMode);
    }
}

QString AppFileFormatToStr(uint8_t AFileFormat) {
    switch (AFileFormat) {
        case 1:
            return QStringLiteral("TEXT FORMAT");
        case 2:
            return QStringLiteral("BIN FORMAT");
        default:
            return QStringLiteral("未知的硬件版本类型");
    }
}

bool FindSensorTempletData(const TZOR8ArraySensorTempletSumData& ATable, uint8_t ATempletID,
                           TZOR8SensorTempletData& ATemplet) {
    const size_t n = ClampedValidTempletNum(ATable);
    for (size_t i = 0; i < n; ++i) {
        if (ATable.TempletData[i].SensorTempletID == ATempletID) {
            ATemplet = ATable.TempletData[i];
            return true;
        }
    }
    return false;
}

bool FindSensorModelLibData(const TSensorModelLibSumData& ALib, uint16_t AModelID,
                            TSensorModelLibData& AModel) {
    const size_t n = ClampedModelLibNum(ALib);
    for (size_t i = 0; i < n; ++i) {
        if (ALib.SensorModelData[i].ModelID == AModelID) {
            AModel = ALib.SensorModelData[i];
            return true;
        }
    }
    return false;
}

void NormalizeSensorTempletSum(TZOR8ArraySensorTempletSumData& ATable) {
    // A count above the table's room is cut to it and then numbered like any other count.
    if (ATable.ValidTempletNum > SENSOR_TEMPLET_MAX_NUM)
        ATable.ValidTempletNum = static_cast<uint16_t>(SENSOR_TEMPLET_MAX_NUM);
    if (ATable.ValidTempletNum == 0) {
        ATable.ValidTempletNum = 1;
        TZOR8SensorTempletData& t = ATable.TempletData[0];
        t.SensorTempletID = 1;
        t.SensorTypeID = 0;
        t.SensorModelID = 0;
        t.ModelName[0] = 0;
        t.SensorSN[0] = 0;
        t.SensorUpperLimit = 1.0f;
        t.SensorLowerLimit = 1.0f;
        t.Coefficient = 1.0f;
        t.RelationType = 0;
        t.RelationSensorID = 0;
        t.RSensorUpperLimit = 0.0f;
        t.RSensorLowerLimit = 0.0f;
        return;
    }
    for (size_t i = 0; i < ATable.ValidTempletNum; ++i)
        if (ATable.TempletData[i].SensorTempletID != i + 1)
            ATable.TempletData[i].SensorTempletID = static_cast<uint8_t>(i + 1);
}

void NormalizeChannelRunConfig(TZOR8ArrayChannelRunConfigData& AConfig) {
    for (size_t i = 0; i < AConfig.size(); ++i)
        if (AConfig[i].ChannelID != i + 1) AConfig[i].ChannelID = static_cast<uint8_t>(i + 1);
    if (!AConfig[0].DefIsValid) AConfig[0].DefIsValid = 1;
}
