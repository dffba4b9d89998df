// The setup dialog end to end: the program's main window in this process with every real layer,
// a simulated meter in strict mode on a pseudo-terminal, and Meter > Setup run in its real modal
// loop. What the meter holds after a write is read back by a program started afresh and compared
// field by field with what it held before: only the fields the user changed may differ. Every
// kind of set goes through the meter (the parameter sets continued as the meter takes them), one
// set at a time; a write cut short by a refusal, silence, Exit, Esc or an unplugged meter says
// which blocks the meter took, and the meter holds exactly those.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <optional>

#include "../config/recorddiff_testutil.h"
#include "inprocess_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "simstate_testutil.h"
#include "uFormSensorSN.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uMeterFirstCheck.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uUICommonFunc.h"

using namespace e2etest;
using namespace inproc;

namespace {

// The sends of configuration sets ('S') and the chain's lines for their acknowledgements ('A'),
// in the order the debug pane shows them.
QString SendAckOrder(const std::string& ADebug) {
    static const char* const prompts[] = {"设置仪表标识(组织机构名称)指令提交.",
                                          "设置ZOR8采样速率指令提交.",
                                          "设置传感器类型数据指令提交.",
                                          "设置传感器计算参数指令提交.",
                                          "设置传感器模板配置数据指令提交.",
                                          "设置通道运行配置数据指令提交.",
                                          "设置仪表附加功能指令提交.",
                                          "设置仪表显示配置数据指令提交.",
                                          "增加完成后参数初始化"};
    QString order;
    for (const QString& line : QString::fromStdString(ADebug).split(QLatin1Char('\n'))) {
        for (const char* p : prompts)
            if (line.contains(QStringLiteral("]发送[") + QString::fromUtf8(p) + QLatin1Char(']')))
                order += QLatin1Char('S');
        // A continuation of the parameter sets, and an acknowledgement naming the sets taken.
        if (line.contains(QStringLiteral("]发送[继续ZOR8设置传感器计算参数数据指令提交")))
            order += QLatin1Char('S');
        if (line.contains(QStringLiteral("[FrameConfig.OnFormCmdHandleEvent]")) &&
            (line.contains(QStringLiteral(" --> 成功.")) ||
             line.contains(QStringLiteral(" --> 成功,"))))
            order += QLatin1Char('A');
    }
    return order;
}

// The writes the simulated meter received from its first "host state 1" on, in order ("4B",
// "2D", ...), with "add=N len=L" after the parameter sets'.
QStringList SetsReceived(const QString& ASimLog) {
    QStringList sets;
    const qsizetype opened = ASimLog.indexOf(QStringLiteral("host state 1"));
    if (opened < 0) return sets;
    for (const QString& line : ASimLog.mid(opened).split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QStringLiteral("rx write "));
        if (at < 0) continue;
        const qsizetype hex = line.indexOf(QStringLiteral("(0x"), at);
        if (hex < 0) continue;
        const QString code = line.mid(hex + 3, 2);
        if (code == QStringLiteral("2E")) continue;
        if (code == QStringLiteral("AA"))
            sets << code + QLatin1Char(' ') + line.mid(line.indexOf(QStringLiteral("add=")));
        else
            sets << code;
    }
    return sets;
}

