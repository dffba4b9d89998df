#pragma once
// The exit confirmation shown when the main window is asked to close. Its result is 1 only when
// BtnOK was pressed; every other way of closing it gives 2.

#include <QDialog>

#include "uAppDataDef.h"

class QLabel;
class QPushButton;

class TFormCloseQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFormCloseQuery(QWidget* AOwner = nullptr);

    // Window caption, question and button captions from the current texts.
    void pSetName(const TComponentTitleName& ATitles);

    void BtnOKClick();
    void BtnCancelClick();

    int FModalResult = 2;

    QLabel* Image1 = nullptr;
    QLabel* LabelContent = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    void done(int AResult) override;
};
