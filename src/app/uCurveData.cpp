#include "uCurveData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "uCsvDef.h"

// ---------------------------------------------------------------------------------------------
// TCurveDataContainer

void TCurveDataContainer::pAddPoint(double AKey, double AValue) {
    if (mData.size() >= mData.capacity()) {
        const qsizetype n = mData.size();
        mData.reserve(n + std::max<qsizetype>(n / 16, 1024));
    }
    if (!isEmpty() && AKey < (constEnd() - 1)->key) {
        // An insertion moves the points behind it.
        const auto at = std::lower_bound(constBegin(), constEnd(), AKey,
                                         [](const QCPGraphData& d, double k) { return d.key < k; });
        pInvalidateFrom(size_t(at - constBegin()));
    }
    add(QCPGraphData(AKey, AValue));
    pTrackValue(AValue);
}

bool TCurveDataContainer::fSetValueAt(double AKey, double AValue) {
    auto it = std::lower_bound(begin(), end(), AKey,
                               [](const QCPGraphData& d, double k) { return d.key < k; });
    if (it == end() || it->key != AKey) return false;
    it->value = AValue;
    pTrackValue(AValue);
    const size_t b = size_t(it - begin()) >> kBlockShift;
    if (b < FValidBlocks) {  // only this block's extremes change
        const auto from = constBegin() + qsizetype(b << kBlockShift);
        double lo = from->value, hi = from->value;
        for (auto p = from + 1; p != from + qsizetype(kBlockSize); ++p) {
            lo = std::min(lo, p->value);
            hi = std::max(hi, p->value);
        }
        FBlockMin[b] = lo;
        FBlockMax[b] = hi;
    }
    return true;
}

void TCurveDataContainer::pClearAll() {
    clear();
    squeeze(true, true);
    FHasValue = false;
    FMinValue = FMaxValue = 0.0;
    FBlockMin.clear();
    FBlockMin.shrink_to_fit();
    FBlockMax.clear();
    FBlockMax.shrink_to_fit();
    FValidBlocks = 0;
}

void TCurveDataContainer::pSetPrepared(double ABeginKey, int64_t ACount, double AValue) {
    pClearAll();
    if (ACount <= 0) return;
    mData.reserve(qsizetype(ACount));
    for (int64_t k = 0; k < ACount; ++k) mData.append(QCPGraphData(ABeginKey + double(k), AValue));
    pTrackValue(AValue);
}

void TCurveDataContainer::pShrink() {
    squeeze(true, true);
    FBlockMin.shrink_to_fit();
    FBlockMax.shrink_to_fit();
}

void TCurveDataContainer::pUpdateBlocks() const {
    const size_t blocks = size_t(size()) >> kBlockShift;
    if (FValidBlocks >= blocks) return;
    FBlockMin.resize(blocks);
    FBlockMax.resize(blocks);
    const auto first = constBegin();
    for (size_t b = FValidBlocks; b < blocks; ++b) {
        const auto from = first + qsizetype(b << kBlockShift);
        double lo = from->value, hi = from->value;
        for (auto p = from + 1; p != from + qsizetype(kBlockSize); ++p) {
            lo = std::min(lo, p->value);
            hi = std::max(hi, p->value);
        }
        FBlockMin[b] = lo;
        FBlockMax[b] = hi;
    }
    FValidBlocks = blocks;
}

void TCurveDataContainer::pScan(size_t AFrom, size_t ATo, size_t& AMinPos, size_t& AMaxPos) const {
    const auto first = constBegin();
    double lo = first[qsizetype(AMinPos)].value, hi = first[qsizetype(AMaxPos)].value;
    for (size_t i = AFrom; i < ATo; ++i) {
        const double v = first[qsizetype(i)].value;
        if (v < lo) {
            lo = v;
            AMinPos = i;
        }
        if (v > hi) {
            hi = v;
            AMaxPos = i;
        }
    }
}

