// The notices of the host's state (0x2E) to one meter, wired as the program wires them: the
// meter's session owns the gate; the first check's ready notice, the Setup dialog's "configuring"
// as it opens and its "ready" once it has closed (after the sets it left waiting, by the dialog's
// close-wait), and the exit notice all go through it, through the real frame layer, dispatcher,
// session and dialog, the answers back through the reply channel. A meter whose answers a script
// loses, delays, doubles and refuses answers every notice with the state it took; time is a
// virtual clock that the gate and every chain run on, and it passes only as far as the next thing
// due.
//
// What must hold: a notice goes only when every notice before it had an answer echoing its state
// (an answer frees one notice of its own state, never another), or went a whole wait of its sender
// ago (the first check's interval for its own repeats, else the dialog's time-out); the exit notice
// goes over one still owed only when the gate was not free after the exit's whole wait. Nothing
// waits forever: once the script ends, the meter answers everything, and within a bound the gate
// is free, every chain has ended, a dialog still open has told the meter it configures, and the
// dialog's close-wait is gone. The meter leaving closes the dialog and ends every wait.
//
// Input: [flags][steps and fates...]. Flags bit 0: the meter's time zone differs from the PC's
// (the check sets it first); bit 1: the meter records at high speed (nothing to append). Then
// bytes read as the run needs them: a step (% 8: 0-2 time passes by 1 + (byte >> 3) % 16 quarter
// waits, 3 a Setup dialog opens, 4 it closes, 5 a whole wait passes, 6 the program exits, 7 the
// meter leaves), and, whenever a request goes, its fate (fuzz_session.h, TFate; a late answer by
// as many quarter waits as the next byte says). The first check starts at once; once the bytes
// run out every request is answered at once.

#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "fuzz_gui.h"
#include "fuzz_scratch.h"
#include "fuzz_session.h"
#include "uAppStateGate.h"
#include "uCommonFunc.h"
#include "uFormZOR8Setup.h"
#include "uMeterFirstCheck.h"
#include "uRecordingAppendChain.h"
#include "uSDFileDef.h"

using namespace fuzzsession;

namespace {

constexpr int32_t kPCBias = -28800;
// A wait of the first check; the dialog's chains and the gate wait three.
constexpr qint64 kWait = TMeterFirstCheck::INTERVAL_MS;
constexpr qint64 kQuarter = kWait / 4;
constexpr qint64 kForever = INT64_MAX;
constexpr int kMaxSteps = 32;

// FUZZ_TRACE=1 prints what went, what came back and each step.
bool Trace() {
    static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
    return on;
}

// An answer on its way.
struct TAnswer {
    uint8_t Type = 0;
    uint8_t Cmd = 0;
    uint8_t Add = 0;
    QByteArray Payload;
    int Notice = -1;  // the notice it answers (index into the notices sent), else -1
};

// A notice as it went: its state, when, and how long its sender waits for its answer.
struct TNotice {
    uint8_t State = 0;
    qint64 SentAt = 0;
    qint64 Wait = 0;
    bool Answered = false;
};

class TMeter {
public:
    TMeter(TRig& ARig, fuzzmeter::TReader& AIn) : FRig(ARig), FIn(AIn) {}

    // The answers on their way, on the clock of the run (milliseconds).
    TWire<TAnswer> Wire;
    qint64 Now() const { return qint64(Wire.Now); }
    void Advance(qint64 ATo) { Wire.Now = std::max(Wire.Now, size_t(ATo)); }
    std::vector<TNotice> Notices;
    // The sender of a notice going now waits this long for its answer.
    std::function<qint64(uint8_t AState)> WaitOf;
    bool ExitOverOwed = false;  // the exit goes though the gate was not free after its wait
    bool Exited = false;

