/*
 * The simulated meter reads the host's bytes in pReceive, cuts them into frames, may damage a
 * payload, and hands each frame to pHandleFrame. There the link fault mode draws the request's
 * fate, other configured faults are applied, and the request goes to the card, the update, or the
 * read and write handlers. Every answer and push passes through pSend, which applies length
 * changes and answer faults (lost, late, doubled), then through pSendFrame and pToLine, which
 * apply strict holding, byte faults and one-shot damage before queuing pieces on FLine. pTick
 * moves time forward: it writes due pieces, drops stale input, releases held and late frames and
 * produces the samples of a running recording. State set for one request is cleared by a scope
 * guard when that request's handling ends, and fNextDue tells the caller when pTick next has work.
 */
#include "uSimMeter.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <sstream>

#include "uMeterText.h"
#include "uSimFaultBytes.h"

namespace {

// The longest frame the program sends carries the whole sensor model library.
constexpr size_t kMaxHostPayload = MAX_SEND_PAYLOAD;
// Unparsed input beyond this size is thrown away in pReceive, so a stream that never forms a valid
// frame cannot grow the buffer without bound.
constexpr size_t kMaxInput = 64 * 1024;
// How long a frame of the host may stay incomplete without a byte coming.
constexpr int kInputLimitMs = 300;
// Kinds written into the stop record's FileEndTypeID; kEndDataFull ends a recording that reached
// FOptions.MaxSamples in pTick.
constexpr uint8_t kEndByCommand = 2;
constexpr uint8_t kEndByMenu = 1;
constexpr uint8_t kEndDataFull = 6;
// Kinds written into FileCreateTypeID of the start record and the SD file info; manual is the
// "start" control word, by command the host's ZOR8_START_REAL_DATA.
constexpr uint8_t kCreateManual = 1;
constexpr uint8_t kCreateByCommand = 2;

// Two uppercase hex digits for log lines, e.g. 0x4B gives "4B".
std::string Hex2(uint8_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v);
    return b;
}

// A command as the log names it, e.g. "COMPANY_NAME(0x4B)"; an empty name from CmdCodeToStr
// becomes "?", so the hex code is always there.
std::string CmdName(uint8_t ACmd) {
    const QString name = CmdCodeToStr(ACmd).trimmed();
    return (name.isEmpty() ? std::string("?") : name.toStdString()) + "(0x" + Hex2(ACmd) + ")";
}

// A copy of a block write that must carry exactly the record.
template <class T>
bool StoreExact(T& ARecord, const uint8_t* P, size_t L) {
    // Any other length leaves the record untouched and makes the caller refuse with a
    // payload-length reason.
    if (L != sizeof(T)) return false;
    std::memcpy(static_cast<void*>(&ARecord), P, L);
    return true;
}

// A counted table travels as its head and its valid entries; the rest of the record is cleared.
template <class T>
bool StoreTable(T& ARecord, const uint8_t* P, size_t L, size_t ACount, size_t AMax,
                size_t AEntrySize) {
    // Three conditions: the payload holds at least the table head, the count does not pass AMax,
    // and the length is exactly what TableSetLength gives for that count, so a count that
    // disagrees with the bytes sent is refused.
    if (L < SENSOR_TABLE_HEAD_LEN || ACount > AMax || L != TableSetLength(AEntrySize, ACount, AMax))
        return false;
    fPayloadToRecord(ARecord, P, L);
    return true;
}

// Little-endian: bytes 0x34, 0x12 give 0x1234. The table writes read their entry count this way
// and check L >= 2 first.
uint16_t U16(const uint8_t* P) {
    return static_cast<uint16_t>(P[0] | (P[1] << 8));
}

// Text of a text write: up to the first zero byte or the end of the payload.
QByteArray TextOf(const uint8_t* P, size_t L) {
    // strnlen stops at L, so a payload with no zero byte is taken whole.
    const char* s = reinterpret_cast<const char*>(P);
    return QByteArray(s, static_cast<qsizetype>(strnlen(s, L)));
}

// Clears the whole field, then copies at most N bytes; a text of N bytes or more fills the field
// to its end.
template <size_t N>
void SetRawText(char (&AField)[N], const QByteArray& AText) {
    std::memset(AField, 0, N);
    std::memcpy(AField, AText.constData(), std::min<size_t>(N, static_cast<size_t>(AText.size())));
}

}  // namespace

// Steps depend on each other: the data is loaded before the card is initialised from it, and
// before pInitUpdate reads the flash size and run mode from it. FInterval starts at 1/Rate and
// pLoadData may replace it.
TSimMeter::TSimMeter(const TSimOptions& AOptions, Clock::time_point ANow)
    : FOptions(AOptions), FLaunch(ANow), FInterval(1.0 / AOptions.Rate) {
    pLoadData(FOptions.HasState ? &FOptions.State : nullptr);
    // Card frames go out through pSend, so length changes, answer faults and the line treat them
    // like the meter's own frames.
    FCard.FSend = [this](uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* P, size_t L) {
        pSend(AType, ACmd, AAdd, P, L);
    };
    FCard.FLog = [this](const std::string& AText) { pLog(AText); };
    FCard.Init(FOptions.Card, FData);
    if (FOptions.CardFault != TSimFault::None)
        FCard.SetFault(FOptions.CardFault, FOptions.CardFaultNth);
    if (FOptions.SetFault != TSimFault::None)
        FSetFault.Set(FOptions.SetFault, FOptions.SetFaultNth);
    FStrict.Enabled = FOptions.Strict;
    FStrict.Delay = std::chrono::milliseconds(FOptions.StrictDelayMs);
    FStrict.HoldCmd = FOptions.StrictHoldCmd;
    FStrict.HoldNth = FOptions.StrictHoldNth;
    FStrict.FLog = [this](const std::string& AText) { pLog(AText); };
    if (FOptions.CalFault != TSimFault::None)
        FCalFault.Set(FOptions.CalFault, FOptions.CalFaultNth);
    FNow = ANow;
    pInitUpdate();
    FLink.FLog = [this](const std::string& AText) { pLog(AText); };
    // The link mode starts only when the options ask for it; the "link-faults" control word can
    // start or stop it later.
    if (FOptions.LinkFaults)
        FLink.Start(FOptions.LinkSeed, FOptions.LinkRatePercent, FOptions.LinkWaitMs,
                    FOptions.LinkByteRatePercent);
}

// Rebuilds the data from the options every time, so "load-state" replaces earlier changes rather
// than adding to them. FInterval and FShortReplies go back to the options' values before the state
// may change them.
void TSimMeter::pLoadData(const TSimState* AState) {
    LoadSimMeterData(FData, FOptions);
    FData.State.MeterModel = FOptions.StateModel;
    FData.OriginalInfo.FlashPageNumber = FOptions.FlashPages;
    FInterval = 1.0 / FOptions.Rate;
    FShortReplies.clear();
    if (AState) {
        ApplySimState(FData, *AState);
        for (const TSimStateLine& l : *AState)
            if (l.ReplyBytes >= 0) FShortReplies[l.Cmd] = size_t(l.ReplyBytes);
        // The meter samples at the interval its state names (when the code is one it knows).
        double s = 0.0;
        // An unknown code leaves the interval at 1/Rate.
        if (fSamplingIntervalSeconds(FData.State.SampleRate.SampleRateCode, s)) FInterval = s;
    }
}

// The update logic sends and logs through the meter and may set FAnswerFault for the answer it is
// making; like every answer fault, it is cleared when the request ends.
void TSimMeter::pInitUpdate() {
    FUpdate.FSend = [this](uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* P, size_t L) {
        pSend(AType, ACmd, AAdd, P, L);
    };
    FUpdate.FLog = [this](const std::string& AText) { pLog(AText); };
    FUpdate.FSetRunMode = [this](uint8_t AMode) { FData.State.MeterRunMode = AMode; };
    FUpdate.FOnAnswerFault = [this](TSimFault AFault) { FAnswerFault = AFault; };
    FUpdate.SetEnterFault(FOptions.EnterFault);
    // Flash size is bytes per page times page count, e.g. 256 × 512 = 131072; both are widened to
    // 32 bits before multiplying.
    FUpdate.SetFlashSize(uint32_t(FData.OriginalInfo.BytesPerFlashPage) *
                         uint32_t(FData.OriginalInfo.FlashPageNumber));
    // A state that loads in update run mode starts the update logic inside the update.
    FUpdate.SetInUpdate(FData.State.MeterRunMode == METER_RUN_MODE_UPDATE);
    if (FOptions.UpdateFault != TSimFault::None)
        FUpdate.SetFault(FOptions.UpdateFault, FOptions.UpdateFaultNth);
}

void TSimMeter::pLog(const std::string& AText) const {
    if (FOnLog) FOnLog(AText);
}

// With a fixed StartTime the clock is that start plus whole seconds since launch, truncated (5.7 s
// counts as 5); otherwise the wall clock. FClockOffset, set by SET_TIME, is added in both cases.
int64_t TSimMeter::fNowUnix(Clock::time_point ANow) const {
    const int64_t base =
        FOptions.StartTime
            ? *FOptions.StartTime +
                  std::chrono::duration_cast<std::chrono::seconds>(ANow - FLaunch).count()
            : static_cast<int64_t>(std::time(nullptr));
    return base + FClockOffset;
}

// ---------------------------------------------------------------------------------------------
// Sending

