// One meter record per page: frames the meter sends reach the page through the real frame layer,
// dispatcher and session, and every view of the page (curves, channel charts, digits, grid)
// shows what the page's record holds then, read from that one record.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <type_traits>
#include <vector>

#include "meterrecord_testutil.h"
#include "runframe_testutil.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uMeterSession.h"
#include "uProtocolDef.h"
#include "uZOR8MeterBLL.h"

using namespace runframe_test;

namespace {

template <class T>
QByteArray Bytes(const T& ARecord) {
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&ARecord), int(sizeof(T)));
}

QString UnitText(uint8_t AUnitClass) {
    const TUnitClassLabelData* d = fFindUnitClassLabelData(AUnitClass);
    return d ? d->UnitLabel1 + d->UnitLabel2 + d->UnitLabel3 : QString();
}

QString Joined(const QLabel* A1, const QLabel* A2, const QLabel* A3) {
    return A1->text() + A2->text() + A3->text();
}

class PageRecord : public TRunFrameTest {
protected:
    void SetUp() override {
        TRunFrameTest::SetUp();
        TMeterControl mc = MakeMeter();
        mc.MeterModel = METER_MODEL_ZOR8;
        mc.ZOR8FactoryData.MeterModel = METER_MODEL_ZOR8;
        mc.ZOR8FactoryData.ChannelNumber = 8;
        mc.AppRunState = AppRunStates::Ready;
        // Channel 2's temperature sensor comes from one of the meter's templets.
        mc.ZOR8ArrayChannelRunConfigData[1].SensorTempletNo = 2;

        // As the service layer opens a meter's page.
        Page = std::make_unique<TFrameZOR8Meter>();
        Page->SetOnShowDebugMsg(Logger());
        Page->pListen(ListMeter(mc));
        Page->pInit();
        Page->SetMeterControl(mc);
    }
    void TearDown() override {
        Page.reset();
        TRunFrameTest::TearDown();
    }

    // A frame as the meter sends it, through the frame layer.
    void Receive(uint8_t AType, uint8_t ACmd, const QByteArray& APayload) {
        const QByteArray f =
            fBuildFrame(AType, ACmd, 0, APayload.constData(), size_t(APayload.size()));
        FCommHandle->OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(f.constData()),
                                              int(f.size()), kCommID);
        QCoreApplication::sendPostedEvents();
    }
    const TMeterControl& Listed() const { return *List.Find(kCommID); }
    TFrameZOR8RunData& Frame() const { return *Page->FrameZOR8RunData1; }

    // Every view and channel view of the page reads the page's record itself.
    void ExpectNoCopies() const {
        const TMeterControl* record = &Page->MeterControl();
        EXPECT_EQ(&Frame().MeterControl(), record);
        EXPECT_EQ(&Frame().Display()->LineView()->MeterControl(), record);
        EXPECT_EQ(&Frame().Display()->DigitView()->MeterControl(), record);
        EXPECT_EQ(&Frame().Display()->GridView()->MeterControl(), record);
        for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(
                &Frame().Display()->LineView()->FChannelLineComponent[c].FrameSub->MeterControl(),
                record);
            EXPECT_EQ(&Frame().Display()->DigitView()->FChannelDigitComponent[c]->MeterControl(),
                      record);
        }
    }

    std::unique_ptr<TFrameZOR8Meter> Page;
};

TEST_F(PageRecord, ChannelsTheMeterReconfiguresShowInEveryView) {
    // Channel 3 had no sensor; the meter now has a heat-flux sensor on it.
    const TFrameZOR8RunDataLineSub* sub =
        Frame().Display()->LineView()->FChannelLineComponent[2].FrameSub;
    const TFrameZOR8RunDataDigitSub* tile =
        Frame().Display()->DigitView()->FChannelDigitComponent[2];
    ASSERT_EQ(tile->PanelSensorName->text(), QStringLiteral("No Sensor"));
    TZOR8ArrayChannelRunConfigData config = Listed().ZOR8ArrayChannelRunConfigData;
    TZOR8ChannelRunConfigData& ch = config[2];
    ch.SensorTypeID = sensortype::HeatFlux;
    ch.SensorTempletNo = 1;
    StringToMeterText(QStringLiteral("HF-NEW"), ch.SensorModuleName);
    StringToMeterText(QStringLiteral("X9"), ch.SensorSN);

    Receive(PACKET_PUSH, ZOR_8_RUN_CONFIG_DATA, Bytes(config));

    EXPECT_EQ(Bytes(Page->MeterControl().ZOR8ArrayChannelRunConfigData),
              Bytes(Listed().ZOR8ArrayChannelRunConfigData));
    const QString title = QStringLiteral("HF-NEW(X9)");
    const QString typeName = fGetSensorTypeName(gSystemRunData.LanguageID, sensortype::HeatFlux);
    EXPECT_EQ(Frame().Display()->LineView()->FChannelLineComponent[2].cbModelName->text(), title);
    EXPECT_EQ(sub->PanelSensorModel->text(), QStringLiteral("HF-NEW"));
    EXPECT_EQ(sub->PanelSensorType->text(), typeName);
    EXPECT_EQ(Joined(sub->LabelUnit1, sub->LabelUnit2, sub->LabelUnit3), UnitText(UnitClass::kWm2));
    EXPECT_EQ(tile->PanelSensorName->text(), title);
    // Sample number and time, then value, unit and flag per channel.
    EXPECT_EQ(Frame().Display()->GridView()->Model->Captions().value(2 + 3 * 2),
              fGetSensorTypeShortName(gSystemRunData.LanguageID, sensortype::HeatFlux) +
                  QStringLiteral("3"));
    ExpectNoCopies();
}

