// A meter's session as the program feeds it: frames of two meters through the real frame layer,
// dispatcher and binding reach the signals of their own meter's session only.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstring>
#include <type_traits>
#include <variant>
#include <vector>

#include "../core/metercontrol_testutil.h"
#include "meterrecord_testutil.h"
#include "scope_testutil.h"
#include "uCommHandle.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uSampleGapFetch.h"
#include "uZOR8MeterBLL.h"

using mctest::MeterControlImage;

namespace {

const QString kA = QStringLiteral("/dev/hidraw0");
const QString kB = QStringLiteral("COM3");

template <class T>
QByteArray Bytes(const T& ARecord) {
    static_assert(std::is_trivially_copyable_v<T>);
    return QByteArray(reinterpret_cast<const char*>(&ARecord), int(sizeof(T)));
}

// A record of type T whose bytes never form a NaN float (every byte below 0x40).
template <class T>
T Pattern(uint8_t ASeed) {
    T r;
    auto* p = reinterpret_cast<uint8_t*>(&r);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = uint8_t((i * 7 + ASeed) % 0x3F + 1);
    return r;
}

// What one session said, in order: the signal and the bytes of its record.
struct TSaid {
    QString Signal;
    QByteArray Record;
    bool operator==(const TSaid&) const = default;
};

struct TListener {
    explicit TListener(TMeterSession* ASession) {
        QObject::connect(ASession, &TMeterSession::sampleAdded, &Context, [this](const auto& d) {
            Said.push_back({"sampleAdded", Bytes(d)});
        });
        QObject::connect(ASession, &TMeterSession::recordingStarted, &Context,
                         [this](const auto& d) {
                             Said.push_back({"recordingStarted", Bytes(d)});
                         });
        QObject::connect(ASession, &TMeterSession::recordingEnded, &Context, [this](const auto& d) {
            Said.push_back({"recordingEnded", Bytes(d)});
        });
        QObject::connect(ASession, &TMeterSession::recordChanged, &Context,
                         [this](const TMeterControl& d) {
                             Said.push_back({"recordChanged", {}});
                             Record = d;
                         });
        QObject::connect(
            ASession, &TMeterSession::recordPushed, &Context, [this](const TPushedRecord& r) {
                Said.push_back({QStringLiteral("recordPushed<%1>").arg(r.index()),
                                std::visit([](const auto& d) { return Bytes(d); }, r)});
            });
    }
    QObject Context;
    std::vector<TSaid> Said;
    TMeterControl Record;
};

class MeterSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSystemRunData.DebugLevel = 0;
        Handle.SetLPMeterControlList(&List);
        Handle.SetLPInitControl(&Init);
        Handle.SetSendDataFunc([this](const QString& AID, const uint8_t* ABuf, int ALen) {
            Sent.push_back({AID, ABuf[5]});
            return ALen;
        });
        Sessions.SetCommHandle(&Handle);
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        Bll.SetCommHandle(&Handle);
        Bll.SetComPortList({});
        Bll.SetMeterSessions(&Sessions);
        for (const QString& id : {kA, kB}) {
            TMeterControl mc = DefaultMeterControl();
            mc.CommID = id;
            mc.CommType = 2;
            mc.MeterModel = METER_MODEL_ZOR8;
            mc.ZOR8FactoryData.MeterModel = METER_MODEL_ZOR8;
            mc.ZOR8FactoryData.ChannelNumber = 8;
            mc.AppRunState = AppRunStates::Ready;
            TMeterRecordTestPeer::Put(List, id, mc);
        }
        A = std::make_unique<TListener>(Sessions.fOpen(kA));
        B = std::make_unique<TListener>(Sessions.fOpen(kB));
    }

    // The frame as the meter sends it, through the frame layer in two pieces.
    void Receive(const QString& ACommID, uint8_t AType, uint8_t ACmd, uint8_t AAdd,
                 const QByteArray& APayload) {
        const QByteArray f =
            fBuildFrame(AType, ACmd, AAdd, APayload.constData(), size_t(APayload.size()));
        const auto* bytes = reinterpret_cast<const uint8_t*>(f.constData());
        const int half = int(f.size()) / 2;
        Handle.OnThisOnCommReceiveEvent(bytes, half, ACommID);
        Handle.OnThisOnCommReceiveEvent(bytes + half, int(f.size()) - half, ACommID);
        QCoreApplication::sendPostedEvents();
    }

    TMeterControl Listed(const QString& ACommID) const {
        TMeterControl mc;
        EXPECT_TRUE(List.TryGetValue(ACommID, mc));
        return mc;
    }

    TMeterControlList List;
    TMeterControl Init;
    TCommHandle Handle;
    TZOR8MeterBLL Bll;
    TMeterSessions Sessions{&List};
    std::unique_ptr<TListener> A, B;
    // The commands sent, with the meter they went to.
    std::vector<std::pair<QString, uint8_t>> Sent;
};

template <class T>
QString Pushed() {
    return QStringLiteral("recordPushed<%1>").arg(TPushedRecord(T{}).index());
}

