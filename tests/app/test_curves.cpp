// Curve views: axis assignment, channel counts, values that must never reach a chart, the one
// series both charts of a channel draw, read-back points, calibration line, coalesced redraws,
// and the pixels a long curve is drawn with.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "uFrameZOR8RunDataLine.h"
#include "uPublic.h"
#include "views_testutil.h"

using namespace viewtest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class CurveViewTest : public ::testing::Test {
protected:
    TLanguageScope Language{2};  // made before the view, restored after it
    void SetUp() override {
        View.SetOnShowDebugMsg(Log.Handler());
        View.SetMeterRecord(fReadRecordAt(Record));
        View.pInit();
    }
    int AllPoints(int c) const { return int(View.FSeriesSensorLine[c]->Series()->fPointCount()); }
    int SubPoints(int c) const {
        return int(View.FChannelLineComponent[c].FrameSub->FSeriesChannel->Series()->fPointCount());
    }
    std::vector<TCurvePoint> Points(int c) const { return View.ChannelSeries(c)->fPoints(); }
    // The view's record, held here as the run-data frame holds it; the view is told of each new
    // one, as the frame tells it.
    void SetMeter(const TMeterControl& AMeter) {
        Record = AMeter;
        View.pSetMeterControl();
    }
    TMeterControl Record;
    TLogRecorder Log;
    TFrameZOR8RunDataLine View;
};

enum TAxis { L, R, Off };

struct AxisCase {
    const char* Name;
    std::vector<uint8_t> Types;
    std::vector<TAxis> Expected;
    uint8_t LeftOwner, RightOwner;
};

