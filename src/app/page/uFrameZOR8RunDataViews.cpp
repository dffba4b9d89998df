/*
 * Builds the run-data display: one sheet per row of fRunDataViewKinds on a tab widget whose tabs
 * are hidden, with each view also registered in FViews so the owning frame can address every view
 * at once, plus the calibration panel, a progress bar, a file-head strip and a sample-count strip.
 * A stored file goes through pShowZOR8CSVData, which fills the views through pFillFileData and
 * then sets the head labels. A live recording instead starts with pShowLiveFile and is then
 * updated by pShowSampleCount and pShowPosition. A read-back runs pShowReadBack,
 * pShowReadBackProgress and pEndReadBack in that order, sharing GaugeRealData with file filling.
 */
#include "uFrameZOR8RunDataViews.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "uAppDataDef.h"
#include "uCsvShow.h"
#include "uFormGPS.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uPublic.h"
#include "uRunDataViewKinds.h"
#include "uSensorKsPanel.h"

namespace {

// Rows from which the file display shows its progress.
constexpr int FILL_PROGRESS_MIN_ROWS = 500;

}  // namespace

// The sheet is made first because the kind's Make builds its widget under it. FSheets keeps the
// screen mode so that pSetScreenShowMode and fSheetOf can find the sheet, and FViews receives the
// view in table order.
void TFrameZOR8RunDataViews::pAddView(const TRunDataViewKind& AKind) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("TabSheet") + QLatin1String(AKind.Name));
    const TMadeRunDataView made = AKind.Make(sheet);
    auto* l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(made.Widget);
    pcRunData->addTab(sheet, QLatin1String(AKind.Name));
    FSheets.push_back({AKind.ScreenMode, sheet});
    FViews.pAdd(made.View);
}