TEST_F(MeterSessionTest, EachEventOfAMeterReachesOnlyItsOwnSession) {
    TMeterStartData start = Pattern<TMeterStartData>(3);
    start.MeterState = 1;
    TMeterGPSData gps = Pattern<TMeterGPSData>(4);
    gps.IsValid = 1;
    struct TCase {
        const char* Name;
        uint8_t Type, Cmd, Add;
        QByteArray Payload;
        QString Signal;
    };
    const QByteArray sample = Bytes(Pattern<TZOR8SendRealData>(1)).left(55);
    const std::vector<TCase> cases = {
        {"live sample", PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, sample, "sampleAdded"},
        {"pushed start", PACKET_PUSH, ZOR8_START_REAL_DATA, 0, Bytes(start), "recordingStarted"},
        {"pushed stop", PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, Bytes(Pattern<TMeterStopData>(5)),
         "recordingEnded"},
        {"pushed position", PACKET_PUSH, CMD_CHAR_GPS_DATA, 0, Bytes(gps), Pushed<TMeterGPSData>()},
        {"battery read", PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0,
         Bytes(Pattern<TMeterBattaryLevel>(6)), Pushed<TMeterBattaryLevel>()},
        {"pushed run state", PACKET_PUSH, METER_RUN_STATE, 0,
         Bytes(Pattern<TZOR8MeterCurrentState>(7)), Pushed<TZOR8MeterCurrentState>()},
        {"application state", PACKET_EXECUTED, PUSH_APP_STATE, 2, {}, Pushed<TAppStateRecord>()},
        {"append answer", PACKET_REPLY, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, 0,
         Bytes(Pattern<TAddToMeterReturnData>(8)), Pushed<TAddToMeterReturnData>()},
        {"pushed display", PACKET_PUSH, METER_DISPLAY_CONFIG_DATA, 0,
         Bytes(Pattern<TMeterDisplayConfigData>(9)), Pushed<TMeterDisplayConfigData>()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        A->Said.clear();
        Receive(kA, c.Type, c.Cmd, c.Add, c.Payload);
        ASSERT_EQ(A->Said.size(), 1u);
        EXPECT_EQ(A->Said[0].Signal, c.Signal);
        EXPECT_TRUE(B->Said.empty());
    }
    // The records as the meter sent them.
    A->Said.clear();
    Receive(kA, PACKET_PUSH, CMD_CHAR_GPS_DATA, 0, Bytes(gps));
    Receive(kB, PACKET_PUSH, ZOR8_START_REAL_DATA, 0, Bytes(start));
    EXPECT_EQ(A->Said, (std::vector<TSaid>{{Pushed<TMeterGPSData>(), Bytes(gps)}}));
    EXPECT_EQ(B->Said, (std::vector<TSaid>{{"recordingStarted", Bytes(start)}}));
}

TEST_F(MeterSessionTest, TheSessionKeepsTheMetersRecordAndTheListenersSeeItChange) {
    // A pushed position is kept in the meter's record before anyone hears of it.
    TMeterGPSData gps = Pattern<TMeterGPSData>(4);
    gps.IsValid = 1;
    bool keptFirst = false;
    QObject::connect(
        Sessions.fFind(kA), &TMeterSession::recordPushed, &A->Context,
        [&](const TPushedRecord&) { keptFirst = Bytes(Listed(kA).MeterGPSData) == Bytes(gps); });
    Receive(kA, PACKET_PUSH, CMD_CHAR_GPS_DATA, 0, Bytes(gps));
    EXPECT_TRUE(keptFirst);
    EXPECT_EQ(Bytes(Listed(kB).MeterGPSData), Bytes(DefaultMeterControl().MeterGPSData));

    // A start moves the listed state to acquiring, a stop back; a state the meter did not come
    // from stays.
    TMeterStartData start{};
    start.MeterState = 1;
    Receive(kA, PACKET_PUSH, ZOR8_START_REAL_DATA, 0, Bytes(start));
    EXPECT_EQ(Listed(kA).ZOR8MeterCurrentState.MeterRunState, 1);
    Receive(kA, PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, Bytes(TMeterStopData{}));
    EXPECT_EQ(Listed(kA).ZOR8MeterCurrentState.MeterRunState, 0);

    // Channel settings the meter pushes reshape the record, and the page gets it whole.
    A->Said.clear();
    TZOR8ArrayChannelRunConfigData config = Listed(kA).ZOR8ArrayChannelRunConfigData;
    config[2].IsAutoSampleDataAverage = config[2].IsAutoSampleDataAverage ? 0 : 1;
    Receive(kA, PACKET_PUSH, ZOR_8_RUN_CONFIG_DATA, 0, Bytes(config));
    ASSERT_EQ(A->Said.size(), 1u);
    EXPECT_EQ(A->Said[0].Signal, "recordChanged");
    EXPECT_EQ(Bytes(A->Record.ZOR8ArrayChannelRunConfigData),
              Bytes(Listed(kA).ZOR8ArrayChannelRunConfigData));
    EXPECT_EQ(uint8_t(A->Record.ZOR8ArrayChannelRunConfigData[2].IsAutoSampleDataAverage),
              uint8_t(config[2].IsAutoSampleDataAverage));
    EXPECT_TRUE(B->Said.empty());
}

TEST_F(MeterSessionTest, AViewTakesThePushedRecordsOfItsTypeOnly) {
    std::vector<QByteArray> shown;
    QObject view;
    QObject::connect(Sessions.fFind(kA), &TMeterSession::recordPushed, &view,
                     [&](const TPushedRecord& r) {
                         if (const auto* b = std::get_if<TMeterBattaryLevel>(&r))
                             shown.push_back(Bytes(*b));
                     });
    const auto battery = Pattern<TMeterBattaryLevel>(6);
    TMeterGPSData gps = Pattern<TMeterGPSData>(4);
    gps.IsValid = 1;
    Receive(kA, PACKET_PUSH, CMD_CHAR_GPS_DATA, 0, Bytes(gps));
    Receive(kA, PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0, Bytes(battery));
    Receive(kB, PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, 0, Bytes(battery));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], Bytes(Listed(kA).MeterBattary));
}

