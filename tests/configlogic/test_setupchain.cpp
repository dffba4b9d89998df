// The setup write chain with a recording sender and fed acknowledgements: the order of the sets
// for each kind of change (a block equal to what the meter holds is not sent), the write events
// with the blocks acknowledged, the parameter sets written in parts, a refusal, silence or an
// over-long acknowledgement that stop the chain with a line naming the step, and a refused
// sampling interval after which the rest is still written.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <functional>

#include "accepted_testutil.h"
#include "scope_testutil.h"
#include "setup_testutil.h"
#include "uBlockReadBack.h"
#include "uMeterText.h"
#include "uSetupWriteChain.h"

using namespace setuptest;

namespace {

class SetupChainTest : public ::testing::Test {
protected:
    TSetupWriteChain Chain;
    TRecordingSender Sender;
    TMeterControl Meter = SetupMeter();
    std::vector<QString> Events;
    // The program's record, as the meter's session keeps it from what the chain tells.
    TMeterControl Record;
    TAcceptedInto Program{&Record};

    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Sender.Func());
        Chain.SetAcceptedBlocks(&Program);
        // Each block told, as the meter's record now holds it.
        Program.OnTold = [this](uint8_t ACmd, const TMeterMirror&) {
            const TZOR8MeterCurrentState& st = Record.ZOR8MeterCurrentState;
            switch (ACmd) {
                case COMPANY_NAME:
                    return Events.push_back("ID " + MeterTextToString(st.OrgName));
                case ZOR8_SAMPLE_RATE:
                    return Events.push_back(
                        QStringLiteral("rate %1").arg(st.SampleRate.SampleRateCode));
                case METER_SENSOR_TYPE_DATA:
                    return Events.push_back("types");
                case ZOR_8_SENSOR_CAL_PARAM_DATA:
                    return Events.push_back("params");
                case ZOR_8_SENSOR_TEMPLET_DATA:
                    return Events.push_back("templets");
                case ZOR_8_RUN_CONFIG_DATA:
                    return Events.push_back("channels");
                case EXT_FUNC_CONFIG_DATA:
                    return Events.push_back("ext");
                case METER_DISPLAY_CONFIG_DATA:
                    return Events.push_back("display");
                case METER_SENSOR_LIB_DATA:
                    return Events.push_back(
                        QStringLiteral("library %1").arg(Record.SensorModelLibSumData.ModelLibNum));
                default:
                    return;  // a set that leaves no block
            }
        };
    }
    // Acknowledges each set as the meter does until the chain ends.
    void AckAll() {
        for (int guard = 0; Chain.IsRunning() && guard < 50; ++guard)
            ASSERT_TRUE(Chain.Feed(*Ack(Sender.Last())));
    }
    static std::vector<uint8_t> Cmds(std::initializer_list<int> A) {
        return std::vector<uint8_t>(A.begin(), A.end());
    }
    // What the meter held before a write of Meter: Meter, with the blocks ABlocks otherwise.
    TMeterControl Unlike(const std::vector<uint8_t>& ABlocks) const {
        TMeterControl m = Meter;
        for (uint8_t cmd : ABlocks) switch (cmd) {
                case ZOR8_SAMPLE_RATE:
                    m.ZOR8MeterCurrentState.SampleRate.SampleRateCode ^= 1;
                    break;
                case METER_SENSOR_TYPE_DATA:
                    m.SensorTypeSumData.SensorTypeData[0].DefaultUnitClass ^= 1;
                    break;
                case ZOR_8_SENSOR_CAL_PARAM_DATA:
                    m.SensorCalParamSum.CalParams[0].ParamValues[0] += 1.0f;
                    break;
                case ZOR_8_SENSOR_TEMPLET_DATA:
                    m.ZOR8ArraySensorTempletData.TempletData[0].Coefficient += 1.0f;
                    break;
                case ZOR_8_RUN_CONFIG_DATA:
                    m.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit += 1.0f;
                    break;
                case EXT_FUNC_CONFIG_DATA:
                    m.ExtFuncConfigData.TriggerModeData[0].DelaySeconds += 1.0f;
                    break;
                case METER_DISPLAY_CONFIG_DATA:
                    m.MeterDisplayConfigData.BlackLight ^= 1;
                    break;
                default:
                    ADD_FAILURE() << "no such block " << int(cmd);
            }
        return m;
    }
    // The meter held another sampling interval, templets and channels.
    TMeterControl Before() const { return Unlike(Cmds({0x2D, 0xA7, 0xA6})); }
};

