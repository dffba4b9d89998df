// The rules of the sensor-library editors, without widgets: model IDs, the display rule of
// parameter values, the sensitivity of a factory sensor, the buttons of each edit state with the
// table limits, the library and parameter-set edits, and numbers shown and read in one locale.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "packed_testutil.h"
#include "scope_testutil.h"
#include "sensormeter_testutil.h"
#include "uEditNumber.h"
#include "uSensorLibEdit.h"
#include "uUnitConvert.h"

using namespace sltest;

namespace {

TSensorModelLibSumData LibWithIDs(std::initializer_list<uint16_t> AIDs) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    int k = 0;
    for (uint16_t id : AIDs)
        AddModel(lib, Model(sensortype::HeatFlux, id, ("M" + std::to_string(k++)).c_str(), 1, -1));
    return lib;
}

}  // namespace

TEST(SensorLibRules, OwnModelsTakeIDsFrom1000On) {
    const struct {
        std::initializer_list<uint16_t> ids;
        uint16_t next;
    } cases[] = {
        {{}, 1000},
        {{200, 201, 301}, 1000},
        {{200, 999}, 1000},
        {{200, 1000}, 1001},
        {{1005, 200, 1001}, 1006},
        {{65535, 1000}, 1001},  // no room above the highest: the lowest free one from 1000
    };
    for (const auto& c : cases) EXPECT_EQ(NextSelfDefSensorModelID(LibWithIDs(c.ids)), c.next);
}

TEST(SensorLibRules, DisplayRuleOfParameterValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float value, fallback, shown;
    } cases[] = {
        {nan, 1.0f, 1.0f},          {20000.0f, 0.0f, 0.0f},   {-20000.0f, 0.0f, -20000.0f},
        {10000.0f, 0.0f, 10000.0f}, {10000.001f, 0.0f, 0.0f}, {inf, 1.0f, 1.0f},
        {-inf, 0.0f, 0.0f},         {0.125f, 1.0f, 0.125f},   {-1e30f, 0.0f, -1e30f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fCalParamDisplayValue(c.value, c.fallback), c.shown) << c.value;
    EXPECT_EQ(fCalParamDefault(0), 1.0f);
    for (size_t i = 1; i < 6; ++i) EXPECT_EQ(fCalParamDefault(i), 0.0f);
}

TEST(SensorLibRules, SensitivityOfAFactorySensorInSinglePrecision) {
    const struct {
        std::initializer_list<float> params;
        float ks;
    } cases[] = {
        {{10.0f, 0.1f, 0, 0, 0, 0}, 12.5f},
        {{1.0f, 0, 0, 0, 0, 0}, 1.0f},
        {{0, 0, 1.0f, 0, 0, 0}, 625.0f},
        {{0, 0, 0, 0, 0, 1.0f}, 9765625.0f},
        {{2.0f, -0.04f, 0.0016f, 0, 0, 0}, 2.0f - 1.0f + 1.0f},
    };
    for (const auto& c : cases) {
        const TSensorCalParam p = CalSet("X", c.params);
        EXPECT_FLOAT_EQ(fCalcSensorKs(p), c.ks);
    }
    // The exact single-precision sum, as the meter computes it.
    const TSensorCalParam p = CalSet("X", {10.0f, 0.1f, 0, 0, 0, 0});
    EXPECT_EQ(fCalcSensorKs(p), 12.5f);
}

