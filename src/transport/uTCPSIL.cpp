/*
 * Runs the TCP side in two maps. FTCPIP_Control holds outgoing client units keyed by trimmed host,
 * and FTCPClientList holds peers accepted by the loopback-only listener, keyed by peer address.
 * Opening a client builds a TTCPClientUnit, routes its debug, receive and change callbacks back
 * into this layer, and registers it only once the unit has connected. Received bytes from both
 * sides reach ComPortRxBuf, and up or down changes (0 or 1) reach the single
 * FOnTCPClientChangedEvent through OnClientChanged. fSendData picks the map by FTCPType, which the
 * most recent open call sets.
 */
#include "uTCPSIL.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <exception>

#include "uCommonFunc.h"

TTCPIPSIL::TTCPIPSIL(QObject* AOwner) : TBaseUnit(AOwner), FParaentComponent(AOwner) {
    // The listener is a child of the layer and is freed with it. Each signal it raises may cover
    // several pending connections.
    FIdTCPServer = new QTcpServer(this);
    FIdTCPServer->setObjectName(QStringLiteral("IdTCPServer"));
    connect(FIdTCPServer, &QTcpServer::newConnection, this, &TTCPIPSIL::OnServerNewConnection);
}

TTCPIPSIL::~TTCPIPSIL() {
    // Units and peer sockets are children of the layer; they must not call back while it goes.
    for (auto& [host, control] : FTCPIP_Control)
        if (control.TCPClientEntity) control.TCPClientEntity->SetOnTCPClientChangedEvent(nullptr);
    for (auto& [peer, info] : FTCPClientList)
        if (info.mSocket) QObject::disconnect(info.mSocket, nullptr, this, nullptr);
    FTCPIP_Control.clear();
    FTCPClientList.clear();
}

void TTCPIPSIL::OnUnitShowDebugMsg(TColor AColorType, const QString& ACode,
                                   const QString& AMsgText) {
    pShowDebugMsg(AColorType, ACode, AMsgText);
}

TTCPClientUnit* TTCPIPSIL::fGetTCPClient(const QString& AHost) const {
    auto it = FTCPIP_Control.find(AHost);
    return it == FTCPIP_Control.end() ? nullptr : it->second.TCPClientEntity;
}

QStringList TTCPIPSIL::fGetPeerList() const {
    QStringList list;
    for (const auto& [peer, info] : FTCPClientList) list << peer;
    return list;
}

bool TTCPIPSIL::fOpenTCPClient(const QString& AHost, int APort) {
    const QString tag = QStringLiteral("TCPIPSIL.fOpenTCPClient()");
    // Set before any check, so even a refused or failed client open switches fSendData to the
    // client map.
    FTCPType = TTcpipType::ttcpClient;
    const QString host = AHost.trimmed();
    if (host.isEmpty()) {
        pShowDebugMsg(clr::Maroon, tag, "TCP客户端[" + AHost + "]无效,操作被取消.");
        return false;
    }
    if (FTCPIP_Control.count(host)) {
        pShowDebugMsg(clr::SkyBlue, tag, "TCP客户端[" + host + "]已经打开.");
        return true;
    }
    // The counter advances on every attempt, including failed ones, so a name such as
    // ClientSocket3 is never given out twice.
    const QString name = "ClientSocket" + QString::number(FTcpNameCount);
    ++FTcpNameCount;
    auto* unit = new TTCPClientUnit(this);
    unit->ConnectTimeoutMs = ConnectTimeoutMs;
    unit->SetOnShowDebugMsg([this](TColor c, const QString& code, const QString& text) {
        OnUnitShowDebugMsg(c, code, text);
    });
    // Hooked before the connect: the connection is reported while it is being made.
    unit->SetOnTCPClientReceiveEvent([this](const uint8_t* data, int length, const QString& id) {
        ComPortRxBuf(data, length, id);
    });
    unit->SetOnTCPClientChangedEvent(
        [this](const QString& ip, int type) { OnClientChanged(ip, type); });
    if (!unit->fOpenTCPClient(host, APort, name)) {
        // Unhooked before deleteLater: the unit lives on until the event loop runs and must not
        // report changes for a host that was never registered.
        unit->SetOnTCPClientChangedEvent(nullptr);
        unit->deleteLater();
        pShowDebugMsg(clr::Maroon, tag, "TCP客户端[" + host + "]打开失败.");
        return false;
    }
    TTCPIPControl control;
    control.mCommID = host;
    control.mTcpipType = TTcpipType::ttcpClient;
    control.TCPClientEntity = unit;
    // Registered only after a successful connect. Because the up change fires during the connect,
    // listeners hear of the host before it is in the map.
    FTCPIP_Control[host] = control;
    pShowDebugMsg(clr::SkyBlue, tag,
                  "创建TCP客户端[" + host + "]端口[" + QString::number(APort) + "]名称[" + name +
                      "]实体并成功打开.");
    return true;
}

void TTCPIPSIL::OnClientChanged(const QString& AIP, int AChangedType) {
    // Copied so that a listener which replaces the event does not destroy it while it runs.
    TTCPClientChangedEvent changed = FOnTCPClientChangedEvent;
    if (changed) changed(AIP, AChangedType);
}

