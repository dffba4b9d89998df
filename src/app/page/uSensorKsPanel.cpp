/*
 * Calibrates one sensor channel against a reference channel of the file on show and draws the
 * corrected curve. Three combos choose the reference, calibrated and result channels. fFileToUse
 * checks that the panel is enabled, that the channels are in range and that the file source has
 * more than 10 rows, and both buttons go through it. fComputeSensorKs fills FData.CalculatedData
 * per sample with a Ks and writes their mean into the edit. BtnShowCalculatedLineClick reads Ks
 * back from that edit, adds corrected values to the same map and hands FData to the line view.
 */
#include "uSensorKsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <cmath>

#include "uCommonSensorFunc.h"
#include "uFrameZOR8RunDataLine.h"
#include "uPageLife.h"
#include "uPrompter.h"

TSensorKsPanel::TSensorKsPanel(QWidget* AParent) : QWidget(AParent) {
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(4, 2, 4, 2);
    // Items are "1".."8", so the index is the channel minus one: ADefault 3 selects index 2.
    const auto makeCombo = [this](int ADefault) {
        auto* combo = new QComboBox(this);
        for (int i = 1; i <= 8; ++i) combo->addItem(QString::number(i));
        combo->setCurrentIndex(ADefault - 1);
        return combo;
    };
    LabelReferenceCh = new QLabel(QStringLiteral("参考通道"), this);
    cbbReferenceCh = makeCombo(1);
    LabelCalibrationCh = new QLabel(QStringLiteral("标定通道"), this);
    cbbCalibrationCh = makeCombo(3);
    LabelCalculatedCh = new QLabel(QStringLiteral("结果通道"), this);
    cbbCalculatedCh = makeCombo(8);
    BtnCalibrationKs = new QPushButton(QStringLiteral("计算Ks"), this);
    EditCalibrationKs = new QLineEdit(QStringLiteral("1"), this);
    EditCalibrationKs->setMaximumWidth(100);
    cbCalculatedLine = new QCheckBox(QStringLiteral("标定后曲线"), this);
    cbCalculatedLine->setChecked(true);
    BtnShowCalculatedLine = new QPushButton(QStringLiteral("生成曲线"), this);
    for (QWidget* w : std::initializer_list<QWidget*>{
             LabelReferenceCh, cbbReferenceCh, LabelCalibrationCh, cbbCalibrationCh,
             LabelCalculatedCh, cbbCalculatedCh, BtnCalibrationKs, EditCalibrationKs,
             cbCalculatedLine, BtnShowCalculatedLine})
        l->addWidget(w);
    l->addStretch(1);
    connect(BtnCalibrationKs, &QPushButton::clicked, this, &TSensorKsPanel::BtnCalibrationKsClick);
    connect(BtnShowCalculatedLine, &QPushButton::clicked, this,
            &TSensorKsPanel::BtnShowCalculatedLineClick);
}

void TSensorKsPanel::pInit(bool AEnabled) {
    setVisible(AEnabled);
    FData.IsEnabled = AEnabled;
    // Disabling leaves the edit's text untouched.
    if (AEnabled) EditCalibrationKs->setText(QStringLiteral("1"));
}

bool TSensorKsPanel::fTakeCalibrationChannels() {
    FData.ReferenceChIndex = cbbReferenceCh->currentIndex();
    FData.CalibrationChIndex = cbbCalibrationCh->currentIndex();
    FData.CalculatedChIndex = cbbCalculatedCh->currentIndex();
    // currentIndex() is -1 when a combo has no selection; the check keeps the indexes used into
    // ZOR8RealData and ChannelDef in range.
    const auto inRange = [](int c) { return c >= 0 && c < static_cast<int>(ZOR8_CHANNEL_NUM); };
    return inRange(FData.ReferenceChIndex) && inRange(FData.CalibrationChIndex) &&
           inRange(FData.CalculatedChIndex);
}

const TZOR8CSVFileHead* TSensorKsPanel::fFileToUse(bool AReport) {
    if (!FData.IsEnabled || !fTakeCalibrationChannels()) return nullptr;
    const TZOR8CSVFileHead* head = FFileSource ? FFileSource() : nullptr;
    // A file needs at least 11 rows; a missing head or missing row list counts as too few.
    if (head && head->csvData && head->csvData->Count() > 10) return head;
    if (AReport) {
        const TDialogScope scope(this);
        Prompter().Information(this, QStringLiteral("提示"),
                               QStringLiteral("多于10个数据才允许计算!"));
    }
    return nullptr;
}

