/*
 * Lists the run-data views as a fixed table and answers lookups over it: the whole table in order,
 * the row of a screen mode, and a row's tool-button name. Each row pairs a screen mode with a
 * picture drawn in 24-unit coordinates, a hint function and a factory that makes the view as a
 * child of the page. The table's order, not its screen modes, sets the toolbar and view-list
 * order, so Digit (mode 3) comes before Grid (mode 2).
 */
#include "uRunDataViewKinds.h"

#include <QPainter>
#include <QPainterPath>

#include "uAppDataDef.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"

namespace {

// Axes along the left and bottom edges with two polylines above them, all inside the 24 x 24 grid
// that the icon maker scales.
void PictureLine(QPainter& p) {
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.drawLine(QPointF(3, 3), QPointF(3, 21));
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    p.setPen(QPen(QColor(210, 40, 40), 1.8));
    p.drawPolyline(QPolygonF({{4, 16}, {8, 10}, {12, 13}, {16, 6}, {21, 9}}));
    p.setPen(QPen(QColor(40, 90, 180), 1.8));
    p.drawPolyline(QPolygonF({{4, 19}, {9, 17}, {13, 18}, {17, 14}, {21, 15}}));
}

void PictureDigit(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(1, 5, 22, 14), 2, 2);
    // The 11-pixel size is in grid units too: through MakeIcon's scaled painter it becomes 22
    // pixels at the 48-pixel rendering.
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(90, 240, 90));
    p.drawText(QRectF(1, 5, 22, 14), Qt::AlignCenter, QStringLiteral("88"));
}

void PictureGrid(QPainter& p) {
    p.setPen(QPen(QColor(80, 80, 80), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3, 4, 18, 16));
    p.fillRect(QRectF(3.6, 4.6, 16.8, 4), QColor(180, 200, 230));
    for (qreal y : {8.5, 12.5, 16.5}) p.drawLine(QPointF(3, y), QPointF(21, y));
    for (qreal x : {9.0, 15.0}) p.drawLine(QPointF(x, 4), QPointF(x, 20));
}

// Each hint reads the prompt text when called, not when the table is built, so a language change
// shows the next time a hint is asked for.
QString HintLine() {
    return gHintPrompt.sbRunDataLine;
}
QString HintDigit() {
    return gHintPrompt.sbRunDataDigit;
}
QString HintGrid() {
    return gHintPrompt.sbRunDataGrid;
}

// A new view: its row here, with its include above, its picture and its hint (a function that
// returns fLangText(zh, en, fr), or a field of THintPrompt as these).
const TRunDataViewKind cRunDataViewKinds[] = {
    {1, "Line", &HintLine, &PictureLine, &fMakeRunDataView<TFrameZOR8RunDataLine>},
    {3, "Digit", &HintDigit, &PictureDigit, &fMakeRunDataView<TFrameZOR8RunDataDigit>},
    {2, "Grid", &HintGrid, &PictureGrid, &fMakeRunDataView<TFrameZOR8RunDataGrid>},
};

}  // namespace

// A span over the static array, valid for the life of the program.
std::span<const TRunDataViewKind> fRunDataViewKinds() {
    return cRunDataViewKinds;
}

// Linear search in table order: the first row with that mode wins, and nullptr means no view shows
// the mode.
const TRunDataViewKind* fFindRunDataViewKind(int AScreenMode) {
    for (const TRunDataViewKind& k : cRunDataViewKinds)
        if (k.ScreenMode == AScreenMode) return &k;
    return nullptr;
}

// The row named "Line" gives "sbRunDataLine"; QLatin1String reads Name byte by byte, so it must be
// Latin-1.
QString fRunDataButtonName(const TRunDataViewKind& AKind) {
    return QStringLiteral("sbRunData") + QLatin1String(AKind.Name);
}
