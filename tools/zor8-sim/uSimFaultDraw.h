#pragma once
// A link between the program and a meter that misbehaves at random, drawn from a seed. One drawing
// serves the tests on a virtual clock (tests/support/linkscript_testutil.h) and the simulated
// meter's --link-faults, so a script found in one replays in the other.
//
// Each request independently meets one fate: it never reaches the meter; it is carried out and its
// answer is lost; it is carried out and answered late, by 0.5 to 3 waits (a wait: how long the
// program waits for an answer), either in order (every answer after it waits behind it, as on a
// slow line) or overtaken by the answers after it; it is carried out and answered twice; or it is
// refused and not carried out. A run draws its rate, 2 to 10 % of the requests, unless one is
// given. Faults come in bursts of 1 to 4 requests in a row, which start at the rate / 2.5, so
// that about the rate of the requests is hit. The same seed gives the same fates, request by
// request, on every machine (no library distribution is used).
//
// The one loss no program can see on this protocol: a request that never reached the meter while
// an answer of its command that is not its own (the second of a doubled answer, or an answer of an
// earlier request later than its wait) comes while the program waits for it. The program takes
// that answer for the lost request's, and every count agrees. fUnseenLosses finds these in what
// the link did; a soak relaxes one invariant for such a request's run (success only over the
// result) and nothing else.

#include <cstdint>
#include <string>
#include <vector>

enum class TLinkFate : uint8_t { Answered, RequestLost, AnswerLost, Late, Doubled, Refused };

// The fate of the Nth request (from 1).
struct TLinkFault {
    int64_t Nth = 0;
    TLinkFate Fate = TLinkFate::Answered;
    double Waits = 0;      // Late: by how many waits
    bool InOrder = false;  // Late: the answers after it wait behind it
};

class TLinkFaultDraw {
public:
    // ARatePercent: the share of requests hit, in percent; 0 draws it (2 to 10) from the seed.
    explicit TLinkFaultDraw(uint64_t ASeed, double ARatePercent = 0);

    uint64_t Seed() const { return FSeed; }
    double RatePercent() const { return FRate * 100; }
    // The fate of the next request, numbered from 1 in the order they were drawn.
    TLinkFault fNext();

private:
    uint64_t fRaw();
    double fUnit();  // in [0, 1)

    uint64_t FSeed;
    uint64_t FState;
    double FRate;
    int FBurstLeft = 0;
    int64_t FNth = 0;
};

// "request lost", "late by 1.372 waits, in order", ...
std::string fLinkFateText(const TLinkFault& AFault);
// "SEED[:RATE[:WAITMS]]": RATE in percent (0: drawn), WAITMS the length of a wait. False when the
// text is not of that form, or the rate is outside 0..100 or the wait outside 1..600000 ms.
bool fParseLinkFaultSpec(const std::string& AText, uint64_t& ASeed, double& ARatePercent,
                         int64_t& AWaitMs);

// What went over the link: the requests with their fates, the answers as they reached the program.
struct TLinkEvent {
    enum class TKind : uint8_t { Send, Answer };
    TKind Kind = TKind::Send;
    int64_t AtMs = 0;     // on the link's clock
    int64_t Request = 0;  // Send: its number; Answer: the request it answers
    uint8_t Cmd = 0;
    TLinkFate Fate = TLinkFate::Answered;  // Send: its fate
    int64_t WaitMs = 0;                    // Send: how long the program waits for its answer
    bool Refusal = false;                  // Answer: a refusal
};

// The requests lost on their way while an answer of their command that is not theirs (no refusal)
// reached the program before it went on: after the request and before the next request of that
// command, at most its wait (plus AToleranceMs, for two clocks that see the same moment apart)
// after it.
std::vector<int64_t> fUnseenLosses(const std::vector<TLinkEvent>& ATrace, int64_t AToleranceMs = 0);
