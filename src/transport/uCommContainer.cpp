/*
 * Routes bytes between callers and three transport layers (serial, USB HID and TCP) through
 * FCommPortData, a table from communication ID to interface type. Opening a port or client through
 * the container adds its ID to the table, and a client reported by the TCP layer adds its IP.
 * fSendData looks up the ID and hands the buffer to the matching layer. Data received by any layer
 * funnels into OnUSBCommReceiveEvent and leaves through one receive event. Opens, closes, losses
 * and TCP changes raise the link-reset event, and the open, close, send and receive paths log
 * caught exceptions as red debug lines instead of letting them escape.
 */
#include "uCommContainer.h"

#include <exception>

#include "uCommonFunc.h"
#include "uUSBSIL.h"

namespace {
// Builds the source tag for debug lines, e.g. Tag("fSendData") gives "TCommContainer.fSendData()".
QString Tag(const char* AOperation) {
    return QStringLiteral("TCommContainer.") + QLatin1String(AOperation) + QStringLiteral("()");
}
}  // namespace

TCommContainer* gCommContainer = nullptr;

TCommContainer::TCommContainer(QObject* AOwner) : TBaseUnit(AOwner), FParaentComponent(AOwner) {
    // The layers live exactly as long as the container.
    FRS232SIL = new TRS232SIL(this);
    FTCPIPSIL = new TTCPIPSIL(this);
    // One lambda serves both the serial and the TCP layer, so incoming data from either one
    // reaches OnUSBCommReceiveEvent.
    auto receive = [this](const uint8_t* data, int length, const QString& commID) {
        OnUSBCommReceiveEvent(data, length, commID);
    };
    FRS232SIL->SetOnRS232ReceiveEvent(receive);
    FTCPIPSIL->SetOnTCPReceiveEvent(receive);
    FTCPIPSIL->SetOnTCPClientChangedEvent(
        [this](const QString& ip, int type) { OnTCPClientChanged(ip, type); });
    // A lost serial port raises the link reset even during exit, but it raises the port-lost event
    // only while FIsExit is false. The event is copied before the call, so a handler that replaces
    // it does not destroy the function that is running.
    FRS232SIL->SetOnRS232LostEvent([this](const QString& commID) {
        pRaiseLinkReset(commID);
        if (FIsExit) return;
        TCommLostEvent lost = FOnComPortLostEvent;
        if (lost) lost(commID);
    });
    FIsExit = false;
}

TCommContainer::~TCommContainer() {
    // Clearing the reset event first makes the closes below return early in pRaiseLinkReset, so no
    // reset callback reaches the owner while the container is being destroyed.
    FOnCommLinkResetEvent = nullptr;
    FCommPortData.clear();
    if (FRS232SIL) FRS232SIL->pCloseAllComPort();
    // The USB layer is not owned and its callbacks capture this, so they are cleared here before
    // the container goes.
    if (FUSBSIL && FUSBSIL->OnUSBReceiveEvent()) FUSBSIL->SetOnUSBReceiveEvent(nullptr);
    if (FUSBSIL) FUSBSIL->SetOnUSBClosedEvent(nullptr);
    // The TCP layer must not report its connections going down into a container being destroyed.
    if (FTCPIPSIL) FTCPIPSIL->SetOnTCPClientChangedEvent(nullptr);
}

void TCommContainer::SetUSBSIL(TUSBSIL* AUSBSIL) {
    if (AUSBSIL == FUSBSIL) return;
    // Dropping the destroyed-connection to the old layer keeps that layer's later destruction from
    // nulling the pointer to the new one.
    if (FUSBSIL) QObject::disconnect(FUSBSIL, &QObject::destroyed, this, nullptr);
    FUSBSIL = AUSBSIL;
    if (!FUSBSIL) return;
    // The layer belongs to the application object, which may release it first.
    connect(FUSBSIL, &QObject::destroyed, this, [this] { FUSBSIL = nullptr; });
    FUSBSIL->SetOnUSBReceiveEvent([this](const uint8_t* data, int length, const QString& commID) {
        OnUSBCommReceiveEvent(data, length, commID);
    });
    // Also the closes the layer makes itself (unplug, a unit given up).
    FUSBSIL->SetOnUSBClosedEvent([this](const QString& commID) { pRaiseLinkReset(commID); });
}

// Calls a copy of the reset event. A handler's exception is logged and does not reach the caller,
// which may be a layer's callback or a close in progress.
void TCommContainer::pRaiseLinkReset(const QString& ACommID) {
    TCommLinkResetEvent reset = FOnCommLinkResetEvent;
    if (!reset) return;
    try {
        reset(ACommID);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, Tag("pRaiseLinkReset"), "e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, Tag("pRaiseLinkReset"), QStringLiteral("e.msg="));
    }
}

