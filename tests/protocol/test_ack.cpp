// Acknowledgements, refusals and pushes: run mode and password only for the meter being detected,
// start and stop of a recording, live-data switches, follow-up commands, stored and unstored
// pushes.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../core/metercontrol_testutil.h"
#include "dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "uAppDataDef.h"
#include "uBaseDefFunc.h"
#include "uCommonFunc.h"
#include "uProtocolDef.h"

using namespace dtest;

namespace {

// kMeter is the meter every test dispatches to. kOther gives the detection record to a second
// CommID, so that a frame for kMeter must leave FInit alone.
const QString kMeter = QStringLiteral("/dev/hidraw1");
const QString kOther = QStringLiteral("/dev/ttyS4");

// AckTest adds nothing of its own to TBLLFixture. It only groups these tests under one name.
class AckTest : public TBLLFixture {};

// Builds a start block with state 1, creation type 2 and file name R0001, then resizes it to
// ALength. A shorter length cuts the struct off, and a longer one pads it with 0x01 bytes. One
// helper therefore yields the 0, 1, 18 and 19 byte payloads used below.
QByteArray StartPayload(int ALength) {
    TMeterStartData s{};
    s.MeterState = 1;
    s.FileCreateTypeID = 2;
    std::memcpy(s.FileName, "R0001", 5);
    QByteArray b = Bytes(s);
    b.resize(ALength, '\x01');
    return b;
}

// Builds a stop block the same way. Its DataNumber of 1234 is what the stop test decodes again
// from the raised payload, to show the bytes went through unchanged.
QByteArray StopPayload(int ALength) {
    TMeterStopData s{};
    s.FileEndTypeID = 1;
    std::memcpy(s.FileName, "R0001", 5);
    s.DataNumber = 1234;
    QByteArray b = Bytes(s);
    b.resize(ALength, '\x01');
    return b;
}

}  // namespace

// Each case resets the list and log, detects the meter afresh and presets the run mode to 99. With
// that preset, a write of any value, 0 included, is visible. The run mode must then equal the
// acknowledged value for every case, also for 0 and 7, which have no navy mode text.
TEST_F(AckTest, OnlineModeAcknowledgementsSetTheDetectionRecordsRunMode) {
    struct TText {
        uint8_t Cmd;
        uint8_t Value;
        const char* Navy;  // null: no mode line
    };
    const std::vector<TText> cases = {
        {ENTER_ONLINE_MODE, 0, nullptr},
        {ENTER_ONLINE_MODE, 1, "仪表在更新模式下."},
        {ENTER_ONLINE_MODE, 2, "仪表处于主应用模式下."},
        {ENTER_ONLINE_MODE, 7, nullptr},
        {EXIT_ONLINE_MODE, 0, "仪表在初始化模式下."},
        {EXIT_ONLINE_MODE, 1, "仪表仍在更新模式下."},
        {EXIT_ONLINE_MODE, 2, "仪表离开在线更新模式,回到主应用模式下."},
        {EXIT_ONLINE_MODE, 7, nullptr},
    };
    for (const TText& c : cases) {
        SCOPED_TRACE(std::to_string(c.Cmd) + "/" + std::to_string(c.Value));
        TMeterRecordTestPeer::Clear(FList);
        FLog.clear();
        DetectMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Ready);
        FInit.ZOR8MeterCurrentState.MeterRunMode = 99;
        Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, c.Cmd, c.Value));
        EXPECT_EQ(FInit.ZOR8MeterCurrentState.MeterRunMode, Copy(c.Value));
        // The olive line is expected for every value. Only ENTER_ONLINE_MODE puts the command name
        // in front of it.
        const QString olive =
            (c.Cmd == ENTER_ONLINE_MODE ? QStringLiteral("CMD_CHAR_ENTER_ONLINE_MODE: ")
                                        : QString()) +
            QStringLiteral("gMeterRunData.RunMode = ") + MeterRunModeToStr(c.Value);
        EXPECT_TRUE(HasLog(clr::Olive, olive));
        // One navy line is expected where the case names a mode text, and none otherwise.
        EXPECT_EQ(CountLog(clr::Navy, QString()), c.Navy ? 1 : 0);
        if (c.Navy) {
            EXPECT_TRUE(HasLog(clr::Navy, QString::fromUtf8(c.Navy)));
        }
    }
}

