#include <gtest/gtest.h>

#include <cstring>

#include "packed_testutil.h"
#include "uBaseDefFunc.h"
#include "uMeterText.h"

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

namespace {

// A table whose entries are told apart by their model IDs; IDs deliberately wrong.
TZOR8ArraySensorTempletSumData MarkedTemplets(uint16_t ACount) {
    auto t = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    t.ValidTempletNum = ACount;
    for (size_t i = 0; i < t.TempletData.size(); ++i) {
        t.TempletData[i].SensorTempletID = static_cast<uint8_t>(100 + i);
        t.TempletData[i].SensorModelID = static_cast<uint16_t>(500 + i);
        t.TempletData[i].Coefficient = 2.0f;
    }
    return t;
}

}  // namespace

TEST(BaseDefNormalize, TempletCounts) {
    struct Case {
        uint16_t count;
        uint16_t expected;
    } cases[] = {{1, 1}, {3, 3}, {21, 21}, {22, 21}, {255, 21}, {65535, 21}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto t = MarkedTemplets(c.count);
        NormalizeSensorTempletSum(t);
        EXPECT_EQ(Copy(t.ValidTempletNum), c.expected);
        for (size_t i = 0; i < t.TempletData.size(); ++i) {
            // Numbered within the count, untouched beyond it, the rest of each entry kept.
            EXPECT_EQ(t.TempletData[i].SensorTempletID, i < c.expected ? i + 1 : 100 + i);
            EXPECT_EQ(Copy(t.TempletData[i].SensorModelID), 500 + i);
            EXPECT_EQ(Copy(t.TempletData[i].Coefficient), 2.0f);
        }
    }
}

TEST(BaseDefNormalize, RenumbersDuplicateIds) {
    auto t = MarkedTemplets(3);
    t.TempletData[0].SensorTempletID = 5;
    t.TempletData[1].SensorTempletID = 5;
    t.TempletData[2].SensorTempletID = 9;
    NormalizeSensorTempletSum(t);
    EXPECT_EQ(t.TempletData[0].SensorTempletID, 1);
    EXPECT_EQ(t.TempletData[1].SensorTempletID, 2);
    EXPECT_EQ(t.TempletData[2].SensorTempletID, 3);
}

TEST(BaseDefNormalize, EmptyTempletTableGetsOneDefaultTemplet) {
    auto t = MarkedTemplets(0);
    TZOR8SensorTempletData& e = t.TempletData[0];
    std::memcpy(e.ModelName, "ABC", 4);
    std::memcpy(e.SensorSN, "1234567", 7);
    e.SensorTypeID = 2;
    e.SettingUnitClass = 11;
    e.RelationType = 2;
    e.RSensorTypeID = 3;
    e.RelationSensorID = 301;
    e.RSettingUnitClass = 2;
    e.RSensorUpperLimit = 300.0f;
    e.RSensorLowerLimit = -180.0f;
    e.CalParamIndex = 4;
    NormalizeSensorTempletSum(t);
    EXPECT_EQ(Copy(t.ValidTempletNum), 1);
    EXPECT_EQ(e.SensorTempletID, 1);
    EXPECT_EQ(e.SensorTypeID, 0);
    EXPECT_EQ(Copy(e.SensorModelID), 0);
    EXPECT_EQ(MeterTextToString(e.ModelName), "");
    EXPECT_EQ(MeterTextToString(e.SensorSN), "");
    EXPECT_EQ(Copy(e.SensorUpperLimit), 1.0f);
    EXPECT_EQ(Copy(e.SensorLowerLimit), 1.0f);
    EXPECT_EQ(Copy(e.Coefficient), 1.0f);
    EXPECT_EQ(e.RelationType, 0);
    EXPECT_EQ(Copy(e.RelationSensorID), 0);
    EXPECT_EQ(Copy(e.RSensorUpperLimit), 0.0f);
    EXPECT_EQ(Copy(e.RSensorLowerLimit), 0.0f);
    // Kept as they were.
    EXPECT_EQ(e.SettingUnitClass, 11);
    EXPECT_EQ(e.RSensorTypeID, 3);
    EXPECT_EQ(e.RSettingUnitClass, 2);
    EXPECT_EQ(e.CalParamIndex, 4);
    EXPECT_EQ(t.TempletData[1].SensorTempletID, 101);
}

TEST(BaseDefSearch, FirstMatchWithinTheCount) {
    auto t = MarkedTemplets(4);
    t.TempletData[1].SensorTempletID = 7;
    t.TempletData[3].SensorTempletID = 7;  // a later duplicate
    t.TempletData[4].SensorTempletID = 8;  // beyond the count
    auto found = ZeroWireRecord<TZOR8SensorTempletData>();
    EXPECT_TRUE(FindSensorTempletData(t, 7, found));
    EXPECT_EQ(Copy(found.SensorModelID), 501);
    found.SensorModelID = 1;
    EXPECT_FALSE(FindSensorTempletData(t, 8, found));
    EXPECT_EQ(Copy(found.SensorModelID), 1);
    t.ValidTempletNum = 300;  // bounded by the 21 entries
    t.TempletData[20].SensorTempletID = 99;
    EXPECT_TRUE(FindSensorTempletData(t, 99, found));
    EXPECT_EQ(Copy(found.SensorModelID), 520);
    EXPECT_FALSE(FindSensorTempletData(t, 0, found));

    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    lib.ModelLibNum = 3;
    lib.SensorModelData[0].ModelID = 200;
    lib.SensorModelData[1].ModelID = 1000;
    lib.SensorModelData[1].DefaultRangeID = 1;
    lib.SensorModelData[2].ModelID = 1000;
    lib.SensorModelData[2].DefaultRangeID = 2;
    lib.SensorModelData[3].ModelID = 1001;
    auto model = ZeroWireRecord<TSensorModelLibData>();
    EXPECT_TRUE(FindSensorModelLibData(lib, 1000, model));
    EXPECT_EQ(model.DefaultRangeID, 1);
    EXPECT_FALSE(FindSensorModelLibData(lib, 1001, model));
    EXPECT_EQ(Copy(model.ModelID), 1000);
    lib.ModelLibNum = 65535;
    lib.SensorModelData[99].ModelID = 4242;
    EXPECT_TRUE(FindSensorModelLibData(lib, 4242, model));
    EXPECT_EQ(Copy(model.ModelID), 4242);
}
