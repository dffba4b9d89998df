/*
 * Keeps the map settings in a single function-local record, built with its defaults on first use,
 * behind free getters and setters. ResetGPSSettings replaces the whole record with a fresh one.
 * The validators are separate from storage: setters store whatever they get, so callers must check
 * values with fIsValidMapKey or fIsValidMapUrl before use.
 */
#include "uGPSSettings.h"

#include <QUrl>

namespace {

// Keys start as a copy of the built-in table, so the setters never alter what DefaultBaiDuAppKeys
// returns.
struct TGPSSettings {
    std::vector<TBaiDuAppKey> Keys = DefaultBaiDuAppKeys();
    QString ApiUrl = QStringLiteral("http://api.map.baidu.com/api");
    QString HomePageUrl = QStringLiteral("http://map.baidu.com/");
    int CheckTimeoutMs = 5000;
};

TGPSSettings& Settings() {
    static TGPSSettings s;
    return s;
}

}  // namespace

const std::vector<TBaiDuAppKey>& DefaultBaiDuAppKeys() {
    static const std::vector<TBaiDuAppKey> keys = {
        {QStringLiteral("ZOR8-Lab"), QStringLiteral("Qm3Tr8WkXv2LpYb6Nc4JhZs9Fd7GaE5u")},
        {QStringLiteral("ZOR8_Lab"), QStringLiteral("Tq7WcR2mKx9VbL4nHs8DjY3pFg6ZaU1e")},
        {QStringLiteral("PRAM-Lab"), QStringLiteral("Bw5XeM8rQt3NkP7yCv2LhJ9sDa4GfR6z")},
        {QStringLiteral("PRAM_Lab"), QStringLiteral("Hn4YpK9cWx6TqB2mRv8SzL5dJg3FtA7w")},
    };
    return keys;
}

std::vector<TBaiDuAppKey> BaiDuAppKeys() {
    // Returns a copy, so a caller's table does not change when the settings change later.
    return Settings().Keys;
}

void SetBaiDuAppKeys(const std::vector<TBaiDuAppKey>& AKeys) {
    Settings().Keys = AKeys;
}

void SetBaiDuAppKey(const QString& AAppName, const QString& AAppKey) {
    // Only the first row with that name is updated, and a new name is appended after the existing
    // rows.
    for (TBaiDuAppKey& k : Settings().Keys)
        if (k.AppName == AAppName) {
            k.AppKey = AAppKey;
            return;
        }
    Settings().Keys.push_back({AAppName, AAppKey});
}

QString MapApiUrl() {
    return Settings().ApiUrl;
}
void SetMapApiUrl(const QString& AUrl) {
    Settings().ApiUrl = AUrl;
}
QString MapHomePageUrl() {
    return Settings().HomePageUrl;
}
void SetMapHomePageUrl(const QString& AUrl) {
    Settings().HomePageUrl = AUrl;
}
int MapCheckTimeoutMs() {
    return Settings().CheckTimeoutMs;
}
void SetMapCheckTimeoutMs(int AMs) {
    // Zero or a negative value falls back to 5000 ms, so 0 gives 5000 while 1 stays 1.
    Settings().CheckTimeoutMs = AMs > 0 ? AMs : 5000;
}

void ResetGPSSettings() {
    Settings() = TGPSSettings();
}

bool fIsValidMapKey(const QString& AKey) {
    // The length counts UTF-16 units, and any non-ASCII unit fails the loop below anyway.
    if (AKey.isEmpty() || AKey.size() > 64) return false;
    for (const QChar c : AKey) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        if (!ok) return false;
    }
    return true;
}

bool fIsValidMapUrl(const QString& AUrl) {
    if (AUrl.isEmpty() || AUrl.size() > 512) return false;
    for (const QChar c : AUrl) {
        const char16_t u = c.unicode();
        // Spaces, control characters, DEL and non-ASCII are rejected before parsing. The switch
        // drops characters that matter in HTML or script text, and '?' and '#' so that no query or
        // fragment passes.
        if (u <= 0x20 || u >= 0x7F) return false;
        switch (u) {
            case u'"':
            case u'\'':
            case u'<':
            case u'>':
            case u'&':
            case u'\\':
            case u'`':
            case u'?':
            case u'#':
                return false;
            default:
                break;
        }
    }
    const QUrl url(AUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
    return !url.host().isEmpty() && url.userInfo().isEmpty();
}
