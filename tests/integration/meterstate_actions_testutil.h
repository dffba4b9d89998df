/*
 * Builds the soak's catalogue of user actions. Each action is a named lambda that takes the soak,
 * the setup form, a draw and a variant. It moves to a setup page and checks that the control is
 * usable. It then changes the control through the page's own widgets and returns a TChange: a
 * description, the Enter button whose write should carry the change, a predicate over the field
 * names the change may reach, and the bytes expected at a block and offset once the meter took it.
 * Three shared helpers serve the channel page. PageActions keeps the page actions in a
 * function-local static table built on first use, and Actions appends SensorTableActions to it
 * once, so every caller sees one fixed order.
 */
#pragma once
// The user actions of the meter-state soak: what a person can change on the setup pages, done
// through the pages' own controls, each with the fields it may reach (the field itself and what
// the dialog shows as derived from it) and the bytes the meter must hold once it took the write.
// An action the meter's state does not offer (a page not shown, a list with a single item, an
// edit that is off) returns nothing, and the soak draws another.

#include "meterstate_table_actions_testutil.h"

namespace soak {

// An alarm limit of a channel, typed.
inline std::optional<TChange> TypeAlarmLimit(TFrameConfig& F, uint64_t ADraw, int AVariant,
                                             bool AUpper) {
    using T = TZOR8ChannelRunConfigData;
    // DrawChannel yields a one-based channel number, or 0 when the state offers none; 0 ends the
    // action as not offered.
    const int c = DrawChannel(F, ADraw);
    if (!c) return std::nullopt;
    TFrameZOR8ChannelSub* sub = OpenChannel(F, c);
    // The flag picks the edit, and further down it also picks the field name and the record
    // offset, so all three always agree.
    TNumberEdit* edit = AUpper ? sub->EditAlarmUpLimit : sub->EditAlarmDownLimit;
    // A disabled or hidden edit on the channel page makes the action not offered rather than
    // typing into nothing.
    if (!Usable(edit, F.FrameZOR8Channel1)) return std::nullopt;
    // The text is what gets typed. The value is what the expected float bytes are built from, so
    // the two come from one draw and cannot drift apart.
    const auto [text, value] = DrawNumber(ADraw, AVariant);
    TypeInto(edit, QString::fromLatin1(text));
    const std::string field = ChannelName(c) + (AUpper ? ".AlarmUpperLimit" : ".AlarmLowerLimit");
    // ChannelAt turns a channel number and an offset inside one channel record into an offset
    // inside the whole run-configuration block.
    const size_t at =
        ChannelAt(c, AUpper ? offsetof(T, AlarmUpperLimit) : offsetof(T, AlarmLowerLimit));
    // Only the typed limit is allowed to change, and exactly its four float bytes are expected at
    // that offset after the channel page's Enter.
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
    // The pointer-to-member lets one helper serve any radio group of the channel sub-frame; the
    // callers pass the on/off and averaging groups.
    TRadioGroup* g = sub->*AGroup;
    // ChooseOther is given 0 as its draw because a two-item group has only one other item; a
    // negative result means no other item exists.
    if (!Usable(g, F.FrameZOR8Channel1) || ChooseOther(g, 0) < 0) return std::nullopt;
    const std::string field = ChannelName(c) + "." + AField;
    return TChange{
        "switched " + field + " to item " + std::to_string(g->ItemIndex()),
        F.FrameZOR8Channel1->BtnEnter(),
        Fields({field}),
        {{ZOR_8_RUN_CONFIG_DATA, ChannelAt(c, AOffset), SwitchedFlag(g->ItemIndex() == 0), field}}};
}

// Another item of a channel's list (type, relation) chosen, on the first channel from ADraw on
// that offers one: the channel and its slave follow.
inline std::optional<TChange> ChooseOnChannel(TFrameConfig& F, uint64_t ADraw,
                                              QComboBox* TFrameZOR8ChannelSub::*ABox,
                                              const char* AField, size_t AOffset) {
    // Each channel is tried at most once, starting from the drawn one, so the search ends even
    // when no channel offers a second item.
    for (uint64_t k = 0; k < ZOR8_CHANNEL_NUM; ++k) {
        const int c = DrawChannel(F, ADraw + k);
        // A zero from DrawChannel means no channel is offered at all, so further tries would fail
        // too.
        if (!c) return std::nullopt;
        QComboBox* box = OpenChannel(F, c)->*ABox;
        // A list with fewer than two items, or an unusable one, moves the search on to the next
        // channel instead of failing the action.
        if (!Usable(box, F.FrameZOR8Channel1) || box->count() < 2) continue;
        if (ChooseOther(box, ADraw) < 0) continue;
        std::vector<std::string> reach = {ChannelName(c)};
        // An odd channel that is not the last drags the channel after it into the allowed fields.
        // For example, c=3 reaches channels 3 and 4, while c=4 reaches only channel 4.
        if (c % 2 == 1 && c < int(ZOR8_CHANNEL_NUM)) reach.push_back(ChannelName(c + 1));
        // The selected item's code byte is both the description's number and the single byte
        // expected at the field.
        const uint8_t code = fGetSelectedChar(box);
        const std::string field = ChannelName(c) + "." + AField;
        return TChange{
            "chose " + std::to_string(code) + " as " + field,
            F.FrameZOR8Channel1->BtnEnter(),
            Fields(reach),
            {{ZOR_8_RUN_CONFIG_DATA, ChannelAt(c, AOffset), QByteArray(1, char(code)), field}}};
    }
    // Reached when every channel was tried and none offered another item.
    return std::nullopt;
}

// Shared by every page action: a lambda that returns nothing leaves the soak to draw another, and
// the table's order is the order the soak walks when it moves on from a drawn name.
inline const std::vector<TAction>& PageActions() {
    using T6 = TZOR8ChannelRunConfigData;
    using TS = TZOR8MeterCurrentState;
    using TD = TMeterDisplayConfigData;
    using TM = TManualStopMode;
    using TR = TTriggerModeData;
    // The offset of trigger row 0 inside the ext-func block. The trigger lambdas capture it and
    // add a TTriggerModeData field offset to address that row.
    const size_t r0 = offsetof(TExtFuncConfigData, TriggerModeData);
    // Built once on first call; later calls return the same vector, so the lambdas must not depend
    // on per-call state beyond their arguments.
    static const std::vector<TAction> actions = {
        {"OrganisationName",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabGeneral);
             // For example, ADraw=1234567 and AVariant=2 give 34567+2, so "SOAK-34569". The modulo
             // keeps the text short whatever the draw.
             const QString name =
                 QStringLiteral("SOAK-%1").arg(ADraw % 100000 + uint64_t(AVariant));
             TypeInto(F.FrameZORGeneral1->EditCompanyName, name);
             // TextAt builds the expected bytes for the typed name at the organisation-name offset
             // of the run-state block.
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
             // ChooseOther with the draw picks among the group's other items; a negative result
             // means the group has no other item.
             if (ChooseOther(g, ADraw) < 0) return std::nullopt;
             const uint8_t code = fGetSelectedChar(g);
             return TChange{"chose sampling interval code " + std::to_string(code),
                            F.FrameZORGeneral1->BtnEnter(),
                            Fields({"2D SampleRate"}),
                            {{METER_RUN_STATE, offsetof(TS, SampleRate), QByteArray(1, char(code)),
                              "2D SampleRate"}}};
         }},
        // Another default unit class for a sensor type: what the meter shows in that type's
        // unit follows (templets, channels and the trigger row of that type, converted).
        {"DefaultUnitClass",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabGeneral);
             TFrameZORGeneral* g = F.FrameZORGeneral1;
             // An empty sensor-type list leaves nothing to set a unit class for.
             if (g->cbbSensorType->count() == 0) return std::nullopt;
             g->cbbSensorType->setCurrentIndex(
                 int((ADraw + uint64_t(AVariant)) % uint64_t(g->cbbSensorType->count())));
             // The unit class must actually change, or the write would be a no-op and the action
             // is not offered.
             if (ChooseOther(g->cbbUnitClass, ADraw) < 0) return std::nullopt;
             const uint8_t type = fGetSelectedChar(g->cbbSensorType);
             const uint8_t cls = fGetSelectedChar(g->cbbUnitClass);
             // Reach is worked out from the record the meter held before the write (K.Before),
             // since the conversion follows from the values stored there.
             const TMeterControl m = simstate::ConfigRecord(K.Before);
             std::vector<std::string> reach;
             const TSensorTypeSumData& types = m.SensorTypeSumData;
             // Each sensor-type entry with the chosen ID may take the new class. The clamped count
             // keeps the loop inside the array even when the stored count is out of range.
             for (size_t i = 0; i < ClampedSensorTypeNum(types); ++i)
                 if (types.SensorTypeData[i].ID == type)
                     reach.push_back("AB type" + std::to_string(i + 1) + ".DefaultUnitClass");
             const TZOR8ArraySensorTempletSumData& ts = m.ZOR8ArraySensorTempletData;
             // Templets written go with the count they hold, never one beyond their room.
             if (ts.ValidTempletNum != ClampedValidTempletNum(ts)) reach.push_back("A7.head");
             // A templet may carry the type on its main side, its R side or both; each matching
             // side adds its unit class and both limits.
             for (size_t i = 0; i < ClampedValidTempletNum(ts); ++i) {
                 const TZOR8SensorTempletData& t = ts.TempletData[i];
                 const std::string n = TempletName(i + 1);
                 if (t.SensorTypeID == type)
                     reach.insert(reach.end(), {n + ".SettingUnitClass", n + ".SensorUpperLimit",
                                                n + ".SensorLowerLimit"});
                 if (t.RSensorTypeID == type)
                     reach.insert(reach.end(), {n + ".RSettingUnitClass", n + ".RSensorUpperLimit",
                                                n + ".RSensorLowerLimit"});
             }
             // Channels of that type also add their alarm limits, since those are shown in the
             // type's unit and convert with it.
             for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
                 if (m.ZOR8ArrayChannelRunConfigData[i].SensorTypeID != type) continue;
                 const std::string n = ChannelName(int(i + 1));
                 reach.insert(reach.end(), {n + ".SettingUnitClass", n + ".SensorUpperLimit",
                                            n + ".SensorLowerLimit", n + ".AlarmUpperLimit",
                                            n + ".AlarmLowerLimit"});
             }
             // Only trigger row 0 is checked against the type.
             if (m.ExtFuncConfigData.TriggerModeData[0].SensorTypeID == type)
                 reach.insert(reach.end(), {"A2 R0.SensorUnitClass", "A2 R0.SensorUpperLimit",
                                            "A2 R0.SensorLowerLimit"});
             // No expected bytes are given: the converted values are not pinned here, only the set
             // of fields that may change.
             return TChange{"chose unit class " + std::to_string(cls) + " for sensor type " +
                                std::to_string(type),
                            g->BtnEnter(), Fields(reach)};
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
             // The click toggles the box, so the expected byte is read from the box after the
             // click, whichever way it went.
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
        // Another sensor type, or another relation, for a channel: the channel takes the first
        // templet of the type (or its relation), and the channel after an odd one becomes or
        // stops being its slave.
        {"ChannelSensorType",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) {
             // Adding the variant to the draw starts the channel search elsewhere for the same
             // draw, so variants can land on different channels.
             return ChooseOnChannel(*S.Frame(), ADraw + uint64_t(AVariant),
                                    &TFrameZOR8ChannelSub::cbbSensorType, "SensorTypeID",
                                    offsetof(T6, SensorTypeID));
         }},
        {"ChannelRelation",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) {
             return ChooseOnChannel(*S.Frame(), ADraw + uint64_t(AVariant),
                                    &TFrameZOR8ChannelSub::cbbRelationType, "RelationType",
                                    offsetof(T6, RelationType));
         }},
        {"ChannelTemplet",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             // The first channel from the drawn one on that offers another templet.
             int c = 0;
             QComboBox* box = nullptr;
             // The loop stops as soon as a channel is found, so box is left pointing at that
             // channel's list when c is non-zero.
             for (uint64_t k = 0; k < ZOR8_CHANNEL_NUM && !c; ++k) {
                 const int at = DrawChannel(F, ADraw + uint64_t(AVariant) + k);
                 if (!at) return std::nullopt;
                 box = OpenChannel(F, at)->cbbSelectSensor;
                 // More than one templet is needed for there to be another to choose.
                 if (Usable(box, F.FrameZOR8Channel1) && box->count() > 1) c = at;
             }
             if (!c || ChooseOther(box, ADraw) < 0) return std::nullopt;
             std::vector<std::string> reach = {ChannelName(c)};
             // Same slave rule as ChooseOnChannel: an odd channel below the last one also reaches
             // the channel after it.
             if (c % 2 == 1 && c < int(ZOR8_CHANNEL_NUM)) reach.push_back(ChannelName(c + 1));
             // Both reads of the selected code come after the choice, so the description and the
             // expected byte carry the same number.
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
             // The level stays within 0 to 9. For example, ADraw=13 and AVariant=1 give 18 % 10 =
             // 8; if the slider already shows 8, it becomes 9, and a current 9 wraps to 0.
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
             // For example, ADraw=4321 and AVariant=3 give 321+3, so "SOAK TITLE 324".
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
             // The recording page may be hidden for this state, and then the action is not
             // offered.
             if (!F.IsTabShown(TFrameConfig::tabRecording)) return std::nullopt;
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
             if (!F.IsTabShown(TFrameConfig::tabRecording)) return std::nullopt;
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
        // Another kind of trigger: the row starts from that kind's defaults, shown on the page.
        {"TriggerMode",
         [r0](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             F.SetCurrentTab(TFrameConfig::tabTrigger);
             TRadioGroup* g = F.FrameZORTrigger1->rgTriggerMode;
             if (!Usable(g, F.FrameZORTrigger1) || ChooseOther(g, ADraw) < 0) return std::nullopt;
             const uint8_t code = fGetSelectedChar(g);
             return TChange{"chose trigger mode " + std::to_string(code),
                            F.FrameZORTrigger1->BtnEnter(),
                            Fields({"A2 R0"}),
                            {{EXT_FUNC_CONFIG_DATA, r0 + offsetof(TR, ExeFunctionID),
                              QByteArray(1, char(code)), "A2 R0.ExeFunctionID"}}};
         }},
        {"TriggerControl",
         [r0](TSoak&, TFormZOR8Setup& S, uint64_t, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             F.SetCurrentTab(TFrameConfig::tabTrigger);
             TRadioGroup* g = F.FrameZORTrigger1->rgTriggerControl;
             // A draw of 0 is enough here, as with the two-item channel groups: there is one other
             // item or none.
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
             if (!F.IsTabShown(TFrameConfig::tabTrigger)) return std::nullopt;
             F.SetCurrentTab(TFrameConfig::tabTrigger);
             TFrameZORTrigger* t = F.FrameZORTrigger1;
             // A small table ties each trigger-page edit to its field name and its offset inside
             // the trigger row, so one code path serves all three.
             const struct {
                 TNumberEdit* Edit;
                 const char* Field;
                 size_t Offset;
             } edits[] = {{t->EditOverLimitDelayEnd, "DelaySeconds", offsetof(TR, DelaySeconds)},
                          {t->EditHotFlowHigh, "SensorUpperLimit", offsetof(TR, SensorUpperLimit)},
                          {t->EditHotFlowLow, "SensorLowerLimit", offsetof(TR, SensorLowerLimit)}};
             // ADraw modulo 3 picks the edit. For example, ADraw=10 gives index 1, the upper
             // hot-flow limit.
             const auto& e = edits[ADraw % std::size(edits)];
             if (!Usable(e.Edit, t)) return std::nullopt;
             // The quotient, 10/3=3 in the example, feeds the number draw, so the value does not
             // repeat in lockstep with the chosen edit.
             const auto [text, value] = DrawNumber(ADraw / 3, AVariant);
             TypeInto(e.Edit, QString::fromLatin1(text));
             const std::string field = std::string("A2 R0.") + e.Field;
             return TChange{"typed " + std::string(text) + " as " + field,
                            t->BtnEnter(),
                            Fields({field}),
                            {FloatAt(EXT_FUNC_CONFIG_DATA, r0 + e.Offset, value, field)}};
         }},
    };
    // Table actions are not in this list; Actions adds them.
    return actions;
}

// Every action the soak draws from.
inline const std::vector<TAction>& Actions() {
    // Built once: page actions first, then the sensor-table actions. Moving entries changes which
    // action follows a drawn name.
    static const std::vector<TAction> all = [] {
        std::vector<TAction> a = PageActions();
        const std::vector<TAction>& t = SensorTableActions();
        // The table actions are copied in, so both lists keep their own order within the combined
        // one.
        a.insert(a.end(), t.begin(), t.end());
        return a;
    }();
    return all;
}

}  // namespace soak
