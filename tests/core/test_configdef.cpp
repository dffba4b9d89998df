/*
 * Checks the packed configuration records against the meter's byte layout, and the payloads and
 * texts built from them. The layout tests fill a record with marker bytes and check that each
 * field reads the marker at its offset, which checks offset and width together. The count tests
 * check that counts from the meter are clamped to the table sizes. The payload tests compare sent
 * bytes with the marker image, so any byte that changed shows up. The text tests run under a GBK
 * codec so that a character of two bytes can only be stored whole.
 */
#include <gtest/gtest.h>

#include "configrecords_testutil.h"
#include "packed_testutil.h"
#include "uConfigDef.h"
#include "uMeterText.h"

using namespace wiretest;

// The value of a field must be the marker bytes at the field's wire offset: checks offset and
// width together.
#define EXPECT_MARK(expr, off)                                                \
    do {                                                                      \
        auto v_ = (expr);                                                     \
        uint32_t u_ = 0;                                                      \
        std::memcpy(&u_, &v_, sizeof(v_));                                    \
        EXPECT_EQ(u_, MarkerLE((off), sizeof(v_))) << #expr << " @" << (off); \
    } while (0)

namespace {

// Swaps the process-wide meter text codec for the life of a test and restores the previous one on
// destruction, so the GBK setting does not leak into later tests even when an expectation fails.
class MeterCodecGuard {
public:
    // The old codec is read in the initialiser, before the new one is set, so the destructor
    // restores the codec that was active before this guard.
    explicit MeterCodecGuard(const QByteArray& ACodec) : FOld(MeterTextCodec()) {
        SetMeterTextCodec(ACodec);
    }
    ~MeterCodecGuard() { SetMeterTextCodec(FOld); }

private:
    QByteArray FOld;
};

}  // namespace

// Eight channel records of 50 bytes sit back to back with no padding: channel 3 starts at 150 and
// channel 7 at 350, and 8 × 50 gives the 400-byte block. Floats at unaligned offsets such as 17
// and 21 show that the record is packed.
TEST(ConfigDefLayout, ChannelRunConfigFieldsSitAtTheirOffsets) {
    // Indexes 0, 3 and 7 cover the first, a middle and the last channel, so a wrong stride shows
    // up as a growing shift.
    const auto a = MarkerRecord<TZOR8ArrayChannelRunConfigData>();
    for (size_t k : {size_t(0), size_t(3), size_t(7)}) {
        const auto& c = a[k];
        const size_t b = 50 * k;
        EXPECT_MARK(c.ChannelID, b + 0);
        EXPECT_MARK(c.DefIsValid, b + 1);
        EXPECT_MARK(c.IsAutoSampleDataAverage, b + 2);
        EXPECT_MARK(c.IsEnableAlarm, b + 3);
        EXPECT_MARK(c.AlarmUpperLimit, b + 4);
        EXPECT_MARK(c.AlarmLowerLimit, b + 8);
        EXPECT_MARK(c.RangeCode, b + 12);
        EXPECT_MARK(c.SensorTypeID, b + 13);
        EXPECT_MARK(c.SensorTempletNo, b + 14);
        EXPECT_MARK(c.RelationType, b + 15);
        EXPECT_MARK(c.ChannelWorkMode, b + 16);
        EXPECT_MARK(c.SensorUpperLimit, b + 17);
        EXPECT_MARK(c.SensorLowerLimit, b + 21);
        EXPECT_MARK(c.SensorCoefficient, b + 25);
        EXPECT_MARK(c.SettingUnitClass, b + 29);
        // For arrays only the first and last element are checked: SensorSN fills bytes 30..36 and
        // SensorModelID takes the two bytes 37..38.
        EXPECT_MARK(c.SensorSN[0], b + 30);
        EXPECT_MARK(c.SensorSN[6], b + 36);
        EXPECT_MARK(c.SensorModelID, b + 37);
        EXPECT_MARK(c.SensorModuleName[0], b + 39);
        EXPECT_MARK(c.SensorModuleName[9], b + 48);
        EXPECT_MARK(c.CalParamIndex, b + 49);
    }
}

