// Device detection and link supervision: the order in which devices are greeted, closing devices
// that do not answer, resending to meters that fall silent (and giving up on them), and the end of
// the detection.

#include <gtest/gtest.h>

#include "detect_testutil.h"
#include "dispatch_testutil.h"

using namespace dttest;

namespace {

// The meter of ACommID answered ALIVE in the main application and the chain asked its state.
void LinkUp(TDetectRig& ARig, const QString& ACommID) {
    // The assertions return only from this helper, not from the calling test, so a test that needs
    // the link to hold keeps going after a failure here unless it checks on its own.
    ARig.Bll.pHandleMeterAlive(ACommID, 2);
    ASSERT_EQ(ARig.Init.AppRunState, AppRunStates::Linked);
    ASSERT_EQ(ARig.Sent.back().CmdChar, METER_RUN_STATE);
}

// The read chain of ACommID ended: what the chain does on the last reply.
void FinishReads(TDetectRig& ARig, const QString& ACommID) {
    // The model and the Ready state are set before the init end is raised, the order the chain
    // keeps on its last reply; the greeting-order test depends on this call to move detection on
    // to the next device.
    ARig.Bll.pSetMeterModel(ACommID, METER_MODEL_ZOR8);
    ARig.Bll.pSetMeterAppRunState(ACommID, AppRunStates::Ready);
    ARig.Bll.pHandleThisMeterInitEnd(ACommID);
}

// Counts every frame recorded for this ID with this command and subtracts the original request, so
// a request plus ten resends gives 10; with no matching frame at all the result is -1.
int CountResends(const TDetectRig& ARig, const QString& ACommID, uint8_t ACmd) {
    int n = 0;
    for (const TSent& s : ARig.Sent)
        if (s.CommID == ACommID && s.CmdChar == ACmd) ++n;
    return n - 1;  // the first one was the request itself
}

}  // namespace

// Only the meter product and the test device make the USB list, kept in plug order. Detection
// starts at the last index and walks down, skipping the test device, then takes the serial ports
// from the highest index down.
TEST(Detect, UsbMetersBeforeSerialPortsFromTheLastIndexDown) {
    TDetectRig rig(2);
    rig.Hid->Plug("/dev/hidraw0", VID_METER, 0x5750);
    rig.Hid->Plug("/dev/hidraw1", VID_TEST, 0xC580);
    rig.Hid->Plug("/dev/hidraw2", VID_METER, 0x5750);
    rig.Hid->Plug("/dev/hidraw3", 0x1234, 0x0001);     // not a device of ours
    rig.Hid->Plug("/dev/hidraw4", VID_METER, 0x1234);  // another product of a meter's vendor

    rig.Bll.StartRun();
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::AppInit);
    EXPECT_EQ(rig.Bll.USBPathList(), QStringList({"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw2"}));
    // Index 2 is the last entry of the three-path list, the first device to be greeted.
    EXPECT_EQ(rig.Bll.CurrentUSBIndex(), 2);
    EXPECT_TRUE(rig.Bll.IsDetectTimerActive());
    // The first tick waits longer than the 1000 ms used after it; FirstTickWaitsLongerByHostType
    // covers this.
    EXPECT_EQ(rig.Bll.DetectTimerInterval(), 3000);
    ASSERT_EQ(rig.Greeted(), QStringList({"/dev/hidraw2"}));
    // Opened, entered in the list and made the detection record before anything answers.
    EXPECT_EQ(rig.Init.CommID, "/dev/hidraw2");
    EXPECT_EQ(rig.Init.AppRunState, AppRunStates::Opened);
    EXPECT_EQ(rig.Init.MeterModel, METER_MODEL_UNKNOWN);
    const TMeterControl listed = rig.Meter("/dev/hidraw2");
    // USB entries get CommType 2, serial ports 1, as the scan requests below also use; the name is
    // "USB-" plus the vendor ID in decimal.
    EXPECT_EQ(listed.CommType, 2);
    EXPECT_EQ(listed.CommName, "USB-" + QString::number(VID_METER));
    EXPECT_EQ(listed.AppRunState, AppRunStates::Opened);

    const QStringList expected = {"/dev/hidraw2", "/dev/hidraw0", rig.Port(1), rig.Port(0)};
    // Each round first asserts that exactly one more device has been greeted, so the next device
    // is greeted only after the previous one raised its init end.
    for (int i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(rig.Greeted().size(), i + 1);
        LinkUp(rig, expected[i]);
        FinishReads(rig, expected[i]);
    }
    EXPECT_EQ(rig.Greeted(), expected);
    // The test device between the two meters was accepted without a greeting and stays listed.
    EXPECT_TRUE(rig.SentCmds("/dev/hidraw1").empty());
    EXPECT_TRUE(rig.List.ContainsKey("/dev/hidraw1"));
    EXPECT_FALSE(rig.List.ContainsKey("/dev/hidraw3"));
    // Never opened, so never greeted.
    EXPECT_FALSE(rig.List.ContainsKey("/dev/hidraw4"));
    EXPECT_EQ(rig.Hid->Peers.count("/dev/hidraw4"), 0u);
    // A serial meter is named after its port, unlike the USB name built from the vendor ID.
    EXPECT_EQ(rig.Meter(rig.Port(1)).CommName, rig.Port(1));

    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::None);
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    ASSERT_FALSE(rig.DetectEnds.empty());
    // The final report names the last device greeted and reports InitEnd; the InitEnds counter
    // stays at zero here, unlike the case below where nothing opens.
    EXPECT_EQ(rig.DetectEnds.back(),
              (TDetectEnd{rig.Port(0), ComDetectModes::AppInit, DetectResults::InitEnd}));
    EXPECT_EQ(rig.InitEnds, 0);
}

