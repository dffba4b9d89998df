#pragma once
// Everything the PC knows of one attached meter (TMeterControl), the meter list keyed by CommID,
// the record of the meter being detected, and the defaults of a meter record.
//
// Records are kept by value: a reader copies one out of the list or reads it in place; only the
// writers of a part change it (see "The meter record" below). Main thread only.

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "uAcqDef.h"
#include "uBaseDef.h"
#include "uConfigDef.h"
#include "uIdentityDef.h"
#include "uSensorLibDef.h"

// ---------------------------------------------------------------------------------------------
// Run states of a meter's link (AppRunState) and marks of AppSubRunState

namespace AppRunStates {
inline constexpr int32_t Opened = 2;         // device opened and greeted with ALIVE
inline constexpr int32_t Linked = 3;         // it answered; the initial reads run
inline constexpr int32_t Ready = 4;          // initial reads finished
inline constexpr int32_t StopRequested = 5;  // the link supervision closes it at the next tick
inline constexpr int32_t Acquiring = 6;      // the meter acquires and delivers live data
}  // namespace AppRunStates

// AppSubRunState: the step code of the last request of the initial read chain, or a mark of the
// calibration actions.
namespace AppSubRunStates {
inline constexpr int32_t None = 0;
inline constexpr int32_t Greeted = 1;                  // ALIVE sent to a USB meter
inline constexpr int32_t ReadCommChannel = 27;         // FACTORY_COMM_CHANNEL_DATA (82)
inline constexpr int32_t ReadExtFuncConfig = 33;       // EXT_FUNC_CONFIG_DATA (A2)
inline constexpr int32_t ReadDisplayConfig = 34;       // METER_DISPLAY_CONFIG_DATA (A5)
inline constexpr int32_t ReadRunState = 35;            // METER_RUN_STATE (2A)
inline constexpr int32_t ReadBattaryLevel = 36;        // CMD_CHAR_GET_BATTARY_LEVEL (52)
inline constexpr int32_t ReadOriginalInfo = 39;        // ZOR_8_METER_ORIGINAL_INFO_DATA (86)
inline constexpr int32_t ReadFactoryData = 40;         // ZOR_8_FACTORY_DATA (87)
inline constexpr int32_t ReadFactoryChannel = 41;      // ZOR_8_FACTORY_CHANNEL_DATA (88)
inline constexpr int32_t ReadSensorLib = 42;           // METER_SENSOR_LIB_DATA (A8)
inline constexpr int32_t ReadUnitClass = 43;           // METER_SENSOR_UNIT_CLASS_DATA (A9)
inline constexpr int32_t ReadSensorType = 44;          // METER_SENSOR_TYPE_DATA (AB)
inline constexpr int32_t ReadSensorTemplet = 45;       // ZOR_8_SENSOR_TEMPLET_DATA (A7)
inline constexpr int32_t ReadRunConfig = 46;           // ZOR_8_RUN_CONFIG_DATA (A6)
inline constexpr int32_t ReadRunParam = 47;            // CMD_CHAR_METER_RUN_PARAM_DATA (AC)
inline constexpr int32_t ReadCommParam = 48;           // CMD_CHAR_METER_COMM_PARAM_DATA (AD)
inline constexpr int32_t ReadCalFormula = 49;          // CMD_CHAR_METER_CAL_FORMULA_DATA (AE)
inline constexpr int32_t ReadCalibrationData = 50;     // mark: saving the calibration data file
inline constexpr int32_t LoadDefaultCalibration = 51;  // mark: loading default calibration data
inline constexpr int32_t ReadDigitChannel = 52;        // CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA (89)
inline constexpr int32_t ReadSensorCalParam = 53;      // ZOR_8_SENSOR_CAL_PARAM_DATA (AA)
}  // namespace AppSubRunStates

// ---------------------------------------------------------------------------------------------
// Parts of the meter record that no protocol block carries

