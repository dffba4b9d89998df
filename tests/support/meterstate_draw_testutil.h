/*
 * Supplies the raw bytes a meter-state generator writes into meter records, one value per field,
 * from a single seeded stream. Every draw function takes the same TDraw by reference and consumes
 * its numbers in call order, so a seed and an unchanged sequence of calls give the same bytes.
 * Each draw returns a TValue: the bytes to lay at a field's offset, plus a label for the patch
 * comment. The per-record tables of TFieldDef give each field's name, offset, size and kind, and a
 * caller chooses the draw function by that kind. Each table is a function-local static, built on
 * its first call and shared by every later call.
 */
#pragma once
// The values a meter-state generator draws (meterstate_gen_testutil.h): a seeded draw the same on
// every standard library, the edge values of each kind of field (floats a page cannot show,
// texts that end or do not end as a page expects, codes out of range) and the fields of each
// record the meter holds, with their kinds.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uSensorLibDef.h"

namespace stategen {

// ---------------------------------------------------------------------------------------------
// Drawing

class TDraw {
public:
    // The seed is scaled and offset before it reaches the engine, so seed 0 seeds it with 0x5EED.
    // The standard fixes mt19937_64's algorithm, so a given seed yields the same sequence on every
    // library.
    explicit TDraw(uint64_t ASeed) : FRng(ASeed * 0x9E3779B97F4A7C15ULL + 0x5EED) {}
    uint64_t Next() { return FRng(); }
    // 0 .. AN - 1 (std::uniform_int_distribution differs between libraries; this does not).
    size_t Below(size_t AN) { return AN ? size_t(FRng() % AN) : 0; }
    // The top 53 bits of a draw, scaled by 2^-53, give a double in [0, 1). AP of 0 or less is
    // therefore never true, and AP of 1 or more is always true. Every call consumes one number,
    // whatever the outcome.
    bool Chance(double AP) { return double(FRng() >> 11) * 0x1.0p-53 < AP; }
    template <class T>
    const T& Pick(const std::vector<T>& AFrom) {
        // Below(0) yields 0, so AFrom must hold at least one element.
        return AFrom[Below(AFrom.size())];
    }

private:
    std::mt19937_64 FRng;
};

inline QByteArray FloatBytes(float AValue) {
    // Copies the float's four bytes in host byte order, as they lie in memory.
    return QByteArray(reinterpret_cast<const char*>(&AValue), 4);
}
inline QByteArray BitsBytes(uint32_t ABits) {
    // Writes an exact bit pattern, so the sign and payload bits of NaNs reach the record exactly
    // as written in FloatEdges.
    return QByteArray(reinterpret_cast<const char*>(&ABits), 4);
}
template <class T>
QByteArray IntBytes(T AValue) {
    // Writes sizeof(T) bytes in host order: two for a uint16_t ID, four for an int32_t.
    return QByteArray(reinterpret_cast<const char*>(&AValue), sizeof AValue);
}

// Bytes is what gets written at the field's offset; What describes the draw for the state file.
struct TValue {
    QByteArray Bytes;
    std::string What;
};

// The edge values of a float field, as bits: what a float can hold that no page offers.
inline std::vector<TValue> FloatEdges() {
    // Builds a fresh 14-entry vector on each call; DrawFloat picks one entry uniformly.
    return {
        {BitsBytes(0x80000000u), "-0.0"},
        {BitsBytes(0x7FC0DEADu), "NaN with payload"},
        {BitsBytes(0x7F800001u), "signalling NaN"},
        {BitsBytes(0xFFC12345u), "negative NaN"},
        {BitsBytes(0x7F800000u), "+inf"},
        {BitsBytes(0xFF800000u), "-inf"},
        {BitsBytes(0x00000001u), "smallest denormal"},
        {BitsBytes(0x807FFFFFu), "negative denormal"},
        {FloatBytes(std::numeric_limits<float>::max()), "FLT_MAX"},
        {FloatBytes(-std::numeric_limits<float>::max()), "-FLT_MAX"},
        {FloatBytes(12.3456789f), "more decimals than shown"},
        {FloatBytes(1e-7f), "1e-7"},
        {FloatBytes(20000.0f), "20000"},
        {FloatBytes(-123456.789f), "-123456.789"},
    };
}

inline TValue OrdinaryFloat(TDraw& D) {
    static const float pool[] = {0.0f,    1.0f,     0.5f,   12.5f,   -3.25f, 100.0f,
                                 1000.0f, -1000.0f, 300.0f, -180.0f, 2.345f, 972.0f,
                                 -972.0f, 50.0f,    10.0f,  0.01f};
    // One of 16 plain values, each drawn with equal chance. The label uses QString::number, so
    // 12.5f reads "ordinary 12.5".
    const float v = pool[D.Below(std::size(pool))];
    return {FloatBytes(v), "ordinary " + QString::number(double(v)).toStdString()};
}

inline TValue DrawFloat(TDraw& D) {
    // Edge values come 60% of the time; Chance consumes a number before either branch draws again.
    return D.Chance(0.6) ? D.Pick(FloatEdges()) : OrdinaryFloat(D);
}

// A code field: one of AValid, or a value out of range.
inline TValue DrawCode(TDraw& D, const std::vector<uint8_t>& AValid) {
    // Half the draws give a valid code. The other half take a value from the out list and map any
    // value that happens to be valid to 255. Example: with AValid {0, 1, 2}, a pick of 2 becomes
    // 255, so the label still says out of range.
    if (D.Chance(0.5)) {
        const uint8_t v = D.Pick(AValid);
        return {QByteArray(1, char(v)), "code " + std::to_string(v)};
    }
    static const std::vector<uint8_t> out = {0, 2, 5, 9, 99, 127, 128, 254, 255};
    uint8_t v = D.Pick(out);
    for (uint8_t valid : AValid)
        if (v == valid) v = 255;
    return {QByteArray(1, char(v)), "out of range " + std::to_string(v)};
}

inline TValue DrawBool(TDraw& D) {
    // Besides 0 and 1, this offers values a strict Boolean check would reject: 2, 255 and a lone
    // high bit.
    static const std::vector<uint8_t> v = {0, 1, 2, 255, 0x80};
    const uint8_t b = D.Pick(v);
    return {QByteArray(1, char(b)), "Boolean " + std::to_string(b)};
}

inline TValue DrawByte(TDraw& D) {
    // Covers both ends of a byte, the signed boundary at 127/128, and 19, 20 and 21 around 20.
    static const std::vector<uint8_t> v = {0, 1, 19, 20, 21, 127, 128, 255};
    const uint8_t b = D.Pick(v);
    return {QByteArray(1, char(b)), "byte " + std::to_string(b)};
}

inline TValue DrawInt32(TDraw& D, const std::vector<int32_t>& AOrdinary) {
    static const std::vector<int32_t> edges = {
        0, -1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 10, 12};
    const bool edge = D.Chance(0.6);
    // 60% of draws come from the fixed edges, the rest from the caller's ordinary values. The
    // generator passes timestamps here for Time fields, so those are drawn as int32_t too.
    const int32_t v = edge ? D.Pick(edges) : D.Pick(AOrdinary);
    return {IntBytes(v), (edge ? "edge " : "ordinary ") + std::to_string(v)};
}

inline TValue DrawId(TDraw& D) {
    // Two bytes each; the list includes 0 and 65535 alongside neighbouring pairs.
    static const std::vector<uint16_t> v = {0, 1, 200, 201, 300, 301, 999, 1000, 1001, 65535};
    const uint16_t id = D.Pick(v);
    return {IntBytes(id), "ID " + std::to_string(id)};
}

// A meter text of AN bytes: how it ends and what it holds.
inline TValue DrawText(TDraw& D, size_t AN) {
    // 37 possible characters, all printable ASCII, none a NUL.
    const QByteArray letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
    auto ascii = [&](size_t ALen) {
        QByteArray s;
        for (size_t i = 0; i < ALen; ++i) s += letters[qsizetype(D.Below(size_t(letters.size())))];
        return s;
    };
    // "中文测试" and more in GBK, two bytes a character.
    const QByteArray gbk = QByteArray::fromHex("D6D0CEC4B2E2CAD4C3FBB3C6B1EAC7A9B2E2C1BFD2C7");
    // The field starts as AN NULs. A case that writes fewer than AN bytes therefore leaves a
    // NUL-terminated tail, and case 6 leaves the whole field zero.
    QByteArray b(qsizetype(AN), '\0');
    std::string what;
    // Cases 0 to 6 each come one time in nine. Cases 7 and 8 both fall to default, so ordinary
    // text comes two times in nine.
    switch (D.Below(9)) {
        case 0:
            b = ascii(AN);
            what = "full length, no NUL";
            break;
        case 1: {
            // n runs from 1 to AN-2, and byte n stays NUL. Bytes n+1 to AN-1 then get values from
            // 0xA0 to 0xFE. Example: AN=10 gives n from 1 to 8; with n=8, byte 8 is NUL and byte 9
            // is non-zero.
            const size_t n = 1 + D.Below(std::max<size_t>(1, AN - 2));
            b.replace(0, qsizetype(n), ascii(n));
            for (size_t i = n + 1; i < AN; ++i) b[qsizetype(i)] = char(0xA0 + D.Below(0x5F));
            what = "bytes after the NUL";
            break;
        }
        case 2: {
            // Whole characters up to the field's end, the last one cut after its first byte.
            const size_t n = AN % 2 ? AN : AN - 1;
            b.replace(0, qsizetype(n), gbk.left(qsizetype(n)));
            what = "GBK cut mid-character";
            break;
        }
        case 3: {
            // Rounding down to even keeps whole characters and leaves at least one NUL. Example:
            // AN=10 gives min(9, 22)=9, rounded to 8, so four characters followed by two NULs.
            const size_t n = std::min<size_t>(AN - 1, size_t(gbk.size())) & ~size_t(1);
            b.replace(0, qsizetype(n), gbk.left(qsizetype(n)));
            what = "GBK text";
            break;
        }
        case 4: {
            static const QByteArray bad[] = {"\xFF", "\x80", QByteArray("\x81\x7F", 2),
                                             QByteArray("\xA1\x20", 2), "\xFE\xFF"};
            const QByteArray& x = bad[D.Below(std::size(bad))];
            // The bad bytes sit between ASCII letters and are cut to AN bytes. Example: "\xFF"
            // gives "AB\xFFC", followed by NULs.
            const QByteArray text = "AB" + x + "C";
            b.replace(0, std::min(text.size(), qsizetype(AN)), text.left(qsizetype(AN)));
            what = "bytes no code page holds";
            break;
        }
        case 5:
            b = ascii(AN);
            // Full-length ASCII with no NUL, carrying 0x01 at byte 1 and 0x1F at the last byte; AN
            // must be at least 2.
            b[1] = '\x01';
            b[qsizetype(AN) - 1] = '\x1F';
            what = "control characters";
            break;
        case 6:
            what = "empty";
            break;
        default: {
            // n runs from 1 to AN-1, so at least the last byte stays NUL. Example: AN=10 gives 1
            // to 9 letters.
            const size_t n = 1 + D.Below(AN - 1);
            b.replace(0, qsizetype(n), ascii(n));
            what = "ordinary";
            break;
        }
    }
    return {b, what};
}

inline TValue DrawReserved(TDraw& D, size_t AN) {
    QByteArray b(qsizetype(AN), '\0');
    // 80% of draws fill every byte with a random value from 0 to 255; the rest keep all zeros.
    if (D.Chance(0.8))
        for (qsizetype i = 0; i < b.size(); ++i) b[i] = char(D.Below(256));
    return {b, "reserved bytes set"};
}

// ---------------------------------------------------------------------------------------------
// The fields of each record

enum class TKind { Bool, Code, Byte, Float, Text, Int32, Id, Reserved, Time, Templet };

// Name becomes the suffix of the patch's field label. Offset is counted from the record's start,
// and Size is the member's size in bytes.
struct TFieldDef {
    const char* Name;
    size_t Offset, Size;
    TKind Kind;
    std::vector<uint8_t> Valid = {};  // TKind::Code
};

// Stringifies the member name and takes its offset. sizeof does not evaluate its operand, so the
// null-pointer member access only yields the member's size. Any trailing arguments become Valid:
// RangeCode with 1 to 7 gets seven valid codes, and a field with no extras gets an empty list.
#define STATEGEN_FIELD(T, F, KIND, ...)                                   \
    TFieldDef {                                                           \
#F, offsetof(T, F), sizeof(static_cast <T*>(nullptr)->F), KIND, { \
            __VA_ARGS__                                                   \
        }                                                                 \
    }

