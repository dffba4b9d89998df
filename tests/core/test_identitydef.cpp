#include <gtest/gtest.h>

#include "packed_testutil.h"
#include "uIdentityDef.h"
#include "uMeterText.h"
#include "wire_marker.h"

TEST(IdentityRecords, MeterOriginalInfoLayout) {
    const auto img = MarkerImage(60);
    const auto r = FromImage<TMeterOriginalInfo>(img);
    EXPECT_U8_AT(img, r.BoardVersion1, 0);
    EXPECT_U8_AT(img, r.BoardVersion2, 1);
    EXPECT_U8_AT(img, r.BoardVersion3, 2);
    EXPECT_U8_AT(img, r.AppFileFormat, 3);
    EXPECT_U8_AT(img, r.ChannelNumber, 4);
    EXPECT_BYTES_AT(img, r.MeterSN, 5);
    EXPECT_BYTES_AT(img, r.MeterPassword, 15);
    EXPECT_U16_AT(img, r.BytesPerSDPage, 35);
    EXPECT_U32_AT(img, r.SDPageNumber, 37);
    EXPECT_U16_AT(img, r.BytesPerFlashPage, 41);
    EXPECT_U32_AT(img, r.FlashPageNumber, 43);
    EXPECT_U8_AT(img, r.PackagingForms, 47);
    EXPECT_BYTES_AT(img, r.Reversed, 48);
    EXPECT_EQ(ToImage(r), img);
}

TEST(IdentityRecords, ZOR8FactoryDataLayout) {
    const auto img = MarkerImage(100, 3);
    const auto r = FromImage<TZOR8FactoryData>(img);
    EXPECT_U8_AT(img, r.ChannelNumber, 0);
    EXPECT_U8_AT(img, r.MeterModel, 1);
    EXPECT_BYTES_AT(img, r.MeterName, 2);
    EXPECT_U8_AT(img, r.SoftVersion1, 22);
    EXPECT_U8_AT(img, r.SoftVersion2, 23);
    EXPECT_U8_AT(img, r.SoftVersion3, 24);
    EXPECT_U8_AT(img, r.LanguageNumber, 25);
    EXPECT_BYTES_AT(img, r.LanguageSet, 26);
    EXPECT_U8_AT(img, r.RangeNumber, 35);
    EXPECT_BYTES_AT(img, r.RangeSet, 36);
    EXPECT_U8_AT(img, r.SampleRateNumber, 44);
    EXPECT_BYTES_AT(img, r.SampleRateSet, 45);
    EXPECT_BYTES_AT(img, r.Reversed1, 60);
    EXPECT_F32_AT(img, r.MaxSamplesRate, 62);
    EXPECT_F32_AT(img, r.MinSamplesRate, 66);
    EXPECT_U8_AT(img, r.MaxAvgPoint, 70);
    EXPECT_U8_AT(img, r.EM_SupportExtFunction, 71);
    EXPECT_U8_AT(img, r.ExtFunctionNumber, 72);
    EXPECT_BYTES_AT(img, r.ExtFunctionSet, 73);
    EXPECT_U8_AT(img, r.Reversed2, 89);
    EXPECT_U8_AT(img, r.EM_LimitSensorType, 90);
    EXPECT_U8_AT(img, r.EM_ModifySensorLib, 91);
    EXPECT_U8_AT(img, r.EM_SupportAT, 92);
    EXPECT_BYTES_AT(img, r.ReversedOther, 93);
    EXPECT_EQ(ToImage(r), img);
}

