// The reply dispatcher: read replies and pushes stored and raised, length rules, hand-over of
// every frame, failures of handlers, and the sensor tables that MERO and KZOR meters send in
// pieces.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../core/metercontrol_testutil.h"
#include "dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "uProtocolDef.h"

using namespace dtest;

namespace {

// The meter that almost every test dispatches for. kOther is a second comm ID; the pieced-table
// tests use it to show that a table begun by one meter cannot be continued by another's piece.
const QString kMeter = QStringLiteral("/dev/hidraw3");
const QString kOther = QStringLiteral("/dev/ttyUSB0");

// One block command: the frame, how its meter's session hears of it, and where the list record
// keeps it.
struct TBlockCase {
    // Label for SCOPED_TRACE, so a failing case names its command.
    std::string Name;
    // Packet type of the frame: reply, push, or the list-piece type used for one SD file-list
    // case.
    uint8_t DataType;
    uint8_t Cmd;
    // The frame's additional byte, passed last to BlockFrame. For SD_BASE_DATA it alone separates
    // the base record (0, 12 bytes) from the space record (1, 8 bytes).
    uint8_t Add;
    // Bytes sent. When fewer than RecordSize, the expected record is the payload followed by zeros
    // up to RecordSize.
    int PayloadLen;
    int RecordSize;
    // Picks out of the hearing what the meter's session received for this block, either records
    // pushed of one type or records raised under one event name.
    std::function<std::vector<QByteArray>(const TMeterHearing&)> Heard;
    std::function<QByteArray(const TMeterControl&)> Stored;  // null: stores nothing
    // Only DigitChannel uses this. Its stored D-in and D-out arrays are compared with the expected
    // bytes from offset 10 on, since the counts and reserve before them are not kept.
    int StoredOffset = 0;  // where the stored bytes lie in the record
    // The model the block reports is the list record's whoever keeps the rest: the dispatcher
    // joins tables by it.
    bool ListsModel = false;
};

// Heard picker for blocks that reach the session as a record of type T. Compare Event, which is
// used for blocks raised under a named event.
template <class T>
std::function<std::vector<QByteArray>(const TMeterHearing&)> Pushed() {
    return [](const TMeterHearing& AMeters) { return AMeters.Pushed<T>(); };
}
// Heard picker for blocks raised under a named event, such as sensor types and live samples,
// rather than pushed as a typed record.
std::function<std::vector<QByteArray>(const TMeterHearing&)> Event(const char* AEvent) {
    return [AEvent](const TMeterHearing& AMeters) { return AMeters.Of(AEvent); };
}

// Every block command in the table goes through the same store-or-hand-to-session test. A null
// Stored means the record must stay byte-for-byte unchanged even when no session listens.
std::vector<TBlockCase> BlockCases() {
    std::vector<TBlockCase> c;
    // Short names keep the table readable: R for read replies, P for pushes.
    const uint8_t R = PACKET_REPLY, P = PACKET_PUSH;
    // The UTC reply stores only four bytes. They are compared with the first four bytes of the
    // payload (offset 0) and read as MeterUTCBiasSeconds.
    c.push_back({"UTC", R, CMD_CHAR_ZOR_UTC_DATA, 0, 55, 55, Pushed<TMeterUTCData>(),
                 [](const TMeterControl& m) {
                     const int32_t bias = m.ZOR8MeterCurrentState.MeterUTCBiasSeconds;
                     return QByteArray(reinterpret_cast<const char*>(&bias), 4);
                 }});
    c.push_back({"Battary", R, CMD_CHAR_GET_BATTARY_LEVEL, 0, 20, 20, Pushed<TMeterBattaryLevel>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterBattary); }});
    c.push_back({"GPS", R, CMD_CHAR_GPS_DATA, 0, 20, 20, Pushed<TMeterGPSData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterGPSData); }});
    c.push_back({"SDBase", R, SD_BASE_DATA, 0, 12, 12, Pushed<TSDBaseData>(), nullptr});
    c.push_back({"SDSpace", R, SD_BASE_DATA, 1, 8, 8, Pushed<TSDGetSpaceResult>(), nullptr});
    // A file list of 100 names takes 8 + 21 * 100 = 2108 bytes. The session must still receive the
    // whole sizeof record, zero-filled after the payload.
    c.push_back({"SDFileList", R, SD_GET_FILE_LIST, 0, 8 + 21 * 100,
                 int(sizeof(TSDFileNameListSumData)), Pushed<TSDFileNameListSumData>(), nullptr});
    // A list piece of 3 names takes 8 + 63 = 71 bytes. It is still heard as a full
    // TSDFileNameListSumData padded with zeros.
    c.push_back({"SDFileListPiece", PACKET_LIST_PIECE, SD_GET_FILE_LIST, 0, 8 + 21 * 3,
                 int(sizeof(TSDFileNameListSumData)), Pushed<TSDFileNameListSumData>(), nullptr});
    c.push_back(
        {"SDFileHead", R, SD_GET_FILE_HEAD, 0, 535, 535, Pushed<TSDFileHeadDataResult>(), nullptr});
    c.push_back({"SDFileData", R, SD_GET_FILE_DATA, 0, 1047, 1047, Pushed<TSDFileRealDataResult>(),
                 nullptr});
    c.push_back({"CommChannel", R, FACTORY_COMM_CHANNEL_DATA, 0, 50, 50,
                 Pushed<TCommChannelFactoryData>(),
                 [](const TMeterControl& m) { return Bytes(m.CommChannelFactoryData); }});
    c.push_back({"OriginalInfo", R, ZOR_8_METER_ORIGINAL_INFO_DATA, 0, 60, 60,
                 Pushed<TMeterOriginalInfo>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterOriginalInfo); }});
    c.push_back({"FactoryData", R, ZOR_8_FACTORY_DATA, 0, 100, 100, Pushed<TZOR8FactoryData>(),
                 [](const TMeterControl& m) { return Bytes(m.ZOR8FactoryData); }});
    c.push_back({"FactoryChannel", R, ZOR_8_FACTORY_CHANNEL_DATA, 0, 240, 240,
                 Pushed<TZOR8ArrayChannelFactoryData>(),
                 [](const TMeterControl& m) { return Bytes(m.ZOR8ArrayChannelFactoryData); }});
    c.push_back({"DigitChannel", R, CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA, 0, 50, 50,
                 Pushed<TMERODIOChannelFactoryData>(),
                 [](const TMeterControl& m) {
                     // The two counts and the reserve are not kept.
                     return Bytes(m.MEROArrayDInChannelFactoryData) +
                            Bytes(m.MEROArrayDOutChannelFactoryData);
                 },
                 10});
    c.push_back({"AddToReply", R, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, 0, 2216, 2216,
                 Pushed<TAddToMeterReturnData>(), nullptr});
    c.push_back(
        {"MEROOnce", R, CMD_CHAR_MERO_ONECE_REAL_DATA, 0, 55, 55, Pushed<TOnceSample>(), nullptr});
    // RunState is heard as TMeterStateRead, while the pushed state at PushRunState is heard as
    // TZOR8MeterCurrentState. Only the read reply sets ListsModel, so its model reaches the list
    // record even when a session keeps the rest.
    c.push_back({"RunState", R, METER_RUN_STATE, 0, 50, 50, Pushed<TMeterStateRead>(),
                 [](const TMeterControl& m) { return Bytes(m.ZOR8MeterCurrentState); }, 0, true});
    c.push_back({"ExtFunc", R, EXT_FUNC_CONFIG_DATA, 0, 271, 271, Pushed<TExtFuncConfigData>(),
                 [](const TMeterControl& m) { return Bytes(m.ExtFuncConfigData); }});
    c.push_back({"Display", R, METER_DISPLAY_CONFIG_DATA, 0, 72, 72,
                 Pushed<TMeterDisplayConfigData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterDisplayConfigData); }});
    c.push_back({"UnitClass", R, METER_SENSOR_UNIT_CLASS_DATA, 0, 510, 510,
                 Pushed<TSensorUnitClassSumData>(),
                 [](const TMeterControl& m) { return Bytes(m.SensorUnitClassSumData); }});
    // Sensor types arrive at the session as the pSensorTypesRead event, not as a typed push.
    c.push_back({"SensorType", R, METER_SENSOR_TYPE_DATA, 0, 1010, 1010, Event("pSensorTypesRead"),
                 [](const TMeterControl& m) { return Bytes(m.SensorTypeSumData); }});
    c.push_back({"RunParam", R, CMD_CHAR_METER_RUN_PARAM_DATA, 0, 50, 50,
                 Pushed<TMeterRunParamDefData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterRunParamDefData); }});
    c.push_back({"CommParam", R, CMD_CHAR_METER_COMM_PARAM_DATA, 0, 200, 200,
                 Pushed<TMeterCommParamData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterCommParamData); }});
    c.push_back({"Formula", R, CMD_CHAR_METER_CAL_FORMULA_DATA, 0, 200, 200,
                 Pushed<TCalculationFormulaData>(),
                 [](const TMeterControl& m) { return Bytes(m.CalculationFormulaData); }});
    c.push_back({"ModelLibZOR8", R, METER_SENSOR_LIB_DATA, 0, 3510, 3510,
                 Pushed<TSensorModelLibSumData>(),
                 [](const TMeterControl& m) { return Bytes(m.SensorModelLibSumData); }});
    c.push_back({"CalParamZOR8", R, ZOR_8_SENSOR_CAL_PARAM_DATA, 0, 810, 810,
                 Pushed<TSensorCalParamSum>(),
                 [](const TMeterControl& m) { return Bytes(m.SensorCalParamSum); }});
    // Pushes
    c.push_back({"PushExtFunc", P, EXT_FUNC_CONFIG_DATA, 0, 271, 271, Pushed<TExtFuncConfigData>(),
                 [](const TMeterControl& m) { return Bytes(m.ExtFuncConfigData); }});
    c.push_back({"PushDisplay", P, METER_DISPLAY_CONFIG_DATA, 0, 72, 72,
                 Pushed<TMeterDisplayConfigData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterDisplayConfigData); }});
    c.push_back({"PushSensorType", P, METER_SENSOR_TYPE_DATA, 0, 1010, 1010,
                 Event("pSensorTypesRead"),
                 [](const TMeterControl& m) { return Bytes(m.SensorTypeSumData); }});
    c.push_back({"PushRunParam", P, CMD_CHAR_METER_RUN_PARAM_DATA, 0, 50, 50,
                 Pushed<TMeterRunParamDefData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterRunParamDefData); }});
    c.push_back({"PushCommParam", P, CMD_CHAR_METER_COMM_PARAM_DATA, 0, 200, 200,
                 Pushed<TMeterCommParamData>(),
                 [](const TMeterControl& m) { return Bytes(m.MeterCommParamData); }});
    c.push_back({"PushFormula", P, CMD_CHAR_METER_CAL_FORMULA_DATA, 0, 200, 200,
                 Pushed<TCalculationFormulaData>(),
                 [](const TMeterControl& m) { return Bytes(m.CalculationFormulaData); }});
    c.push_back({"PushRunState", P, METER_RUN_STATE, 0, 50, 50, Pushed<TZOR8MeterCurrentState>(),
                 [](const TMeterControl& m) { return Bytes(m.ZOR8MeterCurrentState); }});
    // Relation IDs and live samples are pushes that touch no field of the list record.
    c.push_back({"PushRelationID", P, CMD_CHAR_RW_RELATION_ID, 0, 61, 61,
                 Pushed<TRetDaqRelationID>(), nullptr});
    c.push_back(
        {"PushLiveSample", P, ZOR8_PUSH_REAL_DATA, 0, 55, 55, Event("pSampleArrived"), nullptr});
    return c;
}

