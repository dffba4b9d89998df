// The configuration frame writing the sensor tables of an untidy meter: templets that differ from
// what their library models give (with an armed alarm on a channel that uses one), and parameter
// sets holding values the set dialog's display rule cannot show. One setting is changed through
// the real pages; every set the frame sends is stored as a meter stores it and the meter's blocks
// are compared field by field with what they held: only the fields the user changed differ. A
// library acknowledgement that carries another library stops a whole write before its templets.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <limits>
#include <optional>

#include "../app/shell_testutil.h"
#include "accepted_testutil.h"
#include "packed_testutil.h"
#include "recorddiff_testutil.h"
#include "setup_testutil.h"
#include "uFormSensorSN.h"
#include "uFrameConfig.h"
#include "uFrameZOR8SensorTempletData.h"
#include "uFrameZORGeneral.h"
#include "uNumberEdit.h"
#include "uSensorPageCommon.h"
#include "uUICommonFunc.h"

using namespace setuptest;

namespace {

class SetupSensorTablesTest : public ::testing::Test {
protected:
    TSetupEnv Env;
    shelltest::TFakePrompter Boxes;
    shelltest::TPrompterScope Scope{&Boxes};
    TMeterControl Meter = SetupMeter();
    std::unique_ptr<TFrameConfig> Frame;
    TRecordingSender Sender;
    QString Status;
    TMeterControl Held;    // the meter after the writes
    TMeterControl Record;  // the program's record
    TAcceptedInto Program{&Record};
    size_t LibRoom = SENSOR_MODEL_LIB_MAX_NUM;  // models the meter's library keeps

    void SetUp() override {
        // Templet 1 (channels 1..4) and templet 2 (channels 5..8) hold other limits than their
        // library models give; the channels hold the templets' limits, channel 5 an armed alarm.
        TZOR8SensorTempletData& hf = Meter.ZOR8ArraySensorTempletData.TempletData[0];
        hf.SensorUpperLimit = 70.0f;
        hf.SensorLowerLimit = -7.0f;
        hf.ReversedChar[0] = 0x11;
        TZOR8SensorTempletData& tc = Meter.ZOR8ArraySensorTempletData.TempletData[1];
        tc.SensorUpperLimit = 400.0f;
        tc.SensorLowerLimit = -100.0f;
        for (size_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
            const TZOR8SensorTempletData& t = i < 4 ? hf : tc;
            Meter.ZOR8ArrayChannelRunConfigData[i].SensorUpperLimit = t.SensorUpperLimit;
            Meter.ZOR8ArrayChannelRunConfigData[i].SensorLowerLimit = t.SensorLowerLimit;
        }
        TZOR8ChannelRunConfigData& c5 = Meter.ZOR8ArrayChannelRunConfigData[4];
        c5.IsEnableAlarm = 1;
        c5.AlarmUpperLimit = 500.0f;
        c5.AlarmLowerLimit = 20.0f;
        c5.RangeCode = 3;
        // The factory templet's set, and another set, with values beyond the display rule.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        TSensorCalParamSum& sets = Meter.SensorCalParamSum;
        sets.CalParams[0] = sltest::CalSet("HF00001", {1.0f, 20000.0f, nan, 0, 0, 0});
        sets.CalParams[1] = sltest::CalSet("HF00002", {nan, 0.5f, 0, 0, 0, 1e30f});
        sets.CalParams[1].Reversed[2] = 0x5A;
        sets.ParamNumber = 2;
    }
    void Open() {
        Held = Meter;
        Record = Meter;
        Frame = std::make_unique<TFrameConfig>();
        Frame->SetSendFunc(Sender.Func());
        // The program's record of the meter, which the frame shows and its writes reach.
        Frame->SetMeterRecord([this] { return &Record; });
        Frame->SetAcceptedBlocks(&Program);
        Frame->FOnStatus = [this](const QString& AText, bool) { Status = AText; };
        Frame->pInit();
        Frame->pSetMeterControl(Meter);
        Frame->SetCompanyName(MeterTextToString(Meter.ZOR8MeterCurrentState.OrgName));
    }
    TFrameZOR8SensorTempletData* Page() const { return Frame->FrameZOR8SensorTempletData1; }
    // The meter's answer: a library beyond its room keeps the first models, and its
    // acknowledgement carries the library as it holds it.
    PFrame MeterAck(const TChainRequest& AReq) {
        if (AReq.CmdChar != METER_SENSOR_LIB_DATA) return Ack(AReq);
        TSensorModelLibSumData lib = ZeroWireRecord<TSensorModelLibSumData>();
        fPayloadToRecord(lib, AReq.Payload.constData(), size_t(AReq.Payload.size()));
        lib.ModelLibNum = uint16_t(std::min<size_t>(lib.ModelLibNum, LibRoom));
        const QByteArray held = MakeSensorModelLibSetPayload(lib);
        Held.SensorModelLibSumData = ZeroWireRecord<TSensorModelLibSumData>();
        fPayloadToRecord(Held.SensorModelLibSumData, held.constData(), size_t(held.size()));
        return BlockFrame(PACKET_EXECUTED, METER_SENSOR_LIB_DATA, held);
    }
    // Every set of the running writes answered; the meter holds what they carried, from the
    // set AFrom on (a write sends its first set as it starts).
    void AnswerAll(std::optional<size_t> AFrom = std::nullopt) {
        const size_t before = AFrom.value_or(Sender.Sent.size());
        for (int guard = 0; guard < 50; ++guard) {
            TRequestChain* c = nullptr;
            if (Page()->WriteChain()->IsRunning())
                c = Page()->WriteChain();
            else if (Frame->Chain()->IsRunning())
                c = Frame->Chain();
            if (!c) break;
            c->Feed(*MeterAck(Sender.Last()));
        }
        // The library the meter holds is set by its answer (MeterAck).
        std::vector<TChainRequest> sets;
        for (size_t i = before; i < Sender.Sent.size(); ++i)
            if (Sender.Sent[i].CmdChar != METER_SENSOR_LIB_DATA) sets.push_back(Sender.Sent[i]);
        HoldSets(Held, sets);
    }
    void Write(int32_t AID) {
        const size_t before = Sender.Sent.size();
        Frame->OnBtnClick(AID);
        AnswerAll(before);
    }
};

}  // namespace

