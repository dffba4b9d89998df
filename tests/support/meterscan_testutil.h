#pragma once
// A meter scan with a meter list and devices of a test's choosing: which open, which were
// greeted.

#include <gtest/gtest.h>

#include <QStringList>
#include <map>

#include "uMeterScan.h"
#include "uMeterText.h"

namespace scantest {

class MeterScanTest : public ::testing::Test {
protected:
    TMeterScan Scan;
    std::map<QString, TMeterControl> Meters;  // the meter list
    QStringList Opens;                        // devices that open
    QStringList Greeted;

    void SetUp() override {
        Scan.FLanguageID = 1;
        Scan.FGetMeter = [this](const QString& AID, TMeterControl& AMC) {
            auto it = Meters.find(AID);
            if (it == Meters.end()) return false;
            AMC = it->second;
            return true;
        };
        Scan.FScanDevice = [this](const TMeterControl& AMC) {
            Greeted << AMC.CommID;
            return Opens.contains(AMC.CommID);
        };
    }
    void AddMeter(const QString& AID, uint8_t AModel, const QString& AOrg) {
        TMeterControl mc;
        InitMeterControl(mc);
        mc.CommID = AID;
        mc.MeterModel = AModel;
        StringToMeterText(AOrg, mc.ZOR8MeterCurrentState.OrgName);
        Meters[AID] = mc;
    }
    QStringList States() const {
        QStringList s;
        for (const auto& e : Scan.Entries()) s << e.StateName;
        return s;
    }
};

}  // namespace scantest
