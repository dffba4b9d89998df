/*
 * Free, stateless helpers for the setup pages and the write chains. They format and parse the
 * numbers in edit fields (a value beyond a float is refused), estimate remaining recording time
 * and word it, and check and store meter text. They also filter a dictionary by a code set, pick
 * the next parameter-set continuation, derive or release slave channels, and align a trigger row
 * with channel 1. fChannelByPageRules uses CopyDifferences and fListedTemplet to check a channel
 * against the page's rules. It returns the corrected channel and one reason per change; a reset or
 * a missing templet ends the checks early.
 */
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
    // A NaN or an infinity formats as an empty string.
    if (!std::isfinite(AValue)) return QString();
    const double scale = std::pow(10.0, ADecimals);
    // The value is rounded before formatting, then trailing zeros are cut. With 2 decimals, 2.5
    // gives "2.50" and then "2.5", and 3.0 gives "3.00", "3." and then "3".
    double v = std::round(AValue * scale) / scale;
    // A small negative value can round to -0.0. It compares equal to 0.0, so the assignment stores
    // +0 and the text is "0".
    if (v == 0.0) v = 0.0;  // no "-0"
    const QLocale l = EditLocale();
    QString s = l.toString(v, 'f', ADecimals);
    const QString point = l.decimalPoint();
    // Zeros are cut only when there is a decimal separator, so a whole-number text such as "100"
    // keeps its zeros.
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(point)) s.chop(point.size());
    }
    return s;
}

}  // namespace

// Edit fields keep up to 5 decimals.
QString fFormatEditNumber(double AValue) {
    return FormatFixed(AValue, 5);
}

// Delays keep up to 2 decimals.
QString fFormatDelayNumber(double AValue) {
    return FormatFixed(AValue, 2);
}

std::optional<double> fParseEditNumber(const QString& AText) {
    bool ok = false;
    // The text is trimmed and parsed in EditLocale, the same locale FormatFixed writes in.
    const double v = EditLocale().toDouble(AText.trimmed(), &ok);
    // Every value read here goes to the meter as a float: one beyond a float is no number.
    if (!ok || !std::isfinite(static_cast<float>(v))) return std::nullopt;
    return v;
}

// Text that does not parse, or is too large for a float, gives ADefault.
double fParseEditNumberOr(const QString& AText, double ADefault) {
    return fParseEditNumber(AText).value_or(ADefault);
}

int64_t fRemainSeconds(int64_t ARemainBytes, unsigned AChannelNumber, bool AHasAT,
                       uint8_t ASampleRateCode) {
    // A record takes 10 bytes plus 5 for each channel, after ClampedChannelNumber, plus 5 more
    // with AT. Four channels with AT give 10 + 5 × 5 = 35 bytes.
    const int64_t perRecord =
        10 + 5 * (int64_t(ClampedChannelNumber(AChannelNumber)) + (AHasAT ? 1 : 0));
    // Negative remaining bytes count as none. Partial records are dropped by the integer division.
    const int64_t records = std::max<int64_t>(ARemainBytes, 0) / perRecord;
    // Codes 1 to 6 multiply the record count and codes 8 to 12 divide it. Any other code counts
    // one second per record. With 1000 records, code 2 gives 60000 and code 9 gives 100; with 7
    // records, code 12 gives 0.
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
    // 90061 seconds split into 1 day, 1 hour and 1 minute; leftover seconds are not shown.
    const qlonglong d = ASeconds / 86400, h = (ASeconds % 86400) / 3600, m = (ASeconds % 3600) / 60;
    // Any language id other than 1 to 3 gives nullopt and no text.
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
    // When the meter's character set can show every character, there is no problem text.
    const QString lacks = fMeterTextLacks(AText);
    if (lacks.isEmpty()) return QString();
    return fLangText(QStringLiteral("%1[%2]: 仪表的字符集中没有[%3]。"),
                     QStringLiteral("%1 [%2]: the meter's character set has no [%3]."),
                     QStringLiteral("%1 [%2] : le jeu de caractères de l'appareil n'a pas [%3]."))
        .arg(AField.trimmed(), AText, lacks);
}

void pSetOrgName(TZOR8MeterCurrentState& AState, const QString& AName) {
    // The buffer is zeroed first and at most size - 1 bytes are written, so the last byte stays a
    // terminator.
    std::memset(AState.OrgName, 0, sizeof AState.OrgName);
    StringToMeterText(AName, AState.OrgName, sizeof AState.OrgName - 1);
}

