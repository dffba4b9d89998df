#pragma once
// Fakes for the USB layer: HID devices whose channel is one end of a SOCK_SEQPACKET socketpair
// (one report per read, hang-up when the test closes its end), a fake enumeration, a hot-plug
// source the test fires by hand, and a main window that records the USB messages.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <map>
#include <vector>

#include "uHidBackend.h"
#include "uHidHotPlug.h"
#include "uUSBDef.h"
#include "uUSBSIL.h"

class TFakeHidChannel final : public HidChannel {
public:
    TFakeHidChannel(int AFd, int AIn, int AOut, bool ANumbered)
        : FFd(AFd), FIn(AIn), FOut(AOut), FNumbered(ANumbered) {}
    ~TFakeHidChannel() override {
        if (FFd >= 0) ::close(FFd);
    }
    int fd() const override { return FFd; }
    int InputReportLength() const override { return FIn; }
    int OutputReportLength() const override { return FOut; }
    bool UsesReportIDs() const override { return FNumbered; }

private:
    int FFd, FIn, FOut;
    bool FNumbered;
};

struct TFakeHidDevice {
    int In = 65;
    int Out = 65;
    bool Numbered = false;
    bool FailOpen = false;
    bool DirectoryFd = false;  // a descriptor on which every read fails (EISDIR)
    int SendBuffer = 0;        // SO_SNDBUF of the device end, when set
    int PendingFd = -1;        // device end made before the open, so reports can wait in it
    int Peer = -1;             // the test's end of the latest channel
};

class TFakeHidBackend final : public HidBackend {
public:
    ~TFakeHidBackend() override {
        for (auto& [path, d] : Devices) {
            if (d.PendingFd >= 0) ::close(d.PendingFd);
            if (d.Peer >= 0) ::close(d.Peer);
        }
    }
    QString Name() const override { return QStringLiteral("fake-hid"); }
    bool Init(QString& AError) override {
        if (!InitOK) AError = QStringLiteral("no HID access");
        return InitOK;
    }
    bool Enumerate(std::vector<THidDeviceInfo>& ADevices, QString& AError) override {
        ++Scans;
        if (!EnumOK) {
            AError = QStringLiteral("enumeration failed");
            return false;
        }
        ADevices = Present;
        return true;
    }
    std::shared_ptr<HidChannel> Open(const QString& APath, QString& AError) override {
        auto it = Devices.find(APath);
        if (it == Devices.end() || it->second.FailOpen) {
            AError = QStringLiteral("No such device");
            return nullptr;
        }
        TFakeHidDevice& d = it->second;
        ++Opens;
        if (d.DirectoryFd) {
            const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return std::make_shared<TFakeHidChannel>(fd, d.In, d.Out, d.Numbered);
        }
        if (d.PendingFd < 0) MakePair(d);
        const int fd = d.PendingFd;
        d.PendingFd = -1;
        return std::make_shared<TFakeHidChannel>(fd, d.In, d.Out, d.Numbered);
    }

    // A device appears in the enumeration; its channel exists from now on.
    TFakeHidDevice& Plug(const QString& APath, uint16_t AVendor, uint16_t AProduct,
                         const QString& ATag = QStringLiteral("0000")) {
        THidDeviceInfo info;
        info.Path = APath;
        info.VendorID = AVendor;
        info.ProductID = AProduct;
        info.ReleaseNumber = 0x0100;
        info.CollectionTag = ATag;
        Present.push_back(info);
        TFakeHidDevice& d = Devices[APath];
        if (d.PendingFd < 0 && d.Peer < 0) MakePair(d);
        return d;
    }
    // The device leaves the enumeration and its channel hangs up.
    void Unplug(const QString& APath) {
        std::erase_if(Present, [&](const THidDeviceInfo& I) { return I.Path == APath; });
        HangUp(APath);
    }
    // Only the channel hangs up (the device stays listed, as on a brief dropout).
    void HangUp(const QString& APath) {
        TFakeHidDevice& d = Devices[APath];
        if (d.Peer >= 0) ::close(d.Peer);
        if (d.PendingFd >= 0) ::close(d.PendingFd);
        d.Peer = d.PendingFd = -1;
    }
    int Peer(const QString& APath) { return Devices[APath].Peer; }

    std::vector<THidDeviceInfo> Present;
    std::map<QString, TFakeHidDevice> Devices;
    bool InitOK = true;
    bool EnumOK = true;
    int Opens = 0;
    int Scans = 0;

private:
    static void MakePair(TFakeHidDevice& ADev) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
        ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
        if (ADev.SendBuffer > 0)
            ::setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &ADev.SendBuffer, sizeof ADev.SendBuffer);
        if (ADev.Peer >= 0) ::close(ADev.Peer);
        ADev.PendingFd = sv[0];
        ADev.Peer = sv[1];
    }
};

