// The sensor-table write over a link that misbehaves, on the virtual clock: a table whose outcome
// the answers do not settle (an answer late or lost and the repeat refused, parameter sets taken
// in part and the rest refused or unanswered) is read back, the report says "not known" and what
// the meter holds, and the program's copy takes the meter's table. A meter behind the link keeps
// every set it carries out (of a parameter-set write at most Take sets) and answers reads with
// what it holds.

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

#include "linkscript_testutil.h"
#include "setup_testutil.h"
#include "uBlockReadBack.h"
#include "uSensorLibWriteChain.h"

using namespace setuptest;
using linktest::TFate;
using linktest::TFault;
using linktest::TLink;

namespace {

// Gives the bytes that one table's set payload carries. This lets the copy and the meter be
// compared table by table with a single equality. Any command other than the library or the
// parameter sets falls to the templet table.
QByteArray TableBytes(const TMeterControl& A, uint8_t ACmd) {
    switch (ACmd) {
        case METER_SENSOR_LIB_DATA:
            return MakeSensorModelLibSetPayload(A.SensorModelLibSumData);
        case ZOR_8_SENSOR_CAL_PARAM_DATA:
            return MakeSensorCalParamSetPayload(A.SensorCalParamSum);
        default:
            return MakeSensorTempletSetPayload(A.ZOR8ArraySensorTempletData);
    }
}

// Stands in for the meter behind the link. A read is answered with what Held contains. A write
// goes into Held before the executed answer is built, so a write whose answer the link loses has
// still been carried out.
struct TTableMeter {
    TMeterControl Held;
    // Caps how many parameter sets one sending may take. The rows with 10 take only the first ten
    // of twenty sets, so the rest must arrive in a later sending.
    size_t Take = SENSOR_CAL_PARAM_MAX_NUM;

    PFrame Handle(const TChainRequest& R) {
        if (R.DataType == PACKET_READ)
            return BlockFrame(PACKET_REPLY, R.CmdChar, TableBytes(Held, R.CmdChar));
        // Library and templet writes are taken whole. Only the parameter-set write is taken in
        // part.
        if (R.CmdChar != ZOR_8_SENSOR_CAL_PARAM_DATA) {
            HoldSets(Held, {R});
            return NewFrame(PACKET_EXECUTED, R.CmdChar);
        }
        const QByteArray& p = R.Payload;
        // The first sending of a parameter-set write (AddDataID 0) starts at set 0. A later
        // sending names its first set in byte 1 of the payload.
        const size_t first = R.AddDataID == 0 ? 0 : uint8_t(p[1]);
        // The payload is a 10-byte head followed by whole sets. For example, if a set is 40 bytes,
        // an 810-byte payload carries (810 - 10) / 40 = 20 sets.
        const size_t carried = size_t(p.size() - 10) / sizeof(TSensorCalParam);
        // Takes no more than were carried, than Take, or than the room left after first. For
        // example, with carried 20, Take 10 and first 0, ten sets are taken.
        const size_t taken = std::min({carried, Take, SENSOR_CAL_PARAM_MAX_NUM - first});
        TSensorCalParamSum& sets = Held.SensorCalParamSum;
        std::memcpy(static_cast<void*>(&sets.CalParams[first]), p.constData() + 10,
                    taken * sizeof(TSensorCalParam));
        // The count comes from byte 0 whatever was taken. After a part take, the meter's table can
        // therefore match neither what was sent nor what it held before.
        sets.ParamNumber = uint8_t(p[0]);
        // The answer echoes the sent head, with byte 1 set to the first set and byte 2 set to how
        // many sets were taken.
        QByteArray head = p.left(10);
        head[1] = char(first);
        head[2] = char(taken);
        return BlockFrame(PACKET_EXECUTED, R.CmdChar, head, R.AddDataID);
    }
};

// The report details the rows expect after the read-back.
const char* const kAsSent = "Read back from the meter: it holds it as sent.";
const char* const kNeither =
    "Read back from the meter: it holds neither what was sent nor what it held before.";

}  // namespace

