// The simulated meter speaks the frames and records the program reads: started as its own
// process, driven through its pseudo-terminal with plain POSIX calls and through stdin.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "packed_testutil.h"
#include "sim_port_testutil.h"
#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uIdentityDef.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uSensorLibDef.h"

using namespace simport;

namespace {

// The live formula is 20 + code + 0.01 × index, with code 0 for the ambient value and 1..8 for the
// channels. Code 3 at index 2 gives 23.02. It is computed in double and narrowed to float, so
// EXPECT_EQ compares exactly with the decoded value.
float Expected(uint8_t ACode, uint32_t AIndex) {
    return static_cast<float>(20.0 + ACode + 0.01 * AIndex);
}

// Checks one live-sample frame against the documented formula for AChannels channels.
void ExpectSample(const Frame& F, uint32_t AIndex, size_t AChannels) {
    // A failed ASSERT here ends only this helper and not the calling test, whose later checks
    // still run.
    ASSERT_EQ(F.Type, PACKET_PUSH);
    ASSERT_EQ(F.Cmd, ZOR8_PUSH_REAL_DATA);
    ASSERT_EQ(F.Length, sizeof(TZOR8SendRealData));
    const TZOR8GroupValues v = fDecodeZOR8Group(
        fGroupFromBytes(F.Payload.constData(), static_cast<size_t>(F.Payload.size())));
    EXPECT_EQ(Copy(v.SampleIndex), AIndex);
    // The item count is the channels plus one for the ambient value.
    EXPECT_EQ(v.ItemCount, AChannels + 1);
    ASSERT_TRUE(v.HasAT);
    EXPECT_EQ(v.ATValue, Expected(0, AIndex));
    // Channels beyond AChannels must be absent, not merely zero.
    for (size_t c = 0; c < ZOR8_GROUP_CHANNELS; ++c) {
        EXPECT_EQ(v.HasChannel[c], c < AChannels) << "channel " << c + 1;
        if (c < AChannels) {
            EXPECT_EQ(v.ChannelValue[c], Expected(c + 1, AIndex));
        }
    }
}

}  // namespace

