// Received blocks on their way into the meter's record: the configuration and templet blocks
// enter it as the meter sent them; the status blocks (battery, position) have a NaN float
// replaced by a fixed default, each repair logged in maroon.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "uProtocolDef.h"

using namespace dtest;

namespace {

// kNaN and kInf are the odd floats the cases plant in blocks and status structs.
const QString kMeter = QStringLiteral("/dev/ttyACM0");
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Copies the float's raw bits with memcpy rather than a pointer cast, which keeps the read within
// defined behaviour.
uint32_t Bits(float AValue) {
    uint32_t b;
    std::memcpy(&b, &AValue, 4);
    return b;
}

// A valid baseline: every channel is numbered from 1, switched on, with coefficient 1 and upper
// limit 100. Each case then changes one thing from it.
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

// ACount templets are valid. Every row is numbered from 1, with model 500 plus its index and
// coefficient 2.5.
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
    // Meter returns a copy of the listed record, so the changed count must be put back into the
    // list.
    void SetChannelNumber(uint8_t ANumber) {
        TMeterControl mc = Meter(kMeter);
        mc.ZOR8FactoryData.ChannelNumber = ANumber;
        TMeterRecordTestPeer::Put(FList, kMeter, mc);
    }
    // The exact text the repair log is expected to show for kNaN's bytes, including the trailing
    // space.
    const QString kNaNHex = QStringLiteral("00 00 C0 7F ");
};

}  // namespace

// The channel configuration and the templet table enter the meter's record exactly as the meter
// sent them, whatever looks odd in them: a dialog that starts from the record writes it back to
// the meter as if the meter held it.
TEST_F(CheckTest, ChannelConfigurationEntersTheRecordAsTheMeterSentIt) {
    // A NaN whose bytes differ from kNaN. Because NaN never compares equal, the checks below
    // compare whole structs as bytes.
    const float nanWithPayload = FromBytes<float>(QByteArray::fromHex("0100c07f"));
    struct TCase {
        const char* Name;
        std::function<void(TZOR8ArrayChannelRunConfigData&)> Make;
    };
    const std::vector<TCase> cases = {
        {"channel 1 off", [](auto& c) { c[0].DefIsValid = 0; }},
        {"the ID of another channel", [](auto& c) { c[0].ChannelID = 8; }},
        {"every ID 0",
         [](auto& c) {
             for (auto& ch : c) ch.ChannelID = 0;
         }},
        {"a channel beyond the count on", [](auto& c) { c[6].DefIsValid = 1; }},
        {"NaN limits and coefficient",
         [&](auto& c) {
             c[3].AlarmUpperLimit = nanWithPayload;
             c[4].SensorLowerLimit = kNaN;
             c[7].SensorCoefficient = kNaN;
         }},
    };
    // Each case runs with and without a session and as a reply and as a push. With a session the
    // bytes go to the session's event unchanged; without one they land in the record unchanged. No
    // maroon repair line appears either way.
    for (const TCase& k : cases) {
        for (const bool session : {false, true}) {
            for (const uint8_t type : {PACKET_REPLY, PACKET_PUSH}) {
                SCOPED_TRACE(std::string(k.Name) + (session ? ", session " : ", ") +
                             std::to_string(type));
                TMeterRecordTestPeer::Clear(FList);
                FLog.clear();
                FMeters.Heard.clear();
                AddMeter(kMeter, METER_MODEL_ZOR8);
                // With the count at 4, the case that switches on index 6 lies beyond the meter's
                // channels.
                SetChannelNumber(4);
                FMeters.Listening = session ? QStringList{kMeter} : QStringList{};
                TZOR8ArrayChannelRunConfigData c = GoodChannels();
                k.Make(c);
                const QByteArray sent = Bytes(c);
                Dispatch(kMeter, BlockFrame(type, ZOR_8_RUN_CONFIG_DATA, sent));
                if (session)
                    EXPECT_EQ(FMeters.Of("pChannelConfigRead"), (std::vector<QByteArray>{sent}));
                else
                    EXPECT_EQ(Bytes(Meter(kMeter).ZOR8ArrayChannelRunConfigData), sent);
                EXPECT_EQ(CountLog(clr::Maroon, QStringLiteral("强制")), 0);
            }
        }
    }
}

