#pragma once
// A request/answer exchange with one meter, without widgets: download of stored files, deletion,
// calibration, firmware update, the setup write chain. The chain is given a send function and fed
// the frames of its meter; it keeps exactly one request in flight, takes only the answer that
// matches it (command, packet type, and whatever more the request names: file name, offset),
// resends it when no answer comes in time, a bounded number of times, and ends with a clear line
// on a refusal or when the meter stays silent. A dialog only shows the chain's state.
//
// Main thread only. A derived chain says what comes next in OnAnswer: pSend the next request or
// pFinish. Everything that ends the chain (finish, failure, cancel) stops its timer, so a late
// answer after the end is ignored.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "uCommHandle.h"
#include "uProtocolDef.h"

class QTimer;

// One request of a chain and how its answer is recognised.
struct TChainRequest {
    uint8_t DataType = PACKET_READ;  // PACKET_READ or PACKET_WRITE
    uint8_t CmdChar = 0;
    uint8_t AddDataID = 0;
    QByteArray Payload;
    QString Prompt;  // the debug-pane line of the send
    // The packet type of the answer: 0x10 for a read, 0x12 for a write unless set.
    int AnswerType = -1;
    // A read whose answer may come in several parts (0x16 before the last 0x10).
    bool AcceptsListPieces = false;
    // What more the answer must carry to belong to this request; empty: command and type suffice.
    std::function<bool(const TCmdHandleData&)> Matches;
    // Time for the answer; 0: the chain's default.
    int TimeoutMs = 0;
    // A short name for lines about this request ("file head", "erase"); the command's catalogue
    // name when empty.
    QString What;

    int fAnswerType() const;
    QString fWhat() const;
};

enum class TChainState { Idle, Running, Done, Failed, Cancelled };

// Sends one request to the meter of ACommID; false when it could not be sent.
using TChainSendFunc = std::function<bool(const QString& ACommID, const TChainRequest& ARequest)>;

// The usual send function: the frame layer's senders (gCommHandle when AHandle is null).
TChainSendFunc fCommHandleSender(TCommHandle* AHandle = nullptr);

class TRequestChain : public QObject {
    Q_OBJECT
public:
    explicit TRequestChain(QObject* AParent = nullptr);
    ~TRequestChain() override;

    void SetCommID(const QString& ACommID) { FCommID = ACommID; }
    const QString& CommID() const { return FCommID; }
    void SetSendFunc(TChainSendFunc AFunc) { FSendFunc = std::move(AFunc); }

    // Time for an answer and how often a request is sent again before the chain gives up.
    int FTimeoutMs = 3000;
    int FMaxResends = 3;

    TChainState State() const { return FState; }
    bool IsRunning() const { return FState == TChainState::Running; }
    // The line that ended the chain (empty while it runs or before it starts).
    const QString& ResultText() const { return FResultText; }
    // The request waiting for its answer; meaningful only while running.
    const TChainRequest& InFlight() const { return FInFlight; }
    int ResendCount() const { return FResendCount; }

    // Offers one frame of the chain's meter. True when it was taken as the answer (or refusal)
    // of the request in flight; every other frame is left alone.
    bool Feed(const TCmdHandleData& AData);

    // Stops the chain where it is; what was done stays marked incomplete. No effect when not
    // running.
    void Cancel(const QString& AWhy = QString());

signals:
    // The state changed or the chain made progress (an answer was taken).
    void Progress();
    // The chain ended: Done, Failed or Cancelled, with its closing line.
    void Finished(TChainState AState, const QString& AText);
    // A line for the debug pane: colour and text.
    void Line(uint32_t AColor, const QString& AText);

protected:
    // The answer to the request in flight; the timer is already stopped. Send the next request
    // with pSend or end with pFinish/pFail. An answer left without either ends nothing: the chain
    // then waits for nothing, so derived chains must always decide.
    virtual void OnAnswer(const TCmdHandleData& AData) = 0;
    // A frame of the in-flight command that does not match it (late reply for an earlier offset,
    // another file): ignored by default, with a line.
    virtual void OnStrayAnswer(const TCmdHandleData& AData);
    // The meter refused the request in flight; the chain fails right after this returns.
    virtual void OnRefused(const TCmdHandleData&) {}
    // Called once when the chain ends, in any way, before Finished is raised.
    virtual void OnEnded(TChainState) {}

    // Begins the chain (also after an earlier end) with nothing in flight yet; pSend follows.
    void pBegin();
    // Begins the chain with its first request.
    bool pStart(const TChainRequest& AFirst);
    bool pSend(const TChainRequest& ARequest);
    void pFinish(const QString& AText);
    void pFail(const QString& AText);
    void pLine(uint32_t AColor, const QString& AText) { emit Line(AColor, AText); }

private:
    void pOnTimeout();
    bool pTransmit();
    void pStartTimer();  // the request in flight has its own time or the chain's
    void pEnd(TChainState AState, const QString& AText);

    QString FCommID;
    TChainSendFunc FSendFunc;
    QTimer* FTimer = nullptr;
    TChainState FState = TChainState::Idle;
    TChainRequest FInFlight;
    bool FHasInFlight = false;
    int FResendCount = 0;
    QString FResultText;
};
