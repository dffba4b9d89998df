// Sample grid: columns by channel count, texts formatted from the data file's numbers, a stable
// sort, read-back rows and the automatic scroll.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <limits>

#include "uFrameZOR8RunDataGrid.h"
#include "views_testutil.h"

using namespace viewtest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class GridViewTest : public ::testing::Test {
protected:
    TLanguageScope Language{2};  // made before the view, restored after it
    void SetUp() override {
        View.SetMeterRecord(fReadRecordAt(Record));
        View.pInit();
    }
    std::vector<QString> Column(int AColumn) const {
        std::vector<QString> v;
        for (int r = 0; r < View.Model->rowCount(); ++r)
            v.push_back(View.Model->fCellText(r, AColumn));
        return v;
    }
    // Shows a file as the run-data frame does.
    void ShowFile(TZOR8CSVFileHead& AHead) {
        View.pClearRunData();
        View.pShowFileBaseData(AHead);
        View.pBeginUpdate();
        for (const TZOR8csvRunData& r : *AHead.csvData) {
            QDateTime t;
            TZOR8RealDataGroupForShow show;
            fMakeRealDataGroupForShow(AHead, r, 0, t, show);
            View.pAddZOR8FileGrid(AHead, show);
        }
        View.pEndUpdate();
        View.pSort();
    }
    // The view's record, held here as the run-data frame holds it; the view is told of each new
    // one, as the frame tells it.
    void SetMeter(const TMeterControl& AMeter) {
        Record = AMeter;
        View.pSetMeterControl();
    }
    TMeterControl Record;
    TFrameZOR8RunDataGrid View;
};

TEST_F(GridViewTest, ColumnsFollowTheLastSourceAndItsChannelCount) {
    TZOR8CSVFileHead h = FileHead(Meter(8, {2, 3, 1, 2, 2, 2, 2, 2}));
    View.pShowFileBaseData(h);
    EXPECT_EQ(View.Model->columnCount(), 26);
    SetMeter(Meter(4, {3, 2, 2, 1}));
    ASSERT_EQ(View.Model->columnCount(), 14);
    const QStringList& caps = View.Model->Captions();
    EXPECT_EQ(caps[0], gComponentTitleName.lvSampleIndex);
    EXPECT_EQ(caps[1], QStringLiteral("   Time"));
    EXPECT_EQ(caps[2], fGetSensorTypeShortName(2, 3) + QStringLiteral("1"));
    EXPECT_EQ(caps[3], QStringLiteral("Unit1"));
    EXPECT_EQ(caps[4], QStringLiteral("Over1"));
    EXPECT_EQ(caps[11], fGetSensorTypeShortName(2, 1) + QStringLiteral("4"));
    EXPECT_EQ(caps[13], QStringLiteral("Over4"));
    // A language switch while a file is shown keeps the file's columns.
    View.pShowFileBaseData(h);
    fLoadLanguageTexts(1);
    View.pReplaceForm();
    EXPECT_EQ(View.Model->columnCount(), 26);
    EXPECT_EQ(View.Model->Captions()[3], QStringLiteral("单位1"));
    fLoadLanguageTexts(2);
}

TEST_F(GridViewTest, AFileGivenOnlyInsideTheBatchBringsItsColumns) {
    SetMeter(Meter(2, {2, 2}));
    TZOR8CSVFileHead h = FileHead(Meter(4, {2, 2, 3, 3}));
    for (uint32_t i = 0; i < 3; ++i) h.Rows().AddOrSetValue(Row(i, {1.0f, 2.0f, 3.0f, 4.0f}));
    View.pBeginUpdate();
    View.pAddZOR8FileRows(h);
    View.pEndUpdate();
    EXPECT_EQ(View.Model->columnCount(), 14);
    EXPECT_EQ(View.ListViewRealData->horizontalHeader()->count(), 14);
    EXPECT_EQ(View.Model->rowCount(), 3);
    EXPECT_EQ(View.Model->fCellText(2, 11), QStringLiteral("4"));
}