// Only the blocks that differ from what the meter holds go; the parameter initialisation ends a
// write of the configuration, the trigger block (when it follows the change) ends it in its place.
TEST_F(SetupChainTest, TheSetsAreTheBlocksThatDifferInTheirOrder) {
    struct {
        const char* What;
        std::vector<uint8_t> Differ;  // the blocks the meter held otherwise
        bool Org, ExtFollows, Ext, Lib;
        int Version;
        std::vector<uint8_t> Order;
    } const cases[] = {
        {"nothing changed", {}, false, false, true, false, 300, {}},
        {"the sampling interval", Cmds({0x2D}), false, false, true, false, 300, Cmds({0x2D, 0x4E})},
        {"a channel", Cmds({0xA6}), false, false, true, false, 300, Cmds({0xA6, 0x4E})},
        {"the display, which a whole write leaves alone",
         Cmds({0xA5}),
         false,
         false,
         true,
         false,
         300,
         {}},
        {"types, the trigger following, extended functions",
         Cmds({0x2D, 0xAB, 0xAA, 0xA7, 0xA6, 0xA2}), false, true, true, false, 300,
         Cmds({0x2D, 0xAB, 0xAA, 0xA7, 0xA6, 0xA2})},
        {"types, no extended functions", Cmds({0x2D, 0xAB, 0xA7, 0xA6, 0xA2}), false, true, false,
         false, 300, Cmds({0x2D, 0xAB, 0xA7, 0xA6, 0x4E})},
        {"the trigger following, equal to the meter's", Cmds({0xA6}), false, true, true, false, 300,
         Cmds({0xA6, 0x4E})},
        {"a trigger change that follows nothing", Cmds({0xA6, 0xA2}), false, false, true, false,
         300, Cmds({0xA6, 0x4E})},
        {"parameter sets at 2.9.9", Cmds({0xAA, 0xA7, 0xA6}), false, false, true, false, 299,
         Cmds({0xA7, 0xA6, 0x4E})},
        {"parameter sets at 3.0.0", Cmds({0xAA, 0xA7, 0xA6}), false, false, true, false, 300,
         Cmds({0xAA, 0xA7, 0xA6, 0x4E})},
        {"the organisation name alone", {}, true, false, true, false, 300, Cmds({0x4B})},
        {"the organisation name and the interval", Cmds({0x2D}), true, false, true, false, 300,
         Cmds({0x4B, 0x2D, 0x4E})},
        {"a library the meter has not taken", Cmds({0x2D, 0xA7, 0xA6}), true, false, true, true,
         300, Cmds({0xA8, 0x4B, 0x2D, 0xA7, 0xA6, 0x4E})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sender.Clear();
        Events.clear();
        Meter.MeterSoftVersion = c.Version;
        Meter.ZOR8FactoryData.EM_SupportExtFunction = c.Ext ? 1 : 0;
        TSetupConfigPlan plan{c.Org, c.ExtFollows, std::nullopt};
        if (c.Lib) plan.Lib = Meter.SensorModelLibSumData;
        EXPECT_EQ(Chain.StartConfig(Unlike(c.Differ), Meter, plan), !c.Order.empty());
        EXPECT_EQ(Chain.Planned(), c.Order);
        // One set in flight: nothing more goes out before its acknowledgement.
        EXPECT_EQ(Sender.Sent.size(), c.Order.empty() ? 0u : 1u);
        AckAll();
        EXPECT_EQ(Chain.State(), TChainState::Done);
        EXPECT_EQ(Sender.Commands(), c.Order);
        for (const QString& id : Sender.CommIDs) EXPECT_EQ(id, kMeter);
        for (const TChainRequest& r : Sender.Sent) EXPECT_EQ(r.DataType, PACKET_WRITE);
        EXPECT_TRUE(Chain.fReport().fIsComplete());
        EXPECT_EQ(Chain.fReport().fIsEmpty(), c.Order.empty());
        EXPECT_EQ(Chain.fReport().Taken, c.Order);
        if (c.Lib) {
            EXPECT_EQ(Sender.Sent[0].Payload, MakeSensorModelLibSetPayload(*plan.Lib));
            EXPECT_EQ(Events.front(), QStringLiteral("library 4"));
        }
    }
}

// A write with nothing to send says so, and the display and trigger buttons send nothing when
// their block is the meter's.
TEST_F(SetupChainTest, AWriteOfWhatTheMeterHoldsSendsNothingAndSaysSo) {
    const testscope::TLanguageScope english(alEnglish);
    QSignalSpy finished(&Chain, &TRequestChain::Finished);
    EXPECT_FALSE(Chain.StartConfig(Meter, Meter, {}));
    EXPECT_FALSE(Chain.StartDisplay(Meter, Meter));
    EXPECT_FALSE(Chain.StartExtFunc(Meter, Meter));
    EXPECT_TRUE(Sender.Sent.empty());
    EXPECT_EQ(finished.count(), 3);
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(fWriteReportText(Chain.fReport()),
              QStringLiteral("Nothing was written: the meter holds every setting as shown."));
    ASSERT_TRUE(Chain.StartExtFunc(Unlike(Cmds({0xA2})), Meter));
    AckAll();
    EXPECT_EQ(Sender.Commands(), Cmds({0xA2}));
}

// The meter refuses the sampling interval (it records, or does not know the interval): the
// status says so, and the other blocks are written all the same.
TEST_F(SetupChainTest, ARefusedSamplingIntervalIsToldAndTheRestIsWritten) {
    const testscope::TLanguageScope english(alEnglish);
    ASSERT_TRUE(Chain.StartConfig(Before(), Meter, {}));
    ASSERT_TRUE(Chain.Feed(*NewFrame(PACKET_REFUSED, ZOR8_SAMPLE_RATE)));
    AckAll();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Sender.Commands(), Cmds({0x2D, 0xA7, 0xA6, 0x4E}));
    EXPECT_EQ(Events, (std::vector<QString>{"templets", "channels"}));
    TWriteReport r = Chain.fReport();
    EXPECT_FALSE(r.fIsComplete());
    EXPECT_EQ(r.Refused, Cmds({0x2D}));
    EXPECT_EQ(r.Taken, Cmds({0xA7, 0xA6, 0x4E}));
    EXPECT_EQ(fWriteReportText(r),
              QStringLiteral("The meter refused the sampling interval (0x2D); the write went on "
                             "without it. Written: the sensor templets (0xA7), the channel "
                             "configuration (0xA6), the parameter initialisation (0x4E)."));

    // Nothing but the interval: no initialisation follows a write the meter took nothing of.
    Sender.Clear();
    ASSERT_TRUE(Chain.StartConfig(Unlike(Cmds({0x2D})), Meter, {}));
    Chain.Feed(*NewFrame(PACKET_REFUSED, ZOR8_SAMPLE_RATE));
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Sender.Commands(), Cmds({0x2D}));
    r = Chain.fReport();
    EXPECT_EQ(r.Refused, Cmds({0x2D}));
    EXPECT_TRUE(r.Taken.empty() && r.NotSent.empty());
    EXPECT_TRUE(fWriteReportText(r).startsWith(
        QStringLiteral("The meter refused the sampling interval (0x2D); the write went on")));
}

