/*
 * Builds a sensor-library meter record for tests, and a fake meter that takes the writes of its
 * tables. The small builders start each wire record from zeroes or from the templet defaults and
 * fill only the fields a test looks at, and SensorMeter assembles the types, library, parameter
 * sets and templets from them. TFakeSensorMeter sends through TQueuedMeter's channel sender, so
 * Sent keeps each request, and Reply stores what was written and builds the acknowledgement each
 * command expects.
 */
#pragma once
// A small meter record for the sensor-library editors (four sensor types, a library with the
// factory model, two parameter sets, three templets), a meter that answers the writes of the
// sensor tables through a reply channel and keeps what it was sent.

#include <gtest/gtest.h>

#include <QMetaObject>
#include <QTimer>
#include <cmath>
#include <cstring>
#include <set>

#include "../protocol/dispatch_testutil.h"
#include "queuedmeter_testutil.h"
#include "scope_testutil.h"
#include "uCommonSensorFunc.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uReplyChannel.h"
#include "uRequestChain.h"
#include "uSensorLibDef.h"

namespace sltest {

using namespace dtest;
using testscope::TLocaleScope;

// The port that both SensorMeter's record and the fake meter's default sender use, so the two
// describe the same meter.
inline const QString kMeter = QStringLiteral("/dev/ttyS7");

// Every field not set here stays zero from ZeroWireRecord; the range is fixed to 1.
inline TSensorModelLibData Model(uint8_t AType, uint16_t AID, const char* AName, float AUpper,
                                 float ALower) {
    auto m = ZeroWireRecord<TSensorModelLibData>();
    m.SensorTypeID = AType;
    m.ModelID = AID;
    StringToMeterText(QString::fromUtf8(AName), m.ModelName);
    m.DefaultRangeID = 1;
    m.UpperLimitValue = AUpper;
    m.LowerLimitValue = ALower;
    return m;
}

// Appends at the slot ModelLibNum names, then counts it; the caller keeps the count below the
// library's capacity.
inline void AddModel(TSensorModelLibSumData& ALib, const TSensorModelLibData& AModel) {
    ALib.SensorModelData[ALib.ModelLibNum++] = AModel;
}

// Values fill ParamValues from index 0 in the order given and the rest stay zero; without AModel
// the set belongs to the factory model.
inline TSensorCalParam CalSet(const char* ASN, std::initializer_list<float> AValues,
                              uint16_t AModel = FACTORY_SENSOR_MODEL_ID) {
    auto p = ZeroWireRecord<TSensorCalParam>();
    p.SensorModelID = AModel;
    StringToMeterText(QString::fromUtf8(ASN), p.ParamName);
    size_t i = 0;
    for (float v : AValues) p.ParamValues[i++] = v;
    return p;
}

// Starts from DefaultZOR8SensorTempletData, not zeroes, so the fields not set keep those defaults;
// an empty ASN gives an empty serial number.
inline TZOR8SensorTempletData Templet(uint8_t AID, uint8_t AType, uint16_t AModel,
                                      const char* AName, const char* ASN) {
    auto t = DefaultZOR8SensorTempletData();
    t.SensorTempletID = AID;
    t.SensorTypeID = AType;
    t.SensorModelID = AModel;
    StringToMeterText(QString::fromUtf8(AName), t.ModelName);
    StringToMeterText(QString::fromUtf8(ASN), t.SensorSN);
    return t;
}

// A ZOR-8 meter of firmware 3.0.0 that allows library changes: types 1..4, the factory model,
// HFS-01 (201), TC-T (300) and TC-K (301), sets "HF00001" (A 10, B 0.1) and "HF00002", and the
// templets HFS-01(HS00001), TC-K and KPLK-20(HF00001).
inline TMeterControl SensorMeter() {
    TMeterControl mc;
    InitMeterControl(mc);
    mc.CommID = kMeter;
    mc.MeterModel = METER_MODEL_ZOR8;
    mc.MeterSoftVersion = 300;
    mc.ZOR8FactoryData.EM_ModifySensorLib = 1;
    auto& types = mc.SensorTypeSumData;
    types = ZeroWireRecord<TSensorTypeSumData>();
    const std::pair<uint8_t, uint8_t> rows[] = {{sensortype::Unknown, UnitClass::mV},
                                                {sensortype::HeatFlux, UnitClass::kWm2},
                                                {sensortype::Temperature, UnitClass::DegC},
                                                {sensortype::ThermalResistor, UnitClass::DegC}};
    for (const auto& [id, cls] : rows) {
        auto& t = types.SensorTypeData[types.SensorTypeNum++];
        t.ID = id;
        t.DefaultUnitClass = cls;
    }
    auto& lib = mc.SensorModelLibSumData;
    lib = ZeroWireRecord<TSensorModelLibSumData>();
    // DataNumber is set on its own, while AddModel counts ModelLibNum; both end at 4 here, the
    // factory model and three others.
    lib.DataNumber = 4;
    AddModel(lib, FactorySensorModelLibData());
    AddModel(lib, Model(sensortype::HeatFlux, 201, "HFS-01", 2000, -2000));
    AddModel(lib, Model(sensortype::Temperature, 300, "TC-T", 400, -270));
    AddModel(lib, Model(sensortype::Temperature, 301, "TC-K", 1300, -200));
    auto& sets = mc.SensorCalParamSum;
    sets = ZeroWireRecord<TSensorCalParamSum>();
    sets.CalParams[0] = CalSet("HF00001", {10.0f, 0.1f, 0, 0, 0, 0});
    sets.CalParams[1] = CalSet("HF00002", {2.0f, 0, 0, 0, 0, 0});
    sets.ParamNumber = 2;
    auto& t = mc.ZOR8ArraySensorTempletData;
    t = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    t.TempletData[0] = Templet(1, sensortype::HeatFlux, 201, "HFS-01", "HS00001");
    t.TempletData[1] = Templet(2, sensortype::Temperature, 301, "TC-K", "");
    t.TempletData[2] =
        Templet(3, sensortype::HeatFlux, FACTORY_SENSOR_MODEL_ID, "KPLK-20", "HF00001");
    // Slot 0 of the parameter sets is HF00001, set above.
    t.TempletData[2].CalParamIndex = 0;
    t.TempletData[2].Coefficient = 12.5f;
    t.ValidTempletNum = 3;
    // Runs last because it is given the types, library and templets, so all three must be filled
    // before it.
    pRefreshSensorTempletSumByLib(t, types, lib);
    return mc;
}

// Answers the sets of the sensor tables through a reply channel, after the send has returned,
// as the business logic offers frames; keeps what it was sent and what it stored.
class TFakeSensorMeter : public TQueuedMeter {
public:
    // What the meter stored. The library and templets are rebuilt from zero on each write, while
    // parameter sets are patched in place by slot, so sets outside a partial write remain.
    TSensorModelLibSumData Lib{};
    TSensorCalParamSum CalParams{};
    TZOR8ArraySensorTempletSumData Templets{};
    std::set<uint8_t> Refuse;  // commands refused
    // The models its library has room for: a library written keeps the first ones, and the
    // acknowledgement carries the library as it holds it.
    size_t LibRoom = SENSOR_MODEL_LIB_MAX_NUM;

