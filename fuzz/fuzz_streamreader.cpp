// The receive loop of a serial or TCP port on a byte stream that arrives in pieces of any size,
// into the frame layer, with receivers that throw, read again from inside (as a message box's
// event loop does), close the port or free its unit, and a device that hands over fewer bytes than
// it said were waiting.
//
// What must hold: every block handed up holds between one byte and the port's most; the blocks,
// in order, are the bytes that arrived (all of them, or the first ones up to where the port was
// closed or its unit freed); a read started from inside a receiver hands nothing up and the outer
// one reads on; the loop is not reading once it returned; and the frames the frame layer makes of
// the blocks are the frames it makes of the whole stream at once, with the same bytes kept for a
// frame still to come, never more than a frame's worth.
//
// Input: [port][flags][pieces...]; a piece is [length][bytes]. Port: the most a block holds (1, 2,
// 7, 64, 8192) and, in bit 3, a device that hands over at most 5 bytes a read. Flags: bit 0 the
// receiver reads again from inside; bit 1 it throws on a block whose first byte is 0xFF; bit 2 it
// closes the device at the 5th block; bit 3 it frees the port's unit at the 5th block; bit 4 dumps
// of the frames.

#include <QHash>
#include <QIODevice>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "../tests/support/meterrecord_testutil.h"
#include "fuzz_frame.h"
#include "fuzz_meter.h"
#include "uCommHandle.h"
#include "uStreamReader.h"

using namespace fuzzmeter;

namespace {

const QString kID = QStringLiteral("/dev/ttyUSB0");
const int kMaxRead[8] = {1, 2, 7, 64, 8192, 8192, 64, 7};
constexpr int kMaxPieces = 48;

// A port's device: bytes arrive (Arrive), and each read hands over what has arrived and not been
// read, at most Cap bytes a read when Cap is set.
class TDevice : public QIODevice {
public:
    QByteArray Arrived;
    qint64 Taken = 0;
    qint64 Cap = 0;
    void Arrive(const QByteArray& ABytes) { Arrived.append(ABytes); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        return Arrived.size() - Taken + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* AData, qint64 AMax) override {
        qint64 n = std::min(AMax, Arrived.size() - Taken);
        if (Cap > 0) n = std::min(n, Cap);
        std::copy_n(Arrived.constData() + Taken, n, AData);
        Taken += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
};

class TPort : public TBaseUnit {
public:
    explicit TPort(int AMaxRead)
        : Reader(*this, AMaxRead, QStringLiteral("Port.Rx"),
                 [](int ACount) { return QStringLiteral("%1 bytes").arg(ACount); }) {
        SetOnShowDebugMsg(nullptr);
    }
    TStreamReader Reader;
};

TMeterControlList& List() {
    return fuzzframe::OneMeterList(kID);
}

// A frame layer that notes a hash of every frame it hands on.
struct TFrames {
    TCommHandle Handle;
    std::vector<size_t> Hashes;
    TFrames() {
        Handle.SetOnShowDebugMsg(gSystemRunData.DebugLevel ? TShowMsgEvent(Quiet) : nullptr);
        Handle.SetLPMeterControlList(&List());
        Handle.SetOnCmdHandleEvent([this](const QString& AID, const TCmdHandleData& AData) {
            Check(AID == kID);
            Hashes.push_back(qHashBits(&AData, sizeof AData));
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzzframe::EnsureApp("fuzz_streamreader");
    TReader in(AData, ASize);
    const uint8_t portByte = in.Byte();
    const uint8_t flags = in.Byte();
    const int maxRead = kMaxRead[portByte & 7];
    gSystemRunData.DebugLevel = (flags & 0x10) ? 3 : 0;

    TDevice device;
    device.Cap = (portByte & 8) ? 5 : 0;
    Check(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    auto* port = new TPort(maxRead);
    QPointer<TPort> alive(port);
    TFrames viaReader;
    QByteArray handed;
    int blocks = 0;
    int depth = 0;
    bool stopped = false;  // the receiver closed the device or freed the unit
    port->Reader.SetReceiver([&](const uint8_t* P, int L, const QString& AID) {
        Check(AID == kID && L >= 1 && L <= maxRead && depth == 0);
        Check(port->Reader.fIsReading());
        ++blocks;
        handed.append(reinterpret_cast<const char*>(P), L);
        viaReader.Handle.OnThisOnCommReceiveEvent(P, L, AID);
        Check(size_t(viaReader.Handle.fGetLastReceBuf(kID).size()) < MAX_RECE_FRAME);
        if (flags & 1) {
            // Read again from inside: nothing is handed up.
            ++depth;
            const int before = blocks;
            port->Reader.pReadAll(&device, kID);
            Check(blocks == before);
            --depth;
        }
        if (blocks == 5 && (flags & 4)) {
            device.close();
            stopped = true;
        }
        if (blocks == 5 && (flags & 8)) {
            delete port;
            stopped = true;
            return;
        }
        if ((flags & 2) && P[0] == 0xFF) throw std::runtime_error("not a frame");
    });

    QByteArray arrived;
    for (int k = 0; !in.Empty(); ++k) {
        size_t n = 0;
        const uint8_t* p = in.Bytes(k + 1 < kMaxPieces ? size_t(in.Byte()) + 1 : in.Left(), n);
        const QByteArray piece(reinterpret_cast<const char*>(p), qsizetype(n));
        arrived.append(piece);
        device.Arrive(piece);
        // The port says bytes are waiting.
        if (alive) port->Reader.pReadAll(&device, kID);
        if (alive) Check(!port->Reader.fIsReading());
    }
    // What a short read left is read at the port's next look.
    for (int k = 0; alive && device.isOpen() && device.bytesAvailable() > 0 && k < 8 * 1024; ++k)
        port->Reader.pReadAll(&device, kID);

    if (stopped) {
        Check(arrived.startsWith(handed));
    } else {
        Check(handed == arrived);
        Check(device.bytesAvailable() == 0);
    }
    // The frames of the blocks are the frames of the stream at once.
    TFrames whole;
    if (!handed.isEmpty())
        whole.Handle.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(handed.constData()),
                                              int(handed.size()), kID);
    Check(whole.Hashes == viaReader.Hashes);
    Check(whole.Handle.fGetLastReceBuf(kID) == viaReader.Handle.fGetLastReceBuf(kID));
    delete alive.data();
    return 0;
}
