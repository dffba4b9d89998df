#include "uCurveData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "uAppDataDef.h"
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

// A run is drawn as one rectangle over several columns while the part they share is at least
// this share of the tallest of them; the rest of each column is drawn on its own.
constexpr int kShareNum = 3;
constexpr int kShareDen = 4;

}  // namespace

TChannelCurve::TChannelCurve(QCPAxis* AKeyAxis, QCPAxis* AValueAxis, TCurveCanvas* ACanvas)
    : QCPAbstractPlottable(AKeyAxis, AValueAxis), FCanvas(ACanvas) {}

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
    APainter->drawLine(
        QLineF(ARect.left(), ARect.center().y(), ARect.right() + 1, ARect.center().y()));
}

bool TChannelCurve::fCanvasDraws(const QCPPainter* APainter) const {
    return FCanvas && FCanvas->realVisibility() && mPen.style() == Qt::SolidLine &&
           mPen.color().alpha() == 255 && mPen.widthF() <= 1.0 &&
           APainter->deviceTransform().isIdentity();
}

bool TChannelCurve::fPrepareDense(const QRect& AArea) {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    FDense = false;
    FBounds.clear();
    if (!FSeries || !keyAxis || !valueAxis || mPen.style() == Qt::NoPen) return false;
    if (keyAxis->orientation() != Qt::Horizontal || keyAxis->rangeReversed() ||
        keyAxis->scaleType() != QCPAxis::stLinear)
        return false;
    const int width = AArea.width();
    if (width <= 0 || AArea.height() <= 0) return false;
    // Column k holds the keys FBounds[k] .. FBounds[k + 1] - 1: those whose pixel position falls
    // into it.
    FBounds.resize(size_t(width) + 1);
    for (int k = 0; k <= width; ++k) {
        const double key = std::ceil(keyAxis->pixelToCoord(AArea.left() + k));
        FBounds[size_t(k)] =
            key > 0.0 ? int64_t(std::min(key, double(TChannelSeries::kKeyEnd))) : 0;
    }
    FDense = FSeries->fPointBound(FBounds.front(), FBounds.back()) > 2 * uint64_t(width) + 2;
    return FDense;
}

bool TChannelCurve::fMakeRuns(const QRect& AArea, std::vector<int>& ATop,
                              std::vector<int>& ABottom) {
    if (!FDense || FBounds.size() != size_t(AArea.width()) + 1) return false;
    QCPAxis* valueAxis = mValueAxis.data();
    const int width = AArea.width(), height = AArea.height();
    FLow.assign(size_t(width), 0.0);
    FHigh.assign(size_t(width), -1.0);
    // Pixel y of a value (from the top of the area), kept within reach so that it stays a number.
    const double far = 4.0 * (height + 16);
    const auto y = [&](double AValue) {
        return std::clamp(valueAxis->coordToPixel(AValue) - AArea.top(), -far, height + far);
    };
    const auto widen = [&](int AColumn, double A, double B) {
        if (AColumn < 0 || AColumn >= width) return;
        double& lo = FLow[size_t(AColumn)];
        double& hi = FHigh[size_t(AColumn)];
        if (hi < lo) {
            lo = std::min(A, B);
            hi = std::max(A, B);
        } else {
            lo = std::min({lo, A, B});
            hi = std::max({hi, A, B});
        }
    };
    // The part of a line in each column it crosses (x from the left of the area, AX0 <= AX1).
    const auto line = [&](double AX0, double AY0, double AX1, double AY1) {
        if (AX1 < 0.0 || AX0 >= width) return;
        if (AX1 - AX0 < 1e-9) {
            widen(int(std::floor(AX0)), AY0, AY1);
            return;
        }
        const double slope = (AY1 - AY0) / (AX1 - AX0);
        const int c0 = std::max(0, int(std::floor(AX0)));
        const int c1 = std::min(width - 1, int(std::floor(AX1)));
        for (int c = c0; c <= c1; ++c) {
            const double a = std::max(AX0, double(c)), b = std::min(AX1, double(c + 1));
            widen(c, AY0 + (a - AX0) * slope, AY0 + (b - AX0) * slope);
        }
    };
    FSeries->pSummarise(FBounds, FColumns);
    size_t prev = FColumns.size();
    double prevLast = 0.0;
    for (size_t j = 0; j < FColumns.size(); ++j) {
        const TCurveColumn& c = FColumns[j];
        if (c.Count == 0) continue;
        const double first = y(c.First);
        widen(int(j), y(c.Min), y(c.Max));
        // Joined to the last point of the column before, through the columns between.
        if (prev != FColumns.size()) line(double(prev) + 0.5, prevLast, double(j) + 0.5, first);
        prev = j;
        prevLast = y(c.Last);
    }
    // A run less than a pixel high takes the one row at its middle, as a line drawn across the
    // column would; a taller one every row it passes. Runs outside the area are not drawn.
    ATop.assign(size_t(width), 1);
    ABottom.assign(size_t(width), 0);
    bool any = false;
    for (size_t c = 0; c < size_t(width); ++c) {
        const double lo = FLow[c], hi = FHigh[c];
        if (hi < lo) continue;
        int t, b;
        if (hi - lo < 1.0) {
            t = b = int(std::floor((lo + hi) / 2.0));
        } else {
            t = int(std::floor(lo));
            b = int(std::floor(hi));
        }
        if (b < 0 || t >= height) continue;
        ATop[c] = std::max(t, 0);
        ABottom[c] = std::min(b, height - 1);
        any = true;
    }
    return any;
}