// Order matters here. The generator pairs each Float field whose name contains "Up" with a Float
// right after it whose name contains "Low", so SensorUpperLimit must stay immediately before
// SensorLowerLimit.
inline const std::vector<TFieldDef>& ChannelDefs() {
    using T = TZOR8ChannelRunConfigData;
    using K = TKind;
    static const std::vector<TFieldDef> f = {
        STATEGEN_FIELD(T, ChannelID, K::Code, 1, 2, 3, 4, 5, 6, 7, 8),
        STATEGEN_FIELD(T, DefIsValid, K::Bool),
        STATEGEN_FIELD(T, IsAutoSampleDataAverage, K::Bool),
        STATEGEN_FIELD(T, IsEnableAlarm, K::Bool),
        STATEGEN_FIELD(T, AlarmUpperLimit, K::Float),
        STATEGEN_FIELD(T, AlarmLowerLimit, K::Float),
        STATEGEN_FIELD(T, RangeCode, K::Code, 1, 2, 3, 4, 5, 6, 7),
        STATEGEN_FIELD(T, SensorTypeID, K::Code, 0, 1, 2, 3, 4),
        STATEGEN_FIELD(T, SensorTempletNo, K::Templet),
        STATEGEN_FIELD(T, RelationType, K::Code, 0, 1, 2),
        STATEGEN_FIELD(T, ChannelWorkMode, K::Code, 0, 1, 2),
        STATEGEN_FIELD(T, SensorUpperLimit, K::Float),
        STATEGEN_FIELD(T, SensorLowerLimit, K::Float),
        STATEGEN_FIELD(T, SensorCoefficient, K::Float),
        STATEGEN_FIELD(T, SettingUnitClass, K::Code, 0, 1, 2, 3, 10, 11, 12, 13),
        STATEGEN_FIELD(T, SensorSN, K::Text),
        STATEGEN_FIELD(T, SensorModelID, K::Id),
        STATEGEN_FIELD(T, SensorModuleName, K::Text),
        STATEGEN_FIELD(T, CalParamIndex, K::Byte)};
    return f;
}