TEST(IdentityRecords, ChannelFactoryDataLayout) {
    const auto img = MarkerImage(240, 5);
    const auto a = FromImage<TZOR8ArrayChannelFactoryData>(img);
    for (size_t ch = 0; ch < 8; ++ch) {
        const size_t o = ch * 30;
        EXPECT_U8_AT(img, a[ch].ChannelID, o + 0);
        EXPECT_U8_AT(img, a[ch].DefIsValid, o + 1);
        EXPECT_U8_AT(img, a[ch].IsEnableModifyCfg, o + 2);
        EXPECT_U8_AT(img, a[ch].IODirection, o + 3);
        EXPECT_U8_AT(img, a[ch].IOClass, o + 4);
        EXPECT_U8_AT(img, a[ch].PhysicalChIndex, o + 5);
        EXPECT_U8_AT(img, a[ch].SpecialID, o + 6);
        EXPECT_U8_AT(img, a[ch].SensorType, o + 7);
        EXPECT_U16_AT(img, a[ch].SensorModel, o + 8);
        EXPECT_BYTES_AT(img, a[ch].Reversed, o + 10);
    }
    EXPECT_EQ(ToImage(a), img);
}

TEST(IdentityRecords, MERODIOAndCommChannelLayout) {
    const auto img = MarkerImage(50, 9);
    const auto d = FromImage<TMERODIOChannelFactoryData>(img);
    EXPECT_U8_AT(img, d.DInNumber, 0);
    EXPECT_U8_AT(img, d.DOutNumber, 1);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_U8_AT(img, d.DInData[k].ChannelID, 10 + k * 10);
        EXPECT_U8_AT(img, d.DInData[k].DefIsValid, 11 + k * 10);
        EXPECT_U8_AT(img, d.DInData[k].PhysicalIOIndex, 12 + k * 10);
        EXPECT_U8_AT(img, d.DOutData[k].ChannelID, 30 + k * 10);
        EXPECT_U8_AT(img, d.DOutData[k].PhysicalIOIndex, 32 + k * 10);
        EXPECT_BYTES_AT(img, d.DOutData[k].Reversed, 33 + k * 10);
    }
    EXPECT_EQ(ToImage(d), img);

    const auto c = FromImage<TCommChannelFactoryData>(img);
    EXPECT_U8_AT(img, c.EnableEtherNet, 0);
    EXPECT_U8_AT(img, c.EnableRS485, 1);
    EXPECT_U8_AT(img, c.EnableBlueTooth, 2);
    EXPECT_EQ(ToImage(c), img);
}

TEST(IdentityRecords, RunParamLayout) {
    const auto img = MarkerImage(50, 11);
    const auto r = FromImage<TMeterRunParamDefData>(img);
    EXPECT_U8_AT(img, r.StartModeID, 0);
    EXPECT_U8_AT(img, r.IsNeedAT, 1);
    EXPECT_U8_AT(img, r.sampleRate.SampleRateCode, 2);
    EXPECT_F32_AT(img, r.sampleRate.SampleRateValue, 3);
    EXPECT_U32_AT(img, r.sampleDataNumber, 7);
    EXPECT_U32_AT(img, r.preSampleDataNum, 11);
    EXPECT_U32_AT(img, r.SamplingTimes, 15);
    EXPECT_U8_AT(img, r.DigitInChNo, 19);
    EXPECT_U8_AT(img, r.ReadySampleRate.SampleRateCode, 20);
    EXPECT_F32_AT(img, r.ReadySampleRate.SampleRateValue, 21);
    EXPECT_BYTES_AT(img, r.ManageID, 25);
    EXPECT_BYTES_AT(img, r.Reversed, 35);
    EXPECT_EQ(ToImage(r), img);
}

