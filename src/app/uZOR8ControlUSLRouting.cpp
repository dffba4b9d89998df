// Routing of the business logic's events to the page of their CommID, with the meter list kept
// in step where an event changes the meter's record.
#include <algorithm>

#include "uMeterDataHandleBLL.h"
#include "uMeterText.h"
#include "uPageControl.h"
#include "uZOR8ControlUSL.h"

namespace {
const QString NO_HANDLER_TEXT = QStringLiteral("没有发现MeterDataHandleBLL实例.");
}  // namespace

void TZOR8ControlUSL::pHandleZOR8RealData(const QString& ACommID, const TZOR8SendRealData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pHandleZOR8RealData(ACommID, AData);
}

void TZOR8ControlUSL::pHandleMeterPushRunStateEvent(const QString& ACommID,
                                                    const TZOR8MeterCurrentState& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pHandleMeterPushState(ACommID, AData);
}

void TZOR8ControlUSL::pNewRealData(const QString& ACommID, const TMeterStartData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pNewRealData(ACommID, AData);
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (mc.ZOR8MeterCurrentState.MeterRunState == 0) {
        mc.ZOR8MeterCurrentState.MeterRunState = 1;
        pShowDebugMsg(clr::OrangeRed, QStringLiteral("USL.pNewRealData"),
                      QStringLiteral("仪表[") +
                          MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                          QStringLiteral("]工作状态[等待就绪] -->[采集中]."));
    }
    pStoreListEntry(mc);
}

void TZOR8ControlUSL::pStopRealData(const QString& ACommID, const TMeterStopData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pStopRealData(ACommID, AData);
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (mc.ZOR8MeterCurrentState.MeterRunState == 1) {
        mc.ZOR8MeterCurrentState.MeterRunState = 0;
        pShowDebugMsg(clr::OrangeRed, QStringLiteral("USL.pStopRealData"),
                      QStringLiteral("仪表[") +
                          MeterTextToString(mc.ZOR8MeterCurrentState.OrgName) +
                          QStringLiteral("]工作状态[采集中] -->[等待就绪]."));
    }
    pStoreListEntry(mc);
}

void TZOR8ControlUSL::pHandleZOR8ArrayChannelRunConfigData(
    const QString& ACommID, const TZOR8ArrayChannelRunConfigData& AData) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (FMeterDataHandleBLL)
        FMeterDataHandleBLL->fModifyRunConfigData(mc, AData);
    else {
        pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleZOR8ArrayChannelRunConfigData"),
                      NO_HANDLER_TEXT);
    }
    pStoreListEntry(mc);
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->SetMeterControl(mc);
}

void TZOR8ControlUSL::pHandleZOR8ArraySensorTempletData(
    const QString& ACommID, const TZOR8ArraySensorTempletSumData& AData) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    if (FMeterDataHandleBLL)
        FMeterDataHandleBLL->fModifySensorTempletData(mc, AData);
    else {
        pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleZOR8ArraySensorTempletData"),
                      NO_HANDLER_TEXT);
    }
    pStoreListEntry(mc);
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->SetMeterControl(mc);
}

void TZOR8ControlUSL::pHandleSensorTypeSumData(const QString& ACommID,
                                               const TSensorTypeSumData& AData) {
    TMeterControl mc;
    if (!fGetListEntry(ACommID, mc)) return;
    bool changed = false;
    if (FMeterDataHandleBLL)
        changed = FMeterDataHandleBLL->fModifySensorType(mc, AData);
    else {
        pShowDebugMsg(clr::Red, QStringLiteral("ControlUSL.pHandleSensorTypeSumData"),
                      NO_HANDLER_TEXT);
    }
    pStoreListEntry(mc);
    if (!changed) return;
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->SetMeterControl(mc);
}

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

void TZOR8ControlUSL::pHandleExtFuncConfigData(const QString& ACommID,
                                               const TExtFuncConfigData& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.ExtFuncConfigData = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleExtFuncConfigData(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterDisplayConfigData(const QString& ACommID,
                                                    const TMeterDisplayConfigData& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.MeterDisplayConfigData = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleMeterDisplayConfigData(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterGPSDataEvent(const QString& ACommID, const TMeterGPSData& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.MeterGPSData = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleMeterGPSDataEvent(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterBattaryLevelEvent(const QString& ACommID,
                                                    const TMeterBattaryLevel& AData) {
    pUpdateMeterAndPages(
        ACommID, [&](TMeterControl& mc) { mc.MeterBattary = AData; },
        [&](IZOR8MeterPage& p) { p.pHandleMeterBattaryLevelEvent(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleMeterUTCEvent(const QString& ACommID, const TMeterUTCData& AData) {
    pUpdateMeterAndPages(
        ACommID,
        [&](TMeterControl& mc) {
            mc.ZOR8MeterCurrentState.MeterUTCBiasSeconds = AData.BiasSeconds;
        },
        [&](IZOR8MeterPage& p) { p.pHandleMeterUTCEvent(ACommID, AData); });
}

void TZOR8ControlUSL::pHandleAddToMeterReturnDataEvent(const QString& ACommID,
                                                       const TAddToMeterReturnData& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID))
        page->pHandleAddToMeterReturnDataEvent(ACommID, AData);
}

void TZOR8ControlUSL::pHandlePushAppState(const QString& ACommID, uint8_t AAppState) {
    if (IZOR8MeterPage* page = fFindPage(ACommID)) page->pHandlePushAppState(ACommID, AAppState);
}

void TZOR8ControlUSL::pHandleReadSDFileDataResultEvent(const QString& ACommID,
                                                       const TSDFileRealDataResult& AData) {
    if (IZOR8MeterPage* page = fFindPage(ACommID))
        page->pHandleReadSDFileDataResultEvent(ACommID, AData);
}
