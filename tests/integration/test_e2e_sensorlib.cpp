// The sensor tables end to end: the program's main window in this process with every real layer,
// a simulated meter in strict mode on a pseudo-terminal, and the templet page on its tab of
// Meter > Setup. A model made in the library dialog goes to the meter at once; a templet that uses
// it and a new parameter set follow with "Save To Meter", which writes the whole configuration; a
// program started afresh reads back what was written. A refusal ends with a line.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "packed_testutil.h"
#include "simstate_testutil.h"
#include "uFormSensorSN.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORGeneral.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"

using namespace e2etest;
using namespace inproc;

namespace {

bool SameEntries(const void* A, const void* B, size_t ABytes) {
    return std::memcmp(A, B, ABytes) == 0;
}

class E2ESensorLib : public ::testing::Test {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;

    void StartProgram() {
        App.emplace();
        App->Start({Sim.Path});
        ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App->WaitHostReady()) << SimLog().toStdString();
    }
    QString SimLog() { return Sim.LogSoFar(); }

    // Meter > Setup in its real modal loop: AScript runs on the "Sensor Template" page once the
    // meter has answered the dialog's announcement, then Exit closes the dialog. The dialogs the
    // page opens go to Nested.
    std::function<int(QDialog*)> Nested;
    void InSetup(
        const std::function<void(TFormZOR8Setup&, TFrameZOR8SensorTempletData&)>& AScript) {
        App->Prompter.FOnDialog = [this, AScript](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return Nested ? Nested(ADialog) : int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [this, setup, AScript] {
                TFrameConfig* f = setup->Frame();
                if (WaitFor([f] { return !f->IsWriting(); })) {
                    f->SetCurrentTab(TFrameConfig::tabTemplet);
                    AScript(*setup, *f->FrameZOR8SensorTempletData1);
                } else {
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                }
                setup->BtnExit()->click();
            });
            return setup->exec();
        };
        App->Form->ActionSetup->trigger();
        App->Prompter.FOnDialog = nullptr;
        Nested = nullptr;
    }
    // The library dialog's script: a new heat-flux model AName (upper limit 300), saved, written
    // to the meter, and the dialog left.
    static std::function<int(QDialog*)> NewModelToMeter(const QString& AName) {
        return [AName](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            TFrameZOR8SensorModel* f = d->Frame();
            f->BtnNew()->click();
            f->NameEdit()->setText(AName);
            pSelectItemByInt(f->SensorTypeBox(), sensortype::HeatFlux);
            f->UpperEdit()->setText(QStringLiteral("300"));
            f->BtnSave()->click();
            f->BtnSaveToMeter()->click();
            d->BtnExit()->click();
            return d->result();
        };
    }
    static bool WaitWritten(TFrameConfig* AFrame) {
        return WaitFor([AFrame] { return !AFrame->IsWriting(); }, 20000);
    }
};

}  // namespace

