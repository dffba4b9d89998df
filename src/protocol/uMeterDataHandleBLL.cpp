/*
 * Keeps the sensor type table, the sensor templets and the eight channel run configurations of a
 * meter record consistent when one of them is replaced. fModifySensorType copies the caller's
 * record into FMeterControl, moves each templet's limits into the unit class its type now defaults
 * to, then does the same for each channel, refreshing a channel from a templet the first pass
 * touched. It then copies the changed blocks back. FChangedTempletIDList, FChangedRunConfigIDList
 * and FbChannel0IsChenged describe only that last call. The templet and run-config setters store
 * the new block, rebuild what depends on it and keep the edited trigger row in step with channel
 * 1.
 */
#include "uMeterDataHandleBLL.h"

#include <algorithm>
#include <cstring>

#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"

TMeterDataHandleBLL* gMeterDataHandleBLL = nullptr;

namespace {

// Source tags passed to pShowDebugMsg, so each message names the routine whose rule could not be
// applied.
const QString kTagTemplet =
    QStringLiteral("MeterDataHandleBLL.fModifySensorTempletDataBySensorType()");
const QString kTagChannel = QStringLiteral("MeterDataHandleBLL.fModifyRunConfigDataByTemplet()");

// Converts a set of limits held in one unit class into another: all or none, so that limits and
// their class never disagree. Each entry is converted in place.
template <size_t N>
bool ConvertLimits(uint8_t AFrom, uint8_t ATo, float (&AValues)[N]) {
    // Results go into a scratch array and are copied back only after every entry converted; if the
    // second of two limits fails, AValues is left exactly as it came in.
    float out[N];
    for (size_t i = 0; i < N; ++i)
        if (!fConvertUnitValue(AFrom, ATo, out[i], AValues[i])) return false;
    std::copy(out, out + N, AValues);
    return true;
}

// Builds the debug text for a failed conversion, naming the item and both class numbers.
QString NotConvertedText(const QString& AWhat, uint8_t AFrom, uint8_t ATo) {
    return AWhat + QStringLiteral("的限值不能从单位类别[") + QString::number(AFrom) +
           QStringLiteral("]换算到[") + QString::number(ATo) + QStringLiteral("],保留原单位类别.");
}

// Alarm limits are derived from the sensor limits, so call this only after SensorUpperLimit and
// SensorLowerLimit hold their final values.
void SetDefaultAlarm(TZOR8ChannelRunConfigData& AChannel) {
    const float upper = AChannel.SensorUpperLimit;
    const float lower = AChannel.SensorLowerLimit;
    AChannel.AlarmUpperLimit = fGetDefaultAlarmUpper(upper, lower);
    AChannel.AlarmLowerLimit = fGetDefaultAlarmLower(upper, lower);
}

}  // namespace

TMeterDataHandleBLL::TMeterDataHandleBLL(QObject* AOwner) : TBaseUnit(AOwner) {}

// Reads the type table in FMeterControl, not the caller's, so it resolves against the new table
// only after fModifySensorType has stored it there.
bool TMeterDataHandleBLL::fGetUnitClassBySensorType(uint8_t ASensorTypeID,
                                                    uint8_t& AUnitClass) const {
    // The type count from the meter is bounded by the table inside this lookup.
    return fGetSensorTypeDefaultUnitClass(FMeterControl.SensorTypeSumData, ASensorTypeID,
                                          AUnitClass);
}

// Linear search over the IDs collected by the last templet pass; a channel is refreshed from its
// templet only when this is true.
bool TMeterDataHandleBLL::fIsChangedTemplet(uint8_t ATempletID) const {
    return std::find(FChangedTempletIDList.begin(), FChangedTempletIDList.end(), ATempletID) !=
           FChangedTempletIDList.end();
}

