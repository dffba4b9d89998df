#pragma once
// The three sensor tables of a ZOR-8 meter: sensor templets (0xA7), the sensor model library
// (0xA8) and the calculation parameter sets by sensor serial number (0xAA). The PC reads each
// whole, edits it and writes back its stored head followed by exactly the valid entries.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

#include "uConfigDef.h"

// ---------------------------------------------------------------------------------------------
// Capacities, identifiers and defaults
// ---------------------------------------------------------------------------------------------

inline constexpr size_t SENSOR_TEMPLET_MAX_NUM = 21;
inline constexpr size_t SENSOR_MODEL_LIB_MAX_NUM = 100;
inline constexpr size_t SENSOR_CAL_PARAM_MAX_NUM = 20;
inline constexpr size_t SENSOR_CAL_PARAM_VALUE_NUM = 6;  // parameters A .. F

// The factory heat-flux sensor model, and the IDs of models made on the PC.
inline constexpr uint16_t FACTORY_SENSOR_MODEL_ID = 200;
inline constexpr char FACTORY_SENSOR_MODEL_NAME[] = "KPLK-20";
inline constexpr uint16_t SELF_DEF_SENSOR_MODEL_ID_MIN = 1000;  // below: delivered by the meter

// Firmware version number (SoftVersion1 x 100 + ...) from which a meter keeps parameter sets and
// takes the factory model.
inline constexpr int32_t SENSOR_CAL_PARAM_MIN_SOFT_VERSION = 300;

inline constexpr int8_t CAL_PARAM_INDEX_NONE = -1;  // TZOR8SensorTempletData.CalParamIndex
inline constexpr float CAL_PARAM_A_DEFAULT = 1.0f;  // A of a sensor without a set; B .. F are 0

// TZOR8SensorTempletChangedData.ChangedType.
namespace templetchange {
inline constexpr int32_t Added = 1;
inline constexpr int32_t Modified = 2;
inline constexpr int32_t Deleted = 3;
}  // namespace templetchange

// ---------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------

// One sensor templet (50 bytes).
struct [[gnu::packed]] TZOR8SensorTempletData {
    uint8_t SensorTempletID;  // 1..21, its table position + 1
    uint8_t SensorTypeID;     // sensortype::
    uint16_t SensorModelID;   // ModelID in the library; for types 3 and 4 also the range cap
    char ModelName[10];
    char SensorSN[7];
    uint8_t SettingUnitClass;  // unit class of the two limits
    float SensorUpperLimit;
    float SensorLowerLimit;
    float Coefficient;     // sensitivity Ks, uV/(W/m2)
    uint8_t RelationType;  // relationtype::
    uint8_t RSensorTypeID;
    uint16_t RelationSensorID;  // ModelID of the relation sensor's model
    uint8_t RSettingUnitClass;
    float RSensorUpperLimit;
    float RSensorLowerLimit;
    int8_t CalParamIndex;  // index into TSensorCalParamSum, CAL_PARAM_INDEX_NONE when none
    uint8_t ReversedChar[2];
};
static_assert(sizeof(TZOR8SensorTempletData) == 50);
static_assert(offsetof(TZOR8SensorTempletData, SensorModelID) == 2);
static_assert(offsetof(TZOR8SensorTempletData, ModelName) == 4);
static_assert(offsetof(TZOR8SensorTempletData, SensorSN) == 14);
static_assert(offsetof(TZOR8SensorTempletData, SettingUnitClass) == 21);
static_assert(offsetof(TZOR8SensorTempletData, SensorUpperLimit) == 22);
static_assert(offsetof(TZOR8SensorTempletData, SensorLowerLimit) == 26);
static_assert(offsetof(TZOR8SensorTempletData, Coefficient) == 30);
static_assert(offsetof(TZOR8SensorTempletData, RelationType) == 34);
static_assert(offsetof(TZOR8SensorTempletData, RelationSensorID) == 36);
static_assert(offsetof(TZOR8SensorTempletData, RSettingUnitClass) == 38);
static_assert(offsetof(TZOR8SensorTempletData, RSensorUpperLimit) == 39);
static_assert(offsetof(TZOR8SensorTempletData, RSensorLowerLimit) == 43);
static_assert(offsetof(TZOR8SensorTempletData, CalParamIndex) == 47);
static_assert(offsetof(TZOR8SensorTempletData, ReversedChar) == 48);

