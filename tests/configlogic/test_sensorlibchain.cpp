// Writing the sensor tables: library, parameter sets and templets in this order, each set only
// after the previous one was acknowledged; the library taken from its acknowledgement only when
// that carries a whole library; parameter sets continued in parts; refusal and silence end it.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "packed_testutil.h"
#include "scope_testutil.h"
#include "sensormeter_testutil.h"
#include "uAppDataDef.h"
#include "uSensorLibWriteChain.h"

using namespace sltest;

namespace {

QByteArray Image(const TSensorModelLibSumData& ALib, size_t ALength) {
    return QByteArray(reinterpret_cast<const char*>(&ALib), qsizetype(ALength));
}

class SensorLibChainTest : public ::testing::Test {
protected:
    TSensorLibWriteChain Chain;
    TRecordingSender Sender;
    QStringList Lines;
    TMeterControl Meter = SensorMeter();
    std::optional<TSensorModelLibSumData> LibWritten;  // as the meter holds it
    std::optional<TSensorModelLibSumData> LibSent;
    std::optional<TSensorCalParamSum> SetsWritten;
    std::optional<TZOR8ArraySensorTempletSumData> TempletsWritten;

    void SetUp() override {
        Chain.SetCommID(kMeter);
        Chain.SetSendFunc(Sender.Func());
        QObject::connect(&Chain, &TRequestChain::Line,
                         [this](uint32_t, const QString& AText) { Lines << AText; });
        Chain.FOnLibWritten = [this](const TSensorModelLibSumData& ASent,
                                     const TSensorModelLibSumData& AHeld) {
            LibSent = ASent;
            LibWritten = AHeld;
        };
        Chain.FOnCalParamsWritten = [this](const TSensorCalParamSum& A) { SetsWritten = A; };
        Chain.FOnTempletsWritten = [this](const TZOR8ArraySensorTempletSumData& A) {
            TempletsWritten = A;
        };
    }
    TSensorLibWriteChain::TPlan All() const {
        TSensorLibWriteChain::TPlan p;
        p.Lib = Meter.SensorModelLibSumData;
        p.CalParams = Meter.SensorCalParamSum;
        p.Templets = Meter.ZOR8ArraySensorTempletData;
        return p;
    }
    bool Ack(uint8_t ACmd, const QByteArray& APayload = {}, uint8_t AAdd = 0) {
        return Chain.Feed(*BlockFrame(PACKET_EXECUTED, ACmd, APayload, AAdd));
    }
};

}  // namespace

TEST_F(SensorLibChainTest, EachTableGoesAfterThePreviousOneWasAcknowledged) {
    ASSERT_TRUE(Chain.Start(All()));
    ASSERT_EQ(Sender.Sent.size(), 1u);
    EXPECT_EQ(Sender.Sent[0].DataType, PACKET_WRITE);
    EXPECT_EQ(Sender.Sent[0].CmdChar, METER_SENSOR_LIB_DATA);
    EXPECT_EQ(Sender.Sent[0].Payload.size(), 10 + 35 * 4);
    EXPECT_EQ(Sender.Sent[0].Prompt, QStringLiteral("设置传感器型号库数据指令提交."));
    // Frames of other commands or types do not move it on.
    EXPECT_FALSE(Chain.Feed(*NewFrame(PACKET_EXECUTED, ZOR_8_SENSOR_TEMPLET_DATA)));
    EXPECT_FALSE(Chain.Feed(*NewFrame(PACKET_REPLY, METER_SENSOR_LIB_DATA)));
    EXPECT_EQ(Sender.Sent.size(), 1u);

    ASSERT_TRUE(Ack(METER_SENSOR_LIB_DATA, Sender.Sent[0].Payload));
    ASSERT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(Sender.Sent[1].CmdChar, ZOR_8_SENSOR_CAL_PARAM_DATA);
    EXPECT_EQ(Sender.Sent[1].AddDataID, 0);
    EXPECT_EQ(Sender.Sent[1].Payload.size(), 10 + 40 * 2);
    ASSERT_TRUE(LibWritten);

    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(2, 0, 2)));
    ASSERT_EQ(Sender.Sent.size(), 3u);
    EXPECT_EQ(Sender.Sent[2].CmdChar, ZOR_8_SENSOR_TEMPLET_DATA);
    EXPECT_EQ(Sender.Sent[2].Payload.size(), 10 + 50 * 3);
    ASSERT_TRUE(SetsWritten);
    EXPECT_EQ(SetsWritten->ParamNumber, 2);

    ASSERT_TRUE(Ack(ZOR_8_SENSOR_TEMPLET_DATA));
    EXPECT_EQ(Chain.State(), TChainState::Done);
    ASSERT_TRUE(TempletsWritten);
    EXPECT_EQ(Copy(TempletsWritten->ValidTempletNum), 3);
    EXPECT_EQ(Sender.Sent.size(), 3u);
}

