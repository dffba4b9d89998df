#pragma once
// The seeded link-fault mode of the simulated meter (--link-faults, the control word link-faults):
// while it is on, every request the host sends meets a fate drawn as uSimFaultDraw.h draws it
// (lost, carried out with its answer lost, late in order or overtaken, doubled, refused). The
// meter numbers the requests from 1 each time the mode starts and logs each one with its fate,
// and each frame it sends as the answer of a request, so that a test can print the script, line
// the requests up with what the program sent and find the losses no program can see.
//
//   zor8-sim: link #17 WRITE_FLASH_DATA(0x14): late by 1.372 waits, in order
//   zor8-sim: link answer #17 0x14
//   zor8-sim: link answer #18 0x14 refused

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "uSimFaultDraw.h"

class TSimFaultLink {
public:
    using Clock = std::chrono::steady_clock;

    std::function<void(const std::string&)> FLog;

    // Faults from now on, drawn from ASeed (ARatePercent 0: drawn), a wait of AWaitMs.
    void Start(uint64_t ASeed, double ARatePercent, int64_t AWaitMs);
    // A sound link from now on; the numbering ends.
    void Stop() { FDraw.reset(); }
    bool IsOn() const { return FDraw.has_value(); }
    const std::optional<TLinkFaultDraw>& Draw() const { return FDraw; }
    int64_t WaitMs() const { return FWaitMs; }

    // A request arrived: its fate; ARequest gets its number (0 while the mode is off).
    TLinkFault fOnRequest(uint8_t ACmd, const std::string& AName, int64_t& ARequest);
    // A frame goes to the host as the answer of ARequest (none when 0).
    void pOnAnswer(int64_t ARequest, uint8_t ACmd, bool ARefusal) const;
    // How late a late answer goes.
    Clock::duration fLateBy(const TLinkFault& AFault) const;

    // "on", "off", or "SEED[:RATE[:WAITMS]]" (on with that seed). False with AError.
    bool fControl(const std::string& AArg, std::string& AError);

private:
    std::optional<TLinkFaultDraw> FDraw;
    uint64_t FSeed = 1;
    double FRate = 0;
    int64_t FWaitMs = 500;
};
