#include "uSimFaultLink.h"

#include <cmath>
#include <cstdio>

void TSimFaultLink::Start(uint64_t ASeed, double ARatePercent, int64_t AWaitMs) {
    FSeed = ASeed;
    FRate = ARatePercent;
    FWaitMs = AWaitMs;
    FDraw.emplace(ASeed, ARatePercent);
    char text[160];
    std::snprintf(text, sizeof text,
                  "link faults on: seed %llu, %.2f %% of the requests, a wait %lld ms",
                  static_cast<unsigned long long>(ASeed), FDraw->RatePercent(),
                  static_cast<long long>(AWaitMs));
    if (FLog) FLog(text);
}

TLinkFault TSimFaultLink::fOnRequest(uint8_t ACmd, const std::string& AName, int64_t& ARequest) {
    ARequest = 0;
    if (!FDraw) return {};
    TLinkFault f = FDraw->fNext();
    ARequest = f.Nth;
    (void)ACmd;
    if (FLog) FLog("link #" + std::to_string(f.Nth) + " " + AName + ": " + fLinkFateText(f));
    return f;
}

void TSimFaultLink::pOnAnswer(int64_t ARequest, uint8_t ACmd, bool ARefusal) const {
    if (ARequest == 0 || !FLog) return;
    char text[64];
    std::snprintf(text, sizeof text, "link answer #%lld 0x%02X%s", static_cast<long long>(ARequest),
                  ACmd, ARefusal ? " refused" : "");
    FLog(text);
}

TSimFaultLink::Clock::duration TSimFaultLink::fLateBy(const TLinkFault& AFault) const {
    return std::chrono::microseconds(std::llround(AFault.Waits * double(FWaitMs) * 1000.0));
}

bool TSimFaultLink::fControl(const std::string& AArg, std::string& AError) {
    if (AArg == "off") {
        Stop();
        return true;
    }
    if (AArg == "on") {
        Start(FSeed, FRate, FWaitMs);
        return true;
    }
    uint64_t seed = 0;
    double rate = 0;
    int64_t wait = FWaitMs;
    if (!fParseLinkFaultSpec(AArg, seed, rate, wait)) {
        AError = "link-faults takes on, off or SEED[:RATE[:WAITMS]]";
        return false;
    }
    Start(seed, rate, wait);
    return true;
}
