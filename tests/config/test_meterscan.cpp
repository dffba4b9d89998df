// The meter scan without widgets: the list it builds, the walk over the free entries one device
// at a time, the results of each greeting, cancel, and a device that never reports back.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <map>

#include "uMeterScan.h"
#include "uMeterText.h"

namespace {

// Fixture that runs TMeterScan without devices through its two hooks. FGetMeter looks an ID up in
// Meters. FScanDevice records each greeted device and reports it as opened only when Opens lists
// it.
class MeterScanTest : public ::testing::Test {
protected:
    TMeterScan Scan;
    // Keyed by CommID; a device found here when the list is built is marked as already connected.
    std::map<QString, TMeterControl> Meters;  // the meter list
    QStringList Opens;                        // devices that open
    QStringList Greeted;

    void SetUp() override {
        Scan.FLanguageID = 1;
        // Returns false for an unknown ID, which leaves that device free to scan; on a hit it
        // copies the stored control into AMC.
        Scan.FGetMeter = [this](const QString& AID, TMeterControl& AMC) {
            auto it = Meters.find(AID);
            if (it == Meters.end()) return false;
            AMC = it->second;
            return true;
        };
        Scan.FScanDevice = [this](const TMeterControl& AMC) {
            // The ID is recorded before the open result is decided, so Greeted also lists devices
            // that failed to open.
            Greeted << AMC.CommID;
            return Opens.contains(AMC.CommID);
        };
    }
    // Starts from InitMeterControl defaults and sets only the ID, model and organisation name; a
    // second call with the same ID replaces the entry.
    void AddMeter(const QString& AID, uint8_t AModel, const QString& AOrg) {
        TMeterControl mc;
        InitMeterControl(mc);
        mc.CommID = AID;
        mc.MeterModel = AModel;
        StringToMeterText(AOrg, mc.ZOR8MeterCurrentState.OrgName);
        Meters[AID] = mc;
    }
    // One StateName per entry in list order, so index i matches entry i.
    QStringList States() const {
        QStringList s;
        for (const auto& e : Scan.Entries()) s << e.StateName;
        return s;
    }
};

TEST_F(MeterScanTest, SerialPortsThenUSBDevicesAndConnectedMetersAreMarked) {
    AddMeter(QStringLiteral("/dev/ttyS1"), 30, QStringLiteral("Lab"));
    // The empty serial name is dropped: three serial names plus two USB names give four entries.
    // USB entries are numbered USB-1, USB-2 in the order given, after all serial ports.
    Scan.pInitScanList({QStringLiteral("/dev/ttyS0"), QString(), QStringLiteral("/dev/ttyS1")},
                       {QStringLiteral("/dev/hidraw3"), QStringLiteral("/dev/hidraw7")});
    const auto& e = Scan.Entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].ShowName, QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(e[0].DeviceName, QStringLiteral("未连接"));
    EXPECT_EQ(e[1].StateName, QStringLiteral("已连接"));
    EXPECT_EQ(e[1].DeviceName, MeterModelToStr(30) + QStringLiteral("(Lab)"));
    EXPECT_EQ(e[1].CurrState, SCAN_STATE_CONNECTED);
    EXPECT_EQ(e[2].ShowName, QStringLiteral("USB-1"));
    EXPECT_EQ(e[3].ShowName, QStringLiteral("USB-2"));
    EXPECT_EQ(e[3].CommType, 2);

    // Start passes over the connected /dev/ttyS1 entry without greeting it.
    Scan.Start();
    EXPECT_FALSE(Greeted.contains(QStringLiteral("/dev/ttyS1")));
}

