#pragma once
// Helpers of the main-window and dialog tests: a prompter that answers without windows, the
// locale or the texts of one language for a test, a temporary working folder with its own
// settings file and error log, and a bounded wait.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uPrompter.h"
#include "uPublic.h"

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

    bool Question(QWidget*, const QString& c, const QString& t, TPromptButtons) override {
        Asked << c + "|" + t;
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

// The default locale for the life of the object.
class TLocaleScope {
public:
    explicit TLocaleScope(const QLocale& ALocale) : FOld(QLocale()) {
        QLocale::setDefault(ALocale);
    }
    ~TLocaleScope() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

// Switches the texts to a language for one test and puts the program-wide language state back
// afterwards, so other tests see it as they left it.
class TLanguageScope {
public:
    explicit TLanguageScope(int ALanguageID) { fLoadLanguageTexts(ALanguageID); }
    ~TLanguageScope() {
        gSystemRunData.LanguageID = FLanguageID;
        gAppMenuName = FAppMenuName;
        gAppStateName = FAppStateName;
        gAppPromptName = FAppPromptName;
        gComponentTitleName = FComponentTitleName;
        gHintPrompt = FHintPrompt;
        gFileLabel = FFileLabel;
        gMeterLanguageSet = FMeterLanguageSet;
    }
    TLanguageScope(const TLanguageScope&) = delete;
    TLanguageScope& operator=(const TLanguageScope&) = delete;

private:
    int FLanguageID = gSystemRunData.LanguageID;
    TAppMenuName FAppMenuName = gAppMenuName;
    TAppStateName FAppStateName = gAppStateName;
    TAppPromptName FAppPromptName = gAppPromptName;
    TComponentTitleName FComponentTitleName = gComponentTitleName;
    THintPrompt FHintPrompt = gHintPrompt;
    TFileLabel FFileLabel = gFileLabel;
    TMeterLanguageSet FMeterLanguageSet = gMeterLanguageSet;
};

// A temporary current folder with the settings file and error log inside it; everything is put
// back when the scope ends.
class TWorkDirScope {
public:
    TWorkDirScope() : FOldDir(QDir::currentPath()), FOldIni(gIniDef), FOldRun(gSystemRunData) {
        QDir::setCurrent(FDir.path());
        SetIniFileName(FDir.filePath("ZOR8-Lab.ini"));
        TCommonFunc::SetErrorLogFileName(FDir.filePath("ZOR8-Lab.Log"));
    }
    ~TWorkDirScope() {
        QDir::setCurrent(FOldDir);
        SetIniFileName(QString());
        TCommonFunc::SetErrorLogFileName(QString());
        gIniDef = FOldIni;
        gSystemRunData = FOldRun;
    }
    QString Path(const QString& AName = QString()) const {
        return AName.isEmpty() ? FDir.path() : FDir.filePath(AName);
    }

private:
    QTemporaryDir FDir;
    QString FOldDir;
    TIniDef FOldIni;
    TSystemRunData FOldRun;
};

// Runs the event loop until APred holds or AMs pass (checked every 10 ms); the result of APred.
inline bool WaitFor(const std::function<bool()>& APred, int AMs = 10000) {
    QDeadlineTimer deadline(AMs);
    while (!APred()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace shelltest