void TSimMeter::pSend(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const void* APayload,
                      size_t ALength) {
    // A silent meter, or one with nothing to send to, makes no frame at all, so no answer fault or
    // log line follows.
    if (FOptions.Silent || !FOnSend) return;
    // Acknowledgements of BareAckCmd go out with an empty payload whatever they would carry.
    if (AType == PACKET_EXECUTED && ACmd == FOptions.BareAckCmd) ALength = 0;
    // A meter that sends a block short sends it so whether asked or pushing it.
    if (const auto cut = FShortReplies.find(ACmd);
        (AType == PACKET_REPLY || AType == PACKET_PUSH) && cut != FShortReplies.end())
        ALength = std::min(ALength, cut->second);
    // The frame is built after any cut, so its length field matches the shorter payload.
    QByteArray frame = fBuildFrame(AType, ACmd, AAdd, APayload, ALength);
    // The length field (bytes 3 and 4, low byte first, as pReceive reads it) is moved by BadLength
    // while the payload stays; -1 is skipped on an empty payload, where it would wrap to 0xFFFF.
    if (FOptions.BadLength != 0 && !(FOptions.BadLength < 0 && ALength == 0)) {
        const uint16_t bad = static_cast<uint16_t>(static_cast<int>(ALength) + FOptions.BadLength);
        frame[3] = static_cast<char>(bad & 0xFF);
        frame[4] = static_cast<char>(bad >> 8);
    }
    // A lost answer never reaches the line or the link log; only this line records it.
    if (FAnswerFault == TSimFault::Lost) {
        pLog("the answer to " + CmdName(ACmd) + " is lost");
        return;
    }
    // Due at now plus the link's drawn delay (or LateMs), but never before FHoldUntil. E.g. LateMs
    // 500, FHoldUntil now+200: due now+500; in order, FHoldUntil then becomes now+500 and later
    // frames queue behind it.
    if (FAnswerFault == TSimFault::Late) {
        const Clock::duration by =
            FAnswerLateBy ? *FAnswerLateBy : std::chrono::milliseconds(FOptions.LateMs);
        const Clock::time_point due = std::max(FNow + by, FHoldUntil);
        if (FAnswerInOrder) FHoldUntil = due;
        pHoldFrame(due, frame, FHandling);
        pLog("the answer to " + CmdName(ACmd) + " goes in " +
             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(by).count()) +
             " ms");
        return;
    }
    if (FAnswerFault == TSimFault::Double) pLog("the answer to " + CmdName(ACmd) + " goes twice");
    // Two copies for a reply of TwiceCmd or a Double fault; a Double reply of TwiceCmd still goes
    // twice, not four times.
    const int copies =
        (AType == PACKET_REPLY && ACmd == FOptions.TwiceCmd) || FAnswerFault == TSimFault::Double
            ? 2
            : 1;
    // Both copies carry FHandling, so the link log records each as an answer of the same request.
    for (int i = 0; i < copies; ++i) {
        // Behind an answer late in order, every frame waits its turn, as on a slow line.
        if (FNow < FHoldUntil)
            pHoldFrame(FHoldUntil, frame, FHandling);
        else
            pSendFrame(frame, FHandling);
    }
    // The first ALIVE push in application mode silences the meter after it has gone, so the
    // greeting is its last frame.
    if (FOptions.SilentAfterUpdate && AType == PACKET_PUSH && ACmd == ALIVE &&
        AAdd == METER_RUN_MODE_APP) {
        FOptions.Silent = true;
        pLog("silent after the update");
    }
}

// A frame the strict mode takes is logged now as an answer with no byte fault; when strict lets it
// go it passes pToLine with request 0, so it is not numbered again. The size check guards the read
// of byte 5.
void TSimMeter::pSendFrame(const QByteArray& AFrame, int64_t ARequest) {
    if (!FStrict.fHold(AFrame)) return pToLine(AFrame, ARequest);
    if (ARequest != 0 && AFrame.size() > 5)
        FLink.pOnAnswer(ARequest, uint8_t(AFrame[5]), uint8_t(AFrame[2]) == PACKET_REFUSED);
}

void TSimMeter::pToLine(const QByteArray& AFrame, int64_t ARequest) {
    // Shorter than a head, a frame has no command byte and is dropped.
    if (AFrame.size() < qsizetype(PROTOCOL_HEAD_SIZE)) return;
    const uint8_t cmd = uint8_t(AFrame[5]);
    // While the line is silent the frame is lost whole; a pending cut-for-good frame has nothing
    // after it to complete it.
    if (fLineSilent()) {
        FCompletesCut = false;
        if (ARequest != 0)
            FLink.pOnAnswer(ARequest, cmd, uint8_t(AFrame[2]) == PACKET_REFUSED,
                            TByteFault(TByteFate::Silence));
        return pLog("the line is silent: a frame of " + CmdName(cmd) + fPushIndexText(AFrame) +
                    " is lost");
    }
    // An answer takes the byte fault drawn for its request, a push draws its own, and any other
    // frame (a strict-released frame or a refusal) with request 0 goes sound.
    TByteFault bytes;
    if (FLink.IsOn()) {
        if (ARequest != 0)
            bytes = FLink.fTakeAnswerBytes(ARequest);
        else if (uint8_t(AFrame[2]) == PACKET_PUSH)
            bytes = FLink.fOnPush(cmd, CmdName(cmd));
    }
    // A copy is damaged, so AFrame keeps the bytes as sent for the log, FRecentFrames and the
    // sample reports.
    std::vector<uint8_t> frame(AFrame.begin(), AFrame.end());
    // A negative offset means no byte of the frame was changed.
    int64_t damagedAt = fDamagedFrameByte(bytes, frame.size());
    // Only frames of the shot's command count down: with Nth 2, the first such frame takes it to 1
    // and is left alone, the second reaches 0 and is damaged. A shot whose offset lies past that
    // frame reaches 0 and goes unused.
    for (TOneShotDamage& shot : FOneShots) {
        if (shot.Cmd != cmd || --shot.Nth != 0 || shot.Offset >= frame.size()) continue;
        frame[shot.Offset] ^= shot.Xor;
        pLog("damaged byte " + std::to_string(shot.Offset) + " of a frame of " + CmdName(cmd) +
             ": 0x" + Hex2(uint8_t(AFrame[qsizetype(shot.Offset)])) + " -> 0x" +
             Hex2(frame[shot.Offset]));
    }
    // Spent shots (Nth reached 0) are removed; others wait for their frame.
    std::erase_if(FOneShots, [](const TOneShotDamage& AShot) { return AShot.Nth <= 0; });
    // An answer is logged with its fate and damage offset before any of the sample reports below.
    if (ARequest != 0)
        FLink.pOnAnswer(ARequest, cmd, uint8_t(AFrame[2]) == PACKET_REFUSED, bytes, damagedAt);
    // Damage within the payload is traced to the sample or card groups it hit; damage in the head
    // is reported below.
    if (damagedAt >= int64_t(PROTOCOL_HEAD_SIZE))
        pLogDamagedSamples(AFrame, size_t(damagedAt), bytes.Xor);
    // A head changed, a frame cut for good, or cut for longer than a reader may wait for the
    // rest: the program may never see it.
    if (const std::string index = fPushIndexText(AFrame);
        !index.empty() &&
        ((damagedAt >= 0 && damagedAt < int64_t(PROTOCOL_HEAD_SIZE)) ||
         bytes.Fate == TByteFate::CutForever || bytes.Fate == TByteFate::CutResumed))
        pLog("the line hit a frame of " + CmdName(cmd) + index);
    // A frame cut for good past its head loses its tail: the samples there are reported as missing
    // rather than changed.
    if (const size_t cut = fCutLength(bytes, frame.size());
        bytes.Fate == TByteFate::CutForever && cut >= PROTOCOL_HEAD_SIZE)
        pLogDamagedSamples(AFrame, cut, std::nullopt);
    // The line stays quiet for PauseMs: every piece still queued is dropped, each frame named once
    // because its pieces share a number, and this frame is lost too. pFlushLine greets when the
    // silence ends.
    if (bytes.Fate == TByteFate::Silence) {
        FSilentUntil = FNow + std::chrono::milliseconds(bytes.PauseMs);
        FCompletesCut = false;
        pLog("the line falls silent for " + std::to_string(bytes.PauseMs) + " ms");
        // What was still on its way (behind a pause of the line) is lost with it.
        std::set<uint64_t> named;
        for (const TLineBytes& piece : FLine)
            if (named.insert(piece.Frame).second)
                pLog("the line is silent: a frame of " + piece.Name + " is lost");
        FLine.clear();
        return pLog("the line is silent: a frame of " + CmdName(cmd) + fPushIndexText(AFrame) +
                    " is lost");
    }
    // The bytes of this frame complete the one cut for good before it: a reader takes them for
    // that frame's, and this one is gone with them.
    if (std::exchange(FCompletesCut, false))
        pLog("the line hit a frame of " + CmdName(cmd) + fPushIndexText(AFrame) +
             ", the rest of the frame cut before it");
    // Set after the check above, so a cut-for-good frame marks the next frame, not itself.
    if (bytes.Fate == TByteFate::CutForever) FCompletesCut = true;
    // A stale frame is the newest of the recent ones whose command differs from this frame's; with
    // none, stale stays empty.
    std::vector<uint8_t> stale;
    if (bytes.Fate == TByteFate::Stale)
        for (auto it = FRecentFrames.rbegin(); it != FRecentFrames.rend(); ++it)
            if (uint8_t(it->first[5]) != cmd) {
                stale.assign(it->first.begin(), it->first.end());
                FLink.pOnStale(it->second, uint8_t(it->first[5]));
                break;
            }
    // Added after the search, so a frame never goes as its own stale copy; at most 8 are kept,
    // each with its request number.
    FRecentFrames.emplace_back(AFrame, ARequest);
    if (FRecentFrames.size() > 8) FRecentFrames.pop_front();
    Clock::time_point at = FNow;
    // One number for all pieces of a frame lets a silence name each lost frame once.
    const uint64_t number = ++FLineFrames;
    const std::string name = CmdName(cmd) + fPushIndexText(AFrame);
    // Each piece is due AfterMs after the one before, but never before the last queued piece, so
    // the line keeps its order: a piece at now+10 behind one due now+30 goes at now+30.
    for (const TLinePiece& piece : fLinePieces(bytes, frame, stale)) {
        at += std::chrono::milliseconds(piece.AfterMs);
        const Clock::time_point due = FLine.empty() ? at : std::max(at, FLine.back().Due);
        FLine.push_back({due,
                         QByteArray(reinterpret_cast<const char*>(piece.Bytes.data()),
                                    qsizetype(piece.Bytes.size())),
                         bytes.Fate == TByteFate::Split, number, name});
    }
    // Pieces already due go at once; later ones wait for pTick.
    pFlushLine(FNow);
}

