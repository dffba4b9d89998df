// The meter-state soak reads what a write's status line claims (ReadClaim): every form the setup
// writes its report in must come back as the blocks it names, or the soak's check of the claim
// against the meter would pass over a false one.

#include <gtest/gtest.h>

#include "meterstate_soak_testutil.h"
#include "scope_testutil.h"
#include "uProtocolDef.h"
#include "uSetupWriteReport.h"

using soak::ReadClaim;
using soak::TClaim;

namespace {

// Each row pairs a write report with what ReadClaim must read back from its text: the completeness
// flag, the three block sets, the block the write stopped at, and whether Refused() holds.
struct TClaimRow {
    const char* Name;
    TWriteReport Report;
    bool Complete;
    std::set<uint8_t> Taken, NotSent, RefusedGoingOn;
    // The block the write stopped at; 0 in every row whose stop is TWriteStop::None.
    uint8_t Stopped;
    bool Refused;
};

// Builds a report from its parts. ARefused defaults to empty, so only the last row passes it, for
// a write that went on past a refused rate block.
TWriteReport Report(std::vector<uint8_t> ATaken, uint8_t AStopped, TWriteStop AWhy,
                    std::vector<uint8_t> ANotSent, std::vector<uint8_t> ARefused = {}) {
    TWriteReport r;
    r.Taken = std::move(ATaken);
    r.Stopped = AStopped;
    r.Why = AWhy;
    r.NotSent = std::move(ANotSent);
    r.Refused = std::move(ARefused);
    return r;
}

}  // namespace

TEST(MeterStateClaim, EveryFormOfTheReportReadsBack) {
    const testscope::TLanguageScope english(2);  // the soak's program speaks English
    const uint8_t rate = ZOR8_SAMPLE_RATE, templets = ZOR_8_SENSOR_TEMPLET_DATA,
                  channels = ZOR_8_RUN_CONFIG_DATA, init = PARAMETER_INIT;
    const TWriteStop none = TWriteStop::None;
    // The rows cover a write taken whole, an empty write, a refused stop, an unanswered set, a
    // dialog closed while a set waited, and a refusal the write went on past. Only the refused
    // stop expects Refused() true. The refusal that was passed over lands in RefusedGoingOn with
    // Complete false.
    const TClaimRow rows[] = {
        {"every block taken",
         Report({rate, templets, channels, init}, 0, none, {}),
         true,
         {rate, templets, channels, init},
         {},
         {},
         0,
         false},
        {"nothing to write", Report({}, 0, none, {}), true, {}, {}, {}, 0, false},
        {"refused, the rest not sent",
         Report({rate}, templets, TWriteStop::Refused, {channels, init}),
         false,
         {rate},
         {channels, init},
         {},
         templets,
         true},
        {"not answered",
         Report({rate, templets}, channels, TWriteStop::NoAnswer, {init}),
         false,
         {rate, templets},
         {init},
         {},
         channels,
         false},
        {"the dialog closed while a set waited",
         Report({}, templets, TWriteStop::Closed, {channels, init}),
         false,
         {},
         {channels, init},
         {},
         templets,
         false},
        {"refused, the write going on without it",
         Report({templets, channels, init}, 0, none, {}, {rate}),
         false,
         {templets, channels, init},
         {},
         {rate},
         0,
         false},
    };
    // Each report is turned into its status-line text, and that text is read back. The row name
    // and the text are kept together so that a failing field shows which form was misread.
    for (const TClaimRow& row : rows) {
        const QString text = fWriteReportText(row.Report);
        const TClaim c = ReadClaim(text);
        const std::string where = std::string(row.Name) + ": " + text.toStdString();
        EXPECT_EQ(c.Complete, row.Complete) << where;
        EXPECT_EQ(c.Taken, row.Taken) << where;
        EXPECT_EQ(c.NotSent, row.NotSent) << where;
        EXPECT_EQ(c.RefusedGoingOn, row.RefusedGoingOn) << where;
        EXPECT_EQ(c.Stopped, row.Stopped) << where;
        EXPECT_EQ(c.Refused(), row.Refused) << where;
    }
}
