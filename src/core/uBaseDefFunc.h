#pragma once
// Helpers on the shared records: names of state codes for debug lines, first-match searches in
// the templet table and the sensor model library, and the normalisation that every writer of a
// templet table or of the eight channel run configurations applies.

#include <QString>
#include <cstdint>

#include "uConfigDef.h"
#include "uSensorLibDef.h"

// ---- Names of codes (for debug lines) ----

QString FileStateToStr(int32_t AFileState);
QString RunStateToStr(uint8_t ARunState);     // unknown codes as four upper-case hex digits
QString MeterRunModeToStr(uint8_t ARunMode);  // unknown codes as four upper-case hex digits
QString AppFileFormatToStr(uint8_t AFileFormat);

// ---- First-match searches (counts bounded by the table's capacity) ----

bool FindSensorTempletData(const TZOR8ArraySensorTempletSumData& ATable, uint8_t ATempletID,
                           TZOR8SensorTempletData& ATemplet);
bool FindSensorModelLibData(const TSensorModelLibSumData& ALib, uint16_t AModelID,
                            TSensorModelLibData& AModel);

// ---- Normalisation ----

// ValidTempletNum brought into 1..21 (a larger count is cut to 21, 0 makes entry 0 a default
// templet with limits and coefficient 1.0) and entry i numbered i + 1.
void NormalizeSensorTempletSum(TZOR8ArraySensorTempletSumData& ATable);

// Channels numbered 1 to 8 in order; channel 1 is always defined.
void NormalizeChannelRunConfig(TZOR8ArrayChannelRunConfigData& AConfig);
