#pragma once
// Program-wide state: the settings and their file, the run state, the common parameter strings,
// the run data of the meter being set up, the channel display colours and the version.
// The current-language UI text records live in uAppDataDef; the single instances of the layers,
// the meter list, the USB device lists and the USB receive queue belong to the layers that define
// their types.

#include <QString>
#include <array>
#include <cstdint>

#include "uBaseDef.h"
#include "uIniDef.h"

class TIniFile;

// The application's run state.
struct TSystemRunData {
    int32_t LanguageID = 0;  // 1 Chinese, 2 English, 3 French; 0 until the first language switch
    int32_t DebugLevel = 0;
    QString CurrComPort;
    bool IsAutoScroll = false;
    bool IsShowData = false;
    bool PasswordOK = false;  // the meter access password was just accepted
    QString SelectedComPort;
    QString PromptInfo;  // last prompt text of the service layer
    bool IsAutoSave = false;
    int32_t MeterTCPPort = 0;
    bool EnableSystemRun = false;
    int32_t PasswordMode = 0;
    uint8_t DataBaseType = 0;
    uint8_t DBLinkType = 0;
    QString DeskNo, ProtocolType, IPAddress, ImeName, OperatorID, OperatorName, OrgID, OrgName,
        RoleName, RoleID, RoleOrgID, LogonName, SystemTitle, FunctionTitle, ProductTitle,
        UserDictTitle, OrgTitle, RoleTitle, KnowledgeTitle, TestDefTitle;
};

struct TChannelSensorTempletData {
    QString SensorName;
    int32_t ChNo = 0;
    QString SensorModel;
    QString SensorSN;
    uint8_t SensorThermType = 0;
    uint8_t SensorOutRange = 0;
    float SensorMeasuringRange = 0;
    float SensorCoefficient = 0;
};

// Run data of the meter being set up (older four-channel family); the frame layer mirrors
// successful one-byte set commands into it.
struct TRunData {
    int32_t AppFileFormat = 0;
    int32_t MeterLanguageID = 0;
    QString CompanyName, HardVersion, FirmwareVersion, FirmwareSN;
    uint8_t HotFlowUnit = 0;
    uint8_t SensorOutRange = 0;
    uint8_t TemperatureUnit = 0;
    uint8_t SampleRateID = 0;
    uint8_t SampleInterval = 0;
    uint8_t DigiEquallyFilter = 0;
    int32_t ChannelSum = 0;
    int32_t CurrentChannelNo = 0;
    int32_t ThisChannelNo = 0;
    std::array<TChannelSensorTempletData, 21> ChannelData{};
    bool IsCalibration = false;
    uint8_t OldSampleRateID = 0;
};

struct TCommonParam {
    QString State_Disable, State_Enable, State_Yes, State_No;
    QString CommonP_Normal, CommonP_Demo, CommonP_Test;
    QString Func_Menu, Func_Exec;
};

extern TIniDef gIniDef;
extern TSystemRunData gSystemRunData;
extern TCommonParam gCommonParam;
extern TRunData gRunData;
// Communication type handed to the business logic; nothing sets it.
extern uint8_t gCurrentComType;
// Display colours of channels 1..8 at indexes 0..7 (RGB), copied from the settings at start.
extern std::array<TColor, 8> gChannelTextColor;
// Major, minor, release, build; 1.3.1.0 until the about box reads the program's version.
extern std::array<uint16_t, 4> gAppVersion;
// English, Chinese, French.
extern std::array<bool, 3> gLanguageEnabled;

// Settings file: "<program>.ini" beside the program when that folder is writable, else in the
// user's configuration folder. An explicit path overrides it; an empty one restores the default.
QString IniFileName();
void SetIniFileName(const QString& AFileName);

// Reads every key into the record; a missing file or key gives the defaults, a value that is no
// integer gives the integer key's default. Each call reads the file again.
void pReadIniFile(TIniDef& AIniDef);
// The settings file as last read or written, for settings beyond the record. It is read again
// only when the file on disk changed since (another instance or a person wrote it); setting the
// file name forgets it.
const TIniFile& SettingsFile();
// Each writes its keys at once, into the file as it is on disk, and only when a value changed;
// an unchanged file is never rewritten. A failed write is a red debug line (TCommonFunc's
// channel) and False; nothing is raised.
bool pWriteIniDefaultComPort(const TIniDef& AIniDef);       // [System] DefaultComPort
bool pWriteIniLanguageAndAutoSave(const TIniDef& AIniDef);  // [System] LanguageID, IsAutoSave
bool pWriteIniTextColor(const TIniDef& AIniDef);            // [Channel1..8] TextColor

// Windows colour value (blue * 65536 + green * 256 + red) <-> TColor (0xRRGGBB).
TColor IniColorToRGB(uint32_t AWinColor);
uint32_t RGBToIniColor(TColor AColor);
