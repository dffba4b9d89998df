#include "uCurveData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "uCsvDef.h"

// ---------------------------------------------------------------------------------------------
// Time labels

QString fCurveTimeLabel(const TSampleStore& AStore, double AKey) {
    if (!(AKey >= 0.0) || AKey > 4294967295.0 || AKey != std::floor(AKey)) return QString();
    int64_t t = 0;
    if (!AStore.fFindTime(uint32_t(AKey), t)) return QString();
    char buf[40];
    const int n = FormatCsvTime(t, buf);
    QString s = QString::fromLatin1(buf, n);
    const int blank = s.indexOf(QLatin1Char(' '));
    if (blank >= 0) s[blank] = QLatin1Char('\n');
    return s;
}

double TSampleTimeTicker::getTickStep(const QCPRange& ARange) {
    const double step = QCPAxisTicker::getTickStep(ARange);
    return step < 1.0 ? 1.0 : std::ceil(step);
}

QString TSampleTimeTicker::getTickLabel(double ATick, const QLocale&, QChar, int) {
    return FSamples ? fCurveTimeLabel(FSamples->Store(), ATick) : QString();
}

// ---------------------------------------------------------------------------------------------
// TChannelCurve

namespace {

// Part of the segment AFrom-ATo inside ARect (Liang-Barsky); false when none is.
bool ClipLine(QPointF& AFrom, QPointF& ATo, const QRectF& ARect) {
    const double dx = ATo.x() - AFrom.x(), dy = ATo.y() - AFrom.y();
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {AFrom.x() - ARect.left(), ARect.right() - AFrom.x(),
                         AFrom.y() - ARect.top(), ARect.bottom() - AFrom.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const QPointF from = AFrom;
    AFrom = QPointF(from.x() + t0 * dx, from.y() + t0 * dy);
    ATo = QPointF(from.x() + t1 * dx, from.y() + t1 * dy);
    return true;
}

// A run is drawn as one rectangle over several columns while the part they share is at least
// this share of the tallest of them; the rest of each column is drawn on its own.
constexpr int kShareNum = 3;
constexpr int kShareDen = 4;

}  // namespace

TChannelCurve::TChannelCurve(QCPAxis* AKeyAxis, QCPAxis* AValueAxis)
    : QCPAbstractPlottable(AKeyAxis, AValueAxis) {}

double TChannelCurve::selectTest(const QPointF&, bool, QVariant*) const {
    return -1.0;
}

QCPRange TChannelCurve::getKeyRange(bool& AFoundRange, QCP::SignDomain) const {
    QCPRange r;
    AFoundRange = FSeries && FSeries->fKeyRange(r.lower, r.upper);
    return r;
}

QCPRange TChannelCurve::getValueRange(bool& AFoundRange, QCP::SignDomain, const QCPRange&) const {
    QCPRange r;
    AFoundRange = FSeries && FSeries->fValueRange(r.lower, r.upper);
    return r;
}

void TChannelCurve::drawLegendIcon(QCPPainter* APainter, const QRectF& ARect) const {
    applyDefaultAntialiasingHint(APainter);
    APainter->setPen(mPen);
    APainter->drawLine(QLineF(ARect.left(), ARect.center().y(), ARect.right() + 1,
                              ARect.center().y()));
}

void TChannelCurve::draw(QCPPainter* APainter) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!FSeries || !keyAxis || !valueAxis || mPen.style() == Qt::NoPen) return;
    if (keyAxis->orientation() != Qt::Horizontal || keyAxis->rangeReversed() ||
        keyAxis->scaleType() != QCPAxis::stLinear)
        return;
    const QRect clip = clipRect();
    if (clip.width() <= 0 || clip.height() <= 0) return;
    // Column k (pixel clip.left() + k) holds the keys FBounds[k] .. FBounds[k + 1] - 1: those
    // whose pixel position falls into it.
    const int width = clip.width();
    FBounds.resize(size_t(width) + 1);
    for (int k = 0; k <= width; ++k) {
        const double key = std::ceil(keyAxis->pixelToCoord(clip.left() + k));
        FBounds[size_t(k)] =
            key > 0.0 ? int64_t(std::min(key, double(TChannelSeries::kKeyEnd))) : 0;
    }
    const uint64_t bound = FSeries->fPointBound(FBounds.front(), FBounds.back());
    if (bound <= 2 * uint64_t(width) + 2)
        pDrawPoints(APainter, clip, FBounds.front(), FBounds.back());
    else
        pDrawColumns(APainter, clip);
}

