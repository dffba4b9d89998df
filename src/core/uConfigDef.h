#pragma once
// Run configuration blocks of the ZOR-8 meter: channel run configuration (0xA6), sensor types
// (0xAB), sensor unit classes (0xA9), recording and trigger settings (0xA2), display settings
// (0xA5) and the sample rate (0x2D). Every record is the packed little-endian image that travels
// as the frame payload; the PC keeps the image it received and changes only the fields it edits,
// so reserved bytes and the fields the meter alone understands go back unchanged.

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "wire records are copied as byte images and need a little-endian host");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "wire records carry IEEE-754 single floats");

// ---------------------------------------------------------------------------------------------
// Capacities and set lengths
// ---------------------------------------------------------------------------------------------

inline constexpr size_t ZOR8_CHANNEL_NUM = 8;            // channels of one run configuration
inline constexpr size_t SENSOR_TYPE_MAX_NUM = 50;        // entries of TSensorTypeSumData
inline constexpr size_t SENSOR_UNIT_CLASS_MAX_NUM = 25;  // entries of TSensorUnitClassSumData
inline constexpr size_t TRIGGER_MODE_ROW_NUM = 5;        // rows of TExtFuncConfigData
inline constexpr size_t TRIGGER_MODE_EDITED_ROW = 0;     // the only trigger row the PC edits
inline constexpr size_t SENSOR_TABLE_HEAD_LEN = 10;      // head of every counted table record
inline constexpr size_t PRINTER_TITLE_MAX_TEXT = 31;     // PrinterTitle keeps its terminating zero

// ---------------------------------------------------------------------------------------------
// Value codes (namespaced so that they read like the field they belong to: sensortype::HeatFlux)
// ---------------------------------------------------------------------------------------------

// SensorTypeID of every sensor record.
namespace sensortype {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Unknown = 1;  // a voltage signal, base unit class mV
inline constexpr uint8_t HeatFlux = 2;
inline constexpr uint8_t Temperature = 3;  // thermocouple
inline constexpr uint8_t ThermalResistor = 4;
}  // namespace sensortype

// RelationType of channels, templets and library models.
namespace relationtype {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Enabled = 1;
inline constexpr uint8_t Forced = 2;
}  // namespace relationtype

// ChannelWorkMode of a channel run configuration.
namespace channelworkmode {
inline constexpr uint8_t Single = 0;
inline constexpr uint8_t Main = 1;  // its templet's relation sensor is measured on the next channel
inline constexpr uint8_t Slave = 2;  // measures the relation sensor of the previous channel
}  // namespace channelworkmode

// Defaults of a channel run configuration.
inline constexpr uint8_t CHANNEL_RANGE_CODE_DEFAULT = 1;
inline constexpr float SENSOR_COEFFICIENT_DEFAULT = 1.0f;

// TManualStopMode.MeasureTypeID and DefIsValid as the PC writes them.
inline constexpr uint8_t MANUAL_MEASURE_TYPE_PC = 1;

// TTriggerModeData codes.
namespace triggerexe {  // ExeFunctionID ("MeterTriggerMode")
inline constexpr uint8_t TimeStart = 2;
inline constexpr uint8_t OverLimit = 4;
}  // namespace triggerexe

namespace triggerwatch {  // TriggerModeID ("MeterTriggerStartMode")
inline constexpr uint8_t None = 0;
inline constexpr uint8_t Channel1 = 1;
inline constexpr uint8_t Channel2 = 2;
inline constexpr uint8_t Channel1Or2 = 3;
inline constexpr uint8_t Channel1And2 = 4;
}  // namespace triggerwatch

namespace triggerlimit {  // TriggerTypeID ("MeterTriggerLimitType")
inline constexpr uint8_t High = 1;
inline constexpr uint8_t Low = 2;
inline constexpr uint8_t Either = 3;
}  // namespace triggerlimit

