// The initial read chain: the order of the requests by model, firmware version and extended
// functions, a meter in firmware-update mode, the re-read after an update, and the calibration
// data file.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <optional>

#include "detect_testutil.h"
#include "dispatch_testutil.h"
#include "meterrecord_testutil.h"
#include "uAppDataDef.h"
#include "uCommonFunc.h"

using namespace dttest;

namespace {

// The request that follows each reply, walking the step table from the state reply on.
std::vector<uint8_t> WalkChain(TReadChainInput AIn, bool* AEnded = nullptr) {
    std::vector<uint8_t> out{METER_RUN_STATE};
    AIn.CmdChar = METER_RUN_STATE;
    for (int guard = 0; guard < 40; ++guard) {
        const TReadChainStep s = fGetReadChainStep(AIn);
        if (s.Kind != TReadChainStep::Request) {
            if (AEnded) *AEnded = s.Kind == TReadChainStep::End;
            return out;
        }
        out.push_back(s.CmdChar);
        AIn.CmdChar = s.CmdChar;
    }
    ADD_FAILURE() << "the chain does not end";
    return out;
}

// Answers every request of ACommID the way the dispatcher hands replies to the chain, until the
// chain stops asking; returns the commands requested from the state request on.
std::vector<uint8_t> RunChain(TDetectRig& ARig, const QString& ACommID, uint8_t AModel,
                              uint8_t ARunMode, uint8_t AV1, uint8_t AV2, uint8_t AV3,
                              uint8_t AExt) {
    std::vector<uint8_t> asked;
    size_t seen = 0;
    for (int guard = 0; guard < 40; ++guard) {
        while (seen < ARig.Sent.size() && ARig.Sent[seen].CommID != ACommID) ++seen;
        if (seen >= ARig.Sent.size()) return asked;
        const uint8_t cmd = ARig.Sent[seen++].CmdChar;
        asked.push_back(cmd);
        ARig.Bll.AnswerChainReply(ACommID, cmd, AModel, ARunMode, AV1, AV2, AV3, AExt);
    }
    ADD_FAILURE() << "the chain does not end";
    return asked;
}

// A serial meter opened by the start-up detection and past its ALIVE reply.
QString GreetedMeter(TDetectRig& ARig, uint8_t ARunMode = 2) {
    ARig.Bll.StartRun();
    const QString id = ARig.Port(ARig.Ports.size() - 1);
    ARig.Sent.clear();
    ARig.Bll.pHandleMeterAlive(id, ARunMode);
    return id;
}

// Every port's meter detected and read to its end, from the last port down: the detection has
// ended with port 0 as its record.
void ListEveryPort(TDetectRig& ARig) {
    ARig.Bll.StartRun();
    for (int k = int(ARig.Ports.size()) - 1; k >= 0; --k) {
        const QString id = ARig.Port(k);
        ASSERT_EQ(ARig.Init.CommID, id);
        ARig.Sent.clear();
        ARig.Bll.pHandleMeterAlive(id, 2);
        RunChain(ARig, id, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
        ASSERT_EQ(ARig.Meter(id).AppRunState, AppRunStates::Ready);
    }
    ASSERT_FALSE(ARig.Bll.IsDetectTimerActive());
}

// Answers the requests of several meters in turns, one reply each (a ZOR-8 at 3.0.0), as the
// replies of meters on lines of their own come mixed.
struct TTurns {
    explicit TTurns(TDetectRig& ARig) : Rig(ARig) {}
    TDetectRig& Rig;
    std::map<QString, size_t> Seen;

    // One reply to each of AIDs that was asked something; false when none was.
    bool Round(const QStringList& AIDs) {
        bool answered = false;
        for (const QString& id : AIDs) {
            size_t& k = Seen[id];
            while (k < Rig.Sent.size() && Rig.Sent[k].CommID != id) ++k;
            if (k >= Rig.Sent.size()) continue;
            const uint8_t cmd = Rig.Sent[k++].CmdChar;
            Rig.Bll.pNoteMeterReply(id, cmd);
            Rig.Bll.AnswerChainReply(id, cmd, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
            answered = true;
        }
        return answered;
    }
    void UntilQuiet(const QStringList& AIDs) {
        for (int guard = 0; guard < 40; ++guard)
            if (!Round(AIDs)) return;
        ADD_FAILURE() << "the chains do not end";
    }
};

const std::vector<uint8_t> kZOR8V3Reads = {0x2A, 0x86, 0x87, 0x88, 0xAA, 0xA8, 0xA9,
                                           0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0x52};

int CountEnds(const TDetectRig& ARig, const TDetectEnd& AEnd) {
    return int(std::count(ARig.DetectEnds.begin(), ARig.DetectEnds.end(), AEnd));
}

QString LastPrompt(const TDetectRig& ARig, const QString& ACommID) {
    TLastCmdData last;
    return ARig.Handle.fGetLastCmdData(ACommID, last) ? last.CmdPrompt : QString();
}

}  // namespace

TEST(ReadChain, ZOR8OrderByFirmwareVersionAndExtendedFunctions) {
    struct TCase {
        uint8_t V1, V2, V3, Ext;
        std::vector<uint8_t> Order;
    };
    const std::vector<uint8_t> head = {0x2A, 0x86, 0x87, 0x88};
    const std::vector<TCase> cases = {
        {2, 9, 9, 0, {0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0x52}},
        {2, 9, 9, 1, {0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0xA2, 0x52}},
        {3, 0, 0, 0, {0xAA, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0x52}},
        {3, 0, 0, 1, {0xAA, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0xA2, 0x52}},
        // 1.10.0 weighs its digits without carrying: 200, below 300.
        {1, 10, 0, 1, {0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0xA2, 0x52}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.V1) << "." << int(c.V2) << "." << int(c.V3) << " ext " << int(c.Ext));
        TDetectRig rig(1);
        const QString id = GreetedMeter(rig);
        std::vector<uint8_t> expected = head;
        expected.insert(expected.end(), c.Order.begin(), c.Order.end());
        EXPECT_EQ(RunChain(rig, id, METER_MODEL_ZOR8, 2, c.V1, c.V2, c.V3, c.Ext), expected);

        // Every request of the chain is a plain read, and the chain ends with the meter ready.
        for (const TSent& s : rig.Sent) {
            EXPECT_EQ(s.DataType, PACKET_READ);
            EXPECT_EQ(s.AddDataID, 0);
            EXPECT_TRUE(s.Payload.isEmpty());
        }
        EXPECT_EQ(rig.Meter(id).AppRunState, AppRunStates::Ready);
        EXPECT_EQ(rig.Init.AppRunState, AppRunStates::Ready);
        EXPECT_EQ(rig.Meter(id).AppSubRunState, AppSubRunStates::ReadBattaryLevel);
        EXPECT_EQ(rig.Meter(id).MeterSoftVersion, c.V1 * 100 + c.V2 * 10 + c.V3);
        ASSERT_FALSE(rig.DetectEnds.empty());
        EXPECT_EQ(rig.DetectEnds.front(),
                  (TDetectEnd{id, ComDetectModes::AppInit, DetectResults::InitEnd}));
        EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::None);
        EXPECT_EQ(rig.LineCount("当前[热流计]设备[" + id + "]初始化通信成功完成.", clr::Navy), 1);
    }
}

