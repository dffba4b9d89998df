/*
 * Formats numbers for display. fFormatG15 writes a double in general notation with 15 significant
 * digits through std::to_chars, then rewrites the exponent and decimal point character by
 * character. fFormatRound5 rounds to five decimals first.
 */
#include "uViewText.h"

#include <charconv>
#include <cmath>

#include "uCommonSensorFunc.h"

QString fFormatG15(double AValue, QChar ADecimalPoint) {
    if (std::isnan(AValue)) return QStringLiteral("NAN");
    if (std::isinf(AValue)) return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // 64 bytes are more than the longest 15-digit general form (sign, digits, point and exponent)
    // needs.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::general, 15);
    QString s;
    s.reserve(int(res.ptr - buf));
    bool inExponent = false;
    bool expLeadingZero = true;
    for (const char* p = buf; p != res.ptr; ++p) {
        const char c = *p;
        if (c == 'e') {
            inExponent = true;
            s += QLatin1Char('E');
        } else if (inExponent && c == '+') {
            // "E20", not "E+20"
        } else if (inExponent && c == '-') {
            s += QLatin1Char('-');
        } else if (inExponent && c == '0' && expLeadingZero) {
            // "E-5", not "E-05"
        } else if (c == '.') {
            s += ADecimalPoint;
        } else {
            if (inExponent) expLeadingZero = false;
            s += QLatin1Char(c);
        }
    }
    if (inExponent && expLeadingZero) s += QLatin1Char('0');
    return s;
}

QString fFormatRound5(float AValue) {
    const double v = double(AValue);
    // Non-finite values skip rounding so fFormatG15 still prints NAN or INF; 0.1234567f becomes
    // 12345.67 after scaling, rounds to 12346, and prints as "0.12346".
    const double r = std::isfinite(v) ? std::round(v * 100000.0) / 100000.0 : v;
    return fFormatG15(r, fGetDecimalSeparator());
}
