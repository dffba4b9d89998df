/*
 * The file side of a run-data page. The data map lives in the meter's recordings (FRecordings);
 * this code keeps the page's tree list in step with it, shows the selected file on the display,
 * and runs the user's open, save, save-as, save-all and delete actions. The list is only a view:
 * its entry names are looked up in fFiles(), and state images come from pAddMapZOR8CSVFile,
 * pModifyMapZOR8CSVFileState and the recordings' FileStateChanged signal. Each message box runs in
 * a dialog scope, and the caller returns when the scope reports the page closed, because the page
 * and its files may be gone by then. The derived frame decides what the meter allows through
 * pRaiseActionRequest, fRefusesSelection and pShowMeterInViews.
 */
#include "uFrameZOR8RunDataFiles.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uLiveRecording.h"
#include "uMeterActions.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uSensorKsPanel.h"
#include "uZOR8CsvFile.h"

namespace {

// These codes tag the debug lines sent to the show-debug-message event, so a line tells which part
// of the page wrote it.
const QString TAG_SELECT = QStringLiteral("ZOR8RunData.DataMapSelectItem");
const QString TAG_SAVE_AS = QStringLiteral("USL.SaveAsExecute");
const QString TAG_FILE = QStringLiteral("ZOR8RunData.DataMap");
// This filter is handed to Prompter's open and save dialogs, so only CSV files are offered.
const QString CSV_FILTER = QStringLiteral("数据文件(*.csv)|*.csv");

}  // namespace

// FDisplay is made first, and FViews binds to its view list. This works only because the header
// declares FDisplay before FViews, and member initialisers run in declaration order.
TFrameZOR8RunDataFiles::TFrameZOR8RunDataFiles(QWidget* AParent)
    : QWidget(AParent), FDisplay(new TFrameZOR8RunDataViews(this)), FViews(FDisplay->ViewList()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FDisplay);
    // Each call looks the selected name up afresh, so the calibration panel never keeps a head
    // that a deletion or a swap of recordings removed. It returns nullptr with no recordings, no
    // selection, or a name no longer in the map.
    const auto selected = [this]() -> const TZOR8CSVFileHead* {
        if (!fFiles() || FSelectedFileName.isEmpty()) return nullptr;
        const auto it = fFiles()->find(FSelectedFileName);
        return it == fFiles()->end() ? nullptr : &it->second;
    };
    FDisplay->PanelSensorCalibration->SetFileSource(selected);
    // The GPS button shows where the recording is made, else where the file on show was.
    FDisplay->SetPositionSource([this, selected]() -> const TZOR8CSVFileHead* {
        // A running recording's head wins over the selection, so the GPS button follows the live
        // file while one is recorded.
        const TZOR8CSVFileHead* live = FRecordings ? FRecordings->Live().File() : nullptr;
        return live ? live : selected();
    });
}

// With no event set, the line is dropped.
void TFrameZOR8RunDataFiles::pShowDebugMsg(TColor AColor, const QString& ACode,
                                           const QString& AText) const {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

// LanguageID 2 gives English and 3 gives French; any other value, 1 included, gives Chinese. The
// return value is the scope's page-open flag, so callers stop when the meter left while the box
// was up.
bool TFrameZOR8RunDataFiles::pShowMessage(const QString& AZh, const QString& AEn,
                                          const QString& AFr) {
    const TDialogScope scope(this);
    switch (gSystemRunData.LanguageID) {
        case 2:
            Prompter().Information(this, QStringLiteral("Prompt"), AEn);
            break;
        case 3:
            Prompter().Information(this, QStringLiteral("Pointe"), AFr);
            break;
        default:
            Prompter().Information(this, QStringLiteral("提示"), AZh);
            break;
    }
    return scope.fPageOpen();
}

// Setting the same list again does nothing. Otherwise the old list's connections to this frame are
// cut before the new one is wired, so a list the page no longer uses cannot select or pop up
// anything here. nullptr only detaches.
void TFrameZOR8RunDataFiles::SetParentListViewDataMap(QTreeWidget* AList) {
    if (FDataMap.List() == AList) return;
    if (FDataMap.List()) FDataMap.List()->disconnect(this);
    FDataMap.SetList(AList);
    if (!AList) return;
    AList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AList, &QTreeWidget::itemSelectionChanged, this,
            &TFrameZOR8RunDataFiles::DataMapSelectItem);
    connect(AList, &QTreeWidget::customContextMenuRequested, this,
            &TFrameZOR8RunDataFiles::DataMapContextMenu);
}