TEST(SensorLibChainLink, ATableWhoseOutcomeIsNotKnownIsReadBackAndTheCopyTakesTheMeters) {
    const TSetupEnv env;
    const TMeterControl before = SetupMeter();
    // The wanted tables differ from the held ones in each table: one more library model, templet
    // 1's coefficient, and twenty parameter sets.
    TMeterControl want = before;
    TSensorModelLibSumData& lib = want.SensorModelLibSumData;
    lib.SensorModelData[lib.ModelLibNum++] = Model(sensortype::HeatFlux, 203, "NEW", 80, -80);
    want.ZOR8ArraySensorTempletData.TempletData[1].Coefficient = 3.25f;
    want.SensorCalParamSum.ParamNumber = 20;
    for (uint8_t k = 0; k < 20; ++k) want.SensorCalParamSum.CalParams[k].ParamValues[1] = 0.5f + k;
    // What the chain is told the meter held before writing. It stays the same for the second write
    // below.
    TSensorLibWriteChain::TPlan held;
    held.Lib = before.SensorModelLibSumData;
    held.CalParams = before.SensorCalParamSum;
    held.Templets = before.ZOR8ArraySensorTempletData;

    // Each row holds a fault script for the link, the one table in the plan, the meter's Take, and
    // the detail the report must give.
    const struct {
        const char* What;
        std::vector<TFault> Script;
        uint8_t Table;  // the one table written
        size_t Take;
        const char* Detail;
    } rows[] = {
        {"the answer late, the repeat refused",
         {{1, TFate::Late, 1.5, false}, {2, TFate::Refused}},
         ZOR_8_SENSOR_TEMPLET_DATA,
         20,
         kAsSent},
        {"the answer lost, the repeat refused",
         {{1, TFate::AnswerLost}, {2, TFate::Refused}},
         METER_SENSOR_LIB_DATA,
         20,
         kAsSent},
        {"the answer lost, the repeat refused, the read refused once",
         {{1, TFate::AnswerLost}, {2, TFate::Refused}, {3, TFate::Refused}},
         METER_SENSOR_LIB_DATA,
         20,
         kAsSent},
        {"every sending unanswered, the meter took the first",
         {{1, TFate::AnswerLost}, {2, TFate::RequestLost}},
         ZOR_8_SENSOR_TEMPLET_DATA,
         20,
         kAsSent},
        {"sets taken in part, the rest refused",
         {{2, TFate::Refused}},
         ZOR_8_SENSOR_CAL_PARAM_DATA,
         10,
         kNeither},
        {"sets taken in part, the rest never reaching the meter",
         {{2, TFate::RequestLost}, {3, TFate::RequestLost}},
         ZOR_8_SENSOR_CAL_PARAM_DATA,
         10,
         kNeither},
        {"sets taken in part, the rest taken unanswered",
         {{2, TFate::RequestLost}, {3, TFate::AnswerLost}},
         ZOR_8_SENSOR_CAL_PARAM_DATA,
         10,
         kAsSent},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        // The meter and the copy start from before in each row, so no row sees another row's
        // writes.
        TTableMeter meter{before, row.Take};
        TMeterControl copy = before;
        TSensorLibWriteChain chain;
        chain.SetCommID(kMeter);
        chain.FMaxResends = 1;
        // Each callback overwrites only its own table in the copy, so the copy shows exactly what
        // the chain handed back.
        chain.FOnLibWritten = [&copy](const TSensorModelLibSumData&,
                                      const TSensorModelLibSumData& AHeld) {
            copy.SensorModelLibSumData = AHeld;
        };
        chain.FOnCalParamsWritten = [&copy](const TSensorCalParamSum& A) {
            copy.SensorCalParamSum = A;
        };
        chain.FOnTempletsWritten = [&copy](const TZOR8ArraySensorTempletSumData& A) {
            copy.ZOR8ArraySensorTempletData = A;
        };
        TLink link;
        link.Faults = row.Script;
        // Requests go to the meter and answers come back through chain.Feed. BindClock puts the
        // chain on the link's virtual clock, and the chain's timeout is set to the link's wait.
        link.Meter = [&](const TChainRequest& R) { return meter.Handle(R); };
        link.Deliver = [&](const TCmdHandleData& D) { chain.Feed(D); };
        link.BindClock(chain);
        chain.FTimeoutMs = int(link.WaitMs);
        chain.SetSendFunc(link.Func());
        TSensorLibWriteChain::TPlan plan;
        switch (row.Table) {
            case METER_SENSOR_LIB_DATA:
                plan.Lib = want.SensorModelLibSumData;
                break;
            case ZOR_8_SENSOR_CAL_PARAM_DATA:
                plan.CalParams = want.SensorCalParamSum;
                break;
            default:
                plan.Templets = want.ZOR8ArraySensorTempletData;
                break;
        }
        ASSERT_TRUE(chain.Start(plan, held));
        link.Run();
        link.Settle();

        EXPECT_EQ(chain.State(), TChainState::Failed);
        const TWriteReport r = chain.fReport();
        EXPECT_EQ(r.Why, TWriteStop::NotKnown);
        EXPECT_EQ(r.Stopped, row.Table);
        EXPECT_EQ(r.StoppedDetail.toStdString(), row.Detail);
        EXPECT_TRUE(fWriteReportText(r).startsWith(QStringLiteral("Whether the meter took ")));
        // The last request must be a read of the written table, which is the read-back.
        EXPECT_EQ(link.Sent.back().DataType, PACKET_READ);
        EXPECT_EQ(link.Sent.back().CmdChar, row.Table);
        // The copy holds what the meter holds, table by table.
        for (uint8_t cmd :
             {METER_SENSOR_LIB_DATA, ZOR_8_SENSOR_CAL_PARAM_DATA, ZOR_8_SENSOR_TEMPLET_DATA})
            EXPECT_EQ(TableBytes(copy, cmd), TableBytes(meter.Held, cmd)) << int(cmd);
        // On any failure, prints the link's script to help trace what happened.
        if (HasFailure()) std::cerr << link.fScript();

        // The same write again over a sound link ends whole, the copy still the meter's.
        link.Faulty = false;
        ASSERT_TRUE(chain.Start(plan, held));
        link.Run();
        link.Settle();
        EXPECT_EQ(chain.State(), TChainState::Done) << chain.ResultText().toStdString();
        // After the sound write, the meter holds the wanted table byte for byte, and the copy
        // follows it.
        EXPECT_EQ(TableBytes(meter.Held, row.Table), TableBytes(want, row.Table));
        EXPECT_EQ(TableBytes(copy, row.Table), TableBytes(meter.Held, row.Table));
    }
}
