/*
 * Creates the plain labels the setup pages use for read-only values and for captions.
 */
#include "uPageWidgets.h"

#include <QLabel>

QLabel* MakeValuePanel(QWidget* AParent, const QString& AName) {
    auto* l = new QLabel(AParent);
    l->setObjectName(AName);
    l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    l->setMinimumWidth(80);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text, so a value is never read as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Either pointer may be null; the buddy is set only when both are given.
void SetCaption(QLabel* ALabel, QWidget* AControl, const QString& AText) {
    if (ALabel) {
        ALabel->setText(AText);
        if (AControl) ALabel->setBuddy(AControl);
    }
    if (AControl) AControl->setAccessibleName(AText);
}
