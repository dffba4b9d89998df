// The first check of a newly added meter, through the frame layer, the dispatcher and the meter's
// session, against a meter whose answers a script loses, delays, doubles or refuses, and which may
// start or end a recording meanwhile.
//
// What must hold: the check ends within MAX_REPEATS + 2 waits. It sends the time zone (0x2C) at
// most once, first, and only when the meter's differs from the PC's, with the PC's bias; besides
// that only ready pushes (0x2E 0), at most MAX_REPEATS + 1, and never one while an earlier 0x2E is
// unanswered and no whole wait has passed since it went: one 0x2E at a time. Once it has ended the
// session sends nothing but the append's description request and a GPS read, whatever answers
// come later, and a second first check sends nothing. When it ends other than by giving up, a
// meter recording at normal speed has its recording taken (the append asked for, or a live file
// of its name open), and no append is asked of a meter at rest, at high speed or in a sub-state of
// no meaning.
//
// Input: [flags][script...]. Flags bit 0: the meter's time zone differs from the PC's; bits 1-2:
// the meter at rest, recording at normal speed, at high speed, or in a sub-state of no meaning.
// The script (fuzz_session.h, TFate) says what becomes of each request of the check; bit 6 of a
// request's byte: the meter starts a recording first (at normal speed), or ends the one it runs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_scratch.h"
#include "fuzz_session.h"
#include "uCommonFunc.h"
#include "uMeterFirstCheck.h"
#include "uMeterText.h"

using namespace fuzzsession;

namespace {

constexpr int32_t kPCBias = -28800;
constexpr size_t kMaxWaits = size_t(TMeterFirstCheck::MAX_REPEATS) + 2;

struct TAnswer {
    uint8_t Type = 0;
    uint8_t Cmd = 0;
    uint8_t Add = 0;
    QByteArray Payload;
    int Push = -1;  // the 0x2E it answers (index into the pushes sent), else -1
};

// The meter: carries out what reaches it, at once, and answers as the script says.
class TMeter {
public:
    TMeter(TRig& ARig, const uint8_t* AScript, size_t ASize, uint8_t ASubState, int32_t ABias)
        : FRig(ARig), FScript(AScript, ASize) {
        Recording = ASubState != 0;
        SubState = ASubState;
        Bias = ABias;
        std::memcpy(FileName, "23010203040501", 14);
        Heard.Recording = Recording;
        Heard.SubState = SubState;
        std::memcpy(Heard.FileName, FileName, sizeof FileName);
    }

    bool Recording = false;
    uint8_t SubState = 0;
    int32_t Bias = 0;
    char FileName[15] = {};
    // What the program was told of the recording so far: the start and stop pushes delivered.
    struct {
        bool Recording = false;
        uint8_t SubState = 0;
        char FileName[15] = {};
    } Heard;
    TWire<TAnswer> Wire;

    struct TPush {
        size_t SentAt = 0;  // waits passed when it went
        bool Answered = false;
    };
    std::vector<TPush> Pushes;  // the 0x2E sent, in order
    const TMeterFirstCheck* FirstCheck = nullptr;

    void OnSent(const TSent& S) {
        const size_t index = FRig.Sent.size() - 1;
        if (S.CmdChar == PUSH_APP_STATE) {
            // One 0x2E at a time: every earlier one was answered, or a whole wait has passed
            // since it went.
            for (const TPush& p : Pushes) Check(p.Answered || p.SentAt < Wire.Now);
            Pushes.push_back({Wire.Now, false});
        }
        // The position of a recording that starts, at any time.
        if (S.CmdChar == CMD_CHAR_GPS_DATA && S.DataType == PACKET_READ) return;
        if (!FirstCheck || !FirstCheck->IsRunning()) {
            // After the check: only the append's first request.
            Check(S.CmdChar == CMD_CHAR_ZOR8_ADDTO_REAL_DATA && S.DataType == PACKET_READ &&
                  S.AddDataID == ADDTO_TYPE_SD_FILE_INFO);
            return;
        }
        // The check's own requests.
        if (S.CmdChar == CMD_CHAR_ZOR_UTC_DATA) {
            Check(index == 0 && Bias != kPCBias && S.DataType == PACKET_WRITE);
            Check(S.Payload.size() == qsizetype(sizeof(TMeterUTCData)));
            TMeterUTCData utc;
            std::memcpy(&utc, S.Payload.constData(), sizeof utc);
            Check(utc.BiasSeconds == kPCBias);
        } else {
            Check(S.CmdChar == PUSH_APP_STATE && S.DataType == PACKET_WRITE &&
                  S.AddDataID == APP_STATE_READY && S.Payload.isEmpty());
            Check(Pushes.size() <= size_t(TMeterFirstCheck::MAX_REPEATS) + 1);
        }
        const TFate fate = FScript.Next();
        if (fate.Flags & 0x40) pToggleRecording();
        if (fate.Kind == TFate::Lost) return;
        TAnswer a;
        a.Cmd = S.CmdChar;
        a.Add = S.AddDataID;
        a.Push = S.CmdChar == PUSH_APP_STATE ? int(Pushes.size()) - 1 : -1;
        if (fate.Kind == TFate::Refused) {
            a.Type = PACKET_REFUSED;
        } else if (S.CmdChar == CMD_CHAR_ZOR_UTC_DATA) {
            TMeterUTCData utc;
            std::memcpy(&utc, S.Payload.constData(), sizeof utc);
            Bias = utc.BiasSeconds;
            // The time zone read back.
            a.Type = PACKET_REPLY;
            a.Payload = S.Payload;
        } else {
            a.Type = PACKET_EXECUTED;
        }
        if (fate.Kind == TFate::AnswerLost) return;
        const size_t waits = fate.Kind == TFate::Late ? fate.Waits : 0;
        Wire.Put(waits, a);
        if (fate.Twice) Wire.Put(waits, a);
    }

