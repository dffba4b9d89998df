// The stored-file exchanges soaked on the seeded link that misbehaves (linkscript_testutil.h), on
// a virtual clock: the card's list, a download of some of its files into a meter's recordings,
// a deletion or a format, and the save of everything unsaved at exit, with the real recordings
// writing under Data/. Each seed draws a card (files, sizes, pieces of the list), the link's
// fates and single list pieces lost on their way; a download is sometimes cancelled part-way, so
// that the deletion or format meets a copy cut short. Checked after every run, against the card
// and the files under Data/:
// - the list is the card's when it says it is whole; otherwise it says it is incomplete;
// - a file is said whole only with every group of the card, and only a whole file is written as
//   <name>.csv;
// - a file is said gone only when the card no longer holds it, kept only when it does; a
//   deletion or format says done only when the card holds its result, failed only when it does
//   not, otherwise that the outcome is not known, with what the user can do;
// - every run ends within the bound stated below;
// - after a failure, the next run over a sound link (once the answers of the last have come)
//   succeeds;
// - at exit no row of a download is lost: what the card no longer holds is in a file under Data/.
// A failing seed prints its card, the link's script and a one-line replay; ZOR8_SOAK_RUNS seeds
// run from ZOR8_SOAK_SEED (CI: kCiRuns).

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <iostream>
#include <random>
#include <sstream>

#include "packed_testutil.h"
#include "scope_testutil.h"
#include "sdcard_testutil.h"
#include "uMeterRecordings.h"
#include "uZOR8CsvFile.h"
#include "uZOR8DownLoadChainCard.h"

using namespace sdtest;
using linktest::ReplayLine;
using linktest::TSoakSeeds;

namespace {

constexpr int kCiRuns = 300;
constexpr qint64 kWaitMs = 1000;
constexpr int kResends = 3;
// A request ends within its sendings' waits and one wait for answers owed before it.
constexpr qint64 kRequestBound = (kResends + 1 + 1) * kWaitMs;
// A list: at most kResends + 1 readings of one request each.
constexpr qint64 kListBound = (kResends + 1) * kRequestBound;

// How often the soak met what it is there for, printed at its end.
struct TSoakTally {
    int Runs = 0, ListsCutShort = 0, DownloadsCutShort = 0, CutShortAtAChange = 0,
        ChangesReadTheList = 0, ChangesFailed = 0, ChangesNotKnown = 0, RowsKeptAtExit = 0,
        ContentsUnchecked = 0;
};
TSoakTally gTally;

class TCardSoak {
public:
    explicit TCardSoak(uint64_t ASeed) : FSeed(ASeed), FRng(ASeed) {
        FAutoSave = fDraw(2) == 0;
        gSystemRunData.IsAutoSave = FAutoSave;
        pMakeCard();
        FLink.Seed(ASeed);
        // Beside the link's fates, a list piece is lost now and then.
        FLink.MeterFrames = [this](const TChainRequest& ARequest) {
            std::vector<PFrame> answer = FCard.Answers(ARequest), kept;
            for (PFrame& f : answer)
                if (!FLink.Faulty || f->CmdChar != SD_GET_FILE_LIST || fDraw(100) >= 3)
                    kept.push_back(std::move(f));
                else
                    FLostPieces << QString::number(FLink.Sent.size());
            return kept;
        };
        FLink.WaitMs = kWaitMs;
        FLink.Deliver = [this](const TCmdHandleData& AData) {
            for (TRequestChain* c : fChains()) c->Feed(AData);
            if (FCancelAfter > 0 && FDownload.IsRunning() && --FCancelAfter == 0)
                FDownload.Cancel();
        };
        FLink.Due = [this] { return fDue(); };
        FLink.Elapse = [this] {
            const std::optional<qint64> due = fDue();
            for (TRequestChain* c : fChains())
                if (due && c->TimerDue() == due) return c->ElapseTimer();
            return false;
        };
        for (TRequestChain* c : fChains()) {
            c->SetCommID(QStringLiteral("/dev/ttyS5"));
            c->SetSendFunc(FLink.Func());
            c->SetClock([this] { return FLink.Now; });
            c->FTimeoutMs = int(kWaitMs);
            c->FMaxResends = kResends;
        }
        FRec.Open();
        FDownload.FTarget = fTarget();
        QObject::connect(&FChange, &TSDCardChange::FileSettled,
                         [this](const QString& AName, TSDCardCopy ACopy) {
                             FRec.SetCardCopy(AName, ACopy, FAutoSave);
                             FSettled.emplace_back(AName, ACopy);
                         });
    }

