// The send side of the frame layer: the frames every sender builds, the last-command record, the
// resend, the run-data mirror of one-byte writes, and the frame layer on a real container.

#include <QtCore/qtestsupport_core.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <future>
#include <string>

#include "../transport/test_serial_pty.h"
#include "commhandle_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "uCommContainer.h"
#include "uCommonFunc.h"

using namespace chtest;

namespace {

// The CommID every sender test writes to, and the one whose last-command record Last reads by
// default.
const QString kID = QStringLiteral("/dev/ttyUSB0");

// Every send is captured with its CommID and bytes, and every debug message is kept. FResult
// decides what the transport reports.
class Senders : public ::testing::Test {
protected:
    void SetUp() override {
        FHandle.SetSendDataFunc([this](const QString& AID, const uint8_t* ABuf, int ALength) {
            FSent.push_back({AID, QByteArray(reinterpret_cast<const char*>(ABuf), ALength)});
            // A negative FResult reports the whole frame as sent. 0 reports a failed send, and a
            // positive value a partial one.
            return FResult < 0 ? ALength : FResult;
        });
        FHandle.SetOnShowDebugMsg([this](TColor c, const QString& tag, const QString& text) {
            FMsgs.push_back({c, tag, text});
        });
        // The run data that one-byte writes are mirrored into.
        FHandle.pSetReadyToSetupDataPtr(&FRunData);
        FNow = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
        // The clock is pinned, so the record's SendTime can be compared exactly. TearDown restores
        // the real clock for later tests.
        TCommonFunc::SetNowFunc([this] { return FNow; });
    }
    void TearDown() override { TCommonFunc::SetNowFunc({}); }

    // Fails the current test when no record exists for AID, though it still returns an empty
    // record.
    TLastCmdData Last(const QString& AID = kID) const {
        TLastCmdData d;
        EXPECT_TRUE(FHandle.fGetLastCmdData(AID, d));
        return d;
    }
    bool HasMsg(TColor AColor, const QString& ATag, const QString& AText) const {
        for (const TMsg& m : FMsgs)
            if (m.Color == AColor && m.Tag == ATag && m.Text == AText) return true;
        return false;
    }

