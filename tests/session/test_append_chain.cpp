// The append of a running recording driven by replies, time-outs and late answers: what it
// delivers to the recording's file (which groups, in which order), how it ends, and what it asked
// the meter for.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>
#include <functional>
#include <vector>

#include "packed_testutil.h"
#include "uMeterText.h"
#include "uProtocolDef.h"
#include "uRecordingAppendChain.h"

namespace {

constexpr uint8_t kLen = 20;  // a group of the time head and two items

// Builds the group whose sample index is AIndex, with a time stamp and a first item value that
// follow that index. Any row the chain delivers can then be traced to the group it came from. Only
// kLen bytes of it are ever copied into a reply.
TZOR8SendRealData Group(uint32_t AIndex) {
    TZOR8SendRealData d{};
    d.GroupData.GroupTypeCode = 1;
    d.GroupData.GroupDataLength = kLen;
    d.GroupData.TimeStamp = 1600000000 + int32_t(AIndex);
    d.GroupData.SampleIndex = AIndex;
    d.GroupData.AcquiredData[0].ChannelCode = 1;
    d.GroupData.AcquiredData[0].Value = float(AIndex);
    return d;
}

// A file-description reply: ASum groups recorded, ABuffered of them in the meter's buffer and
// AStored on the card. The buffer is said to begin at sample index AStored. For example,
// Description(kName, 60, 5, 55) describes groups 55..59 as buffered and 0..54 as stored.
// EndSampleIndex stays zero unless a case sets it.
TAddToMeterReturnData Description(const QString& AName, uint32_t ASum, uint32_t ABuffered,
                                  uint32_t AStored) {
    TAddToMeterReturnData d{};
    d.AddToDataType = ADDTO_TYPE_SD_FILE_INFO;
    StringToMeterText(AName, d.AddToSDFileInfo.FileName);
    d.AddToSDFileInfo.SumGroupNumber = ASum;
    d.AddToSDFileInfo.BuffGroupNumber = ABuffered;
    d.AddToSDFileInfo.BufBeginSampleIndex = AStored;
    d.AddToSDFileInfo.FileGroupNumber = AStored;
    return d;
}

// A buffer reply holding ACount consecutive groups from AFirst. Its declared total is ACount *
// kLen + ASumAdjust, so Buffered(10, 2, -1) claims 39 bytes for 40 actual ones. Callers keep
// ACount * kLen within BufData.
TAddToMeterReturnData Buffered(uint32_t AFirst, uint32_t ACount, int ASumAdjust = 0) {
    TAddToMeterReturnData d{};
    d.AddToDataType = ADDTO_TYPE_BUF_DATA;
    d.AddToBufData.BuffGroupNumber = uint16_t(ACount);
    d.AddToBufData.GroupDataLength = kLen;
    d.AddToBufData.SumDataLength = uint16_t(int(ACount * kLen) + ASumAdjust);
    // Group k goes at offset k * kLen, so the groups sit back to back with no gap.
    for (uint32_t k = 0; k < ACount; ++k) {
        const TZOR8SendRealData g = Group(AFirst + k);
        std::memcpy(d.AddToBufData.BufData + k * kLen, &g, kLen);
    }
    return d;
}

// The card's bytes from group AFirst on, as far as AStored groups go, at most AWanted bytes.
TSDFileRealDataResult Card(const QString& AName, uint32_t AFirst, uint32_t AWanted,
                           uint32_t AStored) {
    TSDFileRealDataResult r{};
    StringToMeterText(AName, r.FileName);
    // AnswerCard turns this pointer back into a group number as (Begin - 520) / kLen, so Card and
    // AnswerCard must use the same base and stride.
    r.BeginPointer = int32_t(520 + AFirst * kLen);
    // Only bytes of groups the card really holds are offered, capped at what was asked. With
    // AFirst 50, AStored 55 and AWanted 512, this gives min(512, 100) = 100 bytes. With AFirst at
    // or past AStored, it gives 0.
    r.ReadBytes = std::min(AWanted, AStored > AFirst ? (AStored - AFirst) * kLen : 0u);
    for (uint32_t k = 0; k * kLen < r.ReadBytes; ++k) {
        const TZOR8SendRealData g = Group(AFirst + k);
        std::memcpy(r.ReadData + k * kLen, &g, kLen);
    }
    return r;
}

// One request as the send function saw it. Begin and Bytes stay 0 for any request whose payload is
// not 23 bytes long.
struct TSent {
    uint8_t Cmd;
    uint8_t AddID;
    int32_t Begin;
    uint32_t Bytes;
};

class AppendChain : public ::testing::Test {
public:
    void SetUp() override {
        FChain.SetCommID(QStringLiteral("COM7"));
        // Every send is recorded and reported as sent. A 23-byte payload is taken as a card read:
        // its begin pointer is copied from bytes 15..18 and its byte count from bytes 19..22, in
        // host byte order.
        FChain.SetSendFunc([this](const QString&, const TChainRequest& ARequest) {
            TSent s{ARequest.CmdChar, ARequest.AddDataID, 0, 0};
            if (ARequest.Payload.size() == 23) {
                std::memcpy(&s.Begin, ARequest.Payload.constData() + 15, 4);
                std::memcpy(&s.Bytes, ARequest.Payload.constData() + 19, 4);
            }
            FSent.push_back(s);
            return true;
        });
        // Collects the described file's name. The parameterised test expects exactly one unless
        // the outcome is NotDescribed.
        FChain.FTarget.Described = [this](const TAddToSDFileInfo& AInfo) {
            FDescribed << MeterTextToString(AInfo.FileName);
        };
        // Collects each delivered group's sample index, in delivery order, and accepts every
        // group.
        FChain.FTarget.Group = [this](const TZOR8SendRealData& AGroup) {
            FRows.push_back(Copy(AGroup.GroupData.SampleIndex));
            return true;
        };
        // Keeps every text the chain writes, so that Lines() can count them.
        QObject::connect(&FChain, &TRequestChain::Line,
                         [this](uint32_t, const QString& AText) { FLines << AText; });
    }
    // The card read in flight answered from a card of AStored groups.
    bool AnswerCard(const QString& AName, uint32_t AStored) {
        // Precondition: at least one request was sent. The request answered is the last one sent,
        // so after a resend it is the resent copy.
        const TSent& q = FSent.back();
        EXPECT_EQ(q.Cmd, SD_GET_FILE_DATA);
        // The first group is derived from the request: a Begin of 1020 gives (1020 - 520) / 20 =
        // 25. The card then answers with at most q.Bytes bytes from its AStored groups.
        return FChain.TakeCardReply(Card(AName, uint32_t(q.Begin - 520) / kLen, q.Bytes, AStored));
    }
    // Lets the read in flight go unanswered until the chain gives it up.
    void Silence() {
        // Ticks the timer at most READ_MAX_RESENDS + 1 times. The first READ_MAX_RESENDS ticks
        // each resend the read, and the next one gives it up. The loop stops early once the chain
        // has ended.
        for (int k = 0; k <= TRecordingAppendChain::READ_MAX_RESENDS && FChain.IsRunning(); ++k)
            FChain.ElapseTimer();
    }
    // Counts the written lines that contain APart.
    int Lines(const QString& APart) const { return int(FLines.filter(APart).size()); }

