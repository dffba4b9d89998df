// Appending a recording that was already running when the page came: its description, the groups
// from the meter's buffer, the groups read from its card, and live groups in between; reads that
// go unanswered.

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTreeWidget>

#include "cardread_testutil.h"
#include "packed_testutil.h"
#include "runframe_testutil.h"
#include "uFrameZOR8Meter.h"
#include "uMeterDialog.h"
#include "uRecordingAppendChain.h"

using namespace runframe_test;

namespace {

// Byte length of one sample group as the meter packs it; buffer and card replies lay groups end to
// end at this stride, and every card offset below is 520 + group * 55 (group 9 starts at 1015,
// group 18 at 1510).
constexpr uint16_t kGroupLen = 55;

// One sample group with sample index AIndex; channel 1 carries the index as a float while the
// other channels are constants, so a merged row's value can be checked against its position as
// well as its SampleIndex.
TZOR8SendRealData Group(uint32_t AIndex) {
    return MakeSample(AIndex, {{0, 25.0f},
                               {1, float(AIndex)},
                               {2, 20.0f},
                               {3, 0.0f},
                               {4, 1.0f},
                               {5, 0.0f},
                               {6, 0.0f},
                               {7, 0.0f},
                               {8, 0.0f}});
}

// Builds the meter's description reply for a running recording: ASum groups in all, ABuffered of
// them still in the meter's buffer, and AStored already on the card. Buffered groups follow the
// stored ones, so Description(name, 30, 5, 25) means groups 0..24 on the card, 25..29 in the
// buffer, and end index 29.
TAddToMeterReturnData Description(const QString& AName, uint32_t ASum, uint32_t ABuffered,
                                  uint32_t AStored) {
    TAddToMeterReturnData d{};
    d.AddToDataType = ADDTO_TYPE_SD_FILE_INFO;
    TAddToSDFileInfo& info = d.AddToSDFileInfo;
    StringToMeterText(AName, info.FileName);
    info.FileCreateTypeID = 2;
    info.StartTime = kT0;
    info.SumGroupNumber = ASum;
    info.BeginSampleIndex = 0;
    // With ASum 0 the end index stays 0 instead of the unsigned subtraction wrapping.
    info.EndSampleIndex = ASum ? ASum - 1 : 0;
    info.BuffGroupNumber = ABuffered;
    info.BufBeginSampleIndex = AStored;
    info.FileGroupNumber = AStored;
    return d;
}

// Builds a buffer reply of ACount groups from index AFirst. ASumAdjust moves the declared total
// length away from ACount * 55, so the lengths can be made to disagree: Buffered(0, 5, -1)
// declares 274 bytes for five 55-byte groups, which is 275.
TAddToMeterReturnData Buffered(uint32_t AFirst, uint32_t ACount, int ASumAdjust = 0) {
    TAddToMeterReturnData d{};
    d.AddToDataType = ADDTO_TYPE_BUF_DATA;
    TAddToBufData& b = d.AddToBufData;
    // Both counts are 16-bit fields; the counts used here stay far below their range.
    b.BuffGroupNumber = uint16_t(ACount);
    b.GroupDataLength = kGroupLen;
    b.SumDataLength = uint16_t(int(ACount * kGroupLen) + ASumAdjust);
    for (uint32_t k = 0; k < ACount; ++k) {
        const TZOR8SendRealData g = Group(AFirst + k);
        // Only the first kGroupLen bytes of each group are packed, at offset k * 55.
        std::memcpy(b.BufData + k * kGroupLen, &g, kGroupLen);
    }
    return d;
}

// A card reply with the groups AFirst.. of the file; ABadAt: the group whose length byte is wrong.
TSDFileRealDataResult CardReply(const QString& AName, uint32_t AFirst, uint32_t ACount,
                                int ABadAt = -1) {
    TSDFileRealDataResult r{};
    StringToMeterText(AName, r.FileName);
    // Card byte offset of group AFirst, the same formula the append's read requests are checked
    // against.
    r.BeginPointer = int32_t(520 + AFirst * kGroupLen);
    r.ReadBytes = ACount * kGroupLen;
    for (uint32_t k = 0; k < ACount; ++k) {
        TZOR8SendRealData g = Group(AFirst + k);
        // ABadAt counts within this reply, not in the file: CardReply(name, 0, 9, 2) spoils the
        // file's group 2.
        if (int(k) == ABadAt) g.GroupData.GroupDataLength = 50;
        std::memcpy(r.ReadData + k * kGroupLen, &g, kGroupLen);
    }
    return r;
}

// Fixture whose page meets a meter already acquiring, so the first check starts an append of the
// running recording.
class RunFrameAppend : public TRunFrameTest {
protected:
    // Order matters here: the meter is listed, the page initialised and given its control before
    // the first check, which is what asks the meter for the running recording's description. Mode
    // 2 is the append in progress (the tests see 1 once it ends). FSent is cleared last, so that
    // first description request is not among the frames the tests count.
    void SetUp() override {
        TRunFrameTest::SetUp();
        FPage = std::make_unique<TFrameZOR8Meter>();
        FPage->SetOnShowDebugMsg(Logger());
        TMeterControl mc = MakeMeter();
        mc.ZOR8MeterCurrentState.MeterRunState = METER_RUN_STATE_ACQUIRING;
        mc.ZOR8MeterCurrentState.MeterSubState = METER_SUB_STATE_NORMAL;
        FPage->pListen(ListMeter(mc));
        FPage->pInit();
        FPage->SetMeterControl(mc);
        FPage->pFirstCheck();
        MeterAnswersAppState(0);
        ASSERT_EQ(Frame().AcquisionHandleMode(), 2);
        FSent.clear();
    }
    TRecordingAppendChain& Append() { return *Session()->AppendChain(); }
    // The page is destroyed before the base fixture's teardown runs.
    void TearDown() override {
        FPage.reset();
        TRunFrameTest::TearDown();
    }
    TFrameZOR8RunData& Frame() { return *FPage->FrameZOR8RunData1; }
    // Looks a recording up in the page's CSV head map by name; null when the page never made a
    // file for it, which lets a test show a reply was ignored.
    const TZOR8CSVFileHead* File(const QString& AName) {
        auto* map = FPage->ZOR8CSVFileHeadList();
        auto it = map->find(AName);
        return it == map->end() ? nullptr : &it->second;
    }
    // Every card read the page sent, in send order, decoded from the frame payload; each payload
    // is expected to be exactly one request long.
    std::vector<TSDFileReadRequest> CardRequests() const {
        std::vector<TSDFileReadRequest> r;
        for (const TSentFrame& f : FSent)
            if (f.Cmd == SD_GET_FILE_DATA) {
                TSDFileReadRequest q;
                EXPECT_EQ(f.Payload.size(), int(sizeof q));
                std::memcpy(&q, f.Payload.constData(), sizeof q);
                r.push_back(q);
            }
        return r;
    }

