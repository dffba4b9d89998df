#pragma once
// One state of the meter-state soak, run through its phases (meterstate_soak_testutil.h), and
// what the soak reports of a state that fails: the state file it leaves behind, the fields that
// differ, and the line that replays it.

#include <QDir>
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "meterstate_user_testutil.h"

namespace soak {

// How the meter stops a write at its drawn set: it refuses the set, leaves it unanswered (and
// does not store it), stores it and loses its answer, or answers late (while the dialog waits, or
// after the user closed it meanwhile).
enum class TStop { Refuse, Silent, Lost, Late, CloseWhileLate };

inline const char* StopName(TStop A) {
    static const char* names[] = {"refuse", "silent", "lost", "late", "close-while-late"};
    return names[int(A)];
}

// What the user does to a state: the order of the pages in each of the three rounds of Enter,
// the change (the first action from Action on that the state offers, with its Value), and the
// set of the second change's write that the meter stops (1 + Step modulo the sets of the first
// change's write) and how.
struct TScenario {
    uint64_t Order[3] = {0, 0, 0};
    std::string Action;
    uint64_t Value = 0;
    uint64_t Step = 0;
    TStop Stop = TStop::Refuse;
    TMoreActions More;         // meterstate_user_testutil.h
    int Language = alEnglish;  // the program's language while the dialogs run
};

inline const char* LanguageName(int ALanguage) {
    return ALanguage == alChinese ? "zh" : ALanguage == alFrench ? "fr" : "en";
}

// The scenario as one line ("action=AlarmSwitch value=7 order=1,2,3 step=4 stop=lost"), the
// form a kept state file carries it in.
inline std::string ScenarioText(const TScenario& A) {
    return "action=" + A.Action + " value=" + std::to_string(A.Value) +
           " order=" + std::to_string(A.Order[0]) + "," + std::to_string(A.Order[1]) + "," +
           std::to_string(A.Order[2]) + " step=" + std::to_string(A.Step) +
           " stop=" + StopName(A.Stop) + " lang=" + LanguageName(A.Language) + MoreText(A.More);
}

inline std::optional<TScenario> ReadScenario(const QString& ALine) {
    TScenario s;
    int found = 0;
    for (const QString& word : ALine.simplified().split(QLatin1Char(' '))) {
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const QString value = word.section(QLatin1Char('='), 1);
        if (key == QLatin1String("action")) {
            s.Action = value.toStdString();
        } else if (key == QLatin1String("value")) {
            s.Value = value.toULongLong();
        } else if (key == QLatin1String("order")) {
            for (int i = 0; i < 3; ++i)
                s.Order[i] = value.section(QLatin1Char(','), i, i).toULongLong();
        } else if (key == QLatin1String("step")) {
            s.Step = value.toULongLong();
        } else if (key == QLatin1String("stop")) {
            for (int k = 0; k <= int(TStop::CloseWhileLate); ++k)
                if (value == QLatin1String(StopName(TStop(k)))) s.Stop = TStop(k);
        } else if (key == QLatin1String("lang")) {
            // Optional: a row kept before the dialog ran in other languages is English.
            for (int l : {alChinese, alEnglish, alFrench})
                if (value == QLatin1String(LanguageName(l))) s.Language = l;
            continue;
        } else {
            continue;
        }
        ++found;
    }
    if (found != 5) return std::nullopt;
    s.More = ReadMore(ALine);
    return s;
}

// The soak's own draws for a state, apart from the state's, so that a shrunk state meets the
// same user.
inline TScenario DrawScenario(uint64_t ASeed) {
    stategen::TDraw d(ASeed ^ 0x5EEDC0DEULL);
    TScenario s;
    s.Order[0] = d.Next();
    s.Action = Actions()[d.Below(Actions().size())].Name;
    s.Value = d.Next();
    s.Order[1] = d.Next();
    s.Step = d.Next();
    s.Stop = TStop(d.Below(5));
    s.Order[2] = d.Next();
    s.More = DrawMore(d);
    // Most states in English, the others in Chinese and French: the dialog and its reports.
    static const int languages[] = {alEnglish, alEnglish, alChinese, alFrench};
    s.Language = languages[d.Below(std::size(languages))];
    return s;
}

// Enter on every page, nothing changed, in an order drawn from ADraw; after each write the
// meter still holds AHeld, and the status says the meter took every setting.
inline void EnterEverywhere(TSoak& K, TFormZOR8Setup& S, simstate::TSimState& AHeld,
                            const std::string& APhase, uint64_t ADraw) {
    TFrameConfig& F = *S.Frame();
    using TT = TFrameConfig::TTab;
    struct TPage {
        const char* Name;
        TT Tab;
        std::function<QPushButton*()> Button;
    };
    std::vector<TPage> pages = {
        {"the general page's Enter", TFrameConfig::tabGeneral,
         [&] { return F.FrameZORGeneral1->BtnEnter(); }},
        {"the channel page's Enter", TFrameConfig::tabZOR8Channels,
         [&] { return F.FrameZOR8Channel1->BtnEnter(); }},
        {"the display page's Enter", TFrameConfig::tabDisplay,
         [&] { return F.FrameZORDisplay1->BtnEnter(); }},
        {"the recording page's Enter", TFrameConfig::tabRecording,
         [&] { return F.FrameZORRecording1->BtnEnter(); }},
        {"the trigger page's Enter", TFrameConfig::tabTrigger,
         [&] { return F.FrameZORTrigger1->BtnEnter(); }},
        {"Save To Meter of the templets", TFrameConfig::tabTemplet,
         [&] { return F.FrameZOR8SensorTempletData1->BtnSaveToMeter(); }},
    };
    stategen::TDraw d(ADraw);
    for (size_t i = pages.size(); i > 1; --i) std::swap(pages[i - 1], pages[d.Below(i)]);
    for (const TPage& p : pages) {
        if (!F.IsTabShown(p.Tab)) continue;
        F.SetCurrentTab(p.Tab);
        QPushButton* b = p.Button();
        if (!b || !b->isEnabled() || !b->isVisibleTo(&S)) continue;
        const QString status = K.Write(S, b);
        K.Note(std::string(p.Name) + ": " + status.toStdString());
        const simstate::TSimState now = K.Dump();
        const std::set<std::string> diff = Diff(AHeld, now);
        if (!diff.empty())
            K.Finding(APhase + ": " + p.Name + " with nothing changed changes", diff);
        if (!ReadClaim(status).Complete)
            K.Finding(APhase + ": " + p.Name + " with nothing changed does not end whole", {},
                      status.toStdString());
        AHeld = now;
    }
    // The library's own "Save To Meter", where the library dialog offers it with nothing changed.
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    TFrameZOR8SensorTempletData& p = *F.FrameZOR8SensorTempletData1;
    if (!p.BtnViewModel()->isEnabled()) return;
    bool wrote = false;
    K.Nested = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        if (d->Frame()->BtnSaveToMeter()->isEnabled() &&
            d->Frame()->BtnSaveToMeter()->isVisible()) {
            d->Frame()->BtnSaveToMeter()->click();
            wrote = true;
        }
        d->BtnExit()->click();
        return d->result();
    };
    p.BtnViewModel()->click();
    K.Nested = nullptr;
    if (!wrote) return;
    K.WaitWritten(S);
    const QString status = p.WriteStatePanel()->text();
    K.Note("the library's Save To Meter: " + status.toStdString());
    const simstate::TSimState now = K.Dump();
    const std::set<std::string> diff = Diff(AHeld, now);
    if (!diff.empty())
        K.Finding(APhase + ": the library's Save To Meter with nothing changed changes", diff);
    if (!ReadClaim(status).Complete)
        K.Finding(APhase + ": the library's Save To Meter with nothing changed does not end whole",
                  {}, status.toStdString());
    AHeld = now;
}

