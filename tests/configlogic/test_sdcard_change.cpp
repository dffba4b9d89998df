// Deletion and format of the meter's card over a link that misbehaves, on a virtual clock: an
// acknowledgement lost or late with its resend refused (the meter no longer has the name), a
// request lost, refused, and the card's list read to find out what the card holds when it cannot
// be read whole. What each change says of each file is checked against the card behind the link.

#include <gtest/gtest.h>

#include "scope_testutil.h"
#include "sdcard_testutil.h"
#include "uZOR8DownLoadChainCard.h"

using namespace sdtest;
using linktest::TFate;
using linktest::TFault;

namespace {

const QString kMeter = QStringLiteral("/dev/ttyS7");

// A card of three files listed in pieces of two, a change of it behind a card link.
class CardChangeTest : public ::testing::Test {
protected:
    TFakeCard Card;
    TCardLink Link{Card};
    TSDCardChange Change;
    std::vector<std::pair<QString, TSDCardCopy>> Told;

    void SetUp() override {
        Card.PieceSize = 2;
        for (const char* n : {"A", "B", "C"}) Card.Files[QString::fromLatin1(n)] = {1, 30, 55};
        Change.SetCommID(kMeter);
        Change.SetSendFunc(Link.Func());
        Link.Deliver = [this](const TCmdHandleData& AData) {
            for (TRequestChain* c : Change.Chains()) c->Feed(AData);
        };
        Link.Elapse = [this] {
            for (TRequestChain* c : Change.Chains())
                if (c->IsRunning()) return c->ElapseTimer();
            return false;
        };
        QObject::connect(&Change, &TSDCardChange::FileSettled,
                         [this](const QString& N, TSDCardCopy C) { Told.emplace_back(N, C); });
    }
    // Deletes C, then B (from the bottom of the list up).
    void DeleteCB() {
        ASSERT_TRUE(Change.StartDelete(
            {Listed(QStringLiteral("C"), 30, 55), Listed(QStringLiteral("B"), 30, 55)}));
        Link.Run();
        Link.Settle();
        EXPECT_FALSE(Change.IsRunning());
    }
    int Sent(uint8_t ACmd) const {
        return int(std::count_if(Link.Sent.begin(), Link.Sent.end(),
                                 [&](const TChainRequest& R) { return R.CmdChar == ACmd; }));
    }
    // What the change said of each file is what the card holds.
    void ExpectTrueOfTheCard() const {
        for (const auto& [name, copy] : Told) {
            if (copy != TSDCardCopy::NotKnown) {
                EXPECT_EQ(Card.Files.count(name), copy == TSDCardCopy::Whole ? 1u : 0u)
                    << qPrintable(name);
            }
        }
    }
};

// Requests are counted from 1 in the order they go: the deletion of C, its repeats, the card's
// list when one is read, then the deletion of B.
struct TDeleteRow {
    const char* Name;
    std::vector<TFault> Faults;
    std::set<std::pair<int, int>> LostPieces;
    TSDCardEnd End;
    std::vector<std::pair<const char*, TSDCardCopy>> Told;
    QStringList OnCard;
    int Lists;  // readings of the card's list sent
    const char* Says;
};

void PrintTo(const TDeleteRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

class DeleteRows : public CardChangeTest, public ::testing::WithParamInterface<TDeleteRow> {};

TEST_P(DeleteRows, EachFileIsSaidGoneOnlyWhenTheCardNoLongerHoldsIt) {
    const TDeleteRow& r = GetParam();
    testscope::TLanguageScope english(2);
    Link.Faults = r.Faults;
    Link.LostPieces = r.LostPieces;
    DeleteCB();
    EXPECT_EQ(Change.End(), r.End) << Change.ResultText().toStdString();
    std::vector<std::pair<QString, TSDCardCopy>> told;
    for (const auto& [n, c] : r.Told) told.emplace_back(QString::fromLatin1(n), c);
    EXPECT_EQ(Told, told);
    QStringList onCard;
    for (const auto& [name, f] : Card.Files) onCard << name;
    EXPECT_EQ(onCard, r.OnCard);
    EXPECT_EQ(Sent(SD_GET_FILE_LIST), r.Lists);
    EXPECT_TRUE(Change.ResultText().contains(QString::fromUtf8(r.Says)))
        << Change.ResultText().toStdString();
    ExpectTrueOfTheCard();
}

constexpr auto kGone = TSDCardCopy::Gone;
constexpr auto kWhole = TSDCardCopy::Whole;
constexpr auto kNotKnown = TSDCardCopy::NotKnown;

INSTANTIATE_TEST_SUITE_P(
    Faults, DeleteRows,
    ::testing::Values(
        TDeleteRow{"sound_link",
                   {},
                   {},
                   TSDCardEnd::Done,
                   {{"C", kGone}, {"B", kGone}},
                   {"A"},
                   0,
                   "2 files deleted"},
        // The meter deletes C, its acknowledgement is lost; the repeat is refused (no file C).
        TDeleteRow{"answer_lost_repeat_refused",
                   {{1, TFate::AnswerLost}},
                   {},
                   TSDCardEnd::Done,
                   {{"C", kGone}, {"B", kGone}},
                   {"A"},
                   1,
                   "2 files deleted"},
        // Its acknowledgement comes two waits late, after the repeat's refusal.
        TDeleteRow{"answer_late_repeat_refused",
                   {{1, TFate::Late, 2}},
                   {},
                   TSDCardEnd::Done,
                   {{"C", kGone}, {"B", kGone}},
                   {"A"},
                   1,
                   "2 files deleted"},
        TDeleteRow{"request_lost",
                   {{1, TFate::RequestLost}},
                   {},
                   TSDCardEnd::Done,
                   {{"C", kGone}, {"B", kGone}},
                   {"A"},
                   0,
                   "2 files deleted"},
        // Refused and not carried out: the card still lists C.
        TDeleteRow{"refused",
                   {{1, TFate::Refused}},
                   {},
                   TSDCardEnd::Failed,
                   {{"C", kWhole}},
                   {"A", "B", "C"},
                   1,
                   "The meter refused the deletion of C."},
        // The card's list loses a piece at every reading: whether C went is not known.
        TDeleteRow{"answer_lost_and_the_list_never_whole",
                   {{1, TFate::AnswerLost}},
                   {{3, 1}, {4, 1}, {5, 1}, {6, 1}},
                   TSDCardEnd::NotKnown,
                   {{"C", kNotKnown}},
                   {"A", "B"},
                   4,
                   "Whether the meter deleted C is not known"},
        // The second deletion's acknowledgement is lost and the meter then stays silent.
        TDeleteRow{"second_answer_lost_then_silence",
                   {{2, TFate::AnswerLost},
                    {3, TFate::RequestLost},
                    {4, TFate::RequestLost},
                    {5, TFate::RequestLost},
                    {6, TFate::RequestLost},
                    {7, TFate::RequestLost},
                    {8, TFate::RequestLost},
                    {9, TFate::RequestLost},
                    {10, TFate::RequestLost}},
                   {},
                   TSDCardEnd::NotKnown,
                   {{"C", kGone}, {"B", kNotKnown}},
                   {"A"},
                   4,
                   "The meter did not answer the deletion of B (sent 4 times)."}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TFormatRow {
    const char* Name;
    std::vector<TFault> Faults;
    std::set<std::pair<int, int>> LostPieces;
    TSDCardEnd End;
    TSDCardCopy Watched;  // what is said of the watched file B
    bool CardEmpty;
    const char* Says;
};

void PrintTo(const TFormatRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}

class FormatRows : public CardChangeTest, public ::testing::WithParamInterface<TFormatRow> {};

TEST_P(FormatRows, TheCardIsSaidFormattedOnlyWhenItHoldsNoFile) {
    const TFormatRow& r = GetParam();
    testscope::TLanguageScope english(2);
    Link.Faults = r.Faults;
    Link.LostPieces = r.LostPieces;
    ASSERT_TRUE(Change.StartFormat({QStringLiteral("B")}));
    Link.Run();
    Link.Settle();
    EXPECT_FALSE(Change.IsRunning());
    EXPECT_EQ(Change.End(), r.End) << Change.ResultText().toStdString();
    EXPECT_EQ(Told,
              (std::vector<std::pair<QString, TSDCardCopy>>{{QStringLiteral("B"), r.Watched}}));
    EXPECT_EQ(Card.Files.empty(), r.CardEmpty);
    EXPECT_TRUE(Change.ResultText().contains(QString::fromUtf8(r.Says)))
        << Change.ResultText().toStdString();
    ExpectTrueOfTheCard();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FormatRows,
    ::testing::Values(
        TFormatRow{
            "sound_link", {}, {}, TSDCardEnd::Done, kGone, true, "The meter's card was formatted."},
        // Formatted, its acknowledgement lost: the repeat formats the empty card and is answered.
        TFormatRow{"answer_lost",
                   {{1, TFate::AnswerLost}},
                   {},
                   TSDCardEnd::Done,
                   kGone,
                   true,
                   "The meter's card was formatted."},
        // The repeat is refused: the card's list shows it empty.
        TFormatRow{"answer_lost_repeat_refused",
                   {{1, TFate::AnswerLost}, {2, TFate::Refused}},
                   {},
                   TSDCardEnd::Done,
                   kGone,
                   true,
                   "holds no file any more"},
        TFormatRow{"refused",
                   {{1, TFate::Refused}},
                   {},
                   TSDCardEnd::Failed,
                   kWhole,
                   false,
                   "The card was not formatted: it still holds files (3)."},
        TFormatRow{"refused_and_the_list_never_whole",
                   {{1, TFate::Refused}},
                   {{2, 2}, {3, 2}, {4, 2}, {5, 2}},
                   TSDCardEnd::NotKnown,
                   kNotKnown,
                   false,
                   "Whether the card was formatted is not known"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- The list ----

// Pieces as a meter sends them: total, first place and names (a name starting with '*' is an
// entry that is no run file).
struct TPiece {
    uint16_t Total, First;
    std::vector<const char*> Names;
};

QByteArray PieceBytes(const TPiece& APiece) {
    std::vector<TSDFileNameListData> entries;
    for (const char* n : APiece.Names)
        entries.push_back(n[0] == '*' ? Entry(n + 1, 600, 55, 1) : Entry(n, 600, 55));
    return ListPart(entries, uint16_t(entries.size()), APiece.First, APiece.Total);
}

TEST(SDListGather, AListIsWholeOnlyWhenEveryPlaceItCountsCameAndNothingContradicts) {
    const struct {
        const char* Name;
        std::vector<TPiece> Pieces;
        bool Whole, Spoiled;
        QStringList Listed;
        int Arrived;
    } cases[] = {
        {"two_pieces", {{3, 0, {"A", "B"}}, {3, 2, {"C"}}}, true, false, {"A", "B", "C"}, 3},
        {"a_piece_lost",
         {{4, 0, {"A"}}, {4, 2, {"C"}}, {4, 3, {"D"}}},
         false,
         false,
         {"A", "C", "D"},
         3},
        {"the_first_piece_lost",
         {{5, 2, {"C", "D"}}, {5, 4, {"E"}}},
         false,
         false,
         {"C", "D", "E"},
         3},
        {"a_piece_twice",
         {{2, 0, {"A"}}, {2, 0, {"A"}}, {2, 1, {"B"}}},
         true,
         false,
         {"A", "B"},
         2},
        {"out_of_order", {{3, 2, {"C"}}, {3, 0, {"A", "B"}}}, true, false, {"C", "A", "B"}, 3},
        {"not_a_run_file_counts_its_place", {{2, 0, {"*X", "B"}}}, true, false, {"B"}, 2},
        {"an_empty_card", {{0, 0, {}}}, true, false, {}, 0},
        // Pieces of two lists: the card changed, or a piece of an earlier reading came late.
        {"totals_disagree", {{3, 0, {"A", "B"}}, {2, 0, {"A", "B"}}}, false, true, {"A", "B"}, 2},
        {"another_entry_at_a_place",
         {{3, 0, {"A", "B"}}, {3, 1, {"C", "D"}}},
         false,
         true,
         {"A", "B"},
         2},
        {"a_name_at_two_places", {{3, 0, {"A", "B"}}, {3, 2, {"A"}}}, false, true, {"A", "B"}, 2},
        {"a_place_beyond_the_total", {{2, 1, {"B", "C"}}}, false, true, {}, 0},
        {"no_counts", {{0, 0, {"A"}}, {0, 0, {"B"}}, {0, 0, {"A"}}}, false, false, {"A", "B"}, 2},
    };
    for (const auto& c : cases) {
        TSDListGather g;
        QStringList listed;
        for (const TPiece& p : c.Pieces) {
            const QByteArray b = PieceBytes(p);
            std::vector<TFileListData> fresh;
            g.Take(reinterpret_cast<const uint8_t*>(b.constData()), size_t(b.size()), fresh);
            for (const TFileListData& f : fresh) listed << f.FileName;
        }
        EXPECT_EQ(g.fWhole(), c.Whole) << c.Name;
        EXPECT_EQ(g.fSpoiled(), c.Spoiled) << c.Name;
        EXPECT_EQ(listed, c.Listed) << c.Name;
        EXPECT_EQ(g.Arrived(), c.Arrived) << c.Name;
    }
}

// A list chain behind a card link: a piece lost is read again; a list that never comes whole
// ends failed, showing what came and saying what is missing.
class ListChainTest : public ::testing::Test {
protected:
    TFakeCard Card;
    TCardLink Link{Card};
    TSDListChain Chain;
    QStringList Shown;
    int Cleared = 0;

    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Link.Func());
        Link.Deliver = [this](const TCmdHandleData& AData) { Chain.Feed(AData); };
        Link.Elapse = [this] { return Chain.ElapseTimer(); };
        Chain.FOnFile = [this](const TFileListData& F, int ARow) {
            Shown.insert(ARow, F.FileName);
        };
        Chain.FOnCleared = [this] {
            Shown.clear();
            ++Cleared;
        };
    }
    void Files(int ACount, int APiece) {
        Card.PieceSize = APiece;
        for (int k = 0; k < ACount; ++k) Card.Files[QString(QChar('A' + k))] = {k + 1, 10, 55};
    }
};

TEST_F(ListChainTest, APieceLostIsReadAgainAndTheListEndsWhole) {
    // Two of four listed (pieces of one, the second and third lost), and the last piece lost,
    // which only its time-out shows.
    for (const std::set<std::pair<int, int>>& lost :
         {std::set<std::pair<int, int>>{{1, 2}, {1, 3}}, std::set<std::pair<int, int>>{{1, 4}}}) {
        Link.Sent.clear();
        Shown.clear();
        Files(4, 1);
        Link.LostPieces = lost;
        Chain.Start();
        Link.Run();
        EXPECT_EQ(Chain.State(), TChainState::Done) << Chain.ResultText().toStdString();
        EXPECT_TRUE(Chain.fWhole());
        EXPECT_EQ(Shown, (QStringList{"A", "B", "C", "D"}));
        EXPECT_EQ(Link.Sent.size(), 2u);
        EXPECT_TRUE(Chain.fIncompleteText().isEmpty());
    }
}

TEST_F(ListChainTest, AListThatNeverComesWholeEndsFailedAndSaysWhatCame) {
    testscope::TLanguageScope english(2);
    // Three of five listed (pieces of two), at every reading.
    Files(5, 2);
    for (int nth = 1; nth <= 4; ++nth) Link.LostPieces.insert({nth, 2});
    Chain.Start();
    Link.Run();
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Shown, (QStringList{"A", "B", "E"}));
    EXPECT_EQ(Link.Sent.size(), 4u);
    EXPECT_EQ(Chain.ResultText(),
              QStringLiteral("The file list is incomplete: 3 of its 5 entries arrived, so files "
                             "may be missing from it. Close this window and open it again to "
                             "read the list again."));
}

TEST_F(ListChainTest, PiecesOfTwoListsAreForgottenAndTheListIsReadAgain) {
    Files(3, 2);
    Chain.Start();
    // A piece of an earlier reading, when the card still held a fourth file, then the card's.
    ASSERT_TRUE(Chain.Feed(
        *BlockFrame(PACKET_LIST_PIECE, SD_GET_FILE_LIST, PieceBytes({4, 0, {"A", "B"}}))));
    Link.Run();
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_EQ(Cleared, 1);
    EXPECT_EQ(Shown, (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(Chain.fWhole());
}

TEST(SDListChain, WhatALostPieceLeavesIsSaidInTheInterfacesLanguage) {
    const std::pair<int, const char*> cases[] = {
        {1, "文件名称列表不完整:2个条目中只收到1个,可能缺少文件.请关闭窗口后重新打开以再次读取."},
        {2,
         "The file list is incomplete: 1 of its 2 entries arrived, so files may be missing "
         "from it. Close this window and open it again to read the list again."},
        {3,
         "La liste des fichiers est incomplète : 1 de ses 2 entrées sont arrivées, des fichiers "
         "peuvent donc y manquer. Fermez cette fenêtre et rouvrez-la pour relire la liste."}};
    for (const auto& [language, text] : cases) {
        testscope::TLanguageScope scope(language);
        TSDListChain chain;
        chain.FMaxResends = 0;
        chain.SetSendFunc([](const QString&, const TChainRequest&) { return true; });
        chain.Start();
        chain.Feed(*BlockFrame(PACKET_REPLY, SD_GET_FILE_LIST, PieceBytes({2, 1, {"B"}})));
        EXPECT_EQ(chain.State(), TChainState::Failed);
        EXPECT_EQ(chain.ResultText(), QString::fromUtf8(text));
    }
}

}  // namespace
