// The calibration page and its password dialog reading back what the meter holds, through the
// real frame layer, dispatcher and reply channel, on a virtual clock that the page's and the
// dialog's chains run on: calibration blocks written back from files, the access password changed
// (the dialog closed at any moment while it waits), the meter's block stored to a file, against a
// meter whose answers a script loses, delays, doubles and refuses. The meter carries out what
// reaches it as it arrives and answers from what it holds then. Not drawn: an answer later than an
// answer lives, and the second of an answer sent twice to a request sent again since (nothing
// without a number tells either from the answer to a later request).
//
// What must hold, whenever a read-back ends with the meter's answer: the page's verdict on a block
// write whose outcome was not known (written, or not taken) is what the meter holds; a stored file
// is the meter's block; the password dialog's copy of the identity, once it asked the meter, is
// the identity the meter holds, byte for byte; the page's copy, once it asked after a change that
// ended without knowing, is too, and it says the change was made exactly when the meter holds
// another password than the copy had. Every run ends within a bound.
//
// Input: [flags][steps and fates...]. Flags bit 0: the meter answers a block write with the block
// (else it acknowledges it). Then bytes read as the run needs them: a step (% 4: 0 a block of 10 +
// 3 * (next byte % 121) bytes is written back from a file, 1 the password is changed, the dialog
// closed after (next byte % 16) quarter waits while it still waits (0: never), 2 the meter's block
// is stored, 3 time passes by 1 + (byte >> 2) % 16 quarter waits) and, whenever a request goes,
// its fate (fuzz_session.h, TFate; a late answer by as many quarter waits as the next byte says,
// modulo the waits an answer lives).

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "fuzz_gui.h"
#include "fuzz_scratch.h"
#include "fuzz_session.h"
#include "uCalibrationFile.h"
#include "uFormZOR8Calibration.h"
#include "uFormZOR8ModifyPassword.h"
#include "uFrameZOR8Calibration.h"
#include "uFrameZOR8CalibrationText.h"
#include "uMeterText.h"
#include "uPrompter.h"

using namespace fuzzsession;

namespace {

constexpr qint64 kQuarter = 750;  // of the chains' wait
constexpr qint64 kForever = INT64_MAX;
constexpr int kMaxSteps = 12;

bool Trace() {
    static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
    return on;
}

struct TAnswer {
    uint8_t Type = 0;
    uint8_t Cmd = 0;
    uint8_t Add = 0;
    QByteArray Payload;
    size_t Sending = 0;  // of its command, counted from 1
    bool Copy = false;   // the second of an answer sent twice
};

// The meter: its calibration block and its identity (which holds the access password).
class TMeter {
public:
    TMeter(TRig& ARig, fuzzmeter::TReader& AIn) : FRig(ARig), FIn(AIn) {}

    // The answers on their way, on the clock of the run (milliseconds).
    TWire<TAnswer> Wire;
    qint64 Now() const { return qint64(Wire.Now); }
    void Advance(qint64 ATo) { Wire.Now = std::max(Wire.Now, size_t(ATo)); }
    bool BlockReplies = false;
    QByteArray Block;
    TMeterOriginalInfo Identity{};

    QByteArray IdentityBytes() const {
        return QByteArray(reinterpret_cast<const char*>(&Identity), sizeof Identity);
    }
    QByteArray Password() const {
        const char* p = Identity.MeterPassword;
        return QByteArray(p, qsizetype(strnlen(p, sizeof Identity.MeterPassword)));
    }

    void OnSent(const TSent& S) {
        const uint8_t code = FIn.Byte();
        const uint8_t kind = code & 7;
        size_t late = 0;
        if (kind == 6) {
            const uint8_t q = FIn.Byte();
            // No later than an answer lives: one later still is taken for whatever request of
            // its command is then in flight, which no acknowledgement without a number can help.
            late = q == 255 ? TWire<TAnswer>::kAfterTheRun
                            : size_t(q % (4 * TRequestChain::kAnswerLifeWaits) * kQuarter);
        }
        if (Trace())
            std::fprintf(stderr, "%7lld sent %02X %02X, fate %02X\n", (long long)Now(), S.DataType,
                         S.CmdChar, code);
        // A request lost on its way was sent all the same: a copy of an earlier answer that comes
        // after it is one the chain cannot tell from its answer (not drawn).
        const size_t sending = ++FSendings[S.CmdChar];
        if (kind == 4) return;  // lost on its way
        TAnswer a;
        a.Cmd = S.CmdChar;
        a.Add = S.AddDataID;
        a.Sending = sending;
        if (kind == 7) {
            a.Type = PACKET_REFUSED;
        } else {
            pCarryOut(S, a);
        }
        if (kind == 5) return;  // carried out, its answer lost
        Wire.Put(late, a);
        a.Copy = true;
        if (code & 0x80) Wire.Put(late, a);
    }

