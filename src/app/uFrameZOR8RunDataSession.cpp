// How the run-data frame follows its meter's session: each signal reaches the part of the page
// that shows it. The session runs the meter; the page only shows.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <climits>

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
    connect(ASession, &TMeterSession::appendProgressed, this,
            &TFrameZOR8RunData::pOnAppendProgressed);
    connect(ASession, &TMeterSession::appendEnded, this, &TFrameZOR8RunData::pOnAppendEnded);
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
    // Back to the meter's layout in every view (a file may have been on show), then the new
    // file, listed and selected.
    FViews.pSetMeterControl();
    FViews.pClearRunData();
    FViews.pShowBaseData();
    FDisplay->PanelFileBaseData->hide();
    // The views read the recording's samples from its own store.
    if (const TZOR8CSVFileHead* head = FRecordings ? FRecordings->Live().File() : nullptr)
        FViews.pShowLiveStore(*head);
    QTreeWidgetItem* item = FDataMap.fFind(AName);
    if (item)
        TDataMapList::pSetImageIndex(item, FileState_REAL_DATA);
    else
        pAddMapZOR8CSVFile(AName, FileState_REAL_DATA, item);
    if (item) {
        FDataMap.pSelectQuietly(item);
        if (FDataMap.List()->isVisible()) FDataMap.List()->setFocus();
    }
    FDisplay->PanelDataSource->setText(AName);
    FDisplay->PanelRealDataNumber->setText(QStringLiteral("0"));
}

void TFrameZOR8RunData::pOnFileClosed(const QString& AName) {
    FSelectedFileName = AName;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pOnRecordingStarted() {
    pShowRecordingPosition();
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pShowRecordingPosition() {
    const TZOR8CSVFileHead* head = FRecordings ? FRecordings->Live().File() : nullptr;
    FDisplay->BtnGPS->setVisible(head && head->GPSDataIsValid == 1);
}

void TFrameZOR8RunData::pShowSampleCount() {
    if (const TZOR8CSVFileHead* head = FRecordings->Live().File())
        FDisplay->PanelRealDataNumber->setText(QString::number(head->csvData->Count()));
}

void TFrameZOR8RunData::pOnPositionTaken() {
    pShowRecordingPosition();
}

// ---------------------------------------------------------------------------------------------
// The append

void TFrameZOR8RunData::pOnAppendDescribed(const TAddToSDFileInfo& AInfo) {
    pShowRecordingPosition();
    FViews.pReadBackDescribed(AInfo);
    const uint64_t total = uint64_t(AInfo.FileGroupNumber) + AInfo.BuffGroupNumber;
    if (total > 100) {
        FDisplay->GaugeRealData->setMaximum(static_cast<int>(std::min<uint64_t>(total, INT32_MAX)));
        FDisplay->GaugeRealData->setValue(0);
        FDisplay->PanelProcessBar->show();
    }
}

void TFrameZOR8RunData::pOnAppendProgressed() {
    if (!FSession) return;
    if (const TZOR8CSVFileHead* head = FRecordings->Live().File())
        FDisplay->PanelRealDataNumber->setText(QString::number(head->csvData->Count()));
    FDisplay->GaugeRealData->setValue(std::min(FSession->AppendChain()->AppendProgress().RecordCount,
                                     FDisplay->GaugeRealData->maximum()));
}

void TFrameZOR8RunData::pOnAppendEnded() {
    FViews.pReadBackEnded();
    FDisplay->PanelProcessBar->hide();
}
