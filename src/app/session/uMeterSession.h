#pragma once
// The session of one connected meter, below its page and free of widgets. Every event of the
// meter arrives here; the session keeps the meter's record, runs what the meter does (its live
// recording, the first check of a new meter and the append of the recording it was already
// running) and says through its signals what happened. The page shows that and asks the session
// for what the user wants. The record is the meter list's entry of the meter, whose mirror (the
// meter's blocks) and PC values the session alone writes (uMeterControl.h): every block enters
// as the meter sent it or as a write accepted it, unchanged, and nothing is derived into it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "uAcceptedBlocks.h"
#include "uAppStateGate.h"
#include "uBaseUnit.h"
#include "uCommonSensorFunc.h"
#include "uMeterEvents.h"
#include "uReplyChannel.h"
#include "uRequestChain.h"

class TCommHandle;
class TMeterFirstCheck;
class TMeterRecordings;
class QTimer;
class TRecordingAppendChain;
class TRunStateCheck;
class TSampleGapFetch;

class TMeterSession : public TBaseUnit, public IMeterEvents {
    Q_OBJECT
public:
    // AList: the meter list holding the record (not owned).
    TMeterSession(const QString& ACommID, TMeterControlList* AList, QObject* AParent = nullptr);
    ~TMeterSession() override;

    const QString& CommID() const { return FCommID; }
    void SetMeterControlList(TMeterControlList* AList) { FList = AList; }
    // The frame layer the session's requests go through; nothing is sent without one.
    void SetCommHandle(TCommHandle* ACommHandle) { FCommHandle = ACommHandle; }
    TCommHandle* CommHandle() const { return FCommHandle; }
    // Where the meter's frames come after the dispatcher (the business logic's reply channel): the
    // notices of the host's state learn there that the meter answered.
    void SetReplyChannel(TReplyChannel* AChannel);
    // One notice of the host's state at a time on this meter, whoever sends it: the first check,
    // the setup dialog, the exit notice (uAppStateGate.h).
    TAppStateGate* AppStateGate() const { return FAppStateGate; }
    // How long the exit notice waits for the answer of one in flight, at most.
    int FExitWaitMs = 3000;
    // Appends in a row whose description never came before the samples go to a file of the
    // program's naming.
    static constexpr int MAX_UNDESCRIBED_APPENDS = 3;
    // True while a window of the meter listens to its replies (the stored files): a card reply
    // the append did not ask for is that window's, and is not the append's to report.
    void SetDialogOpen(std::function<bool()> AOpen) { FDialogOpen = std::move(AOpen); }

    // ---- The record ----
    // The meter's record; false (and AMeter left alone) while the list does not hold it.
    bool fRecord(TMeterControl& AMeter) const;
    // The listed record itself; nullptr while the list does not hold it. Read it at once: the
    // entry goes when the meter is removed.
    const TMeterControl* fStored() const;
    // The display colours of the meter's channels (the service layer's).
    void pSetChannelColor(const TChanelColorDef& AColor);

    // ---- What the meter does ----
    // The meter's recordings (its data map) and its two exchanges, made with the session and
    // gone with it.
    TMeterRecordings* Recordings() const { return FRecordings; }
    TRecordingAppendChain* AppendChain() const { return FAppendChain; }
    // Reads the samples a recording lacks back from the meter's card.
    TSampleGapFetch* GapFetch() const { return FGapFetch; }
    TMeterFirstCheck* FirstCheck() const { return FFirstCheck; }
    // 0 nothing runs, 1 the live recording (or a recording at high speed, without a file),
    // 2 the running recording is being appended from the meter.
    int AcquisionHandleMode() const { return FAcquisionHandleMode; }
    // A recording runs and its file is in the data map.
    bool fIsRecording() const;
    // The file being recorded live or appended; empty when none.
    QString CurrentFileName() const;
    // 1 while the time zone is set, 2 while the ready push waits, 0 outside the check.
    int FirstCheckStep() const;

    // Starts the first check of the newly added meter; a meter whose check already ran (or
    // runs) is left as it is.
    void pFirstCheck();
    // The meter's data map, empty, when it has none.
    void pOpenFiles();
    // Ends a recording that runs (its file kept as the automatic save keeps it) and saves every
    // file not saved yet, each with a line; a file cut short is passed over. The names written.
    QStringList fSaveUnsavedFiles();
    // The files that could not be saved, out of the data map into the program's keeping
    // (uSaveFailures.h), each with a red line.
    void pKeepUnsavedFiles();
    // Every file saved first, then let go with the first check and the append: what the meter
    // was doing starts afresh, its check included. Nothing is sent.
    void pReleaseFiles();
    // As pReleaseFiles, and the meter is told that the PC leaves.
    void pExit();

