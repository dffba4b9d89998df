#pragma once
// Records, message codes and events of the USB HID transport.

#include <QEvent>
#include <QMap>
#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>

// One HID device found by the scan.
struct TUSBInfo {
    QString ID;              // the device path; key of every USB list and the CommID
    uint8_t MeterModel = 0;  // device kind code, set by the business logic's recognition
    QString MeterSN;
    uint8_t MeterRunMode = 0;
    uint8_t MeterRunState = 0;
    int32_t MeterCommState = 0;
    QString CommName;
    QString DevicePath;  // same as ID
    int32_t VendorID = 0;
    int32_t ProductID = 0;
    int32_t VersionNumber = 0;  // device release number

    bool operator==(const TUSBInfo&) const = default;
};

// USB devices by device path.
using TUSBInfoDict = QMap<QString, TUSBInfo>;

// Input reports are handled in the 65-byte layout: report number, count of payload bytes,
// payload (at most 63 bytes).
inline constexpr int USB_INPUT_REPORT_SIZE = 65;
inline constexpr int USB_INPUT_PAYLOAD_MAX = USB_INPUT_REPORT_SIZE - 2;
// Reports taken by one read pass of a device.
inline constexpr int USB_MAX_REPORTS_PER_READ = 32;

// One report's payload.
struct TUSBReceSubData {
    int32_t DataLength = 0;  // payload bytes, the first DataLength of ReceData
    std::array<uint8_t, USB_INPUT_REPORT_SIZE> ReceData{};
};

// The reports of one read pass, as queued for the main thread.
struct TUSBReceData {
    QString CommID;
    int32_t ReportID = 0;    // sequence number of the read pass on this device, from 0
    int32_t ReceNumber = 0;  // reports used in ReceiveData (0 to 32)
    std::array<TUSBReceSubData, USB_MAX_REPORTS_PER_READ> ReceiveData{};
};

// Received reports waiting for the main thread's drain (filled and emptied on the main thread).
using TUSBReceDataQueue = std::deque<TUSBReceData>;

// Program-wide USB lists and queue, created and freed by the main window (nullptr until then):
// the raw HID scan result, the recognised devices (filled by the business logic), and the receive
// queue that the device units fill and the USB layer drains.
extern TUSBInfoDict* gUSBDetectList;
extern TUSBInfoDict* gUSBDeviceList;
extern TUSBReceDataQueue* gReceDataQueue;

// The USB message to the main window (WM_USER + 100) and its codes.
inline constexpr int WM_HID_MESSAGE = 0x0400 + 100;
inline constexpr int HID_SEND_ERROR = 40;  // a report write was refused; sent synchronously
inline constexpr int HID_RECE_DATA = 41;   // data was queued: drain the receive queue
inline constexpr int HID_SHOW_ERROR = 42;  // a read failed; the error code is the lParam

// Result codes of one report write, and read error codes carried by HID_SHOW_ERROR.
inline constexpr int ERR_HID_DEV_NOT_FOUND = 1;
inline constexpr int ERR_HID_INVALID_WRITE_HANDLE = 2;
inline constexpr int ERR_HID_DATA_IN_SENDING = 3;
inline constexpr int ERR_HID_INVALID_FUNCTION = 4;
inline constexpr int ERR_HID_UNKONWN = 5;
inline constexpr int ERR_HID_OVERLAPPED_IN_READ = 11;
inline constexpr int ERR_HID_NO_LINKED_DEVICE = 13;

// WM_HID_MESSAGE as a Qt event posted (or, for HID_SEND_ERROR, sent) to the main handle.
inline constexpr QEvent::Type HIDMessageEventType = static_cast<QEvent::Type>(QEvent::User + 100);

class THidMessageEvent : public QEvent {
public:
    THidMessageEvent(int AWParam, int ALParam)
        : QEvent(HIDMessageEventType), WParam(AWParam), LParam(ALParam) {}
    const int WParam;
    const int LParam;
};

// Events of the USB layer.
using TOnUSBArrivalEvent = std::function<void(const QString& ACommID, const TUSBInfo& AData)>;
using TOnUSBRemoveEvent = std::function<void(const QString& ACommID)>;
// Presence check of a device path by a fresh scan.
using TOnReqScanUSBList = std::function<void(const QString& ACommID, bool& AIsOK)>;

// Reports of the device unit's reader (tag, text), run on the main thread.
using TPerformEvent = std::function<void(const QString& AID, const QString& AErrorText)>;
