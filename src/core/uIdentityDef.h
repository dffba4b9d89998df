#pragma once
// Identity and factory blocks a meter reports about itself (0x86, 0x87, 0x88, 0x89, 0x82), the
// run, communication and formula blocks of the MERO/KZOR models (0xAC, 0xAD, 0xAE), and the blocks
// of the older models (0x80, 0x81, 0xA0, 0xA1, 0xA3, 0xA4). Each record is the packed
// little-endian image of its payload; reserved bytes are kept so that an image sent back goes
// unchanged. Texts are char[N], read and written only through uMeterText.h.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "uConfigDef.h"  // TZOR8SampleRate
#include "uProtocolDef.h"

// ---------------------------------------------------------------------------------------------
// 0x86 ZOR_8_METER_ORIGINAL_INFO_DATA: hardware information as built (60 bytes)

struct [[gnu::packed]] TMeterOriginalInfo {
    uint8_t BoardVersion1;
    uint8_t BoardVersion2;
    uint8_t BoardVersion3;
    uint8_t AppFileFormat;  // 1 text, 2 binary firmware files
    uint8_t ChannelNumber;
    char MeterSN[10];
    char MeterPassword[20];  // the access password: never log or show it
    uint16_t BytesPerSDPage;
    int32_t SDPageNumber;
    uint16_t BytesPerFlashPage;
    int32_t FlashPageNumber;
    uint8_t PackagingForms;  // 77 hand-held, 80 portable, 70 rack-mounted
    uint8_t Reversed[12];
};
static_assert(sizeof(TMeterOriginalInfo) == 60);
static_assert(offsetof(TMeterOriginalInfo, AppFileFormat) == 3);
static_assert(offsetof(TMeterOriginalInfo, ChannelNumber) == 4);
static_assert(offsetof(TMeterOriginalInfo, MeterSN) == 5);
static_assert(offsetof(TMeterOriginalInfo, MeterPassword) == 15);
static_assert(offsetof(TMeterOriginalInfo, BytesPerSDPage) == 35);
static_assert(offsetof(TMeterOriginalInfo, SDPageNumber) == 37);
static_assert(offsetof(TMeterOriginalInfo, BytesPerFlashPage) == 41);
static_assert(offsetof(TMeterOriginalInfo, FlashPageNumber) == 43);
static_assert(offsetof(TMeterOriginalInfo, PackagingForms) == 47);
static_assert(offsetof(TMeterOriginalInfo, Reversed) == 48);

inline constexpr uint8_t APP_FILE_FORMAT_TEXT = 1;
inline constexpr uint8_t APP_FILE_FORMAT_BIN = 2;
// Names of the formats: AppFileFormatToStr (uBaseDefFunc.h).

// ---------------------------------------------------------------------------------------------
// 0x87 ZOR_8_FACTORY_DATA: factory data of the eight-channel family (100 bytes)

