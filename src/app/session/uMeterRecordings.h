#pragma once
// The recordings of one meter, without widgets: the data map (each file's head with its rows in
// the file's own sample store), the files written before (an automatic save writes a recording
// over the file it wrote earlier, never over another recording's), and the marks of files cut
// short (a download or an append that stopped before its end). What changes is said by signals;
// a page shows it. Recorded data is never dropped silently: every file not yet saved can be
// written before the meter's page goes (SaveUnsaved), a file cut short under its marked name.
// Main thread only.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "uBaseDef.h"
#include "uCsvDef.h"
#include "uRecordingJournal.h"
#include "uSampleGaps.h"
#include "uSaveFailures.h"
#include "uZOR8DownLoadChain.h"

class TLiveRecording;
struct TRecoveredRecording;

class TMeterRecordings : public QObject {
    Q_OBJECT
public:
    using TFileMap = std::map<QString, TZOR8CSVFileHead>;
    struct TIncomplete {
        int32_t Groups = 0;
        int32_t Total = 0;      // 0: not known
        bool Recorded = false;  // samples recorded live: kept under the marked name
        // The meter's card holds the whole file. When it does not (the file is short on the
        // card, or its card copy was deleted), the rows here are all there is: kept under the
        // marked name like a recording's.
        bool CardWhole = true;
        // A deletion or a format of its card copy was asked for and its outcome is not known:
        // the rows here are kept as if they were all there is, and a download may still
        // replace them (the card may hold the file whole).
        bool CardNotKnown = false;
        // The rows here must be kept: nothing else may be left of them.
        bool fKept() const { return Recorded || !CardWhole || CardNotKnown; }
        // Samples of a recording that never came (its sample index jumped over them), by index.
        TIndexRanges Missing;
        // They are being read from the meter's card.
        bool Fetching = false;
        // The mark is there for them alone: it goes when the last of them came.
        bool GapOnly = false;
    };

    explicit TMeterRecordings(QObject* AParent = nullptr);
    ~TMeterRecordings() override;

    void SetOnShowDebugMsg(TShowMsgEvent AEvent) { FOnShowDebugMsg = std::move(AEvent); }

    // The recording the meter makes now, into a file of this data map.
    TLiveRecording& Live() const { return *FLive; }

    // ---- The data map ----
    // An empty map when there is none.
    void Open();
    // Every file let go: no map until the next Open.
    void Release();
    // Every mark and saved path forgotten, no recording current (the map itself stays).
    void ForgetFileWork();
    TFileMap* Files() const { return FFiles.get(); }
    bool Has(const QString& AName) const { return FFiles && FFiles->count(AName) > 0; }
    // The entry, its saved path and its mark go.
    void Remove(const QString& AName);
    // The stopped recording AFrom is the meter's ATo (the line changed the name it came with):
    // its entry, mark and journal take that name, and so do its files of samples set aside.
    // Returns the entries renamed, the recording's first; none when ATo is taken, AFrom is gone
    // or still being recorded.
    std::vector<std::pair<QString, QString>> Rename(const QString& AFrom, const QString& ATo);

    // ---- Files cut short ----
    // Lists AName as holding AGroups of ATotal groups (ATotal 0: not known). ARecorded: the entry
    // holds samples this program recorded live; ACardWhole false: the meter's card holds no more
    // of it. Either way the automatic saves write it under the marked name, so that no row is
    // lost. A download cut short of a file the card holds whole is left to the user.
    void MarkIncomplete(const QString& AName, int32_t AGroups, int32_t ATotal, bool ARecorded,
                        bool ACardWhole = true);
    // The card's copy of AName went (deleted, or the card formatted): when its copy here is cut
    // short, it is all there is from now on (true), and with AAutoSave it is written now under
    // the marked name.
    bool CardCopyGone(const QString& AName, bool AAutoSave);
    // What a change of the card found out about its copy of AName: gone (CardCopyGone), not
    // known (a copy here cut short is kept as if it were all there is; with AAutoSave written now
    // under the marked name), or whole after all. True when a mark here changed.
    bool SetCardCopy(const QString& AName, TSDCardCopy ACopy, bool AAutoSave);
    // The files cut short whose card copy is whole (or may be): what a deletion or a format
    // would lose the rest of.
    std::vector<TSDPartialCopy> PartialCopies() const;
    void ClearIncomplete(const QString& AName);
    bool IsIncomplete(const QString& AName) const { return FIncomplete.count(AName) > 0; }
    const TIncomplete* Incomplete(const QString& AName) const;
    // The entry's tool tip in the interface's language; empty for a whole file.
    QString IncompleteText(const QString& AName) const;
    // An automatic save passes over an incomplete file that was not recorded live and that the
    // card is known to hold whole: true (with a line) when AName is one.
    bool SkipOnAutoSave(const QString& AName) const;

