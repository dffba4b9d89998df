#pragma once
// Places where the crash soak ends the program on purpose, as a crash would: ZOR8_CRASH_AT set
// to "<place>:<n>" kills the program (SIGKILL) the n-th time it passes <place>. Without the
// variable every check is one comparison. The places:
//   journal-append  in the middle of an append to a recording's journal (half of it written)
//   csv-write       while a data file's CSV is written, before it replaces anything
//   csv-saved       after a CSV is on disk, before the recording's journal is removed

// True when this passage of APlace is the one chosen.
bool fCrashPointDue(const char* APlace);
// Ends the program at once, as a crash does.
[[noreturn]] void pCrashNow();
