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

void NormalizeChannelRunConfig(TZOR8ArrayChannelRunConfigData& AConfig) {
    for (size_t i = 0; i < AConfig.size(); ++i)
        if (AConfig[i].ChannelID != i + 1) AConfig[i].ChannelID = static_cast<uint8_t>(i + 1);
    if (!AConfig[0].DefIsValid) AConfig[0].DefIsValid = 1;
}
