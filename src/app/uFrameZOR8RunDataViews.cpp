#include "uFrameZOR8RunDataViews.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "uAppDataDef.h"
#include "uCsvShow.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uPublic.h"
#include "uSensorKsPanel.h"

namespace {

// Rows from which the file display shows its progress.
constexpr int FILL_PROGRESS_MIN_ROWS = 500;

}  // namespace

TFrameZOR8RunDataViews::TFrameZOR8RunDataViews(QWidget* AParent) : QWidget(AParent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pcRunData = new QTabWidget(this);
    pcRunData->setObjectName(QStringLiteral("pcRunData"));
    pcRunData->tabBar()->hide();
    TabSheetLine = new QWidget;
    TabSheetRealData = new QWidget;
    TabSheetGrid = new QWidget;
    TabSheetBase = new QWidget;
    FrameZOR8RunDataLine1 = new TFrameZOR8RunDataLine(TabSheetLine);
    FrameZOR8RunDataDigit1 = new TFrameZOR8RunDataDigit(TabSheetRealData);
    FrameZOR8RunDataGrid1 = new TFrameZOR8RunDataGrid(TabSheetGrid);
    const auto fill = [](QWidget* ASheet, QWidget* AView) {
        auto* l = new QVBoxLayout(ASheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(AView);
    };
    fill(TabSheetLine, FrameZOR8RunDataLine1);
    fill(TabSheetRealData, FrameZOR8RunDataDigit1);
    fill(TabSheetGrid, FrameZOR8RunDataGrid1);
    pcRunData->addTab(TabSheetLine, QStringLiteral("Line"));
    pcRunData->addTab(TabSheetRealData, QStringLiteral("RealData"));
    pcRunData->addTab(TabSheetGrid, QStringLiteral("Grid"));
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

    PanelProcessBar->hide();
    PanelFileBaseData->hide();
}

void TFrameZOR8RunDataViews::pReplaceViewCaptions() {
    const TComponentTitleName& t = gComponentTitleName;
    LabelDataNumber->setText(t.lDataNumber);
    LabelDataSource->setText(t.lDataSource);
    LabelCSVMeter->setText(t.lCSVMeter);
    LabelCSVStartMode->setText(t.lCSVStartMode);
    LabelCSVStopMode->setText(t.lCSVStopMode);
    FrameZOR8RunDataLine1->pReplaceForm();
    FrameZOR8RunDataDigit1->pReplaceForm();
    FrameZOR8RunDataGrid1->pReplaceForm();
}

void TFrameZOR8RunDataViews::pSetViewsDebugMsg(const TShowMsgEvent& AEvent) {
    FrameZOR8RunDataLine1->SetOnShowDebugMsg(AEvent);
    FrameZOR8RunDataDigit1->SetOnShowDebugMsg(AEvent);
    FrameZOR8RunDataGrid1->SetOnShowDebugMsg(AEvent);
}

void TFrameZOR8RunDataViews::pSetScreenShowMode(int AMode) {
    switch (AMode) {
        case 1:
            pcRunData->setCurrentWidget(TabSheetLine);
            break;
        case 2:
            pcRunData->setCurrentWidget(TabSheetGrid);
            break;
        case 3:
            pcRunData->setCurrentWidget(TabSheetRealData);
            break;
        default:
            break;
    }
}

void TFrameZOR8RunDataViews::pClearViews() {
    FrameZOR8RunDataLine1->pClearRunData();
    FrameZOR8RunDataDigit1->pClearRunData();
    FrameZOR8RunDataGrid1->pClearRunData();
}

void TFrameZOR8RunDataViews::pShowBaseData() {
    FrameZOR8RunDataLine1->pShowBaseData();
    FrameZOR8RunDataDigit1->pShowBaseData();
}

void TFrameZOR8RunDataViews::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    FrameZOR8RunDataLine1->pShowFileBaseData(AHead);
    FrameZOR8RunDataDigit1->pShowFileBaseData(AHead);
    FrameZOR8RunDataGrid1->pShowFileBaseData(AHead);
}

