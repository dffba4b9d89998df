// The service layer's tabs: which tab a meter, a test device or the CSV page goes to, tab images,
// enabling by page kind and run state, closing pages, and routing of events by CommID.
#include <gtest/gtest.h>

#include <QPointer>

#include "../protocol/dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "service_testutil.h"
#include "uFrameZOR8RunData.h"

namespace {

using namespace svctest;

class ServicePagesTest : public ::testing::Test, public TServiceFixture {
protected:
    // The page's own report of its meter's state, as the run-data frame makes it.
    void Report(int ARecord, uint8_t AMode, uint8_t AState, uint8_t ASub = 1) {
        TFakePage* p = Page(ARecord);
        ASSERT_TRUE(p && p->RunStateRequest);
        p->RunStateRequest(USL->TabControlData(ARecord).CommID, AMode, AState, ASub);
    }
    TFakePrompter Dialogs;
};

TEST_F(ServicePagesTest, BindingStartsWithTheNoMeterControlsOnly) {
    EXPECT_EQ(USL->CurrentControlData().ControlType, ControlType_NO_METER);
    for (const char* on :
         {"ActionExit", "ActionOpenCsvFile", "ActionOpen", "ActionCOMSetup", "ActionAboutZORLab"})
        EXPECT_TRUE(Form.A(on)->isEnabled()) << on;
    for (const char* off : {"ActionRun", "ActionStop", "ActionSave", "ActionSaveAs", "ActionRunAll",
                            "ActionStopAll", "ActionUpdate", "ActionCloseCsvFile"})
        EXPECT_FALSE(Form.A(off)->isEnabled()) << off;
    EXPECT_TRUE(Form.B("sbExit")->isEnabled());
    EXPECT_FALSE(Form.B("sbRun")->isEnabled());
    EXPECT_FALSE(Form.A("ActionFactorySetting")->isVisible());
    // The main window's own page of tab 1 exists from the start.
    ASSERT_EQ(Made.size(), 1u);
    EXPECT_EQ(Made[0], std::make_pair(0, QString("FrameZOR8Meter1")));
}

TEST_F(ServicePagesTest, SixPagesAtMostAndTheSeventhMeterGetsNone) {
    for (int i = 1; i <= 7; ++i)
        AddListed(MakeMeter(QStringLiteral("COM%1").arg(i), QStringLiteral("Org%1").arg(i)));
    gChannelTextColor.fill(0x123456);
    USL->pInitOK();

    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const TZOR8TabControlData& rec = USL->TabControlData(k);
        EXPECT_EQ(rec.CommID, QStringLiteral("COM%1").arg(k + 1));
        EXPECT_EQ(rec.ControlType, ControlType_METER);
        EXPECT_TRUE(Sheet(k)->TabVisible());
        EXPECT_EQ(Sheet(k)->Caption(), QStringLiteral("ZOR-8(Org%1)").arg(k + 1));
        ASSERT_NE(Page(k), nullptr);
        EXPECT_EQ(Page(k)->MeterControl.CommID, rec.CommID);
        EXPECT_EQ(Page(k)->Count("pFirstCheck"), 1);
        EXPECT_EQ(Page(k)->Count("pInit"), 1);
    }
    EXPECT_EQ(USL->fFindPage("COM7"), nullptr);
    EXPECT_TRUE(Dialogs.Shown.isEmpty());
    // Pages made on demand carry the tab's number; every entry got the channel colours.
    EXPECT_EQ(Page(5)->Name, "FrameMeter6");
    TMeterControl mc;
    ASSERT_TRUE(List.TryGetValue("COM7", mc));
    EXPECT_EQ(mc.ChannelColor[7], 0x123456u);
    EXPECT_TRUE(Form.A("ActionRun")->isEnabled());
}

