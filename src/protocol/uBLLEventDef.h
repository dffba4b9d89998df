#pragma once
// Event types of the business logic: one per kind of result it reports upward. Records are passed
// by const reference and are valid only during the call; a receiver copies what it keeps.

#include <QString>
#include <cstdint>
#include <functional>

#include "uAcqDef.h"
#include "uCommHandle.h"  // TCmdHandleEvent, TPIDReceiveEvent
#include "uConfigDef.h"
#include "uIdentityDef.h"
#include "uMeterControl.h"
#include "uSDFileDef.h"
#include "uSensorLibDef.h"

// A status prompt text.
using TShowPromptEvent = std::function<void(const QString& APrompt)>;
// An event without arguments.
using TOnReceiveDataEvent = std::function<void()>;

// ---- Identity, factory and configuration blocks read or written ----

using TOnReadFactoryChannelDataEvent = std::function<void(
    const QString& ACommID, const TArrayChannelFactoryData& AFactoryChannelData)>;
using TOnReadChannelRunConfigDataEvent =
    std::function<void(const QString& ACommID, const TChannelRunConfigData& AChannelRunConfigData)>;
using TOnReadFactoryCommChannelDataEvent = std::function<void(
    const QString& ACommID, const TCommChannelFactoryData& AFactoryCommChannelData)>;
using TOnReadNUXChannelConfigDataEvent =
    std::function<void(const QString& ACommID, const TNUXChannelConfigData& ANUXChannelConfigData)>;
using TOnReadMeterOriginalInfoDataEvent =
    std::function<void(const QString& ACommID, const TMeterOriginalInfo& AMeterOriginalInfo)>;
using TOnReadZOR8FactoryDataEvent =
    std::function<void(const QString& ACommID, const TZOR8FactoryData& AData)>;
using TOnReadZOR8FactoryChannelDataEvent =
    std::function<void(const QString& ACommID, const TZOR8ArrayChannelFactoryData& AData)>;
using TOnReadMEROFactoryDIOChannelDataEvent =
    std::function<void(const QString& ACommID, const TMERODIOChannelFactoryData& AData)>;
using TOnReadZOR8ArrayChannelRunConfigDataEvent = std::function<void(
    const QString& ACommID, const TZOR8ArrayChannelRunConfigData& AZOR8ArrayChannelRunConfigData)>;
using TOnReadZOR8ArraySensorTempletDataEvent = std::function<void(
    const QString& ACommID, const TZOR8ArraySensorTempletSumData& AZOR8ArrayensorTempletData)>;
using TOnWriteMeterOriginalInfoDataEvent = TOnReadMeterOriginalInfoDataEvent;
using TOnWriteZOR8FactoryDataEvent = TOnReadZOR8FactoryDataEvent;
using TOnWriteZOR8FactoryChannelDataEvent = TOnReadZOR8FactoryChannelDataEvent;
using TOnReadSensorTypeSumDataEvent =
    std::function<void(const QString& ACommID, const TSensorTypeSumData& ASensorTypeSumData)>;
using TOnReadSensorModelLibSumDataEvent = std::function<void(
    const QString& ACommID, const TSensorModelLibSumData& ASensorModelLibSumData)>;
using TOnReadSensorCalParamsDataEvent =
    std::function<void(const QString& ACommID, const TSensorCalParamSum& ASensorCalParamsData)>;
using TOnReadSensorUnitClassDataEvent = std::function<void(
    const QString& ACommID, const TSensorUnitClassSumData& ASensorUnitClassData)>;
using TOnWriteSensorTypeSumDataEvent = TOnReadSensorTypeSumDataEvent;
using TOnWriteSensorModelLibSumDataEvent = TOnReadSensorModelLibSumDataEvent;
using TOnWriteSensorUnitClassDataEvent = TOnReadSensorUnitClassDataEvent;
using TOnReadMeterRunParamDataEvent =
    std::function<void(const QString& ACommID, const TMeterRunParamDefData& AMeterRunParamData)>;
using TOnReadMeterCommParamDataEvent =
    std::function<void(const QString& ACommID, const TMeterCommParamData& AMeterCommParamData)>;
