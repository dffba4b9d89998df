// Calibration steps, the calibration block and the access password end to end through the seeded
// link of the simulated meter (zor8-sim's link-faults): the program's main window in this process,
// the dialogs opened from the menu and run in their real modal loops, the meter's state read from
// the simulator (dump-state, its log of the steps it carried out). For each seed five operations
// over the misbehaving link, then the same operation over a sound link at once:
// - a success message only when the meter holds the result; a failure message only when it does
//   not; otherwise "not known" with what the user can do;
// - the run ends (the test waits for it no longer than a bound far above its waits);
// - the run on a sound link succeeds;
// - the program's record of the password equals the meter's once the window says what it holds.
// A few seeds in the suite; ZOR8_SOAK_RUNS=200 by hand.

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <iostream>
#include <sstream>

#include "chainsoak_testutil.h"
#include "inprocess_testutil.h"
#include "simlink_testutil.h"
#include "simstate_testutil.h"
#include "uCalibrationFile.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8EnterPassword.h"
#include "uFormZOR8ModifyPassword.h"
#include "uMeterText.h"
#include "uZOR8MeterBLL.h"

using namespace e2etest;
using namespace inproc;

namespace {

constexpr int kWaitMs = 300;    // a wait of the link, and the program's time for an answer
constexpr int kRunMs = 120000;  // far above any run's waits: only a run that never ends fails
constexpr int kFaultyRuns = 5;  // operations of a seed over its misbehaving link, then a sound one

enum class TSaid { Done, Failed, NotKnown };

const char* SaidName(TSaid A) {
    return A == TSaid::Done ? "done" : A == TSaid::Failed ? "failed" : "not known";
}

class E2ECalibrationSoak : public ::testing::Test {
protected:
    TSim Sim;
    TInProcessApp App;
    std::function<void(QDialog&)> Script;
    int FaultyRuns = 0;  // runs that met a fault of the link

    void SetUp() override {
        ASSERT_TRUE(Sim.Start({}));
        App.Start({Sim.Path});
        ASSERT_TRUE(App.WaitMeter(Sim.Path)) << Sim.Out.toStdString();
        ASSERT_TRUE(App.WaitHostReady());
        App.Prompter.FOnDialog = [this](QDialog* ADialog) {
            QPointer<QDialog> d(ADialog);
            QTimer::singleShot(0, ADialog, [this, d] {
                if (d && Script) Script(*d);
            });
            return ADialog->exec();
        };
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << App.DebugText() << Sim.Out.toStdString();
    }

