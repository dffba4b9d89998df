/*
 * Reads and writes the stored record of each meter, keyed by CommID. Lookups go through the meter
 * control list, and every lookup is guarded so that a missing list reads as "not found". Most
 * setters write in one of three ways. pStoreLinkState takes a lambda for the link-state fields.
 * pStoreMirror takes a lambda that edits single fields of the TMeterMirror. pStoreBlock or
 * pHandBlock takes a whole record type that has a fFoldIntoRecord overload in uMeterEvents.h. A
 * setter that edits one field leaves the rest of its block as it was.
 */
#include "uMeterRecordStore.h"

#include "uMeterText.h"
#include "uProtocolDef.h"

// ---------------------------------------------------------------------------------------------
// Readers

bool TMeterRecordStore::pRemoveMeter(const QString& ACommID) {
    // Returns false, and skips pOnMeterRemoved, both when there is no control list and when Remove
    // refuses the CommID. The removal hook runs only after the list has actually dropped the
    // meter.
    if (!FLPMeterControlList || !FLPMeterControlList->Remove(ACommID, TLinkKey())) return false;
    pOnMeterRemoved(ACommID);
    return true;
}

bool TMeterRecordStore::fGetMeterControl(const QString& ACommID,
                                         TMeterControl& AMeterControl) const {
    // Without a control list this returns false without calling TryGetValue.
    return FLPMeterControlList && FLPMeterControlList->TryGetValue(ACommID, AMeterControl);
}

uint8_t TMeterRecordStore::fGetMeterModel(const QString& ACommID) const {
    // The model comes from the control list entry. A missing list or an unknown CommID both give
    // 0.
    const TMeterControl* mc = FLPMeterControlList ? FLPMeterControlList->Find(ACommID) : nullptr;
    return mc ? mc->MeterModel : 0;
}

// ---------------------------------------------------------------------------------------------
// Store operations

void TMeterRecordStore::pSetMeterDelayCount(const QString& ACommID, int32_t ADelayCount) {
    // The three link-state setters below each change exactly one field of TMeterLinkState through
    // the same helper.
    pStoreLinkState(ACommID, [&](TMeterLinkState& m) { m.DelayCount = ADelayCount; });
}

void TMeterRecordStore::pSetMeterAppRunState(const QString& ACommID, int32_t AAppRunState) {
    pStoreLinkState(ACommID, [&](TMeterLinkState& m) { m.AppRunState = AAppRunState; });
}

void TMeterRecordStore::pSetMeterAppSubRunState(const QString& ACommID, int32_t AAppSubRunState) {
    pStoreLinkState(ACommID, [&](TMeterLinkState& m) { m.AppSubRunState = AAppSubRunState; });
}

void TMeterRecordStore::pSetMeterModel(const QString& ACommID, uint8_t AMeterModel) {
    // Only these three models count as the eight-channel family, and only they get their model
    // number written into ZOR8FactoryData.
    const bool eightChannelFamily = AMeterModel == METER_MODEL_ZOR8 ||
                                    AMeterModel == METER_MODEL_MERO ||
                                    AMeterModel == METER_MODEL_KZOR;
    // The link state takes the model for every value of AMeterModel, before the mirror is touched.
    pStoreLinkState(ACommID, [&](TMeterLinkState& m) { m.MeterModel = AMeterModel; });
    pStoreMirror(ACommID, [&](TMeterMirror& m) {
        if (eightChannelFamily)
            m.ZOR8FactoryData.MeterModel = AMeterModel;
        else
            m.MeterFactoryData.MeterModel = 0;
    });
}

void TMeterRecordStore::pSetMeterRunMode(const QString& ACommID, uint8_t AMeterRunMode) {
    // Passed as a TMeterRunModeRecord. Its fold writes only ZOR8MeterCurrentState.MeterRunMode, so
    // the rest of the current state keeps its values.
    pHandBlock(ACommID, TMeterRunModeRecord{AMeterRunMode});
}