using TOnReadCalculationFormulaDataEvent = std::function<void(
    const QString& ACommID, const TCalculationFormulaData& ACalculationFormulaData)>;
using TOnWriteMeterRunParamDataEvent = TOnReadMeterRunParamDataEvent;
using TOnWriteMeterCommParamDataEvent = TOnReadMeterCommParamDataEvent;
using TOnWriteCalculationFormulaDataEvent = TOnReadCalculationFormulaDataEvent;
using TOnReadMeterDisplayConfigDataEvent = std::function<void(
    const QString& ACommID, const TMeterDisplayConfigData& AMeterDisplayConfigData)>;
using TOnReadExtFuncConfigDataEvent =
    std::function<void(const QString& ACommID, const TExtFuncConfigData& AExtFuncConfigData)>;

// ---- Meters and their states ----

// A meter's acquisition state as a character ('1' acquiring, '0' not) and a file name.
using TOnMeterRunStateEvent =
    std::function<void(const QString& ACommID, char AMeterRunState, const QString& AFileName)>;
using TOnAddNewMeterInfo = std::function<void(const TMeterControl& AMeterInfo)>;
using TOnMeterRunStateChangedEvent =
    std::function<void(const QString& ACommID, const TZOR8MeterCurrentState& AMeterRunState)>;
using TOnMeterPushRunStateEvent = TOnMeterRunStateChangedEvent;
// ADetectMode: 1 AppInit, 2 ScanMeter, 3 MeterInUpdate; ADetectResult: 1 no answer, 2 reads done.
using TOnDetectEndEvent =
    std::function<void(const QString& ACommID, int32_t ADetectMode, int32_t ADetectResult)>;
using TOnMeterGPSDataEvent =
    std::function<void(const QString& ACommID, const TMeterGPSData& AMeterGPSData)>;
using TOnMeterBattaryLevelEvent =
    std::function<void(const QString& ACommID, const TMeterBattaryLevel& AMeterBattaryLevel)>;
using TOnMeterUTCEvent =
    std::function<void(const QString& ACommID, const TMeterUTCData& AMeterUTCData)>;
using TOnPushAppStateEvent = std::function<void(const QString& ACommID, uint8_t AAppState)>;

// ---- Acquisition ----

using TOnZORRealDataEvent =
    std::function<void(const QString& ACommID, float AFloatValue, int32_t ANumber)>;
using TOnVEXRealDataEvent =
    std::function<void(const QString& ACommID, uint16_t AWordValue, int32_t ANumber)>;
using TOnZOR8RealDataEvent =
    std::function<void(const QString& ACommID, const TZOR8SendRealData& AZOR8SendRealData)>;
using TOnMeterRetRelationIDEvent =
    std::function<void(const QString& ACommID, const TRetDaqRelationID& ARetDaqRelationID)>;
using TOnMeterStartDataEvent =
    std::function<void(const QString& ACommID, const TMeterStartData& AData)>;
using TOnMeterStopDataEvent =
    std::function<void(const QString& ACommID, const TMeterStopData& AData)>;
using TOnAddToMeterReturnDataEvent =
    std::function<void(const QString& ACommID, const TAddToMeterReturnData& AAddToMeterReturnData)>;

// ---- Stored files on the meter's SD card ----

using TOnReadSDBaseDataEvent =
    std::function<void(const QString& ACommID, const TSDBaseData& ASDBaseData)>;
using TOnSDGetSpaceResultEvent =
    std::function<void(const QString& ACommID, const TSDGetSpaceResult& ASDGetSpaceResult)>;
using TOnSDDeleteFileResultEvent =
    std::function<void(const QString& ACommID, const TSDDeleteFileResult& ASDDeleteFileResult)>;
using TOnReadSDFileNameListSumDataEvent = std::function<void(
    const QString& ACommID, const TSDFileNameListSumData& ASDFileNameListSumData)>;
using TOnReadSDFileHeadDataResultEvent =
    std::function<void(const QString& ACommID, const TSDFileHeadDataResult& ASDFileHeadDataResult)>;
using TOnReadSDFileRealDataResultEvent =
    std::function<void(const QString& ACommID, const TSDFileRealDataResult& ASDFileRealDataResult)>;
