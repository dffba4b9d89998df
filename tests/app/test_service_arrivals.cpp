// USB devices plugged in while the program runs: the real service layer and business logic over a
// USB layer whose devices are fakes. An arrival is detected only when no other detection runs,
// a detection that cannot start is tried again a bounded number of times, and a meter plugged in
// again while its page still shows it starts afresh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QEventLoop>
#include <QTimer>

#include "../transport/test_usb_fakes.h"
#include "meterrecord_testutil.h"
#include "service_testutil.h"
#include "uCommContainer.h"
#include "uUSBArrivals.h"

namespace {

using namespace svctest;

class ServiceArrivalsTest : public ::testing::Test, public TServiceFixture {
protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        gReceDataQueue = &FQueue;
        auto backend = std::make_shared<TFakeHidBackend>();
        Backend = backend.get();
        USB = std::make_unique<TUSBSIL>(nullptr, backend, std::make_unique<TFakeHotPlug>());
        Container = std::make_unique<TCommContainer>();
        Container->SetUSBSIL(USB.get());
        BLL->SetCommContainer(Container.get());
        BLL->SetLPInitControl(&Init);
        // The detection's own ticks are the test's to give.
        BLL->SetTimerIntervals(3600000, 3600000);
    }
    void TearDown() override {
        BLL->SetCommContainer(nullptr);
        BLL->SetLPInitControl(nullptr);
        Container.reset();
        USB.reset();
        gReceDataQueue = nullptr;
    }

    // A device the fake layer can open (or not).
    TUSBInfo Device(const QString& APath, uint16_t AVendor = 0x04D8, uint16_t AProduct = 0x005E,
                    bool AFailOpen = false) {
        Backend->Devices[APath].FailOpen = AFailOpen;
        TUSBInfo i;
        i.ID = i.DevicePath = APath;
        i.VendorID = AVendor;
        i.ProductID = AProduct;
        return i;
    }

    TUSBReceDataQueue FQueue;
    TFakeHidBackend* Backend = nullptr;
    std::unique_ptr<TUSBSIL> USB;
    std::unique_ptr<TCommContainer> Container;
    TMeterControl Init;
};

TEST_F(ServiceArrivalsTest, ArrivalsAreDetectedOneAfterAnotherNeverDuringADetection) {
    USL->OnMainUSBArrivalEvent("/dev/hidraw3", Device("/dev/hidraw3"));
    USL->OnMainUSBArrivalEvent("/dev/hidraw4", Device("/dev/hidraw4", 0x0483, 0x5750));
    EXPECT_EQ(USL->fUSBQueueCount(), 2);
    EXPECT_TRUE(USL->Timer()->isActive());
    EXPECT_EQ(USL->Timer()->interval(), 10000);
    EXPECT_TRUE(USBList.isEmpty());

    USL->OnFTimerTimer();
    EXPECT_EQ(BLL->LastCommID(), "/dev/hidraw3");
    EXPECT_EQ(BLL->ComDetectMode(), ComDetectModes::ScanMeter);
    EXPECT_TRUE(BLL->IsDetecting());
    ASSERT_TRUE(USBList.contains("/dev/hidraw3"));
    EXPECT_EQ(USBList["/dev/hidraw3"].MeterModel, METER_MODEL_UNKNOWN);
    EXPECT_FALSE(USBList.contains("/dev/hidraw4"));
    EXPECT_TRUE(BLL->OnComDetectEndEvent());

    // The next tick finds that detection running: the second meter waits for it.
    USL->OnFTimerTimer();
    EXPECT_EQ(BLL->LastCommID(), "/dev/hidraw3");
    EXPECT_EQ(Init.CommID, "/dev/hidraw3");
    EXPECT_EQ(USL->fUSBQueueCount(), 1);
    EXPECT_TRUE(HasLine("新插入的USB设备[/dev/hidraw4]等待正在进行的设备检测结束.", clr::Maroon));
    EXPECT_TRUE(HasLine("新插入的USB设备[/dev/hidraw4]的检测无法开始(另一个设备正在检测),第[1]次",
                        clr::Maroon));
    EXPECT_TRUE(USL->Timer()->isActive());

    // The first one does not answer; its detection ends, and the second one's turn comes.
    BLL->OnFTimer();
    EXPECT_FALSE(BLL->IsDetecting());
    EXPECT_TRUE(HasLine("通信标识[/dev/hidraw3]返回结果[无回应].", clr::Purple));
    USL->OnFTimerTimer();
    EXPECT_EQ(BLL->LastCommID(), "/dev/hidraw4");
    EXPECT_TRUE(USBList.contains("/dev/hidraw4"));
    EXPECT_EQ(USL->fUSBQueueCount(), 0);
    EXPECT_FALSE(USL->Timer()->isActive());
}

