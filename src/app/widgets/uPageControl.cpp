/*
 * Pairs a tab bar with a stacked widget. Each added page appends one tab, so tab i of the bar
 * belongs to FPages[i]. A spare empty widget stands in the stack when no page is in front. Sheets
 * hold their own caption, hint, image index and tab visibility, and push each change to the
 * control, which copies it to the bar. pSyncTabBar writes tab visibility and the current tab under
 * FSyncing, so only a tab the user picks reaches pOnTabBarClicked and raises OnChange and Changed.
 */
#include "uPageControl.h"

#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "uPageControlAccessible.h"

namespace {
// Doubles every ampersand so the bar draws it literally: "R&D" becomes "R&&D". The accessible
// tab's name undoes this.
QString EscapeMnemonic(QString AText) {
    return AText.replace(QLatin1Char('&'), QStringLiteral("&&"));
}
}  // namespace

TTabSheet::TTabSheet(TPageControl* AOwner, QWidget* AParent)
    : QWidget(AParent), FPageControl(AOwner) {}

int TTabSheet::PageIndex() const {
    return int(FPageControl->FPages.indexOf(const_cast<TTabSheet*>(this)));
}

// Counts the visible tabs before this page. With pages A (visible), B (hidden) and C (visible), C
// gives 1.
int TTabSheet::TabIndex() const {
    if (!FTabVisible) return -1;
    int n = 0;
    for (TTabSheet* p : FPageControl->FPages) {
        if (p == this) return n;
        if (p->FTabVisible) ++n;
    }
    return -1;
}

// The early return means the control only hears of real changes, and the old state is passed as
// AWasVisible.
void TTabSheet::SetTabVisible(bool AVisible) {
    if (FTabVisible == AVisible) return;
    FTabVisible = AVisible;
    FPageControl->pTabVisibilityChanged(this, !AVisible);
}

void TTabSheet::SetCaption(const QString& ACaption) {
    FCaption = ACaption;
    FPageControl->pUpdateTab(this);
}

void TTabSheet::SetHint(const QString& AHint) {
    FHint = AHint;
    FPageControl->pUpdateTab(this);
}

void TTabSheet::SetImageIndex(int AIndex) {
    FImageIndex = AIndex;
    FPageControl->pUpdateTab(this);
}

TPageControl::TPageControl(QWidget* AParent) : QWidget(AParent) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FTabBar = new TPageTabBar(this);
    FTabBar->setObjectName(QStringLiteral("PageControlTabBar"));
    FTabBar->setExpanding(false);
    FTabBar->setDrawBase(true);
    FTabBar->setUsesScrollButtons(true);
    FStack = new QStackedWidget(this);
    FEmptyPage = new QWidget(FStack);
    FStack->addWidget(FEmptyPage);
    lay->addWidget(FTabBar);
    lay->addWidget(FStack, 1);
    // Stays hidden until pSyncTabBar finds a visible tab.
    FTabBar->hide();
    // Writes from pSyncTabBar and AddPage also move the bar's current tab; FSyncing keeps those
    // from being taken as a user's pick.
    connect(FTabBar, &QTabBar::currentChanged, this, [this](int i) {
        if (!FSyncing) pOnTabBarClicked(i);
    });
}

TTabSheet* TPageControl::AddPage(const QString& AObjectName, const QString& ACaption) {
    auto* page = new TTabSheet(this, FStack);
    page->setObjectName(AObjectName);
    page->FCaption = ACaption;
    FPages.append(page);
    FStack->addWidget(page);
    {
        FSyncing = true;
        // Adding the first tab to an empty bar makes it current and emits currentChanged, which
        // must not count as a click.
        FTabBar->addTab(EscapeMnemonic(ACaption));
        FSyncing = false;
    }
    // Only the first page comes to the front; later pages leave the page in front alone.
    if (!FActivePage) SetActivePage(page);
    pSyncTabBar();
    return page;
}

TTabSheet* TPageControl::Pages(int AIndex) const {
    return (AIndex >= 0 && AIndex < FPages.size()) ? FPages[AIndex] : nullptr;
}

