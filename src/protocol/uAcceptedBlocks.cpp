#include "uAcceptedBlocks.h"

#include <cstring>
#include <type_traits>

#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uSensorLibDef.h"

namespace {

template <class T>
bool CopyIfOther(T& ATo, const T& AFrom) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (std::memcmp(&ATo, &AFrom, sizeof(T)) == 0) return false;
    std::memcpy(static_cast<void*>(&ATo), &AFrom, sizeof(T));
    return true;
}

template <auto AField>
bool Whole(TMeterMirror& ATo, const TMeterMirror& AFrom) {
    return CopyIfOther(ATo.*AField, AFrom.*AField);
}

// A name that reads as the one held is the one held: its bytes stay as the meter sent them, a
// character cut in half at the field's end included, which the text does not carry.
bool TakeName(TMeterMirror& ATo, const TMeterMirror& AFrom) {
    auto& held = ATo.ZOR8MeterCurrentState.OrgName;
    const auto& taken = AFrom.ZOR8MeterCurrentState.OrgName;
    if (MeterTextToString(held) == MeterTextToString(taken)) return false;
    return CopyIfOther(held, taken);
}

bool TakeSampleRate(TMeterMirror& ATo, const TMeterMirror& AFrom) {
    return CopyIfOther(ATo.ZOR8MeterCurrentState.SampleRate,
                       AFrom.ZOR8MeterCurrentState.SampleRate);
}

template <auto AField>
TPushedRecord AsPushed(const TMeterMirror& AFrom) {
    return TPushedRecord(AFrom.*AField);
}

bool TakePassword(TMeterMirror& ATo, const TMeterMirror& AFrom) {
    return CopyIfOther(ATo.MeterOriginalInfo.MeterPassword, AFrom.MeterOriginalInfo.MeterPassword);
}

using M = TMeterMirror;
using N = TAcceptedNews;

// Every block a write of this program can leave in a meter, one row each. The four-channel
// models' configuration and templets are not kept in the record, nor is what 0x4E leaves.
constexpr TAcceptedBlockRow kAcceptedBlocks[] = {
    {METER_PASSWORD, N::Kept, &TakePassword},
    {ZOR8_SAMPLE_RATE, N::SampleRate, &TakeSampleRate},
    {COMPANY_NAME, N::Name, &TakeName},
    {EXT_FUNC_CONFIG_DATA, N::Pushed, &Whole<&M::ExtFuncConfigData>,
     &AsPushed<&M::ExtFuncConfigData>},
    {METER_DISPLAY_CONFIG_DATA, N::Pushed, &Whole<&M::MeterDisplayConfigData>,
     &AsPushed<&M::MeterDisplayConfigData>},
    {ZOR_8_RUN_CONFIG_DATA, N::Reshaped, &Whole<&M::ZOR8ArrayChannelRunConfigData>},
    {ZOR_8_SENSOR_TEMPLET_DATA, N::Reshaped, &Whole<&M::ZOR8ArraySensorTempletData>},
    {METER_SENSOR_LIB_DATA, N::Kept, &Whole<&M::SensorModelLibSumData>},
    {ZOR_8_SENSOR_CAL_PARAM_DATA, N::CalParams, &Whole<&M::SensorCalParamSum>},
    {METER_SENSOR_TYPE_DATA, N::Reshaped, &Whole<&M::SensorTypeSumData>},
};

}  // namespace

const TAcceptedBlockRow* fAcceptedBlockRow(uint8_t ACmd) {
    for (const TAcceptedBlockRow& r : kAcceptedBlocks)
        if (r.Cmd == ACmd) return &r;
    return nullptr;
}

bool fTakeAcceptedBlock(TMeterMirror& ATo, uint8_t ACmd, const TMeterMirror& AFrom) {
    const TAcceptedBlockRow* row = fAcceptedBlockRow(ACmd);
    return row && row->Take(ATo, AFrom);
}

TMeterMirror fAsSentMirror(const TMeterMirror& AFrom) {
    TMeterMirror out = AFrom;
    out.SensorModelLibSumData = fAsSent(AFrom.SensorModelLibSumData);
    out.SensorCalParamSum = fAsSent(AFrom.SensorCalParamSum);
    out.ZOR8ArraySensorTempletData = fAsSent(AFrom.ZOR8ArraySensorTempletData);
    return out;
}