    // Answers every card read from a card file of AStored groups, until the append stops asking.
    void AnswerCardReads(const QString& AName, uint32_t AStored);
    // The CSV files written under Data/, relative to it.
    QStringList DataFiles() const {
        // Walks Data/ and its subfolders for CSV files and gives paths relative to Data/, such as
        // Lab1/A0013.csv.
        QStringList out;
        QDirIterator it(DataPath(QStringLiteral("Data")), {QStringLiteral("*.csv")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(DataPath(QStringLiteral("Data"))).relativeFilePath(it.next());
        return out;
    }
    // Sample rows of a file under Data/ (its head is 14 lines).
    int RowLines(const QString& ARel) const {
        // Counts CRLF line ends and takes off the 14 head lines: a file with 40 line ends holds 26
        // rows. Returns -1 when the file cannot be opened.
        QFile f(DataPath(QStringLiteral("Data/") + ARel));
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return int(f.readAll().count("\r\n")) - 14;
    }
    QTreeWidgetItem* Entry(const QString& AName) const {
        // Null unless exactly one item of the data list matches the name, so a duplicated entry
        // fails the lookup too.
        const auto found = FPage->ListViewDataMap->findItems(AName, Qt::MatchExactly);
        return found.size() == 1 ? found[0] : nullptr;
    }

    // The page's session, which the dispatcher hands the meter's events to.
    TMeterSession& Meter() { return *FPage->FrameZOR8RunData1->Session(); }
    // Owned by the fixture and reset in TearDown.
    std::unique_ptr<TFrameZOR8Meter> FPage;
};

// With nothing stored or buffered the append sends no read at all; the entry exists at once and
// the live groups alone make the rows.
TEST_F(RunFrameAppend, ARecordingWithoutStoredDataIsFilledByTheLiveGroups) {
    Meter().pRecordPushed(Description(QStringLiteral("A0001"), 0, 0, 0));
    const TZOR8CSVFileHead* head = File(QStringLiteral("A0001"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->csvData->Count(), 0);
    EXPECT_EQ(head->FileCreateTypeID, 2);
    EXPECT_EQ(head->BeginTime, UnixTimeToDateTime(kT0));
    EXPECT_EQ(CountLines(QStringLiteral("描述信息完成,文件名称[A0001]总组数[0]")), 1);
    EXPECT_EQ(CountLines(QStringLiteral("仪表还没有开始存储数据")), 1);
    EXPECT_TRUE(FSent.empty());
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 1);

    // Three live groups 0..2 give three rows, and the end index follows the last one, 2.
    for (uint32_t i = 0; i < 3; ++i) Meter().pSampleArrived(Group(i));
    EXPECT_EQ(head->csvData->Count(), 3);
    EXPECT_EQ(head->RecordLength, 3);
    EXPECT_EQ(Copy(head->EndSampleIndex), 2u);
}

// Card groups 0..24, buffer groups 25..29, and live groups 30 and 31 that arrive in between must
// come out as 32 rows in index order.
TEST_F(RunFrameAppend, BufferAndCardGroupsAndLiveGroupsMakeTheWholeRecording) {
    const QString name = QStringLiteral("A0002");
    Meter().pRecordPushed(Description(name, 30, 5, 25));
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].Cmd, CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    EXPECT_EQ(FSent[0].AddID, ADDTO_TYPE_BUF_DATA);

    // The first frame after the description asks for the buffer; its reply is what sets off the
    // card reads.
    Meter().pRecordPushed(Buffered(25, 5));
    Meter().pSampleArrived(Group(30));  // a live group meanwhile
    // k = 512 div 55 = 9 groups a request.
    Meter().pRecordPushed(CardReply(name, 0, 9));
    Meter().pRecordPushed(CardReply(name, 9, 9));
    Meter().pSampleArrived(Group(31));
    // The last read covers only the 25 - 18 = 7 groups left on the card.
    Meter().pRecordPushed(CardReply(name, 18, 7));

    const auto requests = CardRequests();
    ASSERT_EQ(requests.size(), 3u);
    // Offsets 520, 520 + 9 * 55 and 520 + 18 * 55.
    const int32_t pointers[] = {520, 1015, 1510};
    const uint32_t bytes[] = {9 * 55, 9 * 55, 7 * 55};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(MeterTextToString(requests[k].FileName), name);
        EXPECT_EQ(Copy(requests[k].BeginPointer), pointers[k]) << k;
        EXPECT_EQ(Copy(requests[k].ReadBytes), bytes[k]) << k;
    }
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    // The progress counts the 30 described groups only; the two live groups are not in it.
    EXPECT_EQ(Append().AppendProgress().RecordCount, 30);
    EXPECT_EQ(CountLines(QStringLiteral("追加文件[A0002]采集数据信息提取结束.")), 1);
    const TZOR8CSVFileHead* head = File(name);
    ASSERT_TRUE(head);
    ASSERT_EQ(head->csvData->Count(), 32);
    uint32_t expected = 0;
    for (const TZOR8csvRunData& row : *head->csvData) {
        EXPECT_EQ(Copy(row.SampleIndex), expected);
        EXPECT_FLOAT_EQ(row.ZOR8RealData[0].Value, float(expected));
        ++expected;
    }