// The prototype gets no framed command, so Sent stays empty, and the greeting shows up only as one
// raw HID report.
TEST(Detect, PrototypeIsGreetedWithOneRawByte) {
    TDetectRig rig;
    rig.Hid->Plug("/dev/hidraw0", VID_PROTOTYPE, 0xEA70);
    rig.Bll.StartRun();
    EXPECT_TRUE(rig.Sent.empty());
    const std::vector<QByteArray> reports = rig.Hid->TakeReports("/dev/hidraw0");
    ASSERT_EQ(reports.size(), 1u);
    // Report number, count byte, then the test byte.
    EXPECT_EQ(reports[0].left(3), QByteArray("\x00\x01\x12", 3));
    EXPECT_EQ(rig.Init.MeterModel, METER_MODEL_PROTOTYPE);
    EXPECT_TRUE(rig.Bll.IsDetectTimerActive());
}

// The only USB meter fails to open and both serial paths do not exist, so there is no device to
// greet and the detection ends inside StartRun.
TEST(Detect, NothingOpensRaisesTheInitEndOnceAndLeavesTheTimerOff) {
    TDetectRig rig;
    rig.Hid->Plug("/dev/hidraw0", VID_METER, 0x5750);
    rig.Hid->FailOpen << "/dev/hidraw0";
    rig.Bll.SetComPortList({"/nonexistent/ttyZ0", "/nonexistent/ttyZ1"});
    rig.Bll.StartRun();
    EXPECT_EQ(rig.InitEnds, 1);
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    EXPECT_TRUE(rig.Sent.empty());
    EXPECT_EQ(rig.List.Count(), 0);
    EXPECT_EQ(rig.LineCount("打开设备[VendorID[0483]ProductID[5750]]失败.", clr::Maroon), 1);
    // The port list was set explicitly, so the rig does not fall back to its default port.
    EXPECT_FALSE(rig.Bll.IsUseDefaultComPort());
}

// The test device is accepted and given its model without a greeting, so detection moves straight
// on to serial port 0 with CommType 1.
TEST(Detect, TestDeviceAloneLeadsToTheSerialPorts) {
    TDetectRig rig(1);
    rig.Hid->Plug("/dev/hidraw0", VID_TEST, 0xC580);
    rig.Bll.StartRun();
    EXPECT_EQ(rig.Greeted(), QStringList({rig.Port(0)}));
    EXPECT_EQ(rig.Meter("/dev/hidraw0").MeterModel, METER_MODEL_USB_TEST);
    EXPECT_EQ(rig.Bll.CurrentComPortIndex(), 0);
    EXPECT_EQ(rig.Bll.CurrentComType(), 1);
}

