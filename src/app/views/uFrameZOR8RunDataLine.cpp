/*
 * Builds a tab widget: its first tab holds a grid of per-channel check boxes above one chart
 * carrying every channel's curve, and each channel then gets its own tab holding a
 * TFrameZOR8RunDataLineSub. Every curve on both charts reads a TChannelSeries built over the
 * single shared FSamples, so a point written once appears in both places. pInit sets up curves and
 * tabs. pSetMeterControl, pSetChannelColor and pReplaceForm then lay out visibility, colours, axes
 * and captions from the meter record. Each channel-level operation is forwarded to the channel
 * frames so both charts stay in step. FInUpdate suppresses redraws between pBeginUpdate and
 * pEndUpdate, which replots once.
 */
#include "uFrameZOR8RunDataLine.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "uAppDataDef.h"
#include "uPublic.h"
#include "uViewText.h"

namespace {

// Code tag for the debug messages logged when a point is dropped as NaN or infinite.
const QString kTagFillLine = QStringLiteral("ZOR8RunDataLine.pFillZOR8Line");

// Keeps a channel count within 0..ZOR8_CHANNEL_NUM before it is narrowed to int. A negative count
// becomes 0 and an oversized one becomes the channel total, so loops of the form c < count stay
// inside the per-channel arrays.
int ClampChannelNumber(int64_t AChannelNumber) {
    return int(std::clamp<int64_t>(AChannelNumber, 0, int64_t(ZOR8_CHANNEL_NUM)));
}

void SetTextColor(QWidget* AWidget, TColor AColor) {
    // Colours the widget's text through its style sheet, using the colour name that
    // fTColorToQColor's QColor gives (a #rrggbb string).
    AWidget->setStyleSheet(QStringLiteral("color: %1;").arg(fTColorToQColor(AColor).name()));
}

// A channel's box shows its sensor; screen readers name it by its channel label (its accessible
// name) and read the sensor as its description, so that eight boxes of one sensor model differ.
void SetSensorTitle(QCheckBox* ABox, QString ATitle) {
    ABox->setAccessibleDescription(ATitle);
    // ATitle is a copy, so doubling each '&' here affects only the visible text. A title such as
    // "A&B" shows literally instead of turning B into a mnemonic, while the accessible description
    // keeps the raw text.
    ABox->setText(ATitle.replace(QLatin1Char('&'), QStringLiteral("&&")));
}

}  // namespace

TFrameZOR8RunDataLine::TFrameZOR8RunDataLine(QWidget* AParent)
    : QWidget(AParent), FSamples(std::make_shared<TCurveSamples>()) {
    pcRunDataLine = new QTabWidget(this);
    pcRunDataLine->setObjectName(QStringLiteral("pcRunDataLine"));

    tsRunDataLineAll = new QWidget(pcRunDataLine);
    PanelAllCh = new QWidget(tsRunDataLineAll);
    auto* boxes = new QGridLayout(PanelAllCh);
    boxes->setContentsMargins(4, 2, 4, 2);
    ChartAllCh = new TCurveChart(tsRunDataLineAll);
    ChartAllCh->setObjectName(QStringLiteral("ChartAllCh"));
    auto* allLayout = new QVBoxLayout(tsRunDataLineAll);
    allLayout->setContentsMargins(0, 0, 0, 0);
    allLayout->addWidget(PanelAllCh);
    allLayout->addWidget(ChartAllCh, 1);
    // Tab 0 is the all-channel tab, and channel c's tab is added after it at index c + 1. The
    // visibility and caption code relies on that offset.
    pcRunDataLine->addTab(tsRunDataLineAll, QString());

    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TChannelLineComponent& comp = FChannelLineComponent[c];
        comp.LabelChannel = new QLabel(PanelAllCh);
        comp.LabelChannel->setTextFormat(Qt::PlainText);
        comp.cbModelName = new QCheckBox(PanelAllCh);
        comp.LabelChannel->setBuddy(comp.cbModelName);
        // Four channels per row, each taking a label column and a box column: channel 5 lands in
        // row 1, columns 2 and 3.
        const int row = int(c) / 4;
        const int col = (int(c) % 4) * 2;
        boxes->addWidget(comp.LabelChannel, row, col);
        boxes->addWidget(comp.cbModelName, row, col + 1);
        // clicked is emitted only on user interaction, so the setChecked calls made elsewhere
        // never reach OnChannelBoxToggled.
        connect(comp.cbModelName, &QCheckBox::clicked, this,
                [this, c](bool AChecked) { OnChannelBoxToggled(int(c), AChecked); });

        comp.tsRunDataLine = new QWidget(pcRunDataLine);
        comp.FrameSub = new TFrameZOR8RunDataLineSub(comp.tsRunDataLine);
        auto* l = new QVBoxLayout(comp.tsRunDataLine);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(comp.FrameSub);
        pcRunDataLine->addTab(comp.tsRunDataLine, QString());

        // The same series object goes to the all-channel curve (via FSeries) and to the channel's
        // own chart.
        FSeries[c] = std::make_shared<TChannelSeries>(FSamples, int(c));
        comp.FrameSub->pAttachSeries(FSeries[c], FSamples);
    }
    // Only the box columns (odd indices) stretch; the label columns keep their natural width.
    for (int col = 0; col < 8; ++col) boxes->setColumnStretch(col, col % 2 ? 1 : 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcRunDataLine);
}

