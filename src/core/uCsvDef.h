#pragma once
// A run-data file in memory: its head (TZOR8CSVFileHead) and its sample rows (TZOR8csvRunData),
// kept by sample index in the file's one sample store, which every view reads.

#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "uCommonSensorFunc.h"
#include "uConfigDef.h"
#include "uSampleStore.h"

// ---------------------------------------------------------------------------------------------
// File states (TZOR8CSVFileHead.FileState); the data-map image of a file has the same number.

inline constexpr int32_t FileState_REAL_DATA = 0;  // being recorded (live or appended)
inline constexpr int32_t FileState_NO_SAVE = 1;    // recording ended, not saved
inline constexpr int32_t FileState_SAVED = 2;      // written to its CSV file
inline constexpr int32_t FileState_UPLOAD = 3;     // read from the meter, not saved
inline constexpr int32_t FileState_CSV_File = 4;   // opened from a CSV file

inline constexpr size_t ZOR8_CSV_TEXT_LEN = 21;  // bytes of every text field of the head

// ---------------------------------------------------------------------------------------------
// Time of a row: milliseconds since 1970-01-01 00:00:00 of the local wall clock (the fields the
// file shows), so that a row needs no QDateTime and formatting needs no time-zone rules.

// The date and time-of-day fields of ADateTime, whatever its time spec; 0 for an invalid one.
int64_t DateTimeToCsvTime(const QDateTime& ADateTime);
// Local standard time (fixed offset -gTimeZoneBias, like UnixTimeToDateTime) with those fields.
QDateTime CsvTimeToDateTime(int64_t ACsvTime);
// A meter time stamp (Unix seconds) as local standard time, without building a QDateTime.
int64_t UnixTimeToCsvTime(int32_t AUnixTime);
// "YYYY-MM-DD HH:NN:SS" into ABuf (at least 32 bytes); returns the length (19 for years
// 0..9999). Milliseconds are not shown.
int FormatCsvTime(int64_t ACsvTime, char* ABuf);
QString CsvTimeToStr(int64_t ACsvTime);
// Parses exactly "YYYY-MM-DD HH:NN:SS" (or "/" for "-") with a valid date and time; false
// otherwise (the reader then tries the general date parser).
bool ParseCsvTime(const char* AText, size_t ALen, int64_t& ACsvTime);

// ---------------------------------------------------------------------------------------------
// The rows of one file: its sample store (uSampleStore.h), which keeps them by sample index.

using TZOR8csvRunDataMap = TSampleStore;

// ---------------------------------------------------------------------------------------------
// The head.

class TRecordingJournal;  // uRecordingJournal.h

// Header labels, filled in the current language just before a file is written.
struct TZOR8FileTitleName {
    char LabelMeterModelName[ZOR8_CSV_TEXT_LEN];
    char LabelMeterOrgName[ZOR8_CSV_TEXT_LEN];
    char LabelFirmwareVersion[ZOR8_CSV_TEXT_LEN];
    char LabelChannel[ZOR8_CSV_TEXT_LEN];
    char LabelChannelIsValid[ZOR8_CSV_TEXT_LEN];
    char LabelSensorModel[ZOR8_CSV_TEXT_LEN];
    char LabelSenserSN[ZOR8_CSV_TEXT_LEN];
    char LabelSensorCoefficient[ZOR8_CSV_TEXT_LEN];
    char LabelSensorType[ZOR8_CSV_TEXT_LEN];
    char LabelSensorUnit[ZOR8_CSV_TEXT_LEN];
    char LabelSampleRate[ZOR8_CSV_TEXT_LEN];
    char LabelHighLimit[ZOR8_CSV_TEXT_LEN];
    char LabelLowLimit[ZOR8_CSV_TEXT_LEN];
    char LabelAlarmHighLimit[ZOR8_CSV_TEXT_LEN];
    char LabelAlarmLowLimit[ZOR8_CSV_TEXT_LEN];
    char LabelIsAlarm[ZOR8_CSV_TEXT_LEN];
    char LabelBeginSampleIndex[ZOR8_CSV_TEXT_LEN];
    char LabelEndSampleIndex[ZOR8_CSV_TEXT_LEN];
    char LabelSampleIndex[ZOR8_CSV_TEXT_LEN];
    char LabelFileCreateMode[ZOR8_CSV_TEXT_LEN];
    char LabelFileEndMode[ZOR8_CSV_TEXT_LEN];
    char LabelGPSDataIsValid[ZOR8_CSV_TEXT_LEN];
    char LabelLongitude[ZOR8_CSV_TEXT_LEN];
    char LabelLatitude[ZOR8_CSV_TEXT_LEN];
    char LabelBeginTime[ZOR8_CSV_TEXT_LEN];
    char LabelEndTime[ZOR8_CSV_TEXT_LEN];
    char LabelRecordLength[ZOR8_CSV_TEXT_LEN];
    char LabelTime[ZOR8_CSV_TEXT_LEN];
    char LabelAT[ZOR8_CSV_TEXT_LEN];
    char LabelChannelNumber[ZOR8_CSV_TEXT_LEN];
    char LabelIsSupportAT[ZOR8_CSV_TEXT_LEN];
    char LabelMeterSN[ZOR8_CSV_TEXT_LEN];
};

