#pragma once
// Chart plumbing shared by the curve views: the point store of one channel (shared by the
// all-channel chart and the channel's own chart), the sample times behind the bottom-axis labels,
// the ticker that labels a sample index with its date and time, and a chart that redraws at most
// ten times a second and only while it is on screen.
//
// The x value of every point is the sample index, so a point lands at its place whatever order
// samples arrive in, and a label is found from the index alone.

#include <qcustomplot.h>

#include <QSharedPointer>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Points of one channel. Appending at the end is O(1) amortised with a small reserve (1/16 of the
// size) instead of Qt's doubling, so that a long recording wastes little memory. The value range
// of everything ever stored since the last clear is kept up to date, so an axis can be scaled
// without walking a million points.
class TCurveDataContainer : public QCPGraphDataContainer {
public:
    // Appends (AKey not below the last key) or inserts in key order.
    void pAddPoint(double AKey, double AValue);
    // Sets the value of the first point with exactly that key; false when there is none.
    bool fSetValueAt(double AKey, double AValue);
    // Replaces everything by ACount points at ABeginKey, ABeginKey + 1, ... with AValue.
    void pSetPrepared(double ABeginKey, int64_t ACount, double AValue);
    // Empties the store and gives its memory back.
    void pClearAll();
    // Releases the unused reserve (after a whole file was added).
    void pShrink();

    // Key range of the stored points and value range of everything stored since the last clear;
    // false when the store is empty.
    bool fGetKeyRange(QCPRange& ARange) const;
    bool fGetValueRange(QCPRange& ARange) const;

    // Bytes held by the point store, reserve included.
    size_t fMemoryBytes() const;

    // Lowest and highest value of the points at positions AFrom .. ATo - 1 (AFrom < ATo <= size)
    // and their positions (the first of equal ones). Whole blocks of 64 points are answered by
    // their kept extremes, so a long range costs about 1/64 of a scan.
    void pRangeExtremes(size_t AFrom, size_t ATo, size_t& AMinPos, size_t& AMaxPos) const;

private:
    static constexpr size_t kBlockShift = 6;
    static constexpr size_t kBlockSize = size_t(1) << kBlockShift;

    void pTrackValue(double AValue);
    // Extremes of every whole block up to the end; blocks from FValidBlocks on are computed.
    void pUpdateBlocks() const;
    void pScan(size_t AFrom, size_t ATo, size_t& AMinPos, size_t& AMaxPos) const;
    void pInvalidateFrom(size_t APos) {
        FValidBlocks = std::min(FValidBlocks, APos >> kBlockShift);
    }

    double FMinValue = 0.0;
    double FMaxValue = 0.0;
    bool FHasValue = false;
    // Per whole block: lowest and highest value (0.25 byte per point).
    mutable std::vector<double> FBlockMin;
    mutable std::vector<double> FBlockMax;
    mutable size_t FValidBlocks = 0;
};
using PCurveDataContainer = QSharedPointer<TCurveDataContainer>;

// ---------------------------------------------------------------------------------------------
// Time of each sample index, to the second (the labels show no milliseconds): 4 bytes per sample
// while the indices are dense, a map for indices far away from the others.
class TCurveTimeIndex {
public:
    // ACsvTime: milliseconds of the local wall clock (uCsvDef.h).
    void pSetTime(uint32_t AKey, int64_t ACsvTime);
    bool fFindTime(uint32_t AKey, int64_t& ACsvTime) const;
    void pClear();
    size_t fMemoryBytes() const;

private:
    // Dense part: FSeconds[k - FBase] = seconds + 1, 0 = no time.
    uint32_t FBase = 0;
    std::vector<uint32_t> FSeconds;
    std::map<uint32_t, int64_t> FSparse;
};
using PCurveTimeIndex = std::shared_ptr<TCurveTimeIndex>;

// "YYYY-MM-DD" + line break + "HH:NN:SS" of a sample; empty when the index has no time.
QString fCurveTimeLabel(const TCurveTimeIndex& ATimes, double AKey);

// ---------------------------------------------------------------------------------------------
// Bottom-axis ticker: ticks on whole sample indices, each labelled with the sample's date and
// time on two lines.
class TSampleTimeTicker : public QCPAxisTicker {
public:
    explicit TSampleTimeTicker(PCurveTimeIndex ATimes) : FTimes(std::move(ATimes)) {}

protected:
    double getTickStep(const QCPRange& ARange) override;
    QString getTickLabel(double ATick, const QLocale& ALocale, QChar AFormatChar,
                         int APrecision) override;

private:
    PCurveTimeIndex FTimes;
};

// ---------------------------------------------------------------------------------------------
// A graph whose adaptive sampling finds each pixel column's points by binary search and scans
// them in a tight loop (first, lowest, highest, last value), instead of testing every point's
// key: a redraw of a million points per channel stays well inside the frame budget. Other axis
// kinds fall back to the library's sampling.
class TCurveGraph : public QCPGraph {
public:
    using QCPGraph::QCPGraph;
    // The store this graph shows (set with it), whose block extremes speed the sampling up.
    void pSetStore(const PCurveDataContainer& AData) { FStore = AData; }

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* ALineData,
                              const QCPGraphDataContainer::const_iterator& ABegin,
                              const QCPGraphDataContainer::const_iterator& AEnd) const override;

private:
    PCurveDataContainer FStore;
};

// ---------------------------------------------------------------------------------------------
// A chart whose redraws are coalesced: pRequestReplot marks it dirty, and a single-shot timer
// redraws it at most every FReplotIntervalMs while it is visible; a hidden chart stays dirty and
// redraws when it is shown. Before each redraw the axes follow the data (unless the user has
// zoomed or dragged; a double click gives the automatic range back).
class TCurveChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit TCurveChart(QWidget* AParent = nullptr);

    // A graph on the bottom axis and the given value axis, drawn with adaptive sampling and no
    // antialiasing, showing AData.
    QCPGraph* fAddGraph(QCPAxis* AValueAxis, const PCurveDataContainer& AData);
    // Lets AGraph (one of this chart's) show AData.
    void pSetGraphData(QCPGraph* AGraph, const PCurveDataContainer& AData);
    PCurveDataContainer fGraphData(QCPGraph* AGraph) const;

    void pRequestReplot();
    // Redraws now when dirty (and visible unless AEvenHidden).
    void pReplotIfDirty(bool AEvenHidden = false);
    bool IsDirty() const { return FDirty; }
    // Coalescing interval; tests may shorten it.
    int FReplotIntervalMs = 100;

    // Bottom axis and value axes to the ranges of the visible graphs' data, padded.
    void pRescaleToData();

    // Counts the redraws (tests check coalescing by it).
    int ReplotCount() const { return FReplotCount; }

protected:
    void showEvent(QShowEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;

private:
    void OnReplotTimer();

    struct TGraphData {
        QCPGraph* Graph;
        PCurveDataContainer Data;
    };
    std::vector<TGraphData> FGraphs;
    QTimer FReplotTimer;
    bool FDirty = false;
    bool FAutoRange = true;
    int FReplotCount = 0;
};

// TColor (0xRRGGBB) as a QColor.
QColor fTColorToQColor(uint32_t AColor);
