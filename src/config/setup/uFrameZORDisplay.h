#pragma once
// "Display" tab of the setup frame: the language of the meter's own display, its back light and
// the printer title. What the user leaves as shown goes back as the meter sent it (the title's
// bytes, a back-light level beyond the slider's range); a title longer than its field is cut on
// a character boundary and the user is told; one with a character the meter's code page lacks is
// refused.

#include <optional>

#include "uBlockFollow.h"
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

    // The page holds the meter's display block; AFacts give the languages the meter offers.
    void pInit(const TSetupFacts& AFacts, const TMeterDisplayConfigData& AData);
    void pExit();
    // The page collected, 72 bytes.
    TMeterDisplayConfigData MeterDisplayConfigData();
    // False, with what is wrong and where, when the title the user typed has a character the
    // meter's code page lacks.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;
    // Of the last collection: the title as cut to its field; nothing when it was not cut.
    const std::optional<QString>& fCutTitle() const { return FCutTitle; }
    // The meter now holds ANow: what the user has not changed shows it; the names of the fields
    // the user changed that the meter changed too, otherwise (ATake decides them).
    QStringList pFollowMeter(const TMeterDisplayConfigData& ANow, TConflictTake ATake);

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
    TFitNote* FTitleFit = nullptr;
    TZOR8FactoryData FFactory{};
    TMeterDisplayConfigData FMeterDisplay{};  // as the meter sent it
    QString FShownTitle;
    int FShownLight = 0;
    std::optional<QString> FCutTitle;
};
