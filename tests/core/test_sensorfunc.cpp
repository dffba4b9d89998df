/*
 * Checks the sensor value formatting and unit helpers from uCommonSensorFunc.h against fixed
 * tables of inputs and expected outputs. The SensorFormat fixture pins the default locale to C and
 * refreshes the cached decimal separator around each case, so text compares against '.' unless a
 * test switches locale itself. Cases cover auto-ranged value text per unit class, non-finite and
 * over-range input, and channel alarm and sensor-limit flags. They also cover unit conversion and
 * limit helpers, unit names and label captions, channel limit conversion, templet titles, default
 * tables, templet edits and the show-data record of a live channel. Packed wire records are built
 * through ZeroWireRecord and read back through Copy from packed_testutil.h.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <cmath>
#include <cstring>
#include <limits>

#include "packed_testutil.h"
#include "uCommonSensorFunc.h"

namespace {

// -kNaN below only flips the sign bit; the formatters are expected to treat both NaN signs alike
// and both infinity signs alike.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every case runs with "." as the separator; the locale case sets its own.
class SensorFormat : public ::testing::Test {
protected:
    // The separator is read once and cached, as the locale test shows, so pRefreshDecimalSeparator
    // must run after setDefault; without it a ',' left by an earlier test would leak into these
    // expectations.
    void SetUp() override {
        FSaved = QLocale();
        QLocale::setDefault(QLocale::c());
        pRefreshDecimalSeparator();
    }
    // Restores the locale saved in SetUp and refreshes the cache again, so suites run after this
    // one see the separator they started with.
    void TearDown() override {
        QLocale::setDefault(FSaved);
        pRefreshDecimalSeparator();
    }
    QLocale FSaved;
};

struct AutoCase {
    uint8_t unitClass;
    float value;
    const char* text;  // nullptr: over range
    // Compared even when text is nullptr: the over-range rows expect a unit type of 22 for class
    // 10, 1 for class 1 and 0 for the other heat flux classes listed.
    uint16_t unitType;
};

}  // namespace

TEST_F(SensorFormat, AutoRangingAcrossUnitClasses) {
    // The rows show the text rule outside the temperature classes: at most four decimals, cut so
    // that sign, integer part, point and decimals fill no more than eight characters. Example:
    // -9999 in class 12 has five leading characters, so 8 - 5 - 1 = 2 decimals give "-9999.00". In
    // class 10 neighbouring unit types differ by a factor of 1000: 0.0005 kW/m2 shows as
    // "500.0000" with type 20, 0.5 as "500.0000" with type 21 and 2500 as "2.5000" with type 23.
    const AutoCase cases[] = {
        // heat flux, kW/m2
        {10, 0.0005f, "500.0000", 20},
        {10, 0.5f, "500.0000", 21},
        {10, 12.5f, "12.5000", 22},
        {10, 123.45f, "123.4500", 22},
        {10, 250.0f, "250.0000", 22},
        {10, -250.0f, "-250.000", 22},  // the minus sign counts: 4 characters, 3 decimals
        {10, 2500.0f, "2.5000", 23},
        {10, -2500.0f, "-2.5000", 23},
        {10, -0.0005f, "-500.000", 20},
        {10, 0.0f, "0.0000", 20},
        {10, 0.001f, "1.0000", 21},  // a row's low bound belongs to the row
        {10, 1.0f, "1.0000", 22},
        {10, 999999.0f, "999.9990", 23},
        {10, 1000000.0f, nullptr, 22},
        {10, -1000000.0f, nullptr, 22},
        // heat flux, BTU/ft2h
        {11, 5000.0f, "5000.000", 30},
        {11, 20000.0f, "5.5600", 31},
        {11, 1000000.0f, nullptr, 0},
        // heat flux, kCal/m2h
        {12, 9999.0f, "9999.000", 40},
        {12, -9999.0f, "-9999.00", 40},  // five characters: two decimals
        {12, 20000.0f, "2.0000", 41},
        {12, 100000000.0f, nullptr, 0},
        // heat flux, GLQ
        {13, 999.0f, "999.0000", 50},
        {13, 5000.0f, "5.0000", 51},
        {13, 2000000.0f, "2.0000", 52},
        {13, 1000000000.0f, nullptr, 0},
        // voltage, mV
        {1, 999.9f, "999.9000", 1},
        {1, 1000.0f, "1.0000", 2},
        {1, -1079.0f, "-1.0790", 2},
        {1, -5.0f, "-5.0000", 1},
        {1, 1080.0f, nullptr, 1},
        {1, -1080.0f, nullptr, 1},
        // temperatures: at most two decimals, none shown when zero
        {2, 23.456f, "23.46", 10},
        {2, 23.0f, "23", 10},
        {2, 23.1f, "23.1", 10},
        {2, -0.004f, "0", 10},  // rounds to zero: no minus sign
        {3, -40.5f, "-40.5", 11},
        {3, 1e30f, "1000000015047466219876688855040", 11},
    };
    // text starts as "untouched" so the over-range rows prove the function leaves it alone rather
    // than clearing it.
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.unitClass) << " value " << c.value);
        QString text = "untouched";
        uint16_t type = 0;
        // A true return means no number could be shown; it must match exactly the rows whose
        // expected text is nullptr.
        const bool over = fFormatAutoUnitValue(c.unitClass, text, type, c.value);
        EXPECT_EQ(over, c.text == nullptr);
        EXPECT_EQ(text, c.text ? QString(c.text) : QString("untouched"));
        EXPECT_EQ(type, c.unitType);
    }
}

TEST_F(SensorFormat, ClassesWithoutRangeAreOverRange) {
    // Unit classes without an auto-range table (class 0, 4 to 9, 14 and above) report over range
    // even for a plain 1.0 and leave both outputs as the caller set them.
    for (int cls : {0, 4, 5, 6, 7, 8, 9, 14, 20, 255}) {
        QString text = "x";
        uint16_t type = 77;
        EXPECT_TRUE(fFormatAutoUnitValue(uint8_t(cls), text, type, 1.0f)) << cls;
        EXPECT_EQ(text, "x");
        EXPECT_EQ(type, 77);
    }
}

// Every class from 0 to 14 is tried with NaN and infinity of both signs through three entry
// points: the auto formatter, the channel formatter and the standalone overflow check.
TEST_F(SensorFormat, NonFiniteValuesNeverFormat) {
    for (int cls = 0; cls <= 14; ++cls) {
        for (float v : {kNaN, -kNaN, kInf, -kInf}) {
            SCOPED_TRACE(testing::Message() << "class " << cls << " value " << v);
            QString text = "x";
            uint16_t type = 0;
            EXPECT_TRUE(fFormatAutoUnitValue(uint8_t(cls), text, type, v));
            EXPECT_EQ(text, "x");

            // Alarms are enabled with low limits, so an infinite value would be flagged if the
            // limit checks ran; the expected flag 0 shows that non-finite values skip them.
            TZOR8ChannelLimitData lim;
            lim.IsEnableAlarm = 1;
            lim.AlarmUpperLimit = 10;
            lim.SensorUpperLimit = 20;
            uint16_t flag = 9;
            EXPECT_TRUE(fFormatChannelValue(uint8_t(cls), lim, text, flag, type, v));
            // Unlike the auto formatter, the channel formatter writes a word: "Over" for NaN of
            // either sign, "Infinite" for either infinity.
            EXPECT_EQ(text, std::isnan(v) ? "Over" : "Infinite");
            EXPECT_EQ(flag, 0);
            EXPECT_EQ(fChannelOverflow(uint8_t(cls), lim, v), 0);
        }
    }
    // fFormatSingle gives the same two words as the channel formatter for non-finite input.
    EXPECT_EQ(fFormatSingle(kNaN, 0, 3), "Over");
    EXPECT_EQ(fFormatSingle(-kInf, 0, 3), "Infinite");
}

// The limits form nested bands: alarms -10 to 100 inside sensor limits -50 to 200. The upper alarm
// bound itself flags (100 gives 1, AH) while the lower does not (-10 gives 0, only -10.5 gives 2,
// AL). Beyond the sensor band 250 gives 3 (OH) and -60 gives 4 (OL), and 2e6, over range for class
// 10, gives 5 (OO) with text "Over".
TEST_F(SensorFormat, ChannelFlags) {
    TZOR8ChannelLimitData lim;
    lim.IsEnableAlarm = 1;
    lim.AlarmUpperLimit = 100;
    lim.AlarmLowerLimit = -10;
    lim.SensorUpperLimit = 200;
    lim.SensorLowerLimit = -50;
    struct Case {
        float value;
        uint16_t flag;
        bool noNumber;
        const char* text;
    } cases[] = {
        {99.9f, 0, false, "99.9000"},   {100.0f, 1, false, "100.0000"},
        {250.0f, 3, false, "250.0000"}, {-10.0f, 0, false, "-10.0000"},
        {-10.5f, 2, false, "-10.5000"}, {-60.0f, 4, false, "-60.0000"},
        {2e6f, 5, true, "Over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QString text;
        uint16_t flag = 99, type = 0;
        // The return is true only for the over-range row, where the text carries no number.
        EXPECT_EQ(fFormatChannelValue(10, lim, text, flag, type, c.value), c.noNumber);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(text, c.text);
    }
    // The flags alone (taken with each live sample, the text made when drawn) are the same, in
    // every unit class, over range included.
    for (int cls = 0; cls <= 14; ++cls) {
        // 1100 is over range for the mV class, 2e9 for each heat flux class above, and classes
        // without a table are over range for any value, so flag 5 is compared across classes as
        // well as the limit flags.
        for (float v : {99.9f, 100.0f, 250.0f, -10.5f, -60.0f, 1100.0f, 2e6f, 2e9f}) {
            SCOPED_TRACE(testing::Message() << "class " << cls << " value " << v);
            QString text;
            uint16_t flag = 99, type = 0;
            fFormatChannelValue(uint8_t(cls), lim, text, flag, type, v);
            // fChannelOverflow must give the same flag as the formatter without producing text, so
            // a flag stored with each sample agrees with the text drawn later.
            EXPECT_EQ(fChannelOverflow(uint8_t(cls), lim, v), flag);
        }
    }
    // Without alarms only the sensor limits flag.
    lim.IsEnableAlarm = 0;
    QString text;
    uint16_t flag = 99, type = 0;
    // 150 lies between the alarm upper 100 and the sensor upper 200: with alarms it would be AH,
    // without them it is inside the sensor band and gets 0.
    EXPECT_FALSE(fFormatChannelValue(10, lim, text, flag, type, 150.0f));
    EXPECT_EQ(flag, 0);
    // Flags 1 to 5 map to two-letter names; 0 and anything above 5 give an empty name.
    EXPECT_EQ(fGetOverFlowName(1), "AH");
    EXPECT_EQ(fGetOverFlowName(2), "AL");
    EXPECT_EQ(fGetOverFlowName(3), "OH");
    EXPECT_EQ(fGetOverFlowName(4), "OL");
    EXPECT_EQ(fGetOverFlowName(5), "OO");
    EXPECT_EQ(fGetOverFlowName(0), "");
    EXPECT_EQ(fGetOverFlowName(6), "");
}

TEST_F(SensorFormat, DecimalSeparatorFollowsDefaultLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The separator is cached until refreshed.
    QString text;
    uint16_t type = 0;
    ASSERT_FALSE(fFormatAutoUnitValue(10, text, type, 12.5f));
    EXPECT_EQ(text, "12.5000");
    pRefreshDecimalSeparator();
    EXPECT_EQ(fGetDecimalSeparator(), QChar(','));
    // After the refresh both the auto-ranged heat flux text and the trimmed temperature text use
    // ','.
    ASSERT_FALSE(fFormatAutoUnitValue(10, text, type, 12.5f));
    EXPECT_EQ(text, "12,5000");
    ASSERT_FALSE(fFormatAutoUnitValue(2, text, type, -3.25f));
    EXPECT_EQ(text, "-3,25");
    // No grouping separator even where the locale has one.
    ASSERT_FALSE(fFormatAutoUnitValue(11, text, type, 5000.0f));
    // 5000 BTU/ft2h keeps its three decimals and gets no group separator, although German groups
    // thousands with '.'.
    EXPECT_EQ(text, "5000,000");
    // fFormatSingle reads the same cached separator.
    EXPECT_EQ(fFormatSingle(1234.5f, 0, 3), "1234,5");
}

TEST_F(SensorFormat, RoundsHalfAwayFromZero) {
    // Exact binary halves, where round-half-even would differ.
    EXPECT_EQ(fFormatSingle(0.125f, 0, 2), "0.13");
    EXPECT_EQ(fFormatSingle(-0.125f, 0, 2), "-0.13");
    EXPECT_EQ(fFormatSingle(2.5f, 0, 0), "3");
    // With 4 and 4 trailing zeros stay; with 0 and 3, as for 21.5 below, they are dropped.
    EXPECT_EQ(fFormatSingle(0.03125f, 4, 4), "0.0313");
    EXPECT_EQ(fFormatSingle(21.5f, 0, 3), "21.5");
    // Negative zero prints without a minus sign.
    EXPECT_EQ(fFormatSingle(-0.0f, 4, 4), "0.0000");
}

// Heat flux classes 10 to 13 convert among each other by fixed factors: 1 kW/m2 is 318.6 BTU/ft2h,
// and 2 kW/m2 is 2 × 863 = 1726 kCal/m2h. Classes 2 and 3 use the Celsius–Fahrenheit formula, 100
// to 212 and -40 to itself. A class converted to itself returns the value unchanged, class 0
// included.
TEST(SensorConvert, BetweenUnitClasses) {
    struct Case {
        uint8_t from, to;
        float value;
        float expected;
    } cases[] = {
        {11, 12, 1.0f, 2.710027f},    {10, 11, 1.0f, 318.6f},      {10, 12, 2.0f, 1726.0f},
        {10, 13, 1.0f, 23884.59f},    {11, 10, 1.0f, 0.00314f},    {11, 13, 1.0f, 74.96732f},
        {12, 11, 1.0f, 0.369f},       {12, 10, 1.0f, 0.001159f},   {12, 13, 1.0f, 27.68224f},
        {13, 11, 1.0f, 0.013339145f}, {13, 12, 1.0f, 0.03613208f}, {13, 10, 1.0f, 0.000041868f},
        {2, 3, 100.0f, 212.0f},       {3, 2, 212.0f, 100.0f},      {2, 3, -40.0f, -40.0f},
        {1, 1, 5.5f, 5.5f},           {0, 0, 7.0f, 7.0f},
    };
    for (const Case& c : cases) {
        float r = -1.0f;
        EXPECT_TRUE(fConvertUnitValue(c.from, c.to, r, c.value))
            << int(c.from) << "->" << int(c.to);
        EXPECT_FLOAT_EQ(r, c.expected) << int(c.from) << "->" << int(c.to);
    }
    // Pairs across kinds (voltage, heat flux, temperature), pairs of class 0 or 14 with another
    // class, and class 4 all fail and leave the output at 123.
    const uint8_t fails[][2] = {{1, 10}, {10, 2},  {1, 3},   {2, 1},  {10, 1},
                                {0, 10}, {14, 10}, {10, 14}, {10, 0}, {4, 2}};
    for (const auto& f : fails) {
        float r = 123.0f;
        EXPECT_FALSE(fConvertUnitValue(f[0], f[1], r, 1.0f)) << int(f[0]) << "->" << int(f[1]);
        EXPECT_EQ(r, 123.0f);
    }
}

TEST(SensorConvert, LimitHelpers) {
    // With coefficient 2 an upper limit of 600 is lowered to 540 while 500 is kept, and
    // coefficient 0 yields 0; the lower helper mirrors this with the signs flipped.
    EXPECT_FLOAT_EQ(fLimitUpperByCoefficient(2.0f, 600.0f), 540.0f);
    EXPECT_FLOAT_EQ(fLimitUpperByCoefficient(2.0f, 500.0f), 500.0f);
    EXPECT_EQ(fLimitUpperByCoefficient(0.0f, 600.0f), 0.0f);
    EXPECT_FLOAT_EQ(fLimitLowerByCoefficient(2.0f, -600.0f), -540.0f);
    EXPECT_FLOAT_EQ(fLimitLowerByCoefficient(2.0f, -500.0f), -500.0f);
    EXPECT_EQ(fLimitLowerByCoefficient(0.0f, -600.0f), 0.0f);

    // The first argument selects a cap: 300 lowers 500 to 400 and raises -300 to -270, 304 lowers
    // 2000 to 1800 and raises 0 to 600, and 302 raises -5 to 0. In these rows 301, 305 and 299
    // leave the values as given.
    EXPECT_EQ(fLimitThermUpper(300, 500.0f), 400.0f);
    EXPECT_EQ(fLimitThermUpper(305, 500.0f), 500.0f);
    EXPECT_EQ(fLimitThermUpper(304, 2000.0f), 1800.0f);
    EXPECT_EQ(fLimitThermUpper(301, 1000.0f), 1000.0f);
    EXPECT_EQ(fLimitThermLower(300, -300.0f), -270.0f);
    EXPECT_EQ(fLimitThermLower(302, -5.0f), 0.0f);
    EXPECT_EQ(fLimitThermLower(304, 0.0f), 600.0f);
    EXPECT_EQ(fLimitThermLower(299, -1000.0f), -1000.0f);

    // Each row fits pulling a limit inward by a tenth of its own magnitude: upper 100 becomes 90
    // and -10 becomes -11, lower -50 becomes -45 and 20 becomes 22.
    EXPECT_FLOAT_EQ(fGetDefaultAlarmUpper(100.0f, -50.0f), 90.0f);
    EXPECT_FLOAT_EQ(fGetDefaultAlarmLower(100.0f, -50.0f), -45.0f);
    EXPECT_FLOAT_EQ(fGetDefaultAlarmUpper(100.0f, 20.0f), 90.0f);
    EXPECT_FLOAT_EQ(fGetDefaultAlarmLower(100.0f, 20.0f), 22.0f);
    EXPECT_FLOAT_EQ(fGetDefaultAlarmUpper(-10.0f, -50.0f), -11.0f);

    // Sensor types 1 to 4 default to unit classes 1, 10, 2 and 2; types 0 and 5 give class 0.
    EXPECT_EQ(fGetDefaultUnitClassBySensorType(0), 0);
    EXPECT_EQ(fGetDefaultUnitClassBySensorType(1), 1);
    EXPECT_EQ(fGetDefaultUnitClassBySensorType(2), 10);
    EXPECT_EQ(fGetDefaultUnitClassBySensorType(3), 2);
    EXPECT_EQ(fGetDefaultUnitClassBySensorType(4), 2);
    EXPECT_EQ(fGetDefaultUnitClassBySensorType(5), 0);
}

namespace {
// Stands in for a label: it only records what setText receives, so the captions can be compared as
// plain strings.
struct FakeLabel {
    QString text = "old";
    void setText(const QString& s) { text = s; }
};
}  // namespace

TEST(SensorLabels, NamesAndCaptions) {
    QString name = "x", shortName = "y";
    // Type 31 is named "BTU/ft2s" with short name "s"; an unknown ID returns false and empties
    // both outputs instead of leaving "x" and "y".
    EXPECT_TRUE(fGetUnitNameByTypeID(31, name, shortName));
    EXPECT_EQ(name, "BTU/ft2s");
    EXPECT_EQ(shortName, "s");
    EXPECT_FALSE(fGetUnitNameByTypeID(99, name, shortName));
    EXPECT_TRUE(name.isEmpty() && shortName.isEmpty());

    uint8_t cls = 9;
    uint16_t type = 9;
    // The Fahrenheit sign is a single Unicode character, matched as written.
    EXPECT_TRUE(fGetUnitIDByName(QString::fromUtf8("℉"), cls, type));
    EXPECT_EQ(cls, 3);
    EXPECT_EQ(type, 11);
    EXPECT_TRUE(fGetUnitIDByName("mW/m2", cls, type));
    EXPECT_EQ(cls, 10);
    EXPECT_EQ(type, 20);
    EXPECT_FALSE(fGetUnitIDByName("mw/m2", cls, type));  // exact match only
    // A failed lookup writes 0 to class and type instead of leaving the earlier 10 and 20.
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(type, 0);

    EXPECT_EQ(fGetUnitClassName(12), "kCal/m2h");
    EXPECT_EQ(fGetUnitClassName(2), QString::fromUtf8("℃"));
    // An unknown class gives an empty name.
    EXPECT_EQ(fGetUnitClassName(20), "");

    FakeLabel a, b, c;
    // Unit type 41 splits into three parts, "kCal/cm", "2" and "•h"; an unknown type clears all
    // three labels.
    pSetUnitLabelCaption(&a, &b, &c, 41);
    EXPECT_EQ(a.text, "kCal/cm");
    EXPECT_EQ(b.text, "2");
    EXPECT_EQ(c.text, QString::fromUtf8("•h"));
    pSetUnitLabelCaption(&a, &b, &c, 1234);
    EXPECT_TRUE(a.text.isEmpty() && b.text.isEmpty() && c.text.isEmpty());

    // Class 10's three parts join to "kW/M2". Class 4 has no caption: the call returns false,
    // clears the labels it was given and accepts a null third pointer.
    EXPECT_TRUE(pSetUnitClassLabelCaption(&a, &b, &c, 10));
    EXPECT_EQ(a.text + b.text + c.text, "kW/M2");
    EXPECT_FALSE(pSetUnitClassLabelCaption(&a, &b, static_cast<FakeLabel*>(nullptr), 4));
    EXPECT_TRUE(a.text.isEmpty() && b.text.isEmpty());

    // The coefficient caption exists for class 1 as "uV/(W/m2)"; class 10 has none, so the call
    // returns false and clears the labels.
    EXPECT_TRUE(pSetUnitCoefficientLabelCaption(&a, &b, &c, 1));
    EXPECT_EQ(a.text + b.text + c.text, "uV/(W/m2)");
    EXPECT_FALSE(pSetUnitCoefficientLabelCaption(&a, &b, &c, 10));
    EXPECT_TRUE(c.text.isEmpty());
}

namespace {
// Every channel field starts at zero, so only what a test sets differs.
TZOR8ArrayChannelRunConfigData ZeroChannels() {
    return ZeroWireRecord<TZOR8ArrayChannelRunConfigData>();
}
}  // namespace

// pMakeChannelLimitData takes each channel's alarm switch and limits from the run config and
// converts them from its SourUnitClass to its DestUnitClass. It keeps the caller's DefIsValid and
// SensorTypeID.
TEST(SensorChannelLimits, ConvertedIntoTheDisplayUnit) {
    TZOR8ArrayChannelRunConfigData cfg = ZeroChannels();
    for (size_t i = 0; i < cfg.size(); ++i) {
        // Channel 3 alone is marked undefined.
        cfg[i].DefIsValid = i != 3;
        cfg[i].IsEnableAlarm = 1;
        cfg[i].AlarmUpperLimit = 10.0f;
        cfg[i].AlarmLowerLimit = -10.0f;
        cfg[i].SensorUpperLimit = 20.0f;
        cfg[i].SensorLowerLimit = -20.0f;
    }
    TZOR8ArrayChannelLimitData lim{};
    for (auto& l : lim) {
        l.DefIsValid = 7;  // the caller's
        l.SensorTypeID = 9;
        l.SourUnitClass = 10;
        l.DestUnitClass = 10;
    }
    lim[1].DestUnitClass = 11;                           // kW/m2 -> BTU/ft2h
    lim[2].SourUnitClass = 2, lim[2].DestUnitClass = 3;  // degree C -> F
    lim[4].SourUnitClass = 1;                            // mV -> kW/m2 does not convert
    lim[4].AlarmUpperLimit = 55.0f;
    pMakeChannelLimitData(cfg, lim);

    EXPECT_EQ(lim[0].IsEnableAlarm, 1);
    EXPECT_EQ(Copy(lim[0].SensorUpperLimit), 20.0f);
    EXPECT_EQ(Copy(lim[0].AlarmLowerLimit), -10.0f);
    // 10 × 318.6 = 3186 and -20 × 318.6 = -6372.
    EXPECT_FLOAT_EQ(lim[1].AlarmUpperLimit, 3186.0f);
    EXPECT_FLOAT_EQ(lim[1].SensorLowerLimit, -6372.0f);
    // 10 °C is 50 °F and -20 °C is -4 °F.
    EXPECT_FLOAT_EQ(lim[2].AlarmUpperLimit, 50.0f);
    EXPECT_FLOAT_EQ(lim[2].SensorLowerLimit, -4.0f);
    EXPECT_EQ(lim[3].IsEnableAlarm, 0);              // undefined channel: no alarms
    EXPECT_EQ(Copy(lim[4].AlarmUpperLimit), 55.0f);  // kept
    // Where the conversion fails the channel's limits stay as they were: 55 set above and 0 from
    // the zero-initialised array.
    EXPECT_EQ(Copy(lim[4].SensorUpperLimit), 0.0f);
    for (const auto& l : lim) {
        EXPECT_EQ(l.DefIsValid, 7);
        EXPECT_EQ(l.SensorTypeID, 9);
    }
}

// The title needs a model name: a serial alone still gives "No Sensor", both give "name(serial)"
// and a name alone gives just the name.
TEST(SensorChannelLimits, TempletTitle) {
    TZOR8ChannelRunConfigData c = ZeroWireRecord<TZOR8ChannelRunConfigData>();
    EXPECT_EQ(fGetSensorTempletTitle(c), "No Sensor");
    std::memcpy(c.SensorSN, "1234567", 7);  // full width, no terminator
    EXPECT_EQ(fGetSensorTempletTitle(c), "No Sensor");
    std::memcpy(c.SensorModuleName, "KPLK-20", 7);
    EXPECT_EQ(fGetSensorTempletTitle(c), "KPLK-20(1234567)");
    // A 10-byte name fills its field without a terminator and is still read in full.
    std::memcpy(c.SensorModuleName, "ABCDEFGHIJ", 10);
    std::memset(c.SensorSN, 0, 7);
    EXPECT_EQ(fGetSensorTempletTitle(c), "ABCDEFGHIJ");
}

TEST(SensorTables, ExtFuncDefaults) {
    TExtFuncConfigData d;
    // Filling with 0xAB first means each expected value, reserved bytes included, must have been
    // written by pInitExtFuncConfigData rather than left over from the buffer.
    std::memset(static_cast<void*>(&d), 0xAB, sizeof d);
    pInitExtFuncConfigData(d);
    EXPECT_EQ(d.ManualStopMode.MeasureTypeID, 2);
    EXPECT_EQ(Copy(d.ManualStopMode.DelaySeconds), 30.0f);
    EXPECT_EQ(d.ManualStopMode.StopInTimeIsValid, 1);
    EXPECT_EQ(d.ManualStopMode.Reversed[6], 0);
    EXPECT_EQ(d.TriggerDataNumber, 1);
    // Every trigger entry in the array gets the same defaults.
    for (const TTriggerModeData& t : d.TriggerModeData) {
        EXPECT_EQ(t.ExeFunctionID, 4);
        EXPECT_EQ(t.DefIsValid, 0);
        EXPECT_EQ(t.ChannelID, 1);
        EXPECT_EQ(t.TriggerModeID, 3);
        EXPECT_EQ(t.TriggerTypeID, 2);
        EXPECT_EQ(t.TriggerStopMode, 1);
        EXPECT_EQ(Copy(t.DelaySeconds), 100.0f);
        EXPECT_EQ(Copy(t.SensorUpperLimit), 1000.0f);
        EXPECT_EQ(Copy(t.SensorLowerLimit), -1000.0f);
        EXPECT_EQ(t.TimerStopMode, 2);
        EXPECT_EQ(t.Reversed3[9], 0);
    }
}

// The getter walks only the first SensorTypeNum entries and stops at the first match; a failed get
// leaves the output alone.
TEST(SensorTables, SensorTypeDefaultUnitClass) {
    TSensorTypeSumData t = ZeroWireRecord<TSensorTypeSumData>();
    t.SensorTypeNum = 3;
    t.SensorTypeData[0] = {2, 11, {}, {}};
    t.SensorTypeData[1] = {3, 3, {}, {}};
    t.SensorTypeData[2] = {2, 12, {}, {}};  // a later duplicate is never found
    t.SensorTypeData[3] = {4, 2, {}, {}};   // beyond the count
    uint8_t cls = 99;
    EXPECT_TRUE(fGetSensorTypeDefaultUnitClass(t, 2, cls));
    EXPECT_EQ(cls, 11);
    cls = 99;
    EXPECT_FALSE(fGetSensorTypeDefaultUnitClass(t, 4, cls));
    EXPECT_EQ(cls, 99);
    // The setter changes the entry with ID 3 and returns true; ID 4 lies beyond the count, so that
    // set fails and entry 3 keeps class 2.
    EXPECT_TRUE(fSetSensorTypeDefaultUnitClass(t, 3, 2));
    EXPECT_EQ(t.SensorTypeData[1].DefaultUnitClass, 2);
    EXPECT_FALSE(fSetSensorTypeDefaultUnitClass(t, 4, 3));
    EXPECT_EQ(t.SensorTypeData[3].DefaultUnitClass, 2);

    // A count from the meter beyond the table's 50 entries is bounded.
    t.SensorTypeNum = 60000;
    // Entry 49 is the last of the 50 and is still searched with the oversized count, while ID 8,
    // present nowhere, is not found.
    t.SensorTypeData[49] = {7, 13, {}, {}};
    EXPECT_TRUE(fGetSensorTypeDefaultUnitClass(t, 7, cls));
    EXPECT_EQ(cls, 13);
    EXPECT_FALSE(fGetSensorTypeDefaultUnitClass(t, 8, cls));
}

namespace {

// Every slot gets ID i + 1 and model 500 + i whatever the count, so entries past the valid count
// hold recognisable data too.
TZOR8ArraySensorTempletSumData NumberedTemplets(uint16_t ACount) {
    auto t = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    t.ValidTempletNum = ACount;
    for (size_t i = 0; i < t.TempletData.size(); ++i) {
        t.TempletData[i].SensorTempletID = static_cast<uint8_t>(i + 1);
        t.TempletData[i].SensorModelID = static_cast<uint16_t>(500 + i);
    }
    return t;
}

// Only ChangedType and the new templet's ID and model are set; the rest of newData keeps its
// default.
TZOR8SensorTempletChangedData Change(int32_t AType, uint8_t AId, uint16_t AModel) {
    TZOR8SensorTempletChangedData c;
    c.ChangedType = AType;
    c.newData.SensorTempletID = AId;
    c.newData.SensorModelID = AModel;
    return c;
}

}  // namespace

// Change type 1 appends the new templet at index ValidTempletNum, type 2 overwrites the valid
// templet with the given ID, type 3 drops the last one, and 0 and 4 are refused. Twenty templets
// leave room for one more, which lands at index 20.
TEST(SensorTemplets, ModifyTempletCopies) {
    auto t = NumberedTemplets(20);
    EXPECT_TRUE(fModifySensorTempletSum(t, Change(1, 21, 900)));
    EXPECT_EQ(Copy(t.ValidTempletNum), 21);
    EXPECT_EQ(Copy(t.TempletData[20].SensorModelID), 900);
    // Full: no room for another.
    const QByteArray full = WireRecordToBytes(t);
    // With 21 the table is full, and the refused append leaves every byte as it was.
    EXPECT_FALSE(fModifySensorTempletSum(t, Change(1, 22, 901)));
    EXPECT_EQ(WireRecordToBytes(t), full);

    // A full table still takes modifications of its valid templets.
    EXPECT_TRUE(fModifySensorTempletSum(t, Change(2, 21, 777)));
    EXPECT_EQ(Copy(t.TempletData[20].SensorModelID), 777);
    // ID 1 addresses the first slot.
    EXPECT_TRUE(fModifySensorTempletSum(t, Change(2, 1, 778)));
    EXPECT_EQ(Copy(t.TempletData[0].SensorModelID), 778);
    EXPECT_EQ(Copy(t.ValidTempletNum), 21);

    // IDs outside the valid ones change nothing.
    auto small = NumberedTemplets(3);
    const QByteArray before = WireRecordToBytes(small);
    // Valid IDs run from 1 to the count; 0, IDs past the count and 255 are refused without
    // touching the record.
    for (uint8_t id : {0, 4, 21, 22, 255})
        EXPECT_FALSE(fModifySensorTempletSum(small, Change(2, id, 1))) << int(id);
    EXPECT_FALSE(fModifySensorTempletSum(small, Change(0, 1, 1)));
    EXPECT_FALSE(fModifySensorTempletSum(small, Change(4, 1, 1)));
    EXPECT_EQ(WireRecordToBytes(small), before);

    // A count from outside beyond the room indexes nothing beyond the table.
    auto wild = NumberedTemplets(300);
    // A count of 300 acts as 21: appends are refused, ID 21 is still editable and ID 22 is not.
    EXPECT_FALSE(fModifySensorTempletSum(wild, Change(1, 22, 1)));
    EXPECT_TRUE(fModifySensorTempletSum(wild, Change(2, 21, 1)));
    EXPECT_FALSE(fModifySensorTempletSum(wild, Change(2, 22, 1)));

    // Deletion removes the last templet while at least two are valid.
    EXPECT_TRUE(fModifySensorTempletSum(small, Change(3, 0, 0)));
    EXPECT_EQ(Copy(small.ValidTempletNum), 2);
    EXPECT_TRUE(fModifySensorTempletSum(small, Change(3, 0, 0)));
    // With one valid templet left, deletion is refused and the count stays at 1.
    EXPECT_FALSE(fModifySensorTempletSum(small, Change(3, 0, 0)));
    EXPECT_EQ(Copy(small.ValidTempletNum), 1);
}

TEST(SensorTemplets, ModelLookup) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    lib.ModelLibNum = 2;
    lib.SensorModelData[0].ModelID = 200;
    lib.SensorModelData[1].ModelID = 301;
    lib.SensorModelData[1].SensorTypeID = 3;
    lib.SensorModelData[2].ModelID = 302;
    auto m = ZeroWireRecord<TSensorModelLibData>();
    EXPECT_TRUE(fGetSensorModelLibData(301, lib, m));
    EXPECT_EQ(m.SensorTypeID, 3);
    EXPECT_FALSE(fGetSensorModelLibData(302, lib, m));
    EXPECT_EQ(Copy(m.ModelID), 301);
}

// For sensor type 2 with destination class 10, pMakeRealDataForShow fills the text, short unit
// name, flag tag and name and unit ID. Over range, non-finite values and sensor type 0 give "-",
// an empty short name and keep the earlier SensorUnitID 77. The tag is 5 (OO) for over range and 0
// for non-finite input, and IsValid and fConvertValue are left as set.
TEST_F(SensorFormat, ChannelShowData) {
    TZOR8ChannelLimitData lim;
    lim.DestUnitClass = 10;
    lim.IsEnableAlarm = 1;
    lim.AlarmUpperLimit = 100;
    lim.AlarmLowerLimit = -100;
    lim.SensorUpperLimit = 200;
    lim.SensorLowerLimit = -200;
    struct Case {
        uint8_t type;
        float value;
        const char* text;
        const char* unit;
        uint16_t tag;
        const char* flag;
        uint16_t unitId;
    } cases[] = {
        {2, 0.5f, "500.0000", "-", 0, "", 21},
        {2, 150.0f, "150.0000", "k", 1, "AH", 22},
        {2, -250.0f, "-250.000", "k", 4, "OL", 22},
        {2, 2500.0f, "2.5000", "M", 3, "OH", 23},
        {2, 2e6f, "-", "", 5, "OO", 77},
        {2, kNaN, "-", "", 0, "", 77},
        {2, -kInf, "-", "", 0, "", 77},
        {0, 12.0f, "-", "", 0, "", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.value);
        TZOR8RealDataForShow s;
        s.IsValid = true;
        // Preset fields hold sentinel values so each expectation shows whether the function wrote
        // that field.
        s.fConvertValue = 3.5f;
        s.SensorUnitID = 77;
        s.OverflowTag = 9;
        s.FlagStrValue = "x";
        s.shortUnitName = "x";
        pMakeRealDataForShow(c.type, lim, c.value, s);
        EXPECT_EQ(s.SensorStrValue, c.text);
        EXPECT_EQ(s.shortUnitName, c.unit);
        EXPECT_EQ(s.OverflowTag, c.tag);
        EXPECT_EQ(s.FlagStrValue, c.flag);
        EXPECT_EQ(s.SensorUnitID, c.unitId);
        EXPECT_TRUE(s.IsValid);
        EXPECT_EQ(s.fConvertValue, 3.5f);
    }
}
