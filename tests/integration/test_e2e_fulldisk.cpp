// The real program whose disk fills while a recording runs, ended by a session end (SIGTERM):
// the disk is full from a chosen moment on (a file-size limit of 0 put on the running program),
// so that no file can be written. The end still saves what it can: nothing under a file's own
// name is empty, the settings file stays as it was, each recording lost is said on the standard
// error with its row count, and the exit status says that something was lost.

#include <sys/resource.h>

#include "e2e_testutil.h"

using namespace e2etest;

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
    // Nothing under a file's own name is empty or cut: no data file, the settings as they were.
    EXPECT_TRUE(app.CsvFiles().isEmpty()) << app.CsvFiles().join(' ').toStdString();
    QFile ini(app.Dir.filePath("cfg/ZOR8-Lab.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(ini.readAll()), settings);
}