TEST(SimSelfTest, GreetingAndEveryBlockOfTheInitialReads) {
    Sim sim;
    // These options are checked field by field below: --fw 2.9.9 appears as version 299, and
    // --channels 4 sets the channel count and which run configurations are valid.
    ASSERT_TRUE(sim.start({"--fw", "2.9.9", "--ext", "0", "--channels", "4", "--org", "ACME Lab",
                           "--sn", "ZX12345", "--tz", "3600"}));
    ASSERT_TRUE(sim.openPort());

    // The greeting's reply carries the run mode in its additional byte and has no payload.
    ASSERT_TRUE(sim.read(ALIVE));
    auto alive = sim.readFrame();
    ASSERT_TRUE(alive);
    EXPECT_EQ(alive->Type, PACKET_REPLY);
    EXPECT_EQ(alive->Add, METER_RUN_MODE_APP);
    EXPECT_EQ(alive->Length, 0);

    // Each read of the initial reads, with the payload length its reply must have: the full size
    // of its record.
    const struct {
        uint8_t Cmd;
        size_t Length;
    } blocks[] = {
        {METER_RUN_STATE, sizeof(TZOR8MeterCurrentState)},
        {ZOR_8_METER_ORIGINAL_INFO_DATA, sizeof(TMeterOriginalInfo)},
        {ZOR_8_FACTORY_DATA, sizeof(TZOR8FactoryData)},
        {ZOR_8_FACTORY_CHANNEL_DATA, sizeof(TZOR8ArrayChannelFactoryData)},
        {ZOR_8_SENSOR_CAL_PARAM_DATA, sizeof(TSensorCalParamSum)},
        {METER_SENSOR_LIB_DATA, sizeof(TSensorModelLibSumData)},
        {METER_SENSOR_UNIT_CLASS_DATA, sizeof(TSensorUnitClassSumData)},
        {METER_SENSOR_TYPE_DATA, sizeof(TSensorTypeSumData)},
        {ZOR_8_SENSOR_TEMPLET_DATA, sizeof(TZOR8ArraySensorTempletSumData)},
        {ZOR_8_RUN_CONFIG_DATA, sizeof(TZOR8ArrayChannelRunConfigData)},
        {FACTORY_COMM_CHANNEL_DATA, sizeof(TCommChannelFactoryData)},
        {METER_DISPLAY_CONFIG_DATA, sizeof(TMeterDisplayConfigData)},
        {EXT_FUNC_CONFIG_DATA, sizeof(TExtFuncConfigData)},
        {CMD_CHAR_GET_BATTARY_LEVEL, sizeof(TMeterBattaryLevel)},
        {CMD_CHAR_GPS_DATA, sizeof(TMeterGPSData)},
    };
    // Frames are kept by command so the records can be decoded after all the reads have passed.
    std::map<uint8_t, Frame> got;
    for (const auto& b : blocks) {
        ASSERT_TRUE(sim.read(b.Cmd));
        auto f = sim.readFrame();
        ASSERT_TRUE(f) << std::hex << int(b.Cmd);
        EXPECT_EQ(f->Type, PACKET_REPLY) << std::hex << int(b.Cmd);
        EXPECT_EQ(f->Cmd, b.Cmd);
        EXPECT_EQ(f->Length, b.Length) << std::hex << int(b.Cmd);
        got[b.Cmd] = *f;
    }

    const auto state = RecordOf<TZOR8MeterCurrentState>(got[METER_RUN_STATE]);
    EXPECT_EQ(state.MeterModel, METER_MODEL_ZOR8);
    EXPECT_EQ(state.MeterRunMode, METER_RUN_MODE_APP);
    EXPECT_EQ(state.MeterRunState, METER_RUN_STATE_READY);
    EXPECT_EQ(MeterTextToString(state.OrgName), QStringLiteral("ACME Lab"));
    EXPECT_EQ(Copy(state.MeterUTCBiasSeconds), 3600);
    EXPECT_EQ(state.SampleRate.SampleRateCode, 9);  // the default 10 samples/s

    const auto info = RecordOf<TMeterOriginalInfo>(got[ZOR_8_METER_ORIGINAL_INFO_DATA]);
    EXPECT_EQ(MeterTextToString(info.MeterSN), QStringLiteral("ZX12345"));
    EXPECT_EQ(info.ChannelNumber, 4);

    const auto factory = RecordOf<TZOR8FactoryData>(got[ZOR_8_FACTORY_DATA]);
    // "2.9.9" becomes 299.
    EXPECT_EQ(fGetSoftVersionNumber(factory), 299);
    EXPECT_EQ(factory.EM_SupportExtFunction, 0);
    EXPECT_EQ(factory.ChannelNumber, 4);
    EXPECT_EQ(factory.MeterModel, METER_MODEL_ZOR8);

    const auto config = RecordOf<TZOR8ArrayChannelRunConfigData>(got[ZOR_8_RUN_CONFIG_DATA]);
    // Channel IDs run 1..8 in order, and only the four channels asked for are marked valid.
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(config[c].ChannelID, c + 1);
        EXPECT_EQ(config[c].DefIsValid, c < 4 ? 1 : 0);
    }
    const auto templets = RecordOf<TZOR8ArraySensorTempletSumData>(got[ZOR_8_SENSOR_TEMPLET_DATA]);
    // At least two templets, numbered from 1 in table order.
    ASSERT_GE(Copy(templets.ValidTempletNum), 2);
    for (size_t k = 0; k < templets.ValidTempletNum; ++k)
        EXPECT_EQ(templets.TempletData[k].SensorTempletID, k + 1);
    const auto lib = RecordOf<TSensorModelLibSumData>(got[METER_SENSOR_LIB_DATA]);
    // The library holds the factory sensor model.
    EXPECT_GE(FindSensorModelIndex(lib, FACTORY_SENSOR_MODEL_ID), 0);
}

TEST(SimSelfTest, LiveSamplesFollowTheFormulaAndChunksCarryTheSameBytes) {
    Sim sim;
    // Two samples a second on three channels, with the clock starting at 1700000000.
    ASSERT_TRUE(sim.start({"--rate", "2", "--channels", "3", "--start-time", "1700000000"}));
    ASSERT_TRUE(sim.openPort());

    // A start from the meter's own side: first a start push whose FileCreateTypeID is 1, then a
    // state push showing it acquiring.
    ASSERT_TRUE(sim.control(QStringLiteral("start")));
    auto started = sim.readFrameOf(ZOR8_START_REAL_DATA);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->Type, PACKET_PUSH);
    const auto start = RecordOf<TMeterStartData>(*started);
    EXPECT_EQ(start.FileCreateTypeID, 1);  // manual, on the meter
    auto pushed = sim.readFrameOf(METER_RUN_STATE);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(RecordOf<TZOR8MeterCurrentState>(*pushed).MeterRunState, METER_RUN_STATE_ACQUIRING);

    int32_t first = 0;
    for (uint32_t n = 1; n <= 3; ++n) {
        auto f = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
        ASSERT_TRUE(f);
        ExpectSample(*f, n, 3);
        const auto g = fGroupFromBytes(f->Payload.constData(), f->Payload.size());
        // The first stamp is the reference. floor((n − 1) × 0.5) gives 0, 0 and 1 seconds for
        // samples 1..3.
        if (n == 1) first = g.TimeStamp;
        // Two samples a second: 0, 0.5 and 1 s after the start.
        EXPECT_EQ(Copy(g.TimeStamp), first + static_cast<int32_t>(std::floor((n - 1) * 0.5)));
    }
    // The first stamp must fall within a minute after the given start time.
    EXPECT_GE(first, 1700000000);
    EXPECT_LT(first, 1700000000 + 60);

    ASSERT_TRUE(sim.control(QStringLiteral("stop")));
    auto stopped = sim.readFrameOf(ZOR8_STOP_REAL_DATA);
    ASSERT_TRUE(stopped);
    // The stop names the same file as the start did.
    EXPECT_EQ(std::memcmp(RecordOf<TMeterStopData>(*stopped).FileName, start.FileName, 15), 0);

    // The same reply whole and in pieces of 64 bytes.
    ASSERT_TRUE(sim.read(METER_SENSOR_LIB_DATA));
    const auto whole = sim.readFrameOf(METER_SENSOR_LIB_DATA);
    ASSERT_TRUE(whole);
    // chunk 64 makes the simulator write its replies in 64-byte pieces. readBytes gathers the
    // 8-byte head and the payload across them. The payload must match the whole reply, and head
    // byte 5 must still be the command.
    ASSERT_TRUE(sim.control(QStringLiteral("chunk 64")));
    ASSERT_TRUE(sim.read(METER_SENSOR_LIB_DATA));
    const QByteArray pieces = sim.readBytes(8 + whole->Length);
    ASSERT_EQ(pieces.size(), 8 + whole->Length);
    EXPECT_EQ(pieces.mid(8), whole->Payload);
    EXPECT_EQ(static_cast<uint8_t>(pieces[5]), METER_SENSOR_LIB_DATA);
}