bool TMeterDataHandleBLL::fModifySensorType(TMeterControl& AMeterControl,
                                            const TSensorTypeSumData& ASensorTypeSumData) {
    // Cleared on every call, even one that returns false, so the accessors never report an earlier
    // change.
    FbChannel0IsChenged = false;
    FChangedTempletIDList.clear();
    FChangedRunConfigIDList.clear();

    bool changed = false;
    const size_t n = ClampedSensorTypeNum(ASensorTypeSumData);
    // Stops at the first entry whose ID is unknown to the old table or whose default class
    // differs. For example, old {3→1} and new {3→2} is a change at i = 0.
    for (size_t i = 0; i < n && !changed; ++i) {
        const TSensorTypeData& e = ASensorTypeSumData.SensorTypeData[i];
        uint8_t cls = 0;
        changed = !fGetSensorTypeDefaultUnitClass(AMeterControl.SensorTypeSumData, e.ID, cls) ||
                  cls != e.DefaultUnitClass;
    }
    if (!changed) return false;

    // Stored in the caller's record before the templets are checked, so a false return at 75 still
    // leaves the new table in place.
    AMeterControl.SensorTypeSumData = ASensorTypeSumData;
    // The whole record is worked on in FMeterControl, so fGetUnitClassBySensorType now sees the
    // new table.
    FMeterControl = AMeterControl;
    if (!fModifySensorTempletDataBySensorType()) return false;

    // The channel block is copied back only when at least one channel moved to a new class.
    if (fModifyRunConfigDataByTemplet()) {
        // The trigger row follows channel index 0 only when that channel was refreshed from a
        // touched templet; ExtFuncConfigData is copied back only in that case.
        if (FbChannel0IsChenged) {
            pCopyChannel1ToTrigger(
                FMeterControl.ExtFuncConfigData.TriggerModeData[TRIGGER_MODE_EDITED_ROW],
                FMeterControl.ZOR8ArrayChannelRunConfigData[0]);
            AMeterControl.ExtFuncConfigData = FMeterControl.ExtFuncConfigData;
        }
        AMeterControl.ZOR8ArrayChannelRunConfigData = FMeterControl.ZOR8ArrayChannelRunConfigData;
    }
    // Reaching this line means at least one templet's type resolved, so the templet block is
    // always written back here.
    AMeterControl.ZOR8ArraySensorTempletData = FMeterControl.ZOR8ArraySensorTempletData;
    return true;
}

bool TMeterDataHandleBLL::fModifySensorTempletDataBySensorType() {
    TZOR8ArraySensorTempletSumData& table = FMeterControl.ZOR8ArraySensorTempletData;
    const size_t n = ClampedValidTempletNum(table);
    // The main sensor and the relation (R) sensor are handled separately. A templet counts as
    // touched when either type resolves, even if no class changed.
    for (size_t i = 0; i < n; ++i) {
        TZOR8SensorTempletData& t = table.TempletData[i];
        const QString what =
            QStringLiteral("模板[") + QString::number(t.SensorTempletID) + QStringLiteral("]");
        bool touched = false;

        uint8_t cls = 0;
        if (!fGetUnitClassBySensorType(t.SensorTypeID, cls)) {
            pShowDebugMsg(clr::Red, kTagTemplet,
                          QStringLiteral("没有找到SensorType[") + QString::number(t.SensorTypeID) +
                              QStringLiteral("]对应的UnitClass."));
        } else {
            touched = true;
            // Equal classes need no conversion; the limits stay as they are.
            if (cls != t.SettingUnitClass) {
                float limits[] = {t.SensorUpperLimit, t.SensorLowerLimit};
                if (ConvertLimits(t.SettingUnitClass, cls, limits)) {
                    t.SettingUnitClass = cls;
                    t.SensorUpperLimit = limits[0];
                    t.SensorLowerLimit = limits[1];
                } else {
                    pShowDebugMsg(clr::Maroon, kTagTemplet,
                                  NotConvertedText(what, t.SettingUnitClass, cls));
                }
            }
        }

        uint8_t rcls = 0;
        if (!fGetUnitClassBySensorType(t.RSensorTypeID, rcls)) {
            pShowDebugMsg(clr::Red, kTagTemplet,
                          QStringLiteral("没有找到RSensorType[") +
                              QString::number(t.RSensorTypeID) +
                              QStringLiteral("]对应的UnitClass."));
        } else {
            touched = true;
            if (rcls != t.RSettingUnitClass) {
                float limits[] = {t.RSensorUpperLimit, t.RSensorLowerLimit};
                if (ConvertLimits(t.RSettingUnitClass, rcls, limits)) {
                    t.RSettingUnitClass = rcls;
                    t.RSensorUpperLimit = limits[0];
                    t.RSensorLowerLimit = limits[1];
                } else {
                    pShowDebugMsg(clr::Maroon, kTagTemplet,
                                  NotConvertedText(what, t.RSettingUnitClass, rcls));
                }
            }
        }

        // Pushed once per templet, whatever happened to its limits.
        if (touched) FChangedTempletIDList.push_back(t.SensorTempletID);
    }
    // True when any templet's type resolved; fModifySensorType stops without touching channels
    // otherwise.
    return !FChangedTempletIDList.empty();
}

