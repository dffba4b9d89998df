// Page control: which page is in front when tabs are hidden and shown.
#include <gtest/gtest.h>

#include <QTabBar>

#include "uPageControl.h"

namespace {
struct TPages {
    TPageControl pc;
    TTabSheet* a;
    TTabSheet* b;
    TTabSheet* c;
    TPages() {
        a = pc.AddPage("a", "A");
        b = pc.AddPage("b", "B");
        c = pc.AddPage("c", "C");
    }
};
}  // namespace

TEST(PageControl, HiddenTabPageStaysInFrontWithNoTabChosen) {
    TPages p;
    for (TTabSheet* s : {p.a, p.b, p.c}) s->SetTabVisible(false);
    EXPECT_EQ(p.pc.ActivePage(), nullptr);  // the last visible tab went away
    p.pc.SetActivePage(p.a);
    EXPECT_EQ(p.pc.ActivePage(), p.a);
    EXPECT_EQ(p.pc.TabIndex(), -1);
    EXPECT_FALSE(p.pc.TabBar()->isVisibleTo(&p.pc));
    EXPECT_EQ(p.a->TabIndex(), -1);
}

TEST(PageControl, HidingTheTabInFrontMovesToTheNeighbour) {
    struct TCase {
        const char* name;
        std::vector<int> hidden;  // tabs hidden before
        int front;                // page in front
        int hide;                 // tab hidden then
        int expected;             // page in front after (-1 none)
    };
    const TCase cases[] = {
        {"next to the right", {}, 0, 0, 1},      {"last falls back left", {}, 2, 2, 1},
        {"skips hidden tabs", {1}, 0, 0, 2},     {"only tab leaves none", {0, 2}, 1, 1, -1},
        {"other tab leaves front", {}, 0, 2, 0},
    };
    for (const TCase& tc : cases) {
        TPages p;
        TTabSheet* pages[] = {p.a, p.b, p.c};
        p.pc.SetActivePage(pages[tc.front]);
        for (int h : tc.hidden) pages[h]->SetTabVisible(false);
        p.pc.SetActivePage(pages[tc.front]);
        pages[tc.hide]->SetTabVisible(false);
        EXPECT_EQ(p.pc.ActivePage(), tc.expected < 0 ? nullptr : pages[tc.expected]) << tc.name;
    }
}

TEST(PageControl, ShowingATabTakesTheFrontOnlyWhenNoTabWasVisible) {
    TPages p;
    for (TTabSheet* s : {p.a, p.b, p.c}) s->SetTabVisible(false);
    p.pc.SetActivePage(p.a);  // a page with a hidden tab in front, as the no-meter page at start
    p.b->SetTabVisible(true);
    EXPECT_EQ(p.pc.ActivePage(), p.b);
    EXPECT_EQ(p.pc.TabIndex(), 0);
    p.c->SetTabVisible(true);
    EXPECT_EQ(p.pc.ActivePage(), p.b);
    EXPECT_EQ(p.c->TabIndex(), 1);
    EXPECT_TRUE(p.pc.TabBar()->isVisibleTo(&p.pc));
    // Back to the hidden page while tabs show: no visible tab looks chosen.
    p.pc.SetActivePage(p.a);
    EXPECT_EQ(p.pc.ActivePage(), p.a);
    EXPECT_EQ(p.pc.TabIndex(), -1);
    EXPECT_FALSE(p.pc.TabBar()->isTabVisible(p.pc.TabBar()->currentIndex()));
}

TEST(PageControl, ShowEventsAndUserChange) {
    TPages p;
    std::vector<QString> shown, hidden;
    for (TTabSheet* s : {p.a, p.b, p.c}) {
        s->OnShow = [&](TTabSheet* x) { shown.push_back(x->objectName()); };
        s->OnHide = [&](TTabSheet* x) { hidden.push_back(x->objectName()); };
    }
    int changes = 0;
    p.pc.OnChange = [&](TPageControl*) { ++changes; };
    p.pc.SetActivePage(p.c);
    EXPECT_EQ(shown, std::vector<QString>{"c"});
    EXPECT_EQ(hidden, std::vector<QString>{"a"});
    EXPECT_EQ(changes, 0);              // only a choice of the user is a change
    p.pc.TabBar()->setCurrentIndex(1);  // as a click on tab B
    EXPECT_EQ(p.pc.ActivePage(), p.b);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(shown.back(), "b");
    p.pc.SetActivePage(p.b);  // already in front: no second show
    EXPECT_EQ(shown.size(), 2u);
}

TEST(PageControl, CaptionIsPlainTextAndImageFollowsIndex) {
    TPages p;
    p.pc.SetImages({QIcon(), QIcon()});
    p.b->SetCaption("R&D (Lab)");
    EXPECT_EQ(p.b->Caption(), "R&D (Lab)");
    EXPECT_EQ(p.pc.TabBar()->tabText(1), "R&&D (Lab)");
    p.b->SetImageIndex(7);  // out of the list: no image, no crash
    EXPECT_EQ(p.b->ImageIndex(), 7);
    EXPECT_TRUE(p.pc.TabBar()->tabIcon(1).isNull());
}
