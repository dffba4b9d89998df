#pragma once
// A whole meter record as one byte image, so that "this field changed and nothing else did" is one
// comparison; and a record with distinct content in every block.

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "uMeterControl.h"

namespace mctest {

template <class T>
void PutBlock(QByteArray& AOut, const T& ABlock) {
    static_assert(std::is_trivially_copyable_v<T>);
    AOut.append(reinterpret_cast<const char*>(&ABlock), sizeof(T));
}

inline void PutString(QByteArray& AOut, const QString& AText) {
    PutBlock(AOut, static_cast<int64_t>(AText.size()));
    AOut.append(reinterpret_cast<const char*>(AText.utf16()), AText.size() * 2);
}

inline QByteArray MeterControlImage(const TMeterControl& m) {
    QByteArray out;
    PutString(out, m.CommID);
    PutBlock(out, m.CommType);
    PutBlock(out, m.TCPPort);
    PutBlock(out, m.IsModBus);
    PutBlock(out, m.ModBusNodeID);
    PutString(out, m.CommName);
    PutString(out, m.ManageID);
    PutBlock(out, m.MeterModel);
    PutBlock(out, m.MeterRunParamDefData);
    PutBlock(out, m.MeterCommParamData);
    PutBlock(out, m.CalculationFormulaData);
    PutBlock(out, m.MeterFactoryData);
    PutBlock(out, m.ChannelFactoryData);
    PutBlock(out, m.CommChannelFactoryData);
    PutBlock(out, m.ChannelRunConfigData);
    PutBlock(out, m.ArraySensorTempletData);
    PutBlock(out, m.ExtFuncConfigData);
    PutBlock(out, m.MeterDisplayConfigData);
    PutBlock(out, m.MeterCalibrationData);
    PutBlock(out, m.VEXRunConfigData);
    PutBlock(out, m.NUXChannelConfigData);
    PutBlock(out, m.OldCalibrationData);
    PutBlock(out, m.MeterOriginalInfo);
    PutBlock(out, m.ZOR8FactoryData);
    PutBlock(out, m.ZOR8ArrayChannelFactoryData);
    PutBlock(out, m.MEROArrayDInChannelFactoryData);
    PutBlock(out, m.MEROArrayDOutChannelFactoryData);
    PutBlock(out, m.ZOR8ArraySensorTempletData);
    PutBlock(out, m.ZOR8ArrayChannelRunConfigData);
    PutBlock(out, m.SensorCalParamSum);
    PutBlock(out, m.SensorTypeSumData);
    PutBlock(out, m.SensorModelLibSumData);
    PutBlock(out, m.SensorUnitClassSumData);
    const TPIDCommParam& p = m.PIDCommParam;
    PutString(out, p.ComPortName);
    for (int32_t v : {p.BaudRate, p.StopBits, p.DataBits, p.Parity, p.ProtocolID, p.Address,
                      p.ControlCode, p.CheckMode})
        PutBlock(out, v);
    PutBlock(out, p.IsAutoOpen);
    PutBlock(out, m.AppRunState);
    PutBlock(out, m.AppSubRunState);
    PutBlock(out, m.DelayCount);
    PutBlock(out, m.ChannelColor);
    PutBlock(out, m.ZOR8MeterCurrentState);
    PutBlock(out, m.MeterLinkState);
    PutBlock(out, m.MeterSoftVersion);
    PutBlock(out, m.MeterBattary);
    PutBlock(out, m.MeterGPSData);
    PutString(out, m.DeviceSNStr);
    PutBlock(out, m.BATLevelPercent);
    PutBlock(out, m.BATAlaramFlag);
    PutBlock(out, m.RecordNumber);
    PutBlock(out, m.DownloadFlag);
    for (uint16_t v : {m.MinPageNo, m.MaxPageNo, m.BeginPageNo, m.EndPageNo, m.PageDataLen,
                       m.NumberInPage, m.CurrentPageNo})
        PutBlock(out, v);
    PutString(out, m.CurrScenariosID);
    PutString(out, m.CurrRecordID);
    PutString(out, m.RelationID);
    PutString(out, m.RFileName);
    return out;
}

// Fills a block with a pattern that no default and no store value produces.
template <class T>
void FillBlock(T& ABlock, uint8_t ASeed) {
    static_assert(std::is_trivially_copyable_v<T>);
    auto* p = reinterpret_cast<unsigned char*>(&ABlock);
    for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>((i * 13 + ASeed) | 1);
}

// A meter record whose every field holds something of its own.
inline TMeterControl PatternedMeterControl(const QString& ACommID, uint8_t ASeed) {
    TMeterControl m;
    m.CommID = ACommID;
    m.CommType = 1;
    m.TCPPort = 5000 + ASeed;
    m.IsModBus = true;
    m.ModBusNodeID = ASeed;
    m.CommName = ACommID + "-name";
    m.ManageID = "mid";
    m.MeterModel = 30;
    FillBlock(m.MeterRunParamDefData, ASeed + 1);
    FillBlock(m.MeterCommParamData, ASeed + 2);
    FillBlock(m.CalculationFormulaData, ASeed + 3);
    FillBlock(m.MeterFactoryData, ASeed + 4);
    FillBlock(m.ChannelFactoryData, ASeed + 5);
    FillBlock(m.CommChannelFactoryData, ASeed + 6);
    FillBlock(m.ChannelRunConfigData, ASeed + 7);
    FillBlock(m.ArraySensorTempletData, ASeed + 8);
    FillBlock(m.ExtFuncConfigData, ASeed + 9);
    FillBlock(m.MeterDisplayConfigData, ASeed + 10);
    FillBlock(m.MeterCalibrationData, ASeed + 11);
    FillBlock(m.VEXRunConfigData, ASeed + 12);
    FillBlock(m.NUXChannelConfigData, ASeed + 13);
    FillBlock(m.OldCalibrationData, ASeed + 14);
    FillBlock(m.MeterOriginalInfo, ASeed + 15);
    FillBlock(m.ZOR8FactoryData, ASeed + 16);
    FillBlock(m.ZOR8ArrayChannelFactoryData, ASeed + 17);
    FillBlock(m.MEROArrayDInChannelFactoryData, ASeed + 18);
    FillBlock(m.MEROArrayDOutChannelFactoryData, ASeed + 19);
    FillBlock(m.ZOR8ArraySensorTempletData, ASeed + 20);
    FillBlock(m.ZOR8ArrayChannelRunConfigData, ASeed + 21);
    FillBlock(m.SensorCalParamSum, ASeed + 22);
    FillBlock(m.SensorTypeSumData, ASeed + 23);
    FillBlock(m.SensorModelLibSumData, ASeed + 24);
    FillBlock(m.SensorUnitClassSumData, ASeed + 25);
    m.PIDCommParam.ComPortName = "pid";
    m.PIDCommParam.BaudRate = 9600;
    m.AppRunState = 3;
    m.AppSubRunState = 35;
    m.DelayCount = 1;
    for (size_t i = 0; i < m.ChannelColor.size(); ++i) m.ChannelColor[i] = 0x100 * (i + ASeed);
    FillBlock(m.ZOR8MeterCurrentState, ASeed + 26);
    m.MeterLinkState = 7;
    m.MeterSoftVersion = 123;
    FillBlock(m.MeterBattary, ASeed + 27);
    FillBlock(m.MeterGPSData, ASeed + 28);
    m.DeviceSNStr = "SN" + QString::number(ASeed);
    m.BATLevelPercent = 55.5f;
    m.BATAlaramFlag = 1;
    m.RecordNumber = 9;
    m.DownloadFlag = 2;
    m.MinPageNo = 1;
    m.MaxPageNo = 2;
    m.BeginPageNo = 3;
    m.EndPageNo = 4;
    m.PageDataLen = 5;
    m.NumberInPage = 6;
    m.CurrentPageNo = 7;
    m.CurrScenariosID = "sc";
    m.CurrRecordID = "rec";
    m.RelationID = "rel";
    m.RFileName = "file";
    return m;
}

}  // namespace mctest
