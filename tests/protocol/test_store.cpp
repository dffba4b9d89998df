// Store operations of the business logic: each changes the list record of a CommID and the same
// fields of the detection record when that record is the same meter, and nothing else.

#include <gtest/gtest.h>

#include <QStringList>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "../core/metercontrol_testutil.h"
#include "meterrecord_testutil.h"
#include "openstore_testutil.h"
#include "packed_testutil.h"
#include "uMainBaseBLL.h"
#include "uMeterText.h"

using mctest::FillBlock;
using mctest::MeterControlImage;
using mctest::PatternedMeterControl;

namespace {

// The CommID that every store below targets; the fixture gives the list and detection records this
// ID so that a store can reach them.
const QString kMeter = "/dev/hidraw2";

// Builds a block of type T whose bytes FillBlock derives from ASeed. The table calls this twice
// with the same seed, once in Store and once in Expect, and relies on both calls giving equal
// blocks.
template <class T>
T Patterned(uint8_t ASeed) {
    T block;
    FillBlock(block, ASeed);
    return block;
}

// Compares the two objects' full storage with memcmp, padding bytes included, so a store that
// touches any byte of the block makes this false.
template <class T>
bool SameBlock(const T& A, const T& B) {
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}

// One store operation: how to call it, and what it must do to a record of that meter.
struct TStoreCase {
    // The name is used as the SCOPED_TRACE label and must be unique across the table;
    // TheTableCoversEveryOperation checks that.
    std::string Name;
    // Calls one store method of the business logic with the given CommID; the reference lambdas
    // take the store and ID as auto.
    std::function<void(TOpenStore<TMainBaseBLL>&, const QString&)> Store;
    // Applies to a copy of a record the exact change the store should make; fields it leaves alone
    // are expected to stay as they were.
    std::function<void(TMeterControl&)> Expect;
};

// Each call returns a fresh vector, so one test's loop cannot alter the cases another test sees.
// The order matters to NoDebugLineHoldsThePassword: the model cases run before Password, and the
// last of them sets model 99.
std::vector<TStoreCase> StoreCases() {
    std::vector<TStoreCase> cases;
    // Collects the cases in order; the captured vector lives only for the length of this call.
    auto add = [&](std::string AName,
                   std::function<void(TOpenStore<TMainBaseBLL>&, const QString&)> AStore,
                   std::function<void(TMeterControl&)> AExpect) {
        cases.push_back({std::move(AName), std::move(AStore), std::move(AExpect)});
    };

    // A zero value is a real store, not a no-op: the patterned record starts with other bytes, so
    // the comparison still sees the change.
    add(
        "DelayCount", [](auto& b, auto& id) { b.pSetMeterDelayCount(id, 0); },
        [](TMeterControl& m) { m.DelayCount = 0; });
    add(
        "AppRunState", [](auto& b, auto& id) { b.pSetMeterAppRunState(id, 4); },
        [](TMeterControl& m) { m.AppRunState = 4; });
    add(
        "AppSubRunState", [](auto& b, auto& id) { b.pSetMeterAppSubRunState(id, 50); },
        [](TMeterControl& m) { m.AppSubRunState = 50; });
    // Models 30, 52 and 53 also write the model into the eight-channel factory block; the three
    // cases show that each of these values takes this branch.
    add(
        "ModelZOR8", [](auto& b, auto& id) { b.pSetMeterModel(id, 30); },
        [](TMeterControl& m) {
            m.MeterModel = 30;
            m.ZOR8FactoryData.MeterModel = 30;
        });
    add(
        "ModelMERO", [](auto& b, auto& id) { b.pSetMeterModel(id, 52); },
        [](TMeterControl& m) {
            m.MeterModel = 52;
            m.ZOR8FactoryData.MeterModel = 52;
        });
    add(
        "ModelKZOR", [](auto& b, auto& id) { b.pSetMeterModel(id, 53); },
        [](TMeterControl& m) {
            m.MeterModel = 53;
            m.ZOR8FactoryData.MeterModel = 53;
        });
    // Any other model clears the legacy block's model and leaves the eight-channel one alone.
    add(
        "ModelVEX", [](auto& b, auto& id) { b.pSetMeterModel(id, 51); },
        [](TMeterControl& m) {
            m.MeterModel = 51;
            m.MeterFactoryData.MeterModel = 0;
        });
    add(
        "ModelUnknown", [](auto& b, auto& id) { b.pSetMeterModel(id, 99); },
        [](TMeterControl& m) {
            m.MeterModel = 99;
            m.MeterFactoryData.MeterModel = 0;
        });
    // Run mode sits inside the current-state block, not at the top level of the record.
    add(
        "RunMode", [](auto& b, auto& id) { b.pSetMeterRunMode(id, 1); },
        [](TMeterControl& m) { m.ZOR8MeterCurrentState.MeterRunMode = 1; });
    add(
        "CurrentState",
        [](auto& b, auto& id) {
            b.pSetMeterCurrentState(id, Patterned<TZOR8MeterCurrentState>(91));
        },
        [](TMeterControl& m) { m.ZOR8MeterCurrentState = Patterned<TZOR8MeterCurrentState>(91); });
    add(
        "AppFileFormat", [](auto& b, auto& id) { b.pSetMeterAppFileFormat(id, 2); },
        [](TMeterControl& m) { m.MeterOriginalInfo.AppFileFormat = 2; });
    // The top-level version number is stored as given; the ZOR8FactoryData case below shows a
    // second path that sets it from the factory block's digits.
    add(
        "SoftVersion", [](auto& b, auto& id) { b.pSetMeterSoftVersion(id, 300); },
        [](TMeterControl& m) { m.MeterSoftVersion = 300; });
    add(
        "OrgName", [](auto& b, auto& id) { b.pSetMeterOrgName(id, "Lab 7"); },
        [](TMeterControl& m) {
            // Clears all 20 bytes of the name field first, so nothing from the patterned record is
            // left after the five copied bytes.
            std::memset(m.ZOR8MeterCurrentState.OrgName, 0, 20);
            std::memcpy(m.ZOR8MeterCurrentState.OrgName, "Lab 7", 5);
        });
    // This store leaves every byte of a record unchanged, so the test checks that the whole record
    // is untouched after the call.
    add(
        "ManageID", [](auto& b, auto& id) { b.pSetMeterManageID(id, "M-1"); },
        [](TMeterControl&) {});
    add(
        "LanguageType", [](auto& b, auto& id) { b.pSetMeterLanguageType(id, 3); },
        [](TMeterControl& m) { m.MeterDisplayConfigData.MeterLanguageID = 3; });
    add(
        "DisplayConfig",
        [](auto& b, auto& id) {
            b.pSetMeterDisplayConfigData(id, Patterned<TMeterDisplayConfigData>(92));
        },
        [](TMeterControl& m) {
            m.MeterDisplayConfigData = Patterned<TMeterDisplayConfigData>(92);
        });
    // The 10-byte serial field is cleared and then filled, and the same text also goes into
    // DeviceSNStr, so the two agree.
    add(
        "MeterSN", [](auto& b, auto& id) { b.pSetMeterSN(id, "A1234"); },
        [](TMeterControl& m) {
            std::memset(m.MeterFactoryData.MeterSN, 0, 10);
            std::memcpy(m.MeterFactoryData.MeterSN, "A1234", 5);
            m.DeviceSNStr = "A1234";
        });
    add(
        "OriginalInfo",
        [](auto& b, auto& id) { b.pSetMeterOriginalInfo(id, Patterned<TMeterOriginalInfo>(93)); },
        [](TMeterControl& m) {
            // Besides the identity block itself, four scalar fields and the 10-byte serial are
            // mirrored into the legacy factory block; the rest of that block keeps its old bytes.
            const TMeterOriginalInfo info = Patterned<TMeterOriginalInfo>(93);
            m.MeterOriginalInfo = info;
            m.MeterFactoryData.BoardVersion1 = info.BoardVersion1;
            m.MeterFactoryData.BoardVersion2 = info.BoardVersion2;
            m.MeterFactoryData.BoardVersion3 = info.BoardVersion3;
            m.MeterFactoryData.AppFileFormat = info.AppFileFormat;
            std::memcpy(m.MeterFactoryData.MeterSN, info.MeterSN, 10);
        });
    add(
        "ZOR8FactoryData",
        [](auto& b, auto& id) {
            // The version digits are set by hand so the expected version number is known: 3, 0, 0
            // gives 300 below.
            TZOR8FactoryData f = Patterned<TZOR8FactoryData>(94);
            f.SoftVersion1 = 3;
            f.SoftVersion2 = 0;
            f.SoftVersion3 = 0;
            b.pModifyCtrlZOR8FactoryData(id, f);
        },
        [](TMeterControl& m) {
            m.ZOR8FactoryData = Patterned<TZOR8FactoryData>(94);
            m.ZOR8FactoryData.SoftVersion1 = 3;
            m.ZOR8FactoryData.SoftVersion2 = 0;
            m.ZOR8FactoryData.SoftVersion3 = 0;
            // The store derives the version number from the three digits, here 3*100 + 0*10 + 0 =
            // 300.
            m.MeterSoftVersion = 300;
        });
    add(
        "ZOR8FactoryChannel",
        [](auto& b, auto& id) {
            b.pSetZOR8FactoryChannelData(id, Patterned<TZOR8ArrayChannelFactoryData>(95));
        },
        [](TMeterControl& m) {
            m.ZOR8ArrayChannelFactoryData = Patterned<TZOR8ArrayChannelFactoryData>(95);
        });
    add(
        "MERODIO",
        [](auto& b, auto& id) {
            b.pSetMEROFactoryDIOChannelData(id, Patterned<TMERODIOChannelFactoryData>(96));
        },
        [](TMeterControl& m) {
            // The combined block is split: its input and output halves land in two separate fields
            // of the record.
            const TMERODIOChannelFactoryData d = Patterned<TMERODIOChannelFactoryData>(96);
            m.MEROArrayDInChannelFactoryData = d.DInData;
            m.MEROArrayDOutChannelFactoryData = d.DOutData;
        });
    add(
        "CommChannel",
        [](auto& b, auto& id) {
            b.pSetCommChannelFactoryData(id, Patterned<TCommChannelFactoryData>(97));
        },
        [](TMeterControl& m) {
            m.CommChannelFactoryData = Patterned<TCommChannelFactoryData>(97);
        });
    add(
        "RunConfig",
        [](auto& b, auto& id) {
            b.pSetZOR8ChannelRunConfigData(id, Patterned<TZOR8ArrayChannelRunConfigData>(98));
        },
        [](TMeterControl& m) {
            m.ZOR8ArrayChannelRunConfigData = Patterned<TZOR8ArrayChannelRunConfigData>(98);
        });
    add(
        "Templets",
        [](auto& b, auto& id) {
            b.pSetZOR8SensorTempletData(id, Patterned<TZOR8ArraySensorTempletSumData>(99));
        },
        [](TMeterControl& m) {
            m.ZOR8ArraySensorTempletData = Patterned<TZOR8ArraySensorTempletSumData>(99);
        });
    add(
        "ModelLib",
        [](auto& b, auto& id) {
            b.pSetSensorModelLibSumData(id, Patterned<TSensorModelLibSumData>(100));
        },
        [](TMeterControl& m) { m.SensorModelLibSumData = Patterned<TSensorModelLibSumData>(100); });
    add(
        "CalParams",
        [](auto& b, auto& id) { b.pSetSensorCalParamSum(id, Patterned<TSensorCalParamSum>(101)); },
        [](TMeterControl& m) { m.SensorCalParamSum = Patterned<TSensorCalParamSum>(101); });
    add(
        "UnitClasses",
        [](auto& b, auto& id) {
            b.pSetSensorUnitClassSumData(id, Patterned<TSensorUnitClassSumData>(102));
        },
        [](TMeterControl& m) {
            m.SensorUnitClassSumData = Patterned<TSensorUnitClassSumData>(102);
        });
    add(
        "SensorTypes",
        [](auto& b, auto& id) { b.pSetSensorTypeSumData(id, Patterned<TSensorTypeSumData>(103)); },
        [](TMeterControl& m) { m.SensorTypeSumData = Patterned<TSensorTypeSumData>(103); });
    add(
        "ExtFunc",
        [](auto& b, auto& id) { b.pSetExtFuncConfigData(id, Patterned<TExtFuncConfigData>(104)); },
        [](TMeterControl& m) { m.ExtFuncConfigData = Patterned<TExtFuncConfigData>(104); });
    add(
        "RunParam",
        [](auto& b, auto& id) {
            b.pSetMeterRunParamData(id, Patterned<TMeterRunParamDefData>(105));
        },
        [](TMeterControl& m) { m.MeterRunParamDefData = Patterned<TMeterRunParamDefData>(105); });
    add(
        "CommParam",
        [](auto& b, auto& id) {
            b.pSetMeterCommParamData(id, Patterned<TMeterCommParamData>(106));
        },
        [](TMeterControl& m) { m.MeterCommParamData = Patterned<TMeterCommParamData>(106); });
    add(
        "CalcFormula",
        [](auto& b, auto& id) {
            b.pSetCalculationFormulaData(id, Patterned<TCalculationFormulaData>(107));
        },
        [](TMeterControl& m) {
            m.CalculationFormulaData = Patterned<TCalculationFormulaData>(107);
        });
    add(
        "Battary",
        [](auto& b, auto& id) { b.pSetMeterBattaryLevel(id, Patterned<TMeterBattaryLevel>(108)); },
        [](TMeterControl& m) { m.MeterBattary = Patterned<TMeterBattaryLevel>(108); });
    add(
        "GPS", [](auto& b, auto& id) { b.pSetMeterGPSData(id, Patterned<TMeterGPSData>(109)); },
        [](TMeterControl& m) { m.MeterGPSData = Patterned<TMeterGPSData>(109); });
    // Only the bias is kept of the time-zone block.
    add(
        "UTCBias",
        [](auto& b, auto& id) {
            // The rest of the block is patterned so that any field other than the bias that got
            // copied would show up in the comparison.
            TMeterUTCData utc = Patterned<TMeterUTCData>(110);
            // Set to a chosen value so the expectation names the exact bias that must arrive.
            utc.BiasSeconds = -28800;
            b.pSetMeterUTCBias(id, utc);
        },
        [](TMeterControl& m) { m.ZOR8MeterCurrentState.MeterUTCBiasSeconds = -28800; });
    add(
        "NUX",
        [](auto& b, auto& id) {
            b.pSetNUXChannelConfigData(id, Patterned<TNUXChannelConfigData>(111));
        },
        [](TMeterControl& m) { m.NUXChannelConfigData = Patterned<TNUXChannelConfigData>(111); });
    add(
        "VEX",
        [](auto& b, auto& id) { b.pSetVEXRunConfigData(id, Patterned<TVEXRunConfigData>(112)); },
        [](TMeterControl& m) { m.VEXRunConfigData = Patterned<TVEXRunConfigData>(112); });
    // The password of a model 30 meter (the list record's model) goes into the identity block.
    add(
        "Password", [](auto& b, auto& id) { b.pSetMeterPassword(id, "246810"); },
        [](TMeterControl& m) {
            // The list record's model is 30 (see StoreReaders), so the password goes only into the
            // identity block's 20-byte field, zero-filled past the six characters.
            std::memset(m.MeterOriginalInfo.MeterPassword, 0, 20);
            std::memcpy(m.MeterOriginalInfo.MeterPassword, "246810", 6);
        });
    // 38 cases in all: 34 operations, with the model store counted once per model branch.
    return cases;
}

// Where the meter is held when a store for kMeter runs.
enum class THeld { ListOnly, DetectionOnly, Both, Neither };

// Builds the two records a store can reach, each bound to Bll by pointer. The list always holds a
// second meter that no store for kMeter may change.
struct TStoreFixture {
    // Bll keeps pointers to List and Init, so the fixture must outlive every call made through
    // Bll.
    TOpenStore<TMainBaseBLL> Bll;
    TMeterControlList List;
    // The detection record; Bll writes into this object directly, with no copy.
    TMeterControl Init;
    TMeterControl ListRecord;   // the meter's list record before the store
    TMeterControl OtherRecord;  // another meter in the list