TFrameZOR8ChannelSub* Channel(TFormZOR8Setup& D, int AChannel) {
    return D.Frame()->FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

class E2ESetup : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;

    // In strict mode the meter logs every set that came before the previous one was answered.
    void StartSim(QStringList ASimArgs) {
        if (!ASimArgs.contains(QStringLiteral("--strict-delay")))
            ASimArgs << QStringLiteral("--strict");
        ASSERT_TRUE(Sim.Start(ASimArgs));
    }
    void StartProgram() {
        App.emplace();
        App->Start({Sim.Path});
        ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App->Form->ActionSetup->isEnabled());
        ASSERT_TRUE(App->WaitHostReady());
    }
    // What the meter holds, as a program started afresh reads it with its own read chain.
    TMeterControl ReadBack() {
        App.reset();
        StartProgram();
        return ListRecord(Sim.Path);
    }
    // Meter > Setup in its real modal loop: AScript runs once the meter has answered the
    // dialog's announcement, then Exit closes the dialog unless the script closed it. The
    // dialogs the pages open go to ANested.
    void InSetup(const std::function<void(TFormZOR8Setup&)>& AScript,
                 const std::function<int(QDialog*)>& ANested = {}) {
        App->Prompter.FOnDialog = [AScript, ANested](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return ANested ? ANested(ADialog) : int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [setup, AScript] {
                TFrameConfig* f = setup->Frame();
                if (WaitFor([f] { return !f->IsWriting(); }, 20000))
                    AScript(*setup);
                else
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                if (setup->isVisible()) setup->BtnExit()->click();
            });
            return setup->exec();
        };
        App->Form->ActionSetup->trigger();
        App->Prompter.FOnDialog = nullptr;
    }
    static bool WaitWritten(TFrameConfig* AFrame) {
        return WaitFor([AFrame] { return !AFrame->IsWriting(); }, 30000);
    }
    // No set came before the previous one was answered while a setup dialog was open: from
    // each "host state 1" to the "host state 0" that follows it. (A program that ends tells the
    // meter so at once, after the dialog's last notice; that is not the dialog's.)
    bool NoSetOverlapped() {
        const QStringList lines = Sim.LogSoFar().split(QLatin1Char('\n'));
        bool open = false;
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral("host state 1"))) open = true;
            if (open && line.contains(QStringLiteral("strict:"))) {
                ADD_FAILURE() << line.toStdString();
                return false;
            }
            if (line.contains(QStringLiteral("host state 0"))) open = false;
        }
        return true;
    }
    void StoppedByTheMeter(const char* AFault, const QString& AStop);
    // The simulator logged AText after the setup dialog announced itself.
    bool fAfterDialog(const QString& AText) {
        const QString& log = Sim.LogSoFar();
        const qsizetype opened = log.lastIndexOf(QStringLiteral("host state 1"));
        return opened >= 0 && log.indexOf(AText, opened) >= 0;
    }
    void ClosedDuringAWrite(const std::function<void(TFormZOR8Setup&)>& AClose);
    void DamagedNameAcknowledgement(const char* ADamage);
    void ReopenedWhileASetWaits(bool AAnswered);
    // The host states the meter was told from the first setup dialog on, in order ("1010"), or
    // from AFrom on ("host state ": every one, the first check's too).
    QString HostStates(const QString& AFrom = QStringLiteral("host state 1")) {
        QString states;
        const QString& log = Sim.LogSoFar();
        for (qsizetype at = log.indexOf(AFrom); at >= 0;
             at = log.indexOf(QStringLiteral("host state "), at + 1))
            states += log.at(at + 11);
        return states;
    }
    QTemporaryDir Dumps;
    simstate::TSimState Dump(const QString& AName) {
        const QString path = Dumps.filePath(AName);
        EXPECT_TRUE(Sim.Control(QStringLiteral("dump-state ") + path));
        return simstate::ReadSimState(path);
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << Sim.LogSoFar().toStdString();
    }
};