// The detection record belongs to kOther while kMeter sits only in the list. The acknowledgement
// for kMeter must therefore leave FInit byte for byte as its image before the dispatch.
TEST_F(AckTest, RunModeAcknowledgementOfAnotherMeterLeavesTheDetectionRecord) {
    DetectMeter(kOther, METER_MODEL_ZOR8);
    AddMeter(kMeter, METER_MODEL_ZOR8);
    FInit.ZOR8MeterCurrentState.MeterRunMode = 2;
    const QByteArray initBefore = mctest::MeterControlImage(FInit);
    Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, ENTER_ONLINE_MODE, 1));
    EXPECT_EQ(mctest::MeterControlImage(FInit), initBefore);
}

// An acknowledgement carries no sequence number: which password it confirms only the chain that
// sent one knows, and that chain hands the password on (the dialogs' tests). The dispatcher only
// logs it, without the password, and no record changes: not with the text it names, not with the
// password last written, not for a late answer to an earlier change.
TEST_F(AckTest, APasswordAcknowledgementChangesNoRecord) {
    struct TCase {
        const char* Name;
        const char* Written;  // the password write sent to the meter; null: none
        const char* Named;    // the text the acknowledgement carries; null: a bare one
        bool Listened;        // the meter has a session
    };
    // The bare acknowledgements come with and without a prior write. The named ones carry either
    // the password just written or an older one, and both run with a session, so a forwarded event
    // would show in Heard.
    const std::vector<TCase> cases = {
        {"bare, after the write", "Qz7pw42", nullptr, false},
        {"bare, nothing written", nullptr, nullptr, false},
        {"naming the password written", "Qz7pw42", "Qz7pw42", true},
        {"naming an earlier password (a late answer)", "Qz7pw42", "S3cret9", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMeterRecordTestPeer::Clear(FList);
        FLog.clear();
        DetectMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Ready);
        TMeterControl mc = Meter(kMeter);
        // The record gets a known password and is put both in the list and in FInit. A change to
        // either record then shows as a difference in its image.
        StringToMeterText(QStringLiteral("111111"), mc.MeterOriginalInfo.MeterPassword);
        TMeterRecordTestPeer::Put(FList, kMeter, mc);
        FInit = mc;
        FMeters.Listening = c.Listened ? QStringList{kMeter} : QStringList{};
        FMeters.Heard.clear();
        const QByteArray listBefore = mctest::MeterControlImage(Meter(kMeter));
        const QByteArray initBefore = mctest::MeterControlImage(FInit);
        // A local handle whose send function reports every byte as sent, so fSendRequest succeeds
        // without a transport. The fixture's own handle is put back at the end of each case.
        TCommHandle handle;
        handle.SetSendDataFunc([](const QString&, const uint8_t*, int ALen) { return ALen; });
        FBLL.SetCommHandle(&handle);
        if (c.Written)
            ASSERT_TRUE(handle.fSendRequest(kMeter, PACKET_WRITE, METER_PASSWORD, 0,
                                            QByteArray(c.Written), QStringLiteral("pw")));
        Dispatch(kMeter,
                 c.Named ? TextFrame(PACKET_EXECUTED, METER_PASSWORD, QString::fromLatin1(c.Named))
                         : NewFrame(PACKET_EXECUTED, METER_PASSWORD));
        EXPECT_EQ(mctest::MeterControlImage(Meter(kMeter)), listBefore);
        EXPECT_EQ(mctest::MeterControlImage(FInit), initBefore);
        EXPECT_TRUE(FMeters.Heard.empty());
        // The purple line names the CommID but no password text.
        EXPECT_TRUE(HasLog(clr::Purple, QStringLiteral("修改CommID[") + kMeter +
                                            QStringLiteral("]仪表密码成功.")));
        // Every log line of the case is searched for both the written text and the named text.
        // This proves that neither password reaches the log in any colour.
        for (const auto& l : FLog) {
            for (const char* secret : {c.Written, c.Named})
                if (secret) EXPECT_FALSE(l.Text.contains(QString::fromLatin1(secret)));
        }
        FBLL.SetCommHandle(&FCommHandle);
    }
}

