#include "uConfigDef.h"

#include "uMeterText.h"

QByteArray MakeZOR8RunConfigSetPayload(const TZOR8ArrayChannelRunConfigData& A) {
    return WireRecordToBytes(A);
}

QByteArray MakeSensorTypeSetPayload(const TSensorTypeSumData& A) {
    TSensorTypeSumData img = A;
    img.SensorTypeNum = static_cast<uint16_t>(ClampedSensorTypeNum(A));
    return WireRecordToBytes(img, SensorTypeSetLength(img));
}

QByteArray MakeExtFuncConfigSetPayload(const TExtFuncConfigData& A) {
    return WireRecordToBytes(A);
}

QByteArray MakeMeterDisplayConfigSetPayload(const TMeterDisplayConfigData& A) {
    return WireRecordToBytes(A);
}

QByteArray MakeZOR8SampleRateSetPayload(const TZOR8SampleRate& A) {
    return WireRecordToBytes(A);
}

void SetPrinterTitle(TMeterDisplayConfigData& A, const QString& ATitle) {
    // The codec zero-fills what it writes, so the last byte of the field is the terminator.
    StringToMeterText(ATitle, A.PrinterTitle, PRINTER_TITLE_MAX_TEXT);
    A.PrinterTitle[PRINTER_TITLE_MAX_TEXT] = 0;
}

QString PrinterTitleToString(const TMeterDisplayConfigData& A) {
    return MeterTextToString(A.PrinterTitle);
}
