/*
 * Builds the whole state of a new simulated ZOR-8 meter from the options, and makes its live
 * samples. LoadSimMeterData clears each block of TSimMeterData and then fills it in turn. The
 * sensor tables go in before the channels, because the channel setup copies fields from the
 * templets. fMakeSimGroup turns a list of item codes, of the kind fSimGroupCodes returns, into one
 * sample carrying a time stamp such as fSimStamp computes. The remaining helpers map a sample
 * interval to a rate code, a text field to a payload, and BCD clock bytes to seconds.
 */
#include "uSimPayloads.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "uCommonSensorFunc.h"
#include "uMeterText.h"
#include "uProtocolDef.h"

namespace {

// Zeroes every byte of the record, so any field no later step sets goes out as 0; each block is
// cleared this way before it is filled.
template <class T>
void Clear(T& ARec) {
    std::memset(static_cast<void*>(&ARec), 0, sizeof ARec);
}

// The field's size comes from its array type, so callers pass the char array itself rather than a
// pointer and a length.
template <size_t N>
void SetText(char (&AField)[N], const std::string& AText) {
    StringToMeterText(QString::fromStdString(AText), AField);
}

// Everything but type, ID, name, the two limits and range ID 1 stays zero, so such a model carries
// no relation.
TSensorModelLibData MakeModel(uint8_t AType, uint16_t AID, const char* AName, float AUpper,
                              float ALower) {
    auto m = ZeroWireRecord<TSensorModelLibData>();
    m.SensorTypeID = AType;
    m.ModelID = AID;
    StringToMeterText(QString::fromLatin1(AName), m.ModelName);
    m.DefaultRangeID = 1;
    m.UpperLimitValue = AUpper;
    m.LowerLimitValue = ALower;
    return m;
}

void LoadSensorTables(TSimMeterData& D, int ACalParamSets) {
    struct TypeRow {
        uint8_t ID, UnitClass;
        const char* Name;
    };
    // SensorTypeNum serves as both the write index and the count, so it ends at 4, one per row.
    const TypeRow types[] = {{sensortype::Unknown, UnitClass::mV, "Unknown"},
                             {sensortype::HeatFlux, UnitClass::kWm2, "HeatFlux"},
                             {sensortype::Temperature, UnitClass::DegC, "Temp"},
                             {sensortype::ThermalResistor, UnitClass::DegC, "RTD"}};
    Clear(D.SensorTypes);
    for (const TypeRow& r : types) {
        TSensorTypeData& t = D.SensorTypes.SensorTypeData[D.SensorTypes.SensorTypeNum++];
        t.ID = r.ID;
        t.DefaultUnitClass = r.UnitClass;
        StringToMeterText(QString::fromLatin1(r.Name), t.TypeName);
    }

    // Reuses the row type for unit classes: ID is the owning sensor type, and one type may own
    // several classes. The 9 rows leave ClassNumber at 9.
    const TypeRow classes[] = {
        {sensortype::Unknown, UnitClass::mV, "mV"},
        {sensortype::HeatFlux, UnitClass::kWm2, "kW/m2"},
        {sensortype::HeatFlux, UnitClass::BTUft2h, "BTU/ft2h"},
        {sensortype::HeatFlux, UnitClass::kCalm2h, "kCal/m2h"},
        {sensortype::HeatFlux, UnitClass::GLQ, "GLQ"},
        {sensortype::Temperature, UnitClass::DegC, "C"},
        {sensortype::Temperature, UnitClass::DegF, "F"},
        {sensortype::ThermalResistor, UnitClass::DegC, "C"},
        {sensortype::ThermalResistor, UnitClass::DegF, "F"},
    };
    Clear(D.UnitClasses);
    for (const TypeRow& r : classes) {
        TSensorUnitClassData& c = D.UnitClasses.UnitClassData[D.UnitClasses.ClassNumber++];
        c.SensorTypeID = r.ID;
        c.UnitClassID = r.UnitClass;
        StringToMeterText(QString::fromLatin1(r.Name), c.ClassName);
    }

    // The factory model (with its forced relation) is present as on every meter from firmware
    // 3.0.0; the channels use plain models so that they need no relation channel.
    Clear(D.ModelLib);
    // Slot 0 holds the factory model and slots 1-3 hold plain ones; ModelLibNum and DataNumber
    // both match the four filled slots.
    D.ModelLib.SensorModelData[0] = FactorySensorModelLibData();
    D.ModelLib.SensorModelData[1] = MakeModel(sensortype::HeatFlux, 201, "HFS-01", 2000, -2000);
    D.ModelLib.SensorModelData[2] = MakeModel(sensortype::Temperature, 300, "TC-T", 400, -270);
    D.ModelLib.SensorModelData[3] = MakeModel(sensortype::Temperature, 301, "TC-K", 1300, -200);
    D.ModelLib.ModelLibNum = 4;
    D.ModelLib.DataNumber = 4;

    // Set k (from 1) belongs to the factory sensor "HF0000k" (HF00001 is the templet's), with
    // A = k and B = 0.01 k, so that every set can be told apart.
    Clear(D.CalParams);
    // A negative count gives no sets, and a count above the maximum gives the maximum. Set k is
    // written to slot k-1.
    const int sets = std::clamp(ACalParamSets, 0, int(SENSOR_CAL_PARAM_MAX_NUM));
    for (int k = 1; k <= sets; ++k) {
        TSensorCalParam& p = D.CalParams.CalParams[k - 1];
        p.SensorModelID = FACTORY_SENSOR_MODEL_ID;
        // Pads k to five digits with zeros: k = 3 gives "HF00003" with A 3 and B 0.03, while k = 1
        // keeps the default A and a B of 0.
        StringToMeterText(QStringLiteral("HF%1").arg(k, 5, 10, QLatin1Char('0')), p.ParamName);
        p.ParamValues[0] = k == 1 ? CAL_PARAM_A_DEFAULT : float(k);
        p.ParamValues[1] = k == 1 ? 0.0f : 0.01f * float(k);
    }
    D.CalParams.ParamNumber = static_cast<uint8_t>(sets);
    D.CalParams.DataNumber = static_cast<uint8_t>(sets);

    struct TempletRow {
        uint8_t Type;
        uint16_t Model;
        const char* Name;
        const char* SN;
        int8_t CalParamIndex;
    };
    const TempletRow templets[] = {
        {sensortype::HeatFlux, 201, "HFS-01", "HS00001", CAL_PARAM_INDEX_NONE},
        {sensortype::Temperature, 301, "TC-K", "", CAL_PARAM_INDEX_NONE},
        {sensortype::HeatFlux, FACTORY_SENSOR_MODEL_ID, FACTORY_SENSOR_MODEL_NAME, "HF00001", 0},
    };
    Clear(D.Templets);
    for (const TempletRow& r : templets) {
        // ValidTempletNum is read as the index before it is pre-incremented, so the rows land in
        // slots 0..2 with IDs 1..3 and the count ends at 3. Only the factory row (slot 2) points
        // at a parameter set, index 0.
        TZOR8SensorTempletData& t = D.Templets.TempletData[D.Templets.ValidTempletNum];
        t = DefaultZOR8SensorTempletData();
        t.SensorTempletID = static_cast<uint8_t>(++D.Templets.ValidTempletNum);
        t.SensorTypeID = r.Type;
        t.SensorModelID = r.Model;
        StringToMeterText(QString::fromLatin1(r.Name), t.ModelName);
        StringToMeterText(QString::fromLatin1(r.SN), t.SensorSN);
        t.CalParamIndex = r.CalParamIndex;
    }
    D.Templets.DataNumber = static_cast<uint8_t>(D.Templets.ValidTempletNum);
    // Called after the type, model and templet tables are all filled, since it reads all three.
    pRefreshSensorTempletSumByLib(D.Templets, D.SensorTypes, D.ModelLib);
}

// Fills every one of the ZOR8_CHANNEL_NUM slots whatever the count; channels above AChannels are
// written in full but marked invalid. With 6 channels, channels 7 and 8 hold TC-K settings with
// DefIsValid 0.
void LoadChannels(TSimMeterData& D, uint8_t AChannels) {
    Clear(D.ChannelFactory);
    Clear(D.RunConfig);
    for (uint8_t i = 0; i < ZOR8_CHANNEL_NUM; ++i) {
        const uint8_t ch = i + 1;
        // Channels 1-4 take templet slot 0 (HFS-01, model 201) and the rest take slot 1 (TC-K,
        // model 301), so LoadSensorTables must have filled both.
        const TZOR8SensorTempletData& t = D.Templets.TempletData[ch <= 4 ? 0 : 1];
        const uint8_t on = ch <= AChannels ? 1 : 0;

        TZOR8ChannelFactoryData& f = D.ChannelFactory[i];
        f.ChannelID = ch;
        f.DefIsValid = on;
        f.IsEnableModifyCfg = 1;
        f.PhysicalChIndex = i;
        f.SensorType = t.SensorTypeID;
        f.SensorModel = t.SensorModelID;

        TZOR8ChannelRunConfigData& c = D.RunConfig[i];
        c.ChannelID = ch;
        c.DefIsValid = on;
        c.RangeCode = CHANNEL_RANGE_CODE_DEFAULT;
        c.SensorTypeID = t.SensorTypeID;
        c.SensorTempletNo = t.SensorTempletID;
        c.ChannelWorkMode = channelworkmode::Single;
        c.SensorUpperLimit = t.SensorUpperLimit;
        c.SensorLowerLimit = t.SensorLowerLimit;
        // The alarm limits are derived from the templet's sensor range by the shared default
        // helpers, not set per channel.
        c.AlarmUpperLimit = fGetDefaultAlarmUpper(t.SensorUpperLimit, t.SensorLowerLimit);
        c.AlarmLowerLimit = fGetDefaultAlarmLower(t.SensorUpperLimit, t.SensorLowerLimit);
        c.SensorCoefficient = t.Coefficient;
        c.SettingUnitClass = t.SettingUnitClass;
        std::memcpy(c.SensorSN, t.SensorSN, sizeof c.SensorSN);
        c.SensorModelID = t.SensorModelID;
        std::memcpy(c.SensorModuleName, t.ModelName, sizeof c.SensorModuleName);
    }
}

}  // namespace

