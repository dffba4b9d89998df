#pragma once
// The USB HID layer: finds HID devices, follows their arrival and removal, opens and closes them
// (one TUSBBaseUnitSIL per open device, keyed by device path = CommID), passes their received
// data up and sends to them. Everything here runs on the main thread.

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "uBaseUnit.h"
#include "uHidBackend.h"
#include "uHidHotPlug.h"
#include "uTransportDef.h"
#include "uUSBBaseUnitSIL.h"
#include "uUSBDef.h"

class TUSBSIL : public TBaseUnit {
    Q_OBJECT
public:
    // Without a backend or hot-plug source the system's own are used (hidapi, udev).
    explicit TUSBSIL(QObject* AOwner = nullptr, std::shared_ptr<HidBackend> ABackend = nullptr,
                     std::unique_ptr<HotPlugSource> AHotPlug = nullptr);
    ~TUSBSIL() override;

    // Once, at start-up: true when the HID backend is usable; then also starts the hot-plug
    // watch (a watch that cannot be set up is a red line; scans and opens still work).
    bool fInit();
    // Full scan; the known devices and gUSBDetectList become the scan's result.
    bool fDetectAll();
    // One scan into the scan list.
    bool fScanUSBList();
    // 0 opened (or already open), 6 the device could not be opened (5 and 7 are kept for callers
    // that test them; this platform opens one descriptor for both directions).
    int fHid_OpenDevice(const QString& ACommID);
    void pHid_CloseThisDevice(const QString& ACommID);
    void pHid_CloseAllDevice();
    // Bytes written in all reports, or -1 (device not open, or a report failed).
    int fSendData(const QString& ACommID, const uint8_t* AData, int ALength);
    // Drains gReceDataQueue: every report's payload of a device in the meter list is raised
    // through OnUSBReceiveEvent; the main window calls it on HID_RECE_DATA. A call made while a
    // receiver runs (a modal loop inside it) leaves the queue to the drain already running, so
    // the reports go up in the order they came.
    void pHandleReceiveData();
    // Presence of a device path by a fresh scan (the known devices are not changed).
    void OnReqScanUSBList(const QString& ACommID, bool& AIsOK);
    // A hot-plug notification: HOTPLUG_DEVICE_ARRIVAL or HOTPLUG_DEVICE_REMOVE_COMPLETE.
    void pWMDeviceChange(int AChange);

    void SetOnUSBArrival(TOnUSBArrivalEvent AEvent) { FOnUSBArrival = std::move(AEvent); }
    void SetOnUSBRemove(TOnUSBRemoveEvent AEvent) { FOnUSBRemove = std::move(AEvent); }
    void SetOnUSBReceiveEvent(TCommReceiveEvent AEvent) { FOnUSBReceiveEvent = std::move(AEvent); }
    // A device unit was closed (by request, on removal, or given up); its CommID.
    void SetOnUSBClosedEvent(TCommLinkResetEvent AEvent) { FOnUSBClosed = std::move(AEvent); }
    const TCommReceiveEvent& OnUSBReceiveEvent() const { return FOnUSBReceiveEvent; }
    // Target of WM_HID_MESSAGE (THidMessageEvent). Without one the layer drains its queue itself.
    void SetMainHandle(TMainHandle AHandle);
    TMainHandle MainHandle() const { return FMainHandle; }
    // Output report length of the last opened device.
    int IOBufferLength() const { return FIOBufferLength; }
    const QString& LastErrorString() const { return FLastErrorString; }

    const TUSBInfoDict& USBScanList() const { return FUSBScanList; }
    const TUSBInfoDict& USBCurrentList() const { return FUSBCurrentList; }
    bool IsDeviceOpen(const QString& ACommID) const { return FUSB_Control.count(ACommID) > 0; }
    int OpenDeviceCount() const { return int(FUSB_Control.size()); }
    TUSBBaseUnitSIL* Unit(const QString& ACommID) const;

    // Bounds handed to every unit opened afterwards (tests shorten them).
    int FWriteTimeoutMs = 1000;
    int FCloseWaitMs = 2000;
    // False: units opened afterwards start no reader thread and are read by pReadWaiting (tests and
    // fuzz targets that open a device per run).
    bool FReaderThreads = true;
    // Units without a reader thread: takes the reports waiting on every open device into the
    // receive queue and announces them as a reader thread would. True when anything came.
    bool pReadWaiting();

protected:
    bool event(QEvent* AEvent) override;

private:
    void pLoadDllFunctions();
    void pHid_RegisterNotification();
    void pCloseUnit(const QString& ACommID, std::unique_ptr<TUSBBaseUnitSIL>& AUnit);
    void pRaiseClosed(const QString& ACommID);
    bool fFindMeterModel(const QString& ACommID, uint8_t& AModel);

    QPointer<QObject> FMainHandle;
    std::shared_ptr<HidBackend> FBackend;
    std::unique_ptr<HotPlugSource> FHotPlug;
    bool FHotPlugRegistered = false;
    QString FLastErrorString;
    bool FLoadSuccessfulTag = true;
    TUSBInfoDict FUSBScanList;
    TUSBInfoDict FUSBCurrentList;
    // Scan order of FUSBScanList, so that devices found together are reported in that order.
    std::vector<QString> FScanOrder;
    std::map<QString, std::unique_ptr<TUSBBaseUnitSIL>> FUSB_Control;
    int FIOBufferLength = 0;
    TOnUSBArrivalEvent FOnUSBArrival;
    TOnUSBRemoveEvent FOnUSBRemove;
    TCommReceiveEvent FOnUSBReceiveEvent;
    TCommLinkResetEvent FOnUSBClosed;
    bool FDraining = false;
};

// The single USB layer of the program, created by the main window (nullptr until then).
extern TUSBSIL* gUSBSIL;