TEST_F(ServiceArrivalsTest, PacingTimerRunsUntilTheQueueIsEmpty) {
    USL->SetUSBDetectDelayMs(1);
    QStringList scanned;
    int ticks = 0;
    QEventLoop loop;
    // Connected after the service layer's own handler, so each tick's scan is already made.
    QObject::connect(USL->Timer(), &QTimer::timeout, &loop, [&] {
        ++ticks;
        scanned << BLL->LastCommID();
        // The scanned meter does not answer: its detection ends before the next tick.
        if (BLL->IsDetecting()) BLL->OnFTimer();
        if (!USL->Timer()->isActive()) loop.quit();
    });
    for (const char* p : {"/dev/hidraw3", "/dev/hidraw4", "/dev/hidraw5"})
        USL->OnMainUSBArrivalEvent(p, Device(p, 0x04D8, 0x003F));
    // Unplugged before its turn: never scanned.
    USL->OnMainUSBRemoveEvent("/dev/hidraw4");
    QTimer::singleShot(10000, &loop, [&] { loop.exit(1); });  // bound on a broken timer
    ASSERT_EQ(loop.exec(), 0);
    EXPECT_EQ(scanned, QStringList({"/dev/hidraw3", "/dev/hidraw5"}));
    EXPECT_EQ(ticks, 2);
}

TEST_F(ServiceArrivalsTest, ADeviceThatDoesNotOpenIsTriedAgainAndGivenUpAfterTheLastAttempt) {
    // Opens at the third attempt (udev often grants access a moment after the arrival).
    USL->OnMainUSBArrivalEvent("/dev/hidraw6", Device("/dev/hidraw6", 0x04D8, 0x005E, true));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        USL->OnFTimerTimer();
        EXPECT_TRUE(HasLine(
            QStringLiteral("新插入的USB设备[/dev/hidraw6]的检测无法开始(设备打不开),第[%1]次")
                .arg(attempt),
            clr::Maroon));
        EXPECT_EQ(USL->fUSBQueueCount(), 1);
        EXPECT_TRUE(USL->Timer()->isActive());
        EXPECT_FALSE(BLL->IsDetecting());
    }
    Backend->Devices["/dev/hidraw6"].FailOpen = false;
    USL->OnFTimerTimer();
    EXPECT_TRUE(BLL->IsDetecting());
    EXPECT_EQ(Init.CommID, "/dev/hidraw6");
    EXPECT_EQ(USL->fUSBQueueCount(), 0);
    BLL->OnFTimer();

    // Never opens: a line at every attempt, then a red one, and the queue is empty.
    USL->OnMainUSBArrivalEvent("/dev/hidraw7", Device("/dev/hidraw7", 0x04D8, 0x005E, true));
    for (int attempt = 1; attempt < USL_ARRIVAL_MAX_ATTEMPTS; ++attempt) USL->OnFTimerTimer();
    EXPECT_EQ(CountLines("新插入的USB设备[/dev/hidraw7]的检测无法开始(设备打不开),第["),
              USL_ARRIVAL_MAX_ATTEMPTS - 1);
    EXPECT_EQ(USL->fUSBQueueCount(), 1);
    USL->OnFTimerTimer();
    EXPECT_TRUE(HasLine(
        QStringLiteral("新插入的USB设备[/dev/hidraw7]的检测[%1]次无法开始(设备打不开),放弃.")
            .arg(USL_ARRIVAL_MAX_ATTEMPTS),
        clr::Red));
    EXPECT_EQ(USL->fUSBQueueCount(), 0);
    EXPECT_FALSE(USL->Timer()->isActive());
}