void TChannelCurve::draw(QCPPainter* APainter) {
    const QRect area = clipRect();
    if (fPrepareDense(area)) {
        if (!fCanvasDraws(APainter)) pFillRuns(APainter, area);
    } else if (!FBounds.empty()) {  // few points on screen
        pDrawLines(APainter, area);
    }
}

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

}  // namespace

void TChannelCurve::pDrawLines(QCPPainter* APainter, const QRect& AArea) {
    FPoints.clear();
    FSeries->pPoints(FBounds.front(), FBounds.back(), FPoints, true);
    if (FPoints.size() < 2) return;
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    // Lines are cut to the area first, so that a point far outside stays a number the painter
    // can draw and the line keeps its slope.
    const QRectF area = QRectF(AArea).adjusted(-2, -2, 2, 2);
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

void TChannelCurve::pFillRuns(QCPPainter* APainter, const QRect& AArea) {
    if (!fMakeRuns(AArea, FTop, FBottom)) return;
    const QRect area = AArea;
    const QColor color = mPen.color();
    const size_t n = FTop.size();
    const int left = area.left(), top0 = area.top();
    size_t i = 0;
    while (i < n) {
        if (FTop[i] > FBottom[i]) {
            ++i;
            continue;
        }
        // Columns that share most of their run are drawn as one rectangle and their ends.
        int shareTop = FTop[i], shareBottom = FBottom[i], tallest = FBottom[i] - FTop[i] + 1;
        size_t j = i + 1;
        for (; j < n && FTop[j] <= FBottom[j]; ++j) {
            const int t = std::max(shareTop, FTop[j]), b = std::min(shareBottom, FBottom[j]);
            const int tall = std::max(tallest, FBottom[j] - FTop[j] + 1);
            if ((b - t + 1) * kShareDen < tall * kShareNum) break;
            shareTop = t;
            shareBottom = b;
            tallest = tall;
        }
        const int x = left + int(i);
        if (j - i == 1) {
            APainter->fillRect(QRect(x, top0 + FTop[i], 1, FBottom[i] - FTop[i] + 1), color);
        } else {
            APainter->fillRect(QRect(x, top0 + shareTop, int(j - i), shareBottom - shareTop + 1),
                               color);
            for (size_t k = i; k < j; ++k) {
                const int xk = left + int(k);
                if (FTop[k] < shareTop)
                    APainter->fillRect(QRect(xk, top0 + FTop[k], 1, shareTop - FTop[k]), color);
                if (FBottom[k] > shareBottom)
                    APainter->fillRect(
                        QRect(xk, top0 + shareBottom + 1, 1, FBottom[k] - shareBottom), color);
            }
        }
        i = j;
    }
}

// ---------------------------------------------------------------------------------------------
// TCurveCanvas

TCurveCanvas::TCurveCanvas(QCustomPlot* APlot, std::vector<TChannelCurve*>* ACurves)
    : QCPLayerable(APlot), FCurves(ACurves) {}

QRect TCurveCanvas::clipRect() const {
    return mParentPlot && mParentPlot->axisRect() ? mParentPlot->axisRect()->rect() : QRect();
}

namespace {

// What a canvas draws with. Charts are drawn one after the other on the main thread, so they all
// share one set, as large as the largest plot area drawn so far.
struct TCanvasScratch {
    std::vector<uint8_t> Pixels;  // column-major: the number of the curve that owns a pixel
    std::vector<int> Top, Bottom;
    QImage Image;
};

TCanvasScratch& CanvasScratch() {
    static TCanvasScratch scratch;
    return scratch;
}

}  // namespace

void TCurveCanvas::draw(QCPPainter* APainter) {
    const QRect area = clipRect();
    const int width = area.width(), height = area.height();
    if (width <= 0 || height <= 0) return;
    TCanvasScratch& s = CanvasScratch();
    if (s.Image.width() < width || s.Image.height() < height) {
        // Made and filled once, so that the memory it takes is taken now.
        s.Image = QImage(std::max(width, s.Image.width()), std::max(height, s.Image.height()),
                         QImage::Format_ARGB32_Premultiplied);
        s.Image.fill(0);
    }
    const size_t pixels = size_t(width) * size_t(height);
    if (s.Pixels.size() < pixels) s.Pixels.resize(pixels);
    std::fill(s.Pixels.begin(), s.Pixels.begin() + std::ptrdiff_t(pixels), uint8_t(0));
    // Colour of each curve number; 0 is no curve.
    std::vector<QRgb> palette{0};
    for (TChannelCurve* curve : *FCurves) {
        if (palette.size() == 256) break;
        if (!curve->realVisibility() || !curve->fCanvasDraws(APainter)) continue;
        if (!curve->fPrepareDense(area) || !curve->fMakeRuns(area, s.Top, s.Bottom)) continue;
        const uint8_t number = uint8_t(palette.size());
        palette.push_back(curve->pen().color().rgba() | 0xFF000000u);
        uint8_t* column = s.Pixels.data();
        for (size_t c = 0; c < s.Top.size(); ++c, column += height)
            if (s.Top[c] <= s.Bottom[c])
                std::fill(column + s.Top[c], column + s.Bottom[c] + 1, number);
    }
    if (palette.size() == 1) return;
    // Columns into rows, in tiles that stay in the cache.
    constexpr int kTile = 64;
    uchar* bits = s.Image.bits();
    const qsizetype stride = s.Image.bytesPerLine();
    for (int y0 = 0; y0 < height; y0 += kTile) {
        const int y1 = std::min(height, y0 + kTile);
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int x1 = std::min(width, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
                const uint8_t* from = s.Pixels.data() + size_t(x0) * size_t(height) + size_t(y);
                for (int x = x0; x < x1; ++x, from += height) row[x] = palette[*from];
            }
        }
    }
    APainter->drawImage(area.topLeft(), s.Image, QRect(0, 0, width, height));
}

