// The one-request chain (a calibration step, the parameter init, the calibration block read or
// written, the new access password, the setup's announcement) with the requests as the dialogs
// build them, against a meter that answers its sendings in order: at once, late, never, with a
// refusal, an "accepted", a piece of a list, or an answer of any type and content; and frames of
// any command besides, time-outs and cancels, with one request after another on the same chain.
//
// What must hold whatever comes: a request goes only while its chain runs, as it was started, at
// most once per frame or time-out, never more often than the resends allow; a chain ends Done only
// on an answer of its own command and a type its request takes, which its check passes and which
// the chain keeps as its answer; the meter's answer to an earlier request is never taken for a
// later one while the chain still counts it as owed; once the meter falls silent every chain ends,
// and after anything a new request to a meter that answers ends Done.
//
// Input: a setup byte (resends allowed: bits 0-1), then operations [kind][arg][len][payload...]
// with len payload bytes; kind % 8: 0 start a request (arg picks which), 1 the meter answers its
// oldest sending as it should, 2 it answers it with packet type arg and the payload, 3 it loses
// it, 4 a frame of command arg, 5 the time-out, 6 a cancel, 7 an answer as 2 to the newest
// sending of a command (a duplicate the meter made).

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "fuzz_frame.h"
#include "fuzz_meter.h"
#include "uCalibrationFile.h"
#include "uOneRequestChain.h"

using namespace fuzzmeter;

namespace {

// The requests of the program's one-request exchanges, as their dialogs make them.
enum TKind { kStep, kParamInit, kReadBlock, kWriteBlock, kPassword, kAnnounce, kKinds };

TChainRequest Make(int AKind, uint32_t ASerial, const uint8_t* P, size_t L) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    switch (AKind) {
        case kStep:
            r.CmdChar = CALIBRATION_ZOR8_CHANNEL;
            r.Payload = QByteArray(3, '\0');
            r.Payload[0] = char(ASerial & 3);
            r.Payload[1] = char(1 + ASerial % 8);
            r.Payload[2] = char(ASerial % 3);
            r.TimeoutMs = 120000;
            break;
        case kParamInit:
            r.CmdChar = PARAMETER_INIT;
            break;
        case kReadBlock:
            r.DataType = PACKET_READ;
            r.CmdChar = CALIBRATION_DATA;
            break;
        case kWriteBlock:
            r.CmdChar = CALIBRATION_DATA;
            r.Payload = QByteArray(reinterpret_cast<const char*>(P), qsizetype(L));
            r.AcceptsReply = true;
            break;
        case kPassword: {
            r.CmdChar = METER_PASSWORD;
            // Each new password differs from the ones before, so an answer names its request.
            r.Payload = QByteArray::number(ASerial) + QByteArray("pw");
            const QByteArray bytes = r.Payload;
            r.Matches = [bytes](const TCmdHandleData& AData) {
                const QByteArray text = AData.fStrBytes();
                return text.isEmpty() || text == bytes;
            };
            break;
        }
        default:
            r.CmdChar = PUSH_APP_STATE;
            r.AddDataID = 1;
            break;
    }
    return r;
}

// The calibration read checks the block's size; the others take any answer.
TOneRequestChain::TCheck CheckOf(int AKind) {
    if (AKind != kReadBlock) return {};
    return [](const TCmdHandleData& AData) {
        return fIsCalibrationBlockSize(qint64(AData.fBlockLength())) ? QString()
                                                                     : QStringLiteral("size");
    };
}

// A sending as the meter has it: which start it belongs to, and whether the chain was told to
// stop waiting for its answer (a cancel, a wait for late answers that ran out, a frame of the
// command that the chain took for one), after which the answer may be taken for another.
struct TSending {
    uint32_t Start;
    TChainRequest Request;
    bool Forgotten = false;
};

struct TRig {
    TOneRequestChain* Chain = nullptr;
    TChainRequest Current;
    int CurrentKind = 0;
    uint32_t Serial = 0;
    std::deque<TSending> Pending;  // sent and not yet answered or lost, oldest first
    int Sends = 0;
    int SendsOfStart = 0;
};

// A chain of its own for each input: what an earlier input left owed must not leak into this one.
void Setup(TRig& ARig, TOneRequestChain& AChain) {
    ARig = TRig();
    ARig.Chain = &AChain;
    AChain.SetCommID(QStringLiteral("fuzz"));
    // Time passes only when the input says so: a real time-out never fires in a run.
    AChain.FTimeoutMs = 600000;
    AChain.SetSendFunc([&ARig, &AChain](const QString&, const TChainRequest& R) {
        Check(AChain.IsRunning());
        const TChainRequest& c = ARig.Current;
        Check(R.CmdChar == c.CmdChar && R.DataType == c.DataType && R.AddDataID == c.AddDataID &&
              R.Payload == c.Payload);
        ARig.Pending.push_back({ARig.Serial, R});
        ++ARig.Sends;
        ++ARig.SendsOfStart;
        return true;
    });
}

