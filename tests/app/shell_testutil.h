#pragma once
// Helpers of the main-window and dialog tests: a prompter that answers without windows, and the
// widget-free helpers of the support folder under this namespace.

#include <QDialog>
#include <QStringList>
#include <functional>

#include "scope_testutil.h"
#include "uPrompter.h"

// In a namespace of their own: other test files of this program have helpers of the same names.
namespace shelltest {

// Answers every box and dialog from its fields and records what it was asked.
class TFakePrompter : public TPrompter {
public:
    bool Answer = true;
    QString FileAnswer;
    // Result of ExecModal; FOnDialog may look at (or change) the dialog first.
    int DialogResult = QDialog::Rejected;
    std::function<int(QDialog*)> FOnDialog;
    QStringList Asked;
    QStringList DialogTitles;
    // What happens while a question is open (a real box runs the event loop), before its answer.
    std::function<void()> FWhileAsked;

    bool Question(QWidget*, const QString& c, const QString& t, TPromptButtons) override {
        Asked << c + "|" + t;
        if (FWhileAsked) FWhileAsked();
        return Answer;
    }
    void Information(QWidget*, const QString& c, const QString& t) override {
        Asked << c + "|" + t;
    }
    void Warning(QWidget*, const QString& c, const QString& t) override { Asked << c + "|" + t; }
    void Error(QWidget*, const QString& c, const QString& t) override { Asked << c + "|" + t; }
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return FileAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return FileAnswer;
    }
    int ExecModal(QDialog* ADialog) override {
        DialogTitles << ADialog->windowTitle();
        return FOnDialog ? FOnDialog(ADialog) : DialogResult;
    }
};

// Installs a fake prompter for the life of the object.
class TPrompterScope {
public:
    explicit TPrompterScope(TPrompter* AFake) : FOld(SetPrompter(AFake)) {}
    ~TPrompterScope() { SetPrompter(FOld); }

private:
    TPrompter* FOld;
};

// True when a box's caption or text held APart.
inline bool WasTold(const TFakePrompter& APrompter, const QString& APart) {
    for (const QString& s : APrompter.Asked)
        if (s.contains(APart)) return true;
    return false;
}

using testscope::TLanguageScope;
using testscope::TLocaleScope;
using testscope::TWorkDirScope;
using testscope::WaitFor;

}  // namespace shelltest
