#pragma once
// Settings of the GPS map window: the map provider's access key for each program name, the
// address of the provider's JavaScript API and of the home page used to check the network.
// The built-in values are only defaults; the settings file can replace them at start.

#include <QString>
#include <vector>

// One access key: the program name it belongs to and the key.
struct TBaiDuAppKey {
    QString AppName;
    QString AppKey;
};

// The table the program was built with (searched in this order).
const std::vector<TBaiDuAppKey>& DefaultBaiDuAppKeys();
// The table in force.
std::vector<TBaiDuAppKey> BaiDuAppKeys();
void SetBaiDuAppKeys(const std::vector<TBaiDuAppKey>& AKeys);
// Replaces the key of AAppName, or adds a row for it.
void SetBaiDuAppKey(const QString& AAppName, const QString& AAppKey);

// Address of the map API loader, without query: "http://api.map.baidu.com/api" unless changed.
QString MapApiUrl();
void SetMapApiUrl(const QString& AUrl);
// Page whose answer tells that the network is there: "http://map.baidu.com/" unless changed.
QString MapHomePageUrl();
void SetMapHomePageUrl(const QString& AUrl);
// Time the network check may take, in milliseconds (5000 unless changed).
int MapCheckTimeoutMs();
void SetMapCheckTimeoutMs(int AMs);

// Every GPS setting back to its built-in value.
void ResetGPSSettings();

// A key goes into the page only when it is 1 to 64 ASCII letters and digits.
bool fIsValidMapKey(const QString& AKey);
// An address goes into the page only when it is an absolute http or https address with a host,
// without user, query or fragment, made of characters that need no quoting in HTML.
bool fIsValidMapUrl(const QString& AUrl);