TEST(IdentityRecords, CommParamLayout) {
    const auto img = MarkerImage(200, 13);
    const auto r = FromImage<TMeterCommParamData>(img);
    EXPECT_U8_AT(img, r.EnableEtherNet, 0);
    EXPECT_U8_AT(img, r.EnableBlueTooth, 2);
    EXPECT_U8_AT(img, r.EtherNetProtocolID, 10);
    EXPECT_U8_AT(img, r.RS485ProtocolID, 11);
    EXPECT_U8_AT(img, r.BlueToothProtocolID, 12);
    const auto& e = r.EtherNetParam;
    EXPECT_BYTES_AT(img, e.MACAddress, 20);
    EXPECT_BYTES_AT(img, e.RemoteIP, 26);
    EXPECT_BYTES_AT(img, e.LocalIP, 30);
    EXPECT_BYTES_AT(img, e.NetMark, 34);
    EXPECT_BYTES_AT(img, e.Gateway, 38);
    EXPECT_U8_AT(img, e.DHCPStatus, 42);
    EXPECT_U32_AT(img, e.TCPRecePort, 50);
    EXPECT_U32_AT(img, e.TCPSendPort, 54);
    EXPECT_U32_AT(img, e.UDPRecePort, 58);
    EXPECT_U32_AT(img, e.UDPSendPort, 62);
    const auto& b = r.BlueToothParam;
    EXPECT_BYTES_AT(img, b.MACAddress, 70);
    EXPECT_BYTES_AT(img, b.DeviceName, 80);
    EXPECT_BYTES_AT(img, b.PinCode, 100);
    const auto& s = r.RS485ParamData;
    EXPECT_U8_AT(img, s.BaudRateID, 120);
    EXPECT_U32_AT(img, s.BaudRateValue, 121);
    EXPECT_U8_AT(img, s.ParityBitsID, 125);
    EXPECT_U8_AT(img, s.DataBitsID, 126);
    EXPECT_U8_AT(img, s.StopBitsID, 127);
    EXPECT_U16_AT(img, r.ModBusParam.SlaveAddress, 130);
    EXPECT_BYTES_AT(img, r.Reversed3, 140);
    EXPECT_EQ(ToImage(r), img);

    const auto f = FromImage<TCalculationFormulaData>(img);
    EXPECT_EQ(ToImage(f), img);
}

TEST(IdentityRecords, LegacyFactoryDataLayout) {
    const auto img = MarkerImage(527, 17);
    const auto r = FromImage<TFactoryData>(img);
    EXPECT_U8_AT(img, r.CPUModelCode, 0);
    EXPECT_U8_AT(img, r.ADBaseValtageCode, 4);
    EXPECT_U8_AT(img, r.ChannelModel, 5);
    EXPECT_U8_AT(img, r.PackagingForms, 6);
    EXPECT_U8_AT(img, r.MaxSensorTemplet, 7);
    EXPECT_U8_AT(img, r.BoardVersion1, 12);
    EXPECT_U8_AT(img, r.BoardVersion3, 14);
    EXPECT_U8_AT(img, r.SoftVersion1, 15);
    EXPECT_U8_AT(img, r.SoftVersion2, 16);
    EXPECT_U8_AT(img, r.AppFileFormat, 18);
    EXPECT_U8_AT(img, r.MeterModel, 19);
    EXPECT_BYTES_AT(img, r.LanguageSet, 21);
    EXPECT_BYTES_AT(img, r.MeterName, 30);
    EXPECT_BYTES_AT(img, r.MeterSN, 50);
    EXPECT_U8_AT(img, r.MeterType, 60);
    EXPECT_U8_AT(img, r.LanguageID, 61);
    EXPECT_BYTES_AT(img, r.SampleRateSet, 72);
    EXPECT_BYTES_AT(img, r.PasswordSet.Password, 87);
    EXPECT_U8_AT(img, r.PasswordSet.HotFlowUnit.HotFlowUnitNumber, 87);
    EXPECT_U8_AT(img, r.ThermTypeNumber, 120);
    EXPECT_U8_AT(img, r.EM_SupportAT, 130);
    EXPECT_U8_AT(img, r.EM_SupportExtFunction, 131);
    EXPECT_U8_AT(img, r.ExtFunctionNumber, 132);
    EXPECT_BYTES_AT(img, r.ExtFunctionSet, 133);
    EXPECT_BYTES_AT(img, r.Reversed, 149);
    EXPECT_EQ(ToImage(r), img);
}

