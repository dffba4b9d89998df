/*
 * Writes the setup pages' changes to the meter as a chain of set commands. The Start methods build
 * a plan of blocks. For model ZOR8 most blocks go only when the bytes to be sent differ from the
 * bytes of the record the meter holds; other models get a fixed three-block plan. pStartPlan hands
 * the plan to the progress record and sends the first block. Each acknowledgement passes through
 * OnAnswer, which checks it, marks the block taken, tells it as accepted and calls pNext for the
 * block the progress names next. FMeter, FHeld and FPlan are set when a chain starts and are read
 * by every later step.
 */
#include "uSetupWriteChain.h"

#include <algorithm>
#include <memory>

#include "uBaseDef.h"
#include "uBlockReadBack.h"
#include "uIdentityDef.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

struct TStepText {
    uint8_t Cmd;
    const char* Name;        // for the lines of a failed chain
    const char16_t* Prompt;  // the send line of the debug pane
    const char16_t* Done;    // the line of its acknowledgement
    size_t Bound;            // longest acknowledgement taken; 0: any
};

// One row per set command. A command missing here gets the fallback row of StepText. The
// parameter-set row has no Done text because pOnCalParamAck writes its own line from
// TCalParamWrite::fAckLine.
constexpr TStepText cSteps[] = {
    {COMPANY_NAME, "the organisation name", u"设置仪表标识(组织机构名称)指令提交.",
     u"设置仪表标识(组织机构名称) --> 成功.", 0},
    {ZOR8_SAMPLE_RATE, "the sampling interval", u"设置ZOR8采样速率指令提交.",
     u"设置ZOR8仪表采样速率数据 --> 成功.", sizeof(TZOR8SampleRate)},
    {METER_SENSOR_TYPE_DATA, "the sensor types", u"设置传感器类型数据指令提交.",
     u"设置ZOR8传感器类型数据 --> 成功.", sizeof(TSensorTypeSumData)},
    {ZOR_8_SENSOR_CAL_PARAM_DATA, "the sensor parameter sets", u"设置传感器计算参数指令提交.",
     nullptr, sizeof(TSensorCalParamSum)},
    {ZOR_8_SENSOR_TEMPLET_DATA, "the sensor templets", u"设置传感器模板配置数据指令提交.",
     u"设置ZOR8传感器模板数据 --> 成功.", sizeof(TZOR8ArraySensorTempletSumData)},
    {ZOR_8_RUN_CONFIG_DATA, "the channel configuration", u"设置通道运行配置数据指令提交.",
     u"设置ZOR8仪表通道运行配置数据 --> 成功.", sizeof(TZOR8ArrayChannelRunConfigData)},
    {EXT_FUNC_CONFIG_DATA, "the recording and trigger settings", u"设置仪表附加功能指令提交.",
     u"设置仪表附加功能数据 --> 成功.", 0},
    {METER_DISPLAY_CONFIG_DATA, "the display settings", u"设置仪表显示配置数据指令提交.",
     u"设置仪表显示配置数据 --> 成功.", 0},
    {PARAMETER_INIT, "the parameter initialisation", u"增加完成后参数初始化",
     u"参数初始化 --> 成功.", 0},
    {CHANNEL_RUN_CONFIG_DATA, "the channel configuration", u"设置仪表配置数据指令提交.",
     u"读取通道配置数据 --> 成功.", 0},
    {SENSOR_TEMPLET_DATA, "the sensor templets", u"设置通道传感器模板数据指令提交.",
     u"设置传感器模板数据-->成功.", 0},
    {METER_SENSOR_LIB_DATA, "the sensor model library", u"设置传感器型号库数据指令提交.",
     u"设置仪表传感器库数据 --> 成功.", sizeof(TSensorModelLibSumData)},
};

// Linear search. An unlisted command gets one shared static row with a generic name, empty texts
// and bound 0, so fTooLong never rejects its acknowledgement.
const TStepText& StepText(uint8_t ACmd) {
    for (const TStepText& s : cSteps)
        if (s.Cmd == ACmd) return s;
    static const TStepText unknown{0, "a setting", u"", u"", 0};
    return unknown;
}