// A set whose outcome is not known (no answer to any sending, a refusal after it went again, an
// answer that cannot be taken) stops the write and is read back: the write event carries the
// block the meter holds, and the report says what that is.
TEST_F(SetupChainTest, ASetWhoseOutcomeIsNotKnownIsReadBackAndTold) {
    const testscope::TLanguageScope english(alEnglish);
    Chain.FMaxResends = 1;
    Meter.SensorCalParamSum.ParamNumber = 20;
    const auto giveUp = [this] {
        while (Chain.IsRunning() && Sender.Last().DataType == PACKET_WRITE) Chain.ElapseTimer();
    };
    TMeterControl heldTen = Meter;
    heldTen.SensorCalParamSum.ParamNumber = 10;
    const struct {
        const char* What;
        std::vector<uint8_t> Differ;
        std::function<void()> Fault;  // from the start to the read-back request
        uint8_t Read;                 // the command read
        QByteArray Reply;             // the meter's block; empty: it never answers
        std::vector<uint8_t> Taken, NotSent;
        std::vector<QString> Events;
        const char* Text;
    } cases[] = {
        {"channels unanswered, taken after all",
         Cmds({0x2D, 0xA7, 0xA6}),
         [&] {
             // Up to the channels, which go unanswered.
             while (Sender.Last().CmdChar != ZOR_8_RUN_CONFIG_DATA) Chain.Feed(*Ack(Sender.Last()));
             giveUp();
         },
         0xA6,
         MakeZOR8RunConfigSetPayload(Meter.ZOR8ArrayChannelRunConfigData),
         Cmds({0x2D, 0xA7}),
         Cmds({0x4E}),
         {"rate 7", "templets", "channels"},
         "Whether the meter took the channel configuration (0xA6) is not known. Read back from "
         "the meter: it holds it as sent. Written: the sampling interval (0x2D), the sensor "
         "templets (0xA7). Not sent: the parameter initialisation (0x4E)."},
        {"the interval refused after it went again",
         Cmds({0x2D, 0xA6}),
         [&] {
             Chain.ElapseTimer();  // sent again
             Chain.Feed(*NewFrame(PACKET_REFUSED, ZOR8_SAMPLE_RATE));
         },
         0x2A,
         WireRecordToBytes(Unlike(Cmds({0x2D})).ZOR8MeterCurrentState),
         {},
         Cmds({0xA6, 0x4E}),
         {"rate 6"},
         "Whether the meter took the sampling interval (0x2D) is not known. Read back from the "
         "meter: it holds it as before the write. The meter took none of the settings. Not "
         "sent: the channel configuration (0xA6), the parameter initialisation (0x4E)."},
        {"parameter sets answered with an index beyond the table",
         Cmds({0xAA, 0xA6}),
         [&] {
             Chain.Feed(*BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA,
                                    CalParamHead(20, 15, 10)));
         },
         0xAA,
         MakeSensorCalParamSetPayload(heldTen.SensorCalParamSum),
         {},
         Cmds({0xA6, 0x4E}),
         {"params"},
         "Whether the meter took the sensor parameter sets (0xAA) is not known. Read back from "
         "the meter: it holds neither what was sent nor what it held before. The meter took "
         "none of the settings. Not sent: the channel configuration (0xA6), the parameter "
         "initialisation (0x4E)."},
        {"parameter sets taken in part, the continuation refused",
         Cmds({0xAA, 0xA6}),
         [&] {
             Chain.Feed(*BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA,
                                    CalParamHead(20, 0, 10)));
             Chain.Feed(*NewFrame(PACKET_REFUSED, ZOR_8_SENSOR_CAL_PARAM_DATA));
         },
         0xAA,
         MakeSensorCalParamSetPayload(heldTen.SensorCalParamSum),
         {},
         Cmds({0xA6, 0x4E}),
         {"params"},
         "Whether the meter took the sensor parameter sets (0xAA) is not known. Read back from "
         "the meter: it holds neither what was sent nor what it held before. The meter took "
         "none of the settings. Not sent: the channel configuration (0xA6), the parameter "
         "initialisation (0x4E)."},
        {"the read-back refused once, asked again",
         Cmds({0x2D, 0xA6}),
         [&] {
             // An answer owed to the case above is waited for first.
             while (Chain.ResendCount() == 0) Chain.ElapseTimer();
             Chain.Feed(*NewFrame(PACKET_REFUSED, ZOR8_SAMPLE_RATE));
             Chain.Feed(*NewFrame(PACKET_REFUSED, METER_RUN_STATE));
         },
         0x2A,
         WireRecordToBytes(Unlike(Cmds({0x2D})).ZOR8MeterCurrentState),
         {},
         Cmds({0xA6, 0x4E}),
         {"rate 6"},
         "Whether the meter took the sampling interval (0x2D) is not known. Read back from the "
         "meter: it holds it as before the write. The meter took none of the settings. Not "
         "sent: the channel configuration (0xA6), the parameter initialisation (0x4E)."},
        {"the read unanswered too",
         Cmds({0xA6}),
         [&] { giveUp(); },
         0xA6,
         QByteArray(),
         {},
         Cmds({0x4E}),
         {},
         "Whether the meter took the channel configuration (0xA6) is not known. It could not be "
         "read back from the meter. The meter took none of the settings. Not sent: the "
         "parameter initialisation (0x4E)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sender.Clear();
        Events.clear();
        ASSERT_TRUE(Chain.StartConfig(Unlike(c.Differ), Meter, {}));
        c.Fault();
        ASSERT_TRUE(Chain.IsRunning());
        const TChainRequest read = Sender.Last();
        EXPECT_EQ(read.DataType, PACKET_READ);
        EXPECT_EQ(read.CmdChar, c.Read);
        EXPECT_TRUE(read.Payload.isEmpty());
        if (c.Reply.isEmpty()) {
            while (Chain.IsRunning()) Chain.ElapseTimer();
        } else {
            ASSERT_TRUE(Chain.Feed(*BlockFrame(PACKET_REPLY, c.Read, c.Reply)));
        }
        EXPECT_EQ(Chain.State(), TChainState::Failed);
        const TWriteReport r = Chain.fReport();
        EXPECT_EQ(r.Why, TWriteStop::NotKnown);
        EXPECT_EQ(r.Taken, c.Taken);
        EXPECT_EQ(r.NotSent, c.NotSent);
        EXPECT_EQ(Events, c.Events);
        EXPECT_EQ(fWriteReportText(r).toStdString(), c.Text);
    }
}

