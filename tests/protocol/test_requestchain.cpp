// The request chain under the dialogs of the meter: one request in flight, answers matched to it,
// resends on silence, a clear end on refusal, silence or cancel. And the reply channel that feeds
// the chains: listeners by meter, joining and leaving while a frame is offered.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QtEndian>
#include <memory>
#include <vector>

#include "dispatch_testutil.h"
#include "uReplyChannel.h"
#include "uRequestChain.h"

using namespace dtest;

namespace {

constexpr uint8_t kData = 0x73;
const QString kMeter = QStringLiteral("/dev/ttyUSB0");

// Reads AGroups groups, two at a time, by offset; each answer names its offset in its first four
// bytes, as the stored-file replies do.
class TOffsetChain : public TRequestChain {
public:
    int Groups = 5;
    int Taken = 0;
    std::vector<int32_t> Offsets;  // of the answers taken

    void Start() { pStart(fRequestAt(0)); }

protected:
    void OnAnswer(const TCmdHandleData& AData) override {
        Offsets.push_back(fOffset(AData));
        Taken += std::min(2, Groups - Taken);
        if (Taken >= Groups)
            pFinish(QStringLiteral("all read"));
        else
            pSend(fRequestAt(Taken));
    }

private:
    static int32_t fOffset(const TCmdHandleData& AData) {
        return qFromLittleEndian<int32_t>(AData.ArrayCharValue);
    }
    TChainRequest fRequestAt(int AGroup) {
        TChainRequest r;
        r.CmdChar = kData;
        const int32_t offset = 520 + 10 * AGroup;
        r.Payload.resize(4);
        qToLittleEndian<int32_t>(offset, r.Payload.data());
        r.Matches = [offset](const TCmdHandleData& AData) { return fOffset(AData) == offset; };
        r.What = QStringLiteral("data at %1").arg(offset);
        return r;
    }
};

PFrame Answer(int32_t AOffset, uint8_t AType = PACKET_REPLY, uint8_t ACmd = kData) {
    QByteArray p(4, '\0');
    qToLittleEndian<int32_t>(AOffset, p.data());
    return BlockFrame(AType, ACmd, p);
}

int32_t SentOffset(const TChainRequest& ASent) {
    return qFromLittleEndian<int32_t>(ASent.Payload.constData());
}

class RequestChainTest : public ::testing::Test {
protected:
    TOffsetChain Chain;
    TRecordingSender Sender;

    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Sender.Func());
    }
    std::vector<int32_t> SentOffsets() const {
        std::vector<int32_t> v;
        for (const TChainRequest& r : Sender.Sent) v.push_back(SentOffset(r));
        return v;
    }
};

TEST_F(RequestChainTest, EachAnswerSendsTheNextRequestUntilDone) {
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    Chain.Start();
    for (int32_t at : {520, 540, 560}) EXPECT_TRUE(Chain.Feed(*Answer(at)));
    EXPECT_EQ(SentOffsets(), (std::vector<int32_t>{520, 540, 560}));
    EXPECT_EQ(Sender.CommIDs[0], kMeter);
    EXPECT_EQ(Chain.State(), TChainState::Done);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][1].toString(), QStringLiteral("all read"));
}

TEST_F(RequestChainTest, LateDuplicateAndForeignFramesAreIgnored) {
    Chain.Start();
    ASSERT_TRUE(Chain.Feed(*Answer(520)));
    // The answer to the previous request again, another command, a push of the same command:
    // none is the answer to the request in flight (540).
    EXPECT_FALSE(Chain.Feed(*Answer(520)));
    EXPECT_FALSE(Chain.Feed(*Answer(540, PACKET_REPLY, 0x72)));
    EXPECT_FALSE(Chain.Feed(*Answer(540, PACKET_PUSH)));
    EXPECT_EQ(SentOffsets(), (std::vector<int32_t>{520, 540}));
    EXPECT_TRUE(Chain.Feed(*Answer(540)));
    EXPECT_EQ(Chain.Offsets, (std::vector<int32_t>{520, 540}));
    EXPECT_EQ(SentOffsets(), (std::vector<int32_t>{520, 540, 560}));
}

TEST_F(RequestChainTest, RefusalEndsTheChainAndLaterAnswersChangeNothing) {
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    Chain.Start();
    ASSERT_TRUE(Chain.Feed(*Answer(520)));
    EXPECT_TRUE(Chain.Feed(*NewFrame(PACKET_REFUSED, kData)));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("refused")));
    EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("540")));
    EXPECT_FALSE(Chain.Feed(*Answer(540)));
    EXPECT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(done.count(), 1);
}

TEST_F(RequestChainTest, SilenceIsAnsweredByBoundedResendsThenAFailure) {
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 2;
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    Chain.Start();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(SentOffsets(), (std::vector<int32_t>{520, 520, 520}));
    EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("did not answer")));
}

