#pragma once
// The working area of one page: the data files of the page in memory (the data map) with their
// list, the first check of a newly added meter, the intake of live samples into the open data
// file and into the curve, digit and grid views, and saving, opening and deleting data files.
// Main thread only.

#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uCsvDef.h"
#include "uMeterControl.h"
#include "uMeterEvents.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uRecordingAppendChain.h"
#include "uSDFileDef.h"
#include "uSensorCalibrationDef.h"
#include "uZOR8DownLoadChain.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TCommHandle;
class TMeterSession;
class TFrameZOR8RunDataDigit;
class TFrameZOR8RunDataGrid;
class TFrameZOR8RunDataLine;

// A page asks the service layer to enable or disable one of the main window's actions.
using TUSLActionRequest =
    std::function<void(const QString& ACommID, int AActionID, bool AActionEnabled)>;
// A page tells the service layer the run mode, run state and sub-state of its meter.
using TUSLMeterRunStateRequest = std::function<void(const QString& ACommID, uint8_t AMeterRunMode,
                                                    uint8_t ARunState, uint8_t ARunSubState)>;

// Main-window actions a page enables or disables by number (the service layer maps them).
namespace USLAction {
inline constexpr int ActionOpen = 2;
inline constexpr int ActionSave = 3;
inline constexpr int ActionSaveAs = 4;
inline constexpr int ActionSaveAll = 5;
inline constexpr int ActionCOMSetup = 8;
inline constexpr int ActionTimeCal = 9;
inline constexpr int ActionSetChColor = 10;
inline constexpr int ActionRun = 11;
inline constexpr int ActionRunAll = 12;
inline constexpr int ActionStop = 13;
inline constexpr int ActionDownload = 15;
inline constexpr int ActionSetup = 16;
inline constexpr int ActionCalibrationZOR = 17;
inline constexpr int ActionSaveCalibrationData = 18;
inline constexpr int ActionLoadDefaultCalibrationData = 19;
inline constexpr int ActionClearZORMemory = 20;
inline constexpr int ActionUpdate = 22;
}  // namespace USLAction

// The data map: file name -> file head with its rows.
using TZOR8CSVFileHeadList = std::map<QString, TZOR8CSVFileHead>;

// Icon of a data-map entry; the image index equals the state of its file (0..4).
QIcon fDataMapStateIcon(int AImageIndex);

