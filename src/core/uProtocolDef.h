#pragma once
// Vocabulary of the meter protocol: the frame head, packet types, command codes with their
// catalogue names, meter models, USB device kinds and the small code tables.
//
// Every payload is the packed little-endian image of its record, so this build only makes sense on
// a little-endian host.

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

static_assert(std::endian::native == std::endian::little,
              "wire records are little-endian images copied byte for byte");

// ---------------------------------------------------------------------------------------------
// Frame head

inline constexpr uint8_t PROTOCOL_HEAD_ID1 = 0xFF;
inline constexpr uint8_t PROTOCOL_HEAD_ID2 = 0x55;
inline constexpr uint8_t PROTOCOL_END_ID = 0xEE;
inline constexpr size_t PROTOCOL_HEAD_SIZE = 8;
// Largest payload the PC sends (the whole sensor model library) and receives (work area 6001).
inline constexpr size_t MAX_SEND_PAYLOAD = 3510;
inline constexpr size_t MAX_RECE_PAYLOAD = 5993;
inline constexpr size_t MAX_RECE_FRAME = PROTOCOL_HEAD_SIZE + MAX_RECE_PAYLOAD;
// What a firmware write carries at most: a text line (the meter's line buffer), a binary block.
inline constexpr size_t FLASH_TEXT_LINE_MAX = 999;
inline constexpr size_t FLASH_BIN_BLOCK_MAX = 256;

struct [[gnu::packed]] TProtocolHead {
    uint8_t HeadID1;
    uint8_t HeadID2;
    uint8_t DataType;
    union [[gnu::packed]] {
        uint16_t DataLength;
        uint8_t ByteDataLen[2];
    };
    uint8_t DataID;
    uint8_t AddDataID;
    uint8_t EndID;
};
static_assert(sizeof(TProtocolHead) == 8);
static_assert(offsetof(TProtocolHead, DataType) == 2);
static_assert(offsetof(TProtocolHead, DataLength) == 3);
static_assert(offsetof(TProtocolHead, ByteDataLen) == 3);
static_assert(offsetof(TProtocolHead, DataID) == 5);
static_assert(offsetof(TProtocolHead, AddDataID) == 6);
static_assert(offsetof(TProtocolHead, EndID) == 7);

// ---------------------------------------------------------------------------------------------
// Packet types (DataType)

inline constexpr uint8_t PACKET_READ = 0x00;        // host: read request
inline constexpr uint8_t PACKET_WRITE = 0x01;       // host: write request
inline constexpr uint8_t PACKET_REPLY = 0x10;       // meter: data of a read request
inline constexpr uint8_t PACKET_ACCEPTED = 0x11;    // meter: accepted, will be carried out
inline constexpr uint8_t PACKET_EXECUTED = 0x12;    // meter: carried out (some carry data)
inline constexpr uint8_t PACKET_REFUSED = 0x13;     // meter: refused
inline constexpr uint8_t PACKET_PUSH = 0x14;        // meter: pushed without a request
inline constexpr uint8_t PACKET_LIST_PIECE = 0x16;  // meter: further piece of a file-name list

// True for the packet types the frame reader accepts from a meter (0x10..0x14, 0x16).
inline bool IsRecePacketType(uint8_t ADataType) {
    return (ADataType >= PACKET_REPLY && ADataType <= PACKET_PUSH) ||
           ADataType == PACKET_LIST_PIECE;
}

// Head template: FF 55, type 0, length 0, additional byte 0, EE; DataID is left as it was.
void InitProtocolHead(TProtocolHead& AHead);
TProtocolHead MakeProtocolHead(uint8_t ADataType, uint8_t ADataID, uint8_t AAddDataID,
                               uint16_t ADataLength);
// The whole frame: head + payload. Empty when the payload does not fit the 16-bit length.
QByteArray fBuildFrame(uint8_t ADataType, uint8_t ADataID, uint8_t AAddDataID,
                       const void* APayload = nullptr, size_t APayloadLength = 0);