    // Calibration from the menu with the password the program's record holds; ACalibration runs
    // in its modal loop and leaves it.
    bool Calibrate(std::function<void(TFormZOR8Calibration&)> ACalibration,
                   std::function<void(TFormZOR8ModifyPassword&)> AChange = {}) {
        bool opened = false;
        const QString password =
            MeterTextToString(ListRecord(Sim.Path).MeterOriginalInfo.MeterPassword);
        Script = [&, password](QDialog& D) {
            if (auto* p = dynamic_cast<TFormZOR8EnterPassword*>(&D)) {
                p->EditPassword()->setText(password);
                p->BtnOK()->click();
            } else if (auto* c = dynamic_cast<TFormZOR8Calibration*>(&D)) {
                opened = true;
                c->pSetTimeouts(kWaitMs, 3);
                c->Frame()->FStepTimeoutMs = kWaitMs;
                ACalibration(*c);
                c->BtnExit()->click();
            } else if (auto* m = dynamic_cast<TFormZOR8ModifyPassword*>(&D); m && AChange) {
                m->pSetTimeouts(kWaitMs, 3);
                AChange(*m);
            } else {
                D.reject();
            }
        };
        App.Form->ActionCalibrationZOR->trigger();
        return opened;
    }
    simstate::TSimState Dump(const QString& AName) {
        const QString path = App.Dir.Path(AName);
        EXPECT_TRUE(Sim.Control("dump-state " + path));
        return simstate::ReadSimState(path);
    }
    QString HeldPassword() {
        return MeterTextToString(
            Dump(QStringLiteral("state.txt")).Record<TMeterOriginalInfo>(0x86).MeterPassword);
    }
    // A run met a fault when the link's script grew during it.
    void Count(const simlink::TSimLinkLog& ALink) {
        if (ALink.FaultCount() > FFaultsSeen) ++FaultyRuns;
        FFaultsSeen = ALink.FaultCount();
    }
    size_t FFaultsSeen = 0;
    // The seed's link for the first run, a sound one for the last.
    bool Switch(int ARun, uint64_t ASeed) {
        if (ARun == 0) {
            FFaultsSeen = 0;
            return Sim.Control(QStringLiteral("link-faults %1:0:%2").arg(ASeed).arg(kWaitMs));
        }
        if (ARun == kFaultyRuns) return Sim.Control(QStringLiteral("link-faults off"));
        return true;
    }
    static TSaid Said(const QString& AStatus, const QString& ADone) {
        return AStatus == ADone                                ? TSaid::Done
               : AStatus.startsWith("It is not known whether") ? TSaid::NotKnown
                                                               : TSaid::Failed;
    }
    // Runs ASeed's operations and reports what broke with the link's script.
    void Soak(const std::function<std::vector<std::string>(uint64_t)>& ARun) {
        const linktest::TSoakSeeds seeds(2);
        int failed = 0;
        for (uint64_t seed = seeds.First; seed < seeds.First + uint64_t(seeds.Runs); ++seed) {
            const std::vector<std::string> broken = ARun(seed);
            if (broken.empty()) continue;
            ++failed;
            std::ostringstream s;
            s << "seed " << seed << "\n";
            for (const std::string& b : broken) s << "  " << b << "\n";
            s << "  " << linktest::ReplayLine(seed);
            ADD_FAILURE() << s.str();
        }
        std::cout << "[ SOAK    ] " << seeds.Runs << " seeds from " << seeds.First << ", "
                  << FaultyRuns << " runs met a fault: " << failed << " failed" << std::endl;
    }
};

// Steps over the misbehaving link, then one over a sound one; the simulator logs each step
// it carries out.
TEST_F(E2ECalibrationSoak, AStepIsToldDoneOnlyWhenTheMeterCarriedItOut) {
    Soak([&](uint64_t ASeed) {
        std::vector<std::string> broken;
        const bool opened = Calibrate([&](TFormZOR8Calibration& C) {
            TFrameZOR8Calibration& page = *C.Frame();
            for (int run = 0; run <= kFaultyRuns; ++run) {
                const bool sound = run == kFaultyRuns;
                if (!Switch(run, ASeed)) {
                    broken.push_back("the simulator did not take the link's word");
                    return;
                }
                page.ChannelList()->setCurrentIndex(int((ASeed + uint64_t(run)) % 8));
                page.RangeList()->setCurrentIndex(0);
                const QString line = QStringLiteral("calibration step range %1 channel %2 kind 2")
                                         .arg(page.RangeList()->currentData().toInt())
                                         .arg(page.ChannelList()->currentIndex() + 1);
                const qsizetype before = Sim.LogSoFar().count(line);
                page.BtnZero()->click();
                if (!WaitFor([&] { return !page.Chain()->IsRunning(); }, kRunMs)) {
                    broken.push_back("the run did not end");
                    return;
                }
                const QString status = C.StatusText();
                const TSaid said = Said(status, QStringLiteral("Set Calibration Data OK."));
                const simlink::TSimLinkLog link(Sim.LogSoFar());
                Count(link);
                // The meter logs a step as it carries it out: the run's own lines are there now.
                const bool carried = Sim.LogSoFar().count(line) > before;
                const std::string at =
                    (sound ? std::string("sound run") : "run " + std::to_string(run)) + " (" +
                    SaidName(said) + ", " + link.Script() + "): ";
                if (said == TSaid::Done && !carried && !link.HasUnseen())
                    broken.push_back(at + "done, not carried out");
                if (said == TSaid::Failed && carried)
                    broken.push_back(at + "failed, carried out: " + status.toStdString());
                if (said == TSaid::NotKnown && !status.endsWith("do the step again."))
                    broken.push_back(at + "not known, nothing to do: " + status.toStdString());
                if (sound && said != TSaid::Done) broken.push_back(at + status.toStdString());
            }
        });
        if (!opened) broken.push_back("calibration did not open with the record's password");
        return broken;
    });
}

// Block files written over the misbehaving link, then one over a sound one; the meter's
// block read from the simulator's state.
TEST_F(E2ECalibrationSoak, ABlockWriteIsToldDoneOnlyWhenTheMeterHoldsTheBlock) {
    Soak([&](uint64_t ASeed) {
        std::vector<std::string> broken;
        const bool opened = Calibrate([&](TFormZOR8Calibration& C) {
            TFrameZOR8Calibration& page = *C.Frame();
            for (int run = 0; run <= kFaultyRuns; ++run) {
                const bool sound = run == kFaultyRuns;
                if (!Switch(run, ASeed)) {
                    broken.push_back("the simulator did not take the link's word");
                    return;
                }
                QByteArray block(int(20 + ASeed % 300), '\0');
                for (int k = 0; k < block.size(); ++k) block[k] = char(k * 13 + ASeed + run);
                const QString file = App.Dir.Path(QStringLiteral("soak%1.cld").arg(run));
                QString error;
                if (!fWriteCalibrationFile(file, block, error)) {
                    broken.push_back(error.toStdString());
                    return;
                }
                App.Prompter.FileAnswer = file;
                page.BtnRestoreDefault()->click();
                if (!WaitFor([&] { return !page.Chain()->IsRunning(); }, kRunMs)) {
                    broken.push_back("the run did not end");
                    return;
                }
                const QString status = C.StatusText();
                const TSaid said =
                    Said(status, QStringLiteral("Write calibration data to meter OK."));
                const simlink::TSimLinkLog link(Sim.LogSoFar());
                Count(link);
                const bool held = Dump(QStringLiteral("block.txt")).Blocks[0x65] == block;
                const std::string at =
                    (sound ? std::string("sound run") : "run " + std::to_string(run)) + " (" +
                    SaidName(said) + ", " + link.Script() + "): ";
                if (said == TSaid::Done && !held && !link.HasUnseen())
                    broken.push_back(at + "done, not held");
                if (said == TSaid::Failed && held)
                    broken.push_back(at + "failed, held: " + status.toStdString());
                if (said == TSaid::NotKnown && !status.contains("load the file again"))
                    broken.push_back(at + "not known, nothing to do: " + status.toStdString());
                if (sound && said != TSaid::Done) broken.push_back(at + status.toStdString());
            }
        });
        if (!opened) broken.push_back("calibration did not open with the record's password");
        return broken;
    });
}

// New passwords over the misbehaving link, then one over a sound one, each in the change
// dialog opened from calibration; the password read from the simulator's identity block, and the
// next calibration opened with the password the program's record holds.
TEST_F(E2ECalibrationSoak, APasswordIsToldTakenOnlyWhenTheMeterHoldsIt) {
    Soak([&](uint64_t ASeed) {
        std::vector<std::string> broken;
        for (int run = 0; run <= kFaultyRuns; ++run) {
            const bool sound = run == kFaultyRuns;
            if (!Switch(run, ASeed)) {
                broken.push_back("the simulator did not take the link's word");
                break;
            }
            const QString fresh = QStringLiteral("S%1x%2").arg(ASeed).arg(run);
            QString status;
            TSaid said = TSaid::Failed;
            const bool opened = Calibrate(
                [&](TFormZOR8Calibration& C) {
                    C.Frame()->BtnNewPassword()->click();
                    // The page reads the identity when the change ended without knowing.
                    WaitFor([&] { return !C.Frame()->Chain()->IsRunning(); }, kRunMs);
                },
                [&](TFormZOR8ModifyPassword& M) {
                    M.EditOldPwd()->setText(
                        MeterTextToString(M.MeterControl().MeterOriginalInfo.MeterPassword));
                    M.EditNewPwd()->setText(fresh);
                    M.EditNewPwd2()->setText(fresh);
                    M.BtnOK()->click();
                    if (!WaitFor([&] { return !M.Chain()->IsRunning(); }, kRunMs)) {
                        broken.push_back("the run did not end");
                        M.reject();
                        return;
                    }
                    status = M.StatusText();
                    said = M.result() == QDialog::Accepted                ? TSaid::Done
                           : status.startsWith("It is not known whether") ? TSaid::NotKnown
                                                                          : TSaid::Failed;
                    if (M.isVisible()) M.reject();
                });
            if (!opened) {
                broken.push_back("calibration did not open with the record's password");
                break;
            }
            const simlink::TSimLinkLog link(Sim.LogSoFar());
            Count(link);
            const QString heldNow = HeldPassword();
            const bool held = heldNow == fresh;
            const std::string at =
                (sound ? std::string("sound run") : "run " + std::to_string(run)) + " (" +
                SaidName(said) + ", " + link.Script() + "): ";
            if (said == TSaid::Done && !held && !link.HasUnseen())
                broken.push_back(at + "taken, not held");
            if (said == TSaid::Failed && held)
                broken.push_back(at + "not taken, held: " + status.toStdString());
            if (said == TSaid::NotKnown && !status.contains("send the new password again"))
                broken.push_back(at + "not known, nothing to do: " + status.toStdString());
            const QString inRecord =
                MeterTextToString(ListRecord(Sim.Path).MeterOriginalInfo.MeterPassword);
            // Once the window says what the meter holds (taken, or found on asking), the record
            // holds it too.
            const bool asked = status.startsWith("The meter did not take the new access password");
            if ((said == TSaid::Done || asked) && inRecord != heldNow && !link.HasUnseen())
                broken.push_back(at + "the program's record differs from the meter's password: " +
                                 inRecord.toStdString() + " against " + heldNow.toStdString());
            if (sound && said != TSaid::Done) broken.push_back(at + status.toStdString());
        }
        // What came late changes nothing the program knows of the meter.
        if (!simlink::Settle(Sim)) {
            broken.push_back("the link did not settle");
        } else {
            const QString heldNow = HeldPassword();
            const QString inRecord =
                MeterTextToString(ListRecord(Sim.Path).MeterOriginalInfo.MeterPassword);
            if (inRecord != heldNow)
                broken.push_back(
                    "after the late answers came, the program's record differs from "
                    "the meter's password: " +
                    inRecord.toStdString() + " against " + heldNow.toStdString());
        }
        return broken;
    });
}

}  // namespace