// This follows the same pattern as the list: the old action is disconnected, so one trigger never
// deletes twice.
void TFrameZOR8RunDataFiles::SetNDelete(QAction* AAction) {
    if (FNDelete == AAction) return;
    if (FNDelete) FNDelete->disconnect(this);
    FNDelete = AAction;
    if (FNDelete)
        connect(FNDelete, &QAction::triggered, this, &TFrameZOR8RunDataFiles::pDeleteSelectedFile);
}

void TFrameZOR8RunDataFiles::pAddMapZOR8CSVFile(const QString& AFileName, int AFileState,
                                                QTreeWidgetItem*& AItem) {
    AItem = FDataMap.fAdd(AFileName, AFileState);
}

// Only the list image changes; the file head keeps its own state. An unlisted name is ignored
// without a debug line.
void TFrameZOR8RunDataFiles::pModifyMapZOR8CSVFileState(const QString& AFileName, int AFileState) {
    QTreeWidgetItem* item = FDataMap.fFind(AFileName);
    if (!item) return;
    const int old = TDataMapList::fImageIndex(item);
    TDataMapList::pSetImageIndex(item, AFileState);
    pShowDebugMsg(clr::Orange, TAG_FILE,
                  QStringLiteral("修改文件[") + AFileName + QStringLiteral("]的状态(") +
                      FileStateToStr(old) + QStringLiteral(")--> (") + FileStateToStr(AFileState) +
                      QStringLiteral(")"));
}

void TFrameZOR8RunDataFiles::DataMapSelectItem() {
    if (QTreeWidgetItem* item = FDataMap.fSelected()) pSelectDataMapFile(item->text(0));
}

// The action requests depend on the entry's image alone. Not saved or downloaded enables Save and
// Save As, saved enables only Save As, and any other image leaves the actions as they were. They
// are raised even when the name is missing from the data map.
void TFrameZOR8RunDataFiles::pSelectDataMapFile(const QString& AFileName) {
    // While the derived frame refuses, for example during a recording, the list is put back on the
    // file being recorded and nothing else changes.
    if (fRefusesSelection()) {
        pShowDebugMsg(clr::Maroon, TAG_SELECT, QStringLiteral("在采集状态时禁止选择列表内容."));
        // The list keeps pointing at what the views show.
        FDataMap.pSelectQuietly(FDataMap.fFind(CurrentMeterFileName()));
        return;
    }
    QTreeWidgetItem* item = FDataMap.fFind(AFileName);
    const int image = TDataMapList::fImageIndex(item);
    if (image == FileState_NO_SAVE || image == FileState_UPLOAD) {
        pRaiseActionRequest(USLAction::ActionSave, true);
        pRaiseActionRequest(USLAction::ActionSaveAs, true);
    } else if (image == FileState_SAVED) {
        pRaiseActionRequest(USLAction::ActionSaveAs, true);
    }
    // The base-data panel shows only for a file opened from disk (FileState_CSV_File).
    FDisplay->PanelFileBaseData->setVisible(image == FileState_CSV_File);
    if (!fFiles()) return;
    auto it = fFiles()->find(AFileName);
    if (it == fFiles()->end()) return;
    // The quiet select keeps a call from code from firing itemSelectionChanged and coming back
    // through DataMapSelectItem.
    if (item && FDataMap.fSelected() != item) FDataMap.pSelectQuietly(item);
    FDisplay->pShowZOR8CSVData(it->first, it->second);
    FSelectedFileName = AFileName;
    pShowDebugMsg(clr::Navy, TAG_SELECT,
                  QStringLiteral("ZOR8文件[") + AFileName + QStringLiteral("]已经处置."));
}

// The menu pops up only over a selected entry, at the click point mapped from the viewport to
// screen coordinates.
void TFrameZOR8RunDataFiles::DataMapContextMenu(const QPoint& APos) {
    if (!FDataMap.List() || !FPopupMenu) return;
    if (!FDataMap.fSelected()) return;
    FPopupMenu->popup(FDataMap.List()->viewport()->mapToGlobal(APos));
}

void TFrameZOR8RunDataFiles::pDeleteSelectedFile() {
    QTreeWidgetItem* item = FDataMap.fSelected();
    if (!item || !fFiles()) return;
    const QString name = item->text(0);
    auto it = fFiles()->find(name);
    if (it == fFiles()->end()) return;
    // A file being recorded live is refused with a box; it stays in the map and the list.
    if (it->second.FileState == FileState_REAL_DATA) {
        pShowMessage(QStringLiteral("请先停止采集然后再删除!"),
                     QStringLiteral("Please first stop."),
                     QStringLiteral("S'il vous plaît, arrêtez de collecte puis supprimer!"));
        return;
    }
    // fFiles() was non-null above, so FRecordings is set here.
    FRecordings->Remove(name);
    {
        // Deleting the selected item changes the selection. Without the blocker, DataMapSelectItem
        // would show a neighbouring file just before the views are cleared below.
        const QSignalBlocker block(FDataMap.List());
        delete item;
    }
    if (FSelectedFileName == name) FSelectedFileName.clear();
    pShowDebugMsg(clr::Navy, TAG_FILE,
                  QStringLiteral("ZOR8文件[") + name + QStringLiteral("]已经删除."));
    // The views go back to the live meter's layout and base data, since the file they may have
    // shown is gone.
    FViews.pClearRunData();
    pShowMeterInViews();
    FViews.pShowBaseData();
    FDisplay->PanelFileBaseData->hide();
    FDisplay->BtnGPS->hide();
}

