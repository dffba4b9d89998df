// Damaged bytes on the line cost at most their own frame: a head announcing a length its command
// cannot carry is no frame, and a frame kept incomplete while no byte comes is dropped after its
// time limit and the bytes after its FF 55 are cut again, so the reader never waits for bytes that
// will not come.

#include <gtest/gtest.h>

#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "commhandle_testutil.h"
#include "uAcqDef.h"

using namespace chtest;

namespace {

QByteArray Live(uint32_t AIndex) {
    TZOR8SendRealData s{};
    s.GroupData.GroupTypeCode = 1;
    s.GroupData.GroupDataLength = ZOR8_GROUP_MAX_LEN;
    s.GroupData.TimeStamp = 1700000000 + int32_t(AIndex);
    s.GroupData.SampleIndex = AIndex;
    return fBuildFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, &s, sizeof s);
}

QByteArray Lives(uint32_t AFirst, uint32_t ALast) {
    QByteArray out;
    for (uint32_t k = AFirst; k <= ALast; ++k) out += Live(k);
    return out;
}

QByteArray With(QByteArray AFrame, int AAt, int AValue) {
    AFrame[AAt] = char(AValue);
    return AFrame;
}

const QByteArray kOrgAck = Frame(PACKET_EXECUTED, COMPANY_NAME, 0, QByteArray("ORG-1\0", 6));
const QByteArray kAlive = Frame(PACKET_REPLY, ALIVE, 2);
const QByteArray kBattery = Frame(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0, Pattern(20));

// What an event was: its command and, for a live sample, its index.
std::string Seen(const TRecorded& AEvent) {
    std::string s = QString::asprintf("%02X", AEvent.CmdChar).toStdString();
    if (AEvent.CmdChar == ZOR8_PUSH_REAL_DATA) {
        uint32_t index = 0;
        std::memcpy(&index, AEvent.Value.constData() + offsetof(TZOR8GroupRealData, SampleIndex),
                    4);
        s += "#" + std::to_string(index);
    }
    return s;
}

std::vector<std::string> LiveSeen(uint32_t AFirst, uint32_t ALast) {
    std::vector<std::string> out;
    for (uint32_t k = AFirst; k <= ALast; ++k) out.push_back("92#" + std::to_string(k));
    return out;
}

class FrameReaderDamage : public CommHandleFixture {
protected:
    void SetUp() override {
        CommHandleFixture::SetUp();
        FHandle.SetClock([this] { return FNow; });
    }
    std::vector<std::string> SeenSoFar() const {
        std::vector<std::string> out;
        for (const TRecorded& e : FEvents) out.push_back(Seen(e));
        return out;
    }
    qint64 FNow = 1000;
};

// ---- Lengths ---------------------------------------------------------------------------------

// The longest (and for a live sample the only) payload each kind of frame the meter sends can
// carry: one byte more is damaged bytes.
TEST(FrameLengths, AreWhatTheMeterCanSend) {
    const struct {
        uint8_t Type;
        uint8_t Cmd;
        size_t Min;
        size_t Max;
    } rows[] = {
        {PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 55, 55},
        {PACKET_EXECUTED, COMPANY_NAME, 0, 21},
        {PACKET_REPLY, COMPANY_NAME, 0, 21},
        {PACKET_EXECUTED, METER_PASSWORD, 0, 20},
        {PACKET_REPLY, METER_RUN_STATE, 0, 50},
        {PACKET_PUSH, METER_RUN_STATE, 0, 50},
        {PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0, 20},
        {PACKET_REPLY, SD_GET_FILE_DATA, 0, 1047},
        {PACKET_REPLY, SD_GET_FILE_HEAD, 0, 535},
        {PACKET_EXECUTED, SD_BASE_DATA, 0, 16},
        {PACKET_REPLY, SD_GET_FILE_LIST, 0, 5993},
        {PACKET_LIST_PIECE, SD_GET_FILE_LIST, 0, 5993},
        {PACKET_REPLY, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, 0, 2216},
        {PACKET_PUSH, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, 0, 0},
        {PACKET_EXECUTED, WRITE_FLASH_DATA, 0, 999},
        {PACKET_EXECUTED, WRITE_BIN_FLASH_DATA, 0, 260},
        {PACKET_EXECUTED, ERASE_FLASH_DATA, 0, 0},
        {PACKET_EXECUTED, ENTER_ONLINE_MODE, 0, 0},
        {PACKET_REFUSED, WRITE_FLASH_DATA_END, 0, 0},
        {PACKET_EXECUTED, PARAMETER_INIT, 0, 0},
        {PACKET_REPLY, CALIBRATION_DATA, 0, 2000},
        {PACKET_REPLY, METER_SENSOR_LIB_DATA, 0, 3510},
        {PACKET_EXECUTED, METER_SENSOR_LIB_DATA, 0, 3510},
        {PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA, 0, 810},
        {PACKET_PUSH, ZOR_8_RUN_CONFIG_DATA, 0, 400},
        {PACKET_EXECUTED, ZOR8_START_REAL_DATA, 0, 18},
        {PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, 30},
        {PACKET_REPLY, ALIVE, 0, 251},
        {PACKET_REPLY, SENSOR_OUT_RANGE, 0, 1},
        // A packet type no meter sends: skipped by its own length, as long as any frame of its
        // command; a code that is no command: any length a frame can have.
        {0x15, METER_RUN_STATE, 0, 50},
        {0x15, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, 0, 2216},
        {PACKET_REPLY, 0x19, 0, 5993},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(QString::asprintf("type %02X command %02X", r.Type, r.Cmd).toStdString());
        const TFrameLengths l = fFrameLengths(r.Type, r.Cmd);
        EXPECT_EQ(l.Min, r.Min);
        EXPECT_EQ(l.Max, r.Max);
    }
}

