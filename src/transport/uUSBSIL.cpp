#include "uUSBSIL.h"

#include <exception>

#include "uCommonFunc.h"
#include "uMeterControl.h"
#include "uProtocolDef.h"
#include "uReceivePath.h"

TUSBInfoDict* gUSBDetectList = nullptr;
TUSBInfoDict* gUSBDeviceList = nullptr;
TUSBReceDataQueue* gReceDataQueue = nullptr;
TUSBSIL* gUSBSIL = nullptr;

namespace {

const QString TAG_USBSIL = QStringLiteral("USBSIL");
const QString TAG_SCAN = QStringLiteral("USBSIL.fScanUSBList");
const QString TAG_DETECT = QStringLiteral("USBSIL.fDetectAll");
const QString TAG_CHANGE = QStringLiteral("USBSIL.WMDeviceChange()");
const QString TAG_OPEN = QStringLiteral("USBSIL.fHid_OpenDevice()");
const QString TAG_CLOSE = QStringLiteral("USBSIL.pHid_CloseThisDevice()");
const QString TAG_CLOSE_ALL = QStringLiteral("USBSIL.pHid_CloseAllDevice()");
const QString TAG_SEND = QStringLiteral("USBSIL.fSendData");
const QString TAG_RECE = QStringLiteral("USBSIL.pHandleReceiveData");
const QString TAG_RESCAN = QStringLiteral("USBSIL.OnReqScanUSBList");
const QString TAG_MESSAGE = QStringLiteral("Main.USBGetMessage");

// The HID interface class of the original platform, named in the registration failure line.
const QString HID_CLASS_GUID = QStringLiteral("{4D1E55B2-F16F-11CF-88CB-001111000030}");

QString Hex4(int AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 16, QLatin1Char('0')).toUpper();
}

QString IDText(const TUSBInfo& AInfo) {
    return QStringLiteral("VendorID[") + Hex4(AInfo.VendorID) + QStringLiteral("]ProductID[") +
           Hex4(AInfo.ProductID) + QStringLiteral("]");
}

}  // namespace

TUSBSIL::TUSBSIL(QObject* AOwner, std::shared_ptr<HidBackend> ABackend,
                 std::unique_ptr<HotPlugSource> AHotPlug)
    : TBaseUnit(AOwner),
      FBackend(ABackend ? std::move(ABackend) : CreateSystemHidBackend()),
      FHotPlug(AHotPlug ? std::move(AHotPlug) : CreateSystemHotPlugSource()) {
    pLoadDllFunctions();
}

TUSBSIL::~TUSBSIL() {
    // Whoever handled the debug lines may be gone already.
    FOnShowDebugMsg = nullptr;
    if (FHotPlug) FHotPlug->Stop();
    FUSBScanList.clear();
    FUSBCurrentList.clear();
    FUSB_Control.clear();  // each unit stops its reader (bounded) as it goes
    if (gUSBSIL == this) gUSBSIL = nullptr;
}

void TUSBSIL::pLoadDllFunctions() {
    FLoadSuccessfulTag = true;
    FLastErrorString.clear();
    QString err;
    if (!FBackend->Init(err)) {
        FLoadSuccessfulTag = false;
        FLastErrorString = QStringLiteral("加载DLL[") + FBackend->Name() +
                           QStringLiteral("]函数[hid_init]失败!") + err;
        pShowDebugMsg(clr::Red, TAG_USBSIL,
                      QStringLiteral("动态加载DLL库[") + FBackend->Name() + QStringLiteral("]时") +
                          FLastErrorString);
    }
}

bool TUSBSIL::fInit() {
    if (FLastErrorString.isEmpty()) {
        pShowDebugMsg(clr::Green, TAG_USBSIL, QStringLiteral("动态加载DLL库成功."));
        pHid_RegisterNotification();
        return true;
    }
    pShowDebugMsg(clr::Green, TAG_USBSIL,
                  QStringLiteral("动态加载DLL库时失败:") + FLastErrorString);
    return false;
}

void TUSBSIL::pHid_RegisterNotification() {
    if (FHotPlugRegistered || !FHotPlug) return;
    QString err;
    FHotPlugRegistered = FHotPlug->Start([this](int AChange) { pWMDeviceChange(AChange); }, err);
    if (!FHotPlugRegistered)
        pShowDebugMsg(
            clr::Red, TAG_USBSIL,
            QStringLiteral("GClassUID[") + HID_CLASS_GUID + QStringLiteral("],Error=") + err);
}

