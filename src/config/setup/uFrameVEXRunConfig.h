#pragma once
// The configuration page of the VEX temperature and humidity recorder (model 51), carried by the
// setup frame for that recorder. This program opens the setup dialog for ZOR-8 meters only, so
// the page stays hidden here.

#include <array>

#include "uMeterControl.h"
#include "uSetupPage.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class TRadioGroup;

class TFrameVEXRunConfig : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameVEXRunConfig(QWidget* AParent = nullptr);

    void pInit(const TMeterControl& AMeterControl);
    // Read: the page collected (150 bytes). Write: the block shown.
    TVEXRunConfigData VEXRunConfigData();
    void SetVEXRunConfigData(const TVEXRunConfigData& AData);
    // Free bytes of the recorder; shown as the recording time they hold.
    void SetRemainBytes(int64_t ABytes);

    // One measured quantity: on, alarm, high and low limit.
    struct TInput {
        QCheckBox* Enable = nullptr;
        QCheckBox* Alarm = nullptr;
        QLineEdit* High = nullptr;
        QLineEdit* Low = nullptr;
    };

    QLineEdit* EditSensorName = nullptr;
    QTimeEdit* dtpInterval = nullptr;
    QSpinBox* seAveragePoint = nullptr;
    QCheckBox* cbCyclicRun = nullptr;
    QCheckBox* cbTimerRun = nullptr;
    QDateTimeEdit* dtpStart = nullptr;
    QCheckBox* cbPushToRun = nullptr;
    QCheckBox* cbStopOnKeyPress = nullptr;
    TRadioGroup* rgTemperatureScale = nullptr;
    std::array<TInput, 3> Inputs{};  // temperature, relative humidity, dew point
    QComboBox* cbbLCDDisplayMode = nullptr;
    QCheckBox* cbIsLEDAlarm = nullptr;
    QCheckBox* cbIsReport = nullptr;
    QLineEdit* EditGeneratedBy = nullptr;
    QLineEdit* EditAnnotation = nullptr;
    QLineEdit* EditEMail = nullptr;
    QLabel* PanelSN = nullptr;
    QLabel* PanelDevice = nullptr;
    QLabel* PanelFirmware = nullptr;
    QLabel* PanelBattery = nullptr;
    QLabel* PanelRecordingTime = nullptr;
    QPushButton* BtnClose = nullptr;
    QPushButton* BtnSetupAndRun = nullptr;
    QPushButton* BtnSetup = nullptr;

private:
    void pBuild();
    void pShow();

    TMeterControl FMeterControl;
};
