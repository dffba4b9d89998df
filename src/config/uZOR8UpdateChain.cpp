/*
 * Runs a firmware update as a chain of write requests: Enter puts the meter in update mode, Erase
 * clears its program memory, and Program sends the loaded file as text lines or binary blocks.
 * OnAnswer moves on from each acknowledgement, sending the next line or block until the file is
 * used up. A binary write then sends an end command before the chain finishes. FDone tracks
 * progress, as lines written for a text file or bytes written for a binary one. An automatic erase
 * goes straight on into programming, and OnEnded clears that choice.
 */
#include "uZOR8UpdateChain.h"

#include <QtEndian>

#include "uBaseDef.h"
#include "uCommonFunc.h"
#include "uProtocolDef.h"

namespace {

// Shared shape of every update request: a write packet with an empty payload, which callers fill
// when the command carries data.
TChainRequest WriteRequest(uint8_t ACmd, const QString& APrompt, const QString& AWhat) {
    TChainRequest r;
    r.DataType = PACKET_WRITE;
    r.CmdChar = ACmd;
    r.Prompt = APrompt;
    r.What = AWhat;
    return r;
}

}  // namespace

void TZOR8UpdateChain::SetFile(TFirmwareFile AFile) {
    FFile = std::move(AFile);
    // Progress restarts with each new file.
    FDone = 0;
}

TChainRequest TZOR8UpdateChain::fExitRequest() {
    // Built for a caller to send; no chain in this file sends it.
    return WriteRequest(EXIT_ONLINE_MODE, QStringLiteral("退出在线更新界面时通知仪表."),
                        QStringLiteral("leaving update mode"));
}

bool TZOR8UpdateChain::Enter() {
    if (IsRunning()) return false;
    FStage = TStage::Enter;
    FIsAuto = false;
    return pStart(WriteRequest(ENTER_ONLINE_MODE, QStringLiteral("进入在线更新界面."),
                               QStringLiteral("entering update mode")));
}

bool TZOR8UpdateChain::Erase(bool AAuto) {
    // An automatic erase needs a loaded file, since it continues into programming; a plain erase
    // does not.
    if (IsRunning() || (AAuto && FFile.fIsEmpty())) return false;
    FStage = TStage::Erase;
    FIsAuto = AAuto;
    if (AAuto) emit Detail(clr::Blue, QStringLiteral("Select automatic operate mode."));
    emit Detail(clr::Black, QStringLiteral("EraseFlash..."));
    TChainRequest r = WriteRequest(ERASE_FLASH_DATA, QStringLiteral("请求擦除Flash段数据."),
                                   QStringLiteral("the erase of the program memory"));
    // The erase carries its own timeout, FEraseTimeoutMs.
    r.TimeoutMs = FEraseTimeoutMs;
    return pStart(r);
}

bool TZOR8UpdateChain::Program() {
    if (IsRunning() || FFile.fIsEmpty()) return false;
    // Program opens the chain with pBegin. An automatic erase reaches pBeginProgram with its chain
    // already running, so it skips this.
    pBegin();
    return pBeginProgram();
}

bool TZOR8UpdateChain::pBeginProgram() {
    FStage = TStage::Program;
    FDone = 0;
    if (FFile.fType() == ftText) {
        emit Detail(clr::Black, QStringLiteral("Start write flash data..."));
        pSendLine(0);
    } else {
        emit Detail(clr::Black, QStringLiteral("Start write bin flash data..."));
        FCurrentOffset = 0;
        pSendBlock();
    }
    // Reports whether sending the first line or block left the chain running.
    return IsRunning();
}

void TZOR8UpdateChain::pSendLine(int AIndex) {
    FCurrListLine = AIndex;
    // AIndex must lie inside Lines; pOnLineDone asks for a next line only while it is below
    // Lines.size().
    const QByteArray& line = FFile.Lines[size_t(AIndex)];
    const QString text = QString::fromLatin1(line);
    TChainRequest r = WriteRequest(
        WRITE_FLASH_DATA,
        AIndex == 0 ? QStringLiteral("开始写Flash段数据[") + text + QStringLiteral("].")
                    : QStringLiteral("继续写Flash段数据."),
        QStringLiteral("line %1 of %2").arg(AIndex + 1).arg(FFile.Lines.size()));
    r.Payload = line;
    // Only the first line is logged with its bytes.
    if (AIndex == 0)
        pLine(clr::Blue, QStringLiteral("提交[") + text + QStringLiteral("][") +
                             BufToCommaDisplayStr(line, int(line.size())) + QStringLiteral("]."));
    pSend(r);
}

