#pragma once
// The channel colour dialog: one display colour per channel. The labels of the eight channels
// show the colours and hold the choice until BtnExit saves it into the program-wide colours,
// the settings file and the pages in front.

#include <QDialog>
#include <QTimer>
#include <array>

#include "uMeterControl.h"

class QGroupBox;
class QLabel;
class QPushButton;

class TFormSetColor : public QDialog {
    Q_OBJECT
public:
    explicit TFormSetColor(QWidget* AOwner = nullptr);

    // The colours shown when the dialog opens (and again at the first tick of Timer1).
    void pInit(const TChanelColorDef& AColorDef);
    void pShowColors();
    // Runs the colour dialog preset with AColor: the chosen colour, or AColor when cancelled.
    TColor fPickColor(TColor AColor);
    void pSaveColors();
    // The colour of channel 1..8 as its label shows it.
    TColor fLabelColor(int AChannel) const;

    void BtnExitClick();
    void BtnCancelClick();
    void PickClick(int AChannel);

    TChanelColorDef FColorDef{};

    QWidget* Panel1 = nullptr;
    QGroupBox* gbSelectChannelColor = nullptr;
    std::array<QLabel*, 8> LabelChannel{};
    // Btn1 for channel 1, Button2 .. Button8 for channels 2 .. 8.
    std::array<QPushButton*, 8> PickButton{};
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnExit = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void pSetLabelColor(int AChannel, TColor AColor);
};