    TCommHandle FHandle;
    TRunData FRunData;
    std::vector<std::pair<QString, QByteArray>> FSent;
    std::vector<TMsg> FMsgs;
    int FResult = -1;  // what the transport reports; -1: the whole frame
    QDateTime FNow;
};

struct TFrameCase {
    std::string Name;
    std::function<void(TCommHandle&)> Send;
    QByteArray Frame;
};

// Each sender paired with its exact frame. By the checks below, the first 8 bytes are the head,
// byte 5 is the command and byte 6 the additional byte; any payload follows the head. Text
// payloads end in one zero byte, so empty text still sends one byte. The clock 2020-10-23 12:04:05
// is sent as 05 04 12 23 10 20: seconds, minutes, hours, day, month and two-digit year. The
// company name's two characters become four bytes plus the zero.
std::vector<TFrameCase> FrameCases() {
    static const uint8_t buf[3] = {0x10, 0x20, 0x30};
    const QString p = QStringLiteral("p");
    return {
        {"read", [=](TCommHandle& h) { h.pCommonGetCmd(kID, ALIVE, p); },
         QByteArray::fromHex("FF550000002300EE")},
        {"read with index", [=](TCommHandle& h) { h.pCommonGetCmd(kID, 0xA7, uint8_t(3), p); },
         QByteArray::fromHex("FF55000000A703EE")},
        {"read with channel (low byte)",
         [=](TCommHandle& h) { h.pCommonGetCmd(kID, 0x40, int32_t(0x1234), p); },
         QByteArray::fromHex("FF550000004034EE")},
        {"read with word, low byte first",
         [=](TCommHandle& h) { h.pCommonGetCmd(kID, 0x4A, uint16_t(0x0102), p); },
         QByteArray::fromHex("FF550002004A00EE0201")},
        {"read with index and bytes",
         [=](TCommHandle& h) { h.pCommonGetCmd(kID, 0x72, uint8_t(1), buf, 3, p); },
         QByteArray::fromHex("FF550003007201EE102030")},
        {"write with value", [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x9A, uint8_t(7), p); },
         QByteArray::fromHex("FF550100009A07EE")},
        {"write with index and value",
         [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x70, uint8_t(2), uint8_t(9), p); },
         QByteArray::fromHex("FF550101007002EE09")},
        {"write with index and text",
         [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x4B, uint8_t(5), QByteArray("Z"), p); },
         QByteArray::fromHex("FF550102004B05EE5A00")},
        {"write with bytes", [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x2C, buf, 3, p); },
         QByteArray::fromHex("FF550103002C00EE102030")},
        {"write with index and bytes",
         [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0xA8, uint8_t(4), buf, 3, p); },
         QByteArray::fromHex("FF55010300A804EE102030")},
        {"write with text",
         [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x4B, QByteArray("AB"), p); },
         QByteArray::fromHex("FF550103004B00EE414200")},
        {"write with empty text",
         [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x4B, QByteArray(), p); },
         QByteArray::fromHex("FF550101004B00EE00")},
        {"write with no bytes", [=](TCommHandle& h) { h.pCommonSetCmd(kID, 0x2B, buf, 0, p); },
         QByteArray::fromHex("FF550100002B00EE")},
        {"clock",
         [=](TCommHandle& h) {
             h.pSetTimeCal(kID, QDateTime(QDate(2020, 10, 23), QTime(12, 4, 5)));
         },
         QByteArray::fromHex("FF550106002000EE050412231020")},
        {"read clock", [=](TCommHandle& h) { h.pGetTimeCal(kID); },
         QByteArray::fromHex("FF550000002000EE")},
        {"company name in the meter codec",
         [=](TCommHandle& h) { h.pSetCompanyName(kID, QStringLiteral("深圳")); },
         QByteArray::fromHex("FF550105004B00EEC9EEDBDA00")},
        {"read company name", [=](TCommHandle& h) { h.pGetCompanyName(kID); },
         QByteArray::fromHex("FF550000004B00EE")},
    };
}

// Each sender must produce exactly one frame to kID. The last-command record must then hold that
// frame's bytes, length, command, additional byte, head and the pinned time.
TEST_F(Senders, FramesAreBuiltByteForByte) {
    for (const TFrameCase& c : FrameCases()) {
        SCOPED_TRACE(c.Name);
        FSent.clear();
        c.Send(FHandle);
        ASSERT_EQ(FSent.size(), 1u);
        EXPECT_EQ(FSent[0].first, kID);
        EXPECT_EQ(FSent[0].second.toHex(), c.Frame.toHex());
        const TLastCmdData last = Last();
        EXPECT_EQ(last.CMDBuf, c.Frame);
        EXPECT_EQ(last.CMDLength, c.Frame.size());
        EXPECT_EQ(last.CMDChar, uint8_t(c.Frame[5]));
        EXPECT_EQ(last.AddDataID, uint8_t(c.Frame[6]));
        EXPECT_EQ(std::memcmp(&last.ProtocolHead, c.Frame.constData(), 8), 0);
        EXPECT_EQ(last.SendTime, FNow);
    }
}

// A success is logged in blue; the forms without an index also give the frame length, here 8. When
// the transport reports 0 the send is logged in maroon as failed.
TEST_F(Senders, SuccessAndFailureAreLogged) {
    FHandle.pCommonGetCmd(kID, ALIVE, QStringLiteral("心跳"));
    FHandle.pCommonGetCmd(kID, ALIVE, uint8_t(1), QStringLiteral("索引"));
    FHandle.pCommonSetCmd(kID, PARAMETER_INIT, uint8_t(0), QStringLiteral("初始化"));
    FResult = 0;
    FHandle.pCommonSetCmd(kID, PARAMETER_INIT, uint8_t(0), QStringLiteral("失败的"));
    const QString get = QStringLiteral("CommHandle.pCommonGetCmd()");
    const QString set = QStringLiteral("CommHandle.pCommonSetCmd()");
    EXPECT_TRUE(HasMsg(clr::Blue, get, "ID[" + kID + "]发送[心跳]长度[8]成功."));
    EXPECT_TRUE(HasMsg(clr::Blue, get, "ID[" + kID + "]发送[索引]成功."));
    EXPECT_TRUE(HasMsg(clr::Blue, set, "ID[" + kID + "]发送[初始化]长度[8]成功."));
    EXPECT_TRUE(HasMsg(clr::Maroon, set, "ID[" + kID + "]发送[失败的]失败."));
}