class DispatchTest : public TBLLFixture {};

}  // namespace

// A block of a meter without a session (its initial reads) is stored by the business logic;
// one of a meter with a session reaches that session once, and only the session keeps it: the
// business logic leaves the listed record alone.
TEST_F(DispatchTest, EachBlockIsStoredOrHandedToTheMetersSessionOnce) {
    // Each block is run twice, without and then with a session, on a freshly cleared list, so
    // nothing stored by one round can satisfy the next.
    for (const TBlockCase& c : BlockCases()) {
        SCOPED_TRACE(c.Name);
        const QByteArray payload = Pattern(c.PayloadLen, uint8_t(c.Cmd));
        QByteArray expected = payload;
        // The record's tail past the payload is expected to be zeros. For UTC, 55 payload bytes
        // fill a 55-byte record, so nothing is appended.
        expected.append(QByteArray(c.RecordSize - c.PayloadLen, '\0'));
        for (const bool session : {false, true}) {
            SCOPED_TRACE(session ? "with a session" : "without a session");
            TMeterRecordTestPeer::Clear(FList);
            AddMeter(kMeter, METER_MODEL_ZOR8);
            FMeters.Heard.clear();
            // Listening decides whether the meter counts as having a session.
            FMeters.Listening = session ? QStringList{kMeter} : QStringList{};
            // Image of the whole record before dispatch. The stored-nothing and session branches
            // compare against it.
            const QByteArray before = mctest::MeterControlImage(Meter(kMeter));
            // The hand-over count is taken per round, because every frame must add exactly one,
            // whatever happens to the record.
            const size_t handed = FHandedOver.size();
            Dispatch(kMeter, BlockFrame(c.DataType, c.Cmd, payload, c.Add));

            if (session) {
                // The session hears the padded record exactly once, and nothing else is raised for
                // it.
                EXPECT_EQ(c.Heard(FMeters), std::vector<QByteArray>{expected});
                EXPECT_EQ(FMeters.Heard.size(), 1u);
            } else {
                EXPECT_TRUE(FMeters.Heard.empty());
            }
            // Only without a session does the business logic write into the list record, at
            // StoredOffset.
            if (c.Stored && !session) {
                const QByteArray stored = c.Stored(Meter(kMeter));
                EXPECT_EQ(stored, expected.mid(c.StoredOffset, stored.size()));
            } else {
                TMeterControl after = Meter(kMeter);
                // A session-kept state reply still writes its model into the list record. The
                // model is checked, then reset to ZOR8, so that the rest of the image must match
                // before.
                if (c.ListsModel) {
                    EXPECT_EQ(after.MeterModel,
                              FromBytes<TZOR8MeterCurrentState>(expected).MeterModel);
                    after.MeterModel = METER_MODEL_ZOR8;
                }
                EXPECT_EQ(mctest::MeterControlImage(after), before);
            }
            EXPECT_EQ(FHandedOver.size(), handed + 1);
            // No red line for any well-formed block of the table.
            EXPECT_EQ(CountLog(clr::Red, QString()), 0);
        }
    }
}