inline const std::vector<TFieldDef>& TempletDefs() {
    using T = TZOR8SensorTempletData;
    using K = TKind;
    static const std::vector<TFieldDef> f = {
        STATEGEN_FIELD(T, SensorTempletID, K::Templet),
        STATEGEN_FIELD(T, SensorTypeID, K::Code, 0, 1, 2, 3, 4),
        STATEGEN_FIELD(T, SensorModelID, K::Id),
        STATEGEN_FIELD(T, ModelName, K::Text),
        STATEGEN_FIELD(T, SensorSN, K::Text),
        STATEGEN_FIELD(T, SettingUnitClass, K::Code, 0, 1, 2, 3, 10, 11, 12, 13),
        STATEGEN_FIELD(T, SensorUpperLimit, K::Float),
        STATEGEN_FIELD(T, SensorLowerLimit, K::Float),
        STATEGEN_FIELD(T, Coefficient, K::Float),
        STATEGEN_FIELD(T, RelationType, K::Code, 0, 1, 2),
        STATEGEN_FIELD(T, RSensorTypeID, K::Code, 0, 1, 2, 3, 4),
        STATEGEN_FIELD(T, RelationSensorID, K::Id),
        STATEGEN_FIELD(T, RSettingUnitClass, K::Code, 0, 1, 2, 3, 10, 11),
        STATEGEN_FIELD(T, RSensorUpperLimit, K::Float),
        STATEGEN_FIELD(T, RSensorLowerLimit, K::Float),
        STATEGEN_FIELD(T, CalParamIndex, K::Byte),
        STATEGEN_FIELD(T, ReversedChar, K::Reserved)};
    return f;
}

