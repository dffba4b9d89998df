#pragma once
// Acquisition and state records of a running meter: its current state (0x2A), time zone (0x2C),
// battery (0x52) and GPS position (0x53), start and stop of a recording (0x90, 0x91), live sample
// groups (0x92, 0x94), the reply to an append request (0x93) and the relation identifier (0x96).
// Each record is the packed little-endian image of its payload; texts go through uMeterText.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "uConfigDef.h"  // TZOR8SampleRate
#include "uProtocolDef.h"

// ---------------------------------------------------------------------------------------------
// 0x2A METER_RUN_STATE: the meter's current state (50 bytes)

// MeterRunMode
inline constexpr uint8_t METER_RUN_MODE_INIT = 0;
inline constexpr uint8_t METER_RUN_MODE_UPDATE = 1;
inline constexpr uint8_t METER_RUN_MODE_APP = 2;
// MeterRunState in the main application
inline constexpr uint8_t METER_RUN_STATE_READY = 0;
inline constexpr uint8_t METER_RUN_STATE_ACQUIRING = 1;
inline constexpr uint8_t METER_RUN_STATE_OTHER = 2;
// MeterSubState while acquiring
inline constexpr uint8_t METER_SUB_STATE_NORMAL = 1;
inline constexpr uint8_t METER_SUB_STATE_HIGH_SPEED = 2;

struct [[gnu::packed]] TZOR8MeterCurrentState {
    uint8_t MeterModel;
    uint8_t MeterRunMode;
    uint8_t MeterRunState;
    uint8_t MeterSubState;
    uint8_t AppControlRole;
    uint8_t IsHaveMaster;
    uint8_t ReversedChar[4];
    TZOR8SampleRate SampleRate;
    char OrgName[20];
    int32_t MeterUTCBiasSeconds;  // local time = UTC - bias; UTC+8 is -28800
    uint8_t ReversedOther[11];
};
static_assert(sizeof(TZOR8MeterCurrentState) == 50);
static_assert(offsetof(TZOR8MeterCurrentState, ReversedChar) == 6);
static_assert(offsetof(TZOR8MeterCurrentState, SampleRate) == 10);
static_assert(offsetof(TZOR8MeterCurrentState, OrgName) == 15);
static_assert(offsetof(TZOR8MeterCurrentState, MeterUTCBiasSeconds) == 35);
static_assert(offsetof(TZOR8MeterCurrentState, ReversedOther) == 39);

// ---------------------------------------------------------------------------------------------
// 0x2C CMD_CHAR_ZOR_UTC_DATA: time-zone setting (55 bytes)

struct [[gnu::packed]] TMeterUTCData {
    int32_t BiasSeconds;
    int32_t StandardBias;
    char StandardName[32];
    uint8_t ReversedOther[15];
};
static_assert(sizeof(TMeterUTCData) == 55);
static_assert(offsetof(TMeterUTCData, StandardBias) == 4);
static_assert(offsetof(TMeterUTCData, StandardName) == 8);
static_assert(offsetof(TMeterUTCData, ReversedOther) == 40);

// ---------------------------------------------------------------------------------------------
// 0x52 CMD_CHAR_GET_BATTARY_LEVEL: battery level (20 bytes)

struct [[gnu::packed]] TMeterBattaryLevel {
    uint8_t ID;
    float FullLevel;
    float CurrentLevel;
    float LowLimitLevel;
    uint8_t Reversed[7];
};
static_assert(sizeof(TMeterBattaryLevel) == 20);
static_assert(offsetof(TMeterBattaryLevel, FullLevel) == 1);
static_assert(offsetof(TMeterBattaryLevel, CurrentLevel) == 5);
static_assert(offsetof(TMeterBattaryLevel, LowLimitLevel) == 9);
static_assert(offsetof(TMeterBattaryLevel, Reversed) == 13);

// CurrentLevel / FullLevel * 100, clamped to 0..100; 0 when FullLevel is 0 or a level is not a
// finite number.
double fGetBattaryPercent(const TMeterBattaryLevel& ALevel);

// ---------------------------------------------------------------------------------------------
// 0x53 CMD_CHAR_GPS_DATA: GPS position (20 bytes)

struct [[gnu::packed]] TMeterGPSData {
    uint8_t IsValid;
    int32_t GPSTimeStamp;
    float LongitudeValue;
    float LatitudeValue;
    uint8_t Reversed[7];
};
static_assert(sizeof(TMeterGPSData) == 20);
static_assert(offsetof(TMeterGPSData, GPSTimeStamp) == 1);
static_assert(offsetof(TMeterGPSData, LongitudeValue) == 5);
static_assert(offsetof(TMeterGPSData, LatitudeValue) == 9);
static_assert(offsetof(TMeterGPSData, Reversed) == 13);

