#pragma once
// State of the run-data frame's sensor calibration panel: a Ks factor computed from a reference
// channel, and the corrected values of one channel that the curve view draws.

#include <QString>
#include <cstdint>
#include <map>

// One corrected sample.
struct TSensorCorrectionData {
    uint32_t SampleIndex = 0;
    float Ks = 0.0f;
    QString TimeStr;
    float CorrectionValue = 0.0f;
};

struct TSensorCalibrationData {
    bool IsEnabled = false;
    int ReferenceChIndex = 0;  // channel indexes are 0-based
    int CalibrationChIndex = 0;
    int CalculatedChIndex = 0;
    int nCount = 0;
    float SensorKs = 1.0f;
    std::map<int, TSensorCorrectionData> CalculatedData;  // by sample index
};