    void Run() {
        pList();
        if (::testing::Test::HasFatalFailure()) return;
        pDownload();
        pChange();
        pExit();
    }
    std::string fReport() const {
        std::ostringstream out;
        out << "card:";
        for (const auto& [name, groups] : FGroups)
            out << " " << name.toStdString() << "/" << groups;
        out << " (pieces of " << FCard.PieceSize << "), automatic saving "
            << (FAutoSave ? "on" : "off") << "\n"
            << FLink.fScript();
        if (!FLostPieces.isEmpty())
            out << "  list pieces lost in the answers to #" << FLostPieces.join(", #").toStdString()
                << "\n";
        out << FSteps.str() << ReplayLine(FSeed);
        return out.str();
    }

private:
    uint32_t fDraw(uint32_t AOf) { return uint32_t(FRng() % AOf); }

    void pMakeCard() {
        FCard.PieceSize = int(1 + fDraw(3));
        const int files = int(fDraw(6));
        for (int k = 1; k <= files; ++k) {
            const QString name = QStringLiteral("R%1").arg(k, 2, 10, QLatin1Char('0'));
            const uint8_t length = uint8_t(15 + 5 * fDraw(9));
            FCard.Files[name] = {k, fDraw(4) == 0 ? 0u : 1 + fDraw(60), length};
            FGroups[name] = int32_t(FCard.Files[name].Groups);
        }
    }
    std::vector<TRequestChain*> fChains() {
        std::vector<TRequestChain*> all{&FList, &FDownload};
        for (TRequestChain* c : FChange.Chains()) all.push_back(c);
        return all;
    }
    std::optional<qint64> fDue() {
        std::optional<qint64> due;
        for (TRequestChain* c : fChains())
            if (const auto d = c->TimerDue(); d && (!due || *d < *due)) due = d;
        return due;
    }
    TSDDownloadChain::TTarget fTarget() {
        TSDDownloadChain::TTarget t;
        t.HasFile = [this](const QString& N) { return FRec.DownloadKeeps(N); };
        t.AddFile = [this](const QString& N, const TZOR8CSVFileHead& H) {
            FRec.AddDownloaded(N, H);
        };
        t.AddRows = [this](const QString& N, std::vector<TZOR8csvRunData>&& R) {
            FRec.AddDownloadedRows(N, std::move(R));
        };
        t.FileEnded = [this](const QString& N, TSDFileEnd E, int32_t G, int32_t T) {
            FEnded[N] = E;
            FRec.EndDownloaded(N, E, G, T, FAutoSave);
        };
        t.PartialCopies = [this] { return FRec.PartialCopies(); };
        t.CardCopy = [this](const QString& N, TSDCardCopy C) { FRec.SetCardCopy(N, C, FAutoSave); };
        return t;
    }
    // Runs the exchange; the run's time on the link's clock.
    qint64 fRun() {
        const qint64 start = FLink.Now;
        FLink.Run();
        return FLink.Now - start;
    }
    // Time passes until every answer on its way has come: the user's next run comes later.
    void pSoundLink() {
        FLink.Settle();
        FLink.Faulty = false;
    }
    // A card answer came with a byte of its payload changed, or a request for a file's bytes
    // asked for another count than sent (the answer does not say what was asked): damage no
    // program can see (fUnseenDamage), since the protocol has no checksum. Checking what can be
    // checked of a list's names and a download's groups is issue 41, item 6 (its engineer mends
    // it); until then a seed with such damage leaves out the comparisons of what was listed or
    // downloaded with what the card holds, and nothing else.
    bool fCardContentsUncheckedYet() const {
        for (const int64_t request : fUnseenDamage(FLink.Trace))
            for (const TLinkEvent& e : FLink.Trace)
                if (e.Request == request && e.DamagedAt >= 0 &&
                    (e.Cmd == SD_GET_FILE_LIST || e.Cmd == SD_GET_FILE_HEAD ||
                     e.Cmd == SD_GET_FILE_DATA))
                    return true;
        return false;
    }
    QStringList fCardNames() const {
        QStringList names;
        for (const auto& [name, f] : FCard.Files) names << name;
        return names;
    }

