#pragma once
// Types shared by the transports (serial, USB HID, TCP) and the container that routes between them.

#include <QEvent>
#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

// Interface of one connection; the same codes are the communication type of a meter record.
enum class TMeterCommInterfaceType : uint8_t {
    mcitNone = 0,
    mcitRS232 = 1,
    mcitUSBHID = 2,
    mcitTCP = 3,
};

// Received bytes of one connection, handed upward on the main thread.
using TCommReceiveEvent = std::function<void(const uint8_t* AReceiveData, int AReceiveDataLength,
                                             const QString& AFromIP)>;

// A serial port whose peer went away (unplugged adapter, closed pseudo-terminal); its CommID.
using TCommLostEvent = std::function<void(const QString& ACommID)>;

// A connection was opened or closed: bytes received on ACommID before belong to the old link.
using TCommLinkResetEvent = std::function<void(const QString& ACommID)>;

// A TCP connection came up (AChangedType 0) or went down (1); AIP is its CommID.
using TTCPClientChangedEvent = std::function<void(const QString& AIP, int AChangedType)>;

// The window that receives the transports' hand-over messages (a window handle on the original
// platform); messages are posted to it as QEvents of type QEvent::User + the message offset.
using TMainHandle = QObject*;

// Largest block a TCP read hands up at once.
inline constexpr int TCP_RECEIVE_DATA_SIZE = 8192;
