// The sample store of a recording with the curves that draw from it: heap bytes per sample of a
// run of 1,000,000 samples (eight channels and the ambient temperature) with the curve view on
// screen and redrawn (target: at most 60), and the cost of appending one sample to such a store,
// in order and as the older half of a recording read back after its newer half.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <memory>

#include "bench_util.h"
#include "uAppDataDef.h"
#include "uFrameZOR8RunDataLine.h"
#include "uSampleStore.h"

namespace {

constexpr uint32_t kSamples = 1'000'000;

size_t HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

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
    }
    return m;
}

TZOR8csvRunData Sample(uint32_t AIndex) {
    TZOR8csvRunData r;
    r.SampleIndex = AIndex;
    r.AcquisitionTime = (int64_t(1704164645) + AIndex / 1000) * 1000;
    r.ATValue = 21.5f;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        r.ZOR8RealData[c] = {1, float((AIndex * (c + 3)) % 1000) * 0.01f};
    return r;
}

void BM_StoreWithCurvesMemory(benchmark::State& state) {
    if (!EnsureApplication()) return state.SkipWithError("no QApplication");
    fLoadLanguageTexts(2);
    double perSample = 0;
    for (auto _ : state) {
        const TMeterControl meter = EightChannelMeter();
        auto view = std::make_unique<TFrameZOR8RunDataLine>();
        view->SetMeterRecord(fReadRecordAt(meter));
        view->pInit();
        view->pSetMeterControl();
        view->resize(1280, 800);
        view->show();
        QCoreApplication::processEvents();
        view->ChartAllCh->pReplotIfDirty(true);
        malloc_trim(0);
        const size_t before = HeapBytes();
        // As the run-data frame records: the sample into the file's store, then into the views.
        auto store = std::make_shared<TSampleStore>();
        view->pAttachStore(store);
        for (uint32_t i = 0; i < kSamples; ++i) {
            const TZOR8csvRunData r = Sample(i);
            store->AddOrSetValue(r);
            for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
                view->pFillZOR8Line(i, r.AcquisitionTime, 1, r.ZOR8RealData[c].Value, int(c));
        }
        view->ChartAllCh->pReplotIfDirty(true);
        perSample = double(HeapBytes() - before) / kSamples;
    }
    state.counters["bytes_per_sample"] = perSample;
}
BENCHMARK(BM_StoreWithCurvesMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// One more sample at the end of a long recording.
void BM_StoreAppend(benchmark::State& state) {
    TSampleStore store;
    uint32_t next = 0;
    for (; next < kSamples; ++next) store.AddOrSetValue(Sample(next));
    for (auto _ : state) store.AddOrSetValue(Sample(next++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreAppend)->Unit(benchmark::kNanosecond)->Iterations(1'000'000);

// The older samples of a running recording arrive after its newest ones, in ascending order.
void BM_StoreReadBackRun(benchmark::State& state) {
    TSampleStore store;
    for (uint32_t i = 0; i < 2000; ++i) store.AddOrSetValue(Sample(2 * kSamples + i));
    uint32_t next = 0;
    for (auto _ : state) store.AddOrSetValue(Sample(next++));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreReadBackRun)->Unit(benchmark::kNanosecond)->Iterations(1'000'000);

}  // namespace
