/*
 * Runs one meter run-state read on the inherited request chain: pAsk clears the old answer and
 * starts the request. The dispatcher passes replies to TakeState or TakeRefusal, and OnAnswer
 * stores the decoded state and finishes the chain.
 */
#include "uRunStateCheck.h"

#include <algorithm>
#include <cstring>

#include "uCardReplyFrame.h"
#include "uProtocolDef.h"

TRunStateCheck::TRunStateCheck(QObject* AParent) : TRequestChain(AParent) {
    FTimeoutMs = READ_TIMEOUT_MS;
    FMaxResends = READ_MAX_RESENDS;
}

void TRunStateCheck::pAsk() {
    if (IsRunning()) return;
    FAnswer.reset();
    TChainRequest r;
    r.CmdChar = METER_RUN_STATE;
    r.Prompt = QStringLiteral("CMD_CHAR_METER_RUN_STATE");
    pStart(r);
}

bool TRunStateCheck::TakeState(const TZOR8MeterCurrentState& AState) {
    return IsRunning() && Feed(*fReplyFrameOf(METER_RUN_STATE, 0, AState));
}

bool TRunStateCheck::TakeRefusal(const TCmdHandleData& AData) {
    return IsRunning() && AData.CmdChar == METER_RUN_STATE && Feed(AData);
}

void TRunStateCheck::OnAnswer(const TCmdHandleData& AData) {
    TZOR8MeterCurrentState state{};
    // Copies the smaller of the two sizes; if the reply array is shorter, the rest of state stays
    // zero from its value-initialisation.
    std::memcpy(static_cast<void*>(&state), AData.ArrayCharValue,
                std::min(sizeof state, sizeof AData.ArrayCharValue));
    FAnswer = state;
    pFinish(QString());
}