// Sent frames are dumped whole, from debug level 2 on, with the access password blanked.
TEST_F(Senders, SentFramesAreDumpedWithThePasswordBlanked) {
    // At level 0 no dump is written. From level 2, the dump blanks the whole password payload: 6
    // characters plus the zero make 7 bytes of 0x2A and a length byte of 07. The resend is dumped
    // with the same blanking.
    const QString dumpTag = QStringLiteral("CommHandle.pCommonSetCmd()");
    const QString dump = "ID[" + kID + "]发送数据包: FF 55 01 07 00 2B 00 EE 2A 2A 2A 2A 2A 2A 2A ";
    {
        TDebugLevelScope level(0);
        FHandle.pCommonSetCmd(kID, METER_PASSWORD, QByteArray("Qz7#Kx"), QStringLiteral("密码"));
        EXPECT_FALSE(HasMsg(clr::Black, dumpTag, dump));
    }
    TDebugLevelScope level(2);
    FHandle.pCommonSetCmd(kID, METER_PASSWORD, QByteArray("Qz7#Kx"), QStringLiteral("密码"));
    EXPECT_TRUE(HasMsg(clr::Black, dumpTag, dump));
    FHandle.pRepeatSendCmd(kID);
    EXPECT_TRUE(HasMsg(clr::Black, QStringLiteral("CommHandle.pRepeatSendCmd()"), dump));
    FHandle.pCommonGetCmd(kID, ALIVE, QStringLiteral("心跳"));
    EXPECT_TRUE(HasMsg(clr::Black, QStringLiteral("CommHandle.pCommonGetCmd()"),
                       "ID[" + kID + "]发送数据包: FF 55 00 00 00 23 00 EE "));
    // No message in any colour or tag may carry that byte run.
    for (const TMsg& m : FMsgs) EXPECT_FALSE(m.Text.contains(QStringLiteral("51 7A 37 23")));
}

// A failed send keeps the earlier record and mirrors nothing. The resend therefore repeats the
// first read, not the failed write.
TEST_F(Senders, FailedSendKeepsThePreviousRecordAndMirrorsNothing) {
    FHandle.pCommonGetCmd(kID, ALIVE, QStringLiteral("first"));
    FResult = 0;
    FHandle.pCommonSetCmd(kID, SAMPLE_RATE, uint8_t(7), QStringLiteral("second"));
    EXPECT_EQ(FRunData.SampleRateID, 0);
    EXPECT_EQ(Last().CmdPrompt, QStringLiteral("first"));

    FResult = -1;
    FSent.clear();
    FHandle.pRepeatSendCmd(kID);
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].second, Frame(PACKET_READ, ALIVE, 0));
}

struct TMirrorCase {
    uint8_t Cmd;
    std::function<int(const TRunData&)> Field;
};

