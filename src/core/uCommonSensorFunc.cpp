/*
 * Holds the unit, unit-class, overflow and auto-range tables, and turns meter float values into
 * display text with a unit and alarm or limit flags. pMakeRealDataForShow calls
 * fFormatChannelValue, which uses LimitOverflow for the flags and fFormatAutoUnitValue for the
 * text. fFormatAutoUnitValue picks a unit row through fFindAutoUnit, then writes the digits
 * through SetText and FormatFixed. The only shared state is the cached decimal separator: it is
 * read from the default QLocale on first use and re-read only when pRefreshDecimalSeparator is
 * called. The remaining functions build limits, default configurations and templet-table edits
 * from the meter's record types.
 */
#include "uCommonSensorFunc.h"

#include <QLocale>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "uMeterText.h"

// ---- Tables ----

#define L(s) QStringLiteral(s)
// clang-format off
const std::array<TUnitLabelData, 16> cUnitLabelData = {{
    {0,  0,  {},           {},     {},              {},             {}},
    {10, 21, L("W/M"),     L("2"), {},              L("W/m2"),      L("-")},
    {10, 22, L("KW/M"),    L("2"), {},              L("kW/m2"),     L("k")},
    {10, 23, L("MW/M"),    L("2"), {},              L("MW/m2"),     L("M")},
    {10, 20, L("mW/M"),    L("2"), {},              L("mW/m2"),     L("m")},
    {11, 30, L("BTU/ft"),  L("2"), L(u"\u2022h"),   L("BTU/ft2h"),  L("h")},
    {11, 31, L("BTU/ft"),  L("2"), L(u"\u2022s"),   L("BTU/ft2s"),  L("s")},
    {12, 40, L("kCal/m"),  L("2"), L(u"\u2022h"),   L("kCal/m2h"),  L("m2")},
    {12, 41, L("kCal/cm"), L("2"), L(u"\u2022h"),   L("kCal/cm2h"), L("cm2")},
    {13, 50, L("GLQ"),     {},     {},              L("GLQ"),       L("-")},
    {13, 51, L("kGLQ"),    {},     {},              L("kGLQ"),      L("k")},
    {13, 52, L("MGLQ"),    {},     {},              L("MGLQ"),      L("M")},
    {1,  2,  L("V"),       {},     {},              L("V"),         L("V")},
    {1,  1,  L("mV"),      {},     {},              L("mV"),        L("mV")},
    {2,  10, L(u"\u2103"), {},     {},              L(u"\u2103"),   L(u"\u2103")},
    {3,  11, L(u"\u2109"), {},     {},              L(u"\u2109"),   L(u"\u2109")},
}};

// One label row per unit class, matched on its first field by fFindUnitClassLabelData; the row
// with class 0 has empty labels.
const std::array<TUnitClassLabelData, 8> cUnitClassLabelData = {{
    {0,  {},           {},     {},            {}},
    {1,  L("mV"),      {},     {},            L("mV")},
    {10, L("kW/M"),    L("2"), {},            L("kW/m2")},
    {11, L("BTU/ft"),  L("2"), L(u"\u2022h"), L("BTU/ft2h")},
    {12, L("kCal/m"),  L("2"), L(u"\u2022h"), L("kCal/m2h")},
    {13, L("GLQ"),     {},     {},            L("GLQ")},
    {2,  L(u"\u2103"), {},     {},            L(u"\u2103")},
    {3,  L(u"\u2109"), {},     {},            L(u"\u2109")},
}};

const TUnitClassLabelData cUnitCoefficientLabelData =
    {1, L("uV/(W/m"), L("2"), L(")"), L("uV/(W/m2)")};

// fGetOverFlowName searches this table by flag, so flag 0 (no overflow) gives an empty name and an
// unknown flag also gives an empty name.
const std::array<TOverFlowData, 6> cOverFlowData = {{
    {0, {}}, {1, L("AH")}, {2, L("AL")}, {3, L("OH")}, {4, L("OL")}, {5, L("OO")},
}};

