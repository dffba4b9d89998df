/*
 * Reads, checks, applies and writes the simulated meter's state file. The Blocks table ties each
 * command to a member of TSimMeterData through functions that give its bytes and size, and to the
 * head and entry lengths a dump cuts it by; parsing, applying and formatting all go through it.
 * fParseSimState turns text into TSimStateLine values and checks them against each record's size,
 * and ApplySimState copies them without checking again. fFormatSimState produces text that
 * fParseSimState accepts, and fWriteSimState writes it through a side file.
 */
#include "uSimState.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "uProtocolDef.h"
#include "uSimPayloads.h"

namespace {

// Calibration data has no fixed record, so this bound is used as its size wherever a check needs
// one.
constexpr size_t kMaxCalibrationBytes = 2000;  // as --cal-bytes allows

// A block the meter holds: its bytes in AData, and how a dump cuts it into lines (the head,
// then entries of Entry bytes; a record without entries is its head alone).
struct TBlock {
    uint8_t Cmd;
    const char* What;
    size_t Head, Entry;
    // Bytes and Size find the block inside whatever TSimMeterData they are given, so one table
    // serves every instance; Bytes takes a non-const reference, which is why fFormatSimState casts
    // constness away.
    uint8_t* (*Bytes)(TSimMeterData&);
    size_t (*Size)(const TSimMeterData&);
};

// Turns a pointer to a member into a plain function, so members of different types fit one table;
// the member is then handled as raw bytes of sizeof its type.
template <auto Member>
uint8_t* BytesOf(TSimMeterData& D) {
    return reinterpret_cast<uint8_t*>(&(D.*Member));
}

template <auto Member>
size_t SizeOf(const TSimMeterData& D) {
    return sizeof(D.*Member);
}

// The calibration block is the array as it currently stands, so its size is whatever was last
// stored.
uint8_t* CalibrationBytes(TSimMeterData& D) {
    return reinterpret_cast<uint8_t*>(D.CalibrationData.data());
}

size_t CalibrationSize(const TSimMeterData& D) {
    return static_cast<size_t>(D.CalibrationData.size());
}

#define SIM_BLOCK(CMD, WHAT, HEAD, ENTRY, MEMBER)                 \
    TBlock {                                                      \
        CMD, WHAT, HEAD, ENTRY, &BytesOf<MEMBER>, &SizeOf<MEMBER> \
    }

// Built on first use and kept for the program's life, so the pointers FindBlock returns stay
// valid; this order is the order of a dump and of ApplySimState.
const std::vector<TBlock>& Blocks() {
    using D = TSimMeterData;
    static const std::vector<TBlock> blocks = {
        SIM_BLOCK(ZOR_8_METER_ORIGINAL_INFO_DATA, "identity", 0, 20, &D::OriginalInfo),
        SIM_BLOCK(ZOR_8_FACTORY_DATA, "factory data", 0, 20, &D::FactoryData),
        SIM_BLOCK(ZOR_8_FACTORY_CHANNEL_DATA, "channel factory data, 8 channels of 30 bytes", 0, 30,
                  &D::ChannelFactory),
        SIM_BLOCK(FACTORY_COMM_CHANNEL_DATA, "communication channel", 50, 0, &D::CommChannel),
        SIM_BLOCK(METER_RUN_STATE, "state: sample rate at 10, organisation name at 15", 50, 0,
                  &D::State),
        SIM_BLOCK(CMD_CHAR_ZOR_UTC_DATA, "time zone", 0, 20, &D::UTC),
        SIM_BLOCK(CMD_CHAR_GET_BATTARY_LEVEL, "battery", 20, 0, &D::Battary),
        SIM_BLOCK(CMD_CHAR_GPS_DATA, "GPS", 20, 0, &D::GPS),
        SIM_BLOCK(EXT_FUNC_CONFIG_DATA, "recording and trigger: manual stop and row count, 5 rows",
                  21, 50, &D::ExtFunc),
        SIM_BLOCK(METER_DISPLAY_CONFIG_DATA, "display: language .. back light, printer title", 8,
                  32, &D::Display),
        SIM_BLOCK(ZOR_8_RUN_CONFIG_DATA, "channel run configuration, 8 channels of 50 bytes", 0, 50,
                  &D::RunConfig),
        SIM_BLOCK(METER_SENSOR_TYPE_DATA, "sensor types: head, 50 types of 20 bytes", 10, 20,
                  &D::SensorTypes),
        SIM_BLOCK(METER_SENSOR_UNIT_CLASS_DATA, "unit classes: head, 25 classes of 20 bytes", 10,
                  20, &D::UnitClasses),
        SIM_BLOCK(ZOR_8_SENSOR_TEMPLET_DATA, "sensor templets: head, 21 templets of 50 bytes", 10,
                  50, &D::Templets),
        SIM_BLOCK(METER_SENSOR_LIB_DATA, "sensor model library: head, 100 models of 35 bytes", 10,
                  35, &D::ModelLib),
        SIM_BLOCK(ZOR_8_SENSOR_CAL_PARAM_DATA, "parameter sets: head, 20 sets of 40 bytes", 10, 40,
                  &D::CalParams),
        TBlock{CALIBRATION_DATA, "calibration block", 0, 20, &CalibrationBytes, &CalibrationSize},
    };
    return blocks;
}

#undef SIM_BLOCK

const TBlock* FindBlock(uint8_t ACmd) {
    for (const TBlock& b : Blocks())
        if (b.Cmd == ACmd) return &b;
    return nullptr;
}

// The record size of a fixed block (the calibration block has none).
size_t FixedSize(const TBlock& B) {
    // Sizes here come from sizeof, so any instance gives the same answer; a default-constructed
    // one is measured.
    static const TSimMeterData probe{};
    return B.Cmd == CALIBRATION_DATA ? kMaxCalibrationBytes : B.Size(probe);
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Appends to AOut instead of replacing it, so the byte words of one line join. Example: "0a1B"
// appends 0x0A and 0x1B; an empty or odd-length token, or a non-hex character, fails.
bool ParseHex(const std::string& AToken, QByteArray& AOut) {
    if (AToken.empty() || AToken.size() % 2 != 0) return false;
    for (size_t i = 0; i < AToken.size(); i += 2) {
        const int hi = HexDigit(AToken[i]), lo = HexDigit(AToken[i + 1]);
        if (hi < 0 || lo < 0) return false;
        AOut.append(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

// "A6" or "A6@52".
bool ParseHead(const std::string& AToken, uint8_t& ACmd, int& AOffset) {
    // Without '@', at is npos and substr takes the whole token; the command must be exactly one
    // byte, and AOffset stays -1 to mark a full line.
    const size_t at = AToken.find('@');
    QByteArray cmd;
    if (!ParseHex(AToken.substr(0, at), cmd) || cmd.size() != 1) return false;
    ACmd = static_cast<uint8_t>(cmd[0]);
    AOffset = -1;
    if (at == std::string::npos) return true;
    const std::string off = AToken.substr(at + 1);
    // At most six decimal digits, so std::stoi cannot overflow; whether the offset fits the block
    // is checked by the caller.
    if (off.empty() || off.size() > 6) return false;
    for (char c : off)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    AOffset = std::stoi(off);
    return true;
}

std::string Hex2(uint8_t AByte) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", AByte);
    return b;
}

// "reply CMD N" after its first word: a block the meter holds, and a count within its record.
bool fParseReplyLine(std::istringstream& AWords, TSimStateLine& ALine, std::string& AWhy) {
    std::string cmd, count, rest;
    QByteArray code;
    // Exactly two words after "reply"; a third word fails the line.
    if (!(AWords >> cmd >> count) || (AWords >> rest) || !ParseHex(cmd, code) || code.size() != 1) {
        AWhy = "reply takes a block and a byte count";
        return false;
    }
    ALine.Cmd = static_cast<uint8_t>(code[0]);
    const TBlock* b = FindBlock(ALine.Cmd);
    if (!b || ALine.Cmd == CALIBRATION_DATA) {
        AWhy = "reply: the meter holds no block " + cmd + " of a fixed size";
        return false;
    }
    for (char c : count)
        if (!std::isdigit(static_cast<unsigned char>(c)) || count.size() > 6) {
            AWhy = "reply: bad byte count \"" + count + "\"";
            return false;
        }
    ALine.ReplyBytes = std::stoi(count);
    if (static_cast<size_t>(ALine.ReplyBytes) > FixedSize(*b)) {
        AWhy = "reply: block " + cmd + " has " + std::to_string(FixedSize(*b)) + " bytes";
        return false;
    }
    return true;
}

}  // namespace

// AState is cleared first, so after a failure it holds the lines accepted before the bad one.
// fullSize adds up each command's full-line bytes, so two full lines of 30 and 25 bytes fail at
// the second for a 50-byte record.
bool fParseSimState(const std::string& AText, TSimState& AState, std::string& AError) {
    AState.clear();
    std::istringstream in(AText);
    std::string line;
    std::vector<size_t> fullSize(256, 0);
    int lineNo = 0;
    auto fail = [&](const std::string& AWhy) {
        AError = "line " + std::to_string(lineNo) + ": " + AWhy;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // Text from '#' on is dropped; a line left blank yields no entry but still counts for line
        // numbers.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string head, word;
        if (!(words >> head)) continue;
        TSimStateLine l;
        if (head == "reply") {
            if (!fParseReplyLine(words, l, AError)) return fail(AError);
            AState.push_back(std::move(l));
            continue;
        }
        if (!ParseHead(head, l.Cmd, l.Offset)) return fail("bad block name \"" + head + "\"");
        const TBlock* b = FindBlock(l.Cmd);
        if (!b) return fail("the meter holds no block " + Hex2(l.Cmd));
        // A command with no bytes is accepted and counts as a full line of zero bytes.
        while (words >> word)
            if (!ParseHex(word, l.Bytes)) return fail("bad bytes \"" + word + "\"");
        const size_t size = FixedSize(*b);
        const size_t n = static_cast<size_t>(l.Bytes.size());
        // Patches of fixed blocks are checked against the whole record; patches of calibration
        // data only against the full calibration bytes read so far, since those bytes set the
        // array's length, so a patch placed before them fails.
        if (l.Offset < 0) {
            fullSize[l.Cmd] += n;
            if (fullSize[l.Cmd] > size)
                return fail("block " + Hex2(l.Cmd) + " longer than its " + std::to_string(size) +
                            " bytes");
        } else if (static_cast<size_t>(l.Offset) + n >
                   (l.Cmd == CALIBRATION_DATA ? fullSize[l.Cmd] : size)) {
            return fail("bytes beyond the end of block " + Hex2(l.Cmd) +
                        (l.Cmd == CALIBRATION_DATA ? " (its full lines come first)" : ""));
        }
        AState.push_back(std::move(l));
    }
    // A file naming calibration data must give it at least one byte in full lines; the error
    // carries the last line number read.
    if (fullSize[CALIBRATION_DATA] == 0)
        for (const TSimStateLine& l : AState)
            if (l.Cmd == CALIBRATION_DATA) return fail("block 65 is empty");
    return true;
}

bool fReadSimState(const std::string& APath, TSimState& AState, std::string& AError) {
    std::ifstream f(APath, std::ios::binary);
    if (!f) {
        AError = "cannot read " + APath;
        return false;
    }
    std::ostringstream text;
    text << f.rdbuf();
    if (!fParseSimState(text.str(), AState, AError)) {
        AError = APath + ", " + AError;
        return false;
    }
    return true;
}

// Expects a state that passed fParseSimState: offsets are not rechecked and FindBlock's result is
// used without a null test.
void ApplySimState(TSimMeterData& AData, const TSimState& AState) {
    std::vector<QByteArray> full(256);
    std::vector<bool> hasFull(256, false);
    for (const TSimStateLine& l : AState)
        if (l.Offset < 0 && l.ReplyBytes < 0) {
            full[l.Cmd] += l.Bytes;
            hasFull[l.Cmd] = true;
        }
    for (const TBlock& b : Blocks()) {
        // A block with no full line keeps what AData already held, so a file of patches edits the
        // meter the options built; a block with full lines, even one empty line, is zeroed and
        // then filled from its start.
        if (!hasFull[b.Cmd]) continue;
        const QByteArray& bytes = full[b.Cmd];
        if (b.Cmd == CALIBRATION_DATA) {
            AData.CalibrationData = bytes;
            continue;
        }
        uint8_t* p = b.Bytes(AData);
        std::memset(p, 0, b.Size(AData));
        std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    // Patches go after every full line, in file order, so a later patch of the same bytes wins.
    for (const TSimStateLine& l : AState)
        if (l.Offset >= 0 && l.ReplyBytes < 0)
            std::memcpy(FindBlock(l.Cmd)->Bytes(AData) + l.Offset, l.Bytes.constData(),
                        static_cast<size_t>(l.Bytes.size()));
}

std::string fFormatSimState(const TSimMeterData& AData) {
    std::string out =
        "# zor8-sim state: a line is a block's command in hex, then its bytes in hex; the lines\n"
        "# of one command join in order and a block ends in zero bytes where its lines end.\n"
        "# \"CMD@OFFSET bytes\" puts bytes at a decimal offset. '#' starts a comment.\n";
    auto& data = const_cast<TSimMeterData&>(AData);  // read only: Bytes serves both ways
    for (const TBlock& b : Blocks()) {
        const size_t size = b.Size(AData);
        const uint8_t* p = b.Bytes(data);
        out += "\n# " + Hex2(b.Cmd) + " " + b.What + " (" + std::to_string(size) + " bytes)\n";
        std::vector<std::pair<size_t, size_t>> lines;  // offset, length
        for (size_t at = 0; at < size;) {
            // The first line is Head bytes when the block has a head, otherwise every line is
            // Entry bytes, and the record's end cuts the last one. Example: Head 10, Entry 20 and
            // a 50-byte record give lines at 0, 10 and 30 of 10, 20 and 20 bytes.
            const size_t n = std::min(size - at, at == 0 && b.Head ? b.Head : b.Entry);
            lines.emplace_back(at, n);
            at += n;
        }
        // Zeros at the end of a fixed record come back from its shorter lines.
        while (b.Cmd != CALIBRATION_DATA && lines.size() > 1) {
            const auto [at, n] = lines.back();
            bool zero = true;
            for (size_t k = 0; k < n && zero; ++k) zero = p[at + k] == 0;
            if (!zero) break;
            lines.pop_back();
        }
        for (const auto& [at, n] : lines) {
            out += Hex2(b.Cmd);
            for (size_t k = 0; k < n; ++k) out += " " + Hex2(p[at + k]);
            out += "  # @" + std::to_string(at) + "\n";
        }
    }
    return out;
}

bool fWriteSimState(const TSimMeterData& AData, const std::string& APath, std::string& AError) {
    // APath is touched only by the rename, so a failed write leaves any earlier file there as it
    // was; the side file is removed on either failure.
    const std::string part = APath + ".part";
    {
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        f << fFormatSimState(AData);
        f.close();
        if (!f) {
            std::remove(part.c_str());
            AError = "cannot write " + APath;
            return false;
        }
    }
    if (std::rename(part.c_str(), APath.c_str()) != 0) {
        std::remove(part.c_str());
        AError = "cannot write " + APath;
        return false;
    }
    return true;
}