TEST_F(RequestChainTest, AnAnswerToAResentRequestCarriesOn) {
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 5;
    Chain.Start();
    QSignalSpy progress(&Chain, &TRequestChain::Line);
    ASSERT_TRUE(progress.wait(5000));  // the first resend
    ASSERT_GE(Sender.Sent.size(), 2u);
    Chain.FTimeoutMs = 60000;
    EXPECT_TRUE(Chain.Feed(*Answer(520)));
    EXPECT_EQ(Chain.State(), TChainState::Running);
    EXPECT_EQ(SentOffset(Sender.Sent.back()), 540);
    EXPECT_EQ(Chain.ResendCount(), 0);
}

TEST_F(RequestChainTest, CancelStopsAtOnceAndForAll) {
    Chain.FTimeoutMs = 5;
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    Chain.Start();
    Chain.Cancel(QStringLiteral("closed by the user"));
    EXPECT_EQ(Chain.State(), TChainState::Cancelled);
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done[0][1].toString(), QStringLiteral("closed by the user"));
    EXPECT_FALSE(Chain.Feed(*Answer(520)));
    // No resend comes after a cancel: wait well past the time-out.
    QSignalSpy lines(&Chain, &TRequestChain::Line);
    EXPECT_FALSE(lines.wait(50));
    EXPECT_EQ(Sender.Sent.size(), 1u);
}

TEST_F(RequestChainTest, AFailedSendEndsTheChain) {
    Sender.Works = false;
    Chain.Start();
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("Could not send")));
}

TEST_F(RequestChainTest, ARestartAfterAFailureBeginsAfresh) {
    Chain.Start();
    Chain.Feed(*NewFrame(PACKET_REFUSED, kData));
    ASSERT_EQ(Chain.State(), TChainState::Failed);
    Sender.Clear();
    Chain.Taken = 0;
    Chain.Start();
    EXPECT_EQ(Chain.State(), TChainState::Running);
    EXPECT_TRUE(Chain.ResultText().isEmpty());
    EXPECT_EQ(SentOffsets(), (std::vector<int32_t>{520}));
}

// A list asked for once and answered in parts: 0x16 for every part with a successor, 0x10 last.
class TListChain : public TRequestChain {
public:
    int Parts = 0;
    void Start() {
        TChainRequest r;
        r.CmdChar = 0x71;
        r.AcceptsListPieces = true;
        pStart(r);
    }

protected:
    void OnAnswer(const TCmdHandleData& AData) override {
        ++Parts;
        if (AData.DataType == PACKET_REPLY) pFinish(QStringLiteral("listed"));
    }
};

TEST(RequestChainList, PartsKeepTheRequestInFlightUntilTheLast) {
    TListChain chain;
    int sends = 0;
    chain.SetSendFunc([&](const QString&, const TChainRequest&) { return ++sends, true; });
    chain.Start();
    EXPECT_TRUE(chain.Feed(*NewFrame(PACKET_LIST_PIECE, 0x71)));
    EXPECT_TRUE(chain.Feed(*NewFrame(PACKET_LIST_PIECE, 0x71)));
    EXPECT_EQ(chain.State(), TChainState::Running);
    EXPECT_TRUE(chain.Feed(*NewFrame(PACKET_REPLY, 0x71)));
    EXPECT_EQ(chain.State(), TChainState::Done);
    EXPECT_EQ(chain.Parts, 3);
    EXPECT_EQ(sends, 1);
}

// A write: 0x11 says the meter took it and is working; only 0x12 answers it.
class TWriteChain : public TRequestChain {
public:
    void Start() {
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = 0x12;
        pStart(r);
    }

protected:
    void OnAnswer(const TCmdHandleData&) override { pFinish(QStringLiteral("erased")); }
};

TEST(RequestChainWrite, AcceptedIsNotTheAnswerButKeepsTheMeterAlive) {
    TWriteChain chain;
    chain.FTimeoutMs = 40;
    chain.FMaxResends = 0;
    int sends = 0;
    chain.SetSendFunc([&](const QString&, const TChainRequest&) { return ++sends, true; });
    chain.Start();
    EXPECT_TRUE(chain.Feed(*NewFrame(PACKET_ACCEPTED, 0x12)));
    EXPECT_EQ(chain.State(), TChainState::Running);
    EXPECT_FALSE(chain.Feed(*NewFrame(PACKET_REPLY, 0x12)));
    EXPECT_TRUE(chain.Feed(*NewFrame(PACKET_EXECUTED, 0x12)));
    EXPECT_EQ(chain.State(), TChainState::Done);
    EXPECT_EQ(sends, 1);
}

