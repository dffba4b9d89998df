// The sample store of a recording: rows kept by sample index whatever order they come in, exact
// times, and the per-channel summary that the curves draw from, each checked against a plain
// model of the same operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "packed_testutil.h"
#include "uSampleStore.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A row whose fields all depend on its index and a version, so that a replaced row differs.
TZOR8csvRunData MakeRow(uint32_t AKey, uint32_t AVersion = 0) {
    TZOR8csvRunData r;
    r.SampleIndex = AKey;
    r.ATValue = float(AKey % 97) * 0.5f + float(AVersion);
    r.AcquisitionTime = (int64_t(1700000000) + AKey) * 1000;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        r.ZOR8RealData[c].IsValid = (AKey + c + AVersion) % 11 != 0;
        r.ZOR8RealData[c].Value = float((AKey * (c + 3) + AVersion * 7) % 1000) * 0.25f - 100.0f;
    }
    return r;
}

bool SameRow(const TZOR8csvRunData& A, const TZOR8csvRunData& B) {
    if (A.SampleIndex != B.SampleIndex || A.AcquisitionTime != B.AcquisitionTime ||
        std::memcmp(&A.ATValue, &B.ATValue, sizeof(float)) != 0)
        return false;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (A.ZOR8RealData[c].IsValid != B.ZOR8RealData[c].IsValid ||
            std::memcmp(&A.ZOR8RealData[c], &B.ZOR8RealData[c], sizeof(TZOR8RealData)) != 0)
            return false;
    return true;
}

using TModel = std::map<uint32_t, TZOR8csvRunData>;