// What the channel page says goes with a change of channel 1 (its note shown): the over-limit
// row takes channel 1's type, unit and limits, as the trigger page shows it reset.
inline std::function<bool(const std::string&)> WithTriggerFollowing(
    std::function<bool(const std::string&)> AAllowed) {
    const auto row =
        Fields({"A2 R0.SensorTypeID", "A2 R0.SensorUnitClass", "A2 R0.SensorUpperLimit",
                "A2 R0.SensorLowerLimit", "A2 R0.TriggerModeID", "A2 R0.TriggerTypeID",
                "A2 R0.TriggerStopMode"});
    return [AAllowed, row](const std::string& AField) {
        return row(AField) || !AAllowed || AAllowed(AField);
    };
}

// The first action from ADraw on that the state offers; its index in AIndex.
inline std::optional<TChange> DoAction(TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant,
                                       size_t& AIndex, bool AWithEnter = false) {
    const std::vector<TAction>& actions = Actions();
    for (size_t k = 0; k < actions.size(); ++k) {
        const size_t i = (AIndex + k) % actions.size();
        // An action that writes by itself (the library's) is not one that waits for an Enter.
        if (AWithEnter && !WaitsForEnter(actions[i])) continue;
        if (std::optional<TChange> c = actions[i].Do(K, S, ADraw, AVariant)) {
            AIndex = i;
            if (!S.Frame()->FrameZOR8Channel1->LabelTriggerFollows->isHidden())
                c->Allowed = WithTriggerFollowing(c->Allowed);
            K.Note(std::string("action ") + actions[i].Name + ": " + c->What);
            ++K.Counts[std::string("action ") + actions[i].Name];
            return c;
        }
    }
    return std::nullopt;
}

