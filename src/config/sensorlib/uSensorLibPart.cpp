/*
 * Builds the parts that the sensor-library pages work on from a meter's record. The templet part
 * copies the sensor tables and the facts that decide how they are written, field by field. The
 * model-library part is cut from a templet part, so both overloads take the same fields.
 */
#include "uSensorLibPart.h"

TSensorLibPart fSensorLibPart(const TMeterControl& AMeterControl) {
    TSensorLibPart p;
    p.CommID = AMeterControl.CommID;
    p.MeterModel = AMeterControl.MeterModel;
    p.MeterSoftVersion = AMeterControl.MeterSoftVersion;
    // The permission to change the library is read from the record's factory data, not from its
    // top level.
    p.EM_ModifySensorLib = AMeterControl.ZOR8FactoryData.EM_ModifySensorLib;
    p.SensorTypeSumData = AMeterControl.SensorTypeSumData;
    p.SensorModelLibSumData = AMeterControl.SensorModelLibSumData;
    p.ZOR8ArraySensorTempletData = AMeterControl.ZOR8ArraySensorTempletData;
    p.SensorCalParamSum = AMeterControl.SensorCalParamSum;
    p.ShortBlocks = AMeterControl.ShortBlocks;
    return p;
}

TSensorModelLibPart fSensorModelLibPart(const TSensorLibPart& APart) {
    TSensorModelLibPart p;
    p.CommID = APart.CommID;
    p.MeterSoftVersion = APart.MeterSoftVersion;
    p.EM_ModifySensorLib = APart.EM_ModifySensorLib;
    p.SensorTypeSumData = APart.SensorTypeSumData;
    p.SensorModelLibSumData = APart.SensorModelLibSumData;
    return p;
}

// Goes through the templet part, so the fields it takes are chosen by the overload above and by
// nothing else.
TSensorModelLibPart fSensorModelLibPart(const TMeterControl& AMeterControl) {
    return fSensorModelLibPart(fSensorLibPart(AMeterControl));
}