struct [[gnu::packed]] TZOR8FactoryData {
    uint8_t ChannelNumber;
    uint8_t MeterModel;
    char MeterName[20];
    uint8_t SoftVersion1;
    uint8_t SoftVersion2;
    uint8_t SoftVersion3;
    uint8_t LanguageNumber;
    uint8_t LanguageSet[9];
    uint8_t RangeNumber;
    uint8_t RangeSet[8];
    uint8_t SampleRateNumber;
    uint8_t SampleRateSet[15];
    uint8_t Reversed1[2];
    float MaxSamplesRate;
    float MinSamplesRate;
    uint8_t MaxAvgPoint;
    uint8_t EM_SupportExtFunction;
    uint8_t ExtFunctionNumber;
    uint8_t ExtFunctionSet[16];
    uint8_t Reversed2;
    uint8_t EM_LimitSensorType;
    uint8_t EM_ModifySensorLib;
    uint8_t EM_SupportAT;
    uint8_t ReversedOther[7];
};
static_assert(sizeof(TZOR8FactoryData) == 100);
static_assert(offsetof(TZOR8FactoryData, MeterModel) == 1);
static_assert(offsetof(TZOR8FactoryData, MeterName) == 2);
static_assert(offsetof(TZOR8FactoryData, SoftVersion1) == 22);
static_assert(offsetof(TZOR8FactoryData, SoftVersion3) == 24);
static_assert(offsetof(TZOR8FactoryData, LanguageNumber) == 25);
static_assert(offsetof(TZOR8FactoryData, LanguageSet) == 26);
static_assert(offsetof(TZOR8FactoryData, RangeNumber) == 35);
static_assert(offsetof(TZOR8FactoryData, RangeSet) == 36);
static_assert(offsetof(TZOR8FactoryData, SampleRateNumber) == 44);
static_assert(offsetof(TZOR8FactoryData, SampleRateSet) == 45);
static_assert(offsetof(TZOR8FactoryData, Reversed1) == 60);
static_assert(offsetof(TZOR8FactoryData, MaxSamplesRate) == 62);
static_assert(offsetof(TZOR8FactoryData, MinSamplesRate) == 66);
static_assert(offsetof(TZOR8FactoryData, MaxAvgPoint) == 70);
static_assert(offsetof(TZOR8FactoryData, EM_SupportExtFunction) == 71);
static_assert(offsetof(TZOR8FactoryData, ExtFunctionNumber) == 72);
static_assert(offsetof(TZOR8FactoryData, ExtFunctionSet) == 73);
static_assert(offsetof(TZOR8FactoryData, Reversed2) == 89);
static_assert(offsetof(TZOR8FactoryData, EM_LimitSensorType) == 90);
static_assert(offsetof(TZOR8FactoryData, EM_ModifySensorLib) == 91);
static_assert(offsetof(TZOR8FactoryData, EM_SupportAT) == 92);
static_assert(offsetof(TZOR8FactoryData, ReversedOther) == 93);

// Firmware version number as the program compares it: V1 * 100 + V2 * 10 + V3 (so 2.12.1 is 321).
int32_t fGetSoftVersionNumber(uint8_t AV1, uint8_t AV2, uint8_t AV3);
int32_t fGetSoftVersionNumber(const TZOR8FactoryData& AFactoryData);
// "V1.V2.V3" in decimal.
QString fGetSoftVersionStr(const TZOR8FactoryData& AFactoryData);

// Entries of a factory set that are in use: the count byte clamped to what the set holds.
template <size_t N>
size_t fFactorySetCount(uint8_t ACount, const uint8_t (&)[N]) {
    return ACount < N ? ACount : N;
}

// ---------------------------------------------------------------------------------------------
// 0x88 ZOR_8_FACTORY_CHANNEL_DATA: factory definition of the channels (8 x 30 bytes)

struct [[gnu::packed]] TZOR8ChannelFactoryData {
    uint8_t ChannelID;  // counted from 0 in the defaults, 1..8 as the meter reports
    uint8_t DefIsValid;
    uint8_t IsEnableModifyCfg;
    uint8_t IODirection;
    uint8_t IOClass;
    uint8_t PhysicalChIndex;
    uint8_t SpecialID;
    uint8_t SensorType;
    uint16_t SensorModel;
    uint8_t Reversed[20];
};
static_assert(sizeof(TZOR8ChannelFactoryData) == 30);
static_assert(offsetof(TZOR8ChannelFactoryData, SensorType) == 7);
static_assert(offsetof(TZOR8ChannelFactoryData, SensorModel) == 8);
static_assert(offsetof(TZOR8ChannelFactoryData, Reversed) == 10);

using TZOR8ArrayChannelFactoryData = std::array<TZOR8ChannelFactoryData, 8>;
static_assert(sizeof(TZOR8ArrayChannelFactoryData) == 240);
static_assert(alignof(TZOR8ArrayChannelFactoryData) == 1);

// ---------------------------------------------------------------------------------------------
// 0x89 CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA: digital inputs and outputs of MERO/KZOR (50 bytes)

struct [[gnu::packed]] TMERO_DIO_CH_FactoryData {
    uint8_t ChannelID;
    uint8_t DefIsValid;
    uint8_t PhysicalIOIndex;
    uint8_t Reversed[7];
};
static_assert(sizeof(TMERO_DIO_CH_FactoryData) == 10);

