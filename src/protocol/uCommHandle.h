#pragma once
// The frame layer: every command to a meter is built and sent here, and every chunk of bytes a
// transport receives comes back here to be joined, cut into frames, checked and decoded into one
// TCmdHandleData per frame for the command-handling event.
//
// Main thread only. A chunk that arrives while the event handler runs (a modal loop inside it) is
// queued and handled after the current one, so stored bytes are never lost or doubled and the
// record the handler is reading never changes under it.
//
// One class of about 1,000 lines (the frame records above are not part of it): building frames and
// decoding them are the two halves of one wire format behind one transport binding; the send half
// lives in uCommHandleSend.cpp.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimer>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "uAcqDef.h"
#include "uBaseUnit.h"
#include "uMeterControl.h"
#include "uProtocolDef.h"
#include "uPublic.h"

class TCommContainer;

// ---------------------------------------------------------------------------------------------
// One decoded frame

// Room for the largest payload a meter sends plus one zero byte, so a text payload always ends.
inline constexpr size_t CMD_HANDLE_VALUE_SIZE = 6000;
static_assert(CMD_HANDLE_VALUE_SIZE > MAX_RECE_PAYLOAD);
inline constexpr size_t CMD_HANDLE_STR_MAX = 250;

// A length-prefixed 8-bit string of at most 250 characters.
struct [[gnu::packed]] TCmdShortStr {
    uint8_t Len;
    char Chars[CMD_HANDLE_STR_MAX];
};
static_assert(sizeof(TCmdShortStr) == 251);

struct [[gnu::packed]] TCmdHandleData {
    uint8_t CmdChar;    // DataID of the head
    uint8_t AddDataID;  // the head's additional byte
    uint8_t DataType;   // packet type
    // 1 for one-byte and text forms, payload bytes for blocks, floats or words for those pushes,
    // 0 when nothing is carried. Always within 0..CMD_HANDLE_VALUE_SIZE.
    int32_t ParamNum;
    int32_t ChannelNo;  // the additional byte again
    uint8_t CharValue;
    // The value area; bytes a frame does not set are zero. Floats and words lie unaligned: read
    // them by element (SingleValue[i]) or through fSingle/fWord, never through a pointer.
    union [[gnu::packed]] {
        uint8_t ArrayCharValue[CMD_HANDLE_VALUE_SIZE];
        float SingleValue[CMD_HANDLE_VALUE_SIZE / 4];
        TCmdShortStr StrValue;
        int32_t IntValue;
        uint16_t WordValue[CMD_HANDLE_VALUE_SIZE / 2];
        TZOR8SendRealData DAQValue;
    };

    float fSingle(size_t AIndex) const;
    uint16_t fWord(size_t AIndex) const;
    // StrValue as bytes, and decoded with the meter-text codec.
    QByteArray fStrBytes() const;
    QString fStrValue() const;
    // The carried block: ParamNum bytes of the value area.
    QByteArray fBlock() const;
    // Copies the carried block into a zeroed record, never more than the record holds.
    template <class T>
    size_t fCopyTo(T& ARecord) const {
        return fPayloadToRecord(ARecord, ArrayCharValue, fBlockLength());
    }
    size_t fBlockLength() const;
};
static_assert(sizeof(TCmdHandleData) == 12 + CMD_HANDLE_VALUE_SIZE);
static_assert(offsetof(TCmdHandleData, DataType) == 2);
static_assert(offsetof(TCmdHandleData, ParamNum) == 3);
static_assert(offsetof(TCmdHandleData, ChannelNo) == 7);
static_assert(offsetof(TCmdHandleData, CharValue) == 11);
static_assert(offsetof(TCmdHandleData, ArrayCharValue) == 12);
static_assert(offsetof(TCmdHandleData, StrValue) == 12);
static_assert(offsetof(TCmdHandleData, DAQValue) == 12);

// One decoded frame of ACommID. The record belongs to the frame layer and is valid only during
// the call: copy what must outlive it.
using TCmdHandleEvent =
    std::function<void(const QString& ACommID, const TCmdHandleData& ACmdHandleData)>;
// A text line of the PID controller protocol (nothing in this program produces one).
using TPIDReceiveEvent = std::function<void(const QByteArray& APIDStr, const QString& AFromIP)>;
// Where frames go out: the bytes sent, or 0 or less on failure (the container's fSendData).
using TSendDataFunc = std::function<int(const QString& ACommID, const uint8_t* ABuf, int ALength)>;

// ---------------------------------------------------------------------------------------------
// Per-CommID state

