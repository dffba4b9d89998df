// The rows of a data file in memory, their time stamps, and a row turned into display texts.

#include <gtest/gtest.h>

#include <QDateTime>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "packed_testutil.h"
#include "uCommonFunc.h"
#include "uCsvDef.h"
#include "uCsvShow.h"

namespace {

// Builds a row with only its index and AT value set; every other field keeps its default.
TZOR8csvRunData Row(uint32_t AIndex, float AAT) {
    TZOR8csvRunData r;
    r.SampleIndex = AIndex;
    r.ATValue = AAT;
    return r;
}

// Lists the rows in the map's iteration order, so comparing the lists checks order as well as
// content.
std::vector<std::pair<uint32_t, float>> Contents(const TZOR8csvRunDataMap& AMap) {
    std::vector<std::pair<uint32_t, float>> out;
    for (const TZOR8csvRunData& r : AMap) out.emplace_back(r.SampleIndex, r.ATValue);
    return out;
}

using TPairs = std::vector<std::pair<uint32_t, float>>;

// Eight adds out of order: index 6 is added with 2 and then 5, and index 8 with 3 and then 7. The
// map keeps six rows in ascending order, and the later value of a repeated index wins.
TEST(CsvRows, KeptInIndexOrderWithTheLatestRowOfAnIndex) {
    TZOR8csvRunDataMap m;
    for (auto [i, v] : TPairs{{5, 1}, {6, 2}, {8, 3}, {7, 4}, {6, 5}, {1, 6}, {8, 7}, {9, 8}})
        m.AddOrSetValue(Row(i, v));
    EXPECT_EQ(Contents(m), (TPairs{{1, 6}, {5, 1}, {6, 5}, {7, 4}, {8, 7}, {9, 8}}));
    EXPECT_EQ(m.Count(), 6);
    EXPECT_EQ(m.FirstKey(), 1u);
    EXPECT_EQ(m.LastKey(), 9u);

    ASSERT_TRUE(m.Find(7));
    EXPECT_EQ(m.Find(7)->ATValue, 4.0f);
    // The lookups miss a key in a gap, a key below the first and a key above the last.
    EXPECT_FALSE(m.Find(2));
    EXPECT_FALSE(m.Find(0));
    EXPECT_FALSE(m.Find(10));
    TZOR8csvRunData r;
    EXPECT_FALSE(m.TryGetValue(3, r));
    EXPECT_TRUE(m.TryGetValue(9, r));
    EXPECT_EQ(r.ATValue, 8.0f);

    // Remove reports true only the first time. The lookup of 7 afterwards shows searches still
    // work after the rows shift.
    EXPECT_TRUE(m.Remove(6));
    EXPECT_FALSE(m.Remove(6));
    EXPECT_EQ(m.Find(7)->ATValue, 4.0f);  // found again once the positions moved
    m.Clear();
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_FALSE(m.Find(1));
}

// AddRows of a whole set must give the same rows as adding them one by one in the same order. For
// example, {5, 10} followed by {5, 13} leaves 5 holding 13, and {4, 12} replaces the stored {4,
// 2}.
TEST(CsvRows, WholeSetsMergeLikeSingleAdds) {
    const TPairs stored{{2, 1}, {4, 2}, {6, 3}};
    const std::vector<TPairs> sets{
        {{7, 10}, {8, 11}},                    // after the stored rows
        {{5, 10}, {1, 11}, {4, 12}, {5, 13}},  // mixed, with repeats
        {{9, 10}, {3, 11}, {9, 12}},           // descending, repeat of a new index
    };
    for (const TPairs& set : sets) {
        TZOR8csvRunDataMap bulk, single;
        for (auto [i, v] : stored) {
            bulk.AddOrSetValue(Row(i, v));
            single.AddOrSetValue(Row(i, v));
        }
        std::vector<TZOR8csvRunData> rows;
        for (auto [i, v] : set) {
            rows.push_back(Row(i, v));
            single.AddOrSetValue(Row(i, v));
        }
        bulk.AddRows(std::move(rows));
        EXPECT_EQ(Contents(bulk), Contents(single));
    }
}

// csvData stays empty until Rows() is first called. Copying the head shares that row store, so a
// row added through the copy makes the original count 2.
TEST(CsvRows, CopiesOfAHeadShareItsRows) {
    TZOR8CSVFileHead head;
    EXPECT_FALSE(head.csvData);
    head.Rows().AddOrSetValue(Row(1, 1));
    TZOR8CSVFileHead copy = head;
    copy.Rows().AddOrSetValue(Row(2, 2));
    EXPECT_EQ(head.Rows().Count(), 2);
}

// The time is the wall-clock fields counted as UTC milliseconds since 1970. 2024-03-01 00:00:00
// UTC is 1709251200 s; 2 s earlier plus 250 ms gives 1709251198250. The same fields in UTC or at
// UTC-5 give the same value.
TEST(CsvTime, WallClockFieldsWhateverTheZone) {
    // Only EXPECTs follow, so the test always reaches the restore of the global bias at the end.
    const int32_t savedBias = gTimeZoneBias;
    gTimeZoneBias = -28800;  // China standard time
    const QDateTime local(QDate(2024, 2, 29), QTime(23, 59, 58, 250));
    const int64_t t = DateTimeToCsvTime(local);
    EXPECT_EQ(t, 1709251198250);
    EXPECT_EQ(DateTimeToCsvTime(QDateTime(local.date(), local.time(), Qt::UTC)), t);
    EXPECT_EQ(DateTimeToCsvTime(QDateTime(local.date(), local.time(), Qt::OffsetFromUTC, -18000)),
              t);
    EXPECT_EQ(CsvTimeToStr(t), "2024-02-29 23:59:58");
    const QDateTime back = CsvTimeToDateTime(t);
    EXPECT_EQ(back.date(), local.date());
    EXPECT_EQ(back.time(), local.time());
    // Converting back attaches the offset of the current bias, its negation: -(-28800) = 28800
    // seconds.
    EXPECT_EQ(back.offsetFromUtc(), 28800);
    // A meter time stamp: 2020-10-23 02:11:12 UTC is 10:11:12 in China.
    EXPECT_EQ(CsvTimeToStr(UnixTimeToCsvTime(1603419072)), "2020-10-23 10:11:12");
    EXPECT_EQ(UnixTimeToCsvTime(1603419072), DateTimeToCsvTime(UnixTimeToDateTime(1603419072)));
    // A time before 1970 round-trips as a negative value, and an invalid QDateTime maps to 0.
    EXPECT_EQ(CsvTimeToStr(DateTimeToCsvTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0)))),
              "1899-12-30 00:00:00");
    EXPECT_EQ(DateTimeToCsvTime(QDateTime()), 0);
    gTimeZoneBias = savedBias;
}

