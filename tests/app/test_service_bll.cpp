// The business logic as this program binds it: which events reach the listener of their meter or
// the service layer, with which arguments, and what the end of a detection does by its mode.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QObject>
#include <cstring>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "meterrecord_testutil.h"
#include "uProtocolDef.h"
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

// A frame of the meter as the frame layer decodes it: ParamNum is the payload's length.
std::unique_ptr<TCmdHandleData> Frame(uint8_t AType, uint8_t ACmd, const QByteArray& APayload) {
    auto f = std::make_unique<TCmdHandleData>();
    std::memset(static_cast<void*>(f.get()), 0, sizeof(TCmdHandleData));
    f->DataType = AType;
    f->CmdChar = ACmd;
    f->ParamNum = int32_t(APayload.size());
    std::memcpy(f->ArrayCharValue, APayload.constData(), size_t(APayload.size()));
    return f;
}

TEST_F(ServiceBLLTest, RunsAsZORLabWithTheLongFirstDetectionTick) {
    EXPECT_EQ(BLL.HostType(), uhtZORLab);
    EXPECT_EQ(BLL.DetectTimerInterval(), 3000);
}

// The program's business logic hands what a meter sends to that meter's session, through the
// dispatcher's rows, with the record as it came; a meter without a session drops it, and the
// service layer never sees a meter's data.
TEST_F(ServiceBLLTest, FramesReachTheListenerOfTheirMeterWithTheirRecord) {
    TMeterStartData started = Pattern<TMeterStartData>(3);
    started.MeterState = 1;
    struct TCase {
        QString Method;
        uint8_t Type;
        uint8_t Cmd;
        QByteArray Payload;
    };
    auto pushed = [](auto ARecord) {
        return QStringLiteral("pRecordPushed<%1>").arg(TPushedRecord(ARecord).index());
    };
    const std::vector<TCase> cases = {
        {"pRecordingStarted", PACKET_PUSH, ZOR8_START_REAL_DATA, Bytes(started)},
        {"pRecordingEnded", PACKET_PUSH, ZOR8_STOP_REAL_DATA, Bytes(Pattern<TMeterStopData>(7))},
        {pushed(TMeterDisplayConfigData{}), PACKET_PUSH, METER_DISPLAY_CONFIG_DATA,
         Bytes(Pattern<TMeterDisplayConfigData>(12))},
        {pushed(TExtFuncConfigData{}), PACKET_PUSH, EXT_FUNC_CONFIG_DATA,
         Bytes(Pattern<TExtFuncConfigData>(13))},
        {pushed(TMeterRunParamDefData{}), PACKET_PUSH, CMD_CHAR_METER_RUN_PARAM_DATA,
         Bytes(Pattern<TMeterRunParamDefData>(14))},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(cases[n].Method.toStdString());
        Meters.Calls.clear();
        const QString id = QStringLiteral("/dev/hidraw") + QString::number(n);
        const auto frame = Frame(cases[n].Type, cases[n].Cmd, cases[n].Payload);
        BLL.BLLCmdHandleEvent(id, *frame);
        ASSERT_EQ(Meters.Calls.size(), 1u);
        EXPECT_EQ(Meters.Calls[0].Method, cases[n].Method);
        EXPECT_EQ(Meters.Calls[0].CommID, id);
        EXPECT_EQ(Meters.Calls[0].Record, cases[n].Payload);
        BLL.BLLCmdHandleEvent(QStringLiteral("none") + id, *frame);
        EXPECT_EQ(Meters.Calls.size(), 1u);
        EXPECT_TRUE(USL.Calls.empty());
    }
}

TEST_F(ServiceBLLTest, StartRecordsOtherThanStartedNeverReachTheMeter) {
    for (uint8_t state : {0, 2, 3, 255}) {
        TMeterStartData d{};
        d.MeterState = state;
        BLL.BLLCmdHandleEvent("COM1", *Frame(PACKET_PUSH, ZOR8_START_REAL_DATA, Bytes(d)));
    }
    EXPECT_TRUE(Meters.Calls.empty());
    EXPECT_TRUE(USL.Calls.empty());
}

TEST_F(ServiceBLLTest, EndOfDetectionActsByItsMode) {
    TMeterControl listed = DefaultMeterControl();
    listed.CommID = "COM3";
    listed.ZOR8MeterCurrentState.MeterRunMode = 2;
    TMeterRecordTestPeer::Put(List, "COM3", listed);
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
    EXPECT_FALSE(BLL.fSelectCurrentByCommID("COM1"));
    ASSERT_EQ(RedLines.size(), 1);
    EXPECT_EQ(RedLines[0], "ZOR8MeterBLL.fSelectCurrentByCommID|错误:AllData:MeterControlList:");

    TMeterRecordTestPeer::Put(List, "COM1", DefaultMeterControl());
    TMeterRecordTestPeer::Put(List, "/dev/hidraw0", DefaultMeterControl());
    EXPECT_FALSE(BLL.fSelectCurrentByCommID("COM2"));
    EXPECT_EQ(RedLines[1],
              "ZOR8MeterBLL.fSelectCurrentByCommID|错误:AllData:MeterControlList:"
              "[/dev/hidraw0][COM1]");

    EXPECT_TRUE(BLL.fSelectCurrentByCommID("COM1"));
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
    BLL.BLLCmdHandleEvent("COM1",
                          *Frame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, Bytes(TZOR8SendRealData{})));
    BLL.BLLCmdHandleEvent("COM1", *Frame(PACKET_PUSH, CMD_CHAR_GPS_DATA, Bytes(TMeterGPSData{})));
    BLL.FOnDetectEndEvent("COM1", ComDetectModes::AppInit, 2);
    BLL.pBindData(&form);
    EXPECT_TRUE(USL.Calls.empty());
    EXPECT_TRUE(Meters.Calls.empty());
}

}  // namespace
