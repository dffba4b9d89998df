/*
 * Sends one request through TRequestChain and ends it by the caller's check of the answer. Start
 * resets the stored answer and check, OnAnswer stores the answer before asking the check, and
 * fEndText words the chain's ends.
 */
#include "uOneRequestChain.h"

bool TOneRequestChain::Start(int AOp, const TChainRequest& ARequest, const QString& ADoneText,
                             TCheck ACheck) {
    if (IsRunning()) return false;
    FOp = AOp;
    FDoneText = ADoneText;
    FCheck = std::move(ACheck);
    FAnswer.clear();
    FAnswerText.clear();
    return pStart(ARequest);
}

void TOneRequestChain::OnAnswer(const TCmdHandleData& AData) {
    FAnswer = AData.fBlock();
    FAnswerText = AData.fStrBytes();
    // With no check given, every answer ends the chain Done.
    const QString error = FCheck ? FCheck(AData) : QString();
    if (error.isEmpty())
        pFinish(FDoneText);
    else
        pFail(error);
}

QString TOneRequestChain::fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const {
    return fChainEndTextInLanguage(AEnd, ARequest.fWhat(), ASent, CommID());
}