// The templet table (1060 bytes).
struct [[gnu::packed]] TZOR8ArraySensorTempletSumData {
    uint16_t ValidTempletNum;  // 1..21 once normalised; clamp with ClampedValidTempletNum
    uint8_t DataIndex;         // first entry carried when the table travels in parts
    uint8_t DataNumber;        // entries carried when the table travels in parts
    uint8_t ReversedByte[6];
    std::array<TZOR8SensorTempletData, SENSOR_TEMPLET_MAX_NUM> TempletData;
};
static_assert(sizeof(TZOR8ArraySensorTempletSumData) == 1060);
static_assert(offsetof(TZOR8ArraySensorTempletSumData, ValidTempletNum) == 0);
static_assert(offsetof(TZOR8ArraySensorTempletSumData, DataIndex) == 2);
static_assert(offsetof(TZOR8ArraySensorTempletSumData, TempletData) == 10);

// One library model (35 bytes).
struct [[gnu::packed]] TSensorModelLibData {
    uint8_t SensorTypeID;
    uint16_t ModelID;  // unique in the library
    char ModelName[10];
    uint8_t DefaultRangeID;  // "HotFlowDoubleRange" code, 1..7
    float UpperLimitValue;   // in the base unit class of the sensor type
    float LowerLimitValue;
    uint8_t RelationType;
    uint8_t RelationSensorTypeID;
    uint16_t RelationSensorID;  // ModelID of a model of type 0, 3 or 4
    float RUpperLimitValue;
    float RLowerLimitValue;
    uint8_t Reversed2;
};
static_assert(sizeof(TSensorModelLibData) == 35);
static_assert(offsetof(TSensorModelLibData, ModelID) == 1);
static_assert(offsetof(TSensorModelLibData, ModelName) == 3);
static_assert(offsetof(TSensorModelLibData, DefaultRangeID) == 13);
static_assert(offsetof(TSensorModelLibData, UpperLimitValue) == 14);
static_assert(offsetof(TSensorModelLibData, LowerLimitValue) == 18);
static_assert(offsetof(TSensorModelLibData, RelationType) == 22);
static_assert(offsetof(TSensorModelLibData, RelationSensorID) == 24);
static_assert(offsetof(TSensorModelLibData, RUpperLimitValue) == 26);
static_assert(offsetof(TSensorModelLibData, RLowerLimitValue) == 30);
static_assert(offsetof(TSensorModelLibData, Reversed2) == 34);

using TArraySensorModelLibData = std::array<TSensorModelLibData, SENSOR_MODEL_LIB_MAX_NUM>;
static_assert(sizeof(TArraySensorModelLibData) == 3500);

// The model library (3510 bytes).
struct [[gnu::packed]] TSensorModelLibSumData {
    uint16_t ModelLibNum;  // clamp with ClampedModelLibNum
    uint8_t DataIndex;
    uint8_t DataNumber;
    uint8_t ReversedByte[6];
    TArraySensorModelLibData SensorModelData;
};
static_assert(sizeof(TSensorModelLibSumData) == 3510);
static_assert(offsetof(TSensorModelLibSumData, ModelLibNum) == 0);
static_assert(offsetof(TSensorModelLibSumData, DataIndex) == 2);
static_assert(offsetof(TSensorModelLibSumData, SensorModelData) == 10);

// Parameters A .. F in this order; index them in place (a pointer to them would be misaligned).
using TSensorCalParamValues = float[SENSOR_CAL_PARAM_VALUE_NUM];

// One calculation parameter set (40 bytes), identified by (SensorModelID, ParamName).
struct [[gnu::packed]] TSensorCalParam {
    uint16_t SensorModelID;  // FACTORY_SENSOR_MODEL_ID for every set made by the program
    char ParamName[7];       // serial number of the sensor
    TSensorCalParamValues ParamValues;
    uint8_t Reversed[7];
};
static_assert(sizeof(TSensorCalParam) == 40);
static_assert(offsetof(TSensorCalParam, SensorModelID) == 0);
static_assert(offsetof(TSensorCalParam, ParamName) == 2);
static_assert(offsetof(TSensorCalParam, ParamValues) == 9);
static_assert(offsetof(TSensorCalParam, Reversed) == 33);

