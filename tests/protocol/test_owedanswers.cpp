// The rules of what a meter still owes, each row a short script on one meter's count: what each
// step returns, and what is owed after it. The chains and the gate that ask it are tested in
// test_requestchain.cpp and test_appstategate.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "uOwedAnswers.h"

namespace {

// The command every row uses unless it sets Cmd; kOther checks that counts and hand-overs are kept
// apart per command.
constexpr uint8_t kCmd = 0x21;
constexpr uint8_t kOther = 0x22;
// Every Sent is given this wait. The expected times follow from it: the wait is kWait from the
// last sending or answer, and the life is 3 * kWait + kWait / 2 = 350 ms from the last sending.
constexpr int kWait = 100;

// One per method of TOwedAnswers driven by the loop in Rules. The last four only read and compare
// against Expect.
enum class TOp {
    Sent,
    Came,
    Heard,
    HandOver,
    TakeOver,
    WriteOff,
    Count,
    WaitLeft,
    LifeLeft,
    DrainLeft
};
// Indexes the holders array built in Rules. Nobody maps to TOwedAnswers::kNobody, the pool that
// HandOver fills and TakeOver empties.
enum THolderName { A, B, Gate, Nobody };

struct TStep {
    TOp Op;
    THolderName Holder = A;
    qint64 AtMs = 0;
    int Expect = 0;  // what a question or Came (1: it was owed) or TakeOver returns
    uint8_t Cmd = kCmd;
    // kAnyEcho leaves the echo out of Sent, Came and Count. Only the gate rows set one, so an
    // answer must echo the state it is owed by.
    int Echo = TOwedAnswers::kAnyEcho;
};

struct TCase {
    std::string Name;
    std::vector<TStep> Steps;
};

// Each case starts from an empty TOwedAnswers. In the hand-over case, B takes over A's one owed
// answer at 50. Its wait left is 20 (A's last answer) + 100 - 50 = 70, and its life left is 10
// (A's last sending) + 350 - 50 = 310.
const std::vector<TCase> kCases = {
    {"each sending owes one answer, of its command",
     {{TOp::Sent, A, 0},
      {TOp::Sent, A, 10},
      {TOp::Count, A, 10, 2},
      {TOp::Count, B, 10, 0},
      {TOp::Count, A, 10, 0, kOther}}},
    {"an answer is taken against what is owed; a doubled one takes nothing",
     {{TOp::Sent, A, 0}, {TOp::Came, A, 5, 1}, {TOp::Came, A, 6, 0}, {TOp::Count, A, 6, 0}}},
    {"an answer is taken only by the holder it comes to",
     {{TOp::Sent, A, 0},
      {TOp::Sent, B, 0},
      {TOp::Came, B, 5, 1},
      {TOp::Count, A, 5, 1},
      {TOp::Count, B, 5, 0}}},
    {"a cancelled chain's answer that comes meanwhile is heard: the next chain owes nothing",
     {{TOp::Sent, A, 0},
      {TOp::Sent, A, 10},
      {TOp::Came, A, 20, 1},
      {TOp::HandOver, A, 30},
      {TOp::Count, Nobody, 30, 1},
      {TOp::Heard, Nobody, 40},
      {TOp::TakeOver, B, 50, 0},
      {TOp::Count, B, 50, 0}}},
    {"a late answer after a cancel is handed to the next chain, with the first chain's times",
     {{TOp::Sent, A, 0},
      {TOp::Sent, A, 10},
      {TOp::Came, A, 20, 1},
      {TOp::HandOver, A, 30},
      {TOp::TakeOver, B, 50, 1},
      {TOp::Count, Nobody, 50, 0},
      {TOp::WaitLeft, B, 50, 70},
      {TOp::LifeLeft, B, 50, 10 + 3 * kWait + kWait / 2 - 50},
      {TOp::Came, B, 60, 1},
      {TOp::Count, B, 60, 0}}},
    {"what two chains hand over adds up; another command stays nobody's",
     {{TOp::Sent, A, 0},
      {TOp::Sent, B, 0},
      {TOp::Sent, B, 0, 0, kOther},
      {TOp::HandOver, A, 1},
      {TOp::HandOver, B, 1},
      {TOp::TakeOver, A, 2, 2},
      {TOp::Count, Nobody, 2, 1, kOther}}},
    {"a wait runs from the last sending or answer; the life from the last sending",
     {{TOp::Sent, A, 0},
      {TOp::Sent, A, 0},
      {TOp::WaitLeft, A, 40, 60},
      {TOp::Came, A, 50, 1},
      {TOp::WaitLeft, A, 100, 50},
      {TOp::LifeLeft, A, 100, 3 * kWait + kWait / 2 - 100},
      {TOp::LifeLeft, A, 350, 0},
      {TOp::WaitLeft, A, 400, 0},
      {TOp::Count, A, 400, 1}}},
    {"past its life an answer is written off; nothing owed has no wait",
     {{TOp::Sent, A, 0},
      {TOp::WriteOff, A, 400},
      {TOp::Count, A, 400, 0},
      {TOp::LifeLeft, A, 400, 0},
      {TOp::WaitLeft, A, 0, 0}}},
    {"a notice is owed by the state its answer echoes; the drain runs from the last notice",
     {{TOp::Sent, Gate, 0, 0, 0x2E, 2},
      {TOp::Sent, Gate, 30, 0, 0x2E, 1},
      {TOp::Came, Gate, 40, 0, 0x2E, 3},
      {TOp::Came, Gate, 40, 1, 0x2E, 2},
      {TOp::DrainLeft, Gate, 50, 80},
      {TOp::Count, Gate, 50, 1, 0x2E, 1},
      {TOp::Count, A, 50, 0, 0x2E}}},
};

}  // namespace

