#include "uCommonFunc.h"

#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "uCheckedFile.h"

int32_t gTimeZoneBias = -28800;

namespace {

constexpr qint64 kErrorLogMaxSize = 204800;
constexpr qint64 kTextProbeSize = 40960;
// Messages kept while no handler listens; a program that never sets one must not grow forever.
constexpr size_t kMaxBufferedMsgs = 1000;
const char* const kDebugDirPlace = "TConnomFunc.SaveToDebugText()";
const char* const kDeleteDirPlace = "TConnomFunc.DeleteDir";
const char* const kErrorLogCaption = "系统提示";

TShowMsgEvent gOnShowDebugMsg;
std::vector<TShowBuf> gDebugBuf;
TPrompterEvent gPrompter;
TNowFunc gNowFunc;
QString gErrorLogFileName;
bool gErrorLogFailing = false;  // reported, and no line got through since

void Prompt(const QString& ACaption, const QString& AText) {
    if (gPrompter) {
        gPrompter(ACaption, AText);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", ACaption.toLocal8Bit().constData(),
                 AText.toLocal8Bit().constData());
}

QString TwoDigits(int AValue) {
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}
QString FourDigits(int AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 10, QLatin1Char('0'));
}

bool EntryExists(const QFileInfo& AInfo) {
    return AInfo.exists() || AInfo.isSymLink();
}

// One level of the debug tree: an existing folder passes; a new one is created and triggers the
// month purge.
bool ForceDebugDir(const QString& ADir, const QString& ARoot, const QDate& ANow, int AReserved) {
    if (QFileInfo(ADir).isDir()) return true;
    if (!QDir().mkpath(ADir)) {
        TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), kDebugDirPlace,
                                   QStringLiteral("无法创建文件目录=") + ADir);
        return false;
    }
    TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), kDebugDirPlace,
                               QStringLiteral("创建新文件目录=") + ADir);
    TCommonFunc::PurgeDebugMonths(ARoot, ANow, AReserved);
    return true;
}

QString DeleteFailText(const QString& ADirName, const QString& AOld, const QString& ANew,
                       bool AIsDir, const QString& AName) {
    return QStringLiteral("老目录(") + ADirName + QStringLiteral(")") + AOld +
           QStringLiteral("新目录") + ANew +
           (AIsDir ? QStringLiteral("目录") : QStringLiteral("文件")) + AName +
           QStringLiteral("删除失败!");
}

// Deletes the contents of ADir, then ADir. Links inside are removed as links.
bool DeleteTree(const QString& ADirName, const QString& AOld, const QString& ADir) {
    const QFileInfoList entries = QDir(ADir).entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                           QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const bool isRealDir = e.isDir() && !e.isSymLink();
        const bool ok = isRealDir ? DeleteTree(ADirName, AOld, e.absoluteFilePath())
                                  : QFile::remove(e.absoluteFilePath());
        if (!ok) {
            TCommonFunc::WriteErrorLog(
                QStringLiteral("Debug"), kDeleteDirPlace,
                DeleteFailText(ADirName, AOld, ADir, isRealDir, e.fileName()));
            return false;
        }
    }
    if (!QDir().rmdir(ADir)) {
        TCommonFunc::WriteErrorLog(QStringLiteral("Debug"), kDeleteDirPlace,
                                   DeleteFailText(ADirName, AOld, ADir, true, ADirName));
        return false;
    }
    return true;
}

template <char Sep>
QString HexDump(const uint8_t* ABuf, int ALen) {
    static const char kHex[] = "0123456789ABCDEF";
    if (!ABuf || ALen <= 0) return QString();
    QString s(ALen * 3, Qt::Uninitialized);
    QChar* out = s.data();
    for (int i = 0; i < ALen; ++i) {
        *out++ = QLatin1Char(kHex[ABuf[i] >> 4]);
        *out++ = QLatin1Char(kHex[ABuf[i] & 0x0F]);
        *out++ = QLatin1Char(Sep);
    }
    return s;
}

uint8_t ToBCD(int AValue) {
    return static_cast<uint8_t>(((AValue / 10) << 4) | (AValue % 10));
}

// Digits only, 1..AMaxLen of them.
bool ParseNumber(const QString& AText, int AMaxLen, int& AValue) {
    if (AText.isEmpty() || AText.size() > AMaxLen) return false;
    int v = 0;
    for (QChar c : AText) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    AValue = v;
    return true;
}

bool IsControlChar(QChar c) {
    return c.unicode() < 0x20 || c.category() == QChar::Other_Control;
}

}  // namespace