    // The recording then stops and is saved whole.
    gSystemRunData.IsAutoSave = true;
    Meter().pRecordingEnded(MakeStop(name));
    const QByteArray text = ReadAll(DataPath(QStringLiteral("Data/Lab1/A0002.csv")));
    // 14 head lines plus 32 rows.
    EXPECT_EQ(text.count("\r\n"), 14 + 32);
}

// Five groups of 55 bytes make 275, but the reply declares 274: not one group of it is merged.
// With nothing stored, no card read follows either.
TEST_F(RunFrameAppend, ABufferReplyWhoseLengthsDoNotAddUpIsRefusedWhole) {
    Meter().pRecordPushed(Description(QStringLiteral("A0003"), 5, 5, 0));
    Meter().pRecordPushed(Buffered(0, 5, -1));
    EXPECT_EQ(CountLines(QStringLiteral("追加操作无效的组数[5]总长度[274]实际长度[275].")), 1);
    EXPECT_EQ(File(QStringLiteral("A0003"))->csvData->Count(), 0);
    EXPECT_TRUE(CardRequests().empty());
}

// A card reply naming another file ends the append: the two buffered rows stay, mode returns to 1,
// and no further read is sent.
TEST_F(RunFrameAppend, ACardReplyForAnotherFileEndsTheAppend) {
    Meter().pRecordPushed(Description(QStringLiteral("A0004"), 12, 2, 10));
    Meter().pRecordPushed(Buffered(10, 2));
    ASSERT_EQ(CardRequests().size(), 1u);
    Meter().pRecordPushed(CardReply(QStringLiteral("OTHER"), 0, 9));
    EXPECT_EQ(CountLines(QStringLiteral("读取的数据文件名称[OTHER]与当前名称[A0004]不一致.")), 1);
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_EQ(File(QStringLiteral("A0004"))->csvData->Count(), 2);
    EXPECT_EQ(CardRequests().size(), 1u);
}

// The card reply's third group declares 50 bytes instead of 55: its first two groups are merged
// and nothing after them, and the append ends without another read.
TEST_F(RunFrameAppend, AGroupOfAnotherLengthStopsTheMergeThere) {
    const QString name = QStringLiteral("A0005");
    Meter().pRecordPushed(Description(name, 12, 2, 10));
    Meter().pRecordPushed(Buffered(10, 2));
    Meter().pRecordPushed(CardReply(name, 0, 9, 2));
    EXPECT_EQ(CountLines(QStringLiteral("检查文件实时数据异常,请求包长度[55]实际包长度[50].")), 1);
    EXPECT_EQ(File(name)->csvData->Count(), 4);  // 2 buffered + the first 2 of the card
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_EQ(CardRequests().size(), 1u);
}

TEST_F(RunFrameAppend, RepliesOutsideTheAppendAreIgnored) {
    // The append waits for the buffered groups.
    Meter().pRecordPushed(Description(QStringLiteral("A0006"), 12, 2, 10));
    TAddToMeterReturnData bad{};
    // A reply type the append does not accept is logged with its id.
    bad.AddToDataType = 2;
    Meter().pRecordPushed(bad);
    EXPECT_EQ(CountLines(QStringLiteral("追加操作无效的标识[2].")), 1);
    // Once the recording has stopped the append is over, so the description of another recording
    // and a card reply that come now are both logged as outside the append, and no file is made
    // for A0007.
    Meter().pRecordingEnded(MakeStop(QStringLiteral("A0006")));
    Meter().pRecordPushed(Description(QStringLiteral("A0007"), 0, 0, 0));
    Meter().pRecordPushed(CardReply(QStringLiteral("A0006"), 0, 1));
    EXPECT_EQ(CountLines(QStringLiteral("不在追加操作模式下,追加数据不予理会.")), 1);
    EXPECT_EQ(CountLines(QStringLiteral("不在追加操作模式下,读取的文件数据不予理会.")), 1);
    EXPECT_FALSE(File(QStringLiteral("A0007")));
    // The replies of a download window of this meter are that window's, not the append's: the
    // page says nothing about them.
    {
        TReplyChannel channel;
        TMeterDialog window(nullptr, MakeMeter(), &channel);
        // Fifty card replies at 9-group strides while the window lives; the count checked after
        // the block stays at the one line logged above.
        for (uint32_t k = 0; k < 50; ++k)
            Meter().pRecordPushed(CardReply(QStringLiteral("F1"), k * 9, 9));
    }
    EXPECT_EQ(CountLines(QStringLiteral("不在追加操作模式下,读取的文件数据不予理会.")), 1);
}

// A card reply as the meter gives it for a request of AWanted bytes from group AFirst: the bytes
// of the file from there on, partial group included, as far as the file goes.
TSDFileRealDataResult CardBytes(const QString& AName, uint32_t AFirst, uint32_t AWanted,
                                uint32_t AStored) {
    // Unlike CardReply this can give a partial last group, like a real file that ends mid-request.
    TSDFileRealDataResult r{};
    StringToMeterText(AName, r.FileName);
    r.BeginPointer = int32_t(520 + AFirst * kGroupLen);
    // AStored must not be below AFirst or the unsigned subtraction wraps; AnswerCardReads passes
    // at least the first group, which makes the reply empty.
    const uint32_t available = (AStored - AFirst) * kGroupLen;
    r.ReadBytes = std::min(AWanted, available);
    for (uint32_t k = 0; k * kGroupLen < r.ReadBytes; ++k) {
        const TZOR8SendRealData g = Group(AFirst + k);
        const uint32_t at = k * kGroupLen;
        // The last group may be cut short: a 512-byte read from group 0 gives nine whole groups
        // (495 bytes) and 17 bytes of the tenth.
        std::memcpy(r.ReadData + at, &g, std::min<uint32_t>(kGroupLen, r.ReadBytes - at));
    }
    return r;
}

// With no buffered groups there is no buffer request; the card is read from its first group
// straight after the description.
TEST_F(RunFrameAppend, NothingBufferedTheCardIsReadFromItsFirstGroup) {
    const QString name = QStringLiteral("A0008");
    Meter().pRecordPushed(Description(name, 20, 0, 20));
    // The group length is not known yet: the first read asks for 512 bytes at the first group.
    auto requests = CardRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(Copy(requests[0].BeginPointer), 520);
    EXPECT_EQ(Copy(requests[0].ReadBytes), 512u);
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR8_ADDTO_REAL_DATA), 0);

    // From those 512 bytes nine whole groups are taken; the partial tenth is read again from group
    // 9, as the next request shows.
    Meter().pRecordPushed(CardBytes(name, 0, 512, 20));
    Meter().pSampleArrived(Group(20));  // a live group meanwhile
    Meter().pRecordPushed(CardBytes(name, 9, 9 * kGroupLen, 20));
    Meter().pRecordPushed(CardBytes(name, 18, 2 * kGroupLen, 20));
    requests = CardRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Copy(requests[1].BeginPointer), 520 + 9 * 55);
    EXPECT_EQ(Copy(requests[1].ReadBytes), 9u * 55);
    EXPECT_EQ(Copy(requests[2].BeginPointer), 520 + 18 * 55);
    // Only 20 - 18 = 2 groups remain for the third read.
    EXPECT_EQ(Copy(requests[2].ReadBytes), 2u * 55);
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_FALSE(Append().IsReadPending());
    EXPECT_EQ(Append().AppendProgress().RecordCount, 20);
    Meter().pSampleArrived(Group(21));

    gSystemRunData.IsAutoSave = true;
    Meter().pRecordingEnded(MakeStop(name));
    const TZOR8CSVFileHead* head = File(name);
    ASSERT_TRUE(head);
    // 20 card groups plus live groups 20 and 21.
    ASSERT_EQ(head->csvData->Count(), 22);
    uint32_t expected = 0;
    for (const TZOR8csvRunData& row : *head->csvData) EXPECT_EQ(Copy(row.SampleIndex), expected++);
    EXPECT_EQ(ReadAll(DataPath(QStringLiteral("Data/Lab1/A0008.csv"))).count("\r\n"), 14 + 22);
}