TEST(SensorLibRules, TempletButtonsByStateAndTableLimits) {
    const std::optional<bool> keep;
    const struct {
        TEditState state;
        size_t count;
        int shown;
        TEditButtons buttons;
    } cases[] = {
        {isNoneNone, 3, 0, {false, false, true, false, keep}},
        {isNoneNone, 20, 0, {false, false, true, false, keep}},
        {isNoneNone, 21, 0, {false, false, false, false, keep}},  // a full table takes no more
        {isEnableAdd, 3, 0, {keep, keep, keep, keep, keep}},
        {isNew, 4, 3, {false, true, false, false, false}},
        {isEdit, 1, 0, {false, true, false, false, false}},  // the only templet stays
        {isEdit, 3, 1, {false, true, false, false, false}},
        {isEdit, 3, 2, {false, true, false, true, false}},  // the last of three
        {isEdit, 21, 20, {false, true, false, true, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fTempletEditButtons(c.state, c.count, c.shown), c.buttons)
            << c.state << " " << c.count << " " << c.shown;
}

TEST(SensorLibRules, ModelButtonsByStateOwnershipAndRoom) {
    const std::optional<bool> keep;
    const struct {
        TEditState state;
        bool own, mayModify, full;
        TEditButtons buttons;
    } cases[] = {
        {isNoneNone, false, true, false, {false, false, true, false, keep}},
        {isNoneNone, false, true, true, {false, false, false, false, keep}},
        {isNoneNone, false, false, false, {false, false, false, false, keep}},
        {isNew, true, true, false, {true, true, false, false, false}},
        {isEdit, true, true, false, {true, true, false, true, false}},
        {isEdit, false, true, false, {false, false, false, false, false}},  // factory model
    };
    for (const auto& c : cases)
        EXPECT_EQ(fModelEditButtons(c.state, c.own, c.mayModify, c.full), c.buttons) << c.state;
}

TEST(SensorLibRules, LibraryEditsRefuseDuplicatesAndKeepOrder) {
    TSensorModelLibSumData lib = SensorMeter().SensorModelLibSumData;
    EXPECT_EQ(fAddSensorModel(lib, Model(2, 1000, "KPLK-20", 1, -1)),
              TModelLibResult::DuplicateName);
    EXPECT_EQ(fAddSensorModel(lib, Model(2, 201, "NEW", 1, -1)), TModelLibResult::DuplicateID);
    EXPECT_EQ(fAddSensorModel(lib, Model(2, 1000, "  ", 1, -1)), TModelLibResult::EmptyName);
    EXPECT_EQ(Copy(lib.ModelLibNum), 4);
    ASSERT_EQ(fAddSensorModel(lib, Model(2, 1000, "OWN-A", 1, -1)), TModelLibResult::Ok);
    ASSERT_EQ(fAddSensorModel(lib, Model(2, 1001, "OWN-B", 1, -1)), TModelLibResult::Ok);
    ASSERT_EQ(fAddSensorModel(lib, Model(2, 1002, "OWN-C", 1, -1)), TModelLibResult::Ok);
    // A rename onto another model's name is refused; keeping one's own name is not.
    EXPECT_EQ(fModifySensorModelAt(lib, 5, Model(3, 1001, "OWN-A", 5, -5)),
              TModelLibResult::DuplicateName);
    EXPECT_EQ(fModifySensorModelAt(lib, 5, Model(3, 1001, "OWN-B", 5, -5)), TModelLibResult::Ok);
    // The row must hold the model's ID, and be a valid one.
    EXPECT_EQ(fModifySensorModelAt(lib, 5, Model(3, 1500, "X", 5, -5)), TModelLibResult::NotFound);
    EXPECT_EQ(fModifySensorModelAt(lib, 7, Model(3, 0, "X", 5, -5)), TModelLibResult::NotFound);
    // Deleting the second of three own models leaves the first and third in that order.
    ASSERT_EQ(fDeleteSensorModel(lib, 1001), TModelLibResult::Ok);
    ASSERT_EQ(Copy(lib.ModelLibNum), 6);
    EXPECT_EQ(Copy(lib.SensorModelData[4].ModelID), 1000);
    EXPECT_EQ(Copy(lib.SensorModelData[5].ModelID), 1002);
    EXPECT_EQ(Copy(lib.SensorModelData[6].ModelID), 0);
    EXPECT_EQ(fDeleteSensorModel(lib, 1001), TModelLibResult::NotFound);
    // The factory model is there once at most.
    EXPECT_EQ(fAddFactorySensorModel(lib), TModelLibResult::DuplicateID);
    ASSERT_EQ(fDeleteSensorModel(lib, FACTORY_SENSOR_MODEL_ID), TModelLibResult::Ok);
    EXPECT_EQ(fAddFactorySensorModel(lib), TModelLibResult::Ok);
    EXPECT_EQ(FindSensorModelIndex(lib, FACTORY_SENSOR_MODEL_ID), 5);
}

// A meter in the field may hold two models of one ID: a change or a deletion acts on the row the
// user chose, every other model keeps its bytes and place.
TEST(SensorLibRules, AnEditActsOnTheChosenRowWhenAnIDRepeats) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    AddModel(lib, FactorySensorModelLibData());
    AddModel(lib, Model(sensortype::HeatFlux, 201, "HFS-01", 2000, -2000));
    AddModel(lib, Model(sensortype::Temperature, 1000, "TC-T", 400, -270));
    AddModel(lib, Model(sensortype::Temperature, 1000, "TC-K", 1300, -200));
    lib.SensorModelData[3].Reversed2 = 0x5A;
    const auto renamed = [&](size_t AAt, const char* AName) {
        TSensorModelLibData m = lib.SensorModelData[AAt];
        std::memset(m.ModelName, 0, sizeof m.ModelName);
        StringToMeterText(QString::fromLatin1(AName), m.ModelName);
        return m;
    };
    const struct {
        const char* what;
        std::function<TModelLibResult(TSensorModelLibSumData&)> edit;
        std::vector<const char*> names;  // the library afterwards
        size_t changedAt;                // the one row whose bytes may differ (or none)
    } cases[] = {
        {"rename row 4",
         [&](TSensorModelLibSumData& L) { return fModifySensorModelAt(L, 3, renamed(3, "TC-K2")); },
         {"KPLK-20", "HFS-01", "TC-T", "TC-K2"},
         3},
        {"rename row 3",
         [&](TSensorModelLibSumData& L) { return fModifySensorModelAt(L, 2, renamed(2, "TC-T2")); },
         {"KPLK-20", "HFS-01", "TC-T2", "TC-K"},
         2},
        {"delete row 4",
         [](TSensorModelLibSumData& L) { return fDeleteSensorModelAt(L, 3); },
         {"KPLK-20", "HFS-01", "TC-T"},
         99},
        {"delete row 3",
         [](TSensorModelLibSumData& L) { return fDeleteSensorModelAt(L, 2); },
         {"KPLK-20", "HFS-01", "TC-K"},
         99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSensorModelLibSumData l = lib;
        ASSERT_EQ(c.edit(l), TModelLibResult::Ok);
        ASSERT_EQ(size_t(l.ModelLibNum), c.names.size());
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(fSensorModelName(l.SensorModelData[i]), QString::fromLatin1(c.names[i]));
            if (i == c.changedAt) continue;
            // Every other model is one of the library's, whole, in its order.
            const auto& m = l.SensorModelData[i];
            const bool held = std::any_of(
                lib.SensorModelData.begin(), lib.SensorModelData.begin() + 4,
                [&](const TSensorModelLibData& o) { return std::memcmp(&o, &m, sizeof m) == 0; });
            EXPECT_TRUE(held) << i;
        }
    }
    // A deletion moves the later models up whole, their reserved bytes with them.
    TSensorModelLibSumData l = lib;
    ASSERT_EQ(fDeleteSensorModelAt(l, 2), TModelLibResult::Ok);
    EXPECT_EQ(l.SensorModelData[2].Reversed2, 0x5A);
    EXPECT_EQ(fDeleteSensorModelAt(l, 3), TModelLibResult::NotFound);
}

// A name the model already has is taken as it is, even empty or held twice on the meter; a name
// typed is checked.
TEST(SensorLibRules, OnlyANameThatChangesIsChecked) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    AddModel(lib, Model(sensortype::Temperature, 1000, "DUP", 400, -270));
    AddModel(lib, Model(sensortype::Temperature, 1001, "DUP", 1300, -200));
    AddModel(lib, Model(sensortype::Temperature, 1002, "", 10, -10));
    const struct {
        size_t at;
        const char* name;
        TModelLibResult result;
    } cases[] = {
        {1, "DUP", TModelLibResult::Ok},             // untouched, though another has it
        {2, "", TModelLibResult::Ok},                // untouched, though empty
        {2, "DUP", TModelLibResult::DuplicateName},  // typed onto another's
        {0, " ", TModelLibResult::EmptyName},        // typed empty
    };
    for (const auto& c : cases) {
        TSensorModelLibSumData l = lib;
        TSensorModelLibData m = l.SensorModelData[c.at];
        m.UpperLimitValue = 5.0f;
        std::memset(m.ModelName, 0, sizeof m.ModelName);
        StringToMeterText(QString::fromLatin1(c.name), m.ModelName);
        EXPECT_EQ(fModifySensorModelAt(l, c.at, m), c.result) << c.at << c.name;
        // A refused edit leaves the model as it was.
        EXPECT_EQ(Copy(l.SensorModelData[c.at].UpperLimitValue),
                  c.result == TModelLibResult::Ok
                      ? 5.0f
                      : Copy(lib.SensorModelData[c.at].UpperLimitValue));
    }
}

