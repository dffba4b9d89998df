#pragma once
// Keeps three dependent records of a ZOR-8 meter consistent when the meter sends a new version of
// one of them: the sensor type table (default unit class per type), the sensor templets (type,
// unit class, limits in that class) and the eight channel run configurations (a templet's sensor
// data, alarm limits derived from the sensor limits). The first trigger row follows channel 1.
// Main thread only; called by the meter's session, which alone stores the meter's record.

#include <QObject>
#include <cstdint>
#include <vector>

#include "uBaseUnit.h"
#include "uMeterControl.h"

class TMeterDataHandleBLL : public TBaseUnit {
    Q_OBJECT
public:
    explicit TMeterDataHandleBLL(QObject* AOwner = nullptr);

    // A new sensor type table. True when it differed from the meter's and was stored; false when
    // it was equal (nothing changed) or no templet's type is in it (the table is stored anyway).
    bool fModifySensorType(TMeterControl& AMeterControl,
                           const TSensorTypeSumData& ASensorTypeSumData);
    // A new templet table: stored, normalised, the channels refreshed from their templets and
    // the first trigger row brought in step with channel 1. Always true.
    bool fModifySensorTempletData(
        TMeterControl& AMeterControl,
        const TZOR8ArraySensorTempletSumData& AZOR8ArraySensorTempletData);
    // New channel run configurations: stored, then the first trigger row in step. Always true.
    bool fModifyRunConfigData(TMeterControl& AMeterControl,
                              const TZOR8ArrayChannelRunConfigData& AZOR8ArrayChannelRunConfigData);

    // What the last sensor-type change touched.
    const TMeterControl& MeterControl() const { return FMeterControl; }
    const std::vector<uint8_t>& ChangedTempletIDList() const { return FChangedTempletIDList; }
    const std::vector<uint8_t>& ChangedRunConfigIDList() const { return FChangedRunConfigIDList; }
    bool Channel0IsChenged() const { return FbChannel0IsChenged; }

private:
    bool fGetUnitClassBySensorType(uint8_t ASensorTypeID, uint8_t& AUnitClass) const;
    bool fModifySensorTempletDataBySensorType();
    bool fModifyRunConfigDataByTemplet();
    bool fIsChangedTemplet(uint8_t ATempletID) const;
    void pCopyChannel1ToTrigger(TMeterControl& AMeterControl) const;
    void pRefreshRunConfigByTemplet(TMeterControl& AMeterControl) const;
    void pSyncTriggerWithChannel1(TMeterControl& AMeterControl) const;

    // The record of the last change, worked on here and copied back into the caller's; kept
    // after the call for what it touched (MeterControl()).
    TMeterControl FMeterControl;
    std::vector<uint8_t> FChangedTempletIDList;
    std::vector<uint8_t> FChangedRunConfigIDList;
    bool FbChannel0IsChenged = false;
};

// The one instance, created by the main window at start-up; nullptr until then.
extern TMeterDataHandleBLL* gMeterDataHandleBLL;
