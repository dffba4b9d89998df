// The waits of a request chain: for answers still owed to earlier sendings, for a quiet link before
// a repeat or a request (drain), and for a quiet link before a run that counts every answer is
// done (confirm). See the head of uRequestChain.h.

#include <QTimer>
#include <algorithm>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uRequestChain.h"

bool TRequestChain::fIsFinalAnswer(uint8_t AType) {
    return AType == PACKET_REPLY || AType == PACKET_EXECUTED || AType == PACKET_REFUSED;
}

TChainRequest TRequestChain::fRequestOf(uint8_t ACmd) {
    TChainRequest r;
    r.CmdChar = ACmd;
    return r;
}

bool TRequestChain::fOwesAny() const {
    return FOwed->OwesAny(this);
}

void TRequestChain::pTakeOwed(uint8_t ACmd) {
    FOwed->Came(this, ACmd, fNowMs());
}

// An answer of a command this chain still owes answers for, while that command is not (yet) on
// the wire: it belongs to an earlier sending and is dropped.
bool TRequestChain::pDropLate(const TCmdHandleData& AData) {
    if (!fIsFinalAnswer(AData.DataType) || OwedAnswers(AData.CmdChar) == 0) return false;
    pTakeOwed(AData.CmdChar);
    pLine(clr::Maroon, QStringLiteral("A late answer to an earlier %1 was dropped (packet type "
                                      "0x%2).")
                           .arg(CmdCodeToStr(AData.CmdChar))
                           .arg(AData.DataType, 2, 16, QLatin1Char('0')));
    return true;
}

void TRequestChain::pTakeOverOwed(uint8_t ACmd) {
    const int taken = FOwed->TakeOver(this, ACmd);
    if (taken <= 0) return;
    pLine(clr::Maroon, QStringLiteral("%1 answer(s) to %2 of a request that went before this "
                                      "exchange may still come.")
                           .arg(taken)
                           .arg(CmdCodeToStr(ACmd)));
}

void TRequestChain::pHandOverOwed() {
    // A count of the chain's own ends with what it counted.
    if (FOwedShared)
        FOwed->HandOver(this);
    else
        FOwed->Forget(this);
}

void TRequestChain::pWriteOffOwed() {
    FOwed->WriteOff(this);
    pLine(clr::Maroon, QStringLiteral("The answers still owed did not come within a whole wait: "
                                      "they count as lost."));
}

void TRequestChain::pAfterDrop() {
    switch (FWait) {
        case TWait::Owed:
            if (OwedAnswers(FInFlight.CmdChar) == 0) {
                FTimer->stop();
                pTransmit();
            }
            return;
        case TWait::Quiet:
            pStartTimer();  // the link was not quiet: the wait starts again
            return;
        case TWait::Clear: {
            // The link was not quiet: a whole wait again, for what is still owed.
            const qint64 wait = FOwed->WaitLeftMs(this, fNowMs());
            if (fOwesAny() && wait > 0) {
                pArm(wait);
                return;
            }
            FTimer->stop();
            if (fOwesAny()) pWriteOffOwed();
            pTransmit();
            return;
        }
        case TWait::None:
        case TWait::Drain:
        case TWait::Confirm:
        case TWait::Life:
            return;
    }
}

bool TRequestChain::pFailUnowed(const TCmdHandleData& AData) {
    if (!FCountsEveryAnswer || !fIsFinalAnswer(AData.DataType) ||
        !FRunSendings.count(AData.CmdChar))
        return false;
    pFailBy(TChainEnd::Unowed, fRequestOf(AData.CmdChar));
    return true;
}

qint64 TRequestChain::fConfirmMs() const {
    qint64 wait = FTimeoutMs;
    for (const auto& [cmd, requests] : FRunRequests) {
        if (requests < 2) continue;
        if (const auto left = FOwed->LastLifeLeftMs(this, cmd, fNowMs()))
            wait = std::max(wait, *left);
    }
    return wait;
}

