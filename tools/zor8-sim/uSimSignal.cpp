#include "uSimSignal.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

uint64_t SplitMix64(uint64_t AX) {
    AX += 0x9E3779B97F4A7C15ULL;
    AX = (AX ^ (AX >> 30)) * 0xBF58476D1CE4E5B9ULL;
    AX = (AX ^ (AX >> 27)) * 0x94D049BB133111EBULL;
    return AX ^ (AX >> 31);
}

// A number in [0, 1) that depends only on its three keys.
double Unit(uint32_t ASeed, uint8_t ACode, uint64_t AKey) {
    const uint64_t h = SplitMix64((uint64_t{ASeed} << 40) ^ (uint64_t{ACode} << 32) ^ AKey ^
                                  SplitMix64(AKey + ASeed));
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

// Noise in [-1, 1], denser near 0, for one sample.
double Noise(const TSimSignal& S, uint8_t ACode, uint32_t AIndex) {
    return Unit(S.Seed, ACode, 2ULL * AIndex) + Unit(S.Seed, ACode, 2ULL * AIndex + 1) - 1.0;
}

// A fixed phase of one channel's wave AWave.
double Phase(const TSimSignal& S, uint8_t ACode, int AWave) {
    return kTwoPi * Unit(S.Seed, ACode, 0xFFFFFFFF00000000ULL + static_cast<uint64_t>(AWave));
}

double Wave(const TSimSignal& S, uint8_t ACode, int AWave, double APeriod, double ASeconds) {
    return std::sin(kTwoPi * ASeconds / APeriod + Phase(S, ACode, AWave));
}

// A wall heated from the start of the recording: the heat flux through each plate starts high
// and settles towards a level of its own while the surfaces warm up, with a slow drift of a few
// percent and noise of about one percent. The levels are chosen so that, on a chart with one axis
// for heat flux and one for temperature, the curves of the two kinds lie between each other.
double HeatFlux(const TSimSignal& S, uint8_t ACode, uint32_t AIndex, double T) {
    struct TPlate {
        double Level, Overshoot, SlowPeriod, FastPeriod;
    };
    static constexpr TPlate plates[4] = {{150.0, 30.0, 95.0, 23.0},
                                         {430.0, 60.0, 130.0, 31.0},
                                         {685.0, 100.0, 110.0, 19.0},
                                         {1010.0, 200.0, 150.0, 27.0}};
    constexpr double kSettle = 90.0;  // seconds
    const TPlate& p = plates[ACode - 1];
    const double drift =
        0.03 * Wave(S, ACode, 0, p.SlowPeriod, T) + 0.015 * Wave(S, ACode, 1, p.FastPeriod, T);
    return (p.Level + p.Overshoot * std::exp(-T / kSettle)) *
           (1.0 + drift + 0.01 * Noise(S, ACode, AIndex));
}

// Thermocouples on the heated surfaces: each warms from about room temperature towards a level
// of its own, with a slow wobble and a little noise.
double Thermocouple(const TSimSignal& S, uint8_t ACode, uint32_t AIndex, double T) {
    struct TPoint {
        double Start, Rise, TimeConstant, Period;
    };
    static constexpr TPoint points[4] = {{22.0, 12.0, 50.0, 80.0},
                                         {23.0, 31.0, 60.0, 120.0},
                                         {24.0, 53.0, 70.0, 100.0},
                                         {25.0, 85.0, 80.0, 140.0}};
    const TPoint& p = points[ACode - 5];
    return p.Start + p.Rise * (1.0 - std::exp(-T / p.TimeConstant)) +
           0.3 * Wave(S, ACode, 0, p.Period, T) + 0.04 * Noise(S, ACode, AIndex);
}

double Ambient(const TSimSignal& S, uint32_t AIndex, double T) {
    return 23.2 + 0.2 * Wave(S, 0, 0, 300.0, T) + 0.02 * Noise(S, 0, AIndex);
}

}  // namespace

float fSimSignalValue(const TSimSignal& ASignal, uint8_t ACode, uint32_t AIndex, double ASeconds) {
    if (ASignal.Kind == TSimSignalKind::Formula)
        return static_cast<float>(20.0 + ACode + 0.01 * AIndex);
    if (ACode == 0) return static_cast<float>(Ambient(ASignal, AIndex, ASeconds));
    if (ACode <= 4) return static_cast<float>(HeatFlux(ASignal, ACode, AIndex, ASeconds));
    if (ACode <= 8) return static_cast<float>(Thermocouple(ASignal, ACode, AIndex, ASeconds));
    return 0.0f;
}