// The first tick closes the silent Port(1), drops the interval to 1000 ms and greets Port(0)
// without reporting an end, because devices remain. The second tick closes Port(0), clears the
// detection record and reports NoAnswer.
TEST(Detect, SilentDeviceIsClosedAtTheNextTickAndTheNextOneGreeted) {
    TDetectRig rig(2);
    rig.Bll.StartRun();
    const QString first = rig.Port(1), second = rig.Port(0);
    ASSERT_EQ(rig.Greeted(), QStringList({first}));

    rig.Bll.OnFTimer();
    EXPECT_EQ(rig.Bll.DetectTimerInterval(), 1000);
    EXPECT_FALSE(rig.IsOpen(first));
    EXPECT_FALSE(rig.List.ContainsKey(first));
    EXPECT_EQ(rig.Greeted(), QStringList({first, second}));
    EXPECT_EQ(rig.Init.CommID, second);
    EXPECT_TRUE(rig.DetectEnds.empty());
    EXPECT_EQ(rig.LineCount("当前设备[" + first + "]没有回应,需要关闭.", clr::Fuchsia), 1);

    rig.Bll.OnFTimer();
    EXPECT_FALSE(rig.IsOpen(second));
    EXPECT_EQ(rig.List.Count(), 0);
    EXPECT_TRUE(rig.Init.CommID.isEmpty());
    EXPECT_EQ(rig.Init.CommName, "Unknown");
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::None);
    EXPECT_EQ(rig.DetectEnds, std::vector<TDetectEnd>(
                                  {{second, ComDetectModes::AppInit, DetectResults::NoAnswer}}));
}

// A single-port scan in ScanMeter mode ends on the first silent tick. The mode stays ScanMeter,
// while an AppInit run returns to None.
TEST(Detect, SilentDeviceOnRequestEndsItsOwnDetection) {
    TDetectRig rig(1);
    TMeterControl req;
    req.CommID = rig.Port(0);
    req.CommType = 1;
    ASSERT_TRUE(rig.Bll.fScanComDevice(req, ComDetectModes::ScanMeter));
    EXPECT_EQ(rig.Bll.LastCommID(), rig.Port(0));
    EXPECT_EQ(rig.Meter(rig.Port(0)).MeterModel, METER_MODEL_UNKNOWN);
    rig.Bll.OnFTimer();
    EXPECT_FALSE(rig.IsOpen(rig.Port(0)));
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::ScanMeter);
    EXPECT_EQ(rig.DetectEnds, std::vector<TDetectEnd>({{rig.Port(0), ComDetectModes::ScanMeter,
                                                        DetectResults::NoAnswer}}));
}

// An unknown path makes the scan return false after the mode is already set, with no list entry
// and no timer started.
TEST(Detect, ScanOfAnUnknownUsbPathFailsButKeepsTheMode) {
    TDetectRig rig;
    TMeterControl req;
    req.CommID = "/dev/hidraw9";
    req.CommType = 2;
    EXPECT_FALSE(rig.Bll.fScanComDevice(req, ComDetectModes::ScanMeter));
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::ScanMeter);
    EXPECT_EQ(rig.LineCount("FUSBDeviceList不存在[/dev/hidraw9]的设备.", clr::Maroon), 1);
    EXPECT_EQ(rig.List.Count(), 0);
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
}

