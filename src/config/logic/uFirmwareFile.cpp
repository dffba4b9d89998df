#include "uFirmwareFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "uAppDataDef.h"

namespace {

// One line of a text file as it will be sent, with its number in the file.
struct TTextLine {
    // The line's 1-based number in the file, blank lines included, so a reported line matches what
    // an editor shows.
    int No;
    QByteArray Text;
};

// Bytes a line programs: [Start, End) of the flash, by line No of the file.
struct TSection {
    int64_t Start;
    // Exclusive end: a line of 16 bytes at 0x100 covers [0x100, 0x110).
    int64_t End;
    int No;
};

bool IsHexDigit(char C) {
    return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f') || (C >= 'A' && C <= 'F');
}

bool AllHex(const QByteArray& AText) {
    for (const char c : AText)
        if (!IsHexDigit(c)) return false;
    // An empty text is not hex, so a bare "@" or a bare ":" is refused.
    return !AText.isEmpty();
}

// Returns false so that a check can fail and report in one statement, as "return Fail(...)".
bool Fail(TFirmwareError& AError, int ALine, const QString& AReason) {
    AError.Line = ALine;
    AError.Reason = AReason;
    return false;
}

// A text shown in a reason: at most a few printable characters of what the file holds.
QString Shown(const QByteArray& AText) {
    QString out;
    // Control and non-ASCII bytes become '?', so a binary file opened as text yields a readable
    // reason.
    for (const char c : AText.left(16)) out += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    return AText.size() > 16 ? out + QStringLiteral("...") : out;
}

// Upper-case digits without a "0x"; callers write the prefix themselves.
QString Hex(int64_t AValue) {
    return QString::number(AValue, 16).toUpper();
}

QString EmptyText() {
    return fLangText(QStringLiteral("文件为空"), QStringLiteral("the file is empty"),
                     QStringLiteral("le fichier est vide"));
}

QString NoDataText() {
    return fLangText(QStringLiteral("文件不含数据字节"),
                     QStringLiteral("the file holds no data bytes"),
                     QStringLiteral("le fichier ne contient aucun octet de données"));
}

QString TooLargeText(qint64 ASize) {
    return fLangText(QStringLiteral("文件有%1个字节,超过任何仪表程序的大小"),
                     QStringLiteral("the file holds %1 bytes, more than any meter's program"),
                     QStringLiteral("le fichier contient %1 octets, plus que le programme de tout "
                                    "appareil"))
        .arg(ASize);
}

// The lines that carry something, without line ends and surrounding blanks, each within the
// meter's line buffers.
bool SplitLines(const QByteArray& AContent, std::vector<TTextLine>& ALines,
                TFirmwareError& AError) {
    ALines.clear();
    int no = 0;
    // A lone CR ends a line too, as in files from old Macs and in the meter maker's tools.
    QByteArray content = AContent;
    // CRLF is folded first so it counts as one line end; the lone CRs left over then become line
    // ends too.
    content.replace("\r\n", "\n").replace('\r', '\n');
    for (const QByteArray& raw : content.split('\n')) {
        // Counted before the blank check, so blank lines still advance the number.
        ++no;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        // The first kept line gets the first-line limit, even when blank lines come before it.
        const int limit = ALines.empty() ? FIRMWARE_FIRST_LINE_MAX : FIRMWARE_LINE_MAX;
        if (line.size() > limit) {
            const bool first = ALines.empty();
            return Fail(AError, no,
                        fLangText(QStringLiteral("该行有%1个字符,仪表%3最多接受%2个"),
                                  QStringLiteral("the line holds %1 characters; the meter takes at "
                                                 "most %2%3"),
                                  QStringLiteral("la ligne compte %1 caractères; l'appareil en "
                                                 "accepte au plus %2%3"))
                            .arg(line.size())
                            .arg(limit)
                            .arg(!first ? QString()
                                        : fLangText(QStringLiteral("在第一行"),
                                                    QStringLiteral(" in the first line"),
                                                    QStringLiteral(" dans la première ligne"))));
        }
        ALines.push_back({no, line});
    }
    // A file of only blanks and line ends passes the early empty check on raw content, but it is
    // refused here as empty.
    if (ALines.empty()) return Fail(AError, 0, EmptyText());
    return true;
}

// No flash address is programmed twice: a second write without an erase between does not give
// the file's bytes.
bool CheckNoOverlap(std::vector<TSection> ASections, TFirmwareError& AError) {
    // The sort copies the caller's sections, since they are taken by value. Ties on Start are
    // ordered by line, so the error always names the same pair.
    std::sort(ASections.begin(), ASections.end(), [](const TSection& A, const TSection& B) {
        return A.Start != B.Start ? A.Start < B.Start : A.No < B.No;
    });
    // Comparing neighbours is enough because every section holds at least one byte. If each start
    // is at or past the end of the section before it, later sections start even further on and
    // cannot reach back.
    for (size_t i = 1; i < ASections.size(); ++i) {
        const TSection& a = ASections[i - 1];
        const TSection& b = ASections[i];
        if (b.Start >= a.End) continue;
        return Fail(AError, std::max(a.No, b.No),
                    fLangText(QStringLiteral("地址0x%1处的字节被写入两次(第%2行和第%3行):各段重叠"),
                              QStringLiteral("the bytes at 0x%1 are written twice, by lines %2 and "
                                             "%3: the sections overlap"),
                              QStringLiteral("les octets à l'adresse 0x%1 sont écrits deux fois, "
                                             "par les lignes %2 et %3: les sections se "
                                             "chevauchent"))
                        .arg(Hex(b.Start))
                        .arg(std::min(a.No, b.No))
                        .arg(std::max(a.No, b.No)));
    }
    return true;
}

// On success, ADataBytes is the total of data bytes and AAddresses holds one entry per line,
// parallel to ALines.
bool CheckTiTxt(const std::vector<TTextLine>& ALines, int& ADataBytes,
                std::vector<int64_t>& AAddresses, TFirmwareError& AError) {
    bool address = false, end = false;
    int64_t at = 0;
    std::vector<TSection> sections;
    ADataBytes = 0;
    AAddresses.clear();
    for (const TTextLine& l : ALines) {
        // Once "q" has been seen, any further kept line is refused.
        if (end)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("结束行\"q\"之后还有内容"),
                                  QStringLiteral("text after the final \"q\" line"),
                                  QStringLiteral("du texte après la ligne finale \"q\"")));
        if (l.Text == "q" || l.Text == "Q") {
            end = true;
            // A -1 entry for each line that carries its own meaning keeps AAddresses index for
            // index with ALines, and so with TFirmwareFile::Lines.
            AAddresses.push_back(-1);
            continue;
        }
        if (l.Text.startsWith('@')) {
            const QByteArray digits = l.Text.mid(1);
            // At most 8 hex digits keeps the address within 32 bits, so the unsigned conversion on
            // the next line cannot overflow.
            if (digits.size() > 8 || !AllHex(digits))
                return Fail(
                    AError, l.No,
                    fLangText(QStringLiteral("\"%1\"不是地址:地址行为@加1到8位十六进制数字"),
                              QStringLiteral("\"%1\" is no address: an address line is @ "
                                             "and 1 to 8 hex digits"),
                              QStringLiteral("\"%1\" n'est pas une adresse: une ligne "
                                             "d'adresse est @ suivi de 1 à 8 chiffres "
                                             "hexadécimaux"))
                        .arg(Shown(l.Text)));
            address = true;
            at = int64_t(digits.toULongLong(nullptr, 16));
            AAddresses.push_back(-1);
            continue;
        }
        // A data line needs a current address, so one before any "@" line is refused.
        if (!address)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("第一个@地址行之前有数据"),
                                  QStringLiteral("data before the first @address line"),
                                  QStringLiteral("des données avant la première ligne @adresse")));
        int bytes = 0;
        // Bytes are split on spaces only. A trimmed, non-empty line has at least one token, so
        // every data line counts at least one byte.
        for (const QByteArray& token : l.Text.split(' ')) {
            if (token.isEmpty()) continue;  // blanks between the bytes
            if (token.size() != 2 || !AllHex(token))
                return Fail(AError, l.No,
                            fLangText(QStringLiteral("\"%1\"不是十六进制字节"),
                                      QStringLiteral("\"%1\" is not a hex byte"),
                                      QStringLiteral("\"%1\" n'est pas un octet hexadécimal"))
                                .arg(Shown(token)));
            ++bytes;
        }
        AAddresses.push_back(at);
        sections.push_back({at, at + bytes, l.No});
        // The next data line continues where this one ended. After "@1000" and a line of 16 bytes,
        // the following line starts at 0x1010.
        at += bytes;
        ADataBytes += bytes;
    }
    // Every line was accepted but no "q" came, which is read as a file cut short.
    if (!end)
        return Fail(AError, 0,
                    fLangText(QStringLiteral("文件没有结束行\"q\"(文件是否不完整?)"),
                              QStringLiteral("the file ends without its final \"q\" line (is it "
                                             "cut short?)"),
                              QStringLiteral("le fichier se termine sans sa ligne finale \"q\" "
                                             "(est-il tronqué?)")));
    if (ADataBytes == 0) return Fail(AError, 0, NoDataText());
    return CheckNoOverlap(std::move(sections), AError);
}