// A whole write of changed settings: the sets in order, each acknowledged before the next; what
// the program holds of the meter afterwards comes from what the meter sends again.
TEST_F(E2ESetup, ChangedSettingsAreWrittenInOrderAndTheMeterHoldsThem) {
    StartSim({"--org", "E2E-BEFORE", "--rate", "1"});
    StartProgram();
    InSetup([&](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        TFrameZORGeneral* g = f->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("E2E-SETUP"));
        g->rgSampleRate->Button(fGetItemIndexByChar(g->rgSampleRate, 4))->click();  // 10 s
        // A templet: its serial number.
        TFrameZOR8SensorTempletData* templets = f->FrameZOR8SensorTempletData1;
        templets->OnListItemClick(0);
        templets->SensorSNBox()->setEditText(QStringLiteral("HS00777"));
        templets->BtnSave()->click();
        // Channel 5 becomes a heat-flux channel with an alarm of its own.
        TFrameZOR8ChannelSub* c5 = f->FrameZOR8Channel1->FrameZOR8ChannelSub[4];
        c5->cbbSensorType->setCurrentIndex(
            fGetItemIndexByChar(c5->cbbSensorType, sensortype::HeatFlux));
        c5->cbIsEnableAlarm->setChecked(true);
        c5->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
        c5->EditAlarmDownLimit->setText(QStringLiteral("-3.25"));
        g->BtnEnter()->click();
        ASSERT_TRUE(WaitFor([&] { return !f->Chain()->IsRunning(); }));
        EXPECT_EQ(f->Chain()->State(), TChainState::Done) << D.StatusText().toStdString();
    });
    ASSERT_TRUE(WaitFor([&] { return fAfterDialog(QStringLiteral("host state 0")); }));
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()), QStringList({"4B", "2D", "A7", "A6", "4E"}));
    EXPECT_EQ(SendAckOrder(App->DebugText()), QStringLiteral("SASASASASA"));
    EXPECT_TRUE(NoSetOverlapped());

    // What the program holds now came from the acknowledged blocks; it is spoilt here, so
    // that only what the meter sends again can make it right.
    TMeterControl spoilt = ListRecord(Sim.Path);
    EXPECT_EQ(MeterTextToString(spoilt.ZOR8MeterCurrentState.OrgName), QStringLiteral("E2E-SETUP"));
    pSetOrgName(spoilt.ZOR8MeterCurrentState, QStringLiteral("SPOILT"));
    spoilt.ZOR8MeterCurrentState.SampleRate = {1, 600.0f};
    TMeterRecordTestPeer::Put(*gMeterControlList, Sim.Path, spoilt);
    ASSERT_TRUE(Sim.Control(QStringLiteral("push-state")));
    // The templets first: a templet table that arrives makes the program derive the channels'
    // alarm limits afresh, which the channel block that follows replaces with the meter's.
    for (const char* block : {"A7", "A6", "A2", "A5"})
        ASSERT_TRUE(Sim.Control(QStringLiteral("push-config ") + QLatin1String(block)));
    auto* page = qobject_cast<TFrameZOR8Meter*>(gZOR8ControlUSL->fFindPage(Sim.Path)->fWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] {
        return MeterTextToString(ListRecord(Sim.Path).ZOR8MeterCurrentState.OrgName) ==
               QStringLiteral("E2E-SETUP");
    }));
    const TMeterControl back = ListRecord(Sim.Path);
    EXPECT_EQ(back.ZOR8MeterCurrentState.SampleRate.SampleRateCode, 4);
    EXPECT_FLOAT_EQ(back.ZOR8MeterCurrentState.SampleRate.SampleRateValue, 10.0f);
    EXPECT_EQ(MeterTextToString(back.ZOR8ArraySensorTempletData.TempletData[0].SensorSN),
              QStringLiteral("HS00777"));
    ASSERT_TRUE(WaitFor([&] {
        return page->MeterControl().ZOR8ArrayChannelRunConfigData[4].SensorTypeID ==
               sensortype::HeatFlux;
    }));
    for (const TMeterControl* m : {&back, &page->MeterControl()}) {
        const TZOR8ChannelRunConfigData& c5 = m->ZOR8ArrayChannelRunConfigData[4];
        EXPECT_EQ(c5.SensorTypeID, sensortype::HeatFlux);
        EXPECT_EQ(c5.SensorTempletNo, 1);
        EXPECT_EQ(c5.IsEnableAlarm, 1);
        EXPECT_FLOAT_EQ(c5.AlarmUpperLimit, 12.5f);
        EXPECT_FLOAT_EQ(c5.AlarmLowerLimit, -3.25f);
        EXPECT_EQ(MeterTextToString(c5.SensorSN), QStringLiteral("HS00777"));
        EXPECT_EQ(MeterTextToString(m->ZOR8ArrayChannelRunConfigData[0].SensorSN),
                  QStringLiteral("HS00777"));
        // Channels left alone stay as they were.
        EXPECT_EQ(m->ZOR8ArrayChannelRunConfigData[5].SensorTypeID, sensortype::Temperature);
    }
}

