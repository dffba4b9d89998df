#pragma once
// The serial layer: one TRS232Unit per open port, keyed by CommID (the port name or path).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>

#include "uBaseUnit.h"
#include "uRS232Unit.h"
#include "uTransportDef.h"

// What the layer keeps per open port. The line settings are the unit's own (115200 8N1).
struct TRS232Control {
    QString mCommID;
    uint8_t BaudRate = 0;
    uint8_t StopBits = 0;
    uint8_t DataBits = 0;
    uint8_t ParityBits = 0;
    TRS232Unit* RS232UnitEntity = nullptr;
};

class TRS232SIL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TRS232SIL(QObject* AOwner = nullptr);
    ~TRS232SIL() override;

    void SetMaxSendBytes(int AValue);
    int MaxSendBytes() const { return FMaxSendBytes; }
    void SetOnRS232ReceiveEvent(TCommReceiveEvent AEvent) {
        FOnRS232ReceiveEvent = std::move(AEvent);
    }
    // A port whose peer went away; raised from the event loop, never inside the port's own call.
    void SetOnRS232LostEvent(TCommLostEvent AEvent) { FOnRS232LostEvent = std::move(AEvent); }

    bool fOpenComPort(const QString& ACommID);
    bool fCloseComPort(const QString& ACommID);
    void pCloseAllComPort();
    void pShowAllComPort();

    // Bytes written (always the whole message), or -1 when the port is not open or a piece failed.
    int fSendData(const QString& ACommID, const uint8_t* ABuf, int ALength);
    // The message in pieces of at most MaxSendBytes; the first piece that fails ends it with -1.
    int fSendUSBFormatData(const QString& ACommID, const uint8_t* ABuf, int ALength);

    void OnHandleReceData(const uint8_t* AData, int ALength, const QString& ACommID);
    void OnUnitShowDebugMsg(TColor AColorType, const QString& ACode, const QString& AMsgText);

    // The open ports, and the port object of one of them (nullptr when it is not open).
    QStringList fGetComPortList() const;
    TRS232Unit* fGetComPort(const QString& ACommID) const;

private:
    int FMaxSendBytes = 4096;
    QObject* FParaentComponent = nullptr;
    std::map<QString, TRS232Control> FRS232_Control;
    TCommReceiveEvent FOnRS232ReceiveEvent;
    TCommLostEvent FOnRS232LostEvent;

    void pReleaseUnit(TRS232Control& AControl);
};
