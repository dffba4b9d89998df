// Samples lost on the line, end to end: the real program against the simulated meter, whose live
// pushes are lost (the line silent for a while), pushed under an index further back, or sent
// again, while its card keeps every group (or lacks some). Checked on the CSV files under Data/:
// a file saved under its own name holds every sample the meter took, each under its own index;
// one that lacks samples the card could not give is saved only under the name of a file cut
// short, with every other sample; samples the meter sent under an index already taken are kept
// in a file beside the recording.

#include <QRegularExpression>
#include <set>

#include "e2e_testutil.h"

using namespace e2etest;

namespace {

enum class TEnd { Stop, LeaveDuringRead };

struct TGapCase {
    const char* Name;
    int Rate;
    QStringList Words;    // control words once the recording runs
    int ReadsBeforeStop;  // card reads to wait for before the end (0: none)
    TEnd End;
    bool Whole;  // saved whole under its own name
    int Aside;   // samples kept beside the recording
};

const TGapCase kCases[] = {
    // The line silent for 0.15 s, 0.9 s and 4 s at 100 samples a second: every sample is read
    // back from the card while the recording goes on (a first read, then 9 groups a read).
    {"Silent015", 100, {"drop-pushes 15 from 60"}, 3, TEnd::Stop, true, 0},
    {"Silent090", 100, {"drop-pushes 90 from 60"}, 11, TEnd::Stop, true, 0},
    {"SilentLong", 100, {"drop-pushes 400 from 60"}, 46, TEnd::Stop, true, 0},
    // The recording's first samples lost: the card says where it begins.
    {"LostAtTheStart", 100, {"drop-pushes 12"}, 2, TEnd::Stop, true, 0},
    // Three pushes under indexes ten back: the rows keep their samples, the three are kept
    // beside the recording, and the samples their own indexes lack are read back.
    {"JumpBack", 100, {"shift-pushes 10 3"}, 1, TEnd::Stop, true, 3},
    // The same samples again change nothing.
    {"Repeated", 100, {"repeat-pushes 30"}, 0, TEnd::Stop, true, 0},
    // The card lacks them too: kept as cut short, every other sample in it.
    {"CardLacksThem", 100, {"drop-pushes 6 card from 60"}, 2, TEnd::Stop, false, 0},
    // The recording stops while the first read waits for its answer (it comes late, and short:
    // the card had not the samples yet when it was asked): the save waits, and the file is
    // whole.
    {"StopDuringRead", 20, {"drop-pushes 20 from 30", "card-fault late 1"}, 1, TEnd::Stop, true, 0},
    // The meter goes while the read waits for an answer that never comes: kept as cut short.
    {"MeterLeavesDuringRead",
     20,
     {"drop-pushes 20 from 30", "card-fault silent 1 20"},
     1,
     TEnd::LeaveDuringRead,
     false,
     0},
};

void PrintTo(const TGapCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class E2EGaps : public ::testing::TestWithParam<TGapCase> {};

// The samples of AFile, each row holding the meter's values of the sample its index plus AShift
// names; the indexes, in order.
std::vector<qint64> CheckedIndexes(const QString& AFile, qint64 AShift = 0) {
    return SimRowIndexes(AFile, AShift, [&](qint64 AIndex) {
        ADD_FAILURE() << AFile.toStdString() << ": row " << AIndex << " holds another sample";
    });
}

// The indexes the simulator logged for ARegex's first capture.
std::set<qint64> Logged(TSim& ASim, const QString& ARegex) {
    std::set<qint64> out;
    const QRegularExpression re(ARegex);
    for (auto it = re.globalMatch(ASim.LogSoFar()); it.hasNext();)
        out.insert(it.next().captured(1).toLongLong());
    return out;
}

// Whether the simulator logged AText, at any time so far (the event loop runs while it waits).
bool WaitLogged(TSim& ASim, const QString& AText) {
    const QDeadlineTimer deadline(kFileMs);
    while (!ASim.LogSoFar().contains(AText)) {
        if (deadline.hasExpired() || ASim.P.state() == QProcess::NotRunning) return false;
        ASim.P.waitForReadyRead(200);
    }
    return true;
}

TEST_P(E2EGaps, TheFileHoldsEverySampleOrSaysWhichItLacks) {
    const TGapCase& c = GetParam();
    TSim sim;
    ASSERT_TRUE(sim.Start({"--rate", QString::number(c.Rate), "--org", "E2E-GAPS"}));
    TApp app;
    ASSERT_TRUE(app.Start({sim.Path}, {}));
    ASSERT_FALSE(sim.WaitLog("host state").isEmpty()) << sim.Out.toStdString();
    ASSERT_TRUE(sim.Control("start"));
    static const QRegularExpression startedRe(QStringLiteral("recording (\\S+) started"));
    const QString name = startedRe.match(sim.LogSoFar()).captured(1);
    ASSERT_FALSE(name.isEmpty()) << sim.Out.toStdString();
    for (const QString& word : c.Words) ASSERT_TRUE(sim.Control(word));
    // The pushes asked for again went.
    if (c.Words.front().startsWith(QStringLiteral("repeat-pushes")))
        ASSERT_TRUE(WaitLogged(sim, QStringLiteral("30 pushes sent again")))
            << sim.Out.toStdString();
    // The program reads back what the recording lacks while it goes on.
    for (int k = 0; k < c.ReadsBeforeStop; ++k)
        ASSERT_FALSE(sim.WaitLog(QStringLiteral("rx read SD_GET_FILE_DATA"), kFileMs).isEmpty())
            << k << " card reads\n"
            << sim.Out.toStdString();
    int samples = -1;
    if (c.End == TEnd::LeaveDuringRead) {
        sim.P.write("hangup\n");
        ASSERT_TRUE(sim.P.waitForFinished(10000));
    } else {
        ASSERT_TRUE(sim.Control("stop"));
        const std::set<qint64> stopped =
            Logged(sim, QStringLiteral("recording stopped after (\\d+) samples"));
        ASSERT_EQ(stopped.size(), 1u);
        samples = int(*stopped.begin());
    }
    const std::set<qint64> lost = Logged(sim, QStringLiteral("sample (\\d+) lost on the line"));
    const std::set<qint64> offCard =
        Logged(sim, QStringLiteral("sample (\\d+) lost on the line, and missing from the card"));
    const std::set<qint64> shifted = Logged(sim, QStringLiteral("sample (\\d+) pushed as index"));

    const QString dir = app.Dir.filePath(QStringLiteral("Data/E2E-GAPS/"));
    const QString whole = dir + name + QStringLiteral(".csv");
    const QString cut = dir + name + QStringLiteral("_incomplete.csv");
    const QString aside = dir + name + QStringLiteral("_aside.csv");
    ASSERT_TRUE(PollFor([&] { return QFile::exists(c.Whole ? whole : cut); }, 3 * kFileMs))
        << app.CsvFiles().join(' ').toStdString() << "\n"
        << sim.Out.toStdString();
    EXPECT_EQ(QFile::exists(whole), c.Whole);
    EXPECT_EQ(QFile::exists(cut), !c.Whole);
    const std::vector<qint64> indexes = CheckedIndexes(c.Whole ? whole : cut);
    ASSERT_FALSE(indexes.empty());
    // Every sample the meter took, from its first; a file cut short lacks only what the card did.
    const qint64 last = samples > 0 ? samples : indexes.back();
    std::vector<qint64> expected;
    for (qint64 i = 1; i <= last; ++i)
        if (c.Whole || !(c.End == TEnd::LeaveDuringRead ? lost : offCard).count(i))
            expected.push_back(i);
    EXPECT_EQ(indexes, expected) << sim.Out.toStdString();
    EXPECT_EQ(QFile::exists(aside), c.Aside > 0);
    if (c.Aside > 0) {
        // The samples pushed under indexes ten back, with their own values.
        const std::vector<qint64> set = CheckedIndexes(aside, 10);
        std::vector<qint64> under;
        for (qint64 i : shifted) under.push_back(i - 10);
        EXPECT_EQ(set, under);
    }
    if (c.End != TEnd::LeaveDuringRead) EXPECT_TRUE(app.Terminate());
}

INSTANTIATE_TEST_SUITE_P(Rows, E2EGaps, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
