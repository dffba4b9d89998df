#pragma once
// The TCP layer: client connections by host address, and a listening side bound to loopback only.
// Nothing in the program opens either; received bytes end in the debug dump and are not handed to
// the frame layer.

#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <map>

#include "uBaseUnit.h"
#include "uTCPUnit.h"
#include "uTransportDef.h"

enum class TTcpipType : uint8_t { ttcpServer = 0, ttcpClient = 1 };

// One client connection by host.
struct TTCPIPControl {
    QString mCommID;
    TTcpipType mTcpipType = TTcpipType::ttcpClient;
    TTCPClientUnit* TCPClientEntity = nullptr;
};

// One peer connected to the listening side.
struct TTCPClientInfo {
    QString mCommID;
    uint32_t mHandle = 0;  // its socket descriptor
    QPointer<QTcpSocket> mSocket;
};

class TTCPIPSIL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TTCPIPSIL(QObject* AOwner = nullptr);
    ~TTCPIPSIL() override;

    void SetOnTCPReceiveEvent(TCommReceiveEvent AEvent) { FOnTCPReceiveEvent = std::move(AEvent); }
    void SetOnTCPClientChangedEvent(TTCPClientChangedEvent AEvent) {
        FOnTCPClientChangedEvent = std::move(AEvent);
    }
    TTcpipType TCPType() const { return FTCPType; }

    bool fOpenTCPClient(const QString& AHost, int APort);
    bool fCloseTCPClient(const QString& AHost);
    void pCloseAllTCPClient();
    // Listens on a loopback address only; any other address is refused.
    bool fOpenTCPServer(const QString& ABindIP, int APort);
    bool fCloseTCPServer();
    quint16 fServerPort() const;

    int fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength);

    // Received bytes of every connection: their length dumped.
    void ComPortRxBuf(const uint8_t* AData, int ALength, const QString& ACommID);
    void OnUnitShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText);

    TTCPClientUnit* fGetTCPClient(const QString& AHost) const;
    QStringList fGetPeerList() const;

    int ConnectTimeoutMs = 5000;

private:
    int fSendClientData(const QString& ACommID, const uint8_t* ABuf, int ALength);
    int fSendServerData(const QString& ACommID, const uint8_t* ABuf, int ALength);
    void OnClientChanged(const QString& AIP, int AChangedType);
    void OnServerNewConnection();
    void OnPeerData(QTcpSocket* ASocket, const QString& APeer);
    void OnPeerDisconnected(QTcpSocket* ASocket, const QString& APeer);
    void pReleaseClient(TTCPIPControl& AControl);

    TTcpipType FTCPType = TTcpipType::ttcpClient;
    QObject* FParaentComponent = nullptr;
    QTcpServer* FIdTCPServer = nullptr;
    std::map<QString, TTCPIPControl> FTCPIP_Control;
    std::map<QString, TTCPClientInfo> FTCPClientList;
    QString FCommID;
    int FTcpNameCount = 0;
    TCommReceiveEvent FOnTCPReceiveEvent;
    TTCPClientChangedEvent FOnTCPClientChangedEvent;
};