    // The next answer due, to the program; false when none is.
    bool DeliverOne() {
        TAnswer a;
        if (!Wire.Take(a)) return false;
        if (a.Push >= 0) Pushes[size_t(a.Push)].Answered = true;
        if (a.Cmd == ZOR8_START_REAL_DATA || a.Cmd == ZOR8_STOP_REAL_DATA) {
            Heard.Recording = a.Cmd == ZOR8_START_REAL_DATA;
            Heard.SubState = Heard.Recording ? METER_SUB_STATE_NORMAL : 0;
            TMeterStartData start{};
            std::memcpy(&start, a.Payload.constData(),
                        std::min(sizeof start, size_t(a.Payload.size())));
            if (Heard.Recording) std::memcpy(Heard.FileName, start.FileName, sizeof Heard.FileName);
        }
        FRig.Feed(a.Type, a.Cmd, a.Add, a.Payload.constData(), size_t(a.Payload.size()));
        return true;
    }

private:
    void pToggleRecording() {
        if (!Recording) {
            Recording = true;
            SubState = METER_SUB_STATE_NORMAL;
            FileName[13] = char('1' + (FileName[13] - '0') % 8);  // a recording of its own name
            TMeterStartData start{};
            start.MeterState = METER_RUN_STATE_ACQUIRING;
            start.MeterSubState = METER_SUB_STATE_NORMAL;
            start.FileCreateTypeID = 1;
            std::memcpy(start.FileName, FileName, sizeof start.FileName);
            Wire.Put(0, {PACKET_PUSH, ZOR8_START_REAL_DATA, 0,
                         QByteArray(reinterpret_cast<const char*>(&start), sizeof start), -1});
            return;
        }
        Recording = false;
        SubState = 0;
        TMeterStopData stop{};
        stop.MeterState = METER_RUN_STATE_READY;
        stop.FileEndTypeID = 1;
        std::memcpy(stop.FileName, FileName, sizeof stop.FileName);
        Wire.Put(0, {PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0,
                     QByteArray(reinterpret_cast<const char*>(&stop), sizeof stop), -1});
    }

    TRig& FRig;
    TScript FScript;
};

TRig& Rig() {
    static TRig rig("fuzz_firstcheck");
    return rig;
}

const uint8_t kSubStates[4] = {0, METER_SUB_STATE_NORMAL, METER_SUB_STATE_HIGH_SPEED, 7};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRig& rig = Rig();
    // A recording the meter starts opens its file, written under Data/ when it is saved.
    const fuzzframe::TInScratch inScratch;
    const uint8_t flags = ASize > 0 ? AData[0] : 0;
    gTimeZoneBias = kPCBias;
    const int32_t bias = (flags & 1) ? kPCBias + 3600 : kPCBias;
    const uint8_t sub = kSubStates[(flags >> 1) & 3];
    TMeter meter(rig, AData + (ASize > 0), ASize - (ASize > 0), sub, bias);
    TMeterSession* session = rig.Open(
        NewMeter(rig.ID, sub ? METER_RUN_STATE_ACQUIRING : METER_RUN_STATE_READY, sub, bias),
        [&meter](const TSent& S) { meter.OnSent(S); });
    TMeterFirstCheck* check = session->FirstCheck();
    meter.FirstCheck = check;

    session->pFirstCheck();
    size_t waits = 0;
    for (size_t turn = 0; check->IsRunning(); ++turn) {
        Check(turn < 64 * kMaxWaits);
        if (meter.DeliverOne()) continue;
        // A wait passes: what the check sends now goes at its end. Running, yet waiting for
        // nothing, it would never end.
        ++meter.Wire.Now;
        Check(check->ElapseTimer());
        Check(++waits <= kMaxWaits);
    }
    const TMeterFirstCheck::TOutcome outcome = check->Outcome();
    Check(outcome != TMeterFirstCheck::TOutcome::Running && session->FirstCheckStep() == 0);
    // The recording the program knew the meter to run at normal speed when the check ended is
    // taken, by the append or live; no append is asked of a meter it knew not to record so.
    if (outcome != TMeterFirstCheck::TOutcome::GaveUp) {
        bool appendAsked = false;
        for (const TSent& s : rig.Sent)
            appendAsked = appendAsked || s.CmdChar == CMD_CHAR_ZOR8_ADDTO_REAL_DATA;
        const bool normal = meter.Heard.Recording && meter.Heard.SubState == METER_SUB_STATE_NORMAL;
        if (normal)
            Check(appendAsked ||
                  (session->fIsRecording() &&
                   session->CurrentFileName() == MeterTextToString(meter.Heard.FileName)));
        else
            Check(!appendAsked);
    }

    // Whatever comes late changes nothing of the check, and it does not run again.
    meter.Wire.Flush();
    while (meter.DeliverOne()) {
    }
    session->pFirstCheck();
    Check(check->Outcome() == outcome && !check->IsRunning());
    rig.Close();
    return 0;
}
