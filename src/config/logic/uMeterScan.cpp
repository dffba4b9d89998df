#include "uMeterScan.h"

#include <QTimer>

#include "uAcqDef.h"
#include "uAppDataDef.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

TMeterScan::TMeterScan(QObject* AParent)
    : QObject(AParent), FWait(new QTimer(this)), FBusyRetry(new QTimer(this)) {
    FWait->setSingleShot(true);
    connect(FWait, &QTimer::timeout, this, &TMeterScan::pOnWaitExpired);
    FBusyRetry->setSingleShot(true);
    connect(FBusyRetry, &QTimer::timeout, this, &TMeterScan::pOnBusyRetry);
}

QString TMeterScan::fText(const char* AZh, const char* AOther) const {
    return FLanguageID == 1 ? QString::fromUtf8(AZh) : QString::fromUtf8(AOther);
}

void TMeterScan::pSetItemState(TScanMeterData& E) const {
    TMeterControl mc;
    if (FGetMeter && FGetMeter(E.CommID, mc)) {
        const QString model = MeterModelToStr(mc.MeterModel);
        E.DeviceName = model.isEmpty() ? fText("未知型号仪表", "Meter(unknown Model)")
                                       : model + QLatin1Char('(') +
                                             MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                                             QLatin1Char(')');
        E.StateName = FLanguageID == 1   ? QStringLiteral("已连接")
                      : FLanguageID == 2 ? QStringLiteral("Already Connected .")
                                         : QStringLiteral("Already Connected.");
        E.CurrState = SCAN_STATE_CONNECTED;
        return;
    }
    E.DeviceName = fText("未连接", "No Linked");
    E.StateName = fText("准备检测...", "Ready To Scanning...");
    E.CurrState = SCAN_STATE_FREE;
}

void TMeterScan::pInitScanList(const QStringList& APorts, const QStringList& AUSBPaths) {
    FEntries.clear();
    for (const QString& port : APorts) {
        if (port.trimmed().isEmpty()) continue;
        TScanMeterData e;
        e.CommID = e.ShowName = port.trimmed();
        e.CommType = 1;
        pSetItemState(e);
        FEntries.push_back(e);
    }
    int n = 0;
    for (const QString& path : AUSBPaths) {
        TScanMeterData e;
        e.CommID = path;
        e.ShowName = QStringLiteral("USB-") + QString::number(++n);
        e.CommType = 2;
        pSetItemState(e);
        FEntries.push_back(e);
    }
}

void TMeterScan::pSetState(int AIndex, const QString& AText) {
    if (AIndex < 0 || AIndex >= int(FEntries.size())) return;
    FEntries[size_t(AIndex)].StateName = AText;
    emit EntryChanged(AIndex);
}

bool TMeterScan::Start() {
    if (FScanning) return true;
    FCancelled = false;
    FScanning = true;
    return pWalkFrom(0);
}

void TMeterScan::Cancel() {
    if (!FScanning) return;
    FCancelled = true;
    // Nothing in work: the walk ends now; otherwise it ends with that device's result.
    if (FCurrentScanIndex < 0 || FWaitingBusy || !FWait->isActive()) pEnd();
}

void TMeterScan::Stop() {
    if (!FScanning) return;
    FCancelled = true;
    const int at = FCurrentScanIndex;
    const bool greeted = at >= 0 && !FWaitingBusy;
    pEnd();
    // Its row no longer says it waits: nothing here waits for it any more.
    if (greeted) pSetState(at, fText("准备检测...", "Ready To Scanning..."));
}

bool TMeterScan::fTakeConnected(int AIndex) {
    TScanMeterData& e = FEntries[size_t(AIndex)];
    TMeterControl mc;
    if (!FGetMeter || !FGetMeter(e.CommID, mc)) return false;
    pSetItemState(e);
    emit EntryChanged(AIndex);
    return true;
}