// The first ACount live samples of a recording started by the host, per channel 1..8.
std::vector<std::vector<float>> HostRecording(const QStringList& AArgs, int ACount) {
    // Any failure to start, send or read, or a sample index other than n, returns an empty result,
    // so callers check for empty before comparing.
    std::vector<std::vector<float>> values(ZOR8_GROUP_CHANNELS);
    Sim sim;
    if (!sim.start(AArgs) || !sim.openPort() ||
        !sim.send(fBuildFrame(PACKET_WRITE, ZOR8_START_REAL_DATA, 1)))
        return {};
    for (int n = 1; n <= ACount; ++n) {
        const auto f = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
        if (!f) return {};
        const TZOR8GroupValues v = fDecodeZOR8Group(
            fGroupFromBytes(f->Payload.constData(), static_cast<size_t>(f->Payload.size())));
        if (v.SampleIndex != static_cast<uint32_t>(n)) return {};
        for (size_t c = 0; c < ZOR8_GROUP_CHANNELS; ++c) values[c].push_back(v.ChannelValue[c]);
    }
    return values;
}

TEST(SimSelfTest, DemoSignalsStandApartAndRepeatWithTheirSeed) {
    // The same seed twice must give the same values; seed 8 without --signal must differ.
    const QStringList args = {"--signal", "demo", "--rate", "200", "--seed", "7"};
    const auto a = HostRecording(args, 60);
    const auto b = HostRecording(args, 60);
    const auto other = HostRecording({"--rate", "200", "--seed", "8"}, 60);  // demo by default
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(other.empty());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, other);

    // Each channel is noisy around a level of its own, far apart from the others of its kind:
    // heat flux in W/m2 on 1-4, degrees C on 5-8.
    struct TStats {
        // Low and High start at opposite extremes so that the first value sets both.
        double Mean = 0, Low = 1e30, High = -1e30;
    };
    std::vector<TStats> stats;
    for (const auto& ch : a) {
        TStats s;
        for (float v : ch) {
            // The mean builds up by adding each value divided by the count.
            s.Mean += v / ch.size();
            s.Low = std::min<double>(s.Low, v);
            s.High = std::max<double>(s.High, v);
        }
        EXPECT_GT(s.High, s.Low);
        stats.push_back(s);
    }
    // Means of channels 1–4 lie between 100 and 1500, and of 5–8 between 15 and 120. c % 4 > 0
    // compares each channel only with the one before it in its own group, so channel 5 is not
    // compared with channel 4.
    for (size_t c = 0; c < 8; ++c) {
        const bool flux = c < 4;
        EXPECT_GT(stats[c].Mean, flux ? 100.0 : 15.0) << "channel " << c + 1;
        EXPECT_LT(stats[c].Mean, flux ? 1500.0 : 120.0) << "channel " << c + 1;
        if (c % 4 > 0) {
            // Above the one before it, with no overlap of their ranges.
            EXPECT_GT(stats[c].Low, stats[c - 1].High) << "channel " << c + 1;
        }
    }
}

