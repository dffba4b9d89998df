#pragma once
// The update mode of the simulated meter: entering and leaving it (0x10, 0x11, each followed by
// the ALIVE push a meter makes), erasing the program flash (0x12), text lines of a TI-TXT or an
// Intel HEX file (0x14) programmed into the flash as the meter's line parser would, binary blocks
// at their offsets (0x17) and the end of a binary write (0x18). It keeps the programmed image, so
// that a test can compare it with the file, and refuses, leaves unanswered, carries out without an
// answer, answers late or answers twice the N-th of the erase and write commands on request. A text
// line sent twice is written twice, as on the meter: a TI-TXT data line carries no address.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "uSimFault.h"

class TSimUpdate {
public:
    using TSendFunc =
        std::function<void(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* P, size_t L)>;

    TSendFunc FSend;
    std::function<void(const std::string&)> FLog;
    // The run mode the meter reports (the state record's), changed on entering and leaving.
    std::function<void(uint8_t AMode)> FSetRunMode;
    // The answer to the command being handled is to be lost (Lost) or sent late (Late).
    std::function<void(TSimFault AFault)> FOnAnswerFault;

    // How the meter takes the command to enter update mode.
    enum class TEnterFault { None, Refuse, Silent, Stay };
    void SetEnterFault(TEnterFault AFault) { FEnterFault = AFault; }

    // The program flash, from the identity block.
    void SetFlashSize(uint32_t ABytes) { FFlashSize = ABytes; }
    // AInUpdate: the meter starts in update mode.
    void SetInUpdate(bool AInUpdate) { FInUpdate = AInUpdate; }

    // A write of an update command: answered, refused or left unanswered. False for every other
    // command.
    bool fHandle(uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L);

    // The N-th erase or write command from now (from 1), and the ACount - 1 after it.
    void SetFault(TSimFault AFault, int ANth, int ACount = 1) { FFault.Set(AFault, ANth, ACount); }
    TSimNthFault& Faults() { return FFault; }

    // Writes what was programmed: the binary image, or the flash that text lines filled, from its
    // lowest to its highest address (0xFF between). False with AError.
    bool fDumpImage(const std::string& APath, std::string& AError) const;

private:
    bool fTextLine(const std::string& ALine, std::string& AWhy);
    bool fTiTxtLine(const std::string& ALine, std::string& AWhy);
    bool fHexRecord(const std::string& ALine, std::string& AWhy);
    void pRefuse(uint8_t ACmd, uint8_t AAdd, const std::string& AWhy);
    void pAck(uint8_t ACmd, uint8_t AAdd);
    void pLog(const std::string& AText) const;

    bool FInUpdate = false;
    TEnterFault FEnterFault = TEnterFault::None;
    uint32_t FFlashSize = 256 * 1024;
    std::vector<uint8_t> FBinImage;
    std::map<uint32_t, uint8_t> FFlash;  // programmed by text lines
    bool FTextMode = false;              // the last programming came as text lines
    uint32_t FAddress = 0;               // TI-TXT: where the next data byte goes
    uint32_t FHexBase = 0;               // Intel HEX: the upper address of data records
    int FLines = 0;                      // text lines since the last erase
    int FStep = 0;                       // erase and write commands so far
    TSimNthFault FFault;
};

// "refuse", "silent" (no answer), "stay" (acknowledged, but the meter stays in its application)
// or "off".
bool fParseEnterFault(const std::string& AText, TSimUpdate::TEnterFault& AFault);
