// Run-data files of a long recording: writing and reading a CSV file of 1,000,000 rows x 8
// channels (target: 1 s each), and the memory one stored row takes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>
#include <cmath>
#include <memory>

#include "uCsvDef.h"
#include "uPublic.h"
#include "uZOR8CsvFile.h"

namespace {

constexpr uint32_t kRows = 1000000;

// A recording as the meter delivers it: six heat-flux channels, two temperatures (degrees C),
// the ambient temperature, one sample a second.
TZOR8CSVFileHead MakeHead(uint32_t ARows) {
    TZOR8CSVFileHead h;
    SetCsvHeadText(h.CSVFileName, QStringLiteral("bench"));
    SetCsvHeadText(h.MeterModelName, QStringLiteral("ZOR-8"));
    SetCsvHeadText(h.MeterIDName, QStringLiteral("Bench Lab"));
    h.ChannelNumber = 8;
    h.IsSupportAT = 1;
    h.TemperatureUnitClass = 2;
    for (size_t c = 0; c < 8; ++c) {
        h.ChannelDef[c].ChannelID = static_cast<uint8_t>(c + 1);
        h.ChannelDef[c].DefIsValid = 1;
        h.ChannelDef[c].SensorTypeID = c < 6 ? 2 : 3;
        h.ChannelDef[c].SensorCoefficient = 12.5f;
        h.ChannelLimitData[c].DefIsValid = 1;
        h.ChannelLimitData[c].DestUnitClass = c < 6 ? 10 : 2;
    }
    h.BeginTime = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0));
    h.EndTime = h.BeginTime.addSecs(ARows);
    h.EndSampleIndex = ARows - 1;
    const int64_t t0 = DateTimeToCsvTime(h.BeginTime);
    TZOR8csvRunDataMap& rows = h.Rows();
    for (uint32_t i = 0; i < ARows; ++i) {
        TZOR8csvRunData r;
        r.SampleIndex = i;
        r.AcquisitionTime = t0 + static_cast<int64_t>(i) * 1000;
        r.ATValue = 21.0f + static_cast<float>(i % 1000) * 0.001f;
        for (size_t c = 0; c < 8; ++c) {
            r.ZOR8RealData[c].IsValid = 1;
            r.ZOR8RealData[c].Value =
                c < 6 ? 12.5f * std::sin(static_cast<float>(i) * 0.001f + static_cast<float>(c))
                      : 300.0f + static_cast<float>(i % 5000) * 0.01f;
        }
        rows.AddOrSetValue(r);
    }
    return h;
}

const TZOR8CSVFileHead& BenchHead() {
    static const TZOR8CSVFileHead head = MakeHead(kRows);
    return head;
}

QString BenchFile() {
    return QDir::temp().filePath(
        QStringLiteral("zor8_bench_csv_%1.csv").arg(QCoreApplication::applicationPid()));
}

void BM_CsvWrite1M(benchmark::State& state) {
    gSystemRunData.LanguageID = 2;
    TZOR8CSVFileHead head = BenchHead();
    const QString path = BenchFile();
    QString err;
    for (auto _ : state) {
        if (!fWriteZOR8CSVFile(path, head, err)) state.SkipWithError(err.toUtf8().constData());
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    QFile::remove(path);
}
BENCHMARK(BM_CsvWrite1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CsvRead1M(benchmark::State& state) {
    gSystemRunData.LanguageID = 2;
    TZOR8CSVFileHead head = BenchHead();
    const QString path = BenchFile();
    QString err;
    if (!fWriteZOR8CSVFile(path, head, err)) {
        state.SkipWithError(err.toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        TZOR8CSVFileHead read;
        if (!fReadFromZOR8CSVFile(path, read) || !read.csvData || read.csvData->Size() != kRows)
            state.SkipWithError("file did not read back");
        benchmark::DoNotOptimize(read.csvData);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    QFile::remove(path);
}
BENCHMARK(BM_CsvRead1M)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Heap bytes one stored row costs, everything of the row store included; appending a live
// sample is the timed part.
void BM_CsvRowMemory(benchmark::State& state) {
    double perRow = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        auto rows = std::make_unique<TZOR8csvRunDataMap>();
        state.ResumeTiming();
        TZOR8csvRunData r;
        for (uint32_t i = 0; i < kRows; ++i) {
            r.SampleIndex = i;
            r.AcquisitionTime = static_cast<int64_t>(i) * 1000;
            rows->AddOrSetValue(r);
        }
        state.PauseTiming();
        perRow = static_cast<double>(mallinfo2().uordblks - before) / kRows;
        rows.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row"] = perRow;
    state.counters["row_record_bytes"] = sizeof(TZOR8csvRunData);
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_CsvRowMemory)->Unit(benchmark::kMillisecond);

}  // namespace
