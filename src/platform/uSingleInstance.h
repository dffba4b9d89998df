#pragma once
// One running instance per user: an exclusive flock on a lock file in the user's runtime folder
// (or the temp folder). The kernel drops the lock when the process ends, however it ends, so a
// crashed instance never blocks the next start.

#include <QString>

class TSingleInstance {
public:
    TSingleInstance() = default;
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    enum class TResult {
        Acquired,        // this is the only instance
        AlreadyRunning,  // another instance holds the lock
        Unavailable,     // the lock file could not be opened: go on unprotected
    };

    // AName becomes "<AName>.lock" in AFolder (empty: the runtime folder, else the temp folder).
    TResult fAcquire(const QString& AName, const QString& AFolder = QString());
    void pRelease();
    QString LockFileName() const { return FFileName; }

    // The folder the lock file goes to by default.
    static QString DefaultFolder();

private:
    int FFd = -1;
    QString FFileName;
};