// ---------------------------------------------------------------------------------------------
// Repeats and late answers

// Writes of one command, each acknowledged without anything to tell it by: the kind of request
// whose late acknowledgement could be taken for the next one.
class TAckChain : public TRequestChain {
public:
    int Count = 3;
    int Taken = 0;
    TChainRequest::TRepeat Repeat = TChainRequest::TRepeat::AsIs;
    uint8_t End = 0;                 // a command that ends the writes, when not 0
    bool QuietBeforeSecond = false;  // the second write goes once the link is quiet

    void Start() {
        Taken = 0;
        pStart(fRequest(0));
    }

protected:
    void OnAnswer(const TCmdHandleData& AData) override {
        if (AData.CmdChar == kWrite && ++Taken < Count) {
            if (Taken == 1 && QuietBeforeSecond)
                pSendWhenQuiet(fRequest(Taken));
            else
                pSend(fRequest(Taken));
        } else if (AData.CmdChar == kWrite && End) {
            TChainRequest r = fRequest(Taken);
            r.CmdChar = End;
            pSend(r);
        } else {
            pFinish(QStringLiteral("all written"));
        }
    }

private:
    TChainRequest fRequest(int AIndex) const {
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = kWrite;
        r.Payload = QByteArray(1, char('A' + AIndex));
        r.Repeat = Repeat;
        return r;
    }

public:
    static constexpr uint8_t kWrite = 0x14;
};

class RepeatTest : public ::testing::Test {
protected:
    TAckChain Chain;
    TRecordingSender Sender;

    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Sender.Func());
        Chain.FTimeoutMs = 60000;  // time passes only when a test says so
    }
    bool Ack() { return Chain.Feed(*NewFrame(PACKET_EXECUTED, TAckChain::kWrite)); }
    QByteArray Payloads() const {
        QByteArray out;
        for (const TChainRequest& r : Sender.Sent) out += r.Payload + " ";
        return out.trimmed();
    }
};

TEST_F(RepeatTest, ALateAcknowledgementAfterARepeatIsDroppedNotTakenForTheNextRequest) {
    Chain.Start();
    Chain.ElapseTimer();  // no answer: A goes again
    EXPECT_EQ(Payloads(), "A A");
    EXPECT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 2);
    ASSERT_TRUE(Ack());  // one of the two answers: A is written
    EXPECT_EQ(Chain.Taken, 1);
    // The other answer may still come: B waits for it rather than taking it for its own.
    EXPECT_TRUE(Chain.IsDraining());
    EXPECT_EQ(Payloads(), "A A");
    ASSERT_TRUE(Ack());
    EXPECT_EQ(Chain.Taken, 1);  // dropped
    EXPECT_FALSE(Chain.IsDraining());
    EXPECT_EQ(Payloads(), "A A B");
    ASSERT_TRUE(Ack());
    ASSERT_TRUE(Ack());
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Payloads(), "A A B C");
}

TEST_F(RepeatTest, ALateAnswerThatNeverComesHoldsTheNextRequestForOneTimeOutOnly) {
    Chain.Start();
    Chain.ElapseTimer();
    ASSERT_TRUE(Ack());
    ASSERT_TRUE(Chain.IsDraining());
    Chain.ElapseTimer();  // the first A was lost on its way: nothing more comes
    EXPECT_FALSE(Chain.IsDraining());
    EXPECT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 1);  // B's own
    EXPECT_EQ(Payloads(), "A A B");
    ASSERT_TRUE(Ack());
    EXPECT_FALSE(Chain.IsDraining());  // nothing was owed beside B's answer
    EXPECT_EQ(Payloads(), "A A B C");
}

// A went twice and one answer was taken: A was carried out. The other answer, a refusal, is
// dropped with the late answers B waits for; B then goes.
TEST_F(RepeatTest, ARefusalOfAnotherSendingWhileTheNextWaitsIsDropped) {
    Chain.Start();
    Chain.ElapseTimer();
    ASSERT_TRUE(Ack());
    ASSERT_TRUE(Chain.IsDraining());
    EXPECT_TRUE(Chain.Feed(*NewFrame(PACKET_REFUSED, TAckChain::kWrite)));
    EXPECT_EQ(Chain.State(), TChainState::Running);
    EXPECT_EQ(Payloads(), "A A B");
}

