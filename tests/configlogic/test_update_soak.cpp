// The firmware update over a link that misbehaves at random, on a virtual clock: many seeds, each
// drawing a file (TI-TXT, Intel HEX or binary) and the fates of every request. Each seed enters
// update mode, then runs AUTO (or ERASE and PROGR) under the faults, and AUTO again at once over a
// sound link when the first did not end done. Against the image the meter holds, every run must
// keep these:
// - done only when the meter holds the file's image (but for a run the loss no program can see
//   hit: uSimFaultDraw.h);
// - "not done" only when it is so: the meter did not enter update mode, was not erased, or lacks
//   bytes of the file; otherwise "not known";
// - the run sends the erase, then the file's lines or blocks in order, none twice;
// - every run ends within its bound: three waits, two for each repeat, and for each fault drawn in
//   it or in the run before (whose late answers it may still meet) an erase's wait and two more;
// - after a run that did not end done, AUTO at once over a sound link ends done over the image.
// ZOR8_SOAK_SEED / ZOR8_SOAK_RUNS choose the seeds; a failing seed prints its script and the line
// that replays it.

#include <gtest/gtest.h>

#include <iostream>

#include "firmware_testutil.h"
#include "linkscript_testutil.h"
#include "scope_testutil.h"
#include "uZOR8UpdateChain.h"
#include "update_soak_testutil.h"

using namespace linktest;
using namespace updatesoak;

namespace {

constexpr qint64 kWait = 1000;
// An erase takes the meter longer than a line: the program waits ten times a line's wait for it;
// here five, still longer than an answer of the run before lives (uRequestChain.h), which may
// hold the erase's answer back on a line that keeps answers in order.
constexpr qint64 kEraseWait = 5 * kWait;

class UpdateSoak : public ::testing::TestWithParam<TFileKindRow> {
protected:
    testscope::TLanguageScope English{2};
};

// One seed from start to end; false with the reason when an invariant broke.
class TSeedRun {
public:
    TSeedRun(TFirmwareKind AKind, uint64_t ASeed) : FSeed(ASeed) {
        File = fDrawFile(AKind, ASeed);
        Chain.SetCommID(fwtest::kMeter);
        Chain.SetFile(File);
        Chain.FTimeoutMs = int(kWait);
        Chain.FEraseTimeoutMs = int(kEraseWait);
        Chain.FMaxResends = 3;
        Chain.SetSendFunc(Link.Func());
        Link.BindClock(Chain, kWait);
        Link.Meter = [this](const TChainRequest& R) { return Meter.Handle(R); };
        Link.Deliver = [this](const TCmdHandleData& D) { Chain.Feed(D); };
        Link.Seed(ASeed);
        // ZOR8_SOAK_TRACE=1: the exchange's lines, on the link's clock.
        if (qEnvironmentVariableIsSet("ZOR8_SOAK_TRACE"))
            QObject::connect(&Chain, &TRequestChain::Line, [this](uint32_t, const QString& AText) {
                std::cerr << Link.Now << " ms: " << AText.toStdString() << "\n";
            });
    }

    // How the first AUTO (or ERASE) run under faults ended, and whether a loss went unseen.
    TZOR8UpdateChain::TOutcome FirstOutcome = TZOR8UpdateChain::TOutcome::Done;
    bool Unseen = false;
    bool Fooled = false;  // the unseen loss made it say done over another image

    std::string Run() {
        std::string why = pEnter();
        if (why.empty()) why = pUpdate();
        if (why.empty()) {
            // What comes after the end changes nothing.
            const TChainState before = Chain.State();
            Link.Settle();
            if (Chain.State() != before) why = "an answer after the end changed the run's end";
        }
        return why;
    }
    std::string Script() const {
        return Link.fScript() + fFileText(File) + "\n" + FLog.str() + ReplayLine(FSeed);
    }

