/*
 * Applies link faults in the simulated meter and logs each one. Start builds a TLinkFaultDraw and
 * clears any pending answer faults. Until then FDraw is empty, requests get number 0 and no fault,
 * and the log calls skip request 0. fOnRequest draws each request's fault and keeps its answer
 * bytes by request number until fTakeAnswerBytes takes them once. fControl switches faults on or
 * off, or restarts them, from a text command.
 */
#include "uSimFaultLink.h"

#include <cmath>
#include <cstdio>

void TSimFaultLink::Start(uint64_t ASeed, double ARatePercent, int64_t AWaitMs,
                          double AByteRatePercent) {
    FSeed = ASeed;
    FRate = ARatePercent;
    FByteRate = AByteRatePercent;
    FWaitMs = AWaitMs;
    // Re-emplacing the draw restarts request and push numbering from 1 and resets all three
    // streams.
    FDraw.emplace(ASeed, ARatePercent, AByteRatePercent);
    FAnswerBytes.clear();
    char text[200];
    std::snprintf(text, sizeof text,
                  "link faults on: seed %llu, %.2f %% of the requests, %.2f %% of the frames' "
                  "bytes, a wait %lld ms",
                  static_cast<unsigned long long>(ASeed), FDraw->RatePercent(),
                  FDraw->ByteRatePercent(), static_cast<long long>(AWaitMs));
    if (FLog) FLog(text);
}

TLinkFault TSimFaultLink::fOnRequest(uint8_t ACmd, const std::string& AName, int64_t& ARequest,
                                     bool ASilent) {
    ARequest = 0;
    if (!FDraw) return {};
    TLinkFault f = FDraw->fNext();
    ARequest = f.Nth;
    (void)ACmd;
    // A silent line still uses up the request's draw, which keeps later numbers and fates in step.
    // The draw is then replaced by a lost request whose bytes are sound.
    if (ASilent) f = TLinkFault(f.Nth, TLinkFate::RequestLost);
    // Only faulted answers are stored, so fTakeAnswerBytes returns Sound for every other request.
    if (f.Answer.Fate != TByteFate::Sound) FAnswerBytes[f.Nth] = f.Answer;
    std::string text = "link #" + std::to_string(f.Nth) + " " + AName + ": " + fLinkFateText(f);
    if (ASilent) text += " (the line is silent)";
    if (f.Answer.Fate != TByteFate::Sound) text += "; answer: " + fByteFaultText(f.Answer);
    if (f.Request.Fate != TByteFate::Sound) text += "; request: " + fByteFaultText(f.Request);
    if (FLog) FLog(text);
    return f;
}

// Erasing the entry makes each request's answer fault apply once.
TByteFault TSimFaultLink::fTakeAnswerBytes(int64_t ARequest) {
    const auto it = FAnswerBytes.find(ARequest);
    if (it == FAnswerBytes.end()) return {};
    const TByteFault f = it->second;
    FAnswerBytes.erase(it);
    return f;
}

TByteFault TSimFaultLink::fOnPush(uint8_t ACmd, const std::string& AName) {
    if (!FDraw) return {};
    const TLinkFault f = FDraw->fNextPush();
    (void)ACmd;
    if (f.Answer.Fate != TByteFate::Sound && FLog)
        FLog("link push #" + std::to_string(f.Nth) + " " + AName + ": " + fByteFaultText(f.Answer));
    return f.Answer;
}

void TSimFaultLink::pOnAnswer(int64_t ARequest, uint8_t ACmd, bool ARefusal,
                              const TByteFault& ABytes, int64_t ADamagedAt) const {
    if (ARequest == 0 || !FLog) return;
    char text[96];
    std::snprintf(text, sizeof text, "link answer #%lld 0x%02X%s", static_cast<long long>(ARequest),
                  ACmd, ARefusal ? " refused" : "");
    std::string line = text;
    // How long a host keeps a frame waiting for its rest, at the least (a floor and the line's
    // time), with a margin: a longer pause loses the frame.
    constexpr int64_t kHostWaitsMs = 400;
    const int64_t at = ADamagedAt;
    // These are logged as lost: a frame cut for good, a silence, a change at offset 0, 1 or 7, or
    // a cut whose pause exceeds kHostWaitsMs. Other changes are logged with their offset, other
    // cuts as cut, and a sound frame with nothing added.
    if (ABytes.Fate == TByteFate::CutForever || ABytes.Fate == TByteFate::Silence || at == 0 ||
        at == 1 || at == 7 ||
        (ABytes.Fate == TByteFate::CutResumed && ABytes.PauseMs > kHostWaitsMs))
        line += " lost on the line";
    else if (at >= 0)
        line += " damaged at " + std::to_string(at);
    else if (ABytes.Fate == TByteFate::CutResumed)
        line += " cut";
    FLog(line);
}

void TSimFaultLink::pOnStale(int64_t ARequest, uint8_t ACmd) const {
    if (ARequest == 0 || !FLog) return;
    char text[96];
    std::snprintf(text, sizeof text, "link answer #%lld 0x%02X again (a stale copy)",
                  static_cast<long long>(ARequest), ACmd);
    FLog(text);
}

TSimFaultLink::Clock::duration TSimFaultLink::fLateBy(const TLinkFault& AFault) const {
    // Gives Waits times the wait, in microseconds: 1.372 waits of 2000 ms give 2,744,000 µs.
    return std::chrono::microseconds(std::llround(AFault.Waits * double(FWaitMs) * 1000.0));
}

bool TSimFaultLink::fControl(const std::string& AArg, std::string& AError) {
    if (AArg == "off") {
        Stop();
        return true;
    }
    if (AArg == "on") {
        // Restarts from the last seed and rates, so the fates repeat from request 1.
        Start(FSeed, FRate, FWaitMs, FByteRate);
        return true;
    }
    uint64_t seed = 0;
    double rate = 0, bytes = 0;
    // Starts from the current wait, so a spec without WAITMS keeps it.
    int64_t wait = FWaitMs;
    if (!fParseLinkFaultSpec(AArg, seed, rate, wait, bytes)) {
        AError = "link-faults takes on, off or SEED[:RATE[:WAITMS[:BYTERATE]]]";
        return false;
    }
    Start(seed, rate, wait, bytes);
    return true;
}
