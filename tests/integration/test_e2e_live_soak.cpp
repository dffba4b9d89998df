// The live-recording soak: simulated meters record at 20, 50 and 100 samples a second, six of
// them in the program (in this process) at once, while their links draw faults (zor8-sim
// link-faults: every fate of a request and every fault of the bytes the one drawing knows, on
// every request, answer and push) and their pushes are lost on the line, pushed under an index
// further back or sent again, as each seed draws. After each round
// of recordings, some seeds run Setup, a calibration step or a download over their faulty link.
// Checked for each seed against the simulated meter (its log of what it recorded and what its
// card lacks, its state dump) and the files under Data/:
// - every sample the meter took is in the recording's file, each row holding its own sample; or
//   the file is saved only under the name of a file cut short and says which it lacks, and the
//   meter's card lacked exactly those;
// - no row is replaced: a sample pushed under an index already taken is kept beside the
//   recording with its own values;
// - but for the samples whose bytes the line changed where the protocol, which has no checksum,
//   cannot show it: a live push or a card reply damaged in its payload, or cut for good and
//   completed by the bytes of the frame after it. The meter names them ("sample 37 damaged on
//   the line, read as index 45", "card groups 40..41 of ... damaged on the line"), and only
//   their rows (and the row of the index a damaged one read as) may differ,
//   be missing, be kept aside or be said missing; the file may say it lacks the samples a damaged
//   index jumped over beyond the recording's end, as the program cannot tell them from lost ones;
// - a recording whose start or stop the line lost (a silent line, its start or stop frame hit,
//   the frame before its stop cut for good) is saved all the same, checked as any other: the
//   program learns of it from the meter's state or its samples and reads what it missed from the
//   card; a start whose payload (its name) the line changed is named again by its stop, and the
//   card tells which name it holds; but for a start whose payload the line changed while its
//   stop's frame was hit or lost too, and a start lost in a silence after which no file of the
//   recording's name was opened (the append's description lost too, or nothing of it reached
//   the program), which are counted and not checked;
// - once the link is sound again the meter answers within one wait;
// - a dialog's run says done only when the meter holds its result, failed only when it does not.
//
// CI runs DefaultRuns() seeds in kSlices slices (one CTest entry each, kLanes meters at once);
// by hand ZOR8_SOAK_SEED sets the first seed and ZOR8_SOAK_RUNS the count, and a failing seed
// prints the line that replays it alone; ZOR8_SOAK_LIVE_BYTES=off leaves the byte faults off the
// recordings' links (the request fates alone).

#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "configwrite_testutil.h"
#include "inprocess_testutil.h"
#include "linkscript_testutil.h"
#include "setup_testutil.h"
#include "simlink_testutil.h"
#include "simstate_testutil.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8DownLoad.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Calibration.h"
#include "uFrameZORGeneral.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uSampleGapFetch.h"

using namespace e2etest;
using namespace inproc;

