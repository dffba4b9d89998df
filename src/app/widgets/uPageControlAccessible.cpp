/*
 * Gives TPageTabBar an accessible tree that matches the screen: the bar's children are its visible
 * tabs in bar order, then its scroll buttons that are not hidden. Each tab is a small interface
 * tied to the bar by a guarded pointer and an index. It is registered with QAccessible and cached
 * in FTabs, so one tab index always answers with the same interface. A tab's press action sets the
 * bar's current index, which reaches the page control through currentChanged like a user's pick.
 * The factory is installed when the first TPageTabBar is built.
 */
#include "uPageControlAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// One visible tab: named by its caption, pressed to bring its page to the front.
class TPageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TPageTabAccessible(QTabBar* ABar, int AIndex) : FBar(ABar), FIndex(AIndex) {}

    void* interface_cast(QAccessible::InterfaceType AType) override {
        return AType == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
    }
    // The guarded pointer turns null when the bar is deleted, so a tab that outlives its bar
    // reports invalid instead of touching it.
    bool isValid() const override { return FBar && FIndex < FBar->count(); }
    // A tab has no QObject of its own.
    QObject* object() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // Starts from the bar's own state and adds the tab's selection on top.
        s = parent()->state();
        const bool current = FBar->currentIndex() == FIndex;
        s.selectable = true;
        s.selected = current;
        s.focused = current;  // as Qt marks the tab in front
        s.invisible = !FBar->isTabVisible(FIndex);
        return s;
    }
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = FBar->tabRect(FIndex);
        // tabRect is in the bar's coordinates, while accessibility works in screen coordinates.
        return QRect(FBar->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text AText) const override {
        if (!isValid()) return {};
        // The name reverses the page control's ampersand doubling, so "R&&D" reads "R&D"; the
        // description is the tooltip, which the page control fills from the sheet's hint.
        if (AText == QAccessible::Name)
            return FBar->tabText(FIndex).replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (AText == QAccessible::Description) return FBar->tabToolTip(FIndex);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(FBar.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& AName) override {
        // Takes the same path as a click: the bar's currentChanged drives the page control, which
        // puts the bar back if the tab is hidden.
        if (isValid() && AName == pressAction()) FBar->setCurrentIndex(FIndex);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int Index() const { return FIndex; }

private:
    QPointer<QTabBar> FBar;
    int FIndex;
};

class TPageTabBarAccessible : public QAccessibleWidget {
public:
    explicit TPageTabBarAccessible(QWidget* AWidget)
        : QAccessibleWidget(AWidget, QAccessible::PageTabList) {}
    ~TPageTabBarAccessible() override {
        // The cached tab interfaces were registered by this object and are removed with it.
        for (QAccessible::Id id : std::as_const(FTabs)) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(Visible().size() + Buttons().size()); }
    QAccessibleInterface* child(int AIndex) const override {
        // Example: tabs 0 to 3 with tab 1 hidden and one scroll button shown. Children 0, 1 and 2
        // are tabs 0, 2 and 3, child 3 is the button, and child 4 is nullptr.
        const QList<int> tabs = Visible();
        if (AIndex < 0) return nullptr;
        if (AIndex < tabs.size()) return Tab(tabs[AIndex]);
        const QList<QWidget*> buttons = Buttons();
        AIndex -= int(tabs.size());
        return AIndex < buttons.size() ? QAccessible::queryAccessibleInterface(buttons[AIndex])
                                       : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* AChild) const override {
        // Matching by pointer works because Tab hands out the cached interface for each index.
        for (int i = 0, n = childCount(); i < n; ++i)
            if (child(i) == AChild) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int AX, int AY) const override {
        for (int i = 0, n = childCount(); i < n; ++i)
            if (QAccessibleInterface* c = child(i); c && c->rect().contains(AX, AY)) return c;
        return nullptr;
    }
    QString text(QAccessible::Text AText) const override {
        // The bar takes the name of its current tab only while that tab is visible. With a page in
        // front under a hidden tab, it keeps the widget's default name.
        if (AText == QAccessible::Name && Bar()->currentIndex() >= 0 &&
            Bar()->isTabVisible(Bar()->currentIndex()))
            return Tab(Bar()->currentIndex())->text(AText);
        return QAccessibleWidget::text(AText);
    }

private:
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
    QList<int> Visible() const {
        QList<int> out;
        for (int i = 0; i < Bar()->count(); ++i)
            if (Bar()->isTabVisible(i)) out << i;
        return out;
    }
    // The bar's scroll buttons, when they show.
    QList<QWidget*> Buttons() const {
        QList<QWidget*> out;
        for (QWidget* w : Bar()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden()) out << w;
        return out;
    }
    QAccessibleInterface* Tab(int AIndex) const {
        if (const auto it = FTabs.constFind(AIndex); it != FTabs.cend())
            if (QAccessibleInterface* i = QAccessible::accessibleInterface(*it)) return i;
        auto* tab = new TPageTabAccessible(Bar(), AIndex);
        // Registering hands the interface to QAccessible's cache under the returned id.
        FTabs.insert(AIndex, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }

    mutable QHash<int, QAccessible::Id> FTabs;  // by the bar's tab index, which never changes
};

QAccessibleInterface* PageTabBarFactory(const QString& AClassName, QObject* AObject) {
    // Qt asks factories with the class names of the object and its bases. Returning nullptr leaves
    // every other class to the default interfaces.
    if (AClassName == QLatin1String("TPageTabBar") && AObject && AObject->isWidgetType())
        return new TPageTabBarAccessible(static_cast<QWidget*>(AObject));
    return nullptr;
}

}  // namespace

TPageTabBar::TPageTabBar(QWidget* AParent) : QTabBar(AParent) {
    // A function-local static runs its initialiser once, so the factory is installed on the first
    // construction and never again.
    static const bool installed = (QAccessible::installFactory(PageTabBarFactory), true);
    (void)installed;
}
