// The serial layer over a raw pseudo-terminal: the slave path is the port, the master plays the
// meter.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <future>

#include "test_serial_pty.h"
#include "uRS232SIL.h"

namespace {

struct Received {
    std::vector<uint8_t> Bytes;
    std::vector<int> Blocks;
    QStringList CommIDs;
    TCommReceiveEvent handler() {
        return [this](const uint8_t* data, int length, const QString& commID) {
            Bytes.insert(Bytes.end(), data, data + length);
            Blocks.push_back(length);
            CommIDs << commID;
        };
    }
};

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Pty.ok());
        Sil.SetOnShowDebugMsg(Log.handler());
        Sil.SetOnRS232ReceiveEvent(Rx.handler());
    }
    void TearDown() override {
        Sil.pCloseAllComPort();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool openPort() { return Sil.fOpenComPort(Pty.Path); }
    // Lets queued work run without waiting for anything in particular.
    static void drainEvents() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    PtyPair Pty;
    LineRecorder Log;
    Received Rx;
    TRS232SIL Sil;
};

TEST_F(SerialTest, OpenTrimsTheNameAndASecondOpenReportsAlreadyOpen) {
    ASSERT_TRUE(Sil.fOpenComPort("  " + Pty.Path + " \t"));
    EXPECT_EQ(Sil.fGetComPortList(), QStringList{Pty.Path});
    EXPECT_EQ(Log.count(clr::SkyBlue, "创建串口[" + Pty.Path + "]实体并成功打开."), 1);
    TRS232Unit* first = Sil.fGetComPort(Pty.Path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->CommID(), Pty.Path);
    EXPECT_EQ(first->CommType(), 1);

    ASSERT_TRUE(Sil.fOpenComPort(Pty.Path));
    EXPECT_EQ(Log.count(clr::SkyBlue, "串口[" + Pty.Path + "]已经打开."), 1);
    EXPECT_EQ(Sil.fGetComPort(Pty.Path), first);
    EXPECT_EQ(Sil.fGetComPortList().size(), 1);
}

TEST_F(SerialTest, CloseTrimsTheNameAsOpenDoes) {
    const QString padded = "  " + Pty.Path + " \t";
    ASSERT_TRUE(Sil.fOpenComPort(padded));
    ASSERT_NE(Sil.fGetComPort(Pty.Path), nullptr);
    EXPECT_TRUE(Sil.fCloseComPort(padded));
    EXPECT_EQ(Sil.fGetComPort(Pty.Path), nullptr);
    EXPECT_TRUE(Sil.fGetComPortList().isEmpty());
    EXPECT_EQ(Log.count(clr::SkyBlue, "串口[" + Pty.Path + "]关闭且释放成功."), 1);
    // Closed for real: it opens again as a new port.
    ASSERT_TRUE(Sil.fOpenComPort(Pty.Path));
    EXPECT_EQ(Log.count(clr::SkyBlue, "创建串口[" + Pty.Path + "]实体并成功打开."), 2);
}

TEST_F(SerialTest, RefusedOpensStoreNothing) {
    EXPECT_FALSE(Sil.fOpenComPort("   "));
    EXPECT_EQ(Log.count(clr::Maroon, "]无效,操作被取消."), 1);

    const QString missing = "/dev/zor8-no-such-port";
    EXPECT_FALSE(Sil.fOpenComPort(missing));
    EXPECT_EQ(Log.count(clr::Maroon, "创建Com通信接口失败,端口[" + missing +
                                         "].错误提示=[ComException]=CE_OpenFailed"),
              1);
    EXPECT_EQ(Log.count(clr::Maroon, "串口[" + missing + "]打开失败."), 1);
    EXPECT_TRUE(Sil.fGetComPortList().isEmpty());
}

