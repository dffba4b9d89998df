// The journals of a meter's recordings: every row the file takes (live, a jump back, a group read
// back by the append) reaches its journal with the head the CSV needs; the save that puts the CSV
// on disk removes it, a failed save or an entry let go keeps it, the user's delete takes it along;
// what a journal left behind holds comes back at the next start, is saved as
// <name>_recovered.csv and never over another file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>

#include "journal_testutil.h"
#include "labmeter_testutil.h"
#include "scope_testutil.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uRecordingJournal.h"
#include "uRecordingJournals.h"
#include "uZOR8CsvFile.h"

using namespace journaltest;

namespace {

using labmeter::MakeFullSample;
using labmeter::MakeMeter;

class RecordingJournals : public ::testing::Test {
public:
    void SetUp() override {
        FRec.SetOnShowDebugMsg(
            [this](TColor, const QString&, const QString& AText) { FLines << AText; });
        FRec.Open();
    }

    TLiveRecording& Live() { return FRec.Live(); }
    TZOR8CSVFileHead& Head(const QString& AName) { return FRec.Files()->at(AName); }
    QString JournalDir() const { return FDir.Path(QStringLiteral("Data/.journal")); }
    QStringList Journals() const { return JournalFiles(JournalDir()); }
    // Records the samples AIndexes into a new file AName.
    void Record(const QString& AName, std::initializer_list<uint32_t> AIndexes) {
        Live().Open(FMeter, AName, 1);
        for (uint32_t k : AIndexes)
            ASSERT_NE(Live().TakeSample(FMeter, MakeFullSample(k), false),
                      TLiveRecording::TTaken::None);
    }
    // The CSV files under Data/, relative to it.
    QStringList DataFiles() const { return CsvFilesUnder(FDir.Path(QStringLiteral("Data"))); }
    // The journal's rows, taken in order into a store as the file took them, equal the file's.
    static void ExpectJournalHoldsTheRows(const QString& APath, const TZOR8CSVFileHead& AHead) {
        const journal::TContents c = ReadJournalFile(APath);
        ASSERT_TRUE(c.HasHead);
        EXPECT_EQ(c.DroppedBytes, 0u);
        TSampleStore store;
        for (const TZOR8csvRunData& r : c.Rows) store.AddOrSetValue(r);
        ASSERT_TRUE(AHead.csvData);
        ASSERT_EQ(store.Size(), AHead.csvData->Size());
        for (size_t i = 0; i < store.Size(); ++i)
            EXPECT_TRUE(SameRow(store.At(i), AHead.csvData->At(i)))
                << RowText(store.At(i)) << " / " << RowText(AHead.csvData->At(i));
        EXPECT_EQ(CsvHeadText(c.Head.MeterIDName), CsvHeadText(AHead.MeterIDName));
        EXPECT_EQ(CsvHeadText(c.Head.MeterSN), CsvHeadText(AHead.MeterSN));
        EXPECT_EQ(0, std::memcmp(c.Head.ChannelDef.data(), AHead.ChannelDef.data(),
                                 sizeof AHead.ChannelDef));
        EXPECT_EQ(DateTimeToCsvTime(c.Head.BeginTime), DateTimeToCsvTime(AHead.BeginTime));
    }