void ExpectSameAsModel(const TSampleStore& AStore, const TModel& AModel) {
    ASSERT_EQ(AStore.Size(), AModel.size());
    if (AModel.empty()) {
        EXPECT_TRUE(AStore.IsEmpty());
        EXPECT_EQ(AStore.begin(), AStore.end());
        return;
    }
    EXPECT_EQ(AStore.FirstKey(), AModel.begin()->first);
    EXPECT_EQ(AStore.LastKey(), AModel.rbegin()->first);
    size_t pos = 0;
    auto it = AStore.begin();
    for (const auto& [key, row] : AModel) {
        ASSERT_NE(it, AStore.end());
        ASSERT_TRUE(SameRow(*it, row)) << "row " << key << " at " << pos;
        ASSERT_EQ(it.Position(), pos);
        ASSERT_EQ(AStore.KeyAt(pos), key);
        ASSERT_EQ(AStore.TimeAt(pos), row.AcquisitionTime);
        ++it;
        ++pos;
    }
    EXPECT_EQ(it, AStore.end());
    // The same rows read column by column, run after run.
    auto m = AModel.begin();
    for (size_t run = 0; run < AStore.fRunCount(); ++run) {
        const TSampleStore::TColumns col = AStore.fRun(run);
        ASSERT_GT(col.Count, 0u) << "run " << run;
        for (uint32_t i = 0; i < col.Count; ++i, ++m) {
            ASSERT_NE(m, AModel.end());
            TZOR8csvRunData r;
            r.SampleIndex = col.Keys[i];
            r.AcquisitionTime = col.Time(i);
            r.ATValue = col.AT[i];
            for (uint32_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
                r.ZOR8RealData[c] = {uint8_t((col.Valid[i] >> c) & 1u), col.Value(c, i)};
            ASSERT_TRUE(SameRow(r, m->second)) << "run " << run << " row " << i;
        }
    }
    EXPECT_EQ(m, AModel.end());
    // Lookups of present and absent indices, and positions by index.
    const uint32_t last = AModel.rbegin()->first;
    for (uint32_t k = 0; k <= last + 2; k += 1 + k / 64) {
        const auto m = AModel.lower_bound(k);
        const size_t expected = size_t(std::distance(AModel.begin(), m));
        ASSERT_EQ(AStore.fLowerBound(k), expected) << "key " << k;
        const std::optional<TZOR8csvRunData> found = AStore.Find(k);
        const bool present = m != AModel.end() && m->first == k;
        ASSERT_EQ(found.has_value(), present) << "key " << k;
        if (present) {
            ASSERT_TRUE(SameRow(*found, m->second));
            ASSERT_TRUE(SameRow(AStore.At(expected), m->second));
        }
    }
}

struct OrderCase {
    const char* Name;
    // The indices, in the order they are added (a repeat replaces the row, with a new version).
    std::vector<uint32_t> (*Keys)();
};

std::vector<uint32_t> Ascending() {
    std::vector<uint32_t> k;
    for (uint32_t i = 0; i < 10000; ++i) k.push_back(i);
    return k;
}
std::vector<uint32_t> Descending() {
    std::vector<uint32_t> k;
    for (uint32_t i = 9000; i-- > 0;) k.push_back(i * 3);
    return k;
}
// A running recording read back: its newest samples first, then the older ones from the start,
// then live samples again.
std::vector<uint32_t> NewestThenOldest() {
    std::vector<uint32_t> k;
    for (uint32_t i = 9000; i < 9300; ++i) k.push_back(i);
    for (uint32_t i = 0; i < 9000; ++i) k.push_back(i);
    for (uint32_t i = 9300; i < 9400; ++i) k.push_back(i);
    return k;
}
std::vector<uint32_t> RandomWithRepeats() {
    std::mt19937 gen(7);
    std::vector<uint32_t> k;
    for (int i = 0; i < 12000; ++i) k.push_back(gen() % 15000);
    return k;
}
// Gaps, then rows that fall into the gaps and before the first.
std::vector<uint32_t> GapsFilledLater() {
    std::vector<uint32_t> k;
    for (uint32_t i = 100; i < 20000; i += 2) k.push_back(i);
    for (uint32_t i = 20001; i-- > 99;)
        if (i % 2 == 1) k.push_back(i);
    return k;
}

class SampleStoreOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SampleStoreOrder, KeepsTheRowsOfAnOrderedMap) {
    TSampleStore store;
    TModel model;
    std::map<uint32_t, uint32_t> versions;
    for (uint32_t k : GetParam().Keys()) {
        const TZOR8csvRunData row = MakeRow(k, versions[k]++);
        store.AddOrSetValue(row);
        model[k] = row;
    }
    ExpectSameAsModel(store, model);
    // Removing every fifth row, the first and the last.
    std::vector<uint32_t> gone;
    size_t i = 0;
    for (const auto& [k, row] : model)
        if (i++ % 5 == 0) gone.push_back(k);
    gone.push_back(model.rbegin()->first);
    for (uint32_t k : gone) {
        ASSERT_EQ(store.Remove(k), model.erase(k) == 1) << k;
    }
    EXPECT_FALSE(store.Remove(gone.front()));
    ExpectSameAsModel(store, model);
    // A copy is a store of its own.
    TSampleStore copy = store;
    copy.AddOrSetValue(MakeRow(model.begin()->first, 99));
    ExpectSameAsModel(store, model);
}