TEST_F(RunFrameAppend, AFirstCardReplyOfNoGroupLengthEndsTheAppend) {
    const QString name = QStringLiteral("A0009");
    Meter().pRecordPushed(Description(name, 5, 0, 5));
    TSDFileRealDataResult bad = CardBytes(name, 0, 512, 5);
    // The append takes the group length from this byte of the first card reply, as the logged
    // value 3 shows; a length that small ends the append with no card rows merged, while live
    // groups still go to the file.
    bad.ReadData[1] = 3;  // no group is that short
    Meter().pRecordPushed(bad);
    EXPECT_EQ(CountLines(QStringLiteral("文件已存数据的组长度[3]无效.")), 1);
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_EQ(File(name)->csvData->Count(), 0);
    Meter().pSampleArrived(Group(5));
    EXPECT_EQ(File(name)->csvData->Count(), 1);
}

// Answers the newest card read for as long as one is pending, at most 100 times so a loop that
// never ends still stops. The first group comes back from the offset: (1015 - 520) / 55 = 9.
// Passing max(AStored, first) keeps a read that starts past the card's end from wrapping and gives
// it an empty reply.
void RunFrameAppend::AnswerCardReads(const QString& AName, uint32_t AStored) {
    for (size_t answered = 0; Append().IsReadPending() && answered < 100; ++answered) {
        const auto requests = CardRequests();
        ASSERT_FALSE(requests.empty());
        const auto& q = requests.back();
        const uint32_t first = uint32_t(q.BeginPointer - 520) / kGroupLen;
        Meter().pRecordPushed(CardBytes(AName, first, q.ReadBytes, std::max(AStored, first)));
    }
}

