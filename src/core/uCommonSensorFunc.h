#pragma once
// Sensor units as shown: the unit tables and labels, the auto-ranging display of a value with its
// overflow flags, default limits and lookups in the meter's sensor tables. Conversion between unit
// classes and the limits of a sensor's range are in uUnitConvert.h, which comes with this header.

#include <QChar>
#include <QString>
#include <array>
#include <cstdint>

#include "uConfigDef.h"
#include "uSensorLibDef.h"
#include "uUnitConvert.h"

// Unit types: the display units picked by magnitude.
namespace UnitType {
inline constexpr uint16_t mV = 1;
inline constexpr uint16_t V = 2;
inline constexpr uint16_t DegC = 10;
inline constexpr uint16_t DegF = 11;
inline constexpr uint16_t mWm2 = 20;
inline constexpr uint16_t Wm2 = 21;
inline constexpr uint16_t kWm2 = 22;
inline constexpr uint16_t MWm2 = 23;
inline constexpr uint16_t BTUft2h = 30;
inline constexpr uint16_t BTUft2s = 31;
inline constexpr uint16_t kCalm2h = 40;
inline constexpr uint16_t kCalcm2h = 41;
inline constexpr uint16_t GLQ = 50;
inline constexpr uint16_t kGLQ = 51;
inline constexpr uint16_t MGLQ = 52;
}  // namespace UnitType

// Overflow flags of a shown value.
namespace OverFlow {
inline constexpr uint16_t None = 0;
inline constexpr uint16_t AlarmHigh = 1;   // "AH": at or above the alarm upper limit
inline constexpr uint16_t AlarmLow = 2;    // "AL": below the alarm lower limit
inline constexpr uint16_t SensorHigh = 3;  // "OH": above the sensor's upper limit
inline constexpr uint16_t SensorLow = 4;   // "OL": below the sensor's lower limit
inline constexpr uint16_t OutOfRange = 5;  // "OO": outside the display range of the unit class
}  // namespace OverFlow

// A display unit, shown as three labels side by side: base text, a raised "2" and a suffix.
struct TUnitLabelData {
    uint8_t UnitClassID = 0;
    uint16_t UnitTypeID = 0;
    QString UnitLabel1;
    QString UnitLabel2;
    QString UnitLabel3;
    QString UnitName;
    QString ShortUnitName;
};

struct TUnitClassLabelData {
    uint8_t UnitClassID = 0;
    QString UnitLabel1;
    QString UnitLabel2;
    QString UnitLabel3;
    QString UnitName;
};

struct TOverFlowData {
    uint16_t nFlag = 0;
    QString sName;
};

// One row of the auto-ranging tables: LowValue <= |v| < HighValue shows as v * Coefficient.
struct TUnitRangeData {
    uint8_t UnitClassID;
    float HighValue;
    float LowValue;
    float Coefficient;
    uint16_t UnitTypeID;
};

extern const std::array<TUnitLabelData, 16> cUnitLabelData;
extern const std::array<TUnitClassLabelData, 8> cUnitClassLabelData;
extern const TUnitClassLabelData cUnitCoefficientLabelData;  // sensitivity of a heat-flux sensor
extern const std::array<TOverFlowData, 6> cOverFlowData;
extern const std::array<TUnitRangeData, 11> cHeatFluxUnitRangeData;
extern const std::array<TUnitRangeData, 2> cVoltageUnitRangeData;

// ---- Labels and names ----

// First row of cUnitLabelData with the unit type / class; nullptr when none.
const TUnitLabelData* fFindUnitLabelData(uint16_t AUnitTypeID);
const TUnitClassLabelData* fFindUnitClassLabelData(uint8_t AUnitClass);

bool fGetUnitNameByTypeID(uint16_t AUnitTypeID, QString& AUnitName, QString& AShortUnitName);
bool fGetUnitIDByName(const QString& AUnitName, uint8_t& AUnitClass, uint16_t& AUnitTypeID);
QString fGetUnitClassName(uint8_t AUnitClass);
QString fGetOverFlowName(uint16_t AFlag);

