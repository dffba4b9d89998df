#include "uMainBaseBLL.h"

#include <cstring>

#include "uMeterText.h"
#include "uProtocolDef.h"

TMainBaseBLL::TMainBaseBLL(QObject* AOwner) : TBaseUnit(AOwner) {}

TMainBaseBLL::~TMainBaseBLL() = default;

// ---------------------------------------------------------------------------------------------
// Readers

bool TMainBaseBLL::fGetMeterControl(const QString& ACommID, TMeterControl& AMeterControl) const {
    return FLPMeterControlList && FLPMeterControlList->TryGetValue(ACommID, AMeterControl);
}

uint8_t TMainBaseBLL::fGetMeterModel(const QString& ACommID) const {
    const TMeterControl* mc = FLPMeterControlList ? FLPMeterControlList->Find(ACommID) : nullptr;
    return mc ? mc->MeterModel : 0;
}

// ---------------------------------------------------------------------------------------------
// Store operations

void TMainBaseBLL::pSetMeterDelayCount(const QString& ACommID, int32_t ADelayCount) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.DelayCount = ADelayCount; });
}

void TMainBaseBLL::pSetMeterAppRunState(const QString& ACommID, int32_t AAppRunState) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.AppRunState = AAppRunState; });
}

void TMainBaseBLL::pSetMeterAppSubRunState(const QString& ACommID, int32_t AAppSubRunState) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.AppSubRunState = AAppSubRunState; });
}

void TMainBaseBLL::pSetMeterModel(const QString& ACommID, uint8_t AMeterModel) {
    const bool eightChannelFamily = AMeterModel == METER_MODEL_ZOR8 ||
                                    AMeterModel == METER_MODEL_MERO ||
                                    AMeterModel == METER_MODEL_KZOR;
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.MeterModel = AMeterModel;
        if (eightChannelFamily)
            m.ZOR8FactoryData.MeterModel = AMeterModel;
        else
            m.MeterFactoryData.MeterModel = 0;
    });
}

void TMainBaseBLL::pSetMeterRunMode(const QString& ACommID, uint8_t AMeterRunMode) {
    pStoreMeterControl(
        ACommID, [&](TMeterControl& m) { m.ZOR8MeterCurrentState.MeterRunMode = AMeterRunMode; });
}

void TMainBaseBLL::pSetMeterCurrentState(const QString& ACommID,
                                         const TZOR8MeterCurrentState& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8MeterCurrentState = AData; });
}

void TMainBaseBLL::pSetMeterAppFileFormat(const QString& ACommID, uint8_t AAppFileFormat) {
    pStoreMeterControl(
        ACommID, [&](TMeterControl& m) { m.MeterOriginalInfo.AppFileFormat = AAppFileFormat; });
}

void TMainBaseBLL::pSetMeterSoftVersion(const QString& ACommID, int32_t ASoftVersion) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterSoftVersion = ASoftVersion; });
}

void TMainBaseBLL::pSetMeterOrgName(const QString& ACommID, const QString& AOrgName) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        StringToMeterText(AOrgName, m.ZOR8MeterCurrentState.OrgName);
    });
}

void TMainBaseBLL::pSetMeterManageID(const QString& ACommID, const QString& AManageID) {
    Q_UNUSED(ACommID);
    Q_UNUSED(AManageID);
}

void TMainBaseBLL::pSetMeterLanguageType(const QString& ACommID, uint8_t AMeterLanguageID) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.MeterDisplayConfigData.MeterLanguageID = AMeterLanguageID;
    });
}

void TMainBaseBLL::pSetMeterDisplayConfigData(const QString& ACommID,
                                              const TMeterDisplayConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterDisplayConfigData = AData; });
}

void TMainBaseBLL::pSetMeterPassword(const QString& ACommID, const QString& APassword) {
    const uint8_t model = fGetMeterModel(ACommID);
    bool toIdentity = false;
    bool toLegacy = false;
    switch (model) {
        case METER_MODEL_ZOR1:
        case METER_MODEL_ZOR4:
        case METER_MODEL_ZOR8:
        case METER_MODEL_MERO:
        case METER_MODEL_KZOR:
            toIdentity = true;
            break;
        case METER_MODEL_VEX1:
            toIdentity = true;
            toLegacy = true;
            break;
        default:
            return;
    }
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        if (toIdentity) StringToMeterText(APassword, m.MeterOriginalInfo.MeterPassword);
        if (toLegacy) StringToMeterText(APassword, m.MeterFactoryData.PasswordSet.Password);
    });
}