TEST_F(SensorLibChainTest, ALibraryIsTakenFromItsAcknowledgementOnlyWhenItIsWhole) {
    TSensorModelLibSumData meterLib = Meter.SensorModelLibSumData;
    AddModel(meterLib, Model(sensortype::HeatFlux, 1000, "OWN", 10, -10));
    const struct {
        const char* what;
        QByteArray ack;
        uint16_t models;  // of the library reported held
        bool line;        // a line says the acknowledgement was not taken
        TChainState end;  // a library the meter holds otherwise is not taken
    } cases[] = {
        {"head and counted models", Image(meterLib, 10 + 35 * 5), 5, false, TChainState::Failed},
        {"the library sent", Image(Meter.SensorModelLibSumData, 10 + 35 * 4), 4, false,
         TChainState::Done},
        {"nothing", QByteArray(), 4, false, TChainState::Done},
        {"the whole record", Image(meterLib, sizeof meterLib), 4, true, TChainState::Done},
        {"one model short", Image(meterLib, 10 + 35 * 4), 4, true, TChainState::Done},
        {"a head alone", Image(meterLib, 10), 4, true, TChainState::Done},
    };
    for (const auto& c : cases) {
        Sender.Clear();
        Lines.clear();
        LibWritten.reset();
        TSensorLibWriteChain::TPlan plan;
        plan.Lib = Meter.SensorModelLibSumData;
        ASSERT_TRUE(Chain.Start(plan)) << c.what;
        ASSERT_TRUE(Ack(METER_SENSOR_LIB_DATA, c.ack)) << c.what;
        EXPECT_EQ(Chain.State(), c.end) << c.what;
        ASSERT_TRUE(LibWritten) << c.what;
        EXPECT_EQ(Copy(LibWritten->ModelLibNum), c.models) << c.what;
        EXPECT_EQ(Lines.join('\n').contains(QStringLiteral("not 10 + 35")), c.line) << c.what;
    }
    // Longer than any library: the chain stops there and reads the library back, which the
    // program then takes.
    TSensorLibWriteChain::TPlan plan = All();
    LibWritten.reset();
    ASSERT_TRUE(Chain.Start(plan));
    ASSERT_TRUE(Ack(METER_SENSOR_LIB_DATA, QByteArray(3511, '\0')));
    EXPECT_TRUE(Chain.IsRunning());
    EXPECT_FALSE(LibWritten);
    EXPECT_EQ(Sender.Sent.back().CmdChar, METER_SENSOR_LIB_DATA);
    EXPECT_EQ(Sender.Sent.back().DataType, PACKET_READ);
    ASSERT_TRUE(Chain.Feed(
        *BlockFrame(PACKET_REPLY, METER_SENSOR_LIB_DATA, MakeSensorModelLibSetPayload(meterLib))));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    ASSERT_TRUE(LibWritten);
    EXPECT_EQ(Copy(LibWritten->ModelLibNum), 5);
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
    EXPECT_EQ(Chain.fReport().NotSent,
              (std::vector<uint8_t>{ZOR_8_SENSOR_CAL_PARAM_DATA, ZOR_8_SENSOR_TEMPLET_DATA}));
}