// Only for a real-data push long enough to hold SampleIndex, e.g. " (index 42)"; any other frame
// gives an empty text, which also keeps pToLine's "line hit" log to these pushes.
std::string TSimMeter::fPushIndexText(const QByteArray& AFrame) {
    const size_t head = PROTOCOL_HEAD_SIZE, at = head + offsetof(TZOR8GroupRealData, SampleIndex);
    if (size_t(AFrame.size()) < at + sizeof(uint32_t) ||
        uint8_t(AFrame[5]) != ZOR8_PUSH_REAL_DATA || uint8_t(AFrame[2]) != PACKET_PUSH)
        return std::string();
    uint32_t index = 0;
    std::memcpy(&index, AFrame.constData() + at, sizeof index);
    return " (index " + std::to_string(index) + ")";
}

// AAt is an offset in the frame and at the same offset in the payload; callers only pass AAt at or
// past the head. With AXor the byte at AAt was changed; without it, the bytes from AAt on are
// missing.
void TSimMeter::pLogDamagedSamples(const QByteArray& AFrame, size_t AAt,
                                   std::optional<uint8_t> AXor) const {
    const auto* frame = reinterpret_cast<const uint8_t*>(AFrame.constData());
    const size_t head = PROTOCOL_HEAD_SIZE, at = AAt - head, length = size_t(AFrame.size()) - head;
    const uint8_t cmd = frame[5];
    if (cmd == ZOR8_PUSH_REAL_DATA && frame[2] == PACKET_PUSH &&
        length >= offsetof(TZOR8GroupRealData, AcquiredData)) {
        constexpr size_t kIndexAt = offsetof(TZOR8GroupRealData, SampleIndex);
        uint32_t index = 0;
        std::memcpy(&index, frame + head + kIndexAt, sizeof index);
        std::string text = "sample " + std::to_string(index) + " damaged on the line";
        // Cut at or before the end of the index: the reader cannot know which sample this was.
        // E.g. a cut one byte into the index leaves three of its four bytes.
        if (!AXor && at < kIndexAt + sizeof index) {
            text += ", its index unknown";
        } else if (AXor && at >= kIndexAt && at < kIndexAt + sizeof index) {
            uint32_t read = index;
            // The changed byte is applied to the index as copied from the frame, so the log shows
            // the index a reader would take, e.g. 5 with ^0x40 on its first byte reads as 69.
            reinterpret_cast<uint8_t*>(&read)[at - kIndexAt] ^= *AXor;
            text += ", read as index " + std::to_string(read);
        }
        return pLog(text);
    }
    // For card data replies the card works out which groups the damage hit; an empty text means
    // none.
    if (cmd == SD_GET_FILE_DATA && frame[2] == PACKET_REPLY) {
        const std::string text = FCard.fDamagedGroupsText(frame + head, length, at, !AXor);
        if (!text.empty()) pLog(text);
    }
}

void TSimMeter::pFlushLine(Clock::time_point ANow) {
    // The silence ends once: the greeting ALIVE push, with the current run mode, queues behind
    // anything still on the line.
    if (FSilentUntil && ANow >= *FSilentUntil) {
        FSilentUntil.reset();
        pLog("the line is back: the meter greets afresh");
        // The greeting goes as it is, after whatever is still on the line.
        const QByteArray hello = fBuildFrame(PACKET_PUSH, ALIVE, FData.State.MeterRunMode);
        FLine.push_back({FLine.empty() ? ANow : std::max(ANow, FLine.back().Due), hello, false,
                         ++FLineFrames, CmdName(ALIVE)});
    }
    // A piece that goes apart leaves a millisecond between itself and the writes around it.
    bool sent = false, apart = false;
    // Due pieces go in order in one pass; once one has gone, a piece that goes apart, or any piece
    // after one, is moved to now+1 ms and the pass stops, so it reaches the host as a separate
    // write. With no sink, or a silent meter, due pieces are dropped.
    while (!FLine.empty() && FLine.front().Due <= ANow) {
        if (sent && (apart || FLine.front().Apart)) {
            FLine.front().Due = ANow + std::chrono::milliseconds(1);
            break;
        }
        if (FOnSend && !FOptions.Silent) FOnSend(FLine.front().Bytes);
        sent = true;
        apart = FLine.front().Apart;
        FLine.pop_front();
    }
}

const uint8_t* TSimMeter::fReceivedPayload(const uint8_t* P, size_t L) {
    // Only a request whose link fate changes a payload byte, and only a non-empty payload, is
    // altered; the copy lives in FReceivedCopy until the next request.
    if (FRequestBytes.Fate != TByteFate::PayloadByte || L == 0) return P;
    FReceivedCopy.assign(P, P + L);
    const int64_t at = fDamagePayload(FRequestBytes, FReceivedCopy.data(), L);
    pLog("link #" + std::to_string(FHandling) + ": payload byte " + std::to_string(at) +
         " changed on its way: 0x" + Hex2(P[at]) + " -> 0x" + Hex2(FReceivedCopy[size_t(at)]));
    return FReceivedCopy.data();
}

void TSimMeter::pDropStaleInput(Clock::time_point ANow) {
    // A frame of the host that stops part-way (its length damaged, a byte lost) would hold every
    // later one back: after a while without a byte, its first byte goes and the rest is read
    // again.
    if (FInput.empty() || ANow - FInputAt < std::chrono::milliseconds(kInputLimitMs)) return;
    pLog("dropped a frame head of the host that never completed (" + std::to_string(FInput.size()) +
         " bytes kept)");
    // FInputAt is not renewed here, so while the frame stays incomplete each later tick drops one
    // more byte until pReceive finds a head that completes.
    FInput.erase(FInput.begin());
    pReceive(nullptr, 0, ANow);
}

void TSimMeter::pHoldFrame(Clock::time_point ADue, const QByteArray& AFrame, int64_t ARequest) {
    // FLate is kept in order of due time; upper_bound places a frame after those due at the same
    // moment, so equal times keep the order they were held in.
    const auto at =
        std::upper_bound(FLate.begin(), FLate.end(), ADue,
                         [](Clock::time_point D, const TLateFrame& L) { return D < L.Due; });
    FLate.insert(at, TLateFrame{ADue, AFrame, ARequest});
}

bool TSimMeter::fTakeLinkFate(uint8_t ACmd, uint8_t AAdd) {
    // FHandling takes the request's number (0 with the mode off). A silent line passes as ASilent,
    // which makes the request lost.
    const TLinkFault f = FLink.fOnRequest(ACmd, CmdName(ACmd), FHandling, fLineSilent());
    // Kept for fReceivedPayload and cleared by the request's scope.
    FRequestBytes = f.Request;
    switch (f.Fate) {
        case TLinkFate::RequestLost:
            // false ends the request: a lost request gets no answer, and a refused one has had its
            // refusal sent with no answer fault.
            return false;
        case TLinkFate::Refused:
            pRefuse(ACmd, AAdd, "link fault");
            return false;
        case TLinkFate::AnswerLost:
            FAnswerFault = TSimFault::Lost;
            break;
        case TLinkFate::Late:
            FAnswerFault = TSimFault::Late;
            FAnswerLateBy = FLink.fLateBy(f);
            FAnswerInOrder = f.InOrder;
            break;
        case TLinkFate::Doubled:
            FAnswerFault = TSimFault::Double;
            break;
        case TLinkFate::Answered:
            break;
    }
    return true;
}

// A refusal has no payload and goes through pSend, so faults already set for this request's answer
// apply to it too.
void TSimMeter::pRefuse(uint8_t ACmd, uint8_t AAdd, const std::string& AWhy) {
    pLog("refused " + CmdName(ACmd) + ": " + AWhy);
    pSend(PACKET_REFUSED, ACmd, AAdd);
}

void TSimMeter::pPushState() {
    pSendRecord(PACKET_PUSH, METER_RUN_STATE, FData.State);
}

