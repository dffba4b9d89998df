// A recording the meter ran before the program came, appended through the whole chain: wire
// frames into the frame layer, the business logic's dispatcher, the service layer and the
// program's own meter page, down to the saved file. The meter holds nothing in its buffer: every
// stored group comes from its card.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cardread_testutil.h"
#include "packed_testutil.h"
#include "service_testutil.h"
#include "uAppGlobals.h"
#include "uCommonFunc.h"
#include "uFrameZOR8Meter.h"
#include "uRecordingAppendChain.h"

namespace {

using namespace svctest;

const QString kMeter = QStringLiteral("/dev/ttyZOR8");
class ServiceAppendFrames : public ::testing::Test, public TServiceFixture {
protected:
    ServiceAppendFrames() : TServiceFixture(false) {}
    void SetUp() override {
        ASSERT_TRUE(Tmp.isValid());
        FOldDir = QDir::currentPath();
        QDir::setCurrent(Tmp.path());
        FOldCommHandle = gCommHandle;
        FOldBias = gTimeZoneBias;
        // As the program wires it: the frame layer hands every frame to the dispatcher, and the
        // pages send through it.
        Sent.Handle.SetLPMeterControlList(&List);
        Sent.Handle.SetLPInitControl(&Init);
        BLL->SetCommHandle(&Sent.Handle);
        BLL->SetLPInitControl(&Init);
        gCommHandle = &Sent.Handle;
        TMeterControl meter =
            MakeMeter(kMeter, "Lab", METER_RUN_MODE_APP, METER_RUN_STATE_ACQUIRING);
        meter.CommType = 1;
        meter.ZOR8MeterCurrentState.MeterSubState = METER_SUB_STATE_NORMAL;
        gTimeZoneBias = meter.ZOR8MeterCurrentState.MeterUTCBiasSeconds;
        AddListed(meter);
    }
    void TearDown() override {
        USL.reset();
        gCommHandle = FOldCommHandle;
        gTimeZoneBias = FOldBias;
        QDir::setCurrent(FOldDir);
    }

    template <class T>
    void Feed(uint8_t AType, uint8_t ACmd, uint8_t AAdd, const T& ARecord) {
        const QByteArray frame = fBuildFrame(AType, ACmd, AAdd, &ARecord, sizeof ARecord);
        Sent.Handle.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(frame.constData()),
                                             int(frame.size()), kMeter);
    }
    void FeedAck(uint8_t ACmd, uint8_t AAdd) {
        const QByteArray frame = fBuildFrame(PACKET_EXECUTED, ACmd, AAdd);
        Sent.Handle.OnThisOnCommReceiveEvent(reinterpret_cast<const uint8_t*>(frame.constData()),
                                             int(frame.size()), kMeter);
    }
    // The card's answer to the last read: the file's bytes from the asked offset on.
    void AnswerCardRead(uint32_t AStored) {
        const auto reads = Sent.Of(SD_GET_FILE_DATA);
        ASSERT_FALSE(reads.empty());
        TSDFileReadRequest q;
        ASSERT_EQ(reads.back().Payload.size(), int(sizeof q));
        std::memcpy(&q, reads.back().Payload.constData(), sizeof q);
        TSDFileRealDataResult r{};
        std::memcpy(r.FileName, q.FileName, sizeof r.FileName);
        r.BeginPointer = q.BeginPointer;
        const uint32_t offset = uint32_t(q.BeginPointer - 520);
        const uint32_t fileBytes = AStored * kGroupLen;
        r.ReadBytes = std::min(Copy(q.ReadBytes), fileBytes - std::min(offset, fileBytes));
        for (uint32_t at = 0; at < r.ReadBytes; ++at) {
            const uint32_t pos = offset + at;
            const TZOR8GroupRealData g = Group(pos / kGroupLen + 1);
            r.ReadData[at] = reinterpret_cast<const uint8_t*>(&g)[pos % kGroupLen];
        }
        Feed(PACKET_REPLY, SD_GET_FILE_DATA, 0, r);
    }

    QTemporaryDir Tmp;
    QString FOldDir;
    TCommHandle* FOldCommHandle = nullptr;
    int32_t FOldBias = 0;
    TCapturingCommHandle Sent;
    TMeterControl Init;
};

TEST_F(ServiceAppendFrames, EveryStoredGroupIsReadFromTheCardWhenNothingIsBuffered) {
    constexpr uint32_t kStored = 60;  // groups 1..60 on the card, none buffered
    USL->pInitOK();
    ASSERT_EQ(Sent.Of(PUSH_APP_STATE).size(), 1u);
    FeedAck(PUSH_APP_STATE, 0);
    const auto asked = Sent.Of(CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].AddID, ADDTO_TYPE_SD_FILE_INFO);

    TAddToMeterReturnData description{};
    description.AddToDataType = ADDTO_TYPE_SD_FILE_INFO;
    TAddToSDFileInfo& info = description.AddToSDFileInfo;
    StringToMeterText(QStringLiteral("21030405060701"), info.FileName);
    info.FileCreateTypeID = 2;
    info.StartTime = 1614805567;
    info.SumGroupNumber = kStored;
    info.RunDataGroupNumber = kStored;
    info.BeginSampleIndex = 1;
    info.EndSampleIndex = kStored;
    info.FileGroupNumber = kStored;
    Feed(PACKET_REPLY, CMD_CHAR_ZOR8_ADDTO_REAL_DATA, ADDTO_TYPE_SD_FILE_INFO, description);

    // Read after read until the card has given everything, live groups arriving in between.
    uint32_t live = kStored;
    for (int reads = 0; reads < 20 && Sent.Of(SD_GET_FILE_DATA).size() > size_t(reads); ++reads) {
        AnswerCardRead(kStored);
        TZOR8SendRealData push{};
        push.GroupData = Group(++live);
        Feed(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, push);
    }
    const auto reads = Sent.Of(SD_GET_FILE_DATA);
    ASSERT_GE(reads.size(), 2u);
    TSDFileReadRequest first;
    std::memcpy(&first, reads[0].Payload.constData(), sizeof first);
    EXPECT_EQ(Copy(first.BeginPointer), 520);
    auto* page = qobject_cast<TFrameZOR8Meter*>(USL->TabControlData(0).FrameMeter->fWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FrameZOR8RunData1->AcquisionHandleMode(), 1);  // the append has ended
    EXPECT_EQ(USL->fSession(kMeter)->AppendChain()->AppendProgress().RecordCount, int(kStored));

    gSystemRunData.IsAutoSave = true;
    TMeterStopData stop{};
    stop.FileEndTypeID = 6;
    StringToMeterText(QStringLiteral("21030405060701"), stop.FileName);
    Feed(PACKET_PUSH, ZOR8_STOP_REAL_DATA, 0, stop);

    ASSERT_TRUE(QFile::exists(QStringLiteral("Data/Lab/21030405060701.csv")));
    const QList<int> indexes = SavedIndexes(QStringLiteral("Data/Lab/21030405060701.csv"));
    ASSERT_EQ(indexes.size(), int(live));
    for (int i = 0; i < indexes.size(); ++i) EXPECT_EQ(indexes[i], i + 1) << "row " << i;
}

}  // namespace
