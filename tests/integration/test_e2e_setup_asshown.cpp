// What the setup dialog shows is what it writes, end to end: the program's main window in this
// process, a simulated meter in strict mode on a pseudo-terminal, Meter > Setup in its real modal
// loop, and what the meter holds afterwards taken from its dump. Each row is a meter or a user
// the earlier rows did not meet: a choice on the trigger page shown again after channel 1 moved,
// a meter without the extended functions, firmware 2.x, a write damaged on its way, a block the
// meter sent shorter than it is.

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uMeterText.h"
#include "untidy_testutil.h"

using namespace e2etest;
using namespace inproc;

namespace {

class E2EAsShown : public untidytest::UntidyMeter {
protected:
    // The simulated meter with AArgs and the state ALines lays over it, and the program.
    void Start(const QStringList& AArgs, const QByteArray& ALines = "# the tidy meter\n") {
        StartMeterAndProgram(StateFile(QStringLiteral("meter.state"), ALines), AArgs);
    }
    // A state file of ALines beside the dumps.
    QString StateFile(const QString& AName, const QByteArray& ALines) {
        const QString path = Dumps.filePath(AName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(ALines) == ALines.size());
        return path;
    }
    // Presses AButton; the status line once the write has ended.
    static QString Write(TFormZOR8Setup& D, QPushButton* AButton) {
        AButton->click();
        TFrameConfig* f = D.Frame();
        EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
        return D.StatusText();
    }
    // Templet 2's serial number typed, saved and written with the templet page's Save To Meter.
    static QString WriteTempletTwoSerial(TFormZOR8Setup& D) {
        D.Frame()->SetCurrentTab(TFrameConfig::tabTemplet);
        TFrameZOR8SensorTempletData* t = D.Frame()->FrameZOR8SensorTempletData1;
        t->OnListItemClick(1);
        t->SensorSNBox()->setEditText(QStringLiteral("TK-77"));
        t->BtnSave()->click();
        return Write(D, t->BtnSaveToMeter());
    }
};

TFrameZOR8ChannelSub* Channel(TFormZOR8Setup& D, int AChannel) {
    return D.Frame()->FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

// Start or Stop chosen on the trigger page, then another templet for channel 1 (the trigger page
// shown again with the row following channel 1): Enter writes the trigger as the page shows it,
// in both directions, and the status says the meter took it.
TEST_F(E2EAsShown, TheTriggerIsArmedOrStoppedAsThePageShowsAtEnter) {
    for (const uint8_t chosen : {1, 0}) {
        SCOPED_TRACE(int(chosen));
        Start({});
        // The meter holds the other state to begin with.
        QString status;
        InSetup([&](TFormZOR8Setup& D) {
            TFrameZORTrigger* t = D.Frame()->FrameZORTrigger1;
            t->rgTriggerControl->Button(fGetItemIndexByChar(t->rgTriggerControl, 1 - chosen))
                ->click();
            status = Write(D, t->BtnEnter());
        });
        ASSERT_EQ(Dump(QStringLiteral("before.state"))
                          .Record<TExtFuncConfigData>(EXT_FUNC_CONFIG_DATA)
                          .TriggerModeData[0]
                          .DefIsValid != 0,
                  chosen == 0)
            << status.toStdString();
        uint8_t shown = 255;
        InSetup([&](TFormZOR8Setup& D) {
            TFrameZORTrigger* t = D.Frame()->FrameZORTrigger1;
            t->rgTriggerControl->Button(fGetItemIndexByChar(t->rgTriggerControl, chosen))->click();
            QComboBox* list = Channel(D, 1)->cbbSelectSensor;
            list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
            shown = fGetSelectedChar(t->rgTriggerControl);
            status = Write(D, D.Frame()->FrameZOR8Channel1->BtnEnter());
        });
        EXPECT_EQ(shown, chosen);
        EXPECT_TRUE(status.startsWith(QStringLiteral("The meter took every setting of this write")))
            << status.toStdString();
        EXPECT_TRUE(status.contains(QStringLiteral("(0xA2)"))) << status.toStdString();
        const TExtFuncConfigData held =
            Dump(QStringLiteral("after.state")).Record<TExtFuncConfigData>(EXT_FUNC_CONFIG_DATA);
        EXPECT_EQ(held.TriggerModeData[0].DefIsValid, chosen);
        App.reset();
        Sim.Stop();
    }
}

// The organisation name written, one of its bytes damaged on the way: the meter stores and
// echoes the damaged name. The status never says the name was written: whether the meter took it
// is not known, it is read back, and the program's record holds what the meter holds.
TEST_F(E2EAsShown, ANameDamagedOnItsWayIsReadBackNotReportedWritten) {
    Start({"--org", "E2E-BEFORE"});
    ASSERT_TRUE(Sim.Control(QStringLiteral("damage-request 4B 2")));
    const auto writeName = [&] {
        QString status;
        InSetup([&](TFormZOR8Setup& D) {
            TFrameZORGeneral* g = D.Frame()->FrameZORGeneral1;
            g->EditCompanyName->setText(QStringLiteral("E2E-NAME"));
            status = Write(D, g->BtnEnter());
        });
        return status;
    };
    const QString status = writeName();
    EXPECT_EQ(status, QStringLiteral("Whether the meter took the organisation name (0x4B) is not "
                                     "known. Read back from the meter: it holds neither what was "
                                     "sent nor what it held before. The meter took none of the "
                                     "settings."));
    EXPECT_TRUE(Sim.LogSoFar().contains(QStringLiteral("damaged on its way: byte 2 45 -> 65")));
    const TZOR8MeterCurrentState held =
        Dump(QStringLiteral("after.state")).Record<TZOR8MeterCurrentState>(METER_RUN_STATE);
    EXPECT_EQ(MeterTextToString(held.OrgName), QStringLiteral("E2e-NAME"));
    EXPECT_TRUE(WaitFor([&] {
        return MeterTextToString(ListRecord(Sim.Path).ZOR8MeterCurrentState.OrgName) ==
               QStringLiteral("E2e-NAME");
    }));
    // Written again, whole, it is taken.
    const QString again = writeName();
    EXPECT_EQ(again, QStringLiteral("The meter took every setting of this write: the "
                                    "organisation name (0x4B)."));
    EXPECT_EQ(MeterTextToString(Dump(QStringLiteral("again.state"))
                                    .Record<TZOR8MeterCurrentState>(METER_RUN_STATE)
                                    .OrgName),
              QStringLiteral("E2E-NAME"));
}

// A meter without the extended functions: the program does not read their block, so Setup offers
// neither the recording nor the trigger page, and a write of channel 1 (whose trigger row would
// follow it on a meter that has them) leaves the meter's block as it was: its manual-stop delay of
// 45 s and its trigger row are not replaced by the program's defaults.
TEST_F(E2EAsShown, AMeterWithoutExtendedFunctionsKeepsItsRecordingAndTriggerSettings) {
    const float delay = 45.0f;
    Start({"--ext", "0"}, "A2@4 " +
                              QByteArray(reinterpret_cast<const char*>(&delay), 4).toHex(' ') +
                              "\nA2@21 04 01 03 01\n");  // an armed over-limit row 0
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    QString status;
    InSetup([&](TFormZOR8Setup& D) {
        TFrameConfig* c = D.Frame();
        EXPECT_FALSE(c->IsTabShown(TFrameConfig::tabRecording));
        EXPECT_FALSE(c->IsTabShown(TFrameConfig::tabTrigger));
        QComboBox* list = Channel(D, 1)->cbbSelectSensor;
        list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
        status = Write(D, c->FrameZOR8Channel1->BtnEnter());
    });
    EXPECT_EQ(status, QStringLiteral("The meter took every setting of this write: the channel "
                                     "configuration (0xA6), the parameter initialisation "
                                     "(0x4E)."));
    EXPECT_FALSE(Sim.LogSoFar().contains(QStringLiteral("EXT_FUNC_CONFIG_DATA")));
    const simstate::TSimState after = Dump(QStringLiteral("after.state"));
    EXPECT_EQ(after.Blocks.at(EXT_FUNC_CONFIG_DATA), before.Blocks.at(EXT_FUNC_CONFIG_DATA));
    // Channel 1 and its slave, channel 2 (the factory sensor's thermocouple), and nothing else.
    for (const std::string& d : simstate::DiffStates(before, after))
        EXPECT_TRUE(d.rfind("A6 ch1.", 0) == 0 || d.rfind("A6 ch2.", 0) == 0) << d;
}

// Firmware 2.x: the program does not read the parameter sets, so the templet page does not offer
// them (the button off, saying why): no set can be added that would not be written, and Save To
// Meter says nothing of sets the meter holds (its two stay).
TEST_F(E2EAsShown, FirmwareBelowThreeOffersNoParameterSets) {
    Start({"--fw", "2.9.9", "--cal-sets", "2"});
    EXPECT_FALSE(Sim.LogSoFar().contains(QStringLiteral("rx read ZOR_8_SENSOR_CAL_PARAM_DATA")));
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    InSetup([&](TFormZOR8Setup& D) {
        D.Frame()->SetCurrentTab(TFrameConfig::tabTemplet);
        TFrameZOR8SensorTempletData* t = D.Frame()->FrameZOR8SensorTempletData1;
        t->OnListItemClick(2);  // the factory sensor's templet
        EXPECT_FALSE(t->BtnSetCalParam()->isEnabled());
        EXPECT_TRUE(
            t->BtnSetCalParam()->toolTip().contains(QStringLiteral("neither read nor "
                                                                   "written")));
    });
    EXPECT_TRUE(simstate::DiffStates(before, Dump(QStringLiteral("after.state"))).empty());
    EXPECT_EQ(before.Record<TSensorCalParamSum>(ZOR_8_SENSOR_CAL_PARAM_DATA).ParamNumber, 2);
}

// The meter answers the display block with 60 of its 72 bytes (its reserved tail never comes):
// Setup says so as it opens; a back light changed is not written, as the write would send zeros
// for the 12 bytes the meter never sent, and the status says why; the meter keeps its block, and
// the program's record marks it short.
TEST_F(E2EAsShown, ADisplayBlockSentShortIsNeverWrittenBackWithZeros) {
    Start({}, "A5@60 0102030405060708090A0B0C\nreply A5 60\n");
    EXPECT_EQ(ListRecord(Sim.Path).ShortBlocks,
              (std::map<uint8_t, uint32_t>{{METER_DISPLAY_CONFIG_DATA, 60}}));
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    QString opened, written;
    InSetup([&](TFormZOR8Setup& D) {
        opened = D.StatusText();
        TFrameZORDisplay* p = D.Frame()->FrameZORDisplay1;
        D.Frame()->SetCurrentTab(TFrameConfig::tabDisplay);
        p->tbBlackLight->setValue((p->tbBlackLight->value() + 3) % 10);
        written = Write(D, p->BtnEnter());
    });
    EXPECT_EQ(opened, QStringLiteral("When it was read, the meter sent only 60 bytes of the "
                                     "display settings (0xA5): the rest is shown as zeros and is "
                                     "never written."));
    EXPECT_TRUE(written.startsWith(
        QStringLiteral("Nothing was written: when it was read, the meter sent only 60 bytes of "
                       "the display settings (0xA5), fewer than it holds; bytes it never sent "
                       "are not written back.")))
        << written.toStdString();
    EXPECT_FALSE(Sim.LogSoFar().contains(QStringLiteral("rx write METER_DISPLAY_CONFIG_DATA")));
    EXPECT_TRUE(simstate::DiffStates(before, Dump(QStringLiteral("after.state"))).empty());
}

// The templet table's head counts three templets, the reply carries two: a serial number typed
// for templet 2 and Save To Meter write nothing (the third templet would go as zeros); the
// meter keeps all three.
TEST_F(E2EAsShown, ATempletTableSentShortIsNeverWrittenBackWithZeros) {
    Start({}, "reply A7 110\n");
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    QString written;
    InSetup([&](TFormZOR8Setup& D) { written = WriteTempletTwoSerial(D); });
    EXPECT_TRUE(written.startsWith(
        QStringLiteral("Nothing was written: when it was read, the meter sent only 110 bytes of "
                       "the sensor templets (0xA7)")))
        << written.toStdString();
    EXPECT_TRUE(simstate::DiffStates(before, Dump(QStringLiteral("after.state"))).empty());
    // Packed fields: their values are copied before the comparison binds them.
    const auto model = before.Record<TZOR8ArraySensorTempletSumData>(ZOR_8_SENSOR_TEMPLET_DATA)
                           .TempletData[2]
                           .SensorModelID;
    EXPECT_EQ(model, FACTORY_SENSOR_MODEL_ID);
}

// A block first sent short, then pushed whole while Setup is open (the meter's firmware now sends
// all of it): the record's mark goes, the page shows the pushed block, and its Enter writes the
// change the user made with the bytes the meter sent; the meter keeps its tail.
TEST_F(E2EAsShown, ADisplayBlockPushedWholeAfterASendShortIsWritten) {
    const QByteArray tail = "A5@60 0102030405060708090A0B0C\n";
    Start({}, tail + "reply A5 60\n");
    const QString whole = StateFile(QStringLiteral("whole.state"), tail);
    simstate::TSimState before;
    QString written;
    InSetup([&](TFormZOR8Setup& D) {
        ASSERT_TRUE(Sim.Control(QStringLiteral("load-state ") + whole));
        before = Dump(QStringLiteral("before.state"));
        ASSERT_TRUE(Sim.Control(QStringLiteral("push-config A5")));
        ASSERT_TRUE(WaitFor([&] { return ListRecord(Sim.Path).ShortBlocks.empty(); }, 10000));
        TFrameZORDisplay* p = D.Frame()->FrameZORDisplay1;
        D.Frame()->SetCurrentTab(TFrameConfig::tabDisplay);
        p->tbBlackLight->setValue((p->tbBlackLight->value() + 3) % 10);
        written = Write(D, p->BtnEnter());
    });
    // Nor is the block told as sent short any longer.
    EXPECT_FALSE(written.contains(QStringLiteral("sent only"))) << written.toStdString();
    const simstate::TSimState after = Dump(QStringLiteral("after.state"));
    EXPECT_EQ(simstate::DiffStates(before, after), (std::set<std::string>{"A5.BlackLight"}));
    EXPECT_EQ(after.Blocks.at(METER_DISPLAY_CONFIG_DATA).mid(60),
              QByteArray::fromHex("0102030405060708090A0B0C"));
}

// The templet table sent short, then pushed whole while Setup is open: the templet page's own
// Save To Meter writes the serial number typed, and the meter holds it.
TEST_F(E2EAsShown, ATempletTablePushedWholeAfterASendShortIsWrittenFromItsPage) {
    Start({}, "reply A7 110\n");
    const QString whole = StateFile(QStringLiteral("whole.state"), "# the tidy meter\n");
    QString written;
    InSetup([&](TFormZOR8Setup& D) {
        ASSERT_TRUE(Sim.Control(QStringLiteral("load-state ") + whole));
        ASSERT_TRUE(Sim.Control(QStringLiteral("push-config A7")));
        ASSERT_TRUE(WaitFor([&] { return ListRecord(Sim.Path).ShortBlocks.empty(); }, 10000));
        written = WriteTempletTwoSerial(D);
    });
    EXPECT_FALSE(written.contains(QStringLiteral("Nothing was written"))) << written.toStdString();
    const TZOR8ArraySensorTempletSumData held =
        Dump(QStringLiteral("after.state"))
            .Record<TZOR8ArraySensorTempletSumData>(ZOR_8_SENSOR_TEMPLET_DATA);
    EXPECT_EQ(MeterTextToString(held.TempletData[1].SensorSN), QStringLiteral("TK-77"));
    const auto model = held.TempletData[2].SensorModelID;
    EXPECT_EQ(model, FACTORY_SENSOR_MODEL_ID);
}

}  // namespace
