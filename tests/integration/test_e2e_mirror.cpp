// The program's record of a meter holds what the meter holds, end to end: the simulated meter
// (--strict) starts from the untidy state, the user works through the real setup dialog, and the
// meter's blocks are compared with what it held before, and the program's record with the meter.
//
// A block enters the record only as the meter sent it: a write of the channels leaves the trigger
// row the meter holds, and a templet table the meter pushes leaves the channels; so a later Enter
// with nothing changed writes back what the meter holds.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZORTrigger.h"

using namespace e2etest;
using namespace inproc;

namespace {

const QString kUntidy = QStringLiteral(ZOR8_TEST_DATA "/sim/untidy.state");

TFrameZOR8ChannelSub* Channel(TFrameConfig& F, int AChannel) {
    return F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

TFrameZORTrigger& Trigger(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTrigger);
    return *F.FrameZORTrigger1;
}

// The fields named by ADiff that lie in the blocks of APrefixes ("A6", "A2").
std::set<std::string> In(const std::set<std::string>& ADiff,
                         std::initializer_list<const char*> APrefixes) {
    std::set<std::string> out;
    for (const std::string& f : ADiff)
        for (const char* p : APrefixes)
            if (f.rfind(p, 0) == 0) out.insert(f);
    return out;
}

class MirrorE2E : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;
    int FDumps = 0;

    void StartMeterAndProgram(const QStringList& AMore = {}, bool AWaitReady = true) {
        ASSERT_TRUE(Sim.Start(QStringList{"--state", kUntidy, "--strict"} + AMore));
        App.emplace();
        App->Start({Sim.Path});
        ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        if (AWaitReady) ASSERT_TRUE(App->WaitHostReady());
    }
    simstate::TSimState Dump() {
        const QString path = Dumps.filePath(QString::number(++FDumps) + QStringLiteral(".state"));
        EXPECT_TRUE(Sim.Control(QStringLiteral("dump-state ") + path));
        simstate::TSimState s = simstate::ReadSimState(path);
        EXPECT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
        return s;
    }
    // Meter > Setup in its real modal loop: AInDialog once the meter has answered the dialog's
    // announcement, then Exit; returns once the dialog told the meter it is ready again.
    void InSetup(const std::function<void(TFrameConfig&)>& AInDialog) {
        App->Prompter.FOnDialog = [&](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [&, setup] {
                TFrameConfig* f = setup->Frame();
                if (!WaitFor([f] { return !f->IsWriting(); }, 30000))
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                else
                    AInDialog(*f);
                setup->BtnExit()->click();
            });
            return setup->exec();
        };
        App->Form->ActionSetup->trigger();
        App->Prompter.FOnDialog = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            const QString& log = Sim.LogSoFar();
            const qsizetype opened = log.lastIndexOf(QStringLiteral("host state 1"));
            return opened >= 0 && log.indexOf(QStringLiteral("host state 0"), opened) >= 0;
        }));
    }
    // Presses AEnter and waits for the write it starts to end as the meter took it.
    static void Write(TFrameConfig& F, QPushButton* AEnter) {
        AEnter->click();
        EXPECT_TRUE(WaitFor([&F] { return !F.IsWriting(); }, 30000));
        EXPECT_EQ(F.Chain()->State(), TChainState::Done);
    }
    // Every write came after the answer to the one before (the strict meter logs one that did
    // not).
    void ExpectOneWriteAtATime() {
        for (const QString& line : Sim.LogSoFar().split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(QStringLiteral("strict:"))) << line.toStdString();
    }
    // The program's record of the channels and the trigger rows is the meter's.
    void ExpectRecordHolds(const simstate::TSimState& AMeter) {
        const std::set<std::string> diff =
            In(recdiff::DiffBlocks(simstate::ConfigRecord(AMeter), ListRecord(Sim.Path)),
               {"A6", "A2"});
        EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << Sim.LogSoFar().toStdString();
    }
};

// A write of the channels, then the trigger page's Enter with nothing changed in a later setup:
// the trigger row goes back as the meter holds it (another type, unit class and limits than
// channel 1's).
TEST_F(MirrorE2E, AChannelWriteLeavesTheTriggerRowTheMeterHolds) {
    StartMeterAndProgram();
    const simstate::TSimState before = Dump();
    InSetup([](TFrameConfig& F) {
        Channel(F, 3)->cbIsEnableAlarm->click();
        Write(F, F.FrameZOR8Channel1->BtnEnter());
    });
    const simstate::TSimState written = Dump();
    EXPECT_EQ(simstate::DiffStates(before, written), std::set<std::string>{"A6 ch3.IsEnableAlarm"});
    ExpectRecordHolds(written);
    InSetup([](TFrameConfig& F) { Write(F, Trigger(F).BtnEnter()); });
    const std::set<std::string> diff = simstate::DiffStates(written, Dump());
    EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
    ExpectRecordHolds(written);
    ExpectOneWriteAtATime();
}

// The meter pushes its templet table unchanged; the channel page's Enter with nothing changed
// then writes back the channels' alarm limits and sensors as the meter holds them, not the
// templets' defaults.
TEST_F(MirrorE2E, APushedTempletTableLeavesTheChannelsTheMeterHolds) {
    StartMeterAndProgram();
    const simstate::TSimState before = Dump();
    ASSERT_TRUE(Sim.Control(QStringLiteral("push-config A7")));
    const QString pushed =
        QStringLiteral("主动上传CommID[") + Sim.Path + QStringLiteral("]ZOR8传感器模板数据.");
    ASSERT_TRUE(WaitFor([&] { return QString::fromStdString(App->DebugText()).contains(pushed); }));
    InSetup([](TFrameConfig& F) { Write(F, F.FrameZOR8Channel1->BtnEnter()); });
    const std::set<std::string> diff = simstate::DiffStates(before, Dump());
    EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
    ExpectRecordHolds(before);
    ExpectOneWriteAtATime();
}

}  // namespace
