// Setup's write chain and the sensor-library write through the fault link, on the virtual clock,
// one seed after another. A meter behind the link keeps every set it carries out; the program's
// copy takes what the chain announces. After every run:
// - every block the report says the meter took is held by it; a block it says was refused, and
//   every block it says was not sent, is not;
// - a run reported done leaves every planned block in the meter;
// - the copy equals the meter;
// - the run ended within the waits the test allows it;
// - the same write run again at once, over a sound link (what the faulty run left on its way may
//   still come), is done.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "../config/recorddiff_testutil.h"
#include "accepted_testutil.h"
#include "chainsoak_testutil.h"
#include "configwrite_testutil.h"
#include "scope_testutil.h"
#include "setup_testutil.h"
#include "uSensorLibWriteChain.h"
#include "uSetupWriteChain.h"

using namespace setuptest;
using linktest::TLink;

namespace {

// Waits a set may take at most: a time-out for each of its sendings, a wait for a quiet link
// before each repeat (restarted at most once by each late answer), and one for the answers still
// owed before the next set.
int WaitsPerSet(const TRequestChain& AChain) {
    return 3 * (AChain.FMaxResends + 1) + 2;
}

// What a seed writes: a configuration whose every planned block differs from the meter's.
struct TSetupCase {
    TMeterControl Before, Edited;
    TSetupConfigPlan Plan;
    bool Types = false, Sets = false;
    std::string Text;
};

TSetupCase DrawSetupCase(uint64_t ASeed) {
    std::mt19937 rng(uint32_t(ASeed ^ 0x5e7u));  // its raw output is the same on every machine
    auto coin = [&] { return rng() % 2 == 1; };
    TSetupCase c;
    c.Before = SetupMeter();
    c.Before.ZOR8FactoryData.EM_SupportExtFunction = coin() ? 1 : 0;
    c.Edited = c.Before;
    TMeterControl& e = c.Edited;
    e.ZOR8MeterCurrentState.SampleRate = {3, 30.0f};
    e.ZOR8ArraySensorTempletData.TempletData[0].Coefficient = 7.5f;
    e.ZOR8ArrayChannelRunConfigData[1].AlarmUpperLimit = 99.0f;
    c.Plan.WriteOrgName = coin();
    if (c.Plan.WriteOrgName) pSetOrgName(e.ZOR8MeterCurrentState, QStringLiteral("SOAK-ORG"));
    c.Types = coin();
    if (c.Types) {
        // The trigger row follows the change: the recording block ends the write.
        e.SensorTypeSumData.SensorTypeData[1].DefaultUnitClass = UnitClass::BTUft2h;
        e.ExtFuncConfigData.TriggerModeData[0].DefIsValid ^= 1;
        c.Plan.ExtFuncFollows = true;
    }
    c.Sets = coin();
    if (c.Sets) {
        // Twenty sets: a meter that takes them in parts gets a continuation.
        TSensorCalParamSum& sets = e.SensorCalParamSum;
        sets.ParamNumber = 20;
        for (uint8_t k = 0; k < 20; ++k) {
            sets.CalParams[k].SensorModelID = FACTORY_SENSOR_MODEL_ID;
            sets.CalParams[k].ParamValues[0] = 1.0f + k;
        }
    }
    if (coin()) {
        TSensorModelLibSumData lib = e.SensorModelLibSumData;
        lib.SensorModelData[lib.ModelLibNum++] = Model(sensortype::HeatFlux, 202, "SOAK", 50, -50);
        e.SensorModelLibSumData = lib;
        c.Plan.Lib = lib;
    }
    std::ostringstream s;
    s << "org " << c.Plan.WriteOrgName << ", types " << c.Types << ", sets " << c.Sets
      << ", library " << bool(c.Plan.Lib) << ", ext "
      << int(c.Before.ZOR8FactoryData.EM_SupportExtFunction);
    c.Text = s.str();
    return c;
}

// The invariants of one ended run; empty when they hold, else what broke.
// A meter that keeps every set it carries out; of the parameter sets of one write it takes at most
// Take, and its acknowledgement names those it took. A read is answered with the block it holds.
struct TConfigMeter {
    TMeterControl Held;
    size_t Take = SENSOR_CAL_PARAM_MAX_NUM;

