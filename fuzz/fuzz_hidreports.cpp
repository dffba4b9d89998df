// Input reports of any length and count byte from an opened HID meter, through the real USB
// layer: the device unit's reader thread, the unpacking of each report, the receive queue and its
// drain on the main thread, to the receive event. The device may report any input report length,
// number its reports or not, and be unplugged and found again part-way.
//
// What must hold: every report is delivered once and in order, each as the payload its count byte
// names, cut to the bytes the report really carried and to the 63 a report holds; nothing else
// arrives; and the queue is empty once drained.

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_hid.h"
#include "fuzz_meter.h"
#include "uHidReportDescriptor.h"
#include "uMeterControl.h"
#include "uUSBDef.h"
#include "uUSBSIL.h"

using namespace fuzzmeter;

namespace {

const QString kPath = QStringLiteral("/dev/hidraw6");
const uint8_t kMarker[3] = {0x7E, 0x81, 0x5A};

// The application object the reader's queued calls need.
QCoreApplication& App() {
    static int argc = 1;
    static char* argv[] = {const_cast<char*>("fuzz_hidreports"), nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct TRig {
    TRig() {
        App();
        gReceDataQueue = &Queue;
        gUSBDetectList = &DetectList;
        gMeterControlList = &Meters;
        TMeterControl mc;
        mc.CommID = kPath;
        mc.MeterModel = METER_MODEL_ZOR8;
        Meters.AddOrSetValue(kPath, mc);
        auto hid = std::make_shared<fuzzhid::TBackend>();
        Hid = hid.get();
        Hid->Plug(kPath, fuzzhid::VID_METER);
        USB = std::make_unique<TUSBSIL>(nullptr, hid, std::make_unique<fuzzhid::TNoHotPlug>());
        USB->FCloseWaitMs = 5000;
        USB->SetOnShowDebugMsg(Quiet);
        USB->SetOnUSBReceiveEvent([this](const uint8_t* AData, int ALength, const QString& AID) {
            Check(AID == kPath && ALength >= 0 && ALength <= USB_INPUT_PAYLOAD_MAX);
            Got.insert(Got.end(), AData, AData + ALength);
        });
        USB->fDetectAll();
    }
    ~TRig() {
        USB.reset();
        gReceDataQueue = nullptr;
        gUSBDetectList = nullptr;
        gMeterControlList = nullptr;
    }

    TUSBReceDataQueue Queue;
    TUSBInfoDict DetectList;
    TMeterControlList Meters;
    fuzzhid::TBackend* Hid = nullptr;
    std::unique_ptr<TUSBSIL> USB;
    std::vector<uint8_t> Got;
    int Shape = -1;  // input report length and numbering of the device now open
};

TRig& Rig() {
    static TRig rig;
    return rig;
}

// What one report as written by the device gives: the reader takes at most ARoom bytes of it (the
// rest of a longer report is lost, as a device read does), puts the report number in front of an
// unnumbered one, and passes on the payload its count byte names, within what it carried.
void Expect(std::vector<uint8_t>& AOut, const uint8_t* AReport, size_t ALength, size_t ARoom,
            bool ANumbered) {
    std::vector<uint8_t> r;
    if (!ANumbered) r.push_back(0);
    r.insert(r.end(), AReport, AReport + std::min(ALength, ARoom));
    if (r.size() < 2) return;
    const size_t count = std::min({size_t(r[1]), r.size() - 2, size_t(USB_INPUT_PAYLOAD_MAX)});
    AOut.insert(AOut.end(), r.begin() + 2, r.begin() + 2 + long(count));
}

bool Send(int AFd, const std::vector<uint8_t>& AReport) {
    for (int tries = 0; tries < 1000; ++tries) {
        if (::send(AFd, AReport.data(), AReport.size(), MSG_DONTWAIT) == ssize_t(AReport.size()))
            return true;
        // The reader has not caught up: let the main thread drain what it queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return false;
}

int Peer() {
    const auto it = Rig().Hid->Peers.find(kPath);
    return it == Rig().Hid->Peers.end() ? -1 : it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRig& rig = Rig();
    TReader in(AData, ASize);
    const uint8_t shape = in.Byte();
    const int lengths[8] = {65, 65, 64, 9, 2, 130, 1024, 70000};
    rig.Hid->InputLength = lengths[shape & 7];
    rig.Hid->Numbered = shape & 8;
    const bool numbered = rig.Hid->Numbered;
    // The reader's buffer holds the longest input report and, for unnumbered reports, the
    // report number it puts in front.
    const size_t room = size_t(std::clamp(rig.Hid->InputLength, USB_INPUT_REPORT_SIZE,
                                          HID_MAX_REPORT_BYTE_LENGTH)) +
                        (numbered ? 1 : 0);
    rig.Got.clear();
    // The device stays open from one input to the next while its kind of reports stays.
    if (!rig.USB->IsDeviceOpen(kPath) || rig.Shape != (shape & 0x0F)) {
        rig.USB->pHid_CloseThisDevice(kPath);
        rig.Hid->CloseAll();
        rig.Shape = shape & 0x0F;
        Check(rig.USB->fHid_OpenDevice(kPath) == 0);
    }

    std::vector<uint8_t> expected;
    for (int k = 0; k < 64 && !in.Empty(); ++k) {
        uint8_t len = in.Byte();
        if (len == 0xFF && in.Byte() == 0xFF) {
            // Unplugged and plugged again: what was sent before still arrives, and the unit reads
            // from the device opened again.
            const int old = Peer();
            rig.Hid->Peers.erase(kPath);
            ::close(old);
            QElapsedTimer t;
            t.start();
            while (Peer() < 0 && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            Check(Peer() >= 0);
            continue;
        }
        if (len == 0xFF) len = 0xFE;
        size_t n = 0;
        const uint8_t* p = in.Bytes(size_t(len) + 1, n);
        if (n == 0) break;  // a read of no bytes is a hang-up, not a report
        const std::vector<uint8_t> report(p, p + n);
        Check(Send(Peer(), report));
        Expect(expected, report.data(), report.size(), room, numbered);
    }
    // The last report marks the end: once it is here, everything before it is.
    std::vector<uint8_t> marker = {numbered ? uint8_t(1) : uint8_t(sizeof kMarker)};
    if (numbered) marker.push_back(uint8_t(sizeof kMarker));
    marker.insert(marker.end(), kMarker, kMarker + sizeof kMarker);
    Check(Send(Peer(), marker));
    expected.insert(expected.end(), kMarker, kMarker + sizeof kMarker);

    QElapsedTimer t;
    t.start();
    while (rig.Got.size() < expected.size() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Check(rig.Got == expected);
    Check(rig.Queue.empty());
    return 0;
}