// An acknowledgement that carries another library than the one sent: the library is not counted
// as taken, the report names the models the meter does not hold as sent (and those it holds that
// were not sent), and nothing built from the library follows.
TEST_F(SensorLibChainTest, ALibraryTheMeterHoldsOtherwiseIsNotTakenAndNothingFollows) {
    TSensorModelLibSumData sent = Meter.SensorModelLibSumData;
    AddModel(sent, Model(sensortype::HeatFlux, 1000, "OWN-1", 10, -10));
    AddModel(sent, Model(sensortype::HeatFlux, 1001, "OWN-2", 20, -20));
    TSensorModelLibSumData lost = sent;  // the meter kept four models
    lost.ModelLibNum = 4;
    TSensorModelLibSumData changed = sent;  // it holds OWN-2 with other limits
    changed.SensorModelData[5].UpperLimitValue = 99.0f;
    TSensorModelLibSumData extra = sent;  // it still holds a model the user deleted
    AddModel(extra, Model(sensortype::Temperature, 1002, "OLD-T", 50, 0));
    const struct {
        const char* what;
        TSensorModelLibSumData held;
        int language;
        QString text;
    } cases[] = {
        {"two models lost", lost, alEnglish,
         QStringLiteral("The meter did not take the sensor model library (0xA8). It does not hold "
                        "these models as they were sent: OWN-1 (1000), OWN-2 (1001). The meter "
                        "took none of the settings. Not sent: the sensor parameter sets (0xAA), "
                        "the sensor templets (0xA7).")},
        {"a model changed", changed, alFrench,
         QStringLiteral("L'appareil n'a pas pris la bibliothèque de capteurs (0xA8). Il ne "
                        "contient pas ces modèles tels qu'envoyés : OWN-2 (1001). L'appareil n'a "
                        "pris aucun réglage. Non envoyé : les jeux de paramètres de calcul "
                        "(0xAA), les modèles de capteur (0xA7).")},
        {"a model kept", extra, alChinese,
         QStringLiteral("仪表没有接受传感器型号库 (0xA8)。 仪表仍保存着没有发送的型号: OLD-T "
                        "(1002)。 仪表没有接受任何设置。 未发送: 传感器计算参数 (0xAA)、传感器模板 "
                        "(0xA7)。")},
    };
    for (const auto& c : cases) {
        const testscope::TLanguageScope language(c.language);
        Sender.Clear();
        LibWritten.reset();
        TSensorLibWriteChain::TPlan plan = All();
        plan.Lib = sent;
        ASSERT_TRUE(Chain.Start(plan)) << c.what;
        const uint16_t n = c.held.ModelLibNum;
        ASSERT_TRUE(Ack(METER_SENSOR_LIB_DATA, Image(c.held, 10 + 35 * size_t(n)))) << c.what;
        EXPECT_EQ(Chain.State(), TChainState::Failed) << c.what;
        // The library sent, and the one the meter says it holds, are told all the same.
        ASSERT_TRUE(LibWritten) << c.what;
        EXPECT_EQ(MakeSensorModelLibSetPayload(*LibWritten), MakeSensorModelLibSetPayload(c.held))
            << c.what;
        EXPECT_EQ(std::memcmp(&*LibSent, &sent, sizeof sent), 0) << c.what;
        EXPECT_EQ(Sender.Sent.size(), 1u) << c.what;
        EXPECT_FALSE(SetsWritten) << c.what;
        EXPECT_FALSE(TempletsWritten) << c.what;
        const TWriteReport r = Chain.fReport();
        EXPECT_TRUE(r.Taken.empty()) << c.what;
        EXPECT_EQ(r.Why, TWriteStop::NotTaken) << c.what;
        EXPECT_FALSE(r.fIsComplete()) << c.what;
        EXPECT_EQ(fWriteReportText(r), c.text) << c.what << fWriteReportText(r).toStdString();
    }
}