TEST(ReadChain, StepCodesAndFirstPiecesOfEveryModel) {
    struct TCase {
        uint8_t Model;
        int32_t Version;
        std::vector<uint8_t> Order;
        std::vector<uint8_t> FirstPieces;
    };
    const std::vector<TCase> cases = {
        {METER_MODEL_MERO,
         300,
         {0x2A, 0x86, 0x87, 0x88, 0x89, 0xAA, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xAC, 0xAD, 0xAE,
          0xA2},
         {0xA8, 0xA7}},
        {METER_MODEL_KZOR,
         299,
         {0x2A, 0x86, 0x87, 0x88, 0x89, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xAC, 0xAD, 0xAE, 0xA2},
         {0xA8, 0xA7}},
        {METER_MODEL_ZOR8,
         300,
         {0x2A, 0x86, 0x87, 0x88, 0xAA, 0xA8, 0xA9, 0xAB, 0xA7, 0xA6, 0x82, 0xA5, 0xA2, 0x52},
         {}},
    };
    const std::map<uint8_t, int32_t> codes = {
        {0x82, 27}, {0xA2, 33}, {0xA5, 34}, {0x52, 36}, {0x86, 39}, {0x87, 40},
        {0x88, 41}, {0xA8, 42}, {0xA9, 43}, {0xAB, 44}, {0xA7, 45}, {0xA6, 46},
        {0xAC, 47}, {0xAD, 48}, {0xAE, 49}, {0x89, 52}, {0xAA, 53}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Model));
        TReadChainInput in;
        in.MeterModel = c.Model;
        in.MeterRunMode = 2;
        in.MeterSoftVersion = c.Version;
        in.EM_SupportExtFunction = 1;
        bool ended = false;
        EXPECT_EQ(WalkChain(in, &ended), c.Order);
        EXPECT_TRUE(ended);
        std::vector<uint8_t> pieces;
        for (uint8_t cmd : c.Order) {
            in.CmdChar = cmd;
            const TReadChainStep s = fGetReadChainStep(in);
            if (s.Kind != TReadChainStep::Request) continue;
            EXPECT_EQ(s.StepCode, codes.at(s.CmdChar)) << std::hex << int(s.CmdChar);
            if (s.FirstPiece) pieces.push_back(s.CmdChar);
        }
        std::sort(pieces.begin(), pieces.end());
        pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
        std::vector<uint8_t> expectedPieces = c.FirstPieces;
        std::sort(expectedPieces.begin(), expectedPieces.end());
        EXPECT_EQ(pieces, expectedPieces);
    }
}