// Rows read as class, upper bound, lower bound, factor, unit type, and a row is chosen when lower
// <= |value| < upper. For example, class 10 with 2500 matches the first row, so the value is shown
// as 2.5 in type 23 (short name "M"). A value of 0 falls in the last class-10 row (type 20, factor
// 1000000).
const std::array<TUnitRangeData, 11> cHeatFluxUnitRangeData = {{
    {10, 1000000.0f,    1000.0f,    0.001f,    23},
    {10, 1000.0f,       1.0f,       1.0f,      22},
    {10, 1.0f,          0.001f,     1000.0f,   21},
    {10, 0.001f,        0.0f,       1000000.0f, 20},
    {11, 1000000.0f,    10000.0f,   0.000278f, 31},
    {11, 10000.0f,      0.0f,       1.0f,      30},
    {12, 100000000.0f,  10000.0f,   0.0001f,   41},
    {12, 10000.0f,      0.0f,       1.0f,      40},
    {13, 1000000000.0f, 1000000.0f, 0.000001f, 52},
    {13, 1000000.0f,    1000.0f,    0.001f,    51},
    {13, 1000.0f,       0.0f,       1.0f,      50},
}};

// Below 1000 the value stays in type 1 (mV); from 1000 up to the 1080 limit it is shown in type 2
// (V) at 0.001, so 1050 becomes 1.05.
const std::array<TUnitRangeData, 2> cVoltageUnitRangeData = {{
    {1, 1080.0f, 1000.0f, 0.001f, 2},
    {1, 1000.0f, 0.0f,    1.0f,   1},
}};

// clang-format on
#undef L

// ---- Labels and names ----

const TUnitLabelData* fFindUnitLabelData(uint16_t AUnitTypeID) {
    // The first row whose type matches is returned. ID 0 matches the blank first row, so it gives
    // labels that are empty rather than nullptr.
    for (const TUnitLabelData& d : cUnitLabelData)
        if (d.UnitTypeID == AUnitTypeID) return &d;
    return nullptr;
}

const TUnitClassLabelData* fFindUnitClassLabelData(uint8_t AUnitClass) {
    for (const TUnitClassLabelData& d : cUnitClassLabelData)
        if (d.UnitClassID == AUnitClass) return &d;
    return nullptr;
}

// Both outputs are cleared first, so an unknown type leaves them empty as well as returning false.
bool fGetUnitNameByTypeID(uint16_t AUnitTypeID, QString& AUnitName, QString& AShortUnitName) {
    AUnitName.clear();
    AShortUnitName.clear();
    const TUnitLabelData* d = fFindUnitLabelData(AUnitTypeID);
    if (!d) return false;
    AUnitName = d->UnitName;
    AShortUnitName = d->ShortUnitName;
    return true;
}

// The match is an exact, case-sensitive comparison on the long name. An empty name matches the
// blank first row and returns true with class 0 and type 0.
bool fGetUnitIDByName(const QString& AUnitName, uint8_t& AUnitClass, uint16_t& AUnitTypeID) {
    AUnitClass = 0;
    AUnitTypeID = 0;
    for (const TUnitLabelData& d : cUnitLabelData) {
        if (d.UnitName == AUnitName) {
            AUnitClass = d.UnitClassID;
            AUnitTypeID = d.UnitTypeID;
            return true;
        }
    }
    return false;
}

QString fGetUnitClassName(uint8_t AUnitClass) {
    const TUnitClassLabelData* d = fFindUnitClassLabelData(AUnitClass);
    return d ? d->UnitName : QString();
}

QString fGetOverFlowName(uint16_t AFlag) {
    for (const TOverFlowData& d : cOverFlowData)
        if (d.nFlag == AFlag) return d.sName;
    return QString();
}

// ---- Number texts ----

