/*
 * Runs the firmware update exchanges on top of TRequestChain. Enter, Erase and Program each set
 * FStage and start a run; the base class then calls OnTransmitted when a request has gone,
 * OnAnswer for each acknowledgement and OnEnded when the run stops. OnAnswer moves the programming
 * forward: an acknowledged text line sends the next line, and an acknowledged binary block sends
 * the next block or, after the last one, the end command. FCurrListLine, FCurrentOffset, FStep and
 * FDone carry the position between callbacks. FErasedKnown and FSentSinceErase outlive a run, so
 * fOutcomeOfFailure can tell a programming that surely left bytes out from one whose result is not
 * known.
 */
#include "uZOR8UpdateChain.h"

#include <QtEndian>

#include "uAcqDef.h"
#include "uAppDataDef.h"
#include "uBaseDef.h"
#include "uBaseDefFunc.h"
#include "uCommonFunc.h"
#include "uProtocolDef.h"

namespace {

// Builds a plain write packet. APrompt is the protocol text of the request, and AWhat is the name
// of the request as the user reads it in messages.
TChainRequest WriteRequest(uint8_t ACmd, const QString& APrompt, const QString& AWhat) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ACmd;
    r.Prompt = APrompt;
    r.What = AWhat;
    return r;
}

// An erase or a write of the programming: never sent again (see the header).
TChainRequest ProgramRequest(uint8_t ACmd, const QString& APrompt, const QString& AWhat) {
    TChainRequest r = WriteRequest(ACmd, APrompt, AWhat);
    // This repeat rule is the only difference from WriteRequest.
    r.Repeat = TChainRequest::TRepeat::Never;
    return r;
}

QString LineName(int AIndex, size_t ACount) {
    return fLangText(QStringLiteral("第%1行(共%2行)"), QStringLiteral("line %1 of %2"),
                     QStringLiteral("la ligne %1 sur %2"))
        .arg(AIndex + 1)
        .arg(ACount);
}

}  // namespace

TZOR8UpdateChain::TZOR8UpdateChain(QObject* AParent) : TRequestChain(AParent) {
    // Set once for the chain, so it holds for every run, the first one included.
    FCountsEveryAnswer = true;
}

// FErasedKnown is kept on purpose: an erase the meter acknowledged still counts for a new file.
// With FSentSinceErase at -1, ProgramKnownIncomplete stays true until a line or block of the new
// file has gone.
void TZOR8UpdateChain::SetFile(TFirmwareFile AFile) {
    FFile = std::move(AFile);
    FDone = 0;
    FSentSinceErase = -1;  // nothing of this file went yet
}

bool TZOR8UpdateChain::ProgramKnownIncomplete() const {
    // Example: if fLastDataStep() is 9 and steps 0 to 7 went after the erase, FSentSinceErase is
    // 7, which is less than 9, so the meter surely lacks bytes. Without an acknowledged erase, the
    // answer is always false.
    return FErasedKnown && FSentSinceErase < FFile.fLastDataStep();
}

// Static, so the dialog can build it with no run going. It is a plain write, not one marked never
// to be repeated like the erase and data requests.
TChainRequest TZOR8UpdateChain::fExitRequest() {
    return WriteRequest(
        EXIT_ONLINE_MODE, QStringLiteral("退出在线更新界面时通知仪表."),
        fLangText(QStringLiteral("退出更新模式的指令"), QStringLiteral("leaving update mode"),
                  QStringLiteral("la sortie du mode de mise à jour")));
}

QString TZOR8UpdateChain::fEndText(TChainEnd AEnd, const TChainRequest& ARequest, int ASent) const {
    // Only the never-repeated end gets a text of this chain, naming the request that went
    // unanswered. Every other end uses the shared text, which also takes the count sent and the
    // link ID.
    if (AEnd == TChainEnd::NotRepeated)
        return fLangText(
                   QStringLiteral("仪表没有及时应答%1;之后到来的应答无法与下一条指令的应答区分,"
                                  "因此不再发送任何指令."),
                   QStringLiteral("The meter did not answer %1 in time; an answer that came "
                                  "later could not be told from the next one's, so nothing "
                                  "more is sent."),
                   QStringLiteral("Pas de réponse à temps de l'appareil pour %1; une réponse "
                                  "plus tardive ne se distinguerait pas de la suivante, donc "
                                  "plus rien n'est envoyé."))
            .arg(ARequest.fWhat());
    return fChainEndTextInLanguage(AEnd, ARequest.fWhat(), ASent, CommID());
}

