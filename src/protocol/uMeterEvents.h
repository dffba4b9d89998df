#pragma once
// What one meter tells the program, listed once: the dispatcher hands each event of a meter to
// that meter's listener (its session), found by CommID (IMeterSessions).
//
// Every record the meter reports, pushes or acknowledges travels as one TPushedRecord, and what
// the meter's record keeps of it is its fold below: the one definition of how a block is stored,
// used by the session that keeps a listed meter's record and by the record store while the
// detection reads a meter that has no session yet. To add a record: its packed record (core), its
// type in TPushedRecord with its fold here (and its field in TMeterMirror when the record keeps
// it), the dispatcher's row that hands it over, and the view that shows it: the session's
// recordPushed reaches every view through its page's view list (the README's recipe names each
// file).

#include <QString>
#include <cstdint>
#include <cstring>
#include <functional>
#include <variant>

#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uIdentityDef.h"
#include "uMeterControl.h"
#include "uSDFileDef.h"
#include "uSensorLibDef.h"

// The application state a meter acknowledged.
struct TAppStateRecord {
    uint8_t AppState = 0;
};
// The meter's state as its read chain reads it (a push of it is a TZOR8MeterCurrentState, which
// a page shows as it comes).
struct TMeterStateRead {
    TZOR8MeterCurrentState State;
};
// The organisation name the meter acknowledged, as the record keeps it.
struct TMeterNameRecord {
    char OrgName[sizeof(TZOR8MeterCurrentState::OrgName)];
};
// The run mode the meter reported with ALIVE.
struct TMeterRunModeRecord {
    uint8_t RunMode = 0;
};
// How many bytes of a block the meter sent (Sent), and how many make it whole (Whole: a fixed
// record's size, a table's head and counted entries).
struct TBlockLength {
    uint8_t Cmd = 0;
    uint32_t Sent = 0;
    uint32_t Whole = 0;
};
// A sample of the one-off acquisition of the older meters.
struct TOnceSample {
    TZOR8SendRealData Data;
};

using TPushedRecord =
    std::variant<TMeterGPSData, TMeterBattaryLevel, TMeterUTCData, TMeterDisplayConfigData,
                 TExtFuncConfigData, TZOR8MeterCurrentState, TAppStateRecord, TAddToMeterReturnData,
                 TSDFileRealDataResult, TMeterStateRead, TMeterNameRecord, TMeterOriginalInfo,
                 TZOR8FactoryData, TZOR8ArrayChannelFactoryData, TMERODIOChannelFactoryData,
                 TCommChannelFactoryData, TSensorModelLibSumData, TSensorCalParamSum,
                 TSensorUnitClassSumData, TMeterRunParamDefData, TMeterCommParamData,
                 TCalculationFormulaData, TSDBaseData, TSDGetSpaceResult, TSDFileNameListSumData,
                 TSDFileHeadDataResult, TRetDaqRelationID, TOnceSample, TMeterRunModeRecord,
                 TBlockLength>;

// ---- Where the meter's record keeps a block ----
// True for a record the meter's record keeps; false for one it does not keep (it is told all
// the same).

template <class T>
bool fFoldIntoRecord(TMeterMirror&, const T&) {
    return false;
}

#define ZOR8_FOLD_INTO(TYPE, FIELD)                                        \
    inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TYPE& AData) { \
        AMeter.FIELD = AData;                                              \
        return true;                                                       \
    }
ZOR8_FOLD_INTO(TMeterGPSData, MeterGPSData)
ZOR8_FOLD_INTO(TMeterBattaryLevel, MeterBattary)
ZOR8_FOLD_INTO(TMeterDisplayConfigData, MeterDisplayConfigData)
ZOR8_FOLD_INTO(TExtFuncConfigData, ExtFuncConfigData)
ZOR8_FOLD_INTO(TZOR8MeterCurrentState, ZOR8MeterCurrentState)
ZOR8_FOLD_INTO(TZOR8ArrayChannelFactoryData, ZOR8ArrayChannelFactoryData)
ZOR8_FOLD_INTO(TCommChannelFactoryData, CommChannelFactoryData)
ZOR8_FOLD_INTO(TZOR8ArrayChannelRunConfigData, ZOR8ArrayChannelRunConfigData)
ZOR8_FOLD_INTO(TZOR8ArraySensorTempletSumData, ZOR8ArraySensorTempletData)
ZOR8_FOLD_INTO(TSensorModelLibSumData, SensorModelLibSumData)
ZOR8_FOLD_INTO(TSensorCalParamSum, SensorCalParamSum)
ZOR8_FOLD_INTO(TSensorUnitClassSumData, SensorUnitClassSumData)
ZOR8_FOLD_INTO(TSensorTypeSumData, SensorTypeSumData)
ZOR8_FOLD_INTO(TMeterRunParamDefData, MeterRunParamDefData)
ZOR8_FOLD_INTO(TMeterCommParamData, MeterCommParamData)
ZOR8_FOLD_INTO(TCalculationFormulaData, CalculationFormulaData)
#undef ZOR8_FOLD_INTO

