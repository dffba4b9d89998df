/*
 * Relays the ZOR-Lab business logic's events that concern no single meter. The constructor sets
 * the host type and binds the base class's init-end and detect-end callbacks to this object's
 * handlers. Those handlers pass what happened on to the application's TZOR8ServiceEvents or to the
 * single-device detection receiver, and each one is called only when it is set.
 */
#include "uZOR8MeterBLL.h"

TZOR8MeterBLL* gZOR8MeterBLL = nullptr;

TZOR8MeterBLL::TZOR8MeterBLL(QObject* AOwner) : TMainBaseBLL(AOwner) {
    SetHostType(uhtZORLab);
    pBindEvents();
}

TZOR8MeterBLL::~TZOR8MeterBLL() {
    // The global is cleared only when it points at this instance, so destroying any other
    // TZOR8MeterBLL leaves the global as it was.
    if (gZOR8MeterBLL == this) gZOR8MeterBLL = nullptr;
}

void TZOR8MeterBLL::pBindEvents() {
    // What concerns no single meter goes to the service layer; a meter's events go straight to
    // its session (TMainBaseBLL::SetMeterSessions).
    FOnInitEndEvent = [this] { OnMainInitEndEvent(); };
    FOnDetectEndEvent = [this](const QString& id, int32_t mode, int32_t result) {
        OnMainDetectEndEvent(id, mode, result);
    };
}

void TZOR8MeterBLL::pBindData(QObject* AMainForm) {
    if (FServiceEvents.OnBindData) FServiceEvents.OnBindData(AMainForm);
}

bool TZOR8MeterBLL::fSelectCurrentByCommID(const QString& ACommID) {
    // With no meter list the ID counts as not found, and the red line then names an empty key set.
    if (FLPMeterControlList && FLPMeterControlList->ContainsKey(ACommID)) return true;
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
    // A NoAnswer result closes the meter table before the mode is looked at. The switch below
    // still runs, so an AppInit detection with no answer both closes the table and raises
    // OnInitOK.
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
            // The reset is reported only when fGetMeterControl fills mc for ACommID; otherwise
            // nothing is raised.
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