    TFirmwareFile File;
    TZOR8UpdateChain Chain;
    TLink Link;
    TFlashMeter Meter;

private:
    struct TRunMark {
        size_t Sent;
        size_t Applied;
        qint64 At;
    };
    TRunMark pMark() const { return {Link.Sent.size(), Link.Applied.size(), Link.Now}; }
    // The faults of the run since AMark, and whether the unseen loss hit it.
    int fFaultsSince(const TRunMark& AMark) const {
        return int(Link.Applied.size() - AMark.Applied);
    }
    bool fUnseenSince(const TRunMark& AMark) const {
        for (const int64_t r : Link.fUnseenHarm())
            if (r > int64_t(AMark.Sent)) return true;
        return false;
    }
    // The answers since AMark whose bytes may have made an answer of another command: a stale
    // frame before them, or a byte of their head changed (a byte of the payload of an
    // acknowledgement without one is of its head).
    int fStaleSince(const TRunMark& AMark) const {
        int n = 0;
        for (size_t k = AMark.Applied; k < Link.Applied.size(); ++k) {
            const TByteFate f = Link.Applied[k].first.Answer.Fate;
            n += f == TByteFate::Stale || f == TByteFate::HeadByte || f == TByteFate::PayloadByte;
        }
        return n;
    }
    std::string fBound(const TRunMark& AMark, int AFaultsBefore, int ARepeats) const {
        const qint64 took = Link.Now - AMark.At;
        // Three waits (the life of the answers of the run before, the quiet wait after the
        // erase, the quiet wait before done), two for a repeat (its wait and the quiet one), and
        // for each fault in the run or the one before, the longest wait there is and a quiet one.
        // Such an answer of another command is one nothing was owed: the next request of that
        // command waits until answers of it have outlived their life, three of its waits and half
        // of one.
        const int faults = fFaultsSince(AMark) + AFaultsBefore;
        const int stale = fStaleSince(AMark) + FStaleBefore;
        const qint64 bound = kWait * (3 + 2 * ARepeats) + (2 * kWait + kEraseWait) * (1 + faults) +
                             stale * (TRequestChain::kAnswerLifeWaits * kEraseWait + kWait / 2);
        if (Chain.IsRunning()) return "the run does not end";
        if (took > bound)
            return "the run took " + std::to_string(took) + " ms, more than its bound " +
                   std::to_string(bound);
        return {};
    }
    void pNote(const char* AWhat) {
        FLog << AWhat << ": " << int(Chain.State()) << " " << int(Chain.Outcome()) << " at "
             << Link.Now << " ms: " << Chain.ResultText().toStdString() << "\n";
    }

    std::string pEnter() {
        for (int run = 0; run < 2; ++run) {
            const TRunMark mark = pMark();
            if (!Chain.Enter()) return "Enter did not start";
            Link.Run();
            pNote("enter");
            if (std::string why = fBound(mark, FFaultsBefore, Chain.FMaxResends); !why.empty())
                return why;
            FFaultsBefore = fFaultsSince(mark);
            FStaleBefore = fStaleSince(mark);
            const TZOR8UpdateChain::TOutcome o = Chain.Outcome();
            if (o == TZOR8UpdateChain::TOutcome::Done && !Meter.InUpdate && !fUnseenSince(mark))
                return "in update mode, it said, but the meter is not";
            // (Its answer damaged where no program can see it may name another mode.)
            if (o == TZOR8UpdateChain::TOutcome::NotDone && Meter.InUpdate && !fUnseenSince(mark))
                return "not in update mode, it said, but the meter is";
            if (o == TZOR8UpdateChain::TOutcome::Done) return {};
            if (run == 1) return "entering over a sound link did not end done";
            Link.Faulty = false;
        }
        return {};
    }

    // The sendings of one run: the erase (unless AErase is false), then a prefix of the steps.
    std::string fCheckSent(const TRunMark& AMark, bool AErase) const {
        std::vector<QByteArray> expected = fStepsOf(File);
        if (!AErase) expected.erase(expected.begin());
        const size_t n = Link.Sent.size() - AMark.Sent;
        if (n > expected.size()) return "more sendings than the file has steps";
        for (size_t i = 0; i < n; ++i)
            if (Link.Sent[AMark.Sent + i].Payload != expected[i])
                return "sending " + std::to_string(i + 1) + " is not the file's next step";
        return {};
    }

