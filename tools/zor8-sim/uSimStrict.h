#pragma once
// Strict mode of the simulated meter: it takes its time over every write, as a meter storing a
// block in its flash does. What it sends while handling a write (the acknowledgement, a refusal
// or a reply) leaves only after a delay, everything sent after it waits its turn, and a write
// that arrives while the answer to an earlier one is still held is logged: the host sent a set
// before the previous one was acknowledged.

#include <QByteArray>
#include <chrono>
#include <deque>
#include <functional>
#include <string>

class TSimStrict {
public:
    using Clock = std::chrono::steady_clock;

    bool Enabled = false;
    Clock::duration Delay = std::chrono::milliseconds(30);
    // The answer to the HoldNth write (from 1) of command HoldCmd waits until pRelease, however
    // long that is: a test decides when the meter answers. -1: none.
    int HoldCmd = -1;
    int HoldNth = 0;
    std::function<void(const std::string&)> FLog;

    // A write of command ACode (named ACmd) begins; what is sent until pEndWrite is its answer.
    void pBeginWrite(uint8_t ACode, const std::string& ACmd, Clock::time_point ANow);
    void pEndWrite() { FInWrite = false; }
    // True when AFrame must wait (it is kept and sent by pFlush).
    bool fHold(const QByteArray& AFrame);
    // Sends the frames whose time has come, in order.
    void pFlush(Clock::time_point ANow, const std::function<void(const QByteArray&)>& ASend);
    // When the next held frame is due; Clock::time_point::max() when none is held.
    Clock::time_point fNextDue() const;
    // What waits for the held write (pBeginWrite) is due at ANow; false when nothing did.
    bool pRelease(Clock::time_point ANow);
    // Writes that came before the previous answer went out.

private:
    struct THeld {
        Clock::time_point Due;
        QByteArray Frame;
        std::string AnswerTo;  // the write it answers; empty for other frames
    };
    std::deque<THeld> FHeld;
    bool FInWrite = false;
    Clock::time_point FWriteDue{};
    std::string FWriteCmd;
    int FHoldSeen = 0;  // writes of HoldCmd so far
};