// Both tables have a 10-byte head: a 2-byte count, then 8 reserved bytes at 2..9. The entries are
// 20 bytes each from offset 10, so type entry 49 starts at 10 + 980 = 990 and ends the table at
// 1010. The unit class table holds 25 entries.
TEST(ConfigDefLayout, SensorTypeAndUnitClassTablesSitAtTheirOffsets) {
    const auto t = MarkerRecord<TSensorTypeSumData>();
    EXPECT_MARK(t.SensorTypeNum, 0);
    EXPECT_MARK(t.ReversedByte[0], 2);
    EXPECT_MARK(t.ReversedByte[7], 9);
    for (size_t k : {size_t(0), size_t(49)}) {
        const size_t b = 10 + 20 * k;
        EXPECT_MARK(t.SensorTypeData[k].ID, b);
        EXPECT_MARK(t.SensorTypeData[k].DefaultUnitClass, b + 1);
        EXPECT_MARK(t.SensorTypeData[k].TypeName[0], b + 2);
        EXPECT_MARK(t.SensorTypeData[k].TypeName[9], b + 11);
        EXPECT_MARK(t.SensorTypeData[k].ReversedChar[0], b + 12);
        EXPECT_MARK(t.SensorTypeData[k].ReversedChar[7], b + 19);
    }

    const auto u = MarkerRecord<TSensorUnitClassSumData>();
    EXPECT_MARK(u.ClassNumber, 0);
    for (size_t k : {size_t(0), size_t(24)}) {
        const size_t b = 10 + 20 * k;
        EXPECT_MARK(u.UnitClassData[k].SensorTypeID, b);
        EXPECT_MARK(u.UnitClassData[k].UnitClassID, b + 1);
        EXPECT_MARK(u.UnitClassData[k].ClassName[0], b + 2);
        EXPECT_MARK(u.UnitClassData[k].ReversedChar[7], b + 19);
    }
}

// The manual stop block fills bytes 0..19 and the trigger count is one byte at 20. Five trigger
// rows of 50 bytes follow from 21, so row 4 starts at 221 and the block ends at 271.
TEST(ConfigDefLayout, ExtFuncConfigFieldsSitAtTheirOffsets) {
    const auto e = MarkerRecord<TExtFuncConfigData>();
    const auto& m = e.ManualStopMode;
    EXPECT_MARK(m.MeasureTypeID, 0);
    EXPECT_MARK(m.DefIsValid, 1);
    EXPECT_MARK(m.StopIsValid, 2);
    EXPECT_MARK(m.StopInDelayIsValid, 3);
    EXPECT_MARK(m.DelaySeconds, 4);
    EXPECT_MARK(m.StopInTimeIsValid, 8);
    EXPECT_MARK(m.StopInTimeDef, 9);
    EXPECT_MARK(m.Reversed[0], 13);
    EXPECT_MARK(m.Reversed[6], 19);
    EXPECT_MARK(e.TriggerDataNumber, 20);
    for (size_t r : {size_t(0), size_t(4)}) {
        const auto& t = e.TriggerModeData[r];
        const size_t b = 21 + 50 * r;
        EXPECT_MARK(t.ExeFunctionID, b + 0);
        EXPECT_MARK(t.DefIsValid, b + 1);
        EXPECT_MARK(t.ChannelID, b + 2);
        EXPECT_MARK(t.Reversed[0], b + 3);
        EXPECT_MARK(t.TriggerModeID, b + 10);
        EXPECT_MARK(t.TriggerTypeID, b + 11);
        EXPECT_MARK(t.TriggerStopMode, b + 12);
        EXPECT_MARK(t.DelaySeconds, b + 13);
        EXPECT_MARK(t.Reversed2[0], b + 17);
        EXPECT_MARK(t.SensorTypeID, b + 21);
        EXPECT_MARK(t.SensorUnitClass, b + 22);
        EXPECT_MARK(t.SensorUpperLimit, b + 23);
        EXPECT_MARK(t.SensorLowerLimit, b + 27);
        EXPECT_MARK(t.StartTime, b + 31);
        EXPECT_MARK(t.TimerStopMode, b + 35);
        EXPECT_MARK(t.StopTimeStamp, b + 36);
        EXPECT_MARK(t.Reversed3[0], b + 40);
        EXPECT_MARK(t.Reversed3[9], b + 49);
    }
}

