#pragma once
// Checks of received blocks before they are stored: NaN floats replaced by fixed defaults,
// numbering and counts forced where the rest of the program relies on them; every repair logged
// in maroon. Nothing is refused.

#include <QString>
#include <cstdint>

#include "uBaseUnit.h"
#include "uMeterControl.h"
#include "uMeterRecordStore.h"

class TReceivedBlockCheck {
public:
    // Repairs are logged through ALog; the meter records are read from and, for the templet
    // table, written to AStore.
    TReceivedBlockCheck(TBaseUnit& ALog, TMeterRecordStore& AStore) : FLog(ALog), FStore(AStore) {}

    void pCheckMeterZOR8ChannelData(const QString& ACommID, TZOR8ArrayChannelRunConfigData& AData);
    // Also stores the repaired table (pSetZOR8SensorTempletData).
    void pCheckZOR8SensorTempletData(const QString& ACommID, TZOR8ArraySensorTempletSumData& AData);
    // The check alone: the caller hands the repaired table over.
    void pRepairZOR8SensorTempletData(const QString& ACommID,
                                      TZOR8ArraySensorTempletSumData& AData);
    void pCheckMeterBattaryData(const QString& ACommID, TMeterBattaryLevel& AData);
    void pCheckMeterGPSData(const QString& ACommID, TMeterGPSData& AData);
    void pCheckMeterUTCData(const QString& ACommID, TMeterUTCData& AData);
    // The channel check of one configuration for a meter of AChannelNumber channels; true when
    // a channel number or the first channel's definition was forced.
    bool fCheckZOR8ChannelData(TZOR8ArrayChannelRunConfigData& AData, uint8_t AChannelNumber);

private:
    TBaseUnit& FLog;
    TMeterRecordStore& FStore;
};
