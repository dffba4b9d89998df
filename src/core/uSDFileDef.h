#pragma once
// Records of the meter's SD card store (commands 0x70 to 0x73): card data and free space, the
// deletion result, the file list, the head of a stored run file and a piece of its data. Each is
// the packed little-endian image of its payload; texts go through uMeterText.h.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "uAcqDef.h"     // TMeterFileName
#include "uConfigDef.h"  // TZOR8ArrayChannelRunConfigData

// 0x70 SD_BASE_DATA, additional byte 0: the card (12 bytes).
struct [[gnu::packed]] TSDBaseData {
    uint32_t TotleBytes;
    uint32_t BytesPerCluster;
    uint32_t TotleClusterNumber;
};
static_assert(sizeof(TSDBaseData) == 12);
static_assert(offsetof(TSDBaseData, BytesPerCluster) == 4);
static_assert(offsetof(TSDBaseData, TotleClusterNumber) == 8);

// 0x70 SD_BASE_DATA, additional byte 1: free space (8 bytes).
struct [[gnu::packed]] TSDGetSpaceResult {
    uint32_t TotleBytes;
    uint32_t FreeBytes;
};
static_assert(sizeof(TSDGetSpaceResult) == 8);
static_assert(offsetof(TSDGetSpaceResult, FreeBytes) == 4);

// Payload of the acknowledgement of a deletion (16 bytes).
struct [[gnu::packed]] TSDDeleteFileResult {
    uint8_t SDFileType;
    TMeterFileName SDFileName;
};
static_assert(sizeof(TSDDeleteFileResult) == 16);
static_assert(offsetof(TSDDeleteFileResult, SDFileName) == 1);

// One file of the list (21 bytes).
struct [[gnu::packed]] TSDFileNameListData {
    uint8_t FileFlag;  // 0 for a listed run file
    TMeterFileName FileName;
    int32_t FileSize;            // head included
    uint8_t DataNumberPerGroup;  // bytes of one sample group
};
static_assert(sizeof(TSDFileNameListData) == 21);
static_assert(offsetof(TSDFileNameListData, FileName) == 1);
static_assert(offsetof(TSDFileNameListData, FileSize) == 16);
static_assert(offsetof(TSDFileNameListData, DataNumberPerGroup) == 20);

inline constexpr size_t SD_FILE_LIST_MAX_NUM = 512;

// 0x71 SD_GET_FILE_LIST: one part of the file list (10760 bytes; a frame carries fewer).
struct [[gnu::packed]] TSDFileNameListSumData {
    uint16_t TotleFiles;
    uint16_t FileNumberThisData;  // entries carried in this part; clamp before indexing
    uint16_t BeginFileIndex;
    uint16_t EndFileIndex;
    std::array<TSDFileNameListData, SD_FILE_LIST_MAX_NUM> FileData;
};
static_assert(sizeof(TSDFileNameListSumData) == 10760);
static_assert(offsetof(TSDFileNameListSumData, FileNumberThisData) == 2);
static_assert(offsetof(TSDFileNameListSumData, BeginFileIndex) == 4);
static_assert(offsetof(TSDFileNameListSumData, EndFileIndex) == 6);
static_assert(offsetof(TSDFileNameListSumData, FileData) == 8);