int TPageControl::VisibleTabCount() const {
    int n = 0;
    for (TTabSheet* p : FPages)
        if (p->FTabVisible) ++n;
    return n;
}

void TPageControl::SetActivePage(TTabSheet* APage) {
    // A page owned by another control is ignored.
    if (APage && APage->FPageControl != this) return;
    // Picking the page already in front raises no OnHide or OnShow.
    if (APage == FActivePage) {
        pSyncTabBar();
        return;
    }
    TTabSheet* old = FActivePage;
    FActivePage = APage;
    FStack->setCurrentWidget(APage ? static_cast<QWidget*>(APage) : FEmptyPage);
    pSyncTabBar();
    // The stack and bar switch first, so OnHide and OnShow run with the new page already in front.
    // OnChange is not raised here, only on a user's pick.
    if (old && old->OnHide) old->OnHide(old);
    if (APage) {
        if (APage->OnShow) APage->OnShow(APage);
        emit APage->Shown(APage);
    }
}

void TPageControl::pTabVisibilityChanged(TTabSheet* APage, bool AWasVisible) {
    const int idx = APage->PageIndex();
    if (AWasVisible) {
        // The tab went away: the page in front moves to the neighbouring visible tab.
        if (APage == FActivePage) {
            // Looks right first, then left. With visible tabs on pages 0 and 3, hiding page 2's
            // tab while it is in front brings page 3; if page 3's tab is hidden too, page 0. With
            // none left, nullptr shows the empty widget.
            TTabSheet* next = nullptr;
            for (int i = idx + 1; i < FPages.size() && !next; ++i)
                if (FPages[i]->FTabVisible) next = FPages[i];
            for (int i = idx - 1; i >= 0 && !next; --i)
                if (FPages[i]->FTabVisible) next = FPages[i];
            SetActivePage(next);
        }
    } else if (VisibleTabCount() == 1) {
        // The first visible tab takes the front.
        SetActivePage(APage);
    }
    // Runs after every branch so the bar follows the new visibility. On showing, a count of 1
    // means this tab is now the only visible one, and its page comes forward even over a page in
    // front whose tab is hidden.
    pSyncTabBar();
}

void TPageControl::pSyncTabBar() {
    FSyncing = true;
    // The same index serves both lists, since tab i belongs to FPages[i].
    for (int i = 0; i < FPages.size(); ++i) FTabBar->setTabVisible(i, FPages[i]->FTabVisible);
    // A page in front whose tab is hidden selects its hidden tab, so no visible tab looks chosen.
    if (FActivePage) {
        FTabBar->setCurrentIndex(FActivePage->PageIndex());
    }
    FTabBar->setVisible(VisibleTabCount() > 0);
    FSyncing = false;
}

void TPageControl::pUpdateTab(TTabSheet* APage) {
    const int i = APage->PageIndex();
    // A sheet not in FPages has no tab to update.
    if (i < 0) return;
    FTabBar->setTabText(i, EscapeMnemonic(APage->FCaption));
    FTabBar->setTabToolTip(i, APage->FHint);
    // An index outside the image list, such as the default -1, sets an empty icon.
    FTabBar->setTabIcon(i, Image(APage->FImageIndex));
}

void TPageControl::pOnTabBarClicked(int AIndex) {
    TTabSheet* page = Pages(AIndex);
    // The bar can report a hidden tab or -1. The bar is then put back on the page in front and
    // nothing is raised.
    if (!page || !page->FTabVisible) {
        pSyncTabBar();
        return;
    }
    SetActivePage(page);
    if (OnChange) OnChange(this);
    emit Changed();
}

void TPageControl::SetImages(const QList<QIcon>& AImages) {
    FImages = AImages;
    // Icons are looked up by index at each update, so tabs made before the images arrive get them
    // here.
    for (TTabSheet* p : FPages) pUpdateTab(p);
}

QIcon TPageControl::Image(int AIndex) const {
    return (AIndex >= 0 && AIndex < FImages.size()) ? FImages[AIndex] : QIcon();
}