    // Seeds 1, 2 and 7 make the list record, the other meter and the detection record all differ,
    // so a store that writes to the wrong one is caught.
    explicit TStoreFixture(THeld AHeld) {
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        ListRecord = PatternedMeterControl(kMeter, 1);
        OtherRecord = PatternedMeterControl("/dev/ttyUSB0", 2);
        // The other meter is inserted first and in every mode, so the Count check below counts it
        // too.
        TMeterRecordTestPeer::Put(List, OtherRecord.CommID, OtherRecord);
        if (AHeld == THeld::ListOnly || AHeld == THeld::Both)
            TMeterRecordTestPeer::Put(List, kMeter, ListRecord);
        // The detection record holds its own copy, different from the list's.
        const bool detecting = AHeld == THeld::DetectionOnly || AHeld == THeld::Both;
        // When not detecting, the detection record gets a different CommID, so a store for kMeter
        // must leave it exactly as it was.
        Init = PatternedMeterControl(detecting ? kMeter : QString("/dev/ttyS0"), 7);
        // Gives the detection-only record a model that takes a password, so
        // AMeterOnlyInTheDetectionRecordGetsItNowhere shows that the detection record's own model
        // is not what decides.
        if (AHeld == THeld::DetectionOnly) Init.MeterModel = 30;
    }
};

// Parameterised on where kMeter is held; the four values are listed in the instantiation below.
class StoreOperations : public ::testing::TestWithParam<THeld> {};

// For every case, the expected records are built by applying Expect only where the meter is held.
// Each record is then compared in full, which catches both missing writes and stray ones.
TEST_P(StoreOperations, ChangeTheMeterWhereverItIsHeldAndNothingElse) {
    const THeld held = GetParam();
    const bool inList = held == THeld::ListOnly || held == THeld::Both;
    const bool inDetection = held == THeld::DetectionOnly || held == THeld::Both;

    // A new fixture is built on each pass, so cases do not add up on one record.
    for (const TStoreCase& c : StoreCases()) {
        SCOPED_TRACE(c.Name);
        // The password's destination is chosen by the list record's model: a meter that the
        // list does not hold gets it nowhere (checked on its own below).
        if (c.Name == "Password" && held == THeld::DetectionOnly) continue;

        // Built inside the loop so that each store starts from the same untouched records.
        TStoreFixture f(held);
        TMeterControl expectList = f.ListRecord;
        TMeterControl expectInit = f.Init;
        // A record that does not hold kMeter keeps its snapshot as the expectation, which demands
        // that it be left unchanged.
        if (inList) c.Expect(expectList);
        if (inDetection) c.Expect(expectInit);
        // The store runs only after both expectations are built from the records' earlier state.
        c.Store(f.Bll, kMeter);

        TMeterControl got;
        // Requiring equality with inList also fails if a store creates a list entry for a meter
        // that was not listed.
        ASSERT_EQ(f.List.TryGetValue(kMeter, got), inList);
        if (inList) {
            EXPECT_EQ(MeterControlImage(got), MeterControlImage(expectList));
        }
        // Checked in all four modes: in ListOnly and Neither the detection record has another
        // CommID and must not change.
        EXPECT_EQ(MeterControlImage(f.Init), MeterControlImage(expectInit));
        // The bystander meter must come through every store byte for byte.
        ASSERT_TRUE(f.List.TryGetValue(f.OtherRecord.CommID, got));
        EXPECT_EQ(MeterControlImage(got), MeterControlImage(f.OtherRecord));
        EXPECT_EQ(f.List.Count(), inList ? 2 : 1);  // a store never adds an entry
    }
}

// The name generator turns each mode into a readable suffix for the test name.
INSTANTIATE_TEST_SUITE_P(Held, StoreOperations,
                         ::testing::Values(THeld::ListOnly, THeld::DetectionOnly, THeld::Both,
                                           THeld::Neither),
                         [](const ::testing::TestParamInfo<THeld>& AInfo) {
                             // Neither breaks out of the switch so that every path ends at a
                             // return.
                             switch (AInfo.param) {
                                 case THeld::ListOnly:
                                     return std::string("InList");
                                 case THeld::DetectionOnly:
                                     return std::string("InDetection");
                                 case THeld::Both:
                                     return std::string("InBoth");
                                 case THeld::Neither:
                                     break;
                             }
                             return std::string("InNeither");
                         });

// A meter with a session: its mirror is the session's to write. A store operation changes the
// listed record's link state only (and the detection record as ever); a block the store keeps goes
// to the session instead.
TEST(StoreOperations, WithASessionOnlyTheLinkStateOfTheListedRecordChanges) {
    // One object serves as both the session registry and the event sink of the meter it knows.
    struct TSession : IMeterSessions, IMeterEvents {
        IMeterEvents* fMeterEvents(const QString& AID) override {
            // Only kMeter has a session; any other ID gets nullptr.
            return AID == kMeter ? this : nullptr;
        }
        void pMeterListed(const QString&) override {}
        void pMeterLeft(const QString&) override {}
        void pSampleArrived(const TZOR8SendRealData&) override {}
        void pRecordingStarted(const TMeterStartData&) override {}
        void pRecordingEnded(const TMeterStopData&) override {}
        // Each read or push callback counts itself in Told.
        void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData&) override { ++Told; }
        void pSensorTempletRead(const TZOR8ArraySensorTempletSumData&) override { ++Told; }
        void pSensorTypesRead(const TSensorTypeSumData&) override { ++Told; }
        void pRecordPushed(const TPushedRecord& ARecord) override {
            ++Told;
            // Only a pushed run-mode record is remembered; other record kinds just bump the count.
            if (const auto* mode = std::get_if<TMeterRunModeRecord>(&ARecord))
                RunMode = mode->RunMode;
        }
        // Told is kept for inspection but is never asserted.
        int Told = 0;
        // Starts at -1 so a run mode that never arrived cannot pass as 1.
        int RunMode = -1;
    } session;
    for (const TStoreCase& c : StoreCases()) {
        SCOPED_TRACE(c.Name);
        TStoreFixture f(THeld::Both);
        // Bound after the fixture is built, so the records start the same as in the session-less
        // test.
        f.Bll.SetMeterSessions(&session);
        TMeterControl applied = f.ListRecord;
        c.Expect(applied);
        TMeterControl expectList = f.ListRecord;
        // Copies only the TMeterLinkState base part of the applied record, so the expected list
        // record takes the link-state changes and keeps every other byte of its old value.
        static_cast<TMeterLinkState&>(expectList) = static_cast<const TMeterLinkState&>(applied);
        TMeterControl expectInit = f.Init;
        c.Expect(expectInit);
        c.Store(f.Bll, kMeter);
        TMeterControl got;
        ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
        EXPECT_EQ(MeterControlImage(got), MeterControlImage(expectList));
        EXPECT_EQ(MeterControlImage(f.Init), MeterControlImage(expectInit));
        // Unbinds the session before this fixture's Bll is destroyed; the session object outlives
        // the loop.
        f.Bll.SetMeterSessions(nullptr);
    }
    // The run mode the meter reported reached the session.
    EXPECT_EQ(session.RunMode, 1);
}