TEST(ReadChain, RepliesWithoutAStep) {
    struct TCase {
        uint8_t Model, Cmd;
        bool Initial;
        QString Error;  // red line, empty for none
    };
    const std::vector<TCase> cases = {
        {METER_MODEL_UNKNOWN, 0x2A, true, "仪表当前运行状态置数据处理时无效的仪表型号="},
        {METER_MODEL_ZOR8, 0xAC, true, "处理仪表运行配置信息时没有找到仪表类型[30]."},
        {METER_MODEL_ZOR8, 0xAD, false, "Repeat处理仪表通信参数信息时没有找到仪表类型[30]."},
        {METER_MODEL_VEX1, 0xAE, true, "处理仪表计算公式信息时没有找到仪表类型[51]."},
        {METER_MODEL_ZOR8, 0x89, true, ""},
        {METER_MODEL_MERO, 0x52, true, ""},
        {METER_MODEL_ZOR8, 0x65, true, ""},
    };
    for (const TCase& c : cases) {
        TReadChainInput in;
        in.MeterModel = c.Model;
        in.CmdChar = c.Cmd;
        in.IsInitialRead = c.Initial;
        const TReadChainStep s = fGetReadChainStep(in);
        EXPECT_EQ(s.Kind, TReadChainStep::None) << int(c.Model) << " " << int(c.Cmd);
        if (c.Error.isEmpty())
            EXPECT_TRUE(s.ErrorText.isEmpty());
        else
            EXPECT_TRUE(s.ErrorText.startsWith(c.Error)) << s.ErrorText.toStdString();
    }
}

TEST(ReadChain, PromptTextsOfInitialReadAndReRead) {
    TReadChainInput in;
    in.MeterModel = METER_MODEL_ZOR8;
    in.CmdChar = METER_RUN_STATE;
    in.OrgName = "Lab";
    TReadChainStep s = fGetReadChainStep(in);
    EXPECT_EQ(s.Prompt, "读取仪表原始硬件配置指令提交.");
    EXPECT_EQ(s.StatusPrompt, "ZOR-8(Lab)");
    in.IsInitialRead = false;
    s = fGetReadChainStep(in);
    EXPECT_EQ(s.Prompt, "Repeat读取仪表原始硬件配置指令提交.");
    EXPECT_TRUE(s.StatusPrompt.isEmpty());

    in.MeterModel = METER_MODEL_KZOR;
    in.CmdChar = 0x89;
    in.MeterSoftVersion = 200;
    in.IsInitialRead = true;
    s = fGetReadChainStep(in);
    EXPECT_EQ(s.Prompt, "取DKZOR仪表传感器型号库数据");
    EXPECT_EQ(s.BranchText, "当前仪表软件<v3.0,准备读取传感器库数据.");
    in.IsInitialRead = false;
    EXPECT_EQ(fGetReadChainStep(in).Prompt, "Repeat取KZOR仪表传感器型号库数据");

    in.MeterModel = METER_MODEL_MERO;
    in.CmdChar = 0x86;
    in.IsInitialRead = true;
    in.MeterRunMode = 0;
    EXPECT_EQ(fGetReadChainStep(in).Prompt, "取MERO或KZOR仪表出厂配置数据");
    in.MeterRunMode = 5;
    EXPECT_EQ(fGetReadChainStep(in).Prompt, "取MERO仪表出厂配置数据");
}

TEST(ReadChain, MeterInUpdateModeIsReadUpToItsIdentityOnly) {
    TDetectRig rig(1);
    const QString id = GreetedMeter(rig, 1);
    // Its blocks went back to their defaults, and it is asked for its state.
    EXPECT_EQ(rig.Init.AppRunState, AppRunStates::Linked);
    EXPECT_EQ(rig.Init.ZOR8MeterCurrentState.MeterRunMode, 1);
    EXPECT_EQ(QByteArray(rig.Init.MeterOriginalInfo.MeterPassword),
              DefaultMeterPassword().toLatin1());
    EXPECT_EQ(rig.Meter(id).AppSubRunState, AppSubRunStates::ReadRunState);
    EXPECT_EQ(RunChain(rig, id, METER_MODEL_ZOR8, 1, 3, 0, 0, 1),
              std::vector<uint8_t>({0x2A, 0x86}));
    EXPECT_EQ(rig.Meter(id).AppRunState, AppRunStates::Ready);
    ASSERT_FALSE(rig.DetectEnds.empty());
    EXPECT_EQ(rig.DetectEnds.front(),
              (TDetectEnd{id, ComDetectModes::AppInit, DetectResults::InitEnd}));
}

