#pragma once
// Numbers in the edit boxes of the settings pages. They are shown and read back with one locale
// (the default QLocale, as the rest of the program's captions), so a comma locale reads back what
// it shows. An edit keeps the float it was given, whatever its bits (NaN and infinities
// included): a value shown rounded is not re-read from its rounded text unless the user changed
// that text. A text that stands in for a value it cannot show (a display rule's default) is no
// text of that value: once the user has typed into it, what it says is the user's value.

#include <QLineEdit>

#include "uEditNumber.h"

class TNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TNumberEdit(QWidget* AParent = nullptr);

    // Shows AValue rounded to ADecimals places (fFormatEditNumber) and keeps it whole.
    void pSetValue(float AValue, int ADecimals);
    // Shows AValue in its shortest form and keeps it.
    void pSetFloat(float AValue);
    // Shows AShown rounded to ADecimals places and keeps AKept: a value the page shows otherwise
    // (one a display rule replaces) goes back as it came while the user has not typed into it.
    void pSetKeptValue(float AKept, float AShown, int ADecimals);
    void pClearValue();

    // The edit holds a kept value and shows its text, so the kept value goes back as it came
    // (even one a text cannot show). A text typed that only stands in for the kept value (a
    // display rule's default) is the user's value, even when it reads as it was shown.
    bool fIsUnchanged() const;
    // The kept value when unchanged, else the typed number; false when the text was changed to
    // something that is not a finite number.
    bool fKeptOrTyped(float& AValue) const;

private:
    float FValue = 0.0f;
    bool FHasValue = false;
    bool FShownStandsIn = false;  // the shown text is not the kept value's own text
    QString FShownText;
};
