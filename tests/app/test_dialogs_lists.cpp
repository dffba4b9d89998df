// List helpers: choice lists filled from the dictionary, records of the items, codes read back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>

#include "uDictBLL.h"
#include "uListControls.h"
#include "uUICommonFunc.h"

namespace {
// A dictionary service for the test's life (the program makes one at start-up).
struct TDictScope {
    TDictBLL* old = gDictBLL;
    TDictBLL dict;
    TDictScope() {
        dict.ReloadAllData();
        gDictBLL = &dict;
    }
    ~TDictScope() { gDictBLL = old; }
};

TArrayDict Rows(std::initializer_list<std::pair<int, const char*>> AItems) {
    TArrayDict rows;
    for (const auto& [code, name] : AItems) {
        TBDict r;
        r.ValueInt = code;
        r.Name = name;
        rows << r;
    }
    return rows;
}

_CbbItemItemData RecordAt(QComboBox& ACombo, int AIndex) {
    return ACombo.itemData(AIndex, ItemDataRole).value<_CbbItemItemData>();
}
}  // namespace

TEST(UILists, FillByKindWithEmptyFirstItem) {
    TDictScope scope;
    TArrayDict rows;
    ASSERT_TRUE(gDictBLL->fGetDictDataByProgPID(rows, "PackagingForms"));
    ASSERT_EQ(rows.size(), 3);

    QComboBox combo;
    int changes = 0;
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    pFillComboByProgPID(&combo, "PackagingForms", true);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(0), "");
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(changes, 0);  // a fill is not a choice of the user
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(combo.itemText(i + 1), rows[i].Name);
        EXPECT_EQ(RecordAt(combo, i + 1).C, rows[i].ValueChar);
        EXPECT_EQ(RecordAt(combo, i + 1).i, 0);
    }
    EXPECT_EQ(fGetSelectedChar(&combo), 0);  // the empty item's record is all zero
    combo.setCurrentIndex(2);
    EXPECT_EQ(fGetSelectedChar(&combo), rows[1].ValueChar);
    EXPECT_EQ(fGetItemIndexByChar(&combo, rows[2].ValueChar), 3);

    TRadioGroup group;
    pFillRadioGroupByProgPID(&group, "PackagingForms", false);
    ASSERT_EQ(group.Count(), 3);
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_EQ(fGetSelectedChar(&group), rows[0].ValueChar);
    EXPECT_EQ(fGetItemIndexByChar(&group, rows[1].ValueChar), 1);
    EXPECT_EQ(fGetItemIndexByChar(&group, 'Z'), -1);
}

TEST(UILists, WithoutDictionaryNothingChanges) {
    TDictBLL* old = gDictBLL;
    gDictBLL = nullptr;
    QComboBox combo;
    combo.addItem("keep");
    pFillComboByProgPID(&combo, "PackagingForms", true);
    pFillComboByProgPID(&combo, "PackagingForms", true, 1);
    EXPECT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.itemText(0), "keep");
    TRadioGroup group;
    group.AddItem("keep");
    pFillRadioGroupByProgPID(&group, "PackagingForms", false);
    EXPECT_EQ(group.Items(), QStringList{"keep"});
    gDictBLL = old;
}

TEST(UILists, IntegerCodesFirstMatchAndEmptySelections) {
    QComboBox combo;
    // Empty list: no choice.
    EXPECT_EQ(fGetSelectedChar(&combo), 255);
    EXPECT_EQ(fGetSelectedInt(&combo), -1);
    uint8_t ctype = 7, c = 7;
    EXPECT_FALSE(fGetSelectedItemChars(&combo, ctype, c));

    pFillComboByDictArray(&combo, Rows({{5, "five"}, {9, "nine"}, {5, "five again"}}), false);
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(fGetSelectedInt(&combo), 5);
    EXPECT_EQ(fGetItemIndexByInt(&combo, 5), 0);  // two items carry 5: the first
    EXPECT_EQ(fGetItemIndexByInt(&combo, 9), 1);
    EXPECT_EQ(fGetItemIndexByInt(&combo, 65535), -1);
    ASSERT_TRUE(fGetSelectedItemChars(&combo, ctype, c));
    EXPECT_EQ(ctype, 0);
    EXPECT_EQ(c, 0);

    // An item without a record is passed over by searches and reads as no record.
    combo.insertItem(0, "plain");
    combo.setCurrentIndex(0);
    EXPECT_EQ(fGetSelectedInt(&combo), -1);
    EXPECT_EQ(fGetSelectedChar(&combo), 255);
    EXPECT_EQ(fGetItemIndexByInt(&combo, 5), 1);

    pClearItemData(&combo);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentIndex(), -1);
    pFillComboByDictArray(&combo, {}, false);
    EXPECT_EQ(combo.currentIndex(), -1);
}

TEST(UILists, RadioGroupAsFlag) {
    TRadioGroup group;
    pBoolToRadioGroup(&group, true);  // no items: nothing
    EXPECT_EQ(group.ItemIndex(), -1);
    group.AddItem("only");
    pBoolToRadioGroup(&group, false);  // one item: unchanged
    EXPECT_EQ(group.ItemIndex(), -1);
    EXPECT_FALSE(fRadioGroupToBool(&group));
    group.AddItem("second");
    pBoolToRadioGroup(&group, false);
    EXPECT_EQ(group.ItemIndex(), 1);
    EXPECT_FALSE(fRadioGroupToBool(&group));
    pBoolToRadioGroup(&group, true);
    EXPECT_EQ(group.ItemIndex(), 0);
    EXPECT_TRUE(fRadioGroupToBool(&group));
    EXPECT_TRUE(group.Button(0)->isChecked());
    group.SetItemIndex(-1);
    EXPECT_FALSE(group.Button(0)->isChecked());
    EXPECT_EQ(fGetSelectedChar(&group), 255);
}

TEST(UILists, DataSetOpenIsEmptiedClosedIsAppendedTo) {
    TClientDataSet table;
    pResetClientDataSet(&table);
    EXPECT_TRUE(table.Active());
    pFillDataSetByDictArray(&table, Rows({{1, "a"}, {2, "b"}}), true);
    ASSERT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.FieldID(0), 0);
    EXPECT_EQ(table.FieldName(0), "");
    EXPECT_EQ(table.FieldID(2), 2);
    EXPECT_EQ(table.FieldName(2), "b");
    pFillDataSetByDictArray(&table, Rows({{7, "x"}}), false);  // open: emptied first
    ASSERT_EQ(table.RecordCount(), 1);
    table.Close();
    pFillDataSetByDictArray(&table, Rows({{8, "y"}}), false);  // closed: appended to
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.FieldID(1), 8);
    pResetClientDataSet(&table);
    EXPECT_EQ(table.RecordCount(), 0);
}

TEST(UILists, CheckListClearedWithItsRecords) {
    QListWidget list;
    auto* item = new QListWidgetItem("a", &list);
    item->setData(ItemDataRole, QVariant::fromValue(_CbbItemItemData{}));
    pClearItemData(&list);
    EXPECT_EQ(list.count(), 0);
}