// Head read from received bytes (at least 8 of them).
TProtocolHead fReadProtocolHead(const uint8_t* AData);
uint16_t fGetHeadDataLength(const TProtocolHead& AHead);

enum class THeadCheck {
    OK,             // a head the reader takes
    Short,          // fewer than 8 bytes
    BadMarker,      // FF 55 .. EE missing
    BadPacketType,  // not a packet type a meter sends
    BadCommand,     // not in the valid command set
};
// Checks a received head in the order the frame reader does: markers, packet type, command.
THeadCheck fCheckProtocolHead(const uint8_t* AData, size_t ALength);

// ---------------------------------------------------------------------------------------------
// Command codes (DataID)

inline constexpr uint8_t NONE = 0x00;
inline constexpr uint8_t ENTER_ONLINE_MODE = 0x10;
inline constexpr uint8_t EXIT_ONLINE_MODE = 0x11;
inline constexpr uint8_t ERASE_FLASH_DATA = 0x12;
// 0x14 carries one line of a text firmware file, 0x17 one block of a binary one; the catalogue
// names both "WRITE_BIN_FLASH_DATA".
inline constexpr uint8_t WRITE_FLASH_DATA = 0x14;
inline constexpr uint8_t WRITE_BIN_FLASH_DATA = 0x17;
inline constexpr uint8_t WRITE_FLASH_DATA_END = 0x18;
inline constexpr uint8_t SET_TIME = 0x20;
inline constexpr uint8_t TEMP_UNIT = 0x22;
inline constexpr uint8_t ALIVE = 0x23;
inline constexpr uint8_t DEBUG_TEST = 0x24;
inline constexpr uint8_t SHOW_MESSAGE = 0x25;
inline constexpr uint8_t SENSOR_RANGE_UNIT = 0x26;
inline constexpr uint8_t METER_APPFILE_FORMAT = 0x27;
inline constexpr uint8_t METER_LANGUAGE_TYPE = 0x28;
inline constexpr uint8_t UPPER_COMPUTER_STATE = 0x29;
inline constexpr uint8_t METER_RUN_STATE = 0x2A;
inline constexpr uint8_t METER_PASSWORD = 0x2B;
inline constexpr uint8_t CMD_CHAR_ZOR_UTC_DATA = 0x2C;
inline constexpr uint8_t ZOR8_SAMPLE_RATE = 0x2D;
inline constexpr uint8_t PUSH_APP_STATE = 0x2E;
inline constexpr uint8_t SENSOR_MODEL = 0x30;
inline constexpr uint8_t SENSOR_SN = 0x31;
inline constexpr uint8_t SENSOR_MEASURING_RANGE = 0x32;
inline constexpr uint8_t SENSOR_OUT_RANGE = 0x33;
inline constexpr uint8_t SENSOR_COEFFICIENT = 0x34;
inline constexpr uint8_t SENSOR_THERM_TYPE = 0x35;
inline constexpr uint8_t CMD_CHAR_OTHER_DATA = 0x36;
inline constexpr uint8_t CURRENT_CHANNEL_NO = 0x40;
inline constexpr uint8_t CHANNEL_SUM_COUNT = 0x41;
inline constexpr uint8_t SAMPLEING_INTERVAL = 0x43;
inline constexpr uint8_t DIGI_EQUALLY_FILTER = 0x44;
inline constexpr uint8_t REAL_READ_DATA = 0x45;
inline constexpr uint8_t CANCEL_REAL_READ_DATA = 0x46;
inline constexpr uint8_t CMD_CHAR_VEX_REAL_DATA = 0x47;
inline constexpr uint8_t READ_FILE_NAME = 0x48;
inline constexpr uint8_t READ_FILE_HEAD_DATA = 0x49;
inline constexpr uint8_t READ_FILE_DATA = 0x4A;
inline constexpr uint8_t COMPANY_NAME = 0x4B;
inline constexpr uint8_t FIRMWARE_VERSION = 0x4C;
inline constexpr uint8_t FIRMWARE_SN = 0x4D;
inline constexpr uint8_t PARAMETER_INIT = 0x4E;
inline constexpr uint8_t MANAGE_ID = 0x4F;
inline constexpr uint8_t GET_SPACE_OF_HD = 0x50;
inline constexpr uint8_t FORMAT_HD_SPACE = 0x51;
inline constexpr uint8_t CMD_CHAR_GET_BATTARY_LEVEL = 0x52;
inline constexpr uint8_t CMD_CHAR_GPS_DATA = 0x53;
inline constexpr uint8_t COEFFICIENT_HOTFLOW_OLD = 0x60;
inline constexpr uint8_t CALIBRATION_TEMP_OLD = 0x61;
inline constexpr uint8_t CALIBRATION_BATTERY_VOLTAGE = 0x62;
inline constexpr uint8_t CALIBRATION_HOTFLOW = 0x63;
inline constexpr uint8_t CALIBRATION_TEMP = 0x64;
inline constexpr uint8_t CALIBRATION_DATA = 0x65;
inline constexpr uint8_t CALIBRATION_ZOR8_CHANNEL = 0x68;
inline constexpr uint8_t SD_BASE_DATA = 0x70;
inline constexpr uint8_t SD_GET_FILE_LIST = 0x71;
inline constexpr uint8_t SD_GET_FILE_HEAD = 0x72;
inline constexpr uint8_t SD_GET_FILE_DATA = 0x73;
inline constexpr uint8_t CMD_CHAR_FACTORY_HARDWARE_DATA = 0x80;
inline constexpr uint8_t CMD_CHAR_FACTORY_CHANNEL_DATA = 0x81;
inline constexpr uint8_t FACTORY_COMM_CHANNEL_DATA = 0x82;
inline constexpr uint8_t ZOR_8_METER_ORIGINAL_INFO_DATA = 0x86;
inline constexpr uint8_t ZOR_8_FACTORY_DATA = 0x87;
inline constexpr uint8_t ZOR_8_FACTORY_CHANNEL_DATA = 0x88;
inline constexpr uint8_t CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA = 0x89;
inline constexpr uint8_t ZOR8_START_REAL_DATA = 0x90;
inline constexpr uint8_t ZOR8_STOP_REAL_DATA = 0x91;
inline constexpr uint8_t ZOR8_PUSH_REAL_DATA = 0x92;
inline constexpr uint8_t CMD_CHAR_ZOR8_ADDTO_REAL_DATA = 0x93;
inline constexpr uint8_t CMD_CHAR_MERO_ONECE_REAL_DATA = 0x94;
inline constexpr uint8_t CMD_CHAR_PRE_DAQ_DATA = 0x95;
inline constexpr uint8_t CMD_CHAR_RW_RELATION_ID = 0x96;
inline constexpr uint8_t SAMPLE_RATE = 0x9A;
inline constexpr uint8_t CHANNEL_RUN_CONFIG_DATA = 0xA0;
inline constexpr uint8_t SENSOR_TEMPLET_DATA = 0xA1;
inline constexpr uint8_t EXT_FUNC_CONFIG_DATA = 0xA2;
inline constexpr uint8_t NUX_RUN_CONFIG_DATA = 0xA3;
inline constexpr uint8_t VEX_RUN_CONFIG_DATA = 0xA4;
inline constexpr uint8_t METER_DISPLAY_CONFIG_DATA = 0xA5;
inline constexpr uint8_t ZOR_8_RUN_CONFIG_DATA = 0xA6;
inline constexpr uint8_t ZOR_8_SENSOR_TEMPLET_DATA = 0xA7;
inline constexpr uint8_t METER_SENSOR_LIB_DATA = 0xA8;
inline constexpr uint8_t METER_SENSOR_UNIT_CLASS_DATA = 0xA9;
inline constexpr uint8_t ZOR_8_SENSOR_CAL_PARAM_DATA = 0xAA;
inline constexpr uint8_t METER_SENSOR_TYPE_DATA = 0xAB;
inline constexpr uint8_t CMD_CHAR_METER_RUN_PARAM_DATA = 0xAC;
inline constexpr uint8_t CMD_CHAR_METER_COMM_PARAM_DATA = 0xAD;
inline constexpr uint8_t CMD_CHAR_METER_CAL_FORMULA_DATA = 0xAE;

