// The setup dialog offscreen with a meter that answers through a reply channel: what it says to
// the meter on opening and closing, whole writes in the order of the sets, a refusal that stops
// the chain with its step, Enter off while a chain runs, a refused alarm limit, the library
// page's own library write, and every control named in English and Chinese. With ZOR8_SETUP_SHOTS
// set to a folder, a picture of every page is saved there in both languages.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <algorithm>

#include "accepted_testutil.h"
#include "packed_testutil.h"
#include "queuedmeter_testutil.h"
#include "setup_testutil.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uUICommonFunc.h"

using namespace setuptest;

namespace {

// A meter behind a reply channel: each set is acknowledged (or refused at the Nth set) after the
// send has returned, as a link does; the free-space read is answered.
class TFakeMeter : public TQueuedMeter {
public:
    TReplyChannel& Channel;
    int RefuseSetNumber = 0;
    int Sets = 0;

    explicit TFakeMeter(TReplyChannel& AChannel) : Channel(AChannel) {}

    TChainSendFunc Func(QObject* AContext) { return ChannelSender(Channel, kMeter, AContext); }
    PFrame Reply(const TChainRequest& AReq) override {
        if (AReq.DataType == PACKET_READ && AReq.CmdChar == SD_BASE_DATA) {
            const uint32_t space[2] = {4000000000u, 4000000u};
            return BlockFrame(PACKET_REPLY, SD_BASE_DATA,
                              QByteArray(reinterpret_cast<const char*>(space), 8), 1);
        }
        if (AReq.DataType != PACKET_WRITE) return nullptr;
        if (AReq.CmdChar == PUSH_APP_STATE)
            return NewFrame(PACKET_EXECUTED, AReq.CmdChar, AReq.AddDataID);
        if (++Sets == RefuseSetNumber) return NewFrame(PACKET_REFUSED, AReq.CmdChar);
        return Ack(AReq);
    }
    std::vector<uint8_t> SetCommands() const {
        std::vector<uint8_t> out;
        for (const TChainRequest& r : Sent)
            if (r.DataType == PACKET_WRITE && r.CmdChar != PUSH_APP_STATE) out.push_back(r.CmdChar);
        return out;
    }
};

class FormSetupTest : public ::testing::Test {
protected:
    std::unique_ptr<TSetupEnv> Env = std::make_unique<TSetupEnv>();
    TReplyChannel Channel;
    TFakeMeter Meter{Channel};
    QObject Context;  // the fake meter answers as long as the test runs, not the dialog
    TMeterControl Record = SetupMeter();
    // The dialog's parent, as the main window is: what of a closed dialog's conversation with
    // the meter is still waiting for answers when the test ends goes with it, before the meter.
    QWidget Host;
    std::unique_ptr<TFormZOR8Setup> Form;
    std::vector<QString> Events;
    TMeterControl Held;  // the program's record: Record when the dialog opens
    TAcceptedInto Program{&Held};