// What the meter's acknowledgement says it holds against what was sent, when two models share an
// ID: each held model answers for one sent model, byte for byte.
TEST(SensorLibRules, ALibraryTakenIsToldModelByModelWhenAnIDRepeats) {
    auto sent = ZeroWireRecord<TSensorModelLibSumData>();
    AddModel(sent, FactorySensorModelLibData());
    AddModel(sent, Model(sensortype::Temperature, 1000, "OWN-T", 400, -270));
    AddModel(sent, Model(sensortype::Temperature, 1000, "OWN-K", 1300, -200));
    const auto with = [&](std::initializer_list<TSensorModelLibData> AModels) {
        auto l = ZeroWireRecord<TSensorModelLibSumData>();
        for (const TSensorModelLibData& m : AModels) AddModel(l, m);
        return l;
    };
    const TSensorModelLibData& f = sent.SensorModelData[0];
    const TSensorModelLibData& t = sent.SensorModelData[1];
    const TSensorModelLibData& k = sent.SensorModelData[2];
    const TSensorModelLibData k2 = Model(sensortype::Temperature, 1000, "OWN-K2", 1300, -200);
    const struct {
        const char* what;
        TSensorModelLibSumData held;
        std::vector<QString> notHeld, notSent;
    } cases[] = {
        {"as sent", sent, {}, {}},
        {"in another order", with({k, f, t}), {}, {}},
        {"the second of the ID missing", with({f, t}), {"OWN-K"}, {}},
        {"the second of the ID other", with({f, t, k2}), {"OWN-K"}, {}},
        {"one more of the ID", with({f, t, k, k2}), {}, {"OWN-K2"}},
        {"the ID held once for two", with({f, k}), {"OWN-T"}, {}},
    };
    const auto names = [](const std::vector<TSensorModelLibData>& AModels) {
        std::vector<QString> out;
        for (const TSensorModelLibData& m : AModels) out.push_back(fSensorModelName(m));
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TLibTakenDiff d = fCompareLibTaken(sent, c.held);
        EXPECT_EQ(names(d.NotHeld), c.notHeld);
        EXPECT_EQ(names(d.NotSent), c.notSent);
        EXPECT_EQ(d.fTaken(), c.notHeld.empty() && c.notSent.empty());
    }
}

