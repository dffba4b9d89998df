// Writing to a USB HID device: output report layouts, refusals and failed reports.
#include "test_usb_fakes.h"

namespace {

const QString PATH_A = QStringLiteral("/dev/hidraw5");

std::vector<uint8_t> Message(int ALength) {
    std::vector<uint8_t> m(ALength);
    for (int i = 0; i < ALength; ++i) m[i] = uint8_t(i * 7 + 1);
    return m;
}

struct TLayoutCase {
    int L;                    // output report length
    int Length;               // message length
    std::vector<int> Counts;  // payload bytes per report
};

class USBOutputLayout : public TUSBTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(USBOutputLayout, ReportsCarryNumberCountPayloadAndZeroFill) {
    const TLayoutCase& c = GetParam();
    Backend->Plug(PATH_A, 0x04D8, 0x003F).Out = c.L;
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    EXPECT_EQ(USB->IOBufferLength(), c.L);
    const std::vector<uint8_t> msg = Message(c.Length);

    EXPECT_EQ(USB->fSendData(PATH_A, msg.data(), c.Length), int(c.Counts.size()) * c.L);

    const auto reports = PeerTakeAll(Backend->Peer(PATH_A));
    ASSERT_EQ(reports.size(), c.Counts.size());
    const int width = c.L >= 255 ? 2 : 1;
    size_t offset = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& r = reports[i];
        ASSERT_EQ(int(r.size()), c.L);
        EXPECT_EQ(r[0], 0);
        const int count = width == 2 ? r[1] | (r[2] << 8) : r[1];
        EXPECT_EQ(count, c.Counts[i]);
        EXPECT_TRUE(
            std::equal(r.begin() + 1 + width, r.begin() + 1 + width + count, msg.begin() + offset));
        EXPECT_TRUE(
            std::all_of(r.begin() + 1 + width + count, r.end(), [](uint8_t b) { return b == 0; }));
        offset += count;
    }
    EXPECT_EQ(offset, msg.size());
}

INSTANTIATE_TEST_SUITE_P(
    Table, USBOutputLayout,
    ::testing::Values(TLayoutCase{65, 20, {20}},               // padded with 43 zero bytes
                      TLayoutCase{65, 63, {63}},               // exactly full, no fill
                      TLayoutCase{65, 64, {63, 1}},            //
                      TLayoutCase{65, 126, {63, 63}},          // no empty third report
                      TLayoutCase{254, 253, {252, 1}},         // last length with a one-byte count
                      TLayoutCase{255, 300, {252, 48}},        // two-byte count from 255 on
                      TLayoutCase{513, 1000, {510, 490}},      // count 490 = EA 01
                      TLayoutCase{3, 3, {1, 1, 1}},            // smallest usable report
                      TLayoutCase{1100, 2000, {1097, 903}}));  // longer than the old fixed buffer

class USBOutput : public TUSBTest {};

TEST_F(USBOutput, SingleReportIsLoggedWithItsLengths) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    const std::vector<uint8_t> msg = Message(20);
    EXPECT_EQ(USB->fSendData(PATH_A, msg.data(), 20), 65);
    // Lengths only: the bytes of a send may hold an access password.
    EXPECT_TRUE(HasLine(QStringLiteral("应发长度[20]."), clr::MoneyGreen));
    EXPECT_TRUE(HasLine(QStringLiteral("发送成功,长度[21/65]."), clr::Fuchsia));

    const std::vector<uint8_t> longMsg = Message(64);
    EXPECT_EQ(USB->fSendData(PATH_A, longMsg.data(), 64), 130);
    EXPECT_TRUE(HasLine(QStringLiteral("数据[64]需要拆分为多个包(2)每包(63)发送."), clr::Blue));
    EXPECT_TRUE(HasLine(QStringLiteral("发送成功,包序号[1]长度[2/65]"), clr::Fuchsia));
}

TEST_F(USBOutput, ReportLengthsBelowThreeAreRefused) {
    for (const int L : {0, 1, 2}) {
        SCOPED_TRACE(L);
        const QString path = QStringLiteral("/dev/hidraw%1").arg(10 + L);
        Backend->Plug(path, 0x04D8, 0x003F).Out = L;
        ASSERT_EQ(USB->fHid_OpenDevice(path), 0);
        const std::vector<uint8_t> msg = Message(4);
        EXPECT_EQ(USB->fSendData(path, msg.data(), 4), -1);
        EXPECT_TRUE(PeerTakeAll(Backend->Peer(path)).empty());
    }
    EXPECT_TRUE(HasLine(QStringLiteral("输出报告长度[2]"), clr::Maroon));
}

TEST_F(USBOutput, SendToAClosedOrUnknownDeviceIsRefused) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    USB->pHid_CloseThisDevice(PATH_A);
    const std::vector<uint8_t> msg = Message(8);
    EXPECT_EQ(USB->fSendData(PATH_A, msg.data(), 8), -1);
    EXPECT_TRUE(HasLine(QStringLiteral("ID[/dev/hidraw5]的USB设备未打开."), clr::Maroon));
    EXPECT_EQ(USB->fSendData(QStringLiteral("/dev/hidraw77"), msg.data(), 8), -1);
}

TEST_F(USBOutput, AFailedReportEndsTheMessageWithMinusOne) {
    // The device end takes a few reports, then the device stops taking them; the write gives up
    // after its bound and the message fails although earlier reports went out.
    Backend->Plug(PATH_A, 0x04D8, 0x003F).SendBuffer = 4096;
    USB->FWriteTimeoutMs = 50;
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    const std::vector<uint8_t> msg = Message(63 * 400);
    EXPECT_EQ(USB->fSendData(PATH_A, msg.data(), int(msg.size())), -1);
    const size_t taken = PeerTakeAll(Backend->Peer(PATH_A)).size();
    EXPECT_GT(taken, 0u);
    EXPECT_LT(taken, 400u);
    EXPECT_TRUE(HasLine(QStringLiteral("WriteFile(),Error="), clr::Red));
    EXPECT_FALSE(USB->Unit(PATH_A)->fGetDataInSending());
}

TEST_F(USBOutput, WriteToAHungUpDeviceFails) {
    Backend->Plug(PATH_A, 0x04D8, 0x003F);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    Backend->Unplug(PATH_A);
    const std::vector<uint8_t> msg = Message(8);
    int written = -1;
    std::vector<uint8_t> report(65, 0);
    EXPECT_EQ(USB->Unit(PATH_A)->fHid_SendData(report.data(), 65, written), ERR_HID_UNKONWN);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(USB->fSendData(PATH_A, msg.data(), 8), -1);
}

TEST_F(USBOutput, RefusedWriteTellsTheMainWindowSynchronously) {
    TUSBBaseUnitSIL unit;
    unit.SetMainHandle(&Main);
    unit.SetIOBufferLength(65);
    std::vector<uint8_t> report(65, 0);
    int written = -1;
    // Never started (as after a close): the device counts as not found.
    EXPECT_EQ(unit.fHid_SendData(report.data(), 65, written), ERR_HID_DEV_NOT_FOUND);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(Main.Count(HID_SEND_ERROR, 0), 1);
    const std::vector<uint8_t> msg = Message(8);
    EXPECT_EQ(unit.fSendData(msg.data(), 8), -1);
    EXPECT_EQ(Main.Count(HID_SEND_ERROR, 0), 2);
}

}  // namespace