void TFrameZOR8RunDataLine::pShowDebugMsg(TColor AColor, const QString& ACode,
                                          const QString& AText) {
    // Messages are dropped when no handler has been set.
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

void TFrameZOR8RunDataLine::SetOnShowDebugMsg(TShowMsgEvent AHandler) {
    FOnShowDebugMsg = std::move(AHandler);
    // The channel frames call back into this view's pShowDebugMsg, which reads FOnShowDebugMsg at
    // call time. A later handler change therefore reaches them without re-registering.
    for (TChannelLineComponent& comp : FChannelLineComponent)
        comp.FrameSub->SetOnShowDebugMsg(
            [this](TColor AColor, const QString& ACode, const QString& AText) {
                pShowDebugMsg(AColor, ACode, AText);
            });
}

// Curves are added only once, so a repeated call keeps the existing ones and just re-activates
// every series. New curves start in gChannelTextColor until pSetChannelColor or pAssignSeriesAxis
// give them the record's colours.
void TFrameZOR8RunDataLine::pInitChart() {
    ChartAllCh->pInitAxes(ChartFoot, FSamples, true);
    for (size_t ch = 0; ch < ZOR8_CHANNEL_NUM; ++ch) {
        if (!FSeriesSensorLine[ch]) {
            FSeriesSensorLine[ch] = ChartAllCh->fAddCurve(ChartAllCh->yAxis, FSeries[ch]);
            FSeriesSensorLine[ch]->setPen(QPen(fTColorToQColor(gChannelTextColor[ch])));
            SetTextColor(FChannelLineComponent[ch].cbModelName, gChannelTextColor[ch]);
        }
        FSeriesActive[ch] = true;
        pApplySeriesVisible(int(ch));
    }
}

// A curve draws only when its series is active and the channel is either below the channel count
// or shows a calibration line. A channel above the count therefore stays hidden unless
// pDrawCalibrationLine gave it one. When the visibility is already right, nothing happens and no
// replot is requested.
void TFrameZOR8RunDataLine::pApplySeriesVisible(int AChannel) {
    TChannelCurve* g = FSeriesSensorLine[AChannel];
    if (!g) return;
    const bool shown = FSeriesActive[AChannel] &&
                       (AChannel < FChannelNumber || FCalibrationSamples[AChannel] != nullptr);
    if (g->visible() != shown) {
        g->setVisible(shown);
        if (!FInUpdate) ChartAllCh->pRequestReplot();
    }
}

void TFrameZOR8RunDataLine::pRequestAllReplot() {
    // Inside an update batch the request is skipped; pEndUpdate issues the one replot.
    if (!FInUpdate) ChartAllCh->pRequestReplot();
}

void TFrameZOR8RunDataLine::pMarkSamplesAdded() {
    if (!FInUpdate) ChartAllCh->pMarkDirty();
}

void TFrameZOR8RunDataLine::pShowNewSamples() {
    // The all-channel chart draws first, then each channel chart draws its pending points.
    ChartAllCh->pReplotIfDirty();
    for (TChannelLineComponent& comp : FChannelLineComponent) comp.FrameSub->pShowNewSamples();
}

void TFrameZOR8RunDataLine::pSelectAllTab() {
    // Tab 0 is made visible before it is selected, since it may have been hidden.
    pcRunDataLine->setTabVisible(0, true);
    pcRunDataLine->setCurrentIndex(0);
}

void TFrameZOR8RunDataLine::pInit() {
    pcRunDataLine->setTabVisible(0, true);
    // pInitChart must run before pSetChannelNumber, which applies visibility to the curves it
    // creates.
    pInitChart();
    pSetChannelNumber(int(ZOR8_CHANNEL_NUM));
    // Every channel frame gets its index (frame 0 last) before pClearRunData empties the shared
    // samples.
    for (size_t c = 1; c < ZOR8_CHANNEL_NUM; ++c) FChannelLineComponent[c].FrameSub->pInit(int(c));
    FChannelLineComponent[0].FrameSub->pInit(0);
    pClearRunData();
}

void TFrameZOR8RunDataLine::pSetChannelNumber(int AChannelNumber) {
    // Clamping first guarantees the value fits in uint8_t. Channels from the count on lose their
    // label, box and tab (c + 1), and their curves follow pApplySeriesVisible's rule.
    FChannelNumber = uint8_t(ClampChannelNumber(AChannelNumber));
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const bool shown = int(c) < FChannelNumber;
        TChannelLineComponent& comp = FChannelLineComponent[c];
        comp.LabelChannel->setVisible(shown);
        comp.cbModelName->setVisible(shown);
        pcRunDataLine->setTabVisible(int(c) + 1, shown);
        pApplySeriesVisible(int(c));
    }
}