// Only a complete "yyyy-MM-dd HH:mm:ss" with '-' or '/' as the date separator is accepted. A
// missing 29 February, month 13, hour 24, minute 60, a 'T' separator, missing or non-digit seconds
// and year 0 all fail. The text is always shown back with '-'.
TEST(CsvTime, ParsesOnlyWholeValidTimes) {
    struct TCase {
        const char* text;
        bool ok;
        const char* shown;
    };
    const TCase cases[] = {
        {"2024-03-05 08:09:10", true, "2024-03-05 08:09:10"},
        {"2024/03/05 08:09:10", true, "2024-03-05 08:09:10"},
        {"2024-02-29 23:59:59", true, "2024-02-29 23:59:59"},
        {"2023-02-29 00:00:00", false, nullptr},
        {"2024-13-01 00:00:00", false, nullptr},
        {"2024-03-05 24:00:00", false, nullptr},
        {"2024-03-05 08:60:00", false, nullptr},
        {"2024-03-05T08:09:10", false, nullptr},
        {"2024-03-05 08:09", false, nullptr},
        {"2024-03-05 08:09:1x", false, nullptr},
        {"0000-01-01 00:00:00", false, nullptr},
    };
    for (const TCase& c : cases) {
        // t starts at -1 and is read only when parsing succeeds.
        int64_t t = -1;
        EXPECT_EQ(ParseCsvTime(c.text, std::strlen(c.text), t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(CsvTimeToStr(t), c.shown);
        }
    }
}

// Channel 0 has a sensor and limits, channel 1 is defined without a sensor type, channel 2 is
// undefined, and channel 3's value of 150 is above its upper limit of 100. The AT value is shown
// only while the head supports AT.
TEST(CsvShow, RowToDisplayTexts) {
    TZOR8CSVFileHead head;
    head.IsSupportAT = 1;
    head.TemperatureUnitClass = 3;
    head.ChannelDef[0].DefIsValid = 1;
    head.ChannelDef[0].SensorTypeID = 2;
    head.ChannelLimitData[0].DestUnitClass = 10;
    head.ChannelLimitData[0].SensorUpperLimit = 100.0f;
    head.ChannelLimitData[0].SensorLowerLimit = -100.0f;
    head.ChannelDef[1].DefIsValid = 1;  // no sensor
    head.ChannelDef[3].DefIsValid = 1;
    head.ChannelDef[3].SensorTypeID = 2;
    head.ChannelLimitData[3].DestUnitClass = 10;
    head.ChannelLimitData[3].SensorUpperLimit = 100.0f;

    TZOR8csvRunData row = Row(42, 21.5f);
    row.AcquisitionTime = DateTimeToCsvTime(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));
    row.ZOR8RealData[0] = {1, 0.5f};
    row.ZOR8RealData[1] = {1, 7.0f};
    row.ZOR8RealData[2] = {1, 7.0f};    // undefined channel: its entry is left alone
    row.ZOR8RealData[3] = {0, 150.0f};  // the row's own flag is not consulted

    TZOR8RealDataGroupForShow show;
    show.ShowData[2].SensorStrValue = "kept";
    show.ShowData[1].SensorStrValue = "old";
    QDateTime time;
    EXPECT_TRUE(fMakeRealDataGroupForShow(head, row, 0, time, show));
    EXPECT_EQ(time.date(), QDate(2024, 3, 5));
    EXPECT_EQ(time.time(), QTime(8, 9, 10));
    EXPECT_EQ(Copy(show.SampleIndex), 42u);
    EXPECT_EQ(show.LongTimeStr, "2024-03-05 08:09:10");
    // The line form puts a CR LF between the date and the time.
    EXPECT_EQ(show.LineTimeStr, "2024-03-05\r\n08:09:10");
    EXPECT_TRUE(show.ATIsValid);
    EXPECT_EQ(show.ATValueStr, "21.5");
    EXPECT_EQ(show.ATUnitClass, 3);

    EXPECT_TRUE(show.ShowData[0].IsValid);
    // With sensor type 2 and unit class 10, the stored 0.5 is shown as 500.0000 with unit 21, to
    // four decimals.
    EXPECT_EQ(show.ShowData[0].SensorStrValue, "500.0000");
    EXPECT_EQ(show.ShowData[0].SensorUnitID, 21);
    EXPECT_EQ(show.ShowData[1].SensorStrValue, "-");
    EXPECT_FALSE(show.ShowData[2].IsValid);
    EXPECT_EQ(show.ShowData[2].SensorStrValue, "kept");
    EXPECT_EQ(show.ShowData[3].FlagStrValue, "OH");

    // A NaN AT value is shown as "Over". Clearing IsSupportAT marks AT invalid whatever the row
    // holds.
    row.ATValue = std::numeric_limits<float>::quiet_NaN();
    fMakeRealDataGroupForShow(head, row, 0, time, show);
    EXPECT_EQ(show.ATValueStr, "Over");
    head.IsSupportAT = 0;
    fMakeRealDataGroupForShow(head, row, 0, time, show);
    EXPECT_FALSE(show.ATIsValid);
}

}  // namespace