// A live group that arrives before the buffer reply does not count as stored: the third read still
// asks for 7 groups from 18, and the recording is not marked incomplete.
TEST_F(RunFrameAppend, TheGroupsToReadAreFixedWhenTheRecordingIsDescribed) {
    const QString name = QStringLiteral("A0013");
    Meter().pRecordPushed(Description(name, 30, 5, 25));
    // A live group before the buffer reply: the card still holds 25 groups, not one more.
    Meter().pSampleArrived(Group(30));
    Meter().pRecordPushed(Buffered(25, 5));
    AnswerCardReads(name, 25);
    const auto requests = CardRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Copy(requests[2].BeginPointer), 520 + 18 * 55);
    EXPECT_EQ(Copy(requests[2].ReadBytes), 7u * 55);
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_FALSE(Frame().fIsIncompleteFile(name));
    Meter().pSampleArrived(Group(31));
    ASSERT_EQ(File(name)->csvData->Count(), 32);

    gSystemRunData.IsAutoSave = true;
    Meter().pRecordingEnded(MakeStop(name));
    EXPECT_EQ(DataFiles(), QStringList{QStringLiteral("Lab1/A0013.csv")});
    EXPECT_EQ(ReadAll(DataPath(QStringLiteral("Data/Lab1/A0013.csv"))).count("\r\n"), 14 + 32);
}