// The data bytes each record type must carry; -1: any number.
int RecordLength(int AType) {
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

bool CheckIntelHex(const std::vector<TTextLine>& ALines, int& ADataBytes, TFirmwareError& AError) {
    bool end = false;
    int64_t base = 0;
    std::vector<TSection> sections;
    ADataBytes = 0;
    for (const TTextLine& l : ALines) {
        if (end)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("文件结束记录之后还有记录"),
                                  QStringLiteral("a record after the end-of-file record"),
                                  QStringLiteral("un enregistrement après l'enregistrement de fin "
                                                 "de fichier")));
        // A record is ':' then count, 16-bit address, type, data and checksum, all as hex pairs.
        if (!l.Text.startsWith(':'))
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("Intel HEX记录应以':'开头"),
                                  QStringLiteral("an Intel HEX record starts with ':'"),
                                  QStringLiteral("un enregistrement Intel HEX commence par ':'")));
        const QByteArray digits = l.Text.mid(1);
        if (!AllHex(digits) || digits.size() % 2 != 0)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("记录不是偶数个十六进制数字"),
                                  QStringLiteral("the record is not an even number of hex digits"),
                                  QStringLiteral("l'enregistrement n'est pas un nombre pair de "
                                                 "chiffres hexadécimaux")));
        const QByteArray bytes = QByteArray::fromHex(digits);
        // Five bytes are the least a record can have: count, two address bytes, type and checksum,
        // with no data.
        if (bytes.size() < 5)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("记录短于5个字节"),
                                  QStringLiteral("the record is shorter than 5 bytes"),
                                  QStringLiteral("l'enregistrement fait moins de 5 octets")));
        const int count = uint8_t(bytes[0]);
        // The stated count must match the decoded size exactly, with no slack for trailing bytes.
        if (bytes.size() != count + 5)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("记录声明%1个数据字节,实际有%2个"),
                                  QStringLiteral("the record says %1 data bytes but holds %2"),
                                  QStringLiteral("l'enregistrement annonce %1 octets de données "
                                                 "mais en contient %2"))
                            .arg(count)
                            .arg(bytes.size() - 5));
        uint8_t sum = 0;
        // The sum runs over every byte except the checksum, modulo 256. For ":0100000041BE",
        // 01+00+00+00+41 = 0x42 and 0x100-0x42 = 0xBE, which matches.
        for (qsizetype i = 0; i + 1 < bytes.size(); ++i) sum = uint8_t(sum + uint8_t(bytes[i]));
        const uint8_t expected = uint8_t(0x100 - sum);
        if (uint8_t(bytes.back()) != expected)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("校验和%1错误(按记录字节应为%2)"),
                                  QStringLiteral("bad checksum %1 (the record's bytes give %2)"),
                                  QStringLiteral("somme de contrôle %1 erronée (les octets de "
                                                 "l'enregistrement donnent %2)"))
                            .arg(uint8_t(bytes.back()), 2, 16, QLatin1Char('0'))
                            .arg(expected, 2, 16, QLatin1Char('0')));
        const int type = uint8_t(bytes[3]);
        if (type > 5)
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("未知记录类型%1"),
                                  QStringLiteral("unknown record type %1"),
                                  QStringLiteral("type d'enregistrement %1 inconnu"))
                            .arg(type));
        // This also guarantees the two data bytes that the upper lambda below reads for types 2
        // and 4.
        if (RecordLength(type) >= 0 && count != RecordLength(type))
            return Fail(AError, l.No,
                        fLangText(QStringLiteral("类型%1的记录应有%2个数据字节,而不是%3个"),
                                  QStringLiteral("a record of type %1 must carry %2 data bytes, "
                                                 "not %3"),
                                  QStringLiteral("un enregistrement de type %1 doit porter %2 "
                                                 "octets de données, pas %3"))
                            .arg(type)
                            .arg(RecordLength(type))
                            .arg(count));
        // The upper address of the data records that follow, from an extended segment (2) or
        // linear (4) address record.
        const auto upper = [&] { return int64_t(uint8_t(bytes[4])) << 8 | uint8_t(bytes[5]); };
        switch (type) {
            case 0: {
                // The 16-bit offset is added to the current base. After a type 4 record with 0001,
                // an offset of 0x0020 programs from 0x10020.
                const int64_t at = base + (int64_t(uint8_t(bytes[1])) << 8 | uint8_t(bytes[2]));
                // A record of no bytes programs nothing, and so overlaps nothing.
                if (count > 0) sections.push_back({at, at + count, l.No});
                ADataBytes += count;
                break;
            }
            case 1:
                end = true;
                break;
            case 2:
                // Segment address: the value times 16.
                base = upper() << 4;
                break;
            case 4:
                base = upper() << 16;
                break;
            // Types 3 and 5 are start addresses. They are checked for length above but program
            // nothing.
            default:
                break;
        }
    }
    if (!end)
        return Fail(AError, 0,
                    fLangText(QStringLiteral("文件没有文件结束记录(文件是否不完整?)"),
                              QStringLiteral("the file has no end-of-file record (is it cut "
                                             "short?)"),
                              QStringLiteral("le fichier n'a pas d'enregistrement de fin de "
                                             "fichier (est-il tronqué?)")));
    if (ADataBytes == 0) return Fail(AError, 0, NoDataText());
    return CheckNoOverlap(std::move(sections), AError);
}

}  // namespace