    testscope::TWorkDirScope FDir;
    TMeterRecordings FRec;
    TMeterControl FMeter = MakeMeter();
    QStringList FLines;
};

TEST_F(RecordingJournals, EveryRowTheFileTakesReachesItsJournal) {
    Live().Open(FMeter, QStringLiteral("A0001"), 1);
    ASSERT_EQ(Journals().size(), 1);
    // Live samples, one whose index jumps back, one of an index taken before.
    for (uint32_t k : {5u, 6u, 7u, 3u, 6u})
        ASSERT_NE(Live().TakeSample(FMeter, MakeFullSample(k), true), TLiveRecording::TTaken::None);
    // Groups read back by the append land in the file too.
    for (uint32_t k : {0u, 1u, 2u, 4u}) ASSERT_TRUE(Live().MergeGroup(FMeter, MakeFullSample(k)));
    TMeterGPSData gps{};
    gps.IsValid = 1;
    gps.LongitudeValue = 116.5f;
    ASSERT_TRUE(Live().TakeGPS(gps));
    TZOR8CSVFileHead& head = Head(QStringLiteral("A0001"));
    ASSERT_TRUE(head.Journal && head.Journal->fFlush());
    ExpectJournalHoldsTheRows(Journals()[0], head);
    const journal::TContents c = ReadJournalFile(Journals()[0]);
    EXPECT_EQ(c.Head.FileState, FileState_REAL_DATA);
    EXPECT_EQ(c.Head.LongitudeValue, 116.5f);
    EXPECT_EQ(c.Entry.Name, QStringLiteral("A0001"));
}

TEST_F(RecordingJournals, TheStopReachesTheJournalAndTheSaveRemovesIt) {
    Record(QStringLiteral("A0001"), {0, 1, 2});
    Live().Stop(3, false);
    ASSERT_EQ(Journals().size(), 1);
    const journal::TContents c = ReadJournalFile(Journals()[0]);
    EXPECT_EQ(c.Head.FileState, FileState_NO_SAVE);
    EXPECT_EQ(c.Head.FileEndTypeID, 3);
    EXPECT_TRUE(c.Head.EndTime.isValid());
    EXPECT_EQ(c.Rows.size(), 3u);

    EXPECT_EQ(FRec.SaveFile(QStringLiteral("A0001")), TMeterRecordings::TSaveResult::Saved);
    EXPECT_EQ(DataFiles(), QStringList{"Lab1/A0001.csv"});
    EXPECT_TRUE(Journals().isEmpty());

    // The automatic save at the stop removes it as well.
    Record(QStringLiteral("A0002"), {0, 1});
    Live().Stop(3, true);
    EXPECT_EQ(DataFiles(), (QStringList{"Lab1/A0001.csv", "Lab1/A0002.csv"}));
    EXPECT_TRUE(Journals().isEmpty());
}

TEST_F(RecordingJournals, ASaveThatFailsKeepsTheJournalWhole) {
    // The meter's folder is a plain file: no CSV can be written there.
    QDir().mkpath(FDir.Path(QStringLiteral("Data")));
    QFile blocker(FDir.Path(QStringLiteral("Data/Lab1")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Record(QStringLiteral("A0001"), {0, 1, 2, 3});
    EXPECT_FALSE(Live().Stop(3, true));
    EXPECT_EQ(FRec.SaveFile(QStringLiteral("A0001")), TMeterRecordings::TSaveResult::Failed);
    ASSERT_EQ(Journals().size(), 1);
    ExpectJournalHoldsTheRows(Journals()[0], Head(QStringLiteral("A0001")));
}

TEST_F(RecordingJournals, TheUsersDeleteTakesTheJournalAlongAnEntryLetGoKeepsIt) {
    Record(QStringLiteral("A0001"), {0, 1});
    Live().Stop(3, false);
    Record(QStringLiteral("A0002"), {0, 1, 2});
    Live().Stop(3, false);
    ASSERT_EQ(Journals().size(), 2);
    FRec.Remove(QStringLiteral("A0001"));
    ASSERT_EQ(Journals().size(), 1);
    const QString kept = Journals()[0];
    const TZOR8CSVFileHead copy = Head(QStringLiteral("A0002"));
    FRec.Release();
    EXPECT_EQ(Journals(), QStringList{kept});
    ExpectJournalHoldsTheRows(kept, copy);
}

TEST_F(RecordingJournals, ANewRecordingOfTheSameNameSetsTheOldJournalAside) {
    Record(QStringLiteral("A0001"), {0, 1, 2});
    Live().Stop(3, false);
    const QString old = Journals()[0];
    const TZOR8CSVFileHead before = Head(QStringLiteral("A0001"));
    // A meter that reuses its names; the earlier recording's automatic save fails.
    QDir().mkpath(FDir.Path(QStringLiteral("Data")));
    QFile blocker(FDir.Path(QStringLiteral("Data/Lab1")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Record(QStringLiteral("A0001"), {0});
    ASSERT_EQ(Journals().size(), 2);
    EXPECT_TRUE(Journals().contains(old));
    ExpectJournalHoldsTheRows(old, before);
    EXPECT_EQ(FLines.filter(QStringLiteral("next start")).size() +
                  FLines.filter(QStringLiteral("下次启动")).size(),
              1);
}

TEST_F(RecordingJournals, AMarkOfAFileCutShortReachesTheJournal) {
    Record(QStringLiteral("A0001"), {7, 8});
    FRec.MarkIncomplete(QStringLiteral("A0001"), 2, 9, true);
    ASSERT_TRUE(Head(QStringLiteral("A0001")).Journal->fFlush());
    const journal::TContents c = ReadJournalFile(Journals()[0]);
    EXPECT_TRUE(c.Entry.Incomplete);
    EXPECT_TRUE(c.Entry.Recorded);
    EXPECT_EQ(c.Entry.Groups, 2);
    EXPECT_EQ(c.Entry.Total, 9);
}

TEST_F(RecordingJournals, WhatAJournalLeftBehindHoldsIsRecoveredAndSavedBesideEarlierFiles) {
    Record(QStringLiteral("A0001"), {0, 1, 2});  // cut off while recording
    TZOR8CSVFileHead cut = Head(QStringLiteral("A0001"));
    cut.Journal.reset();  // the program that ended let it go
    FRec.Release();
    TMeterRecordings other;  // another program still records into its own journal
    other.Open();
    other.Live().Open(FMeter, QStringLiteral("B0001"), 1);
    ASSERT_NE(other.Live().TakeSample(FMeter, MakeFullSample(0), false),
              TLiveRecording::TTaken::None);
    ASSERT_TRUE(other.Live().File()->Journal->fFlush());
    // An earlier file of that name stays as it is.
    QDir().mkpath(FDir.Path(QStringLiteral("Data/Lab1")));
    QFile earlier(FDir.Path(QStringLiteral("Data/Lab1/A0001_recovered.csv")));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\r\n");
    earlier.close();

    QStringList lines;
    const TShowMsgEvent log = [&](TColor, const QString&, const QString& AText) { lines << AText; };
    std::vector<TRecoveredRecording> found = fRecoverJournals(log);
    ASSERT_EQ(found.size(), 1u);
    TRecoveredRecording& r = found[0];
    EXPECT_EQ(r.Name, QStringLiteral("A0001"));
    EXPECT_FALSE(r.Ended);
    EXPECT_EQ(r.Head.FileState, FileState_NO_SAVE);
    EXPECT_EQ(r.Head.RecordLength, 3);
    EXPECT_EQ(r.Head.EndSampleIndex, 2u);
    EXPECT_TRUE(r.Head.EndTime.isValid());
    ExpectJournalHoldsTheRows(r.Head.Journal->Path(), cut);
    // Taken over: a second look finds nothing more to offer.
    EXPECT_TRUE(fRecoverJournals(log).empty());

    QString path;
    ASSERT_TRUE(fSaveRecovered(r, path, log));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("A0001_recovered_1.csv"));
    EXPECT_EQ(FileBytes(FDir.Path(QStringLiteral("Data/Lab1/A0001_recovered.csv"))), "earlier\r\n");
    TZOR8CSVFileHead back;
    back.Rows();
    ASSERT_TRUE(fReadFromZOR8CSVFile(path, back));
    EXPECT_EQ(back.csvData->Count(), 3);
    EXPECT_EQ(Journals().size(), 1);  // the other program's, still recording
}

TEST_F(RecordingJournals, JournalsWithNothingToGiveBackAreRemovedOthersLeftAlone) {
    Record(QStringLiteral("A0001"), {});  // no sample reached it
    FRec.Release();
    QDir().mkpath(JournalDir());
    QFile stranger(JournalDir() + QStringLiteral("/notes.zj"));
    ASSERT_TRUE(stranger.open(QIODevice::WriteOnly));
    stranger.write("not a journal");
    stranger.close();
    const std::vector<TRecoveredRecording> found = fRecoverJournals(nullptr);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Journals(), QStringList{JournalDir() + QStringLiteral("/notes.zj")});
}

TEST_F(RecordingJournals, ARecoveredEntryIsSavedAsRecoveredAndItsJournalGoes) {
    Record(QStringLiteral("A0001"), {0, 1});
    FRec.MarkIncomplete(QStringLiteral("A0001"), 2, 0, true);
    Live().Stop(3, false);
    FRec.Release();
    std::vector<TRecoveredRecording> found = fRecoverJournals(nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].Ended);
    TMeterRecordings page;
    const QString name = page.AddRecovered(std::move(found[0]));
    EXPECT_EQ(name, QStringLiteral("A0001"));
    EXPECT_TRUE(page.IsIncomplete(name));
    EXPECT_EQ(page.SaveFile(name), TMeterRecordings::TSaveResult::Saved);
    EXPECT_EQ(DataFiles(), QStringList{"Lab1/A0001_incomplete_recovered.csv"});
    EXPECT_TRUE(Journals().isEmpty());
}

// A recording whose sample index jumped keeps its gap when a crash leaves its journal: the mark
// that the head last wrote, less the rows read back from the card after it; a gap filled whole
// leaves no mark.
TEST_F(RecordingJournals, AGapOfARecordingComesBackWithItsJournal) {
    struct TCase {
        QString Name;
        std::vector<uint32_t> Filled;  // read back from the card after the jump
        std::vector<std::pair<uint32_t, uint32_t>> Missing;
        QString File;  // as the recovered recording is saved
    };
    const std::vector<TCase> cases{
        {QStringLiteral("G0001"), {}, {{3, 5}}, QStringLiteral("G0001_incomplete_recovered.csv")},
        {QStringLiteral("G0002"),
         {3, 5},
         {{4, 4}},
         QStringLiteral("G0002_incomplete_recovered.csv")},
        {QStringLiteral("G0003"), {5, 3, 4}, {}, QStringLiteral("G0003_recovered.csv")},
    };
    for (const TCase& c : cases) {
        Record(c.Name, {0, 1, 2, 6, 7});
        for (uint32_t k : c.Filled)
            ASSERT_EQ(Live().MergeInto(FMeter, c.Name, MakeFullSample(k)),
                      TLiveRecording::TTaken::Filled);
        ASSERT_TRUE(Head(c.Name).Journal->fFlush());
    }
    // What a crash leaves: the journals as they are now (the program's own end would write the
    // mark again).
    const QString crashed = FDir.Path(QStringLiteral("crashed"));
    ASSERT_TRUE(QDir().mkpath(crashed));
    for (const QString& j : Journals())
        ASSERT_TRUE(QFile::copy(j, crashed + QLatin1Char('/') + QFileInfo(j).fileName()));
    FRec.Release();
    for (const QString& j : Journals()) {
        ASSERT_TRUE(QFile::remove(j));
        ASSERT_TRUE(QFile::rename(crashed + QLatin1Char('/') + QFileInfo(j).fileName(), j));
    }

    std::vector<TRecoveredRecording> found = fRecoverJournals(nullptr);
    ASSERT_EQ(found.size(), cases.size());
    TMeterRecordings page;
    for (TRecoveredRecording& r : found) {
        const auto c = std::find_if(cases.begin(), cases.end(),
                                    [&](const TCase& A) { return A.Name == r.Name; });
        ASSERT_NE(c, cases.end());
        SCOPED_TRACE(c->Name.toStdString());
        EXPECT_EQ(r.Entry.Missing, c->Missing);
        const QString name = page.AddRecovered(std::move(r));
        const TIndexRanges* missing = page.Missing(name);
        ASSERT_EQ(missing != nullptr, !c->Missing.empty());
        if (missing) {
            const std::vector<std::pair<uint32_t, uint32_t>> ranges(missing->Ranges().begin(),
                                                                    missing->Ranges().end());
            EXPECT_EQ(ranges, c->Missing);
        }
        EXPECT_EQ(page.IsIncomplete(name), !c->Missing.empty());
        EXPECT_EQ(page.SaveFile(name), TMeterRecordings::TSaveResult::Saved);
        EXPECT_TRUE(DataFiles().contains(QStringLiteral("Lab1/") + c->File))
            << DataFiles().join(' ').toStdString();
    }
    EXPECT_TRUE(Journals().isEmpty());
}

// A session end that cannot save: each recording ends up whole in a journal, whether it had one
// (closed), had one that gave up, or never had one (written now).
TEST_F(RecordingJournals, KeptInAJournalWhetherItHadOneOrNot) {
    Record(QStringLiteral("A0001"), {0, 1, 2});
    Live().Stop(3, false);
    TZOR8CSVFileHead recorded = Head(QStringLiteral("A0001"));
    TZOR8CSVFileHead downloaded;
    SetCsvHeadText(downloaded.CSVFileName, QStringLiteral("D0001"));
    SetCsvHeadText(downloaded.MeterIDName, QStringLiteral("Lab1"));
    downloaded.FileState = FileState_UPLOAD;
    for (uint32_t k = 0; k < 5; ++k) downloaded.Rows().AddOrSetValue(MakeRow(k));

    QString path, reason;
    ASSERT_TRUE(fKeepInJournal(QStringLiteral("A0001"), recorded, path, reason))
        << reason.toStdString();
    EXPECT_FALSE(recorded.Journal->IsOpen());
    ExpectJournalHoldsTheRows(path, recorded);
    // Asked again: already whole on disk.
    QString again;
    ASSERT_TRUE(fKeepInJournal(QStringLiteral("A0001"), recorded, again, reason));
    EXPECT_EQ(again, path);
    ASSERT_TRUE(fKeepInJournal(QStringLiteral("D0001"), downloaded, path, reason))
        << reason.toStdString();
    ExpectJournalHoldsTheRows(path, downloaded);
    EXPECT_EQ(Journals().size(), 2);

    std::vector<TRecoveredRecording> found = fRecoverJournals(nullptr);
    ASSERT_EQ(found.size(), 2u);
    QStringList names;
    for (const auto& r : found) names << r.Name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"A0001", "D0001"}));
}

}  // namespace