// Two upper-case hex digits after "0x": a code of 10 gives "0x0A".
QString Hex(uint8_t ACmd) {
    return QStringLiteral("0x") + QString::number(ACmd, 16).toUpper().rightJustified(2, u'0');
}

// Models whose configuration write may include the parameter-set block; fParamsDue also requires
// the software version.
bool IsCalParamModel(uint8_t AModel) {
    return AModel == METER_MODEL_ZOR8 || AModel == 52 || AModel == 53;
}

// The four-channel templets travel as their 3-byte head and the valid entries.
QByteArray FourChannelTempletPayload(const TArraySensorTempletData& A) {
    // The count is capped at SENSOR_TEMPLET_NUM so that a larger count never reaches past the
    // array. For example, 2 valid templets give 3 + 2 × sizeof(TSensorTempletData) bytes.
    const size_t n = std::min<size_t>(A.ValidTempletNum, SENSOR_TEMPLET_NUM);
    return WireRecordToBytes(A, 3 + sizeof(TSensorTempletData) * n);
}

}  // namespace

// The shared start of every plan. It refuses while a chain runs and keeps the record to write. It
// restarts the step numbers and ends before any send when a planned block was read short. An empty
// plan makes pNext find no current block and finish at once with the "nothing written" report. The
// result is whether the chain still runs after the first send.
bool TSetupWriteChain::pStartPlan(const TMeterControl& AMeter, std::vector<uint8_t> APlanned) {
    if (IsRunning()) return false;
    FMeter = AMeter;
    // FPlanned keeps its own copy because APlanned is moved into pBeginWrite on the next line.
    FPlanned = APlanned;
    FStep = 0;
    pBeginWrite(std::move(APlanned));
    // fRefusedShort looks in FHeld.ShortBlocks, so every caller sets FHeld before calling
    // pStartPlan.
    if (fRefusedShort()) return false;
    pNext();
    return IsRunning();
}

bool TSetupWriteChain::fRefusedShort() {
    // A block the meter sent short would go with zeros where its bytes were never read.
    std::vector<TShortBlock> shorts;
    for (uint8_t cmd : FPlanned)
        if (const std::optional<TShortBlock> s = fShortBlock(cmd, FHeld.ShortBlocks))
            shorts.push_back(*s);
    if (shorts.empty()) return false;
    // The short blocks go into the report, each with the byte count the meter sent, and
    // pNotWrittenShort marks the whole plan as not sent.
    FProgress.pNotWrittenShort(std::move(shorts));
    pFail(fWriteReportText(FProgress.fReport()));
    return true;
}

