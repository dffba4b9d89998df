// The setup dialog end to end: the program's main window in this process with every real layer,
// a simulated meter in strict mode on a pseudo-terminal, and Meter > Setup run in its real modal
// loop. A whole write of changed settings lands in the meter and comes back when the meter sends
// its blocks again; the program sends each set only after the one before it was acknowledged; a
// refusal at step 3 stops the write there with its message.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <iostream>

#include "inprocess_testutil.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORGeneral.h"
#include "uListControls.h"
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
        if (line.contains(QStringLiteral("[FrameConfig.OnFormCmdHandleEvent]")) &&
            line.contains(QStringLiteral(" --> 成功.")))
            order += QLatin1Char('A');
    }
    return order;
}

// The sets the simulated meter received while the dialog was open, in order ("4B", "2D", ...).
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
        if (code != QStringLiteral("2E")) sets << code;
    }
    return sets;
}

class E2ESetup : public ::testing::Test {
protected:
    TSim Sim;
    TInProcessApp App;

    // In strict mode the meter logs every set that came before the previous one was answered.
    void StartWith(QStringList ASimArgs) {
        ASimArgs << QStringLiteral("--strict");
        ASSERT_TRUE(Sim.Start(ASimArgs));
        App.Start({Sim.Path});
        ASSERT_TRUE(App.WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App.Form->ActionSetup->isEnabled());
        ASSERT_TRUE(App.WaitHostReady());
    }
    bool NoSetOverlapped() { return !Sim.LogSoFar().contains(QStringLiteral("strict:")); }
    TMeterControl Entry() { return ListRecord(Sim.Path); }
    void TearDown() override {
        if (HasFailure()) std::cerr << App.DebugText() << Sim.Out.toStdString();
    }
};

TEST_F(E2ESetup, ChangedSettingsAreWrittenInOrderAndTheMeterHoldsThem) {
    StartWith({"--org", "E2E-BEFORE", "--rate", "1"});
    App.OnNextDialog<TFormZOR8Setup>([&](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        // Enter waits for the meter's answer to the dialog's announcement.
        ASSERT_TRUE(WaitFor([&] { return !f->IsWriting(); }));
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
        D.BtnExit()->click();
    });
    App.Form->ActionSetup->trigger();
    ASSERT_FALSE(Sim.WaitLog(QStringLiteral("host state 0")).isEmpty());
    EXPECT_EQ(SetsReceived(Sim.Out), QStringList({"4B", "2D", "A7", "A6", "4E"}));
    EXPECT_EQ(SendAckOrder(App.DebugText()), QStringLiteral("SASASASASA"));
    EXPECT_TRUE(NoSetOverlapped()) << Sim.Out.toStdString();

    // What the program holds now came from the acknowledged blocks; it is spoilt here, so
    // that only what the meter sends again can make it right.
    TMeterControl spoilt = Entry();
    EXPECT_EQ(MeterTextToString(spoilt.ZOR8MeterCurrentState.OrgName), QStringLiteral("E2E-SETUP"));
    pSetOrgName(spoilt.ZOR8MeterCurrentState, QStringLiteral("SPOILT"));
    spoilt.ZOR8MeterCurrentState.SampleRate = {1, 600.0f};
    gMeterControlList->AddOrSetValue(Sim.Path, spoilt);
    ASSERT_TRUE(Sim.Control(QStringLiteral("push-state")));
    // The templets first: a templet table that arrives makes the program derive the channels'
    // alarm limits afresh, which the channel block that follows replaces with the meter's.
    for (const char* block : {"A7", "A6", "A2", "A5"})
        ASSERT_TRUE(Sim.Control(QStringLiteral("push-config ") + QLatin1String(block)));
    auto* page = qobject_cast<TFrameZOR8Meter*>(gZOR8ControlUSL->fFindPage(Sim.Path)->fWidget());
    ASSERT_TRUE(page);
    ASSERT_TRUE(WaitFor([&] {
        return MeterTextToString(Entry().ZOR8MeterCurrentState.OrgName) ==
               QStringLiteral("E2E-SETUP");
    }));
    const TMeterControl back = Entry();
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

TEST_F(E2ESetup, ARefusalAtStepThreeStopsTheWriteWithItsMessageAndNothingLaterIsSent) {
    StartWith({"--org", "E2E-BEFORE", "--set-fault", "refuse@3"});
    QString status;
    App.OnNextDialog<TFormZOR8Setup>([&](TFormZOR8Setup& D) {
        TFrameConfig* f = D.Frame();
        // Enter waits for the meter's answer to the dialog's announcement.
        ASSERT_TRUE(WaitFor([&] { return !f->IsWriting(); }));
        f->FrameZORGeneral1->EditCompanyName->setText(QStringLiteral("E2E-REFUSED"));
        f->FrameZORGeneral1->BtnEnter()->click();
        ASSERT_TRUE(WaitFor([&] { return !f->Chain()->IsRunning(); }));
        EXPECT_EQ(f->Chain()->State(), TChainState::Failed);
        status = D.StatusText();
        // Still usable: Enter can start another write.
        EXPECT_TRUE(f->FrameZORGeneral1->BtnEnter()->isEnabled());
        EXPECT_TRUE(D.isVisible());
        D.BtnExit()->click();
    });
    App.Form->ActionSetup->trigger();
    // The meter hears the dialog close after anything the dialog sent before it.
    ASSERT_FALSE(Sim.WaitLog(QStringLiteral("host state 0")).isEmpty());
    EXPECT_TRUE(NoSetOverlapped()) << Sim.Out.toStdString();
    EXPECT_EQ(status, QStringLiteral("The meter refused step 3: the sensor templets (0xA7)."));
    EXPECT_EQ(SetsReceived(Sim.Out), QStringList({"4B", "2D", "A7"}));
    // The name and the interval were acknowledged; they are the meter's now.
    EXPECT_EQ(MeterTextToString(Entry().ZOR8MeterCurrentState.OrgName),
              QStringLiteral("E2E-REFUSED"));
}

}  // namespace
