#pragma once
// The journals of the recordings (uRecordingJournal.h) as the program uses them: they lie in the
// hidden folder Data/.journal, one per recording not yet saved; a session end that cannot save a
// recording keeps it there; the next start finds what a crash or such an end left, to be opened,
// saved as <name>_recovered.csv or discarded. Main thread only.

#include <QString>
#include <memory>
#include <vector>

#include "uBaseDef.h"
#include "uCsvDef.h"
#include "uJournalFormat.h"

class TRecordingJournal;

// The folder of the journals: the data folder (ABaseDir/Data) + "/.journal".
QString fJournalDir(const QString& ABaseDir = QString());

// A journal for the recording of entry AEntry whose head is AHead, in fJournalDir(); nullptr
// with AError when it cannot be made.
std::shared_ptr<TRecordingJournal> fStartJournal(const TZOR8CSVFileHead& AHead,
                                                 const journal::TEntry& AEntry, QString& AError);

// A recording that could not be saved, kept for the next start: its journal written to the end
// and closed, or, when it has none, a journal written now with all its rows. True when every row
// is on disk (APath: the journal); AReason otherwise.
bool fKeepInJournal(const QString& AName, TZOR8CSVFileHead& AHead, QString& APath,
                    QString& AReason);

// A recording found in a journal left behind.
struct TRecoveredRecording {
    QString Name;             // its data-map entry
    TZOR8CSVFileHead Head;    // its head with the rows read back, holding the journal (locked)
    journal::TEntry Entry;    // its mark
    bool Ended = false;       // it had stopped (a save failed or was not made)
    size_t DroppedBytes = 0;  // a cut or damaged tail, dropped
};

// The journals under ABaseDir that no running program holds, read and taken over (locked), by
// their recordings' begin time. A journal without a row to give is removed, one that is not a
// journal left alone, each with a line.
std::vector<TRecoveredRecording> fRecoverJournals(const TShowMsgEvent& AOnShowDebugMsg,
                                                  const QString& ABaseDir = QString());
// What the file of a recovered recording is called after: "_recovered", after the mark of a file
// cut short when it has one.
QString fRecoveredSuffix(const journal::TEntry& AEntry);
// Writes a recovered recording as the automatic save does, as <name>_recovered.csv (a free name
// beside any file there); its journal goes once the file is on disk. APath: the file written.
bool fSaveRecovered(TRecoveredRecording& ARecording, QString& APath,
                    const TShowMsgEvent& AOnShowDebugMsg);
// The user discarded it: its journal goes.
void pDiscardRecovered(TRecoveredRecording& ARecording);