    // ---- IMeterEvents ----
    void pSampleArrived(const TZOR8SendRealData& AData) override;
    void pRecordingStarted(const TMeterStartData& AData) override;
    void pRecordingEnded(const TMeterStopData& AData) override;
    void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) override;
    void pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) override;
    void pSensorTypesRead(const TSensorTypeSumData& AData) override;
    void pRecordPushed(const TPushedRecord& ARecord) override;

    // A write accepted the block ACmd (AFrom holds it, as the meter holds it now): the record
    // takes it by its row (uAcceptedBlocks.h), unchanged, and says so as that row tells. A meter
    // the list does not hold changes nothing and is told nothing.
    void pBlockAccepted(uint8_t ACmd, const TMeterMirror& AFrom);
    // The same for a name or a sampling interval the service layer hands over. The name is kept
    // as the record keeps it (19 bytes and a closing zero).
    void pMeterNameAcknowledged(const QString& AName);
    void pSampleRateAcknowledged(const TZOR8SampleRate& AData);

signals:
    // A live sample arrived.
    void sampleAdded(const TZOR8SendRealData& AData);
    // It went into the recording's file: AShow is what the views show of it.
    void sampleTaken(const TZOR8SendRealData& AData, const TZOR8RealDataGroupForShow& AShow);
    // A start the session took (not the same start told twice), after its file opened.
    void recordingStarted(const TMeterStartData& AData);
    // The meter ended its recording.
    void recordingEnded(const TMeterStopData& AData);
    // A recording's file opened in the data map (live, appended, or one whose description never
    // came), and the recording that ended (by the meter, by a new start, before the meter or
    // its page went): nothing runs now.
    void fileOpened(const QString& AName);
    void fileClosed(const QString& AName);
    // The running recording was described: its groups are read back from the meter.
    void appendDescribed(const TAddToSDFileInfo& AInfo);
    // One group read back went into the file: AShow is what the views show of it.
    void groupMerged(const TZOR8SendRealData& AGroup, const TZOR8RealDataGroupForShow& AShow);
    // More of the recording was read back.
    void appendProgressed();
    // Rows of a file that no recording runs into now came (samples it lacked, read back).
    void fileRowsChanged(const QString& AName);
    // The stopped recording AFrom is the meter's file ATo (the line changed the name its start
    // carried): its entry is ATo's now.
    void fileRenamed(const QString& AFrom, const QString& ATo);
    // The append ended (whole, cut short, or never described).
    void appendEnded();
    // The record was reshaped by a block the meter sent: the page takes it whole.
    void recordChanged(const TMeterControl& AMeter);
    void recordPushed(const TPushedRecord& ARecord);
    // One accepted value, as the record now holds it.
    void meterNameChanged(const QString& AName);
    void sampleRateChanged(const TZOR8SampleRate& AData);
    void sensorCalParamsChanged(const TSensorCalParamSum& AData);
    // A sample found the record not acquiring: the record now says it acquires.
    void runStateChanged();
    // The meter pushed a state of another run mode or run state.
    void meterStateChanged();
    // A GPS position reached the recording's file.
    void positionTaken();
    // From the destructor, while the recordings and exchanges still live.
    void closing();

