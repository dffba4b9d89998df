// The run-data frame: live samples into the data file and the views, start and stop with the
// automatic save, the first check of a new meter, action states, file actions.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <map>

#include "packed_testutil.h"
#include "runframe_testutil.h"
#include "uCsvShow.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uLiveRecording.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uRecordingAppendChain.h"
#include "uSensorKsPanel.h"
#include "uZOR8CsvFile.h"

using namespace runframe_test;

namespace {

// Fixture that builds one meter page and records what the page asks of the service layer. Action
// requests go into FActions and run-state requests into FRunStates, so each test can check those
// requests after driving the page's session.
class RunFrame : public TRunFrameTest {
protected:
    // The base fixture is set up before the page is built and torn down after it, because the page
    // uses the base fixture's Logger, meter listing and session for its whole life.
    void SetUp() override {
        TRunFrameTest::SetUp();
        FPage = std::make_unique<TFrameZOR8Meter>();
        FPage->SetOnShowDebugMsg(Logger());
        // Each request overwrites the entry for its action id, so FActions keeps only the latest
        // on/off per action. A test that wants the requests of one call clears the map first.
        FPage->SetUSLActionRequest(
            [this](const QString&, int AID, bool AOn) { FActions[AID] = AOn; });
        // Run-state requests are appended in the order they come, so FRunStates.back() is always
        // the latest one.
        FPage->SetUSLMeterRunStateRequest(
            [this](const QString&, uint8_t AMode, uint8_t AState, uint8_t ASub) {
                FRunStates.push_back({AMode, AState, ASub});
            });
        // As the service layer opens a meter's page.
        FPage->pListen(ListMeter(MakeMeter()));
        FPage->pInit();
        FPage->SetMeterControl(MakeMeter());
    }
    // The page is destroyed first, so it never outlives what the base fixture set up for it.
    void TearDown() override {
        FPage.reset();
        TRunFrameTest::TearDown();
    }

    // Valid only between SetUp and TearDown, while FPage exists.
    TFrameZOR8RunData& Frame() { return *FPage->FrameZOR8RunData1; }
    // The meter read anew as AMeter; its page shows it.
    void SetMeter(const TMeterControl& AMeter) {
        // The meter is relisted before the page gets it, so the session and the page see the same
        // changed values.
        Relist(AMeter);
        FPage->SetMeterControl(AMeter);
    }
    // Returns nullptr both when the page has no head list yet and when no file has that name.
    // Otherwise the pointer refers to the entry inside the page's own list, not to a copy.
    const TZOR8CSVFileHead* File(const QString& AName) {
        TZOR8CSVFileHeadList* map = FPage->ZOR8CSVFileHeadList();
        if (!map) return nullptr;
        auto it = map->find(AName);
        return it == map->end() ? nullptr : &it->second;
    }
    QTreeWidgetItem* Entry(const QString& AName) {
        // Linear search of the top-level items by the text of column 0; the first match wins, and
        // nullptr means the file is not listed.
        for (int i = 0; i < FPage->ListViewDataMap->topLevelItemCount(); ++i)
            if (FPage->ListViewDataMap->topLevelItem(i)->text(0) == AName)
                return FPage->ListViewDataMap->topLevelItem(i);
        return nullptr;
    }
    // The entry's file state is stored as an int under Qt::UserRole + 1, which the tests compare
    // with the FileState_ values; -1 is returned when there is no entry.
    int Image(const QString& AName) {
        QTreeWidgetItem* item = Entry(AName);
        return item ? item->data(0, Qt::UserRole + 1).toInt() : -1;
    }
    // Starts a recording named AName, then feeds one full sample per index in the given order. The
    // indexes need not be consecutive: {0, 1, 2, 5, 6} leaves 3 and 4 missing. An empty list only
    // starts the recording.
    void Record(const QString& AName, std::initializer_list<uint32_t> AIndexes) {
        Meter().pRecordingStarted(MakeStart(AName));
        for (uint32_t i : AIndexes) Meter().pSampleArrived(MakeFullSample(i));
    }