QByteArray fOrgNameBytes(const TZOR8MeterCurrentState& AState) {
    // strnlen stops at size - 1, so even a buffer without a terminator gives a bounded name.
    return QByteArray(AState.OrgName,
                      qsizetype(strnlen(AState.OrgName, sizeof AState.OrgName - 1)));
}

TArrayDict fFilterDictByCodeSet(const TArrayDict& ARows, const uint8_t* ASet, size_t ASetSize,
                                unsigned ANumber) {
    // Only the first min(ANumber, ASetSize) codes count. Rows keep their order, and a row is kept
    // once even if its code appears several times.
    const size_t n = std::min<size_t>(ANumber, ASetSize);
    TArrayDict out;
    for (const TBDict& row : ARows)
        if (std::find(ASet, ASet + n, row.ValueChar) != ASet + n) out.append(row);
    return out;
}

TCalParamStep fNextCalParamPiece(uint8_t AIndex, uint8_t ACount, size_t AParamNumber,
                                 int APieceFrom) {
    constexpr size_t kMaxPayload = 512;
    // The sum wraps as a byte: index 200 with count 60 gives 4, not 260.
    const size_t index = uint8_t(AIndex + ACount);  // the meter's byte arithmetic
    if (index > SENSOR_CAL_PARAM_MAX_NUM) return {TCalParamStep::Invalid, index, 0};
    const size_t total = std::min(AParamNumber, SENSOR_CAL_PARAM_MAX_NUM);
    // For example, with 20 sets, an acknowledgement naming 10 with count 10 gives index 20, so the
    // write is Done.
    if (total <= index) return {TCalParamStep::Done, index, 0};
    // A continuation must move the index past its own start; an index at or before it is Stalled,
    // not sent again.
    if (APieceFrom >= 0 && index <= size_t(APieceFrom)) return {TCalParamStep::Stalled, index, 0};
    const size_t rest = total - index;
    // With 20 sets and index 10, the 10 remaining sets go together when their payload fits in 512
    // bytes; otherwise 10 at a time.
    const size_t count = SensorCalParamSetLength(rest) <= kMaxPayload ? rest : 10;
    return {TCalParamStep::Piece, index, count};
}

TZOR8ChannelRunConfigData fReleasedSlaveChannel(uint8_t AChannelID,
                                                const TZOR8ChannelRunConfigData& AReceiving) {
    // The channel starts from the receiving channel's bytes. It is reinitialised, its serial
    // number and module name are cleared, and it takes the given id.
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
    // The slave gets the id after the main channel and keeps the receiving channel's range code
    // unless the model is missing below.
    TZOR8ChannelRunConfigData s = fReleasedSlaveChannel(AMainChannelID + 1, AReceiving);
    s.RangeCode = AReceiving.RangeCode;
    s.SensorTempletNo = T.SensorTempletID;
    s.ChannelWorkMode = channelworkmode::Slave;
    TSensorModelLibData L{};
    // When the templet's model is not in the library, the slave gets the default range code and no
    // limits.
    if (!fGetSensorModelLibData(T.SensorModelID, ALib, L)) {
        s.RangeCode = CHANNEL_RANGE_CODE_DEFAULT;
        return s;
    }
    // fromClass is the sensor type's built-in unit class. toClass stays fromClass unless the type
    // table gives a default for that type.
    const uint8_t fromClass = fGetDefaultUnitClassBySensorType(T.RSensorTypeID);
    uint8_t toClass = fromClass;
    fGetSensorTypeDefaultUnitClass(ATypes, T.RSensorTypeID, toClass);
    float upper = L.RUpperLimitValue, lower = L.RLowerLimitValue;
    // Unknown and heat-flux types limit the raw values with a coefficient of 1, thermal types by
    // the related sensor, and other types use the library's converted limits. None keeps the raw
    // values.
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
    // Alarm limits are nine tenths of the sensor limits: 100 and -50 give 90 and -45.
    s.AlarmUpperLimit = convUpper * 9.0f / 10.0f;
    s.AlarmLowerLimit = convLower * 9.0f / 10.0f;
    s.SettingUnitClass = toClass;
    s.RelationType = T.RelationType;
    s.SensorTypeID = T.RSensorTypeID;
    // Model id and name come from the related sensor, not from T.SensorModelID.
    s.SensorModelID = T.RelationSensorID;
    TSensorModelLibData R{};
    if (fGetSensorModelLibData(T.RelationSensorID, ALib, R))
        std::memcpy(s.SensorModuleName, R.ModelName, sizeof s.SensorModuleName);
    s.SensorCoefficient = SENSOR_COEFFICIENT_DEFAULT;
    s.IsEnableAlarm = 0;
    return s;
}

