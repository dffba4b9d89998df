#pragma once
// The meter scan without widgets: the list of serial ports and recognised USB devices, which of
// them already belong to a meter, and the walk that greets the others one at a time through the
// business logic's single-device detection. One device is in work at a time; its end of
// detection decides the next step. A device whose detection never reports back is given up after
// a bounded wait, so a scan always ends.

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
    // The meter list entry of a CommID; false when the list does not hold it.
    std::function<bool(const QString& ACommID, TMeterControl& AMeterControl)> FGetMeter;
    // 1 Chinese; any other language number the English texts.
    int32_t FLanguageID = 2;
    // How long a greeted device may take to report its end of detection.
    int FWaitMs = 15000;

    // Fills the list: every serial port, then every recognised USB device ("USB-1", "USB-2", ...).
    void pInitScanList(const QStringList& APorts, const QStringList& AUSBPaths);
    const std::vector<TScanMeterData>& Entries() const { return FEntries; }

    // Starts a walk from the first entry; false when none could be opened (the walk is over).
    bool Start();
    // Stops the walk after the device in work.
    void Cancel();
    bool IsScanning() const { return FScanning; }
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

    std::vector<TScanMeterData> FEntries;
    int FCurrentScanIndex = -1;
    bool FScanning = false;
    bool FCancelled = false;
    QTimer* FWait = nullptr;
};