// Returns whether any channel changed (its unit class, or refreshed from its templet).
bool TMeterDataHandleBLL::fModifyRunConfigDataByTemplet() {
    bool any = false;
    const TZOR8ArraySensorTempletSumData& templets = FMeterControl.ZOR8ArraySensorTempletData;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        TZOR8ChannelRunConfigData& ch = FMeterControl.ZOR8ArrayChannelRunConfigData[i];
        const uint8_t mode = ch.ChannelWorkMode;
        // Modes above Slave are skipped, so such channels keep their class and contents.
        if (mode > channelworkmode::Slave) continue;

        uint8_t cls = 0;
        // Channels whose type is unknown or already in the default class are left alone and not
        // counted.
        if (!fGetUnitClassBySensorType(ch.SensorTypeID, cls) || cls == ch.SettingUnitClass)
            continue;
        // The channel's own limits go into the new class with it.
        float own[] = {ch.SensorUpperLimit, ch.SensorLowerLimit, ch.AlarmUpperLimit,
                       ch.AlarmLowerLimit};
        // A failed conversion leaves the channel in its old class with its old limits, and the
        // channel is not counted.
        if (!ConvertLimits(ch.SettingUnitClass, cls, own)) {
            pShowDebugMsg(clr::Maroon, kTagChannel,
                          NotConvertedText(QStringLiteral("通道[") + QString::number(i + 1) +
                                               QStringLiteral("]"),
                                           ch.SettingUnitClass, cls));
            continue;
        }
        ch.SettingUnitClass = cls;
        ch.SensorUpperLimit = own[0];
        ch.SensorLowerLimit = own[1];
        ch.AlarmUpperLimit = own[2];
        ch.AlarmLowerLimit = own[3];
        // Set before the templet refresh, so a class change alone already counts as a channel
        // change.
        any = true;

        TZOR8SensorTempletData t;
        // Relies on fModifySensorTempletDataBySensorType having filled FChangedTempletIDList in
        // the same call; an untouched templet leaves the channel with only its converted limits.
        if (!fIsChangedTemplet(ch.SensorTempletNo) ||
            !FindSensorTempletData(templets, ch.SensorTempletNo, t))
            continue;
        // A Slave channel takes the templet's relation sensor model and R limits.
        const bool relation = mode == channelworkmode::Slave;
        std::memcpy(ch.SensorSN, t.SensorSN, sizeof ch.SensorSN);
        ch.SensorModelID = relation ? t.RelationSensorID : t.SensorModelID;
        ch.SensorCoefficient = t.Coefficient;
        // The templet's limits are in its own class; a templet that kept an older class is
        // brought into the channel's.
        float limits[] = {relation ? t.RSensorUpperLimit : t.SensorUpperLimit,
                          relation ? t.RSensorLowerLimit : t.SensorLowerLimit};
        // If the templet's limits cannot be brought into cls, the channel keeps the converted
        // limits from 168–171 and its alarms, but still takes the serial number, model and
        // coefficient.
        if (ConvertLimits(relation ? t.RSettingUnitClass : t.SettingUnitClass, cls, limits)) {
            ch.SensorUpperLimit = limits[0];
            ch.SensorLowerLimit = limits[1];
            SetDefaultAlarm(ch);
        }
        // Stores the zero-based channel index.
        FChangedRunConfigIDList.push_back(static_cast<uint8_t>(i));
        // Makes fModifySensorType copy channel 1 into the trigger row.
        if (i == 0) FbChannel0IsChenged = true;
    }
    return any;
}

