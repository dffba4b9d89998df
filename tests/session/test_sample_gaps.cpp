// The sample indexes of a live recording: what a jump forward marks as lacking, what a sample
// that comes late fills, what the same sample again and another sample under a taken index do,
// and the ranges the file says it lacks.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "labmeter_testutil.h"
#include "scope_testutil.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uSampleGaps.h"

namespace {

using TTaken = TLiveRecording::TTaken;

// ---- Ranges ---------------------------------------------------------------------------------

struct TRangesCase {
    const char* Name;
    std::vector<std::pair<uint32_t, uint32_t>> Added;
    std::vector<uint32_t> Removed;
    uint32_t Below;  // indexes below it taken out last (0: none)
    QString Text;
    uint64_t Count;
};

const TRangesCase kRangesCases[] = {
    {"OneRange", {{11, 24}}, {}, 0, QStringLiteral("11\u201324"), 14},
    {"TouchingRangesJoin", {{11, 14}, {15, 20}, {5, 10}}, {}, 0, QStringLiteral("5\u201320"), 16},
    {"OverlapsJoin", {{10, 20}, {15, 30}, {1, 12}}, {}, 0, QStringLiteral("1\u201330"), 30},
    {"ApartStayApart", {{30, 30}, {10, 12}}, {}, 0, QStringLiteral("10\u201312, 30"), 4},
    {"RemovalSplits", {{10, 20}}, {15, 10, 20, 99}, 0, QStringLiteral("11\u201314, 16\u201319"), 8},
    {"LastIndexes",
     {{4294967290u, 4294967295u}},
     {4294967295u},
     0,
     QStringLiteral("4294967290\u20134294967294"),
     5},
    {"BelowTheFirst", {{1, 9}, {20, 25}}, {}, 5, QStringLiteral("5\u20139, 20\u201325"), 11},
    {"ManyAreCounted",
     {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}, {11, 11}, {13, 13}, {15, 15}, {17, 17}, {19, 19}},
     {},
     0,
     QStringLiteral("1, 3, 5, 7, 9, 11, 13, 15 and 2 more"),
     10},
};

class Ranges : public ::testing::TestWithParam<TRangesCase> {};