    TRecordingAppendChain FChain;
    std::vector<TSent> FSent;
    QStringList FDescribed;
    std::vector<uint32_t> FRows;
    QStringList FLines;
};

std::vector<uint32_t> Range(uint32_t AFirst, uint32_t ACount) {
    std::vector<uint32_t> r(ACount);
    for (uint32_t k = 0; k < ACount; ++k) r[k] = AFirst + k;
    return r;
}

// Appends B to A. Join(Range(55, 5), Range(0, 55)) gives 55..59 followed by 0..54, which is the
// buffered groups first and the card's after them.
std::vector<uint32_t> Join(std::vector<uint32_t> A, const std::vector<uint32_t>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

using TOutcome = TRecordingAppendChain::TOutcome;

// One scripted exchange: how the meter answers and what the chain must show at its end.
struct TCase {
    const char* Name;
    std::function<void(AppendChain&)> Drive;
    TOutcome Outcome;
    std::vector<uint32_t> Rows;  // sample indexes delivered, in order
    int32_t Count;               // groups obtained, as the progress says
    int32_t Sum;                 // groups of the recording, as the progress says
    const char* EndText;         // part of the closing line
};

const QString kName = QStringLiteral("A0001");

// k = 512 div 20 = 25 groups a card read.
const TCase kCases[] = {
    {"BufferThenCardInWholeReads",
     [](AppendChain& t) {
         // Of 60 groups, 5 are buffered from 55 and 55 are on the card. The buffer is delivered
         // first, then three card reads of 25, 25 and 5 groups.
         t.FChain.TakeReply(Description(kName, 60, 5, 55));
         t.FChain.TakeReply(Buffered(55, 5));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 55);
     },
     TOutcome::Whole, Join(Range(55, 5), Range(0, 55)), 60, 60, "采集数据信息提取结束"},
    {"NothingBufferedTheFirstCardReadTellsTheGroupLength",
     [](AppendChain& t) {
         // With nothing buffered, the request after the description is already a card read, so
         // AnswerCard can answer it straight away.
         t.FChain.TakeReply(Description(kName, 30, 0, 30));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 30);
     },
     TOutcome::Whole, Range(0, 30), 30, 30, "采集数据信息提取结束"},
    {"TheBufferMovedOnItsLostGroupsComeFromTheCard",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 30, 5, 25));
         // The buffer now starts at 27 instead of 25, and the card holds 27 groups. The chain
         // counts 5 + 27 = 32 groups, more than the 30 described.
         t.FChain.TakeReply(Buffered(27, 5));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 27);
     },
     TOutcome::Whole, Join(Range(27, 5), Range(0, 27)), 32, 32, "采集数据信息提取结束"},
    {"NothingRecordedYetTheLiveGroupsMakeTheWholeFile",
     [](AppendChain& t) { t.FChain.TakeReply(Description(kName, 0, 0, 0)); },
     TOutcome::Whole,
     {},
     0,
     0,
     "仪表还没有开始存储数据,按正常数据处理执行"},
    // Counts that do not add up: the card is read as far as the total says.
    {"MoreRecordedThanTheCardAndBufferCountAreReadFromTheCard",
     [](AppendChain& t) {
         // The card is said to hold 29 groups, but the total of 30 with nothing buffered has it
         // read as far as 30. The card does hold 30, so every group arrives.
         t.FChain.TakeReply(Description(kName, 30, 0, 29));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 30);
     },
     TOutcome::Whole, Range(0, 30), 30, 30, "采集数据信息提取结束"},
    {"MoreRecordedThanTheCardHoldsLeavesItIncomplete",
     [](AppendChain& t) {
         // Same description, but the card holds only 29 groups, so group 29 never arrives.
         t.FChain.TakeReply(Description(kName, 30, 0, 29));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 29);
     },
     TOutcome::Incomplete, Range(0, 29), 29, 30, "采集数据信息提取结束"},
    {"GroupsRecordedThatNeitherBufferNorCardOffersAreMissing",
     [](AppendChain& t) { t.FChain.TakeReply(Description(kName, 7, 0, 0)); },
     TOutcome::Incomplete,
     {},
     0,
     7,
     "无法读取已记录的[7]组"},
    {"DescriptionLost",
     [](AppendChain& t) { t.Silence(); },
     TOutcome::NotDescribed,
     {},
     0,
     0,
     "重发[3]次后仍没有回应,追加操作结束,实时采集继续."},
    {"BufferLost",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 12, 2, 10));
         // The buffer read is never answered. Nothing is delivered, and the progress keeps the
         // described sum of 12.
         t.Silence();
     },
     TOutcome::Incomplete,
     {},
     0,
     12,
     "读取追加文件缓存数据重发[3]次后仍没有回应"},
    {"CardReadLostAfterItsFirstReply",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 40, 2, 38));
         t.FChain.TakeReply(Buffered(38, 2));
         // The first card read returns groups 0..24. The second read is then lost, leaving 2 + 25
         // = 27 groups of 40.
         t.AnswerCard(kName, 38);
         t.Silence();
     },
     TOutcome::Incomplete, Join(Range(38, 2), Range(0, 25)), 27, 40, "重发[3]次后仍没有回应"},
    {"BufferLengthsThatDoNotAddUpAreRefused",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 12, 2, 10));
         // A declared total one short of the 2 * 20 bytes sent makes the chain refuse the whole
         // buffer.
         t.FChain.TakeReply(Buffered(10, 2, -1));
     },
     TOutcome::Incomplete,
     {},
     0,
     12,
     "追加操作无效的组数[2]总长度[39]实际长度[40]."},
    // What the meter buffered comes whole and in order, up to the last group described, or
    // none of it is taken.
    {"ABufferGroupOfAnotherLengthIsRefused",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 12, 2, 10));
         TAddToMeterReturnData b = Buffered(10, 2);
         // Overwrites one byte of the second group with 15. The expected line reports that group's
         // length as 15, so the chain reads a group's length from this byte.
         b.AddToBufData.BufData[kLen + 1] = kLen - 5;
         t.FChain.TakeReply(b);
     },
     TOutcome::Incomplete,
     {},
     0,
     12,
     "第[2]组长度[15]与每组长度[20]不一致"},
    {"ABufferWhoseIndexesDoNotFollowIsRefused",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 13, 3, 10));
         TAddToMeterReturnData b = Buffered(10, 3);
         const uint32_t damaged = 14;
         // Writes 14 at offset 6 of the second group, so the indexes run 10, 14, 12. The expected
         // line names 14 as the break.
         std::memcpy(b.AddToBufData.BufData + kLen + 6, &damaged, 4);
         t.FChain.TakeReply(b);
     },
     TOutcome::Incomplete,
     {},
     0,
     13,
     "第[2]组采样序号[14]不连续"},
    {"ABufferShortOfTheLastGroupDescribedIsRefused",
     [](AppendChain& t) {
         TAddToMeterReturnData d = Description(kName, 12, 2, 10);
         // The description says the recording ends at index 11, but the buffer sent next holds
         // only group 10.
         d.AddToSDFileInfo.EndSampleIndex = 11;
         t.FChain.TakeReply(d);
         t.FChain.TakeReply(Buffered(10, 1));
     },
     TOutcome::Incomplete,
     {},
     0,
     12,
     "最后采样序号[10]小于描述信息的结束采样序号[11]"},
    // A buffer that holds none of the groups described let them go to the card: all of them are
    // read from there.
    {"AnEmptyBufferLeavesTheGroupsDescribedToTheCard",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 12, 2, 10));
         // The buffer holds none of the 2 groups described, so all 12 groups must come from the
         // card.
         t.FChain.TakeReply(Buffered(10, 0));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 12);
     },
     TOutcome::Whole, Range(0, 12), 12, 12, "采集数据信息提取结束"},
    {"AnEmptyBufferWhoseGroupsTheCardLacksLeavesItIncomplete",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 12, 2, 10));
         // The card has only 10 groups, so groups 10 and 11 are lost.
         t.FChain.TakeReply(Buffered(10, 0));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 10);
     },
     TOutcome::Incomplete, Range(0, 10), 10, 12, "采集数据信息提取结束"},
    // A card group is the recording's group of its place: the read ends at one that is not.
    {"ACardGroupOutOfItsPlaceEndsTheRead",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 30, 0, 30));
         TSDFileRealDataResult c = Card(kName, 0, 512, 30);
         const uint32_t damaged = 7;
         // The group in place 3 now claims sample index 7. Groups 0..2 are delivered, and the read
         // stops there.
         std::memcpy(c.ReadData + 3 * kLen + 6, &damaged, 4);
         t.FChain.TakeCardReply(c);
     },
     TOutcome::Incomplete, Range(0, 3), 3, 30, "采集数据信息提取结束"},
    {"ACardReplyOfAnotherPlaceEndsTheRead",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 30, 0, 30));
         TSDFileRealDataResult c = Card(kName, 25, 512, 30);
         // The pointer matches the read in flight at group 0, but the data are groups 25 onward.
         // The first group is therefore out of place, and nothing from this reply is delivered.
         c.BeginPointer = 520;
         t.FChain.TakeCardReply(c);
     },
     TOutcome::Incomplete,
     {},
     0,
     30,
     "采集数据信息提取结束"},
    {"ACardReplyOfAnotherFileEndsIt",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 12, 2, 10));
         t.FChain.TakeReply(Buffered(10, 2));
         // The card reply names another file. Only the buffered groups 10 and 11 remain delivered.
         t.AnswerCard(QStringLiteral("OTHER"), 10);
     },
     TOutcome::Incomplete, Range(10, 2), 2, 12, "采集数据信息提取结束"},
    {"ACardThatEndsEarlyLeavesItIncomplete",
     [](AppendChain& t) {
         // The card stops at 30 of 40 groups. That short reply ends the reads, leaving the append
         // incomplete.
         t.FChain.TakeReply(Description(kName, 40, 0, 40));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 30);
     },
     TOutcome::Incomplete, Range(0, 30), 30, 40, "采集数据信息提取结束"},
    {"ADescriptionAnsweredTwiceAfterItsResendIsTakenOnce",
     [](AppendChain& t) {
         // The description goes unanswered once and is resent. The later answer to the resend must
         // then be refused.
         t.FChain.ElapseTimer();
         EXPECT_TRUE(t.FChain.TakeReply(Description(kName, 4, 2, 2)));
         EXPECT_FALSE(t.FChain.TakeReply(Description(kName, 4, 2, 2)));
         EXPECT_TRUE(t.FChain.TakeReply(Buffered(2, 2)));
         // The card read is resent before it is answered. AnswerCard answers the resent copy,
         // which asks for the same place.
         t.FChain.ElapseTimer();
         EXPECT_TRUE(t.AnswerCard(kName, 2));
     },
     TOutcome::Whole, Join(Range(2, 2), Range(0, 2)), 4, 4, "采集数据信息提取结束"},
    {"ACardReplyAnsweredTwiceAfterItsResendIsMergedOnce",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 60, 0, 60));
         // The first card read is resent. Its two answers must merge groups 0..24 only once.
         t.FChain.ElapseTimer();
         EXPECT_TRUE(t.FChain.TakeCardReply(Card(kName, 0, 512, 60)));
         EXPECT_FALSE(t.FChain.TakeCardReply(Card(kName, 0, 512, 60)));
         while (t.FChain.IsReadPending()) t.AnswerCard(kName, 60);
     },
     TOutcome::Whole, Range(0, 60), 60, 60, "采集数据信息提取结束"},
    {"StoppedWhileTheCardIsRead",
     [](AppendChain& t) {
         t.FChain.TakeReply(Description(kName, 40, 0, 40));
         t.AnswerCard(kName, 40);
         // A stop after the first 25 card groups leaves the chain Stopped, with no Finished
         // signal.
         t.FChain.Stop();
     },
     TOutcome::Stopped, Range(0, 25), 25, 40, ""},
};