TEST_F(DispatchTest, LongerPayloadsAreCutToTheirRecord) {
    struct TCase {
        const char* Name;
        uint8_t Cmd;
        int PayloadLen;
        int RecordSize;
        std::function<QByteArray(const TMeterControl&)> Stored;
    };
    // Each payload is longer than its record. For example, 300 display bytes must leave exactly
    // the first 72 in the record, and 60 state bytes the first 50.
    const std::vector<TCase> cases = {
        {"RunState", METER_RUN_STATE, 60, 50,
         [](const TMeterControl& m) { return Bytes(m.ZOR8MeterCurrentState); }},
        {"Battary", CMD_CHAR_GET_BATTARY_LEVEL, 25, 20,
         [](const TMeterControl& m) { return Bytes(m.MeterBattary); }},
        {"CommChannel", FACTORY_COMM_CHANNEL_DATA, 60, 50,
         [](const TMeterControl& m) { return Bytes(m.CommChannelFactoryData); }},
        {"Display", METER_DISPLAY_CONFIG_DATA, 300, 72,
         [](const TMeterControl& m) { return Bytes(m.MeterDisplayConfigData); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMeterRecordTestPeer::Clear(FList);
        AddMeter(kMeter, METER_MODEL_ZOR8);
        const QByteArray payload = Pattern(c.PayloadLen, c.Cmd);
        Dispatch(kMeter, BlockFrame(PACKET_REPLY, c.Cmd, payload));
        EXPECT_EQ(c.Stored(Meter(kMeter)), payload.left(c.RecordSize));
    }

    // With a session the cut applies too: 60 UTC bytes reach the session as a 55-byte record.
    FMeters.Listening << kMeter;
    const QByteArray payload = Pattern(60, 9);
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, CMD_CHAR_ZOR_UTC_DATA, payload));
    EXPECT_EQ(FMeters.Pushed<TMeterUTCData>(), std::vector<QByteArray>{payload.left(55)});
}

TEST_F(DispatchTest, ShortPayloadLeavesTheRestOfTheRecordZero) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    TMeterControl mc = Meter(kMeter);
    // OrgName is filled with 'x' first. An empty name afterwards shows that the short reply zeroed
    // the old bytes instead of leaving them behind its 10 bytes.
    std::memset(mc.ZOR8MeterCurrentState.OrgName, 'x', sizeof mc.ZOR8MeterCurrentState.OrgName);
    TMeterRecordTestPeer::Put(FList, kMeter, mc);

    const QByteArray payload = Pattern(10, 3);
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, METER_RUN_STATE, payload));
    const TMeterControl after = Meter(kMeter);
    // 10 payload bytes plus 40 zeros make up the 50-byte state record.
    EXPECT_EQ(Bytes(after.ZOR8MeterCurrentState), payload + QByteArray(40, '\0'));
    EXPECT_TRUE(MeterTextToString(after.ZOR8MeterCurrentState.OrgName).isEmpty());
    // The reply's model is stored as the meter's model.
    EXPECT_EQ(after.MeterModel, uint8_t(payload[0]));
}

TEST_F(DispatchTest, TablesLongerThanTheirLimitAreIgnored) {
    struct TCase {
        const char* Name;
        uint8_t Cmd;
        uint8_t Add;
        int Limit;
        bool Chain;
    };
    // Limits in bytes. One byte more (extra 1) must be ignored entirely; exactly the limit (extra
    // 0) is accepted.
    const std::vector<TCase> cases = {
        {"Templets", ZOR_8_SENSOR_TEMPLET_DATA, 0, 1060, true},
        {"ModelLib", METER_SENSOR_LIB_DATA, 0, 3510, true},
        {"CalParams", ZOR_8_SENSOR_CAL_PARAM_DATA, 0, 810, true},
        {"SDBase", SD_BASE_DATA, 0, 12, false},
        {"SDSpace", SD_BASE_DATA, 1, 8, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (int extra : {1, 0}) {
            for (const bool session : {false, true}) {
                SCOPED_TRACE(std::to_string(extra) + (session ? " session" : ""));
                TMeterRecordTestPeer::Clear(FList);
                // The meter is set up through DetectMeter with this command. Only the three sensor
                // tables, marked Chain, then move the read chain on when accepted.
                DetectMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Linked, c.Cmd);
                FInit.MeterSoftVersion = 300;
                // The record with version 300 is put into the list as well, so the listed and
                // detection records start alike and both can be compared afterwards.
                TMeterRecordTestPeer::Put(FList, kMeter, FInit);
                FMeters.Listening = session ? QStringList{kMeter} : QStringList{};
                FMeters.Heard.clear();
                const QByteArray before = mctest::MeterControlImage(Meter(kMeter));
                const QByteArray detected = mctest::MeterControlImage(FInit);
                FSent.clear();
                // Pattern(limit + extra, 5): for ModelLib, 3511 bytes are ignored and 3510
                // accepted.
                Dispatch(kMeter,
                         BlockFrame(PACKET_REPLY, c.Cmd, Pattern(c.Limit + extra, 5), c.Add));
                if (extra) {
                    // An oversized table is dropped before anything else. No session hears it,
                    // neither record changes, and no request goes out.
                    EXPECT_TRUE(FMeters.Heard.empty());
                    EXPECT_EQ(mctest::MeterControlImage(Meter(kMeter)), before);
                    EXPECT_EQ(mctest::MeterControlImage(FInit), detected);
                    EXPECT_TRUE(FSent.empty()) << "no step of the read chain";
                } else {
                    EXPECT_EQ(FMeters.Heard.size(), session ? 1u : 0u);
                    // At the limit, a request follows only for chain tables. SD records are
                    // accepted without sending anything.
                    EXPECT_EQ(FSent.empty(), !c.Chain);
                }
            }
        }
    }
}