    PFrame Handle(const TChainRequest& R) {
        // A read back: the block as the meter holds it (the sampling interval with the state).
        if (R.DataType == PACKET_READ)
            return BlockFrame(PACKET_REPLY, R.CmdChar,
                              R.CmdChar == METER_RUN_STATE
                                  ? WireRecordToBytes(Held.ZOR8MeterCurrentState)
                                  : TSetupWriteChain::fBlockPayload(R.CmdChar, Held));
        if (R.CmdChar != ZOR_8_SENSOR_CAL_PARAM_DATA || R.Payload.size() < 10) {
            HoldSets(Held, {R});
            return Ack(R);
        }
        const QByteArray& p = R.Payload;
        const size_t first = R.AddDataID == 0 ? 0 : uint8_t(p[1]);
        const size_t carried = size_t(p.size() - 10) / sizeof(TSensorCalParam);
        const size_t taken = std::min({carried, Take, SENSOR_CAL_PARAM_MAX_NUM - first});
        TSensorCalParamSum& sets = Held.SensorCalParamSum;
        if (R.AddDataID == 0) sets = ZeroWireRecord<TSensorCalParamSum>();
        std::memcpy(static_cast<void*>(&sets.CalParams[first]), p.constData() + 10,
                    taken * sizeof(TSensorCalParam));
        sets.ParamNumber = uint8_t(p[0]);
        QByteArray head = p.left(10);
        head[1] = char(first);
        head[2] = char(taken);
        return BlockFrame(PACKET_EXECUTED, R.CmdChar, head, R.AddDataID);
    }
};

// The bound, the report against the meter, the copy against the meter, and the same write again
// over a sound link: what broke in one run of AStart's chain.
template <class TChain>
soaktest::TSoakResult RunWrite(TChain& AChain, TConfigMeter& AMeter, const TSetupCase& ACase,
                               uint64_t ASeed, const std::vector<linktest::TFault>* AScript,
                               const std::function<bool()>& AStart,
                               const std::function<std::vector<uint8_t>()>& APlanned,
                               const TMeterControl& ACopy) {
    std::vector<std::string> broken;
    TLink link;
    soaktest::Prepare(link, ASeed, AScript);
    link.Meter = [&](const TChainRequest& R) { return AMeter.Handle(R); };
    link.Deliver = [&](const TCmdHandleData& D) { AChain.Feed(D); };
    link.BindClock(AChain);
    AChain.FTimeoutMs = int(link.WaitMs);
    AChain.SetSendFunc(link.Func());
    soaktest::TRuns runs;
    std::set<std::string> damaged;
    for (const bool sound : {false, true}) {
        // The same write again at once, over a sound link: what is still on its way may come.
        link.Faulty = !sound;
        const char* const run = sound ? "the next run on a sound link: " : "";
        const qint64 start = link.Now;
        runs.Begin(link);
        AStart();
        const std::vector<uint8_t> planned = APlanned();
        link.Run();
        const qint64 bound = WaitsPerSet(AChain) * qint64(planned.size() + 2);
        if (link.Now - start > bound * link.WaitMs)
            broken.push_back(run + std::string("took more waits than ") + std::to_string(bound) +
                             ": " + std::to_string((link.Now - start) / link.WaitMs));
        if (sound && AChain.State() != TChainState::Done)
            broken.push_back(std::string(run) + "failed: " + AChain.ResultText().toStdString());
        const size_t before = broken.size();
        for (const std::string& b : soaktest::DamagedBlocks(link)) damaged.insert(b);
        for (const std::string& b :
             configwrite::CheckRun(AChain.fReport(), AChain.State(), ACase.Before, ACase.Edited,
                                   planned, AMeter.Held, ACopy, runs.LastIsUnseen(link), damaged))
            broken.push_back(run + b);
        if (broken.size() > before)
            broken.push_back("(" + std::string(run) +
                             "said: " + fWriteReportText(AChain.fReport()).toStdString() + ")");
    }
    link.Settle();
    return {broken, soaktest::AppliedOf(link)};
}

TEST(SetupWriteSoak, WhatTheReportSaysIsWhatTheMeterHolds) {
    const TSetupEnv env;
    const int failed =
        soaktest::RunSoak(300, [](uint64_t ASeed, const std::vector<linktest::TFault>* AScript) {
            const TSetupCase c = DrawSetupCase(ASeed);
            TConfigMeter meter{c.Before, size_t(ASeed % 3 == 0 ? 10 : 20)};
            TMeterControl copy = c.Before;
            TSetupWriteChain chain;
            chain.SetCommID(kMeter);
            TAcceptedInto program(&copy);  // the program's copy, as the meter's session keeps it
            chain.SetAcceptedBlocks(&program);
            soaktest::TSoakResult r = RunWrite(
                chain, meter, c, ASeed, AScript,
                [&] { return chain.StartConfig(copy, c.Edited, c.Plan); },
                [&] { return chain.Planned(); }, copy);
            if (!r.Broken.empty()) r.Broken.push_back("(case: " + c.Text + ")");
            return r;
        });
    EXPECT_EQ(failed, 0);
}

// The tables the library editors write: the library, the parameter sets and the templets, each
// drawn in or out.
TEST(SensorLibWriteSoak, WhatTheReportSaysIsWhatTheMeterHolds) {
    const TSetupEnv env;
    const int failed =
        soaktest::RunSoak(300, [](uint64_t ASeed, const std::vector<linktest::TFault>* AScript) {
            TSetupCase c = DrawSetupCase(ASeed);
            std::mt19937 rng(uint32_t(ASeed ^ 0x11bu));
            TSensorLibWriteChain::TPlan plan;
            const int tables = 1 + int(rng() % 7);
            TSensorModelLibSumData lib = c.Before.SensorModelLibSumData;
            lib.SensorModelData[lib.ModelLibNum++] =
                Model(sensortype::HeatFlux, 203, "LIBSOAK", 80, -80);
            if (tables & 1) {
                plan.Lib = lib;
                c.Edited.SensorModelLibSumData = lib;
            }
            if (tables & 2) {
                TSensorCalParamSum sets = c.Before.SensorCalParamSum;
                sets.ParamNumber = 20;
                for (uint8_t k = 0; k < 20; ++k) sets.CalParams[k].ParamValues[1] = 0.5f + k;
                plan.CalParams = sets;
                c.Edited.SensorCalParamSum = sets;
            }
            if (tables & 4) {
                TZOR8ArraySensorTempletSumData t = c.Before.ZOR8ArraySensorTempletData;
                t.TempletData[1].Coefficient = 3.25f;
                plan.Templets = t;
                c.Edited.ZOR8ArraySensorTempletData = t;
            }
            TConfigMeter meter{c.Before, size_t(ASeed % 3 == 0 ? 10 : 20)};
            TMeterControl copy = c.Before;
            TSensorLibWriteChain chain;
            chain.SetCommID(kMeter);
            TAcceptedInto program(&copy);
            chain.SetAcceptedBlocks(&program);
            std::vector<uint8_t> planned;
            if (plan.Lib) planned.push_back(METER_SENSOR_LIB_DATA);
            if (plan.CalParams) planned.push_back(ZOR_8_SENSOR_CAL_PARAM_DATA);
            if (plan.Templets) planned.push_back(ZOR_8_SENSOR_TEMPLET_DATA);
            soaktest::TSoakResult r = RunWrite(
                chain, meter, c, ASeed, AScript, [&] { return chain.Start(plan); },
                [&] { return planned; }, copy);
            if (!r.Broken.empty()) r.Broken.push_back("(tables: " + std::to_string(tables) + ")");
            return r;
        });
    EXPECT_EQ(failed, 0);
}

}  // namespace
