// Curve views: axis assignment, channel counts, values that must never reach a chart, the one
// point store shared by both charts, read-back points, calibration line, coalesced redraws.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <cmath>
#include <limits>
#include <map>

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
        View.pInit();
    }
    int AllPoints(int c) const { return View.FSeriesSensorLine[c]->data()->size(); }
    int SubPoints(int c) const {
        return View.FChannelLineComponent[c].FrameSub->FSeriesChannel->data()->size();
    }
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
    View.pSetMeterControl(m);
    EXPECT_EQ(View.FLeftLineSensorType, p.LeftOwner);
    EXPECT_EQ(View.FRightLineSensorType, p.RightOwner);
    for (size_t c = 0; c < p.Expected.size(); ++c) {
        SCOPED_TRACE(c);
        QCPGraph* g = View.FSeriesSensorLine[c];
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
    View.pSetMeterControl(Meter(2, {2, 3}));
    // A file with other types keeps the owners and draws only channels of those types.
    TZOR8CSVFileHead h = FileHead(Meter(3, {1, 2, 3}));
    View.pShowFileBaseData(h);
    EXPECT_EQ(View.FLeftLineSensorType, 2);
    EXPECT_EQ(View.FRightLineSensorType, 3);
    EXPECT_FALSE(View.fSeriesActive(0));
    EXPECT_EQ(View.FSeriesSensorLine[1]->valueAxis(), View.ChartAllCh->yAxis);
    EXPECT_EQ(View.FSeriesSensorLine[2]->valueAxis(), View.ChartAllCh->yAxis2);
    View.pSetMeterControl(Meter(1, {1}));
    EXPECT_EQ(View.FLeftLineSensorType, 1);
    EXPECT_EQ(View.FRightLineSensorType, 0);
}

TEST_F(CurveViewTest, ChannelOfTypeZeroKeepsItsAxisAndState) {
    View.pSetMeterControl(Meter(2, {2, 3}));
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
    View.pSetMeterControl(Meter(8, {2, 2, 2, 2, 2, 2, 2, 2}));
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
    View.pSetMeterControl(Meter(4, {2, 2, 3, 3}, {1}));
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
    View.pSetMeterControl(Meter(4, {2, 2, 2, 2}));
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
    View.pSetMeterControl(Meter(1, {2}));
    View.pCreateZOR8BufLine(0, 9, 10);
    for (float v : {kNaN, kInf}) {
        TLiveSample s = Live(4, {v});
        View.pHandleZOR8BufData(s.Data, s.Show);
    }
    const auto d = View.ChannelData(0);
    ASSERT_EQ(d->size(), 10);
    EXPECT_EQ(d->at(4)->value, 0.0);
    EXPECT_EQ(Log.Count(QStringLiteral("通道[0]值[")), 2);
}

TEST_F(CurveViewTest, OneStoreServesBothChartsAndKeysAreSampleIndices) {
    View.pSetMeterControl(Meter(3, {2, 3, 1}));
    for (uint32_t i : {5u, 6u, 9u}) {
        TLiveSample s = Live(i, {float(i), -float(i), 0.5f});
        View.pHandleZOR8RealData(s.Data, s.Show);
    }
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        QCPGraph* all = View.FSeriesSensorLine[c];
        QCPGraph* own = View.FChannelLineComponent[c].FrameSub->FSeriesChannel;
        EXPECT_EQ(all->data().data(), own->data().data());
        ASSERT_EQ(all->data()->size(), 3);
        EXPECT_EQ(all->data()->at(2)->key, 9.0);
    }
    EXPECT_EQ(View.FSeriesSensorLine[1]->data()->at(1)->value, -6.0);
    View.pClearRunData();
    EXPECT_EQ(AllPoints(0), 0);
    EXPECT_EQ(SubPoints(0), 0);
}

TEST_F(CurveViewTest, BottomAxisLabelsASampleWithItsDateAndTime) {
    View.pSetMeterControl(Meter(1, {2}));
    View.pFillZOR8FileLine(Row(42, {1.0f}, int64_t(1704164645) * 1000 + 250), 0);
    EXPECT_EQ(fCurveTimeLabel(*View.Times(), 42.0), QStringLiteral("2024-01-02\n03:04:05"));
    EXPECT_EQ(fCurveTimeLabel(*View.Times(), 43.0), QString());
    EXPECT_EQ(fCurveTimeLabel(*View.Times(), 41.5), QString());
}