TEST_F(PageRecord, AChannelTheMeterRetypesHasItsNewUnitInEveryViewAndInTheNextSamples) {
    // Channel 2 measured temperature (shown in degrees F); the meter now measures a voltage signal
    // on it.
    const TFrameZOR8RunDataLineSub* sub =
        Frame().Display()->LineView()->FChannelLineComponent[1].FrameSub;
    ASSERT_EQ(Joined(sub->LabelUnit1, sub->LabelUnit2, sub->LabelUnit3), UnitText(UnitClass::DegF));
    TZOR8ArrayChannelRunConfigData config = Listed().ZOR8ArrayChannelRunConfigData;
    config[1].SensorTypeID = sensortype::Unknown;
    config[1].SettingUnitClass = UnitClass::mV;

    Receive(PACKET_PUSH, ZOR_8_RUN_CONFIG_DATA, Bytes(config));

    const QString mV = UnitText(UnitClass::mV);
    ASSERT_FALSE(mV.isEmpty());
    EXPECT_EQ(Joined(sub->LabelUnit1, sub->LabelUnit2, sub->LabelUnit3), mV);
    ExpectNoCopies();

    // A recording now shows channel 2 in the new unit, in the digits and in the grid, as the
    // samples are read with the record the views were laid out from.
    Receive(PACKET_PUSH, ZOR8_START_REAL_DATA, Bytes(MakeStart(QStringLiteral("R0001"))));
    Receive(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, Bytes(MakeFullSample(0)));
    ASSERT_EQ(Frame().Display()->GridView()->Model->rowCount(), 1);
    const TFrameZOR8RunDataDigitSub* tile =
        Frame().Display()->DigitView()->FChannelDigitComponent[1];
    // The digits show the sample when the view list has its views draw.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Frame().Display()->DigitView()->ShownSampleNo() == 1; }, 5000));
    EXPECT_EQ(Joined(tile->LabelUnit1, tile->LabelUnit2, tile->LabelUnit3), mV);
    EXPECT_EQ(Frame().Display()->GridView()->Model->fRowTexts(0).ColStr[1].shortUnitName, mV);
    EXPECT_EQ(Frame().Display()->GridView()->Model->Captions().value(2 + 3 * 1),
              fGetSensorTypeShortName(gSystemRunData.LanguageID, sensortype::Unknown) +
                  QStringLiteral("2"));
}