class CurveAxisTest : public CurveViewTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(CurveAxisTest, AxesGoToTheFirstTwoSensorTypesInChannelOrder) {
    const AxisCase& p = GetParam();
    TMeterControl m = Meter(int(p.Types.size()), {});
    for (size_t c = 0; c < p.Types.size(); ++c)
        m.ZOR8ArrayChannelRunConfigData[c] = ChannelConfig(int(c), p.Types[c]);
    SetMeter(m);
    EXPECT_EQ(View.FLeftLineSensorType, p.LeftOwner);
    EXPECT_EQ(View.FRightLineSensorType, p.RightOwner);
    for (size_t c = 0; c < p.Expected.size(); ++c) {
        SCOPED_TRACE(c);
        TChannelCurve* g = View.FSeriesSensorLine[c];
        switch (p.Expected[c]) {
            case L:
                EXPECT_EQ(g->valueAxis(), View.ChartAllCh->yAxis);
                EXPECT_TRUE(g->visible());
                break;
            case R:
                EXPECT_EQ(g->valueAxis(), View.ChartAllCh->yAxis2);
                EXPECT_TRUE(g->visible());
                break;
            case Off:
                EXPECT_FALSE(View.fSeriesActive(int(c)));
                EXPECT_FALSE(g->visible());
                // Its own chart still draws it.
                EXPECT_TRUE(View.FChannelLineComponent[c].FrameSub->FSeriesChannel->visible());
                break;
        }
    }
    if (p.LeftOwner) EXPECT_EQ(View.ChartAllCh->yAxis->label(), fGetSensorTypeName(2, p.LeftOwner));
    if (p.RightOwner)
        EXPECT_EQ(View.ChartAllCh->yAxis2->label(), fGetSensorTypeName(2, p.RightOwner));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveAxisTest,
    ::testing::Values(AxisCase{"HeatHeatTempVolt", {2, 2, 3, 1}, {L, L, R, Off}, 2, 3},
                      AxisCase{"TempVoltHeat", {3, 1, 2, 2}, {L, R, Off, Off}, 3, 1},
                      AxisCase{"OneType", {1, 1, 1, 1, 1, 1, 1, 1}, {L, L, L, L, L, L, L, L}, 1, 0},
                      AxisCase{"ThirdTypeLast", {2, 3, 3, 2, 4}, {L, R, R, L, Off}, 2, 3}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(CurveViewTest, AxisOwnersAreResetOnlyByANewMeter) {
    SetMeter(Meter(2, {2, 3}));
    // A file with other types keeps the owners and draws only channels of those types.
    TZOR8CSVFileHead h = FileHead(Meter(3, {1, 2, 3}));
    View.pShowFileBaseData(h);
    EXPECT_EQ(View.FLeftLineSensorType, 2);
    EXPECT_EQ(View.FRightLineSensorType, 3);
    EXPECT_FALSE(View.fSeriesActive(0));
    EXPECT_EQ(View.FSeriesSensorLine[1]->valueAxis(), View.ChartAllCh->yAxis);
    EXPECT_EQ(View.FSeriesSensorLine[2]->valueAxis(), View.ChartAllCh->yAxis2);
    SetMeter(Meter(1, {1}));
    EXPECT_EQ(View.FLeftLineSensorType, 1);
    EXPECT_EQ(View.FRightLineSensorType, 0);
}

TEST_F(CurveViewTest, ChannelOfTypeZeroKeepsItsAxisAndState) {
    SetMeter(Meter(2, {2, 3}));
    ASSERT_EQ(View.FSeriesSensorLine[1]->valueAxis(), View.ChartAllCh->yAxis2);
    // The user hides channel 2, then the meter reports it without sensor.
    View.FChannelLineComponent[1].cbModelName->click();
    ASSERT_FALSE(View.fSeriesActive(1));
    TMeterControl m = Meter(2, {2, 0});
    View.FLeftLineSensorType = 2;
    View.pAssignSeriesAxis(2, m.ZOR8ArrayChannelRunConfigData);
    QCheckBox* box = View.FChannelLineComponent[1].cbModelName;
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(View.FSeriesSensorLine[1]->valueAxis(), View.ChartAllCh->yAxis2);
    EXPECT_FALSE(View.fSeriesActive(1));
}

TEST_F(CurveViewTest, FourChannelFileAfterEightChannelMeterHidesChannelsFiveToEight) {
    SetMeter(Meter(8, {2, 2, 2, 2, 2, 2, 2, 2}));
    TZOR8CSVFileHead h = FileHead(Meter(4, {2, 2, 3, 3}, {2}));
    View.pShowFileBaseData(h);
    EXPECT_EQ(View.FChannelNumber, 4);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        const auto& comp = View.FChannelLineComponent[c];
        EXPECT_EQ(View.pcRunDataLine->isTabVisible(c + 1), c < 4);
        EXPECT_EQ(comp.LabelChannel->isHidden(), c >= 4);
        EXPECT_EQ(comp.cbModelName->isHidden(), c >= 4);
        if (c >= 4) EXPECT_FALSE(View.FSeriesSensorLine[c]->visible());
    }
    // The invalid channel of a file: box shown, unchecked and disabled; its tab stays.
    const auto& invalid = View.FChannelLineComponent[2];
    EXPECT_FALSE(invalid.cbModelName->isHidden());
    EXPECT_FALSE(invalid.cbModelName->isChecked());
    EXPECT_FALSE(invalid.cbModelName->isEnabled());
    EXPECT_TRUE(View.pcRunDataLine->isTabVisible(3));
}

TEST_F(CurveViewTest, InvalidChannelOfALiveMeterHidesItsBoxButKeepsItsTab) {
    SetMeter(Meter(4, {2, 2, 3, 3}, {1}));
    EXPECT_TRUE(View.FChannelLineComponent[1].cbModelName->isHidden());
    EXPECT_FALSE(View.FChannelLineComponent[1].cbModelName->isEnabled());
    EXPECT_TRUE(View.pcRunDataLine->isTabVisible(2));
    EXPECT_FALSE(View.pcRunDataLine->isTabVisible(5));
}

struct NonFiniteCase {
    const char* Name;
    bool FileRow;
    float Value;
    int LogLines;
    const char* LogPart;
};

class CurveNonFiniteTest : public CurveViewTest,
                           public ::testing::WithParamInterface<NonFiniteCase> {};

TEST_P(CurveNonFiniteTest, NeverReachesEitherChart) {
    const NonFiniteCase& p = GetParam();
    SetMeter(Meter(4, {2, 2, 2, 2}));
    if (p.FileRow) {
        View.pFillZOR8FileLine(Row(17, {1.0f, 2.0f, p.Value, 4.0f}), 0);
    } else {
        TLiveSample s = Live(17, {1.0f, 2.0f, p.Value, 4.0f});
        View.pHandleZOR8RealData(s.Data, s.Show);
    }
    EXPECT_EQ(AllPoints(2), 0);
    EXPECT_EQ(SubPoints(2), 0);
    EXPECT_EQ(AllPoints(3), 1);
    EXPECT_EQ(SubPoints(1), 1);
    ASSERT_EQ(int(Log.Lines.size()), p.LogLines);
    if (p.LogLines) {
        EXPECT_EQ(Log.Lines[0].Text,
                  QStringLiteral("采样序号[17]通道[2]") + QString::fromUtf8(p.LogPart));
        EXPECT_EQ(Log.Lines[0].Code, QStringLiteral("ZOR8RunDataLine.pFillZOR8Line"));
        EXPECT_EQ(Log.Lines[0].Color, clr::Orange);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurveNonFiniteTest,
    ::testing::Values(NonFiniteCase{"LiveNaN", false, kNaN, 1, "无效值,放弃操作."},
                      NonFiniteCase{"LiveInf", false, kInf, 1, "值为无穷大,放弃操作."},
                      NonFiniteCase{"LiveMinusInf", false, -kInf, 1, "值为无穷大,放弃操作."},
                      NonFiniteCase{"FileInf", true, kInf, 1, "值为无穷大,放弃操作."},
                      NonFiniteCase{"FileNaNSilent", true, kNaN, 0, ""}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(CurveViewTest, ReadBackValuesThatAreNotFiniteAreNotWritten) {
    SetMeter(Meter(1, {2}));
    View.pCreateZOR8BufLine(0, 9, 10);
    for (float v : {kNaN, kInf}) {
        TLiveSample s = Live(4, {v});
        View.pHandleZOR8BufData(s.Data, s.Show);
    }
    const std::vector<TCurvePoint> d = Points(0);
    ASSERT_EQ(d.size(), 10u);
    EXPECT_EQ(d[4], (TCurvePoint{4, 0}));
    EXPECT_EQ(Log.Count(QStringLiteral("通道[0]值[")), 2);
}

TEST_F(CurveViewTest, OneSeriesServesBothChartsAndKeysAreSampleIndices) {
    SetMeter(Meter(3, {2, 3, 1}));
    for (uint32_t i : {5u, 6u, 9u}) {
        TLiveSample s = Live(i, {float(i), -float(i), 0.5f});
        View.pHandleZOR8RealData(s.Data, s.Show);
    }
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        TChannelCurve* all = View.FSeriesSensorLine[c];
        TChannelCurve* own = View.FChannelLineComponent[c].FrameSub->FSeriesChannel;
        EXPECT_EQ(all->Series(), own->Series());
        const std::vector<TCurvePoint> d = all->Series()->fPoints();
        ASSERT_EQ(d.size(), 3u);
        EXPECT_EQ(d[2].Key, 9.0);
    }
    EXPECT_EQ(Points(1)[1].Value, -6.0);
    View.pClearRunData();
    EXPECT_EQ(AllPoints(0), 0);
    EXPECT_EQ(SubPoints(0), 0);
}

// The curves draw the recording's own store: nothing is copied, and a sample stored there after
// the view was given the store is drawn too.
TEST_F(CurveViewTest, AnAttachedStoreIsDrawnWithoutACopy) {
    SetMeter(Meter(2, {2, 3}));
    auto store = std::make_shared<TSampleStore>();
    for (uint32_t i = 0; i < 1000; ++i) {
        TZOR8csvRunData r = Row(i, {float(i), 2.0f});
        store->AddOrSetValue(r);
    }
    View.pAttachStore(store);
    EXPECT_EQ(View.fMemoryBytes(), 0u);
    EXPECT_EQ(AllPoints(0), 1000);
    EXPECT_EQ(SubPoints(1), 1000);
    // Stored by the frame, then handed to the view: drawn once, with the stored value.
    TLiveSample s = Live(1000, {7.5f, kNaN});
    store->AddOrSetValue(Row(1000, {7.5f, kNaN}));
    View.pHandleZOR8RealData(s.Data, s.Show);
    EXPECT_EQ(Points(0).back(), (TCurvePoint{1000, 7.5}));
    EXPECT_EQ(AllPoints(1), 1000);  // the NaN is not drawn
    EXPECT_EQ(Log.Count(QStringLiteral("无效值")), 1);
    EXPECT_EQ(fCurveTimeLabel(View.Samples().Store(), 1000.0),
              QStringLiteral("2024-01-02\n03:20:45"));
    View.pClearRunData();
    EXPECT_EQ(AllPoints(0), 0);
    EXPECT_EQ(store.use_count(), 1);  // the view let the store go
}

TEST_F(CurveViewTest, BottomAxisLabelsASampleWithItsDateAndTime) {
    SetMeter(Meter(1, {2}));
    View.pFillZOR8FileLine(Row(42, {1.0f}, int64_t(1704164645) * 1000 + 250), 0);
    const TSampleStore& store = View.Samples().Store();
    EXPECT_EQ(fCurveTimeLabel(store, 42.0), QStringLiteral("2024-01-02\n03:04:05"));
    EXPECT_EQ(fCurveTimeLabel(store, 43.0), QString());
    EXPECT_EQ(fCurveTimeLabel(store, 41.5), QString());
}

TEST_F(CurveViewTest, ReadBackSamplesLandInPreparedPointsByIndex) {
    SetMeter(Meter(3, {2, 4, 3}));
    View.pCreateZOR8BufLine(0, 99, 100);
    EXPECT_EQ(AllPoints(0), 100);
    EXPECT_EQ(AllPoints(1), 0);  // a thermal resistor gets no prepared points
    EXPECT_EQ(AllPoints(2), 100);
    EXPECT_EQ(Log.Count(QStringLiteral("预留空位数[100]")), 2);

    TLiveSample late = Live(7, {3.5f, 1.0f, 2.5f});
    TLiveSample beyond = Live(150, {9.0f, 1.0f, 9.0f});
    View.pHandleZOR8BufData(late.Data, late.Show);
    View.pHandleZOR8BufData(beyond.Data, beyond.Show);
    EXPECT_EQ(Points(0)[7], (TCurvePoint{7, 3.5}));
    EXPECT_EQ(Points(2)[7], (TCurvePoint{7, 2.5}));
    EXPECT_EQ(AllPoints(0), 100);
    EXPECT_EQ(AllPoints(1), 0);
    // The line is logged even for the sample that has no point.
    EXPECT_EQ(Log.Count(QStringLiteral("通道[0]值[9].")), 1);
    EXPECT_EQ(Log.Count(QStringLiteral("通道[0]值[3.5].")), 1);
    // Live samples are drawn on every channel from the first one on.
    TLiveSample live = Live(160, {4.0f, 5.0f, 6.0f});
    View.pHandleZOR8RealData(live.Data, live.Show);
    EXPECT_EQ(Points(0).back(), (TCurvePoint{160, 4}));
    EXPECT_EQ(Points(1), (std::vector<TCurvePoint>{{160, 5}}));
}

// The same, with the recording's store attached as the run-data frame does: every sample is in
// the store, and the curve still shows only the prepared points and the live samples.
TEST_F(CurveViewTest, ReadBackIntoAnAttachedStoreKeepsToThePreparedPoints) {
    SetMeter(Meter(2, {2, 4}));
    auto store = std::make_shared<TSampleStore>();
    View.pAttachStore(store);
    View.pCreateZOR8BufLine(10, 19, 10);
    for (uint32_t i : {12u, 30u}) {
        store->AddOrSetValue(Row(i, {float(i), 1.0f}));
        TLiveSample s = Live(i, {float(i), 1.0f});
        View.pHandleZOR8BufData(s.Data, s.Show);
    }
    std::vector<TCurvePoint> want;
    for (int k = 10; k < 20; ++k) want.push_back({double(k), k == 12 ? 12.0 : 0.0});
    EXPECT_EQ(Points(0), want);
    EXPECT_EQ(AllPoints(1), 0);
    store->AddOrSetValue(Row(40, {2.0f, 3.0f}));
    TLiveSample s = Live(40, {2.0f, 3.0f});
    View.pHandleZOR8RealData(s.Data, s.Show);
    want.push_back({40, 2});
    EXPECT_EQ(Points(0), want);
    EXPECT_EQ(Points(1), (std::vector<TCurvePoint>{{40, 3}}));
}

TEST_F(CurveViewTest, PreparedPointsFollowTheFirstSampleIndex) {
    SetMeter(Meter(1, {2}));
    View.pCreateZOR8BufLine(500, 0, 10);
    TLiveSample s = Live(503, {1.25f});
    View.pHandleZOR8BufData(s.Data, s.Show);
    EXPECT_EQ(Points(0)[3], (TCurvePoint{503, 1.25}));
}

TEST_F(CurveViewTest, AnAbsurdPreparedCountIsRefused) {
    SetMeter(Meter(1, {2}));
    View.pCreateZOR8BufLine(0, 0, int64_t(1) << 32);
    EXPECT_EQ(AllPoints(0), 0);
    EXPECT_EQ(Log.Count(QStringLiteral("超出范围")), 1);
}

TEST_F(CurveViewTest, CalibrationLineReplacesOnlyTheAllChannelCurve) {
    SetMeter(Meter(4, {2, 2, 2, 2}));
    TSensorCalibrationData cal;
    cal.nCount = 4;
    for (int k : {0, 2, 5}) cal.CalculatedData[k].CorrectionValue = float(k) + 0.5f;
    View.pDrawCalibrationLine(7, cal);
    TChannelCurve* g = View.FSeriesSensorLine[7];
    EXPECT_EQ(g->Series()->fPoints(), (std::vector<TCurvePoint>{{0, 0.5}, {2, 2.5}}));
    EXPECT_TRUE(g->visible());  // shown although channel 8 is beyond the meter's channels
    EXPECT_EQ(SubPoints(7), 0);

    // A measured channel: its own chart keeps the measured curve.
    View.pFillZOR8FileLine(Row(0, {7.0f}), 1);
    cal.nCount = 0;
    View.pDrawCalibrationLine(0, cal);
    EXPECT_EQ(AllPoints(0), 0);
    EXPECT_EQ(SubPoints(0), 1);
    View.pClearRunData();
    View.pFillZOR8FileLine(Row(1, {8.0f}), 1);
    EXPECT_EQ(AllPoints(0), 1);
}

TEST_F(CurveViewTest, RedrawsAreCoalescedAndOnlyTheShownChartRedraws) {
    SetMeter(Meter(2, {2, 3}));
    View.resize(800, 600);
    View.show();
    View.pcRunDataLine->setCurrentIndex(0);
    ASSERT_TRUE(View.ChartAllCh->isVisible());
    TCurveChart* hidden = View.FChannelLineComponent[0].FrameSub->ChartChannel;
    ASSERT_FALSE(hidden->isVisible());
    // What showing the view asked for drawn first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !View.ChartAllCh->IsDirty(); }, 5000));
    const int before = View.ChartAllCh->ReplotCount();
    for (uint32_t i = 0; i < 50; ++i) {
        TLiveSample s = Live(i, {float(i), 20.0f});
        View.pHandleZOR8RealData(s.Data, s.Show);
    }
    // Samples are drawn only when the view list calls for it.
    EXPECT_EQ(View.ChartAllCh->ReplotCount(), before);
    EXPECT_TRUE(View.ChartAllCh->IsDirty());
    View.pShowNewSamples();
    EXPECT_EQ(View.ChartAllCh->ReplotCount() - before, 1);
    EXPECT_EQ(hidden->ReplotCount(), 0);
    EXPECT_TRUE(hidden->IsDirty());
    // The axes follow the data.
    EXPECT_LE(View.ChartAllCh->xAxis->range().lower, 0.0);
    EXPECT_GE(View.ChartAllCh->xAxis->range().upper, 49.0);
    EXPECT_GE(View.ChartAllCh->yAxis->range().upper, 49.0);

    // Showing the channel's tab draws it once.
    TSignalRecorder own(hidden, &QCustomPlot::afterReplot);
    View.pcRunDataLine->setCurrentIndex(1);
    ASSERT_TRUE(own.Wait(5000));
    EXPECT_EQ(hidden->ReplotCount(), 1);
}

}  // namespace

namespace {

// A chart of the size of a small window with one red curve over a white background (no axis line
// or tick over it).
struct TChartImage {
    // AScale 2 draws the chart as on a screen of twice the pixel density (each curve draws itself
    // then, not the chart's canvas).
    TChartImage(std::shared_ptr<TCurveSamples> ASamples, double AFrom, double ATo,
                double AScale = 1.0)
        : Scale(AScale) {
        Chart.resize(320, 200);
        Curve = Chart.fAddCurve(Chart.yAxis, std::make_shared<TChannelSeries>(ASamples, 0));
        Curve->setPen(QPen(Qt::red));
        Chart.xAxis->setVisible(false);
        Chart.yAxis->setVisible(false);
        Chart.xAxis->grid()->setVisible(false);
        Chart.yAxis->grid()->setVisible(false);
        Chart.xAxis->setRange(AFrom, ATo);
        Chart.yAxis->setRange(-20, 600);
        Chart.replot();
        Image = Chart.toPixmap(Chart.width(), Chart.height(), AScale)
                    .toImage()
                    .convertToFormat(QImage::Format_RGB32);
    }
    // Pixel (x, y) of the chart.
    bool Red(int x, int y) const {
        return Image.pixel(int(x * Scale), int(y * Scale)) == qRgb(255, 0, 0);
    }
    int Row(double AValue) const { return int(std::floor(Chart.yAxis->coordToPixel(AValue))); }
    double Scale;
    TCurveChart Chart;
    TChannelCurve* Curve = nullptr;
    QImage Image;
};

// A long curve: each pixel column is drawn from its lowest to its highest point, the one spike
// included, and nothing is drawn where there are no points.
class CurvePixels : public ::testing::TestWithParam<double> {};

TEST_P(CurvePixels, EveryColumnSpansItsLowestToItsHighestPoint) {
    auto samples = std::make_shared<TCurveSamples>();
    const int n = 100000;
    std::vector<float> values(n);
    for (int i = 0; i < n; ++i) {
        values[size_t(i)] =
            float(std::sin(i * 0.013) * 10.0 + ((i * 7919) % 101) * 0.05 + (i == 54321 ? 500 : 0));
        samples->OwnStore()->pSetChannel(uint32_t(i), 0, 0, values[size_t(i)]);
    }
    TChartImage c(samples, -5000, n - 1, GetParam());
    const QRect rect = c.Chart.axisRect()->rect();
    std::map<int, std::pair<float, float>> columns;
    for (int i = 0; i < n; ++i) {
        const int x = int(std::floor(c.Chart.xAxis->coordToPixel(i)));
        auto [it, fresh] = columns.try_emplace(x, values[size_t(i)], values[size_t(i)]);
        it->second = {std::min(it->second.first, values[size_t(i)]),
                      std::max(it->second.second, values[size_t(i)])};
    }
    int spikeColumns = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) {
        SCOPED_TRACE(x);
        int top = -1, bottom = -1;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            if (c.Red(x, y)) {
                if (top < 0) top = y;
                bottom = y;
            }
        const auto it = columns.find(x);
        if (it == columns.end()) {
            EXPECT_LT(top, 0);  // left of the first sample: empty
            continue;
        }
        ASSERT_GE(top, 0);
        EXPECT_LE(top, c.Row(it->second.second));
        EXPECT_GE(bottom, c.Row(it->second.first));
        if (it->second.second > 400) {
            ++spikeColumns;
            EXPECT_LE(top, c.Row(500));
        }
    }
    EXPECT_EQ(spikeColumns, 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, CurvePixels, ::testing::Values(1.0, 2.0));

// Zoomed far in: the samples themselves, joined by lines.
TEST(CurvePixelsFarIn, ThePointsAreJoinedByLines) {
    auto samples = std::make_shared<TCurveSamples>();
    for (uint32_t i = 0; i < 1000; ++i)
        samples->OwnStore()->pSetChannel(i, 0, 0, i % 2 ? 300.0f : 100.0f);
    TChartImage c(samples, 500, 510);
    for (int k = 500; k <= 510; ++k) {
        SCOPED_TRACE(k);
        const int x = int(std::floor(c.Chart.xAxis->coordToPixel(k)));
        const int y = c.Row(k % 2 ? 300.0 : 100.0);
        bool near = false;  // the line passes the point within a pixel
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) near = near || c.Red(x + dx, y + dy);
        EXPECT_TRUE(near);
        // Halfway to the next point the line is halfway up.
        const int xm = int(std::floor(c.Chart.xAxis->coordToPixel(k + 0.5)));
        bool mid = false;
        for (int dy = -2; dy <= 2; ++dy) mid = mid || c.Red(xm, c.Row(200.0) + dy);
        if (k < 510) {
            EXPECT_TRUE(mid);
        }
    }
}

}  // namespace