bool TFrameZOR8RunDataFiles::pShowStopFirst() {
    return pShowMessage(QStringLiteral("请先停止数据采集再保存!"),
                        QStringLiteral("Stop run before file saved."),
                        QStringLiteral("S'il vous plaît, arrêtez la collecte de données et de "
                                       "conservation!"));
}

bool TFrameZOR8RunDataFiles::pShowSaved(const QString& AWhat) {
    return pShowMessage(QStringLiteral("数据文件[") + AWhat + QStringLiteral("]保存成功!"),
                        QStringLiteral("Data file[") + AWhat + QStringLiteral("] is saved."),
                        QStringLiteral("Fichiers de données String [") + AWhat +
                            QStringLiteral("] enregistrées avec succès!"));
}

// This saves the selected file. A running recording asks the user to stop first. A saved
// incomplete file reports the path it went to, and a whole one reports its name. NotNeeded and
// Failed show nothing. Save is then disabled in each case where the page is still open, Recording
// included.
void TFrameZOR8RunDataFiles::pOnActionSaveExecute() {
    if (FRecordings) {
        const QString n = FSelectedFileName;
        QString path;
        switch (FRecordings->SaveFile(n, &path)) {
            case TMeterRecordings::TSaveResult::Recording:
                if (!pShowStopFirst()) return;
                break;
            case TMeterRecordings::TSaveResult::Saved:
                if (!(fIsIncompleteFile(n) ? pShowIncompleteSaved(n, path) : pShowSaved(n))) return;
                break;
            case TMeterRecordings::TSaveResult::NotNeeded:
            case TMeterRecordings::TSaveResult::Failed:
                break;
        }
    }
    pRaiseActionRequest(USLAction::ActionSave, false);
}

// The dialog runs in its own scope, so a page closed while it was up returns before any member is
// touched.
void TFrameZOR8RunDataFiles::pOnActionSaveAsExecute() {
    QString path;
    {
        const TDialogScope scope(this);
        path = Prompter().SaveFile(this, QString(), fZOR8CSVDataDir(), CSV_FILTER);
        // The meter left while the dialog was up: its page and files are gone.
        if (!scope.fPageOpen()) return;
    }
    if (path.isEmpty() || !fFiles()) return;
    QString name;
    // The name is the selection if it is still in the map, else the recording's file. With
    // neither, a red debug line is written and nothing is saved. The chosen path goes through
    // SaveAsPath for that name before writing.
    if (!FSelectedFileName.isEmpty() && fFiles()->count(FSelectedFileName))
        name = FSelectedFileName;
    else if (fIsRecording())
        name = CurrentMeterFileName();
    path = FRecordings->SaveAsPath(name, path);
    if (name.isEmpty()) {
        pShowDebugMsg(clr::Red, TAG_SAVE_AS,
                      QStringLiteral("无效的文件名称[") + FSelectedFileName +
                          QStringLiteral("]FCurrentMeterFileName or FSelectedFileName."));
    } else {
        QString err;
        switch (FRecordings->SaveFileAs(name, path, &err)) {
            case TMeterRecordings::TSaveResult::Recording:
                if (!pShowStopFirst()) return;
                break;
            case TMeterRecordings::TSaveResult::Saved:
                if (!pShowSaved(path)) return;
                break;
            case TMeterRecordings::TSaveResult::Failed:
                pShowDebugMsg(clr::Red, TAG_SAVE_AS, err);
                break;
            case TMeterRecordings::TSaveResult::NotNeeded:
                break;
        }
    }
    // Save As stays enabled after every outcome in which the page is still open.
    pRaiseActionRequest(USLAction::ActionSaveAs, true);
}

