// The transport container: routing by CommID over a real serial route (a pseudo-terminal) and a
// USB route over a fake HID device (a SEQPACKET socket pair: one report per read and write).
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <future>
#include <stdexcept>

#include "test_serial_pty.h"
#include "uCommContainer.h"
#include "uUSBSIL.h"

namespace {

// The only path FakeBackend lists and opens; any other path is refused.
constexpr const char* HidPath = "/dev/hidraw-fake0";

// A HID channel over one end of a socket pair, with 65-byte input and output reports and no report
// IDs. It owns the descriptor and closes it when destroyed.
class FakeChannel : public HidChannel {
public:
    explicit FakeChannel(int fd) : Fd(fd) {}
    ~FakeChannel() override { ::close(Fd); }
    int fd() const override { return Fd; }
    int InputReportLength() const override { return 65; }
    int OutputReportLength() const override { return 65; }
    bool UsesReportIDs() const override { return false; }
    int Fd;
};

class FakeBackend : public HidBackend {
public:
    QString Name() const override { return "fake"; }
    bool Init(QString&) override { return true; }
    // Lists exactly one device, at HidPath, whatever is attached.
    bool Enumerate(std::vector<THidDeviceInfo>& devices, QString&) override {
        devices = {{HidPath, 0x0483, 0x5750, 0x0100, "0000"}};
        return true;
    }
    // Each open makes a fresh non-blocking SEQPACKET pair, so every write arrives as one whole
    // report. The program's end goes into the channel and the meter's end stays in DeviceEnd.
    std::shared_ptr<HidChannel> Open(const QString& path, QString& err) override {
        if (path != HidPath) {
            err = "no such device";
            return nullptr;
        }
        int sv[2];
        // When socketpair fails, null comes back without an error text.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, sv) != 0) return nullptr;
        // The previous meter end is closed, so only the last opened channel has a readable meter
        // side.
        if (DeviceEnd >= 0) ::close(DeviceEnd);
        DeviceEnd = sv[1];
        return std::make_shared<FakeChannel>(sv[0]);
    }
    ~FakeBackend() override {
        if (DeviceEnd >= 0) ::close(DeviceEnd);
    }
    int DeviceEnd = -1;  // the meter's side of the last opened channel
};

// Starts without error and never raises a hot-plug event, so devices come and go only through the
// test's own calls.
class NoHotPlug : public HotPlugSource {
public:
    bool Start(THotPlugEvent, QString&) override { return true; }
    void Stop() override {}
};

class ContainerTest : public ::testing::Test {
protected:
    // The pseudo-terminal must have opened. The receiver records the bytes and the id they came
    // from, then throws a std::runtime_error when Throw is 1 and a plain int when it is 2.
    void SetUp() override {
        ASSERT_TRUE(Pty.ok());
        Container.SetOnShowDebugMsg(Log.handler());
        Container.pSetOnShowDebugMsg();
        Container.SetOnComPortReceiveEvent(
            [this](const uint8_t* data, int length, const QString& commID) {
                Received.append(reinterpret_cast<const char*>(data), length);
                FromIDs << commID;
                if (Throw == 1) throw std::runtime_error("frame layer failed");
                if (Throw == 2) throw 42;
            });
    }
    void TearDown() override {
        Container.pCloseAllComPort();
        // Delivers the deferred deletions queued by the closes, so the ports closed here are
        // destroyed before the next test builds its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Registers a USB layer over the fake backend.
    TUSBSIL& usb() {
        // Built once per test. The container is given the layer first, then pSetOnShowDebugMsg
        // passes the handler on to it, so the layer is listened from the start.
        if (!Usb) {
            Backend = std::make_shared<FakeBackend>();
            Usb = std::make_unique<TUSBSIL>(nullptr, Backend, std::make_unique<NoHotPlug>());
            Usb->FCloseWaitMs = 2000;
            Container.SetUSBSIL(Usb.get());
            Container.pSetOnShowDebugMsg();
        }
        return *Usb;
    }
    // Returns what fSendData returns: the number of bytes sent, or -1 when refused.
    int send(const QString& commID, const std::vector<uint8_t>& data) {
        return Container.fSendData(commID, data.data(), static_cast<int>(data.size()));
    }

    PtyPair Pty;
    LineRecorder Log;
    std::shared_ptr<FakeBackend> Backend;
    std::unique_ptr<TUSBSIL> Usb;
    TCommContainer Container;
    QByteArray Received;
    QStringList FromIDs;
    int Throw = 0;
};

TEST_F(ContainerTest, SerialPortIsRoutedByItsPathUntilClosed) {
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path)) << Log.dump();
    // One create logs the success line twice.
    EXPECT_EQ(Log.count(clr::Green, "创建Com通信接口成功,端口[" + Pty.Path + "]."), 2);
    EXPECT_EQ(Container.fGetCommType(Pty.Path), TMeterCommInterfaceType::mcitRS232);