TEST(ReadChain, AliveRunModes) {
    struct TCase {
        uint8_t Reported, Stored;
        QString Line;
    };
    for (const TCase& c : {TCase{0, 0, "仪表在初始化模式下."}, TCase{2, 2, "仪表在应用模式下."},
                           TCase{7, 2, "仪表在未知模式下,认为也在应用模式下."}}) {
        TDetectRig rig(1);
        const QString id = GreetedMeter(rig, c.Reported);
        EXPECT_EQ(rig.Meter(id).ZOR8MeterCurrentState.MeterRunMode, c.Stored);
        EXPECT_EQ(rig.Init.ZOR8MeterCurrentState.MeterRunMode, c.Stored);
        EXPECT_EQ(rig.Meter(id).AppRunState, AppRunStates::Linked);
        EXPECT_EQ(rig.LineCount(c.Line, clr::Green), 1);
        EXPECT_EQ(rig.LineCount("设备有回应,连接[" + id + "]可用", clr::Fuchsia), 1);
        ASSERT_EQ(rig.Sent.size(), 1u);
        EXPECT_EQ(rig.Sent[0].CmdChar, METER_RUN_STATE);
    }
}

TEST(ReadChain, AliveOfAnotherMeterOnlyStoresItsRunMode) {
    TDetectRig rig(2);
    rig.Bll.StartRun();
    TMeterControl other;
    other.CommID = "/dev/other";
    other.AppRunState = AppRunStates::Opened;
    TMeterRecordTestPeer::Put(rig.List, other.CommID, other);
    rig.Sent.clear();
    rig.Bll.pHandleMeterAlive(other.CommID, 2);
    EXPECT_EQ(rig.Meter(other.CommID).ZOR8MeterCurrentState.MeterRunMode, 2);
    EXPECT_EQ(rig.Meter(other.CommID).AppRunState, AppRunStates::Opened);
    EXPECT_TRUE(rig.Sent.empty());
}

TEST(ReadChain, MeterLeavingUpdateModeIsReadAgain) {
    TDetectRig rig(2);
    // The first meter finished its reads and the detection moved to the second port.
    const QString updated = GreetedMeter(rig);
    RunChain(rig, updated, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
    const QString detected = rig.Port(0);
    ASSERT_EQ(rig.Init.CommID, detected);
    rig.DetectEnds.clear();
    rig.Sent.clear();

    rig.Bll.pHandleMeterAlivePush(updated, 1);
    EXPECT_EQ(rig.Meter(updated).ZOR8MeterCurrentState.MeterRunMode, 1);
    EXPECT_TRUE(rig.Sent.empty());

    rig.Bll.pHandleMeterAlivePush(updated, 2);
    EXPECT_TRUE(rig.Bll.fIsRepeatCommID(updated));
    EXPECT_EQ(rig.Bll.fGetRepeatMeterModel(updated), METER_MODEL_ZOR8);
    EXPECT_EQ(rig.Meter(updated).AppRunState, AppRunStates::Linked);
    // The start-up detection is still busy with the other port: the mode stays.
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::AppInit);
    EXPECT_EQ(rig.LineCount("非初始检测模式下,仪表更新数据操作放缓.", clr::Red), 1);

    const std::vector<uint8_t> order = RunChain(rig, updated, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
    EXPECT_EQ(order, std::vector<uint8_t>({0x2A, 0x86, 0x87, 0x88, 0xAA, 0xA8, 0xA9, 0xAB, 0xA7,
                                           0xA6, 0x82, 0xA5, 0x52}));
    EXPECT_EQ(rig.DetectEnds, std::vector<TDetectEnd>({{updated, ComDetectModes::MeterInUpdate,
                                                        DetectResults::InitEnd}}));
    EXPECT_TRUE(rig.Bll.RepeatCommIDs().empty());
    EXPECT_EQ(rig.Meter(updated).AppRunState, AppRunStates::Ready);
    // The detection record was not touched by the re-read.
    EXPECT_EQ(rig.Init.CommID, detected);
    EXPECT_EQ(rig.Init.AppRunState, AppRunStates::Opened);
    EXPECT_TRUE(rig.Sent.size() > 1 && LastPrompt(rig, updated) == "取仪表电池电量数据");
    EXPECT_EQ(rig.Sent[1].CmdChar, ZOR_8_METER_ORIGINAL_INFO_DATA);
    // The detection still waits for the other port's answer: its tick goes on.
    EXPECT_TRUE(rig.Bll.IsDetectTimerActive());
}

TEST(ReadChain, UpdateAfterTheDetectionEndedSwitchesToTheUpdateMode) {
    TDetectRig rig(1);
    const QString id = GreetedMeter(rig);
    RunChain(rig, id, METER_MODEL_ZOR8, 2, 2, 9, 9, 1);
    ASSERT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::None);
    rig.DetectEnds.clear();
    rig.Sent.clear();

    ASSERT_FALSE(rig.Bll.IsDetectTimerActive());
    rig.Bll.pHandleMeterAlivePush(id, 2);
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::MeterInUpdate);
    EXPECT_EQ(rig.LineCount("进入更新检测模式,重新读取仪表数据.", clr::Red), 1);
    // The reading is watched, and the tick stops at its end.
    EXPECT_TRUE(rig.Bll.IsDetectTimerActive());
    // This meter is still the detection record, so the chain runs as an initial read; its end is
    // announced as the end of an update-mode detection.
    RunChain(rig, id, METER_MODEL_ZOR8, 2, 2, 9, 9, 1);
    EXPECT_EQ(rig.Meter(id).AppRunState, AppRunStates::Ready);
    ASSERT_FALSE(rig.DetectEnds.empty());
    EXPECT_EQ(rig.DetectEnds.back(),
              (TDetectEnd{id, ComDetectModes::MeterInUpdate, DetectResults::InitEnd}));
    EXPECT_EQ(rig.Bll.ComDetectMode(), ComDetectModes::MeterInUpdate);
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());

    // A second update now only slows down.
    rig.Bll.pHandleMeterAlivePush(id, 2);
    EXPECT_EQ(rig.LineCount("非初始检测模式下,仪表更新数据操作放缓.", clr::Red), 1);
}

