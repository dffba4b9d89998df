#pragma once
// A link that misbehaves on a virtual clock, between the program (a request chain, or the dialog
// that runs it) and a meter that answers at once. Each request sent has a fate: the meter carries
// it out and answers, or the request is lost, or its answer is lost, comes late (overtaken by the
// answers after it, or holding them back), comes twice, or the request is refused. The bytes fare
// on their own: a byte of a request's payload may change on its way (the meter acts on what it
// received), and the answers go on the line as bytes (damaged, cut, split, after noise or a stale
// frame, or lost in a silent line after which the meter greets afresh) into a real frame reader
// (TCommHandle, its time limit on the link's clock), whose frames reach the program. The faults
// come from a fixed script (Faults: the fixed rows of a test) or are drawn from a seed (Seed: the
// soaks; the drawing is zor8-sim's --link-faults, uSimFaultDraw.h and uSimFaultBytes.h).
//
// Usage, a soak on the virtual clock:
//
//     TLink link;
//     link.Meter = [&](const TChainRequest& R) { return meter.Handle(R); };  // null: no answer
//     link.Deliver = [&](const TCmdHandleData& D) { chain.Feed(D); };        // or the channel
//     link.BindClock(chain);  // the chain's time is the link's; waits of link.WaitMs
//     chain.FTimeoutMs = link.WaitMs;
//     chain.SetSendFunc(link.Func());
//     link.Seed(seed);        // or link.Faults = {{3, TFate::Doubled}, {5, TFate::Late, 1.5}}
//     chain.Erase(true);
//     link.Run();             // until the exchange waits for nothing
//     link.Faulty = false;    // the next run over a sound link
//     if (HasFailure()) std::cerr << link.fScript() << ReplayLine(seed);
//
// fUnseen() names the requests lost where no program can see it (uSimFaultDraw.h), fUnseenHarm()
// those and the damage no program can see: a soak relaxes only "success only over the result" (and
// what compares the meter's bytes with the program's) for their runs. Seeds: TSoakSeeds reads
// ZOR8_SOAK_SEED (the first seed) and ZOR8_SOAK_RUNS (how many), so a failing seed replays in one
// line; ZOR8_SOAK_BYTES=off draws the request fates alone.
//
// Without BindClock the link keeps the older count of time: each run-out of the program's timer is
// one wait, a late answer comes after its count of waits (the fixed rows written that way), and the
// bytes go whole. Time passes only while no answer is on its way.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QtEndian>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../protocol/dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "uCommHandle.h"
#include "uFirmwareFile.h"
#include "uRequestChain.h"
#include "uSimFaultBytes.h"
#include "uSimFaultDraw.h"