// A second change after AFirst, before its Enter: what the Enter of AFirst writes of both. The
// second goes when the same Enter writes its page (the whole configuration from the general,
// channel and templet pages, the name only from the general page's Enter; the recording and
// trigger settings with it when the trigger follows channel 1); a field the second reaches is
// the second's to hold.
inline TChange WithSecond(TSoak& K, TFormZOR8Setup& S, const TChange& AFirst,
                          const TMoreActions& AMore) {
    if (!AFirst.Enter) return AFirst;
    TFrameConfig& F = *S.Frame();
    // The channels as the pages hold them: a table the second change edits moves the channels
    // that now measure with its templets (the user's earlier choice among them).
    const auto channels = [&] {
        std::array<TZOR8ChannelRunConfigData, ZOR8_CHANNEL_NUM> out{};
        for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i)
            out[i] = F.FrameZOR8Channel1->FrameZOR8ChannelSub[i]->ZOR8ChannelRunConfigData();
        return out;
    };
    const auto before = channels();
    size_t index = 0;
    while (index < Actions().size() && Actions()[index].Name != AMore.Second) ++index;
    std::optional<TChange> second = DoAction(K, S, AMore.SecondValue, 0, index, true);
    if (!second || !second->Enter) return AFirst;
    ++K.Counts["two changes before one Enter"];
    const auto after = channels();
    // Only a table edited on another page moves channels by the page's rules; a choice on a
    // channel's own page is the user's newer word there.
    const std::string done = Actions()[index].Name;
    const bool table =
        done.rfind("Templet", 0) == 0 || done == "DefaultUnitClass" || done == "ParameterValue";
    std::vector<std::string> moved;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM && table; ++i)
        if (std::memcmp(&before[i], &after[i], sizeof before[i]) != 0)
            moved.push_back(ChannelName(int(i + 1)));
    // What the user set and typed on a moved channel stays; what the user chose there (a
    // templet, a type) follows the table.
    const auto movedChoice = [moved](const std::string& AField) {
        static const std::set<std::string> kept = {"DefIsValid", "IsAutoSampleDataAverage",
                                                   "IsEnableAlarm", "AlarmUpperLimit",
                                                   "AlarmLowerLimit"};
        const size_t dot = AField.find('.');
        return Fields(moved)(AField) && dot != std::string::npos &&
               !kept.count(AField.substr(dot + 1));
    };
    if (!moved.empty()) {
        const auto then = second->Allowed, channelsMoved = Fields(moved);
        second->Allowed = [then, channelsMoved](const std::string& AField) {
            return (then && then(AField)) || channelsMoved(AField);
        };
    }
    const auto group = [&](QPushButton* AEnter) {
        if (AEnter == F.FrameZORDisplay1->BtnEnter()) return 1;
        if (AEnter == F.FrameZORRecording1->BtnEnter() || AEnter == F.FrameZORTrigger1->BtnEnter())
            return 2;
        return 0;
    };
    const bool follows = !F.FrameZOR8Channel1->LabelTriggerFollows->isHidden();
    const bool name = std::any_of(second->Expect.begin(), second->Expect.end(),
                                  [](const TExpect& E) { return E.Field == "4B OrgName"; });
    bool written = group(AFirst.Enter) == group(second->Enter);
    if (name && AFirst.Enter != F.FrameZORGeneral1->BtnEnter()) written = false;
    if (follows && group(AFirst.Enter) == 0 && group(second->Enter) == 2) written = true;
    if (group(AFirst.Enter) != group(second->Enter)) ++K.Counts["changes on two pages"];
    TChange both = AFirst;
    both.What += "; then " + second->What + (written ? "" : " (not written by that Enter)");
    if (written) {
        const auto first = AFirst.Allowed, then = second->Allowed;
        both.Allowed = [first, then](const std::string& AField) {
            return (first && first(AField)) || (then && then(AField));
        };
        // A field both changed holds the second's, unless the second put back what the meter
        // showed (a switch switched twice keeps the meter's byte): no bytes are expected there.
        const auto secondSets = [&](const std::string& AField) {
            return std::any_of(second->Expect.begin(), second->Expect.end(),
                               [&](const TExpect& E) { return E.Field == AField; });
        };
        std::erase_if(both.Expect, [&](const TExpect& E) {
            return secondSets(E.Field) || movedChoice(E.Field) ||
                   (then && then(E.Field) && !Fields(moved)(E.Field));
        });
        for (const TExpect& e : second->Expect)
            if (std::none_of(AFirst.Expect.begin(), AFirst.Expect.end(),
                             [&](const TExpect& F) { return F.Field == e.Field; }))
                both.Expect.push_back(e);
    }
    if (follows) both.Allowed = WithTriggerFollowing(both.Allowed);
    // A templet clicked for a look takes "Save To Meter" away (until it is saved); the channel
    // page's Enter writes the same whole configuration.
    if (both.Enter == F.FrameZOR8SensorTempletData1->BtnSaveToMeter() && !both.Enter->isEnabled())
        both.Enter = F.FrameZOR8Channel1->BtnEnter();
    return both;
}

