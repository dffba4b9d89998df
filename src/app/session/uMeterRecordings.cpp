/*
 * Keeps the recordings of one meter page in a map from entry name to CSV head (FFiles), with side
 * maps under the same names: the path each entry was last saved to, the path a save failed at, the
 * incomplete mark (group counts, the card copy's state, missing sample ranges), the names read
 * from the meter's card, and the sample indexes set aside. Callers mark files cut short, report
 * samples lost on the line and filled again, set aside samples that clash with a taken row, and
 * ask for automatic or user saves. Each change to a mark rewrites the journal head through
 * pJournalHead and is signalled by IncompleteChanged or FileStateChanged. Open must run before the
 * methods that need FFiles, which return early while it is null; SaveAuto is the one path by which
 * an entry becomes FileState_SAVED.
 */
#include "uMeterRecordings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "uAppDataDef.h"
#include "uCheckedFile.h"
#include "uCommonFunc.h"
#include "uLiveRecording.h"
#include "uRecordingJournal.h"
#include "uSaveFailures.h"
#include "uZOR8CsvFile.h"

namespace {

// Code tags passed with debug messages: marks, gaps, set-aside samples and automatic saves use the
// first; card downloads and write errors of downloaded files use the second.
const QString TAG_INCOMPLETE = QStringLiteral("ZOR8RunData.DataMap");
const QString TAG_DOWNLOAD = QStringLiteral("FormZOR8DownLoad.fWriteToCSVFile");

// Cut to the second, so two begin times a few hundred milliseconds apart within the same second
// give the same text and count as the same start.
QString fTimeText(const QDateTime& ATime) {
    return ATime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The file at APath was written from a recording of the same meter that began at the same
// second: the same recording, downloaded again.
bool fIsSameRecording(const QString& APath, const TZOR8CSVFileHead& AHead) {
    // An unreadable file, an empty serial or an invalid begin time gives false, so a head with no
    // serial cannot match a file on disk by chance.
    TZOR8CSVFileHead onDisk;
    if (!fReadZOR8CSVFileHead(APath, onDisk)) return false;
    const QString sn = CsvHeadText(AHead.MeterSN);
    return !sn.isEmpty() && CsvHeadText(onDisk.MeterSN) == sn && AHead.BeginTime.isValid() &&
           fTimeText(onDisk.BeginTime) == fTimeText(AHead.BeginTime);
}

}  // namespace

// FLive gets a reference to this object and is owned by it, so it cannot outlive it. FFiles stays
// null here and is made by Open.
TMeterRecordings::TMeterRecordings(QObject* AParent)
    : QObject(AParent), FLive(std::make_unique<TLiveRecording>(*this)) {}

// Defaulted here, after uLiveRecording.h is included, so the unique_ptr members are destroyed
// where their types are complete.
TMeterRecordings::~TMeterRecordings() = default;

// With no callback set the message is dropped.
void TMeterRecordings::pShowDebugMsg(TColor AColor, const QString& ACode,
                                     const QString& AText) const {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

// A second call keeps the existing map and its entries.
void TMeterRecordings::Open() {
    if (!FFiles) FFiles = std::make_unique<TFileMap>();
}

// Unsaved entries are handed to journals first, while the file map and the marks still describe
// them; only then are the side maps and the map dropped.
void TMeterRecordings::Release() {
    pKeepUnsavedInJournals();
    ForgetFileWork();
    FFiles.reset();
}

// Clears the per-name bookkeeping and the live recording's state, but the entries in FFiles stay.
void TMeterRecordings::ForgetFileWork() {
    FSavedPaths.clear();
    FFailedPaths.clear();
    FIncomplete.clear();
    FDownloaded.clear();
    FRecovered.clear();
    FAside.clear();
    FLive->Forget();
}

// The side maps are cleaned even when FFiles is null. The journal is removed before the erase
// because it is reached through the entry being erased.
void TMeterRecordings::Remove(const QString& AName) {
    if (FFiles) {
        const auto it = FFiles->find(AName);
        // The user deleted the entry: its journal goes with it.
        if (it != FFiles->end() && it->second.Journal) it->second.Journal->pRemove();
        if (it != FFiles->end()) FFiles->erase(it);
    }
    FSavedPaths.erase(AName);
    FFailedPaths.erase(AName);
    FIncomplete.erase(AName);
    FDownloaded.erase(AName);
    FRecovered.erase(AName);
    FAside.erase(AName);
}

// Returns each (old, new) name pair moved, the entry first. Nothing moves when there is no map,
// the names are equal, the entry is the recording now being written, or fMoveEntry refuses. Aside
// files keep their tail: renaming "A" to "B" turns "A_aside2" into "B" + "_aside2" = "B_aside2".
std::vector<std::pair<QString, QString>> TMeterRecordings::Rename(const QString& AFrom,
                                                                  const QString& ATo) {
    if (!FFiles || AFrom == ATo || FLive->FileName() == AFrom || !fMoveEntry(AFrom, ATo)) return {};
    std::vector<std::pair<QString, QString>> moved{{AFrom, ATo}};
    // Its files of samples set aside are named after it too.
    const QString prefix = AFrom + QStringLiteral("_aside");
    // Names are collected first, since fMoveEntry rekeys FAside and would disturb a loop running
    // over it.
    QStringList asides;
    for (const auto& [name, indexes] : FAside)
        if (name.startsWith(prefix)) asides << name;
    for (const QString& name : asides) {
        const QString to = ATo + name.mid(AFrom.size());
        if (fMoveEntry(name, to)) moved.emplace_back(name, to);
    }
    return moved;
}

// Refuses when ATo is taken or AFrom is missing. Moving the map node rekeys the head without
// copying its rows; the head's own file name text is set to match.
bool TMeterRecordings::fMoveEntry(const QString& AFrom, const QString& ATo) {
    if (FFiles->count(ATo)) return false;
    auto node = FFiles->extract(AFrom);
    if (node.empty()) return false;
    node.key() = ATo;
    TZOR8CSVFileHead& head = FFiles->insert(std::move(node)).position->second;
    SetCsvHeadText(head.CSVFileName, ATo);
    const auto move = [&](auto& AMap) {
        // A stale mark under ATo is dropped first: inserting a node whose key exists places
        // nothing, and the moved mark would be lost with the node.
        AMap.erase(ATo);
        if (auto n = AMap.extract(AFrom); !n.empty()) {
            n.key() = ATo;
            AMap.insert(std::move(n));
        }
    };
    move(FIncomplete);
    move(FAside);
    // A file written under the old name (saved by the user meanwhile) stays as it is: the
    // entry is written again under its own.
    if (const auto saved = FSavedPaths.find(AFrom); saved != FSavedPaths.end()) {
        pShowDebugMsg(
            clr::Maroon, TAG_INCOMPLETE,
            fLangText(QStringLiteral("数据文件[%1]改名前已保存为[%2],该文件保留,数据文件以新名称"
                                     "重新保存."),
                      QStringLiteral("The data file [%1] was saved as [%2] before it took its "
                                     "name: that file stays, and the recording is saved anew "
                                     "under its name."),
                      QStringLiteral("Le fichier de données [%1] a été enregistré sous [%2] avant "
                                     "de prendre son nom : ce fichier reste, et l'enregistrement "
                                     "est enregistré de nouveau sous son nom."))
                .arg(ATo, QDir::toNativeSeparators(saved->second)));
        FSavedPaths.erase(saved);
        if (head.FileState == FileState_SAVED) {
            head.FileState = FileState_NO_SAVE;
            emit FileStateChanged(ATo, FileState_NO_SAVE);
        }
    }
    // A failed path was computed from the old name, so it no longer applies.
    FFailedPaths.erase(AFrom);
    // A journal left behind is offered under the name it holds.
    if (head.Journal) {
        journal::TEntry entry = head.Journal->Entry();
        entry.Name = ATo;
        head.Journal->pWriteHead(head, entry);
    }
    pJournalHead(ATo);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Files cut short

void TMeterRecordings::MarkIncomplete(const QString& AName, int32_t AGroups, int32_t ATotal,
                                      bool ARecorded, bool ACardWhole) {
    // operator[] makes a mark when there is none. Missing ranges and the fetching flag carry over
    // from the old mark; counts and card flags are replaced. A negative total becomes 0, which the
    // texts show as "?".
    TIncomplete& mark = FIncomplete[AName];
    // The samples it lacked before stay lacking.
    TIncomplete marked{AGroups, std::max(ATotal, 0), ARecorded, ACardWhole};
    marked.Missing = std::move(mark.Missing);
    marked.Fetching = mark.Fetching;
    mark = std::move(marked);
    // A file written before from this entry was not this one.
    FSavedPaths.erase(AName);
    pJournalHead(AName);
    emit IncompleteChanged(AName);
    // The message says the file is autosaved with the _incomplete suffix when the program recorded
    // it or the card holds no more; otherwise it is not autosaved.
    pShowDebugMsg(
        clr::Maroon, TAG_INCOMPLETE,
        QStringLiteral("文件[") + AName + QStringLiteral("]没有读完整,只有[") +
            QString::number(AGroups) + QLatin1Char('/') +
            (ATotal > 0 ? QString::number(ATotal) : QStringLiteral("?")) +
            (ARecorded || !ACardWhole ? QStringLiteral("]组数据,自动保存时文件名带[_incomplete];")
                                      : QStringLiteral("]组数据,不自动保存;")) +
            (ACardWhole ? QStringLiteral("仪表SD卡上的文件是完整的,可以再次下载.")
                        : QStringLiteral("仪表SD卡上没有更多的数据.")));
}

// Acts only on a mark whose card copy was whole, so repeated calls return false and say nothing.
// Once the card copy is gone both card flags are cleared and, with AAutoSave, the entry is saved
// at once.
bool TMeterRecordings::CardCopyGone(const QString& AName, bool AAutoSave) {
    const auto it = FIncomplete.find(AName);
    if (it == FIncomplete.end() || !it->second.CardWhole) return false;
    it->second.CardWhole = false;
    it->second.CardNotKnown = false;
    pJournalHead(AName);
    emit IncompleteChanged(AName);
    pShowDebugMsg(clr::Maroon, TAG_INCOMPLETE,
                  QStringLiteral("仪表SD卡上的文件[") + AName +
                      QStringLiteral("]已经删除,不完整的数据自动保存时文件名带[_incomplete]."));
    if (AAutoSave) pSaveKeptNow(AName);
    return true;
}

// Gone is handled by CardCopyGone. Otherwise only marks with a whole card copy are touched, and
// false is returned when the not-known flag would not change, so the message is not repeated. Only
// the change to not-known triggers an immediate save.
bool TMeterRecordings::SetCardCopy(const QString& AName, TSDCardCopy ACopy, bool AAutoSave) {
    if (ACopy == TSDCardCopy::Gone) return CardCopyGone(AName, AAutoSave);
    const auto it = FIncomplete.find(AName);
    if (it == FIncomplete.end() || !it->second.CardWhole) return false;
    const bool notKnown = ACopy == TSDCardCopy::NotKnown;
    if (it->second.CardNotKnown == notKnown) return false;
    it->second.CardNotKnown = notKnown;
    pJournalHead(AName);
    emit IncompleteChanged(AName);
    pShowDebugMsg(clr::Maroon, TAG_INCOMPLETE,
                  notKnown ? QStringLiteral("不知道仪表SD卡上的文件[") + AName +
                                 QStringLiteral("]是否还在,不完整的数据保留,自动保存时文件名带["
                                                "_incomplete].")
                           : QStringLiteral("仪表SD卡上的文件[") + AName +
                                 QStringLiteral("]还在,可以再次下载."));
    if (notKnown && AAutoSave) pSaveKeptNow(AName);
    return true;
}

// Only entries waiting as NO_SAVE or UPLOAD are written; REAL_DATA and SAVED entries are left.
void TMeterRecordings::pSaveKeptNow(const QString& AName) {
    // As a recording cut short is at its stop; the recording that runs is saved at its own.
    if (!FFiles || AName == FLive->FileName()) return;
    const auto entry = FFiles->find(AName);
    if (entry != FFiles->end() && (entry->second.FileState == FileState_NO_SAVE ||
                                   entry->second.FileState == FileState_UPLOAD))
        SaveAuto(AName, entry->second);
}

// Lists marks whose card copy is whole and whose entry still exists, with their group counts, so
// they can be read again from the card.
std::vector<TSDPartialCopy> TMeterRecordings::PartialCopies() const {
    std::vector<TSDPartialCopy> out;
    for (const auto& [name, mark] : FIncomplete)
        if (mark.CardWhole && Has(name)) out.push_back({name, mark.Groups, mark.Total});
    return out;
}

// No journal write and no signal when the name had no mark.
void TMeterRecordings::ClearIncomplete(const QString& AName) {
    if (!FIncomplete.erase(AName)) return;
    pJournalHead(AName);
    emit IncompleteChanged(AName);
}

// The pointer points into FIncomplete and holds only until that map changes.
const TMeterRecordings::TIncomplete* TMeterRecordings::Incomplete(const QString& AName) const {
    const auto it = FIncomplete.find(AName);
    return it == FIncomplete.end() ? nullptr : &it->second;
}

// The text is chosen in order: gap-only marks, card copy gone, card copy not known, total unknown,
// then known counts. Each ends with the gap text and with whether the entry is autosaved under
// name + ZOR8_INCOMPLETE_SUFFIX + ".csv".
QString TMeterRecordings::IncompleteText(const QString& AName) const {
    const TIncomplete* mark = Incomplete(AName);
    if (!mark) return QString();
    const QString how = mark->fKept()
                            ? fLangText(QStringLiteral("自动保存为[%1]."),
                                        QStringLiteral("saved automatically as [%1]."),
                                        QStringLiteral("enregistré automatiquement sous [%1]."))
                                  .arg(AName + ZOR8_INCOMPLETE_SUFFIX + QStringLiteral(".csv"))
                            : fLangText(QStringLiteral("不自动保存."),
                                        QStringLiteral("it is not saved automatically."),
                                        QStringLiteral("il n'est pas enregistré automatiquement."));
    const QString gap = fGapText(*mark);
    if (mark->GapOnly) return gap + how;
    if (!mark->CardWhole)
        return fLangText(QStringLiteral("不完整的文件:只有%1/%2组数据,仪表SD卡上没有更多的数据;"),
                         QStringLiteral("Incomplete file: only %1 of %2 groups, and the meter's "
                                        "card holds no more; "),
                         QStringLiteral("Fichier incomplet : seulement %1 groupes sur %2, et la "
                                        "carte de l'appareil n'en a pas plus ; "))
                   .arg(mark->Groups)
                   .arg(mark->Total > 0 ? QString::number(mark->Total) : QStringLiteral("?")) +
               gap + how;
    if (mark->CardNotKnown)
        return fLangText(QStringLiteral("不完整的文件:只有%1/%2组数据,不知道仪表SD卡上是否还有这个"
                                        "文件;"),
                         QStringLiteral("Incomplete file: only %1 of %2 groups, and whether the "
                                        "meter's card still holds it is not known; "),
                         QStringLiteral("Fichier incomplet : seulement %1 groupes sur %2, et on "
                                        "ne sait pas si la carte de l'appareil le contient "
                                        "encore ; "))
                   .arg(mark->Groups)
                   .arg(mark->Total > 0 ? QString::number(mark->Total) : QStringLiteral("?")) +
               gap + how;
    // A total of 0 or less is what MarkIncomplete stores for an unknown or negative total.
    if (mark->Total <= 0)
        return fLangText(QStringLiteral("不完整的文件:组数未知,"),
                         QStringLiteral("Incomplete file: the number of its groups is not known; "),
                         QStringLiteral("Fichier incomplet : le nombre de ses groupes est "
                                        "inconnu ; ")) +
               gap + how;
    return fLangText(QStringLiteral("不完整的文件:只有%1/%2组数据,"),
                     QStringLiteral("Incomplete file: only %1 of %2 groups; "),
                     QStringLiteral("Fichier incomplet : seulement %1 groupes sur %2 ; "))
               .arg(mark->Groups)
               .arg(mark->Total) +
           gap + how;
}

// Besides answering, logs a hint to save by hand; true only for a mark that is not kept, so
// unmarked entries and kept marks are saved.
bool TMeterRecordings::SkipOnAutoSave(const QString& AName) const {
    const TIncomplete* mark = Incomplete(AName);
    // A recording's own samples, and rows the card holds no more of, are kept: written under
    // the marked name.
    if (!mark || mark->fKept()) return false;
    pShowDebugMsg(clr::Maroon, TAG_INCOMPLETE,
                  QStringLiteral("文件[") + AName +
                      QStringLiteral("]不完整,不自动保存;需要时请手动保存为[") + AName +
                      QStringLiteral("_incomplete.csv]."));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Samples lost on the line

void TMeterRecordings::AddGap(const QString& AName, uint32_t AFirst, uint32_t ALast,
                              bool AFetching) {
    // A reversed range is ignored.
    if (ALast < AFirst) return;
    // Only a mark made here is flagged gap-only; a gap added to a file already cut short keeps
    // that mark's flags. Fetching is set from the latest call.
    const bool fresh = FIncomplete.count(AName) == 0;
    TIncomplete& mark = FIncomplete[AName];
    if (fresh) {
        // Samples the program recorded: kept under the marked name until the gap closes.
        mark.Recorded = true;
        mark.GapOnly = true;
    }
    mark.Missing.Add(AFirst, ALast);
    mark.Fetching = AFetching;
    // A file written before from this entry was not this one.
    FSavedPaths.erase(AName);
    pJournalHead(AName);
    emit IncompleteChanged(AName);
}

const TIndexRanges* TMeterRecordings::Missing(const QString& AName) const {
    const TIncomplete* mark = Incomplete(AName);
    // Null both when there is no mark and when its ranges are empty, so callers need test only one
    // thing.
    return mark && !mark->Missing.IsEmpty() ? &mark->Missing : nullptr;
}

// False when the index was not missing. With Missing {5..7}, filling 5 and 6 only signal the
// change; filling 7 empties it and closes the gap.
bool TMeterRecordings::GapFilled(const QString& AName, uint32_t AIndex) {
    const auto it = FIncomplete.find(AName);
    if (it == FIncomplete.end() || !it->second.Missing.Remove(AIndex)) return false;
    if (it->second.Missing.IsEmpty())
        pGapClosed(AName, it->second);
    else
        emit IncompleteChanged(AName);
    return true;
}

// AShrink trims the missing ranges and reports whether it removed anything; the three NotRecorded
// methods differ only in the trim.
template <class TShrink>
void TMeterRecordings::pNotRecorded(const QString& AName, TShrink&& AShrink) {
    const auto it = FIncomplete.find(AName);
    if (it == FIncomplete.end() || !AShrink(it->second.Missing)) return;
    if (it->second.Missing.IsEmpty()) {
        pGapClosed(AName, it->second);
        return;
    }
    // No row will come to fill these: the journal's mark is put right.
    pJournalHead(AName);
    emit IncompleteChanged(AName);
}

// Indexes below AFirst will not be recorded, so they stop counting as missing.
void TMeterRecordings::NotRecordedBelow(const QString& AName, uint32_t AFirst) {
    pNotRecorded(AName, [&](TIndexRanges& AMissing) { return AMissing.RemoveBelow(AFirst); });
}

void TMeterRecordings::NotRecordedFrom(const QString& AName, uint32_t AEnd) {
    pNotRecorded(AName, [&](TIndexRanges& AMissing) { return AMissing.CloseOpenEnd(AEnd); });
}

// Indexes above ALast will not be recorded, so they stop counting as missing.
void TMeterRecordings::NotRecordedAbove(const QString& AName, uint32_t ALast) {
    pNotRecorded(AName, [&](TIndexRanges& AMissing) { return AMissing.RemoveAbove(ALast); });
}

// No signal when nothing is missing or the flag is unchanged.
void TMeterRecordings::SetGapFetching(const QString& AName, bool AFetching) {
    const auto it = FIncomplete.find(AName);
    if (it == FIncomplete.end() || it->second.Missing.IsEmpty() || it->second.Fetching == AFetching)
        return;
    it->second.Fetching = AFetching;
    emit IncompleteChanged(AName);
}

// A gap-only mark is erased; a mark for a file cut short stays with its ranges empty. AMark refers
// into FIncomplete and is not used after the erase.
void TMeterRecordings::pGapClosed(const QString& AName, TIncomplete& AMark) {
    AMark.Fetching = false;
    if (AMark.GapOnly) FIncomplete.erase(AName);
    // A gap filled row by row is told to the journal by its rows; its end by the head.
    pJournalHead(AName);
    // What was written while samples were missing is not this file: it is saved anew.
    FSavedPaths.erase(AName);
    pShowDebugMsg(clr::Green, TAG_INCOMPLETE,
                  QStringLiteral("文件[") + AName + QStringLiteral("]缺少的采样已经补齐."));
    emit IncompleteChanged(AName);
    // A file saved while samples were missing goes back to NO_SAVE, so the filled recording is
    // written again.
    if (!FFiles) return;
    const auto entry = FFiles->find(AName);
    if (entry == FFiles->end() || entry->second.FileState != FileState_SAVED) return;
    entry->second.FileState = FileState_NO_SAVE;
    emit FileStateChanged(AName, FileState_NO_SAVE);
}

QString TMeterRecordings::fGapText(const TIncomplete& AMark) const {
    // Empty when nothing is missing, so callers can append the result unconditionally.
    if (AMark.Missing.IsEmpty()) return QString();
    const QString ranges = AMark.Missing.Text();
    if (AMark.Fetching)
        return fLangText(QStringLiteral("缺少采样[%1],正在从仪表SD卡读取;"),
                         QStringLiteral("samples %1 are missing and being read from the meter's "
                                        "card; "),
                         QStringLiteral("les échantillons %1 manquent et sont lus sur la carte "
                                        "de l'appareil ; "))
            .arg(ranges);
    return fLangText(QStringLiteral("缺少采样[%1],仪表SD卡没有提供;"),
                     QStringLiteral("samples %1 are missing: the meter's card did not give "
                                    "them; "),
                     QStringLiteral("les échantillons %1 manquent : la carte de l'appareil ne "
                                    "les a pas donnés ; "))
        .arg(ranges);
}

// ---------------------------------------------------------------------------------------------
// Samples that cannot take their row

QString TMeterRecordings::SetAside(const QString& AName, const TZOR8CSVFileHead& AHead,
                                   const TZOR8csvRunData& ARow) {
    // Tries AName_aside, then AName_aside2, AName_aside3 and so on (k = 1 adds no number). A name
    // held by an unrelated entry is passed over, as is an aside file whose row at this index holds
    // another sample; an identical sample already set aside returns an empty name. The loop ends
    // only by returning.
    if (!FFiles) return QString();
    for (int k = 1;; ++k) {
        const QString name =
            AName + QStringLiteral("_aside") + (k > 1 ? QString::number(k) : QString());
        auto it = FFiles->find(name);
        // An entry of that name that holds no samples set aside is another file.
        if (it != FFiles->end() && !FAside.count(name)) continue;
        if (it == FFiles->end()) {
            // A new aside file starts from the recording's head under its own name and as unsaved.
            TZOR8CSVFileHead head = AHead;
            head.csvData.reset();  // a copy shares its rows: these are its own
            head.Rows();
            SetCsvHeadText(head.CSVFileName, name);
            head.FileState = FileState_NO_SAVE;
            it = FFiles->emplace(name, std::move(head)).first;
        }
        TZOR8CSVFileHead& aside = it->second;
        TZOR8csvRunData held;
        if (aside.Rows().TryGetValue(ARow.SampleIndex, held)) {
            if (fSameSample(held, ARow)) return QString();
            continue;
        }
        aside.Rows().AddOrSetValue(ARow);
        // Bounds come from the rows held: rows at indexes 12 and 40 give length 2, begin and first
        // index 12, end index 40.
        aside.RecordLength = aside.Rows().Count();
        aside.BeginSampleIndex = aside.FirstSampleIndex = aside.Rows().FirstKey();
        aside.EndSampleIndex = aside.Rows().LastKey();
        // Each index is stored as a one-index range, so the text lists exactly the indexes set
        // aside.
        FAside[name].Add(ARow.SampleIndex, ARow.SampleIndex);
        pShowDebugMsg(
            clr::Maroon, TAG_INCOMPLETE,
            fLangText(
                QStringLiteral("仪表发送的采样序号[%1]的行已有另一个采样:文件[%2]保留原来的行,"
                               "这个采样放入文件[%3]."),
                QStringLiteral("The meter sent sample index %1 again with other values: "
                               "[%2] keeps its row, the sample is kept in [%3]."),
                QStringLiteral("L'appareil a renvoyé l'échantillon d'indice %1 avec "
                               "d'autres valeurs : [%2] garde sa ligne, l'échantillon est "
                               "gardé dans [%3]."))
                .arg(ARow.SampleIndex)
                .arg(AName, name));
        // Marked unsaved even if it had been saved, so the new sample is written.
        aside.FileState = FileState_NO_SAVE;
        emit FileStateChanged(name, FileState_NO_SAVE);
        emit IncompleteChanged(name);
        return name;
    }
}

QString TMeterRecordings::AsideText(const QString& AName) const {
    const auto it = FAside.find(AName);
    if (it == FAside.end()) return QString();
    return fLangText(
               QStringLiteral("仪表用已经占用的采样序号[%1]再次发送了不同的采样:这些采样保存在"
                              "这里,记录文件保留原来的行."),
               QStringLiteral("The meter sent samples under indexes already taken (%1) "
                              "with other values: they are kept here, and the recording "
                              "keeps its rows."),
               QStringLiteral("L'appareil a envoyé des échantillons sous des indices déjà "
                              "pris (%1) avec d'autres valeurs : ils sont gardés ici, et "
                              "l'enregistrement garde ses lignes."))
        .arg(it->second.Text());
}

// Saves only aside files waiting as NO_SAVE; the prefix test matches every numbered aside file of
// AName.
void TMeterRecordings::SaveAsideOf(const QString& AName) {
    if (!FFiles) return;
    const QString prefix = AName + QStringLiteral("_aside");
    for (const auto& [name, indexes] : FAside) {
        if (!name.startsWith(prefix)) continue;
        const auto it = FFiles->find(name);
        if (it != FFiles->end() && it->second.FileState == FileState_NO_SAVE)
            SaveAuto(name, it->second);
    }
}

// ---------------------------------------------------------------------------------------------
// Saving

bool TMeterRecordings::IsSavePending(int32_t AFileState) {
    // REAL_DATA counts as pending: a recording still running has not been saved.
    return AFileState == FileState_REAL_DATA || AFileState == FileState_NO_SAVE ||
           AFileState == FileState_UPLOAD;
}

// A name saved before is written to its own path again. Card files without a path get a free one
// from fDownloadPath; others are placed by fWriteToZOR8CSVFile. APath receives the path even on
// failure, which is recorded in FFailedPaths and reported.
bool TMeterRecordings::SaveAuto(const QString& AName, TZOR8CSVFileHead& AHead, QString* APath) {
    const auto relay = [this](TColor AColor, const QString& ACode, const QString& AText) {
        pShowDebugMsg(AColor, ACode, AText);
    };
    const auto own = FSavedPaths.find(AName);
    const QString ownPath = own != FSavedPaths.end() ? own->second : QString();
    const QString suffix = fSaveSuffix(AName);
    QString path;
    QString reason;
    bool written;
    if (FDownloaded.count(AName)) {
        // Every copy of a card file lies in one place, whole or not.
        path = ownPath.isEmpty() ? fDownloadPath(AName, AHead, suffix) : ownPath;
        written = fWriteDownloaded(path, AHead, reason);
    } else {
        written = fWriteToZOR8CSVFile(AHead, relay, QString(), &path, ownPath, suffix, &reason);
    }
    if (APath) *APath = path;
    if (!written) {
        pReportFailed(AName, path, reason);
        return false;
    }
    FSavedPaths[AName] = path;
    AHead.FileState = FileState_SAVED;
    emit FileStateChanged(AName, FileState_SAVED);
    return true;
}

void TMeterRecordings::pReportFailed(const QString& AName, const QString& APath,
                                     const QString& AReason) {
    FFailedPaths[AName] = APath;
    TSaveFailures::Instance().pReport({AName, APath, AReason});
}

// Three ways to fail, each logged in red: no free file name (reported against the data folder),
// the folder cannot be made, or the write fails. AReason carries the cause out.
bool TMeterRecordings::fWriteDownloaded(const QString& APath, TZOR8CSVFileHead& AHead,
                                        QString& AReason) const {
    QString error;
    if (APath.isEmpty()) {
        AReason = fLangText(QStringLiteral("没有空闲的文件名"), QStringLiteral("no free file name"),
                            QStringLiteral("aucun nom de fichier libre"));
        error = fCsvWriteFailedText(fZOR8CSVDataDir(), AReason);
    } else if (!fMakeFolder(QFileInfo(APath).absolutePath(), AReason)) {
        error = fCsvWriteFailedText(APath, AReason);
    } else if (fWriteZOR8CSVFile(APath, AHead, error, &AReason)) {
        return true;
    }
    pShowDebugMsg(clr::Red, TAG_DOWNLOAD, error);
    return false;
}

// Moves out the heads of entries pending save whose mark, if any, is kept, together with the path
// a save failed at. The name is copied and the iterator moved on before Remove erases the entry
// and its side-map records.
std::vector<TUnsavedRecording> TMeterRecordings::fTakeUnsaved(const QString& ACommID) {
    std::vector<TUnsavedRecording> out;
    if (!FFiles) return out;
    for (auto it = FFiles->begin(); it != FFiles->end();) {
        const TIncomplete* mark = Incomplete(it->first);
        if (!IsSavePending(it->second.FileState) || (mark && !mark->fKept())) {
            ++it;
            continue;
        }
        const QString name = it->first;  // the entry goes before its name is done with
        const auto failed = FFailedPaths.find(name);
        out.push_back({ACommID, name, failed != FFailedPaths.end() ? failed->second : QString(),
                       std::move(it->second)});
        ++it;
        Remove(name);
    }
    return out;
}

bool TMeterRecordings::HasUnsaved() const {
    if (!FFiles) return false;
    // Counts REAL_DATA entries too, since IsSavePending does.
    return std::any_of(FFiles->begin(), FFiles->end(),
                       [](const auto& AEntry) { return IsSavePending(AEntry.second.FileState); });
}

// Entries held back by SkipOnAutoSave are left and logged; the names saved are returned with a
// message naming each path.
QStringList TMeterRecordings::SaveUnsaved() {
    QStringList saved;
    if (!FFiles) return saved;
    const TSaveFailures::TGroup told;
    for (auto& [name, head] : *FFiles) {
        if (!IsSavePending(head.FileState) || SkipOnAutoSave(name)) continue;
        QString path;
        if (SaveAuto(name, head, &path)) {
            saved << name;
            pShowDebugMsg(clr::Orange, TAG_INCOMPLETE,
                          QStringLiteral("页面关闭前自动保存了未保存的数据文件[") + name +
                              QStringLiteral("]-->") + path);
        }
    }
    return saved;
}

// ---------------------------------------------------------------------------------------------
// The user's save actions

TMeterRecordings::TSaveResult TMeterRecordings::SaveFile(const QString& AName, QString* APath) {
    // NotNeeded for no map, an empty or unknown name, or a state not waiting to be saved;
    // Recording while the entry is still REAL_DATA.
    if (!FFiles) return TSaveResult::NotNeeded;
    const auto it = FFiles->find(AName);
    if (AName.isEmpty() || it == FFiles->end()) return TSaveResult::NotNeeded;
    TZOR8CSVFileHead& head = it->second;
    if (head.FileState == FileState_REAL_DATA) return TSaveResult::Recording;
    if (head.FileState != FileState_NO_SAVE && head.FileState != FileState_UPLOAD)
        return TSaveResult::NotNeeded;
    return SaveAuto(AName, head, APath) ? TSaveResult::Saved : TSaveResult::Failed;
}

QString TMeterRecordings::SaveAsPath(const QString& AName, const QString& APath) const {
    // completeBaseName drops only the last extension, and ".csv" is always put back:
    // "run.data.txt" gives "run.data", then the suffix if the entry is incomplete and lacks it,
    // then ".csv".
    const QFileInfo info(APath);
    QString base = info.completeBaseName();
    if (IsIncomplete(AName) && !base.endsWith(ZOR8_INCOMPLETE_SUFFIX))
        base += ZOR8_INCOMPLETE_SUFFIX;
    return info.path() + QLatin1Char('/') + base + QStringLiteral(".csv");
}

TMeterRecordings::TSaveResult TMeterRecordings::SaveFileAs(const QString& AName,
                                                           const QString& APath, QString* AError) {
    if (!FFiles) return TSaveResult::NotNeeded;
    const auto it = FFiles->find(AName);
    if (it == FFiles->end()) return TSaveResult::NotNeeded;
    const TZOR8CSVFileHead& head = it->second;
    if (head.FileState == FileState_REAL_DATA) return TSaveResult::Recording;
    if (head.FileState == FileState_CSV_File) return TSaveResult::NotNeeded;
    // A copy: where the user saves it does not change the file's own state.
    TZOR8CSVFileHead copy = head;
    QString err;
    QString reason;
    if (pSaveZOR8CSVFileAs(APath, copy, err, &reason)) return TSaveResult::Saved;
    if (AError) *AError = err;
    // The failure is reported under the path the user chose.
    TSaveFailures::Instance().pReport({AName, APath, reason});
    return TSaveResult::Failed;
}

QStringList TMeterRecordings::SaveFiles(const QStringList& ANames) {
    QStringList saved;
    if (!FFiles) return saved;
    const TSaveFailures::TGroup told;
    for (const QString& name : ANames) {
        const auto it = FFiles->find(name);
        if (it == FFiles->end()) continue;
        const int32_t state = it->second.FileState;
        if (state != FileState_NO_SAVE && state != FileState_UPLOAD) continue;
        if (SaveAuto(it->first, it->second))
            saved << it->first + (IsIncomplete(it->first) ? ZOR8_INCOMPLETE_SUFFIX : QString());
    }
    return saved;
}

// ---------------------------------------------------------------------------------------------
// Files read from the meter's card

bool TMeterRecordings::DownloadKeeps(const QString& AName) const {
    // True when an existing entry must stay: it has no mark, its card copy is not whole, or it is
    // the recording being written. Only an incomplete entry whose card copy is whole may be
    // replaced by a new download.
    if (!Has(AName)) return false;
    const TIncomplete* mark = Incomplete(AName);
    return !mark || !mark->CardWhole || AName == FLive->FileName();
}

// Returns true only when an incomplete entry was replaced; false both for a refusal and for a new
// name. FDownloaded makes later saves use the download path.
bool TMeterRecordings::AddDownloaded(const QString& AName, const TZOR8CSVFileHead& AHead) {
    if (!FFiles || DownloadKeeps(AName)) return false;
    const bool replaced = Has(AName);
    if (replaced) {
        pShowDebugMsg(
            clr::Orange, TAG_DOWNLOAD,
            QStringLiteral("文件[") + AName + QStringLiteral("]不完整,重新下载的文件替换它."));
        FFiles->erase(AName);
        ForgetSavedPath(AName);
        ClearIncomplete(AName);
    }
    TZOR8CSVFileHead head = AHead;
    head.FileState = FileState_NO_SAVE;
    head.Rows();
    FFiles->emplace(AName, std::move(head));
    FDownloaded.insert(AName);
    return replaced;
}

void TMeterRecordings::AddDownloadedRows(const QString& AName,
                                         std::vector<TZOR8csvRunData>&& ARows) {
    if (!FFiles) return;
    const auto it = FFiles->find(AName);
    if (it != FFiles->end()) it->second.Rows().AddRows(std::move(ARows));
}

QString TMeterRecordings::fDownloadPath(const QString& AName, const TZOR8CSVFileHead& AHead,
                                        const QString& ASuffix) const {
    // The wanted path is the data folder, the sanitized name with its suffix, and ".csv". When
    // another file holds it, the message tells whether that file is the same recording read again
    // or another one.
    const QString wanted = fZOR8CSVDataDir() + QLatin1Char('/') +
                           SanitizeFileName(AName, QStringLiteral("Download")) + ASuffix +
                           QStringLiteral(".csv");
    const QString path = fFreeDataFilePath(wanted);
    if (path.isEmpty() || path == wanted) return path;
    if (fIsSameRecording(wanted, AHead))
        pShowDebugMsg(clr::Maroon, TAG_DOWNLOAD,
                      QStringLiteral("文件[") + wanted +
                          QStringLiteral("]是同一个记录(仪表序列号[") + CsvHeadText(AHead.MeterSN) +
                          QStringLiteral("],开始时间[") + fTimeText(AHead.BeginTime) +
                          QStringLiteral("]),再次下载的文件保存为[") + path + QStringLiteral("]."));
    else
        pShowDebugMsg(clr::Maroon, TAG_DOWNLOAD,
                      QStringLiteral("文件[") + wanted +
                          QStringLiteral("]属于另一个记录,本文件另存为[") + path +
                          QStringLiteral("]."));
    return path;
}

bool TMeterRecordings::EndDownloaded(const QString& AName, TSDFileEnd AEnd, int32_t AGroups,
                                     int32_t ATotal, bool AAutoSave) {
    // RecordLength is set from the rows that arrived, 0 when there are none.
    if (!FFiles) return false;
    const auto it = FFiles->find(AName);
    if (it == FFiles->end()) return false;
    TZOR8CSVFileHead& head = it->second;
    head.RecordLength = head.csvData ? head.csvData->Count() : 0;
    // A file cut short returns false without being saved.
    if (AEnd == TSDFileEnd::CutShort) {
        // Kept with what arrived, never as if whole: written only when the user saves it.
        MarkIncomplete(AName, AGroups, ATotal, false);
        return false;
    }
    // Short on the card: nothing more can come, so it is kept like a recording cut short.
    if (AEnd == TSDFileEnd::ShortOnCard) MarkIncomplete(AName, AGroups, ATotal, false, false);
    return AAutoSave && SaveAuto(AName, head);
}