TEST_F(MeterSessionTest, AMeterOutOfTheListOrWithoutSessionHearsOnlyWhatItsRecordDoesNotKeep) {
    // Out of the list (the frame layer hears such a meter no more; a block a dialog had written
    // may still come): what the record would keep has no meter to go to; the rest still comes.
    TMeterRecordTestPeer::Remove(List, kA);
    TMeterGPSData gps = Pattern<TMeterGPSData>(4);
    gps.IsValid = 1;
    TMeterSession* a = Sessions.fFind(kA);
    a->pRecordPushed(gps);
    a->pRecordPushed(Pattern<TZOR8MeterCurrentState>(7));
    a->pChannelConfigRead(DefaultMeterControl().ZOR8ArrayChannelRunConfigData);
    EXPECT_EQ(A->Said, (std::vector<TSaid>{{Pushed<TZOR8MeterCurrentState>(),
                                            Bytes(Pattern<TZOR8MeterCurrentState>(7))}}));
    EXPECT_FALSE(List.ContainsKey(kA));

    // A closed session's meter is dropped, and its listeners are let go.
    A->Said.clear();
    Sessions.pClose(kB);
    EXPECT_EQ(Sessions.fFind(kB), nullptr);
    EXPECT_EQ(Sessions.fCount(), 1);
    Receive(kB, PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, Bytes(Pattern<TZOR8SendRealData>(1)).left(55));
    EXPECT_TRUE(B->Said.empty());
}

// The session takes each block as the meter sent it (a push or a read reply alike) and derives
// nothing from it into the record: a sensor-type table with a new unit leaves the templets in the
// unit the meter holds them in, a templet table leaves the channels, channels leave the trigger
// row. The page is told when the block differs from the one the record held, not when the meter
// sends the same block again.
TEST_F(MeterSessionTest, EachBlockEntersTheRecordAsTheMeterSentIt) {
    auto types = [](uint8_t AHeatFluxClass) {
        TSensorTypeSumData t = ZeroWireRecord<TSensorTypeSumData>();
        t.SensorTypeNum = 2;
        t.SensorTypeData[0].ID = 2;  // heat flux
        t.SensorTypeData[0].DefaultUnitClass = AHeatFluxClass;
        t.SensorTypeData[1].ID = 3;  // temperature
        t.SensorTypeData[1].DefaultUnitClass = 2;
        return t;
    };
    TMeterControl mc = Listed(kA);
    mc.SensorTypeSumData = types(10);  // kW/m2
    TZOR8ArraySensorTempletSumData& tt = mc.ZOR8ArraySensorTempletData;
    tt.ValidTempletNum = 1;
    tt.TempletData[0] = ZeroWireRecord<TZOR8SensorTempletData>();
    tt.TempletData[0].SensorTempletID = 1;
    tt.TempletData[0].SensorTypeID = 2;
    tt.TempletData[0].SettingUnitClass = 10;
    tt.TempletData[0].SensorUpperLimit = 100.0f;
    tt.TempletData[0].SensorLowerLimit = -100.0f;
    auto& ch = mc.ZOR8ArrayChannelRunConfigData;
    ch[2].SensorTempletNo = 9;  // a templet the table does not hold
    ch[4].AlarmUpperLimit = 500.0f;
    ch[4].AlarmLowerLimit = 20.0f;
    ch[4].SensorTempletNo = 1;
    mc.ExtFuncConfigData.TriggerModeData[0].SensorTypeID = 2;
    mc.ExtFuncConfigData.TriggerModeData[0].SensorUnitClass = 11;
    mc.ExtFuncConfigData.TriggerModeData[0].SensorUpperLimit = 50.0f;
    TMeterRecordTestPeer::Put(List, kA, mc);

    TZOR8ArraySensorTempletSumData templets = tt;
    templets.TempletData[0].SensorUpperLimit = 200.0f;
    TZOR8ArrayChannelRunConfigData channels = ch;
    channels[0].SensorTypeID = 3;
    channels[0].SettingUnitClass = 2;
    struct TCase {
        const char* Name;
        uint8_t Cmd;
        QByteArray Block;
        // The record with the block in its place and nothing else changed.
        std::function<void(TMeterControl&)> Put;
    };
    const std::vector<TCase> cases = {
        {"types", METER_SENSOR_TYPE_DATA, Bytes(types(11)),
         [&](TMeterControl& m) { m.SensorTypeSumData = types(11); }},
        {"templets", ZOR_8_SENSOR_TEMPLET_DATA, Bytes(templets),
         [&](TMeterControl& m) { m.ZOR8ArraySensorTempletData = templets; }},
        {"channels", ZOR_8_RUN_CONFIG_DATA, Bytes(channels),
         [&](TMeterControl& m) { m.ZOR8ArrayChannelRunConfigData = channels; }},
    };
    for (const uint8_t type : {PACKET_PUSH, PACKET_REPLY}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (type == PACKET_PUSH ? " pushed" : " read"));
            TMeterRecordTestPeer::Put(List, kA, mc);
            TMeterControl want = mc;
            c.Put(want);
            A->Said.clear();
            Receive(kA, type, c.Cmd, 0, c.Block);
            EXPECT_EQ(MeterControlImage(Listed(kA)), MeterControlImage(want));
            ASSERT_EQ(A->Said.size(), 1u);
            EXPECT_EQ(A->Said[0].Signal, "recordChanged");
            EXPECT_EQ(MeterControlImage(A->Record), MeterControlImage(want));

            A->Said.clear();
            Receive(kA, type, c.Cmd, 0, c.Block);
            EXPECT_TRUE(A->Said.empty());
            EXPECT_EQ(MeterControlImage(Listed(kA)), MeterControlImage(want));
        }
    }
    EXPECT_TRUE(B->Said.empty());
}