    const std::vector<uint8_t> frame = PatternBytes(20);
    // The pty is read on another thread, so the bytes are taken off the master while the send
    // writes them.
    auto reader = std::async(std::launch::async, [&] { return Pty.readCount(frame.size()); });
    EXPECT_EQ(send(Pty.Path, frame), 20);
    EXPECT_EQ(reader.get(), frame);

    ASSERT_TRUE(Pty.writeAll({0xFF, 0x55, 0x02}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() >= 3; }, 5000));
    EXPECT_EQ(Received, QByteArray::fromHex("FF5502"));
    EXPECT_EQ(FromIDs.first(), Pty.Path);

    ASSERT_TRUE(Container.fCloseComPort(Pty.Path));
    EXPECT_EQ(Log.count(clr::Green, "关闭所有Com通信接口[" + Pty.Path + "]成功."), 1);
    EXPECT_EQ(Container.fGetCommType(Pty.Path), std::nullopt);
    // The refused send adds exactly one line, which is checked as the last one.
    const int before = static_cast<int>(Log.Lines.size());
    EXPECT_EQ(send(Pty.Path, frame), -1);
    ASSERT_EQ(static_cast<int>(Log.Lines.size()), before + 1);
    EXPECT_EQ(Log.Lines.back().Color, clr::Red);
    EXPECT_EQ(Log.Lines.back().Tag, "CommContainer.fSendData");
    EXPECT_EQ(Log.Lines.back().Text, "发送信息时未找到CommID[" + Pty.Path + "]对应的数据,放弃.");
}

// A layer's lines reach the container's handler, and the layer builds them only while someone
// listens there (its per-report lines cost more than the reports).
TEST_F(ContainerTest, ALayerIsListenedExactlyWhileTheContainerIs) {
    TUSBSIL& layer = usb();
    // The layer counts as listened while the container has a handler. Clearing the handler turns
    // the layer's lines off, and setting it again turns them back on.
    EXPECT_TRUE(layer.fDebugListened());
    layer.pShowDebugMsg(clr::Blue, QStringLiteral("USB.test"), QStringLiteral("one"));
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0].Text, "one");
    Container.SetOnShowDebugMsg(nullptr);
    EXPECT_FALSE(layer.fDebugListened());
    Container.SetOnShowDebugMsg(Log.handler());
    EXPECT_TRUE(layer.fDebugListened());
}

TEST_F(ContainerTest, UnknownCommIDIsRefusedWithOneRedLine) {
    EXPECT_EQ(send("COM99", {1, 2, 3}), -1);
    ASSERT_EQ(Log.Lines.size(), 1u);
    EXPECT_EQ(Log.Lines[0].Color, clr::Red);
    EXPECT_EQ(Log.Lines[0].Text, "发送信息时未找到CommID[COM99]对应的数据,放弃.");
}

TEST_F(ContainerTest, FailedSerialOpenAddsNoRoute) {
    EXPECT_FALSE(Container.fCreateComPort("/dev/zor8-no-such-port"));
    ASSERT_FALSE(Log.Lines.empty());
    EXPECT_EQ(Log.Lines.back().Color, clr::Maroon);
    EXPECT_EQ(Log.Lines.back().Tag, "TCommContainer.fCreateComPort()");
    EXPECT_EQ(Log.Lines.back().Text, "创建Com通信接口失败,端口[/dev/zor8-no-such-port].");
    EXPECT_TRUE(Container.fGetCommIDList().isEmpty());
}