    void OnSent(const TSent& S) {
        // The position of a recording: not the gate's.
        if (S.CmdChar == CMD_CHAR_GPS_DATA) return;
        if (S.CmdChar == PUSH_APP_STATE) pNoteNotice(S);
        const uint8_t code = FIn.Byte();
        const uint8_t kind = code & 7;
        const bool twice = (code & 0x80) != 0;
        size_t late = 0;
        if (kind == 6) {
            const uint8_t q = FIn.Byte();
            late = q == 255 ? TWire<TAnswer>::kAfterTheRun : size_t(q * kQuarter);
        }
        if (Trace())
            std::fprintf(stderr, "%6lld sent %02X %u, fate %02X\n", (long long)Now(), S.CmdChar,
                         S.AddDataID, code);
        if (kind == 4 || kind == 5) return;  // lost on its way, or its answer lost
        TAnswer a;
        a.Cmd = S.CmdChar;
        a.Add = S.AddDataID;
        if (S.CmdChar == PUSH_APP_STATE) a.Notice = int(Notices.size()) - 1;
        if (kind == 7) {
            a.Type = PACKET_REFUSED;
        } else if (S.CmdChar == PUSH_APP_STATE) {
            a.Type = PACKET_EXECUTED;
        } else if (S.CmdChar == CMD_CHAR_ZOR_UTC_DATA) {
            a.Type = PACKET_REPLY;  // the time zone read back
            a.Payload = S.Payload;
        } else if (S.CmdChar == SD_BASE_DATA && S.AddDataID == 1) {
            TSDGetSpaceResult space{};
            space.TotleBytes = 1u << 30;
            space.FreeBytes = 1u << 29;
            a.Type = PACKET_REPLY;
            a.Payload = QByteArray(reinterpret_cast<const char*>(&space), sizeof space);
        } else {
            a.Type = PACKET_REFUSED;  // nothing else is the gate's: not simulated
        }
        Wire.Put(late, a);
        if (twice) Wire.Put(late, a);
    }

    // The next answer due by now, to the program; false when none is.
    bool DeliverDue() {
        TAnswer a;
        if (!Wire.Take(a)) return false;
        if (Trace())
            std::fprintf(stderr, "%6lld answer %02X %02X %u\n", (long long)Now(), a.Type, a.Cmd,
                         a.Add);
        if (a.Notice >= 0) pAnswered(size_t(a.Notice));
        FRig.Feed(a.Type, a.Cmd, a.Add, a.Payload.constData(), size_t(a.Payload.size()));
        return true;
    }
    // When the next answer on its way is due (those that come only after the run excepted).
    std::optional<qint64> NextDue() const {
        const std::optional<size_t> due = Wire.NextDue();
        return due ? std::optional<qint64>(qint64(*due)) : std::nullopt;
    }

private:
    void pNoteNotice(const TSent& S) {
        const uint8_t state = S.AddDataID;
        Check(S.DataType == PACKET_WRITE && S.Payload.isEmpty());
        Check(state == APP_STATE_READY || state == APP_STATE_CONFIGURING ||
              state == APP_STATE_EXIT);
        // The program's last word is its last notice.
        Check(!Exited);
        // One notice at a time: every one before was answered or went a whole wait ago.
        const bool forced = state == APP_STATE_EXIT && ExitOverOwed;
        for (const TNotice& n : Notices)
            if (!n.Answered && Now() - n.SentAt < n.Wait && !forced) {
                if (Trace())
                    std::fprintf(stderr, "notice %u at %lld over notice %u of %lld\n", state,
                                 (long long)Now(), n.State, (long long)n.SentAt);
                Check(false);
            }
        Notices.push_back({state, Now(), WaitOf(state), false});
        if (state == APP_STATE_EXIT) Exited = true;
    }
    // The answer of notice AOwner came. It frees that notice while it is still waited for; the
    // program cannot tell it from the answer of another notice of the same state, so otherwise it
    // may free the oldest of those still waited for.
    void pAnswered(size_t AOwner) {
        const auto waited = [this](const TNotice& N) { return Now() - N.SentAt < N.Wait; };
        TNotice& owner = Notices[AOwner];
        if (!owner.Answered && waited(owner)) {
            owner.Answered = true;
            return;
        }
        owner.Answered = true;
        for (TNotice& n : Notices)
            if (!n.Answered && n.State == owner.State && waited(n)) {
                n.Answered = true;
                return;
            }
    }