TEST(IdentityRecords, LegacyChannelAndTempletLayout) {
    const auto img120 = MarkerImage(120, 19);
    const auto cf = FromImage<TArrayChannelFactoryData>(img120);
    EXPECT_U8_AT(img120, cf[1].ChannelID, 30);
    EXPECT_U8_AT(img120, cf[1].TemperatureSensorModel, 41);
    EXPECT_F32_AT(img120, cf[1].SensorCoefficient, 42);
    EXPECT_F32_AT(img120, cf[3].SensorCoefficient, 102);
    EXPECT_EQ(ToImage(cf), img120);

    const auto img80 = MarkerImage(80, 21);
    const auto rc = FromImage<TArrayChannelRunConfigData>(img80);
    EXPECT_U8_AT(img80, rc[2].ChannelID, 40);
    EXPECT_U8_AT(img80, rc[2].SensorTempletNo, 50);
    EXPECT_EQ(ToImage(rc), img80);

    const auto img528 = MarkerImage(528, 23);
    const auto t = FromImage<TArraySensorTempletData>(img528);
    EXPECT_U8_AT(img528, t.ValidTempletNum, 0);
    EXPECT_U8_AT(img528, t.TempletType, 1);
    for (size_t j : {size_t(0), size_t(20)}) {
        const size_t o = 3 + j * 25;
        EXPECT_U8_AT(img528, t.SensorTempletData[j].SensorID, o);
        EXPECT_U8_AT(img528, t.SensorTempletData[j].SensorThermType, o + 1);
        EXPECT_F32_AT(img528, t.SensorTempletData[j].SensorCoefficient, o + 2);
        EXPECT_BYTES_AT(img528, t.SensorTempletData[j].SensorModelName, o + 6);
        EXPECT_BYTES_AT(img528, t.SensorTempletData[j].SensorSN, o + 16);
    }
    EXPECT_EQ(ToImage(t), img528);
}

TEST(IdentityRecords, LegacyNUXAndVEXLayout) {
    const auto img40 = MarkerImage(40, 25);
    const auto n = FromImage<TNUXChannelConfigData>(img40);
    EXPECT_F32_AT(img40, n.SensorCoefficient, 5);
    EXPECT_F32_AT(img40, n.HotFlowHighLimit, 11);
    EXPECT_F32_AT(img40, n.HotFlowLowLimit, 15);
    EXPECT_F32_AT(img40, n.THighLimit, 19);
    EXPECT_F32_AT(img40, n.TLowLimit, 23);
    EXPECT_EQ(ToImage(n), img40);

    const auto img150 = MarkerImage(150, 27);
    const auto v = FromImage<TVEXRunConfigData>(img150);
    EXPECT_BYTES_AT(img150, v.SensorName, 0);
    EXPECT_F32_AT(img150, v.SampleRate, 20);
    EXPECT_U8_AT(img150, v.AveragePoint, 24);
    EXPECT_U8_AT(img150, v.STTimestamp.Year, 27);
    EXPECT_U8_AT(img150, v.STTimestamp.Second, 32);
    EXPECT_F32_AT(img150, v.TemperatureHighLimit, 38);
    EXPECT_F32_AT(img150, v.TemperatureLowLimit, 42);
    EXPECT_F32_AT(img150, v.HumidityHighLimit, 48);
    EXPECT_F32_AT(img150, v.HumidityLowLimit, 52);
    EXPECT_F32_AT(img150, v.DewPointHighLimit, 58);
    EXPECT_F32_AT(img150, v.DewPointLowLimit, 62);
    EXPECT_BYTES_AT(img150, v.EMail, 109);
    EXPECT_EQ(ToImage(v), img150);
}

TEST(IdentityRecords, SoftVersionNumber) {
    struct Case {
        uint8_t v1, v2, v3;
        int32_t want;
        const char* text;
    };
    const Case cases[] = {
        {3, 0, 0, 300, "3.0.0"},
        {2, 12, 1, 321, "2.12.1"},
        {1, 2, 1, 121, "1.2.1"},
        {0, 0, 0, 0, "0.0.0"},
        {255, 255, 255, 28305, "255.255.255"},
    };
    for (const Case& c : cases) {
        TZOR8FactoryData f{};
        f.SoftVersion1 = c.v1;
        f.SoftVersion2 = c.v2;
        f.SoftVersion3 = c.v3;
        EXPECT_EQ(fGetSoftVersionNumber(f), c.want);
        EXPECT_EQ(fGetSoftVersionStr(f), QString::fromLatin1(c.text));
    }
}