    void pList();
    void pCheckList(bool ASound);
    void pDownload();
    void pCheckDownload(const std::vector<TFileListData>& AFiles, bool ASound);
    void pChange();
    void pCheckChange(bool AFormat, const QStringList& AAsked, bool ASound);
    void pExit();
    // The CSV files under Data/ with the sample indices of their rows.
    std::map<QString, std::vector<uint32_t>> fDataFiles() const;

    uint64_t FSeed;
    std::mt19937_64 FRng;
    bool FAutoSave = false;
    testscope::TWorkDirScope FDir;
    testscope::TLanguageScope FEnglish{2};
    TFakeCard FCard;
    TCardLink FLink{FCard};
    TMeterRecordings FRec;
    TSDListChain FList;
    TSDDownloadChain FDownload;
    TSDCardChange FChange;
    std::map<QString, int32_t> FGroups;  // every file the card held, with its groups
    std::map<QString, TSDFileEnd> FEnded;
    std::vector<std::pair<QString, TSDCardCopy>> FSettled;
    QStringList FLostPieces;
    int FCancelAfter = 0;
    std::ostringstream FSteps;
};

void TCardSoak::pCheckList(bool ASound) {
    QStringList shown;
    for (const TFileListData& f : FList.Files()) shown << f.FileName;
    if (FList.State() == TChainState::Done) {
        EXPECT_TRUE(FList.fWhole());
        if (!fCardContentsUncheckedYet())
            EXPECT_EQ(shown, fCardNames()) << "a list said whole is not the card's";
    } else {
        EXPECT_EQ(FList.State(), TChainState::Failed);
        EXPECT_FALSE(FList.fIncompleteText().isEmpty()) << "a list cut short says nothing";
        EXPECT_TRUE(FList.ResultText().contains(QStringLiteral("file list")))
            << FList.ResultText().toStdString();
    }
    if (ASound) {
        EXPECT_EQ(FList.State(), TChainState::Done) << "over a sound link";
    }
}

void TCardSoak::pList() {
    FList.Start();
    const qint64 took = fRun();
    FSteps << "list: " << FList.ResultText().toStdString() << "\n";
    gTally.ListsCutShort += FList.State() != TChainState::Done;
    EXPECT_LE(took, kListBound) << "the list did not end in time";
    pCheckList(false);
    if (FList.State() == TChainState::Done) return;
    pSoundLink();
    FList.Start();
    fRun();
    pCheckList(true);
    FLink.Faulty = true;
}

void TCardSoak::pCheckDownload(const std::vector<TFileListData>& AFiles, bool ASound) {
    // (A list taken with a damaged name asks the card for a file it does not hold.)
    if (fCardContentsUncheckedYet()) return;
    for (const TFileListData& f : AFiles) {
        const auto ended = FEnded.find(f.FileName);
        if (ended == FEnded.end()) continue;
        const auto* entry =
            FRec.Files() && FRec.Has(f.FileName) ? &FRec.Files()->at(f.FileName) : nullptr;
        ASSERT_TRUE(entry) << f.FileName.toStdString();
        const int32_t rows = entry->csvData ? entry->csvData->Count() : 0;
        if (ended->second == TSDFileEnd::Whole) {
            EXPECT_EQ(rows, FGroups[f.FileName]) << f.FileName.toStdString() << " said whole";
        } else {
            EXPECT_LT(rows, FGroups[f.FileName]) << f.FileName.toStdString() << " said cut short";
        }
        for (int32_t k = 0; k < rows; ++k)
            ASSERT_EQ(Copy(entry->csvData->At(uint32_t(k)).SampleIndex), uint32_t(k + 1))
                << f.FileName.toStdString();
    }
    if (FDownload.State() == TChainState::Done) {
        for (const TFileListData& f : AFiles)
            EXPECT_TRUE(!FEnded.count(f.FileName) || FEnded[f.FileName] == TSDFileEnd::Whole)
                << f.FileName.toStdString() << " cut short in a download said done";
    }
    if (ASound) {
        EXPECT_EQ(FDownload.State(), TChainState::Done) << "over a sound link";
    }
}

void TCardSoak::pDownload() {
    std::vector<TFileListData> chosen;
    for (const TFileListData& f : FList.Files())
        if (fDraw(3) != 0) chosen.push_back(f);
    if (chosen.empty()) return;
    qint64 planned = 0;
    for (const TFileListData& f : chosen) {
        // (A list entry damaged on the line may name a group of no bytes.)
        const int group = std::max(1, int(f.DataNumberPerGroup));
        planned += 1 + (f.RecordNumber + 512 / group - 1) / std::max(1, 512 / group);
    }
    FCancelAfter = fDraw(3) == 0 ? int(1 + fDraw(uint32_t(planned))) : 0;
    FEnded.clear();
    FDownload.Start(chosen);
    const qint64 took = fRun();
    FSteps << "download of " << chosen.size() << " files"
           << (FCancelAfter > 0 || FDownload.State() != TChainState::Cancelled ? ""
                                                                               : " (cancelled)")
           << ": " << FDownload.ResultText().toStdString() << "\n";
    EXPECT_LE(took, planned * kRequestBound) << "the download did not end in time";
    pCheckDownload(chosen, false);
    gTally.DownloadsCutShort += FDownload.State() != TChainState::Done;
    // A download cut short is left so now and then: the change then meets a copy cut short.
    if (FDownload.State() == TChainState::Done || fDraw(2) == 0) {
        FLink.Faulty = true;
        return;
    }
    pSoundLink();
    FEnded.clear();
    FCancelAfter = 0;
    FDownload.Start(chosen);
    fRun();
    pCheckDownload(chosen, true);
    FLink.Faulty = true;
}

void TCardSoak::pCheckChange(bool AFormat, const QStringList& AAsked, bool ASound) {
    for (const auto& [name, copy] : FSettled) {
        if (copy == TSDCardCopy::NotKnown) continue;
        EXPECT_EQ(FCard.Files.count(name), copy == TSDCardCopy::Whole ? 1u : 0u)
            << name.toStdString() << " said " << (copy == TSDCardCopy::Whole ? "kept" : "gone");
    }
    const bool anyLeft = std::any_of(AAsked.begin(), AAsked.end(),
                                     [&](const QString& N) { return FCard.Files.count(N) > 0; });
    const QString text = FChange.ResultText();
    switch (FChange.End()) {
        case TSDCardEnd::Done:
            EXPECT_TRUE(AFormat ? FCard.Files.empty() : !anyLeft) << "said done over a card "
                                                                     "that does not hold it";
            break;
        case TSDCardEnd::Failed:
            // (A name taken from a damaged list is of no file the card holds.)
            if (!fCardContentsUncheckedYet())
                EXPECT_TRUE(AFormat ? !FCard.Files.empty() : anyLeft)
                    << "said failed over a card that holds the result";
            break;
        case TSDCardEnd::NotKnown:
            EXPECT_TRUE(text.contains(QStringLiteral("is not known")) &&
                        text.contains(QStringLiteral("open File Down")))
                << text.toStdString();
            break;
        case TSDCardEnd::Cancelled:
            ADD_FAILURE() << "nothing cancelled it";
            break;
    }
    if (ASound && !fCardContentsUncheckedYet()) {
        EXPECT_EQ(FChange.End(), TSDCardEnd::Done) << "over a sound link";
    }
}

void TCardSoak::pChange() {
    const bool format = fDraw(3) == 0;
    std::vector<TFileListData> chosen;
    for (const TFileListData& f : FList.Files())
        if (fDraw(2) == 0) chosen.insert(chosen.begin(), f);  // from the bottom up
    if (!format && chosen.empty()) return;
    QStringList asked, watched;
    for (const TFileListData& f : chosen) asked << f.FileName;
    for (const TSDPartialCopy& p : FRec.PartialCopies()) watched << p.FileName;
    const auto start = [&] {
        FSettled.clear();
        if (!format) return FChange.StartDelete(chosen);
        // As the service layer does: kept from the moment the format goes.
        for (const QString& name : watched)
            FRec.SetCardCopy(name, TSDCardCopy::NotKnown, FAutoSave);
        return FChange.StartFormat(watched);
    };
    ASSERT_TRUE(start());
    const qint64 took = fRun();
    FSteps << (format ? "format" : "deletion of " + asked.join(' ').toStdString()) << ": "
           << FChange.ResultText().toStdString() << "\n";
    const qint64 bound = qint64(std::max<size_t>(chosen.size(), 1)) * (kRequestBound + kListBound);
    EXPECT_LE(took, bound) << "the change did not end in time";
    pCheckChange(format, asked, false);
    gTally.CutShortAtAChange += !watched.isEmpty();
    gTally.ChangesReadTheList += FChange.CheckChain()->State() != TChainState::Idle;
    gTally.ChangesFailed += FChange.End() == TSDCardEnd::Failed;
    gTally.ChangesNotKnown += FChange.End() == TSDCardEnd::NotKnown;
    if (FChange.End() == TSDCardEnd::Done) return;
    pSoundLink();
    ASSERT_TRUE(start());
    fRun();
    pCheckChange(format, asked, true);
    FLink.Faulty = true;
}

std::map<QString, std::vector<uint32_t>> TCardSoak::fDataFiles() const {
    std::map<QString, std::vector<uint32_t>> out;
    const QDir data(FDir.Path(QStringLiteral("Data")));
    QDirIterator it(data.path(), {QStringLiteral("*.csv")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        TZOR8CSVFileHead head;
        std::vector<uint32_t>& indices = out[data.relativeFilePath(path)];
        if (!fReadFromZOR8CSVFile(path, head) || !head.csvData) continue;
        for (int32_t k = 0; k < head.csvData->Count(); ++k)
            indices.push_back(Copy(head.csvData->At(uint32_t(k)).SampleIndex));
    }
    return out;
}

void TCardSoak::pExit() {
    FLink.Settle();
    FRec.SaveUnsaved();
    const std::map<QString, std::vector<uint32_t>> data = fDataFiles();
    const auto rowsOf = [](int32_t ACount) {
        std::vector<uint32_t> v(size_t(std::max(ACount, 0)));
        for (size_t k = 0; k < v.size(); ++k) v[k] = uint32_t(k + 1);
        return v;
    };
    if (fCardContentsUncheckedYet()) {
        ++gTally.ContentsUnchecked;
        return;
    }
    // Under its own name (or a free one beside it) only a whole file.
    for (const auto& [file, indices] : data) {
        if (file.contains(ZOR8_INCOMPLETE_SUFFIX)) continue;
        const QString name = file.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('_'), 0, 0);
        EXPECT_EQ(indices, rowsOf(FGroups[name])) << file.toStdString() << " is not whole";
    }
    if (!FRec.Files()) return;
    for (const auto& entry : *FRec.Files()) {
        const QString& name = entry.first;
        const int32_t rows = entry.second.csvData ? entry.second.csvData->Count() : 0;
        if (rows == 0 || FCard.Files.count(name)) continue;
        // The card holds it no more: its rows are on disk.
        const bool kept = std::any_of(data.begin(), data.end(), [&](const auto& F) {
            return F.first.startsWith(name) && F.second == rowsOf(rows);
        });
        EXPECT_TRUE(kept) << rows << " rows of " << name.toStdString() << " lost at exit";
        ++gTally.RowsKeptAtExit;
    }
}

TEST(SDFileSoak, ListDownloadAndChangeOfTheCardHoldTheirInvariantsUnderTheFaultLink) {
    const TSoakSeeds seeds(kCiRuns);
    const ::testing::TestResult& result =
        *::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int run = 0; run < seeds.Runs; ++run) {
        const uint64_t seed = seeds.First + uint64_t(run);
        const int before = result.total_part_count();
        TCardSoak soak(seed);
        soak.Run();
        ++gTally.Runs;
        if (result.total_part_count() > before) {
            ++failed;
            std::cerr << soak.fReport();
        }
    }
    const TSoakTally& t = gTally;
    std::cout << t.Runs << " runs, " << failed << " failed: " << t.ListsCutShort << " lists and "
              << t.DownloadsCutShort << " downloads cut short; " << t.CutShortAtAChange
              << " changes of a card with a copy cut short here, " << t.ChangesReadTheList
              << " read the card's list, " << t.ChangesFailed << " failed, " << t.ChangesNotKnown
              << " not known; rows of " << t.RowsKeptAtExit
              << " files the card no longer held kept at exit; " << t.ContentsUnchecked
              << " runs whose card answers came damaged, their contents not compared\n";
}

}  // namespace
