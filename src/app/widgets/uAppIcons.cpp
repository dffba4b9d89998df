/*
 * Draws the application's icons in code. Each is a painting routine in 24 x 24 grid units, which
 * MakeIcon renders into transparent 24- and 48-pixel pixmaps of one QIcon. fMeterStateImages
 * builds a list whose positions are the meter states. fToolButtonImage picks a drawing by exact
 * button name, and fPictureIcon wraps a picture function such as a run-data view's. The dot,
 * sheet, disk, play triangle and square helpers are shared by several icons.
 */
#include "uAppIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {
using TDraw = std::function<void(QPainter&)>;

// Icons are drawn on a 24 x 24 grid and rendered at two sizes for sharp high-DPI output.
QIcon MakeIcon(const TDraw& ADraw) {
    QIcon icon;
    // Both sizes go into one icon so that Qt can pick the pixmap nearest to the size it needs.
    for (int size : {24, 48}) {
        QPixmap pm(size, size);
        // A new QPixmap has undefined contents, and the drawings cover only part of the grid, so
        // it is cleared to transparent first.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawing code keeps 24-unit coordinates and the scale maps them to the pixmap: at 48
        // pixels the factor is 2, so a 1.2 pen draws 2.4 pixels wide.
        p.scale(size / 24.0, size / 24.0);
        ADraw(p);
        // The painter is ended before the pixmap is added to the icon, so the drawing is finished
        // when the pixmap is copied in.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// The default QColor is invalid, which means no mark; a valid AMark adds two vertical bars over
// the dot.
QIcon Dot(const QColor& AColor, const QColor& AMark = QColor()) {
    return MakeIcon([=](QPainter& p) {
        p.setPen(QPen(AColor.darker(150), 1.2));
        p.setBrush(AColor);
        p.drawEllipse(QRectF(4, 4, 16, 16));
        if (AMark.isValid()) {
            p.setPen(QPen(AMark, 2));
            p.drawLine(QPointF(9, 8), QPointF(9, 16));
            p.drawLine(QPointF(15, 8), QPointF(15, 16));
        }
    });
}

// A page with its top-right corner cut off and three lines in AColor at y 10, 14 and 18.
void Sheet(QPainter& p, const QColor& AColor) {
    QPainterPath path;
    path.moveTo(5, 2);
    path.lineTo(15, 2);
    path.lineTo(20, 7);
    path.lineTo(20, 22);
    path.lineTo(5, 22);
    path.closeSubpath();
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.setPen(QPen(AColor, 1.6));
    for (int y = 10; y <= 18; y += 4) p.drawLine(QPointF(8, y), QPointF(17, y));
}

// save and restore keep the translation local, so sbSaveAll can draw two disks at different
// offsets in one icon.
void Disk(QPainter& p, qreal dx, qreal dy) {
    p.save();
    p.translate(dx, dy);
    p.setPen(QPen(QColor(20, 50, 110), 1.2));
    p.setBrush(QColor(60, 110, 190));
    p.drawRoundedRect(QRectF(3, 3, 16, 16), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 10, 6));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(6, 12, 10, 7));
    p.restore();
}

// dx shifts the triangle horizontally, which lets sbRunAll place two of them side by side.
void Play(QPainter& p, qreal dx, const QColor& c) {
    QPainterPath tri;
    tri.moveTo(5 + dx, 4);
    tri.lineTo(5 + dx, 20);
    tri.lineTo(18 + dx, 12);
    tri.closeSubpath();
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawPath(tri);
}

void Square(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    p.drawRoundedRect(r, 1.5, 1.5);
}
}  // namespace

QList<QIcon> fMeterStateImages() {
    QList<QIcon> list;
    // An entry's position in this list is the state index that its comment names, so inserting an
    // entry shifts every later state.
    list << MakeIcon([](QPainter& p) {  // 0 update mode: a downward arrow into a chip
        Square(p, QRectF(4, 14, 16, 7), QColor(255, 165, 0));
        p.setPen(QPen(QColor(160, 90, 0), 2.4));
        p.drawLine(QPointF(12, 2), QPointF(12, 11));
        p.drawLine(QPointF(8, 7), QPointF(12, 11));
        p.drawLine(QPointF(16, 7), QPointF(12, 11));
    });
    list << Dot(QColor(40, 170, 60));             // 1 ready
    list << Dot(QColor(220, 40, 40));             // 2 acquiring
    list << Dot(QColor(240, 200, 30));            // 3 run state 2
    list << Dot(QColor(220, 40, 40), Qt::white);  // 4 acquiring at high speed
    list << Dot(QColor(160, 160, 160));           // 5 unused
    list << MakeIcon([](QPainter& p) { Sheet(p, QColor(30, 140, 60)); });  // 6 CSV page
    return list;
}