// A change made and left with Exit: the meter and the program's record hold what they held.
inline void RunLeftWithExit(TSoak& K, const TScenario& AUser, size_t AAction,
                            const simstate::TSimState& AHeld) {
    ++K.Counts["a change left with Exit"];
    K.Before = AHeld;
    K.InSetup([&](TFormZOR8Setup& S) {
        size_t index = AAction;
        if (const std::optional<TChange> c = DoAction(K, S, AUser.Value + 1, 0, index, true))
            K.Note("left with Exit: " + c->What);
    });
    K.ExpectHeld("a change left with Exit", AHeld);
    K.ExpectMirror("a change left with Exit", K.Dump());
}

// (b) One change, written; the sets its write sent. False when the state offers no action.
inline bool RunChange(TSoak& K, const TScenario& AUser, size_t AAction, simstate::TSimState& AHeld,
                      std::vector<uint8_t>& ASets) {
    const TMoreActions& more = AUser.More;
    std::optional<TChange> change;
    QString status;
    const qsizetype mark = K.Sim().LogSoFar().size();
    K.Before = AHeld;
    K.InSetup([&](TFormZOR8Setup& S) {
        change = DoAction(K, S, AUser.Value, 0, AAction);
        if (!change) return;
        if (!more.Second.empty()) change = WithSecond(K, S, *change, more);
        if (more.Recording) RecordOnMeter(K, true);
        // What the meter's keys change now is what the meter holds before the write.
        if (more.When == TPushWhen::OpenChange)
            PushFromKeypad(K, KeypadPush(AHeld, more.Push), AHeld, "(b) while open", true);
        status = K.Write(S, *change);
    });
    if (more.Recording) RecordOnMeter(K, false);
    if (!change) {
        K.Finding("no action offered");
        return false;
    }
    ASets = K.SetsSince(mark);
    const simstate::TSimState changed = K.Dump();
    K.ExpectMirror("(b) after the dialog closed", changed);
    K.CheckClaim("(b)", status, more.Recording ? WithRunStateOf(AHeld, changed) : AHeld, changed,
                 *change);
    const TClaim claim = ReadClaim(status);
    // A meter that records refuses another sampling interval, and the write goes on.
    const bool refusedWhileRecording =
        more.Recording && claim.RefusedGoingOn == std::set<uint8_t>{ZOR8_SAMPLE_RATE};
    if (!claim.Complete && !refusedWhileRecording && !K.RefusedShort("(b)", status))
        K.Finding("(b): the write of the change does not end whole", {},
                  change->What + "; " + status.toStdString());
    AHeld = changed;
    return true;
}