private:
    // The listed record's mirror, changed in place by AChange (no copy of the whole record); the
    // record, or nullptr and nothing changed when the list does not hold it.
    template <class TChange>
    const TMeterControl* fChangeMirror(TChange&& AChange);
    // A block the views take with the whole record (AField), kept as it came.
    template <class T>
    void pKeepReshaping(T TMeterMirror::*AField, const T& AData);
    // The record the recording reads: the listed one, else an empty one.
    const TMeterControl& fRecordOrEmpty() const;
    // What the page takes whole: a copy, so that a listener that changes the list holds its own.
    void pRaiseRecordChanged(const TMeterControl& AStored);
    // The acquisition state of the listed record moved from AFrom to ATo (a record in another
    // state keeps it); logged under ATag.
    void pMoveRunState(uint8_t AFrom, uint8_t ATo, const QString& ATag, const QString& AText);
    // How the exchanges reach the meter: the frame layer's senders.
    TChainSendFunc fChainSender();
    // The frame layer set, else the program's.
    TCommHandle* fCommHandle() const;
    void pBindFirstCheck();
    void pBindAppendChain();

    // ---- Recording (uMeterSessionRecording.cpp) ----
    void pOpenLiveRecording(const TMeterStartData& AData, const QString& AName);
    void pEndLiveRecording(const TMeterStopData& AData);
    // ANameChecked: which card file holds it is being checked; what it lacks is read back, and
    // it is saved, once that is known.
    void pStopCurrentFile(uint8_t AFileEndTypeID, bool AAutoSave, bool ANameChecked = false);
    // What the session does with a record the meter pushed or reported, besides keeping it.
    void pTakePushed(const TPushedRecord& ARecord);
    void pTakePosition(const TMeterGPSData& AData);
    // The time zone record to send when the meter's differs from the PC's; empty otherwise.
    QByteArray fUTCToSynchronise();
    void pOnFirstCheckFinished();
    // ---- The append (uMeterSessionAppend.cpp) ----
    void pStartAppend();
    void pStopAppend();
    void pTakeAppendReply(const TAddToMeterReturnData& AData);
    void pTakeCardReply(const TSDFileRealDataResult& AData);
    void pOpenAppendFile(const TAddToSDFileInfo& AInfo);
    bool fMergeAppendGroup(const TZOR8SendRealData& AGroup);
    void pOnAppendFinished();
    void pEndAppend();
    // The description never came: the samples from now on go to a file of the PC's naming.
    void pOpenFallbackRecording();
    // The append stopped before it had every group of the recording.
    void pMarkAppendIncomplete();
    // ---- Samples lost on the line (uMeterSessionGaps.cpp) ----
    void pBindGapFetch();
    // Where the live recording's samples are on the meter's card: its file's name as the meter
    // gave it (none: the lost samples cannot be read back), and the first sample index it holds
    // when that is known.
    void pSetCardFile(const char (&AName)[15], std::optional<uint32_t> AFirst);
    // The card file of the stopped recording AName ends before sample AEnd.
    void pCardFileEnds(const QString& AName, uint32_t AEnd);
    // A live sample came after samples the recording never got: they are read back.
    void pOnSamplesLost();
    // The meter's count at the stop: samples after the last one that came are lacking too.
    void pNoteLostTail(const TMeterStopData& AData);
    // A recording's file on the card: its raw name, the length of its groups (0: not known) and
    // the sample index it begins with when that is known.
    struct TCardFile {
        QByteArray Raw;
        uint8_t Length = 0;
        std::optional<uint32_t> First;
    };
    // The live recording's.
    TCardFile fLiveCardFile() const;
    // The recording AName stops: what it lacks is read back now that its card file is whole.
    // True when its automatic save waits for that.
    bool fFetchGapsAtStop(const QString& AName);
    bool fFetchGapsAtStop(const QString& AName, const TCardFile& ACard);
    void pWantGapFetch(const QString& AName, bool AStopped);
    void pFetchFromCard(const QString& AName, const TCardFile& ACard, bool AStopped);
    // The automatic save of the stopped recording AName that waited (FSaveAfterFetch).
    void pSaveStopped(const QString& AName);
    // The stop names another card file than the live recording's: the card is asked which of
    // the two it holds. True when it is.
    bool fCheckStopName(const TMeterStopData& AData);
    // The check of the stopped recording AName ended: ARawName is its card file.
    void pOnStopNameChecked(const QString& AName, const QByteArray& ARawName);
    bool fMergeFetchedGroup(const QString& AName, const TZOR8SendRealData& AGroup);
    void pOnGapFetchEnded(const QString& AName);
    // Every read back stops (the meter or its page goes): the files say what they lack.
    void pEndGapFetches();
    // ---- A stop or start the line lost (uMeterSessionRunState.cpp) ----
    void pBindRunStateCheck();
    // A live sample or a start came now.
    void pNoteLive();
    // A live recording runs (not an append, not at high speed without a file).
    bool fRecordingLive() const;
    // The meter's state as it pushed it or as a read reported it (ARead): one that says it no
    // longer records while its recording is open here is checked by a read of the session's own.
    void pTakeRunState(const TZOR8MeterCurrentState& AState, bool ARead);
    // A live recording that heard nothing for a while asks the meter whether it still records.
    void pWatchRecording();
    void pAskRunState();
    void pOnRunStateChecked();
    // The meter stopped the recording and its stop never came: the file ends here, and what
    // the meter recorded after the last sample that came is read from its card.
    void pEndUnseenStop();
    // A live sample while no recording runs (its start was lost): the running recording is
    // appended as a meter found recording is (again, a while after an append that opened none).
    void pOnSampleWithoutRecording(const TZOR8SendRealData& AData);
    // The stop of a recording no file was opened for: the file is opened under the stop's name
    // and every sample it counts is read from the card. False when that cannot be done.
    bool fReadStoppedFromCard(const TMeterStopData& AData);

    QString FCommID;
    TMeterControlList* FList;
    TCommHandle* FCommHandle = nullptr;
    std::function<bool()> FDialogOpen;
    // Children of the session, so that they are destroyed after closing() is emitted.
    TMeterRecordings* const FRecordings;
    TRecordingAppendChain* const FAppendChain;
    TMeterFirstCheck* const FFirstCheck;
    TAppStateGate* const FAppStateGate;
    TSampleGapFetch* const FGapFetch;
    TRunStateCheck* const FRunStateCheck;
    QTimer* const FRunStateWatch;
    // When the last live sample or start came, and when the session last asked the meter's
    // state (the monotonic clock); how many came so far, and before that read went.
    qint64 FLastLiveMs = 0;
    std::optional<qint64> FLastAskMs;
    uint64_t FLiveCount = 0;
    uint64_t FLiveCountAtAsk = 0;
    // The group length of the last live sample, and when an append last began without a
    // recording.
    uint8_t FLastGroupLength = 0;
    std::optional<qint64> FLastAppendTryMs;
    // Appends in a row whose description never came (MAX_UNDESCRIBED_APPENDS).
    int FUndescribedAppends = 0;
    // The live recording's file on the card, and the sample index it begins with.
    QByteArray FCardName;
    std::optional<uint32_t> FCardFirst;
    // Stopped recordings whose automatic save waits for their samples, with the record their
    // groups are converted by (as it was at their stop).
    std::map<QString, std::shared_ptr<const TMeterControl>> FFetchAfterStop;
    std::set<QString> FSaveAfterFetch;
    // Stopped recordings whose card file is being checked: the name and card file of their stop,
    // and their own card file.
    struct TStopNameCheck {
        QString StopName;
        QByteArray StopRaw;
        TCardFile Card;
    };
    std::map<QString, TStopNameCheck> FNameChecks;
    TReplyListener FGateListener;
    int FAcquisionHandleMode = 0;
    bool FFirstCheckDone = false;
};