int32_t GetPCTimeZoneBias() {
    tzset();
    return static_cast<int32_t>(timezone);
}

// ---- debug channel, prompter, clock ----

void TCommonFunc::SetOnShowDebugMsg(TShowMsgEvent AHandler) {
    gOnShowDebugMsg = std::move(AHandler);
    if (!gOnShowDebugMsg) return;
    std::vector<TShowBuf> pending;
    pending.swap(gDebugBuf);
    for (const TShowBuf& b : pending) gOnShowDebugMsg(b.FontColor, b.Title, b.Msg);
}

void TCommonFunc::pShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText) {
    if (gOnShowDebugMsg)
        gOnShowDebugMsg(AColorType, ACode, AMsgText);
    else if (gDebugBuf.size() < kMaxBufferedMsgs)
        gDebugBuf.push_back(TShowBuf{AColorType, ACode, AMsgText});
}

void TCommonFunc::SetPrompter(TPrompterEvent APrompter) {
    gPrompter = std::move(APrompter);
}

void TCommonFunc::SetNowFunc(TNowFunc ANow) {
    gNowFunc = std::move(ANow);
}

QDateTime TCommonFunc::Now() {
    return gNowFunc ? gNowFunc() : QDateTime::currentDateTime();
}

QDateTime TCommonFunc::NowUtc() {
    return gNowFunc ? gNowFunc().toUTC() : QDateTime::currentDateTimeUtc();
}

// ---- error log ----

QString ProgramSideFileName(const QString& AExt) {
    QString dir;
    QString base;
    if (QCoreApplication::instance()) {
        const QFileInfo exe(QCoreApplication::applicationFilePath());
        dir = exe.absolutePath();
        base = exe.completeBaseName();
    }
    if (base.isEmpty()) base = QStringLiteral("ZOR8-Lab");
    if (dir.isEmpty() || !QFileInfo(dir).isWritable()) {
        dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.config/ZOR8-Lab");
    }
    return dir + QLatin1Char('/') + base + AExt;
}

QString TCommonFunc::ErrorLogFileName() {
    return gErrorLogFileName.isEmpty() ? ProgramSideFileName(QStringLiteral(".Log"))
                                       : gErrorLogFileName;
}

void TCommonFunc::SetErrorLogFileName(const QString& AFileName) {
    gErrorLogFileName = AFileName;
    gErrorLogFailing = false;
}

namespace {

// A log that cannot be written is reported once, with one debug line and one box, until a line
// gets through again: the caller is often the debug pane copying every red line, and a box per
// line would stack modal boxes while the meters keep talking.
void ReportErrorLogFailure(const QString& APath, const QString& AWhat, const QString& AError) {
    if (gErrorLogFailing) return;
    gErrorLogFailing = true;  // before the box, whose event loop may bring further lines
    // Not red: red lines are the ones copied into this log.
    TCommonFunc::pShowDebugMsg(clr::Maroon, QStringLiteral("CommonFunc.WriteErrorLog"),
                               AWhat + QStringLiteral("[") + APath + QStringLiteral("]") + AError +
                                   QStringLiteral(",恢复之前不再提示."));
    Prompt(QString::fromUtf8(kErrorLogCaption), AWhat + QStringLiteral("\r") + AError);
}

}  // namespace

void TCommonFunc::WriteErrorLog(const QString& ErrorId, const QString& OccurPlace,
                                const QString& SysMessage) {
    const QDateTime now = Now();
    const QString path = ErrorLogFileName();
    const QFileInfo info(path);
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        QFile create(path);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Append)) {
            ReportErrorLogFailure(path, QStringLiteral("创建错误文件记录失败:"),
                                  create.errorString());
            return;
        }
    } else if (info.size() > kErrorLogMaxSize) {
        const QString aside = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
                              QLatin1Char('_') + now.toString(QStringLiteral("yyyyMMdd-hhmmss")) +
                              QStringLiteral(".Log");
        // A failed move keeps the old file, which the line is then appended to.
        QFile::rename(path, aside);
    }
    QFile log(path);
    const QByteArray line =
        (now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char(',') + ErrorId +
         QLatin1Char(',') + OccurPlace + QLatin1Char(',') + SysMessage + QLatin1Char('\n'))
            .toUtf8();
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) != line.size() ||
        !log.flush()) {
        ReportErrorLogFailure(path, QStringLiteral("写错误文件记录失败:"), log.errorString());
        return;
    }
    gErrorLogFailing = false;
}