TEST_F(SensorLibChainTest, ARefusalStopsTheChainAndTheReportSaysWhatTheMeterTook) {
    const testscope::TLanguageScope english(alEnglish);
    ASSERT_TRUE(Chain.Start(All()));
    ASSERT_TRUE(Ack(METER_SENSOR_LIB_DATA, Sender.Sent[0].Payload));
    ASSERT_TRUE(Chain.Feed(*NewFrame(PACKET_REFUSED, ZOR_8_SENSOR_CAL_PARAM_DATA)));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_TRUE(Chain.ResultText().contains(QStringLiteral("refused")));
    EXPECT_FALSE(SetsWritten);
    EXPECT_FALSE(TempletsWritten);
    EXPECT_EQ(Sender.Sent.size(), 2u);
    const TWriteReport r = Chain.fReport();
    EXPECT_EQ(r.Taken, std::vector<uint8_t>{METER_SENSOR_LIB_DATA});
    EXPECT_EQ(r.Stopped, ZOR_8_SENSOR_CAL_PARAM_DATA);
    EXPECT_EQ(r.Why, TWriteStop::Refused);
    EXPECT_EQ(r.NotSent, std::vector<uint8_t>{ZOR_8_SENSOR_TEMPLET_DATA});
    EXPECT_EQ(fWriteReportText(r),
              QStringLiteral("The meter refused the sensor parameter sets (0xAA). Written: the "
                             "sensor model library (0xA8). Not sent: the sensor templets (0xA7)."));
}

// Silence after every sending leaves open whether the meter took the table: it is read back,
// and a read that goes unanswered too ends the chain saying so, the program's copy untouched.
TEST_F(SensorLibChainTest, SilenceIsResentThenTheTableIsReadBack) {
    const testscope::TLanguageScope english(alEnglish);
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 1;
    TSensorLibWriteChain::TPlan plan;
    plan.Templets = Meter.ZOR8ArraySensorTempletData;
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(Chain.Start(plan));
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    ASSERT_EQ(Sender.Sent.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Sender.Sent[i].CmdChar, ZOR_8_SENSOR_TEMPLET_DATA);
        EXPECT_EQ(Sender.Sent[i].DataType, i < 2 ? PACKET_WRITE : PACKET_READ);
    }
    EXPECT_FALSE(TempletsWritten);
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
    EXPECT_EQ(Chain.fReport().Stopped, ZOR_8_SENSOR_TEMPLET_DATA);
    EXPECT_EQ(fWriteReportText(Chain.fReport()),
              QStringLiteral("Whether the meter took the sensor templets (0xA7) is not known. It "
                             "could not be read back from the meter. The meter took none of the "
                             "settings."));
}

// Closing stops the chain after the set in flight: its acknowledgement is still announced and
// nothing more is sent; without an answer, its time-out ends the chain and it is not resent.
TEST_F(SensorLibChainTest, StoppedAfterTheSetInFlightItSendsNothingMore) {
    ASSERT_TRUE(Chain.Start(All()));
    Chain.pStopAfterInFlight();
    ASSERT_TRUE(Ack(METER_SENSOR_LIB_DATA, Sender.Sent[0].Payload));
    EXPECT_TRUE(LibWritten);
    EXPECT_EQ(Chain.State(), TChainState::Cancelled);
    EXPECT_EQ(Sender.Sent.size(), 1u);
    EXPECT_EQ(Chain.fReport().Taken, std::vector<uint8_t>{METER_SENSOR_LIB_DATA});
    EXPECT_EQ(Chain.fReport().NotSent,
              (std::vector<uint8_t>{ZOR_8_SENSOR_CAL_PARAM_DATA, ZOR_8_SENSOR_TEMPLET_DATA}));

    Sender.Clear();
    Chain.FTimeoutMs = 5;
    Chain.FMaxResends = 3;
    QSignalSpy done(&Chain, &TRequestChain::Finished);
    ASSERT_TRUE(Chain.Start(All()));
    Chain.pStopAfterInFlight();
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Sender.Sent.size(), 1u);  // no resend
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NoAnswer);
}

