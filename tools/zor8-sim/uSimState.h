#pragma once
// The whole state of the simulated meter as a text file: every block it holds, as the bytes it
// serves. A line is a block's command in hex and then bytes in hex; the lines of one command join
// in order, and a block shorter than its record ends in zero bytes. "CMD@OFFSET bytes" instead
// puts the bytes at that (decimal) offset of the block, over the full lines or, without them,
// over the state the command-line options describe, so that a small file can make a meter
// untidy in a few places. '#' starts a comment. The format is in README.md.

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

struct TSimMeterData;

struct TSimStateLine {
    uint8_t Cmd = 0;
    int Offset = -1;  // -1: a full line, joined to the block's earlier ones
    QByteArray Bytes;
    // "reply CMD N": the meter answers a read of the block with its first N bytes only (the
    // block itself stays whole); -1 for a line of bytes.
    int ReplyBytes = -1;
};

using TSimState = std::vector<TSimStateLine>;

// Reads and checks a state file: every command one the meter holds, every block within its
// record. False with AError naming the line when it cannot be used.
bool fReadSimState(const std::string& APath, TSimState& AState, std::string& AError);
bool fParseSimState(const std::string& AText, TSimState& AState, std::string& AError);

// The lines over AData: the full lines of each block first, then the patches in file order.
void ApplySimState(TSimMeterData& AData, const TSimState& AState);

// The state AData holds, in the file's form (every block, full lines; an entry of a table after
// which the record holds only zeros is left out).
std::string fFormatSimState(const TSimMeterData& AData);
// Written whole or not at all.
bool fWriteSimState(const TSimMeterData& AData, const std::string& APath, std::string& AError);
