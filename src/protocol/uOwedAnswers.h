#pragma once
// Answers a meter may still send for requests whose chain has ended or closed with its dialog.
// An acknowledgement carries no sequence number: a late one of a closed dialog's request would be
// taken for the next dialog's. The reply channel keeps what each meter still owes (it counts an
// answer that comes while no chain waits for it), and a chain takes over the answers owed of a
// command before it sends that command, waiting for them as for a run before of its own.

#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <map>

struct TOwedAnswer {
    int Count = 0;
    qint64 SinceMs = 0;  // the last sending, answer or give-up of the command
    int WaitMs = 0;      // the time for an answer of its last sending
    qint64 SentMs = 0;   // its last sending
};

// By command.
using TOwedAnswers = std::map<uint8_t, TOwedAnswer>;

// Adds AFrom's answers owed of ACmd to AInto's (the counts add up, the times are the later).
inline void fAddOwed(TOwedAnswers& AInto, uint8_t ACmd, const TOwedAnswer& AFrom) {
    if (AFrom.Count <= 0) return;
    TOwedAnswer& to = AInto[ACmd];
    to.Count += AFrom.Count;
    to.SinceMs = std::max(to.SinceMs, AFrom.SinceMs);
    to.WaitMs = std::max(to.WaitMs, AFrom.WaitMs);
    to.SentMs = std::max(to.SentMs, AFrom.SentMs);
}
