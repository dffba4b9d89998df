// Several meters in the real program, in its test process: the detection, the business logic,
// the sessions and the pages against simulated meters on pseudo-terminals.

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

#include "inprocess_testutil.h"
#include "simlink_testutil.h"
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

// The commands the meter was asked to read, from its log from AFrom on.
std::vector<uint8_t> ReadsSince(TSim& ASim, qsizetype AFrom) {
    static const QRegularExpression read(QStringLiteral("rx read \\S*\\(0x([0-9A-F]{2})\\)"));
    std::vector<uint8_t> out;
    for (auto it = read.globalMatch(ASim.LogSoFar().mid(AFrom)); it.hasNext();)
        out.push_back(uint8_t(it.next().captured(1).toUInt(nullptr, 16)));
    return out;
}

// The recording ANAME that ASim stopped is saved under Data/AOrg as ANAME.csv alone, holding
// every sample the meter says it made, from the first, each with its own values.
void ExpectSavedWhole(TInProcessApp& AApp, TSim& ASim, const QString& AOrg, const QString& AName) {
    // The meter says how many samples its recording made.
    const auto said = QRegularExpression(QStringLiteral("recording stopped after (\\d+) samples"))
                          .match(ASim.LogSoFar());
    ASSERT_TRUE(said.hasMatch()) << ASim.LogSoFar().toStdString();
    const int samples = said.captured(1).toInt();
    QStringList files;
    const QDir folder(AApp.Dir.Path(QStringLiteral("Data/") + AOrg));
    ASSERT_TRUE(WaitFor([&] {
        files = folder.entryList({QStringLiteral("*.csv")});
        return !files.isEmpty();
    })) << AApp.DebugText();
    EXPECT_EQ(files, QStringList{AName + QStringLiteral(".csv")});
    const QString file = folder.filePath(files.first());
    const auto rows = ReadRows(file);
    EXPECT_EQ(int(rows.size()), samples) << file.toStdString();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().Index, 1);
    ExpectSimSamples(rows, file);
}

}  // namespace

// A meter records while the next meter is read: the end of that meter's initial reads (which
// the service layer handles for every listed meter again) leaves the recording, its record and
// its page as they are, and the recording is saved whole at its stop.
TEST(E2EMeters, AnotherMetersEndOfInitialReadsLeavesARunningRecordingAsItIs) {
    TSim running, next;
    ASSERT_TRUE(running.Start({"--rate", "20", "--start-running", "--start-samples", "10", "--org",
                               "E2E-RUN", "--sn", "E2ERUN0001"}));
    // Its replies come in small pieces with pauses: its reads outlast the first meter's first
    // check and the start of its append.
    ASSERT_TRUE(next.Start(
        {"--chunk", "16", "--chunk-pause", "5", "--org", "E2E-NEXT", "--sn", "E2ENEXT001"}));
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
    ExpectSavedWhole(app, running, QStringLiteral("E2E-RUN"), name);
}

