#include "uMeterRecordStore.h"

#include <cstring>

#include "uMeterText.h"
#include "uProtocolDef.h"

// ---------------------------------------------------------------------------------------------
// Readers

bool TMeterRecordStore::pRemoveMeter(const QString& ACommID) {
    if (!FLPMeterControlList || !FLPMeterControlList->Remove(ACommID)) return false;
    pOnMeterRemoved(ACommID);
    return true;
}

bool TMeterRecordStore::fGetMeterControl(const QString& ACommID,
                                         TMeterControl& AMeterControl) const {
    return FLPMeterControlList && FLPMeterControlList->TryGetValue(ACommID, AMeterControl);
}

uint8_t TMeterRecordStore::fGetMeterModel(const QString& ACommID) const {
    const TMeterControl* mc = FLPMeterControlList ? FLPMeterControlList->Find(ACommID) : nullptr;
    return mc ? mc->MeterModel : 0;
}

// ---------------------------------------------------------------------------------------------
// Store operations

void TMeterRecordStore::pSetMeterDelayCount(const QString& ACommID, int32_t ADelayCount) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.DelayCount = ADelayCount; });
}

void TMeterRecordStore::pSetMeterAppRunState(const QString& ACommID, int32_t AAppRunState) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.AppRunState = AAppRunState; });
}

void TMeterRecordStore::pSetMeterAppSubRunState(const QString& ACommID, int32_t AAppSubRunState) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.AppSubRunState = AAppSubRunState; });
}

void TMeterRecordStore::pSetMeterModel(const QString& ACommID, uint8_t AMeterModel) {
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

void TMeterRecordStore::pSetMeterRunMode(const QString& ACommID, uint8_t AMeterRunMode) {
    pStoreMeterControl(
        ACommID, [&](TMeterControl& m) { m.ZOR8MeterCurrentState.MeterRunMode = AMeterRunMode; });
}

void TMeterRecordStore::pSetMeterCurrentState(const QString& ACommID,
                                              const TZOR8MeterCurrentState& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8MeterCurrentState = AData; });
}

void TMeterRecordStore::pSetMeterAppFileFormat(const QString& ACommID, uint8_t AAppFileFormat) {
    pStoreMeterControl(
        ACommID, [&](TMeterControl& m) { m.MeterOriginalInfo.AppFileFormat = AAppFileFormat; });
}

void TMeterRecordStore::pSetMeterSoftVersion(const QString& ACommID, int32_t ASoftVersion) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterSoftVersion = ASoftVersion; });
}

void TMeterRecordStore::pSetMeterOrgName(const QString& ACommID, const QString& AOrgName) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        StringToMeterText(AOrgName, m.ZOR8MeterCurrentState.OrgName);
    });
}

void TMeterRecordStore::pSetMeterManageID(const QString& ACommID, const QString& AManageID) {
    Q_UNUSED(ACommID);
    Q_UNUSED(AManageID);
}

void TMeterRecordStore::pSetMeterLanguageType(const QString& ACommID, uint8_t AMeterLanguageID) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.MeterDisplayConfigData.MeterLanguageID = AMeterLanguageID;
    });
}

void TMeterRecordStore::pSetMeterDisplayConfigData(const QString& ACommID,
                                                   const TMeterDisplayConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterDisplayConfigData = AData; });
}

void TMeterRecordStore::pSetMeterPassword(const QString& ACommID, const QString& APassword) {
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

void TMeterRecordStore::pSetMeterSN(const QString& ACommID, const QString& AMeterSN) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        StringToMeterText(AMeterSN, m.MeterFactoryData.MeterSN);
        m.DeviceSNStr = AMeterSN;
    });
}

void TMeterRecordStore::pSetMeterOriginalInfo(const QString& ACommID,
                                              const TMeterOriginalInfo& AData) {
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

void TMeterRecordStore::pSetZOR8FactoryChannelData(const QString& ACommID,
                                                   const TZOR8ArrayChannelFactoryData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8ArrayChannelFactoryData = AData; });
}

void TMeterRecordStore::pSetMEROFactoryDIOChannelData(const QString& ACommID,
                                                      const TMERODIOChannelFactoryData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) {
        m.MEROArrayDInChannelFactoryData = AData.DInData;
        m.MEROArrayDOutChannelFactoryData = AData.DOutData;
    });
}

void TMeterRecordStore::pSetCommChannelFactoryData(const QString& ACommID,
                                                   const TCommChannelFactoryData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.CommChannelFactoryData = AData; });
}

void TMeterRecordStore::pSetZOR8ChannelRunConfigData(const QString& ACommID,
                                                     const TZOR8ArrayChannelRunConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8ArrayChannelRunConfigData = AData; });
}

void TMeterRecordStore::pSetZOR8SensorTempletData(const QString& ACommID,
                                                  const TZOR8ArraySensorTempletSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ZOR8ArraySensorTempletData = AData; });
}

void TMeterRecordStore::pSetSensorModelLibSumData(const QString& ACommID,
                                                  const TSensorModelLibSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorModelLibSumData = AData; });
}

void TMeterRecordStore::pSetSensorCalParamSum(const QString& ACommID,
                                              const TSensorCalParamSum& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorCalParamSum = AData; });
}

void TMeterRecordStore::pSetSensorUnitClassSumData(const QString& ACommID,
                                                   const TSensorUnitClassSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorUnitClassSumData = AData; });
}

void TMeterRecordStore::pSetSensorTypeSumData(const QString& ACommID,
                                              const TSensorTypeSumData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.SensorTypeSumData = AData; });
}

void TMeterRecordStore::pSetExtFuncConfigData(const QString& ACommID,
                                              const TExtFuncConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.ExtFuncConfigData = AData; });
}

void TMeterRecordStore::pSetMeterRunParamData(const QString& ACommID,
                                              const TMeterRunParamDefData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterRunParamDefData = AData; });
}

void TMeterRecordStore::pSetMeterCommParamData(const QString& ACommID,
                                               const TMeterCommParamData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterCommParamData = AData; });
}

void TMeterRecordStore::pSetCalculationFormulaData(const QString& ACommID,
                                                   const TCalculationFormulaData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.CalculationFormulaData = AData; });
}

void TMeterRecordStore::pSetMeterBattaryLevel(const QString& ACommID,
                                              const TMeterBattaryLevel& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterBattary = AData; });
}

void TMeterRecordStore::pSetMeterGPSData(const QString& ACommID, const TMeterGPSData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.MeterGPSData = AData; });
}

void TMeterRecordStore::pSetMeterUTCBias(const QString& ACommID, const TMeterUTCData& AData) {
    const int32_t bias = AData.BiasSeconds;
    pStoreMeterControl(
        ACommID, [&](TMeterControl& m) { m.ZOR8MeterCurrentState.MeterUTCBiasSeconds = bias; });
}

void TMeterRecordStore::pSetNUXChannelConfigData(const QString& ACommID,
                                                 const TNUXChannelConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.NUXChannelConfigData = AData; });
}

void TMeterRecordStore::pSetVEXRunConfigData(const QString& ACommID,
                                             const TVEXRunConfigData& AData) {
    pStoreMeterControl(ACommID, [&](TMeterControl& m) { m.VEXRunConfigData = AData; });
}
