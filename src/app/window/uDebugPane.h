#pragma once
// The debug pane: coloured plain-text lines, appended in batches by a timer so that a stream of
// lines (a fast meter logs every sample) costs one document update per batch instead of one
// repaint per line. The pane keeps its own list of lines and colours, which is what it saves.

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <vector>

#include "uBaseDef.h"

class TDebugPane : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TDebugPane(QWidget* AParent = nullptr);

    struct TLine {
        TColor Color = 0;
        QString Text;
    };

    // Queues one line; it reaches the document at the next flush.
    void AppendLine(TColor AColor, const QString& AText);
    // Lines held (shown or waiting).
    int LineCount() const { return int(FLines.size()); }
    int PendingCount() const { return int(FLines.size()) - FShownCount; }
    const std::vector<TLine>& Lines() const { return FLines; }
    void Clear();
    // Moves every waiting line into the document in one edit.
    void Flush();
    // The lines as Rich Text Format, one paragraph per line in its colour (the debug file form).
    QByteArray ToRtf() const;

    // Flush period; tests and callers may change it.
    void SetFlushInterval(int AMs) { FFlushTimer.setInterval(AMs); }
    int FlushInterval() const { return FFlushTimer.interval(); }
    // Number of document updates made so far (one per non-empty flush).
    int FlushCount() const { return FFlushCount; }

    static constexpr int DefaultFlushIntervalMs = 200;

signals:
    // A batch of ALines lines reached the document.
    void Flushed(int ALines);

private:
    std::vector<TLine> FLines;
    int FShownCount = 0;
    int FFlushCount = 0;
    QTimer FFlushTimer;
};
