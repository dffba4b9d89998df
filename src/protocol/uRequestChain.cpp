#include "uRequestChain.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "uAppDataDef.h"
#include "uBaseDef.h"

int TChainRequest::fAnswerType() const {
    if (AnswerType >= 0) return AnswerType;
    return DataType == PACKET_WRITE ? PACKET_EXECUTED : PACKET_REPLY;
}

bool TChainRequest::fTakesType(uint8_t AType) const {
    return AType == fAnswerType() || (AcceptsReply && AType == PACKET_REPLY) ||
           (AcceptsListPieces && AType == PACKET_LIST_PIECE);
}

QString TChainRequest::fWhat() const {
    return What.isEmpty() ? CmdCodeToStr(CmdChar) : What;
}

QString fChainEndTextInLanguage(TChainEnd AEnd, const QString& AWhat, int ASent,
                                const QString& ACommID) {
    switch (AEnd) {
        case TChainEnd::Refused:
            return fLangText(QStringLiteral("仪表拒绝了%1."),
                             QStringLiteral("The meter refused %1."),
                             QStringLiteral("L'appareil a refusé %1."))
                .arg(AWhat);
        case TChainEnd::RefusedRepeat:
            return fLangText(QStringLiteral("%1重发时被仪表拒绝了;之前的发送是否已被执行不得而知."),
                             QStringLiteral("The meter refused %1 when it went again; whether it "
                                            "carried out an earlier sending is not known."),
                             QStringLiteral("L'appareil a refusé %1 à son nouvel envoi; on ne "
                                            "sait pas s'il a exécuté un envoi précédent."))
                .arg(AWhat);
        case TChainEnd::Silent:
            return fLangText(QStringLiteral("仪表没有应答%1(已发送%2次)."),
                             QStringLiteral("The meter did not answer %1 (sent %2 times)."),
                             QStringLiteral("Pas de réponse de l'appareil pour %1 (envoyé %2 "
                                            "fois)."))
                .arg(AWhat)
                .arg(ASent);
        case TChainEnd::NotRepeated:
            return fLangText(QStringLiteral("仪表没有及时应答%1;重发可能有害,不再发送."),
                             QStringLiteral("The meter did not answer %1 in time; it is not sent "
                                            "again, as a repeat could do harm."),
                             QStringLiteral("Pas de réponse à temps de l'appareil pour %1; pas de "
                                            "nouvel envoi, une répétition pourrait nuire."))
                .arg(AWhat);
        case TChainEnd::Unowed:
            return fLangText(
                       QStringLiteral("仪表发来了没有请求在等待的%1应答:先前的某个应答可能被当作"
                                      "了别的请求的应答."),
                       QStringLiteral("An answer to %1 came that no request was waiting for: "
                                      "an earlier answer may have been taken for another "
                                      "request's."),
                       QStringLiteral("Une réponse à %1 est arrivée sans demande en attente: "
                                      "une réponse précédente a pu être prise pour celle "
                                      "d'une autre demande."))
                .arg(AWhat);
        case TChainEnd::LateRefusal:
            return fLangText(
                       QStringLiteral("最后一个应答之后又收到了对%1的拒绝:先前的某个应答被当作了"
                                      "一个被仪表拒绝的请求的应答."),
                       QStringLiteral("A refusal of %1 came after the last answer: an earlier "
                                      "answer was taken for that of a request the meter "
                                      "refused."),
                       QStringLiteral("Un refus de %1 est arrivé après la dernière réponse: une "
                                      "réponse précédente a été prise pour celle d'une demande "
                                      "que l'appareil a refusée."))
                .arg(AWhat);
        case TChainEnd::NotSent:
            break;
    }
    return fLangText(QStringLiteral("无法向仪表[%2]发送%1."),
                     QStringLiteral("Could not send %1 to the meter [%2]."),
                     QStringLiteral("Impossible d'envoyer %1 à l'appareil [%2]."))
        .arg(AWhat, ACommID);
}

