/*
 * Writes up to three sensor tables to a meter, one set at a time, and reports which ones the meter
 * took. Start fixes the order (library, then parameter sets, then templets). It refuses the whole
 * write if any planned table was read short, and otherwise lets pNext send the first table that is
 * due. Each answer reaches OnAnswer, which hands it to the handler for that table. The handler
 * tells the accepted table, raises the page callback, marks the table taken and calls pNext again,
 * until no table is due and the chain finishes. Parameter sets go through TCalParamWrite, whose
 * FSets, FPieceFrom and FTaken last across the continuations of one write. After a write whose
 * outcome is unknown, fReadBackSides and OnReadBack compare what the meter holds with FSent and
 * FHeld.
 */
#include "uSensorLibWriteChain.h"

#include <cstdint>
#include <memory>

#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uSensorLibEdit.h"
#include "uSetupRules.h"

namespace {

// Builds a write packet for command ACmd. The payload is moved in and the prompt is read as UTF-8;
// Matches and AddDataID keep their defaults.
TChainRequest SetRequest(uint8_t ACmd, QByteArray APayload, const char* APrompt) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ACmd;
    r.Payload = std::move(APayload);
    r.Prompt = QString::fromUtf8(APrompt);
    return r;
}

// The head starts zeroed, so a field that the copy from the answer does not reach reads as zero.
TSensorCalParamSum AckHead(const TCmdHandleData& AAck) {
    TSensorCalParamSum w{};
    AAck.fCopyTo(w);
    return w;
}

// The bytes of table ACmd of APlan as a read-back compares them; empty when the plan has no such
// table.
QByteArray TableBytes(uint8_t ACmd, const TSensorLibWriteChain::TPlan& APlan) {
    // Any command other than the library and the parameter sets falls to the templets, so callers
    // pass only the three table commands.
    switch (ACmd) {
        case METER_SENSOR_LIB_DATA:
            return APlan.Lib ? MakeSensorModelLibSetPayload(*APlan.Lib) : QByteArray();
        // Parameter sets are compared through MakeSensorCalParamContent, not through the set
        // payload that fBegin sends.
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return APlan.CalParams ? MakeSensorCalParamContent(*APlan.CalParams) : QByteArray();
        default:
            return APlan.Templets ? MakeSensorTempletSetPayload(*APlan.Templets) : QByteArray();
    }
}