// The display block is 72 bytes: BlackLight takes 4 bytes at 4, the printer title 32 bytes at
// 8..39, and the reserved tail 32 bytes at 40..71. The sample rate is a 1-byte code followed by a
// 4-byte value, 5 bytes in all.
TEST(ConfigDefLayout, DisplayConfigAndSampleRateSitAtTheirOffsets) {
    const auto d = MarkerRecord<TMeterDisplayConfigData>();
    EXPECT_MARK(d.MeterLanguageID, 0);
    EXPECT_MARK(d.DisplayMode_Reversed, 1);
    EXPECT_MARK(d.DisplayPageNum_Reversed, 2);
    EXPECT_MARK(d.DisplayStyle_Reversed, 3);
    EXPECT_MARK(d.BlackLight, 4);
    EXPECT_MARK(d.PrinterTitle[0], 8);
    EXPECT_MARK(d.PrinterTitle[31], 39);
    EXPECT_MARK(d.Reversed[0], 40);
    EXPECT_MARK(d.Reversed[31], 71);

    const auto s = MarkerRecord<TZOR8SampleRate>();
    EXPECT_MARK(s.SampleRateCode, 0);
    EXPECT_MARK(s.SampleRateValue, 1);
}

// The sent length is the 10-byte head plus 20 bytes per entry, with the count capped at 50. For
// example, 2 gives 50 and 51 gives 1010. The overload taking a record must agree with the overload
// taking a number, and the static_asserts show the length is usable at compile time.
TEST(ConfigDefCounts, SensorTypeSetLengthByCount) {
    struct Case {
        size_t count, len;
    } cases[] = {{0, 10}, {1, 30}, {2, 50}, {49, 990}, {50, 1010}, {51, 1010}, {65535, 1010}};
    for (const auto& c : cases) {
        EXPECT_EQ(SensorTypeSetLength(c.count), c.len) << c.count;
        auto t = ZeroWireRecord<TSensorTypeSumData>();
        t.SensorTypeNum = static_cast<uint16_t>(c.count);
        EXPECT_EQ(SensorTypeSetLength(t), c.len) << c.count;
    }
    static_assert(SensorTypeSetLength(size_t(0)) == SENSOR_TABLE_HEAD_LEN);
    static_assert(ZOR8_RUN_CONFIG_SET_LEN == 400 && EXT_FUNC_CONFIG_SET_LEN == 271 &&
                  METER_DISPLAY_CONFIG_SET_LEN == 72 && ZOR8_SAMPLE_RATE_SET_LEN == 5);
}

// A count sent by the meter is capped at the size of the table it indexes. Types are capped at 50,
// unit classes at 25 and channels at 8, so 26 stays 26 types but becomes 25 classes.
TEST(ConfigDefCounts, CountsFromTheMeterAreClampedToTheRecord) {
    auto t = ZeroWireRecord<TSensorTypeSumData>();
    auto u = ZeroWireRecord<TSensorUnitClassSumData>();
    struct Case {
        uint16_t sent;
        size_t types, classes;
    } cases[] = {{0, 0, 0},    {1, 1, 1},    {25, 25, 25},    {26, 26, 25},
                 {50, 50, 25}, {51, 50, 25}, {0xFFFF, 50, 25}};
    for (const auto& c : cases) {
        t.SensorTypeNum = c.sent;
        u.ClassNumber = c.sent;
        EXPECT_EQ(ClampedSensorTypeNum(t), c.types) << c.sent;
        EXPECT_EQ(ClampedClassNumber(u), c.classes) << c.sent;
    }
    EXPECT_EQ(ClampedChannelNumber(0), 0u);
    EXPECT_EQ(ClampedChannelNumber(4), 4u);
    EXPECT_EQ(ClampedChannelNumber(8), 8u);
    EXPECT_EQ(ClampedChannelNumber(9), 8u);
    EXPECT_EQ(ClampedChannelNumber(255), 8u);
}