void TChannelCurve::pDrawPoints(QCPPainter* APainter, const QRect& AClip, int64_t ALower,
                                int64_t AUpper) {
    FPoints.clear();
    FSeries->pPoints(ALower, AUpper, FPoints, true);
    if (FPoints.size() < 2) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    const QRectF area = QRectF(AClip).adjusted(-2, -2, 2, 2);
    QVector<QLineF> lines;
    lines.reserve(qsizetype(FPoints.size()));
    QPointF prev(keyAxis->coordToPixel(FPoints[0].Key), valueAxis->coordToPixel(FPoints[0].Value));
    for (size_t i = 1; i < FPoints.size(); ++i) {
        const QPointF next(keyAxis->coordToPixel(FPoints[i].Key),
                           valueAxis->coordToPixel(FPoints[i].Value));
        QPointF a = prev, b = next;
        if (ClipLine(a, b, area)) lines.append(QLineF(a, b));
        prev = next;
    }
    applyDefaultAntialiasingHint(APainter);
    APainter->setPen(mPen);
    APainter->setBrush(Qt::NoBrush);
    APainter->drawLines(lines);
}

void TChannelCurve::pDrawColumns(QCPPainter* APainter, const QRect& AClip) {
    FSeries->pSummarise(FBounds, FColumns);
    QCPAxis* valueAxis = mValueAxis.data();
    const double lowest = AClip.top() - 1, highest = AClip.bottom() + 1;
    const auto row = [&](float AValue) {
        double y = valueAxis->coordToPixel(double(AValue));
        if (!(y >= lowest)) y = lowest;
        if (y > highest) y = highest;
        return int(std::floor(y));
    };
    const size_t n = FColumns.size();
    // Pixel rows of each column's run (none when top > bottom).
    std::vector<int> top(n, 1), bottom(n, 0);
    QVector<QLineF> joins;
    size_t prev = n;
    int prevLast = 0;
    for (size_t j = 0; j < n; ++j) {
        const TCurveColumn& c = FColumns[j];
        if (c.Count == 0) continue;
        const int a = row(c.Min), b = row(c.Max);
        top[j] = std::min(a, b);
        bottom[j] = std::max(a, b);
        const int first = row(c.First);
        if (prev != n) {
            if (prev + 1 == j) {
                // The line between neighbouring columns turns at half its height.
                const int mid = (prevLast + first) >> 1;
                top[prev] = std::min(top[prev], mid);
                bottom[prev] = std::max(bottom[prev], mid);
                top[j] = std::min(top[j], mid);
                bottom[j] = std::max(bottom[j], mid);
            } else {
                joins.append(QLineF(AClip.left() + int(prev), prevLast, AClip.left() + int(j),
                                    first));
            }
        }
        prev = j;
        prevLast = row(c.Last);
    }
    const QColor color = mPen.color();
    size_t i = 0;
    while (i < n) {
        if (top[i] > bottom[i]) {
            ++i;
            continue;
        }
        // Columns that share most of their run are drawn as one rectangle and their ends.
        int shareTop = top[i], shareBottom = bottom[i], tallest = bottom[i] - top[i] + 1;
        size_t j = i + 1;
        for (; j < n && top[j] <= bottom[j]; ++j) {
            const int t = std::max(shareTop, top[j]), b = std::min(shareBottom, bottom[j]);
            const int tall = std::max(tallest, bottom[j] - top[j] + 1);
            if ((b - t + 1) * kShareDen < tall * kShareNum) break;
            shareTop = t;
            shareBottom = b;
            tallest = tall;
        }
        const int x = AClip.left() + int(i);
        if (j - i == 1) {
            APainter->fillRect(QRect(x, top[i], 1, bottom[i] - top[i] + 1), color);
        } else {
            APainter->fillRect(QRect(x, shareTop, int(j - i), shareBottom - shareTop + 1), color);
            for (size_t k = i; k < j; ++k) {
                const int xk = AClip.left() + int(k);
                if (top[k] < shareTop)
                    APainter->fillRect(QRect(xk, top[k], 1, shareTop - top[k]), color);
                if (bottom[k] > shareBottom)
                    APainter->fillRect(QRect(xk, shareBottom + 1, 1, bottom[k] - shareBottom),
                                       color);
            }
        }
        i = j;
    }
    if (!joins.isEmpty()) {
        applyDefaultAntialiasingHint(APainter);
        APainter->setPen(mPen);
        APainter->drawLines(joins);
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

TChannelCurve* TCurveChart::fAddCurve(QCPAxis* AValueAxis,
                                      std::shared_ptr<const TChannelSeries> ASeries) {
    auto* curve = new TChannelCurve(xAxis, AValueAxis);
    curve->pSetSeries(std::move(ASeries));
    FCurves.push_back(curve);
    return curve;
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
    for (const TChannelCurve* c : FCurves) {
        if (!c->visible() || !c->Series()) continue;
        QCPRange k, v;
        if (!c->Series()->fKeyRange(k.lower, k.upper)) continue;
        if (hasKeys) {
            keys.expand(k);
        } else {
            keys = k;
            hasKeys = true;
        }
        if (!c->Series()->fValueRange(v.lower, v.upper)) continue;
        QCPAxis* axis = c->valueAxis();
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
