// The meter page: the meter record it shares with its run-data frame (acknowledged values come
// from the session), the relays to the service layer, a page that is opened again for the same
// meter, and files saved before a page goes.

#include <QPushButton>
#include <QTreeWidget>

#include "packed_testutil.h"
#include "runframe_testutil.h"
#include "uFormGPS.h"
#include "uFrameZOR8Meter.h"
#include "uMeterSession.h"

using namespace runframe_test;

namespace {

class MeterPage : public TRunFrameTest {
protected:
    void SetUp() override {
        TRunFrameTest::SetUp();
        FPage = std::make_unique<TFrameZOR8Meter>();
        FPage->SetOnShowDebugMsg(Logger());
        FPage->SetUSLActionRequest([this](const QString& ACommID, int AID, bool AOn) {
            FActionLog << QStringLiteral("%1 %2:%3").arg(ACommID).arg(AID).arg(AOn ? 1 : 0);
        });
        FPage->SetUSLMeterRunStateRequest(
            [this](const QString& ACommID, uint8_t AMode, uint8_t AState, uint8_t ASub) {
                FRunStateLog
                    << QStringLiteral("%1 %2/%3/%4").arg(ACommID).arg(AMode).arg(AState).arg(ASub);
            });
        // As the service layer opens a meter's page.
        FPage->pListen(ListMeter(MakeMeter()));
        FPage->pInit();
        FPage->SetMeterControl(MakeMeter());
        FPage->pEnterFrame();
        FPage->pFirstCheck();
        MeterAnswersAppState(0);
    }
    void TearDown() override {
        FPage.reset();
        TRunFrameTest::TearDown();
    }

    const TZOR8CSVFileHead* File(const QString& AName) {
        TZOR8CSVFileHeadList* map = FPage->ZOR8CSVFileHeadList();
        if (!map) return nullptr;
        auto it = map->find(AName);
        return it == map->end() ? nullptr : &it->second;
    }
    QStringList ListNames() const {
        QStringList names;
        for (int i = 0; i < FPage->ListViewDataMap->topLevelItemCount(); ++i)
            names << FPage->ListViewDataMap->topLevelItem(i)->text(0);
        return names;
    }
    int Image(int ARow) const {
        return FPage->ListViewDataMap->topLevelItem(ARow)->data(0, Qt::UserRole + 1).toInt();
    }
    // R0001 recorded and stopped (unsaved), R0002 being recorded (its sample 2 never came).
    void RecordTwoFiles() {
        Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
        for (uint32_t i = 0; i < 3; ++i) Meter().pSampleArrived(MakeFullSample(i));
        Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
        Meter().pRecordingStarted(MakeStart(QStringLiteral("R0002")));
        for (uint32_t i : {0u, 1u, 3u}) Meter().pSampleArrived(MakeFullSample(i));
    }