// Pending files are gathered from the list images, not from the heads, in list order. SaveFiles
// decides what is actually written and returns those names. One box lists them joined by commas,
// and no box shows when none were written.
void TFrameZOR8RunDataFiles::pOnActionSaveAllExecute() {
    if (!fFiles() || !FDataMap.List()) return;
    // In the list's order, the entries that show a file not saved yet.
    QStringList pending;
    for (int i = 0; i < FDataMap.List()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FDataMap.List()->topLevelItem(i);
        const int image = TDataMapList::fImageIndex(item);
        if (image == FileState_NO_SAVE || image == FileState_UPLOAD) pending << item->text(0);
    }
    // Each entry written shows it through FileStateChanged.
    const QStringList names = FRecordings->SaveFiles(pending);
    if (names.isEmpty()) return;
    const QString joined = names.join(QLatin1Char(','));
    pShowMessage(QStringLiteral("数据文件[") + joined + QStringLiteral("]保存全部成功!"),
                 QStringLiteral("All Data file[") + joined + QStringLiteral("] is saved."),
                 QStringLiteral("Fichiers de données String [") + joined +
                     QStringLiteral("] de sauver tous les succès!"));
}

void TFrameZOR8RunDataFiles::pOnActionOpenExecute() {
    const TDialogScope scope(this);
    const QString path = Prompter().OpenFile(this, QString(), fZOR8CSVDataDir(), CSV_FILTER);
    if (!scope.fPageOpen() || path.isEmpty()) return;
    pShowDebugMsg(clr::Navy, TAG_FILE, QStringLiteral("文件路径: ") + path);
    pAddZOR8CSVFile(path);
}

// The entry name is the path's complete base name, so "/d/run.2.csv" is listed as "run.2". A name
// already in the list or in the map is refused with a debug line.
bool TFrameZOR8RunDataFiles::pAddZOR8CSVFile(const QString& AFilePath) {
    if (!fFiles()) return false;
    const QString name = QFileInfo(AFilePath).completeBaseName();
    if (FDataMap.fFind(name) || fFiles()->count(name)) {
        pShowDebugMsg(clr::Navy, TAG_FILE,
                      QStringLiteral("ZOR8文件[") + name + QStringLiteral("]已经读入."));
        return false;
    }
    TZOR8CSVFileHead head;
    SetCsvHeadText(head.CSVFileName, name);
    head.FileState = FileState_CSV_File;
    head.Rows();
    // The head is stored and listed only after a successful read, so a failed read leaves neither
    // map nor list changed.
    if (!fReadFromZOR8CSVFile(AFilePath, head)) {
        pShowDebugMsg(clr::Red, TAG_FILE,
                      QStringLiteral("读取ZOR8文件[") + AFilePath + QStringLiteral("]失败."));
        return false;
    }
    (*fFiles())[name] = head;
    QTreeWidgetItem* item = nullptr;
    pAddMapZOR8CSVFile(name, FileState_CSV_File, item);
    return true;
}

bool TFrameZOR8RunDataFiles::fHasUnsavedFiles() const {
    return FRecordings && FRecordings->HasUnsaved();
}

// The old recordings lose their signal connections and their debug sink before the new ones are
// taken. The sink captures a QPointer, so messages after the frame is destroyed are dropped.
// nullptr only detaches.
void TFrameZOR8RunDataFiles::SetRecordings(TMeterRecordings* ARecordings) {
    if (FRecordings == ARecordings) return;
    if (FRecordings) {
        FRecordings->disconnect(this);
        FRecordings->SetOnShowDebugMsg(nullptr);
    }
    FRecordings = ARecordings;
    if (!ARecordings) return;
    QPointer<TFrameZOR8RunDataFiles> self(this);
    ARecordings->SetOnShowDebugMsg(
        [self](TColor AColor, const QString& ACode, const QString& AText) {
            if (self) self->pShowDebugMsg(AColor, ACode, AText);
        });
    connect(ARecordings, &TMeterRecordings::FileStateChanged, this,
            [this](const QString& AName, int AState) {
                if (QTreeWidgetItem* item = FDataMap.fFind(AName)) {
                    TDataMapList::pSetImageIndex(item, AState);
                } else if (FRecordings && FRecordings->Has(AName)) {
                    // A file the recordings made by themselves (samples set aside).
                    pAddMapZOR8CSVFile(AName, AState, item);
                    pShowIncompleteMark(AName);
                }
            });
    connect(ARecordings, &TMeterRecordings::IncompleteChanged, this,
            &TFrameZOR8RunDataFiles::pShowIncompleteMark);
    pListenJournals(ARecordings);
}

const TSensorCalibrationData& TFrameZOR8RunDataFiles::SensorCalibrationData() const {
    return FDisplay->PanelSensorCalibration->Data();
}

bool TFrameZOR8RunDataFiles::fIsRecording() const {
    return FRecordings && FRecordings->Live().IsRecording();
}

QString TFrameZOR8RunDataFiles::CurrentMeterFileName() const {
    return FRecordings ? FRecordings->Live().FileName() : QString();
}
