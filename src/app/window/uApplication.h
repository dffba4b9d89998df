#pragma once
// The application object: a stray exception that reaches the event loop becomes a call of
// OnException (the main window writes it as a red debug line) instead of ending the program.

#include <QApplication>
#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* AReceiver, QEvent* AEvent) override;

    // Receives the message of every exception caught by notify.
    std::function<void(const QString& AMessage)> OnException;

    // Runs ACall; an exception is passed to AHandler as its message (and false returned).
    static bool fRunGuarded(const std::function<bool()>& ACall,
                            const std::function<void(const QString&)>& AHandler);
};