TEST_F(ServicePagesTest, AnotherEndOfInitialReadsGivesAnOpenPageItsNewRecordOnly) {
    AddListed(MakeMeter("COM1", "Lab"));
    USL->pInitOK();
    TFakePage* first = Page(0);
    ASSERT_NE(first, nullptr);
    // The meter is recording on its page.
    Report(0, METER_RUN_MODE_APP, METER_RUN_STATE_ACQUIRING);
    ASSERT_EQ(Sheet(0)->ImageIndex(), USLTabImages::Acquiring);
    first->Calls.clear();

    // The next meter's reads end: the start-up end runs for every listed meter again, and
    // the first one was read anew meanwhile (another name, another firmware).
    TMeterControl reread = MakeMeter("COM1", "Lab-2");
    reread.ZOR8FactoryData.SoftVersion1 = 4;
    AddListed(reread);
    AddListed(MakeMeter("COM2", "Hall"));
    USL->pInitOK();

    // The page keeps its files, recording and check, and takes the new record.
    EXPECT_EQ(first->Calls, QStringList{"SetMeterControl"});
    EXPECT_EQ(MeterTextToString(first->MeterControl.ZOR8MeterCurrentState.OrgName), "Lab-2");
    EXPECT_EQ(first->MeterControl.ZOR8FactoryData.SoftVersion1, 4);
    EXPECT_EQ(Sheet(0)->ImageIndex(), USLTabImages::Acquiring);
    EXPECT_EQ(Sheet(0)->Caption(), "ZOR-8(Lab-2)");
    ASSERT_NE(Page(1), nullptr);
    EXPECT_EQ(Page(1)->Count("pInit"), 1);
    EXPECT_EQ(Page(1)->Count("SetMeterControl"), 1);
    EXPECT_EQ(Page(1)->Count("pFirstCheck"), 1);
    // The detection of a single meter ending for a meter already shown (not one that was
    // plugged in again) does no more either.
    first->Calls.clear();
    USL->OnMainComDetectEndEvent("COM1", ComDetectModes::ScanMeter, DetectResults::InitEnd);
    EXPECT_EQ(first->Calls, QStringList{"SetMeterControl"});
}

TEST_F(ServicePagesTest, NoMeterFoundShowsThePromptAndTheNoMeterControls) {
    gSystemRunData.CurrComPort = "COM9";
    USL->pInitOK();
    EXPECT_TRUE(gSystemRunData.CurrComPort.isEmpty());
    EXPECT_EQ(Dialogs.Shown.size(), 0);
    ASSERT_EQ(Prompts.size(), 1);
    EXPECT_EQ(Prompts[0], "No Meter.");
    EXPECT_TRUE(HasLine("未检测到有效的设备连接.", clr::Maroon));

    // A listed device of a model without a page counts as found: no prompt, no page.
    AddListed(MakeMeter("COM1", "X", 2, 0, METER_MODEL_UNKNOWN));
    USL->pInitOK();
    EXPECT_EQ(Prompts.size(), 1);
    EXPECT_TRUE(USL->TabControlData(0).CommID.isEmpty());
}

TEST_F(ServicePagesTest, TabImageFollowsTheReportedState) {
    AddListed(MakeMeter("COM1", "Lab", METER_RUN_MODE_INIT, 0));
    USL->pInitOK();
    struct {
        uint8_t Mode, State, Sub;
        int Image;
    } const cases[] = {
        {METER_RUN_MODE_APP, 0, 0, USLTabImages::Ready},
        {METER_RUN_MODE_APP, 1, 1, USLTabImages::Acquiring},
        {METER_RUN_MODE_APP, 1, 2, USLTabImages::HighSpeed},
        {METER_RUN_MODE_INIT, 0, 0, USLTabImages::HighSpeed},  // unchanged
        {METER_RUN_MODE_APP, 2, 0, USLTabImages::RunState2},
        {METER_RUN_MODE_APP, 7, 0, USLTabImages::RunState2},  // unchanged
        {METER_RUN_MODE_UPDATE, 1, 2, USLTabImages::Update},
        {METER_RUN_MODE_APP, 1, 0, USLTabImages::Acquiring},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Mode) << "/" << int(c.State) << "/" << int(c.Sub));
        Report(0, c.Mode, c.State, c.Sub);
        EXPECT_EQ(Sheet(0)->ImageIndex(), c.Image);
        EXPECT_EQ(USL->TabControlData(0).MeterRunMode, c.Mode);
        EXPECT_EQ(USL->TabControlData(0).MeterRunState, c.State);
    }
}

TEST_F(ServicePagesTest, RunAllAndStopAllFollowTheMetersStates) {
    AddListed(MakeMeter("COM1", "A", METER_RUN_MODE_INIT, 0));
    AddListed(MakeMeter("COM2", "B", METER_RUN_MODE_INIT, 0));
    USL->pInitOK();
    auto runAll = [&] { return Form.A("ActionRunAll")->isEnabled(); };
    auto stopAll = [&] { return Form.A("ActionStopAll")->isEnabled(); };
    EXPECT_FALSE(runAll());
    EXPECT_FALSE(stopAll());

    Report(0, METER_RUN_MODE_APP, 0);
    EXPECT_TRUE(runAll());
    EXPECT_TRUE(Form.B("sbRunAll")->isEnabled());
    EXPECT_FALSE(stopAll());
    Report(1, METER_RUN_MODE_APP, 1);
    EXPECT_TRUE(runAll());
    EXPECT_TRUE(stopAll());
    EXPECT_TRUE(Form.B("sbStopAll")->isEnabled());
    Report(0, METER_RUN_MODE_UPDATE, 0);
    EXPECT_FALSE(runAll());
    EXPECT_TRUE(stopAll());
    Report(1, METER_RUN_MODE_APP, 2);
    EXPECT_FALSE(stopAll());
    EXPECT_FALSE(Form.B("sbStopAll")->isEnabled());
}