// The buffer reply starts at 27, not at the 25 described, so groups 25 and 26 are now on the card:
// the third read covers 18..26, nine groups. Live groups 30 and 31 are also in the buffer reply,
// yet the file holds 32 rows with no index twice.
TEST_F(RunFrameAppend, GroupsTheBufferLetGoSinceTheDescriptionAreReadFromTheCard) {
    const QString name = QStringLiteral("A0014");
    Meter().pRecordPushed(Description(name, 30, 5, 25));
    Meter().pSampleArrived(Group(30));
    Meter().pSampleArrived(Group(31));
    // The buffer moved on by two groups meanwhile: 25 and 26 went to the card.
    Meter().pRecordPushed(Buffered(27, 5));
    AnswerCardReads(name, 27);
    const auto requests = CardRequests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Copy(requests[2].ReadBytes), 9u * 55);
    EXPECT_FALSE(Frame().fIsIncompleteFile(name));
    const TZOR8CSVFileHead* head = File(name);
    ASSERT_EQ(head->csvData->Count(), 32);
    uint32_t expected = 0;
    for (const TZOR8csvRunData& row : *head->csvData) EXPECT_EQ(row.SampleIndex, expected++);
}

TEST_F(RunFrameAppend, AShortCardReplyGivesItsWholeGroupsAndACardThatEndsEarlyLeavesItIncomplete) {
    const QString name = QStringLiteral("A0015");
    Meter().pRecordPushed(Description(name, 30, 5, 25));
    Meter().pRecordPushed(Buffered(25, 5));
    Meter().pRecordPushed(CardBytes(name, 0, 9 * 55, 25));
    Meter().pRecordPushed(CardBytes(name, 9, 9 * 55, 25));
    // Seven groups asked for; two whole ones and a piece of the third come.
    TSDFileRealDataResult r = CardBytes(name, 18, 7 * 55, 25);
    // Two whole groups and 30 bytes of a third: groups 18 and 19 are merged and the piece is
    // dropped, so the next read asks for the five groups 20..24.
    r.ReadBytes = 2 * 55 + 30;
    Meter().pRecordPushed(r);
    EXPECT_EQ(File(name)->csvData->Count(), 5 + 20);
    auto requests = CardRequests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(Copy(requests[3].BeginPointer), 520 + 20 * 55);
    EXPECT_EQ(Copy(requests[3].ReadBytes), 5u * 55);
    // The card has nothing more.
    Meter().pRecordPushed(CardBytes(name, 20, 5 * 55, 20));
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_EQ(CardRequests().size(), 4u);
    ASSERT_TRUE(Frame().fIsIncompleteFile(name));
    QTreeWidgetItem* item = Entry(name);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->foreground(0).color(), QColor(0xB0, 0, 0));
    EXPECT_TRUE(item->toolTip(0).contains(QStringLiteral("only 25 of 30 groups")));

    // Stopped with automatic saving on: the samples it holds are kept, under the marked name
    // only, with every row it holds.
    gSystemRunData.IsAutoSave = true;
    // Group 30 comes live, so the saved file holds the 25 merged groups plus one: 26 rows.
    Meter().pSampleArrived(Group(30));
    Meter().pRecordingEnded(MakeStop(name));
    const QStringList files = DataFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].endsWith(QLatin1Char('/') + name + QStringLiteral("_incomplete.csv")))
        << files[0].toStdString();
    EXPECT_EQ(RowLines(files[0]), 26);
    // Saving the unsaved files afterwards writes nothing new; the incomplete one was already
    // written at its stop.
    EXPECT_TRUE(Frame().fSaveUnsavedFiles().isEmpty());
    EXPECT_EQ(DataFiles(), files);
}