class TFakeHotPlug final : public HotPlugSource {
public:
    bool Start(THotPlugEvent AOnChange, QString& AError) override {
        if (!StartOK) {
            AError = QStringLiteral("netlink: Permission denied");
            return false;
        }
        FOnChange = std::move(AOnChange);
        return true;
    }
    void Stop() override { FOnChange = nullptr; }
    void Fire(int AChange) {
        if (FOnChange) FOnChange(AChange);
    }
    bool StartOK = true;

private:
    THotPlugEvent FOnChange;
};

// The main window's part: records WM_HID_MESSAGE and, when asked, drains the receive queue.
class TMainStub final : public QObject {
public:
    bool event(QEvent* AEvent) override {
        if (AEvent->type() != HIDMessageEventType) return QObject::event(AEvent);
        const auto* m = static_cast<THidMessageEvent*>(AEvent);
        Messages.emplace_back(m->WParam, m->LParam);
        if (m->WParam == HID_RECE_DATA && Drain && USB) USB->pHandleReceiveData();
        return true;
    }
    int Count(int AWParam, int ALParam = -1) const {
        int n = 0;
        for (const auto& [w, l] : Messages)
            if (w == AWParam && (ALParam < 0 || l == ALParam)) ++n;
        return n;
    }
    std::vector<std::pair<int, int>> Messages;
    TUSBSIL* USB = nullptr;
    bool Drain = false;
};

// Runs the event loop until APred holds; false after AMs milliseconds without it.
template <class TPred>
bool WaitFor(TPred APred, int AMs = 5000) {
    QElapsedTimer t;
    t.start();
    QTimer tick;  // wakes the loop now and then to look again
    tick.start(10);
    while (!APred()) {
        if (t.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Test side of a channel.
inline bool PeerSend(int APeer, const std::vector<uint8_t>& AReport) {
    return ::send(APeer, AReport.data(), AReport.size(), MSG_NOSIGNAL) == ssize_t(AReport.size());
}

// Every report waiting at the test's end, without blocking.
inline std::vector<std::vector<uint8_t>> PeerTakeAll(int APeer) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buf(70000);
    for (;;) {
        const ssize_t k = ::recv(APeer, buf.data(), buf.size(), MSG_DONTWAIT);
        if (k <= 0) break;
        out.emplace_back(buf.begin(), buf.begin() + k);
    }
    return out;
}

// An unnumbered 64-byte input report as hidraw gives it: count byte, payload, zero fill.
inline std::vector<uint8_t> InputReport(const std::vector<uint8_t>& APayload, int ACount = -1) {
    std::vector<uint8_t> r(64, 0);
    r[0] = uint8_t(ACount < 0 ? APayload.size() : ACount);
    std::copy(APayload.begin(), APayload.end(), r.begin() + 1);
    return r;
}

#include <gtest/gtest.h>
#include <signal.h>

struct TDebugLine {
    TColor Color;
    QString Tag;
    QString Text;
};

// A USB layer over the fakes, its debug lines, the receive queue and a main window stub.
class TUSBTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);  // a hung-up fake channel must fail the write, not the test
        gReceDataQueue = &Queue;
        auto backend = std::make_shared<TFakeHidBackend>();
        Backend = backend.get();
        auto hotPlug = std::make_unique<TFakeHotPlug>();
        HotPlug = hotPlug.get();
        USB = std::make_unique<TUSBSIL>(nullptr, backend, std::move(hotPlug));
        USB->SetOnShowDebugMsg([this](TColor AColor, const QString& ATag, const QString& AText) {
            Lines.push_back({AColor, ATag, AText});
        });
        USB->SetMainHandle(&Main);
        Main.USB = USB.get();
    }
    void TearDown() override {
        USB.reset();
        gReceDataQueue = nullptr;
    }

    bool HasLine(const QString& AText, TColor AColor) const {
        for (const TDebugLine& l : Lines)
            if (l.Color == AColor && l.Text.contains(AText)) return true;
        return false;
    }
    int ReportsQueued() const {
        int n = 0;
        for (const TUSBReceData& r : Queue) n += r.ReceNumber;
        return n;
    }

    TUSBReceDataQueue Queue;
    TFakeHidBackend* Backend = nullptr;
    TFakeHotPlug* HotPlug = nullptr;
    std::unique_ptr<TUSBSIL> USB;
    TMainStub Main;
    std::vector<TDebugLine> Lines;
};