namespace linktest {

using dtest::PFrame;
using TFate = TLinkFate;
using TFault = TLinkFault;

// The bytes a meter sends for a frame as the frame layer decodes it (the test meters build their
// answers as decoded frames).
inline std::vector<uint8_t> fFrameBytesOf(const TCmdHandleData& AData) {
    const uint8_t type = AData.DataType, cmd = AData.CmdChar;
    const size_t carried = AData.fBlockLength();
    QByteArray payload;
    auto block = [&](size_t AUnit) {
        payload = QByteArray(reinterpret_cast<const char*>(AData.ArrayCharValue),
                             qsizetype(std::min(carried * AUnit, CMD_HANDLE_VALUE_SIZE)));
    };
    if (type == PACKET_REPLY || type == PACKET_EXECUTED) {
        switch (fReplyForm(cmd)) {
            case TCmdForm::OneByte:
                break;
            case TCmdForm::Text:
                // A text frame, or the text's bytes as a meter built them (a block of them).
                if (AData.ParamNum == 1)
                    payload = AData.fStrBytes() + QByteArray(1, '\0');
                else
                    block(1);
                break;
            case TCmdForm::SingleByte:
                payload = QByteArray(1, char(AData.CharValue));
                break;
            default:
                block(1);
        }
    } else if (type == PACKET_PUSH) {
        const TCmdForm form = fPushForm(cmd);
        if (form != TCmdForm::OneByte)
            block(form == TCmdForm::Floats ? 4 : form == TCmdForm::Words ? 2 : 1);
    } else if (type == PACKET_LIST_PIECE) {
        block(1);
    }
    const QByteArray frame =
        fBuildFrame(type, cmd, AData.AddDataID, payload.constData(), size_t(payload.size()));
    return std::vector<uint8_t>(frame.begin(), frame.end());
}

// The fault split into its parts, one a script item: the fate, the answer's bytes, the request's.
inline std::vector<TFault> fFaultParts(const TFault& AFault) {
    std::vector<TFault> out;
    TFault bare;
    bare.Nth = AFault.Nth;
    bare.Push = AFault.Push;
    if (AFault.Fate != TFate::Answered) {
        TFault f = bare;
        f.Fate = AFault.Fate;
        f.Waits = AFault.Waits;
        f.InOrder = AFault.InOrder;
        out.push_back(f);
    }
    if (AFault.Answer.Fate != TByteFate::Sound) {
        TFault f = bare;
        f.Answer = AFault.Answer;
        out.push_back(f);
    }
    if (AFault.Request.Fate != TByteFate::Sound) {
        TFault f = bare;
        f.Request = AFault.Request;
        out.push_back(f);
    }
    return out;
}

// One part as a script item says it: "#5 late by 1.500 waits, in order", "#7 answer: cut for good
// at 0.5000", "#7 request: payload byte at 0.1250 ^0x40", "push #3: split byte by byte".
inline std::string fFaultPartText(const TFault& APart) {
    std::ostringstream s;
    s << (APart.Push ? "push #" : "#") << APart.Nth << ' ';
    if (APart.Answer.Fate != TByteFate::Sound)
        s << (APart.Push ? "" : "answer: ") << fByteFaultText(APart.Answer);
    else if (APart.Request.Fate != TByteFate::Sound)
        s << "request: " << fByteFaultText(APart.Request);
    else
        s << fLinkFateText(APart);
    return s.str();
}

class TLink {
public:
    TLink() {
        TMeterControl meter;
        meter.CommID = kCommID;
        meter.MeterModel = METER_MODEL_ZOR8;
        TMeterRecordTestPeer::Put(FList, kCommID, meter);
        FReader.SetLPMeterControlList(&FList);
        FReader.SetClock([this] { return Now; });
        FReader.SetOnCmdHandleEvent(
            [this](const QString&, const TCmdHandleData& AData) { pOnDecoded(AData); });
    }
    TLink(const TLink&) = delete;
    TLink& operator=(const TLink&) = delete;

    // The meter: carries out a request and gives its answer (null: none).
    std::function<PFrame(const TChainRequest&)> Meter;
    // In place of Meter, a meter whose answer may come in several frames (a list in pieces): the
    // answer's fate is every frame's, its bytes' fault the first frame's.
    std::function<std::vector<PFrame>(const TChainRequest&)> MeterFrames;
    // Hands a frame to the program (the chain, or the reply channel of its dialog).
    std::function<void(const TCmdHandleData&)> Deliver;
    // Runs the program's timer out; false when none runs.
    std::function<bool()> Elapse;
    // When that timer runs out, on the link's clock (BindClock); unset: each run-out is one wait.
    std::function<std::optional<qint64>()> Due;
    // The length of a wait: the program's time for an answer (and a request that names its own
    // time, TChainRequest::TimeoutMs, has that on a clocked link); lateness is counted in them.
    qint64 WaitMs = 1;
    // A fixed script, by the request's number from 1 (of every request sent), and by the push's.
    std::vector<TFault> Faults;
    // Faults apply (fixed or drawn); false: a sound link.
    bool Faulty = true;
    // The run mode the meter greets with after a silent line.
    uint8_t GreetingRunMode = METER_RUN_MODE_APP;
    std::vector<TChainRequest> Sent;
    qint64 Now = 0;
    // What went over the link, and the faults applied, with the command of each.
    std::vector<TLinkEvent> Trace;
    std::vector<std::pair<TFault, uint8_t>> Applied;