inline constexpr uint8_t TRIGGER_STOP_AFTER_DELAY = 1;  // TriggerStopMode written by the PC
inline constexpr uint8_t TIMER_STOP_AT_TIME = 2;        // TimerStopMode written by the PC

// TMeterDisplayConfigData codes. The meter numbers its languages unlike the program does.
namespace meterlanguage {  // MeterLanguageID ("MeterLanguage")
inline constexpr uint8_t English = 1;
inline constexpr uint8_t Chinese = 2;
inline constexpr uint8_t French = 3;
}  // namespace meterlanguage

namespace displaymode {  // DisplayMode_Reversed ("MeterDisplayMode")
inline constexpr uint8_t Number = 1;
inline constexpr uint8_t Curve = 2;
inline constexpr uint8_t Bar = 3;
}  // namespace displaymode

namespace displaypage {  // DisplayPageNum_Reversed ("MeterDisplayDataPage")
inline constexpr uint8_t One = 0;
inline constexpr uint8_t Two = 1;
inline constexpr uint8_t Four = 2;
}  // namespace displaypage

namespace displaystyle {  // DisplayStyle_Reversed ("MeterDisplayStyle")
inline constexpr uint8_t Traditional = 1;
inline constexpr uint8_t Simple = 2;
}  // namespace displaystyle

inline constexpr int32_t BLACK_LIGHT_MIN = 0;
inline constexpr int32_t BLACK_LIGHT_MAX = 9;

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// Run configuration of one input channel (50 bytes).
struct [[gnu::packed]] TZOR8ChannelRunConfigData {
    uint8_t ChannelID;   // 1..8
    uint8_t DefIsValid;  // channel 1 is always on
    uint8_t IsAutoSampleDataAverage;
    uint8_t IsEnableAlarm;
    float AlarmUpperLimit;  // in SettingUnitClass
    float AlarmLowerLimit;
    uint8_t RangeCode;        // "HotFlowSingleRange"
    uint8_t SensorTypeID;     // sensortype::
    uint8_t SensorTempletNo;  // SensorTempletID used, 0 none
    uint8_t RelationType;     // relationtype::
    uint8_t ChannelWorkMode;  // channelworkmode::
    float SensorUpperLimit;
    float SensorLowerLimit;
    float SensorCoefficient;   // sensitivity Ks
    uint8_t SettingUnitClass;  // UnitClass:: (uCommonSensorFunc.h)
    char SensorSN[7];
    uint16_t SensorModelID;
    char SensorModuleName[10];
    uint8_t CalParamIndex;  // carried unchanged by the PC
};
static_assert(sizeof(TZOR8ChannelRunConfigData) == 50);
static_assert(offsetof(TZOR8ChannelRunConfigData, AlarmUpperLimit) == 4);
static_assert(offsetof(TZOR8ChannelRunConfigData, AlarmLowerLimit) == 8);
static_assert(offsetof(TZOR8ChannelRunConfigData, RangeCode) == 12);
static_assert(offsetof(TZOR8ChannelRunConfigData, SensorUpperLimit) == 17);
static_assert(offsetof(TZOR8ChannelRunConfigData, SensorLowerLimit) == 21);
static_assert(offsetof(TZOR8ChannelRunConfigData, SensorCoefficient) == 25);
static_assert(offsetof(TZOR8ChannelRunConfigData, SettingUnitClass) == 29);
static_assert(offsetof(TZOR8ChannelRunConfigData, SensorSN) == 30);
static_assert(offsetof(TZOR8ChannelRunConfigData, SensorModelID) == 37);
static_assert(offsetof(TZOR8ChannelRunConfigData, SensorModuleName) == 39);
static_assert(offsetof(TZOR8ChannelRunConfigData, CalParamIndex) == 49);

// Eight channel configurations, channel 1 first (400 bytes); also the channel definition of the
// run-data file head and of the stored-file head.
using TZOR8ArrayChannelRunConfigData = std::array<TZOR8ChannelRunConfigData, ZOR8_CHANNEL_NUM>;
static_assert(sizeof(TZOR8ArrayChannelRunConfigData) == 400);
static_assert(alignof(TZOR8ArrayChannelRunConfigData) == 1);

