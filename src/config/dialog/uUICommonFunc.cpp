/*
 * Fills combo boxes, radio groups and client datasets from dictionary rows, and reads the
 * selection back. Each list item carries a _CbbItemItemData record as its data. Fillers that read
 * rows by ProgPID store ValueChar in the record's C; those given an array store ValueInt in i. The
 * readers compare that same field, so the filler and the reader must match. The fill helpers clear
 * the control, optionally add an empty first item, add one item per row and select the first item.
 * The readers return 255 or -1 when there is no control, no selection or no record.
 */
#include "uUICommonFunc.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include "uDictBLL.h"
#include "uListControls.h"

namespace {
bool fRecordOf(const QVariant& AData, _CbbItemItemData& ARecord) {
    // A null or unconvertible QVariant returns false and leaves ARecord as it was.
    if (!AData.canConvert<_CbbItemItemData>() || !AData.isValid()) return false;
    ARecord = AData.value<_CbbItemItemData>();
    return true;
}

QVariant fIntRecord(int32_t AValue) {
    _CbbItemItemData r;
    r.i = AValue;
    return QVariant::fromValue(r);
}

QVariant fCharRecord(uint8_t AValue) {
    _CbbItemItemData r;
    r.C = AValue;
    return QVariant::fromValue(r);
}

// Returns false when no dictionary logic exists; the caller then leaves the control untouched. A
// negative language selects the lookup without a language.
bool fGetRows(TArrayDict& ARows, const QString& AProgPID, int ALanguageID) {
    if (!gDictBLL) return false;
    if (ALanguageID < 0)
        gDictBLL->fGetDictDataByProgPID(ARows, AProgPID);
    else
        gDictBLL->fGetDictDataByProgPIDInLanguage(ARows, AProgPID, ALanguageID);
    return true;
}

void pFillCombo(QComboBox* AComboBox, const QString& AProgPID, bool AIsAddEmpty, int ALanguageID) {
    TArrayDict rows;
    if (!AComboBox || !fGetRows(rows, AProgPID, ALanguageID)) return;
    // The blocker keeps currentIndexChanged from firing while the list is rebuilt and index 0 is
    // chosen; it is released at the end of the function.
    const QSignalBlocker block(AComboBox);
    AComboBox->setUpdatesEnabled(false);
    pClearItemData(AComboBox);
    if (AIsAddEmpty) AComboBox->addItem(QString(), QVariant::fromValue(_CbbItemItemData{}));
    for (const TBDict& row : rows) AComboBox->addItem(row.Name, fCharRecord(row.ValueChar));
    AComboBox->setCurrentIndex(AComboBox->count() > 0 ? 0 : -1);
    AComboBox->setUpdatesEnabled(true);
}

void pFillRadioGroup(TRadioGroup* ARadioGroup, const QString& AProgPID, bool AIsAddEmpty,
                     int ALanguageID) {
    TArrayDict rows;
    if (!ARadioGroup || !fGetRows(rows, AProgPID, ALanguageID)) return;
    // No signals are blocked here, unlike the combo fill, so listeners of ItemIndexChanged may
    // hear the selection of item 0. On an empty group, index 0 chooses nothing.
    ARadioGroup->setUpdatesEnabled(false);
    pClearItemData(ARadioGroup);
    if (AIsAddEmpty) ARadioGroup->AddItem(QString(), QVariant::fromValue(_CbbItemItemData{}));
    for (const TBDict& row : rows) ARadioGroup->AddItem(row.Name, fCharRecord(row.ValueChar));
    ARadioGroup->SetItemIndex(0);
    ARadioGroup->setUpdatesEnabled(true);
}
}  // namespace

void pClearItemData(TRadioGroup* ARadioGroup) {
    if (ARadioGroup) ARadioGroup->Clear();
}

void pClearItemData(QComboBox* AComboBox) {
    if (!AComboBox) return;
    AComboBox->clear();
    AComboBox->setCurrentIndex(-1);
}

void pClearItemData(QListWidget* ACheckListBox) {
    if (ACheckListBox) ACheckListBox->clear();
}

void pFillComboByDictArray(QComboBox* AComboBox, const TArrayDict& ADictData, bool AIsAddEmpty) {
    if (!AComboBox) return;
    const QSignalBlocker block(AComboBox);
    AComboBox->setUpdatesEnabled(false);
    pClearItemData(AComboBox);
    if (AIsAddEmpty) AComboBox->addItem(QString(), QVariant::fromValue(_CbbItemItemData{}));
    for (const TBDict& row : ADictData) AComboBox->addItem(row.Name, fIntRecord(row.ValueInt));
    AComboBox->setCurrentIndex(AComboBox->count() > 0 ? 0 : -1);
    AComboBox->setUpdatesEnabled(true);
}

void pFillComboByProgPID(QComboBox* AComboBox, const QString& AProgPID, bool AIsAddEmpty) {
    pFillCombo(AComboBox, AProgPID, AIsAddEmpty, -1);
}

