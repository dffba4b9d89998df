// The stored files on the meter without widgets: list parsing, the plan of the data requests, the
// decoding of data replies, and the list, download and deletion chains fed by a small card that
// answers what the chains send.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>
#include <map>
#include <tuple>

#include "../protocol/dispatch_testutil.h"
#include "packed_testutil.h"
#include "scope_testutil.h"
#include "sdcard_testutil.h"
#include "uSDFileData.h"
#include "uZOR8DownLoadChain.h"

using namespace dtest;
using namespace sdtest;

namespace {

// ---- Records of the list ----

TEST(SDFileList, RecordNumbersOfOddSizesAndLengths) {
    // Each case gives a listed size, a group length and the groups expected. The cases fit 520
    // head bytes followed by whole groups: (5520 - 520) / 50 = 100. Seven extra bytes still give
    // 100. A size of 530 with length 10 gives 1. Sizes at or below 520, negative sizes, length 0
    // and length 9 all give 0.
    const struct {
        int32_t Size;
        uint8_t Length;
        int32_t Groups;
    } cases[] = {
        {520 + 100 * 50, 50, 100},
        {520 + 100 * 50 + 7, 50, 100},  // a torn last group is not one
        {520, 50, 0},
        {519, 50, 0},
        {0, 50, 0},
        {-5, 50, 0},  // no negative counts
        {5000, 0, 0},
        {5000, 9, 0},  // a group without room for its head
        {530, 10, 1},
    };
    // The length is streamed as an int so that a failing case prints the uint8_t as a number
    // rather than as a character.
    for (const auto& c : cases)
        EXPECT_EQ(fSDFileRecordNumber(c.Size, c.Length), c.Groups)
            << c.Size << "/" << int(c.Length);
}

// Only the three entries actually carried are read, not the 200 the part claims. B differs from
// the others only by its fourth Entry argument, and it is the entry left out of the result.
TEST(SDFileList, PartsAreClampedToWhatTheyCarryAndOnlyRunFilesAreListed) {
    const QByteArray p = ListPart(
        {Entry("A", 520 + 2 * 55, 55), Entry("B", 600, 55, 1), Entry("C12345678901234", 520, 50)},
        200);  // claims 200 entries, carries 3
    const auto files =
        fParseSDFileList(reinterpret_cast<const uint8_t*>(p.constData()), size_t(p.size()));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].FileName, QStringLiteral("A"));
    // FileNameStr appends the group count: (630 - 520) / 55 = 2 for A.
    EXPECT_EQ(files[0].FileNameStr, QStringLiteral("A(2)"));
    EXPECT_EQ(files[1].RawName.size(), 15);  // a name using all 15 bytes has no terminator
    // C's 520 bytes are exactly the head, so it has no groups.
    EXPECT_EQ(files[1].RecordNumber, 0);
    // Five bytes cannot hold a whole list part, so nothing is parsed from them.
    EXPECT_TRUE(fParseSDFileList(reinterpret_cast<const uint8_t*>(p.constData()), 5).empty());
}

