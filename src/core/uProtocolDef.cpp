#include "uProtocolDef.h"

#include "uConfigDef.h"

namespace {

struct TCmdName {
    uint8_t Code;
    const char* Name;
};

// Catalogue texts as the debug pane shows them; 0x17 shares the text of 0x14, 0x45 keeps its
// trailing blank, and 0x18 and 0x26 have none.
constexpr TCmdName cCmdNames[] = {
    {0x00, "NONE"},
    {0x10, "ENTER_ONLINE_MODE"},
    {0x11, "EXIT_ONLINE_MODE"},
    {0x12, "ERASE_FLASH_DATA"},
    {0x14, "WRITE_BIN_FLASH_DATA"},
    {0x17, "WRITE_BIN_FLASH_DATA"},
    {0x20, "SET_TIME"},
    {0x22, "TEMP_UNIT"},
    {0x23, "ALIVE"},
    {0x24, "DEBUG_TEST"},
    {0x25, "SHOW_MESSAGE"},
    {0x27, "METER_APPFILE_FORMAT"},
    {0x28, "METER_LANGUAGE_TYPE"},
    {0x29, "UPPER_COMPUTER_STATE"},
    {0x2A, "METER_RUN_STATE"},
    {0x2B, "METER_PASSWORD"},
    {0x2C, "CMD_CHAR_ZOR_UTC_DATA"},
    {0x2D, "ZOR8_SAMPLE_RATE"},
    {0x2E, "PUSH_APP_STATE"},
    {0x30, "SENSOR_MODEL"},
    {0x31, "SENSOR_SN"},
    {0x32, "SENSOR_MEASURING_RANGE"},
    {0x33, "SENSOR_OUT_RANGE"},
    {0x34, "SENSOR_COEFFICIENT"},
    {0x35, "SENSOR_THERM_TYPE"},
    {0x36, "CMD_CHAR_OTHER_DATA"},
    {0x40, "CURRENT_CHANNEL_NO"},
    {0x41, "CHANNEL_SUM_COUNT"},
    {0x43, "SAMPLEING_INTERVAL"},
    {0x44, "DIGI_EQUALLY_FILTER"},
    {0x45, "REAL_READ_DATA "},
    {0x46, "CANCEL_REAL_READ_DATA"},
    {0x47, "CMD_CHAR_VEX_REAL_DATA"},
    {0x48, "READ_FILE_NAME"},
    {0x49, "READ_FILE_HEAD_DATA"},
    {0x4A, "READ_FILE_DATA"},
    {0x4B, "COMPANY_NAME"},
    {0x4C, "FIRMWARE_VERSION"},
    {0x4D, "FIRMWARE_SN"},
    {0x4E, "PARAMETER_INIT"},
    {0x4F, "MANAGE_ID"},
    {0x50, "GET_SPACE_OF_HD"},
    {0x51, "FORMAT_HD_SPACE"},
    {0x52, "CMD_CHAR_GET_BATTARY_LEVEL"},
    {0x53, "CMD_CHAR_GPS_DATA"},
    {0x60, "COEFFICIENT_HOTFLOW_OLD"},
    {0x61, "CALIBRATION_TEMP_OLD"},
    {0x62, "CALIBRATION_BATTERY_VOLTAGE"},
    {0x63, "CALIBRATION_HOTFLOW"},
    {0x64, "CALIBRATION_TEMP"},
    {0x65, "CALIBRATION_DATA"},
    {0x68, "CALIBRATION_ZOR8_CHANNEL"},
    {0x70, "SD_BASE_DATA"},
    {0x71, "SD_GET_FILE_LIST"},
    {0x72, "SD_GET_FILE_HEAD"},
    {0x73, "SD_GET_FILE_DATA"},
    {0x80, "CMD_CHAR_FACTORY_HARDWARE_DATA"},
    {0x81, "CMD_CHAR_FACTORY_CHANNEL_DATA"},
    {0x82, "FACTORY_COMM_CHANNEL_DATA"},
    {0x86, "ZOR_8_METER_ORIGINAL_INFO_DATA"},
    {0x87, "ZOR_8_FACTORY_DATA"},
    {0x88, "ZOR_8_FACTORY_CHANNEL_DATA"},
    {0x89, "CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA"},
    {0x90, "ZOR8_START_REAL_DATA"},
    {0x91, "ZOR8_STOP_REAL_DATA"},
    {0x92, "ZOR8_PUSH_REAL_DATA"},
    {0x93, "CMD_CHAR_ZOR8_ADDTO_REAL_DATA"},
    {0x94, "CMD_CHAR_MERO_ONECE_REAL_DATA"},
    {0x95, "CMD_CHAR_PRE_DAQ_DATA"},
    {0x96, "CMD_CHAR_RW_RELATION_ID"},
    {0x9A, "SAMPLE_RATE"},
    {0xA0, "CHANNEL_RUN_CONFIG_DATA"},
    {0xA1, "SENSOR_TEMPLET_DATA"},
    {0xA2, "EXT_FUNC_CONFIG_DATA"},
    {0xA3, "NUX_RUN_CONFIG_DATA"},
    {0xA4, "VEX_RUN_CONFIG_DATA"},
    {0xA5, "METER_DISPLAY_CONFIG_DATA"},
    {0xA6, "ZOR_8_RUN_CONFIG_DATA"},
    {0xA7, "ZOR_8_SENSOR_TEMPLET_DATA"},
    {0xA8, "METER_SENSOR_LIB_DATA"},
    {0xA9, "METER_SENSOR_UNIT_CLASS_DATA"},
    {0xAA, "ZOR_8_SENSOR_CAL_PARAM_DATA"},
    {0xAB, "METER_SENSOR_TYPE_DATA"},
    {0xAC, "CMD_CHAR_METER_RUN_PARAM_DATA"},
    {0xAD, "CMD_CHAR_METER_COMM_PARAM_DATA"},
    {0xAE, "CMD_CHAR_METER_CAL_FORMULA_DATA"},
};

struct TRange {
    uint8_t Lo, Hi;
};

constexpr TRange cValidCmdRanges[] = {
    {0x10, 0x12}, {0x14, 0x14}, {0x17, 0x18}, {0x20, 0x20}, {0x22, 0x2E}, {0x30, 0x36},
    {0x40, 0x41}, {0x43, 0x53}, {0x60, 0x65}, {0x68, 0x68}, {0x70, 0x73}, {0x80, 0x82},
    {0x86, 0x89}, {0x90, 0x96}, {0x9A, 0x9A}, {0xA0, 0xAE},
};

struct TModelName {
    uint8_t Code;
    const char* Name;
};

constexpr TModelName cModelNames[] = {
    {0, "None"},   {1, "ZOR-1"},  {2, "ZOR-G"},  {3, "ZOR-R"},   {4, "ZOR-F"},     {5, "RUQ"},
    {11, "ZOR-B"}, {12, "ZOR-C"}, {21, "ZOR-4"}, {22, "ZOR-4G"}, {23, "ZOR-4R"},   {30, "ZOR-8"},
    {50, "NUX-1"}, {51, "VEX-1"}, {52, "MERO"},  {53, "KZOR"},   {98, "VEX-Demo"}, {99, "Unknown"},
};

struct TInterval {
    uint8_t Code;
    double Seconds;
    const char* Name;  // nullptr: the code has an interval but no name
};

constexpr TInterval cIntervals[] = {
    {1, 600, "600s"},
    {2, 60, "60s"},
    {3, 30, "30s"},
    {4, 10, "10s"},
    {5, 5, "5s"},
    {6, 2, "2s"},
    {7, 1, "1s"},
    {8, 0.2, "0.2s"},
    {9, 0.1, "0.1s"},
    {10, 0.05, "0.05s"},
    {11, 0.02, "0.02s"},
    {12, 0.01, "0.01s"},
    {13, 1, "校准用"},
    {14, 120, nullptr},
    {15, 300, nullptr},
    {16, 1800, nullptr},
    {30, 0.005, nullptr},
    {31, 0.002, nullptr},
    {32, 0.001, nullptr},
    {33, 0.0005, nullptr},
    {34, 0.0002, nullptr},
    {35, 0.0001, nullptr},
    {36, 0.00005, nullptr},
    {37, 0.00002, nullptr},
    {38, 0.00001, nullptr},
    {39, 0.000005, nullptr},
    {40, 0.000002, nullptr},
    {41, 0.000001, nullptr},
};

const TInterval* FindInterval(uint8_t ACode) {
    for (const auto& r : cIntervals)
        if (r.Code == ACode) return &r;
    return nullptr;
}

}  // namespace

