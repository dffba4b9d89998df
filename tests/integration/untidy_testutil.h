#pragma once
// The setup dialog against a meter in the field, end to end: the simulated meter starts from an
// untidy state file, the program's main window runs in the test process, and Meter > Setup runs
// in its real modal loop. A row names what the user does (through the dialog's own controls,
// ending with the write it starts) and the fields the meter then holds otherwise; every block the
// meter holds afterwards is compared, field by field, with what it held before.

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uUICommonFunc.h"

namespace untidytest {

using namespace e2etest;
using namespace inproc;

inline const QString kUntidy = QStringLiteral(ZOR8_TEST_DATA "/sim/untidy.state");
inline const char* const kNothingWritten =
    "Nothing was written: the meter holds every setting as shown.";

struct TUntidyRow {
    const char* Name;
    // What the user does in the open dialog; it ends by pressing the Enter that writes it.
    std::function<QPushButton*(TFrameConfig&)> Change;
    std::set<std::string> Changed;  // the fields the meter then holds otherwise
    // The dialogs the pages open meanwhile (library, parameter sets), run in their modal loop.
    std::function<int(QDialog*)> Nested = {};
    // The write of the Enter has nothing to send: every block is the meter's.
    bool NothingToWrite = false;
    // The status the write ends with, when the row names it whole.
    QString Status = {};
};

// A row by its name in test names and failure messages.
inline void PrintTo(const TUntidyRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

inline TFrameZOR8ChannelSub* Channel(TFrameConfig& F, int AChannel) {
    return F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

// Typed as a user types: the edit's text selected and replaced key by key.
inline void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

inline void Choose(TRadioGroup* AGroup, uint8_t ACode) {
    AGroup->Button(fGetItemIndexByChar(AGroup, ACode))->click();
}

inline TFrameZORTrigger& Trigger(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTrigger);
    return *F.FrameZORTrigger1;
}

inline TFrameZOR8SensorTempletData& Templets(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    return *F.FrameZOR8SensorTempletData1;
}

class UntidyMeter : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;

    // AState empty: the simulator's tidy meter.
    void StartMeterAndProgram(const QString& AState = kUntidy, const QStringList& AArgs = {}) {
        const QStringList state = AState.isEmpty() ? QStringList() : QStringList{"--state", AState};
        ASSERT_TRUE(Sim.Start(state + QStringList{"--strict"} + AArgs));
        App.emplace();
        App->Start({Sim.Path});
        ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App->WaitHostReady());
    }
    simstate::TSimState Dump(const QString& AName) {
        const QString path = Dumps.filePath(AName);
        EXPECT_TRUE(Sim.Control(QStringLiteral("dump-state ") + path));
        simstate::TSimState s = simstate::ReadSimState(path);
        EXPECT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
        return s;
    }
    // Meter > Setup in its real modal loop: AInDialog once the meter has answered the dialog's
    // announcement, then Exit. ANested runs the dialogs the pages open meanwhile.
    void InSetup(const std::function<void(TFormZOR8Setup&)>& AInDialog,
                 const std::function<int(QDialog*)>& ANested = {}) {
        App->Prompter.FOnDialog = [&](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return ANested ? ANested(ADialog) : int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [&, setup] {
                TFrameConfig* f = setup->Frame();
                if (!WaitFor([f] { return !f->IsWriting(); }, 20000))
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                else
                    AInDialog(*setup);
                setup->BtnExit()->click();
            });
            return setup->exec();
        };
        App->Form->ActionSetup->trigger();
        App->Prompter.FOnDialog = nullptr;
    }
    // The dialog's last word to the meter.
    bool WaitToldReady() {
        return WaitFor([&] {
            const QString& log = Sim.LogSoFar();
            const qsizetype opened = log.lastIndexOf(QStringLiteral("host state 1"));
            return opened >= 0 && log.indexOf(QStringLiteral("host state 0"), opened) >= 0;
        });
    }
    // Between the last dialog's "configuring" and "ready", the meter received no set at all.
    void ExpectNoSetInTheDialog() {
        const QString log = Sim.LogSoFar();
        const QString talk = log.mid(log.lastIndexOf(QStringLiteral("host state 1")));
        for (const QString& line : talk.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(QStringLiteral("rx write ")) &&
                         !line.contains(QStringLiteral("(0x2E")))
                << line.toStdString();
    }
    // No set came before the previous one was answered.
    void ExpectOneSetAtATime() {
        for (const QString& line : Sim.LogSoFar().split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(QStringLiteral("strict:"))) << line.toStdString();
    }
    // A row: the meter as it was, the user's change through the real dialog, the status, and
    // every field the meter holds afterwards against the fields the row names.
    void RunRow(const TUntidyRow& ARow) {
        const simstate::TSimState before = Dump(QStringLiteral("before.state"));
        QString status;
        InSetup(
            [&](TFormZOR8Setup& ASetup) {
                TFrameConfig* f = ASetup.Frame();
                ARow.Change(*f)->click();
                EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
                EXPECT_EQ(f->Chain()->State(), TChainState::Done);
                status = ASetup.StatusText();
            },
            ARow.Nested);
        if (!ARow.Status.isEmpty())
            EXPECT_EQ(status.toStdString(), ARow.Status.toStdString());
        else if (ARow.NothingToWrite)
            EXPECT_EQ(status.toStdString(), kNothingWritten);
        else
            EXPECT_TRUE(status.startsWith(QStringLiteral("The meter took every setting")))
                << status.toStdString();
        ASSERT_TRUE(WaitToldReady());
        const simstate::TSimState after = Dump(QStringLiteral("after.state"));
        const std::set<std::string> diff = simstate::DiffStates(before, after);
        EXPECT_EQ(diff, ARow.Changed) << recdiff::Joined(diff);
        ExpectOneSetAtATime();
        // Nothing changed, nothing sent: between the dialog's notices the meter heard no set.
        if (ARow.Changed.empty()) ExpectNoSetInTheDialog();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << Sim.LogSoFar().toStdString();
    }
};

}  // namespace untidytest
