// The first check of a newly added meter driven by answers, time-outs and late answers: what it
// sends, when it gives up, and what it decides about the recording the meter runs.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "uMeterFirstCheck.h"
#include "uProtocolDef.h"

namespace {

using TOutcome = TMeterFirstCheck::TOutcome;

// Fixture wiring a TMeterFirstCheck to fakes: the send function records only each request's
// CmdChar, the target's State and LiveRecording read FState and FLive, and every Line the check
// emits lands in FLines.
class FirstCheck : public ::testing::Test {
public:
    void SetUp() override {
        FCheck.SetCommID(QStringLiteral("COM7"));
        // The send always succeeds here, so each case's outcome comes from the answers and
        // time-outs alone; only ASendThatFailsEndsTheCheck swaps in a failing send.
        FCheck.SetSendFunc([this](const QString&, const TChainRequest& ARequest) {
            FSent.push_back(ARequest.CmdChar);
            return true;
        });
        // Both callbacks read the fields on each call, so a case can set FState and FLive after
        // SetUp, as long as it does so before Start.
        FCheck.FTarget.State = [this] { return FState; };
        FCheck.FTarget.LiveRecording = [this] { return FLive; };
        QObject::connect(&FCheck, &TRequestChain::Line,
                         [this](uint32_t, const QString& AText) { FLines << AText; });
    }
    // Counts every send of ACmd over the whole check, resends included, which is what UTCSent and
    // ReadySent are compared against.
    int Sent(uint8_t ACmd) const { return int(std::count(FSent.begin(), FSent.end(), ACmd)); }