// The probe of a careful user over two runs of the program: an armed trigger and an alarm set
// in the first; in the second only a templet's serial number. The meter then holds that number
// in the templet and the channels that use it, and every other byte as it was.
TEST_F(E2ESetup, ASecondRunWritesOnlyWhatTheUserChanged) {
    StartSim({"--org", "E2E-TWO-RUNS"});
    StartProgram();
    InSetup([](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        TFrameZORTrigger* t = f->FrameZORTrigger1;
        f->SetCurrentTab(TFrameConfig::tabTrigger);
        t->rgTriggerControl->Button(fGetItemIndexByChar(t->rgTriggerControl, 1))->click();
        t->rgTriggerMode->Button(fGetItemIndexByChar(t->rgTriggerMode, triggerexe::OverLimit))
            ->click();
        t->EditHotFlowHigh->setText(QStringLiteral("50"));
        t->EditHotFlowLow->setText(QStringLiteral("10"));
        t->BtnEnter()->click();
        ASSERT_TRUE(WaitWritten(f));
        ASSERT_EQ(f->Chain()->State(), TChainState::Done) << D.StatusText().toStdString();
        Channel(D, 2)->cbIsEnableAlarm->setChecked(true);
        Channel(D, 2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
        f->FrameZOR8Channel1->BtnEnter()->click();
        ASSERT_TRUE(WaitWritten(f));
        ASSERT_EQ(f->Chain()->State(), TChainState::Done) << D.StatusText().toStdString();
    });
    const TMeterControl before = ReadBack();
    const TTriggerModeData& r = before.ExtFuncConfigData.TriggerModeData[0];
    ASSERT_EQ(r.DefIsValid, 1);
    ASSERT_EQ(r.ExeFunctionID, triggerexe::OverLimit);
    ASSERT_EQ(Copy(r.SensorUpperLimit), 50.0f);
    ASSERT_EQ(Copy(r.SensorLowerLimit), 10.0f);
    ASSERT_EQ(Copy(before.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit), 12.5f);

    QString status;
    InSetup([&](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        f->SetCurrentTab(TFrameConfig::tabTemplet);
        TFrameZOR8SensorTempletData* t = f->FrameZOR8SensorTempletData1;
        t->OnListItemClick(1);  // TC-K, the templet of channels 5..8
        t->SensorSNBox()->setEditText(QStringLiteral("TK-77"));
        t->BtnSave()->click();
        f->FrameZOR8Channel1->BtnEnter()->click();
        ASSERT_TRUE(WaitWritten(f));
        EXPECT_EQ(f->Chain()->State(), TChainState::Done);
        status = D.StatusText();
    });
    EXPECT_EQ(status, QStringLiteral("The meter took every setting of this write: the sensor "
                                     "templets (0xA7), the channel configuration (0xA6), the "
                                     "parameter initialisation (0x4E)."));
    const TMeterControl after = ReadBack();
    std::set<std::string> expected{"A7 t2.SensorSN"};
    for (int ch = 5; ch <= 8; ++ch) expected.insert("A6 ch" + std::to_string(ch) + ".SensorSN");
    EXPECT_EQ(recdiff::DiffBlocks(before, after), expected)
        << recdiff::Joined(recdiff::DiffBlocks(before, after));
    EXPECT_EQ(MeterTextToString(after.ZOR8ArrayChannelRunConfigData[4].SensorSN),
              QStringLiteral("TK-77"));
    EXPECT_TRUE(NoSetOverlapped());
}

// Changed sensor types, a changed parameter set of twenty, which the meter takes ten at a time,
// and the display: each set goes only after the one before it was acknowledged, the parameter
// sets are continued from where the meter stopped, and the meter then holds those three changes
// and nothing else. No block the meter already holds goes with them.
TEST_F(E2ESetup, EveryKindOfSetGoesThroughTheMeterOneAtATime) {
    StartSim({"--cal-sets", "20", "--cal-take", "10"});
    StartProgram();
    const TMeterControl before = ListRecord(Sim.Path);
    ASSERT_EQ(before.SensorCalParamSum.ParamNumber, 20);
    QString status;
    InSetup(
        [&](TFormZOR8Setup& D) {
            TFrameConfig* f = D.Frame();
            TFrameZORGeneral* g = f->FrameZORGeneral1;
            g->cbbSensorType->setCurrentIndex(
                fGetItemIndexByChar(g->cbbSensorType, sensortype::ThermalResistor));
            g->cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(g->cbbUnitClass, UnitClass::DegF));
            ASSERT_TRUE(f->SensorTypeIsChanged());
            TFrameZOR8SensorTempletData* t = f->FrameZOR8SensorTempletData1;
            f->SetCurrentTab(TFrameConfig::tabTemplet);
            t->OnListItemClick(2);  // the factory sensor
            t->BtnSetCalParam()->click();
            ASSERT_TRUE(f->SensorCalParamsIsChanged());
            f->FrameZOR8Channel1->BtnEnter()->click();
            ASSERT_TRUE(WaitWritten(f));
            EXPECT_EQ(f->Chain()->State(), TChainState::Done) << D.StatusText().toStdString();
            status = D.StatusText();
            f->FrameZORDisplay1->tbBlackLight->setValue(8);
            f->FrameZORDisplay1->BtnEnter()->click();
            ASSERT_TRUE(WaitWritten(f));
            EXPECT_EQ(f->Chain()->State(), TChainState::Done) << D.StatusText().toStdString();
        },
        [](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            d->OnGridRowClick(14);  // HF00015
            d->ParamEdit(0)->setText(QStringLiteral("15.5"));
            d->BtnModify()->click();
            d->BtnSave()->click();
            return d->result();
        });
    EXPECT_EQ(status.toStdString(),
              "The meter took every setting of this write: the sensor types (0xAB), the sensor "
              "parameter sets (0xAA), the parameter initialisation (0x4E).");
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()),
              QStringList({"AB", "AA add=0 len=810", "AA add=10 len=410", "4E", "A5", "4E"}));
    EXPECT_EQ(SendAckOrder(App->DebugText()), QStringLiteral("SA").repeated(6));
    EXPECT_TRUE(NoSetOverlapped());
    const TMeterControl after = ReadBack();
    EXPECT_EQ(recdiff::DiffBlocks(before, after),
              (std::set<std::string>{"AB type4.DefaultUnitClass", "AA s15.A", "A5.BlackLight"}))
        << recdiff::Joined(recdiff::DiffBlocks(before, after));
    EXPECT_EQ(Copy(after.SensorCalParamSum.CalParams[14].ParamValues[0]), 15.5f);
    EXPECT_EQ(Copy(after.MeterDisplayConfigData.BlackLight), 8);
}

