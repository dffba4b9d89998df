#pragma once
// Pieces shared by the templet and model-library pages: a unit shown as three labels (base text, a
// raised "2", a suffix), the choice lists of sensor types, relation types and library models, the
// states of the edit buttons, and typed texts stored in the meter's fields.

#include <QString>
#include <QWidget>
#include <cstdint>

#include "uAppDataDef.h"
#include "uConfigDef.h"
#include "uSensorLibDef.h"

class QComboBox;
class QLabel;
class QPushButton;
struct TEditButtons;

class TUnitLabel : public QWidget {
    Q_OBJECT
public:
    explicit TUnitLabel(QWidget* AParent = nullptr);

    // The labels of a unit class (empty for an unknown one).
    void pSetUnitClass(uint8_t AUnitClass);
    // "uV/(W/m2)" for a heat-flux sensor, nothing for any other.
    void pSetCoefficientUnit(uint8_t ASensorTypeID);
    void pClear();
    // The unit as one line of text ("kW/m2").
    QString Text() const;

    QLabel* Label1() const { return FLabel1; }
    QLabel* Label2() const { return FLabel2; }
    QLabel* Label3() const { return FLabel3; }

private:
    QLabel* FLabel1;
    QLabel* FLabel2;
    QLabel* FLabel3;
};

// One item per entry of the meter's sensor type table, named in the language, carrying the type
// ID; with AAddNone a "none" item (type 0) first when the table has none.
void pFillSensorTypeCombo(QComboBox* ACombo, const TSensorTypeSumData& ATypes, int ALanguageID,
                          bool AAddNone = false);
// Relation types 0, 1 and 2 in the language.
void pFillRelationTypeCombo(QComboBox* ACombo, int ALanguageID);
// The library models of one sensor type in library order, carrying the model ID.
void pFillSensorModelCombo(QComboBox* ACombo, const TSensorModelLibSumData& ALib, uint8_t AType);
// Chooses the item carrying AValue; no choice when none does. Returns the index.
int pSelectItemByInt(QComboBox* ACombo, int32_t AValue);

// Enables each of Save, Cancel, Add, Del and Save To Meter its state names; a button without one
// stays as it is.
void pApplyEditButtons(const TEditButtons& AButtons, QPushButton* ASave, QPushButton* ACancel,
                       QPushButton* AAdd, QPushButton* ADel, QPushButton* ASaveToMeter);

// The name of a field in the three languages of the interface.
struct TFieldName {
    QString Zh, En, Fr;
    QString fText() const;  // in the program's language
};
// A caption of the text tables as a field name.
TFieldName fCaptionName(QString TComponentTitleName::*ACaption);

// Encodes ATyped into a meter text field of ASize bytes. A text that shows the field as it is
// leaves its bytes alone (a name of the field's full length, bytes the codec reads otherwise).
// When the field cannot hold the text whole, a box over AParent tells what it keeps, naming the
// field. A text with a character the meter's code page lacks is refused: a box says which, the
// field is left as it was and the result is false (the caller saves nothing).
bool fStoreMeterText(QWidget* AParent, const QString& ATyped, char* AField, size_t ASize,
                     const TFieldName& AName);

template <size_t N>
bool fStoreMeterText(QWidget* AParent, const QString& ATyped, char (&AField)[N],
                     const TFieldName& AName) {
    return fStoreMeterText(AParent, ATyped, AField, N, AName);
}

// The box that refuses a typed value: the field named, what was typed, nothing stored.
void pTellNotANumber(QWidget* AParent, const TFieldName& AName, const QString& ATyped);
