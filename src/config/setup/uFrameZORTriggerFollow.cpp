// The trigger page follows what the meter holds while the dialog is open.

#include <cstring>

#include "uAppDataDef.h"
#include "uFrameZORTrigger.h"

namespace {

// The fields of trigger row 0 as the page names them; the ones it never shows go with the rest.
std::vector<TBlockField> TriggerFields() {
    using T = TTriggerModeData;
    const TComponentTitleName& t = gComponentTitleName;
    const QString page = t.ZORSetup_TabSheetTrigger + QStringLiteral(" - ");
    return {fField(offsetof(T, ExeFunctionID), 1, page + t.TriggerCfg_rgMode),
            fField(offsetof(T, DefIsValid), 1, page + t.TriggerCfg_rgControl),
            fField(offsetof(T, TriggerModeID), 1, page + t.Trg_Over_LabelTriggerSignal),
            fField(offsetof(T, TriggerTypeID), 1, page + t.Trg_Over_LabelLimitType),
            fField(offsetof(T, DelaySeconds), 4, page + t.Trg_Over_rbDelayEnd),
            fField(offsetof(T, SensorTypeID), 1, page + t.Trg_Over_LabelSensorType),
            fField(offsetof(T, SensorUnitClass), 1, page + t.Trg_Over_LabelSensorUnit),
            fField(offsetof(T, SensorUpperLimit), 4, page + t.Trg_Over_LabelHighLimit),
            fField(offsetof(T, SensorLowerLimit), 4, page + t.Trg_Over_LabelLowLimit),
            fField(offsetof(T, StartTime), 4, page + t.Trg_Time_LabelStartTime),
            fField(offsetof(T, StopTimeStamp), 4, page + t.Trg_Over_rbTimeEnd)};
}

}  // namespace

void TFrameZORTrigger::pCarryRows(const TExtFuncConfigData& ANow) {
    const TTriggerModeData row = R0();
    FBlock = ANow;
    R0() = row;
}

QStringList TFrameZORTrigger::pFollowMeter(TTriggerModeData& ABase, const TExtFuncConfigData& ANow,
                                           TConflictTake ATake) {
    pCarryRows(ANow);
    const TTriggerModeData& now = ANow.TriggerModeData[0];
    if (std::memcmp(&ABase, &now, sizeof now) == 0) return {};
    const TTriggerModeData mine = ExtFuncConfigData().TriggerModeData[0];
    if (std::memcmp(&mine, &ABase, sizeof mine) == 0) {
        // Nothing of the user's: the page shows the meter's row afresh.
        const bool init = FIsInitFlag;
        pInit(ANow, FSensorTypes, FChannel1);
        FIsInitFlag = init;
        ABase = now;
        return {};
    }
    const TFollowed<TTriggerModeData> r = fFollow(ABase, mine, now, TriggerFields(), ATake);
    ABase = r.Base;
    if (std::memcmp(&r.Mine, &mine, sizeof mine) != 0) {
        // The row shows the meter's fields and the user's; it goes so unless the user changes
        // it further.
        FMeterRow = r.Mine;
        R0() = r.Mine;
        pShow();
    }
    return r.Conflicts;
}