void TMainBaseBLL::pSetMeterSN(const QString& ACommID, const QString& AMeterSN) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        StringToMeterText(AMeterSN, m.MeterFactoryData.MeterSN);
        m.DeviceSNStr = AMeterSN;
    });
}

void TMainBaseBLL::pSetMeterOriginalInfo(const QString& ACommID, const TMeterOriginalInfo& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.MeterOriginalInfo = AData;
        m.MeterFactoryData.BoardVersion1 = AData.BoardVersion1;
        m.MeterFactoryData.BoardVersion2 = AData.BoardVersion2;
        m.MeterFactoryData.BoardVersion3 = AData.BoardVersion3;
        m.MeterFactoryData.AppFileFormat = AData.AppFileFormat;
        static_assert(sizeof(m.MeterFactoryData.MeterSN) == sizeof(AData.MeterSN));
        std::memcpy(m.MeterFactoryData.MeterSN, AData.MeterSN, sizeof(AData.MeterSN));
    });
}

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

void TMainBaseBLL::pSetZOR8FactoryChannelData(const QString& ACommID,
                                              const TZOR8ArrayChannelFactoryData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8ArrayChannelFactoryData = AData; });
}

void TMainBaseBLL::pSetMEROFactoryDIOChannelData(const QString& ACommID,
                                                 const TMERODIOChannelFactoryData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.MEROArrayDInChannelFactoryData = AData.DInData;
        m.MEROArrayDOutChannelFactoryData = AData.DOutData;
    });
}

void TMainBaseBLL::pSetCommChannelFactoryData(const QString& ACommID,
                                              const TCommChannelFactoryData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.CommChannelFactoryData = AData; });
}

void TMainBaseBLL::pSetZOR8ChannelRunConfigData(const QString& ACommID,
                                                const TZOR8ArrayChannelRunConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8ArrayChannelRunConfigData = AData; });
}

void TMainBaseBLL::pSetZOR8SensorTempletData(const QString& ACommID,
                                             const TZOR8ArraySensorTempletSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8ArraySensorTempletData = AData; });
}

void TMainBaseBLL::pSetSensorModelLibSumData(const QString& ACommID,
                                             const TSensorModelLibSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorModelLibSumData = AData; });
}

void TMainBaseBLL::pSetSensorCalParamSum(const QString& ACommID, const TSensorCalParamSum& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorCalParamSum = AData; });
}

void TMainBaseBLL::pSetSensorUnitClassSumData(const QString& ACommID,
                                              const TSensorUnitClassSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorUnitClassSumData = AData; });
}

void TMainBaseBLL::pSetSensorTypeSumData(const QString& ACommID, const TSensorTypeSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorTypeSumData = AData; });
}

void TMainBaseBLL::pSetExtFuncConfigData(const QString& ACommID, const TExtFuncConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ExtFuncConfigData = AData; });
}

void TMainBaseBLL::pSetMeterRunParamData(const QString& ACommID,
                                         const TMeterRunParamDefData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterRunParamDefData = AData; });
}

void TMainBaseBLL::pSetMeterCommParamData(const QString& ACommID,
                                          const TMeterCommParamData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterCommParamData = AData; });
}

void TMainBaseBLL::pSetCalculationFormulaData(const QString& ACommID,
                                              const TCalculationFormulaData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.CalculationFormulaData = AData; });
}

void TMainBaseBLL::pSetMeterBattaryLevel(const QString& ACommID, const TMeterBattaryLevel& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterBattary = AData; });
}

void TMainBaseBLL::pSetMeterGPSData(const QString& ACommID, const TMeterGPSData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterGPSData = AData; });
}

void TMainBaseBLL::pSetMeterUTCBias(const QString& ACommID, const TMeterUTCData& AData) {
    const int32_t bias = AData.BiasSeconds;
    pStoreMeterControl(
        ACommID, [&](TMeterControl& m) { m.ZOR8MeterCurrentState.MeterUTCBiasSeconds = bias; });
}

void TMainBaseBLL::pSetNUXChannelConfigData(const QString& ACommID,
                                            const TNUXChannelConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.NUXChannelConfigData = AData; });
}

void TMainBaseBLL::pSetVEXRunConfigData(const QString& ACommID, const TVEXRunConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.VEXRunConfigData = AData; });
}
