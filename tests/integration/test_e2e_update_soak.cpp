// The firmware update end to end over the simulated meter's seeded link: for each seed a fresh
// meter and program, a file drawn from the seed (the same as on the virtual clock), the update
// window opened from the menu, AUTO under the link faults, and AUTO again at once over a sound
// link when the first did not end done. Against the image the meter holds (dump-image):
// - "OK" only when the meter holds the file's image (but for a run the loss no program can see
//   hit, found from the simulator's log lined up with what the program sent and received);
// - "no complete program" only when the meter lacks bytes of the file, "the erase stopped" over a
//   refusal only when the meter was not erased; every other end says it is not known, and what
//   to do;
// - every run ends (within a bound the test states: two waits a fault, and a few more);
// - after a run that did not end OK, AUTO over a sound link ends OK over the file's image.
// CI runs a few seeds per kind of file; ZOR8_SOAK_SEED / ZOR8_SOAK_RUNS run any others, and a
// failing seed prints the simulator's script and the line that replays it.

#include <QFile>
#include <QPushButton>
#include <iostream>
#include <map>

#include "inprocess_testutil.h"
#include "linkfault_testutil.h"
#include "linkscript_testutil.h"
#include "simlink_testutil.h"
#include "uFormZOR8OnlineUpdate.h"
#include "update_soak_testutil.h"

using namespace e2etest;
using namespace inproc;
using namespace linkfault;
using namespace updatesoak;

namespace {

constexpr int kWaitMs = 400;

// The image the simulated meter dumps after programming AFile whole.
QByteArray DumpOf(const TFirmwareFile& AFile) {
    if (AFile.fType() == ftBin) return AFile.Bytes;
    const std::map<int64_t, uint8_t> image = linktest::TFlashMeter::fImageOf(AFile);
    if (image.empty()) return {};
    QByteArray out(qsizetype(image.rbegin()->first - image.begin()->first + 1), char(0xFF));
    for (const auto& [at, byte] : image) out[qsizetype(at - image.begin()->first)] = char(byte);
    return out;
}

class E2EUpdateSoak : public ::testing::TestWithParam<TFileKindRow> {};

// One seed: a meter and the program of their own. Empty when every invariant held.
class TSeed {
public:
    TSeed(const TFileKindRow& AKind, uint64_t ASeed) : FKind(AKind), FSeed(ASeed) {}

    std::string Run() {
        if (!Sim.Start({"--app-format", FKind.AppFormat}))
            return "the simulated meter did not start";
        App.Start({Sim.Path});
        if (!App.WaitMeter(Sim.Path)) return "the meter did not come";
        FFile = fDrawFile(FKind.Kind, FSeed);
        QFile f(App.Dir.Path(QString::fromLatin1(FKind.FileName)));
        if (!f.open(QIODevice::WriteOnly)) return "the file cannot be written";
        f.write(fDrawContent(FKind.Kind, FSeed));
        f.close();
        App.Prompter.Answer = true;  // the question before update mode, and at Exit
        TLinkRecorder rec(Sim.Path, {ERASE_FLASH_DATA, WRITE_FLASH_DATA, WRITE_BIN_FLASH_DATA,
                                     WRITE_FLASH_DATA_END});
        std::string why;
        App.OnNextDialog<TFormZOR8OnlineUpdate>([&](TFormZOR8OnlineUpdate& U) {
            why = pInWindow(U, rec, f.fileName());
            U.BtnExit()->click();
        });
        App.Form->ActionUpdate->trigger();
        if (why.empty() && Sim.WaitLog(QStringLiteral("back in the application"), 20000).isEmpty())
            why = "the meter did not leave update mode";
        return why;
    }
    std::string Script() {
        return "file: " + fFileText(FFile) + "\n" + FLog + fLinkScript(Sim.LogSoFar()) +
               linktest::ReplayLine(FSeed);
    }

