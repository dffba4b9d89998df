// The reply dispatcher on its hot path: a pushed live sample from the decoded frame to the
// real-data event and the hand-over to the reply pointer, dumps off. Then the same frames through
// the frame reader and the dispatcher together, in USB-report-sized reads.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "../tests/support/meterrecord_testutil.h"
#include "uAcqDef.h"
#include "uCommHandle.h"
#include "uMainBaseBLL.h"
#include "uMeterControl.h"
#include "uMeterEvents.h"
#include "uPublic.h"

namespace {

TZOR8SendRealData LiveSample(uint32_t AIndex) {
    TZOR8SendRealData sample{};
    sample.GroupData.GroupTypeCode = 1;
    sample.GroupData.GroupDataLength = ZOR8_GROUP_MAX_LEN;
    sample.GroupData.TimeStamp = int32_t(1700000000 + AIndex);
    sample.GroupData.SampleIndex = AIndex;
    for (uint8_t c = 0; c < ZOR8_GROUP_MAX_ITEMS; ++c)
        sample.GroupData.AcquiredData[c] = {c, 20.0f + float(c) + float(AIndex) * 0.01f};
    return sample;
}

// The meter's session, as the dispatcher sees it: it counts the samples it hears.
struct TSampleCounter : IMeterSessions, IMeterEvents {
    int64_t Samples = 0;
    uint32_t LastIndex = 0;

    IMeterEvents* fMeterEvents(const QString&) override { return this; }
    void pMeterListed(const QString&) override {}
    void pMeterLeft(const QString&) override {}
    void pSampleArrived(const TZOR8SendRealData& ARec) override {
        ++Samples;
        LastIndex = ARec.GroupData.SampleIndex;
    }
    void pRecordingStarted(const TMeterStartData&) override {}
    void pRecordingEnded(const TMeterStopData&) override {}
    void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData&) override {}
    void pSensorTempletRead(const TZOR8ArraySensorTempletSumData&) override {}
    void pSensorTypesRead(const TSensorTypeSumData&) override {}
    void pRecordPushed(const TPushedRecord&) override {}
};

struct TDispatchBench {
    const QString Id = QStringLiteral("/dev/hidraw0");
    TMeterControlList List;
    TMeterControl Init;
    TMainBaseBLL BLL;
    TSampleCounter Meter;
    int64_t& Samples = Meter.Samples;
    int64_t HandedOver = 0;
    uint32_t& LastIndex = Meter.LastIndex;

    TDispatchBench() {
        TMeterControl meter;
        meter.CommID = Id;
        meter.MeterModel = METER_MODEL_ZOR8;
        meter.AppRunState = AppRunStates::Acquiring;
        TMeterRecordTestPeer::Put(List, Id, meter);
        BLL.SetLPMeterControlList(&List);
        BLL.SetLPInitControl(&Init);
        BLL.SetMeterSessions(&Meter);
        BLL.FOnCmdHandleEvent = [this](const QString&, const TCmdHandleData&) { ++HandedOver; };
    }
};

void BM_DispatchLiveSample(benchmark::State& state) {
    const int oldLevel = gSystemRunData.DebugLevel;
    gSystemRunData.DebugLevel = 0;
    TDispatchBench b;
    auto frame = std::make_unique<TCmdHandleData>();
    std::memset(static_cast<void*>(frame.get()), 0, sizeof(TCmdHandleData));
    frame->DataType = PACKET_PUSH;
    frame->CmdChar = ZOR8_PUSH_REAL_DATA;
    frame->ParamNum = int32_t(sizeof(TZOR8SendRealData));
    const TZOR8SendRealData sample = LiveSample(42);
    std::memcpy(frame->ArrayCharValue, &sample, sizeof sample);

    for (auto _ : state) b.BLL.BLLCmdHandleEvent(b.Id, *frame);
    benchmark::DoNotOptimize(b.LastIndex);
    if (b.Samples != int64_t(state.iterations()) || b.HandedOver != b.Samples)
        state.SkipWithError("samples lost");
    state.SetItemsProcessed(int64_t(state.iterations()));
    gSystemRunData.DebugLevel = oldLevel;
}
BENCHMARK(BM_DispatchLiveSample);

void BM_ReaderAndDispatchLiveSamples(benchmark::State& state) {
    const int read = int(state.range(0));
    const int oldLevel = gSystemRunData.DebugLevel;
    gSystemRunData.DebugLevel = 0;
    TDispatchBench b;
    TCommHandle handle;
    handle.SetLPMeterControlList(&b.List);
    handle.SetLPInitControl(&b.Init);
    b.BLL.SetCommHandle(&handle);

    constexpr int kFrames = 2000;
    QByteArray stream;
    for (int k = 0; k < kFrames; ++k) {
        const TZOR8SendRealData sample = LiveSample(uint32_t(k));
        stream += fBuildFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, &sample, sizeof sample);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.constData());
    for (auto _ : state) {
        for (int at = 0; at < stream.size(); at += read)
            handle.OnThisOnCommReceiveEvent(bytes + at,
                                            std::min<int>(read, int(stream.size()) - at), b.Id);
    }
    benchmark::DoNotOptimize(b.LastIndex);
    if (b.Samples != int64_t(state.iterations()) * kFrames) state.SkipWithError("samples lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.counters["samples/s"] =
        benchmark::Counter(double(b.Samples), benchmark::Counter::kIsRate);
    gSystemRunData.DebugLevel = oldLevel;
}
BENCHMARK(BM_ReaderAndDispatchLiveSamples)->Arg(64)->Arg(4096);

}  // namespace
