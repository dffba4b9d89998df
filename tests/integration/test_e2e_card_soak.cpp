// The stored-file exchanges end to end on the simulated meter's seeded link (--link-faults): for
// each seed the program lists the card, downloads one or two files (sometimes cancelled part-way),
// deletes one, formats the card and exits, each step over the misbehaving link and then, where it
// did not succeed, once more over a sound link. Checked against the simulated meter's card (its
// log of what it deleted and formatted, and a sound list) and the files under Data/:
// - the list is the card's when it says it is whole; otherwise it says it is incomplete;
// - <name>.csv only for a whole file, value by value;
// - a deletion or format says done only when the meter holds its result, failed only when it
//   does not, otherwise that the outcome is not known; each file it settles, as the card holds it;
// - every step ends within the bound stated below; after a failure the next run over a sound
//   link (once the answers of the last have come) succeeds;
// - at exit no row of a download is lost: what the card no longer holds is under Data/.
// A failing seed prints the link's script (the simulated meter's `link #` lines that are not
// answered) and a one-line replay. CI runs kCiRuns seeds; ZOR8_SOAK_RUNS any number.

#include <QLabel>
#include <QRegularExpression>
#include <algorithm>
#include <iostream>
#include <random>
#include <set>

#include "e2e_download_testutil.h"
#include "linkscript_testutil.h"
#include "simlink_testutil.h"
#include "uZOR8MeterBLL.h"

using namespace e2edown;
using linktest::ReplayLine;
using linktest::TSoakSeeds;

namespace {

constexpr int kCiRuns = 2;
constexpr int kWaitMs = 300;
constexpr int kGroups = 120;
// A request ends within four sendings and one wait for answers owed before it; a list within
// four readings; a step of R requests (as a sound link would take them) within R such bounds and
// the reading of the card's list, and the program's own pace.
constexpr int kRequestMs = 5 * kWaitMs;
constexpr int kListMs = 4 * kRequestMs;
constexpr int kSlackMs = 20000;

// How often the soak met a fault and what the steps then said, printed at its end.
struct TE2ETally {
    int Seeds = 0, Faults = 0, ListsCutShort = 0, DownloadsCutShort = 0, ChangesNotDone = 0;
    int ContentsUnchecked = 0;
    int StepFaults[4] = {};  // of the list, download, deletion and format steps
};
TE2ETally gTally;

// One seed: a program and a simulated meter of their own.
class TCardSoakRun {
public:
    TSim Sim;
    TInProcessApp App;
    std::mt19937_64 Rng;
    QStringList Names;  // the card's files at the start, file k + 1 at k
    TReplyListener Heard;
    int CardFrames = 0;  // card answers that reached the program
    qsizetype PhaseLog = 0;
    int PhaseFrames = 0;

    uint32_t Draw(uint32_t AOf) { return uint32_t(Rng() % AOf); }
    int K(const QString& AName) const { return int(Names.indexOf(AName)) + 1; }