// Overwrites the four fields unconditionally; the row's other fields are untouched.
void TMeterDataHandleBLL::pCopyChannel1ToTrigger(TTriggerModeData& ARow,
                                                 const TZOR8ChannelRunConfigData& AChannel1) {
    ARow.SensorTypeID = AChannel1.SensorTypeID;
    ARow.SensorUnitClass = AChannel1.SettingUnitClass;
    ARow.SensorUpperLimit = AChannel1.SensorUpperLimit;
    ARow.SensorLowerLimit = AChannel1.SensorLowerLimit;
}

bool TMeterDataHandleBLL::pSyncTriggerWithChannel1(TTriggerModeData& ARow,
                                                   const TZOR8ChannelRunConfigData& AChannel1) {
    // Limits are not compared: a row with the same type and class as channel 1 but different
    // limits returns false and keeps its own limits.
    if (ARow.SensorTypeID == AChannel1.SensorTypeID &&
        ARow.SensorUnitClass == AChannel1.SettingUnitClass)
        return false;
    pCopyChannel1ToTrigger(ARow, AChannel1);
    return true;
}

void TMeterDataHandleBLL::pRefreshRunConfigByTemplet(
    TZOR8ArrayChannelRunConfigData& AChannels, const TZOR8ArraySensorTempletSumData& ATemplets) {
    for (TZOR8ChannelRunConfigData& ch : AChannels) {
        const uint8_t mode = ch.ChannelWorkMode;
        TZOR8SensorTempletData t;
        // A channel of another mode, or one whose templet number is not found, is reset by
        // InitChannelRunConfigData instead of refreshed.
        if (mode > channelworkmode::Slave ||
            !FindSensorTempletData(ATemplets, ch.SensorTempletNo, t)) {
            InitChannelRunConfigData(ch);
            continue;
        }
        // The Slave branch does not touch SensorSN, so the channel's own serial number stays.
        if (mode == channelworkmode::Slave) {
            ch.SensorTypeID = t.RSensorTypeID;
            ch.SettingUnitClass = t.RSettingUnitClass;
            ch.SensorModelID = t.RelationSensorID;
            ch.SensorUpperLimit = t.RSensorUpperLimit;
            ch.SensorLowerLimit = t.RSensorLowerLimit;
        } else {
            ch.SensorTypeID = t.SensorTypeID;
            ch.SettingUnitClass = t.SettingUnitClass;
            std::memcpy(ch.SensorSN, t.SensorSN, sizeof ch.SensorSN);
            ch.SensorModelID = t.SensorModelID;
            ch.SensorUpperLimit = t.SensorUpperLimit;
            ch.SensorLowerLimit = t.SensorLowerLimit;
        }
        ch.SensorCoefficient = t.Coefficient;
        // Run last, after both branches have set the sensor limits.
        SetDefaultAlarm(ch);
    }
}

bool TMeterDataHandleBLL::fModifySensorTempletData(
    TMeterControl& AMeterControl,
    const TZOR8ArraySensorTempletSumData& AZOR8ArraySensorTempletData) {
    AMeterControl.ZOR8ArraySensorTempletData = AZOR8ArraySensorTempletData;
    // Normalised before the channels read it, so each channel is built from the normalised
    // templets.
    NormalizeSensorTempletSum(AMeterControl.ZOR8ArraySensorTempletData);
    pRefreshRunConfigByTemplet(AMeterControl.ZOR8ArrayChannelRunConfigData,
                               AMeterControl.ZOR8ArraySensorTempletData);
    // The return value is not needed: the row either already matches or is overwritten.
    pSyncTriggerWithChannel1(
        AMeterControl.ExtFuncConfigData.TriggerModeData[TRIGGER_MODE_EDITED_ROW],
        AMeterControl.ZOR8ArrayChannelRunConfigData[0]);
    return true;
}

bool TMeterDataHandleBLL::fModifyRunConfigData(
    TMeterControl& AMeterControl,
    const TZOR8ArrayChannelRunConfigData& AZOR8ArrayChannelRunConfigData) {
    // The channels are stored as given, without checks against the templets; only the trigger row
    // is brought in step.
    AMeterControl.ZOR8ArrayChannelRunConfigData = AZOR8ArrayChannelRunConfigData;
    pSyncTriggerWithChannel1(
        AMeterControl.ExtFuncConfigData.TriggerModeData[TRIGGER_MODE_EDITED_ROW],
        AMeterControl.ZOR8ArrayChannelRunConfigData[0]);
    return true;
}