// A line-less error is its reason alone; otherwise the line number is prefixed in the current
// language.
QString TFirmwareError::fText() const {
    return Line > 0 ? fLangText(QStringLiteral("第%1行:%2"), QStringLiteral("line %1: %2"),
                                QStringLiteral("ligne %1: %2"))
                          .arg(Line)
                          .arg(Reason)
                    : Reason;
}

const char* FirmwareKindName(TFirmwareKind AKind) {
    switch (AKind) {
        case TFirmwareKind::TiTxt:
            return "TI TXT";
        case TFirmwareKind::IntelHex:
            return "Intel HEX";
        case TFirmwareKind::Binary:
            return "bin";
    }
    // Reached only for a value outside the enum's three kinds.
    return "?";
}

// Filters are "description|pattern" pairs joined by '|'. Formats other than 1, 2 and 3 offer TI
// txt and bin.
QString fFirmwareFilter(int AAppFileFormat) {
    switch (AAppFileFormat) {
        case 1:
            return QStringLiteral("TI txt files (*.txt)|*.txt");
        case 2:
            return QStringLiteral("Bin files(*.bin)|*.bin");
        case 3:
            return QStringLiteral("Hex files(*.hex)|*.hex");
        default:
            return QStringLiteral("TI txt files (*.txt)|*.txt|Bin files(*.bin)|*.bin");
    }
}

