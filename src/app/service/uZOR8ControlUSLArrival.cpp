// Meters found: the end of the start-up detection and of a detection started for a device that
// arrived (TUSBArrivals paces those), USB devices plugged out, serial ports lost.
#include <QTimer>

#include "uAppDataDef.h"
#include "uMeterScan.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uUSBArrivals.h"
#include "uZOR8ControlUSL.h"

namespace {
const QString TAG_INIT_OK = QStringLiteral("ZOR8ControlUSL.pInitOK");
const QString TAG_DETECT_END = QStringLiteral("USL.OnMainComDetectEndEvent");
}  // namespace

// ---------------------------------------------------------------------------------------------
// End of the start-up detection

bool TZOR8ControlUSL::fGetListEntry(const QString& ACommID, TMeterControl& AMeterControl) const {
    return FMeterControlList && !ACommID.isEmpty() &&
           FMeterControlList->TryGetValue(ACommID, AMeterControl);
}

void TZOR8ControlUSL::pSetChannelColor(const QString& ACommID, const TChanelColorDef& AColor) {
    // The meter's record is its session's to write; a meter without one is not shown.
    if (TMeterSession* session = FSessions.fFind(ACommID)) session->pSetChannelColor(AColor);
}

void TZOR8ControlUSL::pInitOK() {
    bool found = false;
    if (FMeterControlList && FMeterControlList->Count() > 0) {
        // Pages are opened from copies; the keys are taken first because storing an entry back
        // must not disturb the walk.
        for (const QString& id : FMeterControlList->Keys()) {
            TMeterControl mc;
            if (!FMeterControlList->TryGetValue(id, mc)) continue;
            if (FZOR8MeterBLL && FZOR8MeterBLL->fSelectCurrentByCommID(id)) {
                pShowDebugMsg(clr::Fuchsia, TAG_INIT_OK,
                              QStringLiteral("选择了[") + id + "][" +
                                  MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                                  QStringLiteral("]作为当前可连接的仪表!"));
                mc.ChannelColor = gChannelTextColor;
                pSetChannelColor(id, mc.ChannelColor);
                if (mc.MeterModel == METER_MODEL_ZOR8)
                    pAddNewMeter(mc);
                else if (mc.MeterModel == METER_MODEL_USB_TEST ||
                         mc.MeterModel == METER_MODEL_USB_TEST2)
                    pAddNewTestUSB(mc);
                found = true;
            } else {
                pShowDebugMsg(clr::Red, TAG_INIT_OK, QStringLiteral("这种情况不应出现!"));
            }
        }
    }
    // Arrivals that waited for the detection take their turn.
    FArrivals->pResume();
    if (found) {
        pFirstCheck();
        return;
    }
    gSystemRunData.CurrComPort.clear();
    pShowDebugMsg(clr::Maroon, TAG_INIT_OK, QStringLiteral("未检测到有效的设备连接."));
    pShowNoMeterPrompt();
    FActions.pEnableNoMeterControls();
}

// ---------------------------------------------------------------------------------------------
// USB devices plugged in and out

void TZOR8ControlUSL::OnMainUSBArrivalEvent(const QString& ACommID, const TUSBInfo& AData) {
    FArrivals->OnMainUSBArrivalEvent(ACommID, AData);
}

void TZOR8ControlUSL::OnFTimerTimer() {
    FArrivals->OnFTimerTimer();
}

void TZOR8ControlUSL::OnMainComDetectEndEvent(const QString& ACommID, int32_t ADetectMode,
                                              int32_t ADetectResult) {
    pHandleDetectEnd(ACommID, ADetectResult);
    // The open scan window moves on after the page of a meter it found is there.
    if (FMeterScan) FMeterScan->OnDetectEnd(ACommID, ADetectMode, ADetectResult);
}

void TZOR8ControlUSL::pHandleDetectEnd(const QString& ACommID, int32_t ADetectResult) {
    const bool arrived = FArrivals->fTakeArrived(ACommID);
    if (ADetectResult == DetectResults::NoAnswer) {
        pShowDebugMsg(clr::Purple, TAG_DETECT_END,
                      QStringLiteral("通信标识[") + ACommID + QStringLiteral("]返回结果[无回应]."));
        return;
    }
    if (ADetectResult != DetectResults::InitEnd) return;
    pShowDebugMsg(clr::Purple, TAG_DETECT_END,
                  QStringLiteral("通信标识[") + ACommID + QStringLiteral("]返回结果[检测成功]."));
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    mc.ChannelColor = gChannelTextColor;
    pSetChannelColor(ACommID, mc.ChannelColor);
    if (mc.MeterModel == METER_MODEL_ZOR8) {
        pAddNewMeter(mc, arrived);
        pFirstCheckByCommID(ACommID);
    }
}

void TZOR8ControlUSL::OnMainUSBRemoveEvent(const QString& ACommID) {
    pShowDebugMsg(clr::Maroon, QStringLiteral("USL.OnMainUSBRemoveEvent()"),
                  QStringLiteral("有设备[") + ACommID + QStringLiteral("]拔出."));
    // A device still waiting for its detection is not scanned once it is gone.
    FArrivals->pForgetQueued(ACommID);
    pCloseMeterTable(ACommID);
    // Its entry would otherwise bring back a dead page at the next end of a start-up detection.
    pRemoveFromList(ACommID);
    FArrivals->pForgetDevice(ACommID);
}

void TZOR8ControlUSL::OnMainComPortLostEvent(const QString& ACommID) {
    if (!FMeterControlList || !FMeterControlList->ContainsKey(ACommID)) return;
    pShowDebugMsg(clr::Maroon, QStringLiteral("USL.OnMainComPortLostEvent()"),
                  QStringLiteral("串口[") + ACommID + QStringLiteral("]的仪表已断开."));
    pCloseMeterTable(ACommID);
    pRemoveFromList(ACommID);
}

void TZOR8ControlUSL::pRemoveFromList(const QString& ACommID) {
    // The entry is the record store's to remove (the link's state is its and the detection's).
    if (FZOR8MeterBLL) FZOR8MeterBLL->pRemoveMeter(ACommID);
    FSessions.pClose(ACommID);
}
