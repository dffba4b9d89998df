#pragma once
// The chart of one channel in the curve view: the channel's sensor above its curve.
//
// Its points are the same store as the channel's curve on the all-channel chart (the curve view
// hands both charts one container), so a sample is stored once and shows in both.

#include <QWidget>
#include <cstdint>

#include "uBaseDef.h"
#include "uConfigDef.h"
#include "uCsvDef.h"
#include "uCurveData.h"
#include "uMeterControl.h"

class QComboBox;
class QFrame;
class QLabel;

class TFrameZOR8RunDataLineSub : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataLineSub(QWidget* AParent = nullptr);

    // ---- Components ----
    QFrame* PanelChInfo = nullptr;
    QLabel* LabelWorkMode = nullptr;
    QLabel* LabelSensorType = nullptr;
    QLabel* LabelSensorModel = nullptr;
    QLabel* LabelSensorSN = nullptr;
    QLabel* LabelSensorCoefficient = nullptr;
    QLabel* LabelSensorUnit = nullptr;
    QComboBox* cbbChannelWorkMode = nullptr;  // disabled: "Single", "Main", "Slave"
    QLabel* PanelSensorType = nullptr;
    QLabel* PanelSensorModel = nullptr;
    QLabel* PanelSensorSN = nullptr;
    QLabel* PanelSensorCoefficient = nullptr;
    QWidget* PanelUnit = nullptr;
    QLabel* LabelUnit1 = nullptr;  // base text, raised "2", suffix
    QLabel* LabelUnit2 = nullptr;
    QLabel* LabelUnit3 = nullptr;
    TCurveChart* ChartChannel = nullptr;
    QCPTextElement* ChartFoot = nullptr;

    // ---- Operations ----
    void SetOnShowDebugMsg(TShowMsgEvent AHandler) { FOnShowDebugMsg = std::move(AHandler); }
    // Shows AData (the store that the all-channel chart shares) with the sample times ATimes.
    void pAttachData(const PCurveDataContainer& AData, const PCurveTimeIndex& ATimes);

    void pInit(int AChannelIndex);
    void pSetMeterControl(const TMeterControl& AMeterControl);
    void pModifySensorTypeSunData(const TSensorTypeSumData& ASensorTypeSumData);
    void pSetChannelColor(TColor AColor);
    void pReplaceForm();
    void pClearRunData();
    void pShowBaseData(const TZOR8ChannelRunConfigData& AConfig);
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    // Appends one point (x = sample index); ARefresh 1 redraws soon. A value that is not finite
    // is never stored.
    void pFillLine(uint32_t ASampleIndex, int64_t ACsvTime, uint8_t ARefresh, float AValue);
    // Empties the store and prepares ACount points at ABegin, ABegin + 1, ... with the value 0,
    // for samples read back from the meter in any order. AEnd is not used. False (nothing
    // prepared) for a count that is negative or above fMaxPreparedPoints().
    bool pCreateZOR8BufLine(uint32_t ABegin, uint32_t AEnd, int64_t ACount);
    // Writes a read-back sample into its prepared point; false when there is no point with that
    // sample index or the value is not finite.
    bool pFillBufLine(uint32_t ASampleIndex, int64_t ACsvTime, float AValue);
    void pBeginUpdate();
    void pEndUpdate();
    void pRefreshSeries();

    static constexpr int64_t fMaxPreparedPoints() { return 4'000'000; }

    // ---- State ----
    TColor FThisColor = 0;
    int FChannelIndex = 0;
    QCPGraph* FSeriesChannel = nullptr;

    const TMeterControl& MeterControl() const { return FMeterControl; }
    const PCurveDataContainer& Data() const { return FData; }
    const PCurveTimeIndex& Times() const { return FTimes; }

private:
    void pInitChart();
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText);
    uint8_t fDefaultUnitClass(uint8_t ASensorTypeID) const;
    void pShowSensorType(uint8_t ASensorTypeID);

    TMeterControl FMeterControl;
    TShowMsgEvent FOnShowDebugMsg;
    PCurveDataContainer FData;
    PCurveTimeIndex FTimes;
    bool FInUpdate = false;
};
