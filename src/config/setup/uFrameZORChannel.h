#pragma once
// The configuration pages of the four-channel heat-flux meter (model 21), carried by the setup
// frame for that meter: up to four channel pages, its sensor templets with their editor. This
// program opens the setup dialog for ZOR-8 meters only, so these pages stay hidden here.

#include <QDialog>
#include <array>
#include <functional>

#include "uMeterControl.h"
#include "uSetupPage.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class TRadioGroup;

// One templet edit of the four-channel templet list (in memory only).
struct TSensorChangedData {
    int32_t ChangedType = 0;  // templetchange::
    TSensorTempletData newData{};
    QString newName;
    uint8_t DeletedSensorNo = 0;
    uint8_t NewSensorNo = 0;
};

// One channel of the four-channel meter.
class TFrameChannelSub : public QWidget {
    Q_OBJECT
public:
    explicit TFrameChannelSub(QWidget* AParent = nullptr);
    void pInit(const TMeterControl& AMeterControl, int AChannelIndex);
    TChannelRunConfigData ChannelRunConfigData();
    void SetTemplets(const TArraySensorTempletData& ATemplets);

    TRadioGroup* rgStatus = nullptr;
    TRadioGroup* rgSampleAverage = nullptr;
    QComboBox* cbbRangeModel = nullptr;
    QComboBox* cbbRangeType = nullptr;
    QComboBox* cbbRange = nullptr;
    QComboBox* cbbHotFlowUnit = nullptr;
    QComboBox* cbbTemperatureUnit = nullptr;
    QComboBox* cbbSensorTemplet = nullptr;
    QLabel* PanelSensorSN = nullptr;
    QLabel* PanelThermocouple = nullptr;
    QLabel* PanelCoefficient = nullptr;

private:
    void pShowTemplet();
    TChannelRunConfigData FData{};
    TArraySensorTempletData FTemplets{};
};

// Editor of one templet of the four-channel meter.
class TFormSensorTempletData : public QDialog {
    Q_OBJECT
public:
    explicit TFormSensorTempletData(QWidget* AParent = nullptr);
    void SetData(const TSensorTempletData& AData);
    TSensorTempletData Data() const;

    QLineEdit* EditName = nullptr;
    QLineEdit* EditSN = nullptr;
    QLineEdit* EditCoefficient = nullptr;
    QComboBox* cbbThermType = nullptr;

private:
    TSensorTempletData FData{};
};

// The templet list of the four-channel meter.
class TFrameSensorTempletData : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSensorTempletData(QWidget* AParent = nullptr);
    void SetTemplets(const TArraySensorTempletData& ATemplets);
    const TArraySensorTempletData& Templets() const { return FTemplets; }

    std::function<void(const TSensorChangedData&)> FOnSensorChangedEvent;

    QListWidget* ListTemplets = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnModify = nullptr;

private:
    void pRefill();
    void pAdd();
    void pDelete();
    void pModify();
    void pRaise(int32_t AType, const TSensorTempletData& AData, uint8_t ADeleted, uint8_t ANew);
    TArraySensorTempletData FTemplets{};
};

// The four-channel configuration page.
class TFrameZORChannel : public TSetupPage {
    Q_OBJECT
public:
    explicit TFrameZORChannel(QWidget* AParent = nullptr);
    void pInit(const TMeterControl& AMeterControl);
    // The channels (80 bytes) and templets collected into the record.
    void pSaveData(TMeterControl& AMeterControl);

    QTabWidget* pcChannels = nullptr;
    std::array<TFrameChannelSub*, 4> FrameChannelSub{};
    TFrameSensorTempletData* FrameSensorTempletData1 = nullptr;
};
