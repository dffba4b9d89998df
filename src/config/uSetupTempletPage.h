#pragma once
// What the setup frame needs of its "Sensor Template" page: the templet set in, and the edits
// out by events (one templet changed, the whole set refreshed, a new model library, new parameter
// sets), plus Enter ("Save To Meter") that writes the whole configuration. The sensor templet
// editor is hosted through this interface; TSetupTempletList is a small page of its own that
// lists the templets and edits a serial number, used until the editor is connected.

#include <functional>

#include "uMeterControl.h"
#include "uSetupPage.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class TSetupTempletPage : public TSetupPage {
    Q_OBJECT
public:
    using TSetupPage::TSetupPage;

    virtual void SetLanguageID(int) {}
    virtual void pInit() = 0;
    virtual void pSetMeterControl(const TMeterControl& AMeterControl) = 0;
    virtual void SetZOR8ArraySensorTempletSumData(const TZOR8ArraySensorTempletSumData& ASet) = 0;
    virtual TZOR8ArraySensorTempletSumData ZOR8ArraySensorTempletSumData() const = 0;
    // New sensor types from the general page.
    virtual void pUpdateSensorType(const TSensorTypeSumData& ATypes) = 0;
    virtual void pExit() {}

    std::function<void(const TZOR8SensorTempletChangedData&)> FOnZOR8SensorTempletModifyEvent;
    std::function<void(const TZOR8ArraySensorTempletSumData&)>
        FOnZOR8SensorTempletSumDataChangedEvent;
    std::function<void(const QString& ACommID, const TSensorModelLibSumData&)>
        FOnSensorModelLibModifyEvent;
    std::function<void(const QString& ACommID, const TSensorCalParamSum&)>
        FOnSensorCalParamModifyEvent;
};

class TSetupTempletList : public TSetupTempletPage {
    Q_OBJECT
public:
    explicit TSetupTempletList(QWidget* AParent = nullptr);

    void pInit() override;
    void pSetMeterControl(const TMeterControl& AMeterControl) override;
    void SetZOR8ArraySensorTempletSumData(const TZOR8ArraySensorTempletSumData& ASet) override;
    TZOR8ArraySensorTempletSumData ZOR8ArraySensorTempletSumData() const override {
        return FMeterControl.ZOR8ArraySensorTempletData;
    }
    void pUpdateSensorType(const TSensorTypeSumData& ATypes) override;

    // Stores the serial number of the templet at AIndex and reports the change.
    bool pSaveSerialNumber(int AIndex, const QString& ASN);
    // New parameter sets, reported as the parameter dialog does.
    void pSetCalParams(const TSensorCalParamSum& AParams);

    QListWidget* ListViewSensorList = nullptr;
    QLineEdit* EditSensorSN = nullptr;
    QPushButton* BtnSave = nullptr;

private:
    void pRefill();
    TMeterControl FMeterControl;
};
