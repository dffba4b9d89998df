#pragma once
// What one meter tells the program, listed once: the business logic hands each event of a meter
// to that meter's listener (the session the application keeps for it), found by CommID.
//
// A record the meter pushes or reports, which a view shows as it comes, travels as one
// TPushedRecord. To add one: its packed record (core), its type in TPushedRecord below (with a
// fold into the meter's record when the record keeps it), a row of the dispatcher that raises
// FOnPushedRecordEvent with it, and the view that takes it by its type.

#include <QString>
#include <cstdint>
#include <functional>
#include <variant>

#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uMeterControl.h"
#include "uSDFileDef.h"
#include "uSensorLibDef.h"

// The application state a meter acknowledged.
struct TAppStateRecord {
    uint8_t AppState = 0;
};

using TPushedRecord =
    std::variant<TMeterGPSData, TMeterBattaryLevel, TMeterUTCData, TMeterDisplayConfigData,
                 TExtFuncConfigData, TZOR8MeterCurrentState, TAppStateRecord, TAddToMeterReturnData,
                 TSDFileRealDataResult>;

// Where the meter's record keeps a pushed record; false for a record it does not keep (the
// views still see it). A kept record reaches the views only while the meter is listed.
// A position the receiver has not fixed leaves the last one fixed.
inline bool fFoldIntoRecord(TMeterControl& AMeter, const TMeterGPSData& AData) {
    if (AData.IsValid == 1) AMeter.MeterGPSData = AData;
    return true;
}
inline bool fFoldIntoRecord(TMeterControl& AMeter, const TMeterBattaryLevel& AData) {
    AMeter.MeterBattary = AData;
    return true;
}
inline bool fFoldIntoRecord(TMeterControl& AMeter, const TMeterUTCData& AData) {
    AMeter.ZOR8MeterCurrentState.MeterUTCBiasSeconds = AData.BiasSeconds;
    return true;
}
inline bool fFoldIntoRecord(TMeterControl& AMeter, const TMeterDisplayConfigData& AData) {
    AMeter.MeterDisplayConfigData = AData;
    return true;
}
inline bool fFoldIntoRecord(TMeterControl& AMeter, const TExtFuncConfigData& AData) {
    AMeter.ExtFuncConfigData = AData;
    return true;
}
template <class T>
bool fFoldIntoRecord(TMeterControl&, const T&) {
    return false;
}

// The events of one meter. Records are valid only during the call.
class IMeterEvents {
public:
    virtual ~IMeterEvents() = default;

    // A live sample.
    virtual void pSampleArrived(const TZOR8SendRealData& AData) = 0;
    // A recording the meter started (only a start it accepted) and one it ended.
    virtual void pRecordingStarted(const TMeterStartData& AData) = 0;
    virtual void pRecordingEnded(const TMeterStopData& AData) = 0;
    // Blocks the meter's record is reshaped by.
    virtual void pChannelConfigRead(const TZOR8ArrayChannelRunConfigData& AData) = 0;
    virtual void pSensorTempletRead(const TZOR8ArraySensorTempletSumData& AData) = 0;
    virtual void pSensorTypesRead(const TSensorTypeSumData& AData) = 0;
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
// The business logic's event of a pushed record.
using TOnPushedRecordEvent =
    std::function<void(const QString& ACommID, const TPushedRecord& ARecord)>;
