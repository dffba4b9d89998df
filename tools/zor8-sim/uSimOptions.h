#pragma once
// Settings of the simulated meter, from the command line.

#include <cstdint>
#include <optional>
#include <string>

#include "uSimCardOptions.h"
#include "uSimFault.h"
#include "uSimSignal.h"
#include "uSimState.h"
#include "uSimUpdate.h"

struct TSimOptions {
    double Rate = 10.0;  // live samples per second
    uint8_t SoftVersion[3] = {3, 0, 0};
    uint8_t ExtFunction = 1;  // EM_SupportExtFunction
    uint8_t Channels = 8;
    std::string OrgName = "ZOR8-SIM";
    std::string SerialNumber = "SIM0000001";
    std::string Password = "807162";   // the factory access password of a new meter
    int32_t TimeZoneBias = -28800;     // PC convention: local = UTC - bias (UTC+8 is -28800)
    uint8_t RunMode = 2;               // ALIVE's run mode: 0 init, 1 firmware update, 2 application
    uint8_t StateModel = 30;           // model code in the state record (0x2A)
    std::optional<int64_t> StartTime;  // the meter clock reads this at launch (Unix seconds)
    uint32_t MaxSamples = 0;           // stop a recording after this many samples; 0 never
    bool StartRunning = false;
    uint32_t StartSamples = 0;  // samples the recording started at launch holds already
    // Every recording gets this name instead of its start time and number (as after the card was
    // formatted, when the meter counts its recordings from the start again); empty: not so.
    std::string FileName;
    TSimSignal Signal;           // what the live samples carry
    int AppFileFormat = 1;       // the identity block's firmware file format
    int CalibrationBytes = 372;  // the calibration block's size
    int CalParamSets = 1;        // parameter sets the meter holds at launch (factory model, 0..20)
    int CalParamTake = 20;       // sets a parameter-set write takes at most; the ack says which
    int LibRoom = 100;  // models a library write keeps at most; the ack carries what it kept
    // Blocks laid over the state the options describe (--state FILE).
    TSimState State;
    bool HasState = false;
    // Faults
    bool Silent = false;
    // Silent from the moment ALIVE was pushed with the application's run mode (leaving update
    // mode): a meter that does not come back after its update.
    bool SilentAfterUpdate = false;
    bool Refuse = false;
    int BadLength = 0;  // +1 / -1: every length field sent is that much off
    int Chunk = 0;      // bytes per write, 0 whole frames
    int ChunkPauseMs = 2;
    int TwiceCmd = -1;    // every reply (0x10) to this command is sent twice; -1 none
    int BareAckCmd = -1;  // every acknowledgement (0x12) of this command carries nothing; -1 none
    int LateMs = 1000;    // how late a late answer goes
    // Answers to writes wait StrictDelayMs; a write that comes before the previous answer went
    // out is logged.
    bool Strict = false;
    int StrictDelayMs = 30;
    int StrictHoldCmd = -1;  // the answer to the StrictHoldNth write of it waits for send-late
    int StrictHoldNth = 0;
    bool Quiet = false;
    // The card
    TSimCardOptions Card;
    TSimFault CardFault = TSimFault::None;
    int CardFaultNth = 1;
    // A fault for the N-th configuration set
    TSimFault SetFault = TSimFault::None;
    int SetFaultNth = 1;
    // The update mode
    TSimFault UpdateFault = TSimFault::None;
    int UpdateFaultNth = 1;
    TSimUpdate::TEnterFault EnterFault = TSimUpdate::TEnterFault::None;
    int32_t FlashPages = 512;  // of 512 bytes, in the identity block
    // The seeded link-fault mode (--link-faults SEED[:RATE[:WAITMS]])
    bool LinkFaults = false;
    uint64_t LinkSeed = 1;
    double LinkRatePercent = 0;      // 0: drawn from the seed
    double LinkByteRatePercent = 0;  // 0: drawn from the seed; below 0: no byte faults
    int64_t LinkWaitMs = 500;
    // A fault for the N-th calibration write (step, block, password)
    TSimFault CalFault = TSimFault::None;
    int CalFaultNth = 1;
};