TEST_F(SetupSensorTablesTest, OneEditLeavesEveryOtherFieldOfAnUntidyMeterAsItWas) {
    using TEdit = std::function<void(TFrameZOR8SensorTempletData&)>;
    const auto serialNumber = [](int AIndex, const char* ASN) -> TEdit {
        return [=](TFrameZOR8SensorTempletData& P) {
            P.OnListItemClick(AIndex == 0 ? 1 : 0);
            P.OnListItemClick(AIndex);
            P.SensorSNBox()->setEditText(QString::fromLatin1(ASN));
            P.BtnSave()->click();
        };
    };
    // Parameter AParam (0 = A) of the set at ARow, typed in the set dialog.
    const auto parameter = [this](int ARow, size_t AParam, const char* AText) -> TEdit {
        return [=, this](TFrameZOR8SensorTempletData& P) {
            Boxes.FOnDialog = [=](QDialog* ADialog) {
                auto* d = dynamic_cast<TFormSensorSN*>(ADialog);
                if (!d) return int(QDialog::Rejected);
                d->OnGridRowClick(ARow);
                d->ParamEdit(AParam)->setText(QString::fromLatin1(AText));
                d->BtnModify()->click();
                d->BtnSave()->click();
                return d->result();
            };
            P.OnListItemClick(2);  // the factory sensor: its sets are offered
            P.BtnSetCalParam()->click();
        };
    };
    // A model of the user's own added to the library (the page writes the library at once).
    TSensorModelLibSumData added = Meter.SensorModelLibSumData;
    added.SensorModelData[added.ModelLibNum++] =
        Model(sensortype::HeatFlux, 1000, "OWN-1", 50, -50);
    const TEdit addModel = [&](TFrameZOR8SensorTempletData& P) {
        P.OnSensorModelLibModify(kMeter, added);
        AnswerAll();
    };
    TMeterControl withModel = Meter;
    withModel.SensorModelLibSumData = added;
    const auto channels = [](const char* AField, int AFrom, int ATo) {
        std::set<std::string> out;
        for (int ch = AFrom; ch <= ATo; ++ch)
            out.insert("A6 ch" + std::to_string(ch) + "." + AField);
        return out;
    };
    const auto with = [](std::set<std::string> A, const std::set<std::string>& B) {
        A.insert(B.begin(), B.end());
        return A;
    };
    const struct {
        const char* what;
        TEdit edit;
        std::set<std::string> changed;
    } cases[] = {
        {"the serial number of a thermocouple templet", serialNumber(1, "TK-77"),
         with({"A7 t2.SensorSN"}, channels("SensorSN", 5, 8))},
        {"the serial number of a heat-flux templet", serialNumber(0, "HS00042"),
         with({"A7 t1.SensorSN"}, channels("SensorSN", 1, 4))},
        {"a model added to the library", addModel, recdiff::DiffBlocks(Meter, withModel)},
        {"one value of a set that holds NaN and 1e30", parameter(1, 3, "2.5"), {"AA s2.D"}},
        // Its C stays NaN: the set gives no sensitivity, the templet keeps its own.
        {"one value of the factory templet's set", parameter(0, 3, "0.001"), {"AA s1.D"}},
        // Its C becomes a number: the templet takes the set's sensitivity and the limits that
        // follow from it.
        {"the NaN of the factory templet's set",
         parameter(0, 2, "0.5"),
         {"AA s1.C", "A7 t3.Coefficient", "A7 t3.SensorUpperLimit", "A7 t3.SensorLowerLimit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Open();
        c.edit(*Page());
        Write(setupbtn::EnterChannels);
        EXPECT_EQ(Frame->Chain()->State(), TChainState::Done) << Status.toStdString();
        const std::set<std::string> diff = recdiff::DiffBlocks(Meter, Held);
        EXPECT_EQ(diff, c.changed) << recdiff::Joined(diff);
    }
}

// The library at the head of a whole write comes back as another library: nothing else goes,
// no templet built from a model the meter lacks above all; the dialog says which model was not
// taken, and the user's library and the templet that uses it stay to be written.
TEST_F(SetupSensorTablesTest, ALibraryTheMeterDidNotTakeStopsTheWholeWrite) {
    LibRoom = Meter.SensorModelLibSumData.ModelLibNum;
    Open();
    TSensorModelLibSumData lib = Meter.SensorModelLibSumData;
    lib.SensorModelData[lib.ModelLibNum++] = Model(sensortype::HeatFlux, 1000, "OWN-1", 50, -50);
    Page()->OnSensorModelLibModify(kMeter, lib);  // written by the page at once
    AnswerAll();
    ASSERT_EQ(Page()->WriteChain()->State(), TChainState::Failed);
    EXPECT_TRUE(Page()->IsLibPending());
    Page()->OnListItemClick(0);
    pSelectItemByInt(Page()->SensorModelBox(), 1000);
    Page()->BtnSave()->click();

    Sender.Clear();
    Write(setupbtn::EnterChannels);
    EXPECT_EQ(Sender.Commands(), std::vector<uint8_t>{METER_SENSOR_LIB_DATA});
    EXPECT_EQ(Frame->Chain()->State(), TChainState::Failed);
    EXPECT_EQ(Status.toStdString(),
              QStringLiteral("The meter did not take the sensor model library (0xA8). It does not "
                             "hold these models as they were sent: OWN-1 (1000). The meter took "
                             "none of the settings. Not sent: the sensor templets (0xA7), the "
                             "channel configuration (0xA6), the parameter initialisation "
                             "(0x4E).")
                  .toStdString());
    EXPECT_EQ(Page()->WriteStatePanel()->text(), Status);
    EXPECT_TRUE(recdiff::DiffBlocks(Meter, Held).empty())
        << recdiff::Joined(recdiff::DiffBlocks(Meter, Held));
    EXPECT_TRUE(Page()->IsLibPending());
    EXPECT_EQ(Copy(Page()->SensorModelLibSumData().ModelLibNum), 5);
    EXPECT_EQ(Copy(Page()->ZOR8ArraySensorTempletSumData().TempletData[0].SensorModelID), 1000);
    EXPECT_TRUE(Page()->BtnSaveToMeter()->isEnabled());
}

// The meter numbers templet 1 as 7 and channels 1..4 name templet 7: the page numbers the table
// by position, so templet 7 is none of its templets. A new sensitivity typed for templet 1 goes
// with the templet, renumbered (its range following the sensitivity); the channels, which never
// measured with templet 1 as the page reads them, keep every byte.
TEST_F(SetupSensorTablesTest, AnEditOfATempletTheMeterNumbersOtherwiseMovesNoChannel) {
    Meter.ZOR8ArraySensorTempletData.TempletData[0].SensorTempletID = 7;
    for (size_t i = 0; i < 4; ++i) Meter.ZOR8ArrayChannelRunConfigData[i].SensorTempletNo = 7;
    Open();
    Page()->OnListItemClick(1);
    Page()->OnListItemClick(0);
    Page()->CoefficientEdit()->setText(QStringLiteral("-40"));
    Page()->BtnSave()->click();
    Write(setupbtn::EnterChannels);
    EXPECT_EQ(Frame->Chain()->State(), TChainState::Done) << Status.toStdString();
    const std::set<std::string> diff = recdiff::DiffBlocks(Meter, Held);
    EXPECT_TRUE(diff.count("A7 t1.Coefficient") && diff.count("A7 t1.SensorTempletID"))
        << recdiff::Joined(diff);
    // The templet's range follows its sensitivity; nothing outside the templet moves.
    for (const std::string& d : diff) EXPECT_EQ(d.rfind("A7 t1.", 0), 0u) << d;
}

// Templet 2 (a thermocouple, channels 5..8) relates a heat-flux sensor. Heat flux shown in
// another unit class moves the templet's related sensor; channels 5..8 measure with the
// thermocouple and keep every byte, channel 6 its own range too.
TEST_F(SetupSensorTablesTest, AUnitClassOfARelatedSensorLeavesTheMainChannelsOfItsTemplet) {
    TZOR8SensorTempletData& tc = Meter.ZOR8ArraySensorTempletData.TempletData[1];
    tc.RelationType = 2;
    tc.RSensorTypeID = sensortype::HeatFlux;
    tc.RelationSensorID = 201;
    tc.RSettingUnitClass = UnitClass::kWm2;
    tc.RSensorUpperLimit = 2000.0f;
    tc.RSensorLowerLimit = -2000.0f;
    Meter.ZOR8ArrayChannelRunConfigData[5].SensorUpperLimit = 350.0f;
    Meter.ZOR8ArrayChannelRunConfigData[6].SettingUnitClass = UnitClass::DegF;
    Open();
    TFrameZORGeneral* g = Frame->FrameZORGeneral1;
    g->cbbSensorType->setCurrentIndex(fGetItemIndexByChar(g->cbbSensorType, sensortype::HeatFlux));
    g->cbbUnitClass->setCurrentIndex(fGetItemIndexByChar(g->cbbUnitClass, UnitClass::BTUft2h));
    Write(setupbtn::EnterChannels);
    EXPECT_EQ(Frame->Chain()->State(), TChainState::Done) << Status.toStdString();
    const std::set<std::string> diff = recdiff::DiffBlocks(Meter, Held);
    EXPECT_TRUE(diff.count("A7 t2.RSettingUnitClass")) << recdiff::Joined(diff);
    EXPECT_TRUE(diff.count("A6 ch1.SettingUnitClass")) << recdiff::Joined(diff);
    for (const std::string& d : diff)
        for (int ch = 5; ch <= 8; ++ch)
            EXPECT_NE(d.rfind("A6 ch" + std::to_string(ch) + ".", 0), 0u) << d;
}