bool TSetupWriteChain::StartConfig(const TMeterControl& AHeld, const TMeterControl& AWrite,
                                   const TSetupConfigPlan& APlan) {
    if (IsRunning()) return false;
    // Models other than ZOR8 send the four-channel configuration, the four-channel templets and
    // the initialisation, whatever they hold. FPlan is cleared so that fRequest takes no plan
    // library.
    if (AWrite.MeterModel != METER_MODEL_ZOR8) {
        FPlan = {};
        FHeld = AHeld;
        return pStartPlan(AWrite, {CHANNEL_RUN_CONFIG_DATA, SENSOR_TEMPLET_DATA, PARAMETER_INIT});
    }
    FPlan = APlan;
    // FMeter must be set before fParamsDue runs below, because fParamsDue reads the model, the
    // version and the parameter sets of FMeter.
    FMeter = AWrite;
    FHeld = AHeld;
    const auto differs = [&](uint8_t ACmd) {
        return fBlockPayload(ACmd, AHeld) != fBlockPayload(ACmd, AWrite);
    };
    std::vector<uint8_t> planned;
    // The plan order is: library, name, sampling interval, sensor types, parameter sets, templets,
    // channel configuration, and last either the extended-function block or the initialisation.
    if (FPlan.Lib) planned.push_back(METER_SENSOR_LIB_DATA);
    if (FPlan.WriteOrgName) planned.push_back(COMPANY_NAME);
    for (uint8_t cmd : {ZOR8_SAMPLE_RATE, METER_SENSOR_TYPE_DATA})
        if (differs(cmd)) planned.push_back(cmd);
    if (fParamsDue(AHeld)) planned.push_back(ZOR_8_SENSOR_CAL_PARAM_DATA);
    for (uint8_t cmd : {ZOR_8_SENSOR_TEMPLET_DATA, ZOR_8_RUN_CONFIG_DATA})
        if (differs(cmd)) planned.push_back(cmd);
    // Only blocks other than the library and the name count as configuration; a write of the
    // library or the name alone is followed by no PARAMETER_INIT.
    const bool config = std::any_of(planned.begin(), planned.end(), [](uint8_t ACmd) {
        return ACmd != METER_SENSOR_LIB_DATA && ACmd != COMPANY_NAME;
    });
    // The extended-function block closes the write instead of the initialisation when the plan
    // asks for it, the meter's factory byte is 1 and the block differs. Otherwise PARAMETER_INIT
    // follows only a configuration block. For example, sensor types and run configuration with
    // ExtFuncFollows false give [METER_SENSOR_TYPE_DATA, ZOR_8_RUN_CONFIG_DATA, PARAMETER_INIT].
    if (FPlan.ExtFuncFollows && AWrite.ZOR8FactoryData.EM_SupportExtFunction == 1 &&
        differs(EXT_FUNC_CONFIG_DATA))
        planned.push_back(EXT_FUNC_CONFIG_DATA);
    else if (config)
        planned.push_back(PARAMETER_INIT);
    return pStartPlan(AWrite, planned);
}

bool TSetupWriteChain::StartDisplay(const TMeterControl& AHeld, const TMeterControl& AWrite) {
    if (IsRunning()) return false;
    FPlan = {};
    FHeld = AHeld;
    // Equal display bytes give an empty plan, which finishes at once; otherwise the display block
    // goes, then the initialisation.
    if (fBlockPayload(METER_DISPLAY_CONFIG_DATA, AHeld) ==
        fBlockPayload(METER_DISPLAY_CONFIG_DATA, AWrite))
        return pStartPlan(AWrite, {});
    return pStartPlan(AWrite, {METER_DISPLAY_CONFIG_DATA, PARAMETER_INIT});
}

bool TSetupWriteChain::StartExtFunc(const TMeterControl& AHeld, const TMeterControl& AWrite) {
    if (IsRunning()) return false;
    FPlan = {};
    FHeld = AHeld;
    // The extended-function block goes alone, with no initialisation after it.
    if (fBlockPayload(EXT_FUNC_CONFIG_DATA, AHeld) == fBlockPayload(EXT_FUNC_CONFIG_DATA, AWrite))
        return pStartPlan(AWrite, {});
    return pStartPlan(AWrite, {EXT_FUNC_CONFIG_DATA});
}

bool TSetupWriteChain::OnRefusedGoOn(const TCmdHandleData& AData) {
    // The base class answers first. Only a refused sampling interval goes on, and only when no
    // read-back is running, no stop was asked and no further answer to that command is owed.
    if (TReadBackChain::OnRefusedGoOn(AData)) return true;
    // The sampling interval stands alone: a meter that refuses it (while it records, or an
    // interval it does not know) still takes the rest.
    if (ReadingBack() || AData.CmdChar != ZOR8_SAMPLE_RATE || FStopping ||
        OwedAnswers(ZOR8_SAMPLE_RATE) > 0)
        return false;
    FRefused = false;
    pLine(clr::Maroon, QStringLiteral("The meter refused %1; the write goes on without it.")
                           .arg(InFlight().fWhat()));
    // The block is recorded as refused: fReport lists it under Refused, not Taken, although the
    // index has moved past it.
    FProgress.pRefusedGoOn();
    pNext();
    return true;
}

