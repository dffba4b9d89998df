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
#include "uSensorPageCommon.h"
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

// ---------------------------------------------------------------------------------------------
// The sensor tables

inline TFrameZOR8SensorTempletData& Templets(TFrameConfig& F) {
    F.SetCurrentTab(TFrameConfig::tabTemplet);
    return *F.FrameZOR8SensorTempletData1;
}

// The channels that measure with a templet of ATemplets, as the meter held them: their fields
// and their slaves' follow the templet.
inline std::vector<std::string> ChannelsOf(const TSoak& K, const std::set<uint8_t>& ATemplets) {
    const TMeterControl m = simstate::ConfigRecord(K.Before);
    std::vector<std::string> out;
    for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        const TZOR8ChannelRunConfigData& c = m.ZOR8ArrayChannelRunConfigData[i];
        if (!ATemplets.count(c.SensorTempletNo)) continue;
        out.push_back(ChannelName(int(i + 1)));
        if (i % 2 == 0 && i + 1 < ZOR8_CHANNEL_NUM) out.push_back(ChannelName(int(i + 2)));
    }
    return out;
}

// The templets made with a library model of AModel, as the meter held them.
inline std::set<uint8_t> TempletsOfModel(const TSoak& K, uint16_t AModel) {
    const TMeterControl m = simstate::ConfigRecord(K.Before);
    std::set<uint8_t> out;
    for (size_t i = 0; i < ClampedValidTempletNum(m.ZOR8ArraySensorTempletData); ++i) {
        const TZOR8SensorTempletData& t = m.ZOR8ArraySensorTempletData.TempletData[i];
        if (t.SensorModelID == AModel || t.RelationSensorID == AModel)
            out.insert(t.SensorTempletID);
    }
    return out;
}

inline std::string TempletName(size_t ANumber) {
    return "A7 t" + std::to_string(ANumber);
}

// A templet of the list clicked, drawn from ADraw among those AOffered takes; -1 when none.
inline int ClickTemplet(TFrameZOR8SensorTempletData& P, uint64_t ADraw,
                        const std::function<bool()>& AOffered) {
    QListWidget* list = P.SensorList();
    for (int k = 0; k < list->count(); ++k) {
        const int row = int((ADraw + uint64_t(k)) % uint64_t(list->count()));
        list->setCurrentRow(row);
        P.OnListItemClick(row);
        if (P.SensorTempletIndex() == row && AOffered()) return row;
    }
    return -1;
}

// An edit of one templet, saved on the page, then "Save To Meter": the templet and the
// channels that measure with it.
inline TChange TempletChange(TSoak& K, TFrameConfig& F, int ARow, const std::string& AWhat,
                             std::vector<TExpect> AExpect) {
    TFrameZOR8SensorTempletData& p = Templets(F);
    p.BtnSave()->click();
    const uint8_t number = uint8_t(ARow + 1);
    std::vector<std::string> reach = ChannelsOf(K, {number});
    reach.push_back(TempletName(number));
    return TChange{AWhat + " of templet " + std::to_string(number), p.BtnSaveToMeter(),
                   Fields(reach), std::move(AExpect)};
}

// The library dialog opened from the templet page, ADo run in it, then closed; the library it
// hands on is written at once (its status is the templet page's).
inline std::optional<TChange> InLibrary(
    TSoak& K, TFrameConfig& F,
    const std::function<std::optional<TChange>(TFrameZOR8SensorModel&)>& ADo) {
    TFrameZOR8SensorTempletData& p = Templets(F);
    if (!p.BtnViewModel()->isEnabled()) return std::nullopt;
    std::optional<TChange> change;
    K.Nested = [&](QDialog* ADialog) {
        auto* d = dynamic_cast<TFormSensorModel*>(ADialog);
        if (!d) return int(QDialog::Rejected);
        change = ADo(*d->Frame());
        if (change && d->Frame()->BtnSaveToMeter()->isEnabled())
            d->Frame()->BtnSaveToMeter()->click();
        d->BtnExit()->click();
        return d->result();
    };
    p.BtnViewModel()->click();
    K.Nested = nullptr;
    if (change) change->Status = [&p] { return p.WriteStatePanel()->text(); };
    return change;
}