    // One run-state request, in the order of the callback's arguments.
    struct TRunState {
        uint8_t Mode, State, Sub;
    };
    // The page's session, which the dispatcher hands the meter's events to.
    TMeterSession& Meter() { return *FPage->FrameZOR8RunData1->Session(); }
    std::unique_ptr<TFrameZOR8Meter> FPage;
    std::map<int, bool> FActions;
    std::vector<TRunState> FRunStates;
};

// ---- Live samples -------------------------------------------------------------------------

// Runs the event loop until AReady holds (bounded).
template <class TPred>
bool WaitFor(TPred AReady, int ATimeoutMs = 5000) {
    QElapsedTimer t;
    t.start();
    // processEvents waits at most 20 ms per pass, so the predicate and the timeout are checked
    // again at least that often even when no events arrive.
    while (!AReady() && t.elapsed() < ATimeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // The predicate is checked once more after the loop, so a condition that came true on the last
    // pass still counts even if the time ran out at the same moment.
    return AReady();
}

TEST_F(RunFrame, LiveSamplesAreStoredUnderTheirIndexWithGapsAndConvertedValues) {
    // No recording has started, so the sample has no file to go into; the not-found line is logged
    // exactly once and no head is created.
    Meter().pSampleArrived(MakeFullSample(99));  // before any start: no file
    EXPECT_EQ(CountLines(QStringLiteral("没有找到数据!")), 1);

    Record(QStringLiteral("R0001"), {0, 1, 2, 5, 6});
    // A second group for index 6 that carries only slot 1, which lands in channel 0 with the value
    // 9.0.
    Meter().pSampleArrived(MakeSample(6, {{1, 9.0f}}));  // same index again
    const TZOR8CSVFileHead* head = File(QStringLiteral("R0001"));
    ASSERT_TRUE(head);
    ASSERT_TRUE(head->csvData);
    const TZOR8csvRunDataMap& rows = *head->csvData;
    // Six samples arrived after the start, but index 6 came twice, so only five rows exist; a
    // repeated index adds no row.
    ASSERT_EQ(rows.Count(), 5);
    std::vector<uint32_t> keys;
    for (const TZOR8csvRunData& r : rows) keys.push_back(r.SampleIndex);
    EXPECT_EQ(keys, (std::vector<uint32_t>{0, 1, 2, 5, 6}));
    // EndSampleIndex is the highest index seen (6), while RecordLength counts the rows (5); the
    // gap of 3 and 4 is why the two differ.
    EXPECT_EQ(Copy(head->EndSampleIndex), 6u);
    EXPECT_EQ(head->RecordLength, 5);
    EXPECT_EQ(head->FileState, FileState_REAL_DATA);

    const std::optional<TZOR8csvRunData> r5 = rows.Find(5);
    ASSERT_TRUE(r5);
    EXPECT_EQ(r5->AcquisitionTime, UnixTimeToCsvTime(kT0 + 5));
    EXPECT_FLOAT_EQ(r5->ATValue, 77.0f);  // 25 C in the meter's temperature class, F
    EXPECT_EQ(r5->ZOR8RealData[0].IsValid, 1);
    // Channel 0 of index 5 is 2.75; the full samples give 1.5 at index 0 and 3.0 at index 6 as
    // well, and these are the values the later checks compare against.
    EXPECT_FLOAT_EQ(r5->ZOR8RealData[0].Value, 2.75f);
    EXPECT_EQ(r5->ZOR8RealData[1].IsValid, 1);
    // Slot 2 of the full sample is 100 C and is shown as 212 F: 100 × 9 / 5 + 32 = 212.
    EXPECT_FLOAT_EQ(r5->ZOR8RealData[1].Value, 212.0f);
    EXPECT_EQ(r5->ZOR8RealData[2].IsValid, 0);  // sensor type 0
    EXPECT_EQ(r5->ZOR8RealData[3].IsValid, 1);
    EXPECT_FLOAT_EQ(r5->ZOR8RealData[3].Value, 12.5f);
    EXPECT_EQ(r5->ZOR8RealData[4].IsValid, 0);  // not in the group

    // The later group of index 6 is another sample: the row keeps the one taken first, and the
    // other is kept in a file of its own beside the recording, listed with a word of what the
    // meter did.
    const std::optional<TZOR8csvRunData> r6 = rows.Find(6);
    ASSERT_TRUE(r6);
    EXPECT_EQ(r6->ZOR8RealData[1].IsValid, 1);
    const TZOR8CSVFileHead* aside = File(QStringLiteral("R0001_aside"));
    ASSERT_TRUE(aside);
    ASSERT_TRUE(aside->csvData);
    ASSERT_EQ(aside->csvData->Count(), 1);
    const std::optional<TZOR8csvRunData> set = aside->csvData->Find(6);
    ASSERT_TRUE(set);
    EXPECT_FLOAT_EQ(set->ZOR8RealData[0].Value, 9.0f);
    EXPECT_EQ(set->ZOR8RealData[1].IsValid, 0);
    ASSERT_TRUE(Entry(QStringLiteral("R0001_aside")));
    EXPECT_TRUE(Entry(QStringLiteral("R0001_aside"))->toolTip(0).contains(QStringLiteral("(6)")));
    // Samples 3 and 4 never came: the entry says the file lacks them.
    ASSERT_TRUE(Entry(QStringLiteral("R0001")));
    // The en dash joins the first and last missing index of the gap in the tooltip, so a gap of 3
    // and 4 appears as "3–4".
    EXPECT_TRUE(Entry(QStringLiteral("R0001"))->toolTip(0).contains(QStringLiteral("3\u20134")))
        << Entry(QStringLiteral("R0001"))->toolTip(0).toStdString();

    // The views show the recording's rows: the sample set aside is not one of them.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Frame().Display()->DigitView()->ShownSampleNo() == 7; }, 5000));
    // The grid has five rows: the sample set aside into R0001_aside is not added to the
    // recording's views.
    EXPECT_EQ(Frame().Display()->GridView()->Model->rowCount(), 5);
    const std::vector<TCurvePoint> points =
        Frame().Display()->LineView()->ChannelSeries(0)->fPoints();
    ASSERT_EQ(points.size(), 5u);
    // The last point pairs index 6 with channel 0's value 3.0 from the first group, not with the
    // 9.0 that was set aside.
    EXPECT_EQ(points.back(), (TCurvePoint{6, 3}));
    // The curves read the recording's own store: they keep no sample of their own.
    EXPECT_EQ(Frame().Display()->LineView()->fMemoryBytes(), 0u);
    // Comparing addresses proves that the line view reads the recording's row map itself, not a
    // copy of it.
    EXPECT_EQ(&Frame().Display()->LineView()->Samples().Store(), &rows);
    EXPECT_EQ(Frame().Display()->PanelRealDataNumber->text(), QStringLiteral("5"));
}

TEST_F(RunFrame, ConversionOfOneGroupForTheViews) {
    Record(QStringLiteral("R0001"), {});
    const TZOR8CSVFileHead* head = File(QStringLiteral("R0001"));
    ASSERT_TRUE(head);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TZOR8RealDataGroupForShow show;
    TZOR8csvRunData row;

    // Slot 0 is the ambient temperature and slot k is channel k − 1. Here NaN ambient, 1.25 for
    // channel 0, infinity for channel 1, 5.0 for channel 2, which has no sensor, and slot 9, which
    // lies past the eight channels.
    TLiveRecording::SetShowData(
        Frame().MeterControl(),
        MakeSample(17, {{0, nan}, {1, 1.25f}, {2, inf}, {3, 5.0f}, {9, 1.0f}}), *head, show, row);
    // The values for the views and the file come with the sample; the texts when a view draws.
    EXPECT_TRUE(show.LongTimeStr.isEmpty());
    EXPECT_TRUE(show.ShowData[0].SensorStrValue.isEmpty());
    // The texts are formatted only on demand; before this call LongTimeStr and SensorStrValue are
    // empty, as checked above.
    pFormatShowTexts(show);
    EXPECT_EQ(Copy(show.SampleIndex), 17u);
    // Index 17 after a start at 05:06:07 gives 05:06:24, one second per index.
    EXPECT_EQ(show.LongTimeStr, QStringLiteral("2021-03-04 05:06:24"));
    // The line view's time text puts CRLF between the date and the time, so it is drawn on two
    // lines.
    EXPECT_EQ(show.LineTimeStr, QStringLiteral("2021-03-04\r\n05:06:24"));
    EXPECT_FALSE(show.ATIsValid);
    // A NaN ambient value is invalid and shown as "Over", and the file row stores 0 for it.
    EXPECT_EQ(show.ATValueStr, QStringLiteral("Over"));
    EXPECT_EQ(row.ATValue, 0.0f);
    EXPECT_TRUE(show.ShowData[0].IsValid);
    EXPECT_DOUBLE_EQ(show.ShowData[0].SensorStrValue.toDouble(), 1.25);
    EXPECT_FLOAT_EQ(show.ShowData[0].fConvertValue, 1.25f);
    EXPECT_FALSE(show.ShowData[0].shortUnitName.isEmpty());
    // Infinity keeps the channel valid but is shown as "-" without a unit, while the file row
    // still marks it valid.
    EXPECT_TRUE(show.ShowData[1].IsValid);  // infinite: valid, shown as "-"
    EXPECT_EQ(show.ShowData[1].SensorStrValue, QStringLiteral("-"));
    EXPECT_TRUE(show.ShowData[1].shortUnitName.isEmpty());
    EXPECT_EQ(row.ZOR8RealData[1].IsValid, 1);
    EXPECT_FALSE(show.ShowData[2].IsValid);  // no sensor
    EXPECT_EQ(show.ShowData[2].SensorStrValue, QStringLiteral("-"));
    EXPECT_EQ(row.ZOR8RealData[2].IsValid, 0);
    // Channels 3 to 7 got no slot in this group, and slot 9 lands in none of the eight channels.
    for (size_t c = 3; c < 8; ++c) EXPECT_FALSE(show.ShowData[c].IsValid) << c;

    // A later group leaves nothing of this one behind in the reused records.
    TLiveRecording::SetShowData(Frame().MeterControl(), MakeSample(18, {{0, 20.0f}}), *head, show,
                                row);
    pFormatShowTexts(show);
    EXPECT_TRUE(show.ATIsValid);
    // An ambient 20 C is shown in the meter's class for temperature, Fahrenheit: 20 × 9 / 5 + 32 =
    // 68.
    EXPECT_EQ(show.ATValueStr, QStringLiteral("68"));
    EXPECT_EQ(show.ATUnitClass, UnitClass::DegF);
    // The group carries only the ambient slot, so every channel valid in the previous group must
    // now read invalid; the reused show and row records are cleared, not merged.
    for (size_t c = 0; c < 8; ++c) EXPECT_FALSE(show.ShowData[c].IsValid) << c;
}

TEST_F(RunFrame, ThermalResistorChannelIsShownAsATemperature) {
    TMeterControl mc = MakeMeter();
    mc.ZOR8ArrayChannelRunConfigData[4].DefIsValid = 1;
    mc.ZOR8ArrayChannelRunConfigData[4].SensorTypeID = sensortype::ThermalResistor;
    mc.ZOR8ArrayChannelRunConfigData[5].DefIsValid = 1;
    // Channel 5 gets a sensor type that is missing from the meter's type table.
    mc.ZOR8ArrayChannelRunConfigData[5].SensorTypeID = 9;  // a type nobody knows
    // The table grows to four types, and the fourth maps the thermal resistor to Fahrenheit.
    mc.SensorTypeSumData.SensorTypeNum = 4;
    mc.SensorTypeSumData.SensorTypeData[3].ID = sensortype::ThermalResistor;
    mc.SensorTypeSumData.SensorTypeData[3].DefaultUnitClass = UnitClass::DegF;
    SetMeter(mc);
    Record(QStringLiteral("R0001"), {});
    // Slot 5 is channel 4 and slot 6 is channel 5, as in the other groups.
    Meter().pSampleArrived(MakeSample(0, {{5, 0.0f}, {6, 3.0f}}));
    const std::optional<TZOR8csvRunData> r = File(QStringLiteral("R0001"))->csvData->Find(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ZOR8RealData[4].IsValid, 1);
    // 0 C on the thermal resistor becomes 0 × 9 / 5 + 32 = 32 F.
    EXPECT_FLOAT_EQ(r->ZOR8RealData[4].Value, 32.0f);
    // The channel whose type is not in the table is stored as invalid, even though the sample
    // carried 3.0 for it.
    EXPECT_EQ(r->ZOR8RealData[5].IsValid, 0);
}

// ---- Start and stop -------------------------------------------------------------------------

TEST_F(RunFrame, StartTwiceKeepsOneFileAndAnotherNameEndsTheFirst) {
    Record(QStringLiteral("R0001"), {0, 1});
    // A second start under the same name keeps the open file and its rows, and adds no second list
    // entry.
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));  // acknowledgement + push
    Meter().pSampleArrived(MakeFullSample(2));
    EXPECT_EQ(File(QStringLiteral("R0001"))->csvData->Count(), 3);
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 1);

    // A new recording whose predecessor's stop was lost: its samples never land in the old file.
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0002")));
    Meter().pSampleArrived(MakeFullSample(0));
    // Starting R0002 closes R0001 as an unsaved file, without a stop from the meter.
    EXPECT_EQ(File(QStringLiteral("R0001"))->FileState, FileState_NO_SAVE);
    EXPECT_EQ(File(QStringLiteral("R0001"))->csvData->Count(), 3);
    // Row 0 of R0001 still holds its own 1.5, so R0002's sample 0 did not overwrite it.
    EXPECT_FLOAT_EQ(File(QStringLiteral("R0001"))->csvData->Find(0)->ZOR8RealData[0].Value, 1.5f);
    EXPECT_EQ(File(QStringLiteral("R0002"))->csvData->Count(), 1);
    EXPECT_EQ(Frame().CurrentMeterFileName(), QStringLiteral("R0002"));
    EXPECT_EQ(Image(QStringLiteral("R0001")), FileState_NO_SAVE);
    EXPECT_EQ(Image(QStringLiteral("R0002")), FileState_REAL_DATA);
}

