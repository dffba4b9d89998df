#pragma once
// Settings of the simulated meter's SD card.

#include <cstdint>

struct TSimCardOptions {
    int Files = 0;          // K stored run files
    uint32_t Groups = 100;  // G groups per file
    int GroupLength = 0;    // bytes per group (10 + 5 x items); 0: from the meter's channels
    bool WithAT = true;     // the ambient temperature is item 0 of every group
    int ListPart = 10;      // file entries per list part
    uint32_t CardBytes = 4000000000u;
    // The last stored file names this group length, which no group can have (0: none does).
    int OddLength = 0;
    // While the program appends a running recording, its file on the card grows with the
    // recording (true), or keeps the groups it had when the recording was described (false).
    bool AppendCardGrows = true;
};
