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
// The bytes of the frames fare on their own, drawn from the same seed in a stream of their own (so
// a seed's request fates stay what they were): each frame the meter sends (the answers of a
// request, and each push, numbered from 1) may have a byte of its head or of its payload changed,
// stop part-way and go on after a pause (or never), come byte by byte, come after stray bytes (FF
// and FF 55 among them) or after an earlier frame of another command, or the line falls silent for
// 0.15 to 3 s (that frame and every one until then lost, each way) and then the meter greets
// afresh. And each request that carries a payload may have one byte of it changed on its way (at a
// fifth of the rate): the meter acts on what it received. A run draws its byte rate, 2 to 10 % of
// the frames, unless one is given; the bytes of a frame fare as uSimFaultBytes.h says, the same in
// both places.
//
// The one loss no program can see on this protocol: a request that never reached the meter (or
// was refused and its refusal lost on the line) while an answer of its command that is not its
// own (the second of a doubled answer, or an answer of an earlier request later than its wait)
// comes while the program waits for it. The program takes that answer for the lost request's,
// and every count agrees. fUnseenLosses finds these in what
// the link did; a soak relaxes one invariant for such a request's run (success only over the
// result) and nothing else. The damage no program can see is fUnseenDamage's (below).

#include <cstdint>
#include <string>
#include <vector>

enum class TLinkFate : uint8_t { Answered, RequestLost, AnswerLost, Late, Doubled, Refused };

// What becomes of the bytes of one frame on the line.
enum class TByteFate : uint8_t {
    Sound,
    HeadByte,     // one byte of its head changed
    PayloadByte,  // one byte of its payload changed (of its head when it has none)
    CutResumed,   // it stops part-way and the rest follows after a pause
    CutForever,   // it stops part-way and the rest never comes
    Split,        // it comes byte by byte, each byte a read of its own
    Noise,        // stray bytes, FF and FF 55 among them, come before it
    Stale,        // an earlier frame of another command comes again before it
    Silence,      // the line is silent for a while (this frame lost), then the meter greets afresh
};

struct TByteFault {
    TByteFault(TByteFate AFate = TByteFate::Sound, double AAt = 0, uint8_t AXor = 0,
               int64_t APauseMs = 0, uint64_t ANoise = 0)
        : Fate(AFate), At(AAt), Xor(AXor), PauseMs(APauseMs), Noise(ANoise) {}
    TByteFate Fate = TByteFate::Sound;
    double At = 0;        // where in the frame: a share of its bytes, in [0, 1)
    uint8_t Xor = 0;      // how a changed byte changes (never 0)
    int64_t PauseMs = 0;  // CutResumed: the pause; Silence: how long the line is silent
    uint64_t Noise = 0;   // Noise: the seed of the stray bytes
    bool operator==(const TByteFault&) const = default;
};

// What the link does to the Nth request (from 1) and its answers; or, with Push, to the Nth push.
struct TLinkFault {
    TLinkFault(int64_t ANth = 0, TLinkFate AFate = TLinkFate::Answered, double AWaits = 0,
               bool AInOrder = false)
        : Nth(ANth), Fate(AFate), Waits(AWaits), InOrder(AInOrder) {}
    int64_t Nth = 0;
    TLinkFate Fate = TLinkFate::Answered;
    double Waits = 0;      // Late: by how many waits
    bool InOrder = false;  // Late: the answers after it wait behind it
    TByteFault Answer;     // the bytes of its answers, or of the push
    TByteFault Request;    // its own bytes on their way (PayloadByte or Sound)
    bool Push = false;     // Nth counts the meter's pushes; only Answer applies
    bool fAny() const {
        return Fate != TLinkFate::Answered || Answer.Fate != TByteFate::Sound ||
               Request.Fate != TByteFate::Sound;
    }
};

class TLinkFaultDraw {
public:
    // ARatePercent: the share of requests hit, in percent; 0 draws it (2 to 10) from the seed.
    // AByteRatePercent the same for the bytes of frames; below 0: no byte faults.
    explicit TLinkFaultDraw(uint64_t ASeed, double ARatePercent = 0, double AByteRatePercent = 0);

    uint64_t Seed() const { return FSeed; }
    double RatePercent() const { return FRate * 100; }
    double ByteRatePercent() const { return FByteRate * 100; }
    // The fate of the next request, numbered from 1 in the order they were drawn, and of its bytes
    // and its answers' bytes.
    TLinkFault fNext();
    // What becomes of the next push of the meter, numbered from 1.
    TLinkFault fNextPush();

private:
    uint64_t fRaw();
    double fUnit();  // in [0, 1)
    TByteFault fDrawBytes(uint64_t& AState, bool ARequest) const;