    bool DeliverDue() {
        TAnswer a;
        if (!Wire.Take(a)) return false;
        // The second answer to a request sent again since: nothing without a number tells it
        // from the answer to the repeat, and the chain would count it as that (not drawn).
        if (a.Copy && FSendings[a.Cmd] > a.Sending) return true;
        if (Trace())
            std::fprintf(stderr, "%7lld answer %02X %02X (%lld bytes)\n", (long long)Now(), a.Type,
                         a.Cmd, (long long)a.Payload.size());
        FRig.Feed(a.Type, a.Cmd, a.Add, a.Payload.constData(), size_t(a.Payload.size()));
        return true;
    }
    std::optional<qint64> NextDue() const {
        const std::optional<size_t> due = Wire.NextDue();
        return due ? std::optional<qint64>(qint64(*due)) : std::nullopt;
    }

private:
    // What the meter does with S and answers now.
    void pCarryOut(const TSent& S, TAnswer& A) {
        A.Type = S.DataType == PACKET_READ ? PACKET_REPLY : PACKET_EXECUTED;
        switch (S.CmdChar) {
            case CALIBRATION_DATA:
                if (S.DataType == PACKET_WRITE) {
                    Block = S.Payload;
                    if (!BlockReplies) return;
                    A.Type = PACKET_REPLY;
                }
                A.Payload = Block;
                return;
            case ZOR_8_METER_ORIGINAL_INFO_DATA:
                A.Payload = IdentityBytes();
                return;
            case METER_PASSWORD: {
                // The field keeps 19 bytes and its zero; the acknowledgement names what it took.
                char(&field)[sizeof Identity.MeterPassword] = Identity.MeterPassword;
                std::memset(field, 0, sizeof field);
                std::memcpy(field, S.Payload.constData(),
                            std::min(sizeof field - 1, size_t(S.Payload.size())));
                A.Payload = Password();
                return;
            }
            default:
                return;
        }
    }

    TRig& FRig;
    fuzzmeter::TReader& FIn;
    std::map<uint8_t, size_t> FSendings;  // of each command so far
};

class TRun;

// Answers the page's file dialog with the file of the step, and runs the password dialog as a
// user does: types the new password, presses OK, and waits, or closes it after a while.
class TScriptedPrompter : public TPrompter {
public:
    TRun* Run = nullptr;
    QString File;
    bool Question(QWidget*, const QString&, const QString&, TPromptButtons) override {
        return true;
    }
    void Information(QWidget*, const QString&, const QString&) override {}
    void Warning(QWidget*, const QString&, const QString&) override {}
    void Error(QWidget*, const QString&, const QString&) override {}
    QString OpenFile(QWidget*, const QString&, const QString&, const QString&) override {
        return File;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
        return QString();
    }
    int ExecModal(QDialog* ADialog) override;
};

struct TCalRig {
    TCalRig()
        : Rig([] {
              fuzzgui::EnsureGuiApp("fuzz_calibration");
              return "fuzz_calibration";
          }()) {
        SetPrompter(&Prompter);
    }
    TRig Rig;
    TScriptedPrompter Prompter;
};

TCalRig& Cal() {
    static TCalRig* rig = new TCalRig;  // never destroyed: its widgets outlive the app
    return *rig;
}

class TRun {
public:
    TRun(TCalRig& ACal, fuzzmeter::TReader& AIn) : C(ACal), In(AIn), Meter(ACal.Rig, AIn) {}

    TCalRig& C;
    fuzzmeter::TReader& In;
    TMeter Meter;
    std::unique_ptr<TFormZOR8Calibration> Form;
    TFormZOR8ModifyPassword* Dialog = nullptr;
    uint8_t CloseAfter = 0;  // quarters the password dialog is left to wait (0: to its end)
    int Changes = 0;
    // The password the page's copy had when it asked the meter, if it did.
    std::optional<QByteArray> PasswordBeforeAsk;