// Whatever the receiver throws is one red line at the container; nothing reaches the port.
TEST_F(ContainerTest, AReceiverThatThrowsGivesOneRedLine) {
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path)) << Log.dump();
    struct Case {
        int Throw;
        QString Text;
    };
    for (const Case& c :
         {Case{1, "消息处理失败,e.msg=frame layer failed"}, Case{2, "消息处理失败,e.msg="}}) {
        Throw = c.Throw;
        Received.clear();
        const int reds = Log.countColor(clr::Red);
        ASSERT_TRUE(Pty.writeAll({0x01}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() >= 1; }, 5000));
        EXPECT_EQ(Log.countColor(clr::Red), reds + 1);
        EXPECT_EQ(Log.Lines.back().Tag, "CommContainer.OnUSBCommReceiveEvent");
        EXPECT_EQ(Log.Lines.back().Text, c.Text);
    }
    // The port keeps working after that.
    Throw = 0;
    Received.clear();
    ASSERT_TRUE(Pty.writeAll({0x02, 0x03}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Received.size() >= 2; }, 5000));
}

TEST_F(ContainerTest, BytesReceivedWhileExitingAreDroppedSilently) {
    // Called directly with an id that was never opened. While exiting, the bytes neither reach the
    // receiver nor add a log line.
    Container.SetIsExit(true);
    const auto lines = Log.Lines.size();
    const uint8_t b[2] = {1, 2};
    Container.OnUSBCommReceiveEvent(b, 2, "COM3");
    EXPECT_TRUE(Received.isEmpty());
    EXPECT_EQ(Log.Lines.size(), lines);
}

TEST_F(ContainerTest, LayerLinesGoThroughTheContainersHandler) {
    // With 100 bytes a packet, 250 bytes go as ceil(250 / 100) = 3 packets of 100, 100 and 50. The
    // reader still gets all 250 in order.
    Container.pSetMaxSendDataLength(100);
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path)) << Log.dump();
    EXPECT_EQ(Log.count(clr::SkyBlue, "创建串口[" + Pty.Path + "]实体并成功打开."), 1);
    const std::vector<uint8_t> data = PatternBytes(250);
    auto reader = std::async(std::launch::async, [&] { return Pty.readCount(data.size()); });
    EXPECT_EQ(send(Pty.Path, data), 250);
    EXPECT_EQ(reader.get(), data);
    EXPECT_EQ(Log.count("数据[250]需要拆分为多个包(3)每包(100)发送."), 1);
}

TEST_F(ContainerTest, UsbSendReportsTheMessageLength) {
    EXPECT_FALSE(Container.fOpenUSBDevice("/dev/hidraw-missing"));
    EXPECT_EQ(Container.fGetCommType("/dev/hidraw-missing"), std::nullopt);

    // Refused until usb() registers a layer. After that, a second open of HidPath also succeeds
    // and the Navy line is logged once.
    EXPECT_FALSE(Container.fOpenUSBDevice(HidPath));  // no USB layer registered yet
    usb();
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));  // already open
    EXPECT_EQ(Log.count(clr::Navy, QString("USB设备[") + HidPath + "]已经被打开并控制."), 1);
    EXPECT_EQ(Container.fGetCommType(HidPath), TMeterCommInterfaceType::mcitUSBHID);

    const std::vector<uint8_t> frame = PatternBytes(20);
    EXPECT_EQ(send(HidPath, frame), 20);
    uint8_t report[128] = {};
    // One send makes one 65-byte report: byte 0 is zero, byte 1 is the message length 20, and the
    // frame starts at byte 2.
    ASSERT_EQ(::recv(Backend->DeviceEnd, report, sizeof report, 0), 65);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 20);
    EXPECT_TRUE(std::equal(frame.begin(), frame.end(), report + 2));

    // A closed device keeps its route; the USB layer refuses the send.
    Container.pHid_CloseThisDevice(HidPath);
    EXPECT_EQ(Container.fGetCommType(HidPath), TMeterCommInterfaceType::mcitUSBHID);
    EXPECT_EQ(send(HidPath, frame), -1);
    EXPECT_EQ(Log.count(QString("ID[") + HidPath + "]的USB设备未打开."), 1);
}

