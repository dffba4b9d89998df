/*
 * Keeps, finds and settles the recording journals under the data folder's .journal directory.
 * fKeepInJournal closes a recording's journal that is still open, accepts a closed whole one, or
 * writes every row into a new journal that then replaces the old one. fRecoverJournals takes over
 * each journal file at start: it skips those held elsewhere or unreadable, leaves non-journals
 * alone, removes those without rows, and turns the rest into recovered recordings sorted by begin
 * time. Each recovered recording is then saved with fSaveRecovered or dropped with
 * pDiscardRecovered.
 */
#include "uRecordingJournals.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "uAppDataDef.h"
#include "uMeterText.h"
#include "uRecordingJournal.h"
#include "uSampleGaps.h"
#include "uZOR8CsvFile.h"

namespace {

const QString TAG = QStringLiteral("RecordingJournal");

// Without a handler the line is dropped.
void pLog(const TShowMsgEvent& AOnShowDebugMsg, TColor AColor, const QString& AText) {
    if (AOnShowDebugMsg) AOnShowDebugMsg(AColor, TAG, AText);
}

// The meter a journal's name tells: its serial number, else its name.
QString fOwner(const TZOR8CSVFileHead& AHead) {
    // A serial number, when present, names the owner; only an empty one falls back to the ID name.
    const QString sn = CsvHeadText(AHead.MeterSN);
    return sn.isEmpty() ? CsvHeadText(AHead.MeterIDName) : sn;
}

// The head of a recording read back: not saved, ending with its last row when its stop never
// came.
void pSettleRecoveredHead(TZOR8CSVFileHead& AHead, std::vector<TZOR8csvRunData>&& ARows) {
    TZOR8csvRunDataMap& rows = AHead.Rows();
    // Rows go into the head's map with AddOrSetValue, so a row whose key is already there replaces
    // it rather than being added twice.
    for (const TZOR8csvRunData& r : ARows) rows.AddOrSetValue(r);
    AHead.RecordLength = rows.Count();
    if (!rows.IsEmpty()) {
        // The map's last entry gives the end sample; the end time is taken from it only while the
        // state still says real data, since a recording that stopped already has its own end time.
        const TZOR8csvRunData last = rows.At(rows.Size() - 1);
        AHead.EndSampleIndex = last.SampleIndex;
        if (AHead.FileState == FileState_REAL_DATA)
            AHead.EndTime = CsvTimeToDateTime(last.AcquisitionTime);
    }
    // Every recovered head is marked not saved, whatever state it was read with.
    AHead.FileState = FileState_NO_SAVE;
}

}  // namespace

QString fJournalDir(const QString& ABaseDir) {
    return fZOR8CSVDataDir(ABaseDir) + QStringLiteral("/.journal");
}

std::shared_ptr<TRecordingJournal> fStartJournal(const TZOR8CSVFileHead& AHead,
                                                 const journal::TEntry& AEntry, QString& AError) {
    // The journal goes into the default data folder's journal directory and is named after the
    // meter that fOwner gives.
    return TRecordingJournal::fCreate(fJournalDir(), fOwner(AHead), AHead, AEntry, AError);
}

bool fKeepInJournal(const QString& AName, TZOR8CSVFileHead& AHead, QString& APath,
                    QString& AReason) {
    const std::shared_ptr<TRecordingJournal> old = AHead.Journal;
    // A journal still taking rows holds them all already: the head is written and the journal
    // closed, and a failed close is reported through AReason.
    if (old && old->IsOpen() && !old->IsStopped()) {
        APath = old->Path();
        old->pWriteHead(AHead);
        return old->fClose(&AReason);
    }
    // A closed journal that lost no rows needs no writing.
    if (old && !old->IsOpen() && old->IsWhole()) {
        APath = old->Path();
        return true;
    }
    // None, or one that lost rows: all of them go into a new one, which replaces it.
    journal::TEntry entry = old ? old->Entry() : journal::TEntry();
    entry.Name = AName;
    std::shared_ptr<TRecordingJournal> j = fStartJournal(AHead, entry, AReason);
    if (!j) return false;
    if (AHead.csvData)
        for (auto it = AHead.csvData->begin(); it != AHead.csvData->end(); ++it) j->pAddRow(*it);
    APath = j->Path();
    // The old journal is removed only once the new one is closed, so a failure at any step leaves
    // the old one and the head's link to it in place.
    if (!j->fClose(&AReason)) return false;
    if (old) old->pRemove();
    AHead.Journal = std::move(j);
    return true;
}

namespace {

// The samples a recovered recording lacked, less those its journal holds rows of (read back from
// the card after the head last named them); a mark there for them alone goes with the last.
void pSettleRecoveredGaps(journal::TEntry& AEntry, const TZOR8CSVFileHead& AHead) {
    // No missing samples, or no rows to fill them: the entry stays as it is.
    if (AEntry.Missing.empty() || !AHead.csvData) return;
    TIndexRanges missing;
    for (const auto& [first, last] : AEntry.Missing) missing.Add(first, last);
    const TSampleStore& rows = *AHead.csvData;
    // For each missing range, a lower-bound search finds the first row at or after its start, and
    // every row up to its end takes that sample out of the set.
    for (const auto& [first, last] : AEntry.Missing)
        for (size_t p = rows.fLowerBound(first); p < rows.Size() && rows.KeyAt(p) <= last; ++p)
            missing.Remove(rows.KeyAt(p));
    AEntry.Missing.assign(missing.Ranges().begin(), missing.Ranges().end());
    // When every gap is now filled and the mark existed only for gaps, the entry is no longer
    // incomplete.
    if (AEntry.Missing.empty() && AEntry.GapOnly) {
        AEntry.Incomplete = false;
        AEntry.GapOnly = false;
    }
}

}  // namespace

