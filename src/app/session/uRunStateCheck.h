#pragma once
// The meter asked for its run state by the session itself, when what it heard cannot be trusted
// to end a recording: a state that says the meter no longer records while its recording is open
// here (the stop never came: lost or damaged on the line), or a recording that has heard nothing
// for a while. Only the answer to this read decides, and only when no live sample or start came
// after the read was asked: an answer that says the meter is ready while a sample came since is an
// earlier read's, late.
//
// The answer comes as the dispatcher's event (TakeState, TakeRefusal).

#include <cstdint>
#include <optional>

#include "uAcqDef.h"
#include "uRequestChain.h"

class TRunStateCheck : public TRequestChain {
    Q_OBJECT
public:
    explicit TRunStateCheck(QObject* AParent = nullptr);

    static constexpr int READ_TIMEOUT_MS = 3000;
    static constexpr int READ_MAX_RESENDS = 3;

    // Asks the meter for its state; nothing when a read runs already.
    void pAsk();
    // The state the meter answered this read with; none while it runs or when it failed.
    const std::optional<TZOR8MeterCurrentState>& Answer() const { return FAnswer; }

    // The meter's state as read; true when it was the answer awaited.
    bool TakeState(const TZOR8MeterCurrentState& AState);
    // A refusal of the meter's; true when it refused the read in flight.
    bool TakeRefusal(const TCmdHandleData& AData);

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    void OnStrayAnswer(const TCmdHandleData&) override {}

private:
    std::optional<TZOR8MeterCurrentState> FAnswer;
};
