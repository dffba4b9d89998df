/*
 * Simulates the meter's update mode: the enter and exit commands switch the run mode, with an
 * injectable fault on entering only, and the four flash steps are counted and drawn through the
 * FFault sequence before they act. Text lines, TI-TXT or Intel HEX, fill the sparse address map
 * FFlash; binary blocks fill FBinImage at their offsets. fDumpImage writes whichever image the
 * last write step used. fHandle returns false for any other command, leaving it to its caller.
 */
#include "uSimUpdate.h"

#include <cstdio>
#include <cstring>

#include "uAcqDef.h"
#include "uProtocolDef.h"

namespace {

// The first text line after an erase may have 99 characters at most, later ones 999.
constexpr size_t kFirstLineMax = 99;  // the meter's line buffers
constexpr size_t kLineMax = 999;
// A binary block carries a 4-byte offset and then 1 to this many bytes.
constexpr size_t kBlockMax = 256;
// Caps both the bytes TI-TXT lines may store and the address span fDumpImage will write.
constexpr size_t kTextFlashMax = 16u << 20;

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

// Two hex digits at AText[AAt]; -1 when they are not.
int HexByte(const std::string& AText, size_t AAt) {
    if (AAt + 1 >= AText.size()) return -1;
    const int hi = HexValue(AText[AAt]), lo = HexValue(AText[AAt + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

bool fParseEnterFault(const std::string& AText, TSimUpdate::TEnterFault& AFault) {
    using F = TSimUpdate::TEnterFault;
    if (AText == "refuse")
        AFault = F::Refuse;
    else if (AText == "silent")
        AFault = F::Silent;
    else if (AText == "stay")
        AFault = F::Stay;
    else if (AText == "off")
        AFault = F::None;
    else
        return false;
    return true;
}

void TSimUpdate::pLog(const std::string& AText) const {
    if (FLog) FLog(AText);
}

void TSimUpdate::pRefuse(uint8_t ACmd, uint8_t AAdd, const std::string& AWhy) {
    pLog("update: refused " + std::to_string(ACmd) + ": " + AWhy);
    if (FSend) FSend(PACKET_REFUSED, ACmd, AAdd, nullptr, 0);
}

void TSimUpdate::pAck(uint8_t ACmd, uint8_t AAdd) {
    if (FSend) FSend(PACKET_EXECUTED, ACmd, AAdd, nullptr, 0);
}

bool TSimUpdate::fHandle(uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L) {
    switch (ACmd) {
        case ENTER_ONLINE_MODE:
        case EXIT_ONLINE_MODE: {
            const bool enter = ACmd == ENTER_ONLINE_MODE;
            if (enter && FEnterFault == TEnterFault::Refuse) {
                pRefuse(ACmd, AAdd, "enter fault");
                return true;
            }
            if (enter && FEnterFault == TEnterFault::Silent) {
                pLog("update: entering left unanswered");
                return true;
            }
            // Acknowledged with the application mode while FInUpdate stays as it was, so later
            // flash steps are refused.
            if (enter && FEnterFault == TEnterFault::Stay) {
                // Taken, but the meter stays in its application.
                pLog("update: stays in the application");
                if (FSend) FSend(PACKET_EXECUTED, ACmd, METER_RUN_MODE_APP, nullptr, 0);
                return true;
            }
            // The ALIVE push goes out only when the mode really changes; a second enter gets just
            // the acknowledgement.
            const bool changed = FInUpdate != enter;
            FInUpdate = enter;
            const uint8_t mode = enter ? METER_RUN_MODE_UPDATE : METER_RUN_MODE_APP;
            if (FSetRunMode) FSetRunMode(mode);
            pLog(enter ? "update: in update mode" : "update: back in the application");
            if (FSend) {
                FSend(PACKET_EXECUTED, ACmd, mode, nullptr, 0);
                if (changed) FSend(PACKET_PUSH, ALIVE, mode, nullptr, 0);
            }
            return true;
        }
        case ERASE_FLASH_DATA:
        case WRITE_FLASH_DATA:
        case WRITE_BIN_FLASH_DATA:
        case WRITE_FLASH_DATA_END:
            break;
        default:
            return false;
    }
    // Every flash step counts and draws from the fault sequence before the mode check, so a fault
    // at step N hits the N-th flash command even outside update mode.
    ++FStep;
    if (const TSimFault fault = FFault.fNext(); fault != TSimFault::None) {
        if (fault == TSimFault::Silent) {
            pLog("update: step " + std::to_string(FStep) + " left unanswered");
            return true;
        }
        if (fault == TSimFault::Lost || fault == TSimFault::Late || fault == TSimFault::Double) {
            // Carried out below; only its answer goes astray.
            pLog("update: the answer to step " + std::to_string(FStep) +
                 (fault == TSimFault::Lost   ? " is lost"
                  : fault == TSimFault::Late ? " goes late"
                                             : " goes twice"));
            if (FOnAnswerFault) FOnAnswerFault(fault);
        } else {
            // Any other fault refuses the step without carrying it out.
            pRefuse(ACmd, AAdd, "fault at step " + std::to_string(FStep));
            return true;
        }
    }
    if (!FInUpdate) {
        pRefuse(ACmd, AAdd, "not in update mode");
        return true;
    }
    switch (ACmd) {
        case ERASE_FLASH_DATA:
            // Resets both images, the line count and the TI-TXT and HEX addresses, so the next
            // text line is again held to the first-line limit.
            FBinImage.clear();
            FFlash.clear();
            FLines = 0;
            FAddress = FHexBase = 0;
            pLog("update: flash erased");
            pAck(ACmd, AAdd);
            return true;
        case WRITE_FLASH_DATA: {
            const std::string line(reinterpret_cast<const char*>(P), L);
            std::string why;
            // A refused line is not counted, so the message numbers it one past the accepted
            // lines.
            if (!fTextLine(line, why)) {
                pRefuse(ACmd, AAdd, "line " + std::to_string(FLines + 1) + ": " + why);
                return true;
            }
            ++FLines;
            FTextMode = true;
            pAck(ACmd, AAdd);
            return true;
        }
        case WRITE_BIN_FLASH_DATA: {
            if (L < 5 || L > 4 + kBlockMax) {
                pRefuse(ACmd, AAdd, "block of " + std::to_string(L) + " bytes");
                return true;
            }
            // Little-endian: bytes 00 10 00 00 give offset 0x1000, that is 4096.
            const uint32_t offset =
                uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
            const size_t n = L - 4;
            // Testing offset first keeps FFlashSize - offset from underflowing; a block may end
            // exactly at FFlashSize.
            if (offset > FFlashSize || n > FFlashSize - offset) {
                pRefuse(ACmd, AAdd, "block beyond the program flash at " + std::to_string(offset));
                return true;
            }
            // Gaps before a block are filled with 0xFF; a block over earlier bytes overwrites
            // them.
            if (FBinImage.size() < offset + n) FBinImage.resize(offset + n, 0xFF);
            std::memcpy(FBinImage.data() + offset, P + 4, n);
            FTextMode = false;
            pAck(ACmd, AAdd);
            return true;
        }
        default:  // WRITE_FLASH_DATA_END
            pLog("update: binary image of " + std::to_string(FBinImage.size()) + " bytes");
            pAck(ACmd, AAdd);
            return true;
    }
}

bool TSimUpdate::fTextLine(const std::string& ALine, std::string& AWhy) {
    const size_t limit = FLines == 0 ? kFirstLineMax : kLineMax;
    if (ALine.empty() || ALine.size() > limit) {
        AWhy = "a line of " + std::to_string(ALine.size()) + " characters";
        return false;
    }
    // A leading ':' marks an Intel HEX record; anything else is read as TI-TXT.
    return ALine[0] == ':' ? fHexRecord(ALine, AWhy) : fTiTxtLine(ALine, AWhy);
}

bool TSimUpdate::fTiTxtLine(const std::string& ALine, std::string& AWhy) {
    if (ALine == "q" || ALine == "Q") return true;
    if (ALine[0] == '@') {
        uint32_t a = 0;
        // '@' and one to eight hex digits, so the address fits in 32 bits.
        if (ALine.size() < 2 || ALine.size() > 9) {
            AWhy = "bad address line";
            return false;
        }
        for (size_t i = 1; i < ALine.size(); ++i) {
            const int v = HexValue(ALine[i]);
            if (v < 0) {
                AWhy = "bad address line";
                return false;
            }
            a = a * 16 + uint32_t(v);
        }
        FAddress = a;
        return true;
    }
    std::vector<uint8_t> bytes;
    // Hex pairs separated by any number of spaces, each followed by a space or the line's end.
    // Example: "AB CD" stores 0xAB and 0xCD at FAddress and FAddress + 1, while "ABCD" fails
    // because 'C' follows the first pair.
    for (size_t i = 0; i < ALine.size();) {
        if (ALine[i] == ' ') {
            ++i;
            continue;
        }
        const int b = HexByte(ALine, i);
        if (b < 0 || (i + 2 < ALine.size() && ALine[i + 2] != ' ')) {
            AWhy = "not a line of hex bytes";
            return false;
        }
        bytes.push_back(uint8_t(b));
        i += 2;
    }
    if (FFlash.size() + bytes.size() > kTextFlashMax) {
        AWhy = "more than the flash holds";
        return false;
    }
    // FAddress moves past each byte, so the next data line continues where this one ended.
    for (const uint8_t b : bytes) FFlash[FAddress++] = b;
    return true;
}

bool TSimUpdate::fHexRecord(const std::string& ALine, std::string& AWhy) {
    std::vector<uint8_t> r;
    // An odd count of digits fails, since HexByte gives -1 for a last digit with no partner.
    for (size_t i = 1; i < ALine.size(); i += 2) {
        const int b = HexByte(ALine, i);
        if (b < 0) {
            AWhy = "not a record of hex digits";
            return false;
        }
        r.push_back(uint8_t(b));
    }
    uint8_t sum = 0;
    for (const uint8_t b : r) sum = uint8_t(sum + b);
    // Five bytes frame the data: count, two address bytes, type and checksum, and all bytes must
    // sum to zero modulo 256. Example: ":020000040001F9" gives 02 00 00 04 00 01 F9, summing to
    // 0x100.
    if (r.size() < 5 || r.size() != size_t(r[0]) + 5 || sum != 0) {
        AWhy = "bad record length or checksum";
        return false;
    }
    const uint32_t at = uint32_t(r[1]) << 8 | r[2];
    switch (r[3]) {
        case 0:
            for (size_t k = 0; k < r[0]; ++k) FFlash[FHexBase + at + uint32_t(k)] = r[4 + k];
            return true;
        case 2:
            // Extended segment address: the value times 16 becomes the base.
            FHexBase = (uint32_t(r[4]) << 8 | r[5]) << 4;
            return true;
        case 4:
            // Extended linear address: the value becomes the upper 16 bits, so the example record
            // above sets FHexBase to 0x10000.
            FHexBase = (uint32_t(r[4]) << 8 | r[5]) << 16;
            return true;
        default:  // end of file, start addresses
            return true;
    }
}

bool TSimUpdate::fDumpImage(const std::string& APath, std::string& AError) const {
    std::vector<uint8_t> out;
    if (FTextMode && !FFlash.empty()) {
        const uint32_t low = FFlash.begin()->first;
        if (FFlash.rbegin()->first - low >= kTextFlashMax) {
            AError = "the programmed addresses lie too far apart to dump";
            return false;
        }
        // Spans the lowest to the highest address written, unwritten ones as 0xFF: bytes at 0x100
        // and 0x103 dump as four bytes.
        out.assign(FFlash.rbegin()->first - low + 1, 0xFF);
        for (const auto& [address, byte] : FFlash) out[address - low] = byte;
    } else {
        out = FBinImage;
    }
    FILE* f = std::fopen(APath.c_str(), "wb");
    if (!f) {
        AError = "cannot write " + APath;
        return false;
    }
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    if (std::fclose(f) != 0 || !ok) {
        AError = "cannot write " + APath;
        return false;
    }
    pLog("update: image of " + std::to_string(out.size()) + " bytes written to " + APath);
    return true;
}