TEST(CurveTimeIndex, DenseSparseAndPrepended) {
    TCurveTimeIndex t;
    t.pSetTime(1000, 5000);
    t.pSetTime(1002, 7000);
    t.pSetTime(998, 1000);             // before the first: the dense block grows at the front
    t.pSetTime(4'000'000'000u, 9000);  // far away: kept aside
    t.pSetTime(1001, -1500);           // before 1970: kept aside
    int64_t v = 0;
    ASSERT_TRUE(t.fFindTime(1000, v));
    EXPECT_EQ(v, 5000);
    ASSERT_TRUE(t.fFindTime(998, v));
    EXPECT_EQ(v, 1000);
    ASSERT_TRUE(t.fFindTime(4'000'000'000u, v));
    EXPECT_EQ(v, 9000);
    ASSERT_TRUE(t.fFindTime(1001, v));
    EXPECT_EQ(v, -1500);
    EXPECT_FALSE(t.fFindTime(999, v));
    EXPECT_LT(t.fMemoryBytes(), size_t(64 * 1024));
}

TEST_F(CurveViewTest, ReadBackSamplesLandInPreparedPointsByIndex) {
    View.pSetMeterControl(Meter(3, {2, 4, 3}));
    View.pCreateZOR8BufLine(0, 99, 100);
    EXPECT_EQ(View.ChannelData(0)->size(), 100);
    EXPECT_EQ(View.ChannelData(1)->size(), 0);  // a thermal resistor gets no prepared points
    EXPECT_EQ(View.ChannelData(2)->size(), 100);
    EXPECT_EQ(Log.Count(QStringLiteral("预留空位数[100]")), 2);

    TLiveSample late = Live(7, {3.5f, 1.0f, 2.5f});
    TLiveSample beyond = Live(150, {9.0f, 1.0f, 9.0f});
    View.pHandleZOR8BufData(late.Data, late.Show);
    View.pHandleZOR8BufData(beyond.Data, beyond.Show);
    EXPECT_EQ(View.ChannelData(0)->at(7)->value, 3.5);
    EXPECT_EQ(View.ChannelData(2)->at(7)->value, 2.5);
    EXPECT_EQ(View.ChannelData(0)->size(), 100);
    // The line is logged even for the sample that has no point.
    EXPECT_EQ(Log.Count(QStringLiteral("通道[0]值[9].")), 1);
    EXPECT_EQ(Log.Count(QStringLiteral("通道[0]值[3.5].")), 1);
}

TEST_F(CurveViewTest, PreparedPointsFollowTheFirstSampleIndex) {
    View.pSetMeterControl(Meter(1, {2}));
    View.pCreateZOR8BufLine(500, 0, 10);
    TLiveSample s = Live(503, {1.25f});
    View.pHandleZOR8BufData(s.Data, s.Show);
    EXPECT_EQ(View.ChannelData(0)->at(3)->key, 503.0);
    EXPECT_EQ(View.ChannelData(0)->at(3)->value, 1.25);
}

TEST_F(CurveViewTest, AnAbsurdPreparedCountIsRefused) {
    View.pSetMeterControl(Meter(1, {2}));
    View.pCreateZOR8BufLine(0, 0, int64_t(1) << 32);
    EXPECT_EQ(View.ChannelData(0)->size(), 0);
    EXPECT_EQ(Log.Count(QStringLiteral("超出范围")), 1);
}

TEST_F(CurveViewTest, CalibrationLineReplacesOnlyTheAllChannelCurve) {
    View.pSetMeterControl(Meter(4, {2, 2, 2, 2}));
    TSensorCalibrationData cal;
    cal.nCount = 4;
    for (int k : {0, 2, 5}) cal.CalculatedData[k].CorrectionValue = float(k) + 0.5f;
    View.pDrawCalibrationLine(7, cal);
    QCPGraph* g = View.FSeriesSensorLine[7];
    ASSERT_EQ(g->data()->size(), 2);
    EXPECT_EQ(g->data()->at(1)->key, 2.0);
    EXPECT_EQ(g->data()->at(1)->value, 2.5);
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
    View.pSetMeterControl(Meter(2, {2, 3}));
    View.resize(800, 600);
    View.show();
    View.pcRunDataLine->setCurrentIndex(0);
    ASSERT_TRUE(View.ChartAllCh->isVisible());
    TCurveChart* hidden = View.FChannelLineComponent[0].FrameSub->ChartChannel;
    ASSERT_FALSE(hidden->isVisible());
    TSignalRecorder replots(View.ChartAllCh, &QCustomPlot::afterReplot);
    const int before = View.ChartAllCh->ReplotCount();
    for (uint32_t i = 0; i < 50; ++i) {
        TLiveSample s = Live(i, {float(i), 20.0f});
        View.pHandleZOR8RealData(s.Data, s.Show);
    }
    ASSERT_TRUE(replots.Wait(5000));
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

// The sampling of a long curve keeps, in every pixel column, the lowest and highest value and the
// first and last point, in key order.
class TSamplingProbe : public TCurveGraph {
public:
    using TCurveGraph::TCurveGraph;
    QVector<QCPGraphData> Sample() const {
        QVector<QCPGraphData> out;
        getOptimizedLineData(&out, data()->constBegin(), data()->constEnd());
        return out;
    }
};

TEST(CurveSampling, EveryPixelColumnKeepsItsExtremesAndEnds) {
    TCurveChart chart;
    chart.resize(320, 200);
    auto data = PCurveDataContainer::create();
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        const double v =
            std::sin(i * 0.013) * 10.0 + ((i * 7919) % 101) * 0.05 + (i == 54321 ? 500 : 0);
        data->pAddPoint(i, v);
    }
    auto* g = new TSamplingProbe(chart.xAxis, chart.yAxis);
    g->setData(data.staticCast<QCPGraphDataContainer>());
    g->pSetStore(data);
    chart.xAxis->setRange(0, n - 1);
    chart.yAxis->setRange(-20, 600);
    chart.replot();
    const QVector<QCPGraphData> out = g->Sample();
    const double width = chart.xAxis->axisRect()->width();
    ASSERT_GT(out.size(), 10);
    EXPECT_LE(out.size(), 4 * (width + 2));
    EXPECT_EQ(out.first().key, 0.0);
    EXPECT_EQ(out.last().key, double(n - 1));
    for (int i = 1; i < out.size(); ++i) ASSERT_LT(out[i - 1].key, out[i].key);
    // Per column, the sampled extremes are the true ones.
    auto column = [&](double key) { return int(std::floor(chart.xAxis->coordToPixel(key))); };
    std::map<int, std::pair<double, double>> truth, sampled;
    auto widen = [](std::map<int, std::pair<double, double>>& m, int c, double v) {
        auto [it, fresh] = m.try_emplace(c, v, v);
        if (!fresh) it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
    };
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        widen(truth, column(it->key), it->value);
    for (const QCPGraphData& d : out) widen(sampled, column(d.key), d.value);
    EXPECT_EQ(sampled, truth);
}

}  // namespace

namespace {

// Brute-force extremes of a range: the first position of the lowest and of the highest value.
std::pair<size_t, size_t> Extremes(const TCurveDataContainer& AData, size_t AFrom, size_t ATo) {
    size_t lo = AFrom, hi = AFrom;
    for (size_t i = AFrom; i < ATo; ++i) {
        if (AData.at(int(i))->value < AData.at(int(lo))->value) lo = i;
        if (AData.at(int(i))->value > AData.at(int(hi))->value) hi = i;
    }
    return {lo, hi};
}

TEST(CurveStore, RangeExtremesAgreeWithAScanAfterWritesAndInsertions) {
    TCurveDataContainer d;
    for (int i = 0; i < 5000; i += 2) d.pAddPoint(i, double((i * 7919) % 1009) - 500.0);
    auto check = [&](const char* AStep) {
        SCOPED_TRACE(AStep);
        const size_t n = size_t(d.size());
        const size_t ranges[][2] = {
            {0, n},       {1, n - 1},          {63, 64},   {64, 128}, {5, 700},
            {1000, 1001}, {130, 131 + 64 * 5}, {n - 70, n}};
        for (const auto& r : ranges) {
            size_t lo = 0, hi = 0;
            d.pRangeExtremes(r[0], r[1], lo, hi);
            EXPECT_EQ(std::make_pair(lo, hi), Extremes(d, r[0], r[1])) << r[0] << ".." << r[1];
        }
    };
    check("appended");
    ASSERT_TRUE(d.fSetValueAt(1000, 9999.0));   // a new highest value inside a kept block
    ASSERT_TRUE(d.fSetValueAt(2000, -9999.0));  // and a new lowest
    check("written");
    d.pAddPoint(1, 12345.0);  // inserted near the front: every later block moves
    d.pAddPoint(3, -12345.0);
    check("inserted");
    EXPECT_FALSE(d.fSetValueAt(7, 1.0));  // no point with that key
}

}  // namespace