TFrameZOR8RunDataViews::TFrameZOR8RunDataViews(QWidget* AParent) : QWidget(AParent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pcRunData = new QTabWidget(this);
    pcRunData->setObjectName(QStringLiteral("pcRunData"));
    // With the tab bar hidden, sheets change only through pSetScreenShowMode or direct calls on
    // pcRunData.
    pcRunData->tabBar()->hide();
    // The views of the table, each on its sheet and in the list that tells them what the page
    // shows.
    for (const TRunDataViewKind& kind : fRunDataViewKinds()) pAddView(kind);
    // fView returns the first view of each class in FViews, or nullptr when the table has none of
    // that class, so the calibration panel below may be given nullptr.
    FrameZOR8RunDataLine1 = fView<TFrameZOR8RunDataLine>();
    FrameZOR8RunDataDigit1 = fView<TFrameZOR8RunDataDigit>();
    FrameZOR8RunDataGrid1 = fView<TFrameZOR8RunDataGrid>();
    // TabSheetBase is added after the table's sheets and is not in FSheets, so no screen mode
    // brings it to the front.
    TabSheetBase = new QWidget;
    pcRunData->addTab(TabSheetBase, QStringLiteral("Base"));
    layout->addWidget(pcRunData, 1);

    PanelSensorCalibration = new TSensorKsPanel(this);
    PanelSensorCalibration->SetLineView(FrameZOR8RunDataLine1);
    layout->addWidget(PanelSensorCalibration);

    PanelProcessBar = new QWidget(this);
    {
        auto* l = new QHBoxLayout(PanelProcessBar);
        l->setContentsMargins(4, 2, 4, 2);
        GaugeRealData = new QProgressBar(PanelProcessBar);
        // This range is only the starting one: pSetProgress and pShowReadBack set their own
        // maximum.
        GaugeRealData->setRange(0, 100);
        GaugeRealData->setFormat(QStringLiteral("%p%"));
        l->addWidget(GaugeRealData);
    }
    layout->addWidget(PanelProcessBar);

    // Meter texts reach these labels: shown as plain text, never as markup or mnemonics.
    const auto plainLabel = [](QWidget* AParentWidget, const QString& AText = QString()) {
        auto* label = new QLabel(AText, AParentWidget);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    PanelFileBaseData = new QWidget(this);
    {
        auto* l = new QHBoxLayout(PanelFileBaseData);
        l->setContentsMargins(4, 2, 4, 2);
        LabelCSVMeter = plainLabel(PanelFileBaseData);
        PanelCSVMeter = plainLabel(PanelFileBaseData);
        LabelCSVStartMode = plainLabel(PanelFileBaseData);
        PanelCSVStartMode = plainLabel(PanelFileBaseData);
        LabelCSVStopMode = plainLabel(PanelFileBaseData);
        PanelCSVStopMode = plainLabel(PanelFileBaseData);
        for (QLabel* w : {LabelCSVMeter, PanelCSVMeter, LabelCSVStartMode, PanelCSVStartMode,
                          LabelCSVStopMode, PanelCSVStopMode})
            l->addWidget(w);
        l->addStretch(1);
    }
    layout->addWidget(PanelFileBaseData);

    PanelRealDataState = new QWidget(this);
    {
        auto* l = new QHBoxLayout(PanelRealDataState);
        l->setContentsMargins(4, 2, 4, 2);
        LabelDataNumber = plainLabel(PanelRealDataState);
        PanelRealDataNumber = plainLabel(PanelRealDataState, QStringLiteral("0"));
        PanelRealDataNumber->setMinimumWidth(80);
        LabelDataSource = plainLabel(PanelRealDataState);
        PanelDataSource = plainLabel(PanelRealDataState);
        BtnGPS = new QPushButton(QStringLiteral("GPS"), PanelRealDataState);
        BtnGPS->hide();
        l->addWidget(LabelDataNumber);
        l->addWidget(PanelRealDataNumber);
        l->addWidget(LabelDataSource);
        l->addWidget(PanelDataSource, 1);
        l->addWidget(BtnGPS);
    }
    layout->addWidget(PanelRealDataState);

    // Both panels start hidden. pFillFileData shows the progress bar only for long files, and
    // nothing in this file shows PanelFileBaseData.
    PanelProcessBar->hide();
    PanelFileBaseData->hide();
    connect(BtnGPS, &QPushButton::clicked, this, &TFrameZOR8RunDataViews::BtnGPSClick);
}

void TFrameZOR8RunDataViews::pInit(bool ACalibration) {
    // If no row of the view table has screen mode 1, the current sheet stays as it is.
    pSetScreenShowMode(1);
    PanelProcessBar->hide();
    PanelFileBaseData->hide();
    PanelSensorCalibration->pInit(ACalibration);
    FViews.pInit();
}

void TFrameZOR8RunDataViews::SetOnShowDebugMsg(const TShowMsgEvent& AEvent) {
    FOnShowDebugMsg = AEvent;
    FViews.SetOnShowDebugMsg(AEvent);
}

void TFrameZOR8RunDataViews::BtnGPSClick() {
    // When no source is set or it returns nullptr, the form is shown with a default-constructed
    // head instead.
    const TZOR8CSVFileHead none;
    const TZOR8CSVFileHead* head = FPositionSource ? FPositionSource() : nullptr;
    if (!head) head = &none;
    auto* form = new TFormGPS(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetLanguageID(gIniDef.LanguageID);
    form->SetOnShowDebugMsg(FOnShowDebugMsg);
    form->pShowGPSData(head->GPSDataIsValid == 1, head->LongitudeValue, head->LatitudeValue);
    // While ExecModal runs, the scope marks this widget and its ancestors as running a dialog, so
    // pDisposePage defers deleting the page until the form returns. WA_DeleteOnClose frees the
    // form once it is closed.
    const TDialogScope scope(this);
    Prompter().ExecModal(form);
}

void TFrameZOR8RunDataViews::pReplaceViewCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    LabelDataNumber->setText(t.lDataNumber);
    LabelDataSource->setText(t.lDataSource);
    LabelCSVMeter->setText(t.lCSVMeter);
    LabelCSVStartMode->setText(t.lCSVStartMode);
    LabelCSVStopMode->setText(t.lCSVStopMode);
    FViews.pReplaceForm();
}

void TFrameZOR8RunDataViews::pSetScreenShowMode(int AMode) {
    // Every sheet with that mode is made current in turn, so if two kinds share a mode the later
    // one ends in front.
    for (const TModeSheet& s : FSheets)
        if (s.ScreenMode == AMode) pcRunData->setCurrentWidget(s.Sheet);
}

QWidget* TFrameZOR8RunDataViews::fSheetOf(int AScreenMode) const {
    for (const TModeSheet& s : FSheets)
        if (s.ScreenMode == AScreenMode) return s.Sheet;
    return nullptr;
}

void TFrameZOR8RunDataViews::pShowZOR8CSVData(const QString& AFileName,
                                              const TZOR8CSVFileHead& AHead) {
    // A head without csvData shows 0 rows.
    const int rows = AHead.csvData ? AHead.csvData->Count() : 0;
    PanelDataSource->setText(AFileName);
    PanelRealDataNumber->setText(QString::number(rows));
    pFillFileData(AHead);
    PanelCSVMeter->setText(CsvHeadText(AHead.MeterModelName) + QLatin1Char('(') +
                           CsvHeadText(AHead.MeterIDName) + QLatin1Char(')'));
    PanelCSVStartMode->setText(
        fGetFileCreateTypeName(gSystemRunData.LanguageID, AHead.FileCreateTypeID));
    PanelCSVStopMode->setText(fGetFileEndTypeName(gSystemRunData.LanguageID, AHead.FileEndTypeID));
    // The button shows only when the head's flag is exactly 1.
    BtnGPS->setVisible(AHead.GPSDataIsValid == 1);
}

void TFrameZOR8RunDataViews::pSetProgress(int AValue, int AMaximum) {
    // The maximum is set before the value because QProgressBar ignores a value that lies outside
    // its current range.
    GaugeRealData->setMaximum(AMaximum);
    GaugeRealData->setValue(AValue);
    // Only the gauge is repainted: handling other events here could change the file on show.
    GaugeRealData->repaint();
}

void TFrameZOR8RunDataViews::pFillFileData(const TZOR8CSVFileHead& AHead) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FViews.pClearRunData();
    // Every row is shown, in sample-index order, gaps and all; a long file shows its progress.
    const size_t count = AHead.csvData ? AHead.csvData->Size() : 0;
    // An empty progress leaves pShowFileStore without a callback. For example, 499 rows show no
    // bar, while 500 rows show the bar and end at 100%.
    TFillProgress progress;
    if (count >= static_cast<size_t>(FILL_PROGRESS_MIN_ROWS)) {
        PanelProcessBar->show();
        pSetProgress(0, 100);
        progress = [this](int APercent) { pSetProgress(APercent, 100); };
    }
    FViews.pShowFileStore(AHead, progress);
    // Sets the bar to full in case the last callback reported less, just before it is hidden.
    if (progress) pSetProgress(100, 100);
    PanelProcessBar->hide();
    QApplication::restoreOverrideCursor();
}

