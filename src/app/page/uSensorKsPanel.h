#pragma once
// The sensor calibration panel under a page's views: a Ks factor from a reference channel of the
// file on show, and the curve of the calibrated channel corrected by an edited Ks. It reads the
// file it is given and draws on the curve view; it keeps nothing of a recording.

#include <QWidget>
#include <functional>

#include "uCsvDef.h"
#include "uSensorCalibrationDef.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrameZOR8RunDataLine;

class TSensorKsPanel : public QWidget {
    Q_OBJECT
public:
    // The file the buttons work on; nullptr when none is shown.
    using TFileSource = std::function<const TZOR8CSVFileHead*()>;

    explicit TSensorKsPanel(QWidget* AParent = nullptr);

    void SetFileSource(TFileSource ASource) { FFileSource = std::move(ASource); }
    void SetLineView(TFrameZOR8RunDataLine* ALine) { FLine = ALine; }
    // Shown and working only when enabled; Ks starts at 1.
    void pInit(bool AEnabled);
    // Ks as the mean over the file's rows; false when the panel is off or the file has 10 rows
    // or fewer (AReport: the user is told).
    bool fComputeSensorKs(bool AReport);
    void pClearCalculated() { FData.CalculatedData.clear(); }
    const TSensorCalibrationData& Data() const { return FData; }

    QLabel* LabelReferenceCh = nullptr;
    QLabel* LabelCalibrationCh = nullptr;
    QLabel* LabelCalculatedCh = nullptr;
    QComboBox* cbbReferenceCh = nullptr;
    QComboBox* cbbCalibrationCh = nullptr;
    QComboBox* cbbCalculatedCh = nullptr;
    QPushButton* BtnCalibrationKs = nullptr;
    QLineEdit* EditCalibrationKs = nullptr;
    QCheckBox* cbCalculatedLine = nullptr;
    QPushButton* BtnShowCalculatedLine = nullptr;

    void BtnCalibrationKsClick();
    void BtnShowCalculatedLineClick();

private:
    bool fTakeCalibrationChannels();
    // The file to work on when it has more than 10 rows; else nullptr (AReport: the user is
    // told).
    const TZOR8CSVFileHead* fFileToUse(bool AReport);

    TSensorCalibrationData FData;
    TFileSource FFileSource;
    TFrameZOR8RunDataLine* FLine = nullptr;
};