inline const std::vector<TFieldDef>& ModelDefs() {
    using T = TSensorModelLibData;
    using K = TKind;
    static const std::vector<TFieldDef> f = {
        STATEGEN_FIELD(T, SensorTypeID, K::Code, 0, 1, 2, 3, 4),
        STATEGEN_FIELD(T, ModelID, K::Id),
        STATEGEN_FIELD(T, ModelName, K::Text),
        STATEGEN_FIELD(T, DefaultRangeID, K::Code, 1, 2, 3, 4, 5, 6, 7),
        STATEGEN_FIELD(T, UpperLimitValue, K::Float),
        STATEGEN_FIELD(T, LowerLimitValue, K::Float),
        STATEGEN_FIELD(T, RelationType, K::Code, 0, 1, 2),
        STATEGEN_FIELD(T, RelationSensorTypeID, K::Code, 0, 3, 4),
        STATEGEN_FIELD(T, RelationSensorID, K::Id),
        STATEGEN_FIELD(T, RUpperLimitValue, K::Float),
        STATEGEN_FIELD(T, RLowerLimitValue, K::Float),
        STATEGEN_FIELD(T, Reversed2, K::Reserved)};
    return f;
}

inline const std::vector<TFieldDef>& CalParamDefs() {
    using T = TSensorCalParam;
    using K = TKind;
    // The parameter array is split into six four-byte Float fields at v, v+4, and so on up to
    // v+20. Each coefficient is drawn on its own and labelled A to F.
    const size_t v = offsetof(T, ParamValues);
    static const std::vector<TFieldDef> f = {STATEGEN_FIELD(T, SensorModelID, K::Id),
                                             STATEGEN_FIELD(T, ParamName, K::Text),
                                             {"A", v, 4, K::Float},
                                             {"B", v + 4, 4, K::Float},
                                             {"C", v + 8, 4, K::Float},
                                             {"D", v + 12, 4, K::Float},
                                             {"E", v + 16, 4, K::Float},
                                             {"F", v + 20, 4, K::Float},
                                             STATEGEN_FIELD(T, Reversed, K::Reserved)};
    return f;
}