void TCommonFunc::ShowErrorMsg(const QString& UserMessage) {
    Prompt(QStringLiteral("提示信息"), UserMessage);
}

// ---- debug text files ----

bool TCommonFunc::SaveToDebugText(const QString& AContent, int AReservedMonthNum,
                                  QString* ASavedFile) {
    return SaveToDebugText(AContent.toUtf8(), AReservedMonthNum, ASavedFile);
}

bool TCommonFunc::SaveToDebugText(const QByteArray& AContent, int AReservedMonthNum,
                                  QString* ASavedFile) {
    static const QString kPlace = QStringLiteral("CommonFunc.SaveToDebugText");
    const QDateTime now = Now();
    const QDate day = now.date();
    const QString root = QDir::currentPath() + QStringLiteral("/debug");
    const QString yearDir = root + QLatin1Char('/') + FourDigits(day.year());
    const QString monthDir = yearDir + QLatin1Char('/') + TwoDigits(day.month());
    const QString dayDir = monthDir + QLatin1Char('/') + TwoDigits(day.day());
    for (const QString& dir : {root, yearDir, monthDir, dayDir})
        if (!ForceDebugDir(dir, root, day, AReservedMonthNum)) return false;

    // Reserve a name no other file holds, so two saves in one second both survive.
    const QString base = dayDir + QLatin1Char('/') + now.toString(QStringLiteral("yyMMdd-hhmmss"));
    QString fileName;
    for (int n = 0; n < 1000 && fileName.isEmpty(); ++n) {
        const QString candidate = base +
                                  (n == 0 ? QString() : QLatin1Char('_') + QString::number(n)) +
                                  QStringLiteral(".txt");
        if (EntryExists(QFileInfo(candidate))) continue;
        QFile reserve(candidate);
        if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            pShowDebugMsg(clr::Red, kPlace,
                          QStringLiteral("创建调试文件失败:") + candidate + QStringLiteral(",") +
                              reserve.errorString());
            return false;
        }
        fileName = candidate;
    }
    if (fileName.isEmpty()) {
        pShowDebugMsg(clr::Red, kPlace, QStringLiteral("调试文件名已用尽:") + base);
        return false;
    }
    if (QString reason; !fWriteFileWhole(fileName, AContent, reason)) {
        pShowDebugMsg(
            clr::Red, kPlace,
            QStringLiteral("保存调试文件失败:") + fileName + QStringLiteral(",") + reason);
        QFile::remove(fileName);
        return false;
    }
    if (ASavedFile) *ASavedFile = fileName;
    return true;
}

void TCommonFunc::PurgeDebugMonths(const QString& ARoot, const QDate& ANow, int AReservedMonthNum) {
    // At least the current month stays: it holds the folder being written to.
    const int n = std::max(AReservedMonthNum, 1);
    const int m = ANow.month();
    const int y = ANow.year();
    auto purgeYear = [&](int AYear, int ALastMonth) {
        if (ALastMonth < 1) return;
        const QString yearDir = ARoot + QLatin1Char('/') + FourDigits(AYear);
        // A year folder that is a link leads out of the tree: leave it alone.
        const QFileInfo yearInfo(yearDir);
        if (yearInfo.isSymLink() || !yearInfo.isDir()) return;
        for (int mo = 1; mo <= std::min(ALastMonth, 12); ++mo) {
            const QString monthDir = yearDir + QLatin1Char('/') + TwoDigits(mo);
            if (!EntryExists(QFileInfo(monthDir))) continue;
            if (DeleteDir(monthDir))
                WriteErrorLog(QStringLiteral("Debug"), kDebugDirPlace,
                              QStringLiteral("删除规定保留时间范围外的目录:") + monthDir);
        }
    };
    if (m > n) {
        purgeYear(y, m - n);
        purgeYear(y - 1, 11 - n + m);
    } else {
        purgeYear(y - 1, 11 - n + m);
    }
}

bool TCommonFunc::DeleteDir(const QString& ADirName) {
    const QFileInfo info(ADirName);
    const QString old = QDir::currentPath();
    if (info.isSymLink()) {
        // Remove the link itself; its target lies outside what is being deleted.
        if (QFile::remove(info.absoluteFilePath())) return true;
        WriteErrorLog(QStringLiteral("Debug"), kDeleteDirPlace,
                      DeleteFailText(ADirName, old, info.absoluteFilePath(), false, ADirName));
        return false;
    }
    if (!info.isDir()) return false;
    return DeleteTree(ADirName, old, info.absoluteFilePath());
}

// ---- dumps ----

