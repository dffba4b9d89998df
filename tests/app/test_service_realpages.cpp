// The service layer with the program's own meter pages: what the fakes cannot show, that a real
// page keeps its recording and files when the service layer is asked again, that an unplugged
// meter's unsaved recording is written before its page goes, that a meter plugged in again on
// the same path is checked afresh, that a page outlives the dialog it runs, and that channel
// colours stay, and that what a setup write leaves in the record and on the page is what the
// meter acknowledged.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "../protocol/dispatch_testutil.h"
#include "packed_testutil.h"
#include "scope_testutil.h"
#include "service_testutil.h"
#include "uAppGlobals.h"
#include "uCommonFunc.h"
#include "uDictBLL.h"
#include "uFormSetColor.h"
#include "uFormZOR8Setup.h"
#include "uFrameConfig.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunDataLine.h"
#include "uFrameZOR8RunDataViews.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORGeneral.h"
#include "uListControls.h"
#include "uUICommonFunc.h"

namespace {

using namespace svctest;

class ServiceRealPagesTest : public ::testing::Test, public TServiceFixture {
protected:
    ServiceRealPagesTest() : TServiceFixture(false) {}
    void SetUp() override {
        ASSERT_TRUE(Tmp.isValid());
        FOldDir = QDir::currentPath();
        QDir::setCurrent(Tmp.path());
        // The pages send through the program's frame layer.
        FOldCommHandle = gCommHandle;
        gCommHandle = &Sent.Handle;
        FOldBias = gTimeZoneBias;
        gTimeZoneBias = DefaultMeterControl().ZOR8MeterCurrentState.MeterUTCBiasSeconds;
    }
    void TearDown() override {
        USL.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gCommHandle = FOldCommHandle;
        gTimeZoneBias = FOldBias;
        QDir::setCurrent(FOldDir);
    }
    TFrameZOR8Meter* Frame(int ARecord) {
        const auto& rec = USL->TabControlData(ARecord);
        return rec.FrameMeter ? qobject_cast<TFrameZOR8Meter*>(rec.FrameMeter->fWidget()) : nullptr;
    }
    void Start(const QString& AId, const char* AFile) {
        TMeterStartData d{};
        d.MeterState = 1;
        d.MeterSubState = METER_SUB_STATE_NORMAL;
        d.FileCreateTypeID = 1;
        StringToMeterText(QString::fromLatin1(AFile), d.FileName);
        MeterSends<TMeterStartData>(AId, d);
    }

    void Stop(const QString& AId, const char* AFile) {
        TMeterStopData d{};
        d.FileEndTypeID = 1;
        StringToMeterText(QString::fromLatin1(AFile), d.FileName);
        MeterSends<TMeterStopData>(AId, d);
    }
    // A group the meter pushes.
    static TZOR8SendRealData Pushed(uint32_t AIndex) {
        TZOR8SendRealData d{};
        d.GroupData = Group(AIndex);
        return d;
    }