TEST_F(ServiceArrivalsTest, AnArrivalDuringTheStartUpDetectionWaitsUntilItHasEnded) {
    // The start-up detection greets a serial port (a pseudo-terminal that never answers).
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString port = QString::fromLocal8Bit(::ptsname(master));
    BLL->SetComPortList({port});
    BLL->StartRun();
    ASSERT_TRUE(BLL->IsDetecting());
    ASSERT_EQ(Init.CommID, port);

    USL->OnMainUSBArrivalEvent("/dev/hidraw3", Device("/dev/hidraw3"));
    // A test device would take the detection over too: it waits as well.
    USL->OnMainUSBArrivalEvent("/dev/hidraw8", Device("/dev/hidraw8", 0x0403, 0xC580));
    for (int tick = 0; tick < USL_ARRIVAL_MAX_ATTEMPTS + 2; ++tick) USL->OnFTimerTimer();
    // Waiting for the start-up detection costs no attempt: nothing is given up, nothing opened.
    EXPECT_EQ(USL->fUSBQueueCount(), 2);
    EXPECT_EQ(Backend->Opens, 0);
    EXPECT_EQ(BLL->ComDetectMode(), ComDetectModes::AppInit);
    EXPECT_EQ(Init.CommID, port);
    EXPECT_TRUE(HasLine("新插入的USB设备[/dev/hidraw3]等待启动时的设备检测结束.", clr::Maroon));
    EXPECT_EQ(CountLines("放弃"), 0);

    // The port does not answer: the start-up detection ends, and the arrivals get their turn.
    BLL->OnFTimer();
    EXPECT_FALSE(BLL->IsDetecting());
    EXPECT_TRUE(USL->Timer()->isActive());
    USL->OnFTimerTimer();
    EXPECT_EQ(BLL->LastCommID(), "/dev/hidraw3");
    EXPECT_TRUE(BLL->IsDetecting());
    BLL->OnFTimer();
    USL->OnFTimerTimer();
    EXPECT_EQ(BLL->LastCommID(), "/dev/hidraw8");
    EXPECT_EQ(USL->TabControlData(0).CommID, "/dev/hidraw8");
    EXPECT_EQ(USL->TabControlData(0).ControlType, ControlType_TEST_USB);
    EXPECT_EQ(USL->fUSBQueueCount(), 0);
    ::close(master);
}

TEST_F(ServiceArrivalsTest, AMeterPluggedInWhileItsPageStillShowsItStartsItAfresh) {
    AddListed(MakeMeter("/dev/hidraw3", "Lab"));
    USL->pInitOK();
    ASSERT_EQ(USL->TabControlData(0).CommID, "/dev/hidraw3");
    TFakePage* page = Page(0);
    // The meter fell silent and the detection let it go; its removal was never seen.
    TMeterRecordTestPeer::Remove(List, "/dev/hidraw3");
    page->Calls.clear();

    USL->OnMainUSBArrivalEvent("/dev/hidraw3", Device("/dev/hidraw3"));
    USL->OnFTimerTimer();
    ASSERT_EQ(BLL->LastCommID(), "/dev/hidraw3");
    AddListed(MakeMeter("/dev/hidraw3", "Lab"));  // as its initial reads leave it
    BLL->OnMainDetectEndEvent("/dev/hidraw3", ComDetectModes::ScanMeter, DetectResults::InitEnd);

    EXPECT_EQ(Page(0), page);
    EXPECT_EQ(page->Calls, (QStringList{"fSaveUnsavedFiles", "pExitTable", "pInit",
                                        "SetMeterControl", "pEnterFrame", "pFirstCheck"}));
}

}  // namespace
