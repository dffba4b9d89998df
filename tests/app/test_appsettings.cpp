/*
 * Checks that pApplyStoredSettings reads an INI file, lets each non-empty value replace the
 * built-in setting, and returns how many values it applied. Each test puts a SettingsRestorer on
 * its stack first, so the settings it changes are put back when the test leaves scope and cannot
 * leak into later tests. WriteIni writes the INI text into a temporary folder for the call to
 * read.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "uAppSettings.h"
#include "uGPSSettings.h"
#include "uMD5.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uZOR8CsvFile.h"

namespace {

// Puts every setting back to the built-in value after a test.
struct SettingsRestorer {
    // These members take the current values when the restorer is built, which is at the start of
    // the test, before any file is applied.
    QString password = DefaultMeterPassword();
    QByteArray meterCodec = MeterTextCodec();
    QByteArray csvCodec = CsvLegacyCodec();
    QString salt = PasswordSalt();
    ~SettingsRestorer() {
        // Map values are not captured. ResetGPSSettings puts them back instead.
        SetDefaultMeterPassword(password);
        SetPasswordSalt(salt);
        SetMeterTextCodec(meterCodec);
        SetCsvLegacyCodec(csvCodec);
        ResetGPSSettings();
    }
};

// Writes the raw bytes, so the test's CR LF or LF line ends reach the parser unchanged. A failed
// open is only an expectation, so the path is returned anyway. The QFile closes when it goes out
// of scope on return, before the file is read.
QString WriteIni(const QTemporaryDir& ADir, const QByteArray& AText) {
    const QString path = ADir.filePath("ZOR8-Lab.ini");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AText);
    return path;
}

}  // namespace

TEST(AppSettings, ValuesInTheFileReplaceTheBuiltInOnes) {
    SettingsRestorer restore;
    QTemporaryDir dir;
    const QString ini =
        WriteIni(dir,
                 "[Settings]\r\nMeterTextCodec=Big5\r\nCsvLegacyCodec=GBK\r\n"
                 "FactoryPassword=424242\r\nPasswordSalt=QXW\r\n"
                 "[Map]\r\nAppKey.ZOR8-Lab=abc123\r\nApiUrl=https://maps.example/api\r\n"
                 "CheckTimeoutMs=900\r\n");
    // Seven values are applied: the two codecs, FactoryPassword, PasswordSalt, the app key, ApiUrl
    // and CheckTimeoutMs.
    EXPECT_EQ(pApplyStoredSettings(ini), 7);
    EXPECT_EQ(MeterTextCodec(), QByteArray("Big5"));
    EXPECT_EQ(CsvLegacyCodec(), QByteArray("GBK"));
    EXPECT_EQ(DefaultMeterPassword(), "424242");
    // The factory password also reaches the meter control defaults.
    EXPECT_EQ(DefaultMeterControl().MeterOriginalInfo.MeterPassword[0], '4');
    EXPECT_EQ(PasswordSalt(), "QXW");
    EXPECT_EQ(MapApiUrl(), "https://maps.example/api");
    EXPECT_EQ(MapCheckTimeoutMs(), 900);
    bool found = false;
    // If the name appears more than once, the last match decides.
    for (const TBaiDuAppKey& k : BaiDuAppKeys())
        if (k.AppName == "ZOR8-Lab") found = (k.AppKey == "abc123");
    EXPECT_TRUE(found);
}

TEST(AppSettings, MissingOrEmptyValuesKeepTheDefaults) {
    SettingsRestorer restore;
    const QString password = DefaultMeterPassword();
    const QString api = MapApiUrl();
    QTemporaryDir dir;
    const QString ini =
        WriteIni(dir, "[Settings]\nFactoryPassword=\nMeterTextCodec=  \nPasswordSalt=\n");
    // Empty and blank values count as absent, so 0 are applied. A file that does not exist also
    // gives 0 rather than an error.
    EXPECT_EQ(pApplyStoredSettings(ini), 0);
    EXPECT_EQ(pApplyStoredSettings(dir.filePath("absent.ini")), 0);
    EXPECT_EQ(DefaultMeterPassword(), password);
    // This compares against a literal, so it holds only while GBK is the built-in meter text
    // codec.
    EXPECT_EQ(MeterTextCodec(), QByteArray("GBK"));
    EXPECT_EQ(PasswordSalt(), QString::fromLatin1(kDefaultPasswordSalt));
    EXPECT_EQ(MapApiUrl(), api);
}
