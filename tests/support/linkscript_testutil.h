#pragma once
// A link that misbehaves on a virtual clock, between the program (a request chain, or the dialog
// that runs it) and a meter that answers at once. Each request sent has a fate: the meter carries
// it out and answers, or the request is lost, or its answer is lost, comes late (overtaken by the
// answers after it, or holding them back), comes twice, or the request is refused. The fates come
// from a fixed script (Faults: the fixed rows of a test) or are drawn from a seed (Seed: the soaks;
// the drawing is zor8-sim's --link-faults, uSimFaultDraw.h).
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
// fUnseen() names the requests lost where no program can see it (uSimFaultDraw.h): a soak relaxes
// only "success only over the result" for their runs. Seeds: TSoakSeeds reads ZOR8_SOAK_SEED
// (the first seed) and ZOR8_SOAK_RUNS (how many), so a failing seed replays in one line.
//
// Without BindClock the link keeps the older count of time: each run-out of the program's timer is
// one wait, and a late answer comes after its count of waits (the fixed rows written that way).
// Time passes only while no answer is on its way.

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
#include "uFirmwareFile.h"
#include "uRequestChain.h"
#include "uSimFaultDraw.h"

namespace linktest {

using dtest::PFrame;
using TFate = TLinkFate;
using TFault = TLinkFault;

class TLink {
public:
    // The meter: carries out a request and gives its answer (null: none).
    std::function<PFrame(const TChainRequest&)> Meter;
    // In place of Meter, a meter whose answer may come in several frames (a list in pieces): the
    // answer's fate is every frame's.
    std::function<std::vector<PFrame>(const TChainRequest&)> MeterFrames;
    // Hands an answer to the program (the chain, or the reply channel of its dialog).
    std::function<void(const TCmdHandleData&)> Deliver;
    // Runs the program's timer out; false when none runs.
    std::function<bool()> Elapse;
    // When that timer runs out, on the link's clock (BindClock); unset: each run-out is one wait.
    std::function<std::optional<qint64>()> Due;
    // The length of a wait: the program's time for an answer (and a request that names its own
    // time, TChainRequest::TimeoutMs, has that on a clocked link); lateness is counted in them.
    qint64 WaitMs = 1;
    // A fixed script, by the request's number from 1 (of every request sent).
    std::vector<TFault> Faults;
    // Faults apply (fixed or drawn); false: a sound link.
    bool Faulty = true;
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

    // Fates drawn from ASeed from now on (ARatePercent 0: drawn, 2 to 10 %).
    void Seed(uint64_t ASeed, double ARatePercent = 0) { FDraw.emplace(ASeed, ARatePercent); }
    const std::optional<TLinkFaultDraw>& Draw() const { return FDraw; }