// The language is fixed before any dispatch, so the logged start-mode name can be rebuilt below
// from the same values.
TEST_F(AckTest, StartNeedsAPayloadOfOneToEighteenBytes) {
    FBLL.SetSystemRunData([] {
        TSystemRunData d;
        d.LanguageID = 2;
        return d;
    }());
    struct TCase {
        uint8_t DataType;
        int Length;
        bool Starts;
    };
    // The edges are 0 and 19 bytes, which are refused, and 1 and 18 bytes, which are accepted, for
    // both an executed acknowledgement and a push.
    const std::vector<TCase> cases = {
        {PACKET_EXECUTED, 0, false}, {PACKET_EXECUTED, 19, false}, {PACKET_EXECUTED, 18, true},
        {PACKET_EXECUTED, 1, true},  {PACKET_PUSH, 0, false},      {PACKET_PUSH, 19, false},
        {PACKET_PUSH, 18, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.DataType) + "/" + std::to_string(c.Length));
        TMeterRecordTestPeer::Clear(FList);
        FLog.clear();
        AddMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Ready);
        FMeters.Listening = {kMeter};
        FMeters.Heard.clear();
        Dispatch(kMeter, BlockFrame(c.DataType, ZOR8_START_REAL_DATA, StartPayload(c.Length)));
        const auto starts = FMeters.Of("pRecordingStarted");
        // Everything the session heard must be a start event, so a refused start raises no other
        // event either.
        EXPECT_EQ(FMeters.Heard.size(), starts.size());
        EXPECT_EQ(Meter(kMeter).AppRunState,
                  c.Starts ? AppRunStates::Acquiring : AppRunStates::Ready);
        EXPECT_EQ(starts.size(), c.Starts ? 1u : 0u);
        // A start logs two navy lines and a refusal logs one.
        EXPECT_EQ(CountLog(clr::Navy, QString()), c.Starts ? 2 : 1);
        // Only the 18-byte payload holds the whole start struct, so only that case is compared
        // with the raised bytes and checked for its file-name line.
        if (c.Starts && c.Length == 18) {
            EXPECT_EQ(starts[0], StartPayload(18));
            EXPECT_EQ(CountLog(clr::Navy, QStringLiteral("[R0001]启动方式[") +
                                              fGetFileCreateTypeName(2, 2) + QStringLiteral("].")),
                      1);
        }
    }
}

// For both frame types, a stop of up to 30 bytes ends the recording and raises one end event. A
// stop of 31 bytes leaves the meter acquiring and raises nothing.
TEST_F(AckTest, StopWithAPayloadUpToThirtyBytesEndsTheRecording) {
    for (uint8_t type : {PACKET_EXECUTED, PACKET_PUSH}) {
        for (int length : {31, 30}) {
            SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(length));
            TMeterRecordTestPeer::Clear(FList);
            AddMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Acquiring);
            FMeters.Listening = {kMeter};
            FMeters.Heard.clear();
            Dispatch(kMeter, BlockFrame(type, ZOR8_STOP_REAL_DATA, StopPayload(length)));
            const bool stopped = length <= 30;
            EXPECT_EQ(Meter(kMeter).AppRunState,
                      stopped ? AppRunStates::Ready : AppRunStates::Acquiring);
            const auto stops = FMeters.Of("pRecordingEnded");
            EXPECT_EQ(FMeters.Heard.size(), stops.size());
            ASSERT_EQ(stops.size(), stopped ? 1u : 0u);
            // Each raised stop is decoded back and must still carry DataNumber 1234.
            for (const QByteArray& stop : stops)
                EXPECT_EQ(Copy(FromBytes<TMeterStopData>(stop).DataNumber), 1234);
        }
    }
}

// REAL_READ_DATA moves Ready to Acquiring, and the cancel moves Acquiring to Ready. A cancel on a
// meter that is already Ready leaves it Ready.
TEST_F(AckTest, LiveDataSwitches) {
    struct TCase {
        uint8_t Cmd;
        int32_t Before;
        int32_t After;
    };
    const std::vector<TCase> cases = {
        {REAL_READ_DATA, AppRunStates::Ready, AppRunStates::Acquiring},
        {CANCEL_REAL_READ_DATA, AppRunStates::Acquiring, AppRunStates::Ready},
        {CANCEL_REAL_READ_DATA, AppRunStates::Ready, AppRunStates::Ready},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Cmd) + "/" + std::to_string(c.Before));
        TMeterRecordTestPeer::Clear(FList);
        AddMeter(kMeter, METER_MODEL_ZOR8, c.Before);
        FMeters.Listening = {kMeter};
        FMeters.Heard.clear();
        Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, c.Cmd, 1));
        EXPECT_EQ(Meter(kMeter).AppRunState, c.After);
        EXPECT_TRUE(FMeters.Heard.empty()) << "the switch is the list record's alone";
    }
}

