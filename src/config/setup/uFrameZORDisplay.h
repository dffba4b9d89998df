#pragma once
// "Display" tab of the setup frame: the language of the meter's own display, its back light and
// the printer title. What the user leaves as shown goes back as the meter sent it (the title's
// bytes, a back-light level beyond the slider's range); a title longer than its field is cut on
// a character boundary and the user is told; one with a character the meter's code page lacks is
// refused.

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
    // False, with what is wrong and where, when the title the user typed has a character the
    // meter's code page lacks.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;
    // What the user must know of the last collection: the title as cut to its field; empty when
    // nothing was cut.
    QString fCutNote() const { return FCutNote; }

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
    TMeterDisplayConfigData FMeterDisplay{};  // as the meter sent it
    QString FShownTitle;
    int FShownLight = 0;
    QString FCutNote;
};