// Only the five pushed configuration blocks; any other command sends nothing.
void TSimMeter::pPushConfig(uint8_t ACmd) {
    switch (ACmd) {
        case EXT_FUNC_CONFIG_DATA:
            pSendRecord(PACKET_PUSH, ACmd, FData.ExtFunc);
            break;
        case METER_DISPLAY_CONFIG_DATA:
            pSendRecord(PACKET_PUSH, ACmd, FData.Display);
            break;
        case ZOR_8_RUN_CONFIG_DATA:
            pSendRecord(PACKET_PUSH, ACmd, FData.RunConfig);
            break;
        case ZOR_8_SENSOR_TEMPLET_DATA:
            pSendRecord(PACKET_PUSH, ACmd, FData.Templets);
            break;
        case METER_SENSOR_TYPE_DATA:
            pSendRecord(PACKET_PUSH, ACmd, FData.SensorTypes);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Receiving

void TSimMeter::pReceive(const uint8_t* AData, size_t ALength, Clock::time_point ANow) {
    // Only new bytes renew FInputAt, which pDropStaleInput measures from.
    if (ALength) {
        FInput.insert(FInput.end(), AData, AData + ALength);
        FInputAt = ANow;
    }
    size_t pos = 0;
    for (;;) {
        // A head starts at ID1 followed by ID2; an ID1 as the last byte is kept, as the start of a
        // head whose second byte has not come.
        while (pos < FInput.size() &&
               !(FInput[pos] == PROTOCOL_HEAD_ID1 &&
                 (pos + 1 == FInput.size() || FInput[pos + 1] == PROTOCOL_HEAD_ID2)))
            ++pos;
        // Fewer bytes than a head from pos: wait for more.
        if (FInput.size() - pos < PROTOCOL_HEAD_SIZE) break;
        const uint8_t* h = FInput.data() + pos;
        const size_t len = static_cast<size_t>(h[3] | (h[4] << 8));
        // The end byte, a READ or WRITE type and a length within kMaxHostPayload must all hold;
        // otherwise only one byte is skipped, so a real head that follows a false ID pair is still
        // found.
        if (h[7] != PROTOCOL_END_ID || (h[2] != PACKET_READ && h[2] != PACKET_WRITE) ||
            len > kMaxHostPayload) {
            pLog("skipped a bad frame head at byte " + std::to_string(pos));
            ++pos;
            continue;
        }
        // The head is valid but its payload has not all come: wait.
        if (FInput.size() - pos < PROTOCOL_HEAD_SIZE + len) break;
        const TProtocolHead head = fReadProtocolHead(h);
        std::vector<uint8_t> payload(h + PROTOCOL_HEAD_SIZE, h + PROTOCOL_HEAD_SIZE + len);
        // A "damage-request" armed for this command changes the payload before anything reads it.
        pDamage(head.DataID, payload);
        pHandleFrame(head, payload.data(), len, ANow);
        pos += PROTOCOL_HEAD_SIZE + len;
    }
    // Consumed frames and skipped bytes go; a partial frame stays at the front.
    FInput.erase(FInput.begin(), FInput.begin() + static_cast<std::ptrdiff_t>(pos));
    if (FInput.size() > kMaxInput) FInput.clear();
}

void TSimMeter::pHandleFrame(const TProtocolHead& AHead, const uint8_t* P, size_t L,
                             Clock::time_point ANow) {
    const uint8_t cmd = AHead.DataID;
    const bool isRead = AHead.DataType == PACKET_READ;
    pLog(std::string(isRead ? "rx read " : "rx write ") + CmdName(cmd) +
         " add=" + std::to_string(AHead.AddDataID) + " len=" + std::to_string(L));
    // Late answers of this request are timed from this frame's arrival.
    FNow = ANow;
    // In strict mode the answer to a write is held for a while (see uSimStrict.h). A fault of the
    // answer holds for this request only.
    struct TWriteScope {
        TSimMeter& M;
        // Runs on every return path, so a fault, delay or number set for this request's answer
        // never reaches the next request or a push from pTick.
        ~TWriteScope() {
            M.FStrict.pEndWrite();
            M.FAnswerFault = TSimFault::None;
            M.FHandling = 0;
            M.FAnswerLateBy.reset();
            M.FAnswerInOrder = false;
            M.FRequestBytes = {};
        }
    } scope{*this};
    // Opened before the link draw, so a write lost on the link still opens and closes its strict
    // write.
    if (!isRead) FStrict.pBeginWrite(cmd, CmdName(cmd), ANow);
    // The link decides first: a lost or refused request is not checked or handled.
    if (!fTakeLinkFate(cmd, AHead.AddDataID)) return;
    P = fReceivedPayload(P, L);
    if (FOptions.Refuse) return pRefuse(cmd, AHead.AddDataID, "refuse mode");
    if (!IsValidCmdCode(cmd)) return pRefuse(cmd, AHead.AddDataID, "unknown command");
    // The card handler claims its commands first; those never meet the set or calibration faults
    // below.
    if (FCard.fHandle(AHead.DataType, cmd, AHead.AddDataID, P, L, FData)) return;
    // Only configuration writes draw from FSetFault, so reads and other writes do not use up its
    // count.
    const TSimFault fault = isRead || !fIsConfigSet(cmd) ? TSimFault::None : FSetFault.fNext();
    if (fault == TSimFault::Refuse) return pRefuse(cmd, AHead.AddDataID, "set fault");
    if (fault == TSimFault::Silent) return pLog("no answer to " + CmdName(cmd) + ": set fault");
    // Lost or Late from the set fault replaces the link's answer fault; other kinds leave it.
    if (fault == TSimFault::Lost || fault == TSimFault::Late) FAnswerFault = fault;
    // Calibration writes draw their own fault after any set fault, and Late or Double from it
    // wins.
    if (!isRead && fIsCalibrationWrite(cmd)) {
        const TSimFault calFault = FCalFault.fNext();
        switch (calFault) {
            case TSimFault::Refuse:
                return pRefuse(cmd, AHead.AddDataID, "calibration fault");
            case TSimFault::Silent:
                return pLog("no answer to " + CmdName(cmd) + ": calibration fault");
            case TSimFault::Lost:
                FAnswerFault = TSimFault::Lost;
                break;
            case TSimFault::Late:
            case TSimFault::Double:
                FAnswerFault = calFault;
                break;
            default:
                break;
        }
    }
    if (isRead)
        pHandleRead(cmd, AHead.AddDataID, ANow);
    else
        pHandleWrite(cmd, AHead.AddDataID, P, L, ANow);
}

void TSimMeter::pHandleRead(uint8_t ACmd, uint8_t AAdd, Clock::time_point ANow) {
    const TSimMeterData& D = FData;
    switch (ACmd) {
        case ALIVE:
            return pSend(PACKET_REPLY, ACmd, D.State.MeterRunMode);
        case METER_RUN_STATE:
            return pSendRecord(PACKET_REPLY, ACmd, D.State);
        case CMD_CHAR_ZOR_UTC_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.UTC);
        case METER_LANGUAGE_TYPE:
            return pSend(PACKET_REPLY, ACmd, D.Display.MeterLanguageID);
        case COMPANY_NAME: {
            const QByteArray t = fTextPayload(D.State.OrgName);
            return pSend(PACKET_REPLY, ACmd, 0, t.constData(), static_cast<size_t>(t.size()));
        }
        case METER_PASSWORD: {
            const QByteArray t = fTextPayload(D.OriginalInfo.MeterPassword);
            return pSend(PACKET_REPLY, ACmd, 0, t.constData(), static_cast<size_t>(t.size()));
        }
        case CMD_CHAR_GET_BATTARY_LEVEL:
            return pSendRecord(PACKET_REPLY, ACmd, D.Battary);
        case CMD_CHAR_GPS_DATA: {
            TMeterGPSData g = D.GPS;
            // A valid fix is stamped with the meter's current time; an invalid one goes as stored.
            if (g.IsValid) g.GPSTimeStamp = static_cast<int32_t>(fNowUnix(ANow));
            return pSendRecord(PACKET_REPLY, ACmd, g);
        }
        case FACTORY_COMM_CHANNEL_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.CommChannel);
        case ZOR_8_METER_ORIGINAL_INFO_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.OriginalInfo);
        case ZOR_8_FACTORY_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.FactoryData);
        case ZOR_8_FACTORY_CHANNEL_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.ChannelFactory);
        case EXT_FUNC_CONFIG_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.ExtFunc);
        case METER_DISPLAY_CONFIG_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.Display);
        case ZOR_8_RUN_CONFIG_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.RunConfig);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.Templets);
        case METER_SENSOR_LIB_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.ModelLib);
        case METER_SENSOR_UNIT_CLASS_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.UnitClasses);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.CalParams);
        case METER_SENSOR_TYPE_DATA:
            return pSendRecord(PACKET_REPLY, ACmd, D.SensorTypes);
        case CALIBRATION_DATA:
            return pSend(PACKET_REPLY, ACmd, 0, D.CalibrationData.constData(),
                         static_cast<size_t>(D.CalibrationData.size()));
        // The additional byte picks SD file info or buffer data.
        case CMD_CHAR_ZOR8_ADDTO_REAL_DATA:
            return pSendAddToData(AAdd);
        default:
            return pRefuse(ACmd, AAdd, "read not simulated");
    }
}