    void Open() {
        Held = Record;
        Form = std::make_unique<TFormZOR8Setup>(&Host, Record, &Channel);
        Form->SetSendFunc(Meter.Func(&Context));
        Form->Frame()->Chain()->FTimeoutMs = 2000;
        // The program's record of the meter, which the dialog shows and its writes reach.
        Form->SetMeterRecord([this] { return &Held; });
        Form->SetAcceptedBlocks(&Program);
        Program.OnTold = [this](uint8_t ACmd, const TMeterMirror&) {
            const TZOR8MeterCurrentState& st = Held.ZOR8MeterCurrentState;
            if (ACmd == COMPANY_NAME) Events.push_back("ID " + MeterTextToString(st.OrgName));
            if (ACmd == ZOR8_SAMPLE_RATE)
                Events.push_back(QStringLiteral("rate %1").arg(st.SampleRate.SampleRateCode));
            if (ACmd == ZOR_8_RUN_CONFIG_DATA)
                Events.push_back(
                    QStringLiteral("channels %1")
                        .arg(double(Held.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit)));
            if (ACmd == METER_DISPLAY_CONFIG_DATA)
                Events.push_back(
                    QStringLiteral("display %1").arg(Held.MeterDisplayConfigData.BlackLight));
            if (ACmd == METER_SENSOR_LIB_DATA)
                Events.push_back(
                    QStringLiteral("library %1").arg(Held.SensorModelLibSumData.ModelLibNum));
        };
        Form->pInit();
        Form->pSetMeterControl(Record);
        Form->show();
        // Nothing is written before the meter has answered the dialog's announcement.
        EXPECT_TRUE(F()->IsWriting());
        EXPECT_FALSE(F()->FrameZORGeneral1->BtnEnter()->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !F()->IsWriting(); }, 5000));
    }
    TFrameConfig* F() const { return Form->Frame(); }
    TFrameZOR8ChannelSub* Sub(int AChannel) const {
        return F()->FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
    }
    // The sampling interval of code ACode chosen on the general page.
    void ChooseInterval(uint8_t ACode) const {
        TRadioGroup* g = F()->FrameZORGeneral1->rgSampleRate;
        g->Button(fGetItemIndexByChar(g, ACode))->click();
    }
    void WaitChain() {
        QSignalSpy done(F()->Chain(), &TRequestChain::Finished);
        if (F()->Chain()->IsRunning()) ASSERT_TRUE(done.wait(5000));
    }
    static std::vector<uint8_t> Cmds(std::initializer_list<int> A) {
        return std::vector<uint8_t>(A.begin(), A.end());
    }
};

TEST_F(FormSetupTest, OpeningAnnouncesTheDialogAndShowsTheFreeSpace) {
    Open();
    ASSERT_GE(Meter.Sent.size(), 2u);
    const TChainRequest& space = Meter.Sent[0];
    EXPECT_EQ(space.DataType, PACKET_READ);
    EXPECT_EQ(space.CmdChar, SD_BASE_DATA);
    EXPECT_EQ(space.AddDataID, 1);
    EXPECT_EQ(space.Payload, QByteArray(1, '\1') + QByteArray(16, '\0'));
    EXPECT_EQ(Meter.Sent[1].CmdChar, PUSH_APP_STATE);
    EXPECT_EQ(Meter.Sent[1].AddDataID, 1);
    QTRY_COMPARE(F()->FrameZORGeneral1->PanelHRemainBytes->text(), QStringLiteral("4000000"));
    EXPECT_EQ(F()->FrameZORGeneral1->PanelRemainTime->text(), QStringLiteral("0D20H12M"));
    Form->BtnExit()->click();
    EXPECT_EQ(Meter.Sent.back().CmdChar, PUSH_APP_STATE);
    EXPECT_EQ(Meter.Sent.back().AddDataID, 0);
    // The meter's answer to it ends the conversation: nothing hears the meter any more.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Channel.ListenerCount() == 0; }, 5000));
}

TEST_F(FormSetupTest, TheGeneralPageWritesTheNameFirstAndEachBlockIsAnnouncedWhenAcknowledged) {
    Open();
    F()->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("NEW-LAB"));
    ChooseInterval(4);
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
    F()->FrameZORGeneral1->BtnEnter()->click();
    // While the chain runs no page can start another write.
    EXPECT_FALSE(F()->FrameZOR8Channel1->BtnEnter()->isEnabled());
    EXPECT_FALSE(F()->FrameZORDisplay1->BtnEnter()->isEnabled());
    F()->OnBtnClick(setupbtn::EnterDisplay);
    EXPECT_TRUE(Events.empty());
    WaitChain();
    EXPECT_EQ(Meter.SetCommands(), Cmds({0x4B, 0x2D, 0xA6, 0x4E}));
    EXPECT_EQ(Events, (std::vector<QString>{"ID NEW-LAB", "rate 4", "channels 12.5"}));
    EXPECT_EQ(F()->OrgnizationName(), QStringLiteral("NEW-LAB"));
    EXPECT_TRUE(F()->FrameZOR8Channel1->BtnEnter()->isEnabled());
    EXPECT_FALSE(Form->StatusText().isEmpty());
    // The name, the interval and the channels are the meter's now: nothing is left to write.
    Meter.Sent.clear();
    F()->FrameZORGeneral1->BtnEnter()->click();
    WaitChain();
    EXPECT_TRUE(Meter.SetCommands().empty());
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("Nothing was written: the meter holds every setting as shown."));
}