// A meter read again after an update is watched like one being detected, also when the detection
// has ended and another meter is its record: the tick runs while the reading does, and a meter
// that falls silent is resent to, given up, closed and reported as a device that did not answer.
TEST(ReadChain, AMeterReadAgainAfterAnUpdateIsWatchedAndGivenUpWhenSilent) {
    TDetectRig rig(2);
    const QString updated = GreetedMeter(rig);
    RunChain(rig, updated, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
    const QString other = rig.Port(0);
    rig.Bll.pHandleMeterAlive(other, 2);
    RunChain(rig, other, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
    ASSERT_EQ(rig.Init.CommID, other);
    ASSERT_FALSE(rig.Bll.IsDetectTimerActive());
    rig.DetectEnds.clear();
    rig.Sent.clear();

    // Read again completely: the tick runs meanwhile and stops after.
    rig.Bll.pHandleMeterAlivePush(updated, 2);
    EXPECT_TRUE(rig.Bll.IsDetectTimerActive());
    RunChain(rig, updated, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
    EXPECT_EQ(rig.Meter(updated).AppRunState, AppRunStates::Ready);
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    rig.DetectEnds.clear();
    rig.Sent.clear();

    // Updated again, and silent from then on.
    rig.Bll.pHandleMeterAlivePush(updated, 2);
    ASSERT_TRUE(rig.Bll.IsDetectTimerActive());
    for (int tick = 1; tick <= 30 && rig.IsOpen(updated); ++tick) rig.Bll.OnFTimer();
    EXPECT_EQ(rig.SentCmds(updated),
              std::vector<uint8_t>(1 + MAX_REPEAT_SEND_COUNT, METER_RUN_STATE));
    EXPECT_FALSE(rig.IsOpen(updated));
    EXPECT_FALSE(rig.List.ContainsKey(updated));
    EXPECT_TRUE(rig.Bll.RepeatCommIDs().empty());
    EXPECT_EQ(rig.DetectEnds, std::vector<TDetectEnd>({{updated, ComDetectModes::MeterInUpdate,
                                                        DetectResults::NoAnswer}}));
    ASSERT_FALSE(rig.Prompts.isEmpty());
    EXPECT_EQ(rig.Prompts.back(), fGetScanPromptText(1, 5, updated));
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    // The other meter is left as it was.
    EXPECT_TRUE(rig.IsOpen(other));
    EXPECT_EQ(rig.Meter(other).AppRunState, AppRunStates::Ready);
    EXPECT_EQ(rig.Init.CommID, other);
}

// Several meters greet afresh one after the other (back from an update, or after a silent line):
// each is read again to its end on its own, whichever of them the detection record is, and none
// is taken for silent while it answers.
TEST(ReadChain, TwoMetersGreetingOneAfterTheOtherAreEachReadAgainToTheirEnd) {
    struct TCase {
        int First, Second;  // ports; port 0 is the detection record
        const char* Name;
    };
    for (const TCase& c : {TCase{2, 1, "neither is the detection record"},
                           TCase{0, 1, "the first is the detection record"},
                           TCase{1, 0, "the second is the detection record"}}) {
        SCOPED_TRACE(c.Name);
        TDetectRig rig(3);
        ListEveryPort(rig);
        const QString first = rig.Port(c.First), second = rig.Port(c.Second);
        rig.DetectEnds.clear();
        rig.Sent.clear();

        // The second greets while the first is being read.
        rig.Bll.pHandleMeterAlivePush(first, 2);
        TTurns turns(rig);
        ASSERT_TRUE(turns.Round({first}));
        ASSERT_TRUE(turns.Round({first}));
        rig.Bll.pHandleMeterAlivePush(second, 2);
        EXPECT_EQ(rig.Bll.RepeatCommIDs().size(), 2u);
        // The first one's reads end while the second's still run: the second is watched on.
        for (int guard = 0; guard < 40 && rig.Meter(first).AppRunState != AppRunStates::Ready;
             ++guard)
            ASSERT_TRUE(turns.Round({first, second}));
        EXPECT_TRUE(rig.Bll.fIsRepeatCommID(second));
        EXPECT_FALSE(rig.Bll.fIsRepeatCommID(first));
        EXPECT_TRUE(rig.Bll.IsDetectTimerActive());
        // A tick meanwhile resends nothing to a meter whose reads move on.
        rig.Bll.OnFTimer();
        turns.UntilQuiet({first, second});

        for (const QString& id : {first, second}) {
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(rig.SentCmds(id), kZOR8V3Reads);
            EXPECT_EQ(rig.Meter(id).AppRunState, AppRunStates::Ready);
            EXPECT_TRUE(rig.IsOpen(id));
            EXPECT_EQ(CountEnds(rig, {id, ComDetectModes::MeterInUpdate, DetectResults::InitEnd}),
                      1);
            EXPECT_EQ(CountEnds(rig, {id, ComDetectModes::MeterInUpdate, DetectResults::NoAnswer}),
                      0);
        }
        EXPECT_EQ(rig.LineCount("不是正在等待的回复", clr::Maroon), 0);
        EXPECT_TRUE(rig.Bll.RepeatCommIDs().empty());
        EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
        EXPECT_EQ(rig.Init.CommID, rig.Port(0));
    }
}

// Of two meters read again at once, the one that falls silent is given up as a silent re-read
// (resent to, closed, taken out of the list and told as a device that did not answer), and the
// other's reads still end, whichever ends first; the tick runs exactly while either is read.
TEST(ReadChain, OfTwoMetersReadAgainTheSilentOneIsGivenUpAndTheOtherStillEnds) {
    struct TCase {
        int Silent, Answering;  // ports; port 0 is the detection record
        int AnsweringGreetsAt;  // -1: before the silent one, 0: right after it, N: at tick N
        const char* Name;
    };
    for (const TCase& c :
         {TCase{2, 1, 0, "the other's reads end first"}, TCase{2, 1, -1, "the other greets first"},
          TCase{2, 1, 15, "the silent one is given up while the other's reads run"},
          TCase{0, 1, 0, "the silent one is the detection record"},
          TCase{0, 1, 15, "the silent one is the detection record, given up first"},
          TCase{1, 0, 0, "the answering one is the detection record"},
          TCase{1, 0, 15, "the answering one is the detection record, still read at the close"}}) {
        SCOPED_TRACE(c.Name);
        TDetectRig rig(3);
        ListEveryPort(rig);
        const QString silent = rig.Port(c.Silent), answering = rig.Port(c.Answering);
        rig.DetectEnds.clear();
        rig.Sent.clear();

        if (c.AnsweringGreetsAt < 0) rig.Bll.pHandleMeterAlivePush(answering, 2);
        rig.Bll.pHandleMeterAlivePush(silent, 2);
        if (c.AnsweringGreetsAt == 0) rig.Bll.pHandleMeterAlivePush(answering, 2);
        TTurns turns(rig);
        // A reply to the answering meter between two ticks.
        std::optional<bool> readAtClose;
        for (int tick = 1; tick <= 40 && (rig.IsOpen(silent) || !rig.Bll.RepeatCommIDs().empty());
             ++tick) {
            if (tick == c.AnsweringGreetsAt) rig.Bll.pHandleMeterAlivePush(answering, 2);
            turns.Round({answering});
            rig.Bll.OnFTimer();
            EXPECT_EQ(rig.Bll.IsDetectTimerActive(), !rig.Bll.RepeatCommIDs().empty())
                << "tick " << tick;
            if (!readAtClose && !rig.IsOpen(silent))
                readAtClose = rig.Bll.fIsRepeatCommID(answering);
        }
        ASSERT_TRUE(readAtClose.has_value());
        EXPECT_EQ(*readAtClose, c.AnsweringGreetsAt > 0);

        EXPECT_EQ(rig.SentCmds(silent),
                  std::vector<uint8_t>(1 + MAX_REPEAT_SEND_COUNT, METER_RUN_STATE));
        EXPECT_FALSE(rig.List.ContainsKey(silent));
        EXPECT_EQ(CountEnds(rig, {silent, ComDetectModes::MeterInUpdate, DetectResults::NoAnswer}),
                  1);
        EXPECT_TRUE(rig.Prompts.contains(fGetScanPromptText(1, 5, silent)));

        EXPECT_EQ(rig.SentCmds(answering), kZOR8V3Reads);
        EXPECT_EQ(rig.Meter(answering).AppRunState, AppRunStates::Ready);
        EXPECT_TRUE(rig.IsOpen(answering));
        EXPECT_EQ(
            CountEnds(rig, {answering, ComDetectModes::MeterInUpdate, DetectResults::InitEnd}), 1);
        EXPECT_EQ(
            CountEnds(rig, {answering, ComDetectModes::MeterInUpdate, DetectResults::NoAnswer}), 0);
        EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
        // The third meter was left as it was.
        const QString third = rig.Port(3 - c.Silent - c.Answering);
        EXPECT_TRUE(rig.IsOpen(third));
        EXPECT_EQ(rig.Meter(third).AppRunState, AppRunStates::Ready);
    }
}

// A meter whose chain request the line lost still answers what its page asks (the battery, the
// card): those replies do not hide the lost request, which is sent again as to a silent meter,
// and the chain ends. Through the real dispatcher, as the first read and as a read after a
// greeting.
TEST(ReadChain, RepliesToOtherRequestsDoNotHideALostChainRequest) {
    for (const bool reRead : {false, true}) {
        SCOPED_TRACE(reRead ? "read again after a greeting" : "first read");
        TDetectRig rig(2);
        QString id;
        if (reRead) {
            ListEveryPort(rig);
            id = rig.Port(1);
            rig.Sent.clear();
            rig.Bll.pHandleMeterAlivePush(id, 2);
        } else {
            id = GreetedMeter(rig);
        }
        ASSERT_EQ(rig.Bll.fGetChainRequest(id), METER_RUN_STATE);
        const size_t asked = rig.Sent.size();
        TMeterBattaryLevel battery{};
        for (int tick = 0; tick < 4; ++tick) {
            rig.Handle.pCommonGetCmd(id, CMD_CHAR_GET_BATTARY_LEVEL, QStringLiteral("battery"));
            rig.Bll.BLLCmdHandleEvent(id,
                                      *dtest::BlockFrame(PACKET_REPLY, CMD_CHAR_GET_BATTARY_LEVEL,
                                                         dtest::Bytes(battery)));
            rig.Bll.OnFTimer();
        }
        std::vector<uint8_t> sent;
        for (size_t k = asked; k < rig.Sent.size(); ++k)
            if (rig.Sent[k].CommID == id) sent.push_back(rig.Sent[k].CmdChar);
        const uint8_t B = CMD_CHAR_GET_BATTARY_LEVEL, S = METER_RUN_STATE;
        EXPECT_EQ(sent, std::vector<uint8_t>({B, B, S, B, B, S}));
        RunChain(rig, id, METER_MODEL_ZOR8, 2, 3, 0, 0, 0);
        EXPECT_EQ(rig.Meter(id).AppRunState, AppRunStates::Ready);
        EXPECT_TRUE(rig.IsOpen(id));
    }
}

// A meter taken out of the list while it is read again (unplugged, its port lost) is read again
// no more: the tick it kept stops, and the program is no longer busy with it.
TEST(ReadChain, AMeterThatLeavesTheListWhileReadAgainEndsItsReRead) {
    TDetectRig rig(2);
    ListEveryPort(rig);
    const QString gone = rig.Port(1), other = rig.Port(0);
    rig.Bll.pHandleMeterAlivePush(gone, 2);
    rig.Bll.pHandleMeterAlivePush(other, 2);
    TTurns turns(rig);
    turns.UntilQuiet({other});
    ASSERT_EQ(rig.Meter(other).AppRunState, AppRunStates::Ready);
    ASSERT_TRUE(rig.Bll.IsDetecting());

    ASSERT_TRUE(rig.Bll.pRemoveMeter(gone));
    rig.Bll.OnFTimer();
    EXPECT_TRUE(rig.Bll.RepeatCommIDs().empty());
    EXPECT_FALSE(rig.Bll.IsDetectTimerActive());
    EXPECT_FALSE(rig.Bll.IsDetecting());
    EXPECT_EQ(rig.SentCmds(gone), std::vector<uint8_t>{METER_RUN_STATE});
}

TEST(ReadChain, PushOfAnUnknownMeterIsOnlyLogged) {
    TDetectRig rig;
    rig.Bll.pHandleMeterAlivePush("/dev/nowhere", 2);
    EXPECT_TRUE(rig.Bll.RepeatCommIDs().empty());
    EXPECT_TRUE(rig.Sent.empty());
    EXPECT_EQ(rig.LineCount("仪表[/dev/nowhere]主动上传工作状态时没找到数据.", clr::Maroon), 1);
}

class CalibrationFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FOldDir = QDir::currentPath();
        QDir::setCurrent(FDir.path());
        TCommonFunc::SetPrompter([this](const QString&, const QString& AText) { FShown << AText; });
    }
    void TearDown() override {
        TCommonFunc::SetPrompter(nullptr);
        QDir::setCurrent(FOldDir);
    }
    // A ready meter with the given serial number field and sub-state.
    void AddMeter(TDetectRig& ARig, const QByteArray& ASN, int32_t ASubState) {
        TMeterControl mc;
        mc.CommID = "/dev/m";
        mc.AppRunState = AppRunStates::Ready;
        mc.AppSubRunState = ASubState;
        std::memcpy(mc.MeterOriginalInfo.MeterSN, ASN.constData(),
                    std::min<size_t>(ASN.size(), sizeof mc.MeterOriginalInfo.MeterSN));
        TMeterRecordTestPeer::Put(ARig.List, mc.CommID, mc);
    }

    QTemporaryDir FDir;
    QString FOldDir;
    QStringList FShown;
};

TEST_F(CalibrationFile, NamedAfterTheSanitisedSerialNumber) {
    struct TCase {
        QByteArray SN;
        QString Name;
    };
    const std::vector<TCase> cases = {
        {QByteArray("ZR801\0\0\0\0\0", 10), "ZR801.dld"},
        {QByteArray("0123456789"), "0123456789.dld"},  // all ten bytes, no NUL
        {QByteArray("../../x\0\0\0", 10), "____x.dld"},
        {QByteArray("\0\0\0\0\0\0\0\0\0\0", 10), "NoSN.dld"},
    };
    const QByteArray block("\x01\x02\x00\xFF\x10", 5);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        TDetectRig rig;
        rig.Bll.SetSystemRunData([] {
            TSystemRunData d;
            d.LanguageID = 2;
            return d;
        }());
        AddMeter(rig, c.SN, AppSubRunStates::ReadCalibrationData);
        FShown.clear();
        ASSERT_TRUE(rig.Bll.pHandleCalibrationData(
            "/dev/m", reinterpret_cast<const uint8_t*>(block.constData()), int(block.size())));
        const QStringList files = QDir(FDir.filePath("CalibrationData")).entryList(QDir::Files);
        EXPECT_TRUE(files.contains(c.Name)) << files.join(",").toStdString();
        QFile f(FDir.filePath("CalibrationData/" + c.Name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), block);
        EXPECT_EQ(rig.Meter("/dev/m").AppSubRunState, AppSubRunStates::None);
        ASSERT_EQ(FShown.size(), 1);
        EXPECT_TRUE(FShown[0].startsWith("Write calibration data file ["));
        // Nothing lands outside the folder.
        EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);
    }
}

