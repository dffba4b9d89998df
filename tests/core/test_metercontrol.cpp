// Meter record defaults, the empty record, and the meter list.

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "metercontrol_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "uMeterControl.h"
#include "uMeterText.h"

using mctest::MeterControlImage;
using mctest::PatternedMeterControl;

namespace {

// IsZeroBlock reads the object as raw bytes, padding included. It is true only when every byte is
// zero.
template <class T>
bool IsZeroBlock(const T& ABlock) {
    const auto* p = reinterpret_cast<const unsigned char*>(&ABlock);
    for (size_t i = 0; i < sizeof(T); ++i)
        if (p[i] != 0) return false;
    return true;
}

// SameBlock compares every byte, padding included. Two blocks with equal fields but different
// padding bytes count as different, which is why the tests below can check bytes that no field
// names.
template <class T>
bool SameBlock(const T& A, const T& B) {
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}

}  // namespace

// InitMeterControl is applied to a freshly constructed record. The test then checks the value of
// each defaulted field one block at a time.
TEST(MeterControlDefaults, InitOnZeroRecordGivesTheEightChannelMeter) {
    TMeterControl m;
    InitMeterControl(m);

    EXPECT_EQ(m.MeterModel, 30);
    EXPECT_EQ(m.CommType, 0);
    EXPECT_TRUE(m.CommID.isEmpty());
    EXPECT_TRUE(m.CommName.isEmpty());

    for (size_t i = 0; i < 8; ++i) {
        const TZOR8ChannelRunConfigData& c = m.ZOR8ArrayChannelRunConfigData[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.ChannelID, i + 1);  // run configuration counts from 1
        EXPECT_EQ(c.DefIsValid, 1);
        EXPECT_EQ(c.RangeCode, 1);
        EXPECT_FLOAT_EQ(c.SensorCoefficient, 1.0f);
        EXPECT_EQ(c.SensorTempletNo, 0);
        EXPECT_EQ(m.ZOR8ArrayChannelFactoryData[i].ChannelID, i);  // factory counts from 0
        EXPECT_EQ(m.ZOR8ArrayChannelFactoryData[i].DefIsValid, 1);
    }

    EXPECT_EQ(Copy(m.ZOR8ArraySensorTempletData.ValidTempletNum), 1);
    // Each of the 21 templates is numbered from 1 and has coefficient 1. Only ValidTempletNum says
    // how many of them count.
    for (size_t j = 0; j < 21; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(m.ZOR8ArraySensorTempletData.TempletData[j].SensorTempletID, j + 1);
        EXPECT_FLOAT_EQ(m.ZOR8ArraySensorTempletData.TempletData[j].Coefficient, 1.0f);
        EXPECT_EQ(m.ZOR8ArraySensorTempletData.TempletData[j].SensorTypeID, 0);
    }

    const TManualStopMode& stop = m.ExtFuncConfigData.ManualStopMode;
    EXPECT_EQ(stop.MeasureTypeID, 2);
    EXPECT_EQ(stop.DefIsValid, 1);
    EXPECT_EQ(stop.StopIsValid, 1);
    EXPECT_EQ(stop.StopInDelayIsValid, 1);
    EXPECT_FLOAT_EQ(stop.DelaySeconds, 30.0f);
    EXPECT_EQ(stop.StopInTimeIsValid, 1);
    EXPECT_EQ(Copy(stop.StopInTimeDef), 0);
    EXPECT_EQ(m.ExtFuncConfigData.TriggerDataNumber, 1);
    // Every trigger row gets the same defaults, and each row's DefIsValid is 0 even though
    // TriggerDataNumber is 1.
    for (const TTriggerModeData& row : m.ExtFuncConfigData.TriggerModeData) {
        EXPECT_EQ(row.ExeFunctionID, 4);
        EXPECT_EQ(row.DefIsValid, 0);
        EXPECT_EQ(row.ChannelID, 1);
        EXPECT_EQ(row.TriggerModeID, 3);
        EXPECT_EQ(row.TriggerTypeID, 2);
        EXPECT_EQ(row.TriggerStopMode, 1);
        EXPECT_FLOAT_EQ(row.DelaySeconds, 100.0f);
        EXPECT_FLOAT_EQ(row.SensorUpperLimit, 1000.0f);
        EXPECT_FLOAT_EQ(row.SensorLowerLimit, -1000.0f);
        EXPECT_EQ(row.TimerStopMode, 2);
        EXPECT_EQ(Copy(row.StartTime), 0);
    }

    EXPECT_EQ(m.MeterDisplayConfigData.MeterLanguageID, 1);
    EXPECT_EQ(m.MeterDisplayConfigData.DisplayPageNum_Reversed, 1);
    EXPECT_EQ(m.MeterDisplayConfigData.DisplayMode_Reversed, 0);
    EXPECT_EQ(Copy(m.MeterDisplayConfigData.BlackLight), 5);

    EXPECT_EQ(m.MeterOriginalInfo.BoardVersion1, 2);
    EXPECT_EQ(m.MeterOriginalInfo.AppFileFormat, 3);
    EXPECT_EQ(m.MeterOriginalInfo.ChannelNumber, 8);
    EXPECT_EQ(MeterTextToString(m.MeterOriginalInfo.MeterPassword), "807162");
    // "807162" has six characters, so the zero at index 6 ends the text right after them.
    EXPECT_EQ(m.MeterOriginalInfo.MeterPassword[6], 0);

    EXPECT_EQ(m.MeterCalibrationData.ChannelNumber, 1);
    EXPECT_EQ(m.ZOR8FactoryData.MeterModel, 30);
    EXPECT_EQ(MeterTextToString(m.ZOR8FactoryData.MeterName), "ZOR-8");
    // MeterFactoryData takes model 255, while ZOR8FactoryData takes 30. The two blocks are
    // defaulted separately.
    EXPECT_EQ(m.MeterFactoryData.MeterModel, 255);
    EXPECT_EQ(m.ChannelRunConfigData[0].DefIsValid, 1);
    // Of the generic run configurations, only the first is marked valid.
    EXPECT_EQ(m.ChannelRunConfigData[1].DefIsValid, 0);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(m.MEROArrayDInChannelFactoryData[k].ChannelID, k + 1);
        EXPECT_EQ(m.MEROArrayDOutChannelFactoryData[k].ChannelID, k + 1);
        EXPECT_EQ(m.MEROArrayDOutChannelFactoryData[k].DefIsValid, 1);
    }
    EXPECT_TRUE(IsZeroBlock(m.OldCalibrationData));
    EXPECT_TRUE(IsZeroBlock(m.CommChannelFactoryData));

    // Not among the defaults: the link state and the sensor library stay zero.
    EXPECT_EQ(m.AppRunState, 0);
    EXPECT_TRUE(IsZeroBlock(m.SensorModelLibSumData));
    EXPECT_TRUE(IsZeroBlock(m.SensorTypeSumData));
}

