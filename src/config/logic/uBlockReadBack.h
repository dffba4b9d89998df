#pragma once
// After a set whose outcome is not known (no answer to any of its sendings, a refusal that may
// belong to another of its sendings, an acknowledgement that cannot be taken, a table taken in
// part), what the meter holds is read back rather than guessed: a read (packet type 0) of the
// block, which the meter answers with the whole block (0x10). A write chain sends the read and
// takes the reply into a record of its own, then tells what the meter holds; the reply reaches
// the program's record as every read reply does.

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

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
};
// One sentence in the program's language.
QString fReadBackText(TReadBack AResult);
