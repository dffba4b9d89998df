/*
 * Builds the byte payloads of the three sensor tables, supplies default and factory records, finds
 * models and parameter sets, and recomputes templet limits and relations from the model library.
 * Every payload goes through fAsSent first, so the count it carries and the set length handed to
 * WireRecordToBytes agree. All lookups and refreshes read only the clamped count of entries and
 * never look beyond it. pRefreshSensorTempletByLib combines the model lookups, the type table's
 * unit classes and unit conversion, and the table form applies it to each valid templet.
 */
#include "uSensorLibDef.h"

#include <cstring>

#include "uUnitConvert.h"

// Only the count changes: a ValidTempletNum of 30 becomes 21, while DataIndex, DataNumber, the
// reserved bytes and every entry are kept as they were.
TZOR8ArraySensorTempletSumData fAsSent(const TZOR8ArraySensorTempletSumData& A) {
    TZOR8ArraySensorTempletSumData img = A;
    img.ValidTempletNum = static_cast<uint16_t>(ClampedValidTempletNum(A));
    return img;
}

TSensorModelLibSumData fAsSent(const TSensorModelLibSumData& A) {
    TSensorModelLibSumData img = A;
    img.ModelLibNum = static_cast<uint16_t>(ClampedModelLibNum(A));
    return img;
}

TSensorCalParamSum fAsSent(const TSensorCalParamSum& A) {
    TSensorCalParamSum img = A;
    img.ParamNumber = static_cast<uint8_t>(ClampedParamNumber(A));
    return img;
}

// Each payload is the table as sent: the same image the program keeps once the meter took it.
QByteArray MakeSensorTempletSetPayload(const TZOR8ArraySensorTempletSumData& A) {
    // The length is taken from the clamped image, so a stored count of 25 sends 10 + 50 x 21 =
    // 1060 bytes with 21 in its count field.
    const TZOR8ArraySensorTempletSumData img = fAsSent(A);
    return WireRecordToBytes(img, SensorTempletSetLength(img));
}

QByteArray MakeSensorModelLibSetPayload(const TSensorModelLibSumData& A) {
    const TSensorModelLibSumData img = fAsSent(A);
    return WireRecordToBytes(img, SensorModelLibSetLength(img));
}

QByteArray MakeSensorCalParamSetPayload(const TSensorCalParamSum& A) {
    const TSensorCalParamSum img = fAsSent(A);
    return WireRecordToBytes(img, SensorCalParamSetLength(img));
}

// The zeroed fields still pass through fAsSent, so the count is clamped and the length is 10 + 40
// x ParamNumber, the same as in a full set.
QByteArray MakeSensorCalParamContent(const TSensorCalParamSum& A) {
    TSensorCalParamSum img = A;
    img.DataIndex = 0;
    img.DataNumber = 0;
    return MakeSensorCalParamSetPayload(img);
}

QByteArray MakeSensorCalParamPieceSetPayload(const TSensorCalParamSum& AHead,
                                             const TSensorCalParamSum& ASource, size_t AIndex,
                                             size_t ACount) {
    // Example: total 20, AIndex 15, ACount 10 gives first 15 and count 5. AIndex 25 gives first 20
    // and count 0. Because first never exceeds total, total - first cannot wrap.
    const size_t total = ClampedParamNumber(ASource);
    const size_t first = std::min(AIndex, total);
    const size_t count = std::min(ACount, total - first);

    TSensorCalParamSum head = AHead;
    // The count comes from the source, while the other head bytes stay as AHead holds them.
    head.ParamNumber = static_cast<uint8_t>(total);
    head.DataIndex = static_cast<uint8_t>(first);
    head.DataNumber = static_cast<uint8_t>(count);
    // The head and the entries are built separately: the head is only SENSOR_TABLE_HEAD_LEN bytes,
    // and the entries are appended raw after it, 40 bytes each, so 5 entries add 200 bytes.
    QByteArray out = WireRecordToBytes(head, SENSOR_TABLE_HEAD_LEN);
    if (count > 0)
        out.append(reinterpret_cast<const char*>(&ASource.CalParams[first]),
                   static_cast<qsizetype>(count * sizeof(TSensorCalParam)));
    return out;
}

TZOR8SensorTempletData DefaultZOR8SensorTempletData() {
    auto t = ZeroWireRecord<TZOR8SensorTempletData>();
    t.Coefficient = SENSOR_COEFFICIENT_DEFAULT;
    return t;
}

TSensorModelLibData FactorySensorModelLibData() {
    auto m = ZeroWireRecord<TSensorModelLibData>();
    m.SensorTypeID = sensortype::HeatFlux;
    m.ModelID = FACTORY_SENSOR_MODEL_ID;
    static_assert(sizeof(FACTORY_SENSOR_MODEL_NAME) <= sizeof(m.ModelName));
    std::memcpy(m.ModelName, FACTORY_SENSOR_MODEL_NAME, sizeof(FACTORY_SENSOR_MODEL_NAME));
    m.DefaultRangeID = 1;
    m.UpperLimitValue = 200.0f;
    m.LowerLimitValue = -200.0f;
    m.RelationType = relationtype::Forced;
    m.RelationSensorTypeID = sensortype::Temperature;
    m.RelationSensorID = 301;
    m.RUpperLimitValue = 300.0f;
    m.RLowerLimitValue = -180.0f;
    return m;
}