void TSimMeter::pHandleWrite(uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L,
                             Clock::time_point ANow) {
    TSimMeterData& D = FData;
    auto ack = [&] { pSend(PACKET_EXECUTED, ACmd, AAdd); };
    auto badLength = [&] { pRefuse(ACmd, AAdd, "payload length " + std::to_string(L)); };
    // Entering update mode ends a recording: the meter leaves its application.
    if (ACmd == ENTER_ONLINE_MODE && FRec.Running) pStopRecording(kEndByCommand, false);
    // The update logic claims its commands before the switch.
    if (FUpdate.fHandle(ACmd, AAdd, P, L)) return;
    switch (ACmd) {
        case SET_TIME: {
            int64_t local = 0;
            // Six BCD bytes of local time. The offset is moved so fNowUnix then returns that local
            // time plus MeterUTCBiasSeconds; a bad BCD time is refused like a bad length.
            if (L != 6 || !fBCDTimeToLocalSeconds(P, local)) return badLength();
            FClockOffset += local + D.State.MeterUTCBiasSeconds - fNowUnix(ANow);
            return ack();
        }
        case METER_PASSWORD: {
            // The field keeps 19 bytes and its zero.
            const QByteArray text = TextOf(P, L);
            // 1 to sizeof(MeterPassword) - 1 bytes, so a zero always ends the stored text; the
            // acknowledgement echoes the stored password.
            if (text.isEmpty() || text.size() >= qsizetype(sizeof D.OriginalInfo.MeterPassword))
                return pRefuse(ACmd, AAdd, "password of " + std::to_string(text.size()) + " bytes");
            SetRawText(D.OriginalInfo.MeterPassword, text);
            pLog("access password changed");
            const QByteArray t = fTextPayload(D.OriginalInfo.MeterPassword);
            return pSend(PACKET_EXECUTED, ACmd, AAdd, t.constData(), static_cast<size_t>(t.size()));
        }
        case COMPANY_NAME: {
            // Any length is taken and cut to the field by SetRawText; the acknowledgement echoes
            // what was kept.
            SetRawText(D.State.OrgName, TextOf(P, L));
            const QByteArray t = fTextPayload(D.State.OrgName);
            return pSend(PACKET_EXECUTED, ACmd, AAdd, t.constData(), static_cast<size_t>(t.size()));
        }
        case CMD_CHAR_ZOR_UTC_DATA:
            // The bias is copied into the run state, which SET_TIME and file names use; the record
            // comes back as a reply.
            if (!StoreExact(D.UTC, P, L)) return badLength();
            D.State.MeterUTCBiasSeconds = D.UTC.BiasSeconds;
            return pSendRecord(PACKET_REPLY, ACmd, D.UTC);
        case ZOR8_SAMPLE_RATE:
        case SAMPLE_RATE: {
            // Refused while recording, so the card's sample generator keeps the interval it
            // captured.
            if (FRec.Running) return pRefuse(ACmd, AAdd, "recording");
            TZOR8SampleRate rate = D.State.SampleRate;
            // SAMPLE_RATE gives the code in the additional byte and derives the rest;
            // ZOR8_SAMPLE_RATE carries the whole record. An unknown code is refused with the state
            // left as it was.
            if (ACmd == SAMPLE_RATE) {
                rate.SampleRateCode = AAdd;
                SamplingIntervalToSeconds(rate);
            } else if (!StoreExact(rate, P, L)) {
                return badLength();
            }
            double s = 0.0;
            if (!fSamplingIntervalSeconds(rate.SampleRateCode, s))
                return pRefuse(ACmd, AAdd, "unknown sample-rate code");
            D.State.SampleRate = rate;
            pSetInterval(s);
            return ack();
        }
        case PUSH_APP_STATE:
            pLog("host state " + std::to_string(AAdd));
            return ack();
        case PARAMETER_INIT:
            pLog("parameter init");
            return ack();
        case FORMAT_HD_SPACE:
            return ack();
        case CALIBRATION_ZOR8_CHANNEL:
            return pHandleCalibrationStep(AAdd, P, L);
        case CALIBRATION_DATA:
            // Any length within the block's bounds is stored as sent and read back by
            // CALIBRATION_DATA.
            if (L < CALIBRATION_DATA_MIN_LEN || L > CALIBRATION_DATA_MAX_LEN) return badLength();
            D.CalibrationData = QByteArray(reinterpret_cast<const char*>(P), static_cast<int>(L));
            pLog("calibration block of " + std::to_string(L) + " bytes stored");
            return ack();
        case ZOR8_START_REAL_DATA:
            if (FRec.Running) return pRefuse(ACmd, AAdd, "already recording");
            return pStartRecording(ANow, kCreateByCommand, true);
        case ZOR8_STOP_REAL_DATA:
            if (!FRec.Running) return pRefuse(ACmd, AAdd, "not recording");
            return pStopRecording(kEndByCommand, true);
        case EXT_FUNC_CONFIG_DATA:
            return StoreExact(D.ExtFunc, P, L) ? ack() : badLength();
        case METER_DISPLAY_CONFIG_DATA:
            return StoreExact(D.Display, P, L) ? ack() : badLength();
        case ZOR_8_RUN_CONFIG_DATA:
            return StoreExact(D.RunConfig, P, L) ? ack() : badLength();
        case METER_SENSOR_TYPE_DATA:
            // L >= 2 comes first, so the count is never read from a shorter payload.
            return L >= 2 && StoreTable(D.SensorTypes, P, L, U16(P), SENSOR_TYPE_MAX_NUM,
                                        sizeof(TSensorTypeData))
                       ? ack()
                       : badLength();
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return L >= 2 && StoreTable(D.Templets, P, L, U16(P), SENSOR_TEMPLET_MAX_NUM,
                                        sizeof(TZOR8SensorTempletData))
                       ? ack()
                       : badLength();
        case METER_SENSOR_LIB_DATA:
            if (L < 2 || !StoreTable(D.ModelLib, P, L, U16(P), SENSOR_MODEL_LIB_MAX_NUM,
                                     sizeof(TSensorModelLibData)))
                return badLength();
            if (D.ModelLib.ModelLibNum > FOptions.LibRoom) {
                // A library without room for every model keeps the first ones.
                pLog("sensor model library: " + std::to_string(D.ModelLib.ModelLibNum) +
                     " models written, " + std::to_string(FOptions.LibRoom) + " kept");
                // Entries from LibRoom on are zeroed; the count drops to LibRoom, so the echo
                // carries only the kept models.
                for (size_t i = size_t(FOptions.LibRoom); i < SENSOR_MODEL_LIB_MAX_NUM; ++i)
                    std::memset(static_cast<void*>(&D.ModelLib.SensorModelData[i]), 0,
                                sizeof(TSensorModelLibData));
                D.ModelLib.ModelLibNum = static_cast<uint16_t>(FOptions.LibRoom);
            }
            {
                // The acknowledgement carries the library as the meter now holds it, in the form of
                // the set: the head and exactly the counted models.
                const QByteArray lib = MakeSensorModelLibSetPayload(D.ModelLib);
                return pSend(PACKET_EXECUTED, ACmd, AAdd, lib.constData(),
                             static_cast<size_t>(lib.size()));
            }
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return pHandleCalParamWrite(AAdd, P, L);
        default:
            return pRefuse(ACmd, AAdd, "write not simulated");
    }
}

// Range code, channel (from 1) and step kind (0 positive, 1 negative, 2 zero): the range must be
// one of the meter's and the channel one it has.
void TSimMeter::pHandleCalibrationStep(uint8_t AAdd, const uint8_t* P, size_t L) {
    const uint8_t cmd = CALIBRATION_ZOR8_CHANNEL;
    if (L != 3) return pRefuse(cmd, AAdd, "payload length " + std::to_string(L));
    const TZOR8FactoryData& F = FData.FactoryData;
    // The count is capped at the array's size, so a RangeNumber too large never reads past
    // RangeSet.
    const size_t ranges = std::min<size_t>(F.RangeNumber, sizeof F.RangeSet);
    // Code 0 is never a known range, even where unused RangeSet entries hold zero. E.g. RangeSet
    // {3, 5, …} with RangeNumber 2: 5 passes, 0 and 7 are refused.
    const bool rangeKnown = P[0] != 0 && std::memchr(F.RangeSet, P[0], ranges) != nullptr;
    if (!rangeKnown || P[1] < 1 || P[1] > FData.OriginalInfo.ChannelNumber || P[2] > 2)
        return pRefuse(cmd, AAdd,
                       "calibration step range " + std::to_string(P[0]) + " channel " +
                           std::to_string(P[1]) + " kind " + std::to_string(P[2]));
    pLog("calibration step range " + std::to_string(P[0]) + " channel " + std::to_string(P[1]) +
         " kind " + std::to_string(P[2]));
    pSend(PACKET_EXECUTED, cmd, AAdd);
}

