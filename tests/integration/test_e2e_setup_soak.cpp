// Setup's write chain and the sensor-library write end to end through the simulated meter's seeded
// link (zor8-sim link-faults): the program's main window in this process, Meter > Setup in its
// real modal loop, a fresh simulated meter for each seed (so that a seed replays alone). Each seed
// writes five times over the misbehaving link, then once over a sound link; after each write its
// report is checked against the blocks the meter holds (dump-state), and once every late answer
// has come, the program's record against the meter:
// - every block the report says the meter took is held, one it says was refused or not sent is
//   not, a write reported done left every block it sent;
// - the run ends (the test waits for it no longer than a bound far above its waits);
// - the write over a sound link is done;
// - the program's record equals the meter.
// A few seeds in the suite; ZOR8_SOAK_RUNS=200 by hand.

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <iostream>
#include <optional>
#include <sstream>

#include "chainsoak_testutil.h"
#include "configwrite_testutil.h"
#include "inprocess_testutil.h"
#include "linkscript_testutil.h"
#include "setup_testutil.h"
#include "simlink_testutil.h"
#include "simstate_testutil.h"
#include "uFormSensorSN.h"
#include "uFormZOR8Setup.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORGeneral.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

using namespace e2etest;
using namespace inproc;

namespace {

constexpr int kWaitMs = 300;    // a wait of the link, and the program's time for an answer
constexpr int kRunMs = 120000;  // far above any run's waits: only a run that never ends fails
constexpr int kFaultyRuns = 5;  // writes of a seed over its misbehaving link, then a sound one

class E2ESetupSoak : public ::testing::Test {
protected:
    std::optional<TSim> Sim;
    std::optional<TInProcessApp> App;
    QTemporaryDir Dumps;
    int FaultyRuns = 0;  // runs that met a fault of the link
    size_t FaultsSeen = 0;

