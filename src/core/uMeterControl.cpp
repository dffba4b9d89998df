/*
 * Holds the meter registry and default meter settings. gMeterControlList is a global map from comm
 * ID to TMeterControl, created on first request; gMeterControl is a single global instance. Each
 * Load*Defaults helper defined here zeroes its block and then sets the fields whose default is not
 * zero, and InitMeterControl adds the connection fields on top. Mutable pointers into the list
 * come only from accessors that take a key-type argument, while Find and TryGetValue give
 * read-only access. fChannelsInUse returns a display copy of a meter's channel settings.
 */
#include "uMeterControl.h"

#include <cmath>
#include <cstring>

TMeterControlList* gMeterControlList = nullptr;
TMeterControl gMeterControl;

namespace {
// Built into the meters at the factory; kept as a setting so that it is not fixed in the program.
const QString kFactoryMeterPassword = QStringLiteral("807162");
// Starts at the factory value and can be replaced by SetDefaultMeterPassword.
// LoadMeterControlDefaults reads it at call time, so a change affects only defaults loaded
// afterwards.
QString gDefaultMeterPassword = kFactoryMeterPassword;

// Zeroes every byte, padding included. The static_assert prevents its use on types with
// non-trivial members such as QString.
template <class T>
void ZeroBlock(T& ABlock) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(&ABlock), 0, sizeof(T));
}

// Templet IDs are numbered from 1 across the whole array, while the valid count is set to one.
void LoadZOR8SensorTempletDefaults(TZOR8ArraySensorTempletSumData& AData) {
    ZeroBlock(AData);
    AData.ValidTempletNum = 1;
    for (size_t j = 0; j < AData.TempletData.size(); ++j) {
        AData.TempletData[j].SensorTempletID = static_cast<uint8_t>(j + 1);
        AData.TempletData[j].Coefficient = 1.0f;
    }
}

// Each channel is zeroed, then given InitChannelRunConfigData's values and an ID numbered from 1.
void LoadZOR8ChannelRunConfigDefaults(TZOR8ArrayChannelRunConfigData& AData) {
    ZeroBlock(AData);
    for (size_t i = 0; i < AData.size(); ++i) {
        InitChannelRunConfigData(AData[i]);
        AData[i].ChannelID = static_cast<uint8_t>(i + 1);
    }
}

void LoadExtFuncConfigDefaults(TExtFuncConfigData& AData) {
    ZeroBlock(AData);
    TManualStopMode& stop = AData.ManualStopMode;
    stop.MeasureTypeID = 2;
    stop.DefIsValid = 1;
    stop.StopIsValid = 1;
    stop.StopInDelayIsValid = 1;
    stop.DelaySeconds = 30.0f;
    stop.StopInTimeIsValid = 1;
    AData.TriggerDataNumber = 1;
    // Every trigger row is filled with the same values but left with DefIsValid 0, so no trigger
    // is active by default.
    for (TTriggerModeData& row : AData.TriggerModeData) {
        row.ExeFunctionID = triggerexe::OverLimit;
        row.DefIsValid = 0;
        row.ChannelID = 1;
        row.TriggerModeID = triggerwatch::Channel1Or2;
        row.TriggerTypeID = triggerlimit::Low;
        row.TriggerStopMode = TRIGGER_STOP_AFTER_DELAY;
        row.DelaySeconds = 100.0f;
        row.SensorUpperLimit = 1000.0f;
        row.SensorLowerLimit = -1000.0f;
        row.TimerStopMode = TIMER_STOP_AT_TIME;
    }
}

void LoadMeterDisplayConfigDefaults(TMeterDisplayConfigData& AData) {
    ZeroBlock(AData);
    AData.MeterLanguageID = meterlanguage::English;
    AData.DisplayPageNum_Reversed = displaypage::Two;
    AData.BlackLight = 5;
}

void LoadMeterCalibrationDefaults(TMeterCalibrationData& AData) {
    ZeroBlock(AData);
    AData.ChannelNumber = 1;
}
}  // namespace

void SetDefaultMeterPassword(const QString& APassword) {
    gDefaultMeterPassword = APassword;
}

QString DefaultMeterPassword() {
    return gDefaultMeterPassword;
}

// Sets each field explicitly. The two strings are emptied by writing only their first byte, so the
// bytes after it keep whatever they held before.
void InitChannelRunConfigData(TZOR8ChannelRunConfigData& AData) {
    AData.DefIsValid = 1;
    AData.IsEnableAlarm = 0;
    AData.AlarmUpperLimit = 0.0f;
    AData.AlarmLowerLimit = 0.0f;
    AData.RangeCode = CHANNEL_RANGE_CODE_DEFAULT;
    AData.SensorTypeID = 0;
    AData.SensorTempletNo = 0;
    AData.RelationType = 0;
    AData.ChannelWorkMode = 0;
    AData.SensorUpperLimit = 0.0f;
    AData.SensorLowerLimit = 0.0f;
    AData.SensorCoefficient = SENSOR_COEFFICIENT_DEFAULT;
    AData.SettingUnitClass = 0;
    AData.SensorSN[0] = 0;
    AData.SensorModelID = 0;
    AData.SensorModuleName[0] = 0;
}