TEST_F(GridViewTest, FileRowsAreFormattedFromTheFileNumbers) {
    TZOR8CSVFileHead h = FileHead(Meter(3, {2, 0, 3}, {}));
    h.ChannelLimitData[0].IsEnableAlarm = 1;
    h.ChannelLimitData[0].AlarmUpperLimit = 100.0f;
    h.ChannelLimitData[0].AlarmLowerLimit = -100.0f;
    h.Rows().AddOrSetValue(Row(0, {0.5f, 1.0f, 23.456f}));
    h.Rows().AddOrSetValue(Row(1, {150.0f, 1.0f, kNaN}));
    ShowFile(h);
    ASSERT_EQ(View.Model->rowCount(), 2);
    const TGridData r0 = View.Model->fRowTexts(0);
    EXPECT_EQ(r0.IndexStr, QStringLiteral("0"));
    EXPECT_EQ(r0.timeStr, QStringLiteral("2024-01-02 03:04:05"));
    EXPECT_EQ(r0.ColStr[0].SensorStrValue, QStringLiteral("500.0000"));
    EXPECT_EQ(r0.ColStr[0].shortUnitName, QStringLiteral("-"));   // W/m2
    EXPECT_EQ(r0.ColStr[1].SensorStrValue, QStringLiteral("-"));  // defined, no sensor
    EXPECT_EQ(r0.ColStr[2].SensorStrValue, QStringLiteral("23.46"));
    const TGridData r1 = View.Model->fRowTexts(1);
    EXPECT_EQ(r1.ColStr[0].FlagStrValue, QStringLiteral("AH"));
    EXPECT_EQ(r1.ColStr[2].SensorStrValue, QStringLiteral("-"));
    EXPECT_EQ(View.Model->fCellText(1, 4), QStringLiteral("AH"));
    EXPECT_EQ(View.FGridDataMaxIndex, 2);
}

TEST_F(GridViewTest, LiveRowsShowInvalidChannelsEmptyAndTakeValuesFromTheRecording) {
    SetMeter(Meter(3, {2, 2, 3}));
    TLiveSample s = Live(7, {12.5f, 0.0f, kNaN});
    s.Show.ShowData[1].IsValid = false;
    s.Show.ShowData[0].OverflowTag = 1;
    View.pHandleZOR8RealData(s.Data, s.Show);
    TGridData r = View.Model->fRowTexts(0);
    EXPECT_EQ(r.IndexStr, QStringLiteral("7"));
    EXPECT_EQ(r.ColStr[0].SensorStrValue, QStringLiteral("12.5000"));
    EXPECT_EQ(r.ColStr[0].shortUnitName, QStringLiteral("k"));
    EXPECT_EQ(r.ColStr[0].FlagStrValue, QStringLiteral("AH"));
    EXPECT_EQ(r.ColStr[1].SensorStrValue, QString());
    EXPECT_EQ(r.ColStr[1].shortUnitName, QString());
    EXPECT_EQ(r.ColStr[1].FlagStrValue, QString());
    EXPECT_EQ(r.ColStr[2].SensorStrValue, QStringLiteral("-"));
    EXPECT_EQ(r.ColStr[2].shortUnitName, QString());

    // With the recording's rows the grid keeps no values of its own, and flags by its limits.
    View.pClearRunData();
    TZOR8CSVFileHead rec = FileHead(Meter(3, {2, 2, 3}));
    rec.ChannelLimitData[0].IsEnableAlarm = 1;
    rec.ChannelLimitData[0].AlarmUpperLimit = 1.5f;
    rec.ChannelLimitData[0].AlarmLowerLimit = -1.5f;
    View.pSetLiveFile(rec);
    TLiveSample t = Live(8, {1.0f, 1.0f, 1.0f});
    View.pHandleZOR8RealData(t.Data, t.Show);
    rec.Rows().AddOrSetValue(Row(8, {2.0f, 3.0f, 4.0f}));
    r = View.Model->fRowTexts(0);
    EXPECT_EQ(r.ColStr[0].SensorStrValue, QStringLiteral("2.0000"));
    EXPECT_EQ(r.ColStr[0].FlagStrValue, QStringLiteral("AH"));
    EXPECT_EQ(r.ColStr[2].SensorStrValue, QStringLiteral("4"));
    EXPECT_EQ(r.timeStr, QStringLiteral("2024-01-02 03:04:13"));
    for (uint32_t i = 9; i < 20000; ++i) {
        TLiveSample more = Live(i, {1.0f, 1.0f, 1.0f});
        View.pHandleZOR8RealData(more.Data, more.Show);
    }
    EXPECT_LE(View.Model->fMemoryBytes(), size_t(20000 * 4 * 17 / 16 + 4096));
}

