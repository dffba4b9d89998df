// The journal file of one recording: rows batched and appended by the timer or when many have
// gathered, the head rewritten, the file removed once the CSV is saved and kept when closed,
// taken over only when no program holds it, and a full disk told once while the rows are held
// and appended once there is room again.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <vector>

#include "journal_testutil.h"
#include "scope_testutil.h"
#include "uRecordingJournal.h"

using namespace journaltest;
using testscope::WaitFor;

namespace {

class RecordingJournal : public ::testing::Test {
public:
    std::shared_ptr<TRecordingJournal> Create(const QString& AName = QStringLiteral("R0001")) {
        TZOR8CSVFileHead head;
        SetCsvHeadText(head.CSVFileName, AName);
        SetCsvHeadText(head.MeterSN, QStringLiteral("SN/../1"));
        journal::TEntry entry;
        entry.Name = AName;
        QString error;
        auto j =
            TRecordingJournal::fCreate(FDir.path(), QStringLiteral("SN/../1"), head, entry, error);
        EXPECT_TRUE(j) << error.toStdString();
        if (j)
            j->SetOnTrouble([this](TRecordingJournal::TTrouble ATrouble, const QString&) {
                FTroubles.push_back(ATrouble);
            });
        return j;
    }
    std::vector<TZOR8csvRunData> OnDisk(const TRecordingJournal& AJournal) const {
        return ReadJournalFile(AJournal.Path()).Rows;
    }

    QTemporaryDir FDir;
    std::vector<TRecordingJournal::TTrouble> FTroubles;
};

// A file-size limit on this process, as a full disk: a write past it fails with EFBIG.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t ABytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FSaved;
        small.rlim_cur = ABytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~TFileSizeLimit() { Lift(); }
    void Lift() {
        if (FLifted) return;
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
        FLifted = true;
    }

private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = nullptr;
    bool FLifted = false;
};

}  // namespace

