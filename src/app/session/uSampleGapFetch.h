#pragma once
// The samples a recording lacks (its sample index jumped over them: they were lost on the line),
// read back from the recording's file on the meter's card as the append reads it (0x73), in the
// background: one request in flight, through the session's sender, while the live samples keep
// coming. The meter writes a group to its card once the group has left its memory buffer, so a
// sample is asked for once the recording has gone on by a buffer's worth of samples after it, or
// at once when the recording has stopped (its card file is whole then). The first read of a file
// takes its first groups, which tell where the card's samples begin.
//
// A read that is not answered goes again a few times; a whole read that failed is tried again
// after a pause, a few times. The card lacks a sample when the group where it belongs holds
// another index or length, or when its file ends before it once the recording stopped. The fetch
// of a file ends when the file lacks nothing the card may still give; the target then hears of it
// (and saves the file as its stop would have). What the file lacks is the target's to keep.
//
// A stopped recording whose stop named another card file than the one it was opened with has the
// two names checked first (pCheckName): the line may have changed either. The card's answer to a
// read of a file's first group says the file is there; the meter's refusal says it is not.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "uAcqDef.h"
#include "uRequestChain.h"
#include "uSDFileData.h"
#include "uSDFileDef.h"
#include "uSampleGaps.h"

class QTimer;

class TSampleGapFetch : public TRequestChain {
    Q_OBJECT
public:
    explicit TSampleGapFetch(QObject* AParent = nullptr);

    static constexpr int READ_TIMEOUT_MS = 3000;
    static constexpr int READ_MAX_RESENDS = 3;
    // Whole reads that failed before a fetch gives up what it still lacks: a meter that refuses
    // or drops a few reads in a row on a poor line still gives its card in the end.
    static constexpr int MAX_FAILED_ROUNDS = 6;
    // Refusals of the read of a stop's name before the card is believed to lack that file: a
    // poor line refuses a read now and then.
    static constexpr int NAME_CHECK_REFUSALS = 2;
    // How long a fetch that waits (for the meter's card, for another exchange to end) waits before
    // it looks again, and the pause after a failed read.
    int FPollMs = 100;
    int FPauseMs = READ_TIMEOUT_MS;

    struct TTarget {
        // The samples AName lacks now; nullptr when none (or the file is gone).
        std::function<const TIndexRanges*(const QString& AName)> Missing;
        // The card's file of AName begins with sample AFirst.
        std::function<void(const QString& AName, uint32_t AFirst)> Begins;
        // The card's file of AName, whole, ends before sample AEnd.
        std::function<void(const QString& AName, uint32_t AEnd)> EndsBefore;
        // One group read back into AName; false when the file is gone.
        std::function<bool(const QString& AName, const TZOR8SendRealData& AGroup)> Group;
        // The newest sample index of AName's recording while it runs; none once it stopped.
        std::function<std::optional<uint32_t>(const QString& AName)> Newest;
        // No other exchange of the meter is in flight: a read may go.
        std::function<bool()> MayRead;
        // The fetch of AName ended: what the file still lacks the card did not give.
        std::function<void(const QString& AName)> Ended;
        // The check of AName ended: ARawName is the card file to believe.
        std::function<void(const QString& AName, const QByteArray& ARawName)> NameChecked;
    };
    TTarget FTarget;

    // AName lacks samples; its recording's card file is ARawName, of groups of AGroupLength bytes
    // (0: not known, as no sample came live: the card's first group tells), and begins with sample
    // AFirst when that is known. AStopped: the recording has stopped (a fetch of AName running
    // already reads the whole card file from now on).
    void pFetch(const QString& AName, const QByteArray& ARawName, uint8_t AGroupLength,
                std::optional<uint32_t> AFirst, bool AStopped);
    bool IsFetching(const QString& AName) const;
    // Which card file holds the stopped recording AName: ARawName (its own) is read first; only
    // when the meter refuses that read is AOther read. The target hears (NameChecked) of AOther
    // when the card holds it and not ARawName, else of ARawName (nothing known to the contrary).
    // The checks go before the fetches.
    void pCheckName(const QString& AName, const QByteArray& ARawName, const QByteArray& AOther);
    bool IsChecking(const QString& AName) const;
    bool IsIdle() const { return FJobs.empty() && FChecks.empty(); }
    // Every fetch stops where it is (the meter or its page goes); the names that were fetched.
    QStringList fStopAll();

    // A decoded card reply; true when it was the answer awaited.
    bool TakeCardReply(const TSDFileRealDataResult& AData);
    // A refusal of the meter's; true when it refused the read in flight.
    bool TakeRefusal(const TCmdHandleData& AData);

protected:
    void OnAnswer(const TCmdHandleData& AData) override;
    void OnStrayAnswer(const TCmdHandleData&) override {}
    void OnEnded(TChainState AState) override;

private:
    struct TJob {
        QString Name;
        QByteArray RawName;
        uint8_t Length = 0;
        std::optional<uint32_t> First;  // sample index of the card file's first group
        std::optional<uint32_t> Guess;  // of that, when the card does not tell
        bool Stopped = false;
        bool GaveUp = false;  // what it still lacks cannot be had
        int FailedRounds = 0;
        TIndexRanges Lacking;  // what the card does not hold
        // How many samples the card trails the live ones by, as a short read showed.
        uint32_t Lag = 0;
    };
    struct TRead {
        TSDReadPlan Plan;
        uint32_t FirstIndex = 0;  // the index its first group should have (a probe: none)
        bool Probe = false;
        // The first group alone, for its length: no sample of the recording came live.
        bool LengthProbe = false;
        // Sent once the recording had stopped: the card file it reads is whole.
        bool AfterStop = false;
        // A read of a name check (its first group: whether the card holds the file).
        bool NameCheck = false;
    };
    struct TNameCheck {
        QString Name;
        QByteArray Own;
        QByteArray Other;
        bool OwnRefused = false;  // the meter refused the read of Own: Other is read
        int Failed = 0;           // reads of the name read now that failed
    };

    // Sends the next read, or waits, or ends the fetches that lack nothing more.
    void pNext();
    void pWait(int AMs);
    // The next read of AJob; false when it has nothing left to read.
    bool fPlan(const TJob& AJob, TRead& ARead, uint64_t& AReadyAt) const;
    // The first index AJob still has to read from AIndex on, and how many follow it.
    bool fToRead(const TJob& AJob, uint32_t AIndex, uint32_t& AFirst, uint32_t& ACount) const;
    void pTake(TJob& AJob, const TSDFileRealDataResult& AData);
    // What AJob has still to read is all lacking: the card will not give it.
    void pGiveUp(TJob& AJob);
    void pEndJob();
    // How far the live samples must be past a sample for the card to hold it: the meter's memory
    // buffer, or more when the card showed it trails further.
    uint32_t fLag(const TJob& AJob) const;
    // A read came back short while the recording runs: the card ends at ALast for now.
    void pNoteCardEnd(TJob& AJob, int64_t ALast);
    TJob* fJob(const QString& AName);
    // The read of the first name check's file; false when none is waiting.
    bool fSendNameCheck();
    // The first name check ends believing ARawName.
    void pEndNameCheck(const QByteArray& ARawName);
    // A request of the card file ARawName read by APlan.
    static TChainRequest fCardRead(const QString& AName, const QByteArray& ARawName,
                                   const TSDReadPlan& APlan, const QString& AWhat);

    std::deque<TNameCheck> FChecks;
    std::deque<TJob> FJobs;
    TRead FRead;
    QTimer* FWaitTimer = nullptr;
};
