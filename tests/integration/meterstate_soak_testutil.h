#pragma once
// The meter-state soak: the real program in the test process against one simulated meter
// (zor8-sim --strict) that takes one generated state after the other (load-state, then
// push-alive 2, after which the program reads the meter again), driven through the real setup
// dialog as a user drives it. After each write the meter's whole state is dumped and compared
// with what it held before, block by block and field by field:
//
// (a) Enter on every page (and "Save To Meter" of the templets and of the library), nothing
//     changed, leaves every byte as it was;
// (b) one change drawn from the user actions the pages offer reaches only the fields it names
//     (the field itself and what a rule the dialog shows as part of the change derives from it),
//     and the field holds what the user typed once the meter took it;
// (c) a second setup after (b), and after a write stopped by the meter at a drawn step (refused,
//     not answered, stored with its answer lost or late, or the dialog closed while it waited),
//     changes nothing more;
// (d) the status line's claim agrees with the meter: a block it says the meter took holds what
//     was sent, a block it says was not sent (or was refused) is unchanged, and no block changes
//     that the write did not send.
//
// A state's findings are collected, not asserted, so that the shrinker can run a state again
// and again; the test turns them into failures with the state file left behind and the line that
// replays it.

#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "inprocess_testutil.h"
#include "meterstate_gen_testutil.h"
#include "simstate_testutil.h"
#include "uFormZOR8Setup.h"