// The detail given only while the parameter sets are the current block and at least one set was
// taken; it ends the stop sentence of the report.
QString TSetupWriteChain::fCalDetail() const {
    return FProgress.Current() == ZOR_8_SENSOR_CAL_PARAM_DATA && FCalParams.Taken() > 0
               ? FCalParams.fTakenText()
               : QString();
}

void TSetupWriteChain::OnReadSending(TChainRequest& ARead) {
    // Read-back requests take numbers from the same counter as the sends, so the step numbers run
    // on through the read-back.
    ARead.What = QStringLiteral("step %1: %2").arg(++FStep).arg(ARead.What);
}

// The three sides are what was read, what was sent and what the meter held before. The parameter
// sets go through MakeSensorCalParamContent; every other block is compared as its set payload.
TReadBackSides TSetupWriteChain::fReadBackSides(uint8_t ACmd, const TMeterControl& ARead) const {
    // The parameter sets are compared without the note of the part a set carried.
    const auto content = [ACmd](const TMeterControl& M) {
        return ACmd == ZOR_8_SENSOR_CAL_PARAM_DATA ? MakeSensorCalParamContent(M.SensorCalParamSum)
                                                   : fBlockPayload(ACmd, M);
    };
    return {content(ARead), content(FMeter), content(FHeld)};
}

void TSetupWriteChain::OnReadBack(uint8_t ACmd, const TMeterControl& ARead) {
    // A block read back is told as the meter answered it (AReadBack true), not mirrored as sent.
    pRaiseEvent(ACmd, ARead, true);
}

// Static, so that the Start methods and fParamsDue compare the held record and the record to write
// byte for byte as they would be sent. ALib replaces the record's library. Any command not listed,
// such as PARAMETER_INIT, gives an empty payload.
QByteArray TSetupWriteChain::fBlockPayload(uint8_t ACmd, const TMeterControl& m,
                                           const TSensorModelLibSumData* ALib) {
    switch (ACmd) {
        case METER_SENSOR_LIB_DATA:
            return MakeSensorModelLibSetPayload(ALib ? *ALib : m.SensorModelLibSumData);
        case COMPANY_NAME:
            // fOrgNameBytes gives the 19 text bytes; the terminating zero is appended here, so the
            // payload is 20 bytes.
            return fOrgNameBytes(m.ZOR8MeterCurrentState) + QByteArray(1, '\0');
        case ZOR8_SAMPLE_RATE:
            return MakeZOR8SampleRateSetPayload(m.ZOR8MeterCurrentState.SampleRate);
        case METER_SENSOR_TYPE_DATA:
            return MakeSensorTypeSetPayload(m.SensorTypeSumData);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return MakeSensorCalParamSetPayload(m.SensorCalParamSum);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return MakeSensorTempletSetPayload(m.ZOR8ArraySensorTempletData);
        case ZOR_8_RUN_CONFIG_DATA:
            return MakeZOR8RunConfigSetPayload(m.ZOR8ArrayChannelRunConfigData);
        case EXT_FUNC_CONFIG_DATA:
            return MakeExtFuncConfigSetPayload(m.ExtFuncConfigData);
        case METER_DISPLAY_CONFIG_DATA:
            return MakeMeterDisplayConfigSetPayload(m.MeterDisplayConfigData);
        case CHANNEL_RUN_CONFIG_DATA:
            return WireRecordToBytes(m.ChannelRunConfigData);
        case SENSOR_TEMPLET_DATA:
            return FourChannelTempletPayload(m.ArraySensorTempletData);
        default:  // PARAMETER_INIT: value 0, nothing carried
            return {};
    }
}

TChainRequest TSetupWriteChain::fRequest(uint8_t ACmd) const {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ACmd;
    r.Prompt = QString::fromUtf16(StepText(ACmd).Prompt);
    // The library comes from the plan when it has one, so the meter receives the library the
    // templets were built from, not the one in the record.
    r.Payload = fBlockPayload(ACmd, FMeter, FPlan.Lib ? &*FPlan.Lib : nullptr);
    return r;
}

