// Input reports of any length and count byte from an opened HID meter, through the real USB
// layer: the device unit's reads (on this thread: the units start no reader thread, which would
// cost more than the reports), the unpacking of each report, the receive queue, the announcement
// and the drain, to the receive event. The device may report any input report length,
// number its reports or not, and be unplugged and found again part-way.
//
// What must hold: every report is delivered once and in order, each as the payload its count byte
// names, cut to the bytes the report really carried and to the 63 a report holds; nothing else
// arrives; and the queue is empty once drained.

#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../tests/support/meterrecord_testutil.h"
#include "fuzz_hid.h"
#include "fuzz_meter.h"
#include "uHidReportDescriptor.h"
#include "uMeterControl.h"
#include "uUSBDef.h"
#include "uUSBSIL.h"

using namespace fuzzmeter;

namespace {

// One device for each kind of reports (input report length, numbered or not), each opened once.
constexpr int kShapes = 16;
const int kLengths[8] = {65, 65, 64, 9, 2, 130, 1024, 70000};

QString PathOf(int AShape) {
    return QStringLiteral("/dev/hidraw%1").arg(10 + AShape);
}
const uint8_t kMarker[3] = {0x7E, 0x81, 0x5A};
// Unplugs in one input (each closes the channel and opens it again); from the third on, FF FF is
// read as the length of a report.
constexpr int kMaxUnplugs = 2;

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
        auto hid = std::make_shared<fuzzhid::TBackend>();
        Hid = hid.get();
        for (int k = 0; k < kShapes; ++k) {
            TMeterControl mc;
            mc.CommID = PathOf(k);
            mc.MeterModel = METER_MODEL_ZOR8;
            TMeterRecordTestPeer::Put(Meters, mc.CommID, mc);
            Hid->Plug(mc.CommID, fuzzhid::VID_METER);
            Hid->Shapes[mc.CommID] = {kLengths[k & 7], (k & 8) != 0};
        }
        USB = std::make_unique<TUSBSIL>(nullptr, hid, std::make_unique<fuzzhid::TNoHotPlug>());
        USB->FReaderThreads = false;
        USB->SetOnShowDebugMsg(nullptr);
        USB->SetOnUSBReceiveEvent([this](const uint8_t* AData, int ALength, const QString& AID) {
            Check(AID == Path && ALength >= 0 && ALength <= USB_INPUT_PAYLOAD_MAX);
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
    QString Path;  // the device the reports of this run come from
};

// What a reader thread and the event loop would do next: read what waits, deliver what was
// announced.
void ReadAndDeliver(TRig& ARig) {
    ARig.USB->pReadWaiting();
    QCoreApplication::sendPostedEvents();
}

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
        ReadAndDeliver(Rig());  // the channel is full
    }
    return false;
}

int Peer() {
    const auto it = Rig().Hid->Peers.find(Rig().Path);
    return it == Rig().Hid->Peers.end() ? -1 : it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    TRig& rig = Rig();
    TReader in(AData, ASize);
    const uint8_t shape = in.Byte();
    const int kind = shape % kShapes;
    const bool numbered = (kind & 8) != 0;
    // The reader's buffer holds the longest input report and, for unnumbered reports, the
    // report number it puts in front.
    const size_t room =
        size_t(std::clamp(kLengths[kind & 7], USB_INPUT_REPORT_SIZE, HID_MAX_REPORT_BYTE_LENGTH)) +
        (numbered ? 1 : 0);
    QElapsedTimer runTime;
    runTime.start();
    bool reopened = false;
    rig.Got.clear();
    // Each device stays open from one input to the next.
    rig.Path = PathOf(kind);
    if (!rig.USB->IsDeviceOpen(rig.Path)) {
        Check(rig.USB->fHid_OpenDevice(rig.Path) == 0);
        reopened = true;
    }

    std::vector<uint8_t> expected;
    int unplugs = 0;
    for (int k = 0; k < 64 && !in.Empty(); ++k) {
        uint8_t len = in.Byte();
        if (len == 0xFF && in.Byte() == 0xFF && unplugs < kMaxUnplugs) {
            ++unplugs;
            // Unplugged and plugged again: what was sent before still arrives, and the unit reads
            // from the device opened again.
            const int old = Peer();
            rig.Hid->Peers.erase(rig.Path);
            ::close(old);
            ReadAndDeliver(rig);
            Check(Peer() >= 0 && rig.USB->IsDeviceOpen(rig.Path));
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

    ReadAndDeliver(rig);
    Check(rig.Got == expected);
    Check(rig.Queue.empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (std::getenv("FUZZ_TRACE"))
        std::fprintf(stderr, "run %lld ms%s, %zu bytes\n", runTime.elapsed(),
                     reopened ? " (opened)" : "", expected.size());
    return 0;
}