void pFillComboByProgPID(QComboBox* AComboBox, const QString& AProgPID, bool AIsAddEmpty,
                         int ALanguageID) {
    // A negative language is mapped to 0, so -1 here loads language 0; only the three-argument
    // overload uses the lookup without a language.
    pFillCombo(AComboBox, AProgPID, AIsAddEmpty, ALanguageID < 0 ? 0 : ALanguageID);
}

void pFillRadioGroupByProgPID(TRadioGroup* ARadioGroup, const QString& AProgPID, bool AIsAddEmpty) {
    pFillRadioGroup(ARadioGroup, AProgPID, AIsAddEmpty, -1);
}

void pFillRadioGroupByProgPID(TRadioGroup* ARadioGroup, const QString& AProgPID, bool AIsAddEmpty,
                              int ALanguageID) {
    pFillRadioGroup(ARadioGroup, AProgPID, AIsAddEmpty, ALanguageID < 0 ? 0 : ALanguageID);
}

void pFillDataSetByDictArray(TClientDataSet* ADataSet, const TArrayDict& ADictData,
                             bool AIsAddEmpty) {
    if (!ADataSet) return;
    // Only an open dataset is emptied first. The optional empty record has ID 0 and an empty Name.
    if (ADataSet->Active()) ADataSet->EmptyDataSet();
    if (AIsAddEmpty) ADataSet->AppendRecord(0, QString());
    for (const TBDict& row : ADictData) ADataSet->AppendRecord(row.ValueInt, row.Name);
}

void pResetClientDataSet(TClientDataSet* ADataSet) {
    if (!ADataSet) return;
    // Close then CreateDataSet leaves the table recreated, empty and open.
    ADataSet->Close();
    ADataSet->CreateDataSet();
}

uint8_t fGetSelectedChar(QComboBox* AComboBox) {
    _CbbItemItemData r;
    if (!AComboBox || AComboBox->currentIndex() < 0 ||
        !fRecordOf(AComboBox->itemData(AComboBox->currentIndex(), ItemDataRole), r))
        return 255;
    return r.C;
}

uint8_t fGetSelectedChar(TRadioGroup* ARadioGroup) {
    _CbbItemItemData r;
    if (!ARadioGroup || ARadioGroup->ItemIndex() < 0 ||
        !fRecordOf(ARadioGroup->ItemData(ARadioGroup->ItemIndex()), r))
        return 255;
    return r.C;
}

int32_t fGetSelectedInt(QComboBox* AComboBox) {
    _CbbItemItemData r;
    if (!AComboBox || AComboBox->currentIndex() < 0 ||
        !fRecordOf(AComboBox->itemData(AComboBox->currentIndex(), ItemDataRole), r))
        return -1;
    return r.i;
}

bool fGetSelectedItemChars(QComboBox* AComboBox, uint8_t& ACType, uint8_t& AC) {
    _CbbItemItemData r;
    if (!AComboBox || AComboBox->currentIndex() < 0) return false;
    // An item without a record reads as an all-zero record.
    fRecordOf(AComboBox->itemData(AComboBox->currentIndex(), ItemDataRole), r);
    ACType = r.CType;
    AC = r.C;
    return true;
}

// The first match wins, so with duplicate codes the lowest index is returned.
int fGetItemIndexByChar(TRadioGroup* ARadioGroup, uint8_t AChar) {
    if (!ARadioGroup) return -1;
    _CbbItemItemData r;
    for (int i = 0; i < ARadioGroup->Count(); ++i)
        if (fRecordOf(ARadioGroup->ItemData(i), r) && r.C == AChar) return i;
    return -1;
}

int fGetItemIndexByChar(QComboBox* AComboBox, uint8_t AChar) {
    if (!AComboBox) return -1;
    _CbbItemItemData r;
    for (int i = 0; i < AComboBox->count(); ++i)
        if (fRecordOf(AComboBox->itemData(i, ItemDataRole), r) && r.C == AChar) return i;
    return -1;
}

int fGetItemIndexByInt(QComboBox* AComboBox, uint16_t AValue) {
    if (!AComboBox) return -1;
    _CbbItemItemData r;
    for (int i = 0; i < AComboBox->count(); ++i)
        if (fRecordOf(AComboBox->itemData(i, ItemDataRole), r) && r.i == int32_t(AValue)) return i;
    return -1;
}

bool fRadioGroupToBool(TRadioGroup* ARadioGroup) {
    // True only when item 0 is chosen; no selection (-1) and every other index read as false.
    return ARadioGroup && ARadioGroup->ItemIndex() == 0;
}

void pBoolToRadioGroup(TRadioGroup* ARadioGroup, bool AValue) {
    // Needs at least two items: true selects index 0, false selects index 1.
    if (!ARadioGroup || ARadioGroup->Count() <= 1) return;
    ARadioGroup->SetItemIndex(AValue ? 0 : 1);
}