    TCapturingCommHandle Sent;
    TFakePrompter Dialogs;
    QTemporaryDir Tmp;
    QString FOldDir;
    TCommHandle* FOldCommHandle = nullptr;
    int32_t FOldBias = 0;
};

TEST_F(ServiceRealPagesTest, ARecordingSurvivesTheNextMetersEndOfInitialReads) {
    AddListed(MakeMeter("COM1", "Lab"));
    USL->pInitOK();
    TFrameZOR8Meter* frame = Frame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), Sheet(0));
    Start("COM1", "R0001");
    ASSERT_NE(frame->ZOR8CSVFileHeadList(), nullptr);
    ASSERT_EQ(frame->ZOR8CSVFileHeadList()->count("R0001"), 1u);
    ASSERT_EQ(frame->ListViewDataMap->topLevelItemCount(), 1);

    // The first meter was read anew meanwhile (its state, another name, its factory data with
    // another firmware), then the next meter's reads end: the start-up end runs for every
    // listed meter again. The page takes the new identity and keeps recording.
    TZOR8MeterCurrentState state = MakeMeter("COM1", "Lab-B").ZOR8MeterCurrentState;
    state.MeterModel = METER_MODEL_ZOR8;
    state.MeterRunState = METER_RUN_STATE_ACQUIRING;
    state.MeterSubState = METER_SUB_STATE_NORMAL;
    BLL->BLLCmdHandleEvent("COM1",
                           *dtest::BlockFrame(PACKET_REPLY, METER_RUN_STATE, dtest::Bytes(state)));
    TZOR8FactoryData factory = DefaultMeterControl().ZOR8FactoryData;
    factory.SoftVersion1 = 7;
    BLL->BLLCmdHandleEvent(
        "COM1", *dtest::BlockFrame(PACKET_REPLY, ZOR_8_FACTORY_DATA, dtest::Bytes(factory)));
    AddListed(MakeMeter("COM2", "Hall"));
    USL->pInitOK();

    EXPECT_EQ(Frame(0), frame);
    EXPECT_EQ(MeterTextToString(frame->MeterControl().ZOR8MeterCurrentState.OrgName), "Lab-B");
    const TMeterControl& inFrame = frame->FrameZOR8RunData1->MeterControl();
    EXPECT_EQ(inFrame.ZOR8FactoryData.SoftVersion1, 7);
    EXPECT_EQ(inFrame.ZOR8MeterCurrentState.MeterRunState, METER_RUN_STATE_ACQUIRING);
    EXPECT_EQ(frame->FrameZOR8RunData1->CurrentMeterFileName(), "R0001");
    ASSERT_NE(frame->ZOR8CSVFileHeadList(), nullptr);
    EXPECT_EQ(frame->ZOR8CSVFileHeadList()->count("R0001"), 1u);
    EXPECT_EQ(frame->ZOR8CSVFileHeadList()->at("R0001").FileState, 0);
    EXPECT_EQ(frame->ListViewDataMap->topLevelItemCount(), 1);
    ASSERT_NE(Frame(1), nullptr);
    EXPECT_EQ(Frame(1)->objectName(), "FrameMeter2");
    EXPECT_EQ(Frame(1)->CommID(), "COM2");
    // The page shows the meter's entry itself, which only its session writes.
    EXPECT_EQ(&inFrame, List.Find("COM1"));

    // Once the recording ended, the state the meter reports is taken as it reported it.
    Stop("COM1", "R0001");
    EXPECT_EQ(inFrame.ZOR8MeterCurrentState.MeterRunState, METER_RUN_STATE_READY);
    state.MeterRunState = METER_RUN_STATE_OTHER;
    BLL->BLLCmdHandleEvent("COM1",
                           *dtest::BlockFrame(PACKET_REPLY, METER_RUN_STATE, dtest::Bytes(state)));
    USL->pInitOK();
    EXPECT_EQ(frame->MeterControl().ZOR8MeterCurrentState.MeterRunState, METER_RUN_STATE_OTHER);
}

// The start's name changed on the line: the stop names the recording again, the card refuses the
// start's file and holds the stop's. The page's entry takes the stop's name, and the recording is
// written under it alone.
TEST_F(ServiceRealPagesTest, AnEntryTakesTheNameTheMetersCardHolds) {
    AddListed(MakeMeter("COM1", "Lab"));
    USL->pInitOK();
    TFrameZOR8Meter* frame = Frame(0);
    ASSERT_NE(frame, nullptr);
    gSystemRunData.IsAutoSave = true;
    Start("COM1", "R0D01");
    for (uint32_t i = 1; i <= 3; ++i) MeterSends<TZOR8SendRealData>("COM1", Pushed(i));
    Stop("COM1", "R0R01");
    const auto reads = [&] { return Sent.Of(SD_GET_FILE_DATA); };
    ASSERT_TRUE(testscope::WaitFor([&] { return reads().size() == 1; }));
    EXPECT_TRUE(reads()[0].Payload.startsWith("R0D01"));
    BLL->BLLCmdHandleEvent("COM1", *dtest::BlockFrame(PACKET_REFUSED, SD_GET_FILE_DATA, {}));
    ASSERT_TRUE(testscope::WaitFor([&] { return reads().size() == 2; }));
    EXPECT_TRUE(reads()[1].Payload.startsWith("R0R01"));
    TSDFileRealDataResult card{};
    std::memcpy(&card, reads()[1].Payload.constData(), 23);
    const TZOR8GroupRealData first = Group(1);
    card.ReadBytes = sizeof(first);
    std::memcpy(card.ReadData, &first, sizeof(first));
    BLL->BLLCmdHandleEvent("COM1", *dtest::BlockFrame(PACKET_REPLY, SD_GET_FILE_DATA,
                                                      dtest::Bytes(card).left(23 + sizeof(first))));
    ASSERT_TRUE(testscope::WaitFor([] { return QFile::exists("Data/Lab/R0R01.csv"); }));
    EXPECT_EQ(SavedIndexes("Data/Lab/R0R01.csv"), (QList<int>{1, 2, 3}));
    EXPECT_EQ(QDir("Data/Lab").entryList({"*.csv"}), QStringList{"R0R01.csv"});
    ASSERT_EQ(frame->ListViewDataMap->topLevelItemCount(), 1);
    EXPECT_EQ(frame->ListViewDataMap->topLevelItem(0)->text(0), "R0R01");
    EXPECT_EQ(frame->ZOR8CSVFileHeadList()->count("R0D01"), 0u);
    EXPECT_EQ(frame->ZOR8CSVFileHeadList()->at("R0R01").FileState, FileState_SAVED);
}