    TMeterFirstCheck FCheck;
    std::vector<uint8_t> FSent;
    TZOR8MeterCurrentState FState{};
    QString FLive;
    QStringList FLines;
};

// A zero-filled block sized as TMeterUTCData; the case test passes it to Start when OtherZone is
// set and an empty array otherwise.
const QByteArray kUTC(int(sizeof(TMeterUTCData)), '\0');

// RunState and SubState go into FState and Live into FLive before Start; Drive plays the meter's
// side; UTCSent and ReadySent are the expected totals of CMD_CHAR_ZOR_UTC_DATA and PUSH_APP_STATE
// sends.
struct TCase {
    const char* Name;
    bool OtherZone;
    uint8_t RunState, SubState;
    QString Live;
    std::function<void(FirstCheck&)> Drive;
    TOutcome Outcome;
    int UTCSent, ReadySent;
    const char* Line;  // a line the check must show
};

const TCase kCases[] = {
    {"SameZoneAcknowledged",
     false,
     0,
     0,
     {},
     [](FirstCheck& t) { EXPECT_TRUE(t.FCheck.TakePushAck()); },
     TOutcome::Ready,
     0,
     1,
     "初始检查完成."},
    {"SameZoneUnacknowledgedGoesOnToTheAppend",
     false,
     1,
     1,
     {},
     [](FirstCheck& t) { t.FCheck.ElapseTimer(); },
     TOutcome::Append,
     0,
     1,
     "准备执行追加文件操作"},
    {"OtherZoneSetThenReadyAcknowledged",
     true,
     1,
     1,
     {},
     [](FirstCheck& t) {
         // Step 1 waits for the zone answer; taking it moves to step 2, which waits for the ready
         // push to be acknowledged.
         EXPECT_EQ(t.FCheck.Step(), 1);
         EXPECT_TRUE(t.FCheck.TakeUTC());
         EXPECT_EQ(t.FCheck.Step(), 2);
         EXPECT_TRUE(t.FCheck.TakePushAck());
     },
     TOutcome::Append,
     1,
     1,
     "时区同步完成"},
    // One ready push per answered time zone: the zone answered twice, or answered after its wait
    // ran out and the push already went, sends no second push before the first one's wait ends.
    {"OtherZoneAnsweredTwiceSendsOneReadyPush",
     true,
     0,
     0,
     {},
     [](FirstCheck& t) {
         EXPECT_TRUE(t.FCheck.TakeUTC());
         // A second zone answer is refused and sends nothing, so the push count stays at 1.
         EXPECT_FALSE(t.FCheck.TakeUTC());
         EXPECT_EQ(t.Sent(PUSH_APP_STATE), 1);
         EXPECT_TRUE(t.FCheck.TakePushAck());
     },
     TOutcome::Ready,
     1,
     1,
     "时区同步完成"},
    {"OtherZoneAnsweredLateSendsNoSecondReadyPush",
     true,
     0,
     0,
     {},
     [](FirstCheck& t) {
         // The zone wait runs out: the check moves to step 2 and sends its single ready push; the
         // late zone answer is then refused.
         t.FCheck.ElapseTimer();
         EXPECT_EQ(t.FCheck.Step(), 2);
         EXPECT_FALSE(t.FCheck.TakeUTC());
         EXPECT_EQ(t.Sent(PUSH_APP_STATE), 1);
         // Its own wait over unanswered, the push goes again.
         t.FCheck.ElapseTimer();
         EXPECT_TRUE(t.FCheck.TakePushAck());
     },
     TOutcome::Ready,
     1,
     2,
     "初始检查完成."},
    {"OtherZoneUnansweredGivesUpAfterTenReadyPushes",
     true,
     1,
     1,
     {},
     [](FirstCheck& t) {
         // Capped at 20 ticks so a check that never gives up cannot loop forever; it is expected
         // to stop after MAX_REPEATS pushes, the 10 the line reports.
         for (int k = 0; k < 20 && t.FCheck.IsRunning(); ++k) t.FCheck.ElapseTimer();
     },
     TOutcome::GaveUp,
     1,
     TMeterFirstCheck::MAX_REPEATS,
     "仪表没有应答上位机就绪状态[10]次"},
    {"OtherZoneTimeZoneLostTheReadyPushIsAcknowledged",
     true,
     0,
     0,
     {},
     [](FirstCheck& t) {
         // The first tick ends the zone wait and sends the push, the second resends it, which
         // gives ReadySent 2 before the ack ends the check as Ready.
         t.FCheck.ElapseTimer();
         t.FCheck.ElapseTimer();
         EXPECT_TRUE(t.FCheck.TakePushAck());
     },
     TOutcome::Ready,
     1,
     2,
     "初始检查完成."},
    {"HighSpeedIsNotAppended",
     false,
     1,
     2,
     {},
     [](FirstCheck& t) { t.FCheck.TakePushAck(); },
     TOutcome::Ready,
     0,
     1,
     "仪表在高速采集中,不执行追加文件操作."},
    {"AnUnknownSubStateIsNotAppended",
     false,
     1,
     7,
     {},
     [](FirstCheck& t) { t.FCheck.TakePushAck(); },
     TOutcome::Ready,
     0,
     1,
     "仪表在采集中的子状态[7]无效!"},
    {"ARecordingAlreadyShownIsNotAppended", false, 1, 1, QStringLiteral("A0001"),
     [](FirstCheck& t) { t.FCheck.TakePushAck(); }, TOutcome::Ready, 0, 1,
     "数据文件[A0001]已经在接收"},
    {"StoppedWhenTheMeterLeaves",
     true,
     1,
     1,
     {},
     [](FirstCheck& t) { t.FCheck.Stop(); },
     TOutcome::Stopped,
     1,
     0,
     "仪表当前时区不对"},
};

class FirstCheckCases : public FirstCheck, public ::testing::WithParamInterface<TCase> {};

TEST_P(FirstCheckCases, SendsAndDecidesAsTheMeterAnswers) {
    const TCase& c = GetParam();
    // Set before Start because the check reads the meter's state and the live recording through
    // its target callbacks.
    FState.MeterRunState = c.RunState;
    FState.MeterSubState = c.SubState;
    FLive = c.Live;
    QSignalSpy finished(&FCheck, &TRequestChain::Finished);
    ASSERT_TRUE(FCheck.Start(c.OtherZone ? kUTC : QByteArray()));
    c.Drive(*this);

    EXPECT_EQ(FCheck.Outcome(), c.Outcome);
    EXPECT_EQ(Sent(CMD_CHAR_ZOR_UTC_DATA), c.UTCSent);
    EXPECT_EQ(Sent(PUSH_APP_STATE), c.ReadySent);
    EXPECT_EQ(FLines.filter(QString::fromUtf8(c.Line)).size(), 1)
        << FLines.join('\n').toStdString();
    // Whatever the outcome, the check ends at step 0 with its timer stopped; Finished is emitted
    // once, except when the check is stopped.
    EXPECT_EQ(FCheck.Step(), 0);
    EXPECT_FALSE(FCheck.Timer()->isActive());
    EXPECT_EQ(finished.count(), c.Outcome == TOutcome::Stopped ? 0 : 1);

    // Answers after the end (another push acknowledged, the zone read again) change nothing.
    const size_t sent = FSent.size();
    // Late acks and zone answers are refused, and a tick sends nothing, so FSent keeps its size.
    EXPECT_FALSE(FCheck.TakePushAck());
    EXPECT_FALSE(FCheck.TakeUTC());
    FCheck.ElapseTimer();
    EXPECT_EQ(FSent.size(), sent);
    EXPECT_EQ(FCheck.Outcome(), c.Outcome);
}

INSTANTIATE_TEST_SUITE_P(Answers, FirstCheckCases, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// With every send failing, Start returns false, the chain ends Failed and will not decide to
// append.
TEST_F(FirstCheck, ASendThatFailsEndsTheCheck) {
    FCheck.SetSendFunc([](const QString&, const TChainRequest&) { return false; });
    EXPECT_FALSE(FCheck.Start());
    EXPECT_EQ(FCheck.State(), TChainState::Failed);
    EXPECT_NE(FCheck.Outcome(), TOutcome::Append);
    EXPECT_FALSE(FCheck.TakePushAck());
}

}  // namespace