    TChainSendFunc Func() {
        return [this](const QString&, const TChainRequest& ARequest) {
            pOnSend(ARequest);
            return true;
        };
    }

    // Faults drawn from ASeed from now on (ARatePercent 0: drawn, 2 to 10 %; the bytes' rate too,
    // unless ZOR8_SOAK_BYTES is "off").
    void Seed(uint64_t ASeed, double ARatePercent = 0) {
        FDraw.emplace(ASeed, ARatePercent, qgetenv("ZOR8_SOAK_BYTES") == "off" ? -1.0 : 0.0);
    }
    const std::optional<TLinkFaultDraw>& Draw() const { return FDraw; }
    // The frame reader the answers go through.
    TCommHandle& Reader() { return FReader; }

    // The chain's clock, timer and wait become the link's: WaitMs is a wait in milliseconds.
    void BindClock(TRequestChain& AChain, qint64 AWaitMs = 1000) {
        WaitMs = AWaitMs;
        AChain.SetClock([this] { return Now; });
        Due = [&AChain] { return AChain.TimerDue(); };
        Elapse = [&AChain] { return AChain.ElapseTimer(); };
    }

    // The meter pushes AFrame now (a live sample, a block): its bytes fare as a push's.
    void Push(PFrame AFrame) {
        TFault fault{++FPushes};
        fault.Push = true;
        if (Faulty && Due) {
            if (FDraw) fault = FDraw->fNextPush();
            for (const TFault& f : Faults)
                if (f.Push && f.Nth == fault.Nth) fault.Answer = f.Answer;
        }
        if (fault.fAny()) Applied.emplace_back(fault, AFrame->CmdChar);
        pQueue(std::move(AFrame), 0, Now, fault.Answer);
    }

    // Lets the exchange run until it waits for nothing: each answer on its way is delivered when
    // it is due, and while none is, time passes to the program's next time-out.
    void Run() {
        for (int turn = 0; turn < 1000000; ++turn) {
            if (pDeliverOne()) continue;
            if (!pElapse()) return;
        }
        ADD_FAILURE() << "the exchange does not end";
    }
    // Time passes with nothing waiting until every late answer has come and the reader holds
    // nothing it waits for.
    void Settle() {
        for (int turn = 0; turn < 1000000; ++turn) {
            if (pDeliverOne()) continue;
            const std::optional<qint64> next = fNextLineEvent();
            if (!next) return;
            Now = std::max(Now, *next);
            pRunReaderTimer();
        }
        ADD_FAILURE() << "the link does not settle";
    }
    // Answers still on their way.
    bool IsQuiet() const { return FLate.empty() && FNow.empty() && FPieces.empty(); }

    std::vector<int64_t> fUnseen() const { return fUnseenLosses(Trace); }
    // The requests of a loss or of damage no program can see.
    std::vector<int64_t> fUnseenHarm() const {
        std::vector<int64_t> out = fUnseenLosses(Trace);
        const std::vector<int64_t> damage = fUnseenDamage(Trace);
        out.insert(out.end(), damage.begin(), damage.end());
        return out;
    }
    // The script applied so far, one fault a line, for a failing seed.
    std::string fScript() const {
        std::ostringstream out;
        if (FDraw)
            out << "seed " << FDraw->Seed() << ", " << FDraw->RatePercent()
                << " % of the requests and " << FDraw->ByteRatePercent()
                << " % of the frames hit, a wait " << WaitMs << " ms\n";
        for (const auto& [fault, cmd] : Applied)
            for (const TFault& part : fFaultParts(fault))
                out << "  " << fFaultPartText(part) << " ("
                    << CmdCodeToStr(cmd).trimmed().toStdString() << ")\n";
        if (Applied.empty()) out << "  (no fault)\n";
        return out.str();
    }

private:
    static inline const QString kCommID = QStringLiteral("/dev/ttyLINK");