    static void WaitList(TFormZOR8DownLoad& D) {
        ASSERT_TRUE(WaitFor([&] { return !D.ListChain()->IsRunning(); }));
    }
    void StartSeed(uint64_t ASeed) {
        Rng.seed(ASeed);
        ASSERT_TRUE(Sim.Start({"--card-files", "3", "--card-groups", QString::number(kGroups),
                               "--card-list-part", "1"}));
        App.Start({Sim.Path});
        ASSERT_TRUE(App.WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        Heard = gZOR8MeterBLL->ReplyChannel().Join(
            Sim.Path, [this](const QString&, const TCmdHandleData& AData) {
                CardFrames += AData.CmdChar >= SD_BASE_DATA && AData.CmdChar <= SD_GET_FILE_DATA;
            });
        gZOR8ControlUSL->FFormatWaitMs = kWaitMs;
    }
    // The link misbehaves from now on, drawn from ASeed.
    int Step = 0;
    void FaultsOn(uint64_t ASeed) {
        Step = int(ASeed % 4);
        ASSERT_TRUE(Sim.Control(QStringLiteral("link-faults %1:0:%2").arg(ASeed).arg(kWaitMs)));
        PhaseLog = Sim.LogSoFar().size();
        PhaseFrames = CardFrames;
    }
    // A sound link once every answer of the faulty requests reached the program.
    void FaultsOff() {
        ASSERT_TRUE(Sim.Control(QStringLiteral("link-faults off")));
        gTally.StepFaults[Step] += int(fFaultLines(Sim.LogSoFar().mid(PhaseLog)).size());
        static const QRegularExpression late(QStringLiteral("link #(\\d+) [^\\n]*: late by"));
        // The card's answers that reach the program whole (one damaged, cut or lost on the line
        // may not).
        static const QRegularExpression answer(
            QStringLiteral("link answer #\\d+ 0x7[0-3]( refused)?\\n"));
        ASSERT_TRUE(WaitFor(
            [&] {
                const QString log = Sim.LogSoFar().mid(PhaseLog);
                for (auto it = late.globalMatch(log); it.hasNext();)
                    if (!log.contains(
                            QStringLiteral("link answer #%1 ").arg(it.next().captured(1))))
                        return false;
                return CardFrames - PhaseFrames >= int(log.count(answer));
            },
            30000));
    }
    static QStringList fFaultLines(const QString& ALog) {
        QStringList out;
        for (const QString& line : ALog.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("link #")) &&
                !line.endsWith(QStringLiteral(": answered")))
                out << line;
        return out;
    }
    std::string Script() {
        std::string out;
        for (const QString& line : fFaultLines(Sim.LogSoFar()))
            out += "  " + line.toStdString() + "\n";
        return out;
    }
    // A card answer came with a byte of its payload changed, or a request for a file's bytes asked
    // for another count than sent: damage no program can see (fUnseenDamage), the protocol having
    // no checksum. Checking what can be checked of a list's names and a download's groups is
    // issue 41, item 6 (its engineer mends it); until then a seed with such damage leaves out the
    // comparisons of what was listed or downloaded with what the card holds, and nothing else.
    bool CardContentsUncheckedYet() {
        const QString log = Sim.LogSoFar();
        const QString on = QStringLiteral("link faults on:");
        for (qsizetype at = log.indexOf(on); at >= 0;) {
            const qsizetype next = log.indexOf(on, at + 1);
            const simlink::TSimLinkLog link(log.mid(at, next < 0 ? -1 : next - at));
            for (const int64_t r : fUnseenDamage(link.Trace))
                for (const TLinkEvent& e : link.Trace)
                    if (e.Request == r && e.DamagedAt >= 0 && e.Cmd >= SD_GET_FILE_LIST &&
                        e.Cmd <= SD_GET_FILE_DATA)
                        return true;
            at = next;
        }
        return false;
    }
    bool Deleted(const QString& AName) {
        return Sim.LogSoFar().contains(QStringLiteral("deleted ") + AName);
    }
    bool Formatted() { return Sim.LogSoFar().contains(QStringLiteral("card formatted")); }
    QStringList OnCard() {
        QStringList out;
        if (Formatted()) return out;
        for (const QString& n : Names)
            if (!Deleted(n)) out << n;
        return out;
    }
    // Runs AScript on a new File Down window whose list came over a sound link.
    void InWindow(const std::function<void(TFormZOR8DownLoad&)>& AScript) {
        App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
            WaitList(D);
            D.pSetTimeouts(kWaitMs, 3);
            AScript(D);
            if (D.isVisible()) D.reject();
        });
        App.Form->ActionDownload->trigger();
    }
    static QStringList Listed(TFormZOR8DownLoad& D) {
        QStringList out;
        for (int i = 0; i < D.FileList()->count(); ++i)
            out << D.FileList()->item(i)->text().section(QLatin1Char('('), 0, 0);
        return out;
    }

    void Run(uint64_t ASeed) {
        ASSERT_NO_FATAL_FAILURE(StartSeed(ASeed));
        ASSERT_NO_FATAL_FAILURE(ListStep(ASeed * 4));
        ASSERT_NO_FATAL_FAILURE(DownloadStep(ASeed * 4 + 1));
        ASSERT_NO_FATAL_FAILURE(DeleteStep(ASeed * 4 + 2));
        ASSERT_NO_FATAL_FAILURE(FormatStep(ASeed * 4 + 3));
        ExitStep();
    }
    void ListStep(uint64_t ASeed);
    void DownloadStep(uint64_t ASeed);
    void DeleteStep(uint64_t ASeed);
    void FormatStep(uint64_t ASeed);
    void ExitStep();
    void CheckChange(TSDCardEnd AEnd, const QString& AText, const QStringList& AAsked,
                     bool AFormat);
};

void TCardSoakRun::ListStep(uint64_t ASeed) {
    InWindow([&](TFormZOR8DownLoad& D) {
        ASSERT_EQ(D.ListChain()->State(), TChainState::Done);
        Names = Listed(D);
        ASSERT_EQ(Names.size(), 3);
        FaultsOn(ASeed);
        QElapsedTimer took;
        took.start();
        D.pInit();
        WaitList(D);
        EXPECT_LE(took.elapsed(), kListMs + kSlackMs) << "the list did not end in time";
        FaultsOff();
        if (D.ListChain()->State() == TChainState::Done) {
            if (!CardContentsUncheckedYet())
                EXPECT_EQ(Listed(D), Names) << "a list said whole is not the card's";
            return;
        }
        ++gTally.ListsCutShort;
        EXPECT_TRUE(D.StatusText().contains(QStringLiteral("file list")))
            << D.StatusText().toStdString();
        D.pInit();
        WaitList(D);
        EXPECT_EQ(D.ListChain()->State(), TChainState::Done) << "over a sound link";
        EXPECT_EQ(Listed(D), Names);
    });
}

