// The journals of a meter's recordings (uRecordingJournals.h): started with a recording, told
// its head and marks, kept for the next start when an entry goes unsaved, and the recordings a
// journal left behind gave back, joining the data map.

#include <QPointer>

#include "uAppDataDef.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uRecordingJournal.h"
#include "uRecordingJournals.h"
#include "uZOR8CsvFile.h"

namespace {

const QString TAG_JOURNAL = QStringLiteral("RecordingJournal");

}  // namespace

// The incomplete mark comes first, then "_recovered": an entry both cut short and recovered gets
// ZOR8_INCOMPLETE_SUFFIX followed by "_recovered", a recovered whole one gets only "_recovered",
// and a whole entry not recovered gets an empty suffix, so it is saved under its own name. Both
// tests read the current mark and set, so the suffix follows a mark added or cleared since.
QString TMeterRecordings::fSaveSuffix(const QString& AName) const {
    return (IsIncomplete(AName) ? ZOR8_INCOMPLETE_SUFFIX : QString()) +
           (IsRecovered(AName) ? QStringLiteral("_recovered") : QString());
}

// Makes an entry holding only the name and lets fStartJournal open the journal into AHead.Journal.
// When that fails, the recording goes on with no journal: a red line and a JournalTrouble with
// Failed, the same signal later troubles use.
void TMeterRecordings::pStartJournal(const QString& AName, TZOR8CSVFileHead& AHead) {
    journal::TEntry entry;
    entry.Name = AName;
    QString error;
    AHead.Journal = fStartJournal(AHead, entry, error);
    if (!AHead.Journal) {
        pShowDebugMsg(
            clr::Red, TAG_JOURNAL,
            fLangText(QStringLiteral("数据文件[%1]的记录日志无法创建:%2;数据只保存在内存中."),
                      QStringLiteral("The journal of the data file [%1] cannot be made: "
                                     "%2; its samples are kept in memory only."),
                      QStringLiteral("Le journal du fichier de données [%1] ne peut pas "
                                     "être créé : %2 ; ses échantillons ne sont gardés "
                                     "qu'en mémoire."))
                .arg(AName, error));
        emit JournalTrouble(AName, int(TRecordingJournal::TTrouble::Failed), error);
        return;
    }
    // Told from the event loop: a box must not open inside the append that failed.
    QPointer<TMeterRecordings> self(this);
    AHead.Journal->SetOnTrouble(
        [self, AName](TRecordingJournal::TTrouble ATrouble, const QString& AReason) {
            if (!self) return;
            // Posted to the event loop rather than told at once; self is tested again when the
            // posted call runs, since the object may be deleted between the post and the run.
            QMetaObject::invokeMethod(
                self,
                [self, AName, ATrouble, AReason] {
                    if (self) self->pTellJournalTrouble(AName, ATrouble, AReason);
                },
                Qt::QueuedConnection);
        });
}

// One line per kind of trouble, red when writing failed or stopped and blue when it resumed. The
// signal follows for every kind, Resumed included, with the trouble passed as its int value.
void TMeterRecordings::pTellJournalTrouble(const QString& AName,
                                           TRecordingJournal::TTrouble ATrouble,
                                           const QString& AReason) {
    switch (ATrouble) {
        case TRecordingJournal::TTrouble::Failed:
            pShowDebugMsg(clr::Red, TAG_JOURNAL,
                          fLangText(QStringLiteral("数据文件[%1]的记录日志无法写入:%2;采集继续,"
                                                   "数据保存在内存中."),
                                    QStringLiteral("The journal of the data file [%1] cannot be "
                                                   "written: %2; the recording goes on in "
                                                   "memory."),
                                    QStringLiteral("Le journal du fichier de données [%1] ne peut "
                                                   "pas être écrit : %2 ; l'enregistrement "
                                                   "continue en mémoire."))
                              .arg(AName, AReason));
            break;
        case TRecordingJournal::TTrouble::Resumed:
            pShowDebugMsg(clr::Blue, TAG_JOURNAL,
                          fLangText(QStringLiteral("数据文件[%1]的记录日志又可以写入了."),
                                    QStringLiteral("The journal of the data file [%1] is written "
                                                   "again."),
                                    QStringLiteral("Le journal du fichier de données [%1] est de "
                                                   "nouveau écrit."))
                              .arg(AName));
            break;
        case TRecordingJournal::TTrouble::Stopped:
            pShowDebugMsg(
                clr::Red, TAG_JOURNAL,
                fLangText(QStringLiteral("数据文件[%1]的记录日志停止写入;之后的数据只保存在"
                                         "内存中."),
                          QStringLiteral("The journal of the data file [%1] takes no "
                                         "more samples; the rest are kept in memory "
                                         "only."),
                          QStringLiteral("Le journal du fichier de données [%1] ne prend "
                                         "plus d'échantillons ; les suivants ne sont "
                                         "gardés qu'en mémoire."))
                    .arg(AName));
            break;
    }
    emit JournalTrouble(AName, int(ATrouble), AReason);
}

