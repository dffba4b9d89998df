// Digit views: tile layout by channel count, value colours, browsing a file, read-back samples.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "uFrameZOR8RunDataDigit.h"
#include "views_testutil.h"

using namespace viewtest;

namespace {

class DigitViewTest : public ::testing::Test {
protected:
    TLanguageScope Language{2};  // made before the view, restored after it
    void SetUp() override {
        View.SetMeterRecord(fReadRecordAt(Record));
        View.pInit();
    }
    // The view's record, held here as the run-data frame holds it; the view is told of each new
    // one, as the frame tells it.
    void SetMeter(const TMeterControl& AMeter) {
        Record = AMeter;
        View.pSetMeterControl();
    }
    TMeterControl Record;
    TFrameZOR8RunDataDigit View;
};

struct LayoutCase {
    int Channels;
    std::array<double, 2> Columns;
    std::array<double, 4> Rows;
    int TilesSeen;
};

class DigitLayoutTest : public DigitViewTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DigitLayoutTest, TilesFollowTheChannelCount) {
    const LayoutCase& p = GetParam();
    SetMeter(Meter(p.Channels, {2, 2, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(View.ColumnWidths(), p.Columns);
    EXPECT_EQ(View.RowHeights(), p.Rows);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        TFrameZOR8RunDataDigitSub* tile = View.FChannelDigitComponent[c];
        EXPECT_EQ(!tile->isHidden(), c < p.TilesSeen);
        if (c >= p.Channels)
            EXPECT_EQ(tile->PanelSensorName->text(), QStringLiteral("Unavailable"));
        else
            EXPECT_EQ(tile->PanelSensorName->text(), QStringLiteral("M%1").arg(c + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DigitLayoutTest,
                         ::testing::Values(LayoutCase{1, {100, 0}, {100, 0, 0, 0}, 1},
                                           LayoutCase{2, {50, 50}, {100, 0, 0, 0}, 2},
                                           LayoutCase{3, {50, 50}, {50, 50, 0, 0}, 4},
                                           LayoutCase{4, {50, 50}, {50, 50, 0, 0}, 4},
                                           LayoutCase{5, {50, 50}, {33.3, 33.3, 33.3, 0}, 6},
                                           LayoutCase{7, {50, 50}, {25, 25, 25, 25}, 8},
                                           LayoutCase{8, {50, 50}, {25, 25, 25, 25}, 8}),
                         [](const auto& AInfo) { return std::to_string(AInfo.param.Channels); });

TEST_F(DigitViewTest, AnImpossibleChannelCountKeepsTheLayout) {
    SetMeter(Meter(3, {2, 2, 2}));
    for (int n : {0, 9, -1}) {
        View.pSetChannelNumber(n);
        EXPECT_EQ(View.RowHeights(), (std::array<double, 4>{50, 50, 0, 0}));
        EXPECT_EQ(View.FChannelNum, 3);
    }
}

TEST_F(DigitViewTest, ValueColourShowsTheOverflowFlag) {
    SetMeter(Meter(1, {2}));
    TFrameZOR8RunDataDigitSub* tile = View.FChannelDigitComponent[0];
    const struct {
        uint16_t Tag;
        QColor Colour;
    } cases[] = {{2, Qt::yellow},
                 {0, QColor(50, 205, 50)},
                 {5, Qt::red},
                 {1, Qt::yellow},
                 {9, Qt::yellow} /* unknown tag: colour unchanged */,
                 {3, Qt::red}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tag);
        TLiveSample s = Live(1, {1.0f});
        s.Show.ShowData[0].OverflowTag = c.Tag;
        View.pHandleZOR8RealData(s.Data, s.Show);
        View.pShowNewSamples();
        EXPECT_EQ(tile->ValueColor(), c.Colour);
        EXPECT_EQ(tile->PanelSensorValue->text(), QStringLiteral("1"));
    }
}

TEST_F(DigitViewTest, LiveSampleShowsNumberOneAboveIndexAndKeepsInvalidTiles) {
    SetMeter(Meter(2, {2, 2}));
    TLiveSample first = Live(9, {1.0f, 2.5f});
    View.pHandleZOR8RealData(first.Data, first.Show);
    View.pShowNewSamples();
    TLiveSample second = Live(10, {3.0f});
    second.Show.ATIsValid = true;
    second.Show.ATValue = 21.5f;
    second.Show.ATUnitClass = 2;
    View.pHandleZOR8RealData(second.Data, second.Show);
    View.pShowNewSamples();
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("11"));
    EXPECT_EQ(View.FChannelDigitComponent[1]->PanelSensorValue->text(), QStringLiteral("2.5"));
    EXPECT_EQ(View.PanelAT->text(), QStringLiteral("21.5"));
    EXPECT_EQ(View.LabelUnit1->text(), QStringLiteral("℃"));
    EXPECT_EQ(View.PanelSampleTime->text().size(), 19);
}

// Samples come faster than the view draws: a draw shows the newest sample, and for a channel or
// an ambient temperature missing from it the newest one taken since the last draw.
TEST_F(DigitViewTest, ADrawShowsTheNewestOfTheSamplesTakenSinceTheLastOne) {
    SetMeter(Meter(2, {2, 2}));
    TLiveSample a = Live(3, {1.0f, 2.25f});
    a.Show.ATIsValid = true;
    a.Show.ATValue = 19.75f;
    a.Show.ATUnitClass = 2;
    TLiveSample b = Live(4, {4.0f});
    TLiveSample c = Live(5, {6.5f});
    for (const TLiveSample* s : {&a, &b, &c}) View.pHandleZOR8RealData(s->Data, s->Show);
    EXPECT_TRUE(View.PanelSampleNo->text().isEmpty());  // nothing drawn per sample
    View.pShowNewSamples();
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("6"));
    EXPECT_EQ(View.FChannelDigitComponent[0]->PanelSensorValue->text(), QStringLiteral("6.5"));
    EXPECT_EQ(View.FChannelDigitComponent[1]->PanelSensorValue->text(), QStringLiteral("2.25"));
    EXPECT_EQ(View.PanelAT->text(), QStringLiteral("19.75"));

    // A clear forgets what was taken and not yet drawn.
    TLiveSample d = Live(6, {8.0f});
    View.pHandleZOR8RealData(d.Data, d.Show);
    View.pClearRunData();
    View.pShowNewSamples();
    EXPECT_TRUE(View.PanelSampleNo->text().isEmpty());
}

TEST_F(DigitViewTest, OlderReadBackSampleDoesNotReplaceTheNewerOne) {
    SetMeter(Meter(1, {2}));
    TLiveSample live = Live(56, {5.0f});
    View.pHandleZOR8RealData(live.Data, live.Show);
    View.pShowNewSamples();
    ASSERT_EQ(View.PanelSampleNo->text(), QStringLiteral("57"));
    TLiveSample older = Live(40, {1.0f});
    View.pHandleZOR8BufData(older.Data, older.Show);
    View.pShowNewSamples();
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("57"));
    EXPECT_EQ(View.FChannelDigitComponent[0]->PanelSensorValue->text(), QStringLiteral("5"));
    TLiveSample same = Live(57, {7.0f});
    View.pHandleZOR8BufData(same.Data, same.Show);
    // An older one read back after it, before the draw, does not replace it either.
    View.pHandleZOR8BufData(older.Data, older.Show);
    View.pShowNewSamples();
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("58"));
    EXPECT_EQ(View.FChannelDigitComponent[0]->PanelSensorValue->text(), QStringLiteral("7"));
}

