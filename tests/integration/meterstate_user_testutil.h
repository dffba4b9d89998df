#pragma once
// What the user of the meter-state soak does besides the one change of a state, and what the
// meter does meanwhile: a second change before the same Enter (often on another page), a change
// left with Exit, a setting changed on the meter's own keys and pushed (between two setups, or
// while a setup is open), and a recording started on the meter while the setup is open. Each is
// drawn with the state's scenario and written into a kept state's head ("second=ChannelOnOff
// push=7:open exit=1 record=1"), so a failing seed replays with the same user.

#include <QStringList>

#include "meterstate_actions_testutil.h"

namespace soak {

// When the meter's keys change a setting: not at all, between the first setup and the one of
// the change, while the first setup is open (its Enters then change nothing), or while the
// change's setup is open, after the user's change and before its Enter.
enum class TPushWhen { None, Between, OpenNothing, OpenChange };

struct TMoreActions {
    std::string Second;  // an action done after the change, before its Enter; empty for none
    uint64_t SecondValue = 0;
    uint64_t Push = 0;  // which setting the keys change (KeypadPush)
    TPushWhen When = TPushWhen::None;
    bool LeftWithExit = false;  // a change made and left with Exit before the change's setup
    bool Recording = false;     // the meter starts a recording while the change's setup is open
};

inline const char* PushWhenName(TPushWhen A) {
    static const char* names[] = {"none", "between", "open-nothing", "open-change"};
    return names[int(A)];
}

// The words of a scenario's line that say it (none of them when the user does nothing more).
inline std::string MoreText(const TMoreActions& A) {
    std::string t;
    if (!A.Second.empty()) t += " second=" + A.Second + ":" + std::to_string(A.SecondValue);
    if (A.When != TPushWhen::None)
        t += " push=" + std::to_string(A.Push) + ":" + PushWhenName(A.When);
    if (A.LeftWithExit) t += " exit=1";
    if (A.Recording) t += " record=1";
    return t;
}

inline TMoreActions ReadMore(const QString& ALine) {
    TMoreActions m;
    for (const QString& word : ALine.simplified().split(QLatin1Char(' '))) {
        const QString key = word.section(QLatin1Char('='), 0, 0);
        const QString value = word.section(QLatin1Char('='), 1);
        const QString first = value.section(QLatin1Char(':'), 0, 0);
        const QString second = value.section(QLatin1Char(':'), 1);
        if (key == QLatin1String("second")) {
            m.Second = first.toStdString();
            m.SecondValue = second.toULongLong();
        } else if (key == QLatin1String("push")) {
            m.Push = first.toULongLong();
            for (int k = 0; k <= int(TPushWhen::OpenChange); ++k)
                if (second == QLatin1String(PushWhenName(TPushWhen(k)))) m.When = TPushWhen(k);
        } else if (key == QLatin1String("exit")) {
            m.LeftWithExit = value == QLatin1String("1");
        } else if (key == QLatin1String("record")) {
            m.Recording = value == QLatin1String("1");
        }
    }
    return m;
}

// The action waits for an Enter: it is not one of the library's, which write at once.
inline bool WaitsForEnter(const TAction& A) {
    return std::string(A.Name).rfind("Library", 0) != 0;
}

// Each more than the change alone, about one state in three.
inline TMoreActions DrawMore(stategen::TDraw& D) {
    TMoreActions m;
    if (D.Chance(0.35)) {
        std::vector<std::string> waiting;
        for (const TAction& a : Actions())
            if (WaitsForEnter(a)) waiting.push_back(a.Name);
        m.Second = D.Pick(waiting);
        m.SecondValue = D.Next();
    }
    m.Push = D.Next();
    m.When = D.Chance(0.4) ? TPushWhen(1 + D.Below(3)) : TPushWhen::None;
    m.LeftWithExit = D.Chance(0.15);
    m.Recording = D.Chance(0.15);
    return m;
}

// ---- The meter's keys ----------------------------------------------------------------------

// A setting the meter's keys change: the zor8-sim word and the field as a dump names it.
struct TKeypadPush {
    QString Word;
    std::string Field;
};

// The setting ADraw picks among those a meter's keys change, set to a value other than the one
// the meter holds (AHeld).
inline TKeypadPush KeypadPush(const simstate::TSimState& AHeld, uint64_t ADraw) {
    using T6 = TZOR8ChannelRunConfigData;
    const TMeterControl m = simstate::ConfigRecord(AHeld);
    const auto word = [](const char* ABlock, size_t AOffset, const QByteArray& ABytes) {
        return QStringLiteral("keypad %1@%2 %3")
            .arg(QLatin1String(ABlock))
            .arg(AOffset)
            .arg(QString::fromLatin1(ABytes.toHex(' ')));
    };
    const auto flag = [](uint8_t AHeld) { return QByteArray(1, char(AHeld ? 0 : 1)); };
    // A float the meter does not hold.
    const auto other = [](float AHeld, float A, float B) {
        return stategen::FloatBytes(std::memcmp(&AHeld, &A, 4) == 0 ? B : A);
    };
    const int c = int(ADraw / 16 % ZOR8_CHANNEL_NUM) + 1;
    const T6& ch = m.ZOR8ArrayChannelRunConfigData[size_t(c - 1)];
    const size_t at = size_t(c - 1) * sizeof(T6);
    const std::string name = ChannelName(c);
    // A sensor type's default unit class, to another class the meter offers for the type.
    const TSensorTypeSumData& types = m.SensorTypeSumData;
    const TSensorUnitClassSumData& classes = m.SensorUnitClassSumData;
    if (ADraw % 12 == 10 && ClampedSensorTypeNum(types) > 0) {
        const size_t i = size_t(ADraw / 12 % ClampedSensorTypeNum(types));
        const TSensorTypeData& t = types.SensorTypeData[i];
        for (size_t k = 0; k < ClampedClassNumber(classes); ++k) {
            const TSensorUnitClassData& c = classes.UnitClassData[k];
            if (c.SensorTypeID != t.ID || c.UnitClassID == t.DefaultUnitClass) continue;
            return {
                word("AB",
                     offsetof(TSensorTypeSumData, SensorTypeData) + i * sizeof(TSensorTypeData) +
                         offsetof(TSensorTypeData, DefaultUnitClass),
                     QByteArray(1, char(c.UnitClassID))),
                "AB type" + std::to_string(i + 1) + ".DefaultUnitClass"};
        }
    }
    // A templet's serial number.
    const TZOR8ArraySensorTempletSumData& templets = m.ZOR8ArraySensorTempletData;
    if (ADraw % 12 == 11 && ClampedValidTempletNum(templets) > 0) {
        const size_t i = size_t(ADraw / 12 % ClampedValidTempletNum(templets));
        return {
            word("A7",
                 offsetof(TZOR8ArraySensorTempletSumData, TempletData) +
                     i * sizeof(TZOR8SensorTempletData) +
                     offsetof(TZOR8SensorTempletData, SensorSN),
                 QByteArray("K") +
                     QByteArray::number(qulonglong(ADraw % 100000)).leftJustified(6, '0', true)),
            TempletName(i + 1) + ".SensorSN"};
    }
    switch (ADraw % 12 >= 10 ? 1 : ADraw % 10) {
        case 0:
            // Channel 1 is always on: its alarm switch instead.
            if (c > 1)
                return {word("A6", at + offsetof(T6, DefIsValid), flag(ch.DefIsValid)),
                        name + ".DefIsValid"};
            [[fallthrough]];
        case 1:
            return {word("A6", at + offsetof(T6, IsEnableAlarm), flag(ch.IsEnableAlarm)),
                    name + ".IsEnableAlarm"};
        case 2:
            return {word("A6", at + offsetof(T6, IsAutoSampleDataAverage),
                         flag(ch.IsAutoSampleDataAverage)),
                    name + ".IsAutoSampleDataAverage"};
        case 3:
            return {word("A6", at + offsetof(T6, AlarmUpperLimit),
                         other(ch.AlarmUpperLimit, 50.0f, 333.5f)),
                    name + ".AlarmUpperLimit"};
        case 4:
            return {word("A6", at + offsetof(T6, AlarmLowerLimit),
                         other(ch.AlarmLowerLimit, -25.0f, 1.5f)),
                    name + ".AlarmLowerLimit"};
        case 5: {
            const int32_t light = m.MeterDisplayConfigData.BlackLight;
            const int32_t next =
                int32_t(ADraw / 10 % 10) == light ? (light + 1) % 10 : int32_t(ADraw / 10 % 10);
            return {
                word("A5", offsetof(TMeterDisplayConfigData, BlackLight), stategen::IntBytes(next)),
                "A5.BlackLight"};
        }
        case 6: {
            const uint8_t lang = m.MeterDisplayConfigData.MeterLanguageID;
            return {word("A5", 0, QByteArray(1, char(lang % 3 + 1))), "A5.MeterLanguageID"};
        }
        case 7:
            return {word("A2", offsetof(TManualStopMode, DelaySeconds),
                         other(m.ExtFuncConfigData.ManualStopMode.DelaySeconds, 45.0f, 90.0f)),
                    "A2 manual.DelaySeconds"};
        case 8: {
            const size_t r0 = offsetof(TExtFuncConfigData, TriggerModeData);
            return {word("A2", r0 + offsetof(TTriggerModeData, DefIsValid),
                         flag(m.ExtFuncConfigData.TriggerModeData[0].DefIsValid)),
                    "A2 R0.DefIsValid"};
        }
        default: {
            // Another sampling interval the meter offers, with its seconds.
            TZOR8SampleRate rate = m.ZOR8MeterCurrentState.SampleRate;
            rate.SampleRateCode = uint8_t(rate.SampleRateCode % 12 + 1);
            SamplingIntervalToSeconds(rate);
            return {word("2A", offsetof(TZOR8MeterCurrentState, SampleRate),
                         QByteArray(reinterpret_cast<const char*>(&rate), sizeof rate)),
                    "2D SampleRate"};
        }
    }
}

// The meter's keys change the setting and the meter pushes it (AWhileOpen: while a setup is
// open); AHeld becomes what the meter holds then. False, with a finding, when the program's
// record did not take it.
inline bool PushFromKeypad(TSoak& K, const TKeypadPush& APush, simstate::TSimState& AHeld,
                           const std::string& APhase, bool AWhileOpen) {
    K.Note(APhase + ": the meter's keys change " + APush.Field);
    ++K.Counts["pushed " + APush.Field.substr(0, APush.Field.find_first_of(" ."))];
    if (!K.Sim().Control(APush.Word)) {
        K.Finding(APhase + ": the simulator did not take the keys' change", {APush.Field},
                  APush.Word.toStdString());
        return false;
    }
    AHeld = K.Dump();
    K.PushedWhileOpen = K.PushedWhileOpen || AWhileOpen;
    const bool taken = Await([&] {
        TMeterControl record;
        return gMeterControlList && gMeterControlList->TryGetValue(K.Sim().Path, record) &&
               MirrorDiff(record, AHeld, K.Replies).count(APush.Field) == 0;
    });
    if (!taken) K.Finding(APhase + ": the program's record did not take the push", {APush.Field});
    return taken;
}

// ---- A recording on the meter ----------------------------------------------------------------

// AState with the meter's run state as AFrom holds it: a recording started and stopped on the
// meter moves it, and it is no setting of a write's.
inline simstate::TSimState WithRunStateOf(simstate::TSimState AState,
                                          const simstate::TSimState& AFrom) {
    const qsizetype at = qsizetype(offsetof(TZOR8MeterCurrentState, MeterRunState));
    if (AState.Blocks.count(METER_RUN_STATE) && AFrom.Blocks.count(METER_RUN_STATE))
        AState.Blocks[METER_RUN_STATE].replace(at, 2, AFrom.Blocks.at(METER_RUN_STATE).mid(at, 2));
    return AState;
}

// The meter starts (AStart) or stops a recording on its own keys; the program has heard it.
inline void RecordOnMeter(TSoak& K, bool AStart) {
    K.Note(AStart ? "the meter starts a recording" : "the meter stops its recording");
    if (AStart) ++K.Counts["recording started while the setup is open"];
    const uint8_t want = AStart ? METER_RUN_STATE_ACQUIRING : METER_RUN_STATE_READY;
    if (!K.Sim().Control(QLatin1String(AStart ? "start" : "stop")) || !Await([&] {
            TMeterControl record;
            return gMeterControlList && gMeterControlList->TryGetValue(K.Sim().Path, record) &&
                   record.ZOR8MeterCurrentState.MeterRunState == want;
        }))
        K.Finding(AStart ? "the program did not hear the recording start"
                         : "the program did not hear the recording stop");
}

}  // namespace soak