// (c) A second setup changes nothing more; in it, a second change whose write the meter stops
// at the drawn set (the fault armed only then, so that it falls on that write); then a last
// setup changes nothing more either.
inline void RunStoppedWrite(TSoak& K, const TScenario& AUser, size_t AAction,
                            const std::vector<uint8_t>& ASets, simstate::TSimState& AHeld) {
    const size_t step = 1 + AUser.Step % std::max<size_t>(1, ASets.size());
    const TStop stop = AUser.Stop;
    const bool late = stop == TStop::Late || stop == TStop::CloseWhileLate;
    std::optional<TChange> second;
    QString stopped, closing;
    bool shortWrite = false;
    K.AfterClose = [&] {
        if (late) K.Sim().Control(QStringLiteral("send-late"));
    };
    K.InSetup(
        [&](TFormZOR8Setup& S) {
            EnterEverywhere(K, S, AHeld, "(c) after (b)", AUser.Order[1]);
            if (ASets.empty()) return;
            K.Before = AHeld;
            K.Note("the meter stops set " + std::to_string(step) + " (" + StopName(stop) + ")");
            if (late) K.Sim().Control(QStringLiteral("late-ms 600000"));
            K.Sim().Control(QStringLiteral("set-fault %1 %2")
                                .arg(QLatin1String(late ? "late" : StopName(stop)))
                                .arg(step));
            const qsizetype mark = K.Sim().LogSoFar().size();
            S.pSetTimeouts(kAnswerMs, 0);
            second = DoAction(K, S, AUser.Value, 1, AAction);
            if (!second) return;
            if (stop != TStop::CloseWhileLate) {
                stopped = K.Write(S, *second);
                if (late) K.Sim().Control(QStringLiteral("send-late"));
                return;
            }
            // Exit while the stopped set waits for its answer.
            if (second->Enter) second->Enter->click();
            // A second change may write fewer blocks than the first: a write that ended before
            // the drawn set met no stop.
            if (!Await([&] { return K.SetsSince(mark).size() >= step || !S.Frame()->IsWriting(); }))
                K.Finding("(c): the write never reached the set the meter stops", {},
                          std::to_string(step));
            shortWrite = K.SetsSince(mark).size() < step;
        },
        0, 3, &closing);
    // Whatever the write did not reach stays armed no more.
    K.Sim().Control(QStringLiteral("set-fault refuse 1000000"));
    if (!second) return;
    ++K.Counts[std::string("stopped at set ") + std::to_string(step) + " of " +
               std::to_string(ASets.size()) + " (" + StopName(stop) + ")"];
    const QString claim = stop == TStop::CloseWhileLate ? closing : stopped;
    K.Note("stopped write: " + claim.toStdString());
    simstate::TSimState after = K.Dump();
    K.ExpectMirror("(c) after the stopped write, the dialog closed", after);
    K.CheckClaim("(c) stopped write", claim, AHeld, after, *second);
    if (stop == TStop::CloseWhileLate && !shortWrite && !Says(claim, &TClaimWords::Closed))
        K.Finding("(c): the dialog closed while a set waited, and its status does not say so", {},
                  claim.toStdString());
    K.InSetup([&](TFormZOR8Setup& S) {
        EnterEverywhere(K, S, after, "(c) after the stopped write", AUser.Order[2]);
    });
    K.ExpectHeld("(c) after the stopped write, the dialog closed", after);
    K.ExpectMirror("(c) the last setup closed", K.Dump());
}

// Every phase of one state; its findings are in K.Findings.
inline void RunState(TSoak& K, const stategen::TState& AState, const TScenario& AUser) {
    K.Findings.clear();
    K.Log.clear();
    K.SetLanguage(AUser.Language);
    if (!K.Load(AState, K.Dir().filePath(QStringLiteral("state.state"))))
        return K.Finding("the program did not read the state");
    K.Note(std::string("read by the program; the program in ") + LanguageName(AUser.Language));
    simstate::TSimState held = K.Dump();
    K.ExpectMirror("read", held);

    // (a) Enter everywhere, nothing changed (while the meter's keys change a setting, maybe).
    const TMoreActions& more = AUser.More;
    K.InSetup([&](TFormZOR8Setup& S) {
        if (more.When == TPushWhen::OpenNothing)
            PushFromKeypad(K, KeypadPush(held, more.Push), held, "(a) while open", true);
        EnterEverywhere(K, S, held, "(a)", AUser.Order[0]);
    });
    K.ExpectHeld("(a) after the dialog closed", held);
    held = K.Dump();
    K.ExpectMirror("(a) after the dialog closed", held);
    if (more.When == TPushWhen::Between &&
        PushFromKeypad(K, KeypadPush(held, more.Push), held, "between the setups", false))
        K.ExpectMirror("after the push between the setups", held);

    size_t action = 0;
    while (action < Actions().size() && Actions()[action].Name != AUser.Action) ++action;
    std::vector<uint8_t> sets;
    if (more.LeftWithExit) RunLeftWithExit(K, AUser, action, held);
    if (!RunChange(K, AUser, action, held, sets)) return;
    RunStoppedWrite(K, AUser, action, sets, held);
}

// Where a failing state is left: a folder of the system's temporary folder that outlives the
// test.
inline QString KeptStatePath(const QString& AName) {
    QDir dir(QDir::temp().filePath(QStringLiteral("zor8-soak")));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(AName);
}

inline uint64_t EnvNumber(const char* AName, uint64_t ADefault) {
    const char* v = std::getenv(AName);
    return v && *v ? std::strtoull(v, nullptr, 10) : ADefault;
}

}  // namespace soak