void TFrameZOR8RunDataViews::pShowZOR8CSVData(const QString& AFileName,
                                              const TZOR8CSVFileHead& AHead) {
    const int rows = AHead.csvData ? AHead.csvData->Count() : 0;
    PanelDataSource->setText(AFileName);
    PanelRealDataNumber->setText(QString::number(rows));
    pFillFileData(AHead);
    PanelCSVMeter->setText(CsvHeadText(AHead.MeterModelName) + QLatin1Char('(') +
                           CsvHeadText(AHead.MeterIDName) + QLatin1Char(')'));
    PanelCSVStartMode->setText(
        fGetFileCreateTypeName(gSystemRunData.LanguageID, AHead.FileCreateTypeID));
    PanelCSVStopMode->setText(fGetFileEndTypeName(gSystemRunData.LanguageID, AHead.FileEndTypeID));
    BtnGPS->setVisible(AHead.GPSDataIsValid == 1);
}

void TFrameZOR8RunDataViews::pSetProgress(int AValue, int AMaximum) {
    GaugeRealData->setMaximum(AMaximum);
    GaugeRealData->setValue(AValue);
    // Only the gauge is repainted: handling other events here could change the file on show.
    GaugeRealData->repaint();
}

void TFrameZOR8RunDataViews::pFillFileData(const TZOR8CSVFileHead& AHead) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    pClearViews();
    pShowFileBaseData(AHead);
    FrameZOR8RunDataLine1->pSetChannelColor(gChannelTextColor);
    // Every row is shown, in sample-index order, gaps and all.
    const std::shared_ptr<TZOR8csvRunDataMap> rows = AHead.csvData;
    const size_t count = rows ? rows->Size() : 0;
    const bool progress = count >= static_cast<size_t>(FILL_PROGRESS_MIN_ROWS);
    const size_t step = progress ? count / 100 : 0;
    int shown = -1;
    if (progress) {
        PanelProcessBar->show();
        pSetProgress(0, 100);
    }
    // The curves draw from the file's store; each row still passes them for its checks.
    FrameZOR8RunDataLine1->pAttachStore(rows);
    FrameZOR8RunDataLine1->pBeginUpdate();
    FrameZOR8RunDataGrid1->pBeginUpdate();
    TZOR8RealDataGroupForShow show;
    QDateTime time;
    bool first = true;
    const int64_t beginKey = count ? rows->FirstKey() : 0;
    const int64_t endKey = count ? static_cast<int64_t>(rows->LastKey()) + 1 : 0;
    auto at = count ? rows->begin() : TZOR8csvRunDataMap::const_iterator();
    for (size_t i = 0; i < count; ++i, ++at) {
        if (progress && i % 50 == 0) {
            const int percent = static_cast<int>(i / step);
            if (percent != shown) {
                shown = percent;
                pSetProgress(percent, 100);
            }
        }
        const TZOR8csvRunData row = *at;
        if (first) {
            first = false;
            if (fMakeRealDataGroupForShow(AHead, row, static_cast<int>(i), time, show)) {
                FrameZOR8RunDataDigit1->pSetNewPtr(beginKey, endKey);
                FrameZOR8RunDataDigit1->pShowFileData(row.SampleIndex, show, time);
            }
        }
        FrameZOR8RunDataLine1->pFillZOR8FileLine(row, 0);
    }
    // The grid formats only the rows on screen, straight from the file's rows.
    FrameZOR8RunDataGrid1->pAddZOR8FileRows(AHead);
    if (progress) pSetProgress(100, 100);
    PanelProcessBar->hide();
    FrameZOR8RunDataLine1->pRefreshSeries();
    FrameZOR8RunDataLine1->pEndUpdate();
    FrameZOR8RunDataGrid1->pEndUpdate();
    FrameZOR8RunDataGrid1->pSort();
    QApplication::restoreOverrideCursor();
    FBeginPtr = static_cast<int>(beginKey);
    FEndPtr = static_cast<int>(endKey);
}