bool TZOR8UpdateChain::Enter() {
    // A second run cannot start over one in flight. Clearing FIsAuto keeps an AUTO choice left
    // from before out of this run.
    if (IsRunning()) return false;
    FStage = TStage::Enter;
    FIsAuto = false;
    return pStart(WriteRequest(
        ENTER_ONLINE_MODE, QStringLiteral("进入在线更新界面."),
        fLangText(QStringLiteral("进入更新模式的指令"), QStringLiteral("entering update mode"),
                  QStringLiteral("l'entrée en mode de mise à jour"))));
}

bool TZOR8UpdateChain::Erase(bool AAuto) {
    // Nothing changes when the call is refused: AUTO with no file leaves stage and flags as they
    // were.
    if (IsRunning() || (AAuto && FFile.fIsEmpty())) return false;
    FStage = TStage::Erase;
    FIsAuto = AAuto;
    FEraseOkToShow = false;
    if (AAuto) emit Detail(clr::Blue, QStringLiteral("Select automatic operate mode."));
    emit Detail(clr::Black, QStringLiteral("EraseFlash..."));
    TChainRequest r =
        ProgramRequest(ERASE_FLASH_DATA, QStringLiteral("请求擦除Flash段数据."),
                       fLangText(QStringLiteral("程序Flash的擦除"),
                                 QStringLiteral("the erase of the program memory"),
                                 QStringLiteral("l'effacement de la mémoire du programme")));
    // The erase alone gets the longer wait, FEraseTimeoutMs, in place of the default of the
    // request.
    r.TimeoutMs = FEraseTimeoutMs;
    return pStart(r);
}

bool TZOR8UpdateChain::Program() {
    if (IsRunning() || FFile.fIsEmpty()) return false;
    // Program starts its run through pBegin and sends the first request with pSend, where Enter
    // and Erase hand their request to pStart.
    pBegin();
    return pBeginProgram(false);
}

// Called either as a new run from Program, or from OnAnswer when an AUTO erase was acknowledged,
// in which case the same run goes on. FIncomplete is set as soon as the programming begins, so a
// run cut short leaves it set. The return value tells whether the first send kept the chain
// running.
bool TZOR8UpdateChain::pBeginProgram(bool AAfterErase) {
    FStage = TStage::Program;
    FDone = 0;
    FIncomplete = true;
    // After an erase the first line or block goes once the link is quiet; its going shows the
    // erase done.
    FEraseOkToShow = AAfterErase;
    const bool text = FFile.fType() == ftText;
    // After an erase this line is held back: OnTransmitted shows it, with the erase OK, once the
    // first line or block has really gone.
    if (!AAfterErase)
        emit Detail(clr::Black, text ? QStringLiteral("Start write flash data...")
                                     : QStringLiteral("Start write bin flash data..."));
    if (text) {
        pSendLine(0, AAfterErase);
    } else {
        FCurrentOffset = 0;
        pSendBlock(AAfterErase);
    }
    return IsRunning();
}

void TZOR8UpdateChain::pSendLine(int AIndex, bool AWhenQuiet) {
    FCurrListLine = AIndex;
    FStep = AIndex;
    const QByteArray& line = FFile.Lines[size_t(AIndex)];
    const QString text = QString::fromLatin1(line);
    const QString name = LineName(AIndex, FFile.Lines.size());
    TChainRequest r = ProgramRequest(
        WRITE_FLASH_DATA,
        AIndex == 0 ? QStringLiteral("开始写Flash段数据[") + text + QStringLiteral("].")
                    : QStringLiteral("继续写Flash段数据."),
        name);
    r.Payload = line;
    if (AIndex == 0)
        pLine(clr::Blue, QStringLiteral("提交[") + text + QStringLiteral("][") +
                             BufToCommaDisplayStr(line, int(line.size())) + QStringLiteral("]."));
    // Only the first request after an AUTO erase waits for a quiet link; pOnLineDone and
    // pOnBlockDone always send at once.
    if (AWhenQuiet)
        pSendWhenQuiet(r);
    else
        pSend(r);
}