    // One AUTO, ERASE or PROGR run: its invariants.
    std::string pOneRun(int AKind /* 0 AUTO, 1 ERASE, 2 PROGR */) {
        const TRunMark mark = pMark();
        const std::map<int64_t, uint8_t> before = Meter.Image;
        const bool started = AKind == 0   ? Chain.Erase(true)
                             : AKind == 1 ? Chain.Erase(false)
                                          : Chain.Program();
        if (!started) return "the run did not start";
        Link.Run();
        pNote(AKind == 0 ? "auto" : AKind == 1 ? "erase" : "progr");
        if (std::string why = fBound(mark, FFaultsBefore, 0); !why.empty()) return why;
        FFaultsBefore = fFaultsSince(mark);
        FStaleBefore = fStaleSince(mark);
        if (AKind != 1)
            if (std::string why = fCheckSent(mark, AKind == 0); !why.empty()) return why;
        const bool whole = Meter.Image == TFlashMeter::fImageOf(File);
        const TZOR8UpdateChain::TOutcome o = Chain.Outcome();
        const TZOR8UpdateChain::TStage stage = Chain.Stage();
        if (AKind == 1) {
            if (o == TZOR8UpdateChain::TOutcome::Done && !Meter.Image.empty() &&
                !fUnseenSince(mark))
                return "erased, it said, but the meter holds bytes";
            if (o == TZOR8UpdateChain::TOutcome::NotDone && Meter.Image != before)
                return "not erased, it said, but the meter's image changed";
            return {};
        }
        if (o == TZOR8UpdateChain::TOutcome::Done && !whole && !fUnseenSince(mark))
            return "done, it said, over another image";
        if (o == TZOR8UpdateChain::TOutcome::NotDone) {
            if (stage == TZOR8UpdateChain::TStage::Erase && Meter.Image != before)
                return "the erase was refused, it said, but the meter's image changed";
            if (stage != TZOR8UpdateChain::TStage::Erase && whole)
                return "the meter lacks bytes of the file, it said, but holds its image";
        }
        if (Chain.ProgramKnownIncomplete() && whole)
            return "known incomplete, it said, but the meter holds the file's image";
        return {};
    }

    std::string pUpdate() {
        Link.Faulty = true;
        // A third of the seeds erase and program by hand; PROGR opens only after a done erase.
        const bool manual = FSeed % 3 == 2;
        const TRunMark mark = pMark();
        std::string why = pOneRun(manual ? 1 : 0);
        if (why.empty() && manual && Chain.Outcome() == TZOR8UpdateChain::TOutcome::Done)
            why = pOneRun(2);
        FirstOutcome = Chain.Outcome();
        Unseen = fUnseenSince(mark);
        Fooled = FirstOutcome == TZOR8UpdateChain::TOutcome::Done && !manual &&
                 Meter.Image != TFlashMeter::fImageOf(File);
        if (!why.empty() || Chain.Outcome() == TZOR8UpdateChain::TOutcome::Done) return why;
        // At once, over a sound link, with the late answers of the run before still on their way.
        Link.Faulty = false;
        why = pOneRun(0);
        if (why.empty() && Chain.Outcome() != TZOR8UpdateChain::TOutcome::Done)
            why = "AUTO over a sound link after a failed run did not end done";
        if (why.empty() && Meter.Image != TFlashMeter::fImageOf(File))
            why = "AUTO over a sound link ended done over another image";
        return why;
    }

    uint64_t FSeed;
    int FFaultsBefore = 0;
    int FStaleBefore = 0;
    std::ostringstream FLog;
};

TEST_P(UpdateSoak, EveryRunEndsTrueToTheMetersImage) {
    const TSoakSeeds seeds(100);
    int failed = 0;
    int ends[3] = {0, 0, 0};
    int unseen = 0, fooled = 0;
    for (int k = 0; k < seeds.Runs && failed < 3; ++k) {
        const uint64_t seed = seeds.First + uint64_t(k);
        TSeedRun run(GetParam().Kind, seed);
        const std::string why = run.Run();
        ++ends[int(run.FirstOutcome)];
        unseen += run.Unseen ? 1 : 0;
        fooled += run.Fooled ? 1 : 0;
        if (why.empty()) continue;
        ++failed;
        ADD_FAILURE() << GetParam().Name << " seed " << seed << ": " << why << "\n" << run.Script();
    }
    std::cout << GetParam().Name << ": " << seeds.Runs << " seeds from " << seeds.First
              << "; the run under faults ended done " << ends[0] << ", not done " << ends[1]
              << ", not known " << ends[2] << "; an unseen loss or damage in " << unseen
              << ", which made it say done over another image in " << fooled << "\n";
}

INSTANTIATE_TEST_SUITE_P(Files, UpdateSoak, ::testing::ValuesIn(kFileKinds),
                         [](const ::testing::TestParamInfo<TFileKindRow>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

}  // namespace