class DigitBrowseTest : public DigitViewTest {
protected:
    void Open(const std::vector<uint32_t>& AKeys, uint8_t ASupportAT = 0) {
        Head = FileHead(Meter(1, {2}));
        Head.IsSupportAT = ASupportAT;
        for (uint32_t k : AKeys) Head.Rows().AddOrSetValue(Row(k, {float(k)}));
        View.pShowFileBaseData(Head);
        View.pSetNewPtr(0, 100);
        QDateTime t;
        TZOR8RealDataGroupForShow show;
        const std::optional<TZOR8csvRunData> row = Head.csvData->Find(AKeys.front());
        ASSERT_TRUE(fMakeRealDataGroupForShow(Head, *row, 0, t, show));
        View.pShowFileData(AKeys.front(), show, t);
    }
    TZOR8CSVFileHead Head;
};

TEST_F(DigitBrowseTest, ButtonsAndTrackBarWalkThroughTheFile) {
    std::vector<uint32_t> keys(100);
    for (uint32_t i = 0; i < 100; ++i) keys[i] = i;
    Open(keys);
    EXPECT_FALSE(View.TrackBarDetail->isHidden());
    EXPECT_EQ(View.TrackBarDetail->minimum(), 0);
    EXPECT_EQ(View.TrackBarDetail->maximum(), 99);
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("1"));
    EXPECT_FALSE(View.BtnDetailPrevious->isEnabled());
    EXPECT_TRUE(View.BtnDetailNext->isEnabled());
    View.BtnDetailNext->click();
    EXPECT_EQ(View.FCurrentPtr, 1);
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("2"));
    EXPECT_TRUE(View.BtnDetailPrevious->isEnabled());
    for (int i = 0; i < 120; ++i)
        if (View.BtnDetailNext->isEnabled()) View.BtnDetailNext->click();
    EXPECT_EQ(View.FCurrentPtr, 99);
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("100"));
    EXPECT_FALSE(View.BtnDetailNext->isEnabled());
    EXPECT_EQ(View.FChannelDigitComponent[0]->PanelSensorValue->text(), QStringLiteral("99.0000"));
}