    TRequestChain::TClockFunc Clock() {
        return [this] { return Meter.Now(); };
    }
    TFrameZOR8Calibration& Page() const { return *Form->Frame(); }

    // Everything due up to ALimit (kForever: until nothing is) happens in order; AUntil ends it
    // early. False when it did not end within the bound on events.
    bool RunUntil(qint64 ALimit, const std::function<bool()>& AUntil = {}) {
        for (int turn = 0; turn < 4096; ++turn) {
            QCoreApplication::sendPostedEvents();
            if (AUntil && AUntil()) return true;
            if (Meter.DeliverDue()) continue;
            std::optional<qint64> next = Meter.NextDue();
            TRequestChain* chain = nullptr;
            for (TRequestChain* c :
                 {static_cast<TRequestChain*>(Page().Chain()),
                  Dialog ? static_cast<TRequestChain*>(Dialog->Chain()) : nullptr})
                if (const std::optional<qint64> due = c ? c->TimerDue() : std::nullopt;
                    due && (!next || *due < *next)) {
                    next = due;
                    chain = c;
                }
            if (!next || *next > ALimit) {
                if (ALimit != kForever) Meter.Advance(ALimit);
                return true;
            }
            Meter.Advance(*next);
            if (chain) chain->ElapseTimer();
        }
        return false;
    }
    // Lets the page's run end.
    void RunPage() {
        Check(RunUntil(kForever, [this] { return !Page().Chain()->IsRunning(); }));
        Check(!Page().Chain()->IsRunning());
    }

