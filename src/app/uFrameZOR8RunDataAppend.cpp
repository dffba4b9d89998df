// Append of a recording that the meter was already running when its page came: the exchange is
// TRecordingAppendChain's; the frame opens the recording's file when it is described, merges the
// groups read back into it and its views, and ends the append as the chain says.

#include <QDateTime>
#include <QProgressBar>
#include <algorithm>
#include <climits>

#include "uAppDataDef.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uFrameZOR8RunData.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uLiveRecording.h"
#include "uMeterDialog.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// Both tags name the reply handlers, so the log shows where a line of the append came from,
// whichever method shows it.
const QString TAG_APPEND = QStringLiteral("ZOR8RunData.pHandleAddToMeterReturnDataEvent");
const QString TAG_APPEND_READ = QStringLiteral("ZOR8RunData.pHandleReadSDFileDataResultEvent");
// Shown whenever a reply reaches the append while its chain does not take it, from either reply
// handler below.
const QString TEXT_NOT_AWAITED = QStringLiteral("追加操作收到的回复不是正在等待的回复,不予理会.");

}  // namespace

// ---------------------------------------------------------------------------------------------
// The chain

void TFrameZOR8RunData::SetAppendChain(TRecordingAppendChain* AChain) {
    // Setting the chain it already holds changes nothing, so its handlers are never connected
    // twice.
    if (FAppendChain == AChain) return;
    // The old chain is stopped, cut from this frame's slots and given an empty target, so its late
    // replies or timer ticks can no longer reach this frame.
    if (FAppendChain) {
        FAppendChain->Stop();
        FAppendChain->disconnect(this);
        FAppendChain->FTarget = {};
    }
    FAppendChain = AChain;
    if (!AChain) return;
    // The target callbacks hold a guarded pointer, not this: once the frame is gone they do
    // nothing, and Group answers false as if the recording's file were gone.
    QPointer<TFrameZOR8RunData> self(this);
    AChain->FTarget.Described = [self](const TAddToSDFileInfo& AInfo) {
        if (self) self->pOpenAppendFile(AInfo);
    };
    AChain->FTarget.Group = [self](const TZOR8SendRealData& AGroup) {
        return self && self->fMergeAppendGroup(AGroup);
    };
    // After merged groups the row count of the live recording's file is shown; without recordings
    // or an open live file nothing changes.
    AChain->FTarget.GroupsMerged = [self] {
        if (!self || !self->FRecordings) return;
        if (const TZOR8CSVFileHead* head = self->FRecordings->Live().File())
            self->PanelRealDataNumber->setText(QString::number(head->csvData->Count()));
    };
    // Every request of the chain goes out through the frame layer's senders, so a frame without a
    // comm handle sends nothing.
    AChain->SetSendFunc(fChainSender());
    // The frame is the context of these connections, so Qt drops them when the frame is destroyed;
    // empty lines are not shown.
    connect(AChain, &TRequestChain::Line, this, [this](uint32_t AColor, const QString& AText) {
        if (!AText.isEmpty()) pShowDebugMsg(static_cast<TColor>(AColor), TAG_APPEND, AText);
    });
    // The value is clamped to the gauge's maximum, which pOpenAppendFile sets only for more than
    // 100 groups; with fewer the gauge keeps its earlier maximum.
    connect(AChain, &TRequestChain::Progress, this, [this] {
        if (!FAppendChain) return;
        GaugeRealData->setValue(
            std::min(FAppendChain->AppendProgress().RecordCount, GaugeRealData->maximum()));
    });
    connect(AChain, &TRequestChain::Finished, this, [this] { pOnAppendFinished(); });
}

// Without a chain a static empty progress is returned, so callers always get a valid reference.
const TFrameZOR8RunData::TAddToFileProgress& TFrameZOR8RunData::ThisAddToFileData() const {
    static const TAddToFileProgress none;
    return FAppendChain ? FAppendChain->AppendProgress() : none;
}