TEST_F(RecordingJournal, RowsReachTheFileInBatchesByTheTimer) {
    auto j = Create();
    ASSERT_TRUE(j);
    // Named after the meter and the entry, made safe as a file name: it stays in its folder.
    EXPECT_EQ(QFileInfo(j->Path()).absolutePath(), QFileInfo(FDir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(j->Path()).fileName().startsWith("SN___1_R0001_"))
        << j->Path().toStdString();
    EXPECT_TRUE(j->Path().endsWith(".zj"));
    const journal::TContents start = ReadJournalFile(j->Path());
    EXPECT_TRUE(start.HasHead);
    EXPECT_TRUE(start.Rows.empty());

    std::vector<TZOR8csvRunData> rows;
    for (uint32_t i = 1; i <= 3; ++i) {
        rows.push_back(MakeRow(i));
        j->pAddRow(rows.back());
    }
    // Not one write per row: nothing more is on disk until the timer runs.
    EXPECT_TRUE(OnDisk(*j).empty());
    ASSERT_TRUE(WaitFor([&] { return OnDisk(*j).size() == 3; }));
    const auto got = OnDisk(*j);
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(SameRow(got[i], rows[i])) << i;
    EXPECT_EQ(ReadJournalFile(j->Path()).Records, 2u);
    EXPECT_TRUE(FTroubles.empty());
}

TEST_F(RecordingJournal, ManyRowsAreAppendedWithoutWaitingForTheTimer) {
    auto j = Create();
    ASSERT_TRUE(j);
    uint32_t i = 0;
    while (OnDisk(*j).empty() && i < 100000) j->pAddRow(MakeRow(++i));
    // About a record's worth of rows went at once, in one record.
    EXPECT_GT(i, 1000u);
    EXPECT_EQ(OnDisk(*j).size(), size_t(i));
    EXPECT_EQ(ReadJournalFile(j->Path()).Records, 2u);
}

TEST_F(RecordingJournal, AHeadFollowsTheRowsBeforeItAndTheLastHeadCounts) {
    auto j = Create();
    ASSERT_TRUE(j);
    j->pAddRow(MakeRow(1));
    TZOR8CSVFileHead stopped;
    SetCsvHeadText(stopped.CSVFileName, QStringLiteral("R0001"));
    stopped.FileState = FileState_NO_SAVE;
    stopped.FileEndTypeID = 6;
    journal::TEntry marked = j->Entry();
    marked.Incomplete = true;
    marked.Groups = 1;
    j->pWriteHead(stopped, marked);
    // Written at once, after the row taken before it.
    const journal::TContents c = ReadJournalFile(j->Path());
    ASSERT_EQ(c.Rows.size(), 1u);
    EXPECT_EQ(c.Records, 3u);
    EXPECT_EQ(c.Head.FileState, FileState_NO_SAVE);
    EXPECT_EQ(c.Head.FileEndTypeID, 6);
    EXPECT_TRUE(c.Entry.Incomplete);
    EXPECT_EQ(c.Entry.Name, "R0001");
}

TEST_F(RecordingJournal, RemovedWhenSavedKeptWhenClosed) {
    auto saved = Create(QStringLiteral("A"));
    auto kept = Create(QStringLiteral("B"));
    ASSERT_TRUE(saved && kept);
    saved->pAddRow(MakeRow(1));
    kept->pAddRow(MakeRow(1));
    kept->pAddRow(MakeRow(2));
    const QString savedPath = saved->Path();
    saved->pRemove();
    EXPECT_FALSE(QFile::exists(savedPath));
    saved->pAddRow(MakeRow(2));  // nothing to write into
    EXPECT_FALSE(saved->IsWhole());

    QString reason;
    EXPECT_TRUE(kept->fClose(&reason)) << reason.toStdString();
    EXPECT_TRUE(kept->IsWhole());
    EXPECT_EQ(OnDisk(*kept).size(), 2u);
    EXPECT_EQ(JournalFiles(FDir.path()), QStringList{kept->Path()});
}

TEST_F(RecordingJournal, TakenOverOnlyWhenNoProgramHoldsIt) {
    auto live = Create();
    ASSERT_TRUE(live);
    live->pAddRow(MakeRow(1));
    ASSERT_TRUE(live->fFlush());
    journal::TContents c;
    bool busy = false;
    QString error;
    // The running recording holds its lock: another look finds it busy.
    EXPECT_FALSE(TRecordingJournal::fTakeOver(live->Path(), c, busy, error));
    EXPECT_TRUE(busy);

    const QString path = live->Path();
    live.reset();  // as a program that ended: its file stays, unlocked
    auto taken = TRecordingJournal::fTakeOver(path, c, busy, error);
    ASSERT_TRUE(taken) << error.toStdString();
    EXPECT_FALSE(busy);
    ASSERT_EQ(c.Rows.size(), 1u);
    EXPECT_TRUE(SameRow(c.Rows[0], MakeRow(1)));
    // Held now by this one, and left as it was: no row goes into it.
    journal::TContents again;
    EXPECT_FALSE(TRecordingJournal::fTakeOver(path, again, busy, error));
    EXPECT_TRUE(busy);
    const QByteArray before = FileBytes(path);
    taken->pAddRow(MakeRow(2));
    EXPECT_TRUE(taken->fClose());
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(RecordingJournal, AFullDiskIsToldOnceTheRowsAreHeldAndAppendedOnceThereIsRoom) {
    auto j = Create();
    ASSERT_TRUE(j);
    std::vector<TZOR8csvRunData> rows;
    auto add = [&](uint32_t ACount) {
        for (uint32_t k = 0; k < ACount; ++k) {
            rows.push_back(MakeRow(uint32_t(rows.size() + 1)));
            j->pAddRow(rows.back());
        }
    };
    add(10);
    ASSERT_TRUE(j->fFlush());
    const qint64 whole = QFileInfo(j->Path()).size();
    {
        TFileSizeLimit full(rlim_t(whole + 100));
        add(50);
        EXPECT_FALSE(j->fFlush());
        add(50);
        EXPECT_FALSE(j->fFlush());
        for (int k = 0; k < 3; ++k) {
            add(5000);  // well past a record's worth: still no write per row
            j->fFlush();
        }
        EXPECT_EQ(FTroubles, std::vector{TRecordingJournal::TTrouble::Failed});
        // A part written was cut off again: the file still ends with a whole record.
        const journal::TContents c = ReadJournalFile(j->Path());
        EXPECT_EQ(c.DroppedBytes, 0u);
        EXPECT_EQ(c.Rows.size(), 10u);
        EXPECT_FALSE(j->IsWhole());
        full.Lift();
        ASSERT_TRUE(j->fFlush());
    }
    EXPECT_EQ(FTroubles.back(), TRecordingJournal::TTrouble::Resumed);
    const auto got = OnDisk(*j);
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(SameRow(got[i], rows[i])) << i;
    EXPECT_TRUE(j->IsWhole());
}

TEST_F(RecordingJournal, TooMuchHeldOnAFullDiskStopsTheJournalAndKeepsWhatItHolds) {
    auto j = Create();
    ASSERT_TRUE(j);
    j->pAddRow(MakeRow(1));
    ASSERT_TRUE(j->fFlush());
    TFileSizeLimit full(rlim_t(QFileInfo(j->Path()).size()));
    uint32_t i = 1;
    while (!j->IsStopped() && i < 1000000) {
        j->pAddRow(MakeRow(++i));
        if (i % 10000 == 0) j->fFlush();
    }
    ASSERT_TRUE(j->IsStopped());
    EXPECT_EQ(FTroubles, (std::vector{TRecordingJournal::TTrouble::Failed,
                                      TRecordingJournal::TTrouble::Stopped}));
    full.Lift();
    j->pAddRow(MakeRow(++i));
    QString reason;
    EXPECT_FALSE(j->fClose(&reason));
    const journal::TContents c = ReadJournalFile(j->Path());
    EXPECT_EQ(c.Rows.size(), 1u);
    EXPECT_EQ(c.DroppedBytes, 0u);
}
