/*
 * Opens the store operations of a business-logic class to tests. TOpenStore derives from the class
 * it is given and takes over its constructors. It lifts the setters, pHandBlock and pStoreBlock of
 * TMeterRecordStore to public access, so a test can write a record's parts straight into the
 * mirror and check the result.
 */
#pragma once
// The business logic with the store operations of the meter's mirror open, for the tests of the
// store itself: in the program only the dispatcher and the detection call them.

#include "uMeterRecordStore.h"

// TBLL must have TMeterRecordStore among its bases, or these using-declarations do not compile. As
// a struct it makes every member named here public, while the inherited constructors keep the
// access they have in TBLL.
template <class TBLL>
struct TOpenStore : TBLL {
    using TBLL::TBLL;
    using TMeterRecordStore::pHandBlock;
    using TMeterRecordStore::pSetCalculationFormulaData;
    using TMeterRecordStore::pSetCommChannelFactoryData;
    using TMeterRecordStore::pSetExtFuncConfigData;
    using TMeterRecordStore::pSetMEROFactoryDIOChannelData;
    using TMeterRecordStore::pSetMeterAppFileFormat;
    using TMeterRecordStore::pSetMeterBattaryLevel;
    using TMeterRecordStore::pSetMeterCommParamData;
    using TMeterRecordStore::pSetMeterCurrentState;
    using TMeterRecordStore::pSetMeterDisplayConfigData;
    using TMeterRecordStore::pSetMeterGPSData;
    using TMeterRecordStore::pSetMeterLanguageType;
    using TMeterRecordStore::pSetMeterManageID;
    using TMeterRecordStore::pSetMeterModel;
    using TMeterRecordStore::pSetMeterOrgName;
    using TMeterRecordStore::pSetMeterOriginalInfo;
    using TMeterRecordStore::pSetMeterPassword;
    using TMeterRecordStore::pSetMeterRunMode;
    using TMeterRecordStore::pSetMeterRunParamData;
    using TMeterRecordStore::pSetMeterSN;
    using TMeterRecordStore::pSetMeterSoftVersion;
    using TMeterRecordStore::pSetMeterUTCBias;
    using TMeterRecordStore::pSetNUXChannelConfigData;
    using TMeterRecordStore::pSetSensorCalParamSum;
    using TMeterRecordStore::pSetSensorModelLibSumData;
    using TMeterRecordStore::pSetSensorTypeSumData;
    using TMeterRecordStore::pSetSensorUnitClassSumData;
    using TMeterRecordStore::pSetVEXRunConfigData;
    using TMeterRecordStore::pSetZOR8ChannelRunConfigData;
    using TMeterRecordStore::pSetZOR8FactoryChannelData;
    using TMeterRecordStore::pSetZOR8SensorTempletData;
    using TMeterRecordStore::pStoreBlock;
};
