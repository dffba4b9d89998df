// Reading a USB HID device: reports into the receive queue, batching, numbering, clamped counts,
// read errors, hang-up, reconnect and close.
#include <QPointer>

#include "packed_testutil.h"
#include "test_usb_fakes.h"

namespace {

const QString PATH_A = QStringLiteral("/dev/hidraw3");

std::vector<uint8_t> Bytes(int ACount, uint8_t AFirst) {
    std::vector<uint8_t> v(ACount);
    for (int i = 0; i < ACount; ++i) v[i] = uint8_t(AFirst + i);
    return v;
}

std::vector<uint8_t> Payload(const TUSBReceSubData& ASub) {
    return {ASub.ReceData.begin(), ASub.ReceData.begin() + ASub.DataLength};
}

class USBInput : public TUSBTest {};

TEST_F(USBInput, OneReportIsQueuedAndAnnounced) {
    // hidraw leaves out the number of unnumbered reports and keeps it for numbered ones; both
    // end up as the same block.
    for (const bool numbered : {false, true}) {
        SCOPED_TRACE(numbered ? "numbered" : "unnumbered");
        const QString path = numbered ? QStringLiteral("/dev/hidraw8") : PATH_A;
        Backend->Plug(path, 0x04D8, 0x003F).Numbered = numbered;
        ASSERT_EQ(USB->fHid_OpenDevice(path), 0);
        std::vector<uint8_t> report = InputReport(Bytes(20, 0x40));
        if (numbered) report.insert(report.begin(), uint8_t(7));
        ASSERT_TRUE(PeerSend(Backend->Peer(path), report));

        ASSERT_TRUE(WaitFor([&] { return Main.Count(HID_RECE_DATA) == 1; }));
        ASSERT_EQ(Queue.size(), 1u);
        const TUSBReceData& rec = Queue.front();
        EXPECT_EQ(rec.CommID, path);
        EXPECT_EQ(rec.ReportID, 0);
        EXPECT_EQ(rec.ReceNumber, 1);
        EXPECT_EQ(Payload(rec.ReceiveData[0]), Bytes(20, 0x40));
        // The length, never the bytes: a report may carry part of an access password.
        EXPECT_TRUE(HasLine(QStringLiteral("收到数据[0/1]长度[20]."), clr::Black));
        EXPECT_FALSE(HasLine(QStringLiteral("40,41,"), clr::Black));
        Queue.clear();
        Main.Messages.clear();
        USB->pHid_CloseThisDevice(path);
    }
}

TEST_F(USBInput, WaitingReportsAreTakenInBatchesOf32WithSequenceNumbers) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    // 40 reports wait before the reader starts: one pass takes 32, the next the other 8.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({uint8_t(i)})));
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_TRUE(WaitFor([&] { return ReportsQueued() == 40; }));
    ASSERT_EQ(Queue.size(), 2u);
    EXPECT_EQ(Queue[0].ReceNumber, 32);
    EXPECT_EQ(Queue[1].ReceNumber, 8);
    EXPECT_EQ(Queue[0].ReportID, 0);
    EXPECT_EQ(Queue[1].ReportID, 1);
    int expected = 0;
    for (const TUSBReceData& r : Queue)
        for (int i = 0; i < r.ReceNumber; ++i)
            EXPECT_EQ(Payload(r.ReceiveData[i]), std::vector<uint8_t>{uint8_t(expected++)});
    EXPECT_TRUE(HasLine(QStringLiteral("多个包[32]到来."), clr::Fuchsia));

    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({0xAA})));
    ASSERT_TRUE(WaitFor([&] { return Queue.size() == 3; }));
    EXPECT_EQ(Queue[2].ReportID, 2);
}

// Without a reader thread the same reads happen on request: what waits is taken in batches of 32
// with their sequence numbers and announced once for both, and a hang-up reopens the channel as
// the thread would, the numbering going on across it.
TEST_F(USBInput, WithoutAReaderThreadReportsAreReadOnRequest) {
    USB->FReaderThreads = false;
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({uint8_t(i)})));
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Queue.empty());  // nothing reads by itself

    EXPECT_TRUE(USB->pReadWaiting());
    QCoreApplication::processEvents();
    ASSERT_EQ(Queue.size(), 2u);
    EXPECT_EQ(Queue[0].ReceNumber, 32);
    EXPECT_EQ(Queue[1].ReceNumber, 8);
    EXPECT_EQ(Queue[0].ReportID, 0);
    EXPECT_EQ(Queue[1].ReportID, 1);
    int expected = 0;
    for (const TUSBReceData& r : Queue)
        for (int i = 0; i < r.ReceNumber; ++i)
            EXPECT_EQ(Payload(r.ReceiveData[i]), std::vector<uint8_t>{uint8_t(expected++)});
    EXPECT_EQ(Main.Count(HID_RECE_DATA), 1);
    EXPECT_TRUE(HasLine(QStringLiteral("ReadReportThread --> Start!"), clr::MoneyGreen));
    EXPECT_FALSE(USB->pReadWaiting());  // nothing left

    Backend->HangUp(PATH_A);
    EXPECT_TRUE(USB->pReadWaiting());
    QCoreApplication::processEvents();
    EXPECT_EQ(Backend->Opens, 2);
    EXPECT_EQ(Main.Count(HID_SHOW_ERROR, ERR_HID_NO_LINKED_DEVICE), 1);
    ASSERT_TRUE(USB->IsDeviceOpen(PATH_A));
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({0xAA})));
    EXPECT_TRUE(USB->pReadWaiting());
    ASSERT_EQ(Queue.size(), 3u);
    EXPECT_EQ(Queue[2].ReportID, 2);
    EXPECT_EQ(Payload(Queue[2].ReceiveData[0]), std::vector<uint8_t>{0xAA});

    USB->pHid_CloseThisDevice(PATH_A);
    EXPECT_FALSE(USB->IsDeviceOpen(PATH_A));
    EXPECT_TRUE(Queue.empty());
}

