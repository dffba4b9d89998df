/*
 * Keeps the float it was given next to the exact text it showed. fKeptOrTyped returns that float
 * while the text and the modified flag show no edit by the user, and parses the text otherwise.
 */
#include "uNumberEdit.h"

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

void TNumberEdit::pSetKeptValue(float AKept, float AShown, int ADecimals) {
    FValue = AKept;
    FHasValue = true;
    FShownText = fFormatEditNumber(AShown, ADecimals);
    setText(FShownText);
}

// With no kept value, fIsUnchanged is false, so fKeptOrTyped always parses whatever text the edit
// holds.
void TNumberEdit::pClearValue() {
    FValue = 0.0f;
    FHasValue = false;
    FShownText.clear();
    clear();
}

bool TNumberEdit::fIsUnchanged() const {
    // setText() clears isModified(): only the user's keys, pastes and undos set it.
    return FHasValue && text() == FShownText && !isModified();
}

// After pSetValue(1.23456f, 2) shows the value rounded to two places, an untouched edit returns
// 1.23456f, not the rounded number.
bool TNumberEdit::fKeptOrTyped(float& AValue) const {
    if (fIsUnchanged()) {
        AValue = FValue;
        return true;
    }
    return fParseEditNumber(text(), AValue);
}