// Values above 127 show a sign extension where there must be none.
TEST_F(Senders, OneByteWritesAreMirroredIntoTheRunData) {
    // Each command mirrors its value into its own run-data field, and 200 must come back as 200.
    // The index form and PARAMETER_INIT mirror nothing.
    const std::vector<TMirrorCase> cases = {
        {CURRENT_CHANNEL_NO, [](const TRunData& d) { return d.CurrentChannelNo; }},
        {CHANNEL_SUM_COUNT, [](const TRunData& d) { return d.ChannelSum; }},
        {SAMPLE_RATE, [](const TRunData& d) { return int(d.SampleRateID); }},
        {METER_RUN_STATE, [](const TRunData& d) { return int(d.HotFlowUnit); }},
        {TEMP_UNIT, [](const TRunData& d) { return int(d.TemperatureUnit); }},
        {SENSOR_RANGE_UNIT, [](const TRunData& d) { return int(d.SensorOutRange); }},
    };
    for (const TMirrorCase& c : cases) {
        SCOPED_TRACE(int(c.Cmd));
        FRunData = TRunData{};
        FHandle.pCommonSetCmd(kID, c.Cmd, uint8_t(200), QStringLiteral("p"));
        EXPECT_EQ(c.Field(FRunData), 200);
        // The other write forms mirror nothing.
        FRunData = TRunData{};
        FHandle.pCommonSetCmd(kID, c.Cmd, uint8_t(1), uint8_t(200), QStringLiteral("p"));
        EXPECT_EQ(c.Field(FRunData), 0);
    }
    FRunData = TRunData{};
    FHandle.pCommonSetCmd(kID, PARAMETER_INIT, uint8_t(200), QStringLiteral("p"));
    EXPECT_EQ(FRunData.SampleRateID, 0);
    EXPECT_EQ(FRunData.ChannelSum, 0);

    // With no run data set, the write is still sent and nothing is mirrored. The total of two
    // sends per case plus two shows every write reached the transport.
    FHandle.pSetReadyToSetupDataPtr(nullptr);
    FHandle.pCommonSetCmd(kID, SAMPLE_RATE, uint8_t(9), QStringLiteral("p"));  // no crash
    EXPECT_EQ(FSent.size(), 2 * cases.size() + 2);
}

// Records are kept per CommID. The other meter's later send does not displace kID's record, so the
// resend repeats the company-name write with its zero byte.
TEST_F(Senders, RepeatResendsTheLastFrameOfThatCommID) {
    const QString other = QStringLiteral("/dev/hidraw1");
    FHandle.pCommonGetCmd(kID, ALIVE, QStringLiteral("first"));
    FHandle.pCommonSetCmd(kID, COMPANY_NAME, QByteArray("ORG"), QStringLiteral("second"));
    FHandle.pCommonGetCmd(other, METER_RUN_STATE, QStringLiteral("other"));
    const TLastCmdData before = Last();

    FSent.clear();
    FNow = FNow.addSecs(5);
    FHandle.pRepeatSendCmd(kID);
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].first, kID);
    EXPECT_EQ(FSent[0].second, Frame(PACKET_WRITE, COMPANY_NAME, 0, QByteArray("ORG\0", 4)));
    EXPECT_TRUE(HasMsg(clr::Blue, "CommHandle.pRepeatSendCmd()", "重复发送[second]成功."));

    // Only the time changes, also when the resend fails.
    FResult = 0;
    FNow = FNow.addSecs(5);
    FHandle.pRepeatSendCmd(kID);
    EXPECT_TRUE(HasMsg(clr::Maroon, "CommHandle.pRepeatSendCmd()", "重复发送[second]失败."));
    const TLastCmdData after = Last();
    EXPECT_EQ(after.SendTime, FNow);
    EXPECT_EQ(after.CMDBuf, before.CMDBuf);
    EXPECT_EQ(after.CMDLength, before.CMDLength);
    EXPECT_EQ(after.CmdPrompt, before.CmdPrompt);
    EXPECT_EQ(after.CMDChar, before.CMDChar);
}

// A meter read again after a greeting: its page's request chains (a card read of the samples a
// recording lacks) go on meanwhile, and the detection's tick, which resends its read refused or
// unanswered, resends that read rather than the chain's (whose answers nobody would take, until
// the meter is closed as silent).
TEST_F(Senders, RepeatResendsTheLastFrameSentOutsideARequestChain) {
    // Three frames go out, but neither fSendRequest nor a send inside TChainSendScope replaces the
    // record. The resend therefore repeats the factory read.
    FHandle.pCommonGetCmd(kID, ZOR_8_FACTORY_DATA, QStringLiteral("factory"));
    ASSERT_TRUE(FHandle.fSendRequest(kID, PACKET_READ, SD_GET_FILE_DATA, 0, QByteArray(23, 'x'),
                                     QStringLiteral("chain")));
    {
        const TCommHandle::TChainSendScope chain(FHandle);
        FHandle.pCommonGetCmd(kID, SD_GET_FILE_DATA, 0, QStringLiteral("session chain"));
    }
    ASSERT_EQ(FSent.size(), 3u);
    EXPECT_EQ(Last().CmdPrompt, QStringLiteral("factory"));
    FSent.clear();
    FHandle.pRepeatSendCmd(kID);
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].second, Frame(PACKET_READ, ZOR_8_FACTORY_DATA, 0, QByteArray()));
    // Outside the scope a send is recorded again.
    FHandle.pCommonGetCmd(kID, METER_RUN_STATE, QStringLiteral("state"));
    EXPECT_EQ(Last().CmdPrompt, QStringLiteral("state"));
}