    TRig& FRig;
    fuzzmeter::TReader& FIn;
};

struct TGateRig {
    TGateRig()
        : Rig([] {
              fuzzgui::EnsureGuiApp("fuzz_appstategate");
              return "fuzz_appstategate";
          }()) {}
    TRig Rig;
    QWidget Host;  // the page the dialogs open over; a dialog's close-wait outlives it here
};

TGateRig& Gate() {
    static TGateRig* rig = new TGateRig;  // never destroyed: its widgets outlive the app
    return *rig;
}

// One input's run: the session, its gate, the dialog open now, the meter and the clock.
class TRun {
public:
    TRun(TGateRig& AGate, fuzzmeter::TReader& AIn) : G(AGate), Meter(AGate.Rig, AIn) {}

    TGateRig& G;
    TMeter Meter;
    QPointer<TMeterSession> Session;
    std::unique_ptr<TFormZOR8Setup> Dialog;
    size_t DialogNotices = 0;  // notices sent before the dialog open now opened
    bool Left = false;

    TAppStateGate* GateOf() const { return Session ? Session->AppStateGate() : nullptr; }
    TRequestChain::TClockFunc Clock() {
        return [this] { return Meter.Now(); };
    }

    // The chains whose timers run: the session's and every dialog's (its close-wait's too).
    std::vector<TRequestChain*> Chains() const {
        std::vector<TRequestChain*> out;
        if (Session) {
            out.push_back(Session->FirstCheck());
            out.push_back(Session->AppendChain());
        }
        for (TRequestChain* c : G.Host.findChildren<TRequestChain*>()) out.push_back(c);
        return out;
    }

    // Lets everything due up to ALimit (kForever: until nothing is) happen in order: answers on
    // their way, the chains' time-outs and the gate's wait for answers still owed; AUntil ends it
    // early. False when it did not end within the bound on events.
    bool RunUntil(qint64 ALimit, const std::function<bool()>& AUntil = {}) {
        for (int turn = 0; turn < 4096; ++turn) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (AUntil && AUntil()) return true;
            if (Meter.DeliverDue()) continue;
            std::optional<qint64> next = Meter.NextDue();
            TRequestChain* chain = nullptr;
            for (TRequestChain* c : Chains())
                if (const std::optional<qint64> due = c->TimerDue();
                    due && (!next || *due < *next)) {
                    next = due;
                    chain = c;
                }
            TAppStateGate* gate = GateOf();
            bool drain = false;
            if (const std::optional<qint64> due = gate ? gate->DrainDue() : std::nullopt;
                due && (!next || *due < *next)) {
                next = due;
                chain = nullptr;
                drain = true;
            }
            if (!next || *next > ALimit) {
                // Nothing more is due by then; until quiet, time stands where the last thing was.
                if (ALimit != kForever) Meter.Advance(ALimit);
                return true;
            }
            Meter.Advance(*next);
            if (chain) chain->ElapseTimer();
            if (drain) gate->ElapseDrain();
        }
        return false;
    }

