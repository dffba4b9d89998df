// Device detection and link supervision: the start-up search over USB and the serial ports, the
// opening and greeting of one device at a time, the supervision tick that closes devices that do
// not answer and resends the last request to meters that fall silent, and the hand-over to the
// next device when a meter's initial reads end.

#include "uMeterDetection.h"

#include <QTimer>
#include <algorithm>
#include <exception>
#include <vector>

#include "uAppDataDef.h"
#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uCommonFunc.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// Tags passed to FLog.pShowDebugMsg to mark which routine logged a message; fOpenDetectDevice
// picks among the first four by caller.
const QString TAG_START = QStringLiteral("MainBLL.StartRun");
const QString TAG_START_LOG = QStringLiteral("MainBLL.StartRun()");
const QString TAG_SCAN = QStringLiteral("MainBLL.fScanComDevice");
const QString TAG_TIMER = QStringLiteral("MainBLL.OnFTimer");
const QString TAG_INIT_END = QStringLiteral("MainBLL.pHandleThisMeterInitEnd");
const QString TAG_TICK = QStringLiteral("BLL.OnFTimer");
const QString TAG_TICK_LOG = QStringLiteral("BLL.OnFTimer()");
const QString TAG_INIT_END_LOG = QStringLiteral("BLL.pHandleThisMeterInitEnd()");
const QString TAG_ADD = QStringLiteral("MainBLL.pAddNewMeterCtrlDataToList()");
const QString TAG_PATHS = QStringLiteral("BLL.pShowUSBPathList()");

// The prototype greeting is a zeroed buffer of this size with the test byte first; only that
// single byte is sent.
constexpr uint8_t USB_PROTOTYPE_TEST_BYTE = 0x12;
constexpr int USB_PROTOTYPE_BUF_SIZE = 65;

// Keeps the low 16 bits as four upper-case hex digits, zero-padded: 0x1A gives "001A" and -1 gives
// "FFFF".
QString Hex4(int32_t AValue) {
    return QStringLiteral("%1").arg(AValue & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

QString USBIDText(const TUSBInfo& AInfo) {
    return "VendorID[" + Hex4(AInfo.VendorID) + "]" + "ProductID[" + Hex4(AInfo.ProductID) + "]";
}

// Devices of these two models are accepted without a greeting and without supervision.
bool IsUSBTestDevice(uint8_t ADetectCode) {
    return ADetectCode == METER_MODEL_USB_TEST || ADetectCode == METER_MODEL_USB_TEST2;
}

// Kind text of pHandleThisMeterInitEnd; empty for models that are not announced.
QString MeterKindText(uint8_t AModel) {
    // Any model not listed gives an empty text, and pHandleThisMeterInitEnd then makes no
    // announcement for it.
    switch (AModel) {
        case METER_MODEL_NONE:
            return QStringLiteral("未知类型");
        case METER_MODEL_ZOR4:
        case METER_MODEL_ZOR8:
            return QStringLiteral("热流计");
        case METER_MODEL_VEX1:
            return QStringLiteral("温湿度仪");
        case METER_MODEL_PROTOTYPE:
            return QStringLiteral("温湿度仪样机");
        case METER_MODEL_NUX1:
        case METER_MODEL_MERO:
            return QStringLiteral("智能传感器");
        case METER_MODEL_KZOR:
            return QStringLiteral("高速仪表");
        default:
            return QString();
    }
}

}  // namespace

// Unknown mode values give an empty string, so the log shows "[]".
QString fComDetectModeToStr(int32_t AMode) {
    switch (AMode) {
        case ComDetectModes::None:
            return QStringLiteral("None");
        case ComDetectModes::AppInit:
            return QStringLiteral("AppInit");
        case ComDetectModes::ScanMeter:
            return QStringLiteral("ScanMeter");
        case ComDetectModes::MeterInUpdate:
            return QStringLiteral("MeterInUpdate");
        default:
            return QString();
    }
}

// ---------------------------------------------------------------------------------------------
// Construction and bindings

TMeterDetection::TMeterDetection(TBaseUnit& ALog, TMeterRecordStore& AStore,
                                 IMeterDetectionHooks& AHooks)
    : FTimer(std::make_unique<QTimer>()), FLog(ALog), FStore(AStore), FHooks(AHooks) {
    // The serial port list is filled once here; StartRun and fGetNextDevice walk this copy.
    GetComPortList(FComPortList);
    // The first timeout waits FTimerFirstInterval; OnFTimer then switches the timer to
    // FTimerTickInterval.
    FTimer->setInterval(FTimerFirstInterval);
    // The timer is owned through FTimer, so it and this connection go away with the object before
    // `this` could dangle.
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { OnFTimer(); });
}