TEST(IdentityRecords, ExtendedFunctionSupport) {
    struct Case {
        uint8_t model, v1, v2;
        bool want;
    };
    const Case cases[] = {
        {1, 1, 3, true},
        {21, 1, 3, true},
        {21, 2, 5, true},
        {1, 0, 9, false},
        // each digit alone: 2.0 is below 1.3 in the second digit
        {1, 2, 0, false},
        {30, 1, 3, false},
        {0, 9, 9, false},
        {22, 1, 3, false},
    };
    for (const Case& c : cases) {
        TFactoryData f{};
        f.MeterModel = c.model;
        f.SoftVersion1 = c.v1;
        f.SoftVersion2 = c.v2;
        EXPECT_EQ(IsMeterSupportExtFunc(f), c.want)
            << int(c.model) << " " << int(c.v1) << "." << int(c.v2);
    }
}

TEST(IdentityRecords, FactorySetCountIsClamped) {
    TZOR8FactoryData f{};
    EXPECT_EQ(fFactorySetCount(7, f.RangeSet), 7u);
    EXPECT_EQ(fFactorySetCount(8, f.RangeSet), 8u);
    EXPECT_EQ(fFactorySetCount(9, f.RangeSet), 8u);
    EXPECT_EQ(fFactorySetCount(255, f.SampleRateSet), 15u);
}

TEST(IdentityDefaults, ZOR8FactoryData) {
    TZOR8FactoryData f;
    std::memset(&f, 0x77, sizeof f);
    LoadZOR8FactoryDataDefaults(f);
    EXPECT_EQ(f.ChannelNumber, 8);
    EXPECT_EQ(f.MeterModel, 30);
    EXPECT_EQ(MeterTextToString(f.MeterName), "ZOR-8");
    EXPECT_EQ(f.MeterName[5], 0);
    EXPECT_EQ(f.MeterName[19], 0);
    EXPECT_EQ(fGetSoftVersionNumber(f), 121);
    EXPECT_EQ(f.LanguageNumber, 1);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(f.LanguageSet[i], i + 1);
    EXPECT_EQ(f.RangeNumber, 7);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f.RangeSet[i], i < 7 ? i + 1 : 0);
    EXPECT_EQ(f.SampleRateNumber, 12);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(f.SampleRateSet[i], i < 12 ? i + 1 : 0);
    EXPECT_EQ(Copy(f.MaxSamplesRate), 300000.0f);
    EXPECT_EQ(Copy(f.MinSamplesRate), 1.0f);
    EXPECT_EQ(f.MaxAvgPoint, 5);
    EXPECT_EQ(f.EM_SupportExtFunction, 1);
    EXPECT_EQ(f.ExtFunctionNumber, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f.ExtFunctionSet[i], i < 7 ? i + 1 : 0);
    EXPECT_EQ(f.EM_SupportAT, 1);
    EXPECT_EQ(f.EM_LimitSensorType, 0);
    EXPECT_EQ(f.ReversedOther[6], 0);
}

TEST(IdentityDefaults, OriginalInfoTakesThePasswordGiven) {
    TMeterOriginalInfo o;
    std::memset(&o, 0x77, sizeof o);
    LoadMeterOriginalInfoDefaults(o, QStringLiteral("123456"));
    EXPECT_EQ(o.BoardVersion1, 2);
    EXPECT_EQ(o.BoardVersion2, 0);
    EXPECT_EQ(o.AppFileFormat, 3);
    EXPECT_EQ(o.ChannelNumber, 8);
    EXPECT_EQ(MeterTextToString(o.MeterPassword), "123456");
    EXPECT_EQ(o.MeterPassword[19], 0);
    EXPECT_EQ(o.MeterSN[0], 0);
    EXPECT_EQ(Copy(o.FlashPageNumber), 0);
    // A password longer than the field is cut to its 20 bytes.
    LoadMeterOriginalInfoDefaults(o, QString(25, QChar('x')));
    EXPECT_EQ(MeterTextToString(o.MeterPassword), QString(20, QChar('x')));
    EXPECT_EQ(Copy(o.SDPageNumber), 0);
}

