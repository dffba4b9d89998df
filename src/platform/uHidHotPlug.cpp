#include "uHidHotPlug.h"

#include <libudev.h>

#include <QSocketNotifier>
#include <cerrno>
#include <system_error>

namespace {

class TUdevHotPlugSource final : public HotPlugSource {
public:
    ~TUdevHotPlugSource() override { Stop(); }

    bool Start(THotPlugEvent AOnChange, QString& AError) override {
        Stop();
        FUdev = udev_new();
        if (!FUdev) return Fail(AError, QStringLiteral("udev_new"));
        FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
        if (!FMonitor) return Fail(AError, QStringLiteral("udev_monitor_new_from_netlink"));
        if (udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(FMonitor) < 0)
            return Fail(AError, QStringLiteral("udev_monitor_enable_receiving"));
        const int fd = udev_monitor_get_fd(FMonitor);
        if (fd < 0) return Fail(AError, QStringLiteral("udev_monitor_get_fd"));
        FOnChange = std::move(AOnChange);
        FNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(),
                         [this] { pReadEvents(); });
        return true;
    }

    void Stop() override {
        FNotifier.reset();
        if (FMonitor) udev_monitor_unref(FMonitor);
        if (FUdev) udev_unref(FUdev);
        FMonitor = nullptr;
        FUdev = nullptr;
    }

private:
    bool Fail(QString& AError, const QString& AWhat) {
        const int e = errno;
        AError = AWhat + QStringLiteral(": ") +
                 QString::fromStdString(std::error_code(e, std::generic_category()).message());
        Stop();
        return false;
    }

    // One device plug gives several udev events; they are read together and told once per kind,
    // removals first so that a quick re-plug is seen as leave-then-arrive.
    void pReadEvents() {
        bool arrived = false;
        bool removed = false;
        while (udev_device* dev = udev_monitor_receive_device(FMonitor)) {
            const char* action = udev_device_get_action(dev);
            const QByteArray a(action ? action : "");
            if (a == "add") arrived = true;
            if (a == "remove") removed = true;
            udev_device_unref(dev);
        }
        if (!FOnChange) return;
        if (removed) FOnChange(HOTPLUG_DEVICE_REMOVE_COMPLETE);
        if (arrived) FOnChange(HOTPLUG_DEVICE_ARRIVAL);
    }

    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    THotPlugEvent FOnChange;
};

}  // namespace

std::unique_ptr<HotPlugSource> CreateSystemHotPlugSource() {
    return std::make_unique<TUdevHotPlugSource>();
}