    // ---- Samples lost on the line ----
    // The recording AName lacks its samples AFirst..ALast: it is marked as cut short (kept, and
    // saved only under the marked name) until they come. AFetching: they are being read from the
    // meter's card.
    void AddGap(const QString& AName, uint32_t AFirst, uint32_t ALast, bool AFetching);
    // The samples AName lacks; nullptr when it lacks none.
    const TIndexRanges* Missing(const QString& AName) const;
    // Sample AIndex of AName came; true when AName lacked it. With the last one the file is whole
    // again: its mark goes when it was there for them alone, and a file saved while it lacked
    // them is to be saved again, under its own name.
    bool GapFilled(const QString& AName, uint32_t AIndex);
    // The recording AName begins at AFirst (its first sample on the meter's card): the indexes
    // below it are not samples it lacks.
    void NotRecordedBelow(const QString& AName, uint32_t AFirst);
    // The card file of AName ends before sample AEnd: an open end of what it lacks closes there.
    void NotRecordedFrom(const QString& AName, uint32_t AEnd);
    // The meter recorded no sample of AName after ALast (its count at the stop): an index above
    // it that a sample damaged on the line made up is lacking no more.
    void NotRecordedAbove(const QString& AName, uint32_t ALast);
    void SetGapFetching(const QString& AName, bool AFetching);

    // ---- Samples that cannot take their row ----
    // A sample of the recording AName whose index names a row that holds another sample: the row
    // stays, and the sample goes to a file of its own beside the recording (AName_aside, or
    // AName_aside2, ... when that row is taken there too), made with AHead's channels and not
    // saved yet. Returns the name of the file that took it, empty when one held it already.
    QString SetAside(const QString& AName, const TZOR8CSVFileHead& AHead,
                     const TZOR8csvRunData& ARow);
    // The entry's tool tip when it holds such samples; empty for any other file.
    QString AsideText(const QString& AName) const;
    // The aside files of the recording AName that are not saved yet, written as the automatic
    // save does.
    void SaveAsideOf(const QString& AName);

    // ---- Saving ----
    static bool IsSavePending(int32_t AFileState);
    // Writes AHead (the entry AName) as the automatic save does: into the file this recording was
    // saved to before, else a new file that replaces no other (an incomplete file as
    // <name>_incomplete.csv): Data/<meter>/ for a recording, Data/ for a file read from the
    // meter's card, whole or not. True with its state set to saved.
    bool SaveAuto(const QString& AName, TZOR8CSVFileHead& AHead, QString* APath = nullptr);
    // Another recording under the name AName: the file the last one was written to stays its.
    void ForgetSavedPath(const QString& AName) { FSavedPaths.erase(AName); }
    bool HasUnsaved() const;
    // Saves every file not saved yet as the automatic save does, each with a line; a file cut
    // short that was not recorded live is passed over, with a line. Returns the names written.
    // Every save that fails is reported (uSaveFailures.h), together at the end; so are those of
    // SaveFiles. The entry of a failed save stays not saved.
    QStringList SaveUnsaved();

    // What the user's save actions write. A file being recorded is never written by them.
    enum class TSaveResult { Saved, Recording, NotNeeded, Failed };
    // The files not saved yet, out of the data map (the automatic saves' own rule: a file cut
    // short that the card holds whole stays), for whoever keeps them once the page is gone.
    std::vector<TUnsavedRecording> fTakeUnsaved(const QString& ACommID);

    // Save: a file not saved yet (recorded, or read from the meter) is written as the automatic
    // save does; a saved or opened file needs nothing.
    TSaveResult SaveFile(const QString& AName, QString* APath = nullptr);
    // Where save-as puts AName when the user chose APath: always a .csv file, and a file cut
    // short keeps its mark in the name wherever it goes.
    QString SaveAsPath(const QString& AName, const QString& APath) const;
    // Save-as: a copy of AName's file to APath (from SaveAsPath); the file's own state and its
    // automatic-save target stay. An opened CSV file needs nothing.
    TSaveResult SaveFileAs(const QString& AName, const QString& APath, QString* AError);
    // Save all: each of ANames (in the caller's order) that is not saved yet, written as the
    // automatic save does; returns the names written, a file cut short with its mark.
    QStringList SaveFiles(const QStringList& ANames);