// A refusal or silence at step 3: the dialog and the templet page say which blocks the meter
// took and which were not sent (a set never answered is read back, and what the meter holds of
// it told), and the meter holds the new name and interval and nothing else.
void E2ESetup::StoppedByTheMeter(const char* AFault, const QString& AStop) {
    StartSim({"--set-fault", AFault});
    StartProgram();
    const TMeterControl before = ListRecord(Sim.Path);
    QString status, pageStatus;
    bool usable = false;
    InSetup([&](TFormZOR8Setup& D) {
        D.pSetTimeouts(1500, 0);
        TFrameConfig* f = D.Frame();
        TFrameZORGeneral* g = f->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("E2E-CUT"));
        g->rgSampleRate->Button(fGetItemIndexByChar(g->rgSampleRate, 4))->click();  // 10 s
        Channel(D, 2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
        f->FrameZORGeneral1->BtnEnter()->click();
        ASSERT_TRUE(WaitWritten(f));
        EXPECT_EQ(f->Chain()->State(), TChainState::Failed);
        status = D.StatusText();
        pageStatus = f->FrameZOR8SensorTempletData1->WriteStatePanel()->text();
        usable = f->FrameZORGeneral1->BtnEnter()->isEnabled() && D.isVisible();
    });
    EXPECT_EQ(status.toStdString(),
              (AStop + QStringLiteral(" Written: the organisation name (0x4B), the sampling "
                                      "interval (0x2D). Not sent: the parameter initialisation "
                                      "(0x4E)."))
                  .toStdString());
    EXPECT_EQ(pageStatus, status);
    EXPECT_TRUE(usable);
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()), QStringList({"4B", "2D", "A6"}));
    EXPECT_TRUE(NoSetOverlapped());
    const TMeterControl after = ReadBack();
    EXPECT_EQ(recdiff::DiffBlocks(before, after),
              (std::set<std::string>{"4B OrgName", "2D SampleRate"}))
        << recdiff::Joined(recdiff::DiffBlocks(before, after));
}

TEST_F(E2ESetup, ARefusalAtStepThreeSaysWhatTheMeterTookAndItHoldsJustThat) {
    StoppedByTheMeter("refuse@3",
                      QStringLiteral("The meter refused the channel configuration (0xA6)."));
}

TEST_F(E2ESetup, SilenceAtStepThreeSaysWhatTheMeterTookAndItHoldsJustThat) {
    StoppedByTheMeter("silent@3",
                      QStringLiteral("Whether the meter took the channel configuration (0xA6) is "
                                     "not known. Read back from the meter: it holds it as before "
                                     "the write."));
}

// Exit or Esc while the meter has not yet answered the first set: the dialog closes at once and
// says what was not written; the meter's late acknowledgement still reaches the program's record,
// and only after it is the meter told that the host is ready again.
void E2ESetup::ClosedDuringAWrite(const std::function<void(TFormZOR8Setup&)>& AClose) {
    StartSim({"--strict-delay", "700"});
    StartProgram();
    const TMeterControl before = ListRecord(Sim.Path);
    QString status;
    InSetup([&](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        TFrameZORGeneral* g = f->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("E2E-LATE"));
        g->rgSampleRate->Button(fGetItemIndexByChar(g->rgSampleRate, 4))->click();  // 10 s
        g->BtnEnter()->click();
        // The name is on its way; no answer can have come before the event loop runs again.
        ASSERT_TRUE(f->Chain()->IsRunning());
        ASSERT_EQ(f->Chain()->InFlight().CmdChar, COMPANY_NAME);
        AClose(D);
        EXPECT_FALSE(D.isVisible());
        status = D.StatusText();
    });
    EXPECT_EQ(status,
              QStringLiteral("The dialog closed before the meter answered the organisation name "
                             "(0x4B); its answer is still taken when it comes. The meter took "
                             "none of the settings. Not sent: the sampling interval (0x2D), the "
                             "parameter initialisation (0x4E)."));
    // The program's event loop runs meanwhile: the answer comes, then the notice.
    ASSERT_TRUE(WaitFor([&] { return fAfterDialog(QStringLiteral("host state 0")); }, 20000));
    EXPECT_TRUE(NoSetOverlapped());
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()), QStringList({"4B"}));
    EXPECT_TRUE(WaitFor([&] {
        return MeterTextToString(ListRecord(Sim.Path).ZOR8MeterCurrentState.OrgName) ==
               QStringLiteral("E2E-LATE");
    }));
    const TMeterControl after = ReadBack();
    EXPECT_EQ(recdiff::DiffBlocks(before, after), std::set<std::string>{"4B OrgName"})
        << recdiff::Joined(recdiff::DiffBlocks(before, after));
}

TEST_F(E2ESetup, ExitDuringAWriteWaitsForTheSetInFlightAndSendsNothingMore) {
    ClosedDuringAWrite([](TFormZOR8Setup& D) { D.BtnExit()->click(); });
}

