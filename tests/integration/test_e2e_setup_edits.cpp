// What the user changes in an open setup dialog stays until it is written or refused, whatever
// else changes meanwhile, end to end against the simulated meter (--strict); every outcome is
// asserted on the meter's dump, with the program's record compared with it.
//
// The meter changes a setting on its own keys and pushes the block while the dialog is open: a
// field the user has not changed shows the pushed value, and an Enter compares with what the
// meter holds now (nothing changed writes nothing; a change of another field leaves the pushed
// one as the meter holds it). A field the user changed that the meter changed too is named, and
// Enter asks which goes before anything is written.
//
// A table changed on another page of the same dialog (a templet edited, the library written)
// leaves the switches the user set on a channel page and the limits the user typed; the limits
// the page's rules would give instead are offered, applied only when the user asks.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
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
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uListControls.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"
#include "untidy_testutil.h"

using namespace e2etest;
using namespace inproc;
using untidytest::TypeInto;

namespace {

TFrameZOR8ChannelSub* Channel(TFrameConfig& F, int AChannel) {
    return F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

const QString kTookChannels = QStringLiteral(
    "The meter took every setting of this write: the channel configuration (0xA6), the "
    "parameter initialisation (0x4E).");
const QString kNothing =
    QStringLiteral("Nothing was written: the meter holds every setting as shown.");

// The tidy meter and the program, with the untidy rows' fixture.
class OpenSetupE2E : public untidytest::UntidyMeter {
public:
    int FDumps = 0;
    // Runs a dialog a page of the setup dialog opens (the library).
    std::function<int(QDialog*)> Nested;

    void SetUp() override { StartMeterAndProgram(QString()); }
    simstate::TSimState Dump() {
        return UntidyMeter::Dump(QString::number(++FDumps) + QStringLiteral(".state"));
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
    // Meter > Setup in its real modal loop, then Exit; returns once the meter heard that the PC
    // is ready again.
    void InSetup(const std::function<void(TFormZOR8Setup&)>& AInDialog) {
        UntidyMeter::InSetup(AInDialog, [this](QDialog* ADialog) {
            return Nested ? Nested(ADialog) : int(QDialog::Rejected);
        });
        EXPECT_TRUE(WaitToldReady());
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
    {"DefaultUnitClass", "AB@51 03", "AB type3.DefaultUnitClass",
     [](TFrameConfig& F) {
         return F.FrameZORGeneral1->SensorTypes().SensorTypeData[2].DefaultUnitClass == 3;
     },
     [](TFrameConfig& F) { return F.FrameZORGeneral1->BtnEnter(); }, TFrameConfig::tabGeneral},
    {"TempletSerialNumber", "A7@74 4B 2D 37 37", "A7 t2.SensorSN",
     [](TFrameConfig& F) {
         return F.FrameZOR8SensorTempletData1->SensorList()->item(1)->text() == "TC-K(K-77)";
     },
     // "Save To Meter" is offered once a templet was edited: the channel page's Enter writes the
     // same whole configuration.
     [](TFrameConfig& F) { return F.FrameZOR8Channel1->BtnEnter(); },
     TFrameConfig::tabZOR8Channels},
    {"SamplingInterval", "2A@10 03 00 00 F0 41", "2D SampleRate",
     [](TFrameConfig& F) { return fGetSelectedChar(F.FrameZORGeneral1->rgSampleRate) == 3; },
     [](TFrameConfig& F) { return F.FrameZORGeneral1->BtnEnter(); }, TFrameConfig::tabGeneral},
};

class PushedRow : public OpenSetupE2E, public ::testing::WithParamInterface<TPushRow> {};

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
TEST_F(OpenSetupE2E, AChangeOfAnotherChannelLeavesThePushedOneAsTheMeterHoldsIt) {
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
class PushedConflict : public OpenSetupE2E, public ::testing::WithParamInterface<bool> {};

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
        EXPECT_TRUE(WaitFor([&] { return F.LabelMeterChanged->text().contains("Channel 5"); }));
        named = F.LabelMeterChanged->isVisibleTo(&F) ? F.LabelMeterChanged->text() : QString();
        EXPECT_EQ(Channel(F, 5)->EditAlarmUpLimit->text(), "12.5");
        status = Write(S, F.FrameZOR8Channel1->BtnEnter());
        shown = Channel(F, 5)->EditAlarmUpLimit->text();
        // Decided either way, nothing is left to name.
        EXPECT_FALSE(F.LabelMeterChanged->isVisibleTo(&F))
            << F.LabelMeterChanged->text().toStdString();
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

// ---- A table changed on another page keeps the channel page's edits ----

// Templet 2 (the thermocouple templet of channels 5 to 8) edited on the templet page, saved there.
void EditTemplet2(TFrameConfig& F, const std::function<void(TFrameZOR8SensorTempletData&)>& AEdit) {
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    TFrameZOR8SensorTempletData& p = *F.FrameZOR8SensorTempletData1;
    p.SensorList()->setCurrentRow(1);
    p.OnListItemClick(1);
    ASSERT_EQ(p.SensorTempletIndex(), 1);
    AEdit(p);
    ASSERT_TRUE(p.BtnSave()->isEnabled());
    p.BtnSave()->click();
}

// Another model for templet 2: the thermocouple of type T (library model 300) in place of K.
void ChangeTemplet2Model(TFrameConfig& F) {
    EditTemplet2(F, [](TFrameZOR8SensorTempletData& P) {
        QComboBox* models = P.SensorModelBox();
        const int at = fGetItemIndexByInt(models, 300);
        ASSERT_GE(at, 0);
        models->setCurrentIndex(at);
    });
}

struct TKeptRow {
    const char* Name;
    const char* Field;  // of channel 6, as the dump names it
    // Switches the field on channel 6's page; the byte the meter must then hold.
    std::function<uint8_t(TFrameZOR8ChannelSub*)> Switch;
    // The table change on another page of the dialog (the fields it reaches besides).
    std::function<void(OpenSetupE2E&, TFormZOR8Setup&)> Change;
    // The fields the table change reaches, by the start of their names.
    std::vector<std::string> Reaches;
};

void PrintTo(const TKeptRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

uint8_t SwitchOther(TRadioGroup* AGroup) {
    const bool on = !fRadioGroupToBool(AGroup);
    AGroup->Button(on ? 0 : 1)->click();
    return on ? 1 : 0;
}

// A model added in the library dialog, then its "Save To Meter": the library goes at once, and
// every templet is made again from it.
void WriteLibrary(OpenSetupE2E& T, TFormZOR8Setup& S) {
    TFrameConfig& F = *S.Frame();
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    bool wrote = false;
    T.Nested = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        TFrameZOR8SensorModel& M = *d->Frame();
        M.BtnNew()->click();
        TypeInto(M.NameEdit(), QStringLiteral("OWN-T"));
        pSelectItemByInt(M.SensorTypeBox(), sensortype::Temperature);
        TypeInto(M.UpperEdit(), QStringLiteral("500"));
        TypeInto(M.LowerEdit(), QStringLiteral("-50"));
        M.BtnSave()->click();
        QPushButton* save = M.BtnSaveToMeter();
        wrote = save->isEnabled() && save->isVisibleTo(d);
        if (wrote) save->click();
        d->BtnExit()->click();
        return d->result();
    };
    F.FrameZOR8SensorTempletData1->BtnViewModel()->click();
    T.Nested = nullptr;
    EXPECT_TRUE(wrote) << "the library dialog offered no Save To Meter";
    EXPECT_TRUE(WaitFor([&] { return !F.IsWriting(); }, 30000));
}

// Templet 2 and the channels that measure with it.
const std::vector<std::string> kTemplet2 = {"A7 t2.", "A6 ch5.", "A6 ch6.", "A6 ch7.", "A6 ch8."};

const TKeptRow kKeptRows[] = {
    {"StopThenTempletModel", "DefIsValid",
     [](TFrameZOR8ChannelSub* C) { return SwitchOther(C->rgStatus); },
     [](OpenSetupE2E&, TFormZOR8Setup& S) { ChangeTemplet2Model(*S.Frame()); }, kTemplet2},
    {"AveragingThenLibraryWritten",
     "IsAutoSampleDataAverage",
     [](TFrameZOR8ChannelSub* C) { return SwitchOther(C->rgSampleAverage); },
     [](OpenSetupE2E& T, TFormZOR8Setup& S) { WriteLibrary(T, S); },
     {"A8.head", "A8 m5."}},
    {"AlarmThenTempletModel", "IsEnableAlarm",
     [](TFrameZOR8ChannelSub* C) {
         C->cbIsEnableAlarm->click();
         return uint8_t(C->cbIsEnableAlarm->isChecked() ? 1 : 0);
     },
     [](OpenSetupE2E&, TFormZOR8Setup& S) { ChangeTemplet2Model(*S.Frame()); }, kTemplet2},
    {"AlarmThenTempletSerialNumber",
     "IsEnableAlarm",
     [](TFrameZOR8ChannelSub* C) {
         C->cbIsEnableAlarm->click();
         return uint8_t(C->cbIsEnableAlarm->isChecked() ? 1 : 0);
     },
     [](OpenSetupE2E&, TFormZOR8Setup& S) {
         EditTemplet2(*S.Frame(), [](TFrameZOR8SensorTempletData& P) {
             TypeInto(P.SensorSNBox()->lineEdit(), QStringLiteral("K-77"));
         });
     },
     {"A7 t2.SensorSN", "A6 ch5.SensorSN", "A6 ch6.SensorSN", "A6 ch7.SensorSN",
      "A6 ch8.SensorSN"}},
};

class KeptSwitch : public OpenSetupE2E, public ::testing::WithParamInterface<TKeptRow> {};

// A switch set on channel 6's page, then a table changed on another page of the same dialog:
// the switch stays on the page and is what the meter holds after "Save To Meter"; the channels
// follow the table only where it reaches them.
TEST_P(KeptSwitch, ASwitchSetOnAChannelStaysThroughALaterTableChange) {
    const TKeptRow& row = GetParam();
    const simstate::TSimState before = Dump();
    uint8_t switched = 0;
    QString status;
    InSetup([&](TFormZOR8Setup& S) {
        TFrameConfig& F = *S.Frame();
        F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
        F.FrameZOR8Channel1->pcChannels->setCurrentIndex(5);
        switched = row.Switch(Channel(F, 6));
        row.Change(*this, S);
        F.SetCurrentTab(TFrameConfig::tabTemplet);
        status = Write(S, F.FrameZOR8SensorTempletData1->BtnSaveToMeter());
    });
    EXPECT_TRUE(status.startsWith("The meter took every setting")) << status.toStdString();
    const simstate::TSimState after = Dump();
    const std::string field = std::string("A6 ch6.") + row.Field;
    const std::set<std::string> diff = simstate::DiffStates(before, after);
    EXPECT_TRUE(diff.count(field)) << recdiff::Joined(diff);
    const size_t at = 250 + (std::string(row.Field) == "DefIsValid"                ? 1
                             : std::string(row.Field) == "IsAutoSampleDataAverage" ? 2
                                                                                   : 3);
    EXPECT_EQ(uint8_t(after.Blocks.at(ZOR_8_RUN_CONFIG_DATA).at(qsizetype(at))), switched);
    // Nothing but the switch and what the table change reaches (its templet and the channels
    // that measure with it).
    for (const std::string& f : diff)
        EXPECT_TRUE(f == field ||
                    std::any_of(row.Reaches.begin(), row.Reaches.end(),
                                [&](const std::string& P) { return f.rfind(P, 0) == 0; }))
            << f;
    ExpectRecordHolds(after);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeptSwitch, ::testing::ValuesIn(kKeptRows),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// 12.5 typed as channel 5's upper alarm limit, then templet 2 (channel 5's) given another model,
// whose limits give other alarm defaults: the typed limit stays on the page and is what the
// meter holds after Enter; the page says what its rules would make of it. Applying the rules
// (the user asks) writes their limit instead.
class TypedLimit : public OpenSetupE2E, public ::testing::WithParamInterface<bool> {};

TEST_P(TypedLimit, ALimitTypedStaysThroughATempletChangeUntilTheRulesAreApplied) {
    const bool apply = GetParam();
    QString shown, rules, applied;
    InSetup([&](TFormZOR8Setup& S) {
        TFrameConfig& F = *S.Frame();
        F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
        F.FrameZOR8Channel1->pcChannels->setCurrentIndex(4);
        TFrameZOR8ChannelSub* c5 = Channel(F, 5);
        TypeInto(c5->EditAlarmUpLimit, QStringLiteral("12.5"));
        ChangeTemplet2Model(F);
        F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
        shown = c5->EditAlarmUpLimit->text();
        rules = c5->LabelRules->isVisibleTo(c5) ? c5->LabelRules->text() : QString();
        if (apply) {
            c5->BtnApplyRules->click();
            applied = c5->EditAlarmUpLimit->text();
        }
        Write(S, F.FrameZOR8Channel1->BtnEnter());
    });
    EXPECT_EQ(shown, "12.5");
    EXPECT_TRUE(rules.contains("the Alarm Upper Limit you typed (12.5) stays"))
        << rules.toStdString();
    const float held =
        Copy(simstate::ConfigRecord(Dump()).ZOR8ArrayChannelRunConfigData[4].AlarmUpperLimit);
    if (!apply) {
        EXPECT_EQ(held, 12.5f);
        return;
    }
    // The rules' limit, as the note named it.
    EXPECT_NE(held, 12.5f);
    EXPECT_TRUE(rules.contains("would make it " + applied)) << rules.toStdString();
    EXPECT_EQ(fFormatEditNumber(double(held)), applied);
}

INSTANTIATE_TEST_SUITE_P(Rules, TypedLimit, ::testing::Values(false, true), [](const auto& AInfo) {
    return std::string(AInfo.param ? "Applied" : "LeftAsTyped");
});

}  // namespace
