#pragma once
// The run-data CSV file: writer, folder rule, reader and the number forms of the file.
//
// Layout: 13 head lines (file values and the eight channel definitions), the column head, then
// one row per sample in ascending sample index. Lines end in CR LF, fields are separated by ","
// without quoting. Files are written in UTF-8 with "." as the decimal point whatever the locale,
// and atomically (a failed save leaves the earlier file whole). They are read as UTF-8 or, when a
// file is not valid UTF-8, in the legacy codec (files from Windows PCs). No widgets here.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

#include "uBaseDef.h"
#include "uCsvDef.h"

class QIODevice;

// ---- Settings ----

// Codec of CSV files that are not valid UTF-8; "GB18030" unless changed.
void SetCsvLegacyCodec(const QByteArray& AName);
QByteArray CsvLegacyCodec();

// ---- Number forms (always "." as the decimal point) ----

// Longest text any of the forms below writes.
inline constexpr size_t CSV_NUMBER_MAX_LEN = 64;

// "#0.##" (ADecimals 2) or "#0.###" (3): at most ADecimals decimals, no trailing zeros, at least
// one integer digit, rounded half away from zero, no minus sign on a value that rounds to zero.
int fCsvFormatFixed(float AValue, int ADecimals, char* ABuf);
// The general form with up to 15 significant digits of the value widened to double: fixed
// notation while the value is at least 0.0001 and has at most 15 integer digits, else d.dddE-n /
// d.dddEn (116.39f -> "116.389999389648", 1e-5f -> "9.99999974737875E-6", 1e20f -> "1E20").
int fCsvFormatGeneral(float AValue, char* ABuf);
// Both write "NAN", "INF" and "-INF" for the values that are not finite.
QString fCsvFloatToStrF(float AValue, int ADecimals);
QString fCsvFloatToStrG(float AValue);

// A number field (blanks around it allowed, also "NAN", "INF", "-INF"); false when the text is
// not a number that a float can hold.
bool fCsvTextToFloat(const char* ABegin, const char* AEnd, float& AValue);

// ---- Writing ----

// Copies the file labels of the current language (gSystemRunData.LanguageID 1, 2 or 3) into
// gFileLabel, and gFileLabel into AHead.TitleData (cut to 21 bytes).
void pPrepareCSVFileLabel(TZOR8CSVFileHead& AHead);

// Writes the head lines and every row (ascending sample index) with the labels already in
// AHead.TitleData. False with AErrMsg when the device refuses a write.
bool fWriteZOR8CSVToDevice(QIODevice& ADevice, const TZOR8CSVFileHead& AHead, QString& AErrMsg);

// Writes the file at AFileName (labels of the current language): on success RecordLength = the
// row count, FileState = FileState_SAVED, true; only once every byte is on disk. On failure false,
// AErrMsg = fCsvWriteFailedText (AReason: the system's words alone), and the file of that name,
// if any, is as it was, with no temporary file beside it. A head without rows gives an empty file.
bool fWriteZOR8CSVFile(const QString& AFileName, TZOR8CSVFileHead& AHead, QString& AErrMsg,
                       QString* AReason = nullptr);
// Save-as: AErrMsg emptied, then the writer.
bool pSaveZOR8CSVFileAs(const QString& AFileName, TZOR8CSVFileHead& AHead, QString& AErrMsg,
                        QString* AReason = nullptr);
// The line of a failed write, in the interface's language: "写ZOR8文件[<file>]失败,Err=<reason>".
QString fCsvWriteFailedText(const QString& AFileName, const QString& AReason);

// The data folder: ABaseDir (the current directory when empty) + "/Data".
QString fZOR8CSVDataDir(const QString& ABaseDir = QString());
// A file in the data folder, or in one sub-folder of it: both names sanitised (an empty folder
// name means the data folder itself), ".csv" appended.
QString fZOR8CSVDataFilePath(const QString& ASubDir, const QString& AFileName,
                             const QString& ABaseDir = QString());

// A path for a new data file that replaces no file of another recording: APath itself while no
// file has that name, else <name>_1.csv, <name>_2.csv, ... the first that is free; empty when
// none is.
QString fFreeDataFilePath(const QString& APath);

// Folder rule of a live or appended recording: Data/<meter name>, else Data/<serial number>
// (maroon line), else Data/Temp (maroon line); the folder is made when missing, then the writer.
// A folder that cannot be made or a failed write is a red line; AFilePath then names the file
// that was to be written and AReason says why. A file of that name that
// another recording wrote stays: this one takes a free name (fFreeDataFilePath, maroon line).
// AOwnPath, when given, is the file this recording was written to before: it is replaced.
// AFilePath receives the path written. ANameSuffix goes after the file name (a file cut short is
// <name>_incomplete.csv).
bool fWriteToZOR8CSVFile(TZOR8CSVFileHead& AHead, const TShowMsgEvent& AOnShowDebugMsg,
                         const QString& ABaseDir = QString(), QString* AFilePath = nullptr,
                         const QString& AOwnPath = QString(),
                         const QString& ANameSuffix = QString(), QString* AReason = nullptr);
// What the name of a file cut short ends with.
inline const QString ZOR8_INCOMPLETE_SUFFIX = QStringLiteral("_incomplete");

// ---- Reading ----

// Fills AHead from the file; the caller passes a head that is zero except for its name, state
// and row map. Lines are taken by their number, labels are never compared; a "-" in a channel
// is no value; the channel count ends up in 1..8. False for a missing or unreadable file (head
// unchanged) and for a file without a line to split.
bool fReadFromZOR8CSVFile(const QString& AFileName, TZOR8CSVFileHead& AHead);
bool fParseZOR8CSVFile(const QString& AFileName, TZOR8CSVFileHead& AHead);
// Only the head lines of the file (no rows): false when it cannot be read.
bool fReadZOR8CSVFileHead(const QString& AFileName, TZOR8CSVFileHead& AHead);
// The same on the bytes of a file.
bool fParseZOR8CSVData(const char* AData, size_t ASize, TZOR8CSVFileHead& AHead);
inline bool fParseZOR8CSVData(const QByteArray& AData, TZOR8CSVFileHead& AHead) {
    return fParseZOR8CSVData(AData.constData(), static_cast<size_t>(AData.size()), AHead);
}

// Splits a line at every ",": AFields gets AHigh + 1 entries, all emptied first, and at most
// AHigh + 1 fields (an empty field between two commas counts, a trailing comma adds none).
// ACount = the fields stored; true when there is at least one.
bool fSplitCSVLine(const QString& ALine, int& ACount, int AHigh, QStringList& AFields);

// True when the bytes are valid UTF-8.
bool fIsValidUtf8(const char* AData, size_t ASize);
