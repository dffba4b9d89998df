#pragma once
// Faults of the live sample pushes that a test sets by control words, each for a fixed number of
// the next pushes (so a test row is the same every run): pushes lost on the line (the meter's
// card keeps their groups, or lacks them too), pushes whose sample index reads less than their
// own (the values are their own; only pushes whose index is above that difference), and the last
// pushes sent again as they went.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "uAcqDef.h"

class TSimPushFaults {
public:
    // "drop-pushes N [card] [from I]", "shift-pushes D [N] [from I]" or
    // "repeat-pushes N". AIsOurs false
    // when AWord is none of them; false with AError when its argument is wrong.
    bool fControl(const std::string& AWord, const std::string& AArg, bool& AIsOurs,
                  std::string& AError);

    // What becomes of the push of AGroup (the group as the meter made it).
    struct TFate {
        bool Lost = false;          // not sent
        bool OffCard = false;       // and its group is missing from the card
        TZOR8GroupRealData Sent{};  // what goes on the line when it is sent
    };
    TFate fNext(const TZOR8GroupRealData& AGroup);
    // The pushes repeat-pushes asked for, as they were sent (oldest first), once the recording
    // has sent that many; taken once.
    std::vector<TZOR8GroupRealData> fTakeRepeats();
    // A recording starts: no push of it was sent yet.
    void NewRecording();
    // A line for the log about the last push or control word; empty when nothing to say.
    std::string fTakeLog();

private:
    uint32_t FDrop = 0;
    bool FDropOffCard = false;
    uint32_t FDropFrom = 0;  // the first index it may hit
    uint32_t FShiftBy = 0;
    uint32_t FShift = 0;
    uint32_t FShiftFrom = 0;
    uint32_t FRepeat = 0;
    std::deque<TZOR8GroupRealData> FLastSent;  // the newest pushes as sent
    std::string FLog;
};