void TCurveDataContainer::pRangeExtremes(size_t AFrom, size_t ATo, size_t& AMinPos,
                                         size_t& AMaxPos) const {
    AMinPos = AMaxPos = AFrom;
    const size_t firstWhole = (AFrom + kBlockSize - 1) >> kBlockShift;
    const size_t endWhole = ATo >> kBlockShift;
    if (endWhole <= firstWhole + 1) {  // hardly a block to skip: scan
        pScan(AFrom + 1, ATo, AMinPos, AMaxPos);
        return;
    }
    pUpdateBlocks();
    pScan(AFrom + 1, firstWhole << kBlockShift, AMinPos, AMaxPos);
    const auto first = constBegin();
    double lo = first[qsizetype(AMinPos)].value, hi = first[qsizetype(AMaxPos)].value;
    size_t loBlock = SIZE_MAX, hiBlock = SIZE_MAX;
    for (size_t b = firstWhole; b < endWhole; ++b) {
        if (FBlockMin[b] < lo) {
            lo = FBlockMin[b];
            loBlock = b;
        }
        if (FBlockMax[b] > hi) {
            hi = FBlockMax[b];
            hiBlock = b;
        }
    }
    // The blocks that hold an extreme are scanned for its position.
    if (loBlock != SIZE_MAX) {
        size_t unused = loBlock << kBlockShift;
        AMinPos = loBlock << kBlockShift;
        pScan(AMinPos + 1, (loBlock + 1) << kBlockShift, AMinPos, unused);
    }
    if (hiBlock != SIZE_MAX) {
        size_t unused = hiBlock << kBlockShift;
        AMaxPos = hiBlock << kBlockShift;
        pScan(AMaxPos + 1, (hiBlock + 1) << kBlockShift, unused, AMaxPos);
    }
    pScan(endWhole << kBlockShift, ATo, AMinPos, AMaxPos);
}

bool TCurveDataContainer::fGetKeyRange(QCPRange& ARange) const {
    if (isEmpty()) return false;
    ARange = QCPRange(constBegin()->key, (constEnd() - 1)->key);
    return true;
}

bool TCurveDataContainer::fGetValueRange(QCPRange& ARange) const {
    if (isEmpty() || !FHasValue) return false;
    ARange = QCPRange(FMinValue, FMaxValue);
    return true;
}

size_t TCurveDataContainer::fMemoryBytes() const {
    return size_t(mData.capacity()) * sizeof(QCPGraphData) +
           (FBlockMin.capacity() + FBlockMax.capacity()) * sizeof(double);
}

void TCurveDataContainer::pTrackValue(double AValue) {
    if (!std::isfinite(AValue)) return;
    if (!FHasValue) {
        FMinValue = FMaxValue = AValue;
        FHasValue = true;
    } else {
        FMinValue = std::min(FMinValue, AValue);
        FMaxValue = std::max(FMaxValue, AValue);
    }
}

// ---------------------------------------------------------------------------------------------
// TCurveTimeIndex

namespace {
// Indices further than this from the dense block go to the map, so one stray index cannot make
// the dense block allocate gigabytes.
constexpr uint64_t kMaxDenseGap = 1u << 20;

int64_t FloorDiv1000(int64_t v) {
    return v >= 0 ? v / 1000 : -((-v + 999) / 1000);
}
}  // namespace

void TCurveTimeIndex::pSetTime(uint32_t AKey, int64_t ACsvTime) {
    const int64_t secs = FloorDiv1000(ACsvTime);
    const bool denseable = secs >= 0 && secs < int64_t(0xFFFFFFFEu);
    const uint32_t coded = denseable ? uint32_t(secs + 1) : 0;
    if (denseable) {
        if (FSeconds.empty()) {
            FBase = AKey;
            FSeconds.push_back(coded);
            FSparse.erase(AKey);
            return;
        }
        if (AKey >= FBase) {
            const uint64_t off = uint64_t(AKey) - FBase;
            if (off < FSeconds.size()) {
                FSeconds[off] = coded;
                return;
            }
            if (off - FSeconds.size() <= kMaxDenseGap) {
                if (off >= FSeconds.capacity())
                    FSeconds.reserve(off + 1 + std::max<size_t>(FSeconds.size() / 16, 1024));
                FSeconds.resize(off + 1, 0);
                FSeconds[off] = coded;
                FSparse.erase(AKey);
                return;
            }
        } else if (uint64_t(FBase) - AKey <= kMaxDenseGap) {
            FSeconds.insert(FSeconds.begin(), size_t(FBase - AKey), 0u);
            FBase = AKey;
            FSeconds[0] = coded;
            FSparse.erase(AKey);
            return;
        }
    }
    if (AKey >= FBase && uint64_t(AKey) - FBase < FSeconds.size()) FSeconds[AKey - FBase] = 0;
    FSparse[AKey] = ACsvTime;
}

bool TCurveTimeIndex::fFindTime(uint32_t AKey, int64_t& ACsvTime) const {
    if (AKey >= FBase && uint64_t(AKey) - FBase < FSeconds.size()) {
        const uint32_t coded = FSeconds[AKey - FBase];
        if (coded != 0) {
            ACsvTime = (int64_t(coded) - 1) * 1000;
            return true;
        }
    }
    const auto it = FSparse.find(AKey);
    if (it == FSparse.end()) return false;
    ACsvTime = it->second;
    return true;
}