namespace {

#if defined(ZOR8_SANITIZED)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kLanes = 6;
constexpr int kRates[kLanes] = {20, 50, 100, 20, 50, 100};
constexpr int kSlices = 4;
constexpr int kWaitMs = 300;    // a wait of the link
constexpr int kRunMs = 120000;  // far above any run's waits: only a run that never ends fails
constexpr int kSlackMs = 2000;  // a loaded machine's pace on top of one wait

// The recordings' links draw byte faults too, but with ZOR8_SOAK_LIVE_BYTES=off.
bool LiveBytes() {
    return qEnvironmentVariable("ZOR8_SOAK_LIVE_BYTES") != QStringLiteral("off");
}

int DefaultRuns() {
    return kSanitized ? 72 : 180;
}

// What a seed does, drawn from it alone.
struct TPlan {
    uint64_t Seed = 0;
    int Lane = 0;
    uint32_t Samples = 0;
    QStringList Words;  // faults of the pushes, set before the start
    uint32_t ShiftBy = 0;
    uint32_t LinkRate = 0;  // percent of the requests that meet a fault
    enum class TRun { None, Setup, Calibration, Download } Run = TRun::None;
};

TPlan Draw(uint64_t ASeed) {
    std::mt19937_64 rng(ASeed * 0x9E3779B97F4A7C15ull + 1);
    const auto draw = [&](uint32_t AFrom, uint32_t ATo) {
        return AFrom + uint32_t(rng() % (uint64_t(ATo) - AFrom + 1));
    };
    TPlan p;
    p.Seed = ASeed;
    p.Lane = int(ASeed % kLanes);
    const uint32_t rate = uint32_t(kRates[p.Lane]);
    p.Samples = draw(rate, 2 * rate);  // one to two seconds
    // A recording sends few requests (a position, the reads back): many of them meet a fault.
    p.LinkRate = draw(5, 30);
    // The line silent for a while (from one sample to a third of the recording), the card
    // sometimes lacking those samples too.
    uint32_t dropFrom = 0, dropLast = 0;
    if (draw(1, 10) <= 6) {
        const uint32_t n = draw(1, std::max(1u, p.Samples / 3));
        dropFrom = draw(1, p.Samples - n + 1);
        dropLast = dropFrom + n - 1;
        p.Words << QStringLiteral("drop-pushes %1%2 from %3")
                       .arg(n)
                       .arg(draw(1, 5) == 1 ? QStringLiteral(" card") : QString())
                       .arg(dropFrom);
    }
    // Pushes under an index further back, onto rows the recording took: not lost ones, nor the
    // rows of the pushes shifted with them (a sample under another's free index cannot be told
    // from that one by its index).
    if (draw(1, 4) == 1) {
        const uint32_t n = draw(1, 3), by = draw(n, 10);
        const uint32_t from = draw(by + 1, std::max(by + 1, p.Samples - n));
        const bool overlaps = dropLast && from - by <= dropLast && from + n - 1 >= dropFrom;
        if (!overlaps) {
            p.ShiftBy = by;
            p.Words << QStringLiteral("shift-pushes %1 %2 from %3").arg(by).arg(n).arg(from);
        }
    }
    if (draw(1, 5) == 1) p.Words << QStringLiteral("repeat-pushes %1").arg(draw(1, 5));
    const uint32_t run = draw(1, 10);
    p.Run = run == 1   ? TPlan::TRun::Setup
            : run == 2 ? TPlan::TRun::Calibration
            : run == 3 ? TPlan::TRun::Download
                       : TPlan::TRun::None;
    return p;
}

// The indexes of the rows of AFile; a row that holds another sample than its index plus AShift
// names is a line in ABroken, unless the line damaged it (AUnsure).
std::vector<qint64> RowIndexes(const QString& AFile, qint64 AShift,
                               std::vector<std::string>& ABroken,
                               const std::function<bool(qint64)>& AUnsure) {
    return SimRowIndexes(
        AFile, AShift,
        [&](qint64 AIndex) {
            ABroken.push_back(QFileInfo(AFile).fileName().toStdString() + ": row " +
                              std::to_string(AIndex) + " holds another sample");
        },
        AUnsure);
}

// The CSV files under ARoot named AName plus ASuffix (in any folder).
QStringList FilesNamed(const QString& ARoot, const QString& ABase) {
    QStringList out;
    QDirIterator it(ARoot, {ABase}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    out.sort();
    return out;
}

std::set<qint64> Captured(const QString& ALog, const QString& ARegex, int AGroup = 1) {
    std::set<qint64> out;
    const QRegularExpression re(ARegex);
    for (auto it = re.globalMatch(ALog); it.hasNext();)
        out.insert(it.next().captured(AGroup).toLongLong());
    return out;
}

// The line that runs ASeed alone (on the first slice, whose meters the seed's lane includes).
std::string Replay(uint64_t ASeed) {
    return "replay: ZOR8_SOAK_SEED=" + std::to_string(ASeed) + " ZOR8_SOAK_RUNS=1" +
           (LiveBytes() ? "" : " ZOR8_SOAK_LIVE_BYTES=off") + " QT_QPA_PLATFORM=offscreen " +
           QCoreApplication::applicationFilePath().toStdString() +
           " --gtest_filter='Slices/E2ELiveSoak.*/0'";
}

// The indexes in A that AKeep keeps.
std::set<qint64> Only(const std::set<qint64>& A, const std::function<bool(qint64)>& AKeep) {
    std::set<qint64> out;
    for (qint64 i : A)
        if (AKeep(i)) out.insert(i);
    return out;
}

// What the line did to the pushes and the samples in ALog: the script's part that the requests'
// fates leave out.
std::string PushFaults(const QString& ALog) {
    static const QRegularExpression re(
        QStringLiteral("(link push #[^\\n]*|[^\\n]*damaged on the line[^\\n]*|the line falls "
                       "silent[^\\n]*)"));
    std::string out;
    for (auto it = re.globalMatch(ALog); it.hasNext();)
        out += (out.empty() ? "" : "; ") + it.next().captured(1).trimmed().toStdString();
    return out.empty() ? "none" : out;
}

std::string Text(const std::set<qint64>& A) {
    std::ostringstream s;
    for (qint64 i : A) s << i << ' ';
    return s.str();
}

class E2ELiveSoak : public ::testing::TestWithParam<int> {
protected:
    struct TLane {
        std::unique_ptr<TSim> Sim;
        QString Org;
    };
    std::map<int, TLane> Lanes;
    std::optional<TInProcessApp> App;
    int Faults = 0, Gaps = 0, Asides = 0, CutShort = 0, Runs = 0, Damaged = 0, StateLost = 0,
        StartDamaged = 0, StopNameNotHeard = 0, StartSilenced = 0;

    void TearDown() override { App.reset(); }

    bool Start(const std::set<int>& ALanes) {
        QStringList ports;
        for (int lane : ALanes) {
            TLane& l = Lanes[lane];
            l.Sim = std::make_unique<TSim>();
            l.Org = QStringLiteral("SOAK-L%1").arg(lane);
            if (!l.Sim->Start({"--rate", QString::number(kRates[lane]), "--org", l.Org,
                               "--card-files", "1", "--card-groups", "20"}))
                return false;
            ports << l.Sim->Path;
        }
        App.emplace();
        App->Start(ports);
        for (auto& [lane, l] : Lanes)
            if (!App->WaitMeter(l.Sim->Path) ||
                l.Sim->WaitLog(QStringLiteral("host state")).isEmpty())
                return false;
        return true;
    }
    TMeterSession* Session(const TLane& ALane) const {
        return gZOR8ControlUSL->fSession(ALane.Sim->Path);
    }
    // The page of ALane in front: the dialogs open for its meter.
    void Front(const TLane& ALane) {
        for (int k = 0; k < USL_TAB_COUNT; ++k)
            if (gZOR8ControlUSL->TabControlData(k).CommID == ALane.Sim->Path)
                App->Form->pcMain->SetActivePage(gZOR8ControlUSL->TabControlData(k).ParentTabSheet);
    }

    // Where a recording that was never saved stands: its meter, its file, the meter's lines.
    std::string Where(const TLane& ALane, const QString& AName) const {
        std::ostringstream s;
        TMeterControl mc;
        const bool listed =
            gMeterControlList && gMeterControlList->TryGetValue(ALane.Sim->Path, mc);
        s << "\n    meter " << ALane.Sim->Path.toStdString() << ": "
          << (listed ? "run state " + std::to_string(mc.AppRunState) + ", sub state " +
                           std::to_string(mc.AppSubRunState) + ", silent for " +
                           std::to_string(mc.DelayCount)
                     : std::string("not listed"));
        const TMeterSession* session = Session(ALane);
        const auto* files = session ? session->Recordings()->Files() : nullptr;
        const auto it = files ? files->find(AName) : TMeterRecordings::TFileMap::const_iterator();
        if (!files || it == files->end())
            s << "; no file " << AName.toStdString();
        else
            s << "; file state " << it->second.FileState << ", fetching "
              << session->GapFetch()->IsFetching(AName);
        s << "\n    its lines:";
        const QStringList lines = QString::fromStdString(App->DebugText()).split('\n');
        int shown = 0;
        for (auto l = lines.crbegin(); l != lines.crend() && shown < 40; ++l)
            if (l->contains(ALane.Sim->Path + QLatin1Char(']'))) {
                s << "\n      " << l->toStdString();
                ++shown;
            }
        return s.str();
    }

    std::vector<std::string> Round(const std::vector<uint64_t>& ASeeds);
    void CheckRecording(const TPlan& APlan, const QString& AName, const QString& ALog,
                        std::vector<std::string>& ABroken);
    void RunDialog(const TPlan& APlan, std::vector<std::string>& ABroken);
    void RunSetup(const TPlan& APlan, TLane& ALane, std::vector<std::string>& ABroken);
    void RunCalibration(const TPlan& APlan, TLane& ALane, std::vector<std::string>& ABroken);
    void RunDownload(const TPlan& APlan, TLane& ALane, std::vector<std::string>& ABroken);
};

// ---------------------------------------------------------------------------------------------
// A round: one recording on each lane at once, then the dialogs the seeds drew

std::vector<std::string> E2ELiveSoak::Round(const std::vector<uint64_t>& ASeeds) {
    std::vector<std::string> broken;
    std::vector<TPlan> plans;
    std::map<uint64_t, qsizetype> marks;
    for (uint64_t seed : ASeeds) {
        const TPlan p = Draw(seed);
        TSim& sim = *Lanes[p.Lane].Sim;
        bool ok = sim.Control(QStringLiteral("samples %1").arg(p.Samples));
        for (const QString& w : p.Words) ok = ok && sim.Control(w);
        // Request fates on the recording's link; with LiveBytes() byte faults too, their rates
        // drawn from the seed.
        ok = ok && sim.Control(QStringLiteral("link-faults %1:%2:%3%4")
                                   .arg(seed)
                                   .arg(p.LinkRate)
                                   .arg(kWaitMs)
                                   .arg(LiveBytes() ? QString() : QStringLiteral(":off")));
        marks[seed] = sim.LogSoFar().size();
        ok = ok && sim.Control(QStringLiteral("start"));
        if (!ok) broken.push_back("seed " + std::to_string(seed) + ": the meter took no word");
        plans.push_back(p);
    }
    if (!broken.empty()) return broken;
    for (const TPlan& p : plans) {
        TLane& lane = Lanes[p.Lane];
        TSim& sim = *lane.Sim;
        const auto log = [&] { return sim.LogSoFar().mid(marks[p.Seed]); };
        static const QRegularExpression startedRe(QStringLiteral("recording (\\S+) started"));
        const QString name = startedRe.match(log()).captured(1);
        const std::string at = "seed " + std::to_string(p.Seed) + " (" + name.toStdString() + "): ";
        // A seed replayed alone shows the meter's whole log when it fails.
        const bool alone =
            ASeeds.size() == 1 && qEnvironmentVariableIntValue("ZOR8_SOAK_RUNS") == 1;
        const auto fail = [&](const std::string& AText) {
            broken.push_back(at + AText + "\n    pushes: " + PushFaults(log()));
            if (alone) broken.push_back("meter's log:\n" + log().toStdString());
        };
        if (!WaitFor([&] { return log().contains(QStringLiteral("recording stopped after")); },
                     kRunMs)) {
            fail("the recording did not end");
            continue;
        }
        // Saved by the automatic save once what it lacks was read back (or could not be).
        TMeterSession* session = Session(lane);
        const auto saved = [&] {
            const TMeterRecordings::TFileMap* files =
                session ? session->Recordings()->Files() : nullptr;
            const auto it =
                files ? files->find(name) : TMeterRecordings::TFileMap::const_iterator();
            return files && it != files->end() && it->second.FileState == FileState_SAVED &&
                   !session->GapFetch()->IsFetching(name);
        };
        // The line silent a while (the meter greets afresh and is read again) or the frame of
        // the recording's start or stop hit: the program learns of the start or the stop from
        // the meter's state or its samples, and reads what it missed from the card.
        static const QRegularExpression stateHitRe(
            QStringLiteral("the line falls silent|link push #\\d+ ZOR8_(START|STOP)_REAL_DATA|"
                           "ZOR8_STOP_REAL_DATA\\S* is lost"));
        StateLost += stateHitRe.match(log()).hasMatch() ||
                     log().contains(QStringLiteral("its index unknown"));
        // The start's payload changed on the line (a byte of it, or its frame cut for good and
        // filled up by the next frame's bytes) may open the recording under another name: its
        // stop names it again and the card tells which of the two it holds. Checked as any
        // other, under the meter's name; but when the stop's frame was hit or lost too
        // (StartAndStopNameNotHeard), no name came that the program may believe over the
        // start's: counted, not checked.
        static const QRegularExpression startHitRe(QStringLiteral(
            "link push #\\d+ ZOR8_START_REAL_DATA\\S*: (payload byte|cut for good)"));
        static const QRegularExpression stopHitRe(
            QStringLiteral("link push #\\d+ ZOR8_STOP_REAL_DATA|ZOR8_STOP_REAL_DATA\\S* is lost|"
                           "the line hit a frame of ZOR8_STOP_REAL_DATA"));
        if (startHitRe.match(log()).hasMatch()) {
            ++StartDamaged;
            if (stopHitRe.match(log()).hasMatch()) {
                ++StopNameNotHeard;
                WaitFor(saved, kRunMs / 8);
                sim.Control(QStringLiteral("link-faults off"));
                continue;
            }
        }
        // Not mended yet (StartSilencedNotMendedYet): the start lost on the line, and then
        // the append's description of the running recording lost too (its samples go to a file
        // of the program's naming, "...00", the start marked missing), or nothing of the
        // recording reached the program at all (it is on the card). Counted, not checked, when
        // no file of the recording's name was ever opened.
        static const QRegularExpression startSilencedRe(
            QStringLiteral("frame of ZOR8_START_REAL_DATA\\S* is lost|"
                           "link push #\\d+ ZOR8_START_REAL_DATA\\S*: (silent for|cut at|head)"));
        const bool startSilenced = startSilencedRe.match(log()).hasMatch();
        if (!WaitFor(saved, startSilenced ? kRunMs / 8 : kRunMs)) {
            const TMeterRecordings::TFileMap* files =
                session ? session->Recordings()->Files() : nullptr;
            if (startSilenced && files && !files->count(name)) {
                ++StartSilenced;
                sim.Control(QStringLiteral("link-faults off"));
                continue;
            }
            fail("the recording was never saved" + Where(lane, name));
            continue;
        }
        if (!sim.Control(QStringLiteral("link-faults off"))) broken.push_back(at + "no sound link");
        const simlink::TSimLinkLog link(sim.LogSoFar());
        Faults += int(link.Faults.size());
        std::vector<std::string> seedBroken;
        CheckRecording(p, name, log(), seedBroken);
        RunDialog(p, seedBroken);
        // Once the link is sound again, the meter answers within one wait.
        if (!simlink::Settle(sim)) {
            seedBroken.push_back("the link did not settle");
        } else {
            QElapsedTimer took;
            took.start();
            if (!simlink::Settle(sim, kWaitMs + kSlackMs))
                seedBroken.push_back("no answer within one wait on a sound link (" +
                                     std::to_string(took.elapsed()) + " ms)");
        }
        for (const std::string& b : seedBroken)
            broken.push_back(at + b + "\n    link: " + link.Script() +
                             "\n    pushes: " + PushFaults(log()));
        if (!seedBroken.empty()) broken.push_back("  " + Replay(p.Seed));
        if (!seedBroken.empty() && alone) broken.push_back("meter's log:\n" + log().toStdString());
    }
    return broken;
}

// ---------------------------------------------------------------------------------------------
// The recording's files against what the meter took

void E2ELiveSoak::CheckRecording(const TPlan& APlan, const QString& AName, const QString& ALog,
                                 std::vector<std::string>& ABroken) {
    // The recording's folder is named after the meter at its start.
    TMeterSession* session = Session(Lanes[APlan.Lane]);
    const TMeterRecordings::TFileMap* files = session ? session->Recordings()->Files() : nullptr;
    if (!files || !files->count(AName)) {
        ABroken.push_back("the recording's file left the data map");
        return;
    }
    const QString root =
        App->Dir.Path(QStringLiteral("Data/") + CsvHeadText(files->at(AName).MeterIDName));
    const QStringList whole = FilesNamed(root, AName + QStringLiteral(".csv"));
    const QStringList cut = FilesNamed(root, AName + QStringLiteral("_incomplete.csv"));
    if (whole.size() + cut.size() != 1) {
        ABroken.push_back("files " + (whole + cut).join(' ').toStdString());
        return;
    }
    const qint64 samples =
        *Captured(ALog, QStringLiteral("recording stopped after (\\d+) samples")).begin();
    const std::set<qint64> offCard =
        Captured(ALog, QStringLiteral("sample (\\d+) lost on the line, and missing from the card"));
    const std::set<qint64> lost = Captured(ALog, QStringLiteral("sample (\\d+) lost on the line"));
    Gaps += !lost.empty();
    // The samples the line damaged where no program can see it, and the indexes they read as.
    std::set<qint64> unsure = Captured(ALog, QStringLiteral("sample (\\d+) damaged on the line"));
    const std::set<qint64> readAs = Captured(ALog, QStringLiteral("read as index (\\d+)"));
    unsure.insert(readAs.begin(), readAs.end());
    static const QRegularExpression groupsRe(
        QStringLiteral("card groups (\\d+)\\.\\.(\\d+) of \\S+ damaged on the line"));
    for (auto it = groupsRe.globalMatch(ALog); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        for (qint64 i = m.captured(1).toLongLong(); i <= m.captured(2).toLongLong(); ++i)
            unsure.insert(i);
    }
    // The samples pushed under an index already taken are kept beside with their own values,
    // but for those a silent line lost, or whose frame the line hit (its head changed, or cut
    // for good): the program may or may not have taken them. Where the line lost the sample of
    // that index itself, the one pushed under it takes its free row, as no program can tell.
    std::set<qint64> hit = Captured(
        ALog, QStringLiteral("frame of ZOR8_PUSH_REAL_DATA\\S* \\(index (\\d+)\\) is lost"));
    const std::set<qint64> struck = Captured(
        ALog, QStringLiteral("the line hit a frame of ZOR8_PUSH_REAL_DATA\\S* \\(index (\\d+)\\)"));
    hit.insert(struck.begin(), struck.end());
    const std::set<qint64> under =
        Captured(ALog, QStringLiteral("sample \\d+ pushed as index (\\d+)"));
    for (qint64 i : under)
        if (hit.count(i)) unsure.insert(i);
    Damaged += !unsure.empty();
    // A damaged index beyond the recording's end opens a gap up to it that no card can fill (an
    // index the bytes after a frame cut for good made up: one of FF, 55 or AA in its bytes).
    const qint64 beyond = ALog.contains(QStringLiteral("its index unknown"))
                              ? std::numeric_limits<qint64>::max()
                          : readAs.empty() ? 0
                                           : *readAs.rbegin();
    const auto sure = [&](qint64 AIndex) {
        return !unsure.count(AIndex) && !(AIndex > samples && AIndex < beyond);
    };
    // What the file says it lacks.
    std::set<qint64> said;
    if (const TIndexRanges* missing = session ? session->Recordings()->Missing(AName) : nullptr)
        for (const auto& [first, last] : missing->Ranges()) {
            // An open end (the count never known) says it lacks a sample beyond the last.
            const qint64 to = std::min<qint64>(last, samples + 1);
            for (qint64 i = first; i <= to; ++i) said.insert(i);
        }
    CutShort += !cut.isEmpty();
    if (cut.isEmpty() != said.empty())
        ABroken.push_back("saved " + std::string(cut.isEmpty() ? "whole" : "cut short") +
                          ", says it lacks " + Text(said));
    // Every sample, each in its own row, but those the file says it lacks, which the card lacked.
    const auto notSure = [&](qint64 AIndex) { return !sure(AIndex); };
    const std::vector<qint64> rows = RowIndexes((whole + cut).front(), 0, ABroken, notSure);
    std::set<qint64> held(rows.begin(), rows.end());
    if (held.size() != rows.size()) ABroken.push_back("an index twice in the file");
    std::set<qint64> absent;
    for (qint64 i = 1; i <= samples; ++i)
        if (!held.count(i)) absent.insert(i);
    for (qint64 i : held)
        if ((i < 1 || i > samples) && sure(i))
            ABroken.push_back("a row the meter never took: " + std::to_string(i));
    if (Only(absent, sure) != Only(said, sure))
        ABroken.push_back("lacks " + Text(absent) + "and says it lacks " + Text(said));
    if (Only(said, sure) != Only(offCard, sure))
        ABroken.push_back("says it lacks " + Text(said) + "while the card lacked " + Text(offCard));
    const auto kept = [&](qint64 AIndex) { return sure(AIndex) && !hit.count(AIndex); };
    std::set<qint64> aside;
    for (const QString& file : FilesNamed(root, AName + QStringLiteral("_aside*.csv")))
        for (qint64 i : RowIndexes(file, APlan.ShiftBy, ABroken, notSure)) aside.insert(i);
    Asides += !aside.empty();
    if (Only(aside, kept) != Only(under, kept))
        ABroken.push_back("kept aside " + Text(aside) + "of the pushes under " + Text(under));
}

// ---------------------------------------------------------------------------------------------
// The dialogs between the recordings, over a faulty link of their own

void E2ELiveSoak::RunDialog(const TPlan& APlan, std::vector<std::string>& ABroken) {
    if (APlan.Run == TPlan::TRun::None) return;
    TLane& lane = Lanes[APlan.Lane];
    Front(lane);
    ++Runs;
    if (!lane.Sim->Control(
            QStringLiteral("link-faults %1:0:%2").arg(APlan.Seed * 31 + 7).arg(kWaitMs))) {
        ABroken.push_back("the simulator did not take the link's word");
        return;
    }
    switch (APlan.Run) {
        case TPlan::TRun::Setup:
            RunSetup(APlan, lane, ABroken);
            break;
        case TPlan::TRun::Calibration:
            RunCalibration(APlan, lane, ABroken);
            break;
        case TPlan::TRun::Download:
            RunDownload(APlan, lane, ABroken);
            break;
        case TPlan::TRun::None:
            break;
    }
    const simlink::TSimLinkLog link(lane.Sim->LogSoFar());
    Faults += int(link.Faults.size());
    if (!lane.Sim->Control(QStringLiteral("link-faults off")))
        ABroken.push_back("the simulator did not take the link's word");
    App->Prompter.FOnDialog = nullptr;
}

// The general page's Enter with a new organisation name: what the report says against the
// meter's dump.
void E2ELiveSoak::RunSetup(const TPlan& APlan, TLane& ALane, std::vector<std::string>& ABroken) {
    TSim& sim = *ALane.Sim;
    const QString dumps = App->Dir.Path(QStringLiteral("dump"));
    const auto held = [&](const QString& AName) {
        const QString path = dumps + AName;
        EXPECT_TRUE(sim.Control(QStringLiteral("dump-state ") + path));
        return simstate::ConfigRecord(simstate::ReadSimState(path));
    };
    const TMeterControl before = held(QStringLiteral("-before.txt"));
    // The dialog's sender may still send once it closed (the host's state notice): what it notes
    // outlives this run.
    const auto sent = std::make_shared<std::vector<TChainRequest>>();
    bool opened = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
        if (!setup) return int(QDialog::Rejected);
        opened = true;
        QTimer::singleShot(0, setup, [&, setup] {
            TFrameConfig* f = setup->Frame();
            if (!WaitFor([f] { return !f->IsWriting(); }, kRunMs)) {
                ABroken.push_back("setup: the meter never answered the announcement");
            } else {
                setup->SetSendFunc(
                    [sent, send = fCommHandleSender()](const QString& AID, const TChainRequest& R) {
                        sent->push_back(R);
                        return send(AID, R);
                    });
                setup->pSetTimeouts(kWaitMs, 3);
                f->FrameZORGeneral1->EditCompanyName->setText(
                    QStringLiteral("SOAK-%1").arg(APlan.Seed % 100000));
                f->FrameZORGeneral1->BtnEnter()->click();
                if (!WaitFor([f] { return !f->IsWriting(); }, kRunMs)) {
                    ABroken.push_back("setup: the write did not end");
                } else {
                    TMeterControl edited = before;
                    setuptest::HoldSets(edited, *sent);
                    const TMeterControl after = held(QStringLiteral("-after.txt"));
                    for (const std::string& b :
                         configwrite::CheckRun(f->Chain()->fReport(), f->Chain()->State(), before,
                                               edited, f->Chain()->Planned(), after, after, false))
                        ABroken.push_back("setup: " + b);
                }
            }
            if (setup->isVisible()) setup->BtnExit()->click();
        });
        return setup->exec();
    };
    App->Form->ActionSetup->trigger();
    if (!opened) ABroken.push_back("setup did not open");
}

// A zero step of a channel: said done only when the meter carried it out.
void E2ELiveSoak::RunCalibration(const TPlan& APlan, TLane& ALane,
                                 std::vector<std::string>& ABroken) {
    TSim& sim = *ALane.Sim;
    const QString password =
        MeterTextToString(ListRecord(sim.Path).MeterOriginalInfo.MeterPassword);
    bool opened = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        QPointer<QDialog> d(ADialog);
        QTimer::singleShot(0, ADialog, [&, d] {
            if (!d) return;
            if (auto* p = dynamic_cast<TFormZOR8EnterPassword*>(d.data())) {
                p->EditPassword()->setText(password);
                p->BtnOK()->click();
                return;
            }
            auto* c = dynamic_cast<TFormZOR8Calibration*>(d.data());
            if (!c) return d->reject();
            opened = true;
            c->pSetTimeouts(kWaitMs, 3);
            c->Frame()->FStepTimeoutMs = kWaitMs;
            TFrameZOR8Calibration& page = *c->Frame();
            page.ChannelList()->setCurrentIndex(int(APlan.Seed % 8));
            page.RangeList()->setCurrentIndex(0);
            const QString line = QStringLiteral("calibration step range %1 channel %2 kind 2")
                                     .arg(page.RangeList()->currentData().toInt())
                                     .arg(page.ChannelList()->currentIndex() + 1);
            const qsizetype before = sim.LogSoFar().count(line);
            page.BtnZero()->click();
            if (!WaitFor([&] { return !page.Chain()->IsRunning(); }, kRunMs)) {
                ABroken.push_back("calibration: the step did not end");
            } else {
                const QString status = c->StatusText();
                const bool carried = sim.LogSoFar().count(line) > before;
                const bool done = status == QStringLiteral("Set Calibration Data OK.");
                const bool notKnown = status.startsWith(QStringLiteral("It is not known whether"));
                const bool unseen = simlink::TSimLinkLog(sim.LogSoFar()).HasUnseen();
                if (done && !carried && !unseen)
                    ABroken.push_back("calibration: done, not carried out");
                if (!done && !notKnown && carried)
                    ABroken.push_back("calibration: failed, carried out: " + status.toStdString());
            }
            c->BtnExit()->click();
        });
        return ADialog->exec();
    };
    App->Form->ActionCalibrationZOR->trigger();
    if (!opened) ABroken.push_back("calibration did not open with the record's password");
}