bool TSensorKsPanel::fComputeSensorKs(bool AReport) {
    const TZOR8CSVFileHead* head = fFileToUse(AReport);
    if (!head) return false;
    TSensorCalibrationData& cal = FData;
    const size_t ref = static_cast<size_t>(cal.ReferenceChIndex);
    const size_t calCh = static_cast<size_t>(cal.CalibrationChIndex);
    // The factor comes from the reference channel's definition.
    const float coefficient = head->ChannelDef[ref].SensorCoefficient;
    cal.SensorKs = 1.0f;
    // Only this file's rows count towards the mean.
    cal.CalculatedData.clear();
    for (const TZOR8csvRunData& row : *head->csvData) {
        const TZOR8RealData& r = row.ZOR8RealData[ref];
        const TZOR8RealData& c = row.ZOR8RealData[calCh];
        // A row is skipped when either channel is invalid or the reference is zero, which would
        // divide by zero.
        if (!r.IsValid || !c.IsValid || r.Value == 0.0f) continue;
        // Example: calibrated 2.0, coefficient 1.5, reference 3.0 give ks 1.0.
        const float ks = c.Value * coefficient / r.Value;
        if (!std::isfinite(ks)) continue;
        // Rows are keyed by sample index, so a repeated sample index overwrites the earlier entry
        // and counts once in the mean.
        TSensorCorrectionData& d = cal.CalculatedData[static_cast<int>(row.SampleIndex)];
        d.SampleIndex = row.SampleIndex;
        d.Ks = ks;
        d.TimeStr = CsvTimeToStr(row.AcquisitionTime);
    }
    if (!cal.CalculatedData.empty()) {
        double sum = 0.0;
        for (const auto& entry : cal.CalculatedData) sum += entry.second.Ks;
        // The sum is in double. Ks values 1.0 and 1.2 give 1.1; with no usable row, SensorKs stays
        // 1.
        cal.SensorKs = static_cast<float>(sum / static_cast<double>(cal.CalculatedData.size()));
    }
    // This text is what the curve button reads back as Ks.
    EditCalibrationKs->setText(fFormatSingle(cal.SensorKs, 0, 4));
    return true;
}

void TSensorKsPanel::BtnCalibrationKsClick() {
    fComputeSensorKs(true);
}

void TSensorKsPanel::BtnShowCalculatedLineClick() {
    const TZOR8CSVFileHead* head = fFileToUse(true);
    if (!head) return;
    bool ok = false;
    // The number is parsed first in the user's locale and then with a dot separator, so both
    // "1,25" and "1.25" are accepted where the locale allows.
    float ks = QLocale().toFloat(EditCalibrationKs->text().trimmed(), &ok);
    if (!ok) ks = EditCalibrationKs->text().trimmed().toFloat(&ok);
    // A Ks of zero would turn every corrected value into infinity.
    if (!ok || ks == 0.0f || !std::isfinite(ks)) ks = 1.0f;
    TSensorCalibrationData& cal = FData;
    const size_t calCh = static_cast<size_t>(cal.CalibrationChIndex);
    // The coefficient here is the calibrated channel's, not the reference channel's used for Ks.
    const float coefficient = head->ChannelDef[calCh].SensorCoefficient;
    for (const TZOR8csvRunData& row : *head->csvData) {
        const TZOR8RealData& c = row.ZOR8RealData[calCh];
        if (!c.IsValid) continue;
        // Entries merge into whatever fComputeSensorKs left, and a time already set is kept.
        TSensorCorrectionData& d = cal.CalculatedData[static_cast<int>(row.SampleIndex)];
        d.SampleIndex = row.SampleIndex;
        // Example: value 2.0, coefficient 1.5, Ks 1.1 give about 2.727.
        d.CorrectionValue = c.Value * coefficient / ks;
        if (d.TimeStr.isEmpty()) d.TimeStr = CsvTimeToStr(row.AcquisitionTime);
    }
    // The count is every row of the file, including rows skipped above.
    cal.nCount = head->csvData->Count();
    // Without a line view, the data are still updated but nothing is drawn.
    if (FLine) FLine->pDrawCalibrationLine(cal.CalculatedChIndex, cal);
}
