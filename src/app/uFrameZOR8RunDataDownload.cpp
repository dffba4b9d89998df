// The run-data frame's side of a download from the meter's card: the stored-files window hands
// each file to the data map as it arrives, and says when it is whole or cut short.

#include <QBrush>
#include <QColor>
#include <QDir>
#include <QPointer>
#include <QTreeWidgetItem>

#include "uCommonFunc.h"
#include "uFrameZOR8RunData.h"
#include "uPublic.h"
#include "uZOR8CsvFile.h"

namespace {

const QString TAG_DOWNLOAD = QStringLiteral("FormZOR8DownLoad.fWriteToCSVFile");

}  // namespace

TSDDownloadChain::TTarget TFrameZOR8RunData::fDownloadTarget() {
    QPointer<TFrameZOR8RunData> self(this);
    TSDDownloadChain::TTarget t;
    t.HasFile = [self](const QString& AName) { return self && self->fHasDataMapFile(AName); };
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

void TFrameZOR8RunData::pAddDownloadedFile(const QString& AName, const TZOR8CSVFileHead& AHead) {
    if (!FCurrentFileData || fHasDataMapFile(AName)) return;
    TZOR8CSVFileHead head = AHead;
    head.FileState = FileState_NO_SAVE;
    head.Rows();
    FCurrentFileData->emplace(AName, std::move(head));
    QTreeWidgetItem* item = nullptr;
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
    QTreeWidgetItem* item = fFindDataMapItem(AName);
    if (!AComplete) {
        // Kept with what arrived, never as if whole: written only when the user saves it.
        if (item) {
            item->setForeground(0, QBrush(QColor(0xB0, 0, 0)));
            item->setToolTip(0, QStringLiteral("%1/%2").arg(AGroups).arg(ATotal));
        }
        pShowDebugMsg(clr::Maroon, TAG_DOWNLOAD,
                      QStringLiteral("文件[") + AName + QStringLiteral("]没有读完整,只有[") +
                          QString::number(AGroups) + QStringLiteral("/") + QString::number(ATotal) +
                          QStringLiteral("]组数据,不自动保存."));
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
    if (path != wanted)
        pShowDebugMsg(clr::Maroon, TAG_DOWNLOAD,
                      QStringLiteral("文件[") + wanted +
                          QStringLiteral("]属于另一个记录,本文件另存为[") + path +
                          QStringLiteral("]."));
    FSavedPaths[AName] = path;
    head.FileState = FileState_SAVED;
    pModifyMapZOR8CSVFileState(AName, FileState_SAVED);
}
