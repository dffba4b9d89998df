// Download of a 4 MB file stored on a meter's card, through the whole program: the main window
// (debug pane open, every line shown), the serial transport on a pseudo-terminal, the frame
// layer, the reply dispatcher, the "File Down" window with its chain, and the page's data map,
// against tools/zor8-sim. The figure is the bytes of the file per second of wall time, to be set
// against the 115200-baud link's 11.5 KB/s: the program's own cost per reply must stay far below
// the line's.
//
// The simulated meter answers at once, so the time is the program's plus the pseudo-terminal's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>

#include "bench_util.h"
#include "uCommonFunc.h"
#include "uDebugPane.h"
#include "uFormMain.h"
#include "uFormZOR8DownLoad.h"
#include "uPageControl.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uZOR8ControlUSL.h"

namespace {

constexpr uint32_t kGroups = 76000;  // of 55 bytes: 4.18 MB
constexpr double kLinkBytesPerSecond = 115200.0 / 10.0;

bool WaitFor(const std::function<bool()>& APred, int AMs) {
    QDeadlineTimer deadline(AMs);
    while (!APred()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Answers the download window by running it and clicking through it; every other box is
// answered yes.
class TBenchPrompter : public TQtPrompter {
public:
    std::function<void(TFormZOR8DownLoad&)> FScript;
    bool Question(QWidget*, const QString&, const QString&, TPromptButtons) override {
        return true;
    }
    void Information(QWidget*, const QString&, const QString&) override {}
    int ExecModal(QDialog* ADialog) override {
        auto* d = dynamic_cast<TFormZOR8DownLoad*>(ADialog);
        if (!d || !FScript) return QDialog::Accepted;  // the exit question, at the end
        QTimer::singleShot(0, d, [this, d] { FScript(*d); });
        return ADialog->exec();
    }
};

void BM_DownloadA4MBCardFile(benchmark::State& AState) {
    EnsureApplication();
    QTemporaryDir dir;
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    SetIniFileName(dir.filePath(QStringLiteral("ZOR8-Lab.ini")));
    TCommonFunc::SetErrorLogFileName(dir.filePath(QStringLiteral("ZOR8-Lab.Log")));

    QProcess sim;
    sim.start(QStringLiteral(ZOR8_SIM_PATH),
              {"--quiet", "--card-files", "1", "--card-groups", QString::number(kGroups)});
    sim.waitForStarted();
    sim.waitForReadyRead(10000);
    const QString port = QString::fromLocal8Bit(sim.readLine()).trimmed();
    qputenv("ZOR8_EXTRA_PORTS", port.toLocal8Bit());

    TBenchPrompter prompter;
    TPrompter* old = SetPrompter(&prompter);
    gIniDef.IsAutoSave = true;
    gIniDef.DebugLevel = 3;  // the debug pane is shown and fed every line
    auto form = std::make_unique<TFormMain>();
    form->show();
    const bool ready = WaitFor(
        [&] {
            TMeterControl mc;
            return gMeterControlList && gMeterControlList->TryGetValue(port, mc) &&
                   mc.AppRunState == AppRunStates::Ready;
        },
        30000);
    if (!ready) {
        AState.SkipWithError("the simulated meter was not found");
    }

    double seconds = 0.0;
    uint64_t bytes = 0;
    for (auto _ : AState) {
        if (!ready) break;
        prompter.FScript = [&](TFormZOR8DownLoad& D) {
            WaitFor([&] { return !D.ListChain()->IsRunning(); }, 10000);
            D.BtnALL()->click();
            const auto start = std::chrono::steady_clock::now();
            D.BtnOK()->click();
            WaitFor([&] { return !D.DownloadChain()->IsRunning(); }, 600000);
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!D.ListChain()->Files().empty())
                bytes = uint64_t(D.ListChain()->Files()[0].RecordNumber) *
                        D.ListChain()->Files()[0].DataNumberPerGroup;
            if (D.isVisible()) D.reject();
        };
        form->ActionDownload->trigger();
        AState.SetIterationTime(seconds);
    }
    AState.counters["bytes"] = double(bytes);
    AState.counters["bytes_per_second"] = seconds > 0 ? double(bytes) / seconds : 0.0;
    AState.counters["times_the_link"] =
        seconds > 0 ? double(bytes) / seconds / kLinkBytesPerSecond : 0.0;

    form.reset();
    SetPrompter(old);
    sim.terminate();
    sim.waitForFinished(5000);
    QDir::setCurrent(oldDir);
}
BENCHMARK(BM_DownloadA4MBCardFile)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