// Received bytes not used yet: empty, a lone 0xFF, or the start of one frame (FF 55 ...), never
// longer than a whole frame less one byte.
struct TLastReceData {
    std::vector<uint8_t> Buf;
    QByteArray AnsiStr;  // leftover of the PID text-line protocol; unused
    // Counts the resets of the link: frames of a chunk whose link was reset while one of them was
    // being handled belong to the old link and are not cut any further.
    uint32_t LinkEpoch = 0;
    // The time limit of the kept frame: armed while bytes are kept, it runs out after a whole
    // interval in which no chunk came (Arrivals counts the chunks that left bytes kept).
    QTimer* Timer = nullptr;  // owned by the frame layer; none without an event loop
    bool TimerArmed = false;
    qint64 TimerDueMs = 0;
    uint32_t Arrivals = 0;
    uint32_t ArrivalsAtArm = 0;
    int32_t BufLen() const { return static_cast<int32_t>(Buf.size()); }
};

// The last frame sent to one CommID, for pRepeatSendCmd.
struct TLastCmdData {
    TProtocolHead ProtocolHead{};
    uint8_t CMDChar = 0;
    uint8_t AddDataID = 0;
    QByteArray CMDBuf;  // the frame as sent
    int32_t CMDLength = 0;
    QDateTime SendTime;
    QString CmdPrompt;
};

// A copy of a frame or of stored bytes for a hex dump, with the access password blanked: the
// password bytes of every identity block (0x86), password command (0x2B) and legacy factory block
// (0x80) whose head lies in the bytes are replaced by '*'.
QByteArray fMaskSecretBytes(const uint8_t* AData, size_t ALength);

// ---------------------------------------------------------------------------------------------

class TCommHandle : public TBaseUnit {
    Q_OBJECT
public:
    static constexpr size_t MAX_CMD_FRAME = PROTOCOL_HEAD_SIZE + MAX_SEND_PAYLOAD;

    explicit TCommHandle(QObject* AOwner = nullptr);
    ~TCommHandle() override;

    // ---- Bindings (none owned) -------------------------------------------------------------

    void SetCommContainer(TCommContainer* AContainer) { FCommContainer = AContainer; }
    TCommContainer* CommContainer() const { return FCommContainer; }
    void SetLPInitControl(TMeterControl* AInitControl) { FPInitControl = AInitControl; }
    TMeterControl* LPInitControl() const { return FPInitControl; }
    void SetLPMeterControlList(TMeterControlList* AList) { FLPMeterControlList = AList; }
    TMeterControlList* LPMeterControlList() const { return FLPMeterControlList; }
    // The run data into which successful one-byte writes are mirrored.
    void pSetReadyToSetupDataPtr(TRunData* ARunDataPtr) { FReadyToSetupDataPtr = ARunDataPtr; }

    void SetOnCmdHandleEvent(TCmdHandleEvent AEvent) { FOnCmdHandleEvent = std::move(AEvent); }
    const TCmdHandleEvent& OnCmdHandleEvent() const { return FOnCmdHandleEvent; }
    void SetOnPIDReceiveEvent(TPIDReceiveEvent AEvent) { FOnPIDReceiveEvent = std::move(AEvent); }
    const TPIDReceiveEvent& OnPIDReceiveEvent() const { return FOnPIDReceiveEvent; }

    // Sends through this function instead of the container (tests, tools). Empty: the container.
    void SetSendDataFunc(TSendDataFunc AFunc) { FSendDataFunc = std::move(AFunc); }

    // ---- Receive side ----------------------------------------------------------------------

    // Installs OnThisOnCommReceiveEvent as the container's receive handler, and
    // pResetReceiveState as its handler of connections opened or closed.
    void pSetCommReceiveEvent();
    // The device of ACommID was closed or opened again: what was kept of its last frame, and
    // chunks of it waiting behind the one being handled, are dropped.
    void pResetReceiveState(const QString& ACommID);
    // One chunk of bytes received on AFromIP (the CommID).
    void OnThisOnCommReceiveEvent(const uint8_t* AReceiveData, int AReceiveDataLength,
                                  const QString& AFromIP);
    // Passes bytes to the receive handler with an empty CommID (which no device has).
    void pDebug(const uint8_t* AData, int ALength);
    // The bytes stored for ACommID until its next chunk.
    QByteArray fGetLastReceBuf(const QString& ACommID) const;
    // A frame kept incomplete waits for its missing bytes while they keep coming; after a whole
    // interval without a byte of the link (FPartialFloorMs and the time the link takes for the
    // bytes still missing) it is dropped and its bytes after its FF 55 are cut again: one damaged
    // length never leaves the reader waiting for bytes that will not come.
    int FPartialFloorMs = 250;
    // The frame layer's time in milliseconds (default: the monotonic clock), for tests that run it
    // on a virtual clock with fPartialTimerDue and pElapsePartialTimer.
    using TClockFunc = std::function<qint64()>;
    void SetClock(TClockFunc AClock) { FClock = std::move(AClock); }
    // When the time limit of ACommID's kept frame runs out; none while it is not armed.
    std::optional<qint64> fPartialTimerDue(const QString& ACommID) const;
    // Runs that time limit out now; false when it was not armed.
    bool pElapsePartialTimer(const QString& ACommID);
    // Hex dumps and per-frame progress lines are written only at debug level 2 and above.
    // Frame dumps: asked for by the debug level, and someone listens to the channel.
    bool fIsDumpOn() const { return gSystemRunData.DebugLevel >= 2 && fDebugListened(); }

