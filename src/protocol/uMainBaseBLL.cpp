#include "uMainBaseBLL.h"

#include "uProtocolDef.h"

TMainBaseBLL::TMainBaseBLL(QObject* AOwner) : TBaseUnit(AOwner) {}

TMainBaseBLL::~TMainBaseBLL() = default;

void TMainBaseBLL::pModifyCtrlZOR8FactoryData(const QString& ACommID,
                                              const TZOR8FactoryData& AData) {
    pShowDebugMsg(clr::Orange, QStringLiteral("MainBaseBLL.pModifyCtrlZOR8FactoryData"),
                  QStringLiteral("仪表软件版本为Version ") + fGetSoftVersionStr(AData));
    pHandBlock(ACommID, AData);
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

void TMainBaseBLL::pOnInitPrompt(const QString& AText) {
    if (FInitShowPromptEvent) FInitShowPromptEvent(AText);
}