// Each request covers floor(512 / Length) groups, or fewer when fewer remain, starting at 520 +
// ReadIndex * Length. For length 55: 512 / 55 = 9 groups, which is 495 bytes. Index 27 of 30
// leaves 3 groups, so the request starts at 520 + 27 * 55 = 2005 and reads 165 bytes. An index at
// the end, or length 0, plans nothing.
TEST(SDFilePlan, RequestsHoldWholeGroupsOfAtMost512Bytes) {
    const struct {
        uint8_t Length;
        int32_t Groups, ReadIndex;
        int32_t Begin;
        uint32_t Bytes;
        int32_t Count;
    } cases[] = {
        {50, 100, 0, 520, 500, 10},  {50, 100, 10, 1020, 500, 10}, {50, 100, 20, 1520, 500, 10},
        {50, 100, 95, 5270, 250, 5}, {20, 100, 0, 520, 500, 25},   {55, 30, 0, 520, 495, 9},
        {55, 30, 27, 2005, 165, 3},  {55, 5, 0, 520, 275, 5},      {55, 30, 30, 0, 0, 0},
        {0, 30, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TSDReadPlan p = fPlanSDRead(c.Length, c.Groups, c.ReadIndex);
        // std::tie compares the three plan fields at once and prints all of them on a mismatch.
        EXPECT_EQ(std::tie(p.BeginPointer, p.ReadBytes, p.Groups),
                  std::tie(c.Begin, c.Bytes, c.Count))
            << int(c.Length) << " " << c.Groups << " " << c.ReadIndex;
    }
}

// The fixture takes Chain, Card and Page from TDownloadRig.
class DownloadChainTest : public ::testing::Test, protected TDownloadRig {
protected:
    void Run() {
        // The spy is only waited on while the chain still runs. A chain that ended inside Start
        // emitted Finished before the spy existed, so waiting would only time out.
        QSignalSpy done(&Chain, &TRequestChain::Finished);
        if (Chain.IsRunning()) ASSERT_TRUE(done.wait(5000));
    }
};

// F1 has 100 groups of 50 bytes, so it is read as ten requests of 10 groups. F2 has 30 groups of
// 55 bytes, so it is read as 9 + 9 + 9 + 3.
TEST_F(DownloadChainTest, EveryGroupOfEveryChosenFileArrivesWithItsValues) {
    Chain.Start({Listed(QStringLiteral("F1"), 100, 50), Listed(QStringLiteral("F2"), 30, 55)});
    Run();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // F1: the head, then ten requests of ten groups.
    std::vector<int32_t> offsets;
    for (const TChainRequest& r : Card.Sent)
        if (r.CmdChar == SD_GET_FILE_DATA && r.Payload.startsWith("F1")) {
            int32_t at = 0;
            // The request's file offset follows the 15 name bytes. memcpy is used because the
            // offset sits unaligned in the payload.
            std::memcpy(&at, r.Payload.constData() + 15, 4);
            offsets.push_back(at);
        }
    EXPECT_EQ(offsets,
              (std::vector<int32_t>{520, 1020, 1520, 2020, 2520, 3020, 3520, 4020, 4520, 5020}));
    ASSERT_EQ(Page.Heads.size(), 2u);
    const TZOR8csvRunDataMap& rows = *Page.Heads[QStringLiteral("F2")].csvData;
    ASSERT_EQ(rows.Count(), 30);
    for (uint32_t n = 0; n < 30; ++n) {
        const TZOR8csvRunData& row = rows.At(n);
        EXPECT_EQ(Copy(row.SampleIndex), n + 1);
        // The card encodes each value as a base of 200 for F2, plus the channel (0 for the AT
        // value, 1 to 8 for the channels), plus 0.01 times the sample index.
        EXPECT_EQ(row.ATValue, float(200.0 + 0 + 0.01 * (n + 1)));
        for (int c = 0; c < 8; ++c) {
            EXPECT_TRUE(row.ZOR8RealData[size_t(c)].IsValid);
            EXPECT_EQ(Copy(row.ZOR8RealData[size_t(c)].Value),
                      float(200.0 + (c + 1) + 0.01 * (n + 1)));
        }
    }
    // Ended holds (whole, rows kept, groups expected).
    EXPECT_EQ(Page.Ended[QStringLiteral("F1")], std::make_tuple(true, 100, 100));
    EXPECT_EQ(Page.Ended[QStringLiteral("F2")], std::make_tuple(true, 30, 30));
}

TEST_F(DownloadChainTest, AFileAlreadyInTheMapIsNotAskedFor) {
    // A head already present in the page's map makes the chain skip that file entirely. That is
    // why FilesDone counts only F2.
    Page.Heads[QStringLiteral("F1")] = TZOR8CSVFileHead{};
    Chain.Start({Listed(QStringLiteral("F1"), 100, 50), Listed(QStringLiteral("F2"), 30, 55)});
    Run();
    for (const TChainRequest& r : Card.Sent) EXPECT_FALSE(r.Payload.startsWith("F1"));
    EXPECT_EQ(Page.Ended.count(QStringLiteral("F1")), 0u);
    EXPECT_EQ(Chain.FilesDone(), 1);
}

TEST_F(DownloadChainTest, AGroupOfTheWrongLengthLeavesThatFileIncompleteAndTheNextComes) {
    // The second request covers groups 11 to 20, so exactly 11 rows survive. The chain still goes
    // on to F2.
    Card.WrongLengthAt = 1020;  // F1's second request: group 11 is whole, group 12 is not
    Chain.Start({Listed(QStringLiteral("F1"), 100, 50), Listed(QStringLiteral("F2"), 30, 55)});
    Run();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Page.Ended[QStringLiteral("F1")], std::make_tuple(false, 11, 100));
    EXPECT_EQ(Page.Heads[QStringLiteral("F1")].csvData->Count(), 11);
    EXPECT_EQ(Page.Ended[QStringLiteral("F2")], std::make_tuple(true, 30, 30));
    EXPECT_EQ(Chain.FilesIncomplete(), 1);
}