TEST_F(RunFrame, HighSpeedRecordingMakesNoFileAndItsStopFindsNone) {
    // The second argument of MakeStart selects the high-speed mode, in which AcquisionHandleMode
    // becomes 1 and no file head is made.
    Meter().pRecordingStarted(MakeStart(QStringLiteral("H0001"), 2));
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_TRUE(FPage->ZOR8CSVFileHeadList()->empty());
    Meter().pSampleArrived(MakeFullSample(0));
    EXPECT_EQ(CountLines(QStringLiteral("没有找到数据!")), 1);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("H0001")));
    // The stop finds no file either; this line differs from the sample's by its final punctuation
    // mark.
    EXPECT_EQ(CountLines(QStringLiteral("没有找到数据.")), 1);
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 0);
}

TEST_F(RunFrame, StopWithoutAutoSaveLeavesTheFileUnsaved) {
    Record(QStringLiteral("R0001"), {0, 1});
    // The test clock moves on 60 s, so EndTime below must come from the clock at the stop, not at
    // the start.
    FNow = FNow.addSecs(60);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001"), 3));
    const TZOR8CSVFileHead* head = File(QStringLiteral("R0001"));
    EXPECT_EQ(head->FileState, FileState_NO_SAVE);
    // The end type is taken from the stop event's second argument.
    EXPECT_EQ(head->FileEndTypeID, 3);
    EXPECT_EQ(Copy(head->EndTime), FNow);
    EXPECT_EQ(Image(QStringLiteral("R0001")), FileState_NO_SAVE);
    EXPECT_EQ(Frame().SelectedFileName(), QStringLiteral("R0001"));
    EXPECT_TRUE(Frame().CurrentMeterFileName().isEmpty());
    EXPECT_EQ(Frame().AcquisionHandleMode(), 0);
    // Nothing saved: the rows wait in the recording's journal, hidden beside the files.
    EXPECT_TRUE(QDir(DataPath(QStringLiteral("Data")))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                    .isEmpty());
    EXPECT_EQ(QDir(DataPath(QStringLiteral("Data/.journal")))
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
              1);
    ASSERT_FALSE(FRunStates.empty());
    // The page's last run-state request reports state 0, and Run is enabled again while Stop is
    // disabled.
    EXPECT_EQ(FRunStates.back().State, 0);
    EXPECT_TRUE(FActions.at(USLAction::ActionRun));
    EXPECT_FALSE(FActions.at(USLAction::ActionStop));
}

// The folder of the automatic save: the meter's name, else its serial number, else Temp;
// never outside Data.
struct TFolderCase {
    // OrgName and SN are the meter's name and serial number; Folder is the folder under Data where
    // the save is expected.
    const char* OrgName;
    const char* SN;
    const char* Folder;
};