TEST_F(SerialTest, ClosingAPortThatIsNotOpenIsQuietSuccess) {
    EXPECT_TRUE(Sil.fCloseComPort(Pty.Path));
    EXPECT_TRUE(Log.Lines.empty());
    ASSERT_TRUE(openPort()) << Log.dump();
    EXPECT_TRUE(Sil.fCloseComPort(Pty.Path));
    EXPECT_EQ(Log.count(clr::SkyBlue, "串口[" + Pty.Path + "]关闭且释放成功."), 1);
    EXPECT_EQ(Sil.fSendData(Pty.Path, PatternBytes(3).data(), 3), -1);
}

TEST_F(SerialTest, ReceivedBytesArriveUnderThePortPath) {
    ASSERT_TRUE(openPort()) << Log.dump();
    const std::vector<uint8_t> frame = {0xFF, 0x55, 0x02};
    ASSERT_TRUE(Pty.writeAll(frame));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rx.Bytes.size() >= 3; }, 5000));
    EXPECT_EQ(Rx.Bytes, frame);
    EXPECT_EQ(Rx.CommIDs.first(), Pty.Path);
    // The length only: the port cannot tell an access password in a chunk.
    EXPECT_GE(Log.count(clr::Black, "收到信息(长度"), 1);
    EXPECT_EQ(Log.count("FF 55 02"), 0);
}

// More than 8192 bytes waiting at one notification are read in blocks of at most 8192, none lost.
TEST_F(SerialTest, ABacklogAboveOneBlockIsReadInBlocksOf8192) {
    ASSERT_TRUE(openPort()) << Log.dump();
    const std::vector<uint8_t> data = PatternBytes(20000);
    std::atomic<bool> written{false};
    bool held = false;
    Received rx;
    Sil.SetOnRS232ReceiveEvent([&](const uint8_t* d, int n, const QString& id) {
        rx.handler()(d, n, id);
        if (held) return;
        held = true;
        // Keep the receiver busy while the rest piles up in the port's buffer.
        (void)QTest::qWaitFor([&] { return written.load(); }, 10000);
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    });
    auto writer = std::async(std::launch::async, [&] {
        const bool ok = Pty.writeAll(data);
        written = true;
        return ok;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rx.Bytes.size() >= data.size(); }, 10000));
    EXPECT_TRUE(writer.get());
    EXPECT_EQ(rx.Bytes, data);
    for (int b : rx.Blocks) EXPECT_LE(b, TRS232Unit::MaxReadBytes);
    EXPECT_NE(std::find(rx.Blocks.begin(), rx.Blocks.end(), 8192), rx.Blocks.end());
}

struct SendCase {
    int Length;
    int Pieces;  // 1: one write without the split lines
};

