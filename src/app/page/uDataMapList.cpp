/*
 * Keeps how data-map entries look and are found in one place: each entry is a top-level item
 * captioned with its file name, with its state image index stored under a user role beside a drawn
 * icon. Icons are drawn once per index and cached. Quiet selection and clearing block the list's
 * signals. Each member that reaches the list through FList returns nullptr or does nothing once
 * the list is gone.
 */
#include "uDataMapList.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <array>

namespace {

// fImageIndex reads the index back from this role; an item that never got one reads as 0 through
// toInt.
constexpr int DATA_MAP_IMAGE_ROLE = Qt::UserRole + 1;
const QColor INCOMPLETE_COLOR(0xB0, 0, 0);

}  // namespace

QIcon fDataMapStateIcon(int AImageIndex) {
    static const std::array<QColor, 5> cColors{QColor(220, 40, 40), QColor(240, 160, 0),
                                               QColor(40, 160, 60), QColor(40, 100, 220),
                                               QColor(130, 130, 130)};
    // Filled on first use per index and reused afterwards. An index outside 0..4 gets a null icon,
    // but pSetImageIndex still stores it.
    static std::array<QIcon, 5> sIcons;
    if (AImageIndex < 0 || AImageIndex >= static_cast<int>(cColors.size())) return QIcon();
    QIcon& icon = sIcons[static_cast<size_t>(AImageIndex)];
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(cColors[static_cast<size_t>(AImageIndex)].darker(140));
        painter.setBrush(cColors[static_cast<size_t>(AImageIndex)]);
        painter.drawEllipse(2, 2, 12, 12);
        painter.end();
        icon = QIcon(pixmap);
    }
    return icon;
}

QTreeWidgetItem* TDataMapList::fFind(const QString& AFileName) const {
    if (!FList) return nullptr;
    // Linear search over the top-level items; with duplicate captions the first wins.
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FList->topLevelItem(i);
        if (item->text(0) == AFileName) return item;
    }
    return nullptr;
}

QTreeWidgetItem* TDataMapList::fSelected() const {
    if (!FList) return nullptr;
    const QList<QTreeWidgetItem*> items = FList->selectedItems();
    // With several items selected, only the first is returned.
    return items.isEmpty() ? nullptr : items.first();
}

QTreeWidgetItem* TDataMapList::fAdd(const QString& AFileName, int AFileState) {
    if (!FList) return nullptr;
    // Giving FList as parent appends the item and makes the list its owner.
    auto* item = new QTreeWidgetItem(FList);
    item->setText(0, AFileName);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    pSetImageIndex(item, AFileState);
    return item;
}

int TDataMapList::fImageIndex(const QTreeWidgetItem* AItem) {
    return AItem ? AItem->data(0, DATA_MAP_IMAGE_ROLE).toInt() : -1;
}

void TDataMapList::pSetImageIndex(QTreeWidgetItem* AItem, int AImageIndex) {
    if (!AItem) return;
    AItem->setData(0, DATA_MAP_IMAGE_ROLE, AImageIndex);
    AItem->setIcon(0, fDataMapStateIcon(AImageIndex));
}

void TDataMapList::pSelectQuietly(QTreeWidgetItem* AItem) {
    if (!FList) return;
    // The blocker lifts on return, so listeners see neither the clearing nor the new current item.
    const QSignalBlocker block(FList);
    FList->clearSelection();
    if (AItem) {
        FList->setCurrentItem(AItem);
        AItem->setSelected(true);
    }
}

void TDataMapList::pShowIncomplete(const QString& AName, const QString& ATip) {
    QTreeWidgetItem* item = fFind(AName);
    if (!item) return;
    if (!ATip.isEmpty()) {
        item->setForeground(0, QBrush(INCOMPLETE_COLOR));
        item->setToolTip(0, ATip);
    } else {
        // Clearing the role, rather than setting a brush, brings back the list's own text colour.
        item->setData(0, Qt::ForegroundRole, QVariant());
        item->setToolTip(0, QString());
    }
}

void TDataMapList::pClear() {
    if (!FList) return;
    const QSignalBlocker block(FList);
    // Deletes every item, so item pointers taken earlier dangle afterwards.
    FList->clear();
}
