#include "uRS232Unit.h"

#include <poll.h>

#include <QDeadlineTimer>
#include <cerrno>
#include <exception>
#include <system_error>

#include "uCommonFunc.h"

TRS232Unit::TRS232Unit(QObject* AOwner)
    : TBaseUnit(AOwner),
      FParaentComponent(AOwner),
      FReader(*this, MaxReadBytes, QStringLiteral("TRS232Unit.ComPortRxBuf"),
              [](int ACount) { return "收到信息(长度" + QString::number(ACount) + ")."; }) {}

TRS232Unit::~TRS232Unit() {
    pDisconnectPort();
    if (FComPort && FComPort->isOpen()) FComPort->close();
}

bool TRS232Unit::fIsOpen() const {
    return FComPort && FComPort->isOpen() && !FPortLost;
}

void TRS232Unit::pDisconnectPort() {
    if (FComPort) QObject::disconnect(FComPort, nullptr, this, nullptr);
}

bool TRS232Unit::fCreateComPort(const QString& APortName) {
    const QString tag = QStringLiteral("TRS232Unit.fCreateComPort()");
    bool result = false;
    try {
        if (!FComPort) FComPort = new QSerialPort(this);
        if (FComPort->isOpen()) {
            pDisconnectPort();
            FComPort->close();
        }
        FPortLost = false;
        FLostReason.clear();
        FComPort->setPortName(APortName);
        FComPort->setBaudRate(QSerialPort::Baud115200);
        FComPort->setDataBits(QSerialPort::Data8);
        FComPort->setParity(QSerialPort::NoParity);
        FComPort->setStopBits(QSerialPort::OneStop);
        FComPort->setFlowControl(QSerialPort::NoFlowControl);
        FErrorPrompt.clear();

        if (!FComPort->open(QIODevice::ReadWrite)) {
            OnFComPortException(QStringLiteral("CE_OpenFailed"),
                                QStringLiteral("Unable to open com port"),
                                static_cast<int>(FComPort->error()), FComPort->errorString());
            FComPort->clearError();
        } else {
            // Lines held off. A pseudo-terminal has no modem lines and refuses these; the port is
            // usable all the same, so what counts is the result of open().
            FComPort->setDataTerminalReady(false);
            FComPort->setRequestToSend(false);
            FComPort->clearError();
            connect(FComPort, &QSerialPort::readyRead, this, &TRS232Unit::ComPortRxBuf);
            connect(FComPort, &QSerialPort::errorOccurred, this, &TRS232Unit::OnQtSerialError);
        }

        if (!FErrorPrompt.isEmpty()) {
            pShowDebugMsg(clr::Maroon, tag,
                          "创建Com通信接口失败,端口[" + APortName + "].错误提示=" + FErrorPrompt);
            result = false;
        } else {
            result = FComPort->isOpen();
            FComPortConnected = result;
            FCommID = APortName;
            FCommType = static_cast<uint8_t>(TMeterCommInterfaceType::mcitRS232);
            pShowDebugMsg(clr::Green, tag, "创建Com通信接口成功,端口[" + APortName + "].");
        }
    } catch (const std::system_error&) {
        pShowDebugMsg(clr::Maroon, tag, "创建Com通信接口失败EOSError,端口[" + APortName + "].");
        result = false;
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Maroon, tag,
                      "创建Com通信接口失败,端口[" + APortName + "].e.msg=" + ExceptionText(e));
        result = false;
    } catch (...) {
        pShowDebugMsg(clr::Maroon, tag, "创建Com通信接口失败,端口[" + APortName + "].e.msg=");
        result = false;
    }
    return result;
}

bool TRS232Unit::fCloseComPort() {
    const QString tag = QStringLiteral("TRS232Unit.fCloseComPort()");
    bool result = false;
    try {
        if (FComPort) {
            if (FComPort->isOpen()) {
                pDisconnectPort();
                FComPort->close();
            }
            FComPortConnected = false;
            result = true;
            FCommType = 0;
        }
        pShowDebugMsg(clr::Green, tag, "关闭Com通信接口成功,端口[" + FCommID + "].");
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag,
                      "关闭Com通信接口失败,端口[" + FCommID + "].e.msg=" + ExceptionText(e));
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, "关闭Com通信接口失败,端口[" + FCommID + "].e.msg=");
    }
    return result;
}