// Runs the fixture once for each entry of kCases.
class AppendChainCases : public AppendChain, public ::testing::WithParamInterface<TCase> {};

TEST_P(AppendChainCases, DeliversItsGroupsAndEndsAsTheMeterAnswers) {
    const TCase& c = GetParam();
    QSignalSpy finished(&FChain, &TRequestChain::Finished);
    // Start sends exactly one request: the description of the file being recorded.
    ASSERT_TRUE(FChain.Start());
    ASSERT_EQ(FSent.size(), 1u);
    EXPECT_EQ(FSent[0].Cmd, CMD_CHAR_ZOR8_ADDTO_REAL_DATA);
    EXPECT_EQ(FSent[0].AddID, ADDTO_TYPE_SD_FILE_INFO);
    c.Drive(*this);

    EXPECT_EQ(FChain.Outcome(), c.Outcome);
    EXPECT_EQ(FRows, c.Rows);
    EXPECT_EQ(FChain.AppendProgress().RecordCount, c.Count);
    EXPECT_EQ(FChain.AppendProgress().RecordSum, c.Sum);
    EXPECT_FALSE(FChain.IsRunning());
    EXPECT_FALSE(FChain.IsReadPending());
    // A stop is the caller's: the chain says nothing of it.
    if (c.Outcome == TOutcome::Stopped) {
        EXPECT_EQ(finished.count(), 0);
    } else {
        ASSERT_EQ(finished.count(), 1);
        EXPECT_TRUE(FChain.ResultText().contains(QString::fromUtf8(c.EndText)))
            << FChain.ResultText().toStdString();
    }
    // The file is described once whenever its description arrived, whatever happened afterwards.
    EXPECT_EQ(FDescribed.size(), c.Outcome == TOutcome::NotDescribed ? 0 : 1);

    // Nothing that comes after the end is taken or asked for.
    const size_t sent = FSent.size();
    // Once ended, the chain refuses replies of each kind. A timer tick delivers nothing more and
    // sends nothing.
    EXPECT_FALSE(FChain.TakeReply(Description(kName, 4, 2, 2)));
    EXPECT_FALSE(FChain.TakeReply(Buffered(0, 2)));
    EXPECT_FALSE(FChain.TakeCardReply(Card(kName, 0, 512, 60)));
    FChain.ElapseTimer();
    EXPECT_EQ(FRows, c.Rows);
    EXPECT_EQ(FSent.size(), sent);
}