// The table ACmd of a record as a plan holds it.
TSensorLibWriteChain::TPlan TableOf(uint8_t ACmd, const TMeterControl& AFrom) {
    // Only the member for ACmd is filled. The other two stay empty, so TableBytes on another
    // command would return an empty array.
    TSensorLibWriteChain::TPlan p;
    switch (ACmd) {
        case METER_SENSOR_LIB_DATA:
            p.Lib = AFrom.SensorModelLibSumData;
            break;
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            p.CalParams = AFrom.SensorCalParamSum;
            break;
        default:
            p.Templets = AFrom.ZOR8ArraySensorTempletData;
            break;
    }
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The parameter sets in parts

TChainRequest TCalParamWrite::fBegin(const TSensorCalParamSum& ASets) {
    // FPieceFrom -1 marks the whole table as in flight, so the first acknowledgement cannot be
    // judged Stalled.
    FSets = ASets;
    FPieceFrom = -1;
    FTaken = 0;
    TChainRequest r = SetRequest(ZOR_8_SENSOR_CAL_PARAM_DATA, MakeSensorCalParamSetPayload(FSets),
                                 "设置传感器计算参数指令提交.");
    // The whole table's answer names the sets taken from the first on. One naming a later set
    // of the table is a late answer to a continuation (of this write or of one given up), not
    // this one's; one that fits no write of this table is taken, and ends the write as invalid.
    const size_t total = Total();
    // For example, with 20 sets, an answer naming index 0 matches. One naming 10 with count 10
    // does not, since 10 < 20 and 20 stays within the maximum. One naming 25 matches and then
    // reaches fOnAck.
    r.Matches = [total](const TCmdHandleData& A) {
        // Byte 1 is the first set named and byte 2 the count, so a block shorter than 3 bytes
        // names neither.
        if (A.fBlockLength() < 3) return true;
        const size_t index = A.ArrayCharValue[1], count = A.ArrayCharValue[2];
        return index == 0 || index >= total || index + count > SENSOR_CAL_PARAM_MAX_NUM;
    };
    return r;
}

QString TCalParamWrite::fAckLine(const TCmdHandleData& AAck) {
    const TSensorCalParamSum w = AckHead(AAck);
    return QStringLiteral("设置ZOR8传感器计算参数数据 --> 成功,Index(%1)Num(%2).")
        .arg(w.DataIndex)
        .arg(w.DataNumber);
}

TCalParamWrite::TNext TCalParamWrite::fOnAck(const TCmdHandleData& AAck) {
    TNext out;
    const size_t len = AAck.fBlockLength();
    // Checked before AckHead copies the block into a TSensorCalParamSum; a longer block cannot be
    // this table's answer.
    if (len > sizeof(TSensorCalParamSum)) {
        out.Kind = TNext::Failed;
        out.Why = QStringLiteral(
                      "The acknowledgement of the calculation parameter sets carries "
                      "%1 bytes, more than the table holds; nothing more is written.")
                      .arg(len);
        return out;
    }
    const TSensorCalParamSum w = AckHead(AAck);
    // The next index is DataIndex + DataNumber. FPieceFrom lets the step see when a continuation
    // did not move that index past its own start.
    const TCalParamStep step = fNextCalParamPiece(w.DataIndex, w.DataNumber, Total(), FPieceFrom);
    switch (step.Kind) {
        case TCalParamStep::Invalid:
            out.Kind = TNext::Failed;
            out.Why = QStringLiteral("收到[写ZOR8传感器计算参数数据]回复数据.但索引值[%1]无效.")
                          .arg(step.Index);
            return out;
        case TCalParamStep::Stalled:
            out.Kind = TNext::Failed;
            out.Why = QStringLiteral(
                          "The meter took none of the calculation parameter sets from "
                          "%1 on; they are not sent again.")
                          .arg(FPieceFrom);
            return out;
        case TCalParamStep::Done:
            // The whole table now counts as taken, so fTakenText reads "N of N".
            FTaken = Total();
            out.Kind = TNext::Done;
            return out;
        case TCalParamStep::Piece:
            break;
    }
    // Every set before step.Index is taken. The start of this piece is kept, so the next
    // acknowledgement must name a later index.
    FTaken = step.Index;
    FPieceFrom = int(step.Index);
    const uint8_t index = uint8_t(step.Index);
    out.Kind = TNext::Piece;
    TChainRequest& r = out.Request;
    r = SetRequest(ZOR_8_SENSOR_CAL_PARAM_DATA,
                   MakeSensorCalParamPieceSetPayload(w, FSets, step.Index, step.Count), "");
    // The same index byte goes out as AddDataID and is what the matcher below compares with byte 1
    // of the answer.
    r.AddDataID = index;
    r.Prompt = QStringLiteral("继续ZOR8设置传感器计算参数数据指令提交,Index(%1)Num(%2).")
                   .arg(step.Index)
                   .arg(step.Count);
    // The answer to this piece names its first set; an answer naming another one is a late
    // answer to an earlier write. One too short to name any is taken, and found to move nothing.
    r.Matches = [index](const TCmdHandleData& A) {
        return A.fBlockLength() < 2 || A.ArrayCharValue[1] == index;
    };
    return out;
}

// %1 is the number taken and %2 the total. The Chinese text names the total first.
QString TCalParamWrite::fTakenText() const {
    return fLangText(QStringLiteral("%2组中已接受%1组。"),
                     QStringLiteral("%1 of %2 sets were taken."),
                     QStringLiteral("%1 jeux sur %2 ont été pris."))
        .arg(FTaken)
        .arg(Total());
}

// ---------------------------------------------------------------------------------------------
// The chain

bool TSensorLibWriteChain::fLibFromAck(const TCmdHandleData& AData, TSensorModelLibSumData& ALib) {
    // The first word is the count, and the block must be exactly SensorModelLibSetLength(count)
    // bytes long. One byte more or less means no library is read from it.
    const size_t len = AData.fBlockLength();
    if (len < SENSOR_TABLE_HEAD_LEN) return false;
    const size_t count = AData.fWord(0);
    // The count is limited before the length is computed from it, so an impossible count is
    // refused without being used.
    if (count > SENSOR_MODEL_LIB_MAX_NUM || len != SensorModelLibSetLength(count)) return false;
    AData.fCopyTo(ALib);
    return true;
}

TSensorModelLibSumData TSensorLibWriteChain::fLibHeld(const TCmdHandleData& AData,
                                                      const TSensorModelLibSumData& ASent,
                                                      QString& AProblem) {
    // AProblem is cleared first, so an empty AProblem means no problem. An empty acknowledgement
    // returns ASent without a line.
    AProblem.clear();
    TSensorModelLibSumData fromAck{};
    if (fLibFromAck(AData, fromAck)) return fromAck;
    if (AData.fBlockLength() > 0)
        AProblem = QStringLiteral(
                       "The acknowledgement of the sensor model library carries %1 "
                       "bytes, not 10 + 35 x its count; the library written is kept.")
                       .arg(AData.fBlockLength());
    return ASent;
}

bool TSensorLibWriteChain::Start(const TPlan& APlan, const TPlan& AHeld) {
    // A running chain is not restarted, and an empty plan sends nothing.
    if (APlan.fIsEmpty() || IsRunning()) return false;
    FPlan = APlan;
    // FPlan loses each table once it is taken. FSent keeps them for the read-back comparison.
    FSent = APlan;
    FHeld = AHeld;
    // The send order is fixed here, whatever order the plan's members were set in.
    std::vector<uint8_t> planned;
    if (FPlan.Lib) planned.push_back(METER_SENSOR_LIB_DATA);
    if (FPlan.CalParams) planned.push_back(ZOR_8_SENSOR_CAL_PARAM_DATA);
    if (FPlan.Templets) planned.push_back(ZOR_8_SENSOR_TEMPLET_DATA);
    pBeginWrite(planned);
    // One planned table that was read short stops the whole write before anything is sent, and the
    // report names each such table.
    std::vector<TShortBlock> shorts;
    for (uint8_t cmd : planned)
        if (const std::optional<TShortBlock> s = fShortBlock(cmd, FShortBlocks))
            shorts.push_back(*s);
    if (!shorts.empty()) {
        FProgress.pNotWrittenShort(std::move(shorts));
        pFail(fWriteReportText(FProgress.fReport()));
        return false;
    }
    // The result is whether the chain is still running after the first send, so a first send that
    // fails the chain gives false.
    pNext();
    return IsRunning();
}

QString TSensorLibWriteChain::fCalDetail() const {
    // Detail is shown only while the parameter sets are due and after the meter has taken at least
    // one of them.
    return FProgress.Current() == ZOR_8_SENSOR_CAL_PARAM_DATA && FCalParams.Taken() > 0
               ? FCalParams.fTakenText()
               : QString();
}

TReadBackSides TSensorLibWriteChain::fReadBackSides(uint8_t ACmd,
                                                    const TMeterControl& ARead) const {
    // An empty earlier table means what the meter held is unknown, so the "before" side is nullopt
    // rather than empty bytes.
    const QByteArray before = TableBytes(ACmd, FHeld);
    return {TableBytes(ACmd, TableOf(ACmd, ARead)), TableBytes(ACmd, FSent),
            before.isEmpty() ? std::nullopt : std::optional<QByteArray>(before)};
}

void TSensorLibWriteChain::OnReadBack(uint8_t ACmd, const TMeterControl& ARead) {
    // The program's copy takes what the meter holds.
    pTellAccepted(FAcceptedTo, CommID(), ACmd, ARead);
    switch (ACmd) {
        case METER_SENSOR_LIB_DATA:
            if (FOnLibWritten) FOnLibWritten(*FSent.Lib, ARead.SensorModelLibSumData);
            break;
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            if (FOnCalParamsWritten) FOnCalParamsWritten(ARead.SensorCalParamSum);
            break;
        default:
            if (FOnTempletsWritten) FOnTempletsWritten(ARead.ZOR8ArraySensorTempletData);
            break;
    }
}

bool TSensorLibWriteChain::pSendStep(TChainRequest ARequest, const char* AWhat) {
    // FSending is true only while pSend runs.
    ARequest.What = QString::fromUtf8(AWhat);
    FSending = true;
    const bool sent = pSend(ARequest);
    FSending = false;
    return sent;
}

void TSensorLibWriteChain::pNext() {
    // Current() of 0 means no table is left, so the chain finishes with the report and the
    // connection id.
    const uint8_t due = FProgress.Current();
    if (due == 0)
        return pFinish(fWriteReportText(FProgress.fReport()) +
                       QStringLiteral(" [%1]").arg(CommID()));
    // Stopping is checked only between tables, so a set already in flight is answered before the
    // rest is marked unsent.
    if (FStopping) {
        FProgress.pUnsent();
        return Cancel(QStringLiteral("Stopped after the set in flight; the rest was not sent."));
    }
    switch (due) {
        case METER_SENSOR_LIB_DATA:
            pSendStep(SetRequest(METER_SENSOR_LIB_DATA, MakeSensorModelLibSetPayload(*FPlan.Lib),
                                 "设置传感器型号库数据指令提交."),
                      "the sensor model library");
            return;
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            pSendStep(FCalParams.fBegin(*FPlan.CalParams), "the calculation parameter sets");
            return;
        // Only the three planned commands reach this point, so the default is the templets.
        default:
            pSendStep(
                SetRequest(ZOR_8_SENSOR_TEMPLET_DATA, MakeSensorTempletSetPayload(*FPlan.Templets),
                           "设置传感器模板配置数据指令提交."),
                "the sensor templets");
            return;
    }
}

void TSensorLibWriteChain::OnAnswer(const TCmdHandleData& AData) {
    // Answers during a read-back go to the read-back path before the command check.
    if (ReadingBack()) return pOnReadBack(AData);
    // An answer for any table other than the one due fails the chain.
    if (AData.CmdChar != FProgress.Current())
        return pFailBecause(TWriteStop::BadAnswer,
                            QStringLiteral("An answer to a command the chain did not send."));
    switch (AData.CmdChar) {
        case METER_SENSOR_LIB_DATA:
            return pOnLibAck(AData);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return pOnCalParamAck(AData);
        default:
            return pOnTempletAck(AData);
    }
}

void TSensorLibWriteChain::pOnLibAck(const TCmdHandleData& AData) {
    // The sent library is copied here, because FPlan.Lib is reset below.
    const TSensorModelLibSumData sent = *FPlan.Lib;
    const size_t len = AData.fBlockLength();
    // An oversized block is refused before fLibHeld tries to read a library from it.
    if (len > sizeof(TSensorModelLibSumData))
        return pFailBecause(TWriteStop::BadAnswer,
                            QStringLiteral("The acknowledgement of the sensor model library "
                                           "carries %1 bytes, more than a library holds; nothing "
                                           "more is written.")
                                .arg(len));
    QString problem;
    const TSensorModelLibSumData held = fLibHeld(AData, sent, problem);
    if (!problem.isEmpty()) pLine(clr::Maroon, problem);
    // Once the library is acknowledged, it is no longer planned; FSent still holds it.
    FPlan.Lib.reset();
    const TLibTakenDiff diff = fCompareLibTaken(sent, held);
    // The held library is told and the callback raised before the diff check, so the page learns
    // of the meter's library even when it is not the one sent.
    pTellTaken(METER_SENSOR_LIB_DATA, &TMeterMirror::SensorModelLibSumData, held);
    if (FOnLibWritten) FOnLibWritten(sent, held);
    // The callback may have ended the chain.
    if (!IsRunning()) return;
    // Nothing built from the library goes to a meter that holds another one.
    if (!diff.fTaken())
        return pFailBecause(TWriteStop::NotTaken,
                            QStringLiteral("The meter acknowledged the sensor model library but "
                                           "holds another one; nothing more is written."),
                            fLibNotTakenText(diff));
    pLine(clr::Purple, QStringLiteral("设置仪表传感器库数据 --> 成功."));
    FProgress.pTaken();
    pNext();
}

void TSensorLibWriteChain::pOnCalParamAck(const TCmdHandleData& AData) {
    // A true fEchoNotAsSent ends handling here, before any line, progress change or continuation.
    if (fEchoNotAsSent(AData)) return;
    pLine(clr::Purple, TCalParamWrite::fAckLine(AData));
    const TCalParamWrite::TNext next = FCalParams.fOnAck(AData);
    switch (next.Kind) {
        case TCalParamWrite::TNext::Failed:
            return pFailBecause(TWriteStop::BadAnswer, next.Why);
        case TCalParamWrite::TNext::Piece:
            // Stopping is honoured between pieces. The progress records the close along with how
            // many sets were taken.
            if (FStopping) {
                FProgress.pStop(TWriteStop::Closed, FCalParams.fTakenText());
                return Cancel(
                    QStringLiteral("Stopped after the set in flight; the rest of the "
                                   "calculation parameter sets was not sent."));
            }
            pSendStep(next.Request, "the calculation parameter sets");
            return;
        case TCalParamWrite::TNext::Done:
            break;
    }
    // The sets are told as written, passed through fAsSent, not taken from the acknowledgement.
    const TSensorCalParamSum written = fAsSent(FCalParams.Sets());
    FProgress.pTaken();
    FPlan.CalParams.reset();
    pTellTaken(ZOR_8_SENSOR_CAL_PARAM_DATA, &TMeterMirror::SensorCalParamSum, written);
    if (FOnCalParamsWritten) FOnCalParamsWritten(written);
    // The callback may have ended the chain; only a running chain moves on.
    if (IsRunning()) pNext();
}

void TSensorLibWriteChain::pOnTempletAck(const TCmdHandleData& AData) {
    const size_t len = AData.fBlockLength();
    // Unlike the parameter sets, the length is checked here before fEchoNotAsSent.
    if (len > sizeof(TZOR8ArraySensorTempletSumData))
        return pFailBecause(TWriteStop::BadAnswer,
                            QStringLiteral("The acknowledgement of the sensor templets carries %1 "
                                           "bytes, more than the table holds.")
                                .arg(len));
    if (fEchoNotAsSent(AData)) return;
    pLine(clr::Purple, QStringLiteral("设置ZOR8传感器模板数据 --> 成功."));
    // The templets are told as sent and not read from the acknowledgement.
    const TZOR8ArraySensorTempletSumData written = fAsSent(*FPlan.Templets);
    FProgress.pTaken();
    FPlan.Templets.reset();
    pTellTaken(ZOR_8_SENSOR_TEMPLET_DATA, &TMeterMirror::ZOR8ArraySensorTempletData, written);
    if (FOnTempletsWritten) FOnTempletsWritten(written);
    if (IsRunning()) pNext();
}