// The payload is the record's own image cut to 10 + 20·n bytes, with the count written
// little-endian in bytes 0..1.
TEST(ConfigDefPayload, SensorTypeSetCarriesTheStoredHeadAndTheValidEntries) {
    const QByteArray image = MarkerImage(sizeof(TSensorTypeSumData));
    for (uint16_t n : {uint16_t(0), uint16_t(1), uint16_t(50)}) {
        auto t = MarkerRecord<TSensorTypeSumData>();
        t.SensorTypeNum = n;
        const QByteArray p = MakeSensorTypeSetPayload(t);
        ASSERT_EQ(size_t(p.size()), 10 + 20 * size_t(n));
        // Starting at byte 2 keeps the reserved head bytes in the comparison, so they must be sent
        // as stored and not zeroed.
        EXPECT_EQ(p.mid(2), image.mid(2, p.size() - 2)) << n;  // reserved head bytes included
        EXPECT_EQ(uint8_t(p[0]) | uint8_t(p[1]) << 8, n);
    }
}

// A count of 300 is sent as 50 with the whole 1010-byte table. Only the payload is corrected; the
// record itself keeps 300.
TEST(ConfigDefPayload, SensorTypeSetWithAnOversizedCountSendsTheTableWithTheCountItHolds) {
    auto t = MarkerRecord<TSensorTypeSumData>();
    t.SensorTypeNum = 300;
    const QByteArray p = MakeSensorTypeSetPayload(t);
    ASSERT_EQ(p.size(), 1010);
    EXPECT_EQ(uint8_t(p[0]) | uint8_t(p[1]) << 8, 50);
    EXPECT_EQ(p.mid(2), ImageOf(t).mid(2));
    EXPECT_EQ(Copy(t.SensorTypeNum), 300) << "the stored record is not changed";
}

// Each fixed-size block is sent as its exact byte image: 400, 271, 72 and 5 bytes.
TEST(ConfigDefPayload, FixedBlocksAreSentWhole) {
    const auto ch = MarkerRecord<TZOR8ArrayChannelRunConfigData>();
    EXPECT_EQ(MakeZOR8RunConfigSetPayload(ch), MarkerImage(400));
    const auto ext = MarkerRecord<TExtFuncConfigData>();
    EXPECT_EQ(MakeExtFuncConfigSetPayload(ext), MarkerImage(271));
    const auto disp = MarkerRecord<TMeterDisplayConfigData>();
    EXPECT_EQ(MakeMeterDisplayConfigSetPayload(disp), MarkerImage(72));
    const auto rate = MarkerRecord<TZOR8SampleRate>();
    EXPECT_EQ(MakeZOR8SampleRateSetPayload(rate), MarkerImage(5));
}

