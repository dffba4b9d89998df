#pragma once
// The operating system's HID devices as the USB layer sees them: an enumeration of device paths
// with their USB identifiers, and an open channel on one device (a file descriptor that carries
// one report per read and per write, and the device's report lengths).
//
// The real backend enumerates with hidapi and opens the device's hidraw node; tests put a fake
// behind the same interfaces.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One HID device (top-level collection) found by an enumeration.
struct THidDeviceInfo {
    QString Path;  // device file, the connection's CommID
    uint16_t VendorID = 0;
    uint16_t ProductID = 0;
    uint16_t ReleaseNumber = 0;
    // Four decimal digits numbering the top-level collections that share one path ("0000" for
    // the first); only the first collection of a device is used.
    QString CollectionTag;
};

// An open device. The descriptor is non-blocking; every read returns one input report and every
// write takes one output report whose first byte is the report number (0 when reports are not
// numbered). A read returns 0 or fails with ENODEV/EIO once the device is gone.
class HidChannel {
public:
    virtual ~HidChannel() = default;
    virtual int fd() const = 0;
    // Report lengths in bytes including the report number byte, as the HID capabilities give
    // them (65 for a device with 64-byte reports); 0 when the device has none of that kind.
    virtual int InputReportLength() const = 0;
    virtual int OutputReportLength() const = 0;
    // When false, input reports arrive without their report number byte.
    virtual bool UsesReportIDs() const = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Name for debug lines.
    virtual QString Name() const = 0;
    // Prepares the backend once; false with a reason when HID devices cannot be reached at all.
    virtual bool Init(QString& AError) = 0;
    // All present HID devices, in the system's order. False with a reason when the enumeration
    // itself failed.
    virtual bool Enumerate(std::vector<THidDeviceInfo>& ADevices, QString& AError) = 0;
    // Opens a device for reading and writing; nullptr with a reason on failure.
    virtual std::shared_ptr<HidChannel> Open(const QString& APath, QString& AError) = 0;
};

// hidapi enumeration + hidraw nodes.
std::shared_ptr<HidBackend> CreateSystemHidBackend();

// Numbers the collections that share a path in enumeration order ("0000", "0001", ...).
void AssignCollectionTags(std::vector<THidDeviceInfo>& ADevices);
