#include <gtest/gtest.h>

#include "uBaseDefFunc.h"

TEST(BaseDefNames, StateCodes) {
    EXPECT_EQ(FileStateToStr(0), "FileState_REAL_DATA");
    EXPECT_EQ(FileStateToStr(4), "FileState_CSV_File");
    EXPECT_EQ(FileStateToStr(5), QString::fromUtf8("未知的文件状态"));
    EXPECT_EQ(FileStateToStr(-1), QString::fromUtf8("未知的文件状态"));
    EXPECT_EQ(RunStateToStr(0), "RUN_STATE_READY");
    EXPECT_EQ(RunStateToStr(1), "RUN_STATE_DATA_ACQUISITION");
    EXPECT_EQ(RunStateToStr(171), "00AB");
    EXPECT_EQ(MeterRunModeToStr(2), "METER_RUN_MODE_MAIN_APP");
    EXPECT_EQ(MeterRunModeToStr(255), "00FF");
    EXPECT_EQ(AppFileFormatToStr(1), "TEXT FORMAT");
    EXPECT_EQ(AppFileFormatToStr(2), "BIN FORMAT");
    EXPECT_EQ(AppFileFormatToStr(3), QString::fromUtf8("未知的硬件版本类型"));
}

TEST(BaseDefNormalize, ChannelRunConfig) {
    TZOR8ArrayChannelRunConfigData cfg = ZeroWireRecord<TZOR8ArrayChannelRunConfigData>();
    for (size_t i = 0; i < cfg.size(); ++i) {
        cfg[i].ChannelID = static_cast<uint8_t>(i);
        cfg[i].DefIsValid = i % 2;
        cfg[i].SensorTypeID = static_cast<uint8_t>(40 + i);
    }
    const QByteArray before = WireRecordToBytes(cfg);
    NormalizeChannelRunConfig(cfg);
    for (size_t i = 0; i < cfg.size(); ++i) {
        EXPECT_EQ(cfg[i].ChannelID, i + 1);
        EXPECT_EQ(cfg[i].DefIsValid, i == 0 ? 1 : i % 2);
        EXPECT_EQ(cfg[i].SensorTypeID, 40 + i);
    }
    // Only the channel numbers and channel 1's flag change.
    const QByteArray after = WireRecordToBytes(cfg);
    int changed = 0;
    for (qsizetype k = 0; k < before.size(); ++k) changed += before[k] != after[k];
    EXPECT_EQ(changed, 9);
}
