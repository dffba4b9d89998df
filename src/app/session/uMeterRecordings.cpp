#include "uMeterRecordings.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uLiveRecording.h"
#include "uRecordingJournal.h"
#include "uZOR8CsvFile.h"

namespace {

const QString TAG_INCOMPLETE = QStringLiteral("ZOR8RunData.DataMap");
const QString TAG_DOWNLOAD = QStringLiteral("FormZOR8DownLoad.fWriteToCSVFile");

QString fTimeText(const QDateTime& ATime) {
    return ATime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The file at APath was written from a recording of the same meter that began at the same
// second: the same recording, downloaded again.
bool fIsSameRecording(const QString& APath, const TZOR8CSVFileHead& AHead) {
    TZOR8CSVFileHead onDisk;
    if (!fReadZOR8CSVFileHead(APath, onDisk)) return false;
    const QString sn = CsvHeadText(AHead.MeterSN);
    return !sn.isEmpty() && CsvHeadText(onDisk.MeterSN) == sn && AHead.BeginTime.isValid() &&
           fTimeText(onDisk.BeginTime) == fTimeText(AHead.BeginTime);
}

}  // namespace

TMeterRecordings::TMeterRecordings(QObject* AParent)
    : QObject(AParent), FLive(std::make_unique<TLiveRecording>(*this)) {}

TMeterRecordings::~TMeterRecordings() = default;

void TMeterRecordings::pShowDebugMsg(TColor AColor, const QString& ACode,
                                     const QString& AText) const {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

void TMeterRecordings::Open() {
    if (!FFiles) FFiles = std::make_unique<TFileMap>();
}

void TMeterRecordings::Release() {
    pKeepUnsavedInJournals();
    ForgetFileWork();
    FFiles.reset();
}

void TMeterRecordings::ForgetFileWork() {
    FSavedPaths.clear();
    FIncomplete.clear();
    FDownloaded.clear();
    FRecovered.clear();
    FLive->Forget();
}

void TMeterRecordings::Remove(const QString& AName) {
    if (FFiles) {
        const auto it = FFiles->find(AName);
        // The user deleted the entry: its journal goes with it.
        if (it != FFiles->end() && it->second.Journal) it->second.Journal->pRemove();
        if (it != FFiles->end()) FFiles->erase(it);
    }
    FSavedPaths.erase(AName);
    FIncomplete.erase(AName);
    FDownloaded.erase(AName);
    FRecovered.erase(AName);
}

// ---------------------------------------------------------------------------------------------
// Files cut short

void TMeterRecordings::MarkIncomplete(const QString& AName, int32_t AGroups, int32_t ATotal,
                                      bool ARecorded, bool ACardWhole) {
    FIncomplete[AName] = {AGroups, std::max(ATotal, 0), ARecorded, ACardWhole};
    // A file written before from this entry was not this one.
    FSavedPaths.erase(AName);
    pJournalHead(AName);
    emit IncompleteChanged(AName);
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

void TMeterRecordings::pSaveKeptNow(const QString& AName) {
    // As a recording cut short is at its stop; the recording that runs is saved at its own.
    if (!FFiles || AName == FLive->FileName()) return;
    const auto entry = FFiles->find(AName);
    if (entry != FFiles->end() && (entry->second.FileState == FileState_NO_SAVE ||
                                   entry->second.FileState == FileState_UPLOAD))
        SaveAuto(AName, entry->second);
}

std::vector<TSDPartialCopy> TMeterRecordings::PartialCopies() const {
    std::vector<TSDPartialCopy> out;
    for (const auto& [name, mark] : FIncomplete)
        if (mark.CardWhole && Has(name)) out.push_back({name, mark.Groups, mark.Total});
    return out;
}

void TMeterRecordings::ClearIncomplete(const QString& AName) {
    if (!FIncomplete.erase(AName)) return;
    pJournalHead(AName);
    emit IncompleteChanged(AName);
}

const TMeterRecordings::TIncomplete* TMeterRecordings::Incomplete(const QString& AName) const {
    const auto it = FIncomplete.find(AName);
    return it == FIncomplete.end() ? nullptr : &it->second;
}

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
    if (!mark->CardWhole)
        return fLangText(QStringLiteral("不完整的文件:只有%1/%2组数据,仪表SD卡上没有更多的数据;"),
                         QStringLiteral("Incomplete file: only %1 of %2 groups, and the meter's "
                                        "card holds no more; "),
                         QStringLiteral("Fichier incomplet : seulement %1 groupes sur %2, et la "
                                        "carte de l'appareil n'en a pas plus ; "))
                   .arg(mark->Groups)
                   .arg(mark->Total > 0 ? QString::number(mark->Total) : QStringLiteral("?")) +
               how;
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
               how;
    if (mark->Total <= 0)
        return fLangText(QStringLiteral("不完整的文件:组数未知,"),
                         QStringLiteral("Incomplete file: the number of its groups is not known; "),
                         QStringLiteral("Fichier incomplet : le nombre de ses groupes est "
                                        "inconnu ; ")) +
               how;
    return fLangText(QStringLiteral("不完整的文件:只有%1/%2组数据,"),
                     QStringLiteral("Incomplete file: only %1 of %2 groups; "),
                     QStringLiteral("Fichier incomplet : seulement %1 groupes sur %2 ; "))
               .arg(mark->Groups)
               .arg(mark->Total) +
           how;
}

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
// Saving

bool TMeterRecordings::IsSavePending(int32_t AFileState) {
    return AFileState == FileState_REAL_DATA || AFileState == FileState_NO_SAVE ||
           AFileState == FileState_UPLOAD;
}

bool TMeterRecordings::SaveAuto(const QString& AName, TZOR8CSVFileHead& AHead, QString* APath) {
    const auto relay = [this](TColor AColor, const QString& ACode, const QString& AText) {
        pShowDebugMsg(AColor, ACode, AText);
    };
    const auto own = FSavedPaths.find(AName);
    const QString ownPath = own != FSavedPaths.end() ? own->second : QString();
    const QString suffix = fSaveSuffix(AName);
    QString path;
    if (FDownloaded.count(AName)) {
        // Every copy of a card file lies in one place, whole or not.
        path = ownPath.isEmpty() ? fDownloadPath(AName, AHead, suffix) : ownPath;
        if (!fWriteDownloaded(path, AHead)) return false;
    } else if (!fWriteToZOR8CSVFile(AHead, relay, QString(), &path, ownPath, suffix)) {
        return false;
    }
    FSavedPaths[AName] = path;
    if (APath) *APath = path;
    AHead.FileState = FileState_SAVED;
    emit FileStateChanged(AName, FileState_SAVED);
    return true;
}

bool TMeterRecordings::fWriteDownloaded(const QString& APath, TZOR8CSVFileHead& AHead) const {
    QString error;
    if (APath.isEmpty())
        error = QStringLiteral("no free file name");
    else if (!QDir().mkpath(QFileInfo(APath).absolutePath()))
        error = QStringLiteral("the folder cannot be made");
    else if (fWriteZOR8CSVFile(APath, AHead, error))
        return true;
    pShowDebugMsg(clr::Red, TAG_DOWNLOAD,
                  QStringLiteral("写ZOR8文件[") + APath + QStringLiteral("]失败,Err=") + error);
    return false;
}

bool TMeterRecordings::HasUnsaved() const {
    if (!FFiles) return false;
    return std::any_of(FFiles->begin(), FFiles->end(),
                       [](const auto& AEntry) { return IsSavePending(AEntry.second.FileState); });
}

QStringList TMeterRecordings::SaveUnsaved() {
    QStringList saved;
    if (!FFiles) return saved;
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
    if (pSaveZOR8CSVFileAs(APath, copy, err)) return TSaveResult::Saved;
    if (AError) *AError = err;
    return TSaveResult::Failed;
}

QStringList TMeterRecordings::SaveFiles(const QStringList& ANames) {
    QStringList saved;
    if (!FFiles) return saved;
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
    if (!Has(AName)) return false;
    const TIncomplete* mark = Incomplete(AName);
    return !mark || !mark->CardWhole || AName == FLive->FileName();
}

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
    if (!FFiles) return false;
    const auto it = FFiles->find(AName);
    if (it == FFiles->end()) return false;
    TZOR8CSVFileHead& head = it->second;
    head.RecordLength = head.csvData ? head.csvData->Count() : 0;
    if (AEnd == TSDFileEnd::CutShort) {
        // Kept with what arrived, never as if whole: written only when the user saves it.
        MarkIncomplete(AName, AGroups, ATotal, false);
        return false;
    }
    // Short on the card: nothing more can come, so it is kept like a recording cut short.
    if (AEnd == TSDFileEnd::ShortOnCard) MarkIncomplete(AName, AGroups, ATotal, false, false);
    return AAutoSave && SaveAuto(AName, head);
}
