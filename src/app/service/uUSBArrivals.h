#pragma once
// USB devices plugged in while the program runs: meters wait in a queue and are detected one at
// a time, a delay after their arrival and never while another detection runs (an arrival that
// cannot start is tried again behind the others, and given up after USL_ARRIVAL_MAX_ATTEMPTS);
// USB test devices are opened at once unless a detection runs. It stands apart from the service
// layer because it only paces detections: what a finished detection opens (a meter's page, a
// test device's tab) is the service layer's, reached through FOnTestDeviceListed and
// FOnDetectEnd.

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <set>

#include "uBaseUnit.h"
#include "uMeterControl.h"
#include "uUSBDef.h"

class QTimer;
class TZOR8MeterBLL;

// A USB device that arrived and waits for its detection.
struct TUSBQueue {
    QString USBCommID;
    TUSBInfo UsbData;
    int Attempts = 0;  // detections that could not start
};

// Times a queued arrival is tried when its detection cannot start (another detection on request
// runs, or the device does not open) before it is given up.
inline constexpr int USL_ARRIVAL_MAX_ATTEMPTS = 6;

class TUSBArrivals : public TBaseUnit {
    Q_OBJECT
public:
    explicit TUSBArrivals(QObject* AOwner = nullptr);

    // Collaborators (none owned; each may be missing).
    void SetZOR8MeterBLL(TZOR8MeterBLL* ABLL) { FZOR8MeterBLL = ABLL; }
    void SetMeterControlList(TMeterControlList* AList) { FMeterControlList = AList; }
    void SetUSBDeviceList(TUSBInfoDict* AList) { FUSBDeviceList = AList; }
    // A test device that was opened and listed: its tab.
    std::function<void(const TMeterControl&)> FOnTestDeviceListed;
    // The end of a detection this started.
    std::function<void(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult)>
        FOnDetectEnd;

    // Delay between the arrival of a USB meter and its detection, one meter per delay.
    int FUSBDetectDelayMs = 10000;
    QTimer* Timer() const { return FTimer; }
    int fQueueCount() const { return int(FUSBQueueData.size()); }

    void OnMainUSBArrivalEvent(const QString& ACommID, const TUSBInfo& AData);
    void OnFTimerTimer();
    // Arrivals that waited for the start-up detection take their turn.
    void pResume();
    // True (once) when ACommID's detection was started here for a device that arrived.
    bool fTakeArrived(const QString& ACommID);
    // A device plugged out: it is not scanned any more.
    void pForgetQueued(const QString& ACommID);
    // A device plugged out: its entry of the USB device list goes.
    void pForgetDevice(const QString& ACommID);

private:
    // Takes one arrival off the queue when its detection can start now.
    void pDetectNextArrival();
    // False when the arrival has to wait for a detection that runs (the attempt is counted
    // unless it is the start-up detection, which ends by itself).
    bool fArrivalMayStart(TUSBQueue& AItem);
    // Counts an attempt that could not start; the arrival is given up after the last one.
    void pArrivalAttemptFailed(const QString& AWhy);
    bool fIsTestDeviceKind(const TUSBInfo& AData) const;
    void pOpenTestDevice(const QString& ACommID, const TUSBInfo& AData);
    // The record a USB device is scanned with; the device is listed under ACommID unless it is
    // already.
    TMeterControl fListUSBDevice(const QString& ACommID, const TUSBInfo& AData, uint8_t AModel,
                                 const QString& AName);
    void pRaiseDetectEnd(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult);

    std::deque<TUSBQueue> FUSBQueueData;
    // Arrivals whose detection runs: their end makes a new meter of them.
    std::set<QString> FArrivedCommIDs;
    QTimer* FTimer = nullptr;
    QPointer<TZOR8MeterBLL> FZOR8MeterBLL;
    TMeterControlList* FMeterControlList = nullptr;
    TUSBInfoDict* FUSBDeviceList = nullptr;
};
