#pragma once
// Helpers of tests that need no widgets: the locale or the texts of one language for a test, a
// temporary working folder with its own settings file and error log, and a bounded wait.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uPublic.h"

namespace testscope {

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

}  // namespace testscope
