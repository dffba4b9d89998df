#pragma once
// What a page shows: its views (curves, large digits, grid: the rows of uRunDataViewKinds.h) on
// a page control without tabs, a sheet each, shown by its screen mode, each in the view list
// through which the frame tells them what to show; the sensor
// calibration panel, the progress of a long display, the head of an opened file, and the sample
// count and source with the GPS button. The run-data frame holds it and decides what is shown
// when. Main thread only.

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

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
struct TRunDataViewKind;

class TFrameZOR8RunDataViews : public QWidget {
    Q_OBJECT
public:
    explicit TFrameZOR8RunDataViews(QWidget* AParent = nullptr);

    // The curves on show, no file panels; the calibration panel shown when ACalibration.
    void pInit(bool ACalibration);
    void SetOnShowDebugMsg(const TShowMsgEvent& AEvent);
    // Where the GPS button finds the position it shows (nullptr: none).
    void SetPositionSource(std::function<const TZOR8CSVFileHead*()> ASource) {
        FPositionSource = std::move(ASource);
    }

    // The view of that screen mode in front (a row of fRunDataViewKinds); another is ignored.
    void pSetScreenShowMode(int AMode);
    // The sheet of a view's screen mode; nullptr for none.
    QWidget* fSheetOf(int AScreenMode) const;

    TFrameZOR8RunDataLine* LineView() const { return FrameZOR8RunDataLine1; }
    TFrameZOR8RunDataDigit* DigitView() const { return FrameZOR8RunDataDigit1; }
    TFrameZOR8RunDataGrid* GridView() const { return FrameZOR8RunDataGrid1; }

    // Components.
    QTabWidget* pcRunData = nullptr;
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

    // ---- The recording on show ----
    // A new recording: the views back on the meter's layout (a file may have been on show),
    // cleared, reading the recording's store (AHead: none yet when nullptr).
    void pShowLiveFile(const QString& AName, const TZOR8CSVFileHead* AHead);
    void pShowSampleCount(const TZOR8CSVFileHead* AHead);
    // The GPS button while the recording holds a position.
    void pShowPosition(const TZOR8CSVFileHead* AHead);
    // The meter's groups read back into the recording, with a progress bar when many.
    void pShowReadBack(const TAddToSDFileInfo& AInfo);
    void pShowReadBackProgress(int ARecords);
    void pEndReadBack();
    // No file on show: calculated lines, progress and GPS button gone.
    void pClearFilePanels();

private:
    TFrameZOR8RunDataLine* FrameZOR8RunDataLine1 = nullptr;
    TFrameZOR8RunDataDigit* FrameZOR8RunDataDigit1 = nullptr;
    TFrameZOR8RunDataGrid* FrameZOR8RunDataGrid1 = nullptr;
    TRunDataViewList FViews;
    TShowMsgEvent FOnShowDebugMsg;
    std::function<const TZOR8CSVFileHead*()> FPositionSource;

    struct TModeSheet {
        int ScreenMode;
        QWidget* Sheet;
    };
    std::vector<TModeSheet> FSheets;

    void BtnGPSClick();
    // A view of the table on a sheet of its own, registered in FViews.
    void pAddView(const TRunDataViewKind& AKind);
    // The first view of that class.
    template <class TView>
    TView* fView() const {
        for (IRunDataView* v : FViews.Views())
            if (auto* view = dynamic_cast<TView*>(v)) return view;
        return nullptr;
    }
};
