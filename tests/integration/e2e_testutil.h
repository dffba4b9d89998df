#pragma once
// The real program against simulated meters: processes whose output is searched, the program in
// a folder of its own, and the rows of the files it writes, checked against the simulated
// meter's values.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace e2etest {

constexpr int kStartMs = 60000;  // detection of a meter, first check, start of a recording
constexpr int kFileMs = 30000;

// Polls APred every 50 ms until it holds or AMs pass.
inline bool PollFor(const std::function<bool()>& APred, int AMs) {
    const QDeadlineTimer deadline(AMs);
    while (!APred()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

// A process whose output is kept and searched.
class TProc {
public:
    ~TProc() { Stop(); }

    QProcess P;
    QString Out;  // stdout, or stderr for the simulator
    qsizetype Seen = 0;

    // Waits for a line containing AText after what was already matched; the whole line. The
    // event loop runs meanwhile: the program may be in this process, and what is waited for may
    // be what it must do first.
    QString WaitLine(const QString& AText, int AMs, QProcess::ProcessChannel AChannel) {
        const QDeadlineTimer deadline(AMs);
        for (;;) {
            P.setReadChannel(AChannel);
            Out += QString::fromLocal8Bit(P.readAll());
            const qsizetype at = Out.indexOf(AText, Seen);
            if (at >= 0) {
                const qsizetype begin = Out.lastIndexOf(QLatin1Char('\n'), at) + 1;
                qsizetype end = Out.indexOf(QLatin1Char('\n'), at);
                if (end < 0) end = Out.size();
                Seen = end;
                return Out.mid(begin, end - begin);
            }
            if (deadline.hasExpired() || P.state() == QProcess::NotRunning) return QString();
            QEventLoop loop;
            QObject::connect(&P,
                             AChannel == QProcess::StandardError
                                 ? &QProcess::readyReadStandardError
                                 : &QProcess::readyReadStandardOutput,
                             &loop, &QEventLoop::quit);
            QObject::connect(&P, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(int(std::max<qint64>(1, deadline.remainingTime())), &loop,
                               &QEventLoop::quit);
            loop.exec();
        }
    }

    void Stop() {
        if (P.state() == QProcess::NotRunning) return;
        P.terminate();
        if (!P.waitForFinished(20000)) {
            P.kill();
            P.waitForFinished(5000);
        }
    }
};

class TSim : public TProc {
public:
    QString Path;

    // The meter sends the test formula's values, which the files are checked against, unless
    // AArgs choose another signal.
    bool Start(const QStringList& AArgs) {
        const bool ownSignal = AArgs.contains(QStringLiteral("--signal"));
        P.start(QStringLiteral(ZOR8_SIM_PATH),
                (ownSignal ? QStringList{} : QStringList{"--signal", "formula"}) + AArgs);
        if (!P.waitForStarted(10000)) return false;
        P.setReadChannel(QProcess::StandardOutput);
        const QDeadlineTimer deadline(10000);
        while (!P.canReadLine() && !deadline.hasExpired()) P.waitForReadyRead(200);
        Path = QString::fromLocal8Bit(P.readLine()).trimmed();
        return Path.startsWith(QStringLiteral("/dev/"));
    }
    QString WaitLog(const QString& AText, int AMs = kStartMs) {
        return WaitLine(AText, AMs, QProcess::StandardError);
    }
    // Everything the simulator has logged so far.
    const QString& LogSoFar() {
        Out += QString::fromLocal8Bit(P.readAllStandardError());
        return Out;
    }
    bool Control(const QString& AWord) {
        P.write((AWord + QLatin1Char('\n')).toLocal8Bit());
        P.waitForBytesWritten(5000);
        return !WaitLog(QStringLiteral("ok ") + AWord, 10000).isEmpty();
    }
    // Samples of the last recording, from its stop line; -1 when it did not stop.
    int WaitRecordingStopped(int AMs = kFileMs) {
        static const QRegularExpression re(
            QStringLiteral("recording stopped after (\\d+) samples"));
        const QString line = WaitLog(QStringLiteral("recording stopped after"), AMs);
        const auto m = re.match(line);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
};

// The program in its own folder.
class TApp : public TProc {
public:
    QTemporaryDir Dir;

    TApp() {
        QDir(Dir.path()).mkpath(QStringLiteral("cfg"));
        QDir(Dir.path()).mkpath(QStringLiteral("rt"));
        QFile::setPermissions(Dir.filePath(QStringLiteral("rt")), QFileDevice::ReadOwner |
                                                                      QFileDevice::WriteOwner |
                                                                      QFileDevice::ExeOwner);
        WriteSettings(QStringLiteral("[System]\nLanguageID=2\nIsAutoSave=1\nDebugLevel=1\n"));
    }
    void WriteSettings(const QString& AText) {
        QFile f(Dir.filePath(QStringLiteral("cfg/ZOR8-Lab.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(AText.toUtf8());
    }
    bool Start(const QStringList& APorts, const QMap<QString, QString>& AEnv) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZOR8_EXTRA_PORTS"), APorts.join(QLatin1Char(':')));
        env.insert(QStringLiteral("ZOR8_CONFIG_DIR"), Dir.filePath(QStringLiteral("cfg")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Dir.filePath(QStringLiteral("rt")));
        for (auto it = AEnv.begin(); it != AEnv.end(); ++it) env.insert(it.key(), it.value());
        P.setProcessEnvironment(env);
        P.setWorkingDirectory(Dir.path());
        P.start(QStringLiteral(ZOR8_APP_PATH), {});
        return P.waitForStarted(10000);
    }
    QString WaitOut(const QString& AText, int AMs = kStartMs) {
        return WaitLine(AText, AMs, QProcess::StandardOutput);
    }
    QStringList CsvFiles() const {
        QStringList out;
        QDirIterator it(Dir.filePath(QStringLiteral("Data")), {QStringLiteral("*.csv")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        out.sort();
        return out;
    }
    QStringList WaitCsvFiles(int ACount, int AMs = kFileMs) {
        QStringList files;
        PollFor(
            [&] {
                files = CsvFiles();
                return files.size() >= ACount;
            },
            AMs);
        return files;
    }
    // Ends the program the way a session end does; true when it ended by itself in time.
    bool Terminate() {
        P.terminate();
        const bool ended = P.waitForFinished(30000);
        Out += QString::fromLocal8Bit(P.readAllStandardOutput());
        return ended && P.exitStatus() == QProcess::NormalExit;
    }
};

struct TCsvRow {
    qint64 Index = 0;
    QStringList Cells;
};

// The sample rows of a run-data file (the lines after the column head).
inline std::vector<TCsvRow> ReadRows(const QString& AFile, QString* AMeterID = nullptr) {
    std::vector<TCsvRow> rows;
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly)) return rows;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    bool inRows = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty()) continue;
        const QStringList cells = line.split(QLatin1Char(','));
        if (AMeterID && cells.size() > 1 && cells[0] == QLatin1String("Meter ID"))
            *AMeterID = cells[1];
        if (!inRows) {
            inRows = cells.value(0) == QLatin1String("SampleIndex");
            continue;
        }
        rows.push_back({cells.value(0).toLongLong(), cells});
    }
    return rows;
}

// Rows follow one another without a gap, and every value is the simulated meter's value of
// that sample (20 + item + 0.01 n, item 0 the ambient temperature) up to a constant unit factor
// per column, so a lost, doubled or shifted sample shows.
inline void ExpectSimSamples(const std::vector<TCsvRow>& ARows, const QString& AFile) {
    ASSERT_FALSE(ARows.empty()) << AFile.toStdString();
    const qint64 first = ARows.front().Index;
    for (size_t i = 0; i < ARows.size(); ++i)
        ASSERT_EQ(ARows[i].Index, first + qint64(i)) << AFile.toStdString() << " row " << i;
    // The meter counts samples from 1; the file's first index is that of the first sample.
    const qint64 offset = 1 - first;
    // Column 1 is the ambient temperature, columns 3.. the channels 1..8.
    const std::vector<std::pair<int, int>> columns = {{1, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4},
                                                      {7, 5}, {8, 6}, {9, 7}, {10, 8}};
    for (const auto& [col, item] : columns) {
        double factor = 0;
        for (const TCsvRow& r : ARows) {
            bool ok = false;
            const double v = r.Cells.value(col).toDouble(&ok);
            if (!ok) continue;  // a channel that is off
            const double n = double(r.Index + offset);
            const double expected = 20.0 + item + 0.01 * n;
            if (factor == 0) factor = v / expected;
            EXPECT_NEAR(v, factor * expected, std::abs(factor * expected) * 2e-5 + 1e-6)
                << AFile.toStdString() << " sample " << r.Index << " column " << col;
        }
    }
}

// The sample indexes of the rows of AFile, in order, each row checked to hold the simulated
// meter's values of the sample its index plus AShift names (20 + item + 0.01 n, up to a unit
// factor per column): AWrong hears the index of every row that holds another sample. A row
// AUnsure names (one the line may have damaged) is listed but neither checked nor used to find
// the factors.
inline std::vector<qint64> SimRowIndexes(const QString& AFile, qint64 AShift,
                                         const std::function<void(qint64)>& AWrong,
                                         const std::function<bool(qint64)>& AUnsure = {}) {
    std::vector<qint64> out;
    const std::vector<std::pair<int, int>> columns = {{1, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 4},
                                                      {7, 5}, {8, 6}, {9, 7}, {10, 8}};
    std::map<int, double> factor;
    for (const TCsvRow& r : ReadRows(AFile)) {
        out.push_back(r.Index);
        if (AUnsure && AUnsure(r.Index)) continue;
        for (const auto& [col, item] : columns) {
            bool ok = false;
            const double v = r.Cells.value(col).toDouble(&ok);
            if (!ok) continue;  // a channel that is off
            const double expected = 20.0 + item + 0.01 * double(r.Index + AShift);
            if (!factor.count(col)) factor[col] = v / expected;
            if (std::abs(v - factor[col] * expected) >
                std::abs(factor[col] * expected) * 2e-5 + 1e-6) {
                AWrong(r.Index);
                break;
            }
        }
    }
    return out;
}

}  // namespace e2etest
