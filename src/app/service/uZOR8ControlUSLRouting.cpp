// A name or sampling interval handed over goes to the meter's session, which keeps it in the
// record and tells the page; the tab caption follows a new name here, whoever wrote it.
#include "uPageControl.h"
#include "uZOR8ControlUSL.h"

void TZOR8ControlUSL::pHandleMeterIDData(const QString& ACommID, const QString& AMeterIDName) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    pToSession(ACommID, [&](TMeterSession& s) { s.pMeterNameAcknowledged(AMeterIDName); });
    pShowMeterCaption(ACommID);
}

void TZOR8ControlUSL::pShowMeterCaption(const QString& ACommID) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    for (int k = 0; k < USL_TAB_COUNT; ++k) {
        TZOR8TabControlData& rec = FTabs.Records()[k];
        if (rec.CommID != ACommID || !rec.FrameMeter || !rec.ParentTabSheet) continue;
        rec.ParentTabSheet->SetCaption(FTabs.fMeterTabCaption(k, mc));
    }
}

void TZOR8ControlUSL::pHandleSampleRateData(const QString& ACommID, const TZOR8SampleRate& AData) {
    pToSession(ACommID, [&](TMeterSession& s) { s.pSampleRateAcknowledged(AData); });
}
