// The crash soak: the real program records from the simulated meter at a drawn rate, a few
// recordings of drawn length first (saved, or left unsaved when automatic saving is off), then
// one that a SIGKILL ends at a drawn moment: from outside at a drawn time, in the middle of a
// drawn append to its journal, while its CSV is written at its stop, or just after the CSV is on
// disk. The program started again (without the meter) saves what the journals kept. Checked:
// - every sample the meter had sent one second before the kill comes back, in order, each value
//   the meter's, from its first sample on; nothing comes back that the meter never sent;
// - a recording that had stopped comes back whole;
// - every file under Data/ before the kill is there byte for byte; the new files are the
//   recovered ones (<name>_recovered.csv) and, for a kill after the save, the saved CSV;
// - no journal is left once the recovered recordings are saved.
// CI runs kCiRuns seeds in kSlices CTest entries (fewer in a sanitizer build); by hand
// ZOR8_SOAK_SEED sets the first seed and ZOR8_SOAK_RUNS the count, and a failing seed prints the
// line that replays it alone.

#include <random>
#include <sstream>

#include "journal_e2e_testutil.h"
#include "linkscript_testutil.h"

using namespace journale2e;

namespace {

constexpr int kSlices = 2;
#if defined(ZOR8_SANITIZED)
constexpr int kCiRuns = 12;
#else
constexpr int kCiRuns = 24;
#endif
const QString kOrg = QStringLiteral("CRASH-METER");
const QString kFixedName = QStringLiteral("RUNFIXED01");

enum class TKill { Time, JournalAppend, CsvWrite, CsvSaved };

// What the runs met, printed at the end of each slice.
struct TTally {
    int Runs = 0;
    int Kills[4] = {};
    int CutTails = 0;   // journals whose last append the kill cut
    int Recovered = 0;  // recordings that came back
    long Required = 0;  // samples that had to come back
    long Back = 0;      // samples that came back of the killed recordings
};
TTally gTally;

struct TScenario {
    int Rate = 10;
    bool AutoSave = true;
    bool FixedName = false;    // the meter gives every recording the same name
    std::vector<int> Earlier;  // samples of each recording before the one killed
    TKill Kill = TKill::Time;
    int KillAt = 0;  // Time: samples before the clock starts; JournalAppend: the append's number
    int ClockMs = 1000;  // Time: how long the clock runs before the kill
    int Length = 1;      // CsvWrite, CsvSaved: samples of the killed recording before its stop