// Each block is cleared before it is filled, so any field not named here is zero; CommChannel is
// only cleared.
void LoadSimMeterData(TSimMeterData& D, const TSimOptions& O) {
    const uint8_t channels = O.Channels;

    Clear(D.OriginalInfo);
    D.OriginalInfo.BoardVersion1 = 2;
    D.OriginalInfo.BoardVersion2 = 1;
    D.OriginalInfo.AppFileFormat = static_cast<uint8_t>(O.AppFileFormat);
    D.OriginalInfo.ChannelNumber = channels;
    SetText(D.OriginalInfo.MeterSN, O.SerialNumber);
    SetText(D.OriginalInfo.MeterPassword, O.Password);
    D.OriginalInfo.BytesPerSDPage = 512;
    D.OriginalInfo.SDPageNumber = 7741440;  // a 4 GB card
    D.OriginalInfo.BytesPerFlashPage = 512;
    D.OriginalInfo.FlashPageNumber = 512;
    D.OriginalInfo.PackagingForms = 80;

    Clear(D.FactoryData);
    TZOR8FactoryData& F = D.FactoryData;
    F.ChannelNumber = channels;
    F.MeterModel = METER_MODEL_ZOR8;
    StringToMeterText(QStringLiteral("ZOR-8"), F.MeterName);
    F.SoftVersion1 = O.SoftVersion[0];
    F.SoftVersion2 = O.SoftVersion[1];
    F.SoftVersion3 = O.SoftVersion[2];
    F.LanguageNumber = 3;
    // The language, range and sample-rate sets list codes 1..N in order, with their counts (3, 7
    // and 12) matching the loops.
    for (uint8_t k = 0; k < 3; ++k) F.LanguageSet[k] = k + 1;
    F.RangeNumber = 7;
    for (uint8_t k = 0; k < 7; ++k) F.RangeSet[k] = k + 1;
    F.SampleRateNumber = 12;
    for (uint8_t k = 0; k < 12; ++k) F.SampleRateSet[k] = k + 1;
    F.MaxSamplesRate = 100.0f;
    F.MinSamplesRate = 1.0f / 600.0f;
    F.MaxAvgPoint = 5;
    F.EM_SupportExtFunction = O.ExtFunction;
    F.ExtFunctionNumber = 2;
    F.ExtFunctionSet[0] = triggerexe::TimeStart;
    F.ExtFunctionSet[1] = triggerexe::OverLimit;
    F.EM_ModifySensorLib = 1;
    F.EM_SupportAT = 1;

    Clear(D.CommChannel);
    // This order is required: LoadChannels copies from D.Templets, which LoadSensorTables fills.
    LoadSensorTables(D, O.CalParamSets);
    LoadChannels(D, channels);

    Clear(D.Display);
    D.Display.MeterLanguageID = meterlanguage::Chinese;
    D.Display.DisplayMode_Reversed = displaymode::Number;
    D.Display.DisplayPageNum_Reversed = displaypage::Four;
    D.Display.DisplayStyle_Reversed = displaystyle::Traditional;
    D.Display.BlackLight = 5;
    SetPrinterTitle(D.Display, QStringLiteral("ZOR-8 SIM"));

    pInitExtFuncConfigData(D.ExtFunc);

    Clear(D.State);
    D.State.MeterModel = METER_MODEL_ZOR8;
    D.State.MeterRunMode = O.RunMode;
    D.State.MeterRunState = METER_RUN_STATE_READY;
    // Rate is in samples per second, so the interval is its inverse: Rate 10 gives 0.1 s. That
    // interval is stored as a value and as the code that matches it, or code 0 when none does.
    D.State.SampleRate.SampleRateCode = fSampleRateCodeForInterval(1.0 / O.Rate);
    D.State.SampleRate.SampleRateValue = static_cast<float>(1.0 / O.Rate);
    SetText(D.State.OrgName, O.OrgName);
    // The same bias also goes into the UTC block's BiasSeconds and StandardBias below.
    D.State.MeterUTCBiasSeconds = O.TimeZoneBias;

    Clear(D.UTC);
    D.UTC.BiasSeconds = O.TimeZoneBias;
    D.UTC.StandardBias = O.TimeZoneBias;
    StringToMeterText(QStringLiteral("SIM"), D.UTC.StandardName);

    Clear(D.Battary);
    D.Battary.ID = 1;
    D.Battary.FullLevel = 4.2f;
    D.Battary.CurrentLevel = 3.9f;
    D.Battary.LowLimitLevel = 3.3f;

    Clear(D.GPS);
    D.GPS.IsValid = 1;
    D.GPS.LongitudeValue = 116.3975f;
    D.GPS.LatitudeValue = 39.9087f;

    // The calibration block has the size the options ask for and a fixed pattern, with byte k set
    // to k*7+3 cast to char: bytes 0, 1 and 2 are 3, 10 and 17.
    D.CalibrationData.resize(O.CalibrationBytes);
    for (int k = 0; k < D.CalibrationData.size(); ++k)
        D.CalibrationData[k] = static_cast<char>(k * 7 + 3);
}

