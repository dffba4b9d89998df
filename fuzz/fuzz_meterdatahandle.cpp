// The consistency handler on a meter record and new tables from the meter, in any order: sensor
// types, templets and channel run configurations of any content. Checks what each operation must
// keep: only its own blocks change, renumbered templets and refreshed channels agree with their
// templets, the first trigger row follows channel 1, and a table taken twice changes nothing the
// second time.

#include <QString>
#include <cstddef>
#include <cstdint>

#include "fuzz_meter.h"
#include "uBaseDefFunc.h"
#include "uCommonSensorFunc.h"
#include "uMeterDataHandleBLL.h"

using namespace fuzzmeter;

namespace {

TMeterDataHandleBLL& Handler() {
    static TMeterDataHandleBLL h;
    static const bool quiet = (h.SetOnShowDebugMsg(Quiet), true);
    (void)quiet;
    return h;
}

bool TypesEqualToStored(const TSensorTypeSumData& AStored, const TSensorTypeSumData& ANew) {
    const size_t n = ClampedSensorTypeNum(ANew);
    for (size_t i = 0; i < n; ++i) {
        uint8_t cls = 0;
        if (!fGetSensorTypeDefaultUnitClass(AStored, ANew.SensorTypeData[i].ID, cls) ||
            cls != ANew.SensorTypeData[i].DefaultUnitClass)
            return false;
    }
    return true;
}

void CheckTriggerFollowsChannel1(const TMeterControl& A) {
    const TZOR8ChannelRunConfigData& ch = A.ZOR8ArrayChannelRunConfigData[0];
    const TTriggerModeData& row = A.ExtFuncConfigData.TriggerModeData[TRIGGER_MODE_EDITED_ROW];
    Check(row.SensorTypeID == ch.SensorTypeID && row.SensorUnitClass == ch.SettingUnitClass);
}

// Rows other than the edited one never change.
void CheckOtherTriggerRows(const TMeterControl& ABefore, const TMeterControl& AAfter) {
    for (size_t r = 0; r < AAfter.ExtFuncConfigData.TriggerModeData.size(); ++r)
        if (r != TRIGGER_MODE_EDITED_ROW)
            Check(SameBytes(AAfter.ExtFuncConfigData.TriggerModeData[r],
                            ABefore.ExtFuncConfigData.TriggerModeData[r]));
    Check(SameBytes(AAfter.ExtFuncConfigData.ManualStopMode,
                    ABefore.ExtFuncConfigData.ManualStopMode));
}

void SensorTypes(TMeterControl& AMeter, const TSensorTypeSumData& ANew) {
    const TMeterControl before = AMeter;
    const bool equal = TypesEqualToStored(before.SensorTypeSumData, ANew);
    const bool changed = Handler().fModifySensorType(AMeter, ANew);
    if (equal) {
        Check(!changed);
        Check(ChangedFields(AMeter, before).empty());
        return;
    }
    Check(SameBytes(AMeter.SensorTypeSumData, ANew));
    Check(OnlyChanged(AMeter, before,
                      {"SensorTypeSumData", "ZOR8ArraySensorTempletData",
                       "ZOR8ArrayChannelRunConfigData", "ExtFuncConfigData"}));
    CheckOtherTriggerRows(before, AMeter);

    // Only the valid templets are re-mapped; count and numbers stay.
    const auto& tb = before.ZOR8ArraySensorTempletData;
    const auto& ta = AMeter.ZOR8ArraySensorTempletData;
    Check(ta.ValidTempletNum == tb.ValidTempletNum);
    const size_t valid = ClampedValidTempletNum(tb);
    for (size_t i = 0; i < ta.TempletData.size(); ++i) {
        if (i >= valid) Check(SameBytes(ta.TempletData[i], tb.TempletData[i]));
        Check(ta.TempletData[i].SensorTempletID == tb.TempletData[i].SensorTempletID);
        Check(ta.TempletData[i].SensorTypeID == tb.TempletData[i].SensorTypeID);
    }

    const std::vector<uint8_t>& refreshed = Handler().ChangedRunConfigIDList();
    for (size_t k = 0; k < refreshed.size(); ++k) {
        Check(refreshed[k] < ZOR8_CHANNEL_NUM);
        if (k > 0) Check(refreshed[k] > refreshed[k - 1]);
    }
    const bool has0 = !refreshed.empty() && refreshed[0] == 0;
    Check(Handler().Channel0IsChenged() == has0);
    if (!changed) Check(refreshed.empty());
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        const TZOR8ChannelRunConfigData& b = before.ZOR8ArrayChannelRunConfigData[i];
        TZOR8ChannelRunConfigData a = AMeter.ZOR8ArrayChannelRunConfigData[i];
        // A channel not refreshed from its templet changes at most its unit class and limits.
        if (std::find(refreshed.begin(), refreshed.end(), uint8_t(i)) != refreshed.end()) continue;
        a.SettingUnitClass = b.SettingUnitClass;
        a.SensorUpperLimit = b.SensorUpperLimit;
        a.SensorLowerLimit = b.SensorLowerLimit;
        a.AlarmUpperLimit = b.AlarmUpperLimit;
        a.AlarmLowerLimit = b.AlarmLowerLimit;
        Check(SameBytes(a, b));
        if (b.ChannelWorkMode > channelworkmode::Slave)
            Check(SameBytes(AMeter.ZOR8ArrayChannelRunConfigData[i], b));
    }
    if (!has0) Check(SameBytes(AMeter.ExtFuncConfigData, before.ExtFuncConfigData));

