#pragma once
// Firmware files for the meter's update mode, checked whole before anything on the meter is
// erased: TI-TXT ("@address" lines, lines of hex bytes, a final "q"), Intel HEX (records with
// their checksums and an end-of-file record) or a binary image. Text files go to the meter line by
// line, so every line must also fit the meter's line buffers, and no address may be written twice
// (flash is not written twice without an erase between). A binary image must fit the meter's
// program flash.
//
// The kind of a file follows the meter's application file format (1 TI-TXT, 2 binary, 3 Intel
// HEX); for a meter that names none, the file's extension, then its content decides.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "uProtocolDef.h"

enum TZORDataFileType { ftText = 0, ftBin = 1 };

enum class TFirmwareKind { TiTxt, IntelHex, Binary };

// The meter's line buffers: the first line, and every later one.
inline constexpr int FIRMWARE_FIRST_LINE_MAX = 99;
inline constexpr int FIRMWARE_LINE_MAX = int(FLASH_TEXT_LINE_MAX);
// Bytes of a binary file per write.
inline constexpr int FIRMWARE_BIN_BLOCK = int(FLASH_BIN_BLOCK_MAX);
// A file without a zero byte in this many first bytes is text, when nothing else tells.
inline constexpr qint64 FIRMWARE_TEXT_PROBE = 40960;
// Far above any program flash; a larger file is the wrong file and is not read.
inline constexpr qint64 FIRMWARE_FILE_MAX = 16 * 1024 * 1024;

struct TFirmwareFile {
    TFirmwareKind Kind = TFirmwareKind::TiTxt;
    std::vector<QByteArray> Lines;  // text kinds: the lines as sent, without line ends
    // TI-TXT: the address of the first byte of each data line, which the line does not carry;
    // -1 for a line that does (an address line, the final "q", every Intel HEX record).
    std::vector<int64_t> LineAddress;
    QByteArray Bytes;   // binary: the image
    int DataBytes = 0;  // text kinds: the bytes the lines program

    TZORDataFileType fType() const { return Kind == TFirmwareKind::Binary ? ftBin : ftText; }
    // The steps of the programming: lines, or bytes of a binary file.
    int fSteps() const { return fType() == ftBin ? int(Bytes.size()) : int(Lines.size()); }
    bool fIsEmpty() const { return fSteps() == 0; }
    // The address of line AIndex's first byte when the line does not carry it, else -1.
    int64_t fLineAddress(size_t AIndex) const {
        return AIndex < LineAddress.size() ? LineAddress[AIndex] : -1;
    }
    // The last step (a line, or a binary block, from 0) that programs bytes; -1 when none does.
    // Steps go in order, so a run that never sent it left bytes of the file unwritten.
    int fLastDataStep() const;
};

// Why a file was refused.
struct TFirmwareError {
    int Line = 0;  // the file's line (from 1) where the check failed; 0: the file as a whole
    QString Reason;
    QString fText() const;
};

const char* FirmwareKindName(TFirmwareKind AKind);

// The file dialog's filter for the meter's application file format.
QString fFirmwareFilter(int AAppFileFormat);

// The kind of a file: by the meter's format, else by the extension of AFileName, else by its
// first bytes AHead (a zero byte: binary; a first ':' : Intel HEX; else TI-TXT).
TFirmwareKind fFirmwareKind(int AAppFileFormat, const QString& AFileName, const QByteArray& AHead);

// Checks AContent as a file of AKind and makes the lines or the image to send. False with AError
// when the file must not be sent; AFile then holds nothing.
bool fParseFirmware(const QByteArray& AContent, TFirmwareKind AKind, TFirmwareFile& AFile,
                    TFirmwareError& AError);

// The meter's program flash in bytes: ABytesPerPage x APages, 0 when either is not known.
qint64 fFlashBytes(int ABytesPerPage, int APages);
// False with AError when AFile is a binary image larger than the program flash of AFlashBytes
// (of pages of ABytesPerPage); any file passes when the flash is not known.
bool fCheckFitsFlash(const TFirmwareFile& AFile, int ABytesPerPage, int APages,
                     TFirmwareError& AError);

// Reads and checks a firmware file for a meter of that application file format and flash.
bool fLoadFirmwareFile(const QString& APath, int AAppFileFormat, TFirmwareFile& AFile,
                       TFirmwareError& AError, int ABytesPerFlashPage = 0, int AFlashPages = 0);