// The sessions of the connected meters, by CommID: opened when the detection announces a meter
// ready, closed when it leaves the meter list (IMeterSessions), whatever pages show them.
// What a write of a meter accepted goes to that meter's session (IAcceptedBlocks).
class TMeterSessions : public IMeterSessions, public IAcceptedBlocks {
public:
    explicit TMeterSessions(TMeterControlList* AList) : FList(AList) {}
    ~TMeterSessions() override;

    // Also for the sessions open now.
    void SetMeterControlList(TMeterControlList* AList);
    void SetCommHandle(TCommHandle* ACommHandle);
    void SetReplyChannel(TReplyChannel* AChannel);
    void SetOnShowDebugMsg(TShowMsgEvent AEvent) { FOnShowDebugMsg = std::move(AEvent); }
    // Whether a window of a meter listens to its replies (TMeterSession::SetDialogOpen).
    void SetDialogOpen(std::function<bool(const QString& ACommID)> AOpen);
    // Called before a meter's session closes: whoever shows the meter lets it go first.
    void SetOnClosing(std::function<void(const QString& ACommID)> AEvent) {
        FOnClosing = std::move(AEvent);
    }

    // The session of ACommID, made when there is none; nullptr for an empty CommID.
    TMeterSession* fOpen(const QString& ACommID);
    // nullptr when ACommID has none.
    TMeterSession* fFind(const QString& ACommID) const;
    // Its listeners are let go with it.
    void pClose(const QString& ACommID);
    int fCount() const { return int(FSessions.size()); }
    // The sessions open now.
    std::vector<TMeterSession*> fAll() const;

    IMeterEvents* fMeterEvents(const QString& ACommID) override { return fFind(ACommID); }
    void pMeterListed(const QString& ACommID) override { fOpen(ACommID); }
    void pMeterLeft(const QString& ACommID) override { pClose(ACommID); }
    // A meter listed without a session has its record changed all the same, by a session of the
    // moment; then FOnAccepted hears of it.
    void pBlockAccepted(const QString& ACommID, uint8_t ACmd, const TMeterMirror& AFrom) override;
    std::function<void(const QString& ACommID, uint8_t ACmd)> FOnAccepted;

private:
    using TMap = std::map<QString, std::unique_ptr<TMeterSession>>;
    void pTakeOut(TMap::iterator AIt);

    TMeterControlList* FList;
    TCommHandle* FCommHandle = nullptr;
    TReplyChannel* FReplyChannel = nullptr;
    TShowMsgEvent FOnShowDebugMsg;
    std::function<bool(const QString& ACommID)> FDialogOpen;
    std::function<void(const QString& ACommID)> FOnClosing;
    TMap FSessions;
};
