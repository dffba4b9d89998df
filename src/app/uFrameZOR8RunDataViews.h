#pragma once
// What a page shows: its views (curves, large digits, grid) on a page control without tabs, each
// registered once in the view list through which the frame tells them what to show; the sensor
// calibration panel, the progress of a long display, the head of an opened file, and the sample
// count and source with the GPS button. The run-data frame holds it and decides what is shown
// when. Main thread only.

#include <QString>
#include <QWidget>

#include "uBaseDef.h"
#include "uCsvDef.h"
#include "uRunDataViewList.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class TFrameZOR8RunDataDigit;
class TFrameZOR8RunDataGrid;
class TFrameZOR8RunDataLine;
class TSensorKsPanel;

class TFrameZOR8RunDataViews : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataViews(QWidget* AParent = nullptr);

    // 1 curves, 2 grid, 3 digits.
    void pSetScreenShowMode(int AMode);

    TFrameZOR8RunDataLine* LineView() const { return FrameZOR8RunDataLine1; }
    TFrameZOR8RunDataDigit* DigitView() const { return FrameZOR8RunDataDigit1; }
    TFrameZOR8RunDataGrid* GridView() const { return FrameZOR8RunDataGrid1; }

    // Components.
    QTabWidget* pcRunData = nullptr;
    QWidget* TabSheetLine = nullptr;
    QWidget* TabSheetRealData = nullptr;
    QWidget* TabSheetGrid = nullptr;
    QWidget* TabSheetBase = nullptr;
    TSensorKsPanel* PanelSensorCalibration = nullptr;
    QWidget* PanelProcessBar = nullptr;
    QProgressBar* GaugeRealData = nullptr;
    QWidget* PanelFileBaseData = nullptr;
    QLabel* LabelCSVMeter = nullptr;
    QLabel* PanelCSVMeter = nullptr;
    QLabel* LabelCSVStartMode = nullptr;
    QLabel* PanelCSVStartMode = nullptr;
    QLabel* LabelCSVStopMode = nullptr;
    QLabel* PanelCSVStopMode = nullptr;
    QWidget* PanelRealDataState = nullptr;
    QLabel* LabelDataNumber = nullptr;
    QLabel* PanelRealDataNumber = nullptr;
    QLabel* LabelDataSource = nullptr;
    QLabel* PanelDataSource = nullptr;
    QPushButton* BtnGPS = nullptr;

    // Every view, in the order they are told.
    TRunDataViewList& ViewList() { return FViews; }
    // The captions of the current language on the labels and in the views.
    void pReplaceViewCaptions();
    // A file of the data map in the views and the panels.
    void pShowZOR8CSVData(const QString& AFileName, const TZOR8CSVFileHead& AHead);
    void pFillFileData(const TZOR8CSVFileHead& AHead);
    void pSetProgress(int AValue, int AMaximum);

private:
    TFrameZOR8RunDataLine* FrameZOR8RunDataLine1 = nullptr;
    TFrameZOR8RunDataDigit* FrameZOR8RunDataDigit1 = nullptr;
    TFrameZOR8RunDataGrid* FrameZOR8RunDataGrid1 = nullptr;
    TRunDataViewList FViews;
    // A new view on a sheet of its own, registered in FViews.
    template <class TView>
    TView* fAddView(QWidget*& ASheet, const char* AName);
};