// A linked meter that stays silent gets its last request again on every even tick. At tick 22,
// which would be the eleventh resend, it is closed instead and Port(0) is greeted.
TEST(Detect, SilentMeterGetsItsLastRequestEverySecondTickAtMostTenTimes) {
    TDetectRig rig(2);
    rig.Bll.StartRun();
    const QString meter = rig.Port(1), next = rig.Port(0);
    LinkUp(rig, meter);

    std::vector<int> resendTicks;
    // Thirty ticks leave room past tick 22; the loop stops as soon as the meter is closed.
    for (int tick = 1; tick <= 30 && rig.IsOpen(meter); ++tick) {
        const size_t before = rig.Sent.size();
        rig.Bll.OnFTimer();
        // A tick counts only if its first new frame goes to the meter; at tick 22 the first frame
        // is the greeting to the next port, so that tick is not recorded.
        if (rig.Sent.size() > before && rig.Sent[before].CommID == meter)
            resendTicks.push_back(tick);
    }
    EXPECT_EQ(resendTicks, std::vector<int>({2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_EQ(CountResends(rig, meter, METER_RUN_STATE), MAX_REPEAT_SEND_COUNT);
    // Given up at the tick of the eleventh resend: closed, removed, and the detection goes on.
    EXPECT_FALSE(rig.IsOpen(meter));
    EXPECT_FALSE(rig.List.ContainsKey(meter));
    EXPECT_EQ(rig.Greeted(), QStringList({meter, next}));
    EXPECT_EQ(rig.Init.CommID, next);
    EXPECT_EQ(rig.LineCount("当前设备[" + meter + "]重复发送指令10次后仍没有回应", clr::Red), 1);
}

TEST(Detect, OnlyAStepOfTheReadChainStartsTheResendCountAgain) {
    TDetectRig rig(1);
    rig.Bll.StartRun();
    const QString meter = rig.Port(0);
    LinkUp(rig, meter);
    // Ten ticks give five resends, one on every second tick.
    for (int i = 0; i < 10; ++i) rig.Bll.OnFTimer();  // five resends
    EXPECT_EQ(rig.Bll.fGetRepeatSendCount(meter), 5);

    // An answer that does not move the chain ends the silence, not the count.
    rig.Bll.OnFTimer();
    ASSERT_EQ(rig.Init.DelayCount, 1);
    rig.Bll.BLLCmdHandleEvent(meter, *dtest::NewFrame(PACKET_REFUSED, METER_RUN_STATE));
    EXPECT_EQ(rig.Init.DelayCount, 0);
    EXPECT_EQ(rig.Bll.fGetRepeatSendCount(meter), 5);

    // A state reply that reports model ZOR8 moves the chain on to the original-info request, which
    // resets the resend count to 0.
    TZOR8MeterCurrentState st{};
    st.MeterModel = METER_MODEL_ZOR8;
    st.MeterRunMode = 2;
    rig.Bll.BLLCmdHandleEvent(meter,
                              *dtest::BlockFrame(PACKET_REPLY, METER_RUN_STATE, dtest::Bytes(st)));
    EXPECT_EQ(rig.Bll.fGetRepeatSendCount(meter), 0);
    EXPECT_EQ(rig.Meter(meter).DelayCount, 0);
    ASSERT_EQ(rig.Sent.back().CmdChar, ZOR_8_METER_ORIGINAL_INFO_DATA);
    EXPECT_EQ(rig.Bll.fGetChainRequest(meter), ZOR_8_METER_ORIGINAL_INFO_DATA);
    // The tick right after an answer resends nothing.
    const size_t sent = rig.Sent.size();
    rig.Bll.OnFTimer();
    EXPECT_EQ(rig.Sent.size(), sent);

    // This loop runs 19 ticks, and with the tick above that makes 20, giving ten resends of the
    // new request. The 21st tick is silent and the 22nd gives up.
    for (int i = 1; i < 2 * MAX_REPEAT_SEND_COUNT; ++i) rig.Bll.OnFTimer();
    EXPECT_TRUE(rig.IsOpen(meter));
    EXPECT_EQ(CountResends(rig, meter, ZOR_8_METER_ORIGINAL_INFO_DATA), MAX_REPEAT_SEND_COUNT);
    rig.Bll.OnFTimer();
    rig.Bll.OnFTimer();
    EXPECT_FALSE(rig.IsOpen(meter));
    EXPECT_EQ(rig.DetectEnds,
              std::vector<TDetectEnd>({{meter, ComDetectModes::AppInit, DetectResults::NoAnswer}}));
}

// A recording started or stopped on the meter while it is greeted or read leaves its run state to
// the detection: the meter is still supervised, and its silence ends the detection.
TEST(Detect, RecordingStartedOrStoppedDuringTheDetectionLeavesTheMeterSupervised) {
    // Cmd is the pushed recording command and Awaited is the request whose resends are counted in
    // the linked case.
    struct TCase {
        uint8_t Cmd;
        bool Linked;  // pushed after the greeting was answered, while the chain reads
        uint8_t Awaited;
    };
    for (const TCase& c :
         {TCase{ZOR8_START_REAL_DATA, true, METER_RUN_STATE},
          TCase{ZOR8_STOP_REAL_DATA, false, ALIVE}, TCase{ZOR8_START_REAL_DATA, false, ALIVE}}) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.Cmd) << " linked " << c.Linked);
        TDetectRig rig(1);
        rig.Bll.StartRun();
        const QString meter = rig.Port(0);
        if (c.Linked) LinkUp(rig, meter);
        const int32_t state = rig.Init.AppRunState;
        // The payload is a zeroed record of the type that matches the command.
        const QByteArray record = c.Cmd == ZOR8_START_REAL_DATA ? dtest::Bytes(TMeterStartData{})
                                                                : dtest::Bytes(TMeterStopData{});
        rig.Bll.BLLCmdHandleEvent(meter, *dtest::BlockFrame(PACKET_PUSH, c.Cmd, record));
        // The push leaves the run state as the detection set it.
        EXPECT_EQ(rig.Init.AppRunState, state);

        // Up to 24 ticks cover the 22 a silent linked meter needs; the loop stops once detection
        // ends.
        for (int i = 0; i < 2 * MAX_REPEAT_SEND_COUNT + 4 && rig.Bll.IsDetecting(); ++i)
            rig.Bll.OnFTimer();
        if (c.Linked) {
            EXPECT_EQ(CountResends(rig, meter, c.Awaited), MAX_REPEAT_SEND_COUNT);
        }
        EXPECT_FALSE(rig.Bll.IsDetecting());
        EXPECT_FALSE(rig.IsOpen(meter));
        EXPECT_EQ(rig.DetectEnds, std::vector<TDetectEnd>(
                                      {{meter, ComDetectModes::AppInit, DetectResults::NoAnswer}}));
    }
}