class AutoSaveFolder : public RunFrame, public ::testing::WithParamInterface<TFolderCase> {};

TEST_P(AutoSaveFolder, StopWritesTheFileIntoItsFolder) {
    const TFolderCase& c = GetParam();
    SetMeter(MakeMeter(QString::fromUtf8(c.OrgName), QString::fromUtf8(c.SN)));
    // Automatic save is a process-wide flag, so each test that needs it sets it again.
    gSystemRunData.IsAutoSave = true;
    Record(QStringLiteral("R0007"), {0, 1, 2});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0007")));
    const QString path =
        DataPath(QStringLiteral("Data/%1/R0007.csv").arg(QString::fromUtf8(c.Folder)));
    EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(File(QStringLiteral("R0007"))->FileState, FileState_SAVED);
    EXPECT_EQ(Image(QStringLiteral("R0007")), FileState_SAVED);
    // The automatic-save line is logged exactly once per stop.
    EXPECT_EQ(CountLines(QStringLiteral("-->自动保存.")), 1);
    // Nothing but Data was made in the working folder.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Data")});
}

// "A/B" and "../up" contain a separator, so the serial number is used instead; with both fields
// empty, and with "a:b" and "x*y", Temp is used.
INSTANTIATE_TEST_SUITE_P(RunFrameNames, AutoSaveFolder,
                         ::testing::Values(TFolderCase{"Lab1", "SN0042", "Lab1"},
                                           TFolderCase{"A/B", "123", "123"},
                                           TFolderCase{"../up", "SN9", "SN9"},
                                           TFolderCase{"", "", "Temp"},
                                           TFolderCase{"a:b", "x*y", "Temp"}));

TEST_F(RunFrame, ARecordingNameWithSeparatorsStaysInItsFolder) {
    gSystemRunData.IsAutoSave = true;
    // A recording name with "..", "/" and ":" is still saved inside the meter's folder under one
    // file name.
    Record(QStringLiteral("../../x:y"), {0, 1});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("../../x:y")));
    EXPECT_EQ(File(QStringLiteral("../../x:y"))->FileState, FileState_SAVED);
    const QStringList files = QDir(DataPath(QStringLiteral("Data/Lab1"))).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The colon of the recording's name does not survive into the file name.
    EXPECT_FALSE(files[0].contains(QLatin1Char(':')));
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Data")});
    EXPECT_EQ(
        QDir(DataPath(QStringLiteral("Data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList{QStringLiteral("Lab1")});
}

TEST_F(RunFrame, AutoSaveWritesEveryRowOfTheRecordingExactly) {
    gSystemRunData.IsAutoSave = true;
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0009")));
    // The same slot layout as before: ambient, then channels 0 to 3; channel 2 of sample 4 is left
    // out of its group.
    Meter().pSampleArrived(MakeSample(0, {{0, 25.0f}, {1, 1.5f}, {2, 100.0f}, {4, 12.5f}}));
    Meter().pSampleArrived(MakeSample(1, {{0, 25.5f}, {1, 116.39f}, {2, 0.5f}, {4, -3.25f}}));
    // Samples 2 and 3 never arrived.
    Meter().pSampleArrived(MakeSample(4, {{0, 26.0f}, {1, 0.0f}, {3, 1.0f}}));
    // 125 s later than the start at 05:06:07 gives the stop time 05:08:12 written in the head.
    FNow = FNow.addSecs(125);
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0009"), 2));
    // They are asked of the meter's card first; its file there ends before them.
    EXPECT_FALSE(QFile::exists(DataPath(QStringLiteral("Data/Lab1/R0009.csv"))));
    // The request to the meter's card goes out through the event loop, so the test waits for it
    // instead of checking right away.
    ASSERT_TRUE(WaitFor([&] { return !FSent.empty() && FSent.back().Cmd == SD_GET_FILE_DATA; }));
    TSDFileRealDataResult none{};
    StringToMeterText(QStringLiteral("R0009"), none.FileName);
    // The card's answer names the file but starts at 520, past indexes 2 and 3, so the missing
    // samples cannot be filled in from it.
    none.BeginPointer = 520;
    Meter().pRecordPushed(none);
    // Kept under the name of a file cut short, every row it has as it came.
    ASSERT_TRUE(WaitFor(
        [&] { return QFile::exists(DataPath(QStringLiteral("Data/Lab1/R0009_incomplete.csv"))); }));
    EXPECT_FALSE(QFile::exists(DataPath(QStringLiteral("Data/Lab1/R0009.csv"))));
    const QByteArray text = ReadAll(DataPath(QStringLiteral("Data/Lab1/R0009_incomplete.csv")));
    // Heat flux in the general form, temperatures (converted to F) with two decimals, the
    // missing samples 2 and 3 left out, values not in a group and the channel without sensor "-".
    const QByteArray expected =
        "ZOR Model,ZOR-8,Channel ID,1,2,3,4,5,6,7,8\r\n"
        "Meter ID,Lab1,Channel Valid,1,1,1,1,0,0,0,0\r\n"
        "Embedded software ver,1.2.3,Sensor Model,,,,,,,,\r\n"
        "Meter S/N,SN0042,Sensor S/N,,,,,,,,\r\n"
        "Channel Number,8,Sensor Sensitivity,2,2,2,2,2,2,2,2\r\n"
        "Samples Speed,UnknownRate,Sensor Type,HeatFlux,Temperature,None,Unknown,None,None,None,"
        "None\r\n"
        "Support AT,1,Sensor Unit,kW/m2,\xE2\x84\x89,,mV,,,,\r\n"
        "Start Time,2021-03-04 05:06:07,High Limit,100000,180032,100000,100000,100000,100000,"
        "100000,100000\r\n"
        "Stop Time,2021-03-04 05:08:12,Low Limit,-100000,-179968,-100000,-100000,-100000,-100000,"
        "-100000,-100000\r\n"
        "Number of Data,3,Is Alarm,0,0,0,0,0,0,0,0\r\n"
        "Begin Index,0,High Alarm,100000,180032,100000,100000,100000,100000,100000,100000\r\n"
        "End Index,4,Low Alarm,-100000,-179968,-100000,-100000,-100000,-100000,-100000,-100000\r\n"
        "File Create Mode,1,File End Mode,2,GPSIsValid,0,Longitude,0,Latitude,0\r\n"
        "SampleIndex,ATemperature(\xE2\x84\x89),Time,HeatFlux1,Temperature2,None3,Unknown4,None5,"
        "None6,None7,None8\r\n"
        "0,77,2021-03-04 05:06:07,1.5,212,-,12.5,-,-,-,-\r\n"
        "1,77.9,2021-03-04 05:06:08,116.389999389648,32.9,-,-3.25,-,-,-,-\r\n"
        "4,78.8,2021-03-04 05:06:11,0,-,-,-,-,-,-,-\r\n";
    // 116.39f is written as 116.389999389648, the float's exact value to 15 significant digits,
    // while the temperatures are rounded: 25.5 C gives 77.9 and 0.5 C gives 32.9.
    EXPECT_EQ(text, expected);
    EXPECT_EQ(File(QStringLiteral("R0009"))->RecordLength, 3);
}

// ---- First check ---------------------------------------------------------------------------

TEST_F(RunFrame, FirstCheckInTheSameTimeZonePushesReadyAndEndsOnTheAcknowledgement) {
    // With the meter's time zone matching the local one, the check goes straight to step 2: one
    // ready push with the timer running.
    FPage->pFirstCheck();
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].Cmd, PUSH_APP_STATE);
    EXPECT_EQ(FSent[0].DataType, 0x01);
    EXPECT_EQ(FSent[0].AddID, APP_STATE_READY);
    EXPECT_EQ(Session()->FirstCheckStep(), 2);
    EXPECT_TRUE(Session()->FirstCheck()->Timer()->isActive());
    // The acknowledgement ends the check: step 0, timer stopped, the done line logged once and
    // nothing more sent.
    MeterAnswersAppState(0);
    EXPECT_EQ(Session()->FirstCheckStep(), 0);
    EXPECT_FALSE(Session()->FirstCheck()->Timer()->isActive());
    EXPECT_EQ(CountLines(QStringLiteral("初始检查完成.")), 1);
    EXPECT_EQ(FSent.size(), 1u);
}

TEST_F(RunFrame, FirstCheckInAnotherTimeZoneSetsItThenPushesReady) {
    TMeterControl mc = MakeMeter();
    // A bias of 3600 differs from the local zone, so the check first sends the zone and stays at
    // step 1.
    mc.ZOR8MeterCurrentState.MeterUTCBiasSeconds = 3600;
    SetMeter(mc);
    FPage->pFirstCheck();
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].Cmd, CMD_CHAR_ZOR_UTC_DATA);
    ASSERT_EQ(FSent[0].Payload.size(), static_cast<int>(sizeof(TMeterUTCData)));
    TMeterUTCData utc;
    std::memcpy(&utc, FSent[0].Payload.constData(), sizeof(utc));
    // The bias sent is the local one, −28800 here, not the meter's 3600.
    EXPECT_EQ(Copy(utc.BiasSeconds), -28800);
    EXPECT_EQ(Session()->FirstCheckStep(), 1);

    TMeterUTCData reply{};
    reply.BiasSeconds = -28800;
    // The meter's reply updates both the page's meter control and the frame's, and only then is
    // the ready push sent.
    Meter().pRecordPushed(reply);
    EXPECT_EQ(Copy(FPage->MeterControl().ZOR8MeterCurrentState.MeterUTCBiasSeconds), -28800);
    EXPECT_EQ(Copy(Frame().MeterControl().ZOR8MeterCurrentState.MeterUTCBiasSeconds), -28800);
    ASSERT_EQ(FSent.size(), 2u);
    EXPECT_EQ(FSent[1].Cmd, PUSH_APP_STATE);
    // The ready push waits for its answer: the zone read back again sends no second one.
    EXPECT_EQ(Session()->FirstCheckStep(), 2);
    // A second zone reply while step 2 waits for the acknowledgement sends nothing more.
    Meter().pRecordPushed(reply);
    EXPECT_EQ(FSent.size(), 2u);
    MeterAnswersAppState(0);
    EXPECT_EQ(Session()->FirstCheckStep(), 0);
    EXPECT_FALSE(Session()->FirstCheck()->Timer()->isActive());
}

