/*
 * Each holder has a map from command and echo to a count of owed answers, plus the times of the
 * last sending, answer and give-up. Sent and Came move the count up and down. The time questions
 * fold a holder's entries into one remaining time. HandOver, TakeOver and Adopt move entries
 * between holders and between objects, with kNobody holding the answers that no chain waits for.
 */
#include "uOwedAnswers.h"

#include <algorithm>

// The non-const lookup reuses the const one, and the entry it returns belongs to this non-const
// object.
TOwedAnswers::TOwed* TOwedAnswers::pFind(THolder AHolder, uint8_t ACmd, int AEcho) {
    return const_cast<TOwed*>(fFind(AHolder, ACmd, AEcho));
}

const TOwedAnswers::TOwed* TOwedAnswers::fFind(THolder AHolder, uint8_t ACmd, int AEcho) const {
    const auto holder = FByHolder.find(AHolder);
    if (holder == FByHolder.end()) return nullptr;
    const auto it = holder->second.find({ACmd, AEcho});
    return it == holder->second.end() ? nullptr : &it->second;
}

void TOwedAnswers::pAdd(TEntries& AInto, const TKey& AKey, const TOwed& AFrom) {
    // A count that is not positive adds no entry, so handing over an answered command leaves
    // nothing behind. Counts add and each time takes the later one, so an entry sent at 1000
    // merged into one sent at 1200 keeps 1200.
    if (AFrom.Count <= 0) return;
    TOwed& to = AInto[AKey];
    to.Count += AFrom.Count;
    to.SinceMs = std::max(to.SinceMs, AFrom.SinceMs);
    to.WaitMs = std::max(to.WaitMs, AFrom.WaitMs);
    to.SentMs = std::max(to.SentMs, AFrom.SentMs);
}

void TOwedAnswers::Sent(THolder AHolder, uint8_t ACmd, qint64 ANowMs, int AWaitMs, int AEcho) {
    // operator[] creates the entry on the first sending, and from then on Knows is true.
    TOwed& owed = FByHolder[AHolder][{ACmd, AEcho}];
    ++owed.Count;
    owed.SinceMs = ANowMs;
    owed.WaitMs = AWaitMs;
    owed.SentMs = ANowMs;
}

bool TOwedAnswers::Came(THolder AHolder, uint8_t ACmd, qint64 ANowMs, int AEcho) {
    TOwed* owed = pFind(AHolder, ACmd, AEcho);
    if (!owed) return false;
    const bool was = owed->Count > 0;
    if (was) --owed->Count;
    // The wait restarts whenever the entry exists, even when nothing was owed.
    owed->SinceMs = ANowMs;
    return was;
}

void TOwedAnswers::Heard(uint8_t ACmd) {
    // Only the entry without an echo is counted down, so echo-keyed answers owed to nobody stay as
    // they are.
    TOwed* owed = pFind(kNobody, ACmd, kAnyEcho);
    if (owed && owed->Count > 0) --owed->Count;
}

int TOwedAnswers::Count(THolder AHolder, uint8_t ACmd, int AEcho) const {
    const TOwed* owed = fFind(AHolder, ACmd, AEcho);
    return owed ? owed->Count : 0;
}

bool TOwedAnswers::Knows(THolder AHolder, uint8_t ACmd) const {
    return fFind(AHolder, ACmd, kAnyEcho) != nullptr;
}

bool TOwedAnswers::OwesAny(THolder AHolder) const {
    const auto holder = FByHolder.find(AHolder);
    if (holder == FByHolder.end()) return false;
    return std::any_of(holder->second.begin(), holder->second.end(),
                       [](const auto& AEntry) { return AEntry.second.Count > 0; });
}

qint64 TOwedAnswers::WaitLeftMs(THolder AHolder, qint64 ANowMs) const {
    qint64 wait = 0;
    if (const auto holder = FByHolder.find(AHolder); holder != FByHolder.end())
        for (const auto& [key, owed] : holder->second)
            if (owed.Count > 0) wait = std::max(wait, owed.WaitMs - (ANowMs - owed.SinceMs));
    return wait;
}

qint64 TOwedAnswers::WaitLeftMs(THolder AHolder, uint8_t ACmd, int AWaitMs, qint64 ANowMs) const {
    const TOwed* owed = fFind(AHolder, ACmd, kAnyEcho);
    if (!owed || owed->Count <= 0) return 0;
    return std::max<qint64>(0, AWaitMs - (ANowMs - owed->SinceMs));
}