// The row of a library model the user may change (an own model), drawn from ADraw; -1 when none.
inline int OwnModelRow(const TFrameZOR8SensorModel& M, uint64_t ADraw) {
    const TSensorModelLibSumData& lib = M.SensorModelLibSumData();
    const size_t n = ClampedModelLibNum(lib);
    for (size_t k = 0; k < n; ++k) {
        const size_t i = (ADraw + k) % n;
        if (IsSelfDefSensorModelID(lib.SensorModelData[i].ModelID)) return int(i);
    }
    return -1;
}

inline void ClickRow(QTableView* AGrid, int ARow) {
    AGrid->setCurrentIndex(AGrid->model()->index(ARow, 0));
}

inline std::string ModelName(size_t ARow) {
    return "A8 m" + std::to_string(ARow + 1);
}

inline const std::vector<TAction>& SensorTableActions() {
    using T7 = TZOR8SensorTempletData;
    using T8 = TSensorModelLibData;
    static const std::vector<TAction> actions = {
        // A serial number typed for a templet of an own model (a free text there).
        {"TempletSerialNumber",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             TFrameZOR8SensorTempletData& p = Templets(F);
             const int row = ClickTemplet(p, ADraw, [&] {
                 return p.SensorSNBox()->isEditable() && Usable(p.SensorSNBox(), &p);
             });
             if (row < 0) return std::nullopt;
             const QString sn = QStringLiteral("S%1").arg((ADraw + uint64_t(AVariant)) % 100000);
             TypeInto(p.SensorSNBox()->lineEdit(), sn);
             const size_t at = 10 + size_t(row) * sizeof(T7) + offsetof(T7, SensorSN);
             return TempletChange(K, F, row, "typed serial number " + sn.toStdString(),
                                  {TextAt(ZOR_8_SENSOR_TEMPLET_DATA, at, sn,
                                          TempletName(size_t(row) + 1) + ".SensorSN")});
         }},
        {"TempletSensitivity",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             TFrameZOR8SensorTempletData& p = Templets(F);
             const int row = ClickTemplet(p, ADraw, [&] {
                 return Usable(p.CoefficientEdit(), &p) && !p.CoefficientEdit()->isReadOnly();
             });
             if (row < 0) return std::nullopt;
             const auto [text, value] = DrawNumber(ADraw, AVariant);
             if (value == 0.0f) return std::nullopt;
             TypeInto(p.CoefficientEdit(), QString::fromLatin1(text));
             const size_t at = 10 + size_t(row) * sizeof(T7) + offsetof(T7, Coefficient);
             return TempletChange(K, F, row, "typed sensitivity " + std::string(text),
                                  {FloatAt(ZOR_8_SENSOR_TEMPLET_DATA, at, value,
                                           TempletName(size_t(row) + 1) + ".Coefficient")});
         }},
        {"TempletModel",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             TFrameZOR8SensorTempletData& p = Templets(F);
             const int row = ClickTemplet(p, ADraw, [&] {
                 return Usable(p.SensorModelBox(), &p) && p.SensorModelBox()->count() > 1;
             });
             if (row < 0 || ChooseOther(p.SensorModelBox(), ADraw) < 0) return std::nullopt;
             const int model = fGetSelectedInt(p.SensorModelBox());
             const size_t at = 10 + size_t(row) * sizeof(T7) + offsetof(T7, SensorModelID);
             return TempletChange(
                 K, F, row, "chose model " + std::to_string(model),
                 {{ZOR_8_SENSOR_TEMPLET_DATA, at, stategen::IntBytes(uint16_t(model)),
                   TempletName(size_t(row) + 1) + ".SensorModelID"}});
         }},
        // A templet added: the table grows by one, nothing else changes.
        {"TempletAdded",
         [](TSoak&, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             TFrameZOR8SensorTempletData& p = Templets(F);
             if (!p.BtnAdd()->isEnabled()) return std::nullopt;
             const size_t n = size_t(p.SensorList()->count());
             p.BtnAdd()->click();
             // A new templet is saved once it has a type with a model.
             QComboBox* types = p.SensorTypeBox();
             for (int k = 0; k < types->count() && !p.BtnSave()->isEnabled(); ++k)
                 types->setCurrentIndex(int((ADraw + uint64_t(k)) % uint64_t(types->count())));
             if (!p.BtnSave()->isEnabled()) {
                 p.BtnCancel()->click();
                 return std::nullopt;
             }
             p.BtnSave()->click();
             return TChange{
                 "added templet " + std::to_string(n + 1),
                 p.BtnSaveToMeter(),
                 Fields({"A7.head", TempletName(n + 1)}),
                 {{ZOR_8_SENSOR_TEMPLET_DATA, 0, stategen::IntBytes(uint16_t(n + 1)), "A7.head"}}};
         }},
        // The last templet deleted: the channels that measured with it follow.
        {"TempletDeleted",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t, int) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             TFrameZOR8SensorTempletData& p = Templets(F);
             const int last = p.SensorList()->count() - 1;
             if (last < 1) return std::nullopt;
             p.SensorList()->setCurrentRow(last);
             p.OnListItemClick(last);
             if (!p.BtnDel()->isEnabled()) return std::nullopt;
             p.BtnDel()->click();
             std::vector<std::string> reach = ChannelsOf(K, {uint8_t(last + 1)});
             reach.insert(reach.end(), {"A7.head", TempletName(size_t(last) + 1)});
             return TChange{
                 "deleted templet " + std::to_string(last + 1),
                 p.BtnSaveToMeter(),
                 Fields(reach),
                 {{ZOR_8_SENSOR_TEMPLET_DATA, 0, stategen::IntBytes(uint16_t(last)), "A7.head"}}};
         }},
        // An own model of the library renamed: only its name changes, and the name the templets
        // and channels made with it carry.
        {"LibraryModelRenamed",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) {
             return InLibrary(
                 K, *S.Frame(), [&](TFrameZOR8SensorModel& M) -> std::optional<TChange> {
                     const int row = OwnModelRow(M, ADraw);
                     if (row < 0 || !M.NameEdit()->isEnabled()) return std::nullopt;
                     ClickRow(M.Grid(), row);
                     const uint16_t id =
                         M.SensorModelLibSumData().SensorModelData[size_t(row)].ModelID;
                     const QString name =
                         QStringLiteral("M%1").arg((ADraw + uint64_t(AVariant)) % 100000);
                     TypeInto(M.NameEdit(), name);
                     M.BtnSave()->click();
                     const std::set<uint8_t> templets = TempletsOfModel(K, id);
                     std::vector<std::string> reach = {ModelName(size_t(row)) + ".ModelName"};
                     for (uint8_t t : templets) reach.push_back(TempletName(t) + ".ModelName");
                     for (const std::string& c : ChannelsOf(K, templets))
                         reach.push_back(c + ".SensorModuleName");
                     const size_t at = 10 + size_t(row) * sizeof(T8) + offsetof(T8, ModelName);
                     return TChange{"renamed model " + std::to_string(id) + " in row " +
                                        std::to_string(row + 1) + " to " + name.toStdString(),
                                    nullptr,
                                    Fields(reach),
                                    {TextAt(METER_SENSOR_LIB_DATA, at, name,
                                            ModelName(size_t(row)) + ".ModelName")}};
                 });
         }},
        // A model added to the library: the table grows by one.
        {"LibraryModelAdded",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) {
             return InLibrary(
                 K, *S.Frame(), [&](TFrameZOR8SensorModel& M) -> std::optional<TChange> {
                     if (!Usable(M.BtnNew(), &M) || !M.BtnNew()->isEnabled()) return std::nullopt;
                     const size_t n = ClampedModelLibNum(M.SensorModelLibSumData());
                     M.BtnNew()->click();
                     const QString name =
                         QStringLiteral("N%1").arg((ADraw + uint64_t(AVariant)) % 100000);
                     TypeInto(M.NameEdit(), name);
                     pSelectItemByInt(M.SensorTypeBox(), sensortype::Temperature);
                     TypeInto(M.UpperEdit(), QStringLiteral("500"));
                     TypeInto(M.LowerEdit(), QStringLiteral("-50"));
                     M.BtnSave()->click();
                     return TChange{"added model " + name.toStdString() + " to the library",
                                    nullptr,
                                    Fields({"A8.head", ModelName(n)}),
                                    {{METER_SENSOR_LIB_DATA, 0, stategen::IntBytes(uint16_t(n + 1)),
                                      "A8.head"}}};
                 });
         }},
        // An own model deleted: those after it move up, and the templets made with it (and their
        // channels) follow.
        {"LibraryModelDeleted",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int) {
             return InLibrary(
                 K, *S.Frame(), [&](TFrameZOR8SensorModel& M) -> std::optional<TChange> {
                     const int row = OwnModelRow(M, ADraw);
                     if (row < 0) return std::nullopt;
                     ClickRow(M.Grid(), row);
                     if (!M.BtnDel()->isEnabled()) return std::nullopt;
                     const TSensorModelLibSumData& lib = M.SensorModelLibSumData();
                     const size_t n = ClampedModelLibNum(lib);
                     const uint16_t id = lib.SensorModelData[size_t(row)].ModelID;
                     M.BtnDel()->click();
                     std::vector<std::string> reach = {"A8.head"};
                     for (size_t i = size_t(row); i < n; ++i) reach.push_back(ModelName(i));
                     const std::set<uint8_t> templets = TempletsOfModel(K, id);
                     for (uint8_t t : templets) reach.push_back(TempletName(t));
                     for (const std::string& c : ChannelsOf(K, templets)) reach.push_back(c);
                     return TChange{"deleted model " + std::to_string(id) + " in row " +
                                        std::to_string(row + 1),
                                    nullptr,
                                    Fields(reach),
                                    {{METER_SENSOR_LIB_DATA, 0, stategen::IntBytes(uint16_t(n - 1)),
                                      "A8.head"}}};
                 });
         }},
        // One parameter of a set typed in the set dialog, then "Save To Meter": the set, and the
        // sensitivity (and limits) of the templets of its sensor with their channels.
        {"ParameterValue",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             TFrameZOR8SensorTempletData& p = Templets(F);
             if (ClickTemplet(p, ADraw, [&] { return p.BtnSetCalParam()->isEnabled(); }) < 0)
                 return std::nullopt;
             std::optional<TChange> change;
             K.Nested = [&](QDialog* ADialog) {
                 auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
                 if (!d) return int(QDialog::Rejected);
                 const int rows = d->Grid()->model()->rowCount();
                 if (rows <= 0) return int(QDialog::Rejected);
                 const int row = int(ADraw % uint64_t(rows));
                 const size_t param = size_t(ADraw / 7 % SENSOR_CAL_PARAM_VALUE_NUM);
                 ClickRow(d->Grid(), row);
                 // A number other than the one the meter holds: a value typed as it was is no
                 // change.
                 const TSensorCalParamSum sets = simstate::ConfigRecord(K.Before).SensorCalParamSum;
                 float was = 0.0f;
                 std::memcpy(&was,
                             reinterpret_cast<const char*>(&sets.CalParams[size_t(row)]) +
                                 offsetof(TSensorCalParam, ParamValues) + 4 * param,
                             4);
                 auto [text, value] = DrawNumber(ADraw / 3, AVariant);
                 if (std::memcmp(&value, &was, 4) == 0)
                     std::tie(text, value) = DrawNumber(ADraw / 3 + 1, AVariant);
                 TypeInto(d->ParamEdit(param), QString::fromLatin1(text));
                 d->BtnModify()->click();
                 d->BtnSave()->click();
                 const std::string set = "AA s" + std::to_string(row + 1);
                 const std::string field = set + "." + char('A' + param);
                 // The templets of that sensor take the set's sensitivity, and their limits.
                 const TMeterControl m = simstate::ConfigRecord(K.Before);
                 const TSensorCalParam& held = m.SensorCalParamSum.CalParams[size_t(row)];
                 std::set<uint8_t> templets;
                 for (size_t i = 0; i < ClampedValidTempletNum(m.ZOR8ArraySensorTempletData); ++i) {
                     const T7& t = m.ZOR8ArraySensorTempletData.TempletData[i];
                     if (t.SensorModelID == held.SensorModelID &&
                         MeterTextToString(t.SensorSN) == MeterTextToString(held.ParamName))
                         templets.insert(t.SensorTempletID);
                 }
                 std::vector<std::string> reach = {field, "AA ParamNumber"};
                 for (uint8_t t : templets) reach.push_back(TempletName(t));
                 for (const std::string& c : ChannelsOf(K, templets)) reach.push_back(c);
                 const size_t at = 10 + size_t(row) * sizeof(TSensorCalParam) +
                                   offsetof(TSensorCalParam, ParamValues) + 4 * param;
                 change = TChange{"typed " + std::string(text) + " as " + field,
                                  p.BtnSaveToMeter(),
                                  Fields(reach),
                                  {FloatAt(ZOR_8_SENSOR_CAL_PARAM_DATA, at, value, field)}};
                 return d->result();
             };
             p.BtnSetCalParam()->click();
             K.Nested = nullptr;
             return change;
         }},
    };
    return actions;
}