TEST(SimSelfTest, HostStartStopAndASampleLimit) {
    Sim sim;
    // --samples 4 ends the recording by itself after four samples, with FileEndTypeID 6 and a
    // DataNumber of 4.
    ASSERT_TRUE(sim.start({"--rate", "50", "--samples", "4"}));
    ASSERT_TRUE(sim.openPort());

    // A start sent by the host is acknowledged as executed with a start record whose
    // FileCreateTypeID is 2.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, ZOR8_START_REAL_DATA, 1)));
    auto ack = sim.readFrameOf(ZOR8_START_REAL_DATA);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_EQ(ack->Length, sizeof(TMeterStartData));
    EXPECT_EQ(RecordOf<TMeterStartData>(*ack).FileCreateTypeID, 2);  // by command

    for (uint32_t n = 1; n <= 4; ++n) {
        auto f = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
        ASSERT_TRUE(f);
        ExpectSample(*f, n, 8);
    }
    auto end = sim.readFrameOf(ZOR8_STOP_REAL_DATA);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Type, PACKET_PUSH);
    const auto stop = RecordOf<TMeterStopData>(*end);
    EXPECT_EQ(stop.FileEndTypeID, 6);
    EXPECT_EQ(Copy(stop.DataNumber), 4);

    // A stop when nothing records is refused; a new start begins at sample 1 again.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, ZOR8_STOP_REAL_DATA, 2)));
    // With nothing recording, the stop is refused.
    auto refused = sim.readFrameOf(ZOR8_STOP_REAL_DATA);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Type, PACKET_REFUSED);
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, ZOR8_START_REAL_DATA, 1)));
    // The next start numbers its samples from 1 again.
    auto again = sim.readFrameOf(ZOR8_PUSH_REAL_DATA);
    ASSERT_TRUE(again);
    ExpectSample(*again, 1, 8);
}

TEST(SimSelfTest, WritesAreStoredAndWrongLengthsRefused) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());

    const QByteArray name("Lab 7");
    // The name goes with its terminating NUL, 6 bytes from constData. The acknowledgement echoes
    // all 6, and the state later shows it as OrgName.
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, COMPANY_NAME, 0, name.constData(), 6)));
    auto ack = sim.readFrame();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_EQ(ack->Payload, QByteArray("Lab 7", 6));

    ASSERT_TRUE(sim.read(ZOR_8_RUN_CONFIG_DATA));
    auto cfg = sim.readFrame();
    ASSERT_TRUE(cfg);
    // The configuration read back is changed and written whole. The same record one byte shorter
    // is then refused.
    auto config = RecordOf<TZOR8ArrayChannelRunConfigData>(*cfg);
    config[7].DefIsValid = 0;
    config[2].SensorCoefficient = 2.5f;
    ASSERT_TRUE(sim.write(ZOR_8_RUN_CONFIG_DATA, config));
    auto cfgAck = sim.readFrame();
    ASSERT_TRUE(cfgAck);
    EXPECT_EQ(cfgAck->Type, PACKET_EXECUTED);
    EXPECT_EQ(cfgAck->Cmd, ZOR_8_RUN_CONFIG_DATA);
    ASSERT_TRUE(sim.write(ZOR_8_RUN_CONFIG_DATA, config, 399));  // one byte short
    auto short1 = sim.readFrame();
    ASSERT_TRUE(short1);
    EXPECT_EQ(short1->Type, PACKET_REFUSED);

    // A templet table travels as its head and the counted entries only.
    auto templets = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    templets.ValidTempletNum = 1;
    templets.TempletData[0] = DefaultZOR8SensorTempletData();
    templets.TempletData[0].SensorTempletID = 1;
    ASSERT_TRUE(
        sim.write(ZOR_8_SENSOR_TEMPLET_DATA, templets, SensorTempletSetLength(templets) + 1));
    auto long1 = sim.readFrame();
    ASSERT_TRUE(long1);
    EXPECT_EQ(long1->Type, PACKET_REFUSED);
    ASSERT_TRUE(sim.write(ZOR_8_SENSOR_TEMPLET_DATA, templets, SensorTempletSetLength(templets)));
    auto tAck = sim.readFrame();
    ASSERT_TRUE(tAck);
    EXPECT_EQ(tAck->Type, PACKET_EXECUTED);

    // Parameter sets: the acknowledgement's head names the entries taken.
    auto params = ZeroWireRecord<TSensorCalParamSum>();
    params.ParamNumber = 3;
    for (int k = 0; k < 3; ++k) params.CalParams[k].SensorModelID = FACTORY_SENSOR_MODEL_ID;
    ASSERT_TRUE(sim.write(ZOR_8_SENSOR_CAL_PARAM_DATA, params, SensorCalParamSetLength(params)));
    auto pAck = sim.readFrame();
    ASSERT_TRUE(pAck);
    ASSERT_EQ(pAck->Type, PACKET_EXECUTED);
    // The acknowledgement holds only the table head: 3 sets in all, starting at 0, 3 taken. The
    // same three bytes name the parts in the continuation test.
    ASSERT_EQ(pAck->Length, SENSOR_TABLE_HEAD_LEN);
    EXPECT_EQ(static_cast<uint8_t>(pAck->Payload[0]), 3);
    EXPECT_EQ(static_cast<uint8_t>(pAck->Payload[1]), 0);
    EXPECT_EQ(static_cast<uint8_t>(pAck->Payload[2]), 3);

    // The library: the acknowledgement carries what the meter now holds, in the form of the set.
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    lib.SensorModelData[0] = FactorySensorModelLibData();
    lib.SensorModelData[1] = FactorySensorModelLibData();
    lib.SensorModelData[1].ModelID = 1000;
    lib.ModelLibNum = 2;
    // The library goes in set form for two entries. The acknowledgement equals
    // MakeSensorModelLibSetPayload(lib), 10 + 35 × 2 = 80 bytes.
    ASSERT_TRUE(sim.write(METER_SENSOR_LIB_DATA, lib, SensorModelLibSetLength(lib)));
    auto lAck = sim.readFrame();
    ASSERT_TRUE(lAck);
    ASSERT_EQ(lAck->Type, PACKET_EXECUTED);
    ASSERT_EQ(lAck->Length, 10 + 35 * 2);
    EXPECT_EQ(lAck->Payload, MakeSensorModelLibSetPayload(lib));
    // A read returns the full-size record, not the set form, and holds the model written as entry
    // 1.
    ASSERT_TRUE(sim.read(METER_SENSOR_LIB_DATA));
    auto lBack = sim.readFrame();
    ASSERT_TRUE(lBack);
    EXPECT_EQ(lBack->Length, sizeof(TSensorModelLibSumData));
    EXPECT_EQ(Copy(RecordOf<TSensorModelLibSumData>(*lBack).SensorModelData[1].ModelID), 1000);

    ASSERT_TRUE(sim.read(METER_RUN_STATE));
    auto state = sim.readFrame();
    ASSERT_TRUE(state);
    EXPECT_EQ(MeterTextToString(RecordOf<TZOR8MeterCurrentState>(*state).OrgName),
              QStringLiteral("Lab 7"));
    ASSERT_TRUE(sim.read(ZOR_8_RUN_CONFIG_DATA));
    auto back = sim.readFrame();
    ASSERT_TRUE(back);
    // The written configuration comes back byte for byte.
    EXPECT_EQ(back->Payload, QByteArray(reinterpret_cast<const char*>(&config), sizeof config));
    ASSERT_TRUE(sim.read(ZOR_8_SENSOR_TEMPLET_DATA));
    auto tBack = sim.readFrame();
    ASSERT_TRUE(tBack);
    const auto stored = RecordOf<TZOR8ArraySensorTempletSumData>(*tBack);
    EXPECT_EQ(Copy(stored.ValidTempletNum), 1);
    EXPECT_EQ(stored.TempletData[1].SensorTempletID, 0);  // the earlier second templet is gone
    ASSERT_TRUE(sim.read(ZOR_8_SENSOR_CAL_PARAM_DATA));
    auto pBack = sim.readFrame();
    ASSERT_TRUE(pBack);
    EXPECT_EQ(RecordOf<TSensorCalParamSum>(*pBack).ParamNumber, 3);
}