void Forget(TRig& ARig, uint8_t ACmd, bool AAll) {
    for (TSending& s : ARig.Pending)
        if (AAll || s.Request.CmdChar == ACmd) s.Forgotten = true;
}

bool Start(TRig& ARig, int AKind, const uint8_t* P, size_t L) {
    if (ARig.Chain->IsRunning()) return false;
    ++ARig.Serial;
    ARig.CurrentKind = AKind;
    ARig.Current = Make(AKind, ARig.Serial, P, L);
    ARig.SendsOfStart = 0;
    ARig.Chain->Start(AKind, ARig.Current, QStringLiteral("done"), CheckOf(AKind));
    Check(ARig.Chain->IsRunning());
    return true;
}

// The answer a meter that took ARequest gives.
void GoodAnswer(TCmdHandleData& AFrame, const TChainRequest& ARequest) {
    static const uint8_t block[CALIBRATION_DATA_MAX_LEN] = {};
    if (ARequest.CmdChar == CALIBRATION_DATA && ARequest.DataType == PACKET_READ) {
        size_t n = 1;
        while (n < sizeof block && !fIsCalibrationBlockSize(qint64(n))) ++n;
        fuzzframe::Fill(AFrame, PACKET_REPLY, ARequest.CmdChar, block, n);
        return;
    }
    if (ARequest.CmdChar == METER_PASSWORD) {
        QByteArray text = ARequest.Payload;
        text.prepend(char(text.size()));
        fuzzframe::Fill(AFrame, PACKET_EXECUTED, ARequest.CmdChar,
                        reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()));
        return;
    }
    fuzzframe::Fill(AFrame, PACKET_EXECUTED, ARequest.CmdChar, nullptr, 0);
}

const uint8_t kTypes[8] = {PACKET_REPLY, PACKET_ACCEPTED,   PACKET_EXECUTED, PACKET_REFUSED,
                           PACKET_PUSH,  PACKET_LIST_PIECE, PACKET_EXECUTED, 0x15};

bool IsFinal(uint8_t AType) {
    return AType == PACKET_REPLY || AType == PACKET_EXECUTED || AType == PACKET_REFUSED;
}

// Feeds AFrame; checks what an end on it must satisfy. AFrom: the start whose sending it answers
// (0: none), AForgotten: the chain no longer waited for that answer, APopped: the frame is the
// final answer of the meter's oldest sending.
void Feed(TRig& ARig, const TCmdHandleData& AFrame, uint32_t AFrom, bool AForgotten, bool APopped) {
    const bool wasRunning = ARig.Chain->IsRunning();
    const int sends = ARig.Sends;
    const bool draining = ARig.Chain->IsDraining();
    const int owed = ARig.Chain->OwedAnswers(AFrame.CmdChar);
    const bool taken = ARig.Chain->Feed(AFrame);
    if (std::getenv("FUZZ_TRACE"))
        std::fprintf(stderr, "feed %02X %02X of start %u%s (now %u): %s, state %d, owed %d\n",
                     AFrame.DataType, AFrame.CmdChar, AFrom, AForgotten ? " forgotten" : "",
                     ARig.Serial, taken ? "taken" : "left", int(ARig.Chain->State()),
                     ARig.Chain->OwedAnswers(AFrame.CmdChar));
    Check(ARig.Sends - sends <= 1);
    // A frame the chain counted as an answer it owed, though it answers no sending the chain still
    // counted (a frame of the command from elsewhere, a duplicate, the answer of a sending given
    // up): from then on the chain cannot tell the answers of that command apart, and does not
    // wait for them.
    const int sentNow = AFrame.CmdChar == ARig.Current.CmdChar ? ARig.Sends - sends : 0;
    if (owed > ARig.Chain->OwedAnswers(AFrame.CmdChar) - sentNow && (!APopped || AForgotten))
        Forget(ARig, AFrame.CmdChar, false);
    if (!wasRunning || ARig.Chain->State() != TChainState::Done) return;
    Check(!draining);
    Check(AFrame.CmdChar == ARig.Current.CmdChar);
    Check(ARig.Current.fTakesType(AFrame.DataType));
    Check(ARig.Chain->Answer() == AFrame.fBlock());
    if (ARig.CurrentKind == kReadBlock)
        Check(fIsCalibrationBlockSize(qint64(ARig.Chain->Answer().size())));
    if (ARig.Current.Matches) Check(ARig.Current.Matches(AFrame));
    // An answer of the meter to an earlier request is not this request's, unless the chain had
    // stopped waiting for it, or the request tells its answers by what they carry (a password
    // acknowledged with the new one or bare), which the check above found in it.
    if (AFrom != 0 && AFrom != ARig.Serial && !AForgotten) Check(bool(ARig.Current.Matches));
}

