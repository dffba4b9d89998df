#pragma once
// Faults of the configuration sets the host writes: the N-th set (counted from launch, or from
// the control word) and the COUNT - 1 after it are refused or left unanswered, so that a write
// chain can be stopped at any step.

#include <cstdint>
#include <string>

enum class TSimSetFaultKind { None, Refuse, Silent };

// "refuse" or "silent".
bool fParseSetFault(const std::string& AText, TSimSetFaultKind& AKind);

// The sets that count: organisation name, sample rate, parameter initialisation, and the
// configuration and sensor-library blocks.
bool fIsConfigSet(uint8_t ACmd);

class TSimSetFault {
public:
    // The fault for sets ANth .. ANth + ACount - 1 from now (from 1).
    void Set(TSimSetFaultKind AKind, int ANth, int ACount = 1);
    // A set of ACmd came: what to do with it.
    TSimSetFaultKind fOnSet(uint8_t ACmd);

private:
    TSimSetFaultKind FKind = TSimSetFaultKind::None;
    int FFirst = 0;
    int FLast = 0;
    int FSeen = 0;
};
