#pragma once
// The curve view of the run-data frame: all channels on one chart with a left and a right value
// axis (the first two sensor types met in channel order own them), and one chart per channel.
//
// The x value of a point is its sample index; the bottom axis labels it with the sample's date
// and time. The curves draw straight from the sample store of the recording on show (the data
// file's own, attached by the run-data frame), and both charts of a channel draw one series of it:
// no view keeps a copy of a sample. Without an attached store the view keeps the points it is
// handed in a store of its own. Redraws are coalesced (at most ten a second) and only a chart on
// screen redraws. A value that is not finite never reaches a chart.

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uCommonSensorFunc.h"
#include "uConfigDef.h"
#include "uCsvDef.h"
#include "uCurveData.h"
#include "uFrameZOR8RunDataLineSub.h"
#include "uMeterControl.h"
#include "uMeterRecordRead.h"
#include "uRunDataView.h"
#include "uSensorCalibrationDef.h"

class QCheckBox;
class QLabel;
class QTabWidget;

class TFrameZOR8RunDataLine : public QWidget, public IRunDataView {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataLine(QWidget* AParent = nullptr);

    // ---- Components ----
    QTabWidget* pcRunDataLine = nullptr;
    QWidget* tsRunDataLineAll = nullptr;
    QWidget* PanelAllCh = nullptr;
    TCurveChart* ChartAllCh = nullptr;
    QCPTextElement* ChartFoot = nullptr;
    struct TChannelLineComponent {
        QLabel* LabelChannel = nullptr;
        QCheckBox* cbModelName = nullptr;
        QWidget* tsRunDataLine = nullptr;
        TFrameZOR8RunDataLineSub* FrameSub = nullptr;
    };
    std::array<TChannelLineComponent, ZOR8_CHANNEL_NUM> FChannelLineComponent;

    // ---- Operations of the run-data frame ----
    void pInit() override;
    void SetOnShowDebugMsg(TShowMsgEvent AHandler) override;
    // Where the view and its channel charts read the page's meter record (given once, by the
    // run-data frame that owns the view).
    void SetMeterRecord(TMeterRecordRead ARead) override;
    // The record changed: colours, channel count, axes and sensors are laid out from it again.
    void pSetMeterControl() override;
    // Draws the channels in AColors, which the caller has stored in the page's record: the axes
    // take their pens from the record when they are laid out again.
    void pSetChannelColor(const TChanelColorDef& AColors) override;
    void pReplaceForm() override;
    void pClearRunData() override;
    void pShowBaseData() override;
    void pShowFileBaseData(const TZOR8CSVFileHead& AHead);
    // The curves show the samples of AStore (the recording's or the file's own store, which the
    // caller has filled or fills before it hands the samples to the view) until the next
    // pClearRunData.
    void pAttachStore(std::shared_ptr<const TSampleStore> AStore);
    // The recording's store attached.
    void pShowLiveStore(const TZOR8CSVFileHead& AHead) override;
    // The file's store attached and each row drawn, with the progress per row.
    void pShowFileStore(const TZOR8CSVFileHead& AHead, const TFillProgress& AProgress) override;
    // One live sample: each valid channel of the display record, drawn at pShowNewSamples.
    void pHandleZOR8RealData(const TZOR8SendRealData& AData,
                             const TZOR8RealDataGroupForShow& AShow) override;
    // The charts shown draw the samples added since their last draw.
    void pShowNewSamples() override;
    // One point of channel AChannel (0..7), with ARefresh 1 drawn at the next pShowNewSamples.
    // NaN and infinite values are logged and dropped.
    void pFillZOR8Line(uint32_t ASampleIndex, int64_t ACsvTime, uint8_t ARefresh, float AValue,
                       int AChannel);
    // One file row; the frame passes ARefresh 0 between pBeginUpdate and pEndUpdate.
    void pFillZOR8FileLine(const TZOR8csvRunData& ARow, uint8_t ARefresh);
    // Prepares points for the samples read back from the meter (channels of sensor types 1 to
    // 3); AEnd is not used. From then on other samples are drawn from the first live one on.
    void pCreateZOR8BufLine(uint32_t ABegin, uint32_t AEnd, int64_t ACount);
    void pReadBackDescribed(const TAddToSDFileInfo& AInfo) override;
    // One sample read back from the meter, written into its prepared point.
    void pHandleZOR8BufData(const TZOR8SendRealData& AData,
                            const TZOR8RealDataGroupForShow& AShow) override;
    void pBeginUpdate();
    void pEndUpdate();
    void pRefreshSeries();
    // Replaces the channel's curve on the all-channel chart by the corrected values (x = sample
    // index); the channel's own chart keeps the measured curve.
    void pDrawCalibrationLine(int AChannel, const TSensorCalibrationData& AData);

    void pSetChannelNumber(int AChannelNumber);
    void pAssignSeriesAxis(int AChannelNumber, const TZOR8ArrayChannelRunConfigData& ADefs);

    // ---- State ----
    uint8_t FChannelNumber = 0;
    uint8_t FLeftLineSensorType = 0;
    uint8_t FRightLineSensorType = 0;
    std::array<TChannelCurve*, ZOR8_CHANNEL_NUM> FSeriesSensorLine{};

    const TMeterControl& MeterControl() const { return FRecord(); }
    // Whether the user or the axis assignment lets series AChannel draw on the all-channel chart.
    bool fSeriesActive(int AChannel) const { return FSeriesActive.at(AChannel); }
    // What channel AChannel's curve draws (both charts of the channel draw this series).
    const std::shared_ptr<TChannelSeries>& ChannelSeries(int AChannel) const {
        return FSeries.at(AChannel);
    }
    const TCurveSamples& Samples() const { return *FSamples; }
    // Bytes of sample data the curves hold for themselves: the view's own store (empty while a
    // recording's store is attached) and calibration lines.
    size_t fMemoryBytes() const;

private:
    void pInitChart();
    void pShowDebugMsg(TColor AColor, const QString& ACode, const QString& AText);
    void pApplySeriesVisible(int AChannel);
    void pSelectAllTab();
    void OnChannelBoxToggled(int AChannel, bool AChecked);
    void pRequestAllReplot();
    void pMarkSamplesAdded();

    TMeterRecordRead FRecord = fNoMeterRecord;
    TShowMsgEvent FOnShowDebugMsg;
    std::shared_ptr<TCurveSamples> FSamples;
    std::array<std::shared_ptr<TChannelSeries>, ZOR8_CHANNEL_NUM> FSeries;
    std::array<bool, ZOR8_CHANNEL_NUM> FSeriesActive{};
    // A calibration line in place of the channel's curve on the all-channel chart: its values in
    // a store of their own.
    std::array<std::shared_ptr<TCurveSamples>, ZOR8_CHANNEL_NUM> FCalibrationSamples;
    bool FInUpdate = false;
};
