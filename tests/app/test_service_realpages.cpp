// The service layer with the program's own meter pages: what the fakes cannot show, that a real
// page keeps its recording and files when the service layer is asked again, and that an
// unplugged meter's unsaved recording is written before its page goes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "service_testutil.h"
#include "uFrameZOR8Meter.h"

namespace {

using namespace svctest;

class ServiceRealPagesTest : public ::testing::Test, public TServiceFixture {
protected:
    ServiceRealPagesTest() : TServiceFixture(false) {}
    void SetUp() override {
        ASSERT_TRUE(Tmp.isValid());
        FOldDir = QDir::currentPath();
        QDir::setCurrent(Tmp.path());
    }
    void TearDown() override {
        USL.reset();
        QDir::setCurrent(FOldDir);
    }
    TFrameZOR8Meter* Frame(int ARecord) {
        const auto& rec = USL->TabControlData(ARecord);
        return rec.FrameMeter ? qobject_cast<TFrameZOR8Meter*>(rec.FrameMeter->fWidget()) : nullptr;
    }
    void Start(const QString& AId, const char* AFile) {
        TMeterStartData d{};
        d.MeterState = 1;
        d.MeterSubState = METER_SUB_STATE_NORMAL;
        d.FileCreateTypeID = 1;
        StringToMeterText(QString::fromLatin1(AFile), d.FileName);
        BLL->FOnMeterStartDataEvent(AId, d);
    }

    TFakePrompter Dialogs;
    QTemporaryDir Tmp;
    QString FOldDir;
};

TEST_F(ServiceRealPagesTest, ARecordingSurvivesTheNextMetersEndOfInitialReads) {
    AddListed(MakeMeter("COM1", "Lab"));
    USL->pInitOK();
    TFrameZOR8Meter* frame = Frame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->parentWidget(), Sheet(0));
    Start("COM1", "R0001");
    ASSERT_NE(frame->ZOR8CSVFileHeadList(), nullptr);
    ASSERT_EQ(frame->ZOR8CSVFileHeadList()->count("R0001"), 1u);
    ASSERT_EQ(frame->ListViewDataMap->topLevelItemCount(), 1);

    AddListed(MakeMeter("COM2", "Hall"));
    USL->pInitOK();

    EXPECT_EQ(Frame(0), frame);
    ASSERT_NE(frame->ZOR8CSVFileHeadList(), nullptr);
    EXPECT_EQ(frame->ZOR8CSVFileHeadList()->count("R0001"), 1u);
    EXPECT_EQ(frame->ZOR8CSVFileHeadList()->at("R0001").FileState, 0);
    EXPECT_EQ(frame->ListViewDataMap->topLevelItemCount(), 1);
    ASSERT_NE(Frame(1), nullptr);
    EXPECT_EQ(Frame(1)->objectName(), "FrameMeter2");
    EXPECT_EQ(Frame(1)->CommID(), "COM2");
}

TEST_F(ServiceRealPagesTest, UnpluggedMetersRecordingIsWrittenBeforeItsPageGoes) {
    AddListed(MakeMeter("/dev/hidraw0", "A"));
    AddListed(MakeMeter("/dev/hidraw1", "B"));
    USL->pInitOK();
    ASSERT_NE(Frame(1), nullptr);
    gSystemRunData.IsAutoSave = false;
    Start("/dev/hidraw1", "R0042");
    ASSERT_EQ(Frame(1)->ZOR8CSVFileHeadList()->count("R0042"), 1u);

    USL->OnMainUSBRemoveEvent("/dev/hidraw1");

    EXPECT_EQ(USL->TabControlData(1).FrameMeter, nullptr);
    EXPECT_TRUE(HasLine("R0042", clr::Orange));
    // Live runs are kept under Data/<meter name>/.
    bool written = false;
    for (const QFileInfo& fi : QDir("Data").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QDir(fi.filePath()).exists("R0042.csv")) written = true;
    EXPECT_TRUE(written);
}

TEST_F(ServiceRealPagesTest, SerialMeterWhosePortWentAwayIsClosedLikeAnUnpluggedOne) {
    AddListed(MakeMeter("/dev/ttyS0", "A"));
    AddListed(MakeMeter("/dev/ttyUSB0", "S"));
    USL->pInitOK();
    ASSERT_NE(Frame(1), nullptr);
    gSystemRunData.IsAutoSave = false;
    Start("/dev/ttyUSB0", "R0077");

    USL->OnMainComPortLostEvent("/dev/ttyUSB0");

    EXPECT_EQ(USL->TabControlData(1).FrameMeter, nullptr);
    EXPECT_FALSE(List.ContainsKey("/dev/ttyUSB0"));
    bool written = false;
    for (const QFileInfo& fi : QDir("Data").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QDir(fi.filePath()).exists("R0077.csv")) written = true;
    EXPECT_TRUE(written);
    // A port that no page shows (one being greeted) is not the service layer's to close.
    USL->OnMainComPortLostEvent("/dev/ttyUSB9");
}

}  // namespace