qint64 TOwedAnswers::DrainLeftMs(THolder AHolder, qint64 ANowMs) const {
    const auto holder = FByHolder.find(AHolder);
    if (holder == FByHolder.end() || holder->second.empty()) return 0;
    const TOwed* last = nullptr;
    // The entry with the latest SentMs wins whether or not anything is still owed for it, and on
    // equal times the first in key order is kept.
    for (const auto& [key, owed] : holder->second)
        if (!last || owed.SentMs > last->SentMs) last = &owed;
    return std::max<qint64>(0, last->WaitMs - (ANowMs - last->SentMs));
}

qint64 TOwedAnswers::fLifeEndMs(const TOwed& AOwed) {
    // A sending at 1000 with WaitMs 200 gives 1000 + 3 × 200 + 100 = 1700.
    return AOwed.SentMs + qint64(kAnswerLifeWaits) * AOwed.WaitMs + AOwed.WaitMs / 2;
}

qint64 TOwedAnswers::LifeLeftMs(THolder AHolder, qint64 ANowMs) const {
    qint64 left = 0;
    if (const auto holder = FByHolder.find(AHolder); holder != FByHolder.end())
        for (const auto& [key, owed] : holder->second)
            if (owed.Count != 0) left = std::max(left, fLifeEndMs(owed) - ANowMs);
    return left;
}

std::optional<qint64> TOwedAnswers::LastLifeLeftMs(THolder AHolder, uint8_t ACmd,
                                                   qint64 ANowMs) const {
    const TOwed* owed = fFind(AHolder, ACmd, kAnyEcho);
    if (!owed) return std::nullopt;
    // Unlike LifeLeftMs this result is not clamped, so a negative value tells how long ago the
    // life ended.
    return fLifeEndMs(*owed) - ANowMs;
}

void TOwedAnswers::WriteOff(THolder AHolder) {
    if (const auto holder = FByHolder.find(AHolder); holder != FByHolder.end())
        for (auto& [key, owed] : holder->second) owed.Count = 0;
}

void TOwedAnswers::WriteOff(THolder AHolder, uint8_t ACmd) {
    // operator[] creates a missing entry, so Knows turns true even for a command never sent.
    FByHolder[AHolder][{ACmd, kAnyEcho}].Count = 0;
}

void TOwedAnswers::OweOneMore(THolder AHolder, uint8_t ACmd, qint64 ANowMs) {
    TOwed& owed = FByHolder[AHolder][{ACmd, kAnyEcho}];
    ++owed.Count;
    owed.SinceMs = ANowMs;
}

void TOwedAnswers::OweAtLeastOne(THolder AHolder, uint8_t ACmd) {
    TOwed& owed = FByHolder[AHolder][{ACmd, kAnyEcho}];
    // SinceMs is left as it was.
    owed.Count = std::max(owed.Count, 1);
}

void TOwedAnswers::GaveUp(THolder AHolder, uint8_t ACmd, qint64 ANowMs) {
    TOwed* owed = pFind(AHolder, ACmd, kAnyEcho);
    if (owed && owed->Count > 0) owed->SinceMs = ANowMs;
}

int TOwedAnswers::TakeOver(THolder AHolder, uint8_t ACmd) {
    const auto nobody = FByHolder.find(kNobody);
    // Nobody's entry is erased even when its count is not positive, and only the entry without an
    // echo is taken.
    if (nobody == FByHolder.end() || AHolder == kNobody) return 0;
    const auto it = nobody->second.find({ACmd, kAnyEcho});
    if (it == nobody->second.end()) return 0;
    const TOwed taken = it->second;
    nobody->second.erase(it);
    if (taken.Count <= 0) return 0;
    pAdd(FByHolder[AHolder], {ACmd, kAnyEcho}, taken);
    return taken.Count;
}

void TOwedAnswers::HandOver(THolder AHolder) {
    if (AHolder == kNobody) return;
    const auto holder = FByHolder.find(AHolder);
    if (holder == FByHolder.end()) return;
    TEntries& nobody = FByHolder[kNobody];
    // pAdd skips zero counts, and erasing the holder afterwards makes Knows false for each of its
    // commands.
    for (const auto& [key, owed] : holder->second) pAdd(nobody, key, owed);
    FByHolder.erase(holder);
}

void TOwedAnswers::Forget(THolder AHolder) {
    FByHolder.erase(AHolder);
}

void TOwedAnswers::Adopt(THolder AHolder, TOwedAnswers& AFrom) {
    if (&AFrom == this) return;
    const auto from = AFrom.FByHolder.find(AHolder);
    if (from == AFrom.FByHolder.end()) return;
    TEntries& into = FByHolder[AHolder];
    // An entry with the same key is overwritten, not added to as in HandOver.
    for (auto& [key, owed] : from->second) into[key] = owed;
    AFrom.FByHolder.erase(from);
}