TEST_F(USBInput, CountByteIsClampedToTheBytesRead) {
    struct TCase {
        std::vector<uint8_t> Report;  // as the device file gives it
        int DataLength;
    };
    std::vector<uint8_t> shortReport = {50};  // claims 50, carries 9
    for (int i = 0; i < 9; ++i) shortReport.push_back(uint8_t(0x10 + i));
    const std::vector<TCase> cases = {
        {InputReport(Bytes(63, 1), 200), 63},  // more than a report holds
        {shortReport, 9},
        {{5}, 0},  // only the count byte
        {InputReport(Bytes(63, 1), 63), 63},
        {InputReport(Bytes(3, 1), 0), 0},
    };
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    for (const TCase& c : cases) ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), c.Report));
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_TRUE(WaitFor([&] { return ReportsQueued() == int(cases.size()); }));
    const TUSBReceData& rec = Queue.front();
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(Copy(rec.ReceiveData[i].DataLength), Copy(cases[i].DataLength)) << "case " << i;
        const std::vector<uint8_t>& r = cases[i].Report;
        EXPECT_TRUE(std::equal(rec.ReceiveData[i].ReceData.begin(),
                               rec.ReceiveData[i].ReceData.begin() + cases[i].DataLength,
                               r.begin() + 1))
            << "case " << i;
    }
}

TEST_F(USBInput, NumberedShortReportIsClampedToo) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F).Numbered = true;
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), {3, 100, 1, 2, 3, 4}));
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_TRUE(WaitFor([&] { return ReportsQueued() == 1; }));
    EXPECT_EQ(Payload(Queue.front().ReceiveData[0]), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(USBInput, UnpluggedDeviceIsReportedAndItsUnitFreed) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    QPointer<TUSBBaseUnitSIL> unit = USB->Unit(PATH_A);
    ASSERT_TRUE(unit);

    Backend->Unplug(PATH_A);
    ASSERT_TRUE(WaitFor([&] { return !USB->IsDeviceOpen(PATH_A); }));
    EXPECT_EQ(Main.Count(HID_SHOW_ERROR, ERR_HID_NO_LINKED_DEVICE), 1);
    EXPECT_TRUE(HasLine(QStringLiteral("ERROR_DEVICE_NOT_CONNECTED"), clr::Red));
    EXPECT_TRUE(
        HasLine(QStringLiteral("重新扫描[/dev/hidraw3]时发现已经不存在了,不再操作."), clr::Maroon));
    EXPECT_FALSE(unit);  // no unit left behind per plug cycle

    // Plugged in again, the same path opens afresh and is read.
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    EXPECT_EQ(Backend->Opens, 2);
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({1, 2})));
    ASSERT_TRUE(WaitFor([&] { return ReportsQueued() == 1; }));
}

TEST_F(USBInput, ReadingResumesAfterTheChannelIsReopened) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({1})));
    ASSERT_TRUE(WaitFor([&] { return Queue.size() == 1; }));

    Backend->HangUp(PATH_A);  // the device stays listed: the rescan finds it and reopens
    ASSERT_TRUE(WaitFor([&] { return Backend->Opens == 2; }));
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({2})));
    ASSERT_TRUE(WaitFor([&] { return Queue.size() == 2; }));
    EXPECT_EQ(Queue[1].ReportID, 1);
    EXPECT_EQ(Payload(Queue[1].ReceiveData[0]), std::vector<uint8_t>{2});
    EXPECT_TRUE(USB->IsDeviceOpen(PATH_A));
    EXPECT_TRUE(
        HasLine(QStringLiteral("重新打开CreateFile()读文件[/dev/hidraw3]成功."), clr::Orange));
    EXPECT_EQ(Main.Count(HID_SHOW_ERROR, ERR_HID_NO_LINKED_DEVICE), 1);

    // Writing goes through the reopened channel as well.
    EXPECT_EQ(USB->fSendData(PATH_A, Bytes(5, 1).data(), 5), 65);
    EXPECT_EQ(PeerTakeAll(Backend->Peer(PATH_A)).size(), 1u);
}