TMeterDetection::~TMeterDetection() = default;

void TMeterDetection::SetHostType(THostType AHostType) {
    FHostType = AHostType;
    // Only these three host types lengthen the first wait to 3000 ms; the others keep the current
    // first interval.
    if (AHostType == uhtZORLab || AHostType == uhtDaqServer || AHostType == uhtFurnaceApp) {
        FTimerFirstInterval = 3000;
        FTimer->setInterval(FTimerFirstInterval);
    }
}

void TMeterDetection::SetTimerIntervals(int AFirstMs, int ATickMs) {
    FTimerFirstInterval = AFirstMs;
    FTimerTickInterval = ATickMs;
    FTimer->setInterval(AFirstMs);
}

// Kept even without a container, so that it is here before the container uses it.
void TMeterDetection::SetMainHandle(TMainHandle AHandle) {
    FMainHandle = AHandle;
    if (FCommContainer) FCommContainer->SetMainHandle(AHandle);
}

bool TMeterDetection::IsDetectTimerActive() const {
    return FTimer->isActive();
}

int TMeterDetection::DetectTimerInterval() const {
    return FTimer->interval();
}

int TMeterDetection::DetectTimerRemainingMs() const {
    return FTimer->remainingTime();
}

// find instead of operator[], so querying an unknown device gives 0 without adding an entry.
int TMeterDetection::fGetRepeatSendCount(const QString& ACommID) const {
    auto it = FRepeatSendCount.find(ACommID);
    return it == FRepeatSendCount.end() ? 0 : it->second;
}

uint8_t TMeterDetection::fGetChainRequest(const QString& ACommID) const {
    auto it = FChainRequest.find(ACommID);
    return it == FChainRequest.end() ? uint8_t(0) : it->second;
}

uint8_t TMeterDetection::fGetRepeatMeterModel(const QString& ACommID) const {
    auto it = FRepeatCommIDs.find(ACommID);
    return it == FRepeatCommIDs.end() ? uint8_t(0) : it->second;
}

// Clears the resend count and chain request but not FRepeatCommIDs; the close routines erase that
// entry themselves.
void TMeterDetection::pForgetDevice(const QString& ACommID) {
    FRepeatSendCount.erase(ACommID);
    FChainRequest.erase(ACommID);
}

// ---------------------------------------------------------------------------------------------
// Events

void TMeterDetection::pShowInitPrompt(uint8_t APromptID, const QString& AParam) {
    // The prompt text is built in the current language from the prompt number and its parameter.
    FHooks.pOnInitPrompt(fGetScanPromptText(FAppLanguageID, APromptID, AParam));
}

void TMeterDetection::pEnableDetectTimer() {
    // Started again even when running: a device greeted just before a tick would otherwise be
    // closed as silent before it could answer.
    FTimer->start();
}

// ---------------------------------------------------------------------------------------------
// The meter list and the USB devices

void TMeterDetection::pAddNewMeterCtrlDataToList(const QString& ACommID, uint8_t ACommType,
                                                 const TMeterControl& AMeterControl,
                                                 const TUSBInfo& AUSBInfo) {
    // Without a meter list the device is not recorded, and nothing is logged.
    if (!FStore.LPMeterControlList()) return;
    try {
        TMeterControl mc = AMeterControl;
        mc.CommID = ACommID;
        mc.CommType = ACommType;
        // Serial devices are named by their port, USB devices "USB-" plus the decimal VendorID
        // (1155 gives "USB-1155"); a TCP record keeps the name it came with.
        if (ACommType == uint8_t(TMeterCommInterfaceType::mcitRS232))
            mc.CommName = ACommID;
        else if (ACommType == uint8_t(TMeterCommInterfaceType::mcitUSBHID))
            mc.CommName = "USB-" + QString::number(AUSBInfo.VendorID);
        // An existing entry with the same ID is replaced, so reopening a device does not duplicate
        // it.
        FStore.LPMeterControlList()->AddOrSetValue(ACommID, mc, TRecordKey());
        FLog.pShowDebugMsg(clr::Maroon, TAG_ADD,
                           "MeterControlList --> 加入数据ID[" + ACommID + "].");
    } catch (const std::exception& e) {
        FLog.pShowDebugMsg(
            clr::Red, TAG_ADD,
            "MeterControlList --> 加入数据ID[" + ACommID + "].ERR=" + ExceptionText(e));
    }
}

