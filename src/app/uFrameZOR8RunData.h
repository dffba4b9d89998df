#pragma once
// The working area of one page, in three layers: what it shows (TFrameZOR8RunDataViews), its
// files and the user's file actions (TFrameZOR8RunDataFiles), and here the meter: its events,
// the first check of a newly added meter, the start, intake and stop of a recording (the
// recording itself is the meter's recordings' TLiveRecording), the append of a running
// recording, and which actions the main window offers. Main thread only.

#include <QDateTime>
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
#include "uDataMapList.h"
#include "uFrameZOR8RunDataFiles.h"
#include "uMeterActions.h"
#include "uMeterControl.h"
#include "uMeterEvents.h"
#include "uMeterFirstCheck.h"
#include "uMeterRecordings.h"
#include "uRecordingAppendChain.h"
#include "uSDFileDef.h"
#include "uSensorCalibrationDef.h"
#include "uZOR8DownLoadChain.h"

class QTimer;
class QTreeWidgetItem;
class TCommHandle;
class TMeterSession;

class TFrameZOR8RunData : public TFrameZOR8RunDataFiles {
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
    // The meter's one record: the one the meter list holds while the page listens to the
    // session of a listed meter, which alone writes it; otherwise the page's own (the CSV page,
    // a page tested alone, the last record seen of a meter no longer listed).
    const TMeterControl& MeterControl() const;
    QString CommID() const { return MeterControl().CommID; }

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
    void pHandleMeterBattaryLevelEvent(const TMeterBattaryLevel& AData);

    // ---- Actions ---------------------------------------------------------------------------

    void pResetChannelColor(const TChanelColorDef& AColor);
    void pReplaceForm();

    // Saves every file that is being recorded or not saved yet (a running recording is ended
    // first) as the automatic save does, each with a line; a file cut short is passed over, with
    // a line. Returns the names written. Called before the page goes away.
    QStringList fSaveUnsavedFiles();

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
    // The exchange of the append (held like the recordings): the frame answers its requests,
    // takes its groups and shows its lines.
    TRecordingAppendChain* AppendChain() const { return FAppendChain; }
    // True while a read of the append waits for its reply.
    bool fIsAppendReadPending() const;

    // ---- State (read by tests and the service layer) ---------------------------------------

    int FirstCheckStep() const { return FFirstCheck ? FFirstCheck->Step() : 0; }
    int AcquisionHandleMode() const { return FAcquisionHandleMode; }
    // Interval of the first-check timer (1000 ms); tests shorten it.
    void SetFirstCheckInterval(int AMilliseconds);
    int FirstCheckInterval() const;
    // Times the ready push is sent again without an acknowledgement before the check gives up.
    static constexpr int FIRST_CHECK_MAX_REPEATS = TMeterFirstCheck::MAX_REPEATS;
    // The first check of the meter (held like the recordings): the frame answers its requests,
    // hands it the meter's answers and starts the append it decides.
    TMeterFirstCheck* FirstCheck() const { return FFirstCheck; }

    QPointer<QTimer> TimerForMeterInit;  // the first check's

    // Component handlers.
    void TimerForMeterInitTimer();
    void TimerForAppendReadTimer();

private:
    // The session listened to.
    QPointer<QObject> FSession;
    // The record the session's list holds; nullptr without one.
    const TMeterControl* fListedRecord() const;
    // The page's own record while it is the one shown; nullptr while the session's is.
    TMeterControl* fOwnRecord();
    // The frame's own recordings and exchanges, used while it holds none of a session.
    TMeterFirstCheck* FOwnFirstCheck = nullptr;
    TMeterRecordings* FOwnRecordings = nullptr;
    TRecordingAppendChain* FOwnAppendChain = nullptr;
    // The recordings and exchanges of ASession when it lends them; the frame's own otherwise.
    void pHoldObjectsOf(TMeterSession* ASession);
    void SetFirstCheck(TMeterFirstCheck* ACheck);
    void SetAppendChain(TRecordingAppendChain* AChain);
    bool fIsZOR8Meter() const;
    void pUpdateActionState();
    void pRaiseActionRequest(int AActionID, bool AEnabled) const override;
    bool fRefusesSelection() const override;
    void pShowMeterInViews() override;
    void pRaiseRunStateRequest() const;

    // The time zone record to send when the meter's differs from the PC's; empty otherwise.
    QByteArray fUTCToSynchronise();
    void pOnFirstCheckFinished();
    // How the chains of the frame reach the meter: the frame layer's senders.
    TChainSendFunc fChainSender();

    void pStopCurrentFile(uint8_t AFileEndTypeID, bool AAutoSave);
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

    // The append stopped before it had every group of the recording.
    void pMarkAppendIncomplete();
    // The first check and the append stopped, the data-map list emptied, the file names and
    // saved paths forgotten, no acquisition; the data map itself is the caller's.
    void pStopFileWork();
    // Everything of the meter's files let go; the views cleared.
    void pReleaseFiles();

    QPointer<TMeterFirstCheck> FFirstCheck;
    bool FFirstCheckDone = false;
    bool FIsInited = false;
    int FAcquisionHandleMode = 0;
    // The last record the page was given, taken again from the list when it stops listening.
    TMeterControl FMeterControl;
    QPointer<TRecordingAppendChain> FAppendChain;
    TUSLActionRequest FUSLActionRequest;
    TUSLMeterRunStateRequest FUSLMeterRunStateRequest;
    TCommHandle* FCommHandle = nullptr;
};
