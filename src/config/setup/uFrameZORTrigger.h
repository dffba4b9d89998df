#pragma once
// "Trigger" tab of the setup frame: trigger row 0 of the extended functions, which starts a
// recording at a time or when channel 1 leaves its limits. The page shows whether the meter's
// trigger is armed and never arms it by itself: the defaults it fills in keep the armed state.
// The row goes back to the meter as it was read, in its own unit class, except the fields the
// user changed; "changed" is a control that shows something else than it was shown with, not a
// key pressed. Another kind of trigger chosen, or another templet for channel 1, starts the row
// from that kind's defaults. Values stay the meter's floats until their text is edited; an
// edited one that is not a number is refused, never replaced.

#include <QDateTime>
#include <functional>
#include <optional>

#include "uBlockFollow.h"
#include "uMeterControl.h"
#include "uSetupPage.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QStackedWidget;
class QTimeEdit;
class TNumberEdit;
class TRadioGroup;
class TUnitLabel;

class TFrameZORTrigger : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORTrigger(QWidget* AParent = nullptr);

    // The clock of the defaults, in Unix seconds (tests pin it).
    std::function<int64_t()> FNowUnix;
    // Channel 1 as the channel pages hold it now (the meter's record while none is given).
    std::function<TZOR8ChannelRunConfigData()> FChannelOne;

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    // The page holds the meter's extended-function block (it edits trigger row 0), the sensor
    // types it names, and channel 1 as the meter holds it.
    void pInit(const TExtFuncConfigData& AData, const TSensorTypeSumData& ATypes,
               const TZOR8ChannelRunConfigData& AChannelOne);
    // The channel pages have been filled: from now on a change of channel 1 moves the row.
    void pInitEnd() { FIsInitFlag = false; }
    void pExit();

    // The page collected into its record, all 271 bytes.
    TExtFuncConfigData ExtFuncConfigData();
    // The user changed channel 1 on the channel pages: the over-limit row follows it.
    void pUpdateChannelData(const TZOR8ChannelRunConfigData& AData);
    // Channel 1 follows a templet or a sensor type the user changed: when it now measures in
    // another sensor type or unit class than the row, the row takes channel 1's type, unit
    // class and sensor limits.
    void pChannelOneFollowed(const TZOR8ChannelRunConfigData& AData);
    // The row follows a change of channel 1 the user made: it goes with the channels.
    bool FollowsChannelOne() const { return FFollowsChannelOne; }
    // False, with what is wrong and where, when a value the user typed is not a number a float
    // holds.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;
    // Something on the page shows otherwise than it was shown, or the row was started afresh.
    bool IsChanged() const;
    // The meter now holds ANow, and row 0 of it was ABase when the page's changes were made
    // (ABase moves to what the user's changes now stand against): a page the user has not
    // changed (nor channel 1 moved) shows it; otherwise each field of row 0 the user has not
    // changed shows the meter's, the user's stay. The names of the fields the user changed that
    // the meter changed too, otherwise (ATake decides them). The rows the page does not edit
    // are carried as the meter holds them.
    QStringList pFollowMeter(TTriggerModeData& ABase, const TExtFuncConfigData& ANow,
                             TConflictTake ATake);
    // The rows the page does not edit, as the meter holds them in ANow.
    void pCarryRows(const TExtFuncConfigData& ANow);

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
    TNumberEdit* EditHotFlowHigh = nullptr;
    TNumberEdit* EditHotFlowLow = nullptr;
    QLineEdit* EditTemperatureHigh = nullptr;
    QLineEdit* EditTemperatureLow = nullptr;
    TNumberEdit* EditOverLimitDelayEnd = nullptr;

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
    // What the controls show now is what the user changes from.
    void pRememberShown();
    bool fTimesChanged(bool AEnd) const;
    // Start (true) or Stop as the page shows it; nothing when neither is selected.
    std::optional<bool> fShownArmed() const;
    int64_t fNow() const;
    TZOR8ChannelRunConfigData C1() const {
        return FChannelOne && !FIsInitFlag ? FChannelOne() : FChannel1;
    }
    TTriggerModeData& R0() { return FBlock.TriggerModeData[0]; }

    QList<QLabel*> FLabels;
    TUnitLabel* PanelUnit = nullptr;
    bool FIsInitFlag = false;
    // The user chose another kind of trigger, or changed channel 1: the page's defaults moved
    // the row.
    bool FReset = false;
    // The user chose another kind of trigger: the row is that kind's defaults, not the meter's.
    bool FKindChosen = false;
    bool FFollowsChannelOne = false;
    // What the controls showed when the page last filled them (the number edits keep theirs).
    struct {
        uint8_t Mode = 255, Control = 255, LimitType = 255;
        int32_t Start = 0, End = 0;
    } FShown;
    int FLanguageID = 2;
    TExtFuncConfigData FBlock{};  // as the meter holds it, row 0 as the page shows it
    TSensorTypeSumData FSensorTypes{};
    TZOR8ChannelRunConfigData FChannel1{};
    // Row 0 as the meter holds it; the fields channel 1 sets follow it when the user changes
    // channel 1 (the over-limit defaults) or moves it into another type or unit class.
    TTriggerModeData FMeterRow{};
};