void TCurveTimeIndex::pClear() {
    FSeconds.clear();
    FSeconds.shrink_to_fit();
    FSparse.clear();
    FBase = 0;
}

size_t TCurveTimeIndex::fMemoryBytes() const {
    return FSeconds.capacity() * sizeof(uint32_t) + FSparse.size() * 48;
}

QString fCurveTimeLabel(const TCurveTimeIndex& ATimes, double AKey) {
    if (!(AKey >= 0.0) || AKey > 4294967295.0 || AKey != std::floor(AKey)) return QString();
    int64_t t = 0;
    if (!ATimes.fFindTime(uint32_t(AKey), t)) return QString();
    char buf[40];
    const int n = FormatCsvTime(t, buf);
    QString s = QString::fromLatin1(buf, n);
    const int blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0) s[blank] = QLatin1Char('\n');
    return s;
}

// ---------------------------------------------------------------------------------------------
// TSampleTimeTicker

double TSampleTimeTicker::getTickStep(const QCPRange& ARange) {
    const double step = QCPAxisTicker::getTickStep(ARange);
    return step < 1.0 ? 1.0 : std::ceil(step);
}

QString TSampleTimeTicker::getTickLabel(double ATick, const QLocale&, QChar, int) {
    return FTimes ? fCurveTimeLabel(*FTimes, ATick) : QString();
}

// ---------------------------------------------------------------------------------------------
// TCurveGraph

void TCurveGraph::getOptimizedLineData(QVector<QCPGraphData>* ALineData,
                                       const QCPGraphDataContainer::const_iterator& ABegin,
                                       const QCPGraphDataContainer::const_iterator& AEnd) const {
    QCPAxis* keyAxis = mKeyAxis.data();
    if (!ALineData || !keyAxis || ABegin == AEnd || !mAdaptiveSampling ||
        keyAxis->scaleType() != QCPAxis::stLinear || keyAxis->rangeReversed() ||
        keyAxis->orientation() != Qt::Horizontal) {
        QCPGraph::getOptimizedLineData(ALineData, ABegin, AEnd);
        return;
    }
    const double span =
        qAbs(keyAxis->coordToPixel((AEnd - 1)->key) - keyAxis->coordToPixel(ABegin->key));
    const qsizetype count = AEnd - ABegin;
    if (double(count) < 2.0 * span + 2.0) {  // fewer than two points a pixel: draw them all
        QCPGraph::getOptimizedLineData(ALineData, ABegin, AEnd);
        return;
    }
    ALineData->clear();
    ALineData->reserve(qsizetype(span) * 4 + 8);
    // Block extremes of the store are used only when the graph still shows that store.
    const TCurveDataContainer* store =
        FStore && mDataContainer.data() == static_cast<QCPGraphDataContainer*>(FStore.data())
            ? FStore.data()
            : nullptr;
    const auto storeBegin = store ? store->constBegin() : ABegin;
    const auto keyLess = [](const QCPGraphData& d, double k) { return d.key < k; };
    auto it = ABegin;
    while (it != AEnd) {
        // The column of this point ends where the next pixel starts.
        const double columnEnd =
            keyAxis->pixelToCoord(std::floor(keyAxis->coordToPixel(it->key)) + 1.0);
        // Columns hold few points each: search forward in growing steps, then bisect.
        qsizetype step = 1;
        auto lo = it + 1;  // everything before lo lies in the column
        auto hi = lo;
        while (hi != AEnd && hi->key < columnEnd) {
            lo = hi + 1;
            hi = AEnd - hi > step ? hi + step : AEnd;
            step *= 2;
        }
        const auto next = std::lower_bound(lo, hi, columnEnd, keyLess);
        if (next - it == 1) {
            ALineData->append(*it);
        } else {
            auto minIt = it, maxIt = it;
            if (store) {
                size_t minPos = 0, maxPos = 0;
                store->pRangeExtremes(size_t(it - storeBegin), size_t(next - storeBegin), minPos,
                                      maxPos);
                minIt = storeBegin + qsizetype(minPos);
                maxIt = storeBegin + qsizetype(maxPos);
            } else {
                double minValue = it->value, maxValue = it->value;
                for (auto p = it + 1; p != next; ++p) {
                    const double v = p->value;
                    if (v < minValue) {
                        minValue = v;
                        minIt = p;
                    } else if (v > maxValue) {
                        maxValue = v;
                        maxIt = p;
                    }
                }
            }
            const auto last = next - 1;
            ALineData->append(*it);
            auto a = minIt < maxIt ? minIt : maxIt;
            auto b = minIt < maxIt ? maxIt : minIt;
            if (a != it) ALineData->append(*a);
            if (b != it && b != a && b != last) ALineData->append(*b);
            if (last != it && last != a) ALineData->append(*last);
        }
        it = next;
    }
}

