// The frame reader and decoder on arbitrary bytes in arbitrary pieces. The first byte gives the
// piece size in its low 7 bits (0: the rest in one read; after 48 pieces the rest comes in one
// read) and turns dumps on with its high bit.
// The same bytes fed whole and in pieces must give the same decoded frames and the same stored
// bytes, every record must stay inside its value area, and the stored bytes must be what may
// still become a frame: a head whose length its command can have, and less than that frame.
// And the reader recovers from any damage: once the line stayed silent for the time limit of
// whatever it keeps, a sound frame that follows is decoded as it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_frame.h"
#include "uCommHandle.h"
#include "uMeterControl.h"
#include "uPublic.h"

namespace {

const QString kID = QStringLiteral("/dev/ttyUSB0");
// Reads of the pieced run: the last takes the rest. Every read of a partial frame costs the frame
// layer a line for its log, so a few kilobytes byte by byte would spend the run on those lines;
// the pieces still fall anywhere the first bytes of the input put them.
constexpr int kMaxPieces = 48;

uint64_t Hash(uint64_t AHash, const void* AData, size_t ALength) {
    const auto* p = static_cast<const uint8_t*>(AData);
    for (size_t i = 0; i < ALength; ++i) AHash = (AHash ^ p[i]) * 1099511628211ull;
    return AHash;
}

// Bytes of the value area up to its last non-zero one, found a word at a time from the end: a
// frame sets only the start of the 6 KB area, the rest must be zero.
size_t UsedLength(const uint8_t* AData, size_t ALength) {
    size_t n = ALength;
    while (n >= 8) {
        uint64_t w;
        std::memcpy(&w, AData + n - 8, 8);
        if (w) break;
        n -= 8;
    }
    while (n > 0 && AData[n - 1] == 0) --n;
    return n;
}

// A decoded frame: its fields and the used part of its value area. Two frames with the same
// fields and the same used bytes are the same frame, since the rest of both areas is zero.
uint64_t FrameHash(const TCmdHandleData& AFrame) {
    const auto* p = reinterpret_cast<const uint8_t*>(&AFrame);
    const size_t head = offsetof(TCmdHandleData, ArrayCharValue);
    const size_t used = UsedLength(AFrame.ArrayCharValue, CMD_HANDLE_VALUE_SIZE);
    uint64_t h = Hash(1469598103934665603ull, p, head);
    h = Hash(h, &used, sizeof used);
    return Hash(h, AFrame.ArrayCharValue, used);
}

TMeterControlList& List() {
    return fuzzframe::OneMeterList(kID);
}

void Check(bool AOk) {
    if (!AOk) std::abort();
}

// A sound frame after the damage: a live sample, which fills the value area's start.
QByteArray SoundFrame() {
    QByteArray payload(int(sizeof(TZOR8SendRealData)), '\0');
    for (int i = 0; i < payload.size(); ++i) payload[i] = char(i * 37 + 11);
    return fBuildFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, payload.constData(),
                       size_t(payload.size()));
}

std::vector<uint64_t> Run(const uint8_t* AData, size_t ASize, size_t APiece, QByteArray& ATail,
                          bool ARecover = false) {
    TCommHandle h;
    qint64 now = 0;
    h.SetClock([&now] { return now; });
    h.SetOnShowDebugMsg([](TColor, const QString&, const QString&) {});
    h.SetLPMeterControlList(&List());
    std::vector<uint64_t> frames;
    h.SetOnCmdHandleEvent([&](const QString& AID, const TCmdHandleData& d) {
        Check(AID == kID);
        Check(d.ParamNum >= 0 && size_t(d.ParamNum) <= MAX_RECE_PAYLOAD);
        Check(d.ChannelNo == d.AddDataID);
        Check(IsRecePacketType(d.DataType) && IsValidCmdCode(d.CmdChar));
        frames.push_back(FrameHash(d));
    });
    const size_t step = APiece ? APiece : (ASize ? ASize : 1);
    size_t at = 0;
    for (int k = 0; at < ASize; ++k) {
        const size_t n = k + 1 < kMaxPieces ? std::min(step, ASize - at) : ASize - at;
        h.OnThisOnCommReceiveEvent(AData + at, int(n), kID);
        at += n;
    }
    ATail = h.fGetLastReceBuf(kID);
    if (ARecover) {
        // The line falls silent: each time limit runs out in turn (each drop uses up at least
        // the two bytes of a head), then a sound frame comes.
        for (size_t k = 0; k <= ASize; ++k) {
            const std::optional<qint64> due = h.fPartialTimerDue(kID);
            if (!due) break;
            now = std::max(now, *due);
            h.pElapsePartialTimer(kID);
        }
        Check(h.fGetLastReceBuf(kID).isEmpty());
        const QByteArray sound = SoundFrame();
        const size_t before = frames.size();
        h.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(sound.constData()),
                                   int(sound.size()), kID);
        Check(frames.size() == before + 1);
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize == 0) return 0;
    const size_t piece = AData[0] & 0x7F;
    gSystemRunData.DebugLevel = (AData[0] & 0x80) ? 3 : 0;
    const uint8_t* data = AData + 1;
    const size_t size = ASize - 1;

    QByteArray wholeTail, pieceTail;
    const std::vector<uint64_t> whole = Run(data, size, 0, wholeTail);
    const std::vector<uint64_t> pieces = Run(data, size, piece, pieceTail);
    Check(whole == pieces);
    Check(wholeTail == pieceTail);
    Check(size_t(wholeTail.size()) < MAX_RECE_FRAME);
    if (!wholeTail.isEmpty()) Check(uint8_t(wholeTail[0]) == PROTOCOL_HEAD_ID1);
    if (wholeTail.size() >= 2) Check(uint8_t(wholeTail[1]) == PROTOCOL_HEAD_ID2);
    if (wholeTail.size() >= qsizetype(PROTOCOL_HEAD_SIZE)) {
        const auto* t = reinterpret_cast<const uint8_t*>(wholeTail.constData());
        const size_t announced = size_t(t[3] | (t[4] << 8));
        Check(t[7] == PROTOCOL_END_ID);
        Check(fFrameLengths(t[2], t[5]).fHolds(announced));
        Check(size_t(wholeTail.size()) < PROTOCOL_HEAD_SIZE + announced);
    }

    // After whatever the input did, a silent line and then a sound frame: it is decoded as a
    // reader that never saw the damage decodes it.
    QByteArray soundTail;
    const QByteArray sound = SoundFrame();
    const std::vector<uint64_t> clean = Run(reinterpret_cast<const uint8_t*>(sound.constData()),
                                            size_t(sound.size()), 0, soundTail);
    QByteArray recoveredTail;
    const std::vector<uint64_t> recovered = Run(data, size, piece, recoveredTail, true);
    Check(clean.size() == 1 && recovered.back() == clean.front());

    const QByteArray masked = fMaskSecretBytes(data, size);
    Check(size_t(masked.size()) == size);
    for (size_t i = 0; i < size; ++i)
        Check(uint8_t(masked[qsizetype(i)]) == data[i] || masked[qsizetype(i)] == '*');
    return 0;
}