TEST_F(FormSetupTest, ARefusalAtStepThreeStopsTheChainWithItsStepAndTheDialogStaysUsable) {
    Open();
    Meter.RefuseSetNumber = 3;
    F()->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("OTHER"));
    ChooseInterval(4);
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
    F()->FrameZORGeneral1->BtnEnter()->click();
    WaitChain();
    EXPECT_EQ(Meter.SetCommands(), Cmds({0x4B, 0x2D, 0xA6}));
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("The meter refused the channel configuration (0xA6). Written: the "
                             "organisation name (0x4B), the sampling interval (0x2D). Not sent: "
                             "the parameter initialisation (0x4E)."));
    EXPECT_EQ(F()->FrameZOR8SensorTempletData1->WriteStatePanel()->text(), Form->StatusText());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(F()->FrameZORGeneral1->BtnEnter()->isEnabled());
    EXPECT_EQ(Events, (std::vector<QString>{"ID OTHER", "rate 4"}));
}

// Types and parameter sets changed: both go, with the templets and channels that follow the
// types, and the trigger row that follows channel 1; once taken, none goes again.
TEST_F(FormSetupTest, ChangedTypesAndParameterSetsAreBothWrittenOnce) {
    Open();
    TFrameZORGeneral* g = F()->FrameZORGeneral1;
    g->cbbSensorType->setCurrentIndex(fGetItemIndexByChar(g->cbbSensorType, sensortype::HeatFlux));
    g->cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(g->cbbUnitClass, UnitClass::BTUft2h));
    TFrameZOR8SensorTempletData* templets = F()->FrameZOR8SensorTempletData1;
    TSensorCalParamSum sets = Record.SensorCalParamSum;
    sets.CalParams[0].ParamValues[1] = 0.5f;
    templets->OnSensorCalParamModify(kMeter, sets);  // as the parameter dialog saves them
    ASSERT_TRUE(F()->SensorTypeIsChanged());
    ASSERT_TRUE(F()->SensorCalParamsIsChanged());
    templets->BtnSaveToMeter()->click();
    WaitChain();
    EXPECT_EQ(Meter.SetCommands(), Cmds({0xAB, 0xAA, 0xA7, 0xA6, 0xA2}));
    EXPECT_FALSE(F()->SensorTypeIsChanged());
    EXPECT_FALSE(F()->SensorCalParamsIsChanged());
    Meter.Sent.clear();
    F()->FrameZOR8Channel1->BtnEnter()->click();
    WaitChain();
    EXPECT_TRUE(Meter.SetCommands().empty());
}

TEST_F(FormSetupTest, AnEmptyAlarmLimitStopsTheWriteBeforeAnythingIsSent) {
    Open();
    const size_t before = Meter.Sent.size();
    Sub(2)->EditAlarmUpLimit->clear();
    F()->FrameZOR8Channel1->BtnEnter()->click();
    EXPECT_FALSE(F()->Chain()->IsRunning());
    EXPECT_EQ(Meter.Sent.size(), before);
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("Nothing was written: Channel 2 - Alarm Upper Limit: \"\" ?"));
    EXPECT_EQ(F()->CurrentTab(), TFrameConfig::tabZOR8Channels);
    EXPECT_EQ(F()->FrameZOR8Channel1->pcChannels->currentWidget(), Sub(2));
}

TEST_F(FormSetupTest, TheDisplayIsWrittenAloneAndAnnouncedWhenAcknowledged) {
    Open();
    F()->FrameZORDisplay1->tbBlackLight->setValue(9);
    F()->FrameZORDisplay1->BtnEnter()->click();
    WaitChain();
    EXPECT_EQ(Meter.SetCommands(), Cmds({0xA5, 0x4E}));
    EXPECT_EQ(Events, std::vector<QString>{"display 9"});
}

