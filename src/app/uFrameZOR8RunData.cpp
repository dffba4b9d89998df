#include "uFrameZOR8RunData.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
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
#include "uLiveRecording.h"
#include "uMeterText.h"
#include "uPageLife.h"
#include "uPrompter.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uSensorKsPanel.h"
#include "uSetupRules.h"
#include "uZOR8CsvFile.h"

namespace {

// CommID and communication type of the page that shows opened CSV files.
const QString cCsvPageCommID = QStringLiteral("CsvFile");
constexpr uint8_t cCsvPageCommType = 10;

const QString TAG_FIRST_CHECK = QStringLiteral("ZOR8RunData.pFirstCheck");
const QString TAG_UTC = QStringLiteral("ZOR8RunData.fCheckUTCAndSynchronous");
const QString TAG_NEW = QStringLiteral("ZOR8RunData.pNewRealData");
const QString TAG_STOP = QStringLiteral("ZOR8RunData.pStopRealData");
const QString TAG_FILE = QStringLiteral("ZOR8RunData.DataMap");

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TFrameZOR8RunData::TFrameZOR8RunData(QWidget* AParent) : TFrameZOR8RunDataFiles(AParent) {
    setObjectName(QStringLiteral("FrameZOR8RunData"));
    // The views read the page's one record; they are children of the frame and never outlive it.
    const TMeterRecordRead record = [this]() -> const TMeterControl& { return MeterControl(); };
    FrameZOR8RunDataLine1->SetMeterRecord(record);
    FrameZOR8RunDataDigit1->SetMeterRecord(record);
    FrameZOR8RunDataGrid1->SetMeterRecord(record);
    FOwnFirstCheck = new TMeterFirstCheck(this);
    FOwnRecordings = new TMeterRecordings(this);
    FOwnAppendChain = new TRecordingAppendChain(this);
    SetFirstCheck(FOwnFirstCheck);
    SetRecordings(FOwnRecordings);
    SetAppendChain(FOwnAppendChain);
}

TFrameZOR8RunData::~TFrameZOR8RunData() {
    // A session that outlives the page keeps its recordings and exchanges, stopped and freed.
    pListen(nullptr);
    // What the files part hears may ask this part, which goes first.
    SetParentListViewDataMap(nullptr);
    SetNDelete(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Small helpers

bool TFrameZOR8RunData::fIsZOR8Meter() const {
    return MeterControl().MeterModel == METER_MODEL_ZOR8 && MeterControl().CommID != cCsvPageCommID;
}

void TFrameZOR8RunData::pRaiseActionRequest(int AActionID, bool AEnabled) const {
    if (FUSLActionRequest) FUSLActionRequest(MeterControl().CommID, AActionID, AEnabled);
}

bool TFrameZOR8RunData::fRefusesSelection() const {
    return MeterControl().ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_ACQUIRING &&
           MeterControl().CommType != cCsvPageCommType;
}

void TFrameZOR8RunData::pShowMeterInViews() {
    if (MeterControl().MeterModel == METER_MODEL_ZOR8) {
        FrameZOR8RunDataLine1->pSetMeterControl();
        FrameZOR8RunDataDigit1->pSetMeterControl();
        FrameZOR8RunDataGrid1->pSetMeterControl();
    }
}

void TFrameZOR8RunData::pRaiseRunStateRequest() const {
    if (!FUSLMeterRunStateRequest) return;
    const TZOR8MeterCurrentState& st = MeterControl().ZOR8MeterCurrentState;
    FUSLMeterRunStateRequest(MeterControl().CommID, st.MeterRunMode, st.MeterRunState,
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

// ---------------------------------------------------------------------------------------------
// Set-up

void TFrameZOR8RunData::SetOnShowDebugMsg(TShowMsgEvent AEvent) {
    FOnShowDebugMsg = std::move(AEvent);
    const auto relay = [this](TColor AColor, const QString& ACode, const QString& AText) {
        pShowDebugMsg(AColor, ACode, AText);
    };
    pSetViewsDebugMsg(relay);
}

void TFrameZOR8RunData::pInit() {
    // A page that already works for its meter keeps its files, its recording and its check.
    if (FIsInited) return;
    pcRunData->setCurrentWidget(TabSheetLine);
    PanelProcessBar->hide();
    PanelFileBaseData->hide();
    FSelectedFileName.clear();
    if (FRecordings) FRecordings->Live().Forget();
    FAcquisionHandleMode = 0;
    if (FFirstCheck) FFirstCheck->Stop();
    FFirstCheckDone = false;
    PanelSensorCalibration->pInit(!gIniDef.IsClient && gIniDef.IsSensorCalibration);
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
        fCommHandle()->pCommonSetCmd(MeterControl().CommID, PUSH_APP_STATE,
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
    FDataMap.pClear();
    if (FRecordings) FRecordings->ForgetFileWork();
    FSelectedFileName.clear();
    FAcquisionHandleMode = 0;
}

void TFrameZOR8RunData::pReleaseFiles() {
    pStopFileWork();
    if (FRecordings) FRecordings->Release();
    FThisZOR8Data = TZOR8CSVFileHead();
    PanelSensorCalibration->pClearCalculated();
    PanelProcessBar->hide();
    BtnGPS->hide();
}

void TFrameZOR8RunData::pEnterFrame() {
    if (fIsZOR8Meter()) {
        pUpdateActionState();
        pRaiseRunStateRequest();
    } else if (MeterControl().CommType == cCsvPageCommType) {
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
    // A page without a listed record keeps the run state of the recording it runs against a
    // record that may have been read before the start (the session keeps the listed one's).
    // Identity, factory data and run mode are the new record's.
    const bool recording = !otherMeter && fIsRecording() && !fListedRecord();
    const TZOR8MeterCurrentState keep = FMeterControl.ZOR8MeterCurrentState;
    FMeterControl = AMeterControl;
    if (recording) {
        FMeterControl.ZOR8MeterCurrentState.MeterRunState = keep.MeterRunState;
        FMeterControl.ZOR8MeterCurrentState.MeterSubState = keep.MeterSubState;
    }
    if (MeterControl().MeterModel == METER_MODEL_ZOR8) {
        FrameZOR8RunDataLine1->pSetMeterControl();
        FrameZOR8RunDataDigit1->pSetMeterControl();
        FrameZOR8RunDataGrid1->pSetMeterControl();
        PanelSensorCalibration->fComputeSensorKs(false);
    }
}

void TFrameZOR8RunData::pReplaceForm() {
    const TComponentTitleName& t = gComponentTitleName;
    if (FDataMap.List()) {
        FDataMap.List()->setHeaderLabels({t.lvDataMap});
        FDataMap.List()->setAccessibleName(t.lvDataMap);
    }
    pReplaceViewCaptions();
}

void TFrameZOR8RunData::pResetChannelColor(const TChanelColorDef& AColor) {
    // Kept in the record too, as the views take their colours from it again at the next
    // recording or configuration change: a meter's entry has them from the service layer, the
    // page's own record takes them here.
    if (TMeterControl* own = fOwnRecord()) own->ChannelColor = AColor;
    FrameZOR8RunDataLine1->pSetChannelColor(AColor);
}

// ---------------------------------------------------------------------------------------------
// Action state

void TFrameZOR8RunData::pUpdateActionState() {
    if (!FUSLActionRequest) return;
    for (const TActionRequest& r : fMeterActionRequests(MeterControl().CommType == cCsvPageCommType,
                                                        MeterControl().ZOR8MeterCurrentState))
        pRaiseActionRequest(r.ActionID, r.Enabled);
}

// ---------------------------------------------------------------------------------------------
// First check of a newly added meter

QByteArray TFrameZOR8RunData::fUTCToSynchronise() {
    const int32_t meterBias = MeterControl().ZOR8MeterCurrentState.MeterUTCBiasSeconds;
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
        return self ? self->MeterControl().ZOR8MeterCurrentState : TZOR8MeterCurrentState{};
    };
    ACheck->FTarget.LiveRecording = [self] {
        return self && self->fIsRecording() ? self->CurrentMeterFileName() : QString();
    };
    ACheck->SetSendFunc(fChainSender());
    connect(ACheck, &TRequestChain::Line, this, [this](uint32_t AColor, const QString& AText) {
        if (!AText.isEmpty()) pShowDebugMsg(static_cast<TColor>(AColor), TAG_FIRST_CHECK, AText);
    });
    connect(ACheck, &TRequestChain::Finished, this, [this] { pOnFirstCheckFinished(); });
}

void TFrameZOR8RunData::pFirstCheck() {
    if (MeterControl().CommType == cCsvPageCommType || !FFirstCheck) return;
    if (FFirstCheck->Step() != 0 || FFirstCheckDone) {
        // A meter whose page is already up (the end of its initial reads is reported again):
        // its files, recording and state stay as they are.
        pShowDebugMsg(clr::OrangeRed, TAG_FIRST_CHECK,
                      QStringLiteral("仪表[") + MeterControl().CommID +
                          QStringLiteral("]的初始检查已经执行,页面保持不变."));
        return;
    }
    FFirstCheck->SetCommID(MeterControl().CommID);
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
    if (TMeterControl* own = fOwnRecord())
        own->ZOR8MeterCurrentState.MeterUTCBiasSeconds = AData.BiasSeconds;
    if (FFirstCheck) FFirstCheck->TakeUTC();
}

void TFrameZOR8RunData::pOnFirstCheckFinished() {
    FFirstCheckDone = true;
    if (FFirstCheck && FFirstCheck->Outcome() == TMeterFirstCheck::TOutcome::Append) pStartAppend();
}

// ---------------------------------------------------------------------------------------------
// Recording

TZOR8CSVFileHead& TFrameZOR8RunData::fOpenRecordingFile(const QString& AFileName,
                                                        uint8_t AFileCreateTypeID) {
    FrameZOR8RunDataLine1->pSetMeterControl();
    FrameZOR8RunDataDigit1->pSetMeterControl();
    FrameZOR8RunDataGrid1->pSetMeterControl();
    pClearViews();
    pShowBaseData();
    PanelFileBaseData->hide();
    const QString& name = AFileName;
    TZOR8CSVFileHead& head = FRecordings->Live().Open(MeterControl(), name, AFileCreateTypeID);
    // The views read the recording's samples from its own store.
    FrameZOR8RunDataLine1->pAttachStore(head.csvData);
    FrameZOR8RunDataGrid1->pSetLiveFile(head);
    QTreeWidgetItem* item = FDataMap.fFind(name);
    if (item)
        TDataMapList::pSetImageIndex(item, FileState_REAL_DATA);
    else
        pAddMapZOR8CSVFile(name, FileState_REAL_DATA, item);
    if (item) {
        FDataMap.pSelectQuietly(item);
        if (FDataMap.List()->isVisible()) FDataMap.List()->setFocus();
    }
    PanelDataSource->setText(name);
    PanelRealDataNumber->setText(QStringLiteral("0"));
    return head;
}

void TFrameZOR8RunData::pNewRealData(const TMeterStartData& AData) {
    if (!fFiles()) return;
    const QString name = MeterTextToString(AData.FileName);
    if (fIsRecording()) {
        // The same start reported twice (acknowledgement and push) is ignored.
        if (name == CurrentMeterFileName()) return;
        // Another recording starts while one is current: its stop was missed. The current
        // file is ended first so that the new samples never land in it.
        pShowDebugMsg(clr::Maroon, TAG_NEW,
                      QStringLiteral("数据文件[") + CurrentMeterFileName() +
                          QStringLiteral("]没有收到停止采集,开始新文件[") + name +
                          QStringLiteral("]前先结束它."));
        pStopCurrentFile(0, gSystemRunData.IsAutoSave);
    }
    // The session's record says so already.
    if (TMeterControl* own = fOwnRecord()) {
        own->ZOR8MeterCurrentState.MeterRunState = METER_RUN_STATE_ACQUIRING;
        own->ZOR8MeterCurrentState.MeterSubState = AData.MeterSubState;
    }
    if (AData.MeterSubState == METER_SUB_STATE_NORMAL) {
        const TZOR8CSVFileHead& head = fOpenRecordingFile(name, AData.FileCreateTypeID);
        if (head.GPSDataIsValid != 1) {
            if (TCommHandle* handle = fCommHandle())
                handle->pCommonGetCmd(MeterControl().CommID, CMD_CHAR_GPS_DATA,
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
    FAcquisionHandleMode = 1;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pSetShowData(const TZOR8SendRealData& AData, const TZOR8CSVFileHead& AHead,
                                     TZOR8RealDataGroupForShow& AShow,
                                     TZOR8csvRunData& ARow) const {
    TLiveRecording::SetShowData(MeterControl(), AData, AHead, AShow, ARow);
}

void TFrameZOR8RunData::pHandleZOR8RealData(const TZOR8SendRealData& AData) {
    TLiveRecording* live = FRecordings ? &FRecordings->Live() : nullptr;
    if (live && live->TakeSample(MeterControl(), AData, FAcquisionHandleMode == 2)) {
        const TZOR8RealDataGroupForShow& show = live->Show();
        FrameZOR8RunDataLine1->pHandleZOR8RealData(AData, show);
        FrameZOR8RunDataDigit1->pHandleZOR8RealData(AData, show);
        FrameZOR8RunDataGrid1->pHandleZOR8RealData(AData, show);
        PanelRealDataNumber->setText(QString::number(live->File()->Rows().Count()));
    }
    // The session moves its record to acquiring itself and says so.
    TMeterControl* own = fOwnRecord();
    if (own && own->ZOR8MeterCurrentState.MeterRunState != METER_RUN_STATE_ACQUIRING) {
        own->ZOR8MeterCurrentState.MeterRunState = METER_RUN_STATE_ACQUIRING;
        pRaiseRunStateRequest();
    }
}

void TFrameZOR8RunData::pStopCurrentFile(uint8_t AFileEndTypeID, bool AAutoSave) {
    const QString name = CurrentMeterFileName();
    // Stopped while the append still waited for the meter's groups: the file is cut short.
    if (FAcquisionHandleMode == 2 && fIsAppendReadPending()) pMarkAppendIncomplete();
    // The list entry follows the file's state through FileStateChanged.
    FRecordings->Live().Stop(AFileEndTypeID, AAutoSave);
    FSelectedFileName = name;
    pStopAppendRead();
    FAcquisionHandleMode = 0;
    // The session's record follows the meter's stop, not the page's.
    if (TMeterControl* own = fOwnRecord())
        own->ZOR8MeterCurrentState.MeterRunState = METER_RUN_STATE_READY;
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pStopRealData(const TMeterStopData& AData) {
    if (!fIsRecording()) {
        pShowDebugMsg(clr::Red, TAG_STOP,
                      QStringLiteral("根据文件名称[") + CurrentMeterFileName() +
                          QStringLiteral("]没有找到数据."));
        return;
    }
    pStopCurrentFile(AData.FileEndTypeID, gSystemRunData.IsAutoSave);
}

void TFrameZOR8RunData::pHandleMeterPushState(const TZOR8MeterCurrentState& AData) {
    // The business logic stored the pushed state in the listed record before it came here.
    if (TMeterControl* own = fOwnRecord()) {
        TZOR8MeterCurrentState& st = own->ZOR8MeterCurrentState;
        if (AData.MeterRunMode != st.MeterRunMode)
            st.MeterRunMode = AData.MeterRunMode;
        else if (AData.MeterRunState != st.MeterRunState)
            st.MeterRunState = AData.MeterRunState;
        else
            return;
    }
    pRaiseRunStateRequest();
    pUpdateActionState();
}

void TFrameZOR8RunData::pHandleMeterGPSDataEvent(const TMeterGPSData& AData) {
    if (TMeterControl* own = fOwnRecord()) own->MeterGPSData = AData;
    if (!FRecordings || !FRecordings->Live().TakeGPS(AData)) return;
    BtnGPS->setVisible(FRecordings->Live().File()->GPSDataIsValid == 1);
}

// ---------------------------------------------------------------------------------------------
// Configuration changes

void TFrameZOR8RunData::pHandleZOR8ArrayChannelRunConfigData(
    const TZOR8ArrayChannelRunConfigData& AData) {
    if (TMeterControl* own = fOwnRecord()) own->ZOR8ArrayChannelRunConfigData = AData;
    FrameZOR8RunDataLine1->pSetMeterControl();
    FrameZOR8RunDataDigit1->pSetMeterControl();
    FrameZOR8RunDataGrid1->pSetMeterControl();
}

void TFrameZOR8RunData::pHandleZOR8ArraySensorTempletData(
    const TZOR8ArraySensorTempletSumData& AData) {
    if (TMeterControl* own = fOwnRecord()) own->ZOR8ArraySensorTempletData = AData;
}

void TFrameZOR8RunData::pHandleMeterIDData(const QString& AOrgName) {
    if (TMeterControl* own = fOwnRecord()) pSetOrgName(own->ZOR8MeterCurrentState, AOrgName);
}

void TFrameZOR8RunData::pHandleSampleRateData(const TZOR8SampleRate& AData) {
    TMeterControl* own = fOwnRecord();
    if (!own) return;
    TZOR8SampleRate& rate = own->ZOR8MeterCurrentState.SampleRate;
    if (rate.SampleRateCode != AData.SampleRateCode) rate = AData;
}

void TFrameZOR8RunData::pHandleSensorTypeSumData(const TSensorTypeSumData& AData) {
    if (TMeterControl* own = fOwnRecord()) own->SensorTypeSumData = AData;
    FrameZOR8RunDataLine1->pModifySensorTypeSunData();
    FrameZOR8RunDataDigit1->pModifySensorTypeSunData();
    FrameZOR8RunDataGrid1->pModifySensorTypeSunData();
}

void TFrameZOR8RunData::pHandleExtFuncConfigData(const TExtFuncConfigData& AData) {
    if (TMeterControl* own = fOwnRecord()) own->ExtFuncConfigData = AData;
}

void TFrameZOR8RunData::pHandleMeterBattaryLevelEvent(const TMeterBattaryLevel& AData) {
    if (TMeterControl* own = fOwnRecord()) own->MeterBattary = AData;
}

void TFrameZOR8RunData::pHandleMeterDisplayConfigData(const TMeterDisplayConfigData& AData) {
    if (TMeterControl* own = fOwnRecord()) own->MeterDisplayConfigData = AData;
}

void TFrameZOR8RunData::pHandleSensorCalParamModifyEvent(const TSensorCalParamSum& AData) {
    if (TMeterControl* own = fOwnRecord()) own->SensorCalParamSum = AData;
}

// ---------------------------------------------------------------------------------------------
// Data map list

// ---------------------------------------------------------------------------------------------
// File actions

QStringList TFrameZOR8RunData::fSaveUnsavedFiles() {
    if (!fFiles()) return QStringList();
    if (fIsRecording()) {
        pShowDebugMsg(clr::Orange, TAG_FILE,
                      QStringLiteral("数据文件[") + CurrentMeterFileName() +
                          QStringLiteral("]在采集中,页面关闭前结束并保存."));
        pStopCurrentFile(0, false);
    }
    return FRecordings->SaveUnsaved();
}

// ---------------------------------------------------------------------------------------------
// GPS
