// The setup dialog against a meter in the field, end to end: the simulated meter starts from an
// untidy state (tests/data/sim/untidy.state: texts at their field's full length, Booleans of 2,
// values the pages show rounded or cannot show, an armed trigger row in another unit class), the
// user changes one setting through the real dialog, and every block the meter holds afterwards
// is compared with what it held before: only the fields the user changed may differ.
//
// One row per change. A row names what the user does (through the dialog's own controls, ending
// with the write it starts) and the fields the meter then holds otherwise. A text the meter's
// code page cannot hold is refused before anything is sent, so the meter holds every byte as
// before.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uFormSensorSN.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

using namespace e2etest;
using namespace inproc;

namespace {

const QString kUntidy = QStringLiteral(ZOR8_TEST_DATA "/sim/untidy.state");

struct TUntidyRow {
    const char* Name;
    // What the user does in the open dialog; it ends by pressing the Enter that writes it.
    std::function<QPushButton*(TFrameConfig&)> Change;
    std::set<std::string> Changed;  // the fields the meter then holds otherwise
    // The dialogs the pages open meanwhile (library, parameter sets), run in their modal loop.
    std::function<int(QDialog*)> Nested = {};
};

// A row by its name in test names and failure messages.
void PrintTo(const TUntidyRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

TFrameZOR8ChannelSub* Channel(TFrameConfig& F, int AChannel) {
    return F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
}

// Typed as a user types: the edit's text selected and replaced key by key.
void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

void Choose(TRadioGroup* AGroup, uint8_t ACode) {
    AGroup->Button(fGetItemIndexByChar(AGroup, ACode))->click();
}

TFrameZORTrigger& Trigger(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTrigger);
    return *F.FrameZORTrigger1;
}

TFrameZOR8SensorTempletData& Templets(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    return *F.FrameZOR8SensorTempletData1;
}

// In the set dialog: parameter AParam (0 = A) of the set in row ARow typed over, the set stored,
// the dialog confirmed.
std::function<int(QDialog*)> TypeParameter(int ARow, int AParam, const char* AText) {
    return [=](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        d->Grid()->setCurrentIndex(d->Grid()->model()->index(ARow, 0));
        TypeInto(d->ParamEdit(size_t(AParam)), QString::fromLatin1(AText));
        d->BtnModify()->click();
        d->BtnSave()->click();
        return d->result();
    };
}

// The factory sensor's templet chosen, its parameter sets opened (TypeParameter answers), and
// "Save To Meter" to write the whole configuration.
QPushButton* EditParameterSets(TFrameConfig& F) {
    TFrameZOR8SensorTempletData& p = Templets(F);
    p.SensorList()->setCurrentRow(2);
    p.BtnSetCalParam()->click();
    return p.BtnSaveToMeter();
}

const std::vector<TUntidyRow>& Rows() {
    static const std::vector<TUntidyRow> rows = {
        {"SampleInterval",
         [](TFrameConfig& F) {
             Choose(F.FrameZORGeneral1->rgSampleRate, 4);  // 10 s
             return F.FrameZORGeneral1->BtnEnter();
         },
         {"2D SampleRate"}},
        {"OrganisationName",
         [](TFrameConfig& F) {
             TypeInto(F.FrameZORGeneral1->EditCompanyName, QStringLiteral("NEW NAME"));
             return F.FrameZORGeneral1->BtnEnter();
         },
         {"4B OrgName"}},
        {"BackLight",
         [](TFrameConfig& F) {
             F.FrameZORDisplay1->tbBlackLight->setValue(3);
             return F.FrameZORDisplay1->BtnEnter();
         },
         {"A5.BlackLight"}},
        {"DisplayLanguage",
         [](TFrameConfig& F) {
             Choose(F.FrameZORDisplay1->rgLanguage, 1);  // English
             return F.FrameZORDisplay1->BtnEnter();
         },
         {"A5.MeterLanguageID"}},
        {"PrinterTitle",
         [](TFrameConfig& F) {
             TypeInto(F.FrameZORDisplay1->EditPrinterTitle, QStringLiteral("NEW TITLE"));
             return F.FrameZORDisplay1->BtnEnter();
         },
         {"A5.PrinterTitle"}},
        {"AlarmLimit",
         [](TFrameConfig& F) {
             TypeInto(Channel(F, 2)->EditAlarmUpLimit, QStringLiteral("12.5"));
             return F.FrameZOR8Channel1->BtnEnter();
         },
         {"A6 ch2.AlarmUpperLimit"}},
        {"AlarmSwitch",
         [](TFrameConfig& F) {
             Channel(F, 3)->cbIsEnableAlarm->click();
             return F.FrameZOR8Channel1->BtnEnter();
         },
         {"A6 ch3.IsEnableAlarm"}},
        {"ChannelsAsShown", [](TFrameConfig& F) { return F.FrameZOR8Channel1->BtnEnter(); }, {}},
        {"TriggerDelay",
         [](TFrameConfig& F) {
             TypeInto(Trigger(F).EditOverLimitDelayEnd, QStringLiteral("20"));
             return Trigger(F).BtnEnter();
         },
         {"A2 R0.DelaySeconds"}},
        // Typed back as shown (2.35 for the meter's 2.345): what the user typed is written.
        {"TriggerDelayTypedBack",
         [](TFrameConfig& F) {
             TFrameZORTrigger& t = Trigger(F);
             const QString shown = t.EditOverLimitDelayEnd->text();
             TypeInto(t.EditOverLimitDelayEnd, QStringLiteral("20"));
             TypeInto(t.EditOverLimitDelayEnd, shown);
             return t.BtnEnter();
         },
         {"A2 R0.DelaySeconds"}},
        {"TriggerHighLimit",
         [](TFrameConfig& F) {
             TypeInto(Trigger(F).EditHotFlowHigh, QStringLiteral("60"));
             return Trigger(F).BtnEnter();
         },
         {"A2 R0.SensorUpperLimit"}},
        {"TriggerDisarmed",
         [](TFrameConfig& F) {
             Choose(Trigger(F).rgTriggerControl, 0);  // Stop
             return Trigger(F).BtnEnter();
         },
         {"A2 R0.DefIsValid"}},
        {"RecordingDelay",
         [](TFrameConfig& F) {
             F.SetCurrentTab(TFrameConfig::tabRecording);
             TypeInto(F.FrameZORRecording1->EditTimerDelayValue, QStringLiteral("45"));
             return F.FrameZORRecording1->BtnEnter();
         },
         // A manual stop mode the PC changed says so in its measure type.
         {"A2 manual.DelaySeconds", "A2 manual.MeasureTypeID"}},
        // Sensor tables. Templet 2 differs from its library model: a new serial number reaches
        // it and its channels, and nothing else (channel 5's alarm and range stay).
        {"TempletSerialNumber",
         [](TFrameConfig& F) {
             TFrameZOR8SensorTempletData& p = Templets(F);
             p.SensorList()->setCurrentRow(1);
             TypeInto(p.SensorSNBox()->lineEdit(), QStringLiteral("TK-77"));
             p.BtnSave()->click();
             return p.BtnSaveToMeter();
         },
         {"A7 t2.SensorSN", "A6 ch5.SensorSN", "A6 ch6.SensorSN", "A6 ch7.SensorSN",
          "A6 ch8.SensorSN"}},
        // One set edited: the set holding 20000 and NaN goes back as the meter sent it.
        {"ParameterOfAnotherSet", EditParameterSets, {"AA s3.A"}, TypeParameter(2, 0, "3")},
        {"ParameterBesideValuesNotShown",
         EditParameterSets,
         {"AA s2.D"},
         TypeParameter(1, 3, "2.5")},
        // A model added in the library window (written at once), then the whole configuration:
        // no templet follows the library but those whose model it changed, here none.
        {"LibraryModelAdded",
         [](TFrameConfig& F) {
             TFrameZOR8SensorTempletData& p = Templets(F);
             p.BtnViewModel()->click();
             EXPECT_TRUE(WaitFor([&F] { return !F.IsWriting(); }, 20000));
             EXPECT_EQ(p.WriteChain()->State(), TChainState::Done);
             EXPECT_FALSE(p.IsLibPending());
             return p.BtnSaveToMeter();
         },
         {"A8.head", "A8 m5.SensorTypeID", "A8 m5.ModelID", "A8 m5.ModelName",
          "A8 m5.DefaultRangeID", "A8 m5.UpperLimitValue", "A8 m5.LowerLimitValue"},
         [](QDialog* ADialog) {
             auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
             if (!d) return int(QDialog::Rejected);
             TFrameZOR8SensorModel* f = d->Frame();
             f->BtnNew()->click();
             TypeInto(f->NameEdit(), QStringLiteral("E2E-PT"));
             pSelectItemByInt(f->SensorTypeBox(), sensortype::Temperature);
             TypeInto(f->UpperEdit(), QStringLiteral("500"));
             TypeInto(f->LowerEdit(), QStringLiteral("-50"));
             f->BtnSave()->click();
             f->BtnSaveToMeter()->click();
             d->BtnExit()->click();
             return d->result();
         }},
    };
    return rows;
}

class UntidyMeter : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;

