// The real program with simulated meters on pseudo-terminals: detection, a page per meter,
// acquisition started and stopped by the program or on the meter, every sample in the CSV file
// written at stop, two meters at once, a meter unplugged during a recording, and the single
// instance.
//
// Each test runs the program in a temporary folder (its data folders, settings, error log and
// lock file stay there) and waits for files and output lines with generous bounds.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <memory>

namespace {

constexpr int kStartMs = 60000;  // detection of a meter, first check, start of a recording
constexpr int kFileMs = 30000;

// Polls APred every 50 ms until it holds or AMs pass.
bool PollFor(const std::function<bool()>& APred, int AMs) {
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

    // Waits for a line containing AText after what was already matched; the whole line.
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
            P.waitForReadyRead(
                int(std::max<qint64>(1, std::min<qint64>(200, deadline.remainingTime()))));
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

    // The meter sends the test formula's values, which the files are checked against.
    bool Start(const QStringList& AArgs) {
        P.start(QStringLiteral(ZOR8_SIM_PATH), QStringList{"--signal", "formula"} + AArgs);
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
std::vector<TCsvRow> ReadRows(const QString& AFile, QString* AMeterID = nullptr) {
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
void ExpectSimSamples(const std::vector<TCsvRow>& ARows, const QString& AFile) {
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

}  // namespace

TEST(E2E, RunAndStopSaveEverySampleOfOneMeter) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "20", "--org", "E2E-ONE", "--sn", "E2E0000001"}));
    TApp app;
    ASSERT_TRUE(app.Start({sim.Path}, {{"ZOR8_AUTOSTART", "40"}}));
    ASSERT_FALSE(app.WaitOut("autorun started").isEmpty()) << app.Out.toStdString();
    ASSERT_FALSE(app.WaitOut("autorun stopped").isEmpty()) << app.Out.toStdString();
    const int sent = sim.WaitRecordingStopped();
    ASSERT_GE(sent, 40);

    const QStringList files = app.WaitCsvFiles(1);
    ASSERT_EQ(files.size(), 1) << app.Out.toStdString();
    // Saved under Data/<meter name>/.
    EXPECT_EQ(QFileInfo(files[0]).dir().dirName(), "E2E-ONE") << files[0].toStdString();
    QString meterID;
    const auto rows = ReadRows(files[0], &meterID);
    EXPECT_EQ(int(rows.size()), sent) << files[0].toStdString();
    ExpectSimSamples(rows, files[0]);

    EXPECT_TRUE(app.Terminate());
    EXPECT_EQ(app.P.exitCode(), 0);
    // The settings were written at the end.
    QFile ini(app.Dir.filePath("cfg/ZOR8-Lab.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(settings.contains("LanguageID=2"));
    EXPECT_TRUE(settings.contains("IsAutoSave=1"));
}

TEST(E2E, RecordingStartedAndEndedOnTheMeterIsSavedWhole) {
    // The meter starts the recording itself once the program has told it that it is ready, and
    // ends it after 30 samples with a pushed stop; auto-save then writes the file.
    TSim sim;
    ASSERT_TRUE(
        sim.Start({"--rate", "20", "--samples", "30", "--org", "E2E-METER", "--sn", "E2E000000M"}));
    TApp app;
    ASSERT_TRUE(app.Start({sim.Path}, {}));
    ASSERT_FALSE(sim.WaitLog("host state").isEmpty()) << sim.Out.toStdString();
    ASSERT_TRUE(sim.Control("start"));
    ASSERT_EQ(sim.WaitRecordingStopped(), 30);

    const QStringList files = app.WaitCsvFiles(1);
    ASSERT_EQ(files.size(), 1) << app.Out.toStdString();
    EXPECT_EQ(QFileInfo(files[0]).dir().dirName(), "E2E-METER") << files[0].toStdString();
    const auto rows = ReadRows(files[0]);
    EXPECT_EQ(int(rows.size()), 30) << files[0].toStdString();
    ExpectSimSamples(rows, files[0]);
    EXPECT_TRUE(app.Terminate());
}

TEST(E2E, TwoMetersEachFileHoldsEverySample) {
    TSim a, b;
    ASSERT_TRUE(a.Start({"--rate", "25", "--org", "E2E-A", "--sn", "E2E000000A"}));
    ASSERT_TRUE(b.Start({"--rate", "10", "--org", "E2E-B", "--sn", "E2E000000B"}));
    TApp app;
    ASSERT_TRUE(
        app.Start({a.Path, b.Path}, {{"ZOR8_AUTOSTART", "30"}, {"ZOR8_AUTOSTART_METERS", "2"}}));
    ASSERT_FALSE(app.WaitOut("autorun started", 2 * kStartMs).isEmpty()) << app.Out.toStdString();
    ASSERT_FALSE(app.WaitOut("autorun stopped").isEmpty()) << app.Out.toStdString();
    const int sentA = a.WaitRecordingStopped();
    const int sentB = b.WaitRecordingStopped();
    ASSERT_GE(sentA, 30);
    ASSERT_GE(sentB, 30);

    const QStringList files = app.WaitCsvFiles(2);
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        const QString meter = QFileInfo(file).dir().dirName();
        ASSERT_TRUE(meter == "E2E-A" || meter == "E2E-B") << file.toStdString();
        const auto rows = ReadRows(file);
        EXPECT_EQ(int(rows.size()), meter == "E2E-A" ? sentA : sentB) << file.toStdString();
        ExpectSimSamples(rows, file);
    }
    EXPECT_TRUE(app.Terminate());
}

TEST(E2E, UnplugDuringRecordingLosesNothing) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "20", "--org", "E2E-UNPLUG", "--sn", "E2E000000U"}));
    TApp app;
    ASSERT_TRUE(app.Start({sim.Path}, {{"ZOR8_AUTOSTART", "25"}, {"ZOR8_AUTOSTOP", "0"}}));
    ASSERT_FALSE(app.WaitOut("autorun reached 25").isEmpty()) << app.Out.toStdString();
    // The meter goes away in the middle of the recording.
    sim.P.write("hangup\n");
    ASSERT_TRUE(sim.P.waitForFinished(10000));

    // The program finds the port gone and saves the recording while it keeps running.
    const QStringList files = app.WaitCsvFiles(1);
    ASSERT_EQ(files.size(), 1) << app.Out.toStdString();
    EXPECT_EQ(app.P.state(), QProcess::Running);
    const auto rows = ReadRows(files[0]);
    EXPECT_GE(int(rows.size()), 25);
    ExpectSimSamples(rows, files[0]);
    EXPECT_TRUE(app.Terminate());
}

TEST(E2E, SecondInstanceEndsAtOnce) {
    TApp first;
    ASSERT_TRUE(first.Start({}, {}));
    // The first instance holds its lock once its lock file exists.
    ASSERT_TRUE(
        PollFor([&] { return QFile::exists(first.Dir.filePath("rt/ZOR-Lab.lock")); }, kFileMs));
    QProcess second;
    QProcessEnvironment env = first.P.processEnvironment();
    second.setProcessEnvironment(env);
    second.setWorkingDirectory(first.Dir.path());
    second.start(QStringLiteral(ZOR8_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(kFileMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.P.state(), QProcess::Running);
    EXPECT_TRUE(first.Terminate());
}