// The caption setters take any label type with setText(QString) (QLabel and the like), so that
// this layer needs no widgets; a null control is skipped.
namespace sensorfunc_detail {
template <class TLabel>
void SetCaptions(TLabel* A1, TLabel* A2, TLabel* A3, const QString& S1, const QString& S2,
                 const QString& S3) {
    if (A1) A1->setText(S1);
    if (A2) A2->setText(S2);
    if (A3) A3->setText(S3);
}
}  // namespace sensorfunc_detail

template <class TLabel>
void pSetUnitLabelCaption(TLabel* ALabel1, TLabel* ALabel2, TLabel* ALabel3, uint16_t AUnitTypeID) {
    if (const TUnitLabelData* d = fFindUnitLabelData(AUnitTypeID))
        sensorfunc_detail::SetCaptions(ALabel1, ALabel2, ALabel3, d->UnitLabel1, d->UnitLabel2,
                                       d->UnitLabel3);
    else
        sensorfunc_detail::SetCaptions(ALabel1, ALabel2, ALabel3, QString(), QString(), QString());
}

template <class TLabel>
bool pSetUnitClassLabelCaption(TLabel* ALabel1, TLabel* ALabel2, TLabel* ALabel3,
                               uint8_t AUnitClass) {
    const TUnitClassLabelData* d = fFindUnitClassLabelData(AUnitClass);
    if (!d) {
        sensorfunc_detail::SetCaptions(ALabel1, ALabel2, ALabel3, QString(), QString(), QString());
        return false;
    }
    sensorfunc_detail::SetCaptions(ALabel1, ALabel2, ALabel3, d->UnitLabel1, d->UnitLabel2,
                                   d->UnitLabel3);
    return true;
}

template <class TLabel>
bool pSetUnitCoefficientLabelCaption(TLabel* ALabel1, TLabel* ALabel2, TLabel* ALabel3,
                                     uint8_t AUnitClass) {
    const TUnitClassLabelData& d = cUnitCoefficientLabelData;
    if (AUnitClass != d.UnitClassID) {
        sensorfunc_detail::SetCaptions(ALabel1, ALabel2, ALabel3, QString(), QString(), QString());
        return false;
    }
    sensorfunc_detail::SetCaptions(ALabel1, ALabel2, ALabel3, d.UnitLabel1, d.UnitLabel2,
                                   d.UnitLabel3);
    return true;
}

// ---- Number texts ----

// Decimal separator of the captions: the default QLocale's, cached because the formatter runs for
// every sample. Call pRefreshDecimalSeparator after QLocale::setDefault.
void pRefreshDecimalSeparator();
QChar fGetDecimalSeparator();

// A finite value as "#0.0..0#..#": at least AMinDecimals and at most AMaxDecimals decimals (0..7),
// rounded half away from zero, ASCII digits, no grouping, the cached decimal separator, and no
// minus sign on a value that rounds to zero. A NaN gives "Over" and an infinite value "Infinite".
QString fFormatSingle(float AValue, int AMinDecimals, int AMaxDecimals);

// Auto-ranging display. Returns true when the value is over range or the class has no display
// range (or the value is not finite); AText is then left untouched. AUnitTypeID may be set first
// (22 for class 10, 1 for class 1, 10 / 11 for the temperatures) even when over range.
bool fFormatAutoUnitValue(uint8_t AUnitClass, QString& AText, uint16_t& AUnitTypeID, float AValue);

// Alarm and sensor limits of one channel in the unit in which its values are shown
// (DestUnitClass); SourUnitClass is the unit of the channel's configuration.
struct TZOR8ChannelLimitData {
    uint8_t DefIsValid = 0;
    uint8_t IsEnableAlarm = 0;
    float AlarmUpperLimit = 0.0f;
    float AlarmLowerLimit = 0.0f;
    uint8_t SensorTypeID = 0;
    float SensorUpperLimit = 0.0f;
    float SensorLowerLimit = 0.0f;
    uint8_t SourUnitClass = 0;
    uint8_t DestUnitClass = 0;
};
using TZOR8ArrayChannelLimitData = std::array<TZOR8ChannelLimitData, 8>;