// A library saved in the library dialog is written at once by the templet page; no whole write
// starts beside it, and the frame and the program take the library when the meter acknowledged it.
TEST_F(FormSetupTest, TheLibraryIsWrittenAloneAndReachesTheFrameWhenAcknowledged) {
    Open();
    const size_t before = Meter.Sent.size();
    TSensorModelLibSumData lib = Record.SensorModelLibSumData;
    lib.ModelLibNum = 2;
    F()->FrameZOR8SensorTempletData1->OnSensorModelLibModify(kMeter, lib);
    ASSERT_TRUE(F()->TempletChain()->IsRunning());
    EXPECT_FALSE(F()->FrameZORGeneral1->BtnEnter()->isEnabled());
    EXPECT_FALSE(F()->FrameZOR8SensorTempletData1->BtnViewModel()->isEnabled());
    // "Save To Meter" starts no whole write while the library is being written.
    F()->FrameZOR8SensorTempletData1->OnBtnSaveToMeterClick();
    EXPECT_FALSE(F()->Chain()->IsRunning());
    EXPECT_TRUE(Form->StatusText().contains(QStringLiteral("under way")));
    EXPECT_TRUE(Events.empty());
    QSignalSpy done(F()->TempletChain(), &TRequestChain::Finished);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(F()->TempletChain()->State(), TChainState::Done);
    EXPECT_EQ(Meter.SetCommands(), Cmds({0xA8}));
    EXPECT_EQ(Meter.Sent.size(), before + 1);
    EXPECT_EQ(Copy(F()->MeterControl().SensorModelLibSumData.ModelLibNum), 2);
    EXPECT_EQ(Events, std::vector<QString>{"library 2"});
    EXPECT_TRUE(F()->FrameZORGeneral1->BtnEnter()->isEnabled());
}

// Exit while a set waits for its answer: nothing more is sent, the dialog says what was not
// written, and the meter hears that the host is ready only after that set's answer, which still
// reaches the program after the dialog has gone.
TEST_F(FormSetupTest, ClosingDuringAWriteWaitsForTheSetInFlightBeforeTellingTheMeter) {
    Open();
    Meter.Hold = true;
    ChooseInterval(4);
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
    F()->FrameZOR8Channel1->BtnEnter()->click();
    ASSERT_EQ(Meter.Sent.back().CmdChar, ZOR8_SAMPLE_RATE);
    const TChainRequest inFlight = Meter.Sent.back();
    const size_t sent = Meter.Sent.size();
    Form->BtnExit()->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("The dialog closed before the meter answered the sampling interval "
                             "(0x2D); its answer is still taken when it comes. The meter took "
                             "none of the settings. Not sent: the channel configuration (0xA6), "
                             "the parameter initialisation (0x4E)."));
    EXPECT_EQ(Meter.Sent.size(), sent);  // not even the host's ready state yet
    Form.reset();
    Channel.Offer(kMeter, *Ack(inFlight));
    EXPECT_EQ(Events, std::vector<QString>{"rate 4"});
    ASSERT_EQ(Meter.Sent.size(), sent + 1);
    EXPECT_EQ(Meter.Sent.back().CmdChar, PUSH_APP_STATE);
    EXPECT_EQ(Meter.Sent.back().AddDataID, 0);
    // The conversation ends with the meter's answer to that notice: then nothing hears the meter
    // any more, and what waited for the answers is gone.
    EXPECT_EQ(Channel.ListenerCount(), 1);
    Channel.Offer(kMeter, *NewFrame(PACKET_EXECUTED, PUSH_APP_STATE, 0));
    EXPECT_EQ(Channel.ListenerCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(FormSetupTest, ASetInFlightThatIsNeverAnsweredEndsByItsTimeOutWithoutAResend) {
    Open();
    Meter.Hold = true;
    Form->pSetTimeouts(50, 3);
    F()->FrameZORDisplay1->tbBlackLight->setValue(3);
    F()->FrameZORDisplay1->BtnEnter()->click();
    ASSERT_EQ(Meter.Sent.back().CmdChar, METER_DISPLAY_CONFIG_DATA);
    Form->BtnExit()->click();
    Form.reset();
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return Meter.Sent.back().CmdChar == PUSH_APP_STATE; }, 5000));
    EXPECT_EQ(Meter.Sent.back().AddDataID, 0);
    EXPECT_EQ(std::count_if(
                  Meter.Sent.begin(), Meter.Sent.end(),
                  [](const TChainRequest& R) { return R.CmdChar == METER_DISPLAY_CONFIG_DATA; }),
              1);
    EXPECT_TRUE(Events.empty());
    // The notice too goes unanswered: its time-out ends the conversation.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Channel.ListenerCount() == 0; }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An unplugged meter closes the dialog at once: it is told nothing more, and the dialog says
