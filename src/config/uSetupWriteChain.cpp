/*
 * Writes a meter's configuration as a chain of write requests, one command at a time, each sent
 * only after the meter acknowledged the one before. A Start method copies the meter snapshot and
 * sends the first command. OnAnswer then picks the next command from the acknowledged one, the
 * plan flags and the meter's model, version and factory data, and raises the matching write event.
 * A ZOR8 configuration runs through the organisation name (optional), sampling interval, sensor
 * types (optional), parameter sets (optional, perhaps in pieces), templets and channel
 * configuration, then recording settings or parameter initialisation; other models run channel
 * configuration, templets and parameter initialisation.
 */
#include "uSetupWriteChain.h"

#include "uBaseDef.h"
#include "uIdentityDef.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// Texts and acknowledgement limit of one write command, looked up by command code. The order of
// cSteps does not set the order of the chain; OnAnswer decides that.
struct TStepText {
    uint8_t Cmd;
    const char* Name;        // for the lines of a failed chain
    const char16_t* Prompt;  // the send line of the debug pane
    const char16_t* Done;    // the line of its acknowledgement
    size_t Bound;            // longest acknowledgement taken; 0: any
};

// Done is null only for the parameter sets, because their handler writes its own line carrying
// index and count.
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
};

// Linear search by command code. A code not in cSteps gets a neutral entry with empty texts and
// Bound 0, so its acknowledgement is never refused as too long and logs no line.
const TStepText& StepText(uint8_t ACmd) {
    for (const TStepText& s : cSteps)
        if (s.Cmd == ACmd) return s;
    static const TStepText unknown{0, "a setting", u"", u"", 0};
    return unknown;
}

QString Hex(uint8_t ACmd) {
    // Two upper-case hex digits: 10 becomes "a", then "A", then "0A", giving "0x0A".
    return QStringLiteral("0x") + QString::number(ACmd, 16).toUpper().rightJustified(2, u'0');
}

bool IsCalParamModel(uint8_t AModel) {
    // Models whose parameter sets are acknowledged piece by piece in pAfterCalParams; for any
    // other model such an acknowledgement moves straight on to the templets.
    return AModel == METER_MODEL_ZOR8 || AModel == 52 || AModel == 53;
}

// The four-channel templets travel as their 3-byte head and the valid entries.
QByteArray FourChannelTempletPayload(const TArraySensorTempletData& A) {
    // ValidTempletNum is clamped so that a bad count cannot size the payload past the array; with
    // 2 valid entries the payload is 3 + 2 × sizeof(TSensorTempletData) bytes.
    const size_t n = std::min<size_t>(A.ValidTempletNum, SENSOR_TEMPLET_NUM);
    return WireRecordToBytes(A, 3 + sizeof(TSensorTempletData) * n);
}

}  // namespace

bool TSetupWriteChain::pBeginWith(const TMeterControl& AMeter, uint8_t AFirst) {
    // Refuses a second chain while one runs, so FMeter and FStep are never replaced under an
    // outstanding request.
    if (IsRunning()) return false;
    FMeter = AMeter;
    // Restarted so the first request is named step 1, because pSendStep increments before building
    // it.
    FStep = 0;
    // While false, an acknowledgement counting zero parameter sets goes to fNextCalParamPiece
    // instead of failing the chain.
    FCalParamContinuing = false;
    pBegin();
    return pSendStep(AFirst);
}

bool TSetupWriteChain::StartConfig(const TMeterControl& AMeter, const TSetupConfigPlan& APlan) {
    FPlan = APlan;
    if (AMeter.MeterModel != METER_MODEL_ZOR8) {
        // Other models ignore the plan: it is cleared and the chain starts at their channel
        // configuration.
        FPlan = {};
        return pBeginWith(AMeter, CHANNEL_RUN_CONFIG_DATA);
    }
    // Without the organisation name, the chain starts at the sampling interval, which every ZOR8
    // configuration write sends.
    return pBeginWith(AMeter, APlan.WriteOrgName ? COMPANY_NAME : ZOR8_SAMPLE_RATE);
}

