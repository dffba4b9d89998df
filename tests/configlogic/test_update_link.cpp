// The update exchange over a link that misbehaves, on a virtual clock: an answer late by one, two
// or three waits, lost, doubled, together with a request lost or refused after it, for a TI-TXT,
// an Intel HEX and a binary file. The meter behind the link programs what it is sent; every run
// must end with the meter holding the file's image and saying so, or say the meter lacks bytes of
// the file when it does, or say that it is not known; never done over another image. The user
// then runs AUTO again over a sound link, and the meter is written whole. These are the fixed
// rows; test_update_soak.cpp draws the scripts.

#include <gtest/gtest.h>

#include "firmware_testutil.h"
#include "linkscript_testutil.h"
#include "scope_testutil.h"
#include "uZOR8UpdateChain.h"

using namespace linktest;

namespace {

// How a run ends: the meter holds the file's image and the run says so; the run says the meter
// lacks bytes of the file (it does); the run says it is not known; or the run says done over
// another image, which no count of bare answers can see (a doubled acknowledgement and then a
// request lost: see README.md, "Calibration and firmware update").
enum class TEnd { Whole, NotDone, NotKnown, Blind };

constexpr int kLast = -1;  // the fault hits the last line or block that carries data

struct TRow {
    const char* Name;
    std::vector<TFault>
        Faults;   // Nth: the line or block from 1; the erase before it is not counted
    TEnd Text;    // how the run ends for a text file
    TEnd Binary;  // and for a binary one
};

const TRow kRows[] = {
    {"sound_link", {}, TEnd::Whole, TEnd::Whole},
    // Within its wait a late answer is an answer; later, the run stops there.
    {"late_within_the_wait", {{2, TFate::Late, 0.6}}, TEnd::Whole, TEnd::Whole},
    {"late_by_one_and_a_half_waits", {{2, TFate::Late, 1.5}}, TEnd::NotDone, TEnd::NotDone},
    {"late_by_two_and_a_half_waits", {{2, TFate::Late, 2.5, true}}, TEnd::NotDone, TEnd::NotDone},
    {"late_by_nearly_three_waits", {{2, TFate::Late, 2.95}}, TEnd::NotDone, TEnd::NotDone},
    {"late_then_the_next_lost",
     {{2, TFate::Late, 2.2}, {3, TFate::RequestLost}},
     TEnd::NotDone,
     TEnd::NotDone},
    {"late_then_refused",
     {{2, TFate::Late, 1.5}, {3, TFate::Refused}},
     TEnd::NotDone,
     TEnd::NotDone},
    {"late_in_order_within_the_wait_then_refused",
     {{2, TFate::Late, 0.7, true}, {3, TFate::Refused}},
     TEnd::NotDone,
     TEnd::NotDone},
    {"answer_lost", {{2, TFate::AnswerLost}}, TEnd::NotDone, TEnd::NotDone},
    {"the_last_answer_lost", {{kLast, TFate::AnswerLost}}, TEnd::NotKnown, TEnd::NotKnown},
    // All is written, but a surplus answer shows: the run was one answer ahead, and what the
    // meter holds is not known. A text file shows it in the quiet wait after its last line, a
    // binary one while its end is on the wire.
    {"doubled", {{2, TFate::Doubled}}, TEnd::NotKnown, TEnd::NotKnown},
    {"the_last_doubled", {{kLast, TFate::Doubled}}, TEnd::NotKnown, TEnd::NotKnown},
    {"doubled_then_the_last_refused",
     {{2, TFate::Doubled}, {kLast, TFate::Refused}},
     TEnd::NotKnown,
     TEnd::NotKnown},
    // Two answers ahead, the refusal of the last line that programs bytes comes after the answer
    // taken for the last line: the quiet wait sees it.
    {"doubled_twice_then_the_last_refused",
     {{2, TFate::Doubled}, {4, TFate::Doubled}, {kLast, TFate::Refused}},
     TEnd::NotKnown,
     TEnd::NotKnown},
    // Two doubled answers put the count ahead, unseen when the run then fails at a refusal: the
    // answer late between them lands in the next run, whose erase must wait it out.
    {"doubled_twice_a_late_answer_between_then_refused",
     {{2, TFate::Doubled}, {3, TFate::Late, 1.05}, {4, TFate::Doubled}, {5, TFate::Refused}},
     TEnd::NotDone,
     TEnd::NotKnown},  // every block went before the refusal showed
    // One answer ahead, the refusal of a later line or block comes late, by up to three waits:
    // the run is done only once the answers of its last request outlived their life, so it is
    // seen, however late within that life it comes.
    {"doubled_then_refused_late_by_one_and_a_half_waits",
     {{1, TFate::Doubled}, {3, TFate::Refused, 1.5}},
     TEnd::NotKnown,
     TEnd::NotKnown},
    {"doubled_then_the_last_refused_late_by_three_waits",
     {{2, TFate::Doubled}, {kLast, TFate::Refused, 3.0}},
     TEnd::NotKnown,
     TEnd::NotKnown},
    {"doubled_then_the_last_refused_late_in_order",
     {{2, TFate::Doubled}, {kLast, TFate::Refused, 2.4, true}},
     TEnd::NotKnown,
     TEnd::NotKnown},
    {"doubled_then_the_next_lost",
     {{2, TFate::Doubled}, {3, TFate::RequestLost}},
     TEnd::Blind,
     TEnd::Blind},
};

struct TFileKind {
    const char* Name;
    TFirmwareKind Kind;
};

const TFileKind kKinds[] = {{"TI_TXT", TFirmwareKind::TiTxt},
                            {"Intel_HEX", TFirmwareKind::IntelHex},
                            {"binary", TFirmwareKind::Binary}};

void PrintTo(const TRow& ARow, std::ostream* AOut) {
    *AOut << ARow.Name;
}
void PrintTo(const TFileKind& AKind, std::ostream* AOut) {
    *AOut << AKind.Name;
}

QByteArray Image(int ASize) {
    QByteArray b(ASize, '\0');
    for (int k = 0; k < ASize; ++k) b[k] = char(1 + (k * 29) % 251);
    return b;
}

// Six data lines or blocks: the last shorter than the rest.
TFirmwareFile FileOf(TFirmwareKind AKind) {
    const QByteArray image = Image(AKind == TFirmwareKind::Binary ? 5 * 256 + 40 : 5 * 8 + 3);
    QByteArray content;
    if (AKind == TFirmwareKind::Binary) {
        content = image;
    } else if (AKind == TFirmwareKind::TiTxt) {
        content = "@4400\n";
        for (qsizetype at = 0; at < image.size(); at += 8)
            content += image.mid(at, 8).toHex(' ').toUpper() + "\n";
        content += "q\n";
    } else {
        content = fwtest::HexRecord(4, 0, QByteArray(2, '\0')) + "\n";
        for (qsizetype at = 0; at < image.size(); at += 8)
            content += fwtest::HexRecord(0, uint16_t(0x4400 + at), image.mid(at, 8)) + "\n";
        content += fwtest::HexRecord(1, 0, {}) + "\n";
    }
    TFirmwareFile file;
    TFirmwareError error;
    EXPECT_TRUE(fParseFirmware(content, AKind, file, error)) << error.fText().toStdString();
    return file;
}

class UpdateLink : public ::testing::TestWithParam<std::tuple<TFileKind, TRow>> {
protected:
    testscope::TLanguageScope English{2};
    TZOR8UpdateChain Chain;
    TLink Link;
    TFlashMeter Meter;
    TFirmwareFile File;

