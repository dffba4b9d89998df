// The generator of meter states the soaks draw from (tests/support/meterstate_gen_testutil.h):
// a seed gives one state, each patch names the field the comparison of dumps names, the simulator
// holds what the patches say, the seeds CI runs reach every edge value the soak promises, and the
// shrinker keeps exactly the fields a fault needs.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <map>
#include <set>

#include "meterstate_gen_testutil.h"
#include "sim_port_testutil.h"
#include "simstate_testutil.h"

using stategen::Generate;
using stategen::TPatch;
using stategen::TState;

namespace {

// The seeds the soak runs in CI.
constexpr uint64_t kSeeds = 200;
// The seeds whose every patch is checked (fewer in a sanitizer build, whose soak runs fewer).
#if defined(ZOR8_SANITIZED)
constexpr uint64_t kCheckedSeeds = 50;
#else
constexpr uint64_t kCheckedSeeds = kSeeds;
#endif

simstate::TSimState TidyState(const QTemporaryDir& ADir) {
    simport::Sim sim;
    EXPECT_TRUE(sim.start({}));
    const QString path = ADir.filePath(QStringLiteral("tidy.state"));
    EXPECT_TRUE(sim.control(QStringLiteral("dump-state ") + path));
    return simstate::ReadSimState(path);
}

// The patches laid over AState as the simulator lays them, in order.
simstate::TSimState Patched(simstate::TSimState AState, const std::vector<TPatch>& APatches) {
    for (const TPatch& p : APatches) {
        QByteArray& b = AState.Blocks[p.Cmd];
        const qsizetype end = qsizetype(p.Offset) + p.Bytes.size();
        if (b.size() < end) b = b.leftJustified(end, '\0');
        b.replace(qsizetype(p.Offset), p.Bytes.size(), p.Bytes);
    }
    return AState;
}

}  // namespace

TEST(MeterStateGen, ASeedGivesOneStateAndSeedsDiffer) {
    std::set<QByteArray> texts;
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        const QByteArray text = stategen::StateFileText(Generate(seed));
        EXPECT_EQ(stategen::StateFileText(Generate(seed)), text) << seed;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 50u);
}

// Each patch alone changes the field it names and no other, so that the fields a soak reports
// and the patches a shrunk state keeps speak of the same fields.
TEST(MeterStateGen, APatchChangesTheFieldItNames) {
    QTemporaryDir dir;
    const simstate::TSimState tidy = TidyState(dir);
    ASSERT_TRUE(tidy.Error.isEmpty()) << tidy.Error.toStdString();
    size_t checked = 0;
    for (uint64_t seed = 1; seed <= kCheckedSeeds; ++seed)
        for (const TPatch& p : Generate(seed).Patches) {
            const std::set<std::string> diff = simstate::DiffStates(tidy, Patched(tidy, {p}));
            if (diff.empty()) continue;  // the tidy meter's own bytes, drawn again
            ++checked;
            EXPECT_EQ(diff, std::set<std::string>{p.Field})
                << "seed " << seed << ": " << p.Field << " (" << p.What << ")";
        }
    EXPECT_GT(checked, 10 * kCheckedSeeds);
}

// The simulator takes every state of the CI seeds and holds what its patches say.
TEST(MeterStateGen, TheSimulatorHoldsWhatThePatchesSay) {
    QTemporaryDir dir;
    const simstate::TSimState tidy = TidyState(dir);
    simport::Sim sim;
    ASSERT_TRUE(sim.start({}));
    for (uint64_t seed = 1; seed <= kCheckedSeeds; ++seed) {
        const TState s = Generate(seed);
        const QString file = dir.filePath(QStringLiteral("state.state"));
        ASSERT_TRUE(stategen::WriteStateFile(s, file));
        ASSERT_TRUE(sim.control(QStringLiteral("load-state ") + file)) << seed;
        const QString dump = dir.filePath(QStringLiteral("dump.state"));
        ASSERT_TRUE(sim.control(QStringLiteral("dump-state ") + dump));
        const std::set<std::string> diff =
            simstate::DiffStates(Patched(tidy, s.Patches), simstate::ReadSimState(dump));
        EXPECT_TRUE(diff.empty()) << "seed " << seed << ": " << recdiff::Joined(diff);
    }
}

// The seeds CI runs reach every edge value the soak is to start from.
TEST(MeterStateGen, TheCiSeedsReachEveryEdgeValue) {
    std::map<std::string, int> seen;
    bool tidy = false;
    std::set<uint8_t> cut;  // the blocks answered short
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
        const TState s = Generate(seed);
        tidy = tidy || s.Patches.empty();
        for (const TPatch& p : s.Patches) {
            ++seen[p.What];
            if (p.ReplyBytes >= 0) cut.insert(p.Cmd);
        }
    }
    EXPECT_TRUE(tidy) << "no tidy meter among the seeds";
    EXPECT_GE(cut.size(), 4u) << "too few kinds of block answered short";
    const char* kinds[] = {"full length, no NUL",
                           "bytes after the NUL",
                           "GBK cut mid-character",
                           "GBK text",
                           "bytes no code page holds",
                           "control characters",
                           "empty",
                           "Boolean 2",
                           "Boolean 255",
                           "out of range 255",
                           "-0.0",
                           "NaN with payload",
                           "signalling NaN",
                           "+inf",
                           "-inf",
                           "smallest denormal",
                           "negative denormal",
                           "high below low",
                           "templet number 22",
                           "templet number 255",
                           "an ID another model has",
                           "full",
                           "counted beyond its room",
                           "one short of full",
                           "reserved bytes set",
                           "no extended functions",
                           "firmware below 3",
                           "languages offered",
                           "intervals offered",
                           "main",
                           "slave"};
    for (const char* k : kinds) EXPECT_GT(seen[k], 0) << k;
}

// The shrinker keeps exactly the patches a fault needs, whatever else was drawn.
TEST(MeterStateGen, TheShrinkerKeepsWhatTheFaultNeeds) {
    TState s = Generate(7);
    ASSERT_GT(s.Patches.size(), 10u);
    const std::string a = s.Patches[2].Field, b = s.Patches[s.Patches.size() - 3].Field;
    auto has = [](const TState& AState, const std::string& AField) {
        return std::any_of(AState.Patches.begin(), AState.Patches.end(),
                           [&](const TPatch& P) { return P.Field == AField; });
    };
    int calls = 0;
    const TState small = stategen::Shrink(s, [&](const TState& C) {
        ++calls;
        return has(C, a) && has(C, b);
    });
    ASSERT_EQ(small.Patches.size(), a == b ? 1u : 2u);
    EXPECT_TRUE(has(small, a));
    EXPECT_TRUE(has(small, b));
    EXPECT_LT(calls, 200);
}