    // ---- Read senders (packet type 0x00) ---------------------------------------------------

    void pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, const QString& ACmdPrompt);
    // The additional byte is AAddID.
    void pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AAddID,
                       const QString& ACmdPrompt);
    // The additional byte is the low byte of AChNo.
    void pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, int32_t AChNo,
                       const QString& ACmdPrompt);
    // The payload is the word, low byte first.
    void pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, uint16_t AWordValue,
                       const QString& ACmdPrompt);
    void pCommonGetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AAddID,
                       const uint8_t* ABuf, int ALength, const QString& ACmdPrompt);

    // ---- Write senders (packet type 0x01) --------------------------------------------------

    // The value goes in the additional byte; mirrored into the run data on success.
    void pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AValueChar,
                       const QString& ACmdPrompt);
    // Additional byte AIndex, payload the one byte AValueChar.
    void pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AIndex, uint8_t AValueChar,
                       const QString& ACmdPrompt);
    // Additional byte AIndex, payload the text and one zero byte.
    void pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AIndex,
                       const QByteArray& AValueStr, const QString& ACmdPrompt);
    void pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, const uint8_t* ABuf, int ALength,
                       const QString& ACmdPrompt);
    void pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, uint8_t AAddID,
                       const uint8_t* ABuf, int ALength, const QString& ACmdPrompt);
    // Payload the text and one zero byte.
    void pCommonSetCmd(const QString& ACommID, uint8_t ACmdChar, const QByteArray& AValueStr,
                       const QString& ACmdPrompt);

    // A request of any form; true when the whole frame was sent. Request chains use it to learn
    // whether their request went out.
    bool fSendRequest(const QString& ACommID, uint8_t ADataType, uint8_t ACmdChar, uint8_t AAddID,
                      const QByteArray& APayload, const QString& ACmdPrompt);

    // Resends the last frame sent to ACommID outside a request chain; only its SendTime changes.
    void pRepeatSendCmd(const QString& ACommID);
    // Resends the last frame the meter detection sent to ACommID (its greeting or its read's
    // request), whatever was sent to the meter since; only its SendTime changes.
    void pRepeatReadCmd(const QString& ACommID);
    // A copy of the last-command record of ACommID; false when nothing was sent to it yet.
    bool fGetLastCmdData(const QString& ACommID, TLastCmdData& AData) const;
    // While one lives, the sends of the handle are a request chain's, which resends its requests
    // by itself: they leave the last-command record (what the detection's tick resends while it
    // reads a meter) as it was, so that a chain of the meter's page sending meanwhile never
    // takes the place of the detection's read.
    class TChainSendScope {
    public:
        explicit TChainSendScope(TCommHandle& AHandle)
            : FHandle(AHandle), FWas(std::exchange(AHandle.FChainSend, true)) {}
        ~TChainSendScope() { FHandle.FChainSend = FWas; }
        TChainSendScope(const TChainSendScope&) = delete;
        TChainSendScope& operator=(const TChainSendScope&) = delete;

    private:
        TCommHandle& FHandle;
        bool FWas;
    };
    // While one lives, the sends of the handle are the meter detection's, which pRepeatReadCmd
    // resends: a meter read again after its greeting keeps its page, and what the page sends
    // meanwhile (a position, a start, a card read) is never what the detection's tick resends.
    class TReadSendScope {
    public:
        explicit TReadSendScope(TCommHandle& AHandle)
            : FHandle(AHandle), FWas(std::exchange(AHandle.FReadSend, true)) {}
        ~TReadSendScope() { FHandle.FReadSend = FWas; }
        TReadSendScope(const TReadSendScope&) = delete;
        TReadSendScope& operator=(const TReadSendScope&) = delete;

    private:
        TCommHandle& FHandle;
        bool FWas;
    };

    void pGetTimeCal(const QString& ACommID);
    // The six BCD clock bytes of ATime.
    void pSetTimeCal(const QString& ACommID, const QDateTime& ATime);
    void pGetCompanyName(const QString& ACommID);
    // The name in the meter-text codec.
    void pSetCompanyName(const QString& ACommID, const QString& AName);
    void pGetHeatFlowUnit(const QString&) {}
    void pSetHeatFlowUnit(const QString&, int32_t) {}
    void pGetTemperatureUnit(const QString&) {}
    void pSetTemperatureUnit(const QString&, int32_t) {}
    void pGetHWVersion(const QString&) {}
    void pSetHWVersion(const QString&, const QString&) {}
    void pGetHWOrderNo(const QString&) {}
    void pSetHWOrderNo(const QString&, const QString&) {}

