// The business logic as this program binds it: which events reach the listener of their meter or
// the service layer, with which arguments, and what the end of a detection does by its mode.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>
#include <cstring>
#include <functional>
#include <variant>
#include <vector>

#include "uZOR8MeterBLL.h"

namespace {

template <class T>
QByteArray Bytes(const T& ARecord) {
    return QByteArray(reinterpret_cast<const char*>(&ARecord), int(sizeof(T)));
}

// A record of type T whose bytes are a recognisable pattern.
template <class T>
T Pattern(uint8_t ASeed) {
    T r;
    auto* p = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = uint8_t(ASeed + i * 7);
    return r;
}

struct TCall {
    QString Method;
    QString CommID;
    QByteArray Record;
};

class TRecordingUSL {
public:
    std::vector<TCall> Calls;
    QObject* BoundForm = nullptr;

    void pInitOK() { Calls.push_back({"pInitOK", {}, {}}); }
    void pResetMeterData(const TMeterControl& mc) {
        Calls.push_back({"pResetMeterData", mc.CommID, Bytes(mc.ZOR8MeterCurrentState)});
    }
    void pCloseMeterTable(const QString& id) { Calls.push_back({"pCloseMeterTable", id, {}}); }
    void pBindData(QObject* AForm) {
        BoundForm = AForm;
        Calls.push_back({"pBindData", {}, {}});
    }
};

// The listener of every meter's events: each call is recorded with the CommID it was looked up
// for. A meter whose CommID starts with "none" has no session.
class TRecordingMeters : public IMeterEvents, public IMeterSessions {
public:
    std::vector<TCall> Calls;
    QString LookedUp;

