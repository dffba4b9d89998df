// The start-up detection and initial read chain of one or two USB meters, through the real
// transport container and USB layer, frame layer and dispatcher, fed replies of any kind: the
// answer the chain waits for, answers to other or earlier requests (late answers), refusals,
// pushes, bytes that are no frame, and ticks of the supervision with no answer at all.
//
// What must hold: the chain only ever asks the meter being detected (or the one being read again
// after an update), with read requests; it never resends a request more often than its bound; and
// once the meters fall silent the detection ends within a bounded number of ticks, with every
// meter left either ready or given up. The record mirrors the meter: after a reply or push of one
// of a ZOR-8's blocks, the block of the record being read (and of the meter's listed record) is
// what it was or the payload as the meter sent it, byte for byte (tables sent in pieces, which the
// program puts together, excepted).

#include <QByteArray>
#include <QElapsedTimer>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "../tests/support/meterrecord_testutil.h"
#include "fuzz_frame.h"
#include "fuzz_hid.h"
#include "fuzz_meter.h"
#include "uCommContainer.h"
#include "uDetectDef.h"
#include "uMainBaseBLL.h"
#include "uPublic.h"
#include "uUSBSIL.h"

using namespace fuzzmeter;

namespace {

const QString kPath[2] = {QStringLiteral("/dev/hidraw4"), QStringLiteral("/dev/hidraw5")};

struct TSentReq {
    QString CommID;
    uint8_t DataType;
    uint8_t CmdChar;
    // Whom the detection was reading when this went out: the detection record's meter, and
    // whether this meter was being read again after its greeting.
    QString Detected;
    bool ReRead = false;
    // Sent while a reply of the same command from the same device was handled: the request for
    // the next piece of a table the meter sends in pieces, which any meter is asked for.
    bool NextPiece = false;
};

// The sends to one device, as the harness counts them: the last frame, and how many times the
// supervision tick has sent it again since a frame made the chain send anew.
struct TDeviceSends {
    QByteArray Last;
    int Resends = 0;
};

struct TRig {
    TRig() {
        fuzzframe::EnsureApp("fuzz_readchain");
        gSystemRunData.DebugLevel = 0;
        gUSBDetectList = &DetectList;
        auto hid = std::make_shared<fuzzhid::TBackend>();
        Hid = hid.get();
        USB = std::make_unique<TUSBSIL>(nullptr, hid, std::make_unique<fuzzhid::TNoHotPlug>());
        // Detection opens every meter it finds; a reader thread per open would cost more than
        // the chain. Replies come through the frame layer here, not through reports.
        USB->FReaderThreads = false;
        Container.SetUSBSIL(USB.get());
        Handle.SetCommContainer(&Container);
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Handle.SetSendDataFunc([this](const QString& AID, const uint8_t* ABuf, int ALen) {
            Check(ALen >= int(PROTOCOL_HEAD_SIZE));
            Sent.push_back({AID, ABuf[2], ABuf[5], Init.CommID, Bll.fIsRepeatCommID(AID),
                            AID == FedID && ABuf[5] == FedCmd});
            CountSend(AID, QByteArray(reinterpret_cast<const char*>(ABuf), ALen));
            return ALen;
        });
        Bll.SetComPortList({});
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        Bll.SetCommContainer(&Container);
        Bll.SetUSBSIL(USB.get());
        Bll.SetUSBDetectList(&DetectList);
        Bll.SetUSBDeviceList(&DeviceList);
        Bll.SetCommHandle(&Handle);
        Bll.SetHostType(uhtZORLab);
        Bll.FOnDetectEndEvent = [this](const QString&, int32_t, int32_t) { ++DetectEnds; };
        Bll.FOnInitEndEvent = [this] { ++InitEnds; };
    }
    // Debug lines and frame dumps are built only with a listener: half the inputs have one.
    // FUZZ_TRACE=1 prints the lines, to see why an input ends as it does.
    void Listen(bool AOn) {
        static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
        auto print = [](TColor, const QString& ATag, const QString& AText) {
            static QElapsedTimer t;
            if (!t.isValid()) t.start();
            std::fprintf(stderr, "%6lld %s %s\n", t.elapsed(), qPrintable(ATag), qPrintable(AText));
        };
        const TShowMsgEvent handler = trace ? TShowMsgEvent(print)
                                      : AOn ? TShowMsgEvent(Quiet)
                                            : TShowMsgEvent();
        for (TBaseUnit* u : std::initializer_list<TBaseUnit*>{&Bll, USB.get(), &Container, &Handle})
            u->SetOnShowDebugMsg(handler);
    }
    ~TRig() {
        Container.pCloseAllComPort();
        gUSBDetectList = nullptr;
    }
    // Only the supervision tick resends (the last frame, unchanged); any send made on a frame
    // is the chain moving on, and the count starts again.
    void CountSend(const QString& AID, const QByteArray& AFrame) {
        TDeviceSends& d = Sends[AID];
        if (InTick && AFrame == d.Last) {
            ++d.Resends;
            return;
        }
        d.Last = AFrame;
        d.Resends = 0;
    }
    void Tick() {
        InTick = true;
        Bll.OnFTimer();
        InTick = false;
    }

