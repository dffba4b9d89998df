// The seeded link of the soaks: the same seed draws the same fates on every machine, at the rate
// and in the bursts it says; answers late in order hold back those after them, overtaken ones do
// not; and the loss no program can see is found in what the link did, and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "linkscript_testutil.h"

using namespace linktest;

namespace {

// Keeps only the requests whose fate is not Answered, each with its own Nth, so the gaps between
// hits stay visible. A rate of 0 still yields hits: seed 77 finds its first at request 35, so 0
// does not switch faults off.
std::vector<TFault> DrawFaults(uint64_t ASeed, int ACount, double ARate = 0) {
    TLinkFaultDraw draw(ASeed, ARate);
    std::vector<TFault> hit;
    for (int k = 0; k < ACount; ++k)
        if (const TFault f = draw.fNext(); f.Fate != TFate::Answered) hit.push_back(f);
    return hit;
}

// Two separate draws with one seed are compared hit by hit on number, fate, waits and order. Any
// field that drew from a source outside the seed would differ here.
TEST(LinkFaultDraw, TheSameSeedDrawsTheSameFatesRequestByRequest) {
    const std::vector<TFault> a = DrawFaults(77, 5000), b = DrawFaults(77, 5000);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].Nth, b[k].Nth);
        EXPECT_EQ(a[k].Fate, b[k].Fate);
        EXPECT_EQ(a[k].Waits, b[k].Waits);
        EXPECT_EQ(a[k].InOrder, b[k].InOrder);
    }
    // Pinned: the drawing is the same on every machine, so a printed seed replays anywhere.
    std::string first;
    for (size_t k = 0; k < 3 && k < a.size(); ++k)
        first += "#" + std::to_string(a[k].Nth) + " " + fLinkFateText(a[k]) + "; ";
    // The first three hits of seed 77, as text. Any change to how the draw uses its generator, or
    // to the order of its draws, changes this string, and old printed seeds would no longer
    // replay.
    EXPECT_EQ(first, "#35 late by 2.415 waits, in order; #36 refused; #41 request lost; ");
    // Only the first hit's request number is compared. The neighbouring seed must start hitting
    // elsewhere.
    EXPECT_NE(DrawFaults(78, 5000).front().Nth, a.front().Nth);
}

// Each seed runs 40000 requests, and its share of hits must lie within a quarter of its own rate.
// For example, a rate of 4% allows 3% to 5%, that is 1200 to 2000 hits.
TEST(LinkFaultDraw, EachRunDrawsARateOfTwoToTenPercentAndHitsAboutThatShareInBursts) {
    std::map<TFate, int> kinds;
    // Late answers by order: index 0 counts those overtaken by later answers, index 1 those that
    // arrive in order.
    int orders[2] = {0, 0};
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        TLinkFaultDraw draw(seed);
        ASSERT_GE(draw.RatePercent(), 2.0);
        ASSERT_LE(draw.RatePercent(), 10.0);
        const int n = 40000;
        int hits = 0, longest = 0, run = 0;
        for (int k = 0; k < n; ++k) {
            const TFault f = draw.fNext();
            // Nth counts from 1 and goes up by one on every fNext call, whatever the fate.
            EXPECT_EQ(f.Nth, k + 1);
            if (f.Fate == TFate::Answered) {
                // An answered request ends the streak, so longest is the longest run of hits back
                // to back. It must reach 2 for each seed, which shows the faults come in bursts.
                run = 0;
                continue;
            }
            ++hits;
            longest = std::max(longest, ++run);
            ++kinds[f.Fate];
            if (f.Fate == TFate::Late) {
                EXPECT_GE(f.Waits, 0.5);
                EXPECT_LE(f.Waits, 3.0);
                ++orders[f.InOrder ? 1 : 0];
            }
        }
        const double share = 100.0 * hits / n;
        EXPECT_NEAR(share, draw.RatePercent(), 0.25 * draw.RatePercent()) << "seed " << seed;
        EXPECT_GE(longest, 2) << "seed " << seed;  // faults in bursts
    }
    // The counts are summed over all 40 seeds. Each fate kind must still come up more than 1000
    // times.
    for (TFate f :
         {TFate::RequestLost, TFate::AnswerLost, TFate::Late, TFate::Doubled, TFate::Refused})
        EXPECT_GT(kinds[f], 1000) << int(f);
    EXPECT_GT(orders[0], 1000);
    EXPECT_GT(orders[1], 1000);
    // A rate given is the rate drawn at.
    EXPECT_EQ(TLinkFaultDraw(5, 7.5).RatePercent(), 7.5);
}

