#include "uSetupPage.h"

#include <QBoxLayout>
#include <QPushButton>
#include <QTabWidget>

#include "uAppDataDef.h"

void TSetupPage::SetHostType(int AHostType) {
    FHostType = AHostType;
    const bool enter =
        FEnterUnlessPush ? AHostType != 2 : AHostType == 1 || AHostType == 3 || AHostType == 6;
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
    FBtnPush->setAutoDefault(false);
    FBtnEnter = new QPushButton(this);
    FBtnEnter->setObjectName(QStringLiteral("BtnEnter"));
    FBtnEnter->setAutoDefault(false);
    FBtnEnter->setMinimumWidth(96);
    row->addWidget(FBtnPush);
    row->addWidget(FBtnEnter);
    ALayout->addLayout(row);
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

void SetPageShown(QTabWidget* ATabs, const std::vector<QWidget*>& AOrder, QWidget* APage,
                  bool AShown, const QString& ACaption) {
    const int at = ATabs->indexOf(APage);
    if (at >= 0 && !AShown) ATabs->removeTab(at);
    if (at >= 0 || !AShown) return;
    int position = 0;
    for (QWidget* w : AOrder) {
        if (w == APage) break;
        if (ATabs->indexOf(w) >= 0) ++position;
    }
    ATabs->insertTab(position, APage, ACaption);
}
