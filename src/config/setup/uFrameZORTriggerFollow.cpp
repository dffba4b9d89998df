// The trigger page follows what the meter holds while the dialog is open.

#include <cstring>

#include "uFrameZORTrigger.h"

void TFrameZORTrigger::pCarryRows(const TExtFuncConfigData& ANow) {
    const TTriggerModeData row = R0();
    FBlock = ANow;
    R0() = row;
}

bool TFrameZORTrigger::pFollowMeter(const TExtFuncConfigData& ANow, TConflictTake ATake) {
    pCarryRows(ANow);
    const TTriggerModeData& now = ANow.TriggerModeData[0];
    const TTriggerModeData mine = ExtFuncConfigData().TriggerModeData[0];
    const bool changed = IsChanged() || FFollowsChannelOne;
    const bool agreed = std::memcmp(&mine, &now, sizeof now) == 0;
    if (changed && !agreed && ATake == TConflictTake::Keep) return false;
    if (changed && !agreed && ATake == TConflictTake::Mine) return true;
    const bool init = FIsInitFlag;
    pInit(ANow, FSensorTypes, FChannel1);
    FIsInitFlag = init;
    return true;
}