void TCommContainer::SetMainHandle(TMainHandle AHandle) {
    FMainHandle = AHandle;
    // Always stored, but forwarded only to a USB layer that is set at the time of this call.
    if (FUSBSIL) FUSBSIL->SetMainHandle(AHandle);
}

void TCommContainer::pSetMaxSendDataLength(int ALength) {
    if (FRS232SIL) FRS232SIL->SetMaxSendBytes(ALength);
}

// Only layers that exist now get the relay, so call this after SetUSBSIL for the USB layer to be
// included.
void TCommContainer::pSetOnShowDebugMsg() {
    // Relayed, so that a layer builds its per-report lines only while the container's reach
    // someone.
    for (TBaseUnit* layer : {static_cast<TBaseUnit*>(FUSBSIL), static_cast<TBaseUnit*>(FRS232SIL),
                             static_cast<TBaseUnit*>(FTCPIPSIL)})
        if (layer) layer->SetDebugRelay(this);
}

// The lookup is exact with no trimming, so a serial port opened as " COM3 " is found only as
// "COM3". An unknown ID gives nullopt.
std::optional<TMeterCommInterfaceType> TCommContainer::fGetCommType(const QString& ACommID) const {
    auto it = FCommPortData.find(ACommID);
    if (it == FCommPortData.end()) return std::nullopt;
    return it->second;
}

// The IDs come out in the table's own iteration order, one for each routed link of any type.
QStringList TCommContainer::fGetCommIDList() const {
    QStringList list;
    for (const auto& [commID, type] : FCommPortData) list << commID;
    return list;
}

// ---- serial ----

bool TCommContainer::fCreateComPort(const QString& ACommID) {
    const QString tag = Tag("fCreateComPort");
    try {
        if (!FRS232SIL) {
            pShowDebugMsg(clr::Red, tag,
                          "创建Com通信接口失败,端口[" + ACommID + "].SIL接口未创建!");
            return false;
        }
        const QString name = ACommID.trimmed();
        // Checked before opening, so a reset is raised only for a port that was not open yet. For
        // example, opening " COM3 " twice raises one reset for "COM3", and the second call, if it
        // succeeds, just rewrites the same entry.
        const bool wasOpen = FRS232SIL->fGetComPort(name) != nullptr;
        if (FRS232SIL->fOpenComPort(ACommID)) {
            // The serial layer keys the port by its trimmed name; so does the routing table.
            FCommPortData[name] = TMeterCommInterfaceType::mcitRS232;
            if (!wasOpen) pRaiseLinkReset(name);
            pShowDebugMsg(clr::Green, tag, "创建Com通信接口成功,端口[" + ACommID + "].");
            return true;
        }
        pShowDebugMsg(clr::Maroon, tag, "创建Com通信接口失败,端口[" + ACommID + "].");
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag,
                      "创建Com通信接口失败,端口[" + ACommID + "].e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, "创建Com通信接口失败,端口[" + ACommID + "].e.msg=");
    }
    return false;
}

bool TCommContainer::fCloseComPort(const QString& ACommID) {
    const QString tag = Tag("fCloseComPort");
    try {
        // On success the trimmed key is removed and reset. On failure the routing entry stays and
        // a red line is logged.
        if (FRS232SIL && FRS232SIL->fCloseComPort(ACommID)) {
            FCommPortData.erase(ACommID.trimmed());
            pRaiseLinkReset(ACommID.trimmed());
            pShowDebugMsg(clr::Green, tag, "关闭所有Com通信接口[" + ACommID + "]成功.");
            return true;
        }
        pShowDebugMsg(clr::Red, tag, "关闭所有Com通信接口[" + ACommID + "]失败.");
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag,
                      "关闭所有Com通信接口[" + ACommID + "]失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, "关闭所有Com通信接口[" + ACommID + "]失败.e.msg=");
    }
    return false;
}

void TCommContainer::pCloseAllComPort() {
    // Names are taken before the close so that each closed port can still get its reset
    // afterwards. Then every serial entry leaves the table, while USB devices and TCP links are
    // closed through their layers without any entry being removed here.
    const QString tag = Tag("pCloseAllComPort");
    try {
        if (FRS232SIL) {
            const QStringList ports = FRS232SIL->fGetComPortList();
            FRS232SIL->pCloseAllComPort();
            for (const QString& port : ports) pRaiseLinkReset(port);
            // Closed serial ports leave the routing table, as with a single close.
            for (auto it = FCommPortData.begin(); it != FCommPortData.end();) {
                if (it->second == TMeterCommInterfaceType::mcitRS232)
                    it = FCommPortData.erase(it);
                else
                    ++it;
            }
        }
        pShowDebugMsg(clr::Green, tag, QStringLiteral("关闭所有Com通信接口成功."));
        if (FUSBSIL) FUSBSIL->pHid_CloseAllDevice();
        if (FTCPIPSIL) {
            fCloseTCPServer();
            pCloseAllTCPClient();
        }
        pShowDebugMsg(clr::Green, tag, QStringLiteral("关闭所有USB通信接口成功."));
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag, "关闭所有Com通信接口失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, QStringLiteral("关闭所有Com通信接口失败.e.msg="));
    }
}