// Guards the table itself: its size and the uniqueness of its names.
TEST(StoreOperations, TheTableCoversEveryOperation) {
    QStringList names;
    for (const TStoreCase& c : StoreCases()) names << QString::fromStdString(c.Name);
    // 34 operations; the model store appears once per branch (30, 52, 53, 51, 99).
    EXPECT_EQ(names.size(), 34 + 4);
    // removeDuplicates returns how many entries it dropped, so zero means every name is unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

// An empty CommID names no meter, not even the idle detection record (whose CommID is empty).
TEST(StoreOperations, AnEmptyCommIDChangesNothing) {
    TOpenStore<TMainBaseBLL> bll;
    TMeterControlList list;
    // This record's CommID is empty, which is exactly what a store with an empty ID might wrongly
    // match.
    TMeterControl init = EmptyMeterControl();
    bll.SetLPMeterControlList(&list);
    bll.SetLPInitControl(&init);
    const QByteArray before = MeterControlImage(init);
    // Every case is run against the empty ID on the same store, with no fresh fixture in between.
    for (const TStoreCase& c : StoreCases()) c.Store(bll, QString());
    // A full byte comparison with the earlier image shows that no case wrote to the record.
    EXPECT_EQ(MeterControlImage(init), before);
    EXPECT_EQ(list.Count(), 0);
}

// Before the bindings are made, a store still reaches what is bound and never fails.
TEST(StoreOperations, WorkWithoutListOrDetectionRecord) {
    TOpenStore<TMainBaseBLL> bll;
    // With nothing bound, the call has neither list nor detection record to write.
    bll.pSetMeterAppRunState(kMeter, 4);  // nothing bound: nothing to change, no crash
    TMeterControl init = PatternedMeterControl(kMeter, 5);
    // Binding only the detection record shows that a store reaches it even while no list is bound.
    bll.SetLPInitControl(&init);
    bll.pSetMeterAppRunState(kMeter, 6);
    EXPECT_EQ(init.AppRunState, 6);
    TMeterControl out;
    // With no list bound, the readers report failure, and zero for the model.
    EXPECT_FALSE(bll.fGetMeterControl(kMeter, out));
    EXPECT_EQ(bll.fGetMeterModel(kMeter), 0);
}

// One list-record model and the two blocks a password store is expected to reach for it.
struct TPasswordCase {
    // The model written into the list record before the store.
    uint8_t ListModel;
    // Whether the password should land in the identity block's MeterPassword.
    bool ToIdentity;
    // Whether the password should land in the legacy factory block's PasswordSet.
    bool ToLegacy;
};

class StorePassword : public ::testing::TestWithParam<TPasswordCase> {};

// Checks both records against the list record's model, including the detection record whose own
// model is fixed at 30.
TEST_P(StorePassword, GoesWhereTheListRecordsModelSays) {
    const TPasswordCase p = GetParam();
    TStoreFixture f(THeld::Both);
    // The model is changed on the fixture's copy and then put back into the list, so the stored
    // record carries the case's model.
    f.ListRecord.MeterModel = p.ListModel;
    TMeterRecordTestPeer::Put(f.List, kMeter, f.ListRecord);
    // The detection record is given model 30 on purpose: with ListModel 99 neither record may
    // change, even though 30 would take a password.
    f.Init.MeterModel = 30;  // not consulted
    const TMeterControl listBefore = f.ListRecord;
    const TMeterControl initBefore = f.Init;

    f.Bll.pSetMeterPassword(kMeter, "13579");

    TMeterControl got;
    ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
    // The same check runs on the list copy and on the detection record; the pointer comparison
    // picks the matching snapshot.
    for (const TMeterControl* m : std::array<const TMeterControl*, 2>{&got, &f.Init}) {
        const TMeterControl& before = (m == &got) ? listBefore : initBefore;
        if (p.ToIdentity)
            EXPECT_EQ(MeterTextToString(m->MeterOriginalInfo.MeterPassword), "13579");
        else
            EXPECT_TRUE(SameBlock(m->MeterOriginalInfo, before.MeterOriginalInfo));
        if (p.ToLegacy)
            EXPECT_EQ(MeterTextToString(m->MeterFactoryData.PasswordSet.Password), "13579");
        else
            EXPECT_TRUE(SameBlock(m->MeterFactoryData, before.MeterFactoryData));
    }
}

// Models 1, 21, 30, 52 and 53 take the identity block only, 51 takes both blocks, and 99 and 0
// take neither.
INSTANTIATE_TEST_SUITE_P(
    Models, StorePassword,
    ::testing::Values(TPasswordCase{1, true, false}, TPasswordCase{21, true, false},
                      TPasswordCase{30, true, false}, TPasswordCase{52, true, false},
                      TPasswordCase{53, true, false}, TPasswordCase{51, true, true},
                      TPasswordCase{99, false, false}, TPasswordCase{0, false, false}));

// A meter held only in the detection record has no list model to decide by, so its record must
// stay byte for byte the same.
TEST(StorePassword, AMeterOnlyInTheDetectionRecordGetsItNowhere) {
    TStoreFixture f(THeld::DetectionOnly);
    const QByteArray before = MeterControlImage(f.Init);
    // The fixture gave this record model 30, which would take the password if its own model were
    // consulted.
    f.Bll.pSetMeterPassword(kMeter, "13579");
    EXPECT_EQ(MeterControlImage(f.Init), before);
}

// A 26-letter password shows the cut at 20 bytes and that nothing is written past the field.
TEST(StorePassword, ALongPasswordFillsTheTwentyBytes) {
    TStoreFixture f(THeld::ListOnly);
    // Only the first 20 letters, a to t, fit into the field.
    f.Bll.pSetMeterPassword(kMeter, "abcdefghijklmnopqrstuvwxyz");
    TMeterControl got;
    ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
    EXPECT_EQ(MeterTextToString(got.MeterOriginalInfo.MeterPassword), "abcdefghijklmnopqrst");
    // The field that follows the password is compared with its earlier value to catch a write past
    // the 20 bytes.
    EXPECT_EQ(Copy(got.MeterOriginalInfo.BytesPerSDPage),
              Copy(f.ListRecord.MeterOriginalInfo.BytesPerSDPage));
}

// The organisation name field holds 20 bytes without a terminator; a longer name is cut there,
// never inside a two-byte character.
TEST(StoreOrgName, IsCutToTheFieldsTwentyBytes) {
    // Name is the input, Stored the text expected back, and BytesUsed how many of the 20 bytes
    // hold text.
    struct TCase {
        QString Name;
        QString Stored;
        int BytesUsed;
    };
    // 25 one-byte letters, so the cut keeps exactly 20.
    const QString latin25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
    // 25 two-byte characters give 50 bytes, so 10 characters fill the 20 bytes with nothing left
    // over.
    const QString cjk25 = QString(25, QChar(0x70ED));      // 热 x 25, two bytes each
    const QString odd = "A" + QString(12, QChar(0x70ED));  // the tenth 热 would need bytes 19, 20
    // The odd case gives 1 + 9*2 = 19 bytes, so the last byte stays zero rather than holding half
    // a character.
    const std::vector<TCase> cases = {
        {latin25, latin25.left(20), 20},
        {cjk25, cjk25.left(10), 20},
        {odd, odd.left(10), 19},
        {"short", "short", 5},
        {"", "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        TStoreFixture f(THeld::Both);
        const TMeterControl initBefore = f.Init;
        f.Bll.pSetMeterOrgName(kMeter, c.Name);
        TMeterControl got;
        ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
        for (const TMeterControl* m : std::array<const TMeterControl*, 2>{&got, &f.Init}) {
            const TMeterControl& before = (m == &got) ? f.ListRecord : initBefore;
            const char* field = m->ZOR8MeterCurrentState.OrgName;
            EXPECT_EQ(MeterTextToString(m->ZOR8MeterCurrentState.OrgName), c.Stored);
            // Every byte past the text must be zero, which also clears leftovers from the
            // patterned record.
            for (int i = c.BytesUsed; i < 20; ++i) {
                EXPECT_EQ(field[i], 0) << i;
            }
            // The last used byte must be non-zero, which shows the text really reaches BytesUsed;
            // skipped for the empty name.
            if (c.BytesUsed > 0) {
                EXPECT_NE(field[c.BytesUsed - 1], 0);
            }
            // The next field is untouched.
            EXPECT_EQ(Copy(m->ZOR8MeterCurrentState.MeterUTCBiasSeconds),
                      Copy(before.ZOR8MeterCurrentState.MeterUTCBiasSeconds));
        }
    }
}

// The version number adds the digits' weights without carrying, as the meter's firmware compares.
TEST(StoreFactoryData, SetsTheVersionNumberAndLogsTheVersion) {
    // Three version digits, the number the store must derive from them, and the version text it
    // must log.
    struct TCase {
        uint8_t V1, V2, V3;
        int32_t Number;
        QString Text;
    };
    // The number is V1*100 + V2*10 + V3: for example 2.12.1 gives 200 + 120 + 1 = 321, and 1.10.0
    // gives 100 + 100 = 200.
    const std::vector<TCase> cases = {
        {3, 0, 0, 300, "3.0.0"},
        {2, 12, 1, 321, "2.12.1"},
        {1, 10, 0, 200, "1.10.0"},
        {2, 9, 9, 299, "2.9.9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        TStoreFixture f(THeld::Both);
        // Gathers every debug line the store emits, so their count can be checked as well as their
        // content.
        std::vector<std::tuple<TColor, QString, QString>> lines;
        f.Bll.SetOnShowDebugMsg([&](TColor AColor, const QString& ATag, const QString& AText) {
            lines.emplace_back(AColor, ATag, AText);
        });
        TZOR8FactoryData fd = Patterned<TZOR8FactoryData>(3);
        fd.SoftVersion1 = c.V1;
        fd.SoftVersion2 = c.V2;
        fd.SoftVersion3 = c.V3;
        // The patterned rest of the block does not affect the number; only the three digits do.
        f.Bll.pModifyCtrlZOR8FactoryData(kMeter, fd);

        TMeterControl got;
        ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
        EXPECT_EQ(got.MeterSoftVersion, c.Number);
        EXPECT_EQ(f.Init.MeterSoftVersion, c.Number);
        // Exactly one line is logged per store, with an orange color, this tag and the version
        // text.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(std::get<0>(lines[0]), clr::Orange);
        EXPECT_EQ(std::get<1>(lines[0]), "MainBaseBLL.pModifyCtrlZOR8FactoryData");
        EXPECT_EQ(std::get<2>(lines[0]), "仪表软件版本为Version " + c.Text);
    }
}

// The identity block also fills the legacy factory block's copies, so that both agree.
TEST(StoreOriginalInfo, LegacyBlockAgreesWithTheIdentityBlock) {
    TStoreFixture f(THeld::ListOnly);
    // Value-initialised, so only the fields set below are non-zero.
    TMeterOriginalInfo info{};
    info.BoardVersion1 = 2;
    info.BoardVersion2 = 1;
    info.BoardVersion3 = 7;
    info.AppFileFormat = 1;
    // The serial text is written into the identity block's field and must come back from both
    // blocks.
    StringToMeterText("ZR8-00042", info.MeterSN);
    f.Bll.pSetMeterOriginalInfo(kMeter, info);
    TMeterControl got;
    ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
    EXPECT_EQ(got.MeterFactoryData.BoardVersion1, 2);
    EXPECT_EQ(got.MeterFactoryData.BoardVersion2, 1);
    EXPECT_EQ(got.MeterFactoryData.BoardVersion3, 7);
    EXPECT_EQ(got.MeterFactoryData.AppFileFormat, 1);
    EXPECT_EQ(MeterTextToString(got.MeterFactoryData.MeterSN), "ZR8-00042");
    EXPECT_EQ(MeterTextToString(got.MeterOriginalInfo.MeterSN), "ZR8-00042");
}

TEST(StoreReaders, CopyOfTheListRecordAndItsModel) {
    TStoreFixture f(THeld::ListOnly);
    // Pre-filled with other data, so the check below shows the reader overwrote the whole record.
    TMeterControl out = PatternedMeterControl("scratch", 9);
    ASSERT_TRUE(f.Bll.fGetMeterControl(kMeter, out));
    EXPECT_EQ(MeterControlImage(out), MeterControlImage(f.ListRecord));
    EXPECT_EQ(f.Bll.fGetMeterModel(kMeter), 30);

    // A copy is the reader's own: changing it does not reach the list.
    out.MeterModel = 52;
    // Still 30 after the local copy was changed, so the reader returned a copy and not the list's
    // own record.
    EXPECT_EQ(f.Bll.fGetMeterModel(kMeter), 30);

    // The detection record is not read: a meter only there is unknown to the readers.
    TStoreFixture d(THeld::DetectionOnly);
    // The reader must leave the output untouched when it finds nothing.
    const QByteArray before = MeterControlImage(out);
    EXPECT_FALSE(d.Bll.fGetMeterControl(kMeter, out));
    EXPECT_EQ(MeterControlImage(out), before);
    EXPECT_EQ(d.Bll.fGetMeterModel(kMeter), 0);
}

// No store ever puts the access password on the debug channel, whichever block carries it.
TEST(StoreSecrets, NoDebugLineHoldsThePassword) {
    // The value searched for in every debug line.
    const QString secret = "Zq7#pW";
    TStoreFixture f(THeld::Both);
    QStringList lines;
    // Each line is recorded as tag and text joined, so the secret is caught in either part.
    f.Bll.SetOnShowDebugMsg(
        [&](TColor, const QString& ATag, const QString& AText) { lines << ATag + " " + AText; });

    // The password is stored three ways: directly, inside the identity block, and alongside a
    // factory-block store that logs.
    f.Bll.pSetMeterPassword(kMeter, secret);
    TMeterOriginalInfo info = Patterned<TMeterOriginalInfo>(4);
    StringToMeterText(secret, info.MeterPassword);
    f.Bll.pSetMeterOriginalInfo(kMeter, info);
    f.Bll.pModifyCtrlZOR8FactoryData(kMeter, Patterned<TZOR8FactoryData>(5));
    // Runs every table case with its own values; its last model case sets model 99.
    for (const TStoreCase& c : StoreCases()) c.Store(f.Bll, kMeter);
    f.Bll.pSetMeterModel(kMeter, 30);  // the table left a model that takes no password
    f.Bll.pSetMeterPassword(kMeter, secret);

    TMeterControl got;
    ASSERT_TRUE(f.List.TryGetValue(kMeter, got));
    ASSERT_EQ(MeterTextToString(got.MeterOriginalInfo.MeterPassword), secret);  // it was stored
    // The factory-block store logs a line, so an empty list would mean the check below tested
    // nothing.
    EXPECT_FALSE(lines.isEmpty());  // the channel was listening
    for (const QString& line : lines) EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

}  // namespace