// Does not clear FUSBDeviceList; StartRun clears it first. Returns true whenever anything was
// detected, even if no device was recognised.
bool TMeterDetection::fBuildUSBDeviceList() {
    if (!FUSBDetectList || !FUSBDeviceList) return false;
    for (auto it = FUSBDetectList->cbegin(); it != FUSBDetectList->cend(); ++it) {
        const TUSBInfo& info = it.value();
        const uint8_t code =
            fDeviceTypeToDetectCode(USBVIDToDeviceType(info.VendorID, info.ProductID));
        // Detect code 0 marks an unrecognised VID/PID pair; such devices are not added and are
        // never opened.
        if (code == 0) continue;
        TUSBInfo recognised = info;
        recognised.MeterModel = code;
        FUSBDeviceList->insert(info.ID, recognised);
    }
    return !FUSBDetectList->isEmpty();
}

void TMeterDetection::pShowUSBPathList() {
    QString text;
    for (int i = 0; i < FUSBPathList.size(); ++i)
        text += "idx[" + QString::number(i) + "]ID[" + FUSBPathList[i] + "]\n";
    FLog.pShowDebugMsg(clr::Navy, TAG_PATHS, text);
}

// ---------------------------------------------------------------------------------------------
// Opening one device

TMeterDetection::TOpenResult TMeterDetection::fOpenDetectDevice(const QString& ACommID,
                                                                uint8_t ACommType, int32_t ATCPPort,
                                                                TOpenCaller ACaller) {
    // Any caller other than the first three gets TAG_INIT_END.
    const QString tag = ACaller == TOpenCaller::StartRun         ? TAG_START
                        : ACaller == TOpenCaller::ScanMeter      ? TAG_SCAN
                        : ACaller == TOpenCaller::NextAfterClose ? TAG_TIMER
                                                                 : TAG_INIT_END;
    const bool isUSB = ACommType == uint8_t(TMeterCommInterfaceType::mcitUSBHID);
    const bool isSerial = ACommType == uint8_t(TMeterCommInterfaceType::mcitRS232);
    const bool isTCP = ACommType == uint8_t(TMeterCommInterfaceType::mcitTCP);
    // Unsupported interface types fail before anything is opened or recorded.
    if (!isUSB && !isSerial && !isTCP) return TOpenResult::Failed;

    // 1. Open the device.
    TUSBInfo info;
    QString idText;
    if (isUSB) {
        // A USB device must be in the list built by StartRun; only a scan reports a miss.
        if (!FUSBDeviceList || !FUSBDeviceList->contains(ACommID)) {
            if (ACaller == TOpenCaller::ScanMeter)
                FLog.pShowDebugMsg(clr::Maroon, tag,
                                   "FUSBDeviceList不存在[" + ACommID + "]的设备.");
            return TOpenResult::Failed;
        }
        info = FUSBDeviceList->value(ACommID);
        idText = USBIDText(info);
        if (!FCommContainer || !FCommContainer->fOpenUSBDevice(ACommID)) {
            FLog.pShowDebugMsg(clr::Maroon, tag,
                               ACaller == TOpenCaller::StartRun
                                   ? "打开设备[" + idText + "]失败."
                                   : "打开设备[" + idText + "]失败,继续搜索下一个设备.");
            return TOpenResult::Failed;
        }
        if (ACaller == TOpenCaller::StartRun) pShowInitPrompt(3, QStringLiteral("USB"));
    } else {
        // The port held in FPIDComPost is never opened for detection.
        if (isSerial && !FPIDComPost.isEmpty() && FPIDComPost == ACommID) {
            FLog.pShowDebugMsg(clr::DarkMagenta, tag,
                               "串口[" + FPIDComPost + "]已经与预留给PID设备,不予操作.");
            return TOpenResult::Failed;
        }
        if (!FCommContainer) return TOpenResult::Failed;
        const bool opened = isSerial ? FCommContainer->fCreateComPort(ACommID)
                                     : FCommContainer->fOpenTCPClient(ACommID, ATCPPort);
        if (!opened) return TOpenResult::Failed;
        info.ID = ACommID;
        info.DevicePath = ACommID;
        // For serial and TCP the model stays unknown until the meter answers.
        info.MeterModel = METER_MODEL_UNKNOWN;
    }
    const uint8_t model = isUSB ? info.MeterModel : METER_MODEL_UNKNOWN;

    // 2. The detection record: a new device starts from the defaults, never from the blocks of
    // the meter detected before it (a block this model or firmware is not asked for would keep
    // the other meter's content).
    TMeterControl detectRecord = DefaultMeterControl();
    detectRecord.CommID = ACommID;
    detectRecord.CommType = ACommType;
    detectRecord.DeviceSNStr.clear();
    detectRecord.MeterModel = model;
    detectRecord.AppRunState = AppRunStates::Opened;
    // The detection record becomes the init control, the record OnFTimer supervises.
    if (FStore.LPInitControl()) *FStore.LPInitControl() = detectRecord;

    // 3. The meter list.
    pAddNewMeterCtrlDataToList(ACommID, ACommType, detectRecord, info);
    // Resets the counters, so a reopened ID starts again from zero resends.
    pForgetDevice(ACommID);

    // 4. The greeting.
    if (isUSB && IsUSBTestDevice(model)) {
        if (ACaller == TOpenCaller::StartRun)
            FLog.pShowDebugMsg(clr::Blue, tag,
                               "打开USB测试设备[" + idText + "]成功,不发送心跳即认可.");
        else if (ACaller == TOpenCaller::ScanMeter)
            FLog.pShowDebugMsg(
                clr::Blue, tag,
                (model == METER_MODEL_USB_TEST ? "打开USB测试设备[" : "打开USB测试设备2[") +
                    idText + "]成功,不执行指令发送.");
        return TOpenResult::TestDevice;
    }
    if (isUSB && model == METER_MODEL_PROTOTYPE) {
        FLog.pShowDebugMsg(clr::Blue, tag, "打开样机[" + idText + "]成功,准备发送测试数据.");
        uint8_t buf[USB_PROTOTYPE_BUF_SIZE] = {};
        buf[0] = USB_PROTOTYPE_TEST_BYTE;
        FCommContainer->fSendData(ACommID, buf, 1);
    } else if (isUSB) {
        FLog.pShowDebugMsg(clr::Blue, tag, "打开设备[" + idText + "]成功,准备发送心跳.");
        pSendReadRequest(ACommID, ALIVE, QStringLiteral("缺省USB口心跳检测"));
        // Only a scan or the move after an init end marks the meter as greeted; start-up greetings
        // do not.
        if (ACaller == TOpenCaller::ScanMeter || ACaller == TOpenCaller::NextAfterInitEnd)
            FStore.pSetMeterAppSubRunState(ACommID, AppSubRunStates::Greeted);
    } else {
        if (ACaller == TOpenCaller::StartRun) {
            FLog.pShowDebugMsg(clr::DarkGreen, tag,
                               "打开串口设备[" + ACommID + "]成功,准备进一步处理...");
            pShowInitPrompt(3, ACommID);
        } else if (ACaller == TOpenCaller::NextAfterClose) {
            FLog.pShowDebugMsg(clr::DarkGreen, tag,
                               "打开设备[" + ACommID + "]成功,准备进一步处理...");
        }
        pSendReadRequest(ACommID, ALIVE, QStringLiteral("心跳检测"));
    }
    pEnableDetectTimer();
    // Tells fGetNextDevice which list the search is in when it continues.
    FCurrentComType = ACommType;
    return TOpenResult::Greeted;
}