// With no record for the CommID, nothing is sent and the miss is logged in maroon.
TEST_F(Senders, RepeatWithoutRecordSendsNothing) {
    FHandle.pRepeatSendCmd(kID);
    EXPECT_TRUE(FSent.empty());
    EXPECT_TRUE(HasMsg(clr::Maroon, "CommHandle.pRepeatSendCmd()",
                       "重复发送时没有找到ID[" + kID + "]对应的记录."));
}

// The record holds what the transport reported as sent, never more than the frame.
TEST_F(Senders, RecordHoldsTheBytesReportedSent) {
    // When the transport reports 5 bytes, the record keeps only the frame's first 5 and the resend
    // sends just those. A report of 100 is cut to the 8-byte frame.
    FResult = 5;
    FHandle.pCommonGetCmd(kID, METER_RUN_STATE, QStringLiteral("p"));
    EXPECT_EQ(Last().CMDLength, 5);
    EXPECT_EQ(Last().CMDBuf, Frame(PACKET_READ, METER_RUN_STATE, 0).left(5));
    FSent.clear();
    FHandle.pRepeatSendCmd(kID);
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].second.size(), 5);

    FResult = 100;
    FHandle.pCommonGetCmd(kID, METER_RUN_STATE, QStringLiteral("p"));
    EXPECT_EQ(Last().CMDLength, 8);
}

// A payload of exactly MAX_SEND_PAYLOAD fills MAX_CMD_FRAME. One byte more is refused, and its
// logged length of 3511 is MAX_SEND_PAYLOAD plus 1. Also refused are text of the full size, whose
// zero makes it one longer, a negative length and a null pointer. The record stays the one
// accepted send.
TEST_F(Senders, PayloadsBeyondTheFrameBufferAreRefused) {
    const QByteArray lib(int(MAX_SEND_PAYLOAD), 'x');
    const auto* bytes = reinterpret_cast<const uint8_t*>(lib.constData());
    FHandle.pCommonSetCmd(kID, METER_SENSOR_LIB_DATA, bytes, int(lib.size()), QStringLiteral("库"));
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].second.size(), int(TCommHandle::MAX_CMD_FRAME));

    const QByteArray more(int(MAX_SEND_PAYLOAD) + 1, 'x');
    FHandle.pCommonSetCmd(kID, METER_SENSOR_LIB_DATA,
                          reinterpret_cast<const uint8_t*>(more.constData()), int(more.size()),
                          QStringLiteral("太长"));
    FHandle.pCommonSetCmd(kID, COMPANY_NAME, lib, QStringLiteral("文本"));  // + its zero byte
    FHandle.pCommonSetCmd(kID, COMPANY_NAME, bytes, -1, QStringLiteral("负数"));
    FHandle.pCommonSetCmd(kID, COMPANY_NAME, nullptr, 3, QStringLiteral("空指针"));
    EXPECT_EQ(FSent.size(), 1u);
    EXPECT_EQ(Last().CmdPrompt, QStringLiteral("库"));
    EXPECT_TRUE(HasMsg(clr::Maroon, "CommHandle.pCommonSetCmd()",
                       "ID[" + kID + "]发送[太长]数据长度[3511]无效,放弃."));
}

