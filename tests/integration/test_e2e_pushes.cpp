// An open setup dialog follows what the meter pushes, end to end: the simulated meter (--strict)
// changes a setting on its own keys and pushes the block while the dialog is open. A field the
// user has not changed shows the pushed value, and an Enter compares with what the meter holds
// now: nothing changed writes nothing, and a change of another field leaves the pushed one as
// the meter holds it. A field the user changed that the meter changed too is named, and Enter
// asks which goes before anything is written. Asserted on the meter's dump, with the program's
// record compared with it.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "packed_testutil.h"
#include "simstate_testutil.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uListControls.h"
#include "uNumberEdit.h"
#include "uUICommonFunc.h"

using namespace e2etest;
using namespace inproc;

namespace {

TFrameZOR8ChannelSub* Channel(TFrameConfig& F, int AChannel) {
    return F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

const QString kTookChannels = QStringLiteral(
    "The meter took every setting of this write: the channel configuration (0xA6), the "
    "parameter initialisation (0x4E).");
const QString kNothing =
    QStringLiteral("Nothing was written: the meter holds every setting as shown.");

class PushE2E : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;
    int FDumps = 0;

    void SetUp() override {
        ASSERT_TRUE(Sim.Start({"--strict"}));
        App.emplace();
        App->Start({Sim.Path});
        ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App->WaitHostReady());
    }
    simstate::TSimState Dump() {
        const QString path = Dumps.filePath(QString::number(++FDumps) + QStringLiteral(".state"));
        EXPECT_TRUE(Sim.Control(QStringLiteral("dump-state ") + path));
        simstate::TSimState s = simstate::ReadSimState(path);
        EXPECT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
        return s;
    }
    // The meter's keys change a setting and the meter pushes it; returns once the program's
    // record holds it.
    void Keypad(const QString& APatch) {
        const TMeterControl before = ListRecord(Sim.Path);
        ASSERT_TRUE(Sim.Control(QStringLiteral("keypad ") + APatch));
        ASSERT_TRUE(WaitFor([&] {
            const TMeterControl now = ListRecord(Sim.Path);
            return !recdiff::DiffBlocks(before, now).empty();
        }));
    }
    // Meter > Setup in its real modal loop: AInDialog once the meter has answered the dialog's
    // announcement, then Exit; returns once the meter heard that the PC is ready again.
    void InSetup(const std::function<void(TFormZOR8Setup&)>& AInDialog) {
        App->Prompter.FOnDialog = [&](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [&, setup] {
                TFrameConfig* f = setup->Frame();
                if (!WaitFor([f] { return !f->IsWriting(); }, 30000))
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                else
                    AInDialog(*setup);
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
    // Presses AEnter, waits for the write to end; the dialog's status line.
    static QString Write(TFormZOR8Setup& S, QPushButton* AEnter) {
        AEnter->click();
        EXPECT_TRUE(WaitFor([&S] { return !S.Frame()->IsWriting(); }, 30000));
        return S.StatusText();
    }
    // The program's record of the meter is what the meter holds (AHeld, a dump).
    void ExpectRecordHolds(const simstate::TSimState& AHeld) {
        const std::set<std::string> diff =
            recdiff::DiffBlocks(simstate::ConfigRecord(AHeld), ListRecord(Sim.Path));
        EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << Sim.LogSoFar().toStdString();
    }
};

// A setting the meter's keys change while the dialog is open, the page that shows it, and the
// Enter that writes that page.
struct TPushRow {
    const char* Name;
    const char* Patch;  // keypad CMD@OFFSET bytes
    const char* Field;  // as the dump names it
    std::function<bool(TFrameConfig&)> Shown;
    std::function<QPushButton*(TFrameConfig&)> Enter;
    TFrameConfig::TTab Tab;
};

void PrintTo(const TPushRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

const TPushRow kPushRows[] = {
    {"ChannelAlarmLimit", "A6@204 00 00 48 42", "A6 ch5.AlarmUpperLimit",
     [](TFrameConfig& F) { return Channel(F, 5)->EditAlarmUpLimit->text() == "50"; },
     [](TFrameConfig& F) { return F.FrameZOR8Channel1->BtnEnter(); },
     TFrameConfig::tabZOR8Channels},
    {"ChannelSwitchedOff", "A6@201 00", "A6 ch5.DefIsValid",
     [](TFrameConfig& F) { return !fRadioGroupToBool(Channel(F, 5)->rgStatus); },
     [](TFrameConfig& F) { return F.FrameZOR8Channel1->BtnEnter(); },
     TFrameConfig::tabZOR8Channels},
    {"BackLight", "A5@4 08 00 00 00", "A5.BlackLight",
     [](TFrameConfig& F) { return F.FrameZORDisplay1->tbBlackLight->value() == 8; },
     [](TFrameConfig& F) { return F.FrameZORDisplay1->BtnEnter(); }, TFrameConfig::tabDisplay},
    {"RecordingDelay", "A2@4 00 00 34 42", "A2 manual.DelaySeconds",
     [](TFrameConfig& F) { return F.FrameZORRecording1->EditTimerDelayValue->text() == "45"; },
     [](TFrameConfig& F) { return F.FrameZORRecording1->BtnEnter(); }, TFrameConfig::tabRecording},
    {"SamplingInterval", "2A@10 03 00 00 F0 41", "2D SampleRate",
     [](TFrameConfig& F) { return fGetSelectedChar(F.FrameZORGeneral1->rgSampleRate) == 3; },
     [](TFrameConfig& F) { return F.FrameZORGeneral1->BtnEnter(); }, TFrameConfig::tabGeneral},
};

class PushedRow : public PushE2E, public ::testing::WithParamInterface<TPushRow> {};

// The meter pushes a changed block while the dialog is open and the user changed nothing: the
// page shows the pushed value, and its Enter writes nothing and says so truly; so does every
// other Enter. The meter holds the pushed value, and the program's record too.
TEST_P(PushedRow, AnOpenDialogShowsThePushAndAnEnterWithNothingChangedWritesNothing) {
    const TPushRow& row = GetParam();
    const simstate::TSimState before = Dump();
    simstate::TSimState pushed;
    InSetup([&](TFormZOR8Setup& S) {
        TFrameConfig& F = *S.Frame();
        Keypad(QString::fromLatin1(row.Patch));
        pushed = Dump();
        EXPECT_EQ(simstate::DiffStates(before, pushed), std::set<std::string>{row.Field});
        EXPECT_TRUE(WaitFor([&] { return row.Shown(F); })) << "the page does not show the push";
        F.SetCurrentTab(row.Tab);
        EXPECT_EQ(Write(S, row.Enter(F)), kNothing);
        for (QPushButton* enter :
             {F.FrameZORGeneral1->BtnEnter(), F.FrameZOR8Channel1->BtnEnter(),
              F.FrameZORDisplay1->BtnEnter(), F.FrameZORRecording1->BtnEnter()})
            EXPECT_EQ(Write(S, enter), kNothing);
    });
    const simstate::TSimState after = Dump();
    const std::set<std::string> diff = simstate::DiffStates(pushed, after);
    EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
    ExpectRecordHolds(after);
}

INSTANTIATE_TEST_SUITE_P(Rows, PushedRow, ::testing::ValuesIn(kPushRows),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The meter's keys set channel 5's alarm limit to 50 and push the channels; the user types
// channel 1's limit and presses Enter: the meter holds both, the status says it took the
// channels, and no question was asked (no field was changed by both).
TEST_F(PushE2E, AChangeOfAnotherChannelLeavesThePushedOneAsTheMeterHoldsIt) {
    const simstate::TSimState before = Dump();
    QString status;
    InSetup([&](TFormZOR8Setup& S) {
        TFrameConfig& F = *S.Frame();
        F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
        TypeInto(Channel(F, 1)->EditAlarmUpLimit, QStringLiteral("12.5"));
        Keypad(QStringLiteral("A6@204 00 00 48 42"));
        status = Write(S, F.FrameZOR8Channel1->BtnEnter());
    });
    EXPECT_EQ(status, kTookChannels);
    EXPECT_TRUE(App->Prompter.Asked.isEmpty()) << App->Prompter.Asked.join('\n').toStdString();
    const simstate::TSimState after = Dump();
    EXPECT_EQ(simstate::DiffStates(before, after),
              (std::set<std::string>{"A6 ch1.AlarmUpperLimit", "A6 ch5.AlarmUpperLimit"}));
    const TMeterControl held = simstate::ConfigRecord(after);
    EXPECT_EQ(Copy(held.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit), 12.5f);
    EXPECT_EQ(Copy(held.ZOR8ArrayChannelRunConfigData[4].AlarmUpperLimit), 50.0f);
    ExpectRecordHolds(after);
}

// The user types 12.5 as channel 5's limit while the meter's keys set it to 50: the dialog names
// the field as soon as the push comes, and Enter asks before anything is written. Yes writes the
// user's 12.5; No writes nothing, the page shows the meter's 50, and the meter keeps it.
class PushedConflict : public PushE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(PushedConflict, AFieldChangedByBothIsNamedAndTheUserDecides) {
    const bool mine = GetParam();
    App->Prompter.Answer = mine;
    const simstate::TSimState before = Dump();
    QString named, status, shown;
    InSetup([&](TFormZOR8Setup& S) {
        TFrameConfig& F = *S.Frame();
        F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
        TypeInto(Channel(F, 5)->EditAlarmUpLimit, QStringLiteral("12.5"));
        Keypad(QStringLiteral("A6@204 00 00 48 42"));
        EXPECT_TRUE(WaitFor([&] { return S.StatusText().contains("Channel 5"); }));
        named = S.StatusText();
        EXPECT_EQ(Channel(F, 5)->EditAlarmUpLimit->text(), "12.5");
        status = Write(S, F.FrameZOR8Channel1->BtnEnter());
        shown = Channel(F, 5)->EditAlarmUpLimit->text();
    });
    EXPECT_TRUE(named.contains("Channel 5 - Alarm Upper Limit")) << named.toStdString();
    ASSERT_EQ(App->Prompter.Asked.size(), 1);
    EXPECT_TRUE(App->Prompter.Asked[0].contains("Channel 5 - Alarm Upper Limit"))
        << App->Prompter.Asked[0].toStdString();
    const simstate::TSimState after = Dump();
    EXPECT_EQ(simstate::DiffStates(before, after), std::set<std::string>{"A6 ch5.AlarmUpperLimit"});
    EXPECT_EQ(Copy(simstate::ConfigRecord(after).ZOR8ArrayChannelRunConfigData[4].AlarmUpperLimit),
              mine ? 12.5f : 50.0f);
    EXPECT_EQ(shown, mine ? "12.5" : "50");
    EXPECT_EQ(status, mine ? kTookChannels
                           : QStringLiteral("Nothing was written: these settings now show what "
                                            "the meter holds: Channel 5 - Alarm Upper Limit."));
    ExpectRecordHolds(after);
}

INSTANTIATE_TEST_SUITE_P(Answer, PushedConflict, ::testing::Values(true, false),
                         [](const auto& AInfo) {
                             return std::string(AInfo.param ? "WriteMine" : "TakeTheMeters");
                         });

}  // namespace
