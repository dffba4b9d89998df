#include "uSetupRules.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "uAppDataDef.h"
#include "uCommonSensorFunc.h"
#include "uEditNumber.h"
#include "uMeterText.h"

namespace {

// AValue rounded to ADecimals, trailing zeros and a trailing separator dropped.
QString FormatFixed(double AValue, int ADecimals) {
    if (!std::isfinite(AValue)) return QString();
    const double scale = std::pow(10.0, ADecimals);
    double v = std::round(AValue * scale) / scale;
    if (v == 0.0) v = 0.0;  // no "-0"
    const QLocale l = EditLocale();
    QString s = l.toString(v, 'f', ADecimals);
    const QString point = l.decimalPoint();
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(point)) s.chop(point.size());
    }
    return s;
}

}  // namespace

QString fFormatEditNumber(double AValue) {
    return FormatFixed(AValue, 5);
}

QString fFormatDelayNumber(double AValue) {
    return FormatFixed(AValue, 2);
}

std::optional<double> fParseEditNumber(const QString& AText) {
    bool ok = false;
    const double v = EditLocale().toDouble(AText.trimmed(), &ok);
    // Every value read here goes to the meter as a float: one beyond a float is no number.
    if (!ok || !std::isfinite(static_cast<float>(v))) return std::nullopt;
    return v;
}

double fParseEditNumberOr(const QString& AText, double ADefault) {
    return fParseEditNumber(AText).value_or(ADefault);
}

int64_t fRemainSeconds(int64_t ARemainBytes, unsigned AChannelNumber, bool AHasAT,
                       uint8_t ASampleRateCode) {
    const int64_t perRecord =
        10 + 5 * (int64_t(ClampedChannelNumber(AChannelNumber)) + (AHasAT ? 1 : 0));
    const int64_t records = std::max<int64_t>(ARemainBytes, 0) / perRecord;
    switch (ASampleRateCode) {
        case 1:
            return records * 600;
        case 2:
            return records * 60;
        case 3:
            return records * 30;
        case 4:
            return records * 10;
        case 5:
            return records * 5;
        case 6:
            return records * 2;
        case 8:
            return records / 5;
        case 9:
            return records / 10;
        case 10:
            return records / 20;
        case 11:
            return records / 50;
        case 12:
            return records / 100;
        default:
            return records;
    }
}

std::optional<QString> fRemainTimeText(int ALanguageID, int64_t ASeconds) {
    const qlonglong d = ASeconds / 86400, h = (ASeconds % 86400) / 3600, m = (ASeconds % 3600) / 60;
    switch (ALanguageID) {
        case 1:
            return QStringLiteral("%1天%2小时%3分").arg(d).arg(h).arg(m);
        case 2:
            return QStringLiteral("%1D%2H%3M").arg(d).arg(h).arg(m);
        case 3:
            return QStringLiteral("%1 jours, %2 heures et %3 minutes ").arg(d).arg(h).arg(m);
        default:
            return std::nullopt;
    }
}

QString fMeterTextProblem(const QString& AField, const QString& AText) {
    const QString lacks = fMeterTextLacks(AText);
    if (lacks.isEmpty()) return QString();
    return fLangText(QStringLiteral("%1[%2]: 仪表的字符集中没有[%3]。"),
                     QStringLiteral("%1 [%2]: the meter's character set has no [%3]."),
                     QStringLiteral("%1 [%2] : le jeu de caractères de l'appareil n'a pas [%3]."))
        .arg(AField.trimmed(), AText, lacks);
}

void pSetOrgName(TZOR8MeterCurrentState& AState, const QString& AName) {
    std::memset(AState.OrgName, 0, sizeof AState.OrgName);
    StringToMeterText(AName, AState.OrgName, sizeof AState.OrgName - 1);
}

QByteArray fOrgNameBytes(const TZOR8MeterCurrentState& AState) {
    return QByteArray(AState.OrgName,
                      qsizetype(strnlen(AState.OrgName, sizeof AState.OrgName - 1)));
}

TArrayDict fFilterDictByCodeSet(const TArrayDict& ARows, const uint8_t* ASet, size_t ASetSize,
                                unsigned ANumber) {
    const size_t n = std::min<size_t>(ANumber, ASetSize);
    TArrayDict out;
    for (const TBDict& row : ARows)
        if (std::find(ASet, ASet + n, row.ValueChar) != ASet + n) out.append(row);
    return out;
}

