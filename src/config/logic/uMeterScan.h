#pragma once
// The meter scan without widgets: the list of serial ports and recognised USB devices, which of
// them already belong to a meter, and the walk that greets the others one at a time through the
// business logic's single-device detection. One device is in work at a time; its end of
// detection decides the next step. Each entry is looked at again when the walk reaches it: a
// device that has become a connected meter meanwhile is marked so and never greeted. While the
// business logic is busy detecting a device (the one greeted, or another that arrived), the
// walk waits for it and tries nothing; a device whose detection never reports back is given up
// after a bounded wait, so a scan always ends.

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

#include "uMeterControl.h"

class QTimer;

// One list entry.
struct TScanMeterData {
    QString CommID;
    uint8_t CommType = 0;   // 1 serial, 2 USB
    QString DeviceName;     // "Linked Meter" column
    QString StateName;      // "State" column
    int32_t CurrState = 0;  // 0 may be scanned, 3 belongs to a connected meter
    QString ShowName;       // "Port" column: the port, or "USB-" + n
};

inline constexpr int32_t SCAN_STATE_FREE = 0;
inline constexpr int32_t SCAN_STATE_CONNECTED = 3;

class TMeterScan : public QObject {
    Q_OBJECT
public:
    explicit TMeterScan(QObject* AParent = nullptr);

    // ---- What the scan needs (set before use) ----
    // Opens and greets one device with the single-device detection; false when it did not open.
    std::function<bool(const TMeterControl& AMeterControl)> FScanDevice;
    // True while the business logic detects a device; nothing else can be tried then.
    std::function<bool()> FIsBusy;
    // The meter list entry of a CommID; false when the list does not hold it.
    std::function<bool(const QString& ACommID, TMeterControl& AMeterControl)> FGetMeter;
    // 1 Chinese; any other language number the English texts.
    int32_t FLanguageID = 2;
    // How long a greeted device is waited for before its detection is asked about again; while
    // the business logic still detects it the wait goes on (its own give-up ends it), up to
    // FMaxWaitMs in all.
    int FWaitMs = 15000;
    int FMaxWaitMs = 120000;
    // How often a walk waiting for a detection in progress looks again.
    int FBusyRetryMs = 250;

    // Fills the list: every serial port, then every recognised USB device ("USB-1", "USB-2", ...).
    void pInitScanList(const QStringList& APorts, const QStringList& AUSBPaths);
    const std::vector<TScanMeterData>& Entries() const { return FEntries; }

    // Starts a walk from the first entry; false when none could be opened (the walk is over).
    bool Start();
    // Stops the walk after the device in work.
    void Cancel();
    // Ends the walk now: the device in work is left to its detection, which ends by itself.
    void Stop();
    bool IsScanning() const { return FScanning; }
    // The walk waits for a detection in progress before it tries the entry at CurrentIndex.
    bool IsWaitingForDetection() const { return FWaitingBusy; }
    int CurrentIndex() const { return FCurrentScanIndex; }

    // The end of detection of a device (result 1 no answer, 2 meter read).
    void OnDetectEnd(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult);

signals:
    void EntryChanged(int AIndex);
    // The walk ended (all done, cancelled, or stopped by a result).
    void Finished();

private:
    void pSetItemState(TScanMeterData& AEntry) const;
    // Walks from AFrom on and opens the first free entry that opens.
    bool pWalkFrom(int AFrom);
    void pEnd();
    void pSetState(int AIndex, const QString& AText);
    QString fText(const char* AZh, const char* AOther) const;
    void pOnWaitExpired();
    void pOnBusyRetry();
    // The meter list holds AEntry's device now: marked connected (true), else left as it is.
    bool fTakeConnected(int AIndex);

    std::vector<TScanMeterData> FEntries;
    int FCurrentScanIndex = -1;
    bool FScanning = false;
    bool FCancelled = false;
    bool FWaitingBusy = false;
    int FWaited = 0;  // ms waited so far for the device in work
    QTimer* FWait = nullptr;
    QTimer* FBusyRetry = nullptr;
};
