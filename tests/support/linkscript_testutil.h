#pragma once
// A link that misbehaves on a virtual clock, for the exchanges whose answers are bare
// acknowledgements (firmware update, calibration). Each request sent has a fate from a script: the
// meter behind the link carries it out and answers at once, or the request is lost, or its answer
// is lost, comes some waits late, comes twice, or the request is refused. Time passes only as the
// waits of the chain (its timer run out by ElapseTimer), and only while no answer is on its way.
// A late answer by k waits comes after the k-th wait from its sending, so it crosses whatever that
// wait sent.

#include <gtest/gtest.h>

#include <QtEndian>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "../protocol/dispatch_testutil.h"
#include "uFirmwareFile.h"

namespace linktest {

using dtest::PFrame;

enum class TFate : uint8_t {
    Answered,     // carried out (or refused by the meter itself) and answered at once
    RequestLost,  // never reaches the meter
    AnswerLost,   // carried out, its answer lost
    Late,         // carried out, answered Waits waits later
    Doubled,      // carried out, answered twice
    Refused,      // refused, not carried out
};

// The fate of the Nth request sent (from 1).
struct TFault {
    int Nth;
    TFate Fate;
    int Waits = 0;
};

class TLink {
public:
    // The meter: carries out a request and gives its answer (null: none).
    std::function<PFrame(const TChainRequest&)> Meter;
    // Hands an answer to the program (the chain, or the reply channel of its dialog).
    std::function<void(const TCmdHandleData&)> Deliver;
    // Runs the chain's timer out; false when none runs.
    std::function<bool()> Elapse;
    std::vector<TFault> Faults;
    std::vector<TChainRequest> Sent;
    int Now = 0;  // waits passed

    TChainSendFunc Func() {
        return [this](const QString&, const TChainRequest& ARequest) {
            pOnSend(ARequest);
            return true;
        };
    }

    // Lets the exchange run until it waits for nothing: each answer on its way is delivered when
    // it is due, and while none is, one wait passes.
    void Run() {
        for (int turn = 0; turn < 100000; ++turn) {
            if (pDeliverOne()) continue;
            if (!Elapse()) return;
            ++Now;
        }
        ADD_FAILURE() << "the exchange does not end";
    }
    // Time passes with nothing waiting until every late answer has come.
    void Settle() {
        while (!FLate.empty() || !FNow.empty()) {
            if (pDeliverOne()) continue;
            Now = FLate.front().Due;
        }
    }

private:
    struct TLate {
        int Due;
        PFrame Frame;
    };

    bool pDeliverOne() {
        for (auto it = FLate.begin(); it != FLate.end();) {
            if (it->Due > Now) break;
            FNow.push_back(std::move(it->Frame));
            it = FLate.erase(it);
        }
        if (FNow.empty()) return false;
        const PFrame f = std::move(FNow.front());
        FNow.pop_front();
        Deliver(*f);
        return true;
    }
    void pOnSend(const TChainRequest& ARequest) {
        Sent.push_back(ARequest);
        TFault fault{0, TFate::Answered};
        for (const TFault& f : Faults)
            if (f.Nth == int(Sent.size())) fault = f;
        if (fault.Fate == TFate::RequestLost) return;
        if (fault.Fate == TFate::Refused) {
            FNow.push_back(dtest::NewFrame(PACKET_REFUSED, ARequest.CmdChar));
            return;
        }
        PFrame answer = Meter(ARequest);
        if (!answer) return;
        switch (fault.Fate) {
            case TFate::AnswerLost:
                return;
            case TFate::Late: {
                const int due = Now + fault.Waits;
                auto at = FLate.begin();
                while (at != FLate.end() && at->Due <= due) ++at;
                FLate.insert(at, TLate{due, std::move(answer)});
                return;
            }
            case TFate::Doubled:
                FNow.push_back(std::make_unique<TCmdHandleData>(*answer));
                break;
            default:
                break;
        }
        FNow.push_back(std::move(answer));
    }

    std::deque<PFrame> FNow;
    std::deque<TLate> FLate;  // by due time
};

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