    bool Start() {
        App.reset();
        Sim.emplace();
        if (!Sim->Start({})) return false;
        App.emplace();
        App->Start({Sim->Path});
        FaultsSeen = 0;
        return App->WaitMeter(Sim->Path) && App->WaitHostReady();
    }
    TMeterControl Held(const QString& AName) {
        const QString path = Dumps.filePath(AName);
        EXPECT_TRUE(Sim->Control(QStringLiteral("dump-state ") + path));
        return simstate::ConfigRecord(simstate::ReadSimState(path));
    }
    bool Switch(int ARun, uint64_t ASeed) {
        if (ARun == 0)
            return Sim->Control(QStringLiteral("link-faults %1:0:%2").arg(ASeed).arg(kWaitMs));
        if (ARun == kFaultyRuns) return Sim->Control(QStringLiteral("link-faults off"));
        return true;
    }
    std::string Script() {
        const simlink::TSimLinkLog link(Sim->LogSoFar());
        if (link.Faults.size() > FaultsSeen) ++FaultyRuns;
        FaultsSeen = link.Faults.size();
        return link.Script();
    }
    // Meter > Setup in its real modal loop, its sends noted in ASent; AScript runs once the meter
    // answered the dialog's announcement. Dialogs the pages open go to ANested.
    void InSetup(std::vector<TChainRequest>& ASent,
                 const std::function<void(TFormZOR8Setup&)>& AScript,
                 const std::function<int(QDialog*)>& ANested = {}) {
        App->Prompter.FOnDialog = [&ASent, AScript, ANested](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) return ANested ? ANested(ADialog) : int(QDialog::Rejected);
            QTimer::singleShot(0, setup, [setup, AScript, &ASent] {
                TFrameConfig* f = setup->Frame();
                if (!WaitFor([f] { return !f->IsWriting(); }, kRunMs)) {
                    ADD_FAILURE() << "the meter never answered the setup's announcement";
                } else {
                    setup->SetSendFunc([&ASent, send = fCommHandleSender()](
                                           const QString& AID, const TChainRequest& R) {
                        ASent.push_back(R);
                        return send(AID, R);
                    });
                    setup->pSetTimeouts(kWaitMs, 3);
                    AScript(*setup);
                }
                if (setup->isVisible()) setup->BtnExit()->click();
            });
            return setup->exec();
        };
        App->Form->ActionSetup->trigger();
        App->Prompter.FOnDialog = nullptr;
    }
    // What one write said against what the meter holds; AStart's chain wrote ASent from ABefore.
    // ASince: the run's first request on the link.
    std::vector<std::string> Check(TRequestChain& AChain, const TWriteReport& AReport,
                                   const std::vector<uint8_t>& APlanned,
                                   const TMeterControl& ABefore,
                                   const std::vector<TChainRequest>& ASent,
                                   const TMeterControl& AHeld, const std::string& AAt,
                                   int64_t ASince) {
        TMeterControl edited = ABefore;
        setuptest::HoldSets(edited, ASent);
        std::vector<std::string> broken;
        const bool unseen = simlink::TSimLinkLog(Sim->LogSoFar()).UnseenSince(ASince);
        // The copy is compared once every late answer has come: the meter as the copy here.
        for (const std::string& b : configwrite::CheckRun(AReport, AChain.State(), ABefore, edited,
                                                          APlanned, AHeld, AHeld, unseen))
            broken.push_back(b + " (" + AAt + ")");
        return broken;
    }
    // The entries of a table beyond its count are no part of it: the meter keeps zeros there, the
    // program's record its defaults.
    static TMeterControl Counted(TMeterControl A) {
        auto clear = [](auto& ATable, size_t ACount) {
            for (size_t k = ACount; k < std::size(ATable); ++k)
                ATable[k] = std::remove_reference_t<decltype(ATable[k])>{};
        };
        clear(A.ZOR8ArraySensorTempletData.TempletData,
              A.ZOR8ArraySensorTempletData.ValidTempletNum);
        clear(A.SensorModelLibSumData.SensorModelData, A.SensorModelLibSumData.ModelLibNum);
        clear(A.SensorCalParamSum.CalParams, A.SensorCalParamSum.ParamNumber);
        clear(A.SensorTypeSumData.SensorTypeData, A.SensorTypeSumData.SensorTypeNum);
        return A;
    }
    std::vector<std::string> RecordAgainstMeter() {
        if (!simlink::Settle(*Sim)) return {"the link did not settle"};
        std::set<std::string> diff = recdiff::DiffBlocks(
            Counted(Held(QStringLiteral("settled.txt"))), Counted(ListRecord(Sim->Path)));
        // Where bytes were changed on the line where no program can see it, the record may
        // hold what was sent or what came.
        const std::set<std::string> damaged = simlink::TSimLinkLog(Sim->LogSoFar()).DamagedBlocks();
        std::erase_if(diff,
                      [&](const std::string& A) { return damaged.count(A.substr(0, 2)) > 0; });
        if (diff.empty()) return {};
        return {"the program's record differs from the meter: " + configwrite::Join(diff)};
    }
    void Soak(const std::function<std::vector<std::string>(uint64_t)>& ARun) {
        const linktest::TSoakSeeds seeds(2);
        int failed = 0;
        for (uint64_t seed = seeds.First; seed < seeds.First + uint64_t(seeds.Runs); ++seed) {
            if (!Start()) {
                ADD_FAILURE() << "seed " << seed << ": the meter did not come";
                continue;
            }
            const std::vector<std::string> broken = ARun(seed);
            if (broken.empty()) continue;
            std::ostringstream s;
            s << "seed " << seed << "\n";
            for (const std::string& b : broken) s << "  " << b << "\n";
            s << "  " << linktest::ReplayLine(seed);
            ++failed;
            ADD_FAILURE() << s.str() << App->DebugText() << Sim->LogSoFar().toStdString();
        }
        std::cout << "[ SOAK    ] " << seeds.Runs << " seeds from " << seeds.First << ", "
                  << FaultyRuns << " runs met a fault: " << failed << " failed" << std::endl;
        EXPECT_EQ(failed, 0);
    }
};

