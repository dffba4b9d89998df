// The meter scan: the list it builds, the walk over the free entries one device at a time, the
// results of each greeting, an entry that became a meter meanwhile, a detection in progress that
// the walk waits for, cancel, and a device that never reports back.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <map>

#include "meterscan_testutil.h"
#include "uMeterScan.h"
#include "uMeterText.h"

using scantest::MeterScanTest;

namespace {

// The list puts serial ports first and then USB devices, which are named by their position (USB-1,
// USB-2). The empty serial name gives no entry, so three serial names and two USB paths make four
// entries. A port whose meter was added before the list is built is marked connected. Its name is
// the model text with the organisation in parentheses.
TEST_F(MeterScanTest, SerialPortsThenUSBDevicesAndConnectedMetersAreMarked) {
    AddMeter(QStringLiteral("/dev/ttyS1"), 30, QStringLiteral("Lab"));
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
    // USB entries carry CommType 2.
    EXPECT_EQ(e[3].CommType, 2);

    // Start passes over the connected entry, so ttyS1 is never greeted.
    Scan.Start();
    EXPECT_FALSE(Greeted.contains(QStringLiteral("/dev/ttyS1")));
}

// Greeted records every device the scan tries, whether or not it opens. Here A fails to open and
// gets the open-failed text. Within the same Start call the walk moves on to B, which opens and
// stays in work at index 1.
TEST_F(MeterScanTest, ADeviceThatDoesNotOpenIsMarkedAndTheNextIsGreeted) {
    Opens = {QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {});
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
    // The meter must be registered before OnDetectEnd, because the entry is marked connected and
    // labelled with the organisation from what is known when the detection ends.
    AddMeter(QStringLiteral("A"), 30, QStringLiteral("Org1"));
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 2);
    EXPECT_EQ(Scan.Entries()[0].CurrState, SCAN_STATE_CONNECTED);
    EXPECT_EQ(States()[0], QStringLiteral("检测到仪表[Org1]."));
    EXPECT_EQ(Scan.CurrentIndex(), 1);  // the next one at once
    Scan.OnDetectEnd(QStringLiteral("B"), 2, 1);
    EXPECT_EQ(States()[1], QStringLiteral("没有连接的仪表."));
    // B is the last entry and ends without a meter, so Finished is emitted exactly once.
    EXPECT_EQ(finished.count(), 1);

    // A second Start walks only the entries that are not connected: A is skipped and only B is
    // greeted.
    Greeted.clear();
    Scan.Start();
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("B")});
}

TEST_F(MeterScanTest, AnotherDevicesEndOfDetectionIsNotThisScans) {
    Opens = {QStringLiteral("A")};
    Scan.pInitScanList({QStringLiteral("A")}, {});
    Scan.Start();
    // An end reported for a name that is not the device in work is ignored. The walk stays at
    // index 0 and keeps scanning.
    Scan.OnDetectEnd(QStringLiteral("/dev/hidraw0"), 2, 2);
    EXPECT_TRUE(Scan.IsScanning());
    EXPECT_EQ(Scan.CurrentIndex(), 0);
}

