#include "uSimPushFaults.h"

#include <cstdlib>
#include <sstream>

namespace {

constexpr size_t kKeptPushes = 1000;

// A count of 1..1000000; false when AText is not one.
bool fCount(const std::string& AText, uint32_t& ACount) {
    char* end = nullptr;
    const long n = std::strtol(AText.c_str(), &end, 10);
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
    std::string first, second, rest;
    in >> first >> second >> rest;
    uint32_t n = 0, m = 1;
    if (AWord == "drop-pushes") {
        if (!fCount(first, n) || (!second.empty() && second != "card") || !rest.empty()) {
            AError = "drop-pushes takes a count and optionally card";
            return false;
        }
        FDrop = n;
        FDropOffCard = second == "card";
        return true;
    }
    if (AWord == "shift-pushes") {
        if (!fCount(first, n) || (!second.empty() && !fCount(second, m)) || !rest.empty()) {
            AError = "shift-pushes takes how far back and optionally a count";
            return false;
        }
        FShiftBy = n;
        FShift = m;
        return true;
    }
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
    if (FDrop > 0) {
        --FDrop;
        fate.Lost = true;
        fate.OffCard = FDropOffCard;
        log << "sample " << index << " lost on the line"
            << (fate.OffCard ? ", and missing from the card" : "");
        FLog = log.str();
        return fate;
    }
    if (FShift > 0) {
        --FShift;
        fate.Sent.SampleIndex = index - FShiftBy;
        log << "sample " << index << " pushed as index " << fate.Sent.SampleIndex;
        FLog = log.str();
    }
    FLastSent.push_back(fate.Sent);
    while (FLastSent.size() > kKeptPushes) FLastSent.pop_front();
    return fate;
}

std::vector<TZOR8GroupRealData> TSimPushFaults::fTakeRepeats() {
    std::vector<TZOR8GroupRealData> out;
    if (FRepeat == 0) return out;
    const size_t n = std::min<size_t>(FRepeat, FLastSent.size());
    out.assign(FLastSent.end() - std::ptrdiff_t(n), FLastSent.end());
    FRepeat = 0;
    std::ostringstream log;
    log << n << " pushes sent again";
    if (n) log << " (indexes " << out.front().SampleIndex << ".." << out.back().SampleIndex << ")";
    FLog = log.str();
    return out;
}

std::string TSimPushFaults::fTakeLog() {
    std::string out;
    out.swap(FLog);
    return out;
}