TEST_F(DispatchTest, UnknownPacketTypeIsLoggedAndHandedOver) {
    // 0x15 is 21 in decimal, which is how the log line shows the unknown type. The frame is still
    // handed over with its type and comm ID unchanged.
    Dispatch(kMeter, BlockFrame(0x15, METER_RUN_STATE, Pattern(50)));
    EXPECT_TRUE(HasLog(clr::Red, QStringLiteral("无效的指令类型[21].")));
    ASSERT_EQ(FHandedOver.size(), 1u);
    EXPECT_EQ(FHandedOver[0].DataType, 0x15);
    EXPECT_EQ(FHandedOver[0].CommID, kMeter);
}

TEST_F(DispatchTest, CodesWithoutACaseAreLoggedAndHandedOver) {
    struct TCase {
        uint8_t DataType;
        uint8_t Cmd;
        TColor Color;
        const char* Prefix;
    };
    // The log colour depends on the packet type. A command without a case is red for replies,
    // confirmations and pushes, and maroon for execution results.
    const std::vector<TCase> cases = {
        {PACKET_REPLY, METER_APPFILE_FORMAT, clr::Red, "未能被程序处理的读取返回指令["},
        {PACKET_ACCEPTED, METER_RUN_STATE, clr::Red, "未能被程序处理的确认指令["},
        {PACKET_EXECUTED, ALIVE, clr::Maroon, "未能被程序处理的执行结果指令["},
        {PACKET_PUSH, SD_GET_FILE_HEAD, clr::Red, "未能被程序处理的主动上传数据指令["},
    };
    for (const TCase& c : cases) {
        FLog.clear();
        FHandedOver.clear();
        Dispatch(kMeter, BlockFrame(c.DataType, c.Cmd, Pattern(4)));
        // Each line is the type's prefix followed by the command's name from CmdCodeToStr.
        EXPECT_TRUE(HasLog(c.Color, QString::fromUtf8(c.Prefix) + CmdCodeToStr(c.Cmd) + "]."))
            << int(c.DataType) << "/" << int(c.Cmd);
        EXPECT_EQ(FHandedOver.size(), 1u);
    }
}

TEST_F(DispatchTest, WithoutReplyPointerEveryFrameEndsWithTheRedLine) {
    // With no reply pointer, every frame still gets dispatched but ends in the red
    // FOnCmdHandleEvent line.
    FBLL.FOnCmdHandleEvent = nullptr;
    AddMeter(kMeter, METER_MODEL_ZOR8);
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, Pattern(55)));
    // An unknown type with an empty payload also reaches that line, so two frames give two lines.
    Dispatch(kMeter, BlockFrame(0x17, 0x01, {}));
    EXPECT_EQ(CountLog(clr::Red, QStringLiteral("FOnCmdHandleEvent无效-->?????")), 2);
    ASSERT_FALSE(FLog.empty());
    // The red line is the frame's last log entry, written after any other line the frame produced.
    EXPECT_EQ(FLog.back().Text, QStringLiteral("FOnCmdHandleEvent无效-->?????"));
}

TEST_F(DispatchTest, FailingHandlersNeverStopTheHandOver) {
    AddMeter(kMeter, METER_MODEL_ZOR8);
    // A session that fails as it takes what its meter sent.
    FMeters.Listening << kMeter;
    // The session throws on every event it hears. Pushed records throw a std::runtime_error, live
    // samples another, and anything else throws a plain int.
    FMeters.OnHeard = [](const TMeterHeard& AHeard) {
        if (AHeard.Event == QLatin1String("pRecordPushed")) throw std::runtime_error("boom");
        if (AHeard.Event == QLatin1String("pSampleArrived")) throw std::runtime_error("bang");
        throw 42;
    };
    // Inside a block's guard: purple line; the block had reached the session.
    const QByteArray battary = Pattern(20, 4);
    // The battery reply is handled inside its own guard. The error becomes a purple line with the
    // message, yet the record was already delivered and the frame is still handed over.
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL, battary));
    EXPECT_TRUE(HasLog(clr::Purple, QStringLiteral("电池电量数据处理错误.e.msg=boom")));
    EXPECT_EQ(FMeters.Pushed<TMeterBattaryLevel>(), std::vector<QByteArray>{battary});
    EXPECT_EQ(FHandedOver.size(), 1u);

    // Outside a guard: red line for the whole frame, which still reaches the reply pointer.
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, Pattern(55)));
    EXPECT_TRUE(HasLog(clr::Red, QStringLiteral("拆分[") + CmdCodeToStr(ZOR8_PUSH_REAL_DATA) +
                                     QStringLiteral("]消息错误:bang")));
    EXPECT_EQ(FHandedOver.size(), 2u);

    // A non-std exception (the int 42) thrown for the stop push is caught as well: the hand-over
    // count reaches 3.
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR8_STOP_REAL_DATA, Pattern(30)));
    EXPECT_EQ(FHandedOver.size(), 3u);
    FMeters.OnHeard = nullptr;

    // The reply pointer itself failing is caught and named as such.
    FBLL.FOnCmdHandleEvent = [](auto&, auto&) { throw std::runtime_error("dialog"); };
    EXPECT_NO_THROW(Dispatch(kMeter, BlockFrame(PACKET_REFUSED, METER_PASSWORD, {})));
    bool found = false;
    for (const auto& l : FLog)
        found |= l.Color == clr::Red && l.Tag == "BLLCmdHandleEvent.OnCmdHandleEvent" &&
                 l.Text.endsWith(QStringLiteral("消息错误:dialog"));
    EXPECT_TRUE(found);
}

TEST_F(DispatchTest, LiveSampleIsRaisedWithoutStoringOrLogging) {
    // The meter is acquiring. A live sample must go only to the session, leaving the list record
    // unchanged and the log empty at the default debug level.
    AddMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Acquiring);
    const QByteArray before = mctest::MeterControlImage(Meter(kMeter));
    FMeters.Listening << kMeter;
    const QByteArray payload = Pattern(55, 11);
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, payload));
    ASSERT_EQ(FMeters.Heard.size(), 1u);
    EXPECT_EQ(FMeters.Heard[0].Event, QStringLiteral("pSampleArrived"));
    EXPECT_EQ(FMeters.Heard[0].Record, payload);
    EXPECT_EQ(FMeters.Heard[0].CommID, kMeter);
    EXPECT_EQ(mctest::MeterControlImage(Meter(kMeter)), before);
    EXPECT_TRUE(FLog.empty());

    // At debug level 2 the same sample also writes a purple line naming the comm ID.
    gSystemRunData.DebugLevel = 2;
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, payload));
    EXPECT_TRUE(HasLog(clr::Purple, QStringLiteral("收到CommID[") + kMeter +
                                        QStringLiteral("]ZOR8实时采集数据.")));
}