TTriggerModeData fTriggerRowFollowingChannel1(const TTriggerModeData& ARow,
                                              const TZOR8ChannelRunConfigData& C) {
    TTriggerModeData r = ARow;
    // A row already on channel 1's sensor type and unit class is kept as it is, limits included.
    // Otherwise the limits follow channel 1 too.
    if (r.SensorTypeID == C.SensorTypeID && r.SensorUnitClass == C.SettingUnitClass) return r;
    r.SensorTypeID = C.SensorTypeID;
    r.SensorUnitClass = C.SettingUnitClass;
    r.SensorUpperLimit = C.SensorUpperLimit;
    r.SensorLowerLimit = C.SensorLowerLimit;
    return r;
}

bool fListedTemplet(const TZOR8ArraySensorTempletSumData& ATemplets,
                    const TZOR8ChannelRunConfigData& AChannel, TZOR8SensorTempletData& ATemplet) {
    // Only the first ClampedValidTempletNum entries are searched. The first one matching both
    // sensor type and templet id wins.
    const size_t n = ClampedValidTempletNum(ATemplets);
    for (size_t i = 0; i < n; ++i) {
        const TZOR8SensorTempletData& t = ATemplets.TempletData[i];
        if (t.SensorTypeID == AChannel.SensorTypeID &&
            t.SensorTempletID == AChannel.SensorTempletNo) {
            ATemplet = t;
            return true;
        }
    }
    return false;
}

namespace {

template <class T>
bool SameBytes(const T& A, const T& B) {
    // Bytes are compared, not values, so 0.0 and -0.0 differ, and a NaN equals an identical NaN.
    return std::memcmp(&A, &B, sizeof A) == 0;
}

// The names of the sensor data in which AChannel's copy differs from its templet T.
QStringList CopyDifferences(const TZOR8ChannelRunConfigData& C, const TZOR8SensorTempletData& T) {
    QStringList out;
    if (std::memcmp(C.SensorSN, T.SensorSN, sizeof C.SensorSN) != 0)
        out << fLangText(QStringLiteral("序列号"), QStringLiteral("serial number"),
                         QStringLiteral("numéro de série"));
    if (C.SensorModelID != T.SensorModelID ||
        std::memcmp(C.SensorModuleName, T.ModelName, sizeof C.SensorModuleName) != 0)
        out << fLangText(QStringLiteral("型号"), QStringLiteral("model"),
                         QStringLiteral("référence"));
    const float upper = T.SensorUpperLimit, lower = T.SensorLowerLimit;
    const float cu = C.SensorUpperLimit, cl = C.SensorLowerLimit;
    if (!SameBytes(cu, upper) || !SameBytes(cl, lower))
        out << fLangText(QStringLiteral("量程上下限"), QStringLiteral("sensor limits"),
                         QStringLiteral("limites du capteur"));
    const float k = T.Coefficient, ck = C.SensorCoefficient;
    if (!SameBytes(ck, k))
        out << fLangText(QStringLiteral("灵敏度"), QStringLiteral("sensitivity"),
                         QStringLiteral("sensibilité"));
    return out;
}

QString ListJoined(const QStringList& AItems) {
    // Chinese lists use the ideographic comma; the other languages use ", ".
    return AItems.join(fLangText(QStringLiteral("、"), QStringLiteral(", "), QStringLiteral(", ")));
}

}  // namespace