// How a frame of a command carries its data, as the frame layer decodes it.
enum class TCmdForm : uint8_t {
    Invalid = 0,  // not a command of the protocol
    None,         // nothing the program takes: the frame is not decoded
    OneByte,      // the additional byte
    Text,         // the additional byte and a text up to its first NUL
    Alive,        // the additional byte and the payload
    SingleByte,   // exactly one payload byte
    Block,        // the payload as it came
    Floats,       // the payload as 4-byte numbers
    Words,        // the payload as 2-byte numbers
    PushText,     // a text for the meter's display, as a block
};

// The protocol's commands are one table (uProtocolDef.cpp): a code, its catalogue text and its
// two forms. A new command is a row there and its code here.
// Catalogue text of a command code; empty for codes without one (0x18 and 0x26 included).
QString CmdCodeToStr(uint8_t ACmdCode);
// Form of a reply (0x10) or an executed acknowledgement (0x12); Invalid for no command.
TCmdForm fReplyForm(uint8_t ACmdCode);
// Form of a push (0x14); None for a command the program takes no push of.
TCmdForm fPushForm(uint8_t ACmdCode);
// The payload lengths a frame of packet type ADataType and command ACmdCode can announce: a head
// announcing another is damaged bytes, not a frame. For a packet type a meter does not send, the
// lengths of any frame of the command; for a code that is no command, any length a frame can have.
struct TFrameLengths {
    uint16_t Min = 0;
    uint16_t Max = 0;
    bool fHolds(size_t ALength) const { return ALength >= Min && ALength <= Max; }
};
// The command table's lengths by kind of packet (answers, pushes, any other type) and command;
// read by the frame reader for every head, so looked up inline.
struct TFrameLengthTable {
    TFrameLengths ByKind[3][256];
    bool Valid[256];  // the codes of the table
};
extern const TFrameLengthTable gFrameLengthTable;
// The codes the frame reader accepts: the table's.
inline bool IsValidCmdCode(uint8_t ACmdCode) {
    return gFrameLengthTable.Valid[ACmdCode];
}
inline TFrameLengths fFrameLengths(uint8_t ADataType, uint8_t ACmdCode) {
    const bool answer = (ADataType >= PACKET_REPLY && ADataType <= PACKET_REFUSED) ||
                        ADataType == PACKET_LIST_PIECE;
    const int kind = ADataType == PACKET_PUSH ? 1 : answer ? 0 : 2;
    return gFrameLengthTable.ByKind[kind][ACmdCode];
}

