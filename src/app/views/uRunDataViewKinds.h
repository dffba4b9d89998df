#pragma once
// The views of the run data, one row each: how a page makes it, the screen mode that shows it and
// the tool button that selects that mode (its picture, and its hint in the three languages, which
// also names it for screen readers). The page makes its views from these rows, the main window its
// buttons, and the service layer has each button ask the page in front for its row's mode: a view
// in this table is on every page and reachable from the toolbar, and nothing else registers it.

#include <QString>
#include <span>

#include "uRunDataView.h"

class QPainter;
class QWidget;

// A view just made: the widget to lay out and the interface the page's view list tells.
struct TMadeRunDataView {
    QWidget* Widget = nullptr;
    IRunDataView* View = nullptr;
};

template <class TView>
TMadeRunDataView fMakeRunDataView(QWidget* AParent) {
    auto* view = new TView(AParent);
    return {view, view};
}

struct TRunDataViewKind {
    int ScreenMode;              // what the page is asked to show, unique
    const char* Name;            // sheet "TabSheet<Name>", tool button "sbRunData<Name>"
    QString (*Hint)();           // the button's hint and accessible name, in the current language
    void (*Picture)(QPainter&);  // the button's picture, drawn on a 24 x 24 grid
    TMadeRunDataView (*Make)(QWidget* AParent);
};

// Every view in the order of the toolbar and of the page's view list.
std::span<const TRunDataViewKind> fRunDataViewKinds();
// The row of a screen mode; nullptr for none.
const TRunDataViewKind* fFindRunDataViewKind(int AScreenMode);
// "sbRunData" + its name.
QString fRunDataButtonName(const TRunDataViewKind& AKind);
