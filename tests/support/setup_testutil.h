/*
 * Builds the setup tests' shared fixture and fakes of the meter's side. TSetupEnv installs the
 * program's dictionary, language texts and time bias for one test and puts the old ones back.
 * SetupMeter fills a TMeterControl in dependency order: sensor types and unit classes, then the
 * library, then templets refreshed against both, then channels copied from the templets. Ack
 * answers each request of a chain as a meter would. HoldSets replays the written requests onto a
 * meter record, so a test can compare what the meter would hold with what it expected.
 */
#pragma once
// A ZOR-8 meter record for the setup tests: four sensor types with their unit classes, a model
// library with the factory heat-flux model (thermocouple relation), a plain heat-flux model and
// two thermocouples, three templets, eight channels, the factory sets of a meter that offers
// sampling codes 1..12, three display languages and the extended functions; and a sender that
// records what a chain sends.

#include <QByteArray>
#include <QString>
#include <vector>

#include "../protocol/dispatch_testutil.h"
#include "sensormeter_testutil.h"
#include "uAppDataDef.h"
#include "uCommonFunc.h"
#include "uCommonSensorFunc.h"
#include "uDictBLL.h"
#include "uMeterControl.h"
#include "uMeterText.h"
#include "uRequestChain.h"
#include "uSetupRules.h"

