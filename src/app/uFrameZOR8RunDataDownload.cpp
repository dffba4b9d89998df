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

// Text to the second, so two times within the same second compare equal.
QString fTimeText(const QDateTime& ATime) {
    return ATime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The file at APath was written from a recording of the same meter that began at the same
// second: the same recording, downloaded again.
bool fIsSameRecording(const QString& APath, const TZOR8CSVFileHead& AHead) {
    // A head that cannot be read, an empty serial number or an invalid begin time never counts as
    // the same recording.
    TZOR8CSVFileHead onDisk;
    if (!fReadZOR8CSVFileHead(APath, onDisk)) return false;
    const QString sn = CsvHeadText(AHead.MeterSN);
    return !sn.isEmpty() && CsvHeadText(onDisk.MeterSN) == sn && AHead.BeginTime.isValid() &&
           fTimeText(onDisk.BeginTime) == fTimeText(AHead.BeginTime);
}

}  // namespace

// Each callback holds a guarded pointer; once the frame is gone HasFile answers false and the
// others do nothing.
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

// False while the page has no data map.
bool TFrameZOR8RunData::fHasDataMapFile(const QString& AName) const {
    return fFiles() && fFiles()->count(AName) > 0;
}

bool TFrameZOR8RunData::fIsIncompleteFile(const QString& AName) const {
    return FRecordings && FRecordings->IsIncomplete(AName);
}

// A listed file counts as present when it is whole, or is the meter's current recording even if
// cut short; any other file cut short counts as absent, so a new download may replace it.
bool TFrameZOR8RunData::fDownloadKeeps(const QString& AName) const {
    if (!fHasDataMapFile(AName)) return false;
    return !fIsIncompleteFile(AName) || AName == CurrentMeterFileName();
}

// Without recordings the mark is dropped.
void TFrameZOR8RunData::pMarkIncomplete(const QString& AName, int32_t AGroups, int32_t ATotal,
                                        bool ARecorded) {
    if (FRecordings) FRecordings->MarkIncomplete(AName, AGroups, ATotal, ARecorded);
}

// Cut short: dark red with the mark's text as tooltip; otherwise the colour role is reset to the
// default and the tooltip cleared.
void TFrameZOR8RunData::pShowIncompleteMark(const QString& AName) {
    QTreeWidgetItem* item = fFindDataMapItem(AName);
    if (!item) return;
    if (fIsIncompleteFile(AName)) {
        item->setForeground(0, QBrush(INCOMPLETE_COLOR));
        item->setToolTip(0, FRecordings->IncompleteText(AName));
    } else {
        item->setData(0, Qt::ForegroundRole, QVariant());
        item->setToolTip(0, QString());
    }
}

// The counts come from the mark; a total of 0 is shown as "?", e.g. 12 groups of an unknown total
// read 12/?. Returns what pShowMessage returns.
bool TFrameZOR8RunData::pShowIncompleteSaved(const QString& AName, const QString& APath) {
    const TMeterRecordings::TIncomplete* mark =
        FRecordings ? FRecordings->Incomplete(AName) : nullptr;
    const int32_t groups = mark ? mark->Groups : 0;
    const int32_t total = mark ? mark->Total : 0;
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

// Returns when fDownloadKeeps holds the file, so only a new file or a listed one cut short that is
// not the current recording goes on.
void TFrameZOR8RunData::pAddDownloadedFile(const QString& AName, const TZOR8CSVFileHead& AHead) {
    if (!fFiles() || fDownloadKeeps(AName)) return;
    QTreeWidgetItem* item = fFindDataMapItem(AName);
    // Listed here means fDownloadKeeps found it cut short, which needs FRecordings, so FRecordings
    // is set below.
    if (fHasDataMapFile(AName)) {
        // The whole file takes the place of the one cut short, and of what it showed.
        pShowDebugMsg(
            clr::Orange, TAG_DOWNLOAD,
            QStringLiteral("文件[") + AName + QStringLiteral("]不完整,重新下载的文件替换它."));
        fFiles()->erase(AName);
        FRecordings->ForgetSavedPath(AName);
        FRecordings->ClearIncomplete(AName);
        if (FSelectedFileName == AName) {
            FSelectedFileName.clear();
            pClearViews();
            pShowBaseData();
        }
    }
    // The copy is stored as not saved and its list item shows the download state, whether the item
    // is reused or added.
    TZOR8CSVFileHead head = AHead;
    head.FileState = FileState_NO_SAVE;
    head.Rows();
    fFiles()->emplace(AName, std::move(head));
    if (item)
        pSetItemImageIndex(item, FileState_UPLOAD);
    else
        pAddMapZOR8CSVFile(AName, FileState_UPLOAD, item);
}

void TFrameZOR8RunData::pAddDownloadedRows(const QString& AName,
                                           std::vector<TZOR8csvRunData>&& ARows) {
    if (!fFiles()) return;
    auto it = fFiles()->find(AName);
    if (it == fFiles()->end()) return;
    it->second.Rows().AddRows(std::move(ARows));
}

// The length is taken from the rows received, so a file cut short also keeps its count.
void TFrameZOR8RunData::pEndDownloadedFile(const QString& AName, bool AComplete, int32_t AGroups,
                                           int32_t ATotal) {
    if (!fFiles()) return;
    auto it = fFiles()->find(AName);
    if (it == fFiles()->end()) return;
    TZOR8CSVFileHead& head = it->second;
    head.RecordLength = head.csvData ? head.csvData->Count() : 0;
    if (!AComplete) {
        // Kept with what arrived, never as if whole: written only when the user saves it.
        pMarkIncomplete(AName, AGroups, ATotal);
        return;
    }
    // Only a whole file is written automatically, and only when automatic save is on.
    if (!gSystemRunData.IsAutoSave) return;
    const QString folder = fZOR8CSVDataDir();
    QDir().mkpath(folder);
    const QString wanted = folder + QLatin1Char('/') +
                           SanitizeFileName(AName, QStringLiteral("Download")) +
                           QStringLiteral(".csv");
    // When the free path differs from the wanted one, the log says whether the file at the wanted
    // path holds the same recording (same serial number, same begin second) or another.
    const QString path = fFreeDataFilePath(wanted);
    QString error;
    // On an empty path or a failed write the file keeps its unsaved state and no saved path.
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
    // The path is kept for the file, and both the head and the list show it as saved.
    FRecordings->SetSavedPath(AName, path);
    head.FileState = FileState_SAVED;
    pModifyMapZOR8CSVFileState(AName, FileState_SAVED);
}
