#pragma once
// The templet of the channel in front, read-only, below the channel pages: its model, serial
// number, sensitivity, limits and unit, its relation sensor, and the calculation parameters of
// a factory-model sensor.

#include <QWidget>
#include <array>

#include "uMeterControl.h"
#include "uSensorLibPart.h"

class QComboBox;
class QGroupBox;
class QLabel;
class TUnitLabel;

class TFrameZOR8ShowSensorTempletData : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8ShowSensorTempletData(QWidget* AParent = nullptr);

    void SetLanguageID(int ALanguageID) { FLanguageID = ALanguageID; }
    void pInit();
    void pSetMeterControl(const TMeterControl& AMeterControl);
    // ID 0, or an ID the set lacks, clears every panel.
    void pShowTempletDataByID(uint8_t ATempletID);

    void SetTempletSum(const TZOR8ArraySensorTempletSumData& ASet);
    void OnZOR8SensorTempletModifyEvent(const TZOR8SensorTempletChangedData& AChange);
    void pModifySensorTypeSunData(const TSensorTypeSumData& ATypes);
    void OnSensorCalParamModifyEvent(const TSensorCalParamSum& AParams);
    void SetSensorModelLib(const TSensorModelLibSumData& ALib);

    QLabel* PanelTitle = nullptr;
    QLabel* PanelModel = nullptr;
    QLabel* PanelSN = nullptr;
    QLabel* PanelSensitivity = nullptr;
    QLabel* PanelUpper = nullptr;
    QLabel* PanelLower = nullptr;
    QLabel* PanelRelationModel = nullptr;
    QLabel* PanelRUpper = nullptr;
    QLabel* PanelRLower = nullptr;
    std::array<QLabel*, 6> PanelParams{};
    QComboBox* cbbSensorType = nullptr;
    QComboBox* cbbRelationType = nullptr;
    QComboBox* cbbRSensorType = nullptr;

private:
    void pBuild();
    void pSetCaptions();
    void pClear();
    void pShow(const TZOR8SensorTempletData& T);
    void pShowAgain() { pShowTempletDataByID(FTempletID); }

    QGroupBox* gbSensor = nullptr;
    QGroupBox* gbRelation = nullptr;
    TUnitLabel* FUnit = nullptr;
    TUnitLabel* FCoefficientUnit = nullptr;
    TUnitLabel* FRUnit = nullptr;
    QList<QLabel*> FCaptions;
    TSensorLibPart FPart;  // the tables it shows from
    int FLanguageID = 2;
    uint8_t FTempletID = 0;
};