TEST_F(E2ESetup, EscDuringAWriteWaitsForTheSetInFlightAndSendsNothingMore) {
    ClosedDuringAWrite([](TFormZOR8Setup& D) { QTest::keyClick(&D, Qt::Key_Escape); });
}

// Setup opened again at once while the dialog closed before still waits for the meter's answer to
// its channel set. The new dialog says that it waits and takes nothing in meanwhile; it opens
// when the old conversation has ended, on the record as the answer left it (channel 2's alarm as
// the user had just set it when the meter took it, as it was when the meter never answered), and
// its own write leaves that in the meter. The meter hears "configuring" and "ready" in pairs,
// one dialog after the other, and never a set before the previous one was answered.
void E2ESetup::ReopenedWhileASetWaits(bool AAnswered) {
    // The channel write is A6, 4E: the meter holds the answer to A6 until the test lets it go,
    // or never gives one.
    StartSim({"--set-fault", AAnswered ? "late@1" : "silent@1", "--late-ms", "600000"});
    StartProgram();
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    const float alarmBefore = ListRecord(Sim.Path).ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit;
    ASSERT_NE(alarmBefore, 12.5f);
    InSetup([&](TFormZOR8Setup& D) {
        D.pSetTimeouts(AAnswered ? 30000 : 1500, 0);
        Channel(D, 2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
        D.Frame()->FrameZOR8Channel1->BtnEnter()->click();
        ASSERT_TRUE(WaitFor([&] { return SetsReceived(Sim.LogSoFar()).contains("A6"); }));
        ASSERT_TRUE(D.Frame()->Chain()->IsRunning());
    });
    QString waiting, status, alarmShown;
    bool held = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormZOR8Setup*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        TFrameConfig* f = d->Frame();
        waiting = d->StatusText();
        held = f->IsWriting();
        QTimer::singleShot(0, d, [&, d, f] {
            if (AAnswered) EXPECT_TRUE(Sim.Control(QStringLiteral("send-late")));
            if (WaitFor([f] { return !f->IsWriting(); }, 20000)) {
                alarmShown = Channel(*d, 2)->EditAlarmUpLimit->text();
                f->FrameZORDisplay1->tbBlackLight->setValue(8);
                f->FrameZORDisplay1->BtnEnter()->click();
                EXPECT_TRUE(WaitWritten(f));
                status = d->StatusText();
            } else {
                ADD_FAILURE() << "the dialog never opened";
            }
            d->BtnExit()->click();
        });
        return d->exec();
    };
    App->Form->ActionSetup->trigger();
    App->Prompter.FOnDialog = nullptr;
    if (AAnswered) {
        EXPECT_TRUE(held);
        EXPECT_EQ(waiting,
                  QStringLiteral("Waiting for the meter to answer the write of the Setup dialog "
                                 "closed before; then the settings open as the meter holds them."));
    }
    EXPECT_EQ(alarmShown, AAnswered ? QStringLiteral("12.5") : fFormatEditNumber(alarmBefore, 5));
    EXPECT_EQ(status.toStdString(),
              "The meter took every setting of this write: the display settings (0xA5), the "
              "parameter initialisation (0x4E).");
    ASSERT_TRUE(WaitFor([&] { return HostStates() == QStringLiteral("1010"); }, 20000))
        << HostStates().toStdString();
    EXPECT_TRUE(NoSetOverlapped());
    std::set<std::string> changed{"A5.BlackLight"};
    if (AAnswered) changed.insert("A6 ch2.AlarmUpperLimit");
    const std::set<std::string> diff = simstate::DiffStates(before, Dump("after.state"));
    EXPECT_EQ(diff, changed) << recdiff::Joined(diff);
}

TEST_F(E2ESetup, SetupReopenedWhileTheClosedDialogsSetIsLateOpensOnItsAnswer) {
    ReopenedWhileASetWaits(true);
}

TEST_F(E2ESetup, SetupReopenedWhileTheClosedDialogsSetIsUnansweredOpensOnWhatTheMeterHolds) {
    ReopenedWhileASetWaits(false);
}