// Without a container, the send, the resend and the receive-event setup each log one maroon
// message, and no record is made.
TEST(SendersWithoutTransport, NothingIsRecorded) {
    TCommHandle h;
    std::vector<TMsg> msgs;
    h.SetOnShowDebugMsg([&](TColor c, const QString& tag, const QString& text) {
        msgs.push_back({c, tag, text});
    });
    h.pCommonGetCmd(kID, ALIVE, QStringLiteral("p"));
    h.pRepeatSendCmd(kID);
    h.pSetCommReceiveEvent();
    TLastCmdData d;
    EXPECT_FALSE(h.fGetLastCmdData(kID, d));
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0].Text, "ID[" + kID + "]FCommContainer未分配实例.");
    EXPECT_EQ(msgs[1].Text, QStringLiteral("FCommContainer未分配实例."));
    EXPECT_EQ(msgs[2].Tag, QStringLiteral("CommHandle.pSetCommReceiveEvent()"));
    for (const TMsg& m : msgs) EXPECT_EQ(m.Color, clr::Maroon);
}

// The frame layer on a real container over a pseudo-terminal, wired to a meter of the list on it.
struct TPtyMeter {
    PtyPair pty;
    LineRecorder log;
    TCommContainer container;
    TMeterControlList list;
    TCommHandle handle;
    std::vector<TRecorded> events;

    bool Open() {
        container.SetOnShowDebugMsg(log.handler());
        if (!pty.ok() || !container.fCreateComPort(pty.Path)) return false;
        TMeterControl meter;
        meter.CommID = pty.Path;
        meter.MeterModel = METER_MODEL_ZOR8;
        TMeterRecordTestPeer::Put(list, pty.Path, meter);
        handle.SetOnShowDebugMsg(log.handler());
        handle.SetCommContainer(&container);
        handle.SetLPMeterControlList(&list);
        handle.pSetCommReceiveEvent();
        handle.SetOnCmdHandleEvent([this](const QString& AID, const TCmdHandleData& d) {
            events.push_back(Record(AID, d));
        });
        return true;
    }
    bool Write(const QByteArray& ABytes) {
        return pty.writeAll(std::vector<uint8_t>(ABytes.begin(), ABytes.end()));
    }
    // All ports are closed first, then posted deferred deletions are run, so the port objects are
    // gone before the members are destroyed.
    ~TPtyMeter() {
        container.pCloseAllComPort();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// A request goes out on the port and a reply written in two pieces comes back as one decoded
// frame.
TEST(CommHandleOnContainer, RequestAndReplyOverASerialPort) {
    TPtyMeter m;
    ASSERT_TRUE(m.Open()) << m.log.dump();
    PtyPair& pty = m.pty;
    LineRecorder& log = m.log;
    TCommHandle& handle = m.handle;
    std::vector<TRecorded>& events = m.events;
    // The pause between the two pieces is the test's, not the line's.
    handle.FPartialFloorMs = 600000;

    const QByteArray request = Frame(PACKET_READ, METER_RUN_STATE, 0);
    // The reader runs asynchronously and starts before the send, so the 8 request bytes are taken
    // from the other end as they arrive.
    auto reader = std::async(std::launch::async, [&] { return pty.readCount(8); });
    handle.pCommonGetCmd(pty.Path, METER_RUN_STATE, QStringLiteral("状态"));
    const std::vector<uint8_t> got = reader.get();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.data()), int(got.size())), request);

    const QByteArray reply = Frame(PACKET_REPLY, METER_RUN_STATE, 0, Pattern(50));
    // 11 bytes go first. The test waits until the handle holds them as a partial buffer, then
    // sends the rest. The whole reply must decode as one event with ParamNum 50.
    ASSERT_TRUE(pty.writeAll(std::vector<uint8_t>(reply.begin(), reply.begin() + 11)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !handle.fGetLastReceBuf(pty.Path).isEmpty(); }, 5000));
    ASSERT_TRUE(pty.writeAll(std::vector<uint8_t>(reply.begin() + 11, reply.end())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000)) << log.dump();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].CommID, pty.Path);
    EXPECT_EQ(Copy(events[0].ParamNum), 50);
    EXPECT_EQ(events[0].Value.left(50), Pattern(50));
}