// One sensor type known to the meter (20 bytes).
struct [[gnu::packed]] TSensorTypeData {
    uint8_t ID;                // sensortype::
    uint8_t DefaultUnitClass;  // UnitClass:: the meter shows and stores values of this type in
    char TypeName[10];         // the meter's name; the PC shows its own per-language name
    uint8_t ReversedChar[8];
};
static_assert(sizeof(TSensorTypeData) == 20);

// The meter's sensor type table (1010 bytes).
struct [[gnu::packed]] TSensorTypeSumData {
    uint16_t SensorTypeNum;  // valid entries; clamp with ClampedSensorTypeNum before use
    uint8_t ReversedByte[8];
    std::array<TSensorTypeData, SENSOR_TYPE_MAX_NUM> SensorTypeData;
};
static_assert(sizeof(TSensorTypeSumData) == 1010);
static_assert(offsetof(TSensorTypeSumData, SensorTypeNum) == 0);
static_assert(offsetof(TSensorTypeSumData, SensorTypeData) == 10);

// One unit class the meter offers for a sensor type (20 bytes); a type may have several.
struct [[gnu::packed]] TSensorUnitClassData {
    uint8_t SensorTypeID;  // sensortype::
    uint8_t UnitClassID;   // UnitClass:: (uCommonSensorFunc.h)
    char ClassName[10];
    uint8_t ReversedChar[8];
};
static_assert(sizeof(TSensorUnitClassData) == 20);

// The unit classes per sensor type (510 bytes); read only.
struct [[gnu::packed]] TSensorUnitClassSumData {
    uint16_t ClassNumber;  // valid entries; clamp with ClampedClassNumber before use
    uint8_t ReversedByte[8];
    std::array<TSensorUnitClassData, SENSOR_UNIT_CLASS_MAX_NUM> UnitClassData;
};
static_assert(sizeof(TSensorUnitClassSumData) == 510);
static_assert(offsetof(TSensorUnitClassSumData, ClassNumber) == 0);
static_assert(offsetof(TSensorUnitClassSumData, UnitClassData) == 10);

// How a manually started recording ends (20 bytes).
struct [[gnu::packed]] TManualStopMode {
    uint8_t MeasureTypeID;       // MANUAL_MEASURE_TYPE_PC when written by the PC
    uint8_t DefIsValid;          // 1 when written by the PC
    uint8_t StopIsValid;         // a manual stop on the meter ends it
    uint8_t StopInDelayIsValid;  // it ends DelaySeconds after its start
    float DelaySeconds;
    uint8_t StopInTimeIsValid;  // it ends at StopInTimeDef
    int32_t StopInTimeDef;      // Unix seconds
    uint8_t Reversed[7];
};
static_assert(sizeof(TManualStopMode) == 20);
static_assert(offsetof(TManualStopMode, DelaySeconds) == 4);
static_assert(offsetof(TManualStopMode, StopInTimeIsValid) == 8);
static_assert(offsetof(TManualStopMode, StopInTimeDef) == 9);
static_assert(offsetof(TManualStopMode, Reversed) == 13);