inline constexpr size_t CHANNEL_COLOR_NUM = 8;
// Display colour of each channel, channel 1 first.
using TChanelColorDef = std::array<TColor, CHANNEL_COLOR_NUM>;

// Serial parameters of a PID controller (not sent to the meter).
struct TPIDCommParam {
    QString ComPortName;
    int32_t BaudRate = 0;
    int32_t StopBits = 0;
    int32_t DataBits = 0;
    int32_t Parity = 0;
    int32_t ProtocolID = 0;
    int32_t Address = 0;
    int32_t ControlCode = 0;
    int32_t CheckMode = 0;
    bool IsAutoOpen = false;
};

// Calibration record of the meter (372 bytes).
struct [[gnu::packed]] TMeterCalibrationData {
    char MeterSN[10];
    uint8_t CalibrationType;
    uint8_t ChannelNumber;
    uint8_t Reversed[8];
    uint8_t ChannelData[352];
};
static_assert(sizeof(TMeterCalibrationData) == 372);
static_assert(offsetof(TMeterCalibrationData, CalibrationType) == 10);
static_assert(offsetof(TMeterCalibrationData, ChannelNumber) == 11);
static_assert(offsetof(TMeterCalibrationData, ChannelData) == 20);

// Calibration data of the oldest models, kept as bytes.
inline constexpr size_t OLD_CALIBRATION_DATA_SIZE = 92;
using TOldCalibrationData = std::array<uint8_t, OLD_CALIBRATION_DATA_SIZE>;

// ---------------------------------------------------------------------------------------------
// The meter record, in three parts by who may change them.
//
// The mirror (TMeterMirror): the meter's blocks, each as the meter last sent it (a read reply, a
// push, or an acknowledgement that echoes or confirms what it took). A block enters the mirror
// only from the meter, byte for byte, and only from the answer a request chain accepted for its
// own request: never from a late or surplus acknowledgement, never derived from another block.
// Rules that derive one block from another (the trigger row from channel 1, the channels from
// their templets, the templets from the sensor types) belong to a write the user makes: the dialog
// computes the derived block, shows it as part of the change and sends it, and the meter's answer
// then brings it here. The meter derives nothing by itself when it takes a block (it stores what
// it was sent, and pushes each block it changes on its own), so no derived block is ever read back
// or guessed. Nothing the PC computes for showing (units, calibrated curves, display ranges) is
// kept here: every dialog starts from the mirror and writes it back as if the meter held it, so a
// byte that did not come from the meter would be written to it.
//
// The link's state (TMeterLinkState): how the meter is reached and where its detection and link
// supervision stand. The PC's own values (TMeterPCValues): what the PC keeps beside the meter.
//
// Who changes which part of a listed record is a fact of the types: the meter list hands out
// const records, and a writable part only for a key that its writers alone can make. The mirror
// is written by the meter's session (TMeterSession) from the moment the detection announces the
// meter ready; before that, while the detection reads the meter, by the record store
// (TMeterRecordStore). The link's state is the detection's and the record store's; the PC's
// values the session's. A dialog works on its own copy and hands what the meter accepted to the
// session through the service layer.

class TMeterSession;
class TMeterRecordStore;
class TMeterDetection;
struct TMeterRecordTestPeer;

// The key to a listed meter's mirror.
class TMirrorKey {
    TMirrorKey() = default;
    friend class TMeterSession;
    friend class TMeterRecordStore;
    friend struct TMeterRecordTestPeer;
};
// The key to a listed meter's link state, and to its whole record (an entry the detection opens).
class TLinkKey {
    TLinkKey() = default;
    friend class TMeterRecordStore;
    friend class TMeterDetection;
    friend struct TMeterRecordTestPeer;
};
// The key to a listed meter's PC values.
class TPCValuesKey {
    TPCValuesKey() = default;
    friend class TMeterSession;
    friend struct TMeterRecordTestPeer;
};