class TFrameZOR8RunData : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8RunData(QWidget* AParent = nullptr);
    ~TFrameZOR8RunData() override;

    // ---- Set-up ----------------------------------------------------------------------------

    void pInit();
    // Tells the meter that the PC leaves and frees every file. Unsaved files are saved first.
    void pExit();
    // The page is taken off its tab (its meter left, or the CSV page closes): files that are
    // being recorded or not saved yet are saved, then every file is let go and the next pInit
    // starts the frame afresh. Nothing is sent: the meter is gone.
    void pExitTable();
    void pEnterFrame();
    void SetMeterControl(const TMeterControl& AMeterControl);
    const TMeterControl& MeterControl() const { return FMeterControl; }
    QString CommID() const { return FMeterControl.CommID; }

    void SetParentListViewDataMap(QTreeWidget* AList);
    void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }
    void SetNDelete(QAction* AAction);
    void SetOnShowDebugMsg(TShowMsgEvent AEvent);
    void SetUSLActionRequest(TUSLActionRequest AEvent) { FUSLActionRequest = std::move(AEvent); }
    void SetUSLMeterRunStateRequest(TUSLMeterRunStateRequest AEvent) {
        FUSLMeterRunStateRequest = std::move(AEvent);
    }
    // The frame layer the commands go through: the program's gCommHandle unless one is set
    // here; with none nothing is sent.
    void SetCommHandle(TCommHandle* ACommHandle) { FCommHandle = ACommHandle; }
    TCommHandle* fCommHandle() const;

    // ---- Meter events ----------------------------------------------------------------------

    // The views follow the session of the page's meter: its samples, recordings and the pushed
    // records they show reach the entry points below (nullptr: no session).
    void pListen(TMeterSession* ASession);
    void pOnRecordPushed(const TPushedRecord& ARecord);

    // Starts the first check of a newly added meter; a page whose check already ran (or runs)
    // is left as it is.
    void pFirstCheck();
    void pNewRealData(const TMeterStartData& AData);
    void pStopRealData(const TMeterStopData& AData);
    void pHandleZOR8RealData(const TZOR8SendRealData& AData);
    void pHandleMeterPushState(const TZOR8MeterCurrentState& AData);
    void pHandlePushAppState(uint8_t AAppState);
    void pHandleMeterUTCEvent(const TMeterUTCData& AData);
    void pHandleMeterGPSDataEvent(const TMeterGPSData& AData);
    void pHandleAddToMeterReturnDataEvent(const TAddToMeterReturnData& AData);
    void pHandleReadSDFileDataResultEvent(const TSDFileRealDataResult& AData);

    void pHandleZOR8ArrayChannelRunConfigData(const TZOR8ArrayChannelRunConfigData& AData);
    void pHandleZOR8ArraySensorTempletData(const TZOR8ArraySensorTempletSumData& AData);
    void pHandleMeterIDData(const QString& AOrgName);
    void pHandleSampleRateData(const TZOR8SampleRate& AData);
    void pHandleSensorTypeSumData(const TSensorTypeSumData& AData);
    void pHandleExtFuncConfigData(const TExtFuncConfigData& AData);
    void pHandleMeterDisplayConfigData(const TMeterDisplayConfigData& AData);
    void pHandleSensorCalParamModifyEvent(const TSensorCalParamSum& AData);
    void pHandleMeterBattaryLevelEvent(const TMeterBattaryLevel& AData) {
        FMeterControl.MeterBattary = AData;
    }

    // ---- Data map --------------------------------------------------------------------------

    // Adds a list entry of that name with the state image; AItem receives it.
    void pAddMapZOR8CSVFile(const QString& AFileName, int AFileState, QTreeWidgetItem*& AItem);
    // Changes the state image of the entry of that name (the file head keeps its state).
    void pModifyMapZOR8CSVFileState(const QString& AFileName, int AFileState);
    // The data map; nullptr after pExit.
    TZOR8CSVFileHeadList* ZOR8CSVFileHeadList() const { return fFiles(); }
    // The meter's recordings; the frame makes its own unless one is given (a meter's session
    // owns it then). The frame lists them and shows what changes.
    void SetRecordings(TMeterRecordings* ARecordings);
    TMeterRecordings* Recordings() const { return FRecordings; }

    // ---- Actions ---------------------------------------------------------------------------

    void pOnActionOpenExecute();
    void pOnActionSaveExecute();
    void pOnActionSaveAsExecute();
    void pOnActionSaveAllExecute();
    void pOnActionNewExecute() {}
    // 1 curves, 2 grid, 3 digits.
    void pSetScreenShowMode(int AMode);
    void pResetChannelColor(const TChanelColorDef& AColor);
    void pReplaceForm();

    // Saves every file that is being recorded or not saved yet (a running recording is ended
    // first) as the automatic save does, each with a line; a file cut short is passed over, with
    // a line. Returns the names written. Called before the page goes away.
    QStringList fSaveUnsavedFiles();
    bool fHasUnsavedFiles() const;

    // ---- Files downloaded from the meter's card ----
    // The data map as the download fills it: a file arrives as its head (listed as read from the
    // meter), then its rows; at its end a whole file is written to Data/<name>.csv when
    // automatic saving is on, and a file cut short stays listed as incomplete. A download of a
    // file listed as incomplete replaces it.
    TSDDownloadChain::TTarget fDownloadTarget();
    bool fHasDataMapFile(const QString& AName) const;
    // A file cut short (a download, or an append whose read of the meter's groups stopped before
    // its end): listed in red with what it holds, never written under its own name by an
    // automatic save; saved by the user as <name>_incomplete.csv.
    bool fIsIncompleteFile(const QString& AName) const;
    void pAddDownloadedFile(const QString& AName, const TZOR8CSVFileHead& AHead);
    void pAddDownloadedRows(const QString& AName, std::vector<TZOR8csvRunData>&& ARows);
    void pEndDownloadedFile(const QString& AName, bool AComplete, int32_t AGroups, int32_t ATotal);

    // Opens a CSV file into the data map (the open action without its dialog); false when it
    // could not be read or is listed already.
    bool pAddZOR8CSVFile(const QString& AFilePath);
    // Shows a data-map file in the views (what selecting its entry does).
    void pSelectDataMapFile(const QString& AFileName);
    // The delete entry of the list's pop-up menu, for the selected entry.
    void pDeleteSelectedFile();

    // Converts one sample group for the views (AShow) and the data file (ARow) by the meter's
    // channel configuration and the file's limits.
    void pSetShowData(const TZOR8SendRealData& AData, const TZOR8CSVFileHead& AHead,
                      TZOR8RealDataGroupForShow& AShow, TZOR8csvRunData& ARow) const;

    // Progress of the read of a running recording's groups from the meter's card.
    using TAddToFileProgress = TAppendProgress;
    // Request of stored groups of a card file (SD_GET_FILE_DATA), as it goes on the wire.
    struct [[gnu::packed]] TSDFileReadRequest {
        char FileName[15];
        int32_t BeginPointer;  // byte offset in the card file
        uint32_t ReadBytes;
    };
    static_assert(sizeof(TSDFileReadRequest) == 23);
    const TAddToFileProgress& ThisAddToFileData() const;
    // Every read of the append is sent again when no reply came within this time
    // (APPEND_READ_TIMEOUT_MS; tests shorten it), at most APPEND_READ_MAX_RESENDS times; then
    // the append ends.
    void SetAppendReadTimeout(int AMilliseconds);
    static constexpr int APPEND_READ_TIMEOUT_MS = TRecordingAppendChain::READ_TIMEOUT_MS;
    static constexpr int APPEND_READ_MAX_RESENDS = TRecordingAppendChain::READ_MAX_RESENDS;
    // The exchange of the append; the frame makes its own unless one is given (a meter's session
    // owns it then). The frame answers its requests, takes its groups and shows its lines.
    void SetAppendChain(TRecordingAppendChain* AChain);
    TRecordingAppendChain* AppendChain() const { return FAppendChain; }
    // True while a read of the append waits for its reply.
    bool fIsAppendReadPending() const;

    // ---- State (read by tests and the service layer) ---------------------------------------

    int FirstCheckStep() const { return FFirstCheck ? FFirstCheck->Step() : 0; }
    int AcquisionHandleMode() const { return FAcquisionHandleMode; }
    QString SelectedFileName() const { return FSelectedFileName; }
    QString CurrentMeterFileName() const { return FCurrentMeterFileName; }
    const TZOR8CSVFileHead& ThisZOR8Data() const { return FThisZOR8Data; }
    const TSensorCalibrationData& SensorCalibrationData() const { return FSensorCalibrationData; }
    // Interval of the first-check timer (1000 ms); tests shorten it.
    void SetFirstCheckInterval(int AMilliseconds);
    int FirstCheckInterval() const;
    // Times the ready push is sent again without an acknowledgement before the check gives up.
    static constexpr int FIRST_CHECK_MAX_REPEATS = TMeterFirstCheck::MAX_REPEATS;
    // The first check of the meter; the frame makes its own unless one is given (a meter's
    // session owns it then). The frame answers its requests, hands it the meter's answers and
    // starts the append it decides.
    void SetFirstCheck(TMeterFirstCheck* ACheck);
    TMeterFirstCheck* FirstCheck() const { return FFirstCheck; }

    TFrameZOR8RunDataLine* LineView() const { return FrameZOR8RunDataLine1; }
    TFrameZOR8RunDataDigit* DigitView() const { return FrameZOR8RunDataDigit1; }
    TFrameZOR8RunDataGrid* GridView() const { return FrameZOR8RunDataGrid1; }

    // Components.
    QTabWidget* pcRunData = nullptr;
    QWidget* TabSheetLine = nullptr;
    QWidget* TabSheetRealData = nullptr;
    QWidget* TabSheetGrid = nullptr;
    QWidget* TabSheetBase = nullptr;
    QWidget* PanelSensorCalibration = nullptr;
    QLabel* LabelReferenceCh = nullptr;
    QLabel* LabelCalibrationCh = nullptr;
    QLabel* LabelCalculatedCh = nullptr;
    QComboBox* cbbReferenceCh = nullptr;
    QComboBox* cbbCalibrationCh = nullptr;
    QComboBox* cbbCalculatedCh = nullptr;
    QPushButton* BtnCalibrationKs = nullptr;
    QLineEdit* EditCalibrationKs = nullptr;
    QCheckBox* cbCalculatedLine = nullptr;
    QPushButton* BtnShowCalculatedLine = nullptr;
    QWidget* PanelProcessBar = nullptr;
    QProgressBar* GaugeRealData = nullptr;
    QWidget* PanelFileBaseData = nullptr;
    QLabel* LabelCSVMeter = nullptr;
    QLabel* PanelCSVMeter = nullptr;
    QLabel* LabelCSVStartMode = nullptr;
    QLabel* PanelCSVStartMode = nullptr;
    QLabel* LabelCSVStopMode = nullptr;
    QLabel* PanelCSVStopMode = nullptr;
    QWidget* PanelRealDataState = nullptr;
    QLabel* LabelDataNumber = nullptr;
    QLabel* PanelRealDataNumber = nullptr;
    QLabel* LabelDataSource = nullptr;
    QLabel* PanelDataSource = nullptr;
    QPushButton* BtnGPS = nullptr;
    QPointer<QTimer> TimerForMeterInit;  // the first check's

    // Component handlers.
    void TimerForMeterInitTimer();
    void TimerForAppendReadTimer();
    void BtnCalibrationKsClick();
    void BtnShowCalculatedLineClick();
    void BtnGPSClick();