void TUSBSIL::SetMainHandle(TMainHandle AHandle) {
    FMainHandle = AHandle;
    for (auto& [id, unit] : FUSB_Control) unit->SetMainHandle(FMainHandle ? FMainHandle : this);
}

TUSBBaseUnitSIL* TUSBSIL::Unit(const QString& ACommID) const {
    const auto it = FUSB_Control.find(ACommID);
    return it == FUSB_Control.end() ? nullptr : it->second.get();
}

bool TUSBSIL::fScanUSBList() {
    FUSBScanList.clear();
    FScanOrder.clear();
    if (!FBackend || !FLoadSuccessfulTag) {
        pShowDebugMsg(clr::Maroon, TAG_SCAN, QStringLiteral("HidD_GetHidGuid() --> 未分配实例."));
        return false;
    }
    std::vector<THidDeviceInfo> devices;
    QString err;
    if (!FBackend->Enumerate(devices, err)) {
        pShowDebugMsg(clr::Maroon, TAG_SCAN,
                      QStringLiteral("SetupDiGetDeviceInterfaceDetail() --> Error3.") + err);
        return false;
    }
    const bool listened = fDebugListened();
    for (size_t i = 0; i < devices.size(); ++i) {
        const THidDeviceInfo& d = devices[i];
        if (listened) {
            pShowDebugMsg(clr::Green, TAG_SCAN, QStringLiteral("[%1] path:").arg(i) + d.Path);
            pShowDebugMsg(clr::Navy, TAG_SCAN, QStringLiteral("sSerialNumber: ") + d.CollectionTag);
        }
        // Only the first top-level collection of a device carries its meter link.
        if (d.CollectionTag != QLatin1String("0000")) {
            pShowDebugMsg(clr::Navy, TAG_SCAN,
                          QStringLiteral("USB序列号[") + d.CollectionTag +
                              QStringLiteral("]无效,放弃且继续操作..."));
            continue;
        }
        if (listened) {
            pShowDebugMsg(clr::Green, TAG_SCAN, QStringLiteral("VendorID : ") + Hex4(d.VendorID));
            pShowDebugMsg(clr::Green, TAG_SCAN, QStringLiteral("ProductID: ") + Hex4(d.ProductID));
            pShowDebugMsg(clr::Green, TAG_SCAN,
                          QStringLiteral("VerNumber: ") + Hex4(d.ReleaseNumber));
        }
        TUSBInfo info;
        info.ID = d.Path;
        info.DevicePath = d.Path;
        info.VendorID = d.VendorID;
        info.ProductID = d.ProductID;
        info.VersionNumber = d.ReleaseNumber;
        if (!FUSBScanList.contains(d.Path)) {
            FUSBScanList.insert(d.Path, info);
            FScanOrder.push_back(d.Path);
            pShowDebugMsg(clr::SkyBlue, TAG_SCAN, QStringLiteral("添加USB: ") + d.Path);
        } else {
            pShowDebugMsg(clr::SkyBlue, TAG_SCAN,
                          QStringLiteral("USBKsy重复,不再添加,Str=") + d.Path);
        }
    }
    return true;
}

bool TUSBSIL::fDetectAll() {
    const bool ok = fScanUSBList();
    if (!ok) return false;
    pShowDebugMsg(clr::MoneyGreen, TAG_DETECT,
                  QStringLiteral("显示USB列表信息,数量[%1].").arg(FUSBScanList.size()));
    int n = 0;
    for (const QString& path : FScanOrder) {
        const TUSBInfo& info = FUSBScanList[path];
        pShowDebugMsg(clr::MoneyGreen, TAG_DETECT,
                      QStringLiteral("序号[%1]").arg(++n) + IDText(info) +
                          QStringLiteral("VersionNumber[") + Hex4(info.VersionNumber) +
                          QStringLiteral("]Path[") + path + QStringLiteral("]."));
    }
    FUSBCurrentList = FUSBScanList;
    if (gUSBDetectList) *gUSBDetectList = FUSBScanList;
    return true;
}

