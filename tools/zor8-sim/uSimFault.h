#pragma once
// Faults on request: the N-th event of one kind (a card data request, a configuration set, an
// erase or write command of the update mode), counted from when the fault is set, and the
// COUNT - 1 after it are refused, left unanswered or (card data) answered with a bad group or
// late (after the answer to the next request).

#include <cstdint>
#include <string>

enum class TSimFault { None, Refuse, Silent, BadLength, Late };

// "refuse", "silent" and, where ABadLength allows it (card data), "badlen" and "late".
bool fParseSimFault(const std::string& AText, bool ABadLength, TSimFault& AFault);
// The value of a KIND@N option (N stays as it is when "@N" is left out).
bool fParseSimFaultOption(const std::string& AValue, bool ABadLength, TSimFault& AFault, int& ANth);
// The arguments of a "KIND N [COUNT]" control word.
bool fParseSimFaultWord(const std::string& AArgs, bool ABadLength, TSimFault& AFault, int& ANth,
                        int& ACount);

// The sets that count for the configuration-set fault: organisation name, sample rate,
// parameter initialisation, and the configuration and sensor-library blocks.
bool fIsConfigSet(uint8_t ACmd);

class TSimNthFault {
public:
    // The fault for events ANth .. ANth + ACount - 1 from now (from 1).
    void Set(TSimFault AFault, int ANth, int ACount = 1);
    // One more event of the kind that counts: its fault, or None.
    TSimFault fNext();

private:
    TSimFault FFault = TSimFault::None;
    int FFirst = 0;
    int FLast = 0;
    int FSeen = 0;
};