std::vector<QString> Indexes(const TFrameZOR8RunDataGrid& AView) {
    std::vector<QString> v;
    for (int r = 0; r < AView.Model->rowCount(); ++r) v.push_back(AView.Model->fCellText(r, 0));
    return v;
}

TEST_F(GridViewTest, ValueColumnSortsNumbersWithDashAndOverAsZeroAndKeepsEqualRowsInOrder) {
    TZOR8CSVFileHead h = FileHead(Meter(1, {2}));
    // Texts: "2.0000", "-" (NaN), "0.0000", "2.0000", "-1.0000", "-" (over range).
    const float values[] = {2.0f, kNaN, 0.0f, 2.0f, -1.0f, 1.0e7f};
    for (uint32_t i = 0; i < 6; ++i) h.Rows().AddOrSetValue(Row(i, {values[i]}));
    ShowFile(h);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"0", "1", "2", "3", "4", "5"}));
    EXPECT_TRUE(View.PanelSort->isVisibleTo(&View));

    View.ListViewRealDataColumnClick(2);
    EXPECT_EQ(View.FSortType, 1);
    EXPECT_EQ(View.SortImageIndex(), 0);
    EXPECT_EQ(View.PanelSortField->text(), View.Model->Captions()[2]);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"4", "1", "2", "5", "0", "3"}));

    View.ListViewRealDataColumnClick(2);
    EXPECT_EQ(View.FSortType, 2);
    EXPECT_EQ(View.SortImageIndex(), 1);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"0", "3", "1", "2", "5", "4"}));

    // Flag column, by text: "" before "OO".
    View.ListViewRealDataColumnClick(4);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"0", "1", "2", "3", "4", "5"}));
    View.ListViewRealDataColumnClick(4);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"5", "0", "1", "2", "3", "4"}));

    View.ListViewRealDataColumnClick(0);
    View.ListViewRealDataColumnClick(0);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"5", "4", "3", "2", "1", "0"}));
}

TEST_F(GridViewTest, SortByTimeAndIndexUsesTheirOrder) {
    TZOR8CSVFileHead h = FileHead(Meter(1, {2}));
    const int64_t t0 = int64_t(1704164645) * 1000;
    h.Rows().AddOrSetValue(Row(10, {1.0f}, t0 + 5000));
    h.Rows().AddOrSetValue(Row(2, {1.0f}, t0 + 100));  // same second as the next
    h.Rows().AddOrSetValue(Row(30, {1.0f}, t0 + 900));
    ShowFile(h);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"2", "10", "30"}));
    View.ListViewRealDataColumnClick(1);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"2", "30", "10"}));
    View.ListViewRealDataColumnClick(1);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"10", "2", "30"}));
}