    void SetUp() override {
        Chain.SetCommID(fwtest::kMeter);
        Chain.SetSendFunc(Link.Func());
        Link.BindClock(Chain, 1000);  // a wait of 1000 ms on the link's clock
        Chain.FTimeoutMs = 1000;
        Chain.FEraseTimeoutMs = 1000;
        Link.Meter = [this](const TChainRequest& R) { return Meter.Handle(R); };
        Link.Deliver = [this](const TCmdHandleData& D) { Chain.Feed(D); };
    }
    // The sending of the erase and the file's steps, in order: a run sends a prefix of it.
    std::vector<QByteArray> Expected() const {
        std::vector<QByteArray> out{QByteArray()};
        if (File.fType() == ftText) {
            out.insert(out.end(), File.Lines.begin(), File.Lines.end());
        } else {
            for (qsizetype at = 0; at < File.Bytes.size(); at += FIRMWARE_BIN_BLOCK) {
                QByteArray block(4, '\0');
                qToLittleEndian<uint32_t>(uint32_t(at), block.data());
                out.push_back(block + File.Bytes.mid(at, FIRMWARE_BIN_BLOCK));
            }
            out.emplace_back();  // the end of the binary write
        }
        return out;
    }
    // One AUTO run from the user's click to its end; the sendings it made.
    std::vector<TChainRequest> Auto() {
        const size_t before = Link.Sent.size();
        EXPECT_TRUE(Chain.Erase(true));
        Link.Run();
        return {Link.Sent.begin() + qsizetype(before), Link.Sent.end()};
    }
    // What every run must hold, whatever the link did: the file in order, nothing sent twice, and
    // done only over the file's image (but for the one case the count cannot see).
    void CheckRun(const std::vector<TChainRequest>& ASent, TEnd AExpected) {
        const std::vector<QByteArray> expected = Expected();
        ASSERT_LE(ASent.size(), expected.size());
        for (size_t i = 0; i < ASent.size(); ++i)
            EXPECT_EQ(ASent[i].Payload, expected[i]) << "sending " << i + 1;
        const bool whole = Meter.Image == TFlashMeter::fImageOf(File);
        const TZOR8UpdateChain::TOutcome o = Chain.Outcome();
        switch (AExpected) {
            case TEnd::Whole:
                EXPECT_EQ(Chain.State(), TChainState::Done) << Chain.ResultText().toStdString();
                EXPECT_TRUE(whole);
                EXPECT_FALSE(Chain.ProgramIncomplete());
                break;
            case TEnd::NotDone:
                EXPECT_EQ(Chain.State(), TChainState::Failed);
                EXPECT_EQ(o, TZOR8UpdateChain::TOutcome::NotDone);
                EXPECT_FALSE(whole);
                EXPECT_TRUE(Chain.ProgramIncomplete());
                break;
            case TEnd::NotKnown:
                EXPECT_EQ(Chain.State(), TChainState::Failed);
                EXPECT_EQ(o, TZOR8UpdateChain::TOutcome::NotKnown)
                    << Chain.ResultText().toStdString();
                EXPECT_TRUE(Chain.ProgramIncomplete());
                break;
            case TEnd::Blind:
                EXPECT_EQ(Chain.State(), TChainState::Done);
                EXPECT_FALSE(whole);
                EXPECT_FALSE(Link.fUnseen().empty());  // the soaks leave it out, and only it
                break;
        }
        if (Chain.State() == TChainState::Done && AExpected != TEnd::Blind) {
            EXPECT_TRUE(whole);
        }
    }
};

TEST_P(UpdateLink, EveryRunEndsWithTheFileImageOrSaysItFailed) {
    const TRow& row = std::get<1>(GetParam());
    File = FileOf(std::get<0>(GetParam()).Kind);
    Chain.SetFile(File);
    ASSERT_TRUE(Chain.Enter());
    Link.Run();
    ASSERT_EQ(Chain.State(), TChainState::Done);
    // The faults hit the first run only, by its sendings: the erase, then the lines or blocks.
    const int steps = int(Expected().size()) - (File.fType() == ftBin ? 2 : 1);
    const int lastData = File.fType() == ftBin ? steps : steps - 1;
    for (TFault f : row.Faults) {
        f.Nth = (f.Nth == kLast ? lastData : f.Nth) + 1 + int(Link.Sent.size());
        Link.Faults.push_back(f);
    }
    const TEnd expected = File.fType() == ftBin ? row.Binary : row.Text;
    CheckRun(Auto(), expected);
    if (HasFailure() || expected == TEnd::Whole) return;
    // The user runs AUTO again, at once, over a sound link; late answers are still on their way.
    // The first such run ends done.
    Link.Faults.clear();
    for (int run = 0; run < 1 && Chain.State() != TChainState::Done; ++run) {
        SCOPED_TRACE(run + 2);
        const std::vector<TChainRequest> sent = Auto();
        CheckRun(sent, TEnd::Whole);
    }
    EXPECT_EQ(Chain.State(), TChainState::Done);
    // What comes after the end changes nothing.
    Link.Settle();
    EXPECT_EQ(Chain.State(), TChainState::Done);
}

INSTANTIATE_TEST_SUITE_P(ScriptsAndFiles, UpdateLink,
                         ::testing::Combine(::testing::ValuesIn(kKinds),
                                            ::testing::ValuesIn(kRows)),
                         [](const ::testing::TestParamInfo<std::tuple<TFileKind, TRow>>& AInfo) {
                             return std::string(std::get<0>(AInfo.param).Name) + "_" +
                                    std::get<1>(AInfo.param).Name;
                         });

}  // namespace