    std::string Text() const {
        static const char* const kKills[] = {"time", "journal-append", "csv-write", "csv-saved"};
        std::ostringstream s;
        s << "rate " << Rate << "/s, auto-save " << (AutoSave ? "on" : "off")
          << (FixedName ? ", one name for all" : "") << ", earlier recordings [";
        for (size_t i = 0; i < Earlier.size(); ++i) s << (i ? " " : "") << Earlier[i];
        s << "], kill " << kKills[int(Kill)];
        if (Kill == TKill::Time) s << " after " << KillAt << " samples + " << ClockMs << " ms";
        if (Kill == TKill::JournalAppend) s << " at append " << KillAt;
        if (Kill == TKill::CsvWrite || Kill == TKill::CsvSaved) s << " after " << Length;
        return s.str();
    }
};

TScenario Draw(uint64_t ASeed) {
    std::mt19937_64 rng(ASeed);
    auto pick = [&](int AFrom, int ATo) { return AFrom + int(rng() % uint64_t(ATo - AFrom + 1)); };
    TScenario s;
    static const int kRates[] = {5, 10, 20, 50, 100, 200};
    s.Rate = kRates[rng() % 6];
    const int kill = pick(0, 9);
    s.Kill = kill < 4   ? TKill::Time
             : kill < 7 ? TKill::JournalAppend
             : kill < 8 ? TKill::CsvWrite
                        : TKill::CsvSaved;
    s.AutoSave = s.Kill == TKill::CsvWrite || s.Kill == TKill::CsvSaved || pick(0, 9) < 7;
    s.FixedName = pick(0, 9) < 3;
    // Appends are counted from the start: the killed recording is the first one.
    const int earlier = s.Kill == TKill::JournalAppend ? 0 : pick(0, 2);
    for (int i = 0; i < earlier; ++i) s.Earlier.push_back(pick(1, s.Rate * 3 / 2 + 1));
    switch (s.Kill) {
        case TKill::Time:
            s.KillAt = pick(0, s.Rate * 2);
            s.ClockMs = pick(1000, 2500);
            break;
        case TKill::JournalAppend:
            s.KillAt = pick(1, 12);  // 1: the head's own write
            break;
        case TKill::CsvWrite:
        case TKill::CsvSaved:
            s.Length = pick(1, s.Rate * 2);
            break;
    }
    return s;
}

// The process has ended (waitForFinished is false for one that ended already).
bool Ended(QProcess& AProcess) {
    return AProcess.state() == QProcess::NotRunning || AProcess.waitForFinished(kFileMs);
}

// One seed: a meter and a program of their own.
class TCrashRun {
public:
    TScenario S;
    TSim Sim;
    TApp App;
    TSampleClock Clock;
    std::vector<int> Unsaved;  // samples of the earlier recordings left unsaved
    // Samples of the CSV files written after the snapshot: the last earlier recording, left
    // unsaved, saved when the next one of its name starts; the killed one saved at its stop.
    std::vector<int> SavedAfter;
    int Required = 0;            // samples of the killed recording that must come back
    bool KilledStopped = false;  // the killed recording had stopped (the kill came at its save)
    std::map<QString, QByteArray> Before;

    void Run(uint64_t ASeed) {
        S = Draw(ASeed);
        SCOPED_TRACE(S.Text());
        QStringList simArgs{"--rate", QString::number(S.Rate), "--org", kOrg, "--sn", "CRASH00001"};
        if (S.FixedName) simArgs << "--file-name" << kFixedName;
        ASSERT_TRUE(Sim.Start(simArgs));
        App.WriteSettings(QStringLiteral("[System]\nLanguageID=2\nIsAutoSave=%1\nDebugLevel=1\n")
                              .arg(S.AutoSave ? 1 : 0));
        if (S.FixedName) pSeedEarlierFiles();
        QMap<QString, QString> env;
        static const char* const kPlaces[] = {"", "journal-append", "csv-write", "csv-saved"};
        if (S.Kill == TKill::JournalAppend)
            env["ZOR8_CRASH_AT"] = QStringLiteral("journal-append:%1").arg(S.KillAt);
        if (S.Kill == TKill::CsvWrite || S.Kill == TKill::CsvSaved)
            env["ZOR8_CRASH_AT"] = QStringLiteral("%1:%2")
                                       .arg(QLatin1String(kPlaces[int(S.Kill)]))
                                       .arg(S.Earlier.size() + 1);
        ASSERT_TRUE(App.Start({Sim.Path}, env));
        ASSERT_FALSE(Sim.WaitLog("host state").isEmpty()) << Sim.LogSoFar().toStdString();
        for (int length : S.Earlier) ASSERT_NO_FATAL_FAILURE(pRecordEarlier(length));
        // A meter that reuses its name has the program save the last recording of that name
        // when the next one starts: only the last of them is still unsaved, until the kill's.
        if (S.FixedName && !Unsaved.empty()) {
            SavedAfter.push_back(Unsaved.back());
            Unsaved.clear();
        }
        Before = DataSnapshot(App.Dir.path());
        ASSERT_NO_FATAL_FAILURE(pRecordAndKill());
        ASSERT_NO_FATAL_FAILURE(pRecoverAndCheck());
    }

private:
    // Files an earlier run left under the names this meter gives: never written over.
    void pSeedEarlierFiles() {
        const QDir dir(App.Dir.filePath(QStringLiteral("Data/") + kOrg));
        dir.mkpath(QStringLiteral("."));
        for (const QString& name : {kFixedName + ".csv", kFixedName + "_recovered.csv"}) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("an earlier file, " + name.toUtf8() + "\r\n");
        }
    }

