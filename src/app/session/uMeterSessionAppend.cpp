// The append of a recording that the meter was already running when its session came: the
// exchange is TRecordingAppendChain's; the session opens the recording's file when it is
// described, merges the groups read back into it, and ends the append as the chain says.

#include <QStringList>

#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uRecordingAppendChain.h"
#include "uSampleGapFetch.h"

namespace {

const QString TAG_APPEND = QStringLiteral("ZOR8RunData.pHandleAddToMeterReturnDataEvent");
const QString TAG_APPEND_READ = QStringLiteral("ZOR8RunData.pHandleReadSDFileDataResultEvent");
const QString TEXT_NOT_AWAITED = QStringLiteral("追加操作收到的回复不是正在等待的回复,不予理会.");

}  // namespace

void TMeterSession::pStartAppend() {
    FAcquisionHandleMode = 2;
    FAppendChain->SetCommID(FCommID);
    FAppendChain->Start();
}

void TMeterSession::pStopAppend() {
    FAppendChain->Stop();
}

void TMeterSession::pOnAppendFinished() {
    if (FAcquisionHandleMode != 2) return;
    switch (FAppendChain->Outcome()) {
        case TRecordingAppendChain::TOutcome::NotDescribed:
            // A description lost on the line is asked for again: the samples meanwhile are on
            // the card, and the append reads them once it knows the file.
            if (++FUndescribedAppends < MAX_UNDESCRIBED_APPENDS) {
                pShowDebugMsg(clr::Maroon, TAG_APPEND,
                              QStringLiteral("没有收到仪表运行中文件的描述信息,再次请求."));
                pStartAppend();
                break;
            }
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

void TMeterSession::pMarkAppendIncomplete() {
    if (!fIsRecording()) return;
    const TAppendProgress& p = FAppendChain->AppendProgress();
    FRecordings->MarkIncomplete(CurrentFileName(), p.RecordCount, p.RecordSum, true);
}

void TMeterSession::pEndAppend() {
    pStopAppend();
    FAcquisionHandleMode = 1;
    emit appendEnded();
}

bool TMeterSession::fMergeAppendGroup(const TZOR8SendRealData& AGroup) {
    TLiveRecording& live = FRecordings->Live();
    const TLiveRecording::TTaken taken = live.MergeInto(fRecordOrEmpty(), live.FileName(), AGroup);
    if (taken == TLiveRecording::TTaken::None) return false;
    if (taken == TLiveRecording::TTaken::Filled) emit groupMerged(AGroup, live.MergedShow());
    return true;
}

void TMeterSession::pOpenFallbackRecording() {
    FUndescribedAppends = 0;
    const QString name = TLiveRecording::FallbackFileName();
    pShowDebugMsg(clr::Maroon, TAG_APPEND,
                  QStringLiteral("没有收到仪表运行中文件的描述信息,实时数据保存到文件[") + name +
                      QStringLiteral("]."));
    FRecordings->Live().Open(fRecordOrEmpty(), name, 0);
    // Its file on the card is not known: samples it lacks cannot be read back.
    FCardName.clear();
    FCardFirst.reset();
    emit fileOpened(name);
    FAcquisionHandleMode = 1;
    emit appendEnded();
    // Only the groups from now on: the start of the recording is missing.
    FRecordings->MarkIncomplete(name, 0, 0, true);
}

void TMeterSession::pOpenAppendFile(const TAddToSDFileInfo& AInfo) {
    FUndescribedAppends = 0;
    const QString name = MeterTextToString(AInfo.FileName);
    TZOR8CSVFileHead& head = FRecordings->Live().Open(fRecordOrEmpty(), name, AInfo.FileCreateTypeID);
    TLiveRecording::DescribeFile(head, AInfo);
    // The append reads every sample up to the last one described; the live ones follow it.
    FRecordings->Live().ExpectAfter(AInfo.EndSampleIndex);
    const uint32_t first = AInfo.BeginSampleIndex;  // a packed field: copied before it is bound
    pSetCardFile(AInfo.FileName, first);
    emit fileOpened(name);
    emit appendDescribed(AInfo);
}

// ---------------------------------------------------------------------------------------------
// Replies

void TMeterSession::pTakeAppendReply(const TAddToMeterReturnData& AData) {
    if (FAcquisionHandleMode != 2 || !FRecordings->Files()) {
        pShowDebugMsg(clr::Red, TAG_APPEND, QStringLiteral("不在追加操作模式下,追加数据不予理会."));
        return;
    }
    if (AData.AddToDataType != ADDTO_TYPE_SD_FILE_INFO &&
        AData.AddToDataType != ADDTO_TYPE_BUF_DATA) {
        pShowDebugMsg(clr::Red, TAG_APPEND,
                      QStringLiteral("追加操作无效的标识[") + QString::number(AData.AddToDataType) +
                          QStringLiteral("]."));
        return;
    }
    // A late answer to a read that was sent again, or one nobody asked for, must not be merged
    // a second time (a second description would start the file over).
    if (!FAppendChain->TakeReply(AData)) pShowDebugMsg(clr::Maroon, TAG_APPEND, TEXT_NOT_AWAITED);
}

void TMeterSession::pTakeCardReply(const TSDFileRealDataResult& AData) {
    // A sample the recording lacks, read back.
    if (FGapFetch->TakeCardReply(AData)) return;
    if (FAcquisionHandleMode != 2) {
        // While a window of this meter is open (the stored files), the replies are its own.
        if (!FDialogOpen || !FDialogOpen())
            pShowDebugMsg(clr::Black, TAG_APPEND_READ,
                          QStringLiteral("不在追加操作模式下,读取的文件数据不予理会."));
        return;
    }
    if (!FAppendChain->TakeCardReply(AData))
        pShowDebugMsg(clr::Maroon, TAG_APPEND, TEXT_NOT_AWAITED);
}