void TCardSoakRun::DownloadStep(uint64_t ASeed) {
    const bool cancel = Draw(3) == 0;
    InWindow([&](TFormZOR8DownLoad& D) {
        std::vector<int> rows;
        for (int i = 0; i < D.FileList()->count(); ++i)
            if (Draw(2) == 0 || (rows.empty() && i == D.FileList()->count() - 1)) rows.push_back(i);
        for (int i : rows) D.FileList()->item(i)->setCheckState(Qt::Checked);
        FaultsOn(ASeed);
        QElapsedTimer took;
        took.start();
        D.BtnOK()->click();
        if (cancel) {
            WaitFor([&] {
                const TFileListData* f = D.DownloadChain()->CurrentFile();
                return !D.DownloadChain()->IsRunning() || (f && f->RecordCount >= kGroups / 2);
            });
            if (D.DownloadChain()->IsRunning()) D.BtnCancel()->click();
        }
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }, 120000));
        const int requests = int(rows.size()) * (1 + (kGroups + 8) / 9);
        EXPECT_LE(took.elapsed(), requests * kRequestMs + kSlackMs) << "not in time";
        FaultsOff();
        const TChainState state = D.DownloadChain()->State();
        if (state == TChainState::Done && !CardContentsUncheckedYet()) {
            EXPECT_TRUE(D.CutShort().empty()) << "done, cut short";
        }
        if (state != TChainState::Failed || !D.isVisible()) return;
        ++gTally.DownloadsCutShort;
        // The next run over a sound link fetches them whole.
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }, 60000));
        EXPECT_EQ(D.DownloadChain()->State(), TChainState::Done) << "over a sound link";
    });
}

void TCardSoakRun::CheckChange(TSDCardEnd AEnd, const QString& AText, const QStringList& AAsked,
                               bool AFormat) {
    const bool anyLeft = std::any_of(AAsked.begin(), AAsked.end(),
                                     [&](const QString& N) { return OnCard().contains(N); });
    gTally.ChangesNotDone += AEnd != TSDCardEnd::Done;
    switch (AEnd) {
        case TSDCardEnd::Done:
            EXPECT_TRUE(AFormat ? OnCard().isEmpty() : !anyLeft) << "done: " << AText.toStdString();
            break;
        case TSDCardEnd::Failed:
            EXPECT_TRUE(AFormat ? !OnCard().isEmpty() : anyLeft)
                << "failed: " << AText.toStdString();
            break;
        case TSDCardEnd::NotKnown:
            EXPECT_TRUE(AText.contains(QStringLiteral("is not known"))) << AText.toStdString();
            break;
        case TSDCardEnd::Cancelled:
            ADD_FAILURE() << "cancelled";
            break;
    }
}

void TCardSoakRun::DeleteStep(uint64_t ASeed) {
    InWindow([&](TFormZOR8DownLoad& D) {
        if (D.FileList()->count() == 0) return;
        // A file cut short here if there is one: its rows are what a lost answer would lose.
        int row = int(Draw(uint32_t(D.FileList()->count())));
        for (int i = 0; i < D.FileList()->count(); ++i)
            if (RunData(Sim.Path)->fIsIncompleteFile(Listed(D)[i])) row = i;
        const QString name = Listed(D)[row];
        D.FileList()->item(row)->setCheckState(Qt::Checked);
        FaultsOn(ASeed);
        QElapsedTimer took;
        took.start();
        D.BtnDelete()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.CardChange()->IsRunning(); }, 60000));
        EXPECT_LE(took.elapsed(), kRequestMs + kListMs + kSlackMs) << "not in time";
        FaultsOff();
        for (const auto& [file, copy] : D.CardChange()->Results()) {
            if (copy == TSDCardCopy::NotKnown) continue;
            EXPECT_EQ(Deleted(file), copy == TSDCardCopy::Gone) << file.toStdString();
        }
        CheckChange(D.CardChange()->End(), D.CardChange()->ResultText(), {name}, false);
        if (D.CardChange()->End() == TSDCardEnd::Done) {
            ASSERT_TRUE(WaitFor([&] { return D.BtnDelete()->isEnabled(); }));
            if (!CardContentsUncheckedYet())
                EXPECT_EQ(Listed(D), OnCard()) << "the list shown is not the card's";
            return;
        }
        ASSERT_TRUE(WaitFor([&] { return D.BtnDelete()->isEnabled(); }));
        const int again = int(Listed(D).indexOf(name));
        ASSERT_GE(again, 0) << "a file not deleted left the list";
        D.FileList()->item(again)->setCheckState(Qt::Checked);
        D.BtnDelete()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.CardChange()->IsRunning(); }, 60000));
        EXPECT_EQ(D.CardChange()->End(), TSDCardEnd::Done) << "over a sound link";
        EXPECT_TRUE(Deleted(name));
    });
}

