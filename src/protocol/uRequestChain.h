#pragma once
// A request/answer exchange with one meter, without widgets: download of stored files, deletion,
// calibration, firmware update, the setup write chain. The chain is given a send function and fed
// the frames of its meter; it keeps exactly one request in flight, takes only the answer that
// matches it (command, packet type, and whatever more the request names: file name, offset),
// resends it when no answer comes in time, a bounded number of times, and ends with a clear line
// on a refusal or when the meter stays silent. A dialog only shows the chain's state.
//
// A request is sent again only when a repeat is harmless. Each request says whether it may be
// repeated (TChainRequest::Repeat): as it is, when it carries its own address, offset or whole
// record; or never, the time-out then ending the chain.
//
// An answer that comes after its request was given up is dropped, never taken for the next one.
// The answers still owed for each command the chain sent are counted in its meter's owed answers
// (uOwedAnswers.h, where their rules are); the chain keeps only its plan and its run. An answer
// that carries nothing to tell it by (no Matches: an acknowledgement) is taken as the answer of the
// request in flight;
// when answers of that command are still owed after it (the request went more than once), the next
// request of that command waits until they came, and are dropped, or one time-out has passed. An
// answer later than that counts as lost.
//
// An acknowledgement carries no sequence number, so no count of time tells a late answer from the
// next one. A chain whose exchange a misplaced answer would spoil (firmware, calibration) counts
// every answer (FCountsEveryAnswer):
// - a request goes again only after the link has been quiet for a whole wait; its own answer,
//   late, that comes meanwhile is taken as its answer (nothing else of its command was owed when
//   it went);
// - a new request goes only once no answer of an earlier one is owed, or the link has been quiet
//   for a whole wait since: those answers then count as lost;
// - an answer of a command the run sent that no request is owed ends the run as failed: an earlier
//   answer was taken for the wrong request (a doubled one);
// - the run is done (pFinish) only once nothing is owed and the link has stayed quiet for a whole
//   wait after its last answer: a surplus answer or a refusal that comes then was on its way
//   behind an answer taken for the wrong request, and ends the run as failed. Only a second
//   acknowledgement of a command the run sent once changes nothing (that request was carried out,
//   whichever of the two is its own), and is dropped. Where the run sent several requests of one
//   command, an answer of one may have been taken for another's (a doubled one), every count
//   agreeing: the refusal of the request it stood in for may then be on its way, late. So such a
//   run is done only once the answers of its last request of that command have outlived their
//   life (kAnswerLifeWaits waits after it went);
// - a request may wait for a quiet link before it goes (pSendWhenQuiet, the first line after an
//   erase): whatever of the chain's commands comes meanwhile belongs to what went before and is
//   dropped, but for a refusal of what this run sent, which ends it;
// - an answer owed that comes between runs is counted, so the next run need not wait for it;
// - what a chain is still owed when it is cancelled or its dialog closes becomes nobody's in its
//   meter's owed answers (uOwedAnswers.h), which count what comes meanwhile; a chain takes over
//   the answers owed of a command before it sends it, so the next dialog waits for them as for a
//   run before of its own;
// - an answer is taken to live at most kAnswerLifeWaits waits after its request (later, it counts
//   as never coming). The first request of a run goes only once no answer of the runs before can
//   still come: while answers are owed to them, or after a run that failed with a command sent
//   twice (an answer taken for another's may have gone unseen), it waits until they came or
//   outlived their life, dropping what comes: a late answer of a run before is not taken or fatal.
// Where a late answer could mislead even so (in a firmware update an answer later than that wait
// would be taken for a later line's, and a line that carries no address cannot go again at all),
// the request is never repeated: its time-out ends the run.
//
// A refusal of a request that went more than once says nothing of the sendings before it: one of
// them may have been carried out, its answer lost or late. Such an end leaves what the meter holds
// unknown (fChainEndLeavesUnknown), as silence, a surplus answer and a late refusal do.
//
// Main thread only. A derived chain says what comes next in OnAnswer: pSend the next request or
// pFinish. Everything that ends the chain (finish, failure, cancel) stops its timer, so a late
// answer after the end is ignored.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "uCommHandle.h"
#include "uOwedAnswers.h"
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
    // A write whose answer may also come as a read reply (0x10).
    bool AcceptsReply = false;
    // What more the answer must carry to belong to this request; empty: command and type suffice.
    std::function<bool(const TCmdHandleData&)> Matches;
    // Time for the answer; 0: the chain's default.
    int TimeoutMs = 0;
    // A short name for lines about this request ("file head", "erase"); the command's catalogue
    // name when empty.
    QString What;

    // How the request may go again when its answer does not come in time.
    enum class TRepeat : uint8_t {
        AsIs,   // a repeat does what the first sending did
        Never,  // a repeat could do harm: the time-out ends the chain
    };
    TRepeat Repeat = TRepeat::AsIs;

    int fAnswerType() const;
    // True when a frame of packet type AType answers this request.
    bool fTakesType(uint8_t AType) const;
    QString fWhat() const;
};