TEST(OwedAnswers, Rules) {
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.Name);
        // A fresh count per case, so no case sees what an earlier one owed.
        TOwedAnswers owed;
        int a = 0, b = 0, gate = 0;
        // Holders are told apart by the addresses of these local ints; their values are never
        // read.
        const TOwedAnswers::THolder holders[] = {&a, &b, &gate, TOwedAnswers::kNobody};
        for (size_t i = 0; i < c.Steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const TStep& s = c.Steps[i];
            const TOwedAnswers::THolder h = holders[s.Holder];
            switch (s.Op) {
                case TOp::Sent:
                    owed.Sent(h, s.Cmd, s.AtMs, kWait, s.Echo);
                    break;
                case TOp::Came:
                    // Came's bool is compared with Expect == 1. Expect 0 means the answer took
                    // nothing: a doubled answer, the wrong holder, or an echo nobody owes.
                    EXPECT_EQ(owed.Came(h, s.Cmd, s.AtMs, s.Echo), s.Expect == 1);
                    break;
                case TOp::Heard:
                    owed.Heard(s.Cmd);
                    break;
                case TOp::HandOver:
                    owed.HandOver(h);
                    break;
                case TOp::TakeOver:
                    // TakeOver returns how many answers it moved from nobody to h, so 0 means a
                    // Heard already settled what was handed over.
                    EXPECT_EQ(owed.TakeOver(h, s.Cmd), s.Expect);
                    break;
                case TOp::WriteOff:
                    owed.WriteOff(h);
                    break;
                case TOp::Count:
                    EXPECT_EQ(owed.Count(h, s.Cmd, s.Echo), s.Expect);
                    break;
                case TOp::WaitLeft:
                    // WaitLeft and LifeLeft clamp at 0 once past; with nothing owed the wait is 0
                    // even at time 0.
                    EXPECT_EQ(owed.WaitLeftMs(h, s.AtMs), s.Expect);
                    break;
                case TOp::LifeLeft:
                    EXPECT_EQ(owed.LifeLeftMs(h, s.AtMs), s.Expect);
                    break;
                case TOp::DrainLeft:
                    EXPECT_EQ(owed.DrainLeftMs(h, s.AtMs), s.Expect);
                    break;
            }
        }
    }
}
