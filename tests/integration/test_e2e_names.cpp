// The real program with a simulated meter that gives two recordings the same name, as a meter
// does once its card was formatted: the first recording's file stays, the second gets a file of
// its own, and each holds every sample of its recording.

#include "e2e_testutil.h"

using namespace e2etest;

TEST(E2ENames, ASecondRecordingOfTheSameNameNeverReplacesTheFirstOnesFile) {
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "20", "--samples", "25", "--file-name", "24010100000001",
                           "--org", "E2E-NAMES", "--sn", "E2E000000N"}));
    TApp app;
    ASSERT_TRUE(app.Start({sim.Path}, {}));
    ASSERT_FALSE(sim.WaitLog("host state").isEmpty()) << sim.Out.toStdString();

    ASSERT_TRUE(sim.Control("start"));
    ASSERT_EQ(sim.WaitRecordingStopped(), 25);
    ASSERT_EQ(app.WaitCsvFiles(1).size(), 1) << app.Out.toStdString();
    ASSERT_TRUE(sim.Control("start"));
    ASSERT_EQ(sim.WaitRecordingStopped(), 25);

    const QStringList files = app.WaitCsvFiles(2);
    ASSERT_EQ(files.size(), 2) << app.Out.toStdString();
    QStringList names;
    for (const QString& file : files) {
        EXPECT_EQ(QFileInfo(file).dir().dirName(), "E2E-NAMES") << file.toStdString();
        names << QFileInfo(file).fileName();
        const auto rows = ReadRows(file);
        EXPECT_EQ(int(rows.size()), 25) << file.toStdString();
        ExpectSimSamples(rows, file);
    }
    EXPECT_EQ(names, (QStringList{"24010100000001.csv", "24010100000001_1.csv"}));
    EXPECT_TRUE(app.Terminate());
}