enum class TChainState { Idle, Running, Done, Failed, Cancelled };

// The ends the chain itself makes, for the texts of derived chains (fEndText).
enum class TChainEnd {
    Refused,        // the meter refused the request (its only sending)
    RefusedRepeat,  // the meter refused the request after it went again
    Silent,         // no answer after every resend
    NotRepeated,    // no answer, and a repeat could do harm
    NotSent,        // the send function failed
    Unowed,         // an answer came that no request was owed (a chain counting every answer)
    LateRefusal,    // a refusal came after the answer taken for its request (counting every answer)
};

// After such an end, what the meter holds is not known: the request may have been carried out (its
// answer lost, late, or the refusal of another sending), or an answer was taken for another's.
bool fChainEndLeavesUnknown(TChainEnd AEnd);

// The closing line of such an end in the interface's language, for chains whose lines a dialog
// shows (TRequestChain::fEndText gives it in English).
QString fChainEndTextInLanguage(TChainEnd AEnd, const QString& AWhat, int ASent,
                                const QString& ACommID);

// Sends one request to the meter of ACommID; false when it could not be sent.
using TChainSendFunc = std::function<bool(const QString& ACommID, const TChainRequest& ARequest)>;

// The usual send function: the frame layer's senders (gCommHandle when AHandle is null).
TChainSendFunc fCommHandleSender(TCommHandle* AHandle = nullptr);

// Milliseconds of the monotonic clock since its first reading: the time of the chains (and of
// the notices of the host's state) unless a test gives them a clock of its own.
qint64 fMonotonicMs();

class TRequestChain : public QObject {
    Q_OBJECT
public:
    explicit TRequestChain(QObject* AParent = nullptr);
    ~TRequestChain() override;

    void SetCommID(const QString& ACommID) { FCommID = ACommID; }
    const QString& CommID() const { return FCommID; }
    void SetSendFunc(TChainSendFunc AFunc) { FSendFunc = std::move(AFunc); }
    // The chain's time in milliseconds (default: the monotonic clock), for tests that run it on a
    // virtual clock together with ElapseTimer and TimerDue.
    using TClockFunc = std::function<qint64()>;
    void SetClock(TClockFunc AClock) { FClock = std::move(AClock); }

    // How many waits after its request an answer may still come; later it counts as never coming.
    static constexpr int kAnswerLifeWaits = TOwedAnswers::kAnswerLifeWaits;

    // Time for an answer and how often a request is sent again before the chain gives up.
    int FTimeoutMs = 3000;
    int FMaxResends = 3;
    // Every answer is counted (see the head of this file).
    bool FCountsEveryAnswer = false;

