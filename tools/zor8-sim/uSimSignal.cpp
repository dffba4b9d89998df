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

// Heat flux plates under different loads: a level of their own, a slow drift of a few percent
// and noise of about one percent.
double HeatFlux(const TSimSignal& S, uint8_t ACode, uint32_t AIndex, double T) {
    struct TPlate {
        double Level, SlowPeriod, FastPeriod;
    };
    static constexpr TPlate plates[4] = {
        {180.0, 95.0, 23.0}, {420.0, 130.0, 31.0}, {640.0, 110.0, 19.0}, {900.0, 150.0, 27.0}};
    const TPlate& p = plates[ACode - 1];
    const double drift =
        0.06 * Wave(S, ACode, 0, p.SlowPeriod, T) + 0.03 * Wave(S, ACode, 1, p.FastPeriod, T);
    return p.Level * (1.0 + drift + 0.012 * Noise(S, ACode, AIndex));
}

// Thermocouples on surfaces that warm up towards a level of their own, with a slow wobble and a
// little noise.
double Thermocouple(const TSimSignal& S, uint8_t ACode, uint32_t AIndex, double T) {
    struct TPoint {
        double Start, Rise, TimeConstant, Period;
    };
    static constexpr TPoint points[4] = {{24.0, 4.0, 70.0, 80.0},
                                         {38.0, 7.0, 90.0, 120.0},
                                         {55.0, 10.0, 60.0, 100.0},
                                         {71.0, 14.0, 110.0, 140.0}};
    const TPoint& p = points[ACode - 5];
    return p.Start + p.Rise * (1.0 - std::exp(-T / p.TimeConstant)) +
           0.6 * Wave(S, ACode, 0, p.Period, T) + 0.04 * Noise(S, ACode, AIndex);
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
