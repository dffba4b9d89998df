#include "uFrameZOR8RunData.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "uAppDataDef.h"
#include "uMeterRecordings.h"
#include "uMeterSession.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uSensorKsPanel.h"

namespace {

// Communication type of the page that shows opened CSV files.
constexpr uint8_t cCsvPageCommType = 10;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

TFrameZOR8RunData::TFrameZOR8RunData(QWidget* AParent) : TFrameZOR8RunDataFiles(AParent) {
    setObjectName(QStringLiteral("FrameZOR8RunData"));
    // The views read the page's one record; they are children of the frame and never outlive it.
    FViews.SetMeterRecord([this]() -> const TMeterControl& { return MeterControl(); });
}

TFrameZOR8RunData::~TFrameZOR8RunData() {
    pForgetSession();
    // What the files part hears may ask this part, which goes first.
    SetRecordings(nullptr);
    SetParentListViewDataMap(nullptr);
    SetNDelete(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Small helpers

TMeterSession* TFrameZOR8RunData::Session() const {
    return FSession.data();
}

const TMeterControl* TFrameZOR8RunData::fListedRecord() const {
    return FSession ? FSession->fStored() : nullptr;
}

const TMeterControl& TFrameZOR8RunData::MeterControl() const {
    const TMeterControl* listed = fListedRecord();
    return listed ? *listed : FMeterControl;
}

int TFrameZOR8RunData::AcquisionHandleMode() const {
    return FSession ? FSession->AcquisionHandleMode() : 0;
}

TMeterRecordings* TFrameZOR8RunData::fOwnFiles() {
    if (!FOwnFiles) FOwnFiles = new TMeterRecordings(this);
    return FOwnFiles;
}

void TFrameZOR8RunData::pRaiseActionRequest(int AActionID, bool AEnabled) const {
    if (FUSLActionRequest) FUSLActionRequest(MeterControl().CommID, AActionID, AEnabled);
}

bool TFrameZOR8RunData::fRefusesSelection() const {
    return MeterControl().ZOR8MeterCurrentState.MeterRunState == METER_RUN_STATE_ACQUIRING &&
           MeterControl().CommType != cCsvPageCommType;
}

void TFrameZOR8RunData::pShowMeterInViews() {
    if (MeterControl().MeterModel == METER_MODEL_ZOR8) FViews.pSetMeterControl();
}

void TFrameZOR8RunData::pRaiseRunStateRequest() const {
    if (!FUSLMeterRunStateRequest) return;
    const TZOR8MeterCurrentState& st = MeterControl().ZOR8MeterCurrentState;
    FUSLMeterRunStateRequest(MeterControl().CommID, st.MeterRunMode, st.MeterRunState,
                             st.MeterSubState);
}

void TFrameZOR8RunData::pUpdateActionState() {
    if (!FUSLActionRequest) return;
    for (const TActionRequest& r : fMeterActionRequests(MeterControl().CommType == cCsvPageCommType,
                                                        MeterControl().ZOR8MeterCurrentState))
        pRaiseActionRequest(r.ActionID, r.Enabled);
}

// ---------------------------------------------------------------------------------------------
// Set-up

void TFrameZOR8RunData::SetOnShowDebugMsg(TShowMsgEvent AEvent) {
    FOnShowDebugMsg = std::move(AEvent);
    const auto relay = [this](TColor AColor, const QString& ACode, const QString& AText) {
        pShowDebugMsg(AColor, ACode, AText);
    };
    FDisplay->SetOnShowDebugMsg(relay);
    if (FOwnFiles) FOwnFiles->SetOnShowDebugMsg(relay);
}

void TFrameZOR8RunData::pInit() {
    // A page that already works for its meter keeps its files, its recording and its check.
    if (FIsInited) return;
    FSelectedFileName.clear();
    FDisplay->pInit(!gIniDef.IsClient && gIniDef.IsSensorCalibration);
    pReplaceForm();
    if (FSession)
        FSession->pOpenFiles();
    else
        SetRecordings(fOwnFiles());
    if (FRecordings) FRecordings->Open();
    pListSessionFiles();
    FIsInited = true;
}

void TFrameZOR8RunData::pExit() {
    if (FSession)
        FSession->pExit();
    else if (FRecordings)
        FRecordings->Release();
    pReleaseFiles();
    FViews.pExit();
    FIsInited = false;
}

void TFrameZOR8RunData::pExitTable() {
    if (FSession)
        FSession->pReleaseFiles();
    else if (FRecordings)
        FRecordings->Release();
    pReleaseFiles();
    FViews.pClearRunData();
    FIsInited = false;
}

void TFrameZOR8RunData::pReleaseFiles() {
    FDataMap.pClear();
    FSelectedFileName.clear();
    FDisplay->pClearFilePanels();
}

void TFrameZOR8RunData::pEnterFrame() {
    if (MeterControl().MeterModel == METER_MODEL_ZOR8 && MeterControl().CommType != cCsvPageCommType) {
        pUpdateActionState();
        pRaiseRunStateRequest();
    } else if (MeterControl().CommType == cCsvPageCommType) {
        pUpdateActionState();
    }
}

void TFrameZOR8RunData::SetMeterControl(const TMeterControl& AMeterControl) {
    // A meter's record is its session's: the page shows it as it is, and keeps no copy.
    if (FSession) return pShowMeterRecord();
    const bool otherMeter = AMeterControl.CommID != FMeterControl.CommID;
    if (otherMeter && fFiles()) {
        // A page of files only now shows another record: its files are kept on disk before the
        // list is emptied.
        if (fHasUnsavedFiles()) FRecordings->SaveUnsaved();
        FDataMap.pClear();
        FRecordings->ForgetFileWork();
        FSelectedFileName.clear();
        fFiles()->clear();
    }
    FMeterControl = AMeterControl;
    pShowMeterRecord();
}

void TFrameZOR8RunData::pShowMeterRecord() {
    if (MeterControl().MeterModel != METER_MODEL_ZOR8) return;
    FViews.pSetMeterControl();
    FDisplay->PanelSensorCalibration->fComputeSensorKs(false);
}

void TFrameZOR8RunData::pReplaceForm() {
    const TComponentTitleName& t = gComponentTitleName;
    if (FDataMap.List()) {
        FDataMap.List()->setHeaderLabels({t.lvDataMap});
        FDataMap.List()->setAccessibleName(t.lvDataMap);
    }
    FDisplay->pReplaceViewCaptions();
}

void TFrameZOR8RunData::pResetChannelColor(const TChanelColorDef& AColor) {
    // A page of files only keeps them in its own record, as the views take their colours from
    // the record again at the next recording or configuration change; a meter's record has them
    // from the service layer.
    if (!fListedRecord()) FMeterControl.ChannelColor = AColor;
    FViews.pSetChannelColor(AColor);
}

void TFrameZOR8RunData::pFirstCheck() {
    if (FSession) FSession->pFirstCheck();
}

QStringList TFrameZOR8RunData::fSaveUnsavedFiles() {
    if (FSession) return FSession->fSaveUnsavedFiles();
    return FRecordings ? FRecordings->SaveUnsaved() : QStringList();
}
