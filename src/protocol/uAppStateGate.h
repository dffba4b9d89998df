#pragma once
// One notice of the host application's state (PUSH_APP_STATE, 0x2E) at a time per meter, wherever
// it comes from: the first check's "ready", the setup dialog's "configuring" and "ready again",
// the exit notice. The meter answers a notice with the state it took and nothing more, so two
// answers in flight could be taken one for the other, and a meter that stores what it is told
// expects the host to wait for each answer before the next notice. A notice therefore goes only
// when no earlier one waits for its answer; one given up without an answer is still waited for,
// for one whole wait after it went, before the next goes.
//
// A notice is carried by a request chain: pRun starts it when the gate is free (else in turn,
// once it is) and the chain holds the gate until it ends. The notices are counted where they are
// sent (fCounting) and the meter's answers where they come in (pTake), in the meter's owed answers
// (uOwedAnswers.h: a notice is owed by the state its answer echoes), so what is owed is known
// whichever chain sent it. Main thread only; one gate per meter (its session's).

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "uRequestChain.h"

class QTimer;

class TAppStateGate : public QObject {
    Q_OBJECT
public:
    explicit TAppStateGate(QObject* AParent = nullptr);
    ~TAppStateGate() override;

    // The meter's owed answers (its reply channel's), where the gate counts its notices; until
    // given, a count of the gate's own.
    void SetOwedAnswers(std::shared_ptr<TOwedAnswers> AOwed);

    // How long the answer of a notice may still come after the notice went.
    int FDrainMs = 3000;

    // AStart starts AChain's notice: now when the gate is free, else once it is, in the order
    // asked. AChain holds the gate while it runs; when it is not running after AStart (nothing
    // went), when it ends, or when it is destroyed, the next one goes. A chain destroyed while it
    // waits is passed over.
    void pRun(TRequestChain* AChain, std::function<void()> AStart);
    // No chain holds the gate and no notice is owed its answer.
    bool IsFree() const;
    // AChain waits for its turn.
    bool fIsWaiting(const TRequestChain* AChain) const;

    // ASend, counting each notice it sends.
    TChainSendFunc fCounting(TChainSendFunc ASend);
    // A notice of AState that went outside any chain (the exit notice, which nothing waits for).
    void pNoteSent(uint8_t AState);
    // A frame of the meter: the answer to a notice of the state it echoes (taken or refused) is
    // owed no more.
    void pTake(const TCmdHandleData& AData);
    // Looks again whether the holder still runs (a chain stopped without saying so).
    void pRecheck() { pNext(); }
    // The program's last notice is about to go (the exit notice): the chain holding the gate is
    // cancelled (its notice is still owed its answer, but goes no more), those waiting their turn
    // are dropped, and none starts from now on, so that nothing is told the meter after it.
    void pEndUnderWay();
    // Runs the event loop until the gate is free, at most AMs (the program's last notice, as it
    // exits, goes after the one in flight); true when it is free.
    bool fWaitFree(int AMs);
    // Ends the wait for answers still owed now, as though its time had passed (for tests that
    // drive time themselves); false when nothing was waited for.
    bool ElapseDrain();
    // The gate's time in milliseconds (default: the monotonic clock), for tests and fuzz targets
    // that run it on a virtual clock with ElapseDrain and DrainDue. The chains that carry its
    // notices run on it too from their turn on.
    void SetClock(TRequestChain::TClockFunc AClock) { FClock = std::move(AClock); }
    // When the wait for answers still owed ends, on the gate's clock; none while nothing is
    // waited for.
    std::optional<qint64> DrainDue() const;

signals:
    // The gate became free with nothing waiting.
    void freed();

private:
    struct TWaiting {
        QPointer<TRequestChain> Chain;
        std::function<void()> Start;
    };
    void pNext();
    void pOnHolderEnded(TChainState AState, const QString& AText);
    void pOnChainGone();
    qint64 fNowMs() const;

    std::deque<TWaiting> FQueue;
    QPointer<TRequestChain> FHolder;
    bool fOwesAny() const { return FOwed->OwesAny(this); }

    std::shared_ptr<TOwedAnswers> FOwed = std::make_shared<TOwedAnswers>();  // never null
    qint64 FDrainDueMs = 0;
    TRequestChain::TClockFunc FClock;
    QTimer* FDrain;
    bool FStarting = false;  // a waiting chain is being started
    bool FEnded = false;     // the last notice went: no chain starts any more
};