    IMeterEvents* fMeterEvents(const QString& id) override {
        LookedUp = id;
        return id.startsWith("none") ? nullptr : this;
    }
    void pMeterListed(const QString&) override {}
    void pMeterLeft(const QString&) override {}

#define REC(M, T)                                                  \
    void M(const T& d) override {                                  \
        Calls.push_back({QStringLiteral(#M), LookedUp, Bytes(d)}); \
    }
    REC(pSampleArrived, TZOR8SendRealData)
    REC(pRecordingStarted, TMeterStartData)
    REC(pRecordingEnded, TMeterStopData)
    REC(pChannelConfigRead, TZOR8ArrayChannelRunConfigData)
    REC(pSensorTempletRead, TZOR8ArraySensorTempletSumData)
    REC(pSensorTypesRead, TSensorTypeSumData)
#undef REC
    // A pushed record by the index of its type, with the bytes of the record it holds.
    void pRecordPushed(const TPushedRecord& r) override {
        Calls.push_back({QStringLiteral("pRecordPushed<%1>").arg(r.index()), LookedUp,
                         std::visit([](const auto& d) { return Bytes(d); }, r)});
    }
};

class ServiceBLLTest : public ::testing::Test {
protected:
    void SetUp() override {
        BLL.SetLPMeterControlList(&List);
        BLL.SetServiceEvents(Events());
        BLL.SetMeterSessions(&Meters);
        BLL.SetOnShowDebugMsg([this](TColor c, const QString& tag, const QString& text) {
            if (c == clr::Red) RedLines << tag + "|" + text;
        });
    }
    // The service events wired to the recorder, as the service layer wires them to itself.
    TZOR8ServiceEvents Events() {
        TZOR8ServiceEvents e;
        e.OnInitOK = [this] { USL.pInitOK(); };
        e.OnResetMeterData = [this](const TMeterControl& mc) { USL.pResetMeterData(mc); };
        e.OnCloseMeterTable = [this](const QString& id) { USL.pCloseMeterTable(id); };
        e.OnBindData = [this](QObject* AForm) { USL.pBindData(AForm); };
        return e;
    }
    TMeterControlList List;
    TZOR8MeterBLL BLL;
    TRecordingUSL USL;
    TRecordingMeters Meters;
    QStringList RedLines;
};

// One forwarded event: raising it on the business logic must reach the named method of the
// listener of the same CommID, with an identical record.
struct TForwardCase {
    const char* Method;
    std::function<QByteArray(TZOR8MeterBLL&, const QString&)> Raise;
};

template <class T, class F>
TForwardCase Forward(const char* AMethod, F TMainBaseBLL::*AField, uint8_t ASeed) {
    return {AMethod, [AField, ASeed](TZOR8MeterBLL& b, const QString& id) {
                const T rec = Pattern<T>(ASeed);
                (b.*AField)(id, rec);
                return Bytes(rec);
            }};
}

TEST_F(ServiceBLLTest, RunsAsZORLabWithTheLongFirstDetectionTick) {
    EXPECT_EQ(BLL.HostType(), uhtZORLab);
    EXPECT_EQ(BLL.DetectTimerInterval(), 3000);
}

TEST_F(ServiceBLLTest, ForwardsEachBoundEventWithItsArguments) {
    TMeterStartData started = Pattern<TMeterStartData>(3);
    started.MeterState = 1;
    auto pushed = [](auto ARecord) {
        return QStringLiteral("pRecordPushed<%1>").arg(TPushedRecord(ARecord).index());
    };
    const std::vector<QString> names = {
        "pChannelConfigRead",
        "pSensorTempletRead",
        "pSensorTypesRead",
        "pSampleArrived",
        pushed(TZOR8MeterCurrentState{}),
        pushed(TSDFileRealDataResult{}),
        "pRecordingEnded",
        pushed(TMeterGPSData{}),
        pushed(TMeterBattaryLevel{}),
        pushed(TMeterUTCData{}),
        pushed(TAddToMeterReturnData{}),
        pushed(TMeterDisplayConfigData{}),
        pushed(TExtFuncConfigData{}),
        "pRecordingStarted",
        pushed(TAppStateRecord{}),
        pushed(TMeterGPSData{}),
    };
    const std::vector<TForwardCase> cases = {
        Forward<TZOR8ArrayChannelRunConfigData>(
            "", &TZOR8MeterBLL::FOnReadZOR8ArrayChannelRunConfigDataEvent, 1),
        Forward<TZOR8ArraySensorTempletSumData>(
            "", &TZOR8MeterBLL::FOnReadZOR8ArraySensorTempletDataEvent, 2),
        Forward<TSensorTypeSumData>("", &TZOR8MeterBLL::FOnReadSensorTypeSumDataEvent, 3),
        Forward<TZOR8SendRealData>("", &TZOR8MeterBLL::FOnZOR8RealDataEvent, 4),
        Forward<TZOR8MeterCurrentState>("", &TZOR8MeterBLL::FOnMeterPushRunStateEvent, 5),
        Forward<TSDFileRealDataResult>("", &TZOR8MeterBLL::FOnReadSDFileRealDataResultEvent, 6),
        Forward<TMeterStopData>("", &TZOR8MeterBLL::FOnMeterStopDataEvent, 7),
        Forward<TMeterGPSData>("", &TZOR8MeterBLL::FOnMeterGPSDataEvent, 8),
        Forward<TMeterBattaryLevel>("", &TZOR8MeterBLL::FOnMeterBattaryLevelEvent, 9),
        Forward<TMeterUTCData>("", &TZOR8MeterBLL::FOnMeterUTCEvent, 10),
        Forward<TAddToMeterReturnData>("", &TZOR8MeterBLL::FOnAddToMeterReturnDataEvent, 11),
        Forward<TMeterDisplayConfigData>("", &TZOR8MeterBLL::FOnReadMeterDisplayConfigDataEvent,
                                         12),
        Forward<TExtFuncConfigData>("", &TZOR8MeterBLL::FOnReadExtFuncConfigDataEvent, 13),
        {"",
         [started](TZOR8MeterBLL& b, const QString& id) {
             b.FOnMeterStartDataEvent(id, started);
             return Bytes(started);
         }},
        {"",
         [](TZOR8MeterBLL& b, const QString& id) {
             b.FOnPushAppStateEvent(id, 2);
             return QByteArray(1, char(2));
         }},
        // A record without an event of its own comes by the generic one.
        {"",
         [](TZOR8MeterBLL& b, const QString& id) {
             const auto gps = Pattern<TMeterGPSData>(14);
             b.FOnPushedRecordEvent(id, gps);
             return Bytes(gps);
         }},
    };
    ASSERT_EQ(names.size(), cases.size());
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(names[n].toStdString());
        Meters.Calls.clear();
        const QString id = QStringLiteral("/dev/hidraw") + QString::number(n);
        const QByteArray sent = cases[n].Raise(BLL, id);
        ASSERT_EQ(Meters.Calls.size(), 1u);
        EXPECT_EQ(Meters.Calls[0].Method, names[n]);
        EXPECT_EQ(Meters.Calls[0].CommID, id);
        EXPECT_EQ(Meters.Calls[0].Record, sent);
        // A meter without a listener drops it; the service layer never sees a meter's data.
        cases[n].Raise(BLL, QStringLiteral("none") + id);
        EXPECT_EQ(Meters.Calls.size(), 1u);
        EXPECT_TRUE(USL.Calls.empty());
    }
}

TEST_F(ServiceBLLTest, StartRecordsOtherThanStartedNeverReachTheMeter) {
    for (uint8_t state : {0, 2, 3, 255}) {
        TMeterStartData d{};
        d.MeterState = state;
        BLL.FOnMeterStartDataEvent("COM1", d);
    }
    EXPECT_TRUE(Meters.Calls.empty());
    EXPECT_TRUE(USL.Calls.empty());
}

TEST_F(ServiceBLLTest, IgnoredEventsAreBoundAndTheRestLeftUnassigned) {
    // Raised and dropped.
    EXPECT_TRUE(BLL.FOnReceiveShowStateEvent && BLL.FOnReadMeterOriginalInfoDataEvent &&
                BLL.FOnReadZOR8FactoryDataEvent && BLL.FOnReadZOR8FactoryChannelDataEvent &&
                BLL.FOnWriteMeterOriginalInfoDataEvent && BLL.FOnWriteZOR8FactoryDataEvent &&
                BLL.FOnWriteZOR8FactoryChannelDataEvent && BLL.FOnReadSensorModelLibSumDataEvent &&
                BLL.FOnReadSensorUnitClassDataEvent && BLL.FOnModifyAllDataEvent &&
                BLL.FOnAddNewMeterInfoEvent && BLL.FOnZORRealDataEvent &&
                BLL.FOnReadSDBaseDataEvent && BLL.FOnSDGetSpaceResultEvent &&
                BLL.FOnSDDeleteFileResultEvent && BLL.FOnReadSDFileNameListSumDataEvent &&
                BLL.FOnReadSDFileHeadDataResultEvent);
    BLL.FOnReadZOR8FactoryDataEvent("COM1", TZOR8FactoryData{});
    BLL.FOnZORRealDataEvent("COM1", 1.5f, 2);
    EXPECT_TRUE(USL.Calls.empty());
    // Skipped by the business logic.
    EXPECT_FALSE(BLL.FOnReadFactoryChannelDataEvent || BLL.FOnReadRunConfigEvent ||
                 BLL.FOnReadFactoryCommChannelDataEvent || BLL.FOnReadNUXChannelConfigDataEvent ||
                 BLL.FOnSecondCmdHandleEvent || BLL.FOnReadMEROFactoryDIOChannelDataEvent ||
                 BLL.FOnReadSensorCalParamsDataEvent || BLL.FOnWriteSensorTypeSumDataEvent ||
                 BLL.FOnWriteSensorModelLibSumDataEvent || BLL.FOnWriteSensorUnitClassDataEvent ||
                 BLL.FOnReadMeterRunParamDataEvent || BLL.FOnReadMeterCommParamDataEvent ||
                 BLL.FOnReadCalculationFormulaDataEvent || BLL.FOnWriteMeterRunParamDataEvent ||
                 BLL.FOnWriteMeterCommParamDataEvent || BLL.FOnWriteCalculationFormulaDataEvent ||
                 BLL.FOnVEXRealDataEvent || BLL.FOnMEROOneceRealDataEvent ||
                 BLL.FOnMeterRetRelationIDEvent || BLL.FTOnMeterRunStateChangedEvent ||
                 BLL.FOnPIDReceiveEvent);
}

TEST_F(ServiceBLLTest, EndOfDetectionActsByItsMode) {
    TMeterControl listed = DefaultMeterControl();
    listed.CommID = "COM3";
    listed.ZOR8MeterCurrentState.MeterRunMode = 2;
    List.AddOrSetValue("COM3", listed);
    std::vector<std::tuple<QString, int, int>> scans;

    // Start-up detection, whatever its result; a device that did not answer loses its page (it
    // has one only when it had been read before).
    BLL.FOnDetectEndEvent("COM3", ComDetectModes::AppInit, DetectResults::NoAnswer);
    BLL.FOnInitEndEvent();
    ASSERT_EQ(USL.Calls.size(), 3u);
    EXPECT_EQ(USL.Calls[0].Method, "pCloseMeterTable");
    EXPECT_EQ(USL.Calls[0].CommID, "COM3");
    EXPECT_EQ(USL.Calls[1].Method, "pInitOK");
    EXPECT_EQ(USL.Calls[2].Method, "pInitOK");

    // A single-device detection reaches only its receiver, with mode 2.
    USL.Calls.clear();
    BLL.FOnDetectEndEvent("/dev/hidraw1", ComDetectModes::ScanMeter, DetectResults::InitEnd);
    EXPECT_TRUE(USL.Calls.empty());
    BLL.SetOnComDetectEndEvent([&](const QString& id, int32_t mode, int32_t result) {
        scans.emplace_back(id, mode, result);
    });
    BLL.FOnDetectEndEvent("/dev/hidraw1", ComDetectModes::ScanMeter, DetectResults::InitEnd);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0], std::make_tuple(QString("/dev/hidraw1"), 2, 2));
    EXPECT_TRUE(USL.Calls.empty());