// A damaged length field, whole and in pieces of every size that matters: the damaged frame is
// lost, every frame after it arrives.
TEST_F(FrameReaderDamage, AHeadWhoseLengthItsCommandCannotHaveIsNoFrame) {
    struct TCase {
        const char* Name;
        QByteArray Stream;
        std::vector<std::string> Seen;
    };
    auto plus = [](std::vector<std::string> A, const std::vector<std::string>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    const TCase cases[] = {
        // 0x0037 -> 0x0437: 1079 bytes would swallow the next 17 samples.
        {"live sample, length high byte 00 -> 04", With(Live(14), 4, 0x04) + Lives(15, 31),
         LiveSeen(15, 31)},
        {"live sample, length 55 -> 51", With(Live(14), 3, 0x33) + Lives(15, 17), LiveSeen(15, 17)},
        {"live sample, length 55 -> 63", With(Live(14), 3, 0x3F) + Lives(15, 17), LiveSeen(15, 17)},
        {"organisation name acknowledged, length high byte 00 -> 01",
         With(kOrgAck, 4, 0x01) + kAlive + kBattery,
         {"23", "52"}},
        {"organisation name acknowledged, length 6 -> 64", With(kOrgAck, 3, 0x40) + kAlive, {"23"}},
        {"one-byte acknowledgement announcing a payload",
         With(Frame(PACKET_EXECUTED, PARAMETER_INIT, 0), 3, 0x05) + kAlive,
         {"23"}},
        {"block reply one byte longer than its record",
         Frame(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0, Pattern(21)) + Live(3), LiveSeen(3, 3)},
        {"a shorter block reply is a frame",
         Frame(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0, Pattern(12)) + Live(3),
         plus({"52"}, LiveSeen(3, 3))},
        {"damaged packet type, the frame skipped by its own length",
         With(Live(14), 2, 0x15) + Lives(15, 16), LiveSeen(15, 16)},
    };
    for (const TCase& c : cases) {
        for (const int piece : {0, 1, 7, 64}) {
            SCOPED_TRACE(std::string(c.Name) + ", pieces of " + std::to_string(piece));
            FHandle.pResetReceiveState(kListMeter);
            FEvents.clear();
            Feed(c.Stream, piece);
            EXPECT_EQ(SeenSoFar(), c.Seen);
            EXPECT_TRUE(FHandle.fGetLastReceBuf(kListMeter).isEmpty());
        }
    }
}

// ---- Time limit ------------------------------------------------------------------------------

// The acknowledgement of an organisation name whose length says 20 where 6 came: the reader waits
// for 14 bytes that no meter sends (in update mode nothing else comes either). Once a whole time
// limit passed without a byte, the head goes, and the bytes after it are cut again: a frame they
// held arrives, and the next answer is heard.
TEST_F(FrameReaderDamage, AFrameKeptIncompleteIsDroppedOnceNoByteCameForItsTimeLimit) {
    const QByteArray damaged = With(kOrgAck, 3, 20);  // 14 bytes of a frame of 28
    struct TCase {
        const char* Name;
        QByteArray Stream;  // what came before the line fell silent
        qint64 LinkMs;      // the bytes missing at 11520 bytes/s
        std::vector<std::string> Seen;
    };
    const TCase cases[] = {
        {"nothing after it", damaged, 2, {}},
        {"an answer after it, taken into its payload", damaged + kAlive, 1, {"23"}},
        {"a sample after it, taken into its payload", damaged + Live(9).left(10), 1, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FHandle.pResetReceiveState(kListMeter);
        FEvents.clear();
        FMsgs.clear();
        Feed(c.Stream);
        EXPECT_TRUE(FEvents.empty());
        const qint64 limit = FHandle.FPartialFloorMs + c.LinkMs;
        ASSERT_EQ(FHandle.fPartialTimerDue(kListMeter), FNow + limit);
        FNow += limit;
        ASSERT_TRUE(FHandle.pElapsePartialTimer(kListMeter));
        EXPECT_EQ(SeenSoFar(), c.Seen);
        EXPECT_TRUE(HasMsg(QStringLiteral("没有收取完整,丢弃包头"), clr::Fuchsia));
        // What is kept now waits its own time limit (a piece of a sample: 45 bytes missing).
        const QByteArray kept = FHandle.fGetLastReceBuf(kListMeter);
        EXPECT_EQ(kept.isEmpty(), !FHandle.fPartialTimerDue(kListMeter).has_value());
        FEvents.clear();
        Feed(kBattery);
        EXPECT_EQ(SeenSoFar(),
                  kept.isEmpty() ? std::vector<std::string>{"52"} : std::vector<std::string>{});
        FHandle.pResetReceiveState(kListMeter);
        FEvents.clear();
        Feed(kBattery);
        EXPECT_EQ(SeenSoFar(), std::vector<std::string>{"52"});
    }
}

// Bytes that keep coming put the limit off: a slow line is not cut. Only a whole limit without a
// byte drops the frame.
TEST_F(FrameReaderDamage, BytesThatKeepComingPutTheTimeLimitOff) {
    const QByteArray lib = Frame(PACKET_REPLY, METER_SENSOR_LIB_DATA, 0, Pattern(3510, 3));
    Feed(lib.left(100));
    // 3418 bytes missing take 297 ms at 115200 baud.
    const qint64 first = FHandle.FPartialFloorMs + 297;
    ASSERT_EQ(FHandle.fPartialTimerDue(kListMeter), FNow + first);
    for (int at = 100; at < 3100; at += 500) {
        FNow += first;
        Feed(lib.mid(at, 500));
        ASSERT_TRUE(FHandle.pElapsePartialTimer(kListMeter));
        EXPECT_TRUE(FEvents.empty());
        ASSERT_TRUE(FHandle.fPartialTimerDue(kListMeter).has_value());
    }
    Feed(lib.mid(3100));
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_TRUE(FEvents[0].Value.left(3510) == Pattern(3510, 3));
    // The limit armed for the finished frame finds nothing to drop.
    EXPECT_TRUE(FHandle.pElapsePartialTimer(kListMeter));
    EXPECT_FALSE(FHandle.fPartialTimerDue(kListMeter).has_value());
    EXPECT_FALSE(FHandle.pElapsePartialTimer(kListMeter));
}

// A link closed or opened again stops the limit of what it kept.
TEST_F(FrameReaderDamage, ALinkResetStopsTheTimeLimit) {
    Feed(kBattery.left(11));
    ASSERT_TRUE(FHandle.fPartialTimerDue(kListMeter).has_value());
    FHandle.pResetReceiveState(kListMeter);
    EXPECT_FALSE(FHandle.fPartialTimerDue(kListMeter).has_value());
    EXPECT_FALSE(FHandle.pElapsePartialTimer(kListMeter));
}

// The limit runs on the event loop by itself: a damaged length leaves the reader deaf for one
// limit at most.
TEST_F(FrameReaderDamage, TheTimeLimitRunsOutOnTheEventLoop) {
    FHandle.SetClock(nullptr);
    FHandle.FPartialFloorMs = 1;
    Feed(With(kOrgAck, 3, 20));
    ASSERT_FALSE(FHandle.fGetLastReceBuf(kListMeter).isEmpty());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FHandle.fGetLastReceBuf(kListMeter).isEmpty(); }, 10000));
    Feed(kAlive);
    EXPECT_EQ(SeenSoFar(), std::vector<std::string>{"23"});
}

}  // namespace