// A refusal of the only sending says the meter did not carry it out; after a repeat it may be
// the repeat's, and the first sending may have been carried out: not known.
TEST(RequestChainRefusal, ARefusalAfterARepeatLeavesWhatTheMeterHoldsUnknown) {
    const struct {
        int Timeouts;
        TChainEnd End;
        bool Unknown;
    } rows[] = {{0, TChainEnd::Refused, false},
                {1, TChainEnd::RefusedRepeat, true},
                {2, TChainEnd::RefusedRepeat, true}};
    for (const bool counted : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::to_string(counted) + " " + std::to_string(row.Timeouts));
            TAckChain chain;
            TRecordingSender sender;
            chain.SetSendFunc(sender.Func());
            chain.FTimeoutMs = 60000;
            chain.FCountsEveryAnswer = counted;
            chain.Start();
            // Counting every answer a repeat first waits for a quiet link: two waits a repeat.
            for (int i = 0; i < row.Timeouts * (counted ? 2 : 1); ++i) chain.ElapseTimer();
            EXPECT_EQ(sender.Sent.size(), size_t(row.Timeouts + 1));
            EXPECT_TRUE(chain.Feed(*NewFrame(PACKET_REFUSED, TAckChain::kWrite)));
            EXPECT_EQ(chain.State(), TChainState::Failed);
            EXPECT_EQ(chain.EndCause(), row.End);
            EXPECT_EQ(fChainEndLeavesUnknown(row.End), row.Unknown);
            if (row.Unknown)
                EXPECT_TRUE(chain.ResultText().contains(QStringLiteral("is not known")))
                    << chain.ResultText().toStdString();
        }
    }
}

TEST_F(RepeatTest, ARequestThatMustNotGoAgainEndsTheChainAtItsTimeOut) {
    Chain.Repeat = TChainRequest::TRepeat::Never;
    Chain.Start();
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Chain.EndCause(), TChainEnd::NotRepeated);
    EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("not sent again")));
    EXPECT_EQ(Payloads(), "A");
}

TEST_F(RepeatTest, ALateAnswerOfAnEndedRunIsNotTakenByTheNextRun) {
    Chain.Count = 1;
    Chain.Start();
    Chain.ElapseTimer();
    ASSERT_TRUE(Ack());
    ASSERT_EQ(Chain.State(), TChainState::Done);
    EXPECT_FALSE(Chain.EndCause().has_value());
    // The next run's first request waits for the late answer of the last one.
    Chain.Start();
    EXPECT_TRUE(Chain.IsDraining());
    EXPECT_EQ(Payloads(), "A A");
    ASSERT_TRUE(Ack());
    EXPECT_EQ(Payloads(), "A A A");
    EXPECT_EQ(Chain.State(), TChainState::Running);
    ASSERT_TRUE(Ack());
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // A run that gave up after its resends waits the same way.
    Chain.Start();
    for (int i = 0; i <= Chain.FMaxResends; ++i) Chain.ElapseTimer();
    ASSERT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Chain.EndCause(), TChainEnd::Silent);
    Chain.Start();
    EXPECT_TRUE(Chain.IsDraining());
    // A cancel ends the exchange: its late answers are not waited for.
    Chain.Cancel();
    Chain.Start();
    EXPECT_FALSE(Chain.IsDraining());
}

// ---------------------------------------------------------------------------------------------
// A chain that counts every answer

class CountedTest : public RepeatTest {
protected:
    void SetUp() override {
        RepeatTest::SetUp();
        Chain.FCountsEveryAnswer = true;
    }
};

TEST_F(CountedTest, ARepeatGoesOnlyAfterAQuietWaitAndTheLateAnswerMeanwhileIsTaken) {
    Chain.Count = 2;
    Chain.Start();
    Chain.ElapseTimer();  // no answer to A: it goes again once the link is quiet
    EXPECT_EQ(Payloads(), "A");
    EXPECT_TRUE(Chain.IsDraining());
    ASSERT_TRUE(Ack());  // A's own answer, late: nothing else was owed when A went
    EXPECT_EQ(Chain.Taken, 1);
    EXPECT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 1);  // B's
    EXPECT_EQ(Payloads(), "A B");
    ASSERT_TRUE(Ack());
    EXPECT_TRUE(Chain.IsConfirming());
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // When nothing came, A goes again after the quiet wait.
    Chain.Start();
    Chain.ElapseTimer();
    Chain.ElapseTimer();
    EXPECT_EQ(Payloads(), "A B A A");
    // A refusal while it waits is the request's own (its only sending): the run ends.
    Chain.Cancel();
    Chain.Start();
    Chain.ElapseTimer();
    EXPECT_TRUE(Chain.Feed(*NewFrame(PACKET_REFUSED, TAckChain::kWrite)));
    EXPECT_EQ(Chain.EndCause(), TChainEnd::Refused);
}