TEST_F(USBInput, FailedReopenClosesTheUnitSoItCanBeOpenedAgain) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    Backend->Devices[PATH_A].FailOpen = true;
    Backend->HangUp(PATH_A);
    ASSERT_TRUE(WaitFor([&] { return !USB->IsDeviceOpen(PATH_A); }));
    EXPECT_TRUE(HasLine(QStringLiteral("]失败,不再操作."), clr::Maroon));

    Backend->Devices[PATH_A].FailOpen = false;
    EXPECT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    EXPECT_TRUE(USB->IsDeviceOpen(PATH_A));
}

TEST_F(USBInput, UnexpectedReadErrorsAreReportedThenTheUnitIsGivenUp) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F).DirectoryFd = true;  // every read fails (EISDIR)
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_TRUE(WaitFor([&] { return !USB->IsDeviceOpen(PATH_A); }));
    EXPECT_GE(Main.Count(HID_SHOW_ERROR, ERR_HID_UNKONWN), 1);
    EXPECT_EQ(Main.Count(HID_SHOW_ERROR, ERR_HID_NO_LINKED_DEVICE), 0);
    EXPECT_EQ(Main.Count(HID_RECE_DATA), 0);
    EXPECT_TRUE(HasLine(QStringLiteral("ReadFile(),Error[%1]=").arg(EISDIR), clr::Red));
    EXPECT_EQ(Backend->Opens, 1);  // not reopened over and over
}

TEST_F(USBInput, CloseEndsTheReaderAndDropsLaterReports) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    const int peer = Backend->Peer(PATH_A);
    USB->pHid_CloseThisDevice(PATH_A);
    EXPECT_FALSE(USB->IsDeviceOpen(PATH_A));
    EXPECT_TRUE(HasLine(QStringLiteral("收到线程结束消息(AppExitEvent)."), clr::Purple));
    EXPECT_TRUE(HasLine(QStringLiteral("删除USB设备[/dev/hidraw3]对应的线程对象."), clr::Fuchsia));
    // The channel is closed: the device side sees the hang-up.
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Queue.empty());
}

// Reports of a closed device that wait for the drain belong to the old link: they go with it,
// those of other devices stay, and the close is reported.
TEST_F(USBInput, CloseDropsTheDevicesQueuedReports) {
    const QString other = QStringLiteral("/dev/hidraw4");
    QStringList closed;
    USB->SetOnUSBClosedEvent([&](const QString& AID) { closed << AID; });
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    Backend->Plug(other, 0x0483, 0x5750);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_EQ(USB->fHid_OpenDevice(other), 0);
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({0xFF, 0x55})));
    ASSERT_TRUE(WaitFor([&] { return Queue.size() == 1; }));
    ASSERT_TRUE(PeerSend(Backend->Peer(other), InputReport({0x01})));
    ASSERT_TRUE(WaitFor([&] { return Queue.size() == 2; }));

    USB->pHid_CloseThisDevice(PATH_A);
    ASSERT_EQ(Queue.size(), 1u);
    EXPECT_EQ(Queue.front().CommID, other);
    EXPECT_EQ(closed, QStringList{PATH_A});
    USB->pHid_CloseAllDevice();
    EXPECT_TRUE(Queue.empty());
    EXPECT_EQ(closed, QStringList({PATH_A, other}));
}

TEST_F(USBInput, CloseAllClosesEveryUnit) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    Backend->Plug(QStringLiteral("/dev/hidraw4"), 0x0483, 0x5750);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_EQ(USB->fHid_OpenDevice(QStringLiteral("/dev/hidraw4")), 0);
    USB->pHid_CloseAllDevice();
    EXPECT_EQ(USB->OpenDeviceCount(), 0);
    EXPECT_TRUE(HasLine(QStringLiteral("共有[2]个USB设备需要删除."), clr::Orange));
    EXPECT_TRUE(HasLine(QStringLiteral("剩余[0]个USB设备."), clr::Orange));
    Lines.clear();
    USB->pHid_CloseAllDevice();
    EXPECT_TRUE(HasLine(QStringLiteral("没有USB设备可以操作."), clr::Fuchsia));
}

TEST_F(USBInput, WithoutAMainHandleTheLayerDrainsItself) {
    USB->SetMainHandle(nullptr);
    std::vector<QString> received;
    USB->SetOnUSBReceiveEvent(
        [&](const uint8_t*, int, const QString& AID) { received.push_back(AID); });
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_TRUE(PeerSend(Backend->Peer(PATH_A), InputReport({1, 2, 3})));
    ASSERT_TRUE(WaitFor(
        [&] { return HasLine(QStringLiteral("USB收到数据[3]SubIndex[1]/1]."), clr::DarkOrange); }));
    EXPECT_TRUE(Queue.empty());
    EXPECT_TRUE(Main.Messages.empty());
}

}  // namespace
