#pragma once
// The page of one meter (or of a USB test device, or of the opened CSV files) on a tab of the
// main window: the list of its data files with their pop-up menu, and the run-data frame that
// does the work. The page's meter record is the run-data frame's: every record the page is given
// goes there, and the page reads it there.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uFrameZOR8RunData.h"
#include "uMeterControl.h"
#include "uSDFileDef.h"

class QAction;
class QMenu;
class QTreeWidget;
class TMeterSession;

class TFrameZOR8Meter : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8Meter(QWidget* AParent = nullptr);
    ~TFrameZOR8Meter() override;

    // ---- Lifecycle and view -----------------------------------------------------------------

    // Gives the run-data frame the page's list and menu and initialises it. A page that is
    // already initialised is left as it is (its files, recording and first check are kept).
    void pInit();
    // Leaves: unsaved files are saved, the meter is told that the PC exits, all data freed.
    void pExit();
    // The page is taken off its tab (meter unplugged, CSV page closed): files that are being
    // recorded or not saved yet are saved, then the page lets its files go; the next pInit
    // starts it afresh.
    void pExitTable();
    void pEnterFrame();
    void pReplaceForm();
    void pFirstCheck();
    // 1 curves, 2 grid, 3 digits.
    void pSetScreenShowMode(int AMode);
    void pResetChannelColor(const TChanelColorDef& AColor);
    void pOnActionOpenExecute();
    void pOnActionSaveExecute();
    void pOnActionSaveAsExecute();
    void pOnActionSaveAllExecute();
    // Writes every file of the page that is being recorded or not saved yet, as the automatic
    // save does; the names written.
    QStringList fSaveUnsavedFiles();
    bool fHasUnsavedFiles() const;

    // ---- Properties --------------------------------------------------------------------------

    // The run-data frame's data map (nullptr after pExit).
    TZOR8CSVFileHeadList* ZOR8CSVFileHeadList() const;
    const TMeterControl& MeterControl() const { return FrameZOR8RunData1->MeterControl(); }
    // The record of a page without a session (TFrameZOR8RunData::SetMeterControl).
    void SetMeterControl(const TMeterControl& AMeterControl);
    QString CommID() const { return FrameZOR8RunData1->CommID(); }
    // True while the page is initialised for the meter of ACommID.
    bool fShowsMeter(const QString& ACommID) const;
    bool IsExit() const { return FIsExit; }

    void SetOnShowDebugMsg(TShowMsgEvent AEvent);
    const TShowMsgEvent& OnShowDebugMsg() const { return FOnShowDebugMsg; }
    void SetUSLActionRequest(TUSLActionRequest AEvent);
    const TUSLActionRequest& USLActionRequest() const { return FUSLActionRequest; }
    void SetUSLMeterRunStateRequest(TUSLMeterRunStateRequest AEvent);
    const TUSLMeterRunStateRequest& USLMeterRunStateRequest() const {
        return FUSLMeterRunStateRequest;
    }

    // ---- The page's meter ---------------------------------------------------------------------

    // The page follows the session of its meter (nullptr: none): the run-data frame shows the
    // session's record and files.
    void pListen(TMeterSession* ASession);

    // Handlers for the dialog of stored files: a downloaded file joins the data map / changes
    // its state image.
    void OnMainAddFileToMapListEvent(const QString& AFileName, int AFileState);
    void OnMainModifyMapZOR8CSVFileStateEvent(const QString& AFileName, int AFileState);

    // ---- Components --------------------------------------------------------------------------

    QWidget* PanelDataMapBack = nullptr;
    QTreeWidget* ListViewDataMap = nullptr;
    QWidget* PanelMeterState = nullptr;
    TFrameZOR8RunData* FrameZOR8RunData1 = nullptr;
    QMenu* PopupMenuMeter = nullptr;
    QAction* NDelete = nullptr;

private:
    bool FIsExit = true;
    bool FIsInited = false;
    TShowMsgEvent FOnShowDebugMsg;
    TUSLActionRequest FUSLActionRequest;
    TUSLMeterRunStateRequest FUSLMeterRunStateRequest;
};
