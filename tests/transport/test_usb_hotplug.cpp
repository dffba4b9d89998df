// The USB layer's scan, initialisation, opening, and the arrival and removal of devices.
#include <QPointer>

#include "test_usb_fakes.h"

namespace {

const QString PATH_A = QStringLiteral("/dev/hidraw1");
const QString PATH_B = QStringLiteral("/dev/hidraw2");

class USBHotPlug : public TUSBTest {
protected:
    void SetUp() override {
        TUSBTest::SetUp();
        USB->SetOnUSBArrival([this](const QString& AID, const TUSBInfo& AInfo) {
            EXPECT_EQ(AID, AInfo.ID);
            Arrived.push_back(AInfo);
        });
        USB->SetOnUSBRemove([this](const QString& AID) { Removed.push_back(AID); });
    }
    std::vector<TUSBInfo> Arrived;
    std::vector<QString> Removed;
};

TEST_F(USBHotPlug, InitStartsTheWatchAndAWatchFailureIsOnlyARedLine) {
    EXPECT_TRUE(USB->fInit());
    EXPECT_TRUE(HasLine(QStringLiteral("动态加载DLL库成功."), clr::Green));
    Backend->Plug(PATH_A, 0x04D8, 0x005E);
    HotPlug->Fire(HOTPLUG_DEVICE_ARRIVAL);
    EXPECT_EQ(Arrived.size(), 1u);

    auto backend = std::make_shared<TFakeHidBackend>();
    auto hotPlug = std::make_unique<TFakeHotPlug>();
    hotPlug->StartOK = false;
    TUSBSIL usb(nullptr, backend, std::move(hotPlug));
    std::vector<TDebugLine> lines;
    usb.SetOnShowDebugMsg([&](TColor AColor, const QString& ATag, const QString& AText) {
        lines.push_back({AColor, ATag, AText});
    });
    EXPECT_TRUE(usb.fInit());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const TDebugLine& L) {
        return L.Color == clr::Red &&
               L.Text.startsWith("GClassUID[{4D1E55B2-F16F-11CF-88CB-001111000030}],Error=");
    }));
    backend->Plug(PATH_A, 0x04D8, 0x005E);
    EXPECT_TRUE(usb.fDetectAll());  // scans still work
    EXPECT_EQ(usb.USBCurrentList().size(), 1);
}

TEST_F(USBHotPlug, UnusableBackendFailsInitAndScans) {
    auto backend = std::make_shared<TFakeHidBackend>();
    backend->InitOK = false;
    TUSBSIL usb(nullptr, backend, std::make_unique<TFakeHotPlug>());
    std::vector<TDebugLine> lines;
    usb.SetOnShowDebugMsg([&](TColor AColor, const QString& ATag, const QString& AText) {
        lines.push_back({AColor, ATag, AText});
    });
    EXPECT_FALSE(usb.fInit());
    EXPECT_FALSE(usb.LastErrorString().isEmpty());
    EXPECT_FALSE(usb.fScanUSBList());
    EXPECT_EQ(usb.fHid_OpenDevice(PATH_A), 6);
    auto has = [&](const QString& AText) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const TDebugLine& L) { return L.Text.contains(AText); });
    };
    EXPECT_TRUE(has(QStringLiteral("动态加载DLL库时失败:")));
    EXPECT_TRUE(has(QStringLiteral("HidD_GetHidGuid() --> 未分配实例.")));
}

TEST_F(USBHotPlug, ScanKeepsTheFirstCollectionOfEachDevice) {
    Backend->Plug(PATH_A, 0x04D8, 0x005E);
    Backend->Plug(PATH_A, 0x04D8, 0x005E, QStringLiteral("0001"));  // second collection
    Backend->Plug(PATH_A, 0x04D8, 0x005E);                          // listed twice
    Backend->Plug(PATH_B, 0x0483, 0x5750, QString());               // no collection number
    gUSBDetectList = new TUSBInfoDict;
    EXPECT_TRUE(USB->fDetectAll());
    EXPECT_EQ(USB->USBScanList().keys(), QStringList{PATH_A});
    EXPECT_EQ(*gUSBDetectList, USB->USBScanList());
    const TUSBInfo info = gUSBDetectList->value(PATH_A);
    EXPECT_EQ(info.DevicePath, PATH_A);
    EXPECT_EQ(info.VendorID, 0x04D8);
    EXPECT_EQ(info.ProductID, 0x005E);
    EXPECT_EQ(info.VersionNumber, 0x0100);
    EXPECT_EQ(info.MeterModel, 0);
    delete gUSBDetectList;
    gUSBDetectList = nullptr;
    EXPECT_TRUE(HasLine(QStringLiteral("USB序列号[0001]无效,放弃且继续操作..."), clr::Navy));
    EXPECT_TRUE(HasLine(QStringLiteral("USB序列号[]无效,放弃且继续操作..."), clr::Navy));
    EXPECT_TRUE(HasLine(QStringLiteral("USBKsy重复,不再添加,Str=/dev/hidraw1"), clr::SkyBlue));
    EXPECT_TRUE(HasLine(QStringLiteral("序号[1]VendorID[04D8]ProductID[005E]VersionNumber[0100]"),
                        clr::MoneyGreen));

    Backend->EnumOK = false;
    EXPECT_FALSE(USB->fDetectAll());
    EXPECT_EQ(USB->USBCurrentList().size(), 1);  // a failed scan leaves the known devices
}