TEST_F(E2ESensorLib, WrittenTablesAreReadBackByAFreshProgram) {
    ASSERT_TRUE(Sim.Start({"--strict"}));
    StartProgram();
    TZOR8ArraySensorTempletSumData written{};
    TSensorModelLibSumData writtenLib{};
    TSensorCalParamSum writtenSets{};
    InSetup([&](TFormZOR8Setup& D, TFrameZOR8SensorTempletData& P) {
        TFrameConfig* frame = D.Frame();
        TFrameZOR8SensorTempletData* page = &P;

        // A model of the user's own, made in the library dialog and saved to the meter there.
        Nested = [](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            TFrameZOR8SensorModel* f = d->Frame();
            f->BtnNew()->click();
            f->NameEdit()->setText(QStringLiteral("E2E-HF"));
            pSelectItemByInt(f->SensorTypeBox(), sensortype::HeatFlux);
            f->UpperEdit()->setText(QStringLiteral("500"));
            f->LowerEdit()->setText(QStringLiteral("-500"));
            pSelectItemByInt(f->RelationTypeBox(), relationtype::Enabled);
            pSelectItemByInt(f->RelationSensorBox(), 301);
            f->BtnSave()->click();
            f->BtnSaveToMeter()->click();
            return int(QDialog::Accepted);
        };
        // The page writes the library at once, through its own chain.
        page->BtnViewModel()->click();
        ASSERT_TRUE(WaitWritten(frame));
        ASSERT_EQ(page->WriteChain()->State(), TChainState::Done)
            << page->WriteChain()->ResultText().toStdString();
        EXPECT_FALSE(page->IsLibPending());
        EXPECT_GE(FindSensorModelIndex(ListRecord(Sim.Path).SensorModelLibSumData, 1000), 0);

        // A new parameter set for the factory sensor.
        Nested = [](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            d->BtnAdd()->click();
            d->SNEdit()->setText(QStringLiteral("E2E-P1"));
            d->ParamEdit(0)->setText(QStringLiteral("3"));
            d->ParamEdit(1)->setText(QStringLiteral("0.2"));
            d->BtnModify()->click();
            d->BtnSave()->click();
            return d->result();
        };
        page->OnListItemClick(2);  // the factory sensor KPLK-20(HF00001)
        page->BtnSetCalParam()->click();
        ASSERT_TRUE(page->IsCalParamChanged());

        // Templet 1 takes the new model, a serial number and a sensitivity.
        page->OnListItemClick(0);
        pSelectItemByInt(page->SensorModelBox(), 1000);
        page->SensorSNBox()->setEditText(QStringLiteral("E2E-SN1"));
        page->CoefficientEdit()->setText(QStringLiteral("2"));
        page->BtnSave()->click();
        App->Prompter.Asked.clear();

        // "Save To Meter" writes the whole configuration, the new sets and templets with it.
        page->BtnSaveToMeter()->click();
        ASSERT_TRUE(WaitWritten(frame));
        ASSERT_EQ(frame->Chain()->State(), TChainState::Done)
            << frame->Chain()->ResultText().toStdString() << App->DebugText();
        written = page->ZOR8ArraySensorTempletSumData();
        writtenLib = page->SensorModelLibSumData();
        writtenSets = page->SensorCalParamSum();

        // The program's record of the meter took what the meter acknowledged.
        const TMeterControl mc = ListRecord(Sim.Path);
        EXPECT_EQ(Copy(mc.ZOR8ArraySensorTempletData.TempletData[0].SensorModelID), 1000);
        EXPECT_EQ(mc.SensorCalParamSum.ParamNumber, 2);  // the meter had one
    });
    ASSERT_TRUE(WaitFor(
        [&] { return SimLog().contains(QStringLiteral("rx write ZOR_8_SENSOR_TEMPLET_DATA")); }));
    EXPECT_EQ(Copy(written.TempletData[0].SensorModelID), 1000);
    EXPECT_EQ(Copy(written.TempletData[0].Coefficient), 2.0f);
    // In strict mode the meter saw each set only after it had acknowledged the one before.
    EXPECT_FALSE(SimLog().contains(QStringLiteral("strict:"))) << SimLog().toStdString();

    // A fresh program reads the meter with its own read chain.
    App.reset();
    StartProgram();
    const TMeterControl back = ListRecord(Sim.Path);
    const TSensorModelLibSumData& lib = back.SensorModelLibSumData;
    ASSERT_EQ(Copy(lib.ModelLibNum), Copy(writtenLib.ModelLibNum));
    EXPECT_TRUE(SameEntries(&lib.SensorModelData, &writtenLib.SensorModelData,
                            35 * size_t(lib.ModelLibNum)));
    const int own = FindSensorModelIndex(lib, 1000);
    ASSERT_GE(own, 0);
    EXPECT_EQ(MeterTextToString(lib.SensorModelData[size_t(own)].ModelName),
              QStringLiteral("E2E-HF"));
    EXPECT_EQ(Copy(lib.SensorModelData[size_t(own)].UpperLimitValue), 500.0f);
    EXPECT_EQ(Copy(lib.SensorModelData[size_t(own)].RelationSensorID), 301);

    const TZOR8ArraySensorTempletSumData& t = back.ZOR8ArraySensorTempletData;
    ASSERT_EQ(Copy(t.ValidTempletNum), Copy(written.ValidTempletNum));
    EXPECT_TRUE(SameEntries(&t.TempletData, &written.TempletData, 50 * size_t(t.ValidTempletNum)));
    EXPECT_EQ(MeterTextToString(t.TempletData[0].SensorSN), QStringLiteral("E2E-SN1"));

    const TSensorCalParamSum& sets = back.SensorCalParamSum;
    ASSERT_EQ(sets.ParamNumber, writtenSets.ParamNumber);
    EXPECT_TRUE(
        SameEntries(&sets.CalParams, &writtenSets.CalParams, 40 * size_t(sets.ParamNumber)));
    const int set = FindSensorCalParamIndex(sets, FACTORY_SENSOR_MODEL_ID, "E2E-P1", 6);
    ASSERT_GE(set, 0);
    EXPECT_EQ(Copy(sets.CalParams[size_t(set)].ParamValues[1]), 0.2f);
    if (HasFailure()) std::cerr << App->DebugText() << SimLog().toStdString();
}