QIcon fToolButtonImage(const QString& AName) {
    const QColor green(40, 160, 60), red(210, 40, 40), blue(40, 90, 180);
    if (AName == QLatin1String("sbExit"))
        return MakeIcon([=](QPainter& p) {
            p.setPen(QPen(QColor(90, 90, 90), 1.6));
            p.setBrush(QColor(235, 225, 200));
            p.drawRect(QRectF(3, 3, 11, 18));
            p.setPen(QPen(red, 2.4));
            p.drawLine(QPointF(9, 12), QPointF(21, 12));
            p.drawLine(QPointF(17, 8), QPointF(21, 12));
            p.drawLine(QPointF(17, 16), QPointF(21, 12));
        });
    if (AName == QLatin1String("sbOpenCSVFile"))
        return MakeIcon([=](QPainter& p) {
            Sheet(p, green);
            p.setPen(QPen(green.darker(130), 2.2));
            p.drawLine(QPointF(16, 14), QPointF(22, 14));
            p.drawLine(QPointF(19, 11), QPointF(19, 17));
        });
    if (AName == QLatin1String("sbCloseCsvFile"))
        return MakeIcon([=](QPainter& p) {
            Sheet(p, green);
            p.setPen(QPen(red, 2.2));
            p.drawLine(QPointF(15, 12), QPointF(21, 18));
            p.drawLine(QPointF(21, 12), QPointF(15, 18));
        });
    if (AName == QLatin1String("sbOpen"))
        return MakeIcon([](QPainter& p) {
            p.setPen(QPen(QColor(150, 110, 20), 1.2));
            p.setBrush(QColor(250, 210, 90));
            p.drawRect(QRectF(2, 6, 17, 14));
            QPainterPath flap;
            flap.moveTo(5, 11);
            flap.lineTo(22, 11);
            flap.lineTo(19, 20);
            flap.lineTo(2, 20);
            flap.closeSubpath();
            p.setBrush(QColor(255, 230, 140));
            p.drawPath(flap);
        });
    if (AName == QLatin1String("sbSave")) return MakeIcon([](QPainter& p) { Disk(p, 1, 1); });
    if (AName == QLatin1String("sbSaveAll"))
        return MakeIcon([](QPainter& p) {
            Disk(p, -1, -1);
            Disk(p, 3, 3);
        });
    if (AName == QLatin1String("sbRun")) return MakeIcon([=](QPainter& p) { Play(p, 1, green); });
    if (AName == QLatin1String("sbRunAll"))
        return MakeIcon([=](QPainter& p) {
            // Squeezes x by 0.8 so that two triangles fit in the grid: the one at offset 9 spans
            // 14 to 27 and ends up from 11.2 to 21.6.
            p.scale(0.8, 1);
            Play(p, -2, green);
            Play(p, 9, green);
        });
    if (AName == QLatin1String("sbStop"))
        return MakeIcon([=](QPainter& p) { Square(p, QRectF(5, 5, 14, 14), red); });
    if (AName == QLatin1String("sbStopAll"))
        return MakeIcon([=](QPainter& p) {
            Square(p, QRectF(2, 6, 9, 12), red);
            Square(p, QRectF(13, 6, 9, 12), red);
        });
    if (AName == QLatin1String("sbSetup"))
        return MakeIcon([](QPainter& p) {
            // The origin moves to the centre. Each of the eight teeth is drawn upright and the
            // painter turns 45 degrees, so after the loop it has made a full turn and the circles
            // below are drawn unrotated.
            p.translate(12, 12);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(110, 110, 120));
            for (int i = 0; i < 8; ++i) {
                p.drawRect(QRectF(-2, -10.5, 4, 5));
                p.rotate(45);
            }
            p.drawEllipse(QPointF(0, 0), 7.5, 7.5);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(0, 0), 3, 3);
        });
    if (AName == QLatin1String("sbCalibration"))
        return MakeIcon([=](QPainter& p) {
            p.setPen(QPen(QColor(70, 70, 70), 1.4));
            p.setBrush(QColor(250, 250, 235));
            // Qt pie angles are in sixteenths of a degree: a span of 180 * 16 from 0 is the upper
            // half of the dial.
            p.drawPie(QRectF(2, 4, 20, 20), 0, 180 * 16);
            // Ticks at 20, 55, 90, 125 and 160 degrees, each running from radius 7 to 9.5 around
            // the pivot at (12, 14).
            for (int a = 20; a <= 160; a += 35) {
                QLineF tick = QLineF::fromPolar(9.5, a).translated(12, 14);
                QLineF inner = QLineF::fromPolar(7, a).translated(12, 14);
                p.drawLine(inner.p2(), tick.p2());
            }
            p.setPen(QPen(red, 2));
            // The needle points at 55 degrees, along the second tick, from the same pivot.
            p.drawLine(QLineF::fromPolar(8, 55).translated(12, 14));
        });
    if (AName == QLatin1String("sbDownload"))
        return MakeIcon([=](QPainter& p) {
            p.setPen(QPen(blue, 2.6));
            p.drawLine(QPointF(12, 2), QPointF(12, 15));
            p.drawLine(QPointF(6, 10), QPointF(12, 16));
            p.drawLine(QPointF(18, 10), QPointF(12, 16));
            p.setPen(QPen(QColor(90, 90, 90), 2.2));
            p.drawLine(QPointF(3, 20), QPointF(21, 20));
        });
    // Any name not matched above gets a null QIcon.
    return QIcon();
}

QIcon fAppIcon() {
    return MakeIcon([](QPainter& p) {
        p.setPen(QPen(QColor(20, 60, 120), 1));
        p.setBrush(QColor(40, 100, 180));
        p.drawRoundedRect(QRectF(1, 1, 22, 22), 4, 4);
        p.setPen(QPen(QColor(255, 120, 60), 2));
        p.drawPolyline(QPolygonF({{4, 16}, {8, 9}, {12, 13}, {16, 6}, {20, 10}}));
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // The 7-pixel label is scaled like the rest, so it fits in the 8-unit band along the
        // bottom.
        p.drawText(QRectF(1, 15, 22, 8), Qt::AlignCenter, QStringLiteral("ZOR8"));
    });
}

QIcon fPictureIcon(void (*APicture)(QPainter&)) {
    // A null picture pointer gives a null icon rather than a call through it.
    if (!APicture) return QIcon();
    return MakeIcon([APicture](QPainter& p) { APicture(p); });
}