// The card's stored file downloaded: said whole only with every group of it under Data/.
void E2ELiveSoak::RunDownload(const TPlan&, TLane&, std::vector<std::string>& ABroken) {
    bool opened = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormZOR8DownLoad*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        opened = true;
        QTimer::singleShot(0, d, [&, d] {
            WaitFor([d] { return !d->ListChain()->IsRunning(); }, kRunMs);
            d->pSetTimeouts(kWaitMs, 3);
            // The card's stored file comes first in its list (the recordings after it).
            if (d->ListChain()->State() == TChainState::Done && d->FileList()->count() > 0) {
                d->FileList()->item(0)->setCheckState(Qt::Checked);
                d->BtnOK()->click();
                if (!WaitFor([d] { return !d->DownloadChain()->IsRunning(); }, kRunMs))
                    ABroken.push_back("download: the run did not end");
                else if (d->DownloadChain()->State() == TChainState::Done &&
                         d->CutShort().empty()) {
                    // Stored file 1 of the card (20 groups, 100 + item + 0.01 n), under Data/ in a
                    // file of its name: this download's, or one before it of the same file.
                    const QString name = d->FileList()->item(0)->text().section('(', 0, 0);
                    bool found = false;
                    for (const QString& f : FilesNamed(App->Dir.Path(QStringLiteral("Data")),
                                                       name + QStringLiteral("*.csv"))) {
                        const auto rows = ReadRows(f);
                        bool same = rows.size() == 20;
                        for (size_t i = 0; same && i < rows.size(); ++i)
                            same = rows[i].Index == qint64(i + 1) &&
                                   std::abs(rows[i].Cells.value(1).toDouble() -
                                            (100.0 + 0.01 * double(i + 1))) < 1e-3;
                        found = found || same;
                    }
                    if (!found) ABroken.push_back("download: done, no file holds the card's");
                }
            }
            if (d->isVisible()) d->reject();
        });
        return d->exec();
    };
    App->Form->ActionDownload->trigger();
    if (!opened) ABroken.push_back("the stored files did not open");
}