void TUSBSIL::OnReqScanUSBList(const QString& ACommID, bool& AIsOK) {
    AIsOK = false;
    if (!fScanUSBList()) return;
    AIsOK = FUSBScanList.contains(ACommID);
    if (AIsOK)
        pShowDebugMsg(
            clr::MoneyGreen, TAG_RESCAN,
            QStringLiteral("重新扫描USB表后发现[") + ACommID + QStringLiteral("]在列表中."));
    else
        pShowDebugMsg(
            clr::Fuchsia, TAG_RESCAN,
            QStringLiteral("重新扫描USB表后发现[") + ACommID + QStringLiteral("]不在列表中了."));
}

void TUSBSIL::pWMDeviceChange(int AChange) {
    if (AChange != HOTPLUG_DEVICE_ARRIVAL && AChange != HOTPLUG_DEVICE_REMOVE_COMPLETE) return;
    try {
        if (!fScanUSBList()) return;
        if (AChange == HOTPLUG_DEVICE_ARRIVAL) {
            // Every device new against the known list is reported, in scan order: several may
            // arrive between two notifications.
            std::vector<TUSBInfo> arrived;
            for (const QString& path : FScanOrder) {
                if (FUSBCurrentList.contains(path)) continue;
                const TUSBInfo info = FUSBScanList[path];
                FUSBCurrentList.insert(path, info);
                arrived.push_back(info);
                pShowDebugMsg(clr::MoneyGreen, TAG_CHANGE,
                              QStringLiteral("检测到ID[") + path + QStringLiteral("]") +
                                  IDText(info) + QStringLiteral("的USB设备新插入."));
            }
            if (arrived.empty()) {
                pShowDebugMsg(clr::Maroon, TAG_CHANGE,
                              QStringLiteral("有设备插入时,没有找到对应设备."));
                return;
            }
            for (const TUSBInfo& info : arrived) {
                pShowDebugMsg(clr::Blue, TAG_CHANGE,
                              QStringLiteral("有设备[") + info.ID + QStringLiteral("]") +
                                  IDText(info) + QStringLiteral("插入."));
                if (FOnUSBArrival) FOnUSBArrival(info.ID, info);
            }
        } else {
            std::vector<TUSBInfo> removed;
            for (const TUSBInfo& info : std::as_const(FUSBCurrentList))
                if (!FUSBScanList.contains(info.ID)) removed.push_back(info);
            if (removed.empty()) {
                pShowDebugMsg(clr::Maroon, TAG_CHANGE,
                              QStringLiteral("有设备移除时,没有找到对应设备."));
                return;
            }
            for (const TUSBInfo& info : removed) {
                FUSBCurrentList.remove(info.ID);
                pShowDebugMsg(clr::MoneyGreen, TAG_CHANGE,
                              QStringLiteral("检测到ID[") + info.ID + QStringLiteral("]") +
                                  IDText(info) + QStringLiteral("的USB设备被移除"));
            }
            for (const TUSBInfo& info : removed) {
                pShowDebugMsg(clr::Maroon, TAG_CHANGE,
                              QStringLiteral("有设备[") + info.ID + QStringLiteral("]拔出."));
                pHid_CloseThisDevice(info.ID);
                if (FOnUSBRemove) FOnUSBRemove(info.ID);
            }
        }
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, TAG_CHANGE, QStringLiteral("e.msg=") + ExceptionText(e));
    }
}

