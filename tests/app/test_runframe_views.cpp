// The run-data frame tells its views through one list: a view registered there, and nothing
// else, is shown the recording's own store, each live sample once, a file shown whole, and the
// clearing, as the curves, digits and grid are.

#include <gtest/gtest.h>

#include <QLabel>
#include <QStringList>
#include <QTest>
#include <vector>

#include "packed_testutil.h"
#include "runframe_testutil.h"
#include "uFrameZOR8Meter.h"
#include "uFrameZOR8RunDataViews.h"
#include "uMeterSession.h"
#include "uRunDataView.h"

using namespace runframe_test;

namespace {

// A view that writes down what it is told.
class TProbeView : public IRunDataView {
public:
    void SetMeterRecord(TMeterRecordRead) override {}
    void SetOnShowDebugMsg(TShowMsgEvent) override {}
    void pInit() override {}
    void pReplaceForm() override {}
    void pSetMeterControl() override { Log << QStringLiteral("record"); }
    void pClearRunData() override { Log << QStringLiteral("clear"); }
    void pShowLiveStore(const TZOR8CSVFileHead& AHead) override {
        Log << QStringLiteral("live");
        Store = AHead.csvData.get();
    }
    void pShowFileStore(const TZOR8CSVFileHead& AHead, const TFillProgress&) override {
        Log << QStringLiteral("file");
        Store = AHead.csvData.get();
    }
    void pHandleZOR8RealData(const TZOR8SendRealData& AData,
                             const TZOR8RealDataGroupForShow&) override {
        // The sample is in the store before the view hears of it.
        InStoreWhenTold =
            InStoreWhenTold && Store && Store->Find(Copy(AData.GroupData.SampleIndex));
        Samples.push_back(Copy(AData.GroupData.SampleIndex));
    }
    void pShowNewSamples() override { Drawn.push_back(Store ? Store->Size() : 0); }
    void pRecordPushed(const TPushedRecord& ARecord) override {
        if (const auto* level = std::get_if<TMeterBattaryLevel>(&ARecord))
            Levels.push_back(level->ID);
    }

    QStringList Log;
    const TZOR8csvRunDataMap* Store = nullptr;
    std::vector<uint32_t> Samples;
    std::vector<int> Levels;
    // The store's size at each draw.
    std::vector<size_t> Drawn;
    bool InStoreWhenTold = true;
};

class RunFrameViews : public TRunFrameTest {
protected:
    void SetUp() override {
        TRunFrameTest::SetUp();
        FPage = std::make_unique<TFrameZOR8Meter>();
        FPage->SetOnShowDebugMsg(Logger());
        FPage->pListen(ListMeter(MakeMeter()));
        FPage->pInit();
        FPage->SetMeterControl(MakeMeter());
        Frame().Display()->ViewList().pAdd(&FProbe);
    }
    void TearDown() override {
        FPage.reset();
        TRunFrameTest::TearDown();
    }
    TFrameZOR8RunData& Frame() { return *FPage->FrameZOR8RunData1; }
    TMeterSession& Meter() { return *Frame().Session(); }
    const TZOR8CSVFileHead* File(const QString& AName) {
        auto it = FPage->ZOR8CSVFileHeadList()->find(AName);
        return it == FPage->ZOR8CSVFileHeadList()->end() ? nullptr : &it->second;
    }

    TProbeView FProbe;
    std::unique_ptr<TFrameZOR8Meter> FPage;
};

TEST_F(RunFrameViews, ARegisteredViewIsShownTheRecordingsStoreAndEachSampleOnce) {
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    for (uint32_t i : {0u, 1u, 2u, 5u}) Meter().pSampleArrived(MakeFullSample(i));
    const TZOR8CSVFileHead* head = File(QStringLiteral("R0001"));
    ASSERT_TRUE(head);
    // Back on the meter's layout, emptied, then reading the recording's own store.
    EXPECT_EQ(FProbe.Log, (QStringList{QStringLiteral("record"), QStringLiteral("clear"),
                                       QStringLiteral("live")}));
    EXPECT_EQ(FProbe.Store, head->csvData.get());
    EXPECT_EQ(FProbe.Samples, (std::vector<uint32_t>{0, 1, 2, 5}));
    EXPECT_TRUE(FProbe.InStoreWhenTold);
    EXPECT_EQ(Frame().Display()->PanelRealDataNumber->text(), QStringLiteral("4"));
}

// However fast samples come, a view draws them from the list's pace, never per sample: a burst
// is one draw of the whole store, and the next sample another.
TEST_F(RunFrameViews, SamplesAreDrawnAtTheListsPaceNotPerSample) {
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    for (uint32_t i = 0; i < 50; ++i) Meter().pSampleArrived(MakeFullSample(i));
    EXPECT_EQ(FProbe.Samples.size(), 50u);
    EXPECT_TRUE(FProbe.Drawn.empty());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !FProbe.Drawn.empty(); }, 5000));
    EXPECT_EQ(FProbe.Drawn, (std::vector<size_t>{50}));

    Meter().pSampleArrived(MakeFullSample(50));
    EXPECT_EQ(FProbe.Drawn.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([this] { return FProbe.Drawn.size() == 2; }, 5000));
    EXPECT_EQ(FProbe.Drawn.back(), 51u);
}

TEST_F(RunFrameViews, AFileShownAfterItsRecordingIsClearedThenShownWhole) {
    Meter().pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    for (uint32_t i : {0u, 1u, 2u}) Meter().pSampleArrived(MakeFullSample(i));
    Meter().pRecordingEnded(MakeStop(QStringLiteral("R0001")));
    FProbe.Log.clear();
    FProbe.Store = nullptr;

    Frame().pSelectDataMapFile(QStringLiteral("R0001"));
    EXPECT_EQ(FProbe.Log, (QStringList{QStringLiteral("clear"), QStringLiteral("file")}));
    EXPECT_EQ(FProbe.Store, File(QStringLiteral("R0001"))->csvData.get());
    // No sample is handed again: the file's rows are the view's to read.
    EXPECT_EQ(FProbe.Samples.size(), 3u);
}

// A record the meter pushes reaches a registered view as it comes, with nothing in the page.
TEST_F(RunFrameViews, ARegisteredViewTakesTheRecordsTheMeterPushes) {
    TMeterBattaryLevel level{};
    level.ID = 3;
    Meter().pRecordPushed(TPushedRecord(level));
    level.ID = 4;
    Meter().pRecordPushed(TPushedRecord(level));
    EXPECT_EQ(FProbe.Levels, (std::vector<int>{3, 4}));
}

// A page given another meter hears nothing more of the first one's session in its views.
TEST_F(RunFrameViews, APageGivenAnotherMeterHearsNoMoreOfTheFirst) {
    TMeterSession& first = Meter();
    first.pRecordingStarted(MakeStart(QStringLiteral("R0001")));
    first.pSampleArrived(MakeFullSample(0));
    TMeterControl other = MakeMeter();
    other.CommID = QStringLiteral("/dev/ttyOTHER");
    FPage->pListen(ListMeter(other));
    const size_t samples = FProbe.Samples.size();
    first.pSampleArrived(MakeFullSample(1));
    TMeterBattaryLevel level{};
    level.ID = 2;
    first.pRecordPushed(TPushedRecord(level));
    EXPECT_EQ(FProbe.Samples.size(), samples);
    EXPECT_TRUE(FProbe.Levels.empty());
}

}  // namespace