using TMEROArrayDIOChannelFactoryData = std::array<TMERO_DIO_CH_FactoryData, 2>;
static_assert(sizeof(TMEROArrayDIOChannelFactoryData) == 20);

struct [[gnu::packed]] TMERODIOChannelFactoryData {
    uint8_t DInNumber;
    uint8_t DOutNumber;
    uint8_t Reversed[8];
    TMEROArrayDIOChannelFactoryData DInData;
    TMEROArrayDIOChannelFactoryData DOutData;
};
static_assert(sizeof(TMERODIOChannelFactoryData) == 50);
static_assert(offsetof(TMERODIOChannelFactoryData, DInData) == 10);
static_assert(offsetof(TMERODIOChannelFactoryData, DOutData) == 30);

// ---------------------------------------------------------------------------------------------
// 0x82 FACTORY_COMM_CHANNEL_DATA: communication channels the meter has (50 bytes)

struct [[gnu::packed]] TCommChannelFactoryData {
    uint8_t EnableEtherNet;
    uint8_t EnableRS485;
    uint8_t EnableBlueTooth;
    uint8_t Reversed[47];
};
static_assert(sizeof(TCommChannelFactoryData) == 50);

// ---------------------------------------------------------------------------------------------
// 0xAC CMD_CHAR_METER_RUN_PARAM_DATA: run parameters of MERO/KZOR (50 bytes)

struct [[gnu::packed]] TMeterRunParamDefData {
    uint8_t StartModeID;
    uint8_t IsNeedAT;
    TZOR8SampleRate sampleRate;
    int32_t sampleDataNumber;
    int32_t preSampleDataNum;
    int32_t SamplingTimes;
    uint8_t DigitInChNo;
    TZOR8SampleRate ReadySampleRate;
    char ManageID[10];
    uint8_t Reversed[15];
};
static_assert(sizeof(TMeterRunParamDefData) == 50);
static_assert(offsetof(TMeterRunParamDefData, sampleRate) == 2);
static_assert(offsetof(TMeterRunParamDefData, sampleDataNumber) == 7);
static_assert(offsetof(TMeterRunParamDefData, preSampleDataNum) == 11);
static_assert(offsetof(TMeterRunParamDefData, SamplingTimes) == 15);
static_assert(offsetof(TMeterRunParamDefData, DigitInChNo) == 19);
static_assert(offsetof(TMeterRunParamDefData, ReadySampleRate) == 20);
static_assert(offsetof(TMeterRunParamDefData, ManageID) == 25);
static_assert(offsetof(TMeterRunParamDefData, Reversed) == 35);

// ---------------------------------------------------------------------------------------------
// 0xAD CMD_CHAR_METER_COMM_PARAM_DATA: communication parameters of MERO/KZOR (200 bytes)

struct [[gnu::packed]] TEtherNetParamData {
    uint8_t MACAddress[6];
    uint8_t RemoteIP[4];
    uint8_t LocalIP[4];
    uint8_t NetMark[4];
    uint8_t Gateway[4];
    uint8_t DHCPStatus;
    uint8_t Reversed1[7];
    int32_t TCPRecePort;
    int32_t TCPSendPort;
    int32_t UDPRecePort;
    int32_t UDPSendPort;
    uint8_t Reversed2[4];
};
static_assert(sizeof(TEtherNetParamData) == 50);
static_assert(offsetof(TEtherNetParamData, RemoteIP) == 6);
static_assert(offsetof(TEtherNetParamData, LocalIP) == 10);
static_assert(offsetof(TEtherNetParamData, NetMark) == 14);
static_assert(offsetof(TEtherNetParamData, Gateway) == 18);
static_assert(offsetof(TEtherNetParamData, DHCPStatus) == 22);
static_assert(offsetof(TEtherNetParamData, TCPRecePort) == 30);
static_assert(offsetof(TEtherNetParamData, TCPSendPort) == 34);
static_assert(offsetof(TEtherNetParamData, UDPRecePort) == 38);
static_assert(offsetof(TEtherNetParamData, UDPSendPort) == 42);
static_assert(offsetof(TEtherNetParamData, Reversed2) == 46);

