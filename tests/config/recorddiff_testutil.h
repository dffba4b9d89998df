/*
 * Turns two TMeterControl records into the set of names of the fields whose bytes differ. Each
 * record type has a static table of named byte ranges built from offsetof and sizeof; Compare runs
 * memcmp over each range and adds "prefix.name" to the output, and DiffBlocks walks every block
 * with a prefix that names the block and, for arrays, the element. Table heads, counts, the sample
 * rate and the organisation name are compared whole under one name each. The result is a std::set,
 * so each name appears once and in sorted order, and Joined flattens it for a failure message.
 */
#pragma once
// The configuration blocks of two meter records compared field by field: the names of the fields
// whose bytes differ ("A6 ch2.AlarmUpperLimit", "A7 t2.SensorSN", "A2 R0.DefIsValid"), so that a
// test can say which fields a write may change and find every other one as it was.

#include <cstddef>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "uMeterControl.h"

namespace recdiff {

// One named byte range of a record. Only the listed ranges are compared, so a byte that no entry
// covers, such as padding between members, never shows up as a difference.
struct TField {
    const char* Name;
    size_t Offset, Size;
};

// #F turns the member name into the field's text. The sizeof on a null pointer is never evaluated,
// so it yields the member's size without needing an object.
#define RECDIFF_FIELD(T, F)                                      \
    TField {                                                     \
#F, offsetof(T, F), sizeof(static_cast <T*>(nullptr)->F) \
    }

inline const std::vector<TField>& ChannelFields() {
    using T = TZOR8ChannelRunConfigData;
    // Built once, on the first call, and returned by reference afterwards; every later call shares
    // the same table.
    static const std::vector<TField> f = {RECDIFF_FIELD(T, ChannelID),
                                          RECDIFF_FIELD(T, DefIsValid),
                                          RECDIFF_FIELD(T, IsAutoSampleDataAverage),
                                          RECDIFF_FIELD(T, IsEnableAlarm),
                                          RECDIFF_FIELD(T, AlarmUpperLimit),
                                          RECDIFF_FIELD(T, AlarmLowerLimit),
                                          RECDIFF_FIELD(T, RangeCode),
                                          RECDIFF_FIELD(T, SensorTypeID),
                                          RECDIFF_FIELD(T, SensorTempletNo),
                                          RECDIFF_FIELD(T, RelationType),
                                          RECDIFF_FIELD(T, ChannelWorkMode),
                                          RECDIFF_FIELD(T, SensorUpperLimit),
                                          RECDIFF_FIELD(T, SensorLowerLimit),
                                          RECDIFF_FIELD(T, SensorCoefficient),
                                          RECDIFF_FIELD(T, SettingUnitClass),
                                          RECDIFF_FIELD(T, SensorSN),
                                          RECDIFF_FIELD(T, SensorModelID),
                                          RECDIFF_FIELD(T, SensorModuleName),
                                          RECDIFF_FIELD(T, CalParamIndex)};
    return f;
}

inline const std::vector<TField>& TempletFields() {
    using T = TZOR8SensorTempletData;
    static const std::vector<TField> f = {
        RECDIFF_FIELD(T, SensorTempletID),   RECDIFF_FIELD(T, SensorTypeID),
        RECDIFF_FIELD(T, SensorModelID),     RECDIFF_FIELD(T, ModelName),
        RECDIFF_FIELD(T, SensorSN),          RECDIFF_FIELD(T, SettingUnitClass),
        RECDIFF_FIELD(T, SensorUpperLimit),  RECDIFF_FIELD(T, SensorLowerLimit),
        RECDIFF_FIELD(T, Coefficient),       RECDIFF_FIELD(T, RelationType),
        RECDIFF_FIELD(T, RSensorTypeID),     RECDIFF_FIELD(T, RelationSensorID),
        RECDIFF_FIELD(T, RSettingUnitClass), RECDIFF_FIELD(T, RSensorUpperLimit),
        RECDIFF_FIELD(T, RSensorLowerLimit), RECDIFF_FIELD(T, CalParamIndex),
        RECDIFF_FIELD(T, ReversedChar)};
    return f;
}

inline const std::vector<TField>& ManualStopFields() {
    using T = TManualStopMode;
    static const std::vector<TField> f = {
        RECDIFF_FIELD(T, MeasureTypeID), RECDIFF_FIELD(T, DefIsValid),
        RECDIFF_FIELD(T, StopIsValid),   RECDIFF_FIELD(T, StopInDelayIsValid),
        RECDIFF_FIELD(T, DelaySeconds),  RECDIFF_FIELD(T, StopInTimeIsValid),
        RECDIFF_FIELD(T, StopInTimeDef), RECDIFF_FIELD(T, Reversed)};
    return f;
}

inline const std::vector<TField>& TriggerFields() {
    using T = TTriggerModeData;
    static const std::vector<TField> f = {
        RECDIFF_FIELD(T, ExeFunctionID),    RECDIFF_FIELD(T, DefIsValid),
        RECDIFF_FIELD(T, ChannelID),        RECDIFF_FIELD(T, Reversed),
        RECDIFF_FIELD(T, TriggerModeID),    RECDIFF_FIELD(T, TriggerTypeID),
        RECDIFF_FIELD(T, TriggerStopMode),  RECDIFF_FIELD(T, DelaySeconds),
        RECDIFF_FIELD(T, Reversed2),        RECDIFF_FIELD(T, SensorTypeID),
        RECDIFF_FIELD(T, SensorUnitClass),  RECDIFF_FIELD(T, SensorUpperLimit),
        RECDIFF_FIELD(T, SensorLowerLimit), RECDIFF_FIELD(T, StartTime),
        RECDIFF_FIELD(T, TimerStopMode),    RECDIFF_FIELD(T, StopTimeStamp),
        RECDIFF_FIELD(T, Reversed3)};
    return f;
}

inline const std::vector<TField>& DisplayFields() {
    using T = TMeterDisplayConfigData;
    static const std::vector<TField> f = {RECDIFF_FIELD(T, MeterLanguageID),
                                          RECDIFF_FIELD(T, DisplayMode_Reversed),
                                          RECDIFF_FIELD(T, DisplayPageNum_Reversed),
                                          RECDIFF_FIELD(T, DisplayStyle_Reversed),
                                          RECDIFF_FIELD(T, BlackLight),
                                          RECDIFF_FIELD(T, PrinterTitle),
                                          RECDIFF_FIELD(T, Reversed)};
    return f;
}

inline const std::vector<TField>& ModelFields() {
    using T = TSensorModelLibData;
    static const std::vector<TField> f = {
        RECDIFF_FIELD(T, SensorTypeID),     RECDIFF_FIELD(T, ModelID),
        RECDIFF_FIELD(T, ModelName),        RECDIFF_FIELD(T, DefaultRangeID),
        RECDIFF_FIELD(T, UpperLimitValue),  RECDIFF_FIELD(T, LowerLimitValue),
        RECDIFF_FIELD(T, RelationType),     RECDIFF_FIELD(T, RelationSensorTypeID),
        RECDIFF_FIELD(T, RelationSensorID), RECDIFF_FIELD(T, RUpperLimitValue),
        RECDIFF_FIELD(T, RLowerLimitValue), RECDIFF_FIELD(T, Reversed2)};
    return f;
}

inline const std::vector<TField>& CalParamFields() {
    using T = TSensorCalParam;
    // ParamValues is split into six 4-byte parts named A to F, covering the 24 bytes from its
    // offset, so that a change to one value names only that part.
    static const std::vector<TField> f = {RECDIFF_FIELD(T, SensorModelID),
                                          RECDIFF_FIELD(T, ParamName),
                                          {"A", offsetof(T, ParamValues), 4},
                                          {"B", offsetof(T, ParamValues) + 4, 4},
                                          {"C", offsetof(T, ParamValues) + 8, 4},
                                          {"D", offsetof(T, ParamValues) + 12, 4},
                                          {"E", offsetof(T, ParamValues) + 16, 4},
                                          {"F", offsetof(T, ParamValues) + 20, 4},
                                          RECDIFF_FIELD(T, Reversed)};
    return f;
}

inline const std::vector<TField>& TypeFields() {
    using T = TSensorTypeData;
    static const std::vector<TField> f = {RECDIFF_FIELD(T, ID), RECDIFF_FIELD(T, DefaultUnitClass),
                                          RECDIFF_FIELD(T, TypeName),
                                          RECDIFF_FIELD(T, ReversedChar)};
    return f;
}

#undef RECDIFF_FIELD

// Adds "APrefix.Field" for each field of AFields whose bytes differ at A and B.
inline void Compare(std::set<std::string>& AOut, const std::string& APrefix, const void* A,
                    const void* B, const std::vector<TField>& AFields) {
    // The records are compared as raw bytes, so two values that are equal but stored with
    // different bytes still count as a difference.
    const auto* a = static_cast<const unsigned char*>(A);
    const auto* b = static_cast<const unsigned char*>(B);
    // A field can add its name only once, because AOut is a set: comparing the same block twice
    // adds nothing new.
    for (const TField& f : AFields)
        if (std::memcmp(a + f.Offset, b + f.Offset, f.Size) != 0)
            AOut.insert(APrefix + "." + f.Name);
}

// The head of a table (its first 10 bytes) as one field.
inline void CompareHead(std::set<std::string>& AOut, const std::string& APrefix, const void* A,
                        const void* B) {
    // Both pointers must reach at least 10 bytes. Any difference within them gives the single name
    // "APrefix.head", whichever byte it is.
    if (std::memcmp(A, B, 10) != 0) AOut.insert(APrefix + ".head");
}

// Every configuration block the setup dialog and the library editors write, field by field.
inline std::set<std::string> DiffBlocks(const TMeterControl& A, const TMeterControl& B) {
    std::set<std::string> out;
    // Channels are named from 1: index 1 with a changed AlarmUpperLimit gives "A6
    // ch2.AlarmUpperLimit".
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
        Compare(out, "A6 ch" + std::to_string(i + 1), &A.ZOR8ArrayChannelRunConfigData[i],
                &B.ZOR8ArrayChannelRunConfigData[i], ChannelFields());
    // The templet table's head is compared apart from its entries, which follow numbered from 1 as
    // "A7 t1" and onwards.
    CompareHead(out, "A7", &A.ZOR8ArraySensorTempletData, &B.ZOR8ArraySensorTempletData);
    for (size_t i = 0; i < SENSOR_TEMPLET_MAX_NUM; ++i)
        Compare(out, "A7 t" + std::to_string(i + 1), &A.ZOR8ArraySensorTempletData.TempletData[i],
                &B.ZOR8ArraySensorTempletData.TempletData[i], TempletFields());
    Compare(out, "A2 manual", &A.ExtFuncConfigData.ManualStopMode,
            &B.ExtFuncConfigData.ManualStopMode, ManualStopFields());
    // The count is compared by value and is reported without a field suffix.
    if (A.ExtFuncConfigData.TriggerDataNumber != B.ExtFuncConfigData.TriggerDataNumber)
        out.insert("A2 TriggerDataNumber");
    // Unlike the other arrays, trigger rows are numbered from 0, so the first row's DefIsValid is
    // "A2 R0.DefIsValid".
    for (size_t i = 0; i < TRIGGER_MODE_ROW_NUM; ++i)
        Compare(out, "A2 R" + std::to_string(i), &A.ExtFuncConfigData.TriggerModeData[i],
                &B.ExtFuncConfigData.TriggerModeData[i], TriggerFields());
    Compare(out, "A5", &A.MeterDisplayConfigData, &B.MeterDisplayConfigData, DisplayFields());
    CompareHead(out, "AB", &A.SensorTypeSumData, &B.SensorTypeSumData);
    for (size_t i = 0; i < SENSOR_TYPE_MAX_NUM; ++i)
        Compare(out, "AB type" + std::to_string(i + 1), &A.SensorTypeSumData.SensorTypeData[i],
                &B.SensorTypeSumData.SensorTypeData[i], TypeFields());
    CompareHead(out, "A8", &A.SensorModelLibSumData, &B.SensorModelLibSumData);
    for (size_t i = 0; i < SENSOR_MODEL_LIB_MAX_NUM; ++i)
        Compare(out, "A8 m" + std::to_string(i + 1), &A.SensorModelLibSumData.SensorModelData[i],
                &B.SensorModelLibSumData.SensorModelData[i], ModelFields());
    // The head of the parameter sets names the last part written, not a setting.
    if (A.SensorCalParamSum.ParamNumber != B.SensorCalParamSum.ParamNumber)
        out.insert("AA ParamNumber");
    // Each parameter set is numbered from 1 and split field by field. Only ParamNumber is compared
    // from the head, not its bytes as a whole.
    for (size_t i = 0; i < SENSOR_CAL_PARAM_MAX_NUM; ++i)
        Compare(out, "AA s" + std::to_string(i + 1), &A.SensorCalParamSum.CalParams[i],
                &B.SensorCalParamSum.CalParams[i], CalParamFields());
    // The sample rate is compared as one block: any changed byte in it reports only "2D
    // SampleRate", with no field name.
    const TZOR8SampleRate &ra = A.ZOR8MeterCurrentState.SampleRate,
                          &rb = B.ZOR8MeterCurrentState.SampleRate;
    if (std::memcmp(&ra, &rb, sizeof ra) != 0) out.insert("2D SampleRate");
    // The whole OrgName array is compared, including the bytes after any terminator, so leftover
    // bytes past the text also count.
    if (std::memcmp(A.ZOR8MeterCurrentState.OrgName, B.ZOR8MeterCurrentState.OrgName,
                    sizeof A.ZOR8MeterCurrentState.OrgName) != 0)
        out.insert("4B OrgName");
    return out;
}

// For failure messages.
inline std::string Joined(const std::set<std::string>& ASet) {
    std::string s;
    // The separator goes before every name but the first, so {"A5.BlackLight", "A6 ch1.RangeCode"}
    // gives "A5.BlackLight, A6 ch1.RangeCode", and an empty set gives an empty string.
    for (const std::string& e : ASet) s += (s.empty() ? "" : ", ") + e;
    return s;
}

}  // namespace recdiff
