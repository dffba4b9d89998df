// The firmware file loader on files of any content: TI-TXT, Intel HEX or a binary image, chosen by
// the meter's application file format, the file's extension or its first bytes, for meters whose
// program flash is known or not.
//
// What must hold: the file read from disk gives what its bytes give in memory (the same kind, the
// same lines or image, or the same refusal; a binary image too large for the flash is refused with
// its kind kept and nothing to send), and the kind its first bytes give is the kind the whole file
// gives. An accepted text file sends the file's lines that carry something, in order, trimmed,
// each within the meter's line buffers; the bytes those lines program (each TI-TXT data line at the
// address the loader gives it) are the bytes a plain reading of the file finds, no address twice,
// and the last step that programs is the last line that does. A binary image is the file. A
// refused file names a line of the file that carries something (or none) and a reason, and holds
// nothing to send; a plain reading of the file finds a fault in it too.
//
// Input: [format][flash][content...]. Format: bits 0-1 the meter's application file format (0:
// none, 1 TI-TXT, 2 binary, 3 Intel HEX), bits 2-3 the extension (.txt, .bin, .hex, none).
// Flash: 0 not known, else (flash & 15) + 1 pages of (flash >> 4) * 64 + 64 bytes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "fuzz_frame.h"
#include "fuzz_meter.h"
#include "uFirmwareFile.h"

namespace {

// The bytes a file programs, by address.
using TImage = std::map<int64_t, uint8_t>;

// The file's lines as an editor shows them: CR LF, a lone CR and LF each end one.
QList<QByteArray> FileLines(const QByteArray& AContent) {
    QByteArray c = AContent;
    c.replace("\r\n", "\n").replace('\r', '\n');
    return c.split('\n');
}

// The lines that carry something, trimmed, with their numbers from 1.
std::vector<std::pair<int, QByteArray>> Carrying(const QByteArray& AContent) {
    std::vector<std::pair<int, QByteArray>> out;
    const QList<QByteArray> lines = FileLines(AContent);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray t = lines[i].trimmed();
        if (!t.isEmpty()) out.emplace_back(int(i + 1), t);
    }
    return out;
}

// Every line fits the meter's line buffers.
bool LinesFit(const std::vector<std::pair<int, QByteArray>>& ALines) {
    for (size_t k = 0; k < ALines.size(); ++k)
        if (ALines[k].second.size() > (k == 0 ? FIRMWARE_FIRST_LINE_MAX : FIRMWARE_LINE_MAX))
            return false;
    return true;
}

int HexValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}

bool Hex(const QByteArray& AText, uint64_t& AValue) {
    AValue = 0;
    for (const char c : AText) {
        if (HexValue(c) < 0) return false;
        AValue = AValue << 4 | uint64_t(HexValue(c));
    }
    return !AText.isEmpty();
}

// Puts a byte into AImage; false when its address is programmed already.
bool Program(TImage& AImage, int64_t AAt, uint8_t AByte) {
    return AImage.emplace(AAt, AByte).second;
}

// A plain reading of a TI-TXT file: the bytes it programs, each data line's first address (by
// line number) and the last data line; nothing when the file has a fault.
struct TReading {
    TImage Image;
    std::map<int, int64_t> DataLineAddress;
    int LastDataLine = 0;  // its number in the file
};

std::optional<TReading> ReadTiTxt(const QByteArray& AContent) {
    TReading r;
    bool haveAddress = false, ended = false;
    int64_t at = 0;
    const std::vector<std::pair<int, QByteArray>> lines = Carrying(AContent);
    if (!LinesFit(lines)) return std::nullopt;
    for (const auto& [no, text] : lines) {
        if (ended) return std::nullopt;
        if (text == "q" || text == "Q") {
            ended = true;
            continue;
        }
        if (text.startsWith('@')) {
            uint64_t a = 0;
            if (text.size() > 9 || !Hex(text.mid(1), a)) return std::nullopt;
            at = int64_t(a);
            haveAddress = true;
            continue;
        }
        if (!haveAddress) return std::nullopt;
        r.DataLineAddress[no] = at;
        for (const QByteArray& token : text.split(' ')) {
            if (token.isEmpty()) continue;
            uint64_t b = 0;
            if (token.size() != 2 || !Hex(token, b)) return std::nullopt;
            if (!Program(r.Image, at++, uint8_t(b))) return std::nullopt;
        }
        r.LastDataLine = no;
    }
    if (!ended || r.Image.empty()) return std::nullopt;
    return r;
}

std::optional<TReading> ReadIntelHex(const QByteArray& AContent) {
    TReading r;
    bool ended = false;
    int64_t base = 0;
    const std::vector<std::pair<int, QByteArray>> lines = Carrying(AContent);
    if (!LinesFit(lines)) return std::nullopt;
    for (const auto& [no, text] : lines) {
        if (ended || !text.startsWith(':') || text.size() % 2 == 0) return std::nullopt;
        std::vector<uint8_t> bytes;
        for (qsizetype i = 1; i + 1 < text.size(); i += 2) {
            uint64_t b = 0;
            if (!Hex(text.mid(i, 2), b)) return std::nullopt;
            bytes.push_back(uint8_t(b));
        }
        if (bytes.size() < 5 || bytes.size() != size_t(bytes[0]) + 5) return std::nullopt;
        uint8_t sum = 0;
        for (const uint8_t b : bytes) sum = uint8_t(sum + b);
        if (sum != 0) return std::nullopt;
        const size_t count = bytes[0];
        const int64_t offset = int64_t(bytes[1]) << 8 | bytes[2];
        const uint8_t type = bytes[3];
        const int64_t upper = count == 2 ? (int64_t(bytes[4]) << 8 | bytes[5]) : 0;
        switch (type) {
            case 0:
                for (size_t k = 0; k < count; ++k)
                    if (!Program(r.Image, base + offset + int64_t(k), bytes[4 + k]))
                        return std::nullopt;
                if (count > 0) r.LastDataLine = no;
                break;
            case 1:
                if (count != 0) return std::nullopt;
                ended = true;
                break;
            case 2:
            case 4:
                if (count != 2) return std::nullopt;
                base = type == 2 ? upper << 4 : upper << 16;
                break;
            case 3:
            case 5:
                if (count != 4) return std::nullopt;
                break;
            default:
                return std::nullopt;
        }
    }
    if (!ended || r.Image.empty()) return std::nullopt;
    return r;
}

// The bytes the lines of an accepted TI-TXT file program when each data line goes to the address
// the loader gives it.
TImage SentTiTxt(const TFirmwareFile& AFile) {
    TImage image;
    for (size_t k = 0; k < AFile.Lines.size(); ++k) {
        const int64_t at = AFile.fLineAddress(k);
        const QByteArray& line = AFile.Lines[k];
        const bool data = !line.startsWith('@') && line != "q" && line != "Q";
        Check(data == (at >= 0));
        if (!data) continue;
        int64_t a = at;
        for (const QByteArray& token : line.split(' ')) {
            if (token.isEmpty()) continue;
            uint64_t b = 0;
            Check(Hex(token, b));
            Check(Program(image, a++, uint8_t(b)));
        }
    }
    return image;
}

// An accepted text file: its lines, the bytes they program and its last data step.
void CheckText(const TFirmwareFile& AFile, const QByteArray& AContent) {
    const std::vector<std::pair<int, QByteArray>> carrying = Carrying(AContent);
    Check(AFile.Bytes.isEmpty());
    Check(AFile.Lines.size() == carrying.size());
    Check(AFile.LineAddress.size() == (AFile.Kind == TFirmwareKind::TiTxt ? carrying.size() : 0));
    int last = -1;
    for (size_t k = 0; k < carrying.size(); ++k) {
        Check(AFile.Lines[k] == carrying[k].second);
        Check(AFile.Lines[k].size() <= (k == 0 ? FIRMWARE_FIRST_LINE_MAX : FIRMWARE_LINE_MAX));
    }
    const std::optional<TReading> read =
        AFile.Kind == TFirmwareKind::TiTxt ? ReadTiTxt(AContent) : ReadIntelHex(AContent);
    Check(read.has_value());
    Check(AFile.DataBytes == int(read->Image.size()));
    for (size_t k = 0; k < carrying.size(); ++k)
        if (carrying[k].first == read->LastDataLine) last = int(k);
    Check(AFile.fLastDataStep() == last);
    if (AFile.Kind == TFirmwareKind::TiTxt) {
        Check(SentTiTxt(AFile) == read->Image);
        for (size_t k = 0; k < carrying.size(); ++k) {
            const auto data = read->DataLineAddress.find(carrying[k].first);
            Check(AFile.fLineAddress(k) ==
                  (data == read->DataLineAddress.end() ? -1 : data->second));
        }
    }
}