TEST_F(CountedTest, ARequestGoesOnlyOnceNoEarlierAnswerIsOwedOrAWholeWaitWentBy) {
    Chain.Count = 1;
    Chain.Start();
    Chain.ElapseTimer();
    Chain.ElapseTimer();  // A went twice
    ASSERT_TRUE(Ack());
    Chain.ElapseTimer();  // the quiet wait before the run is done
    ASSERT_EQ(Chain.State(), TChainState::Done);
    ASSERT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 1);
    // The answer still owed could be taken for the next run's: that run waits for it.
    Chain.Start();
    EXPECT_TRUE(Chain.IsDraining());
    EXPECT_EQ(Payloads(), "A A");
    ASSERT_TRUE(Ack());
    EXPECT_EQ(Payloads(), "A A A");
    ASSERT_TRUE(Ack());
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // When it does not come within a whole wait, it counts as lost and the request goes.
    Chain.Start();
    Chain.ElapseTimer();
    Chain.ElapseTimer();
    ASSERT_TRUE(Ack());
    Chain.ElapseTimer();
    Chain.Start();
    EXPECT_EQ(Payloads(), "A A A A A");
    Chain.ElapseTimer();
    EXPECT_EQ(Payloads(), "A A A A A A");
    EXPECT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 1);  // its own
    ASSERT_TRUE(Ack());
    Chain.ElapseTimer();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // An answer owed that comes between runs is counted: the next run goes at once.
    Chain.Start();
    Chain.ElapseTimer();
    Chain.ElapseTimer();
    ASSERT_TRUE(Ack());
    Chain.ElapseTimer();
    EXPECT_FALSE(Ack());
    EXPECT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 0);
    Chain.Start();
    EXPECT_FALSE(Chain.IsDraining());
}

// A dialog's chain that ended still owed an answer when its dialog closed; the next dialog's
// chain of that meter, a chain of its own, must not take that answer for its request's. Unless it
// came while no dialog was open: the reply channel counted it, and the request goes at once.
TEST(OwedAnswersTest, TheNextDialogsChainWaitsForWhatTheMeterOwesAClosedOne) {
    for (const bool cameMeanwhile : {false, true}) {
        SCOPED_TRACE(cameMeanwhile ? "it came while no dialog was open" : "still owed");
        TReplyChannel channel;
        TRecordingSender sender;
        const auto chain = [&] {
            auto c = std::make_unique<TAckChain>();
            c->SetCommID(kMeter);
            c->SetSendFunc(sender.Func());
            c->FTimeoutMs = 60000;  // time passes only when the test says so
            c->FCountsEveryAnswer = true;
            c->Count = 1;
            c->SetOwedAnswers(channel.OwedAnswers(kMeter));
            return c;
        };
        const PFrame ack = NewFrame(PACKET_EXECUTED, TAckChain::kWrite);
        {
            const auto closed = chain();
            closed->Start();
            closed->ElapseTimer();
            closed->ElapseTimer();  // A went twice
            ASSERT_TRUE(closed->Feed(*ack));
            closed->ElapseTimer();
            ASSERT_EQ(closed->State(), TChainState::Done);
            ASSERT_EQ(closed->OwedAnswers(TAckChain::kWrite), 1);
        }
        if (cameMeanwhile) channel.Offer(kMeter, *ack);
        const auto next = chain();
        next->Start();
        if (cameMeanwhile) {
            EXPECT_FALSE(next->IsDraining());
            EXPECT_EQ(sender.Sent.size(), 3u);
            continue;
        }
        EXPECT_TRUE(next->IsDraining());
        EXPECT_EQ(sender.Sent.size(), 2u);
        // The closed chain's answer is dropped; then the request goes.
        EXPECT_TRUE(next->Feed(*ack));
        EXPECT_EQ(next->Taken, 0);
        EXPECT_EQ(sender.Sent.size(), 3u);
        ASSERT_TRUE(next->Feed(*ack));
        EXPECT_EQ(next->Taken, 1);
    }
}

// A doubled acknowledgement puts the chain one answer ahead: the last write's answer comes when
// the end is on the wire, owed to nothing. The run fails, whatever that answer says.
TEST_F(CountedTest, AnAnswerThatNoRequestIsOwedEndsTheRunAsFailed) {
    for (const uint8_t last : {PACKET_REFUSED, PACKET_EXECUTED}) {
        SCOPED_TRACE(int(last));
        Sender.Clear();
        Chain.End = 0x18;
        Chain.Start();
        // After the run before took an answer for another's, the first request waits out the
        // life of its answers.
        if (last == PACKET_EXECUTED) EXPECT_TRUE(Chain.ElapseTimer());
        ASSERT_TRUE(Ack());
        ASSERT_TRUE(Ack());  // A's again: taken for B's
        ASSERT_TRUE(Ack());  // B's: taken for C's
        EXPECT_EQ(Payloads(), "A B C D");
        EXPECT_EQ(Sender.Sent.back().CmdChar, 0x18);
        EXPECT_TRUE(Chain.Feed(*NewFrame(last, TAckChain::kWrite)));  // C's
        EXPECT_EQ(Chain.State(), TChainState::Failed);
        EXPECT_EQ(Chain.EndCause(), TChainEnd::Unowed);
        EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("no request was waiting for")));
        Chain.Feed(*NewFrame(PACKET_EXECUTED, 0x18));
        EXPECT_EQ(Chain.State(), TChainState::Failed);
    }
}