    // A frame on its way, due at Due; its bytes fare as Bytes says when it reaches the line.
    struct TLate {
        qint64 Due;
        PFrame Frame;
        int64_t Request;
        TByteFault Bytes;
    };
    struct TReady {
        PFrame Frame;
        int64_t Request;
        TByteFault Bytes;
    };
    // Bytes on the line, due at Due.
    struct TPiece {
        qint64 Due;
        std::vector<uint8_t> Bytes;
        int64_t Request;
        int64_t DamagedAt;  // in the frame these bytes are of; -1: none changed
        bool Hurt = false;  // of a frame damaged or cut
    };

    std::optional<qint64> fNextLineEvent() const {
        std::optional<qint64> next;
        auto take = [&](qint64 AAt) { next = next ? std::min(*next, AAt) : AAt; };
        if (!FLate.empty()) take(FLate.front().Due);
        if (!FPieces.empty()) take(FPieces.front().Due);
        if (FSilentUntil) take(*FSilentUntil);
        if (const auto r = FReader.fPartialTimerDue(kCommID)) take(*r);
        return next;
    }
    void pRunReaderTimer() {
        const auto due = FReader.fPartialTimerDue(kCommID);
        if (due && *due <= Now) FReader.pElapsePartialTimer(kCommID);
        if (FReader.fGetLastReceBuf(kCommID).isEmpty()) FGlued.reset();
    }
    bool pElapse() {
        if (Due) {
            const std::optional<qint64> due = Due();
            if (!due) return false;
            // What the line does before the program's time-out comes first.
            if (const auto line = fNextLineEvent(); line && *line <= *due) {
                Now = std::max(Now, *line);
                pRunReaderTimer();
                return true;
            }
            Now = std::max(Now, *due);
            return Elapse();
        }
        if (!Elapse()) return false;
        Now += WaitMs;
        return true;
    }
    // A silent line; a link made sound is heard again at once (the greeting still comes).
    bool fSilent() const { return Faulty && FSilentUntil && Now < *FSilentUntil; }
    bool pDeliverOne() {
        if (FSilentUntil && Now >= *FSilentUntil) {
            // The line is back: the meter greets afresh.
            FSilentUntil.reset();
            pToLine(dtest::ValueFrame(PACKET_PUSH, ALIVE, GreetingRunMode), 0, {});
            return true;
        }
        while (!FLate.empty() && FLate.front().Due <= Now) {
            FNow.push_back(
                {std::move(FLate.front().Frame), FLate.front().Request, FLate.front().Bytes});
            FLate.pop_front();
        }
        if (!FPieces.empty() && FPieces.front().Due <= Now) {
            TPiece p = std::move(FPieces.front());
            FPieces.pop_front();
            if (!fSilent()) pFeed(p);
            return true;
        }
        if (FNow.empty()) return false;
        TReady r = std::move(FNow.front());
        FNow.pop_front();
        if (!fSilent()) pToLine(std::move(r.Frame), r.Request, r.Bytes);
        return true;
    }
    // A frame reaches the line: its bytes as its fault makes them (on a link made sound, as they
    // are), the first piece at once.
    void pToLine(PFrame AFrame, int64_t ARequest, TByteFault ABytes) {
        if (!Faulty) ABytes = TByteFault{};
        const std::vector<uint8_t> bytes = fFrameBytesOf(*AFrame);
        if (ABytes.Fate == TByteFate::Silence) {
            FSilentUntil = Now + ABytes.PauseMs;
            FPieces.clear();
            return;
        }
        std::vector<uint8_t> stale;
        for (auto it = FLastFrames.rbegin(); it != FLastFrames.rend() && stale.empty(); ++it)
            if (it->second.size() > 5 && it->second[5] != AFrame->CmdChar) stale = it->second;
        const int64_t damagedAt = fDamagedFrameByte(ABytes, bytes.size());
        qint64 at = Now;
        std::vector<TPiece> pieces;
        // A piece the reader may keep and fill with the next frame's bytes: a frame changed or
        // cut for good, or the rest of a cut frame whose start the reader may have dropped.
        const bool hurt = damagedAt >= 0 || ABytes.Fate == TByteFate::CutForever;
        bool first = true;
        for (TLinePiece& p : fLinePieces(ABytes, bytes, stale)) {
            at += p.AfterMs;
            const bool rest = !first && ABytes.Fate == TByteFate::CutResumed;
            pieces.push_back({at, std::move(p.Bytes), ARequest, damagedAt, hurt || rest});
            first = false;
        }
        FLastFrames.emplace_back(ARequest, bytes);
        if (FLastFrames.size() > 8) FLastFrames.erase(FLastFrames.begin());
        // The line keeps the order of the bytes: a frame goes after the rest of a cut one.
        for (TPiece& p : pieces) {
            if (!FPieces.empty()) p.Due = std::max(p.Due, FPieces.back().Due);
            if (p.Due <= Now && FPieces.empty()) {
                pFeed(p);
                continue;
            }
            FPieces.push_back(std::move(p));
        }
    }
    void pFeed(const TPiece& APiece) {
        FFeeding = &APiece;
        FReader.OnThisOnCommReceiveEvent(APiece.Bytes.data(), int(APiece.Bytes.size()), kCommID);
        FFeeding = nullptr;
        // A hurt frame the reader keeps incomplete takes the next frame's bytes into itself (a
        // frame cut for good, a length made longer): the frame it then gives is damaged.
        if (FReader.fGetLastReceBuf(kCommID).isEmpty())
            FGlued.reset();
        else if (APiece.Hurt)
            FGlued = APiece.Request;
    }
    void pOnDecoded(const TCmdHandleData& AData) {
        TLinkEvent e(TLinkEvent::TKind::Answer, Now, FFeeding ? FFeeding->Request : 0,
                     AData.CmdChar, TFate::Answered, 0, AData.DataType == PACKET_REFUSED);
        if (FFeeding) e.DamagedAt = FFeeding->DamagedAt;
        if (FGlued) {
            e.Request = *FGlued;
            e.DamagedAt = std::max<int64_t>(e.DamagedAt, 0);
            FGlued.reset();
        }
        Trace.push_back(e);
        if (Deliver) Deliver(AData);
    }
    // The answers not yet delivered that an answer given now must come after.
    qint64 fHeldUntil() const {
        qint64 until = Now;
        for (const TLate& l : FLate)
            if (l.Due > until && FInOrder.count(l.Request)) until = l.Due;
        return until;
    }
    void pQueue(PFrame AFrame, int64_t ARequest, qint64 ADue, const TByteFault& ABytes) {
        auto at = FLate.begin();
        while (at != FLate.end() && at->Due <= ADue) ++at;
        FLate.insert(at, TLate{ADue, std::move(AFrame), ARequest, ABytes});
    }
    // An answer that comes at once, unless an answer held in order is still on its way.
    void pAnswerNow(PFrame AFrame, int64_t ARequest, const TByteFault& ABytes) {
        const qint64 held = fHeldUntil();
        if (held > Now)
            pQueue(std::move(AFrame), ARequest, held, ABytes);
        else
            FNow.push_back({std::move(AFrame), ARequest, ABytes});
    }
    TFault fFateOf(int64_t ANth) {
        TFault fault{ANth, TFate::Answered};
        if (!Faulty) return fault;
        if (FDraw) {
            fault = FDraw->fNext();
            fault.Nth = ANth;
        }
        // Where the script names the request, the script alone says what becomes of it.
        bool named = false;
        for (const TFault& f : Faults) {
            if (f.Push || f.Nth != ANth) continue;
            if (!named) fault = TFault{ANth, TFate::Answered};
            named = true;
            if (f.Fate != TFate::Answered) {
                fault.Fate = f.Fate;
                fault.Waits = f.Waits;
                fault.InOrder = f.InOrder;
            }
            if (f.Answer.Fate != TByteFate::Sound) fault.Answer = f.Answer;
            if (f.Request.Fate != TByteFate::Sound) fault.Request = f.Request;
        }
        // Bytes fare on a clocked link only.
        if (!Due) fault.Answer = fault.Request = TByteFault{};
        return fault;
    }
    void pOnSend(const TChainRequest& ARequest) {
        Sent.push_back(ARequest);
        const int64_t nth = int64_t(Sent.size());
        TFault fault = fFateOf(nth);
        // The line is silent: the meter hears nothing.
        if (fSilent()) fault.Fate = TFate::RequestLost;
        if (fault.fAny()) Applied.emplace_back(fault, ARequest.CmdChar);
        // A wait is the request's own time for its answer (an erase has a longer one).
        const qint64 wait = ARequest.TimeoutMs > 0 && Due ? ARequest.TimeoutMs : WaitMs;
        TLinkEvent send{TLinkEvent::TKind::Send, Now, nth, ARequest.CmdChar, fault.Fate, wait};
        TChainRequest received = ARequest;
        if (fault.Fate != TFate::RequestLost && !received.Payload.isEmpty())
            send.DamagedAt =
                fDamagePayload(fault.Request, reinterpret_cast<uint8_t*>(received.Payload.data()),
                               size_t(received.Payload.size()));
        Trace.push_back(send);
        if (fault.Fate == TFate::RequestLost) return;
        const TByteFault& bytes = fault.Answer;
        if (fault.Fate == TFate::Refused) {
            PFrame refusal = dtest::NewFrame(PACKET_REFUSED, ARequest.CmdChar);
            // A fixed row may make the refusal late by Waits (the drawing never does).
            if (fault.Waits > 0 && fault.InOrder) FInOrder.insert(nth);
            if (fault.Waits > 0)
                pQueue(std::move(refusal), nth,
                       std::max(Now + qint64(fault.Waits * double(wait) + 0.5), fHeldUntil()),
                       bytes);
            else
                pAnswerNow(std::move(refusal), nth, bytes);
            return;
        }
        std::vector<PFrame> answer;
        if (MeterFrames)
            answer = MeterFrames(received);
        else if (PFrame one = Meter(received))
            answer.push_back(std::move(one));
        if (answer.empty()) return;
        // The answer's bytes fare as drawn on the first frame of it to reach the line.
        bool given = false;
        auto bytesOf = [&]() -> TByteFault {
            if (given) return {};
            given = true;
            return bytes;
        };
        switch (fault.Fate) {
            case TFate::AnswerLost:
                return;
            case TFate::Late: {
                const qint64 due =
                    std::max(Now + qint64(fault.Waits * double(wait) + 0.5), fHeldUntil());
                if (fault.InOrder) FInOrder.insert(nth);
                for (PFrame& f : answer) pQueue(std::move(f), nth, due, bytesOf());
                return;
            }
            case TFate::Doubled:
                for (const PFrame& f : answer)
                    pAnswerNow(std::make_unique<TCmdHandleData>(*f), nth, bytesOf());
                break;
            default:
                break;
        }
        for (PFrame& f : answer) pAnswerNow(std::move(f), nth, bytesOf());
    }

