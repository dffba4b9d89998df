#pragma once
// The user actions of the meter-state soak: what a person can change on the setup pages, done
// through the pages' own controls, each with the fields it may reach (the field itself and what
// the dialog shows as derived from it) and the bytes the meter must hold once it took the write.
// An action the meter's state does not offer (a page not shown, a list with a single item, an
// edit that is off) returns nothing, and the soak draws another.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>

#include "meterstate_soak_testutil.h"
#include "uFormSensorSN.h"
#include "uFrameZOR8Channel.h"
#include "uFrameZOR8ChannelSub.h"
#include "uFrameZOR8SensorModel.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORDisplay.h"
#include "uFrameZORGeneral.h"
#include "uFrameZORRecording.h"
#include "uFrameZORTrigger.h"
#include "uListControls.h"
#include "uMeterText.h"
#include "uNumberEdit.h"
#include "uUICommonFunc.h"

namespace soak {

// Typed as a user types: the edit's text selected and replaced key by key.
inline void TypeInto(QLineEdit* AEdit, const QString& AText) {
    AEdit->setFocus();
    AEdit->selectAll();
    QTest::keyClicks(AEdit, AText);
}

// A control a user can reach: shown (on its page) and enabled.
inline bool Usable(const QWidget* AWidget, const QWidget* APage) {
    return AWidget && AWidget->isEnabled() && AWidget->isVisibleTo(APage);
}

// The numbers typed: what a user types, and the float the meter then holds.
inline const std::vector<std::pair<const char*, float>>& TypedNumbers() {
    static const std::vector<std::pair<const char*, float>> v = {
        {"12.5", 12.5f}, {"-40", -40.0f}, {"0", 0.0f},     {"999.125", 999.125f},
        {"7", 7.0f},     {"-0.5", -0.5f}, {"250", 250.0f}, {"1500", 1500.0f}};
    return v;
}

inline std::pair<const char*, float> DrawNumber(uint64_t ADraw, int AVariant) {
    const auto& v = TypedNumbers();
    return v[size_t(ADraw + uint64_t(AVariant) * 3) % v.size()];
}

inline TExpect FloatAt(uint8_t ACmd, size_t AOffset, float AValue, const std::string& AField) {
    return {ACmd, AOffset, stategen::FloatBytes(AValue), AField};
}

// A text the user types, as the meter holds it: its bytes and the NUL after them.
inline TExpect TextAt(uint8_t ACmd, size_t AOffset, const QString& AText,
                      const std::string& AField) {
    return {ACmd, AOffset, EncodeMeterText(AText) + QByteArray(1, '\0'), AField};
}

// Clicks the item of a radio group that is not chosen now, the first from ADraw on; -1 when the
// group offers no other.
inline int ChooseOther(TRadioGroup* AGroup, uint64_t ADraw) {
    const int n = AGroup->Count();
    for (int k = 0; k < n; ++k) {
        const int i = int((ADraw + uint64_t(k)) % uint64_t(n));
        if (i == AGroup->ItemIndex() || !AGroup->Button(i)->isEnabled()) continue;
        AGroup->Button(i)->click();
        return i;
    }
    return -1;
}

inline int ChooseOther(QComboBox* ABox, uint64_t ADraw) {
    const int n = ABox->count();
    for (int k = 0; k < n; ++k) {
        const int i = int((ADraw + uint64_t(k)) % uint64_t(n));
        if (i == ABox->currentIndex()) continue;
        ABox->setCurrentIndex(i);
        return i;
    }
    return -1;
}

// A Boolean shown by a check box or a two-item group after the user switched it: the meter then
// holds 1 or 0 (a value of 2 is shown on, so switching it gives 0).
inline QByteArray SwitchedFlag(bool AOnNow) {
    return QByteArray(1, char(AOnNow ? 1 : 0));
}

inline std::string ChannelName(int AChannel) {
    return "A6 ch" + std::to_string(AChannel);
}

inline size_t ChannelAt(int AChannel, size_t AField) {
    return size_t(AChannel - 1) * sizeof(TZOR8ChannelRunConfigData) + AField;
}

// A channel whose page a user can reach, drawn from ADraw; 0 when none.
inline int DrawChannel(TFrameConfig& F, uint64_t ADraw) {
    for (int k = 0; k < int(ZOR8_CHANNEL_NUM); ++k) {
        const int c = int((ADraw + uint64_t(k)) % ZOR8_CHANNEL_NUM);
        if (F.FrameZOR8Channel1->IsChannelShown(c)) return c + 1;
    }
    return 0;
}

inline TFrameZOR8ChannelSub* OpenChannel(TFrameConfig& F, int AChannel) {
    F.SetCurrentTab(TFrameConfig::tabZOR8Channels);
    TFrameZOR8ChannelSub* sub = F.FrameZOR8Channel1->FrameZOR8ChannelSub[size_t(AChannel - 1)];
    F.FrameZOR8Channel1->pcChannels->setCurrentWidget(sub);
    return sub;
}

// An alarm limit of a channel, typed.
inline std::optional<TChange> TypeAlarmLimit(TFrameConfig& F, uint64_t ADraw, int AVariant,
                                             bool AUpper) {
    using T = TZOR8ChannelRunConfigData;
    const int c = DrawChannel(F, ADraw);
    if (!c) return std::nullopt;
    TFrameZOR8ChannelSub* sub = OpenChannel(F, c);
    TNumberEdit* edit = AUpper ? sub->EditAlarmUpLimit : sub->EditAlarmDownLimit;
    if (!Usable(edit, F.FrameZOR8Channel1)) return std::nullopt;
    const auto [text, value] = DrawNumber(ADraw, AVariant);
    TypeInto(edit, QString::fromLatin1(text));
    const std::string field = ChannelName(c) + (AUpper ? ".AlarmUpperLimit" : ".AlarmLowerLimit");
    const size_t at =
        ChannelAt(c, AUpper ? offsetof(T, AlarmUpperLimit) : offsetof(T, AlarmLowerLimit));
    return TChange{"typed " + std::string(text) + " as " + field,
                   F.FrameZOR8Channel1->BtnEnter(),
                   Fields({field}),
                   {FloatAt(ZOR_8_RUN_CONFIG_DATA, at, value, field)}};
}

// A two-item group of a channel (on/off, averaging) switched.
inline std::optional<TChange> SwitchChannelGroup(TFrameConfig& F, uint64_t ADraw,
                                                 TRadioGroup* TFrameZOR8ChannelSub::*AGroup,
                                                 const char* AField, size_t AOffset) {
    const int c = DrawChannel(F, ADraw);
    if (!c) return std::nullopt;
    TFrameZOR8ChannelSub* sub = OpenChannel(F, c);
    TRadioGroup* g = sub->*AGroup;
    if (!Usable(g, F.FrameZOR8Channel1) || ChooseOther(g, 0) < 0) return std::nullopt;
    const std::string field = ChannelName(c) + "." + AField;
    return TChange{
        "switched " + field + " to item " + std::to_string(g->ItemIndex()),
        F.FrameZOR8Channel1->BtnEnter(),
        Fields({field}),
        {{ZOR_8_RUN_CONFIG_DATA, ChannelAt(c, AOffset), SwitchedFlag(g->ItemIndex() == 0), field}}};
}

inline const std::vector<TAction>& Actions() {
    using T6 = TZOR8ChannelRunConfigData;
    using TS = TZOR8MeterCurrentState;
    using TD = TMeterDisplayConfigData;
    using TM = TManualStopMode;
    using TR = TTriggerModeData;
    const size_t r0 = offsetof(TExtFuncConfigData, TriggerModeData);
    static const std::vector<TAction> actions = {
        {"OrganisationName",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabGeneral);
             const QString name =
                 QStringLiteral("SOAK-%1").arg(ADraw % 100000 + uint64_t(AVariant));
             TypeInto(F.FrameZORGeneral1->EditCompanyName, name);
             return TChange{"typed " + name.toStdString() + " as the organisation name",
                            F.FrameZORGeneral1->BtnEnter(),
                            Fields({"4B OrgName"}),
                            {TextAt(METER_RUN_STATE, offsetof(TS, OrgName), name, "4B OrgName")}};
         }},
        {"SampleInterval",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabGeneral);
             TRadioGroup* g = F.FrameZORGeneral1->rgSampleRate;
             if (ChooseOther(g, ADraw) < 0) return std::nullopt;
             const uint8_t code = fGetSelectedChar(g);
             return TChange{"chose sampling interval code " + std::to_string(code),
                            F.FrameZORGeneral1->BtnEnter(),
                            Fields({"2D SampleRate"}),
                            {{METER_RUN_STATE, offsetof(TS, SampleRate), QByteArray(1, char(code)),
                              "2D SampleRate"}}};
         }},
        {"AlarmUpperLimit",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) {
             return TypeAlarmLimit(*S.Frame(), ADraw, AVariant, true);
         }},
        {"AlarmLowerLimit",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) {
             return TypeAlarmLimit(*S.Frame(), ADraw, AVariant, false);
         }},
        {"AlarmSwitch",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             const int c = DrawChannel(F, ADraw);
             if (!c) return std::nullopt;
             QCheckBox* box = OpenChannel(F, c)->cbIsEnableAlarm;
             if (!Usable(box, F.FrameZOR8Channel1)) return std::nullopt;
             box->click();
             const std::string field = ChannelName(c) + ".IsEnableAlarm";
             return TChange{"switched " + field,
                            F.FrameZOR8Channel1->BtnEnter(),
                            Fields({field}),
                            {{ZOR_8_RUN_CONFIG_DATA, ChannelAt(c, offsetof(T6, IsEnableAlarm)),
                              SwitchedFlag(box->isChecked()), field}}};
         }},
        {"ChannelOnOff",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) {
             return SwitchChannelGroup(*S.Frame(), ADraw, &TFrameZOR8ChannelSub::rgStatus,
                                       "DefIsValid", offsetof(T6, DefIsValid));
         }},
        {"Averaging",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) {
             return SwitchChannelGroup(*S.Frame(), ADraw, &TFrameZOR8ChannelSub::rgSampleAverage,
                                       "IsAutoSampleDataAverage",
                                       offsetof(T6, IsAutoSampleDataAverage));
         }},
        // Another templet for a channel: the channel takes it whole, and the channel after an odd
        // one becomes or stops being its slave.
        {"ChannelTemplet",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             const int c = DrawChannel(F, ADraw + uint64_t(AVariant));
             if (!c) return std::nullopt;
             QComboBox* box = OpenChannel(F, c)->cbbSelectSensor;
             if (!Usable(box, F.FrameZOR8Channel1) || ChooseOther(box, ADraw) < 0)
                 return std::nullopt;
             std::vector<std::string> reach = {ChannelName(c)};
             if (c % 2 == 1 && c < int(ZOR8_CHANNEL_NUM)) reach.push_back(ChannelName(c + 1));
             return TChange{"chose templet " + std::to_string(fGetSelectedChar(box)) +
                                " for channel " + std::to_string(c),
                            F.FrameZOR8Channel1->BtnEnter(),
                            Fields(reach),
                            {{ZOR_8_RUN_CONFIG_DATA, ChannelAt(c, offsetof(T6, SensorTempletNo)),
                              QByteArray(1, char(fGetSelectedChar(box))),
                              ChannelName(c) + ".SensorTempletNo"}}};
         }},
        {"DisplayLanguage",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabDisplay);
             TRadioGroup* g = F.FrameZORDisplay1->rgLanguage;
             if (ChooseOther(g, ADraw) < 0) return std::nullopt;
             const uint8_t code = fGetSelectedChar(g);
             return TChange{"chose meter language " + std::to_string(code),
                            F.FrameZORDisplay1->BtnEnter(),
                            Fields({"A5.MeterLanguageID"}),
                            {{METER_DISPLAY_CONFIG_DATA, offsetof(TD, MeterLanguageID),
                              QByteArray(1, char(code)), "A5.MeterLanguageID"}}};
         }},
        {"BackLight",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabDisplay);
             QSlider* s = F.FrameZORDisplay1->tbBlackLight;
             int v = int((ADraw + uint64_t(AVariant) * 5) % 10);
             if (v == s->value()) v = (v + 1) % 10;
             s->setValue(v);
             return TChange{"set the back light to " + std::to_string(v),
                            F.FrameZORDisplay1->BtnEnter(),
                            Fields({"A5.BlackLight"}),
                            {{METER_DISPLAY_CONFIG_DATA, offsetof(TD, BlackLight),
                              stategen::IntBytes(int32_t(v)), "A5.BlackLight"}}};
         }},
        {"PrinterTitle",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabDisplay);
             const QString title =
                 QStringLiteral("SOAK TITLE %1").arg(ADraw % 1000 + uint64_t(AVariant));
             TypeInto(F.FrameZORDisplay1->EditPrinterTitle, title);
             return TChange{"typed " + title.toStdString() + " as the printer title",
                            F.FrameZORDisplay1->BtnEnter(),
                            Fields({"A5.PrinterTitle"}),
                            {TextAt(METER_DISPLAY_CONFIG_DATA, offsetof(TD, PrinterTitle), title,
                                    "A5.PrinterTitle")}};
         }},
        // The recording page changed: the block says the PC wrote it.
        {"RecordingDelay",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabRecording);
             TNumberEdit* e = F.FrameZORRecording1->EditTimerDelayValue;
             if (!Usable(e, F.FrameZORRecording1)) return std::nullopt;
             const auto [text, value] = DrawNumber(ADraw, AVariant);
             TypeInto(e, QString::fromLatin1(text));
             return TChange{"typed " + std::string(text) + " as the recording's delay",
                            F.FrameZORRecording1->BtnEnter(),
                            Fields({"A2 manual.DelaySeconds", "A2 manual.MeasureTypeID",
                                    "A2 manual.DefIsValid"}),
                            {FloatAt(EXT_FUNC_CONFIG_DATA, offsetof(TM, DelaySeconds), value,
                                     "A2 manual.DelaySeconds")}};
         }},
        {"RecordingDelayEnd",
         [](TSoak&, TFormZOR8Setup& S, uint64_t, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabRecording);
             QCheckBox* box = F.FrameZORRecording1->cbTimerDelayEnd;
             if (!Usable(box, F.FrameZORRecording1)) return std::nullopt;
             box->click();
             return TChange{"switched the recording's delayed end",
                            F.FrameZORRecording1->BtnEnter(),
                            Fields({"A2 manual.StopInDelayIsValid", "A2 manual.MeasureTypeID",
                                    "A2 manual.DefIsValid"}),
                            {{EXT_FUNC_CONFIG_DATA, offsetof(TM, StopInDelayIsValid),
                              SwitchedFlag(box->isChecked()), "A2 manual.StopInDelayIsValid"}}};
         }},
        {"TriggerControl",
         [r0](TSoak&, TFormZOR8Setup& S, uint64_t, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             F.SetCurrentTab(TFrameConfig::tabTrigger);
             TRadioGroup* g = F.FrameZORTrigger1->rgTriggerControl;
             if (!Usable(g, F.FrameZORTrigger1) || ChooseOther(g, 0) < 0) return std::nullopt;
             const uint8_t code = fGetSelectedChar(g);
             return TChange{"chose trigger control " + std::to_string(code),
                            F.FrameZORTrigger1->BtnEnter(),
                            Fields({"A2 R0.DefIsValid"}),
                            {{EXT_FUNC_CONFIG_DATA, r0 + offsetof(TR, DefIsValid),
                              QByteArray(1, char(code)), "A2 R0.DefIsValid"}}};
         }},
        {"TriggerNumber",
         [r0](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             F.SetCurrentTab(TFrameConfig::tabTrigger);
             TFrameZORTrigger* t = F.FrameZORTrigger1;
             const struct {
                 TNumberEdit* Edit;
                 const char* Field;
                 size_t Offset;
             } edits[] = {{t->EditOverLimitDelayEnd, "DelaySeconds", offsetof(TR, DelaySeconds)},
                          {t->EditHotFlowHigh, "SensorUpperLimit", offsetof(TR, SensorUpperLimit)},
                          {t->EditHotFlowLow, "SensorLowerLimit", offsetof(TR, SensorLowerLimit)}};
             const auto& e = edits[ADraw % std::size(edits)];
             if (!Usable(e.Edit, t)) return std::nullopt;
             const auto [text, value] = DrawNumber(ADraw / 3, AVariant);
             TypeInto(e.Edit, QString::fromLatin1(text));
             const std::string field = std::string("A2 R0.") + e.Field;
             return TChange{"typed " + std::string(text) + " as " + field,
                            t->BtnEnter(),
                            Fields({field}),
                            {FloatAt(EXT_FUNC_CONFIG_DATA, r0 + e.Offset, value, field)}};
         }},
    };
    return actions;
}

}  // namespace soak