// Applies only to the chain held now; a chain set later by SetAppendChain keeps its own timeout.
void TFrameZOR8RunData::SetAppendReadTimeout(int AMilliseconds) {
    if (FAppendChain) FAppendChain->FTimeoutMs = AMilliseconds;
}

bool TFrameZOR8RunData::fIsAppendReadPending() const {
    return FAppendChain && FAppendChain->IsReadPending();
}

// Mode 2 marks the append; the reply handlers, the timer and pOnAppendFinished all check it. The
// mode is set even when there is no chain to start.
void TFrameZOR8RunData::pStartAppend() {
    FAcquisionHandleMode = 2;
    if (!FAppendChain) return;
    // The meter's ID is set before Start, so the first request already goes to this page's meter.
    FAppendChain->SetCommID(MeterControl().CommID);
    FAppendChain->Start();
}

void TFrameZOR8RunData::pStopAppendRead() {
    if (FAppendChain) FAppendChain->Stop();
}

// Only a running chain counts time; once the frame has left mode 2 the read is stopped instead of
// being sent again.
void TFrameZOR8RunData::TimerForAppendReadTimer() {
    if (!FAppendChain || !FAppendChain->IsRunning()) return;
    if (FAcquisionHandleMode != 2) {
        pStopAppendRead();
        return;
    }
    FAppendChain->ElapseTimer();
}

// Acts only in mode 2, so a Finished after the append ended or fell back changes nothing.
// Incomplete ends like Whole, then marks the file with the groups read so far.
void TFrameZOR8RunData::pOnAppendFinished() {
    if (!FAppendChain || FAcquisionHandleMode != 2) return;
    switch (FAppendChain->Outcome()) {
        case TRecordingAppendChain::TOutcome::NotDescribed:
            pOpenFallbackRecording();
            break;
        case TRecordingAppendChain::TOutcome::Whole:
            pEndAppend();
            break;
        case TRecordingAppendChain::TOutcome::Incomplete:
            pEndAppend();
            pMarkAppendIncomplete();
            break;
        case TRecordingAppendChain::TOutcome::Running:
        case TRecordingAppendChain::TOutcome::Stopped:
            break;
    }
}

// Counts come from the chain's progress, e.g. 40 groups read of 100 marks the file 40/100; without
// an open recording nothing is marked.
void TFrameZOR8RunData::pMarkAppendIncomplete() {
    if (!fIsRecording()) return;
    const TAddToFileProgress& p = ThisAddToFileData();
    pMarkIncomplete(CurrentMeterFileName(), p.RecordCount, p.RecordSum, true);
}

// The grid is sorted once after all groups are merged; mode 1 is the same mode the fallback
// recording takes.
void TFrameZOR8RunData::pEndAppend() {
    pStopAppendRead();
    FrameZOR8RunDataGrid1->pSort();
    FAcquisionHandleMode = 1;
    PanelProcessBar->hide();
}

// The group goes to the line, digit and grid views only after the live recording took it; false
// tells the chain the recording's file is gone.
bool TFrameZOR8RunData::fMergeAppendGroup(const TZOR8SendRealData& AGroup) {
    TLiveRecording* live = FRecordings ? &FRecordings->Live() : nullptr;
    if (!live || !live->MergeGroup(MeterControl(), AGroup)) return false;
    const TZOR8RealDataGroupForShow& show = live->MergedShow();
    FrameZOR8RunDataLine1->pHandleZOR8BufData(AGroup, show);
    FrameZOR8RunDataDigit1->pHandleZOR8BufData(AGroup, show);
    FrameZOR8RunDataGrid1->pHandleZOR8BufData(AGroup, show);
    return true;
}

