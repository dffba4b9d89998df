// How the run-data frame follows its meter's session: each signal reaches the part of the page
// that shows it. The session runs the meter; the page only shows.
#include <QTreeWidget>

#include "uFrameZOR8RunData.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uRecordingAppendChain.h"

// Lifetime: the session owns the meter's files and exchanges, and either side may go first. The
// page reaches them only through the session it listens to; when the session closes (emitted
// while they still live) the page keeps the record it last showed and works on files of its own.
void TFrameZOR8RunData::pListen(TMeterSession* ASession) {
    if (FSession == ASession) return;
    pForgetSession();
    FSession = ASession;
    if (!ASession) {
        SetRecordings(fOwnFiles());
        return;
    }
    SetRecordings(ASession->Recordings());
    pListSessionFiles();
    connect(ASession, &TMeterSession::closing, this, [this] {
        pForgetSession();
        SetRecordings(fOwnFiles());
    });
    // A record the meter reshaped is shown as the session keeps it.
    connect(ASession, &TMeterSession::recordChanged, this, &TFrameZOR8RunData::pShowMeterRecord);
    connect(ASession, &TMeterSession::fileOpened, this, &TFrameZOR8RunData::pOnFileOpened);
    connect(ASession, &TMeterSession::fileClosed, this, &TFrameZOR8RunData::pOnFileClosed);
    connect(ASession, &TMeterSession::recordingStarted, this,
            &TFrameZOR8RunData::pOnRecordingStarted);
    // Samples go straight to the views; the page shows the count after them.
    connect(ASession, &TMeterSession::sampleTaken, &FViews, &TRunDataViewList::pHandleZOR8RealData);
    connect(ASession, &TMeterSession::sampleTaken, this, &TFrameZOR8RunData::pShowSampleCount);
    connect(ASession, &TMeterSession::appendDescribed, this,
            &TFrameZOR8RunData::pOnAppendDescribed);
    connect(ASession, &TMeterSession::groupMerged, &FViews, &TRunDataViewList::pHandleZOR8BufData);
    connect(ASession, &TMeterSession::recordPushed, &FViews, &TRunDataViewList::pRecordPushed);
    connect(ASession, &TMeterSession::appendProgressed, this,
            &TFrameZOR8RunData::pOnAppendProgressed);
    connect(ASession, &TMeterSession::appendEnded, this, &TFrameZOR8RunData::pOnAppendEnded);
    connect(ASession, &TMeterSession::fileRowsChanged, this,
            &TFrameZOR8RunData::pOnFileRowsChanged);
    connect(ASession, &TMeterSession::fileRenamed, this, &TFrameZOR8RunData::pOnFileRenamed);
    connect(ASession, &TMeterSession::positionTaken, this, &TFrameZOR8RunData::pOnPositionTaken);
    connect(ASession, &TMeterSession::meterStateChanged, this, [this] {
        pRaiseRunStateRequest();
        pUpdateActionState();
    });
    connect(ASession, &TMeterSession::runStateChanged, this,
            &TFrameZOR8RunData::pRaiseRunStateRequest);
}

void TFrameZOR8RunData::pForgetSession() {
    if (!FSession) return;
    // The page keeps showing what the record last held.
    if (const TMeterControl* listed = fListedRecord()) FMeterControl = *listed;
    disconnect(FSession, nullptr, this, nullptr);
    disconnect(FSession, nullptr, &FViews, nullptr);
    FSession = nullptr;
    FDataMap.pClear();
    FSelectedFileName.clear();
}

void TFrameZOR8RunData::pListSessionFiles() {
    const TMeterRecordings::TFileMap* files = FRecordings ? FRecordings->Files() : nullptr;
    if (!files) return;
    for (const auto& [name, head] : *files) {
        if (!FDataMap.fFind(name)) FDataMap.fAdd(name, head.FileState);
        pShowIncompleteMark(name);
    }
}

// ---------------------------------------------------------------------------------------------
// The recording

void TFrameZOR8RunData::pOnFileOpened(const QString& AName) {
    // The views on the new recording, and its file listed and selected.
    FDisplay->pShowLiveFile(AName, FRecordings ? FRecordings->Live().File() : nullptr);
    QTreeWidgetItem* item = FDataMap.fFind(AName);
    if (item)
        TDataMapList::pSetImageIndex(item, FileState_REAL_DATA);
    else
        pAddMapZOR8CSVFile(AName, FileState_REAL_DATA, item);
    if (item) {
        FDataMap.pSelectQuietly(item);
        if (FDataMap.List()->isVisible()) FDataMap.List()->setFocus();
    }
}

void TFrameZOR8RunData::pOnFileClosed(const QString& AName) {
    FSelectedFileName = AName;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pOnFileRowsChanged(const QString& AName) {
    // Samples a stopped recording lacked came: the file shown is shown anew.
    if (AName != FSelectedFileName || fIsRecording() || !fFiles()) return;
    const auto it = fFiles()->find(AName);
    if (it != fFiles()->end()) FDisplay->pShowZOR8CSVData(it->first, it->second);
}

void TFrameZOR8RunData::pOnFileRenamed(const QString& AFrom, const QString& ATo) {
    if (FSelectedFileName == AFrom) FSelectedFileName = ATo;
    QTreeWidgetItem* item = FDataMap.fFind(AFrom);
    if (!item || !fFiles()) return;
    item->setText(0, ATo);
    // Its state may have been told under the new name before the entry had it.
    if (const auto it = fFiles()->find(ATo); it != fFiles()->end())
        TDataMapList::pSetImageIndex(item, it->second.FileState);
    FDataMap.pShowIncomplete(ATo, FRecordings->IncompleteText(ATo));
}

void TFrameZOR8RunData::pOnRecordingStarted() {
    pShowRecordingPosition();
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pShowRecordingPosition() {
    FDisplay->pShowPosition(FRecordings ? FRecordings->Live().File() : nullptr);
}

void TFrameZOR8RunData::pShowSampleCount() {
    FDisplay->pShowSampleCount(FRecordings->Live().File());
}

void TFrameZOR8RunData::pOnPositionTaken() {
    pShowRecordingPosition();
}

// ---------------------------------------------------------------------------------------------
// The append

void TFrameZOR8RunData::pOnAppendDescribed(const TAddToSDFileInfo& AInfo) {
    pShowRecordingPosition();
    FDisplay->pShowReadBack(AInfo);
}

void TFrameZOR8RunData::pOnAppendProgressed() {
    if (!FSession) return;
    FDisplay->pShowSampleCount(FRecordings->Live().File());
    FDisplay->pShowReadBackProgress(FSession->AppendChain()->AppendProgress().RecordCount);
}

void TFrameZOR8RunData::pOnAppendEnded() {
    FDisplay->pEndReadBack();
}