    TMeterControlList List;
    TMeterControl Init;
    TUSBInfoDict DetectList;
    TUSBInfoDict DeviceList;
    fuzzhid::TBackend* Hid = nullptr;
    std::unique_ptr<TUSBSIL> USB;
    TCommContainer Container;
    TCommHandle Handle;
    TMainBaseBLL Bll;
    std::vector<TSentReq> Sent;
    std::map<QString, TDeviceSends> Sends;
    bool InTick = false;
    QString FedID;  // the device and command of the reply being handled, if any
    uint8_t FedCmd = 0;
    int DetectEnds = 0;
    int InitEnds = 0;
    QSet<QString> RateAcked;  // the devices that acknowledged a sample rate in this run
};

TRig& Rig() {
    static TRig rig;
    return rig;
}

// Size of the block each request of the chain is answered with.
size_t ReplySize(uint8_t ACmd) {
    switch (ACmd) {
        case METER_RUN_STATE:
            return sizeof(TZOR8MeterCurrentState);
        case ZOR_8_METER_ORIGINAL_INFO_DATA:
            return sizeof(TMeterOriginalInfo);
        case ZOR_8_FACTORY_DATA:
            return sizeof(TZOR8FactoryData);
        case ZOR_8_FACTORY_CHANNEL_DATA:
            return sizeof(TZOR8ArrayChannelFactoryData);
        case METER_SENSOR_LIB_DATA:
            return sizeof(TSensorModelLibSumData);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return sizeof(TSensorCalParamSum);
        case METER_SENSOR_UNIT_CLASS_DATA:
            return sizeof(TSensorUnitClassSumData);
        case METER_SENSOR_TYPE_DATA:
            return sizeof(TSensorTypeSumData);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return sizeof(TZOR8ArraySensorTempletSumData);
        case ZOR_8_RUN_CONFIG_DATA:
            return sizeof(TZOR8ArrayChannelRunConfigData);
        case FACTORY_COMM_CHANNEL_DATA:
            return sizeof(TCommChannelFactoryData);
        case METER_DISPLAY_CONFIG_DATA:
            return sizeof(TMeterDisplayConfigData);
        case EXT_FUNC_CONFIG_DATA:
            return sizeof(TExtFuncConfigData);
        case CMD_CHAR_GET_BATTARY_LEVEL:
            return sizeof(TMeterBattaryLevel);
        default:
            return 0;
    }
}

void FeedFrame(TRig& ARig, const QString& AID, uint8_t AType, uint8_t ACmd, uint8_t AAdd,
               const uint8_t* P, size_t L) {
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
    if (AType == PACKET_REPLY) {
        ARig.FedID = AID;
        ARig.FedCmd = ACmd;
    }
    ARig.Handle.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(f.constData()),
                                         int(f.size()), AID);
    ARig.FedID.clear();
}

// The commands of which a meter sent a piece of a list in this input: their tables are put
// together from several frames.
std::set<std::pair<QString, uint8_t>>& Pieced() {
    static std::set<std::pair<QString, uint8_t>> pieced;
    return pieced;
}

// One frame of AID's, after which a ZOR-8's records hold each block as they did or as it came.
void Feed(TRig& ARig, const QString& AID, uint8_t AType, uint8_t ACmd, uint8_t AAdd,
          const uint8_t* P, size_t L) {
    const TMeterControl initBefore = ARig.Init;
    TMeterControl listedBefore;
    const bool listed = ARig.List.TryGetValue(AID, listedBefore);
    FeedFrame(ARig, AID, AType, ACmd, AAdd, P, L);
    if (AType == PACKET_LIST_PIECE) Pieced().insert({AID, ACmd});
    if ((AType != PACKET_REPLY && AType != PACKET_PUSH) || Pieced().count({AID, ACmd})) return;
    if (initBefore.CommID == AID && initBefore.MeterModel == METER_MODEL_ZOR8 &&
        ARig.Init.CommID == AID && ARig.Init.MeterModel == METER_MODEL_ZOR8)
        Check(BlockAsSentOrKept(ACmd, initBefore, ARig.Init, P, L));
    TMeterControl listedAfter;
    if (listed && listedBefore.MeterModel == METER_MODEL_ZOR8 &&
        ARig.List.TryGetValue(AID, listedAfter) && listedAfter.MeterModel == METER_MODEL_ZOR8)
        Check(BlockAsSentOrKept(ACmd, listedBefore, listedAfter, P, L));
}

