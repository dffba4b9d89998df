#pragma once
// What several benchmarks share: the application object they need for widgets and event loops.

#include <QApplication>
#include <QCoreApplication>

// Makes a QApplication (offscreen unless a platform is chosen) when none exists yet; false when
// another kind of application object exists already.
inline bool EnsureApplication() {
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "zor8_bench";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit the application's post routines would run after the thread
    // storage they use is gone.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    return true;
}