int TUSBSIL::fHid_OpenDevice(const QString& ACommID) {
    if (FUSB_Control.count(ACommID)) {
        pShowDebugMsg(clr::Navy, TAG_OPEN,
                      QStringLiteral("USB设备[") + ACommID + QStringLiteral("]已经被打开并控制."));
        return 0;
    }
    QString err;
    std::shared_ptr<HidChannel> channel;
    if (FBackend && FLoadSuccessfulTag) channel = FBackend->Open(ACommID, err);
    if (!channel || channel->fd() < 0) {
        pShowDebugMsg(clr::Red, TAG_OPEN, QStringLiteral("Open device in read mode,Error=") + err);
        return 6;
    }
    FIOBufferLength = channel->OutputReportLength();
    pShowDebugMsg(clr::Blue, TAG_OPEN,
                  QStringLiteral("USB I/O Buffer Length =%1").arg(FIOBufferLength));

    auto unit = std::make_unique<TUSBBaseUnitSIL>();
    TUSBBaseUnitSIL* raw = unit.get();
    unit->SetDebugRelay(this);
    unit->SetOnReqScanUSBList(
        [this](const QString& AID, bool& AIsOK) { OnReqScanUSBList(AID, AIsOK); });
    unit->SetOnReopenChannel([this](const QString& AID, QString& AError) {
        return FBackend ? FBackend->Open(AID, AError) : nullptr;
    });
    // Closed later from the event loop, and only if the same unit is still the device's.
    unit->SetOnRequestClose([this, raw](const QString& AID) {
        QMetaObject::invokeMethod(
            this,
            [this, raw, AID] {
                const auto it = FUSB_Control.find(AID);
                if (it != FUSB_Control.end() && it->second.get() == raw) pHid_CloseThisDevice(AID);
            },
            Qt::QueuedConnection);
    });
    unit->SetMainHandle(FMainHandle ? FMainHandle.data() : this);
    unit->SetChannel(channel);
    unit->SetIOBufferLength(FIOBufferLength);
    unit->SetCommID(ACommID);
    unit->FWriteTimeoutMs = FWriteTimeoutMs;
    unit->FCloseWaitMs = FCloseWaitMs;
    unit->FReaderThread = FReaderThreads;
    if (!unit->pInit()) return 6;
    FUSB_Control[ACommID] = std::move(unit);
    pShowDebugMsg(clr::Blue, TAG_OPEN,
                  QStringLiteral("添加USB控制类实例[") + ACommID + QStringLiteral("]."));
    return 0;
}

bool TUSBSIL::pReadWaiting() {
    bool any = false;
    std::vector<QString> open;
    for (const auto& [id, unit] : FUSB_Control) open.push_back(id);
    // A unit may be closed by what an earlier one reports.
    for (const QString& id : open)
        if (TUSBBaseUnitSIL* unit = Unit(id)) any = unit->pReadWaiting() || any;
    return any;
}

void TUSBSIL::pCloseUnit(const QString& ACommID, std::unique_ptr<TUSBBaseUnitSIL>& AUnit) {
    if (AUnit) AUnit->pFreeAndNilAll();
    AUnit.reset();
    // Reports of the closed device still waiting for the drain belong to the old link.
    if (gReceDataQueue)
        std::erase_if(*gReceDataQueue,
                      [&](const TUSBReceData& ARec) { return ARec.CommID == ACommID; });
}

void TUSBSIL::pRaiseClosed(const QString& ACommID) {
    TCommLinkResetEvent closed = FOnUSBClosed;
    if (closed) closed(ACommID);
}

void TUSBSIL::pHid_CloseThisDevice(const QString& ACommID) {
    auto it = FUSB_Control.find(ACommID);
    if (it == FUSB_Control.end()) return;
    pShowDebugMsg(clr::Fuchsia, TAG_CLOSE,
                  QStringLiteral("删除USB设备[") + ACommID + QStringLiteral("]对应的线程对象."));
    // Taken out first: the close reports through handlers that may call back into the layer.
    std::unique_ptr<TUSBBaseUnitSIL> unit = std::move(it->second);
    FUSB_Control.erase(it);
    pCloseUnit(ACommID, unit);
    pRaiseClosed(ACommID);
}

void TUSBSIL::pHid_CloseAllDevice() {
    pShowDebugMsg(clr::Orange, TAG_CLOSE_ALL,
                  QStringLiteral("共有[%1]个USB设备需要删除.").arg(FUSB_Control.size()));
    int handled = 0;
    while (!FUSB_Control.empty()) {
        auto it = FUSB_Control.begin();
        const QString id = it->first;
        pShowDebugMsg(clr::Orange, TAG_CLOSE_ALL,
                      QStringLiteral("准备删除USB设备[") + id + QStringLiteral("]对应的线程对象."));
        std::unique_ptr<TUSBBaseUnitSIL> unit = std::move(it->second);
        FUSB_Control.erase(it);
        pCloseUnit(id, unit);
        pShowDebugMsg(clr::Fuchsia, TAG_CLOSE_ALL,
                      QStringLiteral("删除USB设备[") + id + QStringLiteral("]对应的线程对象."));
        pRaiseClosed(id);
        ++handled;
    }
    pShowDebugMsg(clr::Orange, TAG_CLOSE_ALL,
                  QStringLiteral("剩余[%1]个USB设备.").arg(FUSB_Control.size()));
    if (handled == 0)
        pShowDebugMsg(clr::Fuchsia, TAG_CLOSE_ALL, QStringLiteral("没有USB设备可以操作."));
}