TEST_F(DispatchTest, ShortLiveSampleGivesOnlyTheItemsItCarries) {
    AddMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Acquiring);
    FMeters.Listening << kMeter;
    // The ambient temperature first, then channels 1..8, as the meter sends a full group.
    TZOR8SendRealData full{};
    full.GroupData.GroupDataLength = 55;
    full.GroupData.TimeStamp = 1765600000;
    full.GroupData.SampleIndex = 77;
    full.GroupData.AcquiredData[0] = {0, 21.5f};
    for (uint8_t ch = 1; ch <= 8; ++ch) full.GroupData.AcquiredData[ch] = {ch, ch * 10.0f};
    struct {
        int bytes;
        size_t items;  // 0 with no event: the sample's index did not arrive
        bool raised;
    } const cases[] = {{55, 9, true}, {50, 8, true}, {10, 0, true}, {6, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FMeters.Heard.clear();
        FLog.clear();
        Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, Bytes(full).left(c.bytes)));
        const std::vector<QByteArray> samples = FMeters.Of("pSampleArrived");
        ASSERT_EQ(samples.size(), c.raised ? 1u : 0u);
        if (!c.raised) {
            EXPECT_EQ(CountLog(clr::Maroon, QString()), 1);
            continue;
        }
        // The raised record is decoded as the session would decode it. Its item count must reflect
        // only the bytes sent, not the zeros behind them.
        const TZOR8GroupValues v =
            fDecodeZOR8Group(FromBytes<TZOR8SendRealData>(samples[0]).GroupData);
        EXPECT_EQ(Copy(v.SampleIndex), 77u);
        EXPECT_EQ(v.ItemCount, c.items);
        EXPECT_EQ(v.HasAT, c.items > 0);
        if (v.HasAT) {
            EXPECT_EQ(v.ATValue, 21.5f);  // not the 0.0 of the zeros behind the payload
        }
        // Channel 8 (HasChannel[7]) is present only in the 55-byte sample. At 50 bytes its 5 bytes
        // are cut off.
        EXPECT_EQ(v.HasChannel[7], c.items == 9);
    }
}

TEST_F(DispatchTest, FramesFromTheReaderReachTheDispatcher) {
    AddMeter(kMeter, METER_MODEL_ZOR8, AppRunStates::Acquiring);
    FMeters.Listening << kMeter;
    const QByteArray payload = Pattern(55, 2);
    const QByteArray frame = fBuildFrame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, payload.constData(),
                                         size_t(payload.size()));
    // Two frames in one receive call. The reader must split them at the boundary, giving two
    // samples and two hand-overs, with the second payload intact.
    const QByteArray twice = frame + frame;
    FCommHandle.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(twice.constData()),
                                         int(twice.size()), kMeter);
    const std::vector<QByteArray> samples = FMeters.Of("pSampleArrived");
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[1], payload);
    EXPECT_EQ(FHandedOver.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Sensor tables in pieces

namespace {

TSensorCalParam CalParam(int ANumber) {
    // Each number gives a distinct model ID, name letter and first value, so a joined table can be
    // checked entry by entry.
    TSensorCalParam p{};
    p.SensorModelID = uint16_t(1000 + ANumber);
    p.ParamName[0] = char('A' + ANumber % 26);
    p.ParamValues[0] = float(ANumber);
    return p;
}

// A piece of the parameter sets: the table's head with entries [AIndex, AIndex + ANumber).
QByteArray CalParamPiece(int ATotal, int AIndex, int ANumber) {
    TSensorCalParamSum s{};
    s.ParamNumber = uint8_t(ATotal);
    s.DataIndex = uint8_t(AIndex);
    s.DataNumber = uint8_t(ANumber);
    for (int k = 0; k < ANumber && k < 20; ++k) s.CalParams[size_t(k)] = CalParam(AIndex + k);
    return Bytes(s).left(10 + 40 * std::min(ANumber, 20));
}

// Model IDs from 2000 on mark each entry's place in a joined library.
TSensorModelLibData LibModel(int ANumber) {
    TSensorModelLibData m{};
    m.ModelID = uint16_t(2000 + ANumber);
    m.SensorTypeID = 2;
    return m;
}

// 35 bytes per entry after the 10-byte head, capped at SENSOR_MODEL_LIB_MAX_NUM. For example,
// ModelLibPiece(70, 40, 30) is 10 + 1050 = 1060 bytes with IDs 2040 to 2069.
QByteArray ModelLibPiece(int ATotal, int AIndex, int ANumber) {
    TSensorModelLibSumData s{};
    s.ModelLibNum = uint16_t(ATotal);
    s.DataIndex = uint8_t(AIndex);
    s.DataNumber = uint8_t(ANumber);
    const int n = std::min(ANumber, int(SENSOR_MODEL_LIB_MAX_NUM));
    for (int k = 0; k < n; ++k) s.SensorModelData[size_t(k)] = LibModel(AIndex + k);
    return Bytes(s).left(10 + 35 * n);
}

// 50 bytes per entry. Templet IDs start at 1 and model IDs at 300, both following the entry's
// index in the table.
QByteArray TempletPiece(int ATotal, int AIndex, int ANumber) {
    TZOR8ArraySensorTempletSumData s{};
    s.ValidTempletNum = uint16_t(ATotal);
    s.DataIndex = uint8_t(AIndex);
    s.DataNumber = uint8_t(ANumber);
    const int n = std::min(ANumber, int(SENSOR_TEMPLET_MAX_NUM));
    for (int k = 0; k < n; ++k) {
        auto& t = s.TempletData[size_t(k)];
        t.SensorTempletID = uint8_t(AIndex + k + 1);
        t.SensorModelID = uint16_t(300 + AIndex + k);
        t.Coefficient = 1.0f;
    }
    return Bytes(s).left(10 + 50 * n);
}

// One sensor table that MERO and KZOR meters send in pieces.
struct TPiecedTableCase {
    const char* Name;
    uint8_t Cmd;
    // Entries the table's record can hold. The pieced tests send capacity - 1 entries so that the
    // table is nearly full.
    int Capacity;    // entries
    int RecordSize;  // bytes of the whole table
    // The count is 2 bytes wide for templets and the library (uint16) and 1 byte wide for
    // parameter sets (uint8), so only that many head bytes are compared.
    int CountBytes;  // width of the count at the head of the table
    // Only templets are pushable. Pushed pieces must be joined without any request being sent.
    bool Pushable;   // the meter also pushes it, and a pushed piece asks for nothing
    QByteArray (*Piece)(int ATotal, int AIndex, int ANumber);
    // The tables of this kind its meter's session heard.
    std::function<std::vector<QByteArray>(const TMeterHearing&)> Heard;
    // Reads the table's bytes out of the list record, to compare before and after.
    QByteArray (*Stored)(const TMeterControl&);
};

// The three tables that MERO and KZOR meters send in pieces, each with its own piece builder,
// heard picker and record field.
std::vector<TPiecedTableCase> PiecedTables() {
    return {
        {"Templets", ZOR_8_SENSOR_TEMPLET_DATA, int(SENSOR_TEMPLET_MAX_NUM),
         int(sizeof(TZOR8ArraySensorTempletSumData)), 2, true, TempletPiece,
         Event("pSensorTempletRead"),
         [](const TMeterControl& m) { return Bytes(m.ZOR8ArraySensorTempletData); }},
        {"ModelLib", METER_SENSOR_LIB_DATA, int(SENSOR_MODEL_LIB_MAX_NUM),
         int(sizeof(TSensorModelLibSumData)), 2, false, ModelLibPiece,
         Pushed<TSensorModelLibSumData>(),
         [](const TMeterControl& m) { return Bytes(m.SensorModelLibSumData); }},
        {"CalParams", ZOR_8_SENSOR_CAL_PARAM_DATA, int(SENSOR_CAL_PARAM_MAX_NUM),
         int(sizeof(TSensorCalParamSum)), 1, false, CalParamPiece, Pushed<TSensorCalParamSum>(),
         [](const TMeterControl& m) { return Bytes(m.SensorCalParamSum); }},
    };
}

// Entry bytes of a table of ATotal entries, as its pieces carry them.
QByteArray Entries(const TPiecedTableCase& ATable, int ATotal) {
    // The whole table built as one piece, minus its 10-byte head. These are the entry bytes a
    // correctly joined table must hold from offset 10.
    return ATable.Piece(ATotal, 0, ATotal).mid(10);
}

}  // namespace

// 20 parameter sets come in pieces of 8, 8 and 4. Each piece but the last triggers a read of the
// next one, whose AddDataID is the next index: 8, then 16.
TEST_F(DispatchTest, ParameterSetsInThreePiecesAreJoinedThenTheChainGoesOn) {
    DetectMeter(kMeter, METER_MODEL_MERO, AppRunStates::Linked, ZOR_8_SENSOR_CAL_PARAM_DATA);
    FInit.MeterSoftVersion = 300;
    TMeterRecordTestPeer::Put(FList, kMeter, FInit);
    const QByteArray before = Bytes(Meter(kMeter).SensorCalParamSum);

    Dispatch(kMeter,
             BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamPiece(20, 0, 8)));
    Dispatch(kMeter,
             BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamPiece(20, 8, 8)));
    ASSERT_EQ(FSent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(FSent[i].DataType, PACKET_READ);
        EXPECT_EQ(FSent[i].CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
        EXPECT_EQ(FSent[i].AddDataID, uint8_t(8 * (i + 1)));
        EXPECT_EQ(FSent[i].CommID, kMeter);
    }
    // Until the last piece arrives, the stored table keeps its old bytes.
    EXPECT_EQ(Bytes(Meter(kMeter).SensorCalParamSum), before) << "nothing before the last piece";

    Dispatch(kMeter,
             BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamPiece(20, 16, 4)));
    const QByteArray stored = Bytes(Meter(kMeter).SensorCalParamSum);
    const auto table = FromBytes<TSensorCalParamSum>(stored);
    EXPECT_EQ(table.ParamNumber, 20);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(Bytes(table.CalParams[size_t(k)]), Bytes(CalParam(k))) << k;
    // The joined table is written to the detection record as well as the list record.
    EXPECT_EQ(Bytes(FInit.SensorCalParamSum), stored) << "the detection record too";
    // The chain's next request, once, and no further piece.
    ASSERT_EQ(FSent.size(), 3u);
    EXPECT_NE(FSent[2].CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
}