TEST_F(MeterScanTest, ADeviceThatDoesNotOpenIsMarkedAndTheNextIsGreeted) {
    Opens = {QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {});
    // A fails to open and is marked, and the walk moves to B within the same Start call. B opens,
    // so the scan waits on B with index 1.
    ASSERT_TRUE(Scan.Start());
    EXPECT_EQ(Greeted, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(Scan.CurrentIndex(), 1);
    EXPECT_EQ(States()[0], QStringLiteral("端口打开失败."));
    EXPECT_TRUE(Scan.IsScanning());
}

TEST_F(MeterScanTest, AMeterFoundIsMarkedConnectedAndIsNotScannedAgain) {
    Opens = {QStringLiteral("A"), QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    Scan.Start();
    AddMeter(QStringLiteral("A"), 30, QStringLiteral("Org1"));
    // A is now in Meters with model 30, so this report marks A connected, names its organisation
    // and moves the walk to B at once.
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 2);
    EXPECT_EQ(Scan.Entries()[0].CurrState, SCAN_STATE_CONNECTED);
    EXPECT_EQ(States()[0], QStringLiteral("检测到仪表[Org1]."));
    EXPECT_EQ(Scan.CurrentIndex(), 1);  // the next one at once
    // With last argument 1 the entry reads as no meter; B is the last entry, so the scan ends and
    // Finished is emitted once.
    Scan.OnDetectEnd(QStringLiteral("B"), 2, 1);
    EXPECT_EQ(States()[1], QStringLiteral("没有连接的仪表."));
    EXPECT_EQ(finished.count(), 1);

    Greeted.clear();
    // A new Start greets only B, because A stays marked as connected.
    Scan.Start();
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("B")});
}

TEST_F(MeterScanTest, AnotherDevicesEndOfDetectionIsNotThisScans) {
    Opens = {QStringLiteral("A")};
    Scan.pInitScanList({QStringLiteral("A")}, {});
    Scan.Start();
    // The report names a device that is not being greeted, so index and scanning state stay as
    // they were.
    Scan.OnDetectEnd(QStringLiteral("/dev/hidraw0"), 2, 2);
    EXPECT_TRUE(Scan.IsScanning());
    EXPECT_EQ(Scan.CurrentIndex(), 0);
}

TEST_F(MeterScanTest, AMeterOfAnotherModelEndsTheWalk) {
    Opens = {QStringLiteral("A"), QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    Scan.Start();
    // Model 21 rather than 30: the walk stops here, A is not marked connected and B is never
    // greeted.
    AddMeter(QStringLiteral("A"), 21, QStringLiteral("X"));
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 2);
    EXPECT_FALSE(Scan.IsScanning());
    EXPECT_NE(Scan.Entries()[0].CurrState, SCAN_STATE_CONNECTED);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
}

TEST_F(MeterScanTest, CancelStopsAfterTheDeviceInWork) {
    Opens = {QStringLiteral("A"), QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    Scan.Start();
    // Cancel does not drop A's greeting; the scan stops once A reports, and B is never greeted.
    Scan.Cancel();
    EXPECT_TRUE(Scan.IsScanning());  // A is still being greeted
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_FALSE(Scan.IsScanning());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
}

TEST_F(MeterScanTest, ADeviceThatNeverReportsBackIsGivenUp) {
    Opens = {QStringLiteral("A")};
    // A 5 ms wait makes the give-up fire quickly; finished.wait runs the event loop for up to 5 s
    // until it does.
    Scan.FWaitMs = 5;
    Scan.pInitScanList({QStringLiteral("A")}, {});
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    Scan.Start();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(States()[0], QStringLiteral("没有连接的仪表."));
}

TEST_F(MeterScanTest, EnglishTextsForEveryOtherLanguage) {
    Scan.FLanguageID = 3;
    AddMeter(QStringLiteral("A"), 99, QStringLiteral("X"));
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    EXPECT_EQ(Scan.Entries()[0].StateName, QStringLiteral("Already Connected."));
    EXPECT_EQ(Scan.Entries()[1].StateName, QStringLiteral("Ready To Scanning..."));
    Scan.FLanguageID = 2;
    // Language 2 also gives English, but its connected text has a blank before the period.
    Scan.pInitScanList({QStringLiteral("A")}, {});
    EXPECT_EQ(Scan.Entries()[0].StateName, QStringLiteral("Already Connected ."));
}

}  // namespace