struct [[gnu::packed]] TBlueToothParamData {
    uint8_t MACAddress[6];
    uint8_t Reversed1[4];
    char DeviceName[20];
    char PinCode[10];
    uint8_t Reversed2[10];
};
static_assert(sizeof(TBlueToothParamData) == 50);
static_assert(offsetof(TBlueToothParamData, DeviceName) == 10);
static_assert(offsetof(TBlueToothParamData, PinCode) == 30);
static_assert(offsetof(TBlueToothParamData, Reversed2) == 40);

struct [[gnu::packed]] TRS485ParamData {
    uint8_t BaudRateID;
    int32_t BaudRateValue;
    uint8_t ParityBitsID;
    uint8_t DataBitsID;
    uint8_t StopBitsID;
    uint8_t Reversed[2];
};
static_assert(sizeof(TRS485ParamData) == 10);
static_assert(offsetof(TRS485ParamData, BaudRateValue) == 1);
static_assert(offsetof(TRS485ParamData, ParityBitsID) == 5);
static_assert(offsetof(TRS485ParamData, StopBitsID) == 7);

struct [[gnu::packed]] TModBusParamData {
    uint16_t SlaveAddress;
    uint8_t Reversed[8];
};
static_assert(sizeof(TModBusParamData) == 10);

struct [[gnu::packed]] TMeterCommParamData {
    uint8_t EnableEtherNet;
    uint8_t EnableRS485;
    uint8_t EnableBlueTooth;
    uint8_t Reversed1[7];
    uint8_t EtherNetProtocolID;
    uint8_t RS485ProtocolID;
    uint8_t BlueToothProtocolID;
    uint8_t Reversed2[7];
    TEtherNetParamData EtherNetParam;
    TBlueToothParamData BlueToothParam;
    TRS485ParamData RS485ParamData;
    TModBusParamData ModBusParam;
    uint8_t Reversed3[60];
};
static_assert(sizeof(TMeterCommParamData) == 200);
static_assert(offsetof(TMeterCommParamData, EtherNetProtocolID) == 10);
static_assert(offsetof(TMeterCommParamData, BlueToothProtocolID) == 12);
static_assert(offsetof(TMeterCommParamData, EtherNetParam) == 20);
static_assert(offsetof(TMeterCommParamData, BlueToothParam) == 70);
static_assert(offsetof(TMeterCommParamData, RS485ParamData) == 120);
static_assert(offsetof(TMeterCommParamData, ModBusParam) == 130);
static_assert(offsetof(TMeterCommParamData, Reversed3) == 140);

// ---------------------------------------------------------------------------------------------
// 0xAE CMD_CHAR_METER_CAL_FORMULA_DATA: stored and passed on unread (200 bytes)

struct [[gnu::packed]] TCalculationFormulaData {
    uint8_t ReversedChar[200];
};
static_assert(sizeof(TCalculationFormulaData) == 200);

// ---------------------------------------------------------------------------------------------
// 0x65 CALIBRATION_DATA: no structure, at most 372 bytes. A calibration file is sent back as it
// is only when it has a size the block can have: a longer file was never a block of a meter.

inline constexpr size_t CALIBRATION_DATA_MIN_LEN = 1;
inline constexpr size_t CALIBRATION_DATA_MAX_LEN = 372;
// The longest block a meter's read reply may carry all the same (a calibration file of another
// meter holds up to 2000 bytes); the reader takes it so that its length can be told.
inline constexpr size_t CALIBRATION_DATA_READ_MAX_LEN = 2000;

// ---------------------------------------------------------------------------------------------
// Blocks of the older models. The description gives their content and sizes; the order below
// follows it, and the PC never requests them of its meters.

using TSampleRateSet = uint8_t[15];

