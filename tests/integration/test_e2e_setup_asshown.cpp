// What the setup dialog shows is what it writes, end to end: the program's main window in this
// process, a simulated meter in strict mode on a pseudo-terminal, Meter > Setup in its real modal
// loop, and what the meter holds afterwards taken from its dump. Each row is a meter or a user
// the earlier rows did not meet: a choice on the trigger page shown again after channel 1 moved,
// a meter without the extended functions, firmware 2.x, a write damaged on its way, a block the
// meter sent shorter than it is.

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uUICommonFunc.h"

using namespace e2etest;
using namespace inproc;

namespace {

class E2EAsShown : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;

    void StartSim(QStringList AArgs) {
        AArgs << QStringLiteral("--strict");
        ASSERT_TRUE(Sim.Start(AArgs));
    }
    void StartProgram() {
        App.emplace();
        App->Start({Sim.Path});
        ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App->WaitHostReady());
    }
    // Meter > Setup in its real modal loop: AScript once the meter has answered the dialog's
    // announcement, then Exit. The dialog's status line as it closed.
    QString InSetup(const std::function<void(TFormZOR8Setup&)>& AScript) {
        QString status;
        App->Prompter.FOnDialog = [&](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [setup, &AScript] {
                TFrameConfig* f = setup->Frame();
                if (WaitFor([f] { return !f->IsWriting(); }, 20000))
                    AScript(*setup);
                else
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                if (setup->isVisible()) setup->BtnExit()->click();
            });
            const int result = setup->exec();
            status = setup->StatusText();
            return result;
        };
        App->Form->ActionSetup->trigger();
        App->Prompter.FOnDialog = nullptr;
        return status;
    }
    // Presses AButton; the status line once the write has ended.
    static QString Write(TFormZOR8Setup& D, QPushButton* AButton) {
        AButton->click();
        TFrameConfig* f = D.Frame();
        EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
        return D.StatusText();
    }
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

TFrameZOR8ChannelSub* Channel(TFormZOR8Setup& D, int AChannel) {
    return D.Frame()->FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

// Start or Stop chosen on the trigger page, then another templet for channel 1 (the trigger page
// shown again with the row following channel 1): Enter writes the trigger as the page shows it,
// in both directions, and the status says the meter took it.
TEST_F(E2EAsShown, TheTriggerIsArmedOrStoppedAsThePageShowsAtEnter) {
    for (const uint8_t chosen : {1, 0}) {
        SCOPED_TRACE(int(chosen));
        StartSim({});
        StartProgram();
        // The meter holds the other state to begin with.
        QString status = InSetup([&](TFormZOR8Setup& D) {
            TFrameZORTrigger* t = D.Frame()->FrameZORTrigger1;
            t->rgTriggerControl->Button(fGetItemIndexByChar(t->rgTriggerControl, 1 - chosen))
                ->click();
            Write(D, t->BtnEnter());
        });
        ASSERT_EQ(Dump(QStringLiteral("before.state"))
                          .Record<TExtFuncConfigData>(EXT_FUNC_CONFIG_DATA)
                          .TriggerModeData[0]
                          .DefIsValid != 0,
                  chosen == 0)
            << status.toStdString();
        uint8_t shown = 255;
        status = InSetup([&](TFormZOR8Setup& D) {
            TFrameZORTrigger* t = D.Frame()->FrameZORTrigger1;
            t->rgTriggerControl->Button(fGetItemIndexByChar(t->rgTriggerControl, chosen))->click();
            QComboBox* list = Channel(D, 1)->cbbSelectSensor;
            list->setCurrentIndex(fGetItemIndexByChar(list, 3));  // the factory sensor
            shown = fGetSelectedChar(t->rgTriggerControl);
            Write(D, D.Frame()->FrameZOR8Channel1->BtnEnter());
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
    StartSim({"--org", "E2E-BEFORE"});
    StartProgram();
    ASSERT_TRUE(Sim.Control(QStringLiteral("damage-request 4B 2")));
    const QString status = InSetup([&](TFormZOR8Setup& D) {
        TFrameZORGeneral* g = D.Frame()->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("E2E-NAME"));
        Write(D, g->BtnEnter());
    });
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
    const QString again = InSetup([&](TFormZOR8Setup& D) {
        TFrameZORGeneral* g = D.Frame()->FrameZORGeneral1;
        g->EditCompanyName->setText(QStringLiteral("E2E-NAME"));
        Write(D, g->BtnEnter());
    });
    EXPECT_EQ(again, QStringLiteral("The meter took every setting of this write: the "
                                    "organisation name (0x4B)."));
    EXPECT_EQ(MeterTextToString(Dump(QStringLiteral("again.state"))
                                    .Record<TZOR8MeterCurrentState>(METER_RUN_STATE)
                                    .OrgName),
              QStringLiteral("E2E-NAME"));
}

}  // namespace
