#include "uSimFaultDraw.h"

#include <cstdio>
#include <cstdlib>

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
uint64_t Mix(uint64_t& AState) {
    uint64_t z = (AState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr double kMeanBurst = 2.5;  // bursts of 1 to 4 requests

}  // namespace

TLinkFaultDraw::TLinkFaultDraw(uint64_t ASeed, double ARatePercent) : FSeed(ASeed), FState(ASeed) {
    const double drawn = 0.02 + 0.08 * fUnit();
    FRate = ARatePercent > 0 ? ARatePercent / 100 : drawn;
}

uint64_t TLinkFaultDraw::fRaw() {
    return Mix(FState);
}

double TLinkFaultDraw::fUnit() {
    return double(fRaw() >> 11) * 0x1.0p-53;
}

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
    if (FBurstLeft == 0 && start < FRate / kMeanBurst) FBurstLeft = 1 + int(length * 4);
    if (FBurstLeft == 0) return f;
    --FBurstLeft;
    static constexpr TLinkFate kFates[] = {TLinkFate::RequestLost, TLinkFate::AnswerLost,
                                           TLinkFate::Late, TLinkFate::Doubled, TLinkFate::Refused};
    f.Fate = kFates[int(kind * 5)];
    if (f.Fate == TLinkFate::Late) {
        f.Waits = 0.5 + 2.5 * late;
        f.InOrder = order < 0.5;
    }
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
            break;
    }
    char text[80];
    std::snprintf(text, sizeof text, "late by %.3f waits, %s", AFault.Waits,
                  AFault.InOrder ? "in order" : "overtaken");
    return text;
}

bool fParseLinkFaultSpec(const std::string& AText, uint64_t& ASeed, double& ARatePercent,
                         int64_t& AWaitMs) {
    const size_t a = AText.find(':');
    const size_t b = a == std::string::npos ? a : AText.find(':', a + 1);
    const std::string seed = AText.substr(0, a);
    if (seed.empty() || seed.find_first_not_of("0123456789") != std::string::npos) return false;
    char* end = nullptr;
    ASeed = std::strtoull(seed.c_str(), &end, 10);
    ARatePercent = 0;
    if (a != std::string::npos) {
        const std::string rate = AText.substr(a + 1, b == std::string::npos ? b : b - a - 1);
        ARatePercent = std::strtod(rate.c_str(), &end);
        if (rate.empty() || *end || !(ARatePercent >= 0) || ARatePercent > 100) return false;
    }
    if (b != std::string::npos) {
        const std::string wait = AText.substr(b + 1);
        const long long ms = std::strtoll(wait.c_str(), &end, 10);
        if (wait.empty() || *end || ms < 1 || ms > 600000) return false;
        AWaitMs = ms;
    }
    return true;
}

std::vector<int64_t> fUnseenLosses(const std::vector<TLinkEvent>& ATrace, int64_t AToleranceMs) {
    std::vector<int64_t> unseen;
    for (size_t i = 0; i < ATrace.size(); ++i) {
        const TLinkEvent& lost = ATrace[i];
        if (lost.Kind != TLinkEvent::TKind::Send || lost.Fate != TLinkFate::RequestLost) continue;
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