// Heat-flux units of the four-channel meters, or the password of the VEX recorder (33 bytes).
struct [[gnu::packed]] THotFlowUnitSet {
    uint8_t HotFlowUnitNumber;
    uint8_t HotFlowUnitSet[32];
};
union [[gnu::packed]] TPasswordSet {
    THotFlowUnitSet HotFlowUnit;
    char Password[33];
};
static_assert(sizeof(TPasswordSet) == 33);

// 0x80 CMD_CHAR_FACTORY_HARDWARE_DATA (527 bytes)
struct [[gnu::packed]] TFactoryData {
    uint8_t CPUModelCode;
    uint8_t ExtFlashCode;
    uint8_t ADConverterCode;
    uint8_t AmplifierCode;
    uint8_t ADBaseValtageCode;
    uint8_t ChannelModel;
    uint8_t PackagingForms;
    uint8_t MaxSensorTemplet;
    uint8_t EM_SupportUSB;
    uint8_t EM_SupportRS232;
    uint8_t EM_SupportStorage;
    uint8_t EM_SupportPrinter;
    uint8_t BoardVersion1;
    uint8_t BoardVersion2;
    uint8_t BoardVersion3;
    uint8_t SoftVersion1;
    uint8_t SoftVersion2;
    uint8_t SoftVersion3;
    uint8_t AppFileFormat;
    uint8_t MeterModel;
    uint8_t LanguageNumber;
    uint8_t LanguageSet[9];
    char MeterName[20];
    char MeterSN[10];
    uint8_t MeterType;
    uint8_t LanguageID;
    uint8_t RangeNumber;
    uint8_t RangeSet[8];
    uint8_t SampleRateNumber;
    TSampleRateSet SampleRateSet;
    TPasswordSet PasswordSet;
    uint8_t ThermTypeNumber;
    uint8_t ThermTypeSet[9];
    uint8_t EM_SupportAT;
    uint8_t EM_SupportExtFunction;
    uint8_t ExtFunctionNumber;
    uint8_t ExtFunctionSet[16];
    uint8_t Reversed[378];
};
static_assert(sizeof(TFactoryData) == 527);
static_assert(offsetof(TFactoryData, ChannelModel) == 5);
static_assert(offsetof(TFactoryData, BoardVersion1) == 12);
static_assert(offsetof(TFactoryData, SoftVersion1) == 15);
static_assert(offsetof(TFactoryData, AppFileFormat) == 18);
static_assert(offsetof(TFactoryData, MeterModel) == 19);
static_assert(offsetof(TFactoryData, LanguageSet) == 21);
static_assert(offsetof(TFactoryData, MeterName) == 30);
static_assert(offsetof(TFactoryData, MeterSN) == 50);
static_assert(offsetof(TFactoryData, MeterType) == 60);
static_assert(offsetof(TFactoryData, RangeNumber) == 62);
static_assert(offsetof(TFactoryData, SampleRateNumber) == 71);
static_assert(offsetof(TFactoryData, SampleRateSet) == 72);
static_assert(offsetof(TFactoryData, PasswordSet) == 87);
static_assert(offsetof(TFactoryData, ThermTypeNumber) == 120);
static_assert(offsetof(TFactoryData, EM_SupportAT) == 130);
static_assert(offsetof(TFactoryData, ExtFunctionNumber) == 132);
static_assert(offsetof(TFactoryData, Reversed) == 149);

// 0x81 CMD_CHAR_FACTORY_CHANNEL_DATA (4 x 30 bytes)
struct [[gnu::packed]] TChannelFactoryData {
    uint8_t ChannelID;
    uint8_t DefIsValid;
    uint8_t IsAutoSampleDataAverage;
    uint8_t HotFlowUnit;
    uint8_t HotFlowRangeModel;
    uint8_t TemperatureUnit;
    uint8_t HotFlowRangeType;
    uint8_t HotFlowMaxRange;
    uint8_t HotFlowSensorModel;
    uint8_t MaxSampleRate;
    uint8_t TemperatureChGroupModel;
    uint8_t TemperatureSensorModel;
    float SensorCoefficient;
    uint8_t Reversed[14];
};
static_assert(sizeof(TChannelFactoryData) == 30);
static_assert(offsetof(TChannelFactoryData, SensorCoefficient) == 12);
static_assert(offsetof(TChannelFactoryData, Reversed) == 16);