// The meter's format wins over the extension, and the extension wins over the content. A ".txt"
// file of zero bytes is therefore still taken as TI-TXT.
TFirmwareKind fFirmwareKind(int AAppFileFormat, const QString& AFileName, const QByteArray& AHead) {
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
    // Only this many leading bytes are looked at. A zero byte there means binary; otherwise the
    // first non-blank character decides between Intel HEX and TI-TXT.
    const QByteArray head = AHead.left(FIRMWARE_TEXT_PROBE);
    if (head.contains('\0')) return TFirmwareKind::Binary;
    return head.trimmed().startsWith(':') ? TFirmwareKind::IntelHex : TFirmwareKind::TiTxt;
}

bool fParseFirmware(const QByteArray& AContent, TFirmwareKind AKind, TFirmwareFile& AFile,
                    TFirmwareError& AError) {
    // Both outputs are reset first, so after a failure AFile holds only the kind and AError holds
    // only this call's reason.
    AFile = TFirmwareFile{};
    AFile.Kind = AKind;
    AError = TFirmwareError{};
    if (AContent.isEmpty()) return Fail(AError, 0, EmptyText());
    if (AContent.size() > FIRMWARE_FILE_MAX) return Fail(AError, 0, TooLargeText(AContent.size()));
    // A binary image is not inspected beyond being non-empty and within the size limit; its fit to
    // the flash is checked separately.
    if (AKind == TFirmwareKind::Binary) {
        AFile.Bytes = AContent;
        return true;
    }
    std::vector<TTextLine> lines;
    std::vector<int64_t> addresses;
    int data = 0;
    if (!SplitLines(AContent, lines, AError)) return false;
    const bool ok = AKind == TFirmwareKind::TiTxt ? CheckTiTxt(lines, data, addresses, AError)
                                                  : CheckIntelHex(lines, data, AError);
    if (!ok) return false;
    AFile.Lines.reserve(lines.size());
    for (TTextLine& l : lines) AFile.Lines.push_back(std::move(l.Text));
    // Left empty for Intel HEX, where fLineAddress then gives -1 for every line.
    AFile.LineAddress = std::move(addresses);
    AFile.DataBytes = data;
    return true;
}

