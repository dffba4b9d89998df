// The live recording of a meter without a page: the file it makes from the meter's record, the
// samples it stores, what its stop writes under Data/, and what the user's save actions write.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>
#include <cmath>
#include <cstring>
#include <limits>

#include "../app/test_csv_support.h"
#include "labmeter_testutil.h"
#include "scope_testutil.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uZOR8CsvFile.h"

using namespace csvtest;

namespace {

using labmeter::kT0;
using labmeter::MakeMeter;
using TTaken = TLiveRecording::TTaken;

// Ambient, heat flux, 100 degrees C, channel 3 (no sensor), voltage.
TZOR8SendRealData Sample(uint32_t AIndex, float AAT = 25.0f) {
    // Channel 4 carries 0.5 × the index, so sample 6 stores 3.0, as checked below.
    return labmeter::MakeSample(
        AIndex, {{0, AAT}, {1, 1.5f}, {2, 100.0f}, {3, 7.0f}, {4, 0.5f * float(AIndex)}});
}

// Fixture: recordings opened in a scoped work directory, debug lines collected in FLines, and a
// meter built by MakeMeter; live recording goes through FRec.Live().
class LiveRecording : public ::testing::Test {
public:
    void SetUp() override {
        FRec.SetOnShowDebugMsg(
            [this](TColor, const QString&, const QString& AText) { FLines << AText; });
        FRec.Open();
    }

