#pragma once
// Report lengths of a HID device from its report descriptor, counted the way the HID class driver
// of the original platform reports its capabilities: the longest report of each kind in bytes,
// plus one byte for the report number (present in the buffer even when the device numbers none).

#include <QString>
#include <cstddef>
#include <cstdint>

struct THidReportLengths {
    int InputReportByteLength = 0;  // 0 when the device has no report of that kind
    int OutputReportByteLength = 0;
    int FeatureReportByteLength = 0;
    bool UsesReportIDs = false;  // reports carry their number as the first byte on the wire
};

// Largest report length reported; longer declarations are clamped to it (a descriptor is outside
// input and must not make a caller allocate without bound).
inline constexpr int HID_MAX_REPORT_BYTE_LENGTH = 65536;

// Parses a report descriptor. False (with a reason in AError) for a malformed descriptor: an item
// cut short, a Pop without Push, or Push nested too deep. AOut is filled only on success.
bool ParseHidReportDescriptor(const uint8_t* AData, size_t ALength, THidReportLengths& AOut,
                              QString* AError = nullptr);
