// The checks of firmware files (TI-TXT, Intel HEX, binary) and the reader of calibration files, on
// any content. A file that passes must be one the meter can take: every line within the meter's
// line buffers, a TI-TXT file ending in "q", data to program, a binary image byte for byte; and a
// calibration file is read exactly when its size is one a calibration block can have.
//
// Input: [what][content...]; what % 5 picks TI-TXT, Intel HEX or binary checks, the kind chosen
// for a file of that content, or the calibration file reader.

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "fuzz_frame.h"
#include "uCalibrationFile.h"
#include "uFirmwareFile.h"
#include "uZOR8UpdateChain.h"

namespace {

void CheckFirmware(const QByteArray& AContent, TFirmwareKind AKind) {
    TFirmwareFile file;
    TFirmwareError error;
    const bool ok = fParseFirmware(AContent, AKind, file, error);
    if (!ok) {
        if (!file.fIsEmpty() || error.Reason.isEmpty() || error.Line < 0) std::abort();
        return;
    }
    if (file.Kind != AKind || file.fIsEmpty()) std::abort();
    if (AKind == TFirmwareKind::Binary) {
        if (file.Bytes != AContent) std::abort();
        return;
    }
    if (file.DataBytes <= 0) std::abort();
    for (size_t i = 0; i < file.Lines.size(); ++i) {
        const QByteArray& l = file.Lines[i];
        const int limit = i == 0 ? FIRMWARE_FIRST_LINE_MAX : FIRMWARE_LINE_MAX;
        if (l.isEmpty() || l.size() > limit || l.contains('\n') || l.contains('\r')) std::abort();
    }
    if (AKind == TFirmwareKind::TiTxt && file.Lines.back() != "q" && file.Lines.back() != "Q")
        std::abort();
    if (AKind == TFirmwareKind::IntelHex && !file.Lines.front().startsWith(':')) std::abort();
    // The exchange sends every line, in order, one at a time.
    TZOR8UpdateChain chain;
    std::vector<QByteArray> sent;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        sent.push_back(R.Payload);
        return true;
    });
    chain.SetFile(file);
    if (!chain.Program()) std::abort();
    TCmdHandleData ack{};
    ack.DataType = PACKET_EXECUTED;
    ack.CmdChar = WRITE_FLASH_DATA;
    while (chain.IsRunning() && sent.size() <= file.Lines.size()) chain.Feed(ack);
    if (chain.State() != TChainState::Done || sent != file.Lines) std::abort();
}

void CheckCalibrationFile(const QByteArray& AContent) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("block.cld"));
    QString error;
    if (!fWriteCalibrationFile(path, AContent, error)) std::abort();
    QByteArray read;
    const bool ok = fReadCalibrationFile(path, read, error);
    if (ok != fIsCalibrationBlockSize(AContent.size())) std::abort();
    if (ok ? read != AContent : (!read.isEmpty() || error.isEmpty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_firmware");  // the exchange's timer needs one
    if (ASize == 0) return 0;
    const QByteArray content(reinterpret_cast<const char*>(AData + 1), qsizetype(ASize - 1));
    switch (AData[0] % 5) {
        case 0:
            CheckFirmware(content, TFirmwareKind::TiTxt);
            break;
        case 1:
            CheckFirmware(content, TFirmwareKind::IntelHex);
            break;
        case 2:
            CheckFirmware(content, TFirmwareKind::Binary);
            break;
        case 3:
            CheckFirmware(content, fFirmwareKind(0, QStringLiteral("firmware"), content));
            break;
        default:
            CheckCalibrationFile(content);
            break;
    }
    return 0;
}
