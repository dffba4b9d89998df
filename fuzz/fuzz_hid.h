#pragma once
// HID devices for the fuzz targets: each open gives the real USB layer one end of a
// SOCK_SEQPACKET socketpair (one report per read, hang-up when the other end closes), so its
// reader thread, queue and drain run unchanged; the target keeps the other end.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <map>
#include <memory>
#include <vector>

#include "uHidBackend.h"
#include "uHidHotPlug.h"

namespace fuzzhid {

class TChannel final : public HidChannel {
public:
    TChannel(int AFd, int AIn, bool ANumbered) : FFd(AFd), FIn(AIn), FNumbered(ANumbered) {}
    ~TChannel() override { ::close(FFd); }
    int fd() const override { return FFd; }
    int InputReportLength() const override { return FIn; }
    int OutputReportLength() const override { return 65; }
    bool UsesReportIDs() const override { return FNumbered; }

private:
    int FFd;
    int FIn;
    bool FNumbered;
};

class TBackend final : public HidBackend {
public:
    ~TBackend() override { CloseAll(); }
    QString Name() const override { return QStringLiteral("fuzz-hid"); }
    bool Init(QString&) override { return true; }
    bool Enumerate(std::vector<THidDeviceInfo>& ADevices, QString&) override {
        ADevices = Present;
        return true;
    }
    std::shared_ptr<HidChannel> Open(const QString& APath, QString& AError) override {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            AError = QStringLiteral("socketpair");
            return nullptr;
        }
        ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(sv[1], F_SETFL, ::fcntl(sv[1], F_GETFL) | O_NONBLOCK);
        if (Peers.count(APath)) ::close(Peers[APath]);
        Peers[APath] = sv[1];
        const auto shape = Shapes.find(APath);
        if (shape != Shapes.end())
            return std::make_shared<TChannel>(sv[0], shape->second.first, shape->second.second);
        return std::make_shared<TChannel>(sv[0], InputLength, Numbered);
    }
    void Plug(const QString& APath, uint16_t AVendor) {
        THidDeviceInfo info;
        info.Path = APath;
        info.VendorID = AVendor;
        info.ProductID = 0x5750;
        info.CollectionTag = QStringLiteral("0000");
        Present.push_back(info);
    }
    void CloseAll() {
        for (auto& [path, fd] : Peers) ::close(fd);
        Peers.clear();
    }

    std::vector<THidDeviceInfo> Present;
    std::map<QString, int> Peers;  // the device's end of each open channel
    int InputLength = 65;
    bool Numbered = false;
    // Input report length and numbering of a device, when it differs from the above.
    std::map<QString, std::pair<int, bool>> Shapes;
};

class TNoHotPlug final : public HotPlugSource {
public:
    bool Start(THotPlugEvent, QString&) override { return true; }
    void Stop() override {}
};

// The vendor that the device table takes for a meter.
inline constexpr uint16_t VID_METER = 0x0483;

}  // namespace fuzzhid
