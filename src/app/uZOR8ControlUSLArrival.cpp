// Meters found: the end of the start-up detection, USB devices plugged in (queued and detected
// one at a time, never while another detection runs) and plugged out, serial ports lost.
#include <QTimer>

#include "uAppDataDef.h"
#include "uMeterScan.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uZOR8ControlUSL.h"

namespace {
// Debug messages carry these tags so that each message shows which entry point of this file wrote
// it.
const QString TAG_INIT_OK = QStringLiteral("ZOR8ControlUSL.pInitOK");
const QString TAG_ARRIVAL = QStringLiteral("USL.OnMainUSBArrivalEvent");
const QString TAG_TIMER = QStringLiteral("USL.OnFTimerTimer");
const QString TAG_DETECT_END = QStringLiteral("USL.OnMainComDetectEndEvent");
}  // namespace

// ---------------------------------------------------------------------------------------------
// End of the start-up detection

bool TZOR8ControlUSL::fGetListEntry(const QString& ACommID, TMeterControl& AMeterControl) const {
    // True only when a list exists, the CommID is not empty and an entry is found. Callers change
    // their own TMeterControl, and the list sees the change only through pStoreListEntry.
    return FMeterControlList && !ACommID.isEmpty() &&
           FMeterControlList->TryGetValue(ACommID, AMeterControl);
}

void TZOR8ControlUSL::pStoreListEntry(const TMeterControl& AMeterControl) {
    // Keyed by the entry's own CommID, so a listed entry is replaced and an unlisted one is added.
    // Without a list it does nothing.
    if (FMeterControlList) FMeterControlList->AddOrSetValue(AMeterControl.CommID, AMeterControl);
}