// Each text is a seed, optionally followed by a rate and then a wait, separated by colons. The
// rejected texts cover: empty, not a number, a trailing colon, a rate above 100, a wait of 0, a
// non-number wait and a negative seed.
TEST(LinkFaultDraw, TheSpecOfTheSimulatorsOptionIsSeedRateAndWait) {
    const struct {
        const char* Text;
        bool Ok;
        uint64_t Seed;
        double Rate;
        int64_t Wait;
    } rows[] = {
        {"12", true, 12, 0, 500},   {"12:5", true, 12, 5, 500}, {"12:2.5:800", true, 12, 2.5, 800},
        {"0:0:1", true, 0, 0, 1},   {"", false, 0, 0, 0},       {"x", false, 0, 0, 0},
        {"12:", false, 0, 0, 0},    {"12:101", false, 0, 0, 0}, {"12:5:0", false, 0, 0, 0},
        {"12:5:x", false, 0, 0, 0}, {"-3", false, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Text);
        uint64_t seed = 0;
        // The rate starts at -1, so rows expecting 0 prove that the parser writes 0 when no rate
        // is given. The wait starts at 500, so those rows only show that 500 stands.
        double rate = -1;
        int64_t wait = 500;
        ASSERT_EQ(fParseLinkFaultSpec(r.Text, seed, rate, wait), r.Ok);
        if (!r.Ok) continue;
        EXPECT_EQ(seed, r.Seed);
        EXPECT_EQ(rate, r.Rate);
        EXPECT_EQ(wait, r.Wait);
    }
}

// Three requests sent at once, the first answered late; the order the answers come in.
TEST(Link, AnAnswerLateInOrderHoldsBackTheAnswersAfterItAndAnOvertakenOneDoesNot) {
    // WaitMs 100 with Late 1.5 puts request 1's answer at 150 ms. In order, answers 2 and 3 are
    // held back to 150 as well. Overtaken, they arrive at 0 and answer 1 comes last. Request 3 is
    // doubled, so its answer is delivered twice in both cases.
    for (const bool inOrder : {true, false}) {
        SCOPED_TRACE(inOrder);
        TLink link;
        link.WaitMs = 100;
        link.Faults = {{1, TFate::Late, 1.5, inOrder}, {3, TFate::Doubled}};
        link.Meter = [](const TChainRequest& R) {
            // The meter echoes the payload's first byte as the value, so each delivery shows which
            // request it answers.
            return dtest::ValueFrame(PACKET_EXECUTED, R.CmdChar, uint8_t(R.Payload[0]));
        };
        std::vector<std::pair<int, qint64>> got;
        link.Deliver = [&](const TCmdHandleData& D) { got.emplace_back(D.CharValue, link.Now); };
        for (char k : {'1', '2', '3'}) {
            TChainRequest r;
            r.CmdChar = WRITE_FLASH_DATA;
            r.Payload = QByteArray(1, k);
            link.Func()(QString(), r);
        }
        link.Settle();
        using P = std::vector<std::pair<int, qint64>>;
        if (inOrder)
            EXPECT_EQ(got, (P{{'1', 150}, {'2', 150}, {'3', 150}, {'3', 150}}));
        else
            EXPECT_EQ(got, (P{{'2', 0}, {'3', 0}, {'3', 0}, {'1', 150}}));
    }
}