// ---- USB ----

bool TCommContainer::fDetectUSBDevice() {
    try {
        // False with no USB layer; otherwise whatever the layer's detection returns.
        return FUSBSIL && FUSBSIL->fDetectAll();
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, Tag("fDetectUSBDevice"), "e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, Tag("fDetectUSBDevice"), QStringLiteral("e.msg="));
    }
    return false;
}

bool TCommContainer::fOpenUSBDevice(const QString& ACommID) {
    try {
        // As with serial, a reset is raised only for a device that was not open before. A return
        // of 0 from fHid_OpenDevice counts as success.
        const bool wasOpen = FUSBSIL && FUSBSIL->IsDeviceOpen(ACommID);
        if (FUSBSIL && FUSBSIL->fHid_OpenDevice(ACommID) == 0) {
            FCommPortData[ACommID] = TMeterCommInterfaceType::mcitUSBHID;
            if (!wasOpen) pRaiseLinkReset(ACommID);
            return true;
        }
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, Tag("fOpenUSBDevice"), "e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, Tag("fOpenUSBDevice"), QStringLiteral("e.msg="));
    }
    return false;
}

void TCommContainer::pHid_CloseThisDevice(const QString& ACommID) {
    try {
        // The entry stays: a later send reaches the USB layer, which refuses it.
        if (FUSBSIL) FUSBSIL->pHid_CloseThisDevice(ACommID);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, Tag("pHid_CloseThisDevice"), "e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, Tag("pHid_CloseThisDevice"), QStringLiteral("e.msg="));
    }
}

// ---- TCP ----

bool TCommContainer::fOpenTCPClient(const QString& AHost, int APort) {
    const QString tag = Tag("fOpenTCPClient");
    const QString where = "RemoteHost[" + AHost + "]端口[" + QString::number(APort) + "].";
    try {
        // The layer gets AHost as given, but the table is keyed by the trimmed host, so sends must
        // use the trimmed form to be routed.
        if (FTCPIPSIL && FTCPIPSIL->fOpenTCPClient(AHost, APort)) {
            FCommPortData[AHost.trimmed()] = TMeterCommInterfaceType::mcitTCP;
            pShowDebugMsg(clr::Green, tag, "创建TCPClient通信接口成功," + where);
            return true;
        }
        pShowDebugMsg(clr::Maroon, tag, "创建TCPClient通信接口失败," + where);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag,
                      "打开Tcp客户端通信接口[" + AHost + "]失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, "打开Tcp客户端通信接口[" + AHost + "]失败.e.msg=");
    }
    return false;
}

bool TCommContainer::fCloseTCPClient(const QString& AHost) {
    try {
        // The routing entry goes with the disconnect notification.
        return FTCPIPSIL && FTCPIPSIL->fCloseTCPClient(AHost);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, Tag("fCloseTCPClient"),
                      "关闭Tcp客户端通信接口[" + AHost + "]失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, Tag("fCloseTCPClient"),
                      "关闭Tcp客户端通信接口[" + AHost + "]失败.e.msg=");
    }
    return false;
}

void TCommContainer::pCloseAllTCPClient() {
    const QString tag = Tag("pCloseAllTCPClient");
    try {
        if (FTCPIPSIL) FTCPIPSIL->pCloseAllTCPClient();
        pShowDebugMsg(clr::Green, tag, QStringLiteral("关闭所有Tcp客户端通信接口成功."));
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag, "关闭所有Tcp客户端通信接口失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, QStringLiteral("关闭所有Tcp客户端通信接口失败.e.msg="));
    }
}