void TFrameZOR8RunDataLine::pAssignSeriesAxis(int AChannelNumber,
                                              const TZOR8ArrayChannelRunConfigData& ADefs) {
    // Only channels below the clamped count are laid out. The left and right sensor types carry
    // over from earlier calls; pSetMeterControl zeroes them before calling, while
    // pShowFileBaseData does not.
    const int n = ClampChannelNumber(AChannelNumber);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TChannelLineComponent& comp = FChannelLineComponent[c];
        if (int(c) >= n) {
            comp.LabelChannel->setVisible(false);
            comp.cbModelName->setVisible(false);
            pcRunDataLine->setTabVisible(int(c) + 1, false);
            continue;
        }
        comp.FrameSub->pShowBaseData(ADefs[c]);
        // An invalid definition hides and disables the box and leaves FSeriesActive as it was.
        if (ADefs[c].DefIsValid != 1) {
            comp.cbModelName->setVisible(false);
            comp.cbModelName->setEnabled(false);
            continue;
        }
        {
            // The blocker keeps this programmatic check from emitting signals; the series'
            // activity is set further down instead.
            const QSignalBlocker block(comp.cbModelName);
            comp.cbModelName->setChecked(true);
        }
        comp.cbModelName->setEnabled(true);
        const uint8_t t = ADefs[c].SensorTypeID;
        // Sensor type 0 keeps the curve's axis and activity unchanged.
        if (t == 0) continue;
        TChannelCurve* g = FSeriesSensorLine[c];
        QCPAxis* axis = nullptr;
        const QString typeName = fGetSensorTypeName(gSystemRunData.LanguageID, t);
        // The first type met claims the left axis and the next different one the right. For types
        // 2, 2, 3, 1 in channel order, channels 0 and 1 go left, channel 2 goes right, and channel
        // 3 finds no axis.
        if (FLeftLineSensorType == 0) {
            FLeftLineSensorType = t;
            ChartAllCh->yAxis->setLabel(typeName);
            axis = ChartAllCh->yAxis;
        } else if (FLeftLineSensorType == t) {
            axis = ChartAllCh->yAxis;
        } else if (FRightLineSensorType == 0) {
            FRightLineSensorType = t;
            ChartAllCh->yAxis2->setLabel(typeName);
            axis = ChartAllCh->yAxis2;
        } else if (FRightLineSensorType == t) {
            axis = ChartAllCh->yAxis2;
        }
        if (!axis) {
            // No axis is free for this type, so the curve is hidden from the all-channel chart
            // whatever its box says.
            FSeriesActive[c] = false;
        } else if (g) {
            g->setValueAxis(axis);
            g->setPen(QPen(fTColorToQColor(MeterControl().ChannelColor[c])));
            // The box was checked above, so the series becomes active here.
            FSeriesActive[c] = comp.cbModelName->isChecked();
        }
        pApplySeriesVisible(int(c));
    }
    // One replot request after all channels are laid out, rather than one per channel.
    pRequestAllReplot();
}