void Elapse(TRig& ARig) {
    const int sends = ARig.Sends;
    const bool running = ARig.Chain->IsRunning();
    // A wait for late answers that runs out gives them up.
    if (running && ARig.Chain->IsDraining()) Forget(ARig, ARig.Current.CmdChar, false);
    ARig.Chain->ElapseTimer();
    Check(ARig.Sends - sends <= 1);
    if (running) Check(ARig.Chain->State() != TChainState::Done);
}

void Cancel(TRig& ARig) {
    const bool running = ARig.Chain->IsRunning();
    ARig.Chain->Cancel();
    // A cancel forgets every answer still owed.
    if (running) Forget(ARig, 0, true);
    Check(!ARig.Chain->IsRunning());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_onerequestchain");
    static TCmdHandleData frame;
    TRig rig;
    TOneRequestChain chain;
    Setup(rig, chain);
    TReader in(AData, ASize);
    rig.Chain->FMaxResends = in.Byte() & 3;
    const int maxSends = 1 + rig.Chain->FMaxResends;

    for (int step = 0; step < 64 && !in.Empty(); ++step) {
        const uint8_t kind = in.Byte() % 8;
        const uint8_t arg = in.Byte();
        size_t n = 0;
        const uint8_t* p = in.Bytes(in.Byte(), n);
        switch (kind) {
            case 0:
                Start(rig, arg % kKinds, p, n);
                break;
            case 1:
            case 2:
            case 7: {
                if (rig.Pending.empty()) break;
                const bool newest = kind == 7;
                TSending s = newest ? rig.Pending.back() : rig.Pending.front();
                uint8_t type = PACKET_REPLY;
                if (kind == 1) {
                    GoodAnswer(frame, s.Request);
                    type = frame.DataType;
                } else {
                    type = kTypes[arg & 7];
                    fuzzframe::Fill(frame, type, s.Request.CmdChar, p, n);
                }
                // Interim answers leave the sending waiting for its final one.
                const bool popped = IsFinal(type) && !newest;
                if (popped) rig.Pending.pop_front();
                Feed(rig, frame, s.Start, s.Forgotten, popped);
                break;
            }
            case 3:
                if (!rig.Pending.empty()) rig.Pending.pop_front();
                break;
            case 4: {
                const uint8_t type = kTypes[(n ? p[0] : 0) & 7];
                fuzzframe::Fill(frame, type, arg, p, n);
                Feed(rig, frame, 0, true, false);
                break;
            }
            case 5:
                Elapse(rig);
                break;
            default:
                Cancel(rig);
                break;
        }
        if (rig.Chain->IsRunning()) Check(rig.SendsOfStart <= maxSends);
    }

    // Silence: the chain ends. A wait for late answers, then a time-out for each sending.
    for (int k = 0; k < maxSends + 2 && rig.Chain->IsRunning(); ++k) Elapse(rig);
    Check(!rig.Chain->IsRunning());
    Check(rig.SendsOfStart <= maxSends);

    // A meter that answers from now on: the late answers owed are dropped, then a new request of
    // each kind ends Done.
    for (const TSending& s : std::vector<TSending>(rig.Pending.begin(), rig.Pending.end())) {
        GoodAnswer(frame, s.Request);
        rig.Chain->Feed(frame);
    }
    rig.Pending.clear();
    for (int kindNo = 0; kindNo < kKinds; ++kindNo) {
        Check(Start(rig, kindNo, AData, std::min<size_t>(ASize, 64)));
        for (int k = 0; k < 2 && rig.Chain->IsRunning(); ++k) {
            if (rig.Pending.empty()) {
                Elapse(rig);  // the wait for answers that will not come
                continue;
            }
            const TSending s = rig.Pending.front();
            rig.Pending.pop_front();
            GoodAnswer(frame, s.Request);
            Feed(rig, frame, s.Start, s.Forgotten, true);
        }
        Check(rig.Chain->State() == TChainState::Done);
        Check(rig.Pending.empty());
    }
    return 0;
}
