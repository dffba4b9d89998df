#pragma once
// Checks of received status blocks (battery, position, time) before they are handed on: a NaN float
// is replaced by a fixed default and logged in maroon. Nothing is refused. The configuration and
// templet blocks are not checked here: they enter the meter's record exactly as sent
// (uMeterControl.h), and what a view needs in their place it derives at use (fChannelsInUse).

#include <QString>

#include "uBaseUnit.h"
#include "uMeterControl.h"

class TReceivedBlockCheck {
public:
    // Repairs are logged through ALog.
    explicit TReceivedBlockCheck(TBaseUnit& ALog) : FLog(ALog) {}

    void pCheckMeterBattaryData(const QString& ACommID, TMeterBattaryLevel& AData);
    void pCheckMeterGPSData(const QString& ACommID, TMeterGPSData& AData);
    void pCheckMeterUTCData(const QString& ACommID, TMeterUTCData& AData);

private:
    TBaseUnit& FLog;
};
