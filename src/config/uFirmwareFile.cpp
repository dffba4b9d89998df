/*
 * Loads a meter firmware file and checks it before it is sent. The kind (TI-TXT, Intel HEX or raw
 * binary) comes from the application's file format setting, else from the file suffix, else from a
 * look at the first bytes. Binary content is kept whole. Text content is split into its non-blank,
 * trimmed lines, each held to a length limit, then checked by the checker for its kind, which also
 * counts the data bytes. Each check stops at the first problem and fills TFirmwareError with the
 * line number in the file (0 for the file as a whole) and a reason.
 */
#include "uFirmwareFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// One line of a text file as it will be sent, with its number in the file.
struct TTextLine {
    // The 1-based line number after line ends are unified; blank lines count too, so it matches
    // what an editor shows.
    int No;
    QByteArray Text;
};

bool IsHexDigit(char C) {
    // Only ASCII hex digits of either case pass.
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

bool AllHex(const QByteArray& AText) {
    for (const char c : AText)
        if (!IsHexDigit(c)) return false;
    // Empty text is not hex, so a bare "@" or ":" line fails.
    return !AText.isEmpty();
}

// Always returns false, so a check can end with return Fail(...).
bool Fail(TFirmwareError& AError, int ALine, const QString& AReason) {
    AError.Line = ALine;
    AError.Reason = AReason;
    return false;
}

// A text shown in a reason: at most a few printable characters of what the file holds.
QString Shown(const QByteArray& AText) {
    QString out;
    // Control and non-ASCII bytes show as '?'. Example: a 20-byte token shows its first 16
    // characters followed by "...".
    for (const char c : AText.left(16)) out += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    return AText.size() > 16 ? out + QStringLiteral("...") : out;
}

// The lines that carry something, without line ends and surrounding blanks, each within the
// meter's line buffers.
bool SplitLines(const QByteArray& AContent, std::vector<TTextLine>& ALines,
                TFirmwareError& AError) {
    ALines.clear();
    int no = 0;
    // A lone CR ends a line too, as in files from old Macs and in the meter maker's tools.
    QByteArray content = AContent;
    // CRLF is replaced first; otherwise each CRLF would become two line ends and the following
    // lines would get wrong numbers.
    content.replace("\r\n", "\n").replace('\r', '\n');
    for (const QByteArray& raw : content.split('\n')) {
        ++no;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        // The first kept line has its own limit, FIRMWARE_FIRST_LINE_MAX; the others use
        // FIRMWARE_LINE_MAX. Both apply to the trimmed line.
        const int limit = ALines.empty() ? FIRMWARE_FIRST_LINE_MAX : FIRMWARE_LINE_MAX;
        if (line.size() > limit)
            return Fail(
                AError, no,
                QStringLiteral("the line holds %1 characters; the meter takes at most %2%3")
                    .arg(line.size())
                    .arg(limit)
                    .arg(ALines.empty() ? QStringLiteral(" in the first line") : QString()));
        ALines.push_back({no, line});
    }
    // A file of blank lines alone is reported as empty.
    if (ALines.empty()) return Fail(AError, 0, QStringLiteral("the file is empty"));
    return true;
}

// TI-TXT is @address lines, data lines of two-digit hex bytes, and a closing q. Example: "@8000",
// "31 40 00 24", "q" gives 4 data bytes.
bool CheckTiTxt(const std::vector<TTextLine>& ALines, int& ADataBytes, TFirmwareError& AError) {
    bool address = false, end = false;
    ADataBytes = 0;
    for (const TTextLine& l : ALines) {
        if (end) return Fail(AError, l.No, QStringLiteral("text after the final \"q\" line"));
        if (l.Text == "q" || l.Text == "Q") {
            end = true;
            continue;
        }
        if (l.Text.startsWith('@')) {
            const QByteArray digits = l.Text.mid(1);
            // An address needs 1 to 8 hex digits after '@'.
            if (digits.size() > 8 || !AllHex(digits))
                return Fail(AError, l.No,
                            QStringLiteral("\"%1\" is no address: an address line is @ and 1 to "
                                           "8 hex digits")
                                .arg(Shown(l.Text)));
            address = true;
            continue;
        }
        if (!address)
            return Fail(AError, l.No, QStringLiteral("data before the first @address line"));
        // Only spaces separate the bytes; a tab between two bytes makes a token longer than 2
        // characters, and it fails.
        for (const QByteArray& token : l.Text.split(' ')) {
            if (token.isEmpty()) continue;  // blanks between the bytes
            if (token.size() != 2 || !AllHex(token))
                return Fail(AError, l.No,
                            QStringLiteral("\"%1\" is not a hex byte").arg(Shown(token)));
            ++ADataBytes;
        }
    }
    if (!end)
        return Fail(
            AError, 0,
            QStringLiteral("the file ends without its final \"q\" line (is it cut short?)"));
    if (ADataBytes == 0) return Fail(AError, 0, QStringLiteral("the file holds no data bytes"));
    return true;
}

// The data bytes each record type must carry; -1: any number.
int RecordLength(int AType) {
    // Intel HEX record types: 0 data, 1 end of file, 2 and 4 extended addresses, 3 and 5 start
    // addresses.
    switch (AType) {
        case 0:
            return -1;
        case 1:
            return 0;
        case 2:
        case 4:
            return 2;
        default:
            return 4;  // 3 and 5: start addresses
    }
}

// A record is ':' followed by count(1), address(2), type(1), data(count) and checksum(1), so it is
// count + 5 bytes. Example: ":00000001FF" is 5 bytes with count 0; its first four bytes sum to 1,
// the expected checksum is 0x100 - 1 = 0xFF, and type 1 ends the file.
bool CheckIntelHex(const std::vector<TTextLine>& ALines, int& ADataBytes, TFirmwareError& AError) {
    bool end = false;
    ADataBytes = 0;
    for (const TTextLine& l : ALines) {
        if (end) return Fail(AError, l.No, QStringLiteral("a record after the end-of-file record"));
        if (!l.Text.startsWith(':'))
            return Fail(AError, l.No, QStringLiteral("an Intel HEX record starts with ':'"));
        const QByteArray digits = l.Text.mid(1);
        if (!AllHex(digits) || digits.size() % 2 != 0)
            return Fail(AError, l.No,
                        QStringLiteral("the record is not an even number of hex "
                                       "digits"));
        const QByteArray bytes = QByteArray::fromHex(digits);
        if (bytes.size() < 5)
            return Fail(AError, l.No, QStringLiteral("the record is shorter than 5 bytes"));
        const int count = uint8_t(bytes[0]);
        if (bytes.size() != count + 5)
            return Fail(AError, l.No,
                        QStringLiteral("the record says %1 data bytes but holds %2")
                            .arg(count)
                            .arg(bytes.size() - 5));
        uint8_t sum = 0;
        for (qsizetype i = 0; i + 1 < bytes.size(); ++i) sum = uint8_t(sum + uint8_t(bytes[i]));
        // The sum of all bytes, checksum included, must be 0 modulo 256. When the sum is already
        // 0, 0x100 cast to uint8_t gives 0x00.
        const uint8_t expected = uint8_t(0x100 - sum);
        if (uint8_t(bytes.back()) != expected)
            return Fail(AError, l.No,
                        QStringLiteral("bad checksum %1 (the record's bytes give %2)")
                            .arg(uint8_t(bytes.back()), 2, 16, QLatin1Char('0'))
                            .arg(expected, 2, 16, QLatin1Char('0')));
        // The type follows the count byte and the two address bytes.
        const int type = uint8_t(bytes[3]);
        if (type > 5) return Fail(AError, l.No, QStringLiteral("unknown record type %1").arg(type));
        if (RecordLength(type) >= 0 && count != RecordLength(type))
            return Fail(AError, l.No,
                        QStringLiteral("a record of type %1 must carry %2 data bytes, not %3")
                            .arg(type)
                            .arg(RecordLength(type))
                            .arg(count));
        // Only data records add to the byte count.
        if (type == 0) ADataBytes += count;
        if (type == 1) end = true;
    }
    if (!end)
        return Fail(AError, 0,
                    QStringLiteral("the file has no end-of-file record (is it cut short?)"));
    if (ADataBytes == 0) return Fail(AError, 0, QStringLiteral("the file holds no data bytes"));
    return true;
}

}  // namespace