TEST(MeterControlDefaults, DefaultRecordIsInitOfZeroRecord) {
    TMeterControl m;
    InitMeterControl(m);
    // Equal images mean DefaultMeterControl builds exactly the bytes that InitMeterControl writes
    // into a fresh record.
    EXPECT_EQ(MeterControlImage(DefaultMeterControl()), MeterControlImage(m));
}

// The reload for a meter in update mode: blocks of the table back to their defaults, whatever
// they held; identity of the connection, run state and sensor library untouched.
TEST(MeterControlDefaults, LoadDefaultsResetsOnlyTheDefaultedBlocks) {
    // before is a full copy taken ahead of the load, so the kept parts are checked against their
    // own earlier values rather than against fixed defaults.
    TMeterControl m = PatternedMeterControl("/dev/hidraw3", 40);
    const TMeterControl before = m;
    const TMeterControl def = DefaultMeterControl();
    LoadMeterControlDefaults(m);

    // The connection identity, run state, colours, serial text, sensor library, current state, GPS
    // and battery blocks must all survive the load.
    EXPECT_EQ(m.CommID, "/dev/hidraw3");
    EXPECT_EQ(m.CommName, before.CommName);
    EXPECT_EQ(m.CommType, before.CommType);
    EXPECT_EQ(m.MeterModel, before.MeterModel);
    EXPECT_EQ(m.AppRunState, before.AppRunState);
    EXPECT_EQ(m.AppSubRunState, before.AppSubRunState);
    EXPECT_EQ(m.ChannelColor, before.ChannelColor);
    EXPECT_EQ(m.DeviceSNStr, before.DeviceSNStr);
    EXPECT_TRUE(SameBlock(m.SensorModelLibSumData, before.SensorModelLibSumData));
    EXPECT_TRUE(SameBlock(m.SensorCalParamSum, before.SensorCalParamSum));
    EXPECT_TRUE(SameBlock(m.SensorTypeSumData, before.SensorTypeSumData));
    EXPECT_TRUE(SameBlock(m.SensorUnitClassSumData, before.SensorUnitClassSumData));
    EXPECT_TRUE(SameBlock(m.ZOR8MeterCurrentState, before.ZOR8MeterCurrentState));
    EXPECT_TRUE(SameBlock(m.MeterRunParamDefData, before.MeterRunParamDefData));
    EXPECT_TRUE(SameBlock(m.MeterCommParamData, before.MeterCommParamData));
    EXPECT_TRUE(SameBlock(m.CalculationFormulaData, before.CalculationFormulaData));
    EXPECT_TRUE(SameBlock(m.MeterBattary, before.MeterBattary));
    EXPECT_TRUE(SameBlock(m.MeterGPSData, before.MeterGPSData));

    // Every defaulted block equals the default record's, bytes not named included.
    EXPECT_TRUE(SameBlock(m.ZOR8ArrayChannelRunConfigData, def.ZOR8ArrayChannelRunConfigData));
    EXPECT_TRUE(SameBlock(m.ZOR8ArraySensorTempletData, def.ZOR8ArraySensorTempletData));
    EXPECT_TRUE(SameBlock(m.ExtFuncConfigData, def.ExtFuncConfigData));
    EXPECT_TRUE(SameBlock(m.MeterDisplayConfigData, def.MeterDisplayConfigData));
    EXPECT_TRUE(SameBlock(m.MeterOriginalInfo, def.MeterOriginalInfo));
    EXPECT_TRUE(SameBlock(m.MeterCalibrationData, def.MeterCalibrationData));
    EXPECT_TRUE(SameBlock(m.ZOR8FactoryData, def.ZOR8FactoryData));
    EXPECT_TRUE(SameBlock(m.ZOR8ArrayChannelFactoryData, def.ZOR8ArrayChannelFactoryData));
    EXPECT_TRUE(SameBlock(m.MeterFactoryData, def.MeterFactoryData));
    EXPECT_TRUE(SameBlock(m.ChannelFactoryData, def.ChannelFactoryData));
    EXPECT_TRUE(SameBlock(m.ChannelRunConfigData, def.ChannelRunConfigData));
    EXPECT_TRUE(SameBlock(m.ArraySensorTempletData, def.ArraySensorTempletData));
    EXPECT_TRUE(SameBlock(m.CommChannelFactoryData, def.CommChannelFactoryData));
    EXPECT_TRUE(SameBlock(m.VEXRunConfigData, def.VEXRunConfigData));
    EXPECT_TRUE(SameBlock(m.NUXChannelConfigData, def.NUXChannelConfigData));
    EXPECT_TRUE(SameBlock(m.OldCalibrationData, def.OldCalibrationData));
    EXPECT_TRUE(SameBlock(m.MEROArrayDInChannelFactoryData, def.MEROArrayDInChannelFactoryData));
    EXPECT_TRUE(SameBlock(m.MEROArrayDOutChannelFactoryData, def.MEROArrayDOutChannelFactoryData));
}

