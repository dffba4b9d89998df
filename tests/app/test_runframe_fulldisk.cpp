// Saves of a recording on a full disk, through the real page and session: every way a recording
// is written (Save, the automatic save at the stop, Save All, Save As over an earlier file, the
// save when the meter leaves, a downloaded file, a folder that cannot be made). Each time: no
// file under its own name is empty or cut, an earlier file stays byte for byte, the user is told
// in a box naming the file and the reason, nothing says "saved", the rows stay in the program,
// and a Save once space is back writes them whole.
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDirIterator>

#include "fulldisk_testutil.h"
#include "runframe_testutil.h"
#include "uExitSaves.h"
#include "uFrameZOR8Meter.h"
#include "uMeterRecordings.h"
#include "uReceivePath.h"
#include "uSaveFailureBox.h"
#include "uSaveFailures.h"
#include "uZOR8CsvFile.h"

using namespace runframe_test;

namespace {

const QString kTooLarge = QStringLiteral("File too large");

class SavesOnAFullDisk : public TRunFrameTest {
protected:
    void SetUp() override {
        TRunFrameTest::SetUp();
        pInstallSaveFailureBox(nullptr);
        FPage = std::make_unique<TFrameZOR8Meter>();
        FPage->SetOnShowDebugMsg(Logger());
        FPage->SetUSLActionRequest([](const QString&, int, bool) {});
        FPage->pListen(ListMeter(MakeMeter()));
        FPage->pInit();
        FPage->SetMeterControl(MakeMeter());
    }
    void TearDown() override {
        FPage.reset();
        TSaveFailures::Instance().fTake();
        TSaveFailures::Instance().Kept().clear();
        TRunFrameTest::TearDown();
    }

    TMeterSession& Meter() { return *FPage->FrameZOR8RunData1->Session(); }
    TMeterRecordings& Recordings() { return *Meter().Recordings(); }
    const TZOR8CSVFileHead* File(const QString& AName) {
        TZOR8CSVFileHeadList* map = FPage->ZOR8CSVFileHeadList();
        if (!map) return nullptr;
        auto it = map->find(AName);
        return it == map->end() ? nullptr : &it->second;
    }
    int Image(const QString& AName) {
        for (int i = 0; i < FPage->ListViewDataMap->topLevelItemCount(); ++i)
            if (FPage->ListViewDataMap->topLevelItem(i)->text(0) == AName)
                return FPage->ListViewDataMap->topLevelItem(i)->data(0, Qt::UserRole + 1).toInt();
        return -1;
    }
    void Record(const QString& AName, int ARows) {
        Meter().pRecordingStarted(MakeStart(AName));
        for (int i = 0; i < ARows; ++i) Meter().pSampleArrived(MakeFullSample(uint32_t(i)));
    }
    void Select(const QString& AName) { FPage->FrameZOR8RunData1->pSelectDataMapFile(AName); }
    QString DataFile(const QString& AName) {
        return DataPath(QStringLiteral("Data/Lab1/") + AName + QStringLiteral(".csv"));
    }
    // The bytes a whole file of AName holds now.
    QByteArray WholeFile(const QString& AName) {
        TZOR8CSVFileHead head = *File(AName);
        pPrepareCSVFileLabel(head);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QString err;
        EXPECT_TRUE(fWriteZOR8CSVToDevice(buffer, head, err));
        return buffer.data();
    }
    // The files written, the journals of recordings not saved aside (Journals()).
    QStringList FilesOnDisk() {
        QStringList out;
        QDirIterator it(FDir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = QDir(FDir.path()).relativeFilePath(it.next());
            if (!path.startsWith(QStringLiteral("Data/.journal/"))) out << path;
        }
        out.sort();
        return out;
    }
    QStringList Journals() {
        return QDir(DataPath(QStringLiteral("Data/.journal"))).entryList(QDir::Files);
    }
    // The journal's own box on the same full disk (its tests are the journal's).
    void DropJournalBoxes() {
        FPrompter.Messages.removeIf([](const QString& AText) {
            return AText.startsWith(QStringLiteral("The journal of the data file"));
        });
    }
    // The one box told, with the file and the reason in it; nothing said "saved".
    void ExpectToldOnce(const QString& AFile, const QString& AReason) {
        DropJournalBoxes();
        ASSERT_EQ(FPrompter.Messages.size(), 1) << FPrompter.Messages.join('\n').toStdString();
        const QString& box = FPrompter.Messages[0];
        EXPECT_TRUE(box.contains(AFile)) << box.toStdString();
        EXPECT_TRUE(box.contains(AReason)) << box.toStdString();
        EXPECT_TRUE(box.contains(QStringLiteral("Free some disk space"))) << box.toStdString();
        EXPECT_FALSE(box.contains(QStringLiteral("is saved"))) << box.toStdString();
        FPrompter.Messages.clear();
    }
    // Not saved, its rows all here; a Save with room again writes them whole.
    void ExpectKeptThenSaved(const QString& AName, int ARows, QString AFile = QString()) {
        if (AFile.isEmpty()) AFile = DataFile(AName);
        ASSERT_TRUE(File(AName));
        EXPECT_EQ(File(AName)->FileState, FileState_NO_SAVE);
        EXPECT_EQ(Image(AName), FileState_NO_SAVE);
        EXPECT_EQ(File(AName)->csvData->Count(), ARows);
        Select(AName);
        FPage->pOnActionSaveExecute();
        DropJournalBoxes();
        EXPECT_EQ(FPrompter.Messages, QStringList{QStringLiteral("Data file[") + AName +
                                                  QStringLiteral("] is saved.")});
        EXPECT_EQ(ReadAll(AFile), WholeFile(AName));
        EXPECT_EQ(Image(AName), FileState_SAVED);
        // Its journal, if the disk took one, went with the save.
        EXPECT_TRUE(Journals().filter(QLatin1Char('_') + AName + QLatin1Char('_')).isEmpty());
    }