namespace soak {

using namespace e2etest;
using namespace inproc;

#if defined(ZOR8_SANITIZED)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// How long the dialog waits for an answer while the meter stops a write (the simulator answers
// a write within a few milliseconds): short, so that a set left unanswered stops the write soon.
inline constexpr int kAnswerMs = kSanitized ? 2500 : 600;

// A field the meter must hold once the block that carries it was taken.
struct TExpect {
    uint8_t Cmd = 0;
    size_t Offset = 0;
    QByteArray Bytes;
    std::string Field;
};

// What a user action did on the open dialog.
struct TChange {
    std::string What;  // "typed 12.5 as channel 3's upper alarm limit"
    // The button that writes it (pressed by the soak); null when the action wrote by itself,
    // and then Status gives what its page says of the write once it ended.
    QPushButton* Enter = nullptr;
    // The fields the change may reach: the field itself and what the dialog derives from it.
    std::function<bool(const std::string& AField)> Allowed;
    std::vector<TExpect> Expect;
    std::function<QString()> Status = {};
};

// The block a field name of DiffStates belongs to: "A6 ch3.X" -> 0xA6, "2D SampleRate" -> 0x2D,
// "4B OrgName" -> 0x4B, "65@12" -> 0x65.
inline uint8_t BlockOf(const std::string& AField) {
    return uint8_t(std::stoul(AField.substr(0, 2), nullptr, 16));
}

// The fields named, and every field of a record named ("A6 ch3" reaches "A6 ch3.RangeCode").
inline std::function<bool(const std::string&)> Fields(std::vector<std::string> ANames) {
    return [ANames](const std::string& AField) {
        for (const std::string& n : ANames)
            if (AField == n || AField.rfind(n + ".", 0) == 0) return true;
        return false;
    };
}

// The words a write's status is read by, in each of the program's three languages.
struct TClaimWords {
    const char* Took;       // every setting of the write taken
    const char* None;       // nothing to write
    const char* WentOn;     // refused, the write going on without it
    const char* Written;    // the blocks taken of a write cut short
    const char* NotSent;    // the blocks not sent
    const char* ShortHead;  // nothing written: the meter sent a block short
    const char* ShortNote;  // a note: the meter sent a block short when it was read
    const char* Refused;    // in a stop sentence
    const char* NotKnown;   // in a stop sentence
    const char* Closed;     // the dialog closed while a set waited
};

inline const std::vector<TClaimWords>& ClaimWords() {
    static const std::vector<TClaimWords> w = {
        {"The meter took every setting of this write: ",
         "Nothing was written: the meter holds every setting as shown",
         "the write went on without it",
         "Written: ", "Not sent: ", "Nothing was written: when it was read",
         "When it was read, the meter sent only", "refused", "not known", "dialog closed"},
        {"仪表已接受本次写入的全部设置: ", "没有需要写入的内容:仪表已保存所示的全部设置",
         "其余设置照常写入", "已写入: ", "未发送: ", "没有写入:读取时", "读取时仪表只发送了",
         "拒绝", "不知道", "对话框关闭"},
        {"L'appareil a pris tous les réglages de cette écriture : ",
         "Rien n'a été écrit : l'appareil tient déjà tous les réglages",
         "l'écriture a continué sans", "Écrit : ", "Non envoyé : ",
         "Rien n'a été écrit : à la lecture", "À la lecture, l'appareil n'a envoyé que", "refusé",
         "On ne sait pas", "La fenêtre s'est fermée"},
    };
    return w;
}

// AText holds the words AWords picks, in any of the three languages.
inline bool Says(const QString& AText, const char* TClaimWords::*AWords, bool AAtStart = false) {
    for (const TClaimWords& w : ClaimWords()) {
        const QString words = QString::fromUtf8(w.*AWords);
        if (AAtStart ? AText.startsWith(words) : AText.contains(words)) return true;
    }
    return false;
}

// What the status line says the meter took.
struct TClaim {
    bool Complete = false;  // every block the write had to send was taken (or none was due)
    std::set<uint8_t> Taken, NotSent;
    std::set<uint8_t> RefusedGoingOn;  // refused, the write going on without them
    // Not written because the meter sent them short (as they are read: 2A for the interval).
    std::set<uint8_t> Short;
    uint8_t Stopped = 0;
    QString StopSentence;
    // The meter refused the block that stopped the write, so it holds it as before (a block
    // whose outcome the status calls not known may hold either).
    bool Refused() const {
        return Says(StopSentence, &TClaimWords::Refused) &&
               !Says(StopSentence, &TClaimWords::NotKnown);
    }
};

// Reads the status of a write (fWriteReportText) in any of the program's languages.
inline TClaim ReadClaim(const QString& AStatus) {
    static const QRegularExpression code(QStringLiteral("\\(0x([0-9A-F]{2})\\)"));
    static const QRegularExpression sentenceEnd(QStringLiteral("(?<=[.。])\\s*"));
    auto codes = [](const QString& AText) {
        std::set<uint8_t> out;
        for (auto it = code.globalMatch(AText); it.hasNext();)
            out.insert(uint8_t(it.next().captured(1).toUInt(nullptr, 16)));
        return out;
    };
    using W = TClaimWords;
    TClaim c;
    for (const QString& s : AStatus.split(sentenceEnd, Qt::SkipEmptyParts)) {
        if (Says(s, &W::ShortNote, true)) continue;  // a note, not a claim
        if (Says(s, &W::ShortHead, true)) {
            const std::set<uint8_t> b = codes(s);
            c.Short.insert(b.begin(), b.end());
        } else if (Says(s, &W::Took, true)) {
            c.Complete = true;
            c.Taken = codes(s);
        } else if (Says(s, &W::None, true)) {
            c.Complete = true;
        } else if (Says(s, &W::WentOn)) {
            const std::set<uint8_t> r = codes(s);
            c.RefusedGoingOn.insert(r.begin(), r.end());
        } else if (Says(s, &W::Written, true)) {
            c.Taken = codes(s);
        } else if (Says(s, &W::NotSent, true)) {
            c.NotSent = codes(s);
        } else if (!c.Stopped && !codes(s).empty()) {
            c.Stopped = *codes(s).begin();
            c.StopSentence = s;
        }
    }
    return c;
}

// The fields of ADiff less the entries of a table beyond its count in both A and B.
inline std::set<std::string> WithinCounts(std::set<std::string> ADiff, const TMeterControl& A,
                                          const TMeterControl& B) {
    const struct {
        const char* Entry;  // "A7 t"
        size_t CountA, CountB;
    } tables[] = {
        {"A7 t", ClampedValidTempletNum(A.ZOR8ArraySensorTempletData),
         ClampedValidTempletNum(B.ZOR8ArraySensorTempletData)},
        {"A8 m", ClampedModelLibNum(A.SensorModelLibSumData),
         ClampedModelLibNum(B.SensorModelLibSumData)},
        {"AA s", ClampedParamNumber(A.SensorCalParamSum), ClampedParamNumber(B.SensorCalParamSum)},
        {"AB type", ClampedSensorTypeNum(A.SensorTypeSumData),
         ClampedSensorTypeNum(B.SensorTypeSumData)}};
    for (const auto& t : tables)
        std::erase_if(ADiff, [&](const std::string& AField) {
            return AField.rfind(t.Entry, 0) == 0 &&
                   std::stoul(AField.substr(std::strlen(t.Entry))) > std::max(t.CountA, t.CountB);
        });
    return ADiff;
}

// The fields that differ between two dumps, the entries of a table beyond its count in both
// left out: a table write carries its counted entries and the meter clears the rest, so what lay
// beyond the count is not the meter's to keep.
inline std::set<std::string> Diff(const simstate::TSimState& A, const simstate::TSimState& B) {
    return WithinCounts(simstate::DiffStates(A, B), simstate::ConfigRecord(A),
                        simstate::ConfigRecord(B));
}

// The blocks of a dump as the meter sent them to the program: a block it answers short (AReplies:
// command, bytes) holds zeros after the bytes sent; a block the program does not read (the
// extended functions of a meter without them, the parameter sets below firmware 3.0.0) is taken
// as ARecord holds it.
inline TMeterControl AsSent(const simstate::TSimState& AHeld, const TMeterControl& ARecord,
                            const std::map<uint8_t, int>& AReplies) {
    TMeterControl held = simstate::ConfigRecord(AHeld);
    const auto cut = [](auto& ABlock, int ABytes) {
        auto* p = reinterpret_cast<char*>(&ABlock);
        if (size_t(ABytes) < sizeof ABlock) std::memset(p + ABytes, 0, sizeof ABlock - ABytes);
    };
    for (const auto& [cmd, bytes] : AReplies) switch (cmd) {
            case EXT_FUNC_CONFIG_DATA:
                cut(held.ExtFuncConfigData, bytes);
                break;
            case METER_DISPLAY_CONFIG_DATA:
                cut(held.MeterDisplayConfigData, bytes);
                break;
            case ZOR_8_RUN_CONFIG_DATA:
                cut(held.ZOR8ArrayChannelRunConfigData, bytes);
                break;
            case ZOR_8_SENSOR_TEMPLET_DATA:
                cut(held.ZOR8ArraySensorTempletData, bytes);
                break;
            case METER_SENSOR_LIB_DATA:
                cut(held.SensorModelLibSumData, bytes);
                break;
            case ZOR_8_SENSOR_CAL_PARAM_DATA:
                cut(held.SensorCalParamSum, bytes);
                break;
            case METER_SENSOR_TYPE_DATA:
                cut(held.SensorTypeSumData, bytes);
                break;
            case METER_RUN_STATE:
                cut(held.ZOR8MeterCurrentState, bytes);
                break;
            default:
                break;
        }
    const auto factory = AHeld.Record<TZOR8FactoryData>(ZOR_8_FACTORY_DATA);
    if (factory.EM_SupportExtFunction != 1) held.ExtFuncConfigData = ARecord.ExtFuncConfigData;
    if (fGetSoftVersionNumber(factory) < SENSOR_CAL_PARAM_MIN_SOFT_VERSION)
        held.SensorCalParamSum = ARecord.SensorCalParamSum;
    return held;
}

// The configuration fields in which the program's record of the meter differs from what the
// meter holds (AHeld, a dump), as the meter sent it (AsSent).
inline std::set<std::string> MirrorDiff(const TMeterControl& ARecord,
                                        const simstate::TSimState& AHeld,
                                        const std::map<uint8_t, int>& AReplies = {}) {
    const TMeterControl held = AsSent(AHeld, ARecord, AReplies);
    return WithinCounts(recdiff::DiffBlocks(held, ARecord), held, ARecord);
}

inline std::string Joined(const std::set<std::string>& A) {
    return recdiff::Joined(A);
}

inline std::string Bytes(const QByteArray& A) {
    return A.toHex(' ').toUpper().toStdString();
}

// Runs the event loop until APred holds or AMs pass, looking every millisecond: the soak waits
// for thousands of answers that each come within a few milliseconds.
inline bool Await(const std::function<bool()>& APred, int AMs = 10000) {
    const QDeadlineTimer deadline(AMs);
    while (!APred()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// What a state did wrong: where and what, the fields it concerns, and what was done there.
struct TFinding {
    std::string What;  // "(a): the channel page's Enter with nothing changed changes"
    std::set<std::string> Fields;
    std::string Detail;  // the change, the status line

    std::string Text() const {
        std::string t = What;
        if (!Fields.empty()) t += ": " + recdiff::Joined(Fields);
        if (!Detail.empty()) t += " (" + Detail + ")";
        return t;
    }
    // The same fault in another state: the same place, and its first field among the fields.
    bool Matches(const TFinding& AOther) const {
        return What == AOther.What &&
               (AOther.Fields.empty() || Fields.count(*AOther.Fields.begin()) > 0);
    }
};

class TSoak;

// One action the pages offer: it acts on the open dialog, or returns nothing when the meter's
// state does not offer it (a page not shown, a channel switched off, a list with one item).
// AVariant 0 is the soak's change (b), 1 the change of the write that the meter stops (c).
struct TAction {
    const char* Name;
    std::function<std::optional<TChange>(TSoak& ASoak, TFormZOR8Setup& ASetup, uint64_t ADraw,
                                         int AVariant)>
        Do;
};

// The soak's program, meter and the checks of one state.
class TSoak {
public:
    std::vector<TFinding> Findings;       // of the state now run
    std::map<std::string, int> Counts;    // what the soak did, over every state (for its summary)
    std::string Log;                      // what was done to it, for failure messages
    std::function<int(QDialog*)> Nested;  // runs a dialog a page opens (library, sets)
    // Runs when the setup dialog has closed, before the meter is told that the PC is ready (a
    // test lets a late answer go here).
    std::function<void()> AfterClose;
    // What the meter held before the change now made (the actions derive what it reaches).
    simstate::TSimState Before;
    // The meter's keys changed a setting while the setup now open was open: only then may the
    // dialog name a field the user and the meter both changed.
    bool PushedWhileOpen = false;
    // The blocks the meter of this state answers short: command, bytes sent.
    std::map<uint8_t, int> Replies;

    ~TSoak() { Stop(); }

    bool Start() {
        Stop();
        if (!FSim.emplace().Start({"--strict", "--strict-delay", "2", "--rate", "1"})) return false;
        FApp.emplace();
        // The detection greets the meter as the window shows and keeps its own greeting wait: a
        // shorter one closes a meter whose answer a loaded machine delivers late.
        FApp->Start({FSim->Path});
        return FApp->WaitMeter(FSim->Path) && FApp->WaitHostReady();
    }
    void Stop() {
        if (FApp) FApp->Prompter.FOnDialog = nullptr;
        FApp.reset();
        FSim.reset();
    }
    bool Running() const { return FSim && FApp; }
    // The last state ended with the program and the meter still talking: every setup opened,
    // was answered and closed, and every write ended.
    bool Healthy() const {
        static const std::set<std::string> stuck = {
            "the program did not read the state",
            "the simulator did not dump its state",
            "dump unreadable",
            "the meter never answered the setup's announcement",
            "Meter > Setup did not open",
            "the meter was not told that the PC is ready again",
            "a write never ends"};
        return std::none_of(Findings.begin(), Findings.end(),
                            [](const TFinding& F) { return stuck.count(F.What) > 0; });
    }
    TSim& Sim() { return *FSim; }
    TInProcessApp& App() { return *FApp; }

    // The meter takes AState and the program reads it again; false when it did not.
    bool Load(const stategen::TState& AState, const QString& APath) {
        ++FNonce;
        FClock.start();
        stategen::TState s = AState;
        Replies.clear();
        for (const stategen::TPatch& p : AState.Patches)
            if (p.ReplyBytes >= 0) Replies[p.Cmd] = p.ReplyBytes;
        // The battery block is the last the program reads: its reserved bytes tell when the
        // program has read this state whole.
        s.Patches.push_back({CMD_CHAR_GET_BATTARY_LEVEL, 13, stategen::IntBytes(FNonce),
                             "52 reserved", "the soak's mark of this state"});
        if (!stategen::WriteStateFile(s, APath)) return false;
        FSim->Out.clear();
        FSim->Seen = 0;
        FStrictSeen = 0;
        FApp->Prompter.Asked.clear();
        if (!FSim->Control(QStringLiteral("load-state ") + APath) ||
            !FSim->Control(QStringLiteral("push-alive 2")))
            return false;
        return Await(
            [&] {
                TMeterControl mc;
                uint32_t mark = 0;
                if (!gMeterControlList || !gMeterControlList->TryGetValue(FSim->Path, mc))
                    return false;
                std::memcpy(&mark, reinterpret_cast<const char*>(&mc.MeterBattary) + 13, 4);
                return mark == FNonce;
            },
            10000);
    }

    simstate::TSimState Dump() {
        const QString path = FDir.filePath(QStringLiteral("dump.state"));
        if (!FSim->Control(QStringLiteral("dump-state ") + path)) {
            Finding("the simulator did not dump its state");
            return {};
        }
        simstate::TSimState s = simstate::ReadSimState(path);
        if (!s.Error.isEmpty()) Finding("dump unreadable", {}, s.Error.toStdString());
        return s;
    }

    void Finding(const std::string& AWhat, const std::set<std::string>& AFields = {},
                 const std::string& ADetail = {}) {
        Findings.push_back({AWhat, AFields, ADetail});
    }
    void Note(const std::string& AText) {
        Log += "  [" + std::to_string(FClock.elapsed()) + " ms] " + AText + "\n";
    }

    // Meter > Setup in its real modal loop: AInDialog once the meter has answered the dialog's
    // announcement, then Exit, and the meter told that the PC is ready again. AStatus gets the
    // dialog's status line as it closed.
    void InSetup(const std::function<void(TFormZOR8Setup&)>& AInDialog, int ATimeoutMs = 0,
                 int AResends = 3, QString* AStatus = nullptr) {
        bool opened = false;
        FApp->Prompter.FOnDialog = [&](QDialog* ADialog) {
            auto* setup = dynamic_cast<TFormZOR8Setup*>(ADialog);
            if (!setup) {
                if (Nested) return Nested(ADialog);
                Finding("a dialog came unasked", {}, ADialog->windowTitle().toStdString());
                return int(QDialog::Rejected);
            }
            opened = true;
            PushedWhileOpen = false;
            if (ATimeoutMs) setup->pSetTimeouts(ATimeoutMs, AResends);
            QTimer::singleShot(0, setup, [&, setup] {
                TFrameConfig* f = setup->Frame();
                if (!Await([f] { return !f->IsWriting(); }, 20000)) {
                    Finding("the meter never answered the setup's announcement");
                } else {
                    Note("setup open");
                    AInDialog(*setup);
                }
                if (setup->isVisible()) setup->BtnExit()->click();
            });
            const int result = setup->exec();
            if (AStatus) *AStatus = setup->StatusText();
            return result;
        };
        FApp->Form->ActionSetup->trigger();
        FApp->Prompter.FOnDialog = nullptr;
        Nested = nullptr;
        if (AfterClose) AfterClose();
        AfterClose = nullptr;
        if (!opened) Finding("Meter > Setup did not open");
        Note("setup closed");
        if (!WaitToldReady()) Finding("the meter was not told that the PC is ready again");
        Note("ready told");
        ExpectOneSetAtATime();
    }

    // The dialog's last word to the meter: "ready" after its "configuring".
    bool WaitToldReady() {
        return Await([&] {
            const QString& log = FSim->LogSoFar();
            const qsizetype opened = log.lastIndexOf(QStringLiteral("host state 1"));
            return opened >= 0 && log.indexOf(QStringLiteral("host state 0"), opened) >= 0;
        });
    }

    // No set came before the previous one was answered.
    void ExpectOneSetAtATime() {
        const QString& log = FSim->LogSoFar();
        for (qsizetype at = log.indexOf(QStringLiteral("strict:"), FStrictSeen); at >= 0;
             at = log.indexOf(QStringLiteral("strict:"), at + 1)) {
            const qsizetype end = log.indexOf(QLatin1Char('\n'), at);
            Finding("two sets in flight", {}, log.mid(at, end - at).toStdString());
        }
        FStrictSeen = log.size();
    }

    // The sets the meter received since AFrom (0x2E notices left out).
    std::vector<uint8_t> SetsSince(qsizetype AFrom) {
        static const QRegularExpression re(
            QStringLiteral("rx write [A-Z0-9_]+\\(0x([0-9A-F]{2})\\)"));
        std::vector<uint8_t> out;
        for (auto it = re.globalMatch(FSim->LogSoFar().mid(AFrom)); it.hasNext();) {
            const uint8_t cmd = uint8_t(it.next().captured(1).toUInt(nullptr, 16));
            if (cmd != PUSH_APP_STATE) out.push_back(cmd);
        }
        return out;
    }

    // Presses AEnter, waits for the write to end; the status line.
    QString Write(TFormZOR8Setup& ASetup, QPushButton* AEnter) {
        AEnter->click();
        return WaitWritten(ASetup);
    }
    // The write under way ended; the status line.
    QString WaitWritten(TFormZOR8Setup& ASetup) {
        TFrameConfig* f = ASetup.Frame();
        if (!Await([f] { return !f->IsWriting(); }, 30000)) Finding("a write never ends");
        ExpectNoConflictUnpushed(*f);
        return ASetup.StatusText();
    }
    // What the dialog's own writes and reads bring into the record is never a change of the
    // meter's that it names.
    void ExpectNoConflictUnpushed(TFrameConfig& F) {
        if (!PushedWhileOpen && F.LabelMeterChanged->isVisibleTo(&F))
            Finding("a field is named as changed by the meter, which changed nothing by itself", {},
                    F.LabelMeterChanged->text().toStdString());
    }
    // The write of AChange: its Enter pressed, or the write it made itself awaited.
    QString Write(TFormZOR8Setup& ASetup, const TChange& AChange) {
        for (const QString& m : FApp->Prompter.Asked) Note("the program said: " + m.toStdString());
        FApp->Prompter.Asked.clear();
        if (AChange.Enter && !AChange.Enter->isEnabled())
            Finding("the button that writes the change is off", {}, AChange.What);
        if (AChange.Enter) return Write(ASetup, AChange.Enter);
        WaitWritten(ASetup);
        return AChange.Status ? AChange.Status() : ASetup.StatusText();
    }

    // The checks of (d) for a write whose status is AStatus, from ABefore to AAfter: no block
    // the write did not send changes, what the status says was not sent or was refused is
    // unchanged, and the fields of AChange the meter took hold what was sent.
    void CheckClaim(const char* APhase, const QString& AStatus, const simstate::TSimState& ABefore,
                    const simstate::TSimState& AAfter, const TChange& AChange) {
        const TClaim c = ReadClaim(AStatus);
        const std::set<std::string> diff = Diff(ABefore, AAfter);
        const std::string where = AChange.What + "; status \"" + AStatus.toStdString() + "\"";
        const std::string phase(APhase);
        for (const std::string& field : diff) {
            const uint8_t b = BlockOf(field);
            const bool stoppedMayHold = b == c.Stopped && !c.Refused();
            if (!c.Taken.count(b) && !stoppedMayHold)
                Finding(phase + ": a field changes that the status does not say the meter took",
                        {field}, where);
            if (c.NotSent.count(b))
                Finding(phase + ": a field changes that the status says was not sent", {field},
                        where);
            if (c.RefusedGoingOn.count(b))
                Finding(phase + ": a field changes that the status says the meter refused", {field},
                        where);
            if (AChange.Allowed && !AChange.Allowed(field))
                Finding(phase + ": a field changes that the change does not reach", {field}, where);
        }
        for (const TExpect& e : AChange.Expect) {
            const uint8_t b = e.Cmd == METER_RUN_STATE ? BlockOf(e.Field) : e.Cmd;
            if (!c.Complete && !c.Taken.count(b)) continue;
            const QByteArray held =
                AAfter.Blocks.count(e.Cmd)
                    ? AAfter.Blocks.at(e.Cmd).mid(qsizetype(e.Offset), e.Bytes.size())
                    : QByteArray();
            if (held.leftJustified(e.Bytes.size(), '\0') != e.Bytes)
                Finding(phase + ": the meter took a field but holds other bytes than were sent",
                        {e.Field}, where + "; holds " + Bytes(held) + ", sent " + Bytes(e.Bytes));
        }
    }

    // The program's record of the meter holds what the meter holds (AHeld, a dump of it now).
    void ExpectMirror(const std::string& APhase, const simstate::TSimState& AHeld) {
        TMeterControl record;
        if (!gMeterControlList || !gMeterControlList->TryGetValue(FSim->Path, record))
            return Finding("the program holds no record of the meter");
        const std::set<std::string> diff = MirrorDiff(record, AHeld, Replies);
        if (!diff.empty())
            Finding(APhase + ": the program's record of the meter differs from what it holds",
                    diff);
    }

    // The meter holds AExpected now; else the fields that differ, as a finding of APhase.
    void ExpectHeld(const std::string& APhase, const simstate::TSimState& AExpected) {
        const std::set<std::string> diff = Diff(AExpected, Dump());
        if (!diff.empty()) Finding(APhase + " changes", diff);
    }

    QTemporaryDir& Dir() { return FDir; }

    // The program's language, as the user chooses it in its menu.
    void SetLanguage(int ALanguage) {
        QAction* a = ALanguage == alChinese  ? FApp->Form->ActionChinese
                     : ALanguage == alFrench ? FApp->Form->ActionFrench
                                             : FApp->Form->ActionEnglish;
        if (gSystemRunData.LanguageID != ALanguage) a->trigger();
        if (gSystemRunData.LanguageID != ALanguage)
            Finding("the program did not switch its language", {}, std::to_string(ALanguage));
    }

    // A write whose status says nothing was written because the meter sent a block short: true
    // when each block it names is one this state's meter answers short.
    bool RefusedShort(const std::string& APhase, const QString& AStatus) {
        const TClaim c = ReadClaim(AStatus);
        if (c.Short.empty()) return false;
        for (const uint8_t cmd : c.Short)
            if (!Replies.count(cmd))
                Finding(APhase +
                            ": a write is refused as sent short for a block the meter sends "
                            "whole",
                        {}, AStatus.toStdString());
        return true;
    }

private:
    std::optional<TSim> FSim;
    std::optional<TInProcessApp> FApp;
    QTemporaryDir FDir;
    uint32_t FNonce = 0;
    QElapsedTimer FClock;
    qsizetype FStrictSeen = 0;
};

}  // namespace soak