    TLiveRecording& Live() { return FRec.Live(); }
    // Records ARows samples into a new file AName.
    void Record(const QString& AName, uint32_t ARows) {
        // Opens the live file, then feeds samples 0 to ARows−1, each of which must be taken in
        // order.
        Live().Open(FMeter, AName, 1);
        for (uint32_t k = 0; k < ARows; ++k)
            ASSERT_EQ(Live().TakeSample(FMeter, Sample(k), false), TTaken::InOrder);
    }
    // The CSV files under Data/, relative to it.
    QStringList DataFiles() const {
        QStringList out;
        const QDir data(FDir.Path(QStringLiteral("Data")));
        // Searches subfolders too, since files are written under Data/<lab>/; the list is sorted
        // so comparisons do not depend on directory order.
        QDirIterator it(data.path(), {QStringLiteral("*.csv")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << data.relativeFilePath(it.next());
        out.sort();
        return out;
    }
    QString DataPath(const QString& ARelative) const {
        return FDir.Path(QStringLiteral("Data/") + ARelative);
    }

    testscope::TWorkDirScope FDir;
    TMeterRecordings FRec;
    TMeterControl FMeter = MakeMeter();
    QStringList FLines;
};

TEST_F(LiveRecording, SamplesWithoutAPageAreWrittenByTheStopAsTheMeterRecordedThem) {
    // Before any Open, a sample is not taken and exactly one line reporting the missing data is
    // shown.
    EXPECT_EQ(Live().TakeSample(FMeter, Sample(0), false), TTaken::None);
    EXPECT_EQ(FLines.filter(QStringLiteral("没有找到数据")).size(), 1);

    Live().Open(FMeter, QStringLiteral("A0001"), 1);
    ASSERT_TRUE(Live().IsRecording());
    // Indices 3 and 4 are skipped, so sample 5 comes after a gap; it also carries a NaN ambient
    // reading.
    for (uint32_t k : {0u, 1u, 2u, 5u, 6u})
        ASSERT_EQ(Live().TakeSample(FMeter, Sample(k, k == 5 ? NAN : 25.0f), false),
                  k == 5 ? TTaken::AfterGap : TTaken::InOrder);
    // The 100-degree channel is shown converted: 100 × 9/5 + 32 = 212.
    EXPECT_EQ(Live().Show().ShowData[1].SensorStrValue.toDouble(), 212.0);
    // RecordLength counts the five samples held, while EndSampleIndex is the last index, 6; they
    // differ because of the gap.
    EXPECT_EQ(Live().File()->RecordLength, 5);
    EXPECT_EQ(Live().File()->EndSampleIndex, 6u);

    QSignalSpy states(&FRec, &TMeterRecordings::FileStateChanged);
    // The 7 passed to Stop becomes FileEndTypeID on disk; a second Stop finds nothing recording
    // and returns false.
    EXPECT_TRUE(Live().Stop(7, true));
    EXPECT_FALSE(Live().IsRecording());
    EXPECT_TRUE(Live().FileName().isEmpty());
    EXPECT_FALSE(Live().Stop(7, true));
    // The stop emits exactly one state change, and its second argument is the new state.
    ASSERT_EQ(states.count(), 1);
    EXPECT_EQ(states.at(0).at(1).toInt(), FileState_SAVED);
    // Samples 3 and 4 never came: the file is kept under the name of a file cut short.
    ASSERT_EQ(DataFiles(), QStringList{QStringLiteral("Lab1/A0001_incomplete.csv")});

    TZOR8CSVFileHead disk;
    disk.Rows();
    ASSERT_TRUE(fReadFromZOR8CSVFile(DataPath(QStringLiteral("Lab1/A0001_incomplete.csv")), disk));
    EXPECT_EQ(CsvHeadText(disk.MeterSN), QStringLiteral("SN0042"));
    EXPECT_EQ(CsvHeadText(disk.FirmwareVersion), QStringLiteral("1.2.3"));
    EXPECT_EQ(disk.FileEndTypeID, 7);
    ASSERT_EQ(disk.Rows().Count(), 5);
    const TZOR8csvRunDataMap& rows = disk.Rows();
    TZOR8csvRunData gap;
    EXPECT_FALSE(rows.TryGetValue(3, gap));
    TZOR8csvRunData row;
    ASSERT_TRUE(rows.TryGetValue(6, row));
    EXPECT_FLOAT_EQ(row.ZOR8RealData[1].Value, 212.0f);  // degrees F, as the meter's table says
    EXPECT_EQ(row.ZOR8RealData[2].IsValid, 0);           // no sensor
    EXPECT_FLOAT_EQ(row.ZOR8RealData[3].Value, 3.0f);
    ASSERT_TRUE(rows.TryGetValue(5, row));
    EXPECT_EQ(row.ATValue, 0.0f);  // the meter's ambient reading was over its range

    // The file stays in the data map, no longer recorded; a page going away forgets the
    // recording with the rest of its file work.
    Live().Open(FMeter, QStringLiteral("A0002"), 1);
    // Drops the live recording of A0002 while A0001 stays in the data map.
    FRec.ForgetFileWork();
    EXPECT_FALSE(Live().IsRecording());
    EXPECT_TRUE(FRec.Has(QStringLiteral("A0001")));
}

enum class TMark { None, AppendCutShort };

// AutoSave is passed to Stop; Saved is both Stop's expected return and whether the state ends
// SAVED or NO_SAVE; Written lists the files expected under Data/.
struct TStopCase {
    const char* Name;
    bool AutoSave;
    TMark Mark;
    bool Saved;
    QStringList Written;
};

const TStopCase kStopCases[] = {
    {"WithoutAutoSaveNothingIsWritten", false, TMark::None, false, {}},
    {"AutoSaveWritesTheRecording", true, TMark::None, true, {"Lab1/A0001.csv"}},
    {"AnAppendCutShortIsKeptUnderItsMark",
     true,
     TMark::AppendCutShort,
     true,
     {"Lab1/A0001_incomplete.csv"}},
};

class LiveStop : public LiveRecording, public ::testing::WithParamInterface<TStopCase> {};

TEST_P(LiveStop, WritesWhatTheAutomaticSaveMustAndSaysTheFileState) {
    const TStopCase& c = GetParam();
    Record(QStringLiteral("A0001"), 4);
    // Marks the file cut short, so that the automatic save writes it with the _incomplete suffix.
    if (c.Mark == TMark::AppendCutShort) FRec.MarkIncomplete(QStringLiteral("A0001"), 4, 9, true);
    QSignalSpy states(&FRec, &TMeterRecordings::FileStateChanged);
    EXPECT_EQ(Live().Stop(2, c.AutoSave), c.Saved);
    EXPECT_EQ(DataFiles(), c.Written);
    const int32_t state = FRec.Files()->at(QStringLiteral("A0001")).FileState;
    EXPECT_EQ(state, c.Saved ? FileState_SAVED : FileState_NO_SAVE);
    ASSERT_FALSE(states.isEmpty());
    // Whatever else was emitted, the last state change must carry the state the file ended in.
    EXPECT_EQ(states.last().at(1).toInt(), state);
    // Only a stop that did not save leaves unsaved work.
    EXPECT_EQ(FRec.HasUnsaved(), !c.Saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveStop, ::testing::ValuesIn(kStopCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

using TResult = TMeterRecordings::TSaveResult;

// State is forced onto the file before the actions; Save and SaveAs are the expected results of
// SaveFile and SaveFileAs, and SaveAll is the list of names SaveFiles returns.
struct TSaveActionCase {
    const char* Name;
    int32_t State;
    bool CutShort;
    TResult Save;
    TResult SaveAs;
    QStringList SaveAll;  // names said to be written
};

// A file still recording is never written; a saved file needs no save of its own but can still be
// copied; an opened CSV needs neither.
const TSaveActionCase kSaveActionCases[] = {
    {"Recording", FileState_REAL_DATA, false, TResult::Recording, TResult::Recording, {}},
    {"NotSaved", FileState_NO_SAVE, false, TResult::Saved, TResult::Saved, {"A0001"}},
    {"Downloaded", FileState_UPLOAD, false, TResult::Saved, TResult::Saved, {"A0001"}},
    {"Saved", FileState_SAVED, false, TResult::NotNeeded, TResult::Saved, {}},
    {"Opened", FileState_CSV_File, false, TResult::NotNeeded, TResult::NotNeeded, {}},
    {"CutShort", FileState_NO_SAVE, true, TResult::Saved, TResult::Saved, {"A0001_incomplete"}},
};

class SaveActions : public LiveRecording, public ::testing::WithParamInterface<TSaveActionCase> {};

TEST_P(SaveActions, WriteOnlyAFileThatMayBeWrittenAndWhereItBelongs) {
    const TSaveActionCase& c = GetParam();
    const QString name = QStringLiteral("A0001");
    Record(name, 3);
    // A reference into the files map, so that setting FileState directly forces the state the
    // actions see.
    TZOR8CSVFileHead& head = FRec.Files()->at(name);
    head.FileState = c.State;
    if (c.CutShort) FRec.MarkIncomplete(name, 3, 8, true);
    const QString suffix = c.CutShort ? QStringLiteral("_incomplete") : QString();

    QString path;
    EXPECT_EQ(FRec.SaveFile(name, &path), c.Save);
    const QStringList own{QStringLiteral("Lab1/A0001") + suffix + QStringLiteral(".csv")};
    EXPECT_EQ(DataFiles(), c.Save == TResult::Saved ? own : QStringList());
    // An unknown name is answered NotNeeded, and no file is written for it.
    EXPECT_EQ(FRec.SaveFile(QStringLiteral("Z9999")), TResult::NotNeeded);

    const QString chosen = FDir.Path(QStringLiteral("elsewhere/copy.txt"));
    QDir().mkpath(FDir.Path(QStringLiteral("elsewhere")));
    // The chosen extension is replaced and the cut-short suffix added: copy.txt becomes copy.csv,
    // or copy_incomplete.csv.
    const QString as = FRec.SaveAsPath(name, chosen);
    EXPECT_EQ(as, FDir.Path(QStringLiteral("elsewhere/copy") + suffix + ".csv"));
    const int32_t before = head.FileState;
    QString err;
    EXPECT_EQ(FRec.SaveFileAs(name, as, &err), c.SaveAs) << err.toStdString();
    EXPECT_EQ(QFile::exists(as), c.SaveAs == TResult::Saved);
    EXPECT_EQ(head.FileState, before);  // a copy elsewhere is not the file's own save

    // Save all, from the same state: over the file the save wrote, never a second one.
    head.FileState = c.State;
    // The unknown Z9999 is skipped; a name is returned with its suffix when the file is cut short.
    EXPECT_EQ(FRec.SaveFiles({name, QStringLiteral("Z9999")}), c.SaveAll);
    EXPECT_EQ(head.FileState, c.SaveAll.isEmpty() ? c.State : FileState_SAVED);
    // When either the save or the save-all wrote, exactly the file's own path exists; when neither
    // did, Data/ stays empty.
    EXPECT_EQ(DataFiles(), c.SaveAll.isEmpty() && c.Save != TResult::Saved ? QStringList() : own);
}

INSTANTIATE_TEST_SUITE_P(States, SaveActions, ::testing::ValuesIn(kSaveActionCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(LiveRecording, ASaveAsThatCannotBeWrittenSaysWhy) {
    Record(QStringLiteral("A0001"), 2);
    // Stopped without the automatic save, so the file is left in NO_SAVE.
    FRec.Live().Stop(2, false);
    QString err;
    const QString nowhere = FDir.Path(QStringLiteral("no/such/folder/x.csv"));
    // The folder does not exist, so the copy fails with a reason set, and the file's state is left
    // as it was.
    EXPECT_EQ(FRec.SaveFileAs(QStringLiteral("A0001"), nowhere, &err), TResult::Failed);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(FRec.Files()->at(QStringLiteral("A0001")).FileState, FileState_NO_SAVE);
}

}  // namespace
