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
    // Forwarders read the service layer at call time: it is registered after this object exists.
    auto usl = [this] { return FZOR8ControlUSL; };

    FOnReadZOR8ArrayChannelRunConfigDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleZOR8ArrayChannelRunConfigData(id, d);
    };
    FOnReadZOR8ArraySensorTempletDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleZOR8ArraySensorTempletData(id, d);
    };
    FOnReadSensorTypeSumDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleSensorTypeSumData(id, d);
    };
    FOnInitEndEvent = [this] { OnMainInitEndEvent(); };
    FOnZOR8RealDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleZOR8RealData(id, d);
    };
    FOnMeterPushRunStateEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleMeterPushRunStateEvent(id, d);
    };
    FOnReadSDFileRealDataResultEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleReadSDFileDataResultEvent(id, d);
    };
    // A start record whose state is not 1 is a refused or ended start: the pages never see it.
    FOnMeterStartDataEvent = [usl](const QString& id, const TMeterStartData& d) {
        if (d.MeterState != 1) return;
        if (auto* u = usl()) u->pNewRealData(id, d);
    };
    FOnMeterStopDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pStopRealData(id, d);
    };
    FOnDetectEndEvent = [this](const QString& id, int32_t mode, int32_t result) {
        OnMainDetectEndEvent(id, mode, result);
    };
    FOnMeterGPSDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleMeterGPSDataEvent(id, d);
    };
    FOnMeterBattaryLevelEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleMeterBattaryLevelEvent(id, d);
    };
    FOnMeterUTCEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleMeterUTCEvent(id, d);
    };
    FOnAddToMeterReturnDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleAddToMeterReturnDataEvent(id, d);
    };
    FOnReadMeterDisplayConfigDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleMeterDisplayConfigData(id, d);
    };
    FOnReadExtFuncConfigDataEvent = [usl](const QString& id, const auto& d) {
        if (auto* u = usl()) u->pHandleExtFuncConfigData(id, d);
    };
    FOnPushAppStateEvent = [usl](const QString& id, uint8_t state) {
        if (auto* u = usl()) u->pHandlePushAppState(id, state);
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
    if (FZOR8ControlUSL) FZOR8ControlUSL->pBindData(AMainForm);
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
    if (FZOR8ControlUSL) FZOR8ControlUSL->pInitOK();
}

void TZOR8MeterBLL::OnMainDetectEndEvent(const QString& ACommID, int32_t ADetectMode,
                                         int32_t ADetectResult) {
    if (ADetectResult == DetectResults::NoAnswer && FZOR8ControlUSL)
        FZOR8ControlUSL->pCloseMeterTable(ACommID);
    switch (ADetectMode) {
        case ComDetectModes::AppInit:
            if (FZOR8ControlUSL) FZOR8ControlUSL->pInitOK();
            break;
        case ComDetectModes::ScanMeter:
            if (FOnComDetectEndEvent)
                FOnComDetectEndEvent(ACommID, ComDetectModes::ScanMeter, ADetectResult);
            break;
        case ComDetectModes::MeterInUpdate: {
            TMeterControl mc;
            if (fGetMeterControl(ACommID, mc) && FZOR8ControlUSL)
                FZOR8ControlUSL->pResetMeterData(mc);
            break;
        }
        default:
            pShowDebugMsg(
                clr::Red, "ZOR8MeterBLL.OnMainDetectEndEvent",
                QStringLiteral("无效的检测模式编码[") + QString::number(ADetectMode) + "].");
            break;
    }
}
