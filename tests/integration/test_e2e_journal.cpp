// The journals of the real program's recordings, chosen cases beside the crash soak:
// - a full disk for the journal (a file-size limit on the program): told once, the recording
//   goes on in memory, the rows held are appended once there is room, and the stop saves all;
// - a session end (SIGTERM) whose save fails keeps the recording for the next start, and says so;
// - two meters killed at once: two journals, both given back;
// - a second program started in the same folder while the first records offers nothing of it.

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "journal_e2e_testutil.h"
#include "uRecordingJournal.h"

using namespace journale2e;
using journaltest::JournalFiles;
using journaltest::ReadJournalFile;

namespace {

QString ErrorLog(const TApp& AApp) {
    QFile f(AApp.Dir.filePath(QStringLiteral("cfg/ZOR8-Lab.Log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The rows of the journals in the program's folder.
int JournalRows(const TApp& AApp) {
    int n = 0;
    for (const QString& path : JournalFiles(JournalDir(AApp)))
        n += int(ReadJournalFile(path).Rows.size());
    return n;
}

// A meter page's folder made a plain file: no CSV can be written there.
void BlockFolder(const TApp& AApp, const QString& AMeter) {
    QDir().mkpath(AApp.Dir.filePath(QStringLiteral("Data")));
    QFile f(AApp.Dir.filePath(QStringLiteral("Data/") + AMeter));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(E2EJournal, AFullDiskIsToldOnceAndTheRecordingGoesOnInMemory) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "200", "--org", "FULL-J", "--sn", "FULLJ00001"}));
    TApp app;
    // Files of the program may not grow past 24 KB, and a write past it fails (EFBIG): the
    // journal meets it after some 500 rows; the settings and the error log stay well below.
    app.P.setChildProcessModifier([] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 24 * 1024;  // the hard limit stays: the test lifts this one later
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(app.Start({sim.Path}, {}));
    ASSERT_FALSE(sim.WaitLog("host state").isEmpty());
    ASSERT_TRUE(sim.Control("start"));
    const QString told = QStringLiteral("cannot be written");
    ASSERT_TRUE(PollFor([&] { return ErrorLog(app).contains(told); }, kFileMs))
        << app.Out.toStdString();
    const int atFailure = SamplesSent(sim);
    // The recording goes on; more appends fail, none is told again.
    ASSERT_GE(WaitSamples(sim, atFailure + 400), atFailure + 400);
    EXPECT_EQ(ErrorLog(app).count(told), 1);
    EXPECT_EQ(JournalFiles(JournalDir(app)).size(), 1);
    EXPECT_EQ(ReadJournalFile(JournalFiles(JournalDir(app))[0]).DroppedBytes, 0u);

    // Room again: the rows held meanwhile reach the journal, then the stop saves every sample.
    rlimit room{};
    ASSERT_EQ(::prlimit(pid_t(app.P.processId()), RLIMIT_FSIZE, nullptr, &room), 0);
    room.rlim_cur = room.rlim_max;
    ASSERT_EQ(::prlimit(pid_t(app.P.processId()), RLIMIT_FSIZE, &room, nullptr), 0)
        << std::strerror(errno);
    const int atRoom = SamplesSent(sim);
    ASSERT_TRUE(PollFor([&] { return JournalRows(app) >= atRoom; }, kFileMs));
    const int sent = StopRecording(sim);
    const QStringList files = app.WaitCsvFiles(1);
    ASSERT_EQ(files.size(), 1);
    const auto rows = ReadRows(files[0]);
    EXPECT_EQ(int(rows.size()), sent);
    ExpectSimSamples(rows, files[0]);
    ASSERT_TRUE(PollFor([&] { return JournalFiles(JournalDir(app)).isEmpty(); }, kFileMs));
    EXPECT_EQ(ErrorLog(app).count(told), 1);
    EXPECT_TRUE(app.Terminate());
}

TEST(E2EJournal, ASessionEndThatCannotSaveKeepsTheRecordingForTheNextStart) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "50", "--org", "TERM-J", "--sn", "TERMJ00001"}));
    TApp app;
    BlockFolder(app, QStringLiteral("TERM-J"));
    ASSERT_TRUE(app.Start({sim.Path}, {}));
    ASSERT_FALSE(sim.WaitLog("host state").isEmpty());
    ASSERT_TRUE(sim.Control("start"));
    TSampleClock clock;
    ASSERT_GE(WaitSamples(sim, 60), 60);
    for (int i = 0; i < 25; ++i) {
        clock.Look(sim);
        Pause(50);
    }
    // The session ends; the recording's save fails, its journal keeps it.
    const qint64 end = QDateTime::currentMSecsSinceEpoch();
    EXPECT_TRUE(app.Terminate());
    const int required = clock.SentBy(end - 1000);
    EXPECT_TRUE(ErrorLog(app).contains(QStringLiteral("is kept in the journal")))
        << ErrorLog(app).toStdString();
    ASSERT_EQ(JournalFiles(JournalDir(app)).size(), 1);
    EXPECT_EQ(ReadJournalFile(JournalFiles(JournalDir(app))[0]).Head.FileState, FileState_NO_SAVE);

    // Room again: the next start saves it under the meter's folder.
    ASSERT_TRUE(QFile::remove(app.Dir.filePath(QStringLiteral("Data/TERM-J"))));
    ASSERT_EQ(RestartAndRecover(app, QStringLiteral("save")), 1) << app.Out.toStdString();
    const QStringList files = app.CsvFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).dir().dirName(), QStringLiteral("TERM-J"));
    EXPECT_TRUE(QFileInfo(files[0]).completeBaseName().endsWith(QStringLiteral("_recovered")));
    const auto rows = ReadRows(files[0]);
    ExpectSimSamples(rows, files[0]);
    EXPECT_EQ(rows.front().Index, 1);
    EXPECT_GE(int(rows.size()), required);
    EXPECT_TRUE(JournalFiles(JournalDir(app)).isEmpty());
    EXPECT_TRUE(app.Terminate());
}