// Runs when the start-up detection ends. It opens a page for each listed meter that the business
// logic accepts as current, lets queued arrivals resume, and then either starts the first checks
// or shows the no-meter state.
void TZOR8ControlUSL::pInitOK() {
    bool found = false;
    if (FMeterControlList && FMeterControlList->Count() > 0) {
        // Pages are opened from copies; the keys are taken first because storing an entry back
        // must not disturb the walk.
        for (const QString& id : FMeterControlList->Keys()) {
            TMeterControl mc;
            if (!FMeterControlList->TryGetValue(id, mc)) continue;
            // A meter gets a page only when fSelectCurrentByCommID succeeds. A listed meter it
            // rejects only gets a red debug message and does not count as found.
            if (FZOR8MeterBLL && FZOR8MeterBLL->fSelectCurrentByCommID(id)) {
                pShowDebugMsg(clr::Fuchsia, TAG_INIT_OK,
                              QStringLiteral("选择了[") + id + "][" +
                                  MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                                  QStringLiteral("]作为当前可连接的仪表!"));
                // The colour is reset to the global channel colour and written back before the
                // page opens, so the page and the list entry start with the same colours.
                mc.ChannelColor = gChannelTextColor;
                pStoreListEntry(mc);
                // Models other than ZOR8 and the two USB test models are stored and counted as
                // found, but they get no page.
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
    if (!FUSBQueueData.empty() && !FTimer->isActive()) {
        // Arrivals that fArrivalMayStart held back during the start-up detection lost no attempt.
        // They resume one delay from now, and a timer that is already running is left alone.
        FTimer->setInterval(FUSBDetectDelayMs);
        FTimer->start();
    }
    if (found) {
        // With at least one meter found, the first checks start and the no-meter path below is
        // skipped.
        pFirstCheck();
        return;
    }
    // No meter was found: the current port is cleared, the start-up prompt is shown and only the
    // controls that work without a meter are enabled.
    gSystemRunData.CurrComPort.clear();
    pShowDebugMsg(clr::Maroon, TAG_INIT_OK, QStringLiteral("未检测到有效的设备连接."));
    pShowNoMeterPrompt();
    FActions.pEnableNoMeterControls();
}

// ---------------------------------------------------------------------------------------------
// USB devices plugged in and out

bool TZOR8ControlUSL::fIsTestDeviceKind(const TUSBInfo& AData) const {
    // USBVIDToDeviceType maps the vendor and product IDs to a device kind. Only the two test kinds
    // count here.
    const int32_t kind = USBVIDToDeviceType(AData.VendorID, AData.ProductID);
    return kind == USB_DEVICE_TEST || kind == USB_DEVICE_TEST2;
}

void TZOR8ControlUSL::OnMainUSBArrivalEvent(const QString& ACommID, const TUSBInfo& AData) {
    const int32_t kind = USBVIDToDeviceType(AData.VendorID, AData.ProductID);
    if (kind == USB_DEVICE_VEX || kind == USB_DEVICE_PROTOTYPE || kind == USB_DEVICE_METER) {
        pShowDebugMsg(clr::Green, TAG_ARRIVAL,
                      QStringLiteral("新插入的USB设备[") + ACommID +
                          QStringLiteral("]符合要求,启用定时延迟."));
        // Meter kinds are never detected at once: each is queued and the timer restarts. Example:
        // with a 500 ms delay, two meters plugged 100 ms apart give a first tick at 600 ms, and
        // that tick detects one of them.
        FUSBQueueData.push_back({ACommID, AData, 0});
        FTimer->setInterval(FUSBDetectDelayMs);
        FTimer->start();
        return;
    }
    if (kind == USB_DEVICE_TEST || kind == USB_DEVICE_TEST2) {
        pShowDebugMsg(clr::Green, TAG_ARRIVAL,
                      (kind == USB_DEVICE_TEST2 ? QStringLiteral("新插入的USB测试设备2[")
                                                : QStringLiteral("新插入的USB测试设备[")) +
                          ACommID + QStringLiteral("]符合要求,不发送心跳检测指令."));
        // Opening it would take over the detection that runs: it waits in the queue.
        if (FZOR8MeterBLL && FZOR8MeterBLL->IsDetecting()) {
            // Unlike the meter branch, a running timer is not restarted here, so the arrivals
            // already waiting keep their pace.
            FUSBQueueData.push_back({ACommID, AData, 0});
            if (!FTimer->isActive()) {
                FTimer->setInterval(FUSBDetectDelayMs);
                FTimer->start();
            }
            return;
        }
        pOpenTestDevice(ACommID, AData);
        return;
    }
    pShowDebugMsg(clr::Maroon, TAG_ARRIVAL,
                  QStringLiteral("新插入的USB设备[") + ACommID +
                      QStringLiteral("]不是系统认可的设备,不予理会."));
}

TMeterControl TZOR8ControlUSL::fListUSBDevice(const QString& ACommID, const TUSBInfo& AData,
                                              uint8_t AModel, const QString& AName) {
    // Builds an entry with CommType 2 and the given model and name. The device is added to the USB
    // list only when its CommID is absent, so an earlier entry keeps its data. The meter list is
    // not touched here.
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = ACommID;
    mc.CommType = 2;
    mc.MeterModel = AModel;
    mc.ChannelColor = gChannelTextColor;
    mc.CommName = AName;
    if (FUSBDeviceList && !FUSBDeviceList->contains(ACommID)) {
        TUSBInfo info = AData;
        info.ID = ACommID;
        info.MeterModel = AModel;
        info.CommName = AName;
        FUSBDeviceList->insert(ACommID, info);
    }
    return mc;
}

void TZOR8ControlUSL::pOpenTestDevice(const QString& ACommID, const TUSBInfo& AData) {
    if (!FZOR8MeterBLL) return;
    // The second test kind gives the second model and name; any other kind gives the first.
    const bool second = USBVIDToDeviceType(AData.VendorID, AData.ProductID) == USB_DEVICE_TEST2;
    const uint8_t model = second ? METER_MODEL_USB_TEST2 : METER_MODEL_USB_TEST;
    const QString name = second ? QStringLiteral("Test-USB2") : QStringLiteral("Test-USB");
    const TMeterControl mc = fListUSBDevice(ACommID, AData, model, name);
    if (FZOR8MeterBLL->fScanComDevice(mc, ComDetectModes::ScanMeter)) {
        // A page opens only when the scan starts and the meter list then holds the CommID.
        if (FMeterControlList && FMeterControlList->ContainsKey(ACommID)) pAddNewTestUSB(mc);
    } else {
        pShowDebugMsg(clr::Maroon, TAG_ARRIVAL,
                      QStringLiteral("fScanComDevice(") + ACommID + QStringLiteral(")执行失败了."));
    }
}

// Each tick handles at most one queued arrival. The timer stops once the queue is empty; otherwise
// it keeps firing and is started again if it was stopped.
void TZOR8ControlUSL::OnFTimerTimer() {
    if (!FUSBQueueData.empty()) pDetectNextArrival();
    if (FUSBQueueData.empty())
        FTimer->stop();
    else if (!FTimer->isActive())
        FTimer->start();
}

// Says whether the front arrival may be detected now. During the start-up detection it waits
// without losing an attempt. During any other detection it counts a failed attempt and goes to the
// back of the queue.
bool TZOR8ControlUSL::fArrivalMayStart(TUSBQueue& AItem) {
    if (!FZOR8MeterBLL || !FZOR8MeterBLL->IsDetecting()) return true;
    const bool startUp = FZOR8MeterBLL->ComDetectMode() == ComDetectModes::AppInit;
    pShowDebugMsg(clr::Maroon, TAG_TIMER,
                  QStringLiteral("新插入的USB设备[") + AItem.USBCommID +
                      (startUp ? QStringLiteral("]等待启动时的设备检测结束.")
                               : QStringLiteral("]等待正在进行的设备检测结束.")));
    if (!startUp) pArrivalAttemptFailed(QStringLiteral("另一个设备正在检测"));
    return false;
}

void TZOR8ControlUSL::pArrivalAttemptFailed(const QString& AWhy) {
    // Copied before pop_front, because a reference to the front would no longer be valid after it.
    TUSBQueue item = FUSBQueueData.front();
    FUSBQueueData.pop_front();
    ++item.Attempts;
    // The failure that brings Attempts up to USL_ARRIVAL_MAX_ATTEMPTS drops the device for good,
    // with no retry.
    if (item.Attempts >= USL_ARRIVAL_MAX_ATTEMPTS) {
        pShowDebugMsg(clr::Red, TAG_TIMER,
                      QStringLiteral("新插入的USB设备[") + item.USBCommID +
                          QStringLiteral("]的检测[") + QString::number(item.Attempts) +
                          QStringLiteral("]次无法开始(") + AWhy + QStringLiteral("),放弃."));
        return;
    }
    pShowDebugMsg(clr::Maroon, TAG_TIMER,
                  QStringLiteral("新插入的USB设备[") + item.USBCommID +
                      QStringLiteral("]的检测无法开始(") + AWhy + QStringLiteral("),第[") +
                      QString::number(item.Attempts) + QStringLiteral("]次,稍后再试."));
    // Behind the others, so that one device that does not open holds up none of them.
    FUSBQueueData.push_back(item);
}

void TZOR8ControlUSL::pDetectNextArrival() {
    // OnFTimerTimer calls this only with a non-empty queue. The reference stays valid until the
    // first pop or push.
    TUSBQueue& front = FUSBQueueData.front();
    const QString id = front.USBCommID;
    // An arrival with an empty CommID is dropped without counting an attempt.
    if (id.isEmpty()) {
        FUSBQueueData.pop_front();
        return;
    }
    // Found meanwhile by the start-up detection: it has, or is getting, its page.
    if (FMeterControlList && FMeterControlList->ContainsKey(id)) {
        pShowDebugMsg(
            clr::Maroon, TAG_TIMER,
            QStringLiteral("新插入的USB设备[") + id + QStringLiteral("]已经检测,不再重复."));
        FUSBQueueData.pop_front();
        return;
    }
    if (!fArrivalMayStart(front)) return;
    // Copied because the pop_front calls below would leave a reference dangling.
    const TUSBQueue item = FUSBQueueData.front();
    if (fIsTestDeviceKind(item.UsbData)) {
        FUSBQueueData.pop_front();
        pOpenTestDevice(id, item.UsbData);
        return;
    }
    pShowDebugMsg(clr::Green, TAG_TIMER,
                  QStringLiteral("新插入的USB设备[") + id +
                      QStringLiteral("]符合要求,准备发送心跳检测指令."));
    // Without the business logic, the arrival is dropped rather than retried.
    if (!FZOR8MeterBLL) {
        FUSBQueueData.pop_front();
        return;
    }
    // Listed with an unknown model and no name. The detection decides what the device is.
    const TMeterControl mc = fListUSBDevice(id, item.UsbData, METER_MODEL_UNKNOWN, QString());
    // Set before the scan so that an end reported at once is not lost.
    FZOR8MeterBLL->SetOnComDetectEndEvent([this](const QString& cid, int32_t mode, int32_t result) {
        OnMainComDetectEndEvent(cid, mode, result);
    });
    // The mark lets pHandleDetectEnd pass AArrived for devices that were plugged in. It is removed
    // again when the scan fails to start, so no mark is left without a detection.
    FArrivedCommIDs.insert(id);
    if (FZOR8MeterBLL->fScanComDevice(mc, ComDetectModes::ScanMeter)) {
        FUSBQueueData.pop_front();
        return;
    }
    FArrivedCommIDs.erase(id);
    // A scan that fails to start costs an attempt and sends the device to the back of the queue.
    pArrivalAttemptFailed(QStringLiteral("设备打不开"));
}

void TZOR8ControlUSL::OnMainComDetectEndEvent(const QString& ACommID, int32_t ADetectMode,
                                              int32_t ADetectResult) {
    // The page is handled first, so the scan window sees it already in place.
    pHandleDetectEnd(ACommID, ADetectResult);
    // The open scan window moves on after the page of a meter it found is there.
    if (FMeterScan) FMeterScan->OnDetectEnd(ACommID, ADetectMode, ADetectResult);
}

void TZOR8ControlUSL::pHandleDetectEnd(const QString& ACommID, int32_t ADetectResult) {
    // The mark is removed whatever the result, so it never outlasts its detection.
    const bool arrived = FArrivedCommIDs.erase(ACommID) > 0;
    // A missing answer is only logged. Results other than NoAnswer and InitEnd are ignored without
    // a message.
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
    pStoreListEntry(mc);
    // Only a ZOR8 meter gets a page and a first check here. Other models only have their colour
    // stored.
    if (mc.MeterModel == METER_MODEL_ZOR8) {
        // When arrived is true, a page that still shows this CommID saves its files and starts
        // afresh.
        pAddNewMeter(mc, arrived);
        pFirstCheckByCommID(ACommID);
    }
}

void TZOR8ControlUSL::OnMainUSBRemoveEvent(const QString& ACommID) {
    pShowDebugMsg(clr::Maroon, QStringLiteral("USL.OnMainUSBRemoveEvent()"),
                  QStringLiteral("有设备[") + ACommID + QStringLiteral("]拔出."));
    // A device still waiting for its detection is not scanned once it is gone.
    FArrivedCommIDs.erase(ACommID);
    // Every queued entry with this CommID is removed, so a device that was plugged in and out
    // again is never scanned while absent.
    for (auto it = FUSBQueueData.begin(); it != FUSBQueueData.end();)
        it = it->USBCommID == ACommID ? FUSBQueueData.erase(it) : std::next(it);
    // With nothing left to detect, the timer stops.
    if (FUSBQueueData.empty()) FTimer->stop();
    pCloseMeterTable(ACommID);
    // Its entry would otherwise bring back a dead page at the next end of a start-up detection.
    if (FMeterControlList) FMeterControlList->Remove(ACommID);
    if (FUSBDeviceList && FUSBDeviceList->contains(ACommID)) {
        // Removing the entry lets a later plug-in be listed anew, because fListUSBDevice only adds
        // CommIDs that are absent.
        FUSBDeviceList->remove(ACommID);
        pShowDebugMsg(
            clr::Maroon, QStringLiteral("USL.OnMainUSBRemoveEvent"),
            QStringLiteral("从当前列表中删除CommID=[") + ACommID + QStringLiteral("]的设备."));
    }
}

void TZOR8ControlUSL::OnMainComPortLostEvent(const QString& ACommID) {
    // Ports whose CommID is not in the meter list are ignored. Unlike a USB removal, the queue and
    // the USB list are left untouched.
    if (!FMeterControlList || !FMeterControlList->ContainsKey(ACommID)) return;
    pShowDebugMsg(clr::Maroon, QStringLiteral("USL.OnMainComPortLostEvent()"),
                  QStringLiteral("串口[") + ACommID + QStringLiteral("]的仪表已断开."));
    pCloseMeterTable(ACommID);
    FMeterControlList->Remove(ACommID);
}