// Searches downward from the current position. Serial ports below FCurrentComPortIndex skip empty
// entries. The USB list steps one below FCurrentUSBIndex, stops at an empty entry and then falls
// over to the serial list from its end. With three USB paths and FCurrentUSBIndex 2, it tries
// index 1, then 0, then the last serial port.
bool TMeterDetection::fGetNextDevice(QString& ACommID, uint8_t& ACommType) {
    const auto lastSerialBelow = [this](int AFrom) {
        for (int i = AFrom - 1; i >= 0; --i)
            if (!FComPortList[i].isEmpty()) return i;
        return -1;
    };
    if (FCurrentComType == uint8_t(TMeterCommInterfaceType::mcitRS232)) {
        // Clamped so a stale index above the list size cannot read past it.
        const int i = lastSerialBelow(std::min<int>(FCurrentComPortIndex, FComPortList.size()));
        if (i < 0) return false;
        FCurrentComPortIndex = i;
        ACommID = FComPortList[i];
        ACommType = FCurrentComType;
        return true;
    }
    if (FCurrentComType == uint8_t(TMeterCommInterfaceType::mcitUSBHID)) {
        pShowUSBPathList();
        if (FCurrentUSBIndex > 0 && FCurrentUSBIndex <= FUSBPathList.size() &&
            !FUSBPathList[FCurrentUSBIndex - 1].isEmpty()) {
            --FCurrentUSBIndex;
            ACommID = FUSBPathList[FCurrentUSBIndex];
            ACommType = FCurrentComType;
            return true;
        }
        const int i = lastSerialBelow(FComPortList.size());
        if (i < 0) return false;
        FCurrentComType = uint8_t(TMeterCommInterfaceType::mcitRS232);
        FCurrentComPortIndex = i;
        ACommID = FComPortList[i];
        ACommType = FCurrentComType;
        return true;
    }
    // TCP, or no type yet, has no next device.
    return false;
}

