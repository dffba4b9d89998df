// The real program with simulated meters on pseudo-terminals: detection, a page per meter,
// acquisition started and stopped by the program or on the meter, every sample in the CSV file
// written at stop, two meters at once, a meter unplugged during a recording, and the single
// instance.
//
// Each test runs the program in a temporary folder (its data folders, settings, error log and
// lock file stay there) and waits for files and output lines with generous bounds.

#include "e2e_testutil.h"

using namespace e2etest;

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