void TFrameZOR8RunDataLine::SetMeterRecord(TMeterRecordRead ARead) {
    // MeterControl() on this view and on each channel frame reads the record through this reader.
    FRecord = std::move(ARead);
    for (TChannelLineComponent& comp : FChannelLineComponent)
        comp.FrameSub->SetMeterRecord(FRecord);
}

void TFrameZOR8RunDataLine::pSetMeterControl() {
    const TMeterControl& mc = MeterControl();
    // Order matters. Colours are set first, then the axis types are reset so pAssignSeriesAxis
    // starts from free axes. Next comes the channel count, so frames beyond it are skipped, and
    // finally the axes, captions and sensor details.
    pSetChannelColor(mc.ChannelColor);
    FLeftLineSensorType = 0;
    FRightLineSensorType = 0;
    pSetChannelNumber(mc.MeterOriginalInfo.ChannelNumber);
    for (int c = 0; c < FChannelNumber; ++c) FChannelLineComponent[c].FrameSub->pSetMeterControl();
    pAssignSeriesAxis(FChannelNumber, fChannelsInUse(mc));
    pReplaceForm();
    pShowBaseData();
}

void TFrameZOR8RunDataLine::pSetChannelColor(const TChanelColorDef& AColors) {
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TChannelLineComponent& comp = FChannelLineComponent[c];
        // The label and box text, the curve pen and the channel frame's chart all take the same
        // channel colour.
        SetTextColor(comp.LabelChannel, AColors[c]);
        SetTextColor(comp.cbModelName, AColors[c]);
        if (FSeriesSensorLine[c]) FSeriesSensorLine[c]->setPen(QPen(fTColorToQColor(AColors[c])));
        comp.FrameSub->pSetChannelColor(AColors[c]);
    }
    pRequestAllReplot();
}

void TFrameZOR8RunDataLine::pReplaceForm() {
    const TComponentTitleName& t = gComponentTitleName;
    const TZOR8ArrayChannelRunConfigData defs = fChannelsInUse(MeterControl());
    pcRunDataLine->setTabText(0, t.ChannelAllName);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TChannelLineComponent& comp = FChannelLineComponent[c];
        // Channel captions are 1-based, so channel 0 is ChannelName followed by "1".
        const QString name = t.ChannelName + QString::number(c + 1);
        comp.LabelChannel->setText(name);
        comp.cbModelName->setAccessibleName(name);
        QString tab = name;
        // The tab text doubles '&' like the sensor titles do, while the label (plain text) and the
        // accessible name keep it raw.
        pcRunDataLine->setTabText(int(c) + 1, tab.replace(QLatin1Char('&'), QStringLiteral("&&")));
        SetSensorTitle(comp.cbModelName, fGetSensorTempletTitle(defs[c]));
        comp.FrameSub->pReplaceForm();
    }
    if (ChartFoot) ChartFoot->setText(t.ChartFootTitle);
    pRequestAllReplot();
}

void TFrameZOR8RunDataLine::pClearRunData() {
    // This empties the shared samples, which the channel frames read too.
    FSamples->pClear();
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        FSeries[c]->pShowAll();
        if (FCalibrationSamples[c]) {
            // Dropping a calibration line puts the channel's own series back on the all-channel
            // curve before visibility is reapplied.
            FCalibrationSamples[c].reset();
            if (FSeriesSensorLine[c]) FSeriesSensorLine[c]->pSetSeries(FSeries[c]);
            pApplySeriesVisible(int(c));
        }
        FChannelLineComponent[c].FrameSub->pClearRunData();
    }
    pRequestAllReplot();
}

