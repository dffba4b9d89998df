// The run-data frame's side of a download from the meter's card: the stored-files window hands
// each file to the data map as it arrives, and says when it is whole or cut short. A file cut
// short is listed as incomplete and never saved under its own name by an automatic save; its
// whole download replaces it.

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTreeWidgetItem>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uFrameZOR8RunData.h"
#include "uPublic.h"
#include "uZOR8CsvFile.h"

namespace {

const QString TAG_DOWNLOAD = QStringLiteral("FormZOR8DownLoad.fWriteToCSVFile");
const QString TAG_INCOMPLETE = QStringLiteral("ZOR8RunData.DataMap");
const QColor INCOMPLETE_COLOR(0xB0, 0, 0);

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

TSDDownloadChain::TTarget TFrameZOR8RunData::fDownloadTarget() {
    QPointer<TFrameZOR8RunData> self(this);
    TSDDownloadChain::TTarget t;
    t.HasFile = [self](const QString& AName) { return self && self->fDownloadKeeps(AName); };
    t.AddFile = [self](const QString& AName, const TZOR8CSVFileHead& AHead) {
        if (self) self->pAddDownloadedFile(AName, AHead);
    };
    t.AddRows = [self](const QString& AName, std::vector<TZOR8csvRunData>&& ARows) {
        if (self) self->pAddDownloadedRows(AName, std::move(ARows));
    };
    t.FileEnded = [self](const QString& AName, bool AComplete, int32_t AGroups, int32_t ATotal) {
        if (self) self->pEndDownloadedFile(AName, AComplete, AGroups, ATotal);
    };
    return t;
}

bool TFrameZOR8RunData::fHasDataMapFile(const QString& AName) const {
    return FCurrentFileData && FCurrentFileData->count(AName) > 0;
}

bool TFrameZOR8RunData::fIsIncompleteFile(const QString& AName) const {
    return FIncompleteFiles.count(AName) > 0;
}

bool TFrameZOR8RunData::fDownloadKeeps(const QString& AName) const {
    if (!fHasDataMapFile(AName)) return false;
    return !fIsIncompleteFile(AName) || AName == FCurrentMeterFileName;
}

QString TFrameZOR8RunData::fIncompleteText(const QString& AName) const {
    auto it = FIncompleteFiles.find(AName);
    if (it == FIncompleteFiles.end()) return QString();
    const QString how =
        it->second.Recorded
            ? fLangText(QStringLiteral("自动保存为[%1]."), QStringLiteral("saved automatically as [%1]."),
                        QStringLiteral("enregistré automatiquement sous [%1]."))
                  .arg(AName + ZOR8_INCOMPLETE_SUFFIX + QStringLiteral(".csv"))
            : fLangText(QStringLiteral("不自动保存."), QStringLiteral("it is not saved automatically."),
                        QStringLiteral("il n'est pas enregistré automatiquement."));
    if (it->second.Total <= 0)
        return fLangText(QStringLiteral("不完整的文件:组数未知,"),
                         QStringLiteral("Incomplete file: the number of its groups is not known; "),
                         QStringLiteral("Fichier incomplet : le nombre de ses groupes est "
                                        "inconnu ; ")) +
               how;
    return fLangText(QStringLiteral("不完整的文件:只有%1/%2组数据,"),
                     QStringLiteral("Incomplete file: only %1 of %2 groups; "),
                     QStringLiteral("Fichier incomplet : seulement %1 groupes sur %2 ; "))
               .arg(it->second.Groups)
               .arg(it->second.Total) +
           how;
}

void TFrameZOR8RunData::pMarkIncomplete(const QString& AName, int32_t AGroups, int32_t ATotal,
                                        bool ARecorded) {
    FIncompleteFiles[AName] = {AGroups, std::max(ATotal, 0), ARecorded};
    // A file written before from this entry was not this one.
    FSavedPaths.erase(AName);
    if (QTreeWidgetItem* item = fFindDataMapItem(AName)) {
        item->setForeground(0, QBrush(INCOMPLETE_COLOR));
        item->setToolTip(0, fIncompleteText(AName));
    }
    pShowDebugMsg(clr::Maroon, TAG_INCOMPLETE,
                  QStringLiteral("文件[") + AName + QStringLiteral("]没有读完整,只有[") +
                      QString::number(AGroups) + QLatin1Char('/') +
                      (ATotal > 0 ? QString::number(ATotal) : QStringLiteral("?")) +
                      (ARecorded ? QStringLiteral("]组数据,自动保存时文件名带[_incomplete];")
                                 : QStringLiteral("]组数据,不自动保存;")) +
                      QStringLiteral("仪表SD卡上的文件是完整的,可以再次下载."));
}

void TFrameZOR8RunData::pClearIncomplete(const QString& AName) {
    if (!FIncompleteFiles.erase(AName)) return;
    if (QTreeWidgetItem* item = fFindDataMapItem(AName)) {
        item->setData(0, Qt::ForegroundRole, QVariant());
        item->setToolTip(0, QString());
    }
}

bool TFrameZOR8RunData::pShowIncompleteSaved(const QString& AName, const QString& APath) {
    const auto it = FIncompleteFiles.find(AName);
    const int32_t groups = it != FIncompleteFiles.end() ? it->second.Groups : 0;
    const int32_t total = it != FIncompleteFiles.end() ? it->second.Total : 0;
    const QString g = QString::number(groups);
    const QString t = total > 0 ? QString::number(total) : QStringLiteral("?");
    pShowDebugMsg(clr::Orange, TAG_INCOMPLETE,
                  QStringLiteral("不完整的文件[") + AName + QStringLiteral("]只有[") + g +
                      QLatin1Char('/') + t + QStringLiteral("]组数据,保存为[") + APath +
                      QStringLiteral("]."));
    return pShowMessage(
        QStringLiteral("数据文件[%1]不完整,只有%2/%3组数据,已保存为[%4].").arg(AName, g, t, APath),
        QStringLiteral("Data file[%1] is incomplete: it holds %2 of %3 groups. "
                       "It was saved as [%4].")
            .arg(AName, g, t, APath),
        QStringLiteral("Le fichier de données [%1] est incomplet : il contient %2 "
                       "groupes sur %3. Il a été enregistré sous [%4].")
            .arg(AName, g, t, APath));
}

bool TFrameZOR8RunData::fSkipIncompleteOnAutoSave(const QString& AName) const {
    const auto it = FIncompleteFiles.find(AName);
    // A recording's own samples are kept: it is written under its marked name.
    if (it == FIncompleteFiles.end() || it->second.Recorded) return false;
    pShowDebugMsg(clr::Maroon, TAG_INCOMPLETE,
                  QStringLiteral("文件[") + AName +
                      QStringLiteral("]不完整,不自动保存;需要时请手动保存为[") + AName +
                      QStringLiteral("_incomplete.csv]."));
    return true;
}

void TFrameZOR8RunData::pAddDownloadedFile(const QString& AName, const TZOR8CSVFileHead& AHead) {
    if (!FCurrentFileData || fDownloadKeeps(AName)) return;
    QTreeWidgetItem* item = fFindDataMapItem(AName);
    if (fHasDataMapFile(AName)) {
        // The whole file takes the place of the one cut short, and of what it showed.
        pShowDebugMsg(
            clr::Orange, TAG_DOWNLOAD,
            QStringLiteral("文件[") + AName + QStringLiteral("]不完整,重新下载的文件替换它."));
        FCurrentFileData->erase(AName);
        FSavedPaths.erase(AName);
        pClearIncomplete(AName);
        if (FSelectedFileName == AName) {
            FSelectedFileName.clear();
            pClearViews();
            pShowBaseData();
        }
    }
    TZOR8CSVFileHead head = AHead;
    head.FileState = FileState_NO_SAVE;
    head.Rows();
    FCurrentFileData->emplace(AName, std::move(head));
    if (item)
        pSetItemImageIndex(item, FileState_UPLOAD);
    else
        pAddMapZOR8CSVFile(AName, FileState_UPLOAD, item);
}

void TFrameZOR8RunData::pAddDownloadedRows(const QString& AName,
                                           std::vector<TZOR8csvRunData>&& ARows) {
    if (!FCurrentFileData) return;
    auto it = FCurrentFileData->find(AName);
    if (it == FCurrentFileData->end()) return;
    it->second.Rows().AddRows(std::move(ARows));
}

void TFrameZOR8RunData::pEndDownloadedFile(const QString& AName, bool AComplete, int32_t AGroups,
                                           int32_t ATotal) {
    if (!FCurrentFileData) return;
    auto it = FCurrentFileData->find(AName);
    if (it == FCurrentFileData->end()) return;
    TZOR8CSVFileHead& head = it->second;
    head.RecordLength = head.csvData ? head.csvData->Count() : 0;
    if (!AComplete) {
        // Kept with what arrived, never as if whole: written only when the user saves it.
        pMarkIncomplete(AName, AGroups, ATotal);
        return;
    }
    if (!gSystemRunData.IsAutoSave) return;
    const QString folder = fZOR8CSVDataDir();
    QDir().mkpath(folder);
    const QString wanted = folder + QLatin1Char('/') +
                           SanitizeFileName(AName, QStringLiteral("Download")) +
                           QStringLiteral(".csv");
    const QString path = fFreeDataFilePath(wanted);
    QString error;
    if (path.isEmpty() || !fWriteZOR8CSVFile(path, head, error)) {
        pShowDebugMsg(clr::Red, TAG_DOWNLOAD,
                      QStringLiteral("写ZOR8文件[") + (path.isEmpty() ? wanted : path) +
                          QStringLiteral("]失败,Err=") + error);
        return;
    }
    if (path != wanted) {
        if (fIsSameRecording(wanted, head))
            pShowDebugMsg(
                clr::Maroon, TAG_DOWNLOAD,
                QStringLiteral("文件[") + wanted + QStringLiteral("]是同一个记录(仪表序列号[") +
                    CsvHeadText(head.MeterSN) + QStringLiteral("],开始时间[") +
                    fTimeText(head.BeginTime) + QStringLiteral("]),再次下载的文件保存为[") + path +
                    QStringLiteral("]."));
        else
            pShowDebugMsg(clr::Maroon, TAG_DOWNLOAD,
                          QStringLiteral("文件[") + wanted +
                              QStringLiteral("]属于另一个记录,本文件另存为[") + path +
                              QStringLiteral("]."));
    }
    FSavedPaths[AName] = path;
    head.FileState = FileState_SAVED;
    pModifyMapZOR8CSVFileState(AName, FileState_SAVED);
}