// A Ready meter found by a scan is neither resent to nor closed by the tick; each of the 30 ticks
// only logs one Purple line.
TEST(Detect, ReadyMeterIsLeftAloneByTheTick) {
    TDetectRig rig(1);
    TMeterControl req;
    req.CommID = rig.Port(0);
    req.CommType = 1;
    ASSERT_TRUE(rig.Bll.fScanComDevice(req, ComDetectModes::ScanMeter));
    LinkUp(rig, rig.Port(0));
    rig.Bll.pSetMeterAppRunState(rig.Port(0), AppRunStates::Ready);
    const size_t sent = rig.Sent.size();
    for (int i = 0; i < 30; ++i) rig.Bll.OnFTimer();
    EXPECT_TRUE(rig.IsOpen(rig.Port(0)));
    EXPECT_EQ(rig.Sent.size(), sent);
    EXPECT_EQ(rig.LineCount("READY.", clr::Purple), 30);
}

// After the only USB meter is dropped, detection switches to CommType 1 at index 2, the highest of
// the three ports.
TEST(Detect, LastUsbDeviceHandsOverToTheHighestSerialPort) {
    TDetectRig rig(3);
    rig.Hid->Plug("/dev/hidraw0", VID_METER, 0x5750);
    rig.Bll.StartRun();
    ASSERT_EQ(rig.Greeted(), QStringList({"/dev/hidraw0"}));
    rig.Bll.OnFTimer();  // the USB meter never answers
    EXPECT_EQ(rig.Greeted(), QStringList({"/dev/hidraw0", rig.Port(2)}));
    EXPECT_EQ(rig.Bll.CurrentComType(), 1);
    EXPECT_EQ(rig.Bll.CurrentComPortIndex(), 2);
    EXPECT_FALSE(rig.List.ContainsKey("/dev/hidraw0"));
    EXPECT_FALSE(rig.USB->IsDeviceOpen("/dev/hidraw0"));
    EXPECT_EQ(rig.LineCount("当前USB设备[/dev/hidraw0]从记录中删除成功.", clr::MoneyGreen), 1);
}

// A bare TTestBLL with no devices sets its first interval by host type; one tick switches it to
// 1000 ms and counts one tick.
TEST(Detect, FirstTickWaitsLongerByHostType) {
    struct TCase {
        THostType Host;
        int First;
    };
    for (const TCase& c :
         {TCase{uhtZORLab, 3000}, TCase{uhtDaqServer, 3000}, TCase{uhtFurnaceApp, 3000},
          TCase{uhtNUXLab, 2000}, TCase{uhtFactorySet, 2000}}) {
        TTestBLL bll;
        bll.SetHostType(c.Host);
        EXPECT_EQ(bll.DetectTimerInterval(), c.First) << int(c.Host);
        bll.OnFTimer();
        EXPECT_EQ(bll.DetectTimerInterval(), 1000) << int(c.Host);
        EXPECT_EQ(bll.TimerCount(), 1);
    }
}

// Short intervals let the real timer, not a direct OnFTimer call, close the silent port; WaitFor
// polls until the first end is reported.
TEST(Detect, TheTimerItselfClosesASilentDevice) {
    TDetectRig rig(1);
    rig.Bll.SetTimerIntervals(20, 20);
    rig.Bll.StartRun();
    ASSERT_TRUE(rig.Bll.IsDetectTimerActive());
    ASSERT_TRUE(WaitFor([&] { return !rig.DetectEnds.empty(); }));
    EXPECT_EQ(rig.DetectEnds[0],
              (TDetectEnd{rig.Port(0), ComDetectModes::AppInit, DetectResults::NoAnswer}));
    EXPECT_FALSE(rig.IsOpen(rig.Port(0)));
}

// The port reserved with SetPIDComPost is never opened; greeting goes to Port(0), and the skip is
// logged once.
TEST(Detect, ReservedPortIsLeftAlone) {
    TDetectRig rig(2);
    rig.Bll.SetPIDComPost(rig.Port(1));
    rig.Bll.StartRun();
    EXPECT_EQ(rig.Greeted(), QStringList({rig.Port(0)}));
    EXPECT_FALSE(rig.IsOpen(rig.Port(1)));
    EXPECT_EQ(rig.LineCount("已经与预留给PID设备,不予操作.", clr::DarkMagenta), 1);
}
