#pragma once
// What one meter still owes: the answers it may yet send for requests that went, whoever sent them.
// One object per meter (its reply channel's); every request chain and the host-state gate ask it.
//
// An acknowledgement carries no sequence number: a late one of an earlier request would be taken
// for the next request's. So each sending is counted here, and each answer taken against it.
//
// The rules, in one place:
// - Owed. Each sending makes one more answer owed to its holder (the chain or gate that sent it),
//   by command; answers that echo what they answer (a notice of the host's state echoes the state)
//   are owed by command and echo. A holder's entry of a command stays once it sent it, owed or not
//   (Knows): an answer of it is the holder's to judge.
// - Came. An answer is taken by the holder it comes to, against what that holder is owed (one
//   less, never below none). Its time restarts the wait for the rest (SinceMs). An answer nothing
//   is owed for (doubled, or written off) takes nothing.
// - Nobody's. When a chain is cancelled or destroyed, what it is still owed becomes nobody's
//   (Handed over: the counts add up, the times are the later). The reply channel counts an answer
//   of a command owed to nobody as it offers the frame (Heard: the times stay those of the chain
//   that handed it over). Before a chain sends a command it takes over what of that command is
//   owed to nobody, and waits for it as for an earlier sending of its own.
// - Wait. The answers owed may take one wait (WaitMs, the time for an answer of the last sending)
//   after the last sending, answer or give-up of their command (SinceMs): WaitLeftMs. Notices of
//   the host's state are waited for one wait after the last notice went (DrainLeftMs).
// - Life. An answer lives at most kAnswerLifeWaits waits after the last sending of its command, and
//   half a wait more for the time on the wire (fLifeEndMs); later, it counts as never coming.
// - Written off. Answers that did not come within their wait or life count as lost (WriteOff):
//   none owed, the entry stays.
//
// Main thread only. Time is the caller's clock: every question takes the time now.

#include <QtGlobal>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

class TOwedAnswers {
public:
    // Who an answer is owed to: a chain or the gate (its address); nullptr: nobody waits for it.
    using THolder = const void*;
    static constexpr THolder kNobody = nullptr;
    // An answer told by its command alone.
    static constexpr int kAnyEcho = -1;
    // How many waits after its request an answer may still come.
    static constexpr int kAnswerLifeWaits = 3;

    struct TOwed {
        int Count = 0;
        qint64 SinceMs = 0;  // the last sending, answer or give-up of the command
        int WaitMs = 0;      // the time for an answer of its last sending
        qint64 SentMs = 0;   // its last sending
    };

    // One more answer of ACmd owed to AHolder, which sent it now, with AWaitMs for its answer.
    void Sent(THolder AHolder, uint8_t ACmd, qint64 ANowMs, int AWaitMs, int AEcho = kAnyEcho);
    // An answer of ACmd came to AHolder: one less owed, and its wait starts again. True when one
    // was owed.
    bool Came(THolder AHolder, uint8_t ACmd, qint64 ANowMs, int AEcho = kAnyEcho);
    // The reply channel heard a final answer of ACmd: one less owed to nobody.
    void Heard(uint8_t ACmd);

    int Count(THolder AHolder, uint8_t ACmd, int AEcho = kAnyEcho) const;
    // AHolder sent ACmd (or took over its answers) and has not handed it over since.
    bool Knows(THolder AHolder, uint8_t ACmd) const;
    bool OwesAny(THolder AHolder) const;

    // How long yet the answers owed to AHolder may take (0 when none): the longest wait of their
    // commands. With ACmd, of that command with AWaitMs for the wait.
    qint64 WaitLeftMs(THolder AHolder, qint64 ANowMs) const;
    qint64 WaitLeftMs(THolder AHolder, uint8_t ACmd, int AWaitMs, qint64 ANowMs) const;
    // How long yet until a whole wait has passed since AHolder's last sending (0 when none).
    qint64 DrainLeftMs(THolder AHolder, qint64 ANowMs) const;
    // How long yet until every answer owed to AHolder outlived its life (0 when none).
    qint64 LifeLeftMs(THolder AHolder, qint64 ANowMs) const;
    // How long yet until an answer of AHolder's last sending of ACmd outlived its life, owed or
    // not; none when it never sent ACmd.
    std::optional<qint64> LastLifeLeftMs(THolder AHolder, uint8_t ACmd, qint64 ANowMs) const;
    static qint64 fLifeEndMs(const TOwed& AOwed);

    // Owed answers count as lost: of every command of AHolder, or of ACmd.
    void WriteOff(THolder AHolder);
    void WriteOff(THolder AHolder, uint8_t ACmd);
    // An answer was taken for another request's: that request's own is owed now (one more, or at
    // least one when the count may be off).
    void OweOneMore(THolder AHolder, uint8_t ACmd, qint64 ANowMs);
    void OweAtLeastOne(THolder AHolder, uint8_t ACmd);
    // AHolder gave up waiting now: its wait for what is still owed of ACmd starts now.
    void GaveUp(THolder AHolder, uint8_t ACmd, qint64 ANowMs);

    // What of ACmd is owed to nobody becomes AHolder's; the count taken over.
    int TakeOver(THolder AHolder, uint8_t ACmd);
    // What is owed to AHolder becomes nobody's.
    void HandOver(THolder AHolder);
    // AHolder's entries, here no more (the gate that goes).
    void Forget(THolder AHolder);
    // AHolder's entries move here from AFrom (a chain or gate given its meter's object).
    void Adopt(THolder AHolder, TOwedAnswers& AFrom);
    // Nothing is owed to nobody (a meter of its own begins: tests and fuzz rigs).
    void ForgetNobodys() { Forget(kNobody); }

private:
    using TKey = std::pair<uint8_t, int>;  // command, echo
    using TEntries = std::map<TKey, TOwed>;
    TOwed* pFind(THolder AHolder, uint8_t ACmd, int AEcho);
    const TOwed* fFind(THolder AHolder, uint8_t ACmd, int AEcho) const;
    static void pAdd(TEntries& AInto, const TKey& AKey, const TOwed& AFrom);

    std::map<THolder, TEntries> FByHolder;
};