// what the meter took before it went.
TEST_F(FormSetupTest, AMeterThatGoesAwayDuringAWriteIsToldNothingMore) {
    Open();
    F()->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("GONE-LAB"));
    ChooseInterval(4);
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
    Meter.Hold = true;
    F()->FrameZORGeneral1->BtnEnter()->click();
    Channel.Offer(kMeter, *Ack(Meter.Sent.back()));  // the name is taken
    ASSERT_EQ(Meter.Sent.back().CmdChar, ZOR8_SAMPLE_RATE);
    const size_t sent = Meter.Sent.size();
    Form->pMeterGone(QStringLiteral("The meter was unplugged."));
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->StatusText(),
              QStringLiteral("The meter was unplugged.\nThe meter went away before it answered "
                             "the sampling interval (0x2D). Written: the organisation name "
                             "(0x4B). Not sent: the channel configuration (0xA6), the parameter "
                             "initialisation (0x4E)."));
    Form.reset();
    QTest::qWait(50);
    EXPECT_EQ(Meter.Sent.size(), sent);
    EXPECT_EQ(Events, std::vector<QString>{"ID GONE-LAB"});
}

// A library the meter refused stays offered for writing, and the next whole write sends it
// first, so that no templet names a model the meter does not hold.
TEST_F(FormSetupTest, ARefusedLibraryIsOfferedAgainAndHeadsTheNextWrite) {
    Open();
    TFrameZOR8SensorTempletData* t = F()->FrameZOR8SensorTempletData1;
    TSensorModelLibSumData lib = Record.SensorModelLibSumData;
    lib.SensorModelData[lib.ModelLibNum++] = Model(sensortype::HeatFlux, 1000, "OWN-1", 50, -50);
    Meter.RefuseSetNumber = 1;
    t->OnSensorModelLibModify(kMeter, lib);
    QSignalSpy libDone(F()->TempletChain(), &TRequestChain::Finished);
    ASSERT_TRUE(libDone.wait(5000));
    EXPECT_EQ(F()->TempletChain()->State(), TChainState::Failed);
    EXPECT_EQ(t->WriteStatePanel()->text(),
              QStringLiteral("The meter refused the sensor model library (0xA8). The meter took "
                             "none of the settings."));
    EXPECT_TRUE(t->IsLibPending());
    EXPECT_TRUE(t->BtnSaveToMeter()->isEnabled());
    EXPECT_TRUE(Events.empty());
    Meter.Sent.clear();
    Sub(2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
    t->BtnSaveToMeter()->click();
    WaitChain();
    EXPECT_EQ(Meter.SetCommands(), Cmds({0xA8, 0xA6, 0x4E}));
    EXPECT_EQ(Meter.Sent[0].Payload, MakeSensorModelLibSetPayload(lib));
    EXPECT_EQ(Events.front(), QStringLiteral("library 5"));
    EXPECT_FALSE(t->IsLibPending());
    EXPECT_FALSE(t->BtnSaveToMeter()->isEnabled());
}

// A second library saved while the first is on its way is not overwritten by the first one's
// acknowledgement: it is sent once that arrived.
TEST_F(FormSetupTest, ASecondLibrarySavedDuringTheFirstWriteIsSentAfterIt) {
    Open();
    TFrameZOR8SensorTempletData* t = F()->FrameZOR8SensorTempletData1;
    TSensorModelLibSumData first = Record.SensorModelLibSumData;
    first.SensorModelData[first.ModelLibNum++] = Model(sensortype::HeatFlux, 1000, "OWN-1", 5, -5);
    TSensorModelLibSumData second = first;
    second.SensorModelData[second.ModelLibNum++] =
        Model(sensortype::HeatFlux, 1001, "OWN-2", 6, -6);
    t->OnSensorModelLibModify(kMeter, first);
    t->OnSensorModelLibModify(kMeter, second);  // before the meter answered the first
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Meter.SetCommands().size() == 2 && !F()->TempletChain()->IsRunning(); },
        5000));
    EXPECT_EQ(Meter.SetCommands(), Cmds({0xA8, 0xA8}));
    EXPECT_EQ(Meter.Sent.back().Payload, MakeSensorModelLibSetPayload(second));
    EXPECT_EQ(Copy(t->SensorModelLibSumData().ModelLibNum), 6);
    EXPECT_FALSE(t->IsLibPending());
    EXPECT_EQ(Events, (std::vector<QString>{"library 5", "library 6"}));
    EXPECT_EQ(Copy(F()->MeterControl().SensorModelLibSumData.ModelLibNum), 6);
}

