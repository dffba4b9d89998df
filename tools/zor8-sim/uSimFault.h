#pragma once
// Faults on request: the N-th event of one kind (a card data request, a configuration set, an
// erase or write command of the update mode, a calibration write), counted from when the fault is
// set, and the COUNT - 1 after it are refused, left unanswered or (card data) answered with a bad
// group; for the update mode and calibration also carried out with their answer lost, sent late
// (after a delay) or sent twice; card data also answered late (after the answer to the next
// request). Several faults of one kind may be set side by side, each counted from when it was set.

#include <cstdint>
#include <string>
#include <vector>

// Silent: the request is lost, nothing is done. Lost: it is carried out, its answer is lost.
// Late: it is carried out, its answer goes after a delay (card data: after the answer to the next
// request). Double: it is carried out and answered twice.
enum class TSimFault { None, Refuse, Silent, BadLength, Lost, Late, Double };

// "refuse", "silent" and, where ABadLength allows it (card data), "badlen" and "late"; where
// AAnswerFaults allows them, "lost", "late" and "double".
bool fParseSimFault(const std::string& AText, bool ABadLength, TSimFault& AFault,
                    bool AAnswerFaults = false);
// The value of a KIND@N option (N stays as it is when "@N" is left out).
bool fParseSimFaultOption(const std::string& AValue, bool ABadLength, TSimFault& AFault, int& ANth,
                          bool AAnswerFaults = false);
// The arguments of a "KIND N [COUNT]" control word.
bool fParseSimFaultWord(const std::string& AArgs, bool ABadLength, TSimFault& AFault, int& ANth,
                        int& ACount, bool AAnswerFaults = false);

// The sets that count for the configuration-set fault: organisation name, sample rate,
// parameter initialisation, and the configuration and sensor-library blocks.
bool fIsConfigSet(uint8_t ACmd);
// The writes that count for the calibration fault: a calibration step (0x68), the calibration
// block (0x65) and the access password (0x2B).
bool fIsCalibrationWrite(uint8_t ACmd);

class TSimNthFault {
public:
    // The fault for events ANth .. ANth + ACount - 1 from now (from 1), in place of every fault
    // set before.
    void Set(TSimFault AFault, int ANth, int ACount = 1);
    // The same beside the faults set before (where two hit one event, the first set holds).
    void Add(TSimFault AFault, int ANth, int ACount = 1);
    // One more event of the kind that counts: its fault, or None.
    TSimFault fNext();

private:
    struct TRule {
        TSimFault Fault;
        int First;
        int Last;
        int Seen;
    };
    std::vector<TRule> FRules;
};
