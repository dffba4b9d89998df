// The reply path as meters drive it: frames of any packet type, command, additional byte and
// length, in any order, for two meters at once, in pieces of any size, and bytes that are no
// frame, through the real frame layer, the real dispatcher, the meters' sessions (opened as the
// detection opens them when it lists a meter; a meter may also have none, as during its initial
// reads) and the consistency handler, into the meter list and the detection record.
//
// What must hold after every chunk: a meter's frames never change the other meter's record; every
// frame the frame layer accepts is handed on exactly once, to the listeners of its own meter,
// with what was sent in its head; whatever the dispatcher sends in answer is a well-formed request
// to the meter that spoke; run states stay known ones; a templet table taken in whole is numbered
// and its count within the table, whether the meter's session or the detection's store keeps it;
// and a ZOR-8's record mirrors it: after a read reply or push of one of its blocks, in the list
// and in the detection record, the block is what it was or the payload as the meter sent it
// (tables sent in pieces, which the program puts together, excepted).
//
// FUZZ_STATS=1 prints at the end how often the sessions were opened and what they took: a run
// over the corpus shows that the sessions and the consistency handler are reached.

#include <QByteArray>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "../tests/support/meterrecord_testutil.h"
#include "fuzz_frame.h"
#include "fuzz_meter.h"
#include "fuzz_scratch.h"
#include "uMeterDataHandleBLL.h"
#include "uMeterSession.h"
#include "uPageControl.h"
#include "uPublic.h"
#include "uReplyChannel.h"
#include "uZOR8ControlUSL.h"
#include "uZOR8MeterBLL.h"

using namespace fuzzmeter;

namespace {

// Reads of a chunk: the last takes the rest. Every read of a partial frame costs the frame layer a
// line for its log; a frame of kilobytes byte by byte would spend the run on those lines.
constexpr int kMaxPieces = 24;

const QString kA = QStringLiteral("/dev/hidraw3");
const QString kB = QStringLiteral("/dev/ttyUSB1");

struct THanded {
    QString CommID;
    uint8_t DataType;
    uint8_t CmdChar;
    uint8_t AddDataID;
};

struct TRig {
    TRig() {
        fuzzframe::EnsureApp("fuzz_replypath");
        fuzzframe::ScratchDir();  // made first, so that it outlives the rig
        gSystemRunData.DebugLevel = 0;
        Stats();  // made first, so that it outlives the sessions
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Handle.SetSendDataFunc([this](const QString& AID, const uint8_t* ABuf, int ALen) {
            Check(AID == Speaking);
            Check(ALen >= int(PROTOCOL_HEAD_SIZE) &&
                  size_t(ALen) <= PROTOCOL_HEAD_SIZE + MAX_SEND_PAYLOAD);
            Check(ABuf[0] == PROTOCOL_HEAD_ID1 && ABuf[1] == PROTOCOL_HEAD_ID2 && ABuf[7] == 0xEE);
            Check(ABuf[2] == PACKET_READ || ABuf[2] == PACKET_WRITE);
            Check(size_t(ABuf[3] | (ABuf[4] << 8)) + PROTOCOL_HEAD_SIZE == size_t(ALen));
            return ALen;
        });
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        Bll.SetCommHandle(&Handle);
        Bll.SetComPortList({});
        Bll.FOnCmdHandleEvent = [this](const QString& AID, const TCmdHandleData& AData) {
            // Within the value area; raw data of a prototype fills it to the last byte.
            Check(AData.ParamNum >= 0 && size_t(AData.ParamNum) <= CMD_HANDLE_VALUE_SIZE);
            Handed.push_back({AID, AData.DataType, AData.CmdChar, AData.AddDataID});
        };
        Usl.SetMeterControlList(&List);
        Usl.SetCommHandle(&Handle);
        Usl.SetZOR8MeterBLL(&Bll);
        for (TBaseUnit* u : std::initializer_list<TBaseUnit*>{&Handle, &Bll, &DataHandle, &Usl})
            u->SetOnShowDebugMsg(Quiet);
        // FUZZ_TRACE=1 prints the debug lines and the frames sent and handed on.
        if (std::getenv("FUZZ_TRACE"))
            for (TBaseUnit* u : std::initializer_list<TBaseUnit*>{&Handle, &Bll, &DataHandle, &Usl})
                u->SetOnShowDebugMsg([](TColor, const QString& ATag, const QString& AText) {
                    std::fprintf(stderr, "%s %s\n", qPrintable(ATag), qPrintable(AText));
                });
        ListenA = Bll.ReplyChannel().Join(kA, [this](const QString& AID, const TCmdHandleData&) {
            Check(AID == kA);
            ++HeardA;
        });
        ListenAll = Bll.ReplyChannel().Join(
            QString(), [this](const QString&, const TCmdHandleData&) { ++HeardAll; });
    }