    TChainState State() const { return FState; }
    bool IsRunning() const { return FState == TChainState::Running; }
    // The line that ended the chain (empty while it runs or before it starts).
    const QString& ResultText() const { return FResultText; }
    // The request waiting for its answer; meaningful only while running.
    const TChainRequest& InFlight() const { return FInFlight; }
    int ResendCount() const { return FResendCount; }
    // How often the request in flight (or the last one) went on the wire in this run.
    int Sendings() const { return FSendings; }
    // The request in flight waits before it goes (again): for late answers of earlier sendings, or
    // for the link to be quiet before a repeat; or the run waits for a quiet link before it is
    // done.
    bool IsDraining() const { return FWait != TWait::None; }
    // The run had its last answer and waits for the link to stay quiet before it is done.
    bool IsConfirming() const { return FWait == TWait::Confirm; }
    // Answers of ACmd the meter may still send for what this chain sent (surplus after repeats).
    int OwedAnswers(uint8_t ACmd) const;
    // How the chain itself ended the last run (a refusal, silence, ...); empty while it runs and
    // when the derived chain, a cancel or a finish ended it.
    std::optional<TChainEnd> EndCause() const { return FEndCause; }

    // Offers one frame of the chain's meter. True when it was taken as the answer (or refusal)
    // of the request in flight, or dropped as a late answer it waited for; every other frame is
    // left alone.
    bool Feed(const TCmdHandleData& AData);

    // Stops the chain where it is; what was done stays marked incomplete. No effect when not
    // running. Answers still owed become nobody's (SetOwedAnswers): a later request of their
    // command, of this chain or another of the meter, waits for them.
    void Cancel(const QString& AWhy = QString());

    // The meter's owed answers (its reply channel's, see uOwedAnswers.h), where this chain counts
    // what it is owed; until given, a count of the chain's own.
    void SetOwedAnswers(std::shared_ptr<TOwedAnswers> AOwed);

    // Runs the chain's timer now, as though its time had passed (an answer's time-out, or the end
    // of a wait for late answers): for tests and fuzz targets that drive time themselves. False
    // when no timer was running.
    bool ElapseTimer();
    // When the chain's timer runs out, on the chain's clock; none while it does not run.
    std::optional<qint64> TimerDue() const;
    // How long yet until it runs out (the wait in progress); none while it does not run.
    std::optional<qint64> TimerLeftMs() const;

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
    // The meter refused the request in flight; the chain fails right after this returns, unless
    // OnRefusedGoOn goes on without it.
    virtual void OnRefused(const TCmdHandleData&) {}
    // After OnRefused: true when the derived chain goes on without the refused request (it has
    // sent its next request or ended the chain), for a request nothing later depends on.
    virtual bool OnRefusedGoOn(const TCmdHandleData&) { return false; }
    // Called once when the chain ends, in any way, before Finished is raised.
    virtual void OnEnded(TChainState) {}
    // ARequest went on the wire (the first time, or again).
    virtual void OnTransmitted(const TChainRequest&) {}
    // No answer came in time to the request in flight: true when the derived chain decided what
    // follows (pSend or an end) in place of the repeat rules, for an exchange whose next step
    // does not wait for an answer.
    virtual bool OnNoAnswer(const TChainRequest&) { return false; }
    // The closing line of an end the chain makes itself; ASent: how often ARequest went.
    virtual QString fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const;

    // Begins the chain (also after an earlier end) with nothing in flight yet; pSend follows.
    void pBegin();
    // Begins the chain with its first request.
    bool pStart(const TChainRequest& AFirst);
    bool pSend(const TChainRequest& ARequest);
    // Sends ARequest once no answer of the chain's commands has come for a whole wait (FTimeoutMs);
    // what comes meanwhile is dropped (see the head of this file).
    bool pSendWhenQuiet(const TChainRequest& ARequest);
    // Ends the run as done; counting every answer, once the link stayed quiet for a whole wait.
    void pFinish(const QString& AText);
    void pFail(const QString& AText);
    void pLine(uint32_t AColor, const QString& AText) { emit Line(AColor, AText); }
    QTimer* pTimer() const { return FTimer; }

private:
    // What the request in flight waits for before it goes.
    enum class TWait : uint8_t {
        None,
        Owed,     // late answers of its command (until they came or a time-out passed)
        Quiet,    // a link quiet for a whole wait before its repeat (counting every answer)
        Clear,    // no answer of any earlier request owed, or a whole wait (counting every answer)
        Drain,    // a link quiet for a whole wait before it goes at all (pSendWhenQuiet)
        Confirm,  // nothing in flight: a quiet link before the run is done (counting every answer)
        Life,     // the run's first request: the answers of the runs before came or outlived their
                  // life
    };