    TSim Sim;
    TInProcessApp App;

private:
    QByteArray Image() {
        const QString path = App.Dir.Path(QStringLiteral("image.bin"));
        QFile::remove(path);
        if (!Sim.Control(QStringLiteral("dump-image ") + path)) return {};
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Runs AUTO to its end; the status line and detail pane then.
    bool pAuto(TFormZOR8OnlineUpdate& U, int AMs) {
        U.BtnAuto()->click();
        return WaitFor([&] { return !U.Chain()->IsRunning(); }, AMs);
    }
    std::string pInWindow(TFormZOR8OnlineUpdate& U, TLinkRecorder& ARec, const QString& APath) {
        if (!WaitFor([&] { return !U.Chain()->IsRunning(); }, 20000) ||
            U.Chain()->State() != TChainState::Done)
            return "the meter did not enter update mode";
        U.pSetTimeouts(kWaitMs, 3, kWaitMs);
        U.pSetSendFunc(ARec.Sender());
        if (!U.pLoadFile(APath)) return "the file was refused: " + U.StatusText().toStdString();
        const QByteArray before = Image();
        ARec.Start();
        if (!Sim.Control(QStringLiteral("link-faults %1:0:%2").arg(FSeed).arg(kWaitMs)))
            return "the link faults did not start";
        // Every step costs at most a wait only when it meets a fault: the bound is generous.
        const int steps = FFile.fSteps() / (FFile.fType() == ftBin ? FIRMWARE_BIN_BLOCK : 1) + 2;
        const bool ended = pAuto(U, kWaitMs * (8 + steps) + 30000);
        ARec.Stop();
        Sim.Control(QStringLiteral("link-faults off"));
        if (!ended) return "the run under faults did not end";
        const QString status = U.StatusText();
        const QString detail = U.DetailText();
        FLog += "first run: " + status.toStdString() + "\n";
        const QString log = Sim.LogSoFar();
        if (!ARec.fLinedUp(log, kWaitMs)) return "the simulator's log does not line up";
        // A loss no program can see (on the program's clock), or damage no program can see.
        const bool unseen = !fUnseenLosses(ARec.fTrace(log, kWaitMs)).empty() ||
                            !fUnseenDamage(simlink::TSimLinkLog(log).Trace).empty();
        const QByteArray image = Image();
        const bool whole = image == DumpOf(FFile);
        const bool ok = U.Chain()->State() == TChainState::Done;
        // "Erase flash data...OK" shows once the first line goes; the programming's own OK only
        // at a done end.
        if (ok != (detail.contains(QStringLiteral("Write flash data...OK")) ||
                   detail.contains(QStringLiteral("Write bin flash data...OK"))))
            return "the detail pane and the end do not agree";
        if (ok && !whole && !unseen) return "OK over another image";
        if (!ok) {
            if (status.contains(QStringLiteral("has no complete program")) && whole)
                return "no complete program, it said, over the file's image";
            if (status.startsWith(QStringLiteral("The erase stopped: The meter refused")) &&
                image != before)
                return "the erase was refused, it said, but the image changed";
            const bool told = status.contains(QStringLiteral("has no complete program")) ||
                              status.startsWith(QStringLiteral("The erase stopped: The meter "
                                                               "refused")) ||
                              (status.contains(QStringLiteral("is not known")) &&
                               status.contains(QStringLiteral("AUTO")));
            if (!told) return "the status line says neither what failed nor that it is not known";
            // At once, over a sound link.
            if (!pAuto(U, kWaitMs * (8 + steps) + 30000))
                return "AUTO over a sound link did not end";
            FLog += "second run: " + U.StatusText().toStdString() + "\n";
            if (U.Chain()->State() != TChainState::Done)
                return "AUTO over a sound link after a failed run did not end OK";
            if (Image() != DumpOf(FFile)) return "AUTO over a sound link: OK over another image";
        }
        return {};
    }

    TFileKindRow FKind;
    uint64_t FSeed;
    TFirmwareFile FFile;
    std::string FLog;
};

TEST_P(E2EUpdateSoak, OkOnlyOverTheFileImageAndAFailedRunIsMendedByAuto) {
    const linktest::TSoakSeeds seeds(2);
    for (int k = 0; k < seeds.Runs; ++k) {
        const uint64_t seed = seeds.First + uint64_t(k);
        TSeed run(GetParam(), seed);
        const std::string why = run.Run();
        if (!why.empty()) {
            ADD_FAILURE() << GetParam().Name << " seed " << seed << ": " << why << "\n"
                          << run.Script() << run.App.DebugText().substr(0, 20000);
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, E2EUpdateSoak, ::testing::ValuesIn(kFileKinds),
                         [](const ::testing::TestParamInfo<TFileKindRow>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

}  // namespace
