/*
 * Paces the detection of USB devices plugged in while the program runs. OnMainUSBArrivalEvent
 * sorts each arrival by the kind its vendor and product IDs map to. Meters join FUSBQueueData and
 * restart the timer, test devices open at once unless the BLL is detecting, and other kinds are
 * only logged. Each tick of OnFTimerTimer hands at most one queued entry to pDetectNextArrival.
 * That step drops entries already listed, waits or re-queues while another detection runs, and
 * otherwise lists the device and starts its scan, recording its CommID in FArrivedCommIDs for
 * fTakeArrived.
 */
#include "uUSBArrivals.h"

#include <QTimer>

#include "uAppDataDef.h"
#include "uDetectDef.h"
#include "uProtocolDef.h"
#include "uPublic.h"
#include "uZOR8MeterBLL.h"

namespace {
const QString TAG_ARRIVAL = QStringLiteral("USL.OnMainUSBArrivalEvent");
const QString TAG_TIMER = QStringLiteral("USL.OnFTimerTimer");
}  // namespace

TUSBArrivals::TUSBArrivals(QObject* AOwner) : TBaseUnit(AOwner) {
    FTimer = new QTimer(this);
    // Only a starting value: every start below sets FUSBDetectDelayMs first, and a restart from a
    // tick keeps the last interval set.
    FTimer->setInterval(2000);
    connect(FTimer, &QTimer::timeout, this, &TUSBArrivals::OnFTimerTimer);
}

void TUSBArrivals::pRaiseDetectEnd(const QString& ACommID, int32_t ADetectMode,
                                   int32_t ADetectResult) {
    // Without a subscriber the end is dropped.
    if (FOnDetectEnd) FOnDetectEnd(ACommID, ADetectMode, ADetectResult);
}

void TUSBArrivals::pResume() {
    // A timer already counting keeps its countdown; only a stopped timer with work waiting is
    // started afresh.
    if (!FUSBQueueData.empty() && !FTimer->isActive()) {
        FTimer->setInterval(FUSBDetectDelayMs);
        FTimer->start();
    }
}

bool TUSBArrivals::fTakeArrived(const QString& ACommID) {
    // Erasing from the set makes the answer true at most once for each detection started in
    // pDetectNextArrival.
    return FArrivedCommIDs.erase(ACommID) > 0;
}

void TUSBArrivals::pForgetQueued(const QString& ACommID) {
    // Dropping it from FArrivedCommIDs too keeps a later detection end from being taken for this
    // arrival; the loop removes every queued entry of the CommID, since arrivals are queued
    // without a duplicate check.
    FArrivedCommIDs.erase(ACommID);
    for (auto it = FUSBQueueData.begin(); it != FUSBQueueData.end();)
        it = it->USBCommID == ACommID ? FUSBQueueData.erase(it) : std::next(it);
    if (FUSBQueueData.empty()) FTimer->stop();
}

void TUSBArrivals::pForgetDevice(const QString& ACommID) {
    // Nothing happens without a list or when the CommID is not in it, so a repeated removal logs
    // nothing.
    if (!FUSBDeviceList || !FUSBDeviceList->contains(ACommID)) return;
    FUSBDeviceList->remove(ACommID);
    pShowDebugMsg(
        clr::Maroon, QStringLiteral("USL.OnMainUSBRemoveEvent"),
        QStringLiteral("从当前列表中删除CommID=[") + ACommID + QStringLiteral("]的设备."));
}

bool TUSBArrivals::fIsTestDeviceKind(const TUSBInfo& AData) const {
    const int32_t kind = USBVIDToDeviceType(AData.VendorID, AData.ProductID);
    return kind == USB_DEVICE_TEST || kind == USB_DEVICE_TEST2;
}