TEST_F(DownloadChainTest, ALateReplyForTheOffsetBeforeIsIgnored) {
    // With Hold set, the card only records requests. Each reply is then fed by hand through
    // Card.Reply.
    Card.Hold = true;
    Chain.Start({Listed(QStringLiteral("F2"), 30, 55)});
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));  // head
    const TChainRequest first = Card.Sent.back();
    ASSERT_TRUE(Chain.Feed(*Card.Reply(first)));             // groups 1-9
    // The chain has moved on to the next offset, 520 + 9 * 55 = 1015, so a repeat of the reply for
    // 520 is rejected.
    EXPECT_FALSE(Chain.Feed(*Card.Reply(first)));            // the same reply again
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));  // groups 10-18
    EXPECT_EQ(Page.Heads[QStringLiteral("F2")].csvData->Count(), 18);
    // Four requests were sent: the head, groups 1-9, groups 10-18, and the request for 19-27 that
    // is still open.
    EXPECT_EQ(Card.Sent.size(), 4u);
}

TEST_F(DownloadChainTest, SilenceEndsTheChainAndTheFileStaysIncomplete) {
    Card.Hold = true;
    // A 5 ms time-out with one resend lets the silence after groups 1-9 end the chain quickly.
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 1;
    Chain.Start({Listed(QStringLiteral("F2"), 30, 55), Listed(QStringLiteral("F1"), 100, 50)});
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Page.Ended[QStringLiteral("F2")], std::make_tuple(false, 9, 30));
    // F1 never gets its head asked for, because the failure ends the whole chain rather than just
    // F2.
    EXPECT_EQ(Page.Heads.count(QStringLiteral("F1")), 0u);
}

TEST_F(DownloadChainTest, CancelKeepsWhatArrivedMarkedIncomplete) {
    Card.Hold = true;
    Chain.Start({Listed(QStringLiteral("F2"), 30, 55)});
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));
    // Cancel ends the chain at once. The reply still pending is then refused by Feed.
    Chain.Cancel();
    EXPECT_EQ(Chain.State(), TChainState::Cancelled);
    EXPECT_EQ(Page.Ended[QStringLiteral("F2")], std::make_tuple(false, 9, 30));
    EXPECT_FALSE(Chain.Feed(*Card.Reply(Card.Sent.back())));
}

TEST_F(DownloadChainTest, AFileWhoseBytesCannotBeCutIntoGroupsEndsIncompleteWithARedLine) {
    // L7 and E7 have groups shorter than the 10 bytes a group needs, so their record number is 0.
    // L60 fails differently: it keeps its total of 10 groups but gets no rows.
    Card.Files[QStringLiteral("L7")] = {3, 100, 7};
    Card.Files[QStringLiteral("L60")] = {4, 10, 60};
    Card.Files[QStringLiteral("E7")] = {5, 0, 7};
    QSignalSpy lines(&Chain, &TRequestChain::Line);
    Chain.Start({Listed(QStringLiteral("L7"), 100, 7), Listed(QStringLiteral("L60"), 10, 60),
                 Listed(QStringLiteral("E7"), 0, 7)});
    Run();
    EXPECT_EQ(Page.Ended[QStringLiteral("L7")], std::make_tuple(false, 0, 0));
    EXPECT_EQ(Page.Ended[QStringLiteral("L60")], std::make_tuple(false, 0, 10));
    // A file with nothing after its head is whole, and empty.
    EXPECT_EQ(Page.Ended[QStringLiteral("E7")], std::make_tuple(true, 0, 0));
    // None of the three files gets a data request.
    for (const TChainRequest& r : Card.Sent) EXPECT_NE(r.CmdChar, SD_GET_FILE_DATA);
    int red = 0;
    // A line counts only when it is red and contains both text fragments. Only L7 and L60 should
    // produce such a line.
    for (const QList<QVariant>& l : lines)
        if (l[0].toUInt() == clr::Red && l[1].toString().contains(QStringLiteral("]无效")) &&
            l[1].toString().contains(QStringLiteral("文件不完整")))
            ++red;
    EXPECT_EQ(red, 2);
    EXPECT_EQ(Chain.FilesIncomplete(), 2);
}

