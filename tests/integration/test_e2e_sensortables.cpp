// The sensor library, templets and parameter sets against a meter in the field, end to end: the
// simulated meter starts in strict mode from tests/data/sim/sensortables.state (two library models
// sharing an ID, an own temperature model holding relation bytes, a templet whose sensitivity is a
// NaN, parameter sets with reserved bytes, one of another model holding a value the set dialog
// shows as its default). The user makes one edit through the real dialogs, the library goes at
// once and "Save To Meter" writes the whole configuration; every block the meter holds afterwards
// must equal what it held before with only that edit applied.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <iostream>
#include <optional>

#include "inprocess_testutil.h"
#include "simstate_testutil.h"
#include "uFormSensorSN.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uMeterText.h"
#include "uNumberEdit.h"

using namespace e2etest;
using namespace inproc;

namespace {

const QString kState = QStringLiteral(ZOR8_TEST_DATA "/sim/sensortables.state");

// Typed as a user types: the edit's text selected and replaced key by key.
void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

// The record of block ACmd of a state, changed by AEdit, put back as the block's bytes.
template <class T>
void EditBlock(simstate::TSimState& AState, uint8_t ACmd, const std::function<void(T&)>& AEdit) {
    T r = AState.Record<T>(ACmd);
    AEdit(r);
    AState.Blocks[ACmd] = QByteArray(reinterpret_cast<const char*>(&r), sizeof r);
}

void SetText(char* AField, size_t ASize, const char* AText) {
    std::memset(AField, 0, ASize);
    std::memcpy(AField, AText, std::min(ASize, std::strlen(AText)));
}

// The models of a library in this order of the loaded ones (0-based), the rest zero.
void KeepModels(TSensorModelLibSumData& ALib, std::initializer_list<size_t> AKept) {
    const TSensorModelLibSumData was = ALib;
    size_t n = 0;
    for (size_t i : AKept) ALib.SensorModelData[n++] = was.SensorModelData[i];
    for (size_t i = n; i < SENSOR_MODEL_LIB_MAX_NUM; ++i)
        ALib.SensorModelData[i] = ZeroWireRecord<TSensorModelLibData>();
    ALib.ModelLibNum = uint16_t(n);
}

struct TTableRow {
    const char* Name;
    // The dialog the templet page opens, run in its modal loop (library or parameter sets).
    std::function<int(QDialog*)> Nested;
    // What the user does on the templet page; it opens Nested when it needs it.
    std::function<void(TFrameZOR8SensorTempletData&)> OnPage;
    // The meter's state before, made what it must be after.
    std::function<void(simstate::TSimState&)> Expect;
    // How Save To Meter's status begins: a library has gone at once, so nothing is left to write.
    const char* Said = "The meter took every setting";
};

void PrintTo(const TTableRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

// In the library window: the model of grid row ARow (0-based) chosen, AAct done to it, the
// library saved to the meter, the window left.
std::function<int(QDialog*)> InLibrary(int ARow,
                                       const std::function<void(TFrameZOR8SensorModel&)>& AAct) {
    return [=](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        TFrameZOR8SensorModel* f = d->Frame();
        f->Grid()->setFocus();
        f->Grid()->setCurrentIndex(f->GridModel()->index(ARow, 1));
        EXPECT_EQ(f->CurrentIndex(), ARow);
        AAct(*f);
        f->BtnSaveToMeter()->click();
        d->BtnExit()->click();
        return d->result();
    };
}

std::function<void(TFrameZOR8SensorModel&)> Rename(const char* AName) {
    return [=](TFrameZOR8SensorModel& F) {
        TypeInto(F.NameEdit(), QString::fromLatin1(AName));
        F.BtnSave()->click();
    };
}

void Delete(TFrameZOR8SensorModel& F) {
    F.BtnDel()->click();  // the question is answered yes
}

// In the parameter-set window: the set in grid row ARow chosen, AAct done to it, the dialog
// confirmed.
std::function<int(QDialog*)> InSets(int ARow, const std::function<void(TFormSensorSN&)>& AAct) {
    return [=](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        d->Grid()->setCurrentIndex(d->Grid()->model()->index(ARow, 0));
        AAct(*d);
        d->BtnSave()->click();
        return d->result();
    };
}

std::function<void(TFormSensorSN&)> TypeParameter(int AParam, const char* AText) {
    return [=](TFormSensorSN& D) {
        TypeInto(D.ParamEdit(size_t(AParam)), QString::fromLatin1(AText));
        D.BtnModify()->click();
    };
}

void OpenLibrary(TFrameZOR8SensorTempletData& P) {
    P.BtnViewModel()->click();
}

void OpenSets(TFrameZOR8SensorTempletData& P) {
    P.SensorList()->setCurrentRow(2);  // the factory sensor
    P.BtnSetCalParam()->click();
}

const char* const kNothingLeft = "Nothing was written: the meter holds every setting as shown.";

const std::vector<TTableRow>& Rows() {
    static const std::vector<TTableRow> rows = {
        {"RenameTheSecondModelOfAnID", InLibrary(5, Rename("OWN-K2")), OpenLibrary,
         [](simstate::TSimState& S) {
             EditBlock<TSensorModelLibSumData>(S, 0xA8, [](TSensorModelLibSumData& L) {
                 SetText(L.SensorModelData[5].ModelName, 10, "OWN-K2");
             });
         },
         kNothingLeft},
        {"RenameTheFirstModelOfAnID", InLibrary(4, Rename("OWN-T2")), OpenLibrary,
         [](simstate::TSimState& S) {
             EditBlock<TSensorModelLibSumData>(S, 0xA8, [](TSensorModelLibSumData& L) {
                 SetText(L.SensorModelData[4].ModelName, 10, "OWN-T2");
             });
         },
         kNothingLeft},
        {"DeleteTheSecondModelOfAnID", InLibrary(5, Delete), OpenLibrary,
         [](simstate::TSimState& S) {
             EditBlock<TSensorModelLibSumData>(S, 0xA8, [](TSensorModelLibSumData& L) {
                 KeepModels(L, {0, 1, 2, 3, 4, 6});
             });
         },
         kNothingLeft},
        {"DeleteTheFirstModelOfAnID", InLibrary(4, Delete), OpenLibrary,
         [](simstate::TSimState& S) {
             EditBlock<TSensorModelLibSumData>(S, 0xA8, [](TSensorModelLibSumData& L) {
                 KeepModels(L, {0, 1, 2, 3, 5, 6});
             });
         },
         kNothingLeft},
        {"RenameAModelThatHoldsRelationBytes", InLibrary(6, Rename("PT-NEW")), OpenLibrary,
         [](simstate::TSimState& S) {
             EditBlock<TSensorModelLibSumData>(S, 0xA8, [](TSensorModelLibSumData& L) {
                 SetText(L.SensorModelData[6].ModelName, 10, "PT-NEW");
             });
         },
         kNothingLeft},
        {"DeleteTheMiddleSet", InSets(1, [](TFormSensorSN& D) { D.BtnDel()->click(); }), OpenSets,
         [](simstate::TSimState& S) {
             EditBlock<TSensorCalParamSum>(S, 0xAA, [](TSensorCalParamSum& T) {
                 T.CalParams[1] = T.CalParams[2];
                 T.CalParams[2] = ZeroWireRecord<TSensorCalParam>();
                 T.ParamNumber = 2;
             });
         }},
        {"AValueOfASetOfAnotherModel", InSets(1, TypeParameter(2, "0.5")), OpenSets,
         [](simstate::TSimState& S) {
             EditBlock<TSensorCalParamSum>(
                 S, 0xAA, [](TSensorCalParamSum& T) { T.CalParams[1].ParamValues[2] = 0.5f; });
         }},
        {"AValueTypedAsTheDisplayRuleShowsIt", InSets(1, TypeParameter(1, "0")), OpenSets,
         [](simstate::TSimState& S) {
             EditBlock<TSensorCalParamSum>(
                 S, 0xAA, [](TSensorCalParamSum& T) { T.CalParams[1].ParamValues[1] = 0.0f; });
         }},
        {"ASerialNumberBesideANaNSensitivity", nullptr,
         [](TFrameZOR8SensorTempletData& P) {
             P.SensorList()->setCurrentRow(3);
             TypeInto(P.SensorSNBox()->lineEdit(), QStringLiteral("TT-9"));
             P.BtnSave()->click();
         },
         [](simstate::TSimState& S) {
             EditBlock<TZOR8ArraySensorTempletSumData>(
                 S, 0xA7, [](TZOR8ArraySensorTempletSumData& T) {
                     SetText(T.TempletData[3].SensorSN, 7, "TT-9");
                 });
         }},
    };
    return rows;
}

class E2ESensorTables : public ::testing::TestWithParam<TTableRow> {
protected:
    TSim Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;

    simstate::TSimState Dump(const QString& AName) {
        const QString path = Dumps.filePath(AName);
        EXPECT_TRUE(Sim.Control(QStringLiteral("dump-state ") + path));
        simstate::TSimState s = simstate::ReadSimState(path);
        EXPECT_TRUE(s.Error.isEmpty()) << s.Error.toStdString();
        return s;
    }
    void TearDown() override {
        if (HasFailure())
            std::cerr << (App ? App->DebugText() : std::string()) << Sim.LogSoFar().toStdString();
    }
};

TEST_P(E2ESensorTables, OnlyTheEditReachesTheMeter) {
    ASSERT_TRUE(Sim.Start({"--state", kState, "--strict"}));
    App.emplace();
    App->Start({Sim.Path});
    ASSERT_TRUE(App->WaitMeter(Sim.Path)) << Sim.Out.toStdString();
    ASSERT_TRUE(App->WaitHostReady());
    simstate::TSimState want = Dump(QStringLiteral("before.state"));
    GetParam().Expect(want);

    QString status;
    App->Prompter.Answer = true;
    App->Prompter.FOnDialog = [&](QDialog* ADialog) {
        auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
        if (!setup) return GetParam().Nested ? GetParam().Nested(ADialog) : int(QDialog::Rejected);
        QTimer::singleShot(0, setup, [&, setup] {
            TFrameConfig* f = setup->Frame();
            const auto written = [f] { return WaitFor([f] { return !f->IsWriting(); }, 30000); };
            if (!written()) {
                ADD_FAILURE() << "the meter never answered the setup's announcement";
            } else {
                f->SetCurrentTab(TFrameConfig::tabTemplet);
                TFrameZOR8SensorTempletData& p = *f->FrameZOR8SensorTempletData1;
                GetParam().OnPage(p);
                EXPECT_TRUE(written());  // a library goes at once
                EXPECT_NE(p.WriteChain()->State(), TChainState::Failed)
                    << p.WriteChain()->ResultText().toStdString();
                EXPECT_TRUE(p.BtnSaveToMeter()->isEnabled());
                p.BtnSaveToMeter()->click();
                EXPECT_TRUE(written());
                EXPECT_EQ(f->Chain()->State(), TChainState::Done);
                status = setup->StatusText();
            }
            setup->BtnExit()->click();
        });
        return setup->exec();
    };
    App->Form->ActionSetup->trigger();
    App->Prompter.FOnDialog = nullptr;

    EXPECT_TRUE(status.startsWith(QString::fromUtf8(GetParam().Said))) << status.toStdString();
    const std::set<std::string> diff = simstate::DiffStates(want, Dump("after.state"));
    EXPECT_TRUE(diff.empty()) << "differs from the edit alone: " << recdiff::Joined(diff);
    for (const QString& line : Sim.LogSoFar().split(QLatin1Char('\n')))
        EXPECT_FALSE(line.contains(QStringLiteral("strict:"))) << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, E2ESensorTables, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<TTableRow>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

}  // namespace