TEST_F(ServiceRealPagesTest, UnpluggedMetersRecordingIsWrittenBeforeItsPageGoes) {
    AddListed(MakeMeter("/dev/hidraw0", "A"));
    AddListed(MakeMeter("/dev/hidraw1", "B"));
    USL->pInitOK();
    ASSERT_NE(Frame(1), nullptr);
    gSystemRunData.IsAutoSave = false;
    Start("/dev/hidraw1", "R0042");
    ASSERT_EQ(Frame(1)->ZOR8CSVFileHeadList()->count("R0042"), 1u);

    USL->OnMainUSBRemoveEvent("/dev/hidraw1");

    EXPECT_EQ(USL->TabControlData(1).FrameMeter, nullptr);
    EXPECT_TRUE(HasLine("R0042", clr::Orange));
    // Live runs are kept under Data/<meter name>/.
    bool written = false;
    for (const QFileInfo& fi : QDir("Data").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QDir(fi.filePath()).exists("R0042.csv")) written = true;
    EXPECT_TRUE(written);
}

TEST_F(ServiceRealPagesTest, SerialMeterWhosePortWentAwayIsClosedLikeAnUnpluggedOne) {
    AddListed(MakeMeter("/dev/ttyS0", "A"));
    AddListed(MakeMeter("/dev/ttyUSB0", "S"));
    USL->pInitOK();
    ASSERT_NE(Frame(1), nullptr);
    gSystemRunData.IsAutoSave = false;
    Start("/dev/ttyUSB0", "R0077");

    USL->OnMainComPortLostEvent("/dev/ttyUSB0");

    EXPECT_EQ(USL->TabControlData(1).FrameMeter, nullptr);
    EXPECT_FALSE(List.ContainsKey("/dev/ttyUSB0"));
    bool written = false;
    for (const QFileInfo& fi : QDir("Data").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QDir(fi.filePath()).exists("R0077.csv")) written = true;
    EXPECT_TRUE(written);
    // A port that no page shows (one being greeted) is not the service layer's to close.
    USL->OnMainComPortLostEvent("/dev/ttyUSB9");
}