// The parameter set table (810 bytes); its count is one byte, unlike the other tables.
struct [[gnu::packed]] TSensorCalParamSum {
    uint8_t ParamNumber;  // clamp with ClampedParamNumber
    uint8_t DataIndex;
    uint8_t DataNumber;
    uint8_t ReversedByte[7];
    std::array<TSensorCalParam, SENSOR_CAL_PARAM_MAX_NUM> CalParams;
};
static_assert(sizeof(TSensorCalParamSum) == 810);
static_assert(offsetof(TSensorCalParamSum, DataIndex) == 1);
static_assert(offsetof(TSensorCalParamSum, DataNumber) == 2);
static_assert(offsetof(TSensorCalParamSum, CalParams) == 10);

static_assert(std::is_trivially_copyable_v<TZOR8ArraySensorTempletSumData> &&
              std::is_trivially_copyable_v<TSensorModelLibSumData> &&
              std::is_trivially_copyable_v<TSensorCalParamSum>);

// One templet edit handed from the templet editor to the configuration frame and the channel
// pages (in memory only).
struct TZOR8SensorTempletChangedData {
    int32_t ChangedType = 0;  // templetchange::
    TZOR8SensorTempletData newData{};
    QString newName;  // its list title
    uint8_t DeletedTempletID = 0;
    uint8_t NewTempletID = 0;
};

// ---------------------------------------------------------------------------------------------
// Counts, set lengths and set payloads
// ---------------------------------------------------------------------------------------------

inline size_t ClampedValidTempletNum(const TZOR8ArraySensorTempletSumData& A) {
    return std::min<size_t>(A.ValidTempletNum, SENSOR_TEMPLET_MAX_NUM);
}
inline size_t ClampedModelLibNum(const TSensorModelLibSumData& A) {
    return std::min<size_t>(A.ModelLibNum, SENSOR_MODEL_LIB_MAX_NUM);
}
inline size_t ClampedParamNumber(const TSensorCalParamSum& A) {
    return std::min<size_t>(A.ParamNumber, SENSOR_CAL_PARAM_MAX_NUM);
}

// 0xA7: 10 + 50 x ValidTempletNum (at most 21).
inline constexpr size_t SensorTempletSetLength(size_t ACount) {
    return TableSetLength(sizeof(TZOR8SensorTempletData), ACount, SENSOR_TEMPLET_MAX_NUM);
}
inline size_t SensorTempletSetLength(const TZOR8ArraySensorTempletSumData& A) {
    return SensorTempletSetLength(A.ValidTempletNum);
}
// 0xA8: 10 + 35 x ModelLibNum (at most 100).
inline constexpr size_t SensorModelLibSetLength(size_t ACount) {
    return TableSetLength(sizeof(TSensorModelLibData), ACount, SENSOR_MODEL_LIB_MAX_NUM);
}
inline size_t SensorModelLibSetLength(const TSensorModelLibSumData& A) {
    return SensorModelLibSetLength(A.ModelLibNum);
}
// 0xAA: 10 + 40 x ParamNumber (at most 20).
inline constexpr size_t SensorCalParamSetLength(size_t ACount) {
    return TableSetLength(sizeof(TSensorCalParam), ACount, SENSOR_CAL_PARAM_MAX_NUM);
}
inline size_t SensorCalParamSetLength(const TSensorCalParamSum& A) {
    return SensorCalParamSetLength(A.ParamNumber);
}

