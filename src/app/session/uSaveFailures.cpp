#include "uSaveFailures.h"

#include <cstdio>

#include "uBaseDef.h"
#include "uCommonFunc.h"

TSaveFailures& TSaveFailures::Instance() {
    static TSaveFailures* instance = new TSaveFailures();
    return *instance;
}

void TSaveFailures::pReport(const TSaveFailure& AFailure) {
    FPending.push_back(AFailure);
    pTellIfDue();
}

std::vector<TSaveFailure> TSaveFailures::fTake() {
    std::vector<TSaveFailure> out;
    out.swap(FPending);
    return out;
}

void TSaveFailures::pTellIfDue() {
    if (FGroups == 0 && FQuiet == 0 && !FPending.empty()) emit Reported();
}

TSaveFailures::TGroup::TGroup(bool AQuiet) {
    TSaveFailures& f = Instance();
    ++f.FGroups;
    if (AQuiet) ++f.FQuiet;
    FQuietGroup = AQuiet;
}

TSaveFailures::TGroup::~TGroup() {
    TSaveFailures& f = Instance();
    --f.FGroups;
    // What a quiet group gathered is its caller's to take and tell.
    if (FQuietGroup)
        --f.FQuiet;
    else
        f.pTellIfDue();
}

void TSaveFailures::pKeep(TUnsavedRecording&& ARecording) {
    FKept.push_back(std::move(ARecording));
}

int pHandOverUnsaved(std::vector<TUnsavedRecording>& ARecordings) {
    // Nothing can keep them yet beyond this line in the error log: the file each was to be and
    // how many rows it held.
    for (const TUnsavedRecording& r : ARecordings) {
        const int rows = r.Head.csvData ? r.Head.csvData->Count() : 0;
        const QString text =
            QStringLiteral(
                "Recording [%1] of meter [%2] (%3 rows, file [%4]) could not be saved "
                "and is lost at the session end.")
                .arg(r.Name, r.CommID)
                .arg(rows)
                .arg(r.Path);
        TCommonFunc::pShowDebugMsg(clr::Red, QStringLiteral("SessionEnd"), text);
        // The disk may be the one that is full: the session's own log hears it too.
        std::fprintf(stderr, "zor8-lab: %s\n", text.toLocal8Bit().constData());
        TCommonFunc::WriteErrorLog(QStringLiteral("Save"), QStringLiteral("SessionEnd"), text);
    }
    ARecordings.clear();
    return 0;
}
