#pragma once
// List controls of the configuration windows that Qt has no exact match for: a radio group whose
// selection is an item index, and an in-memory table with the fields "ID" and "Name".

#include <QGroupBox>
#include <QList>
#include <QStandardItemModel>
#include <QStringList>
#include <QVariant>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A titled group of radio buttons, one per item; ItemIndex -1 while none is chosen. Each item
// may carry a data value (the list helpers put a code record there).
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* AParent = nullptr);
    TRadioGroup(const QString& ATitle, QWidget* AParent = nullptr);

    int Count() const { return int(FButtons.size()); }
    void AddItem(const QString& AText, const QVariant& AData = QVariant());
    void Clear();
    QString ItemText(int AIndex) const;
    QVariant ItemData(int AIndex) const;
    void SetItemData(int AIndex, const QVariant& AData);
    QStringList Items() const;

    int ItemIndex() const { return FItemIndex; }
    // -1 or an index out of range chooses nothing.
    void SetItemIndex(int AIndex);

    // Buttons per row, filled column by column.
    int Columns() const { return FColumns; }
    void SetColumns(int AColumns);

    QRadioButton* Button(int AIndex) const;

signals:
    // Any change of the selection, by the user or by the program.
    void ItemIndexChanged(int AIndex);
    // The user chose an item.
    void Clicked(int AIndex);

private:
    void pLayout();
    QButtonGroup* FGroup;
    QGridLayout* FLayout;
    QList<QRadioButton*> FButtons;
    QList<QVariant> FData;
    int FItemIndex = -1;
    int FColumns = 1;
};

// An in-memory table with the integer field "ID" and the text field "Name" (columns 0 and 1).
class TClientDataSet : public QStandardItemModel {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* AParent = nullptr);

    bool Active() const { return FActive; }
    // Creates the table anew, empty and open.
    void CreateDataSet();
    void Close() { FActive = false; }
    void EmptyDataSet();
    void AppendRecord(int AID, const QString& AName);
    int RecordCount() const { return rowCount(); }
    int FieldID(int ARow) const;
    QString FieldName(int ARow) const;

private:
    bool FActive = false;
};
