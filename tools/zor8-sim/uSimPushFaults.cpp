/*
 * Parses the push-fault control words and applies them to each live push in turn. fControl arms a
 * pending count for one fault. fNext uses up one drop or one shift per push that qualifies, and
 * records every push it lets through in a bounded history; fTakeRepeats copies the tail of that
 * history once. Each step leaves a line in FLog for fTakeLog to hand over and clear, and a later
 * step overwrites a line not yet taken.
 */
#include "uSimPushFaults.h"

#include <cstdlib>
#include <sstream>

namespace {

// Sent pushes kept in the history; the oldest are dropped first.
constexpr size_t kKeptPushes = 1000;

// A count of 1..1000000; false when AText is not one.
bool fCount(const std::string& AText, uint32_t& ACount) {
    char* end = nullptr;
    const long n = std::strtol(AText.c_str(), &end, 10);
    // The empty check is needed because strtol on "" leaves end on the terminating NUL, which
    // would pass the *end test; "12x" and "0" fail as well.
    if (AText.empty() || *end || n < 1 || n > 1000000) return false;
    ACount = uint32_t(n);
    return true;
}

}  // namespace

bool TSimPushFaults::fControl(const std::string& AWord, const std::string& AArg, bool& AIsOurs,
                              std::string& AError) {
    AIsOurs = AWord == "drop-pushes" || AWord == "shift-pushes" || AWord == "repeat-pushes";
    if (!AIsOurs) return false;
    std::istringstream in(AArg);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const auto at = [&](size_t AIndex) { return AIndex < words.size() ? words[AIndex] : ""; };
    uint32_t n = 0, m = 1;
    // With "5 card from 20", next becomes 2, from is 20, and the four words equal next + 2. "5
    // from" fails because no index follows, and a valid drop-pushes replaces any pending one.
    if (AWord == "drop-pushes") {
        // N [card] [from I]
        size_t next = 1;
        const bool card = at(next) == "card";
        next += card;
        uint32_t from = 0;
        const bool fromGiven = at(next) == "from";
        if (!fCount(at(0), n) || (fromGiven && !fCount(at(next + 1), from)) ||
            words.size() != next + (fromGiven ? 2 : 0)) {
            AError = "drop-pushes takes a count, optionally card, and optionally from an index";
            return false;
        }
        FDrop = n;
        FDropOffCard = card;
        FDropFrom = from;
        return true;
    }
    const std::string first = at(0), second = at(1);
    if (AWord == "shift-pushes") {
        // D [N] [from I]
        const bool counted = !second.empty() && second != "from";
        const size_t next = counted ? 2 : 1;
        uint32_t from = 0;
        const bool fromGiven = at(next) == "from";
        if (!fCount(first, n) || (counted && !fCount(second, m)) ||
            (fromGiven && !fCount(at(next + 1), from)) ||
            words.size() != next + (fromGiven ? 2 : 0)) {
            AError = "shift-pushes takes how far back, optionally a count and from an index";
            return false;
        }
        FShiftBy = n;
        FShift = m;
        FShiftFrom = from;
        return true;
    }
    // Takes exactly one word, so any second word is an error.
    if (!fCount(first, n) || !second.empty()) {
        AError = "repeat-pushes takes a count";
        return false;
    }
    FRepeat = n;
    return true;
}

TSimPushFaults::TFate TSimPushFaults::fNext(const TZOR8GroupRealData& AGroup) {
    TFate fate;
    fate.Sent = AGroup;
    const uint32_t index = AGroup.SampleIndex;
    std::ostringstream log;
    // The drop is checked first, so a dropped push is never shifted. It returns before reaching
    // the history, so repeats never include it.
    if (FDrop > 0 && index >= FDropFrom) {
        --FDrop;
        fate.Lost = true;
        fate.OffCard = FDropOffCard;
        log << "sample " << index << " lost on the line"
            << (fate.OffCard ? ", and missing from the card" : "");
        FLog = log.str();
        return fate;
    }
    // Only an index that has one D back.
    if (FShift > 0 && index > FShiftBy && index >= FShiftFrom) {
        // With a shift of 3, index 10 goes out as 7, while index 3 is left as it is because it has
        // no index 3 below it.
        --FShift;
        fate.Sent.SampleIndex = index - FShiftBy;
        log << "sample " << index << " pushed as index " << fate.Sent.SampleIndex;
        FLog = log.str();
    }
    // The history holds pushes as they were sent, shifted indexes included.
    FLastSent.push_back(fate.Sent);
    while (FLastSent.size() > kKeptPushes) FLastSent.pop_front();
    return fate;
}

std::vector<TZOR8GroupRealData> TSimPushFaults::fTakeRepeats() {
    std::vector<TZOR8GroupRealData> out;
    // Once the recording has sent that many.
    if (FRepeat == 0 || FLastSent.size() < FRepeat) return out;
    const size_t n = FRepeat;
    // Copies the newest FRepeat pushes, oldest first, then clears FRepeat so they are taken only
    // once.
    out.assign(FLastSent.end() - std::ptrdiff_t(n), FLastSent.end());
    FRepeat = 0;
    std::ostringstream log;
    log << n << " pushes sent again";
    if (n) log << " (indexes " << out.front().SampleIndex << ".." << out.back().SampleIndex << ")";
    FLog = log.str();
    return out;
}

// Pending drop, shift and repeat counts carry over into the new recording; only the history is
// emptied.
void TSimPushFaults::NewRecording() {
    FLastSent.clear();
}

std::string TSimPushFaults::fTakeLog() {
    std::string out;
    // The swap leaves FLog empty, so each line is handed over only once.
    out.swap(FLog);
    return out;
}