// The whole table (additional byte 0, the head as stored and ParamNumber sets) or a continuation
// (additional byte = DataIndex of its head, DataNumber sets from there; a continuation from set 0
// has additional byte 0 too). The meter takes at most --cal-take of the sets carried; the
// acknowledgement's head names those taken (DataIndex, DataNumber).
void TSimMeter::pHandleCalParamWrite(uint8_t AAdd, const uint8_t* P, size_t L) {
    const uint8_t cmd = ZOR_8_SENSOR_CAL_PARAM_DATA;
    if (L < SENSOR_TABLE_HEAD_LEN) return pRefuse(cmd, AAdd, "payload length " + std::to_string(L));
    // Head bytes: 0 total sets, 1 DataIndex, 2 DataNumber, then reserved bytes from 3.
    const size_t total = P[0];
    // Whole wins when both fit: additional byte 0 and a length for total sets. E.g. total 10,
    // additional 4, head index 4, number 3, length for 3 sets: a piece with sets 4 to 6.
    const bool whole = AAdd == 0 && L == SensorCalParamSetLength(total);
    const bool piece = !whole && P[1] == AAdd && L == SensorCalParamSetLength(P[2]);
    const size_t first = whole ? 0 : P[1];
    const size_t count = whole ? total : P[2];
    if (total > SENSOR_CAL_PARAM_MAX_NUM || first + count > SENSOR_CAL_PARAM_MAX_NUM ||
        !(whole || piece))
        return pRefuse(cmd, AAdd,
                       "parameter sets: payload length " + std::to_string(L) + ", head " +
                           std::to_string(P[0]) + "/" + std::to_string(P[1]) + "/" +
                           std::to_string(P[2]) + ", additional byte " + std::to_string(AAdd));
    // At most CalParamTake sets are copied; a whole table is cleared first so untaken sets are
    // zero, while a piece leaves the sets outside its range as they were.
    const size_t taken = std::min(count, size_t(FOptions.CalParamTake));
    TSensorCalParamSum& T = FData.CalParams;
    if (whole) std::memset(static_cast<void*>(&T), 0, sizeof T);
    std::memcpy(&T.ReversedByte, P + 3, sizeof T.ReversedByte);
    std::memcpy(static_cast<void*>(&T.CalParams[first]), P + SENSOR_TABLE_HEAD_LEN,
                taken * sizeof(TSensorCalParam));
    T.ParamNumber = static_cast<uint8_t>(total);
    T.DataIndex = static_cast<uint8_t>(first);
    T.DataNumber = static_cast<uint8_t>(taken);
    pLog("parameter sets " + std::to_string(first) + ".." + std::to_string(first + taken) + " of " +
         std::to_string(total) + " taken" + (whole ? "" : " (continuation)"));
    // Only the head is acknowledged, naming what was taken.
    pSend(PACKET_EXECUTED, cmd, AAdd, &T, SENSOR_TABLE_HEAD_LEN);
}

void TSimMeter::pSendAddToData(uint8_t AAdd) {
    const uint8_t cmd = CMD_CHAR_ZOR8_ADDTO_REAL_DATA;
    if (!FRec.Running) return pRefuse(cmd, AAdd, "not recording");
    auto r = ZeroWireRecord<TAddToMeterReturnData>();
    // E.g. Index 120 with 30 groups buffered: 90 groups in the file and the buffer beginning at
    // the front group's index, here 91 when the buffer is contiguous.
    const uint32_t buffered = static_cast<uint32_t>(FRec.Buffer.size());
    if (AAdd == ADDTO_TYPE_SD_FILE_INFO) {
        r.AddToDataType = ADDTO_TYPE_SD_FILE_INFO;
        TAddToSDFileInfo& I = r.AddToSDFileInfo;
        std::memcpy(I.FileName, FRec.FileName, sizeof I.FileName);
        I.FileCreateTypeID = FRec.CreateType;
        I.StartTime = static_cast<int32_t>(FRec.StartTime);
        I.SumGroupNumber = FRec.Index;
        I.RunDataGroupNumber = FRec.Index;
        I.BeginSampleIndex = 1;
        I.EndSampleIndex = FRec.Index;
        I.BuffGroupNumber = buffered;
        I.BufBeginSampleIndex = buffered ? FRec.Buffer.front().SampleIndex : 0;
        I.FileGroupNumber = FRec.Index - buffered;
        // A card file that does not grow while the host reads it: the buffer the host asks for
        // next is the one described now.
        FRec.HasDescribed = FCard.fFreezeRunningFile(I.FileGroupNumber);
        if (FRec.HasDescribed) FRec.Described = FRec.Buffer;
        I.GPSDataIsValid = FData.GPS.IsValid;
        I.LongitudeValue = FData.GPS.LongitudeValue;
        I.LatitudeValue = FData.GPS.LatitudeValue;
    } else if (AAdd == ADDTO_TYPE_BUF_DATA) {
        r.AddToDataType = ADDTO_TYPE_BUF_DATA;
        TAddToBufData& B = r.AddToBufData;
        const std::deque<TZOR8GroupRealData>& held =
            FRec.HasDescribed ? FRec.Described : FRec.Buffer;
        // Each group travels as its head and one item per code, not the whole structure;
        // BufferCapacity was derived from this length, so every held group fits BufData.
        const size_t len = ZOR8_GROUP_HEAD_LEN + ZOR8_GROUP_ITEM_LEN * FRec.Codes.size();
        B.BuffGroupNumber = static_cast<uint16_t>(held.size());
        B.GroupDataLength = static_cast<uint16_t>(len);
        B.SumDataLength = static_cast<uint16_t>(held.size() * len);
        size_t at = 0;
        for (const TZOR8GroupRealData& g : held) {
            std::memcpy(B.BufData + at, &g, len);
            at += len;
        }
    } else {
        return pRefuse(cmd, AAdd, "unknown append request");
    }
    pSendRecord(PACKET_REPLY, cmd, r, AAdd);
}

// ---------------------------------------------------------------------------------------------
// Recordings

bool TSimMeter::fKeypad(const std::string& AArg, std::string& AError) {
    TSimState patch;
    std::string error;
    // Exactly one patch line with an offset; anything else is refused.
    if (!fParseSimState(AArg, patch, error) || patch.size() != 1 || patch[0].Offset < 0) {
        AError = "keypad takes one patch of a block, as CMD@OFFSET bytes";
        return false;
    }
    const uint8_t cmd = patch[0].Cmd;
    static const uint8_t pushed[] = {METER_RUN_STATE,           EXT_FUNC_CONFIG_DATA,
                                     METER_DISPLAY_CONFIG_DATA, ZOR_8_RUN_CONFIG_DATA,
                                     ZOR_8_SENSOR_TEMPLET_DATA, METER_SENSOR_TYPE_DATA};
    if (std::find(std::begin(pushed), std::end(pushed), cmd) == std::end(pushed)) {
        AError = "keypad changes the blocks the meter pushes: 2A, A2, A5, A6, A7 or AB";
        return false;
    }
    // The patch is applied, then the block pushed, so the host sees the change as coming from the
    // keys.
    ApplySimState(FData, patch);
    if (cmd != METER_RUN_STATE) {
        pPushConfig(cmd);
        return true;
    }
    // A sampling interval changed on the keys is the one the meter samples at.
    double seconds = 0.0;
    if (fSamplingIntervalSeconds(FData.State.SampleRate.SampleRateCode, seconds))
        pSetInterval(seconds);
    pPushState();
    return true;
}

void TSimMeter::pSetInterval(double ASeconds) {
    FInterval = ASeconds;
    pLog("sample interval " + std::to_string(ASeconds) + " s");
}

void TSimMeter::pStartRecording(Clock::time_point ANow, uint8_t ACreateType, bool AByHost) {
    // A fresh record; NextDue is now, so the first sample comes at the next tick.
    FRec = TRecording{};
    FRec.Running = true;
    FRec.CreateType = ACreateType;
    FRec.StartTime = fNowUnix(ANow);
    FRec.Codes = fSimGroupCodes(FData);
    // As many groups as fit ADDTO_BUF_DATA_LEN at this group length; e.g. a head of 20 bytes,
    // items of 4 and 5 codes make 40 bytes per group.
    FRec.BufferCapacity =
        ADDTO_BUF_DATA_LEN / (ZOR8_GROUP_HEAD_LEN + ZOR8_GROUP_ITEM_LEN * FRec.Codes.size());
    FRec.NextDue = ANow;
    ++FRecordingCount;
    FPushFaults.NewRecording();

    // Named after its start in the meter's local time, with a counter so names never repeat.
    const time_t local = static_cast<time_t>(FRec.StartTime - FData.State.MeterUTCBiasSeconds);
    std::tm t{};
    gmtime_r(&local, &t);
    char name[32];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d%02d%02u", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, FRecordingCount % 100);
    std::memcpy(FRec.FileName, name, std::min(sizeof FRec.FileName, std::strlen(name)));
    // A fixed name from the options replaces the generated one before the card learns it.
    pApplyFixedFileName();
    pSetCardRunningFile();

    FData.State.MeterRunState = METER_RUN_STATE_ACQUIRING;
    FData.State.MeterSubState = METER_SUB_STATE_NORMAL;
    auto s = ZeroWireRecord<TMeterStartData>();
    s.MeterState = METER_RUN_STATE_ACQUIRING;
    s.MeterSubState = METER_SUB_STATE_NORMAL;
    s.FileCreateTypeID = ACreateType;
    std::memcpy(s.FileName, FRec.FileName, sizeof s.FileName);
    pLog(std::string("recording ") + std::string(FRec.FileName, strnlen(FRec.FileName, 15)) +
         " started " + (AByHost ? "by the host" : "on the meter"));
    // The host's start is acknowledged with additional byte 1; a start on the meter is pushed with
    // 0. The state push follows either way.
    pSendRecord(AByHost ? PACKET_EXECUTED : PACKET_PUSH, ZOR8_START_REAL_DATA, s,
                AByHost ? uint8_t{1} : uint8_t{0});
    pPushState();
}

