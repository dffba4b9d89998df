/*
 * Wraps one QTcpSocket as a client link. fOpenTCPClient creates and wires the socket on first use,
 * then connects and blocks for up to ConnectTimeoutMs. The socket's connected and disconnected
 * signals update FTCPConnected and raise the change event with 0 or 1. readyRead drains through
 * FReader to whatever receiver the owner set. FCommType takes the TCP code only on a successful
 * open and falls back to 0 when the link drops.
 */
#include "uTCPUnit.h"

#include <QDeadlineTimer>
#include <exception>

#include "uCommonFunc.h"

TTCPClientUnit::TTCPClientUnit(QObject* AOwner)
    : TBaseUnit(AOwner),
      FParaentComponent(AOwner),
      FReader(*this, MaxReadBytes, QStringLiteral("TCPClientUnit.OnEvDataAvailable"),
              [](int ACount) { return "ClientSocket接收[" + QString::number(ACount) + "]."; }) {}

TTCPClientUnit::~TTCPClientUnit() {
    // Unhooked before abort, so the disconnect that abort raises does not reach OnDisconnected in
    // a unit that is being destroyed. The socket is a child and is freed with the unit.
    if (FClientSocket) {
        QObject::disconnect(FClientSocket, nullptr, this, nullptr);
        FClientSocket->abort();
    }
}

bool TTCPClientUnit::fIsConnected() const {
    return FClientSocket && FClientSocket->state() == QAbstractSocket::ConnectedState;
}

bool TTCPClientUnit::fOpenTCPClient(const QString& AHost, int APort, const QString& AName) {
    const QString tag = QStringLiteral("TCPClientUnit.fOpenTCPClient()");
    try {
        // Created once and reused by later opens, so each signal is connected only once.
        if (!FClientSocket) {
            FClientSocket = new QTcpSocket(this);
            connect(FClientSocket, &QTcpSocket::connected, this, &TTCPClientUnit::OnConnected);
            connect(FClientSocket, &QTcpSocket::disconnected, this,
                    &TTCPClientUnit::OnDisconnected);
            connect(FClientSocket, &QTcpSocket::readyRead, this,
                    &TTCPClientUnit::OnEvDataAvailable);
        }
        // A socket that is still connected or connecting is dropped first, which may raise a down
        // change for the previous host.
        if (FClientSocket->state() != QAbstractSocket::UnconnectedState) pDisconnect();
        FClientSocket->setObjectName(AName);
        setObjectName(AName);
        FHost = AHost;
        FClientSocket->connectToHost(AHost, static_cast<quint16>(APort));
        // This blocks the caller. The connected signal is delivered during the wait, so
        // OnConnected and the up change have run before true is returned.
        if (!FClientSocket->waitForConnected(ConnectTimeoutMs)) {
            pShowDebugMsg(clr::Maroon, tag,
                          "打开TCP失败EIdSocketError,LastError[" +
                              QString::number(static_cast<int>(FClientSocket->error())) +
                              "],e.msg=" + FClientSocket->errorString());
            // Abort leaves the socket unconnected, ready for a later attempt.
            FClientSocket->abort();
            return false;
        }
        FCommType = static_cast<uint8_t>(TMeterCommInterfaceType::mcitTCP);
        return true;
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Maroon, tag, "打开TCP失败Exception,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Maroon, tag, QStringLiteral("打开TCP失败Exception,e.msg="));
    }
    return false;
}

void TTCPClientUnit::pDisconnect() {
    if (!FClientSocket) return;
    // What is still buffered goes out first, within a bound.
    FClientSocket->disconnectFromHost();
    // Waits only if disconnectFromHost did not finish at once, for example while bytes are still
    // queued. Whatever remains after DisconnectTimeoutMs is cut by abort.
    if (FClientSocket->state() != QAbstractSocket::UnconnectedState)
        FClientSocket->waitForDisconnected(DisconnectTimeoutMs);
    if (FClientSocket->state() != QAbstractSocket::UnconnectedState) FClientSocket->abort();
    FCommType = 0;
}

void TTCPClientUnit::OnConnected() {
    // FCommID takes the host only here, so blocks read before a connection carry the previous or
    // empty id.
    FCommID = FHost;
    FTCPConnected = true;
    pShowDebugMsg(clr::Blue, QStringLiteral("TCPClientUnit.OnConnected"),
                  "连接TCP服务端[" + FHost + "]成功.");
    TTCPClientChangedEvent changed = FOnTCPClientChangedEvent;
    if (changed) changed(FHost, 0);
}

void TTCPClientUnit::OnDisconnected() {
    // Reports only a link that OnConnected marked up, and only once, even if the disconnected
    // signal arrives again.
    if (!FTCPConnected) return;
    FTCPConnected = false;
    FCommType = 0;
    pShowDebugMsg(clr::Blue, QStringLiteral("TCPClientUnit.OnDisconnected"),
                  "CommID[" + FCommID + "]与TCP服务端断开连接.");
    TTCPClientChangedEvent changed = FOnTCPClientChangedEvent;
    if (changed) changed(FCommID, 1);
}

int TTCPClientUnit::fSendData(const uint8_t* ABuf, int ALength) {
    const QString tag = QStringLiteral("TCPClientUnit.fSendData");
    if (!fIsConnected()) {
        pShowDebugMsg(clr::Red, tag, QStringLiteral("TCP发送信息失败,连接未开启."));
        return -1;
    }
    if (!ABuf || ALength <= 0) return -1;
    try {
        const qint64 queued = FClientSocket->write(reinterpret_cast<const char*>(ABuf), ALength);
        if (queued != ALength) {
            pShowDebugMsg(clr::Maroon, tag,
                          "TCP发送信息失败,e.msg=" + FClientSocket->errorString());
            return -1;
        }
        // Hand it to the network now; what the bound leaves buffered still goes out in order.
        QDeadlineTimer deadline(WriteTimeoutMs);
        // Waits only for the time left. For example, with WriteTimeoutMs 5000 and 1200 ms already
        // spent, the next wait gets about 3800 ms. A failed wait ends the loop without failing the
        // send.
        while (fIsConnected() && FClientSocket->bytesToWrite() > 0 && !deadline.hasExpired()) {
            if (!FClientSocket->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                break;
        }
        // A link lost while writing is a failure even though the bytes were queued.
        if (!fIsConnected()) {
            pShowDebugMsg(clr::Maroon, tag,
                          "TCP发送信息失败,e.msg=" + FClientSocket->errorString());
            return -1;
        }
        // No bytes here: the frame layer dumps whole frames with the password blanked.
        pShowDebugMsg(clr::Green, tag, "TCP发送信息: 长度[" + QString::number(ALength) + "].");
        return ALength;
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Maroon, tag, "TCP发送信息失败,e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Maroon, tag, QStringLiteral("TCP发送信息失败,e.msg="));
    }
    return -1;
}

void TTCPClientUnit::OnEvDataAvailable() {
    // A nested call made while a receiver runs its own event loop returns at once, and the outer
    // pReadAll keeps reading.
    FReader.pReadAll(FClientSocket, FCommID);
}
