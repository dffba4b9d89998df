#include "uProtocolDef.h"

#include <array>

#include "uAcqDef.h"
#include "uConfigDef.h"
#include "uIdentityDef.h"
#include "uSDFileDef.h"
#include "uSensorLibDef.h"

namespace {

using enum TCmdForm;

// Every command of the protocol, one row each, in ascending order of code: its catalogue text as
// the debug pane shows it, how a reply or acknowledgement and a push of it carry their data, and
// the longest payload each can have. A code without a row is not a command: the frame reader drops
// its frames. 0x17 shares the text of 0x14, 0x45 keeps its trailing blank, and 0x18 and 0x26 have
// none.
//
// The lengths let the reader tell a head from damaged bytes (the protocol has no checksum): a head
// announcing more than its command can carry is no frame. A block carries at most its record (a
// shorter reply is legal and judged by its handler); a text its field and the zero after it; a
// value in the additional byte carries nothing, or gives back at most what the program sent with
// that command. A block or text whose record or field this program does not know may fill a whole
// frame.
struct TCmdDef {
    uint8_t Code;
    const char* Name;
    TCmdForm Reply;   // packet types 0x10 and 0x12
    TCmdForm Push;    // packet type 0x14; None: a push of it is not decoded
    uint16_t Answer;  // longest payload of a reply, an acknowledgement, a refusal or a list piece
    int32_t PushLength;  // longest payload of a push, or kSame, or kExactly
};

// A push as long as the command's answers can be; a push of exactly the command's record.
constexpr int32_t kSame = -1;
constexpr int32_t kExactly = -2;

template <class T>
constexpr uint16_t Rec = static_cast<uint16_t>(sizeof(T));
constexpr uint16_t kValue = 0;
// What a greeting carries along besides its run mode, which nothing reads: at most a text the
// decoder keeps whole (250 characters) and its zero.
constexpr uint16_t kGreeting = 251;
constexpr uint16_t kAny = MAX_RECE_PAYLOAD;
// Texts in fixed fields of the meter: the organisation name and the access password.
constexpr uint16_t kOrgName = sizeof(TZOR8MeterCurrentState::OrgName) + 1;
constexpr uint16_t kPassword = sizeof(TMeterOriginalInfo::MeterPassword);
// What a firmware write carries, given back at most: a text line of the meter's line buffer, or
// a binary block after its offset.
constexpr uint16_t kFlashLine = FLASH_TEXT_LINE_MAX;
constexpr uint16_t kFlashBlock = 4 + FLASH_BIN_BLOCK_MAX;
// The longest calibration block a meter may answer.
constexpr uint16_t kCalibrationFile = CALIBRATION_DATA_READ_MAX_LEN;

constexpr TCmdDef cCmds[] = {
    {ENTER_ONLINE_MODE, "ENTER_ONLINE_MODE", OneByte, None, kValue, kSame},
    {EXIT_ONLINE_MODE, "EXIT_ONLINE_MODE", OneByte, None, kValue, kSame},
    {ERASE_FLASH_DATA, "ERASE_FLASH_DATA", OneByte, None, kValue, kSame},
    {WRITE_FLASH_DATA, "WRITE_BIN_FLASH_DATA", OneByte, None, kFlashLine, kSame},
    {WRITE_BIN_FLASH_DATA, "WRITE_BIN_FLASH_DATA", OneByte, None, kFlashBlock, kSame},
    {WRITE_FLASH_DATA_END, "", OneByte, None, kValue, kSame},
    {SET_TIME, "SET_TIME", Text, None, kAny, kSame},
    {TEMP_UNIT, "TEMP_UNIT", OneByte, None, kValue, kSame},
    {ALIVE, "ALIVE", Alive, OneByte, kGreeting, kSame},
    {DEBUG_TEST, "DEBUG_TEST", Block, None, kAny, kSame},
    {SHOW_MESSAGE, "SHOW_MESSAGE", None, PushText, kAny, kSame},
    {SENSOR_RANGE_UNIT, "", OneByte, None, kValue, kSame},
    {METER_APPFILE_FORMAT, "METER_APPFILE_FORMAT", OneByte, None, kValue, kSame},
    {METER_LANGUAGE_TYPE, "METER_LANGUAGE_TYPE", OneByte, None, kValue, kSame},
    {UPPER_COMPUTER_STATE, "UPPER_COMPUTER_STATE", OneByte, None, kValue, kSame},
    {METER_RUN_STATE, "METER_RUN_STATE", Block, Block, Rec<TZOR8MeterCurrentState>, kSame},
    {METER_PASSWORD, "METER_PASSWORD", Text, None, kPassword, kSame},
    {CMD_CHAR_ZOR_UTC_DATA, "CMD_CHAR_ZOR_UTC_DATA", Block, None, Rec<TMeterUTCData>, kSame},
    {ZOR8_SAMPLE_RATE, "ZOR8_SAMPLE_RATE", Block, None, Rec<TZOR8SampleRate>, kSame},
    {PUSH_APP_STATE, "PUSH_APP_STATE", OneByte, OneByte, kValue, kSame},
    {SENSOR_MODEL, "SENSOR_MODEL", Text, None, kAny, kSame},
    {SENSOR_SN, "SENSOR_SN", Text, None, kAny, kSame},
    {SENSOR_MEASURING_RANGE, "SENSOR_MEASURING_RANGE", Text, None, kAny, kSame},
    {SENSOR_OUT_RANGE, "SENSOR_OUT_RANGE", SingleByte, None, 1, kSame},
    {SENSOR_COEFFICIENT, "SENSOR_COEFFICIENT", Text, None, kAny, kSame},
    {SENSOR_THERM_TYPE, "SENSOR_THERM_TYPE", SingleByte, None, 1, kSame},
    {CMD_CHAR_OTHER_DATA, "CMD_CHAR_OTHER_DATA", Block, None, kAny, kSame},
    {CURRENT_CHANNEL_NO, "CURRENT_CHANNEL_NO", OneByte, None, kValue, kSame},
    {CHANNEL_SUM_COUNT, "CHANNEL_SUM_COUNT", OneByte, None, kValue, kSame},
    {SAMPLEING_INTERVAL, "SAMPLEING_INTERVAL", OneByte, None, kValue, kSame},
    {DIGI_EQUALLY_FILTER, "DIGI_EQUALLY_FILTER", OneByte, None, kValue, kSame},
    {REAL_READ_DATA, "REAL_READ_DATA ", OneByte, Floats, kValue, kAny},
    {CANCEL_REAL_READ_DATA, "CANCEL_REAL_READ_DATA", OneByte, None, kValue, kSame},
    {CMD_CHAR_VEX_REAL_DATA, "CMD_CHAR_VEX_REAL_DATA", OneByte, Words, kValue, kAny},
    {READ_FILE_NAME, "READ_FILE_NAME", Block, None, kAny, kSame},
    {READ_FILE_HEAD_DATA, "READ_FILE_HEAD_DATA", Block, None, kAny, kSame},
    {READ_FILE_DATA, "READ_FILE_DATA", Block, None, kAny, kSame},
    {COMPANY_NAME, "COMPANY_NAME", Text, None, kOrgName, kSame},
    {FIRMWARE_VERSION, "FIRMWARE_VERSION", Text, None, kAny, kSame},
    {FIRMWARE_SN, "FIRMWARE_SN", Text, None, kAny, kSame},
    {PARAMETER_INIT, "PARAMETER_INIT", OneByte, None, kValue, kSame},
    {MANAGE_ID, "MANAGE_ID", Text, None, kAny, kSame},
    {GET_SPACE_OF_HD, "GET_SPACE_OF_HD", Text, None, kAny, kSame},
    {FORMAT_HD_SPACE, "FORMAT_HD_SPACE", OneByte, None, kValue, kSame},
    {CMD_CHAR_GET_BATTARY_LEVEL, "CMD_CHAR_GET_BATTARY_LEVEL", Block, None, Rec<TMeterBattaryLevel>,
     kSame},
    {CMD_CHAR_GPS_DATA, "CMD_CHAR_GPS_DATA", Block, Block, Rec<TMeterGPSData>, kSame},
    {COEFFICIENT_HOTFLOW_OLD, "COEFFICIENT_HOTFLOW_OLD", OneByte, None, kValue, kSame},
    {CALIBRATION_TEMP_OLD, "CALIBRATION_TEMP_OLD", OneByte, None, kValue, kSame},
    {CALIBRATION_BATTERY_VOLTAGE, "CALIBRATION_BATTERY_VOLTAGE", OneByte, None, kValue, kSame},
    {CALIBRATION_HOTFLOW, "CALIBRATION_HOTFLOW", Block, None, kAny, kSame},
    {CALIBRATION_TEMP, "CALIBRATION_TEMP", Block, None, kAny, kSame},
    {CALIBRATION_DATA, "CALIBRATION_DATA", Block, None, kCalibrationFile, kSame},
    {CALIBRATION_ZOR8_CHANNEL, "CALIBRATION_ZOR8_CHANNEL", Block, None, kAny, kSame},
    {SD_BASE_DATA, "SD_BASE_DATA", Block, None, Rec<TSDDeleteFileResult>, kSame},
    {SD_GET_FILE_LIST, "SD_GET_FILE_LIST", Block, None, kAny, kSame},
    {SD_GET_FILE_HEAD, "SD_GET_FILE_HEAD", Block, None, Rec<TSDFileHeadDataResult>, kSame},
    {SD_GET_FILE_DATA, "SD_GET_FILE_DATA", Block, None, Rec<TSDFileRealDataResult>, kSame},
    {CMD_CHAR_FACTORY_HARDWARE_DATA, "CMD_CHAR_FACTORY_HARDWARE_DATA", Block, None,
     Rec<TFactoryData>, kSame},
    {CMD_CHAR_FACTORY_CHANNEL_DATA, "CMD_CHAR_FACTORY_CHANNEL_DATA", Block, None,
     Rec<TArrayChannelFactoryData>, kSame},
    {FACTORY_COMM_CHANNEL_DATA, "FACTORY_COMM_CHANNEL_DATA", Block, None,
     Rec<TCommChannelFactoryData>, kSame},
    {ZOR_8_METER_ORIGINAL_INFO_DATA, "ZOR_8_METER_ORIGINAL_INFO_DATA", Block, None,
     Rec<TMeterOriginalInfo>, kSame},
    {ZOR_8_FACTORY_DATA, "ZOR_8_FACTORY_DATA", Block, None, Rec<TZOR8FactoryData>, kSame},
    {ZOR_8_FACTORY_CHANNEL_DATA, "ZOR_8_FACTORY_CHANNEL_DATA", Block, None,
     Rec<TZOR8ArrayChannelFactoryData>, kSame},
    {CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA, "CMD_CHAR_FACTORY_DIGIT_CHANNEL_DATA", Block, None,
     Rec<TMERODIOChannelFactoryData>, kSame},
    {ZOR8_START_REAL_DATA, "ZOR8_START_REAL_DATA", Block, Block, Rec<TMeterStartData>, kSame},
    {ZOR8_STOP_REAL_DATA, "ZOR8_STOP_REAL_DATA", Block, Block, Rec<TMeterStopData>, kSame},
    {ZOR8_PUSH_REAL_DATA, "ZOR8_PUSH_REAL_DATA", None, Block, Rec<TZOR8SendRealData>, kExactly},
    {CMD_CHAR_ZOR8_ADDTO_REAL_DATA, "CMD_CHAR_ZOR8_ADDTO_REAL_DATA", Block, OneByte,
     Rec<TAddToMeterReturnData>, kValue},
    {CMD_CHAR_MERO_ONECE_REAL_DATA, "CMD_CHAR_MERO_ONECE_REAL_DATA", Block, Block,
     Rec<TZOR8SendRealData>, kSame},
    {CMD_CHAR_PRE_DAQ_DATA, "CMD_CHAR_PRE_DAQ_DATA", Block, None, kAny, kSame},
    {CMD_CHAR_RW_RELATION_ID, "CMD_CHAR_RW_RELATION_ID", Block, Block, Rec<TRetDaqRelationID>,
     kSame},
    {SAMPLE_RATE, "SAMPLE_RATE", OneByte, None, kValue, kSame},
    {CHANNEL_RUN_CONFIG_DATA, "CHANNEL_RUN_CONFIG_DATA", Block, None,
     Rec<TArrayChannelRunConfigData>, kSame},
    {SENSOR_TEMPLET_DATA, "SENSOR_TEMPLET_DATA", Block, None, Rec<TArraySensorTempletData>, kSame},
    {EXT_FUNC_CONFIG_DATA, "EXT_FUNC_CONFIG_DATA", Block, Block, Rec<TExtFuncConfigData>, kSame},
    {NUX_RUN_CONFIG_DATA, "NUX_RUN_CONFIG_DATA", Block, None, Rec<TNUXChannelConfigData>, kSame},
    {VEX_RUN_CONFIG_DATA, "VEX_RUN_CONFIG_DATA", Block, None, Rec<TVEXRunConfigData>, kSame},
    {METER_DISPLAY_CONFIG_DATA, "METER_DISPLAY_CONFIG_DATA", Block, Block,
     Rec<TMeterDisplayConfigData>, kSame},
    {ZOR_8_RUN_CONFIG_DATA, "ZOR_8_RUN_CONFIG_DATA", Block, Block,
     Rec<TZOR8ArrayChannelRunConfigData>, kSame},
    {ZOR_8_SENSOR_TEMPLET_DATA, "ZOR_8_SENSOR_TEMPLET_DATA", Block, Block,
     Rec<TZOR8ArraySensorTempletSumData>, kSame},
    {METER_SENSOR_LIB_DATA, "METER_SENSOR_LIB_DATA", Block, None, Rec<TSensorModelLibSumData>,
     kSame},
    {METER_SENSOR_UNIT_CLASS_DATA, "METER_SENSOR_UNIT_CLASS_DATA", Block, None,
     Rec<TSensorUnitClassSumData>, kSame},
    {ZOR_8_SENSOR_CAL_PARAM_DATA, "ZOR_8_SENSOR_CAL_PARAM_DATA", Block, Block,
     Rec<TSensorCalParamSum>, kSame},
    {METER_SENSOR_TYPE_DATA, "METER_SENSOR_TYPE_DATA", Block, Block, Rec<TSensorTypeSumData>,
     kSame},
    {CMD_CHAR_METER_RUN_PARAM_DATA, "CMD_CHAR_METER_RUN_PARAM_DATA", Block, Block,
     Rec<TMeterRunParamDefData>, kSame},
    {CMD_CHAR_METER_COMM_PARAM_DATA, "CMD_CHAR_METER_COMM_PARAM_DATA", Block, Block,
     Rec<TMeterCommParamData>, kSame},
    {CMD_CHAR_METER_CAL_FORMULA_DATA, "CMD_CHAR_METER_CAL_FORMULA_DATA", Block, Block,
     Rec<TCalculationFormulaData>, kSame},
};

struct TCmdIndex {
    std::array<const char*, 256> Name{};
    std::array<TCmdForm, 256> Reply{};
    std::array<TCmdForm, 256> Push{};
    std::array<TFrameLengths, 256> Answer{};
    std::array<TFrameLengths, 256> PushLengths{};
    std::array<TFrameLengths, 256> Any{};  // of a frame of any packet type
};

constexpr TCmdIndex MakeCmdIndex() {
    TCmdIndex t;
    t.Name[NONE] = "NONE";  // named, yet no command
    // A code that is no command: its frames are skipped by their own length, whatever it is.
    for (int k = 0; k < 256; ++k) t.Answer[k] = t.PushLengths[k] = t.Any[k] = {0, kAny};
    for (const TCmdDef& d : cCmds) {
        t.Name[d.Code] = d.Name;
        t.Reply[d.Code] = d.Reply;
        t.Push[d.Code] = d.Push;
        t.Answer[d.Code] = {0, d.Answer};
        const uint16_t push = d.PushLength >= 0 ? static_cast<uint16_t>(d.PushLength) : d.Answer;
        t.PushLengths[d.Code] = {d.PushLength == kExactly ? push : uint16_t(0), push};
        t.Any[d.Code] = {0, push > d.Answer ? push : d.Answer};
    }
    return t;
}

constexpr bool RowsAreOrderedAndDecodable() {
    int last = NONE;
    for (const TCmdDef& d : cCmds) {
        if (d.Code <= last || d.Reply == Invalid || d.Push == Invalid) return false;
        if (d.Answer > kAny || d.PushLength > kAny || d.PushLength < kExactly) return false;
        last = d.Code;
    }
    return true;
}
static_assert(RowsAreOrderedAndDecodable(),
              "one row per command, in ascending order, with a reply form, a push form and "
              "lengths a frame can have");

constexpr TCmdIndex cCmdIndex = MakeCmdIndex();

constexpr TFrameLengthTable MakeFrameLengthTable() {
    TFrameLengthTable t{};
    for (int k = 0; k < 256; ++k) {
        t.ByKind[0][k] = cCmdIndex.Answer[size_t(k)];
        t.ByKind[1][k] = cCmdIndex.PushLengths[size_t(k)];
        t.ByKind[2][k] = cCmdIndex.Any[size_t(k)];
        t.Valid[k] = cCmdIndex.Reply[size_t(k)] != TCmdForm::Invalid;
    }
    return t;
}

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

constexpr TFrameLengthTable gFrameLengthTable = MakeFrameLengthTable();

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
    const char* name = cCmdIndex.Name[ACmdCode];
    return name ? QString::fromLatin1(name) : QString();
}

TCmdForm fReplyForm(uint8_t ACmdCode) {
    return cCmdIndex.Reply[ACmdCode];
}

TCmdForm fPushForm(uint8_t ACmdCode) {
    return cCmdIndex.Push[ACmdCode];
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