TEST_F(RunFrameAppend, ARecordingStoppedWhileTheCardIsReadIsIncompleteUntilDownloadedWhole) {
    const QString name = QStringLiteral("A0016");
    // Stopped after the buffer and one card read: 2 + 9 = 11 of the 40 groups.
    Meter().pRecordPushed(Description(name, 40, 2, 38));
    Meter().pRecordPushed(Buffered(38, 2));
    Meter().pRecordPushed(CardReply(name, 0, 9));
    gSystemRunData.IsAutoSave = true;
    Meter().pRecordingEnded(MakeStop(name));
    EXPECT_TRUE(Frame().fIsIncompleteFile(name));
    EXPECT_TRUE(Entry(name)->toolTip(0).contains(QStringLiteral("only 11 of 40 groups")));
    const QStringList cut = DataFiles();
    ASSERT_EQ(cut.size(), 1) << cut.join(' ').toStdString();
    EXPECT_TRUE(cut[0].endsWith(name + QStringLiteral("_incomplete.csv")));
    EXPECT_EQ(RowLines(cut[0]), 11);
    // A late card reply changes nothing now.
    Meter().pRecordPushed(CardReply(name, 9, 9));
    EXPECT_EQ(File(name)->csvData->Count(), 11);

    // The stopped recording's card file, downloaded whole, takes the entry's place.
    TSDDownloadChain::TTarget target = Frame().fDownloadTarget();
    ASSERT_FALSE(target.HasFile(name));
    TZOR8CSVFileHead head = *File(name);
    // The head goes in without the page's rows; the 40 rows come through AddRows.
    head.csvData.reset();
    target.AddFile(name, head);
    std::vector<TZOR8csvRunData> rows(40);
    for (uint32_t k = 0; k < 40; ++k) rows[k].SampleIndex = k;
    target.AddRows(name, std::move(rows));
    target.FileEnded(name, TSDFileEnd::Whole, 40, 40);
    EXPECT_FALSE(Frame().fIsIncompleteFile(name));
    EXPECT_EQ(FPage->ListViewDataMap->topLevelItemCount(), 1);
    // The whole file beside the part kept at the stop.
    QStringList whole = DataFiles();
    whole.removeAll(cut[0]);
    // The whole file is written directly under Data/, beside the incomplete part kept under Lab1
    // at the stop, and the list keeps a single entry.
    EXPECT_EQ(whole, QStringList{name + QStringLiteral(".csv")});
    EXPECT_EQ(
        ReadAll(DataPath(QStringLiteral("Data/") + name + QStringLiteral(".csv"))).count("\r\n"),
        14 + 40);
}

// Each read of the append that goes unanswered is sent again, then given up; the live
// recording goes on.
enum class TUnanswered { Description, Buffer, Card };

class AppendReadUnanswered : public RunFrameAppend,
                             public ::testing::WithParamInterface<TUnanswered> {
protected:
    // Brings the append to the read under test; the name of the file the live groups go to.
    QString Reach(TUnanswered ARead) {
        // No reply is pushed, so the description stays unanswered; the returned name is the one
        // the page files live groups under in that case.
        if (ARead == TUnanswered::Description) return QStringLiteral("21030405060700");
        // Described with 10 stored and 2 buffered groups, the append waits for the buffer; for the
        // card case the buffer reply is given too, so the append waits for a card read.
        Meter().pRecordPushed(Description(QStringLiteral("A0010"), 12, 2, 10));
        if (ARead == TUnanswered::Card) Meter().pRecordPushed(Buffered(10, 2));
        return QStringLiteral("A0010");
    }
};

