#pragma once
// The meter identity dialog: organisation, model, serial number, hardware and firmware versions
// and a battery gauge of one meter, from a copy of its record taken when it is opened.

#include <QColor>
#include <QDialog>

#include "uMeterControl.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TFormAboutZOR8 : public QDialog {
    Q_OBJECT
public:
    explicit TFormAboutZOR8(QWidget* AOwner = nullptr);

    // Keeps a copy of the record and fills the value boxes and the gauge.
    void pSetMeterControl(const TMeterControl& AMeterControl);
    void pShowBattery(const TMeterBattaryLevel& ABattary);
    void BtnOKClick();

    // Percent shown by the gauge (0..100, truncated) and its colour (RGB), single precision.
    static void fBatteryGauge(const TMeterBattaryLevel& ABattary, int& APercent, TColor& AColor);

    const TMeterControl& MeterControl() const { return FMeterControl; }
    // The gauge's colour as last set.
    TColor GaugeColor() const { return FGaugeColor; }

    QLabel* LabelOrganizationName = nullptr;
    QLabel* PanelOrganizationName = nullptr;
    QLabel* LabelModel = nullptr;
    QLabel* PanelMeterModel = nullptr;
    QLabel* LabelFirmwareSN = nullptr;
    QLabel* PanelFirmwareSN = nullptr;
    QLabel* LabelHardwareVersion = nullptr;
    QLabel* PanelHardwareVersion = nullptr;
    QLabel* LabelFirmwareVersion = nullptr;
    QLabel* PanelFirmwareVersion = nullptr;
    QLabel* LabelBattaryLevel = nullptr;
    QProgressBar* GaugeBattaryLevel = nullptr;
    QLabel* Image1 = nullptr;
    QPushButton* BtnOK = nullptr;

private:
    void FormCreate();
    // The record shown, copied when the box is given it: a modal box shows the meter as it was
    // then, whatever its session keeps meanwhile.
    TMeterControl FMeterControl;
    TColor FGaugeColor = 0;
};
