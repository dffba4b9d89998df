// Card replies damaged in their payload, end to end: the simulated meter changes one byte of a
// list part, a head or a data reply as it leaves (the protocol has no checksum), and the program
// over the pseudo-terminal lists and downloads with automatic saving on. Each case is checked
// where it lands: a byte damaged once is read again and the file under Data/ holds the card's
// every value; a byte the card gives the same at every reading leaves no file saved as whole,
// only a data-map entry marked incomplete; a name damaged at every reading is not offered.

#include <QRegularExpression>
#include <iostream>

#include "e2e_download_testutil.h"

using namespace e2etest;
using namespace inproc;

namespace {

using namespace e2edown;

// The card's groups are 55 bytes; a data request asks for 9 of them. In a data reply group k
// starts at 23 + 55 k: its time stamp at 2, its sample index at 6.
constexpr int Group(int AGroup, int AField) {
    return 23 + 55 * AGroup + AField;
}

enum class TLands { Whole, Incomplete, NotListed };

struct TCase {
    const char* Name;
    std::vector<const char*> Words;  // control words of the simulated meter
    TLands Lands;
    int Rows;  // of the first file, when it is incomplete
};

const TCase kCases[] = {
    {"sample_index_once", {"card-damage data 2 194 0x01"}, TLands::Whole, 0},
    {"time_stamp_once", {"card-damage data 3 %1 0x40"}, TLands::Whole, 0},
    {"bytes_delivered_once", {"card-damage data 2 20 0x01"}, TLands::Whole, 0},
    {"head_once", {"card-damage head 1 68 0x10"}, TLands::Whole, 0},
    {"list_name_once", {"card-damage list 1 12 0x80"}, TLands::Whole, 0},
    // Reply 2 and its reading again alike: the card's own, the file ends before group 13.
    {"sample_index_on_the_card", {"card-damage data 2 194 0x01 2"}, TLands::Incomplete, 12},
    {"list_name_at_every_reading",
     {"card-damage list 1 12 0x80", "card-damage list 2 12 0x81", "card-damage list 3 12 0x82",
      "card-damage list 4 12 0x83"},
     TLands::NotListed,
     0},
};

void PrintTo(const TCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class E2EDownloadDamage : public E2EDownload, public ::testing::WithParamInterface<TCase> {};

TEST_P(E2EDownloadDamage, NoFileIsSavedAsWholeOverADamagedReplyNorListedUnderADamagedName) {
    const TCase& c = GetParam();
    constexpr int kGroups = 60;
    StartWith({"--card-files", "2", "--card-groups", QString::number(kGroups)});
    QStringList names;
    QString status;
    App.OnNextDialog<TFormZOR8DownLoad>([&](TFormZOR8DownLoad& D) {
        WaitList(D);
        D.pSetTimeouts(2000, 3);
        for (const char* w : c.Words) {
            // %1: the time stamp of the last group of a reply, seen by the next one.
            QString word = QString::fromLatin1(w);
            if (word.contains(QStringLiteral("%1"))) word = word.arg(Group(8, 2));
            ASSERT_TRUE(Sim.Control(word));
        }
        D.pInit();  // the list again, under the damage
        WaitList(D);
        for (const TFileListData& f : D.ListChain()->Files()) names << f.FileName;
        status = D.StatusText();
        D.BtnALL()->click();
        D.BtnOK()->click();
        ASSERT_TRUE(WaitFor([&] { return !D.DownloadChain()->IsRunning(); }));
        // A download with a file cut short stays open to say so.
        if (D.isVisible()) D.reject();
    });
    App.Form->ActionDownload->trigger();
    // Every name offered is one the card holds: two stored files of 14 digits.
    for (const QString& n : names)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}$")).match(n).hasMatch())
            << n.toStdString();
    switch (c.Lands) {
        case TLands::Whole:
            ASSERT_EQ(names.size(), 2);
            for (int k = 1; k <= 2; ++k) ExpectCardFile(DataFile(App, names[k - 1]), k, kGroups);
            break;
        case TLands::Incomplete:
            ASSERT_EQ(names.size(), 2);
            EXPECT_EQ(DataFiles(App), QStringList{names[1] + QStringLiteral(".csv")});
            ExpectCardFile(DataFile(App, names[1]), 2, kGroups);
            ExpectIncompleteEntry(Sim.Path, names[0], c.Rows, kGroups);
            break;
        case TLands::NotListed:
            ASSERT_EQ(names.size(), 1);
            EXPECT_TRUE(
                status.contains(QStringLiteral("1 files of the list arrived with a "
                                               "damaged name")))
                << status.toStdString();
            EXPECT_EQ(DataFiles(App), QStringList{names[0] + QStringLiteral(".csv")});
            break;
    }
    if (HasFailure()) std::cerr << App.DebugText() << Sim.Out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Replies, E2EDownloadDamage, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace
