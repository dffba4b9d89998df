#pragma once
// Numbers in the edit boxes of the settings pages. They are shown and read back with one locale
// (the default QLocale, as the rest of the program's captions), so a comma locale reads back what
// it shows. An edit keeps the float it was given: a value shown rounded is not re-read from its
// rounded text unless the user changed that text.

#include <QLineEdit>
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

class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* AParent = nullptr);

    // Shows AValue rounded to ADecimals places (fFormatEditNumber) and keeps it whole.
    void pSetValue(float AValue, int ADecimals);
    // Shows AValue in its shortest form and keeps it.
    void pSetFloat(float AValue);
    void pClearValue();

    // The kept value while the text is the one shown for it; otherwise the typed number.
    // False when the text is not a finite number.
    bool fValue(float& AValue) const;
    // The edit holds a kept value and shows its text: whatever that value is (even one a text
    // cannot show), it goes back as it came.
    bool fIsUnchanged() const { return FHasValue && text() == FShownText; }
    // The kept value when unchanged, else the typed number; false when the text was changed to
    // something that is not a finite number.
    bool fKeptOrTyped(float& AValue) const;

private:
    float FValue = 0.0f;
    bool FHasValue = false;
    QString FShownText;
};
