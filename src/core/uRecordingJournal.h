#pragma once
// The journal of one recording (uJournalFormat.h): the file beside the data folder where its rows
// reach the disk as they are taken, until its CSV is saved. Rows are gathered in memory and
// appended as one record at most kFlushMs after the first of them (a timer on the main thread),
// or at once when kFlushBytes have gathered: one write for many rows, and a crash loses at most
// the rows of the last moment. The CSV at the save replaces it (pRemove, once the CSV is on
// disk); a journal left behind (a crash, a session end that could not save) is offered at the
// next start. A journal that is closed or destroyed keeps its file.
//
// The file is locked (flock) while a program has it, so that a program starting beside a running
// one never offers the other's recordings. An append that fails (a full disk) cuts the file back
// to its last whole record and is tried again every second with the rows held meanwhile; the
// failure is told once. Main thread only.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "uCsvDef.h"
#include "uJournalFormat.h"

class QTimer;

class TRecordingJournal {
public:
    static constexpr int kFlushMs = 250;
    static constexpr int kRetryMs = 1000;
    static constexpr qsizetype kFlushBytes = 64 * 1024;
    // Held while appends fail; beyond it the journal stops taking rows (the recording goes on in
    // memory).
    static constexpr qsizetype kMaxHeldBytes = 8 << 20;
    // What a journal's file name ends with.
    static constexpr const char* kSuffix = ".zj";

    enum class TTrouble {
        Failed,   // an append failed: told once
        Resumed,  // appends work again
        Stopped,  // too much held: no more rows are taken
    };
    using TTroubleEvent = std::function<void(TTrouble ATrouble, const QString& AReason)>;

    // A new journal in ADir (made when missing) for the entry of AEntry whose head is AHead. The
    // file is named after AOwner (the meter), the entry, the process and the moment, so that no
    // two recordings of any meter or program share one. nullptr with AError when it cannot be
    // made or its head cannot be written (no file is left then).
    static std::shared_ptr<TRecordingJournal> fCreate(const QString& ADir, const QString& AOwner,
                                                      const TZOR8CSVFileHead& AHead,
                                                      const journal::TEntry& AEntry,
                                                      QString& AError);
    // A journal that a program left behind, taken over (locked) and read into AContents; no row
    // is added to it. nullptr when another running program holds it (ABusy) or it cannot be
    // read (AError).
    static std::shared_ptr<TRecordingJournal> fTakeOver(const QString& APath,
                                                        journal::TContents& AContents, bool& ABusy,
                                                        QString& AError);

    ~TRecordingJournal();
    TRecordingJournal(const TRecordingJournal&) = delete;
    TRecordingJournal& operator=(const TRecordingJournal&) = delete;

    const QString& Path() const { return FPath; }
    bool IsOpen() const { return FFd >= 0; }
    // Every row taken is in the file (nothing held, nothing given up, not removed).
    // It gave up taking rows (kMaxHeldBytes).
    bool IsStopped() const { return FStopped; }
    bool IsWhole() const { return !FRemoved && !FStopped && FHeld.isEmpty() && FRows.IsEmpty(); }
    const journal::TEntry& Entry() const { return FEntry; }
    void SetOnTrouble(TTroubleEvent AEvent) { FOnTrouble = std::move(AEvent); }

    // One row taken into the recording's file.
    void pAddRow(const TZOR8csvRunData& ARow);
    // The head changed (stop, position, description, a mark): written after the rows so far.
    void pWriteHead(const TZOR8CSVFileHead& AHead);
    void pWriteHead(const TZOR8CSVFileHead& AHead, const journal::TEntry& AEntry);
    // Appends what is held; true when nothing is left held.
    bool fFlush();
    // The recording's CSV is on disk, or the user discarded it: the file goes.
    void pRemove();
    // Written and closed; the file stays for the next start. False (AReason) when not all it
    // held could be written.
    bool fClose(QString* AReason = nullptr);

private:
    TRecordingJournal(QString APath, int AFd);
    void pFrameRows();
    // Appends the framed records held; false (the file cut back to its last whole record) when
    // the system refused.
    bool fWriteHeld(QString& AReason);
    // Appends the rows gathered as one record; false as fWriteHeld.
    bool fWriteRows(QString& AReason);
    // After a refused append: the reason kept, the file cut back to its last whole record.
    bool fCutBack(QString& AReason);
    void pArmTimer(int AMs);
    void pStopTimer();
    void pTell(TTrouble ATrouble, const QString& AReason);

    QString FPath;
    int FFd = -1;
    int64_t FSize = 0;  // bytes on disk, all of them whole records
    journal::TEntry FEntry;
    journal::TRowsPayload FRows;
    QByteArray FHeld;  // framed records not written yet
    QString FReason;   // of the last append that failed
    std::unique_ptr<QTimer> FTimer;
    bool FTimerArmed = false;
    bool FTakenOver = false;
    bool FFailing = false;
    bool FTold = false;
    bool FStopped = false;
    bool FRemoved = false;
    TTroubleEvent FOnTrouble;
};
