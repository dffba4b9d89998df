#pragma once
// Chart plumbing of the curve views: the plottable that draws one channel's curve from its series
// (uCurveSeries.h, read straight from the recording's sample store), the ticker that labels a
// sample index with its date and time, and a chart that redraws at most ten times a second and
// only while it is on screen.

#include <qcustomplot.h>

#include <QTimer>
#include <cstdint>
#include <memory>
#include <vector>

#include "uCurveSeries.h"

// "YYYY-MM-DD" + line break + "HH:NN:SS" of a sample; empty when the index has no sample.
QString fCurveTimeLabel(const TSampleStore& AStore, double AKey);

// ---------------------------------------------------------------------------------------------
// Bottom-axis ticker: ticks on whole sample indices, each labelled with the sample's date and
// time on two lines.
class TSampleTimeTicker : public QCPAxisTicker {
public:
    explicit TSampleTimeTicker(std::shared_ptr<const TCurveSamples> ASamples)
        : FSamples(std::move(ASamples)) {}

protected:
    double getTickStep(const QCPRange& ARange) override;
    QString getTickLabel(double ATick, const QLocale& ALocale, QChar AFormatChar,
                         int APrecision) override;

private:
    std::shared_ptr<const TCurveSamples> FSamples;
};

// ---------------------------------------------------------------------------------------------
// One channel's curve, drawn from its series without a copy of its points. Zoomed far in (up to
// two points a pixel column) the points are joined by lines; otherwise each column is one
// vertical run of pixels from its lowest to its highest point, joined to its neighbours as the
// lines between their points would be. A redraw thus costs the pixels on screen, whatever the
// number of samples behind them. Only a linear, horizontal, unreversed key axis is drawn.
class TCurveCanvas;

class TChannelCurve : public QCPAbstractPlottable {
public:
    TChannelCurve(QCPAxis* AKeyAxis, QCPAxis* AValueAxis, TCurveCanvas* ACanvas = nullptr);

    void pSetSeries(std::shared_ptr<const TChannelSeries> ASeries) { FSeries = std::move(ASeries); }
    const std::shared_ptr<const TChannelSeries>& Series() const { return FSeries; }

    double selectTest(const QPointF& APos, bool AOnlySelectable,
                      QVariant* ADetails = nullptr) const override;
    QCPRange getKeyRange(bool& AFoundRange,
                         QCP::SignDomain AInSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& AFoundRange, QCP::SignDomain AInSignDomain = QCP::sdBoth,
                           const QCPRange& AInKeyRange = QCPRange()) const override;

    // Finds the keys of each pixel column of the plot area AArea; true when the curve has many
    // points there (more than two a column), to be drawn by runs. False with few points, and
    // with nothing to draw (no series, no pen, an axis of another kind).
    bool fPrepareDense(const QRect& AArea);
    // After fPrepareDense: the runs of the curve over AArea, per column of it the rows Top[c] ..
    // Bottom[c] counted from its top (none where Top > Bottom); false when there is none.
    bool fMakeRuns(const QRect& AArea, std::vector<int>& ATop, std::vector<int>& ABottom);
    // Whether the chart's canvas draws this curve's runs on APainter (a plain opaque pen of one
    // pixel, a painter without scaling); otherwise the curve draws them itself.
    bool fCanvasDraws(const QCPPainter* APainter) const;

protected:
    void draw(QCPPainter* APainter) override;
    void drawLegendIcon(QCPPainter* APainter, const QRectF& ARect) const override;

private:
    void pDrawLines(QCPPainter* APainter, const QRect& AArea);
    void pFillRuns(QCPPainter* APainter, const QRect& AArea);

    std::shared_ptr<const TChannelSeries> FSeries;
    TCurveCanvas* FCanvas = nullptr;
    bool FDense = false;
    // Reused from redraw to redraw.
    std::vector<TCurvePoint> FPoints;
    std::vector<int64_t> FBounds;
    std::vector<TCurveColumn> FColumns;
    std::vector<double> FLow, FHigh;
    std::vector<int> FTop, FBottom;
};

// Draws the curves of a chart together: their runs go into one picture of the plot area, kept
// by column so that a run is one fill, which is put on the chart in one go. Later curves cover
// earlier ones, as when each is drawn on its own. The pictures are shared by every chart.
class TCurveCanvas : public QCPLayerable {
public:
    TCurveCanvas(QCustomPlot* APlot, std::vector<TChannelCurve*>* ACurves);

protected:
    void applyDefaultAntialiasingHint(QCPPainter*) const override {}
    QRect clipRect() const override;
    void draw(QCPPainter* APainter) override;

private:
    std::vector<TChannelCurve*>* FCurves;
};

// ---------------------------------------------------------------------------------------------
// A chart whose redraws are coalesced. Samples added only mark it dirty (pMarkDirty): the view
// redraws it at the view list's pace (pReplotIfDirty from pShowNewSamples). Every other change
// (colours, channels shown, language, a file shown, a calibration curve) comes when no sample may
// follow to draw it, so pRequestReplot marks it dirty and its own single-shot timer redraws it
// within FReplotIntervalMs. Either way a hidden chart stays dirty and redraws when it is shown.
// Before each redraw the axes follow the data (unless the user has zoomed or dragged; a double
// click gives the automatic range back).
class TCurveChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TCurveChart(QWidget* AParent = nullptr);

    // A curve on the bottom axis and the given value axis, drawing ASeries.
    TChannelCurve* fAddCurve(QCPAxis* AValueAxis, std::shared_ptr<const TChannelSeries> ASeries);

    void pRequestReplot();
    void pMarkDirty() { FDirty = true; }
    // Redraws now when dirty (and visible unless AEvenHidden).
    void pReplotIfDirty(bool AEvenHidden = false);
    bool IsDirty() const { return FDirty; }
    // Coalescing interval; tests may shorten it.
    int FReplotIntervalMs = 100;

    // Bottom axis and value axes to the ranges of the visible curves' points, padded.
    void pRescaleToData();

    // What every chart of the curves shows: the time below (the foot title, made on the first
    // call into AFoot, and the ticker of ASamples), the left axis in blue, the right one only
    // with ARightAxis, in red.
    void pInitAxes(QCPTextElement*& AFoot, std::shared_ptr<const TCurveSamples> ASamples,
                   bool ARightAxis);

    // Counts the redraws (tests check coalescing by it).
    int ReplotCount() const { return FReplotCount; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;

private:
    void OnReplotTimer();

    std::vector<TChannelCurve*> FCurves;
    TCurveCanvas* FCanvas = nullptr;
    QTimer FReplotTimer;
    bool FDirty = false;
    bool FAutoRange = true;
    int FReplotCount = 0;
};

// TColor (0xRRGGBB) as a QColor.
QColor fTColorToQColor(uint32_t AColor);