    void pRecordEarlier(int ALength) {
        const int files = int(App.CsvFiles().size());
        ASSERT_TRUE(Sim.Control("start"));
        ASSERT_GE(WaitSamples(Sim, ALength), ALength);
        const int sent = StopRecording(Sim);
        ASSERT_GE(sent, ALength);
        if (S.AutoSave) {
            ASSERT_EQ(App.WaitCsvFiles(files + 1).size(), files + 1) << App.Out.toStdString();
            return;
        }
        // Not saved: its journal holds it, ended.
        Unsaved.push_back(sent);
        ASSERT_TRUE(PollFor(
            [&] {
                for (const QString& path : journaltest::JournalFiles(JournalDir(App))) {
                    const journal::TContents c = journaltest::ReadJournalFile(path);
                    if (c.Head.FileState == FileState_NO_SAVE && int(c.Rows.size()) == sent)
                        return true;
                }
                return false;
            },
            kFileMs));
    }

    void pRecordAndKill() {
        ASSERT_TRUE(Sim.Control("start"));
        switch (S.Kill) {
            case TKill::Time: {
                ASSERT_GE(WaitSamples(Sim, S.KillAt), S.KillAt);
                const qint64 start = QDateTime::currentMSecsSinceEpoch();
                while (QDateTime::currentMSecsSinceEpoch() - start < S.ClockMs) {
                    Clock.Look(Sim);
                    Pause(50);
                }
                const qint64 kill = QDateTime::currentMSecsSinceEpoch();
                App.P.kill();
                ASSERT_TRUE(Ended(App.P));
                Required = Clock.SentBy(kill - 1000);
                break;
            }
            case TKill::JournalAppend: {
                // It ends itself in the middle of the drawn append.
                const QDeadlineTimer deadline(kStartMs);
                while (App.P.state() != QProcess::NotRunning && !deadline.hasExpired()) {
                    Clock.Look(Sim);
                    Pause(50);
                }
                ASSERT_TRUE(Ended(App.P));
                // The cut append is the journal's last write: the moment of the crash.
                const qint64 kill = LastJournalWrite(App);
                Required = kill ? Clock.SentBy(kill - 1000) : 0;
                break;
            }
            case TKill::CsvWrite:
            case TKill::CsvSaved:
                ASSERT_GE(WaitSamples(Sim, S.Length), S.Length);
                Required = StopRecording(Sim);
                ASSERT_GE(Required, S.Length);
                KilledStopped = true;
                ASSERT_TRUE(Ended(App.P));
                break;
        }
        EXPECT_EQ(App.P.exitStatus(), QProcess::CrashExit) << App.Out.toStdString();
        Clock.Look(Sim);
        // A crash in the middle of an append leaves its record cut at the end of the journal.
        int cut = 0;
        for (const QString& path : journaltest::JournalFiles(JournalDir(App)))
            cut += journaltest::ReadJournalFile(path).DroppedBytes > 0;
        if (S.Kill == TKill::JournalAppend) EXPECT_EQ(cut, 1);
        gTally.CutTails += cut;
    }