// A meter notes in the table's head which part its last set carried: parameter sets read back
// are told as sent when they are, whatever that note says.
TEST_F(SensorLibChainTest, ParameterSetsReadBackAsSentWhateverPartTheMeterNoted) {
    Chain.FMaxResends = 0;
    auto sets = ZeroWireRecord<TSensorCalParamSum>();
    for (size_t i = 0; i < 7; ++i)
        sets.CalParams[i] = CalSet(("S" + std::to_string(i)).c_str(), {1});
    sets.ParamNumber = 7;
    TSensorLibWriteChain::TPlan plan;
    plan.CalParams = sets;
    for (const auto& [index, number] : {std::pair{0, 7}, std::pair{5, 2}}) {
        SCOPED_TRACE(index);
        Sender.Clear();
        ASSERT_TRUE(Chain.Start(plan));
        while (Chain.IsRunning() && Sender.Last().DataType == PACKET_WRITE) Chain.ElapseTimer();
        ASSERT_EQ(Sender.Last().DataType, PACKET_READ);
        TSensorCalParamSum held = sets;
        held.DataIndex = uint8_t(index);
        held.DataNumber = uint8_t(number);
        ASSERT_TRUE(Chain.Feed(
            *BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA, WireRecordToBytes(held))));
        EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
        EXPECT_EQ(Chain.fReport().StoppedDetail, fReadBackText(TReadBack::AsSent));
    }
}

TEST_F(SensorLibChainTest, ParameterSetsTakenInPartsAreContinued) {
    auto sets = ZeroWireRecord<TSensorCalParamSum>();
    for (size_t i = 0; i < 20; ++i)
        sets.CalParams[i] = CalSet(("S" + std::to_string(i)).c_str(), {1});
    sets.ParamNumber = 20;
    TSensorLibWriteChain::TPlan plan;
    plan.CalParams = sets;
    plan.Templets = Meter.ZOR8ArraySensorTempletData;
    ASSERT_TRUE(Chain.Start(plan));
    EXPECT_EQ(Sender.Sent[0].Payload.size(), 10 + 40 * 20);
    // Nothing taken yet: sets 0 to 9 follow (not the 12 that would fit in 512 bytes).
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 0)));
    ASSERT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(Sender.Sent[1].AddDataID, 0);
    EXPECT_EQ(Sender.Sent[1].Payload.size(), 410);
    EXPECT_EQ(uint8_t(Sender.Sent[1].Payload[1]), 0);
    EXPECT_EQ(uint8_t(Sender.Sent[1].Payload[2]), 10);
    // Sets 0 to 9 taken: 10 to 19 follow.
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 10)));
    ASSERT_EQ(Sender.Sent.size(), 3u);
    EXPECT_EQ(Sender.Sent[2].AddDataID, 10);
    EXPECT_EQ(Sender.Sent[2].Payload.size(), 410);
    EXPECT_EQ(MeterTextToString(
                  reinterpret_cast<const TSensorCalParam*>(Sender.Sent[2].Payload.constData() + 10)
                      ->ParamName),
              QStringLiteral("S10"));
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 10, 10), 10));
    ASSERT_TRUE(SetsWritten);
    EXPECT_EQ(Sender.Sent.back().CmdChar, ZOR_8_SENSOR_TEMPLET_DATA);
}