// Flags and auto-ranging text of one channel value. Returns true when there is no number to show:
// a NaN ("Over") or infinite value ("Infinite", overflow 0), or a value over range (overflow 5,
// "Over"). Otherwise AOverflow is 0..4 (alarm flags, overridden by the sensor-limit flags).
bool fFormatChannelValue(uint8_t AUnitClass, const TZOR8ChannelLimitData& ALimit, QString& AText,
                         uint16_t& AOverflow, uint16_t& AUnitTypeID, float AValue);
// The flags of fFormatChannelValue alone, without the text.
uint16_t fChannelOverflow(uint8_t AUnitClass, const TZOR8ChannelLimitData& ALimit, float AValue);

// One channel of a sample converted for display. The values are taken with each sample; the
// texts are made from them when a view draws (pFormatShowTexts, uCsvShow.h).
struct TZOR8RealDataForShow {
    bool IsValid = false;
    float fConvertValue = 0.0f;
    uint8_t UnitClass = 0;  // the display unit class of fConvertValue
    QString SensorStrValue;
    QString shortUnitName;
    QString FlagStrValue;
    uint16_t OverflowTag = 0;
    uint16_t SensorUnitID = 0;
};

// One sample converted for display by the curve, digit and grid views.
struct TZOR8RealDataGroupForShow {
    uint32_t SampleIndex = 0;
    int64_t CsvTime = 0;  // of the texts below
    QString LongTimeStr;  // "YYYY-MM-DD HH:NN:SS"
    QString LineTimeStr;  // date and time on two lines (CR LF)
    bool ATIsValid = false;
    float ATValue = 0.0f;  // in ATUnitClass; a NaN when the meter sent one ("Over")
    QString ATValueStr;
    uint8_t ATUnitClass = 0;
    std::array<TZOR8RealDataForShow, 8> ShowData;
};

// Limits of the eight channels in their display unit: for each channel, with SourUnitClass and
// DestUnitClass already set by the caller, the alarm flag (only on a defined channel) and the four
// limits converted from SourUnitClass to DestUnitClass (a limit that does not convert keeps its
// previous value). DefIsValid and SensorTypeID are the caller's.
void pMakeChannelLimitData(const TZOR8ArrayChannelRunConfigData& AConfig,
                           TZOR8ArrayChannelLimitData& ALimits);

// List and chart title of a channel's sensor: "model(SN)", "model", or "No Sensor".
QString fGetSensorTempletTitle(const TZOR8ChannelRunConfigData& AConfig);

// Display texts of one defined channel of a file row: a channel without sensor (type 0) shows "-"
// with no flag; otherwise the value goes through fFormatChannelValue with the limit record's
// DestUnitClass. A value with nothing to show gives "-", no unit, and the overflow (5 "OO" over
// range, 0 for NaN and infinite); a shown value its text, short unit name, unit type and flag.
// IsValid and fConvertValue are the caller's.
void pMakeRealDataForShow(uint8_t ASensorTypeID, const TZOR8ChannelLimitData& ALimit, float AValue,
                          TZOR8RealDataForShow& AShow);

// ---- Limits and defaults ----

float fGetDefaultAlarmUpper(float ASensorUpper, float ASensorLower);
float fGetDefaultAlarmLower(float ASensorUpper, float ASensorLower);

// Defaults of the recording and trigger settings.
void pInitExtFuncConfigData(TExtFuncConfigData& AData);

// ---- Lookups in the meter's tables ----

// First of the (at most 100) valid library models with that ID.
bool fGetSensorModelLibData(uint16_t AModelID, const TSensorModelLibSumData& ALib,
                            TSensorModelLibData& AModel);

// Applies one edit of the templet editor to another copy of the templet table: an addition while
// fewer than 21 templets are valid, a modification of a valid templet (1 <= ID <= count, also in
// a full table), a deletion of the last templet while at least two are valid. False when the edit
// is not taken.
bool fModifySensorTempletSum(TZOR8ArraySensorTempletSumData& ATable,
                             const TZOR8SensorTempletChangedData& AChange);