bool IsRecePacketType(uint8_t ADataType) {
    return (ADataType >= PACKET_REPLY && ADataType <= PACKET_PUSH) ||
           ADataType == PACKET_LIST_PIECE;
}

void InitProtocolHead(TProtocolHead& AHead) {
    AHead.HeadID1 = PROTOCOL_HEAD_ID1;
    AHead.HeadID2 = PROTOCOL_HEAD_ID2;
    AHead.DataType = PACKET_READ;
    AHead.DataLength = 0;
    AHead.AddDataID = 0;
    AHead.EndID = PROTOCOL_END_ID;
}

TProtocolHead MakeProtocolHead(uint8_t ADataType, uint8_t ADataID, uint8_t AAddDataID,
                               uint16_t ADataLength) {
    TProtocolHead h;
    h.DataID = ADataID;
    InitProtocolHead(h);
    h.DataType = ADataType;
    h.DataLength = ADataLength;
    h.AddDataID = AAddDataID;
    return h;
}

QByteArray fBuildFrame(uint8_t ADataType, uint8_t ADataID, uint8_t AAddDataID, const void* APayload,
                       size_t APayloadLength) {
    if (!APayload) APayloadLength = 0;
    if (APayloadLength > 0xFFFF) return QByteArray();
    const TProtocolHead h =
        MakeProtocolHead(ADataType, ADataID, AAddDataID, static_cast<uint16_t>(APayloadLength));
    QByteArray frame(static_cast<qsizetype>(PROTOCOL_HEAD_SIZE + APayloadLength), '\0');
    std::memcpy(frame.data(), &h, PROTOCOL_HEAD_SIZE);
    if (APayloadLength) std::memcpy(frame.data() + PROTOCOL_HEAD_SIZE, APayload, APayloadLength);
    return frame;
}

