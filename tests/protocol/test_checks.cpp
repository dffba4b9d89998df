// Checks of received blocks: channel and templet numbering, the first channel, the templet count,
// and NaN floats replaced by fixed defaults, each repair logged in maroon.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "uProtocolDef.h"

using namespace dtest;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyACM0");
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

uint32_t Bits(float AValue) {
    uint32_t b;
    std::memcpy(&b, &AValue, 4);
    return b;
}

TZOR8ArrayChannelRunConfigData GoodChannels() {
    TZOR8ArrayChannelRunConfigData c{};
    for (size_t i = 0; i < c.size(); ++i) {
        c[i].ChannelID = uint8_t(i + 1);
        c[i].DefIsValid = 1;
        c[i].SensorCoefficient = 1.0f;
        c[i].SensorUpperLimit = 100.0f;
    }
    return c;
}

TZOR8ArraySensorTempletSumData GoodTemplets(uint16_t ACount) {
    TZOR8ArraySensorTempletSumData t{};
    t.ValidTempletNum = ACount;
    for (size_t i = 0; i < t.TempletData.size(); ++i) {
        t.TempletData[i].SensorTempletID = uint8_t(i + 1);
        t.TempletData[i].SensorModelID = uint16_t(500 + i);
        t.TempletData[i].Coefficient = 2.5f;
    }
    return t;
}

class CheckTest : public TBLLFixture {
protected:
    void SetChannelNumber(uint8_t ANumber) {
        TMeterControl mc = Meter(kMeter);
        mc.ZOR8FactoryData.ChannelNumber = ANumber;
        TMeterRecordTestPeer::Put(FList, kMeter, mc);
    }
    const QString kNaNHex = QStringLiteral("00 00 C0 7F ");
};

}  // namespace

TEST_F(CheckTest, ChannelNumbersAreForcedAndChannelsBeyondTheCountUndefined) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    SetChannelNumber(4);
    TZOR8ArrayChannelRunConfigData c = GoodChannels();
    for (auto& ch : c) ch.ChannelID = 0;
    FBLL.pCheckMeterZOR8ChannelData(kMeter, c);
    for (size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].ChannelID, i + 1);
        EXPECT_EQ(c[i].DefIsValid, i < 4 ? 1 : 0) << i;
        EXPECT_TRUE(HasLog(clr::Maroon, QStringLiteral("通道[%1]--> ID强制为[%1].").arg(i + 1)));
    }
    EXPECT_EQ(CountLog(clr::Maroon, QStringLiteral("ID强制为")), 8);
}

TEST_F(CheckTest, FirstChannelIsAlwaysDefined) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TZOR8ArrayChannelRunConfigData c = GoodChannels();
    c[0].DefIsValid = 0;
    c[1].DefIsValid = 0;
    FBLL.pCheckMeterZOR8ChannelData(kMeter, c);
    EXPECT_EQ(c[0].DefIsValid, 1);
    EXPECT_EQ(c[1].DefIsValid, 0);
    EXPECT_EQ(FLog.size(), 1u);
    EXPECT_TRUE(HasLog(clr::Maroon, QStringLiteral("通道[1]--> 定义强制有效.")));
}

TEST_F(CheckTest, ChannelCountOfTheDetectionRecordWhenTheListDoesNotKnowTheMeter) {
    FInit.CommID = kMeter;
    FInit.ZOR8FactoryData.ChannelNumber = 2;
    TZOR8ArrayChannelRunConfigData c = GoodChannels();
    FBLL.pCheckMeterZOR8ChannelData(kMeter, c);
    EXPECT_EQ(c[1].DefIsValid, 1);
    EXPECT_EQ(c[2].DefIsValid, 0);

    // Listed with nothing to repair: the detection record's count applies too.
    AddMeter(kMeter, METER_MODEL_ZOR8);
    SetChannelNumber(8);
    c = GoodChannels();
    FBLL.pCheckMeterZOR8ChannelData(kMeter, c);
    EXPECT_EQ(c[2].DefIsValid, 0);
}

