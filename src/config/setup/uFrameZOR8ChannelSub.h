#pragma once
// One channel of the "Channel" tab: its sensor type, the templet it measures with (which fills
// in model, serial number, sensitivity, limits and unit), its alarm, its state and averaging. A
// templet with a relation sensor makes an odd channel the main channel of a pair and the next
// channel its slave, configured for the relation sensor by the change event.
//
// The page holds the channel as the meter sent it and changes only what the user changes: a
// templet or a sensor type chosen brings the templet's data, a limit typed its value, a switch
// its state, and a templet the user edited on the templet page what changed of it. Showing the
// channel changes nothing of it. Where the page's own rules would write the channel otherwise
// (a templet it does not list, a work mode it does not know, a copy of the templet that differs)
// the page says so and why, and applies them only when the user asks (BtnApplyRules).

#include <QWidget>
#include <functional>
#include <optional>

#include "uBlockFollow.h"
#include "uMeterControl.h"
#include "uSetupPage.h"
#include "uSetupRules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TNumberEdit;
class TRadioGroup;
class TUnitLabel;

// A configuration handed from one channel page to another (in memory only).
struct TZOR8RunConfigChangedData {
    uint8_t ChannelID = 0;    // the channel addressed, 1..8
    int32_t ChangedType = 0;  // 1 take this configuration as slave, 2 released from slave
    TZOR8ChannelRunConfigData newData{};
};
namespace runconfigchange {
inline constexpr int32_t TakeAsSlave = 1;
inline constexpr int32_t Release = 2;
}  // namespace runconfigchange

using TZOR8ChannelRunConfigChangeEvent = std::function<void(const TZOR8RunConfigChangedData&)>;
using TZOR8ChannelOnly1RunConfigChangeEvent = std::function<void(const TZOR8ChannelRunConfigData&)>;
using TOnReqShowTempletDataEvent = std::function<void(int AChannelIndex, uint8_t ATempletID)>;

class TFrameZOR8ChannelSub : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8ChannelSub(QWidget* AParent = nullptr);

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    void pInit(int AChannelIndex);
    // The ranges the meter offers and the sensor tables the channel is configured from.
    void pSetSensorTables(const TSetupFacts& AFacts, const TSetupSensorTables& ATables);
    void pExit();

    // Read: the channel as the page holds it, with what the user changed on the screen. Write:
    // the channel as the meter holds it, shown.
    TZOR8ChannelRunConfigData ZOR8ChannelRunConfigData();
    void SetZOR8ChannelRunConfigData(const TZOR8ChannelRunConfigData& AData);
    // What the page's rules would make of the channel, and why; no reasons when nothing. The
    // alarm limits a rule held back for the ones the user typed are among them.
    TChannelByRules fRuleChange() const;
    // The user asks for the rules: the channel becomes what they make of it.
    void pApplyRules();
    // The page holds the channel otherwise than the meter sent it.
    bool fIsEdited() const;
    // A new templet set: the list refreshed. A single or main channel whose templet now measures
    // otherwise (model, type, limits, unit, relation) or is gone takes its templet again, alarm
    // defaults and all; one whose templet only got another serial number, name or sensitivity
    // takes those and keeps its alarm limits and range.
    void SetZOR8ArraySensorTempletSumData(const TZOR8ArraySensorTempletSumData& ASet);
    uint8_t SensorTempletID() const { return FData.SensorTempletNo; }
    void pUpdateSensorType(const TSensorTypeSumData& ATypes) { FTables.Types = ATypes; }
    void pUpdateSensorModelLib(const TSensorModelLibSumData& ALib) { FTables.Lib = ALib; }
    void OnZOR8SensorTempletModifyEvent(const TZOR8SensorTempletChangedData& AChange);
    void pSetSlaveChannelData(const TZOR8RunConfigChangedData& AData);

    // False, with what is wrong and where, when an alarm limit the user typed is not a number
    // (or not one a float holds). A limit left as the meter sent it is never refused.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;

    // The meter now holds ANow for this channel (it pushed it, or a write took it): what the user
    // has not changed shows it, what the user changed stays; the names of the fields the user
    // changed that the meter changed too, otherwise (ATake decides them: uBlockFollow.h).
    QStringList pFollowMeter(const TZOR8ChannelRunConfigData& ANow, TConflictTake ATake);
    // The sensor tables as the other pages hold them now, for looking up only: the channel
    // stays as it is, what the user changed on the page included.
    void pTablesFollowed(const TSetupSensorTables& ATables);
    // The fields of a channel record as the page names them.
    static std::vector<TBlockField> fChannelFields();

    TZOR8ChannelRunConfigChangeEvent FOnZOR8ChannelRunConfigChangeEvent;
    TOnReqShowTempletDataEvent FOnReqShowTempletDataEvent;
    // Channel 1 was changed by the user (a templet, a sensor type or a relation chosen).
    TZOR8ChannelOnly1RunConfigChangeEvent FZOR8ChannelOnly1RunConfigChangeEvent;
    // Channel 1 followed a templet the user edited, or the rules the user applied, into another
    // sensor type or unit class.
    TZOR8ChannelOnly1RunConfigChangeEvent FOnChannelOneFollowed;
    // What the page's rules would change of the channel is no longer what it was.
    std::function<void()> FOnRuleChangeShown;
    // The channel of index AIndex as its page holds it now (the slave a relation templet makes
    // keeps its averaging, range and parameter-set index).
    std::function<TZOR8ChannelRunConfigData(int AIndex)> FChannelOf;

    QComboBox* cbbSensorType = nullptr;
    QComboBox* cbbSelectSensor = nullptr;
    QLabel* PanelSensorSN = nullptr;
    QLabel* PanelSensorCoefficient = nullptr;
    QComboBox* cbbRelationType = nullptr;
    QComboBox* cbbChannelWorkMode = nullptr;
    QCheckBox* cbIsEnableAlarm = nullptr;
    TNumberEdit* EditAlarmUpLimit = nullptr;
    TNumberEdit* EditAlarmDownLimit = nullptr;
    TUnitLabel* PanelUnit = nullptr;
    TRadioGroup* rgStatus = nullptr;
    TRadioGroup* rgSampleAverage = nullptr;
    QComboBox* cbbSensorRange = nullptr;
    QLabel* LabelRules = nullptr;
    QPushButton* BtnApplyRules = nullptr;