// Filling c with 0x5A first means any field that InitChannelRunConfigData skipped would still read
// as 0x5A and fail its check. Only ChannelID, IsAutoSampleDataAverage and CalParamIndex are
// expected to keep what they held.
TEST(MeterControlDefaults, InitChannelRunConfigKeepsChannelAveragingAndParamIndex) {
    TZOR8ChannelRunConfigData c;
    std::memset(&c, 0x5A, sizeof(c));
    c.ChannelID = 6;
    c.IsAutoSampleDataAverage = 1;
    c.CalParamIndex = 4;
    InitChannelRunConfigData(c);

    EXPECT_EQ(c.ChannelID, 6);
    EXPECT_EQ(c.IsAutoSampleDataAverage, 1);
    EXPECT_EQ(c.CalParamIndex, 4);
    EXPECT_EQ(c.DefIsValid, 1);
    EXPECT_EQ(c.IsEnableAlarm, 0);
    EXPECT_EQ(Copy(c.AlarmUpperLimit), 0.0f);
    EXPECT_EQ(Copy(c.AlarmLowerLimit), 0.0f);
    EXPECT_EQ(c.RangeCode, 1);
    EXPECT_EQ(c.SensorTypeID, 0);
    EXPECT_EQ(c.SensorTempletNo, 0);
    EXPECT_EQ(c.RelationType, 0);
    EXPECT_EQ(c.ChannelWorkMode, 0);
    EXPECT_EQ(Copy(c.SensorUpperLimit), 0.0f);
    EXPECT_EQ(Copy(c.SensorLowerLimit), 0.0f);
    EXPECT_EQ(Copy(c.SensorCoefficient), 1.0f);
    EXPECT_EQ(c.SettingUnitClass, 0);
    EXPECT_EQ(Copy(c.SensorModelID), 0);
    // The text fields must come back empty, not as a run of 0x5A bytes.
    EXPECT_EQ(MeterTextToString(c.SensorSN), "");
    EXPECT_EQ(MeterTextToString(c.SensorModuleName), "");
}