QString TFirmwareError::fText() const {
    return Line > 0 ? QStringLiteral("line %1: %2").arg(Line).arg(Reason) : Reason;
}

const char* FirmwareKindName(TFirmwareKind AKind) {
    switch (AKind) {
        case TFirmwareKind::TiTxt:
            return "TI-TXT";
        case TFirmwareKind::IntelHex:
            return "Intel HEX";
        case TFirmwareKind::Binary:
            return "binary";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

QString fFirmwareFilter(int AAppFileFormat) {
    switch (AAppFileFormat) {
        case 1:
            return QStringLiteral("TI txt files (*.txt)|*.txt");
        case 2:
            return QStringLiteral("Bin files(*.bin)|*.bin");
        case 3:
            return QStringLiteral("Hex files(*.hex)|*.hex");
        // Any format other than 1 to 3 offers TI txt and binary files together, not hex.
        default:
            return QStringLiteral("TI txt files (*.txt)|*.txt|Bin files(*.bin)|*.bin");
    }
}

TFirmwareKind fFirmwareKind(int AAppFileFormat, const QString& AFileName, const QByteArray& AHead) {
    // An explicit format decides the kind regardless of the file's name or content.
    switch (AAppFileFormat) {
        case 1:
            return TFirmwareKind::TiTxt;
        case 2:
            return TFirmwareKind::Binary;
        case 3:
            return TFirmwareKind::IntelHex;
        default:
            break;
    }
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    if (ext == QLatin1String("txt")) return TFirmwareKind::TiTxt;
    if (ext == QLatin1String("bin")) return TFirmwareKind::Binary;
    if (ext == QLatin1String("hex")) return TFirmwareKind::IntelHex;
    // With no telling suffix, a zero byte in the probe means binary. A ':' first after leading
    // blanks means Intel HEX, and anything else is taken as TI-TXT.
    const QByteArray head = AHead.left(FIRMWARE_TEXT_PROBE);
    if (head.contains('\0')) return TFirmwareKind::Binary;
    return head.trimmed().startsWith(':') ? TFirmwareKind::IntelHex : TFirmwareKind::TiTxt;
}

bool fParseFirmware(const QByteArray& AContent, TFirmwareKind AKind, TFirmwareFile& AFile,
                    TFirmwareError& AError) {
    // The outputs are reset first, so a failed call leaves nothing of an earlier file.
    AFile = TFirmwareFile{};
    AFile.Kind = AKind;
    AError = TFirmwareError{};
    if (AContent.isEmpty()) return Fail(AError, 0, QStringLiteral("the file is empty"));
    // The size limit holds for binaries too, which skip every other check.
    if (AContent.size() > FIRMWARE_FILE_MAX)
        return Fail(AError, 0,
                    QStringLiteral("the file holds %1 bytes, more than any meter's program")
                        .arg(AContent.size()));
    if (AKind == TFirmwareKind::Binary) {
        AFile.Bytes = AContent;
        return true;
    }
    std::vector<TTextLine> lines;
    int data = 0;
    if (!SplitLines(AContent, lines, AError)) return false;
    const bool ok = AKind == TFirmwareKind::TiTxt ? CheckTiTxt(lines, data, AError)
                                                  : CheckIntelHex(lines, data, AError);
    if (!ok) return false;
    AFile.Lines.reserve(lines.size());
    // The local lines are not used after this, so their text is moved rather than copied.
    for (TTextLine& l : lines) AFile.Lines.push_back(std::move(l.Text));
    AFile.DataBytes = data;
    return true;
}

bool fLoadFirmwareFile(const QString& APath, int AAppFileFormat, TFirmwareFile& AFile,
                       TFirmwareError& AError) {
    AFile = TFirmwareFile{};
    AError = TFirmwareError{};
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(AError, 0, QStringLiteral("it cannot be read: %1").arg(file.errorString()));
    // The size is checked before reading, so an oversized file is refused without loading it.
    if (file.size() > FIRMWARE_FILE_MAX)
        return Fail(AError, 0,
                    QStringLiteral("the file holds %1 bytes, more than any meter's program")
                        .arg(file.size()));
    const QByteArray content = file.readAll();
    // A read shorter than the reported size counts as a failure, not as a truncated file.
    if (content.size() != file.size())
        return Fail(AError, 0,
                    QStringLiteral("it cannot be read whole: %1").arg(file.errorString()));
    return fParseFirmware(content, fFirmwareKind(AAppFileFormat, APath, content), AFile, AError);
}