TEST_F(E2ESensorLib, ARefusedWriteEndsWithAClearLineAndTheWindowStaysUsable) {
    ASSERT_TRUE(Sim.Start({}));
    StartProgram();
    InSetup([&](TFormZOR8Setup& D, TFrameZOR8SensorTempletData& P) {
        TFrameConfig* frame = D.Frame();
        frame->Chain()->FTimeoutMs = 1000;
        ASSERT_TRUE(Sim.Control(QStringLiteral("refuse on")));
        // "Save To Meter" is offered once a templet was saved.
        EXPECT_FALSE(P.BtnSaveToMeter()->isEnabled());
        P.OnListItemClick(1);
        P.SensorSNBox()->setEditText(QStringLiteral("TK-REF"));
        P.BtnSave()->click();
        ASSERT_TRUE(P.BtnSaveToMeter()->isEnabled());
        P.BtnSaveToMeter()->click();
        ASSERT_TRUE(WaitWritten(frame));
        EXPECT_EQ(frame->Chain()->State(), TChainState::Failed);
        EXPECT_TRUE(D.StatusText().contains(QStringLiteral("refused")));
        EXPECT_TRUE(P.BtnSaveToMeter()->isEnabled());
        EXPECT_TRUE(QString::fromStdString(App->DebugText()).contains(QStringLiteral("refused")));
        // Once the meter takes sets again, the same button writes them.
        ASSERT_TRUE(Sim.Control(QStringLiteral("refuse off")));
        P.BtnSaveToMeter()->click();
        ASSERT_TRUE(WaitWritten(frame));
        EXPECT_EQ(frame->Chain()->State(), TChainState::Done);
    });
}

// A library the meter refused stays offered for writing; "Save To Meter" then writes the whole
// configuration with the library first, and a fresh program reads it back with the templets
// that use it.
TEST_F(E2ESensorLib, ARefusedLibraryIsWrittenFirstByTheNextWholeWrite) {
    ASSERT_TRUE(Sim.Start({"--strict", "--set-fault", "refuse@1"}));
    StartProgram();
    QString refused;
    InSetup([&](TFormZOR8Setup& D, TFrameZOR8SensorTempletData& P) {
        TFrameConfig* frame = D.Frame();
        Nested = NewModelToMeter(QStringLiteral("E2E-REF"));
        P.BtnViewModel()->click();
        ASSERT_TRUE(WaitWritten(frame));
        EXPECT_EQ(P.WriteChain()->State(), TChainState::Failed);
        refused = P.WriteStatePanel()->text();
        EXPECT_TRUE(P.IsLibPending());
        ASSERT_TRUE(P.BtnSaveToMeter()->isEnabled());
        P.BtnSaveToMeter()->click();
        ASSERT_TRUE(WaitWritten(frame));
        EXPECT_EQ(frame->Chain()->State(), TChainState::Done) << D.StatusText().toStdString();
        EXPECT_FALSE(P.IsLibPending());
    });
    EXPECT_EQ(refused, QStringLiteral("The meter refused the sensor model library (0xA8). The "
                                      "meter took none of the settings."));
    EXPECT_FALSE(SimLog().contains(QStringLiteral("strict:"))) << SimLog().toStdString();
    const QString log = SimLog();
    const qsizetype second = log.indexOf(QStringLiteral("rx write METER_SENSOR_LIB_DATA"),
                                         log.indexOf(QStringLiteral("set fault")));
    ASSERT_GE(second, 0);
    // The library went before anything else of the whole write.
    const qsizetype other =
        log.indexOf(QRegularExpression(QStringLiteral("rx write (?!METER_SENSOR_LIB_DATA|"
                                                      "PUSH_APP_STATE)")),
                    log.indexOf(QStringLiteral("set fault")));
    EXPECT_TRUE(other < 0 || other > second) << log.toStdString();
    App.reset();
    StartProgram();
    const TMeterControl back = ListRecord(Sim.Path);
    const int own = FindSensorModelIndex(back.SensorModelLibSumData, 1000);
    ASSERT_GE(own, 0);
    EXPECT_EQ(MeterTextToString(back.SensorModelLibSumData.SensorModelData[size_t(own)].ModelName),
              QStringLiteral("E2E-REF"));
    if (HasFailure()) std::cerr << App->DebugText() << SimLog().toStdString();
}