// The general page's Enter: the organisation name, the sampling interval and a channel's alarm
// changed each time, written as the whole configuration.
TEST_F(E2ESetupSoak, WhatTheSetupReportSaysIsWhatTheMeterHolds) {
    Soak([&](uint64_t ASeed) {
        std::vector<std::string> broken;
        std::vector<TChainRequest> sent;
        InSetup(sent, [&](TFormZOR8Setup& D) {
            TFrameConfig* f = D.Frame();
            TFrameZORGeneral* g = f->FrameZORGeneral1;
            for (int run = 0; run <= kFaultyRuns; ++run) {
                const bool sound = run == kFaultyRuns;
                if (!Switch(run, ASeed)) {
                    broken.push_back("the simulator did not take the link's word");
                    return;
                }
                const TMeterControl before = Held(QStringLiteral("before.txt"));
                const int64_t since = simlink::TSimLinkLog(Sim->LogSoFar()).LastRequest() + 1;
                sent.clear();
                g->EditCompanyName->setText(QStringLiteral("SOAK-%1-%2").arg(ASeed).arg(run));
                g->rgSampleRate->Button(fGetItemIndexByChar(g->rgSampleRate, run % 2 ? 4 : 5))
                    ->click();
                TFrameZOR8ChannelSub* c =
                    f->FrameZOR8Channel1->FrameZOR8ChannelSub[size_t((ASeed + uint64_t(run)) % 4)];
                c->cbIsEnableAlarm->setChecked(true);
                c->EditAlarmUpLimit->setText(QString::number(100 + run));
                g->BtnEnter()->click();
                if (!WaitFor([&] { return !f->IsWriting(); }, kRunMs)) {
                    broken.push_back("the run did not end");
                    return;
                }
                const std::string at =
                    (sound ? std::string("sound run") : "run " + std::to_string(run)) + ", " +
                    Script();
                for (const std::string& b :
                     Check(*f->Chain(), f->Chain()->fReport(), f->Chain()->Planned(), before, sent,
                           Held(QStringLiteral("after.txt")), at, since))
                    broken.push_back(b);
                if (sound && f->Chain()->State() != TChainState::Done)
                    broken.push_back("the sound run: " + D.StatusText().toStdString());
            }
        });
        for (const std::string& b : RecordAgainstMeter()) broken.push_back(b);
        return broken;
    });
}

// A model of the user's own added in the library window and saved to the meter at once: the
// templet page's library write.
TEST_F(E2ESetupSoak, WhatTheLibraryReportSaysIsWhatTheMeterHolds) {
    Soak([&](uint64_t ASeed) {
        std::vector<std::string> broken;
        std::vector<TChainRequest> sent;
        int run = 0;
        auto model = [&](QDialog* ADialog) {
            auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
            if (!d) return int(QDialog::Rejected);
            TFrameZOR8SensorModel* m = d->Frame();
            m->BtnNew()->click();
            m->NameEdit()->setText(QStringLiteral("S%1-%2").arg(ASeed).arg(run));
            pSelectItemByInt(m->SensorTypeBox(), sensortype::HeatFlux);
            m->UpperEdit()->setText(QString::number(200 + run));
            m->BtnSave()->click();
            m->BtnSaveToMeter()->click();
            d->BtnExit()->click();
            return d->result();
        };
        InSetup(
            sent,
            [&](TFormZOR8Setup& D) {
                TFrameConfig* f = D.Frame();
                f->SetCurrentTab(TFrameConfig::tabTemplet);
                TFrameZOR8SensorTempletData* page = f->FrameZOR8SensorTempletData1;
                for (run = 0; run <= kFaultyRuns; ++run) {
                    const bool sound = run == kFaultyRuns;
                    if (!Switch(run, ASeed)) {
                        broken.push_back("the simulator did not take the link's word");
                        return;
                    }
                    const TMeterControl before = Held(QStringLiteral("before.txt"));
                    const int64_t since = simlink::TSimLinkLog(Sim->LogSoFar()).LastRequest() + 1;
                    sent.clear();
                    page->BtnViewModel()->click();
                    if (!WaitFor([&] { return !f->IsWriting(); }, kRunMs)) {
                        broken.push_back("the run did not end");
                        return;
                    }
                    const std::string at =
                        (sound ? std::string("sound run") : "run " + std::to_string(run)) + ", " +
                        Script();
                    TSensorLibWriteChain& chain = *page->WriteChain();
                    const std::vector<uint8_t> planned = {METER_SENSOR_LIB_DATA};
                    for (const std::string& b : Check(chain, chain.fReport(), planned, before, sent,
                                                      Held(QStringLiteral("after.txt")), at, since))
                        broken.push_back(b);
                    if (sound && chain.State() != TChainState::Done)
                        broken.push_back("the sound run: " + chain.ResultText().toStdString());
                }
            },
            model);
        for (const std::string& b : RecordAgainstMeter()) broken.push_back(b);
        return broken;
    });
}

}  // namespace
