#pragma once
// After a set whose outcome is not known (no answer to any of its sendings, a refusal that may
// belong to another of its sendings, an acknowledgement that cannot be taken, a table taken in
// part), what the meter holds is read back rather than guessed: a read (packet type 0) of the
// block, which the meter answers with the whole block (0x10). TReadBackChain is the one place
// that decides when, sends the read, takes its reply into a record of its own and tells what
// the meter holds; the write chains derive from it. The reply reaches the program's record as
// every read reply does.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "uCommHandle.h"
#include "uMeterControl.h"
#include "uRequestChain.h"
#include "uSetupWriteReport.h"

// The read that gives back the block the set AWriteCmd writes (the sampling interval comes with
// the meter's state, 0x2A); nothing for a set that leaves no block to read (0x4E and the blocks
// of other models).
std::optional<TChainRequest> fReadBackRequest(uint8_t AWriteCmd);

// Takes the reply AReply to fReadBackRequest(AWriteCmd) into the block of AInto that the set
// writes; false, AInto unchanged, when the reply does not carry that whole block.
bool fTakeReadBack(uint8_t AWriteCmd, const TCmdHandleData& AReply, TMeterControl& AInto);

// An acknowledgement that carries what the meter stored, compared with what the set ASent
// carried: empty when it carries nothing to compare or the same bytes, else a line that says
// where they differ (a byte damaged on its way to the meter is stored as it came). A text (the
// organisation name, the password) is compared up to its end; a block echoed whole or in part,
// as far as the echo goes; of the parameter sets' head, all but the two bytes that name the sets
// taken. The library's acknowledgement is the library the meter holds, compared model by model
// where it is taken (fCompareLibTaken).
QString fEchoDiffers(const TChainRequest& ASent, const TCmdHandleData& AAck);

// The block of AShort (a record's marks of the blocks the meter sent short) that a set of
// AWriteCmd would carry bytes of: the block itself, or for the sampling interval the state it is
// read with, when the meter sent it short of the interval.
std::optional<TShortBlock> fShortBlock(uint8_t AWriteCmd,
                                       const std::map<uint8_t, uint32_t>& AShort);

// What the block read back is, compared with what the set sent and what the meter held before.
enum class TReadBack {
    Reading,    // the read is under way
    AsSent,     // the meter took the set
    AsBefore,   // the meter did not take it
    Otherwise,  // the meter holds neither
    NotRead,    // the block could not be read back
    NotAsSent,  // the meter holds something else than was sent (what it held before not known)
};
// One sentence in the program's language.
QString fReadBackText(TReadBack AResult);

// What a read-back compares: the block the meter answered with, the one the set carried, and the
// one the meter held before the write where that is known.
struct TReadBackSides {
    QByteArray Held;
    QByteArray Sent;
    std::optional<QByteArray> Before;
};
// What the block read back is (never Reading nor NotRead).
TReadBack fReadBackVerdict(const TReadBackSides& ASides);

// A write chain of blocks, one set in flight: the progress of its blocks, and the read-back of
// a set whose outcome is not known. It is read back when the set went unanswered after its last
// sending, when a refusal may belong to another of its sendings (or the set was taken in part),
// when its answer cannot be taken and when the acknowledgement echoes other bytes than were sent;
// the chain then stops with the block not known, and the report says what the meter holds. A
// refused read is asked again as often as a set that goes unanswered; a chain told to stop after
// the set in flight reads nothing back.
//
// A chain built on it plans and sends its sets, takes their acknowledgements, and gives the three
// things only it knows: what a set took in part, what a read-back compares, and where the block
// read back goes.
class TReadBackChain : public TRequestChain {
    Q_OBJECT
public:
    using TRequestChain::TRequestChain;

    // No set follows the one in flight: its answer (or its time-out, without a resend) ends the
    // chain. Its acknowledgement is still announced.
    void pStopAfterInFlight();
    // Ends the chain now, with the reason for the report.
    void pCancelWith(TWriteStop AWhy, const QString& AText);
    // The report as it would read if the write stopped now, at the set in flight, for AWhy.
    TWriteReport fReportStoppedNow(TWriteStop AWhy) const;
    // What the write did so far: the blocks taken, the one that stopped it, those not sent.
    TWriteReport fReport() const { return FProgress.fReport(); }

protected:
    // What the set in flight took in part ("10 of 20 sets taken"); empty when nothing.
    virtual QString fCalDetail() const = 0;
    // The block ACmd read back (in ARead), with what the set sent and the meter held before.
    virtual TReadBackSides fReadBackSides(uint8_t ACmd, const TMeterControl& ARead) const = 0;
    // The program's record takes the block ACmd as the meter holds it (in ARead, which lives as
    // long as the chain).
    virtual void OnReadBack(uint8_t ACmd, const TMeterControl& ARead) = 0;
    // The record the block read back goes into: the rest of it stays as this holds it.
    virtual const TMeterControl& fReadBackOnto() const;
    // The read, about to go (again): a chain names it as it names its steps.
    virtual void OnReadSending(TChainRequest&) {}

    void OnRefused(const TCmdHandleData& AData) override;
    // A refused read is asked again; a refused set that may have been taken is read back.
    bool OnRefusedGoOn(const TCmdHandleData& AData) override;
    bool OnNoAnswer(const TChainRequest& ARequest) override;
    void OnEnded(TChainState AState) override;

    // A new write begins: nothing is being read back.
    void pBeginWrite(std::vector<uint8_t> APlanned);
    bool ReadingBack() const { return FReadingBack != 0; }
    // The reply to the read in flight: what the meter holds is told and taken, the chain ends.
    void pOnReadBack(const TCmdHandleData& AData);
    // The acknowledgement carries other bytes than were sent: the block is read back (true).
    bool fEchoNotAsSent(const TCmdHandleData& AData);
    // Stops the write at the set in flight for AWhy (the report's detail: ADetail, else what the
    // set took in part); an answer that cannot be taken is read back instead where it can be.
    void pFailBecause(TWriteStop AWhy, const QString& AText,
                      const std::optional<QString>& ADetail = std::nullopt);

    TWriteProgress FProgress;
    bool FStopping = false;
    bool FRefused = false;
    bool FSending = false;  // a failure now is a send that did not go out

private:
    bool fCanReadBack() const;
    // Whether the meter took the block now due is not known: it is read back. False when it
    // cannot be (a set that leaves no block, or the write stops after the set in flight).
    bool fReadBack();
    void pSendRead();
    bool fReadAgain();

    uint8_t FReadingBack = 0;  // the set whose block is read back
    bool FReadBackEnded = false;
    int FReadRefusals = 0;  // of the read-back in flight
    TMeterControl FRead;    // the record the block read back went into
};