    // A meter back from update mode: its listed record goes to the pages; a gone one is ignored;
    // one that fell silent while it was read again loses its page.
    BLL.FOnDetectEndEvent("COM3", ComDetectModes::MeterInUpdate, DetectResults::InitEnd);
    BLL.FOnDetectEndEvent("COM9", ComDetectModes::MeterInUpdate, DetectResults::InitEnd);
    BLL.FOnDetectEndEvent("COM7", ComDetectModes::MeterInUpdate, DetectResults::NoAnswer);
    ASSERT_EQ(USL.Calls.size(), 2u);
    EXPECT_EQ(USL.Calls[0].Method, "pResetMeterData");
    EXPECT_EQ(USL.Calls[0].CommID, "COM3");
    EXPECT_EQ(USL.Calls[0].Record, Bytes(listed.ZOR8MeterCurrentState));
    EXPECT_EQ(USL.Calls[1].Method, "pCloseMeterTable");
    EXPECT_EQ(USL.Calls[1].CommID, "COM7");

    // Anything else is only reported.
    USL.Calls.clear();
    for (int mode : {0, 4, -1}) BLL.FOnDetectEndEvent("COM3", mode, 2);
    EXPECT_TRUE(USL.Calls.empty());
    EXPECT_EQ(scans.size(), 1u);
    ASSERT_EQ(RedLines.size(), 3);
    EXPECT_EQ(RedLines[0], "ZOR8MeterBLL.OnMainDetectEndEvent|无效的检测模式编码[0].");
    EXPECT_EQ(RedLines[2], "ZOR8MeterBLL.OnMainDetectEndEvent|无效的检测模式编码[-1].");
}

TEST_F(ServiceBLLTest, SelectCurrentNamesEveryListedMeterWhenItFails) {
    int modified = 0;
    BLL.FOnModifyAllDataEvent = [&] { ++modified; };
    EXPECT_FALSE(BLL.fSelectCurrentByCommID("COM1"));
    ASSERT_EQ(RedLines.size(), 1);
    EXPECT_EQ(RedLines[0], "ZOR8MeterBLL.fSelectCurrentByCommID|错误:AllData:MeterControlList:");

    List.AddOrSetValue("COM1", DefaultMeterControl());
    List.AddOrSetValue("/dev/hidraw0", DefaultMeterControl());
    EXPECT_FALSE(BLL.fSelectCurrentByCommID("COM2"));
    EXPECT_EQ(RedLines[1],
              "ZOR8MeterBLL.fSelectCurrentByCommID|错误:AllData:MeterControlList:"
              "[/dev/hidraw0][COM1]");
    EXPECT_EQ(modified, 0);

    EXPECT_TRUE(BLL.fSelectCurrentByCommID("COM1"));
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(RedLines.size(), 2);
}

TEST_F(ServiceBLLTest, BindingHandsTheMainWindowOverAndEventsWithoutServiceLayerAreDropped) {
    QObject form;
    BLL.pBindData(&form);
    EXPECT_EQ(USL.BoundForm, &form);

    BLL.SetServiceEvents({});
    BLL.SetMeterSessions(nullptr);
    USL.Calls.clear();
    BLL.FOnInitEndEvent();
    BLL.FOnZOR8RealDataEvent("COM1", TZOR8SendRealData{});
    BLL.FOnPushedRecordEvent("COM1", TMeterGPSData{});
    BLL.FOnDetectEndEvent("COM1", ComDetectModes::AppInit, 2);
    BLL.pBindData(&form);
    EXPECT_TRUE(USL.Calls.empty());
    EXPECT_TRUE(Meters.Calls.empty());
}

}  // namespace