bool TSetupWriteChain::StartDisplay(const TMeterControl& AMeter) {
    // These chains read no plan flags, so a plan left by an earlier configuration write is
    // cleared.
    FPlan = {};
    return pBeginWith(AMeter, METER_DISPLAY_CONFIG_DATA);
}

bool TSetupWriteChain::StartExtFunc(const TMeterControl& AMeter) {
    FPlan = {};
    return pBeginWith(AMeter, EXT_FUNC_CONFIG_DATA);
}

TChainRequest TSetupWriteChain::fRequest(uint8_t ACmd) const {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ACmd;
    const TStepText& t = StepText(ACmd);
    // Prompt goes to the debug pane; What names the step in failure lines as "step N: name (hex
    // code)".
    r.Prompt = QString::fromUtf16(t.Prompt);
    r.What =
        QStringLiteral("step %1: %2 (%3)").arg(FStep).arg(QString::fromLatin1(t.Name), Hex(ACmd));
    const TMeterControl& m = FMeter;
    switch (ACmd) {
        case COMPANY_NAME:
            // The organisation name travels with one trailing zero byte.
            r.Payload = fOrgNameBytes(m.ZOR8MeterCurrentState) + QByteArray(1, '\0');
            break;
        case ZOR8_SAMPLE_RATE:
            r.Payload = MakeZOR8SampleRateSetPayload(m.ZOR8MeterCurrentState.SampleRate);
            break;
        case METER_SENSOR_TYPE_DATA:
            r.Payload = MakeSensorTypeSetPayload(m.SensorTypeSumData);
            break;
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            r.Payload = MakeSensorCalParamSetPayload(m.SensorCalParamSum);
            break;
        case ZOR_8_SENSOR_TEMPLET_DATA:
            r.Payload = MakeSensorTempletSetPayload(m.ZOR8ArraySensorTempletData);
            break;
        case ZOR_8_RUN_CONFIG_DATA:
            r.Payload = MakeZOR8RunConfigSetPayload(m.ZOR8ArrayChannelRunConfigData);
            break;
        case EXT_FUNC_CONFIG_DATA:
            r.Payload = MakeExtFuncConfigSetPayload(m.ExtFuncConfigData);
            break;
        case METER_DISPLAY_CONFIG_DATA:
            r.Payload = MakeMeterDisplayConfigSetPayload(m.MeterDisplayConfigData);
            break;
        case CHANNEL_RUN_CONFIG_DATA:
            r.Payload = WireRecordToBytes(m.ChannelRunConfigData);
            break;
        case SENSOR_TEMPLET_DATA:
            r.Payload = FourChannelTempletPayload(m.ArraySensorTempletData);
            break;
        default:  // PARAMETER_INIT: value 0, nothing carried
            break;
    }
    return r;
}

bool TSetupWriteChain::pSendStep(uint8_t ACmd) {
    // Every step passes through here except parameter pieces, which advance FStep themselves in
    // pSendCalParamPiece.
    ++FStep;
    return pSend(fRequest(ACmd));
}

bool TSetupWriteChain::fParamsDue() const {
    // All three conditions must hold: the plan marks the sets changed, the model takes them, and
    // the software is at least SENSOR_CAL_PARAM_MIN_SOFT_VERSION. Otherwise the chain goes from
    // sensor types straight to the templets.
    return FPlan.SensorCalParamsIsChanged && IsCalParamModel(FMeter.MeterModel) &&
           FMeter.MeterSoftVersion >= SENSOR_CAL_PARAM_MIN_SOFT_VERSION;
}

bool TSetupWriteChain::fTooLong(const TCmdHandleData& AData, size_t ABound) {
    // A Bound of 0 accepts any length. Otherwise an acknowledgement longer than the record it
    // answers fails the chain, and OnAnswer stops there.
    if (ABound == 0 || AData.fBlockLength() <= ABound) return false;
    pFail(QStringLiteral("The meter acknowledged %1 with %2 bytes, more than the block holds.")
              .arg(InFlight().fWhat())
              .arg(AData.fBlockLength()));
    return true;
}

