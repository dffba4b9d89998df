#pragma once
// The page's list of its data map: one entry per file, captioned with the file's name, its state
// shown by an icon (the image index equals the file's state), a file cut short in red with what
// it holds as its tool tip. The list widget is the page's; this keeps how an entry shows in one
// place.

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

class QTreeWidgetItem;

// Icon of a data-map entry; the image index equals the state of its file (0..4).
QIcon fDataMapStateIcon(int AImageIndex);

class TDataMapList {
public:
    void SetList(QTreeWidget* AList) { FList = AList; }
    QTreeWidget* List() const { return FList; }

    // The entry of that caption; nullptr when none (or no list).
    QTreeWidgetItem* fFind(const QString& AFileName) const;
    QTreeWidgetItem* fSelected() const;
    // A new entry with the state image; nullptr without a list.
    QTreeWidgetItem* fAdd(const QString& AFileName, int AFileState);
    static int fImageIndex(const QTreeWidgetItem* AItem);
    static void pSetImageIndex(QTreeWidgetItem* AItem, int AImageIndex);
    // Selects AItem alone (nullptr: nothing) without telling the list's listeners.
    void pSelectQuietly(QTreeWidgetItem* AItem);
    // The entry of AName shows as cut short with ATip, or as whole for an empty ATip.
    void pShowIncomplete(const QString& AName, const QString& ATip);
    // Every entry goes, without telling the list's listeners.
    void pClear();

private:
    // The page owns the list and may destroy it first.
    QPointer<QTreeWidget> FList;
};
