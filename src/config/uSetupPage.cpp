/*
 * Base behaviour and widget helpers of the settings pages. A page adds its enter and push buttons
 * with pAddButtons, which wires each button to raise its given id only while writing is enabled.
 * SetHostType and SetWriteEnabled then show and enable the buttons. The free functions build value
 * panels and unit panels, caption a control, and show or hide a tab at its place in a fixed order.
 */
#include "uSetupPage.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTabWidget>

#include "uAppDataDef.h"

void TSetupPage::SetHostType(int AHostType) {
    FHostType = AHostType;
    // Hosts 1, 3 and 6 show the enter button, and host 2 shows the push button; any other host
    // shows neither.
    const bool enter = AHostType == 1 || AHostType == 3 || AHostType == 6;
    // The buttons may not exist yet; the stored type is applied again by pAddButtons.
    if (FBtnEnter) FBtnEnter->setVisible(enter);
    if (FBtnPush) FBtnPush->setVisible(AHostType == 2);
}

void TSetupPage::SetWriteEnabled(bool AEnabled) {
    FWriteEnabled = AEnabled;
    if (FBtnEnter) FBtnEnter->setEnabled(AEnabled);
    if (FBtnPush) FBtnPush->setEnabled(AEnabled);
}

void TSetupPage::pAddButtons(QBoxLayout* ALayout, int32_t AEnterID, int32_t APushID) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    FBtnPush = new QPushButton(this);
    FBtnPush->setObjectName(QStringLiteral("BtnPush"));
    // Without auto-default, pressing Enter in an edit box of a dialog does not press these
    // buttons.
    FBtnPush->setAutoDefault(false);
    FBtnEnter = new QPushButton(this);
    FBtnEnter->setObjectName(QStringLiteral("BtnEnter"));
    FBtnEnter->setAutoDefault(false);
    FBtnEnter->setMinimumWidth(96);
    row->addWidget(FBtnPush);
    row->addWidget(FBtnEnter);
    ALayout->addLayout(row);
    // The flag is checked again at click time, besides the disabled state.
    connect(FBtnEnter, &QPushButton::clicked, this, [this, AEnterID] {
        if (FWriteEnabled) pRaise(AEnterID);
    });
    connect(FBtnPush, &QPushButton::clicked, this, [this, APushID] {
        if (FWriteEnabled) pRaise(APushID);
    });
    pSetButtonCaptions();
    SetHostType(FHostType);
}

void TSetupPage::pSetButtonCaptions() {
    if (FBtnEnter) FBtnEnter->setText(gComponentTitleName.bEnter);
    // Another host's button: named after what it does, though this program never shows it.
    if (FBtnPush) FBtnPush->setText(gComponentTitleName.bSet);
}

QLabel* MakeValuePanel(QWidget* AParent, const QString& AName) {
    auto* l = new QLabel(AParent);
    l->setObjectName(AName);
    l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    l->setMinimumWidth(80);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setTextFormat(Qt::PlainText);
    return l;
}

void SetCaption(QLabel* ALabel, QWidget* AControl, const QString& AText) {
    if (ALabel) {
        ALabel->setText(AText);
        if (AControl) ALabel->setBuddy(AControl);
    }
    if (AControl) AControl->setAccessibleName(AText);
}

QWidget* MakeUnitPanel(QWidget* AParent, const QString& AName, QLabel*& ALabel1, QLabel*& ALabel2,
                       QLabel*& ALabel3) {
    auto* panel = new QWidget(AParent);
    panel->setObjectName(AName);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // These are pointers to the caller's references, so the loop can fill all three.
    QLabel** labels[] = {&ALabel1, &ALabel2, &ALabel3};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(panel);
        l->setObjectName(QStringLiteral("LabelUnit%1").arg(i + 1));
        l->setTextFormat(Qt::PlainText);
        // The middle label is drawn at 70% size and aligned to the top.
        if (i == 1) {
            QFont f = l->font();
            f.setPointSizeF(f.pointSizeF() * 0.7);
            l->setFont(f);
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        row->addWidget(l);
        *labels[i] = l;
    }
    row->addStretch(1);
    return panel;
}

void SetPageShown(QTabWidget* ATabs, const std::vector<QWidget*>& AOrder, QWidget* APage,
                  bool AShown, const QString& ACaption) {
    const int at = ATabs->indexOf(APage);
    if (at >= 0 && !AShown) ATabs->removeTab(at);
    // Nothing more is done when the page is already shown and stays shown, has just been removed,
    // or is absent and stays hidden.
    if (at >= 0 || !AShown) return;
    // Example: with order {A, B, C} and only A and C shown, showing B counts A, gives position 1
    // and puts B between them.
    int position = 0;
    for (QWidget* w : AOrder) {
        if (w == APage) break;
        if (ATabs->indexOf(w) >= 0) ++position;
    }
    ATabs->insertTab(position, APage, ACaption);
}