    void OpenDialog() {
        TAppStateGate* gate = GateOf();
        TMeterControl record;
        if (Dialog || !gate || !G.Rig.List.TryGetValue(G.Rig.ID, record)) return;
        DialogNotices = Meter.Notices.size();
        Dialog = std::make_unique<TFormZOR8Setup>(&G.Host, record, &G.Rig.Bll.ReplyChannel());
        for (TRequestChain* c : Dialog->findChildren<TRequestChain*>()) c->SetClock(Clock());
        Dialog->SetAppStateGate(gate);
        Dialog->SetSendFunc(gate->fCounting(fCommHandleSender(&G.Rig.Handle)));
        Dialog->FCurrentRecord = [this](TMeterControl& AMeter) {
            return G.Rig.List.TryGetValue(G.Rig.ID, AMeter);
        };
        Dialog->pInit();
        Dialog->pSetMeterControl(record);
    }
    void CloseDialog() {
        if (!Dialog) return;
        Dialog->reject();
        Dialog.reset();
    }
    // The program exits: the exit notice goes once the gate is free, or after its whole wait.
    void Exit() {
        if (!Session) return;
        CloseDialog();
        TAppStateGate* gate = GateOf();
        Check(RunUntil(Meter.Now() + Session->FExitWaitMs, [gate] { return gate->IsFree(); }));
        Meter.ExitOverOwed = !gate->IsFree();
        if (Trace()) std::fprintf(stderr, "exit, the gate %s\n", gate->IsFree() ? "free" : "owed");
        Session->FExitWaitMs = 0;  // waited above, on the virtual clock
        Session->pExit();
    }
    // The meter leaves: its dialog is told and closes, its session goes.
    void Leave() {
        if (Dialog) {
            TMeterDialog::pCloseDialogsOf(G.Rig.ID, QStringLiteral("unplugged"));
            Dialog.reset();
        }
        G.Rig.Close();
        Left = true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TGateRig& g = Gate();
    const fuzzframe::TInScratch inScratch;
    fuzzmeter::TReader in(AData, ASize);
    const uint8_t flags = in.Byte();
    gTimeZoneBias = kPCBias;
    const int32_t bias = (flags & 1) ? kPCBias + 3600 : kPCBias;
    const uint8_t sub = (flags & 2) ? METER_SUB_STATE_HIGH_SPEED : 0;

    TRun run(g, in);
    run.Meter.WaitOf = [&run](uint8_t AState) {
        // The first check repeats its ready notice at each of its own waits.
        const TMeterFirstCheck* check = run.Session ? run.Session->FirstCheck() : nullptr;
        if (AState == APP_STATE_READY && check && check->IsRunning()) return kWait;
        return qint64(run.GateOf()->FDrainMs);
    };
    run.Session = g.Rig.Open(
        NewMeter(g.Rig.ID, sub ? METER_RUN_STATE_ACQUIRING : METER_RUN_STATE_READY, sub, bias),
        [&run](const TSent& S) { run.Meter.OnSent(S); });
    run.GateOf()->SetClock(run.Clock());
    run.Session->AppendChain()->SetClock(run.Clock());
    run.Session->pFirstCheck();

    bool ended = false;
    for (int step = 0; step < kMaxSteps && !in.Empty() && !ended; ++step) {
        // A user acts after what came in the same instant (the second of an answer sent twice).
        Check(run.RunUntil(run.Meter.Now()));
        const uint8_t a = in.Byte();
        if (Trace()) std::fprintf(stderr, "%6lld step %u\n", (long long)run.Meter.Now(), a % 8);
        switch (a % 8) {
            case 3:
                run.OpenDialog();
                break;
            case 4:
                run.CloseDialog();
                break;
            case 5:
                Check(run.RunUntil(run.Meter.Now() + run.GateOf()->FDrainMs));
                break;
            case 6:
                run.Exit();
                ended = true;
                break;
            case 7:
                run.Leave();
                ended = true;
                break;
            default:
                Check(run.RunUntil(run.Meter.Now() + (1 + (a >> 3) % 16) * kQuarter));
                break;
        }
    }

    // The meter now answers everything: nothing waits forever.
    run.Meter.Wire.Release();
    if (!ended) {
        Check(run.RunUntil(kForever));
        // A dialog still open has told the meter that the PC configures it.
        if (run.Dialog) {
            bool told = false;
            for (size_t k = run.DialogNotices; k < run.Meter.Notices.size(); ++k)
                told = told || run.Meter.Notices[k].State == APP_STATE_CONFIGURING;
            Check(told);
        }
        run.CloseDialog();
        Check(run.RunUntil(kForever));
        Check(run.GateOf()->IsFree());
        for (TRequestChain* c : run.Chains()) Check(!c->IsRunning());
        run.Exit();
    }
    Check(run.RunUntil(run.Meter.Now() + 3 * kWait));
    if (!run.Left) run.Leave();
    Check(run.RunUntil(kForever));
    // Every wait ended with the session: nothing of a dialog is left over its page.
    for (QObject* o : g.Host.children()) Check(o->isWidgetType());
    return 0;
}