// Reads go only to the meter being detected, or to the ones being read again after an update
// (named so by the step that sent its first request), or ask a meter for the next piece of the
// table it is sending. The one write allowed is the parameter
// reset that follows a device's acknowledgement of a new sample rate, whenever that comes, to
// that device, and its resends. Since a device's chain last moved on, it may only have been sent
// the same request again, never more often than the bound allows.
void CheckSends(const TRig& ARig, size_t AFrom) {
    for (size_t k = AFrom; k < ARig.Sent.size(); ++k) {
        const TSentReq& s = ARig.Sent[k];
        if (s.DataType == PACKET_WRITE) {
            Check(s.CmdChar == PARAMETER_INIT && ARig.RateAcked.contains(s.CommID));
            continue;
        }
        Check(s.DataType == PACKET_READ);
        Check(!s.CommID.isEmpty());
        Check(s.CommID == s.Detected || s.ReRead || ARig.Bll.fIsRepeatCommID(s.CommID) ||
              s.NextPiece);
    }
    for (const auto& [id, sends] : ARig.Sends) Check(sends.Resends <= MAX_REPEAT_SEND_COUNT);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRig& rig = Rig();
    TReader in(AData, ASize);
    const uint8_t shape = in.Byte();
    gSystemRunData.DebugLevel = (shape & 0x80) ? 3 : 0;
    rig.Listen((shape & 0x80) != 0);
    const int devices = (shape & 1) + 1;

    rig.Hid->Present.clear();
    for (int d = 0; d < devices; ++d) rig.Hid->Plug(kPath[d], fuzzhid::VID_METER);
    rig.DeviceList.clear();
    TMeterRecordTestPeer::Clear(rig.List);
    rig.Init = TMeterControl();
    rig.Sent.clear();
    rig.Sends.clear();
    rig.DetectEnds = rig.InitEnds = 0;
    rig.RateAcked.clear();
    Pieced().clear();

    rig.Bll.StartRun();
    Check(rig.Bll.IsDetecting());
    CheckSends(rig, 0);

    for (int step = 0; step < 48 && !in.Empty(); ++step) {
        const uint8_t op = in.Byte();
        const QString id = rig.Init.CommID.isEmpty() ? kPath[op & 1] : rig.Init.CommID;
        const size_t sentBefore = rig.Sent.size();
        switch ((op >> 1) % 8) {
            case 0:
            case 1:
            case 2: {  // the answer the chain waits for, or to ALIVE
                const uint8_t want = rig.Bll.fGetChainRequest(id);
                const uint8_t cmd = want ? want : uint8_t(ALIVE);
                size_t n = 0;
                const uint8_t add = in.Byte();
                const uint8_t* p = in.Bytes(ReplySize(cmd), n);
                Feed(rig, id, PACKET_REPLY, cmd, cmd == ALIVE ? add % 3 : 0, p, n);
                break;
            }
            case 3: {  // an answer to a request sent earlier, or again
                if (rig.Sent.empty()) break;
                const TSentReq s = rig.Sent[in.Byte() % rig.Sent.size()];  // sends may grow Sent
                size_t n = 0;
                const uint8_t* p = in.Bytes(ReplySize(s.CmdChar), n);
                Feed(rig, s.CommID, PACKET_REPLY, s.CmdChar, in.Byte() % 3, p, n);
                break;
            }
            case 4: {  // any frame
                const uint8_t types[] = {PACKET_REPLY, PACKET_EXECUTED, PACKET_REFUSED,
                                         PACKET_PUSH};
                const uint8_t type = types[in.Byte() & 3];
                const uint8_t cmd = in.Byte();
                const uint8_t add = in.Byte();
                size_t n = 0;
                const uint8_t* p = in.Bytes(in.Byte(), n);
                if (type == PACKET_EXECUTED && cmd == SAMPLE_RATE) rig.RateAcked.insert(id);
                Feed(rig, id, type, cmd, add, p, n);
                break;
            }
            case 5: {  // a refusal of what the chain waits for
                const uint8_t want = rig.Bll.fGetChainRequest(id);
                Feed(rig, id, PACKET_REFUSED, want ? want : uint8_t(ALIVE), 0, nullptr, 0);
                break;
            }
            default:  // time passes without an answer
                rig.Tick();
                break;
        }
        CheckSends(rig, sentBefore);
    }

    // Silence: the chain ends. Two ticks a resend, the bound of resends, the close, per device.
    const int bound = devices * (2 * (MAX_REPEAT_SEND_COUNT + 2) + 2) + 4;
    int ticks = 0;
    while (rig.Bll.IsDetecting() && ticks < bound) {
        const size_t sentBefore = rig.Sent.size();
        rig.Tick();
        CheckSends(rig, sentBefore);
        ++ticks;
    }
    Check(!rig.Bll.IsDetecting());
    Check(rig.DetectEnds + rig.InitEnds > 0);
    for (const auto& [commID, mc] : rig.List) {
        Check(commID == kPath[0] || commID == kPath[1]);
        // A meter still listed was read to its end; one half-read is only one being read again
        // after it left update mode (that re-read runs without the detection).
        Check(mc.AppRunState == AppRunStates::Ready || mc.AppRunState == AppRunStates::Acquiring ||
              (mc.AppRunState == AppRunStates::Linked && rig.Bll.fIsRepeatCommID(commID)));
    }
    for (const QString& id : kPath) {
        rig.Bll.pNoteChainRequest(id, 0);
    }
    rig.Container.pCloseAllComPort();
    rig.Hid->CloseAll();
    // Closed ports are deleted from the event loop, which a fuzz run never returns to.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