private:
    // The session listened to.
    QPointer<QObject> FSession;
    // The frame's own recordings and exchanges, used while it holds none of a session.
    TMeterFirstCheck* FOwnFirstCheck = nullptr;
    TMeterRecordings* FOwnRecordings = nullptr;
    TRecordingAppendChain* FOwnAppendChain = nullptr;
    // The recordings and exchanges of ASession when it lends them; the frame's own otherwise.
    void pHoldObjectsOf(TMeterSession* ASession);
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText) const;
    bool fIsZOR8Meter() const;
    void pUpdateActionState();
    void pRaiseActionRequest(int AActionID, bool AEnabled) const;
    void pRaiseRunStateRequest() const;

    // The time zone record to send when the meter's differs from the PC's; empty otherwise.
    QByteArray fUTCToSynchronise();
    void pOnFirstCheckFinished();
    // How the chains of the frame reach the meter: the frame layer's senders.
    TChainSendFunc fChainSender();

    // Head of a recording that starts now, from the meter's state (also for the append).
    void pMakeMeterFileHead(TZOR8CSVFileHead& AHead, const QString& AFileName,
                            uint8_t AFileCreateTypeID) const;
    void pStopCurrentFile(uint8_t AFileEndTypeID, bool AAutoSave);
    void pClearViews();
    // Back to the meter's layout in every view (a file may have been on show), then a new
    // recording file of that name, listed and selected.
    TZOR8CSVFileHead& fOpenRecordingFile(const QString& AFileName, uint8_t AFileCreateTypeID);
    void pStartAppend();
    void pStopAppendRead();
    // The running recording is described: its file opens with what the meter says of it.
    void pOpenAppendFile(const TAddToSDFileInfo& AInfo);
    // One group read back by the append: into the file's rows and every view; false when the
    // recording's file is gone.
    bool fMergeAppendGroup(const TZOR8SendRealData& AGroup);
    void pOnAppendFinished();
    void pEndAppend();
    // The description never came: the samples from now on go to a file of the PC's naming.
    void pOpenFallbackRecording();
    void pShowBaseData();
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    void pShowZOR8CSVData(const QString& AFileName, const TZOR8CSVFileHead& AHead);
    void pFillFileData(const TZOR8CSVFileHead& AHead);
    void pSetProgress(int AValue, int AMaximum);

    QTreeWidgetItem* fFindDataMapItem(const QString& AFileName) const;
    QTreeWidgetItem* fSelectedDataMapItem() const;
    static int fItemImageIndex(const QTreeWidgetItem* AItem);
    static void pSetItemImageIndex(QTreeWidgetItem* AItem, int AImageIndex);
    void pSelectItemQuietly(QTreeWidgetItem* AItem);
    void DataMapSelectItem();
    void DataMapContextMenu(const QPoint& APos);

    // Writes the file of data-map entry AName as the automatic save does (TMeterRecordings).
    bool fSaveFileAsAuto(const QString& AName, TZOR8CSVFileHead& AHead, QString* APath = nullptr);
    // The list entry of AName shows whether its file is cut short.
    void pShowIncompleteMark(const QString& AName);
    TZOR8CSVFileHeadList* fFiles() const { return FRecordings ? FRecordings->Files() : nullptr; }
    // Lists AName as holding AGroups of ATotal groups (ATotal 0: not known).
    // ARecorded: the entry holds samples this program recorded live (an append cut short, a
    // recording whose description never came); the automatic saves write it under the marked
    // name, so that no live sample is lost. A download cut short is left to the user: the card
    // holds it whole.
    void pMarkIncomplete(const QString& AName, int32_t AGroups, int32_t ATotal,
                         bool ARecorded = false);
    // The append stopped before it had every group of the recording.
    void pMarkAppendIncomplete();
    // A download may not replace this entry (whole, or the recording that runs).
    bool fDownloadKeeps(const QString& AName) const;
    // Message box text in the current language (1 Chinese, 2 English, 3 French); false when the
    // page was closed while the box was up.
    bool pShowMessage(const QString& AZh, const QString& AEn, const QString& AFr);
    // The user saved incomplete file AName at APath: what it holds, and where it went.
    bool pShowIncompleteSaved(const QString& AName, const QString& APath);
    // The first check and the append stopped, the data-map list emptied, the file names and
    // saved paths forgotten, no acquisition; the data map itself is the caller's.
    void pStopFileWork();
    // Everything of the meter's files let go; the views cleared.
    void pReleaseFiles();
    QString fSensorTypeNameOf(uint8_t ATypeID) const;
    // Default display unit class of a sensor type in the meter's table; AFallback when none.
    uint8_t fTableUnitClass(uint8_t ASensorTypeID, uint8_t AFallback) const;
    bool fTakeCalibrationChannels();
    bool fComputeSensorKs(bool AReport);

    QPointer<TMeterFirstCheck> FFirstCheck;
    bool FFirstCheckDone = false;
    bool FIsInited = false;
    int FAcquisionHandleMode = 0;
    TMeterControl FMeterControl;
    TSensorCalibrationData FSensorCalibrationData;
    QString FSelectedFileName;
    QString FCurrentMeterFileName;
    QPointer<TMeterRecordings> FRecordings;
    TZOR8CSVFileHead FThisZOR8Data;
    int FBeginPtr = 0;
    int FEndPtr = 0;
    QPointer<TRecordingAppendChain> FAppendChain;
    TShowMsgEvent FOnShowDebugMsg;
    TUSLActionRequest FUSLActionRequest;
    TUSLMeterRunStateRequest FUSLMeterRunStateRequest;
    QTreeWidget* FParentListViewDataMap = nullptr;
    QMenu* FPopupMenu = nullptr;
    QAction* FNDelete = nullptr;
    TCommHandle* FCommHandle = nullptr;

    TFrameZOR8RunDataLine* FrameZOR8RunDataLine1 = nullptr;
    TFrameZOR8RunDataDigit* FrameZOR8RunDataDigit1 = nullptr;
    TFrameZOR8RunDataGrid* FrameZOR8RunDataGrid1 = nullptr;

    // Reused for every live sample, so that the intake allocates as little as it can.
    TZOR8RealDataGroupForShow FLiveShow;
    TZOR8csvRunData FLiveRow;
    TZOR8RealDataGroupForShow FAppendShow;
    TZOR8csvRunData FAppendRow;
};