TEST(MeterControlDefaults, EmptyRecordIsZeroButForItsName) {
    const TMeterControl e = EmptyMeterControl();
    // A freshly constructed record with only CommName set is the expected image. Matching it shows
    // that EmptyMeterControl zeroes every other byte.
    TMeterControl expected;
    expected.CommName = "Unknown";
    EXPECT_EQ(MeterControlImage(e), MeterControlImage(expected));
    EXPECT_TRUE(e.CommID.isEmpty());
    EXPECT_EQ(e.MeterModel, 0);
    EXPECT_TRUE(IsZeroBlock(e.MeterOriginalInfo));
}

// SetDefaultMeterPassword changes a program-wide setting that DefaultMeterControl reads. The
// built-in value is restored before any check, so a failure here cannot leave "4711" behind for
// other tests.
TEST(MeterControlDefaults, FactoryPasswordIsASettingWithTheBuiltInDefault) {
    EXPECT_EQ(DefaultMeterPassword(), "807162");
    SetDefaultMeterPassword("4711");
    const TMeterControl changed = DefaultMeterControl();
    SetDefaultMeterPassword("807162");
    EXPECT_EQ(MeterTextToString(changed.MeterOriginalInfo.MeterPassword), "4711");
    // Without this zero, the '6' at index 4 of "807162" would remain after the four new
    // characters.
    EXPECT_EQ(changed.MeterOriginalInfo.MeterPassword[4], 0);  // no tail of the old value
    EXPECT_EQ(MeterTextToString(DefaultMeterControl().MeterOriginalInfo.MeterPassword), "807162");
}