inline const std::vector<TFieldDef>& TypeDefs() {
    using T = TSensorTypeData;
    using K = TKind;
    static const std::vector<TFieldDef> f = {
        STATEGEN_FIELD(T, ID, K::Code, 1, 2, 3, 4),
        STATEGEN_FIELD(T, DefaultUnitClass, K::Code, 1, 2, 3, 10, 11, 12, 13),
        STATEGEN_FIELD(T, TypeName, K::Text), STATEGEN_FIELD(T, ReversedChar, K::Reserved)};
    return f;
}

inline const std::vector<TFieldDef>& DisplayDefs() {
    using T = TMeterDisplayConfigData;
    using K = TKind;
    static const std::vector<TFieldDef> f = {
        STATEGEN_FIELD(T, MeterLanguageID, K::Code, 1, 2, 3),
        STATEGEN_FIELD(T, DisplayMode_Reversed, K::Code, 1, 2, 3),
        STATEGEN_FIELD(T, DisplayPageNum_Reversed, K::Code, 0, 1, 2),
        STATEGEN_FIELD(T, DisplayStyle_Reversed, K::Code, 1, 2),
        STATEGEN_FIELD(T, BlackLight, K::Int32),
        STATEGEN_FIELD(T, PrinterTitle, K::Text),
        STATEGEN_FIELD(T, Reversed, K::Reserved)};
    return f;
}

inline const std::vector<TFieldDef>& ManualStopDefs() {
    using T = TManualStopMode;
    using K = TKind;
    static const std::vector<TFieldDef> f = {STATEGEN_FIELD(T, MeasureTypeID, K::Code, 1, 2),
                                             STATEGEN_FIELD(T, DefIsValid, K::Bool),
                                             STATEGEN_FIELD(T, StopIsValid, K::Bool),
                                             STATEGEN_FIELD(T, StopInDelayIsValid, K::Bool),
                                             STATEGEN_FIELD(T, DelaySeconds, K::Float),
                                             STATEGEN_FIELD(T, StopInTimeIsValid, K::Bool),
                                             STATEGEN_FIELD(T, StopInTimeDef, K::Time),
                                             STATEGEN_FIELD(T, Reversed, K::Reserved)};
    return f;
}

inline const std::vector<TFieldDef>& TriggerDefs() {
    using T = TTriggerModeData;
    using K = TKind;
    static const std::vector<TFieldDef> f = {
        STATEGEN_FIELD(T, ExeFunctionID, K::Code, 2, 4),
        STATEGEN_FIELD(T, DefIsValid, K::Bool),
        STATEGEN_FIELD(T, ChannelID, K::Code, 0, 1, 2),
        STATEGEN_FIELD(T, Reversed, K::Reserved),
        STATEGEN_FIELD(T, TriggerModeID, K::Code, 0, 1, 2, 3, 4),
        STATEGEN_FIELD(T, TriggerTypeID, K::Code, 1, 2, 3),
        STATEGEN_FIELD(T, TriggerStopMode, K::Code, 1),
        STATEGEN_FIELD(T, DelaySeconds, K::Float),
        STATEGEN_FIELD(T, Reversed2, K::Reserved),
        STATEGEN_FIELD(T, SensorTypeID, K::Code, 0, 1, 2, 3, 4),
        STATEGEN_FIELD(T, SensorUnitClass, K::Code, 0, 1, 2, 3, 10, 11, 12, 13),
        STATEGEN_FIELD(T, SensorUpperLimit, K::Float),
        STATEGEN_FIELD(T, SensorLowerLimit, K::Float),
        STATEGEN_FIELD(T, StartTime, K::Time),
        STATEGEN_FIELD(T, TimerStopMode, K::Code, 2),
        STATEGEN_FIELD(T, StopTimeStamp, K::Time),
        STATEGEN_FIELD(T, Reversed3, K::Reserved)};
    return f;
}

#undef STATEGEN_FIELD

}  // namespace stategen
