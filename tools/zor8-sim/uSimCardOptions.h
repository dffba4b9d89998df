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
    // The last stored file as a card that lost part of it shows it: its list entry gives this
    // size in bytes (-1: its own), and its head counts this many groups (-1: those it holds).
    int64_t ListedSize = -1;
    int64_t HeadGroups = -1;
    // The N-th part of the file list (from 1) is sent twice (0: none is).
    int ListTwice = 0;
    // While the program appends a running recording, its file on the card grows with the
    // recording (true), or keeps the groups it had when the recording was described (false).
    bool AppendCardGrows = true;
};