void TMeterRecordStore::pSetMeterCurrentState(const QString& ACommID,
                                              const TZOR8MeterCurrentState& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterAppFileFormat(const QString& ACommID, uint8_t AAppFileFormat) {
    // Sets only MeterOriginalInfo.AppFileFormat. The TMeterOriginalInfo fold also copies
    // AppFileFormat into MeterFactoryData, but this setter does not.
    pStoreMirror(ACommID,
                 [&](TMeterMirror& m) { m.MeterOriginalInfo.AppFileFormat = AAppFileFormat; });
}

void TMeterRecordStore::pSetMeterSoftVersion(const QString& ACommID, int32_t ASoftVersion) {
    // The TZOR8FactoryData fold also writes this field, from fGetSoftVersionNumber, so a later
    // factory block replaces the value set here.
    pStoreMirror(ACommID, [&](TMeterMirror& m) { m.MeterSoftVersion = ASoftVersion; });
}

void TMeterRecordStore::pSetMeterOrgName(const QString& ACommID, const QString& AOrgName) {
    pStoreMirror(ACommID, [&](TMeterMirror& m) {
        // Converted with StringToMeterText into the fixed OrgName array of the current state. That
        // is the same field the TMeterNameRecord fold copies with memcpy.
        StringToMeterText(AOrgName, m.ZOR8MeterCurrentState.OrgName);
    });
}

void TMeterRecordStore::pSetMeterManageID(const QString& ACommID, const QString& AManageID) {
    Q_UNUSED(ACommID);
    Q_UNUSED(AManageID);
}

void TMeterRecordStore::pSetMeterLanguageType(const QString& ACommID, uint8_t AMeterLanguageID) {
    // Changes only the language byte. A later TMeterDisplayConfigData block replaces the whole
    // display config, this byte included, because its fold assigns the block as a whole.
    pStoreMirror(ACommID, [&](TMeterMirror& m) {
        m.MeterDisplayConfigData.MeterLanguageID = AMeterLanguageID;
    });
}

void TMeterRecordStore::pSetMeterDisplayConfigData(const QString& ACommID,
                                                   const TMeterDisplayConfigData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterPassword(const QString& ACommID, const QString& APassword) {
    // The model is read from the control list, so the choice below depends on that entry and not
    // on the link state.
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
        // VEX1 keeps its password in two places, the identity block and the legacy factory block's
        // PasswordSet. Both are written so that they agree.
        case METER_MODEL_VEX1:
            toIdentity = true;
            toLegacy = true;
            break;
        default:
            // Any other model returns here and leaves the record untouched.
            return;
    }
    pStoreMirror(ACommID, [&](TMeterMirror& m) {
        if (toIdentity) StringToMeterText(APassword, m.MeterOriginalInfo.MeterPassword);
        if (toLegacy) StringToMeterText(APassword, m.MeterFactoryData.PasswordSet.Password);
    });
}

void TMeterRecordStore::pSetMeterSN(const QString& ACommID, const QString& AMeterSN) {
    // The serial is stored twice: as meter text in the legacy factory block, and as the plain
    // QString DeviceSNStr in the link state.
    pStoreMirror(ACommID,
                 [&](TMeterMirror& m) { StringToMeterText(AMeterSN, m.MeterFactoryData.MeterSN); });
    pStoreLinkState(ACommID, [&](TMeterLinkState& m) { m.DeviceSNStr = AMeterSN; });
}

void TMeterRecordStore::pSetMeterOriginalInfo(const QString& ACommID,
                                              const TMeterOriginalInfo& AData) {
    // Its fold also copies the board versions, the file format and the serial into
    // MeterFactoryData.
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetZOR8FactoryChannelData(const QString& ACommID,
                                                   const TZOR8ArrayChannelFactoryData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMEROFactoryDIOChannelData(const QString& ACommID,
                                                      const TMERODIOChannelFactoryData& AData) {
    // Its fold keeps only the input and output channel records, not their counts.
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetCommChannelFactoryData(const QString& ACommID,
                                                   const TCommChannelFactoryData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetZOR8ChannelRunConfigData(const QString& ACommID,
                                                     const TZOR8ArrayChannelRunConfigData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetZOR8SensorTempletData(const QString& ACommID,
                                                  const TZOR8ArraySensorTempletSumData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetSensorModelLibSumData(const QString& ACommID,
                                                  const TSensorModelLibSumData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetSensorCalParamSum(const QString& ACommID,
                                              const TSensorCalParamSum& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetSensorUnitClassSumData(const QString& ACommID,
                                                   const TSensorUnitClassSumData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetSensorTypeSumData(const QString& ACommID,
                                              const TSensorTypeSumData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetExtFuncConfigData(const QString& ACommID,
                                              const TExtFuncConfigData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterRunParamData(const QString& ACommID,
                                              const TMeterRunParamDefData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterCommParamData(const QString& ACommID,
                                               const TMeterCommParamData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetCalculationFormulaData(const QString& ACommID,
                                                   const TCalculationFormulaData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterBattaryLevel(const QString& ACommID,
                                              const TMeterBattaryLevel& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterGPSData(const QString& ACommID, const TMeterGPSData& AData) {
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetMeterUTCBias(const QString& ACommID, const TMeterUTCData& AData) {
    // Its fold keeps only BiasSeconds, placed in ZOR8MeterCurrentState.MeterUTCBiasSeconds.
    pStoreBlock(ACommID, AData);
}

void TMeterRecordStore::pSetNUXChannelConfigData(const QString& ACommID,
                                                 const TNUXChannelConfigData& AData) {
    // No fFoldIntoRecord overload exists for TNUXChannelConfigData, so this field is assigned
    // directly through pStoreMirror.
    pStoreMirror(ACommID, [&](TMeterMirror& m) { m.NUXChannelConfigData = AData; });
}

void TMeterRecordStore::pSetVEXRunConfigData(const QString& ACommID,
                                             const TVEXRunConfigData& AData) {
    // The same holds for TVEXRunConfigData, which has no fold of its own.
    pStoreMirror(ACommID, [&](TMeterMirror& m) { m.VEXRunConfigData = AData; });
}