// Each case's Name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Replies, AppendChainCases, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(AppendChain, EachUnansweredReadIsSentAgainAsItWasThenGivenUp) {
    ASSERT_TRUE(FChain.Start());
    // With nothing buffered, the second request is the first card read: 512 bytes from 520.
    FChain.TakeReply(Description(kName, 40, 0, 40));
    ASSERT_EQ(FSent.size(), 2u);
    for (int k = 1; k <= TRecordingAppendChain::READ_MAX_RESENDS; ++k) {
        // Each tick resends that same read unchanged and writes one line with its resend count.
        FChain.ElapseTimer();
        ASSERT_EQ(FSent.size(), size_t(2 + k));
        EXPECT_EQ(FSent.back().Cmd, SD_GET_FILE_DATA);
        EXPECT_EQ(FSent.back().Begin, 520);
        EXPECT_EQ(FSent.back().Bytes, 512u);
        EXPECT_EQ(Lines(QStringLiteral("没有回应,第[%1]次重发.").arg(k)), 1);
    }
    // One tick beyond the resends sends nothing further and leaves the append incomplete.
    FChain.ElapseTimer();
    EXPECT_EQ(FSent.size(), size_t(2 + TRecordingAppendChain::READ_MAX_RESENDS));
    EXPECT_EQ(FChain.Outcome(), TOutcome::Incomplete);
}