// Example: valid IDs 200, 1000 and 1005 give 1006. With only 200 and 301 present, the highest is
// below 1000, so the result is 1000.
uint16_t NextSelfDefSensorModelID(const TSensorModelLibSumData& A) {
    const size_t n = ClampedModelLibNum(A);
    uint32_t highest = 0;
    for (size_t i = 0; i < n; ++i)
        highest = std::max<uint32_t>(highest, A.SensorModelData[i].ModelID);
    if (highest < SELF_DEF_SENSOR_MODEL_ID_MIN) return SELF_DEF_SENSOR_MODEL_ID_MIN;
    // Only a highest ID of exactly 0xFFFF reaches the scan below, because highest + 1 would not
    // fit in 16 bits.
    if (highest < 0xFFFF) return static_cast<uint16_t>(highest + 1);
    // At most 100 models, so a free ID always lies within the first 101 from 1000 on.
    for (uint32_t id = SELF_DEF_SENSOR_MODEL_ID_MIN;; ++id)
        if (FindSensorModelIndex(A, static_cast<uint16_t>(id)) < 0)
            return static_cast<uint16_t>(id);
}

int FindSensorModelIndex(const TSensorModelLibSumData& A, uint16_t AModelID) {
    const size_t n = ClampedModelLibNum(A);
    for (size_t i = 0; i < n; ++i)
        if (A.SensorModelData[i].ModelID == AModelID) return static_cast<int>(i);
    return -1;
}

