#pragma once
// One channel of the "Channel" tab: its sensor type, the templet it measures with (which fills
// in model, serial number, sensitivity, limits and unit), its alarm, its state and averaging. A
// templet with a relation sensor makes an odd channel the main channel of a pair and the next
// channel its slave, configured for the relation sensor by the change event.

#include <QWidget>
#include <functional>

#include "uMeterControl.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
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
    void pSetMeterControl(const TMeterControl& AMeterControl);
    void pExit();

    // Read: the screen collected into the channel. Write: the channel shown.
    TZOR8ChannelRunConfigData ZOR8ChannelRunConfigData();
    void SetZOR8ChannelRunConfigData(const TZOR8ChannelRunConfigData& AData);
    // A new templet set: the list refreshed. A single or main channel whose templet now measures
    // otherwise (model, type, limits, unit, relation) or is gone takes its templet again, alarm
    // defaults and all; one whose templet only got another serial number, name or sensitivity
    // takes those and keeps its alarm limits and range.
    void SetZOR8ArraySensorTempletSumData(const TZOR8ArraySensorTempletSumData& ASet);
    uint8_t SensorTempletID() const { return FData.SensorTempletNo; }
    void pUpdateSensorType(const TSensorTypeSumData& ATypes) {
        FMeterControl.SensorTypeSumData = ATypes;
    }
    void pUpdateSensorModelLib(const TSensorModelLibSumData& ALib) {
        FMeterControl.SensorModelLibSumData = ALib;
    }
    void OnZOR8SensorTempletModifyEvent(const TZOR8SensorTempletChangedData& AChange);
    void pSetSlaveChannelData(const TZOR8RunConfigChangedData& AData);

    // False, with what is wrong and where, when an alarm limit the user typed is not a number
    // (or not one a float holds). A limit left as the meter sent it is never refused.
    bool fCheckInput(QString& AProblem, QWidget*& AWhere) const;

    TZOR8ChannelRunConfigChangeEvent FOnZOR8ChannelRunConfigChangeEvent;
    TOnReqShowTempletDataEvent FOnReqShowTempletDataEvent;
    // Channel 1 was changed by the user (a templet, a sensor type or a relation chosen); a
    // change the program makes after a templet edit is not one.
    TZOR8ChannelOnly1RunConfigChangeEvent FZOR8ChannelOnly1RunConfigChangeEvent;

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
    // After the templet table changed from AOld: the channel's templet measures otherwise now.
    bool fTempletMeasuresOtherwise(const TZOR8ArraySensorTempletSumData& AOld) const;
    void pTempletsChanged(const TZOR8ArraySensorTempletSumData& AOld);
    void pClearChannel();
    void pRelationStep();
    void pRaiseChannelOne();
    void pReleaseSlave();
    void pSetRelationList(bool AEnabled, uint8_t AValue);
    void pSetWorkMode(uint8_t AMode);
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

    bool FIsEnableModified = false;
    int FLanguageID = 2;
    int FChannelIndex = -1;
    TMeterControl FMeterControl;
    TZOR8ChannelRunConfigData FData{};
};