TEST(SimSelfTest, StrictModeLogsASetSentBeforeThePreviousOneWasAcknowledged) {
    Sim sim;
    // --strict-delay 200 holds each answer to a write for 200 ms, so a second set can arrive while
    // the first is still unacknowledged.
    ASSERT_TRUE(sim.start({"--strict-delay", "200"}));
    ASSERT_TRUE(sim.waitLog(QStringLiteral("strict mode: answers to writes wait 200 ms")));
    ASSERT_TRUE(sim.openPort());
    ASSERT_TRUE(sim.read(METER_DISPLAY_CONFIG_DATA));
    auto cfg = sim.readFrame();
    ASSERT_TRUE(cfg);
    const auto display = RecordOf<TMeterDisplayConfigData>(*cfg);

    // One set after the other's acknowledgement: nothing to log.
    ASSERT_TRUE(sim.write(METER_DISPLAY_CONFIG_DATA, display));
    // Waiting for this acknowledgement before the next set means strict mode has nothing to log.
    auto first = sim.readFrame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Type, PACKET_EXECUTED);
    ASSERT_TRUE(sim.write(ZOR_8_RUN_CONFIG_DATA, ZeroWireRecord<TZOR8ArrayChannelRunConfigData>()));
    auto second = sim.readFrame();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Cmd, ZOR_8_RUN_CONFIG_DATA);
    EXPECT_FALSE(sim.logSoFar().contains(QStringLiteral("strict:")));

    // Two sets back to back, and a read behind them: the second set is logged, both are carried
    // out, and nothing overtakes the held acknowledgements.
    ASSERT_TRUE(sim.write(METER_DISPLAY_CONFIG_DATA, display));
    // The second set and the read are sent without waiting, so both arrive while the display set's
    // answer is still held.
    ASSERT_TRUE(sim.write(PUSH_APP_STATE, uint8_t(0), 0, 1));
    ASSERT_TRUE(sim.read(CMD_CHAR_GET_BATTARY_LEVEL));
    ASSERT_TRUE(
        sim.waitLog(QStringLiteral("strict: write PUSH_APP_STATE(0x2E) arrived before "
                                   "METER_DISPLAY_CONFIG_DATA(0xA5) was acknowledged")));
    // The replies keep the order of the requests, even though the first two were held.
    std::vector<uint8_t> order;
    for (int i = 0; i < 3; ++i) {
        auto f = sim.readFrame();
        ASSERT_TRUE(f);
        order.push_back(f->Cmd);
    }
    EXPECT_EQ(order, (std::vector<uint8_t>{METER_DISPLAY_CONFIG_DATA, PUSH_APP_STATE,
                                           CMD_CHAR_GET_BATTARY_LEVEL}));
}