    TMeterControlList List;
    TMeterControl Init;
    TCommHandle Handle;
    TZOR8MeterBLL Bll;
    TMeterDataHandleBLL DataHandle;
    TZOR8ControlUSL Usl;
    TReplyListener ListenA;
    TReplyListener ListenAll;
    QString Speaking;
    std::vector<THanded> Handed;
    int HeardA = 0;
    int HeardAll = 0;

    // What the sessions took over the run (FUZZ_STATS).
    struct TStats {
        long Opened = 0;         // sessions the listing opened
        long RecordChanged = 0;  // records reshaped (the consistency handler's blocks) or set
        long Pushed = 0;         // other records handed to a session
        long Samples = 0;        // samples a session's recording took
        ~TStats() {
            if (std::getenv("FUZZ_STATS"))
                std::fprintf(stderr,
                             "sessions opened %ld, records changed %ld, pushed %ld, samples %ld\n",
                             Opened, RecordChanged, Pushed, Samples);
        }
    };
    static TStats& Stats() {
        static TStats stats;
        return stats;
    }

    // The meter AID's session as the detection leaves it: opened when it lists the meter, or
    // none. A session open already is closed first (its files saved, as when its meter leaves).
    void Session(const QString& AID, bool AOpen) {
        TMeterSessions& sessions = Usl.Sessions();
        sessions.pMeterLeft(AID);
        if (!AOpen) return;
        sessions.pMeterListed(AID);
        TMeterSession* s = sessions.fFind(AID);
        Check(s != nullptr && s->CommID() == AID);
        ++Stats().Opened;
        QObject::connect(s, &TMeterSession::recordChanged, [] { ++Stats().RecordChanged; });
        QObject::connect(s, &TMeterSession::recordPushed, [] { ++Stats().Pushed; });
        QObject::connect(s, &TMeterSession::sampleAdded, [] { ++Stats().Samples; });
    }
};

TRig& Rig() {
    static TRig rig;
    return rig;
}

const uint8_t kModels[4] = {METER_MODEL_ZOR8, METER_MODEL_ZOR8, METER_MODEL_MERO, METER_MODEL_KZOR};
const int32_t kRunStates[4] = {AppRunStates::Opened, AppRunStates::Linked, AppRunStates::Ready,
                               AppRunStates::Acquiring};
const uint8_t kTypes[8] = {PACKET_REPLY, PACKET_ACCEPTED,   PACKET_EXECUTED, PACKET_REFUSED,
                           PACKET_PUSH,  PACKET_LIST_PIECE, PACKET_REPLY,    0x15};

TMeterControl NewMeter(const QString& AID, uint8_t AFlags) {
    // The defaults once: making them encodes their texts in the meter's codec.
    static const TMeterControl defaults = [] {
        TMeterControl d;
        InitMeterControl(d);
        return d;
    }();
    TMeterControl mc = defaults;
    mc.CommID = AID;
    mc.CommType = AID == kA ? 2 : 1;
    mc.MeterModel = kModels[AFlags & 3];
    mc.ZOR8FactoryData.MeterModel = mc.MeterModel;
    mc.AppRunState = kRunStates[(AFlags >> 2) & 3];
    return mc;
}

void CheckMeter(const TMeterControl& A) {
    const int32_t s = A.AppRunState;
    Check(s == 0 || (s >= AppRunStates::Opened && s <= AppRunStates::Acquiring));
    Check(A.DelayCount == 0 || A.DelayCount == 1);
}

// A templet table received whole by a ZOR-8 enters the record as the meter sent it, byte for
// byte (the bytes after the payload zero).
void CheckTemplets(const TMeterControl& A, const QByteArray& AFrame) {
    constexpr qsizetype kSize = qsizetype(sizeof(TZOR8ArraySensorTempletSumData));
    const qsizetype length = uint8_t(AFrame[3]) | (uint8_t(AFrame[4]) << 8);
    // Raw bytes that are not one whole frame say nothing of which table was handed.
    if (AFrame.size() != qsizetype(PROTOCOL_HEAD_SIZE) + length) return;
    QByteArray sent = AFrame.mid(qsizetype(PROTOCOL_HEAD_SIZE), length).left(kSize);
    sent.append(QByteArray(kSize - sent.size(), '\0'));
    Check(std::memcmp(&A.ZOR8ArraySensorTempletData, sent.constData(), size_t(kSize)) == 0);
}

// The model the frame layer reads a meter's bytes as: the detection record's, else the list's.
uint8_t EffectiveModel(const TRig& ARig, const QString& AID) {
    if (ARig.Init.CommID == AID) return ARig.Init.MeterModel;
    TMeterControl mc;
    return ARig.List.TryGetValue(AID, mc) ? mc.MeterModel : METER_MODEL_NONE;
}

bool IsReadModel(uint8_t AModel) {
    return AModel == METER_MODEL_ZOR8 || AModel == METER_MODEL_MERO || AModel == METER_MODEL_KZOR ||
           AModel == METER_MODEL_UNKNOWN;
}

QByteArray Frame(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const uint8_t* P, size_t L) {
    QByteArray f(qsizetype(PROTOCOL_HEAD_SIZE + L), '\0');
    f[0] = char(PROTOCOL_HEAD_ID1);
    f[1] = char(PROTOCOL_HEAD_ID2);
    f[2] = char(AType);
    f[3] = char(L & 0xFF);
    f[4] = char(L >> 8);
    f[5] = char(ACmd);
    f[6] = char(AAdd);
    f[7] = char(0xEE);
    if (L) std::memcpy(f.data() + PROTOCOL_HEAD_SIZE, P, L);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRig& rig = Rig();
    // A session's recording writes its file under Data/ of the current folder.
    const fuzzframe::TInScratch inScratch;
    TReader in(AData, ASize);
    const uint8_t flags = in.Byte();
    const uint8_t flagsB = in.Byte();
    gSystemRunData.DebugLevel = (flags & 0x80) ? 3 : 0;

    // Both meters listed afresh; a record still listed is overwritten in place.
    std::vector<QString> others;
    for (const auto& [commID, mc] : rig.List)
        if (commID != kA && commID != kB) others.push_back(commID);
    for (const QString& id : others) TMeterRecordTestPeer::Remove(rig.List, id);
    TMeterRecordTestPeer::Put(rig.List, kA, NewMeter(kA, flags));
    TMeterRecordTestPeer::Put(rig.List, kB, NewMeter(kB, flagsB));
    // The meter being detected: A, B or none.
    const int detected = (flags >> 4) & 3;
    rig.Init = detected == 1   ? NewMeter(kA, flags)
               : detected == 2 ? NewMeter(kB, flagsB)
                               : TMeterControl();
    for (const QString& id : {kA, kB}) {
        rig.Handle.pResetReceiveState(id);
        rig.Bll.pNoteChainRequest(id, 0);
        rig.Bll.pNoteMeterAnswer(id);
    }
    // Bit 6: the meter has no session (its initial reads), else the detection listed it.
    rig.Session(kA, !(flags & 0x40));
    rig.Session(kB, !(flagsB & 0x40));
    rig.Handed.clear();
    rig.HeardA = rig.HeardAll = 0;

    // Frames expected to be handed on, while every chunk so far was a whole frame.
    std::vector<THanded> expected;
    bool onlyWholeFrames = true;
    // The commands of which a meter sent a piece of a list: their tables are put together.
    std::set<std::pair<QString, uint8_t>> pieced;

    for (int step = 0; step < 24 && !in.Empty(); ++step) {
        const uint8_t sel = in.Byte();
        const QString& id = (sel & 0x80) ? kB : kA;
        const QString& other = (sel & 0x80) ? kA : kB;
        QByteArray bytes;
        if ((sel & 0x70) == 0x70) {
            // Bytes that need not be a frame.
            size_t n = 0;
            const uint8_t* p = in.Bytes(in.Byte(), n);
            bytes = QByteArray(reinterpret_cast<const char*>(p), qsizetype(n));
            onlyWholeFrames = false;
        } else {
            const uint8_t type = kTypes[sel & 7];
            const uint8_t cmd = in.Byte();
            const uint8_t add = in.Byte();
            size_t want = in.Word();
            // Short payloads mostly, the largest a meter sends now and then.
            if (!(sel & 0x08)) want &= 0x7FF;
            want = std::min(want, MAX_RECE_PAYLOAD);
            size_t n = 0;
            const uint8_t* p = in.Bytes(want, n);
            bytes = Frame(type, cmd, add, p, n);
            if (!fFrameLengths(type, cmd).fHolds(n)) {
                // A head announcing a length its command cannot carry is damaged bytes, not a
                // frame (an acceptance or a refusal too): the reader looks for the next head
                // right behind its FF 55, and may find one within what it announced.
                if (bytes.indexOf(char(PROTOCOL_HEAD_ID1), 2) >= 0) onlyWholeFrames = false;
            } else if (IsRecePacketType(type) && IsValidCmdCode(cmd)) {
                expected.push_back({id, type, cmd, add});
            }
        }

        TMeterControl otherBefore, selfBefore;
        const bool otherKnown = rig.List.TryGetValue(other, otherBefore);
        const bool selfKnown = rig.List.TryGetValue(id, selfBefore);
        const TMeterControl initBefore = rig.Init;
        const size_t handedBefore = rig.Handed.size();
        const int heardABefore = rig.HeardA;

        // The chunk in pieces, as a transport delivers it.
        const size_t piece = size_t(in.Byte() % 64);
        const size_t step2 = piece ? piece : size_t(std::max<qsizetype>(bytes.size(), 1));
        rig.Speaking = id;
        qsizetype at = 0;
        for (int k = 0; at < bytes.size(); ++k) {
            const qsizetype left = bytes.size() - at;
            const qsizetype n =
                k + 1 < kMaxPieces ? std::min<qsizetype>(qsizetype(step2), left) : left;
            rig.Handle.OnThisOnCommReceiveEvent(
                reinterpret_cast<const uint8_t*>(bytes.constData()) + at, int(n), id);
            at += n;
        }
        QCoreApplication::sendPostedEvents();

        // The other meter's record, in the list and as the detection record, is untouched.
        TMeterControl otherAfter;
        Check(rig.List.TryGetValue(other, otherAfter) == otherKnown);
        // (The end of the detection gives every listed meter its display colours.)
        if (otherKnown && std::getenv("FUZZ_TRACE"))
            for (const std::string& f : ChangedFields(otherAfter, otherBefore))
                std::fprintf(stderr, "other meter's %s changed\n", f.c_str());
        if (otherKnown) Check(OnlyChanged(otherAfter, otherBefore, {"ChannelColor"}));
        if (initBefore.CommID == other) Check(ChangedFields(rig.Init, initBefore).empty());

        // Every frame handed on went to the listeners of its own meter, and to everyone.
        for (size_t k = handedBefore; k < rig.Handed.size(); ++k) Check(rig.Handed[k].CommID == id);
        const int handedNow = int(rig.Handed.size() - handedBefore);
        Check(rig.HeardA - heardABefore == (id == kA ? handedNow : 0));
        Check(rig.HeardAll == int(rig.Handed.size()));

        // A block enters a ZOR-8's record only as the meter sent it.
        const uint8_t sentType = bytes.size() >= 8 ? uint8_t(bytes[2]) : 0;
        const uint8_t sentCmd = bytes.size() >= 8 ? uint8_t(bytes[5]) : 0;
        if ((sel & 0x70) != 0x70 && sentType == PACKET_LIST_PIECE) pieced.insert({id, sentCmd});
        if ((sel & 0x70) != 0x70 && (sentType == PACKET_REPLY || sentType == PACKET_PUSH) &&
            !pieced.count({id, sentCmd})) {
            const char* payload = bytes.constData() + PROTOCOL_HEAD_SIZE;
            const size_t length = size_t(bytes.size()) - PROTOCOL_HEAD_SIZE;
            TMeterControl self;
            if (selfKnown && selfBefore.MeterModel == METER_MODEL_ZOR8 &&
                rig.List.TryGetValue(id, self) && self.MeterModel == METER_MODEL_ZOR8)
                Check(BlockAsSentOrKept(sentCmd, selfBefore, self, payload, length));
            if (initBefore.CommID == id && initBefore.MeterModel == METER_MODEL_ZOR8 &&
                rig.Init.MeterModel == METER_MODEL_ZOR8)
                Check(BlockAsSentOrKept(sentCmd, initBefore, rig.Init, payload, length));
        }

        TMeterControl mc;
        if (rig.List.TryGetValue(id, mc)) {
            CheckMeter(mc);
            const uint8_t cmd = bytes.size() >= 8 ? uint8_t(bytes[5]) : 0;
            const uint8_t type = bytes.size() >= 8 ? uint8_t(bytes[2]) : 0;
            if (handedNow == 1 && mc.MeterModel == METER_MODEL_ZOR8 &&
                cmd == ZOR_8_SENSOR_TEMPLET_DATA && (type == PACKET_REPLY || type == PACKET_PUSH) &&
                size_t(bytes.size()) - PROTOCOL_HEAD_SIZE <= sizeof(TZOR8ArraySensorTempletSumData))
                CheckTemplets(mc, bytes);
        }
        if (!rig.Init.CommID.isEmpty()) CheckMeter(rig.Init);
        // A meter that reports a model of another kind is no longer read as a meter of ours:
        // from then on which of its frames go on is that model's business.
        for (const QString& m : {kA, kB})
            if (!IsReadModel(EffectiveModel(rig, m))) onlyWholeFrames = false;
    }

    // Whole frames only: what was handed on is what was sent, each frame once and in order; a
    // frame whose form does not fit its command may be dropped, but an acceptance or a refusal,
    // which carries nothing to check, never is.
    if (onlyWholeFrames) {
        if (std::getenv("FUZZ_TRACE")) {
            for (const THanded& e : expected)
                std::fprintf(stderr, "sent %02X %02X %02X\n", e.DataType, e.CmdChar, e.AddDataID);
            for (const THanded& h : rig.Handed)
                std::fprintf(stderr, "handed %02X %02X %02X\n", h.DataType, h.CmdChar, h.AddDataID);
        }
        size_t k = 0;
        for (const THanded& h : rig.Handed) {
            for (;; ++k) {
                Check(k < expected.size());
                const THanded& e = expected[k];
                if (h.CommID == e.CommID && h.DataType == e.DataType && h.CmdChar == e.CmdChar &&
                    h.AddDataID == e.AddDataID)
                    break;
                Check(e.DataType != PACKET_ACCEPTED && e.DataType != PACKET_REFUSED);
            }
            ++k;
        }
        for (; k < expected.size(); ++k)
            Check(expected[k].DataType != PACKET_ACCEPTED &&
                  expected[k].DataType != PACKET_REFUSED);
    }
    // The meters leave: their files are saved now, in the scratch folder, by the input that
    // made them.
    rig.Session(kA, false);
    rig.Session(kB, false);
    return 0;
}