// Rewrites the journal's head from the entry it already holds, with the mark's fields laid over
// it. With no mark only Incomplete is set false and Missing emptied; Groups, Total and the other
// fields keep what the entry held. Nothing happens with no map, a name not in it, or an entry with
// no journal.
void TMeterRecordings::pJournalHead(const QString& AName) {
    if (!FFiles) return;
    const auto it = FFiles->find(AName);
    if (it == FFiles->end() || !it->second.Journal) return;
    journal::TEntry entry = it->second.Journal->Entry();
    const TIncomplete* mark = Incomplete(AName);
    entry.Incomplete = mark != nullptr;
    if (mark) {
        entry.Groups = mark->Groups;
        entry.Total = mark->Total;
        entry.Recorded = mark->Recorded;
        entry.CardWhole = mark->CardWhole;
        entry.CardNotKnown = mark->CardNotKnown;
        entry.GapOnly = mark->GapOnly;
    }
    // Cleared before the copy so that ranges filled since the last head leave the journal too,
    // instead of the journal still listing samples that came.
    entry.Missing.clear();
    if (mark) entry.Missing.assign(mark->Missing.Ranges().begin(), mark->Missing.Ranges().end());
    it->second.Journal->pWriteHead(it->second, entry);
}

// An entry still waiting to be saved is kept in its journal first; a saved one is not. Either way
// the head then lets go of the journal, so rows of whatever replaces the entry never reach it.
void TMeterRecordings::pSetJournalAside(const QString& AName) {
    if (!FFiles) return;
    const auto it = FFiles->find(AName);
    if (it == FFiles->end() || !it->second.Journal) return;
    if (IsSavePending(it->second.FileState)) pKeepInJournal(AName, it->second);
    it->second.Journal.reset();
}

// Picks a free name by adding _2, _3 and so on: with run and run_2 taken, the entry becomes run_3.
// Open makes sure the map exists first. The head comes in not saved and listed as recovered, so
// fSaveSuffix adds "_recovered" on save; the journal's mark, when it had one, is restored with its
// missing ranges.
QString TMeterRecordings::AddRecovered(TRecoveredRecording&& ARecording) {
    Open();
    QString name = ARecording.Name;
    for (int n = 2; FFiles->count(name); ++n)
        name = ARecording.Name + QLatin1Char('_') + QString::number(n);
    TZOR8CSVFileHead& head = (*FFiles)[name];
    head = std::move(ARecording.Head);
    head.FileState = FileState_NO_SAVE;
    FRecovered.insert(name);
    const journal::TEntry& e = ARecording.Entry;
    if (e.Incomplete) {
        TIncomplete& mark = FIncomplete[name];
        // Fills Groups, Total, Recorded, CardWhole and CardNotKnown in that order; Missing and
        // GapOnly are set below, and Fetching stays false whatever the journal held.
        mark = {e.Groups, e.Total, e.Recorded, e.CardWhole, e.CardNotKnown};
        for (const auto& [first, last] : e.Missing) mark.Missing.Add(first, last);
        mark.GapOnly = e.GapOnly;
    }
    return name;
}

void TMeterRecordings::pKeepUnsavedInJournals() {
    if (!FFiles) return;
    // Only what a journal holds: a file the card holds whole can be downloaded again.
    for (auto& [name, head] : *FFiles)
        if (IsSavePending(head.FileState) && head.Journal) pKeepInJournal(name, head);
}

// fKeepInJournal fills the journal's path, and a reason when it fails; both lines name the journal
// file, and only the failure gives the reason.
void TMeterRecordings::pKeepInJournal(const QString& AName, TZOR8CSVFileHead& AHead) {
    QString path, reason;
    // Red either way: a recording not saved (copied into the error log).
    if (fKeepInJournal(AName, AHead, path, reason))
        pShowDebugMsg(
            clr::Red, TAG_JOURNAL,
            fLangText(QStringLiteral("没有保存的数据文件[%1]保留在记录日志[%2]中,下次启动时"
                                     "恢复."),
                      QStringLiteral("The data file [%1], not saved, is kept in the "
                                     "journal [%2] and offered at the next start."),
                      QStringLiteral("Le fichier de données [%1], non enregistré, est "
                                     "gardé dans le journal [%2] et proposé au prochain "
                                     "démarrage."))
                .arg(AName, path));
    else
        pShowDebugMsg(clr::Red, TAG_JOURNAL,
                      fLangText(QStringLiteral("没有保存的数据文件[%1]无法完整保留在记录日志[%2]中:"
                                               "%3"),
                                QStringLiteral("The data file [%1], not saved, could not be kept "
                                               "whole in the journal [%2]: %3"),
                                QStringLiteral("Le fichier de données [%1], non enregistré, n'a "
                                               "pas pu être gardé entier dans le journal [%2] : "
                                               "%3"))
                          .arg(AName, path, reason));
}