namespace {

// 0 = not read yet.
std::atomic<char16_t> gDecimalSeparator{0};

// Reads the locale only on first use. After a locale change, pRefreshDecimalSeparator must be
// called, or texts keep the old separator.
char16_t DecimalSeparator() {
    char16_t c = gDecimalSeparator.load(std::memory_order_relaxed);
    if (c == 0) {
        pRefreshDecimalSeparator();
        c = gDecimalSeparator.load(std::memory_order_relaxed);
    }
    return c;
}

// The index is the number of decimals. fFormatSingle clamps the decimals to 0..7, so each lookup
// in FormatFixed stays inside these tables.
constexpr double kPow10[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6, 1e7};
constexpr uint64_t kPow10U[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Longest text: sign, 39 integer digits of FLT_MAX, separator, 7 decimals.
constexpr int kMaxText = 56;

// Writes a finite value into ABuf; returns the length.
int FormatFixed(char16_t* ABuf, float AValue, int AMinDec, int AMaxDec, char16_t ASep) {
    // A float has a 24-bit significand and 10^7 needs 17 bits beyond its power of two, so the
    // scaled value is exact in a double and the rounding below is exact too.
    const double scaled = static_cast<double>(AValue) * kPow10[AMaxDec];
    // Rounding is done on the scaled whole number, so 1.25 with one decimal gives 12.5, which
    // rounds to 13 and is written as "1.3".
    const double rounded = std::round(scaled);  // half away from zero, like the original display
    char digits[48];
    char* end;
    int frac = 0;  // decimals written into digits[]
    const bool negative = rounded < 0.0;
    // Below 1e15 the rounded value fits a uint64_t and is split into an integer part and a
    // fraction by dividing by 10^AMaxDec.
    if (std::fabs(rounded) < 1e15) {
        const uint64_t u = static_cast<uint64_t>(std::fabs(rounded));
        const uint64_t ip = u / kPow10U[AMaxDec];
        uint64_t fp = u % kPow10U[AMaxDec];
        end = std::to_chars(digits, digits + sizeof digits, ip).ptr;
        frac = AMaxDec;
        // Trailing zero decimals are dropped, but never below AMinDec. For 2.5 with 0..4 decimals:
        // u=25000, ip=2, fp=5000, which trims to fp=5, frac=1, giving "2.5".
        while (frac > AMinDec && fp % 10 == 0) {
            fp /= 10;
            --frac;
        }
        // The decimals are filled from right to left so that leading zeros survive: fp=5 with
        // frac=3 gives "005".
        for (int i = frac - 1; i >= 0; --i) {
            end[i] = static_cast<char>('0' + fp % 10);
            fp /= 10;
        }
        end += frac;
    } else {
        // Beyond 2^24 every float is a whole number: no decimals to round.
        end = std::to_chars(digits, digits + sizeof digits, std::fabs(static_cast<double>(AValue)),
                            std::chars_format::fixed, 0)
                  .ptr;
        for (int i = 0; i < AMinDec; ++i) *end++ = '0';
        frac = AMinDec;
    }
    // intLen counts only the integer digits; the sign is not part of digits[].
    const int intLen = static_cast<int>(end - digits) - frac;
    int n = 0;
    // The sign comes from the rounded value, so -0.004 at two decimals rounds to -0.0 and is
    // written "0.00" with no minus.
    if (negative) ABuf[n++] = u'-';
    for (int i = 0; i < intLen; ++i) ABuf[n++] = static_cast<char16_t>(digits[i]);
    if (frac > 0) {
        ABuf[n++] = ASep;
        for (int i = intLen; i < intLen + frac; ++i) ABuf[n++] = static_cast<char16_t>(digits[i]);
    }
    return n;
}

QString MakeText(float AValue, int AMinDec, int AMaxDec) {
    char16_t buf[kMaxText];
    const int n = FormatFixed(buf, AValue, AMinDec, AMaxDec, DecimalSeparator());
    return QString(reinterpret_cast<const QChar*>(buf), n);
}

// Writes into the caller's string, reusing its buffer when it owns one.
void SetText(QString& AText, float AValue, int AMinDec, int AMaxDec) {
    char16_t buf[kMaxText];
    const int n = FormatFixed(buf, AValue, AMinDec, AMaxDec, DecimalSeparator());
    // Resizing reuses the caller's buffer when it is large enough. After the resize, memcpy
    // overwrites every character.
    AText.resize(n);
    std::memcpy(AText.data(), buf, sizeof(char16_t) * static_cast<size_t>(n));
}

// Characters of the integer part of v written as a whole number, its minus sign included.
int IntegerPartWidth(float AValue) {
    // Example: -12.7 truncates to -12, which is three characters. Values of 1e18 or more (and NaN)
    // count as 20 characters.
    const double t = std::trunc(static_cast<double>(AValue));
    if (!(std::fabs(t) < 1e18)) return 20;
    const int64_t i = static_cast<int64_t>(t);
    char b[24];
    return static_cast<int>(std::to_chars(b, b + sizeof b, i).ptr - b);
}

}  // namespace

// An empty decimal point from the locale falls back to '.'.
void pRefreshDecimalSeparator() {
    const QString s = QLocale().decimalPoint();
    gDecimalSeparator.store(s.isEmpty() ? u'.' : s.at(0).unicode(), std::memory_order_relaxed);
}

QChar fGetDecimalSeparator() {
    return QChar(DecimalSeparator());
}

// NaN and infinity get fixed words instead of digits. The decimal bounds are then clamped, so (x,
// 5, 2) is formatted with exactly two decimals.
QString fFormatSingle(float AValue, int AMinDecimals, int AMaxDecimals) {
    if (std::isnan(AValue)) return QStringLiteral("Over");
    if (std::isinf(AValue)) return QStringLiteral("Infinite");
    const int maxDec = AMaxDecimals < 0 ? 0 : (AMaxDecimals > 7 ? 7 : AMaxDecimals);
    const int minDec = AMinDecimals < 0 ? 0 : (AMinDecimals > maxDec ? maxDec : AMinDecimals);
    return MakeText(AValue, minDec, maxDec);
}

namespace {

// The unit a value is shown in: its type and the factor to it. Temperatures keep their value and
// show at most two decimals.
struct TAutoUnit {
    uint16_t UnitTypeID = 0;
    float Coefficient = 1.0f;
    bool Temperature = false;
};

// The unit of AValue in AUnitClass; false when over range or the class has none.
bool fFindAutoUnit(uint8_t AUnitClass, float AValue, TAutoUnit& AUnit) {
    const TUnitRangeData* first = nullptr;
    const TUnitRangeData* last = nullptr;
    float limit = 0.0f;
    switch (AUnitClass) {
        case UnitClass::kWm2:
            AUnit.UnitTypeID = UnitType::kWm2;
            limit = 1000000.0f;
            break;
        case UnitClass::BTUft2h:
            limit = 1000000.0f;
            break;
        case UnitClass::kCalm2h:
            limit = 100000000.0f;
            break;
        case UnitClass::GLQ:
            limit = 1000000000.0f;
            break;
        case UnitClass::mV:
            AUnit.UnitTypeID = UnitType::mV;
            limit = 1080.0f;
            first = cVoltageUnitRangeData.data();
            last = first + cVoltageUnitRangeData.size();
            break;
        case UnitClass::DegC:
        case UnitClass::DegF:
            AUnit.UnitTypeID = AUnitClass == UnitClass::DegC ? UnitType::DegC : UnitType::DegF;
            AUnit.Temperature = true;
            // Temperatures skip both the limit and the range table: any finite value is accepted
            // with factor 1.
            return std::isfinite(AValue);
        default:
            return false;
    }
    // The heat-flux classes share one table, and rows of other classes are skipped in the loop.
    if (!first) {
        first = cHeatFluxUnitRangeData.data();
        last = first + cHeatFluxUnitRangeData.size();
    }
    const float mag = std::fabs(AValue);
    // A NaN fails every comparison below and ends over range.
    if (!(mag < limit)) return false;
    for (const TUnitRangeData* r = first; r != last; ++r) {
        if (r->UnitClassID != AUnitClass) continue;
        if (r->LowValue <= mag && mag < r->HighValue) {
            AUnit.UnitTypeID = r->UnitTypeID;
            AUnit.Coefficient = r->Coefficient;
            return true;
        }
    }
    return false;
}

}  // namespace

// The return value is inverted: true means over range or no unit, with AText left untouched; false
// means AText was written. AUnitTypeID goes in as the fallback type and comes out as the chosen
// one in both cases.
bool fFormatAutoUnitValue(uint8_t AUnitClass, QString& AText, uint16_t& AUnitTypeID, float AValue) {
    TAutoUnit unit;
    unit.UnitTypeID = AUnitTypeID;
    const bool found = fFindAutoUnit(AUnitClass, AValue, unit);
    AUnitTypeID = unit.UnitTypeID;
    if (!found) return true;
    if (unit.Temperature) {
        // Temperatures take 0 to 2 decimals, so 21.5 shows "21.5" and 20 shows "20".
        SetText(AText, AValue, 0, 2);
        return false;
    }
    const float shown = AValue * unit.Coefficient;
    const int n = IntegerPartWidth(shown);
    // Decimals depend on the integer width, sign included: widths 1..3 get 4, widths 4..6 get 7-n,
    // and 7 or more get 0. So 2.5 shows "2.5000" and -1234.5 (width 5) shows "-1234.50".
    const int dec = n >= 3 ? (n >= 7 ? 0 : 7 - n) : 4;
    SetText(AText, shown, dec, dec);
    return false;
}

namespace {

// The alarm and sensor-limit flags of a finite value.
uint16_t LimitOverflow(const TZOR8ChannelLimitData& ALimit, float AValue) {
    // The sensor limits are checked after the alarm limits and override them. The alarm upper
    // bound is inclusive while the sensor upper bound is exclusive. With alarm 90 and sensor 100,
    // a value of 95 gives AlarmHigh and 105 gives SensorHigh.
    uint16_t overflow = OverFlow::None;
    if (ALimit.IsEnableAlarm) {
        if (AValue >= ALimit.AlarmUpperLimit)
            overflow = OverFlow::AlarmHigh;
        else if (AValue < ALimit.AlarmLowerLimit)
            overflow = OverFlow::AlarmLow;
    }
    if (AValue > ALimit.SensorUpperLimit)
        overflow = OverFlow::SensorHigh;
    else if (AValue < ALimit.SensorLowerLimit)
        overflow = OverFlow::SensorLow;
    return overflow;
}

}  // namespace

// Returns true when the text is a placeholder word. NaN and infinity keep the None flag, but an
// over-range value replaces any limit flag with OutOfRange.
bool fFormatChannelValue(uint8_t AUnitClass, const TZOR8ChannelLimitData& ALimit, QString& AText,
                         uint16_t& AOverflow, uint16_t& AUnitTypeID, float AValue) {
    AOverflow = OverFlow::None;
    if (std::isnan(AValue)) {
        AText = QStringLiteral("Over");
        return true;
    }
    if (std::isinf(AValue)) {
        AText = QStringLiteral("Infinite");
        return true;
    }
    AOverflow = LimitOverflow(ALimit, AValue);
    if (fFormatAutoUnitValue(AUnitClass, AText, AUnitTypeID, AValue)) {
        AOverflow = OverFlow::OutOfRange;
        AText = QStringLiteral("Over");
        return true;
    }
    return false;
}

// Gives the same flag as fFormatChannelValue without building any text; non-finite values give
// None here too.
uint16_t fChannelOverflow(uint8_t AUnitClass, const TZOR8ChannelLimitData& ALimit, float AValue) {
    if (!std::isfinite(AValue)) return OverFlow::None;
    TAutoUnit unit;
    if (!fFindAutoUnit(AUnitClass, AValue, unit)) return OverFlow::OutOfRange;
    return LimitOverflow(ALimit, AValue);
}

// A channel with sensor type 0 shows "-" with no unit and no flag. Otherwise the value is
// formatted in the limit's destination class.
void pMakeRealDataForShow(uint8_t ASensorTypeID, const TZOR8ChannelLimitData& ALimit, float AValue,
                          TZOR8RealDataForShow& AShow) {
    if (ASensorTypeID == 0) {
        AShow.SensorStrValue = QStringLiteral("-");
        AShow.shortUnitName.clear();
        AShow.OverflowTag = OverFlow::None;
        AShow.FlagStrValue.clear();
        return;
    }
    uint16_t flag = 0;
    uint16_t type = AShow.SensorUnitID;
    // On failure, SensorUnitID keeps its old value and only the text, unit name and flag are
    // reset.
    if (fFormatChannelValue(ALimit.DestUnitClass, ALimit, AShow.SensorStrValue, flag, type,
                            AValue)) {
        AShow.SensorStrValue = QStringLiteral("-");
        AShow.shortUnitName.clear();
    } else {
        const TUnitLabelData* d = fFindUnitLabelData(type);
        AShow.shortUnitName = d ? d->ShortUnitName : QString();
        AShow.SensorUnitID = type;
    }
    AShow.OverflowTag = flag;
    AShow.FlagStrValue = fGetOverFlowName(flag);
}

// Processes only as many channels as both arrays hold. SourUnitClass and DestUnitClass are read
// from ALimits itself, so they must already be set before the limits are copied or converted.
void pMakeChannelLimitData(const TZOR8ArrayChannelRunConfigData& AConfig,
                           TZOR8ArrayChannelLimitData& ALimits) {
    for (size_t i = 0; i < ALimits.size() && i < AConfig.size(); ++i) {
        const TZOR8ChannelRunConfigData& c = AConfig[i];
        TZOR8ChannelLimitData& l = ALimits[i];
        // Alarms stay disabled unless the configuration row is marked valid.
        l.IsEnableAlarm = c.DefIsValid ? c.IsEnableAlarm : 0;
        const float from[4] = {c.AlarmUpperLimit, c.AlarmLowerLimit, c.SensorUpperLimit,
                               c.SensorLowerLimit};
        float* to[4] = {&l.AlarmUpperLimit, &l.AlarmLowerLimit, &l.SensorUpperLimit,
                        &l.SensorLowerLimit};
        for (int k = 0; k < 4; ++k) {
            if (l.SourUnitClass == l.DestUnitClass)
                *to[k] = from[k];
            else
                fConvertUnitValue(l.SourUnitClass, l.DestUnitClass, *to[k], from[k]);
        }
    }
}

// Gives "model(sn)", just the model when there is no serial number, or "No Sensor" when there is
// no model.
QString fGetSensorTempletTitle(const TZOR8ChannelRunConfigData& AConfig) {
    const QString model = MeterTextToString(AConfig.SensorModuleName);
    if (model.isEmpty()) return QStringLiteral("No Sensor");
    const QString sn = MeterTextToString(AConfig.SensorSN);
    return sn.isEmpty() ? model : model + u'(' + sn + u')';
}

// ---- Limits and defaults ----

float fGetDefaultAlarmUpper(float ASensorUpper, float /*ASensorLower*/) {
    // Moves the limit 10% of its size into the range: 100 gives 90, and -50 gives -55. A limit of
    // 0 stays at 0.
    return ASensorUpper >= 0.0f ? ASensorUpper * 0.9f : ASensorUpper * 1.1f;
}

float fGetDefaultAlarmLower(float /*ASensorUpper*/, float ASensorLower) {
    // Moves the lower limit upward by 10% of its size: 10 gives 11, and -100 gives -90.
    return ASensorLower >= 0.0f ? ASensorLower * 1.1f : ASensorLower * 0.9f;
}

void pInitExtFuncConfigData(TExtFuncConfigData& AData) {
    // The whole record is zeroed first, so every field not set below starts at 0.
    std::memset(static_cast<void*>(&AData), 0, sizeof AData);
    TManualStopMode& m = AData.ManualStopMode;
    m.MeasureTypeID = 2;
    m.DefIsValid = 1;
    m.StopIsValid = 1;
    m.StopInDelayIsValid = 1;
    m.DelaySeconds = 30.0f;
    m.StopInTimeIsValid = 1;
    m.StopInTimeDef = 0;
    AData.TriggerDataNumber = 1;
    // Each trigger row gets the same defaults, with DefIsValid 0, so no trigger is active in a
    // fresh configuration.
    for (TTriggerModeData& t : AData.TriggerModeData) {
        t.ExeFunctionID = 4;
        t.DefIsValid = 0;
        t.ChannelID = 1;
        t.TriggerModeID = 3;
        t.TriggerTypeID = 2;
        t.TriggerStopMode = 1;
        t.DelaySeconds = 100.0f;
        t.SensorTypeID = 0;
        t.SensorUnitClass = 0;
        t.SensorUpperLimit = 1000.0f;
        t.SensorLowerLimit = -1000.0f;
        t.StartTime = 0;
        t.TimerStopMode = 2;
        t.StopTimeStamp = 0;
    }
}

// ---- Lookups in the meter's tables ----

bool fGetSensorModelLibData(uint16_t AModelID, const TSensorModelLibSumData& ALib,
                            TSensorModelLibData& AModel) {
    // Only the entries counted by ClampedModelLibNum are searched. The first row with a matching
    // ModelID is copied into AModel.
    const size_t n = ClampedModelLibNum(ALib);
    for (size_t i = 0; i < n; ++i) {
        if (ALib.SensorModelData[i].ModelID == AModelID) {
            AModel = ALib.SensorModelData[i];
            return true;
        }
    }
    return false;
}

// Added appends at index n while there is room. Modified takes the 1-based SensorTempletID, so
// with n=3 and ID 3 it writes slot 2. Deleted only lowers the count, and refuses when fewer than
// two templets remain, so at least one is always kept.
bool fModifySensorTempletSum(TZOR8ArraySensorTempletSumData& ATable,
                             const TZOR8SensorTempletChangedData& AChange) {
    const size_t n = ClampedValidTempletNum(ATable);
    switch (AChange.ChangedType) {
        case templetchange::Added:
            if (n >= SENSOR_TEMPLET_MAX_NUM) return false;
            ATable.TempletData[n] = AChange.newData;
            ATable.ValidTempletNum = static_cast<uint16_t>(n + 1);
            return true;
        case templetchange::Modified: {
            // A full table takes modifications too, or the channel pages keep stale templets.
            const size_t id = AChange.newData.SensorTempletID;
            if (id < 1 || id > n) return false;
            ATable.TempletData[id - 1] = AChange.newData;
            return true;
        }
        case templetchange::Deleted:
            if (n < 2) return false;
            ATable.ValidTempletNum = static_cast<uint16_t>(n - 1);
            return true;
        default:
            return false;
    }
}
