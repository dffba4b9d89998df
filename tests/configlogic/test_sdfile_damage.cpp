// Replies of the card damaged in their payload (the protocol carries no checksum), fed to the list
// and download chains by a small card: a byte changed once is caught by what the reply can be and
// read again, and the file arrives whole; a byte that comes the same at every reading is the
// card's own, and the file ends cut short where its groups stop fitting their places; never a
// file saved as whole over a group out of place, never a list entry under a damaged name.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <cstring>

#include "../protocol/dispatch_testutil.h"
#include "packed_testutil.h"
#include "scope_testutil.h"
#include "sdcard_testutil.h"
#include "uZOR8DownLoadChain.h"

using namespace dtest;
using namespace sdtest;

namespace {

// How often the damage comes: the first reading only; every reading the same (the card holds it);
// every reading otherwise (a line that damages every copy).
enum class TWhen { Once, Always, Varying };

// Byte offsets in the payload of a data reply: its head, then groups of 50 bytes (length byte at
// 1, time stamp at 2, sample index at 6, values from 10).
constexpr int kData = 23;
constexpr int kGroup = 50;

struct TDataCase {
    const char* Name;
    uint8_t Cmd;  // the reply damaged: a head or a data reply
    int32_t At;   // a data reply's offset in the file
    int Byte;     // the byte changed, in the payload
    uint8_t Xor;  // and how
    TWhen When;
    TSDFileEnd End;
    int32_t Rows;     // rows of the file (the card's own, each)
    int DataReplies;  // data requests sent for the file
};

const TDataCase kDataCases[] = {
    {"sample_index", SD_GET_FILE_DATA, 1020, kData + 3 * kGroup + 6, 0x01, TWhen::Once,
     TSDFileEnd::Whole, 100, 11},
    // Group 15 would hold the index of group 16: 99 rows for 100 groups.
    {"sample_index_of_the_next_group", SD_GET_FILE_DATA, 1020, kData + 4 * kGroup + 6, 0x1F,
     TWhen::Once, TSDFileEnd::Whole, 100, 11},
    {"time_a_day_later", SD_GET_FILE_DATA, 1020, kData + 3 * kGroup + 4, 0x01, TWhen::Once,
     TSDFileEnd::Whole, 100, 11},
    {"time_earlier", SD_GET_FILE_DATA, 1020, kData + 5 * kGroup + 2, 0x80, TWhen::Once,
     TSDFileEnd::Whole, 100, 11},
    // The last group of a reply seen only by the next one: the read goes back one group.
    {"time_of_the_last_group_of_a_reply", SD_GET_FILE_DATA, 1020, kData + 9 * kGroup + 2, 0x40,
     TWhen::Once, TSDFileEnd::Whole, 100, 12},
    {"group_length", SD_GET_FILE_DATA, 1020, kData + 3 * kGroup + 1, 0x04, TWhen::Once,
     TSDFileEnd::Whole, 100, 11},
    {"bytes_delivered", SD_GET_FILE_DATA, 1020, 20, 0x01, TWhen::Once, TSDFileEnd::Whole, 100, 11},
    {"head_first_index", SD_GET_FILE_HEAD, 0, 15 + 53, 0x10, TWhen::Once, TSDFileEnd::Whole, 100,
     10},
    {"head_group_count", SD_GET_FILE_HEAD, 0, 15 + 90, 0x02, TWhen::Once, TSDFileEnd::Whole, 100,
     10},
    // The card's own: read once more, then the file ends before the group out of place.
    {"sample_index_on_the_card", SD_GET_FILE_DATA, 1020, kData + 3 * kGroup + 6, 0x01,
     TWhen::Always, TSDFileEnd::CutShort, 13, 3},
    {"damaged_at_every_reading", SD_GET_FILE_DATA, 1020, kData + 3 * kGroup + 6, 0x01,
     TWhen::Varying, TSDFileEnd::CutShort, 13, 5},
    {"head_first_index_on_the_card", SD_GET_FILE_HEAD, 0, 15 + 53, 0x10, TWhen::Always,
     TSDFileEnd::CutShort, 0, 2},
};

void PrintTo(const TDataCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class DownloadDamaged : public ::testing::TestWithParam<TDataCase>, protected TDownloadRig {};

TEST_P(DownloadDamaged, AFileIsWholeOnlyWhenEveryGroupFitsItsPlace) {
    const TDataCase& c = GetParam();
    int readings = 0;
    Card.Tamper = [&](uint8_t ACmd, int, QByteArray& APayload) {
        if (ACmd != c.Cmd || !APayload.startsWith("F1")) return;
        int32_t at = 0;
        std::memcpy(&at, APayload.constData() + 15, 4);
        if (ACmd == SD_GET_FILE_DATA && at != c.At) return;
        ++readings;
        if (c.When == TWhen::Once && readings > 1) return;
        const uint8_t x = c.When == TWhen::Varying ? uint8_t(c.Xor + readings - 1) : c.Xor;
        APayload[c.Byte] = char(uint8_t(APayload[c.Byte]) ^ x);
    };
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    Chain.Start({Listed(QStringLiteral("F1"), 100, 50), Listed(QStringLiteral("F2"), 30, 55)});
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Page.How[QStringLiteral("F1")], c.End);
    EXPECT_EQ(std::get<1>(Page.Ended[QStringLiteral("F1")]), c.Rows);
    // Every row kept is the card's, under its own index.
    const TZOR8csvRunDataMap& rows = Page.Heads[QStringLiteral("F1")].Rows();
    ASSERT_EQ(rows.Count(), c.Rows);
    for (uint32_t n = 0; n < uint32_t(c.Rows); ++n) {
        const TZOR8csvRunData& row = rows.At(n);
        EXPECT_EQ(Copy(row.SampleIndex), n + 1);
        EXPECT_EQ(Copy(row.AcquisitionTime), UnixTimeToCsvTime(kFirstGroupTime + int32_t(n)));
        EXPECT_EQ(Copy(row.ZOR8RealData[0].Value), float(100.0 + 1 + 0.01 * (n + 1)));
    }
    int data = 0;
    for (const TChainRequest& r : Card.Sent)
        data += r.CmdChar == SD_GET_FILE_DATA && r.Payload.startsWith("F1");
    EXPECT_EQ(data, c.DataReplies);
    // The next file comes whole all the same.
    EXPECT_EQ(Page.How[QStringLiteral("F2")], TSDFileEnd::Whole);
    EXPECT_EQ(Page.Heads[QStringLiteral("F2")].Rows().Count(), 30);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DownloadDamaged, ::testing::ValuesIn(kDataCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

class DownloadStepBack : public ::testing::Test, protected TDownloadRig {};

// The last group of a reply is seen out of place only by the next one, and the reading again from
// that group brings nothing: the group taken before stays in the file, and the file counts it.
TEST_F(DownloadStepBack, AReadingAgainThatBringsNothingLeavesTheCountAtTheRowsKept) {
    int firstReading = 0;
    Card.Tamper = [&](uint8_t ACmd, int, QByteArray& APayload) {
        if (ACmd != SD_GET_FILE_DATA || !APayload.startsWith("F1")) return;
        int32_t at = 0;
        std::memcpy(&at, APayload.constData() + 15, 4);
        // Group 19's time a minute late, once; the card's reply from group 19 on always damaged.
        if (at == 1020 && ++firstReading == 1) APayload[kData + 9 * kGroup + 2] ^= char(0x40);
        if (at == 520 + 19 * kGroup) APayload[kData + 6] ^= char(0x01);
    };
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    Chain.Start({Listed(QStringLiteral("F1"), 100, 50), Listed(QStringLiteral("F2"), 30, 55)});
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Page.How[QStringLiteral("F1")], TSDFileEnd::CutShort);
    const TZOR8csvRunDataMap& rows = Page.Heads[QStringLiteral("F1")].Rows();
    EXPECT_EQ(rows.Count(), 20);
    EXPECT_EQ(std::get<1>(Page.Ended[QStringLiteral("F1")]), rows.Count());
    EXPECT_EQ(Page.How[QStringLiteral("F2")], TSDFileEnd::Whole);
}

// ---- The list ----

// Byte AByte of the name of entry AEntry of a list piece.
constexpr int NameByte(int AEntry, int AByte) {
    return 8 + 21 * AEntry + 1 + AByte;
}

struct TListCase {
    const char* Name;
    int Byte;  // in the first piece
    uint8_t Xor;
    TWhen When;
    TChainState End;
    QStringList Listed;
    int Readings;  // of the list
};

const QStringList kNames = {"2601010900A1", "2601011000A2", "2601011100A3"};

const TListCase kListCases[] = {
    {"a_nul_inside_the_name", NameByte(1, 2), 0x30, TWhen::Once, TChainState::Done, kNames, 2},
    {"a_byte_outside_the_code_page", NameByte(1, 3), 0x80, TWhen::Once, TChainState::Done, kNames,
     2},
    {"a_byte_after_the_end", NameByte(0, 13), 0x41, TWhen::Once, TChainState::Done, kNames, 2},
    {"a_character_no_file_name_holds", NameByte(1, 4), 0x1A, TWhen::Once, TChainState::Done, kNames,
     2},
    {"a_control_byte", NameByte(0, 0), 0x31, TWhen::Once, TChainState::Done, kNames, 2},
    // The same bytes at every reading are the card's own name.
    {"the_cards_own_name",
     NameByte(1, 4),
     0x1A,
     TWhen::Always,
     TChainState::Done,
     {"2601010900A1", "2601*11000A2", "2601011100A3"},
     2},
    // Never sound, never the same: not listed, and the list says so.
    {"damaged_at_every_reading",
     NameByte(1, 3),
     0x80,
     TWhen::Varying,
     TChainState::Failed,
     {"2601010900A1", "2601011100A3"},
     4},
};

void PrintTo(const TListCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class ListDamaged : public ::testing::TestWithParam<TListCase> {};

TEST_P(ListDamaged, ANameTheMeterDoesNotMakeIsReadAgainAndNeverListedAsItCame) {
    const TListCase& c = GetParam();
    testscope::TLanguageScope english{2};
    TFakeCard card;
    for (const QString& n : kNames) card.Files[n] = {1, 10, 55};
    card.PieceSize = 2;
    int readings = 0;
    card.Tamper = [&](uint8_t, int, QByteArray& APayload) {
        if (APayload[4] != 0) return;  // the first piece of a reading
        ++readings;
        if (c.When == TWhen::Once && readings > 1) return;
        const uint8_t x = c.When == TWhen::Varying ? uint8_t(c.Xor + readings - 1) : c.Xor;
        APayload[c.Byte] = char(uint8_t(APayload[c.Byte]) ^ x);
    };
    TSDListChain chain;
    chain.SetSendFunc(card.Sender(chain));
    QSignalSpy done(&chain, &TRequestChain::Finished);
    chain.Start();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(chain.State(), c.End) << chain.ResultText().toStdString();
    QStringList listed;
    for (const TFileListData& f : chain.Files()) listed << f.FileName;
    EXPECT_EQ(listed, c.Listed);
    EXPECT_EQ(readings, c.Readings);
    if (c.End == TChainState::Failed)
        EXPECT_TRUE(
            chain.fIncompleteText().startsWith("1 files of the list arrived with a "
                                               "damaged name"))
            << chain.fIncompleteText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, ListDamaged, ::testing::ValuesIn(kListCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