void TSetupWriteChain::pDone(const QString& ALine, uint8_t ANext) {
    // An empty line is not logged. A zero ANext sends nothing, which leaves the caller to send,
    // finish or fail.
    if (!ALine.isEmpty()) pLine(clr::Purple, ALine);
    if (ANext) pSendStep(ANext);
}

void TSetupWriteChain::OnAnswer(const TCmdHandleData& AData) {
    const QString& id = CommID();
    const TSetupWriteEvents& e = FEvents;
    const TStepText& t = StepText(AData.CmdChar);
    // The length check comes before any event, so a refused acknowledgement raises none.
    if (fTooLong(AData, t.Bound)) return;
    const QString line = t.Done ? QString::fromUtf16(t.Done) : QString();
    switch (AData.CmdChar) {
        case COMPANY_NAME:
            if (e.FOnWriteMeterIDDataEvent)
                e.FOnWriteMeterIDDataEvent(id,
                                           MeterTextToString(FMeter.ZOR8MeterCurrentState.OrgName));
            return pDone(line, ZOR8_SAMPLE_RATE);
        case ZOR8_SAMPLE_RATE:
            if (e.FOnWriteSampleRateDataEvent)
                e.FOnWriteSampleRateDataEvent(id, FMeter.ZOR8MeterCurrentState.SampleRate);
            // Sensor types are sent only when the plan marks them changed; either way,
            // pAfterSensorTypes makes the next choice.
            if (FPlan.SensorTypeIsChanged) return pDone(line, METER_SENSOR_TYPE_DATA);
            pDone(line);
            return pAfterSensorTypes();
        case METER_SENSOR_TYPE_DATA:
            if (e.FOnWriteSensorTypeSumDataEvent)
                e.FOnWriteSensorTypeSumDataEvent(id, FMeter.SensorTypeSumData);
            pDone(line);
            return pAfterSensorTypes();
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            // The parameter sets may take several acknowledgements; pAfterCalParams decides
            // whether another piece follows.
            return pAfterCalParams(AData);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            if (e.FOnWriteZOR8ArraySensorTempletDataEvent)
                e.FOnWriteZOR8ArraySensorTempletDataEvent(id, FMeter.ZOR8ArraySensorTempletData);
            return pDone(line, ZOR_8_RUN_CONFIG_DATA);
        case ZOR_8_RUN_CONFIG_DATA:
            if (e.FOnWriteZOR8ArrayChannelRunConfigDataEvent)
                e.FOnWriteZOR8ArrayChannelRunConfigDataEvent(id,
                                                             FMeter.ZOR8ArrayChannelRunConfigData);
            // Recording settings follow only when the sensor types changed and the factory data
            // reports 1 for the extended function. Their acknowledgement ends the chain; the other
            // branch ends after parameter initialisation.
            return pDone(
                line, FPlan.SensorTypeIsChanged && FMeter.ZOR8FactoryData.EM_SupportExtFunction == 1
                          ? EXT_FUNC_CONFIG_DATA
                          : PARAMETER_INIT);
        case EXT_FUNC_CONFIG_DATA:
            if (e.FOnWriteExtFuncConfigDataEvent)
                e.FOnWriteExtFuncConfigDataEvent(id, FMeter.ExtFuncConfigData);
            pDone(line);
            // This branch ends the chain without a parameter initialisation.
            return pFinish(QStringLiteral("The meter took every setting of this write."));
        case METER_DISPLAY_CONFIG_DATA:
            if (e.FOnWriteMeterDisplayConfigDataEvent)
                e.FOnWriteMeterDisplayConfigDataEvent(id, FMeter.MeterDisplayConfigData);
            return pDone(line, PARAMETER_INIT);
        case CHANNEL_RUN_CONFIG_DATA:
            return pDone(line, SENSOR_TEMPLET_DATA);
        case SENSOR_TEMPLET_DATA:
            return pDone(line, PARAMETER_INIT);
        case PARAMETER_INIT:
            pDone(line);
            return pFinish(QStringLiteral("The meter took every setting of this write."));
        default:
            return pFail(QStringLiteral("An acknowledgement of %1 came unasked.")
                             .arg(CmdCodeToStr(AData.CmdChar)));
    }
}

