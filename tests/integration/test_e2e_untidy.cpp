// The setup dialog against a meter in the field, end to end (untidy_testutil.h): the simulated
// meter starts from an untidy state (tests/data/sim/untidy.state: texts at their field's full
// length, Booleans of 2, values the pages show rounded or cannot show, an armed trigger row in
// another unit class), the user changes one setting through the real dialog, and every block the
// meter holds afterwards is compared with what it held before: only the fields the user changed
// may differ.
//
// One row per change. A text the meter's code page cannot hold is refused before anything is
// sent, so the meter holds every byte as before.

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTableView>

#include "uFormSensorSN.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "untidy_testutil.h"

using namespace untidytest;

namespace {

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
        {"ChannelsAsShown",
         [](TFrameConfig& F) { return F.FrameZOR8Channel1->BtnEnter(); },
         {},
         {},
         true},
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
         },
         true},
    };
    return rows;
}

class E2EUntidy : public UntidyMeter, public ::testing::WithParamInterface<TUntidyRow> {};

TEST_P(E2EUntidy, OnlyTheFieldTheUserChangedDiffers) {
    StartMeterAndProgram();
    RunRow(GetParam());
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
    ExpectNoSetInTheDialog();
    const std::set<std::string> diff = simstate::DiffStates(before, Dump("after.state"));
    EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
}

INSTANTIATE_TEST_SUITE_P(Rows, E2EUntidy, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TUntidyRow>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

}  // namespace