// Each page may change only the bytes of the fields it edits. Every other byte, reserved ones
// included, must come back as received.
TEST(ConfigDefPayload, ReceivedImageComesBackUnchangedExceptTheEditedFields) {
    // Recording and trigger page: manual stop settings and trigger row 0 only.
    auto ext = MarkerRecord<TExtFuncConfigData>();
    ext.ManualStopMode.MeasureTypeID = MANUAL_MEASURE_TYPE_PC;
    ext.ManualStopMode.DefIsValid = 1;
    ext.ManualStopMode.DelaySeconds = 12.5f;
    ext.ManualStopMode.StopInTimeDef = 1700000000;
    auto& row = ext.TriggerModeData[TRIGGER_MODE_EDITED_ROW];
    row.ExeFunctionID = triggerexe::OverLimit;
    row.TriggerModeID = triggerwatch::Channel1And2;
    row.TriggerTypeID = triggerlimit::Either;
    row.SensorUpperLimit = 250.0f;
    row.StopTimeStamp = 0x01020304;
    // Span(0, 2) covers MeasureTypeID and DefIsValid together. The trigger spans assume the edited
    // row is row 0 at offset 21: ExeFunctionID is at 21, TriggerModeID and TriggerTypeID at
    // 31..32, SensorUpperLimit at 44..47 and StopTimeStamp at 57..60.
    EXPECT_EQ(DiffOffsets(MakeExtFuncConfigSetPayload(ext), MarkerImage(271)),
              Union({Span(0, 2), Span(4, 4), Span(9, 4), Span(21 + 0, 1), Span(21 + 10, 2),
                     Span(21 + 23, 4), Span(21 + 36, 4)}));

    // Display page: language, back-light and printer title; the carried codes stay.
    auto disp = MarkerRecord<TMeterDisplayConfigData>();
    disp.MeterLanguageID = meterlanguage::French;
    disp.BlackLight = BLACK_LIGHT_MAX;
    SetPrinterTitle(disp, "ABC");
    // All 32 title bytes differ from the marker, because writing "ABC" also clears the rest of the
    // title field.
    EXPECT_EQ(DiffOffsets(MakeMeterDisplayConfigSetPayload(disp), MarkerImage(72)),
              Union({Span(0, 1), Span(4, 4), Span(8, 32)}));

    // Channel page: serial number and model of channel 3; CalParamIndex and the rest stay.
    auto ch = MarkerRecord<TZOR8ArrayChannelRunConfigData>();
    StringToMeterText("SN1", ch[2].SensorSN);
    ch[2].SensorModelID = 200;
    // Channel 3 is index 2 and starts at 100: its serial number takes 130..136 and its model
    // 137..138. CalParamIndex at 149 must stay as received.
    EXPECT_EQ(DiffOffsets(MakeZOR8RunConfigSetPayload(ch), MarkerImage(400)),
              Union({Span(100 + 30, 7), Span(100 + 37, 2)}));
}

// SensorSN is 7 bytes with no room for a terminator. A text of exactly 7 bytes fills it and must
// not run into SensorModelID right after it.
TEST(ConfigDefText, SerialNumberOfSevenBytesHasNoTerminatorAndLeavesTheModelAlone) {
    MeterCodecGuard gbk("GBK");
    auto c = MarkerRecord<TZOR8ArrayChannelRunConfigData>()[0];
    const uint16_t model = c.SensorModelID;

    EXPECT_EQ(StringToMeterText("1234567", c.SensorSN), 7u);
    EXPECT_EQ(Copy(c.SensorModelID), model);
    EXPECT_EQ(MeterTextToString(c.SensorSN), "1234567");

    // "中" takes two bytes in GBK; at bytes 6..7 it would split, so it is left out whole.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("123456中"), c.SensorSN), 6u);
    EXPECT_EQ(c.SensorSN[6], 0);
    EXPECT_EQ(Copy(c.SensorModelID), model);
    EXPECT_EQ(MeterTextToString(c.SensorSN), "123456");

    // Here "12345" plus 2 bytes is exactly 7, so the character fits and the result is 7.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("12345中"), c.SensorSN), 7u);
    EXPECT_EQ(MeterTextToString(c.SensorSN), QString::fromUtf8("12345中"));
}