    // The page's session, which the dispatcher hands the meter's events to.
    TMeterSession& Meter() { return *FPage->FrameZOR8RunData1->Session(); }
    std::unique_ptr<TFrameZOR8Meter> FPage;
    QStringList FActionLog;
    QStringList FRunStateLog;
};

TEST_F(MeterPage, OpeningThePageAgainForTheSameMeterKeepsRecordingAndFiles) {
    RecordTwoFiles();
    const size_t sent = FSent.size();
    // The end of the meter's initial reads is reported again: the service layer opens the page
    // once more with the record of the meter list, which has not seen the start yet.
    TMeterControl again = MakeMeter();
    FPage->pInit();
    FPage->SetMeterControl(again);
    FPage->pEnterFrame();
    FPage->pFirstCheck();
    EXPECT_EQ(FSent.size(), sent);  // no second check, no append request
    EXPECT_EQ(ListNames(), (QStringList{QStringLiteral("R0001"), QStringLiteral("R0002")}));
    EXPECT_EQ(FPage->FrameZOR8RunData1->CurrentMeterFileName(), QStringLiteral("R0002"));
    EXPECT_EQ(FPage->FrameZOR8RunData1->AcquisionHandleMode(), 1);
    EXPECT_EQ(FPage->FrameZOR8RunData1->MeterControl().ZOR8MeterCurrentState.MeterRunState, 1);
    EXPECT_TRUE(FRunStateLog.endsWith(kCommID + QStringLiteral(" 2/1/1")));

    Meter().pSampleArrived(MakeFullSample(4));
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0002")));
    const TZOR8CSVFileHead* second = File(QStringLiteral("R0002"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->csvData->Count(), 4);
    EXPECT_EQ(second->FileState, FileState_NO_SAVE);
    EXPECT_EQ(File(QStringLiteral("R0001"))->csvData->Count(), 3);
}

TEST_F(MeterPage, APageGivenAnotherMeterShowsItsFilesAndTheFirstMeterKeepsItsOwn) {
    RecordTwoFiles();
    TMeterControl other = MakeMeter(QStringLiteral("Other"));
    other.CommID = QStringLiteral("/dev/ttyOTHER");
    FPage->pListen(ListMeter(other));
    FPage->SetMeterControl(other);
    EXPECT_TRUE(ListNames().isEmpty());
    EXPECT_TRUE(FPage->ZOR8CSVFileHeadList()->empty());
    EXPECT_EQ(FPage->CommID(), QStringLiteral("/dev/ttyOTHER"));
    // Nothing of the first meter is lost: its session keeps its files and its recording, and
    // writes them when the meter goes.
    ASSERT_TRUE(Session()->Recordings()->Files());
    EXPECT_EQ(Session()->Recordings()->Files()->size(), 2u);
    EXPECT_EQ(Session()->CurrentFileName(), QStringLiteral("R0002"));
    Sessions.pClose(kCommID);
    EXPECT_TRUE(QFile::exists(DataPath(QStringLiteral("Data/Lab1/R0001.csv"))));
    // It lacks sample 2: kept under the name of a file cut short.
    EXPECT_TRUE(QFile::exists(DataPath(QStringLiteral("Data/Lab1/R0002_incomplete.csv"))));
}

// Every way a page goes away saves what would otherwise be lost.
enum class THook { ExitTable, Exit, SaveUnsaved };

class PageGoes : public MeterPage, public ::testing::WithParamInterface<THook> {};

TEST_P(PageGoes, FilesBeingRecordedOrUnsavedAreSavedFirst) {
    RecordTwoFiles();
    EXPECT_TRUE(FPage->fHasUnsavedFiles());
    FSent.clear();
    QStringList saved;
    switch (GetParam()) {
        case THook::ExitTable:
            FPage->pExitTable();
            break;
        case THook::Exit:
            FPage->pExit();
            break;
        case THook::SaveUnsaved:
            saved = FPage->fSaveUnsavedFiles();
            EXPECT_EQ(saved, (QStringList{QStringLiteral("R0001"), QStringLiteral("R0002")}));
            break;
    }
    const QByteArray first = ReadAll(DataPath(QStringLiteral("Data/Lab1/R0001.csv")));
    // The recording that lacks its sample 2 is kept under the name of a file cut short.
    EXPECT_FALSE(QFile::exists(DataPath(QStringLiteral("Data/Lab1/R0002.csv"))));
    const QByteArray second = ReadAll(DataPath(QStringLiteral("Data/Lab1/R0002_incomplete.csv")));
    EXPECT_EQ(first.count("\r\n"), 14 + 3);
    EXPECT_EQ(second.count("\r\n"), 14 + 3);
    EXPECT_TRUE(second.contains("\r\n3,77,2021-03-04 05:06:10,")) << second.toStdString();
    EXPECT_EQ(CountLines(QStringLiteral("页面关闭前自动保存了未保存的数据文件[")), 2);
    EXPECT_EQ(CountLines(QStringLiteral("数据文件[R0002]在采集中,页面关闭前结束并保存.")), 1);
    EXPECT_FALSE(FPage->fHasUnsavedFiles());
    switch (GetParam()) {
        case THook::Exit:
            EXPECT_EQ(FPage->ZOR8CSVFileHeadList(), nullptr);
            ASSERT_FALSE(FSent.empty());
            EXPECT_EQ(FSent.back().Cmd, PUSH_APP_STATE);
            EXPECT_EQ(FSent.back().AddID, APP_STATE_EXIT);
            break;
        case THook::ExitTable:
            // The meter is gone: nothing is sent, and the page holds nothing of it any more.
            EXPECT_TRUE(FSent.empty());
            EXPECT_EQ(FPage->ZOR8CSVFileHeadList(), nullptr);
            EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 0);
            EXPECT_TRUE(FPage->FrameZOR8RunData1->CurrentMeterFileName().isEmpty());
            break;
        case THook::SaveUnsaved:
            EXPECT_EQ(Image(0), FileState_SAVED);
            EXPECT_EQ(Image(1), FileState_SAVED);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(MeterPageHooks, PageGoes,
                         ::testing::Values(THook::ExitTable, THook::Exit, THook::SaveUnsaved));

TEST_F(MeterPage, NothingToSaveWritesNothing) {
    FPage->pExitTable();
    FPage->pExit();
    EXPECT_FALSE(QDir(DataPath(QStringLiteral("Data"))).exists());
}

TEST_F(MeterPage, GPSRecordsWithoutAFixChangeNothing) {
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    EXPECT_EQ(CountSent(CMD_CHAR_GPS_DATA), 1);  // the start had no position
    TMeterGPSData gps{};
    gps.IsValid = 0;
    gps.LongitudeValue = 116.39f;
    gps.LatitudeValue = 39.9f;
    Meter().pRecordPushed(gps);
    EXPECT_EQ(FPage->MeterControl().MeterGPSData.IsValid, 0);
    EXPECT_EQ(Copy(FPage->MeterControl().MeterGPSData.LongitudeValue), 0.0f);
    EXPECT_EQ(Copy(FPage->FrameZOR8RunData1->MeterControl().MeterGPSData.LongitudeValue), 0.0f);
    EXPECT_EQ(File(QStringLiteral("R0001"))->GPSDataIsValid, 0);
    EXPECT_TRUE(FPage->FrameZOR8RunData1->Display()->BtnGPS->isHidden());

    gps.IsValid = 1;
    Meter().pRecordPushed(gps);
    EXPECT_EQ(Copy(FPage->MeterControl().MeterGPSData.LongitudeValue), 116.39f);
    EXPECT_EQ(File(QStringLiteral("R0001"))->GPSDataIsValid, 1);
    EXPECT_EQ(File(QStringLiteral("R0001"))->LatitudeValue, 39.9f);
    EXPECT_FALSE(FPage->FrameZOR8RunData1->Display()->BtnGPS->isHidden());
}

// Keeps the network check pending: no page is ever loaded.
class TSilentChecker : public TConnectionChecker {
public:
    void Check(const QUrl& AUrl, int, std::function<void(bool)>) override { Urls << AUrl; }
    QList<QUrl> Urls;
};

TEST_F(MeterPage, GPSButtonShowsTheMapWindowOfTheRecording) {
    TSilentChecker checker;
    TConnectionChecker* old = SetGPSConnectionChecker(&checker);
    gIniDef.LanguageID = 2;
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    TMeterGPSData gps{};
    gps.IsValid = 1;
    gps.LongitudeValue = 116.39f;
    gps.LatitudeValue = 39.9f;
    Meter().pRecordPushed(gps);
    FPage->FrameZOR8RunData1->Display()->BtnGPS->click();
    EXPECT_EQ(FPrompter.ModalCount, 1);
    EXPECT_EQ(checker.Urls.size(), 1);
    auto* form = FPage->FrameZOR8RunData1->findChild<TFormGPS*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->LanguageID(), 2);
    SetGPSConnectionChecker(old);
}

TEST_F(MeterPage, RecordsAreStoredInThePagesOneRecord) {
    // The page reads the run-data frame's record: there is no second one to fall behind.
    EXPECT_EQ(&FPage->MeterControl(), &FPage->FrameZOR8RunData1->MeterControl());
    TMeterBattaryLevel battery{};
    battery.FullLevel = 100.0f;
    battery.CurrentLevel = 42.0f;
    Meter().pRecordPushed(battery);
    EXPECT_EQ(Copy(FPage->MeterControl().MeterBattary.CurrentLevel), 42.0f);

    // Values the meter acknowledged come from its session. The organisation name is cut to 19
    // bytes and ends in a zero byte, in both copies.
    TMeterSession& session = *Session();
    session.pMeterNameAcknowledged(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    for (const TMeterControl* mc :
         {&FPage->MeterControl(), &FPage->FrameZOR8RunData1->MeterControl()}) {
        EXPECT_EQ(MeterTextToString(mc->ZOR8MeterCurrentState.OrgName),
                  QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
        EXPECT_EQ(mc->ZOR8MeterCurrentState.OrgName[19], 0);
    }

    TZOR8SampleRate rate{};
    rate.SampleRateCode = 5;
    session.pSampleRateAcknowledged(rate);
    EXPECT_EQ(FPage->MeterControl().ZOR8MeterCurrentState.SampleRate.SampleRateCode, 5);
    EXPECT_EQ(
        FPage->FrameZOR8RunData1->MeterControl().ZOR8MeterCurrentState.SampleRate.SampleRateCode,
        5);

    TZOR8ArrayChannelRunConfigData config = MakeMeter().ZOR8ArrayChannelRunConfigData;
    config[2].SensorTypeID = sensortype::HeatFlux;
    Meter().pChannelConfigRead(config);
    EXPECT_EQ(FPage->MeterControl().ZOR8ArrayChannelRunConfigData[2].SensorTypeID, 2);
    // The new configuration takes effect for the next samples.
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    Meter().pSampleArrived(MakeFullSample(0));
    EXPECT_EQ(File(QStringLiteral("R0001"))->csvData->Find(0)->ZOR8RealData[2].IsValid, 1);
}

TEST_F(MeterPage, RequestsOfTheFrameReachTheServiceLayerWithThePagesCommID) {
    FActionLog.clear();
    FRunStateLog.clear();
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    EXPECT_EQ(FRunStateLog, QStringList{kCommID + QStringLiteral(" 2/1/1")});
    EXPECT_TRUE(FActionLog.contains(kCommID + QStringLiteral(" 13:1")));
    EXPECT_TRUE(FActionLog.contains(kCommID + QStringLiteral(" 11:0")));
    EXPECT_GE(CountLines(QStringLiteral("数据文件[R0001]-->开始采集.")), 1);

    FActionLog.clear();
    TZOR8MeterCurrentState pushed = FPage->FrameZOR8RunData1->MeterControl().ZOR8MeterCurrentState;
    Meter().pRecordPushed(pushed);  // unchanged: nothing
    EXPECT_TRUE(FActionLog.isEmpty());
    pushed.MeterRunMode = METER_RUN_MODE_UPDATE;
    Meter().pRecordPushed(pushed);
    EXPECT_TRUE(FActionLog.contains(kCommID + QStringLiteral(" 22:1")));
}

TEST_F(MeterPage, DownloadedFilesJoinTheListAndChangeTheirImage) {
    FPage->OnMainAddFileToMapListEvent(QStringLiteral("D0001"), FileState_UPLOAD);
    ASSERT_EQ(ListNames(), QStringList{QStringLiteral("D0001")});
    EXPECT_EQ(Image(0), FileState_UPLOAD);
    FPage->OnMainModifyMapZOR8CSVFileStateEvent(QStringLiteral("D0001"), FileState_SAVED);
    EXPECT_EQ(Image(0), FileState_SAVED);
    EXPECT_EQ(
        CountLines(QStringLiteral("修改文件[D0001]的状态(FileState_UPLOAD)--> (FileState_SAVED)")),
        1);
}

TEST_F(MeterPage, ExitAndInitStartTheFrameAfresh) {
    RecordTwoFiles();
    EXPECT_TRUE(FPage->fShowsMeter(kCommID));
    EXPECT_FALSE(FPage->fShowsMeter(QStringLiteral("/dev/other")));
    FPage->pExit();
    EXPECT_TRUE(FPage->IsExit());
    EXPECT_FALSE(FPage->fShowsMeter(kCommID));
    FPage->pInit();
    ASSERT_NE(FPage->ZOR8CSVFileHeadList(), nullptr);
    EXPECT_TRUE(FPage->ZOR8CSVFileHeadList()->empty());
    EXPECT_TRUE(ListNames().isEmpty());
    EXPECT_TRUE(FPage->FrameZOR8RunData1->CurrentMeterFileName().isEmpty());
    EXPECT_TRUE(FPage->fShowsMeter(kCommID));
}

TEST_F(MeterPage, AfterItsMeterLeftThePageChecksTheSameMeterAgainFromTheStart) {
    RecordTwoFiles();
    FPage->pExitTable();
    EXPECT_FALSE(FPage->fShowsMeter(kCommID));
    FSent.clear();
    // The same meter, on the same path, still recording.
    TMeterControl again = MakeMeter();
    again.ZOR8MeterCurrentState.MeterRunState = METER_RUN_STATE_ACQUIRING;
    again.ZOR8MeterCurrentState.MeterSubState = METER_SUB_STATE_NORMAL;
    Relist(again);
    FPage->pInit();
    FPage->SetMeterControl(again);
    FPage->pFirstCheck();
    EXPECT_EQ(CountSent(PUSH_APP_STATE), 1);
    MeterAnswersAppState(0);
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR8_ADDTO_REAL_DATA), 1);
    EXPECT_EQ(FPage->FrameZOR8RunData1->AcquisionHandleMode(), 2);
    EXPECT_TRUE(ListNames().isEmpty());
}

}  // namespace
