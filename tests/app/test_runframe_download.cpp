// The meter page's side of a download from the card: where a whole file lands (names from the
// card are no paths), what a file cut short looks like in the data map and on disk (never under
// its own name by an automatic save; the user's save says it is incomplete, in Data/ beside the
// whole downloads), a whole download replacing it, rows the card holds no more of, and a file
// downloaded again in a later run.

#include <QDirIterator>
#include <QTreeWidget>

#include "runframe_testutil.h"
#include "uFrameZOR8Meter.h"
#include "uZOR8CsvFile.h"

using namespace runframe_test;

namespace {

class RunFrameDownload : public TRunFrameTest {
protected:
    void SetUp() override {
        TRunFrameTest::SetUp();
        gSystemRunData.IsAutoSave = true;
        FPage = std::make_unique<TFrameZOR8Meter>();
        FPage->SetOnShowDebugMsg(Logger());
        FPage->pListen(ListMeter(MakeMeter()));
        FPage->pInit();
        FPage->SetMeterControl(MakeMeter());
        FTarget = Frame().fDownloadTarget();
    }
    void TearDown() override {
        FPage.reset();
        TRunFrameTest::TearDown();
    }
    TFrameZOR8RunData& Frame() { return *FPage->FrameZOR8RunData1; }

    static TZOR8CSVFileHead Head(const QString& AName, const QString& ASN = QStringLiteral("SN7"),
                                 int32_t AStart = kT0) {
        TZOR8CSVFileHead h;
        SetCsvHeadText(h.CSVFileName, AName);
        SetCsvHeadText(h.MeterModelName, QStringLiteral("ZOR-8"));
        SetCsvHeadText(h.MeterIDName, QStringLiteral("Lab1"));
        SetCsvHeadText(h.MeterSN, ASN);
        h.BeginTime = UnixTimeToDateTime(AStart);
        h.EndTime = h.BeginTime;
        h.ChannelNumber = 8;
        return h;
    }
    static std::vector<TZOR8csvRunData> Rows(uint32_t AFirst, uint32_t ACount) {
        std::vector<TZOR8csvRunData> rows(ACount);
        for (uint32_t k = 0; k < ACount; ++k) {
            rows[k].SampleIndex = AFirst + k;
            rows[k].AcquisitionTime = UnixTimeToCsvTime(kT0 + int32_t(k));
            rows[k].ZOR8RealData[0] = {1, float(AFirst + k)};
        }
        return rows;
    }
    // A download of AName through the page's target: AGot of ATotal groups.
    void Download(const QString& AName, int32_t AGot, int32_t ATotal,
                  const TZOR8CSVFileHead& AHead) {
        ASSERT_FALSE(FTarget.HasFile(AName));
        FTarget.AddFile(AName, AHead);
        FTarget.AddRows(AName, Rows(1, uint32_t(AGot)));
        FTarget.FileEnded(AName, AGot == ATotal ? TSDFileEnd::Whole : TSDFileEnd::CutShort, AGot,
                          ATotal);
    }
    void Download(const QString& AName, int32_t AGot, int32_t ATotal) {
        Download(AName, AGot, ATotal, Head(AName));
    }
    QTreeWidgetItem* Entry(const QString& AName) const {
        const auto found = FPage->ListViewDataMap->findItems(AName, Qt::MatchExactly);
        return found.size() == 1 ? found[0] : nullptr;
    }
    int Rows(const QString& AName) const {
        auto* map = FPage->ZOR8CSVFileHeadList();
        auto it = map->find(AName);
        return it == map->end() || !it->second.csvData ? -1 : it->second.csvData->Count();
    }
    // Every file under the test's folder, relative to it.
    QStringList Files() const {
        QStringList out;
        QDirIterator it(FDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(FDir.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // Line ALine (from 1) of a CSV file, split at its commas.
    QStringList Line(const QString& ARel, int ALine) const {
        const QList<QByteArray> lines = ReadAll(DataPath(ARel)).split('\n');
        return ALine - 1 < lines.size()
                   ? QString::fromUtf8(lines[ALine - 1]).trimmed().split(QLatin1Char(','))
                   : QStringList();
    }
    int RowLines(const QString& ARel) const {
        return int(ReadAll(DataPath(ARel)).count("\r\n")) - 14;
    }

    std::unique_ptr<TFrameZOR8Meter> FPage;
    TSDDownloadChain::TTarget FTarget;
};

TEST_F(RunFrameDownload, CardNamesAreNoPathsAndAnEmptyOneGetsTheFallbackName) {
    const struct {
        QString Name;
        QString File;
    } cases[] = {
        {QStringLiteral("../../evil"), QStringLiteral("Data/____evil.csv")},
        {QStringLiteral("a/b\\c"), QStringLiteral("Data/a_b_c.csv")},
        {QStringLiteral(".."), QStringLiteral("Data/_.csv")},
        {QString(), QStringLiteral("Data/Download.csv")},
        {QStringLiteral("."), QStringLiteral("Data/Download_1.csv")},
        {QStringLiteral("x:*?\"<>|"), QStringLiteral("Data/x_______.csv")},
    };
    QStringList expected;
    for (const auto& c : cases) {
        Download(c.Name, 3, 3);
        expected << c.File;
        ASSERT_EQ(RowLines(c.File), 3) << c.File.toStdString();
    }
    expected.sort();
    EXPECT_EQ(Files(), expected);
}

TEST_F(RunFrameDownload, AFileCutShortIsListedRedAndNoAutomaticSaveWritesIt) {
    const QString name = QStringLiteral("26010109000001");
    Download(name, 86, 6000);
    QTreeWidgetItem* item = Entry(name);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->foreground(0).color(), QColor(0xB0, 0, 0));
    EXPECT_TRUE(item->toolTip(0).contains(QStringLiteral("only 86 of 6000 groups")));
    EXPECT_EQ(Rows(name), 86);
    EXPECT_TRUE(Frame().fIsIncompleteFile(name));
    EXPECT_TRUE(Files().isEmpty());
    // Page closing, program exit: nothing written, a line says why.
    EXPECT_TRUE(Frame().fSaveUnsavedFiles().isEmpty());
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(CountLines(name + QStringLiteral("]不完整,不自动保存")), 1);

    // The user saves it: its name and its head say what it is.
    Frame().pSelectDataMapFile(name);
    Frame().pOnActionSaveExecute();
    const QString rel = QStringLiteral("Data/") + name + QStringLiteral("_incomplete.csv");
    EXPECT_EQ(Files(), QStringList{rel});
    EXPECT_EQ(RowLines(rel), 86);
    EXPECT_EQ(Line(rel, 10).value(1), QStringLiteral("86"));
    ASSERT_FALSE(FPrompter.Messages.isEmpty());
    EXPECT_TRUE(FPrompter.Messages.last().contains(QStringLiteral("86 of 6000 groups")));
    EXPECT_TRUE(FPrompter.Messages.last().contains(rel));

    // Leaving the page writes nothing more.
    Frame().pExit();
    EXPECT_EQ(Files(), QStringList{rel});
}

TEST_F(RunFrameDownload, SaveAsOfAFileCutShortKeepsTheMarkInItsName) {
    const QString name = QStringLiteral("F9");
    Download(name, 5, 40);
    Frame().pSelectDataMapFile(name);
    FPrompter.SaveAnswer = DataPath(QStringLiteral("mine.csv"));
    Frame().pOnActionSaveAsExecute();
    EXPECT_EQ(Files(), QStringList{QStringLiteral("mine_incomplete.csv")});
    EXPECT_EQ(RowLines(QStringLiteral("mine_incomplete.csv")), 5);
}

TEST_F(RunFrameDownload, AWholeDownloadReplacesTheFileCutShort) {
    const QString name = QStringLiteral("26010109000001");
    Download(name, 86, 200);
    Frame().pSelectDataMapFile(name);
    Frame().pOnActionSaveExecute();  // the user keeps what came, as incomplete
    const QString incomplete = QStringLiteral("Data/") + name + QStringLiteral("_incomplete.csv");
    ASSERT_EQ(Files(), QStringList{incomplete});

    Download(name, 200, 200);
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 1);
    QTreeWidgetItem* item = Entry(name);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->foreground(0).color() == QColor(0xB0, 0, 0));
    EXPECT_TRUE(item->toolTip(0).isEmpty());
    EXPECT_FALSE(Frame().fIsIncompleteFile(name));
    EXPECT_EQ(Rows(name), 200);
    const QString whole = QStringLiteral("Data/") + name + QStringLiteral(".csv");
    EXPECT_EQ(Files(), (QStringList{whole, incomplete}));
    EXPECT_EQ(RowLines(whole), 200);
    EXPECT_EQ(RowLines(incomplete), 86);  // the user's file stays as it was
    // Whole now: it is never downloaded again, and a later save does not touch the other file.
    EXPECT_TRUE(FTarget.HasFile(name));
    Frame().pOnActionSaveAllExecute();
    EXPECT_EQ(RowLines(incomplete), 86);
}

// What a file cut short becomes once the card holds no more of it: short on the card from the
// start, or its card copy deleted after the download was cut short; or once a deletion or a
// format left it not known whether the card still holds it. Its rows are then kept under the
// marked name, in Data/ beside the whole downloads; a download replaces them only where the card
// may still hold the file.
struct TCardCopyCase {
    const char* Name;
    TSDFileEnd End;
    std::vector<TSDCardCopy> Told;  // what changes of the card found out, in turn
    bool WrittenAtItsEnd;           // by the automatic save at the download's end
    bool Kept;                      // kept under the marked name: written by then, and at exit
    bool Replaceable;               // a download may replace it
    const char* Tip;                // in the entry's tool tip
};

class RunFrameCardCopy : public RunFrameDownload,
                         public ::testing::WithParamInterface<TCardCopyCase> {};

TEST_P(RunFrameCardCopy, RowsTheCardMayHoldNoMoreOfAreKeptUnderTheMarkedName) {
    const TCardCopyCase& c = GetParam();
    const QString name = QStringLiteral("26010109000001");
    const QString kept = QStringLiteral("Data/") + name + QStringLiteral("_incomplete.csv");
    FTarget.AddFile(name, Head(name));
    FTarget.AddRows(name, Rows(1, 86));
    FTarget.FileEnded(name, c.End, 86, 200);
    ASSERT_TRUE(Frame().fIsIncompleteFile(name));
    // Only a copy whose card copy is whole is named before a deletion or a format.
    const std::vector<TSDPartialCopy> partial = FTarget.PartialCopies();
    ASSERT_EQ(partial.size(), c.End == TSDFileEnd::CutShort ? 1u : 0u);
    if (!partial.empty()) {
        EXPECT_EQ(std::tie(partial[0].FileName, partial[0].Groups, partial[0].Total),
                  std::make_tuple(name, 86, 200));
    }
    EXPECT_EQ(Files(), c.WrittenAtItsEnd ? QStringList{kept} : QStringList{});
    for (TSDCardCopy copy : c.Told) FTarget.CardCopy(name, copy);
    // Automatic saving is on: the rows are written as soon as they may be all there is.
    EXPECT_EQ(Files(), c.Kept ? QStringList{kept} : QStringList{});
    EXPECT_EQ(FTarget.HasFile(name), !c.Replaceable);
    EXPECT_TRUE(Entry(name)->toolTip(0).contains(QString::fromUtf8(c.Tip)))
        << Entry(name)->toolTip(0).toStdString();
    Frame().pExit();
    EXPECT_EQ(Files(), c.Kept ? QStringList{kept} : QStringList{});
    if (c.Kept) EXPECT_EQ(RowLines(kept), 86);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunFrameCardCopy,
    ::testing::Values(
        TCardCopyCase{"CutShortCardWhole",
                      TSDFileEnd::CutShort,
                      {},
                      false,
                      false,
                      true,
                      "not saved automatically"},
        TCardCopyCase{"CutShortThenDeleted",
                      TSDFileEnd::CutShort,
                      {TSDCardCopy::Gone},
                      false,
                      true,
                      false,
                      "card holds no more"},
        TCardCopyCase{
            "ShortOnTheCard", TSDFileEnd::ShortOnCard, {}, true, true, false, "card holds no more"},
        TCardCopyCase{"CutShortThenNotKnown",
                      TSDFileEnd::CutShort,
                      {TSDCardCopy::NotKnown},
                      false,
                      true,
                      true,
                      "still holds it is not known"},
        TCardCopyCase{"NotKnownThenGone",
                      TSDFileEnd::CutShort,
                      {TSDCardCopy::NotKnown, TSDCardCopy::Gone},
                      false,
                      true,
                      false,
                      "card holds no more"},
        // Kept while it was not known; the card holds it after all.
        TCardCopyCase{"NotKnownThenWhole",
                      TSDFileEnd::CutShort,
                      {TSDCardCopy::NotKnown, TSDCardCopy::Whole},
                      false,
                      true,
                      true,
                      "only 86 of 200 groups; it is not saved automatically"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(RunFrameDownload, AFileDownloadedAgainIsSaidToBeTheSameRecordingOrAnother) {
    const QString name = QStringLiteral("26010109000001");
    Download(name, 10, 10);
    // A later run of the program: the data map no longer holds it.
    Frame().pSelectDataMapFile(name);
    Frame().pDeleteSelectedFile();
    Download(name, 10, 10);
    EXPECT_EQ(CountLines(QStringLiteral("]是同一个记录(仪表序列号[SN7],开始时间[2021-03-04 "
                                        "05:06:07]),再次下载的文件保存为[")),
              1);
    EXPECT_EQ(CountLines(QStringLiteral("属于另一个记录")), 0);
    // Another meter's recording of the same name.
    Frame().pSelectDataMapFile(name);
    Frame().pDeleteSelectedFile();
    Download(name, 10, 10, Head(name, QStringLiteral("SN8")));
    EXPECT_EQ(CountLines(QStringLiteral("属于另一个记录")), 1);
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Data/") + name + QStringLiteral(".csv"),
                                    QStringLiteral("Data/") + name + QStringLiteral("_1.csv"),
                                    QStringLiteral("Data/") + name + QStringLiteral("_2.csv")}));
}

}  // namespace