// Two meters greet afresh within a few milliseconds while one of them records (their lines were
// silent for a while and came back), a third meter beside them: each is read again to its end on
// its own, neither is closed, both answer a later read, and the recording is saved whole.
TEST(E2EMeters, TwoMetersGreetingAtOnceAreEachReadAgainWhileOneRecords) {
    TSim recording, other, third;
    ASSERT_TRUE(recording.Start({"--rate", "20", "--org", "E2E-GREET", "--sn", "E2EGREET01"}));
    ASSERT_TRUE(other.Start({"--org", "E2E-OTHER", "--sn", "E2EOTHER01"}));
    ASSERT_TRUE(third.Start({"--org", "E2E-THIRD", "--sn", "E2ETHIRD01"}));
    TInProcessApp app;
    // The detection walks the ports by name from the last: the third meter is read after the two
    // that greet, so neither stays the detection's record and both are read again beside it.
    ASSERT_TRUE(QDir().mkpath(app.Dir.Path(QStringLiteral("ports"))));
    const QString recordingPort = app.Dir.Path(QStringLiteral("ports/3-recording"));
    const QString otherPort = app.Dir.Path(QStringLiteral("ports/2-other"));
    const QString thirdPort = app.Dir.Path(QStringLiteral("ports/1-third"));
    ASSERT_TRUE(QFile::link(recording.Path, recordingPort));
    ASSERT_TRUE(QFile::link(other.Path, otherPort));
    ASSERT_TRUE(QFile::link(third.Path, thirdPort));
    app.Start({thirdPort, otherPort, recordingPort});
    for (const QString& id : {recordingPort, otherPort, thirdPort})
        ASSERT_TRUE(app.WaitMeter(id)) << app.DebugText();
    ASSERT_TRUE(WaitFor([] { return !gZOR8MeterBLL->IsDetecting(); }, kFileMs));
    const QString record = gZOR8MeterBLL->LPInitControl()->CommID;
    ASSERT_TRUE(record != recordingPort && record != otherPort) << record.toStdString();
    for (TSim* sim : {&recording, &other, &third})
        ASSERT_FALSE(sim->WaitLog(QStringLiteral("host state")).isEmpty());
    QPointer<TMeterSession> session = gZOR8ControlUSL->fSession(recordingPort);
    QPointer<TMeterSession> otherSession = gZOR8ControlUSL->fSession(otherPort);
    ASSERT_TRUE(session && otherSession);
    ASSERT_TRUE(recording.Control(QStringLiteral("start")));
    ASSERT_TRUE(WaitFor([&] { return session && session->fIsRecording(); })) << app.DebugText();
    const QString name = session->CurrentFileName();

    // Both greet, a few milliseconds apart.
    const qsizetype recordingFrom = recording.LogSoFar().size();
    const qsizetype otherFrom = other.LogSoFar().size();
    ASSERT_TRUE(recording.Control(QStringLiteral("push-alive 2")));
    ASSERT_TRUE(other.Control(QStringLiteral("push-alive 2")));
    for (TSim* sim : {&recording, &other}) {
        const QString id = sim == &recording ? recordingPort : otherPort;
        SCOPED_TRACE(id.toStdString());
        const qsizetype from = sim == &recording ? recordingFrom : otherFrom;
        // The program has taken the greeting once the meter is asked for its state; its reads
        // then run to their end.
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<uint8_t> reads = ReadsSince(*sim, from);
            return std::find(reads.begin(), reads.end(), METER_RUN_STATE) != reads.end();
        })) << app.DebugText();
        ASSERT_TRUE(WaitFor([&] {
            return !gZOR8MeterBLL->fIsRepeatCommID(id) &&
                   ListRecord(id).AppRunState == AppRunStates::Ready;
        })) << app.DebugText();
        // Read again whole: from the state to the battery level, each block once.
        const std::vector<uint8_t> reads = ReadsSince(*sim, from);
        const auto state = std::find(reads.begin(), reads.end(), METER_RUN_STATE);
        ASSERT_NE(state, reads.end());
        const std::vector<uint8_t> chain(state, reads.end());
        for (uint8_t cmd : {ZOR_8_METER_ORIGINAL_INFO_DATA, ZOR_8_FACTORY_DATA,
                            ZOR_8_RUN_CONFIG_DATA, CMD_CHAR_GET_BATTARY_LEVEL})
            EXPECT_EQ(std::count(chain.begin(), chain.end(), cmd), 1) << int(cmd);
    }
    EXPECT_TRUE(gZOR8MeterBLL->RepeatCommIDs().empty());

    // Neither was closed: both keep their sessions, tabs and pages, and both answer a later read.
    EXPECT_TRUE(session && otherSession);
    for (const QString& id : {recordingPort, otherPort, thirdPort}) {
        EXPECT_TRUE(gMeterControlList->ContainsKey(id)) << id.toStdString();
        EXPECT_TRUE(TabOf(id)) << id.toStdString();
        EXPECT_TRUE(gZOR8ControlUSL->fFindPage(id)) << id.toStdString();
    }
    EXPECT_TRUE(simlink::Settle(recording, kFileMs, recordingPort));
    EXPECT_TRUE(simlink::Settle(other, kFileMs, otherPort));

    // The recording goes on and is saved whole at its stop.
    ASSERT_TRUE(session && session->fIsRecording());
    EXPECT_EQ(session->CurrentFileName(), name);
    ASSERT_TRUE(recording.Control(QStringLiteral("stop")));
    ExpectSavedWhole(app, recording, QStringLiteral("E2E-GREET"), name);
}
