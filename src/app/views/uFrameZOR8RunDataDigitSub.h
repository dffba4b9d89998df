#pragma once
// One tile of the digit view: a channel's name, sensor, latest value and unit in large figures.
// The value's colour shows its overflow flag.

#include <QColor>
#include <QFrame>

#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uConfigDef.h"
#include "uCsvDef.h"
#include "uMeterControl.h"
#include "uMeterRecordRead.h"

class QLabel;

class TFrameZOR8RunDataDigitSub : public QFrame {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataDigitSub(QWidget* AParent = nullptr);

    // ---- Components ----
    QFrame* PanelDataDigitSub = nullptr;
    QLabel* LabelChName = nullptr;
    QLabel* PanelSensorName = nullptr;
    QLabel* PanelSensorValue = nullptr;
    QWidget* PanelUnit = nullptr;
    QLabel* LabelUnit1 = nullptr;
    QLabel* LabelUnit2 = nullptr;
    QLabel* LabelUnit3 = nullptr;

    // ---- Operations ----
    void SetOnShowDebugMsg(TShowMsgEvent AHandler) { FOnShowDebugMsg = std::move(AHandler); }
    void pInit(int AChannelIndex);
    void pReplaceForm();
    void pClearRunData();
    void pDisable();
    // Where the tile reads its page's meter record (given once, by the digit view).
    void SetMeterRecord(TMeterRecordRead ARead) { FRecord = std::move(ARead); }
    // The record changed: the tile shows channel AChannelIndex of it.
    void pSetMeterControl(int AChannelIndex);
    void pShowBaseData(const TZOR8ChannelRunConfigData& AConfig);
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    void pShowZOR8RealData(const TZOR8RealDataForShow& AShow);

    // Colour of the value for an overflow tag: 0 lime green, 1 and 2 yellow, 3 to 5 red; false
    // (colour unchanged) for any other tag.
    static bool fOverflowColor(uint16_t AOverflowTag, QColor& AColor);

    // ---- State ----
    int FChannelIndex = 0;
    TZOR8ChannelRunConfigData FChannelConfigData{};
    QColor ValueColor() const { return FValueColor; }
    const TMeterControl& MeterControl() const { return FRecord(); }

private:
    void pSetValueColor(const QColor& AColor);

    TMeterRecordRead FRecord = fNoMeterRecord;
    TShowMsgEvent FOnShowDebugMsg;
    QColor FValueColor;
};