TEST_F(GridViewTest, ARowAddedWhileSortedAppearsAtTheEnd) {
    SetMeter(Meter(1, {2}));
    for (uint32_t i : {3u, 1u, 2u}) {
        TLiveSample s = Live(i, {float(i)});
        View.pHandleZOR8RealData(s.Data, s.Show);
    }
    View.pSort();
    TLiveSample s = Live(0, {0.0f});
    View.pHandleZOR8RealData(s.Data, s.Show);
    EXPECT_EQ(Indexes(View), (std::vector<QString>{"1", "2", "3", "0"}));
    View.pClearRunData();
    EXPECT_EQ(View.Model->rowCount(), 0);
    EXPECT_FALSE(View.PanelSort->isVisibleTo(&View));
}

TEST_F(GridViewTest, ReadBackRowIsSelectedOnlyWithAutoScroll) {
    SetMeter(Meter(1, {2}));
    View.resize(600, 300);
    View.show();
    TLiveSample first = Live(1, {1.0f});
    View.pHandleZOR8RealData(first.Data, first.Show);
    View.ListViewRealData->selectRow(0);

    View.cbAutoScroll->setChecked(false);
    TLiveSample a = Live(2, {2.0f});
    View.pHandleZOR8BufData(a.Data, a.Show);
    View.pShowNewSamples();
    EXPECT_EQ(View.Model->rowCount(), 2);
    EXPECT_EQ(View.ListViewRealData->selectionModel()->selectedRows().value(0).row(), 0);

    View.cbAutoScroll->setChecked(true);
    TSignalRecorder moved(View.ListViewRealData->selectionModel(),
                          &QItemSelectionModel::currentChanged);
    TLiveSample b = Live(3, {3.0f});
    View.pHandleZOR8BufData(b.Data, b.Show);
    EXPECT_TRUE(moved.Calls.empty());  // moved at the view list's pace, not per sample
    View.pShowNewSamples();
    ASSERT_EQ(moved.Calls.size(), 1u);
    EXPECT_EQ(View.ListViewRealData->currentIndex().row(), 2);
    EXPECT_EQ(View.ListViewRealData->selectionModel()->selectedRows().value(0).row(), 2);
}

TEST_F(GridViewTest, ALargeFileCostsAFewBytesPerRow) {
    TZOR8CSVFileHead h = FileHead(Meter(2, {2, 3}));
    std::vector<TZOR8csvRunData> rows;
    for (uint32_t i = 0; i < 200000; ++i) rows.push_back(Row(i, {float(i), 20.0f}));
    h.Rows().AddRows(std::move(rows));
    View.pClearRunData();
    View.pShowFileBaseData(h);
    View.pBeginUpdate();
    View.pAddZOR8FileRows(h);
    View.pEndUpdate();
    View.pSort();
    EXPECT_EQ(View.Model->rowCount(), 200000);
    // A few bytes per row, the file's rows not copied.
    EXPECT_LE(View.Model->fMemoryBytes(), size_t(200000) * 12);
    EXPECT_EQ(View.Model->fCellText(199999, 2), QStringLiteral("199.9990"));
    EXPECT_EQ(View.Model->fCellText(199999, 3), QStringLiteral("M"));
}

}  // namespace

namespace {

TEST_F(GridViewTest, RowsOfDifferentSourcesKeepTheirOwnValues) {
    TZOR8CSVFileHead file = FileHead(Meter(1, {2}));
    file.Rows().AddOrSetValue(Row(0, {5.0f}));
    ShowFile(file);
    SetMeter(Meter(1, {2}));
    TLiveSample own = Live(0, {7.0f});  // same sample index as the file's row
    View.pHandleZOR8RealData(own.Data, own.Show);
    TZOR8CSVFileHead rec = FileHead(Meter(1, {2}));
    View.pSetLiveFile(rec);
    rec.Rows().AddOrSetValue(Row(0, {9.0f}));
    TLiveSample fromFile = Live(0, {0.0f});
    View.pHandleZOR8RealData(fromFile.Data, fromFile.Show);
    EXPECT_EQ(Column(2), (std::vector<QString>{"5.0000", "7.0000", "9.0000"}));
}

}  // namespace