// Setup reopened while the closed dialog's set waits, and left with Exit before it opened: that
// dialog tells the meter nothing, and the closed dialog's conversation still ends as it would
// have (the late answer taken, then "ready").
TEST_F(E2ESetup, SetupLeftWhileItWaitsForTheClosedDialogTellsTheMeterNothing) {
    StartSim({"--set-fault", "late@1", "--late-ms", "600000"});
    StartProgram();
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    InSetup([&](TFormZOR8Setup& D) {
        D.pSetTimeouts(30000, 0);
        Channel(D, 2)->EditAlarmUpLimit->setText(QStringLiteral("12.5"));
        D.Frame()->FrameZOR8Channel1->BtnEnter()->click();
        ASSERT_TRUE(WaitFor([&] { return SetsReceived(Sim.LogSoFar()).contains("A6"); }));
    });
    bool held = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormZOR8Setup*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        held = d->Frame()->IsWriting();
        QTimer::singleShot(0, d, [d] { d->BtnExit()->click(); });
        return d->exec();
    };
    App->Form->ActionSetup->trigger();
    App->Prompter.FOnDialog = nullptr;
    EXPECT_TRUE(held);
    EXPECT_TRUE(Sim.Control(QStringLiteral("send-late")));
    ASSERT_TRUE(WaitFor([&] { return HostStates() == QStringLiteral("10"); }, 20000))
        << HostStates().toStdString();
    // The next Setup is the meter's next conversation: nothing came between.
    InSetup([](TFormZOR8Setup&) {});
    ASSERT_TRUE(WaitFor([&] { return HostStates() == QStringLiteral("1010"); }, 20000))
        << HostStates().toStdString();
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()), QStringList({"A6"}));
    EXPECT_TRUE(NoSetOverlapped());
    const std::set<std::string> diff = simstate::DiffStates(before, Dump("after.state"));
    EXPECT_EQ(diff, std::set<std::string>{"A6 ch2.AlarmUpperLimit"}) << recdiff::Joined(diff);
}

// Setup opened again at once after a plain Exit, while the meter still takes its time over the
// closed dialog's ready notice: the new dialog tells the meter that it configures only after that
// answer, so the meter never hears a notice before it answered the one before.
TEST_F(E2ESetup, SetupReopenedAtOnceAfterExitWaitsForTheAnswerToTheReadyNotice) {
    StartSim({"--strict-delay", "300"});
    StartProgram();
    InSetup([](TFormZOR8Setup&) {});
    InSetup([](TFormZOR8Setup&) {});
    ASSERT_TRUE(WaitFor([&] { return HostStates() == QStringLiteral("1010"); }, 20000))
        << HostStates().toStdString();
    for (const QString& line : Sim.LogSoFar().split(QLatin1Char('\n')))
        EXPECT_FALSE(line.contains(QStringLiteral("strict:"))) << line.toStdString();
}

// The sessions the detection opens, each with a first check whose waits never run out: its time
// passes only when the meter answers, which the test decides.
class TPatientFirstChecks : public IMeterSessions {
public:
    TPatientFirstChecks() { gZOR8ControlUSL->ZOR8MeterBLL()->SetMeterSessions(this); }
    ~TPatientFirstChecks() override {
        if (gZOR8ControlUSL && gZOR8ControlUSL->ZOR8MeterBLL())
            gZOR8ControlUSL->ZOR8MeterBLL()->SetMeterSessions(&Sessions());
    }
    IMeterEvents* fMeterEvents(const QString& ACommID) override {
        return Sessions().fMeterEvents(ACommID);
    }
    void pMeterListed(const QString& ACommID) override {
        Sessions().pMeterListed(ACommID);
        // Listed before its first check starts.
        if (TMeterSession* s = Sessions().fFind(ACommID)) s->FirstCheck()->FTimeoutMs = 600000;
    }
    void pMeterLeft(const QString& ACommID) override { Sessions().pMeterLeft(ACommID); }

private:
    static TMeterSessions& Sessions() { return gZOR8ControlUSL->Sessions(); }
};

// Setup opened while the meter still holds its answer to the first check's host state: the
// dialog's ready notice goes only after that answer, so the meter never hears a host state before
// it answered the one before. The meter answers that notice only once Setup is open, and the first
// check waits for it however long that takes.
TEST_F(E2ESetup, SetupOpenedBeforeTheFirstChecksHostStateIsAnsweredWaitsForThatAnswer) {
    StartSim({"--strict-hold", "2E@1"});
    App.emplace();
    App->Start({Sim.Path});
    std::optional<TPatientFirstChecks> patient(std::in_place);
    bool openedWhileOwed = false;
    bool opened = false;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
        if (!setup) return int(QDialog::Rejected);
        opened = true;
        // The first check still waits for the meter's answer to its notice, and the dialog's
        // notice has not gone.
        const TMeterSession* session = gZOR8ControlUSL->fSession(Sim.Path);
        openedWhileOwed = session && session->FirstCheck()->Step() == 2 &&
                          !Sim.LogSoFar().contains(QStringLiteral("host state 1"));
        QTimer::singleShot(0, setup, [this, setup] {
            if (!Sim.Control(QStringLiteral("send-late"))) ADD_FAILURE() << "no send-late";
            TFrameConfig* f = setup->Frame();
            if (!WaitFor([f] { return !f->IsWriting(); }, 20000))
                ADD_FAILURE() << "the meter never answered the setup's announcement";
            setup->BtnExit()->click();
        });
        return setup->exec();
    };
    bool asked = false;
    QObject::connect(&Sim.P, &QProcess::readyReadStandardError, App->Form.get(), [&] {
        if (asked || !Sim.LogSoFar().contains(QStringLiteral("host state 0"))) return;
        asked = true;
        QTimer::singleShot(0, App->Form.get(), [&] { App->Form->ActionSetup->trigger(); });
    });
    ASSERT_TRUE(WaitFor(
        [&] { return HostStates(QStringLiteral("host state ")) == QStringLiteral("010"); }, 30000))
        << HostStates(QStringLiteral("host state ")).toStdString();
    App->Prompter.FOnDialog = nullptr;
    EXPECT_TRUE(opened);
    EXPECT_TRUE(openedWhileOwed) << "Setup opened only after the first check's answer";
    EXPECT_TRUE(
        Sim.LogSoFar().contains(QStringLiteral("the answer to PUSH_APP_STATE(0x2E) waits")));
    for (const QString& line : Sim.LogSoFar().split(QLatin1Char('\n')))
        EXPECT_FALSE(line.contains(QStringLiteral("strict:"))) << line.toStdString();
}

