#pragma once
// Helpers on the shared records: names of state codes for debug lines, first-match searches in
// the templet table and the sensor model library, and the normalisation that every writer of a
// templet table or of the eight channel run configurations applies.

#include <QString>
#include <cstdint>

#include "uConfigDef.h"

// ---- Names of codes (for debug lines) ----

QString FileStateToStr(int32_t AFileState);
QString RunStateToStr(uint8_t ARunState);     // unknown codes as four upper-case hex digits
QString MeterRunModeToStr(uint8_t ARunMode);  // unknown codes as four upper-case hex digits
QString AppFileFormatToStr(uint8_t AFileFormat);

// ---- Normalisation ----

// Channels numbered 1 to 8 in order; channel 1 is always defined.
void NormalizeChannelRunConfig(TZOR8ArrayChannelRunConfigData& AConfig);