QString TCommonFunc::BufToDisplayStr(const uint8_t* ABuf, int ALen) {
    return HexDump<' '>(ABuf, ALen);
}

QString TCommonFunc::BufToDisplayStr(const char* ABuf, int ALen) {
    return HexDump<' '>(reinterpret_cast<const uint8_t*>(ABuf), ALen);
}

QString TCommonFunc::BufToDisplayStr(const QByteArray& ABuf, int ALen) {
    return HexDump<' '>(reinterpret_cast<const uint8_t*>(ABuf.constData()),
                        std::min<qsizetype>(ALen, ABuf.size()));
}

QString TCommonFunc::StrToHexDisplayStr(const QByteArray& AStr) {
    return BufToDisplayStr(AStr, static_cast<int>(AStr.size()));
}

QString BufToCommaDisplayStr(const uint8_t* ABuf, int ALen) {
    return HexDump<','>(ABuf, ALen);
}

QString BufToCommaDisplayStr(const char* ABuf, int ALen) {
    return HexDump<','>(reinterpret_cast<const uint8_t*>(ABuf), ALen);
}

QString BufToCommaDisplayStr(const QByteArray& ABuf, int ALen) {
    return HexDump<','>(reinterpret_cast<const uint8_t*>(ABuf.constData()),
                        std::min<qsizetype>(ALen, ABuf.size()));
}

bool CheckSingleIsNaN(float& AValue, QString& AHexText, float ADefault) {
    AHexText.clear();
    if (!std::isnan(AValue)) return true;
    uint8_t bytes[sizeof(float)];
    std::memcpy(bytes, &AValue, sizeof bytes);
    AHexText = HexDump<' '>(bytes, sizeof bytes);
    AValue = ADefault;
    return false;
}

// ---- time ----

int32_t DateTimeToUnixTime(const QDateTime& d) {
    if (!d.date().isValid()) return 0;
    const qint64 days = d.date().toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const int msOfDay = d.time().isValid() ? d.time().msecsSinceStartOfDay() : 0;
    qint64 secs = days * 86400 + msOfDay / 1000;
    const int ms = msOfDay % 1000;
    // Round half to even, as the stamp was always rounded.
    if (ms > 500 || (ms == 500 && (secs & 1))) ++secs;
    return static_cast<int32_t>(static_cast<uint32_t>(secs) + static_cast<uint32_t>(gTimeZoneBias));
}

QDateTime MakeStdDateTime(const QDate& ADate, const QTime& ATime) {
    return QDateTime(ADate, ATime, Qt::OffsetFromUTC, -gTimeZoneBias);
}

QDateTime UnixTimeToDateTime(int32_t t) {
    const int32_t wall =
        static_cast<int32_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(gTimeZoneBias));
    const QDateTime fields = QDateTime::fromSecsSinceEpoch(wall, Qt::UTC);
    return MakeStdDateTime(fields.date(), fields.time());
}

void DateTimeToBCDTimestamp(const QDateTime& d, uint8_t* ADest6) {
    const QDate date = d.date();
    const QTime time = d.time();
    ADest6[0] = ToBCD(time.second());
    ADest6[1] = ToBCD(time.minute());
    ADest6[2] = ToBCD(time.hour());
    ADest6[3] = ToBCD(date.day());
    ADest6[4] = ToBCD(date.month());
    ADest6[5] = ToBCD(((date.year() % 100) + 100) % 100);
}

std::array<uint8_t, 6> DateTimeToBCDTimestamp(const QDateTime& d) {
    std::array<uint8_t, 6> bytes{};
    if (d.date().isValid() && d.time().isValid()) DateTimeToBCDTimestamp(d, bytes.data());
    return bytes;
}