    TMeterControlList FList;
    TCommHandle FReader;
    std::optional<TLinkFaultDraw> FDraw;
    std::deque<TReady> FNow;
    std::deque<TLate> FLate;     // by due time
    std::deque<TPiece> FPieces;  // by due time
    std::set<int64_t> FInOrder;
    std::optional<qint64> FSilentUntil;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> FLastFrames;  // for a stale one
    const TPiece* FFeeding = nullptr;
    std::optional<int64_t> FGlued;  // the request of a hurt frame the reader keeps
    int64_t FPushes = 0;
};

// The seeds of a soak: ZOR8_SOAK_SEED the first (default 1), ZOR8_SOAK_RUNS how many (default
// ADefaultRuns, sized for CI).
struct TSoakSeeds {
    uint64_t First = 1;
    int Runs = 0;
    explicit TSoakSeeds(int ADefaultRuns) : Runs(ADefaultRuns) {
        if (const QByteArray s = qgetenv("ZOR8_SOAK_SEED"); !s.isEmpty()) First = s.toULongLong();
        if (const QByteArray r = qgetenv("ZOR8_SOAK_RUNS"); !r.isEmpty()) Runs = r.toInt();
    }
};

// The one line that replays ASeed of the running test.
inline std::string ReplayLine(uint64_t ASeed) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::ostringstream out;
    out << "replay: ZOR8_SOAK_SEED=" << ASeed << " ZOR8_SOAK_RUNS=1 QT_QPA_PLATFORM=offscreen "
        << QCoreApplication::applicationFilePath().toStdString() << " --gtest_filter='"
        << (t ? std::string(t->test_suite_name()) + "." + t->name() : std::string("*")) << "'\n";
    return out.str();
}

