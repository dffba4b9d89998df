/*
 * TRadioGroup is a group box of radio buttons in an exclusive QButtonGroup, where each button's id
 * is its index, paired with a parallel list of item data. FItemIndex holds the selected index, or
 * -1 for none, and both clicks and SetItemIndex keep it current. Buttons are placed column by
 * column in a grid. TClientDataSet is a two-column ID/Name item model.
 */
#include "uListControls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(QWidget* AParent) : TRadioGroup(QString(), AParent) {}

TRadioGroup::TRadioGroup(const QString& ATitle, QWidget* AParent)
    : QGroupBox(ATitle, AParent), FGroup(new QButtonGroup(this)), FLayout(new QGridLayout(this)) {
    FGroup->setExclusive(true);
    FLayout->setContentsMargins(8, 4, 8, 4);
    // A user click emits ItemIndexChanged only when the selection moves, but Clicked on every
    // click, including a repeat click on the same button.
    connect(FGroup, &QButtonGroup::idClicked, this, [this](int AId) {
        if (AId != FItemIndex) {
            FItemIndex = AId;
            emit ItemIndexChanged(AId);
        }
        emit Clicked(AId);
    });
}

void TRadioGroup::AddItem(const QString& AText, const QVariant& AData) {
    auto* b = new QRadioButton(AText, this);
    // The button id equals its position, which holds because items are only appended and Clear
    // removes all of them.
    FGroup->addButton(b, int(FButtons.size()));
    FButtons.append(b);
    FData.append(AData);
    pLayout();
}

void TRadioGroup::Clear() {
    // ItemIndexChanged(-1) is emitted only when something was selected, so clearing an empty or
    // unselected group stays silent.
    const bool hadSelection = FItemIndex != -1;
    FItemIndex = -1;
    for (QRadioButton* b : FButtons) {
        FGroup->removeButton(b);
        delete b;
    }
    FButtons.clear();
    FData.clear();
    if (hadSelection) emit ItemIndexChanged(-1);
}

QString TRadioGroup::ItemText(int AIndex) const {
    QRadioButton* b = Button(AIndex);
    return b ? b->text() : QString();
}

QVariant TRadioGroup::ItemData(int AIndex) const {
    return (AIndex >= 0 && AIndex < FData.size()) ? FData[AIndex] : QVariant();
}

void TRadioGroup::SetItemData(int AIndex, const QVariant& AData) {
    if (AIndex >= 0 && AIndex < FData.size()) FData[AIndex] = AData;
}

QStringList TRadioGroup::Items() const {
    QStringList list;
    for (QRadioButton* b : FButtons) list << b->text();
    return list;
}

QRadioButton* TRadioGroup::Button(int AIndex) const {
    return (AIndex >= 0 && AIndex < FButtons.size()) ? FButtons[AIndex] : nullptr;
}

void TRadioGroup::SetItemIndex(int AIndex) {
    // Any out-of-range index, for example 7 with three buttons, becomes -1 and clears the
    // selection.
    if (AIndex < 0 || AIndex >= FButtons.size()) AIndex = -1;
    if (AIndex == FItemIndex) return;
    FItemIndex = AIndex;
    if (AIndex >= 0) {
        FButtons[AIndex]->setChecked(true);
    } else {
        // An exclusive group cannot uncheck its last button directly.
        FGroup->setExclusive(false);
        for (QRadioButton* b : FButtons) b->setChecked(false);
        FGroup->setExclusive(true);
    }
    emit ItemIndexChanged(AIndex);
}

void TRadioGroup::SetColumns(int AColumns) {
    // At least one column is kept, so the row count below never divides by zero.
    FColumns = AColumns < 1 ? 1 : AColumns;
    pLayout();
}

void TRadioGroup::pLayout() {
    const int n = int(FButtons.size());
    // Fills columns top to bottom: with five buttons and two columns, rows = 3, so button 3 goes
    // to row 0, column 1 and button 4 to row 1, column 1.
    const int rows = (n + FColumns - 1) / FColumns;
    for (int i = 0; i < n; ++i) {
        FLayout->removeWidget(FButtons[i]);
        FLayout->addWidget(FButtons[i], rows ? i % rows : 0, rows ? i / rows : 0);
    }
}

TClientDataSet::TClientDataSet(QObject* AParent) : QStandardItemModel(AParent) {
    setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name")});
}

// Drops all rows, restores the two headed columns and marks the set active.
void TClientDataSet::CreateDataSet() {
    removeRows(0, rowCount());
    setColumnCount(2);
    setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Name")});
    FActive = true;
}

void TClientDataSet::EmptyDataSet() {
    removeRows(0, rowCount());
}

void TClientDataSet::AppendRecord(int AID, const QString& AName) {
    auto* id = new QStandardItem;
    // The ID is stored as a number in the display role so FieldID can read it back with toInt; a
    // row that does not exist gives 0 there and an empty name in FieldName.
    id->setData(AID, Qt::DisplayRole);
    appendRow({id, new QStandardItem(AName)});
}

int TClientDataSet::FieldID(int ARow) const {
    return data(index(ARow, 0)).toInt();
}

QString TClientDataSet::FieldName(int ARow) const {
    return data(index(ARow, 1)).toString();
}