// Host states carried by PUSH_APP_STATE in the additional byte.
inline constexpr uint8_t APP_STATE_READY = 0;
inline constexpr uint8_t APP_STATE_CONFIGURING = 1;
inline constexpr uint8_t APP_STATE_EXIT = 2;

// ---------------------------------------------------------------------------------------------
// Meter models

inline constexpr uint8_t METER_MODEL_NONE = 0;
inline constexpr uint8_t METER_MODEL_ZOR1 = 1;
inline constexpr uint8_t METER_MODEL_ZORG = 2;
inline constexpr uint8_t METER_MODEL_ZORR = 3;
inline constexpr uint8_t METER_MODEL_ZORF = 4;
inline constexpr uint8_t METER_MODEL_RUQ = 5;
inline constexpr uint8_t METER_MODEL_ZORB = 11;
inline constexpr uint8_t METER_MODEL_ZORC = 12;
inline constexpr uint8_t METER_MODEL_ZOR4 = 21;
inline constexpr uint8_t METER_MODEL_ZOR4G = 22;
inline constexpr uint8_t METER_MODEL_ZOR4R = 23;
inline constexpr uint8_t METER_MODEL_ZOR8 = 30;
inline constexpr uint8_t METER_MODEL_NUX1 = 50;
inline constexpr uint8_t METER_MODEL_VEX1 = 51;
inline constexpr uint8_t METER_MODEL_MERO = 52;
inline constexpr uint8_t METER_MODEL_KZOR = 53;
inline constexpr uint8_t METER_MODEL_PID = 95;        // text-line protocol, not listened to
inline constexpr uint8_t METER_MODEL_USB_TEST2 = 96;  // second kind of USB test device
inline constexpr uint8_t METER_MODEL_USB_TEST = 97;   // USB test device
inline constexpr uint8_t METER_MODEL_PROTOTYPE = 98;  // USB prototype, data passed on raw
inline constexpr uint8_t METER_MODEL_UNKNOWN = 99;    // identity not read yet

