#pragma once
// One open serial port: 115200 8N1 without flow control, received blocks handed up on the main
// thread with the port's CommID.

#include <QPointer>
#include <QSerialPort>
#include <QString>
#include <cstdint>

#include "uBaseUnit.h"
#include "uStreamReader.h"
#include "uTransportDef.h"

// Line errors a port can report; one tag each in the error line.
enum TComErrorFlag : uint32_t {
    ceFrame = 1u << 0,
    ceRxParity = 1u << 1,
    ceOverrun = 1u << 2,
    ceBreak = 1u << 3,
    ceIO = 1u << 4,
    ceMode = 1u << 5,
    ceRxOver = 1u << 6,
    ceTxFull = 1u << 7,
};
using TComErrors = uint32_t;

class TRS232Unit : public TBaseUnit {
    Q_OBJECT
public:
    static constexpr int MaxReadBytes = 8192;  // largest block handed up at once

    explicit TRS232Unit(QObject* AOwner = nullptr);
    ~TRS232Unit() override;

    bool fCreateComPort(const QString& APortName);
    bool fCloseComPort();
    // Bytes written (the whole block), or -1 when the port is closed or the block did not go out.
    int fSendData(const uint8_t* ABuf, int ALength);

    void SetOnComPortReceiveEvent(TCommReceiveEvent AEvent) {
        FReader.SetReceiver(std::move(AEvent));
    }
    // Raised once, after the port has been closed because its peer went away.
    void SetOnComPortLostEvent(TCommLostEvent AEvent) { FOnComPortLostEvent = std::move(AEvent); }
    const QString& CommID() const { return FCommID; }
    uint8_t CommType() const { return FCommType; }
    bool ComPortConnected() const { return FComPortConnected; }
    // True while the port component is open and its peer has not gone away.
    bool fIsOpen() const;

    // How long one block may take to reach the driver before the send counts as failed.
    int WriteTimeoutMs = 5000;

    // Handlers of the port component.
    void ComPortRxBuf();
    void OnFComPortError(TComErrors AErrors);
    void OnFComPortException(const QString& AKind, const QString& AComportMessage, int AWinError,
                             const QString& AWinMessage);

private:
    void OnQtSerialError(QSerialPort::SerialPortError AError);
    void pHandlePortLost();
    bool fPeerHungUp() const;
    void pResumeReading();
    void pDisconnectPort();

    QObject* FParaentComponent = nullptr;
    uint8_t FCommType = 0;
    QString FCommID;
    bool FComPortConnected = false;
    QSerialPort* FComPort = nullptr;
    QString FErrorPrompt;
    TCommLostEvent FOnComPortLostEvent;

    QString FLostReason;
    bool FPortLost = false;   // the peer hung up; the port is closed once and reported once
    bool FInSend = false;     // a blocking write is running; reads wait until it ends
    bool FRxPending = false;  // data arrived during a write
    TStreamReader FReader;
};
