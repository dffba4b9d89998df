// Throughput of the frame reader and decoder on a stream of live-sample frames, dumps off: bytes
// per second from the receive handler to the command-handling event. Reads of 64 bytes put every
// frame across two reads (USB reports); reads of 4096 bytes are serial-port sized.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "../tests/support/meterrecord_testutil.h"
#include "uAcqDef.h"
#include "uCommHandle.h"
#include "uMeterControl.h"
#include "uPublic.h"

namespace {

QByteArray LiveSampleStream(int AFrames) {
    QByteArray stream;
    for (int k = 0; k < AFrames; ++k) {
        TZOR8SendRealData sample{};
        sample.GroupData.GroupTypeCode = 1;
        sample.GroupData.GroupDataLength = ZOR8_GROUP_MAX_LEN;
        sample.GroupData.TimeStamp = 1700000000 + k;
        sample.GroupData.SampleIndex = uint32_t(k);
        for (uint8_t c = 0; c < ZOR8_GROUP_MAX_ITEMS; ++c)
            sample.GroupData.AcquiredData[c] = {c, 20.0f + float(c) + float(k) * 0.01f};
        stream += fBuildFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, &sample, sizeof sample);
    }
    return stream;
}

void BM_FrameReaderLiveSamples(benchmark::State& state) {
    const int read = int(state.range(0));
    const QString id = QStringLiteral("/dev/hidraw0");
    const QByteArray stream = LiveSampleStream(2000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(stream.constData());

    const int oldLevel = gSystemRunData.DebugLevel;
    gSystemRunData.DebugLevel = 0;
    TMeterControlList list;
    TMeterControl meter;
    meter.CommID = id;
    meter.MeterModel = METER_MODEL_ZOR8;
    TMeterRecordTestPeer::Put(list, id, meter);
    TCommHandle handle;
    handle.SetLPMeterControlList(&list);
    int64_t frames = 0;
    uint32_t lastIndex = 0;
    handle.SetOnCmdHandleEvent([&](const QString&, const TCmdHandleData& d) {
        ++frames;
        lastIndex = d.DAQValue.GroupData.SampleIndex;
    });

    for (auto _ : state) {
        for (int at = 0; at < stream.size(); at += read) {
            const int n = std::min<int>(read, int(stream.size()) - at);
            handle.OnThisOnCommReceiveEvent(bytes + at, n, id);
        }
    }
    benchmark::DoNotOptimize(lastIndex);
    if (frames != int64_t(state.iterations()) * 2000) state.SkipWithError("frames lost");
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    gSystemRunData.DebugLevel = oldLevel;
}
BENCHMARK(BM_FrameReaderLiveSamples)->Arg(64)->Arg(4096);

}  // namespace