// Tries devices until one is greeted; devices that fail to open, and test devices, are passed
// over.
bool TMeterDetection::fDetectNextDevice(TOpenCaller ACaller) {
    const QString tag = ACaller == TOpenCaller::NextAfterClose ? TAG_TICK_LOG : TAG_INIT_END_LOG;
    QString commID;
    uint8_t commType = 0;
    while (fGetNextDevice(commID, commType)) {
        FLog.pShowDebugMsg(clr::Navy, tag, "当前设备检测完毕,继续监测新设备[" + commID + "].");
        if (ACaller == TOpenCaller::NextAfterClose) pShowInitPrompt(3, commID);
        // A test device is accepted without a greeting, as at start, and the search goes on:
        // greeting nothing and waiting for an answer would only close it again.
        if (fOpenDetectDevice(commID, commType, 0, ACaller) == TOpenResult::Greeted) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Start-up detection

void TMeterDetection::StartRun() {
    FLog.pShowDebugMsg(clr::Maroon, TAG_START_LOG, QStringLiteral("重新与仪器通信..."));
    pShowInitPrompt(1, QString());
    FLog.pShowDebugMsg(clr::Gold, TAG_START,
                       "FComDetectMode = [" + fComDetectModeToStr(FComDetectMode) + "]-->空.");
    FComDetectMode = ComDetectModes::AppInit;

    bool detecting = false;
    // Only these host types search USB; NUX only logs, and all others go straight to the serial
    // ports.
    const bool searchUSB = FHostType == uhtFactorySet || FHostType == uhtZORLab ||
                           FHostType == uhtVEXLab || FHostType == uhtDaqServer ||
                           FHostType == uhtFurnaceApp;
    if (searchUSB && FCommContainer) {
        // A failed USB detection falls through to the serial search.
        if (!FCommContainer->fDetectUSBDevice()) {
            FLog.pShowDebugMsg(clr::Maroon, QStringLiteral("Main"), QStringLiteral("检测失败."));
        } else {
            FLog.pShowDebugMsg(clr::Blue, TAG_START, QStringLiteral("检测成功."));
            if (FUSBDeviceList) FUSBDeviceList->clear();
            fBuildUSBDeviceList();
            FUSBPathList.clear();
            if (FUSBDeviceList)
                for (auto it = FUSBDeviceList->cbegin(); it != FUSBDeviceList->cend(); ++it)
                    FUSBPathList << it.value().DevicePath;
            QString list = QStringLiteral("已经检测到的可用USB设备:");
            for (int i = FUSBPathList.size() - 1; i >= 0; --i)
                list += "(" + QString::number(i) + ")[" + FUSBPathList[i] + "]";
            FLog.pShowDebugMsg(clr::Blue, TAG_START, list);
            // Searched from the highest index down. The first greeted device stops the search, and
            // its index is where fGetNextDevice continues.
            for (int i = FUSBPathList.size() - 1; i >= 0; --i) {
                const TOpenResult r =
                    fOpenDetectDevice(FUSBPathList[i], uint8_t(TMeterCommInterfaceType::mcitUSBHID),
                                      0, TOpenCaller::StartRun);
                if (r == TOpenResult::Greeted) {
                    FCurrentUSBIndex = i;
                    detecting = true;
                    break;
                }
            }
        }
    } else if (FHostType == uhtNUXLab) {
        FLog.pShowDebugMsg(clr::Blue, TAG_START, QStringLiteral("NUX不检测USB端口."));
    }

    if (!detecting) {
        FLog.pShowDebugMsg(clr::Maroon, TAG_START, QStringLiteral("准备检查串口."));
        FIsUseDefaultComPort = false;
        // Serial ports are also searched from the end of the list downward.
        for (int i = FComPortList.size() - 1; i >= 0; --i) {
            if (fOpenDetectDevice(FComPortList[i], uint8_t(TMeterCommInterfaceType::mcitRS232), 0,
                                  TOpenCaller::StartRun) == TOpenResult::Greeted) {
                FCurrentComPortIndex = i;
                detecting = true;
                break;
            }
        }
    }

    // With nothing greeted the start-up ends here. Otherwise it ends through pCloseNoAnswerDevice
    // or pHandleThisMeterInitEnd.
    if (!detecting) FHooks.pOnInitEnd();
}

// ---------------------------------------------------------------------------------------------
// One device on request

bool TMeterDetection::fScanComDevice(const TMeterControl& AMeterControl, int32_t ADetectMode) {
    // The mode and FLastCommID are set even when the comm type is rejected below.
    FComDetectMode = ADetectMode;
    FLog.pShowDebugMsg(clr::Gold, TAG_SCAN,
                       "FComDetectMode = [" + fComDetectModeToStr(FComDetectMode) + "].");
    FLastCommID = AMeterControl.CommID;
    // Assumes the interface values from RS232 to TCP are contiguous; fOpenDetectDevice checks the
    // three types again.
    if (AMeterControl.CommType < uint8_t(TMeterCommInterfaceType::mcitRS232) ||
        AMeterControl.CommType > uint8_t(TMeterCommInterfaceType::mcitTCP))
        return false;
    // A test device counts as success here because only Failed is refused.
    return fOpenDetectDevice(AMeterControl.CommID, AMeterControl.CommType, AMeterControl.TCPPort,
                             TOpenCaller::ScanMeter) != TOpenResult::Failed;
}

// ---------------------------------------------------------------------------------------------
// Supervision

void TMeterDetection::OnFTimer() {
    // Only the first tick changes the interval; later ticks find it already set.
    if (FTimer->interval() != FTimerTickInterval) FTimer->setInterval(FTimerTickInterval);
    if (FLog.fDebugListened())
        FLog.pShowDebugMsg(clr::SkyBlue, TAG_TICK, "FTimerCount=" + QString::number(FTimerCount));
    ++FTimerCount;
    pForgetGoneReReads();
    // While a detection is in progress, only the detected device and the re-read meters are
    // checked, not the rest of the meter list.
    if (FStore.LPInitControl() && !FStore.LPInitControl()->CommID.isEmpty()) {
        const TMeterControl mc = *FStore.LPInitControl();
        // Ids first: a check may close a meter and end its re-read.
        std::vector<QString> repeats;
        for (const auto& [commID, model] : FRepeatCommIDs)
            if (commID != mc.CommID) repeats.push_back(commID);
        pCheckMeterLink(mc);
        // Every meter read again after its greeting beside the detected one is watched as well.
        for (const QString& commID : repeats) {
            TMeterControl repeat;
            // Checked again because a previous check in this loop may have ended this re-read.
            if (fIsRepeatCommID(commID) && FStore.fGetMeterControl(commID, repeat))
                pCheckMeterLink(repeat);
        }
        return;
    }
    if (!FStore.LPMeterControlList()) return;
    // Copies first: a check may close a meter and take it out of the list.
    std::vector<TMeterControl> meters;
    meters.reserve(FStore.LPMeterControlList()->Count());
    for (const auto& [commID, mc] : *FStore.LPMeterControlList()) meters.push_back(mc);
    for (const TMeterControl& mc : meters) pCheckMeterLink(mc);
}

// A Linked meter works in two-tick cycles. DelayCount 0 is set to 1 and waits one tick. On the
// next tick the last request is resent and the count goes up. Once the count has reached
// MAX_REPEAT_SEND_COUNT, the device is closed at the next waited tick instead.
void TMeterDetection::pCheckMeterLink(const TMeterControl& AMeterControl) {
    const QString& id = AMeterControl.CommID;
    const bool isDetected =
        FStore.LPInitControl() && !id.isEmpty() && FStore.LPInitControl()->CommID == id;
    switch (AMeterControl.AppRunState) {
        case AppRunStates::Linked: {
            if (AMeterControl.DelayCount == 0) {
                FStore.pSetMeterDelayCount(id, 1);
                return;
            }
            const int sent = fGetRepeatSendCount(id);
            if (sent >= MAX_REPEAT_SEND_COUNT) {
                FLog.pShowDebugMsg(clr::Red, TAG_TICK_LOG,
                                   "当前设备[" + id + "]重复发送指令" + QString::number(sent) +
                                       "次后仍没有回应,按无回应设备关闭.");
                // The detected device, a re-read meter and any other listed meter are each closed
                // their own way.
                if (isDetected)
                    pCloseNoAnswerDevice(AMeterControl);
                else if (fIsRepeatCommID(id))
                    pCloseSilentReRead(AMeterControl);
                else
                    pCloseSilentMeter(AMeterControl);
                return;
            }
            FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG, QStringLiteral("准备重复发送指令."));
            if (FHooks.fDetectionCommHandle()) FHooks.fDetectionCommHandle()->pRepeatReadCmd(id);
            // Counted even when no comm handle was available to resend.
            FRepeatSendCount[id] = sent + 1;
            FStore.pSetMeterDelayCount(id, 0);
            return;
        }
        case AppRunStates::Ready:
            FLog.pShowDebugMsg(clr::Purple, TAG_TICK_LOG, QStringLiteral("READY."));
            return;
        case AppRunStates::Acquiring:
            return;
        // In any other state only the detected device is closed; other meters are left to their
        // sessions.
        default:
            if (isDetected) pCloseNoAnswerDevice(AMeterControl);
            return;
    }
}

// Returns false for an unknown comm type, and callers then skip removing the record. A USB close
// always reports closed because it returns no result.
bool TMeterDetection::fCloseDevice(const TMeterControl& AMeterControl, bool& AClosed,
                                   QString& AKindText) {
    AClosed = false;
    switch (AMeterControl.CommType) {
        case uint8_t(TMeterCommInterfaceType::mcitRS232):
            AKindText = QStringLiteral("当前RS232设备[");
            AClosed = FCommContainer && FCommContainer->fCloseComPort(AMeterControl.CommID);
            return true;
        case uint8_t(TMeterCommInterfaceType::mcitUSBHID):
            AKindText = QStringLiteral("当前USB设备[");
            if (FCommContainer) FCommContainer->pHid_CloseThisDevice(AMeterControl.CommID);
            AClosed = true;
            return true;
        case uint8_t(TMeterCommInterfaceType::mcitTCP):
            AKindText = QStringLiteral("当前TCP设备[");
            AClosed = FCommContainer && FCommContainer->fCloseTCPClient(AMeterControl.CommID);
            return true;
        default:
            return false;
    }
}

// Shows prompt 5. The record is removed and the init control emptied only when the close
// succeeded, after which OnFTimer stops supervising it.
void TMeterDetection::pCloseNoAnswerDevice(const TMeterControl& AMeterControl) {
    const QString id = AMeterControl.CommID;
    FLog.pShowDebugMsg(clr::Fuchsia, TAG_TICK_LOG, "当前设备[" + id + "]没有回应,需要关闭.");
    pShowInitPrompt(5, id);
    bool closed = false;
    QString kind;
    if (fCloseDevice(AMeterControl, closed, kind)) {
        if (closed) {
            FStore.pRemoveMeter(id);
            if (FStore.LPInitControl()) *FStore.LPInitControl() = EmptyMeterControl();
            FLog.pShowDebugMsg(clr::MoneyGreen, TAG_TICK_LOG, kind + id + "]从记录中删除成功.");
        } else {
            FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG, kind + id + "]从记录中删除失败.");
        }
    }
    // The counters and re-read entry are dropped even when the close failed.
    pForgetDevice(id);
    FRepeatCommIDs.erase(id);

    // At start-up the search moves to the next device, and the end is reported only when none is
    // left. Scan and update modes stop at this device and keep their mode.
    switch (FComDetectMode) {
        case ComDetectModes::AppInit:
            if (fDetectNextDevice(TOpenCaller::NextAfterClose)) return;
            // Stops the timer only when no re-read is still being watched.
            pStopDetectionTimer();
            FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG,
                               QStringLiteral("初始化设备连接检测完毕."));
            FHooks.pOnDetectEnd(id, ComDetectModes::AppInit, DetectResults::NoAnswer);
            FLog.pShowDebugMsg(
                clr::Gold, TAG_TIMER,
                "FComDetectMode = [" + fComDetectModeToStr(ComDetectModes::AppInit) + "]-->空.");
            FComDetectMode = ComDetectModes::None;
            return;
        case ComDetectModes::ScanMeter:
        case ComDetectModes::MeterInUpdate:
            pStopDetectionTimer();
            FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG,
                               "特殊检测模式下设备[" + id + "]连接检测完毕.");
            FHooks.pOnDetectEnd(id, FComDetectMode, DetectResults::NoAnswer);
            return;
        default:
            FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG,
                               "特殊检测模式下设备[" + id + "]连接检测时出现了无效检测模式.");
            return;
    }
}