    // ---- Journals (uRecordingJournals.h) ----
    // A recording's rows reach its journal as they are taken, until its CSV is saved (the writer
    // removes it then) or the user deletes the entry. An entry replaced or let go keeps its
    // journal's file for the next start, whole; so does a session end that cannot save it
    // (fKeepInJournal).
    // A recording found in a journal left behind joins the data map, not saved, with its mark;
    // saved, it becomes <name>_recovered.csv. Returns its entry's name (a free one).
    QString AddRecovered(TRecoveredRecording&& ARecording);
    bool IsRecovered(const QString& AName) const { return FRecovered.count(AName) > 0; }

    // ---- Files read from the meter's card ----
    // A download may not replace this entry: a whole file, the recording that runs, or rows
    // whose card copy is not whole.
    bool DownloadKeeps(const QString& AName) const;
    // A file arrives as its head, not saved yet; one cut short of that name is replaced (true).
    bool AddDownloaded(const QString& AName, const TZOR8CSVFileHead& AHead);
    void AddDownloadedRows(const QString& AName, std::vector<TZOR8csvRunData>&& ARows);
    // The file's end: one cut short is marked and left to the user (the card holds it whole);
    // a whole one is written to Data/<name>.csv with AAutoSave, beside a file of that name that
    // is not this one; one short on the card is marked and written so, as
    // Data/<name>_incomplete.csv. True when it was written.
    bool EndDownloaded(const QString& AName, TSDFileEnd AEnd, int32_t AGroups, int32_t ATotal,
                       bool AAutoSave);

signals:
    // A file's state changed (saved, not saved, ...).
    void FileStateChanged(const QString& AName, int AState);
    // A file was marked incomplete, or its mark went.
    void IncompleteChanged(const QString& AName);
    // The journal of AName could not be written (ATrouble: TRecordingJournal::TTrouble as int):
    // told once per recording; the rows stay in memory.
    void JournalTrouble(const QString& AName, int ATrouble, const QString& AReason);

private:
    // What AName lacks shrinks by AShrink (true when it took something out).
    template <class TShrink>
    void pNotRecorded(const QString& AName, TShrink&& AShrink);
    friend class TLiveRecording;
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText) const;
    // Where a file read from the card goes: Data/<name><ASuffix>.csv, or a free name beside it.
    QString fDownloadPath(const QString& AName, const TZOR8CSVFileHead& AHead,
                          const QString& ASuffix) const;
    bool fWriteDownloaded(const QString& APath, TZOR8CSVFileHead& AHead, QString& AReason) const;
    // A save of AName to APath failed: told (uSaveFailures.h), the entry stays not saved.
    void pReportFailed(const QString& AName, const QString& APath, const QString& AReason);
    // Writes AName as the automatic save does when it is not saved yet (and not being recorded).
    void pSaveKeptNow(const QString& AName);
    // A journal for the recording AName begins with its head (a line when it cannot).
    void pStartJournal(const QString& AName, TZOR8CSVFileHead& AHead);
    // The journal of AName (if any) takes its head and mark as they are now.
    void pJournalHead(const QString& AName);
    void pTellJournalTrouble(const QString& AName, TRecordingJournal::TTrouble ATrouble,
                             const QString& AReason);
    // The entries let go that are not saved: their journals are written to the end and closed,
    // each with a line, so that the next start offers them.
    void pKeepUnsavedInJournals();
    // One of them (a line either way).
    void pKeepInJournal(const QString& AName, TZOR8CSVFileHead& AHead);
    // The entry AName is about to be replaced: its journal is closed, its file kept (a line).
    void pSetJournalAside(const QString& AName);
    // The entry AFrom, its mark, samples set aside and journal take the name ATo (not taken).
    bool fMoveEntry(const QString& AFrom, const QString& ATo);
    // The file AName is saved under: its own name, a mark of a file cut short, "_recovered".
    QString fSaveSuffix(const QString& AName) const;
    // The last sample AName lacked came.
    void pGapClosed(const QString& AName, TIncomplete& AMark);
    QString fGapText(const TIncomplete& AMark) const;

    std::unique_ptr<TFileMap> FFiles;
    // Data-map entry -> the file its recording was last written to.
    std::map<QString, QString> FSavedPaths;
    // Data-map entry -> the file its last save failed to write.
    std::map<QString, QString> FFailedPaths;
    std::map<QString, TIncomplete> FIncomplete;
    // Entries read from the meter's card (their files go directly under Data/).
    std::set<QString> FDownloaded;
    // Entries recovered from a journal left behind.
    std::set<QString> FRecovered;
    // Aside files -> the indexes of the samples they hold.
    std::map<QString, TIndexRanges> FAside;
    TShowMsgEvent FOnShowDebugMsg;
    const std::unique_ptr<TLiveRecording> FLive;
};
