/*
 * Reads fixed keys from the extra and map sections of a settings file and hands each value present
 * to its setter, counting those applied. An absent or blank key leaves its setter uncalled.
 */
#include "uAppSettings.h"

#include "uGPSSettings.h"
#include "uIniFile.h"
#include "uMD5.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uZOR8CsvFile.h"

int pApplyStoredSettings(const QString& AIniFile) {
    return pApplyStoredSettings(TIniFile(AIniFile));
}

int pApplyStoredSettings(const TIniFile& ini) {
    // An unloaded file applies nothing and returns 0.
    if (!ini.IsLoaded()) return 0;
    int applied = 0;
    const QString extra = QString::fromLatin1(kExtraSection);
    const QString map = QString::fromLatin1(kMapSection);
    auto value = [&](const QString& ASection, const char* AKey) {
        // A missing key reads as empty and spaces are trimmed, so a blank value counts as unset.
        return ini.ReadString(ASection, QString::fromLatin1(AKey), QString()).trimmed();
    };

    if (const QString v = value(extra, "MeterTextCodec"); !v.isEmpty()) {
        // The codec name reaches the setter as Latin-1 bytes.
        SetMeterTextCodec(v.toLatin1());
        ++applied;
    }
    if (const QString v = value(extra, "CsvLegacyCodec"); !v.isEmpty()) {
        SetCsvLegacyCodec(v.toLatin1());
        ++applied;
    }
    if (const QString v = value(extra, "FactoryPassword"); !v.isEmpty()) {
        SetDefaultMeterPassword(v);
        ++applied;
    }
    if (const QString v = value(extra, "PasswordSalt"); !v.isEmpty()) {
        SetPasswordSalt(v);
        ++applied;
    }

    // One key a program name: "AppKey.<program name>=<key>"; invalid keys are refused later,
    // when the map page is made.
    for (const TBaiDuAppKey& row : DefaultBaiDuAppKeys()) {
        // Only names in the default key list are looked up; other "AppKey." entries are never
        // read.
        const QString key = value(map, ("AppKey." + row.AppName).toLatin1().constData());
        if (!key.isEmpty()) {
            SetBaiDuAppKey(row.AppName, key);
            ++applied;
        }
    }
    if (const QString v = value(map, "ApiUrl"); !v.isEmpty()) {
        SetMapApiUrl(v);
        ++applied;
    }
    if (const QString v = value(map, "HomePageUrl"); !v.isEmpty()) {
        SetMapHomePageUrl(v);
        ++applied;
    }
    const int timeout = ini.ReadInteger(map, QStringLiteral("CheckTimeoutMs"), 0);
    // A missing key reads as 0, so only a positive timeout replaces the built-in one.
    if (timeout > 0) {
        SetMapCheckTimeoutMs(timeout);
        ++applied;
    }
    return applied;
}
