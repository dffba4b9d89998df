#pragma once
// Arrival and removal of HID devices, told on the main thread. The real source is a udev monitor
// on the "hidraw" subsystem; tests put a fake behind the same interface.

#include <QString>
#include <functional>
#include <memory>

// Codes of a change, as the device notifications of the original platform numbered them.
inline constexpr int HOTPLUG_DEVICE_ARRIVAL = 0x8000;
inline constexpr int HOTPLUG_DEVICE_REMOVE_COMPLETE = 0x8004;

// One notification: some HID device arrived (or was removed); the receiver rescans to learn which.
using THotPlugEvent = std::function<void(int AChange)>;

class HotPlugSource {
public:
    virtual ~HotPlugSource() = default;
    // Starts watching; false with a reason when no watch can be set up (then nothing is told).
    virtual bool Start(THotPlugEvent AOnChange, QString& AError) = 0;
    virtual void Stop() = 0;
};

std::unique_ptr<HotPlugSource> CreateSystemHotPlugSource();