bool TMeterScan::pWalkFrom(int AFrom) {
    FCurrentScanIndex = -1;
    FWaitingBusy = false;
    if (FCancelled) {
        pEnd();
        return false;
    }
    for (int i = std::max(AFrom, 0); i < int(FEntries.size()); ++i) {
        TScanMeterData& e = FEntries[size_t(i)];
        if (e.CurrState != SCAN_STATE_FREE) continue;
        // Found since the list was made (by this walk, the start-up detection or an arrival):
        // greeting it again would replace the live meter's record.
        if (fTakeConnected(i)) continue;
        if (FIsBusy && FIsBusy()) {
            // Another detection runs: this device is not tried until it has ended.
            FCurrentScanIndex = i;
            FWaitingBusy = true;
            pSetState(i, fLangText(FLanguageID, QStringLiteral("等待正在进行的检测结束..."),
                                   QStringLiteral("Waiting for the detection in progress..."),
                                   QStringLiteral("En attente de la détection en cours...")));
            FBusyRetry->start(FBusyRetryMs);
            return true;
        }
        TMeterControl mc;
        InitMeterControl(mc);
        mc.CommID = e.CommID;
        mc.CommType = e.CommType;
        if ((e.CommType == 1 || e.CommType == 2) && FScanDevice && FScanDevice(mc)) {
            FCurrentScanIndex = i;
            FWaited = 0;
            FWait->start(FWaitMs);
            // A silent device is given up only by its detection's own wait: say what runs.
            pSetState(i, fLangText(FLanguageID, QStringLiteral("等待仪表应答..."),
                                   QStringLiteral("Waiting for an answer..."),
                                   QStringLiteral("En attente de réponse...")));
            return true;
        }
        pSetState(i, fText("端口打开失败.", "Open Failture."));
    }
    pEnd();
    return false;
}

void TMeterScan::pEnd() {
    FWait->stop();
    FBusyRetry->stop();
    // An entry the walk was waiting to try was not tried.
    if (FWaitingBusy) {
        FWaitingBusy = false;
        pSetState(FCurrentScanIndex, fText("准备检测...", "Ready To Scanning..."));
    }
    FCurrentScanIndex = -1;
    if (!FScanning) return;
    FScanning = false;
    emit Finished();
}

void TMeterScan::pOnBusyRetry() {
    if (!FScanning || !FWaitingBusy) return;
    pWalkFrom(FCurrentScanIndex);
}

void TMeterScan::pOnWaitExpired() {
    if (!FScanning || FCurrentScanIndex < 0 || FWaitingBusy) return;
    FWaited += FWaitMs;
    // Its detection still runs (a meter slow to read, or one whose own give-up comes later):
    // its end is waited for, so that no later device is tried while it runs.
    if (FIsBusy && FIsBusy() && FWaited < FMaxWaitMs) {
        FWait->start(FWaitMs);
        return;
    }
    const int at = FCurrentScanIndex;
    pSetState(at, fText("没有连接的仪表.", "No Meter."));
    pWalkFrom(at + 1);
}

void TMeterScan::OnDetectEnd(const QString& ACommID, int32_t, int32_t ADetectResult) {
    if (!FScanning || FCurrentScanIndex < 0) return;
    // The detection the walk waited for has ended: the entry is tried (or found connected) now.
    if (FWaitingBusy) {
        FBusyRetry->start(0);
        return;
    }
    // Only the device in work: a detection of another device (a USB arrival) is not this scan's.
    TScanMeterData& e = FEntries[size_t(FCurrentScanIndex)];
    if (ACommID != e.CommID) return;
    FWait->stop();
    const int at = FCurrentScanIndex;
    if (ADetectResult == 1) {
        pSetState(at, fText("没有连接的仪表.", "No Meter."));
        pWalkFrom(at + 1);
        return;
    }
    TMeterControl mc;
    if (ADetectResult != 2 || !FGetMeter || !FGetMeter(ACommID, mc) || mc.MeterModel != 30) {
        pEnd();
        return;
    }
    const QString org = MeterTextToString(mc.ZOR8MeterCurrentState.OrgName);
    // The entry belongs to a connected meter from now on: a second walk passes it over.
    e.CurrState = SCAN_STATE_CONNECTED;
    e.DeviceName = MeterModelToStr(mc.MeterModel) + QLatin1Char('(') + org + QLatin1Char(')');
    pSetState(at, FLanguageID == 1
                      ? QStringLiteral("检测到仪表[") + org + QStringLiteral("].")
                      : QStringLiteral("Meter[") + org + QStringLiteral("] Detected."));
    pWalkFrom(at + 1);
}
