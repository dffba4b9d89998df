// A page and the dialogs opened from it: the page outlives every such dialog, and the code that
// opened one sees afterwards whether the page was closed meanwhile. Real modal loops.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "uPageLife.h"

namespace {

// A tab with a page on it, and a frame under the page.
struct TTab {
    QWidget Sheet;
    QPointer<QWidget> Page;
    QPointer<QWidget> Frame;
    TTab() {
        auto* lay = new QVBoxLayout(&Sheet);
        Page = new QWidget(&Sheet);
        lay->addWidget(Page);
        Frame = new QWidget(Page);
    }
};

void RunDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PageLife, APageClosedDuringItsDialogIsFreedOnlyAfterTheDialogReturned) {
    TTab tab;
    auto* dialog = new QDialog(tab.Frame);
    bool pageOpenAfter = true;
    bool pageThereAfter = false;
    int result = -1;
    {
        const TDialogScope scope(tab.Frame);
        // The meter leaves while the dialog is up.
        QTimer::singleShot(0, dialog, [&] {
            pClosePage(tab.Page);
            pDisposePage(tab.Page);
            // Whatever the loop does next, the page stays.
            RunDeferredDeletes();
        });
        result = dialog->exec();
        pageOpenAfter = scope.fPageOpen();
        pageThereAfter = !tab.Page.isNull() && !tab.Frame.isNull();
        EXPECT_TRUE(fIsDialogRunning(tab.Page));
    }
    EXPECT_EQ(result, QDialog::Rejected);  // the page's dialog was closed for it
    EXPECT_FALSE(pageOpenAfter);
    EXPECT_TRUE(pageThereAfter);
    ASSERT_FALSE(tab.Page.isNull());
    EXPECT_TRUE(tab.Page->isHidden());
    EXPECT_EQ(tab.Sheet.layout()->indexOf(tab.Page), -1);
    EXPECT_FALSE(fIsDialogRunning(tab.Page));
    RunDeferredDeletes();
    EXPECT_TRUE(tab.Page.isNull());
    EXPECT_TRUE(tab.Frame.isNull());
}

TEST(PageLife, NestedDialogsKeepThePageUntilTheOuterOneReturns) {
    TTab tab;
    auto* outer = new QDialog(tab.Frame);
    auto* inner = new QDialog(outer);
    bool innerOpen = true, outerOpen = true, aliveBetween = false;
    {
        const TDialogScope outerScope(tab.Frame);
        QTimer::singleShot(0, outer, [&] {
            const TDialogScope innerScope(outer);
            QTimer::singleShot(0, inner, [&] {
                pClosePage(tab.Page);
                pDisposePage(tab.Page);
            });
            inner->exec();
            innerOpen = innerScope.fPageOpen();
        });
        outer->exec();
        RunDeferredDeletes();
        aliveBetween = !tab.Page.isNull();
        outerOpen = outerScope.fPageOpen();
    }
    EXPECT_FALSE(innerOpen);
    EXPECT_FALSE(outerOpen);
    EXPECT_TRUE(aliveBetween);
    RunDeferredDeletes();
    EXPECT_TRUE(tab.Page.isNull());
}

TEST(PageLife, APageWithoutDialogsGoesAtOnceAndAReusedPageIsNotTheSameOpenPage) {
    {
        TTab tab;
        pDisposePage(tab.Page);
        EXPECT_TRUE(tab.Page->isHidden());
        EXPECT_EQ(tab.Page->parent(), nullptr);
        RunDeferredDeletes();
        EXPECT_TRUE(tab.Page.isNull());
    }
    TTab tab;
    const TDialogScope untouched(tab.Frame);
    EXPECT_TRUE(untouched.fPageOpen());
    // The window's own page is closed for one meter and lives on for the next.
    pClosePage(tab.Page);
    EXPECT_FALSE(untouched.fPageOpen());
    const TDialogScope next(tab.Frame);
    EXPECT_TRUE(next.fPageOpen());
    EXPECT_FALSE(tab.Page.isNull());
}

}  // namespace