struct TMeterLinkState {
    QString CommID;  // serial port name or USB device path
    // The codes of TMeterCommInterfaceType, which the transport layer above defines: 1 serial,
    // 2 USB HID, 3 TCP; 0 before a connection is assigned.
    uint8_t CommType = 0;
    int32_t TCPPort = 0;
    bool IsModBus = false;
    int32_t ModBusNodeID = 0;
    QString CommName;  // port name for serial, "USB-" + decimal vendor id for USB
    uint8_t MeterModel = 0;
    int32_t AppRunState = 0;     // AppRunStates::
    int32_t AppSubRunState = 0;  // AppSubRunStates::
    int32_t DelayCount = 0;      // tick counter of the link supervision: 0 or 1
    int32_t MeterLinkState = 0;
    QString DeviceSNStr;  // emptied when a device is opened
};

struct TMeterMirror {
    TMeterRunParamDefData MeterRunParamDefData{};
    TMeterCommParamData MeterCommParamData{};
    TCalculationFormulaData CalculationFormulaData{};
    TFactoryData MeterFactoryData{};
    TArrayChannelFactoryData ChannelFactoryData{};
    TCommChannelFactoryData CommChannelFactoryData{};
    TArrayChannelRunConfigData ChannelRunConfigData{};
    TArraySensorTempletData ArraySensorTempletData{};
    TExtFuncConfigData ExtFuncConfigData{};
    TMeterDisplayConfigData MeterDisplayConfigData{};
    TMeterCalibrationData MeterCalibrationData{};
    TVEXRunConfigData VEXRunConfigData{};
    TNUXChannelConfigData NUXChannelConfigData{};
    TOldCalibrationData OldCalibrationData{};
    TMeterOriginalInfo MeterOriginalInfo{};  // holds the access password
    TZOR8FactoryData ZOR8FactoryData{};
    TZOR8ArrayChannelFactoryData ZOR8ArrayChannelFactoryData{};
    TMEROArrayDIOChannelFactoryData MEROArrayDInChannelFactoryData{};
    TMEROArrayDIOChannelFactoryData MEROArrayDOutChannelFactoryData{};
    TZOR8ArraySensorTempletSumData ZOR8ArraySensorTempletData{};
    TZOR8ArrayChannelRunConfigData ZOR8ArrayChannelRunConfigData{};
    TSensorCalParamSum SensorCalParamSum{};
    TSensorTypeSumData SensorTypeSumData{};
    TSensorModelLibSumData SensorModelLibSumData{};
    TSensorUnitClassSumData SensorUnitClassSumData{};
    TZOR8MeterCurrentState ZOR8MeterCurrentState{};
    int32_t MeterSoftVersion = 0;  // fGetSoftVersionNumber of the factory data
    TMeterBattaryLevel MeterBattary{};
    TMeterGPSData MeterGPSData{};
    // The blocks the meter last sent shorter than they are, by command: how many bytes it sent
    // (of a table, fewer than its head and counted entries). What the record holds beyond them
    // is zeros, never the meter's bytes, and no write sends it.
    std::map<uint8_t, uint32_t> ShortBlocks;
};

struct TMeterPCValues {
    QString ManageID;
    TPIDCommParam PIDCommParam;
    TChanelColorDef ChannelColor{};
    float BATLevelPercent = 0.0f;
    int32_t BATAlaramFlag = 0;
    int32_t RecordNumber = 0;
    int32_t DownloadFlag = 0;
    uint16_t MinPageNo = 0;
    uint16_t MaxPageNo = 0;
    uint16_t BeginPageNo = 0;
    uint16_t EndPageNo = 0;
    uint16_t PageDataLen = 0;
    uint16_t NumberInPage = 0;
    uint16_t CurrentPageNo = 0;
    QString CurrScenariosID;
    QString CurrRecordID;
    QString RelationID;
    QString RFileName;
};