int TRS232Unit::fSendData(const uint8_t* ABuf, int ALength) {
    const QString tag = QStringLiteral("TRS232Unit.fSendData");
    if (!fIsOpen()) {
        pShowDebugMsg(clr::Maroon, tag, QStringLiteral("发送信息时通信端口已经关闭."));
        return -1;
    }
    if (!ABuf || ALength <= 0) return -1;

    int result = -1;
    FInSend = true;
    try {
        const qint64 queued = FComPort->write(reinterpret_cast<const char*>(ABuf), ALength);
        bool ok = queued == ALength;
        // The block counts as sent once the driver has taken all of it.
        QDeadlineTimer deadline(WriteTimeoutMs);
        while (ok && fIsOpen() && FComPort->bytesToWrite() > 0) {
            if (!FComPort->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                ok = false;
        }
        ok = ok && fIsOpen() && FComPort->bytesToWrite() == 0;
        if (ok) {
            result = ALength;
            // No bytes here: a block may carry an access password the port cannot tell apart;
            // the frame layer dumps whole frames with the password blanked.
            pShowDebugMsg(clr::Black, tag,
                          "RS232发送信息: 长度[" + QString::number(ALength) + "].");
        } else {
            // What has not gone out is dropped: a frame finished later would be a stray tail.
            if (FComPort->isOpen()) FComPort->clear(QSerialPort::Output);
            const QString reason = FPortLost ? FLostReason : FComPort->errorString();
            pShowDebugMsg(clr::Red, tag, "发送数失败.e.msg=" + reason);
            result = -1;
        }
    } catch (const std::exception& e) {
        pShowDebugMsg(clr::Red, tag, "发送数失败.e.msg=" + ExceptionText(e));
        result = -1;
    } catch (...) {
        pShowDebugMsg(clr::Red, tag, QStringLiteral("发送数失败.e.msg="));
        result = -1;
    }
    FInSend = false;
    if (FRxPending) {
        FRxPending = false;
        QMetaObject::invokeMethod(this, &TRS232Unit::ComPortRxBuf, Qt::QueuedConnection);
    }
    return result;
}

void TRS232Unit::ComPortRxBuf() {
    if (!FComPort || !FComPort->isOpen()) return;
    // A blocking write may let the port signal arrivals; they are read once the write is over.
    if (FInSend) {
        FRxPending = true;
        return;
    }
    FReader.pReadAll(FComPort, FCommID);
}

void TRS232Unit::OnQtSerialError(QSerialPort::SerialPortError AError) {
    if (!FComPort) return;
    switch (AError) {
        case QSerialPort::NoError:
        case QSerialPort::TimeoutError:               // a bounded wait ran out; the send reports it
        case QSerialPort::UnsupportedOperationError:  // modem lines on a pseudo-terminal
        case QSerialPort::NotOpenError:
            return;
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError: {
            if (FPortLost) return;
            // A read that finds nothing (EAGAIN) is reported the same way: a blocking write may
            // already have taken the bytes the port's read notice was for. Only a hang-up is a
            // loss; otherwise reading goes on.
            if (!fPeerHungUp()) {
                pResumeReading();
                return;
            }
            // The device is gone (unplugged, or the far end of a pseudo-terminal closed). The port
            // keeps signalling on a dead descriptor, so stop listening now and close it once,
            // outside the port's own handler.
            FPortLost = true;
            FLostReason = QLatin1String(AError == QSerialPort::ReadError ? "ReadError: "
                                                                         : "ResourceError: ") +
                          FComPort->errorString();
            pDisconnectPort();
            QMetaObject::invokeMethod(this, &TRS232Unit::pHandlePortLost, Qt::QueuedConnection);
            return;
        }
        default:
            OnFComPortError(ceIO);
            FComPort->clearError();
            return;
    }
}

bool TRS232Unit::fPeerHungUp() const {
    // A descriptor hung up or gone reports so at once; a live one with nothing to read does not.
    pollfd p{static_cast<int>(FComPort->handle()), POLLIN, 0};
    if (p.fd < 0) return true;
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return true;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void TRS232Unit::pResumeReading() {
    FComPort->clearError();
    // The port stops its read notices after such a report; a read of its empty buffer starts
    // them again, and bytes already waiting are read now.
    if (FComPort->bytesAvailable() == 0) {
        char none;
        FComPort->read(&none, 1);
    }
    QMetaObject::invokeMethod(this, &TRS232Unit::ComPortRxBuf, Qt::QueuedConnection);
}

void TRS232Unit::pHandlePortLost() {
    if (!FComPort || !FComPort->isOpen()) return;
    // Bytes that arrived before the hang-up still go up.
    if (FComPort->bytesAvailable() > 0 && !FInSend && !FReader.fIsReading()) {
        QPointer<TRS232Unit> self(this);
        ComPortRxBuf();
        if (!self || !FComPort->isOpen()) return;
    }
    FComPort->close();
    FComPortConnected = false;
    FCommType = 0;
    pShowDebugMsg(clr::Maroon, QStringLiteral("TRS232Unit.OnFComPortError"),
                  "串口[" + FCommID + "]连接已断开,端口已关闭.原因=" + FLostReason);
    TCommLostEvent lost = FOnComPortLostEvent;
    if (lost) lost(FCommID);
}

void TRS232Unit::OnFComPortError(TComErrors AErrors) {
    static constexpr struct {
        TComErrorFlag flag;
        const char* name;
    } tags[] = {{ceFrame, "[ceFrame]"},     {ceRxParity, "[ceRxParity]"},
                {ceOverrun, "[ceOverrun]"}, {ceBreak, "[ceBreak]"},
                {ceIO, "[ceIO]"},           {ceMode, "[ceMode]"},
                {ceRxOver, "[ceRxOver]"},   {ceTxFull, "[ceTxFull]"}};
    QString text = QStringLiteral("[OnFComPortError] = ");
    for (const auto& t : tags)
        if (AErrors & t.flag) text += QLatin1String(t.name);
    pShowDebugMsg(clr::Maroon, QStringLiteral("TRS232Unit.OnFComPortError"), "错误信息: " + text);
}

void TRS232Unit::OnFComPortException(const QString& AKind, const QString& AComportMessage,
                                     int AWinError, const QString& AWinMessage) {
    const QString text = "[ComException]=" + AKind + ",[ComportMessage]=" + AComportMessage +
                         ",[WinError]=" + QString::number(AWinError) +
                         ",[WinMessage]=" + AWinMessage;
    pShowDebugMsg(clr::Maroon, QStringLiteral("TRS232Unit.OnFComPortException"),
                  "异常信息: " + text);
    FErrorPrompt = text;
}