using TArrayChannelFactoryData = std::array<TChannelFactoryData, 4>;
static_assert(sizeof(TArrayChannelFactoryData) == 120);

// 0xA0 CHANNEL_RUN_CONFIG_DATA (4 x 20 bytes)
struct [[gnu::packed]] TChannelRunConfigData {
    uint8_t ChannelID;
    uint8_t DefIsValid;
    uint8_t IsAutoSampleDataAverage;
    uint8_t SampleRate;
    uint8_t HotFlowUnit;
    uint8_t HotFlowRangeModel;
    uint8_t HotFlowRangeType;
    uint8_t HotFlowRange;
    uint8_t TemperatureUnit;
    uint8_t SensorTempletNumber1;
    uint8_t SensorTempletNo;
    uint8_t Reversed[9];
};
static_assert(sizeof(TChannelRunConfigData) == 20);
static_assert(offsetof(TChannelRunConfigData, SensorTempletNo) == 10);

using TArrayChannelRunConfigData = std::array<TChannelRunConfigData, 4>;
static_assert(sizeof(TArrayChannelRunConfigData) == 80);

// 0xA1 SENSOR_TEMPLET_DATA (528 bytes)
struct [[gnu::packed]] TSensorTempletData {
    uint8_t SensorID;
    uint8_t SensorThermType;
    float SensorCoefficient;
    char SensorModelName[10];
    char SensorSN[7];
    uint8_t Reversed[2];
};
static_assert(sizeof(TSensorTempletData) == 25);
static_assert(offsetof(TSensorTempletData, SensorCoefficient) == 2);
static_assert(offsetof(TSensorTempletData, SensorModelName) == 6);
static_assert(offsetof(TSensorTempletData, SensorSN) == 16);
static_assert(offsetof(TSensorTempletData, Reversed) == 23);

inline constexpr size_t SENSOR_TEMPLET_NUM = 21;

struct [[gnu::packed]] TArraySensorTempletData {
    uint8_t ValidTempletNum;
    uint8_t TempletType;
    uint8_t Reversed;
    std::array<TSensorTempletData, SENSOR_TEMPLET_NUM> SensorTempletData;
};
static_assert(sizeof(TArraySensorTempletData) == 528);
static_assert(offsetof(TArraySensorTempletData, SensorTempletData) == 3);

// 0xA3 NUX_RUN_CONFIG_DATA: channel configuration of the NUX smart sensor (40 bytes)
struct [[gnu::packed]] TNUXChannelConfigData {
    uint8_t HotFlowUnit;
    uint8_t TemperatureUnit;
    uint8_t HotFlowRangeModel;
    uint8_t HotFlowRange;
    uint8_t SampleRate;
    float SensorCoefficient;
    uint8_t HotFlowOutMode;
    uint8_t TemperatureOutMode;
    float HotFlowHighLimit;
    float HotFlowLowLimit;
    float THighLimit;
    float TLowLimit;
    uint8_t Reversed[13];
};
static_assert(sizeof(TNUXChannelConfigData) == 40);
static_assert(offsetof(TNUXChannelConfigData, SensorCoefficient) == 5);
static_assert(offsetof(TNUXChannelConfigData, HotFlowHighLimit) == 11);
static_assert(offsetof(TNUXChannelConfigData, HotFlowLowLimit) == 15);
static_assert(offsetof(TNUXChannelConfigData, THighLimit) == 19);
static_assert(offsetof(TNUXChannelConfigData, TLowLimit) == 23);
static_assert(offsetof(TNUXChannelConfigData, Reversed) == 27);

// Start time of the VEX recorder: two-digit year, month, day, hour, minutes, seconds.
struct [[gnu::packed]] TTimestamp {
    uint8_t Year;
    uint8_t Month;
    uint8_t Day;
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
};
static_assert(sizeof(TTimestamp) == 6);

