// Rules of the setup pages without widgets: number texts, the recording time of the free space,
// the organisation name field, the lists a meter offers, the parameter-set continuation, the
// slave channel of a relation templet, what the channel page's rules would make of a channel, and
// the trigger row that follows channel 1.

#include <gtest/gtest.h>

#include <QLocale>
#include <cstring>
#include <functional>

#include "packed_testutil.h"
#include "scope_testutil.h"
#include "setup_testutil.h"
#include "uMeterText.h"

using namespace setuptest;

namespace {

// Each locale in turn becomes the default, so formatting and parsing must follow the locale's
// decimal point and agree with each other. The expected texts are built with a '.' and then given
// that locale's separator.
TEST(SetupRules, NumbersAreShownRoundedAndReadBackInOneLocale) {
    for (const char* name : {"C", "de_DE", "zh_CN", "fr_FR"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QChar point = QLocale().decimalPoint().at(0);
        EXPECT_EQ(fFormatEditNumber(12.3456789f), QStringLiteral("12.34568").replace('.', point));
        EXPECT_EQ(fFormatEditNumber(0.5), QStringLiteral("0.5").replace('.', point));
        // Whole numbers get no decimal separator, so no swap is needed. A value that rounds to
        // zero, such as -0.000001, is shown as a plain "0" with no minus sign.
        EXPECT_EQ(fFormatEditNumber(-1800.0), QStringLiteral("-1800"));
        EXPECT_EQ(fFormatEditNumber(-0.000001), QStringLiteral("0"));
        EXPECT_EQ(fFormatEditNumber(123456.0), QStringLiteral("123456"));  // no grouping
        EXPECT_EQ(fFormatDelayNumber(2.567), QStringLiteral("2.57").replace('.', point));
        // Formatting a value and then parsing it must give the same double back in every locale,
        // 0.00001 included.
        for (double v : {12.34568, -0.5, 1800.0, 0.00001})
            EXPECT_DOUBLE_EQ(*fParseEditNumber(fFormatEditNumber(v)), v);
        EXPECT_FALSE(fParseEditNumber(QString()));
        EXPECT_FALSE(fParseEditNumber(QStringLiteral("abc")));
        EXPECT_FALSE(fParseEditNumber(QStringLiteral("inf")));
        // Parsing rejects text that is empty, not a number, infinite, or too large for a float.
        // The Or form returns its fallback instead, even for "-1e39" and for text with spaces
        // around a non-number.
        EXPECT_FALSE(fParseEditNumber(QStringLiteral("1e39")));  // beyond a float
        EXPECT_EQ(fParseEditNumberOr(QStringLiteral("-1e39"), 1.0), 1.0);
        EXPECT_EQ(fParseEditNumberOr(QStringLiteral(" x "), 100.0), 100.0);
    }
    // The default locale is set back to C so that later tests do not format with the last locale
    // of the loop.
    QLocale::setDefault(QLocale::c());
}

// Each row takes a free-space size, a channel count, a flag and a code, and gives the seconds that
// space can record and the English text for them. Rows with code 0 and code 13 both expect 72727
// seconds.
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
        // For 4000000000 bytes the result of 43636363200 seconds needs more than 32 bits, so
        // fRemainSeconds must compute in 64 bits. A 54-byte space gives 0 seconds.
        const int64_t s = fRemainSeconds(c.Bytes, c.Channels, c.AT, c.Code);
        EXPECT_EQ(s, c.Seconds);
        // The first argument picks the language of the text; 2 gives the compact English form.
        EXPECT_EQ(fRemainTimeText(2, s), QString::fromLatin1(c.English));
    }
    // Here 1 and 3 give the Chinese and French wording of the same seconds. Code 7 gives no text
    // at all.
    EXPECT_EQ(fRemainTimeText(1, 2181810), QStringLiteral("25天6小时3分"));
    EXPECT_EQ(fRemainTimeText(3, 3636), QStringLiteral("0 jours, 1 heures et 0 minutes "));
    EXPECT_FALSE(fRemainTimeText(7, 3636));
}

// The stored name holds at most 19 bytes and is never cut inside a character. In EncodeMeterText
// each of these characters takes two bytes, so nine of them (18 bytes) fit and a tenth is dropped
// whole. "A" plus nine of them fills exactly 19 bytes.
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
        // Filling the field with 'x' first means a stale byte cannot pass for the terminator or
        // for the end of the name.
        std::memset(s.OrgName, 'x', sizeof s.OrgName);
        pSetOrgName(s, c.Name);
        EXPECT_EQ(fOrgNameBytes(s), c.Stored);
        // Byte 19 must be written as the terminator whatever the length of the name.
        EXPECT_EQ(s.OrgName[19], '\0');
    }
}

