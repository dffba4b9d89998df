// One notice of the host's state (0x2E) at a time per meter: a notice goes only when no earlier one
// waits for its answer, whichever chain sent it; a notice given up is still waited for, one whole
// wait, and a late answer within it lets the next one go at once.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <memory>
#include <vector>

#include "dispatch_testutil.h"
#include "uAppStateGate.h"
#include "uRequestChain.h"

using namespace dtest;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyUSB0");

// One notice and its answer (the meter echoes the state in the additional byte).
class TNotice : public TRequestChain {
public:
    uint8_t State = 0;
    void Send() {
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = PUSH_APP_STATE;
        r.AddDataID = State;
        r.Matches = [s = State](const TCmdHandleData& A) { return A.AddDataID == s; };
        pStart(r);
    }

protected:
    void OnAnswer(const TCmdHandleData&) override { pFinish(QStringLiteral("told")); }
};

class AppStateGate : public ::testing::Test {
protected:
    AppStateGate() {
        Gate.FDrainMs = 60000;  // the drain ends only when the test says so
        for (int i = 0; i < 3; ++i) {
            auto c = std::make_unique<TNotice>();
            c->State = uint8_t(i);
            c->SetCommID(kMeter);
            c->FTimeoutMs = 60000;
            c->FMaxResends = 0;
            c->SetSendFunc(Gate.fCounting([this](const QString&, const TChainRequest& R) {
                if (Unplugged) return false;
                Sent.push_back(R.AddDataID);
                return true;
            }));
            Notices.push_back(std::move(c));
        }
    }
    void Run(int AIndex) {
        TNotice* n = Notices[size_t(AIndex)].get();
        Gate.pRun(n, [n] { n->Send(); });
    }
    // The meter's answer to the notice of AState, as the dispatcher hands it on: to the chains,
    // then to the gate (AGateFirst: the other way round).
    void Answer(uint8_t AState, uint8_t AType = PACKET_EXECUTED, bool AGateFirst = false) {
        const PFrame f = NewFrame(AType, PUSH_APP_STATE, AState);
        if (AGateFirst) Gate.pTake(*f);
        for (const auto& n : Notices)
            if (n && n->IsRunning()) n->Feed(*f);
        if (!AGateFirst) Gate.pTake(*f);
    }

    TAppStateGate Gate;
    std::vector<std::unique_ptr<TNotice>> Notices;
    std::vector<uint8_t> Sent;
    bool Unplugged = false;
};

// However the answer reaches the chain and the gate, the next notice goes only after it.
TEST_F(AppStateGate, ANoticeWaitsForTheAnswerOfTheOneBefore) {
    for (const bool gateFirst : {false, true}) {
        SCOPED_TRACE(gateFirst);
        Sent.clear();
        Run(0);
        Run(1);
        Run(2);
        EXPECT_EQ(Sent, (std::vector<uint8_t>{0}));
        EXPECT_TRUE(Gate.fIsWaiting(Notices[1].get()));
        EXPECT_FALSE(Gate.IsFree());
        Answer(0, PACKET_EXECUTED, gateFirst);
        EXPECT_EQ(Sent, (std::vector<uint8_t>{0, 1}));
        // A refusal is an answer too.
        Answer(1, PACKET_REFUSED, gateFirst);
        EXPECT_EQ(Sent, (std::vector<uint8_t>{0, 1, 2}));
        Answer(2, PACKET_EXECUTED, gateFirst);
        EXPECT_TRUE(Gate.IsFree());
    }
}

// A notice given up without its answer is still owed one: the next waits until the late answer
// comes, or for one whole wait when none comes.
TEST_F(AppStateGate, AGivenUpNoticeIsWaitedForOnceMore) {
    Run(0);
    Run(1);
    ASSERT_TRUE(Notices[0]->ElapseTimer());  // no answer in time, no resend: it ends
    EXPECT_FALSE(Notices[0]->IsRunning());
    EXPECT_EQ(Sent, (std::vector<uint8_t>{0}));
    Answer(0);  // late, but within the wait
    EXPECT_EQ(Sent, (std::vector<uint8_t>{0, 1}));
    Answer(1);

    Run(2);
    ASSERT_TRUE(Notices[2]->ElapseTimer());
    Run(0);
    EXPECT_EQ(Sent, (std::vector<uint8_t>{0, 1, 2}));
    ASSERT_TRUE(Gate.ElapseDrain());  // never answered: lost
    EXPECT_EQ(Sent, (std::vector<uint8_t>{0, 1, 2, 0}));
    // A surplus answer owes nothing and frees nothing early.
    Answer(2);
    EXPECT_FALSE(Gate.IsFree());
    Answer(0);
    EXPECT_TRUE(Gate.IsFree());
}

// Counted wherever it was sent: a notice outside any chain (the exit notice) holds the next one
// the same way.
TEST_F(AppStateGate, ANoticeSentOutsideAChainIsWaitedForToo) {
    Gate.pNoteSent(2);
    Run(0);
    EXPECT_TRUE(Sent.empty());
    Gate.pTake(*NewFrame(PACKET_EXECUTED, PUSH_APP_STATE, 2));
    EXPECT_EQ(Sent, (std::vector<uint8_t>{0}));
}

// A start that sends nothing, and a chain gone while it waits or holds the gate, hold nothing.
TEST_F(AppStateGate, NothingSentOrAChainGoneLetsTheNextGo) {
    Unplugged = true;
    Run(0);
    EXPECT_TRUE(Gate.IsFree());
    Unplugged = false;

    Run(1);
    Run(0);
    Run(2);
    Notices[0].reset();  // gone while it waited: passed over
    Notices[1].reset();  // gone while it held the gate (its answer is still owed)
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Sent, (std::vector<uint8_t>{1}));
    Answer(1);
    EXPECT_EQ(Sent, (std::vector<uint8_t>{1, 2}));
}

// The exit notice is the last: the notice under way goes no more (its answer is still waited
// for), none waiting its turn starts, nor any asked for later.
TEST_F(AppStateGate, TheLastNoticeEndsWhatIsUnderWay) {
    Run(0);
    Run(1);
    Gate.pEndUnderWay();
    EXPECT_FALSE(Notices[0]->IsRunning());
    EXPECT_FALSE(Gate.fIsWaiting(Notices[1].get()));
    EXPECT_FALSE(Gate.IsFree());  // the answer to notice 0 is still owed
    Answer(0);
    Run(2);
    EXPECT_TRUE(Gate.IsFree());
    EXPECT_EQ(Sent, (std::vector<uint8_t>{0}));
}

}  // namespace

// The wait for a free gate runs the event loop; a gate that goes meanwhile (its meter left, its
// session with it) ends the wait as not free, never touching what is gone.
TEST(AppStateGateWait, AGateGoneDuringTheWaitEndsItAsNotFree) {
    auto* gate = new TAppStateGate;
    gate->FDrainMs = 60000;
    gate->pNoteSent(APP_STATE_EXIT);  // owed: the gate is not free
    QTimer::singleShot(0, [gate] { delete gate; });
    EXPECT_FALSE(gate->fWaitFree(600000));  // ends with the gate, long before its limit
}
