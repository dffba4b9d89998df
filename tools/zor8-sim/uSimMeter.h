#pragma once
// The protocol side of the simulated meter: cuts the host's frames out of the received bytes,
// answers them from the meter's state, runs recordings with live samples, and pushes blocks on
// request. It sends through FOnSend and never touches a file descriptor.

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "uProtocolDef.h"
#include "uSimCard.h"
#include "uSimFault.h"
#include "uSimFaultLink.h"
#include "uSimOptions.h"
#include "uSimPayloads.h"
#include "uSimPushFaults.h"
#include "uSimStrict.h"
#include "uSimUpdate.h"

class TSimMeter {
public:
    using Clock = std::chrono::steady_clock;

    TSimMeter(const TSimOptions& AOptions, Clock::time_point ANow);

    std::function<void(const QByteArray&)> FOnSend;  // one whole frame
    std::function<void(const std::string&)> FOnLog;

    // Bytes from the host, in pieces of any size.
    void pReceive(const uint8_t* AData, size_t ALength, Clock::time_point ANow);
    // Sends the live samples that are due.
    void pTick(Clock::time_point ANow);
    // When the next sample is due; Clock::time_point::max() when not recording.
    Clock::time_point fNextDue() const;

    // A control word from stdin ("start", "push-gps", "refuse on", ...). False with AError set
    // when the word is not the meter's or its argument is wrong.
    bool fControl(const std::string& AWord, const std::string& AArg, Clock::time_point ANow,
                  std::string& AError);
    // Starts a recording on the meter itself (the --start-running option).
    // With ASamples, the recording has run that many sample intervals already: its groups are in
    // the memory buffer (the newest) and on the card (the older ones).
    void pStartOnMeter(Clock::time_point ANow, uint32_t ASamples = 0);

    bool IsRecording() const { return FRec.Running; }
    const TSimMeterData& Data() const { return FData; }

private:
    // The control word "card-damage ...".
    bool fCardDamage(const std::string& AArgs, std::string& AError);
    // The control word "damage ...".
    bool fOneShotDamage(const std::string& AArgs, std::string& AError);
    struct TRecording {
        bool Running = false;
        char FileName[15] = {};
        uint8_t CreateType = 0;
        int64_t StartTime = 0;  // Unix seconds of sample 1
        uint32_t Index = 0;     // last sample index made
        std::vector<uint8_t> Codes;
        std::deque<TZOR8GroupRealData> Buffer;  // the newest groups, as the meter's memory holds
        // The buffer as described to the host, when the card file does not grow meanwhile.
        std::deque<TZOR8GroupRealData> Described;
        bool HasDescribed = false;
        size_t BufferCapacity = 0;
        // Sample indexes whose groups never reached the card (blank there).
        std::shared_ptr<std::set<uint32_t>> OffCard = std::make_shared<std::set<uint32_t>>();
        Clock::time_point NextDue{};
    };

    void pHandleFrame(const TProtocolHead& AHead, const uint8_t* APayload, size_t ALength,
                      Clock::time_point ANow);
    void pHandleRead(uint8_t ACmd, uint8_t AAdd, Clock::time_point ANow);
    void pHandleWrite(uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L,
                      Clock::time_point ANow);
    void pHandleCalParamWrite(uint8_t AAdd, const uint8_t* P, size_t L);
    void pHandleCalibrationStep(uint8_t AAdd, const uint8_t* P, size_t L);
    // The meter's blocks as the options describe them, with AState laid over them.
    void pLoadData(const TSimState* AState);
    void pInitUpdate();
    void pSendAddToData(uint8_t AAdd);

    void pSend(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* APayload = nullptr,
               size_t ALength = 0);
    // A frame goes to the host: the answer of ARequest under the link-fault mode (0: none).
    void pSendFrame(const QByteArray& AFrame, int64_t ARequest = 0);
    // A frame reaches the line: its bytes fare as the link-fault mode drew them (or as a
    // one-shot damage word says), after those still on the line.
    void pToLine(const QByteArray& AFrame, int64_t ARequest);
    // The link changed byte AAt of AFrame (as it was to go) by AXor, or (none) cut AFrame for
    // good at AAt, so that the bytes sent next complete it on the host's side, where the program
    // cannot see it: the samples it may now hold wrong are named in the log (a live sample and
    // the index it reads now, or the card groups of a data reply), so that a test knows which
    // rows may differ.
    // " (index N)" of a live sample push, the index its frame carries; empty for another frame.
    static std::string fPushIndexText(const QByteArray& AFrame);
    void pLogDamagedSamples(const QByteArray& AFrame, size_t AAt,
                            std::optional<uint8_t> AXor) const;
    // Sends the bytes on the line whose time has come; the line's silence ends with a greeting.
    void pFlushLine(Clock::time_point ANow);
    // The line is silent; a link made sound is heard again at once (the greeting still comes).
    bool fLineSilent() const { return FLink.IsOn() && FSilentUntil && FNow < *FSilentUntil; }
    // The host's bytes kept incomplete too long are dropped from their first byte on.
    void pDropStaleInput(Clock::time_point ANow);
    // Holds AFrame until ADue, behind the frames held until then.
    void pHoldFrame(Clock::time_point ADue, const QByteArray& AFrame, int64_t ARequest);
    // Applies the link-fault mode's fate to a request; false when the request goes no further.
    bool fTakeLinkFate(uint8_t ACmd, uint8_t AAdd);
    // The payload as the meter received it: a byte changed on its way when the link says so.
    const uint8_t* fReceivedPayload(const uint8_t* P, size_t L);
    template <class T>
    void pSendRecord(uint8_t AType, uint8_t ACmd, const T& ARecord, uint8_t AAdd = 0) {
        pSend(AType, ACmd, AAdd, &ARecord, sizeof ARecord);
    }
    void pRefuse(uint8_t ACmd, uint8_t AAdd, const std::string& AWhy);
    void pLog(const std::string& AText) const;