class SerialSendTest : public SerialTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(SerialSendTest, MessageArrivesByteExactInTheExpectedPieces) {
    const SendCase c = GetParam();
    ASSERT_TRUE(openPort()) << Log.dump();
    const std::vector<uint8_t> data = PatternBytes(c.Length, c.Length);
    auto reader = std::async(std::launch::async, [&] { return Pty.readCount(data.size()); });
    EXPECT_EQ(Sil.fSendData(Pty.Path, data.data(), c.Length), c.Length);
    EXPECT_EQ(reader.get(), data);
    if (c.Pieces == 1) {
        EXPECT_EQ(Log.count("需要拆分为多个包"), 0);
        EXPECT_EQ(
            Log.count(clr::SkyBlue, "发送数据成功,字节数[" + QString::number(c.Length) + "]."), 1);
    } else {
        EXPECT_EQ(Log.count("数据[" + QString::number(c.Length) + "]需要拆分为多个包(" +
                            QString::number(c.Pieces) + ")每包(4096)发送."),
                  1);
        EXPECT_EQ(Log.count(clr::SkyBlue, "发送成功,包序号["), c.Pieces);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SerialSendTest,
                         ::testing::Values(SendCase{3, 1}, SendCase{4096, 1}, SendCase{4097, 2},
                                           SendCase{8192, 2}, SendCase{8193, 3}));

// A piece that cannot be written ends the message: no later piece goes out and the result is -1.
TEST_F(SerialTest, APieceThatFailsEndsTheMessageWithMinusOne) {
    ASSERT_TRUE(openPort()) << Log.dump();
    Sil.fGetComPort(Pty.Path)->WriteTimeoutMs = 200;
    // Nobody reads the master side, so the terminal's buffer fills up part way.
    const std::vector<uint8_t> data = PatternBytes(1 << 20);
    EXPECT_EQ(Sil.fSendData(Pty.Path, data.data(), static_cast<int>(data.size())), -1);
    EXPECT_EQ(Log.count(clr::Maroon, "],余下的数据不再发送."), 1);
    EXPECT_LT(Log.count(clr::SkyBlue, "发送成功,包序号["), 256);
    EXPECT_EQ(Log.count(clr::Red, "发送数失败.e.msg="), 1);
}

TEST_F(SerialTest, PeerHangUpClosesThePortAndReportsItOnce) {
    ASSERT_TRUE(openPort()) << Log.dump();
    TRS232Unit* unit = Sil.fGetComPort(Pty.Path);
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->fIsOpen());
    // Only the master goes: the test's own slave descriptor keeps the terminal's number taken
    // until the port has closed and dropped its lock file, so no other process can be handed
    // that number while the lock is still there.
    Pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Log.count("连接已断开,端口已关闭") > 0; }, 5000));
    drainEvents();
    EXPECT_EQ(Log.count(clr::Maroon, "串口[" + Pty.Path + "]连接已断开,端口已关闭."), 1);
    EXPECT_FALSE(unit->fIsOpen());
    EXPECT_EQ(unit->CommType(), 0);
    EXPECT_EQ(Sil.fSendData(Pty.Path, PatternBytes(4).data(), 4), -1);
    EXPECT_EQ(Log.count(clr::Maroon, "发送信息时通信端口已经关闭."), 1);
    // The caller's close still releases the entry.
    EXPECT_TRUE(Sil.fCloseComPort(Pty.Path));
    EXPECT_TRUE(Sil.fGetComPortList().isEmpty());
}

// A read notice can come after other code took its bytes (a blocking write waits on the same
// descriptor): the empty read it meets is no hang-up, and what comes next still arrives.
TEST_F(SerialTest, AReadNoticeWhoseBytesWereTakenLeavesThePortOpenAndReading) {
    ASSERT_TRUE(openPort()) << Log.dump();
    TRS232Unit* unit = Sil.fGetComPort(Pty.Path);
    ASSERT_NE(unit, nullptr);
    fcntl(Pty.Slave, F_SETFL, fcntl(Pty.Slave, F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(Pty.writeAll({1, 2, 3}));
    pollfd p{Pty.Slave, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    // Queued now, this runs before the port's notice of the same bytes is handled.
    ssize_t taken = -1;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            uint8_t buf[16];
            taken = ::read(Pty.Slave, buf, sizeof buf);
        },
        Qt::QueuedConnection);
    drainEvents();
    ASSERT_EQ(taken, 3) << "the bytes were read by the port before the test could take them";
    const std::vector<uint8_t> next = {4, 5, 6};
    ASSERT_TRUE(Pty.writeAll(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rx.Bytes.size() >= 3; }, 5000)) << Log.dump();
    EXPECT_EQ(Rx.Bytes, next);
    EXPECT_TRUE(unit->fIsOpen());
    EXPECT_EQ(Log.count("连接已断开"), 0) << Log.dump();
}

TEST_F(SerialTest, LineErrorIsReportedAndThePortStaysOpen) {
    ASSERT_TRUE(openPort()) << Log.dump();
    TRS232Unit* unit = Sil.fGetComPort(Pty.Path);
    unit->OnFComPortError(ceFrame | ceOverrun);
    EXPECT_EQ(Log.count(clr::Maroon, "错误信息: [OnFComPortError] = [ceFrame][ceOverrun]"), 1);
    EXPECT_TRUE(unit->fIsOpen());
}

}  // namespace
