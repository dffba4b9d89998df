#pragma once
// One request and its answer, on the request chain: a calibration step, the parameter init, the
// calibration block read or written, the new access password. It has the chain's time-out,
// resends and clear end, in the interface's language; what the answer must hold is checked by the
// caller's function. A request repeated after its time-out keeps the chain from taking a late
// answer of it for the next request of the same command.

#include <functional>

#include "uRequestChain.h"

class TOneRequestChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    // Empty when the answer is good, else why it is not: the chain then fails with that line.
    using TCheck = std::function<QString(const TCmdHandleData&)>;

    // Sends ARequest; the chain ends Done with ADoneText when its answer passes ACheck. A number
    // of the caller's choosing (AOp) tells the requests apart. False when it is running already
    // or the request could not be sent.
    bool Start(int AOp, const TChainRequest& ARequest, const QString& ADoneText,
               TCheck ACheck = {});

    // The number given to the last Start.
    int Op() const { return FOp; }
    // The payload of the answer taken last (empty before).
    const QByteArray& Answer() const { return FAnswer; }
    // Its text (for the answers of text commands).
    const QByteArray& AnswerText() const { return FAnswerText; }

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const override;

private:
    int FOp = 0;
    QString FDoneText;
    TCheck FCheck;
    QByteArray FAnswer;
    QByteArray FAnswerText;
};
