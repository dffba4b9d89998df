#include "uIdentityDef.h"

#include <cstring>

#include "uMeterText.h"

namespace {
template <class T>
void Clear(T& ARec) {
    std::memset(static_cast<void*>(&ARec), 0, sizeof(T));
}

template <size_t N>
void FillCounting(uint8_t (&ASet)[N], size_t ACount) {
    for (size_t i = 0; i < N; ++i) ASet[i] = i < ACount ? static_cast<uint8_t>(i + 1) : 0;
}
}  // namespace

int32_t fGetSoftVersionNumber(uint8_t AV1, uint8_t AV2, uint8_t AV3) {
    return int32_t(AV1) * 100 + int32_t(AV2) * 10 + int32_t(AV3);
}

int32_t fGetSoftVersionNumber(const TZOR8FactoryData& AFactoryData) {
    return fGetSoftVersionNumber(AFactoryData.SoftVersion1, AFactoryData.SoftVersion2,
                                 AFactoryData.SoftVersion3);
}

QString fGetSoftVersionStr(const TZOR8FactoryData& AFactoryData) {
    return QString::number(AFactoryData.SoftVersion1) + "." +
           QString::number(AFactoryData.SoftVersion2) + "." +
           QString::number(AFactoryData.SoftVersion3);
}

bool IsMeterSupportExtFunc(const TFactoryData& AFactoryData) {
    const uint8_t model = AFactoryData.MeterModel;
    return (model == METER_MODEL_ZOR1 || model == METER_MODEL_ZOR4) &&
           AFactoryData.SoftVersion1 >= 1 && AFactoryData.SoftVersion2 >= 3;
}

void LoadMeterOriginalInfoDefaults(TMeterOriginalInfo& AInfo, const QString& AFactoryPassword) {
    Clear(AInfo);
    AInfo.BoardVersion1 = 2;
    AInfo.AppFileFormat = 3;
    AInfo.ChannelNumber = 8;
    StringToMeterText(AFactoryPassword, AInfo.MeterPassword);
}

void LoadZOR8FactoryDataDefaults(TZOR8FactoryData& AData) {
    Clear(AData);
    AData.ChannelNumber = 8;
    AData.MeterModel = METER_MODEL_ZOR8;
    StringToMeterText(QStringLiteral("ZOR-8"), AData.MeterName);
    AData.SoftVersion1 = 1;
    AData.SoftVersion2 = 2;
    AData.SoftVersion3 = 1;
    AData.LanguageNumber = 1;
    FillCounting(AData.LanguageSet, 9);
    AData.RangeNumber = 7;
    FillCounting(AData.RangeSet, 7);
    AData.SampleRateNumber = 12;
    FillCounting(AData.SampleRateSet, 12);
    AData.MaxSamplesRate = 300000.0f;
    AData.MinSamplesRate = 1.0f;
    AData.MaxAvgPoint = 5;
    AData.EM_SupportExtFunction = 1;
    AData.ExtFunctionNumber = 1;
    FillCounting(AData.ExtFunctionSet, 7);
    AData.EM_SupportAT = 1;
}

void LoadZOR8ChannelFactoryDataDefaults(TZOR8ArrayChannelFactoryData& AData) {
    Clear(AData);
    for (size_t i = 0; i < AData.size(); ++i) {
        AData[i].ChannelID = static_cast<uint8_t>(i);
        AData[i].DefIsValid = 1;
    }
}

void LoadMERODIOChannelFactoryDataDefaults(TMEROArrayDIOChannelFactoryData& AData) {
    Clear(AData);
    for (size_t k = 0; k < AData.size(); ++k) {
        AData[k].ChannelID = static_cast<uint8_t>(k + 1);
        AData[k].DefIsValid = 1;
    }
}

void LoadCommChannelFactoryDataDefaults(TCommChannelFactoryData& AData) {
    Clear(AData);
}

void LoadFactoryDataDefaults(TFactoryData& AData) {
    Clear(AData);
    AData.ChannelModel = 4;
    AData.PackagingForms = 80;
    AData.MaxSensorTemplet = 6;
    AData.BoardVersion1 = 1;
    AData.SoftVersion1 = 1;
    AData.MeterModel = 255;
    FillCounting(AData.LanguageSet, 9);
    AData.MeterType = 1;
}

void LoadChannelFactoryDataDefaults(TArrayChannelFactoryData& AData) {
    Clear(AData);
    for (size_t i = 0; i < AData.size(); ++i) {
        TChannelFactoryData& c = AData[i];
        c.ChannelID = static_cast<uint8_t>(i);
        c.DefIsValid = 1;
        c.IsAutoSampleDataAverage = 1;
        c.HotFlowUnit = 1;
        c.HotFlowRangeModel = 1;
        c.TemperatureUnit = 1;
        c.HotFlowRangeType = 1;
        c.HotFlowMaxRange = 1;
        c.HotFlowSensorModel = 1;
        c.MaxSampleRate = 1;
        c.TemperatureChGroupModel = 1;
        c.TemperatureSensorModel = 1;
        c.SensorCoefficient = 1.0f;
    }
}

void LoadChannelRunConfigDataDefaults(TArrayChannelRunConfigData& AData) {
    Clear(AData);
    for (size_t i = 0; i < AData.size(); ++i) {
        TChannelRunConfigData& c = AData[i];
        c.ChannelID = static_cast<uint8_t>(i + 1);
        c.DefIsValid = i == 0 ? 1 : 0;
        c.IsAutoSampleDataAverage = 1;
        c.SampleRate = 1;
        c.HotFlowUnit = 1;
        c.HotFlowRangeModel = 1;
        c.HotFlowRange = 1;
        c.TemperatureUnit = 1;
        c.SensorTempletNo = 1;
    }
}

void LoadSensorTempletDataDefaults(TArraySensorTempletData& AData) {
    Clear(AData);
    AData.ValidTempletNum = 1;
    for (size_t j = 0; j < AData.SensorTempletData.size(); ++j) {
        TSensorTempletData& t = AData.SensorTempletData[j];
        t.SensorID = static_cast<uint8_t>(j + 1);
        t.SensorThermType = 3;
        t.SensorCoefficient = 1.0f;
    }
}

void LoadNUXChannelConfigDataDefaults(TNUXChannelConfigData& AData) {
    Clear(AData);
    AData.SensorCoefficient = 1.0f;
    AData.HotFlowHighLimit = 1.0f;
    AData.HotFlowLowLimit = 1.0f;
    AData.THighLimit = 1.0f;
    AData.TLowLimit = 1.0f;
}

void LoadVEXRunConfigDataDefaults(TVEXRunConfigData& AData) {
    Clear(AData);
    AData.SampleRate = 100.0f;
    AData.STTimestamp.Year = 17;
    AData.STTimestamp.Month = 1;
    AData.STTimestamp.Day = 1;
    AData.AveragePoint = 5;
    AData.TemperatureHighLimit = 100.0f;
    AData.TemperatureLowLimit = 100.0f;
    AData.HumidityHighLimit = 100.0f;
    AData.HumidityLowLimit = 100.0f;
    AData.DewPointHighLimit = 100.0f;
    AData.DewPointLowLimit = 100.0f;
}
