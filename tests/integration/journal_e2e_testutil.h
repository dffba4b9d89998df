#pragma once
// The real program's journals end to end: the simulated meter's count of samples sent as a
// clock, the files under Data/ before and after, the journals on disk, and the start that takes
// back what journals kept.

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <map>
#include <utility>
#include <vector>

#include "e2e_testutil.h"
#include "journal_testutil.h"

namespace journale2e {

using namespace e2etest;

// The samples the simulated meter's recording has sent so far (its `samples` word).
// The number after the last AWord in the simulated meter's log; -1 when there is none.
inline int LastNumberAfter(TSim& ASim, const QString& AWord) {
    const QString& log = ASim.LogSoFar();
    const qsizetype at = log.lastIndexOf(AWord);
    if (at < 0) return -1;
    const qsizetype from = at + AWord.size();
    qsizetype to = from;
    while (to < log.size() && log[to].isDigit()) ++to;
    return log.mid(from, to - from).toInt();
}

inline int SamplesSent(TSim& ASim) {
    if (!ASim.Control(QStringLiteral("sent"))) return -1;
    return LastNumberAfter(ASim, QStringLiteral("recording at sample "));
}

// Stops the meter's recording; the samples it sent (-1 when it did not stop).
inline int StopRecording(TSim& ASim) {
    if (!ASim.Control(QStringLiteral("stop"))) return -1;
    return LastNumberAfter(ASim, QStringLiteral("recording stopped after "));
}

// Runs the event loop for AMs (the test's own pace between two looks, never a wait for an
// outcome).
inline void Pause(int AMs) {
    QEventLoop loop;
    QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the meter's recording has sent at least ACount samples; the count then.
inline int WaitSamples(TSim& ASim, int ACount, int AMs = kFileMs) {
    const QDeadlineTimer deadline(AMs);
    int n = SamplesSent(ASim);
    while (n < ACount && !deadline.hasExpired()) {
        Pause(20);
        n = SamplesSent(ASim);
    }
    return n;
}

// What the meter had sent by when: each look at its count, taken once the answer came, so that
// the count is certain to have been sent by then.
class TSampleClock {
public:
    void Look(TSim& ASim) {
        const int n = SamplesSent(ASim);
        if (n >= 0) FLooks.emplace_back(QDateTime::currentMSecsSinceEpoch(), n);
    }
    // The samples certainly sent by AMs (milliseconds since the epoch).
    int SentBy(qint64 AMs) const {
        int n = 0;
        for (const auto& [t, c] : FLooks)
            if (t <= AMs) n = std::max(n, c);
        return n;
    }
    int Last() const { return FLooks.empty() ? 0 : FLooks.back().second; }

private:
    std::vector<std::pair<qint64, int>> FLooks;
};

// Every file under Data/ but the journals, with a digest of its bytes.
inline std::map<QString, QByteArray> DataSnapshot(const QString& ADir) {
    std::map<QString, QByteArray> out;
    const QDir data(QDir(ADir).filePath(QStringLiteral("Data")));
    QDirIterator it(data.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        out[data.relativeFilePath(path)] =
            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
    return out;
}

inline QString JournalDir(const TApp& AApp) {
    return AApp.Dir.filePath(QStringLiteral("Data/.journal"));
}

// The newest change of any journal, in milliseconds since the epoch; 0 when there is none.
inline qint64 LastJournalWrite(const TApp& AApp) {
    qint64 last = 0;
    for (const QString& path : journaltest::JournalFiles(JournalDir(AApp)))
        last = std::max(last, QFileInfo(path).lastModified().toMSecsSinceEpoch());
    return last;
}

// Starts the program again in its folder without a meter, answering the offer of what journals
// kept with AAnswer; the number of recordings it offered (-1 when it did not say).
inline int RestartAndRecover(TApp& AApp, const QString& AAnswer) {
    // The one before has ended: its process is reaped before another starts.
    if (AApp.P.state() != QProcess::NotRunning && !AApp.P.waitForFinished(kFileMs)) return -1;
    AApp.Out.clear();
    AApp.Seen = 0;
    if (!AApp.Start({}, {{"ZOR8_RECOVERY", AAnswer}})) return -2;
    static const QRegularExpression re(QStringLiteral("zor8-lab: recovery \\w+ (\\d+)"));
    const auto m = re.match(AApp.WaitOut(QStringLiteral("zor8-lab: recovery")));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

}  // namespace journale2e