// For a silent listed meter no prompt is shown and no detection end is reported.
void TMeterDetection::pCloseSilentMeter(const TMeterControl& AMeterControl) {
    const QString id = AMeterControl.CommID;
    bool closed = false;
    QString kind;
    if (fCloseDevice(AMeterControl, closed, kind)) {
        if (closed) {
            FStore.pRemoveMeter(id);
            FLog.pShowDebugMsg(clr::MoneyGreen, TAG_TICK_LOG, kind + id + "]从记录中删除成功.");
        } else {
            FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG, kind + id + "]从记录中删除失败.");
        }
    }
    pForgetDevice(id);
    FRepeatCommIDs.erase(id);
}

// A silent re-read is reported as the end of a MeterInUpdate detection, and the timer stops if
// nothing else needs it.
void TMeterDetection::pCloseSilentReRead(const TMeterControl& AMeterControl) {
    const QString id = AMeterControl.CommID;
    FLog.pShowDebugMsg(clr::Fuchsia, TAG_TICK_LOG, "当前设备[" + id + "]没有回应,需要关闭.");
    pShowInitPrompt(5, id);
    pCloseSilentMeter(AMeterControl);
    FHooks.pOnDetectEnd(id, ComDetectModes::MeterInUpdate, DetectResults::NoAnswer);
    pStopTimerWhenIdle();
}

