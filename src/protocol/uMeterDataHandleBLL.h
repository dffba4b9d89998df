#pragma once
// The rules that tie three records of a ZOR-8 meter together: the sensor type table (default unit
// class per type), the sensor templets (type, unit class, limits in that class) and the eight
// channel run configurations (a templet's sensor data, alarm limits derived from the sensor
// limits); the first trigger row follows channel 1.
//
// They belong to a write the user makes: a dialog applies them to its own copy of the record, shows
// what they change as part of the change and sends it, and the meter's answer then brings the
// blocks into the record the session keeps. They never run on that record, which holds every
// block as the meter sent it (uMeterControl.h): a block derived there would be written back to the
// meter by the next dialog as if the meter held it. The block rules are pure functions of blocks;
// the record rules work on the caller's copy and report what they could not do on the debug
// channel. Main thread only.

#include <QObject>
#include <cstdint>
#include <vector>

#include "uBaseUnit.h"
#include "uMeterControl.h"

class TMeterDataHandleBLL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TMeterDataHandleBLL(QObject* AOwner = nullptr);

    // A new sensor type table, on a copy of the record. True when it differed from the copy's and
    // was stored; false when it was equal (nothing changed) or no templet's type is in it (the
    // table is stored anyway).
    bool fModifySensorType(TMeterControl& AMeterControl,
                           const TSensorTypeSumData& ASensorTypeSumData);
    // A new templet table, on a copy: stored, normalised, the channels refreshed from their
    // templets and the first trigger row brought in step with channel 1. Always true.
    bool fModifySensorTempletData(
        TMeterControl& AMeterControl,
        const TZOR8ArraySensorTempletSumData& AZOR8ArraySensorTempletData);
    // New channel run configurations, on a copy: stored, then the first trigger row in step.
    // Always true.
    bool fModifyRunConfigData(TMeterControl& AMeterControl,
                              const TZOR8ArrayChannelRunConfigData& AZOR8ArrayChannelRunConfigData);

    // What the last sensor-type change touched.
    const TMeterControl& MeterControl() const { return FMeterControl; }
    const std::vector<uint8_t>& ChangedTempletIDList() const { return FChangedTempletIDList; }
    const std::vector<uint8_t>& ChangedRunConfigIDList() const { return FChangedRunConfigIDList; }
    bool Channel0IsChenged() const { return FbChannel0IsChenged; }

    // ---- The rules on blocks ----
    // The trigger row takes channel 1's type, unit class and sensor limits.
    static void pCopyChannel1ToTrigger(TTriggerModeData& ARow,
                                       const TZOR8ChannelRunConfigData& AChannel1);
    // The same, only when the row's type or class differs from channel 1's; true when it did.
    static bool pSyncTriggerWithChannel1(TTriggerModeData& ARow,
                                         const TZOR8ChannelRunConfigData& AChannel1);
    // Every channel as its templet makes it: mode 0 or 1 the templet's sensor, mode 2 its
    // relation sensor (the channel's serial number stays), each with default alarm limits; a
    // channel whose templet is not among the valid ones, or of another mode, the default.
    static void pRefreshRunConfigByTemplet(TZOR8ArrayChannelRunConfigData& AChannels,
                                           const TZOR8ArraySensorTempletSumData& ATemplets);

private:
    bool fGetUnitClassBySensorType(uint8_t ASensorTypeID, uint8_t& AUnitClass) const;
    bool fModifySensorTempletDataBySensorType();
    bool fModifyRunConfigDataByTemplet();
    bool fIsChangedTemplet(uint8_t ATempletID) const;

    // The record of the last change, worked on here and copied back into the caller's; kept
    // after the call for what it touched (MeterControl()).
    TMeterControl FMeterControl;
    std::vector<uint8_t> FChangedTempletIDList;
    std::vector<uint8_t> FChangedRunConfigIDList;
    bool FbChannel0IsChenged = false;
};

// The one instance, created by the main window at start-up; nullptr until then.
extern TMeterDataHandleBLL* gMeterDataHandleBLL;
