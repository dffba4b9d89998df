// A recording's start or stop that the line lost. The meter pushes its state after both, and a
// meter that greets afresh is read again: a state that says the meter no longer records while its
// recording is open here, or a live recording that heard nothing for a while, makes the session
// ask the meter's state itself (TRunStateCheck). Only that answer ends the recording, and only
// when nothing live came after the read went. The file then ends where its samples stopped
// coming, and the samples the meter recorded after them are read from its card up to the card
// file's end. A live sample that comes while no recording runs (its start was lost) has the
// running recording appended, as for a meter found recording.

#include <QTimer>
#include <algorithm>

#include "uAppDataDef.h"
#include "uLiveRecording.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uRecordingAppendChain.h"
#include "uRunStateCheck.h"
#include "uSDFileData.h"

namespace {

const QString TAG_RUN_STATE = QStringLiteral("ZOR8RunData.pCheckRunState");
// How often a live recording looks whether it heard nothing for too long.
constexpr int kWatchMs = 1000;
// Nothing heard for this long (or three sampling intervals, when longer) is worth a question.
constexpr qint64 kQuietMs = 3000;

}  // namespace

void TMeterSession::pBindRunStateCheck() {
    FRunStateCheck->SetSendFunc(fChainSender());
    connect(FRunStateCheck, &TRequestChain::Line, this,
            [this](uint32_t AColor, const QString& AText) {
                if (!AText.isEmpty())
                    pShowDebugMsg(static_cast<TColor>(AColor), TAG_RUN_STATE, AText);
            });
    connect(FRunStateCheck, &TRequestChain::Finished, this, [this] { pOnRunStateChecked(); });
    FRunStateWatch->setInterval(kWatchMs);
    connect(FRunStateWatch, &QTimer::timeout, this, [this] { pWatchRecording(); });
    FRunStateWatch->start();
}

void TMeterSession::pNoteLive() {
    FLastLiveMs = fMonotonicMs();
    ++FLiveCount;
}

bool TMeterSession::fRecordingLive() const {
    return FAcquisionHandleMode == 1 && fIsRecording();
}

void TMeterSession::pTakeRunState(const TZOR8MeterCurrentState& AState, bool ARead) {
    // A push is the meter's own word, never the answer to a read.
    if (ARead && FRunStateCheck->TakeState(AState)) return;
    if (AState.MeterRunState != METER_RUN_STATE_ACQUIRING && fRecordingLive()) pAskRunState();
}

void TMeterSession::pWatchRecording() {
    if (!fRecordingLive() || FRunStateCheck->IsRunning()) return;
    double seconds = 0;
    const qint64 interval =
        fSamplingIntervalSeconds(fRecordOrEmpty().ZOR8MeterCurrentState.SampleRate.SampleRateCode,
                                 seconds)
            ? qint64(seconds * 1000.0)
            : 0;
    const qint64 quiet = std::max(kQuietMs, 3 * interval);
    const qint64 now = fMonotonicMs();
    if (now - FLastLiveMs < quiet || (FLastAskMs && now - *FLastAskMs < quiet)) return;
    pAskRunState();
}

void TMeterSession::pAskRunState() {
    if (FRunStateCheck->IsRunning()) return;
    FLastAskMs = fMonotonicMs();
    FLiveCountAtAsk = FLiveCount;
    FRunStateCheck->SetCommID(FCommID);
    FRunStateCheck->pAsk();
}

void TMeterSession::pOnRunStateChecked() {
    const std::optional<TZOR8MeterCurrentState>& state = FRunStateCheck->Answer();
    if (!state || state->MeterRunState == METER_RUN_STATE_ACQUIRING || !fRecordingLive()) return;
    // A sample or a start after the read went: the meter recorded then, and the answer is an
    // earlier read's.
    if (FLiveCount != FLiveCountAtAsk) return;
    pEndUnseenStop();
}

void TMeterSession::pEndUnseenStop() {
    const QString name = CurrentFileName();
    pShowDebugMsg(
        clr::Maroon, TAG_RUN_STATE,
        fLangText(QStringLiteral("仪表已经停止采集,文件[%1]的停止消息没有收到:文件在此结束,"
                                 "其后仪表记录的采样从SD卡读取."),
                  QStringLiteral("The meter no longer records [%1], but its stop never came: "
                                 "the file ends here, and what the meter recorded after the "
                                 "last sample that came is read from its card."),
                  QStringLiteral("L'appareil n'enregistre plus [%1], mais son arrêt n'est "
                                 "jamais arrivé : le fichier s'arrête ici, et ce que l'appareil "
                                 "a enregistré après le dernier échantillon reçu est lu sur sa "
                                 "carte."))
            .arg(name));
    FRecordings->Live().NoteOpenTail(FCardFirst.value_or(1));
    pStopCurrentFile(0, gSystemRunData.IsAutoSave);
}

void TMeterSession::pOnSampleWithoutRecording(const TZOR8SendRealData& AData) {
    FLastGroupLength = AData.GroupData.GroupDataLength;
    const bool appendOpenedNone = FAcquisionHandleMode == 2 && !FAppendChain->IsRunning();
    if ((FAcquisionHandleMode != 0 && !appendOpenedNone) || !FFirstCheckDone ||
        !FRecordings->Files() || FAppendChain->IsRunning())
        return;
    const qint64 now = fMonotonicMs();
    if (FLastAppendTryMs && now - *FLastAppendTryMs < kQuietMs) return;
    FLastAppendTryMs = now;
    pShowDebugMsg(
        clr::Maroon, TAG_RUN_STATE,
        fLangText(QStringLiteral("仪表在采集中,开始采集的消息没有收到:追加它正在记录的文件."),
                  QStringLiteral("The meter records, but its start never came: the "
                                 "recording it runs is appended."),
                  QStringLiteral("L'appareil enregistre, mais son départ n'est jamais "
                                 "arrivé : l'enregistrement en cours est ajouté.")));
    pStartAppend();
}

bool TMeterSession::fReadStoppedFromCard(const TMeterStopData& AData) {
    const QString name = MeterTextToString(AData.FileName);
    const int32_t count = AData.DataNumber;
    if (name.isEmpty() || count <= 0 || !FRecordings->Files()) return false;
    // The stop of a recording ended already (its state came first): its card file decides.
    if (FRecordings->Files()->count(name)) return true;
    pShowDebugMsg(
        clr::Maroon, TAG_RUN_STATE,
        fLangText(QStringLiteral("文件[%1]的开始消息没有收到:它的[%2]个采样从仪表SD卡读取."),
                  QStringLiteral("The start of [%1] never came: its %2 samples are read "
                                 "from the meter's card."),
                  QStringLiteral("Le départ de [%1] n'est jamais arrivé : ses %2 "
                                 "échantillons sont lus sur la carte de l'appareil."))
            .arg(name)
            .arg(count));
    TLiveRecording& live = FRecordings->Live();
    live.Open(fRecordOrEmpty(), name, 0);
    live.ExpectFirstIndex(1);
    // Else the card's first group tells.
    if (fSDGroupLengthUsable(FLastGroupLength)) live.KnowGroupLength(FLastGroupLength);
    pSetCardFile(AData.FileName, 1);
    emit fileOpened(name);
    FAcquisionHandleMode = 1;
    pNoteLostTail(AData);
    pStopCurrentFile(AData.FileEndTypeID, gSystemRunData.IsAutoSave);
    return true;
}