// Unlike pEnableDetectTimer, leaves a running timer's countdown as it is.
void TMeterDetection::pStartTimerWhenIdle() {
    if (!FTimer->isActive()) FTimer->start();
}

// Looks only at re-reads; pStopTimerWhenIdle also keeps the timer for a detection still being
// greeted or read.
void TMeterDetection::pStopDetectionTimer() {
    if (FRepeatCommIDs.empty()) FTimer->stop();
}

// Erasing through the iterator erase returns keeps the loop valid while entries are removed.
void TMeterDetection::pForgetGoneReReads() {
    bool forgot = false;
    for (auto it = FRepeatCommIDs.begin(); it != FRepeatCommIDs.end();) {
        TMeterControl mc;
        if (FStore.fGetMeterControl(it->first, mc)) {
            ++it;
            continue;
        }
        FLog.pShowDebugMsg(clr::Maroon, TAG_TICK_LOG,
                           "设备[" + it->first + "]已不在仪表列表中,停止重新读取.");
        it = FRepeatCommIDs.erase(it);
        forgot = true;
    }
    if (forgot) pStopTimerWhenIdle();
}

void TMeterDetection::pStopTimerWhenIdle() {
    if (!FRepeatCommIDs.empty()) return;
    // The detection record is being greeted or read: the detection still needs its tick.
    if (FStore.LPInitControl() && !FStore.LPInitControl()->CommID.isEmpty() &&
        FStore.LPInitControl()->AppRunState != AppRunStates::Ready &&
        FStore.LPInitControl()->AppRunState != AppRunStates::Acquiring)
        return;
    FTimer->stop();
}