// The second Start downloads F2 again from the beginning. Its 30 rows, not 39, show that the 9
// rows from the first try are replaced rather than added to.
TEST_F(DownloadChainTest, AFileCutShortIsDownloadedAgainAndEndsWhole) {
    Card.Hold = true;
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 0;
    Chain.Start({Listed(QStringLiteral("F2"), 30, 55)});
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));
    ASSERT_TRUE(Chain.Feed(*Card.Reply(Card.Sent.back())));
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(done.wait(5000));
    ASSERT_EQ(Page.Ended[QStringLiteral("F2")], std::make_tuple(false, 9, 30));
    Card.Hold = false;
    Chain.Start({Listed(QStringLiteral("F2"), 30, 55)});
    Run();
    EXPECT_EQ(Page.Ended[QStringLiteral("F2")], std::make_tuple(true, 30, 30));
    EXPECT_EQ(Page.Heads[QStringLiteral("F2")].csvData->Count(), 30);
}

TEST_F(DownloadChainTest, AnEmptyFileEndsCompleteWithoutDataRequests) {
    Card.Files[QStringLiteral("E")] = {3, 0, 55};
    Chain.Start({Listed(QStringLiteral("E"), 0, 55)});
    Run();
    EXPECT_EQ(Page.Ended[QStringLiteral("E")], std::make_tuple(true, 0, 0));
    // An empty file costs only its head request.
    ASSERT_EQ(Card.Sent.size(), 1u);
    EXPECT_EQ(Card.Sent[0].CmdChar, SD_GET_FILE_HEAD);
}

// What the size, the head and the replies say decides how a file ends; every whole group the
// card delivers is a row, also from a reply shorter than asked.
struct TCardHoldsCase {
    const char* Name;
    // The size goes through fSDFileRecordNumber, just as a parsed list entry would, so it yields
    // the groups the list promises.
    int32_t ListedSize;  // the list entry's size in bytes
    uint32_t OnCard;     // groups the card delivers
    // The value -1 appears only in the first two cases below.
    int64_t HeadGroups;  // groups the head counts
    TSDFileEnd End;
    // Rows are those kept; Total is the groups the file is expected to hold.
    int32_t Rows, Total;
};

class DownloadCardHolds : public DownloadChainTest,
                          public ::testing::WithParamInterface<TCardHoldsCase> {};

TEST_P(DownloadCardHolds, EveryGroupTheCardHoldsIsKeptAndAShortFileSaysSo) {
    const TCardHoldsCase& c = GetParam();
    Card.Files[QStringLiteral("S")] = {3, c.OnCard, 55, c.HeadGroups};
    TFileListData f = Listed(QStringLiteral("S"), 0, 55);
    f.FileSize = c.ListedSize;
    // The record number is derived from the listed size exactly as the list parser derives it.
    f.RecordNumber = fSDFileRecordNumber(f.FileSize, 55);
    QSignalSpy lines(&Chain, &TRequestChain::Line);
    Chain.Start({f, Listed(QStringLiteral("F2"), 30, 55)});
    Run();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Page.How[QStringLiteral("S")], c.End);
    EXPECT_EQ(Page.Ended[QStringLiteral("S")],
              std::make_tuple(c.End == TSDFileEnd::Whole, c.Rows, c.Total));
    const TZOR8csvRunDataMap& rows = Page.Heads[QStringLiteral("S")].Rows();
    ASSERT_EQ(rows.Count(), c.Rows);
    // For file S the card's values use a base of 300, so channel 1 of sample n + 1 is 301 + 0.01 *
    // (n + 1).
    for (uint32_t n = 0; n < uint32_t(c.Rows); ++n) {
        EXPECT_EQ(Copy(rows.At(n).SampleIndex), n + 1);
        EXPECT_EQ(Copy(rows.At(n).ZOR8RealData[0].Value), float(300.0 + 1 + 0.01 * (n + 1)));
    }
    // The next file comes whole all the same.
    EXPECT_EQ(Page.How[QStringLiteral("F2")], TSDFileEnd::Whole);
    // Only S can be incomplete, since F2 always comes whole.
    EXPECT_EQ(Chain.FilesIncomplete(), c.End == TSDFileEnd::Whole ? 0 : 1);
    int said = 0;
    for (const QList<QVariant>& l : lines)
        said += l[0].toUInt() == clr::Red && l[1].toString().contains(QStringLiteral("[S]")) &&
                l[1].toString().contains(QStringLiteral("不完整"));
    EXPECT_EQ(said > 0, c.End != TSDFileEnd::Whole);
}