// ---------------------------------------------------------------------------------------------
// TCurveChart

TCurveChart::TCurveChart(QWidget* AParent) : QCustomPlot(AParent) {
    setNotAntialiasedElements(QCP::aePlottables);
    setNoAntialiasingOnDrag(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    FReplotTimer.setSingleShot(true);
    connect(&FReplotTimer, &QTimer::timeout, this, &TCurveChart::OnReplotTimer);
}

QCPGraph* TCurveChart::fAddGraph(QCPAxis* AValueAxis, const PCurveDataContainer& AData) {
    auto* g = new TCurveGraph(xAxis, AValueAxis);
    g->setAdaptiveSampling(true);
    g->setData(AData.staticCast<QCPGraphDataContainer>());
    g->pSetStore(AData);
    FGraphs.push_back({g, AData});
    return g;
}

void TCurveChart::pSetGraphData(QCPGraph* AGraph, const PCurveDataContainer& AData) {
    for (TGraphData& d : FGraphs)
        if (d.Graph == AGraph) {
            d.Data = AData;
            AGraph->setData(AData.staticCast<QCPGraphDataContainer>());
            if (auto* cg = dynamic_cast<TCurveGraph*>(AGraph)) cg->pSetStore(AData);
            return;
        }
}

PCurveDataContainer TCurveChart::fGraphData(QCPGraph* AGraph) const {
    for (const TGraphData& d : FGraphs)
        if (d.Graph == AGraph) return d.Data;
    return {};
}

void TCurveChart::pRequestReplot() {
    FDirty = true;
    if (!FReplotTimer.isActive() && isVisible()) FReplotTimer.start(FReplotIntervalMs);
}

void TCurveChart::pReplotIfDirty(bool AEvenHidden) {
    if (!FDirty || !(AEvenHidden || isVisible())) return;
    FDirty = false;
    if (FAutoRange) pRescaleToData();
    ++FReplotCount;
    replot(QCustomPlot::rpQueuedRefresh);
}

void TCurveChart::OnReplotTimer() {
    pReplotIfDirty();
}

void TCurveChart::pRescaleToData() {
    bool hasKeys = false;
    QCPRange keys;
    struct TAxisRange {
        QCPAxis* Axis;
        QCPRange Range;
    };
    std::vector<TAxisRange> values;
    for (const TGraphData& d : FGraphs) {
        if (!d.Graph->visible() || !d.Data) continue;
        QCPRange k, v;
        if (!d.Data->fGetKeyRange(k)) continue;
        if (hasKeys) {
            keys.expand(k);
        } else {
            keys = k;
            hasKeys = true;
        }
        if (!d.Data->fGetValueRange(v)) continue;
        QCPAxis* axis = d.Graph->valueAxis();
        auto it = std::find_if(values.begin(), values.end(),
                               [axis](const TAxisRange& r) { return r.Axis == axis; });
        if (it == values.end())
            values.push_back({axis, v});
        else
            it->Range.expand(v);
    }
    if (!hasKeys) return;
    if (keys.size() < 1.0)
        xAxis->setRange(keys.lower - 1.0, keys.upper + 1.0);
    else
        xAxis->setRange(keys.lower, keys.upper);
    for (const TAxisRange& r : values) {
        const double span = r.Range.size();
        const double pad = span > 0.0 ? span * 0.05 : std::max(1.0, std::abs(r.Range.lower) * 0.05);
        r.Axis->setRange(r.Range.lower - pad, r.Range.upper + pad);
    }
}

void TCurveChart::showEvent(QShowEvent* AEvent) {
    QCustomPlot::showEvent(AEvent);
    if (FDirty && !FReplotTimer.isActive()) FReplotTimer.start(0);
}

void TCurveChart::mousePressEvent(QMouseEvent* AEvent) {
    FAutoRange = false;
    QCustomPlot::mousePressEvent(AEvent);
}

void TCurveChart::wheelEvent(QWheelEvent* AEvent) {
    FAutoRange = false;
    QCustomPlot::wheelEvent(AEvent);
}

void TCurveChart::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    FAutoRange = true;
    QCustomPlot::mouseDoubleClickEvent(AEvent);
    FDirty = true;
    pReplotIfDirty();
}

QColor fTColorToQColor(uint32_t AColor) {
    return QColor((AColor >> 16) & 0xFF, (AColor >> 8) & 0xFF, AColor & 0xFF);
}