TEST_F(PageRecord, ThePageShowsTheListedRecordThatOnlyItsSessionWrites) {
    std::vector<uint8_t> runStates;  // as the page tells the service layer
    Page->SetUSLMeterRunStateRequest(
        [&](const QString&, uint8_t, uint8_t AState, uint8_t) { runStates.push_back(AState); });
    EXPECT_EQ(&Page->MeterControl(), List.Find(kCommID));
    ExpectNoCopies();

    TMeterGPSData gps{};
    gps.IsValid = 1;
    gps.LatitudeValue = 48.5f;
    gps.LongitudeValue = 7.25f;
    TMeterDisplayConfigData display = Listed().MeterDisplayConfigData;
    display.BlackLight = 7;
    TZOR8MeterCurrentState pushed = Listed().ZOR8MeterCurrentState;
    pushed.MeterRunState = METER_RUN_STATE_OTHER;
    struct TCase {
        const char* Name;
        uint8_t Cmd;
        QByteArray Payload;
        std::function<bool(const TMeterControl&)> Holds;
        uint8_t RunState;  // the page's last run-state request; 0xFF: none raised
    };
    const TCase cases[] = {
        {"gps", CMD_CHAR_GPS_DATA, Bytes(gps),
         [](const TMeterControl& m) { return m.MeterGPSData.LatitudeValue == 48.5f; }, 0xFF},
        {"display", METER_DISPLAY_CONFIG_DATA, Bytes(display),
         [](const TMeterControl& m) { return m.MeterDisplayConfigData.BlackLight == 7; }, 0xFF},
        {"pushed state", METER_RUN_STATE, Bytes(pushed),
         [](const TMeterControl& m) {
             return m.ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_OTHER;
         },
         METER_RUN_STATE_OTHER},
        {"start", ZOR8_START_REAL_DATA, Bytes(MakeStart(QStringLiteral("R0001"))),
         [](const TMeterControl& m) {
             return m.ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_ACQUIRING &&
                    m.ZOR8MeterCurrentState.MeterSubState == METER_SUB_STATE_NORMAL;
         },
         METER_RUN_STATE_ACQUIRING},
        {"stop", ZOR8_STOP_REAL_DATA, Bytes(MakeStop(QStringLiteral("R0001"))),
         [](const TMeterControl& m) {
             return m.ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_READY;
         },
         METER_RUN_STATE_READY},
        // A sample while the record says ready: the meter acquires after all.
        {"sample", ZOR8_PUSH_REAL_DATA, Bytes(MakeFullSample(0)),
         [](const TMeterControl& m) {
             return m.ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_ACQUIRING;
         },
         METER_RUN_STATE_ACQUIRING},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        runStates.clear();
        Receive(PACKET_PUSH, c.Cmd, c.Payload);
        EXPECT_TRUE(c.Holds(Listed()));
        EXPECT_EQ(&Page->MeterControl(), List.Find(kCommID));
        if (c.RunState == 0xFF) {
            EXPECT_TRUE(runStates.empty());
        } else {
            ASSERT_FALSE(runStates.empty());
            EXPECT_EQ(runStates.back(), c.RunState);
        }
    }
    ExpectNoCopies();

    // The meter leaves: the page keeps showing what its record last held, as its own.
    Page->pListen(nullptr);
    Sessions.pClose(kCommID);
    ASSERT_TRUE(TMeterRecordTestPeer::Remove(List, kCommID));
    // Copies: the fields of the packed records are not aligned for a reference.
    EXPECT_EQ(float(Page->MeterControl().MeterGPSData.LatitudeValue), 48.5f);
    EXPECT_EQ(int32_t(Page->MeterControl().MeterDisplayConfigData.BlackLight), 7);
    EXPECT_EQ(Page->CommID(), kCommID);
    ExpectNoCopies();
}

TEST_F(PageRecord, APageWithoutSessionShowsItsOwnRecordAndItsFilesRecord) {
    // The CSV page: no meter, no session; its record is the frame's own.
    TFrameZOR8Meter csvPage;
    csvPage.pInit();
    TMeterControl csv = DefaultMeterControl();
    csv.CommID = QStringLiteral("CsvFile");
    csv.CommType = 10;
    csv.MeterModel = 0;
    csvPage.SetMeterControl(csv);
    EXPECT_EQ(csvPage.CommID(), QStringLiteral("CsvFile"));
    EXPECT_EQ(&csvPage.MeterControl(), &csvPage.FrameZOR8RunData1->MeterControl());
    EXPECT_EQ(&csvPage.FrameZOR8RunData1->Display()->LineView()->MeterControl(),
              &csvPage.MeterControl());

    // A file recorded on the meter's page, opened on the CSV page: the views show the file's
    // channels, not the CSV page's record.
    gSystemRunData.IsAutoSave = true;
    Receive(PACKET_PUSH, ZOR8_START_REAL_DATA, Bytes(MakeStart(QStringLiteral("R0001"))));
    for (uint32_t i = 0; i < 3; ++i)
        Receive(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, Bytes(MakeFullSample(i)));
    Receive(PACKET_PUSH, ZOR8_STOP_REAL_DATA, Bytes(MakeStop(QStringLiteral("R0001"))));
    const QString path = DataPath(QStringLiteral("Data/Lab1/R0001.csv"));
    ASSERT_TRUE(QFile::exists(path));
    FPrompter.OpenAnswer = path;
    csvPage.pOnActionOpenExecute();
    ASSERT_EQ(csvPage.ListViewDataMap->topLevelItemCount(), 1);
    csvPage.ListViewDataMap->topLevelItem(0)->setSelected(true);
    TFrameZOR8RunData& f = *csvPage.FrameZOR8RunData1;
    EXPECT_EQ(f.Display()->GridView()->Model->rowCount(), 3);
    EXPECT_EQ(f.Display()->GridView()->Model->Captions().value(2),
              fGetSensorTypeShortName(gSystemRunData.LanguageID, sensortype::HeatFlux) +
                  QStringLiteral("1"));
    const TFrameZOR8RunDataLineSub* sub =
        f.Display()->LineView()->FChannelLineComponent[1].FrameSub;
    EXPECT_EQ(Joined(sub->LabelUnit1, sub->LabelUnit2, sub->LabelUnit3), UnitText(UnitClass::DegF));
    EXPECT_EQ(MeterTextToString(csvPage.MeterControl().ZOR8MeterCurrentState.OrgName),
              MeterTextToString(csv.ZOR8MeterCurrentState.OrgName));
}

}  // namespace