// A second library saved in the library window while the first is on its way to the meter is
// not lost: it is sent once the first was acknowledged, and the meter then holds it.
TEST_F(E2ESensorLib, ASecondLibrarySavedWhileTheFirstIsOnItsWayReachesTheMeter) {
    ASSERT_TRUE(Sim.Start({"--strict-delay", "400"}));
    StartProgram();
    InSetup([&](TFormZOR8Setup& D, TFrameZOR8SensorTempletData& P) {
        TFrameConfig* frame = D.Frame();
        Nested = [&](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            TFrameZOR8SensorModel* f = d->Frame();
            for (const char* name : {"E2E-ONE", "E2E-TWO"}) {
                f->BtnNew()->click();
                f->NameEdit()->setText(QString::fromLatin1(name));
                pSelectItemByInt(f->SensorTypeBox(), sensortype::HeatFlux);
                f->BtnSave()->click();
                f->BtnSaveToMeter()->click();  // the first is still on its way for the second
            }
            EXPECT_TRUE(P.WriteChain()->IsRunning());
            d->BtnExit()->click();
            return d->result();
        };
        P.BtnViewModel()->click();
        ASSERT_TRUE(WaitFor(
            [&] {
                return SimLog().count(QStringLiteral("rx write METER_SENSOR_LIB_DATA")) == 2 &&
                       !frame->IsWriting();
            },
            20000));
        EXPECT_EQ(P.WriteChain()->State(), TChainState::Done);
        EXPECT_FALSE(P.IsLibPending());
        EXPECT_EQ(Copy(P.SensorModelLibSumData().ModelLibNum), 6);
    });
    EXPECT_FALSE(SimLog().contains(QStringLiteral("strict:"))) << SimLog().toStdString();
    App.reset();
    StartProgram();
    const TMeterControl back = ListRecord(Sim.Path);
    EXPECT_EQ(Copy(back.SensorModelLibSumData.ModelLibNum), 6);
    EXPECT_GE(FindSensorModelIndex(back.SensorModelLibSumData, 1001), 0);
    if (HasFailure()) std::cerr << App->DebugText() << SimLog().toStdString();
}

// A meter whose library has room for the four models it holds: a fifth written in the library
// window comes back missing from the acknowledgement. The user is told which model the meter did
// not take, the library stays to be written, and the whole write that follows sends nothing
// after the library: no templet names a model the meter lacks, and every block the meter holds
// is as it was.
TEST_F(E2ESensorLib, ALibraryTheMeterDidNotTakeIsToldAndNothingBuiltOnItIsSent) {
    QTemporaryDir dir;
    ASSERT_TRUE(Sim.Start({"--strict", "--lib-room", "4"}));
    StartProgram();
    // The meter as the program found it (it sets the meter's time zone when it attaches).
    ASSERT_TRUE(Sim.Control(QStringLiteral("dump-state ") + dir.filePath("before.state")));
    const QString notTaken = QStringLiteral(
        "The meter did not take the sensor model library (0xA8). It does not hold "
        "these models as they were sent: E2E-NEW (1000). The meter took none of "
        "the settings.");
    QString status;
    InSetup([&](TFormZOR8Setup& D, TFrameZOR8SensorTempletData& P) {
        TFrameConfig* frame = D.Frame();
        Nested = NewModelToMeter(QStringLiteral("E2E-NEW"));
        P.BtnViewModel()->click();
        ASSERT_TRUE(WaitWritten(frame));
        EXPECT_EQ(P.WriteChain()->State(), TChainState::Failed);
        EXPECT_EQ(P.WriteStatePanel()->text(), notTaken);
        EXPECT_TRUE(P.IsLibPending());
        EXPECT_GE(FindSensorModelIndex(P.SensorModelLibSumData(), 1000), 0);
        ASSERT_TRUE(P.BtnSaveToMeter()->isEnabled());

        // Templet 1 takes the model the meter lacks; the whole write stops at the library.
        P.OnListItemClick(1);
        P.OnListItemClick(0);
        pSelectItemByInt(P.SensorModelBox(), 1000);
        P.BtnSave()->click();
        App->Prompter.Asked.clear();
        P.BtnSaveToMeter()->click();
        ASSERT_TRUE(WaitWritten(frame));
        EXPECT_EQ(frame->Chain()->State(), TChainState::Failed);
        status = D.StatusText();
        EXPECT_TRUE(P.IsLibPending());
        EXPECT_EQ(Copy(P.ZOR8ArraySensorTempletSumData().TempletData[0].SensorModelID), 1000);
    });
    EXPECT_TRUE(status.startsWith(notTaken + QStringLiteral(" Not sent: ")))
        << status.toStdString();
    const QString log = SimLog();
    EXPECT_EQ(log.count(QStringLiteral("rx write METER_SENSOR_LIB_DATA")), 2);
    EXPECT_FALSE(log.contains(QStringLiteral("rx write ZOR_8_SENSOR_TEMPLET_DATA")));
    EXPECT_FALSE(log.contains(QStringLiteral("rx write ZOR_8_RUN_CONFIG_DATA")));
    EXPECT_FALSE(log.contains(QStringLiteral("strict:"))) << log.toStdString();
    ASSERT_TRUE(Sim.Control(QStringLiteral("dump-state ") + dir.filePath("after.state")));
    const simstate::TSimState before = simstate::ReadSimState(dir.filePath("before.state"));
    const simstate::TSimState after = simstate::ReadSimState(dir.filePath("after.state"));
    ASSERT_TRUE(before.Error.isEmpty() && after.Error.isEmpty());
    const std::set<std::string> diff = simstate::DiffStates(before, after);
    EXPECT_TRUE(diff.empty()) << recdiff::Joined(diff);
    if (HasFailure()) std::cerr << App->DebugText() << log.toStdString();
}