// The head of a stored run file: its first 520 bytes.
struct [[gnu::packed]] TSDFileHeadData {
    uint8_t FileFlag;
    uint8_t DataLengthPerGroup;
    char OrgName[20];
    char MeterSN[10];
    uint8_t MeterModel;
    uint8_t SampleRateIDChar;
    float SampleRate;
    uint8_t IsSupportAT;
    uint8_t ATTemperatureUnit;
    uint16_t ChNumberSum;
    uint16_t ValidChNumber;
    uint16_t ValidMarkForCh;
    uint8_t Reversed2[2];
    uint16_t DataNumberPerGroup;
    uint8_t SoftVersion[3];
    uint32_t BeginSampleIndex;
    uint32_t EndSampleIndex;
    uint32_t FirstSampleIndex;
    uint8_t Reversed3;
    int32_t StartTime;
    int32_t EndTime;
    uint8_t Reversed4[16];
    uint32_t DataGroupNumber;
    uint32_t RunDataGroupNumber;
    uint8_t FileCreateTypeID;
    uint8_t FileEndTypeID;
    TZOR8ArrayChannelRunConfigData ChData;
    uint8_t GPSDataIsValid;
    float LongitudeValue;
    float LatitudeValue;
    uint8_t Reversed6[11];
};
static_assert(sizeof(TSDFileHeadData) == 520);
static_assert(offsetof(TSDFileHeadData, OrgName) == 2);
static_assert(offsetof(TSDFileHeadData, MeterSN) == 22);
static_assert(offsetof(TSDFileHeadData, MeterModel) == 32);
static_assert(offsetof(TSDFileHeadData, SampleRate) == 34);
static_assert(offsetof(TSDFileHeadData, IsSupportAT) == 38);
static_assert(offsetof(TSDFileHeadData, ChNumberSum) == 40);
static_assert(offsetof(TSDFileHeadData, ValidChNumber) == 42);
static_assert(offsetof(TSDFileHeadData, ValidMarkForCh) == 44);
static_assert(offsetof(TSDFileHeadData, DataNumberPerGroup) == 48);
static_assert(offsetof(TSDFileHeadData, SoftVersion) == 50);
static_assert(offsetof(TSDFileHeadData, BeginSampleIndex) == 53);
static_assert(offsetof(TSDFileHeadData, EndSampleIndex) == 57);
static_assert(offsetof(TSDFileHeadData, FirstSampleIndex) == 61);
static_assert(offsetof(TSDFileHeadData, StartTime) == 66);
static_assert(offsetof(TSDFileHeadData, EndTime) == 70);
static_assert(offsetof(TSDFileHeadData, DataGroupNumber) == 90);
static_assert(offsetof(TSDFileHeadData, RunDataGroupNumber) == 94);
static_assert(offsetof(TSDFileHeadData, FileCreateTypeID) == 98);
static_assert(offsetof(TSDFileHeadData, FileEndTypeID) == 99);
static_assert(offsetof(TSDFileHeadData, ChData) == 100);
static_assert(offsetof(TSDFileHeadData, GPSDataIsValid) == 500);
static_assert(offsetof(TSDFileHeadData, LongitudeValue) == 501);
static_assert(offsetof(TSDFileHeadData, LatitudeValue) == 505);
static_assert(offsetof(TSDFileHeadData, Reversed6) == 509);
static_assert(SD_FILE_HEAD_LEN == sizeof(TSDFileHeadData));

// 0x72 SD_GET_FILE_HEAD: the head of a named file (535 bytes).
struct [[gnu::packed]] TSDFileHeadDataResult {
    TMeterFileName FileName;
    TSDFileHeadData FileHead;
};
static_assert(sizeof(TSDFileHeadDataResult) == 535);
static_assert(offsetof(TSDFileHeadDataResult, FileHead) == 15);

inline constexpr size_t SD_FILE_READ_DATA_LEN = 1024;

// 0x73 SD_GET_FILE_DATA: bytes of a named file from BeginPointer on (1047 bytes).
struct [[gnu::packed]] TSDFileRealDataResult {
    TMeterFileName FileName;
    int32_t BeginPointer;
    uint32_t ReadBytes;  // bytes delivered; clamp to ReadData before use
    uint8_t ReadData[SD_FILE_READ_DATA_LEN];
};
static_assert(sizeof(TSDFileRealDataResult) == 1047);
static_assert(offsetof(TSDFileRealDataResult, BeginPointer) == 15);
static_assert(offsetof(TSDFileRealDataResult, ReadBytes) == 19);
static_assert(offsetof(TSDFileRealDataResult, ReadData) == 23);

static_assert(std::is_trivially_copyable_v<TSDFileNameListSumData> &&
              std::is_trivially_copyable_v<TSDFileHeadDataResult> &&
              std::is_trivially_copyable_v<TSDFileRealDataResult>);