void TUSBArrivals::OnMainUSBArrivalEvent(const QString& ACommID, const TUSBInfo& AData) {
    const int32_t kind = USBVIDToDeviceType(AData.VendorID, AData.ProductID);
    if (kind == USB_DEVICE_VEX || kind == USB_DEVICE_PROTOTYPE || kind == USB_DEVICE_METER) {
        pShowDebugMsg(clr::Green, TAG_ARRIVAL,
                      QStringLiteral("新插入的USB设备[") + ACommID +
                          QStringLiteral("]符合要求,启用定时延迟."));
        FUSBQueueData.push_back({ACommID, AData, 0});
        // Restarting an active timer resets its countdown: with a 10000 ms delay, meter A at 0 s
        // and meter B at 5 s make the first tick come at 15 s, and it serves A.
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
            FUSBQueueData.push_back({ACommID, AData, 0});
            // Unlike a meter arrival, a queued test device does not push back a countdown already
            // running.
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

TMeterControl TUSBArrivals::fListUSBDevice(const QString& ACommID, const TUSBInfo& AData,
                                           uint8_t AModel, const QString& AName) {
    // Every USB record gets CommType 2 and the global channel text colour.
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = ACommID;
    mc.CommType = 2;
    mc.MeterModel = AModel;
    mc.ChannelColor = gChannelTextColor;
    mc.CommName = AName;
    // Only the first call for a CommID lists it; a later call returns a record with the new model
    // and name but leaves the listed entry as it was.
    if (FUSBDeviceList && !FUSBDeviceList->contains(ACommID)) {
        TUSBInfo info = AData;
        info.ID = ACommID;
        info.MeterModel = AModel;
        info.CommName = AName;
        FUSBDeviceList->insert(ACommID, info);
    }
    return mc;
}

void TUSBArrivals::pOpenTestDevice(const QString& ACommID, const TUSBInfo& AData) {
    if (!FZOR8MeterBLL) return;
    const bool second = USBVIDToDeviceType(AData.VendorID, AData.ProductID) == USB_DEVICE_TEST2;
    const uint8_t model = second ? METER_MODEL_USB_TEST2 : METER_MODEL_USB_TEST;
    const QString name = second ? QStringLiteral("Test-USB2") : QStringLiteral("Test-USB");
    const TMeterControl mc = fListUSBDevice(ACommID, AData, model, name);
    // The tab is asked for only when the scan started and the meter control list now holds the
    // CommID.
    if (FZOR8MeterBLL->fScanComDevice(mc, ComDetectModes::ScanMeter)) {
        if (FMeterControlList && FMeterControlList->ContainsKey(ACommID) && FOnTestDeviceListed)
            FOnTestDeviceListed(mc);
    } else {
        pShowDebugMsg(clr::Maroon, TAG_ARRIVAL,
                      QStringLiteral("fScanComDevice(") + ACommID + QStringLiteral(")执行失败了."));
    }
}

void TUSBArrivals::OnFTimerTimer() {
    // One entry per tick; when entries remain but the timer is no longer active it is started
    // again, so the queue keeps draining.
    if (!FUSBQueueData.empty()) pDetectNextArrival();
    if (FUSBQueueData.empty())
        FTimer->stop();
    else if (!FTimer->isActive())
        FTimer->start();
}

bool TUSBArrivals::fArrivalMayStart(TUSBQueue& AItem) {
    if (!FZOR8MeterBLL || !FZOR8MeterBLL->IsDetecting()) return true;
    // The start-up detection (AppInit) ends by itself, so the arrival stays at the front uncounted
    // and the whole queue waits; any other running detection costs the arrival an attempt and
    // sends it to the back.
    const bool startUp = FZOR8MeterBLL->ComDetectMode() == ComDetectModes::AppInit;
    pShowDebugMsg(clr::Maroon, TAG_TIMER,
                  QStringLiteral("新插入的USB设备[") + AItem.USBCommID +
                      (startUp ? QStringLiteral("]等待启动时的设备检测结束.")
                               : QStringLiteral("]等待正在进行的设备检测结束.")));
    if (!startUp) pArrivalAttemptFailed(QStringLiteral("另一个设备正在检测"));
    return false;
}

void TUSBArrivals::pArrivalAttemptFailed(const QString& AWhy) {
    // Copied before popping. Attempts counts up from 0: with USL_ARRIVAL_MAX_ATTEMPTS at 6,
    // attempts 1 to 5 are queued again and the sixth gives the device up. Callers reach this only
    // with the failed item at the front.
    TUSBQueue item = FUSBQueueData.front();
    FUSBQueueData.pop_front();
    ++item.Attempts;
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

void TUSBArrivals::pDetectNextArrival() {
    // Reached only with a non-empty queue.
    TUSBQueue& front = FUSBQueueData.front();
    const QString id = front.USBCommID;
    // An entry without a CommID cannot be detected and is dropped.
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
    // Copied because the entry may be popped before its data is used.
    const TUSBQueue item = FUSBQueueData.front();
    // A test device is queued only when a detection ran at its arrival; now it opens through
    // pOpenTestDevice and takes no part in the arrival bookkeeping below.
    if (fIsTestDeviceKind(item.UsbData)) {
        FUSBQueueData.pop_front();
        pOpenTestDevice(id, item.UsbData);
        return;
    }
    pShowDebugMsg(clr::Green, TAG_TIMER,
                  QStringLiteral("新插入的USB设备[") + id +
                      QStringLiteral("]符合要求,准备发送心跳检测指令."));
    // Without a BLL a meter arrival cannot be scanned; it is dropped, not counted.
    if (!FZOR8MeterBLL) {
        FUSBQueueData.pop_front();
        return;
    }
    const TMeterControl mc = fListUSBDevice(id, item.UsbData, METER_MODEL_UNKNOWN, QString());
    // Set before the scan so that an end reported at once is not lost.
    FZOR8MeterBLL->SetOnComDetectEndEvent([this](const QString& cid, int32_t mode, int32_t result) {
        pRaiseDetectEnd(cid, mode, result);
    });
    // Inserted before the scan starts, so an end reported during fScanComDevice already finds the
    // CommID for fTakeArrived.
    FArrivedCommIDs.insert(id);
    if (FZOR8MeterBLL->fScanComDevice(mc, ComDetectModes::ScanMeter)) {
        FUSBQueueData.pop_front();
        return;
    }
    // The scan did not start: the CommID leaves the set and the entry counts a failed attempt.
    FArrivedCommIDs.erase(id);
    pArrivalAttemptFailed(QStringLiteral("设备打不开"));
}
