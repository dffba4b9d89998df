#include "uRequestChain.h"

#include <QTimer>

#include "uBaseDef.h"

int TChainRequest::fAnswerType() const {
    if (AnswerType >= 0) return AnswerType;
    return DataType == PACKET_WRITE ? PACKET_EXECUTED : PACKET_REPLY;
}

QString TChainRequest::fWhat() const {
    return What.isEmpty() ? CmdCodeToStr(CmdChar) : What;
}

TChainSendFunc fCommHandleSender(TCommHandle* AHandle) {
    return [AHandle](const QString& ACommID, const TChainRequest& ARequest) {
        TCommHandle* handle = AHandle ? AHandle : gCommHandle;
        if (!handle) return false;
        return handle->fSendRequest(ACommID, ARequest.DataType, ARequest.CmdChar,
                                    ARequest.AddDataID, ARequest.Payload, ARequest.Prompt);
    };
}

TRequestChain::TRequestChain(QObject* AParent) : QObject(AParent), FTimer(new QTimer(this)) {
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TRequestChain::pOnTimeout);
}

TRequestChain::~TRequestChain() = default;

void TRequestChain::pBegin() {
    FTimer->stop();
    FHasInFlight = false;
    FResultText.clear();
    FState = TChainState::Running;
    emit Progress();
}

bool TRequestChain::pStart(const TChainRequest& AFirst) {
    pBegin();
    return pSend(AFirst);
}

bool TRequestChain::pSend(const TChainRequest& ARequest) {
    if (FState != TChainState::Running) return false;
    FInFlight = ARequest;
    FHasInFlight = true;
    FResendCount = 0;
    return pTransmit();
}

bool TRequestChain::pTransmit() {
    const bool sent = FSendFunc && FSendFunc(FCommID, FInFlight);
    if (!sent) {
        pFail(
            QStringLiteral("Could not send %1 to the meter [%2].").arg(FInFlight.fWhat(), FCommID));
        return false;
    }
    pStartTimer();
    return true;
}

void TRequestChain::pStartTimer() {
    FTimer->start(FInFlight.TimeoutMs > 0 ? FInFlight.TimeoutMs : FTimeoutMs);
}

bool TRequestChain::Feed(const TCmdHandleData& AData) {
    if (FState != TChainState::Running || !FHasInFlight) return false;
    if (AData.CmdChar != FInFlight.CmdChar) return false;
    switch (AData.DataType) {
        case PACKET_REFUSED:
            FTimer->stop();
            OnRefused(AData);
            pFail(QStringLiteral("The meter refused %1.").arg(FInFlight.fWhat()));
            return true;
        case PACKET_ACCEPTED:
            // Taken, the answer follows when the meter is done: its full time starts again.
            if (FInFlight.fAnswerType() == PACKET_EXECUTED) {
                pStartTimer();
                return true;
            }
            return false;
        default:
            break;
    }
    const bool typeFits = AData.DataType == FInFlight.fAnswerType() ||
                          (FInFlight.AcceptsListPieces && AData.DataType == PACKET_LIST_PIECE);
    if (!typeFits) return false;
    if (FInFlight.Matches && !FInFlight.Matches(AData)) {
        OnStrayAnswer(AData);
        return false;
    }
    FTimer->stop();
    // A list piece has a successor: the request stays in flight and waits for the rest.
    const bool more = AData.DataType == PACKET_LIST_PIECE;
    if (!more) FHasInFlight = false;
    OnAnswer(AData);
    if (more && FState == TChainState::Running && FHasInFlight) pStartTimer();
    if (FState == TChainState::Running) emit Progress();
    return true;
}

void TRequestChain::OnStrayAnswer(const TCmdHandleData& AData) {
    pLine(clr::Fuchsia, QStringLiteral("An answer to %1 that does not belong to the request in "
                                       "flight was ignored (packet type 0x%2).")
                            .arg(FInFlight.fWhat())
                            .arg(AData.DataType, 2, 16, QLatin1Char('0')));
}

void TRequestChain::pOnTimeout() {
    if (FState != TChainState::Running || !FHasInFlight) return;
    if (FResendCount >= FMaxResends) {
        pFail(QStringLiteral("The meter did not answer %1 (sent %2 times).")
                  .arg(FInFlight.fWhat())
                  .arg(FResendCount + 1));
        return;
    }
    ++FResendCount;
    pLine(clr::Maroon, QStringLiteral("No answer to %1; sending it again (%2 of %3).")
                           .arg(FInFlight.fWhat())
                           .arg(FResendCount)
                           .arg(FMaxResends));
    pTransmit();
}

void TRequestChain::Cancel(const QString& AWhy) {
    if (FState != TChainState::Running) return;
    pEnd(TChainState::Cancelled, AWhy.isEmpty() ? QStringLiteral("Cancelled.") : AWhy);
}

void TRequestChain::pFinish(const QString& AText) {
    if (FState != TChainState::Running) return;
    pEnd(TChainState::Done, AText);
}

void TRequestChain::pFail(const QString& AText) {
    if (FState != TChainState::Running) return;
    pEnd(TChainState::Failed, AText);
}

void TRequestChain::pEnd(TChainState AState, const QString& AText) {
    FTimer->stop();
    FHasInFlight = false;
    FState = AState;
    FResultText = AText;
    OnEnded(AState);
    pLine(AState == TChainState::Done        ? clr::Navy
          : AState == TChainState::Cancelled ? clr::Maroon
                                             : clr::Red,
          AText);
    emit Finished(AState, AText);
}
