#pragma once
// Number texts of the run-data views and the map page.

#include <QChar>
#include <QString>

// The general form with up to 15 significant digits (a Single widened to double first gives
// 116.39f -> "116.389999389648"); exponents as "1E-5" / "1.5E20". ADecimalPoint replaces ".";
// the locale is never consulted.
QString fFormatG15(double AValue, QChar ADecimalPoint = QLatin1Char('.'));

// A value rounded to 5 decimal places, then in the general form with the captions' decimal
// separator (the sensor sensitivity on the channel panels).
QString fFormatRound5(float AValue);