    // The default ACommID matches the CommID that SensorMeter puts in its record.
    TChainSendFunc Sender(TReplyChannel& AChannel, QObject* AContext,
                          const QString& ACommID = kMeter) {
        return ChannelSender(AChannel, ACommID, AContext);
    }

    PFrame Reply(const TChainRequest& AReq) override {
        // Checked before the switch, so any command in Refuse is refused, even one that has no
        // case below.
        if (Refuse.count(AReq.CmdChar)) return NewFrame(PACKET_REFUSED, AReq.CmdChar);
        const QByteArray& p = AReq.Payload;
        switch (AReq.CmdChar) {
            case METER_SENSOR_LIB_DATA: {
                Lib = ZeroWireRecord<TSensorModelLibSumData>();
                fPayloadToRecord(Lib, p.constData(), size_t(p.size()));
                // A library that fits is echoed as sent. A longer one is cut to LibRoom models
                // with the later slots zeroed, and the acknowledgement is rebuilt from that.
                // Example: LibRoom 3 with four models written keeps models 0 to 2, sets
                // ModelLibNum to 3 and empties the fourth slot.
                if (Lib.ModelLibNum <= LibRoom)
                    return BlockFrame(PACKET_EXECUTED, METER_SENSOR_LIB_DATA, p);
                Lib.ModelLibNum = uint16_t(LibRoom);
                for (size_t i = LibRoom; i < SENSOR_MODEL_LIB_MAX_NUM; ++i)
                    Lib.SensorModelData[i] = ZeroWireRecord<TSensorModelLibData>();
                return BlockFrame(PACKET_EXECUTED, METER_SENSOR_LIB_DATA,
                                  MakeSensorModelLibSetPayload(Lib));
            }
            case ZOR_8_SENSOR_TEMPLET_DATA:
                Templets = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
                fPayloadToRecord(Templets, p.constData(), size_t(p.size()));
                return NewFrame(PACKET_EXECUTED, ZOR_8_SENSOR_TEMPLET_DATA);
            case ZOR_8_SENSOR_CAL_PARAM_DATA: {
                // Byte 0 is the total of sets and becomes ParamNumber. Byte 1 is the first slot
                // and is read only when AddDataID is not 0. The sets after the header are taken as
                // 40 bytes each, so 80 bytes after a header whose byte 1 is 2 write slots 2 and 3.
                const size_t total = uint8_t(p[0]);
                const size_t first = AReq.AddDataID == 0 ? 0 : uint8_t(p[1]);
                const size_t carried = (size_t(p.size()) - SENSOR_TABLE_HEAD_LEN) / 40;
                std::memcpy(static_cast<void*>(&CalParams.CalParams[first]),
                            p.constData() + SENSOR_TABLE_HEAD_LEN, carried * 40);
                CalParams.ParamNumber = uint8_t(total);
                // The acknowledgement echoes the request's header, with bytes 1 and 2 set to the
                // first slot written and the count written, under the request's AddDataID.
                QByteArray head = p.left(SENSOR_TABLE_HEAD_LEN);
                head[1] = char(first);
                head[2] = char(carried);
                return BlockFrame(PACKET_EXECUTED, ZOR_8_SENSOR_CAL_PARAM_DATA, head,
                                  AReq.AddDataID);
            }
            default:
                // With no frame, ChannelSender offers nothing, so the request stays unanswered.
                return nullptr;
        }
    }

    // The command byte of each request sent, in send order, with repeats kept.
    std::vector<uint8_t> Commands() const {
        std::vector<uint8_t> out;
        for (const TChainRequest& r : Sent) out.push_back(r.CmdChar);
        return out;
    }
};

// Returns the value by copy, so a field of the packed record can go into EXPECT_EQ without a
// misaligned reference.
inline float ParamOf(const TSensorCalParam& AParam, size_t AIndex) {
    return AParam.ParamValues[AIndex];
}

}  // namespace sltest