TEST(E2EJournal, TwoMetersKilledAtOnceBothComeBack) {
    TSim a, b;
    // One name for every recording of both: the journals are told apart all the same.
    ASSERT_TRUE(a.Start(
        {"--rate", "40", "--org", "TWO-A", "--sn", "TWOA000001", "--file-name", "SAME0001"}));
    ASSERT_TRUE(b.Start(
        {"--rate", "25", "--org", "TWO-B", "--sn", "TWOB000001", "--file-name", "SAME0001"}));
    TApp app;
    ASSERT_TRUE(app.Start(
        {a.Path, b.Path},
        {{"ZOR8_AUTOSTART", "50"}, {"ZOR8_AUTOSTART_METERS", "2"}, {"ZOR8_AUTOSTOP", "0"}}));
    ASSERT_FALSE(app.WaitOut("autorun reached", 2 * kStartMs).isEmpty()) << app.Out.toStdString();
    TSampleClock clockA, clockB;
    for (int i = 0; i < 25; ++i) {
        clockA.Look(a);
        clockB.Look(b);
        Pause(50);
    }
    const qint64 kill = QDateTime::currentMSecsSinceEpoch();
    app.P.kill();
    ASSERT_TRUE(app.P.waitForFinished(kFileMs));
    ASSERT_EQ(JournalFiles(JournalDir(app)).size(), 2);

    ASSERT_EQ(RestartAndRecover(app, QStringLiteral("save")), 2) << app.Out.toStdString();
    const QStringList files = app.CsvFiles();
    ASSERT_EQ(files.size(), 2);
    for (const QString& file : files) {
        const QString meter = QFileInfo(file).dir().dirName();
        ASSERT_TRUE(meter == "TWO-A" || meter == "TWO-B") << file.toStdString();
        EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("SAME0001_recovered.csv"));
        const auto rows = ReadRows(file);
        ExpectSimSamples(rows, file);
        EXPECT_EQ(rows.front().Index, 1);
        EXPECT_GE(int(rows.size()), (meter == "TWO-A" ? clockA : clockB).SentBy(kill - 1000));
    }
    EXPECT_TRUE(app.Terminate());
}

TEST(E2EJournal, ASecondProgramInTheSameFolderOffersNothingOfTheFirstsRecording) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "50", "--org", "BESIDE", "--sn", "BESIDE0001"}));
    TApp first;
    ASSERT_TRUE(first.Start({sim.Path}, {{"ZOR8_AUTOSTART", "20"}, {"ZOR8_AUTOSTOP", "0"}}));
    ASSERT_FALSE(first.WaitOut("autorun reached").isEmpty()) << first.Out.toStdString();
    ASSERT_EQ(JournalFiles(JournalDir(first)).size(), 1);
    const QString journal = JournalFiles(JournalDir(first))[0];

    // Another program in the same folder (another user's session: its own runtime folder, so
    // the single-instance lock does not stop it).
    QDir(first.Dir.path()).mkpath(QStringLiteral("rt2"));
    QFile::setPermissions(first.Dir.filePath(QStringLiteral("rt2")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TProc second;
    QProcessEnvironment env = first.P.processEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), first.Dir.filePath(QStringLiteral("rt2")));
    env.insert(QStringLiteral("ZOR8_EXTRA_PORTS"), QString());
    env.insert(QStringLiteral("ZOR8_RECOVERY"), QStringLiteral("discard"));
    env.remove(QStringLiteral("ZOR8_AUTOSTART"));
    second.P.setProcessEnvironment(env);
    second.P.setWorkingDirectory(first.Dir.path());
    second.P.start(QStringLiteral(ZOR8_APP_PATH), {});
    ASSERT_TRUE(second.P.waitForStarted(10000));
    EXPECT_FALSE(second
                     .WaitLine(QStringLiteral("zor8-lab: recovery discard 0"), kStartMs,
                               QProcess::StandardOutput)
                     .isEmpty())
        << second.Out.toStdString();
    second.Stop();

    // The first one's journal is there and still grows.
    const int rows = int(ReadJournalFile(journal).Rows.size());
    ASSERT_TRUE(PollFor([&] { return int(ReadJournalFile(journal).Rows.size()) > rows; }, kFileMs));
    EXPECT_TRUE(first.Terminate());
    EXPECT_EQ(first.CsvFiles().size(), 1);
}
