#pragma once
// "Recording" tab of the setup frame: how a recording started by hand on the meter ends (after a
// delay, at a time, or by hand); the first 20 bytes of the extended-function block.

#include "uMeterControl.h"
#include "uSetupPage.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;

class TFrameZORRecording : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORRecording(QWidget* AParent = nullptr);

    void pInit(const TMeterControl& AMeterControl);
    // The page collected into its record, all 271 bytes.
    TExtFuncConfigData ExtFuncConfigData();
    void SetManualEndVisible(bool AVisible);

    QGroupBox* gbManualStop = nullptr;
    QCheckBox* cbManualEnd = nullptr;
    QCheckBox* cbTimerDelayEnd = nullptr;
    QLineEdit* EditTimerDelayValue = nullptr;
    QCheckBox* cbTimeEnd = nullptr;
    QDateEdit* dtpDate = nullptr;
    QTimeEdit* dtpTime = nullptr;

private:
    void pSetCaptions();
    void pShow();

    QLabel* LabelStopRecording = nullptr;
    QLabel* LabelMinutes = nullptr;
    TMeterControl FMeterControl;
};