// An acknowledgement whose length was damaged on a serial line: the reader keeps it for the time
// the line takes for its missing bytes (115200 baud) and its floor, then drops it on its own and
// hears the next answer.
TEST(CommHandleOnContainer, ADamagedLengthLeavesTheReaderDeafForOneTimeLimitAtMost) {
    TPtyMeter m;
    ASSERT_TRUE(m.Open()) << m.log.dump();
    TCommHandle& handle = m.handle;
    const QString& path = m.pty.Path;

    // The organisation name acknowledged with 6 bytes, its length damaged to 20: 14 bytes
    // missing, 2 ms at 115200 baud.
    QByteArray ack = Frame(PACKET_EXECUTED, COMPANY_NAME, 0, QByteArray("ORG-1\0", 6));
    // Byte 3 is the payload length. Raising it from 6 to 20 leaves 14 bytes the reader waits for.
    ack[3] = char(20);
    // With the clock pinned at 0, the due time is the floor of 600000 plus the 2 ms the line needs
    // for 14 bytes.
    handle.SetClock([] { return qint64(0); });
    handle.FPartialFloorMs = 600000;
    ASSERT_TRUE(m.Write(ack));
    ASSERT_TRUE(QTest::qWaitFor([&] { return handle.fGetLastReceBuf(path).size() == 14; }, 5000));
    EXPECT_EQ(handle.fPartialTimerDue(path), 600000 + 2);

    // After a reset, a 5 ms floor lets the reader drop the half frame on its own. It logs the
    // drop, raises no event and then decodes the next ALIVE reply.
    handle.pResetReceiveState(path);
    handle.FPartialFloorMs = 5;
    ASSERT_TRUE(m.Write(ack));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return m.log.count(QStringLiteral("没有收取完整")) > 0; }, 10000))
        << m.log.dump();
    EXPECT_TRUE(handle.fGetLastReceBuf(path).isEmpty());
    EXPECT_TRUE(m.events.empty());
    ASSERT_TRUE(m.Write(Frame(PACKET_REPLY, ALIVE, 2)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.events.empty(); }, 5000)) << m.log.dump();
    EXPECT_EQ(m.events[0].CmdChar, ALIVE);
}

// A port closed or opened again through the container drops what its last frame left behind.
TEST(CommHandleOnContainer, ClosingOrReopeningThePortDropsItsHalfFrame) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TCommContainer container;
    TMeterControlList list;
    TMeterControl meter;
    meter.CommID = pty.Path;
    meter.MeterModel = METER_MODEL_ZOR8;
    TMeterRecordTestPeer::Put(list, pty.Path, meter);
    TCommHandle handle;
    handle.SetCommContainer(&container);
    handle.SetLPMeterControlList(&list);
    handle.pSetCommReceiveEvent();
    std::vector<TRecorded> events;
    handle.SetOnCmdHandleEvent(
        [&](const QString& AID, const TCmdHandleData& d) { events.push_back(Record(AID, d)); });

    const QByteArray reply = Frame(PACKET_REPLY, METER_RUN_STATE, 0, Pattern(50));
    const std::vector<uint8_t> half(reply.begin(), reply.begin() + 20);
    // With either way of closing, the port opened again must start with an empty buffer instead of
    // the 20 stale bytes. A full reply then decodes to one event with ParamNum 50.
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "closed and opened" : "opened again");
        ASSERT_TRUE(container.fCreateComPort(pty.Path));
        ASSERT_TRUE(pty.writeAll(half));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return handle.fGetLastReceBuf(pty.Path).size() == 20; }, 5000));
        if (closeFirst) {
            ASSERT_TRUE(container.fCloseComPort(pty.Path));
            EXPECT_TRUE(handle.fGetLastReceBuf(pty.Path).isEmpty());
        } else {
            // Another program's port of the same name: closed behind the container's back.
            container.RS232SIL()->fCloseComPort(pty.Path);
        }
        ASSERT_TRUE(container.fCreateComPort(pty.Path));
        EXPECT_TRUE(handle.fGetLastReceBuf(pty.Path).isEmpty());
        events.clear();
        ASSERT_TRUE(pty.writeAll(std::vector<uint8_t>(reply.begin(), reply.end())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.empty(); }, 5000));
        EXPECT_EQ(Copy(events[0].ParamNum), 50);
        EXPECT_EQ(events[0].Value.left(50), Pattern(50));
        container.fCloseComPort(pty.Path);
    }
    // Runs the deferred deletions of the ports closed in the loop before the container and handle
    // go out of scope.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