// Three writes answered; what comes in the quiet wait after the last answer decides the end.
TEST_F(CountedTest, ARunIsDoneOnlyOnceTheLinkStayedQuietAWholeWaitAfterItsLastAnswer) {
    const struct {
        const char* Name;
        uint8_t Type;  // 0: nothing comes
        uint8_t Cmd;
        TChainState End;
        std::optional<TChainEnd> Cause;
    } rows[] = {
        {"nothing comes", 0, 0, TChainState::Done, std::nullopt},
        {"a surplus answer", PACKET_EXECUTED, TAckChain::kWrite, TChainState::Failed,
         TChainEnd::Unowed},
        {"a refusal behind the last answer", PACKET_REFUSED, TAckChain::kWrite, TChainState::Failed,
         TChainEnd::LateRefusal},
        {"a frame of a command the chain never sent", PACKET_EXECUTED, 0x55, TChainState::Done,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Sender.Clear();
        Chain.Start();
        // After a run that took an answer for another's, its first request waits out the life
        // of that run's answers.
        if (Chain.IsDraining()) ASSERT_TRUE(Chain.ElapseTimer());
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Ack());
        EXPECT_TRUE(Chain.IsRunning());
        EXPECT_TRUE(Chain.IsConfirming());
        EXPECT_TRUE(Chain.ResultText().isEmpty());
        if (row.Type) Chain.Feed(*NewFrame(row.Type, row.Cmd));
        if (Chain.IsRunning()) EXPECT_TRUE(Chain.ElapseTimer());
        EXPECT_EQ(Chain.State(), row.End) << Chain.ResultText().toStdString();
        EXPECT_EQ(Chain.EndCause(), row.Cause);
        EXPECT_EQ(Payloads(), "A B C");
    }
}

// What changes nothing restarts the quiet wait and is dropped: a second acknowledgement of a
// command the run sent once (its request was carried out, whichever answer is its own), and a
// late answer owed to an earlier sending.
TEST_F(CountedTest, AnAnswerThatChangesNothingInTheQuietWaitIsDroppedAndTheWaitStartsAgain) {
    Chain.Count = 1;
    Chain.Start();
    ASSERT_TRUE(Ack());
    ASSERT_TRUE(Chain.IsConfirming());
    EXPECT_TRUE(Chain.Feed(*NewFrame(PACKET_EXECUTED, TAckChain::kWrite)));  // doubled
    EXPECT_TRUE(Chain.IsConfirming());
    EXPECT_TRUE(Chain.ElapseTimer());
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // A went twice; one answer was taken, the other comes in the quiet wait.
    Chain.Start();
    Chain.ElapseTimer();
    Chain.ElapseTimer();
    ASSERT_TRUE(Ack());
    ASSERT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 1);
    EXPECT_TRUE(Chain.Feed(*NewFrame(PACKET_EXECUTED, TAckChain::kWrite)));
    EXPECT_TRUE(Chain.IsConfirming());
    EXPECT_EQ(Chain.OwedAnswers(TAckChain::kWrite), 0);
    EXPECT_TRUE(Chain.ElapseTimer());
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // A refusal behind it is no such answer, even for a command sent once.
    Chain.Start();
    ASSERT_TRUE(Ack());
    EXPECT_TRUE(Chain.Feed(*NewFrame(PACKET_REFUSED, TAckChain::kWrite)));
    EXPECT_EQ(Chain.EndCause(), TChainEnd::LateRefusal);
}

// A chain on a clock of the test's own, a wait of 1000 ms.
class ClockedTest : public CountedTest {
protected:
    qint64 Now = 0;
    void SetUp() override {
        CountedTest::SetUp();
        Chain.FTimeoutMs = 1000;
        Chain.SetClock([this] { return Now; });
    }
    // Time passes to the chain's next time-out, which runs.
    void Elapse() {
        ASSERT_TRUE(Chain.TimerDue().has_value());
        Now = *Chain.TimerDue();
        Chain.ElapseTimer();
    }
};