int FindSensorCalParamIndex(const TSensorCalParamSum& A, uint16_t AModelID, const char* ASensorSN,
                            size_t ASNSize) {
    const size_t nameSize = sizeof(TSensorCalParam::ParamName);
    // ASNSize bounds the scan of a caller's buffer that may lack a NUL. A length above 7 cannot
    // equal any stored name.
    const size_t snLen = ASensorSN ? strnlen(ASensorSN, ASNSize) : 0;
    if (snLen > nameSize) return -1;  // no stored name can be that long
    const size_t n = ClampedParamNumber(A);
    for (size_t i = 0; i < n; ++i) {
        const TSensorCalParam& p = A.CalParams[i];
        if (p.SensorModelID != AModelID) continue;
        // A stored name may fill all 7 bytes with no NUL, so strnlen stops at nameSize. Example:
        // "AB12" matches a stored "AB12" followed by NULs, but not "AB123".
        const size_t len = strnlen(p.ParamName, nameSize);
        if (len == snLen && std::memcmp(p.ParamName, ASensorSN, len) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

// A limit converted from the type's base class into the shown class; 0 when it does not convert.
float ConvertedLimit(uint8_t AFromUnitClass, uint8_t AToUnitClass, float AValue) {
    float r = 0.0f;
    // r is read only when the conversion reports success. Otherwise the limit becomes 0.0f.
    return fConvertUnitValue(AFromUnitClass, AToUnitClass, r, AValue) ? r : 0.0f;
}

// More than one valid model of the library holds that ID.
bool IsSharedModelID(const TSensorModelLibSumData& A, uint16_t AModelID) {
    // Searching resumes after the first match. Example: IDs [200, 301, 200] give true for 200 and
    // false for 301.
    const int first = FindSensorModelIndex(A, AModelID);
    if (first < 0) return false;
    const size_t n = ClampedModelLibNum(A);
    for (size_t i = size_t(first) + 1; i < n; ++i)
        if (A.SensorModelData[i].ModelID == AModelID) return true;
    return false;
}

// The templet keeps what it holds, its limits moved into the unit classes its types now show.
void MoveTempletToTypesUnitClasses(TZOR8SensorTempletData& t,
                                   const TSensorTypeSumData& ASensorTypes) {
    uint8_t unitClass = t.SettingUnitClass;
    // When the type is missing from the table, unitClass keeps the templet's current class and the
    // conversions below leave the limits in that class.
    fGetSensorTypeDefaultUnitClass(ASensorTypes, t.SensorTypeID, unitClass);
    // Both limits are converted from the old SettingUnitClass before it is overwritten below.
    // Swapping these steps would convert from the new class into itself.
    t.SensorUpperLimit = ConvertedLimit(t.SettingUnitClass, unitClass, t.SensorUpperLimit);
    t.SensorLowerLimit = ConvertedLimit(t.SettingUnitClass, unitClass, t.SensorLowerLimit);
    t.SettingUnitClass = unitClass;
    // Without a relation, the relation fields are left as they are.
    if (t.RelationType == relationtype::None) return;
    uint8_t rClass = t.RSettingUnitClass;
    fGetSensorTypeDefaultUnitClass(ASensorTypes, t.RSensorTypeID, rClass);
    t.RSensorUpperLimit = ConvertedLimit(t.RSettingUnitClass, rClass, t.RSensorUpperLimit);
    t.RSensorLowerLimit = ConvertedLimit(t.RSettingUnitClass, rClass, t.RSensorLowerLimit);
    t.RSettingUnitClass = rClass;
}

}  // namespace

void pRefreshSensorTempletByLib(TZOR8SensorTempletData& ATemplet,
                                const TSensorTypeSumData& ASensorTypes,
                                const TSensorModelLibSumData& ALib) {
    TZOR8SensorTempletData& t = ATemplet;
    // Which of the models sharing its ID the templet was made from cannot be told.
    if (IsSharedModelID(ALib, t.SensorModelID)) {
        MoveTempletToTypesUnitClasses(t, ASensorTypes);
        return;
    }
    // The class is settled before the limits, because the limits are converted into this class.
    uint8_t unitClass = t.SettingUnitClass;
    fGetSensorTypeDefaultUnitClass(ASensorTypes, t.SensorTypeID, unitClass);
    t.SettingUnitClass = unitClass;

    auto clearRelation = [&t] {
        t.RelationType = relationtype::None;
        t.RSensorTypeID = 0;
        t.RelationSensorID = 0;
        t.RSettingUnitClass = 0;
        t.RSensorUpperLimit = 0.0f;
        t.RSensorLowerLimit = 0.0f;
    };

    const int mi = FindSensorModelIndex(ALib, t.SensorModelID);
    // When the model is missing, the templet keeps its type and class but gets zero limits and no
    // relation.
    if (mi < 0) {
        t.SensorUpperLimit = 0.0f;
        t.SensorLowerLimit = 0.0f;
        clearRelation();
        return;
    }
    const TSensorModelLibData m = ALib.SensorModelData[static_cast<size_t>(mi)];

    float upper = m.UpperLimitValue;
    float lower = m.LowerLimitValue;
    // Heat-flux and unknown types cap the library range through the templet's coefficient. Types 3
    // and 4 cap it through the model ID. Any other type keeps the library limits unchanged.
    switch (t.SensorTypeID) {
        case sensortype::Unknown:
        case sensortype::HeatFlux:
            upper = fLimitUpperByCoefficient(t.Coefficient, upper);
            lower = fLimitLowerByCoefficient(t.Coefficient, lower);
            break;
        case sensortype::Temperature:
        case sensortype::ThermalResistor:
            upper = fLimitThermUpper(t.SensorModelID, upper);
            lower = fLimitThermLower(t.SensorModelID, lower);
            break;
        default:
            break;
    }
    // Library limits are held in the base class of the type, so they are converted from that class
    // into the templet's setting class.
    const uint8_t baseClass = fGetDefaultUnitClassBySensorType(t.SensorTypeID);
    t.SensorUpperLimit = ConvertedLimit(baseClass, t.SettingUnitClass, upper);
    t.SensorLowerLimit = ConvertedLimit(baseClass, t.SettingUnitClass, lower);

    // The relation is rebuilt only when the relation model exists in the library. Otherwise it is
    // cleared, whatever RelationType the model gives.
    const int ri = FindSensorModelIndex(ALib, m.RelationSensorID);
    if (ri < 0) {
        clearRelation();
        return;
    }
    const TSensorModelLibData r = ALib.SensorModelData[static_cast<size_t>(ri)];
    // The unit class, the cap and the base class come from the model's RelationSensorTypeID, while
    // RSensorTypeID is copied from the relation model's own SensorTypeID.
    const uint8_t rType = m.RelationSensorTypeID;
    uint8_t rClass = t.RSettingUnitClass;
    fGetSensorTypeDefaultUnitClass(ASensorTypes, rType, rClass);
    float rUpper = m.RUpperLimitValue;
    float rLower = m.RLowerLimitValue;
    if (rType == sensortype::Temperature || rType == sensortype::ThermalResistor) {
        rUpper = fLimitThermUpper(m.RelationSensorID, rUpper);
        rLower = fLimitThermLower(m.RelationSensorID, rLower);
    }
    const uint8_t rBaseClass = fGetDefaultUnitClassBySensorType(rType);
    t.RSensorUpperLimit = ConvertedLimit(rBaseClass, rClass, rUpper);
    t.RSensorLowerLimit = ConvertedLimit(rBaseClass, rClass, rLower);
    t.RSensorTypeID = r.SensorTypeID;
    t.RelationSensorID = m.RelationSensorID;
    t.RelationType = m.RelationType;
    t.RSettingUnitClass = rClass;
}

void pRefreshSensorTempletSumByLib(TZOR8ArraySensorTempletSumData& ATemplets,
                                   const TSensorTypeSumData& ASensorTypes,
                                   const TSensorModelLibSumData& ALib) {
    // Entries beyond the clamped count are not touched.
    const size_t n = ClampedValidTempletNum(ATemplets);
    for (size_t i = 0; i < n; ++i)
        pRefreshSensorTempletByLib(ATemplets.TempletData[i], ASensorTypes, ALib);
}
