// Several meters in the real program, in its test process: the detection, the business logic,
// the sessions and the pages against simulated meters on pseudo-terminals.

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "inprocess_testutil.h"
#include "uFrameZOR8Meter.h"
#include "uMeterSession.h"

using namespace e2etest;
using namespace inproc;

namespace {

// The tab record of the meter of ACommID; nullptr when it has none.
const TZOR8TabControlData* TabOf(const QString& ACommID) {
    for (int k = 0; k < USL_TAB_COUNT; ++k)
        if (gZOR8ControlUSL->TabControlData(k).CommID == ACommID)
            return &gZOR8ControlUSL->TabControlData(k);
    return nullptr;
}

}  // namespace

// A meter records while the next meter is read: the end of that meter's initial reads (which
// the service layer handles for every listed meter again) leaves the recording, its record and
// its page as they are, and the recording is saved whole at its stop.
TEST(E2EMeters, AnotherMetersEndOfInitialReadsLeavesARunningRecordingAsItIs) {
    TSim running, next;
    ASSERT_TRUE(running.Start({"--rate", "20", "--start-running", "--start-samples", "10",
                               "--org", "E2E-RUN", "--sn", "E2ERUN0001"}));
    // Its replies come in small pieces with pauses: its reads outlast the first meter's first
    // check and the start of its append.
    ASSERT_TRUE(next.Start({"--chunk", "16", "--chunk-pause", "5", "--org", "E2E-NEXT", "--sn",
                            "E2ENEXT001"}));
    TInProcessApp app;
    // The detection walks the ports by name from the last: the recording meter is read first.
    ASSERT_TRUE(QDir().mkpath(app.Dir.Path(QStringLiteral("ports"))));
    const QString runningPort = app.Dir.Path(QStringLiteral("ports/2-running"));
    const QString nextPort = app.Dir.Path(QStringLiteral("ports/1-next"));
    ASSERT_TRUE(QFile::link(running.Path, runningPort));
    ASSERT_TRUE(QFile::link(next.Path, nextPort));
    app.Start({nextPort, runningPort});
    ASSERT_TRUE(app.WaitMeter(runningPort)) << app.DebugText();
    TMeterSession* session = gZOR8ControlUSL->fSession(runningPort);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(WaitFor([&] { return session->fIsRecording(); })) << app.DebugText();
    const QString name = session->CurrentFileName();
    // The next meter is still being read.
    ASSERT_FALSE(gZOR8ControlUSL->fFindPage(nextPort)) << app.DebugText();

    ASSERT_TRUE(app.WaitMeter(nextPort)) << app.DebugText();
    // The first meter still records, and its record, its page and its tab say so.
    EXPECT_TRUE(session->fIsRecording());
    EXPECT_EQ(session->CurrentFileName(), name);
    EXPECT_NE(session->AcquisionHandleMode(), 0);
    const TMeterControl record = ListRecord(runningPort);
    EXPECT_EQ(record.ZOR8MeterCurrentState.MeterRunState, METER_RUN_STATE_ACQUIRING);
    const TZOR8TabControlData* tab = TabOf(runningPort);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->MeterRunState, METER_RUN_STATE_ACQUIRING);
    auto* page = qobject_cast<TFrameZOR8Meter*>(tab->FrameMeter->fWidget());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->FrameZOR8RunData1->CurrentMeterFileName(), name);

    // Stopped on the meter after the append ended: every sample it recorded is in the file.
    ASSERT_TRUE(WaitFor([&] { return session->AcquisionHandleMode() == 1; }, 60000));
    ASSERT_TRUE(running.Control(QStringLiteral("stop")));
    QStringList files;
    const QDir folder(app.Dir.Path(QStringLiteral("Data/E2E-RUN")));
    ASSERT_TRUE(WaitFor([&] {
        files = folder.entryList({QStringLiteral("*.csv")});
        return !files.isEmpty();
    })) << app.DebugText();
    EXPECT_EQ(files, QStringList{name + QStringLiteral(".csv")});
    const QString file = folder.filePath(files.first());
    const auto rows = ReadRows(file);
    // The meter says how many samples its recording made.
    const auto said = QRegularExpression(QStringLiteral("recording stopped after (\\d+) samples"))
                          .match(running.LogSoFar());
    ASSERT_TRUE(said.hasMatch()) << running.LogSoFar().toStdString();
    EXPECT_EQ(int(rows.size()), said.captured(1).toInt()) << file.toStdString();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().Index, 1);
    ExpectSimSamples(rows, file);
}