namespace setuptest {

using namespace dtest;

inline const QString kMeter = QStringLiteral("/dev/ttyS7");

// The dictionary, the texts of a language and the standard-time bias, as the program sets them
// at start-up; restored afterwards.
class TSetupEnv {
public:
    // The old dictionary, language and bias are saved before anything changes, so the destructor
    // can restore them. gDictBLL then points at FDict, so this object must outlive any code that
    // reads gDictBLL during the test.
    explicit TSetupEnv(int ALanguageID = alEnglish)
        : FOldDict(gDictBLL), FOldLanguage(gSystemRunData.LanguageID), FOldBias(gTimeZoneBias) {
        FDict.ReloadAllData();
        gDictBLL = &FDict;
        fLoadLanguageTexts(ALanguageID);
        gTimeZoneBias = GetPCTimeZoneBias();
    }
    ~TSetupEnv() {
        gDictBLL = FOldDict;
        // A saved language of zero means none was loaded, so no texts are loaded back. The
        // dictionary and the bias are always restored.
        if (FOldLanguage) fLoadLanguageTexts(FOldLanguage);
        gTimeZoneBias = FOldBias;
    }

private:
    // Owned here. gDictBLL points at it only between the constructor and the destructor.
    TDictBLL FDict;
    TDictBLL* FOldDict;
    int FOldLanguage;
    int32_t FOldBias;
};

// A library model of the setup fixture: the sensor-library tests' model in range 2.
inline TSensorModelLibData Model(uint8_t AType, uint16_t AID, const char* AName, float AUpper,
                                 float ALower) {
    // Only the default range differs from the sensor-library fixture. HFS-01 keeps its id, name
    // and limits and just gets range 2.
    TSensorModelLibData m = sltest::Model(AType, AID, AName, AUpper, ALower);
    m.DefaultRangeID = 2;
    return m;
}

// Appends one templet at slot ValidTempletNum, so the templet record must be zeroed first. The id
// is the count after the append, so ids start at 1: the first call fills TempletData[0] with id 1.
// The refresh is given the meter's sensor types and library, so both must already be in M.
inline void AddTemplet(TMeterControl& M, uint8_t AType, uint16_t AModel, const char* AName,
                       const char* ASN, float ACoefficient = 1.0f) {
    TZOR8ArraySensorTempletSumData& T = M.ZOR8ArraySensorTempletData;
    TZOR8SensorTempletData& t = T.TempletData[T.ValidTempletNum];
    t = DefaultZOR8SensorTempletData();
    t.SensorTempletID = uint8_t(++T.ValidTempletNum);
    t.SensorTypeID = AType;
    t.SensorModelID = AModel;
    t.Coefficient = ACoefficient;
    // The set index means something for the factory sensor only; the others hold none.
    t.CalParamIndex = AModel == FACTORY_SENSOR_MODEL_ID ? int8_t(0) : CAL_PARAM_INDEX_NONE;
    StringToMeterText(QString::fromLatin1(AName), t.ModelName);
    StringToMeterText(QString::fromLatin1(ASN), t.SensorSN);
    pRefreshSensorTempletByLib(t, M.SensorTypeSumData, M.SensorModelLibSumData);
}

// Channels 1..4 on templet 1 (plain heat flux), 5..8 on templet 2 (thermocouple).
inline TMeterControl SetupMeter() {
    TMeterControl M;
    InitMeterControl(M);
    M.CommID = kMeter;
    M.MeterModel = METER_MODEL_ZOR8;
    M.MeterSoftVersion = 300;
    // The channel count is set in both the original info and the factory sets, to 8 each, matching
    // the eight channel records filled below.
    M.MeterOriginalInfo.ChannelNumber = 8;
    TZOR8FactoryData& F = M.ZOR8FactoryData;
    F.ChannelNumber = 8;
    F.LanguageNumber = 3;
    // Codes start at 1: languages 1..3, ranges 1..7 and sample codes 1..12, each count matching
    // its loop.
    for (uint8_t k = 0; k < 3; ++k) F.LanguageSet[k] = k + 1;
    F.RangeNumber = 7;
    for (uint8_t k = 0; k < 7; ++k) F.RangeSet[k] = k + 1;
    F.SampleRateNumber = 12;
    for (uint8_t k = 0; k < 12; ++k) F.SampleRateSet[k] = k + 1;
    F.EM_SupportExtFunction = 1;
    F.EM_SupportAT = 1;

    // Each sum record is zeroed before its count is used as the next free index, so SensorTypeNum
    // ends at 4 and ClassNumber at 6.
    M.SensorTypeSumData = ZeroWireRecord<TSensorTypeSumData>();
    const std::pair<uint8_t, uint8_t> types[] = {{sensortype::Unknown, UnitClass::mV},
                                                 {sensortype::HeatFlux, UnitClass::kWm2},
                                                 {sensortype::Temperature, UnitClass::DegC},
                                                 {sensortype::ThermalResistor, UnitClass::DegC}};
    for (const auto& [id, cls] : types) {
        TSensorTypeData& t =
            M.SensorTypeSumData.SensorTypeData[M.SensorTypeSumData.SensorTypeNum++];
        t.ID = id;
        t.DefaultUnitClass = cls;
    }
    M.SensorUnitClassSumData = ZeroWireRecord<TSensorUnitClassSumData>();
    const std::tuple<uint8_t, uint8_t, const char*> classes[] = {
        {sensortype::Unknown, UnitClass::mV, "mV"},
        {sensortype::HeatFlux, UnitClass::kWm2, "kW/m2"},
        {sensortype::HeatFlux, UnitClass::BTUft2h, "BTU/ft2h"},
        {sensortype::Temperature, UnitClass::DegC, "C"},
        {sensortype::Temperature, UnitClass::DegF, "F"},
        {sensortype::ThermalResistor, UnitClass::DegC, "C"}};
    for (const auto& [type, cls, name] : classes) {
        TSensorUnitClassSumData& U = M.SensorUnitClassSumData;
        TSensorUnitClassData& c = U.UnitClassData[U.ClassNumber++];
        c.SensorTypeID = type;
        c.UnitClassID = cls;
        StringToMeterText(QString::fromLatin1(name), c.ClassName);
    }
    // Library order: index 0 is the factory model, then models 201, 300 and 301. TC-T (300) is in
    // the library but gets no templet.
    TSensorModelLibSumData& L = M.SensorModelLibSumData;
    L = ZeroWireRecord<TSensorModelLibSumData>();
    L.SensorModelData[0] = FactorySensorModelLibData();
    L.SensorModelData[1] = Model(sensortype::HeatFlux, 201, "HFS-01", 2000, -2000);
    L.SensorModelData[2] = Model(sensortype::Temperature, 300, "TC-T", 400, -270);
    L.SensorModelData[3] = Model(sensortype::Temperature, 301, "TC-K", 1300, -200);
    L.ModelLibNum = 4;

    // Templets must come after the library and types, because AddTemplet refreshes against them.
    // Id 1 is HFS-01 with coefficient 12.3456789, id 2 is TC-K with an empty serial, and id 3 is
    // the factory model with calibration index 0.
    M.ZOR8ArraySensorTempletData = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    AddTemplet(M, sensortype::HeatFlux, 201, "HFS-01", "HS00001", 12.3456789f);
    AddTemplet(M, sensortype::Temperature, 301, "TC-K", "");
    AddTemplet(M, sensortype::HeatFlux, FACTORY_SENSOR_MODEL_ID, FACTORY_SENSOR_MODEL_NAME,
               "HF00001");

    // One calibration set sits at index 0, the index the factory templet holds. It is for the
    // factory model, is named after the factory templet's serial, and its first value is 1.
    M.SensorCalParamSum = ZeroWireRecord<TSensorCalParamSum>();
    M.SensorCalParamSum.ParamNumber = 1;
    M.SensorCalParamSum.CalParams[0].SensorModelID = FACTORY_SENSOR_MODEL_ID;
    StringToMeterText(QStringLiteral("HF00001"), M.SensorCalParamSum.CalParams[0].ParamName);
    M.SensorCalParamSum.CalParams[0].ParamValues[0] = 1.0f;

    // Channels i 0..3 read TempletData[0] (id 1) and i 4..7 read TempletData[1] (id 2); templet 3
    // is on no channel. Each channel starts from fReleasedSlaveChannel for its 1-based number,
    // then takes the templet's type, limits, coefficient, unit class, serial and model name.
    for (uint8_t i = 0; i < 8; ++i) {
        const TZOR8SensorTempletData& t = M.ZOR8ArraySensorTempletData.TempletData[i < 4 ? 0 : 1];
        TZOR8ChannelRunConfigData& c = M.ZOR8ArrayChannelRunConfigData[i];
        c = fReleasedSlaveChannel(uint8_t(i + 1), c);
        c.SensorTypeID = t.SensorTypeID;
        c.SensorTempletNo = t.SensorTempletID;
        c.SensorModelID = t.SensorModelID;
        c.SensorUpperLimit = t.SensorUpperLimit;
        c.SensorLowerLimit = t.SensorLowerLimit;
        c.SensorCoefficient = t.Coefficient;
        c.SettingUnitClass = t.SettingUnitClass;
        // The alarm limits are derived from the sensor limits, not copied, so they follow whatever
        // the refresh set on the templet.
        c.AlarmUpperLimit = fGetDefaultAlarmUpper(t.SensorUpperLimit, t.SensorLowerLimit);
        c.AlarmLowerLimit = fGetDefaultAlarmLower(t.SensorUpperLimit, t.SensorLowerLimit);
        // Whole fixed-size fields are copied, zero padding included.
        std::memcpy(c.SensorSN, t.SensorSN, sizeof c.SensorSN);
        std::memcpy(c.SensorModuleName, t.ModelName, sizeof c.SensorModuleName);
    }
    // Sample code 7, one of the factory codes 1..12.
    M.ZOR8MeterCurrentState.SampleRate = {7, 1.0f};
    pSetOrgName(M.ZOR8MeterCurrentState, QStringLiteral("LAB-1"));
    return M;
}

// The acknowledgement a meter gives a set: the 0x4B and 0xAA ones carry what was taken.
inline PFrame Ack(const TChainRequest& AReq) {
    switch (AReq.CmdChar) {
        case COMPANY_NAME: {
            // The text form, as the frame layer decodes it: the text up to its zero.
            PFrame f = NewFrame(PACKET_EXECUTED, AReq.CmdChar, AReq.AddDataID);
            // indexOf gives -1 when there is no zero, and left(-1) keeps the whole payload. A
            // payload "LAB-2" followed by zeros gives the text LAB-2 with Len 5.
            const QByteArray text = AReq.Payload.left(AReq.Payload.indexOf('\0'));
            f->ParamNum = 1;
            f->StrValue.Len = uint8_t(text.size());
            std::memcpy(f->StrValue.Chars, text.constData(), size_t(text.size()));
            return f;
        }
        case METER_SENSOR_LIB_DATA:  // the library as the meter now holds it
            return BlockFrame(PACKET_EXECUTED, AReq.CmdChar, AReq.Payload, AReq.AddDataID);
        case ZOR_8_SENSOR_CAL_PARAM_DATA: {
            // Every set sent is taken: the head names them.
            QByteArray head = AReq.Payload.left(10);
            head[2] = char((AReq.Payload.size() - 10) / 40);
            return BlockFrame(PACKET_EXECUTED, AReq.CmdChar, head, AReq.AddDataID);
        }
        default:
            return NewFrame(PACKET_EXECUTED, AReq.CmdChar, AReq.AddDataID);
    }
}

// What a meter that stores every set holds after AWrites, starting from AHeld.
inline void HoldSets(TMeterControl& AHeld, const std::vector<TChainRequest>& AWrites) {
    for (const TChainRequest& r : AWrites) {
        if (r.DataType != PACKET_WRITE) continue;
        const char* p = r.Payload.constData();
        const size_t n = size_t(r.Payload.size());
        switch (r.CmdChar) {
            case COMPANY_NAME:
                // The field is cleared first and at most its size minus one bytes are copied, so
                // the name ends in a zero even when the payload fills the field.
                std::memset(AHeld.ZOR8MeterCurrentState.OrgName, 0,
                            sizeof AHeld.ZOR8MeterCurrentState.OrgName);
                std::memcpy(AHeld.ZOR8MeterCurrentState.OrgName, p,
                            std::min(n, sizeof AHeld.ZOR8MeterCurrentState.OrgName - 1));
                break;
            case ZOR8_SAMPLE_RATE:
                fPayloadToRecord(AHeld.ZOR8MeterCurrentState.SampleRate, p, n);
                break;
            case METER_SENSOR_TYPE_DATA:
                fPayloadToRecord(AHeld.SensorTypeSumData, p, n);
                break;
            case ZOR_8_SENSOR_TEMPLET_DATA:
                fPayloadToRecord(AHeld.ZOR8ArraySensorTempletData, p, n);
                break;
            case METER_SENSOR_LIB_DATA:
                fPayloadToRecord(AHeld.SensorModelLibSumData, p, n);
                break;
            case ZOR_8_SENSOR_CAL_PARAM_DATA: {
                TSensorCalParamSum& T = AHeld.SensorCalParamSum;
                // A write with AddDataID 0 whose length is the full record for p[0] sets replaces
                // the whole record. Otherwise it is one set: the bytes after the 10-byte head go
                // to CalParams[p[1]], and p[0] becomes the count. For example, p[0] = 2, p[1] = 1
                // and 50 bytes put 40 bytes into CalParams[1] and set ParamNumber to 2. Payloads
                // under 10 bytes are ignored.
                if (r.AddDataID == 0 && n == SensorCalParamSetLength(uint8_t(p[0]))) {
                    fPayloadToRecord(T, p, n);
                } else if (n >= 10) {
                    std::memcpy(static_cast<void*>(&T.CalParams[uint8_t(p[1])]), p + 10, n - 10);
                    T.ParamNumber = uint8_t(p[0]);
                }
                break;
            }
            case ZOR_8_RUN_CONFIG_DATA:
                fPayloadToRecord(AHeld.ZOR8ArrayChannelRunConfigData, p, n);
                break;
            case EXT_FUNC_CONFIG_DATA:
                fPayloadToRecord(AHeld.ExtFuncConfigData, p, n);
                break;
            case METER_DISPLAY_CONFIG_DATA:
                fPayloadToRecord(AHeld.MeterDisplayConfigData, p, n);
                break;
            default:
                break;
        }
    }
}

}  // namespace setuptest