TEST_F(AppendChain, CardReadsFollowThePlanOfTheStoredFiles) {
    ASSERT_TRUE(FChain.Start());
    FChain.TakeReply(Description(kName, 60, 5, 55));
    FChain.TakeReply(Buffered(55, 5));
    while (FChain.IsReadPending()) AnswerCard(kName, 55);
    std::vector<TSent> card;
    for (const TSent& s : FSent)
        if (s.Cmd == SD_GET_FILE_DATA) card.push_back(s);
    ASSERT_EQ(card.size(), 3u);
    for (size_t k = 0; k < card.size(); ++k) {
        // Read k starts at group k * 25. The expected begin pointer and size are taken from
        // fPlanSDRead for 55 stored groups.
        const TSDReadPlan plan = fPlanSDRead(kLen, 55, int32_t(k * 25));
        EXPECT_EQ(card[k].Begin, plan.BeginPointer) << k;
        EXPECT_EQ(card[k].Bytes, plan.ReadBytes) << k;
    }
    // The last read asks only for the 5 groups left, which is 100 bytes.
    EXPECT_EQ(card.back().Bytes, 5u * kLen);
}

TEST_F(AppendChain, ASendThatFailsEndsTheAppendAtOnce) {
    // A send that fails on the first request makes Start fail. The file is never described, and
    // nothing is delivered.
    FChain.SetSendFunc([](const QString&, const TChainRequest&) { return false; });
    EXPECT_FALSE(FChain.Start());
    EXPECT_EQ(FChain.Outcome(), TOutcome::NotDescribed);
    EXPECT_TRUE(FRows.empty());
}

}  // namespace