// An ordinary (aligned) record whose blocks are the packed wire records; a default-constructed
// one is the zero record. A copy (a dialog's, a page's) is anyone's to change.
struct TMeterControl : TMeterLinkState, TMeterMirror, TMeterPCValues {};
using PMeterControl = TMeterControl*;

// ---------------------------------------------------------------------------------------------
// Defaults

// The factory access password put into a default record; a setting, "807162" unless changed.
void SetDefaultMeterPassword(const QString& APassword);
QString DefaultMeterPassword();

// Default of one eight-channel run configuration; ChannelID, IsAutoSampleDataAverage and
// CalParamIndex keep their values.
void InitChannelRunConfigData(TZOR8ChannelRunConfigData& AData);
// Fills the identity, factory, configuration and templet blocks with their defaults (each block
// zeroed first); every other field, the sensor library blocks included, keeps its value.
void LoadMeterControlDefaults(TMeterMirror& AMeterControl);
// CommID and CommName empty, CommType 0, MeterModel 30, then LoadMeterControlDefaults.
void InitMeterControl(TMeterControl& AMeterControl);

// All zero except CommName "Unknown": the detection record after its device was closed.
TMeterControl EmptyMeterControl();
// A zero record through InitMeterControl.
TMeterControl DefaultMeterControl();

// ---------------------------------------------------------------------------------------------
// Derived at use, never written back into the mirror

// The eight channel run configurations as the views and the recording files use them: numbered
// 1 to 8 in order, channel 1 defined, the channels beyond the meter's channel count
// (ZOR8FactoryData.ChannelNumber, once known) undefined, a NaN limit or coefficient shown as 10.
TZOR8ArrayChannelRunConfigData fChannelsInUse(const TMeterMirror& AMeter);

// ---------------------------------------------------------------------------------------------
// The meter list: CommID -> TMeterControl, by value, in CommID order.

class TMeterControlList {
public:
    using TMap = std::map<QString, TMeterControl>;

    bool ContainsKey(const QString& ACommID) const { return FItems.count(ACommID) != 0; }
    // A copy of the record of ACommID; false (and AMeterControl untouched) when there is none.
    bool TryGetValue(const QString& ACommID, TMeterControl& AMeterControl) const;
    // The stored record of ACommID itself, or nullptr: for reading a field without copying the
    // whole record. Valid until the record is removed.
    const TMeterControl* Find(const QString& ACommID) const;
    int Count() const { return static_cast<int>(FItems.size()); }
    QStringList Keys() const;

    TMap::const_iterator begin() const { return FItems.begin(); }
    TMap::const_iterator end() const { return FItems.end(); }

    // ---- Writers (see the record's parts above) ----
    // A part of the record of ACommID to change in place, or nullptr when there is none.
    TMeterMirror* fMirror(const QString& ACommID, TMirrorKey);
    TMeterLinkState* fLinkState(const QString& ACommID, TLinkKey);
    TMeterPCValues* fPCValues(const QString& ACommID, TPCValuesKey);
    // Adds the record, or replaces the one stored under ACommID: an entry the detection opens or
    // starts afresh.
    void AddOrSetValue(const QString& ACommID, const TMeterControl& AMeterControl, TLinkKey);
    bool Remove(const QString& ACommID, TLinkKey);

private:
    TMeterControl* fFind(const QString& ACommID);

    TMap FItems;
};
using PMeterControlList = TMeterControlList*;

// ---------------------------------------------------------------------------------------------
// Program-wide instances

// The meter list; nullptr until the main window creates it at start, freed again at close.
extern TMeterControlList* gMeterControlList;
// The record of the meter being detected; an empty CommID means no device is being detected.
extern TMeterControl gMeterControl;

// Creates gMeterControlList when it does not exist yet; returns it.
TMeterControlList* CreateMeterControlList();
void FreeMeterControlList();