// The filter keeps the rows whose code appears among the first n entries of the meter's code set.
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
    // With n = 3 only 7, 3 and 10 of the set count. The rows come back in the list's own order (3,
    // 7, 10), not in the set's order, and 16 and 1 are left out.
    EXPECT_EQ(names(fFilterDictByCodeSet(rows, set, 15, 3)), QStringList({"3", "7", "10"}));
    // An n of 200, beyond the set's 15 bytes, still works on the whole set. Code 2 and code 13 are
    // dropped because the set does not hold them.
    EXPECT_EQ(names(fFilterDictByCodeSet(rows, set, 15, 200)),
              QStringList({"16", "1", "3", "7", "10"}));  // the zeros of the set match nothing
    // An n of 0 matches nothing.
    EXPECT_TRUE(fFilterDictByCodeSet(rows, set, 15, 0).isEmpty());
}

// The next index is Index + Count. A piece takes every remaining set when 12 or fewer remain, and
// 10 sets otherwise. For example, 5 + 3 = 8 leaves 12 of 20, which are all sent. From 13, 7
// remain, and from 0 of 13, 10 are sent.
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
        // When From is not -1, the next index must exceed From, or the step is Stalled. With index
        // 10, count 4 and From 10, the next index is 14, so 6 sets follow. When the next index
        // reaches 20 of 20, the step is Done.
        const TCalParamStep s = fNextCalParamPiece(c.Index, c.Count, c.Number, c.From);
        EXPECT_EQ(s.Kind, c.Kind);
        EXPECT_EQ(s.Index, c.Next);
        EXPECT_EQ(s.Count, c.Sets);
    }
}

// Templet 2 of the setup meter is a forced relation to a temperature sensor. Deriving from it
// fills the channel at index 3 as a slave of that templet.
TEST(SetupRules, ARelationTempletMakesTheNextChannelItsSlave) {
    const TMeterControl M = SetupMeter();
    const TZOR8SensorTempletData factory = M.ZOR8ArraySensorTempletData.TempletData[2];
    ASSERT_EQ(factory.RelationType, relationtype::Forced);
    ASSERT_EQ(factory.RSensorTypeID, sensortype::Temperature);
    // The default unit class for temperature is switched to Fahrenheit so the derived limits can
    // be checked after conversion: 300 degC becomes 572 degF and -180 degC becomes -292 degF.
    TSensorTypeSumData fahrenheit = M.SensorTypeSumData;
    fSetSensorTypeDefaultUnitClass(fahrenheit, sensortype::Temperature, UnitClass::DegF);
    TSensorModelLibSumData noLib = M.SensorModelLibSumData;
    // With no models in the library, the slave keeps its templet number but gets zero limits,
    // class and type, range 1 and an empty name.
    noLib.ModelLibNum = 0;

    // These settings of the receiving channel are ones the derived slave must keep. The checks
    // below expect its averaging flag and parameter index to survive.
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
        // The slave at index 3 is numbered 4.
        EXPECT_EQ(s.ChannelID, 4);
        EXPECT_EQ(s.ChannelWorkMode, channelworkmode::Slave);
        EXPECT_EQ(s.SensorTempletNo, factory.SensorTempletID);
        EXPECT_FLOAT_EQ(s.SensorUpperLimit, c.Upper);
        EXPECT_FLOAT_EQ(s.SensorLowerLimit, c.Lower);
        // The alarm limits are 90% of the sensor limits, for example 300 * 0.9 = 270 and -180 *
        // 0.9 = -162. The alarm is disabled.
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
    // Releasing the slave makes it a single channel with no sensor type, range 1 and an empty
    // serial number. Its parameter index is kept.
    const TZOR8ChannelRunConfigData released = fReleasedSlaveChannel(4, receiving);
    EXPECT_EQ(released.ChannelWorkMode, channelworkmode::Single);
    EXPECT_EQ(released.SensorTypeID, 0);
    EXPECT_EQ(released.RangeCode, 1);
    EXPECT_EQ(released.CalParamIndex, 9);
    EXPECT_EQ(MeterTextToString(released.SensorSN), QString());
}

}  // namespace

