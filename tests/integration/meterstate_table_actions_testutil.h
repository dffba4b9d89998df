#pragma once
// The user actions of the meter-state soak on the sensor tables: a templet edited, added or
// deleted; a model of the library renamed, added or deleted; a parameter of a set typed. Each
// names the fields it reaches: the templet or model itself and what follows it (the channels
// that measure with a templet, the templets made with a model).

#include "meterstate_action_helpers_testutil.h"

namespace soak {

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
        // A templet added: the table grows by one; channels that already named its number
        // measure with it from now on, as they follow any templet of theirs.
        {"TempletAdded",
         [](TSoak& K, TFormZOR8Setup& S, uint64_t ADraw, int) -> std::optional<TChange> {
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
             std::vector<std::string> reach = ChannelsOf(K, {uint8_t(n + 1)});
             reach.insert(reach.end(), {"A7.head", TempletName(n + 1)});
             return TChange{
                 "added templet " + std::to_string(n + 1),
                 p.BtnSaveToMeter(),
                 Fields(reach),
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
                 // The templets of that sensor take the set's sensitivity, their set's index
                 // and their limits from the library: each factory-model templet whose serial
                 // number finds this set first (by its place in the table, whatever number its
                 // bytes give it). A templet written goes with the count it holds, never one
                 // beyond its room.
                 const TMeterControl m = simstate::ConfigRecord(K.Before);
                 const TZOR8ArraySensorTempletSumData& ts = m.ZOR8ArraySensorTempletData;
                 std::set<uint8_t> templets;
                 for (size_t i = 0; i < ClampedValidTempletNum(ts); ++i) {
                     const T7& t = ts.TempletData[i];
                     if (t.SensorModelID == FACTORY_SENSOR_MODEL_ID &&
                         FindSensorCalParamIndex(m.SensorCalParamSum, FACTORY_SENSOR_MODEL_ID,
                                                 t.SensorSN) == row)
                         templets.insert(uint8_t(i + 1));
                 }
                 std::vector<std::string> reach = {field, "AA ParamNumber"};
                 for (uint8_t t : templets)
                     for (const char* f :
                          {"Coefficient", "CalParamIndex", "SettingUnitClass", "SensorUpperLimit",
                           "SensorLowerLimit", "RelationType", "RSensorTypeID", "RelationSensorID",
                           "RSettingUnitClass", "RSensorUpperLimit", "RSensorLowerLimit"})
                         reach.push_back(TempletName(t) + "." + f);
                 if (!templets.empty() && ts.ValidTempletNum != ClampedValidTempletNum(ts))
                     reach.push_back("A7.head");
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

}  // namespace soak