    void WriteBlock(uint8_t ASize) {
        QByteArray block(10 + 3 * (ASize % 121), '\0');
        for (qsizetype k = 0; k < block.size(); ++k) block[k] = char(k * 7 + Changes * 13 + 1);
        ++Changes;
        C.Prompter.File = QDir::current().filePath(QStringLiteral("write.cld"));
        QString reason;
        Check(fWriteCalibrationFile(C.Prompter.File, block, reason));
        Page().BtnRestoreDefault()->click();
        RunPage();
        // The verdict of a read-back is what the meter holds.
        if (Page().Chain()->Op() == TFrameZOR8Calibration::opAskBlock &&
            Page().Chain()->State() == TChainState::Done) {
            const bool said = Form->StatusText() == calpage::PromptText(calpage::TPrompt::Written);
            Check(said == Meter.Block.startsWith(block));
        }
    }
    void StoreBlock() {
        const QString before = Page().StoredFile();
        Page().BtnStoreCal()->click();
        RunPage();
        if (Page().Chain()->Op() != TFrameZOR8Calibration::opReadBlock ||
            Page().Chain()->State() != TChainState::Done || Page().StoredFile() == before)
            return;
        QByteArray stored;
        QString error;
        Check(fReadCalibrationFile(Page().StoredFile(), stored, error));
        if (Trace())
            std::fprintf(stderr, "stored %lld bytes (%02X...), the meter holds %lld (%02X...)\n",
                         (long long)stored.size(), uint8_t(stored.isEmpty() ? 0 : stored[0]),
                         (long long)Meter.Block.size(),
                         uint8_t(Meter.Block.isEmpty() ? 0 : Meter.Block[0]));
        Check(stored == Meter.Block);
    }
    void ChangePassword(uint8_t ACloseAfter) {
        CloseAfter = ACloseAfter % 16;
        PasswordBeforeAsk.reset();
        Page().BtnNewPassword()->click();  // the dialog runs in ExecModal
        RunPage();
        if (!PasswordBeforeAsk || Page().Chain()->Op() != TFrameZOR8Calibration::opAskIdentity ||
            Page().Chain()->State() != TChainState::Done)
            return;
        // The page's copy is the identity the meter holds, and it says whether it changed.
        const TMeterOriginalInfo& copy = Page().MeterControl().MeterOriginalInfo;
        Check(std::memcmp(&copy, &Meter.Identity, sizeof copy) == 0);
        const bool made = Form->StatusText().contains(QStringLiteral("the change was made"));
        Check(made == (Meter.Password() != *PasswordBeforeAsk));
    }
    int RunDialog(TFormZOR8ModifyPassword& ADialog) {
        Dialog = &ADialog;
        ADialog.Chain()->SetClock(Clock());
        const QString old =
            MeterTextToString(ADialog.MeterControl().MeterOriginalInfo.MeterPassword);
        const QString fresh = QStringLiteral("Pw%1").arg(++Changes);
        ADialog.EditOldPwd()->setText(old);
        ADialog.EditNewPwd()->setText(fresh);
        ADialog.EditNewPwd2()->setText(fresh);
        ADialog.BtnOK()->click();
        const auto ended = [&ADialog] { return !ADialog.Chain()->IsRunning(); };
        Check(RunUntil(CloseAfter ? Meter.Now() + CloseAfter * kQuarter : kForever, ended));
        TOneRequestChain* chain = ADialog.Chain();
        if (chain->IsRunning()) {
            ADialog.reject();
        } else if (chain->State() == TChainState::Done &&
                   chain->InFlight().CmdChar == ZOR_8_METER_ORIGINAL_INFO_DATA) {
            // The dialog asked the meter: its copy is the identity the meter holds.
            const TMeterOriginalInfo& copy = ADialog.MeterControl().MeterOriginalInfo;
            Check(std::memcmp(&copy, &Meter.Identity, sizeof copy) == 0);
        }
        if (ADialog.IsLeftNotKnown())
            PasswordBeforeAsk = QByteArray(
                ADialog.MeterControl().MeterOriginalInfo.MeterPassword,
                qsizetype(strnlen(ADialog.MeterControl().MeterOriginalInfo.MeterPassword, 20)));
        Dialog = nullptr;
        return ADialog.result();
    }
};

int TScriptedPrompter::ExecModal(QDialog* ADialog) {
    auto* dialog = qobject_cast<TFormZOR8ModifyPassword*>(ADialog);
    if (!dialog || !Run) return QDialog::Rejected;
    return Run->RunDialog(*dialog);
}

TMeterControl CalMeter(TRig& ARig, const TMeterOriginalInfo& AIdentity) {
    TMeterControl mc = NewMeter(ARig.ID, METER_RUN_STATE_READY, 0, 0);
    mc.MeterOriginalInfo = AIdentity;
    return mc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TCalRig& cal = Cal();
    const fuzzframe::TInScratch inScratch;
    QDir(CalibrationDirName()).removeRecursively();
    fuzzmeter::TReader in(AData, ASize);
    const uint8_t flags = in.Byte();
    gSystemRunData.LanguageID = 2;  // the verdicts are read in English

    TRun run(cal, in);
    run.Meter.BlockReplies = (flags & 1) != 0;
    TMeterOriginalInfo& identity = run.Meter.Identity;
    identity.ChannelNumber = 8;
    std::memcpy(identity.MeterSN, "CAL0001", 7);
    std::memcpy(identity.MeterPassword, "807162", 6);
    identity.PackagingForms = 77;
    run.Meter.Block = QByteArray(372, '\x5A');
    const TMeterControl meter = CalMeter(cal.Rig, identity);
    cal.Rig.Open(meter, [&run](const TSent& S) { run.Meter.OnSent(S); });
    cal.Prompter.Run = &run;
    run.Form = std::make_unique<TFormZOR8Calibration>(nullptr, meter, &cal.Rig.Bll.ReplyChannel());
    run.Form->pSetSendFunc(fCommHandleSender(&cal.Rig.Handle));
    run.Page().Chain()->SetClock(run.Clock());
    run.Form->pInit();

    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        // A user acts after what came in the same instant (the second of an answer sent twice).
        Check(run.RunUntil(run.Meter.Now()));
        const uint8_t a = in.Byte();
        if (Trace()) std::fprintf(stderr, "%7lld step %u\n", (long long)run.Meter.Now(), a % 4);
        switch (a % 4) {
            case 0:
                run.WriteBlock(in.Byte());
                break;
            case 1:
                run.ChangePassword(in.Byte());
                break;
            case 2:
                run.StoreBlock();
                break;
            default:
                Check(run.RunUntil(run.Meter.Now() + (1 + (a >> 2) % 16) * kQuarter));
                break;
        }
    }
    // Whatever is still on its way comes; nothing waits forever.
    run.Meter.Wire.Release();
    Check(run.RunUntil(kForever));
    run.Form->reject();
    run.Form.reset();
    cal.Prompter.Run = nullptr;
    cal.Rig.Close();
    return 0;
}