// ShortReply: 20 groups are listed, and a second request for 9 brings only 3, so 12 of 20 rows
// arrive. HeadCountsMore: the head's count of 20 raises the total above the size's 12.
// HeadCountsFewer: the head's count of 5 is ignored and all 12 groups make the file whole. A size
// of 520 or less yields no groups, even when the card holds some.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadCardHolds,
    ::testing::Values(
        TCardHoldsCase{"Whole", 520 + 30 * 55, 30, -1, TSDFileEnd::Whole, 30, 30},
        // 9 groups, then a reply of 3 where 9 were asked.
        TCardHoldsCase{"ShortReply", 520 + 20 * 55, 12, -1, TSDFileEnd::ShortOnCard, 12, 20},
        TCardHoldsCase{"HeadCountsMore", 520 + 12 * 55, 12, 20, TSDFileEnd::ShortOnCard, 12, 20},
        TCardHoldsCase{"HeadCountsFewer", 520 + 12 * 55, 12, 5, TSDFileEnd::Whole, 12, 12},
        TCardHoldsCase{"NoGroupOfTheHeads", 520, 12, 12, TSDFileEnd::ShortOnCard, 0, 12},
        TCardHoldsCase{"SizeBelowAHead", 300, 12, 0, TSDFileEnd::ShortOnCard, 0, 0},
        TCardHoldsCase{"Empty", 520, 0, 0, TSDFileEnd::Whole, 0, 0}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- List and deletion ----

// Parts are placed by their first index; a part received twice lists nothing twice.
TEST(SDListChain, PartsArePlacedByTheirIndexAndNoFileIsListedTwice) {
    // Each part carries its first index and the names it holds. Listed is the expected order, both
    // in Files() and in the rows FOnFile receives.
    const struct {
        const char* Name;
        std::vector<std::pair<uint16_t, std::vector<const char*>>> Parts;  // first index, names
        QStringList Listed;
    } cases[] = {
        {"InOrder", {{0, {"A", "B"}}, {2, {"C"}}}, {"A", "B", "C"}},
        {"PieceTwice", {{0, {"A"}}, {0, {"A"}}, {1, {"B"}}}, {"A", "B"}},
        {"OutOfOrder", {{2, {"C", "D"}}, {0, {"A", "B"}}, {4, {"E"}}}, {"A", "B", "C", "D", "E"}},
        {"NoIndices", {{0, {"B"}}, {0, {"A"}}, {0, {"B"}}}, {"B", "A"}},
    };
    for (const auto& c : cases) {
        TSDListChain chain;
        chain.SetSendFunc([](const QString&, const TChainRequest&) { return true; });
        QStringList rows;
        // FOnFile's row argument places each file. Inserting at that row must reproduce the final
        // list order.
        chain.FOnFile = [&](const TFileListData& F, int ARow) { rows.insert(ARow, F.FileName); };
        chain.Start();
        for (size_t i = 0; i < c.Parts.size(); ++i) {
            std::vector<TSDFileNameListData> entries;
            for (const char* n : c.Parts[i].second) entries.push_back(Entry(n, 520 + 550, 55));
            // Every part except the last is a list piece. The last part arrives as a reply, and
            // that is what ends the chain as Done.
            const bool last = i + 1 == c.Parts.size();
            EXPECT_TRUE(chain.Feed(
                *BlockFrame(last ? PACKET_REPLY : PACKET_LIST_PIECE, SD_GET_FILE_LIST,
                            ListPart(entries, uint16_t(entries.size()), c.Parts[i].first))))
                << c.Name;
        }
        EXPECT_EQ(chain.State(), TChainState::Done) << c.Name;
        QStringList listed;
        for (const TFileListData& f : chain.Files()) listed << f.FileName;
        EXPECT_EQ(listed, c.Listed) << c.Name;
        EXPECT_EQ(rows, c.Listed) << c.Name;
    }
}

// The closing lines of the card chains in the interface's language.
TEST(SDCardChains, EndsAreSaidInTheInterfacesLanguage) {
    // Language 1 yields the Chinese text and language 3 the French, for both a refusal and a
    // silence.
    const struct {
        int Language;
        bool Refused;
        const char* Text;
    } cases[] = {
        {1, true, "仪表拒绝了文件名称列表."},
        {3, true, "L'appareil a refusé la liste des fichiers."},
        {1, false, "仪表没有应答文件名称列表(已发送1次)."},
        {3, false, "Pas de réponse de l'appareil pour la liste des fichiers (envoyé 1 fois)."},
    };
    for (const auto& c : cases) {
        testscope::TLanguageScope language(c.Language);
        TSDListChain chain;
        chain.FTimeoutMs = 1;
        // No resends, so the count in the silence text is one sending.
        chain.FMaxResends = 0;
        chain.SetSendFunc([](const QString&, const TChainRequest&) { return true; });
        chain.Start();
        if (c.Refused)
            chain.Feed(*NewFrame(PACKET_REFUSED, SD_GET_FILE_LIST));
        else
            chain.ElapseTimer();
        EXPECT_EQ(chain.State(), TChainState::Failed);
        EXPECT_EQ(chain.ResultText(), QString::fromUtf8(c.Text));
    }
}

TEST(SDListChain, PartsAreGatheredUntilTheLast) {
    TSDListChain chain;
    int sends = 0;
    chain.SetSendFunc([&](const QString&, const TChainRequest&) { return ++sends, true; });
    QStringList seen;
    chain.FOnFile = [&](const TFileListData& F, int) { seen << F.FileNameStr; };
    chain.Start();
    // A list piece gets no new request. Only the opening request is ever sent.
    EXPECT_TRUE(chain.Feed(*BlockFrame(PACKET_LIST_PIECE, SD_GET_FILE_LIST,
                                       ListPart({Entry("A", 520 + 550, 55)}, 1))));
    EXPECT_TRUE(chain.Feed(
        *BlockFrame(PACKET_REPLY, SD_GET_FILE_LIST, ListPart({Entry("B", 520, 55)}, 1))));
    EXPECT_EQ(chain.State(), TChainState::Done);
    // 550 bytes after the head, at 55 bytes a group, give A(10). B holds only its head.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("A(10)"), QStringLiteral("B(0)")}));
    EXPECT_EQ(sends, 1);
}

// Files are deleted one at a time in the given order. An acknowledgement naming any file other
// than the current one is refused.
TEST(SDDeleteChain, EachAcknowledgementMustNameTheFileInWork) {
    TSDDeleteChain chain;
    std::vector<QByteArray> sent;
    chain.SetSendFunc([&](const QString&, const TChainRequest& R) {
        EXPECT_EQ(R.DataType, PACKET_WRITE);
        EXPECT_EQ(R.AddDataID, 1);
        sent.push_back(R.Payload);
        return true;
    });
    auto ack = [](const char* AName) {
        // The zero-initialised record keeps the bytes after a name shorter than 15 at zero.
        // strncpy writes at most the 15 name bytes.
        TSDDeleteFileResult r{};
        r.SDFileType = 1;
        std::strncpy(r.SDFileName, AName, 15);
        // The acknowledgement carries add id 1, matching the AddDataID checked on the write.
        return BlockFrame(PACKET_EXECUTED, SD_BASE_DATA, Bytes(r), 1);
    };
    chain.Start({Listed(QStringLiteral("C"), 1, 55), Listed(QStringLiteral("B"), 1, 55),
                 Listed(QStringLiteral("A"), 1, 55)});
    // C is in work, so B's acknowledgement is refused and changes nothing. B's later
    // acknowledgement is then taken.
    EXPECT_FALSE(chain.Feed(*ack("B")));  // not the one in work
    EXPECT_TRUE(chain.Feed(*ack("C")));
    EXPECT_TRUE(chain.Feed(*ack("B")));
    EXPECT_TRUE(chain.Feed(*ack("A")));
    EXPECT_EQ(chain.State(), TChainState::Done);
    EXPECT_EQ(chain.Deleted(),
              (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
    ASSERT_EQ(sent.size(), 3u);
    // Each write is 17 bytes, with the file type at byte 0 and the name starting at byte 2.
    EXPECT_EQ(sent[0].size(), 17);
    EXPECT_EQ(sent[0][0], char(1));
    EXPECT_EQ(sent[0].mid(2, 1), QByteArray("C"));
}

}  // namespace
