#include "uMainBaseBLL.h"

#include "uProtocolDef.h"

TMainBaseBLL::TMainBaseBLL(QObject* AOwner) : TBaseUnit(AOwner) {}

TMainBaseBLL::~TMainBaseBLL() = default;

void TMainBaseBLL::pModifyCtrlZOR8FactoryData(const QString& ACommID,
                                              const TZOR8FactoryData& AData) {
    pShowDebugMsg(clr::Orange, QStringLiteral("MainBaseBLL.pModifyCtrlZOR8FactoryData"),
                  QStringLiteral("仪表软件版本为Version ") + fGetSoftVersionStr(AData));
    const int32_t version = fGetSoftVersionNumber(AData);
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.ZOR8FactoryData = AData;
        m.MeterSoftVersion = version;
    });
}

void TMainBaseBLL::pOnDetectEnd(const QString& ACommID, int32_t ADetectMode,
                                int32_t ADetectResult) {
    if (FOnDetectEndEvent) FOnDetectEndEvent(ACommID, ADetectMode, ADetectResult);
}

void TMainBaseBLL::pOnInitEnd() {
    if (FOnInitEndEvent) FOnInitEndEvent();
}

void TMainBaseBLL::pOnMeterListed(const QString& ACommID) {
    if (FMeterSessions) FMeterSessions->pMeterListed(ACommID);
}

void TMainBaseBLL::pOnMeterRemoved(const QString& ACommID) {
    if (FMeterSessions) FMeterSessions->pMeterLeft(ACommID);
}

void TMainBaseBLL::pOnReceiveShowState(const QString& ACommID) {
    if (FOnReceiveShowStateEvent) FOnReceiveShowStateEvent(ACommID, '0', QString());
}

void TMainBaseBLL::pOnInitPrompt(const QString& AText) {
    if (FInitShowPromptEvent) FInitShowPromptEvent(AText);
}