namespace {

// The channel page's rules, one fault of the meter's channel at a time: what they would write,
// and the reason they give; a tidy channel has none.
TEST(SetupRules, TheChannelPageRulesSayWhatTheyWouldChangeAndWhy) {
    const testscope::TLanguageScope english(alEnglish);
    const TMeterControl m = SetupMeter();
    const TZOR8ArraySensorTempletSumData& set = m.ZOR8ArraySensorTempletData;
    using C = TZOR8ChannelRunConfigData;
    // Each case breaks one thing in an otherwise tidy channel. It then states the exact bytes the
    // rules must write and the start of the single reason they must give.
    const struct {
        const char* What;
        size_t Index;
        std::function<void(C&)> Untidy;   // the meter's channel, from the tidy one
        std::function<void(C&)> Written;  // what the rules make of it
        const char* Why;                  // the reason given; empty: none
    } cases[] = {
        {"tidy", 2, [](C&) {}, [](C&) {}, ""},
        {"templet 9 of 3", 1, [](C& c) { c.SensorTempletNo = 9; },
         [](C& c) {
             c.SensorTempletNo = 0;
             c.SensorModelID = 0;
             c.SensorUpperLimit = c.SensorLowerLimit = 0.0f;
             c.SettingUnitClass = 0;
         },
         "templet 9 is not among the meter's templets of its sensor type"},
        {"a templet of another type", 2, [](C& c) { c.SensorTempletNo = 2; },
         [](C& c) {
             c.SensorTempletNo = 0;
             c.SensorModelID = 0;
             c.SensorUpperLimit = c.SensorLowerLimit = 0.0f;
             c.SettingUnitClass = 0;
         },
         "templet 2 is not among the meter's templets of its sensor type"},
        {"work mode 5", 3, [](C& c) { c.ChannelWorkMode = 5; },
         [](C& c) { InitChannelRunConfigData(c); },
         "work mode 5 is not one this page knows; the channel would be reset to its defaults"},
        {"a sensitivity and serial number of its own", 4,
         [](C& c) {
             c.SensorCoefficient = 1.5f;
             // Bytes after the serial number's terminator are set too, so clearing only up to the
             // terminator would fail the whole-struct byte comparison.
             std::memcpy(c.SensorSN, "TK-99\0\7", 7);
         },
         [](C& c) {
             c.SensorCoefficient = 1.0f;
             std::memset(c.SensorSN, 0, sizeof c.SensorSN);
         },
         "its copy of templet 2 differs (serial number, sensitivity) and would take the "
         "templet's"},
        {"a relation on an even channel", 5, [](C& c) { c.RelationType = 2; },
         [](C& c) { c.RelationType = 0; },
         "it is an even channel with relation type 2, which would become none"},
        {"channel 1 off", 0, [](C& c) { c.DefIsValid = 0; }, [](C& c) { c.DefIsValid = 1; },
         "channel 1 is switched off and would be switched on"},
        {"another channel's number", 0, [](C& c) { c.ChannelID = 8; },
         [](C& c) { c.ChannelID = 1; }, "its channel number byte is 8 and would become 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Index 0 is channel 1 and index 5 is channel 6, which is why a relation there counts as
        // being on an even channel.
        C meter = m.ZOR8ArrayChannelRunConfigData[c.Index];
        c.Untidy(meter);
        C expected = meter;
        c.Written(expected);
        const TChannelByRules r = fChannelByPageRules(meter, c.Index, set);
        // The whole struct is compared byte for byte, so the rules may change nothing beyond what
        // Written states.
        EXPECT_EQ(Bytes(r.Channel), Bytes(expected));
        if (*c.Why == 0) {
            EXPECT_TRUE(r.Why.isEmpty()) << r.Why.join(';').toStdString();
        } else {
            // Exactly one reason is expected per fault. Only its beginning is matched, so trailing
            // detail may vary.
            ASSERT_EQ(r.Why.size(), 1) << r.Why.join(';').toStdString();
            EXPECT_TRUE(r.Why[0].startsWith(QString::fromUtf8(c.Why))) << r.Why[0].toStdString();
        }
        // What the rules write, they leave as it is.
        EXPECT_TRUE(fChannelByPageRules(r.Channel, c.Index, set).Why.isEmpty());
    }
}

// The trigger row follows channel 1 only into another sensor type or unit class, taking its
// type, class and sensor limits; everything else of the row stays.
TEST(SetupRules, TheTriggerRowFollowsChannelOneIntoAnotherTypeOrClass) {
    TMeterControl m = SetupMeter();
    // The extended config is initialised first so that row 0 starts from known defaults before the
    // test edits it.
    pInitExtFuncConfigData(m.ExtFuncConfigData);
    TTriggerModeData row = m.ExtFuncConfigData.TriggerModeData[0];
    TZOR8ChannelRunConfigData c1 = m.ZOR8ArrayChannelRunConfigData[0];
    row.SensorTypeID = c1.SensorTypeID;
    row.SensorUnitClass = c1.SettingUnitClass;
    row.SensorUpperLimit = 50.0f;
    row.SensorLowerLimit = 10.0f;
    row.DefIsValid = 1;
    row.Reversed[2] = 0x5A;
    // The row already shares channel 1's type and class, so nothing changes. Its limits of 50 and
    // 10, its valid flag and the 0x5A byte all stay, even though the limits differ from the
    // channel's.
    EXPECT_EQ(Bytes(fTriggerRowFollowingChannel1(row, c1)), Bytes(row));
    // Only a change of class (or type) makes the row take channel 1's class and limits. Every
    // other byte of the row, the 0x5A byte included, must stay.
    c1.SettingUnitClass = UnitClass::BTUft2h;
    c1.SensorUpperLimit = 634.0f;
    c1.SensorLowerLimit = -634.0f;
    TTriggerModeData expected = row;
    expected.SensorUnitClass = UnitClass::BTUft2h;
    expected.SensorUpperLimit = 634.0f;
    expected.SensorLowerLimit = -634.0f;
    EXPECT_EQ(Bytes(fTriggerRowFollowingChannel1(row, c1)), Bytes(expected));
}

}  // namespace