TEST(MeterControlList, RecordsAreStoredByValue) {
    TMeterControlList list;
    TMeterControl m = DefaultMeterControl();
    m.CommID = "COM3";

    // Writing a copy back under a CommID not in the list adds it.
    TMeterRecordTestPeer::Put(list, "COM3", m);
    // Put is the test peer's way into the list. Here it adds an entry for a CommID not yet
    // present.
    ASSERT_TRUE(list.ContainsKey("COM3"));
    EXPECT_EQ(list.Count(), 1);

    // A change to a copy that is not written back is lost.
    TMeterControl copy;
    ASSERT_TRUE(list.TryGetValue("COM3", copy));
    // TryGetValue fills a separate record, so this change is visible only in copy.
    copy.AppRunState = 4;
    TMeterControl again;
    ASSERT_TRUE(list.TryGetValue("COM3", again));
    EXPECT_EQ(again.AppRunState, 0);

    // Written back, it replaces the entry.
    TMeterRecordTestPeer::Put(list, "COM3", copy);
    ASSERT_TRUE(list.TryGetValue("COM3", again));
    EXPECT_EQ(again.AppRunState, 4);
    EXPECT_EQ(list.Count(), 1);
}

TEST(MeterControlList, LookupOfAMissingCommIDLeavesTheTargetAlone) {
    TMeterControlList list;
    TMeterRecordTestPeer::Put(list, "COM1", DefaultMeterControl());
    TMeterControl target = PatternedMeterControl("keep", 3);
    // The target's image is taken before the lookups, so any byte that a failed lookup wrote into
    // target would show up as a difference.
    const QByteArray before = MeterControlImage(target);
    EXPECT_FALSE(list.TryGetValue("COM2", target));
    EXPECT_FALSE(list.TryGetValue("com1", target));  // CommIDs are compared exactly
    EXPECT_EQ(MeterControlImage(target), before);
}

TEST(MeterControlList, FindGivesTheStoredRecordItself) {
    TMeterControlList list;
    TMeterControl m = DefaultMeterControl();
    m.CommID = "COM3";
    TMeterRecordTestPeer::Put(list, "COM3", m);

    // Find gives a pointer to the stored record, or nullptr when the CommID is absent or has been
    // removed.
    const TMeterControl* stored = list.Find("COM3");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(list.Find("COM2"), nullptr);
    EXPECT_EQ(list.Find("com3"), nullptr);  // CommIDs are compared exactly
    TMeterRecordTestPeer::Remove(list, "COM3");
    EXPECT_EQ(list.Find("COM3"), nullptr);
}

// Only a part's writers can change it: the list hands out const records, and a writable part
// only for a key that no one else can make.
static_assert(std::is_same_v<decltype(std::declval<TMeterControlList&>().Find(QString())),
                             const TMeterControl*>);
// These checks fail the build, not a test run, if any of the key types ever gains a default
// constructor.
static_assert(!std::is_default_constructible_v<TMirrorKey>);
static_assert(!std::is_default_constructible_v<TLinkKey>);
static_assert(!std::is_default_constructible_v<TPCValuesKey>);
static_assert(!std::is_default_constructible_v<TRecordKey>);
// The whole record is put only with its own key: a link-state writer cannot put back a copy.
template <class TKey>
concept CanPutWholeRecord = requires(TMeterControlList& AList, TKey AKey) {
    // The requires-expression only asks whether this call compiles with TKey as the key, so it is
    // evaluated at compile time and never runs.
    AList.AddOrSetValue(QString(), TMeterControl(), AKey);
};
// Only TRecordKey can put a whole record. A TLinkKey cannot be passed to AddOrSetValue.
static_assert(CanPutWholeRecord<TRecordKey> && !CanPutWholeRecord<TLinkKey>);

