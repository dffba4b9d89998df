// Per-sample value formatter: runs for every channel of every sample of every open view.
#include <benchmark/benchmark.h>

#include <array>

#include "uCommonSensorFunc.h"

namespace {

void BM_FormatValue(benchmark::State& state) {
    TZOR8ChannelLimitData lim;
    lim.IsEnableAlarm = 1;
    lim.AlarmUpperLimit = 800.0f;
    lim.AlarmLowerLimit = -800.0f;
    lim.SensorUpperLimit = 900.0f;
    lim.SensorLowerLimit = -900.0f;
    // A spread over the display units of heat flux, with some flags.
    const std::array<float, 8> values = {0.0005f, 0.5f,    12.5f,   -123.45f,
                                         850.0f,  2500.0f, -950.0f, 0.0f};
    QString text;
    uint16_t flag = 0, type = 0;
    size_t i = 0;
    for (auto _ : state) {
        fFormatChannelValue(10, lim, text, flag, type, values[i++ & 7]);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(flag);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatValue);

}  // namespace
