// A settings file of any content, as a person may have edited it, read as the program reads it
// at start: the settings record, the settings that replace built-in values, and the GPS map
// settings. Values come out within their ranges; the keys the program writes at close read back
// as written and leave every other setting as it was; a map page is made only from a key and an
// address that cannot change its markup.

#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_frame.h"
#include "uAppSettings.h"
#include "uCommonFunc.h"
#include "uFormGPS.h"
#include "uGPSSettings.h"
#include "uIniFile.h"
#include "uMD5.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uPublic.h"
#include "uZOR8CsvFile.h"

namespace {

void Check(bool AOk) {
    if (!AOk) std::abort();
}

struct TBuiltIn {
    QByteArray MeterCodec = MeterTextCodec();
    QByteArray CsvCodec = CsvLegacyCodec();
    QString Password = DefaultMeterPassword();
    QString Salt = PasswordSalt();
};

uint32_t Hash(const uint8_t* AData, size_t ASize) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < ASize; ++i) h = (h ^ AData[i]) * 16777619u;
    return h;
}

QByteArray ReadAll(const QString& AName) {
    QFile f(AName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t Inode(const QString& AName) {
    struct stat st {};
    return ::stat(QFile::encodeName(AName).constData(), &st) == 0 ? st.st_ino : 0;
}

const QString& FileName() {
    static const QString name = fuzzframe::ScratchDir() + QStringLiteral("/ZOR8-Lab.ini");
    return name;
}

bool SameSettings(const TIniDef& A, const TIniDef& B, bool AWithComPort) {
    for (int ch = 1; ch <= 8; ++ch)
        if (A.TextColor(ch) != B.TextColor(ch)) return false;
    return A.LanguageID == B.LanguageID && A.DebugLevel == B.DebugLevel &&
           A.Password == B.Password && A.EnableFactorySetting == B.EnableFactorySetting &&
           A.IsAutoSave == B.IsAutoSave && A.DBLinkType == B.DBLinkType && A.IsMemo == B.IsMemo &&
           A.IsClient == B.IsClient && A.IsSensorCalibration == B.IsSensorCalibration &&
           A.ReservedDebugMsgMonth == B.ReservedDebugMsgMonth && A.LastLeft == B.LastLeft &&
           A.LastTop == B.LastTop && A.LastWidth == B.LastWidth && A.LastHeight == B.LastHeight &&
           A.FactorySettingPhrase == B.FactorySettingPhrase &&
           (!AWithComPort || A.DefaultComPort == B.DefaultComPort);
}

void CheckRecord(const TIniDef& A, const TIniFile& AIni) {
    const QString sys = QStringLiteral("System");
    Check(A.LanguageID == 1 || A.LanguageID == 2);
    Check(!A.IsMemo && A.Password.isEmpty());
    Check(!A.EnableFactorySetting || !A.FactorySettingPhrase.isEmpty());
    for (int ch = 1; ch <= 8; ++ch) Check(A.TextColor(ch) <= 0xFFFFFF);
    Check(A.DebugLevel == AIni.ReadInteger(sys, QStringLiteral("DebugLevel"), 0));
    Check(A.IsClient == AIni.ReadBool(sys, QStringLiteral("IsClient"), true));
    Check(A.DefaultComPort ==
          AIni.ReadString(sys, QStringLiteral("DefaultComPort"), QStringLiteral("Com1")));
}

// The map page as the map window makes it, when the settings allow one.
void CheckMapPage() {
    Check(MapCheckTimeoutMs() > 0);
    Check(BaiDuAppKeys().size() == DefaultBaiDuAppKeys().size());
    static const QString plain = fMakeGPSHtmlPage(QStringLiteral("http://a"), QStringLiteral("k"),
                                                  QStringLiteral("1"), QStringLiteral("2"));
    for (const TBaiDuAppKey& k : BaiDuAppKeys()) {
        if (!fIsValidMapKey(k.AppKey) || !fIsValidMapUrl(MapApiUrl())) continue;
        const QString page =
            fMakeGPSHtmlPage(MapApiUrl(), k.AppKey, QStringLiteral("1"), QStringLiteral("2"));
        // Neither value can close the attribute or the element it stands in.
        for (const QChar c : {QLatin1Char('"'), QLatin1Char('\''), QLatin1Char('<'),
                              QLatin1Char('>'), QLatin1Char('\n'), QLatin1Char('&')})
            Check(page.count(c) == plain.count(c));
        Check(page.contains(QLatin1String("src=\"") + MapApiUrl() + QLatin1String("?v=2.0&ak=") +
                            k.AppKey + QLatin1String("\"></script>")));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const TBuiltIn builtIn;
    static const bool quiet =
        (TCommonFunc::SetOnShowDebugMsg([](TColor, const QString&, const QString&) {}), true);
    (void)quiet;
    const QString& name = FileName();
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        f.write(reinterpret_cast<const char*>(AData), qint64(ASize));
    }
    SetIniFileName(name);

    TIniDef d;
    pReadIniFile(d);
    {
        const TIniFile ini(name);
        CheckRecord(d, ini);
    }

    pApplyStoredSettings(SettingsFile());
    Check(QStringDecoder(MeterTextCodec().constData()).isValid());
    CheckMapPage();
    ResetGPSSettings();
    SetMeterTextCodec(builtIn.MeterCodec);
    SetCsvLegacyCodec(builtIn.CsvCodec);
    SetDefaultMeterPassword(builtIn.Password);
    SetPasswordSalt(builtIn.Salt);

    // What the program writes at close or from the colour dialog reads back, and nothing else
    // moves. Which of the writes run depends on the input, so that a run pays for one or two
    // file saves on average, not three.
    const uint32_t pick = Hash(AData, ASize);
    const bool language = pick & 1, colours = pick & 2, port = pick & 4;
    TIniDef w = d;
    if (language) {
        w.LanguageID = 3 - d.LanguageID;
        w.IsAutoSave = !d.IsAutoSave;
        Check(pWriteIniLanguageAndAutoSave(w));
    }
    if (colours) {
        for (int ch = 1; ch <= 8; ++ch) w.TextColor(ch) = (d.TextColor(ch) * 7 + 13) & 0xFFFFFF;
        Check(pWriteIniTextColor(w));
    }
    if (port) {
        w.DefaultComPort = QStringLiteral("/dev/ttyUSB7");
        Check(pWriteIniDefaultComPort(w));
    }
    TIniDef back;
    pReadIniFile(back);
    TIniDef expected = w;
    // A factory flag depends on two keys, neither of them written.
    expected.EnableFactorySetting = d.EnableFactorySetting;
    Check(SameSettings(back, expected, true));

    // Writing the same values again leaves the file as it is: same bytes, same file (an atomic
    // save would put a new one in its place).
    const QByteArray written = ReadAll(name);
    const ino_t file = Inode(name);
    Check(!language || pWriteIniLanguageAndAutoSave(w));
    Check(!colours || pWriteIniTextColor(w));
    Check(!port || pWriteIniDefaultComPort(w));
    Check(ReadAll(name) == written && Inode(name) == file);
    return 0;
}