// The mirror, link state and PC values are reached through the test peer. Each write through them
// must show at once in the record that Find returns, proving they are parts of the stored record
// and not copies.
TEST(MeterControlList, EachPartIsChangedInPlaceThroughItsKey) {
    TMeterControlList list;
    TMeterRecordTestPeer::Put(list, "COM3", DefaultMeterControl());
    const TMeterControl* stored = list.Find("COM3");
    ASSERT_NE(stored, nullptr);
    TMeterMirror* mirror = TMeterRecordTestPeer::Mirror(list, "COM3");
    TMeterLinkState* link = TMeterRecordTestPeer::Link(list, "COM3");
    TMeterPCValues* own = TMeterRecordTestPeer::PC(list, "COM3");
    ASSERT_TRUE(mirror && link && own);
    mirror->ExtFuncConfigData.TriggerDataNumber = 4;
    link->AppRunState = AppRunStates::Acquiring;
    own->ChannelColor[2] = 0x123456;
    EXPECT_EQ(stored->ExtFuncConfigData.TriggerDataNumber, 4);
    EXPECT_EQ(stored->AppRunState, AppRunStates::Acquiring);
    EXPECT_EQ(stored->ChannelColor[2], 0x123456u);
    // Each accessor gives nullptr for a CommID that is not in the list.
    EXPECT_EQ(TMeterRecordTestPeer::Mirror(list, "COM4"), nullptr);
    EXPECT_EQ(TMeterRecordTestPeer::Link(list, "COM4"), nullptr);
    EXPECT_EQ(TMeterRecordTestPeer::PC(list, "COM4"), nullptr);
}

TEST(MeterControlList, RemoveKeysAndClear) {
    TMeterControlList list;
    for (const char* id : {"/dev/ttyS1", "/dev/hidraw0", "/dev/pts/4"})
        TMeterRecordTestPeer::Put(list, id, EmptyMeterControl());
    // Keys come back in ascending order ("/dev/h" < "/dev/p" < "/dev/t"), not in the order the
    // entries were added.
    EXPECT_EQ(list.Keys(), QStringList({"/dev/hidraw0", "/dev/pts/4", "/dev/ttyS1"}));
    EXPECT_TRUE(TMeterRecordTestPeer::Remove(list, "/dev/pts/4"));
    // A second Remove of the same CommID reports false and leaves the count unchanged.
    EXPECT_FALSE(TMeterRecordTestPeer::Remove(list, "/dev/pts/4"));
    EXPECT_EQ(list.Count(), 2);
    int seen = 0;
    // Iterating over the list yields pairs of CommID and record. Only the two remaining entries
    // are visited.
    for (const auto& [id, rec] : list) {
        EXPECT_EQ(rec.CommName, "Unknown") << id.toStdString();
        ++seen;
    }
    EXPECT_EQ(seen, 2);
    TMeterRecordTestPeer::Clear(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST(MeterControlList, ProgramWideListIsCreatedOnceAndFreed) {
    // Freeing first gives the test a state with no list, whatever earlier tests left in the
    // program-wide list.
    FreeMeterControlList();
    ASSERT_EQ(gMeterControlList, nullptr);
    TMeterControlList* created = CreateMeterControlList();
    ASSERT_NE(created, nullptr);
    TMeterRecordTestPeer::Put(*created, "COM1", EmptyMeterControl());
    // CreateMeterControlList returns the list that already exists rather than making a new one, so
    // the entry put above is still there.
    EXPECT_EQ(CreateMeterControlList(), created);  // a second call keeps the entries
    EXPECT_EQ(gMeterControlList->Count(), 1);
    FreeMeterControlList();
    EXPECT_EQ(gMeterControlList, nullptr);
    FreeMeterControlList();                       // freeing twice is harmless
    EXPECT_TRUE(gMeterControl.CommID.isEmpty());  // nothing is being detected at start
}
