#include "uZOR8MeterBLL.h"

TZOR8MeterBLL* gZOR8MeterBLL = nullptr;

TZOR8MeterBLL::TZOR8MeterBLL(QObject* AOwner) : TMainBaseBLL(AOwner) {
    SetHostType(uhtZORLab);
    pBindEvents();
}

TZOR8MeterBLL::~TZOR8MeterBLL() {
    if (gZOR8MeterBLL == this) gZOR8MeterBLL = nullptr;
}

void TZOR8MeterBLL::pBindEvents() {
    // The listener is looked up at each event: sessions come and go with their meters.
    auto to = [this](const QString& ACommID) { return fMeterEvents(ACommID); };
    auto pushed = [to](const QString& id, const auto& d) {
        if (auto* m = to(id)) m->pRecordPushed(TPushedRecord(d));
    };

    FOnReadZOR8ArrayChannelRunConfigDataEvent = [to](const QString& id, const auto& d) {
        if (auto* m = to(id)) m->pChannelConfigRead(d);
    };
    FOnReadZOR8ArraySensorTempletDataEvent = [to](const QString& id, const auto& d) {
        if (auto* m = to(id)) m->pSensorTempletRead(d);
    };
    FOnReadSensorTypeSumDataEvent = [to](const QString& id, const auto& d) {
        if (auto* m = to(id)) m->pSensorTypesRead(d);
    };
    FOnZOR8RealDataEvent = [to](const QString& id, const auto& d) {
        if (auto* m = to(id)) m->pSampleArrived(d);
    };
    // A start record whose state is not 1 is a refused or ended start: the pages never see it.
    FOnMeterStartDataEvent = [to](const QString& id, const TMeterStartData& d) {
        if (d.MeterState != 1) return;
        if (auto* m = to(id)) m->pRecordingStarted(d);
    };
    FOnMeterStopDataEvent = [to](const QString& id, const auto& d) {
        if (auto* m = to(id)) m->pRecordingEnded(d);
    };
    FOnPushAppStateEvent = [pushed](const QString& id, uint8_t state) {
        pushed(id, TAppStateRecord{state});
    };
    FOnMeterPushRunStateEvent = pushed;
    FOnReadSDFileRealDataResultEvent = pushed;
    FOnMeterGPSDataEvent = pushed;
    FOnMeterBattaryLevelEvent = pushed;
    FOnMeterUTCEvent = pushed;
    FOnAddToMeterReturnDataEvent = pushed;
    FOnReadMeterDisplayConfigDataEvent = pushed;
    FOnReadExtFuncConfigDataEvent = pushed;
    FOnPushedRecordEvent = [to](const QString& id, const TPushedRecord& r) {
        if (auto* m = to(id)) m->pRecordPushed(r);
    };
    FOnInitEndEvent = [this] { OnMainInitEndEvent(); };
    FOnDetectEndEvent = [this](const QString& id, int32_t mode, int32_t result) {
        OnMainDetectEndEvent(id, mode, result);
    };

    // Raised and deliberately ignored.
    FOnReceiveShowStateEvent = [](const QString&, char, const QString&) {};
    FOnReadMeterOriginalInfoDataEvent = [](const QString&, const TMeterOriginalInfo&) {};
    FOnReadZOR8FactoryDataEvent = [](const QString&, const TZOR8FactoryData&) {};
    FOnReadZOR8FactoryChannelDataEvent = [](const QString&, const TZOR8ArrayChannelFactoryData&) {};
    FOnWriteMeterOriginalInfoDataEvent = [](const QString&, const TMeterOriginalInfo&) {};
    FOnWriteZOR8FactoryDataEvent = [](const QString&, const TZOR8FactoryData&) {};
    FOnWriteZOR8FactoryChannelDataEvent = [](const QString&, const TZOR8ArrayChannelFactoryData&) {
    };
    FOnReadSensorModelLibSumDataEvent = [](const QString&, const TSensorModelLibSumData&) {};
    FOnReadSensorUnitClassDataEvent = [](const QString&, const TSensorUnitClassSumData&) {};
    FOnModifyAllDataEvent = [] {};
    FOnAddNewMeterInfoEvent = [](const TMeterControl&) {};
    FOnZORRealDataEvent = [](const QString&, float, int32_t) {};
    FOnReadSDBaseDataEvent = [](const QString&, const TSDBaseData&) {};
    FOnSDGetSpaceResultEvent = [](const QString&, const TSDGetSpaceResult&) {};
    FOnSDDeleteFileResultEvent = [](const QString&, const TSDDeleteFileResult&) {};
    FOnReadSDFileNameListSumDataEvent = [](const QString&, const TSDFileNameListSumData&) {};
    FOnReadSDFileHeadDataResultEvent = [](const QString&, const TSDFileHeadDataResult&) {};
}

void TZOR8MeterBLL::pBindData(QObject* AMainForm) {
    if (FServiceEvents.OnBindData) FServiceEvents.OnBindData(AMainForm);
}

bool TZOR8MeterBLL::fSelectCurrentByCommID(const QString& ACommID) {
    if (FLPMeterControlList && FLPMeterControlList->ContainsKey(ACommID)) {
        if (FOnModifyAllDataEvent) FOnModifyAllDataEvent();
        return true;
    }
    QString keys;
    if (FLPMeterControlList)
        for (const QString& key : FLPMeterControlList->Keys()) keys += "[" + key + "]";
    pShowDebugMsg(clr::Red, "ZOR8MeterBLL.fSelectCurrentByCommID",
                  QStringLiteral("错误:AllData:") + "MeterControlList:" + keys);
    return false;
}

void TZOR8MeterBLL::OnMainInitEndEvent() {
    if (FServiceEvents.OnInitOK) FServiceEvents.OnInitOK();
}

void TZOR8MeterBLL::OnMainDetectEndEvent(const QString& ACommID, int32_t ADetectMode,
                                         int32_t ADetectResult) {
    if (ADetectResult == DetectResults::NoAnswer && FServiceEvents.OnCloseMeterTable)
        FServiceEvents.OnCloseMeterTable(ACommID);
    switch (ADetectMode) {
        case ComDetectModes::AppInit:
            if (FServiceEvents.OnInitOK) FServiceEvents.OnInitOK();
            break;
        case ComDetectModes::ScanMeter:
            if (FOnComDetectEndEvent)
                FOnComDetectEndEvent(ACommID, ComDetectModes::ScanMeter, ADetectResult);
            break;
        case ComDetectModes::MeterInUpdate: {
            TMeterControl mc;
            if (FServiceEvents.OnResetMeterData && fGetMeterControl(ACommID, mc))
                FServiceEvents.OnResetMeterData(mc);
            break;
        }
        default:
            pShowDebugMsg(
                clr::Red, "ZOR8MeterBLL.OnMainDetectEndEvent",
                QStringLiteral("无效的检测模式编码[") + QString::number(ADetectMode) + "].");
            break;
    }
}