bool TSetupWriteChain::pSendRequest(TChainRequest ARequest) {
    // The label reads, for example, "step 3: the sensor types (0x..)", with the name and code from
    // the step table. FSending is true only while pSend runs.
    ++FStep;
    ARequest.What =
        QStringLiteral("step %1: %2 (%3)")
            .arg(FStep)
            .arg(QString::fromLatin1(StepText(ARequest.CmdChar).Name), Hex(ARequest.CmdChar));
    FSending = true;
    const bool sent = pSend(ARequest);
    FSending = false;
    return sent;
}

void TSetupWriteChain::pNext() {
    const uint8_t due = FProgress.Current();
    // Current is 0 when the plan is used up or the progress stopped; either way the chain finishes
    // with the report text.
    if (due == 0) return pFinish(fWriteReportText(FProgress.fReport()));
    if (FStopping) {
        // Asking to stop takes effect between blocks: the current block and the ones after it are
        // reported as not sent.
        FProgress.pUnsent();
        return Cancel(QStringLiteral("Stopped after the set in flight; the rest was not sent."));
    }
    // The meter took nothing of the configuration (its sampling interval refused): there is
    // nothing for it to initialise.
    const std::vector<uint8_t> taken = FProgress.fReport().Taken;
    // The initialisation is erased from the plan, not skipped as unsent, so the report does not
    // list it. For example, with the plan [library, sampling interval, initialisation] and the
    // interval refused, the report shows the library taken, the interval refused and nothing as
    // not sent.
    if (due == PARAMETER_INIT && std::all_of(taken.begin(), taken.end(), [](uint8_t ACmd) {
            return ACmd == METER_SENSOR_LIB_DATA || ACmd == COMPANY_NAME;
        })) {
        FProgress.pDrop();
        return pNext();
    }
    if (due == ZOR_8_SENSOR_CAL_PARAM_DATA) {
        pLine(clr::SkyBlue, QStringLiteral("有计算参数变化,发送数据."));
        // The sets go in pieces: fBegin builds the first request, and pOnCalParamAck sends each
        // piece after it.
        pSendRequest(FCalParams.fBegin(FMeter.SensorCalParamSum));
        return;
    }
    pSendRequest(fRequest(due));
}

bool TSetupWriteChain::fParamsDue(const TMeterControl& AHeld) const {
    // The parameter sets are due only for the models of IsCalParamModel, from
    // SENSOR_CAL_PARAM_MIN_SOFT_VERSION on, and when their bytes differ.
    return IsCalParamModel(FMeter.MeterModel) &&
           FMeter.MeterSoftVersion >= SENSOR_CAL_PARAM_MIN_SOFT_VERSION &&
           fBlockPayload(ZOR_8_SENSOR_CAL_PARAM_DATA, AHeld) !=
               fBlockPayload(ZOR_8_SENSOR_CAL_PARAM_DATA, FMeter);
}

bool TSetupWriteChain::fTooLong(const TCmdHandleData& AData, size_t ABound) {
    // A bound of 0 accepts any length. A longer block stops the chain as BadAnswer and names the
    // step in flight.
    if (ABound == 0 || AData.fBlockLength() <= ABound) return false;
    pFailBecause(
        TWriteStop::BadAnswer,
        QStringLiteral("The meter acknowledged %1 with %2 bytes, more than the block holds.")
            .arg(InFlight().fWhat())
            .arg(AData.fBlockLength()));
    return true;
}

void TSetupWriteChain::pRaiseEvent(uint8_t ACmd, const TMeterControl& AFrom, bool AReadBack) {
    // A table read back keeps the count the meter holds, even one beyond the table's room.
    if (AReadBack)
        pTellAccepted(FAcceptedTo, CommID(), ACmd, AFrom);
    else
        pTellAccepted(FAcceptedTo, CommID(), ACmd, fAsSentMirror(AFrom));
    if (FOnAccepted) FOnAccepted(ACmd);
}