TEST_F(DispatchTest, AFirstPieceHoldingTheWholeTableCompletesAtOnce) {
    DetectMeter(kMeter, METER_MODEL_KZOR, AppRunStates::Linked, METER_SENSOR_LIB_DATA);
    // 5 of 5 entries in the first piece complete the table at once. No further piece is requested,
    // and only the chain's next command goes out.
    const QByteArray whole = ModelLibPiece(5, 0, 5);
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, METER_SENSOR_LIB_DATA, whole));
    EXPECT_EQ(Bytes(Meter(kMeter).SensorModelLibSumData).left(whole.size()), whole);
    EXPECT_TRUE(SentOf(METER_SENSOR_LIB_DATA).empty());
    EXPECT_EQ(FSent.size(), 1u) << "only the chain's next request";
}

TEST_F(DispatchTest, ModelLibraryInTwoPiecesFromAKZOR) {
    AddMeter(kMeter, METER_MODEL_KZOR);
    FMeters.Listening << kMeter;
    // 70 library entries in two pieces: 40 first, then a request at index 40, then the remaining
    // 30.
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, METER_SENSOR_LIB_DATA, ModelLibPiece(70, 0, 40)));
    ASSERT_EQ(SentOf(METER_SENSOR_LIB_DATA).size(), 1u);
    EXPECT_EQ(SentOf(METER_SENSOR_LIB_DATA)[0].AddDataID, 40);
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, METER_SENSOR_LIB_DATA, ModelLibPiece(70, 40, 30)));
    const auto libs = FMeters.Pushed<TSensorModelLibSumData>();
    ASSERT_EQ(libs.size(), 1u);
    const auto lib = FromBytes<TSensorModelLibSumData>(libs[0]);
    EXPECT_EQ(Copy(lib.ModelLibNum), 70);
    for (int k = 0; k < 70; ++k) EXPECT_EQ(Copy(lib.SensorModelData[size_t(k)].ModelID), 2000 + k);
    // Entry 70 stays zero, so nothing past the 70 joined entries was filled in.
    EXPECT_EQ(Copy(lib.SensorModelData[70].ModelID), 0);
}

TEST_F(DispatchTest, PushedTempletPiecesAreJoinedWithoutRequests) {
    AddMeter(kMeter, METER_MODEL_MERO);
    // Pushed templets, 7 then 5 of 12. They are joined and stored with no request sent, since no
    // session listens.
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR_8_SENSOR_TEMPLET_DATA, TempletPiece(12, 0, 7)));
    Dispatch(kMeter, BlockFrame(PACKET_PUSH, ZOR_8_SENSOR_TEMPLET_DATA, TempletPiece(12, 7, 5)));
    EXPECT_TRUE(FSent.empty());
    const auto table = Meter(kMeter).ZOR8ArraySensorTempletData;
    EXPECT_EQ(Copy(table.ValidTempletNum), 12);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(Copy(table.TempletData[size_t(k)].SensorModelID), 300 + k);
}

