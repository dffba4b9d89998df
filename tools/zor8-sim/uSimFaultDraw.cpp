/*
 * Draws from one seed what a misbehaving link does to each request, to its answers and to each
 * push, and turns these faults into text and back. TLinkFaultDraw keeps three splitmix64 states:
 * FState for request fates and bursts, FBytes for answer and request bytes, and FPushes for push
 * bytes. Drawing one kind of fault therefore never shifts another. fParseLinkFaultSpec reads the
 * run's spec. fUnseenLosses and fUnseenDamage scan a recorded trace for faults the program could
 * not detect.
 */
#include "uSimFaultDraw.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
uint64_t Mix(uint64_t& AState) {
    uint64_t z = (AState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr double kMeanBurst = 2.5;  // bursts of 1 to 4 requests

// Keeps the top 53 bits, so every value is a multiple of 2^-53 in [0, 1) and never reaches 1.
double Unit(uint64_t& AState) {
    return double(Mix(AState) >> 11) * 0x1.0p-53;
}

// The byte fates of a frame, by weight: damage is most common, a silent line the rarest.
struct TByteWeight {
    TByteFate Fate;
    double Weight;
};
// The weights sum to 11.5; fDrawBytes picks among them with one uniform draw scaled to that total.
constexpr TByteWeight kByteFates[] = {
    {TByteFate::HeadByte, 2},   {TByteFate::PayloadByte, 3}, {TByteFate::CutResumed, 1.5},
    {TByteFate::CutForever, 1}, {TByteFate::Split, 1},       {TByteFate::Noise, 1.5},
    {TByteFate::Stale, 1},      {TByteFate::Silence, 0.5},
};

const char* ByteFateName(TByteFate AFate) {
    switch (AFate) {
        case TByteFate::Sound:
            return "sound";
        case TByteFate::HeadByte:
            return "head byte";
        case TByteFate::PayloadByte:
            return "payload byte";
        case TByteFate::CutResumed:
            return "cut";
        case TByteFate::CutForever:
            return "cut for good";
        case TByteFate::Split:
            return "split byte by byte";
        case TByteFate::Noise:
            return "noise";
        case TByteFate::Stale:
            return "a stale frame before it";
        case TByteFate::Silence:
            return "silent";
    }
    return "?";
}

}  // namespace

// FBytes and FPushes start from the seed XORed with fixed constants, so the three streams differ
// while all still follow from ASeed.
TLinkFaultDraw::TLinkFaultDraw(uint64_t ASeed, double ARatePercent, double AByteRatePercent)
    : FSeed(ASeed),
      FState(ASeed),
      FBytes(ASeed ^ 0xB17E5B17E5B17E5BULL),
      FPushes(ASeed ^ 0x9E5B9E5B9E5B9E5BULL) {
    // The rate is drawn even when one is given, so FState's sequence, and every request fate after
    // it, depends on the seed alone.
    const double drawn = 0.02 + 0.08 * fUnit();
    FRate = ARatePercent > 0 ? ARatePercent / 100 : drawn;
    // FBytes is drawn from in the same way. A negative byte rate turns byte faults off, and 0
    // keeps the drawn share of 0.02 to 0.10.
    const double bytesDrawn = 0.02 + 0.08 * Unit(FBytes);
    FByteRate = AByteRatePercent < 0   ? 0
                : AByteRatePercent > 0 ? AByteRatePercent / 100
                                       : bytesDrawn;
}

// Returns a Sound fault unless hit falls below the byte rate. A request can only get PayloadByte.
// At, Xor, and PauseMs or Noise depending on the fate, come from the draws already taken.
TByteFault TLinkFaultDraw::fDrawBytes(uint64_t& AState, bool ARequest) const {
    // Every frame draws the same count of numbers, hit or not: what becomes of its bytes depends
    // on the seed and its number alone.
    const double hit = Unit(AState);
    const double kind = Unit(AState);
    const double at = Unit(AState);
    const double change = Unit(AState);
    const double pause = Unit(AState);
    const uint64_t noise = Mix(AState);
    TByteFault f;
    // A request's payload is hit at a fifth of the rate: most damage it does is of the kind no
    // program can see, and a run with some would leave the rest of its checks out.
    if (hit >= (ARequest ? FByteRate / 5 : FByteRate)) return f;
    if (ARequest) {
        f.Fate = TByteFate::PayloadByte;
    } else {
        // With kind 0.3, pick is 3.45. It passes HeadByte (2), leaving 1.45, which is under
        // PayloadByte's 3, so PayloadByte is chosen.
        double total = 0;
        for (const TByteWeight& w : kByteFates) total += w.Weight;
        double pick = kind * total;
        // Preset to the last fate for the case where rounding leaves pick above every weight.
        f.Fate = kByteFates[std::size(kByteFates) - 1].Fate;
        for (const TByteWeight& w : kByteFates) {
            if (pick < w.Weight) {
                f.Fate = w.Fate;
                break;
            }
            pick -= w.Weight;
        }
    }
    f.At = at;
    // change is below 1, so Xor is 1 to 255 and a hit always alters its byte.
    f.Xor = uint8_t(1 + int(change * 255));
    // Cut pauses are 20 to 999 ms and silences 150 to 2999 ms.
    if (f.Fate == TByteFate::CutResumed) f.PauseMs = 20 + int64_t(pause * 980);
    if (f.Fate == TByteFate::Silence) f.PauseMs = 150 + int64_t(pause * 2850);
    if (f.Fate == TByteFate::Noise) f.Noise = noise;
    return f;
}

uint64_t TLinkFaultDraw::fRaw() {
    return Mix(FState);
}

double TLinkFaultDraw::fUnit() {
    return double(fRaw() >> 11) * 0x1.0p-53;
}

// Draws five numbers and both byte faults for every request, then applies a fate only inside a
// burst. A burst starts with chance FRate / 2.5 when none is running and lasts 1 to 4 requests,
// this one included.
TLinkFault TLinkFaultDraw::fNext() {
    TLinkFault f;
    f.Nth = ++FNth;
    // Every request draws the same count of numbers, hit or not: a fate depends on the seed and
    // the request's number alone.
    const double start = fUnit();
    const double length = fUnit();
    const double kind = fUnit();
    const double late = fUnit();
    const double order = fUnit();
    // Answer is drawn before Request, both from FBytes, so each request takes twelve numbers from
    // that stream.
    f.Answer = fDrawBytes(FBytes, false);
    f.Request = fDrawBytes(FBytes, true);
    if (FBurstLeft == 0 && start < FRate / kMeanBurst) FBurstLeft = 1 + int(length * 4);
    if (FBurstLeft == 0) return f;
    --FBurstLeft;
    static constexpr TLinkFate kFates[] = {TLinkFate::RequestLost, TLinkFate::AnswerLost,
                                           TLinkFate::Late, TLinkFate::Doubled, TLinkFate::Refused};
    // kind is below 1, so the index is 0 to 4, and each of the five fates is equally likely.
    f.Fate = kFates[int(kind * 5)];
    if (f.Fate == TLinkFate::Late) {
        f.Waits = 0.5 + 2.5 * late;
        f.InOrder = order < 0.5;
    }
    return f;
}

// A push draws only its answer bytes, from FPushes, and never gets a link fate.
TLinkFault TLinkFaultDraw::fNextPush() {
    TLinkFault f;
    f.Nth = ++FPushNth;
    f.Push = true;
    f.Answer = fDrawBytes(FPushes, false);
    return f;
}

std::string fLinkFateText(const TLinkFault& AFault) {
    switch (AFault.Fate) {
        case TLinkFate::Answered:
            return "answered";
        case TLinkFate::RequestLost:
            return "request lost";
        case TLinkFate::AnswerLost:
            return "answer lost";
        case TLinkFate::Doubled:
            return "answer doubled";
        case TLinkFate::Refused:
            return "refused";
        case TLinkFate::Late:
            // Late leaves the switch to get the formatted text, such as "late by 1.372 waits,
            // overtaken".
            break;
    }
    char text[80];
    std::snprintf(text, sizeof text, "late by %.3f waits, %s", AFault.Waits,
                  AFault.InOrder ? "in order" : "overtaken");
    return text;
}

std::string fByteFaultText(const TByteFault& AFault) {
    char text[120];
    switch (AFault.Fate) {
        case TByteFate::HeadByte:
        case TByteFate::PayloadByte:
            std::snprintf(text, sizeof text, "%s at %.4f ^0x%02X", ByteFateName(AFault.Fate),
                          AFault.At, AFault.Xor);
            return text;
        case TByteFate::CutResumed:
            std::snprintf(text, sizeof text, "cut at %.4f, the rest after %lld ms", AFault.At,
                          static_cast<long long>(AFault.PauseMs));
            return text;
        case TByteFate::CutForever:
            std::snprintf(text, sizeof text, "cut for good at %.4f", AFault.At);
            return text;
        case TByteFate::Noise:
            std::snprintf(text, sizeof text, "noise %016llX before it",
                          static_cast<unsigned long long>(AFault.Noise));
            return text;
        case TByteFate::Silence:
            std::snprintf(text, sizeof text, "silent for %lld ms, then a greeting",
                          static_cast<long long>(AFault.PauseMs));
            return text;
        default:
            return ByteFateName(AFault.Fate);
    }
}

// Tries each form that fByteFaultText writes, in turn. %n stores how many characters matched, and
// whole() accepts only a match that used the entire text, so trailing words fail. %2X reads at
// most two hex digits. At is printed with four decimals, so a parsed fault can differ from the
// drawn one in At's later digits.
bool fParseByteFault(const std::string& AText, TByteFault& AFault) {
    TByteFault f;
    unsigned x = 0;
    long long ms = 0;
    unsigned long long noise = 0;
    double at = 0;
    int used = 0;
    auto whole = [&] { return used > 0 && size_t(used) == AText.size(); };
    if (std::sscanf(AText.c_str(), "head byte at %lf ^0x%2X%n", &at, &x, &used) == 2 && whole())
        f = TByteFault(TByteFate::HeadByte, at, uint8_t(x));
    else if (std::sscanf(AText.c_str(), "payload byte at %lf ^0x%2X%n", &at, &x, &used) == 2 &&
             whole())
        f = TByteFault(TByteFate::PayloadByte, at, uint8_t(x));
    else if (std::sscanf(AText.c_str(), "cut at %lf, the rest after %lld ms%n", &at, &ms, &used) ==
                 2 &&
             whole())
        f = TByteFault(TByteFate::CutResumed, at, 0, ms);
    else if (std::sscanf(AText.c_str(), "cut for good at %lf%n", &at, &used) == 1 && whole())
        f = TByteFault(TByteFate::CutForever, at);
    else if (std::sscanf(AText.c_str(), "noise %16llX before it%n", &noise, &used) == 1 && whole())
        f = TByteFault(TByteFate::Noise, 0, 0, 0, noise);
    else if (std::sscanf(AText.c_str(), "silent for %lld ms, then a greeting%n", &ms, &used) == 1 &&
             whole())
        f = TByteFault(TByteFate::Silence, 0, 0, ms);
    else if (AText == ByteFateName(TByteFate::Split))
        f.Fate = TByteFate::Split;
    else if (AText == ByteFateName(TByteFate::Stale))
        f.Fate = TByteFate::Stale;
    else
        return false;
    // A zero Xor would leave the byte unchanged, so such a text is refused.
    if ((f.Fate == TByteFate::HeadByte || f.Fate == TByteFate::PayloadByte) && f.Xor == 0)
        return false;
    // The negated test also refuses a NaN At.
    if (!(f.At >= 0 && f.At < 1) || f.PauseMs < 0) return false;
    AFault = f;
    return true;
}

bool fParseLinkFaultSpec(const std::string& AText, uint64_t& ASeed, double& ARatePercent,
                         int64_t& AWaitMs) {
    double bytes = 0;
    return fParseLinkFaultSpec(AText, ASeed, ARatePercent, AWaitMs, bytes);
}

// Splits the text at up to three colons, and checks each part after the seed only when its colon
// is present. "42:5:2000:off" gives seed 42, rate 5, a 2000 ms wait and byte rate -1. "42" gives
// both rates 0 and leaves AWaitMs as it was.
bool fParseLinkFaultSpec(const std::string& AText, uint64_t& ASeed, double& ARatePercent,
                         int64_t& AWaitMs, double& AByteRatePercent) {
    const size_t a = AText.find(':');
    const size_t b = a == std::string::npos ? a : AText.find(':', a + 1);
    const size_t c = b == std::string::npos ? b : AText.find(':', b + 1);
    const std::string seed = AText.substr(0, a);
    // Only decimal digits are accepted for the seed, so signs and spaces that strtoull would take
    // are refused.
    if (seed.empty() || seed.find_first_not_of("0123456789") != std::string::npos) return false;
    char* end = nullptr;
    ASeed = std::strtoull(seed.c_str(), &end, 10);
    ARatePercent = 0;
    if (a != std::string::npos) {
        const std::string rate = AText.substr(a + 1, b == std::string::npos ? b : b - a - 1);
        ARatePercent = std::strtod(rate.c_str(), &end);
        // *end catches trailing text, and !(x >= 0) also rejects NaN.
        if (rate.empty() || *end || !(ARatePercent >= 0) || ARatePercent > 100) return false;
    }
    if (b != std::string::npos) {
        const std::string wait = AText.substr(b + 1, c == std::string::npos ? c : c - b - 1);
        const long long ms = std::strtoll(wait.c_str(), &end, 10);
        if (wait.empty() || *end || ms < 1 || ms > 600000) return false;
        AWaitMs = ms;
    }
    AByteRatePercent = 0;
    if (c != std::string::npos) {
        const std::string bytes = AText.substr(c + 1);
        if (bytes == "off") {
            AByteRatePercent = -1;
        } else {
            AByteRatePercent = std::strtod(bytes.c_str(), &end);
            if (bytes.empty() || *end || !(AByteRatePercent >= 0) || AByteRatePercent > 100)
                return false;
        }
    }
    return true;
}

// Handles each Send that was lost, or was refused with no refusal answer anywhere in the trace. It
// scans the later events up to send time plus wait plus tolerance. A Send of the same command ends
// the scan. The first answer of that command that is neither a refusal nor the request's own
// records the request, once. Sent at 1000 ms with a 2000 ms wait and 50 ms tolerance, the window
// ends at 3050 ms.
std::vector<int64_t> fUnseenLosses(const std::vector<TLinkEvent>& ATrace, int64_t AToleranceMs) {
    std::vector<int64_t> unseen;
    // A refused request whose refusal never reached the program is lost as far as it can tell.
    auto refusalCame = [&](int64_t ARequest) {
        return std::any_of(ATrace.begin(), ATrace.end(), [&](const TLinkEvent& E) {
            return E.Kind == TLinkEvent::TKind::Answer && E.Request == ARequest && E.Refusal;
        });
    };
    for (size_t i = 0; i < ATrace.size(); ++i) {
        const TLinkEvent& lost = ATrace[i];
        if (lost.Kind != TLinkEvent::TKind::Send) continue;
        if (lost.Fate != TLinkFate::RequestLost &&
            !(lost.Fate == TLinkFate::Refused && !refusalCame(lost.Request)))
            continue;
        const int64_t until = lost.AtMs + lost.WaitMs + AToleranceMs;
        for (size_t j = i + 1; j < ATrace.size() && ATrace[j].AtMs <= until; ++j) {
            const TLinkEvent& e = ATrace[j];
            if (e.Cmd != lost.Cmd) continue;
            if (e.Kind == TLinkEvent::TKind::Send) break;  // the program went on
            if (e.Refusal || e.Request == lost.Request) continue;
            unseen.push_back(lost.Request);
            break;
        }
    }
    return unseen;
}

// fUnseenDamage uses this count: a changed request byte at an offset below it comes back in the
// answer, where the program can compare it.
size_t fAckGivesBack(uint8_t ACmd) {
    switch (ACmd) {
        case 0x2B:  // the access password
        case 0x4B:  // the organisation name
        case 0x70:  // the card: the file deleted
        case 0x71:
        case 0x72:  // the file named
        case 0xA8:  // the sensor model library
            return SIZE_MAX;
        case 0x73:  // the file named and where its bytes begin (the count asked for is not)
            return 19;
        case 0xAA:  // the parameter sets' head
            return 10;
        default:
            return 0;
    }
}

// Every damaged answer is recorded. A damaged Send is skipped only when its offset is below
// fAckGivesBack for its command. A 0x73 request damaged at 5 is skipped and one damaged at 20 is
// recorded; a 0x20 request is recorded at any offset.
std::vector<int64_t> fUnseenDamage(const std::vector<TLinkEvent>& ATrace) {
    std::vector<int64_t> unseen;
    for (const TLinkEvent& e : ATrace) {
        if (e.DamagedAt < 0) continue;
        if (e.Kind == TLinkEvent::TKind::Send && size_t(e.DamagedAt) < fAckGivesBack(e.Cmd))
            continue;
        unseen.push_back(e.Request);
    }
    return unseen;
}