// The file gets the PC's name and create type 0, and is marked 0 of 0 groups, which
// pShowIncompleteSaved later shows as 0/?.
void TFrameZOR8RunData::pOpenFallbackRecording() {
    const QString name = TLiveRecording::FallbackFileName();
    pShowDebugMsg(clr::Maroon, TAG_APPEND,
                  QStringLiteral("没有收到仪表运行中文件的描述信息,实时数据保存到文件[") + name +
                      QStringLiteral("]."));
    fOpenRecordingFile(name, 0);
    FAcquisionHandleMode = 1;
    PanelProcessBar->hide();
    // Only the groups from now on: the start of the recording is missing.
    pMarkIncomplete(name, 0, 0, true);
}

// ---------------------------------------------------------------------------------------------
// Replies

void TFrameZOR8RunData::pHandleAddToMeterReturnDataEvent(const TAddToMeterReturnData& AData) {
    // Replies outside mode 2, or while the page has no data map, are logged and dropped.
    if (FAcquisionHandleMode != 2 || !fFiles()) {
        pShowDebugMsg(clr::Red, TAG_APPEND, QStringLiteral("不在追加操作模式下,追加数据不予理会."));
        return;
    }
    // Only a file description or buffered groups belong to the append; any other type is logged
    // and dropped.
    if (AData.AddToDataType != ADDTO_TYPE_SD_FILE_INFO &&
        AData.AddToDataType != ADDTO_TYPE_BUF_DATA) {
        pShowDebugMsg(clr::Red, TAG_APPEND,
                      QStringLiteral("追加操作无效的标识[") + QString::number(AData.AddToDataType) +
                          QStringLiteral("]."));
        return;
    }
    // A late answer to a read that was sent again, or one nobody asked for, must not be merged
    // a second time (a second description would start the file over).
    if (!FAppendChain || !FAppendChain->TakeReply(AData))
        pShowDebugMsg(clr::Maroon, TAG_APPEND, TEXT_NOT_AWAITED);
}

// Outside mode 2 the card replies belong to an open stored-files window of this meter; the line is
// shown only when none is open.
void TFrameZOR8RunData::pHandleReadSDFileDataResultEvent(const TSDFileRealDataResult& AData) {
    if (FAcquisionHandleMode != 2) {
        // While a window of this meter is open (the stored files), the replies are its own.
        if (TMeterDialog::fDialogsOf(MeterControl().CommID).empty())
            pShowDebugMsg(clr::Black, TAG_APPEND_READ,
                          QStringLiteral("不在追加操作模式下,读取的文件数据不予理会."));
        return;
    }
    // Card reads are matched by TakeCardReply, separately from the meter's append replies.
    if (!FAppendChain || !FAppendChain->TakeCardReply(AData))
        pShowDebugMsg(clr::Maroon, TAG_APPEND, TEXT_NOT_AWAITED);
}

// ---------------------------------------------------------------------------------------------
// The recording's file

void TFrameZOR8RunData::pOpenAppendFile(const TAddToSDFileInfo& AInfo) {
    const TAddToSDFileInfo& info = AInfo;
    const QString name = MeterTextToString(info.FileName);
    // Opening the file puts every view back to the meter's layout and lists the file; only then
    // does the head take the meter's description.
    TZOR8CSVFileHead& head = fOpenRecordingFile(name, info.FileCreateTypeID);
    TLiveRecording::DescribeFile(head, info);
    // The GPS button follows the described file: shown only when its GPS data is marked valid.
    BtnGPS->setVisible(head.GPSDataIsValid == 1);
    FrameZOR8RunDataLine1->pCreateZOR8BufLine(info.BeginSampleIndex, info.EndSampleIndex,
                                              info.SumGroupNumber);
    // Summed in 64 bits so two large counts cannot overflow; e.g. 80 file groups plus 30 buffered
    // make 110, which shows a gauge of 110, while 100 or fewer show no gauge.
    const uint64_t total = uint64_t(info.FileGroupNumber) + info.BuffGroupNumber;
    if (total > 100) {
        GaugeRealData->setMaximum(static_cast<int>(std::min<uint64_t>(total, INT32_MAX)));
        GaugeRealData->setValue(0);
        PanelProcessBar->show();
    }
}