    // The chain's clock, timer and wait become the link's: WaitMs is a wait in milliseconds.
    void BindClock(TRequestChain& AChain, qint64 AWaitMs = 1000) {
        WaitMs = AWaitMs;
        AChain.SetClock([this] { return Now; });
        Due = [&AChain] { return AChain.TimerDue(); };
        Elapse = [&AChain] { return AChain.ElapseTimer(); };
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
    // Time passes with nothing waiting until every late answer has come.
    void Settle() {
        while (!FLate.empty() || !FNow.empty()) {
            if (pDeliverOne()) continue;
            Now = std::max(Now, FLate.front().Due);
        }
    }
    // Answers still on their way.
    bool IsQuiet() const { return FLate.empty() && FNow.empty(); }

    std::vector<int64_t> fUnseen() const { return fUnseenLosses(Trace); }
    // The script applied so far, one fault a line, for a failing seed.
    std::string fScript() const {
        std::ostringstream out;
        if (FDraw)
            out << "seed " << FDraw->Seed() << ", " << FDraw->RatePercent()
                << " % of the requests hit, a wait " << WaitMs << " ms\n";
        for (const auto& [fault, cmd] : Applied)
            out << "  #" << fault.Nth << " " << CmdCodeToStr(cmd).toStdString() << ": "
                << fLinkFateText(fault) << "\n";
        if (Applied.empty()) out << "  (no fault)\n";
        return out.str();
    }

private:
    struct TLate {
        qint64 Due;
        PFrame Frame;
        int64_t Request;
    };
    struct TReady {
        PFrame Frame;
        int64_t Request;
    };

    bool pElapse() {
        if (Due) {
            const std::optional<qint64> due = Due();
            if (!due) return false;
            // A late answer due first comes first.
            if (!FLate.empty() && FLate.front().Due <= *due) {
                Now = std::max(Now, FLate.front().Due);
                return true;
            }
            Now = std::max(Now, *due);
            return Elapse();
        }
        if (!Elapse()) return false;
        Now += WaitMs;
        return true;
    }
    bool pDeliverOne() {
        while (!FLate.empty() && FLate.front().Due <= Now) {
            FNow.push_back({std::move(FLate.front().Frame), FLate.front().Request});
            FLate.pop_front();
        }
        if (FNow.empty()) return false;
        TReady r = std::move(FNow.front());
        FNow.pop_front();
        Trace.push_back({TLinkEvent::TKind::Answer, Now, r.Request, r.Frame->CmdChar,
                         TFate::Answered, 0, r.Frame->DataType == PACKET_REFUSED});
        Deliver(*r.Frame);
        return true;
    }
    // The answers not yet delivered that an answer given now must come after.
    qint64 fHeldUntil() const {
        qint64 until = Now;
        for (const TLate& l : FLate)
            if (l.Due > until && FInOrder.count(l.Request)) until = l.Due;
        return until;
    }
    void pQueue(PFrame AFrame, int64_t ARequest, qint64 ADue) {
        auto at = FLate.begin();
        while (at != FLate.end() && at->Due <= ADue) ++at;
        FLate.insert(at, TLate{ADue, std::move(AFrame), ARequest});
    }
    // An answer that comes at once, unless an answer held in order is still on its way.
    void pAnswerNow(PFrame AFrame, int64_t ARequest) {
        const qint64 held = fHeldUntil();
        if (held > Now)
            pQueue(std::move(AFrame), ARequest, held);
        else
            FNow.push_back({std::move(AFrame), ARequest});
    }
    TFault fFateOf(int64_t ANth) {
        TFault fault{ANth, TFate::Answered};
        if (!Faulty) return fault;
        if (FDraw) {
            fault = FDraw->fNext();
            fault.Nth = ANth;
        }
        for (const TFault& f : Faults)
            if (f.Nth == ANth) fault = f;
        return fault;
    }
    void pOnSend(const TChainRequest& ARequest) {
        Sent.push_back(ARequest);
        const int64_t nth = int64_t(Sent.size());
        const TFault fault = fFateOf(nth);
        if (fault.Fate != TFate::Answered) Applied.emplace_back(fault, ARequest.CmdChar);
        // A wait is the request's own time for its answer (an erase has a longer one).
        const qint64 wait = ARequest.TimeoutMs > 0 && Due ? ARequest.TimeoutMs : WaitMs;
        Trace.push_back({TLinkEvent::TKind::Send, Now, nth, ARequest.CmdChar, fault.Fate, wait});
        if (fault.Fate == TFate::RequestLost) return;
        if (fault.Fate == TFate::Refused) {
            PFrame refusal = dtest::NewFrame(PACKET_REFUSED, ARequest.CmdChar);
            // A fixed row may make the refusal late by Waits (the drawing never does).
            if (fault.Waits > 0 && fault.InOrder) FInOrder.insert(nth);
            if (fault.Waits > 0)
                pQueue(std::move(refusal), nth,
                       std::max(Now + qint64(fault.Waits * double(wait) + 0.5), fHeldUntil()));
            else
                pAnswerNow(std::move(refusal), nth);
            return;
        }
        std::vector<PFrame> answer;
        if (MeterFrames)
            answer = MeterFrames(ARequest);
        else if (PFrame one = Meter(ARequest))
            answer.push_back(std::move(one));
        if (answer.empty()) return;
        switch (fault.Fate) {
            case TFate::AnswerLost:
                return;
            case TFate::Late: {
                const qint64 due =
                    std::max(Now + qint64(fault.Waits * double(wait) + 0.5), fHeldUntil());
                if (fault.InOrder) FInOrder.insert(nth);
                for (PFrame& f : answer) pQueue(std::move(f), nth, due);
                return;
            }
            case TFate::Doubled:
                for (const PFrame& f : answer)
                    pAnswerNow(std::make_unique<TCmdHandleData>(*f), nth);
                break;
            default:
                break;
        }
        for (PFrame& f : answer) pAnswerNow(std::move(f), nth);
    }

    std::optional<TLinkFaultDraw> FDraw;
    std::deque<TReady> FNow;
    std::deque<TLate> FLate;  // by due time
    std::set<int64_t> FInOrder;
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