// What the link did, as events; whether a lost request could be seen.
struct TTraceRow {
    const char* Name;
    std::vector<TLinkEvent> Trace;
    std::vector<int64_t> Unseen;
};

// The 100 is the wait the rows measure against. Request 2, sent at 100, stays unseen when an
// answer of its command comes at 180, but not at 201, which is past 100 + 100.
TLinkEvent Send(int64_t AAt, int64_t ARequest, uint8_t ACmd, TFate AFate = TFate::Answered) {
    return {TLinkEvent::TKind::Send, AAt, ARequest, ACmd, AFate, 100, false};
}
// A refusal answer makes the loss visible to the run, so none of the refusal rows count as unseen.
TLinkEvent Answer(int64_t AAt, int64_t ARequest, uint8_t ACmd, bool ARefusal = false) {
    return {TLinkEvent::TKind::Answer, AAt, ARequest, ACmd, TFate::Answered, 0, ARefusal};
}

// Two different commands, so a row can show that an answer of another command fills no wait.
constexpr uint8_t L = WRITE_FLASH_DATA;
constexpr uint8_t E = ERASE_FLASH_DATA;
constexpr TFate Lost = TFate::RequestLost;

TEST(UnseenLosses, OnlyALostRequestWhoseWaitAnotherAnswerOfItsCommandFillsIsUnseen) {
    const TTraceRow rows[] = {
        {"a sound exchange", {Send(0, 1, L), Answer(0, 1, L), Send(0, 2, L), Answer(0, 2, L)}, {}},
        {"doubled, then the next lost",
         {Send(0, 1, L), Answer(0, 1, L), Send(0, 2, L, Lost), Answer(0, 1, L)},
         {2}},
        {"lost, its wait runs out", {Send(0, 1, L), Answer(0, 1, L), Send(0, 2, L, Lost)}, {}},
        {"a late answer within the lost one's wait",
         {Send(0, 1, L), Send(100, 2, L, Lost), Answer(180, 1, L)},
         {2}},
        {"a late answer after the lost one's wait",
         {Send(0, 1, L), Send(100, 2, L, Lost), Answer(201, 1, L)},
         {}},
        {"the answer of another command",
         {Send(0, 1, E), Answer(0, 1, E), Send(0, 2, L, Lost), Answer(0, 1, E)},
         {}},
        {"a refusal comes: the run sees it",
         {Send(0, 1, L), Send(0, 2, L, Lost), Answer(0, 1, L, true)},
         {}},
        {"the program went on first (a repeat)",
         {Send(0, 1, L), Send(0, 2, L, Lost), Send(150, 3, L), Answer(160, 1, L)},
         {}},
        {"refused, its refusal lost on the line, a doubled answer fills its wait",
         {Send(0, 1, L), Answer(0, 1, L), Send(0, 2, L, TFate::Refused), Answer(0, 1, L)},
         {2}},
        {"refused, its refusal came: the run sees it",
         {Send(0, 1, L), Answer(0, 1, L), Send(0, 2, L, TFate::Refused), Answer(0, 1, L),
          Answer(0, 2, L, true)},
         {}},
        {"lost twice, one extra answer each",
         {Send(0, 1, L), Answer(0, 1, L), Send(0, 2, L, Lost), Answer(0, 1, L), Send(0, 3, L, Lost),
          Answer(0, 1, L)},
         {2, 3}},
    };
    for (const TTraceRow& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(fUnseenLosses(r.Trace), r.Unseen);
    }
    // Two clocks that see the moment apart: the edge of the wait moves by the tolerance.
    const std::vector<TLinkEvent> edge = {Send(0, 1, L), Send(100, 2, L, Lost), Answer(230, 1, L)};
    EXPECT_TRUE(fUnseenLosses(edge).empty());
    EXPECT_EQ(fUnseenLosses(edge, 40), std::vector<int64_t>{2});
}

}  // namespace
