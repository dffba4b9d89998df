#pragma once
// Small widget helpers shared by the pages of the meter dialogs (setup and sensor library): a
// read-only value panel, a caption that also names its control for screen readers, and a widget
// given its object name.

#include <QString>

class QLabel;
class QWidget;

// A read-only value shown in a sunken panel.
QLabel* MakeValuePanel(QWidget* AParent, const QString& AName);
// A caption for AControl: the label's text, and the control's accessible name.
void SetCaption(QLabel* ALabel, QWidget* AControl, const QString& AText);
// The widget, given its object name.
template <class T>
T* Named(T* AWidget, const char* AName) {
    AWidget->setObjectName(QString::fromLatin1(AName));
    return AWidget;
}