// ---------------------------------------------------------------------------------------------
// 0x90 / 0x91: start and stop of a recording

// Name of a recording file on the meter, without extension.
using TMeterFileName = char[15];

struct [[gnu::packed]] TMeterStartData {
    uint8_t MeterState;
    uint8_t MeterSubState;
    uint8_t FileCreateTypeID;  // 0 none, 1 manual, 2 command, 3 upper limit, 4 lower limit, 5 timer
    TMeterFileName FileName;
};
static_assert(sizeof(TMeterStartData) == 18);
static_assert(offsetof(TMeterStartData, FileName) == 3);

struct [[gnu::packed]] TMeterStopData {
    uint8_t MeterState;
    uint8_t FileEndTypeID;  // 0 none, 1 menu, 2 command, 3 time, 4 delay, 5 low battery, 6 full
    TMeterFileName FileName;
    int32_t DataNumber;
    uint8_t Reversed[9];
};
static_assert(sizeof(TMeterStopData) == 30);
static_assert(offsetof(TMeterStopData, FileName) == 2);
static_assert(offsetof(TMeterStopData, DataNumber) == 17);
static_assert(offsetof(TMeterStopData, Reversed) == 21);

// ---------------------------------------------------------------------------------------------
// Sample groups (0x92 live, 0x94, buffered and stored groups)

inline constexpr size_t ZOR8_GROUP_HEAD_LEN = 10;
inline constexpr size_t ZOR8_GROUP_ITEM_LEN = 5;
inline constexpr size_t ZOR8_GROUP_MAX_ITEMS = 9;
inline constexpr size_t ZOR8_GROUP_MAX_LEN = 55;
inline constexpr uint8_t ZOR8_GROUP_AT_CODE = 0;  // ambient temperature; 1..8 are channels 1..8
inline constexpr size_t ZOR8_GROUP_CHANNELS = 8;

struct [[gnu::packed]] TZOR8AcquiredItem {
    uint8_t ChannelCode;
    float Value;  // base unit of the channel's sensor type; may be NaN or infinite
};
static_assert(sizeof(TZOR8AcquiredItem) == 5);
static_assert(offsetof(TZOR8AcquiredItem, Value) == 1);

struct [[gnu::packed]] TZOR8GroupRealData {
    uint8_t GroupTypeCode;
    uint8_t GroupDataLength;  // 10 + 5 x items as the meter reports it; not trusted
    int32_t TimeStamp;        // Unix seconds
    uint32_t SampleIndex;
    std::array<TZOR8AcquiredItem, ZOR8_GROUP_MAX_ITEMS> AcquiredData;
};
static_assert(sizeof(TZOR8GroupRealData) == 55);
static_assert(offsetof(TZOR8GroupRealData, TimeStamp) == 2);
static_assert(offsetof(TZOR8GroupRealData, SampleIndex) == 6);
static_assert(offsetof(TZOR8GroupRealData, AcquiredData) == 10);

struct [[gnu::packed]] TZOR8SendRealData {
    TZOR8GroupRealData GroupData;
};
static_assert(sizeof(TZOR8SendRealData) == 55);

// Items of a group that lie inside the record: (GroupDataLength - 10) div 5, clamped to 0..9.
size_t fGetGroupItemCount(const TZOR8GroupRealData& AGroup);

// The values of one decoded group. Items are taken in order; a later item with the same channel
// code replaces an earlier one, codes above 8 are skipped.
struct TZOR8GroupValues {
    int32_t TimeStamp = 0;
    uint32_t SampleIndex = 0;
    size_t ItemCount = 0;  // items read, skipped ones included
    bool HasAT = false;
    float ATValue = 0.0f;
    std::array<bool, ZOR8_GROUP_CHANNELS> HasChannel{};
    std::array<float, ZOR8_GROUP_CHANNELS> ChannelValue{};
};
TZOR8GroupValues fDecodeZOR8Group(const TZOR8GroupRealData& AGroup);

// A group from received bytes: a zeroed record with at most 55 bytes copied in. GroupDataLength
// stays as sent, for callers that compare it with the length they asked for.
TZOR8GroupRealData fGroupFromBytes(const void* AData, size_t ALength);

// A live sample (0x92, 0x94) from its payload, its items limited to the bytes carried. False when
// the payload does not hold the group's time stamp and sample index: such a sample has no place
// in its recording.
bool fRealDataFromBytes(const void* AData, size_t ALength, TZOR8SendRealData& ASample);

// ---------------------------------------------------------------------------------------------
// 0x93 CMD_CHAR_ZOR8_ADDTO_REAL_DATA: reply to an append request (2216 bytes)

inline constexpr uint8_t ADDTO_TYPE_SD_FILE_INFO = 0;
inline constexpr uint8_t ADDTO_TYPE_BUF_DATA = 1;