QDateTime StrToDateTimeYMD(const QString& AText, const QDateTime& ADefault) {
    QString s = AText;
    s.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (s.size() == 15) s += QStringLiteral(":00");
    const QStringList parts = s.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2) return ADefault;

    const QStringList ymd = parts[0].split(QLatin1Char('-'));
    int y = 0, mo = 0, d = 0;
    if (ymd.size() != 3 || !ParseNumber(ymd[0], 4, y) || !ParseNumber(ymd[1], 2, mo) ||
        !ParseNumber(ymd[2], 2, d))
        return ADefault;
    if (ymd[0].size() <= 2) {
        // Two-digit years fall within 50 years before the current year, or after it.
        const int centuryBase = TCommonFunc::Now().date().year() - 50;
        y += centuryBase / 100 * 100;
        if (y < centuryBase) y += 100;
    }
    const QDate date(y, mo, d);
    if (!date.isValid()) return ADefault;

    QTime time(0, 0);
    if (parts.size() == 2) {
        const QStringList hms = parts[1].split(QLatin1Char(':'));
        int h = 0, n = 0, sec = 0, ms = 0;
        if (hms.size() < 2 || hms.size() > 3 || !ParseNumber(hms[0], 2, h) ||
            !ParseNumber(hms[1], 2, n))
            return ADefault;
        if (hms.size() == 3) {
            const QStringList sms = hms[2].split(QLatin1Char('.'));
            if (sms.size() > 2 || !ParseNumber(sms[0], 2, sec)) return ADefault;
            if (sms.size() == 2 && !ParseNumber(sms[1], 3, ms)) return ADefault;
        }
        time = QTime(h, n, sec, ms);
        if (!time.isValid()) return ADefault;
    }
    return MakeStdDateTime(date, time);
}

// ---- serial ports ----

void GetComPortList(QStringList& AList) {
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports << info.systemLocation();
    const QString extra = qEnvironmentVariable("ZOR8_EXTRA_PORTS");
    ports << extra.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    ports.removeDuplicates();
    ports.sort(Qt::CaseInsensitive);
    AList = ports;
}

// ---- files ----

bool IsValidFileName(const QString& AName) {
    static const QString kForbidden = QStringLiteral("\"*/:<>?\\|");
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    for (QChar c : AName)
        if (kForbidden.contains(c) || IsControlChar(c)) return false;
    return true;
}

QString SanitizeFileName(const QString& AName, const QString& AFallback) {
    static const QString kForbidden = QStringLiteral("\"*/:<>?\\|");
    QString s = AName;
    for (QChar& c : s)
        if (kForbidden.contains(c) || IsControlChar(c)) c = QLatin1Char('_');
    s.replace(QStringLiteral(".."), QStringLiteral("_"));
    s = s.trimmed();
    if (s.isEmpty() || s == QLatin1String(".")) return AFallback;
    return s;
}

bool IsTextFile(const QString& AFileName) {
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        TCommonFunc::pShowDebugMsg(
            clr::Red, QStringLiteral("CommonFunc.IsTextFile"),
            QStringLiteral("打开文件失败:") + AFileName + QStringLiteral(",") + f.errorString());
        return false;
    }
    const qint64 want = std::min(f.size(), kTextProbeSize);
    const QByteArray head = f.read(want);
    if (head.size() != want) {
        TCommonFunc::pShowDebugMsg(
            clr::Red, QStringLiteral("CommonFunc.IsTextFile"),
            QStringLiteral("读取文件失败:") + AFileName + QStringLiteral(",") + f.errorString());
        return false;
    }
    return !head.contains('\0');
}

bool ForceCurrentSubDir(const QString& AName) {
    if (!IsValidFileName(AName)) return false;
    QDir cur = QDir::current();
    if (QFileInfo(cur.filePath(AName)).isDir()) return true;
    return cur.mkdir(AName);
}

// ---- version, GUIDs, converters ----

bool GetExeFileVersion(std::array<uint16_t, 4>& AVersion) {
    if (!QCoreApplication::instance()) return false;
    const QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'));
    if (parts.isEmpty() || parts.size() > 4) return false;
    std::array<uint16_t, 4> v{};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint n = parts[i].toUInt(&ok);
        if (!ok || n > 0xFFFF) return false;
        v[i] = static_cast<uint16_t>(n);
    }
    AVersion = v;
    return true;
}

QString GUIDToDisplayStr(const QUuid& AGuid) {
    QString s = QStringLiteral("{%1-%2-%3")
                    .arg(AGuid.data1, 8, 16, QLatin1Char('0'))
                    .arg(AGuid.data2, 4, 16, QLatin1Char('0'))
                    .arg(AGuid.data3, 4, 16, QLatin1Char('0'));
    for (uint8_t b : AGuid.data4) s += QStringLiteral("-%1").arg(b, 2, 16, QLatin1Char('0'));
    s += QLatin1Char('}');
    return s.toUpper();
}

QString NewGUIDStr() {
    const QUuid id = QUuid::createUuid();
    if (id.isNull()) return QString();
    return id.toString(QUuid::WithBraces).toUpper();
}

bool IntToBool(int AValue) {
    return AValue != 0;
}

QString BoolToStr01(bool AValue) {
    return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

bool StrToBool01(const QString& AText) {
    const QString t = AText.trimmed();
    return !(t.isEmpty() || t == QLatin1String("0"));
}