// Fills each block of the mirror from its own defaults; OldCalibrationData is simply zero-filled.
void LoadMeterControlDefaults(TMeterMirror& AMeterControl) {
    TMeterMirror& m = AMeterControl;
    LoadFactoryDataDefaults(m.MeterFactoryData);
    LoadZOR8FactoryDataDefaults(m.ZOR8FactoryData);
    LoadCommChannelFactoryDataDefaults(m.CommChannelFactoryData);
    LoadChannelFactoryDataDefaults(m.ChannelFactoryData);
    LoadChannelRunConfigDataDefaults(m.ChannelRunConfigData);
    LoadZOR8ChannelFactoryDataDefaults(m.ZOR8ArrayChannelFactoryData);
    LoadZOR8ChannelRunConfigDefaults(m.ZOR8ArrayChannelRunConfigData);
    LoadSensorTempletDataDefaults(m.ArraySensorTempletData);
    LoadZOR8SensorTempletDefaults(m.ZOR8ArraySensorTempletData);
    LoadExtFuncConfigDefaults(m.ExtFuncConfigData);
    LoadMeterDisplayConfigDefaults(m.MeterDisplayConfigData);
    LoadMeterOriginalInfoDefaults(m.MeterOriginalInfo, gDefaultMeterPassword);
    LoadMeterCalibrationDefaults(m.MeterCalibrationData);
    LoadVEXRunConfigDataDefaults(m.VEXRunConfigData);
    LoadNUXChannelConfigDataDefaults(m.NUXChannelConfigData);
    m.OldCalibrationData.fill(0);
    LoadMERODIOChannelFactoryDataDefaults(m.MEROArrayDInChannelFactoryData);
    LoadMERODIOChannelFactoryDataDefaults(m.MEROArrayDOutChannelFactoryData);
}

// Clears the connection fields and sets the model before loading the mirror's defaults.
void InitMeterControl(TMeterControl& AMeterControl) {
    AMeterControl.CommID.clear();
    AMeterControl.CommType = 0;
    AMeterControl.MeterModel = METER_MODEL_ZOR8;
    AMeterControl.CommName.clear();
    LoadMeterControlDefaults(AMeterControl);
}

// Skips InitMeterControl, so its blocks are whatever TMeterControl's default construction gives;
// only the name is set.
TMeterControl EmptyMeterControl() {
    TMeterControl m;
    m.CommName = QStringLiteral("Unknown");
    return m;
}

TMeterControl DefaultMeterControl() {
    TMeterControl m;
    InitMeterControl(m);
    return m;
}

// Copies the entry into AMeterControl; it returns false and leaves AMeterControl unchanged when
// the ID is absent.
bool TMeterControlList::TryGetValue(const QString& ACommID, TMeterControl& AMeterControl) const {
    auto it = FItems.find(ACommID);
    if (it == FItems.end()) return false;
    AMeterControl = it->second;
    return true;
}

TMeterControl* TMeterControlList::fFind(const QString& ACommID) {
    auto it = FItems.find(ACommID);
    return it == FItems.end() ? nullptr : &it->second;
}

// This accessor and the next two return the same entry through different base types.
TMeterMirror* TMeterControlList::fMirror(const QString& ACommID, TMirrorKey) {
    return fFind(ACommID);
}

TMeterLinkState* TMeterControlList::fLinkState(const QString& ACommID, TLinkKey) {
    return fFind(ACommID);
}

TMeterPCValues* TMeterControlList::fPCValues(const QString& ACommID, TPCValuesKey) {
    return fFind(ACommID);
}

const TMeterControl* TMeterControlList::Find(const QString& ACommID) const {
    auto it = FItems.find(ACommID);
    return it == FItems.end() ? nullptr : &it->second;
}

void TMeterControlList::AddOrSetValue(const QString& ACommID, const TMeterControl& AMeterControl,
                                      TRecordKey) {
    // Replaces the whole entry when the ID is already present.
    FItems.insert_or_assign(ACommID, AMeterControl);
}

// Returns whether an entry was there to erase.
bool TMeterControlList::Remove(const QString& ACommID, TLinkKey) {
    return FItems.erase(ACommID) != 0;
}

QStringList TMeterControlList::Keys() const {
    QStringList keys;
    keys.reserve(Count());
    for (const auto& item : FItems) keys.append(item.first);
    return keys;
}

// Creates the list only once; later calls return the same object until FreeMeterControlList.
TMeterControlList* CreateMeterControlList() {
    if (!gMeterControlList) gMeterControlList = new TMeterControlList;
    return gMeterControlList;
}

// After this, a later CreateMeterControlList starts an empty list, and pointers obtained from the
// old one must not be used.
void FreeMeterControlList() {
    delete gMeterControlList;
    gMeterControlList = nullptr;
}

// Returns a copy in which channel IDs are renumbered from 1, channel 1 is always enabled, and
// channels at or past the factory ChannelNumber are disabled. For example, a count of 4 disables
// channels 5 to 8, and a count of 0 leaves the other channels' flags as they were. NaN limits and
// coefficients are shown as 10.
TZOR8ArrayChannelRunConfigData fChannelsInUse(const TMeterMirror& AMeter) {
    constexpr float kShownForNaN = 10.0f;
    const auto shown = [](float AValue) { return std::isnan(AValue) ? kShownForNaN : AValue; };
    TZOR8ArrayChannelRunConfigData out = AMeter.ZOR8ArrayChannelRunConfigData;
    const size_t count = AMeter.ZOR8FactoryData.ChannelNumber;
    for (size_t i = 0; i < out.size(); ++i) {
        TZOR8ChannelRunConfigData& ch = out[i];
        ch.ChannelID = static_cast<uint8_t>(i + 1);
        if (i == 0)
            ch.DefIsValid = 1;
        else if (count > 0 && i >= count)
            ch.DefIsValid = 0;
        ch.AlarmUpperLimit = shown(ch.AlarmUpperLimit);
        ch.AlarmLowerLimit = shown(ch.AlarmLowerLimit);
        ch.SensorUpperLimit = shown(ch.SensorUpperLimit);
        ch.SensorLowerLimit = shown(ch.SensorLowerLimit);
        ch.SensorCoefficient = shown(ch.SensorCoefficient);
    }
    return out;
}
