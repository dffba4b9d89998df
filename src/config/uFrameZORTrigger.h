#pragma once
// "Trigger" tab of the setup frame: trigger row 0 of the extended functions, which starts a
// recording at a time or when channel 1 leaves its limits. The page shows whether the meter's
// trigger is armed and never arms it by itself: the defaults it fills in keep the armed state,
// and the row goes back to the meter as it was read unless the page was changed.

#include <QDateTime>
#include <functional>

#include "uMeterControl.h"
#include "uSetupPage.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QStackedWidget;
class QTimeEdit;
class TRadioGroup;
class TUnitLabel;

class TFrameZORTrigger : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORTrigger(QWidget* AParent = nullptr);

    // The clock of the defaults, in Unix seconds (tests pin it).
    std::function<int64_t()> FNowUnix;

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    void pInit(const TMeterControl& AMeterControl);
    // The channel pages have been filled: from now on a change of channel 1 moves the row.
    void pInitEnd() { FIsInitFlag = false; }
    void pExit();

    // The page collected into its record, all 271 bytes.
    TExtFuncConfigData ExtFuncConfigData();
    // Channel 1 was changed on the channel pages.
    void pUpdateChannelData(const TZOR8ChannelRunConfigData& AData);

    TRadioGroup* rgTriggerMode = nullptr;
    TRadioGroup* rgTriggerControl = nullptr;
    QStackedWidget* pcTrigger = nullptr;
    QGroupBox* gbTimeStart = nullptr;
    QDateEdit* dtpDateStart = nullptr;
    QTimeEdit* dtpTimeStart = nullptr;
    QDateEdit* dtpDateEnd = nullptr;
    QTimeEdit* dtpTimeEnd = nullptr;
    QGroupBox* gbOverTheLimit = nullptr;
    QCheckBox* cbChannel1 = nullptr;
    QCheckBox* cbChannel2 = nullptr;
    QComboBox* cbbTriggerType = nullptr;
    QComboBox* cbbSensorType = nullptr;
    QLineEdit* EditHotFlowHigh = nullptr;
    QLineEdit* EditHotFlowLow = nullptr;
    QLineEdit* EditTemperatureHigh = nullptr;
    QLineEdit* EditTemperatureLow = nullptr;
    QLineEdit* EditOverLimitDelayEnd = nullptr;

private:
    void pBuild();
    QWidget* pBuildTimeStart();
    QWidget* pBuildOverTheLimit();
    void pSetCaptions();
    void pShow();
    // These fill controls whose change handlers they leave on: their callers hold the handlers
    // off (pInit, pShow) or have marked the row changed already (a click on the mode).
    void pShowTimeStart();
    void pShowOverTheLimit();
    void pOverLimitDefaults();
    void pTimeStartDefaults();
    void pEnableControls(bool AOn);
    void rgTriggerModeClick();
    void rgTriggerControlClick();
    void pUserChanged();
    int64_t fNow() const;
    TTriggerModeData& R0() { return FMeterControl.ExtFuncConfigData.TriggerModeData[0]; }
    const TZOR8ChannelRunConfigData& C1() const {
        return FMeterControl.ZOR8ArrayChannelRunConfigData[0];
    }

    QList<QLabel*> FLabels;
    TUnitLabel* PanelUnit = nullptr;
    bool FIsInitFlag = false;
    bool FChanged = false;
    int FLanguageID = 2;
    TMeterControl FMeterControl;
    TTriggerModeData FMeterRow{};  // row 0 as the meter holds it
};