// The session runs its meter's recording by itself, with no page: the start opens the file and
// asks the meter for its position, the samples go into it, the stop writes it with the automatic
// save. What happened is said through the session's signals.
TEST_F(MeterSessionTest, TheSessionRunsItsMetersRecordingWithoutAnyPage) {
    testscope::TWorkDirScope dir;
    const bool autoSave = gSystemRunData.IsAutoSave;
    gSystemRunData.IsAutoSave = true;
    StringToMeterText(QStringLiteral("LabA"),
                      TMeterRecordTestPeer::Mirror(List, kA)->ZOR8MeterCurrentState.OrgName);
    TMeterSession* a = Sessions.fFind(kA);
    QStringList said;
    QObject context;
    QObject::connect(a, &TMeterSession::fileOpened, &context,
                     [&](const QString& AName) { said << "opened " + AName; });
    QObject::connect(a, &TMeterSession::sampleTaken, &context,
                     [&](const TZOR8SendRealData& AData, const TZOR8RealDataGroupForShow& AShow) {
                         said << QStringLiteral("taken %1 %2")
                                     .arg(AData.GroupData.SampleIndex)
                                     .arg(AShow.SampleIndex);
                     });
    QObject::connect(a, &TMeterSession::fileClosed, &context,
                     [&](const QString& AName) { said << "closed " + AName; });

    TMeterStartData start{};
    start.MeterState = 1;
    start.MeterSubState = METER_SUB_STATE_NORMAL;
    StringToMeterText(QStringLiteral("R0042"), start.FileName);
    Receive(kA, PACKET_PUSH, ZOR8_START_REAL_DATA, 0, Bytes(start));
    EXPECT_EQ(Sent, (std::vector<std::pair<QString, uint8_t>>{{kA, CMD_CHAR_GPS_DATA}}));
    EXPECT_EQ(a->CurrentFileName(), QStringLiteral("R0042"));
    EXPECT_EQ(a->AcquisionHandleMode(), 1);
    for (uint32_t i = 0; i < 3; ++i) {
        TZOR8SendRealData sample{};
        sample.GroupData.GroupTypeCode = 1;
        sample.GroupData.GroupDataLength = 10;
        sample.GroupData.SampleIndex = i;
        Receive(kA, PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, Bytes(sample));
    }
    TMeterStopData stop{};
    StringToMeterText(QStringLiteral("R0042"), stop.FileName);
    Receive(kA, PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, Bytes(stop));

    EXPECT_EQ(said,
              (QStringList{"opened R0042", "taken 0 0", "taken 1 1", "taken 2 2", "closed R0042"}));
    EXPECT_EQ(a->AcquisionHandleMode(), 0);
    EXPECT_TRUE(a->CurrentFileName().isEmpty());
    const QStringList written =
        QDir(dir.Path(QStringLiteral("Data/LabA"))).entryList({QStringLiteral("*.csv")});
    EXPECT_TRUE(B->Said.empty());
    gSystemRunData.IsAutoSave = autoSave;
    ASSERT_EQ(written, QStringList{QStringLiteral("R0042.csv")});
    QFile file(dir.Path(QStringLiteral("Data/LabA/R0042.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 14 + 3);
}

// A notice of the host's state through the session's gate, as a closed Setup dialog's "ready"
// goes (with its resends).
class TReadyNotice : public TRequestChain {
public:
    void Send() {
        TChainRequest r;
        r.DataType = PACKET_WRITE;
        r.CmdChar = PUSH_APP_STATE;
        r.AddDataID = APP_STATE_READY;
        r.Matches = [](const TCmdHandleData& A) { return A.AddDataID == APP_STATE_READY; };
        pStart(r);
    }

protected:
    void OnAnswer(const TCmdHandleData&) override { pFinish(QString()); }
};

// The exit notice is the program's last word to its meter: a notice still being resent through
// the gate goes no more, and one waiting its turn never goes, however the answers come after.
TEST_F(MeterSessionTest, NothingIsToldTheMeterAfterItsExitNotice) {
    Sessions.SetReplyChannel(&Bll.ReplyChannel());
    TMeterSession* a = Sessions.fFind(kA);
    TAppStateGate* gate = a->AppStateGate();
    TReadyNotice ready, later;
    for (TReadyNotice* n : {&ready, &later}) {
        n->SetCommID(kA);
        n->FMaxResends = 3;
        n->SetSendFunc(gate->fCounting(fCommHandleSender(&Handle)));
        gate->pRun(n, [n] { n->Send(); });
    }
    ASSERT_EQ(Sent, (std::vector<std::pair<QString, uint8_t>>{{kA, PUSH_APP_STATE}}));
    a->FExitWaitMs = 0;
    a->pExit();
    ASSERT_EQ(Sent.size(), 2u);  // the exit notice
    EXPECT_EQ(Sent.back().second, PUSH_APP_STATE);
    ready.ElapseTimer();  // its resend would be due
    Receive(kA, PACKET_EXECUTED, PUSH_APP_STATE, APP_STATE_READY, {});
    Receive(kA, PACKET_EXECUTED, PUSH_APP_STATE, APP_STATE_EXIT, {});
    EXPECT_EQ(Sent.size(), 2u);
    EXPECT_FALSE(ready.IsRunning());
    EXPECT_FALSE(later.IsRunning());
    EXPECT_TRUE(gate->IsFree());
}

// A meter that records at one item a group (15 bytes: 2200 / 15 = 146 groups in its buffer), its
// card reads noted and answered by the test.
class CardSessionTest : public MeterSessionTest {
protected:
    void SetUp() override {
        MeterSessionTest::SetUp();
        AutoSave = gSystemRunData.IsAutoSave;
        gSystemRunData.IsAutoSave = true;
        StringToMeterText(QStringLiteral("LabA"),
                          TMeterRecordTestPeer::Mirror(List, kA)->ZOR8MeterCurrentState.OrgName);
        Handle.SetSendDataFunc([this](const QString&, const uint8_t* ABuf, int ALen) {
            const QByteArray payload(reinterpret_cast<const char*>(ABuf) + PROTOCOL_HEAD_SIZE,
                                     ALen - int(PROTOCOL_HEAD_SIZE));
            if (ABuf[5] == SD_GET_FILE_DATA) Reads.push_back(payload);
            if (ABuf[5] == METER_RUN_STATE) ++StateReads;
            return ALen;
        });
        Sessions.SetReplyChannel(&Bll.ReplyChannel());
        Session = Sessions.fFind(kA);
        Session->GapFetch()->FPauseMs = 0;
        Session->GapFetch()->FPollMs = 1;
    }
    void TearDown() override {
        gSystemRunData.IsAutoSave = AutoSave;
        MeterSessionTest::TearDown();
    }
    static TZOR8SendRealData Group(uint32_t AIndex) {
        TZOR8SendRealData s{};
        s.GroupData.GroupTypeCode = 1;
        s.GroupData.GroupDataLength = 15;
        s.GroupData.SampleIndex = AIndex;
        s.GroupData.AcquiredData[0].ChannelCode = 1;
        s.GroupData.AcquiredData[0].Value = float(AIndex);
        return s;
    }
    void Sample(uint32_t AIndex) {
        Receive(kA, PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, Bytes(Group(AIndex)));
    }
    static void Settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }
    // The card's answer to the read ARead: the groups AFirst.. it holds there (AIndexOf: the index
    // each carries).
    void Card(const QByteArray& ARead, uint32_t AFirst, uint32_t ACount,
              const std::function<uint32_t(uint32_t)>& AIndexOf = nullptr) {
        TSDFileRealDataResult r{};
        std::memcpy(&r, ARead.constData(), 23);
        r.ReadBytes = ACount * 15;
        for (uint32_t k = 0; k < ACount; ++k) {
            const uint32_t index = AFirst + k;
            const TZOR8SendRealData g = Group(AIndexOf ? AIndexOf(index) : index);
            std::memcpy(r.ReadData + k * 15, &g, 15);
        }
        Receive(kA, PACKET_REPLY, SD_GET_FILE_DATA, 0, Bytes(r).left(int(23 + ACount * 15)));
    }
    static int32_t Pointer(const QByteArray& ARead) {
        int32_t p = 0;
        std::memcpy(&p, ARead.constData() + 15, 4);
        return p;
    }
    void Record(const QString& AName) {
        TMeterStartData start{};
        start.MeterState = 1;
        start.MeterSubState = METER_SUB_STATE_NORMAL;
        StringToMeterText(AName, start.FileName);
        Receive(kA, PACKET_PUSH, ZOR8_START_REAL_DATA, 0, Bytes(start));
    }
    void Stop(const QString& AName, int32_t ASamples) {
        TMeterStopData s{};
        StringToMeterText(AName, s.FileName);
        s.DataNumber = ASamples;
        Receive(kA, PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, Bytes(s));
    }
    // The meter's state, pushed (PACKET_PUSH) or as the answer to a read (PACKET_REPLY).
    void State(uint8_t AType, uint8_t ARunState) {
        // The rest of the record as the meter holds it (its name names the folder).
        TZOR8MeterCurrentState st = Listed(kA).ZOR8MeterCurrentState;
        st.MeterRunMode = 2;
        st.MeterRunState = ARunState;
        st.MeterModel = Listed(kA).MeterModel;
        Receive(kA, AType, METER_RUN_STATE, 0, Bytes(st));
    }
    QStringList Csv(const QString& APattern) {
        return QDir(Dir.Path(QStringLiteral("Data/LabA"))).entryList({APattern});
    }

    testscope::TWorkDirScope Dir;
    bool AutoSave = false;
    std::vector<QByteArray> Reads;  // payloads of the card reads
    int StateReads = 0;
    TMeterSession* Session = nullptr;
};

// Samples lost on the line are read back from the recording's file on the meter's card: not
// before the meter has written them there (a buffer's worth of samples after them), at once when
// the recording stopped, one read in flight; reads the meter refuses are tried again a few times,
// and the file is then kept as cut short.
TEST_F(CardSessionTest, SamplesLostOnTheLineAreReadBackFromTheCardOrTheFileSaysItLacksThem) {
    std::vector<QByteArray>& reads = Reads;
    TMeterSession* a = Session;
    const auto sample = [&](uint32_t AIndex) { Sample(AIndex); };
    const auto settle = [] { Settle(); };
    const auto card = [&](const QByteArray& ARead, uint32_t AFirst, uint32_t ACount) {
        Card(ARead, AFirst, ACount);
    };
    const auto pointer = [](const QByteArray& ARead) { return Pointer(ARead); };
    const auto record = [&](const QString& AName) { Record(AName); };
    const auto stop = [&](const QString& AName, int32_t ASamples) { Stop(AName, ASamples); };
    testscope::TWorkDirScope& dir = Dir;

    // Samples 4-9 lost: sample 4 is on the card once sample 4 + 146 came.
    record(QStringLiteral("R0001"));
    for (uint32_t i : {1u, 2u, 3u}) sample(i);
    for (uint32_t i = 10; i < 150; ++i) sample(i);
    settle();
    EXPECT_TRUE(reads.empty());
    sample(150);
    ASSERT_TRUE(testscope::WaitFor([&] { return reads.size() == 1; }));
    // First the card's first groups (34 asked for), which say where its samples begin: the card
    // holds four of them yet.
    EXPECT_EQ(pointer(reads[0]), 520);
    card(reads[0], 1, 4);
    EXPECT_TRUE(a->Recordings()->IsIncomplete(QStringLiteral("R0001")));
    // The rest once the meter wrote them: sample 9 + 146.
    for (uint32_t i = 151; i < 155; ++i) sample(i);
    settle();
    EXPECT_EQ(reads.size(), 1u);
    sample(155);
    ASSERT_TRUE(testscope::WaitFor([&] { return reads.size() == 2; }));
    EXPECT_EQ(pointer(reads[1]), 520 + 4 * 15);
    card(reads[1], 5, 5);
    settle();
    EXPECT_EQ(reads.size(), 2u);  // nothing more to read
    EXPECT_FALSE(a->Recordings()->IsIncomplete(QStringLiteral("R0001")));
    stop(QStringLiteral("R0001"), 155);
    ASSERT_EQ(QDir(dir.Path(QStringLiteral("Data/LabA"))).entryList({QStringLiteral("*.csv")}),
              QStringList{QStringLiteral("R0001.csv")});

    // Samples 20-24 and the last two lost, and every read refused: the save waits for the reads
    // after the stop, which are tried again, then the file is kept as cut short.
    reads.clear();
    record(QStringLiteral("R0002"));
    for (uint32_t i = 1; i < 20; ++i) sample(i);
    for (uint32_t i = 25; i <= 30; ++i) sample(i);
    stop(QStringLiteral("R0002"), 32);
    EXPECT_TRUE(QDir(dir.Path(QStringLiteral("Data/LabA")))
                    .entryList({QStringLiteral("R0002*.csv")})
                    .isEmpty());
    for (int round = 0; round < TSampleGapFetch::MAX_FAILED_ROUNDS; ++round) {
        ASSERT_TRUE(testscope::WaitFor([&] { return reads.size() == size_t(round + 1); })) << round;
        Receive(kA, PACKET_REFUSED, SD_GET_FILE_DATA, 0, {});
    }
    ASSERT_TRUE(testscope::WaitFor(
        [&] { return QFile::exists(dir.Path(QStringLiteral("Data/LabA/R0002_incomplete.csv"))); }));
    EXPECT_EQ(reads.size(), size_t(TSampleGapFetch::MAX_FAILED_ROUNDS));
    const TIndexRanges* missing = a->Recordings()->Missing(QStringLiteral("R0002"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Count(), 7u);
    QFile file(dir.Path(QStringLiteral("Data/LabA/R0002_incomplete.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 14 + 25);
}

// A stop that never came: the meter's state says it no longer records. Only the answer to the
// session's own read ends the recording, and only when no sample came after the read went. The
// file ends there; its gaps and its tail are read from the card, the tail up to the card file's
// end, and the file is saved whole.
TEST_F(CardSessionTest,
       AStopThatNeverCameEndsTheFileOnTheMetersOwnAnswerAndItsTailComesFromTheCard) {
    Record(QStringLiteral("R0003"));
    for (uint32_t i = 1; i <= 10; ++i) Sample(i);
    for (uint32_t i = 14; i <= 20; ++i) Sample(i);
    // A state that says the meter is ready: asked again, and an answer after which a sample came
    // is an earlier read's.
    State(PACKET_PUSH, METER_RUN_STATE_READY);
    EXPECT_EQ(StateReads, 1);
    Sample(21);
    State(PACKET_REPLY, METER_RUN_STATE_READY);
    Settle();
    EXPECT_TRUE(Session->fIsRecording());
    EXPECT_TRUE(Reads.empty());
    // Asked again on the next word of it; this answer ends the recording.
    State(PACKET_PUSH, METER_RUN_STATE_READY);
    EXPECT_EQ(StateReads, 2);
    State(PACKET_REPLY, METER_RUN_STATE_READY);
    EXPECT_FALSE(Session->fIsRecording());
    // One read of the card file's first groups: the file ends after sample 25.
    ASSERT_TRUE(testscope::WaitFor([&] { return Reads.size() == 1; }));
    EXPECT_EQ(Pointer(Reads[0]), 520);
    Card(Reads[0], 1, 25);
    ASSERT_TRUE(testscope::WaitFor([&] { return Csv(QStringLiteral("R0003*.csv")).size() == 1; }));
    EXPECT_EQ(Csv(QStringLiteral("R0003*.csv")), QStringList{QStringLiteral("R0003.csv")});
    EXPECT_FALSE(Session->Recordings()->IsIncomplete(QStringLiteral("R0003")));
    QFile file(Dir.Path(QStringLiteral("Data/LabA/R0003.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count("\r\n"), 14 + 25);
    // Its stop, late, after all: nothing opens again, nothing more is read.
    Stop(QStringLiteral("R0003"), 25);
    Settle();
    EXPECT_FALSE(Session->fIsRecording());
    EXPECT_EQ(Reads.size(), 1u);
    EXPECT_EQ(Csv(QStringLiteral("R0003*.csv")), QStringList{QStringLiteral("R0003.csv")});
}

// A gap the card lacks too stays lacking, whatever the read of the tail finds; a tail the card
// cannot give is said open ("22–…").
TEST_F(CardSessionTest, AGapTheCardLacksStaysAndATailNeverReadIsSaidOpen) {
    Record(QStringLiteral("R0004"));
    for (uint32_t i : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u}) Sample(i);
    State(PACKET_PUSH, METER_RUN_STATE_READY);
    State(PACKET_REPLY, METER_RUN_STATE_READY);
    ASSERT_FALSE(Session->fIsRecording());
    // The card holds blank groups where 5 and 6 belong, and its file goes on to 12.
    ASSERT_TRUE(testscope::WaitFor([&] { return Reads.size() == 1; }));
    Card(Reads[0], 1, 12, [](uint32_t AIndex) { return AIndex == 5 || AIndex == 6 ? 0u : AIndex; });
    ASSERT_TRUE(testscope::WaitFor(
        [&] { return Csv(QStringLiteral("R0004_incomplete.csv")).size() == 1; }));
    const TIndexRanges* missing = Session->Recordings()->Missing(QStringLiteral("R0004"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Text(), QStringLiteral("5\u20136"));

    // Every read of a tail refused: the file says it lacks what came after its last sample.
    Record(QStringLiteral("R0005"));
    for (uint32_t i = 1; i <= 21; ++i) Sample(i);
    State(PACKET_PUSH, METER_RUN_STATE_READY);
    State(PACKET_REPLY, METER_RUN_STATE_READY);
    for (int round = 0; round < TSampleGapFetch::MAX_FAILED_ROUNDS; ++round) {
        ASSERT_TRUE(testscope::WaitFor([&] { return Reads.size() == size_t(round + 2); })) << round;
        Receive(kA, PACKET_REFUSED, SD_GET_FILE_DATA, 0, {});
    }
    ASSERT_TRUE(testscope::WaitFor(
        [&] { return Csv(QStringLiteral("R0005_incomplete.csv")).size() == 1; }));
    missing = Session->Recordings()->Missing(QStringLiteral("R0005"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->Text(), QStringLiteral("22\u2013\u2026"));
}

// A stop that names another card file than the recording's start did (the line changed one of
// the two names): the card is asked for the start's file, then for the stop's; the recording
// takes the stop's name only when the card refuses the start's and holds the stop's, and its
// lost samples are read from the file believed. Samples 5 and 6 are lost on the line.
struct TStopNameCase {
    const char* Name;
    const char* Start;
    const char* Stop;
    // The card reads in order: the file each reads, and how the meter answers it (the groups
    // from 1 on it holds; 0: refused).
    std::vector<std::pair<const char*, uint32_t>> Reads;
    const char* Saved;  // the only file under Data/
};

const TStopNameCase kStopNameCases[] = {
    {"TheStartsNameChanged", "R0D", "R0R", {{"R0D", 0}, {"R0R", 1}, {"R0R", 10}}, "R0R.csv"},
    {"TheStopsNameChanged", "R0R", "R0X", {{"R0R", 1}, {"R0R", 10}}, "R0R.csv"},
    // A refusal the line drew is not the card's word: the stop's name is read again.
    {"TheStopsNameRefusedOnce",
     "R0D",
     "R0R",
     {{"R0D", 0}, {"R0R", 0}, {"R0R", 1}, {"R0R", 10}},
     "R0R.csv"},
    // Neither name on the card: the start's stays, and the file says what it lacks.
    {"NeitherOnTheCard",
     "R0D",
     "R0X",
     {{"R0D", 0},
      {"R0X", 0},
      {"R0X", 0},
      {"R0D", 0},
      {"R0D", 0},
      {"R0D", 0},
      {"R0D", 0},
      {"R0D", 0},
      {"R0D", 0}},
     "R0D_incomplete.csv"},
    // A name no meter makes is not checked.
    {"TheStopsNameBreaksTheRules", "R0R", "R0?", {{"R0R", 10}}, "R0R.csv"},
    // A byte after the start's name where its end belongs: the text may read the same.
    {"TheStartsNameLostItsEnd",
     "R0R\xC7",
     "R0R",
     {{"R0R\xC7", 0}, {"R0R", 1}, {"R0R", 10}},
     "R0R.csv"},
};

void PrintTo(const TStopNameCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class StopNameTest : public CardSessionTest, public ::testing::WithParamInterface<TStopNameCase> {};

TEST_P(StopNameTest, TheRecordingIsSavedUnderTheNameTheCardHolds) {
    const TStopNameCase& c = GetParam();
    // The start's name as its bytes came.
    TMeterStartData start{};
    start.MeterState = 1;
    start.MeterSubState = METER_SUB_STATE_NORMAL;
    std::memcpy(start.FileName, c.Start, strnlen(c.Start, sizeof start.FileName));
    Receive(kA, PACKET_PUSH, ZOR8_START_REAL_DATA, 0, Bytes(start));
    for (uint32_t i : {1u, 2u, 3u, 4u, 7u, 8u, 9u, 10u}) Sample(i);
    Stop(QString::fromLatin1(c.Stop), 10);
    for (size_t k = 0; k < c.Reads.size(); ++k) {
        ASSERT_TRUE(testscope::WaitFor([&] { return Reads.size() == k + 1; })) << k;
        EXPECT_EQ(QString::fromLatin1(Reads[k].left(15).constData()),
                  QString::fromLatin1(c.Reads[k].first))
            << k;
        if (c.Reads[k].second == 0)
            Receive(kA, PACKET_REFUSED, SD_GET_FILE_DATA, 0, {});
        else
            Card(Reads[k], 1, c.Reads[k].second);
    }
    ASSERT_TRUE(testscope::WaitFor([&] { return !Csv(QStringLiteral("*.csv")).isEmpty(); }));
    Settle();
    EXPECT_EQ(Csv(QStringLiteral("*.csv")), QStringList{QString::fromLatin1(c.Saved)});
    EXPECT_EQ(Reads.size(), c.Reads.size());
    QFile file(Dir.Path(QStringLiteral("Data/LabA/") + QString::fromLatin1(c.Saved)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const bool whole = !QString::fromLatin1(c.Saved).contains(QStringLiteral("_incomplete"));
    EXPECT_EQ(file.readAll().count("\r\n"), 14 + (whole ? 10 : 8));
}

INSTANTIATE_TEST_SUITE_P(Rows, StopNameTest, ::testing::ValuesIn(kStopNameCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