// ---------------------------------------------------------------------------------------------
// End of a meter's initial reads

void TMeterDetection::pHandleThisMeterInitEnd(const QString& ACommID) {
    // The announcement and pOnMeterListed come only for a model with kind text that is also the
    // detected device; pOnMeterListed runs before pOnDetectEnd.
    TMeterControl mc;
    if (FStore.fGetMeterControl(ACommID, mc)) {
        const QString kind = MeterKindText(mc.MeterModel);
        if (!kind.isEmpty() && FStore.LPInitControl() &&
            FStore.LPInitControl()->CommID == ACommID) {
            FLog.pShowDebugMsg(clr::Navy, TAG_INIT_END_LOG,
                               "当前[" + kind + "]设备[" + ACommID + "]初始化通信成功完成.");
            pShowInitPrompt(6, MeterModelToStr(mc.MeterModel) + "(" +
                                   MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) + ")");
            // From here on the meter's record is its session's.
            FHooks.pOnMeterListed(ACommID);
            FHooks.pOnDetectEnd(ACommID, ComDetectModes::AppInit, DetectResults::InitEnd);
        }
    }
    // Only the resend count is dropped; the chain request stays.
    FRepeatSendCount.erase(ACommID);

    switch (FComDetectMode) {
        case ComDetectModes::AppInit:
            if (fDetectNextDevice(TOpenCaller::NextAfterInitEnd)) return;
            FLog.pShowDebugMsg(clr::Navy, TAG_INIT_END_LOG,
                               QStringLiteral("初始化检测已经没有可以搜索的端口了,搜索结束."));
            pStopDetectionTimer();
            FLog.pShowDebugMsg(
                clr::Gold, TAG_INIT_END + "1",
                "FComDetectMode = [" + fComDetectModeToStr(ComDetectModes::AppInit) + "]-->空.");
            FHooks.pOnDetectEnd(ACommID, ComDetectModes::AppInit, DetectResults::InitEnd);
            FComDetectMode = ComDetectModes::None;
            return;
        case ComDetectModes::ScanMeter:
        case ComDetectModes::MeterInUpdate:
            pStopDetectionTimer();
            FLog.pShowDebugMsg(clr::Maroon, TAG_INIT_END_LOG,
                               "特殊检测模式下设备[" + ACommID + "]连接检测完毕.");
            FHooks.pOnDetectEnd(ACommID, FComDetectMode, DetectResults::InitEnd);
            return;
        default:
            FLog.pShowDebugMsg(clr::Maroon, TAG_INIT_END_LOG,
                               "特殊检测模式下设备[" + ACommID + "]连接检测时出现了无效检测模式.");
            // For an unknown mode the detection ends as ComDetectModes::None and the mode is
            // reset.
            pStopDetectionTimer();
            FHooks.pOnDetectEnd(ACommID, ComDetectModes::None, DetectResults::InitEnd);
            FLog.pShowDebugMsg(
                clr::Gold, TAG_INIT_END + "3",
                "FComDetectMode = [" + fComDetectModeToStr(ComDetectModes::None) + "]-->空.");
            FComDetectMode = ComDetectModes::None;
            return;
    }
}