// A meter unplugged while a set waits for its answer: the dialog closes and says why and what was
// written; the meter received nothing after that set.
TEST_F(E2ESetup, AMeterUnpluggedDuringAWriteClosesTheDialogAndSaysWhatWasWritten) {
    // The meter never answers the name: it is in flight when the meter goes.
    StartSim({"--set-fault", "silent@1"});
    StartProgram();
    QString status;
    InSetup([&](TFormZOR8Setup& D) {
        QPointer<TFormZOR8Setup> alive(&D);
        TFrameConfig* f = D.Frame();
        TFrameZORGeneral* g = f->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("E2E-GONE"));
        g->rgSampleRate->Button(fGetItemIndexByChar(g->rgSampleRate, 4))->click();  // 10 s
        g->BtnEnter()->click();
        ASSERT_TRUE(WaitFor([&] { return fAfterDialog(QStringLiteral("rx write COMPANY_NAME")); }));
        Sim.P.write("hangup\n");
        ASSERT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }, 20000));
        if (alive) status = alive->StatusText();
    });
    EXPECT_EQ(status, QStringLiteral("The meter was disconnected.\nThe meter went away before it "
                                     "answered the organisation name (0x4B). The meter took none "
                                     "of the settings. Not sent: the sampling interval (0x2D), "
                                     "the parameter initialisation (0x4E)."));
    Sim.P.waitForFinished(5000);
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()), QStringList({"4B"}));
    EXPECT_FALSE(fAfterDialog(QStringLiteral("host state 0")));
    EXPECT_EQ(gZOR8ControlUSL->fFindPage(Sim.Path), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The acknowledgement of the organisation name damaged on the line: its length announcing more
// than a name can be (the high byte), or a few bytes more that never come (the low byte). The
// reader drops it at once or after its time limit; the name goes again, and every answer after
// it is heard: the write ends done and the meter holds the name.
void E2ESetup::DamagedNameAcknowledgement(const char* ADamage) {
    StartSim({"--org", "E2E-BEFORE"});
    StartProgram();
    ASSERT_TRUE(Sim.Control(QString::fromLatin1(ADamage)));
    QString status;
    TChainState state = TChainState::Idle;
    InSetup([&](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        f->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("E2E-WIRE"));
        f->FrameZORGeneral1->BtnEnter()->click();
        ASSERT_TRUE(WaitFor([&] { return !f->Chain()->IsRunning(); }, 30000));
        state = f->Chain()->State();
        status = D.StatusText();
    });
    EXPECT_EQ(state, TChainState::Done) << status.toStdString();
    EXPECT_TRUE(fAfterDialog(QStringLiteral("damaged byte")));
    // The name went again once its answer had not come.
    EXPECT_EQ(SetsReceived(Sim.LogSoFar()), QStringList({"4B", "4B"}));
    const simstate::TSimState held = Dump(QStringLiteral("wire.state"));
    EXPECT_EQ(MeterTextToString(held.Record<TZOR8MeterCurrentState>(METER_RUN_STATE).OrgName),
              QStringLiteral("E2E-WIRE"));
}

TEST_F(E2ESetup, ANameAcknowledgedWithItsLengthBeyondANameLeavesTheProgramHearingTheMeter) {
    DamagedNameAcknowledgement("damage 4B 4 01");
}

TEST_F(E2ESetup, ANameAcknowledgedWithALengthThatNeverFillsLeavesTheProgramHearingTheMeter) {
    DamagedNameAcknowledgement("damage 4B 3 04");
}

}  // namespace
