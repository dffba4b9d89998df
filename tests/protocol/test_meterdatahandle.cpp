// The consistency handler's rules, as a dialog applies them to its own copy of the record for a
// write the user makes: a new sensor type table re-maps templets and channels, a new templet table
// refreshes the channels, and the first trigger row follows channel 1. Each case states the whole
// expected record, so "nothing else changed" is checked too. (The record a session keeps never
// goes through them: tests/session.)

#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <utility>

#include "../core/metercontrol_testutil.h"
#include "uCommonSensorFunc.h"
#include "uMeterDataHandleBLL.h"
#include "uMeterText.h"

using mctest::MeterControlImage;

namespace {

// Values as the unit helpers compute them, so that whole records compare bit for bit.
float ToBTU(float AValue) {
    float r = 0.0f;
    EXPECT_TRUE(fConvertUnitValue(10, 11, r, AValue));
    return r;
}

void SetDefaultAlarm(TZOR8ChannelRunConfigData& ch) {
    const float upper = ch.SensorUpperLimit;
    const float lower = ch.SensorLowerLimit;
    ch.AlarmUpperLimit = fGetDefaultAlarmUpper(upper, lower);
    ch.AlarmLowerLimit = fGetDefaultAlarmLower(upper, lower);
}

void SetTypes(TSensorTypeSumData& ATable, std::initializer_list<std::pair<int, int>> ATypes) {
    ATable = ZeroWireRecord<TSensorTypeSumData>();
    for (const auto& [id, cls] : ATypes) {
        TSensorTypeData& e = ATable.SensorTypeData[ATable.SensorTypeNum++];
        e.ID = static_cast<uint8_t>(id);
        e.DefaultUnitClass = static_cast<uint8_t>(cls);
    }
}

TZOR8SensorTempletData Templet(uint8_t AID, uint8_t AType, uint8_t AClass, float AUpper,
                               float ALower, const char* ASN, uint16_t AModel) {
    TZOR8SensorTempletData t = ZeroWireRecord<TZOR8SensorTempletData>();
    t.SensorTempletID = AID;
    t.SensorTypeID = AType;
    t.SettingUnitClass = AClass;
    t.SensorUpperLimit = AUpper;
    t.SensorLowerLimit = ALower;
    t.Coefficient = 10.0f + AID;
    t.SensorModelID = AModel;
    StringToMeterText(QString::fromLatin1(ASN), t.SensorSN);
    return t;
}

void SetChannel(TZOR8ChannelRunConfigData& ch, uint8_t AMode, uint8_t ATemplet, uint8_t AType,
                uint8_t AClass, float AUpper, float ALower, float AAlarmUpper, float AAlarmLower) {
    ch.DefIsValid = 1;
    ch.ChannelWorkMode = AMode;
    ch.SensorTempletNo = ATemplet;
    ch.SensorTypeID = AType;
    ch.SettingUnitClass = AClass;
    ch.SensorUpperLimit = AUpper;
    ch.SensorLowerLimit = ALower;
    ch.AlarmUpperLimit = AAlarmUpper;
    ch.AlarmLowerLimit = AAlarmLower;
    ch.SensorCoefficient = 1.0f;
    ch.RangeCode = 1;
}

// Types 0..4 with their base classes; three templets (1 and 3 heat flux, 2 thermocouple; 1 has
// a thermocouple as relation sensor); channels in every work mode.
TMeterControl Fixture() {
    TMeterControl m;
    m.CommID = QStringLiteral("/dev/ttyUSB0");
    m.MeterModel = 30;
    SetTypes(m.SensorTypeSumData, {{0, 0}, {1, 1}, {2, 10}, {3, 2}, {4, 2}});

    TZOR8ArraySensorTempletSumData& t = m.ZOR8ArraySensorTempletData;
    t.ValidTempletNum = 3;
    t.TempletData[0] = Templet(1, 2, 10, 100.0f, -100.0f, "HF0001", 200);
    t.TempletData[0].RelationType = 1;
    t.TempletData[0].RSensorTypeID = 3;
    t.TempletData[0].RelationSensorID = 301;
    t.TempletData[0].RSettingUnitClass = 2;
    t.TempletData[0].RSensorUpperLimit = 400.0f;
    t.TempletData[0].RSensorLowerLimit = -50.0f;
    t.TempletData[1] = Templet(2, 3, 2, 1300.0f, -200.0f, "TC0002", 301);
    t.TempletData[2] = Templet(3, 2, 10, 50.0f, 0.0f, "HF0003", 200);

    auto& ch = m.ZOR8ArrayChannelRunConfigData;
    for (size_t i = 0; i < 8; ++i) ch[i].ChannelID = static_cast<uint8_t>(i + 1);
    SetChannel(ch[0], 0, 1, 2, 10, 100.0f, -100.0f, 90.0f, -90.0f);
    SetChannel(ch[1], 2, 1, 3, 2, 400.0f, -50.0f, 360.0f, -45.0f);
    SetChannel(ch[2], 0, 2, 3, 2, 1300.0f, -200.0f, 1170.0f, -180.0f);
    SetChannel(ch[3], 1, 3, 2, 10, 40.0f, 0.0f, 36.0f, 0.0f);
    SetChannel(ch[4], 0, 0, 2, 10, 10.0f, -10.0f, 9.0f, -11.0f);  // no templet
    SetChannel(ch[5], 3, 1, 2, 10, 10.0f, -10.0f, 9.0f, -9.0f);   // a mode the handler leaves
    SetChannel(ch[6], 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f);

    TTriggerModeData& row = m.ExtFuncConfigData.TriggerModeData[0];
    row.SensorTypeID = 2;
    row.SensorUnitClass = 10;
    row.SensorUpperLimit = 1000.0f;
    row.SensorLowerLimit = -1000.0f;
    return m;
}

void ExpectSameRecord(const TMeterControl& AExpected, const TMeterControl& AActual) {
    EXPECT_TRUE(MeterControlImage(AExpected) == MeterControlImage(AActual));
    // Field by field where it helps to see what differs.
    for (size_t i = 0; i < 8; ++i) {
        const auto& e = AExpected.ZOR8ArrayChannelRunConfigData[i];
        const auto& a = AActual.ZOR8ArrayChannelRunConfigData[i];
        EXPECT_EQ(e.SettingUnitClass, a.SettingUnitClass) << "channel " << i + 1;
        EXPECT_FLOAT_EQ(float(e.SensorUpperLimit), float(a.SensorUpperLimit))
            << "channel " << i + 1;
        EXPECT_FLOAT_EQ(float(e.AlarmUpperLimit), float(a.AlarmUpperLimit)) << "channel " << i + 1;
        EXPECT_FLOAT_EQ(float(e.AlarmLowerLimit), float(a.AlarmLowerLimit)) << "channel " << i + 1;
    }
}

struct TLog {
    QStringList red;
    QStringList maroon;
};

class MeterDataHandle : public ::testing::Test {
protected:
    MeterDataHandle() {
        FHandle.SetOnShowDebugMsg([this](TColor AColor, const QString&, const QString& AText) {
            if (AColor == clr::Red) FLog.red << AText;
            if (AColor == clr::Maroon) FLog.maroon << AText;
        });
    }
    TMeterDataHandleBLL FHandle;
    TLog FLog;
};

// ---------------------------------------------------------------------------------------------
// Sensor type table

TEST_F(MeterDataHandle, TableWithNothingNewChangesNothing) {
    TSensorTypeSumData reversed, subset;
    SetTypes(reversed, {{4, 2}, {3, 2}, {2, 10}, {1, 1}, {0, 0}});
    SetTypes(subset, {{2, 10}, {3, 2}});
    for (const TSensorTypeSumData* table : {&reversed, &subset}) {
        TMeterControl m = Fixture();
        const TMeterControl before = m;
        EXPECT_FALSE(FHandle.fModifySensorType(m, *table));
        ExpectSameRecord(before, m);
        EXPECT_TRUE(FHandle.ChangedTempletIDList().empty());
        EXPECT_TRUE(FHandle.ChangedRunConfigIDList().empty());
        EXPECT_FALSE(FHandle.Channel0IsChenged());
    }
}

TEST_F(MeterDataHandle, HeatFluxToBTUConvertsTempletsChannelsAndTrigger) {
    TMeterControl m = Fixture();
    TSensorTypeSumData table;
    SetTypes(table, {{0, 0}, {1, 1}, {2, 11}, {3, 2}, {4, 2}});

    TMeterControl want = m;
    want.SensorTypeSumData = table;
    auto& t = want.ZOR8ArraySensorTempletData.TempletData;
    for (int i : {0, 2}) {
        t[i].SettingUnitClass = 11;
        t[i].SensorUpperLimit = ToBTU(t[i].SensorUpperLimit);
        t[i].SensorLowerLimit = ToBTU(t[i].SensorLowerLimit);
    }
    auto& ch = want.ZOR8ArrayChannelRunConfigData;
    // Channels 1 and 4 take their templet's converted data and default alarm limits.
    for (auto [c, ti] : {std::pair{0, 0}, {3, 2}}) {
        ch[c].SettingUnitClass = 11;
        std::memcpy(ch[c].SensorSN, t[ti].SensorSN, 7);
        ch[c].SensorModelID = t[ti].SensorModelID;
        ch[c].SensorCoefficient = t[ti].Coefficient;
        ch[c].SensorUpperLimit = t[ti].SensorUpperLimit;
        ch[c].SensorLowerLimit = t[ti].SensorLowerLimit;
        SetDefaultAlarm(ch[c]);
    }
    // Channel 5 has no templet: its own limits follow the new class.
    ch[4].SettingUnitClass = 11;
    ch[4].SensorUpperLimit = ToBTU(10.0f);
    ch[4].SensorLowerLimit = ToBTU(-10.0f);
    ch[4].AlarmUpperLimit = ToBTU(9.0f);
    ch[4].AlarmLowerLimit = ToBTU(-11.0f);
    TTriggerModeData& row = want.ExtFuncConfigData.TriggerModeData[0];
    row.SensorUnitClass = 11;
    row.SensorUpperLimit = ch[0].SensorUpperLimit;
    row.SensorLowerLimit = ch[0].SensorLowerLimit;

    EXPECT_TRUE(FHandle.fModifySensorType(m, table));
    ExpectSameRecord(want, m);
    EXPECT_FLOAT_EQ(float(m.ZOR8ArrayChannelRunConfigData[0].SensorUpperLimit), 31860.0f);
    EXPECT_FLOAT_EQ(float(m.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit), 28674.0f);
    EXPECT_FLOAT_EQ(float(m.ZOR8ArrayChannelRunConfigData[4].AlarmLowerLimit), -3504.6f);
    EXPECT_EQ(FHandle.ChangedTempletIDList(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(FHandle.ChangedRunConfigIDList(), (std::vector<uint8_t>{0, 3}));
    EXPECT_TRUE(FHandle.Channel0IsChenged());
    EXPECT_TRUE(FLog.red.isEmpty());
    EXPECT_TRUE(FLog.maroon.isEmpty());
}

TEST_F(MeterDataHandle, TableThatOnlyAddsATypeIsStoredAndTouchesNoChannel) {
    TMeterControl m = Fixture();
    TSensorTypeSumData table;
    SetTypes(table, {{0, 0}, {1, 1}, {2, 10}, {3, 2}, {4, 2}, {7, 13}});
    TMeterControl want = m;
    want.SensorTypeSumData = table;
    EXPECT_TRUE(FHandle.fModifySensorType(m, table));
    ExpectSameRecord(want, m);
    EXPECT_EQ(FHandle.ChangedTempletIDList(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(FHandle.ChangedRunConfigIDList().empty());
}

// mV is no class a heat flux converts into: templets and channels keep their class and limits
// rather than holding kW/m2 numbers under a mV class.
TEST_F(MeterDataHandle, LimitsThatCannotBeConvertedKeepTheirClass) {
    TMeterControl m = Fixture();
    TSensorTypeSumData table;
    SetTypes(table, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}});
    TMeterControl want = m;
    want.SensorTypeSumData = table;
    EXPECT_TRUE(FHandle.fModifySensorType(m, table));
    ExpectSameRecord(want, m);
    EXPECT_EQ(FLog.maroon.size(), 2 + 3);  // templets 1 and 3, channels 1, 4 and 5
    EXPECT_TRUE(FHandle.ChangedRunConfigIDList().empty());
}

TEST_F(MeterDataHandle, TypesTheTableDoesNotKnowAreReportedAndLeftAlone) {
    TMeterControl m = Fixture();
    m.ZOR8ArraySensorTempletData.TempletData[1].SensorTypeID = 9;
    TSensorTypeSumData table;
    SetTypes(table, {{0, 0}, {1, 1}, {2, 11}, {3, 2}});
    EXPECT_TRUE(FHandle.fModifySensorType(m, table));
    EXPECT_EQ(FLog.red, QStringList{"没有找到SensorType[9]对应的UnitClass."});
    EXPECT_EQ(m.ZOR8ArraySensorTempletData.TempletData[1].SettingUnitClass, 2);

    // A table in which no templet's type is found: stored, but nothing else changes.
    TMeterControl n = Fixture();
    TMeterControl want = n;
    SetTypes(table, {{5, 12}});
    want.SensorTypeSumData = table;
    EXPECT_FALSE(FHandle.fModifySensorType(n, table));
    ExpectSameRecord(want, n);
    EXPECT_TRUE(FHandle.ChangedTempletIDList().empty());
}

TEST_F(MeterDataHandle, TypeCountFromTheMeterIsBounded) {
    TMeterControl m = Fixture();
    TSensorTypeSumData table = m.SensorTypeSumData;
    table.SensorTypeNum = 65535;  // entries past the fifth are zero: type 0, class 0
    const TMeterControl before = m;
    EXPECT_FALSE(FHandle.fModifySensorType(m, table));
    ExpectSameRecord(before, m);
}

// ---------------------------------------------------------------------------------------------
// Templet table

TEST_F(MeterDataHandle, NewTempletsRefreshEveryChannel) {
    TMeterControl m = Fixture();
    TZOR8ArraySensorTempletSumData table = m.ZOR8ArraySensorTempletData;
    table.TempletData[0].SensorUpperLimit = 200.0f;
    table.TempletData[0].RSensorUpperLimit = 500.0f;
    m.ZOR8ArrayChannelRunConfigData[2].SensorTempletNo = 9;  // only 3 templets are valid
    StringToMeterText(QStringLiteral("OWN"), m.ZOR8ArrayChannelRunConfigData[1].SensorSN);

    TMeterControl want = m;
    want.ZOR8ArraySensorTempletData = table;
    auto& ch = want.ZOR8ArrayChannelRunConfigData;
    auto& t = table.TempletData;
    // Channel 1 (single): the templet's sensor.
    ch[0].SensorUpperLimit = 200.0f;
    SetDefaultAlarm(ch[0]);
    std::memcpy(ch[0].SensorSN, t[0].SensorSN, 7);
    ch[0].SensorCoefficient = t[0].Coefficient;
    ch[0].SensorModelID = t[0].SensorModelID;
    // Channel 2 (slave): the relation sensor; its own serial number stays.
    ch[1].SensorTypeID = 3;
    ch[1].SettingUnitClass = 2;
    ch[1].SensorModelID = 301;
    ch[1].SensorCoefficient = t[0].Coefficient;
    ch[1].SensorUpperLimit = 500.0f;
    ch[1].SensorLowerLimit = -50.0f;
    SetDefaultAlarm(ch[1]);
    // Channel 3 names a templet that does not exist: back to the default configuration.
    const uint8_t id = ch[2].ChannelID;
    InitChannelRunConfigData(ch[2]);
    EXPECT_EQ(ch[2].ChannelID, id);
    // Channel 4 (main): templet 3.
    ch[3].SensorUpperLimit = 50.0f;
    SetDefaultAlarm(ch[3]);
    std::memcpy(ch[3].SensorSN, t[2].SensorSN, 7);
    ch[3].SensorCoefficient = t[2].Coefficient;
    ch[3].SensorModelID = t[2].SensorModelID;
    // Channels without a templet, or in another mode, are reset too.
    for (int c : {4, 5, 6, 7}) InitChannelRunConfigData(ch[c]);
    // Channel 1 kept its type and class: the trigger row stays as it is.

    EXPECT_TRUE(FHandle.fModifySensorTempletData(m, table));
    ExpectSameRecord(want, m);
    EXPECT_EQ(float(m.ZOR8ArrayChannelRunConfigData[0].AlarmUpperLimit), 180.0f);
    EXPECT_EQ(float(m.ZOR8ArrayChannelRunConfigData[1].AlarmLowerLimit), -45.0f);
}

TEST_F(MeterDataHandle, TempletTableIsNormalisedAndTheTriggerFollowsChannelOne) {
    TMeterControl m = Fixture();
    TZOR8ArraySensorTempletSumData table = m.ZOR8ArraySensorTempletData;
    table.ValidTempletNum = 300;  // more than the table holds
    table.TempletData[0].SensorTypeID = 4;
    table.TempletData[0].SettingUnitClass = 2;
    EXPECT_TRUE(FHandle.fModifySensorTempletData(m, table));
    EXPECT_EQ(int(m.ZOR8ArraySensorTempletData.ValidTempletNum), 21);
    const TTriggerModeData& row = m.ExtFuncConfigData.TriggerModeData[0];
    EXPECT_EQ(row.SensorTypeID, 4);
    EXPECT_EQ(row.SensorUnitClass, 2);
    EXPECT_EQ(float(row.SensorUpperLimit), 100.0f);
    EXPECT_EQ(float(row.SensorLowerLimit), -100.0f);
}

// ---------------------------------------------------------------------------------------------
// Channel run configuration

TEST_F(MeterDataHandle, RunConfigurationMovesTheTriggerOnlyWhenTypeOrClassDiffer) {
    struct TCase {
        uint8_t type;
        uint8_t cls;
        float rowUpper;  // expected
    };
    for (const TCase& c : {TCase{2, 10, 1000.0f}, TCase{3, 2, 555.0f}, TCase{2, 11, 555.0f}}) {
        TMeterControl m = Fixture();
        TZOR8ArrayChannelRunConfigData config = m.ZOR8ArrayChannelRunConfigData;
        config[0].SensorTypeID = c.type;
        config[0].SettingUnitClass = c.cls;
        config[0].SensorUpperLimit = 555.0f;
        TMeterControl want = m;
        want.ZOR8ArrayChannelRunConfigData = config;
        TTriggerModeData& row = want.ExtFuncConfigData.TriggerModeData[0];
        if (c.rowUpper != 1000.0f) {
            row.SensorTypeID = c.type;
            row.SensorUnitClass = c.cls;
            row.SensorUpperLimit = 555.0f;
            row.SensorLowerLimit = config[0].SensorLowerLimit;
        }
        EXPECT_TRUE(FHandle.fModifyRunConfigData(m, config));
        ExpectSameRecord(want, m);
    }
}

// The block rule a page applies when the user gives channel 1 another sensor: it says whether the
// row changes, so the page can show it as part of the change.
TEST_F(MeterDataHandle, TheTriggerRowFollowsChannelOneOnlyForAnotherTypeOrClass) {
    const TMeterControl m = Fixture();
    struct TCase {
        uint8_t type, cls;
        bool moves;
    };
    for (const TCase& c : {TCase{2, 10, false}, TCase{3, 10, true}, TCase{2, 11, true}}) {
        TTriggerModeData row = m.ExtFuncConfigData.TriggerModeData[0];
        TZOR8ChannelRunConfigData ch = m.ZOR8ArrayChannelRunConfigData[0];
        ch.SensorTypeID = c.type;
        ch.SettingUnitClass = c.cls;
        ch.SensorUpperLimit = 77.0f;
        EXPECT_EQ(TMeterDataHandleBLL::pSyncTriggerWithChannel1(row, ch), c.moves);
        EXPECT_EQ(row.SensorTypeID, c.moves ? c.type : 2);
        EXPECT_EQ(row.SensorUnitClass, c.moves ? c.cls : 10);
        EXPECT_EQ(float(row.SensorUpperLimit), c.moves ? 77.0f : 1000.0f);
        EXPECT_EQ(float(row.SensorLowerLimit), c.moves ? float(ch.SensorLowerLimit) : -1000.0f);
    }
}

}  // namespace