// What the end of the check decides from the meter's run state.
struct TCheckEndCase {
    // RunState and SubState set the meter's state, Append says whether the append request is
    // expected, and Line is a log line expected once, or nullptr for none.
    uint8_t RunState;
    uint8_t SubState;
    bool Append;
    const char* Line;
};

class FirstCheckEnd : public RunFrame, public ::testing::WithParamInterface<TCheckEndCase> {};

TEST_P(FirstCheckEnd, DecidesTheAppend) {
    const TCheckEndCase& c = GetParam();
    TMeterControl mc = MakeMeter();
    mc.ZOR8MeterCurrentState.MeterRunState = c.RunState;
    mc.ZOR8MeterCurrentState.MeterSubState = c.SubState;
    SetMeter(mc);
    FPage->pFirstCheck();
    MeterAnswersAppState(0);
    // Append is requested at most once, and only when the meter reports run state 1 with sub state
    // 1.
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR8_ADDTO_REAL_DATA), c.Append ? 1 : 0);
    // AcquisionHandleMode becomes 2 only while the append runs; every other case leaves it at 0.
    EXPECT_EQ(Frame().AcquisionHandleMode(), c.Append ? 2 : 0);
    if (c.Line) EXPECT_EQ(CountLines(QString::fromUtf8(c.Line)), 1);
    EXPECT_EQ(Session()->FirstCheckStep(), 0);
}

// State 0 appends silently nothing; 1/1 appends; 1/2 is high-speed recording and 1/7 an invalid
// sub state, each logging its own line and appending nothing.
INSTANTIATE_TEST_SUITE_P(
    RunFrameStates, FirstCheckEnd,
    ::testing::Values(TCheckEndCase{0, 0, false, nullptr},
                      TCheckEndCase{1, 1, true, "准备执行追加文件操作"},
                      TCheckEndCase{1, 2, false, "仪表在高速采集中,不执行追加文件操作."},
                      TCheckEndCase{1, 7, false, "仪表在采集中的子状态[7]无效!"}));

TEST_F(RunFrame, FirstCheckWithoutAnswersGivesUpAfterTenReadyPushes) {
    TMeterControl mc = MakeMeter();
    mc.ZOR8MeterCurrentState.MeterUTCBiasSeconds = 0;
    SetMeter(mc);
    // A 1 ms timeout lets the repeats run out quickly inside WaitFor.
    Session()->FirstCheck()->FTimeoutMs = 1;
    FPage->pFirstCheck();
    ASSERT_TRUE(WaitFor([&] { return Session()->FirstCheckStep() == 0; }));
    // A bias of 0 differs from the local zone, so the zone is sent once before the ready pushes
    // are repeated.
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR_UTC_DATA), 1);
    // With no answer at all, the ready push is sent exactly MAX_REPEATS times before the check
    // gives up and stops its timer.
    EXPECT_EQ(CountSent(PUSH_APP_STATE), TMeterFirstCheck::MAX_REPEATS);
    EXPECT_FALSE(Session()->FirstCheck()->Timer()->isActive());
}

TEST_F(RunFrame, FirstCheckEndsOnTheTimerWhenTheReadyPushIsNotAcknowledged) {
    TMeterControl mc = MakeMeter();
    mc.ZOR8MeterCurrentState.MeterRunState = 1;
    mc.ZOR8MeterCurrentState.MeterSubState = 1;
    SetMeter(mc);
    Session()->FirstCheck()->FTimeoutMs = 1;
    FPage->pFirstCheck();
    ASSERT_TRUE(WaitFor([&] { return Session()->FirstCheckStep() == 0; }));
    // An unacknowledged ready push ends the check on the timer after a single push, and the append
    // decision still runs at that end.
    EXPECT_EQ(CountSent(PUSH_APP_STATE), 1);
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR8_ADDTO_REAL_DATA), 1);
}