void TTCPIPSIL::pReleaseClient(TTCPIPControl& AControl) {
    TTCPClientUnit* unit = AControl.TCPClientEntity;
    // Cleared first so that the control no longer hands out the unit. Disconnecting before
    // unhooking lets the unit still raise a down change (1) through this layer.
    AControl.TCPClientEntity = nullptr;
    if (!unit) return;
    if (unit->fIsConnected()) unit->pDisconnect();
    unit->SetOnTCPClientChangedEvent(nullptr);
    unit->SetOnTCPClientReceiveEvent(nullptr);
    // Deferred, so a release started from inside one of the unit's own callbacks does not free the
    // unit while it is still on the stack.
    unit->deleteLater();
}

bool TTCPIPSIL::fCloseTCPClient(const QString& AHost) {
    auto it = FTCPIP_Control.find(AHost);
    if (it == FTCPIP_Control.end()) return false;
    pShowDebugMsg(clr::Fuchsia, QStringLiteral("TCPIPSIL.fCloseTCPClient()"),
                  "删除TCP设备[" + AHost + "]对应的实例.");
    // Copied out and erased before release, so a change callback raised during the release already
    // finds the host gone.
    TTCPIPControl control = it->second;
    FTCPIP_Control.erase(it);
    pReleaseClient(control);
    return true;
}

void TTCPIPSIL::pCloseAllTCPClient() {
    // Takes the first entry on every pass instead of iterating, because callbacks raised during a
    // release may change the map.
    while (!FTCPIP_Control.empty()) {
        const QString host = FTCPIP_Control.begin()->first;
        TTCPIPControl control = FTCPIP_Control.begin()->second;
        FTCPIP_Control.erase(FTCPIP_Control.begin());
        pReleaseClient(control);
        pShowDebugMsg(clr::SkyBlue, QStringLiteral("TCPIPSIL.pCloseAllTCPClient()"),
                      "客户端[" + host + "]关闭且释放成功.");
    }
}

bool TTCPIPSIL::fOpenTCPServer(const QString& ABindIP, int APort) {
    const QString tag = QStringLiteral("TCPIPSIL.fOpenTCPServer()");
    try {
        const QHostAddress address(ABindIP.trimmed());
        // The listening side has no caller; were it started, it must not face the network.
        if (address.isNull() || !address.isLoopback()) {
            pShowDebugMsg(clr::Maroon, tag,
                          "TCP服务只在本机回环地址上监听,BindIP=[" + ABindIP + "]被拒绝.");
            return false;
        }
        // Stops any earlier listening and drops its peers, each reported down, before binding
        // afresh.
        fCloseTCPServer();
        // With APort 0 the system picks a free port, which the success line and fServerPort
        // report.
        if (!FIdTCPServer->listen(address, static_cast<quint16>(APort))) {
            pShowDebugMsg(clr::Red, tag, "打开TCP服务失败,e.msg=" + FIdTCPServer->errorString());
            return false;
        }
        FTCPType = TTcpipType::ttcpServer;
        pShowDebugMsg(clr::Green, tag,
                      "打开TCPServer服务成功,BindIP=[" + ABindIP + "]Port[" +
                          QString::number(FIdTCPServer->serverPort()) + "].");
        return true;
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag, "打开TCP服务失败,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, QStringLiteral("打开TCP服务失败,e.msg="));
    }
    return false;
}

quint16 TTCPIPSIL::fServerPort() const {
    // Returns 0 when not listening, which tells a closed listener apart from a bound port.
    return FIdTCPServer->isListening() ? FIdTCPServer->serverPort() : 0;
}

bool TTCPIPSIL::fCloseTCPServer() {
    try {
        FIdTCPServer->close();
        // Peers go with the listening side.
        while (!FTCPClientList.empty()) {
            auto it = FTCPClientList.begin();
            const QString peer = it->first;
            // Guarded pointer: a socket that is already freed is skipped, but its peer is still
            // reported down.
            QPointer<QTcpSocket> socket = it->second.mSocket;
            FTCPClientList.erase(it);
            if (socket) {
                // Unhooked before abort, so the disconnected signal that abort raises does not run
                // OnPeerDisconnected for an entry that is already erased.
                QObject::disconnect(socket, nullptr, this, nullptr);
                socket->abort();
                socket->deleteLater();
            }
            OnClientChanged(peer, 1);
        }
        // Peers are cleared in any case; the result only says whether listening has stopped.
        return !FIdTCPServer->isListening();
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, QStringLiteral("TCPIPSIL.fCloseTCPServer()"),
                      "关闭TCP服务失败,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, QStringLiteral("TCPIPSIL.fCloseTCPServer()"),
                      QStringLiteral("关闭TCP服务失败,e.msg="));
    }
    return false;
}

