#pragma once
// The blocks a simulated ZOR-8 meter keeps and reports, as the packed wire records the program
// reads, and the deterministic live samples.

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uIdentityDef.h"
#include "uSensorLibDef.h"
#include "uSimOptions.h"

struct TSimMeterData {
    TMeterOriginalInfo OriginalInfo;              // 0x86
    TZOR8FactoryData FactoryData;                 // 0x87
    TZOR8ArrayChannelFactoryData ChannelFactory;  // 0x88
    TCommChannelFactoryData CommChannel;          // 0x82
    TZOR8ArrayChannelRunConfigData RunConfig;     // 0xA6
    TZOR8ArraySensorTempletSumData Templets;      // 0xA7
    TSensorModelLibSumData ModelLib;              // 0xA8
    TSensorUnitClassSumData UnitClasses;          // 0xA9
    TSensorCalParamSum CalParams;                 // 0xAA
    TSensorTypeSumData SensorTypes;               // 0xAB
    TMeterDisplayConfigData Display;              // 0xA5
    TExtFuncConfigData ExtFunc;                   // 0xA2
    TZOR8MeterCurrentState State;                 // 0x2A
    TMeterUTCData UTC;                            // 0x2C
    TMeterBattaryLevel Battary;                   // 0x52
    TMeterGPSData GPS;                            // 0x53
    QByteArray CalibrationData;                   // 0x65, no structure
};

// A new meter as the options describe it: model 30, the chosen firmware, channel count,
// organisation, serial number and time zone; channels 1-4 heat flux, 5-8 thermocouples.
void LoadSimMeterData(TSimMeterData& AData, const TSimOptions& AOptions);

// Item codes of the groups of a new recording: the ambient temperature when the meter measures
// it, then every switched-on channel up to the meter's channel count.
std::vector<uint8_t> fSimGroupCodes(const TSimMeterData& AData);

// Live sample AIndex (from 1), taken ASeconds after the recording's first one.
TZOR8GroupRealData fMakeSimGroup(const TSimSignal& ASignal, const std::vector<uint8_t>& ACodes,
                                 uint32_t AIndex, double ASeconds, int32_t ATimeStamp);

// Time stamp of sample AIndex (from 1) of a recording that started at AStart (Unix seconds).
int32_t fSimStamp(int64_t AStart, double AInterval, uint32_t AIndex);

// Sample-rate code whose interval is ASeconds (within 0.1 %), 0 when none has it.
uint8_t fSampleRateCodeForInterval(double ASeconds);

// The text of a char[N] field up to its first NUL, followed by one zero byte: a text payload.
QByteArray fTextPayload(const char* AField, size_t ASize);
template <size_t N>
QByteArray fTextPayload(const char (&AField)[N]) {
    return fTextPayload(AField, N);
}

// Six BCD bytes (seconds, minutes, hours, day, month, two-digit year) to seconds since the epoch
// of those local fields read as UTC; false when a byte is not BCD or a field is out of range.
bool fBCDTimeToLocalSeconds(const uint8_t* ABytes, int64_t& ASeconds);
