#pragma once
// The program's main window in the test process, offscreen, with every real layer (serial
// transport, frame layer, business logic, service layer, pages) talking to simulated meters on
// pseudo-terminals. Dialogs opened from the menus come to the test's prompter, which runs them
// in their real modal loop while the test acts on them.

#include <QAction>
#include <QDialog>
#include <QTimer>
#include <memory>
#include <string>

#include "../app/shell_testutil.h"
#include "e2e_testutil.h"
#include "uDebugPane.h"
#include "uFormMain.h"
#include "uMeterControl.h"
#include "uPageControl.h"
#include "uPublic.h"
#include "uZOR8ControlUSL.h"

namespace inproc {

using namespace shelltest;

// The program's record of the meter of ACommID (a failure when it has none).
inline TMeterControl ListRecord(const QString& ACommID) {
    TMeterControl mc;
    EXPECT_TRUE(gMeterControlList && gMeterControlList->TryGetValue(ACommID, mc));
    return mc;
}

class TInProcessApp {
public:
    TWorkDirScope Dir;
    TFakePrompter Prompter;
    std::unique_ptr<TFormMain> Form;

    TInProcessApp() : FScope(&Prompter) {}
    ~TInProcessApp() {
        Prompter.FOnDialog = nullptr;
        Prompter.Answer = true;
        Prompter.DialogResult = QDialog::Accepted;  // the exit question
        Form.reset();
    }

    // Starts the window with APorts as the extra serial ports; automatic saving on.
    void Start(const QStringList& APorts) {
        qputenv("ZOR8_EXTRA_PORTS", APorts.join(QLatin1Char(':')).toLocal8Bit());
        gIniDef.IsAutoSave = true;
        gIniDef.LanguageID = 2;
        Form = std::make_unique<TFormMain>();
        Form->show();
    }

    // The meter of ACommID is ready and its page shows it.
    bool WaitMeter(const QString& ACommID, int AMs = 30000) {
        return WaitFor(
            [&] {
                TMeterControl mc;
                return gMeterControlList && gMeterControlList->TryGetValue(ACommID, mc) &&
                       mc.AppRunState == AppRunStates::Ready && gZOR8ControlUSL &&
                       gZOR8ControlUSL->fFindPage(ACommID);
            },
            AMs);
    }

    // The meter page's first check has ended with the meter's acknowledgement of the host's
    // ready state: a person opens a meter's dialogs some time after the meter came.
    bool WaitHostReady(int AMs = 30000) {
        return WaitFor(
            [&] {
                return QString::fromStdString(DebugText())
                    .contains(QStringLiteral("推送应用状态到仪表指令执行成功"));
            },
            AMs);
    }

    // The debug pane's lines so far (for failure messages).
    std::string DebugText() const {
        if (!Form || !Form->RichEditDebug) return {};
        Form->RichEditDebug->Flush();
        return Form->RichEditDebug->toPlainText().toStdString();
    }

    // Runs the next dialog in its real modal loop; AScript acts on it from inside the loop.
    template <class TDialog>
    void OnNextDialog(std::function<void(TDialog&)> AScript) {
        Prompter.FOnDialog = [AScript](QDialog* ADialog) {
            auto* d = dynamic_cast<TDialog*>(ADialog);
            if (!d) {
                ADD_FAILURE() << "another dialog came: " << ADialog->windowTitle().toStdString();
                return int(QDialog::Rejected);
            }
            QTimer::singleShot(0, ADialog, [d, AScript] { AScript(*d); });
            return ADialog->exec();
        };
    }

private:
    TPrompterScope FScope;
};

}  // namespace inproc
