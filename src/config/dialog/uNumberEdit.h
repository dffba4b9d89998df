#pragma once
// Numbers in the edit boxes of the settings pages. They are shown and read back with one locale
// (the default QLocale, as the rest of the program's captions), so a comma locale reads back what
// it shows. An edit keeps the float it was given, whatever its bits (NaN and infinities
// included): a value shown rounded, or shown otherwise by a display rule, goes back as it came
// while the user has not typed into it. Once the user has typed, what the text says is the user's
// value, even when it reads as it was shown (0 typed over a 20000 or a denormal shown as 0).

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

    // The edit holds a kept value, shows its text and the user has not typed into it, so the
    // kept value goes back as it came (even one a text cannot show).
    bool fIsUnchanged() const;
    // The kept value when unchanged, else the typed number; false when the text was changed to
    // something that is not a finite number.
    bool fKeptOrTyped(float& AValue) const;

private:
    float FValue = 0.0f;
    bool FHasValue = false;
    QString FShownText;
};