TEST_F(DispatchTest, PiecesThatCannotBeJoinedAreRefusedAndNeverAskedAgain) {
    struct TPiece {
        QString CommID;
        int Total, Index, Number;
    };
    struct TCase {
        const char* Name;
        std::vector<TPiece> Pieces;
        // Requests for further pieces sent while the case runs. Each is a piece that was accepted
        // and asked for its successor before the refusal.
        int Requests;  // requests of a further piece, all pieces together
    };
    const std::vector<TCase> cases = {
        {"count 0", {{kMeter, 20, 0, 0}}, 0},
        {"next piece carries nothing", {{kMeter, 20, 0, 8}, {kMeter, 20, 8, 0}}, 1},
        {"same piece again", {{kMeter, 20, 0, 8}, {kMeter, 20, 8, 8}, {kMeter, 20, 8, 8}}, 2},
        {"index going back", {{kMeter, 20, 0, 8}, {kMeter, 20, 8, 8}, {kMeter, 20, 4, 4}}, 2},
        {"overrun", {{kMeter, 24, 0, 16}, {kMeter, 24, 16, 8}}, 1},
        {"first piece overruns", {{kMeter, 30, 0, 25}}, 0},
        {"no first piece", {{kMeter, 20, 8, 8}}, 0},
        {"another meter's piece", {{kMeter, 20, 0, 8}, {kOther, 20, 8, 8}}, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMeterRecordTestPeer::Clear(FList);
        AddMeter(kMeter, METER_MODEL_MERO);
        AddMeter(kOther, METER_MODEL_MERO);
        FSent.clear();
        FLog.clear();
        FMeters.Listening = {kMeter, kOther};
        FMeters.Heard.clear();
        // A piece of an earlier run must not be continued by these.
        Dispatch(kMeter,
                 BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamPiece(3, 0, 3)));
        ASSERT_EQ(FMeters.Pushed<TSensorCalParamSum>().size(), 1u);
        FMeters.Heard.clear();
        for (const TPiece& p : c.Pieces)
            Dispatch(p.CommID, BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA,
                                          CalParamPiece(p.Total, p.Index, p.Number)));
        EXPECT_EQ(int(SentOf(ZOR_8_SENSOR_CAL_PARAM_DATA).size()), c.Requests);
        EXPECT_TRUE(FMeters.Pushed<TSensorCalParamSum>().empty());
        // Every case logs at least one maroon give-up line, and no table reaches the session.
        EXPECT_GE(CountLog(clr::Maroon, QStringLiteral("本批放弃")), 1);
    }
}

TEST_F(DispatchTest, TablesOfAnUnknownModelAreNotStored) {
    AddMeter(kMeter, METER_MODEL_VEX1);
    const QByteArray before = mctest::MeterControlImage(Meter(kMeter));
    // VEX1 has no case for pieced tables. Both tables log a red line naming the model code and
    // leave the record unchanged.
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, METER_SENSOR_LIB_DATA, ModelLibPiece(3, 0, 3)));
    Dispatch(kMeter, BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_TEMPLET_DATA, TempletPiece(3, 0, 3)));
    EXPECT_TRUE(HasLog(clr::Red, QStringLiteral("Repeat处理\"传感器库数据\"没找到仪表类型[51].")));
    EXPECT_TRUE(
        HasLog(clr::Red, QStringLiteral("Repeat处理\"ZOR8传感器模板数据\"没找到仪表类型[51].")));
    EXPECT_EQ(mctest::MeterControlImage(Meter(kMeter)), before);
}

// Without a session (the initial reads) the joined table is stored; with one, its session hears
// it once and keeps it alone.
TEST_F(DispatchTest, EachPiecedTableIsJoinedInOrderAndStoredOnce) {
    // Each table is read and, where pushable, also pushed, with and without a session. That makes
    // four rounds for templets and two each for the others.
    for (const TPiecedTableCase& t : PiecedTables()) {
        for (const bool session : {false, true}) {
            for (const bool pushed : {false, true}) {
                if (pushed && !t.Pushable) continue;
                SCOPED_TRACE(std::string(t.Name) + (pushed ? " pushed" : " read") +
                             (session ? ", session" : ""));
                TMeterRecordTestPeer::Clear(FList);
                FSent.clear();
                AddMeter(kMeter, METER_MODEL_KZOR);
                FMeters.Listening = session ? QStringList{kMeter} : QStringList{};
                FMeters.Heard.clear();
                const QByteArray before = t.Stored(Meter(kMeter));
                // Capacity - 1 entries split into thirds. With a capacity of 20 entries, 19 go as
                // 6, 6 and 7, and the two requests carry indices 6 and 12.
                const int total = t.Capacity - 1;
                const int first = total / 3, second = total / 3;
                const uint8_t type = pushed ? PACKET_PUSH : PACKET_REPLY;
                Dispatch(kMeter, BlockFrame(type, t.Cmd, t.Piece(total, 0, first)));
                Dispatch(kMeter, BlockFrame(type, t.Cmd, t.Piece(total, first, second)));
                // Nothing is heard or stored until the last piece completes the table.
                EXPECT_TRUE(FMeters.Heard.empty());
                EXPECT_EQ(t.Stored(Meter(kMeter)), before);
                Dispatch(kMeter,
                         BlockFrame(type, t.Cmd,
                                    t.Piece(total, first + second, total - first - second)));

                const auto asked = SentOf(t.Cmd);
                if (pushed) {
                    // Pushed pieces never cause a request, neither for a piece nor for any other
                    // command.
                    EXPECT_TRUE(FSent.empty());
                } else {
                    ASSERT_EQ(asked.size(), 2u);
                    EXPECT_EQ(asked[0].AddDataID, first);
                    EXPECT_EQ(asked[1].AddDataID, first + second);
                    for (const auto& a : asked) {
                        EXPECT_EQ(a.DataType, PACKET_READ);
                        EXPECT_EQ(a.CommID, kMeter);
                    }
                }
                QByteArray table = t.Stored(Meter(kMeter));
                if (session) {
                    const auto heard = t.Heard(FMeters);
                    ASSERT_EQ(FMeters.Heard.size(), 1u);
                    ASSERT_EQ(heard.size(), 1u);
                    // With a session the list record keeps its old table, and the joined table is
                    // taken from what the session heard.
                    EXPECT_EQ(table, before) << "only the session keeps it";
                    table = heard[0];
                }
                // The count at the head must equal the total, compared over the table's count
                // width only.
                EXPECT_EQ(table.left(t.CountBytes), Bytes(uint16_t(total)).left(t.CountBytes));
                EXPECT_EQ(table.mid(10, Entries(t, total).size()), Entries(t, total));
            }
        }
    }
}

