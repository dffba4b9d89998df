// The run-data frame's side of a download from the meter's card: the stored-files window hands
// each file to the data map as it arrives, and says when it is whole or cut short. A file cut
// short is listed as incomplete and never saved under its own name by an automatic save; its
// whole download replaces it. Once its card copy is gone (or the card never held it whole, or a
// deletion or format left it not known), its rows are kept under the marked name.

#include <QPointer>
#include <QTreeWidgetItem>

#include "uAppDataDef.h"
#include "uFrameZOR8RunDataFiles.h"
#include "uPublic.h"

namespace {

const QString TAG_INCOMPLETE = QStringLiteral("ZOR8RunData.DataMap");

}  // namespace

TSDDownloadChain::TTarget TFrameZOR8RunDataFiles::fDownloadTarget() {
    QPointer<TFrameZOR8RunDataFiles> self(this);
    TSDDownloadChain::TTarget t;
    t.HasFile = [self](const QString& AName) { return self && self->fDownloadKeeps(AName); };
    t.AddFile = [self](const QString& AName, const TZOR8CSVFileHead& AHead) {
        if (self) self->pAddDownloadedFile(AName, AHead);
    };
    t.AddRows = [self](const QString& AName, std::vector<TZOR8csvRunData>&& ARows) {
        if (self && self->FRecordings)
            self->FRecordings->AddDownloadedRows(AName, std::move(ARows));
    };
    t.FileEnded = [self](const QString& AName, TSDFileEnd AEnd, int32_t AGroups, int32_t ATotal) {
        if (self) self->pEndDownloadedFile(AName, AEnd, AGroups, ATotal);
    };
    t.PartialCopies = [self] {
        return self && self->FRecordings ? self->FRecordings->PartialCopies()
                                         : std::vector<TSDPartialCopy>{};
    };
    t.CardCopy = [self](const QString& AName, TSDCardCopy ACopy) {
        if (self && self->FRecordings)
            self->FRecordings->SetCardCopy(AName, ACopy, gSystemRunData.IsAutoSave);
    };
    return t;
}

bool TFrameZOR8RunDataFiles::fIsIncompleteFile(const QString& AName) const {
    return FRecordings && FRecordings->IsIncomplete(AName);
}

bool TFrameZOR8RunDataFiles::fDownloadKeeps(const QString& AName) const {
    return FRecordings && FRecordings->DownloadKeeps(AName);
}

void TFrameZOR8RunDataFiles::pShowIncompleteMark(const QString& AName) {
    QString tip = FRecordings ? FRecordings->IncompleteText(AName) : QString();
    if (tip.isEmpty() && FRecordings) tip = FRecordings->AsideText(AName);
    FDataMap.pShowIncomplete(AName, tip);
}

bool TFrameZOR8RunDataFiles::pShowIncompleteSaved(const QString& AName, const QString& APath) {
    const TMeterRecordings::TIncomplete* mark =
        FRecordings ? FRecordings->Incomplete(AName) : nullptr;
    if (mark && !mark->Missing.IsEmpty()) return pShowGapSaved(AName, mark->Missing, APath);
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

bool TFrameZOR8RunDataFiles::pShowGapSaved(const QString& AName, const TIndexRanges& AMissing,
                                           const QString& APath) {
    const QString missing = AMissing.Text();
    pShowDebugMsg(clr::Orange, TAG_INCOMPLETE,
                  QStringLiteral("不完整的文件[") + AName + QStringLiteral("]缺少采样[") + missing +
                      QStringLiteral("],保存为[") + APath + QStringLiteral("]."));
    return pShowMessage(
        QStringLiteral("数据文件[%1]不完整,缺少采样[%2],已保存为[%3].").arg(AName, missing, APath),
        QStringLiteral("Data file[%1] is incomplete: samples %2 are missing. It was saved as [%3].")
            .arg(AName, missing, APath),
        QStringLiteral("Le fichier de données [%1] est incomplet : les échantillons %2 manquent. "
                       "Il a été enregistré sous [%3].")
            .arg(AName, missing, APath));
}

void TFrameZOR8RunDataFiles::pAddDownloadedFile(const QString& AName,
                                                const TZOR8CSVFileHead& AHead) {
    if (!fFiles() || fDownloadKeeps(AName)) return;
    QTreeWidgetItem* item = FDataMap.fFind(AName);
    // The whole file takes the place of the one cut short, and of what it showed.
    if (FRecordings->AddDownloaded(AName, AHead) && FSelectedFileName == AName) {
        FSelectedFileName.clear();
        FViews.pClearRunData();
        FViews.pShowBaseData();
    }
    if (item)
        TDataMapList::pSetImageIndex(item, FileState_UPLOAD);
    else
        pAddMapZOR8CSVFile(AName, FileState_UPLOAD, item);
}

void TFrameZOR8RunDataFiles::pEndDownloadedFile(const QString& AName, TSDFileEnd AEnd,
                                                int32_t AGroups, int32_t ATotal) {
    if (FRecordings &&
        FRecordings->EndDownloaded(AName, AEnd, AGroups, ATotal, gSystemRunData.IsAutoSave))
        pModifyMapZOR8CSVFileState(AName, FileState_SAVED);
}