TEST_F(RunFrame, AcknowledgementsOutsideTheCheckChangeNothing) {
    TMeterControl mc = MakeMeter();
    mc.ZOR8MeterCurrentState.MeterRunState = 1;
    mc.ZOR8MeterCurrentState.MeterSubState = 2;
    SetMeter(mc);
    FPage->pFirstCheck();
    MeterAnswersAppState(0);
    // After a check with no append, the meter's state changes to 1/1, which by itself would call
    // for an append.
    Meter().pRecordPushed([] {
        TZOR8MeterCurrentState st = MakeMeter().ZOR8MeterCurrentState;
        st.MeterRunState = 1;
        st.MeterSubState = 1;
        return st;
    }());
    const size_t sent = FSent.size();
    // A later acknowledgement (the setup dialog's push, say) runs no second append decision.
    MeterAnswersAppState(1);
    Meter().pRecordPushed(TMeterUTCData{});
    EXPECT_EQ(FSent.size(), sent);
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR8_ADDTO_REAL_DATA), 0);
}

// ---- Action states --------------------------------------------------------------------------

struct TActionCase {
    uint8_t CommType;
    uint8_t Mode, State, Sub;
    // The ids come from the std::map, so they are listed in ascending order; an empty string means
    // the page asked for no action at all.
    const char* Expected;  // "id:on" pairs; every other action is not asked for
};

class ActionState : public RunFrame, public ::testing::WithParamInterface<TActionCase> {};

TEST_P(ActionState, FollowsTheMeterState) {
    const TActionCase& c = GetParam();
    TMeterControl mc = MakeMeter();
    mc.CommType = c.CommType;
    mc.ZOR8MeterCurrentState.MeterRunMode = c.Mode;
    mc.ZOR8MeterCurrentState.MeterRunState = c.State;
    mc.ZOR8MeterCurrentState.MeterSubState = c.Sub;
    SetMeter(mc);
    FActions.clear();
    // FActions is cleared just before, so only what pEnterFrame requests is compared.
    FPage->pEnterFrame();
    QStringList got;
    for (const auto& [id, on] : FActions) got << QStringLiteral("%1:%2").arg(id).arg(on ? 1 : 0);
    EXPECT_EQ(got.join(QLatin1Char(' ')), QString::fromLatin1(c.Expected));
}

// CommType 10 is the type the CSV-file page uses below; the state 2/1/0 case must request nothing.
INSTANTIATE_TEST_SUITE_P(
    RunFrameStates, ActionState,
    ::testing::Values(
        TActionCase{1, 0, 0, 0, "3:0 4:0 5:0 8:0 9:0 11:0 13:0 15:0 16:0 17:0 18:0 19:0 20:0 22:0"},
        TActionCase{2, 1, 0, 0,
                    "2:0 3:0 4:0 5:0 8:1 9:0 11:0 13:0 15:0 16:0 17:0 18:0 19:0 20:0 22:1"},
        TActionCase{1, 2, 0, 0, "3:1 4:1 5:1 8:1 9:1 11:1 13:0 15:1 16:1 17:1 18:1 19:1 20:1 22:1"},
        TActionCase{1, 2, 1, 1, "3:0 4:0 5:0 8:0 9:0 11:0 13:1 15:0 16:0 17:0 18:0 19:0 20:0 22:0"},
        TActionCase{1, 2, 1, 2,
                    "3:0 4:0 5:0 8:0 9:0 11:0 12:0 13:0 15:0 16:0 17:0 18:0 19:0 20:0 22:0"},
        TActionCase{1, 2, 2, 0,
                    "3:0 4:0 5:0 8:0 9:1 11:0 12:0 13:0 15:0 16:0 17:0 18:0 19:0 20:0 22:0"},
        TActionCase{1, 2, 1, 0, ""},
        TActionCase{10, 0, 0, 0,
                    "3:0 4:0 5:0 8:1 9:0 10:1 11:0 12:0 13:0 15:0 16:0 17:0 18:0 19:0 20:0 "
                    "22:0"}));

// ---- File actions ---------------------------------------------------------------------------

TEST_F(RunFrame, SelectionIsRefusedWhileTheMeterRecords) {
    Record(QStringLiteral("R0001"), {0, 1});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    Record(QStringLiteral("R0002"), {0, 1, 2});
    FPage->ListViewDataMap->clearSelection();
    Entry(QStringLiteral("R0001"))->setSelected(true);
    // Selecting another file while R0002 records is refused and logged once.
    EXPECT_EQ(CountLines(QStringLiteral("在采集状态时禁止选择列表内容.")), 1);
    // The list and the views stay with the recording.
    EXPECT_TRUE(Entry(QStringLiteral("R0002"))->isSelected());
    EXPECT_EQ(Frame().SelectedFileName(), QStringLiteral("R0001"));
    // The grid still shows R0002's three rows, even though the frame's selected name stays R0001.
    EXPECT_EQ(Frame().Display()->GridView()->Model->rowCount(), 3);

    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0002")));
    FPage->ListViewDataMap->clearSelection();
    Entry(QStringLiteral("R0001"))->setSelected(true);
    EXPECT_EQ(Frame().SelectedFileName(), QStringLiteral("R0001"));
    // Once the meter has stopped, selecting R0001 works and the grid shows its two rows.
    EXPECT_EQ(Frame().Display()->GridView()->Model->rowCount(), 2);
    EXPECT_EQ(CountLines(QStringLiteral("ZOR8文件[R0001]已经处置.")), 1);
}

TEST_F(RunFrame, SaveRefusesARunningRecordingAndSavesAStoppedOne) {
    Record(QStringLiteral("R0001"), {0, 1});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    FPage->pOnActionSaveExecute();
    // Saving writes the selected stopped file to the meter's folder and disables Save.
    EXPECT_EQ(FPrompter.Messages, QStringList{QStringLiteral("Data file[R0001] is saved.")});
    const QString path = DataPath(QStringLiteral("Data/Lab1/R0001.csv"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(File(QStringLiteral("R0001"))->FileState, FileState_SAVED);
    EXPECT_EQ(Image(QStringLiteral("R0001")), FileState_SAVED);
    EXPECT_FALSE(FActions.at(USLAction::ActionSave));

    // The meter starts a recording of the same name again: the selected file is now running.
    ASSERT_TRUE(QFile::remove(path));
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    // Restarting under the same name reuses the one entry and marks it as running again.
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 1);
    EXPECT_EQ(Image(QStringLiteral("R0001")), FileState_REAL_DATA);
    FPrompter.Messages.clear();
    FPage->pOnActionSaveExecute();
    // A running recording is refused with a message and is not written.
    EXPECT_EQ(FPrompter.Messages, QStringList{QStringLiteral("Stop run before file saved.")});
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RunFrame, ARecordingOfAnUnsavedFilesNameSavesThatFileFirst) {
    Record(QStringLiteral("R0001"), {0, 1, 2});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    Record(QStringLiteral("R0001"), {0});
    // The restart wrote the stopped, unsaved R0001 to disk first; its row 2 is stamped 05:06:09,
    // two seconds after the start.
    const QByteArray old = ReadAll(DataPath(QStringLiteral("Data/Lab1/R0001.csv")));
    EXPECT_TRUE(old.contains("\r\n2,77,2021-03-04 05:06:09,")) << old.toStdString();
    // The reused name now holds only the new recording's single row.
    EXPECT_EQ(File(QStringLiteral("R0001"))->csvData->Count(), 1);
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 1);
}