// Name of a model code; empty for codes without one (96 and 97 included).
QString MeterModelToStr(uint8_t AModel);

// ---------------------------------------------------------------------------------------------
// USB device kinds

inline constexpr int32_t USB_DEVICE_NONE = 0;
inline constexpr int32_t USB_DEVICE_VEX = 1;
inline constexpr int32_t USB_DEVICE_TEST = 2;
inline constexpr int32_t USB_DEVICE_TEST2 = 3;
inline constexpr int32_t USB_DEVICE_PROTOTYPE = 98;
inline constexpr int32_t USB_DEVICE_METER = 99;

struct TUSBVendorRow {
    int32_t DeviceType;
    int32_t VendorID;
    int32_t ProductID;
};
inline constexpr TUSBVendorRow USB_VENDOR_TABLE[6] = {
    {USB_DEVICE_METER, 0x04D8, 0x005E}, {USB_DEVICE_METER, 0x04D8, 0x003F},
    {USB_DEVICE_METER, 0x0483, 0x5750}, {USB_DEVICE_TEST, 0x0403, 0xC580},
    {USB_DEVICE_TEST2, 0x04FC, 0x05DA}, {USB_DEVICE_PROTOTYPE, 0x10C4, 0xEA70},
};

// Device type of the row whose vendor and product identifiers both match; 0 when none does.
int32_t USBVIDToDeviceType(int32_t AVID, int32_t APID);
// Detect code stored as MeterModel of a USB device: 99->99, 98->98, 2->97, 3->96, 1->51, else 0.
uint8_t fDeviceTypeToDetectCode(int32_t ADeviceType);

// ---------------------------------------------------------------------------------------------
// Sample rate and small code tables

// The 5-byte sample-rate record belongs to the configuration records (uConfigDef.h).
struct TZOR8SampleRate;

// Name of sample-rate codes 1..13; empty otherwise.
QString SamplingIntervalToStr(uint8_t ACode);
// Interval in seconds of a sample-rate code; false for a code without one.
bool fSamplingIntervalSeconds(uint8_t ACode, double& ASeconds);
// SampleRateValue := the interval of SampleRateCode; unchanged for a code without one.
void SamplingIntervalToSeconds(TZOR8SampleRate& ARate);

QString ThermocoupleTypeToStr(uint8_t ACode);  // 1 "T", 2 "K", 3 "NC", else empty
// Display language of the meter (1 English, 2 Chinese, 3 French; not the program's numbering).
QString LanguageToStr(uint8_t ACode);

struct TFactoryData;
// Models 1 and 21 with firmware of at least 1 and 3 in the first two digits (each compared alone).
bool IsMeterSupportExtFunc(const TFactoryData& AFactoryData);

// ---------------------------------------------------------------------------------------------
// Received blocks

// Copies a payload into a zeroed record: never more than the record holds, a shorter payload
// leaves the rest zero. Returns the bytes copied.
template <class T>
size_t fPayloadToRecord(T& ARecord, const void* AData, size_t ALength) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memset(static_cast<void*>(&ARecord), 0, sizeof(T));
    const size_t n = (AData && ALength) ? (ALength < sizeof(T) ? ALength : sizeof(T)) : 0;
    if (n) std::memcpy(static_cast<void*>(&ARecord), AData, n);
    return n;
}