// Each elapse of the timer resends the same frame, with the same type and payload, while the
// append mode stays at 2; one elapse after the last resend gives the read up. An unanswered
// description starts a new append, which asks again at once, up to MAX_UNDESCRIBED_APPENDS times.
TEST_P(AppendReadUnanswered, IsSentAgainThenGivenUpAndTheLiveRecordingGoesOn) {
    const QString name = Reach(GetParam());
    ASSERT_TRUE(Append().IsReadPending());
    // The description was asked for by the first check (before the fixture cleared the frames).
    TSentFrame asked;
    asked.Cmd = CMD_CHAR_ZOR8_ADDTO_REAL_DATA;
    asked.AddID = ADDTO_TYPE_SD_FILE_INFO;
    if (GetParam() != TUnanswered::Description) {
        ASSERT_FALSE(FSent.empty());
        asked = FSent.back();
    }
    // A description that never comes is asked for again by a new append, a few times.
    const int appends =
        GetParam() == TUnanswered::Description ? TMeterSession::MAX_UNDESCRIBED_APPENDS : 1;
    for (int append = 1; append <= appends; ++append) {
        FSent.clear();
        for (int resend = 1; resend <= TRecordingAppendChain::READ_MAX_RESENDS; ++resend) {
            Append().ElapseTimer();
            ASSERT_EQ(FSent.size(), size_t(resend));
            EXPECT_EQ(FSent.back().Cmd, asked.Cmd);
            EXPECT_EQ(FSent.back().AddID, asked.AddID);
            EXPECT_EQ(FSent.back().Payload, asked.Payload);
            EXPECT_EQ(Frame().AcquisionHandleMode(), 2);
        }
        EXPECT_EQ(CountLines(QStringLiteral("没有回应,第[")),
                  append * TRecordingAppendChain::READ_MAX_RESENDS);
        Append().ElapseTimer();
        EXPECT_EQ(CountLines(QStringLiteral("]次后仍没有回应,追加操作结束,实时采集继续.")), append);
        // The next append asks at once.
        EXPECT_EQ(FSent.size(),
                  size_t(TRecordingAppendChain::READ_MAX_RESENDS) + (append < appends ? 1 : 0));
        // The new append's immediate request is dropped here before the next round counts its own
        // resends.
        if (append < appends) FSent.pop_back();
    }
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    EXPECT_FALSE(Append().IsReadPending());

    // Rows already in the file when the append gave up; -1 when there is no file, which fails the
    // assertion.
    const int before = File(name) ? File(name)->csvData->Count() : -1;
    ASSERT_GE(before, 0) << name.toStdString();
    // The live samples after the last one described.
    Meter().pSampleArrived(Group(12));
    Meter().pSampleArrived(Group(13));
    EXPECT_EQ(File(name)->csvData->Count(), before + 2);
    EXPECT_EQ(CountLines(QStringLiteral("没有找到数据!")), 0);
    // The answer coming after all changes nothing.
    Meter().pRecordPushed(Description(QStringLiteral("A0010"), 12, 2, 10));
    EXPECT_EQ(File(name)->csvData->Count(), before + 2);
    // The recording lacks what was not read: its stop writes it under the marked name only.
    EXPECT_TRUE(Frame().fIsIncompleteFile(name));
    gSystemRunData.IsAutoSave = true;
    Meter().pRecordingEnded(MakeStop(name));
    const QStringList files = DataFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].endsWith(name + QStringLiteral("_incomplete.csv")));
    // The incomplete file holds exactly the rows in memory: those before plus the two live groups.
    EXPECT_EQ(RowLines(files[0]), before + 2);
}

// Runs the test once for each of the three reads.
INSTANTIATE_TEST_SUITE_P(Reads, AppendReadUnanswered,
                         ::testing::Values(TUnanswered::Description, TUnanswered::Buffer,
                                           TUnanswered::Card));

TEST_F(RunFrameAppend, AnAnswerToAReadSentAgainIsMergedOnce) {
    const QString name = QStringLiteral("A0011");
    // The description comes late: it was asked for twice and arrives twice.
    Append().ElapseTimer();
    Meter().pRecordPushed(Description(name, 12, 2, 10));
    Meter().pRecordPushed(Buffered(10, 2));
    Meter().pRecordPushed(Description(name, 12, 2, 10));
    EXPECT_EQ(CountLines(QStringLiteral("追加操作收到的回复不是正在等待的回复,不予理会.")), 1);
    EXPECT_EQ(File(name)->csvData->Count(), 2);
    // The card read is answered late too, after its resend: the second copy is not merged.
    Append().ElapseTimer();
    Meter().pRecordPushed(CardReply(name, 0, 9));
    Meter().pRecordPushed(CardReply(name, 0, 9));
    EXPECT_EQ(CountLines(QStringLiteral("追加操作收到的回复不是正在等待的回复,不予理会.")), 2);
    EXPECT_EQ(File(name)->csvData->Count(), 11);
    EXPECT_EQ(Append().AppendProgress().RecordCount, 11);
}

TEST_F(RunFrameAppend, TheTimerOfAnUnansweredReadRunsByItself) {
    // A 1 ms timeout lets the real timer fire without ElapseTimer; the event loop runs in 20 ms
    // waits, bounded at 10 s, until the append gives up.
    Append().FTimeoutMs = 1;
    Meter().pRecordPushed(Description(QStringLiteral("A0012"), 12, 2, 10));
    QElapsedTimer bound;
    bound.start();
    while (Frame().AcquisionHandleMode() == 2 && bound.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(Frame().AcquisionHandleMode(), 1);
    // The buffer request sent after the description plus each of its resends.
    EXPECT_EQ(CountSent(CMD_CHAR_ZOR8_ADDTO_REAL_DATA),
              1 + TRecordingAppendChain::READ_MAX_RESENDS);
}

}  // namespace