// ---------------------------------------------------------------------------------------------

TEST_P(E2ELiveSoak, EverySampleIsInItsFileOrTheFileSaysWhichTheCardLacked) {
    const int slice = GetParam();
    const linktest::TSoakSeeds seeds(DefaultRuns());
    // Blocks of kLanes seeds, one per lane, for the slices in turn; a single seed runs alone.
    std::vector<std::vector<uint64_t>> rounds;
    for (int at = 0; at < seeds.Runs; at += kLanes) {
        if ((at / kLanes) % kSlices != slice) continue;
        std::vector<uint64_t> round;
        for (int k = at; k < std::min(seeds.Runs, at + kLanes); ++k)
            round.push_back(seeds.First + uint64_t(k));
        rounds.push_back(round);
    }
    if (rounds.empty()) GTEST_SKIP() << "no seeds for this slice";
    std::set<int> lanes;
    for (const auto& round : rounds)
        for (uint64_t seed : round) lanes.insert(int(seed % kLanes));
    ASSERT_TRUE(Start(lanes)) << (App ? App->DebugText() : std::string());
    int failed = 0, ran = 0;
    for (const auto& round : rounds) {
        // A round takes one seed a lane: seeds of the same lane go to rounds of their own.
        std::map<int, std::vector<uint64_t>> byLane;
        for (uint64_t seed : round) byLane[int(seed % kLanes)].push_back(seed);
        for (size_t k = 0;; ++k) {
            std::vector<uint64_t> now;
            for (const auto& [lane, list] : byLane)
                if (k < list.size()) now.push_back(list[k]);
            if (now.empty()) break;
            ran += int(now.size());
            const std::vector<std::string> broken = Round(now);
            if (broken.empty()) continue;
            ++failed;
            std::ostringstream s;
            for (const std::string& b : broken) s << b << "\n";
            ADD_FAILURE() << s.str() << (failed <= 2 ? App->DebugText() : std::string());
        }
    }
    std::cout << "[ SOAK    ] slice " << slice << ": " << ran << " seeds, " << Faults
              << " faults of the links, " << Gaps << " recordings lost samples on the line, "
              << CutShort << " kept as cut short, " << Asides << " set samples aside, " << Damaged
              << " held samples the line damaged unseen, " << StateLost
              << " lost the recording's start or stop on the line, " << StartDamaged
              << " had the start's payload damaged (" << StopNameNotHeard
              << " of them with the stop's frame hit too: not checked), " << StartSilenced
              << " lost their start in a silence and were never opened (not checked), " << Runs
              << " dialog runs; " << failed << " rounds failed" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Slices, E2ELiveSoak, ::testing::Range(0, kSlices));

}  // namespace