TEST_F(CheckTest, ChannelFloatsThatAreNaNGetTenAndOneLineEach) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TZOR8ArrayChannelRunConfigData c = GoodChannels();
    c[3].AlarmUpperLimit = kNaN;
    c[3].AlarmLowerLimit = kNaN;
    c[5].SensorUpperLimit = kNaN;
    c[6].SensorLowerLimit = kNaN;
    c[7].SensorCoefficient = kNaN;
    c[2].SensorUpperLimit = kInf;
    c[2].SensorLowerLimit = -kInf;
    FBLL.pCheckMeterZOR8ChannelData(kMeter, c);
    EXPECT_EQ(Copy(c[3].AlarmUpperLimit), 10.0f);
    EXPECT_EQ(Copy(c[3].AlarmLowerLimit), 10.0f);
    EXPECT_EQ(Copy(c[5].SensorUpperLimit), 10.0f);
    EXPECT_EQ(Copy(c[6].SensorLowerLimit), 10.0f);
    EXPECT_EQ(Copy(c[7].SensorCoefficient), 10.0f);
    EXPECT_EQ(Copy(c[2].SensorUpperLimit), kInf);
    EXPECT_EQ(Copy(c[2].SensorLowerLimit), -kInf);
    EXPECT_EQ(CountLog(clr::Maroon, QStringLiteral("浮点数转换时出现非法数据[") + kNaNHex), 5);
    EXPECT_TRUE(HasLog(clr::Maroon, QStringLiteral("执行(传感器系数)浮点数转换时出现非法数据[") +
                                        kNaNHex + QStringLiteral("].")));
}

TEST_F(CheckTest, ChannelConfigurationReplyIsStoredAndRaisedRepaired) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    SetChannelNumber(6);
    TZOR8ArrayChannelRunConfigData c = GoodChannels();
    c[0].ChannelID = 9;
    c[4].AlarmUpperLimit = kNaN;
    // Without a session (the initial reads) the repaired table is stored.
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, ZOR_8_RUN_CONFIG_DATA, Bytes(c)));
    const QByteArray stored = Bytes(Meter(kMeter).ZOR8ArrayChannelRunConfigData);
    const auto got = FromBytes<TZOR8ArrayChannelRunConfigData>(stored);
    EXPECT_EQ(got[0].ChannelID, 1);
    EXPECT_EQ(Copy(got[4].AlarmUpperLimit), 10.0f);
    EXPECT_EQ(got[6].DefIsValid, 0);

    // With one, its session hears it repaired, read or pushed.
    FMeters.Listening = {kMeter};
    for (uint8_t type : {PACKET_REPLY, PACKET_PUSH})
        Dispatch(kMeter, BlockFrame(type, ZOR_8_RUN_CONFIG_DATA, Bytes(c)));
    EXPECT_EQ(FMeters.Of("pChannelConfigRead"), (std::vector<QByteArray>{stored, stored}));
    EXPECT_EQ(FMeters.Heard.size(), 2u);
}

TEST_F(CheckTest, TempletCountOutOfRangeGivesOneDefaultTemplet) {
    for (uint16_t count : {uint16_t(0), uint16_t(22), uint16_t(0xFFFF)}) {
        SCOPED_TRACE(count);
        TMeterRecordTestPeer::Clear(FList);
        FLog.clear();
        AddMeter(kMeter, METER_MODEL_ZOR8);
        TZOR8ArraySensorTempletSumData t = GoodTemplets(count);
        t.TempletData[0].SensorModelID = 777;
        t.TempletData[4].SensorTempletID = 0;  // wrong number beyond the count
        t.TempletData[4].SensorModelID = 777;
        FBLL.pCheckZOR8SensorTempletData(kMeter, t);
        EXPECT_EQ(Copy(t.ValidTempletNum), 1);
        EXPECT_EQ(t.TempletData[0].SensorTempletID, 1);
        EXPECT_EQ(Copy(t.TempletData[0].SensorModelID), 0);
        EXPECT_EQ(Copy(t.TempletData[0].Coefficient), 1.0f);
        EXPECT_EQ(t.TempletData[4].SensorTempletID, 5);
        EXPECT_EQ(Copy(t.TempletData[4].SensorModelID), 0);
        EXPECT_EQ(Copy(t.TempletData[4].Coefficient), 1.0f);
        // Templets with the right number are left alone, even beyond the count.
        EXPECT_EQ(Copy(t.TempletData[5].SensorModelID), 505);
        EXPECT_TRUE(
            HasLog(clr::Maroon,
                   QStringLiteral("传感器模板定义数据中,有效模板数[%1]--> 强制为1.").arg(count)));
        EXPECT_EQ(Bytes(Meter(kMeter).ZOR8ArraySensorTempletData), Bytes(t));
    }
}