TEST_F(DispatchTest, EachPiecedTableRefusesAGapARepeatAndAnOverrun) {
    struct TCase {
        const char* Name;
        // The table holds capacity - 1 entries. Each pair gives the index and entry count of one
        // piece, in sending order.
        std::vector<std::pair<int, int>> Pieces;  // index, count; the table holds capacity - 1
        int Requests;
        bool ExtraByte = false;  // the last piece is one byte longer than the whole table
    };
    for (const TPiecedTableCase& t : PiecedTables()) {
        const int total = t.Capacity - 1;
        const std::vector<TCase> cases = {
            {"piece missing", {{0, 4}, {8, 4}}, 1},
            {"piece repeated", {{0, 4}, {4, 4}, {4, 4}}, 2},
            {"piece beyond the table", {{0, 4}, {4, t.Capacity}}, 1},
            {"piece longer than the record", {{0, 4}, {4, 4}}, 1, true},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(t.Name) + ": " + c.Name);
            TMeterRecordTestPeer::Clear(FList);
            FSent.clear();
            FLog.clear();
            AddMeter(kMeter, METER_MODEL_MERO);
            FMeters.Listening = {kMeter};
            FMeters.Heard.clear();
            for (size_t i = 0; i < c.Pieces.size(); ++i) {
                QByteArray piece = t.Piece(total, c.Pieces[i].first, c.Pieces[i].second);
                if (c.ExtraByte && i + 1 == c.Pieces.size())
                    piece += QByteArray(t.RecordSize + 1 - piece.size(), '\x01');
                Dispatch(kMeter, BlockFrame(PACKET_REPLY, t.Cmd, piece));
            }
            EXPECT_EQ(int(SentOf(t.Cmd).size()), c.Requests);
            EXPECT_TRUE(t.Heard(FMeters).empty());
            if (!c.ExtraByte) {
                EXPECT_EQ(CountLog(clr::Maroon, QStringLiteral("本批放弃")), 1);
            }

            // A new reading from the first piece joins whole again.
            FSent.clear();
            // After any refusal, a fresh read from index 0 in two pieces must still join the whole
            // table, so a refusal leaves no state behind that blocks the next reading.
            Dispatch(kMeter, BlockFrame(PACKET_REPLY, t.Cmd, t.Piece(total, 0, total - 2)));
            Dispatch(kMeter, BlockFrame(PACKET_REPLY, t.Cmd, t.Piece(total, total - 2, 2)));
            const auto tables = t.Heard(FMeters);
            ASSERT_EQ(tables.size(), 1u);
            EXPECT_EQ(tables[0].mid(10, Entries(t, total).size()), Entries(t, total));
        }
    }
}

// A block the meter sends shorter than it is (a fixed record cut, a table whose head counts more
// entries than it carries) is marked short in the meter's record with the bytes it sent, whoever
// keeps the record; the same block sent whole clears the mark. A meter that sends whole blocks
// hears of nothing more.
TEST_F(DispatchTest, ABlockSentShortIsMarkedAndSentWholeNoLonger) {
    // A table head with the count as two little-endian bytes and DataIndex 0, followed by AEntries
    // entries of 0x11. For example, table(4, 3, 20) is 70 bytes whose head counts 4 entries, while
    // the whole table is 90.
    const auto table = [](uint16_t ACount, int AEntries, int AEntrySize) {
        QByteArray b(10 + AEntries * AEntrySize, '\x11');
        b[0] = char(ACount & 0xFF);
        b[1] = char(ACount >> 8);
        b[2] = 0;  // DataIndex
        return b;
    };
    // Parameter sets have a one-byte count, index 0, and a DataNumber equal to the count, so one
    // piece claims the whole table. calParams(2, 1) is 50 bytes against 90 whole.
    const auto calParams = [](uint8_t ACount, int AEntries) {
        QByteArray b(10 + AEntries * 40, '\x11');
        b[0] = char(ACount);
        b[1] = 0;
        b[2] = char(ACount);  // the whole table
        return b;
    };
    const struct {
        const char* Name;
        uint8_t Cmd;
        QByteArray Short, Whole;
    } cases[] = {
        {"display", METER_DISPLAY_CONFIG_DATA, QByteArray(60, '\x05'), QByteArray(72, '\x05')},
        {"channels", ZOR_8_RUN_CONFIG_DATA, QByteArray(350, '\x01'), QByteArray(400, '\x01')},
        {"recording and trigger", EXT_FUNC_CONFIG_DATA, QByteArray(100, '\x01'),
         QByteArray(271, '\x01')},
        {"sensor types", METER_SENSOR_TYPE_DATA, table(4, 3, 20), table(4, 4, 20)},
        {"templets", ZOR_8_SENSOR_TEMPLET_DATA, table(3, 2, 50), table(3, 3, 50)},
        {"library", METER_SENSOR_LIB_DATA, table(4, 3, 35), table(4, 4, 35)},
        {"parameter sets", ZOR_8_SENSOR_CAL_PARAM_DATA, calParams(2, 1), calParams(2, 2)},
        {"state", METER_RUN_STATE, QByteArray(12, '\x00'), QByteArray(50, '\x00')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const bool session : {false, true}) {
            SCOPED_TRACE(session ? "with a session" : "without a session");
            TMeterRecordTestPeer::Clear(FList);
            AddMeter(kMeter, METER_MODEL_ZOR8);
            FMeters.Heard.clear();
            FMeters.Listening = session ? QStringList{kMeter} : QStringList{};
            // Block-length notices reach the session as TBlockLength records holding the command,
            // the bytes sent and the whole size.
            const auto lengths = [&] { return FMeters.Pushed<TBlockLength>(); };
            Dispatch(kMeter, BlockFrame(PACKET_REPLY, c.Cmd, c.Short));
            if (session) {
                // With a session the notice goes only to the session. For the state block it reads
                // Sent 12 and Whole 50.
                ASSERT_EQ(lengths().size(), 1u);
                const auto l = FromBytes<TBlockLength>(lengths()[0]);
                EXPECT_EQ(l.Cmd, c.Cmd);
                EXPECT_EQ(l.Sent, uint32_t(c.Short.size()));
                EXPECT_EQ(l.Whole, uint32_t(c.Whole.size()));
            } else {
                // Without a session the list record's ShortBlocks map gains one entry: the command
                // mapped to the bytes it sent.
                EXPECT_EQ(Meter(kMeter).ShortBlocks,
                          (std::map<uint8_t, uint32_t>{{c.Cmd, uint32_t(c.Short.size())}}));
            }
            // Whole again: the mark goes (the session is told, as it holds the mark).
            TMeterControl marked = Meter(kMeter);
            marked.ShortBlocks[c.Cmd] = uint32_t(c.Short.size());
            TMeterRecordTestPeer::Put(FList, kMeter, marked);
            Dispatch(kMeter, BlockFrame(PACKET_REPLY, c.Cmd, c.Whole));
            if (session)
                EXPECT_EQ(FromBytes<TBlockLength>(lengths().back()).Sent, uint32_t(c.Whole.size()));
            else
                EXPECT_TRUE(Meter(kMeter).ShortBlocks.empty());
            // Whole, and never marked: nothing more is heard.
            TMeterRecordTestPeer::Clear(FList);
            AddMeter(kMeter, METER_MODEL_ZOR8);
            const size_t heard = lengths().size();
            Dispatch(kMeter, BlockFrame(PACKET_REPLY, c.Cmd, c.Whole));
            EXPECT_EQ(lengths().size(), heard);
            if (!session) EXPECT_TRUE(Meter(kMeter).ShortBlocks.empty());
        }
    }
}
