#pragma once
// The tab bar of a page control keeps the tabs it hides (a page can be in front while its tab is
// hidden), and Qt's accessibility lists every tab of a bar, hidden or not, as showing. The page
// control's bar is a TPageTabBar, whose accessible interface lists only the tabs a person sees.

#include <QTabBar>

class TPageTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TPageTabBar(QWidget* AParent = nullptr);
};