// The dialog's status line tells the library write that ended last, not the word of a page's
// earlier Enter: "Nothing was written" stood there while the meter took a new model.
struct TLibStatusCase {
    const char* Name;
    QStringList SimArgs;
    bool Taken;
    const char* Status;
};

void PrintTo(const TLibStatusCase& A, std::ostream* AOut) {
    *AOut << A.Name;
}

class E2ESensorLibStatus : public E2ESensorLib,
                           public ::testing::WithParamInterface<TLibStatusCase> {};

TEST_P(E2ESensorLibStatus, TheDialogsStatusTellsTheLibraryWriteThatEndedLast) {
    const TLibStatusCase& c = GetParam();
    ASSERT_TRUE(Sim.Start(c.SimArgs));
    StartProgram();
    QString before, after, page;
    InSetup([&](TFormZOR8Setup& D, TFrameZOR8SensorTempletData& P) {
        TFrameConfig* frame = D.Frame();
        frame->SetCurrentTab(TFrameConfig::tabGeneral);
        frame->FrameZORGeneral1->BtnEnter()->click();
        ASSERT_TRUE(WaitWritten(frame));
        before = D.StatusText();
        frame->SetCurrentTab(TFrameConfig::tabTemplet);
        Nested = NewModelToMeter(QStringLiteral("E2E-LAST"));
        P.BtnViewModel()->click();
        ASSERT_TRUE(WaitWritten(frame));
        after = D.StatusText();
        page = P.WriteStatePanel()->text();
    });
    EXPECT_TRUE(before.startsWith(QStringLiteral("Nothing was written"))) << before.toStdString();
    EXPECT_EQ(after, QString::fromUtf8(c.Status));
    EXPECT_EQ(page, QString::fromUtf8(c.Status));
    EXPECT_EQ(FindSensorModelIndex(ListRecord(Sim.Path).SensorModelLibSumData, 1000) >= 0, c.Taken);
    EXPECT_FALSE(SimLog().contains(QStringLiteral("strict:"))) << SimLog().toStdString();
    if (HasFailure()) std::cerr << App->DebugText() << SimLog().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, E2ESensorLibStatus,
    ::testing::Values(
        TLibStatusCase{"Taken",
                       {"--strict"},
                       true,
                       "The meter took every setting of this write: the sensor model library "
                       "(0xA8)."},
        TLibStatusCase{"Refused",
                       {"--strict", "--set-fault", "refuse@1"},
                       false,
                       "The meter refused the sensor model library (0xA8). The meter took none "
                       "of the settings."}),
    [](const ::testing::TestParamInfo<TLibStatusCase>& AInfo) {
        return std::string(AInfo.param.Name);
    });