void TSetupWriteChain::pAfterSensorTypes() {
    if (fParamsDue()) {
        pLine(clr::SkyBlue, QStringLiteral("有计算参数变化,发送数据."));
        return void(pSendStep(ZOR_8_SENSOR_CAL_PARAM_DATA));
    }
    pSendStep(ZOR_8_SENSOR_TEMPLET_DATA);
}

void TSetupWriteChain::pAfterCalParams(const TCmdHandleData& AData) {
    // For a model outside IsCalParamModel the acknowledgement is not read, and the chain moves on
    // to the templets.
    if (!IsCalParamModel(FMeter.MeterModel)) {
        pSendStep(ZOR_8_SENSOR_TEMPLET_DATA);
        return;
    }
    TSensorCalParamSum W{};
    // The acknowledgement is read as a parameter record; its DataIndex and DataNumber say how far
    // the meter has taken the sets.
    AData.fCopyTo(W);
    pLine(clr::Purple, QStringLiteral("设置ZOR8传感器计算参数数据 --> 成功,Index(%1)Num(%2).")
                           .arg(W.DataIndex)
                           .arg(W.DataNumber));
    // Once pieces are being sent, an acknowledgement that took no set would resend the same piece
    // endlessly, so it fails the chain.
    if (FCalParamContinuing && W.DataNumber == 0)
        return pFail(QStringLiteral("The meter took none of the sensor parameter sets sent in %1.")
                         .arg(InFlight().fWhat()));
    const TCalParamStep next =
        fNextCalParamPiece(W.DataIndex, W.DataNumber, ClampedParamNumber(FMeter.SensorCalParamSum));
    switch (next.Kind) {
        case TCalParamStep::Invalid:
            pLine(clr::Red,
                  QStringLiteral("收到[写ZOR8传感器计算参数数据]回复数据.但索引值[%1]无效.")
                      .arg(next.Index));
            return pFail(QStringLiteral("The meter acknowledged sensor parameter sets up to index "
                                        "%1, beyond the 20 a table holds.")
                             .arg(next.Index));
        case TCalParamStep::Piece:
            return pSendCalParamPiece(W, next.Index, next.Count);
        case TCalParamStep::Done:
            // The parameter event fires only after the last piece, and it carries the whole
            // parameter record.
            if (FEvents.FOnWriteSensorCalParamModifyEvent)
                FEvents.FOnWriteSensorCalParamModifyEvent(CommID(), FMeter.SensorCalParamSum);
            pSendStep(ZOR_8_SENSOR_TEMPLET_DATA);
            return;
    }
}

void TSetupWriteChain::pSendCalParamPiece(const TSensorCalParamSum& AHead, size_t AIndex,
                                          size_t ACount) {
    FCalParamContinuing = true;
    // This path builds its request directly instead of through pSendStep, so the step count is
    // advanced here.
    ++FStep;
    TChainRequest r = fRequest(ZOR_8_SENSOR_CAL_PARAM_DATA);
    // The piece's start index travels as the data ID, cut to one byte.
    r.AddDataID = uint8_t(AIndex);
    // The full payload that fRequest built is replaced by this piece alone, made from the
    // acknowledged head and the meter's parameter record.
    r.Payload = MakeSensorCalParamPieceSetPayload(AHead, FMeter.SensorCalParamSum, AIndex, ACount);
    r.Prompt = QStringLiteral("继续ZOR8设置传感器计算参数数据指令提交,Index(%1)Num(%2).")
                   .arg(AIndex)
                   .arg(ACount);
    pSend(r);
}
