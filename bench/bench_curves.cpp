// Curve view with a long run: 1,000,000 samples x 8 channels already on the chart, then one more
// sample and a redraw of the all-channel chart (offscreen, fixed size), over the whole run and
// zoomed into a part of it. Also the cost of one appended sample alone, and the chart memory per
// stored sample.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWheelEvent>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "bench_util.h"
#include "uAppDataDef.h"
#include "uFrameZOR8RunDataLine.h"

namespace {

constexpr uint32_t kSamples = 1'000'000;

TMeterControl EightChannelMeter() {
    TMeterControl m;
    m.MeterModel = 30;
    m.MeterOriginalInfo.ChannelNumber = 8;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TZOR8ChannelRunConfigData& cfg = m.ZOR8ArrayChannelRunConfigData[c];
        cfg.ChannelID = uint8_t(c + 1);
        cfg.DefIsValid = 1;
        cfg.SensorTypeID = c < 4 ? 2 : 3;
        cfg.SensorTempletNo = 1;
        m.ChannelColor[c] = 0x203040u * uint32_t(c + 1);
    }
    return m;
}

// Sample values: a slow drift with a little noise (a heat-flux run), or, for the worst case of
// drawing, a sawtooth that spans the whole axis within every pixel column.
float SampleValue(uint32_t AIndex, size_t AChannel, bool ANoisy) {
    if (ANoisy) return float((AIndex * (AChannel + 3)) % 1000) * 0.01f + float(AChannel);
    return float(std::sin(double(AIndex) * 1e-4 * double(AChannel + 1)) * 5.0 + double(AChannel) +
                 double((AIndex * 7919u) % 100u) * 0.002);
}

// A view on screen (offscreen platform) holding kSamples samples of 8 channels.
std::unique_ptr<TFrameZOR8RunDataLine> LongRunView(bool ANoisy) {
    fLoadLanguageTexts(2);
    auto view = std::make_unique<TFrameZOR8RunDataLine>();
    static const TMeterControl meter = EightChannelMeter();
    view->SetMeterRecord(fReadRecordAt(meter));
    view->pInit();
    view->pSetMeterControl();
    view->resize(1280, 800);
    view->show();
    QCoreApplication::processEvents();
    view->pBeginUpdate();
    TZOR8csvRunData row;
    for (uint32_t i = 0; i < kSamples; ++i) {
        row.SampleIndex = i;
        row.AcquisitionTime = (int64_t(1704164645) + i) * 1000;
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
            row.ZOR8RealData[c].IsValid = 1;
            row.ZOR8RealData[c].Value = SampleValue(i, c, ANoisy);
        }
        view->pFillZOR8FileLine(row, 0);
    }
    view->pEndUpdate();
    view->ChartAllCh->pReplotIfDirty(true);
    return view;
}

void AppendOne(TFrameZOR8RunDataLine& AView, uint32_t AIndex, bool ANoisy) {
    const int64_t t = (int64_t(1704164645) + AIndex) * 1000;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        AView.pFillZOR8Line(AIndex, t, 1, SampleValue(AIndex, c, ANoisy), int(c));
}

void AppendAndReplot(benchmark::State& state, bool ANoisy) {
    if (!EnsureApplication()) return state.SkipWithError("no QApplication");
    auto view = LongRunView(ANoisy);
    uint32_t next = kSamples;
    // The first append after a whole file grows each store once (amortised into the append cost,
    // which BM_CurveAppendSample measures); the redraws are timed from the second.
    AppendOne(*view, next++, ANoisy);
    view->ChartAllCh->pReplotIfDirty(true);
    for (auto _ : state) {
        AppendOne(*view, next++, ANoisy);
        view->ChartAllCh->pReplotIfDirty(true);
    }
    state.counters["samples"] = double(next);
    state.counters["chart_bytes_per_sample"] = double(view->fMemoryBytes()) / double(next);
}

// The user zooms the all-channel chart to the keys ALower..AUpper (a wheel turn takes the axes
// over from the data, as on screen).
void ZoomTo(TCurveChart& AChart, double ALower, double AUpper) {
    const QPointF at(AChart.width() / 2.0, AChart.height() / 2.0);
    QWheelEvent wheel(at, AChart.mapToGlobal(at), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&AChart, &wheel);
    AChart.xAxis->setRange(ALower, AUpper);
}

// A redraw of a window of AWidth samples in the middle of the run, after one more sample.
void ZoomedReplot(benchmark::State& state, double AWidth) {
    if (!EnsureApplication()) return state.SkipWithError("no QApplication");
    auto view = LongRunView(true);
    const double mid = kSamples / 2.0;
    ZoomTo(*view->ChartAllCh, mid - AWidth / 2.0, mid + AWidth / 2.0);
    uint32_t next = kSamples;
    AppendOne(*view, next++, true);
    view->ChartAllCh->pReplotIfDirty(true);
    for (auto _ : state) {
        AppendOne(*view, next++, true);
        view->ChartAllCh->pReplotIfDirty(true);
    }
}

void BM_CurveAppendAndReplot(benchmark::State& state) {
    AppendAndReplot(state, false);
}
BENCHMARK(BM_CurveAppendAndReplot)->Unit(benchmark::kMillisecond)->Iterations(20);

// Worst case for the painter: every pixel column spans the whole axis on all eight curves.
// Target, here and zoomed: at most 8 ms a redraw (half a frame at 60 Hz).
void BM_CurveAppendAndReplotNoisy(benchmark::State& state) {
    AppendAndReplot(state, true);
}
BENCHMARK(BM_CurveAppendAndReplotNoisy)->Unit(benchmark::kMillisecond)->Iterations(20);

// A window of 50,000 samples (some 40 a pixel column) of the noisy run.
void BM_CurveReplotZoomedNoisy(benchmark::State& state) {
    ZoomedReplot(state, 50000.0);
}
BENCHMARK(BM_CurveReplotZoomedNoisy)->Unit(benchmark::kMillisecond)->Iterations(20);

// Zoomed far in: 400 samples across the chart, drawn point by point.
void BM_CurveReplotZoomedFarNoisy(benchmark::State& state) {
    ZoomedReplot(state, 400.0);
}
BENCHMARK(BM_CurveReplotZoomedFarNoisy)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CurveAppendSample(benchmark::State& state) {
    if (!EnsureApplication()) return state.SkipWithError("no QApplication");
    auto view = LongRunView(false);
    uint32_t next = kSamples;
    for (auto _ : state) AppendOne(*view, next++, false);
    state.SetItemsProcessed(state.iterations());
    state.counters["chart_bytes_per_sample"] = double(view->fMemoryBytes()) / double(next);
}
BENCHMARK(BM_CurveAppendSample)->Unit(benchmark::kMicrosecond)->Iterations(200000);

}  // namespace