// One trigger row (50 bytes).
struct [[gnu::packed]] TTriggerModeData {
    uint8_t ExeFunctionID;  // triggerexe::
    uint8_t DefIsValid;     // "RadioGroupOperator": 1 on, 0 off
    uint8_t ChannelID;      // carried unchanged by the PC
    uint8_t Reversed[7];
    uint8_t TriggerModeID;    // triggerwatch::
    uint8_t TriggerTypeID;    // triggerlimit::
    uint8_t TriggerStopMode;  // TRIGGER_STOP_AFTER_DELAY when written by the PC
    float DelaySeconds;
    uint8_t Reversed2[4];
    uint8_t SensorTypeID;     // of the watched channel
    uint8_t SensorUnitClass;  // of the two limits
    float SensorUpperLimit;
    float SensorLowerLimit;
    int32_t StartTime;      // time-start trigger, Unix seconds
    uint8_t TimerStopMode;  // TIMER_STOP_AT_TIME when written by the PC
    int32_t StopTimeStamp;  // Unix seconds
    uint8_t Reversed3[10];
};
static_assert(sizeof(TTriggerModeData) == 50);
static_assert(offsetof(TTriggerModeData, TriggerModeID) == 10);
static_assert(offsetof(TTriggerModeData, DelaySeconds) == 13);
static_assert(offsetof(TTriggerModeData, Reversed2) == 17);
static_assert(offsetof(TTriggerModeData, SensorTypeID) == 21);
static_assert(offsetof(TTriggerModeData, SensorUpperLimit) == 23);
static_assert(offsetof(TTriggerModeData, SensorLowerLimit) == 27);
static_assert(offsetof(TTriggerModeData, StartTime) == 31);
static_assert(offsetof(TTriggerModeData, TimerStopMode) == 35);
static_assert(offsetof(TTriggerModeData, StopTimeStamp) == 36);
static_assert(offsetof(TTriggerModeData, Reversed3) == 40);

// Recording (manual start) and trigger settings (271 bytes).
struct [[gnu::packed]] TExtFuncConfigData {
    TManualStopMode ManualStopMode;
    uint8_t TriggerDataNumber;  // carried unchanged by the PC
    std::array<TTriggerModeData, TRIGGER_MODE_ROW_NUM> TriggerModeData;  // the PC edits row 0
};
static_assert(sizeof(TExtFuncConfigData) == 271);
static_assert(offsetof(TExtFuncConfigData, TriggerDataNumber) == 20);
static_assert(offsetof(TExtFuncConfigData, TriggerModeData) == 21);

// What the meter's own display shows (72 bytes).
struct [[gnu::packed]] TMeterDisplayConfigData {
    uint8_t MeterLanguageID;          // meterlanguage::
    uint8_t DisplayMode_Reversed;     // displaymode::, carried unchanged
    uint8_t DisplayPageNum_Reversed;  // displaypage::, carried unchanged
    uint8_t DisplayStyle_Reversed;    // displaystyle::, carried unchanged
    int32_t BlackLight;               // back-light level 0..9
    char PrinterTitle[32];            // at most 31 bytes of text; set with SetPrinterTitle
    uint8_t Reversed[32];
};
static_assert(sizeof(TMeterDisplayConfigData) == 72);
static_assert(offsetof(TMeterDisplayConfigData, BlackLight) == 4);
static_assert(offsetof(TMeterDisplayConfigData, PrinterTitle) == 8);
static_assert(offsetof(TMeterDisplayConfigData, Reversed) == 40);

// Sample rate (5 bytes): set alone with 0x2D and carried inside the meter's current state.
struct [[gnu::packed]] TZOR8SampleRate {
    uint8_t SampleRateCode;  // sampling-interval code ("SampleRate"); 0 unknown
    float SampleRateValue;   // the same interval in seconds (SamplingIntervalToSeconds)
};
static_assert(sizeof(TZOR8SampleRate) == 5);
static_assert(offsetof(TZOR8SampleRate, SampleRateValue) == 1);

static_assert(std::is_trivially_copyable_v<TZOR8ArrayChannelRunConfigData> &&
              std::is_trivially_copyable_v<TSensorTypeSumData> &&
              std::is_trivially_copyable_v<TSensorUnitClassSumData> &&
              std::is_trivially_copyable_v<TExtFuncConfigData> &&
              std::is_trivially_copyable_v<TMeterDisplayConfigData> &&
              std::is_trivially_copyable_v<TZOR8SampleRate>);