TEST_F(DigitBrowseTest, DraggingChangesOnlyTheNumberReleasingShowsTheSample) {
    std::vector<uint32_t> keys(100);
    for (uint32_t i = 0; i < 100; ++i) keys[i] = i;
    Open(keys);
    const QString time0 = View.PanelSampleTime->text();
    View.TrackBarDetail->setSliderDown(true);
    View.TrackBarDetail->setValue(50);
    EXPECT_EQ(View.PanelSampleNo->text(), QStringLiteral("51"));
    EXPECT_EQ(View.PanelSampleTime->text(), time0);
    EXPECT_EQ(View.FCurrentPtr, 0);
    View.TrackBarDetail->setSliderDown(false);
    EXPECT_EQ(View.FCurrentPtr, 50);
    EXPECT_NE(View.PanelSampleTime->text(), time0);
    EXPECT_EQ(View.FChannelDigitComponent[0]->PanelSensorValue->text(), QStringLiteral("50.0000"));
}

TEST_F(DigitBrowseTest, ButtonsStepOverMissingKeys) {
    Open({0, 1, 2, 5, 6});
    View.BtnDetailNext->click();
    View.BtnDetailNext->click();
    View.BtnDetailNext->click();
    EXPECT_EQ(View.FCurrentPtr, 5);
    View.BtnDetailPrevious->click();
    EXPECT_EQ(View.FCurrentPtr, 2);
}

TEST_F(DigitBrowseTest, AFileWithoutAmbientTemperatureHidesIt) {
    Open({0, 1}, 0);
    EXPECT_TRUE(View.LabelAT->isHidden());
    EXPECT_TRUE(View.PanelAT->isHidden());
    EXPECT_TRUE(View.PanelATUnit->isHidden());
    Open({0, 1}, 1);
    EXPECT_FALSE(View.PanelAT->isHidden());
    // A live meter hides the browsing controls again.
    SetMeter(Meter(1, {2}));
    View.pShowBaseData();
    EXPECT_TRUE(View.TrackBarDetail->isHidden());
    EXPECT_TRUE(View.BtnDetailNext->isHidden());
}

}  // namespace