inline const std::vector<TAction>& PageActions() {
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
        // Another default unit class for a sensor type: what the meter shows in that type's
        // unit follows (templets, channels and the trigger row of that type, converted).
        {"DefaultUnitClass",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int AVariant) -> std::optional<TChange> {
             TFrameConfig& F = *S.Frame();
             F.SetCurrentTab(TFrameConfig::tabGeneral);
             TFrameZORGeneral* g = F.FrameZORGeneral1;
             if (g->cbbSensorType->count() == 0) return std::nullopt;
             g->cbbSensorType->setCurrentIndex(
                 int((ADraw + uint64_t(AVariant)) % uint64_t(g->cbbSensorType->count())));
             if (ChooseOther(g->cbbUnitClass, ADraw) < 0) return std::nullopt;
             const uint8_t type = fGetSelectedChar(g->cbbSensorType);
             const uint8_t cls = fGetSelectedChar(g->cbbUnitClass);
             const TMeterControl m = simstate::ConfigRecord(K.Before);
             std::vector<std::string> reach;
             const TSensorTypeSumData& types = m.SensorTypeSumData;
             for (size_t i = 0; i < ClampedSensorTypeNum(types); ++i)
                 if (types.SensorTypeData[i].ID == type)
                     reach.push_back("AB type" + std::to_string(i + 1) + ".DefaultUnitClass");
             const TZOR8ArraySensorTempletSumData& ts = m.ZOR8ArraySensorTempletData;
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
             for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
                 if (m.ZOR8ArrayChannelRunConfigData[i].SensorTypeID != type) continue;
                 const std::string n = ChannelName(int(i + 1));
                 reach.insert(reach.end(), {n + ".SettingUnitClass", n + ".SensorUpperLimit",
                                            n + ".SensorLowerLimit", n + ".AlarmUpperLimit",
                                            n + ".AlarmLowerLimit"});
             }
             if (m.ExtFuncConfigData.TriggerModeData[0].SensorTypeID == type)
                 reach.insert(reach.end(), {"A2 R0.SensorUnitClass", "A2 R0.SensorUpperLimit",
                                            "A2 R0.SensorLowerLimit"});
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
             // The first channel from the drawn one on that offers another templet.
             int c = 0;
             QComboBox* box = nullptr;
             for (uint64_t k = 0; k < ZOR8_CHANNEL_NUM && !c; ++k) {
                 const int at = DrawChannel(F, ADraw + uint64_t(AVariant) + k);
                 if (!at) return std::nullopt;
                 box = OpenChannel(F, at)->cbbSelectSensor;
                 if (Usable(box, F.FrameZOR8Channel1) && box->count() > 1) c = at;
             }
             if (!c || ChooseOther(box, ADraw) < 0) return std::nullopt;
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

// Every action the soak draws from.
inline const std::vector<TAction>& Actions() {
    static const std::vector<TAction> all = [] {
        std::vector<TAction> a = PageActions();
        const std::vector<TAction>& t = SensorTableActions();
        a.insert(a.end(), t.begin(), t.end());
        return a;
    }();
    return all;
}

}  // namespace soak
