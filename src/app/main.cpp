// Program entry: one instance per user, the settings, the fixed initial values, the main window.
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <csignal>

#include "uAppSettings.h"
#include "uApplication.h"
#include "uCommonFunc.h"
#include "uFormMain.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uSingleInstance.h"
#include "uStartForms.h"

#ifndef ZOR8_VERSION
#define ZOR8_VERSION "1.3.1.0"
#endif

namespace {
int gSignalFds[2] = {-1, -1};

// Ends open modal dialogs first (their event loops return before anything is freed), then closes
// the main window without asking and ends the program.
void pCloseForSignal() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(0, &pCloseForSignal);
        return;
    }
    if (FormMain) FormMain->pCloseWithoutQuery();
    QCoreApplication::quit();
}

void OnTerminateSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(gSignalFds[0], &c, 1);
}

// SIGTERM, SIGINT and SIGHUP close the main window the ordered way (files saved, settings
// written) without asking, as a session end does. The handlers are installed first thing, so a
// signal that comes during start-up waits in the socket until the event loop runs.
void pInstallTerminateHandler() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalFds) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    // A file that may not grow further (a size limit on the process) fails its write, which the
    // save then reports, instead of ending the program with every recording in it.
    ::signal(SIGXFSZ, SIG_IGN);
}

// Acts on a signal from the event loop, once the main window exists.
void pWatchTerminateSignal(QObject* AParent) {
    if (gSignalFds[1] < 0) return;
    auto* notifier = new QSocketNotifier(gSignalFds[1], QSocketNotifier::Read, AParent);
    QObject::connect(notifier, &QSocketNotifier::activated, AParent, [notifier] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(gSignalFds[1], &c, 1);
        notifier->setEnabled(false);
        pCloseForSignal();
    });
}
}  // namespace

int main(int argc, char** argv) {
    pInstallTerminateHandler();
    TSingleInstance instance;
    if (instance.fAcquire(QStringLiteral("ZOR-Lab")) == TSingleInstance::TResult::AlreadyRunning)
        return 0;

    TApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZOR8-Lab"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZOR8_VERSION));
    // The settings file and the error log go to ZOR8_CONFIG_DIR when it is set (tests, a
    // portable set-up); otherwise beside the program or in the user's configuration folder.
    const QString configDir = qEnvironmentVariable("ZOR8_CONFIG_DIR");
    if (!configDir.isEmpty()) {
        QDir().mkpath(configDir);
        SetIniFileName(QDir(configDir).filePath(QStringLiteral("ZOR8-Lab.ini")));
        TCommonFunc::SetErrorLogFileName(QDir(configDir).filePath(QStringLiteral("ZOR8-Lab.Log")));
    }

    // The error log reports its own failures in a message box.
    TCommonFunc::SetPrompter([](const QString& ACaption, const QString& AText) {
        Prompter().Information(FormMain, ACaption, AText);
    });

    pReadIniFile(gIniDef);
    pApplyStoredSettings(SettingsFile());
    gRunData.AppFileFormat = 2;
    gCommonParam.State_Disable = QStringLiteral("0");
    gCommonParam.State_Enable = QStringLiteral("1");
    gCommonParam.State_Yes = QStringLiteral("1");
    gCommonParam.State_No = QStringLiteral("0");

    int rc = 0;
    {
        TFormMain form;
        const TStartForms startForms;  // after the main window, gone before it
        pWatchTerminateSignal(&form);
        form.show();
        rc = app.exec();
        // A session end that lost recordings is not a clean end.
        if (rc == 0 && form.fLostAtSessionEnd() > 0) rc = 1;
    }
    return rc;
}
