// Received USB reports reach the receive event one block at a time, only for devices in the
// meter list.
#include <poll.h>

#include "meterrecord_testutil.h"
#include "test_usb_fakes.h"
#include "uMeterControl.h"
#include "uProtocolDef.h"

namespace {

const QString PATH_METER = QStringLiteral("/dev/hidraw1");
const QString PATH_PROTO = QStringLiteral("/dev/hidraw2");
const QString PATH_OTHER = QStringLiteral("/dev/hidraw3");

struct TReceived {
    std::vector<uint8_t> Bytes;
    QString CommID;
};

class USBFanOut : public TUSBTest {
protected:
    void SetUp() override {
        TUSBTest::SetUp();
        Main.Drain = true;
        USB->SetOnUSBReceiveEvent([this](const uint8_t* AData, int ALength, const QString& AID) {
            Received.push_back({std::vector<uint8_t>(AData, AData + ALength), AID});
        });
        CreateMeterControlList();
        TMeterControl meter;
        meter.CommID = PATH_METER;
        meter.MeterModel = METER_MODEL_UNKNOWN;
        TMeterRecordTestPeer::Put(*gMeterControlList, PATH_METER, meter);
        meter.CommID = PATH_PROTO;
        meter.MeterModel = METER_MODEL_PROTOTYPE;
        TMeterRecordTestPeer::Put(*gMeterControlList, PATH_PROTO, meter);
        for (const QString& p : {PATH_METER, PATH_PROTO, PATH_OTHER})
            Backend->Plug(p, 0x04D8, 0x003F);
    }
    void TearDown() override {
        TUSBTest::TearDown();
        FreeMeterControlList();
    }
    std::vector<TReceived> Received;
};

TEST_F(USBFanOut, EveryReportOfAListedDeviceIsItsOwnReceiveEvent) {
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_METER), InputReport({0xFF, 0x55, 0x14})));
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_METER), InputReport({0x00, 0x1E}, 200)));  // clamped
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_METER), 0);
    ASSERT_TRUE(WaitFor([&] { return Received.size() == 2; }));
    EXPECT_EQ(Received[0].CommID, PATH_METER);
    EXPECT_EQ(Received[0].Bytes, (std::vector<uint8_t>{0xFF, 0x55, 0x14}));
    EXPECT_EQ(Received[1].Bytes.size(), 63u);
    EXPECT_TRUE(Queue.empty());
    EXPECT_TRUE(HasLine(QStringLiteral("USB收到数据[3]SubIndex[1]/2]."), clr::DarkOrange));
    EXPECT_FALSE(HasLine(QStringLiteral("FF,55,14"), clr::DarkOrange));
    EXPECT_FALSE(HasLine(QStringLiteral("测试数据也需要上级单元处理."), clr::Blue));
}

// A receiver that runs a modal loop (a dialog, a message box) while later reports arrive: they
// still reach the receive event after the rest of the read being drained, in the order sent.
TEST_F(USBFanOut, ReportsArrivingDuringANestedLoopKeepTheirOrder) {
    const int peer = Backend->Peer(PATH_METER);
    for (uint8_t b : {1, 2, 3}) ASSERT_TRUE(PeerSend(peer, InputReport({b})));
    bool nested = false;
    USB->SetOnUSBReceiveEvent([&](const uint8_t* AData, int ALength, const QString& AID) {
        Received.push_back({std::vector<uint8_t>(AData, AData + ALength), AID});
        if (nested) return;
        nested = true;
        ASSERT_TRUE(PeerSend(peer, InputReport({4})));
        // The nested loop sees the next read announced, and the drain it asks for.
        ASSERT_TRUE(WaitFor([&] { return Main.Count(HID_RECE_DATA) == 2; }));
        EXPECT_EQ(Received.size(), 1u);
    });
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_METER), 0);
    ASSERT_TRUE(WaitFor([&] { return Received.size() == 4; }));
    std::vector<uint8_t> order;
    for (const TReceived& r : Received) order.push_back(r.Bytes.at(0));
    EXPECT_EQ(order, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(Queue.empty());
}

// Many reports of every payload length, sent while the device is read, reach the receive event
// every one and in the order sent, whether the reader thread takes them or the owner does.
TEST_F(USBFanOut, ManyReportsArriveEveryOneInOrder) {
    constexpr int kReports = 3000;
    for (const bool thread : {true, false}) {
        SCOPED_TRACE(thread ? "reader thread" : "read on request");
        Received.clear();
        USB->FReaderThreads = thread;
        ASSERT_EQ(USB->fHid_OpenDevice(PATH_METER), 0);
        const int peer = Backend->Peer(PATH_METER);
        std::vector<uint8_t> sent;
        for (int i = 0; i < kReports; ++i) {
            std::vector<uint8_t> payload(size_t(1 + i % 63));
            for (size_t k = 0; k < payload.size(); ++k) payload[k] = uint8_t(i * 7 + int(k));
            const std::vector<uint8_t> report = InputReport(payload);
            while (::send(peer, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL) !=
                   ssize_t(report.size())) {
                ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
                // The channel is full: the reader takes what waits, the owner drains it.
                if (!thread) USB->pReadWaiting();
                pollfd p{peer, POLLOUT, 0};
                ::poll(&p, 1, thread ? 100 : 0);
                QCoreApplication::processEvents();
            }
            sent.insert(sent.end(), payload.begin(), payload.end());
        }
        auto receivedBytes = [&] {
            size_t n = 0;
            for (const TReceived& r : Received) n += r.Bytes.size();
            return n;
        };
        ASSERT_TRUE(WaitFor([&] {
            if (!thread) USB->pReadWaiting();
            return receivedBytes() >= sent.size();
        }));
        std::vector<uint8_t> got;
        for (const TReceived& r : Received) {
            EXPECT_EQ(r.CommID, PATH_METER);
            got.insert(got.end(), r.Bytes.begin(), r.Bytes.end());
        }
        EXPECT_EQ(Received.size(), size_t(kReports));
        EXPECT_EQ(got, sent);
        EXPECT_TRUE(Queue.empty());
        USB->pHid_CloseThisDevice(PATH_METER);
    }
}

TEST_F(USBFanOut, PrototypeDataIsMarkedAndPassedOn) {
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_PROTO), 0);
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_PROTO), InputReport({0x42})));
    ASSERT_TRUE(WaitFor([&] { return Received.size() == 1; }));
    EXPECT_EQ(Received[0].CommID, PATH_PROTO);
    EXPECT_TRUE(HasLine(QStringLiteral("测试数据也需要上级单元处理."), clr::Blue));
}

TEST_F(USBFanOut, DataOfADeviceOutsideTheMeterListIsOnlyLogged) {
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_OTHER), 0);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_METER), 0);
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_OTHER), InputReport({0x01})));
    ASSERT_TRUE(WaitFor([&] {
        return HasLine(QStringLiteral("gMeterControlList未找到对应的数据,CommID=[/dev/hidraw3]."),
                       clr::Maroon);
    }));
    // Data of the listed device still arrives.
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_METER), InputReport({0x02})));
    ASSERT_TRUE(WaitFor([&] { return Received.size() == 1; }));
    EXPECT_EQ(Received[0].CommID, PATH_METER);

    FreeMeterControlList();
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_METER), InputReport({0x03})));
    ASSERT_TRUE(
        WaitFor([&] { return HasLine(QStringLiteral("gMeterControlList无效！"), clr::Maroon); }));
    EXPECT_EQ(Received.size(), 1u);
}

}  // namespace
