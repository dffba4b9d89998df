#include "uHidBackend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <system_error>

#include "uHidReportDescriptor.h"

namespace {

QString ErrnoText(int AErr) {
    return QString::fromStdString(std::error_code(AErr, std::generic_category()).message());
}

class THidrawChannel final : public HidChannel {
public:
    THidrawChannel(int AFd, const THidReportLengths& ALengths) : FFd(AFd), FLengths(ALengths) {}
    ~THidrawChannel() override {
        if (FFd >= 0) ::close(FFd);
    }
    int fd() const override { return FFd; }
    int InputReportLength() const override { return FLengths.InputReportByteLength; }
    int OutputReportLength() const override { return FLengths.OutputReportByteLength; }
    bool UsesReportIDs() const override { return FLengths.UsesReportIDs; }

private:
    int FFd;
    THidReportLengths FLengths;
};

class THidapiBackend final : public HidBackend {
public:
    ~THidapiBackend() override {
        if (FInitialised) hid_exit();
    }
    QString Name() const override { return QStringLiteral("hidapi-hidraw"); }

    bool Init(QString& AError) override {
        if (FInitialised) return true;
        if (hid_init() != 0) {
            const wchar_t* e = hid_error(nullptr);
            AError = e ? QString::fromWCharArray(e) : QStringLiteral("hid_init");
            return false;
        }
        FInitialised = true;
        return true;
    }

    bool Enumerate(std::vector<THidDeviceInfo>& ADevices, QString& AError) override {
        ADevices.clear();
        QString err;
        if (!Init(err)) {
            AError = err;
            return false;
        }
        // An empty list is also how hidapi reports a failed enumeration; both mean no device.
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            THidDeviceInfo info;
            info.Path = QString::fromLocal8Bit(d->path ? d->path : "");
            info.VendorID = d->vendor_id;
            info.ProductID = d->product_id;
            info.ReleaseNumber = d->release_number;
            ADevices.push_back(info);
        }
        hid_free_enumeration(list);
        AssignCollectionTags(ADevices);
        return true;
    }

    std::shared_ptr<HidChannel> Open(const QString& APath, QString& AError) override {
        const QByteArray path = APath.toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            AError = ErrnoText(errno);
            return nullptr;
        }
        int size = 0;
        hidraw_report_descriptor desc{};
        if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
            AError = QStringLiteral("HIDIOCGRDESCSIZE: ") + ErrnoText(errno);
            ::close(fd);
            return nullptr;
        }
        desc.size = uint32_t(std::clamp(size, 0, HID_MAX_DESCRIPTOR_SIZE));
        if (::ioctl(fd, HIDIOCGRDESC, &desc) < 0) {
            AError = QStringLiteral("HIDIOCGRDESC: ") + ErrnoText(errno);
            ::close(fd);
            return nullptr;
        }
        THidReportLengths lengths;
        QString parseError;
        if (!ParseHidReportDescriptor(desc.value, desc.size, lengths, &parseError)) {
            AError = QStringLiteral("report descriptor: ") + parseError;
            ::close(fd);
            return nullptr;
        }
        return std::make_shared<THidrawChannel>(fd, lengths);
    }

private:
    bool FInitialised = false;
};

}  // namespace

std::shared_ptr<HidBackend> CreateSystemHidBackend() {
    return std::make_shared<THidapiBackend>();
}

void AssignCollectionTags(std::vector<THidDeviceInfo>& ADevices) {
    QHash<QString, int> seen;
    for (THidDeviceInfo& d : ADevices) {
        const int n = seen.value(d.Path, 0);
        seen.insert(d.Path, n + 1);
        d.CollectionTag = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
    }
}