TEST(SimSelfTest, AppendOfARecordingThatRanBeforeTheHostCame) {
    Sim sim;
    // The recording is running before the port is opened, so the host must ask for what it missed.
    ASSERT_TRUE(sim.start({"--rate", "200", "--start-running"}));
    ASSERT_TRUE(sim.openPort());

    ASSERT_TRUE(sim.read(CMD_CHAR_ZOR8_ADDTO_REAL_DATA, ADDTO_TYPE_SD_FILE_INFO));
    auto desc = sim.readFrameOf(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_TRUE(desc);
    ASSERT_EQ(desc->Length, sizeof(TAddToMeterReturnData));
    const auto d = RecordOf<TAddToMeterReturnData>(*desc);
    ASSERT_EQ(d.AddToDataType, ADDTO_TYPE_SD_FILE_INFO);
    const TAddToSDFileInfo info = d.AddToSDFileInfo;
    EXPECT_EQ(info.FileCreateTypeID, 1);
    // The sum of groups equals the last sample index, and the card groups plus the buffered ones
    // make up that sum. The buffer starts at the group right after the card's, so 30 on the card
    // and 10 buffered give 40, with the buffer starting at 31.
    EXPECT_EQ(Copy(info.SumGroupNumber), Copy(info.EndSampleIndex));
    EXPECT_EQ(info.FileGroupNumber + info.BuffGroupNumber, Copy(info.SumGroupNumber));
    if (info.BuffGroupNumber) {
        EXPECT_EQ(Copy(info.BufBeginSampleIndex), info.FileGroupNumber + 1);
    }

    ASSERT_TRUE(sim.read(CMD_CHAR_ZOR8_ADDTO_REAL_DATA, ADDTO_TYPE_BUF_DATA));
    auto buf = sim.readFrameOf(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_TRUE(buf);
    const auto b = RecordOf<TAddToMeterReturnData>(*buf);
    ASSERT_EQ(b.AddToDataType, ADDTO_TYPE_BUF_DATA);
    std::vector<TZOR8SendRealData> groups;
    int64_t cut = 0;
    // The buffer is cut into whole groups; the cut count is not checked here.
    ASSERT_EQ(fCutAddToBufData(b.AddToBufData, groups, cut), TAddToBufCheck::OK);
    ASSERT_FALSE(groups.empty());
    uint32_t prev = 0;
    for (const TZOR8SendRealData& g : groups) {
        const TZOR8GroupValues v = fDecodeZOR8Group(g.GroupData);
        // Sample indexes start at 1, so a prev of 0 marks the first group. After that, each index
        // must follow the previous one.
        if (prev) {
            EXPECT_EQ(Copy(v.SampleIndex), prev + 1);
        }
        prev = v.SampleIndex;
        // Channel 8 follows the formula with code 8.
        EXPECT_EQ(v.ChannelValue[7], Expected(8, v.SampleIndex));
    }
}

TEST(SimSelfTest, FaultsOnRequest) {
    Sim sim;
    ASSERT_TRUE(sim.start({}));
    ASSERT_TRUE(sim.openPort());

    // While refuse is on, a read gets a refusal for its own command with no payload.
    ASSERT_TRUE(sim.control(QStringLiteral("refuse on")));
    ASSERT_TRUE(sim.read(ZOR_8_FACTORY_DATA));
    auto refused = sim.readFrame();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Type, PACKET_REFUSED);
    EXPECT_EQ(refused->Cmd, ZOR_8_FACTORY_DATA);
    EXPECT_EQ(refused->Length, 0);
    ASSERT_TRUE(sim.control(QStringLiteral("refuse off")));

    // Silent: the greeting goes unanswered; the next frame is the reply to the read after it.
    ASSERT_TRUE(sim.control(QStringLiteral("silent on")));
    ASSERT_TRUE(sim.read(ALIVE));
    // The log wait makes sure the greeting reached the simulator while it was still silent, before
    // silent is turned off.
    ASSERT_TRUE(sim.waitLog(QStringLiteral("rx read ALIVE")));
    ASSERT_TRUE(sim.control(QStringLiteral("silent off")));
    ASSERT_TRUE(sim.read(CMD_CHAR_GET_BATTARY_LEVEL));
    auto next = sim.readFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Cmd, CMD_CHAR_GET_BATTARY_LEVEL);

    // Length fields one off: the payload that follows keeps its true size.
    const struct {
        const char* Word;
        uint16_t Field;
    } cases[] = {{"badlen +1", 21}, {"badlen -1", 19}};
    // The length field is pushed one up or one down from 20, while reading exactly 8 + the
    // record's size shows the payload itself keeps its true size.
    for (const auto& c : cases) {
        ASSERT_TRUE(sim.control(QString::fromLatin1(c.Word)));
        ASSERT_TRUE(sim.read(CMD_CHAR_GET_BATTARY_LEVEL));
        const QByteArray raw = sim.readBytes(8 + sizeof(TMeterBattaryLevel));
        ASSERT_EQ(raw.size(), 8 + static_cast<qsizetype>(sizeof(TMeterBattaryLevel))) << c.Word;
        EXPECT_EQ(
            fGetHeadDataLength(fReadProtocolHead(reinterpret_cast<const uint8_t*>(raw.data()))),
            c.Field)
            << c.Word;
    }
    ASSERT_TRUE(sim.control(QStringLiteral("badlen off")));

    // A host that closes the port and opens it again is served again.
    sim.closePort();
    ASSERT_TRUE(sim.waitLog(QStringLiteral("host closed the port")));
    ASSERT_TRUE(sim.openPort());

    // Hang-up: the port reports it and the simulator ends.
    sim.process().write("hangup\n");
    ASSERT_TRUE(sim.process().waitForBytesWritten(kWaitMs));
    pollfd p{sim.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, kWaitMs), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    ASSERT_TRUE(sim.process().waitForFinished(kWaitMs));
    EXPECT_EQ(sim.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.process().exitCode(), 0);
}

