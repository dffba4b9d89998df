// The read-back both write chains run on: what it tells the block read back is, and the
// decisions it makes alike for the Setup and the sensor library chains (driven here through
// TReadBackChain alone): a refused read is asked again as often as a set goes out again, then the
// block is told not read; a chain told to stop after the set in flight reads nothing back.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "scope_testutil.h"
#include "setup_testutil.h"
#include "uBlockReadBack.h"
#include "uSensorLibWriteChain.h"
#include "uSetupWriteChain.h"

using namespace setuptest;
using sltest::SensorMeter;

namespace {

TEST(ReadBackVerdict, TheBlockHeldIsToldAgainstWhatWasSentAndWhatWasHeldBefore) {
    const QByteArray sent("new"), before("old"), other("odd");
    const struct {
        const char* What;
        TReadBackSides Sides;
        TReadBack Verdict;
    } cases[] = {
        {"as sent", {sent, sent, before}, TReadBack::AsSent},
        {"as before", {before, sent, before}, TReadBack::AsBefore},
        {"neither", {other, sent, before}, TReadBack::Otherwise},
        {"as sent, nothing known before", {sent, sent, std::nullopt}, TReadBack::AsSent},
        {"not as sent, nothing known before", {other, sent, std::nullopt}, TReadBack::NotAsSent},
        // A set equal to what the meter held: holding it is holding it as sent.
        {"the set was what it held", {sent, sent, sent}, TReadBack::AsSent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(fReadBackVerdict(c.Sides), c.Verdict);
    }
}

// A chain of each kind, started with one set in flight whose block can be read back.
struct TRig {
    const char* Name;
    std::function<std::unique_ptr<TReadBackChain>(TRecordingSender&)> Start;
};

std::unique_ptr<TReadBackChain> Begun(std::unique_ptr<TReadBackChain> AChain,
                                      TRecordingSender& ASender) {
    AChain->SetCommID(kMeter);
    AChain->SetSendFunc(ASender.Func());
    AChain->FMaxResends = 2;
    return AChain;
}

const TRig cRigs[] = {
    {"setup: the display settings",
     [](TRecordingSender& ASender) {
         auto chain = std::make_unique<TSetupWriteChain>();
         const TMeterControl meter = SetupMeter();
         TMeterControl held = meter;
         reinterpret_cast<uint8_t*>(&held.MeterDisplayConfigData)[0] ^= 1;
         TSetupWriteChain* setup = chain.get();
         auto begun = Begun(std::move(chain), ASender);
         EXPECT_TRUE(setup->StartDisplay(held, meter));
         return begun;
     }},
    {"library: the templets",
     [](TRecordingSender& ASender) {
         auto chain = std::make_unique<TSensorLibWriteChain>();
         TSensorLibWriteChain::TPlan plan;
         plan.Templets = SensorMeter().ZOR8ArraySensorTempletData;
         TSensorLibWriteChain* lib = chain.get();
         auto begun = Begun(std::move(chain), ASender);
         EXPECT_TRUE(lib->Start(plan));
         return begun;
     }},
};

int Reads(const TRecordingSender& ASender) {
    int n = 0;
    for (const TChainRequest& r : ASender.Sent) n += r.DataType == PACKET_READ;
    return n;
}

TEST(ReadBackChain, ARefusedReadIsAskedAgainAsOftenAsASetGoesAgainThenTheBlockIsNotRead) {
    const testscope::TLanguageScope english(alEnglish);
    for (const TRig& rig : cRigs) {
        SCOPED_TRACE(rig.Name);
        TRecordingSender sender;
        const auto chain = rig.Start(sender);
        const uint8_t set = sender.Last().CmdChar;
        while (chain->IsRunning() && sender.Last().DataType == PACKET_WRITE) chain->ElapseTimer();
        ASSERT_TRUE(chain->IsRunning());
        ASSERT_EQ(Reads(sender), 1);
        for (int refusal = 1; refusal <= chain->FMaxResends; ++refusal) {
            ASSERT_TRUE(chain->Feed(*NewFrame(PACKET_REFUSED, sender.Last().CmdChar)));
            ASSERT_TRUE(chain->IsRunning());
            EXPECT_EQ(Reads(sender), 1 + refusal);
        }
        chain->Feed(*NewFrame(PACKET_REFUSED, sender.Last().CmdChar));
        EXPECT_EQ(chain->State(), TChainState::Failed);
        EXPECT_EQ(Reads(sender), 1 + chain->FMaxResends);
        const TWriteReport r = chain->fReport();
        EXPECT_EQ(r.Stopped, set);
        EXPECT_EQ(r.Why, TWriteStop::NotKnown);
        EXPECT_EQ(r.StoppedDetail, fReadBackText(TReadBack::NotRead));
    }
}

TEST(ReadBackChain, AChainToldToStopAfterTheSetInFlightReadsNothingBack) {
    for (const TRig& rig : cRigs) {
        SCOPED_TRACE(rig.Name);
        TRecordingSender sender;
        const auto chain = rig.Start(sender);
        chain->pStopAfterInFlight();
        for (int guard = 0; chain->IsRunning() && guard < 10; ++guard) chain->ElapseTimer();
        EXPECT_EQ(chain->State(), TChainState::Failed);
        EXPECT_EQ(Reads(sender), 0);
        EXPECT_EQ(chain->fReport().Why, TWriteStop::NoAnswer);
    }
}

// The library chain told nothing of what the meter held before: a table read back that is not
// the one sent is told as such, and the copy takes it.
TEST(ReadBackChain, ATableNotAsSentWithNothingKnownBeforeIsToldNotAsSent) {
    const testscope::TLanguageScope english(alEnglish);
    TRecordingSender sender;
    TSensorLibWriteChain chain;
    chain.SetCommID(kMeter);
    chain.SetSendFunc(sender.Func());
    std::optional<TZOR8ArraySensorTempletSumData> taken;
    chain.FOnTempletsWritten = [&](const TZOR8ArraySensorTempletSumData& A) { taken = A; };
    TSensorLibWriteChain::TPlan plan;
    plan.Templets = SensorMeter().ZOR8ArraySensorTempletData;
    ASSERT_TRUE(chain.Start(plan));
    while (chain.IsRunning() && sender.Last().DataType == PACKET_WRITE) chain.ElapseTimer();
    ASSERT_EQ(sender.Last().DataType, PACKET_READ);
    TZOR8ArraySensorTempletSumData held = *plan.Templets;
    held.TempletData[0].SensorModelID ^= 1;
    ASSERT_TRUE(chain.Feed(
        *BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_TEMPLET_DATA, MakeSensorTempletSetPayload(held))));
    EXPECT_EQ(chain.State(), TChainState::Failed);
    EXPECT_EQ(chain.fReport().StoppedDetail, fReadBackText(TReadBack::NotAsSent));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(MakeSensorTempletSetPayload(*taken), MakeSensorTempletSetPayload(held));
}

}  // namespace