TEST(SensorLibRules, TheLibraryNeverHoldsMoreThanItsRecord) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    for (uint16_t i = 0; i < SENSOR_MODEL_LIB_MAX_NUM; ++i)
        ASSERT_EQ(fAddSensorModel(
                      lib, Model(2, uint16_t(1000 + i), ("M" + std::to_string(i)).c_str(), 1, -1)),
                  TModelLibResult::Ok);
    EXPECT_EQ(fAddSensorModel(lib, Model(2, 1200, "ONE-MORE", 1, -1)), TModelLibResult::Full);
    EXPECT_EQ(fAddFactorySensorModel(lib), TModelLibResult::Full);
    EXPECT_EQ(Copy(lib.ModelLibNum), SENSOR_MODEL_LIB_MAX_NUM);
}

TEST(SensorLibRules, ParameterRowsLoadAtMostTwentyAndStoreBackInOrder) {
    auto sum = ZeroWireRecord<TSensorCalParamSum>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 0; i < SENSOR_CAL_PARAM_MAX_NUM; ++i) {
        sum.CalParams[i] = CalSet(("S" + std::to_string(i)).c_str(), {1, 0, 0, 0, 0, 0});
        sum.CalParams[i].Reversed[0] = uint8_t(0xA0 + i);
    }
    sum.CalParams[0] = CalSet("S0", {nan, 20000.0f, -20000.0f, 0, 0, 10000.0f});
    sum.CalParams[0].Reversed[0] = 0xA0;
    sum.ParamNumber = 25;  // more than the table holds
    sum.DataIndex = 5;
    sum.ReversedByte[2] = 0x77;

    std::vector<TSetSensorCalParam> rows = fLoadCalParamRows(sum);
    ASSERT_EQ(rows.size(), SENSOR_CAL_PARAM_MAX_NUM);
    EXPECT_NE(rows[0].ID, rows[1].ID);
    // The rows hold the meter's sets byte for byte; the display rule shapes only what is shown.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(std::memcmp(&rows[i].theData, &sum.CalParams[i], sizeof(TSensorCalParam)), 0)
            << i;
    EXPECT_EQ(fCalParamShown(rows[0].theData, 0), 1.0f);
    EXPECT_EQ(fCalParamShown(rows[0].theData, 1), 0.0f);
    EXPECT_EQ(fCalParamShown(rows[0].theData, 2), -20000.0f);
    EXPECT_EQ(fCalParamShown(rows[0].theData, 5), 10000.0f);

    // Three rows remain: the head stays as loaded, the count follows, each set moves up whole
    // (its reserved bytes with it).
    rows.erase(rows.begin(), rows.begin() + 17);
    const TSensorCalParamSum loaded = sum;
    pStoreCalParamRows(sum, rows);
    EXPECT_EQ(sum.ParamNumber, 3);
    EXPECT_EQ(sum.DataIndex, 5);
    EXPECT_EQ(sum.ReversedByte[2], 0x77);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(
            std::memcmp(&sum.CalParams[i], &loaded.CalParams[17 + i], sizeof(TSensorCalParam)), 0)
            << i;
    EXPECT_EQ(SensorCalParamSetLength(sum), 10u + 3 * 40);
}

