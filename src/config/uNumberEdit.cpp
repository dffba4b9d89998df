/*
 * Formats and reads the numbers of the settings edit boxes in one locale, and lets a TNumberEdit
 * keep the float it was given. fFormatEditNumber rounds the decimal a float stands for,
 * fFormatFloatShortest lays out its shortest digits, and fParseEditNumber reads typed text back.
 * The edit's setters record the text they showed, and its getters compare the current text with
 * it, so an untouched box hands back the exact float and not its rounded text.
 */
#include "uNumberEdit.h"

#include <QLocale>
#include <charconv>
#include <cmath>

QLocale EditLocale() {
    QLocale loc;
    // Group separators are neither shown nor accepted, so a typed "1,000" in an English locale is
    // refused rather than read as 1000.
    loc.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return loc;
}

namespace {

// Significant digits of a plain or exponent number text ("0.0012" has 2, "100" has 3).
int SignificantDigits(const char* ABegin, const char* AEnd) {
    int n = 0;
    bool leading = true;
    // Counting stops at the exponent marker: "1.5e-07" counts only the digits of 1.5, giving 2.
    for (const char* p = ABegin; p != AEnd && *p != 'e' && *p != 'E'; ++p) {
        if (*p < '0' || *p > '9') continue;
        if (leading && *p == '0') continue;
        leading = false;
        ++n;
    }
    // A text with no non-zero digit, such as "0", still counts as 1.
    return std::max(n, 1);
}

// The decimal a float stands for: its shortest text read as a double.
double ShortestDecimal(float AValue) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
    // If the text does not fit, the float is simply widened.
    if (res.ec != std::errc()) return AValue;
    double d = AValue;
    // Example: 0.1f gives the text "0.1", which is read as the double 0.1 rather than
    // 0.100000001490116.
    std::from_chars(buf, res.ptr, d);
    return d;
}

}  // namespace

QString fFormatEditNumber(float AValue, int ADecimals) {
    if (!std::isfinite(AValue)) return QString();
    const double value = ShortestDecimal(AValue);
    const double scale = std::pow(10.0, ADecimals);
    // r starts unrounded, so a value too large to scale passes through as it is.
    double r = value;
    // Beyond 2^53 the scaled value has no decimals left to round.
    if (std::fabs(value * scale) < 9.0e15) r = std::round(value * scale) / scale;
    // Negative zero compares equal to 0.0, so this makes it positive: -0.004 rounded to 2 places
    // would otherwise show "-0".
    if (r == 0.0) r = 0.0;  // no "-0"
    return EditLocale().toString(r, 'g', 15);
}

QString fFormatFloatShortest(float AValue) {
    if (!std::isfinite(AValue)) return QString();
    if (AValue == 0.0f) AValue = 0.0f;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, AValue);
    if (res.ec != std::errc()) return QString();
    // The shortest text's digit count becomes the precision, so the locale prints the same digits:
    // 0.1f gives "0.1", not 0.100000001490116.
    const int digits = SignificantDigits(buf, res.ptr);
    // The shortest digits, laid out by the locale (its decimal point and minus sign).
    return EditLocale().toString(static_cast<double>(AValue), 'g', digits);
}

bool fParseEditNumber(const QString& AText, float& AValue) {
    const QString text = AText.trimmed();
    if (text.isEmpty()) return false;
    bool ok = false;
    // The double is narrowed to a float; a text beyond float range, such as "1e39", turns infinite
    // and is refused below.
    const double d = EditLocale().toDouble(text, &ok);
    if (!ok) return false;
    const float f = static_cast<float>(d);
    if (!std::isfinite(f)) return false;
    AValue = f;
    return true;
}

TNumberEdit::TNumberEdit(QWidget* AParent) : QLineEdit(AParent) {}

void TNumberEdit::pSetValue(float AValue, int ADecimals) {
    FValue = AValue;
    FHasValue = true;
    FShownText = fFormatEditNumber(AValue, ADecimals);
    setText(FShownText);
}

void TNumberEdit::pSetFloat(float AValue) {
    FValue = AValue;
    FHasValue = true;
    FShownText = fFormatFloatShortest(AValue);
    setText(FShownText);
}

void TNumberEdit::pClearValue() {
    FValue = 0.0f;
    FHasValue = false;
    FShownText.clear();
    clear();
}

bool TNumberEdit::fValue(float& AValue) const {
    // Example: 0.123456f set with 2 decimals shows "0.12"; while that text is untouched, 0.123456f
    // comes back.
    if (FHasValue && text() == FShownText && std::isfinite(FValue)) {
        AValue = FValue;
        return true;
    }
    return fParseEditNumber(text(), AValue);
}

// Unlike fValue, this also returns a kept NaN or infinity: such a value shows an empty text, and
// an untouched empty box returns it.
bool TNumberEdit::fKeptOrTyped(float& AValue) const {
    if (fIsUnchanged()) {
        AValue = FValue;
        return true;
    }
    return fParseEditNumber(text(), AValue);
}