// The payload is the offset as 4 little-endian bytes, followed by up to FIRMWARE_BIN_BLOCK bytes
// of the file. Example with a block of 256 and a file of 600 bytes: the blocks go at offsets 0,
// 256 and 512 with 256, 256 and 88 bytes, and FStep is 0, 1 and 2.
void TZOR8UpdateChain::pSendBlock(bool AWhenQuiet) {
    const int32_t offset = FCurrentOffset;
    const int32_t length =
        int32_t(std::min<qsizetype>(FIRMWARE_BIN_BLOCK, FFile.Bytes.size() - offset));
    const bool first = offset == 0;
    const QString prompt = first ? QStringLiteral("开始第一次提交写二进制Flash段数据,偏移值[0][") +
                                       QString::number(length) + QStringLiteral("]字节.")
                                 : QStringLiteral("继续写二进制Flash段数据,偏移值[") +
                                       QString::number(offset) + QStringLiteral("]共[") +
                                       QString::number(length) + QStringLiteral("]字节,累计[") +
                                       QString::number(offset + length) + QStringLiteral("]字节.");
    TChainRequest r = ProgramRequest(
        WRITE_BIN_FLASH_DATA, prompt,
        fLangText(QStringLiteral("偏移%1处的数据块"), QStringLiteral("the block at offset %1"),
                  QStringLiteral("le bloc à l'offset %1"))
            .arg(offset));
    r.Payload.resize(4);
    qToLittleEndian<uint32_t>(uint32_t(offset), r.Payload.data());
    r.Payload.append(FFile.Bytes.constData() + offset, length);
    FStep = offset / FIRMWARE_BIN_BLOCK;
    // Moved past the block before its answer comes, so pOnBlockDone can take FCurrentOffset as the
    // count of bytes acknowledged.
    FCurrentOffset = offset + length;
    if (AWhenQuiet)
        pSendWhenQuiet(r);
    else
        pSend(r);
}

void TZOR8UpdateChain::pSendEnd() {
    // Stage End tells OnEnded that the binary write was closed. It is reached only after the
    // answer of the last block.
    FStage = TStage::End;
    pSend(ProgramRequest(WRITE_FLASH_DATA_END, QStringLiteral("发送Flash段数据完成."),
                         fLangText(QStringLiteral("二进制写入的结束指令"),
                                   QStringLiteral("the end of the binary write"),
                                   QStringLiteral("la fin de l'écriture binaire"))));
}

void TZOR8UpdateChain::OnTransmitted(const TChainRequest& ARequest) {
    // Only data writes move the progress mark. Taking the maximum keeps the furthest step that
    // went since the erase.
    if (ARequest.CmdChar != WRITE_FLASH_DATA && ARequest.CmdChar != WRITE_BIN_FLASH_DATA) return;
    FSentSinceErase = std::max(FSentSinceErase, FStep);
    // Fires once per AUTO run: the first write going shows that the quiet wait after the erase is
    // over.
    if (!FEraseOkToShow) return;
    FEraseOkToShow = false;
    emit Detail(clr::Green, QStringLiteral("Erase flash data...OK"));
    emit Detail(clr::Black, FFile.fType() == ftText
                                ? QStringLiteral("Start write flash data...")
                                : QStringLiteral("Start write bin flash data..."));
}

void TZOR8UpdateChain::OnAnswer(const TCmdHandleData& AData) {
    switch (AData.CmdChar) {
        case ENTER_ONLINE_MODE:
            // The acknowledgement carries the run mode the meter is in now.
            if (AData.CharValue == METER_RUN_MODE_UPDATE)
                pFinish(fLangText(QStringLiteral("仪表在更新模式下."),
                                  QStringLiteral("The meter is in update mode."),
                                  QStringLiteral("L'appareil est en mode de mise à jour.")));
            else
                pFail(fLangText(QStringLiteral("仪表应答了,但仍在%1模式下."),
                                QStringLiteral("The meter answered but stays in %1 mode."),
                                QStringLiteral("L'appareil a répondu mais reste en mode %1."))
                          .arg(MeterRunModeToStr(AData.CharValue)));
            return;
        case ERASE_FLASH_DATA:
            FIncomplete = true;
            FErasedKnown = true;
            // Steps of any earlier programming no longer count as written; only writes sent after
            // this erase move FSentSinceErase again.
            FSentSinceErase = -1;
            // In AUTO the same run goes on into programming, and the first line waits for a quiet
            // link. Otherwise the run ends with the erase.
            if (FIsAuto)
                pBeginProgram(true);
            else
                pFinish(QStringLiteral("Erase flash data...OK"));
            return;
        case WRITE_FLASH_DATA:
            pOnLineDone();
            return;
        case WRITE_BIN_FLASH_DATA:
            pOnBlockDone();
            return;
        case WRITE_FLASH_DATA_END:
            // Answer of the end command: the binary run is done, and OnEnded sees stage End.
            pFinish(QStringLiteral("Write bin flash data...OK"));
            return;
        default:
            // An answer whose command is not one of these ends the run as failed.
            pFail(fLangText(QStringLiteral("收到了不属于任何更新指令的应答."),
                            QStringLiteral("An answer to no request of the update came."),
                            QStringLiteral("Une réponse à aucune demande de la mise à jour est "
                                           "arrivée.")));
            return;
    }
}