TProtocolHead fReadProtocolHead(const uint8_t* AData) {
    TProtocolHead h;
    std::memcpy(&h, AData, sizeof h);
    return h;
}

uint16_t fGetHeadDataLength(const TProtocolHead& AHead) {
    return static_cast<uint16_t>(AHead.ByteDataLen[0] | (AHead.ByteDataLen[1] << 8));
}

THeadCheck fCheckProtocolHead(const uint8_t* AData, size_t ALength) {
    if (!AData || ALength < PROTOCOL_HEAD_SIZE) return THeadCheck::Short;
    if (AData[0] != PROTOCOL_HEAD_ID1 || AData[1] != PROTOCOL_HEAD_ID2 ||
        AData[7] != PROTOCOL_END_ID)
        return THeadCheck::BadMarker;
    if (!IsRecePacketType(AData[2])) return THeadCheck::BadPacketType;
    if (!IsValidCmdCode(AData[5])) return THeadCheck::BadCommand;
    return THeadCheck::OK;
}

QString CmdCodeToStr(uint8_t ACmdCode) {
    for (const auto& r : cCmdNames)
        if (r.Code == ACmdCode) return QString::fromLatin1(r.Name);
    return QString();
}

bool IsValidCmdCode(uint8_t ACmdCode) {
    for (const auto& r : cValidCmdRanges)
        if (ACmdCode >= r.Lo && ACmdCode <= r.Hi) return true;
    return false;
}

QString MeterModelToStr(uint8_t AModel) {
    for (const auto& r : cModelNames)
        if (r.Code == AModel) return QString::fromLatin1(r.Name);
    return QString();
}

int32_t USBVIDToDeviceType(int32_t AVID, int32_t APID) {
    // Vendor and product both: another product of the same vendor is not one of ours and must
    // never be opened or greeted.
    for (const auto& r : USB_VENDOR_TABLE)
        if (r.VendorID == AVID && r.ProductID == APID) return r.DeviceType;
    return USB_DEVICE_NONE;
}

uint8_t fDeviceTypeToDetectCode(int32_t ADeviceType) {
    switch (ADeviceType) {
        case USB_DEVICE_METER:
            return METER_MODEL_UNKNOWN;
        case USB_DEVICE_PROTOTYPE:
            return METER_MODEL_PROTOTYPE;
        case USB_DEVICE_TEST:
            return METER_MODEL_USB_TEST;
        case USB_DEVICE_TEST2:
            return METER_MODEL_USB_TEST2;
        case USB_DEVICE_VEX:
            return METER_MODEL_VEX1;
        default:
            return METER_MODEL_NONE;
    }
}

QString SamplingIntervalToStr(uint8_t ACode) {
    const TInterval* r = FindInterval(ACode);
    return (r && r->Name) ? QString::fromUtf8(r->Name) : QString();
}

bool fSamplingIntervalSeconds(uint8_t ACode, double& ASeconds) {
    const TInterval* r = FindInterval(ACode);
    if (!r) return false;
    ASeconds = r->Seconds;
    return true;
}

void SamplingIntervalToSeconds(TZOR8SampleRate& ARate) {
    double s = 0;
    if (fSamplingIntervalSeconds(ARate.SampleRateCode, s))
        ARate.SampleRateValue = static_cast<float>(s);
}

QString ThermocoupleTypeToStr(uint8_t ACode) {
    switch (ACode) {
        case 1:
            return QStringLiteral("T");
        case 2:
            return QStringLiteral("K");
        case 3:
            return QStringLiteral("NC");
        default:
            return QString();
    }
}

QString LanguageToStr(uint8_t ACode) {
    switch (ACode) {
        case 1:
            return QStringLiteral("英文");
        case 2:
            return QStringLiteral("中文");
        case 3:
            return QStringLiteral("法文");
        default:
            return QStringLiteral("未知");
    }
}