TEST_F(ServiceRealPagesTest, AMeterPluggedInAgainOnTheSamePathIsCheckedAndItsRecordingAppended) {
    const QString id = QStringLiteral("/dev/hidraw0");
    AddListed(MakeMeter(id, "Lab"));
    USL->pInitOK();
    TFrameZOR8Meter* frame = Frame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Sent.Of(PUSH_APP_STATE).size(), 1u);
    MeterSendsAppState(id, 0);  // the first check ends
    Start(id, "R0001");
    for (uint32_t i = 1; i <= 3; ++i) MeterSends<TZOR8SendRealData>(id, Pushed(i));

    // Unplugged in the middle of the recording: what arrived is saved.
    USL->OnMainUSBRemoveEvent(id);
    const QString first = QStringLiteral("Data/Lab/R0001.csv");
    EXPECT_EQ(SavedIndexes(first), (QList<int>{1, 2, 3}));

    // Plugged in again; Linux gives it the same path. The meter went on recording.
    Sent.Frames.clear();
    TMeterControl again = MakeMeter(id, "Lab", METER_RUN_MODE_APP, METER_RUN_STATE_ACQUIRING);
    again.ZOR8MeterCurrentState.MeterSubState = METER_SUB_STATE_NORMAL;
    AddListed(again);
    USL->OnMainComDetectEndEvent(id, ComDetectModes::ScanMeter, DetectResults::InitEnd);

    // The same page, checked from the start: ready pushed, then the running recording appended.
    EXPECT_EQ(Frame(0), frame);
    EXPECT_EQ(Sent.Of(PUSH_APP_STATE).size(), 1u);
    MeterSendsAppState(id, 0);
    const auto asked = Sent.Of(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].AddID, ADDTO_TYPE_SD_FILE_INFO);
    TAddToMeterReturnData description{};
    description.AddToDataType = ADDTO_TYPE_SD_FILE_INFO;
    TAddToSDFileInfo& info = description.AddToSDFileInfo;
    StringToMeterText(QStringLiteral("R0001"), info.FileName);
    info.SumGroupNumber = 5;
    info.BeginSampleIndex = 1;
    info.EndSampleIndex = 5;
    info.BuffGroupNumber = 5;
    info.BufBeginSampleIndex = 1;
    MeterSends<TAddToMeterReturnData>(id, description);
    TAddToMeterReturnData buffer{};
    buffer.AddToDataType = ADDTO_TYPE_BUF_DATA;
    buffer.AddToBufData.BuffGroupNumber = 5;
    buffer.AddToBufData.GroupDataLength = 20;
    buffer.AddToBufData.SumDataLength = 100;
    for (uint32_t i = 1; i <= 5; ++i) {
        const TZOR8GroupRealData g = Group(i);
        std::memcpy(buffer.AddToBufData.BufData + (i - 1) * 20, &g, 20);
    }
    MeterSends<TAddToMeterReturnData>(id, buffer);
    for (uint32_t i = 6; i <= 7; ++i) MeterSends<TZOR8SendRealData>(id, Pushed(i));
    EXPECT_EQ(CountLines(QStringLiteral("没有找到数据!")), 0);

    // Ended on the meter: the whole recording is saved beside the part saved at the unplug.
    gSystemRunData.IsAutoSave = true;
    Stop(id, "R0001");
    EXPECT_EQ(SavedIndexes(first), (QList<int>{1, 2, 3}));
    EXPECT_EQ(SavedIndexes(QStringLiteral("Data/Lab/R0001_1.csv")),
              (QList<int>{1, 2, 3, 4, 5, 6, 7}));
}

// Unplugged while a Save As dialog of its page is up, with the dialog's own event loop running:
// for the window's own page (kept for the next meter) and for a page made for the meter.
class UnplugDuringSaveAs : public ServiceRealPagesTest,
                           public ::testing::WithParamInterface<int> {};

TEST_P(UnplugDuringSaveAs, ThePageOutlivesTheDialogAndItsCallerDoesNothingMore) {
    const int record = GetParam();
    const QString ids[] = {QStringLiteral("/dev/hidraw0"), QStringLiteral("/dev/hidraw1")};
    AddListed(MakeMeter(ids[0], "A"));
    AddListed(MakeMeter(ids[1], "B"));
    USL->pInitOK();
    const QString id = USL->TabControlData(record).CommID;
    TMeterControl listed;
    ASSERT_TRUE(List.TryGetValue(id, listed));
    const QString org = MeterTextToString(listed.ZOR8MeterCurrentState.OrgName);
    Start(id, "R0005");
    MeterSends<TZOR8SendRealData>(id, Pushed(1));
    gSystemRunData.IsAutoSave = false;
    Stop(id, "R0005");
    Form.Pc->SetActivePage(Sheet(record));
    ASSERT_EQ(USL->CurrentControlData().CommID, id);
    QPointer<TFrameZOR8Meter> page = Frame(record);

    const QString copy = Tmp.filePath(QStringLiteral("copy.csv"));
    Dialogs.SaveAnswer = copy;
    Dialogs.OnFileDialog = [&] {
        // As a real dialog: its own loop runs, and the removal arrives in it.
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            USL->OnMainUSBRemoveEvent(id);
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
        });
        loop.exec();
    };
    Form.A("ActionSaveAs")->setEnabled(true);
    Form.A("ActionSaveAs")->trigger();

    EXPECT_EQ(Dialogs.SaveDialogs, 1);
    EXPECT_FALSE(QFile::exists(copy));  // the page was gone when the dialog returned
    EXPECT_TRUE(Dialogs.Shown.isEmpty());
    EXPECT_TRUE(USL->TabControlData(record).CommID.isEmpty());
    // Its recording was saved by the unplug.
    EXPECT_EQ(SavedIndexes(QStringLiteral("Data/%1/R0005.csv").arg(org)), QList<int>{1});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (record == 0)
        EXPECT_FALSE(page.isNull());  // the main window's own page stays for the next meter
    else
        EXPECT_TRUE(page.isNull());
}

