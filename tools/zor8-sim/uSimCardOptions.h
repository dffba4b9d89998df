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
};