struct [[gnu::packed]] TAddToSDFileInfo {
    TMeterFileName FileName;
    uint8_t FileCreateTypeID;
    int32_t StartTime;
    uint32_t SumGroupNumber;
    uint32_t RunDataGroupNumber;
    uint32_t BeginSampleIndex;
    uint32_t EndSampleIndex;
    uint32_t BuffGroupNumber;
    uint32_t BufBeginSampleIndex;
    uint32_t FileGroupNumber;
    uint8_t GPSDataIsValid;
    float LongitudeValue;
    float LatitudeValue;
    uint8_t Reversed[17];
};
static_assert(sizeof(TAddToSDFileInfo) == 74);
static_assert(offsetof(TAddToSDFileInfo, FileCreateTypeID) == 15);
static_assert(offsetof(TAddToSDFileInfo, StartTime) == 16);
static_assert(offsetof(TAddToSDFileInfo, SumGroupNumber) == 20);
static_assert(offsetof(TAddToSDFileInfo, RunDataGroupNumber) == 24);
static_assert(offsetof(TAddToSDFileInfo, BeginSampleIndex) == 28);
static_assert(offsetof(TAddToSDFileInfo, EndSampleIndex) == 32);
static_assert(offsetof(TAddToSDFileInfo, BuffGroupNumber) == 36);
static_assert(offsetof(TAddToSDFileInfo, BufBeginSampleIndex) == 40);
static_assert(offsetof(TAddToSDFileInfo, FileGroupNumber) == 44);
static_assert(offsetof(TAddToSDFileInfo, GPSDataIsValid) == 48);
static_assert(offsetof(TAddToSDFileInfo, LongitudeValue) == 49);
static_assert(offsetof(TAddToSDFileInfo, LatitudeValue) == 53);
static_assert(offsetof(TAddToSDFileInfo, Reversed) == 57);

inline constexpr size_t ADDTO_BUF_DATA_LEN = 2200;

struct [[gnu::packed]] TAddToBufData {
    uint16_t BuffGroupNumber;
    uint16_t SumDataLength;
    uint16_t GroupDataLength;
    uint8_t BufData[ADDTO_BUF_DATA_LEN];
};
static_assert(sizeof(TAddToBufData) == 2206);
static_assert(offsetof(TAddToBufData, SumDataLength) == 2);
static_assert(offsetof(TAddToBufData, GroupDataLength) == 4);
static_assert(offsetof(TAddToBufData, BufData) == 6);

struct [[gnu::packed]] TAddToMeterReturnData {
    uint8_t AddToDataType;  // 0 AddToSDFileInfo, 1 AddToBufData, other values invalid
    uint8_t Reversed[9];
    union [[gnu::packed]] {
        TAddToSDFileInfo AddToSDFileInfo;
        TAddToBufData AddToBufData;
    };
};
static_assert(sizeof(TAddToMeterReturnData) == 2216);
static_assert(offsetof(TAddToMeterReturnData, AddToSDFileInfo) == 10);
static_assert(offsetof(TAddToMeterReturnData, AddToBufData) == 10);

enum class TAddToBufCheck {
    OK,
    BadGroupLength,  // GroupDataLength outside 10..55 while groups are carried
    TooLong,         // the groups would not fit BufData
    SumMismatch,     // BuffGroupNumber x GroupDataLength differs from SumDataLength
};
// Cuts the buffered groups out of BufData, each into a zeroed 55-byte group whose items are limited
// to the group length of the reply. ACutLength receives
// BuffGroupNumber x GroupDataLength (for the log line). On any failure no group is returned: the
// reply is refused whole.
TAddToBufCheck fCutAddToBufData(const TAddToBufData& ABuf, std::vector<TZOR8SendRealData>& AGroups,
                                int64_t& ACutLength);

// ---------------------------------------------------------------------------------------------
// 0x96 CMD_CHAR_RW_RELATION_ID: acquisition relation identifier (61 bytes)

struct [[gnu::packed]] TRetDaqRelationID {
    uint8_t CmdResult;
    char RelationID[40];
    char DaqFileName[20];
};
static_assert(sizeof(TRetDaqRelationID) == 61);
static_assert(offsetof(TRetDaqRelationID, RelationID) == 1);
static_assert(offsetof(TRetDaqRelationID, DaqFileName) == 41);

// Stored run files on the meter begin with a head of this size; groups follow it.
inline constexpr size_t SD_FILE_HEAD_LEN = 520;

static_assert(std::is_trivially_copyable_v<TZOR8MeterCurrentState> &&
              std::is_trivially_copyable_v<TZOR8SendRealData> &&
              std::is_trivially_copyable_v<TAddToMeterReturnData> &&
              std::is_trivially_copyable_v<TRetDaqRelationID>);