TEST_F(FormSetupTest, AReadOfTheNameShowsWhatTheMeterHolds) {
    Open();
    Channel.Offer(kMeter, *TextFrame(PACKET_REPLY, COMPANY_NAME, QStringLiteral("READ-BACK")));
    EXPECT_EQ(F()->FrameZORGeneral1->CompanyName(), QStringLiteral("READ-BACK"));
    EXPECT_EQ(F()->OrgnizationName(), QStringLiteral("READ-BACK"));
}

// ---- Names and pictures -----------------------------------------------------------------------

QString AccessibleName(QObject* AObject) {
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(AObject);
    return i ? i->text(QAccessible::Name).trimmed() : QString();
}

QStringList Unnamed(QWidget* ARoot) {
    QStringList out;
    for (QWidget* w : ARoot->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(ARoot) || w->isWindow()) continue;
        // The edit inside a date, time or number box is named by the box.
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())) continue;
        const bool actionable = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                qobject_cast<QAbstractSlider*>(w) ||
                                qobject_cast<QAbstractItemView*>(w);
        if (actionable && AccessibleName(w).isEmpty())
            out << w->objectName() + QStringLiteral(" (") + w->metaObject()->className() + ")";
        if (auto* bar = qobject_cast<QTabBar*>(w))
            for (int t = 0; t < bar->count(); ++t)
                if (bar->isTabVisible(t) && bar->tabText(t).trimmed().isEmpty())
                    out << QStringLiteral("tab %1").arg(t);
    }
    return out;
}

TEST_F(FormSetupTest, EveryControlOfEveryPageIsNamedInEnglishAndChinese) {
    const QString shots = qEnvironmentVariable("ZOR8_SETUP_SHOTS");
    for (int lang : {alEnglish, alChinese}) {
        SCOPED_TRACE(lang);
        Form.reset();
        Env.reset();  // the old one first: each restores what was there before it
        Env = std::make_unique<TSetupEnv>(lang);
        Open();
        QTabWidget* tabs = F()->pcRunConfig;
        for (int t = 0; t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            QTabWidget* channels = F()->FrameZOR8Channel1->pcChannels;
            const int inner = F()->CurrentTab() == TFrameConfig::tabZOR8Channels ? 3 : 1;
            for (int c = 0; c < inner; ++c) {
                if (inner > 1) channels->setCurrentIndex(c * 2);  // channels 1, 3, 5
                QApplication::processEvents();
                EXPECT_EQ(Unnamed(Form.get()).join(", ").toStdString(), "") << "tab " << t;
                if (!shots.isEmpty())
                    Form->grab().save(QDir(shots).filePath(
                        QStringLiteral("setup-%1-%2-%3.png").arg(lang).arg(t).arg(c)));
            }
        }
    }
}

}  // namespace
