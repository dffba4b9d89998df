#include "uFrameZOR8RunData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include "uAppDataDef.h"
#include "uAppGlobals.h"
#include "uBaseDefFunc.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uCsvShow.h"
#include "uFormGPS.h"
#include "uFrameZOR8RunDataDigit.h"
#include "uFrameZOR8RunDataGrid.h"
#include "uFrameZOR8RunDataLine.h"
#include "uMeterText.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uZOR8CsvFile.h"

namespace {

// CommID and communication type of the page that shows opened CSV files.
const QString cCsvPageCommID = QStringLiteral("CsvFile");
constexpr uint8_t cCsvPageCommType = 10;

const QString TAG_FIRST_CHECK = QStringLiteral("ZOR8RunData.pFirstCheck");
const QString TAG_UTC = QStringLiteral("ZOR8RunData.fCheckUTCAndSynchronous");
const QString TAG_NEW = QStringLiteral("ZOR8RunData.pNewRealData");
const QString TAG_REAL = QStringLiteral("TFrameZOR8RunData.pHandleZOR8RealData()");
const QString TAG_STOP = QStringLiteral("ZOR8RunData.pStopRealData");
const QString TAG_SELECT = QStringLiteral("ZOR8RunData.DataMapSelectItem");
const QString TAG_GPS = QStringLiteral("FrameZOR8RunData.pHandleMeterGPSDataEvent");
const QString TAG_SAVE_AS = QStringLiteral("USL.SaveAsExecute");
const QString TAG_FILE = QStringLiteral("ZOR8RunData.DataMap");

constexpr int DATA_MAP_IMAGE_ROLE = Qt::UserRole + 1;
// Rows from which the file display shows its progress.
constexpr int FILL_PROGRESS_MIN_ROWS = 500;

const QString CSV_FILTER = QStringLiteral("数据文件(*.csv)|*.csv");

// Actions of the state table, in column order.
constexpr std::array<int, 17> cActionColumns{USLAction::ActionOpen,
                                             USLAction::ActionSave,
                                             USLAction::ActionSaveAs,
                                             USLAction::ActionSaveAll,
                                             USLAction::ActionCOMSetup,
                                             USLAction::ActionTimeCal,
                                             USLAction::ActionSetChColor,
                                             USLAction::ActionRun,
                                             USLAction::ActionRunAll,
                                             USLAction::ActionStop,
                                             USLAction::ActionDownload,
                                             USLAction::ActionSetup,
                                             USLAction::ActionCalibrationZOR,
                                             USLAction::ActionSaveCalibrationData,
                                             USLAction::ActionLoadDefaultCalibrationData,
                                             USLAction::ActionClearZORMemory,
                                             USLAction::ActionUpdate};

// One row per situation, one entry per column above: 1 enabled, 0 disabled, -1 not requested.
using TActionRow = std::array<int8_t, cActionColumns.size()>;
// clang-format off
// action:                               2, 3, 4, 5, 8, 9,10,11,12,13,15,16,17,18,19,20,22
constexpr TActionRow cActionsRunMode0  {-1, 0, 0, 0, 0, 0,-1, 0,-1, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr TActionRow cActionsUpdateMode{ 0, 0, 0, 0, 1, 0,-1, 0,-1, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr TActionRow cActionsReady     {-1, 1, 1, 1, 1, 1,-1, 1,-1, 0, 1, 1, 1, 1, 1, 1, 1};
constexpr TActionRow cActionsAcqNormal {-1, 0, 0, 0, 0, 0,-1, 0,-1, 1, 0, 0, 0, 0, 0, 0, 0};
constexpr TActionRow cActionsAcqHigh   {-1, 0, 0, 0, 0, 0,-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr TActionRow cActionsState2    {-1, 0, 0, 0, 0, 1,-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr TActionRow cActionsCsvPage   {-1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// clang-format on

bool fIsSavePending(int32_t AFileState) {
    return TMeterRecordings::IsSavePending(AFileState);
}

}  // namespace

QIcon fDataMapStateIcon(int AImageIndex) {
    static const std::array<QColor, 5> cColors{QColor(220, 40, 40), QColor(240, 160, 0),
                                               QColor(40, 160, 60), QColor(40, 100, 220),
                                               QColor(130, 130, 130)};
    static std::array<QIcon, 5> sIcons;
    if (AImageIndex < 0 || AImageIndex >= static_cast<int>(cColors.size())) return QIcon();
    QIcon& icon = sIcons[static_cast<size_t>(AImageIndex)];
    if (icon.isNull()) {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(cColors[static_cast<size_t>(AImageIndex)].darker(140));
        painter.setBrush(cColors[static_cast<size_t>(AImageIndex)]);
        painter.drawEllipse(2, 2, 12, 12);
        painter.end();
        icon = QIcon(pixmap);
    }
    return icon;
}

// ---------------------------------------------------------------------------------------------
// Construction

TFrameZOR8RunData::TFrameZOR8RunData(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("FrameZOR8RunData"));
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
    // The views read the page's one record; they are children of the frame and never outlive it.
    const TMeterRecordRead record = [this]() -> const TMeterControl& { return MeterControl(); };
    FrameZOR8RunDataLine1->SetMeterRecord(record);
    FrameZOR8RunDataDigit1->SetMeterRecord(record);
    FrameZOR8RunDataGrid1->SetMeterRecord(record);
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

    // Sensor calibration panel.
    PanelSensorCalibration = new QWidget(this);
    {
        auto* l = new QHBoxLayout(PanelSensorCalibration);
        l->setContentsMargins(4, 2, 4, 2);
        const auto makeCombo = [this](int ADefault) {
            auto* combo = new QComboBox(PanelSensorCalibration);
            for (int i = 1; i <= 8; ++i) combo->addItem(QString::number(i));
            combo->setCurrentIndex(ADefault - 1);
            return combo;
        };
        LabelReferenceCh = new QLabel(QStringLiteral("参考通道"), PanelSensorCalibration);
        cbbReferenceCh = makeCombo(1);
        LabelCalibrationCh = new QLabel(QStringLiteral("标定通道"), PanelSensorCalibration);
        cbbCalibrationCh = makeCombo(3);
        LabelCalculatedCh = new QLabel(QStringLiteral("结果通道"), PanelSensorCalibration);
        cbbCalculatedCh = makeCombo(8);
        BtnCalibrationKs = new QPushButton(QStringLiteral("计算Ks"), PanelSensorCalibration);
        EditCalibrationKs = new QLineEdit(QStringLiteral("1"), PanelSensorCalibration);
        EditCalibrationKs->setMaximumWidth(100);
        cbCalculatedLine = new QCheckBox(QStringLiteral("标定后曲线"), PanelSensorCalibration);
        cbCalculatedLine->setChecked(true);
        BtnShowCalculatedLine = new QPushButton(QStringLiteral("生成曲线"), PanelSensorCalibration);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 LabelReferenceCh, cbbReferenceCh, LabelCalibrationCh, cbbCalibrationCh,
                 LabelCalculatedCh, cbbCalculatedCh, BtnCalibrationKs, EditCalibrationKs,
                 cbCalculatedLine, BtnShowCalculatedLine})
            l->addWidget(w);
        l->addStretch(1);
        connect(BtnCalibrationKs, &QPushButton::clicked, this,
                &TFrameZOR8RunData::BtnCalibrationKsClick);
        connect(BtnShowCalculatedLine, &QPushButton::clicked, this,
                &TFrameZOR8RunData::BtnShowCalculatedLineClick);
    }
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
        connect(BtnGPS, &QPushButton::clicked, this, &TFrameZOR8RunData::BtnGPSClick);
    }
    layout->addWidget(PanelRealDataState);

    FOwnFirstCheck = new TMeterFirstCheck(this);
    FOwnRecordings = new TMeterRecordings(this);
    FOwnAppendChain = new TRecordingAppendChain(this);
    SetFirstCheck(FOwnFirstCheck);
    SetRecordings(FOwnRecordings);
    SetAppendChain(FOwnAppendChain);

    PanelProcessBar->hide();
    PanelFileBaseData->hide();
}

TFrameZOR8RunData::~TFrameZOR8RunData() {
    // A session that outlives the page keeps its recordings and exchanges, stopped and freed.
    pListen(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Small helpers

void TFrameZOR8RunData::pShowDebugMsg(TColor AColor, const QString& ACode,
                                      const QString& AText) const {
    if (FOnShowDebugMsg) FOnShowDebugMsg(AColor, ACode, AText);
}

bool TFrameZOR8RunData::fIsZOR8Meter() const {
    return FMeterControl.MeterModel == METER_MODEL_ZOR8 && FMeterControl.CommID != cCsvPageCommID;
}

void TFrameZOR8RunData::pRaiseActionRequest(int AActionID, bool AEnabled) const {
    if (FUSLActionRequest) FUSLActionRequest(FMeterControl.CommID, AActionID, AEnabled);
}

void TFrameZOR8RunData::pRaiseRunStateRequest() const {
    if (!FUSLMeterRunStateRequest) return;
    const TZOR8MeterCurrentState& st = FMeterControl.ZOR8MeterCurrentState;
    FUSLMeterRunStateRequest(FMeterControl.CommID, st.MeterRunMode, st.MeterRunState,
                             st.MeterSubState);
}

TCommHandle* TFrameZOR8RunData::fCommHandle() const {
    return FCommHandle ? FCommHandle : gCommHandle;
}

void TFrameZOR8RunData::SetFirstCheckInterval(int AMilliseconds) {
    if (FFirstCheck) FFirstCheck->FTimeoutMs = AMilliseconds;
}

int TFrameZOR8RunData::FirstCheckInterval() const {
    return FFirstCheck ? FFirstCheck->FTimeoutMs : TMeterFirstCheck::INTERVAL_MS;
}

uint8_t TFrameZOR8RunData::fTableUnitClass(uint8_t ASensorTypeID, uint8_t AFallback) const {
    uint8_t unitClass = AFallback;
    fGetSensorTypeDefaultUnitClass(FMeterControl.SensorTypeSumData, ASensorTypeID, unitClass);
    return unitClass;
}

QString TFrameZOR8RunData::fSensorTypeNameOf(uint8_t ATypeID) const {
    return fGetSensorTypeName(gSystemRunData.LanguageID, ATypeID);
}

bool TFrameZOR8RunData::pShowMessage(const QString& AZh, const QString& AEn, const QString& AFr) {
    const TDialogScope scope(this);
    switch (gSystemRunData.LanguageID) {
        case 2:
            Prompter().Information(this, QStringLiteral("Prompt"), AEn);
            break;
        case 3:
            Prompter().Information(this, QStringLiteral("Pointe"), AFr);
            break;
        default:
            Prompter().Information(this, QStringLiteral("提示"), AZh);
            break;
    }
    return scope.fPageOpen();
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TFrameZOR8RunData::SetParentListViewDataMap(QTreeWidget* AList) {
    if (FParentListViewDataMap == AList) return;
    if (FParentListViewDataMap) FParentListViewDataMap->disconnect(this);
    FParentListViewDataMap = AList;
    if (!AList) return;
    AList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AList, &QTreeWidget::itemSelectionChanged, this, &TFrameZOR8RunData::DataMapSelectItem);
    connect(AList, &QTreeWidget::customContextMenuRequested, this,
            &TFrameZOR8RunData::DataMapContextMenu);
}

void TFrameZOR8RunData::SetNDelete(QAction* AAction) {
    if (FNDelete == AAction) return;
    if (FNDelete) FNDelete->disconnect(this);
    FNDelete = AAction;
    if (FNDelete)
        connect(FNDelete, &QAction::triggered, this, &TFrameZOR8RunData::pDeleteSelectedFile);
}

void TFrameZOR8RunData::SetOnShowDebugMsg(TShowMsgEvent AEvent) {
    FOnShowDebugMsg = std::move(AEvent);
    const auto relay = [this](TColor AColor, const QString& ACode, const QString& AText) {
        pShowDebugMsg(AColor, ACode, AText);
    };
    FrameZOR8RunDataLine1->SetOnShowDebugMsg(relay);
    FrameZOR8RunDataDigit1->SetOnShowDebugMsg(relay);
    FrameZOR8RunDataGrid1->SetOnShowDebugMsg(relay);
}

void TFrameZOR8RunData::pInit() {
    // A page that already works for its meter keeps its files, its recording and its check.
    if (FIsInited) return;
    pcRunData->setCurrentWidget(TabSheetLine);
    PanelProcessBar->hide();
    PanelFileBaseData->hide();
    FSelectedFileName.clear();
    FCurrentMeterFileName.clear();
    FAcquisionHandleMode = 0;
    if (FFirstCheck) FFirstCheck->Stop();
    FFirstCheckDone = false;
    if (!gIniDef.IsClient && gIniDef.IsSensorCalibration) {
        PanelSensorCalibration->show();
        EditCalibrationKs->setText(QStringLiteral("1"));
        FSensorCalibrationData.IsEnabled = true;
    } else {
        PanelSensorCalibration->hide();
        FSensorCalibrationData.IsEnabled = false;
    }
    FrameZOR8RunDataLine1->pInit();
    FrameZOR8RunDataDigit1->pInit();
    FrameZOR8RunDataGrid1->pInit();
    pReplaceForm();
    if (FRecordings) FRecordings->Open();
    FIsInited = true;
}

void TFrameZOR8RunData::pExit() {
    if (FFirstCheck) FFirstCheck->Stop();
    if (fHasUnsavedFiles()) fSaveUnsavedFiles();
    if (fIsZOR8Meter() && fCommHandle())
        fCommHandle()->pCommonSetCmd(FMeterControl.CommID, PUSH_APP_STATE,
                                     static_cast<uint8_t>(APP_STATE_EXIT),
                                     QStringLiteral("上位机退出应用"));
    pReleaseFiles();
    FrameZOR8RunDataGrid1->pExit();
    FIsInited = false;
}

void TFrameZOR8RunData::pExitTable() {
    if (fHasUnsavedFiles()) fSaveUnsavedFiles();
    pReleaseFiles();
    pClearViews();
    // The next meter on this page is checked from the start.
    FFirstCheckDone = false;
    FIsInited = false;
}

void TFrameZOR8RunData::pStopFileWork() {
    if (FFirstCheck) FFirstCheck->Stop();
    pStopAppendRead();
    if (FParentListViewDataMap) {
        const QSignalBlocker block(FParentListViewDataMap);
        FParentListViewDataMap->clear();
    }
    if (FRecordings) FRecordings->ForgetFileWork();
    FCurrentMeterFileName.clear();
    FSelectedFileName.clear();
    FAcquisionHandleMode = 0;
}

void TFrameZOR8RunData::pReleaseFiles() {
    pStopFileWork();
    if (FRecordings) FRecordings->Release();
    FThisZOR8Data = TZOR8CSVFileHead();
    FSensorCalibrationData.CalculatedData.clear();
    PanelProcessBar->hide();
    BtnGPS->hide();
}

void TFrameZOR8RunData::pEnterFrame() {
    if (fIsZOR8Meter()) {
        pUpdateActionState();
        pRaiseRunStateRequest();
    } else if (FMeterControl.CommType == cCsvPageCommType) {
        pUpdateActionState();
    }
}

void TFrameZOR8RunData::SetMeterControl(const TMeterControl& AMeterControl) {
    const bool otherMeter = AMeterControl.CommID != FMeterControl.CommID;
    if (otherMeter && fFiles()) {
        // The page now works for another meter: the files of the last one are kept on disk
        // before the list is emptied.
        if (fHasUnsavedFiles()) fSaveUnsavedFiles();
        pStopFileWork();
        FFirstCheckDone = false;
        fFiles()->clear();
    }
    // While a recording runs here its run state stays the page's own: a record read from the
    // meter list may lag behind the start that the page has seen. Identity, factory data and
    // run mode are the new record's.
    const bool recording = !otherMeter && fFiles() && fFiles()->count(FCurrentMeterFileName) != 0;
    const TZOR8MeterCurrentState keep = FMeterControl.ZOR8MeterCurrentState;
    FMeterControl = AMeterControl;
    if (recording) {
        FMeterControl.ZOR8MeterCurrentState.MeterRunState = keep.MeterRunState;
        FMeterControl.ZOR8MeterCurrentState.MeterSubState = keep.MeterSubState;
    }
    if (FMeterControl.MeterModel == METER_MODEL_ZOR8) {
        FrameZOR8RunDataLine1->pSetMeterControl();
        FrameZOR8RunDataDigit1->pSetMeterControl();
        FrameZOR8RunDataGrid1->pSetMeterControl();
        if (FSensorCalibrationData.IsEnabled) fComputeSensorKs(false);
    }
}

void TFrameZOR8RunData::pReplaceForm() {
    const TComponentTitleName& t = gComponentTitleName;
    LabelDataNumber->setText(t.lDataNumber);
    LabelDataSource->setText(t.lDataSource);
    LabelCSVMeter->setText(t.lCSVMeter);
    LabelCSVStartMode->setText(t.lCSVStartMode);
    LabelCSVStopMode->setText(t.lCSVStopMode);
    if (FParentListViewDataMap) {
        FParentListViewDataMap->setHeaderLabels({t.lvDataMap});
        FParentListViewDataMap->setAccessibleName(t.lvDataMap);
    }
    FrameZOR8RunDataLine1->pReplaceForm();
    FrameZOR8RunDataDigit1->pReplaceForm();
    FrameZOR8RunDataGrid1->pReplaceForm();
}

void TFrameZOR8RunData::pSetScreenShowMode(int AMode) {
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

void TFrameZOR8RunData::pResetChannelColor(const TChanelColorDef& AColor) {
    // Kept in the meter's record too: the views take their colours from it again at the next
    // recording or configuration change.
    FMeterControl.ChannelColor = AColor;
    FrameZOR8RunDataLine1->pSetChannelColor(AColor);
}

// ---------------------------------------------------------------------------------------------
// Action state

void TFrameZOR8RunData::pUpdateActionState() {
    if (!FUSLActionRequest) return;
    const TZOR8MeterCurrentState& st = FMeterControl.ZOR8MeterCurrentState;
    const TActionRow* row = nullptr;
    if (FMeterControl.CommType == cCsvPageCommType) {
        row = &cActionsCsvPage;
    } else if (st.MeterRunMode == METER_RUN_MODE_INIT) {
        row = &cActionsRunMode0;
    } else if (st.MeterRunMode == METER_RUN_MODE_UPDATE) {
        row = &cActionsUpdateMode;
    } else if (st.MeterRunMode == METER_RUN_MODE_APP) {
        if (st.MeterRunState == METER_RUN_STATE_READY)
            row = &cActionsReady;
        else if (st.MeterRunState == METER_RUN_STATE_ACQUIRING &&
                 st.MeterSubState == METER_SUB_STATE_NORMAL)
            row = &cActionsAcqNormal;
        else if (st.MeterRunState == METER_RUN_STATE_ACQUIRING &&
                 st.MeterSubState == METER_SUB_STATE_HIGH_SPEED)
            row = &cActionsAcqHigh;
        else if (st.MeterRunState == METER_RUN_STATE_OTHER)
            row = &cActionsState2;
    }
    if (!row) return;
    for (size_t i = 0; i < cActionColumns.size(); ++i)
        if ((*row)[i] >= 0) pRaiseActionRequest(cActionColumns[i], (*row)[i] == 1);
}

// ---------------------------------------------------------------------------------------------
// First check of a newly added meter

QByteArray TFrameZOR8RunData::fUTCToSynchronise() {
    const int32_t meterBias = FMeterControl.ZOR8MeterCurrentState.MeterUTCBiasSeconds;
    if (gTimeZoneBias == meterBias) return QByteArray();
    pShowDebugMsg(clr::OrangeRed, TAG_UTC,
                  QStringLiteral("本机时区[") + QString::number(gTimeZoneBias) +
                      QStringLiteral("],仪表时区[") + QString::number(meterBias) +
                      QStringLiteral("],需要同步."));
    if (!fCommHandle()) return QByteArray();
    TMeterUTCData utc{};
    utc.BiasSeconds = gTimeZoneBias;
    utc.StandardBias = 0;  // the standard-time bias carries no extra offset
    tzset();
    StringToMeterText(QString::fromLocal8Bit(tzname[0]), utc.StandardName,
                      sizeof(utc.StandardName) - 1);
    return QByteArray(reinterpret_cast<const char*>(&utc), static_cast<int>(sizeof(utc)));
}

TChainSendFunc TFrameZOR8RunData::fChainSender() {
    QPointer<TFrameZOR8RunData> self(this);
    return [self](const QString& ACommID, const TChainRequest& ARequest) {
        TCommHandle* handle = self ? self->fCommHandle() : nullptr;
        if (!handle) return false;
        const auto* bytes = reinterpret_cast<const uint8_t*>(ARequest.Payload.constData());
        const int length = static_cast<int>(ARequest.Payload.size());
        if (ARequest.DataType == PACKET_WRITE) {
            if (length == 0)
                handle->pCommonSetCmd(ACommID, ARequest.CmdChar, ARequest.AddDataID,
                                      ARequest.Prompt);
            else
                handle->pCommonSetCmd(ACommID, ARequest.CmdChar, bytes, length, ARequest.Prompt);
        } else if (length == 0) {
            handle->pCommonGetCmd(ACommID, ARequest.CmdChar, ARequest.AddDataID, ARequest.Prompt);
        } else {
            handle->pCommonGetCmd(ACommID, ARequest.CmdChar, ARequest.AddDataID, bytes, length,
                                  ARequest.Prompt);
        }
        return true;
    };
}

void TFrameZOR8RunData::SetFirstCheck(TMeterFirstCheck* ACheck) {
    if (FFirstCheck == ACheck) return;
    if (FFirstCheck) {
        FFirstCheck->Stop();
        FFirstCheck->disconnect(this);
        FFirstCheck->FTarget = {};
    }
    FFirstCheck = ACheck;
    TimerForMeterInit = ACheck ? ACheck->Timer() : nullptr;
    if (!ACheck) return;
    QPointer<TFrameZOR8RunData> self(this);
    ACheck->FTarget.State = [self] {
        return self ? self->FMeterControl.ZOR8MeterCurrentState : TZOR8MeterCurrentState{};
    };
    ACheck->FTarget.LiveRecording = [self] {
        return self && self->fHasDataMapFile(self->FCurrentMeterFileName)
                   ? self->FCurrentMeterFileName
                   : QString();
    };
    ACheck->SetSendFunc(fChainSender());
    connect(ACheck, &TRequestChain::Line, this, [this](uint32_t AColor, const QString& AText) {
        if (!AText.isEmpty()) pShowDebugMsg(static_cast<TColor>(AColor), TAG_FIRST_CHECK, AText);
    });
    connect(ACheck, &TRequestChain::Finished, this, [this] { pOnFirstCheckFinished(); });
}

void TFrameZOR8RunData::pFirstCheck() {
    if (FMeterControl.CommType == cCsvPageCommType || !FFirstCheck) return;
    if (FFirstCheck->Step() != 0 || FFirstCheckDone) {
        // A meter whose page is already up (the end of its initial reads is reported again):
        // its files, recording and state stay as they are.
        pShowDebugMsg(clr::OrangeRed, TAG_FIRST_CHECK,
                      QStringLiteral("仪表[") + FMeterControl.CommID +
                          QStringLiteral("]的初始检查已经执行,页面保持不变."));
        return;
    }
    FFirstCheck->SetCommID(FMeterControl.CommID);
    FFirstCheck->Start(fUTCToSynchronise());
}

void TFrameZOR8RunData::TimerForMeterInitTimer() {
    if (FFirstCheck) FFirstCheck->ElapseTimer();
}

void TFrameZOR8RunData::pHandlePushAppState(uint8_t /*AAppState*/) {
    // Acknowledgements of pushes that no check waits for (the setup dialog's, the exit push)
    // must not run the check's end again.
    if (FFirstCheck) FFirstCheck->TakePushAck();
}

void TFrameZOR8RunData::pHandleMeterUTCEvent(const TMeterUTCData& AData) {
    FMeterControl.ZOR8MeterCurrentState.MeterUTCBiasSeconds = AData.BiasSeconds;
    if (FFirstCheck) FFirstCheck->TakeUTC();
}

void TFrameZOR8RunData::pOnFirstCheckFinished() {
    FFirstCheckDone = true;
    if (FFirstCheck && FFirstCheck->Outcome() == TMeterFirstCheck::TOutcome::Append) pStartAppend();
}

// ---------------------------------------------------------------------------------------------
// Recording

void TFrameZOR8RunData::pMakeMeterFileHead(TZOR8CSVFileHead& AHead, const QString& AFileName,
                                           uint8_t AFileCreateTypeID) const {
    AHead = TZOR8CSVFileHead();
    const TMeterControl& mc = FMeterControl;
    SetCsvHeadText(AHead.CSVFileName, AFileName);
    AHead.FileState = FileState_REAL_DATA;
    AHead.FileCreateTypeID = AFileCreateTypeID;
    if (mc.MeterGPSData.IsValid == 1) {
        AHead.GPSDataIsValid = 1;
        AHead.LongitudeValue = mc.MeterGPSData.LongitudeValue;
        AHead.LatitudeValue = mc.MeterGPSData.LatitudeValue;
    }
    AHead.MeterModel = mc.MeterModel;
    SetCsvHeadText(AHead.MeterModelName, MeterModelToStr(mc.MeterModel));
    SetCsvHeadText(AHead.MeterIDName, MeterTextToString(mc.ZOR8MeterCurrentState.OrgName));
    SetCsvHeadText(AHead.FirmwareVersion,
                   QString::number(mc.ZOR8FactoryData.SoftVersion1) + QLatin1Char('.') +
                       QString::number(mc.ZOR8FactoryData.SoftVersion2) + QLatin1Char('.') +
                       QString::number(mc.ZOR8FactoryData.SoftVersion3));
    SetCsvHeadText(AHead.MeterSN, MeterTextToString(mc.MeterOriginalInfo.MeterSN));
    const uint8_t rateCode = mc.ZOR8MeterCurrentState.SampleRate.SampleRateCode;
    AHead.SampleRateChar = rateCode;
    SetCsvHeadText(AHead.SampleRateName,
                   rateCode == 0 ? QStringLiteral("UnknownRate") : SamplingIntervalToStr(rateCode));
    AHead.ChannelNumber = mc.MeterOriginalInfo.ChannelNumber;
    AHead.IsSupportAT = mc.ZOR8FactoryData.EM_SupportAT;
    AHead.TemperatureUnitClass = fTableUnitClass(sensortype::Temperature, UnitClass::DegC);
    AHead.ChannelDef = mc.ZOR8ArrayChannelRunConfigData;
    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        const TZOR8ChannelRunConfigData& def = AHead.ChannelDef[c];
        TZOR8ChannelLimitData& limit = AHead.ChannelLimitData[c];
        limit.DefIsValid = def.DefIsValid;
        limit.SensorTypeID = def.SensorTypeID;
        if (def.ChannelWorkMode <= 2) {
            limit.SourUnitClass = fGetDefaultUnitClassBySensorType(def.SensorTypeID);
            limit.DestUnitClass = fTableUnitClass(def.SensorTypeID, limit.SourUnitClass);
        }
    }
    pMakeChannelLimitData(AHead.ChannelDef, AHead.ChannelLimitData);
    AHead.BeginTime = TCommonFunc::Now();
    AHead.Rows();
    AHead.RecordLength = 0;
    AHead.FirstSampleIndex = 0;
    AHead.BeginSampleIndex = 0;
}

void TFrameZOR8RunData::pClearViews() {
    FrameZOR8RunDataLine1->pClearRunData();
    FrameZOR8RunDataDigit1->pClearRunData();
    FrameZOR8RunDataGrid1->pClearRunData();
}

void TFrameZOR8RunData::pShowBaseData() {
    FrameZOR8RunDataLine1->pShowBaseData();
    FrameZOR8RunDataDigit1->pShowBaseData();
}

void TFrameZOR8RunData::pShowFileBaseData(const TZOR8CSVFileHead& AHead) {
    FrameZOR8RunDataLine1->pShowFileBaseData(AHead);
    FrameZOR8RunDataDigit1->pShowFileBaseData(AHead);
    FrameZOR8RunDataGrid1->pShowFileBaseData(AHead);
}

TZOR8CSVFileHead& TFrameZOR8RunData::fOpenRecordingFile(const QString& AFileName,
                                                        uint8_t AFileCreateTypeID) {
    FrameZOR8RunDataLine1->pSetMeterControl();
    FrameZOR8RunDataDigit1->pSetMeterControl();
    FrameZOR8RunDataGrid1->pSetMeterControl();
    pClearViews();
    pShowBaseData();
    PanelFileBaseData->hide();
    const QString& name = AFileName;
    // A file of the same name from an earlier recording: its rows are on disk before the
    // new recording takes its place and its list entry.
    auto old = fFiles()->find(name);
    if (old != fFiles()->end() && fIsSavePending(old->second.FileState) &&
        !FRecordings->SkipOnAutoSave(name)) {
        QString path;
        if (fSaveFileAsAuto(name, old->second, &path))
            pShowDebugMsg(clr::Orange, TAG_NEW,
                          QStringLiteral("同名数据文件[") + name +
                              QStringLiteral("]开始新的采集前自动保存-->") + path);
    }
    // Another recording: the file of the last one under this name is not its own.
    FRecordings->ForgetSavedPath(name);
    FRecordings->ClearIncomplete(name);
    TZOR8CSVFileHead& head = (*fFiles())[name];
    pMakeMeterFileHead(head, name, AFileCreateTypeID);
    FCurrentMeterFileName = name;
    // The views read the recording's samples from its own store.
    FrameZOR8RunDataLine1->pAttachStore(head.csvData);
    FrameZOR8RunDataGrid1->pSetLiveFile(head);
    QTreeWidgetItem* item = fFindDataMapItem(name);
    if (item)
        pSetItemImageIndex(item, FileState_REAL_DATA);
    else
        pAddMapZOR8CSVFile(name, FileState_REAL_DATA, item);
    if (item) {
        pSelectItemQuietly(item);
        if (FParentListViewDataMap->isVisible()) FParentListViewDataMap->setFocus();
    }
    PanelDataSource->setText(name);
    PanelRealDataNumber->setText(QStringLiteral("0"));
    return head;
}

void TFrameZOR8RunData::pNewRealData(const TMeterStartData& AData) {
    if (!fFiles()) return;
    const QString name = MeterTextToString(AData.FileName);
    if (fFiles()->count(FCurrentMeterFileName) != 0) {
        // The same start reported twice (acknowledgement and push) is ignored.
        if (name == FCurrentMeterFileName) return;
        // Another recording starts while one is current: its stop was missed. The current
        // file is ended first so that the new samples never land in it.
        pShowDebugMsg(clr::Maroon, TAG_NEW,
                      QStringLiteral("数据文件[") + FCurrentMeterFileName +
                          QStringLiteral("]没有收到停止采集,开始新文件[") + name +
                          QStringLiteral("]前先结束它."));
        pStopCurrentFile(0, gSystemRunData.IsAutoSave);
    }
    TZOR8MeterCurrentState& st = FMeterControl.ZOR8MeterCurrentState;
    st.MeterRunState = METER_RUN_STATE_ACQUIRING;
    st.MeterSubState = AData.MeterSubState;
    if (AData.MeterSubState == METER_SUB_STATE_NORMAL) {
        const TZOR8CSVFileHead& head = fOpenRecordingFile(name, AData.FileCreateTypeID);
        if (head.GPSDataIsValid != 1) {
            if (TCommHandle* handle = fCommHandle())
                handle->pCommonGetCmd(FMeterControl.CommID, CMD_CHAR_GPS_DATA,
                                      QStringLiteral("请求仪表的GPS数据"));
            BtnGPS->hide();
        } else {
            BtnGPS->show();
        }
    } else {
        pShowDebugMsg(clr::Maroon, TAG_NEW,
                      QStringLiteral("开始采集时仪表不在正常采集速度中,不显示采集文件."));
        BtnGPS->hide();
    }
    pShowDebugMsg(clr::Blue, TAG_NEW,
                  QStringLiteral("数据文件[") + name + QStringLiteral("]-->开始采集."));
    st.MeterRunState = METER_RUN_STATE_ACQUIRING;
    FAcquisionHandleMode = 1;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pSetShowData(const TZOR8SendRealData& AData, const TZOR8CSVFileHead& AHead,
                                     TZOR8RealDataGroupForShow& AShow,
                                     TZOR8csvRunData& ARow) const {
    const TZOR8GroupValues values = fDecodeZOR8Group(AData.GroupData);
    const int64_t csvTime = UnixTimeToCsvTime(values.TimeStamp);
    char buf[32];
    const int n = FormatCsvTime(csvTime, buf);
    AShow.SampleIndex = values.SampleIndex;
    AShow.LongTimeStr = QString::fromLatin1(buf, n);
    // The date and the time on two lines, for the chart's axis labels.
    const int dateLen = n > 9 ? n - 9 : n;
    AShow.LineTimeStr = QString::fromLatin1(buf, dateLen) + QLatin1String("\r\n") +
                        QString::fromLatin1(buf + dateLen + 1, n > 9 ? 8 : 0);
    AShow.ATIsValid = false;
    AShow.ATUnitClass = 0;
    AShow.ATValueStr.clear();
    ARow = TZOR8csvRunData();
    ARow.SampleIndex = values.SampleIndex;
    ARow.AcquisitionTime = csvTime;
    ARow.ATValue = 0.0f;
    for (TZOR8RealDataForShow& show : AShow.ShowData) {
        show.IsValid = false;
        show.fConvertValue = 0.0f;
        show.OverflowTag = 0;
        show.SensorUnitID = 0;
    }

    if (values.HasAT) {
        if (std::isnan(values.ATValue)) {
            AShow.ATValueStr = QStringLiteral("Over");
        } else {
            const uint8_t atClass = fTableUnitClass(sensortype::Temperature, UnitClass::DegC);
            float converted = values.ATValue;
            fConvertUnitValue(UnitClass::DegC, atClass, converted, values.ATValue);
            AShow.ATIsValid = true;
            ARow.ATValue = converted;
            AShow.ATValueStr = fFormatSingle(converted, 0, 3);
            AShow.ATUnitClass = atClass;
        }
    }

    for (size_t c = 0; c < ZOR8_CHANNEL_NUM; ++c) {
        if (!values.HasChannel[c]) continue;
        TZOR8RealDataForShow& show = AShow.ShowData[c];
        TZOR8RealData& cell = ARow.ZOR8RealData[c];
        const uint8_t type = FMeterControl.ZOR8ArrayChannelRunConfigData[c].SensorTypeID;
        // Types 1..3 as the meter's table gives them; a thermal resistor (4) is a temperature
        // like a thermocouple. Any other type has no unit: the channel shows as without sensor.
        if (type < sensortype::Unknown || type > sensortype::ThermalResistor) {
            show.IsValid = false;
            show.SensorStrValue = QStringLiteral("-");
            show.shortUnitName.clear();
            show.FlagStrValue.clear();
            cell.IsValid = 0;
            continue;
        }
        show.IsValid = true;
        cell.IsValid = 1;
        const uint8_t source = fGetDefaultUnitClassBySensorType(type);
        const uint8_t dest = fTableUnitClass(type, source);
        float converted = values.ChannelValue[c];
        fConvertUnitValue(source, dest, converted, values.ChannelValue[c]);
        cell.Value = converted;
        uint16_t overflow = 0;
        uint16_t unitType = 0;
        const bool noNumber = fFormatChannelValue(
            dest, AHead.ChannelLimitData[c], show.SensorStrValue, overflow, unitType, converted);
        show.fConvertValue = converted;
        show.OverflowTag = overflow;
        show.FlagStrValue = fGetOverFlowName(overflow);
        if (!noNumber) {
            QString unitName;
            if (!fGetUnitNameByTypeID(unitType, unitName, show.shortUnitName))
                show.shortUnitName.clear();
            show.SensorUnitID = unitType;
        } else {
            show.shortUnitName.clear();
            show.SensorStrValue = QStringLiteral("-");
            show.SensorUnitID = 0;
        }
    }
}

void TFrameZOR8RunData::pHandleZOR8RealData(const TZOR8SendRealData& AData) {
    auto it = fFiles() && !FCurrentMeterFileName.isEmpty() ? fFiles()->find(FCurrentMeterFileName)
                                                           : TZOR8CSVFileHeadList::iterator();
    if (fFiles() && !FCurrentMeterFileName.isEmpty() && it != fFiles()->end()) {
        TZOR8CSVFileHead& head = it->second;
        pSetShowData(AData, head, FLiveShow, FLiveRow);
        // The row is stored first: the grid and the curves read it from the file's store.
        TZOR8csvRunDataMap& rows = head.Rows();
        rows.AddOrSetValue(FLiveRow);
        FrameZOR8RunDataLine1->pHandleZOR8RealData(AData, FLiveShow);
        FrameZOR8RunDataDigit1->pHandleZOR8RealData(AData, FLiveShow);
        FrameZOR8RunDataGrid1->pHandleZOR8RealData(AData, FLiveShow);
        head.EndSampleIndex = FLiveRow.SampleIndex;
        if (FAcquisionHandleMode == 2) {
            head.RecordLength += 1;
        } else {
            head.RecordLength = rows.Count();
            // One line per sample only where the debug pane is meant to be read.
            if (gSystemRunData.DebugLevel >= 2)
                pShowDebugMsg(clr::DarkOrange, TAG_REAL,
                              QStringLiteral("实时数据采样序号[") +
                                  QString::number(FLiveRow.SampleIndex) + QStringLiteral("]."));
        }
        PanelRealDataNumber->setText(QString::number(rows.Count()));
    } else {
        pShowDebugMsg(clr::Blue, TAG_REAL,
                      QStringLiteral("采集值处理时依据当前文件名称[") + FCurrentMeterFileName +
                          QStringLiteral("]没有找到数据!"));
    }
    TZOR8MeterCurrentState& st = FMeterControl.ZOR8MeterCurrentState;
    if (st.MeterRunState != METER_RUN_STATE_ACQUIRING) {
        st.MeterRunState = METER_RUN_STATE_ACQUIRING;
        pRaiseRunStateRequest();
    }
}

bool TFrameZOR8RunData::fSaveFileAsAuto(const QString& AName, TZOR8CSVFileHead& AHead,
                                        QString* APath) {
    // The list entry follows the state through FileStateChanged.
    return FRecordings && FRecordings->SaveAuto(AName, AHead, APath);
}

void TFrameZOR8RunData::pStopCurrentFile(uint8_t AFileEndTypeID, bool AAutoSave) {
    const QString name = FCurrentMeterFileName;
    TZOR8CSVFileHead& head = fFiles()->at(name);
    head.FileState = FileState_NO_SAVE;
    head.EndTime = TCommonFunc::Now();
    head.FileEndTypeID = AFileEndTypeID;
    // Stopped while the append still waited for the meter's groups: the file is cut short.
    if (FAcquisionHandleMode == 2 && fIsAppendReadPending()) pMarkAppendIncomplete();
    QTreeWidgetItem* item = fFindDataMapItem(name);
    bool saved = false;
    if (AAutoSave && !FRecordings->SkipOnAutoSave(name)) {
        // The map key names the entry even when the head's text was cut to its field.
        saved = fSaveFileAsAuto(name, head);
        if (saved) {
            if (item) pSetItemImageIndex(item, FileState_SAVED);
            pShowDebugMsg(clr::Orange, TAG_STOP,
                          QStringLiteral("选择自动保存模式时数据文件[") + name +
                              QStringLiteral("]-->自动保存."));
        }
    }
    if (!saved && item) pSetItemImageIndex(item, FileState_NO_SAVE);
    pShowDebugMsg(clr::Maroon, TAG_STOP,
                  QStringLiteral("数据文件[") + name + QStringLiteral("]-->停止采集."));
    FSelectedFileName = name;
    FCurrentMeterFileName.clear();
    pStopAppendRead();
    FAcquisionHandleMode = 0;
    FMeterControl.ZOR8MeterCurrentState.MeterRunState = METER_RUN_STATE_READY;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pStopRealData(const TMeterStopData& AData) {
    if (!fFiles() || fFiles()->count(FCurrentMeterFileName) == 0) {
        pShowDebugMsg(clr::Red, TAG_STOP,
                      QStringLiteral("根据文件名称[") + FCurrentMeterFileName +
                          QStringLiteral("]没有找到数据."));
        return;
    }
    pStopCurrentFile(AData.FileEndTypeID, gSystemRunData.IsAutoSave);
}

void TFrameZOR8RunData::pHandleMeterPushState(const TZOR8MeterCurrentState& AData) {
    TZOR8MeterCurrentState& st = FMeterControl.ZOR8MeterCurrentState;
    if (AData.MeterRunMode != st.MeterRunMode)
        st.MeterRunMode = AData.MeterRunMode;
    else if (AData.MeterRunState != st.MeterRunState)
        st.MeterRunState = AData.MeterRunState;
    else
        return;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pHandleMeterGPSDataEvent(const TMeterGPSData& AData) {
    FMeterControl.MeterGPSData = AData;
    if (!fFiles()) return;
    auto it = fFiles()->find(FCurrentMeterFileName);
    if (FCurrentMeterFileName.isEmpty() || it == fFiles()->end()) return;
    TZOR8CSVFileHead& head = it->second;
    head.GPSDataIsValid = AData.IsValid == 1 ? 1 : 0;
    head.LongitudeValue = AData.LongitudeValue;
    head.LatitudeValue = AData.LatitudeValue;
    pShowDebugMsg(clr::Ivory, TAG_GPS,
                  QStringLiteral("采集过程中收到GPS数据: 经度(") +
                      QString::number(AData.LongitudeValue) + QStringLiteral(")纬度(") +
                      QString::number(AData.LatitudeValue) + QStringLiteral(")"));
    BtnGPS->setVisible(head.GPSDataIsValid == 1);
}

// ---------------------------------------------------------------------------------------------
// Configuration changes

void TFrameZOR8RunData::pHandleZOR8ArrayChannelRunConfigData(
    const TZOR8ArrayChannelRunConfigData& AData) {
    FMeterControl.ZOR8ArrayChannelRunConfigData = AData;
    FrameZOR8RunDataLine1->pSetMeterControl();
    FrameZOR8RunDataDigit1->pSetMeterControl();
    FrameZOR8RunDataGrid1->pSetMeterControl();
}

void TFrameZOR8RunData::pHandleZOR8ArraySensorTempletData(
    const TZOR8ArraySensorTempletSumData& AData) {
    FMeterControl.ZOR8ArraySensorTempletData = AData;
}

void TFrameZOR8RunData::pHandleMeterIDData(const QString& AOrgName) {
    char name[sizeof(FMeterControl.ZOR8MeterCurrentState.OrgName)]{};
    StringToMeterText(AOrgName, name, sizeof(name) - 1);
    char* org = FMeterControl.ZOR8MeterCurrentState.OrgName;
    if (std::memcmp(org, name, sizeof(name)) != 0) std::memcpy(org, name, sizeof(name));
}

void TFrameZOR8RunData::pHandleSampleRateData(const TZOR8SampleRate& AData) {
    TZOR8SampleRate& rate = FMeterControl.ZOR8MeterCurrentState.SampleRate;
    if (rate.SampleRateCode != AData.SampleRateCode) rate = AData;
}

void TFrameZOR8RunData::pHandleSensorTypeSumData(const TSensorTypeSumData& AData) {
    FMeterControl.SensorTypeSumData = AData;
    FrameZOR8RunDataLine1->pModifySensorTypeSunData();
    FrameZOR8RunDataDigit1->pModifySensorTypeSunData();
    FrameZOR8RunDataGrid1->pModifySensorTypeSunData();
}

void TFrameZOR8RunData::pHandleExtFuncConfigData(const TExtFuncConfigData& AData) {
    FMeterControl.ExtFuncConfigData = AData;
}

void TFrameZOR8RunData::pHandleMeterDisplayConfigData(const TMeterDisplayConfigData& AData) {
    FMeterControl.MeterDisplayConfigData = AData;
}

void TFrameZOR8RunData::pHandleSensorCalParamModifyEvent(const TSensorCalParamSum& AData) {
    FMeterControl.SensorCalParamSum = AData;
}

// ---------------------------------------------------------------------------------------------
// Data map list

int TFrameZOR8RunData::fItemImageIndex(const QTreeWidgetItem* AItem) {
    return AItem ? AItem->data(0, DATA_MAP_IMAGE_ROLE).toInt() : -1;
}

void TFrameZOR8RunData::pSetItemImageIndex(QTreeWidgetItem* AItem, int AImageIndex) {
    if (!AItem) return;
    AItem->setData(0, DATA_MAP_IMAGE_ROLE, AImageIndex);
    AItem->setIcon(0, fDataMapStateIcon(AImageIndex));
}

QTreeWidgetItem* TFrameZOR8RunData::fFindDataMapItem(const QString& AFileName) const {
    if (!FParentListViewDataMap) return nullptr;
    for (int i = 0; i < FParentListViewDataMap->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FParentListViewDataMap->topLevelItem(i);
        if (item->text(0) == AFileName) return item;
    }
    return nullptr;
}

QTreeWidgetItem* TFrameZOR8RunData::fSelectedDataMapItem() const {
    if (!FParentListViewDataMap) return nullptr;
    const QList<QTreeWidgetItem*> items = FParentListViewDataMap->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

void TFrameZOR8RunData::pSelectItemQuietly(QTreeWidgetItem* AItem) {
    if (!FParentListViewDataMap) return;
    const QSignalBlocker block(FParentListViewDataMap);
    FParentListViewDataMap->clearSelection();
    if (AItem) {
        FParentListViewDataMap->setCurrentItem(AItem);
        AItem->setSelected(true);
    }
}

void TFrameZOR8RunData::pAddMapZOR8CSVFile(const QString& AFileName, int AFileState,
                                           QTreeWidgetItem*& AItem) {
    AItem = nullptr;
    if (!FParentListViewDataMap) return;
    AItem = new QTreeWidgetItem(FParentListViewDataMap);
    AItem->setText(0, AFileName);
    AItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    pSetItemImageIndex(AItem, AFileState);
}

void TFrameZOR8RunData::pModifyMapZOR8CSVFileState(const QString& AFileName, int AFileState) {
    QTreeWidgetItem* item = fFindDataMapItem(AFileName);
    if (!item) return;
    const int old = fItemImageIndex(item);
    pSetItemImageIndex(item, AFileState);
    pShowDebugMsg(clr::Orange, TAG_FILE,
                  QStringLiteral("修改文件[") + AFileName + QStringLiteral("]的状态(") +
                      FileStateToStr(old) + QStringLiteral(")--> (") + FileStateToStr(AFileState) +
                      QStringLiteral(")"));
}

void TFrameZOR8RunData::DataMapSelectItem() {
    if (QTreeWidgetItem* item = fSelectedDataMapItem()) pSelectDataMapFile(item->text(0));
}

void TFrameZOR8RunData::pSelectDataMapFile(const QString& AFileName) {
    if (FMeterControl.ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_ACQUIRING &&
        FMeterControl.CommType != cCsvPageCommType) {
        pShowDebugMsg(clr::Maroon, TAG_SELECT, QStringLiteral("在采集状态时禁止选择列表内容."));
        // The list keeps pointing at what the views show.
        pSelectItemQuietly(fFindDataMapItem(FCurrentMeterFileName));
        return;
    }
    QTreeWidgetItem* item = fFindDataMapItem(AFileName);
    const int image = fItemImageIndex(item);
    if (image == FileState_NO_SAVE || image == FileState_UPLOAD) {
        pRaiseActionRequest(USLAction::ActionSave, true);
        pRaiseActionRequest(USLAction::ActionSaveAs, true);
    } else if (image == FileState_SAVED) {
        pRaiseActionRequest(USLAction::ActionSaveAs, true);
    }
    PanelFileBaseData->setVisible(image == FileState_CSV_File);
    if (!fFiles()) return;
    auto it = fFiles()->find(AFileName);
    if (it == fFiles()->end()) return;
    if (item && fSelectedDataMapItem() != item) pSelectItemQuietly(item);
    pShowZOR8CSVData(it->first, it->second);
    FSelectedFileName = AFileName;
    pShowDebugMsg(clr::Navy, TAG_SELECT,
                  QStringLiteral("ZOR8文件[") + AFileName + QStringLiteral("]已经处置."));
}

void TFrameZOR8RunData::pShowZOR8CSVData(const QString& AFileName, const TZOR8CSVFileHead& AHead) {
    const int rows = AHead.csvData ? AHead.csvData->Count() : 0;
    PanelDataSource->setText(AFileName);
    PanelRealDataNumber->setText(QString::number(rows));
    pFillFileData(AHead);
    FThisZOR8Data = AHead;
    PanelCSVMeter->setText(CsvHeadText(AHead.MeterModelName) + QLatin1Char('(') +
                           CsvHeadText(AHead.MeterIDName) + QLatin1Char(')'));
    PanelCSVStartMode->setText(
        fGetFileCreateTypeName(gSystemRunData.LanguageID, AHead.FileCreateTypeID));
    PanelCSVStopMode->setText(fGetFileEndTypeName(gSystemRunData.LanguageID, AHead.FileEndTypeID));
    BtnGPS->setVisible(AHead.GPSDataIsValid == 1);
}

void TFrameZOR8RunData::pSetProgress(int AValue, int AMaximum) {
    GaugeRealData->setMaximum(AMaximum);
    GaugeRealData->setValue(AValue);
    // Only the gauge is repainted: handling other events here could change the file on show.
    GaugeRealData->repaint();
}

void TFrameZOR8RunData::pFillFileData(const TZOR8CSVFileHead& AHead) {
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

void TFrameZOR8RunData::DataMapContextMenu(const QPoint& APos) {
    if (!FParentListViewDataMap || !FPopupMenu) return;
    if (!fSelectedDataMapItem()) return;
    FPopupMenu->popup(FParentListViewDataMap->viewport()->mapToGlobal(APos));
}

void TFrameZOR8RunData::pDeleteSelectedFile() {
    QTreeWidgetItem* item = fSelectedDataMapItem();
    if (!item || !fFiles()) return;
    const QString name = item->text(0);
    auto it = fFiles()->find(name);
    if (it == fFiles()->end()) return;
    if (it->second.FileState == FileState_REAL_DATA) {
        pShowMessage(QStringLiteral("请先停止采集然后再删除!"),
                     QStringLiteral("Please first stop."),
                     QStringLiteral("S'il vous plaît, arrêtez de collecte puis supprimer!"));
        return;
    }
    FRecordings->Remove(name);
    {
        const QSignalBlocker block(FParentListViewDataMap);
        delete item;
    }
    if (FSelectedFileName == name) FSelectedFileName.clear();
    pShowDebugMsg(clr::Navy, TAG_FILE,
                  QStringLiteral("ZOR8文件[") + name + QStringLiteral("]已经删除."));
    pClearViews();
    if (FMeterControl.MeterModel == METER_MODEL_ZOR8) {
        FrameZOR8RunDataLine1->pSetMeterControl();
        FrameZOR8RunDataDigit1->pSetMeterControl();
        FrameZOR8RunDataGrid1->pSetMeterControl();
    }
    pShowBaseData();
    PanelFileBaseData->hide();
    BtnGPS->hide();
}

// ---------------------------------------------------------------------------------------------
// File actions

void TFrameZOR8RunData::pOnActionSaveExecute() {
    if (fFiles()) {
        auto it = fFiles()->find(FSelectedFileName);
        if (!FSelectedFileName.isEmpty() && it != fFiles()->end()) {
            TZOR8CSVFileHead& head = it->second;
            if (head.FileState == FileState_REAL_DATA) {
                if (!pShowMessage(QStringLiteral("请先停止数据采集再保存!"),
                                  QStringLiteral("Stop run before file saved."),
                                  QStringLiteral("S'il vous plaît, arrêtez la collecte de données "
                                                 "et de conservation!")))
                    return;
            } else if (head.FileState == FileState_NO_SAVE || head.FileState == FileState_UPLOAD) {
                QString path;
                const QString n = FSelectedFileName;
                if (fSaveFileAsAuto(n, head, &path)) {
                    const bool shown =
                        fIsIncompleteFile(n)
                            ? pShowIncompleteSaved(n, path)
                            : pShowMessage(
                                  QStringLiteral("数据文件[") + n + QStringLiteral("]保存成功!"),
                                  QStringLiteral("Data file[") + n + QStringLiteral("] is saved."),
                                  QStringLiteral("Fichiers de données String [") + n +
                                      QStringLiteral("] enregistrées avec succès!"));
                    if (!shown) return;
                }
            }
        }
    }
    pRaiseActionRequest(USLAction::ActionSave, false);
}

void TFrameZOR8RunData::pOnActionSaveAsExecute() {
    QString path;
    {
        const TDialogScope scope(this);
        path = Prompter().SaveFile(this, QString(), fZOR8CSVDataDir(), CSV_FILTER);
        // The meter left while the dialog was up: its page and files are gone.
        if (!scope.fPageOpen()) return;
    }
    if (path.isEmpty() || !fFiles()) return;
    QString name;
    if (!FSelectedFileName.isEmpty() && fFiles()->count(FSelectedFileName))
        name = FSelectedFileName;
    else if (!FCurrentMeterFileName.isEmpty() && fFiles()->count(FCurrentMeterFileName))
        name = FCurrentMeterFileName;
    const QFileInfo info(path);
    QString base = info.completeBaseName();
    // Wherever the user puts a file cut short, its name says so.
    if (fIsIncompleteFile(name) && !base.endsWith(ZOR8_INCOMPLETE_SUFFIX))
        base += ZOR8_INCOMPLETE_SUFFIX;
    path = info.path() + QLatin1Char('/') + base + QStringLiteral(".csv");
    if (name.isEmpty()) {
        pShowDebugMsg(clr::Red, TAG_SAVE_AS,
                      QStringLiteral("无效的文件名称[") + FSelectedFileName +
                          QStringLiteral("]FCurrentMeterFileName or FSelectedFileName."));
    } else {
        const TZOR8CSVFileHead& head = fFiles()->at(name);
        if (head.FileState == FileState_REAL_DATA) {
            if (!pShowMessage(QStringLiteral("请先停止数据采集再保存!"),
                              QStringLiteral("Stop run before file saved."),
                              QStringLiteral("S'il vous plaît, arrêtez la collecte de données et "
                                             "de conservation!")))
                return;
        } else if (head.FileState != FileState_CSV_File) {
            // A copy: where the user saves it does not change the file's own state.
            TZOR8CSVFileHead copy = head;
            QString err;
            if (pSaveZOR8CSVFileAs(path, copy, err)) {
                if (!pShowMessage(
                        QStringLiteral("数据文件[") + path + QStringLiteral("]保存成功!"),
                        QStringLiteral("Data file[") + path + QStringLiteral("] is saved."),
                        QStringLiteral("Fichiers de données String [") + path +
                            QStringLiteral("] enregistrées avec succès!")))
                    return;
            } else {
                pShowDebugMsg(clr::Red, TAG_SAVE_AS, err);
            }
        }
    }
    pRaiseActionRequest(USLAction::ActionSaveAs, true);
}

void TFrameZOR8RunData::pOnActionSaveAllExecute() {
    if (!fFiles() || !FParentListViewDataMap) return;
    QStringList names;
    for (int i = 0; i < FParentListViewDataMap->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FParentListViewDataMap->topLevelItem(i);
        const int image = fItemImageIndex(item);
        if (image != FileState_NO_SAVE && image != FileState_UPLOAD) continue;
        auto it = fFiles()->find(item->text(0));
        if (it == fFiles()->end()) continue;
        if (fSaveFileAsAuto(it->first, it->second)) {
            pSetItemImageIndex(item, FileState_SAVED);
            names << it->first +
                         (fIsIncompleteFile(it->first) ? ZOR8_INCOMPLETE_SUFFIX : QString());
        }
    }
    if (names.isEmpty()) return;
    const QString joined = names.join(QLatin1Char(','));
    pShowMessage(QStringLiteral("数据文件[") + joined + QStringLiteral("]保存全部成功!"),
                 QStringLiteral("All Data file[") + joined + QStringLiteral("] is saved."),
                 QStringLiteral("Fichiers de données String [") + joined +
                     QStringLiteral("] de sauver tous les succès!"));
}

void TFrameZOR8RunData::pOnActionOpenExecute() {
    const TDialogScope scope(this);
    const QString path = Prompter().OpenFile(this, QString(), fZOR8CSVDataDir(), CSV_FILTER);
    if (!scope.fPageOpen() || path.isEmpty()) return;
    pShowDebugMsg(clr::Navy, TAG_FILE, QStringLiteral("文件路径: ") + path);
    pAddZOR8CSVFile(path);
}

bool TFrameZOR8RunData::pAddZOR8CSVFile(const QString& AFilePath) {
    if (!fFiles()) return false;
    const QString name = QFileInfo(AFilePath).completeBaseName();
    if (fFindDataMapItem(name) || fFiles()->count(name)) {
        pShowDebugMsg(clr::Navy, TAG_FILE,
                      QStringLiteral("ZOR8文件[") + name + QStringLiteral("]已经读入."));
        return false;
    }
    TZOR8CSVFileHead head;
    SetCsvHeadText(head.CSVFileName, name);
    head.FileState = FileState_CSV_File;
    head.Rows();
    if (!fReadFromZOR8CSVFile(AFilePath, head)) {
        pShowDebugMsg(clr::Red, TAG_FILE,
                      QStringLiteral("读取ZOR8文件[") + AFilePath + QStringLiteral("]失败."));
        return false;
    }
    (*fFiles())[name] = head;
    QTreeWidgetItem* item = nullptr;
    pAddMapZOR8CSVFile(name, FileState_CSV_File, item);
    return true;
}

QStringList TFrameZOR8RunData::fSaveUnsavedFiles() {
    if (!fFiles()) return QStringList();
    if (fFiles()->count(FCurrentMeterFileName)) {
        pShowDebugMsg(clr::Orange, TAG_FILE,
                      QStringLiteral("数据文件[") + FCurrentMeterFileName +
                          QStringLiteral("]在采集中,页面关闭前结束并保存."));
        pStopCurrentFile(0, false);
    }
    return FRecordings->SaveUnsaved();
}

bool TFrameZOR8RunData::fHasUnsavedFiles() const {
    return FRecordings && FRecordings->HasUnsaved();
}

void TFrameZOR8RunData::SetRecordings(TMeterRecordings* ARecordings) {
    if (FRecordings == ARecordings) return;
    if (FRecordings) {
        FRecordings->disconnect(this);
        FRecordings->SetOnShowDebugMsg(nullptr);
    }
    FRecordings = ARecordings;
    if (!ARecordings) return;
    QPointer<TFrameZOR8RunData> self(this);
    ARecordings->SetOnShowDebugMsg(
        [self](TColor AColor, const QString& ACode, const QString& AText) {
            if (self) self->pShowDebugMsg(AColor, ACode, AText);
        });
    connect(ARecordings, &TMeterRecordings::FileStateChanged, this,
            [this](const QString& AName, int AState) {
                if (QTreeWidgetItem* item = fFindDataMapItem(AName))
                    pSetItemImageIndex(item, AState);
            });
    connect(ARecordings, &TMeterRecordings::IncompleteChanged, this,
            &TFrameZOR8RunData::pShowIncompleteMark);
}

// ---------------------------------------------------------------------------------------------
// Sensor calibration panel

bool TFrameZOR8RunData::fTakeCalibrationChannels() {
    FSensorCalibrationData.ReferenceChIndex = cbbReferenceCh->currentIndex();
    FSensorCalibrationData.CalibrationChIndex = cbbCalibrationCh->currentIndex();
    FSensorCalibrationData.CalculatedChIndex = cbbCalculatedCh->currentIndex();
    const auto inRange = [](int c) { return c >= 0 && c < static_cast<int>(ZOR8_CHANNEL_NUM); };
    return inRange(FSensorCalibrationData.ReferenceChIndex) &&
           inRange(FSensorCalibrationData.CalibrationChIndex) &&
           inRange(FSensorCalibrationData.CalculatedChIndex);
}

bool TFrameZOR8RunData::fComputeSensorKs(bool AReport) {
    if (!FSensorCalibrationData.IsEnabled || !fTakeCalibrationChannels() || !fFiles()) return false;
    auto it = fFiles()->find(FSelectedFileName);
    const TZOR8CSVFileHead* head =
        FSelectedFileName.isEmpty() || it == fFiles()->end() ? nullptr : &it->second;
    if (!head || !head->csvData || head->csvData->Count() <= 10) {
        if (AReport) {
            const TDialogScope scope(this);
            Prompter().Information(this, QStringLiteral("提示"),
                                   QStringLiteral("多于10个数据才允许计算!"));
        }
        return false;
    }
    TSensorCalibrationData& cal = FSensorCalibrationData;
    const size_t ref = static_cast<size_t>(cal.ReferenceChIndex);
    const size_t calCh = static_cast<size_t>(cal.CalibrationChIndex);
    const float coefficient = head->ChannelDef[ref].SensorCoefficient;
    cal.SensorKs = 1.0f;
    // Only this file's rows count towards the mean.
    cal.CalculatedData.clear();
    for (const TZOR8csvRunData& row : *head->csvData) {
        const TZOR8RealData& r = row.ZOR8RealData[ref];
        const TZOR8RealData& c = row.ZOR8RealData[calCh];
        if (!r.IsValid || !c.IsValid || r.Value == 0.0f) continue;
        const float ks = c.Value * coefficient / r.Value;
        if (!std::isfinite(ks)) continue;
        TSensorCorrectionData& d = cal.CalculatedData[static_cast<int>(row.SampleIndex)];
        d.SampleIndex = row.SampleIndex;
        d.Ks = ks;
        d.TimeStr = CsvTimeToStr(row.AcquisitionTime);
    }
    if (!cal.CalculatedData.empty()) {
        double sum = 0.0;
        for (const auto& entry : cal.CalculatedData) sum += entry.second.Ks;
        cal.SensorKs = static_cast<float>(sum / static_cast<double>(cal.CalculatedData.size()));
    }
    EditCalibrationKs->setText(fFormatSingle(cal.SensorKs, 0, 4));
    return true;
}

void TFrameZOR8RunData::BtnCalibrationKsClick() {
    fComputeSensorKs(true);
}

void TFrameZOR8RunData::BtnShowCalculatedLineClick() {
    if (!FSensorCalibrationData.IsEnabled || !fTakeCalibrationChannels() || !fFiles()) return;
    auto it = fFiles()->find(FSelectedFileName);
    const TZOR8CSVFileHead* head =
        FSelectedFileName.isEmpty() || it == fFiles()->end() ? nullptr : &it->second;
    if (!head || !head->csvData || head->csvData->Count() <= 10) {
        const TDialogScope scope(this);
        Prompter().Information(this, QStringLiteral("提示"),
                               QStringLiteral("多于10个数据才允许计算!"));
        return;
    }
    bool ok = false;
    float ks = QLocale().toFloat(EditCalibrationKs->text().trimmed(), &ok);
    if (!ok) ks = EditCalibrationKs->text().trimmed().toFloat(&ok);
    // A Ks of zero would turn every corrected value into infinity.
    if (!ok || ks == 0.0f || !std::isfinite(ks)) ks = 1.0f;
    TSensorCalibrationData& cal = FSensorCalibrationData;
    const size_t calCh = static_cast<size_t>(cal.CalibrationChIndex);
    const float coefficient = head->ChannelDef[calCh].SensorCoefficient;
    for (const TZOR8csvRunData& row : *head->csvData) {
        const TZOR8RealData& c = row.ZOR8RealData[calCh];
        if (!c.IsValid) continue;
        TSensorCorrectionData& d = cal.CalculatedData[static_cast<int>(row.SampleIndex)];
        d.SampleIndex = row.SampleIndex;
        d.CorrectionValue = c.Value * coefficient / ks;
        if (d.TimeStr.isEmpty()) d.TimeStr = CsvTimeToStr(row.AcquisitionTime);
    }
    cal.nCount = head->csvData->Count();
    FrameZOR8RunDataLine1->pDrawCalibrationLine(cal.CalculatedChIndex, cal);
}

// ---------------------------------------------------------------------------------------------
// GPS

void TFrameZOR8RunData::BtnGPSClick() {
    const TZOR8CSVFileHead* head = &FThisZOR8Data;
    if (fFiles()) {
        auto it = fFiles()->find(FCurrentMeterFileName);
        if (!FCurrentMeterFileName.isEmpty() && it != fFiles()->end()) head = &it->second;
    }
    auto* form = new TFormGPS(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetLanguageID(gIniDef.LanguageID);
    form->SetOnShowDebugMsg([this](TColor AColor, const QString& ACode, const QString& AText) {
        pShowDebugMsg(AColor, ACode, AText);
    });
    form->pShowGPSData(head->GPSDataIsValid == 1, head->LongitudeValue, head->LatitudeValue);
    const TDialogScope scope(this);
    Prompter().ExecModal(form);
}
