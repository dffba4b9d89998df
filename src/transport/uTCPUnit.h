#pragma once
// One TCP client connection; its host address is the connection's CommID.

#include <QString>
#include <QTcpSocket>
#include <cstdint>

#include "uBaseUnit.h"
#include "uStreamReader.h"
#include "uTransportDef.h"

class TTCPClientUnit : public TBaseUnit {
    Q_OBJECT
public:
    static constexpr int MaxReadBytes = TCP_RECEIVE_DATA_SIZE;  // largest block handed up at once

    explicit TTCPClientUnit(QObject* AOwner = nullptr);
    ~TTCPClientUnit() override;

    // Connects (blocking up to ConnectTimeoutMs); False when the connection was not made.
    bool fOpenTCPClient(const QString& AHost, int APort, const QString& AName);
    // Drops the connection; raises the change event (type 1) when it was up.
    void pDisconnect();
    // Writes the whole message: its length, or -1 when not connected or the write failed.
    int fSendData(const uint8_t* ABuf, int ALength);

    bool fIsConnected() const;
    const QString& CommID() const { return FCommID; }
    uint8_t CommType() const { return FCommType; }
    void SetOnTCPClientReceiveEvent(TCommReceiveEvent AEvent) {
        FReader.SetReceiver(std::move(AEvent));
    }
    void SetOnTCPClientChangedEvent(TTCPClientChangedEvent AEvent) {
        FOnTCPClientChangedEvent = std::move(AEvent);
    }

    int ConnectTimeoutMs = 5000;
    int WriteTimeoutMs = 5000;
    int DisconnectTimeoutMs = 1000;

    // Everything the socket has buffered, handed up in blocks of at most MaxReadBytes.
    void OnEvDataAvailable();

private:
    void OnConnected();
    void OnDisconnected();

    QTcpSocket* FClientSocket = nullptr;
    QObject* FParaentComponent = nullptr;
    uint8_t FCommType = 0;
    QString FCommID;
    QString FHost;
    bool FTCPConnected = false;
    TStreamReader FReader;
    TTCPClientChangedEvent FOnTCPClientChangedEvent;
};