TEST_F(RunFrame, SaveAllWritesEveryUnsavedFileAndNamesThemInOneMessage) {
    Record(QStringLiteral("R0001"), {0, 1});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    Record(QStringLiteral("R0002"), {0});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0002")));
    FPage->pOnActionSaveAllExecute();
    // Every unsaved file is written, and all names are joined by commas in one message.
    EXPECT_EQ(FPrompter.Messages,
              QStringList{QStringLiteral("All Data file[R0001,R0002] is saved.")});
    for (const QString name : {QStringLiteral("R0001"), QStringLiteral("R0002")}) {
        EXPECT_TRUE(QFile::exists(DataPath(QStringLiteral("Data/Lab1/") + name + ".csv")));
        EXPECT_EQ(Image(name), FileState_SAVED);
        EXPECT_EQ(File(name)->FileState, FileState_SAVED);
    }
    FPrompter.Messages.clear();
    // With nothing left unsaved, no message is shown.
    FPage->pOnActionSaveAllExecute();  // nothing left to save: no message
    EXPECT_TRUE(FPrompter.Messages.isEmpty());
}

TEST_F(RunFrame, SaveAsWritesACsvWhereTheUserChoseAndKeepsTheFileState) {
    Record(QStringLiteral("R0001"), {0, 1, 2});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    ASSERT_TRUE(QDir().mkpath(DataPath(QStringLiteral("elsewhere"))));
    // The user picks a .txt name, and the file is written with a .csv extension instead.
    FPrompter.SaveAnswer = DataPath(QStringLiteral("elsewhere/copy.txt"));
    FActions.clear();
    FPage->pOnActionSaveAsExecute();
    const QString path = DataPath(QStringLiteral("elsewhere/copy.csv"));
    EXPECT_EQ(FPrompter.Messages,
              QStringList{QStringLiteral("Data file[") + path + QStringLiteral("] is saved.")});
    EXPECT_TRUE(QFile::exists(path));
    // Save As does not change the file's state, so it stays unsaved.
    EXPECT_EQ(File(QStringLiteral("R0001"))->FileState, FileState_NO_SAVE);
    EXPECT_TRUE(FActions.at(USLAction::ActionSaveAs));
}

TEST_F(RunFrame, OpenedCsvFileIsListedOnceAndShownWithItsHead) {
    // The meter's name contains markup and a slash, so the automatic save falls back to the SN7
    // folder.
    TMeterControl mc = MakeMeter(QStringLiteral("R&D <b>x</b>"), QStringLiteral("SN7"));
    SetMeter(mc);
    gSystemRunData.IsAutoSave = true;
    Record(QStringLiteral("R0001"), {0, 1, 2, 3});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    const QString path = DataPath(QStringLiteral("Data/SN7/R0001.csv"));
    ASSERT_TRUE(QFile::exists(path));

    // Opened on another page, as the CSV-file page does.
    TFrameZOR8Meter csvPage;
    csvPage.SetOnShowDebugMsg(Logger());
    csvPage.pInit();
    TMeterControl csv = DefaultMeterControl();
    csv.CommID = QStringLiteral("CsvFile");
    csv.CommType = 10;
    csv.MeterModel = 0;
    csvPage.SetMeterControl(csv);
    FPrompter.OpenAnswer = path;
    // Opening the same path twice lists it only once and logs the read line once.
    csvPage.pOnActionOpenExecute();
    csvPage.pOnActionOpenExecute();
    EXPECT_EQ(CountLines(QStringLiteral("ZOR8文件[R0001]已经读入.")), 1);
    ASSERT_EQ(csvPage.ListViewDataMap->topLevelItemCount(), 1);
    QTreeWidgetItem* item = csvPage.ListViewDataMap->topLevelItem(0);
    EXPECT_EQ(item->data(0, Qt::UserRole + 1).toInt(), FileState_CSV_File);
    item->setSelected(true);
    TFrameZOR8RunData& f = *csvPage.FrameZOR8RunData1;
    EXPECT_EQ(f.SelectedFileName(), QStringLiteral("R0001"));
    EXPECT_FALSE(f.Display()->PanelFileBaseData->isHidden());
    // The meter's name is plain text: no markup, no mnemonic.
    EXPECT_EQ(f.Display()->PanelCSVMeter->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.Display()->PanelCSVMeter->text(), QStringLiteral("ZOR-8(R&D <b>x</b>)"));
    EXPECT_EQ(f.Display()->PanelRealDataNumber->text(), QStringLiteral("4"));
    EXPECT_EQ(f.Display()->GridView()->Model->rowCount(), 4);
    // The curves draw the opened file's own store, not a copy of it.
    const TZOR8CSVFileHead& opened =
        csvPage.ZOR8CSVFileHeadList()->find(QStringLiteral("R0001"))->second;
    EXPECT_EQ(&f.Display()->LineView()->Samples().Store(), opened.csvData.get());
    EXPECT_EQ(f.Display()->LineView()->fMemoryBytes(), 0u);
    // The digit view spans positions 0 to 4, one past the last of the file's four rows.
    EXPECT_EQ(f.Display()->DigitView()->FBeginPtr, 0);
    EXPECT_EQ(f.Display()->DigitView()->FEndPtr, 4);
}

TEST_F(RunFrame, DeleteRefusesTheRunningRecordingAndRemovesAStoppedFile) {
    Record(QStringLiteral("R0001"), {0});
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0002")));
    // NDelete is refused while the selected file is still being recorded.
    FPage->NDelete->trigger();  // R0002 is selected: it is being recorded
    EXPECT_EQ(FPrompter.Messages, QStringList{QStringLiteral("Please first stop.")});
    EXPECT_TRUE(File(QStringLiteral("R0002")));
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0002")));
    FPage->ListViewDataMap->clearSelection();
    Entry(QStringLiteral("R0001"))->setSelected(true);
    // Once stopped, deleting the selected R0001 removes both its head and its entry, and leaves
    // R0002 in place.
    FPage->NDelete->trigger();
    EXPECT_FALSE(File(QStringLiteral("R0001")));
    EXPECT_FALSE(Entry(QStringLiteral("R0001")));
    EXPECT_TRUE(File(QStringLiteral("R0002")));
}

// ---- Calibration panel ----------------------------------------------------------------------