    void StartMeterAndProgram() {
        ASSERT_TRUE(Sim.Start({"--state", kUntidy, "--strict"}));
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
    // No set came before the previous one was answered.
    void ExpectOneSetAtATime() {
        for (const QString& line : Sim.LogSoFar().split(QLatin1Char('\n')))
            EXPECT_FALSE(line.contains(QStringLiteral("strict:"))) << line.toStdString();
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << Sim.LogSoFar().toStdString();
    }
};

class E2EUntidy : public UntidyMeter, public ::testing::WithParamInterface<TUntidyRow> {};

TEST_P(E2EUntidy, OnlyTheFieldTheUserChangedDiffers) {
    StartMeterAndProgram();
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    QString status;
    InSetup(
        [&](TFormZOR8Setup& ASetup) {
            TFrameConfig* f = ASetup.Frame();
            GetParam().Change(*f)->click();
            EXPECT_TRUE(WaitFor([f] { return !f->IsWriting(); }, 30000));
            EXPECT_EQ(f->Chain()->State(), TChainState::Done);
            status = ASetup.StatusText();
        },
        GetParam().Nested);
    EXPECT_TRUE(status.startsWith(QStringLiteral("The meter took every setting")))
        << status.toStdString();
    ASSERT_TRUE(WaitToldReady());
    const simstate::TSimState after = Dump(QStringLiteral("after.state"));
    const std::set<std::string> diff = simstate::DiffStates(before, after);
    EXPECT_EQ(diff, GetParam().Changed) << recdiff::Joined(diff);
    ExpectOneSetAtATime();
}

// A text with a character the meter's code page lacks, typed into each text field of the setup
// pages, is refused with the field named and nothing goes to the meter: the meter holds every
// byte as before, its full-length name and title included.
TEST_F(UntidyMeter, ATextTheMeterCannotHoldIsRefusedAndNothingIsSent) {
    StartMeterAndProgram();
    const simstate::TSimState before = Dump(QStringLiteral("before.state"));
    const QString typed = QStringLiteral("LAB\U0001F600");
    const struct {
        QLineEdit* (*Edit)(TFrameConfig&);
        QPushButton* (*Enter)(TFrameConfig&);
        const char* Field;
    } cases[] = {
        {[](TFrameConfig& F) -> QLineEdit* { return F.FrameZORGeneral1->EditCompanyName; },
         [](TFrameConfig& F) { return F.FrameZORGeneral1->BtnEnter(); }, "Organization Name"},
        {[](TFrameConfig& F) -> QLineEdit* { return F.FrameZORDisplay1->EditPrinterTitle; },
         [](TFrameConfig& F) { return F.FrameZORDisplay1->BtnEnter(); }, "Printer Title"},
    };
    InSetup([&](TFormZOR8Setup& ASetup) {
        TFrameConfig& f = *ASetup.Frame();
        for (const auto& c : cases) {
            QLineEdit* edit = c.Edit(f);
            TypeInto(edit, QStringLiteral("LAB"));
            edit->insert(QStringLiteral("\U0001F600"));  // as an input method enters it
            c.Enter(f)->click();
            EXPECT_FALSE(f.IsWriting()) << c.Field;
            const QString why = QStringLiteral("Nothing was written: ") +
                                QString::fromLatin1(c.Field) + QStringLiteral(" [") + typed +
                                QStringLiteral("]: the meter's character set has no [\U0001F600].");
            EXPECT_EQ(ASetup.StatusText().toStdString(), why.toStdString());
            // The user's text stays, to be mended.
            EXPECT_EQ(edit->text().toStdString(), typed.toStdString()) << c.Field;
        }
    });
    ASSERT_TRUE(WaitToldReady());
    // Between the dialog's "configuring" and "ready", the meter received no set at all.
    const QString log = Sim.LogSoFar();
    const QString talk = log.mid(log.lastIndexOf(QStringLiteral("host state 1")));
    for (const QString& line : talk.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.contains(QStringLiteral("rx write ")) &&
                     !line.contains(QStringLiteral("(0x2E")))
            << line.toStdString();
    const std::set<std::string> diff = simstate::DiffStates(before, Dump("after.state"));
    EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
}

INSTANTIATE_TEST_SUITE_P(Rows, E2EUntidy, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TUntidyRow>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

}  // namespace
