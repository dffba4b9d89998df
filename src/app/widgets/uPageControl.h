#pragma once
// A page control whose tab visibility and page in front are separate states: a page can be in
// front while its own tab is hidden (the no-meter page at start-up), and hiding or showing tabs
// follows the classic tab control rules:
// - hiding the tab of the page in front brings the page of the next visible tab (or the last
//   visible one) to the front, or no page at all when no tab is left;
// - showing a tab while no tab is visible brings its page to the front;
// - otherwise showing a tab leaves the page in front as it is.

#include <QIcon>
#include <QList>
#include <QWidget>
#include <functional>

class QTabBar;
class QStackedWidget;
class TPageControl;

class TTabSheet : public QWidget {
    Q_OBJECT
public:
    TPageControl* PageControl() const { return FPageControl; }
    // Position among all pages (visible tabs or not).
    int PageIndex() const;
    // Position among the visible tabs, -1 while the tab is hidden.
    int TabIndex() const;

    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool AVisible);

    // Plain text: "&" is shown as it stands, never taken as a mnemonic.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& ACaption);
    QString Hint() const { return FHint; }
    void SetHint(const QString& AHint);

    // Index into the page control's images, -1 for none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int AIndex);

    // Raised when the page comes to the front / leaves it.
    std::function<void(TTabSheet*)> OnShow;
    std::function<void(TTabSheet*)> OnHide;

signals:
    void Shown(TTabSheet* ASheet);

private:
    friend class TPageControl;
    explicit TTabSheet(TPageControl* AOwner, QWidget* AParent);
    TPageControl* FPageControl;
    bool FTabVisible = true;
    QString FCaption;
    QString FHint;
    int FImageIndex = -1;
};

class TPageControl : public QWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* AParent = nullptr);

    // Appends a page with a visible tab; the first page added comes to the front.
    TTabSheet* AddPage(const QString& AObjectName, const QString& ACaption = QString());
    int PageCount() const { return int(FPages.size()); }
    TTabSheet* Pages(int AIndex) const;

    TTabSheet* ActivePage() const { return FActivePage; }
    // Brings a page of this control to the front whether its tab is visible or not; nullptr
    // leaves no page in front.
    void SetActivePage(TTabSheet* APage);
    int ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }
    // The visible tab of the page in front; -1 when none (no page, or its tab is hidden).
    int TabIndex() const { return FActivePage ? FActivePage->TabIndex() : -1; }
    int VisibleTabCount() const;

    void SetImages(const QList<QIcon>& AImages);
    QIcon Image(int AIndex) const;

    QTabBar* TabBar() const { return FTabBar; }

    // Raised when the user picks another tab.
    std::function<void(TPageControl*)> OnChange;

signals:
    void Changed();

private:
    friend class TTabSheet;
    void pTabVisibilityChanged(TTabSheet* APage, bool AWasVisible);
    void pSyncTabBar();
    void pOnTabBarClicked(int AIndex);
    void pUpdateTab(TTabSheet* APage);

    QTabBar* FTabBar;
    QStackedWidget* FStack;
    QWidget* FEmptyPage;
    QList<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    QList<QIcon> FImages;
    bool FSyncing = false;
};