TEST_P(Ranges, JoinSplitAndSayWhichIndexes) {
    const TRangesCase& c = GetParam();
    const testscope::TLanguageScope english(2);
    TIndexRanges r;
    for (const auto& [first, last] : c.Added) r.Add(first, last);
    for (uint32_t i : c.Removed) r.Remove(i);
    if (c.Below) r.RemoveBelow(c.Below);
    EXPECT_EQ(r.Text(), c.Text);
    EXPECT_EQ(r.Count(), c.Count);
    // Every range stands apart from the next: they neither touch nor overlap.
    uint64_t end = 0;
    bool first = true;
    for (const auto& [a, b] : r.Ranges()) {
        EXPECT_LE(a, b);
        if (!first) EXPECT_GT(uint64_t(a), end + 1);
        end = b;
        first = false;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Ranges, ::testing::ValuesIn(kRangesCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A recording R of the lab meter, without a page.
class Gaps : public ::testing::Test {
protected:
    void SetUp() override {
        Rec.Open();
        Live.Open(Meter, QStringLiteral("R"), 1);
    }
    // Sample AIndex whose channel 1 holds AValue.
    TTaken Take(uint32_t AIndex, float AValue, bool AAppending = false) {
        return Live.TakeSample(Meter, labmeter::MakeSample(AIndex, {{1, AValue}}), AAppending);
    }
    TTaken Merge(uint32_t AIndex, float AValue) {
        return Live.MergeInto(Meter, QStringLiteral("R"),
                              labmeter::MakeSample(AIndex, {{1, AValue}}));
    }

    testscope::TWorkDirScope Dir;
    TMeterRecordings Rec;
    const TMeterControl Meter = labmeter::MakeMeter();
    TLiveRecording& Live = Rec.Live();
};

// ---- The intake -----------------------------------------------------------------------------

// A sample offered to the recording: its index and the value of its channel 1 (which sample it
// is), and what becomes of it.
struct TOffer {
    uint32_t Index;
    float Value;
    TTaken Taken;
};

struct TIntakeCase {
    const char* Name;
    uint32_t First;  // the recording's first index when known (0: not known)
    std::vector<TOffer> Offers;
    QString Missing;                                     // what the file says it lacks
    std::map<QString, std::map<uint32_t, float>> Files;  // the rows of each file, by index
};

TOffer In(uint32_t AIndex) {
    return {AIndex, float(AIndex), TTaken::InOrder};
}

const TIntakeCase kIntakeCases[] = {
    {"InOrder", 1, {In(1), In(2), In(3)}, {}, {{"R", {{1, 1}, {2, 2}, {3, 3}}}}},
    {"AJumpForwardLacksWhatItJumpedOver",
     1,
     {In(1), In(2), {5, 5, TTaken::AfterGap}, In(6)},
     QStringLiteral("3\u20134"),
     {{"R", {{1, 1}, {2, 2}, {5, 5}, {6, 6}}}}},
    {"ALateSampleFillsItsRow",
     1,
     {In(1), {4, 4, TTaken::AfterGap}, {2, 2, TTaken::Filled}, In(5), {3, 3, TTaken::Filled}},
     {},
     {{"R", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}}}},
    {"TheFirstSamplesLost",
     1,
     {{4, 4, TTaken::AfterGap}, In(5)},
     QStringLiteral("1\u20133"),
     {{"R", {{4, 4}, {5, 5}}}}},
    {"AStartNotKnownBeginsWithTheFirstSample",
     0,
     {In(40), In(41)},
     {},
     {{"R", {{40, 40}, {41, 41}}}}},
    {"AMeterCountingFromZero", 1, {In(0), In(1), In(2)}, {}, {{"R", {{0, 0}, {1, 1}, {2, 2}}}}},
    {"TheSameSampleAgainChangesNothing",
     1,
     {In(1), In(2), In(3), {2, 2, TTaken::Repeat}, In(4)},
     {},
     {{"R", {{1, 1}, {2, 2}, {3, 3}, {4, 4}}}}},
    // Samples 50-52 pushed as 40-42: the rows keep theirs, the three are kept aside, and the
    // recording lacks 50-52 under their own indexes.
    {"AJumpBackNeverReplacesARow",
     40,
     {In(40),
      In(41),
      In(42),
      In(43),
      In(44),
      In(45),
      In(46),
      In(47),
      In(48),
      In(49),
      {40, 50, TTaken::SetAside},
      {41, 51, TTaken::SetAside},
      {42, 52, TTaken::SetAside},
      {53, 53, TTaken::AfterGap}},
     QStringLiteral("50\u201352"),
     {{"R_aside", {{40, 50}, {41, 51}, {42, 52}}}}},
    {"AnotherSampleUnderAnIndexTakenTwice",
     1,
     {In(1), In(2), {1, 7, TTaken::SetAside}, {1, 8, TTaken::SetAside}, {1, 7, TTaken::Repeat}},
     {},
     {{"R", {{1, 1}, {2, 2}}}, {"R_aside", {{1, 7}}}, {"R_aside2", {{1, 8}}}}},
};

class Intake : public Gaps, public ::testing::WithParamInterface<TIntakeCase> {};

TEST_P(Intake, EachSampleTakesItsOwnRowOnce) {
    const TIntakeCase& c = GetParam();
    if (c.First) Live.ExpectFirstIndex(c.First);
    for (const TOffer& o : c.Offers)
        EXPECT_EQ(Take(o.Index, o.Value), o.Taken) << o.Index << " " << o.Value;
    const TIndexRanges* missing = Rec.Missing(QStringLiteral("R"));
    EXPECT_EQ(missing ? missing->Text() : QString(), c.Missing);
    EXPECT_EQ(Rec.IsIncomplete(QStringLiteral("R")), !c.Missing.isEmpty());
    for (const auto& [name, rows] : c.Files) {
        ASSERT_TRUE(Rec.Has(name)) << name.toStdString();
        const TZOR8CSVFileHead& head = Rec.Files()->at(name);
        for (const auto& [index, value] : rows) {
            TZOR8csvRunData row;
            ASSERT_TRUE(head.csvData && head.csvData->TryGetValue(index, row))
                << name.toStdString() << " " << index;
            EXPECT_FLOAT_EQ(row.ZOR8RealData[0].Value, value) << name.toStdString() << " " << index;
        }
        if (name != QStringLiteral("R")) {
            EXPECT_EQ(head.csvData->Count(), int(rows.size())) << name.toStdString();
            EXPECT_FALSE(Rec.AsideText(name).isEmpty());
            EXPECT_EQ(head.FileState, FileState_NO_SAVE);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Intake, ::testing::ValuesIn(kIntakeCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The meter's count at the stop names the samples lost after the last one that came; the file
// says so and its automatic save keeps it under the name of a file cut short. A gap that closes
// makes a file saved with it unsaved again, to be written whole under its own name.
TEST_F(Gaps, TheLastSamplesLostAndAGapThatClosesAfterASave) {
    Live.ExpectFirstIndex(1);
    for (uint32_t i = 1; i <= 5; ++i) ASSERT_EQ(Take(i, float(i)), TTaken::InOrder);
    EXPECT_FALSE(Live.NoteLastIndex(1, 5));
    EXPECT_TRUE(Live.NoteLastIndex(1, 8));
    ASSERT_TRUE(Rec.Missing(QStringLiteral("R")));
    EXPECT_EQ(Rec.Missing(QStringLiteral("R"))->Text(), QStringLiteral("6\u20138"));
    EXPECT_TRUE(Rec.IncompleteText(QStringLiteral("R")).contains(QStringLiteral("6\u20138")));
    ASSERT_TRUE(Live.Stop(1, true));
    EXPECT_TRUE(QFile::exists(Dir.Path(QStringLiteral("Data/Lab1/R_incomplete.csv"))));
    EXPECT_EQ(Rec.Files()->at(QStringLiteral("R")).FileState, FileState_SAVED);

    // The samples read back after all: the file is whole, and not saved as such yet.
    QSignalSpy states(&Rec, &TMeterRecordings::FileStateChanged);
    for (uint32_t i = 6; i <= 8; ++i) EXPECT_EQ(Merge(i, float(i)), TTaken::Filled);
    EXPECT_FALSE(Rec.IsIncomplete(QStringLiteral("R")));
    EXPECT_EQ(Rec.Files()->at(QStringLiteral("R")).FileState, FileState_NO_SAVE);
    ASSERT_EQ(states.count(), 1);
    QString path;
    EXPECT_EQ(Rec.SaveFile(QStringLiteral("R"), &path), TMeterRecordings::TSaveResult::Saved);
    EXPECT_TRUE(path.endsWith(QStringLiteral("Data/Lab1/R.csv"))) << path.toStdString();
}

// Groups the append read back from the meter's buffer ahead of the live samples: the live ones of
// those indexes change nothing, and the samples after them follow in order.
TEST_F(Gaps, RowsReadBackAheadOfTheLiveSamplesAreNoGap) {
    Live.ExpectAfter(3);
    for (uint32_t i : {4u, 5u}) ASSERT_EQ(Merge(i, 1.0f), TTaken::Filled);
    EXPECT_EQ(Take(4, 1.0f, true), TTaken::Repeat);
    EXPECT_EQ(Take(5, 1.0f, true), TTaken::Repeat);
    EXPECT_EQ(Take(6, 1.0f, true), TTaken::InOrder);
    EXPECT_EQ(Take(8, 1.0f, true), TTaken::AfterGap);
    ASSERT_TRUE(Rec.Missing(QStringLiteral("R")));
    EXPECT_EQ(Rec.Missing(QStringLiteral("R"))->Count(), 1u);
}

}  // namespace