// Set lengths of the fixed blocks.
inline constexpr size_t ZOR8_RUN_CONFIG_SET_LEN = sizeof(TZOR8ArrayChannelRunConfigData);  // 0xA6
inline constexpr size_t EXT_FUNC_CONFIG_SET_LEN = sizeof(TExtFuncConfigData);              // 0xA2
inline constexpr size_t METER_DISPLAY_CONFIG_SET_LEN = sizeof(TMeterDisplayConfigData);    // 0xA5
inline constexpr size_t ZOR8_SAMPLE_RATE_SET_LEN = sizeof(TZOR8SampleRate);                // 0x2D

// ---------------------------------------------------------------------------------------------
// Byte images
// ---------------------------------------------------------------------------------------------

// A record with every byte zero (received blocks are copied into one: see fPayloadToRecord).
template <class T>
T ZeroWireRecord() {
    static_assert(std::is_trivially_copyable_v<T>);
    T r;
    std::memset(static_cast<void*>(&r), 0, sizeof(T));
    return r;
}

// The first ALen bytes of a record's image (the whole record when ALen is larger).
template <class T>
QByteArray WireRecordToBytes(const T& ARec, size_t ALen = sizeof(T)) {
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&ARec),
                      static_cast<qsizetype>(std::min(ALen, sizeof(T))));
}

// ---------------------------------------------------------------------------------------------
// Counts from the meter, clamped to what the records hold
// ---------------------------------------------------------------------------------------------

inline size_t ClampedSensorTypeNum(const TSensorTypeSumData& A) {
    return std::min<size_t>(A.SensorTypeNum, SENSOR_TYPE_MAX_NUM);
}
inline size_t ClampedClassNumber(const TSensorUnitClassSumData& A) {
    return std::min<size_t>(A.ClassNumber, SENSOR_UNIT_CLASS_MAX_NUM);
}
// A channel count reported by the meter (factory data, identity), bounded by the eight records.
inline size_t ClampedChannelNumber(unsigned AChannelNumber) {
    return std::min<size_t>(AChannelNumber, ZOR8_CHANNEL_NUM);
}

// Length of a counted table's set: its 10-byte head and the first ACount entries (ACount already
// clamped by the caller, or clamped here to AMax).
inline constexpr size_t TableSetLength(size_t AEntrySize, size_t ACount, size_t AMax) {
    return SENSOR_TABLE_HEAD_LEN + AEntrySize * std::min(ACount, AMax);
}

// 0xAB: 10 + 20 x SensorTypeNum (at most 50).
inline constexpr size_t SensorTypeSetLength(size_t ACount) {
    return TableSetLength(sizeof(TSensorTypeData), ACount, SENSOR_TYPE_MAX_NUM);
}
inline size_t SensorTypeSetLength(const TSensorTypeSumData& A) {
    return SensorTypeSetLength(A.SensorTypeNum);
}

// ---------------------------------------------------------------------------------------------
// Set payloads. A counted table is sent as its stored head and its valid entries; the count in
// the payload is the clamped one, so that it always matches the entries that follow.
// ---------------------------------------------------------------------------------------------

QByteArray MakeZOR8RunConfigSetPayload(const TZOR8ArrayChannelRunConfigData& A);  // 0xA6, 400
QByteArray MakeSensorTypeSetPayload(const TSensorTypeSumData& A);                 // 0xAB
QByteArray MakeExtFuncConfigSetPayload(const TExtFuncConfigData& A);              // 0xA2, 271
QByteArray MakeMeterDisplayConfigSetPayload(const TMeterDisplayConfigData& A);    // 0xA5, 72
QByteArray MakeZOR8SampleRateSetPayload(const TZOR8SampleRate& A);                // 0x2D, 5

// ---------------------------------------------------------------------------------------------
// Texts that need more than the plain meter-text codec
// ---------------------------------------------------------------------------------------------

// PrinterTitle keeps a terminating zero: at most 31 bytes of text, never a split character; the
// reserved bytes after it are left alone.
void SetPrinterTitle(TMeterDisplayConfigData& A, const QString& ATitle);
QString PrinterTitleToString(const TMeterDisplayConfigData& A);