// One data file. The char[21] texts are meter texts (uMeterText.h): longer texts are cut to 21
// bytes, as the file name is. Copies of a head share its rows (csvData), as the views that keep a
// copy of the file they show expect; a head without rows has a null csvData.
struct TZOR8CSVFileHead {
    char CSVFileName[ZOR8_CSV_TEXT_LEN]{};  // without folder and extension
    int32_t FileState = FileState_REAL_DATA;
    char MeterModelName[ZOR8_CSV_TEXT_LEN]{};
    char MeterIDName[ZOR8_CSV_TEXT_LEN]{};  // the meter's organisation name
    char FirmwareVersion[ZOR8_CSV_TEXT_LEN]{};
    char MeterSN[ZOR8_CSV_TEXT_LEN]{};
    char SampleRateName[ZOR8_CSV_TEXT_LEN]{};
    uint8_t SampleRateChar = 0;
    uint8_t MeterModel = 0;  // not written to the file
    int32_t ChannelNumber = 0;
    uint8_t IsSupportAT = 0;
    uint8_t TemperatureUnitClass = 0;  // of ATValue: 2 degrees C, 3 degrees F
    // Channel configurations at the start of the recording, in the meter's source units.
    TZOR8ArrayChannelRunConfigData ChannelDef{};
    // Per channel: flags, limits and unit classes in the display unit (DestUnitClass).
    TZOR8ArrayChannelLimitData ChannelLimitData{};
    uint8_t IsHighSpeedData = 0;  // not written to the file
    QDateTime BeginTime;          // local time
    QDateTime EndTime;
    int32_t RecordLength = 0;         // the row count once written
    uint32_t CurrentSampleIndex = 0;  // not written to the file
    uint32_t FirstSampleIndex = 0;
    uint32_t BeginSampleIndex = 0;
    uint32_t EndSampleIndex = 0;
    uint8_t FileCreateTypeID = 0;
    uint8_t FileEndTypeID = 0;
    uint8_t GPSDataIsValid = 0;
    float LongitudeValue = 0.0f;
    float LatitudeValue = 0.0f;
    uint8_t DataLengthPerGroup = 0;
    uint32_t BuffGroupNumber = 0;
    uint32_t BufBeginSampleIndex = 0;
    uint32_t BufEndSampleIndex = 0;
    uint32_t FileGroupNumber = 0;
    uint32_t FileBeginSampleIndex = 0;
    uint32_t FileEndSampleIndex = 0;
    TZOR8FileTitleName TitleData{};
    std::shared_ptr<TZOR8csvRunDataMap> csvData;
    // Where the rows reach the disk until the CSV is saved (a recording's, or one recovered from
    // a crash); shared by the copies like the rows. nullptr for files that need none.
    std::shared_ptr<TRecordingJournal> Journal;

    // Creates the row map when there is none; returns it.
    TZOR8csvRunDataMap& Rows();
};

// Text of a head field (decoded up to the first NUL) and the setter that cuts at 21 bytes.
QString CsvHeadText(const char (&AText)[ZOR8_CSV_TEXT_LEN]);
void SetCsvHeadText(char (&ADest)[ZOR8_CSV_TEXT_LEN], const QString& AText);
