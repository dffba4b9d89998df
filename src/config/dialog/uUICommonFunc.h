#pragma once
// Fills choice lists (combo boxes, radio groups, check lists) and in-memory tables from the
// dictionary of enumerations and reads the chosen code back. Every item gets a record with its
// code: the integer code of the row in `i` or its one-character code in `C`. The records travel
// in the items' data (Qt::UserRole), so clearing a list releases them.

#include <QMetaType>
#include <QString>
#include <cstdint>

#include "uDBTableBaseDef.h"
#include "uSensorLibDef.h"

class QComboBox;
class QListWidget;
class TClientDataSet;
class TRadioGroup;

// The record attached to a list item; all zero or empty unless a helper sets a field.
struct _CbbItemItemData {
    QString S;
    uint8_t C = 0;
    uint8_t CType = 0;
    int32_t i = 0;
    int32_t iParam = 0;
    double f = 0.0;
    bool B = false;
    float fValue1 = 0.0f;
    float fValue2 = 0.0f;
};
Q_DECLARE_METATYPE(_CbbItemItemData)

// Record of the sensor serial-number lists (made and used by the sensor parameter window).
struct _SensorSNCbbItemItemData {
    QString SNName;
    int32_t SNIndex = 0;
    TSensorCalParam SensorSNData{};
};
Q_DECLARE_METATYPE(_SensorSNCbbItemItemData)

// The role under which items carry their record.
inline constexpr int ItemDataRole = Qt::UserRole;

// Remove every item with its record; a combo box is left with no selection.
void pClearItemData(TRadioGroup* ARadioGroup);
void pClearItemData(QComboBox* AComboBox);
void pClearItemData(QListWidget* ACheckListBox);

// Items named after the rows, each with i := the row's ValueInt; the first item chosen.
void pFillComboByDictArray(QComboBox* AComboBox, const TArrayDict& ADictData, bool AIsAddEmpty);
// The rows of a kind (all languages, or one), each item with C := the row's ValueChar; the first
// item chosen. Nothing changes while the dictionary service does not exist.
void pFillComboByProgPID(QComboBox* AComboBox, const QString& AProgPID, bool AIsAddEmpty);
void pFillComboByProgPID(QComboBox* AComboBox, const QString& AProgPID, bool AIsAddEmpty,
                         int ALanguageID);
void pFillRadioGroupByProgPID(TRadioGroup* ARadioGroup, const QString& AProgPID, bool AIsAddEmpty);
void pFillRadioGroupByProgPID(TRadioGroup* ARadioGroup, const QString& AProgPID, bool AIsAddEmpty,
                              int ALanguageID);
// An open table is emptied first (a closed one is appended to); rows (ValueInt, Name).
void pFillDataSetByDictArray(TClientDataSet* ADataSet, const TArrayDict& ADictData,
                             bool AIsAddEmpty);
// The table made anew, empty and open.
void pResetClientDataSet(TClientDataSet* ADataSet);

// C of the chosen item's record; 255 when nothing is chosen or the item has no record.
uint8_t fGetSelectedChar(QComboBox* AComboBox);
uint8_t fGetSelectedChar(TRadioGroup* ARadioGroup);
// i of the chosen item's record; -1 when nothing is chosen or the item has no record.
int32_t fGetSelectedInt(QComboBox* AComboBox);
// False when nothing is chosen; else CType and C of the chosen record.
bool fGetSelectedItemChars(QComboBox* AComboBox, uint8_t& ACType, uint8_t& AC);
// Index of the first item whose record has that code; -1 when none. Items without a record are
// passed over.
int fGetItemIndexByChar(TRadioGroup* ARadioGroup, uint8_t AChar);
int fGetItemIndexByChar(QComboBox* AComboBox, uint8_t AChar);
int fGetItemIndexByInt(QComboBox* AComboBox, uint16_t AValue);
// True when the first item is chosen.
bool fRadioGroupToBool(TRadioGroup* ARadioGroup);
// Chooses item 0 for True, 1 for False; a group of fewer than two items is left alone.
void pBoolToRadioGroup(TRadioGroup* ARadioGroup, bool AValue);
