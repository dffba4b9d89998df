#pragma once
// The chart of one channel in the curve view: the channel's sensor above its curve.
//
// It draws the same series as the channel's curve on the all-channel chart (the curve view hands
// both charts one), read from the sample store the view shows: a sample is stored once and shows
// in both.

#include <QWidget>
#include <cstdint>
#include <memory>

#include "uBaseDef.h"
#include "uConfigDef.h"
#include "uCsvDef.h"
#include "uCurveData.h"
#include "uMeterControl.h"
#include "uMeterRecordRead.h"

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
    // Draws ASeries (the one the all-channel chart shares), whose samples are ASamples.
    void pAttachSeries(std::shared_ptr<TChannelSeries> ASeries,
                       std::shared_ptr<TCurveSamples> ASamples);

    void pInit(int AChannelIndex);
    // Where the chart reads its page's meter record (given once, by the curve view).
    void SetMeterRecord(TMeterRecordRead ARead) { FRecord = std::move(ARead); }
    // The record changed: the unit labels wait for the next sensor.
    void pSetMeterControl();
    void pSetChannelColor(TColor AColor);
    void pReplaceForm();
    void pClearRunData();
    void pShowBaseData(const TZOR8ChannelRunConfigData& AConfig);
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    // One point (x = sample index); ARefresh 1 draws it at the next pShowNewSamples. A value that
    // is not finite is never drawn. With a recording's store attached the sample is there already;
    // otherwise the value goes to the view's own store.
    void pFillLine(uint32_t ASampleIndex, int64_t ACsvTime, uint8_t ARefresh, float AValue);
    // Prepares ACount points at ABegin, ABegin + 1, ... with the value 0, for samples read back
    // from the meter in any order. AEnd is not used. False (nothing prepared) for a count that is
    // negative or above fMaxPreparedPoints().
    bool pCreateZOR8BufLine(uint32_t ABegin, uint32_t AEnd, int64_t ACount);
    // A read-back sample lands in its prepared point (or on a live point of its index), drawn at
    // the next pShowNewSamples; false when there is no point with that sample index or the value
    // is not finite.
    bool pFillBufLine(uint32_t ASampleIndex, int64_t ACsvTime, float AValue);
    // The channel's chart draws the samples added since its last draw.
    void pShowNewSamples();
    void pBeginUpdate();
    void pEndUpdate();
    void pRefreshSeries();

    static constexpr int64_t fMaxPreparedPoints() { return 4'000'000; }

    // ---- State ----
    TColor FThisColor = 0;
    int FChannelIndex = 0;
    TChannelCurve* FSeriesChannel = nullptr;

    const TMeterControl& MeterControl() const { return FRecord(); }
    const std::shared_ptr<TChannelSeries>& Series() const { return FSeries; }

private:
    void pInitChart();
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText);
    uint8_t fDefaultUnitClass(uint8_t ASensorTypeID) const;
    void pShowSensorType(uint8_t ASensorTypeID);
    void pMarkSamplesAdded();

    TMeterRecordRead FRecord = fNoMeterRecord;
    TShowMsgEvent FOnShowDebugMsg;
    std::shared_ptr<TCurveSamples> FSamples;
    std::shared_ptr<TChannelSeries> FSeries;
    bool FInUpdate = false;
};
