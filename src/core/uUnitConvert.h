#pragma once
// Unit classes of the sensors' values: conversion between them, the limits of a sensor's range,
// and the unit class a sensor type is measured in. All arithmetic is single precision, as on the
// meter.

#include <array>
#include <cstdint>

#include "uConfigDef.h"

// Unit classes: the unit in which the meter and the PC hold a channel's values and limits.
namespace UnitClass {
inline constexpr uint8_t None = 0;
inline constexpr uint8_t mV = 1;
inline constexpr uint8_t DegC = 2;      // degree Celsius
inline constexpr uint8_t DegF = 3;      // degree Fahrenheit
inline constexpr uint8_t kWm2 = 10;     // heat flux, kW/m2
inline constexpr uint8_t BTUft2h = 11;  // heat flux, BTU/ft2h
inline constexpr uint8_t kCalm2h = 12;  // heat flux, kCal/m2h
inline constexpr uint8_t GLQ = 13;      // heat flux, GLQ
}  // namespace UnitClass

// One row of the heat-flux conversion table (Offset is 0 everywhere and never applied).
struct TUnitFactorData {
    uint8_t FromUnitClass;
    uint8_t ToUnitClass;
    float Factor;
    float Offset;
};

extern const std::array<TUnitFactorData, 12> cUnitFactorData;

// Converts a value between unit classes; on false AResult is left as it was.
bool fConvertUnitValue(uint8_t AFromUnitClass, uint8_t AToUnitClass, float& AResult, float AValue);

// ---- Limits of a sensor's range ----

float fLimitUpperByCoefficient(float ACoefficient, float AValue);
float fLimitLowerByCoefficient(float ACoefficient, float AValue);
float fLimitThermUpper(uint16_t ARangeCode, float AValue);
float fLimitThermLower(uint16_t ARangeCode, float AValue);

// ---- Unit class of a sensor type ----

// DefaultUnitClass of the first of the (at most 50) valid entries with that type ID; on false the
// unit class is left untouched.
bool fGetSensorTypeDefaultUnitClass(const TSensorTypeSumData& ATable, uint8_t ASensorTypeID,
                                    uint8_t& AUnitClass);
bool fSetSensorTypeDefaultUnitClass(TSensorTypeSumData& ATable, uint8_t ASensorTypeID,
                                    uint8_t AUnitClass);

// Fixed base unit class of a sensor type: 0->0, 1->1 (mV), 2->10 (kW/m2), 3 and 4->2, else 0.
uint8_t fGetDefaultUnitClassBySensorType(uint8_t ASensorTypeID);
