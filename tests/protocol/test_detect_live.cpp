// The detection through the real layers: meters on fake USB channels answer through the reader
// threads, the frame reader and the reply dispatcher, and the supervision timer runs for real.
// What a meter that answers without moving its read chain, repeated replies, a device greeted
// late in the timer's period, a device replaced on the same path, a second meter after a first
// and a prototype's late data do to the detection.

#include <gtest/gtest.h>

#include "usbmeter_testutil.h"

using namespace dttest;

namespace {

const QString kFirst = QStringLiteral("/dev/hidraw1");  // greeted first: the last path index
const QString kSecond = QStringLiteral("/dev/hidraw0");

constexpr int kWaitMs = 20000;
constexpr int kNoTickMs = 600000;  // no tick comes while the test runs

}  // namespace

TEST(DetectLive, AMeterStuckInItsReadChainIsGivenUpAndTheNextOneRead) {
    struct TCase {
        const char* Name;
        uint8_t StuckAt;  // the read request that never gets a usable answer
        std::function<void(TFakeUsbMeter&)> Setup;
    };
    const std::vector<TCase> cases = {
        {"refusal", ZOR_8_FACTORY_DATA,
         [](TFakeUsbMeter& M) {
             M.Hook = [](const TRequest& R, TFakeUsbMeter& AM) {
                 if (R.CmdChar != ZOR_8_FACTORY_DATA) return false;
                 AM.Send(PACKET_REFUSED, R.CmdChar, 0);
                 return true;
             };
         }},
        {"block above its limit", METER_SENSOR_LIB_DATA,
         [](TFakeUsbMeter& M) {
             M.Hook = [](const TRequest& R, TFakeUsbMeter& AM) {
                 if (R.CmdChar != METER_SENSOR_LIB_DATA) return false;
                 AM.Send(PACKET_REPLY, R.CmdChar, 0,
                         QByteArray(qsizetype(sizeof(TSensorModelLibSumData) + 1), '\0'));
                 return true;
             };
         }},
        {"model without a read chain", METER_RUN_STATE,
         [](TFakeUsbMeter& M) { M.Model = METER_MODEL_ZOR4; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLiveRig rig;
        TFakeUsbMeter& stuck = rig.Plug(kFirst);
        c.Setup(stuck);
        rig.Plug(kSecond);
        // Every wait is long but the stuck one's: a meter greeted or read on a loaded machine is
        // never given up for a late answer, while the resends of the stuck request run out soon.
        rig.Bll.SetTimerIntervals(kNoTickMs, kNoTickMs);
        rig.Bll.StartRun();
        ASSERT_TRUE(WaitFor([&] { return stuck.CountReads(c.StuckAt) == 1; }, kWaitMs));
        rig.Bll.SetTimerIntervals(100, 100);
        // Given up in the tick that greets the next meter: that one has the long wait again.
        rig.OnLine = [&](const TLine& ALine) {
            if (ALine.Color == clr::Red && ALine.Text.contains("次后仍没有回应"))
                rig.Bll.SetTimerIntervals(kNoTickMs, kNoTickMs);
        };
        ASSERT_TRUE(WaitFor([&] { return rig.DetectionOver(); }, kWaitMs));

        // Asked once and resent up to the cap, every time answered, then closed as not answering.
        EXPECT_EQ(rig.Meter(kFirst).CountReads(c.StuckAt), 1 + MAX_REPEAT_SEND_COUNT);
        EXPECT_FALSE(rig.USB->IsDeviceOpen(kFirst));
        EXPECT_FALSE(rig.List.ContainsKey(kFirst));
        EXPECT_EQ(rig.LineCount("当前设备[" + kFirst + "]重复发送指令10次后仍没有回应", clr::Red),
                  1);
        // The next meter was greeted and read completely.
        EXPECT_EQ(rig.Meter(kSecond).CountReads(ALIVE), 1);
        EXPECT_EQ(rig.Listed(kSecond).AppRunState, AppRunStates::Ready);
        ASSERT_FALSE(rig.DetectEnds.empty());
        EXPECT_EQ(rig.DetectEnds.back(),
                  (TDetectEnd{kSecond, ComDetectModes::AppInit, DetectResults::InitEnd}));
    }
}

TEST(DetectLive, RepeatedRepliesTakeOneStepEach) {
    TLiveRig rig;
    TFakeUsbMeter& meter = rig.Plug(kFirst);
    // Every reply comes twice; the second one arrives after the next request went out. (A
    // chain that doubles its requests is cut short: it would double on to the end.)
    meter.Hook = [](const TRequest& R, TFakeUsbMeter& AM) {
        if (AM.Requests.size() > 2 * kFullChain.size()) return true;
        const QByteArray reply = AM.Reply(R.CmdChar);
        AM.SendBytes(reply);
        AM.SendBytes(reply);
        return true;
    };
    rig.Bll.SetTimerIntervals(60000, 60000);  // no resend: every request is the chain's own
    rig.Bll.StartRun();
    ASSERT_TRUE(WaitFor([&] { return rig.DetectionOver(); }, kWaitMs));
    // The last reply's twin is still on its way when the detection ends.
    ASSERT_TRUE(
        WaitFor([&] { return rig.LineCount("电池电量数据指令完成.", clr::Purple) == 2; }, kWaitMs));

    EXPECT_EQ(meter.ReadCmds(), kFullChain);
    EXPECT_EQ(rig.Listed(kFirst).AppRunState, AppRunStates::Ready);
    EXPECT_EQ(rig.DetectEnds, std::vector<TDetectEnd>(2, TDetectEnd{kFirst, ComDetectModes::AppInit,
                                                                    DetectResults::InitEnd}));
    // Every twin of a reply from 0x2A on was logged and dropped while the chain waited for the
    // next; the twin of the last one comes after the chain ended and is only stored.
    EXPECT_EQ(rig.LineCount("]不是正在等待的回复[", clr::Maroon), int(kFullChain.size()) - 2);
}

TEST(DetectLive, ADeviceGreetedLateInThePeriodGetsTheWholePeriod) {
    constexpr int kPeriod = 2000;
    TLiveRig rig;
    TFakeUsbMeter& first = rig.Plug(kFirst);
    TFakeUsbMeter& second = rig.Plug(kSecond);
    // The first meter keeps its last answer until the test lets it go; the second never answers.
    bool release = false;
    first.Hook = [&](const TRequest& R, TFakeUsbMeter&) {
        return R.CmdChar == CMD_CHAR_GET_BATTARY_LEVEL && !release;
    };
    second.Hook = [](const TRequest&, TFakeUsbMeter&) { return true; };
    rig.Bll.SetTimerIntervals(kPeriod, kPeriod);
    rig.Bll.StartRun();
    ASSERT_TRUE(WaitFor([&] { return first.CountReads(CMD_CHAR_GET_BATTARY_LEVEL) == 1; }));
    // Most of the first period has gone before the first meter's reads end.
    ASSERT_TRUE(WaitFor([&] { return rig.Bll.DetectTimerRemainingMs() < kPeriod / 2; }));
    release = true;
    first.SendBytes(first.Reply(CMD_CHAR_GET_BATTARY_LEVEL));
    ASSERT_TRUE(WaitFor([&] { return second.CountReads(ALIVE) == 1; }));

    EXPECT_GT(rig.Bll.DetectTimerRemainingMs(), kPeriod / 2);
    ASSERT_TRUE(WaitFor([&] { return rig.DetectionOver(); }, kWaitMs));
    EXPECT_EQ(rig.DetectEnds.back(),
              (TDetectEnd{kSecond, ComDetectModes::AppInit, DetectResults::NoAnswer}));
}

TEST(DetectLive, AHalfFrameOfAnUnpluggedDeviceNeverReachesTheNextOneOnItsPath) {
    TLiveRig rig;
    TFakeUsbMeter& gone = rig.Plug(kFirst);
    // The state reply is cut off by the unplug after its first 20 bytes.
    gone.Hook = [](const TRequest& R, TFakeUsbMeter& AM) {
        if (R.CmdChar != METER_RUN_STATE) return false;
        AM.SendBytes(AM.Reply(R.CmdChar).left(20));
        return true;
    };
    rig.Bll.SetTimerIntervals(60000, 60000);
    rig.USB->fDetectAll();
    rig.Bll.fBuildUSBDeviceList();
    TMeterControl req;
    req.CommID = kFirst;
    req.CommType = 2;
    ASSERT_TRUE(rig.Bll.fScanComDevice(req, ComDetectModes::ScanMeter));
    ASSERT_TRUE(WaitFor([&] { return rig.Handle.fGetLastReceBuf(kFirst).size() == 20; }));

    rig.Hid->Present.clear();
    rig.USB->pWMDeviceChange(HOTPLUG_DEVICE_REMOVE_COMPLETE);
    ASSERT_FALSE(rig.USB->IsDeviceOpen(kFirst));
    EXPECT_TRUE(rig.Handle.fGetLastReceBuf(kFirst).isEmpty());

    // Another meter on the same path is read from its first reply on.
    TFakeUsbMeter& next = rig.Plug(kFirst);
    rig.USB->pWMDeviceChange(HOTPLUG_DEVICE_ARRIVAL);
    ASSERT_TRUE(rig.Bll.fScanComDevice(req, ComDetectModes::ScanMeter));
    ASSERT_TRUE(WaitFor([&] { return !rig.Bll.IsDetectTimerActive(); }, kWaitMs));
    EXPECT_EQ(next.ReadCmds(), kFullChain);
    EXPECT_EQ(rig.Listed(kFirst).AppRunState, AppRunStates::Ready);
    EXPECT_EQ(rig.DetectEnds.back(),
              (TDetectEnd{kFirst, ComDetectModes::ScanMeter, DetectResults::InitEnd}));
}

TEST(DetectLive, TheNextMeterStartsFromTheDefaultsNotFromTheMeterBefore) {
    TLiveRig rig;
    TFakeUsbMeter& first = rig.Plug(kFirst);
    first.ExtFunc.TriggerDataNumber = 4;
    first.ExtFunc.ManualStopMode.DelaySeconds = 12.5f;
    first.CalParams.ParamNumber = 3;
    first.CalParams.CalParams[0].SensorModelID = 1200;
    // The second meter's firmware and functions leave the parameter sets and extended functions
    // unread.
    TFakeUsbMeter& second = rig.Plug(kSecond);
    second.Ext = 0;
    second.Version[0] = 2;
    second.Version[1] = 9;
    second.Version[2] = 9;
    rig.Bll.SetTimerIntervals(60000, 60000);
    rig.Bll.StartRun();
    ASSERT_TRUE(WaitFor([&] { return rig.DetectionOver(); }, kWaitMs));
    ASSERT_EQ(second.ReadCmds(), (std::vector<uint8_t>{ALIVE, 0x2A, 0x86, 0x87, 0x88, 0xA8, 0xA9,
                                                       0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0x52}));
    ASSERT_EQ(rig.Listed(kFirst).ExtFuncConfigData.TriggerDataNumber, 4);

    const TMeterControl defaults = DefaultMeterControl();
    for (const TMeterControl& m : {rig.Listed(kSecond), rig.Init}) {
        SCOPED_TRACE(m.CommID.toStdString());
        EXPECT_EQ(m.CommID, kSecond);
        EXPECT_EQ(dtest::Bytes(m.ExtFuncConfigData), dtest::Bytes(defaults.ExtFuncConfigData));
        EXPECT_EQ(dtest::Bytes(m.SensorCalParamSum), dtest::Bytes(defaults.SensorCalParamSum));
        EXPECT_EQ(m.MeterSoftVersion, 299);
    }
}

TEST(DetectLive, APrototypesLaterDataLeavesTheNextDevicesDetectionAlone) {
    TLiveRig rig;
    TFakeUsbMeter& proto = rig.Plug(kFirst, 0x10C4, PID_PROTOTYPE);
    proto.Raw = true;
    TFakeUsbMeter& meter = rig.Plug(kSecond);
    // The meter answers its greeting only when the test lets it.
    bool answer = false;
    meter.Hook = [&](const TRequest& R, TFakeUsbMeter&) { return R.CmdChar == ALIVE && !answer; };
    rig.Bll.SetTimerIntervals(60000, 60000);
    rig.Bll.StartRun();
    ASSERT_TRUE(WaitFor([&] { return meter.CountReads(ALIVE) == 1; }));
    ASSERT_EQ(rig.Listed(kFirst).MeterModel, METER_MODEL_PROTOTYPE);
    ASSERT_EQ(rig.Init.CommID, kSecond);
    const std::vector<TDetectEnd> ends = rig.DetectEnds;

    // The prototype speaks again while the meter is being greeted.
    proto.SendBytes(proto.RawAnswer);
    ASSERT_TRUE(WaitFor([&] { return rig.LineCount("收到样机回复数据.", clr::Green) == 2; }));
    EXPECT_EQ(rig.DetectEnds, ends);
    EXPECT_EQ(rig.Init.CommID, kSecond);
    EXPECT_EQ(rig.Init.AppRunState, AppRunStates::Opened);
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::AppInit);
    EXPECT_TRUE(rig.Bll.IsDetectTimerActive());

    answer = true;
    meter.SendBytes(meter.Reply(ALIVE));
    ASSERT_TRUE(WaitFor([&] { return rig.DetectionOver(); }, kWaitMs));
    EXPECT_EQ(meter.ReadCmds(), kFullChain);
    EXPECT_EQ(rig.DetectEnds.back(),
              (TDetectEnd{kSecond, ComDetectModes::AppInit, DetectResults::InitEnd}));
}
