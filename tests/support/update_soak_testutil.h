#pragma once
// Firmware files of the update soaks, drawn from a seed: TI-TXT and Intel HEX files of one to three
// sections of 1 to 16 bytes a line, and binary images of 1 byte to 13 blocks, every one a file
// the program accepts. The same seed gives the same file on the virtual clock and end to end.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <cstdint>
#include <string>
#include <vector>

#include "firmware_testutil.h"
#include "uFirmwareFile.h"

namespace updatesoak {

struct TFileKindRow {
    const char* Name;
    TFirmwareKind Kind;
    const char* AppFormat;  // the simulated meter's --app-format
    const char* FileName;
};

inline const TFileKindRow kFileKinds[] = {
    {"TI_TXT", TFirmwareKind::TiTxt, "1", "fw.txt"},
    {"Intel_HEX", TFirmwareKind::IntelHex, "3", "fw.hex"},
    {"binary", TFirmwareKind::Binary, "2", "fw.bin"},
};

inline void PrintTo(const TFileKindRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

// A small generator of its own, apart from the link's fates.
class TFileDraw {
public:
    explicit TFileDraw(uint64_t ASeed) : FState(ASeed ^ 0x6A09E667F3BCC909ULL) {}
    uint64_t fRaw() {
        uint64_t z = (FState += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // In [ALow, AHigh].
    int fIn(int ALow, int AHigh) { return ALow + int(fRaw() % uint64_t(AHigh - ALow + 1)); }
    // Bytes without a zero byte (a text file must not look binary, and a binary file needs one
    // zero byte, placed by the caller) and without 0xFF runs the erased flash would hide.
    QByteArray fBytes(int ACount) {
        QByteArray b(ACount, '\0');
        for (int k = 0; k < ACount; ++k) b[k] = char(fIn(1, 0xFE));
        return b;
    }

private:
    uint64_t FState;
};

// The content of a file of AKind drawn from ASeed.
inline QByteArray fDrawContent(TFirmwareKind AKind, uint64_t ASeed) {
    TFileDraw d(ASeed);
    if (AKind == TFirmwareKind::Binary) {
        QByteArray image = d.fBytes(d.fIn(1, 13 * FIRMWARE_BIN_BLOCK));
        image[d.fIn(0, int(image.size()) - 1)] = '\0';  // binary by its content too
        return image;
    }
    QByteArray text;
    if (AKind == TFirmwareKind::IntelHex)
        text += fwtest::HexRecord(4, 0, QByteArray(2, '\0')) + "\n";
    int64_t at = 0x4400;
    const int sections = d.fIn(1, 3);
    for (int s = 0; s < sections; ++s) {
        if (AKind == TFirmwareKind::TiTxt)
            text += "@" + QByteArray::number(qlonglong(at), 16).toUpper() + "\n";
        const int lines = d.fIn(1, 20);
        for (int l = 0; l < lines; ++l) {
            const QByteArray bytes = d.fBytes(d.fIn(1, 16));
            text += AKind == TFirmwareKind::TiTxt
                        ? bytes.toHex(' ').toUpper() + "\n"
                        : fwtest::HexRecord(0, uint16_t(at), bytes) + "\n";
            at += bytes.size();
        }
        at += d.fIn(1, 64);  // a gap before the next section
    }
    text += AKind == TFirmwareKind::TiTxt ? QByteArray("q\n") : fwtest::HexRecord(1, 0, {}) + "\n";
    return text;
}

inline TFirmwareFile fDrawFile(TFirmwareKind AKind, uint64_t ASeed) {
    TFirmwareFile file;
    TFirmwareError error;
    if (!fParseFirmware(fDrawContent(AKind, ASeed), AKind, file, error))
        ADD_FAILURE() << "a drawn file is refused: " << error.fText().toStdString();
    return file;
}

// The sendings of an AUTO run in order: the erase (empty), the lines or blocks, and the end of a
// binary write (empty); a run sends a prefix of them.
inline std::vector<QByteArray> fStepsOf(const TFirmwareFile& AFile) {
    std::vector<QByteArray> out{QByteArray()};
    if (AFile.fType() == ftText) {
        out.insert(out.end(), AFile.Lines.begin(), AFile.Lines.end());
        return out;
    }
    for (qsizetype at = 0; at < AFile.Bytes.size(); at += FIRMWARE_BIN_BLOCK) {
        QByteArray block(4, '\0');
        qToLittleEndian<uint32_t>(uint32_t(at), block.data());
        out.push_back(block + AFile.Bytes.mid(at, FIRMWARE_BIN_BLOCK));
    }
    out.emplace_back();
    return out;
}

inline std::string fFileText(const TFirmwareFile& AFile) {
    if (AFile.fType() == ftBin)
        return "binary image of " + std::to_string(AFile.Bytes.size()) + " bytes";
    return std::to_string(AFile.Lines.size()) +
           " lines, the last that programs bytes: " + std::to_string(AFile.fLastDataStep() + 1);
}

}  // namespace updatesoak