INSTANTIATE_TEST_SUITE_P(Pages, UnplugDuringSaveAs, ::testing::Values(0, 1));

// Every view of the table is on the meter's page and in its view list, and its tool button brings
// it to the front.
TEST_F(ServiceRealPagesTest, EachViewsButtonBringsItsViewToTheFront) {
    AddListed(MakeMeter("COM1", "Lab"));
    USL->pInitOK();
    Form.Pc->SetActivePage(Sheet(0));
    TFrameZOR8RunDataViews* display = Frame(0)->FrameZOR8RunData1->Display();
    const std::span<const TRunDataViewKind> views = fRunDataViewKinds();
    EXPECT_EQ(display->ViewList().Views().size(), views.size());
    for (const TRunDataViewKind& kind : views) {
        SCOPED_TRACE(kind.Name);
        QToolButton* button = Form.B(fRunDataButtonName(kind).toStdString().c_str());
        button->setEnabled(true);
        button->click();
        QWidget* shown = display->pcRunData->currentWidget();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown, display->fSheetOf(kind.ScreenMode));
        EXPECT_EQ(shown->objectName(), QStringLiteral("TabSheet") + QLatin1String(kind.Name));
        EXPECT_EQ(shown->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    }
}

TEST_F(ServiceRealPagesTest, ColoursSavedInTheDialogStayThroughRecordingsAndConfigurations) {
    const TIniDef oldIni = gIniDef;
    TZOR8ControlUSL* const oldUSL = gZOR8ControlUSL;
    gZOR8ControlUSL = USL.get();
    AddListed(MakeMeter("COM1", "Lab"));
    USL->pInitOK();
    Form.Pc->SetActivePage(Sheet(0));
    TFrameZOR8Meter* frame = Frame(0);

    // Channel 1 is given another colour in the dialog and saved.
    Dialogs.OnExec = [](QDialog* ADialog) {
        if (auto* c = qobject_cast<QColorDialog*>(ADialog)) {
            c->setCurrentColor(QColor(0x12, 0x34, 0x56));
            c->accept();
            return int(QDialog::Accepted);
        }
        if (auto* f = qobject_cast<TFormSetColor*>(ADialog)) {
            f->pShowColors();
            f->PickButton[0]->click();
            f->BtnExit->click();
        }
        return int(QDialog::Accepted);
    };
    Form.A("ActionSetChColor")->setEnabled(true);
    Form.A("ActionSetChColor")->trigger();
    TMeterControl entry;
    ASSERT_TRUE(List.TryGetValue("COM1", entry));
    EXPECT_EQ(entry.ChannelColor[0], 0x123456u);
    EXPECT_EQ(frame->FrameZOR8RunData1->Display()->LineView()->MeterControl().ChannelColor[0],
              0x123456u);

    // A recording starts, the meter pushes its channels: the colour stays.
    Start("COM1", "R0001");
    EXPECT_EQ(frame->FrameZOR8RunData1->Display()->LineView()->MeterControl().ChannelColor[0],
              0x123456u);
    MeterSends<TZOR8ArrayChannelRunConfigData>("COM1", entry.ZOR8ArrayChannelRunConfigData);
    EXPECT_EQ(frame->FrameZOR8RunData1->Display()->LineView()->MeterControl().ChannelColor[0],
              0x123456u);
    ASSERT_TRUE(List.TryGetValue("COM1", entry));
    EXPECT_EQ(entry.ChannelColor[0], 0x123456u);
    gZOR8ControlUSL = oldUSL;
    gIniDef = oldIni;
}

}  // namespace

