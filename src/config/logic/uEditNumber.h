#pragma once
// Numbers in the edit boxes of the settings pages. They are shown and read back with one locale
// (the default QLocale, as the rest of the program's captions), so a comma locale reads back what
// it shows. The rules live apart from the edit box so that the setup rules use them without
// widgets.

#include <QLocale>
#include <QString>

// The locale of the edit boxes: the default one, without group separators shown or read.
QLocale EditLocale();

// AValue rounded to ADecimals decimal places, then shown in general format with at most 15
// significant digits, no group separators, the default locale's decimal point. The float is
// taken as the decimal it stands for (its shortest text: 0.1f is 0.1, not 0.100000001490116),
// so a value shows as it was typed. A NaN or infinite value gives an empty text.
QString fFormatEditNumber(float AValue, int ADecimals);

// The shortest text that reads back as exactly this float, with the default locale's decimal
// point (what a float shows by default).
QString fFormatFloatShortest(float AValue);

// A number typed in the default locale (surrounding blanks allowed, no group separators); false
// for an empty text, a text that is not a number, or a value that is not finite as a float.
bool fParseEditNumber(const QString& AText, float& AValue);