// The stored head (DataIndex, DataNumber and reserved bytes as read) and the valid entries; the
// count in the payload is the clamped one, so it always matches the entries that follow.
QByteArray MakeSensorTempletSetPayload(const TZOR8ArraySensorTempletSumData& A);
// A table as its payload above sends it: its count held within the table's room. What the
// program keeps of a table the meter took is this, never a count the meter was not sent.
TZOR8ArraySensorTempletSumData fAsSent(const TZOR8ArraySensorTempletSumData& A);
TSensorModelLibSumData fAsSent(const TSensorModelLibSumData& A);
TSensorCalParamSum fAsSent(const TSensorCalParamSum& A);
QByteArray MakeSensorModelLibSetPayload(const TSensorModelLibSumData& A);
QByteArray MakeSensorCalParamSetPayload(const TSensorCalParamSum& A);
// The parameter sets as a read-back compares them: the set's bytes without the head bytes that
// only say which part of the table a set carried (DataIndex, DataNumber), which a meter keeps from
// the last set it took.
QByteArray MakeSensorCalParamContent(const TSensorCalParamSum& A);

// A continuation of a parameter-set write that the meter took in part: the head of AHead (the
// acknowledged image) with the count of ASource, DataIndex := AIndex and DataNumber := the entries
// sent, followed by entries AIndex .. of ASource. The entries are bounded by ASource's clamped
// count; an index at or beyond it gives the head alone with DataNumber 0.
QByteArray MakeSensorCalParamPieceSetPayload(const TSensorCalParamSum& AHead,
                                             const TSensorCalParamSum& ASource, size_t AIndex,
                                             size_t ACount);

// ---------------------------------------------------------------------------------------------
// Defaults and lookups
// ---------------------------------------------------------------------------------------------

// The templet made up wherever one is missing: all zero except Coefficient 1.0.
TZOR8SensorTempletData DefaultZOR8SensorTempletData();

// The built-in factory model "KPLK-20" (ID 200): heat flux, range 1, -200..200, relation
// forced to temperature model 301 with -180..300.
TSensorModelLibData FactorySensorModelLibData();

inline bool IsSelfDefSensorModelID(uint16_t AModelID) {
    return AModelID >= SELF_DEF_SENSOR_MODEL_ID_MIN;
}

// ID of a new model made on the PC: 1000 when no valid model has an ID of 1000 or more, else the
// highest + 1 (or the lowest free ID from 1000 on when the highest is 65535).
uint16_t NextSelfDefSensorModelID(const TSensorModelLibSumData& A);

// Index of the first valid library model with that ID, -1 when none.
int FindSensorModelIndex(const TSensorModelLibSumData& A, uint16_t AModelID);

// Index of the first valid parameter set of (model, serial number), -1 when none. Serial numbers
// compare as the bytes up to the first NUL (at most 7).
int FindSensorCalParamIndex(const TSensorCalParamSum& A, uint16_t AModelID, const char* ASensorSN,
                            size_t ASNSize);
template <size_t N>
int FindSensorCalParamIndex(const TSensorCalParamSum& A, uint16_t AModelID,
                            const char (&ASensorSN)[N]) {
    return FindSensorCalParamIndex(A, AModelID, ASensorSN, N);
}

// A templet's CalParamIndex names a valid set of the table.
inline bool IsValidCalParamIndex(const TSensorCalParamSum& A, int AIndex) {
    return AIndex >= 0 && static_cast<size_t>(AIndex) < ClampedParamNumber(A);
}

// ---------------------------------------------------------------------------------------------
// Refreshing templets from the library
// ---------------------------------------------------------------------------------------------

// Recomputes a templet's unit class, limits and relation sensor from its library model and the
// meter's sensor type table (after a change of model, type, coefficient, library or types). A
// model or relation model missing from the library leaves zero limits and no relation, never an
// error. A type missing from the type table keeps the templet's unit class. A model ID that
// several library models share names none of them: the templet keeps its own limits and relation,
// only moved into the unit classes its types now show.
void pRefreshSensorTempletByLib(TZOR8SensorTempletData& ATemplet,
                                const TSensorTypeSumData& ASensorTypes,
                                const TSensorModelLibSumData& ALib);
// The same for each valid templet of a table.
void pRefreshSensorTempletSumByLib(TZOR8ArraySensorTempletSumData& ATemplets,
                                   const TSensorTypeSumData& ASensorTypes,
                                   const TSensorModelLibSumData& ALib);