void TFrameZOR8RunDataLine::pAttachStore(std::shared_ptr<const TSampleStore> AStore) {
    // FSamples itself stays the same object and only its source changes, so the series and charts
    // built over it need no rebuilding.
    FSamples->pAttach(std::move(AStore));
    pRefreshSeries();
}

void TFrameZOR8RunDataLine::pShowBaseData() {
    const TZOR8ArrayChannelRunConfigData defs = fChannelsInUse(MeterControl());
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        TChannelLineComponent& comp = FChannelLineComponent[c];
        // Titles are set only for channels below the count, but every frame receives its
        // definition.
        if (int(c) < FChannelNumber)
            SetSensorTitle(comp.cbModelName, fGetSensorTempletTitle(defs[c]));
        comp.FrameSub->pShowBaseData(defs[c]);
    }
    pSelectAllTab();
}

void TFrameZOR8RunDataLine::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    const int n = ClampChannelNumber(AHead.ChannelNumber);
    pSetChannelNumber(n);
    // Clearing before pAssignSeriesAxis removes calibration lines so the curves point back at
    // their own series.
    pClearRunData();
    pAssignSeriesAxis(n, AHead.ChannelDef);
    for (int c = 0; c < n; ++c) {
        TChannelLineComponent& comp = FChannelLineComponent[c];
        comp.FrameSub->pShowFileBaseData(AHead);
        SetSensorTitle(comp.cbModelName, fGetSensorTempletTitle(AHead.ChannelDef[c]));
        // pAssignSeriesAxis hid the boxes of invalid definitions. Here each box is shown again,
        // but it is enabled and checked only for a valid definition. The check is blocked so
        // FSeriesActive keeps what the axis assignment decided.
        comp.cbModelName->setVisible(true);
        const bool valid = AHead.ChannelDef[c].DefIsValid == 1;
        comp.cbModelName->setEnabled(valid);
        const QSignalBlocker block(comp.cbModelName);
        comp.cbModelName->setChecked(valid);
    }
}

void TFrameZOR8RunDataLine::pHandleZOR8RealData(const TZOR8SendRealData& AData,
                                                const TZOR8RealDataGroupForShow& AShow) {
    const uint32_t index = AData.GroupData.SampleIndex;
    // The sample's Unix time is converted to the CSV time the store keeps alongside the sample
    // index.
    const int64_t time = UnixTimeToCsvTime(AData.GroupData.TimeStamp);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c)
        if (AShow.ShowData[c].IsValid)
            pFillZOR8Line(index, time, 1, AShow.ShowData[c].fConvertValue, int(c));
}

void TFrameZOR8RunDataLine::pFillZOR8Line(uint32_t ASampleIndex, int64_t ACsvTime, uint8_t ARefresh,
                                          float AValue, int AChannel) {
    // Channels outside the valid range are dropped silently. NaN and infinity are logged in orange
    // with the sample index and channel, then dropped.
    if (AChannel < 0 || AChannel >= int(ZOR8_CHANNEL_NUM)) return;
    if (std::isnan(AValue)) {
        pShowDebugMsg(clr::Orange, kTagFillLine,
                      QStringLiteral("采样序号[") + QString::number(ASampleIndex) +
                          QStringLiteral("]通道[") + QString::number(AChannel) +
                          QStringLiteral("]无效值,放弃操作."));
        return;
    }
    if (std::isinf(AValue)) {
        pShowDebugMsg(clr::Orange, kTagFillLine,
                      QStringLiteral("采样序号[") + QString::number(ASampleIndex) +
                          QStringLiteral("]通道[") + QString::number(AChannel) +
                          QStringLiteral("]值为无穷大,放弃操作."));
        return;
    }
    // The channel frame writes into the shared samples, so the all-channel curve gets the point as
    // well. Only ARefresh 1 marks the all-channel chart.
    FChannelLineComponent[AChannel].FrameSub->pFillLine(ASampleIndex, ACsvTime, ARefresh, AValue);
    if (ARefresh == 1) pMarkSamplesAdded();
}

