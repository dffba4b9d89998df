/*
 * Writes up to three sensor tables to the meter, one after another. Start copies the plan, and
 * pNext sends the first table still in it. OnAnswer routes each acknowledgement by its command to
 * a handler, which drops that table from the plan, reports it and calls pNext again. The
 * calculation parameter sets may pass through pSendCalParams several times, steered by the index
 * and count the meter acknowledges. Once the plan is empty, pNext finishes the chain.
 */
#include "uSensorLibWriteChain.h"

#include <cstdint>

#include "uBaseDef.h"

namespace {

// A rest of sets whose payload is at most 512 bytes goes in one continuation; otherwise only 10
// sets are sent.
constexpr size_t kCalParamPieceBytes = 512;  // a continuation carries at most this much
constexpr size_t kCalParamPieceSets = 10;    // sets of a continuation that would not fit

// AAddDataID carries a continuation's first index; first writes leave it at 0.
TChainRequest SetRequest(uint8_t ACmd, QByteArray APayload, const char* APrompt, const char* AWhat,
                         uint8_t AAddDataID = 0) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ACmd;
    r.AddDataID = AAddDataID;
    r.Payload = std::move(APayload);
    r.Prompt = QString::fromUtf8(APrompt);
    r.What = QString::fromUtf8(AWhat);
    return r;
}

}  // namespace

bool TSensorLibWriteChain::fLibFromAck(const TCmdHandleData& AData, TSensorModelLibSumData& ALib) {
    const size_t len = AData.fBlockLength();
    // Shorter than the table head: there is no count to read.
    if (len < SENSOR_TABLE_HEAD_LEN) return false;
    const size_t count = AData.fWord(0);
    // A count above the maximum is refused before its length is compared, so an oversized count
    // never yields a library.
    if (count > SENSOR_MODEL_LIB_MAX_NUM || len != SensorModelLibSetLength(count)) return false;
    AData.fCopyTo(ALib);
    return true;
}

bool TSensorLibWriteChain::Start(const TPlan& APlan) {
    if (APlan.fIsEmpty() || IsRunning()) return false;
    FPlan = APlan;
    pBegin();
    // A send that fails leaves the chain stopped, so IsRunning tells whether the first set went
    // out.
    pNext();
    return IsRunning();
}

void TSensorLibWriteChain::pNext() {
    // The order is fixed: library, then parameter sets, then templets. Each handler resets its
    // table, so the next call moves on to the following one.
    if (FPlan.Lib) return pSendLib();
    // SIZE_MAX asks for the whole table as a first write; the head argument is then not used.
    if (FPlan.CalParams) return pSendCalParams(0, SIZE_MAX, 0, *FPlan.CalParams);
    if (FPlan.Templets) return pSendTemplets();
    pFinish(QStringLiteral("The sensor tables were written to the meter [%1].").arg(CommID()));
}

void TSensorLibWriteChain::pSendLib() {
    pSend(SetRequest(METER_SENSOR_LIB_DATA, MakeSensorModelLibSetPayload(*FPlan.Lib),
                     "设置传感器型号库数据指令提交.", "the sensor model library"));
}

// ACount SIZE_MAX: the whole table as the first write; otherwise a continuation of ACount sets
// from AIndex under the head of the last acknowledgement.
void TSensorLibWriteChain::pSendCalParams(size_t AIndex, size_t ACount, uint8_t AAddDataID,
                                          const TSensorCalParamSum& AHead) {
    const TSensorCalParamSum& sets = *FPlan.CalParams;
    // These record what is in flight, so the acknowledgement can be checked for progress.
    FCalIsPiece = ACount != SIZE_MAX;
    FCalFrom = FCalIsPiece ? AIndex : 0;
    if (ACount == SIZE_MAX) {
        pSend(SetRequest(ZOR_8_SENSOR_CAL_PARAM_DATA, MakeSensorCalParamSetPayload(sets),
                         "设置传感器计算参数指令提交.", "the calculation parameter sets"));
        return;
    }
    // The prompt is built as UTF-8 because SetRequest takes char text, which it converts back.
    const QByteArray prompt =
        QStringLiteral("继续ZOR8设置传感器计算参数数据指令提交,Index(%1)Num(%2).")
            .arg(AIndex)
            .arg(ACount)
            .toUtf8();
    pSend(SetRequest(ZOR_8_SENSOR_CAL_PARAM_DATA,
                     MakeSensorCalParamPieceSetPayload(AHead, sets, AIndex, ACount),
                     prompt.constData(), "the calculation parameter sets", AAddDataID));
}

void TSensorLibWriteChain::pSendTemplets() {
    pSend(SetRequest(ZOR_8_SENSOR_TEMPLET_DATA, MakeSensorTempletSetPayload(*FPlan.Templets),
                     "设置传感器模板配置数据指令提交.", "the sensor templets"));
}

