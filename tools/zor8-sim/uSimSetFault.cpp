/*
 * Decides which configuration writes a set fault hits. fIsConfigSet names the commands that count
 * as configuration sets. Set arms a window from the ANth to the (ANth+ACount-1)-th such set, and
 * fOnSet counts each one, returning the fault kind while the count is inside that window.
 */
#include "uSimSetFault.h"

#include "uProtocolDef.h"

bool fParseSetFault(const std::string& AText, TSimSetFaultKind& AKind) {
    if (AText == "refuse")
        AKind = TSimSetFaultKind::Refuse;
    else if (AText == "silent")
        AKind = TSimSetFaultKind::Silent;
    else
        return false;
    return true;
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

void TSimSetFault::Set(TSimSetFaultKind AKind, int ANth, int ACount) {
    FKind = AKind;
    FSeen = 0;
    FFirst = ANth;
    // Nth 2 with Count 3 hits the 2nd to the 4th sets; Count 0 gives a window the count never
    // reaches.
    FLast = ANth + ACount - 1;
}

TSimSetFaultKind TSimSetFault::fOnSet(uint8_t ACmd) {
    if (FKind == TSimSetFaultKind::None || !fIsConfigSet(ACmd)) return TSimSetFaultKind::None;
    // Only configuration sets advance the count, and only while a kind is armed. The count keeps
    // rising past the window, so each Set call hits its sets once.
    ++FSeen;
    return FSeen >= FFirst && FSeen <= FLast ? FKind : TSimSetFaultKind::None;
}