TEST_F(ServicePagesTest, EnablingAppliesOnlyWhenTheKindOfPageChanges) {
    TUSLControlData a;
    a.ControlType = ControlType_METER;
    a.CommID = "COM1";
    USL->pHandleUSLControl(a);
    EXPECT_TRUE(Form.A("ActionRun")->isEnabled());
    Form.A("ActionRun")->setEnabled(false);
    TUSLControlData b = a;
    b.CommID = "COM2";
    USL->pHandleUSLControl(b);
    EXPECT_EQ(USL->CurrentControlData().CommID, "COM1");
    EXPECT_FALSE(Form.A("ActionRun")->isEnabled());

    struct {
        int32_t Type;
        bool Update, RunData, AboutLab;
    } const cases[] = {
        {ControlType_CSV_FILE, false, true, true},
        {ControlType_TEST_USB, false, false, false},
        {ControlType_METER, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        TUSLControlData d;
        d.ControlType = c.Type;
        USL->pHandleUSLControl(d);
        EXPECT_EQ(Form.A("ActionUpdate")->isEnabled(), c.Update);
        EXPECT_EQ(Form.B("sbRunDataLine")->isEnabled(), c.RunData);
        EXPECT_EQ(Form.B("sbRunDataGrid")->isEnabled(), c.RunData);
        EXPECT_EQ(Form.A("ActionAboutZORLab")->isEnabled(), c.AboutLab);
        EXPECT_TRUE(Form.A("ActionCOMSetup")->isEnabled());
    }
}

TEST_F(ServicePagesTest, ActionRequestsOfAPageEnableTheNamedControls) {
    AddListed(MakeMeter("COM1", "A"));
    USL->pInitOK();
    TFakePage* p = Page(0);
    ASSERT_TRUE(p->ActionRequest);
    struct {
        int Id;
        const char* Action;
        const char* Button;
    } const cases[] = {
        {1, "ActionOpenCsvFile", "sbOpenCSVFile"},
        {2, "ActionOpen", "sbOpen"},
        {3, "ActionSave", "sbSave"},
        {4, "ActionSaveAs", nullptr},
        {5, "ActionSaveAll", "sbSaveAll"},
        {6, "ActionExit", "sbExit"},
        {7, "ActionExit", "sbExit"},
        {8, "ActionCOMSetup", nullptr},
        {9, "ActionTimeCal", nullptr},
        {10, "ActionSetChColor", nullptr},
        {11, "ActionRun", "sbRun"},
        {12, "ActionRunAll", "sbRunAll"},
        {13, "ActionStop", "sbStop"},
        {15, "ActionDownload", "sbDownload"},
        {16, "ActionSetup", "sbSetup"},
        {17, "ActionCalibrationZOR", "sbCalibration"},
        {18, "ActionSaveCalibrationData", nullptr},
        {19, "ActionLoadDefaultCalibrationData", nullptr},
        {20, "ActionClearZORMemory", nullptr},
        {21, "ActionAboutZOR", nullptr},
        {22, "ActionUpdate", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        for (bool on : {false, true, false}) {
            p->ActionRequest("COM1", c.Id, on);
            EXPECT_EQ(Form.A(c.Action)->isEnabled(), on);
            if (c.Button) EXPECT_EQ(Form.B(c.Button)->isEnabled(), on);
        }
    }
    // Unknown numbers touch nothing.
    for (auto& [name, a] : Form.Actions) a->setEnabled(true);
    for (int id : {0, 14, 23, -1}) p->ActionRequest("COM1", id, false);
    for (auto& [name, a] : Form.Actions)
        if (a->isVisible()) EXPECT_TRUE(a->isEnabled()) << name;
}

TEST_F(ServicePagesTest, OnlyThePageInFrontSetsTheActionsAPageBehindWaitsForItsTurn) {
    AddListed(MakeMeter("COM1", "A"));
    AddListed(MakeMeter("COM2", "B"));
    USL->pInitOK();
    Form.Pc->SetActivePage(Sheet(0));
    const QString front = USL->CurrentControlData().CommID;
    const int behind = USL->TabControlData(0).CommID == front ? 1 : 0;
    const int inFront = 1 - behind;
    TFakePage* a = Page(inFront);
    TFakePage* b = Page(behind);
    const QString idB = USL->TabControlData(behind).CommID;
    a->ActionRequest(front, USLAction::ActionRun, true);
    a->ActionRequest(front, USLAction::ActionStop, false);
    a->ActionRequest(front, USLAction::ActionSave, false);

    // The meter behind starts recording and its page asks for Stop and Save.
    b->ActionRequest(idB, USLAction::ActionRun, false);
    b->ActionRequest(idB, USLAction::ActionStop, true);
    b->ActionRequest(idB, USLAction::ActionSave, true);
    EXPECT_TRUE(Form.A("ActionRun")->isEnabled());
    EXPECT_TRUE(Form.B("sbRun")->isEnabled());
    EXPECT_FALSE(Form.A("ActionStop")->isEnabled());
    EXPECT_FALSE(Form.A("ActionSave")->isEnabled());

    // Its page comes to the front: what it asked for applies, before it enters.
    b->Calls.clear();
    Form.Pc->SetActivePage(Sheet(behind));
    EXPECT_EQ(USL->CurrentControlData().CommID, idB);
    EXPECT_FALSE(Form.A("ActionRun")->isEnabled());
    EXPECT_FALSE(Form.B("sbRun")->isEnabled());
    EXPECT_TRUE(Form.A("ActionStop")->isEnabled());
    EXPECT_TRUE(Form.B("sbStop")->isEnabled());
    EXPECT_TRUE(Form.A("ActionSave")->isEnabled());
    EXPECT_EQ(b->Calls, QStringList{"pEnterFrame"});

    // Now the first page is behind; its requests wait, and are applied once.
    a->ActionRequest(front, USLAction::ActionSave, false);
    EXPECT_TRUE(Form.A("ActionSave")->isEnabled());
    Form.Pc->SetActivePage(Sheet(inFront));
    EXPECT_FALSE(Form.A("ActionSave")->isEnabled());
    Form.A("ActionSave")->setEnabled(true);
    Form.Pc->SetActivePage(Sheet(behind));
    Form.Pc->SetActivePage(Sheet(inFront));
    EXPECT_TRUE(Form.A("ActionSave")->isEnabled());
}

TEST_F(ServicePagesTest, UnpluggingThePageInFrontBringsTheNextMeterThenTheNoMeterPage) {
    AddListed(MakeMeter("/dev/hidraw0", "A"));
    AddListed(MakeMeter("/dev/hidraw1", "B"));
    USBList.insert("/dev/hidraw0", TUSBInfo{});
    USL->pInitOK();
    Form.Pc->SetActivePage(Sheet(0));
    ASSERT_EQ(USL->CurrentControlData().CommID, "/dev/hidraw0");
    Report(0, METER_RUN_MODE_APP, 0);
    Report(1, METER_RUN_MODE_APP, 0);
    Page(0)->Unsaved = QStringList{"R001", "R002"};
    TFakePage* pageB = Page(1);

    USL->OnMainUSBRemoveEvent("/dev/hidraw0");

    EXPECT_EQ(Form.Pc->ActivePage(), Sheet(1));
    EXPECT_EQ(USL->CurrentControlData().CommID, "/dev/hidraw1");
    EXPECT_FALSE(Sheet(0)->TabVisible());
    const TZOR8TabControlData& freed = USL->TabControlData(0);
    EXPECT_TRUE(freed.CommID.isEmpty());
    EXPECT_EQ(freed.ControlType, ControlType_NONE);
    // The main window's own page stays; it saved its files before it was taken off.
    ASSERT_NE(Page(0), nullptr);
    EXPECT_LT(Page(0)->Calls.indexOf("fSaveUnsavedFiles"), Page(0)->Calls.indexOf("pExitTable"));
    EXPECT_TRUE(HasLine("R001,R002", clr::Orange));
    EXPECT_TRUE(HasLine("仪表[/dev/hidraw0]显示页关闭成功.", clr::Purple));
    EXPECT_FALSE(USBList.contains("/dev/hidraw0"));
    EXPECT_FALSE(List.ContainsKey("/dev/hidraw0"));
    EXPECT_GE(pageB->Count("pEnterFrame"), 1);
    // Run All counts only the meter that is still there.
    EXPECT_TRUE(Form.A("ActionRunAll")->isEnabled());

    Prompts.clear();
    USL->OnMainUSBRemoveEvent("/dev/hidraw1");
    EXPECT_EQ(Page(1), nullptr);  // a page made on demand is freed with its meter
    EXPECT_EQ(std::count(Pages.begin(), Pages.end(), nullptr), 1);
    EXPECT_EQ(Form.Pc->ActivePage(), Form.NoMeter);
    EXPECT_TRUE(Form.NoMeter->TabVisible());
    ASSERT_EQ(Prompts.size(), 1);
    EXPECT_EQ(Prompts[0], "No Meter.");
    for (const char* off : {"ActionRun", "ActionStop", "ActionRunAll", "ActionTimeCal"})
        EXPECT_FALSE(Form.A(off)->isEnabled()) << off;
    EXPECT_FALSE(Form.B("sbRunDataLine")->isEnabled());
    EXPECT_EQ(USL->CurrentControlData().ControlType, ControlType_NO_METER);

    // The same path plugged in again is a new meter on a fresh page.
    Page(0)->Calls.clear();
    AddListed(MakeMeter("/dev/hidraw1", "B"));
    USL->OnMainComDetectEndEvent("/dev/hidraw1", ComDetectModes::ScanMeter, DetectResults::InitEnd);
    EXPECT_EQ(USL->TabControlData(0).CommID, "/dev/hidraw1");
    EXPECT_EQ(Page(0)->Count("pFirstCheck"), 1);
}

// A meter's session is its own, not its tab's: opened when the detection announced the meter
// (AddListed does as it does), listened to by the page that shows the meter, left alone when a page
// closes, and closed when the meter leaves the list, after its page let it go.
TEST_F(ServicePagesTest, SessionsFollowTheMetersNotTheirTabs) {
    AddListed(MakeMeter("/dev/hidraw0", "A"));
    AddListed(MakeMeter("/dev/hidraw1", "B"));
    EXPECT_EQ(USL->fSessionCount(), 2);
    USL->pInitOK();
    ASSERT_TRUE(Page(0) && Page(1));
    EXPECT_EQ(Page(0)->Session, USL->fSession("/dev/hidraw0"));
    EXPECT_EQ(Page(1)->Session, USL->fSession("/dev/hidraw1"));
    // The CSV page shows files of no meter: no session.
    ASSERT_EQ(USL->pOpenCsvTable(), 2);
    EXPECT_EQ(Page(2)->Session, nullptr);
    EXPECT_EQ(USL->fSessionCount(), 2);
    USL->OnActionCloseCsvFileExecute();
    EXPECT_EQ(USL->fSessionCount(), 2);

    // Unplugged: the page goes first, then the session.
    QPointer<TMeterSession> gone = USL->fSession("/dev/hidraw0");
    bool pageLetGo = false;
    QObject context;
    QObject::connect(gone, &TMeterSession::closing, &context,
                     [&] { pageLetGo = Page(0) && !Page(0)->Session; });
    USL->OnMainUSBRemoveEvent("/dev/hidraw0");
    EXPECT_FALSE(gone);
    EXPECT_TRUE(pageLetGo);
    EXPECT_EQ(USL->fSessionCount(), 1);
    EXPECT_NE(USL->fSession("/dev/hidraw1"), nullptr);
}

TEST_F(ServicePagesTest, CsvPageOpensOnceAndClosesBackToTheNoMeterPage) {
    const int k = USL->pOpenCsvTable();
    ASSERT_EQ(k, 0);
    const TZOR8TabControlData& rec = USL->TabControlData(0);
    EXPECT_EQ(rec.ControlType, ControlType_CSV_FILE);
    EXPECT_EQ(rec.CommID, "CsvFile");
    EXPECT_EQ(rec.CommType, 10);
    EXPECT_EQ(Sheet(0)->Caption(), "CSV File ");
    EXPECT_EQ(Sheet(0)->ImageIndex(), USLTabImages::CsvFile);
    EXPECT_EQ(Form.Pc->ActivePage(), Sheet(0));
    EXPECT_EQ(Page(0)->MeterControl.CommID, "CsvFile");
    EXPECT_TRUE(Page(0)->ActionRequest);
    EXPECT_FALSE(Page(0)->RunStateRequest);
    EXPECT_FALSE(Form.A("ActionOpenCsvFile")->isEnabled());
    EXPECT_TRUE(Form.A("ActionCloseCsvFile")->isEnabled());
    EXPECT_TRUE(Form.B("sbRunDataDigit")->isEnabled());
    EXPECT_EQ(USL->CurrentControlData().ControlType, ControlType_CSV_FILE);

    EXPECT_EQ(USL->pOpenCsvTable(), 0);
    EXPECT_EQ(Page(0)->Count("pInit"), 1);

    USL->OnActionCloseCsvFileExecute();
    EXPECT_TRUE(USL->TabControlData(0).CommID.isEmpty());
    EXPECT_EQ(USL->TabControlData(0).ControlType, ControlType_NONE);
    EXPECT_FALSE(Sheet(0)->TabVisible());
    EXPECT_EQ(Form.Pc->ActivePage(), Form.NoMeter);
    EXPECT_TRUE(Form.A("ActionOpenCsvFile")->isEnabled());
    EXPECT_FALSE(Form.A("ActionCloseCsvFile")->isEnabled());
    EXPECT_FALSE(Form.B("sbRunDataDigit")->isEnabled());
}

TEST_F(ServicePagesTest, CsvPageWithoutAFreeTabIsRefusedByAMessage) {
    for (int i = 1; i <= 6; ++i) AddListed(MakeMeter(QStringLiteral("COM%1").arg(i), "O"));
    USL->pInitOK();
    EXPECT_EQ(USL->pOpenCsvTable(), -1);
    ASSERT_EQ(Dialogs.Shown.size(), 1);
    EXPECT_TRUE(Dialogs.Shown[0].endsWith("|没有可用的Table空间."));
    EXPECT_TRUE(Form.A("ActionOpenCsvFile")->isEnabled());
}

TEST_F(ServicePagesTest, TestDevicePageHasItsCaptionAndNoRequests) {
    TMeterControl dev = MakeMeter("/dev/hidraw5", "", 0, 0, METER_MODEL_USB_TEST);
    AddListed(dev);
    USL->pInitOK();
    const TZOR8TabControlData& rec = USL->TabControlData(0);
    EXPECT_EQ(rec.ControlType, ControlType_TEST_USB);
    EXPECT_EQ(Sheet(0)->Caption(), "Test-USB");
    EXPECT_FALSE(Page(0)->RunStateRequest);
    EXPECT_FALSE(Page(0)->ActionRequest);
    EXPECT_EQ(Page(0)->Count("pFirstCheck"), 0);
}

// ---------------------------------------------------------------------------------------------
// Routing

class ServiceRoutingTest : public ServicePagesTest {
protected:
    void SetUp() override {
        AddListed(MakeMeter("COM1", "A"));
        AddListed(MakeMeter("COM2", "B"));
        USL->pInitOK();
        A = Page(0);
        B = Page(1);
        ASSERT_TRUE(A && B);
        A->DataCalls.clear();
        B->DataCalls.clear();
    }
    TMeterControl Entry(const QString& AId) {
        TMeterControl mc;
        EXPECT_TRUE(List.TryGetValue(AId, mc));
        return mc;
    }
    TFakePage* A = nullptr;
    TFakePage* B = nullptr;
};

TEST_F(ServiceRoutingTest, EveryEventReachesOnlyThePageOfItsCommID) {
    struct TCase {
        const char* PageCall;
        std::function<void(const QString&)> Raise;
    };
    TZOR8MeterBLL& bll = *BLL;
    TMeterStartData started{};
    started.MeterState = 1;
    // The frame of a record as the meter sends it, through the dispatcher.
    auto Sent = [&bll](uint8_t AType, uint8_t ACmd, const auto& ARecord) {
        return [&bll, AType, ACmd, ARecord](const QString& id) {
            bll.BLLCmdHandleEvent(id, *dtest::BlockFrame(AType, ACmd, dtest::Bytes(ARecord)));
        };
    };
    const std::vector<TCase> cases = {
        {"pHandleZOR8RealData", Sent(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, TZOR8SendRealData{})},
        {"pHandleMeterPushState", Sent(PACKET_PUSH, METER_RUN_STATE, TZOR8MeterCurrentState{})},
        {"pNewRealData", Sent(PACKET_PUSH, ZOR8_START_REAL_DATA, started)},
        {"pStopRealData", Sent(PACKET_PUSH, ZOR8_STOP_REAL_DATA, TMeterStopData{})},
        {"pHandleMeterGPSDataEvent", Sent(PACKET_PUSH, CMD_CHAR_GPS_DATA, TMeterGPSData{})},
        {"pHandleMeterBattaryLevelEvent",
         Sent(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, TMeterBattaryLevel{})},
        {"pHandleMeterUTCEvent", Sent(PACKET_REPLY, CMD_CHAR_ZOR_UTC_DATA, TMeterUTCData{})},
        {"pHandleAddToMeterReturnDataEvent",
         Sent(PACKET_REPLY, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, TAddToMeterReturnData{})},
        {"pHandleMeterDisplayConfigData",
         Sent(PACKET_PUSH, METER_DISPLAY_CONFIG_DATA, TMeterDisplayConfigData{})},
        {"pHandleExtFuncConfigData", Sent(PACKET_PUSH, EXT_FUNC_CONFIG_DATA, TExtFuncConfigData{})},
        {"pHandlePushAppState",
         [&](const QString& id) {
             bll.BLLCmdHandleEvent(id, *dtest::ValueFrame(PACKET_EXECUTED, PUSH_APP_STATE, 0));
         }},
        {"pHandleReadSDFileDataResultEvent",
         Sent(PACKET_REPLY, SD_GET_FILE_DATA, TSDFileRealDataResult{})},
        {"pHandleSampleRateData", [&](const QString& id) { USL->pHandleSampleRateData(id, {}); }},
        {"pHandleMeterIDData", [&](const QString& id) { USL->pHandleMeterIDData(id, "N"); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.PageCall);
        A->DataCalls.clear();
        B->DataCalls.clear();
        c.Raise("COM2");
        c.Raise("COM404");
        EXPECT_TRUE(A->DataCalls.empty());
        ASSERT_EQ(B->DataCalls.size(), 1u);
        EXPECT_EQ(B->DataCalls[0].first, QString::fromLatin1(c.PageCall));
        EXPECT_EQ(B->DataCalls[0].second, "COM2");
    }
    EXPECT_FALSE(List.ContainsKey("COM404"));
}

TEST_F(ServiceRoutingTest, ListEventsUpdateTheListedRecord) {
    TMeterGPSData gps{};
    gps.IsValid = 1;
    gps.LongitudeValue = 121.5f;
    MeterSends<TMeterGPSData>("COM1", gps);
    EXPECT_EQ(Copy(Entry("COM1").MeterGPSData.LongitudeValue), 121.5f);

    TMeterUTCData utc{};
    utc.BiasSeconds = -28800;
    MeterSends<TMeterUTCData>("COM1", utc);
    EXPECT_EQ(Copy(Entry("COM1").ZOR8MeterCurrentState.MeterUTCBiasSeconds), -28800);

    TMeterBattaryLevel bat{};
    bat.CurrentLevel = 3.5f;
    MeterSends<TMeterBattaryLevel>("COM1", bat);
    EXPECT_EQ(Copy(Entry("COM1").MeterBattary.CurrentLevel), 3.5f);

    TZOR8SampleRate rate{};
    rate.SampleRateCode = 7;
    USL->pHandleSampleRateData("COM1", rate);
    EXPECT_EQ(Entry("COM1").ZOR8MeterCurrentState.SampleRate.SampleRateCode, 7);

    // A meter missing from the list: its page hears nothing of the list events.
    TMeterRecordTestPeer::Remove(List, "COM2");
    MeterSends<TMeterGPSData>("COM2", gps);
    MeterSends("COM2", TExtFuncConfigData{});
    MeterSends("COM2", TZOR8ArrayChannelRunConfigData{});
    EXPECT_TRUE(B->DataCalls.empty());
    EXPECT_EQ(B->Count("SetMeterControl"), 1);
    EXPECT_FALSE(List.ContainsKey("COM2"));
}

TEST_F(ServiceRoutingTest, StartAndStopMoveTheListedRunState) {
    TMeterStartData started{};
    started.MeterState = 1;
    MeterSends<TMeterStartData>("COM1", started);
    EXPECT_EQ(Entry("COM1").ZOR8MeterCurrentState.MeterRunState, 1);
    EXPECT_TRUE(HasLine("仪表[A]工作状态[等待就绪] -->[采集中].", clr::OrangeRed));
    MeterSends("COM1", TMeterStopData{});
    EXPECT_EQ(Entry("COM1").ZOR8MeterCurrentState.MeterRunState, 0);
    EXPECT_TRUE(HasLine("仪表[A]工作状态[采集中] -->[等待就绪].", clr::OrangeRed));
    // A stop when the list says ready changes nothing and moves nothing; the session only says
    // that it has no recording to end.
    const int lines = int(Lines.size());
    MeterSends("COM1", TMeterStopData{});
    EXPECT_EQ(Entry("COM1").ZOR8MeterCurrentState.MeterRunState, 0);
    // Of the lines since (the dispatcher logs the frame too): no move of the run state, and the
    // session's one line.
    QStringList since;
    for (size_t k = size_t(lines); k < Lines.size(); ++k) since << Lines[k].Text;
    EXPECT_TRUE(since.filter(QStringLiteral("工作状态")).isEmpty())
        << since.join('\n').toStdString();
    EXPECT_EQ(since.count(QStringLiteral("根据文件名称[]没有找到数据.")), 1);
    EXPECT_EQ(A->Count("pStopRealData"), 2);
}

TEST_F(ServiceRoutingTest, NewOrganisationNameIsCutToNineteenBytesAndRecaptionsTheTab) {
    USL->pHandleMeterIDData("COM2", "ABCDEFGHIJKLMNOPQRSTUVWXY");
    const TMeterControl mc = Entry("COM2");
    EXPECT_EQ(MeterTextToString(mc.ZOR8MeterCurrentState.OrgName), "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(mc.ZOR8MeterCurrentState.OrgName[19], '\0');
    // The page shows the name as the record keeps it.
    EXPECT_EQ(B->MeterIDName, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(Sheet(1)->Caption(), "ZOR-8(ABCDEFGHIJKLMNOPQRS)");
    // Names from the meter are plain text: kept literally, control characters blanked.
    USL->pHandleMeterIDData("COM2", "<b>R&D</b>\n");
    EXPECT_EQ(Sheet(1)->Caption(), "ZOR-8(<b>R&D</b> )");
}

// A block the views take with the whole record is kept as the meter sent it, and the page gets the
// listed record; the same block again leaves the page alone. Nothing is derived from it: a sensor
// type table with a new unit for heat flux leaves the templets in the unit the meter holds them
// in, since the next dialog would write them back as the meter's.
TEST_F(ServiceRoutingTest, BlocksReachThePageAsTheMeterSentThem) {
    TMeterControl mc = Entry("COM1");
    mc.ZOR8ArraySensorTempletData.ValidTempletNum = 1;
    TZOR8SensorTempletData& t = mc.ZOR8ArraySensorTempletData.TempletData[0];
    t.SensorTempletID = 1;
    t.SensorTypeID = 2;
    t.SettingUnitClass = 10;
    t.SensorUpperLimit = 100.0f;
    AddListed(mc);
    const int shown = A->Count("SetMeterControl");

    TSensorTypeSumData types{};
    types.SensorTypeNum = 1;
    types.SensorTypeData[0].ID = 2;
    types.SensorTypeData[0].DefaultUnitClass = 11;
    MeterSends<TSensorTypeSumData>("COM1", types);
    EXPECT_EQ(dtest::Bytes(Entry("COM1").SensorTypeSumData), dtest::Bytes(types));
    EXPECT_EQ(dtest::Bytes(Entry("COM1").ZOR8ArraySensorTempletData),
              dtest::Bytes(mc.ZOR8ArraySensorTempletData));
    ASSERT_EQ(A->Count("SetMeterControl"), shown + 1);
    EXPECT_EQ(A->MeterControl.ZOR8ArraySensorTempletData.TempletData[0].SettingUnitClass, 10);
    MeterSends<TSensorTypeSumData>("COM1", types);
    EXPECT_EQ(A->Count("SetMeterControl"), shown + 1);

    // Channels whose first differs from the trigger row in type and class: the row stays as the
    // meter holds it.
    TZOR8ArrayChannelRunConfigData channels = Entry("COM1").ZOR8ArrayChannelRunConfigData;
    channels[0].SensorTypeID = 3;
    channels[0].SettingUnitClass = 2;
    channels[3].SensorCoefficient = 4.25f;
    MeterSends<TZOR8ArrayChannelRunConfigData>("COM1", channels);
    EXPECT_EQ(dtest::Bytes(Entry("COM1").ZOR8ArrayChannelRunConfigData), dtest::Bytes(channels));
    EXPECT_EQ(dtest::Bytes(A->MeterControl.ZOR8ArrayChannelRunConfigData), dtest::Bytes(channels));
    EXPECT_EQ(dtest::Bytes(Entry("COM1").ExtFuncConfigData), dtest::Bytes(mc.ExtFuncConfigData));
    EXPECT_EQ(A->Count("SetMeterControl"), shown + 2);

    // A templet table in which channel 1's templet is of another type: the channels stay.
    TZOR8ArraySensorTempletSumData other = mc.ZOR8ArraySensorTempletData;
    other.TempletData[0].SensorTypeID = 3;
    other.TempletData[0].SettingUnitClass = 2;
    MeterSends("COM1", other);
    EXPECT_EQ(dtest::Bytes(Entry("COM1").ZOR8ArraySensorTempletData), dtest::Bytes(other));
    EXPECT_EQ(dtest::Bytes(Entry("COM1").ZOR8ArrayChannelRunConfigData), dtest::Bytes(channels));
    EXPECT_EQ(A->Count("SetMeterControl"), shown + 3);
    EXPECT_TRUE(B->DataCalls.empty());
}

TEST_F(ServiceRoutingTest, ChannelColoursAndScreenModesGoToThePageInFront) {
    Form.Pc->SetActivePage(Sheet(1));
    TChanelColorDef colors{};
    colors[0] = 0xFF0000;
    USL->pResetChannelColor(colors);
    EXPECT_EQ(B->Count("pResetChannelColor"), 1);
    EXPECT_EQ(B->Colors[0], 0xFF0000u);
    EXPECT_EQ(A->Count("pResetChannelColor"), 0);

    const std::pair<const char*, int> modes[] = {
        {"sbRunDataLine", 1}, {"sbRunDataGrid", 2}, {"sbRunDataDigit", 3}};
    for (const auto& [button, mode] : modes) {
        Form.B(button)->setEnabled(true);
        Form.B(button)->click();
        EXPECT_EQ(B->ScreenMode, mode) << button;
    }
    EXPECT_EQ(A->Count("pSetScreenShowMode"), 0);
}

}  // namespace
