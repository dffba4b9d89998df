#pragma once
// Helpers every layer uses: the error log, debug text files and their folder tree, meter time,
// clock bytes, date texts, the serial port list, hex dumps, file-name checks, version and GUIDs.
// None of them raises to its caller: failures are returned and reported (error log, prompter or
// the module's debug channel).

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <cstdint>
#include <exception>
#include <functional>

#include "uBaseDef.h"

// Offset in seconds such that UTC = local standard time + gTimeZoneBias. Daylight saving time is
// never applied. The main window sets it at start-up from GetPCTimeZoneBias().
extern int32_t gTimeZoneBias;

// The PC's standard-time bias in seconds (tzset() / timezone): -28800 in China, 18000 in New York
// whatever the season, 0 for UTC.
int32_t GetPCTimeZoneBias();

// Shows a text to the user: caption and text. Message boxes go through the program's prompter.
using TPrompterEvent = std::function<void(const QString& ACaption, const QString& AText)>;
// The current time; replaceable so tests can pin it.
using TNowFunc = std::function<QDateTime()>;

class TCommonFunc {
public:
    TCommonFunc() = delete;

    // Debug channel of the unit's helpers. Messages raised while no handler is assigned are kept
    // (up to a bound) and delivered in order when one is set, as with TBaseUnit.
    static void SetOnShowDebugMsg(TShowMsgEvent AHandler);
    static void pShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText);

    // Receiver of the error log's own failures and of ShowErrorMsg; empty -> write to stderr.
    static void SetPrompter(TPrompterEvent APrompter);
    // Clock of the log, the debug files and the purge; empty -> QDateTime::currentDateTime().
    static void SetNowFunc(TNowFunc ANow);
    static QDateTime Now();
    // The same instant in UTC, for stamps taken per frame: a local time costs a look at the time
    // zone file on every call.
    static QDateTime NowUtc();

    // Error log: the program's path with the extension ".Log" (beside the program when that folder
    // is writable, else in the user's configuration folder); an explicit path overrides it, an
    // empty one restores the default.
    static QString ErrorLogFileName();
    static void SetErrorLogFileName(const QString& AFileName);
    // Appends "date time,ErrorId,OccurPlace,SysMessage". A log above 204800 bytes is first moved
    // aside as "<name>_YYYYMMDD-HHNNSS.Log". A log that cannot be written is reported once, by a
    // maroon debug line (red lines are the ones copied into this log) and the prompter, until a
    // line gets through again; never to the caller.
    static void WriteErrorLog(const QString& ErrorId, const QString& OccurPlace,
                              const QString& SysMessage);
    // A message box with caption "提示信息" (through the prompter).
    static void ShowErrorMsg(const QString& UserMessage);

    // Saves the debug pane's content (the caller renders it, Rich Text Format) into
    // <current dir>/debug/YYYY/MM/DD/YYMMDD-HHMMSS.txt; a file of the same second already there
    // is kept and the new one gets "_1", "_2", ... before ".txt". Creating any level of the tree
    // purges month folders older than AReservedMonthNum months. False when nothing was saved;
    // ASavedFile receives the path written.
    static bool SaveToDebugText(const QByteArray& AContent, int AReservedMonthNum,
                                QString* ASavedFile = nullptr);
    static bool SaveToDebugText(const QString& AContent, int AReservedMonthNum,
                                QString* ASavedFile = nullptr);
    // Month purge of the debug tree rooted at ARoot, for the month of ANow (run by the folder step
    // of SaveToDebugText; public for callers that keep their own tree).
    static void PurgeDebugMonths(const QString& ARoot, const QDate& ANow, int AReservedMonthNum);
    // Deletes a folder and everything below it. Symbolic links are removed, never followed.
    static bool DeleteDir(const QString& ADirName);

    // "FF 55 02 " for the first ALen bytes (ALen is clamped to the buffer where it is known).
    static QString BufToDisplayStr(const uint8_t* ABuf, int ALen);
    static QString BufToDisplayStr(const char* ABuf, int ALen);
    static QString BufToDisplayStr(const QByteArray& ABuf, int ALen);
    static QString StrToHexDisplayStr(const QByteArray& AStr);
};

