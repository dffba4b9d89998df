/*
 * Delays frames sent while the simulated meter handles a write: pBeginWrite sets a due time, fHold
 * queues each frame from then on, and pFlush sends queued frames in order once due. pRelease frees
 * an answer held indefinitely through HoldCmd and HoldNth.
 */
#include "uSimStrict.h"

#include <algorithm>

void TSimStrict::pBeginWrite(uint8_t ACode, const std::string& ACmd, Clock::time_point ANow) {
    if (!Enabled) return;
    const auto waiting = std::find_if(FHeld.begin(), FHeld.end(),
                                      [](const THeld& H) { return !H.AnswerTo.empty(); });
    if (waiting != FHeld.end() && FLog)
        FLog("strict: write " + ACmd + " arrived before " + waiting->AnswerTo +
             " was acknowledged");
    FInWrite = true;
    FWriteCmd = ACmd;
    // Never earlier than the last held frame, so answers leave in queue order.
    FWriteDue = std::max(ANow + Delay, FHeld.empty() ? ANow : FHeld.back().Due);
    // A HoldCmd of -1 never equals a byte code, so then no write is held.
    if (ACode == HoldCmd && ++FHoldSeen == HoldNth) {
        FWriteDue = Clock::time_point::max();
        if (FLog) FLog("the answer to " + ACmd + " waits until send-late");
    }
}

bool TSimStrict::fHold(const QByteArray& AFrame) {
    if (!Enabled) return false;
    if (FInWrite) {
        FHeld.push_back({FWriteDue, AFrame, FWriteCmd});
        return true;
    }
    if (FHeld.empty()) return false;
    // Nothing overtakes a held answer.
    FHeld.push_back({FHeld.back().Due, AFrame, std::string()});
    return true;
}

void TSimStrict::pFlush(Clock::time_point ANow,
                        const std::function<void(const QByteArray&)>& ASend) {
    // Stops at the first frame not yet due, even if a later one is, keeping order.
    while (!FHeld.empty() && FHeld.front().Due <= ANow) {
        const QByteArray frame = FHeld.front().Frame;
        FHeld.pop_front();
        if (ASend) ASend(frame);
    }
}

TSimStrict::Clock::time_point TSimStrict::fNextDue() const {
    return FHeld.empty() ? Clock::time_point::max() : FHeld.front().Due;
}

bool TSimStrict::pRelease(Clock::time_point ANow) {
    bool released = false;
    for (THeld& h : FHeld)
        if (h.Due == Clock::time_point::max()) {
            h.Due = ANow;
            released = true;
        }
    if (FInWrite && FWriteDue == Clock::time_point::max()) FWriteDue = ANow;
    return released;
}