void TZOR8UpdateChain::pSendBlock() {
    const int32_t offset = FCurrentOffset;
    // Each block carries at most FIRMWARE_BIN_BLOCK bytes and the last carries what remains; a
    // file of 2.5 blocks goes out as two full blocks and one half block.
    const int32_t length =
        int32_t(std::min<qsizetype>(FIRMWARE_BIN_BLOCK, FFile.Bytes.size() - offset));
    const bool first = offset == 0;
    const QString prompt = first ? QStringLiteral("开始第一次提交写二进制Flash段数据,偏移值[0][") +
                                       QString::number(length) + QStringLiteral("]字节.")
                                 : QStringLiteral("继续写二进制Flash段数据,偏移值[") +
                                       QString::number(offset) + QStringLiteral("]共[") +
                                       QString::number(length) + QStringLiteral("]字节,累计[") +
                                       QString::number(offset + length) + QStringLiteral("]字节.");
    TChainRequest r = WriteRequest(WRITE_BIN_FLASH_DATA, prompt,
                                   QStringLiteral("the block at offset %1").arg(offset));
    // Payload layout: a 4-byte little-endian offset, then the block bytes.
    r.Payload.resize(4);
    qToLittleEndian<uint32_t>(uint32_t(offset), r.Payload.data());
    r.Payload.append(FFile.Bytes.constData() + offset, length);
    // Advanced before sending, so on acknowledgement FCurrentOffset equals the bytes the meter has
    // taken.
    FCurrentOffset = offset + length;
    pSend(r);
}

void TZOR8UpdateChain::pSendEnd() {
    FStage = TStage::End;
    pSend(WriteRequest(WRITE_FLASH_DATA_END, QStringLiteral("发送Flash段数据完成."),
                       QStringLiteral("the end of the binary write")));
}

void TZOR8UpdateChain::OnAnswer(const TCmdHandleData& AData) {
    switch (AData.CmdChar) {
        case ENTER_ONLINE_MODE:
            pFinish(QStringLiteral("The meter is in update mode."));
            return;
        case ERASE_FLASH_DATA:
            emit Detail(clr::Green, QStringLiteral("Erase flash data...OK"));
            // An automatic erase continues into programming inside the same chain instead of
            // finishing.
            if (FIsAuto)
                pBeginProgram();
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
            pLine(clr::Green, QStringLiteral("程序代码写入完成指令...执行完成."));
            emit Detail(clr::Green, QStringLiteral("Write bin flash data...OK"));
            pFinish(QStringLiteral("Write bin flash data...OK"));
            return;
        default:
            pFail(QStringLiteral("An answer to no request of the update came."));
            return;
    }
}

void TZOR8UpdateChain::pOnLineDone() {
    // FCurrListLine is the line just acknowledged, so FDone counts lines written.
    FDone = FCurrListLine + 1;
    if (FDone < int(FFile.Lines.size())) {
        pSendLine(FDone);
        return;
    }
    pLine(clr::Green, QStringLiteral("程序文本写入完成."));
    emit Detail(clr::Green, QStringLiteral("Write flash data...OK"));
    pFinish(QStringLiteral("Write flash data...OK"));
}

void TZOR8UpdateChain::pOnBlockDone() {
    FDone = FCurrentOffset;
    // Once every byte is sent, the end command closes the binary write, and its acknowledgement
    // finishes the chain.
    if (FCurrentOffset < FFile.Bytes.size()) {
        pSendBlock();
        return;
    }
    pLine(clr::Green, QStringLiteral("程序二进制代码写入完成."));
    pSendEnd();
}

void TZOR8UpdateChain::OnEnded(TChainState) {
    // AUTO holds for the run it was chosen for; a later ERASE only erases.
    FIsAuto = false;
}