TChannelByRules fChannelByPageRules(const TZOR8ChannelRunConfigData& AChannel, size_t AIndex,
                                    const TZOR8ArraySensorTempletSumData& ATemplets) {
    // The channel starts unchanged. Each rule that changes it adds one reason to Why.
    TChannelByRules r{AChannel, {}};
    TZOR8ChannelRunConfigData& c = r.Channel;
    // Channel ids start at 1, so index 0 must carry id 1.
    if (c.ChannelID != AIndex + 1) {
        r.Why << fLangText(QStringLiteral("通道号字节为%1,会改为%2"),
                           QStringLiteral("its channel number byte is %1 and would become %2"),
                           QStringLiteral("son octet de numéro de canal vaut %1 et deviendrait "
                                          "%2"))
                     .arg(c.ChannelID)
                     .arg(AIndex + 1);
        c.ChannelID = uint8_t(AIndex + 1);
    }
    if (AIndex == 0 && c.DefIsValid == 0) {
        r.Why << fLangText(QStringLiteral("通道1处于关闭状态,会被打开"),
                           QStringLiteral("channel 1 is switched off and would be switched on"),
                           QStringLiteral("le canal 1 est éteint et serait allumé"));
        c.DefIsValid = 1;
    }
    // Any mode above Slave is unknown to this page. The channel is reset, and no later check runs
    // on the defaults.
    if (c.ChannelWorkMode > channelworkmode::Slave) {
        r.Why << fLangText(QStringLiteral("工作模式%1本页不认识,通道会恢复为默认设置"),
                           QStringLiteral("work mode %1 is not one this page knows; the channel "
                                          "would be reset to its defaults"),
                           QStringLiteral("le mode de travail %1 est inconnu de cette page ; le "
                                          "canal reviendrait à ses réglages par défaut"))
                     .arg(c.ChannelWorkMode);
        InitChannelRunConfigData(c);
        return r;  // what follows would only find the defaults
    }
    // A slave channel skips the relation and templet checks.
    if (c.ChannelWorkMode == channelworkmode::Slave) return r;
    // When fIsOddChannelIndex is false for this index, any relation type other than none is
    // cleared.
    if (!fIsOddChannelIndex(int(AIndex)) && c.RelationType != relationtype::None) {
        r.Why << fLangText(QStringLiteral("偶数通道的关联类型为%1,会改为无"),
                           QStringLiteral("it is an even channel with relation type %1, which "
                                          "would become none"),
                           QStringLiteral("c'est un canal pair de type de relation %1, qui "
                                          "deviendrait aucune"))
                     .arg(c.RelationType);
        c.RelationType = relationtype::None;
    }
    TZOR8SensorTempletData t{};
    // With no listed templet, the templet, model, limits and unit class are cleared. A reason is
    // added only when clearing changes the channel's bytes.
    if (!fListedTemplet(ATemplets, c, t)) {
        TZOR8ChannelRunConfigData cleared = c;
        cleared.SensorTempletNo = 0;
        cleared.SensorModelID = 0;
        cleared.SensorUpperLimit = 0.0f;
        cleared.SensorLowerLimit = 0.0f;
        cleared.SettingUnitClass = 0;
        if (!SameBytes(cleared, c))
            r.Why << fLangText(
                         QStringLiteral("仪表的模板中没有该传感器类型的模板%1,通道的模板、型号、"
                                        "量程上下限和单位类别会被清零"),
                         QStringLiteral("templet %1 is not among the meter's templets of "
                                        "its sensor type; its templet, model, sensor limits "
                                        "and unit class would be cleared"),
                         QStringLiteral("le modèle %1 n'est pas parmi les modèles de son "
                                        "type de capteur ; son modèle, sa référence de "
                                        "capteur, ses limites et sa classe d'unité "
                                        "seraient effacés"))
                         .arg(c.SensorTempletNo);
        c = cleared;
        return r;
    }
    // A channel whose copy differs from its templet takes the model, name, serial number, limits
    // and coefficient from the templet.
    const QStringList differs = CopyDifferences(c, t);
    if (!differs.isEmpty()) {
        r.Why << fLangText(QStringLiteral("它对模板%1的副本不同(%2),会取模板的值"),
                           QStringLiteral("its copy of templet %1 differs (%2) and would take the "
                                          "templet's"),
                           QStringLiteral("sa copie du modèle %1 diffère (%2) et prendrait "
                                          "celle du modèle"))
                     .arg(t.SensorTempletID)
                     .arg(ListJoined(differs));
        c.SensorModelID = t.SensorModelID;
        std::memcpy(c.SensorModuleName, t.ModelName, sizeof c.SensorModuleName);
        std::memcpy(c.SensorSN, t.SensorSN, sizeof c.SensorSN);
        c.SensorUpperLimit = t.SensorUpperLimit;
        c.SensorLowerLimit = t.SensorLowerLimit;
        c.SensorCoefficient = t.Coefficient;
    }
    return r;
}