TEST_F(SensorLibChainTest, AParameterAcknowledgementThatLeadsNowhereEndsTheChain) {
    auto sets = ZeroWireRecord<TSensorCalParamSum>();
    sets.ParamNumber = 15;
    TSensorLibWriteChain::TPlan plan;
    plan.CalParams = sets;
    // An index beyond the table.
    ASSERT_TRUE(Chain.Start(plan));
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(15, 15, 6)));
    EXPECT_TRUE(Lines.join('\n').contains(QStringLiteral("无效")));
    // What the meter did with the sets is not known: they are read back.
    ASSERT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(Sender.Sent[1].DataType, PACKET_READ);
    ASSERT_TRUE(Chain.Feed(*BlockFrame(PACKET_REPLY, ZOR_8_SENSOR_CAL_PARAM_DATA,
                                       MakeSensorCalParamSetPayload(Meter.SensorCalParamSum))));
    EXPECT_EQ(Chain.State(), TChainState::Failed);
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
    ASSERT_TRUE(SetsWritten);
    EXPECT_EQ(SetsWritten->ParamNumber, Meter.SensorCalParamSum.ParamNumber);
    // A continuation that takes nothing is not asked for again and again.
    Sender.Clear();
    ASSERT_TRUE(Chain.Start(plan));
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(15, 0, 0)));
    ASSERT_EQ(Sender.Sent.size(), 2u);
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(15, 0, 0)));
    ASSERT_EQ(Sender.Sent.size(), 3u);
    EXPECT_EQ(Sender.Sent[2].DataType, PACKET_READ);
    EXPECT_EQ(Chain.fReport().Why, TWriteStop::NotKnown);
}

// A late answer to the whole write names its first set: it is not taken for the continuation,
// which waits for its own; a continuation taken in part goes on from where the meter stopped.
TEST_F(SensorLibChainTest, ALateAnswerIsNotTakenForTheContinuation) {
    auto sets = ZeroWireRecord<TSensorCalParamSum>();
    sets.ParamNumber = 20;
    TSensorLibWriteChain::TPlan plan;
    plan.CalParams = sets;
    ASSERT_TRUE(Chain.Start(plan));
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 10)));
    ASSERT_EQ(Sender.Sent.size(), 2u);
    for (int k = 0; k < 50; ++k)
        EXPECT_FALSE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 10)));
    EXPECT_TRUE(Chain.IsRunning());
    EXPECT_EQ(Sender.Sent.size(), 2u);
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 10, 4), 10));
    ASSERT_EQ(Sender.Sent.size(), 3u);
    EXPECT_EQ(Sender.Sent[2].AddDataID, 14);
    EXPECT_EQ(Sender.Sent[2].Payload.size(), 10 + 40 * 6);
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 14, 6), 14));
    EXPECT_EQ(Chain.State(), TChainState::Done);
}

// The whole table's answer names set 0 as the first taken: a late answer to a continuation (of an
// earlier write that was given up) names a later one and is not taken for it, which would tell
// the sets after it taken while the meter holds only those of the whole write.
TEST_F(SensorLibChainTest, ALateContinuationAnswerIsNotTakenForTheWholeTable) {
    auto sets = ZeroWireRecord<TSensorCalParamSum>();
    sets.ParamNumber = 20;
    TSensorLibWriteChain::TPlan plan;
    plan.CalParams = sets;
    ASSERT_TRUE(Chain.Start(plan));
    EXPECT_FALSE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 10, 10), 10));
    EXPECT_TRUE(Chain.IsRunning());
    EXPECT_FALSE(SetsWritten);
    EXPECT_EQ(Sender.Sent.size(), 1u);
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 0, 10)));
    ASSERT_EQ(Sender.Sent.size(), 2u);
    EXPECT_EQ(Sender.Sent[1].AddDataID, 10);
    ASSERT_TRUE(Ack(ZOR_8_SENSOR_CAL_PARAM_DATA, CalParamHead(20, 10, 10), 10));
    EXPECT_EQ(Chain.State(), TChainState::Done);
    EXPECT_TRUE(SetsWritten);
}
