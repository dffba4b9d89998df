#pragma once
// The values of the simulated meter's live samples. Each value is a pure function of the signal
// kind, the seed, the item and the sample, so pushed samples, buffered samples read back later and
// a second run with the same options carry the same numbers.

#include <cstdint>

enum class TSimSignalKind {
    // Looks like a measurement: slowly drifting, noisy heat flux on channels 1-4 and slowly
    // warming thermocouples on 5-8, each channel at a level of its own.
    Demo,
    // 20 + item + 0.01 x sample: every value can be computed by a test.
    Formula,
};

struct TSimSignal {
    TSimSignalKind Kind = TSimSignalKind::Demo;
    uint32_t Seed = 1;
};

// Value of item ACode (0 the ambient temperature, 1..8 the channels) of sample AIndex (counted
// from 1), taken ASeconds after the recording's first sample, in the base unit of the channel's
// sensor type (W/m2 for channels 1-4, degrees C for 5-8 and the ambient temperature).
float fSimSignalValue(const TSimSignal& ASignal, uint8_t ACode, uint32_t AIndex, double ASeconds);