// Only the first ClampedChannelNumber run configs are checked. With AT support and channels 1-6
// valid out of 8, the result is the AT code followed by 1..6.
std::vector<uint8_t> fSimGroupCodes(const TSimMeterData& D) {
    std::vector<uint8_t> codes;
    if (D.FactoryData.EM_SupportAT) codes.push_back(ZOR8_GROUP_AT_CODE);
    const size_t n = ClampedChannelNumber(D.FactoryData.ChannelNumber);
    for (size_t i = 0; i < n; ++i)
        if (D.RunConfig[i].DefIsValid) codes.push_back(static_cast<uint8_t>(i + 1));
    return codes;
}

// Codes beyond ZOR8_GROUP_MAX_ITEMS are dropped. GroupDataLength counts only the items written:
// with 9 codes it is the head length plus 9 item lengths.
TZOR8GroupRealData fMakeSimGroup(const TSimSignal& ASignal, const std::vector<uint8_t>& ACodes,
                                 uint32_t AIndex, double ASeconds, int32_t ATimeStamp) {
    auto g = ZeroWireRecord<TZOR8GroupRealData>();
    const size_t n = std::min(ACodes.size(), ZOR8_GROUP_MAX_ITEMS);
    g.GroupTypeCode = 1;
    g.GroupDataLength = static_cast<uint8_t>(ZOR8_GROUP_HEAD_LEN + ZOR8_GROUP_ITEM_LEN * n);
    g.TimeStamp = ATimeStamp;
    g.SampleIndex = AIndex;
    for (size_t k = 0; k < n; ++k) {
        TZOR8AcquiredItem item;
        item.ChannelCode = ACodes[k];
        item.Value = fSimSignalValue(ASignal, ACodes[k], AIndex, ASeconds);
        g.AcquiredData[k] = item;
    }
    return g;
}