bool TRequestChain::pSendWhenQuiet(const TChainRequest& ARequest) {
    if (FState != TChainState::Running) return false;
    FInFlight = ARequest;
    FHasInFlight = true;
    FResendCount = 0;
    FSendings = 0;
    ++FRunRequests[ARequest.CmdChar];
    FWait = TWait::Drain;
    pLine(clr::Maroon, QStringLiteral("%1 goes once no answer has come for %2 ms.")
                           .arg(ARequest.fWhat())
                           .arg(FTimeoutMs));
    pArm(fDrainMs());
    return true;
}

bool TRequestChain::pWaitForEarlierRuns() {
    if (!FRunSendings.empty() || !fOwesAny()) return false;
    const qint64 left = FOwed->LifeLeftMs(this, fNowMs());
    if (left <= 0) {
        if (fOwesAny()) pWriteOffOwed();
        FEarlierRunMiscounted = false;
        return false;
    }
    FWait = TWait::Life;
    pLine(clr::Maroon, QStringLiteral("%1 waits up to %2 ms for the answers a run before may still "
                                      "send.")
                           .arg(FInFlight.fWhat())
                           .arg(left));
    pArm(left);
    return true;
}

bool TRequestChain::pFeedLife(const TCmdHandleData& AData) {
    const uint8_t cmd = AData.CmdChar;
    if (!fIsFinalAnswer(AData.DataType) || !FOwed->Knows(this, cmd)) return false;
    pTakeOwed(cmd);
    pLine(clr::Maroon, QStringLiteral("An answer to %1 of a run before was dropped (packet type "
                                      "0x%2).")
                           .arg(CmdCodeToStr(cmd))
                           .arg(AData.DataType, 2, 16, QLatin1Char('0')));
    // With the counts right, the last answer owed ends the wait.
    if (!FEarlierRunMiscounted && !fOwesAny()) {
        FTimer->stop();
        pTransmit();
    }
    return true;
}

qint64 TRequestChain::fDrainMs() const {
    // Later in a run the first request waited for the runs before (pWaitForEarlierRuns).
    if (!FRunSendings.empty() || !fOwesAny()) return FTimeoutMs;
    return std::max<qint64>(FTimeoutMs, FOwed->LifeLeftMs(this, fNowMs()));
}

bool TRequestChain::pFeedDrain(const TCmdHandleData& AData) {
    const uint8_t cmd = AData.CmdChar;
    if (!fIsFinalAnswer(AData.DataType) || !FOwed->Knows(this, cmd)) return false;
    if (AData.DataType == PACKET_REFUSED && FRunSendings.count(cmd)) {
        // The answer taken for what this run sent was another's: the meter refused it.
        FTimer->stop();
        pFailBy(TChainEnd::LateRefusal, fRequestOf(cmd));
        return true;
    }
    pTakeOwed(cmd);
    pLine(clr::Maroon, QStringLiteral("An answer to %1 that came while %2 waited for a quiet link "
                                      "was dropped (packet type 0x%3).")
                           .arg(CmdCodeToStr(cmd), FInFlight.fWhat())
                           .arg(AData.DataType, 2, 16, QLatin1Char('0')));
    pArm(fDrainMs());
    return true;
}

bool TRequestChain::pFeedConfirm(const TCmdHandleData& AData) {
    const uint8_t cmd = AData.CmdChar;
    if (!fIsFinalAnswer(AData.DataType) || !FOwed->Knows(this, cmd)) return false;
    const auto run = FRunSendings.find(cmd);
    const bool refusal = AData.DataType == PACKET_REFUSED;
    // Harmless: a late answer owed to an earlier sending; a second acknowledgement of a command
    // the run sent once (its request was carried out, whichever answer is its own); an answer of
    // a command of an earlier run, which says nothing of this one.
    const bool harmless =
        run == FRunSendings.end() || (!refusal && (OwedAnswers(cmd) > 0 || run->second == 1));
    if (!harmless) {
        FTimer->stop();
        pFailBy(refusal ? TChainEnd::LateRefusal : TChainEnd::Unowed, fRequestOf(cmd));
        return true;
    }
    pTakeOwed(cmd);
    pLine(clr::Maroon, QStringLiteral("An answer to %1 that changes nothing was dropped (packet "
                                      "type 0x%2); the run is done once the link stays quiet.")
                           .arg(CmdCodeToStr(cmd))
                           .arg(AData.DataType, 2, 16, QLatin1Char('0')));
    pArm(fConfirmMs());
    return true;
}
