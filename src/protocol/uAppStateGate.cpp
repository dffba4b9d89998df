#include "uAppStateGate.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

TAppStateGate::TAppStateGate(QObject* AParent) : QObject(AParent), FDrain(new QTimer(this)) {
    FDrain->setSingleShot(true);
    connect(FDrain, &QTimer::timeout, this, &TAppStateGate::pNext);
}

TAppStateGate::~TAppStateGate() {
    FOwed->Forget(this);
}

void TAppStateGate::SetOwedAnswers(std::shared_ptr<TOwedAnswers> AOwed) {
    if (!AOwed || AOwed == FOwed) return;
    AOwed->Adopt(this, *FOwed);
    FOwed = std::move(AOwed);
}

void TAppStateGate::pRun(TRequestChain* AChain, std::function<void()> AStart) {
    if (!AChain || FEnded) return;
    if (FClock) AChain->SetClock(FClock);
    connect(AChain, &TRequestChain::Finished, this, &TAppStateGate::pOnHolderEnded,
            Qt::UniqueConnection);
    connect(AChain, &QObject::destroyed, this, &TAppStateGate::pOnChainGone, Qt::UniqueConnection);
    FQueue.push_back({AChain, std::move(AStart)});
    pNext();
}

bool TAppStateGate::IsFree() const {
    return !(FHolder && FHolder->IsRunning()) && !fOwesAny();
}

bool TAppStateGate::fIsWaiting(const TRequestChain* AChain) const {
    for (const TWaiting& w : FQueue)
        if (w.Chain == AChain) return true;
    return false;
}

TChainSendFunc TAppStateGate::fCounting(TChainSendFunc ASend) {
    QPointer<TAppStateGate> self(this);
    return [self, ASend = std::move(ASend)](const QString& ACommID, const TChainRequest& ARequest) {
        const bool sent = ASend && ASend(ACommID, ARequest);
        if (sent && self && ARequest.DataType == PACKET_WRITE && ARequest.CmdChar == PUSH_APP_STATE)
            self->pNoteSent(ARequest.AddDataID);
        return sent;
    };
}

void TAppStateGate::pNoteSent(uint8_t AState) {
    FOwed->Sent(this, PUSH_APP_STATE, fNowMs(), FDrainMs, AState);
}

qint64 TAppStateGate::fNowMs() const {
    return FClock ? FClock() : fMonotonicMs();
}

void TAppStateGate::pTake(const TCmdHandleData& AData) {
    if (AData.CmdChar != PUSH_APP_STATE) return;
    if (AData.DataType != PACKET_EXECUTED && AData.DataType != PACKET_REFUSED) return;
    // An answer nothing is owed for (a notice answered twice, or one written off as lost) frees
    // nothing: the meter echoes the state it took.
    if (!FOwed->Came(this, PUSH_APP_STATE, fNowMs(), AData.AddDataID)) return;
    pNext();
}

void TAppStateGate::pEndUnderWay() {
    FEnded = true;
    FQueue.clear();
    const QPointer<TRequestChain> holder = FHolder;
    if (holder && holder->IsRunning()) holder->Cancel(QStringLiteral("上位机退出应用"));
}

void TAppStateGate::pOnHolderEnded(TChainState, const QString&) {
    pNext();
}

void TAppStateGate::pOnChainGone() {
    // The guards of the chain are cleared only once it is gone: look again after that.
    QMetaObject::invokeMethod(this, &TAppStateGate::pNext, Qt::QueuedConnection);
}

void TAppStateGate::pNext() {
    if (FStarting) return;
    if (FHolder && FHolder->IsRunning()) return;
    FHolder = nullptr;
    if (fOwesAny()) {
        const qint64 left = FOwed->DrainLeftMs(this, fNowMs());
        if (left > 0) {
            FDrainDueMs = fNowMs() + left;
            FDrain->start(int(left));
            return;
        }
        // Not answered within a whole wait: lost, and no longer awaited.
        FOwed->WriteOff(this);
    }
    FDrain->stop();
    while (!FQueue.empty()) {
        TWaiting next = std::move(FQueue.front());
        FQueue.pop_front();
        if (!next.Chain) continue;
        FHolder = next.Chain;
        FStarting = true;
        if (next.Start) next.Start();
        FStarting = false;
        if (FHolder && FHolder->IsRunning()) return;
        FHolder = nullptr;
        // A start that sent its notice and ended at once still waits for the answer.
        if (fOwesAny()) return pNext();
    }
    emit freed();
}

bool TAppStateGate::fWaitFree(int AMs) {
    if (IsFree()) return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TAppStateGate::freed, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    limit.start(AMs);
    // The loop runs every event: the gate's session (and the gate) may go meanwhile.
    QPointer<TAppStateGate> self(this);
    loop.exec();
    return self && IsFree();
}

std::optional<qint64> TAppStateGate::DrainDue() const {
    if (!FDrain->isActive()) return std::nullopt;
    return FDrainDueMs;
}

bool TAppStateGate::ElapseDrain() {
    if (!FDrain->isActive()) return false;
    FDrain->stop();
    FOwed->WriteOff(this);
    pNext();
    return true;
}
