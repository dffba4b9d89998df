/*
 * Builds a whole detection setup in one object. TDetectRig wires a real transport container and
 * USB layer to a fake HID backend with no hot-plug source. It adds a frame layer whose send
 * function decodes each frame's head into Sent instead of writing it, and a business-logic
 * subclass whose debug lines, detect ends, init ends and prompts land in members. Serial
 * candidates are raw pseudo-terminals whose paths become the port list; HID devices exist once
 * Plug adds them, and each open gives the device a fresh socketpair whose test end TakeReports
 * reads.
 */
#pragma once
// The detection's test rig: the real transport container and frame layer, serial ports on
// pseudo-terminals, HID devices on socketpairs, a frame layer whose sends are recorded instead of
// written, and recorders of the business logic's events and debug lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "uCommContainer.h"
#include "uCommHandle.h"
#include "uHidBackend.h"
#include "uHidHotPlug.h"
#include "uMainBaseBLL.h"
#include "uMeterControl.h"
#include "uProtocolDef.h"
#include "uUSBDef.h"
#include "uUSBSIL.h"

namespace dttest {

// A serial port that opens: the slave side of a raw pseudo-terminal; the master stays open.
class TPtyPort {
public:
    TPtyPort() {
        char name[256] = {};
        // If openpty fails, both descriptors stay -1 and Path stays empty, so the destructor
        // closes nothing.
        if (openpty(&FMaster, &FSlave, name, nullptr, nullptr) != 0) return;
        termios t{};
        // Both ends are made raw so bytes pass unchanged, with no echo, line editing or newline
        // translation.
        for (int fd : {FMaster, FSlave}) {
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        Path = QString::fromLocal8Bit(name);
    }
    ~TPtyPort() {
        if (FMaster >= 0) ::close(FMaster);
        if (FSlave >= 0) ::close(FSlave);
    }
    TPtyPort(const TPtyPort&) = delete;
    TPtyPort& operator=(const TPtyPort&) = delete;
    QString Path;

private:
    int FMaster = -1;
    int FSlave = -1;
};

class TFakeChannel final : public HidChannel {
public:
    explicit TFakeChannel(int AFd) : FFd(AFd) {}
    ~TFakeChannel() override { ::close(FFd); }
    int fd() const override { return FFd; }
    // Report lengths are fixed at 65 bytes without report IDs, whatever device the channel stands
    // for.
    int InputReportLength() const override { return 65; }
    int OutputReportLength() const override { return 65; }
    bool UsesReportIDs() const override { return false; }

private:
    int FFd;
};

// HID devices by path; each open gets a fresh socketpair whose test end is kept in Peers.
class TFakeHid final : public HidBackend {
public:
    // Closes the test's end of each device opened; the channel ends close with their TFakeChannel.
    ~TFakeHid() override {
        for (auto& [path, fd] : Peers) ::close(fd);
    }
    QString Name() const override { return QStringLiteral("fake"); }
    bool Init(QString&) override { return true; }
    bool Enumerate(std::vector<THidDeviceInfo>& ADevices, QString&) override {
        ADevices = Present;
        return true;
    }
    std::shared_ptr<HidChannel> Open(const QString& APath, QString& AError) override {
        bool known = false;
        // A path must be among Present to open, and a path in FailOpen fails the same way even
        // when present.
        for (const THidDeviceInfo& d : Present) known = known || d.Path == APath;
        if (!known || FailOpen.contains(APath)) {
            AError = QStringLiteral("No such device");
            return nullptr;
        }
        int sv[2];
        // SOCK_SEQPACKET keeps message boundaries, so each output report the channel writes comes
        // back as one recv in TakeReports.
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return nullptr;
        ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(sv[1], F_SETFL, ::fcntl(sv[1], F_GETFL) | O_NONBLOCK);
        // Reopening a path replaces its earlier test end: OnPeerClosing is told first, then that
        // end is closed.
        if (Peers.count(APath)) {
            if (OnPeerClosing) OnPeerClosing(APath);
            ::close(Peers[APath]);
        }
        Peers[APath] = sv[1];
        if (OnPeerOpened) OnPeerOpened(APath, sv[1]);
        return std::make_shared<TFakeChannel>(sv[0]);
    }
    void Plug(const QString& APath, uint16_t AVendor, uint16_t AProduct) {
        THidDeviceInfo info;
        info.Path = APath;
        info.VendorID = AVendor;
        info.ProductID = AProduct;
        // Every plugged device gets the same collection tag, and plugging one path twice lists it
        // twice.
        info.CollectionTag = QStringLiteral("0000");
        Present.push_back(info);
    }
    // Every output report written to the device so far.
    std::vector<QByteArray> TakeReports(const QString& APath) {
        std::vector<QByteArray> out;
        if (!Peers.count(APath)) return out;
        char buf[512];
        // Drains without blocking and stops at the first recv that returns 0 or fails, which
        // includes an empty queue; the reports taken are gone, so a later call returns only newer
        // ones.
        for (;;) {
            const ssize_t n = ::recv(Peers[APath], buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            out.emplace_back(buf, int(n));
        }
        return out;
    }

    std::vector<THidDeviceInfo> Present;
    QStringList FailOpen;
    std::map<QString, int> Peers;
    // The test's end of a device's new channel, and the end about to be closed for a newer one.
    std::function<void(const QString& APath, int APeer)> OnPeerOpened;
    std::function<void(const QString& APath)> OnPeerClosing;
};

class TNoHotPlug final : public HotPlugSource {
public:
    // Start succeeds and raises no hot-plug event.
    bool Start(THotPlugEvent, QString&) override { return true; }
    void Stop() override {}
};

// A USB vendor of each kind (the product is not compared).
inline constexpr uint16_t VID_METER = 0x0483;
inline constexpr uint16_t VID_TEST = 0x0403;
inline constexpr uint16_t VID_PROTOTYPE = 0x10C4;

// Runs the event loop until APred holds; false after AMs milliseconds without it.
template <class TPred>
bool WaitFor(TPred APred, int AMs = 10000) {
    QElapsedTimer t;
    t.start();
    // The 10 ms timer wakes processEvents so APred is checked again even when nothing else
    // happens; each wait is capped at 50 ms, and a predicate already true returns at once.
    QTimer wake;  // looks again now and then even when nothing else happens
    wake.start(10);
    while (!APred()) {
        if (t.elapsed() > AMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// One frame the frame layer sent.
struct TSent {
    QString CommID;
    uint8_t DataType = 0;
    uint8_t CmdChar = 0;
    uint8_t AddDataID = 0;
    QByteArray Payload;
};

// The business logic with the frame layer bound directly (its dispatcher is not under test here).
class TTestBLL : public TMainBaseBLL {
public:
    using TMainBaseBLL::pSetMeterModel;
    using TMainBaseBLL::TMainBaseBLL;
    // Sets FCommHandle directly so the business logic sends through the rig's frame layer.
    void BindCommHandle(TCommHandle* AHandle) { FCommHandle = AHandle; }
    // What the dispatcher does for the blocks the chain's branches read, then the chain step.
    void AnswerChainReply(const QString& ACommID, uint8_t ACmdChar, uint8_t AModel,
                          uint8_t ARunMode, uint8_t AV1, uint8_t AV2, uint8_t AV3, uint8_t AExt) {
        // Only run-state and factory-data replies fill a record first; any other command goes
        // straight to the chain step. A run-state reply of model M sets the meter's model and
        // current state, with organisation "Lab", before the chain advances.
        if (ACmdChar == METER_RUN_STATE) {
            TZOR8MeterCurrentState st{};
            st.MeterModel = AModel;
            st.MeterRunMode = ARunMode;
            // Three bytes without a terminator; the zero-initialised record leaves the rest of the
            // name zero.
            std::memcpy(st.OrgName, "Lab", 3);
            pSetMeterModel(ACommID, AModel);
            pSetMeterCurrentState(ACommID, st);
        } else if (ACmdChar == ZOR_8_FACTORY_DATA) {
            TZOR8FactoryData fd{};
            fd.MeterModel = AModel;
            fd.SoftVersion1 = AV1;
            fd.SoftVersion2 = AV2;
            fd.SoftVersion3 = AV3;
            fd.EM_SupportExtFunction = AExt;
            pModifyCtrlZOR8FactoryData(ACommID, fd);
        }
        pHandleReadChainStep(ACommID, ACmdChar);
    }
};

struct TDetectEnd {
    QString CommID;
    int32_t Mode;
    int32_t Result;
    bool operator==(const TDetectEnd&) const = default;
};

// Lets gtest print a mismatched end as CommID, mode and result.
inline std::ostream& operator<<(std::ostream& AOut, const TDetectEnd& AEnd) {
    return AOut << AEnd.CommID.toStdString() << "," << AEnd.Mode << "," << AEnd.Result;
}

struct TLine {
    TColor Color;
    QString Tag;
    QString Text;
};

class TDetectRig {
public:
    explicit TDetectRig(int ASerialPorts = 0) {
        // The global detect list points at this rig's own; the destructor clears it only if it
        // still points here.
        gUSBDetectList = &DetectList;
        auto hid = std::make_shared<TFakeHid>();
        // Hid is a plain pointer to the backend handed to the USB layer, kept so tests can Plug
        // devices and read reports.
        Hid = hid.get();
        USB = std::make_unique<TUSBSIL>(nullptr, hid, std::make_unique<TNoHotPlug>());
        Container.SetUSBSIL(USB.get());
        Handle.SetCommContainer(&Container);
        // With FailSends set, a send returns 0 and records nothing. Otherwise the head is decoded,
        // the bytes after PROTOCOL_HEAD_SIZE become the payload, and the full length counts as
        // written.
        Handle.SetSendDataFunc([this](const QString& ACommID, const uint8_t* ABuf, int ALength) {
            if (FailSends) return 0;
            TSent s;
            const TProtocolHead h = fReadProtocolHead(ABuf);
            s.CommID = ACommID;
            s.DataType = h.DataType;
            s.CmdChar = h.DataID;
            s.AddDataID = h.AddDataID;
            s.Payload = QByteArray(reinterpret_cast<const char*>(ABuf) + PROTOCOL_HEAD_SIZE,
                                   ALength - int(PROTOCOL_HEAD_SIZE));
            Sent.push_back(s);
            return ALength;
        });
        // The pseudo-terminals exist before their paths are handed to the business logic as its
        // port list.
        for (int i = 0; i < ASerialPorts; ++i) Ports.push_back(std::make_unique<TPtyPort>());
        QStringList paths;
        for (const auto& p : Ports) paths << p->Path;
        Bll.SetComPortList(paths);
        Bll.SetLPMeterControlList(&List);
        Bll.SetLPInitControl(&Init);
        Bll.SetCommContainer(&Container);
        Bll.SetUSBSIL(USB.get());
        Bll.SetUSBDetectList(&DetectList);
        Bll.SetUSBDeviceList(&DeviceList);
        Bll.BindCommHandle(&Handle);
        Bll.SetHostType(uhtZORLab);
        Bll.SetOnShowDebugMsg([this](TColor AColor, const QString& ATag, const QString& AText) {
            Lines.push_back({AColor, ATag, AText});
        });
        Bll.FOnDetectEndEvent = [this](const QString& ACommID, int32_t AMode, int32_t AResult) {
            DetectEnds.push_back({ACommID, AMode, AResult});
        };
        Bll.FOnInitEndEvent = [this] { ++InitEnds; };
        Bll.SetInitShowPromptEvent([this](const QString& APrompt) { Prompts << APrompt; });
    }
    ~TDetectRig() {
        Container.pCloseAllComPort();
        if (gUSBDetectList == &DetectList) gUSBDetectList = nullptr;
    }

    QString Port(int AIndex) const { return Ports[size_t(AIndex)]->Path; }

    // CommIDs greeted with ALIVE, in order.
    QStringList Greeted() const {
        QStringList out;
        for (const TSent& s : Sent)
            if (s.CmdChar == ALIVE && s.DataType == PACKET_READ) out << s.CommID;
        return out;
    }
    std::vector<uint8_t> SentCmds(const QString& ACommID) const {
        std::vector<uint8_t> out;
        for (const TSent& s : Sent)
            if (s.CommID == ACommID) out.push_back(s.CmdChar);
        return out;
    }
    int LineCount(const QString& APart, TColor AColor) const {
        int n = 0;
        for (const TLine& l : Lines)
            if (l.Color == AColor && l.Text.contains(APart)) ++n;
        return n;
    }
    bool IsOpen(const QString& ACommID) const {
        // Open means the container knows a transport type for the CommID.
        return Container.fGetCommType(ACommID).has_value();
    }
    TMeterControl Meter(const QString& ACommID) const {
        TMeterControl mc;
        // An unknown CommID yields a default-constructed meter.
        List.TryGetValue(ACommID, mc);
        return mc;
    }

    TMeterControlList List;
    TMeterControl Init;
    TUSBInfoDict DetectList;
    TUSBInfoDict DeviceList;
    TFakeHid* Hid = nullptr;
    // Declared before Container and Bll, which are given its raw pointer, so it is destroyed after
    // both.
    std::unique_ptr<TUSBSIL> USB;
    TCommContainer Container;
    TCommHandle Handle;
    TTestBLL Bll;
    std::vector<std::unique_ptr<TPtyPort>> Ports;
    std::vector<TSent> Sent;
    bool FailSends = false;
    std::vector<TLine> Lines;
    std::vector<TDetectEnd> DetectEnds;
    int InitEnds = 0;
    QStringList Prompts;
};

}  // namespace dttest
