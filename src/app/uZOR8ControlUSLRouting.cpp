// Blocks the meter's dialogs wrote and the meter acknowledged, to the meter's record and its
// pages. The meter's own events go to its session.
#include <algorithm>

#include "uMeterText.h"
#include "uPageControl.h"
#include "uZOR8ControlUSL.h"

void TZOR8ControlUSL::pHandleMeterIDData(const QString& ACommID, const QString& AMeterIDName) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    char* org = mc.ZOR8MeterCurrentState.OrgName;
    std::fill(org, org + sizeof(mc.ZOR8MeterCurrentState.OrgName), '\0');
    // NUL-terminated within the field.
    StringToMeterText(AMeterIDName, org, sizeof(mc.ZOR8MeterCurrentState.OrgName) - 1);
    pStoreListEntry(mc);
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FZOR8TabControlData[k];
        if (rec.CommID != ACommID || !rec.FrameMeter) continue;
        rec.FrameMeter->pHandleMeterIDData(ACommID, AMeterIDName);
        if (rec.ParentTabSheet) rec.ParentTabSheet->SetCaption(fMeterTabCaption(k, mc));
    }
}

void TZOR8ControlUSL::pHandleSampleRateData(const QString& ACommID, const TZOR8SampleRate& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.ZOR8MeterCurrentState.SampleRate = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleSampleRateData(ACommID, AData); });
}
