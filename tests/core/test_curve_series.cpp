// What a channel's curve draws from the sample store: its points, and their summary per pixel
// column, which must equal a brute-force computation over the same points at every zoom.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "uCurveSeries.h"

namespace {

// Quiet NaN, used to make samples that are flagged valid but not finite.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A recording with gaps, missing entries and values that are not finite.
std::map<uint32_t, TZOR8csvRunData> NoisyRows(uint32_t ACount, std::mt19937& AGen) {
    // Seeded with a fixed seed, the generator makes the same rows on every run. Keys start at 11;
    // about one step in 50 jumps 1 to 20 keys ahead. In each channel, a pick of 0 clears the valid
    // flag, 1 gives a valid NaN, and anything else gives a valid value from -500.00 to 500.00.
    std::map<uint32_t, TZOR8csvRunData> rows;
    uint32_t key = 10;
    for (uint32_t i = 0; i < ACount; ++i) {
        key += AGen() % 50 == 0 ? 1 + AGen() % 20 : 1;  // now and then a gap
        TZOR8csvRunData r;
        r.SampleIndex = key;
        r.AcquisitionTime = int64_t(key) * 1000;
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
            const uint32_t pick = AGen() % 40;
            r.ZOR8RealData[c] = {uint8_t(pick != 0), float(int(AGen() % 100001) - 50000) * 0.01f};
            if (pick == 1) r.ZOR8RealData[c].Value = kNaN;
        }
        rows[key] = r;
    }
    return rows;
}

// The points as the curve's rules define them, written out plainly.
struct TMode {
    bool All = true;
    int64_t PreparedFrom = 0, PreparedTo = 0;
    int64_t LiveFrom = TChannelSeries::kKeyEnd;
};

// Builds the expected points in key order, with a map so that each key appears once.
std::vector<TCurvePoint> TruePoints(const std::map<uint32_t, TZOR8csvRunData>& ARows, int AChannel,
                                    const TMode& AMode) {
    std::map<int64_t, double> points;
    for (const auto& [k, r] : ARows) {
        const TZOR8RealData& d = r.ZOR8RealData[size_t(AChannel)];
        const bool drawable = d.IsValid && std::isfinite(d.Value);
        const bool prepared = !AMode.All && k >= AMode.PreparedFrom && k < AMode.PreparedTo;
        if (drawable && !prepared && (AMode.All || int64_t(k) >= AMode.LiveFrom))
            points[k] = d.Value;
    }
    // Every prepared key becomes a point, even with no row. A missing row, a cleared flag or a
    // value that is not finite draws as 0.
    if (!AMode.All)
        for (int64_t k = AMode.PreparedFrom; k < AMode.PreparedTo; ++k) {
            const auto it = ARows.find(uint32_t(k));
            const TZOR8RealData* d =
                it == ARows.end() ? nullptr : &it->second.ZOR8RealData[size_t(AChannel)];
            points[k] = d && d->IsValid && std::isfinite(d->Value) ? d->Value : 0.0;
        }
    std::vector<TCurvePoint> out;
    for (const auto& [k, v] : points) out.push_back({double(k), v});
    return out;
}

struct ZoomCase {
    const char* Name;
    double From;  // first key on screen
    double Keys;  // keys across the chart
    int Columns;  // pixel columns
};

struct ModeCase {
    const char* Name;
    TMode Mode;
};

class CurveSeriesZoom : public ::testing::TestWithParam<std::tuple<ZoomCase, ModeCase>> {};

// For each channel, it checks the points, each pixel column's count, min, max, first and last
// value, and the key and value ranges against a plain recomputation.
TEST_P(CurveSeriesZoom, ColumnSummaryEqualsABruteForce) {
    const auto& [zoom, mode] = GetParam();
    std::mt19937 gen(3);
    const auto rows = NoisyRows(30000, gen);
    auto samples = std::make_shared<TCurveSamples>();
    auto store = std::make_shared<TSampleStore>();
    for (const auto& [k, r] : rows) store->AddOrSetValue(r);
    samples->pAttach(store);
    for (int c = 0; c < int(ZOR8_CHANNEL_NUM); ++c) {
        SCOPED_TRACE(c);
        TChannelSeries series(samples, c);
        // Prepared points and a live start are set only in read-back mode, and the live start only
        // when the mode has one.
        if (!mode.Mode.All) {
            series.pSetPrepared(uint32_t(mode.Mode.PreparedFrom),
                                mode.Mode.PreparedTo - mode.Mode.PreparedFrom);
            if (mode.Mode.LiveFrom < TChannelSeries::kKeyEnd)
                series.pNoteLive(uint32_t(mode.Mode.LiveFrom));
        }
        const std::vector<TCurvePoint> truth = TruePoints(rows, c, mode.Mode);
        ASSERT_EQ(series.fPoints(), truth);
        ASSERT_EQ(series.fPointCount(), truth.size());
        // Column j holds the keys from ceil(From + j * Keys / Columns) on.
        std::vector<int64_t> bounds;
        for (int j = 0; j <= zoom.Columns; ++j) {
            // Column j covers the keys [bounds[j], bounds[j + 1]). For Window the step is 2500 /
            // 800 = 3.125, so bounds[1] = ceil(12348.625) = 12349. Negative keys clamp to 0 and
            // large ones to kKeyEnd.
            const double key = std::ceil(zoom.From + j * zoom.Keys / zoom.Columns);
            bounds.push_back(key > 0 ? std::min(int64_t(key), TChannelSeries::kKeyEnd) : 0);
        }
        std::vector<TCurveColumn> columns;
        series.pSummarise(bounds, columns);
        ASSERT_EQ(columns.size(), size_t(zoom.Columns));
        size_t p = 0;
        while (p < truth.size() && truth[p].Key < double(bounds[0])) ++p;
        for (int j = 0; j < zoom.Columns; ++j) {
            TCurveColumn want;
            for (; p < truth.size() && truth[p].Key < double(bounds[size_t(j) + 1]); ++p) {
                const float v = float(truth[p].Value);
                if (want.Count == 0) {
                    want.Min = want.Max = want.First = v;
                } else {
                    want.Min = std::min(want.Min, v);
                    want.Max = std::max(want.Max, v);
                }
                want.Last = v;
                ++want.Count;
            }
            const TCurveColumn& got = columns[size_t(j)];
            ASSERT_EQ(got.Count, want.Count) << "column " << j;
            // An empty column has no min, max, first or last to compare, only its zero count.
            if (want.Count == 0) continue;
            ASSERT_EQ(got.Min, want.Min) << "column " << j;
            ASSERT_EQ(got.Max, want.Max) << "column " << j;
            ASSERT_EQ(got.First, want.First) << "column " << j;
            ASSERT_EQ(got.Last, want.Last) << "column " << j;
        }
        // The ranges the axes follow.
        double lo = 0, hi = 0;
        // fKeyRange reports false only when there are no points. Otherwise the ranges must be the
        // first and last key and the extremes of the values.
        ASSERT_EQ(series.fKeyRange(lo, hi), !truth.empty());
        if (!truth.empty()) {
            EXPECT_EQ(lo, truth.front().Key);
            EXPECT_EQ(hi, truth.back().Key);
            double vlo = 0, vhi = 0;
            ASSERT_TRUE(series.fValueRange(vlo, vhi));
            double tlo = truth[0].Value, thi = truth[0].Value;
            for (const TCurvePoint& t : truth) {
                tlo = std::min(tlo, t.Value);
                thi = std::max(thi, t.Value);
            }
            EXPECT_EQ(vlo, tlo);
            EXPECT_EQ(vhi, thi);
        }
    }
}

