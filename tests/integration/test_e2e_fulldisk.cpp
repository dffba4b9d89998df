// The real program whose disk fills while a recording runs, ended by a session end (SIGTERM):
// the disk is full from a chosen moment on (a file-size limit of 0 put on the running program),
// so that no file can be written. The end still saves what it can: nothing under a file's own
// name is empty, the settings file stays as it was, each recording not saved is said on the
// standard error with its row count and what its journal kept, the exit status says that
// something was lost, and the next start offers what the journal kept.

#include <sys/resource.h>

#include "journal_e2e_testutil.h"

using namespace e2etest;
using namespace journale2e;
using journaltest::JournalFiles;
using journaltest::ReadJournalFile;

namespace {

// The running program's files cannot grow from now on (it ignores SIGXFSZ itself).
bool FillDiskOf(QProcess& AProcess) {
    rlimit none{};
    rlimit old{};
    if (prlimit(pid_t(AProcess.processId()), RLIMIT_FSIZE, nullptr, &old) != 0) return false;
    none.rlim_cur = 0;
    none.rlim_max = old.rlim_max;
    return prlimit(pid_t(AProcess.processId()), RLIMIT_FSIZE, &none, nullptr) == 0;
}

}  // namespace

TEST(E2EFullDisk, ASessionEndOnAFullDiskSaysWhatItLost) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "20", "--org", "E2E-FULL", "--sn", "E2E000000F"}));
    TApp app;
    const QString settings = QStringLiteral("[System]\nLanguageID=1\nIsAutoSave=0\nDebugLevel=1\n");
    app.WriteSettings(settings);
    ASSERT_TRUE(app.Start({sim.Path}, {{"ZOR8_AUTOSTART", "25"}, {"ZOR8_AUTOSTOP", "0"}}));
    ASSERT_FALSE(app.WaitOut("autorun reached 25").isEmpty()) << app.Out.toStdString();
    // The recording's journal holds its first 25 rows when the disk fills.
    ASSERT_TRUE(PollFor(
        [&] {
            const QStringList j = JournalFiles(JournalDir(app));
            return j.size() == 1 && ReadJournalFile(j[0]).Rows.size() >= 25;
        },
        kFileMs));
    ASSERT_TRUE(FillDiskOf(app.P));

    app.P.terminate();
    ASSERT_TRUE(app.P.waitForFinished(30000));
    EXPECT_EQ(app.P.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.P.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(app.P.readAllStandardError());
    // The save was tried and failed for the disk's reason, and the loss is said with its size.
    EXPECT_TRUE(err.contains(QStringLiteral("File too large"))) << err.toStdString();
    static const QRegularExpression lost(
        QStringLiteral("Recording \\[\\w+\\] of meter \\[[^\\]]+\\] \\((\\d+) rows"));
    const auto m = lost.match(err);
    ASSERT_TRUE(m.hasMatch()) << err.toStdString();
    EXPECT_GE(m.captured(1).toInt(), 25);
    // What it could not save went where it could: its journal keeps the rows up to the full disk.
    static const QRegularExpression inJournal(QStringLiteral(
        "the journal \\[[^\\]]+\\] keeps (\\d+) of its rows|it is kept in the journal"));
    const auto j = inJournal.match(err);
    ASSERT_TRUE(j.hasMatch()) << err.toStdString();
    const int kept = j.captured(1).isEmpty() ? m.captured(1).toInt() : j.captured(1).toInt();
    EXPECT_GE(kept, 25);
    // Nothing under a file's own name is empty or cut: no data file, the settings as they were.
    EXPECT_TRUE(app.CsvFiles().isEmpty()) << app.CsvFiles().join(' ').toStdString();
    QFile ini(app.Dir.filePath("cfg/ZOR8-Lab.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ini.readAll()), settings);
    ini.close();

    // Room again: the next start offers the recording and saves what the journal kept (in
    // English, whose column names the rows are read by).
    app.WriteSettings(QStringLiteral("[System]\nLanguageID=2\nIsAutoSave=0\nDebugLevel=1\n"));
    ASSERT_EQ(RestartAndRecover(app, QStringLiteral("save")), 1) << app.Out.toStdString();
    const QStringList files = app.CsvFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(QFileInfo(files[0]).completeBaseName().endsWith(QStringLiteral("_recovered")));
    const auto rows = ReadRows(files[0]);
    ExpectSimSamples(rows, files[0]);
    EXPECT_EQ(int(rows.size()), kept);
    EXPECT_TRUE(JournalFiles(JournalDir(app)).isEmpty());
    EXPECT_TRUE(app.Terminate());
}