TEST(SimSelfTest, UsageAndBadOptions) {
    QProcess help;
    help.start(QStringLiteral(ZOR8_SIM_PATH), {"--help"});
    ASSERT_TRUE(help.waitForFinished(kWaitMs));
    EXPECT_EQ(help.exitCode(), 0);
    // The help text goes to stdout and lists push-gps.
    EXPECT_TRUE(help.readAllStandardOutput().contains("push-gps"));

    // Each of these option sets must make the simulator exit with code 2 and write nothing to
    // stdout.
    for (const QStringList& args :
         {QStringList{"--channels", "9"}, QStringList{"--fw", "3.0"}, QStringList{"--rate", "0"},
          QStringList{"--signal", "sine"}, QStringList{"--nonsense"}}) {
        QProcess bad;
        bad.start(QStringLiteral(ZOR8_SIM_PATH), args);
        ASSERT_TRUE(bad.waitForFinished(kWaitMs));
        EXPECT_EQ(bad.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.readAllStandardOutput().isEmpty());
    }
}

TEST(SimSelfTest, ASetFaultRefusesOrSilencesTheNthConfigurationSet) {
    Sim sim;
    ASSERT_TRUE(sim.start({"--set-fault", "refuse@2"}));
    ASSERT_TRUE(sim.openPort());
    // Sends a write with no payload and additional byte 0, then returns the answer. If the send
    // fails, it returns an empty optional.
    auto set = [&](uint8_t ACmd) {
        return sim.send(fBuildFrame(PACKET_WRITE, ACmd, 0)) ? sim.readFrameOf(ACmd)
                                                            : std::optional<Frame>();
    };
    auto first = set(PARAMETER_INIT);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Type, PACKET_EXECUTED);
    auto host = set(PUSH_APP_STATE);  // not a configuration set: not counted
    ASSERT_TRUE(host);
    EXPECT_EQ(host->Type, PACKET_EXECUTED);
    auto second = set(PARAMETER_INIT);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Type, PACKET_REFUSED);
    auto third = set(PARAMETER_INIT);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->Type, PACKET_EXECUTED);

    // The first set from now goes unanswered; the state read after it is answered at once.
    ASSERT_TRUE(sim.control(QStringLiteral("set-fault silent 1")));
    ASSERT_TRUE(sim.send(fBuildFrame(PACKET_WRITE, PARAMETER_INIT, 0)));
    ASSERT_TRUE(sim.read(METER_RUN_STATE));
    auto next = sim.readFrame();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->Cmd, METER_RUN_STATE);
    EXPECT_TRUE(sim.waitLog(QStringLiteral("no answer to")));
}