    void pRecoverAndCheck() {
        const int offered = RestartAndRecover(App, QStringLiteral("save"));
        ASSERT_GE(offered, 0) << App.Out.toStdString() << "\nexit status "
                              << int(App.P.exitStatus()) << " code " << App.P.exitCode()
                              << " error " << int(App.P.error()) << " "
                              << App.P.errorString().toStdString() << "\n"
                              << App.P.readAllStandardError().toStdString();
        const int sentAtEnd = SamplesSent(Sim);
        const std::map<QString, QByteArray> after = DataSnapshot(App.Dir.path());
        for (const auto& [path, digest] : Before) {
            const auto it = after.find(path);
            ASSERT_TRUE(it != after.end()) << path.toStdString() << " is gone";
            EXPECT_EQ(it->second, digest) << path.toStdString() << " changed";
        }
        // The new files: what came back, and the killed recording's own CSV when it was on disk.
        std::vector<std::pair<QString, int>> recovered;
        std::vector<int> saved = SavedAfter;
        if (S.Kill == TKill::CsvSaved) saved.push_back(Required);
        for (const auto& [path, digest] : after) {
            if (Before.count(path)) continue;
            const QString file = App.Dir.filePath(QStringLiteral("Data/") + path);
            const auto rows = ReadRows(file);
            ExpectSimSamples(rows, file);
            ASSERT_FALSE(rows.empty()) << path.toStdString();
            EXPECT_EQ(rows.front().Index, 1) << path.toStdString() << " lost its beginning";
            if (QFileInfo(path).completeBaseName().contains(QStringLiteral("_recovered"))) {
                recovered.emplace_back(path, int(rows.size()));
            } else {
                const auto it = std::find(saved.begin(), saved.end(), int(rows.size()));
                ASSERT_TRUE(it != saved.end())
                    << path.toStdString() << " is new, with " << rows.size() << " rows";
                saved.erase(it);
            }
        }
        EXPECT_TRUE(saved.empty()) << saved.size() << " saved files did not come";
        EXPECT_EQ(offered, int(recovered.size()));
        // Each earlier recording left unsaved comes back whole.
        for (int n : Unsaved) {
            const auto it = std::find_if(recovered.begin(), recovered.end(),
                                         [&](const auto& R) { return R.second == n; });
            ASSERT_TRUE(it != recovered.end()) << "an unsaved recording of " << n << " samples";
            recovered.erase(it);
        }
        // What is left is the killed recording: all the meter had sent a second before the kill
        // (all of it when it had stopped), nothing it never sent.
        if (Required > 0) {
            ASSERT_EQ(recovered.size(), 1u) << "the killed recording did not come back";
            EXPECT_GE(recovered[0].second, Required) << recovered[0].first.toStdString();
            EXPECT_LE(recovered[0].second, KilledStopped ? Required : sentAtEnd);
        } else {
            EXPECT_LE(recovered.size(), 1u);
        }
        ++gTally.Runs;
        ++gTally.Kills[int(S.Kill)];
        gTally.Recovered += offered;
        gTally.Required += Required;
        gTally.Back += recovered.empty() ? 0 : recovered[0].second;
        EXPECT_TRUE(journaltest::JournalFiles(JournalDir(App)).isEmpty());
        EXPECT_TRUE(App.Terminate());
    }
};

class CrashSoak : public ::testing::TestWithParam<int> {};

std::string Replay(uint64_t ASeed) {
    return "replay: ZOR8_SOAK_SEED=" + std::to_string(ASeed) +
           " ZOR8_SOAK_RUNS=1 QT_QPA_PLATFORM=offscreen TZ=Asia/Shanghai LC_ALL=C.UTF-8 "
           "./build/tests/test_integration --gtest_filter='Seeds/CrashSoak.*/0'";
}

TEST_P(CrashSoak, EverySampleASecondBeforeTheKillComesBackAndNoEarlierFileChanges) {
    const linktest::TSoakSeeds seeds(kCiRuns);
    // Rounded up, so that a count below the slices' lands in the first ones.
    const int from = (seeds.Runs * GetParam() + kSlices - 1) / kSlices;
    const int to = (seeds.Runs * (GetParam() + 1) + kSlices - 1) / kSlices;
    for (int i = from; i < to && !::testing::Test::HasFailure(); ++i) {
        const uint64_t seed = seeds.First + uint64_t(i);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + Replay(seed));
        TCrashRun run;
        run.Run(seed);
    }
    std::printf(
        "crash soak: %d runs (kills: %d timed, %d in an append, %d in a CSV write, %d after "
        "a CSV), %d cut appends, %d recordings back; of the killed ones %ld samples "
        "required, %ld back\n",
        gTally.Runs, gTally.Kills[0], gTally.Kills[1], gTally.Kills[2], gTally.Kills[3],
        gTally.CutTails, gTally.Recovered, gTally.Required, gTally.Back);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CrashSoak, ::testing::Range(0, kSlices));

}  // namespace
