#pragma once
// Shared pieces of the CSV file tests: fixture files, the language and clock they pin, and the
// head that the English fixture was written from.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>
#include <algorithm>

#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uCsvDef.h"
#include "uMeterText.h"
#include "uPublic.h"

namespace csvtest {

inline QString Fixture(const char* AName) {
    return QStringLiteral(ZOR8_TEST_DATA "/csv/") + QString::fromLatin1(AName);
}

inline QByteArray ReadAll(const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Line by line first, so that a difference shows where it is; then the exact bytes.
inline void ExpectSameBytes(const QByteArray& AExpected, const QByteArray& AActual) {
    const QList<QByteArray> e = AExpected.split('\n');
    const QList<QByteArray> a = AActual.split('\n');
    for (qsizetype i = 0; i < std::min(e.size(), a.size()); ++i)
        EXPECT_EQ(e[i].toStdString(), a[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(e.size(), a.size());
    EXPECT_TRUE(AExpected == AActual);
}

inline int64_t T(int y, int mo, int d, int h, int mi, int s) {
    return DateTimeToCsvTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

inline TZOR8csvRunData Row(uint32_t AIndex, float AAT, int64_t ATime) {
    TZOR8csvRunData r;
    r.SampleIndex = AIndex;
    r.ATValue = AAT;
    r.AcquisitionTime = ATime;
    return r;
}

inline void SetValue(TZOR8csvRunData& ARow, size_t AChannel, float AValue) {
    ARow.ZOR8RealData[AChannel].IsValid = 1;
    ARow.ZOR8RealData[AChannel].Value = AValue;
}

inline void DefineChannel(TZOR8CSVFileHead& H, size_t c, uint8_t AType, const char* AModel,
                          const char* ASN, float ACoefficient, uint8_t ADestClass, float AUpper,
                          float ALower, float AAlarmUpper, float AAlarmLower, uint8_t AAlarm) {
    TZOR8ChannelRunConfigData& d = H.ChannelDef[c];
    d.DefIsValid = 1;
    d.SensorTypeID = AType;
    StringToMeterText(QString::fromUtf8(AModel), d.SensorModuleName);
    StringToMeterText(QString::fromUtf8(ASN), d.SensorSN);
    d.SensorCoefficient = ACoefficient;
    d.IsEnableAlarm = AAlarm;
    TZOR8ChannelLimitData& l = H.ChannelLimitData[c];
    l.DefIsValid = 1;
    l.SensorTypeID = AType;
    l.DestUnitClass = ADestClass;
    l.SensorUpperLimit = AUpper;
    l.SensorLowerLimit = ALower;
    l.AlarmUpperLimit = AAlarmUpper;
    l.AlarmLowerLimit = AAlarmLower;
    l.IsEnableAlarm = AAlarm;
}

inline TZOR8CSVFileHead BaseHead(const char* AName) {
    TZOR8CSVFileHead h;
    SetCsvHeadText(h.CSVFileName, QString::fromUtf8(AName));
    SetCsvHeadText(h.MeterModelName, QStringLiteral("ZOR-8"));
    SetCsvHeadText(h.SampleRateName, QStringLiteral("1s"));
    h.ChannelNumber = 8;
    for (size_t c = 0; c < 8; ++c) {
        h.ChannelDef[c].ChannelID = static_cast<uint8_t>(c + 1);
        h.ChannelDef[c].SensorCoefficient = 1.0f;
    }
    return h;
}

// The head that english_basic.csv holds.
inline TZOR8CSVFileHead EnglishHead() {
    TZOR8CSVFileHead h = BaseHead("english_basic");
    SetCsvHeadText(h.MeterIDName, QStringLiteral("ACME Lab"));
    SetCsvHeadText(h.FirmwareVersion, QStringLiteral("3.1.2"));
    SetCsvHeadText(h.MeterSN, QStringLiteral("Z8-000123"));
    h.IsSupportAT = 1;
    h.TemperatureUnitClass = 3;
    DefineChannel(h, 0, 2, "KPLK-20", "A00123", 12.5f, 10, 100, -100, 90, -90, 1);
    DefineChannel(h, 1, 3, "TC-K", "", 1.0f, 3, 752, -40.5f, 700.25f, 0, 0);
    DefineChannel(h, 7, 1, "VIN", "", 1.0f, 1, 1080, -1080, 0, 0, 0);
    h.BeginTime = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10));
    h.EndTime = QDateTime(QDate(2024, 3, 5), QTime(8, 9, 12));
    h.BeginSampleIndex = 0;
    h.EndSampleIndex = 2;
    h.FileCreateTypeID = 1;
    h.FileEndTypeID = 2;
    h.GPSDataIsValid = 1;
    h.LongitudeValue = 116.39f;
    h.LatitudeValue = 39.9f;

    TZOR8csvRunData r0 = Row(0, 25.5f, T(2024, 3, 5, 8, 9, 10));
    SetValue(r0, 0, 98.6f);  // heat flux: 15 digits of the float
    SetValue(r0, 1, 98.6f);  // degrees F: two decimals
    SetValue(r0, 7, 1e-5f);
    TZOR8csvRunData r1 = Row(1, -3.25f, T(2024, 3, 5, 8, 9, 11));
    SetValue(r1, 0, 12.345678f);
    SetValue(r1, 1, -0.004f);
    SetValue(r1, 7, 1e-4f);
    TZOR8csvRunData r2 = Row(2, 0.0005f, T(2024, 3, 5, 8, 9, 12));
    SetValue(r2, 1, 212.125f);
    SetValue(r2, 7, -1079.5f);
    // Added out of order: the file lists rows by index whatever the order they came in.
    h.Rows().AddOrSetValue(r2);
    h.Rows().AddOrSetValue(r0);
    h.Rows().AddOrSetValue(r1);
    return h;
}

// Pins the language of the labels and the clock of "now"; restores both.
class CsvEnvironment {
public:
    explicit CsvEnvironment(int ALanguageID, QDateTime ANow = QDateTime())
        : FLanguage(gSystemRunData.LanguageID), FLabel(gFileLabel) {
        gSystemRunData.LanguageID = ALanguageID;
        if (ANow.isValid()) TCommonFunc::SetNowFunc([ANow] { return ANow; });
    }
    ~CsvEnvironment() {
        gSystemRunData.LanguageID = FLanguage;
        gFileLabel = FLabel;
        TCommonFunc::SetNowFunc({});
    }

private:
    int32_t FLanguage;
    TFileLabel FLabel;
};

}  // namespace csvtest