    void pStartRecording(Clock::time_point ANow, uint8_t ACreateType, bool AByHost);
    // The --file-name option: the recording takes the fixed name.
    void pApplyFixedFileName();
    void pStopRecording(uint8_t AEndType, bool AByHost);
    void pSetCardRunningFile();
    // Pushes the group the recording just made, under the faults of the pushes set for it.
    void pPushSample(const TZOR8GroupRealData& AGroup);
    void pLogPushFault();
    void pSendRepeats();
    void pPushState();
    void pPushConfig(uint8_t ACmd);
    // "keypad CMD@OFFSET bytes": the meter's own keys change a block, and the meter pushes it.
    bool fKeypad(const std::string& AArg, std::string& AError);
    void pSetInterval(double ASeconds);
    int64_t fNowUnix(Clock::time_point ANow) const;

    TSimOptions FOptions;
    TSimMeterData FData;
    Clock::time_point FLaunch;
    int64_t FClockOffset = 0;  // set by SET_TIME
    double FInterval = 0.1;    // seconds between samples
    uint32_t FRecordingCount = 0;
    TRecording FRec;
    TSimCard FCard;
    TSimNthFault FSetFault;
    TSimStrict FStrict;
    TSimUpdate FUpdate;
    TSimNthFault FCalFault;
    TSimPushFaults FPushFaults;
    // What becomes of the answer to the request being handled (Lost, Late or None).
    TSimFault FAnswerFault = TSimFault::None;
    // The seeded link-fault mode: the request being handled (its number, 0 outside the mode),
    // how late its answer goes and whether the frames after it wait behind it.
    TSimFaultLink FLink;
    int64_t FHandling = 0;
    std::optional<Clock::duration> FAnswerLateBy;
    bool FAnswerInOrder = false;
    Clock::time_point FHoldUntil{};  // frames sent before then wait behind a late one
    // Late answers, by when they go.
    struct TLateFrame {
        Clock::time_point Due;
        QByteArray Frame;
        int64_t Request = 0;
    };
    std::deque<TLateFrame> FLate;
    Clock::time_point FNow{};
    std::vector<uint8_t> FInput;
    // The blocks the meter answers a read of, and pushes, with fewer bytes than they hold
    // ("reply" lines of the state), by command.
    std::map<uint8_t, size_t> FShortReplies;
    // damage-request: the next request of Cmd has one payload byte changed on its way in.
    struct TRequestDamage {
        uint8_t Cmd = 0;
        size_t Offset = 0;
        uint8_t Xor = 0x20;
    };
    std::optional<TRequestDamage> FDamage;
    bool fSetDamage(const std::string& AArg, std::string& AError);
    // The payload of a request as it reaches the meter: damaged when FDamage names its command.
    void pDamage(uint8_t ACmd, std::vector<uint8_t>& APayload);
    Clock::time_point FInputAt{};  // when the host's last bytes came
    // The line: bytes on their way to the host, each piece at its time; a piece marked Apart
    // goes in a write of its own.
    struct TLineBytes {
        Clock::time_point Due;
        QByteArray Bytes;
        bool Apart = false;
        uint64_t Frame = 0;  // the frame the bytes are of: its number, its name for the log
        std::string Name;
    };
    uint64_t FLineFrames = 0;
    bool FCompletesCut = false;  // the next frame's bytes complete one cut for good
    std::deque<TLineBytes> FLine;
    std::optional<Clock::time_point> FSilentUntil;
    std::deque<std::pair<QByteArray, int64_t>> FRecentFrames;  // for a stale one, by request
    TByteFault FRequestBytes;  // the fault of the request being handled's payload
    std::vector<uint8_t> FReceivedCopy;
    // A one-shot damage: byte Offset of the Nth next frame of Cmd changed by Xor.
    struct TOneShotDamage {
        uint8_t Cmd = 0;
        size_t Offset = 0;
        uint8_t Xor = 0;
        int Nth = 1;
    };
    // Each damage word waits for its own frame.
    std::vector<TOneShotDamage> FOneShots;
};