// Why the library refused an edit, in each language of the interface: a sentence of its own in
// each, the model's name where it is the reason.
TEST(SensorLibRules, RefusalReasonsInTheThreeLanguages) {
    const QString name = QStringLiteral("OWN-1");
    const struct {
        TModelLibResult result;
        QString zh, en, fr;
    } cases[] = {
        {TModelLibResult::Full, QStringLiteral("型号库已满(100个)."),
         QStringLiteral("The library is full (100 models)."),
         QStringLiteral("La bibliothèque est pleine (100 modèles).")},
        {TModelLibResult::DuplicateID, QStringLiteral("型号ID已存在."),
         QStringLiteral("A model with this ID exists already."),
         QStringLiteral("Un modèle avec cet identifiant existe déjà.")},
        {TModelLibResult::DuplicateName, QStringLiteral("型号名称[OWN-1]已存在."),
         QStringLiteral("A model named [OWN-1] exists already."),
         QStringLiteral("Un modèle nommé [OWN-1] existe déjà.")},
        {TModelLibResult::EmptyName, QStringLiteral("型号名称不能为空."),
         QStringLiteral("The model name must not be empty."),
         QStringLiteral("Le nom du modèle ne doit pas être vide.")},
        {TModelLibResult::NotFound, QStringLiteral("型号库中没有此型号."),
         QStringLiteral("The library holds no such model."),
         QStringLiteral("La bibliothèque ne contient pas ce modèle.")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fModelLibResultText(c.result, name, alChinese), c.zh);
        EXPECT_EQ(fModelLibResultText(c.result, name, alEnglish), c.en);
        EXPECT_EQ(fModelLibResultText(c.result, name, alFrench), c.fr);
    }
    for (int lang : {alChinese, alEnglish, alFrench})
        EXPECT_TRUE(fModelLibResultText(TModelLibResult::Ok, name, lang).isEmpty());
}