private:
    enum class TLogLen { WithLength, WithoutLength };

    // Sends the record of ACommID in ARecords again.
    void pResend(const QString& ACommID, std::unordered_map<QString, TLastCmdData>& ARecords);
    // Builds the frame in FCmdBuf, sends it and records it; the bytes sent, or 0.
    int fSendCmd(const QString& ACommID, uint8_t ADataType, uint8_t ACmdChar, uint8_t AAddID,
                 const uint8_t* APayload, int APayloadLength, bool AZeroEnd,
                 const QString& ACmdPrompt, TLogLen ALogLen);
    bool fHasSender() const;
    int fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength);
    void pMirrorValue(uint8_t ACmdChar, uint8_t AValue);

    void pReceiveChunk(const uint8_t* AData, size_t ALength, const QString& AFromIP);
    // Model of the device of ACommID; false (with the invalid-ID message) when it is not known.
    bool fFindMeterModel(const QString& ACommID, uint8_t& AModel) const;
    // Handles complete frames from AData and returns the bytes used; the rest is an incomplete
    // frame to keep.
    size_t fCutFrames(const QString& ACommID, TLastReceData& ALast, const uint8_t* AData,
                      size_t ALength, size_t AChunkLength, bool ADump);
    // Joins the chunk to the stored bytes of ACommID until they are used up; returns the bytes
    // of the chunk taken.
    size_t fJoinLastBuf(const QString& ACommID, TLastReceData& ALast, const uint8_t* AData,
                        size_t ALength, bool ADump);
    void HandleLastBufHead(const QString& ACommID, TLastReceData& ALast, const uint8_t* ATail,
                           size_t ATailLength, bool ADump);
    // A head whose length its command cannot have: the debug line that says so.
    [[gnu::cold]] void pLogNoFrame(const uint8_t* AHead);
    // Bytes are kept for ACommID after a chunk: counted, and the time limit armed.
    void pNoteKept(const QString& ACommID, TLastReceData& ALast);
    void pArmPartialTimer(const QString& ACommID, TLastReceData& ALast);
    // The kept frame's time limit ran out: its bytes after its FF 55 are cut again.
    void pDropStalePartial(const QString& ACommID, TLastReceData& ALast);
    // The link's bytes per second for the time a kept frame may wait.
    int fLinkBytesPerSecond(const QString& ACommID) const;
    qint64 fNowMs() const;
    // Handles the chunks queued behind the one handled (a modal loop inside the event handler).
    void pReceivePending();
    // A hex dump of a whole frame (or of stored bytes that start with a head) with the access
    // password blanked; only at debug level 2 and above.
    void pDumpFrame(const QString& ATag, const QString& AText, const uint8_t* AData, size_t ALength,
                    TColor AColor = clr::Black);
    // Decodes one complete frame and raises the event.
    void pHandleNewPacketData(const QString& ACommID, const uint8_t* AFrame, size_t AFrameLength);
    void pRaiseRawData(const QString& ACommID, const uint8_t* AData, size_t ALength);
    void pRaiseCmdHandleEvent(const QString& ACommID);
    void pResetCmdData(const uint8_t* AHead);

    TCommContainer* FCommContainer = nullptr;
    TMeterControl* FPInitControl = nullptr;
    TMeterControlList* FLPMeterControlList = nullptr;
    TRunData* FReadyToSetupDataPtr = nullptr;
    std::unordered_map<QString, TLastReceData> FLastReceData;
    TLastReceData* FRecentReceData = nullptr;  // of FRecentCommID, the CommID of the last chunk
    QString FRecentCommID;
    std::unordered_map<QString, TLastCmdData> FLastCmdData;
    std::unordered_map<QString, TLastCmdData> FReadCmdData;  // the detection's last sends
    TCmdHandleEvent FOnCmdHandleEvent;
    TPIDReceiveEvent FOnPIDReceiveEvent;
    TSendDataFunc FSendDataFunc;

    std::array<uint8_t, MAX_CMD_FRAME> FCmdBuf{};
    TCmdHandleData FCmdData{};
    size_t FCmdDataDirty = 0;  // value bytes the last frame may have set
    bool FChainSend = false;   // a TChainSendScope lives
    bool FReadSend = false;    // a TReadSendScope lives
    int FReceiveDepth = 0;
    std::deque<std::pair<QString, QByteArray>> FPendingChunks;
    TClockFunc FClock;
};

// The program's frame layer, created by the main window at start-up and freed when it closes
// (nullptr before and after). Dialogs and pages send through it.
extern TCommHandle* gCommHandle;