    uint64_t FSeed;
    uint64_t FState;
    uint64_t FBytes;   // the answers' and requests' bytes
    uint64_t FPushes;  // the pushes' bytes
    double FRate;
    double FByteRate;
    int FBurstLeft = 0;
    int64_t FNth = 0;
    int64_t FPushNth = 0;
};

// "request lost", "late by 1.372 waits, in order", ...: the request's fate alone.
std::string fLinkFateText(const TLinkFault& AFault);
// "payload byte at 0.375 ^0x04", "cut at 0.500, the rest after 420 ms", "silent for 1200 ms, then a
// greeting", ...
std::string fByteFaultText(const TByteFault& AFault);
// The text back into the fault; false when it is not such a text.
bool fParseByteFault(const std::string& AText, TByteFault& AFault);
// "SEED[:RATE[:WAITMS[:BYTERATE]]]": RATE and BYTERATE in percent (0: drawn; BYTERATE "off": no
// byte faults), WAITMS the length of a wait. False when the text is not of that form, or a rate is
// outside 0..100 or the wait outside 1..600000 ms.
bool fParseLinkFaultSpec(const std::string& AText, uint64_t& ASeed, double& ARatePercent,
                         int64_t& AWaitMs, double& AByteRatePercent);
bool fParseLinkFaultSpec(const std::string& AText, uint64_t& ASeed, double& ARatePercent,
                         int64_t& AWaitMs);

// What went over the link: the requests with their fates, the answers as they reached the program.
struct TLinkEvent {
    enum class TKind : uint8_t { Send, Answer };
    TLinkEvent(TKind AKind = TKind::Send, int64_t AAtMs = 0, int64_t ARequest = 0, uint8_t ACmd = 0,
               TLinkFate AFate = TLinkFate::Answered, int64_t AWaitMs = 0, bool ARefusal = false,
               int64_t ADamagedAt = -1)
        : Kind(AKind),
          AtMs(AAtMs),
          Request(ARequest),
          Cmd(ACmd),
          Fate(AFate),
          WaitMs(AWaitMs),
          Refusal(ARefusal),
          DamagedAt(ADamagedAt) {}
    TKind Kind = TKind::Send;
    int64_t AtMs = 0;     // on the link's clock
    int64_t Request = 0;  // Send: its number; Answer: the request it answers
    uint8_t Cmd = 0;
    TLinkFate Fate = TLinkFate::Answered;  // Send: its fate
    int64_t WaitMs = 0;                    // Send: how long the program waits for its answer
    bool Refusal = false;                  // Answer: a refusal
    // Send: a byte of its payload was changed on its way, at this offset (-1: none); Answer: a
    // byte of its payload was changed and the frame still came whole.
    int64_t DamagedAt = -1;
};

// The requests lost on their way (or refused, their refusal lost on the line: not carried out and
// not answered all the same) while an answer of their command that is not theirs (no refusal)
// reached the program before it went on: after the request and before the next request of that
// command, at most its wait (plus AToleranceMs, for two clocks that see the same moment apart)
// after it.
std::vector<int64_t> fUnseenLosses(const std::vector<TLinkEvent>& ATrace, int64_t AToleranceMs = 0);

// How many first bytes of a request's payload the meter's answer gives back for the program to
// compare (SIZE_MAX: all): the organisation name (0x4B) and the access password (0x2B) as stored,
// the sensor model library (0xA8) as kept, the card's answers (0x70 to 0x72) naming the file, a
// file's bytes (0x73) with its name and where they begin but not how many were asked for (its
// first 19 bytes), and the head of the parameter sets (0xAA, 10 bytes). Every other write is
// acknowledged without its payload: the clock (0x20), the configuration blocks (0x2D, 0xA2, 0xA5,
// 0xA6, 0xA7, 0xAB), the calibration block and steps (0x65, 0x68) and the firmware (0x14, 0x17).
size_t fAckGivesBack(uint8_t ACmd);
// The damage no program can see on this protocol, which has no checksum:
// - a request whose payload had a byte changed on its way where the meter's acknowledgement does
//   not give that byte back (fAckGivesBack): the meter carried out what it received and said so;
// - an answer that came whole with a byte of its payload changed (a reply, a read's values, an
//   acknowledgement's echo): the program holds what came as what the meter sent.
// The requests of such damage, in the order of the trace. A soak relaxes, for a run that holds
// one, only what compares the meter's bytes with the program's (success over the result, the copy
// equal to the meter); a damaged byte the program could see stays a failure of the program.
std::vector<int64_t> fUnseenDamage(const std::vector<TLinkEvent>& ATrace);