// Only the bias: the rest of the record is the PC's when the meter's is set.
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TMeterUTCData& AData) {
    AMeter.ZOR8MeterCurrentState.MeterUTCBiasSeconds = AData.BiasSeconds;
    return true;
}
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TMeterStateRead& AData) {
    AMeter.ZOR8MeterCurrentState = AData.State;
    return true;
}
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TMeterRunModeRecord& AData) {
    AMeter.ZOR8MeterCurrentState.MeterRunMode = AData.RunMode;
    return true;
}
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TMeterNameRecord& AData) {
    std::memcpy(AMeter.ZOR8MeterCurrentState.OrgName, AData.OrgName, sizeof AData.OrgName);
    return true;
}
// Also the version number of the three digits (MeterSoftVersion).
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TZOR8FactoryData& AData) {
    AMeter.ZOR8FactoryData = AData;
    AMeter.MeterSoftVersion = fGetSoftVersionNumber(AData);
    return true;
}
// Also the board versions, firmware file format and serial number of the legacy factory block,
// so that both agree.
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TMeterOriginalInfo& AData) {
    AMeter.MeterOriginalInfo = AData;
    AMeter.MeterFactoryData.BoardVersion1 = AData.BoardVersion1;
    AMeter.MeterFactoryData.BoardVersion2 = AData.BoardVersion2;
    AMeter.MeterFactoryData.BoardVersion3 = AData.BoardVersion3;
    AMeter.MeterFactoryData.AppFileFormat = AData.AppFileFormat;
    static_assert(sizeof(AMeter.MeterFactoryData.MeterSN) == sizeof(AData.MeterSN));
    std::memcpy(AMeter.MeterFactoryData.MeterSN, AData.MeterSN, sizeof(AData.MeterSN));
    return true;
}
// A block sent short is marked, one sent whole no longer.
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TBlockLength& AData) {
    if (AData.Sent < AData.Whole)
        AMeter.ShortBlocks[AData.Cmd] = AData.Sent;
    else
        AMeter.ShortBlocks.erase(AData.Cmd);
    return true;
}
// Only the input and output channel records, not their counts.
inline bool fFoldIntoRecord(TMeterMirror& AMeter, const TMERODIOChannelFactoryData& AData) {
    AMeter.MEROArrayDInChannelFactoryData = AData.DInData;
    AMeter.MEROArrayDOutChannelFactoryData = AData.DOutData;
    return true;
}

// ---- The listener ----

// The events of one meter. Records are valid only during the call.
class IMeterEvents {
public:
    virtual ~IMeterEvents() = default;

    // A live sample.
    virtual void pSampleArrived(const TZOR8SendRealData& AData) = 0;
    // A recording the meter started (only a start it accepted) and one it ended.
    virtual void pRecordingStarted(const TMeterStartData& AData) = 0;
    virtual void pRecordingEnded(const TMeterStopData& AData) = 0;
    // Blocks that reshape the meter's record as a whole (the consistency handler's).
    virtual void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) = 0;
    virtual void pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) = 0;
    virtual void pSensorTypesRead(const TSensorTypeSumData& AData) = 0;
    // Every other record.
    virtual void pRecordPushed(const TPushedRecord& ARecord) = 0;
};

// The sessions of the meters the detection found: a meter gets one when the detection
// announces it ready (the end of its initial reads) and keeps it until it leaves the meter list.
// Until then its events reach no one: the detection owns its record while it reads it.
class IMeterSessions {
public:
    virtual ~IMeterSessions() = default;
    // The listener of ACommID's events; nullptr while it has none (its events are dropped).
    virtual IMeterEvents* fMeterEvents(const QString& ACommID) = 0;
    // The detection announced the meter ready: it gets a session, or keeps the one it has.
    virtual void pMeterListed(const QString& ACommID) = 0;
    // The meter left the meter list: its session closes.
    virtual void pMeterLeft(const QString& ACommID) = 0;
};