// Seven zooms times five modes give 35 cases, named zoom_mode. ReadBackLiveInside starts live
// inside the prepared range, ReadBackNoLive has no live part, and LiveOnly has no prepared keys.
INSTANTIATE_TEST_SUITE_P(
    Zooms, CurveSeriesZoom,
    ::testing::Combine(::testing::Values(ZoomCase{"WholeRun", 0, 31000, 1200},
                                         ZoomCase{"NarrowChart", 0, 31000, 97},
                                         ZoomCase{"Window", 12345.5, 2500, 800},
                                         ZoomCase{"FewKeysAColumn", 20000.25, 2000, 1000},
                                         ZoomCase{"FarIn", 15000, 300, 1000},
                                         ZoomCase{"PastTheEnd", 29000, 10000, 640},
                                         ZoomCase{"BeforeTheStart", -500, 800, 400}),
                       ::testing::Values(ModeCase{"Recording", TMode{}},
                                         ModeCase{"ReadBack", TMode{false, 5000, 17000, 26000}},
                                         ModeCase{"ReadBackLiveInside",
                                                  TMode{false, 5000, 17000, 9000}},
                                         ModeCase{"ReadBackNoLive", TMode{false, 100, 40000}},
                                         ModeCase{"LiveOnly", TMode{false, 0, 0, 20000}})),
    [](const auto& AInfo) {
        return std::string(std::get<0>(AInfo.param).Name) + "_" + std::get<1>(AInfo.param).Name;
    });

// The rows hold keys 2, 5 and 9 for this channel, and row 7 holds a point only of another channel.
TEST(CurveSeries, PointsBeforeAndAfterARange) {
    auto samples = std::make_shared<TCurveSamples>();
    TSampleStore& own = *samples->OwnStore();
    for (uint32_t k : {2u, 5u, 9u}) own.pSetChannel(k, 0, 1, float(k));
    own.pSetChannel(7, 0, 0, 1.0f);  // another channel: no point of channel 1
    TChannelSeries series(samples, 1);
    std::vector<TCurvePoint> out;
    // With true, the nearest point on each side of the empty range [6, 8) is returned: 5 and 9.
    series.pPoints(6, 8, out, true);
    EXPECT_EQ(out, (std::vector<TCurvePoint>{{5, 5}, {9, 9}}));
    out.clear();
    // With false, only points inside [3, 9) count, so 2 and 9 are left out.
    series.pPoints(3, 9, out, false);
    EXPECT_EQ(out, (std::vector<TCurvePoint>{{5, 5}}));
    // The bound counts rows in the range, not points, so it is 2 for rows 5 and 7.
    EXPECT_EQ(series.fPointBound(3, 9), 2u);  // rows 5 and 7, whatever their channels hold
}

// A new series treats every sample as a point. Setting keys 0..99 as prepared removes the samples
// after them until pNoteLive(120), which brings back keys from 120 but not 110. pShowAll clears
// the prepared keys and makes every sample a point again.
TEST(CurveSeries, ReadBackModeDecidesWhichSamplesArePoints) {
    auto samples = std::make_shared<TCurveSamples>();
    TChannelSeries series(samples, 0);
    EXPECT_TRUE(series.fIsPoint(150));
    series.pSetPrepared(0, 100);
    EXPECT_TRUE(series.fIsPrepared(99));
    EXPECT_FALSE(series.fIsPoint(150));  // read back beyond the prepared points
    series.pNoteLive(120);
    EXPECT_TRUE(series.fIsPoint(150));
    EXPECT_FALSE(series.fIsPoint(110));
    series.pShowAll();
    EXPECT_TRUE(series.fIsPoint(110));
    EXPECT_FALSE(series.fIsPrepared(5));
}

}  // namespace
