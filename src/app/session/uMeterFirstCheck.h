#pragma once
// The first check of a newly added meter, without widgets: the meter's time zone is set when it
// differs from the PC's, the PC tells the meter it is ready (again at each time-out while the time
// zone was set, at most FIRST_CHECK_MAX_REPEATS times), and on the meter's acknowledgement (or
// when a ready push in the PC's time zone stays unacknowledged) the check decides from the meter's
// run state whether the recording it is running must be appended.
//
// The answers come as the dispatcher's events: the time zone read back (TakeUTC) and the
// acknowledgement of a push of the application state (TakePushAck).

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "uAcqDef.h"
#include "uRequestChain.h"

class TMeterFirstCheck : public TRequestChain {
    Q_OBJECT
public:
    explicit TMeterFirstCheck(QObject* AParent = nullptr);

    static constexpr int INTERVAL_MS = 1000;
    static constexpr int MAX_REPEATS = 10;

    struct TTarget {
        // The meter's run state as the page knows it when the check ends.
        std::function<TZOR8MeterCurrentState()> State;
        // The recording of the meter already shown live (its start came during the check);
        // empty when none is.
        std::function<QString()> LiveRecording;
    };
    TTarget FTarget;

    enum class TOutcome {
        Running,
        Ready,   // the check is over, nothing to append
        Append,  // the meter records at normal speed: its running recording is to be appended
        GaveUp,  // the meter never acknowledged the ready push
        Stopped,
    };

    // Starts the check; AUTCPayload (a TMeterUTCData) is sent first when the time zone differs.
    bool Start(const QByteArray& AUTCPayload = QByteArray());
    void Stop();

    // The meter's time zone arrived; true when the check took it.
    bool TakeUTC();
    // An acknowledgement of an application-state push arrived; true when the check took it.
    bool TakePushAck();

    // 1 while the time zone is set, 2 while the ready push waits, 0 outside the check.
    int Step() const { return IsRunning() ? FStep : 0; }
    int Repeats() const { return FRepeats; }
    TOutcome Outcome() const { return FOutcome; }
    // The timer of the request in flight.
    QTimer* Timer() const { return pTimer(); }

protected:
    void OnAnswer(const TCmdHandleData&) override {}
    bool OnNoAnswer(const TChainRequest& ARequest) override;
    void OnEnded(TChainState AState) override;

private:
    void pSendReady();
    // The time zone is set (or its answer did not come), or the last ready push went
    // unacknowledged: the ready push goes (again).
    void pReadyAgain();
    void pDecide();
    void pEnd(TOutcome AOutcome, const QString& AText);

    int FStep = 0;
    bool FZoneWasSet = false;  // the ready push goes again at each time-out
    int FRepeats = 0;
    TOutcome FOutcome = TOutcome::Running;
};
