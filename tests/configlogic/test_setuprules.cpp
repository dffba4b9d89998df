// Rules of the setup pages without widgets: number texts, the recording time of the free space,
// the organisation name field, the lists a meter offers, the parameter-set continuation and the
// slave channel of a relation templet.

#include <gtest/gtest.h>

#include <QLocale>

#include "setup_testutil.h"
#include "uMeterText.h"

using namespace setuptest;

namespace {

TEST(SetupRules, NumbersAreShownRoundedAndReadBackInOneLocale) {
    for (const char* name : {"C", "de_DE", "zh_CN", "fr_FR"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QChar point = QLocale().decimalPoint().at(0);
        EXPECT_EQ(fFormatEditNumber(12.3456789f), QStringLiteral("12.34568").replace('.', point));
        EXPECT_EQ(fFormatEditNumber(0.5), QStringLiteral("0.5").replace('.', point));
        EXPECT_EQ(fFormatEditNumber(-1800.0), QStringLiteral("-1800"));
        EXPECT_EQ(fFormatEditNumber(-0.000001), QStringLiteral("0"));
        EXPECT_EQ(fFormatEditNumber(123456.0), QStringLiteral("123456"));  // no grouping
        EXPECT_EQ(fFormatDelayNumber(2.567), QStringLiteral("2.57").replace('.', point));
        for (double v : {12.34568, -0.5, 1800.0, 0.00001})
            EXPECT_DOUBLE_EQ(*fParseEditNumber(fFormatEditNumber(v)), v);
        EXPECT_FALSE(fParseEditNumber(QString()));
        EXPECT_FALSE(fParseEditNumber(QStringLiteral("abc")));
        EXPECT_FALSE(fParseEditNumber(QStringLiteral("inf")));
        EXPECT_FALSE(fParseEditNumber(QStringLiteral("1e39")));  // beyond a float
        EXPECT_EQ(fParseEditNumberOr(QStringLiteral("-1e39"), 1.0), 1.0);
        EXPECT_EQ(fParseEditNumberOr(QStringLiteral(" x "), 100.0), 100.0);
    }
    QLocale::setDefault(QLocale::c());
}

TEST(SetupRules, TheFreeSpaceIsShownAsTheRecordingTimeItHolds) {
    struct {
        int64_t Bytes;
        unsigned Channels;
        bool AT;
        uint8_t Code;
        int64_t Seconds;
        const char* English;
    } const cases[] = {
        {4000000, 8, true, 3, 2181810, "25D6H3M"},
        {4000000, 8, true, 10, 3636, "0D1H0M"},
        {4000000, 8, true, 13, 72727, "0D20H12M"},
        {4000000, 8, true, 0, 72727, "0D20H12M"},
        {4000000, 8, false, 7, 80000, "0D22H13M"},
        {4000000000LL, 8, true, 1, 43636363200LL, "505050D12H0M"},  // beyond 32 bits
        {54, 8, true, 1, 0, "0D0H0M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.English);
        const int64_t s = fRemainSeconds(c.Bytes, c.Channels, c.AT, c.Code);
        EXPECT_EQ(s, c.Seconds);
        EXPECT_EQ(fRemainTimeText(2, s), QString::fromLatin1(c.English));
    }
    EXPECT_EQ(fRemainTimeText(1, 2181810), QStringLiteral("25天6小时3分"));
    EXPECT_EQ(fRemainTimeText(3, 3636), QStringLiteral("0 jours, 1 heures et 0 minutes "));
    EXPECT_FALSE(fRemainTimeText(7, 3636));
}

TEST(SetupRules, TheOrganisationNameKeepsNineteenBytesAndWholeCharacters) {
    struct {
        QString Name;
        QByteArray Stored;
    } const cases[] = {
        {QStringLiteral("LAB"), "LAB"},
        {QStringLiteral("一二三四五六七八九"),
         EncodeMeterText(QStringLiteral("一二三四五六七八九"))},
        {QStringLiteral("一二三四五六七八九十"),
         EncodeMeterText(QStringLiteral("一二三四五六七八九"))},  // 20 bytes: the tenth goes
        {QStringLiteral("A一二三四五六七八九十"),
         EncodeMeterText(QStringLiteral("A一二三四五六七八九"))},
        {QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), "ABCDEFGHIJKLMNOPQRS"},
    };
    for (const auto& c : cases) {
        TZOR8MeterCurrentState s{};
        std::memset(s.OrgName, 'x', sizeof s.OrgName);
        pSetOrgName(s, c.Name);
        EXPECT_EQ(fOrgNameBytes(s), c.Stored);
        EXPECT_EQ(s.OrgName[19], '\0');
    }
}

TEST(SetupRules, ListsKeepOnlyTheCodesTheMeterOffers) {
    TArrayDict rows;
    for (uint8_t code : {16, 1, 2, 3, 7, 10, 13}) {
        TBDict r;
        r.ValueChar = code;
        r.Name = QString::number(code);
        rows.append(r);
    }
    const uint8_t set[15] = {7, 3, 10, 1, 16};
    auto names = [](const TArrayDict& R) {
        QStringList out;
        for (const TBDict& r : R) out << r.Name;
        return out;
    };
    EXPECT_EQ(names(fFilterDictByCodeSet(rows, set, 15, 3)), QStringList({"3", "7", "10"}));
    EXPECT_EQ(names(fFilterDictByCodeSet(rows, set, 15, 200)),
              QStringList({"16", "1", "3", "7", "10"}));  // the zeros of the set match nothing
    EXPECT_TRUE(fFilterDictByCodeSet(rows, set, 15, 0).isEmpty());
}

TEST(SetupRules, ParameterSetsContinueFromTheIndexTheMeterTook) {
    using S = TCalParamStep;
    struct {
        uint8_t Index, Count;
        size_t Number;
        int From;  // the continuation acknowledged; -1 the whole table
        S::TKind Kind;
        size_t Next, Sets;
    } const cases[] = {
        {0, 20, 20, -1, S::Done, 20, 0},
        {0, 0, 20, -1, S::Piece, 0, 10},
        {0, 10, 20, -1, S::Piece, 10, 10},
        {0, 0, 12, -1, S::Piece, 0, 12},
        {0, 0, 13, -1, S::Piece, 0, 10},
        {5, 3, 20, -1, S::Piece, 8, 12},
        {10, 3, 20, -1, S::Piece, 13, 7},
        {15, 10, 20, -1, S::Invalid, 25, 0},
        {0, 5, 3, -1, S::Done, 5, 0},
        {0, 0, 40, -1, S::Piece, 0, 10},
        // A continuation must move the index beyond its own first set.
        {0, 0, 20, 0, S::Stalled, 0, 0},
        {0, 10, 20, 10, S::Stalled, 10, 0},
        {10, 0, 20, 10, S::Stalled, 10, 0},
        {10, 4, 20, 10, S::Piece, 14, 6},
        {0, 10, 20, 0, S::Piece, 10, 10},
        {10, 10, 20, 10, S::Done, 20, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Index) << "," << int(c.Count) << "," << c.Number
                                        << " from " << c.From);
        const TCalParamStep s = fNextCalParamPiece(c.Index, c.Count, c.Number, c.From);
        EXPECT_EQ(s.Kind, c.Kind);
        EXPECT_EQ(s.Index, c.Next);
        EXPECT_EQ(s.Count, c.Sets);
    }
}

TEST(SetupRules, ARelationTempletMakesTheNextChannelItsSlave) {
    const TMeterControl M = SetupMeter();
    const TZOR8SensorTempletData factory = M.ZOR8ArraySensorTempletData.TempletData[2];
    ASSERT_EQ(factory.RelationType, relationtype::Forced);
    ASSERT_EQ(factory.RSensorTypeID, sensortype::Temperature);
    TSensorTypeSumData fahrenheit = M.SensorTypeSumData;
    fSetSensorTypeDefaultUnitClass(fahrenheit, sensortype::Temperature, UnitClass::DegF);
    TSensorModelLibSumData noLib = M.SensorModelLibSumData;
    noLib.ModelLibNum = 0;

    TZOR8ChannelRunConfigData receiving = M.ZOR8ArrayChannelRunConfigData[3];
    receiving.IsAutoSampleDataAverage = 1;
    receiving.RangeCode = 5;
    receiving.CalParamIndex = 9;
    struct {
        const char* What;
        const TSensorTypeSumData* Types;
        const TSensorModelLibSumData* Lib;
        float Upper, Lower;
        uint8_t Class, Type, Range;
        const char* Name;
    } const cases[] = {
        // The factory model's thermocouple: -180..300 degC, bounded by model 301's range.
        {"Celsius", &M.SensorTypeSumData, &M.SensorModelLibSumData, 300, -180, UnitClass::DegC,
         sensortype::Temperature, 5, "TC-K"},
        {"Fahrenheit", &fahrenheit, &M.SensorModelLibSumData, 572, -292, UnitClass::DegF,
         sensortype::Temperature, 5, "TC-K"},
        {"no library model", &M.SensorTypeSumData, &noLib, 0, 0, 0, 0, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const TZOR8ChannelRunConfigData s =
            fDeriveSlaveChannel(factory, *c.Lib, *c.Types, 3, receiving);
        EXPECT_EQ(s.ChannelID, 4);
        EXPECT_EQ(s.ChannelWorkMode, channelworkmode::Slave);
        EXPECT_EQ(s.SensorTempletNo, factory.SensorTempletID);
        EXPECT_FLOAT_EQ(s.SensorUpperLimit, c.Upper);
        EXPECT_FLOAT_EQ(s.SensorLowerLimit, c.Lower);
        EXPECT_FLOAT_EQ(s.AlarmUpperLimit, c.Upper * 0.9f);
        EXPECT_FLOAT_EQ(s.AlarmLowerLimit, c.Lower * 0.9f);
        EXPECT_EQ(s.SettingUnitClass, c.Class);
        EXPECT_EQ(s.SensorTypeID, c.Type);
        EXPECT_EQ(s.RangeCode, c.Range);
        EXPECT_EQ(MeterTextToString(s.SensorModuleName), QString::fromLatin1(c.Name));
        EXPECT_EQ(s.IsEnableAlarm, 0);
        EXPECT_FLOAT_EQ(s.SensorCoefficient, 1.0f);
        EXPECT_EQ(MeterTextToString(s.SensorSN), QString());
        EXPECT_EQ(s.IsAutoSampleDataAverage, 1);
        EXPECT_EQ(s.CalParamIndex, 9);
    }
    const TZOR8ChannelRunConfigData released = fReleasedSlaveChannel(4, receiving);
    EXPECT_EQ(released.ChannelWorkMode, channelworkmode::Single);
    EXPECT_EQ(released.SensorTypeID, 0);
    EXPECT_EQ(released.RangeCode, 1);
    EXPECT_EQ(released.CalParamIndex, 9);
    EXPECT_EQ(MeterTextToString(released.SensorSN), QString());
}

}  // namespace
