#include "uUnitConvert.h"

// clang-format off
const std::array<TUnitFactorData, 12> cUnitFactorData = {{
    {10, 11, 318.6f,              0.0f},
    {10, 12, 863.0f,              0.0f},
    {10, 13, 23884.59f,           0.0f},
    {11, 10, 0.00314f,            0.0f},
    {11, 12, 1.0f / 0.369f,       0.0f},
    {11, 13, 1.0f / 0.013339145f, 0.0f},
    {12, 11, 0.369f,              0.0f},
    {12, 10, 0.001159f,           0.0f},
    {12, 13, 27.68224f,           0.0f},
    {13, 11, 0.013339145f,        0.0f},
    {13, 12, 0.03613208f,         0.0f},
    {13, 10, 0.000041868f,        0.0f},
}};
// clang-format on

bool fConvertUnitValue(uint8_t AFromUnitClass, uint8_t AToUnitClass, float& AResult, float AValue) {
    if (AFromUnitClass == AToUnitClass) {
        AResult = AValue;
        return true;
    }
    if (AToUnitClass == UnitClass::DegC || AToUnitClass == UnitClass::DegF) {
        if (AFromUnitClass == UnitClass::DegC && AToUnitClass == UnitClass::DegF) {
            AResult = AValue * 9.0f / 5.0f + 32.0f;
            return true;
        }
        if (AFromUnitClass == UnitClass::DegF && AToUnitClass == UnitClass::DegC) {
            AResult = (AValue - 32.0f) * 5.0f / 9.0f;
            return true;
        }
        return false;
    }
    if (AToUnitClass < UnitClass::kWm2 || AToUnitClass > UnitClass::GLQ) return false;
    for (const TUnitFactorData& f : cUnitFactorData) {
        if (f.FromUnitClass == AFromUnitClass && f.ToUnitClass == AToUnitClass) {
            AResult = AValue * f.Factor;
            return true;
        }
    }
    return false;
}

// ---- Limits of a sensor's range ----

float fLimitUpperByCoefficient(float ACoefficient, float AValue) {
    if (ACoefficient == 0.0f) return 0.0f;
    if (AValue * ACoefficient > 1080.0f) return 1080.0f / ACoefficient;
    return AValue;
}

float fLimitLowerByCoefficient(float ACoefficient, float AValue) {
    if (ACoefficient == 0.0f) return 0.0f;
    if (AValue * ACoefficient < -1080.0f) return -1080.0f / ACoefficient;
    return AValue;
}

namespace {
struct TThermRange {
    uint16_t Code;
    float Upper;
    float Lower;
};
constexpr TThermRange kThermRanges[] = {
    {300, 400.0f, -270.0f}, {301, 1300.0f, -200.0f}, {302, 1600.0f, 0.0f},
    {303, 1600.0f, 0.0f},   {304, 1800.0f, 600.0f},
};
const TThermRange* FindThermRange(uint16_t ACode) {
    for (const TThermRange& r : kThermRanges)
        if (r.Code == ACode) return &r;
    return nullptr;
}
}  // namespace

float fLimitThermUpper(uint16_t ARangeCode, float AValue) {
    const TThermRange* r = FindThermRange(ARangeCode);
    return (r && AValue > r->Upper) ? r->Upper : AValue;
}

float fLimitThermLower(uint16_t ARangeCode, float AValue) {
    const TThermRange* r = FindThermRange(ARangeCode);
    return (r && AValue < r->Lower) ? r->Lower : AValue;
}

// ---- Unit class of a sensor type ----

bool fGetSensorTypeDefaultUnitClass(const TSensorTypeSumData& ATable, uint8_t ASensorTypeID,
                                    uint8_t& AUnitClass) {
    const size_t n = ClampedSensorTypeNum(ATable);
    for (size_t i = 0; i < n; ++i) {
        if (ATable.SensorTypeData[i].ID == ASensorTypeID) {
            AUnitClass = ATable.SensorTypeData[i].DefaultUnitClass;
            return true;
        }
    }
    return false;
}

bool fSetSensorTypeDefaultUnitClass(TSensorTypeSumData& ATable, uint8_t ASensorTypeID,
                                    uint8_t AUnitClass) {
    const size_t n = ClampedSensorTypeNum(ATable);
    for (size_t i = 0; i < n; ++i) {
        if (ATable.SensorTypeData[i].ID == ASensorTypeID) {
            ATable.SensorTypeData[i].DefaultUnitClass = AUnitClass;
            return true;
        }
    }
    return false;
}

uint8_t fGetDefaultUnitClassBySensorType(uint8_t ASensorTypeID) {
    switch (ASensorTypeID) {
        case 1:
            return UnitClass::mV;
        case 2:
            return UnitClass::kWm2;
        case 3:
        case 4:
            return UnitClass::DegC;
        default:
            return UnitClass::None;
    }
}