qint64 fFlashBytes(int ABytesPerPage, int APages) {
    // The product is taken in 64 bits so that large page counts cannot overflow int. For example,
    // 512 bytes times 256 pages gives 131072.
    return ABytesPerPage > 0 && APages > 0 ? qint64(ABytesPerPage) * qint64(APages) : 0;
}

bool fCheckFitsFlash(const TFirmwareFile& AFile, int ABytesPerPage, int APages,
                     TFirmwareError& AError) {
    const qint64 flash = fFlashBytes(ABytesPerPage, APages);
    // Text files and meters of unknown flash always pass; only a binary larger than a known flash
    // fails.
    if (AFile.Kind != TFirmwareKind::Binary || flash == 0 || AFile.Bytes.size() <= flash)
        return true;
    return Fail(AError, 0,
                fLangText(QStringLiteral("映像有%1个字节,而仪表的程序Flash只有%2个字节(%3页,"
                                         "每页%4字节)"),
                          QStringLiteral("the image holds %1 bytes, but the meter's program flash "
                                         "holds %2 (%3 pages of %4 bytes)"),
                          QStringLiteral("l'image contient %1 octets, mais la mémoire flash du "
                                         "programme de l'appareil n'en contient que %2 (%3 pages "
                                         "de %4 octets)"))
                    .arg(AFile.Bytes.size())
                    .arg(flash)
                    .arg(APages)
                    .arg(ABytesPerPage));
}

bool fLoadFirmwareFile(const QString& APath, int AAppFileFormat, TFirmwareFile& AFile,
                       TFirmwareError& AError, int ABytesPerFlashPage, int AFlashPages) {
    AFile = TFirmwareFile{};
    AError = TFirmwareError{};
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(
            AError, 0,
            fLangText(QStringLiteral("无法读取:%1"), QStringLiteral("it cannot be read: %1"),
                      QStringLiteral("il ne peut pas être lu: %1"))
                .arg(file.errorString()));
    // The size is checked before readAll, so an oversized file is refused without being loaded
    // into memory.
    if (file.size() > FIRMWARE_FILE_MAX) return Fail(AError, 0, TooLargeText(file.size()));
    const QByteArray content = file.readAll();
    // A read that returns fewer bytes than the file's size is refused, rather than a truncated
    // image being sent.
    if (content.size() != file.size())
        return Fail(AError, 0,
                    fLangText(QStringLiteral("无法完整读取:%1"),
                              QStringLiteral("it cannot be read whole: %1"),
                              QStringLiteral("il ne peut pas être lu en entier: %1"))
                        .arg(file.errorString()));
    if (!fParseFirmware(content, fFirmwareKind(AAppFileFormat, APath, content), AFile, AError))
        return false;
    if (fCheckFitsFlash(AFile, ABytesPerFlashPage, AFlashPages, AError)) return true;
    // The image is dropped but Kind is kept, so callers can still describe the refused file.
    AFile.Bytes.clear();  // the kind stays, for the lines about the file
    return false;
}

int TFirmwareFile::fLastDataStep() const {
    // Binary steps are blocks, rounded up. With a block of 256 bytes, 1000 bytes make
    // (1000+255)/256 = 4 blocks, so the last step is 3. An empty image gives -1.
    if (fType() == ftBin)
        return int((Bytes.size() + FIRMWARE_BIN_BLOCK - 1) / FIRMWARE_BIN_BLOCK) - 1;
    // Searched from the end, so the first match is the last step that programs bytes.
    for (size_t k = Lines.size(); k-- > 0;) {
        const QByteArray& line = Lines[k];
        // A TI-TXT line of bytes (not an address line, not the final "q").
        if (Kind == TFirmwareKind::TiTxt && !line.trimmed().isEmpty() && !line.startsWith('@') &&
            line.trimmed().toLower() != "q")
            return int(k);
        // An Intel HEX data record (type 00) with at least one byte.
        if (Kind == TFirmwareKind::IntelHex && line.size() > 8 && line.mid(7, 2) == "00" &&
            line.mid(1, 2) != "00")
            return int(k);
    }
    return -1;
}
