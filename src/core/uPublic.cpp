#include "uPublic.h"

#include <sys/stat.h>

#include <QFile>
#include <cstdint>
#include <functional>
#include <memory>

#include "uCommonFunc.h"
#include "uIniFile.h"

TIniDef gIniDef;
TSystemRunData gSystemRunData;
TCommonParam gCommonParam;
TRunData gRunData;
uint8_t gCurrentComType = 0;
std::array<TColor, 8> gChannelTextColor = [] {
    const TIniDef d;
    return std::array<TColor, 8>{d.TextColor1, d.TextColor2, d.TextColor3, d.TextColor4,
                                 d.TextColor5, d.TextColor6, d.TextColor7, d.TextColor8};
}();
std::array<uint16_t, 4> gAppVersion = {1, 3, 1, 0};
std::array<bool, 3> gLanguageEnabled = {true, true, false};

namespace {

const QString kSystem = QStringLiteral("System");
const QString kDebug = QStringLiteral("Debug");
const QString kRun = QStringLiteral("Run");
const QString kTextColor = QStringLiteral("TextColor");

QString gIniFileName;

// What identifies a version of the settings file on disk without reading it, from one stat: the
// file time stays in the file system's units (a QDateTime would be converted to local time, which
// reads the time zone on every call).
struct TFileStamp {
    bool Exists = false;
    std::intmax_t Size = 0;
    std::intmax_t ModifiedSec = 0;
    long ModifiedNsec = 0;
    bool operator==(const TFileStamp&) const = default;
};

TFileStamp StampOf(const QString& AFileName) {
    struct stat st {};
    if (::stat(QFile::encodeName(AFileName).constData(), &st) != 0) return {};
    // A folder in the file's place is a version too.
    return {true, static_cast<std::intmax_t>(st.st_size),
            static_cast<std::intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// The settings file as this program last read or wrote it. Reading a setting costs no file
// access, and a write merges into what is on disk: when another instance or a person changed the
// file since, it is read again first, so their keys survive as before.
struct TSettingsCache {
    QString FileName;
    TFileStamp Stamp;
    std::unique_ptr<TIniFile> Ini;

    void Load(const QString& AFileName) {
        FileName = AFileName;
        Stamp = StampOf(AFileName);
        Ini = std::make_unique<TIniFile>(AFileName);
    }
    void Forget() { Ini.reset(); }
};

TSettingsCache& Cache() {
    static TSettingsCache cache;
    return cache;
}

TIniFile& CurrentSettings() {
    TSettingsCache& c = Cache();
    const QString name = IniFileName();
    // A file that could not be read is tried again: the next attempt may succeed.
    if (!c.Ini || !c.Ini->IsLoaded() || c.FileName != name || !(StampOf(name) == c.Stamp))
        c.Load(name);
    return *c.Ini;
}

QString ChannelSection(int AChannel) {
    return QStringLiteral("Channel") + QString::number(AChannel);
}

// Writes the keys; the file is replaced only when one of them changed its value, so closing the
// program or confirming a dialog with nothing changed leaves the file as it was.
bool WriteKeys(const QString& APlace, const std::function<void(TIniFile&)>& AWrite) {
    TIniFile& ini = CurrentSettings();
    AWrite(ini);
    if (!ini.IsModified()) return true;
    if (ini.UpdateFile()) {
        Cache().Stamp = StampOf(ini.FileName());
        return true;
    }
    // The keys stay changed in memory, so the next write that succeeds stores them too (unless
    // the file changed on disk meanwhile and is read again).
    TCommonFunc::pShowDebugMsg(clr::Red, APlace,
                               QStringLiteral("写配置文件失败:") + ini.FileName() +
                                   QStringLiteral(",") + ini.ErrorString());
    return false;
}

}  // namespace

TColor IniColorToRGB(uint32_t AWinColor) {
    return ((AWinColor & 0xFF) << 16) | (AWinColor & 0xFF00) | ((AWinColor >> 16) & 0xFF);
}

uint32_t RGBToIniColor(TColor AColor) {
    return ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

QString IniFileName() {
    return gIniFileName.isEmpty() ? ProgramSideFileName(QStringLiteral(".ini")) : gIniFileName;
}

void SetIniFileName(const QString& AFileName) {
    gIniFileName = AFileName;
    Cache().Forget();
}

const TIniFile& SettingsFile() {
    return CurrentSettings();
}

void pReadIniFile(TIniDef& AIniDef) {
    // Reads the file whatever is known of it: this is the program's start, or a test's.
    Cache().Load(IniFileName());
    const TIniFile& ini = *Cache().Ini;
    if (!ini.IsLoaded())
        TCommonFunc::pShowDebugMsg(clr::Red, QStringLiteral("Public.pReadIniFile"),
                                   QStringLiteral("读配置文件失败:") + ini.FileName() +
                                       QStringLiteral(",") + ini.ErrorString());
    TIniDef d;  // the defaults
    d.LanguageID = ini.ReadInteger(kSystem, QStringLiteral("LanguageID"), d.LanguageID);
    if (d.LanguageID != 1 && d.LanguageID != 2) d.LanguageID = 2;
    d.DefaultComPort = ini.ReadString(kSystem, QStringLiteral("DefaultComPort"), d.DefaultComPort);
    d.DebugLevel = ini.ReadInteger(kSystem, QStringLiteral("DebugLevel"), d.DebugLevel);
    // [System] pwd holds a password in clear text; nothing uses it, so it is not even kept.
    d.IsAutoSave = ini.ReadBool(kSystem, QStringLiteral("IsAutoSave"), d.IsAutoSave);
    d.FactorySettingPhrase =
        ini.ReadString(kSystem, QStringLiteral("FactorySettingPhrase"), d.FactorySettingPhrase);
    d.EnableFactorySetting = !d.FactorySettingPhrase.isEmpty() &&
                             ini.ReadString(kSystem, QStringLiteral("FactorySettingParam"),
                                            QString()) == d.FactorySettingPhrase;
    d.IsClient = ini.ReadBool(kSystem, QStringLiteral("IsClient"), d.IsClient);
    d.IsSensorCalibration =
        ini.ReadBool(kSystem, QStringLiteral("IsSensorCalibration"), d.IsSensorCalibration);
    d.DBLinkType = ini.ReadInteger(kSystem, QStringLiteral("DBLinkType"), d.DBLinkType);
    d.IsMemo = false;
    d.ReservedDebugMsgMonth =
        ini.ReadInteger(kDebug, QStringLiteral("ReservedDebugMsgMonth"), d.ReservedDebugMsgMonth);
    d.LastLeft = ini.ReadInteger(kRun, QStringLiteral("LastLeft"), d.LastLeft);
    d.LastTop = ini.ReadInteger(kRun, QStringLiteral("LastTop"), d.LastTop);
    d.LastWidth = ini.ReadInteger(kRun, QStringLiteral("LastWidth"), d.LastWidth);
    d.LastHeight = ini.ReadInteger(kRun, QStringLiteral("LastHeight"), d.LastHeight);
    for (int ch = 1; ch <= 8; ++ch) {
        TColor& c = d.TextColor(ch);
        const uint32_t stored = static_cast<uint32_t>(ini.ReadInteger(
            ChannelSection(ch), kTextColor, static_cast<int32_t>(RGBToIniColor(c))));
        // Values above 24 bits are Windows system-colour codes, which have no colour here.
        if (stored <= 0xFFFFFF) c = IniColorToRGB(stored);
    }
    AIniDef = d;
}

bool pWriteIniDefaultComPort(const TIniDef& AIniDef) {
    return WriteKeys(QStringLiteral("Public.pWriteIniDefaultComPort"), [&](TIniFile& ini) {
        ini.WriteString(kSystem, QStringLiteral("DefaultComPort"), AIniDef.DefaultComPort);
    });
}

bool pWriteIniLanguageAndAutoSave(const TIniDef& AIniDef) {
    return WriteKeys(QStringLiteral("Public.pWriteIniLanguageAndAutoSave"), [&](TIniFile& ini) {
        ini.WriteInteger(kSystem, QStringLiteral("LanguageID"), AIniDef.LanguageID);
        ini.WriteBool(kSystem, QStringLiteral("IsAutoSave"), AIniDef.IsAutoSave);
    });
}

bool pWriteIniTextColor(const TIniDef& AIniDef) {
    return WriteKeys(QStringLiteral("Public.pWriteIniTextColor"), [&](TIniFile& ini) {
        for (int ch = 1; ch <= 8; ++ch)
            ini.WriteInteger(ChannelSection(ch), kTextColor,
                             static_cast<int32_t>(RGBToIniColor(AIniDef.TextColor(ch))));
    });
}
