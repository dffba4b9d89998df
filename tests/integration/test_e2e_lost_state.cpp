// A recording whose start or stop the line lost (the frame damaged beyond recognition), end to
// end: the real program against the simulated meter. A lost stop is learnt from the state the
// meter pushes after it, or, when that is lost too, from the meter's answer once the recording
// heard nothing for a while; the samples lost with it are read from the card up to the end of its
// file. A lost start is learnt from the samples that come without a recording: the running
// recording is appended. A start or stop whose name the line changed (the protocol has no
// checksum) leaves the recording under the name the meter's card holds. Checked on the CSV file
// under Data/: saved under its own name, the only file there, holding every sample the meter
// took, each with the meter's values.

#include <QRegularExpression>

#include "e2e_testutil.h"

using namespace e2etest;

namespace {

struct TLostCase {
    const char* Name;
    QStringList Before;  // control words before the start
    QStringList During;  // control words once the recording runs
};

// 60 samples at 20 a second (unless said); the last five pushes are lost on the line too, so that
// the file is whole only when the card's tail is read.
const TLostCase kCases[] = {
    {"StopLost", {}, {"damage 91 0 FF", "drop-pushes 5 from 56"}},
    {"StopAndItsStateLost", {}, {"damage 91 0 FF", "damage 2A 0 FF", "drop-pushes 5 from 56"}},
    {"StartLost", {"damage 90 0 FF"}, {}},
    {"StartAndStopLost", {"damage 90 0 FF"}, {"damage 91 0 FF", "drop-pushes 5 from 56"}},
    // Every live sample lost, and the stop: the card's first group tells how long its groups are.
    {"EverySampleAndTheStopLost", {"drop-pushes 60"}, {"damage 91 0 FF"}},
    // The start lost, and the recording (20 samples) ends before the append's answer, lost
    // too, goes again: the stop names the recording and counts its samples, read from the card.
    {"StartLostAndTheAppendTooLate", {"samples 20", "damage 90 0 FF", "damage 93 0 FF"}, {}},
    // A digit of the name the start carries changed (the name begins at byte 11 of its frame):
    // the card holds no file of that name, the stop names the recording's.
    {"StartNameDamaged", {"damage 90 19 01"}, {}},
    // The same, with samples lost on the line: the card refuses their reads under the changed
    // name; they are read under the stop's.
    {"StartNameDamagedAndSamplesLost", {"damage 90 24 01"}, {"drop-pushes 5 from 20"}},
    {"StartNameDamagedAndTheTailLost", {"damage 90 19 01"}, {"drop-pushes 5 from 56"}},
    // The stop's name changed (it begins at byte 10 of its frame): the start's name holds.
    {"StopNameDamaged", {}, {"damage 91 18 01", "drop-pushes 5 from 56"}},
};

void PrintTo(const TLostCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class E2ELostState : public ::testing::TestWithParam<TLostCase> {};

TEST_P(E2ELostState, TheRecordingIsSavedWholeFromTheCard) {
    const TLostCase& c = GetParam();
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", "20", "--org", "E2E-LOST"}));
    TApp app;
    ASSERT_TRUE(app.Start({sim.Path}, {}));
    ASSERT_FALSE(sim.WaitLog("host state").isEmpty()) << sim.Out.toStdString();
    ASSERT_TRUE(sim.Control("samples 60"));
    for (const QString& word : c.Before) ASSERT_TRUE(sim.Control(word));
    ASSERT_TRUE(sim.Control("start"));
    static const QRegularExpression startedRe(QStringLiteral("recording (\\S+) started"));
    const QString name = startedRe.match(sim.LogSoFar()).captured(1);
    ASSERT_FALSE(name.isEmpty()) << sim.Out.toStdString();
    for (const QString& word : c.During) ASSERT_TRUE(sim.Control(word));
    static const QRegularExpression stoppedRe(
        QStringLiteral("recording stopped after (\\d+) samples"));
    const QString stopped = sim.WaitLog(QStringLiteral("recording stopped after"), kFileMs);
    ASSERT_FALSE(stopped.isEmpty()) << sim.Out.toStdString();
    const qint64 samples = stoppedRe.match(stopped).captured(1).toLongLong();
    ASSERT_GT(samples, 0);

    const QString file = app.Dir.filePath(QStringLiteral("Data/E2E-LOST/") + name + ".csv");
    ASSERT_TRUE(PollFor([&] { return QFile::exists(file); }, 3 * kFileMs))
        << app.CsvFiles().join(' ').toStdString() << "\n"
        << sim.Out.toStdString();
    const std::vector<qint64> indexes = SimRowIndexes(file, 0, [&](qint64 AIndex) {
        ADD_FAILURE() << "row " << AIndex << " holds another sample";
    });
    std::vector<qint64> expected;
    for (qint64 i = 1; i <= samples; ++i) expected.push_back(i);
    EXPECT_EQ(indexes, expected) << sim.Out.toStdString();
    EXPECT_EQ(app.CsvFiles(), QStringList{file});
    EXPECT_FALSE(QFile::exists(
        app.Dir.filePath(QStringLiteral("Data/E2E-LOST/") + name + "_incomplete.csv")));
    EXPECT_TRUE(app.Terminate());
}

INSTANTIATE_TEST_SUITE_P(Rows, E2ELostState, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
