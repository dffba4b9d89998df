#pragma once
// "Display" tab of the setup frame: the language of the meter's own display, its back light and
// the printer title.

#include "uMeterControl.h"
#include "uSetupPage.h"

class QGroupBox;
class QLineEdit;
class QSlider;
class TRadioGroup;

class TFrameZORDisplay : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORDisplay(QWidget* AParent = nullptr);

    void pInit(const TMeterControl& AMeterControl);
    void pExit();
    // The page collected, 72 bytes.
    TMeterDisplayConfigData MeterDisplayConfigData();

    TRadioGroup* rgLanguage = nullptr;
    QSlider* tbBlackLight = nullptr;
    QLineEdit* EditPrinterTitle = nullptr;
    TRadioGroup* rgMode = nullptr;
    TRadioGroup* rgDataPage = nullptr;
    TRadioGroup* rgStyle = nullptr;

private:
    void pSetCaptions();
    void pFillLanguages();
    void pShow();

    QGroupBox* gbBlackLight = nullptr;
    QGroupBox* gbPrinterTitle = nullptr;
    QLabel* LabelBlackLight = nullptr;
    TMeterControl FMeterControl;
};