// The same rule holds for the templet table: a count of 0 or 22, a misnumbered row, and a NaN in a
// misnumbered row all pass as sent.
TEST_F(CheckTest, TempletTableEntersTheRecordAsTheMeterSentIt) {
    struct TCase {
        const char* Name;
        std::function<void(TZOR8ArraySensorTempletSumData&)> Make;
    };
    const std::vector<TCase> cases = {
        {"no templet", [](auto& t) { t.ValidTempletNum = 0; }},
        {"a count beyond the table", [](auto& t) { t.ValidTempletNum = 22; }},
        {"a templet numbered otherwise", [](auto& t) { t.TempletData[1].SensorTempletID = 5; }},
        {"a NaN in a templet numbered otherwise",
         [](auto& t) {
             t.TempletData[3].SensorTempletID = 9;
             t.TempletData[3].RSensorLowerLimit = kNaN;
         }},
    };
    for (const TCase& k : cases) {
        for (const bool session : {false, true}) {
            SCOPED_TRACE(std::string(k.Name) + (session ? ", session" : ""));
            TMeterRecordTestPeer::Clear(FList);
            FLog.clear();
            FMeters.Heard.clear();
            AddMeter(kMeter, METER_MODEL_ZOR8);
            FMeters.Listening = session ? QStringList{kMeter} : QStringList{};
            TZOR8ArraySensorTempletSumData t = GoodTemplets(4);
            k.Make(t);
            const QByteArray sent = Bytes(t);
            Dispatch(kMeter, BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_TEMPLET_DATA, sent));
            if (session)
                EXPECT_EQ(FMeters.Of("pSensorTempletRead"), (std::vector<QByteArray>{sent}));
            else
                EXPECT_EQ(Bytes(Meter(kMeter).ZOR8ArraySensorTempletData), sent);
            EXPECT_EQ(CountLog(clr::Maroon, QStringLiteral("强制")), 0);
        }
    }
}

// What the views and the recording files use in place of the meter's channels is derived at use:
// the mirror keeps the meter's bytes.
TEST_F(CheckTest, TheChannelsInUseAreDerivedFromTheMirrorWithoutChangingIt) {
    // fChannelsInUse derives its result from a copy and leaves the mirror's bytes as they were.
    // Every derived ID becomes its index plus 1. Index 0, sent switched off with ID 8, comes out
    // switched on. Index 2 stays off. Index 5 is cut because it lies beyond the count of 4. Both
    // NaNs become 10, while an infinity passes as it is.
    TMeterControl mc;
    mc.ZOR8FactoryData.ChannelNumber = 4;
    mc.ZOR8ArrayChannelRunConfigData = GoodChannels();
    auto& c = mc.ZOR8ArrayChannelRunConfigData;
    c[0].ChannelID = 8;
    c[0].DefIsValid = 0;
    c[2].DefIsValid = 0;
    c[5].DefIsValid = 1;
    c[3].AlarmUpperLimit = kNaN;
    c[7].SensorCoefficient = kNaN;
    c[2].SensorUpperLimit = kInf;
    const QByteArray mirror = Bytes(c);
    const TZOR8ArrayChannelRunConfigData used = fChannelsInUse(mc);
    EXPECT_EQ(Bytes(mc.ZOR8ArrayChannelRunConfigData), mirror);
    for (size_t i = 0; i < used.size(); ++i) EXPECT_EQ(used[i].ChannelID, i + 1);
    EXPECT_EQ(used[0].DefIsValid, 1);
    EXPECT_EQ(used[2].DefIsValid, 0);  // off as the meter says
    EXPECT_EQ(used[1].DefIsValid, 1);
    EXPECT_EQ(used[5].DefIsValid, 0);  // beyond the meter's count
    EXPECT_EQ(Copy(used[3].AlarmUpperLimit), 10.0f);
    EXPECT_EQ(Copy(used[7].SensorCoefficient), 10.0f);
    EXPECT_EQ(Copy(used[2].SensorUpperLimit), kInf);
    // Before the channel count is known no channel is cut.
    mc.ZOR8FactoryData.ChannelNumber = 0;
    EXPECT_EQ(fChannelsInUse(mc)[5].DefIsValid, 1);
}

// Each battery field gets its own default when it is NaN: full 100, current 50, low limit 100. The
// other two fields keep 80 and 40 or 10. Exactly one maroon line names the repaired field and
// shows the bad bytes.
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

// A NaN latitude becomes 0 and clears IsValid, while the longitude is kept. Infinities are not
// NaN, so that struct stays byte-identical.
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

// Through the dispatcher, a battery reply is stored already repaired: the NaN current level
// becomes 50 and the full level stays 4.2.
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