void TSensorLibWriteChain::OnAnswer(const TCmdHandleData& AData) {
    switch (AData.CmdChar) {
        case METER_SENSOR_LIB_DATA:
            return pOnLibAck(AData);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return pOnCalParamAck(AData);
        case ZOR_8_SENSOR_TEMPLET_DATA:
            return pOnTempletAck(AData);
        default:
            return pFail(QStringLiteral("An answer to a command the chain did not send."));
    }
}

void TSensorLibWriteChain::pOnLibAck(const TCmdHandleData& AData) {
    // The library as written is kept unless the acknowledgement carries a whole library.
    TSensorModelLibSumData written = *FPlan.Lib;
    const size_t len = AData.fBlockLength();
    // An acknowledgement larger than the structure is refused before anything is copied from it.
    if (len > sizeof(TSensorModelLibSumData))
        return pFail(QStringLiteral("The acknowledgement of the sensor model library carries %1 "
                                    "bytes, more than a library holds; nothing more is written.")
                         .arg(len));
    TSensorModelLibSumData fromAck{};
    if (fLibFromAck(AData, fromAck)) {
        written = fromAck;
    } else if (len > 0) {
        pLine(clr::Maroon, QStringLiteral("The acknowledgement of the sensor model library carries "
                                          "%1 bytes, not 10 + 35 x its count; the library written "
                                          "is kept.")
                               .arg(len));
    }
    pLine(clr::Purple, QStringLiteral("设置仪表传感器库数据 --> 成功."));
    // The table is dropped before the callback so that pNext moves on. The callback may end the
    // chain, which is why pNext runs only while the chain is still running.
    FPlan.Lib.reset();
    if (FOnLibWritten) FOnLibWritten(written);
    if (IsRunning()) pNext();
}

void TSensorLibWriteChain::pOnCalParamAck(const TCmdHandleData& AData) {
    const size_t len = AData.fBlockLength();
    if (len > sizeof(TSensorCalParamSum))
        return pFail(QStringLiteral("The acknowledgement of the calculation parameter sets "
                                    "carries %1 bytes, more than the table holds; nothing more is "
                                    "written.")
                         .arg(len));
    TSensorCalParamSum ack{};
    // Only the head (DataIndex, DataNumber) of the acknowledgement is used below.
    AData.fCopyTo(ack);
    const TSensorCalParamSum& sets = *FPlan.CalParams;
    const size_t total = ClampedParamNumber(sets);
    pLine(clr::Purple, QStringLiteral("设置ZOR8传感器计算参数数据 --> 索引[%1]数量[%2].")
                           .arg(ack.DataIndex)
                           .arg(ack.DataNumber));
    // This is the first set the meter has not taken: index 0 with number 10 gives 10.
    const uint8_t next = static_cast<uint8_t>(ack.DataIndex + ack.DataNumber);
    if (next > SENSOR_CAL_PARAM_MAX_NUM)
        return pFail(
            QStringLiteral("收到[写ZOR8传感器计算参数数据]回复数据.但索引值[%1]无效.").arg(next));
    // Sets are left, so a continuation goes out from next, with next as its AddDataID, under the
    // acknowledgement as its head.
    if (total > next) {
        // A continuation that moved nothing on would be asked for again without end.
        if (FCalIsPiece && next <= FCalFrom)
            return pFail(QStringLiteral("The meter took none of the calculation parameter sets "
                                        "from %1 on.")
                             .arg(FCalFrom));
        const size_t rest = total - next;
        // Example: if the sets left fit in 512 bytes, all of them go in one continuation;
        // otherwise 10 go now and the next acknowledgement asks for more.
        const size_t count =
            SensorCalParamSetLength(rest) <= kCalParamPieceBytes ? rest : kCalParamPieceSets;
        return pSendCalParams(next, count, next, ack);
    }
    // The sets are copied before the reset, because sets refers into the optional that the reset
    // destroys.
    const TSensorCalParamSum written = sets;
    FPlan.CalParams.reset();
    if (FOnCalParamsWritten) FOnCalParamsWritten(written);
    if (IsRunning()) pNext();
}

void TSensorLibWriteChain::pOnTempletAck(const TCmdHandleData& AData) {
    const size_t len = AData.fBlockLength();
    // Only the length is checked; the templets reported are the ones written, not read from the
    // acknowledgement.
    if (len > sizeof(TZOR8ArraySensorTempletSumData))
        return pFail(QStringLiteral("The acknowledgement of the sensor templets carries %1 bytes, "
                                    "more than the table holds.")
                         .arg(len));
    pLine(clr::Purple, QStringLiteral("设置ZOR8传感器模板数据 --> 成功."));
    const TZOR8ArraySensorTempletSumData written = *FPlan.Templets;
    FPlan.Templets.reset();
    if (FOnTempletsWritten) FOnTempletsWritten(written);
    if (IsRunning()) pNext();
}