// Meter time: Unix seconds <-> local standard time through gTimeZoneBias. The date-time's own
// fields (date, time of day) are taken as the wall time whatever its time spec.
int32_t DateTimeToUnixTime(const QDateTime& d);
// The result carries the fixed offset -gTimeZoneBias, so Qt never shifts it for daylight saving.
QDateTime UnixTimeToDateTime(int32_t t);
// A wall time of the local standard time (fixed offset -gTimeZoneBias).
QDateTime MakeStdDateTime(const QDate& ADate, const QTime& ATime);

// Six packed-BCD clock bytes of the set-clock command: seconds, minutes, hours, day, month,
// year of the century (2020-10-23 12:04:05 -> 05 04 12 23 10 20).
std::array<uint8_t, 6> DateTimeToBCDTimestamp(const QDateTime& d);
void DateTimeToBCDTimestamp(const QDateTime& d, uint8_t* ADest6);

// Date-time text of the run-data files ("2020-10-23 10:11:12", "/" accepted for "-", seconds
// optional); ADefault when the text does not parse.
QDateTime StrToDateTimeYMD(const QString& AText, const QDateTime& ADefault);

// Serial ports: QSerialPortInfo's ports (device paths) plus the paths in ZOR8_EXTRA_PORTS
// (colon-separated), sorted case-insensitively, without duplicates; replaces AList's contents.
void GetComPortList(QStringList& AList);

// "FF,55,02," for the first ALen bytes.
QString BufToCommaDisplayStr(const uint8_t* ABuf, int ALen);
QString BufToCommaDisplayStr(const char* ABuf, int ALen);
QString BufToCommaDisplayStr(const QByteArray& ABuf, int ALen);

// False when AValue is a NaN: AHexText receives its four bytes ("00 00 C0 7F ") and AValue
// becomes ADefault. True otherwise, with AHexText empty.
bool CheckSingleIsNaN(float& AValue, QString& AHexText, float ADefault);

// True when the name can be used as one file or folder name: not empty, not "." or "..", and
// without " * / : < > ? \ | or control characters.
bool IsValidFileName(const QString& AName);
// Makes a name from the meter or the user safe as one path component: separators, "..",
// control characters and : * ? " < > | become "_", blanks at both ends are dropped; an empty
// result (or ".") gives AFallback.
QString SanitizeFileName(const QString& AName, const QString& AFallback);
// True when the first min(size, 40960) bytes hold no zero byte (an empty file is text). A file
// that cannot be read gives False and a red debug line.
bool IsTextFile(const QString& AFileName);
// Makes sure <current dir>/AName exists (one level); False when it cannot (or AName is not a
// valid single name).
bool ForceCurrentSubDir(const QString& AName);

// The program's version (QCoreApplication::applicationVersion, up to four numbers); False with
// AVersion unchanged when there is none.
bool GetExeFileVersion(std::array<uint16_t, 4>& AVersion);
// "{XXXXXXXX-XXXX-XXXX-XX-XX-XX-XX-XX-XX-XX-XX}", upper case.
QString GUIDToDisplayStr(const QUuid& AGuid);
// A new GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case); empty when none.
QString NewGUIDStr();

bool IntToBool(int AValue);
QString BoolToStr01(bool AValue);
bool StrToBool01(const QString& AText);

// Path of a file named after the program with the given extension (".ini", ".Log"): beside the
// program when its folder is writable, else in the user's configuration folder.
QString ProgramSideFileName(const QString& AExt);

// The message of a caught exception for a debug line or the error log.
inline QString ExceptionText(const std::exception& AE) {
    return QString::fromLocal8Bit(AE.what());
}
