#pragma once
// Firmware files for the meter's update mode, checked whole before anything on the meter is
// erased: TI-TXT ("@address" lines, lines of hex bytes, a final "q"), Intel HEX (records with
// their checksums and an end-of-file record) or a binary image. Text files go to the meter line by
// line, so every line must also fit the meter's line buffers.
//
// The kind of a file follows the meter's application file format (1 TI-TXT, 2 binary, 3 Intel
// HEX); for a meter that names none, the file's extension, then its content decides.

#include <QByteArray>
#include <QString>
#include <vector>

enum TZORDataFileType { ftText = 0, ftBin = 1 };

enum class TFirmwareKind { TiTxt, IntelHex, Binary };

// The meter's line buffers: the first line, and every later one.
inline constexpr int FIRMWARE_FIRST_LINE_MAX = 99;
inline constexpr int FIRMWARE_LINE_MAX = 999;
// Bytes of a binary file per write.
inline constexpr int FIRMWARE_BIN_BLOCK = 256;
// A file without a zero byte in this many first bytes is text, when nothing else tells.
inline constexpr qint64 FIRMWARE_TEXT_PROBE = 40960;
// Far above any program flash; a larger file is the wrong file and is not read.
inline constexpr qint64 FIRMWARE_FILE_MAX = 16 * 1024 * 1024;

struct TFirmwareFile {
    TFirmwareKind Kind = TFirmwareKind::TiTxt;
    std::vector<QByteArray> Lines;  // text kinds: the lines as sent, without line ends
    QByteArray Bytes;               // binary: the image
    int DataBytes = 0;              // text kinds: the bytes the lines program

    TZORDataFileType fType() const { return Kind == TFirmwareKind::Binary ? ftBin : ftText; }
    // The steps of the programming: lines, or bytes of a binary file.
    int fSteps() const { return fType() == ftBin ? int(Bytes.size()) : int(Lines.size()); }
    bool fIsEmpty() const { return fSteps() == 0; }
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

// Reads and checks a firmware file for a meter of that application file format.
bool fLoadFirmwareFile(const QString& APath, int AAppFileFormat, TFirmwareFile& AFile,
                       TFirmwareError& AError);