TEST_F(CheckTest, TempletFloatsAreRepairedOnlyWhereTheNumberWasWrong) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TZOR8ArraySensorTempletSumData t = GoodTemplets(10);
    t.TempletData[2].SensorUpperLimit = kNaN;  // right number: kept as it is
    t.TempletData[3].SensorTempletID = 9;      // wrong number inside the count: content kept
    t.TempletData[3].SensorLowerLimit = kNaN;
    t.TempletData[3].RSensorUpperLimit = kNaN;
    t.TempletData[3].RSensorLowerLimit = kNaN;
    t.TempletData[3].SensorUpperLimit = 50.0f;
    FBLL.pCheckZOR8SensorTempletData(kMeter, t);
    EXPECT_EQ(Bits(t.TempletData[2].SensorUpperLimit), Bits(kNaN));
    EXPECT_EQ(t.TempletData[3].SensorTempletID, 4);
    EXPECT_EQ(Copy(t.TempletData[3].SensorModelID), 503);
    EXPECT_EQ(Copy(t.TempletData[3].SensorUpperLimit), 50.0f);
    EXPECT_EQ(Copy(t.TempletData[3].SensorLowerLimit), 10.0f);
    EXPECT_EQ(Copy(t.TempletData[3].RSensorUpperLimit), 10.0f);
    EXPECT_EQ(Copy(t.TempletData[3].RSensorLowerLimit), 10.0f);
    EXPECT_EQ(CountLog(clr::Maroon, QStringLiteral("浮点数转换时出现非法数据")), 3);
    EXPECT_EQ(Copy(t.ValidTempletNum), 10);
}

TEST_F(CheckTest, BattaryFieldsGetTheirOwnDefaults) {
    struct TCase {
        const char* Label;
        int Field;
        float Default;
    };
    const std::vector<TCase> cases = {
        {"电池电量满时的电量值", 0, 100.0f},
        {"电池的当前电量值", 1, 50.0f},
        {"电池电量最低电量值", 2, 100.0f},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        FLog.clear();
        TMeterBattaryLevel b{};
        b.FullLevel = 80.0f;
        b.CurrentLevel = 40.0f;
        b.LowLimitLevel = 10.0f;
        if (c.Field == 0) b.FullLevel = kNaN;
        if (c.Field == 1) b.CurrentLevel = kNaN;
        if (c.Field == 2) b.LowLimitLevel = kNaN;
        FBLL.pCheckMeterBattaryData(kMeter, b);
        const float got[3] = {b.FullLevel, b.CurrentLevel, b.LowLimitLevel};
        const float kept[3] = {80.0f, 40.0f, 10.0f};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], i == c.Field ? c.Default : kept[i]) << i;
        ASSERT_EQ(FLog.size(), 1u);
        EXPECT_EQ(FLog[0].Color, clr::Maroon);
        EXPECT_EQ(FLog[0].Text, QStringLiteral("执行(") + QString::fromUtf8(c.Label) +
                                    QStringLiteral(")浮点数转换时出现非法数据[") + kNaNHex +
                                    QStringLiteral("]."));
    }
}

TEST_F(CheckTest, GPSWithANaNBecomesInvalidAndInfinitiesPass) {
    TMeterGPSData g{};
    g.IsValid = 1;
    g.LongitudeValue = 116.4f;
    g.LatitudeValue = kNaN;
    FBLL.pCheckMeterGPSData(kMeter, g);
    EXPECT_EQ(Copy(g.LatitudeValue), 0.0f);
    EXPECT_EQ(Copy(g.LongitudeValue), 116.4f);
    EXPECT_EQ(g.IsValid, 0);

    TMeterGPSData inf{};
    inf.IsValid = 1;
    inf.LongitudeValue = kInf;
    inf.LatitudeValue = -kInf;
    const QByteArray before = Bytes(inf);
    FBLL.pCheckMeterGPSData(kMeter, inf);
    EXPECT_EQ(Bytes(inf), before);
}

TEST_F(CheckTest, BattaryReplyIsStoredRepaired) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TMeterBattaryLevel b{};
    b.FullLevel = 4.2f;
    b.CurrentLevel = kNaN;
    b.LowLimitLevel = 3.3f;
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, Bytes(b)));
    EXPECT_EQ(Copy(Meter(kMeter).MeterBattary.CurrentLevel), 50.0f);
    EXPECT_EQ(Copy(Meter(kMeter).MeterBattary.FullLevel), 4.2f);
}