TCalParamStep fNextCalParamPiece(uint8_t AIndex, uint8_t ACount, size_t AParamNumber,
                                 int APieceFrom) {
    constexpr size_t kMaxPayload = 512;
    const size_t index = uint8_t(AIndex + ACount);  // the meter's byte arithmetic
    if (index > SENSOR_CAL_PARAM_MAX_NUM) return {TCalParamStep::Invalid, index, 0};
    const size_t total = std::min(AParamNumber, SENSOR_CAL_PARAM_MAX_NUM);
    if (total <= index) return {TCalParamStep::Done, index, 0};
    if (APieceFrom >= 0 && index <= size_t(APieceFrom)) return {TCalParamStep::Stalled, index, 0};
    const size_t rest = total - index;
    const size_t count = SensorCalParamSetLength(rest) <= kMaxPayload ? rest : 10;
    return {TCalParamStep::Piece, index, count};
}

TZOR8ChannelRunConfigData fReleasedSlaveChannel(uint8_t AChannelID,
                                                const TZOR8ChannelRunConfigData& AReceiving) {
    TZOR8ChannelRunConfigData c = AReceiving;
    InitChannelRunConfigData(c);
    std::memset(c.SensorSN, 0, sizeof c.SensorSN);
    std::memset(c.SensorModuleName, 0, sizeof c.SensorModuleName);
    c.ChannelID = AChannelID;
    return c;
}

TZOR8ChannelRunConfigData fDeriveSlaveChannel(const TZOR8SensorTempletData& T,
                                              const TSensorModelLibSumData& ALib,
                                              const TSensorTypeSumData& ATypes,
                                              uint8_t AMainChannelID,
                                              const TZOR8ChannelRunConfigData& AReceiving) {
    TZOR8ChannelRunConfigData s = fReleasedSlaveChannel(AMainChannelID + 1, AReceiving);
    s.RangeCode = AReceiving.RangeCode;
    s.SensorTempletNo = T.SensorTempletID;
    s.ChannelWorkMode = channelworkmode::Slave;
    TSensorModelLibData L{};
    if (!fGetSensorModelLibData(T.SensorModelID, ALib, L)) {
        s.RangeCode = CHANNEL_RANGE_CODE_DEFAULT;
        return s;
    }
    const uint8_t fromClass = fGetDefaultUnitClassBySensorType(T.RSensorTypeID);
    uint8_t toClass = fromClass;
    fGetSensorTypeDefaultUnitClass(ATypes, T.RSensorTypeID, toClass);
    float upper = L.RUpperLimitValue, lower = L.RLowerLimitValue;
    switch (T.RSensorTypeID) {
        case sensortype::None:
            break;
        case sensortype::Unknown:
        case sensortype::HeatFlux:
            upper = fLimitUpperByCoefficient(1.0f, upper);
            lower = fLimitLowerByCoefficient(1.0f, lower);
            break;
        case sensortype::Temperature:
        case sensortype::ThermalResistor:
            upper = fLimitThermUpper(T.RelationSensorID, upper);
            lower = fLimitThermLower(T.RelationSensorID, lower);
            break;
        default:
            upper = L.UpperLimitValue;
            lower = L.LowerLimitValue;
            break;
    }
    float convUpper = 0.0f, convLower = 0.0f;
    fConvertUnitValue(fromClass, toClass, convUpper, upper);
    fConvertUnitValue(fromClass, toClass, convLower, lower);
    s.DefIsValid = 1;
    s.SensorUpperLimit = convUpper;
    s.SensorLowerLimit = convLower;
    s.AlarmUpperLimit = convUpper * 9.0f / 10.0f;
    s.AlarmLowerLimit = convLower * 9.0f / 10.0f;
    s.SettingUnitClass = toClass;
    s.RelationType = T.RelationType;
    s.SensorTypeID = T.RSensorTypeID;
    s.SensorModelID = T.RelationSensorID;
    TSensorModelLibData R{};
    if (fGetSensorModelLibData(T.RelationSensorID, ALib, R))
        std::memcpy(s.SensorModuleName, R.ModelName, sizeof s.SensorModuleName);
    s.SensorCoefficient = SENSOR_COEFFICIENT_DEFAULT;
    s.IsEnableAlarm = 0;
    return s;
}