TEST(IdentityDefaults, ChannelBlocks) {
    TZOR8ArrayChannelFactoryData z;
    std::memset(&z, 0x77, sizeof z);
    LoadZOR8ChannelFactoryDataDefaults(z);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(z[i].ChannelID, i);  // factory channels count from 0
        EXPECT_EQ(z[i].DefIsValid, 1);
        EXPECT_EQ(Copy(z[i].SensorModel), 0);
    }
    TMEROArrayDIOChannelFactoryData d;
    std::memset(&d, 0x77, sizeof d);
    LoadMERODIOChannelFactoryDataDefaults(d);
    EXPECT_EQ(d[0].ChannelID, 1);
    EXPECT_EQ(d[1].ChannelID, 2);
    EXPECT_EQ(d[1].DefIsValid, 1);
    EXPECT_EQ(d[1].PhysicalIOIndex, 0);

    TArrayChannelRunConfigData rc;
    std::memset(&rc, 0x77, sizeof rc);
    LoadChannelRunConfigDataDefaults(rc);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rc[i].ChannelID, i + 1);
        EXPECT_EQ(rc[i].DefIsValid, i == 0 ? 1 : 0);
        EXPECT_EQ(rc[i].SensorTempletNo, 1);
        EXPECT_EQ(rc[i].HotFlowRangeType, 0);
    }
    TArrayChannelFactoryData cf;
    LoadChannelFactoryDataDefaults(cf);
    EXPECT_EQ(cf[3].ChannelID, 3);
    EXPECT_EQ(cf[3].TemperatureSensorModel, 1);
    EXPECT_EQ(Copy(cf[3].SensorCoefficient), 1.0f);
    EXPECT_EQ(cf[3].Reversed[13], 0);
}

TEST(IdentityDefaults, LegacyBlocks) {
    TFactoryData f;
    std::memset(&f, 0x77, sizeof f);
    LoadFactoryDataDefaults(f);
    EXPECT_EQ(f.ChannelModel, 4);
    EXPECT_EQ(f.PackagingForms, 80);
    EXPECT_EQ(f.MaxSensorTemplet, 6);
    EXPECT_EQ(f.BoardVersion1, 1);
    EXPECT_EQ(f.SoftVersion1, 1);
    EXPECT_EQ(f.MeterModel, 255);
    EXPECT_EQ(f.LanguageSet[8], 9);
    EXPECT_EQ(f.MeterType, 1);
    EXPECT_EQ(f.Reversed[377], 0);

    TArraySensorTempletData t;
    LoadSensorTempletDataDefaults(t);
    EXPECT_EQ(Copy(t.ValidTempletNum), 1);
    EXPECT_EQ(t.SensorTempletData[20].SensorID, 21);
    EXPECT_EQ(t.SensorTempletData[20].SensorThermType, 3);
    EXPECT_EQ(Copy(t.SensorTempletData[20].SensorCoefficient), 1.0f);

    TVEXRunConfigData v;
    LoadVEXRunConfigDataDefaults(v);
    EXPECT_EQ(Copy(v.SampleRate), 100.0f);
    EXPECT_EQ(v.STTimestamp.Year, 17);
    EXPECT_EQ(v.STTimestamp.Month, 1);
    EXPECT_EQ(v.STTimestamp.Day, 1);
    EXPECT_EQ(v.AveragePoint, 5);
    EXPECT_EQ(Copy(v.DewPointLowLimit), 100.0f);

    TNUXChannelConfigData n;
    LoadNUXChannelConfigDataDefaults(n);
    EXPECT_EQ(Copy(n.SensorCoefficient), 1.0f);
    EXPECT_EQ(Copy(n.TLowLimit), 1.0f);
    EXPECT_EQ(n.HotFlowUnit, 0);

    TCommChannelFactoryData c;
    std::memset(&c, 0x77, sizeof c);
    LoadCommChannelFactoryDataDefaults(c);
    EXPECT_EQ(ToImage(c), std::vector<uint8_t>(50, 0));
}
