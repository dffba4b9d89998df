#pragma once
// Numbers in the edit boxes of the settings pages. They are shown and read back with one locale
// (the default QLocale, as the rest of the program's captions), so a comma locale reads back what
// it shows. An edit keeps the float it was given: a value shown rounded is not re-read from its
// rounded text unless the user changed that text.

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
    // (one a display rule replaces) goes back as it came while its text is left alone.
    void pSetKeptValue(float AKept, float AShown, int ADecimals);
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