namespace {

// A run fails at a line or block whose answer comes 2 to 3 waits late, overtaken or holding back
// what comes after it; AUTO goes again at once over a sound link. Its erase drains the link: the
// first line goes only once no answer has come for a whole wait, so the late answer is dropped,
// never taken for a line's, and the run ends done over the file's image.
TEST(UpdateAfterAFailedRun, AutoAtOnceIsNotMisledByALateAnswerOfTheRunBefore) {
    const testscope::TLanguageScope english{2};
    for (const TFileKind& kind : kKinds) {
        for (const double late : {1.2, 2.0, 2.2, 2.5, 2.9}) {
            for (const bool inOrder : {false, true}) {
                SCOPED_TRACE(std::string(kind.Name) + " late by " + std::to_string(late) +
                             (inOrder ? " in order" : " overtaken"));
                TZOR8UpdateChain chain;
                TLink link;
                TFlashMeter meter;
                const TFirmwareFile file = FileOf(kind.Kind);
                chain.SetFile(file);
                chain.SetSendFunc(link.Func());
                link.BindClock(chain, 1000);
                chain.FTimeoutMs = chain.FEraseTimeoutMs = 1000;
                link.Meter = [&](const TChainRequest& R) { return meter.Handle(R); };
                link.Deliver = [&](const TCmdHandleData& D) { chain.Feed(D); };
                ASSERT_TRUE(chain.Enter());
                link.Run();
                ASSERT_EQ(chain.State(), TChainState::Done);
                // The erase, then the third line or block.
                link.Faults = {{int64_t(link.Sent.size()) + 4, TFate::Late, late, inOrder}};
                ASSERT_TRUE(chain.Erase(true));
                link.Run();
                ASSERT_EQ(chain.State(), TChainState::Failed);
                EXPECT_EQ(chain.Outcome(), TZOR8UpdateChain::TOutcome::NotDone);
                EXPECT_FALSE(link.IsQuiet());  // the late answer is still on its way
                link.Faulty = false;
                ASSERT_TRUE(chain.Erase(true));
                link.Run();
                EXPECT_EQ(chain.State(), TChainState::Done) << chain.ResultText().toStdString();
                EXPECT_EQ(meter.Image, TFlashMeter::fImageOf(file));
                EXPECT_TRUE(link.IsQuiet());
            }
        }
    }
}

}  // namespace
