#pragma once
// Vocabulary of the device detection and of the initial read chain: host types, detection modes
// and results, and the table of read-chain steps (which request follows which reply, for each
// meter model).

#include <QString>
#include <cstdint>

#include "uBaseDef.h"

// Kind of program that runs the business logic; this program is uhtZORLab.
enum THostType : uint8_t {
    uhtNone = 0,
    uhtFactorySet = 1,
    uhtTerminal = 2,
    uhtZORLab = 3,
    uhtNUXLab = 4,
    uhtVEXLab = 5,
    uhtDaqServer = 6,
    uhtFurnaceApp = 7,
};

// FComDetectMode
namespace ComDetectModes {
inline constexpr int32_t None = 0;
inline constexpr int32_t AppInit = 1;        // the detection at program start
inline constexpr int32_t ScanMeter = 2;      // one device opened on request
inline constexpr int32_t MeterInUpdate = 3;  // a meter read again after it left update mode
}  // namespace ComDetectModes

// ADetectResult of FOnDetectEndEvent
namespace DetectResults {
inline constexpr int32_t NoAnswer = 1;  // the device did not answer and was closed
inline constexpr int32_t InitEnd = 2;   // the device's initial reads completed
}  // namespace DetectResults

// A meter that stays silent while its initial reads run gets its last request again every second
// tick, but only this many times; then it is closed like a device that never answered.
inline constexpr int MAX_REPEAT_SEND_COUNT = 10;

// "None", "AppInit", "ScanMeter", "MeterInUpdate"; empty for any other mode.
QString fComDetectModeToStr(int32_t AMode);

// ---------------------------------------------------------------------------------------------
// Read chain

// What the meter's state says about the step to take.
struct TReadChainInput {
    uint8_t MeterModel = 0;
    uint8_t CmdChar = 0;           // the reply just handled
    bool IsInitialRead = true;     // false: a re-read after a firmware update
    uint8_t MeterRunMode = 0;      // ZOR8MeterCurrentState.MeterRunMode
    int32_t MeterSoftVersion = 0;  // SoftVersion1 * 100 + SoftVersion2 * 10 + SoftVersion3
    uint8_t EM_SupportExtFunction = 0;
    QString OrgName;  // for the status prompt
};

struct TReadChainStep {
    enum TKind { None, Request, End };
    TKind Kind = None;
    int32_t StepCode = 0;     // AppSubRunState of the request
    uint8_t CmdChar = 0;      // the read request
    bool FirstPiece = false;  // a block sent in pieces: request piece 0 (additional byte 0)
    QString Prompt;           // the sender's description of the request
    QString BranchText;       // gold line of a firmware-version branch
    QString StatusPrompt;     // parameter of status prompt 4 (initial read only)
    QString EndText;          // line logged at the end of the chain
    TColor EndColor = 0;
    QString ErrorText;  // red line: a model without this step
    QString ErrorTag;
};

// The step after a reply of the chain; Kind None when the reply takes no step.
TReadChainStep fGetReadChainStep(const TReadChainInput& AInput);
