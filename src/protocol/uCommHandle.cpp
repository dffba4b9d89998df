// The receive side of the frame layer: chunks joined per CommID, cut into frames, checked,
// decoded and raised one by one; and the masker of access passwords in dumps.

#include "uCommHandle.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

#include "uAppDataDef.h"
#include "uCommContainer.h"
#include "uCommonFunc.h"
#include "uIdentityDef.h"
#include "uMeterText.h"
#include "uReceivePath.h"

namespace {

const QString kTagReceive = QStringLiteral("OnCommReceive");
const QString kTagReceiveCls = QStringLiteral("CommHandle.OnCommReceive");
const QString kTagTrim = QStringLiteral("CommHandle.HandleLastBufHead");
const QString kTagDecode = QStringLiteral("CommHandle.pHandleNewPacketData");

inline uint16_t HeadLength(const uint8_t* AHead) {
    return static_cast<uint16_t>(AHead[3] | (AHead[4] << 8));
}

QString Hex2(uint8_t AValue) {
    return QString::asprintf("%02X", AValue);
}

// The length of the frame a head announces (its markers are right), or 0 when its command cannot
// carry that payload in that packet type: such a head is damaged bytes, not a frame.
size_t HeadFrameLength(const uint8_t* AHead) {
    const size_t payload = HeadLength(AHead);
    return fFrameLengths(AHead[2], AHead[5]).fHolds(payload) ? PROTOCOL_HEAD_SIZE + payload : 0;
}

// Bytes per second of a serial line at 115200 baud, 8N1, and of a full-speed USB HID link (a
// 64-byte report each millisecond).
constexpr int kSerialBytesPerSecond = 115200 / 10;
constexpr int kHidBytesPerSecond = 64 * 1000;

// Where the password lies in a frame's payload, by command: [offset, offset + size).
struct TSecretSpan {
    uint8_t Cmd;
    size_t Offset;
    size_t Size;  // 0: the whole payload
};
constexpr TSecretSpan kSecretSpans[] = {
    {ZOR_8_METER_ORIGINAL_INFO_DATA, offsetof(TMeterOriginalInfo, MeterPassword),
     sizeof(TMeterOriginalInfo::MeterPassword)},
    {METER_PASSWORD, 0, 0},
    {CMD_CHAR_FACTORY_HARDWARE_DATA, offsetof(TFactoryData, PasswordSet), sizeof(TPasswordSet)},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCmdHandleData

float TCmdHandleData::fSingle(size_t AIndex) const {
    float v = 0;
    if (AIndex < CMD_HANDLE_VALUE_SIZE / 4) std::memcpy(&v, ArrayCharValue + AIndex * 4, 4);
    return v;
}

uint16_t TCmdHandleData::fWord(size_t AIndex) const {
    uint16_t v = 0;
    if (AIndex < CMD_HANDLE_VALUE_SIZE / 2) std::memcpy(&v, ArrayCharValue + AIndex * 2, 2);
    return v;
}

QByteArray TCmdHandleData::fStrBytes() const {
    const size_t n = std::min<size_t>(StrValue.Len, CMD_HANDLE_STR_MAX);
    return QByteArray(StrValue.Chars, static_cast<qsizetype>(n));
}

QString TCmdHandleData::fStrValue() const {
    const size_t n = std::min<size_t>(StrValue.Len, CMD_HANDLE_STR_MAX);
    return MeterTextToString(StrValue.Chars, n);
}

size_t TCmdHandleData::fBlockLength() const {
    if (ParamNum <= 0) return 0;
    return std::min<size_t>(static_cast<size_t>(ParamNum), CMD_HANDLE_VALUE_SIZE);
}

QByteArray TCmdHandleData::fBlock() const {
    return QByteArray(reinterpret_cast<const char*>(ArrayCharValue),
                      static_cast<qsizetype>(fBlockLength()));
}

// ---------------------------------------------------------------------------------------------

QByteArray fMaskSecretBytes(const uint8_t* AData, size_t ALength) {
    QByteArray out(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ALength));
    if (!AData) return out;
    // The end marker is not required: a head whose marker was damaged still announces a password.
    for (size_t i = 0; i + 6 <= ALength; ++i) {
        if (AData[i] != PROTOCOL_HEAD_ID1 || AData[i + 1] != PROTOCOL_HEAD_ID2) continue;
        const uint8_t cmd = AData[i + 5];
        for (const TSecretSpan& s : kSecretSpans) {
            if (s.Cmd != cmd) continue;
            const size_t payload = i + PROTOCOL_HEAD_SIZE;
            const size_t len = HeadLength(AData + i);
            const size_t from = payload + s.Offset;
            const size_t to = payload + (s.Size ? s.Offset + s.Size : len);
            for (size_t k = from; k < to && k < ALength; ++k) out[static_cast<qsizetype>(k)] = '*';
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

TCommHandle::TCommHandle(QObject* AOwner) : TBaseUnit(AOwner) {}

TCommHandle::~TCommHandle() = default;

// ---- Receive side ---------------------------------------------------------------------------

void TCommHandle::pSetCommReceiveEvent() {
    if (!FCommContainer) {
        pShowDebugMsg(clr::Maroon, QStringLiteral("CommHandle.pSetCommReceiveEvent()"),
                      QStringLiteral("FCommContainer未分配实例."));
        return;
    }
    FCommContainer->SetOnComPortReceiveEvent(
        [this](const uint8_t* AData, int ALength, const QString& AFromIP) {
            OnThisOnCommReceiveEvent(AData, ALength, AFromIP);
        });
    FCommContainer->SetOnCommLinkResetEvent(
        [this](const QString& ACommID) { pResetReceiveState(ACommID); });
}

void TCommHandle::pResetReceiveState(const QString& ACommID) {
    size_t dropped = 0;
    auto it = FLastReceData.find(ACommID);
    if (it != FLastReceData.end()) {
        // Cleared, never erased: a chunk of this CommID may be being cut right now.
        dropped = it->second.Buf.size();
        it->second.Buf.clear();
        ++it->second.LinkEpoch;
        it->second.TimerArmed = false;
        if (it->second.Timer) it->second.Timer->stop();
    }
    std::erase_if(FPendingChunks, [&](const std::pair<QString, QByteArray>& AChunk) {
        if (AChunk.first != ACommID) return false;
        dropped += static_cast<size_t>(AChunk.second.size());
        return true;
    });
    if (dropped)
        pShowDebugMsg(clr::Maroon, kTagTrim,
                      QStringLiteral("通信ID[") + ACommID +
                          QStringLiteral("]已关闭或重新打开,放弃未处理的数据[") +
                          QString::number(dropped) + QStringLiteral("]."));
}

void TCommHandle::pDumpFrame(const QString& ATag, const QString& AText, const uint8_t* AData,
                             size_t ALength, TColor AColor) {
    if (!fIsDumpOn() || !AData || ALength == 0) return;
    const QByteArray masked = fMaskSecretBytes(AData, ALength);
    pShowDebugMsg(AColor, ATag,
                  AText + TCommonFunc::BufToDisplayStr(masked, static_cast<int>(masked.size())));
}

void TCommHandle::pDebug(const uint8_t* AData, int ALength) {
    OnThisOnCommReceiveEvent(AData, ALength, QString());
}

QByteArray TCommHandle::fGetLastReceBuf(const QString& ACommID) const {
    auto it = FLastReceData.find(ACommID);
    if (it == FLastReceData.end()) return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(it->second.Buf.data()),
                      static_cast<qsizetype>(it->second.Buf.size()));
}

void TCommHandle::OnThisOnCommReceiveEvent(const uint8_t* AReceiveData, int AReceiveDataLength,
                                           const QString& AFromIP) {
    if (!AReceiveData || AReceiveDataLength <= 0) return;
    const TReceivePathScope receivePath;
    if (FReceiveDepth > 0) {
        // Entered again from inside the event handler: handled when the current chunk is done.
        FPendingChunks.emplace_back(
            AFromIP, QByteArray(reinterpret_cast<const char*>(AReceiveData), AReceiveDataLength));
        return;
    }
    struct TDepthGuard {
        int& Depth;
        explicit TDepthGuard(int& ADepth) : Depth(ADepth) { ++Depth; }
        ~TDepthGuard() { --Depth; }
    } guard(FReceiveDepth);

    pReceiveChunk(AReceiveData, static_cast<size_t>(AReceiveDataLength), AFromIP);
    pReceivePending();
}

void TCommHandle::pReceivePending() {
    while (!FPendingChunks.empty()) {
        const auto chunk = std::move(FPendingChunks.front());
        FPendingChunks.pop_front();
        pReceiveChunk(reinterpret_cast<const uint8_t*>(chunk.second.constData()),
                      static_cast<size_t>(chunk.second.size()), chunk.first);
    }
}

void TCommHandle::pReceiveChunk(const uint8_t* AData, size_t ALength, const QString& AFromIP) {
    // An empty CommID belongs to no device, not even to an empty detection record.
    const bool isInit = FPInitControl && !AFromIP.isEmpty() && FPInitControl->CommID == AFromIP;
    uint8_t model = 0;
    if (isInit) {
        model = FPInitControl->MeterModel;
    } else {
        bool found = false;
        if (FLPMeterControlList && !AFromIP.isEmpty()) {
            for (const auto& entry : *FLPMeterControlList) {
                if (entry.first == AFromIP) {
                    model = entry.second.MeterModel;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            pShowDebugMsg(
                clr::Red, kTagReceiveCls,
                QStringLiteral("无效的通信ID[") + AFromIP + QStringLiteral("],本数据包放弃!"));
            return;
        }
    }

    switch (model) {
        case METER_MODEL_ZOR1:
        case METER_MODEL_ZOR4:
        case METER_MODEL_ZOR8:
        case METER_MODEL_MERO:
        case METER_MODEL_KZOR:
        case METER_MODEL_UNKNOWN:
            break;
        case METER_MODEL_PROTOTYPE:
            pShowDebugMsg(clr::Fuchsia, kTagReceiveCls, QStringLiteral("样机测试数据直接上传!"));
            pRaiseRawData(AFromIP, AData, ALength);
            return;
        case METER_MODEL_NONE:
        case METER_MODEL_VEX1:
        case METER_MODEL_PID:
            return;
        case METER_MODEL_NUX1:
            if (!isInit)
                pShowDebugMsg(clr::Red, kTagReceiveCls,
                              QStringLiteral("无效的设备类型[") + AFromIP +
                                  QStringLiteral("],本数据包放弃!"));
            return;
        default:
            if (isInit)
                pShowDebugMsg(clr::Red, kTagReceiveCls,
                              QStringLiteral("无效的设备类型[") + QString::number(model) +
                                  QStringLiteral("][") + AFromIP +
                                  QStringLiteral("],本数据包放弃!"));
            else
                pShowDebugMsg(clr::Red, kTagReceiveCls,
                              QStringLiteral("无效的设备类型[") + AFromIP +
                                  QStringLiteral("],本数据包放弃!"));
            return;
    }

    const bool dump = fIsDumpOn();
    // A reference into an unordered map stays valid while other CommIDs are added, and entries are
    // never erased: the record of the CommID of the last chunk is kept at hand.
    if (!FRecentReceData || FRecentCommID != AFromIP) {
        FRecentReceData = &FLastReceData[AFromIP];
        FRecentCommID = AFromIP;
    }
    TLastReceData& last = *FRecentReceData;
    const uint32_t epoch = last.LinkEpoch;
    size_t used = 0;
    if (!last.Buf.empty()) used = fJoinLastBuf(AFromIP, last, AData, ALength, dump);
    if (used < ALength && last.LinkEpoch == epoch) {
        const uint8_t* rest = AData + used;
        const size_t restLength = ALength - used;
        const size_t cut = fCutFrames(AFromIP, last, rest, restLength, ALength, dump);
        if (last.LinkEpoch == epoch)
            HandleLastBufHead(AFromIP, last, rest + cut, restLength - cut, dump);
    }
    if (!last.Buf.empty() && last.LinkEpoch == epoch) pNoteKept(AFromIP, last);
}

size_t TCommHandle::fJoinLastBuf(const QString& ACommID, TLastReceData& ALast, const uint8_t* AData,
                                 size_t ALength, bool ADump) {
    // Only as many bytes are appended as the stored frame still lacks; once it is used up the rest
    // of the chunk is cut where it lies, without being copied.
    std::vector<uint8_t>& buf = ALast.Buf;
    const uint32_t epoch = ALast.LinkEpoch;
    // True while the stored bytes can still become a frame: the start of a head, or a whole
    // head that the reader takes. Anything else is left to fCutFrames, which drops it.
    auto mayBecomeFrame = [&buf] {
        if (buf[0] != PROTOCOL_HEAD_ID1) return false;
        if (buf.size() >= 2 && buf[1] != PROTOCOL_HEAD_ID2) return false;
        if (buf.size() < PROTOCOL_HEAD_SIZE) return true;
        return buf[7] == PROTOCOL_END_ID && HeadFrameLength(buf.data()) != 0;
    };
    size_t used = 0;
    while (!buf.empty()) {
        size_t need = 0;
        if (mayBecomeFrame()) {
            const size_t unit =
                buf.size() < PROTOCOL_HEAD_SIZE ? PROTOCOL_HEAD_SIZE : HeadFrameLength(buf.data());
            need = unit > buf.size() ? unit - buf.size() : 0;
        }
        const size_t take = std::min(need, ALength - used);
        buf.insert(buf.end(), AData + used, AData + used + take);
        used += take;
        if (take < need && mayBecomeFrame()) {
            if (ADump && buf.size() >= PROTOCOL_HEAD_SIZE)
                pShowDebugMsg(clr::Fuchsia, kTagReceive,
                              QStringLiteral("数据包还没有收取完整[应收") +
                                  QString::number(HeadLength(buf.data())) +
                                  QStringLiteral("]本次长度[") + QString::number(ALength) +
                                  QStringLiteral("]累计长度[") + QString::number(buf.size()) +
                                  QStringLiteral("],放弃处理并存入缓冲区,等待下一次处理!"));
            return used;
        }
        const size_t cut = fCutFrames(ACommID, ALast, buf.data(), buf.size(), ALength, ADump);
        // A handler closed or reopened the device: the rest of the chunk is the old link's.
        if (ALast.LinkEpoch != epoch) return ALength;
        buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    return used;
}

size_t TCommHandle::fCutFrames(const QString& ACommID, TLastReceData& ALast, const uint8_t* AData,
                               size_t ALength, size_t AChunkLength, bool ADump) {
    const uint32_t epoch = ALast.LinkEpoch;
    size_t i = 0;
    size_t dropped = 0;
    while (i < ALength) {
        if (AData[i] != PROTOCOL_HEAD_ID1) {
            const void* ff = std::memchr(AData + i, PROTOCOL_HEAD_ID1, ALength - i);
            const size_t next =
                ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - AData) : ALength;
            dropped += next - i;
            i = next;
            continue;
        }
        if (i + 1 == ALength) break;  // a lone 0xFF may start the next frame
        if (AData[i + 1] != PROTOCOL_HEAD_ID2) {
            ++dropped;
            ++i;
            continue;
        }
        if (ALength - i < PROTOCOL_HEAD_SIZE) break;
        const uint8_t* head = AData + i;
        if (head[7] != PROTOCOL_END_ID) {
            pShowDebugMsg(clr::Fuchsia, kTagReceive,
                          QStringLiteral("数据包结束标志[") + Hex2(head[7]) +
                              QStringLiteral("]错误,丢弃该包头."));
            dropped += 2;  // the next head may begin right behind FF 55
            i += 2;
            continue;
        }
        const size_t frame = HeadFrameLength(head);
        if (frame == 0) {
            // A damaged length (or packet type, or command): the next head may begin right
            // behind FF 55, even inside what this one announced.
            pLogNoFrame(head);
            dropped += 2;
            i += 2;
            continue;
        }
        const size_t payload = frame - PROTOCOL_HEAD_SIZE;
        if (ALength - i < frame) {
            if (ADump)
                pShowDebugMsg(clr::Fuchsia, kTagReceive,
                              QStringLiteral("数据包还没有收取完整[应收") +
                                  QString::number(payload) + QStringLiteral("]本次长度[") +
                                  QString::number(AChunkLength) + QStringLiteral("]累计长度[") +
                                  QString::number(ALength - i) +
                                  QStringLiteral("],放弃处理并存入缓冲区,等待下一次处理!"));
            break;
        }
        if (!IsRecePacketType(head[2])) {
            pShowDebugMsg(clr::Fuchsia, kTagReceive, QStringLiteral("无效的包类型,本数据包放弃!"));
            i += frame;
            continue;
        }
        if (!IsValidCmdCode(head[5])) {
            pShowDebugMsg(clr::Fuchsia, kTagReceive,
                          QStringLiteral("无效的包标识[") + Hex2(head[5]) +
                              QStringLiteral("],本数据包放弃!"));
            i += frame;
            continue;
        }
        if (ADump) {
            pDumpFrame(
                kTagReceive,
                QStringLiteral("收到数据包(长度") + QString::number(frame) + QStringLiteral("): "),
                head, frame);
            pShowDebugMsg(
                clr::Blue, kTagReceive,
                QStringLiteral("指令[") + CmdCodeToStr(head[5]) + QStringLiteral("]执行成功!"));
        }
        i += frame;
        pHandleNewPacketData(ACommID, head, frame);
        if (ALast.LinkEpoch != epoch) return ALength;
    }
    if (dropped)
        pShowDebugMsg(
            clr::Maroon, kTagTrim,
            QStringLiteral("放弃无效数据[") + QString::number(dropped) + QStringLiteral("]."));
    return i;
}

void TCommHandle::pLogNoFrame(const uint8_t* AHead) {
    const TFrameLengths can = fFrameLengths(AHead[2], AHead[5]);
    pShowDebugMsg(clr::Fuchsia, kTagReceive,
                  fLangText(QStringLiteral("数据长度[%1]不符合命令字[%2](包类型[%3],长度%4..%5),"
                                           "丢弃该包头."),
                            QStringLiteral("Data length %1 does not fit command %2 (packet type "
                                           "%3, length %4..%5): head dropped."),
                            QStringLiteral("Longueur %1 impossible pour la commande %2 (type de "
                                           "paquet %3, longueur %4..%5) : en-tête ignoré."))
                      .arg(HeadLength(AHead))
                      .arg(Hex2(AHead[5]))
                      .arg(Hex2(AHead[2]))
                      .arg(can.Min)
                      .arg(can.Max));
}

void TCommHandle::HandleLastBufHead(const QString& /*ACommID*/, TLastReceData& ALast,
                                    const uint8_t* ATail, size_t ATailLength, bool ADump) {
    ALast.Buf.assign(ATail, ATail + ATailLength);
    if (!ADump || ATailLength == 0) return;
    const QString kept =
        ATailLength == 1 ? QStringLiteral("保留有效数据1[") : QStringLiteral("保留有效数据2[");
    // The stored bytes start at a frame head, so the masker sees whose password they hold.
    pDumpFrame(kTagTrim, kept + QString::number(ATailLength) + QStringLiteral("]: "), ATail,
               ATailLength, clr::Maroon);
    pShowDebugMsg(clr::Blue, kTagReceive,
                  QStringLiteral("处理后缓冲区还剩下[") + QString::number(ATailLength) +
                      QStringLiteral("]字节数据."));
}

qint64 TCommHandle::fNowMs() const {
    if (FClock) return FClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int TCommHandle::fLinkBytesPerSecond(const QString& ACommID) const {
    const auto type = FCommContainer ? FCommContainer->fGetCommType(ACommID) : std::nullopt;
    return type == TMeterCommInterfaceType::mcitUSBHID ? kHidBytesPerSecond : kSerialBytesPerSecond;
}

void TCommHandle::pNoteKept(const QString& ACommID, TLastReceData& ALast) {
    ++ALast.Arrivals;
    if (!ALast.TimerArmed) pArmPartialTimer(ACommID, ALast);
}

void TCommHandle::pArmPartialTimer(const QString& ACommID, TLastReceData& ALast) {
    const std::vector<uint8_t>& buf = ALast.Buf;
    // The bytes the kept frame still lacks: those of its head, then those its head announces.
    size_t whole = PROTOCOL_HEAD_SIZE;
    if (buf.size() >= PROTOCOL_HEAD_SIZE && buf[0] == PROTOCOL_HEAD_ID1 &&
        buf[1] == PROTOCOL_HEAD_ID2 && buf[7] == PROTOCOL_END_ID)
        whole = std::max(whole, HeadFrameLength(buf.data()));
    const size_t missing = whole > buf.size() ? whole - buf.size() : 1;
    const size_t rate = size_t(fLinkBytesPerSecond(ACommID));
    const qint64 ms = FPartialFloorMs + qint64((missing * 1000 + rate - 1) / rate);
    ALast.TimerArmed = true;
    ALast.TimerDueMs = fNowMs() + ms;
    ALast.ArrivalsAtArm = ALast.Arrivals;
    // Without an event loop (a benchmark) the time limit runs only when a test runs it out.
    if (!QAbstractEventDispatcher::instance(thread())) return;
    if (!ALast.Timer) {
        ALast.Timer = new QTimer(this);
        ALast.Timer->setSingleShot(true);
        connect(ALast.Timer, &QTimer::timeout, this,
                [this, ACommID] { pElapsePartialTimer(ACommID); });
    }
    ALast.Timer->start(int(std::min<qint64>(ms, INT32_MAX)));
}

std::optional<qint64> TCommHandle::fPartialTimerDue(const QString& ACommID) const {
    const auto it = FLastReceData.find(ACommID);
    if (it == FLastReceData.end() || !it->second.TimerArmed) return std::nullopt;
    return it->second.TimerDueMs;
}

bool TCommHandle::pElapsePartialTimer(const QString& ACommID) {
    const auto it = FLastReceData.find(ACommID);
    if (it == FLastReceData.end() || !it->second.TimerArmed) return false;
    TLastReceData& last = it->second;
    last.TimerArmed = false;
    if (last.Timer) last.Timer->stop();
    if (last.Buf.empty()) return true;
    // Bytes came meanwhile, or a chunk is being handled: the frame may still be completed.
    if (last.Arrivals != last.ArrivalsAtArm || FReceiveDepth > 0) {
        pArmPartialTimer(ACommID, last);
        return true;
    }
    pDropStalePartial(ACommID, last);
    return true;
}

void TCommHandle::pDropStalePartial(const QString& ACommID, TLastReceData& ALast) {
    const std::vector<uint8_t> kept = std::exchange(ALast.Buf, {});
    const bool dump = fIsDumpOn();
    pShowDebugMsg(clr::Fuchsia, kTagReceive,
                  fLangText(QStringLiteral("数据包[%1字节]没有收取完整,丢弃包头,其余字节重新处理."),
                            QStringLiteral("Frame of %1 bytes kept incomplete too long: its head "
                                           "is dropped and the bytes after it are cut again."),
                            QStringLiteral("Trame de %1 octets restée incomplète trop longtemps : "
                                           "son en-tête est ignoré, les octets suivants sont "
                                           "relus."))
                      .arg(kept.size()));
    const TReceivePathScope receivePath;
    struct TDepthGuard {
        int& Depth;
        explicit TDepthGuard(int& ADepth) : Depth(ADepth) { ++Depth; }
        ~TDepthGuard() { --Depth; }
    } guard(FReceiveDepth);
    // The bytes after FF 55 (a lone FF or a part of a head has none that count).
    const size_t from = std::min<size_t>(2, kept.size());
    const uint8_t* rest = kept.data() + from;
    const size_t restLength = kept.size() - from;
    const uint32_t epoch = ALast.LinkEpoch;
    const size_t cut = fCutFrames(ACommID, ALast, rest, restLength, restLength, dump);
    if (ALast.LinkEpoch == epoch) {
        HandleLastBufHead(ACommID, ALast, rest + cut, restLength - cut, dump);
        if (!ALast.Buf.empty()) pNoteKept(ACommID, ALast);
    }
    pReceivePending();
}

void TCommHandle::pResetCmdData(const uint8_t* AHead) {
    // Only the bytes the previous frame set are cleared: a full clear per frame would cost more
    // than the whole decode of a live sample.
    if (FCmdDataDirty) std::memset(FCmdData.ArrayCharValue, 0, FCmdDataDirty);
    FCmdDataDirty = 0;
    FCmdData.CmdChar = AHead[5];
    FCmdData.AddDataID = AHead[6];
    FCmdData.DataType = AHead[2];
    FCmdData.ParamNum = 0;
    FCmdData.ChannelNo = AHead[6];
    FCmdData.CharValue = 0;
}

void TCommHandle::pHandleNewPacketData(const QString& ACommID, const uint8_t* AFrame,
                                       size_t AFrameLength) {
    const uint8_t* payload = AFrame + PROTOCOL_HEAD_SIZE;
    // The reader passes whole frames of at most MAX_RECE_PAYLOAD; clamp anyway before copying.
    const size_t len = std::min(AFrameLength - PROTOCOL_HEAD_SIZE, MAX_RECE_PAYLOAD);
    const uint8_t type = AFrame[2];
    const uint8_t cmd = AFrame[5];
    const uint8_t add = AFrame[6];
    pResetCmdData(AFrame);

    auto setValue = [this](const uint8_t* AData, size_t ALength) {
        std::memcpy(FCmdData.ArrayCharValue, AData, ALength);
        FCmdDataDirty = ALength;
    };
    auto setBlock = [&] {
        FCmdData.ParamNum = static_cast<int32_t>(len);
        setValue(payload, len);
    };

    switch (type) {
        case PACKET_REPLY:
        case PACKET_EXECUTED:
            switch (fReplyForm(cmd)) {
                case TCmdForm::OneByte:
                    FCmdData.ParamNum = 1;
                    FCmdData.CharValue = add;
                    break;
                case TCmdForm::Text: {
                    FCmdData.ParamNum = 1;
                    FCmdData.CharValue = add;
                    const void* nul = std::memchr(payload, 0, len);
                    size_t n =
                        nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - payload) : len;
                    n = std::min(n, CMD_HANDLE_STR_MAX);
                    FCmdData.StrValue.Len = static_cast<uint8_t>(n);
                    std::memcpy(FCmdData.StrValue.Chars, payload, n);
                    FCmdDataDirty = 1 + n;
                    break;
                }
                case TCmdForm::Alive:
                    FCmdData.CharValue = add;
                    setBlock();
                    break;
                case TCmdForm::SingleByte:
                    if (len != 1) {
                        pShowDebugMsg(clr::Red, kTagDecode,
                                      QStringLiteral("数据长度[") + QString::number(len) +
                                          QStringLiteral("]与命令字不符合."));
                        return;
                    }
                    FCmdData.ParamNum = 1;
                    FCmdData.CharValue = payload[0];
                    break;
                case TCmdForm::Block:
                    setBlock();
                    break;
                default:
                    return;
            }
            break;
        case PACKET_ACCEPTED:
            break;
        case PACKET_REFUSED:
            FCmdData.CharValue = add;
            break;
        case PACKET_PUSH:
            switch (fPushForm(cmd)) {
                case TCmdForm::OneByte:
                    FCmdData.ParamNum = 1;
                    FCmdData.CharValue = add;
                    break;
                case TCmdForm::PushText:
                case TCmdForm::Block:
                    setBlock();
                    break;
                case TCmdForm::Floats:
                    FCmdData.ParamNum = static_cast<int32_t>(len / 4);
                    setValue(payload, len / 4 * 4);
                    break;
                case TCmdForm::Words:
                    FCmdData.ParamNum = static_cast<int32_t>(len / 2);
                    setValue(payload, len / 2 * 2);
                    break;
                default:
                    // A command whose push this program does not take: shown, so that a record
                    // the meter sends and the program lacks is seen in the debug pane.
                    pShowDebugMsg(
                        clr::Maroon, kTagDecode,
                        fLangText(QStringLiteral("未知的推送: 命令字[0x%1], 长度[%2], 放弃."),
                                  QStringLiteral("Unknown push: command 0x%1, %2 bytes, "
                                                 "dropped."),
                                  QStringLiteral("Poussée inconnue : commande 0x%1, %2 "
                                                 "octets, ignorée."))
                            .arg(Hex2(cmd))
                            .arg(len));
                    return;
            }
            break;
        case PACKET_LIST_PIECE:
            if (cmd != SD_GET_FILE_LIST) return;
            setBlock();
            break;
        default:
            pShowDebugMsg(clr::Red, kTagDecode,
                          QStringLiteral("包类型[") + QString::number(type) +
                              QStringLiteral("]与命令字不符合."));
            return;
    }
    pRaiseCmdHandleEvent(ACommID);
}

void TCommHandle::pRaiseRawData(const QString& ACommID, const uint8_t* AData, size_t ALength) {
    // A chunk larger than the value area goes up in several records rather than being cut.
    static constexpr uint8_t kRawHead[PROTOCOL_HEAD_SIZE] = {0xFF, 0x55, PACKET_REPLY, 0, 0,
                                                             0x01, 0,    0xEE};
    size_t done = 0;
    while (done < ALength) {
        const size_t n = std::min(ALength - done, CMD_HANDLE_VALUE_SIZE);
        pResetCmdData(kRawHead);
        FCmdData.ParamNum = static_cast<int32_t>(n);
        std::memcpy(FCmdData.ArrayCharValue, AData + done, n);
        FCmdDataDirty = n;
        done += n;
        pRaiseCmdHandleEvent(ACommID);
    }
}

void TCommHandle::pRaiseCmdHandleEvent(const QString& ACommID) {
    if (!FOnCmdHandleEvent) return;
    try {
        FOnCmdHandleEvent(ACommID, FCmdData);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, kTagDecode,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]指令[") +
                          CmdCodeToStr(FCmdData.CmdChar) + QStringLiteral("]处理错误.e.msg=") +
                          ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, kTagDecode,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]指令[") +
                          CmdCodeToStr(FCmdData.CmdChar) + QStringLiteral("]处理错误."));
    }
}