// ---------------------------------------------------------------------------------------------
// TCurveChart

TCurveChart::TCurveChart(QWidget* AParent) : QCustomPlot(AParent) {
    FCanvas = new TCurveCanvas(this, &FCurves);
    setNotAntialiasedElements(QCP::aePlottables);
    setNoAntialiasingOnDrag(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    FReplotTimer.setSingleShot(true);
    connect(&FReplotTimer, &QTimer::timeout, this, &TCurveChart::OnReplotTimer);
}

TChannelCurve* TCurveChart::fAddCurve(QCPAxis* AValueAxis,
                                      std::shared_ptr<const TChannelSeries> ASeries) {
    auto* curve = new TChannelCurve(xAxis, AValueAxis, FCanvas);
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

void TCurveChart::pInitAxes(QCPTextElement*& AFoot, std::shared_ptr<const TCurveSamples> ASamples,
                            bool ARightAxis) {
    if (!AFoot) {
        plotLayout()->insertRow(plotLayout()->rowCount());
        AFoot = new QCPTextElement(this, gComponentTitleName.ChartFootTitle);
        AFoot->setTextColor(Qt::black);
        plotLayout()->addElement(plotLayout()->rowCount() - 1, 0, AFoot);
    }
    legend->setVisible(false);
    xAxis->setLabel(QStringLiteral(" "));
    xAxis->setBasePen(QPen(Qt::black));
    xAxis->setTicker(QSharedPointer<TSampleTimeTicker>::create(std::move(ASamples)));
    yAxis->setTickLabelColor(Qt::blue);
    yAxis->setLabel(gComponentTitleName.ChartLeftTitle);
    yAxis->setLabelColor(Qt::blue);
    yAxis2->setVisible(ARightAxis);
    if (!ARightAxis) return;
    yAxis2->setTickLabelColor(Qt::red);
    yAxis2->setLabel(gComponentTitleName.ChartRigthTitle);
    yAxis2->setLabelColor(Qt::red);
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