// Sample 1 falls at AStart, and sample i falls the floor of (i-1)*interval seconds later. The 1e-9
// stops a product that lands just under a whole number from flooring one second short: with start
// 1000 and interval 0.1, index 11 gives 1001, and so does index 15.
int32_t fSimStamp(int64_t AStart, double AInterval, uint32_t AIndex) {
    const double offset = (AIndex - 1) * AInterval;
    return static_cast<int32_t>(AStart + std::floor(offset + 1e-9));
}

// Codes are tried in order 1..41, and the first is returned whose interval
// fSamplingIntervalSeconds reports successfully and that lies within a thousandth of that interval
// from ASeconds.
uint8_t fSampleRateCodeForInterval(double ASeconds) {
    for (unsigned code = 1; code <= 41; ++code) {
        double s = 0.0;
        if (code == 13) continue;  // the calibration rate shares 1 s with code 7
        if (fSamplingIntervalSeconds(static_cast<uint8_t>(code), s) &&
            std::fabs(s - ASeconds) <= s * 1e-3)
            return static_cast<uint8_t>(code);
    }
    return 0;
}

// strnlen stops at ASize, so a field filled to its end with no NUL yields all ASize bytes plus the
// added zero, and an empty field yields only the zero byte.
QByteArray fTextPayload(const char* AField, size_t ASize) {
    const size_t n = strnlen(AField, ASize);
    QByteArray out(AField, static_cast<qsizetype>(n));
    out.append('\0');
    return out;
}

// Each byte holds two decimal digits, tens in the high nibble: 0x59 reads 59 and 0x5A is rejected.
// Each field is range-checked before conversion. tm_year 100+v makes the two-digit year 2000+v,
// and timegm reads the fields as UTC, so the host's time zone plays no part.
bool fBCDTimeToLocalSeconds(const uint8_t* B, int64_t& ASeconds) {
    int v[6];
    for (int k = 0; k < 6; ++k) {
        const int hi = B[k] >> 4, lo = B[k] & 0x0F;
        if (hi > 9 || lo > 9) return false;
        v[k] = hi * 10 + lo;
    }
    if (v[0] > 59 || v[1] > 59 || v[2] > 23 || v[3] < 1 || v[3] > 31 || v[4] < 1 || v[4] > 12)
        return false;
    std::tm t{};
    t.tm_sec = v[0];
    t.tm_min = v[1];
    t.tm_hour = v[2];
    t.tm_mday = v[3];
    t.tm_mon = v[4] - 1;
    t.tm_year = 100 + v[5];
    ASeconds = static_cast<int64_t>(timegm(&t));
    return true;
}
