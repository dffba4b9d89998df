/*
 * AppendLine stores each line in FLines and starts the single-shot timer when it is idle. Flush
 * writes the lines from FShownCount onward into the document in one edit block, then advances
 * FShownCount. ToRtf renders the whole FLines list, including lines not yet flushed, and Clear
 * drops both the list and the document.
 */
#include "uDebugPane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <map>

TDebugPane::TDebugPane(QWidget* AParent) : QPlainTextEdit(AParent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont f = font();
    f.setPointSize(11);
    setFont(f);
    FFlushTimer.setInterval(DefaultFlushIntervalMs);
    // Single-shot, and not restarted by later appends, so a line waits at most one interval after
    // the first line of its batch.
    FFlushTimer.setSingleShot(true);
    connect(&FFlushTimer, &QTimer::timeout, this, &TDebugPane::Flush);
}

void TDebugPane::AppendLine(TColor AColor, const QString& AText) {
    FLines.push_back({AColor, AText});
    if (!FFlushTimer.isActive()) FFlushTimer.start();
}

void TDebugPane::Clear() {
    FFlushTimer.stop();
    FLines.clear();
    FShownCount = 0;
    clear();
}

void TDebugPane::Flush() {
    FFlushTimer.stop();
    // With nothing waiting, no flush is counted and Flushed is not emitted.
    if (FShownCount >= int(FLines.size())) return;
    QScrollBar* bar = verticalScrollBar();
    // Only a view already at the bottom follows the new text; a view scrolled up stays put.
    const bool atEnd = bar->value() >= bar->maximum();

    QTextCursor cur(document());
    cur.movePosition(QTextCursor::End);
    cur.beginEditBlock();
    QTextCharFormat fmt;
    for (int i = FShownCount; i < int(FLines.size()); ++i) {
        const TLine& line = FLines[size_t(i)];
        // A block break goes before every line except the pane's first, so the document never
        // starts with an empty block.
        if (i > 0) cur.insertBlock();
        const TColor c = line.Color;
        // Bits 16 to 23 are red, 8 to 15 green and 0 to 7 blue: 0xFF8000 gives (255, 128, 0).
        fmt.setForeground(QColor(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF)));
        cur.insertText(line.Text, fmt);
    }
    cur.endEditBlock();
    const int added = int(FLines.size()) - FShownCount;
    FShownCount = int(FLines.size());
    ++FFlushCount;
    if (atEnd) bar->setValue(bar->maximum());
    emit Flushed(added);
}

QByteArray TDebugPane::ToRtf() const {
    // Colour table in order of first use; \cf indexes start at 1 (0 is the default colour).
    std::map<TColor, int> colorIndex;
    QByteArray table;
    for (const TLine& l : FLines) {
        if (colorIndex.count(l.Color)) continue;
        // The first colour met becomes \cf1 and the next new one \cf2; a colour already met reuses
        // its index.
        const int idx = int(colorIndex.size()) + 1;
        colorIndex[l.Color] = idx;
        table += QStringLiteral("\\red%1\\green%2\\blue%3;")
                     .arg((l.Color >> 16) & 0xFF)
                     .arg((l.Color >> 8) & 0xFF)
                     .arg(l.Color & 0xFF)
                     .toLatin1();
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil Sans;}}{\\colortbl ;" +
                     table + "}\n\\fs22 ";
    for (const TLine& l : FLines) {
        out += "\\cf" + QByteArray::number(colorIndex[l.Color]) + ' ';
        for (QChar ch : l.Text) {
            const ushort u = ch.unicode();
            if (u == '\\' || u == '{' || u == '}') {
                out += '\\';
                out += char(u);
            } else if (u >= 0x20 && u < 0x80) {
                out += char(u);
            } else if (u < 0x20) {
                // Control characters such as tabs become spaces.
                out += ' ';
            } else {
                // RTF control words take a signed 16-bit number; '?' is the fallback character.
                out += "\\u" + QByteArray::number(int(short(u))) + '?';
            }
        }
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}
