#pragma once
// One request and its answer, on the request chain: a calibration step, the parameter init, the
// calibration block read or written, the new access password. It has the chain's time-out,
// resends and clear end, in the interface's language; what the answer must hold is checked by the
// caller's function. A request repeated after its time-out keeps the chain from taking a late
// answer of it for the next request of the same command.
//
// A write that fails after it went more than once, or without an answer to any sending, may
// still have been carried out: a refusal can belong to another sending, an acknowledgement can be
// lost. Such an end says that what the meter did is not known (Outcome), so that the caller asks
// the meter where it can, and otherwise tells the user what to do.

#include <functional>

#include "uRequestChain.h"

class TOneRequestChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    // Empty when the answer is good, else why it is not: the chain then fails with that line.
    using TCheck = std::function<QString(const TCmdHandleData&)>;

    // What the meter did with the request of the last run, as far as the chain can tell.
    enum class TOutcome : uint8_t {
        Taken,     // its answer came and passed the check
        NotTaken,  // it never went, a refusal came to its only sending, or a read failed
        NotKnown,  // a write that may have been carried out: ask the meter where it can be asked
    };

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
    // Meaningful once the run has ended.
    TOutcome Outcome() const { return FOutcome; }

    // The line of a write whose outcome is not known, in the interface's language.
    static QString fNotKnownText(TChainEnd AEnd, const QString& AWhat, int ASent);

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    void OnEnded(TChainState AState) override;
    QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const override;

private:
    TOutcome fOutcomeOf(TChainState AState, std::optional<TChainEnd> AEnd) const;

    int FOp = 0;
    uint8_t FDataType = PACKET_READ;  // of the request of the run
    QString FDoneText;
    TCheck FCheck;
    QByteArray FAnswer;
    QByteArray FAnswerText;
    bool FAnswered = false;  // an answer was taken in this run
    TOutcome FOutcome = TOutcome::NotTaken;
};