    std::unique_ptr<TFrameZOR8Meter> FPage;
};

// The automatic save at the stop, a small recording (all of it in the writer's buffer) and a
// large one (cut mid-row by the disk).
class AutoSaveOnAFullDisk : public SavesOnAFullDisk,
                            public ::testing::WithParamInterface<std::pair<int, rlim_t>> {};

TEST_P(AutoSaveOnAFullDisk, TheStopTellsAndKeepsTheRows) {
    const auto [rows, room] = GetParam();
    gSystemRunData.IsAutoSave = true;
    Record(QStringLiteral("R0001"), rows);
    {
        TFullDisk full(room);
        ASSERT_TRUE(full.Ok());
        Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    }
    EXPECT_TRUE(FilesOnDisk().isEmpty()) << FilesOnDisk().join(' ').toStdString();
    ExpectToldOnce(DataFile(QStringLiteral("R0001")), kTooLarge);
    EXPECT_EQ(CountLines(QStringLiteral("-->自动保存.")), 0);
    // One line, in the interface's language.
    EXPECT_EQ(
        CountLines(QStringLiteral("Writing the ZOR8 file [") + DataFile(QStringLiteral("R0001")) +
                   QStringLiteral("] failed, Err=") + kTooLarge),
        1);
    EXPECT_EQ(CountLines(QStringLiteral("写ZOR8文件")), 0);
    ExpectKeptThenSaved(QStringLiteral("R0001"), rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, AutoSaveOnAFullDisk,
                         ::testing::Values(std::pair<int, rlim_t>{3, 0},
                                           std::pair<int, rlim_t>{3, 500},
                                           std::pair<int, rlim_t>{3000, 64 * 1024}));

TEST_F(SavesOnAFullDisk, AStopReceivedFromTheMeterIsToldOnceTheFrameIsHandled) {
    gSystemRunData.IsAutoSave = true;
    Record(QStringLiteral("R0001"), 4);
    {
        TFullDisk full;
        const TReceivePathScope receiving;
        Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
        EXPECT_TRUE(FPrompter.Messages.isEmpty());
        EXPECT_EQ(ReceivePath::fHeldCount(), 1);
    }
    QDeadlineTimer deadline(10000);
    while (FPrompter.Messages.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ExpectToldOnce(DataFile(QStringLiteral("R0001")), kTooLarge);
    ExpectKeptThenSaved(QStringLiteral("R0001"), 4);
}

TEST_F(SavesOnAFullDisk, SaveTellsAndLeavesTheFilesBesideItWhole) {
    gSystemRunData.IsAutoSave = true;
    Record(QStringLiteral("R0001"), 5);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    const QByteArray earlier = ReadAll(DataFile(QStringLiteral("R0001")));
    ASSERT_FALSE(earlier.isEmpty());
    // A second recording of the same name, not saved automatically: its file goes beside the
    // first one's.
    gSystemRunData.IsAutoSave = false;
    Record(QStringLiteral("R0001"), 40);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    const QString beside = DataPath(QStringLiteral("Data/Lab1/R0001_1.csv"));
    Select(QStringLiteral("R0001"));
    {
        TFullDisk full;
        FPage->pOnActionSaveExecute();
    }
    EXPECT_EQ(ReadAll(DataFile(QStringLiteral("R0001"))), earlier);
    ExpectToldOnce(beside, kTooLarge);
    EXPECT_EQ(FilesOnDisk(), QStringList{QStringLiteral("Data/Lab1/R0001.csv")});
    ExpectKeptThenSaved(QStringLiteral("R0001"), 40, beside);
    EXPECT_EQ(ReadAll(DataFile(QStringLiteral("R0001"))), earlier);
}

TEST_F(SavesOnAFullDisk, SaveAllTellsEveryFileInOneBox) {
    Record(QStringLiteral("R0001"), 2);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    Record(QStringLiteral("R0002"), 4);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0002")));
    {
        TFullDisk full;
        FPage->pOnActionSaveAllExecute();
    }
    ASSERT_EQ(FPrompter.Messages.size(), 1);
    EXPECT_TRUE(FPrompter.Messages[0].contains(DataFile(QStringLiteral("R0001"))));
    EXPECT_TRUE(FPrompter.Messages[0].contains(DataFile(QStringLiteral("R0002"))));
    EXPECT_FALSE(FPrompter.Messages[0].contains(QStringLiteral("is saved")));
    FPrompter.Messages.clear();
    EXPECT_TRUE(FilesOnDisk().isEmpty());
    ExpectKeptThenSaved(QStringLiteral("R0001"), 2);
    FPrompter.Messages.clear();
    ExpectKeptThenSaved(QStringLiteral("R0002"), 4);
}

TEST_F(SavesOnAFullDisk, SaveAsOverAnEarlierFileKeepsItByteForByte) {
    Record(QStringLiteral("R0001"), 30);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    ASSERT_TRUE(QDir().mkpath(DataPath(QStringLiteral("elsewhere"))));
    const QString target = DataPath(QStringLiteral("elsewhere/good.csv"));
    const QByteArray earlier(2038, 'g');
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(earlier);
    }
    FPrompter.SaveAnswer = target;
    {
        TFullDisk full;
        FPage->pOnActionSaveAsExecute();
    }
    EXPECT_EQ(ReadAll(target), earlier);
    ExpectToldOnce(target, kTooLarge);
    EXPECT_EQ(FilesOnDisk(), QStringList{QStringLiteral("elsewhere/good.csv")});
    FPage->pOnActionSaveAsExecute();
    EXPECT_EQ(ReadAll(target), WholeFile(QStringLiteral("R0001")));
    FPrompter.Messages.clear();
    ExpectKeptThenSaved(QStringLiteral("R0001"), 30);
}

TEST_F(SavesOnAFullDisk, AFolderThatCannotBeMadeIsTold) {
    gSystemRunData.IsAutoSave = true;
    {
        QFile plain(DataPath(QStringLiteral("Data")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    Record(QStringLiteral("R0001"), 3);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    ExpectToldOnce(DataFile(QStringLiteral("R0001")), QStringLiteral("Not a directory"));
    EXPECT_EQ(ReadAll(DataPath(QStringLiteral("Data"))), QByteArray());
    ASSERT_TRUE(QFile::remove(DataPath(QStringLiteral("Data"))));
    ExpectKeptThenSaved(QStringLiteral("R0001"), 3);
}

TEST_F(SavesOnAFullDisk, AMeterThatLeavesKeepsWhatCouldNotBeSaved) {
    Record(QStringLiteral("R0001"), 7);
    {
        TFullDisk full;
        Sessions.pClose(kCommID);
    }
    ExpectToldOnce(DataFile(QStringLiteral("R0001")), kTooLarge);
    EXPECT_TRUE(FilesOnDisk().isEmpty());
    const std::vector<TUnsavedRecording>& kept = TSaveFailures::Instance().Kept();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].Name, QStringLiteral("R0001"));
    EXPECT_EQ(kept[0].CommID, kCommID);
    EXPECT_EQ(kept[0].Path, DataFile(QStringLiteral("R0001")));
    ASSERT_TRUE(kept[0].Head.csvData);
    EXPECT_EQ(kept[0].Head.csvData->Count(), 7);
}

TEST_F(SavesOnAFullDisk, ADownloadedFileIsToldAndKept) {
    TMeterRecordings& r = Recordings();
    TZOR8CSVFileHead head;
    SetCsvHeadText(head.CSVFileName, QStringLiteral("D0001"));
    SetCsvHeadText(head.MeterSN, QStringLiteral("SN0042"));
    r.AddDownloaded(QStringLiteral("D0001"), head);
    std::vector<TZOR8csvRunData> rows(12);
    for (size_t i = 0; i < rows.size(); ++i) rows[i].SampleIndex = uint32_t(i);
    r.AddDownloadedRows(QStringLiteral("D0001"), std::move(rows));
    bool written;
    {
        TFullDisk full;
        written = r.EndDownloaded(QStringLiteral("D0001"), TSDFileEnd::Whole, 12, 12, true);
    }
    EXPECT_FALSE(written);
    const QString path = DataPath(QStringLiteral("Data/D0001.csv"));
    ExpectToldOnce(path, kTooLarge);
    EXPECT_TRUE(FilesOnDisk().isEmpty());
    const TZOR8CSVFileHead& kept = r.Files()->at(QStringLiteral("D0001"));
    EXPECT_EQ(kept.FileState, FileState_NO_SAVE);
    EXPECT_EQ(kept.csvData->Count(), 12);
    EXPECT_EQ(r.SaveFile(QStringLiteral("D0001")), TMeterRecordings::TSaveResult::Saved);
    TZOR8CSVFileHead back;
    ASSERT_TRUE(fReadFromZOR8CSVFile(path, back));
    EXPECT_EQ(back.csvData->Count(), 12);
}

// ---- The exit ----------------------------------------------------------------------------

namespace exit_test {

int RowsIn(const QString& APath) {
    TZOR8CSVFileHead head;
    head.Rows();
    return fReadFromZOR8CSVFile(APath, head) ? head.csvData->Count() : -1;
}

// Answers the exit's question from a script; each answer may free the disk first.
class TExitPrompter : public TFakePrompter {
public:
    struct TAnswer {
        int Choice;
        bool FreeFirst = false;
    };
    int Choose(QWidget*, const QString&, const QString& AText,
               const QStringList& AButtons) override {
        Questions << AText;
        Buttons = AButtons;
        if (Answers.empty()) return -1;
        const TAnswer a = Answers.front();
        Answers.erase(Answers.begin());
        if (a.FreeFirst && Full) Full->Free();
        return a.Choice;
    }
    std::vector<TAnswer> Answers;
    QStringList Questions;
    QStringList Buttons;
    TFullDisk* Full = nullptr;
};

struct TExitCase {
    const char* Name;
    std::vector<TExitPrompter::TAnswer> Answers;
    bool Ends;       // the program may end
    bool Written;    // the recording is on disk afterwards (where it was to go, or elsewhere)
    bool Elsewhere;  // at the path the user chose
    int Questions;
};

class ExitOnAFullDisk : public SavesOnAFullDisk, public ::testing::WithParamInterface<TExitCase> {};

TEST_P(ExitOnAFullDisk, UnsavedRecordingsAreAskedAbout) {
    const TExitCase& c = GetParam();
    TExitPrompter prompter;
    SetPrompter(&prompter);
    prompter.Answers = c.Answers;
    prompter.SaveAnswer = DataPath(QStringLiteral("elsewhere.csv"));
    // A recording that runs and one stopped, not saved.
    Record(QStringLiteral("R0001"), 6);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    Record(QStringLiteral("R0002"), 9);
    bool ends;
    TCommonFunc::SetOnShowDebugMsg(Logger());
    {
        TFullDisk full;
        prompter.Full = &full;
        ends = fSaveBeforeExit(nullptr, &Sessions);
    }
    TCommonFunc::SetOnShowDebugMsg(nullptr);
    SetPrompter(&FPrompter);
    EXPECT_EQ(ends, c.Ends);
    ASSERT_EQ(prompter.Questions.size(), c.Questions);
    EXPECT_EQ(prompter.Buttons,
              (QStringList{QStringLiteral("Try again"), QStringLiteral("Save elsewhere..."),
                           QStringLiteral("Leave without them")}));
    // The question names both files and the reason.
    EXPECT_TRUE(prompter.Questions[0].contains(DataFile(QStringLiteral("R0001"))));
    EXPECT_TRUE(prompter.Questions[0].contains(DataFile(QStringLiteral("R0002"))));
    EXPECT_TRUE(prompter.Questions[0].contains(kTooLarge));
    // No box besides the question.
    EXPECT_TRUE(prompter.Messages.isEmpty()) << prompter.Messages.join('\n').toStdString();
    const std::vector<TUnsavedRecording>& kept = TSaveFailures::Instance().Kept();
    if (!c.Written) {
        // Left without them, or the window stays open with them kept.
        EXPECT_TRUE(FilesOnDisk().isEmpty());
        EXPECT_EQ(kept.size(), c.Ends ? 0u : 2u);
        if (c.Ends) EXPECT_EQ(CountLines(QStringLiteral("was not saved at the exit")), 2);
        return;
    }
    EXPECT_TRUE(kept.empty());
    if (c.Elsewhere) {
        // One dialog per recording, both answered with the same name: the second replaces it.
        EXPECT_EQ(RowsIn(DataPath(QStringLiteral("elsewhere.csv"))), 9);
    } else {
        EXPECT_EQ(RowsIn(DataFile(QStringLiteral("R0001"))), 6);
        EXPECT_EQ(RowsIn(DataFile(QStringLiteral("R0002"))), 9);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExitOnAFullDisk,
    ::testing::Values(TExitCase{"TryAgainWithRoom", {{0, true}}, true, true, false, 1},
                      TExitCase{"TryAgainFullThenLeave", {{0}, {2}}, true, false, false, 2},
                      TExitCase{"SaveElsewhere", {{1, true}}, true, true, true, 1},
                      TExitCase{"Leave", {{2}}, true, false, false, 1},
                      TExitCase{"NotAnswered", {}, false, false, false, 1}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace exit_test

}  // namespace
