#pragma once
// How the bytes of one frame go on the line under a byte fault (uSimFaultDraw.h): the reads the
// program gets, each after its pause. The simulated meter and the tests' virtual link both go by
// these, so that a script found in one does the same in the other.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "uSimFaultDraw.h"

struct TLinePiece {
    int64_t AfterMs = 0;  // after the piece before it (the first: after the frame's moment)
    std::vector<uint8_t> Bytes;
};

// The pieces of AFrame (a whole frame, head first) under AFault. AStale: an earlier frame of
// another command (Stale without one: the frame goes as it is). Split gives the first 64 bytes one
// by one and then the rest (a reader that joins 64 pieces joins any). Silence gives no piece: the
// line stays silent for PauseMs and the meter greets afresh (the caller's, who knows its clock).
std::vector<TLinePiece> fLinePieces(const TByteFault& AFault, const std::vector<uint8_t>& AFrame,
                                    const std::vector<uint8_t>& AStale = {});

// The offset in AFrame of the byte a HeadByte or PayloadByte fault changes; -1 for other fates.
int64_t fDamagedFrameByte(const TByteFault& AFault, size_t AFrameLength);
// How many first bytes of a frame of AFrameLength bytes a cut (CutResumed, CutForever) lets go
// before it stops; 0 when AFault is no cut or the frame too short to cut.
size_t fCutLength(const TByteFault& AFault, size_t AFrameLength);

// A request's payload on its way: the byte a PayloadByte fault changes, changed; the offset of it
// in the payload, or -1 (another fate, or no payload).
int64_t fDamagePayload(const TByteFault& AFault, uint8_t* APayload, size_t ALength);

// The stray bytes of a Noise fault: 1 to 12 bytes, FF among them, and FF 55 when there are three
// or more.
std::vector<uint8_t> fNoiseBytes(uint64_t ASeed);
