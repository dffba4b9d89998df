// The recordings of a meter without widgets: which files an automatic save and the save before
// the page goes write under Data/, under which names, and what they say of files cut short.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>

#include "../app/test_csv_support.h"
#include "scope_testutil.h"
#include "uMeterRecordings.h"

using namespace csvtest;

namespace {

class Recordings : public ::testing::Test {
public:
    void SetUp() override {
        // Only the third string of each debug message is kept, so tests can count lines by their
        // text, as the cut-short download case does.
        FRec.SetOnShowDebugMsg(
            [this](TColor, const QString&, const QString& AText) { FLines << AText; });
        FRec.Open();
    }

    // Builds an entry of meter Lab1 (the Lab1 folder the expected paths show under Data/) holding
    // ARows rows with sample indexes 0 to ARows-1, each 1000 past the previous time, channel 0
    // holding k. It replaces any entry of that name, so calling it again with more rows grows the
    // same recording.
    TZOR8CSVFileHead& Add(const QString& AName, uint32_t ARows, int32_t AState) {
        TZOR8CSVFileHead h = BaseHead(AName.toUtf8().constData());
        SetCsvHeadText(h.MeterIDName, QStringLiteral("Lab1"));
        h.FileState = AState;
        for (uint32_t k = 0; k < ARows; ++k) {
            TZOR8csvRunData r = Row(k, 20.0f, T(2024, 3, 5, 8, 0, 0) + int64_t(k) * 1000);
            SetValue(r, 0, float(k));
            h.Rows().AddOrSetValue(r);
        }
        (*FRec.Files())[AName] = std::move(h);
        // The reference points into FRec.Files() and stays valid only while that entry is neither
        // replaced nor removed.
        return FRec.Files()->at(AName);
    }
    // The CSV files under Data/, relative to it, with their sample rows (the head is 14 lines).
    std::map<QString, int> DataFiles() const {
        std::map<QString, int> out;
        const QDir data(FDir.Path(QStringLiteral("Data")));
        QDirIterator it(data.path(), {QStringLiteral("*.csv")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            // A file that cannot be read is left out of the map.
            if (!f.open(QIODevice::ReadOnly)) continue;
            // Each line is counted by its CRLF, so a file with 5 sample rows has 19 line ends, and
            // 19 - 14 = 5.
            out[data.relativeFilePath(path)] = int(f.readAll().count("\r\n")) - 14;
        }
        return out;
    }

    // FDir is declared before FRec, so it is built before the recordings open and destroyed after
    // they go.
    testscope::TWorkDirScope FDir;
    TMeterRecordings FRec;
    QStringList FLines;
};

// Recorded and Downloaded both mark the entry incomplete; they differ only in the last argument
// passed to MarkIncomplete, true or false.
enum class TMark { None, Recorded, Downloaded };

struct TSaveCase {
    const char* Name;
    int32_t State;
    TMark Mark;
    bool Unsaved;                    // HasUnsaved before the save
    std::map<QString, int> Written;  // files under Data/ after it, with their rows
};

// Unmarked NO_SAVE, REAL_DATA and UPLOAD entries are written under their own name. A recorded mark
// writes the file under the _incomplete name, and a downloaded mark writes nothing. SAVED and
// CSV_File entries count as saved, and nothing is written for them.
const TSaveCase kSaveCases[] = {
    {"RecordingNotSaved", FileState_NO_SAVE, TMark::None, true, {{"Lab1/A0001.csv", 5}}},
    {"RecordingStillRunning", FileState_REAL_DATA, TMark::None, true, {{"Lab1/A0001.csv", 5}}},
    {"DownloadedWhole", FileState_UPLOAD, TMark::None, true, {{"Lab1/A0001.csv", 5}}},
    {"AppendCutShortIsKeptUnderItsMarkedName",
     FileState_NO_SAVE,
     TMark::Recorded,
     true,
     {{"Lab1/A0001_incomplete.csv", 5}}},
    {"DownloadCutShortIsLeftToTheUser", FileState_UPLOAD, TMark::Downloaded, true, {}},
    {"AlreadySaved", FileState_SAVED, TMark::None, false, {}},
    {"OpenedFromDisk", FileState_CSV_File, TMark::None, false, {}},
};

class SaveUnsaved : public Recordings, public ::testing::WithParamInterface<TSaveCase> {};

TEST_P(SaveUnsaved, WritesEveryFileThatWouldBeLostAndNothingElse) {
    const TSaveCase& c = GetParam();
    const QString name = QStringLiteral("A0001");
    Add(name, 5, c.State);
    if (c.Mark != TMark::None) FRec.MarkIncomplete(name, 5, 9, c.Mark == TMark::Recorded);
    EXPECT_EQ(FRec.HasUnsaved(), c.Unsaved);
    QSignalSpy changed(&FRec, &TMeterRecordings::FileStateChanged);

    const QStringList saved = FRec.SaveUnsaved();
    EXPECT_EQ(DataFiles(), c.Written);
    // Each written file gives one returned path and one FileStateChanged, so all three counts must
    // agree.
    EXPECT_EQ(saved.size(), int(c.Written.size()));
    EXPECT_EQ(changed.count(), int(c.Written.size()));
    // Once anything is written, nothing may remain unsaved.
    EXPECT_FALSE(FRec.HasUnsaved() && !c.Written.empty());
    if (c.Mark == TMark::Downloaded)
        EXPECT_EQ(FLines.filter(QStringLiteral("不完整,不自动保存")).size(), 1);
    // A second save finds nothing more to write.
    EXPECT_TRUE(FRec.SaveUnsaved().isEmpty());
    EXPECT_EQ(DataFiles(), c.Written);
}

INSTANTIATE_TEST_SUITE_P(States, SaveUnsaved, ::testing::ValuesIn(kSaveCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(Recordings, ARecordingIsSavedOverItsOwnFileAndNeverOverAnother) {
    const QString name = QStringLiteral("A0002");
    QString first;
    // The third argument receives the path that was written.
    ASSERT_TRUE(FRec.SaveAuto(name, Add(name, 3, FileState_NO_SAVE), &first));
    // The same recording, grown, goes to the same file.
    QString again;
    ASSERT_TRUE(FRec.SaveAuto(name, Add(name, 6, FileState_NO_SAVE), &again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(DataFiles(), (std::map<QString, int>{{"Lab1/A0002.csv", 6}}));
    // Another recording under that name: the first one's file stays.
    FRec.ForgetSavedPath(name);
    ASSERT_TRUE(FRec.SaveAuto(name, Add(name, 2, FileState_NO_SAVE)));
    EXPECT_EQ(DataFiles(),
              (std::map<QString, int>{{"Lab1/A0002.csv", 6}, {"Lab1/A0002_1.csv", 2}}));
}

TEST_F(Recordings, AMarkSaysWhatTheFileHoldsAndKeepsItsSaveApartFromTheWholeOne) {
    const QString name = QStringLiteral("A0003");
    ASSERT_TRUE(FRec.SaveAuto(name, Add(name, 4, FileState_NO_SAVE)));
    QSignalSpy marks(&FRec, &TMeterRecordings::IncompleteChanged);
    FRec.MarkIncomplete(name, 4, 10, true);
    EXPECT_EQ(marks.count(), 1);
    EXPECT_TRUE(FRec.IncompleteText(name).contains(QStringLiteral("10")));
    // A marked entry is written to an _incomplete file, apart from the whole file saved before it.
    ASSERT_TRUE(FRec.SaveAuto(name, FRec.Files()->at(name)));
    EXPECT_EQ(DataFiles(),
              (std::map<QString, int>{{"Lab1/A0003.csv", 4}, {"Lab1/A0003_incomplete.csv", 4}}));
    FRec.ClearIncomplete(name);
    FRec.ClearIncomplete(name);
    // The mark and the first clear give 2 signals, while the second clear of an entry no longer
    // marked gives none.
    EXPECT_EQ(marks.count(), 2);
    EXPECT_FALSE(FRec.IsIncomplete(name));
    EXPECT_TRUE(FRec.IncompleteText(name).isEmpty());
    // Removing an entry forgets its mark and its file; releasing lets every file go.
    FRec.MarkIncomplete(name, 1, 0, false);
    FRec.Remove(name);
    EXPECT_FALSE(FRec.Has(name));
    EXPECT_FALSE(FRec.IsIncomplete(name));
    // After Release, Files() is null; HasUnsaved and SaveUnsaved then find nothing.
    FRec.Release();
    EXPECT_EQ(FRec.Files(), nullptr);
    EXPECT_FALSE(FRec.HasUnsaved());
    EXPECT_TRUE(FRec.SaveUnsaved().isEmpty());
}

}  // namespace
