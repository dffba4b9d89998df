#pragma once
// The parts of a meter's record that the sensor-library pages work on. A page holds the tables it
// edits and the few facts that decide what it may do with them, not the whole record: what it
// hands back is only ever these tables, so nothing else of the record can travel through it.

#include <QString>
#include <cstdint>

#include "uMeterControl.h"
#include "uSensorLibDef.h"

// The model library page: the library, the sensor types it names, and what the meter allows.
struct TSensorModelLibPart {
    QString CommID;
    int32_t MeterSoftVersion = 0;    // the factory model is offered from 300 on
    uint8_t EM_ModifySensorLib = 0;  // 1: the meter takes changes of its library
    TSensorTypeSumData SensorTypeSumData{};
    TSensorModelLibSumData SensorModelLibSumData{};
};

// The templet page (and the templet view below the channel pages): the three sensor tables and
// the sensor types, with what decides how they are written.
struct TSensorLibPart {
    QString CommID;
    uint8_t MeterModel = 0;
    int32_t MeterSoftVersion = 0;  // parameter sets are written from 300 on
    uint8_t EM_ModifySensorLib = 0;
    TSensorTypeSumData SensorTypeSumData{};
    TSensorModelLibSumData SensorModelLibSumData{};
    TZOR8ArraySensorTempletSumData ZOR8ArraySensorTempletData{};
    TSensorCalParamSum SensorCalParamSum{};
    // The tables the meter sent short when they were read (TMeterMirror::ShortBlocks).
    std::map<uint8_t, uint32_t> ShortBlocks;
};

TSensorLibPart fSensorLibPart(const TMeterControl& AMeterControl);
TSensorModelLibPart fSensorModelLibPart(const TSensorLibPart& APart);
TSensorModelLibPart fSensorModelLibPart(const TMeterControl& AMeterControl);