// The 32-byte title always keeps a zero terminator, so it holds at most 31 bytes of text. 29 'C'
// plus a 2-byte character make 31 and fit; 30 'D' plus one would make 32, so the character is
// dropped and 30 bytes remain. Three characters of 2 bytes give 6 bytes.
TEST(ConfigDefText, PrinterTitleKeepsItsTerminatorAndNeverSplitsACharacter) {
    MeterCodecGuard gbk("GBK");
    struct Case {
        QString text;
        QString stored;
        size_t textBytes;
    } cases[] = {
        {QString(31, 'A'), QString(31, 'A'), 31},
        {QString(40, 'B'), QString(31, 'B'), 31},
        {QString(29, 'C') + QString::fromUtf8("中"), QString(29, 'C') + QString::fromUtf8("中"),
         31},
        {QString(30, 'D') + QString::fromUtf8("中"), QString(30, 'D'), 30},
        {QString::fromUtf8("热流计"), QString::fromUtf8("热流计"), 6},
        {QString(), QString(), 0},
    };
    for (const auto& c : cases) {
        auto d = MarkerRecord<TMeterDisplayConfigData>();
        SetPrinterTitle(d, c.text);
        EXPECT_EQ(PrinterTitleToString(d), c.stored) << c.text.toStdString();
        // Every byte from the end of the text through byte 31 must be zero, including the
        // terminator.
        for (size_t i = c.textBytes; i < 32; ++i) EXPECT_EQ(d.PrinterTitle[i], 0) << i;
        EXPECT_EQ(ImageOf(d).mid(40), MarkerImage(72).mid(40)) << "reserved bytes untouched";
    }
}

// A 10-byte name with no terminator must decode to all 10 bytes and stop at the field's end, not
// run on into the 'X' in ReversedChar.
TEST(ConfigDefText, TextsFillingTheirFieldDecodeWhole) {
    MeterCodecGuard gbk("GBK");
    auto t = ZeroWireRecord<TSensorTypeSumData>();
    std::memcpy(t.SensorTypeData[0].TypeName, "HeatFlux12", 10);
    t.SensorTypeData[0].ReversedChar[0] = 'X';
    EXPECT_EQ(MeterTextToString(t.SensorTypeData[0].TypeName), "HeatFlux12");
}

// fFitMeterText cuts a text to a byte budget without a terminator and without splitting a
// character. For example, five 2-byte characters need 10 bytes; only four fit in 9, so 8 bytes are
// kept and cut is set.
TEST(ConfigDefText, ACutTextIsReportedAndKeepsWholeCharacters) {
    MeterCodecGuard gbk("GBK");
    struct Case {
        QString text;
        size_t size;
        QString kept;
        bool cut;
    } cases[] = {
        {QStringLiteral("KPLK-20"), 10, QStringLiteral("KPLK-20"), false},
        {QStringLiteral("1234567890"), 10, QStringLiteral("1234567890"), false},
        {QStringLiteral("12345678901"), 10, QStringLiteral("1234567890"), true},
        // Two bytes each in GBK: four fit into 9 bytes, the fifth would split.
        {QString::fromUtf8("热流传感器"), 9, QString::fromUtf8("热流传感"), true},
        {QString::fromUtf8("HF中文"), 7, QString::fromUtf8("HF中文"), false},
        {QString::fromUtf8("HF中文名"), 7, QString::fromUtf8("HF中文"), true},
        {QString(), 7, QString(), false},
    };
    for (const auto& c : cases) {
        // cut starts opposite to the expected value, so the test fails unless the call writes the
        // flag in both cases.
        bool cut = !c.cut;
        EXPECT_EQ(fFitMeterText(c.text, c.size, cut), c.kept) << c.text.toStdString();
        EXPECT_EQ(cut, c.cut) << c.text.toStdString();
        char sn[7];
        bool cut7 = false;
        const size_t used = StringToMeterText(c.text, sn, cut7);
        // For the 7-byte form the flag must be set exactly when the encoded text is longer than 7
        // bytes. For example, "1234567890" is cut here, though it fits the 10-byte case.
        EXPECT_EQ(cut7, EncodeMeterText(c.text).size() > 7) << c.text.toStdString();
        EXPECT_LE(used, 7u);
    }
}