// The sample-rate acknowledgement stores rate 5 in the run data and sends exactly one follow-up: a
// PARAMETER_INIT write to the same meter with additional byte 0.
TEST_F(AckTest, SampleRateAcknowledgementInitialisesTheParameters) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, SAMPLE_RATE, 5));
    EXPECT_EQ(FBLL.RunData().SampleRateID, 5);
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].CommID, kMeter);
    EXPECT_EQ(FSent[0].DataType, PACKET_WRITE);
    EXPECT_EQ(FSent[0].CmdChar, PARAMETER_INIT);
    EXPECT_EQ(FSent[0].AddDataID, 0);

    // The interval and filter acknowledgements store their values in the run data. No assertion is
    // made on what else they send.
    Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, SAMPLEING_INTERVAL, 7));
    Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, DIGI_EQUALLY_FILTER, 3));
    EXPECT_EQ(FBLL.RunData().SampleInterval, 7);
    EXPECT_EQ(FBLL.RunData().DigiEquallyFilter, 3);
}

// The name a write of the organisation name took reaches the record from the write's chain, as
// the password does: its acknowledgement here is logged and changes no record.
TEST_F(AckTest, TextAcknowledgementsAndAppState) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    const QByteArray before = mctest::MeterControlImage(Meter(kMeter));
    FMeters.Listening = {kMeter};
    Dispatch(kMeter, TextFrame(PACKET_EXECUTED, COMPANY_NAME, QStringLiteral("热流实验室")));
    EXPECT_EQ(mctest::MeterControlImage(Meter(kMeter)), before);
    EXPECT_TRUE(FMeters.Heard.empty());
    EXPECT_TRUE(HasLog(clr::Navy, QStringLiteral("修改公司名称[热流实验室]成功.")));

    FMeters.Listening = {kMeter};
    // The app-state acknowledgement reaches the session as one TAppStateRecord carrying the
    // acknowledged state.
    Dispatch(kMeter, ValueFrame(PACKET_EXECUTED, PUSH_APP_STATE, APP_STATE_CONFIGURING));
    const auto states = FMeters.Pushed<TAppStateRecord>();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(FromBytes<TAppStateRecord>(states[0]).AppState, APP_STATE_CONFIGURING);
}

// No meter is added first. The refusal is logged in maroon under the tag BLLCmdHandleEvent() with
// the command's name, then handed over once with its data type still PACKET_REFUSED.
TEST_F(AckTest, RefusalIsLoggedAndHandedOver) {
    Dispatch(kMeter, ValueFrame(PACKET_REFUSED, METER_PASSWORD, 0));
    bool found = false;
    for (const auto& l : FLog)
        found |= l.Color == clr::Maroon && l.Tag == "BLLCmdHandleEvent()" &&
                 l.Text == QStringLiteral("指令[") + CmdCodeToStr(METER_PASSWORD) +
                               QStringLiteral("]被拒绝执行.");
    EXPECT_TRUE(found);
    ASSERT_EQ(FHandedOver.size(), 1u);
    EXPECT_EQ(FHandedOver[0].DataType, PACKET_REFUSED);
}

// The pushed struct names another model. The record stores the struct byte for byte, yet its own
// MeterModel stays ZOR8.
TEST_F(AckTest, PushedRunStateIsStoredWithoutItsModel) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TZOR8MeterCurrentState s{};
    s.MeterModel = METER_MODEL_MERO;
    s.MeterRunState = METER_RUN_STATE_ACQUIRING;
    s.MeterUTCBiasSeconds = -28800;
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, METER_RUN_STATE, Bytes(s)));
    const TMeterControl m = Meter(kMeter);
    EXPECT_EQ(Bytes(m.ZOR8MeterCurrentState), Bytes(s));
    EXPECT_EQ(m.MeterModel, METER_MODEL_ZOR8);

    // A meter with a session: the session hears it once, as it came.
    FMeters.Listening = {kMeter};
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, METER_RUN_STATE, Bytes(s)));
    EXPECT_EQ(FMeters.Pushed<TZOR8MeterCurrentState>(), std::vector<QByteArray>{Bytes(s)});
    EXPECT_EQ(FMeters.Heard.size(), 1u);
}