private:
    void pBuild();
    void pSetCaptions();
    void pFillSensorTypes();
    void pFillRanges(uint8_t AMinimum, uint8_t ASelect);
    void pUpdateSensorTempletData();
    // AForceAlarm: the alarm edits show the channel's limits even over what the user typed.
    void pShowChannelRunConfigData(bool AForceAlarm = false);
    void pShowAlarmLimits();
    // AByUser: the user chose it (channel 1 then moves the trigger row).
    void pApplySelectedTemplet(bool AByUser);
    // The templet table changed from AOld: a channel whose templet the user changed follows it,
    // keeping what the user changed on this page (pKeepingEdits).
    void pTempletsChanged(const TZOR8ArraySensorTempletSumData& AOld);
    void pApplyTempletRules(const TZOR8ArraySensorTempletSumData& AOld);
    // ARule changes the channel by a rule of the page (a table changed on another page, the main
    // channel's templet): the switches the user set stay, and so do the alarm limits the user
    // typed; the limits the rule would give them are offered (fRuleChange, BtnApplyRules).
    void pKeepingEdits(const std::function<void()>& ARule);

    void pShowRuleChange();
    // Channel 1, ABefore before it followed a change of the user's: tells the trigger row when
    // it now measures in another sensor type or unit class.
    void pChannelOneFollowed(const TZOR8ChannelRunConfigData& ABefore);
    void pTake(const TZOR8ChannelRunConfigData& AData);
    void pClearChannel();
    void pRelationStep();
    void pRaiseChannelOne();
    void pReleaseSlave();
    void pSetRelationList(bool AEnabled, uint8_t AValue);
    void pSetWorkMode(uint8_t AMode);
    void pShowWorkMode(uint8_t AMode);
    void pShowUnit(uint8_t AUnitClass);
    void pShowPanels();
    bool fSelectedTemplet(TZOR8SensorTempletData& ATemplet) const;
    bool fIsOdd() const;
    void cbbSensorTypeChange();
    void cbbSelectSensorChange();
    void cbbRelationTypeClick();

    QLabel* LabelSensorType = nullptr;
    QLabel* LabelSelectSensor = nullptr;
    QLabel* LabelSensorSN = nullptr;
    QLabel* LabelCoefficient = nullptr;
    QLabel* LabelRelationType = nullptr;
    QLabel* LabelWorkMode = nullptr;
    QLabel* LabelAlarmUpLimit = nullptr;
    QLabel* LabelAlarmDownLimit = nullptr;
    QLabel* LabelSensorUnit = nullptr;
    QLabel* LabelSensorRange = nullptr;

    static constexpr int kLimitDecimals = 5;  // of the alarm limits shown
    bool FIsEnableModified = false;
    int FLanguageID = 2;
    int FChannelIndex = -1;
    TZOR8FactoryData FFactory{};
    TSetupSensorTables FTables;
    TZOR8ChannelRunConfigData FMeterData{};  // as the meter sent it
    TZOR8ChannelRunConfigData FData{};       // as the page holds it
    // The alarm limits a rule would have given in place of the ones the user typed.
    std::optional<float> FRuleUpper, FRuleLower;
};