// A new library or type table derives again only the templets it derives otherwise; a templet
// that differs from its library entry (as a meter may hold it) and whose model did not change
// keeps its bytes.
TEST(SensorLibRules, OnlyTheTempletsANewLibraryOrTypeTableChangesFollowIt) {
    const TMeterControl m = SensorMeter();
    TZOR8ArraySensorTempletSumData held = m.ZOR8ArraySensorTempletData;
    held.TempletData[1].SensorUpperLimit = 1000.0f;  // TC-K: the library gives 1300
    held.TempletData[2].SensorUpperLimit = 150.0f;   // KPLK-20: 200
    const TSensorModelLibSumData& lib = m.SensorModelLibSumData;
    TSensorModelLibSumData added = lib;
    AddModel(added, Model(sensortype::HeatFlux, 1000, "OWN", 10, -10));
    TSensorModelLibSumData hfsChanged = lib;
    hfsChanged.SensorModelData[1].UpperLimitValue = 500.0f;  // HFS-01, templet 1
    TSensorModelLibSumData tcRelationGone = lib;  // TC-K: the factory model's relation sensor
    ASSERT_EQ(fDeleteSensorModel(tcRelationGone, 301), TModelLibResult::Ok);
    TSensorTypeSumData btu = m.SensorTypeSumData;
    ASSERT_TRUE(fSetSensorTypeDefaultUnitClass(btu, sensortype::HeatFlux, UnitClass::BTUft2h));
    const struct {
        const char* what;
        const TSensorTypeSumData& types;
        const TSensorModelLibSumData& newLib;
        std::vector<size_t> derived;  // templets derived again
    } cases[] = {
        {"the same library", m.SensorTypeSumData, lib, {}},
        {"a model added", m.SensorTypeSumData, added, {}},
        {"the model of templet 1 changed", m.SensorTypeSumData, hfsChanged, {0}},
        {"a model gone that is templet 2's and templet 3's relation",
         m.SensorTypeSumData,
         tcRelationGone,
         {1, 2}},
        {"the unit class of heat flux", btu, lib, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TZOR8ArraySensorTempletSumData t = held;
        EXPECT_EQ(pRefreshChangedTemplets(t, m.SensorTypeSumData, lib, c.types, c.newLib),
                  !c.derived.empty());
        for (size_t i = 0; i < 3; ++i) {
            TZOR8SensorTempletData want = held.TempletData[i];
            const bool derived =
                std::find(c.derived.begin(), c.derived.end(), i) != c.derived.end();
            if (derived) pRefreshSensorTempletByLib(want, c.types, c.newLib);
            EXPECT_EQ(std::memcmp(&t.TempletData[i], &want, sizeof want), 0) << i;
        }
    }
}

// A type's unit class changed alone moves its templets into the new class: limits converted,
// everything else (the held upper limit that differs from the library, the relation, the
// coefficient) kept as the meter holds it; templets of other types untouched.
TEST(SensorLibRules, AUnitClassChangeMovesOnlyUnitsAndLimits) {
    const TMeterControl m = SensorMeter();
    TZOR8ArraySensorTempletSumData held = m.ZOR8ArraySensorTempletData;
    held.TempletData[0].SensorUpperLimit = 1000.0f;  // heat flux, not the library's value
    held.TempletData[0].Coefficient = 7.5f;
    TSensorTypeSumData btu = m.SensorTypeSumData;
    ASSERT_TRUE(fSetSensorTypeDefaultUnitClass(btu, sensortype::HeatFlux, UnitClass::BTUft2h));
    TZOR8ArraySensorTempletSumData t = held;
    EXPECT_TRUE(pMoveTempletsToChangedUnitClasses(t, m.SensorTypeSumData, btu));
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TZOR8SensorTempletData& was = held.TempletData[i];
        const TZOR8SensorTempletData& now = t.TempletData[i];
        TZOR8SensorTempletData rest = now;
        rest.SettingUnitClass = was.SettingUnitClass;
        rest.SensorUpperLimit = was.SensorUpperLimit;
        rest.SensorLowerLimit = was.SensorLowerLimit;
        rest.RSettingUnitClass = was.RSettingUnitClass;
        rest.RSensorUpperLimit = was.RSensorUpperLimit;
        rest.RSensorLowerLimit = was.RSensorLowerLimit;
        EXPECT_EQ(std::memcmp(&rest, &was, sizeof was), 0);
        if (was.SensorTypeID != sensortype::HeatFlux) continue;
        EXPECT_EQ(now.SettingUnitClass, UnitClass::BTUft2h);
        float want = 0.0f;
        ASSERT_TRUE(fConvertUnitValue(was.SettingUnitClass, UnitClass::BTUft2h, want,
                                      was.SensorUpperLimit));
        EXPECT_FLOAT_EQ(now.SensorUpperLimit, want);
    }
    EXPECT_EQ(float(t.TempletData[0].Coefficient), 7.5f);
    // The same table again: nothing moves.
    EXPECT_FALSE(pMoveTempletsToChangedUnitClasses(t, btu, btu));
}