void TCardSoakRun::FormatStep(uint64_t ASeed) {
    FaultsOn(ASeed);
    const auto format = [&] {
        TSDCardEnd end = TSDCardEnd::Cancelled;
        QString text;
        QElapsedTimer took;
        took.start();
        App.Form->ActionClearZORMemory->trigger();
        TSDCardChange* run = gZOR8ControlUSL->fFormatOf(Sim.Path);
        if (!run) {
            ADD_FAILURE() << "no format runs";
            return end;
        }
        QObject::connect(run, &TSDCardChange::Finished, [&](TSDCardEnd AEnd, const QString& AText) {
            end = AEnd;
            text = AText;
        });
        EXPECT_TRUE(WaitFor([&] { return !gZOR8ControlUSL->fFormatOf(Sim.Path); }, 60000));
        EXPECT_LE(took.elapsed(), kRequestMs + kListMs + kSlackMs) << "not in time";
        CheckChange(end, text, {}, true);
        return end;
    };
    const TSDCardEnd end = format();
    FaultsOff();
    if (end == TSDCardEnd::Done) return;
    EXPECT_EQ(format(), TSDCardEnd::Done) << "over a sound link";
}

void TCardSoakRun::ExitStep() {
    // What the page holds of each file, before the exit saves what is unsaved.
    std::map<QString, int> rows;
    for (const QString& n : Names) rows[n] = std::max(MapRows(Sim.Path, n), 0);
    App.Prompter.FOnDialog = nullptr;
    App.Prompter.DialogResult = QDialog::Accepted;
    App.Form->ActionExit->trigger();
    if (CardContentsUncheckedYet()) {
        ++gTally.ContentsUnchecked;
        return;
    }
    const QStringList data = DataFiles(App);
    for (const QString& file : data) {
        const QString name = file.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('.'), 0, 0);
        if (!file.contains(QStringLiteral("_incomplete")))
            ExpectCardFile(App.Dir.Path("Data/" + file), K(name), kGroups);
    }
    const QStringList onCard = OnCard();
    for (const auto& entry : rows) {
        const QString& name = entry.first;
        const int count = entry.second;
        if (count == 0 || onCard.contains(name)) continue;
        const auto it = std::find_if(data.begin(), data.end(),
                                     [&](const QString& F) { return F.startsWith(name); });
        ASSERT_NE(it, data.end()) << count << " rows of " << name.toStdString() << " lost at exit";
        ExpectCardFile(App.Dir.Path("Data/" + *it), K(name), count);
    }
}

TEST(E2ECardSoak, ListDownloadDeleteAndFormatHoldTheirInvariantsOverTheSeededLink) {
    const TSoakSeeds seeds(kCiRuns);
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    std::vector<uint64_t> failed;
    for (int run = 0; run < seeds.Runs; ++run) {
        const uint64_t seed = seeds.First + uint64_t(run);
        const int before = result.total_part_count();
        TCardSoakRun soak;
        soak.Run(seed);
        ++gTally.Seeds;
        const std::string script = soak.Script();
        gTally.Faults += int(std::count(script.begin(), script.end(), '\n'));
        if (result.total_part_count() == before) continue;
        failed.push_back(seed);
        // The program's lines only for the first few: each failure still prints its replay.
        std::cerr << "seed " << seed << ", link seeds " << seed * 4 << ".." << seed * 4 + 3 << ":\n"
                  << script << ReplayLine(seed)
                  << (failed.size() <= 3 ? soak.App.DebugText() : std::string());
    }
    std::cout << gTally.Seeds << " seeds, " << failed.size() << " failed; " << gTally.Faults
              << " faults of the link: " << gTally.ListsCutShort << " lists and "
              << gTally.DownloadsCutShort << " downloads cut short, " << gTally.ChangesNotDone
              << " deletions or formats not done (each run again over a sound link); faults in "
                 "the lists "
              << gTally.StepFaults[0] << ", downloads " << gTally.StepFaults[1] << ", deletions "
              << gTally.StepFaults[2] << ", formats " << gTally.StepFaults[3] << "; "
              << gTally.ContentsUnchecked
              << " seeds whose card answers came damaged, their contents not compared\n";
}

}  // namespace