// Opening a server adds no routing entry. A connection to it enters the table later, through
// OnTCPClientChanged with type 0.
bool TCommContainer::fOpenTCPServer(const QString& ABindIP, int APort) {
    const QString tag = Tag("fOpenTCPServer");
    const QString where = "IP[" + ABindIP + "]端口[" + QString::number(APort) + "].";
    try {
        if (!FTCPIPSIL) {
            pShowDebugMsg(clr::Red, tag, "创建TCPServer通信接口失败," + where + "SIL接口未创建!");
            return false;
        }
        if (FTCPIPSIL->fOpenTCPServer(ABindIP, APort)) {
            pShowDebugMsg(clr::Green, tag, "创建TCPServer通信接口成功," + where);
            return true;
        }
        pShowDebugMsg(clr::Maroon, tag, "创建TCPServer通信接口失败," + where);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag,
                      "创建TCPServer通信接口失败," + where + "e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, "创建TCPServer通信接口失败," + where + "e.msg=");
    }
    return false;
}

bool TCommContainer::fCloseTCPServer() {
    const QString tag = Tag("fCloseTCPServer");
    try {
        if (!FTCPIPSIL) return false;
        // The log line reads as success whatever the layer returns, so callers must check the
        // returned value.
        const bool result = FTCPIPSIL->fCloseTCPServer();
        pShowDebugMsg(clr::Green, tag, QStringLiteral("关闭TCPServer通信接口成功."));
        return result;
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag, "关闭TCPServer通信接口失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, QStringLiteral("关闭TCPServer通信接口失败.e.msg="));
    }
    return false;
}

// ---- routing ----

int TCommContainer::fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    // Stays -1 for an unknown ID, for a known type whose layer is missing, and for any exception
    // caught below.
    int result = -1;
    try {
        auto it = FCommPortData.find(ACommID);
        if (it == FCommPortData.end()) {
            pShowDebugMsg(clr::Red, QStringLiteral("CommContainer.fSendData"),
                          "发送信息时未找到CommID[" + ACommID + "]对应的数据,放弃.");
            return -1;
        }
        switch (it->second) {
            case TMeterCommInterfaceType::mcitRS232:
                if (FRS232SIL) result = FRS232SIL->fSendData(ACommID, ABuf, ALength);
                break;
            case TMeterCommInterfaceType::mcitUSBHID:
                if (FUSBSIL) {
                    // The USB layer counts whole reports; callers see the message length.
                    result = FUSBSIL->fSendData(ACommID, ABuf, ALength);
                    // For example, if the layer returns 2 for a 100-byte message, the caller sees
                    // 100. A zero or negative count passes through unchanged.
                    if (result > 0) result = ALength;
                }
                break;
            case TMeterCommInterfaceType::mcitTCP:
                if (FTCPIPSIL) result = FTCPIPSIL->fSendData(ACommID, ABuf, ALength);
                break;
            default:
                pShowDebugMsg(clr::Maroon, QStringLiteral("CommContainer.fSendData"),
                              "发送信息时CommID[" + ACommID + "]未指定通信类型,放弃.");
                result = -1;
                break;
        }
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("TCommContainer.fSendData()"),
                      "发送数据失败.e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, QStringLiteral("TCommContainer.fSendData()"),
                      QStringLiteral("发送数据失败.e.msg="));
    }
    return result;
}

void TCommContainer::OnUSBCommReceiveEvent(const uint8_t* AData, int ALength,
                                           const QString& ACommID) {
    // During exit received data is dropped, and a receiver's exception is logged instead of going
    // back into the layer.
    if (FIsExit) return;
    // A copy: the receiver may replace the event while it runs.
    TCommReceiveEvent receiver = FOnComPortReceiveEvent;
    if (!receiver) return;
    try {
        receiver(AData, ALength, ACommID);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("CommContainer.OnUSBCommReceiveEvent"),
                      "消息处理失败,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, QStringLiteral("CommContainer.OnUSBCommReceiveEvent"),
                      QStringLiteral("消息处理失败,e.msg="));
    }
}

// The application's event sees every change, even one with an empty IP. Only types 0 and 1 with an
// IP then raise a reset, before the table changes: type 0 routes the IP as TCP and type 1 removes
// it. Other types reach the application alone.
void TCommContainer::OnTCPClientChanged(const QString& AIP, int AChangedType) {
    if (FIsExit) return;
    try {
        TTCPClientChangedEvent changed = FOnTCPClientChangedEvent;
        if (changed) changed(AIP, AChangedType);
        if (AIP.isEmpty()) return;
        if (AChangedType == 0 || AChangedType == 1) pRaiseLinkReset(AIP);
        if (AChangedType == 0)
            FCommPortData[AIP] = TMeterCommInterfaceType::mcitTCP;
        else if (AChangedType == 1)
            FCommPortData.erase(AIP);
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("CommContainer.OnTCPClientChangedEvent"),
                      "消息处理失败,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, QStringLiteral("CommContainer.OnTCPClientChangedEvent"),
                      QStringLiteral("消息处理失败,e.msg="));
    }
}
