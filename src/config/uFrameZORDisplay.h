#pragma once
// "Display" tab of the setup frame: the language of the meter's own display, its back light and
// the printer title.

#include "uBaseDef.h"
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

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    void pInit(const TMeterControl& AMeterControl);
    void pExit();
    // Read: the page collected, 72 bytes. Write: the block shown.
    TMeterDisplayConfigData MeterDisplayConfigData();
    void SetMeterDisplayConfigData(const TMeterDisplayConfigData& AData);

    TShowMsgEvent FOnShowDebugMsg;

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
    int FLanguageID = 2;
};
