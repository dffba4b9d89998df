/*
 * Runs one request on the request chain and records what came of it. Start clears the per-run
 * fields and hands the request to the base chain through pStart. OnAnswer stores the answer's
 * payload and text, then passes or fails the run by the caller's check. OnEnded turns the chain's
 * end into an Outcome. fEndText uses the same outcome rule to choose between the not-known line
 * and the chain's usual end text. Start must clear the per-run fields before pStart, since
 * OnAnswer and OnEnded of the new run read and overwrite them.
 */
#include "uOneRequestChain.h"

#include "uAppDataDef.h"

bool TOneRequestChain::Start(int AOp, const TChainRequest& ARequest, const QString& ADoneText,
                             TCheck ACheck) {
    // A second start while a run is going is refused, so the running request's fields are not
    // overwritten.
    if (IsRunning()) return false;
    FOp = AOp;
    FDataType = ARequest.DataType;
    FDoneText = ADoneText;
    FCheck = std::move(ACheck);
    FAnswer.clear();
    FAnswerText.clear();
    FAnswered = false;
    // Until OnEnded sets it, Outcome reads NotTaken.
    FOutcome = TOutcome::NotTaken;
    return pStart(ARequest);
}

void TOneRequestChain::OnAnswer(const TCmdHandleData& AData) {
    // Set before the check runs, so a write whose answer fails the check ends NotKnown rather than
    // NotTaken.
    FAnswered = true;
    FAnswer = AData.fBlock();
    FAnswerText = AData.fStrBytes();
    // Without a check, any answer counts as good.
    const QString error = FCheck ? FCheck(AData) : QString();
    if (error.isEmpty())
        pFinish(FDoneText);
    else
        pFail(error);
}

void TOneRequestChain::OnEnded(TChainState AState) {
    FOutcome = fOutcomeOf(AState, EndCause());
}

// Checks run in order, and the first that applies wins. A write refused at its first sending, with
// no answer taken, gives Failed, write, no answer, Refused: NotTaken. The same write going silent
// after resends gives NotKnown.
TOneRequestChain::TOutcome TOneRequestChain::fOutcomeOf(TChainState AState,
                                                        std::optional<TChainEnd> AEnd) const {
    if (AState == TChainState::Done) return TOutcome::Taken;
    // A read changes nothing on the meter.
    if (FDataType != PACKET_WRITE) return TOutcome::NotTaken;
    // The run failed after an answer was taken (its check, or what came after it): that answer
    // may belong to another sending.
    if (FAnswered) return TOutcome::NotKnown;
    // Refused at its only sending; or its first sending failed, so nothing went.
    if (AEnd == TChainEnd::Refused || (AEnd == TChainEnd::NotSent && ResendCount() == 0))
        return TOutcome::NotTaken;
    return TOutcome::NotKnown;
}

QString TOneRequestChain::fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const {
    // The end is judged as a failure with its cause, reusing the outcome rule. The not-known line
    // names the request in flight rather than ARequest.
    if (fOutcomeOf(TChainState::Failed, AEnd) == TOutcome::NotKnown)
        return fNotKnownText(AEnd, InFlight().fWhat(), ASent);
    return fChainEndTextInLanguage(AEnd, ARequest.fWhat(), ASent, CommID());
}

// A head line carrying the sent count, then the reason for the end. NotSent, and any end the
// switch does not name, gets the could-not-be-sent-again line after the switch.
QString TOneRequestChain::fNotKnownText(TChainEnd AEnd, const QString& AWhat, int ASent) {
    const QString head =
        fLangText(QStringLiteral("不知道仪表是否接受了%1(已发送%2次):"),
                  QStringLiteral("It is not known whether the meter took %1 (sent %2 times): "),
                  QStringLiteral("On ne sait pas si l'appareil a pris %1 (envoyé %2 fois): "))
            .arg(AWhat)
            .arg(ASent);
    switch (AEnd) {
        case TChainEnd::Refused:
        case TChainEnd::RefusedRepeat:
            return head + fLangText(QStringLiteral("收到了一个拒绝,它可能属于另一次发送."),
                                    QStringLiteral("a refusal came, which may belong to another "
                                                   "sending."),
                                    QStringLiteral("un refus est arrivé, qui peut appartenir à un "
                                                   "autre envoi."));
        case TChainEnd::Silent:
        case TChainEnd::NotRepeated:
            return head + fLangText(QStringLiteral("没有收到应答,应答可能已丢失."),
                                    QStringLiteral("no answer came, and an answer may have been "
                                                   "lost."),
                                    QStringLiteral("aucune réponse n'est arrivée, une réponse a pu "
                                                   "se perdre."));
        case TChainEnd::Unowed:
            return head + fLangText(QStringLiteral("收到了一个没有请求在等待的应答."),
                                    QStringLiteral("an answer came that no request was waiting "
                                                   "for."),
                                    QStringLiteral("une réponse est arrivée sans demande en "
                                                   "attente."));
        case TChainEnd::LateRefusal:
            return head + fLangText(QStringLiteral("在接受的应答之后又收到了一个拒绝."),
                                    QStringLiteral("a refusal came after the answer that was "
                                                   "taken."),
                                    QStringLiteral("un refus est arrivé après la réponse prise en "
                                                   "compte."));
        case TChainEnd::NotSent:
            break;
    }
    return head + fLangText(QStringLiteral("无法再次发送."),
                            QStringLiteral("it could not be sent again."),
                            QStringLiteral("il n'a pas pu être envoyé à nouveau."));
}