    // The same table again is no change.
    const TMeterControl once = AMeter;
    Handler().fModifySensorType(AMeter, ANew);
    Check(ChangedFields(AMeter, once).empty());
}

void Templets(TMeterControl& AMeter, const TZOR8ArraySensorTempletSumData& ANew) {
    const TMeterControl before = AMeter;
    Check(Handler().fModifySensorTempletData(AMeter, ANew));
    Check(OnlyChanged(
        AMeter, before,
        {"ZOR8ArraySensorTempletData", "ZOR8ArrayChannelRunConfigData", "ExtFuncConfigData"}));
    CheckOtherTriggerRows(before, AMeter);
    CheckTriggerFollowsChannel1(AMeter);

    const auto& t = AMeter.ZOR8ArraySensorTempletData;
    Check(t.ValidTempletNum >= 1 && t.ValidTempletNum <= SENSOR_TEMPLET_MAX_NUM);
    for (size_t i = 0; i < t.ValidTempletNum; ++i) Check(t.TempletData[i].SensorTempletID == i + 1);

    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        const TZOR8ChannelRunConfigData& b = before.ZOR8ArrayChannelRunConfigData[i];
        const TZOR8ChannelRunConfigData& a = AMeter.ZOR8ArrayChannelRunConfigData[i];
        TZOR8SensorTempletData tp;
        const bool found = FindSensorTempletData(t, b.SensorTempletNo, tp);
        if (b.ChannelWorkMode > channelworkmode::Slave || !found) {
            TZOR8ChannelRunConfigData d = b;
            InitChannelRunConfigData(d);
            Check(SameBytes(a, d));
            continue;
        }
        const bool relation = b.ChannelWorkMode == channelworkmode::Slave;
        Check(a.SensorTypeID == (relation ? tp.RSensorTypeID : tp.SensorTypeID));
        Check(a.SettingUnitClass == (relation ? tp.RSettingUnitClass : tp.SettingUnitClass));
        Check(a.SensorModelID == (relation ? tp.RelationSensorID : tp.SensorModelID));
        Check(SameFloat(a.SensorCoefficient, tp.Coefficient));
        const float upper = relation ? tp.RSensorUpperLimit : tp.SensorUpperLimit;
        const float lower = relation ? tp.RSensorLowerLimit : tp.SensorLowerLimit;
        Check(SameFloat(a.SensorUpperLimit, upper) && SameFloat(a.SensorLowerLimit, lower));
        Check(a.ChannelID == b.ChannelID && a.ChannelWorkMode == b.ChannelWorkMode &&
              a.SensorTempletNo == b.SensorTempletNo);
    }

    const TMeterControl once = AMeter;
    Handler().fModifySensorTempletData(AMeter, ANew);
    Check(ChangedFields(AMeter, once).empty());
}

void RunConfig(TMeterControl& AMeter, const TZOR8ArrayChannelRunConfigData& ANew) {
    const TMeterControl before = AMeter;
    Check(Handler().fModifyRunConfigData(AMeter, ANew));
    Check(SameBytes(AMeter.ZOR8ArrayChannelRunConfigData, ANew));
    Check(OnlyChanged(AMeter, before, {"ZOR8ArrayChannelRunConfigData", "ExtFuncConfigData"}));
    CheckOtherTriggerRows(before, AMeter);
    CheckTriggerFollowsChannel1(AMeter);
    const TTriggerModeData& rb = before.ExtFuncConfigData.TriggerModeData[0];
    if (rb.SensorTypeID == ANew[0].SensorTypeID && rb.SensorUnitClass == ANew[0].SettingUnitClass)
        Check(SameBytes(AMeter.ExtFuncConfigData, before.ExtFuncConfigData));

    const TMeterControl once = AMeter;
    Handler().fModifyRunConfigData(AMeter, ANew);
    Check(ChangedFields(AMeter, once).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TReader in(AData, ASize);
    TMeterControl meter;
    InitMeterControl(meter);
    // The stored state: small tables are likelier to share types and templets with new ones.
    const uint8_t shape = in.Byte();
    if (shape & 1) meter.SensorTypeSumData = in.Record<TSensorTypeSumData>();
    if (shape & 2) meter.ZOR8ArraySensorTempletData = in.Record<TZOR8ArraySensorTempletSumData>();
    if (shape & 4)
        meter.ZOR8ArrayChannelRunConfigData = in.Record<TZOR8ArrayChannelRunConfigData>();
    if (shape & 8) meter.ExtFuncConfigData = in.Record<TExtFuncConfigData>();

    for (int step = 0; step < 6 && !in.Empty(); ++step) {
        switch (in.Byte() % 3) {
            case 0:
                SensorTypes(meter, in.Record<TSensorTypeSumData>());
                break;
            case 1:
                Templets(meter, in.Record<TZOR8ArraySensorTempletSumData>());
                break;
            default:
                RunConfig(meter, in.Record<TZOR8ArrayChannelRunConfigData>());
                break;
        }
    }
    return 0;
}