TEST_F(CalibrationFile, WrittenOnlyForAReadyMeterMarkedForIt) {
    const QByteArray block("abc");
    for (int32_t sub : {AppSubRunStates::None, AppSubRunStates::LoadDefaultCalibration}) {
        TDetectRig rig;
        AddMeter(rig, "SN1", sub);
        EXPECT_FALSE(rig.Bll.pHandleCalibrationData(
            "/dev/m", reinterpret_cast<const uint8_t*>(block.constData()), 3));
        EXPECT_FALSE(QDir(FDir.filePath("CalibrationData")).exists("SN1.dld"));
        EXPECT_EQ(rig.Meter("/dev/m").AppSubRunState, sub);
    }
    TDetectRig rig;
    EXPECT_FALSE(rig.Bll.pHandleCalibrationData(
        "/dev/unknown", reinterpret_cast<const uint8_t*>(block.constData()), 3));
    EXPECT_EQ(rig.LineCount("没有找到CommID[/dev/unknown]对应的仪表控制数据.", clr::Maroon), 1);
}

TEST_F(CalibrationFile, AFailedWriteKeepsTheMark) {
    TDetectRig rig;
    AddMeter(rig, "SN2", AppSubRunStates::ReadCalibrationData);
    // A folder in the file's place: the file cannot be written.
    ASSERT_TRUE(QDir(FDir.path()).mkpath("CalibrationData/SN2.dld"));
    const QByteArray block("new");
    EXPECT_FALSE(rig.Bll.pHandleCalibrationData(
        "/dev/m", reinterpret_cast<const uint8_t*>(block.constData()), 3));
    EXPECT_EQ(rig.Meter("/dev/m").AppSubRunState, AppSubRunStates::ReadCalibrationData);
    EXPECT_EQ(rig.LineCount("写入校准数据文件[", clr::Red), 1);
    EXPECT_TRUE(FShown.isEmpty());
}

// A block of a size no calibration block has makes no file that could not be written back; the
// largest one does.
TEST_F(CalibrationFile, OnlyABlockOfACalibrationBlockSizeMakesAFile) {
    for (const int size : {0, 373, 2000, 372}) {
        SCOPED_TRACE(size);
        TDetectRig rig;
        AddMeter(rig, "SN3", AppSubRunStates::ReadCalibrationData);
        const QByteArray block(size, '\x5A');
        const bool written = rig.Bll.pHandleCalibrationData(
            "/dev/m", reinterpret_cast<const uint8_t*>(block.constData()), size);
        EXPECT_EQ(written, size == 372);
        EXPECT_EQ(QFile::exists(FDir.filePath("CalibrationData/SN3.dld")), size == 372);
        if (size != 372) {
            EXPECT_EQ(rig.LineCount("准备写入文件时失败.", clr::Red), 1);
            EXPECT_TRUE(FShown.isEmpty());
        }
    }
}