void TFrameZOR8RunDataViews::pShowLiveFile(const QString& AName, const TZOR8CSVFileHead* AHead) {
    // The views are put back on the meter's layout and cleared before they are pointed at the live
    // store, so no file rows remain.
    FViews.pSetMeterControl();
    FViews.pClearRunData();
    FViews.pShowBaseData();
    PanelFileBaseData->hide();
    // The views read the recording's samples from its own store.
    if (AHead) FViews.pShowLiveStore(*AHead);
    PanelDataSource->setText(AName);
    // The count starts at "0", and pShowSampleCount replaces it as samples arrive.
    PanelRealDataNumber->setText(QStringLiteral("0"));
}

void TFrameZOR8RunDataViews::pShowSampleCount(const TZOR8CSVFileHead* AHead) {
    if (AHead) PanelRealDataNumber->setText(QString::number(AHead->csvData->Count()));
}

void TFrameZOR8RunDataViews::pShowPosition(const TZOR8CSVFileHead* AHead) {
    BtnGPS->setVisible(AHead && AHead->GPSDataIsValid == 1);
}

void TFrameZOR8RunDataViews::pShowReadBack(const TAddToSDFileInfo& AInfo) {
    FViews.pReadBackDescribed(AInfo);
    // The sum is taken in 64 bits so two large group numbers cannot overflow it, and the maximum
    // is clamped to the int range the bar takes. For example, 80 + 30 = 110 shows the bar with
    // maximum 110, while 60 + 30 = 90 shows no bar and leaves the maximum unchanged.
    const uint64_t total = uint64_t(AInfo.FileGroupNumber) + AInfo.BuffGroupNumber;
    if (total > 100) {
        GaugeRealData->setMaximum(static_cast<int>(std::min<uint64_t>(total, INT32_MAX)));
        GaugeRealData->setValue(0);
        PanelProcessBar->show();
    }
}

void TFrameZOR8RunDataViews::pShowReadBackProgress(int ARecords) {
    // Record counts past the maximum hold the bar at full instead of being dropped by
    // QProgressBar.
    GaugeRealData->setValue(std::min(ARecords, GaugeRealData->maximum()));
}

void TFrameZOR8RunDataViews::pEndReadBack() {
    FViews.pReadBackEnded();
    // The bar is hidden whether or not pShowReadBack showed it.
    PanelProcessBar->hide();
}

void TFrameZOR8RunDataViews::pClearFilePanels() {
    PanelSensorCalibration->pClearCalculated();
    PanelProcessBar->hide();
    BtnGPS->hide();
}
