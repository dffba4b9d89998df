/*
 * Wraps every event delivery in fRunGuarded, so an exception thrown while handling an event
 * reaches OnException instead of the event loop.
 */
#include "uApplication.h"

#include <exception>

#include "uCommonFunc.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* AReceiver, QEvent* AEvent) {
    return fRunGuarded([&] { return QApplication::notify(AReceiver, AEvent); }, OnException);
}

bool TApplication::fRunGuarded(const std::function<bool()>& ACall,
                               const std::function<void(const QString&)>& AHandler) {
    QString msg;
    try {
        return ACall();
    } catch (const std::exception& e) {
        msg = ExceptionText(e);
    } catch (...) {
        msg = QStringLiteral("unknown exception");
    }
    // The handler itself must not throw into the event loop either.
    try {
        if (AHandler) AHandler(msg);
    } catch (...) {
    }
    // After a caught exception the event is reported as not handled.
    return false;
}