// The NaN latitude is checked only in the copy raised to the session: latitude becomes 0 and
// IsValid becomes 0. The record's GPS bytes stay as they were, with or without a session.
TEST_F(AckTest, PushedGPSIsCheckedAndRaisedButNotStored) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    const QByteArray before = Bytes(Meter(kMeter).MeterGPSData);
    TMeterGPSData g{};
    g.IsValid = 1;
    g.LongitudeValue = 121.5f;
    g.LatitudeValue = std::numeric_limits<float>::quiet_NaN();
    FMeters.Listening = {kMeter};
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, CMD_CHAR_GPS_DATA, Bytes(g)));
    const auto raised = FMeters.Pushed<TMeterGPSData>();
    ASSERT_EQ(raised.size(), 1u);
    const auto heard = FromBytes<TMeterGPSData>(raised[0]);
    EXPECT_EQ(Copy(heard.LatitudeValue), 0.0f);
    EXPECT_EQ(heard.IsValid, 0);
    EXPECT_EQ(Bytes(Meter(kMeter).MeterGPSData), before);

    // Without a session nothing keeps it.
    FMeters.Listening.clear();
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, CMD_CHAR_GPS_DATA, Bytes(g)));
    EXPECT_EQ(Bytes(Meter(kMeter).MeterGPSData), before);
}

// Two calibration acknowledgements arrive while the sub-state asks for a default load. The first
// prompts once and clears the sub-state to None, so the second finds no load pending and prompts
// nothing.
TEST_F(AckTest, DefaultCalibrationLoadIsConfirmedOnce) {
    std::vector<QString> prompts;
    TCommonFunc::SetPrompter(
        [&](const QString&, const QString& AText) { prompts.push_back(AText); });
    FBLL.SetSystemRunData([] {
        TSystemRunData d;
        d.LanguageID = 2;
        return d;
    }());
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TMeterControl mc = Meter(kMeter);
    mc.AppSubRunState = AppSubRunStates::LoadDefaultCalibration;
    TMeterRecordTestPeer::Put(FList, kMeter, mc);

    Dispatch(kMeter, BlockFrame(PACKET_EXECUTED, CALIBRATION_DATA, {}));
    Dispatch(kMeter, BlockFrame(PACKET_EXECUTED, CALIBRATION_DATA, {}));
    // The prompter is reset before the assertions, because it captures the local prompts vector by
    // reference and must not outlive it.
    TCommonFunc::SetPrompter(nullptr);
    EXPECT_EQ(prompts, std::vector<QString>{QStringLiteral("Load default calibration data  OK.")});
    EXPECT_EQ(Meter(kMeter).AppSubRunState, AppSubRunStates::None);
    EXPECT_EQ(CountLog(clr::Navy, QStringLiteral("加载缺省校准数据成功.")), 1);
}

TEST_F(AckTest, AliveReplyConfirmsTheLinkInEveryRunMode) {
    struct TCase {
        uint8_t Mode;
        uint8_t Stored;
    };
    // Modes 0, 1 and 2 are stored as received, and 7 is stored as 2. In every case the meter
    // becomes Linked and exactly one METER_RUN_STATE request follows.
    for (const TCase c : {TCase{0, 0}, TCase{1, 1}, TCase{2, 2}, TCase{7, 2}}) {
        SCOPED_TRACE(int(c.Mode));
        TMeterRecordTestPeer::Clear(FList);
        FSent.clear();
        FBLL.SetHostType(uhtZORLab);
        DetectMeter(kMeter, METER_MODEL_UNKNOWN, AppRunStates::Opened);
        Dispatch(kMeter, ValueFrame(PACKET_REPLY, ALIVE, c.Mode));
        EXPECT_EQ(Meter(kMeter).AppRunState, AppRunStates::Linked);
        EXPECT_EQ(Meter(kMeter).ZOR8MeterCurrentState.MeterRunMode, c.Stored);
        EXPECT_EQ(FInit.ZOR8MeterCurrentState.MeterRunMode, c.Stored);
        ASSERT_EQ(FSent.size(), 1u);
        EXPECT_EQ(FSent[0].CmdChar, METER_RUN_STATE);
        EXPECT_TRUE(HasLog(clr::Green,
                           QStringLiteral("收到[") + kMeter + QStringLiteral("]心跳检测回复.")));
    }
}