bool fChainEndLeavesUnknown(TChainEnd AEnd) {
    return AEnd != TChainEnd::Refused && AEnd != TChainEnd::NotSent;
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

TRequestChain::~TRequestChain() {
    pHandOverOwed();
}

int TRequestChain::OwedAnswers(uint8_t ACmd) const {
    return FOwed->Count(this, ACmd);
}

void TRequestChain::SetOwedAnswers(std::shared_ptr<TOwedAnswers> AOwed) {
    if (!AOwed || AOwed == FOwed) return;
    AOwed->Adopt(this, *FOwed);
    FOwed = std::move(AOwed);
    FOwedShared = true;
}

QString TRequestChain::fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const {
    const QString what = ARequest.fWhat();
    switch (AEnd) {
        case TChainEnd::Refused:
            return QStringLiteral("The meter refused %1.").arg(what);
        case TChainEnd::RefusedRepeat:
            return QStringLiteral(
                       "The meter refused %1 when it went again; whether it carried "
                       "out an earlier sending is not known.")
                .arg(what);
        case TChainEnd::Silent:
            return QStringLiteral("The meter did not answer %1 (sent %2 times).")
                .arg(what)
                .arg(ASent);
        case TChainEnd::NotRepeated:
            return QStringLiteral(
                       "The meter did not answer %1 in time; it is not sent again, as "
                       "a repeat could do harm.")
                .arg(what);
        case TChainEnd::Unowed:
            return QStringLiteral(
                       "An answer to %1 came that no request was waiting for: an "
                       "earlier answer may have been taken for another request's.")
                .arg(what);
        case TChainEnd::LateRefusal:
            return QStringLiteral(
                       "A refusal of %1 came after the last answer: an earlier answer "
                       "was taken for that of a request the meter refused.")
                .arg(what);
        case TChainEnd::NotSent:
            break;
    }
    return QStringLiteral("Could not send %1 to the meter [%2].").arg(what, FCommID);
}

void TRequestChain::pBegin() {
    FTimer->stop();
    FHasInFlight = false;
    FWait = TWait::None;
    FResultText.clear();
    FEndCause.reset();
    FRunSendings.clear();
    FRunRequests.clear();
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
    FSendings = 0;
    ++FRunRequests[ARequest.CmdChar];
    return pTransmitFresh();
}

int TRequestChain::fTimeoutOf(const TChainRequest& ARequest) const {
    return ARequest.TimeoutMs > 0 ? ARequest.TimeoutMs : FTimeoutMs;
}

bool TRequestChain::pTransmitFresh() {
    const TChainRequest& wire = FInFlight;
    pTakeOverOwed(wire.CmdChar);
    if (FCountsEveryAnswer) {
        if (pWaitForEarlierRuns()) return true;
        // An answer now could be an earlier request's: the request waits until none is owed, or
        // the link has been quiet for a whole wait since they were.
        const qint64 wait = FOwed->WaitLeftMs(this, fNowMs());
        if (!fOwesAny()) return pTransmit();
        if (wait <= 0) {
            pWriteOffOwed();
            return pTransmit();
        }
        FWait = TWait::Clear;
        pLine(clr::Maroon, QStringLiteral("%1 waits up to %2 ms for the answers still owed to "
                                          "earlier requests.")
                               .arg(wire.fWhat())
                               .arg(wait));
        pArm(wait);
        return true;
    }
    // An answer that carries something to tell it by is matched by it; a bare acknowledgement
    // owed for an earlier sending of the same command would be taken for this one.
    if (const int owed = OwedAnswers(wire.CmdChar); !wire.Matches && owed > 0) {
        const qint64 wait = FOwed->WaitLeftMs(this, wire.CmdChar, fTimeoutOf(wire), fNowMs());
        if (wait > 0) {
            FWait = TWait::Owed;
            pLine(clr::Maroon, QStringLiteral("%1 waits up to %2 ms for %3 late answer(s) to an "
                                              "earlier sending.")
                                   .arg(wire.fWhat())
                                   .arg(wait)
                                   .arg(owed));
            pArm(wait);
            return true;
        }
        FOwed->WriteOff(this, wire.CmdChar);
    }
    return pTransmit();
}

bool TRequestChain::pTransmit() {
    FWait = TWait::None;
    const TChainRequest& wire = FInFlight;
    const bool sent = FSendFunc && FSendFunc(FCommID, wire);
    if (!sent) {
        pFailBy(TChainEnd::NotSent, wire);
        return false;
    }
    FOwed->Sent(this, wire.CmdChar, fNowMs(), fTimeoutOf(wire));
    ++FRunSendings[wire.CmdChar];
    ++FSendings;
    pStartTimer();
    OnTransmitted(wire);
    return true;
}

void TRequestChain::pStartTimer() {
    pArm(fTimeoutOf(FInFlight));
}

void TRequestChain::pFailBy(TChainEnd AEnd, const TChainRequest& ARequest) {
    const QString text = fEndText(AEnd, ARequest, FResendCount + 1);
    if (FState != TChainState::Running) return;
    // An answer was taken for another request's: that request's own may still come.
    if (AEnd == TChainEnd::Unowed || AEnd == TChainEnd::LateRefusal)
        FOwed->OweOneMore(this, ARequest.CmdChar, fNowMs());
    pEnd(TChainState::Failed, text, AEnd);
}

bool TRequestChain::Feed(const TCmdHandleData& AData) {
    if (FState == TChainState::Running && FWait == TWait::Confirm) return pFeedConfirm(AData);
    if (FState == TChainState::Running && FWait == TWait::Drain) return pFeedDrain(AData);
    if (FState == TChainState::Running && FWait == TWait::Life) return pFeedLife(AData);
    if (FState != TChainState::Running || !FHasInFlight) {
        // Between runs an answer still owed is counted: the next run need not wait for it. After
        // a run whose count may be off, one more may come: its command stays owed until the next
        // run's first request has waited out its life.
        if (FCountsEveryAnswer && pDropLate(AData) && FEarlierRunMiscounted)
            FOwed->OweAtLeastOne(this, AData.CmdChar);
        return false;
    }
    const TChainRequest& wire = FInFlight;
    if (AData.CmdChar != wire.CmdChar) {
        if (pDropLate(AData)) {
            pAfterDrop();
            return false;
        }
        return pFailUnowed(AData);
    }
    if (FWait == TWait::Quiet) {
        // Before its repeat only the request's own answer can come (nothing else of its command
        // was owed when it went): late, it is taken as any answer is.
        FWait = TWait::None;
    } else if (FWait != TWait::None) {
        // Waiting before it goes: what comes belongs to earlier sendings, a refusal too (one of
        // the sendings of that request was carried out: its answer was taken).
        if (!pDropLate(AData)) return pFailUnowed(AData);
        pAfterDrop();
        return true;
    }
    switch (AData.DataType) {
        case PACKET_REFUSED:
            FTimer->stop();
            pTakeOwed(AData.CmdChar);
            OnRefused(AData);
            if (OnRefusedGoOn(AData)) {
                if (FState == TChainState::Running) emit Progress();
                return true;
            }
            // After a repeat the refusal may be another sending's: one before it may have been
            // carried out, its answer lost or late.
            pFailBy(FSendings > 1 ? TChainEnd::RefusedRepeat : TChainEnd::Refused, wire);
            return true;
        case PACKET_ACCEPTED:
            // Taken, the answer follows when the meter is done: its full time starts again.
            if (wire.fAnswerType() == PACKET_EXECUTED) {
                pStartTimer();
                return true;
            }
            return false;
        default:
            break;
    }
    if (!wire.fTakesType(AData.DataType)) return false;
    if (wire.Matches && !wire.Matches(AData)) {
        // An answer to an earlier sending, told apart by what it carries.
        if (fIsFinalAnswer(AData.DataType)) pTakeOwed(AData.CmdChar);
        OnStrayAnswer(AData);
        return false;
    }
    FTimer->stop();
    // A list piece has a successor: the request stays in flight and waits for the rest.
    const bool more = AData.DataType == PACKET_LIST_PIECE;
    if (!more) {
        pTakeOwed(AData.CmdChar);
        FHasInFlight = false;
    }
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

qint64 fMonotonicMs() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}

qint64 TRequestChain::fNowMs() const {
    return FClock ? FClock() : fMonotonicMs();
}

void TRequestChain::pArm(qint64 AMs) {
    FTimerDueMs = fNowMs() + AMs;
    FTimer->start(int(std::clamp<qint64>(AMs, 0, std::numeric_limits<int>::max())));
}

std::optional<qint64> TRequestChain::TimerDue() const {
    if (!FTimer->isActive()) return std::nullopt;
    return FTimerDueMs;
}

std::optional<qint64> TRequestChain::TimerLeftMs() const {
    if (!FTimer->isActive()) return std::nullopt;
    return std::max<qint64>(0, FTimerDueMs - fNowMs());
}

bool TRequestChain::ElapseTimer() {
    if (!FTimer->isActive()) return false;
    FTimer->stop();
    pOnTimeout();
    return true;
}

void TRequestChain::pOnTimeout() {
    if (FState != TChainState::Running) return;
    if (FWait == TWait::Confirm) {
        pEnd(TChainState::Done, FConfirmText);
        return;
    }
    if (!FHasInFlight) return;
    switch (FWait) {
        case TWait::Drain:
            // Its wait covered the life of the answers of the runs before (fDrainMs).
            if (fOwesAny()) pWriteOffOwed();
            pTransmit();
            return;
        case TWait::Confirm:
            return;
        case TWait::Life:
            // The answers of the runs before that did not come will not.
            if (fOwesAny()) pWriteOffOwed();
            FEarlierRunMiscounted = false;
            pTransmit();
            return;
        case TWait::Owed:
            // The late answers did not come: they count as lost.
            FOwed->WriteOff(this, FInFlight.CmdChar);
            pTransmit();
            return;
        case TWait::Quiet:
            pTransmit();
            return;
        case TWait::Clear:
            pWriteOffOwed();
            pTransmit();
            return;
        case TWait::None:
            break;
    }
    if (OnNoAnswer(FInFlight)) return;
    if (FInFlight.Repeat == TChainRequest::TRepeat::Never) {
        pFailBy(TChainEnd::NotRepeated, FInFlight);
        return;
    }
    if (FResendCount >= FMaxResends) {
        pFailBy(TChainEnd::Silent, FInFlight);
        return;
    }
    ++FResendCount;
    if (FCountsEveryAnswer) {
        // Its answer may still come: the repeat waits for a quiet link, dropping what comes.
        FWait = TWait::Quiet;
        pLine(clr::Maroon, QStringLiteral("No answer to %1; it goes again once no answer has come "
                                          "for %2 ms (%3 of %4).")
                               .arg(FInFlight.fWhat())
                               .arg(fTimeoutOf(FInFlight))
                               .arg(FResendCount)
                               .arg(FMaxResends));
        pStartTimer();
        return;
    }
    pLine(clr::Maroon, QStringLiteral("No answer to %1; sending it again (%2 of %3).")
                           .arg(FInFlight.fWhat())
                           .arg(FResendCount)
                           .arg(FMaxResends));
    pTransmit();
}

void TRequestChain::Cancel(const QString& AWhy) {
    if (FState != TChainState::Running) return;
    pEnd(TChainState::Cancelled, AWhy.isEmpty() ? QStringLiteral("Cancelled.") : AWhy);
    // A cancel is the end of the exchange (its dialog closes): what the meter may still answer
    // becomes nobody's, counted as it comes, so a later request of its command need wait
    // only for what has not come.
    pHandOverOwed();
}

void TRequestChain::pFinish(const QString& AText) {
    if (FState != TChainState::Running) return;
    if (!FCountsEveryAnswer) {
        pEnd(TChainState::Done, AText);
        return;
    }
    // A surplus answer or a refusal behind the last answer would show within a whole wait.
    FHasInFlight = false;
    FWait = TWait::Confirm;
    FConfirmText = AText;
    const qint64 wait = fConfirmMs();
    pLine(clr::Maroon,
          QStringLiteral("The run is done once no answer has come for %1 ms.").arg(wait));
    pArm(wait);
    emit Progress();
}

void TRequestChain::pFail(const QString& AText) {
    if (FState != TChainState::Running) return;
    pEnd(TChainState::Failed, AText);
}

void TRequestChain::pEnd(TChainState AState, const QString& AText,
                         std::optional<TChainEnd> ACause) {
    FTimer->stop();
    FEndCause = ACause;
    FEarlierRunMiscounted = ACause == TChainEnd::Unowed || ACause == TChainEnd::LateRefusal;
    if (AState == TChainState::Failed && FCountsEveryAnswer) {
        // An answer taken for the wrong request (a doubled one) may have gone unseen before the
        // run failed: of a command sent more than once, one may still be on its way.
        for (const auto& [cmd, sendings] : FRunSendings) {
            if (sendings < 2) continue;
            FOwed->OweAtLeastOne(this, cmd);
            FEarlierRunMiscounted = true;
        }
    }
    // Answers still owed for what was on the wire may come from now on.
    if (FHasInFlight && FWait == TWait::None) FOwed->GaveUp(this, FInFlight.CmdChar, fNowMs());
    FHasInFlight = false;
    FWait = TWait::None;
    FState = AState;
    FResultText = AText;
    OnEnded(AState);
    pLine(AState == TChainState::Done        ? clr::Navy
          : AState == TChainState::Cancelled ? clr::Maroon
                                             : clr::Red,
          AText);
    emit Finished(AState, AText);
}
