#include "uSensorLibDef.h"

#include <cstring>

QByteArray MakeSensorTempletSetPayload(const TZOR8ArraySensorTempletSumData& A) {
    TZOR8ArraySensorTempletSumData img = A;
    img.ValidTempletNum = static_cast<uint16_t>(ClampedValidTempletNum(A));
    return WireRecordToBytes(img, SensorTempletSetLength(img));
}

QByteArray MakeSensorModelLibSetPayload(const TSensorModelLibSumData& A) {
    TSensorModelLibSumData img = A;
    img.ModelLibNum = static_cast<uint16_t>(ClampedModelLibNum(A));
    return WireRecordToBytes(img, SensorModelLibSetLength(img));
}

QByteArray MakeSensorCalParamSetPayload(const TSensorCalParamSum& A) {
    TSensorCalParamSum img = A;
    img.ParamNumber = static_cast<uint8_t>(ClampedParamNumber(A));
    return WireRecordToBytes(img, SensorCalParamSetLength(img));
}

QByteArray MakeSensorCalParamPieceSetPayload(const TSensorCalParamSum& AHead,
                                             const TSensorCalParamSum& ASource, size_t AIndex,
                                             size_t ACount) {
    const size_t total = ClampedParamNumber(ASource);
    const size_t first = std::min(AIndex, total);
    const size_t count = std::min(ACount, total - first);

    TSensorCalParamSum head = AHead;
    head.ParamNumber = static_cast<uint8_t>(total);
    head.DataIndex = static_cast<uint8_t>(first);
    head.DataNumber = static_cast<uint8_t>(count);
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

uint16_t NextSelfDefSensorModelID(const TSensorModelLibSumData& A) {
    const size_t n = ClampedModelLibNum(A);
    uint32_t highest = 0;
    for (size_t i = 0; i < n; ++i)
        highest = std::max<uint32_t>(highest, A.SensorModelData[i].ModelID);
    if (highest < SELF_DEF_SENSOR_MODEL_ID_MIN) return SELF_DEF_SENSOR_MODEL_ID_MIN;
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
    const size_t snLen = ASensorSN ? strnlen(ASensorSN, ASNSize) : 0;
    if (snLen > nameSize) return -1;  // no stored name can be that long
    const size_t n = ClampedParamNumber(A);
    for (size_t i = 0; i < n; ++i) {
        const TSensorCalParam& p = A.CalParams[i];
        if (p.SensorModelID != AModelID) continue;
        const size_t len = strnlen(p.ParamName, nameSize);
        if (len == snLen && std::memcmp(p.ParamName, ASensorSN, len) == 0)
            return static_cast<int>(i);
    }
    return -1;
}
