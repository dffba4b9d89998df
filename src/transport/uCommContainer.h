#pragma once
// The one object through which the protocol layers reach the devices: it holds the serial and TCP
// layers, is handed the USB layer, routes every send by CommID and passes every received block of
// every transport up through one receive event.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>

#include "uBaseUnit.h"
#include "uRS232SIL.h"
#include "uTCPSIL.h"
#include "uTransportDef.h"

class TUSBSIL;

class TCommContainer : public TBaseUnit {
    Q_OBJECT
public:
    explicit TCommContainer(QObject* AOwner = nullptr);
    ~TCommContainer() override;

    // Registers the USB layer (not owned); calling it again with the same layer changes nothing.
    void SetUSBSIL(TUSBSIL* AUSBSIL);
    TUSBSIL* USBSIL() const { return FUSBSIL; }
    void SetMainHandle(TMainHandle AHandle);
    void SetIsExit(bool AValue) { FIsExit = AValue; }
    bool IsExit() const { return FIsExit; }
    void SetOnComPortReceiveEvent(TCommReceiveEvent AEvent) {
        FOnComPortReceiveEvent = std::move(AEvent);
    }
    const TCommReceiveEvent& OnComPortReceiveEvent() const { return FOnComPortReceiveEvent; }
    void SetOnTCPClientChangedEvent(TTCPClientChangedEvent AEvent) {
        FOnTCPClientChangedEvent = std::move(AEvent);
    }
    // A serial port whose peer went away (the port is already closed by then).
    void SetOnComPortLostEvent(TCommLostEvent AEvent) { FOnComPortLostEvent = std::move(AEvent); }
    // Every connection opened or closed, by whichever transport and whoever asked: the receiver
    // drops what it kept of the old link, so that it never joins the first bytes of a new one.
    void SetOnCommLinkResetEvent(TCommLinkResetEvent AEvent) {
        FOnCommLinkResetEvent = std::move(AEvent);
    }

    // Chunk size of long serial sends (4096 unless set).
    void pSetMaxSendDataLength(int ALength);
    // Routes the debug lines of the layers present now through this container's own handler.
    void pSetOnShowDebugMsg();

    // Serial ports; the CommID is the port path.
    bool fCreateComPort(const QString& ACommID);
    bool fCloseComPort(const QString& ACommID);
    // Closes every connection of every transport.
    void pCloseAllComPort();

    // USB HID devices; the CommID is the device path.
    bool fDetectUSBDevice();
    bool fOpenUSBDevice(const QString& ACommID);
    void pHid_CloseThisDevice(const QString& ACommID);

    // TCP; the CommID is the host address.
    bool fOpenTCPClient(const QString& AHost, int APort);
    bool fCloseTCPClient(const QString& AHost);
    void pCloseAllTCPClient();
    bool fOpenTCPServer(const QString& ABindIP, int APort);
    bool fCloseTCPServer();

    // One outgoing block to the connection of ACommID: the message length on success, 0 or -1
    // when it did not go out (with a debug line saying why).
    int fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength);

    // The common receive handler of all three layers.
    void OnUSBCommReceiveEvent(const uint8_t* AData, int ALength, const QString& ACommID);
    // Connection changes of the TCP layer (0 up, 1 down).
    void OnTCPClientChanged(const QString& AIP, int AChangedType);

    // The routing table: the interface of a CommID, or nothing when it is not routed.
    std::optional<TMeterCommInterfaceType> fGetCommType(const QString& ACommID) const;
    QStringList fGetCommIDList() const;

    TRS232SIL* RS232SIL() const { return FRS232SIL; }
    TTCPIPSIL* TCPIPSIL() const { return FTCPIPSIL; }

private:
    void pRaiseLinkReset(const QString& ACommID);

    QObject* FParaentComponent = nullptr;
    TMainHandle FMainHandle = nullptr;
    std::map<QString, TMeterCommInterfaceType> FCommPortData;
    TUSBSIL* FUSBSIL = nullptr;  // not owned; lives as long as the program
    TRS232SIL* FRS232SIL = nullptr;
    TTCPIPSIL* FTCPIPSIL = nullptr;
    bool FIsExit = false;
    TCommReceiveEvent FOnComPortReceiveEvent;
    TTCPClientChangedEvent FOnTCPClientChangedEvent;
    TCommLostEvent FOnComPortLostEvent;
    TCommLinkResetEvent FOnCommLinkResetEvent;
};

// The program's transport container, created by the main window at start-up and freed when it
// closes (nullptr before and after).
extern TCommContainer* gCommContainer;
