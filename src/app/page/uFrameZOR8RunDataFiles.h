#pragma once
// The files of a page: the data map (held by the meter's recordings) with its list, showing a
// file on the page's display, the user's file actions (open, save, save as, save all, delete) and
// the files a download from the meter's card brings. The run-data frame derives from it and adds
// what the meter's session says, shown, and what the user asks of it. Main thread only.

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "uBaseDef.h"
#include "uCsvDef.h"
#include "uDataMapList.h"
#include "uFrameZOR8RunDataViews.h"
#include "uMeterRecordings.h"
#include "uRecordingJournals.h"
#include "uSensorCalibrationDef.h"
#include "uZOR8DownLoadChain.h"

class QPoint;
class QTreeWidget;
class QTreeWidgetItem;

// The data map: file name -> file head with its rows.
using TZOR8CSVFileHeadList = std::map<QString, TZOR8CSVFileHead>;

class TFrameZOR8RunDataFiles : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataFiles(QWidget* AParent = nullptr);

    // What the page shows: its views and panels.
    TFrameZOR8RunDataViews* Display() const { return FDisplay; }

    void SetParentListViewDataMap(QTreeWidget* AList);
    void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }
    void SetNDelete(QAction* AAction);
    // ---- Data map --------------------------------------------------------------------------

    // Adds a list entry of that name with the state image; AItem receives it.
    void pAddMapZOR8CSVFile(const QString& AFileName, int AFileState, QTreeWidgetItem*& AItem);
    // Changes the state image of the entry of that name (the file head keeps its state).
    void pModifyMapZOR8CSVFileState(const QString& AFileName, int AFileState);
    // The data map; nullptr after pExit.
    TZOR8CSVFileHeadList* ZOR8CSVFileHeadList() const { return fFiles(); }
    // The meter's recordings: the frame's own, or its session's while it listens to one. The
    // frame lists them and shows what changes.
    TMeterRecordings* Recordings() const { return FRecordings; }

    void pOnActionOpenExecute();
    void pOnActionSaveExecute();
    void pOnActionSaveAsExecute();
    void pOnActionSaveAllExecute();
    void pOnActionNewExecute() {}
    bool fHasUnsavedFiles() const;
    // ---- Files downloaded from the meter's card ----
    // The data map as the download fills it: a file arrives as its head (listed as read from the
    // meter), then its rows; at its end a whole file is written to Data/<name>.csv when
    // automatic saving is on (one short on the card to Data/<name>_incomplete.csv), and a file
    // cut short stays listed as incomplete. A download of a file listed as incomplete replaces
    // it while the card holds it whole.
    TSDDownloadChain::TTarget fDownloadTarget();
    // A file cut short (a download, or an append whose read of the meter's groups stopped before
    // its end): listed in red with what it holds, never written under its own name by an
    // automatic save; saved by the user as <name>_incomplete.csv.
    bool fIsIncompleteFile(const QString& AName) const;
    void pAddDownloadedFile(const QString& AName, const TZOR8CSVFileHead& AHead);
    void pEndDownloadedFile(const QString& AName, TSDFileEnd AEnd, int32_t AGroups, int32_t ATotal);

    // Recordings recovered from journals left behind join the data map, not saved (AList is
    // emptied); the names of their entries.
    QStringList pAddRecoveredFiles(std::vector<TRecoveredRecording>& AList);

    // Opens a CSV file into the data map (the open action without its dialog); false when it
    // could not be read or is listed already.
    bool pAddZOR8CSVFile(const QString& AFilePath);
    // Shows a data-map file in the views (what selecting its entry does).
    void pSelectDataMapFile(const QString& AFileName);
    // The delete entry of the list's pop-up menu, for the selected entry.
    void pDeleteSelectedFile();

    QString SelectedFileName() const { return FSelectedFileName; }
    // The file being recorded live or appended; empty when none.
    QString CurrentMeterFileName() const;
    const TSensorCalibrationData& SensorCalibrationData() const;

protected:
    // Asks the service layer to enable or disable a main-window action for the page's meter.
    virtual void pRaiseActionRequest(int AActionID, bool AEnabled) const = 0;
    // The meter records: the list keeps pointing at its file.
    virtual bool fRefusesSelection() const = 0;
    // The views back on the live meter's layout after the file on show went.
    virtual void pShowMeterInViews() = 0;

    void SetRecordings(TMeterRecordings* ARecordings);
    // A recording runs and its file is in the data map.
    bool fIsRecording() const;
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText) const;
    void DataMapSelectItem();
    void DataMapContextMenu(const QPoint& APos);

    // A journal that cannot be written is told once per recording (uFrameZOR8RunDataJournal.cpp).
    void pListenJournals(TMeterRecordings* ARecordings);
    void pShowJournalFailed(const QString& AName, const QString& AReason);
    // The list entry of AName shows whether its file is cut short.
    void pShowIncompleteMark(const QString& AName);
    TZOR8CSVFileHeadList* fFiles() const { return FRecordings ? FRecordings->Files() : nullptr; }
    // A download may not replace this entry (whole, or the recording that runs).
    bool fDownloadKeeps(const QString& AName) const;
    // Message box text in the current language (1 Chinese, 2 English, 3 French); false when the
    // page was closed while the box was up.
    bool pShowMessage(const QString& AZh, const QString& AEn, const QString& AFr);
    bool pShowStopFirst();
    // AWhat (a file name or a path) was saved.
    bool pShowSaved(const QString& AWhat);
    // The user saved incomplete file AName at APath: what it holds, and where it went.
    bool pShowIncompleteSaved(const QString& AName, const QString& APath);
    // The same for a file that lacks samples AMissing.
    bool pShowGapSaved(const QString& AName, const TIndexRanges& AMissing, const QString& APath);

    TFrameZOR8RunDataViews* const FDisplay;
    TRunDataViewList& FViews;
    QString FSelectedFileName;
    QPointer<TMeterRecordings> FRecordings;
    TShowMsgEvent FOnShowDebugMsg;
    // The page's data-map list (FParentListViewDataMap).
    TDataMapList FDataMap;
    QPointer<QMenu> FPopupMenu;
    QPointer<QAction> FNDelete;
};