// A late set is stored at once and acknowledged when the test lets its answer go; a read between
// them is answered on time with what the set stored.
TEST(SimSelfTest, ALateSetIsStoredAtOnceAndAnsweredWhenLetGo) {
    Sim sim;
    // 600000 ms is ten minutes, so within the test only send-late lets the acknowledgement go.
    ASSERT_TRUE(sim.start({"--set-fault", "late@1", "--late-ms", "600000"}));
    ASSERT_TRUE(sim.openPort());
    auto display = ZeroWireRecord<TMeterDisplayConfigData>();
    display.BlackLight = 7;
    ASSERT_TRUE(sim.write(METER_DISPLAY_CONFIG_DATA, display));
    ASSERT_TRUE(sim.waitLog(QStringLiteral("goes in 600000 ms")));
    // While the acknowledgement is held, a read already returns the stored BlackLight of 7.
    ASSERT_TRUE(sim.read(METER_DISPLAY_CONFIG_DATA));
    auto read = sim.readFrame();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Type, PACKET_REPLY);
    EXPECT_EQ(Copy(RecordOf<TMeterDisplayConfigData>(*read).BlackLight), 7);
    // send-late releases the held acknowledgement, and it is the next frame.
    ASSERT_TRUE(sim.control(QStringLiteral("send-late")));
    auto ack = sim.readFrame();
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Type, PACKET_EXECUTED);
    EXPECT_EQ(ack->Cmd, METER_DISPLAY_CONFIG_DATA);
}

// The parameter sets as the meter takes them: a whole table of which it takes only --cal-take
// sets, a continuation whose additional byte is its first set (0 too), and the acknowledgement's
// head naming what was taken; a continuation whose additional byte is not its index is refused.
TEST(SimSelfTest, ParameterSetsAreTakenInPartsAndContinued) {
    Sim sim;
    // The meter expects 20 sets and takes at most 10 from each write.
    ASSERT_TRUE(sim.start({"--cal-sets", "20", "--cal-take", "10"}));
    ASSERT_TRUE(sim.openPort());
    auto sets = ZeroWireRecord<TSensorCalParamSum>();
    sets.ParamNumber = 20;
    for (uint8_t k = 0; k < 20; ++k) {
        sets.CalParams[k].SensorModelID = FACTORY_SENSOR_MODEL_ID;
        sets.CalParams[k].ParamValues[0] = float(100 + k);
    }
    // The additional byte carries the index of the first set in a continuation.
    auto ackOf = [&](const TSensorCalParamSum& AHead, size_t ALength, uint8_t AAdd) {
        return sim.write(ZOR_8_SENSOR_CAL_PARAM_DATA, AHead, ALength, AAdd)
                   ? sim.readFrameOf(ZOR_8_SENSOR_CAL_PARAM_DATA)
                   : std::optional<Frame>();
    };
    auto whole = ackOf(sets, SensorCalParamSetLength(sets), 0);
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->Type, PACKET_EXECUTED);
    // A whole table with additional byte 0 is taken only as far as --cal-take allows.
    EXPECT_EQ(whole->Payload.left(3), QByteArray("\x14\x00\x0a", 3));  // 20 sets, 0..9 taken

    // Sets 10..19 with additional byte 10.
    TSensorCalParamSum piece = ZeroWireRecord<TSensorCalParamSum>();
    piece.ParamNumber = 20;
    piece.DataIndex = 10;
    piece.DataNumber = 10;
    for (uint8_t k = 0; k < 10; ++k) piece.CalParams[k] = sets.CalParams[10 + k];
    // The sets starting at index 10 sent with additional byte 0 are refused, because that byte
    // does not match DataIndex.
    auto wrongAdd = ackOf(piece, SensorCalParamSetLength(10), 0);
    ASSERT_TRUE(wrongAdd);
    EXPECT_EQ(wrongAdd->Type, PACKET_REFUSED);
    auto next = ackOf(piece, SensorCalParamSetLength(10), 10);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->Type, PACKET_EXECUTED);
    EXPECT_EQ(next->Payload.left(3), QByteArray("\x14\x0a\x0a", 3));
    // A continuation from set 0 has additional byte 0 and is not taken for a whole table.
    piece.DataIndex = 0;
    piece.DataNumber = 2;
    piece.CalParams[0].ParamValues[0] = 7.0f;
    auto fromZero = ackOf(piece, SensorCalParamSetLength(2), 0);
    ASSERT_TRUE(fromZero);
    ASSERT_EQ(fromZero->Type, PACKET_EXECUTED);
    EXPECT_EQ(fromZero->Payload.left(3), QByteArray("\x14\x00\x02", 3));

    // Set 0 holds 7 from the last continuation, set 9 holds 109 from the whole table, and set 19
    // holds 119 from the continuation starting at 10.
    ASSERT_TRUE(sim.read(ZOR_8_SENSOR_CAL_PARAM_DATA));
    auto back = sim.readFrameOf(ZOR_8_SENSOR_CAL_PARAM_DATA);
    ASSERT_TRUE(back);
    const auto stored = RecordOf<TSensorCalParamSum>(*back);
    EXPECT_EQ(stored.ParamNumber, 20);
    EXPECT_EQ(Copy(stored.CalParams[0].ParamValues[0]), 7.0f);
    EXPECT_EQ(Copy(stored.CalParams[9].ParamValues[0]), 109.0f);
    EXPECT_EQ(Copy(stored.CalParams[19].ParamValues[0]), 119.0f);
}
