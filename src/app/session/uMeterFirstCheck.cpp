#include "uMeterFirstCheck.h"

#include <QSignalBlocker>

#include "uBaseDef.h"
#include "uProtocolDef.h"

TMeterFirstCheck::TMeterFirstCheck(QObject* AParent) : TRequestChain(AParent) {
    FTimeoutMs = INTERVAL_MS;
    FMaxResends = 0;
}

bool TMeterFirstCheck::Start(const QByteArray& AUTCPayload) {
    FRepeats = 0;
    FOutcome = TOutcome::Running;
    FZoneWasSet = !AUTCPayload.isEmpty();
    pBegin();
    if (FZoneWasSet) {
        FStep = 1;
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = CMD_CHAR_ZOR_UTC_DATA;
        r.Payload = AUTCPayload;
        r.Prompt = QStringLiteral("设置UTC指令提交.");
        // Its answer is the time zone read back, which the page hands over.
        r.Matches = [](const TCmdHandleData&) { return false; };
        pSend(r);
        if (IsRunning()) pLine(clr::OrangeRed, QStringLiteral("仪表当前时区不对,需要同步操作."));
    } else {
        FStep = 2;
        pLine(clr::OrangeRed, QStringLiteral("向仪表推送上位机就绪状态."));
        pSendReady();
    }
    return IsRunning();
}

void TMeterFirstCheck::Stop() {
    if (!IsRunning()) return;
    FOutcome = TOutcome::Stopped;
    const QSignalBlocker quiet(this);
    Cancel();
}

void TMeterFirstCheck::pSendReady() {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = PUSH_APP_STATE;
    r.AddDataID = APP_STATE_READY;
    r.Prompt = QStringLiteral("上位机在就绪模式");
    // Acknowledged through the page (TakePushAck), never matched here; each push is sent as it
    // is decided, without waiting for the acknowledgements of the earlier ones.
    r.Matches = [](const TCmdHandleData&) { return false; };
    pSend(r);
}

void TMeterFirstCheck::pReadyAgain() {
    if (FRepeats >= MAX_REPEATS) {
        pEnd(TOutcome::GaveUp, QStringLiteral("仪表没有应答上位机就绪状态[") +
                                   QString::number(FRepeats) + QStringLiteral("]次,初始检查结束."));
        return;
    }
    ++FRepeats;
    pLine(clr::OrangeRed, QStringLiteral("时区同步完成,继续向仪表推送上位机就绪状态."));
    pSendReady();
}

bool TMeterFirstCheck::TakeUTC() {
    // Once the ready push went (the time zone answered, or its wait ran out), a second or late
    // answer of the time zone sends nothing: one ready push per wait.
    if (!IsRunning() || FStep != 1) return false;
    FStep = 2;
    pReadyAgain();
    return true;
}

bool TMeterFirstCheck::TakePushAck() {
    if (!IsRunning()) return false;
    pDecide();
    return true;
}

bool TMeterFirstCheck::OnNoAnswer(const TChainRequest&) {
    FStep = 2;
    if (FZoneWasSet)
        pReadyAgain();
    else
        // A ready push in the PC's own time zone needs no acknowledgement to go on.
        pDecide();
    return true;
}

void TMeterFirstCheck::OnEnded(TChainState AState) {
    FStep = 0;
    // Ended by the chain itself (a send that failed): the meter was never told the PC is ready.
    if (FOutcome == TOutcome::Running)
        FOutcome = AState == TChainState::Cancelled ? TOutcome::Stopped : TOutcome::GaveUp;
}

void TMeterFirstCheck::pDecide() {
    const TZOR8MeterCurrentState st = FTarget.State ? FTarget.State() : TZOR8MeterCurrentState{};
    TOutcome outcome = TOutcome::Ready;
    if (st.MeterRunState == METER_RUN_STATE_ACQUIRING) {
        const QString live = FTarget.LiveRecording ? FTarget.LiveRecording() : QString();
        if (st.MeterSubState == METER_SUB_STATE_NORMAL && !live.isEmpty()) {
            // The start arrived while the check ran: the recording is already shown live.
            pLine(clr::OrangeRed, QStringLiteral("仪表在正常速度采集中,数据文件[") + live +
                                      QStringLiteral("]已经在接收,不执行追加文件操作."));
        } else if (st.MeterSubState == METER_SUB_STATE_NORMAL) {
            pLine(clr::OrangeRed, QStringLiteral("仪表在正常速度采集中,准备执行追加文件操作..."));
            outcome = TOutcome::Append;
        } else if (st.MeterSubState == METER_SUB_STATE_HIGH_SPEED) {
            pLine(clr::OrangeRed, QStringLiteral("仪表在高速采集中,不执行追加文件操作."));
        } else {
            pLine(clr::Red, QStringLiteral("仪表在采集中的子状态[") +
                                QString::number(st.MeterSubState) + QStringLiteral("]无效!"));
        }
    }
    pEnd(outcome, QStringLiteral("初始检查完成."));
}

void TMeterFirstCheck::pEnd(TOutcome AOutcome, const QString& AText) {
    FOutcome = AOutcome;
    FStep = 0;
    if (AOutcome == TOutcome::GaveUp)
        pFail(AText);
    else
        pFinish(AText);
}