TEST(SensorLibRules, TempletTitles) {
    const struct {
        const char* model;
        const char* sn;
        QString title;
    } cases[] = {
        {"HFS-01", "HS00001", QStringLiteral("HFS-01(HS00001)")},
        {"TC-K", "", QStringLiteral("TC-K")},
        {"", "123", QStringLiteral("New Sensor")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fSensorTempletTitle(Templet(1, 2, 201, c.model, c.sn)), c.title);
}

TEST(EditNumbers, ShownAndReadInOneLocale) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::French, QLocale::France)}) {
        TLocaleScope scope(locale);
        const QString comma = locale.decimalPoint();
        const struct {
            float value;
            int decimals;
            QString text;
        } cases[] = {
            {1.5f, 5, QStringLiteral("1") + comma + QStringLiteral("5")},
            {-1.234567f, 5,
             locale.negativeSign() + QStringLiteral("1") + comma + QStringLiteral("23457")},
            {12345678.0f, 5, QStringLiteral("12345678")},  // no group separators
            // A float shows as the decimal it stands for, not its binary tail.
            {0.1f, 5, QStringLiteral("0") + comma + QStringLiteral("1")},
            {0.1f, 10, QStringLiteral("0") + comma + QStringLiteral("1")},
            {-1080.1234f, 10,
             locale.negativeSign() + QStringLiteral("1080") + comma + QStringLiteral("1234")},
            {-0.000001f, 5, QStringLiteral("0")},
            {3e-11f, 10, QStringLiteral("0")},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(fFormatEditNumber(c.value, c.decimals), c.text) << c.value;
            float back = -1;
            ASSERT_TRUE(fParseEditNumber(c.text, back)) << c.text.toStdString();
            EXPECT_EQ(fFormatEditNumber(back, c.decimals), c.text) << back;
        }
        float v = 0;
        EXPECT_TRUE(fParseEditNumber(QStringLiteral(" 2") + comma + QStringLiteral("5 "), v));
        EXPECT_EQ(v, 2.5f);
        for (const char* bad : {"", "abc", "1e39", "inf", "nan", "1 000"})
            EXPECT_FALSE(fParseEditNumber(QString::fromLatin1(bad), v)) << bad;
        EXPECT_EQ(fFormatFloatShortest(12.5f), QStringLiteral("12") + comma + QStringLiteral("5"));
        EXPECT_EQ(fFormatFloatShortest(12.3f), QStringLiteral("12") + comma + QStringLiteral("3"));
        EXPECT_EQ(fFormatFloatShortest(9765625.0f), QStringLiteral("9765625"));
    }
    // A point in a comma locale is not a decimal point there.
    TLocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    float v = 0;
    EXPECT_FALSE(fParseEditNumber(QStringLiteral("1.5"), v));
}
