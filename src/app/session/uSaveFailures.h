#pragma once
// Saves that failed, told in one place. Every failed save of a recording is reported here (the
// file, the system's reason); whoever shows the program's window turns the reports into one box
// when the work that made them (a Save All, a received stop) is done. Recordings that could not
// be saved when their meter or page went are kept here, whole, until the program ends: the exit
// asks what to do with them, a session end hands them on (pHandOverUnsaved). Main thread only.

#include <QObject>
#include <QString>
#include <vector>

#include "uCsvDef.h"

struct TSaveFailure {
    QString Name;    // the recording (its data-map entry)
    QString Path;    // the file that was to be written
    QString Reason;  // the system's words
};

// A recording not on disk whose page is gone.
struct TUnsavedRecording {
    QString CommID;  // the meter it came from
    QString Name;
    QString Path;  // where its last save was to go; empty when none was tried
    TZOR8CSVFileHead Head;
};

class TSaveFailures : public QObject {
    Q_OBJECT
public:
    static TSaveFailures& Instance();

    void pReport(const TSaveFailure& AFailure);
    // The reports not shown yet, taken.
    std::vector<TSaveFailure> fTake();

    // Reports made while a group is open are told together when the outermost group ends. A
    // quiet group tells nothing, not even at its end: its caller takes the reports (fTake) and
    // tells them its own way.
    class TGroup {
    public:
        explicit TGroup(bool AQuiet = false);
        ~TGroup();
        TGroup(const TGroup&) = delete;
        TGroup& operator=(const TGroup&) = delete;

    private:
        bool FQuietGroup;
    };

    // ---- Recordings whose page went before they could be saved ----
    void pKeep(TUnsavedRecording&& ARecording);
    std::vector<TUnsavedRecording>& Kept() { return FKept; }

signals:
    // Reports wait to be told (fTake).
    void Reported();

private:
    TSaveFailures() = default;
    void pTellIfDue();

    std::vector<TSaveFailure> FPending;
    std::vector<TUnsavedRecording> FKept;
    int FGroups = 0;
    int FQuiet = 0;
};

// The session ends without anyone to ask (SIGTERM, SIGHUP): the recordings that could not be
// saved go into their journals, which the next start offers back. Each is logged (kept whole, in
// part, or lost, and why); returns how many were kept whole.
int pHandOverUnsaved(std::vector<TUnsavedRecording>& ARecordings);