// An acknowledgement that carries what the meter stored is compared with what was sent: the same
// bytes (or as many as it carries) are taken; other bytes (one damaged on its way to the meter)
// leave it not known, and the block is read back and recorded as the meter holds it.
TEST_F(SetupChainTest, AnAcknowledgementEchoingOtherBytesThanSentIsNotKnownAndReadBack) {
    const testscope::TLanguageScope english(alEnglish);
    const auto damaged = [](QByteArray ABytes, qsizetype AAt) {
        ABytes[AAt] = char(ABytes[AAt] ^ 0x20);
        return ABytes;
    };
    const auto text = [](const QByteArray& AText) {
        PFrame f = NewFrame(PACKET_EXECUTED, COMPANY_NAME);
        f->ParamNum = 1;
        f->StrValue.Len = uint8_t(AText.size());
        std::memcpy(f->StrValue.Chars, AText.constData(), size_t(AText.size()));
        return f;
    };
    TMeterControl named = Meter;
    pSetOrgName(named.ZOR8MeterCurrentState, QStringLiteral("NEW-ORG"));
    const QByteArray channels = MakeZOR8RunConfigSetPayload(Meter.ZOR8ArrayChannelRunConfigData);
    const struct {
        const char* What;
        bool Org;
        std::vector<uint8_t> Differ;
        std::function<PFrame(const TChainRequest&)> Echo;
        uint8_t Read;      // 0: taken, nothing read
        QByteArray Reply;  // what the read-back finds
        const char* Text;
    } cases[] = {
        {"the name echoed as sent",
         true,
         {},
         [&](const TChainRequest&) { return text("NEW-ORG"); },
         0,
         {},
         "The meter took every setting of this write: the organisation name (0x4B)."},
        {"the name echoed with a byte changed",
         true,
         {},
         [&](const TChainRequest&) { return text("NEw-ORG"); },
         COMPANY_NAME,
         QByteArray("NEw-ORG\0", 8),
         "Whether the meter took the organisation name (0x4B) is not known. Read back from the "
         "meter: it holds neither what was sent nor what it held before. The meter took none of "
         "the settings."},
        {"the channels echoed in part, as sent",
         false,
         Cmds({0xA6}),
         [&](const TChainRequest& R) {
             return BlockFrame(PACKET_EXECUTED, R.CmdChar, R.Payload.left(120));
         },
         0,
         {},
         "The meter took every setting of this write: the channel configuration (0xA6), the "
         "parameter initialisation (0x4E)."},
        {"the channels echoed with a byte changed", false, Cmds({0xA6}),
         [&](const TChainRequest& R) {
             return BlockFrame(PACKET_EXECUTED, R.CmdChar, damaged(R.Payload, 77));
         },
         ZOR_8_RUN_CONFIG_DATA, damaged(channels, 77),
         "Whether the meter took the channel configuration (0xA6) is not known. Read back from "
         "the meter: it holds neither what was sent nor what it held before. The meter took none "
         "of the settings. Not sent: the parameter initialisation (0x4E)."},
        {"the parameter sets' head counting other sets", false, Cmds({0xAA}),
         [&](const TChainRequest& R) {
             return BlockFrame(
                 PACKET_EXECUTED, R.CmdChar,
                 CalParamHead(uint8_t(R.Payload[0] ^ 0x02), 0, uint8_t(R.Payload[0])));
         },
         ZOR_8_SENSOR_CAL_PARAM_DATA, MakeSensorCalParamSetPayload(Meter.SensorCalParamSum),
         "Whether the meter took the sensor parameter sets (0xAA) is not known. Read back from "
         "the meter: it holds it as sent. The meter took none of the settings. Not sent: the "
         "parameter initialisation (0x4E)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sender.Clear();
        TMeterControl held = Unlike(c.Differ);
        if (c.Org) pSetOrgName(held.ZOR8MeterCurrentState, QStringLiteral("OLD-ORG"));
        ASSERT_TRUE(Chain.StartConfig(held, c.Org ? named : Meter, {c.Org, false, std::nullopt}));
        ASSERT_TRUE(Chain.Feed(*c.Echo(Sender.Last())));
        if (c.Read) {
            ASSERT_TRUE(Chain.IsRunning());
            ASSERT_EQ(Sender.Last().DataType, PACKET_READ);
            ASSERT_EQ(Sender.Last().CmdChar, c.Read);
            PFrame reply = BlockFrame(PACKET_REPLY, c.Read, c.Reply);
            if (c.Read == COMPANY_NAME) {
                reply->StrValue.Len = uint8_t(c.Reply.indexOf('\0'));
                std::memcpy(reply->StrValue.Chars, c.Reply.constData(), reply->StrValue.Len);
            }
            ASSERT_TRUE(Chain.Feed(*reply));
            EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
        } else {
            AckAll();
            EXPECT_EQ(Chain.State(), TChainState::Done);
        }
        EXPECT_EQ(fWriteReportText(Chain.fReport()).toStdString(), c.Text);
    }
}

// A block the meter sent short when it was read is never written back: a write that would send
// it does not start (what the record holds of it beyond the bytes sent is zeros, not the
// meter's), and says why; a write that does not carry it goes as ever.
TEST_F(SetupChainTest, AWriteOfABlockTheMeterSentShortDoesNotStart) {
    const testscope::TLanguageScope english(alEnglish);
    const struct {
        const char* What;
        std::map<uint8_t, uint32_t> Short;
        std::vector<uint8_t> Differ;
        bool Display;
        std::vector<uint8_t> Sent;  // empty: nothing goes
        const char* Text;           // when the write does not start
    } cases[] = {
        {"the display, 60 bytes of it",
         {{0xA5, 60}},
         Cmds({0xA5}),
         true,
         {},
         "Nothing was written: when it was read, the meter sent only 60 bytes of the display "
         "settings (0xA5), fewer than it holds; bytes it never sent are not written back. The "
         "meter took none of the settings. Not sent: the display settings (0xA5), the parameter "
         "initialisation (0x4E)."},
        {"the templets, two of three",
         {{0xA7, 110}},
         Cmds({0xA7, 0xA6}),
         false,
         {},
         "Nothing was written: when it was read, the meter sent only 110 bytes of the sensor "
         "templets (0xA7), fewer than it holds; bytes it never sent are not written back. The "
         "meter took none of the settings. Not sent: the sensor templets (0xA7), the channel "
         "configuration (0xA6), the parameter initialisation (0x4E)."},
        {"the state, short of the interval",
         {{0x2A, 12}},
         Cmds({0x2D}),
         false,
         {},
         "Nothing was written: when it was read, the meter sent only 12 bytes of the meter's "
         "state (sampling interval, organisation name) (0x2A), fewer than it holds; bytes it "
         "never sent are not written back. The "
         "meter took none of the settings. Not sent: the sampling interval (0x2D), the parameter "
         "initialisation (0x4E)."},
        {"the state, short after the interval",
         {{0x2A, 30}},
         Cmds({0x2D}),
         false,
         Cmds({0x2D, 0x4E}),
         nullptr},
        {"the display short, the channels written",
         {{0xA5, 60}},
         Cmds({0xA6}),
         false,
         Cmds({0xA6, 0x4E}),
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sender.Clear();
        TMeterControl held = Unlike(c.Differ);
        held.ShortBlocks = c.Short;
        const bool started =
            c.Display ? Chain.StartDisplay(held, Meter) : Chain.StartConfig(held, Meter, {});
        if (!c.Text) {
            ASSERT_TRUE(started);
            AckAll();
            EXPECT_EQ(Chain.State(), TChainState::Done);
            EXPECT_EQ(Sender.Commands(), c.Sent);
            continue;
        }
        EXPECT_FALSE(started);
        EXPECT_TRUE(Sender.Sent.empty());
        EXPECT_EQ(Chain.State(), TChainState::Failed);
        EXPECT_FALSE(Chain.fReport().fIsComplete());
        EXPECT_EQ(fWriteReportText(Chain.fReport()).toStdString(), c.Text);
    }
}

// A table read back after a write whose outcome is not known is recorded as the meter holds it,
// its count too, even one beyond the table's room: only a table the meter took is recorded as
// it was sent.
TEST_F(SetupChainTest, ATableReadBackKeepsTheCountTheMeterHolds) {
    Chain.FMaxResends = 1;
    const struct {
        const char* What;
        uint8_t Cmd;
        std::function<void(TMeterControl&)> Beyond;  // the meter's count beyond the room
        std::function<size_t(const TMeterControl&)> Count;
    } cases[] = {
        {"templets", ZOR_8_SENSOR_TEMPLET_DATA,
         [](TMeterControl& M) { M.ZOR8ArraySensorTempletData.ValidTempletNum = 0xFF; },
         [](const TMeterControl& M) {
             return size_t(M.ZOR8ArraySensorTempletData.ValidTempletNum);
         }},
        {"parameter sets", ZOR_8_SENSOR_CAL_PARAM_DATA,
         [](TMeterControl& M) { M.SensorCalParamSum.ParamNumber = 21; },
         [](const TMeterControl& M) { return size_t(M.SensorCalParamSum.ParamNumber); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sender.Clear();
        TMeterControl held = Unlike({c.Cmd});
        c.Beyond(held);
        Record = TMeterControl{};
        const TMeterControl& announced = Record;
        ASSERT_TRUE(Chain.StartConfig(held, Meter, {}));
        ASSERT_EQ(Sender.Last().CmdChar, c.Cmd);
        while (Chain.IsRunning() && Sender.Last().DataType == PACKET_WRITE) Chain.ElapseTimer();
        ASSERT_EQ(Sender.Last().DataType, PACKET_READ);
        const QByteArray whole = c.Cmd == ZOR_8_SENSOR_TEMPLET_DATA
                                     ? WireRecordToBytes(held.ZOR8ArraySensorTempletData)
                                     : WireRecordToBytes(held.SensorCalParamSum);
        ASSERT_TRUE(Chain.Feed(*BlockFrame(PACKET_REPLY, c.Cmd, whole)));
        EXPECT_EQ(Chain.fReport().StoppedDetail, fReadBackText(TReadBack::AsBefore));
        EXPECT_EQ(c.Count(announced), c.Count(held));
        const QByteArray image = c.Cmd == ZOR_8_SENSOR_TEMPLET_DATA
                                     ? WireRecordToBytes(announced.ZOR8ArraySensorTempletData)
                                     : WireRecordToBytes(announced.SensorCalParamSum);
        EXPECT_EQ(image, whole);
    }
}

// The library heads a whole write: when its acknowledgement carries another library than the one
// sent, no templet built from the sent one goes out, nor anything after it; the meter's library
// is announced all the same, and the report names the model the meter does not hold.
TEST_F(SetupChainTest, ALibraryTheMeterDidNotTakeStopsTheWriteBeforeAnyTemplet) {
    const testscope::TLanguageScope english(alEnglish);
    const TSensorModelLibSumData held = Meter.SensorModelLibSumData;
    TSetupConfigPlan plan{true, false, std::nullopt};
    plan.Lib = held;
    plan.Lib->SensorModelData[plan.Lib->ModelLibNum++] =
        sltest::Model(sensortype::HeatFlux, 1000, "OWN-1", 50, -50);
    ASSERT_TRUE(Chain.StartConfig(Before(), Meter, plan));
    const QByteArray heldImage = MakeSensorModelLibSetPayload(held);
    ASSERT_TRUE(Chain.Feed(*BlockFrame(PACKET_EXECUTED, METER_SENSOR_LIB_DATA, heldImage)));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Sender.Commands(), Cmds({0xA8}));
    EXPECT_EQ(Events, std::vector<QString>{"library 4"});
    const TWriteReport r = Chain.fReport();
    EXPECT_EQ(r.Why, TWriteStop::NotTaken);
    EXPECT_EQ(r.Stopped, METER_SENSOR_LIB_DATA);
    EXPECT_EQ(r.NotSent, Cmds({0x4B, 0x2D, 0xA7, 0xA6, 0x4E}));
    EXPECT_TRUE(fWriteReportText(r).startsWith(
        QStringLiteral("The meter did not take the sensor model library (0xA8). It does not hold "
                       "these models as they were sent: OWN-1 (1000). The meter took none of the "
                       "settings. Not sent: the organisation name (0x4B)")))
        << fWriteReportText(r).toStdString();
}

// Fifty acknowledgements of the same sets (a meter that repeats itself, or late answers): the
// chain neither loops nor sends a set per acknowledgement, and it ends.
TEST_F(SetupChainTest, AStaleParameterAcknowledgementNeverLoopsTheChain) {
    Meter.SensorCalParamSum.ParamNumber = 20;
    Chain.FTimeoutMs = 20;
    Chain.FMaxResends = 1;
    QSignalSpy finished(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(Chain.StartConfig(Unlike(Cmds({0x2D, 0xAA, 0xA7, 0xA6})), Meter, {}));
    Chain.Feed(*Ack(Sender.Last()));  // 0x2D
    for (int k = 0; k < 50; ++k)
        Chain.Feed(
            *BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 10)));
    // The whole table, then sets 10..19 once: the stale answers are not taken for them.
    EXPECT_EQ(Sender.Commands(), Cmds({0x2D, 0xAA, 0xAA}));
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    // The piece sent once more at most, by its time-out; then the sets are read back (and the
    // read sent again once).
    const auto writes =
        std::count_if(Sender.Sent.begin(), Sender.Sent.end(),
                      [](const TChainRequest& R) { return R.DataType == PACKET_WRITE; });
    EXPECT_LE(writes, 4);
    EXPECT_LE(Sender.Sent.size() - size_t(writes), 2u);
    const TWriteReport r = Chain.fReport();
    EXPECT_EQ(r.Taken, Cmds({0x2D}));
    EXPECT_EQ(r.Stopped, ZOR_8_SENSOR_CAL_PARAM_DATA);
    EXPECT_EQ(r.Why, TWriteStop::NotKnown);
    EXPECT_EQ(r.NotSent, Cmds({0xA7, 0xA6, 0x4E}));
}

TEST_F(SetupChainTest, TheDisplayButtonWritesTheDisplayThenInitialises) {
    ASSERT_TRUE(Chain.StartDisplay(Unlike(Cmds({0xA5})), Meter));
    AckAll();
    EXPECT_EQ(Sender.Commands(), Cmds({0xA5, 0x4E}));
    EXPECT_EQ(Sender.Sent[0].Payload.size(), 72);
    EXPECT_EQ(Events, std::vector<QString>{"display"});
}

TEST_F(SetupChainTest, EachAcknowledgementRaisesItsEventWithTheBlockSent) {
    pSetOrgName(Meter.ZOR8MeterCurrentState, QStringLiteral("NEW-ORG"));
    Meter.ZOR8MeterCurrentState.SampleRate = {3, 30.0f};
    ASSERT_TRUE(Chain.StartConfig(Unlike(Cmds({0x2D, 0xAB, 0xA7, 0xA6, 0xA2})), Meter,
                                  {true, true, std::nullopt}));
    // Nothing is announced before the meter has acknowledged it.
    EXPECT_TRUE(Events.empty());
    AckAll();
    EXPECT_EQ(Events, (std::vector<QString>{"ID NEW-ORG", "rate 3", "types", "templets", "channels",
                                            "ext"}));
    const auto& s = Sender.Sent;
    EXPECT_EQ(s[0].Payload, QByteArray("NEW-ORG", 8));  // the text and its zero
    EXPECT_EQ(s[1].Payload, MakeZOR8SampleRateSetPayload(Meter.ZOR8MeterCurrentState.SampleRate));
    EXPECT_EQ(s[2].Payload.size(), 10 + 20 * 4);
    EXPECT_EQ(s[3].Payload.size(), 10 + 50 * 3);
    EXPECT_EQ(s[4].Payload.size(), 400);
    EXPECT_EQ(s[5].Payload.size(), 271);
}

TEST_F(SetupChainTest, ParameterSetsContinueInPartsAsTheMeterAcknowledges) {
    Meter.SensorCalParamSum.ParamNumber = 20;
    for (uint8_t i = 0; i < 20; ++i) Meter.SensorCalParamSum.CalParams[i].ParamValues[0] = i + 1;
    struct {
        const char* What;
        std::vector<std::array<uint8_t, 2>> Acks;  // (DataIndex, DataNumber) of each 0xAA ack
        std::vector<std::array<int, 3>> Pieces;    // (AddDataID, first set, bytes) sent after
        uint8_t Then;                              // the command that follows; 0: chain failed
    } const cases[] = {
        {"whole table at once", {{0, 20}}, {}, ZOR_8_SENSOR_TEMPLET_DATA},
        {"nothing taken, then in tens",
         {{0, 0}, {0, 10}, {10, 10}},
         {{0, 1, 410}, {10, 11, 410}},
         ZOR_8_SENSOR_TEMPLET_DATA},
        // The meter's index cannot be: what it took is read back.
        {"an index sum above 20", {{15, 10}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sender.Clear();
        Events.clear();
        ASSERT_TRUE(Chain.StartConfig(Unlike(Cmds({0x2D, 0xAA, 0xA7, 0xA6})), Meter, {}));
        Chain.Feed(*Ack(Sender.Last()));  // 0x2D
        ASSERT_EQ(Sender.Last().CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
        EXPECT_EQ(Sender.Last().Payload.size(), 810);
        const size_t before = Sender.Sent.size();
        for (const auto& a : c.Acks)
            Chain.Feed(*BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA,
                                   CalParamHead(20, a[0], a[1])));
        std::vector<std::array<int, 3>> pieces;
        for (size_t k = before; k < Sender.Sent.size(); ++k) {
            const TChainRequest& r = Sender.Sent[k];
            if (r.CmdChar != ZOR_8_SENSOR_CAL_PARAM_DATA || r.DataType != PACKET_WRITE) continue;
            const auto first = FromBytes<TSensorCalParam>(r.Payload.mid(10, 40));
            pieces.push_back({r.AddDataID, int(first.ParamValues[0]), int(r.Payload.size())});
            EXPECT_EQ(uint8_t(r.Payload[0]), 20);
            EXPECT_EQ(uint8_t(r.Payload[1]), r.AddDataID);
        }
        EXPECT_EQ(pieces, c.Pieces);
        if (c.Then) {
            EXPECT_EQ(Sender.Last().CmdChar, c.Then);
            EXPECT_EQ(Events.back(), "params");
        } else {
            EXPECT_EQ(Sender.Sent.size(), before + 1);
            EXPECT_EQ(Sender.Last().DataType, PACKET_READ);
            EXPECT_EQ(Sender.Last().CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
        }
        Chain.Cancel();
    }
}

// A continuation the meter takes nothing of stops the sets (no loop): what the meter holds of
// them is read back.
TEST_F(SetupChainTest, AContinuationThatTakesNothingStopsRatherThanLooping) {
    Meter.SensorCalParamSum.ParamNumber = 20;
    ASSERT_TRUE(Chain.StartConfig(Unlike(Cmds({0x2D, 0xAA, 0xA7, 0xA6})), Meter, {}));
    Chain.Feed(*Ack(Sender.Last()));
    for (int k = 0; k < 3; ++k)
        Chain.Feed(
            *BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 0)));
    ASSERT_EQ(Sender.Sent.size(), 4u);
    EXPECT_EQ(Sender.Last().DataType, PACKET_READ);
    EXPECT_EQ(Sender.Last().CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
    Chain.Feed(*BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA,
                           MakeSensorCalParamSetPayload(Unlike(Cmds({0xAA})).SensorCalParamSum)));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Sender.Sent.size(), 4u);
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
}

TEST_F(SetupChainTest, ARefusalStopsTheChainAtItsStepAndNothingLaterIsSent) {
    const testscope::TLanguageScope french(alFrench);
    QSignalSpy finished(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(Chain.StartConfig(Before(), Meter, {true, false, std::nullopt}));
    Chain.Feed(*Ack(Sender.Last()));
    Chain.Feed(*Ack(Sender.Last()));
    Chain.Feed(*NewFrame(PACKET_REFUSED, Sender.Last().CmdChar));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Sender.Commands(), Cmds({0x4B, 0x2D, 0xA7}));
    EXPECT_EQ(Chain.ResultText(),
              QStringLiteral("The meter refused step 3: the sensor templets (0xA7)."));
    ASSERT_EQ(finished.count(), 1);
    // A late acknowledgement after the end changes nothing.
    EXPECT_FALSE(Chain.Feed(*Ack(Sender.Last())));
    EXPECT_EQ(Sender.Sent.size(), 3u);
    EXPECT_EQ(Events, (std::vector<QString>{"ID LAB-1", "rate 7"}));
    // The user is told in the program's language which blocks the meter took.
    EXPECT_EQ(fWriteReportText(Chain.fReport()),
              QStringLiteral("L'appareil a refusé les modèles de capteur (0xA7). Écrit : le nom "
                             "de l'organisation (0x4B), l'intervalle d'échantillonnage (0x2D). "
                             "Non envoyé : la configuration des canaux (0xA6), l'initialisation "
                             "des paramètres (0x4E)."));
}

// Closing the dialog stops the write after the set in flight: its acknowledgement is announced,
// nothing more is sent, and the report says what never went.
TEST_F(SetupChainTest, StoppedAfterTheSetInFlightTheRestIsNotSent) {
    ASSERT_TRUE(Chain.StartConfig(Before(), Meter, {true, false, std::nullopt}));
    Chain.Feed(*Ack(Sender.Last()));  // 0x4B
    const TWriteReport atClose = Chain.fReportStoppedNow(TWriteStop::Closed);
    EXPECT_EQ(atClose.Stopped, ZOR8_SAMPLE_RATE);
    EXPECT_EQ(atClose.Why, TWriteStop::Closed);
    Chain.pStopAfterInFlight();
    Chain.Feed(*Ack(Sender.Last()));  // 0x2D, answered after the close
    EXPECT_EQ(Chain.State(), TChainState::Cancelled);
    EXPECT_EQ(Sender.Commands(), Cmds({0x4B, 0x2D}));
    EXPECT_EQ(Events, (std::vector<QString>{"ID LAB-1", "rate 7"}));
    EXPECT_EQ(Chain.fReport().Taken, Cmds({0x4B, 0x2D}));
    EXPECT_EQ(Chain.fReport().NotSent, Cmds({0xA7, 0xA6, 0x4E}));
}

// A meter notes in the parameter sets' head which part its last set carried: sets read back are
// told as sent when they are, whatever that note says.
TEST_F(SetupChainTest, ParameterSetsReadBackAsSentWhateverPartTheMeterNoted) {
    Chain.FMaxResends = 0;
    const TSensorCalParamSum sent = Meter.SensorCalParamSum;
    for (const auto& [index, number] :
         {std::pair{0, int(sent.ParamNumber)}, std::pair{sent.DataIndex + 3, 2}}) {
        SCOPED_TRACE(index);
        Sender.Clear();
        ASSERT_TRUE(Chain.StartConfig(Unlike({ZOR_8_SENSOR_CAL_PARAM_DATA}), Meter, {}));
        ASSERT_EQ(Sender.Last().CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
        while (Chain.IsRunning() && Sender.Last().DataType == PACKET_WRITE) Chain.ElapseTimer();
        ASSERT_EQ(Sender.Last().DataType, PACKET_READ);
        TSensorCalParamSum held = sent;
        held.DataIndex = uint8_t(index);
        held.DataNumber = uint8_t(number);
        ASSERT_TRUE(Chain.Feed(
            *BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA, WireRecordToBytes(held))));
        EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
        EXPECT_EQ(Chain.fReport().StoppedDetail, fReadBackText(TReadBack::AsSent));
    }
}

TEST_F(SetupChainTest, SilenceIsResentThenTheBlockIsReadBackWithTheStepNamed) {
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 1;
    QSignalSpy finished(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(Chain.StartDisplay(Unlike(Cmds({0xA5})), Meter));
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(Sender.Commands(), Cmds({0xA5, 0xA5, 0xA5, 0xA5}));
    EXPECT_EQ(Sender.Sent[2].DataType, PACKET_READ);
    EXPECT_EQ(Chain.ResultText(),
              QStringLiteral("The meter did not answer step 2: the read-back of 0xA5 (sent 2 "
                             "times)."));
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
    EXPECT_EQ(Chain.fReport().Stopped, METER_DISPLAY_CONFIG_DATA);
    EXPECT_EQ(Chain.fReport().NotSent, Cmds({0x4E}));
}

// An acknowledgement longer than its block cannot be taken: the chain stops there, and what the
// meter holds of the block is read back and announced.
TEST_F(SetupChainTest, AnAcknowledgementLongerThanTheBlockStopsTheChain) {
    ASSERT_TRUE(Chain.StartConfig(Before(), Meter, {}));
    Chain.Feed(*BlockFrame(PACKET_EXECUTED, ZOR8_SAMPLE_RATE, QByteArray(6, '\1')));
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(Sender.Last().DataType, PACKET_READ);
    EXPECT_EQ(Sender.Last().CmdChar, METER_RUN_STATE);
    Chain.Feed(
        *BlockFrame(PACKET_REPLY, METER_RUN_STATE, WireRecordToBytes(Meter.ZOR8MeterCurrentState)));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(Events, std::vector<QString>{"rate 7"});
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
    EXPECT_EQ(Chain.fReport().StoppedDetail, fReadBackText(TReadBack::AsSent));
}

TEST_F(SetupChainTest, ASecondStartWhileRunningIsRefused) {
    ASSERT_TRUE(Chain.StartConfig(Before(), Meter, {}));
    EXPECT_FALSE(Chain.StartDisplay(Unlike(Cmds({0xA5})), Meter));
    EXPECT_EQ(Sender.Sent.size(), 1u);
}

TEST_F(SetupChainTest, OtherModelsWriteTheFourChannelBlocks) {
    Meter.MeterModel = 21;
    Meter.ArraySensorTempletData.ValidTempletNum = 2;
    ASSERT_TRUE(Chain.StartConfig(Meter, Meter, {true, true, std::nullopt}));
    AckAll();
    EXPECT_EQ(Sender.Commands(), Cmds({0xA0, 0xA1, 0x4E}));
    EXPECT_EQ(Sender.Sent[0].Payload.size(), 80);
    EXPECT_EQ(Sender.Sent[1].Payload.size(), 3 + 25 * 2);
}

}  // namespace