void TTCPIPSIL::OnServerNewConnection() {
    while (QTcpSocket* socket = FIdTCPServer->nextPendingConnection()) {
        const QString peer = socket->peerAddress().toString();
        socket->setParent(this);
        auto old = FTCPClientList.find(peer);
        if (old != FTCPClientList.end() && old->second.mSocket) {
            QObject::disconnect(old->second.mSocket, nullptr, this, nullptr);
            old->second.mSocket->abort();
            old->second.mSocket->deleteLater();
        }
        TTCPClientInfo info;
        info.mCommID = peer;
        // The descriptor is narrowed to 32 bits and only recorded; sends and reads go through
        // mSocket.
        info.mHandle = static_cast<uint32_t>(socket->socketDescriptor());
        info.mSocket = socket;
        FTCPClientList[peer] = info;
        // Socket and peer are captured by value. The this context drops these connections when the
        // layer goes.
        connect(socket, &QTcpSocket::readyRead, this,
                [this, socket, peer] { OnPeerData(socket, peer); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket, peer] { OnPeerDisconnected(socket, peer); });
        // Reported up even when this connection replaced an existing one from the same address.
        OnClientChanged(peer, 0);
    }
}

void TTCPIPSIL::OnPeerData(QTcpSocket* ASocket, const QString& APeer) {
    std::array<uint8_t, TCP_RECEIVE_DATA_SIZE> buf;
    QPointer<QTcpSocket> socket(ASocket);
    // Reads until the socket buffer is empty, in chunks of at most TCP_RECEIVE_DATA_SIZE. For
    // example, 20000 waiting bytes give chunks of 8192, 8192 and 3616. The QPointer ends the loop
    // if the socket is freed meanwhile.
    while (socket && socket->bytesAvailable() > 0) {
        const int n =
            static_cast<int>(std::min<qint64>(socket->bytesAvailable(), TCP_RECEIVE_DATA_SIZE));
        const qint64 got = socket->read(reinterpret_cast<char*>(buf.data()), n);
        if (got <= 0) break;
        ComPortRxBuf(buf.data(), static_cast<int>(got), APeer);
    }
}

void TTCPIPSIL::OnPeerDisconnected(QTcpSocket* ASocket, const QString& APeer) {
    auto it = FTCPClientList.find(APeer);
    // Ignores a late disconnect from a socket that a newer connection from the same peer has
    // already replaced.
    if (it == FTCPClientList.end() || it->second.mSocket != ASocket) return;
    FTCPClientList.erase(it);
    // Deferred because this runs inside the socket's own disconnected signal.
    ASocket->deleteLater();
    OnClientChanged(APeer, 1);
}

// Nothing in the program takes TCP bytes: they end in the dump.
void TTCPIPSIL::ComPortRxBuf(const uint8_t* AData, int ALength, const QString& ACommID) {
    (void)AData;
    // The length only: a chunk may hold part of an access password.
    pShowDebugMsg(clr::Black, QStringLiteral("TCPIPSIL.ComPortRxBuf"),
                  "收到IP[" + ACommID + "]信息(长度" + QString::number(ALength) + ").");
}

int TTCPIPSIL::fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    // The server map is used whenever FTCPType is not client, including after a failed server open
    // that left it unchanged.
    return FTCPType == TTcpipType::ttcpClient ? fSendClientData(ACommID, ABuf, ALength)
                                              : fSendServerData(ACommID, ABuf, ALength);
}

int TTCPIPSIL::fSendClientData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    TTCPClientUnit* unit = fGetTCPClient(ACommID);
    if (!unit) {
        pShowDebugMsg(clr::Red, QStringLiteral("TCPIPSIL.fSendClientData()"),
                      "CommID[" + ACommID + "]没有找到.");
        // -1 when no client is registered under ACommID; otherwise the unit's own result, its
        // length or -1, passes through.
        return -1;
    }
    const int result = unit->fSendData(ABuf, ALength);
    if (result > 0)
        pShowDebugMsg(
            clr::SkyBlue, QStringLiteral("TCPIPSIL.fSendClientData()"),
            "向TCP[" + ACommID + "]发送数据成功,字节数[" + QString::number(result) + "].");
    return result;
}

int TTCPIPSIL::fSendServerData(const QString& ACommID, const uint8_t* ABuf, int ALength) {
    const QString tag = QStringLiteral("TCPIPSIL.fSendServerData()");
    auto it = FTCPClientList.find(ACommID);
    if (it == FTCPClientList.end() || !it->second.mSocket) {
        pShowDebugMsg(clr::Red, tag,
                      "CommID[" + ACommID + "]没有找到链接列表[" + fGetPeerList().join(',') + "].");
        return -1;
    }
    // Checked after the lookup, so an empty buffer sent to a known peer returns -1 without a log
    // line.
    if (!ABuf || ALength <= 0) return -1;
    QTcpSocket* socket = it->second.mSocket;
    // The write only queues bytes in the socket's buffer, and a short count counts as failure.
    if (socket->write(reinterpret_cast<const char*>(ABuf), ALength) != ALength) {
        pShowDebugMsg(clr::Maroon, tag, "TCP发送信息失败,e.msg=" + socket->errorString());
        return -1;
    }
    // flush pushes the queued bytes to the network without waiting, so the returned ALength means
    // queued, not delivered.
    socket->flush();
    return ALength;
}
