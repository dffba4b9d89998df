/*
 * Shows one channel: a panel with its work mode, sensor type, model, serial number, coefficient
 * and unit sits above a chart holding a single curve. The curve draws a TChannelSeries over
 * samples that pAttachSeries normally swaps for the parent view's shared series and samples, so
 * this chart and the all-channel chart draw the same points. Live values are written into the
 * samples' own store when there is one and noted on the series. Read-back values go only onto
 * points prepared by pCreateZOR8BufLine or onto matching live points. Redraws are skipped while
 * FInUpdate is set and requested again by pEndUpdate.
 */
#include "uFrameZOR8RunDataLineSub.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "uAppDataDef.h"
#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uPublic.h"
#include "uViewText.h"

namespace {

// Value box: framed, plain text so a sensor name is never parsed as rich text, and at least 90 px
// wide.
QLabel* NewPanel(QWidget* AParent) {
    auto* l = new QLabel(AParent);
    l->setFrameShape(QFrame::StyledPanel);
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(90);
    return l;
}

QLabel* NewLabel(QWidget* AParent) {
    auto* l = new QLabel(AParent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

TFrameZOR8RunDataLineSub::TFrameZOR8RunDataLineSub(QWidget* AParent)
    : QWidget(AParent),
      FSamples(std::make_shared<TCurveSamples>()),
      FSeries(std::make_shared<TChannelSeries>(FSamples, 0)) {
    PanelChInfo = new QFrame(this);
    PanelChInfo->setObjectName(QStringLiteral("PanelChInfo"));
    LabelWorkMode = NewLabel(PanelChInfo);
    LabelSensorType = NewLabel(PanelChInfo);
    LabelSensorModel = NewLabel(PanelChInfo);
    LabelSensorSN = NewLabel(PanelChInfo);
    LabelSensorCoefficient = NewLabel(PanelChInfo);
    LabelSensorUnit = NewLabel(PanelChInfo);
    cbbChannelWorkMode = new QComboBox(PanelChInfo);
    // The items follow work-mode values 0 to 2, which pShowBaseData uses as indices; the box is
    // display-only.
    cbbChannelWorkMode->addItems(
        {QStringLiteral("Single"), QStringLiteral("Main"), QStringLiteral("Slave")});
    cbbChannelWorkMode->setEnabled(false);
    PanelSensorType = NewPanel(PanelChInfo);
    PanelSensorModel = NewPanel(PanelChInfo);
    PanelSensorSN = NewPanel(PanelChInfo);
    PanelSensorCoefficient = NewPanel(PanelChInfo);
    PanelUnit = new QWidget(PanelChInfo);
    LabelUnit1 = NewLabel(PanelUnit);
    LabelUnit2 = NewLabel(PanelUnit);
    LabelUnit3 = NewLabel(PanelUnit);
    {
        QFont small = LabelUnit2->font();
        // The middle unit part is set at 70% size and top-aligned, like a superscript between the
        // other two parts.
        small.setPointSizeF(small.pointSizeF() * 0.7);
        LabelUnit2->setFont(small);
        LabelUnit2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* ul = new QHBoxLayout(PanelUnit);
        ul->setContentsMargins(0, 0, 0, 0);
        ul->setSpacing(0);
        ul->addWidget(LabelUnit1);
        ul->addWidget(LabelUnit2);
        ul->addWidget(LabelUnit3);
        ul->addStretch(1);
    }
    auto* grid = new QGridLayout(PanelChInfo);
    grid->setContentsMargins(4, 4, 4, 4);
    // Each caption labels its value for screen readers.
    LabelWorkMode->setBuddy(cbbChannelWorkMode);
    LabelSensorType->setBuddy(PanelSensorType);
    LabelSensorModel->setBuddy(PanelSensorModel);
    LabelSensorSN->setBuddy(PanelSensorSN);
    LabelSensorCoefficient->setBuddy(PanelSensorCoefficient);
    LabelSensorUnit->setBuddy(PanelUnit);
    grid->addWidget(LabelWorkMode, 0, 0);
    grid->addWidget(cbbChannelWorkMode, 0, 1);
    grid->addWidget(LabelSensorType, 0, 2);
    grid->addWidget(PanelSensorType, 0, 3);
    grid->addWidget(LabelSensorModel, 0, 4);
    grid->addWidget(PanelSensorModel, 0, 5);
    grid->addWidget(LabelSensorSN, 1, 0);
    grid->addWidget(PanelSensorSN, 1, 1);
    grid->addWidget(LabelSensorCoefficient, 1, 2);
    grid->addWidget(PanelSensorCoefficient, 1, 3);
    grid->addWidget(LabelSensorUnit, 1, 4);
    grid->addWidget(PanelUnit, 1, 5);
    // The empty column 6 takes the spare width so the caption/value pairs stay left-aligned.
    grid->setColumnStretch(6, 1);

    ChartChannel = new TCurveChart(this);
    ChartChannel->setObjectName(QStringLiteral("ChartChannel"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PanelChInfo);
    layout->addWidget(ChartChannel, 1);
}

void TFrameZOR8RunDataLineSub::pShowDebugMsg(TColor AColor, const QString& ACode,
                                             const QString& AText) {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

void TFrameZOR8RunDataLineSub::pAttachSeries(std::shared_ptr<TChannelSeries> ASeries,
                                             std::shared_ptr<TCurveSamples> ASamples) {
    // The parent calls this before pInit, when there is no curve yet, so only the pointers are
    // stored and pInitChart picks them up. Once the curve exists, it switches series and the
    // bottom ticker is rebuilt over the new samples.
    FSeries = std::move(ASeries);
    FSamples = std::move(ASamples);
    if (FSeriesChannel) {
        FSeriesChannel->pSetSeries(FSeries);
        ChartChannel->xAxis->setTicker(QSharedPointer<TSampleTimeTicker>::create(FSamples));
        pRefreshSeries();
    }
}

void TFrameZOR8RunDataLineSub::pInitChart() {
    ChartChannel->pInitAxes(ChartFoot, FSamples, false);
    // The curve is created once; repeated calls reuse it.
    if (!FSeriesChannel) FSeriesChannel = ChartChannel->fAddCurve(ChartChannel->yAxis, FSeries);
    FSeriesChannel->setVisible(true);
}

void TFrameZOR8RunDataLineSub::pInit(int AChannelIndex) {
    // The index is stored first because pReplaceForm and pShowFileBaseData read it.
    FChannelIndex = AChannelIndex;
    pInitChart();
    pClearRunData();
}

void TFrameZOR8RunDataLineSub::pSetMeterControl() {
    // The unit captions are reset to unit class 0.
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, 0);
}

uint8_t TFrameZOR8RunDataLineSub::fDefaultUnitClass(uint8_t ASensorTypeID) const {
    uint8_t unitClass = 0;
    // Falls back to 0 when the record's sensor-type data has no default for this type, overriding
    // anything the lookup left in unitClass.
    if (!fGetSensorTypeDefaultUnitClass(MeterControl().SensorTypeSumData, ASensorTypeID, unitClass))
        unitClass = 0;
    return unitClass;
}

void TFrameZOR8RunDataLineSub::pSetChannelColor(TColor AColor) {
    if (FSeriesChannel) {
        const QColor col = fTColorToQColor(AColor);
        FSeriesChannel->setPen(QPen(col));
        ChartChannel->yAxis->setTickLabelColor(col);
        ChartChannel->yAxis->setLabelColor(col);
        pRefreshSeries();
    }
    // The colour is remembered even before the curve exists, for the prepared-points log message.
    // The pen and y-axis text take it only once the curve exists.
    FThisColor = AColor;
}

void TFrameZOR8RunDataLineSub::pShowSensorType(uint8_t ASensorTypeID) {
    const QString name = fGetSensorTypeName(gSystemRunData.LanguageID, ASensorTypeID);
    ChartChannel->yAxis->setLabel(name);
    PanelSensorType->setText(name);
}

void TFrameZOR8RunDataLineSub::pReplaceForm() {
    const TComponentTitleName& t = gComponentTitleName;
    LabelWorkMode->setText(t.SetupFormLabelWorkMode);
    LabelSensorType->setText(t.SetupFormLabelSensorType);
    LabelSensorModel->setText(t.SetupFormLabelModel);
    LabelSensorSN->setText(t.SetupFormLabelSN);
    LabelSensorCoefficient->setText(t.SetupFormLabelSensitivity);
    LabelSensorUnit->setText(t.SetupFormLabelSensorUnit);
    if (ChartFoot) ChartFoot->setText(t.ChartFootTitle);
    // The axis gets the generic left title here, while the panel shows the record's sensor type.
    // The axis keeps this title until pShowSensorType runs.
    ChartChannel->yAxis->setLabel(t.ChartLeftTitle);
    // The index is clamped into 0..ZOR8_CHANNEL_NUM-1 before it indexes the record's channel
    // array.
    const int ch = std::clamp(FChannelIndex, 0, int(ZOR8_CHANNEL_NUM) - 1);
    PanelSensorType->setText(fGetSensorTypeName(
        gSystemRunData.LanguageID, MeterControl().ZOR8ArrayChannelRunConfigData[ch].SensorTypeID));
    pRefreshSeries();
}

void TFrameZOR8RunDataLineSub::pClearRunData() {
    // After pAttachSeries these are the parent's shared samples, so the all-channel chart is
    // emptied too.
    FSamples->pClear();
    FSeries->pShowAll();
    pRefreshSeries();
}

void TFrameZOR8RunDataLineSub::pShowBaseData(const TZOR8ChannelRunConfigData& AConfig) {
    const uint8_t mode = AConfig.ChannelWorkMode;
    // A work mode above 2 leaves the combo box empty (index -1).
    cbbChannelWorkMode->setCurrentIndex(mode <= 2 ? int(mode) : -1);
    uint8_t unitClass = 0;
    const uint8_t templet = AConfig.SensorTempletNo;
    // Templates 1 to 20 count as a sensor and show its details with the type's default unit class.
    // Any other value, e.g. 0, shows "No Sensor" with unit class 0.
    if (templet >= 1 && templet <= 20) {
        PanelSensorModel->setText(MeterTextToString(AConfig.SensorModuleName));
        PanelSensorSN->setText(MeterTextToString(AConfig.SensorSN));
        PanelSensorCoefficient->setText(fFormatRound5(AConfig.SensorCoefficient));
        unitClass = fDefaultUnitClass(AConfig.SensorTypeID);
    } else {
        PanelSensorModel->setText(QStringLiteral("No Sensor"));
        PanelSensorSN->clear();
        PanelSensorCoefficient->clear();
    }
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, unitClass);
    pShowSensorType(AConfig.SensorTypeID);
    pRefreshSeries();
}

void TFrameZOR8RunDataLineSub::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    const int ch = std::clamp(FChannelIndex, 0, int(ZOR8_CHANNEL_NUM) - 1);
    const TZOR8ChannelRunConfigData& d = AHead.ChannelDef[ch];
    uint8_t unitClass = 0;
    // For a file, the sensor type rather than the template decides whether a sensor is present,
    // and the unit class comes from the file's limit data.
    if (d.SensorTypeID != 0) {
        PanelSensorModel->setText(fGetSensorTempletTitle(d));
        PanelSensorSN->setText(MeterTextToString(d.SensorSN));
        PanelSensorCoefficient->setText(fFormatRound5(d.SensorCoefficient));
        unitClass = AHead.ChannelLimitData[ch].DestUnitClass;
    } else {
        PanelSensorModel->setText(QStringLiteral("No Sensor"));
        PanelSensorSN->clear();
        PanelSensorCoefficient->clear();
    }
    pSetUnitClassLabelCaption(LabelUnit1, LabelUnit2, LabelUnit3, unitClass);
    pShowSensorType(d.SensorTypeID);
    pRefreshSeries();
}

void TFrameZOR8RunDataLineSub::pFillLine(uint32_t ASampleIndex, int64_t ACsvTime, uint8_t ARefresh,
                                         float AValue) {
    // A non-finite value is dropped. Without an own store nothing is written, but the series still
    // notes the index as live.
    if (!std::isfinite(AValue)) return;
    if (TSampleStore* own = FSamples->OwnStore())
        own->pSetChannel(ASampleIndex, ACsvTime, FSeries->Channel(), AValue);
    FSeries->pNoteLive(ASampleIndex);
    if (ARefresh == 1) pMarkSamplesAdded();
}

bool TFrameZOR8RunDataLineSub::pCreateZOR8BufLine(uint32_t ABegin, uint32_t, int64_t ACount) {
    // A count below 0 or above fMaxPreparedPoints() clears the prepared points and logs in maroon.
    // Otherwise ACount points from ABegin are prepared; the end index is not used.
    if (ACount < 0 || ACount > fMaxPreparedPoints()) {
        FSeries->pSetPrepared(ABegin, 0);
        pShowDebugMsg(clr::Maroon, QStringLiteral("RunDataLineSub.pCreateZOR8BufLine"),
                      QStringLiteral("通道[%1]预留空位数[%2]超出范围,不预留.")
                          .arg(FChannelIndex)
                          .arg(ACount));
        return false;
    }
    FSeries->pSetPrepared(ABegin, ACount);
    pRefreshSeries();
    pShowDebugMsg(clr::BlueViolet, QStringLiteral("RunDataLineSub.pCreateZOR8BufLine"),
                  QStringLiteral("通道[") + QString::number(FChannelIndex) +
                      QStringLiteral("]预留空位数[") + QString::number(ACount) +
                      QStringLiteral("]Color[") + QString::number(FThisColor) +
                      QStringLiteral("]."));
    return true;
}

// Returns whether the value was accepted, so the parent marks its own chart only then.
bool TFrameZOR8RunDataLineSub::pFillBufLine(uint32_t ASampleIndex, int64_t ACsvTime, float AValue) {
    if (!std::isfinite(AValue)) return false;
    if (TSampleStore* own = FSamples->OwnStore()) {
        // Only onto a point: a prepared one, or a live point of that index.
        float v = 0.0f;
        // A live point means the store holds an entry at exactly this index with a drawable value
        // for this channel, and the series counts that index as a point.
        const size_t pos = own->fLowerBound(ASampleIndex);
        const bool live = pos < own->Size() && own->KeyAt(pos) == ASampleIndex &&
                          own->fDrawableAt(pos, FSeries->Channel(), v) &&
                          FSeries->fIsPoint(ASampleIndex);
        if (!FSeries->fIsPrepared(ASampleIndex) && !live) return false;
        own->pSetChannel(ASampleIndex, ACsvTime, FSeries->Channel(), AValue);
    } else if (!FSeries->fIsPoint(ASampleIndex)) {
        return false;
    }
    pMarkSamplesAdded();
    return true;
}

void TFrameZOR8RunDataLineSub::pMarkSamplesAdded() {
    // Inside a batch the chart is not marked; pEndUpdate requests the replot instead.
    if (!FInUpdate) ChartChannel->pMarkDirty();
}

void TFrameZOR8RunDataLineSub::pShowNewSamples() {
    ChartChannel->pReplotIfDirty();
}

void TFrameZOR8RunDataLineSub::pBeginUpdate() {
    FInUpdate = true;
}

void TFrameZOR8RunDataLineSub::pEndUpdate() {
    // The flag is cleared before pRefreshSeries, which skips the replot while it is set.
    FInUpdate = false;
    pRefreshSeries();
}

void TFrameZOR8RunDataLineSub::pRefreshSeries() {
    if (!FInUpdate) ChartChannel->pRequestReplot();
}
