#include "uPublic.h"

#include <functional>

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

QString ChannelSection(int AChannel) {
    return QStringLiteral("Channel") + QString::number(AChannel);
}

bool WriteKeys(const QString& APlace, const std::function<void(TIniFile&)>& AWrite) {
    TIniFile ini(IniFileName());
    AWrite(ini);
    if (ini.UpdateFile()) return true;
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
}

void pReadIniFile(TIniDef& AIniDef) {
    const TIniFile ini(IniFileName());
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