void TSimMeter::pStopRecording(uint8_t AEndType, bool AByHost) {
    FRec.Running = false;
    FData.State.MeterRunState = METER_RUN_STATE_READY;
    FData.State.MeterSubState = 0;
    auto s = ZeroWireRecord<TMeterStopData>();
    s.MeterState = METER_RUN_STATE_READY;
    s.FileEndTypeID = AEndType;
    std::memcpy(s.FileName, FRec.FileName, sizeof s.FileName);
    s.DataNumber = static_cast<int32_t>(FRec.Index);
    // The card's file ends at the last sample index.
    FCard.pEndRunningFile(FRec.Index);
    pLog("recording stopped after " + std::to_string(FRec.Index) + " samples");
    pSendRecord(AByHost ? PACKET_EXECUTED : PACKET_PUSH, ZOR8_STOP_REAL_DATA, s,
                AByHost ? uint8_t{2} : uint8_t{0});
    pPushState();
}

void TSimMeter::pApplyFixedFileName() {
    if (FOptions.FileName.empty()) return;
    std::memset(FRec.FileName, 0, sizeof FRec.FileName);
    // At most size - 1 bytes after clearing, so the fixed name always ends with a zero.
    std::memcpy(FRec.FileName, FOptions.FileName.data(),
                std::min(sizeof FRec.FileName - 1, FOptions.FileName.size()));
}

void TSimMeter::pSetCardRunningFile() {
    // The card holds the recording's groups that have left the memory buffer.
    FCard.SetRunningFile(
        FRec.FileName, int(ZOR8_GROUP_HEAD_LEN + ZOR8_GROUP_ITEM_LEN * FRec.Codes.size()),
        FRec.StartTime,
        [signal = FOptions.Signal, codes = FRec.Codes, start = FRec.StartTime, interval = FInterval,
         offCard = FRec.OffCard](uint32_t AIndex) {
            // Groups marked off the card read as all zeros; the set is reached through the
            // record's handle, so marks made later count.
            if (offCard->count(AIndex)) return ZeroWireRecord<TZOR8GroupRealData>();
            return fMakeSimGroup(signal, codes, AIndex, (AIndex - 1) * interval,
                                 fSimStamp(start, interval, AIndex));
        },
        [this] { return FRec.Index - static_cast<uint32_t>(FRec.Buffer.size()); });
}

void TSimMeter::pPushSample(const TZOR8GroupRealData& AGroup) {
    // The group is already in the buffer: a push lost here can still be read from the buffer or
    // the card.
    const TSimPushFaults::TFate fate = FPushFaults.fNext(AGroup);
    if (fate.OffCard) FRec.OffCard->insert(uint32_t{AGroup.SampleIndex});
    pLogPushFault();
    if (fate.Lost) return;
    TZOR8SendRealData d;
    d.GroupData = fate.Sent;
    pSendRecord(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, d);
    pSendRepeats();
}

void TSimMeter::pSendRepeats() {
    // The pushes asked for again go at once, as they went.
    for (const TZOR8GroupRealData& g : FPushFaults.fTakeRepeats()) {
        TZOR8SendRealData d;
        d.GroupData = g;
        pSendRecord(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, d);
    }
    pLogPushFault();
}

void TSimMeter::pLogPushFault() {
    if (const std::string line = FPushFaults.fTakeLog(); !line.empty()) pLog(line);
}

void TSimMeter::pStartOnMeter(Clock::time_point ANow, uint32_t ASamples) {
    pStartRecording(ANow, 1, false);
    if (ASamples == 0) return;
    // The start moves back by the time those samples took, rounded up: 25 samples at 0.5 s move it
    // 13 s.
    FRec.StartTime -= static_cast<int64_t>(std::ceil(ASamples * FInterval));
    for (uint32_t i = 0; i < ASamples; ++i) {
        ++FRec.Index;
        FRec.Buffer.push_back(fMakeSimGroup(FOptions.Signal, FRec.Codes, FRec.Index,
                                            (FRec.Index - 1) * FInterval,
                                            fSimStamp(FRec.StartTime, FInterval, FRec.Index)));
        while (FRec.Buffer.size() > FRec.BufferCapacity) FRec.Buffer.pop_front();
    }
    pSetCardRunningFile();  // its start moved back
    pLog("the recording holds " + std::to_string(ASamples) + " samples already");
}

TSimMeter::Clock::time_point TSimMeter::fNextDue() const {
    constexpr Clock::time_point never = Clock::time_point::max();
    // Every source of work pTick handles, with time_point max standing for none; incomplete input
    // counts, so it is dropped on time.
    return std::min({FRec.Running ? FRec.NextDue : never, FStrict.fNextDue(),
                     FLate.empty() ? never : FLate.front().Due,
                     FLine.empty() ? never : FLine.front().Due, FSilentUntil.value_or(never),
                     FInput.empty() ? never : FInputAt + std::chrono::milliseconds(kInputLimitMs)});
}