std::vector<TRecoveredRecording> fRecoverJournals(const TShowMsgEvent& AOnShowDebugMsg,
                                                  const QString& ABaseDir) {
    std::vector<TRecoveredRecording> out;
    const QDir dir(fJournalDir(ABaseDir));
    // Hidden files are listed as well, sorted by name before the final sort by begin time.
    const QStringList names =
        dir.entryList({QLatin1String("*") + QLatin1String(TRecordingJournal::kSuffix)},
                      QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        journal::TContents contents;
        bool busy = false;
        QString error;
        std::shared_ptr<TRecordingJournal> j =
            TRecordingJournal::fTakeOver(path, contents, busy, error);
        if (!j) {
            // Another program records into it, or it cannot be read: not ours to offer.
            if (!busy)
                pLog(AOnShowDebugMsg, clr::Red,
                     fLangText(QStringLiteral("无法读取记录日志[%1]:%2"),
                               QStringLiteral("The recording journal [%1] cannot be read: %2"),
                               QStringLiteral("Le journal d'enregistrement [%1] est illisible : "
                                              "%2"))
                         .arg(path, error));
            continue;
        }
        // A file with a wrong magic is neither offered nor removed.
        if (contents.BadMagic) {
            pLog(AOnShowDebugMsg, clr::Maroon,
                 fLangText(QStringLiteral("文件[%1]不是记录日志,不予理会."),
                           QStringLiteral("The file [%1] is not a recording journal; left alone."),
                           QStringLiteral("Le fichier [%1] n'est pas un journal "
                                          "d'enregistrement ; il est laissé tel quel."))
                     .arg(path));
            continue;
        }
        if (!contents.HasHead || contents.Rows.empty()) {
            // It ended before its first rows reached it: there is nothing to give back.
            pLog(AOnShowDebugMsg, clr::Maroon,
                 fLangText(QStringLiteral("记录日志[%1]没有数据,已删除."),
                           QStringLiteral("The recording journal [%1] holds no sample; removed."),
                           QStringLiteral("Le journal d'enregistrement [%1] ne contient aucun "
                                          "échantillon ; supprimé."))
                     .arg(path));
            // The journal taken over is removed, since it gives nothing back.
            j->pRemove();
            continue;
        }
        TRecoveredRecording r;
        // An entry without a name falls back to the file name the head records.
        r.Name = contents.Entry.Name.isEmpty() ? CsvHeadText(contents.Head.CSVFileName)
                                               : contents.Entry.Name;
        r.Entry = contents.Entry;
        r.Ended = contents.Head.FileState != FileState_REAL_DATA;
        r.DroppedBytes = contents.DroppedBytes;
        r.Head = std::move(contents.Head);
        // Rows are settled into the head first, because the gaps below are checked against the
        // head's rows.
        pSettleRecoveredHead(r.Head, std::move(contents.Rows));
        r.Head.Journal = std::move(j);
        pSettleRecoveredGaps(r.Entry, r.Head);
        pLog(AOnShowDebugMsg, clr::Orange,
             fLangText(QStringLiteral("记录日志[%1]中找到数据文件[%2]: %3组数据."),
                       QStringLiteral("The recording journal [%1] holds the data file [%2]: %3 "
                                      "samples."),
                       QStringLiteral("Le journal d'enregistrement [%1] contient le fichier de "
                                      "données [%2] : %3 échantillons."))
                 .arg(path, r.Name)
                 .arg(r.Head.RecordLength));
        out.push_back(std::move(r));
    }
    // A stable sort, so journals with equal begin times keep their name order.
    std::stable_sort(out.begin(), out.end(), [](const auto& A, const auto& B) {
        return A.Head.BeginTime < B.Head.BeginTime;
    });
    return out;
}

QString fRecoveredSuffix(const journal::TEntry& AEntry) {
    // An incomplete entry gives ZOR8_INCOMPLETE_SUFFIX followed by "_recovered"; any other gives
    // "_recovered" alone.
    return (AEntry.Incomplete ? ZOR8_INCOMPLETE_SUFFIX : QString()) + QStringLiteral("_recovered");
}

bool fSaveRecovered(TRecoveredRecording& ARecording, QString& APath,
                    const TShowMsgEvent& AOnShowDebugMsg) {
    return fWriteToZOR8CSVFile(ARecording.Head, AOnShowDebugMsg, QString(), &APath, QString(),
                               fRecoveredSuffix(ARecording.Entry));
}

void pDiscardRecovered(TRecoveredRecording& ARecording) {
    // The journal file is removed first, then the head lets go of it, so the recording no longer
    // holds a journal.
    if (ARecording.Head.Journal) ARecording.Head.Journal->pRemove();
    ARecording.Head.Journal.reset();
}
