#pragma once
// What the fuzz targets' meters have on their way back to the program: answers, each due after a
// time (waits, or milliseconds of a virtual clock: the target's choice), those due together in the
// order they were made; one due "only after the run" (SIZE_MAX) comes when the run lets it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace fuzzwire {

template <class TAnswer>
class TWire {
public:
    static constexpr size_t kAfterTheRun = SIZE_MAX;
    size_t Now = 0;  // time passed

    void Put(size_t ALater, TAnswer AAnswer) {
        const size_t due = ALater > SIZE_MAX - Now ? SIZE_MAX : Now + ALater;
        FQueue.push_back({due, FSerial++, std::move(AAnswer)});
    }
    // The next answer due by now, in order; false when none is.
    bool Take(TAnswer& AAnswer) {
        auto best = FQueue.end();
        for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
            if (it->Due <= Now && (best == FQueue.end() || it->Due < best->Due ||
                                   (it->Due == best->Due && it->Serial < best->Serial)))
                best = it;
        if (best == FQueue.end()) return false;
        AAnswer = std::move(best->Answer);
        FQueue.erase(best);
        return true;
    }
    // When the next answer is due, those that come only after the run excepted.
    std::optional<size_t> NextDue() const {
        std::optional<size_t> due;
        for (const TItem& i : FQueue)
            if (i.Due != kAfterTheRun && (!due || i.Due < *due)) due = i.Due;
        return due;
    }
    // Everything still on its way is due: time runs out.
    void Flush() { Now = SIZE_MAX; }
    // What was to come only after the run is due now; time goes on from here.
    void Release() {
        for (TItem& i : FQueue)
            if (i.Due == kAfterTheRun) i.Due = Now;
    }
    bool Empty() const { return FQueue.empty(); }

private:
    struct TItem {
        size_t Due;
        size_t Serial;
        TAnswer Answer;
    };
    std::deque<TItem> FQueue;
    size_t FSerial = 0;
};

}  // namespace fuzzwire