TEST_F(RunFrame, SensorKsNeedsMoreThanTenRowsAndSkipsZeroReferences) {
    // The global flags make the calibration panel visible on this page; they are set before the
    // page is built.
    gIniDef.IsClient = false;
    gIniDef.IsSensorCalibration = true;
    TFrameZOR8Meter page;
    // A second page on the same session, so it sees the recordings made below.
    page.pListen(Session());
    page.pInit();
    page.SetMeterControl(MakeMeter());
    TFrameZOR8RunData& f = *page.FrameZOR8RunData1;
    ASSERT_FALSE(f.Display()->PanelSensorCalibration->isHidden());
    // Channel 0 is the reference and channel 3 the one calibrated; slots 1 and 4 feed them.
    f.Display()->PanelSensorCalibration->cbbReferenceCh->setCurrentIndex(0);
    f.Display()->PanelSensorCalibration->cbbCalibrationCh->setCurrentIndex(3);

    Session()->pRecordingStarted(MakeStart(QStringLiteral("K0001")));
    for (uint32_t i = 0; i < 10; ++i)
        Session()->pSampleArrived(MakeSample(i, {{1, 1.0f + float(i)}, {4, 10.0f}}));
    Session()->pRecordingEnded(MakeStop(QStringLiteral("K0001")));
    f.pSelectDataMapFile(QStringLiteral("K0001"));
    f.Display()->PanelSensorCalibration->BtnCalibrationKs->click();
    // Ten rows are refused, since more than ten are needed, and Ks keeps its value of 1.
    EXPECT_EQ(FPrompter.Messages, QStringList{QStringLiteral("多于10个数据才允许计算!")});
    EXPECT_FLOAT_EQ(f.SensorCalibrationData().SensorKs, 1.0f);
    EXPECT_EQ(f.Display()->PanelSensorCalibration->EditCalibrationKs->text(), QStringLiteral("1"));

    Session()->pRecordingStarted(MakeStart(QStringLiteral("K0002")));
    // A reference of 0 would divide by zero, so this row is skipped and ten of the eleven rows are
    // used.
    Session()->pSampleArrived(MakeSample(0, {{1, 0.0f}, {4, 10.0f}}));  // no divisor
    for (uint32_t i = 1; i <= 10; ++i)
        Session()->pSampleArrived(MakeSample(i, {{1, i <= 5 ? 4.0f : 5.0f}, {4, 10.0f}}));
    Session()->pRecordingEnded(MakeStop(QStringLiteral("K0002")));
    f.pSelectDataMapFile(QStringLiteral("K0002"));
    FPrompter.Messages.clear();
    f.Display()->PanelSensorCalibration->BtnCalibrationKs->click();
    EXPECT_TRUE(FPrompter.Messages.isEmpty());
    // Ks = 10 * 2 / ref: 5 for five rows, 4 for five rows.
    EXPECT_EQ(f.SensorCalibrationData().CalculatedData.size(), 10u);
    // Ks = 10 × 2 / ref: 5 for the five rows with ref 4 and 4 for the five with ref 5, and their
    // mean is 4.5.
    EXPECT_FLOAT_EQ(f.SensorCalibrationData().SensorKs, 4.5f);
    EXPECT_EQ(f.Display()->PanelSensorCalibration->EditCalibrationKs->text(),
              QStringLiteral("4.5"));

    // The corrected curve: value x coefficient / Ks; a Ks of 0 counts as 1.
    f.Display()->PanelSensorCalibration->EditCalibrationKs->setText(QStringLiteral("0"));
    f.Display()->PanelSensorCalibration->BtnShowCalculatedLine->click();
    const TSensorCalibrationData& cal = f.SensorCalibrationData();
    EXPECT_EQ(cal.nCount, 11);
    ASSERT_EQ(cal.CalculatedData.size(), 11u);
    for (const auto& [index, d] : cal.CalculatedData)
        EXPECT_FLOAT_EQ(d.CorrectionValue, 20.0f) << index;
    EXPECT_EQ(cal.CalculatedChIndex, 7);
}

// ---- The meter's session ------------------------------------------------------------------

TEST_F(RunFrame, EveryPageOfAMeterShowsItsSessionsFilesAndKeepsItsLastRecordWhenTheSessionGoes) {
    TMeterSession* session = Session();
    ASSERT_TRUE(session);
    // The page's frame shows the session's recordings object itself, not a copy of it.
    EXPECT_EQ(Frame().Recordings(), session->Recordings());
    // What the meter records lands in the session's recordings.
    Record(QStringLiteral("R0001"), {0, 1});
    const auto* files = session->Recordings()->Files();
    ASSERT_TRUE(files && files->count(QStringLiteral("R0001")));
    EXPECT_EQ(files->at(QStringLiteral("R0001")).csvData->Count(), 2);

    // Another page of the same meter shows the same files, listed as they are.
    TFrameZOR8Meter other;
    // A second page on the same session lists the files already recorded there.
    other.pListen(session);
    other.pInit();
    EXPECT_EQ(other.FrameZOR8RunData1->Recordings(), session->Recordings());
    ASSERT_EQ(other.ListViewDataMap->topLevelItemCount(), 1);
    EXPECT_EQ(other.ListViewDataMap->topLevelItem(0)->text(0), QStringLiteral("R0001"));

    // The session goes while the pages live: they keep the record they showed and have files
    // of their own again.
    const QPointer<TMeterRecordings> sessionRecordings = session->Recordings();
    // The page leaves its table before the session is closed.
    FPage->pExitTable();
    Sessions.pClose(kCommID);
    // Closing the session destroys its recordings, which the QPointer sees as null.
    EXPECT_FALSE(sessionRecordings);
    ASSERT_TRUE(Frame().Recordings());
    // The frame keeps a recordings object of its own with no files yet, and keeps its CommID.
    EXPECT_EQ(Frame().Recordings()->Files(), nullptr);
    EXPECT_EQ(Frame().CommID(), kCommID);
    EXPECT_EQ(other.FrameZOR8RunData1->Session(), nullptr);
    EXPECT_EQ(other.ListViewDataMap->topLevelItemCount(), 0);
}

TEST_F(RunFrame, ASessionThatOutlivesItsPageGoesOnWithItsMeter) {
    FPage->pFirstCheck();
    ASSERT_EQ(Session()->FirstCheckStep(), 2);
    // The page goes while the check waits at step 2; the session still handles the meter's answer.
    FPage.reset();
    // The check the session runs ends on the meter's answer; no page is reached.
    MeterAnswersAppState(0);
    EXPECT_EQ(Session()->FirstCheckStep(), 0);
    EXPECT_EQ(CountLines(QStringLiteral("初始检查完成.")), 1);
    // The session goes on recording with no page left to show it.
    Session()->pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    Session()->pSampleArrived(MakeFullSample(0));
    const auto* files = Session()->Recordings()->Files();
    ASSERT_TRUE(files && files->count(QStringLiteral("R0001")));
    EXPECT_EQ(files->at(QStringLiteral("R0001")).csvData->Count(), 1);
}

}  // namespace
