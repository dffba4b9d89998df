/*
 * Builds the meter record and the sample groups that the recording tests feed in. MakeMeter starts
 * from DefaultMeterControl and sets model 30, a ready meter in app mode, eight channels of which
 * the first four are valid, and a table of three sensor types. MakeSample packs a list of (code,
 * value) items into one group. MakeFullSample fills it with the AT and the four channels in use.
 */
#pragma once
// A ZOR-8 meter record with four channels in use and its samples, for tests of the recording with
// and without a page (no widgets here).

#include <QString>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "uCommonSensorFunc.h"
#include "uMeterControl.h"
#include "uMeterText.h"

namespace labmeter {

inline const QString kCommID = QStringLiteral("/dev/ttyZOR8TEST");
// 2021-03-04 05:06:07 in China (UTC+8).
constexpr int32_t kT0 = 1614805567;

// The meter: channel 1 heat flux, 2 temperature (shown in degrees F), 3 without sensor,
// 4 voltage, 5..8 not in use.
inline TMeterControl MakeMeter(const QString& AOrgName = QStringLiteral("Lab1"),
                               const QString& ASN = QStringLiteral("SN0042")) {
    TMeterControl mc = DefaultMeterControl();
    mc.CommID = kCommID;
    mc.CommType = 1;
    mc.MeterModel = 30;
    auto& st = mc.ZOR8MeterCurrentState;
    st.MeterModel = 30;
    st.MeterRunMode = METER_RUN_MODE_APP;
    st.MeterRunState = METER_RUN_STATE_READY;
    st.MeterSubState = 0;
    // Cleared first so that the bytes past the written name are zero.
    std::memset(st.OrgName, 0, sizeof(st.OrgName));
    StringToMeterText(AOrgName, st.OrgName, sizeof(st.OrgName) - 1);
    st.SampleRate.SampleRateCode = 0;
    // -28800 s is eight hours, matching the UTC+8 of kT0.
    st.MeterUTCBiasSeconds = -28800;
    std::memset(mc.MeterOriginalInfo.MeterSN, 0, sizeof(mc.MeterOriginalInfo.MeterSN));
    StringToMeterText(ASN, mc.MeterOriginalInfo.MeterSN);
    mc.MeterOriginalInfo.ChannelNumber = 8;
    mc.ZOR8FactoryData.SoftVersion1 = 1;
    mc.ZOR8FactoryData.SoftVersion2 = 2;
    mc.ZOR8FactoryData.SoftVersion3 = 3;
    mc.ZOR8FactoryData.EM_SupportAT = 1;
    mc.MeterGPSData = TMeterGPSData{};
    // Channel c takes types[c], and the table below names the types. Type 2 is kWm2 (channel 1),
    // type 3 is DegF (channel 2) and type 1 is mV (channel 4). Type 0 is not in the table, so
    // channel 3 has no sensor.
    const uint8_t types[8] = {2, 3, 0, 1, 0, 0, 0, 0};
    for (size_t c = 0; c < 8; ++c) {
        auto& d = mc.ZOR8ArrayChannelRunConfigData[c];
        d.ChannelID = static_cast<uint8_t>(c + 1);
        d.DefIsValid = c < 4 ? 1 : 0;
        d.SensorTypeID = types[c];
        d.ChannelWorkMode = 0;
        d.IsEnableAlarm = 0;
        d.SensorCoefficient = 2.0f;
        d.SensorUpperLimit = 100000.0f;
        d.SensorLowerLimit = -100000.0f;
        d.AlarmUpperLimit = 100000.0f;
        d.AlarmLowerLimit = -100000.0f;
        d.SettingUnitClass = fGetDefaultUnitClassBySensorType(types[c]);
    }
    // Reset before filling, so entries past SensorTypeNum stay zero.
    TSensorTypeSumData& tt = mc.SensorTypeSumData;
    tt = TSensorTypeSumData{};
    tt.SensorTypeNum = 3;
    tt.SensorTypeData[0].ID = 1;
    tt.SensorTypeData[0].DefaultUnitClass = UnitClass::mV;
    tt.SensorTypeData[1].ID = 2;
    tt.SensorTypeData[1].DefaultUnitClass = UnitClass::kWm2;
    tt.SensorTypeData[2].ID = 3;
    tt.SensorTypeData[2].DefaultUnitClass = UnitClass::DegF;
    return mc;
}

struct TItem {
    uint8_t Code;
    float Value;
};

inline TZOR8SendRealData MakeSample(uint32_t AIndex, std::initializer_list<TItem> AItems,
                                    int32_t ATime = -1) {
    TZOR8SendRealData d{};
    d.GroupData.GroupTypeCode = 1;
    // A negative ATime stands for kT0 + index, so index 3 gives 1614805570.
    d.GroupData.TimeStamp = ATime >= 0 ? ATime : kT0 + static_cast<int32_t>(AIndex);
    d.GroupData.SampleIndex = AIndex;
    size_t n = 0;
    for (const TItem& item : AItems) {
        d.GroupData.AcquiredData[n].ChannelCode = item.Code;
        d.GroupData.AcquiredData[n].Value = item.Value;
        ++n;
    }
    // The length grows by five for each item, so the five items of MakeFullSample give 35.
    d.GroupData.GroupDataLength = static_cast<uint8_t>(10 + 5 * n);
    return d;
}

// AT 25 degrees C, heat flux, temperature 100 degrees C, channel 3 (no sensor), voltage.
inline TZOR8SendRealData MakeFullSample(uint32_t AIndex) {
    // Code 0 is the AT. The heat flux rises 0.25 per index, so index 2 gives 2.0.
    return MakeSample(AIndex, {{0, 25.0f},
                               {1, 1.5f + 0.25f * static_cast<float>(AIndex)},
                               {2, 100.0f},
                               {3, 7.0f},
                               {4, 12.5f}});
}

}  // namespace labmeter