// Every connection opened or closed is reported, whoever closed it, so the frame reader can drop
// what the old link left; an open of a port already open is not a new link.
TEST_F(ContainerTest, EveryOpenAndCloseIsReportedAsALinkReset) {
    // Outlives the test body: the tear-down closes ports too.
    auto resetsKept = std::make_shared<QStringList>();
    // The handler captures resetsKept by value, so the list outlives the test body for the closes
    // in TearDown.
    QStringList& resets = *resetsKept;
    Container.SetOnCommLinkResetEvent([resetsKept](const QString& AID) { *resetsKept << AID; });
    // The padded id names the same port. The second create opens nothing new, and closing the
    // padded id removes the route: one reset on open and one on close.
    const QString padded = " " + Pty.Path + " ";
    ASSERT_TRUE(Container.fCreateComPort(padded)) << Log.dump();
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path));
    ASSERT_TRUE(Container.fCloseComPort(padded));
    EXPECT_EQ(Container.fGetCommType(Pty.Path), std::nullopt);
    EXPECT_EQ(resets, QStringList({Pty.Path, Pty.Path}));

    usb();
    resets.clear();
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));
    Container.pHid_CloseThisDevice(HidPath);
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));
    Usb->pHid_CloseThisDevice(HidPath);  // the layer's own close (unplug, a unit given up)
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path));
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));
    // Trace: open, repeated open (no reset), container close, open, the layer's own close, serial
    // open, USB open again.
    EXPECT_EQ(resets, QStringList({HidPath, HidPath, HidPath, HidPath, Pty.Path, HidPath}));
    resets.clear();
    // Close-all reports the serial port first, then the USB device.
    Container.pCloseAllComPort();
    EXPECT_EQ(resets, QStringList({Pty.Path, HidPath}));

    // A port whose peer hung up.
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path));
    resets.clear();
    // Closing the master side hangs up the peer, and the reset is reported without any close call.
    Pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !resets.isEmpty(); }, 5000)) << Log.dump();
    EXPECT_EQ(resets, QStringList{Pty.Path});
}

// After close-all, each transport logs its own Green line, the USB layer holds no open device, the
// serial list is empty and a send to HidPath is refused.
TEST_F(ContainerTest, CloseAllClosesEveryTransport) {
    usb();
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path)) << Log.dump();
    ASSERT_TRUE(Container.fOpenUSBDevice(HidPath));
    Container.pCloseAllComPort();
    EXPECT_EQ(Log.count(clr::Green, "关闭所有Com通信接口成功."), 1);
    EXPECT_EQ(Log.count(clr::Green, "关闭所有USB通信接口成功."), 1);
    EXPECT_EQ(Usb->OpenDeviceCount(), 0);
    EXPECT_TRUE(Container.RS232SIL()->fGetComPortList().isEmpty());
    EXPECT_EQ(Container.fGetCommType(Pty.Path), std::nullopt);
    EXPECT_EQ(send(HidPath, {1}), -1);
}

}  // namespace

namespace {

TEST_F(ContainerTest, PeerHangUpIsReportedOnceAndTheListenerMayCloseThePort) {
    ASSERT_TRUE(Container.fCreateComPort(Pty.Path)) << Log.dump();
    QStringList lost;
    // The listener closes the port inside the event, as the program does.
    Container.SetOnComPortLostEvent([&](const QString& commID) {
        lost << commID;
        Container.fCloseComPort(commID);
    });
    Pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 5000)) << Log.dump();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(lost, QStringList{Pty.Path});
    EXPECT_EQ(Container.fGetCommType(Pty.Path), std::nullopt);
}

}  // namespace