    void pOnTimeout();
    qint64 fNowMs() const;
    void pArm(qint64 AMs);  // starts the timer
    // Sends the request in flight, or first waits for the late answers of earlier sendings.
    bool pTransmitFresh();
    bool pTransmit();
    void pStartTimer();  // the request in flight has its own time or the chain's
    int fTimeoutOf(const TChainRequest& ARequest) const;
    void pFailBy(TChainEnd AEnd, const TChainRequest& ARequest);
    bool pDropLate(const TCmdHandleData& AData);
    void pTakeOwed(uint8_t ACmd);
    // While waiting: a late answer was dropped.
    void pAfterDrop();
    // Counting every answer: ends the run on an answer of one of its commands that nothing is
    // owed. True when it did.
    bool pFailUnowed(const TCmdHandleData& AData);
    // The waits of Drain and Confirm take what comes. True when the frame was theirs.
    bool pFeedDrain(const TCmdHandleData& AData);
    // How long the drain waits yet: a whole wait from now; for the run's first request, also until
    // the answers of the runs before have outlived their life, whichever is later.
    qint64 fDrainMs() const;
    bool pFeedConfirm(const TCmdHandleData& AData);
    // The run's first request, counting every answer: it waits (TWait::Life) while an answer of
    // the runs before may still come. True when it does.
    bool pWaitForEarlierRuns();
    bool pFeedLife(const TCmdHandleData& AData);
    // How long the run waits yet before it is done: a whole wait, and while an answer of a
    // command it sent as several requests may still come, until that answer outlived its life.
    qint64 fConfirmMs() const;
    // A request of ACmd for the lines of an end about an answer of it.
    static TChainRequest fRequestOf(uint8_t ACmd);
    // A reply, an acknowledgement or a refusal: what answers some request (not a piece of a list,
    // an "accepted" or a push).
    static bool fIsFinalAnswer(uint8_t AType);
    bool fOwesAny() const;
    void pWriteOffOwed();
    // The answers of ACmd owed to nobody become this chain's; this chain's all become nobody's.
    void pTakeOverOwed(uint8_t ACmd);
    void pHandOverOwed();
    void pEnd(TChainState AState, const QString& AText,
              std::optional<TChainEnd> ACause = std::nullopt);

    QString FCommID;
    TChainSendFunc FSendFunc;
    QTimer* FTimer = nullptr;
    TClockFunc FClock;
    qint64 FTimerDueMs = 0;
    TChainState FState = TChainState::Idle;
    TChainRequest FInFlight;
    bool FHasInFlight = false;
    TWait FWait = TWait::None;
    int FResendCount = 0;
    int FSendings = 0;  // of the request in flight
    QString FResultText;
    QString FConfirmText;  // the closing line of a run done once the link stays quiet
    // The run before may have taken an answer for another's: its count of answers may be off.
    bool FEarlierRunMiscounted = false;
    std::optional<TChainEnd> FEndCause;
    std::shared_ptr<TOwedAnswers> FOwed = std::make_shared<TOwedAnswers>();  // never null
    bool FOwedShared = false;             // the meter's: what this chain is owed outlives it there
    std::map<uint8_t, int> FRunSendings;  // the commands this run sent, how often each
    std::map<uint8_t, int> FRunRequests;  // and how many requests of each (repeats not counted)
};