// One write a run. A went twice (no answer within its wait): the first sending's answer, 2.2
// waits late, is taken; the repeat's, 2.5 waits late, is still on its way when the next run
// begins over a sound link. That run's first request waits for it, drops it, and is done.
TEST_F(ClockedTest, ALateAnswerOfTheRunBeforeIsDroppedByTheNextRunNotTakenNorFailingIt) {
    Chain.Count = 1;
    Chain.Start();
    Elapse();  // no answer to A within its wait
    Elapse();  // nor within the quiet wait: A goes again at 2000
    ASSERT_EQ(Payloads(), "A A");
    EXPECT_EQ(Chain.Sendings(), 2);
    Now = 2200;
    ASSERT_TRUE(Ack());  // the first sending's
    Elapse();            // the quiet wait before done
    ASSERT_EQ(Chain.State(), TChainState::Done);
    ASSERT_EQ(Now, 3200);
    Chain.Start();
    EXPECT_TRUE(Chain.IsDraining());
    EXPECT_EQ(Payloads(), "A A");
    Now = 4500;
    ASSERT_TRUE(Ack());  // the repeat's
    EXPECT_EQ(Payloads(), "A A A");
    ASSERT_TRUE(Ack());
    Elapse();
    EXPECT_EQ(Chain.State(), TChainState::Done) << Chain.ResultText().toStdString();
    // When that answer never comes, the run goes once it outlived three and a half waits.
    Chain.Start();
    Elapse();
    Elapse();
    Now += 200;
    ASSERT_TRUE(Ack());
    Elapse();
    const qint64 repeatSent = Now - 1200;
    Chain.Start();
    EXPECT_EQ(Payloads(), "A A A A A");
    Elapse();
    EXPECT_EQ(Now, repeatSent + 3500);
    EXPECT_EQ(Payloads(), "A A A A A A");
}

// A run that took an answer for another's (a doubled one) ends failed, its count of answers owed
// off by one; the next run's first request waits out the life of every answer of that run, and
// drops what comes meanwhile.
TEST_F(ClockedTest, AfterARunThatTookAnAnswerForAnothersTheNextWaitsOutTheLifeOfItsAnswers) {
    Chain.Count = 2;
    Chain.Start();
    ASSERT_TRUE(Ack());
    ASSERT_TRUE(Ack());  // A's again: taken for B's
    Now = 100;
    ASSERT_TRUE(Ack());  // B's own, in the quiet wait
    ASSERT_EQ(Chain.EndCause(), TChainEnd::Unowed);
    Now = 500;
    Chain.Start();
    EXPECT_TRUE(Chain.IsDraining());
    Now = 2000;
    EXPECT_TRUE(Ack());  // late, of the run before
    EXPECT_TRUE(Chain.IsDraining());
    EXPECT_EQ(Payloads(), "A B");
    Elapse();
    EXPECT_EQ(Now, 3500);  // B went at 0
    EXPECT_EQ(Payloads(), "A B A");
    ASSERT_TRUE(Ack());
    ASSERT_TRUE(Ack());
    Elapse();
    EXPECT_EQ(Chain.State(), TChainState::Done) << Chain.ResultText().toStdString();
}

// The second write waits for a quiet link (as the first line after an erase does): what comes
// meanwhile belongs to what went before and is dropped, the wait starting again; a refusal of
// what this run sent shows the answer taken for it was another's, and ends the run.
TEST_F(CountedTest, ARequestSentWhenQuietGoesOnlyAfterAWholeWaitWithNothingComing) {
    Chain.QuietBeforeSecond = true;
    Chain.Count = 2;
    const struct {
        const char* Name;
        std::vector<std::pair<uint8_t, uint8_t>> Meanwhile;  // type, command
        bool Sent;
        TChainState End;
    } rows[] = {
        {"quiet", {}, true, TChainState::Done},
        {"a doubled answer", {{PACKET_EXECUTED, TAckChain::kWrite}}, true, TChainState::Done},
        {"an answer of another run's command", {{PACKET_EXECUTED, 0x17}}, true, TChainState::Done},
        {"a refusal of what went",
         {{PACKET_REFUSED, TAckChain::kWrite}},
         false,
         TChainState::Failed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Sender.Clear();
        if (row.Meanwhile.size() && row.Meanwhile[0].second == 0x17) {
            // The chain sent 0x17 in a run before.
            Chain.End = 0x17;
            Chain.Count = 1;
            Chain.Start();
            ASSERT_TRUE(Ack());
            ASSERT_TRUE(Chain.Feed(*NewFrame(PACKET_EXECUTED, 0x17)));
            ASSERT_TRUE(Chain.ElapseTimer());
            ASSERT_EQ(Chain.State(), TChainState::Done);
            Chain.End = 0;
            Chain.Count = 2;
            Sender.Clear();
        }
        Chain.Start();
        ASSERT_TRUE(Ack());
        ASSERT_TRUE(Chain.IsDraining());
        EXPECT_EQ(Payloads(), "A");
        for (const auto& [type, cmd] : row.Meanwhile) {
            EXPECT_TRUE(Chain.Feed(*NewFrame(type, cmd)));
            EXPECT_EQ(Payloads(), "A");  // the wait starts again
        }
        if (Chain.IsRunning()) EXPECT_TRUE(Chain.ElapseTimer());
        EXPECT_EQ(Payloads(), row.Sent ? "A B" : "A");
        if (row.Sent) {
            ASSERT_TRUE(Ack());
            EXPECT_TRUE(Chain.ElapseTimer());
        }
        EXPECT_EQ(Chain.State(), row.End) << Chain.ResultText().toStdString();
    }
}

TEST(RequestChainWrite, AWriteMayBeAnsweredWithAReplyWhereTheRequestSaysSo) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = 0x65;
    EXPECT_FALSE(r.fTakesType(PACKET_REPLY));
    EXPECT_TRUE(r.fTakesType(PACKET_EXECUTED));
    r.AcceptsReply = true;
    EXPECT_TRUE(r.fTakesType(PACKET_REPLY));
    EXPECT_TRUE(r.fTakesType(PACKET_EXECUTED));
    EXPECT_FALSE(r.fTakesType(PACKET_LIST_PIECE));
}