void TZOR8UpdateChain::pOnLineDone() {
    // Taken from the line in flight, not counted up: with 3 lines, the answer of index 2 sets
    // FDone to 3, which equals the size, and the run finishes.
    FDone = FCurrListLine + 1;
    if (FDone < int(FFile.Lines.size())) {
        pSendLine(FDone);
        return;
    }
    pFinish(QStringLiteral("Write flash data...OK"));
}

void TZOR8UpdateChain::pOnBlockDone() {
    // For a binary file FDone counts bytes, not blocks. When the last block is acknowledged the
    // run goes on with the end command rather than finishing.
    FDone = FCurrentOffset;
    if (FCurrentOffset < FFile.Bytes.size()) {
        pSendBlock();
        return;
    }
    pSendEnd();
}

// Refused and NotSent both mean the meter did not act on the request. An Enter run that failed
// with no cause from the link ended on a wrong run mode, which counts as not done. A refused erase
// counts as not done. Program and End rely on ProgramKnownIncomplete alone.
TZOR8UpdateChain::TOutcome TZOR8UpdateChain::fOutcomeOfFailure(TChainState AState) const {
    const std::optional<TChainEnd> cause = EndCause();
    const bool refused = cause == TChainEnd::Refused || cause == TChainEnd::NotSent;
    switch (FStage) {
        case TStage::Enter:
            // A refusal, or an acknowledgement that names another run mode.
            return AState == TChainState::Failed && (refused || !cause) ? TOutcome::NotDone
                                                                        : TOutcome::NotKnown;
        case TStage::Erase:
            return refused ? TOutcome::NotDone : TOutcome::NotKnown;
        default:
            return ProgramKnownIncomplete() ? TOutcome::NotDone : TOutcome::NotKnown;
    }
}

void TZOR8UpdateChain::OnEnded(TChainState AState) {
    // An erase whose answer was followed by no quiet link may have been another's.
    if (FEraseOkToShow) FErasedKnown = false;
    FEraseOkToShow = false;
    // FIncomplete is cleared only when a programming finishes. A finished erase leaves it set,
    // because the program memory is empty. A text programming ends in stage Program; a binary one
    // ends in stage End.
    if (AState == TChainState::Done) {
        FOutcome = TOutcome::Done;
        if (FStage == TStage::Erase)
            emit Detail(clr::Green, QStringLiteral("Erase flash data...OK"));
        if (FStage == TStage::Program) {
            FIncomplete = false;
            pLine(clr::Green, QStringLiteral("程序文本写入完成."));
            emit Detail(clr::Green, QStringLiteral("Write flash data...OK"));
        }
        if (FStage == TStage::End) {
            FIncomplete = false;
            pLine(clr::Green, QStringLiteral("程序二进制代码写入完成."));
            pLine(clr::Green, QStringLiteral("程序代码写入完成指令...执行完成."));
            emit Detail(clr::Green, QStringLiteral("Write bin flash data...OK"));
        }
    } else {
        // FOutcome is set here and nowhere else, so Outcome describes the run that ended last.
        FOutcome = fOutcomeOfFailure(AState);
        // An erase that went unanswered or was cut off may have been carried out; a refused one
        // was not.
        if (FStage == TStage::Erase && FOutcome == TOutcome::NotKnown) FIncomplete = true;
    }
    // AUTO holds for the run it was chosen for; a later ERASE only erases.
    FIsAuto = false;
}