void TFrameZOR8RunDataLine::pFillZOR8FileLine(const TZOR8csvRunData& ARow, uint8_t ARefresh) {
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        // Invalid channels are skipped. Infinity is logged here and skipped, and NaN is skipped
        // silently, so pFillZOR8Line's NaN message never fires for file rows.
        if (ARow.ZOR8RealData[c].IsValid == 0) continue;
        const float v = ARow.ZOR8RealData[c].Value;
        if (std::isinf(v)) {
            pShowDebugMsg(clr::Orange, kTagFillLine,
                          QStringLiteral("采样序号[") + QString::number(ARow.SampleIndex) +
                              QStringLiteral("]通道[") + QString::number(c) +
                              QStringLiteral("]值为无穷大,放弃操作."));
            continue;
        }
        if (std::isnan(v)) continue;
        pFillZOR8Line(ARow.SampleIndex, ARow.AcquisitionTime, ARefresh, v, int(c));
    }
}

void TFrameZOR8RunDataLine::pShowLiveStore(const TZOR8CSVFileHead& AHead) {
    pAttachStore(AHead.csvData);
}

void TFrameZOR8RunDataLine::pShowFileStore(const TZOR8CSVFileHead& AHead,
                                           const TFillProgress& AProgress) {
    pShowFileBaseData(AHead);
    // The file view resets the curves to gChannelTextColor after laying the channels out from the
    // head.
    pSetChannelColor(gChannelTextColor);
    // The curves draw from the file's store; each row still passes them for its checks.
    const std::shared_ptr<TZOR8csvRunDataMap> rows = AHead.csvData;
    const size_t count = rows ? rows->Size() : 0;
    // step is one hundredth of the row count, at least 1. Progress is checked every 50 rows and
    // reported only when the percent changes. With 10,000 rows, row 5,000 reports 50; with 30 rows
    // only row 0 is checked, reporting 0.
    const size_t step = std::max<size_t>(count / 100, 1);
    int shown = -1;
    pAttachStore(rows);
    pBeginUpdate();
    // With no rows a default iterator stands in; it is never dereferenced because the loop does
    // not run.
    auto at = count ? rows->begin() : TZOR8csvRunDataMap::const_iterator();
    for (size_t i = 0; i < count; ++i, ++at) {
        if (AProgress && i % 50 == 0) {
            const int percent = static_cast<int>(i / step);
            if (percent != shown) AProgress(shown = percent);
        }
        // Rows go in with ARefresh 0 inside the batch, so nothing is marked. pRefreshSeries below
        // still runs inside the batch, so its requests are skipped and pEndUpdate's replot draws
        // everything.
        pFillZOR8FileLine(*at, 0);
    }
    pRefreshSeries();
    pEndUpdate();
}

void TFrameZOR8RunDataLine::pReadBackDescribed(const TAddToSDFileInfo& AInfo) {
    pCreateZOR8BufLine(AInfo.BeginSampleIndex, AInfo.EndSampleIndex, AInfo.SumGroupNumber);
}

// Every series first loses its prepared points (count 0 at ABegin). Only channels below the count,
// with a valid definition and sensor type 1 to 3, then get ACount prepared points through their
// frame, which rejects counts outside its limit.
void TFrameZOR8RunDataLine::pCreateZOR8BufLine(uint32_t ABegin, uint32_t AEnd, int64_t ACount) {
    const TZOR8ArrayChannelRunConfigData defs = fChannelsInUse(MeterControl());
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const TZOR8ChannelRunConfigData& cfg = defs[c];
        const uint8_t t = cfg.SensorTypeID;
        // A channel without prepared points draws its live samples only.
        FSeries[c]->pSetPrepared(ABegin, 0);
        if (int(c) >= FChannelNumber || cfg.DefIsValid != 1 || t < 1 || t > 3) continue;
        FChannelLineComponent[c].FrameSub->pCreateZOR8BufLine(ABegin, AEnd, ACount);
    }
    pRequestAllReplot();
}