// ---------------------------------------------------------------------------------------------
// Reply channel

TEST(ReplyChannel, EachListenerHearsOnlyItsMeterAndAnEmptyIdHearsAll) {
    TReplyChannel channel;
    QStringList a, b, all;
    auto la = channel.Join(QStringLiteral("A"),
                           [&](const QString& id, const TCmdHandleData&) { a << id; });
    auto lb = channel.Join(QStringLiteral("B"),
                           [&](const QString& id, const TCmdHandleData&) { b << id; });
    auto lall =
        channel.Join(QString(), [&](const QString& id, const TCmdHandleData&) { all << id; });
    const PFrame f = NewFrame(PACKET_REPLY, 0x2A);
    channel.Offer(QStringLiteral("A"), *f);
    channel.Offer(QStringLiteral("B"), *f);
    channel.Offer(QStringLiteral("C"), *f);
    EXPECT_EQ(a, QStringList{QStringLiteral("A")});
    EXPECT_EQ(b, QStringList{QStringLiteral("B")});
    EXPECT_EQ(all, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
}

TEST(ReplyChannel, ANestedListenerDoesNotDeafenItsParent) {
    TReplyChannel channel;
    int parent = 0, child = 0;
    auto lp = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) { ++parent; });
    {
        auto lc = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) { ++child; });
        channel.Offer(kMeter, *NewFrame(PACKET_REPLY, 0x65));
    }
    channel.Offer(kMeter, *NewFrame(PACKET_REPLY, 0x65));
    EXPECT_EQ(parent, 2);
    EXPECT_EQ(child, 1);
    EXPECT_EQ(channel.ListenerCount(), 1);
}

TEST(ReplyChannel, LeavingAndJoiningWhileAFrameIsOffered) {
    TReplyChannel channel;
    std::vector<QString> calls;
    TReplyListener second, late;
    auto first = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) {
        calls.push_back(QStringLiteral("first"));
        second.Leave();  // a dialog closing another one
        late = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) {
            calls.push_back(QStringLiteral("late"));
        });
    });
    second = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) {
        calls.push_back(QStringLiteral("second"));
    });
    channel.Offer(kMeter, *NewFrame(PACKET_REPLY, 0x10));
    EXPECT_EQ(calls, std::vector<QString>{QStringLiteral("first")});
}

TEST(ReplyChannel, AListenerMayLeaveFromItsOwnHandler) {
    TReplyChannel channel;
    int calls = 0;
    TReplyListener self;
    self = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) {
        ++calls;
        self.Leave();
    });
    channel.Offer(kMeter, *NewFrame(PACKET_REPLY, 0x10));
    channel.Offer(kMeter, *NewFrame(PACKET_REPLY, 0x10));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(self.IsListening());
}

TEST(ReplyChannel, AThrowingListenerIsReportedAndTheOthersStillHear) {
    TReplyChannel channel;
    int after = 0;
    QString error;
    auto bad = channel.Join(
        kMeter, [](const QString&, const TCmdHandleData&) { throw std::runtime_error("broken"); });
    auto good = channel.Join(kMeter, [&](const QString&, const TCmdHandleData&) { ++after; });
    channel.Offer(kMeter, *NewFrame(PACKET_REPLY, 0x10),
                  [&](const QString& AWhat) { error = AWhat; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(error, QStringLiteral("broken"));
}

TEST(ReplyChannel, AListenerMayOutliveItsChannel) {
    TReplyListener listener;
    {
        TReplyChannel channel;
        listener = channel.Join(kMeter, [](const QString&, const TCmdHandleData&) {});
        EXPECT_TRUE(listener.IsListening());
    }
    EXPECT_FALSE(listener.IsListening());
    listener.Leave();
}

}  // namespace