namespace {

using namespace svctest;

// A dictionary service for the test's life (the program makes one at start-up): the setup
// dialog offers the sampling intervals it lists.
struct TDictScope {
    TDictBLL* Old = gDictBLL;
    TDictBLL Dict;
    TDictScope() {
        Dict.ReloadAllData();
        gDictBLL = &Dict;
    }
    ~TDictScope() { gDictBLL = Old; }
};

// How the meter answers the first block of a setup write.
enum class TAnswer { Acknowledged, Refused, Silent };

class ServiceAcknowledgedWrites : public ServiceRealPagesTest,
                                  public ::testing::WithParamInterface<TAnswer> {};

// The setup dialog writes a new name, sampling interval and parameter sets; what the meter
// acknowledged (through the real dispatcher and reply channel) is what the meter's list entry
// and its page hold afterwards, and nothing of it when the meter refused or never answered.
TEST_P(ServiceAcknowledgedWrites, TheEntryAndThePageHoldWhatTheMeterAcknowledgedOnly) {
    const TAnswer answer = GetParam();
    TDictScope dict;
    USL->SetCommHandle(&Sent.Handle);
    TMeterControl meter = MakeMeter("COM1", "Lab");
    meter.MeterSoftVersion = SENSOR_CAL_PARAM_MIN_SOFT_VERSION;
    meter.SensorCalParamSum.ParamNumber = 1;
    meter.SensorCalParamSum.CalParams[0].ParamValues[1] = 0.25f;
    AddListed(meter);
    USL->pInitOK();
    // The meter answers the first check's notice before anyone opens a dialog.
    MeterSendsAppState("COM1", APP_STATE_READY);
    TFrameZOR8Meter* frame = Frame(0);
    ASSERT_NE(frame, nullptr);
    const uint8_t oldRate = meter.ZOR8MeterCurrentState.SampleRate.SampleRateCode;
    uint8_t newRate = oldRate;
    int written = 0;

    Dialogs.OnExec = [&](QDialog* d) {
        auto* f = dynamic_cast<TFormZOR8Setup*>(d);
        if (!f) return 0;
        BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_EXECUTED, PUSH_APP_STATE, 1));
        TFrameZORGeneral* g = f->Frame()->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("RENAMED"));
        // Another interval than the meter's.
        TRadioGroup* rates = g->rgSampleRate;
        for (int i = 0; i < rates->Count() && newRate == oldRate; ++i) {
            rates->SetItemIndex(i);
            newRate = fGetSelectedChar(rates);
        }
        TSensorCalParamSum sets = meter.SensorCalParamSum;
        sets.CalParams[0].ParamValues[1] = 0.5f;
        f->Frame()->FrameZOR8SensorTempletData1->OnSensorCalParamModify("COM1", sets);
        g->BtnEnter()->click();
        written = int(Sent.Of(COMPANY_NAME).size());
        switch (answer) {
            case TAnswer::Acknowledged: {
                BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_EXECUTED, COMPANY_NAME));
                BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_EXECUTED, ZOR8_SAMPLE_RATE));
                // The meter took the one set: index 0, one set.
                QByteArray head(10, '\0');
                head[0] = 1;
                head[2] = 1;
                BLL->BLLCmdHandleEvent(
                    "COM1", *dtest::BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA, head));
                break;
            }
            case TAnswer::Refused:
                BLL->BLLCmdHandleEvent("COM1", *dtest::NewFrame(PACKET_REFUSED, COMPANY_NAME));
                break;
            case TAnswer::Silent:
                break;
        }
        f->reject();
        return 0;
    };
    Form.A("ActionSetup")->setEnabled(true);
    Form.A("ActionSetup")->trigger();
    ASSERT_EQ(written, 1);
    ASSERT_NE(newRate, oldRate);

    const bool taken = answer == TAnswer::Acknowledged;
    TMeterControl entry;
    ASSERT_TRUE(List.TryGetValue("COM1", entry));
    const TMeterControl* shown[] = {&entry, &frame->FrameZOR8RunData1->MeterControl(),
                                    &frame->MeterControl()};
    for (const TMeterControl* mc : shown) {
        EXPECT_EQ(MeterTextToString(mc->ZOR8MeterCurrentState.OrgName),
                  taken ? QStringLiteral("RENAMED") : QStringLiteral("Lab"));
        EXPECT_EQ(mc->ZOR8MeterCurrentState.SampleRate.SampleRateCode, taken ? newRate : oldRate);
        EXPECT_EQ(Copy(mc->SensorCalParamSum.CalParams[0].ParamValues[1]), taken ? 0.5f : 0.25f);
    }
    EXPECT_EQ(Sheet(0)->Caption(),
              taken ? QStringLiteral("ZOR-8(RENAMED)") : QStringLiteral("ZOR-8(Lab)"));
}

INSTANTIATE_TEST_SUITE_P(Answers, ServiceAcknowledgedWrites,
                         ::testing::Values(TAnswer::Acknowledged, TAnswer::Refused,
                                           TAnswer::Silent),
                         [](const auto& AInfo) {
                             switch (AInfo.param) {
                                 case TAnswer::Acknowledged:
                                     return std::string("Acknowledged");
                                 case TAnswer::Refused:
                                     return std::string("Refused");
                                 default:
                                     return std::string("Silent");
                             }
                         });

}  // namespace