void TFrameZOR8RunDataLine::pHandleZOR8BufData(const TZOR8SendRealData& AData,
                                               const TZOR8RealDataGroupForShow& AShow) {
    const uint32_t index = AData.GroupData.SampleIndex;
    const int64_t time = UnixTimeToCsvTime(AData.GroupData.TimeStamp);
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        if (!AShow.ShowData[c].IsValid) continue;
        const float v = AShow.ShowData[c].fConvertValue;
        // The point is accepted only onto a prepared point or a matching live one, and only an
        // accepted point marks the chart. The value is logged for each valid channel either way.
        if (FChannelLineComponent[c].FrameSub->pFillBufLine(index, time, v)) pMarkSamplesAdded();
        pShowDebugMsg(clr::OliveDrab, QStringLiteral("ZOR8RunDataLine.pHandleZOR8BufData"),
                      QStringLiteral("通道[") + QString::number(c) + QStringLiteral("]值[") +
                          fFormatG15(double(v)) + QStringLiteral("]."));
    }
}

void TFrameZOR8RunDataLine::pBeginUpdate() {
    FInUpdate = true;
    // Only the first FChannelNumber frames enter batch mode, and pEndUpdate releases the same
    // frames.
    for (int c = 0; c < FChannelNumber; ++c) FChannelLineComponent[c].FrameSub->pBeginUpdate();
}

void TFrameZOR8RunDataLine::pEndUpdate() {
    // The flag is cleared first so this replot, and the frames' own refreshes, are not skipped.
    // The view ends on the all-channel tab.
    FInUpdate = false;
    ChartAllCh->pRequestReplot();
    for (int c = 0; c < FChannelNumber; ++c) FChannelLineComponent[c].FrameSub->pEndUpdate();
    pSelectAllTab();
}

void TFrameZOR8RunDataLine::pRefreshSeries() {
    pRequestAllReplot();
    for (int c = 0; c < FChannelNumber; ++c) FChannelLineComponent[c].FrameSub->pRefreshSeries();
}

// Builds a store of its own that holds the CorrectionValue of each calculated entry keyed from 0
// up to but not including nCount, skipping non-finite values; a negative nCount gives an empty
// line. With nCount 3 over keys 0 to 5, keys 0, 1 and 2 are kept. The curve switches to a series
// over that store, or is created if pInitChart has not run.
void TFrameZOR8RunDataLine::pDrawCalibrationLine(int AChannel,
                                                 const TSensorCalibrationData& AData) {
    if (AChannel < 0 || AChannel >= int(ZOR8_CHANNEL_NUM)) return;
    const QColor color = fTColorToQColor(gChannelTextColor[AChannel]);
    auto samples = std::make_shared<TCurveSamples>();
    TSampleStore& line = *samples->OwnStore();
    const auto end = AData.CalculatedData.lower_bound(std::max(AData.nCount, 0));
    for (auto it = AData.CalculatedData.lower_bound(0); it != end; ++it) {
        const float v = it->second.CorrectionValue;
        if (std::isfinite(v)) line.pSetChannel(uint32_t(it->first), 0, AChannel, v);
    }
    auto series = std::make_shared<TChannelSeries>(samples, AChannel);
    // This is a reference to the array slot, so a newly created curve is stored there.
    TChannelCurve*& g = FSeriesSensorLine[AChannel];
    if (!g) {
        g = ChartAllCh->fAddCurve(ChartAllCh->yAxis, series);
        FSeriesActive[AChannel] = true;
    } else {
        g->pSetSeries(series);
    }
    g->setPen(QPen(color));
    // Keeping the samples lets pApplySeriesVisible show the line even above the channel count, and
    // lets pClearRunData undo it.
    FCalibrationSamples[AChannel] = std::move(samples);
    pApplySeriesVisible(AChannel);
    pRequestAllReplot();
}

void TFrameZOR8RunDataLine::OnChannelBoxToggled(int AChannel, bool AChecked) {
    // Ignored until the curve exists. After that the box state decides, still subject to the
    // channel-count rule.
    if (!FSeriesSensorLine[AChannel]) return;
    FSeriesActive[AChannel] = AChecked;
    pApplySeriesVisible(AChannel);
}

size_t TFrameZOR8RunDataLine::fMemoryBytes() const {
    // An attached store is not counted, since the curves do not own it. Each calibration store
    // adds its own bytes.
    size_t n = FSamples->IsAttached() ? 0 : FSamples->Store().fMemoryBytes();
    for (const auto& s : FCalibrationSamples)
        if (s) n += s->Store().fMemoryBytes();
    return n;
}
