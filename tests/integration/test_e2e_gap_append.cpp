// A recording the program finds running (it appends what the meter recorded before) that loses
// samples on the line while the append still reads the same card file: the read-back of the lost
// samples and the append's reads of that file want the card at the same time. Checked where it
// lands: the recording's file under Data/ holds every sample the meter took, once, with its own
// values, and is saved whole.

#include <QDir>
#include <QRegularExpression>
#include <set>

#include "inprocess_testutil.h"
#include "uMeterSession.h"
#include "uSampleGapFetch.h"

using namespace e2etest;
using namespace inproc;

namespace {

TEST(E2EGapAppend, SamplesLostWhileTheAppendReadsTheCardAreReadBackOnceEach) {
    TSim sim;
    // 300 samples recorded before the program comes (most of them on the card); the append's
    // first card read is answered only when the next one comes, so it is still waiting when the
    // line loses the live samples.
    ASSERT_TRUE(sim.Start({"--rate", "50", "--start-running", "--start-samples", "300", "--org",
                           "E2E-GAPAPP", "--card-fault", "late@1"}));
    TInProcessApp app;
    app.Start({sim.Path});
    ASSERT_TRUE(app.WaitMeter(sim.Path)) << app.DebugText();
    TMeterSession* session = gZOR8ControlUSL->fSession(sim.Path);
    ASSERT_NE(session, nullptr);
    ASSERT_FALSE(sim.WaitLog(QStringLiteral("rx read SD_GET_FILE_DATA"), kFileMs).isEmpty())
        << sim.Out.toStdString();
    ASSERT_TRUE(session->fIsRecording());
    const QString name = session->CurrentFileName();
    ASSERT_FALSE(name.isEmpty());
    ASSERT_TRUE(sim.Control(QStringLiteral("drop-pushes 25")));
    // Both want the card's file at once: the append waits for its read, the read-back has the
    // lost samples to fetch.
    ASSERT_TRUE(WaitFor([&] { return session->GapFetch()->IsFetching(name); }, kFileMs))
        << app.DebugText() << sim.LogSoFar().toStdString();
    EXPECT_EQ(session->AcquisionHandleMode(), 2);
    // The append ends whole and the lost samples are read back while the recording goes on.
    ASSERT_TRUE(WaitFor(
        [&] {
            return session->AcquisionHandleMode() == 1 && !session->GapFetch()->IsFetching(name);
        },
        3 * kFileMs))
        << app.DebugText();
    ASSERT_TRUE(sim.Control(QStringLiteral("stop")));
    const QDir folder(app.Dir.Path(QStringLiteral("Data/E2E-GAPAPP")));
    QStringList files;
    ASSERT_TRUE(WaitFor([&] {
        files = folder.entryList({QStringLiteral("*.csv")});
        return !files.isEmpty();
    })) << app.DebugText();
    EXPECT_EQ(files, QStringList{name + QStringLiteral(".csv")});
    const QString file = folder.filePath(files.first());
    const auto said = QRegularExpression(QStringLiteral("recording stopped after (\\d+) samples"))
                          .match(sim.LogSoFar());
    ASSERT_TRUE(said.hasMatch()) << sim.LogSoFar().toStdString();
    const qint64 samples = said.captured(1).toLongLong();
    // Every sample, once, under its own index and with its own values.
    std::vector<qint64> expected;
    for (qint64 i = 1; i <= samples; ++i) expected.push_back(i);
    const std::vector<qint64> held = SimRowIndexes(file, 0, [&](qint64 AIndex) {
        ADD_FAILURE() << file.toStdString() << ": row " << AIndex << " holds another sample";
    });
    EXPECT_EQ(held, expected) << app.DebugText();
    // The lost samples were lost indeed, and read back.
    EXPECT_NE(sim.LogSoFar().count(QStringLiteral("lost on the line")), 0);
}

}  // namespace