TEST_F(USBHotPlug, TwoDevicesArrivingTogetherAreBothReported) {
    ASSERT_TRUE(USB->fInit());
    ASSERT_TRUE(USB->fDetectAll());
    Backend->Plug(PATH_A, 0x04D8, 0x005E);
    Backend->Plug(PATH_B, 0x10C4, 0xEA70);
    HotPlug->Fire(HOTPLUG_DEVICE_ARRIVAL);
    ASSERT_EQ(Arrived.size(), 2u);
    EXPECT_EQ(Arrived[0].ID, PATH_A);
    EXPECT_EQ(Arrived[1].ID, PATH_B);
    EXPECT_EQ(Arrived[1].VendorID, 0x10C4);
    EXPECT_EQ(USB->USBCurrentList().size(), 2);
    EXPECT_TRUE(HasLine(QStringLiteral("有设备[/dev/hidraw2]VendorID[10C4]ProductID[EA70]插入."),
                        clr::Blue));

    HotPlug->Fire(HOTPLUG_DEVICE_ARRIVAL);  // nothing new
    EXPECT_EQ(Arrived.size(), 2u);
    EXPECT_TRUE(HasLine(QStringLiteral("有设备插入时,没有找到对应设备."), clr::Maroon));
}

TEST_F(USBHotPlug, TwoDevicesLeavingTogetherAreBothRemovedAndClosed) {
    ASSERT_TRUE(USB->fInit());
    Backend->Plug(PATH_A, 0x04D8, 0x005E);
    Backend->Plug(PATH_B, 0x04D8, 0x003F);
    ASSERT_TRUE(USB->fDetectAll());
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_B), 0);
    QPointer<TUSBBaseUnitSIL> unitA = USB->Unit(PATH_A);
    QPointer<TUSBBaseUnitSIL> unitB = USB->Unit(PATH_B);

    Backend->Unplug(PATH_A);
    Backend->Unplug(PATH_B);
    HotPlug->Fire(HOTPLUG_DEVICE_REMOVE_COMPLETE);
    EXPECT_EQ(Removed, (std::vector<QString>{PATH_A, PATH_B}));
    EXPECT_EQ(USB->OpenDeviceCount(), 0);
    EXPECT_FALSE(unitA);
    EXPECT_FALSE(unitB);
    EXPECT_TRUE(USB->USBCurrentList().isEmpty());
    EXPECT_TRUE(HasLine(QStringLiteral("有设备[/dev/hidraw2]拔出."), clr::Maroon));
    // Whatever the readers still had queued about the lost channels comes to nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(USB->OpenDeviceCount(), 0);

    HotPlug->Fire(HOTPLUG_DEVICE_REMOVE_COMPLETE);
    EXPECT_EQ(Removed.size(), 2u);
    EXPECT_TRUE(HasLine(QStringLiteral("有设备移除时,没有找到对应设备."), clr::Maroon));
}

TEST_F(USBHotPlug, OpenTwiceKeepsOneUnitAndOpenFailureGivesSix) {
    Backend->Plug(PATH_A, 0x04D8, 0x005E);
    ASSERT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    TUSBBaseUnitSIL* unit = USB->Unit(PATH_A);
    EXPECT_EQ(USB->fHid_OpenDevice(PATH_A), 0);
    EXPECT_EQ(USB->Unit(PATH_A), unit);
    EXPECT_EQ(Backend->Opens, 1);
    EXPECT_TRUE(HasLine(QStringLiteral("USB设备[/dev/hidraw1]已经被打开并控制."), clr::Navy));
    EXPECT_TRUE(HasLine(QStringLiteral("USB I/O Buffer Length =65"), clr::Blue));

    EXPECT_EQ(USB->fHid_OpenDevice(QStringLiteral("/dev/hidraw9")), 6);
    EXPECT_TRUE(HasLine(QStringLiteral("Open device in read mode,Error=No such device"), clr::Red));
    EXPECT_FALSE(USB->IsDeviceOpen(QStringLiteral("/dev/hidraw9")));
}

TEST_F(USBHotPlug, PresenceCheckRescansWithoutTouchingTheKnownDevices) {
    Backend->Plug(PATH_A, 0x04D8, 0x005E);
    ASSERT_TRUE(USB->fDetectAll());
    bool present = false;
    USB->OnReqScanUSBList(PATH_A, present);
    EXPECT_TRUE(present);
    Backend->Unplug(PATH_A);
    USB->OnReqScanUSBList(PATH_A, present);
    EXPECT_FALSE(present);
    EXPECT_TRUE(
        HasLine(QStringLiteral("重新扫描USB表后发现[/dev/hidraw1]不在列表中了."), clr::Fuchsia));
    EXPECT_EQ(USB->USBCurrentList().size(), 1);
}

}  // namespace
