/*
 * Turns fault names from an option or a control word into TSimFault values, and tells which
 * commands count toward the configuration and calibration faults. TSimNthFault counts events
 * against its rules, and fNext must be called once for each counted event.
 */
#include "uSimFault.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "uProtocolDef.h"

bool fParseSimFault(const std::string& AText, bool ABadLength, TSimFault& AFault,
                    bool AAnswerFaults) {
    // "late" is accepted under either flag; each other extra kind needs its own flag.
    if (AText == "refuse")
        AFault = TSimFault::Refuse;
    else if (AText == "silent")
        AFault = TSimFault::Silent;
    else if (ABadLength && AText == "badlen")
        AFault = TSimFault::BadLength;
    else if (AAnswerFaults && AText == "lost")
        AFault = TSimFault::Lost;
    else if ((ABadLength || AAnswerFaults) && AText == "late")
        AFault = TSimFault::Late;
    else if (AAnswerFaults && AText == "double")
        AFault = TSimFault::Double;
    else
        return false;
    return true;
}

bool fParseSimFaultOption(const std::string& AValue, bool ABadLength, TSimFault& AFault, int& ANth,
                          bool AAnswerFaults) {
    // Without '@', substr takes the whole text and ANth keeps its value. "refuse@3" sets 3, while
    // "refuse@", "refuse@3x" and "refuse@0" fail.
    const size_t at = AValue.find('@');
    if (!fParseSimFault(AValue.substr(0, at), ABadLength, AFault, AAnswerFaults)) return false;
    if (at == std::string::npos) return true;
    const std::string n = AValue.substr(at + 1);
    char* end = nullptr;
    const long v = std::strtol(n.c_str(), &end, 10);
    if (n.empty() || *end || v < 1 || v > 1000000) return false;
    ANth = static_cast<int>(v);
    return true;
}

bool fParseSimFaultWord(const std::string& AArgs, bool ABadLength, TSimFault& AFault, int& ANth,
                        int& ACount, bool AAnswerFaults) {
    std::istringstream in(AArgs);
    std::string kind;
    // ANth is reset so that a missing number fails the check below. A missing or non-numeric COUNT
    // becomes 1, so "silent 2" covers one event.
    ANth = 0;
    in >> kind >> ANth;
    if (!(in >> ACount)) ACount = 1;
    return fParseSimFault(kind, ABadLength, AFault, AAnswerFaults) && ANth >= 1 && ACount >= 1;
}

bool fIsConfigSet(uint8_t ACmd) {
    switch (ACmd) {
        case COMPANY_NAME:
        case ZOR8_SAMPLE_RATE:
        case PARAMETER_INIT:
        case EXT_FUNC_CONFIG_DATA:
        case METER_DISPLAY_CONFIG_DATA:
        case ZOR_8_RUN_CONFIG_DATA:
        case ZOR_8_SENSOR_TEMPLET_DATA:
        case METER_SENSOR_LIB_DATA:
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
        case METER_SENSOR_TYPE_DATA:
            return true;
        default:
            return false;
    }
}

bool fIsCalibrationWrite(uint8_t ACmd) {
    return ACmd == CALIBRATION_ZOR8_CHANNEL || ACmd == CALIBRATION_DATA || ACmd == METER_PASSWORD;
}

void TSimNthFault::Set(TSimFault AFault, int ANth, int ACount) {
    FRules.clear();
    Add(AFault, ANth, ACount);
}

void TSimNthFault::Add(TSimFault AFault, int ANth, int ACount) {
    if (AFault == TSimFault::None) return;
    // An ANth below 1 starts at 1, and an ACount below 1 covers one event. For example, ANth 2
    // with ACount 2 gives First 2 and Last 3.
    const int first = std::max(1, ANth);
    FRules.push_back({AFault, first, first + std::max(1, ACount) - 1, 0});
}

TSimFault TSimNthFault::fNext() {
    TSimFault hit = TSimFault::None;
    // Every rule counts the event even after an earlier rule hit, so each keeps its own count; the
    // earliest rule in the list wins.
    for (TRule& r : FRules) {
        ++r.Seen;
        if (hit == TSimFault::None && r.Seen >= r.First && r.Seen <= r.Last) hit = r.Fault;
    }
    // A rule is dropped once its last event has been seen.
    std::erase_if(FRules, [](const TRule& R) { return R.Seen >= R.Last; });
    return hit;
}
