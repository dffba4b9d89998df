#pragma once
// The seeded link-fault mode of the simulated meter (--link-faults, the control word link-faults):
// while it is on, every request the host sends meets a fate drawn as uSimFaultDraw.h draws it
// (lost, carried out with its answer lost, late in order or overtaken, doubled, refused), a byte
// of its payload may change on its way, and the bytes of its answer and of every push fare as
// drawn (damaged, cut, split, after noise or a stale frame, or a silent line). The meter numbers
// the requests from 1 each time the mode starts and logs each one with its fate, each frame it
// sends as the answer of a request, and each push whose bytes are hit, so that a test can print
// the script, line the requests up with what the program sent and find the losses and the damage
// no program can see.
//
//   zor8-sim: link #17 WRITE_FLASH_DATA(0x14): late by 1.372 waits, in order
//   zor8-sim: link #18 COMPANY_NAME(0x4B): answered; request: payload byte at 0.2500 ^0x40
//   zor8-sim: link answer #17 0x14
//   zor8-sim: link answer #18 0x4B damaged at 3
//   zor8-sim: link push #9 ZOR8_PUSH_REAL_DATA(0x92): cut for good at 0.4000

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "uSimFaultDraw.h"

class TSimFaultLink {
public:
    using Clock = std::chrono::steady_clock;

    std::function<void(const std::string&)> FLog;

    // Faults from now on, drawn from ASeed (a rate 0: drawn; a byte rate below 0: no byte
    // faults), a wait of AWaitMs.
    void Start(uint64_t ASeed, double ARatePercent, int64_t AWaitMs, double AByteRatePercent = 0);
    // A sound link from now on; the numbering ends.
    void Stop() { FDraw.reset(); }
    bool IsOn() const { return FDraw.has_value(); }
    const std::optional<TLinkFaultDraw>& Draw() const { return FDraw; }
    int64_t WaitMs() const { return FWaitMs; }

    // A request arrived: its fate; ARequest gets its number (0 while the mode is off). On a
    // silent line (ASilent) the meter hears nothing: the request is lost whatever was drawn.
    TLinkFault fOnRequest(uint8_t ACmd, const std::string& AName, int64_t& ARequest,
                          bool ASilent = false);
    // A frame goes to the host as the answer of ARequest (none when 0), its bytes as ABytes makes
    // them: "damaged at K" (the offset of the byte changed), "lost on the line" (it cannot reach
    // the host whole: cut for good, its head's marks changed, the line silent, or cut for longer
    // than the host keeps a frame waiting), "cut" (the rest after a pause the host may outwait).
    void pOnAnswer(int64_t ARequest, uint8_t ACmd, bool ARefusal, const TByteFault& ABytes = {},
                   int64_t ADamagedAt = -1) const;
    // An earlier frame, the answer of ARequest, goes again before another (a stale frame).
    void pOnStale(int64_t ARequest, uint8_t ACmd) const;
    // The fault of the bytes of ARequest's answer, for its first frame only (then Sound).
    TByteFault fTakeAnswerBytes(int64_t ARequest);
    // What becomes of the bytes of the next push (of ACmd, named AName), logged when hit.
    TByteFault fOnPush(uint8_t ACmd, const std::string& AName);
    // How late a late answer goes.
    Clock::duration fLateBy(const TLinkFault& AFault) const;

    // "on", "off", or "SEED[:RATE[:WAITMS]]" (on with that seed). False with AError.
    bool fControl(const std::string& AArg, std::string& AError);

private:
    std::optional<TLinkFaultDraw> FDraw;
    uint64_t FSeed = 1;
    double FRate = 0;
    double FByteRate = 0;
    int64_t FWaitMs = 500;
    // The answers' byte faults not yet given to a frame, by request.
    std::map<int64_t, TByteFault> FAnswerBytes;
};