INSTANTIATE_TEST_SUITE_P(Orders, SampleStoreOrder,
                         ::testing::Values(OrderCase{"Ascending", Ascending},
                                           OrderCase{"Descending", Descending},
                                           OrderCase{"NewestThenOldest", NewestThenOldest},
                                           OrderCase{"RandomWithRepeats", RandomWithRepeats},
                                           OrderCase{"GapsFilledLater", GapsFilledLater}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(SampleStore, ValidEntriesReadBackAsOne) {
    TSampleStore store;
    TZOR8csvRunData r = MakeRow(5);
    r.ZOR8RealData[0] = {7, 1.5f};
    r.ZOR8RealData[1] = {0, 2.5f};
    store.AddOrSetValue(r);
    const TZOR8csvRunData back = store.At(0);
    EXPECT_EQ(back.ZOR8RealData[0].IsValid, 1);
    EXPECT_EQ(Copy(back.ZOR8RealData[0].Value), 1.5f);
    EXPECT_EQ(back.ZOR8RealData[1].IsValid, 0);
    EXPECT_EQ(Copy(back.ZOR8RealData[1].Value), 2.5f);  // the value of a missing entry is kept too
}

TEST(SampleStore, TimesAreKeptExactly) {
    const int64_t times[] = {0,
                             1704164645000,
                             1704164645250,  // milliseconds
                             -1500,          // before 1970
                             int64_t(UINT32_MAX) * 1000,
                             (int64_t(UINT32_MAX) + 1) * 1000,  // beyond 32-bit seconds
                             253402300799000,                   // 9999-12-31 23:59:59
                             -62135596800000};                  // 0001-01-01
    // Each odd time in a chunk of ordinary ones, before and after the ordinary ones came.
    for (int64_t t : times) {
        SCOPED_TRACE(t);
        TSampleStore store;
        TModel model;
        for (uint32_t k = 0; k < 100; ++k) {
            TZOR8csvRunData r = MakeRow(k);
            if (k == 50) r.AcquisitionTime = t;
            store.AddOrSetValue(r);
            model[k] = r;
        }
        TZOR8csvRunData late = MakeRow(200);
        late.AcquisitionTime = t;
        store.AddOrSetValue(late);
        model[200] = late;
        store.AddOrSetValue(MakeRow(150));  // moves the rows behind it
        model[150] = MakeRow(150);
        ExpectSameAsModel(store, model);
        int64_t found = 0;
        ASSERT_TRUE(store.fFindTime(200, found));
        EXPECT_EQ(found, t);
        EXPECT_FALSE(store.fFindTime(201, found));
    }
}

TEST(SampleStore, SetChannelMakesOrCompletesARow) {
    TSampleStore store;
    store.pSetChannel(9, 9000, 2, 1.25f);
    store.pSetChannel(9, 123, 5, -4.0f);  // the row exists: its time stays
    store.pSetChannel(3, 3000, 8, 1.0f);  // no such channel: nothing
    ASSERT_EQ(store.Size(), 1u);
    const TZOR8csvRunData r = store.At(0);
    EXPECT_EQ(r.AcquisitionTime, 9000);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        EXPECT_EQ(r.ZOR8RealData[c].IsValid, c == 2 || c == 5) << c;
    EXPECT_EQ(Copy(r.ZOR8RealData[2].Value), 1.25f);
    EXPECT_EQ(Copy(r.ZOR8RealData[5].Value), -4.0f);
}

// A recording is its samples' bytes and a little more: no object per sample, no copy.
TEST(SampleStore, ASampleTakesAboutItsOwnBytes) {
    TSampleStore store;
    const uint32_t n = 100000;
    for (uint32_t k = 0; k < n; ++k) store.AddOrSetValue(MakeRow(k));
    EXPECT_LE(double(store.fMemoryBytes()) / n, 50.0);  // 45 of them the sample itself
}

// ---------------------------------------------------------------------------------------------
// The summary of a channel

struct TTruth {
    TSampleExtremes Extremes;
    size_t First = SIZE_MAX, Last = SIZE_MAX;
};

TTruth Scan(const std::vector<TZOR8csvRunData>& ARows, int AChannel, size_t AFrom, size_t ATo) {
    TTruth t;
    for (size_t p = AFrom; p < ATo && p < ARows.size(); ++p) {
        const TZOR8RealData& d = ARows[p].ZOR8RealData[size_t(AChannel)];
        if (!d.IsValid || !std::isfinite(d.Value)) continue;
        t.Extremes.Add(d.Value);
        if (t.First == SIZE_MAX) t.First = p;
        t.Last = p;
    }
    return t;
}

void ExpectSummaryAsScan(const TSampleStore& AStore, const TModel& AModel, std::mt19937& AGen) {
    std::vector<TZOR8csvRunData> rows;
    for (const auto& [k, r] : AModel) rows.push_back(r);
    const size_t n = rows.size();
    std::vector<std::pair<size_t, size_t>> ranges = {{0, n},       {0, 1},         {n - 1, n},
                                                     {31, 33},     {32, 64},       {511, 1025},
                                                     {4095, 4097}, {100, n - 100}, {5, 5}};
    for (int i = 0; i < 300; ++i) {
        const size_t a = AGen() % (n + 1);
        const size_t len = i % 3 == 0 ? AGen() % 40 : AGen() % (n + 1);
        ranges.emplace_back(a, std::min(n, a + len));
    }
    for (const auto& [a, b] : ranges) {
        for (int c = 0; c < int(ZOR8_CHANNEL_NUM); ++c) {
            const TTruth t = Scan(rows, c, a, b);
            const TSampleExtremes e = AStore.fExtremes(c, a, b);
            ASSERT_EQ(e.Count, t.Extremes.Count) << a << ".." << b << " ch " << c;
            if (t.Extremes.Count) {
                ASSERT_EQ(e.Min, t.Extremes.Min) << a << ".." << b << " ch " << c;
                ASSERT_EQ(e.Max, t.Extremes.Max) << a << ".." << b << " ch " << c;
            }
            size_t pos = 0;
            float v = 0;
            ASSERT_EQ(AStore.fFirstDrawable(c, a, b, pos, v), t.First != SIZE_MAX);
            if (t.First != SIZE_MAX) {
                ASSERT_EQ(pos, t.First) << a << ".." << b << " ch " << c;
                ASSERT_EQ(v, Copy(rows[pos].ZOR8RealData[size_t(c)].Value));
            }
            ASSERT_EQ(AStore.fLastDrawable(c, a, b, pos, v), t.Last != SIZE_MAX);
            if (t.Last != SIZE_MAX) {
                ASSERT_EQ(pos, t.Last) << a << ".." << b << " ch " << c;
            }
        }
    }
}

TEST(SampleStoreSummary, ExtremesAndEndsMatchAScanAfterEveryKindOfChange) {
    std::mt19937 gen(11);
    TSampleStore store;
    TModel model;
    auto add = [&](uint32_t AKey) {
        TZOR8csvRunData r = MakeRow(AKey);
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
            r.ZOR8RealData[c].Value = float(int(gen() % 20001) - 10000) * 0.01f;
            const uint32_t pick = gen() % 50;
            if (pick == 0) r.ZOR8RealData[c].Value = kNaN;
            if (pick == 1) r.ZOR8RealData[c].Value = -kInf;
            r.ZOR8RealData[c].IsValid = pick != 2;
        }
        // Channel 7 is missing for a long stretch: whole blocks and groups without a value.
        if (AKey >= 2000 && AKey < 5000) r.ZOR8RealData[7].IsValid = 0;
        store.AddOrSetValue(r);
        model[AKey] = r;
    };
    for (uint32_t k = 0; k < 9000; ++k) add(k * 2);
    SCOPED_TRACE("appended");
    ExpectSummaryAsScan(store, model, gen);
    for (uint32_t k = 1; k < 3000; k += 2) add(k);  // inserted: the blocks behind them move
    {
        SCOPED_TRACE("inserted");
        ExpectSummaryAsScan(store, model, gen);
    }
    for (int i = 0; i < 500; ++i) add(uint32_t(gen() % 18000));  // replaced or inserted
    for (int i = 0; i < 500; ++i) {
        const uint32_t k = uint32_t(gen() % 18000);
        store.Remove(k);
        model.erase(k);
    }
    SCOPED_TRACE("replaced and removed");
    ExpectSummaryAsScan(store, model, gen);
}

// The same, for a store filled one channel at a time (as a view does with the points it is
// handed), values set twice included.
TEST(SampleStoreSummary, ChannelByChannelKeepsTheSummary) {
    std::mt19937 gen(5);
    TSampleStore store;
    TModel model;
    std::vector<std::pair<uint32_t, int>> cells;
    for (uint32_t k = 0; k < 6000; ++k)
        for (int c = 0; c < int(ZOR8_CHANNEL_NUM); ++c)
            if (gen() % 7 != 0) cells.emplace_back(k * 3, c);
    std::shuffle(cells.begin() + 10000, cells.end(), gen);  // in order first, then any order
    for (int round = 0; round < 2; ++round)
        for (size_t i = round ? cells.size() / 2 : 0; i < cells.size(); ++i) {
            const auto [k, c] = cells[i];
            float v = float(int(gen() % 20001) - 10000) * 0.01f;
            if (gen() % 60 == 0) v = kNaN;
            store.pSetChannel(k, int64_t(k) * 1000, c, v);
            TZOR8csvRunData& r = model.try_emplace(k).first->second;
            r.SampleIndex = k;
            r.AcquisitionTime = int64_t(k) * 1000;
            r.ZOR8RealData[size_t(c)] = {1, v};
        }
    ExpectSameAsModel(store, model);
    ExpectSummaryAsScan(store, model, gen);
}

}  // namespace