// A meter in update mode as the update exchange sees it: it enters update mode, erases, programs
// text lines (TI-TXT, Intel HEX) and binary blocks where they say, and acknowledges each; outside
// update mode it refuses to erase or write.
class TFlashMeter {
public:
    bool InUpdate = false;
    std::map<int64_t, uint8_t> Image;

    PFrame Handle(const TChainRequest& ARequest) {
        switch (ARequest.CmdChar) {
            case ENTER_ONLINE_MODE:
                InUpdate = true;
                return dtest::ValueFrame(PACKET_EXECUTED, ENTER_ONLINE_MODE, METER_RUN_MODE_UPDATE);
            case ERASE_FLASH_DATA:
            case WRITE_FLASH_DATA:
            case WRITE_BIN_FLASH_DATA:
            case WRITE_FLASH_DATA_END:
                break;
            default:
                return dtest::NewFrame(PACKET_REFUSED, ARequest.CmdChar);
        }
        if (!InUpdate) return dtest::NewFrame(PACKET_REFUSED, ARequest.CmdChar);
        if (ARequest.CmdChar == ERASE_FLASH_DATA) {
            Image.clear();
            FAt = FBase = 0;
        } else if (ARequest.CmdChar == WRITE_FLASH_DATA) {
            Line(ARequest.Payload);
        } else if (ARequest.CmdChar == WRITE_BIN_FLASH_DATA) {
            const int64_t offset = qFromLittleEndian<uint32_t>(ARequest.Payload.constData());
            for (qsizetype k = 4; k < ARequest.Payload.size(); ++k)
                Image[offset + k - 4] = uint8_t(ARequest.Payload[k]);
        }
        return dtest::BlockFrame(PACKET_EXECUTED, ARequest.CmdChar, {});
    }
    // A text line as the meter programs it: a TI-TXT data line where the last one ended.
    void Line(const QByteArray& ALine) {
        if (ALine.startsWith('@')) {
            FAt = int64_t(ALine.mid(1).toULongLong(nullptr, 16));
        } else if (ALine.startsWith(':')) {
            const QByteArray r = QByteArray::fromHex(ALine.mid(1));
            const int type = uint8_t(r[3]);
            const int64_t at = int64_t(uint8_t(r[1])) << 8 | uint8_t(r[2]);
            if (type == 0)
                for (int k = 0; k < uint8_t(r[0]); ++k) Image[FBase + at + k] = uint8_t(r[4 + k]);
            if (type == 4) FBase = (int64_t(uint8_t(r[4])) << 8 | uint8_t(r[5])) << 16;
        } else if (ALine != "q") {
            for (const QByteArray& token : ALine.split(' '))
                if (!token.isEmpty()) Image[FAt++] = uint8_t(token.toUInt(nullptr, 16));
        }
    }
    // The image a file programs.
    static std::map<int64_t, uint8_t> fImageOf(const TFirmwareFile& AFile) {
        TFlashMeter m;
        if (AFile.fType() == ftBin) {
            for (qsizetype k = 0; k < AFile.Bytes.size(); ++k) m.Image[k] = uint8_t(AFile.Bytes[k]);
        } else {
            for (const QByteArray& line : AFile.Lines) m.Line(line);
        }
        return m.Image;
    }

private:
    int64_t FAt = 0;
    int64_t FBase = 0;
};

}  // namespace linktest