void TSetupWriteChain::OnAnswer(const TCmdHandleData& AData) {
    // The checks run in order: read-back answers, an acknowledgement of a block other than the
    // current one, the length bound, the echo test. Then come the parameter-set and plan-library
    // paths. Only after these is the block marked taken, told, and the next one sent.
    if (ReadingBack()) return pOnReadBack(AData);
    const TStepText& t = StepText(AData.CmdChar);
    if (AData.CmdChar != FProgress.Current())
        return pFailBecause(TWriteStop::BadAnswer,
                            QStringLiteral("An acknowledgement of %1 came unasked.")
                                .arg(CmdCodeToStr(AData.CmdChar)));
    if (fTooLong(AData, t.Bound)) return;
    if (fEchoNotAsSent(AData)) return;
    if (AData.CmdChar == ZOR_8_SENSOR_CAL_PARAM_DATA) return pOnCalParamAck(AData);
    if (AData.CmdChar == METER_SENSOR_LIB_DATA && FPlan.Lib) return pOnLibAck(AData);
    if (t.Done) pLine(clr::Purple, QString::fromUtf16(t.Done));
    FProgress.pTaken();
    pRaiseEvent(AData.CmdChar, FMeter);
    // pNext runs only when the chain still runs after the block was told.
    if (IsRunning()) pNext();
}

void TSetupWriteChain::pOnLibAck(const TCmdHandleData& AData) {
    QString problem;
    // fLibHeld derives from the acknowledgement the library the meter holds, and puts into problem
    // any text about it.
    const TSensorModelLibSumData held = TSensorLibWriteChain::fLibHeld(AData, *FPlan.Lib, problem);
    if (!problem.isEmpty()) pLine(clr::Maroon, problem);
    const TLibTakenDiff diff = fCompareLibTaken(*FPlan.Lib, held);
    // The program's record takes the library the meter holds, taken or not, as the
    // acknowledgement gives it.
    {
        // A fresh record whose only filled block is the library is told as read back, so the
        // program's record takes the library the meter reports.
        const auto from = std::make_unique<TMeterControl>();
        from->SensorModelLibSumData = held;
        pRaiseEvent(METER_SENSOR_LIB_DATA, *from, true);
    }
    if (!IsRunning()) return;
    // The templets of this write are built from the library sent: none goes to a meter that
    // holds another one.
    if (!diff.fTaken()) {
        // When the library was not taken, the chain stops as NotTaken with the difference as
        // detail, before any templet goes.
        FProgress.pStop(TWriteStop::NotTaken, fLibNotTakenText(diff));
        return pFail(
            QStringLiteral("The meter acknowledged the sensor model library but holds "
                           "another one; nothing more is written."));
    }
    pLine(clr::Purple, QString::fromUtf16(StepText(METER_SENSOR_LIB_DATA).Done));
    FProgress.pTaken();
    pNext();
}

void TSetupWriteChain::pOnCalParamAck(const TCmdHandleData& AData) {
    pLine(clr::Purple, TCalParamWrite::fAckLine(AData));
    const TCalParamWrite::TNext next = FCalParams.fOnAck(AData);
    // Failed stops as BadAnswer with the reason from FCalParams. Piece sends the next part of the
    // sets. Done falls through to finish the block like any other.
    switch (next.Kind) {
        case TCalParamWrite::TNext::Failed:
            return pFailBecause(TWriteStop::BadAnswer, next.Why);
        case TCalParamWrite::TNext::Piece:
            if (FStopping) {
                // A stop asked between pieces is reported as Closed, with the text of the sets
                // taken so far as its detail.
                FProgress.pStop(TWriteStop::Closed, fCalDetail());
                return Cancel(
                    QStringLiteral("Stopped after the set in flight; the rest of the "
                                   "sensor parameter sets was not sent."));
            }
            pSendRequest(next.Request);
            return;
        case TCalParamWrite::TNext::Done:
            break;
    }
    FProgress.pTaken();
    pRaiseEvent(ZOR_8_SENSOR_CAL_PARAM_DATA, FMeter);
    if (IsRunning()) pNext();
}