void TSimMeter::pTick(Clock::time_point ANow) {
    FNow = ANow;
    pFlushLine(ANow);
    pDropStaleInput(ANow);
    // Frames strict lets go pass the line with request 0, so they are not logged as answers again.
    FStrict.pFlush(ANow, [this](const QByteArray& AFrame) { pToLine(AFrame, 0); });
    while (!FLate.empty() && FLate.front().Due <= ANow) {
        const TLateFrame late = FLate.front();
        FLate.pop_front();
        pLog("a late answer goes");
        // Late frames keep their request numbers; with no sink or a silent meter they are dropped.
        if (FOnSend && !FOptions.Silent) pSendFrame(late.Frame, late.Request);
    }
    const auto step =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(FInterval));
    // A loop held up for long skips the samples it missed rather than bursting them out.
    if (FRec.Running && ANow - FRec.NextDue > std::chrono::seconds(1)) FRec.NextDue = ANow;
    // At most 1000 samples per tick. A loop 0.5 s late at 0.01 s makes 50 samples; over a second
    // late, the line above had already moved NextDue to now.
    for (int burst = 0; FRec.Running && ANow >= FRec.NextDue && burst < 1000; ++burst) {
        ++FRec.Index;
        const double offset = (FRec.Index - 1) * FInterval;
        const TZOR8GroupRealData g =
            fMakeSimGroup(FOptions.Signal, FRec.Codes, FRec.Index, offset,
                          fSimStamp(FRec.StartTime, FInterval, FRec.Index));
        FRec.Buffer.push_back(g);
        while (FRec.Buffer.size() > FRec.BufferCapacity) FRec.Buffer.pop_front();
        pPushSample(g);
        // NextDue steps from its own value, not from ANow, so samples stay on their grid.
        FRec.NextDue += step;
        // A recording that reaches MaxSamples stops on the meter with kEndDataFull, which also
        // ends this loop.
        if (FOptions.MaxSamples && FRec.Index >= FOptions.MaxSamples)
            pStopRecording(kEndDataFull, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Control words

// "card-damage list|head|data N BYTE [XOR [COUNT]]": byte BYTE of the payload of the N-th reply of
// that kind from now (and of the COUNT - 1 after it) goes out XORed with XOR (default 0xFF).
bool TSimMeter::fCardDamage(const std::string& A, std::string& AError) {
    char kind[8] = {};
    int nth = 0, byte = -1, count = 1;
    unsigned x = 0xFF;
    // %i takes the XOR in hex with 0x or in decimal, e.g. "data 2 10 0x40 3"; fewer than three
    // fields are refused.
    const int n = std::sscanf(A.c_str(), "%7s %d %d %i %d", kind, &nth, &byte, &x, &count);
    const std::string k = kind;
    const uint8_t cmd = k == "list"   ? SD_GET_FILE_LIST
                        : k == "head" ? SD_GET_FILE_HEAD
                        : k == "data" ? SD_GET_FILE_DATA
                                      : 0;
    if (n < 3 || cmd == 0 || nth < 1 || byte < 0 || x < 1 || x > 0xFF || count < 1) {
        AError =
            "card-damage takes list, head or data, a reply number, a byte, and a XOR "
            "(1..0xFF) and a count";
        return false;
    }
    FCard.AddDamage(cmd, nth, byte, uint8_t(x), count);
    return true;
}

// "damage CMD OFFSET XOR [NTH]": byte OFFSET of the NTH next frame of CMD (the next one when NTH
// is left out) is changed by XOR.
bool TSimMeter::fOneShotDamage(const std::string& A, std::string& AError) {
    unsigned cmd = 0, change = 0;
    long offset = -1, nth = 1;
    char tail = 0;
    // A fifth field (a stray word) makes n 5, which is refused; e.g. "4B 8 40 2" changes byte 8 of
    // the second 0x4B frame by 0x40.
    const int n = std::sscanf(A.c_str(), "%x %ld %x %ld %c", &cmd, &offset, &change, &nth, &tail);
    if ((n != 3 && n != 4) || cmd > 0xFF || offset < 0 || offset > long(MAX_RECE_FRAME) ||
        change == 0 || change > 0xFF || nth < 1 || nth > 1000000) {
        AError =
            "damage takes a command (hex), a byte offset, a change (hex, not 0) and "
            "which frame of the command from now (from 1)";
        return false;
    }
    // Shots add up: several may wait on the same command.
    FOneShots.push_back(TOneShotDamage{uint8_t(cmd), size_t(offset), uint8_t(change), int(nth)});
    return true;
}

bool TSimMeter::fControl(const std::string& W, const std::string& A, Clock::time_point ANow,
                         std::string& AError) {
    auto onOff = [&](bool& AFlag) {
        if (A != "on" && A != "off") {
            AError = W + " takes on or off";
            return false;
        }
        AFlag = A == "on";
        return true;
    };
    if (W == "start") {
        if (FRec.Running) {
            AError = "already recording";
            return false;
        }
        pStartRecording(ANow, kCreateManual, false);
        return true;
    }
    if (W == "stop") {
        if (!FRec.Running) {
            AError = "not recording";
            return false;
        }
        pStopRecording(kEndByMenu, false);
        return true;
    }
    if (W == "push-state") {
        pPushState();
        return true;
    }
    if (W == "sent") {
        // The meter's clock for a test: how many samples the recording has sent so far.
        pLog("recording at sample " + std::to_string(FRec.Index));
        return true;
    }
    if (W == "push-gps") {
        FData.GPS.GPSTimeStamp = static_cast<int32_t>(fNowUnix(ANow));
        pSendRecord(PACKET_PUSH, CMD_CHAR_GPS_DATA, FData.GPS);
        return true;
    }
    if (W == "push-config") {
        const struct {
            const char* Name;
            uint8_t Cmd;
        } blocks[] = {{"A2", EXT_FUNC_CONFIG_DATA},
                      {"A5", METER_DISPLAY_CONFIG_DATA},
                      {"A6", ZOR_8_RUN_CONFIG_DATA},
                      {"A7", ZOR_8_SENSOR_TEMPLET_DATA},
                      {"AB", METER_SENSOR_TYPE_DATA}};
        bool any = false;
        for (const auto& b : blocks)
            if (A.empty() || A == b.Name) {
                pPushConfig(b.Cmd);
                any = true;
            }
        if (!any) AError = "push-config takes A2, A5, A6, A7 or AB";
        return any;
    }
    if (W == "push-alive") {
        if (A != "0" && A != "1" && A != "2") {
            AError = "push-alive takes a run mode 0, 1 or 2";
            return false;
        }
        // Only "0", "1" or "2" reach here, so the first character is the mode.
        FData.State.MeterRunMode = static_cast<uint8_t>(A[0] - '0');
        pSend(PACKET_PUSH, ALIVE, FData.State.MeterRunMode);
        return true;
    }
    if (W == "card-damage") return fCardDamage(A, AError);
    // "card-fault | set-fault | update-fault | cal-fault KIND N [COUNT]": the fault for the N-th
    // event of its kind from now and the COUNT - 1 after it, in place of those set before;
    // "update-fault-add | cal-fault-add ..." beside them.
    const bool add = W == "update-fault-add" || W == "cal-fault-add";
    // "-add" is four characters: "cal-fault-add" becomes "cal-fault".
    const std::string kind = add ? W.substr(0, W.size() - 4) : W;
    if (kind == "card-fault" || kind == "set-fault" || kind == "update-fault" ||
        kind == "cal-fault") {
        const bool card = kind == "card-fault";
        // Every kind but card-fault parses answer faults; set-fault also refuses Double.
        const bool answer = kind != "card-fault";
        TSimFault f = TSimFault::None;
        int nth = 1, count = 1;
        if (!fParseSimFaultWord(A, card, f, nth, count, answer) ||
            (kind == "set-fault" && f == TSimFault::Double)) {
            AError = W +
                     (card                  ? " takes refuse, silent, badlen or late"
                      : kind == "set-fault" ? " takes refuse, silent, lost or late"
                                            : " takes refuse, silent, lost, late or double") +
                     ", a number and a count";
            return false;
        }
        if (card) {
            FCard.SetFault(f, nth, count);
        } else if (kind == "set-fault") {
            FSetFault.Set(f, nth, count);
        } else {
            // Update faults live inside the update logic; its list is changed in place.
            TSimNthFault& faults = kind == "cal-fault" ? FCalFault : FUpdate.Faults();
            if (add)
                faults.Add(f, nth, count);
            else
                faults.Set(f, nth, count);
        }
        return true;
    }
    if (W == "link-faults") return FLink.fControl(A, AError);
    if (W == "damage-request") return fSetDamage(A, AError);
    if (W == "damage") return fOneShotDamage(A, AError);
    bool push = false;
    // push is set only when the word belongs to the push faults; then its repeats go at once.
    // Otherwise the result is ignored and the words below are tried.
    const bool pushOk = FPushFaults.fControl(W, A, push, AError);
    if (push) {
        pSendRepeats();
        return pushOk;
    }
    if (W == "enter-fault") {
        TSimUpdate::TEnterFault f;
        if (!fParseEnterFault(A, f)) {
            AError = "enter-fault takes refuse, silent, stay or off";
            return false;
        }
        FUpdate.SetEnterFault(f);
        return true;
    }
    if (W == "samples") {
        char* end = nullptr;
        const long n = std::strtol(A.c_str(), &end, 10);
        if (A.empty() || *end || n < 0 || n > 0x7FFFFFFFL) {
            AError = "samples takes a count (0: never)";
            return false;
        }
        FOptions.MaxSamples = uint32_t(n);
        return true;
    }
    if (W == "send-late") {
        // The late answers held now go at once, in the order they were due.
        for (auto& late : FLate) late.Due = ANow;
        FHoldUntil = ANow;
        FStrict.pRelease(ANow);
        return true;
    }
    if (W == "late-ms") {
        char* end = nullptr;
        const long ms = std::strtol(A.c_str(), &end, 10);
        if (A.empty() || *end || ms < 1 || ms > 600000) {
            AError = "late-ms takes a time in milliseconds";
            return false;
        }
        FOptions.LateMs = int(ms);
        return true;
    }
    if (W == "dump-state") {
        if (A.empty()) {
            AError = "dump-state takes a file path";
            return false;
        }
        return fWriteSimState(FData, A, AError);
    }
    if (W == "load-state") {
        // Another meter on the same port: the state of the options with FILE in place of
        // --state. The host learns of it only when told (push-alive 2 makes it read again).
        if (FRec.Running) {
            AError = "load-state while recording";
            return false;
        }
        TSimState state;
        if (A.empty()) {
            AError = "load-state takes a file path";
            return false;
        }
        if (!fReadSimState(A, state, AError)) return false;
        // Replaces the data from the options and this file; the recording, clock offset and fault
        // settings stay.
        pLoadData(&state);
        return true;
    }
    if (W == "keypad") return fKeypad(A, AError);
    if (W == "dump-image") {
        if (A.empty()) {
            AError = "dump-image takes a file path";
            return false;
        }
        return FUpdate.fDumpImage(A, AError);
    }
    if (W == "silent") return onOff(FOptions.Silent);
    if (W == "refuse") return onOff(FOptions.Refuse);
    if (W == "badlen") {
        // "+1" and "1" add one to every length field sent, "-1" takes one away, "off" or "0" ends
        // it.
        if (A == "+1" || A == "1")
            FOptions.BadLength = 1;
        else if (A == "-1")
            FOptions.BadLength = -1;
        else if (A == "off" || A == "0")
            FOptions.BadLength = 0;
        else {
            AError = "badlen takes +1, -1 or off";
            return false;
        }
        return true;
    }
    AError = "unknown command " + W;
    return false;
}

// ---------------------------------------------------------------------------------------------
// A request damaged on its way in

// "HEX [OFFSET [XOR]]": the next request of command HEX has its payload byte at OFFSET (decimal,
// 0 unless given; the last byte of a shorter payload) XORed with XOR (hex, 20 unless given).
bool TSimMeter::fSetDamage(const std::string& AArg, std::string& AError) {
    std::istringstream words(AArg);
    std::string cmd, offset = "0", xorText = "20", rest;
    words >> cmd;
    // The XOR is read only after an offset; e.g. "4B" damages byte 0 by 0x20 and "4B 3 40" damages
    // byte 3 by 0x40.
    if (words >> offset) words >> xorText;
    char* end = nullptr;
    const unsigned long code = std::strtoul(cmd.c_str(), &end, 16);
    const bool codeOk = !cmd.empty() && !*end && code <= 0xFF;
    const unsigned long at = std::strtoul(offset.c_str(), &end, 10);
    const bool atOk = !offset.empty() && !*end && at < 65536;
    const unsigned long x = std::strtoul(xorText.c_str(), &end, 16);
    // A fourth word is refused; the new damage replaces any not yet used.
    if (!codeOk || !atOk || xorText.empty() || *end || x == 0 || x > 0xFF || (words >> rest)) {
        AError = "damage-request takes a command in hex, a byte offset and a non-zero XOR in hex";
        return false;
    }
    FDamage = TRequestDamage{uint8_t(code), size_t(at), uint8_t(x)};
    return true;
}

void TSimMeter::pDamage(uint8_t ACmd, std::vector<uint8_t>& APayload) {
    // An empty payload leaves the damage armed for a later request of the command.
    if (!FDamage || FDamage->Cmd != ACmd || APayload.empty()) return;
    // An offset past the end hits the last byte: offset 9 on a 5-byte payload changes byte 4.
    const size_t at = std::min(FDamage->Offset, APayload.size() - 1);
    const uint8_t was = APayload[at];
    APayload[at] = uint8_t(was ^ FDamage->Xor);
    pLog("request " + CmdName(ACmd) + " damaged on its way: byte " + std::to_string(at) + " " +
         Hex2(was) + " -> " + Hex2(APayload[at]));
    // One request only: the damage is spent once applied.
    FDamage.reset();
}