TEST_F(MeterScanTest, AMeterOfAnotherModelEndsTheWalk) {
    Opens = {QStringLiteral("A"), QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    Scan.Start();
    // A meter of model 21 found at A stops the whole walk rather than marking A. The scan stops, A
    // is not connected and B is never greeted.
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
    // Cancel does not break off the device in work. The walk ends only when A's detection end
    // arrives: Finished is emitted once and B is never greeted.
    Scan.Cancel();
    EXPECT_TRUE(Scan.IsScanning());  // A is still being greeted
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_FALSE(Scan.IsScanning());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
}

TEST_F(MeterScanTest, ADeviceThatNeverReportsBackIsGivenUp) {
    Opens = {QStringLiteral("A")};
    // A 5 ms wait lets the scan's own timer run out quickly. With no OnDetectEnd and no busy
    // detection, A is given up as having no meter and the scan finishes.
    Scan.FWaitMs = 5;
    Scan.pInitScanList({QStringLiteral("A")}, {});
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    Scan.Start();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(States()[0], QStringLiteral("没有连接的仪表."));
}

TEST_F(MeterScanTest, AnEntryThatBecameAMeterSinceTheListWasMadeIsMarkedAndNotGreeted) {
    Opens = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {});
    ASSERT_TRUE(Scan.Start());
    // While A is greeted, B's meter is found by another detection (an arrival, the start-up).
    AddMeter(QStringLiteral("B"), 30, QStringLiteral("Live"));
    // B's meter was registered during A's turn. When A ends, B is found already connected, gets
    // the connected text and organisation, and the walk goes straight to C at index 2 without
    // greeting B.
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_EQ(Greeted, (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    EXPECT_EQ(Scan.Entries()[1].CurrState, SCAN_STATE_CONNECTED);
    EXPECT_EQ(States()[1], QStringLiteral("已连接"));
    EXPECT_EQ(Scan.Entries()[1].DeviceName, MeterModelToStr(30) + QStringLiteral("(Live)"));
    EXPECT_EQ(Scan.CurrentIndex(), 2);
}

TEST_F(MeterScanTest, WhileADetectionRunsNoDeviceIsTriedNorMarkedFailed) {
    Opens = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    bool busy = false;
    int asked = 0;
    // FIsBusy counts each call, so the test can wait until the scan has polled it a given number
    // of times.
    Scan.FIsBusy = [&] {
        ++asked;
        return busy;
    };
    Scan.FWaitMs = 1;
    Scan.FBusyRetryMs = 1;
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {});
    ASSERT_TRUE(Scan.Start());
    // A's detection takes longer than the scan's own wait: the walk waits for its end.
    busy = true;
    // With busy set after A's own wait has started, the scan keeps polling FIsBusy instead of
    // giving A up. B and C keep their ready text and are not tried.
    QTRY_VERIFY_WITH_TIMEOUT(asked >= 5, 5000);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
    EXPECT_EQ(States()[1], QStringLiteral("准备检测..."));
    EXPECT_EQ(States()[2], QStringLiteral("准备检测..."));
    // A's end arrives during the wait, so A is marked as having no meter and the walk moves to B.
    // Busy is still true, so B is held at index 1 with the waiting text rather than being opened.
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_EQ(States()[0], QStringLiteral("没有连接的仪表."));
    // Another device's detection (an arrival) still runs when B's turn comes: B waits, untried.
    EXPECT_EQ(Scan.CurrentIndex(), 1);
    EXPECT_TRUE(Scan.IsWaitingForDetection());
    EXPECT_EQ(States()[1], QStringLiteral("等待正在进行的检测结束..."));
    const int before = asked;
    // Three more polls show the wait is still polling and not stalled, while B is still not
    // greeted.
    QTRY_VERIFY_WITH_TIMEOUT(asked >= before + 3, 5000);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
    // Clearing busy lets a later poll greet B. The loop then checks that no entry was marked
    // open-failed during any wait.
    busy = false;
    QTRY_VERIFY_WITH_TIMEOUT(Greeted.size() >= 2, 5000);
    EXPECT_EQ(Greeted[1], QStringLiteral("B"));
    for (const QString& state : States()) EXPECT_NE(state, QStringLiteral("端口打开失败."));
}

TEST_F(MeterScanTest, CancelWhileWaitingForADetectionEndsAtOnceAndLeavesTheEntryUntried) {
    Opens = {QStringLiteral("A")};
    Scan.FIsBusy = [] { return true; };
    Scan.pInitScanList({QStringLiteral("A")}, {});
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    ASSERT_TRUE(Scan.Start());
    EXPECT_TRUE(Scan.IsWaitingForDetection());
    // FIsBusy is always true, so Start leaves A waiting before any open. With no device in work,
    // Cancel ends the walk at once: Finished is emitted once and A keeps its ready text.
    Scan.Cancel();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(Greeted.isEmpty());
    EXPECT_EQ(States()[0], QStringLiteral("准备检测..."));
}

TEST_F(MeterScanTest, ADetectionThatNeverEndsIsGivenUpAfterTheLongestWait) {
    Opens = {QStringLiteral("A")};
    Scan.FWaitMs = 1;
    // FMaxWaitMs caps the wait for a detection in progress. A's end never comes and FIsBusy stays
    // true, yet A is given up as having no meter after the cap. The earlier Cancel keeps B
    // untried, so B stays ready.
    Scan.FMaxWaitMs = 5;
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    ASSERT_TRUE(Scan.Start());
    // A's detection never reports its end.
    Scan.FIsBusy = [] { return true; };
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    Scan.Cancel();  // the walk ends with A's result, or when A is given up
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(States()[0], QStringLiteral("没有连接的仪表."));
    EXPECT_EQ(States()[1], QStringLiteral("准备检测..."));
}

TEST_F(MeterScanTest, EnglishTextsForEveryOtherLanguage) {
    Scan.FLanguageID = 3;
    // Model 99 still makes the entry connected when the list is built.
    AddMeter(QStringLiteral("A"), 99, QStringLiteral("X"));
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    EXPECT_EQ(Scan.Entries()[0].StateName, QStringLiteral("Already Connected."));
    EXPECT_EQ(Scan.Entries()[1].StateName, QStringLiteral("Ready To Scanning..."));
    Scan.FLanguageID = 2;
    Scan.pInitScanList({QStringLiteral("A")}, {});
    // Language 2 puts a blank before the period of the connected text; language 3 does not.
    EXPECT_EQ(Scan.Entries()[0].StateName, QStringLiteral("Already Connected ."));
}

TEST_F(MeterScanTest, TheWaitForADetectionIsSaidInEachLanguage) {
    Scan.FIsBusy = [] { return true; };
    Scan.pInitScanList({QStringLiteral("A")}, {});
    const std::pair<int, QString> cases[] = {
        {1, QStringLiteral("等待正在进行的检测结束...")},
        {2, QStringLiteral("Waiting for the detection in progress...")},
        {3, QStringLiteral("En attente de la détection en cours...")}};
    for (const auto& [language, text] : cases) {
        Scan.FLanguageID = language;
        // Each round leaves A waiting because FIsBusy is always true. Cancel ends the round at
        // once, so the same list can be started again in the next language.
        Scan.Start();
        EXPECT_EQ(States()[0], text);
        Scan.Cancel();
    }
}

TEST_F(MeterScanTest, TheDeviceGreetedSaysItWaitsForAnAnswerInEachLanguage) {
    Opens = {QStringLiteral("A")};
    Scan.pInitScanList({QStringLiteral("A")}, {});
    const std::pair<int, QString> cases[] = {{1, QStringLiteral("等待仪表应答...")},
                                             {2, QStringLiteral("Waiting for an answer...")},
                                             {3, QStringLiteral("En attente de réponse...")}};
    for (const auto& [language, text] : cases) {
        Scan.FLanguageID = language;
        ASSERT_TRUE(Scan.Start());
        EXPECT_EQ(States()[0], text);
        // Stop ends the walk without waiting for A's end, so the next round's Start greets A
        // afresh.
        Scan.Stop();
    }
}

TEST_F(MeterScanTest, StopEndsTheWalkAtOnceAndTheResultOfTheDeviceInWorkStartsNothing) {
    Opens = {QStringLiteral("A"), QStringLiteral("B")};
    Scan.pInitScanList({QStringLiteral("A"), QStringLiteral("B")}, {});
    QSignalSpy finished(&Scan, &TMeterScan::Finished);
    ASSERT_TRUE(Scan.Start());
    Scan.Stop();
    EXPECT_FALSE(Scan.IsScanning());
    EXPECT_EQ(finished.count(), 1);
    // After Stop, A's late end neither resumes the walk nor emits a second Finished.
    Scan.OnDetectEnd(QStringLiteral("A"), 2, 1);
    EXPECT_EQ(Greeted, QStringList{QStringLiteral("A")});
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