int TUSBSIL::fSendData(const QString& ACommID, const uint8_t* AData, int ALength) {
    TUSBBaseUnitSIL* unit = Unit(ACommID);
    if (!unit) {
        pShowDebugMsg(clr::Maroon, TAG_SEND,
                      QStringLiteral("ID[") + ACommID + QStringLiteral("]的USB设备未打开."));
        return -1;
    }
    return unit->fSendData(AData, ALength);
}

bool TUSBSIL::fFindMeterModel(const QString& ACommID, uint8_t& AModel) {
    AModel = 0;
    if (!gMeterControlList) {
        pShowDebugMsg(clr::Maroon, TAG_RECE, QStringLiteral("gMeterControlList无效！"));
        return false;
    }
    // Read in place: the record is large and this runs for every report.
    for (const auto& [id, meter] : *gMeterControlList) {
        if (id != ACommID) continue;
        AModel = meter.MeterModel;
        return true;
    }
    pShowDebugMsg(clr::Maroon, TAG_RECE,
                  QStringLiteral("gMeterControlList未找到对应的数据,CommID=[") + ACommID +
                      QStringLiteral("]."));
    return false;
}

void TUSBSIL::pHandleReceiveData() {
    if (!gReceDataQueue) return;
    // Entered again from a modal loop inside a receiver: the drain that runs takes the reports
    // that arrived meanwhile after the rest of its current read.
    if (FDraining) return;
    FDraining = true;
    const TReceivePathScope receivePath;
    QPointer<TUSBSIL> self(this);
    const bool listened = fDebugListened();
    while (self && gReceDataQueue && !gReceDataQueue->empty()) {
        const TUSBReceData rec = std::move(gReceDataQueue->front());
        gReceDataQueue->pop_front();
        const int n = std::clamp(rec.ReceNumber, 0, USB_MAX_REPORTS_PER_READ);
        for (int i = 0; i < n && self; ++i) {
            const TUSBReceSubData& sub = rec.ReceiveData[i];
            const int len = std::clamp(sub.DataLength, 0, USB_INPUT_PAYLOAD_MAX);
            // The length only: a report may hold part of an access password.
            if (listened)
                pShowDebugMsg(
                    clr::DarkOrange, TAG_RECE,
                    QStringLiteral("USB收到数据[%1]SubIndex[%2]/%3].").arg(len).arg(i + 1).arg(n));
            uint8_t model = 0;
            if (!fFindMeterModel(rec.CommID, model)) continue;
            if (model == METER_MODEL_PROTOTYPE)
                pShowDebugMsg(clr::Blue, TAG_RECE, QStringLiteral("测试数据也需要上级单元处理."));
            TCommReceiveEvent receiver = FOnUSBReceiveEvent;
            if (receiver) receiver(sub.ReceData.data(), len, rec.CommID);
        }
    }
    if (self) FDraining = false;
}

bool TUSBSIL::event(QEvent* AEvent) {
    if (AEvent->type() != HIDMessageEventType) return TBaseUnit::event(AEvent);
    // The layer is its own main handle when none was given.
    const auto* msg = static_cast<THidMessageEvent*>(AEvent);
    if (msg->WParam == HID_RECE_DATA) pHandleReceiveData();
    if (msg->WParam == HID_SHOW_ERROR) {
        if (msg->LParam == ERR_HID_UNKONWN)
            pShowDebugMsg(clr::Fuchsia, TAG_MESSAGE,
                          QStringLiteral("[HID_SHOW_ERROR][ERR_HID_UNKONWN]."));
        if (msg->LParam == ERR_HID_OVERLAPPED_IN_READ)
            pShowDebugMsg(clr::Fuchsia, TAG_MESSAGE,
                          QStringLiteral("[HID_SHOW_ERROR][ERR_HID_OVERLAPPED_IN_READ]."));
        if (msg->LParam == ERR_HID_NO_LINKED_DEVICE)
            pShowDebugMsg(clr::Maroon, TAG_MESSAGE,
                          QStringLiteral("[HID_SHOW_ERROR][ERR_HID_NO_LINKED_DEVICE]."));
    }
    return true;
}