void CheckRefused(const TFirmwareFile& AFile, const TFirmwareError& AError,
                  const QByteArray& AContent, TFirmwareKind AKind) {
    Check(!AError.Reason.isEmpty());
    Check(AFile.Lines.empty() && AFile.LineAddress.empty() && AFile.Bytes.isEmpty());
    Check(AFile.DataBytes == 0 && AFile.Kind == AKind);
    if (AError.Line > 0) {
        const QList<QByteArray> lines = FileLines(AContent);
        Check(AError.Line <= lines.size());
        Check(!lines[AError.Line - 1].trimmed().isEmpty());
        Check(AError.fText().contains(QString::number(AError.Line)));
    }
    // A text file the loader refuses has a fault a plain reading finds too.
    if (AKind == TFirmwareKind::TiTxt) Check(!ReadTiTxt(AContent));
    if (AKind == TFirmwareKind::IntelHex) Check(!ReadIntelHex(AContent));
}

bool SameFile(const TFirmwareFile& A, const TFirmwareFile& B) {
    return A.Kind == B.Kind && A.Lines == B.Lines && A.LineAddress == B.LineAddress &&
           A.Bytes == B.Bytes && A.DataBytes == B.DataBytes;
}

const char* const kExtensions[4] = {".txt", ".bin", ".hex", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_firmwarefile");
    fuzzmeter::TReader in(AData, ASize);
    const uint8_t format = in.Byte();
    const uint8_t flash = in.Byte();
    size_t n = 0;
    const uint8_t* p = in.Bytes(in.Left(), n);
    const QByteArray content(reinterpret_cast<const char*>(p), qsizetype(n));
    const int appFormat = format & 3;
    const QString name = fuzzframe::ScratchDir() + QStringLiteral("/firmware") +
                         QLatin1String(kExtensions[(format >> 2) & 3]);
    const int pageBytes = flash ? (flash >> 4) * 64 + 64 : 0;
    const int pages = flash ? (flash & 15) + 1 : 0;

    // The kind from the first bytes is the kind from the whole file.
    const TFirmwareKind kind = fFirmwareKind(appFormat, name, content);
    Check(kind == fFirmwareKind(appFormat, name, content.left(FIRMWARE_TEXT_PROBE)));

    TFirmwareFile parsed;
    TFirmwareError parseError;
    const bool parsedOk = fParseFirmware(content, kind, parsed, parseError);
    if (parsedOk) {
        Check(parsed.Kind == kind && parseError.Reason.isEmpty());
        if (kind == TFirmwareKind::Binary) {
            Check(parsed.Bytes == content && parsed.Lines.empty());
            Check(parsed.fSteps() == content.size());
            Check(parsed.fLastDataStep() ==
                  int((content.size() + FIRMWARE_BIN_BLOCK - 1) / FIRMWARE_BIN_BLOCK) - 1);
        } else {
            CheckText(parsed, content);
        }
    } else {
        CheckRefused(parsed, parseError, content, kind);
    }

    // The same file read from disk.
    {
        QFile f(name);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(f.write(content) == content.size());
    }
    TFirmwareFile loaded;
    TFirmwareError loadError;
    const bool loadedOk = fLoadFirmwareFile(name, appFormat, loaded, loadError, pageBytes, pages);
    TFirmwareError fitError;
    const bool fits = !parsedOk || fCheckFitsFlash(parsed, pageBytes, pages, fitError);
    Check(loadedOk == (parsedOk && fits));
    if (parsedOk && !fits) {
        // Too large for the flash: refused as a whole, the kind kept, nothing to send.
        Check(kind == TFirmwareKind::Binary && content.size() > qsizetype(pageBytes) * pages);
        Check(loadError.Line == 0 && loadError.Reason == fitError.Reason);
        Check(loaded.Kind == kind && loaded.Bytes.isEmpty() && loaded.fIsEmpty());
    } else {
        Check(SameFile(loaded, parsed));
        Check(loadError.Line == parseError.Line && loadError.Reason == parseError.Reason);
    }
    QFile::remove(name);
    return 0;
}