// 0xA4 VEX_RUN_CONFIG_DATA: run configuration of the VEX recorder (150 bytes)
struct [[gnu::packed]] TVEXRunConfigData {
    char SensorName[20];
    float SampleRate;
    uint8_t AveragePoint;
    uint8_t IsCyclicRun;
    uint8_t IsTimerRun;
    TTimestamp STTimestamp;
    uint8_t IsPushToRun;
    uint8_t IsStopOnKeyPress;
    uint8_t TemperatureScale;  // Celsius or Fahrenheit
    uint8_t IsTemperatureEnable;
    uint8_t IsTemperatureAlarm;
    float TemperatureHighLimit;
    float TemperatureLowLimit;
    uint8_t IsHumidityEnable;
    uint8_t IsHumidityAlarm;
    float HumidityHighLimit;
    float HumidityLowLimit;
    uint8_t IsDewPointEnable;
    uint8_t IsDewPointAlarm;
    float DewPointHighLimit;
    float DewPointLowLimit;
    uint8_t LCDDisplayMode;
    uint8_t IsLEDAlarm;
    uint8_t IsReport;
    char GeneratedBy[20];
    char Annotation[20];
    char EMail[30];
    uint8_t Reversed[11];
};
static_assert(sizeof(TVEXRunConfigData) == 150);
static_assert(offsetof(TVEXRunConfigData, SampleRate) == 20);
static_assert(offsetof(TVEXRunConfigData, STTimestamp) == 27);
static_assert(offsetof(TVEXRunConfigData, TemperatureHighLimit) == 38);
static_assert(offsetof(TVEXRunConfigData, TemperatureLowLimit) == 42);
static_assert(offsetof(TVEXRunConfigData, HumidityHighLimit) == 48);
static_assert(offsetof(TVEXRunConfigData, HumidityLowLimit) == 52);
static_assert(offsetof(TVEXRunConfigData, DewPointHighLimit) == 58);
static_assert(offsetof(TVEXRunConfigData, DewPointLowLimit) == 62);
static_assert(offsetof(TVEXRunConfigData, LCDDisplayMode) == 66);
static_assert(offsetof(TVEXRunConfigData, GeneratedBy) == 69);
static_assert(offsetof(TVEXRunConfigData, Annotation) == 89);
static_assert(offsetof(TVEXRunConfigData, EMail) == 109);
static_assert(offsetof(TVEXRunConfigData, Reversed) == 139);

static_assert(std::is_trivially_copyable_v<TMeterOriginalInfo> &&
              std::is_trivially_copyable_v<TZOR8FactoryData> &&
              std::is_trivially_copyable_v<TZOR8ArrayChannelFactoryData> &&
              std::is_trivially_copyable_v<TMERODIOChannelFactoryData> &&
              std::is_trivially_copyable_v<TMeterCommParamData> &&
              std::is_trivially_copyable_v<TFactoryData> &&
              std::is_trivially_copyable_v<TArraySensorTempletData> &&
              std::is_trivially_copyable_v<TVEXRunConfigData>);

// ---------------------------------------------------------------------------------------------
// Defaults of the meter state record. Each clears the block, then sets the named values.

// The factory access password is a setting; the caller passes its value.
void LoadMeterOriginalInfoDefaults(TMeterOriginalInfo& AInfo, const QString& AFactoryPassword);
void LoadZOR8FactoryDataDefaults(TZOR8FactoryData& AData);
void LoadZOR8ChannelFactoryDataDefaults(TZOR8ArrayChannelFactoryData& AData);
void LoadMERODIOChannelFactoryDataDefaults(TMEROArrayDIOChannelFactoryData& AData);
void LoadCommChannelFactoryDataDefaults(TCommChannelFactoryData& AData);
void LoadFactoryDataDefaults(TFactoryData& AData);
void LoadChannelFactoryDataDefaults(TArrayChannelFactoryData& AData);
void LoadChannelRunConfigDataDefaults(TArrayChannelRunConfigData& AData);
void LoadSensorTempletDataDefaults(TArraySensorTempletData& AData);
void LoadNUXChannelConfigDataDefaults(TNUXChannelConfigData& AData);
void LoadVEXRunConfigDataDefaults(TVEXRunConfigData& AData);
