/*
 * Checks the protocol definitions against literal tables of bytes and values. The tables cover the
 * 8-byte frame head (its template, its little-endian length, frames built with a payload, and the
 * head check), the command catalogue with the reply and push forms of each code, meter model and
 * USB device lookups, code-to-text tables, and copying a received payload into a packed record.
 * Each test compares results case by case, so a change to the wire layout or to any table shows up
 * as a named mismatch.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "packed_testutil.h"
#include "uConfigDef.h"
#include "uProtocolDef.h"

namespace {

// A vector makes EXPECT_EQ compare and print a built frame byte by byte against a literal list.
std::vector<uint8_t> Bytes(const QByteArray& A) {
    return {A.begin(), A.end()};
}

}  // namespace

TEST(ProtocolHead, TemplateKeepsDataIdAndFillsTheRest) {
    TProtocolHead h;
    // With every byte set to 0xAB beforehand, the expected image shows that InitProtocolHead keeps
    // only byte 5 and sets the other seven.
    std::memset(&h, 0xAB, sizeof h);
    InitProtocolHead(h);
    uint8_t img[8];
    std::memcpy(img, &h, 8);
    const uint8_t want[8] = {0xFF, 0x55, 0x00, 0x00, 0x00, 0xAB, 0x00, 0xEE};
    EXPECT_EQ(0, std::memcmp(img, want, 8));
}

TEST(ProtocolHead, LengthTravelsLittleEndian) {
    const TProtocolHead h = MakeProtocolHead(PACKET_WRITE, ZOR_8_RUN_CONFIG_DATA, 7, 0x0102);
    uint8_t img[8];
    std::memcpy(img, &h, 8);
    // Markers FF 55, type 0x01, length 0x0102 stored low byte first as 02 01, command 0xA6, then 7
    // and the end marker EE.
    const uint8_t want[8] = {0xFF, 0x55, 0x01, 0x02, 0x01, 0xA6, 0x07, 0xEE};
    EXPECT_EQ(0, std::memcmp(img, want, 8));
    EXPECT_EQ(h.ByteDataLen[0], 0x02);
    EXPECT_EQ(h.ByteDataLen[1], 0x01);
    EXPECT_EQ(fGetHeadDataLength(fReadProtocolHead(img)), 0x0102);
}

TEST(ProtocolHead, BuildFrameAppendsPayload) {
    const uint8_t payload[3] = {1, 2, 3};
    // Three payload bytes give the length field 03 00, and the payload follows the 8-byte head, so
    // the frame is 11 bytes long.
    EXPECT_EQ(Bytes(fBuildFrame(PACKET_WRITE, CALIBRATION_ZOR8_CHANNEL, 0, payload, 3)),
              (std::vector<uint8_t>{0xFF, 0x55, 0x01, 0x03, 0x00, 0x68, 0x00, 0xEE, 1, 2, 3}));
    EXPECT_EQ(Bytes(fBuildFrame(PACKET_READ, ALIVE, 0)),
              (std::vector<uint8_t>{0xFF, 0x55, 0x00, 0x00, 0x00, 0x23, 0x00, 0xEE}));
    // A null payload carries nothing whatever length is given; a payload over 64 KiB cannot be
    // framed.
    EXPECT_EQ(fBuildFrame(PACKET_WRITE, ALIVE, 1, nullptr, 10).size(), 8);
    // 0x10000 bytes is one more than the largest value a two-byte length field can hold (0xFFFF),
    // so fBuildFrame returns an empty frame.
    std::vector<uint8_t> big(0x10000);
    EXPECT_TRUE(
        fBuildFrame(PACKET_WRITE, METER_SENSOR_LIB_DATA, 0, big.data(), big.size()).isEmpty());
    // 3510 payload bytes plus the 8-byte head make 3518.
    EXPECT_EQ(fBuildFrame(PACKET_WRITE, METER_SENSOR_LIB_DATA, 0, big.data(), 3510).size(), 3518);
}

TEST(ProtocolHead, CheckTable) {
    // A valid head with type 0x10, length 5 and command 0x2A; each case below changes one byte of
    // it.
    const uint8_t good[8] = {0xFF, 0x55, 0x10, 0x05, 0x00, 0x2A, 0x00, 0xEE};
    struct Case {
        int pos;
        uint8_t value;
        THeadCheck want;
    };
    // Types 0x10, 0x14 and 0x16 pass while 0x00, 0x01, 0x15 and 0x17 fail, and commands 0xAE and
    // 0x2A pass while 0x00, 0x13 and 0xAF fail.
    const Case cases[] = {
        {-1, 0, THeadCheck::OK},
        {0, 0xFE, THeadCheck::BadMarker},
        {1, 0x56, THeadCheck::BadMarker},
        {7, 0xEF, THeadCheck::BadMarker},
        {2, 0x00, THeadCheck::BadPacketType},
        {2, 0x01, THeadCheck::BadPacketType},
        {2, 0x15, THeadCheck::BadPacketType},
        {2, 0x17, THeadCheck::BadPacketType},
        {2, 0x16, THeadCheck::OK},
        {2, 0x14, THeadCheck::OK},
        {5, 0x00, THeadCheck::BadCommand},
        {5, 0x13, THeadCheck::BadCommand},
        {5, 0xAF, THeadCheck::BadCommand},
        {5, 0xAE, THeadCheck::OK},
        {3, 0xFF, THeadCheck::OK},  // the length is not judged by the head check
        {6, 0xFF, THeadCheck::OK},
    };
    for (const Case& c : cases) {
        uint8_t h[8];
        std::memcpy(h, good, 8);
        // A negative position leaves the head unchanged, to check that the untouched head is OK.
        if (c.pos >= 0) h[c.pos] = c.value;
        EXPECT_EQ(fCheckProtocolHead(h, 8), c.want) << "byte " << c.pos << " = " << int(c.value);
    }
    // A buffer shorter than the 8-byte head and a null pointer both give Short.
    EXPECT_EQ(fCheckProtocolHead(good, 7), THeadCheck::Short);
    EXPECT_EQ(fCheckProtocolHead(nullptr, 8), THeadCheck::Short);
}

TEST(ProtocolHead, RecePacketTypes) {
    for (int t = 0; t < 256; ++t) {
        // Only 0x10 through 0x14 and 0x16 count as receive types; all 256 values are tried.
        const bool want = (t >= 0x10 && t <= 0x14) || t == 0x16;
        EXPECT_EQ(IsRecePacketType(uint8_t(t)), want) << t;
    }
}

TEST(CmdCatalogue, NamesOfCodes) {
    // 0x14 and 0x17 share one text, 0x45's text ends in a space, and unknown codes give an empty
    // string, so each expected text is compared exactly.
    const std::pair<uint8_t, const char*> cases[] = {
        {0x00, "NONE"},
        {0x10, "ENTER_ONLINE_MODE"},
        {0x14, "WRITE_BIN_FLASH_DATA"},
        {0x17, "WRITE_BIN_FLASH_DATA"},
        {0x18, ""},
        {0x23, "ALIVE"},
        {0x26, ""},
        {0x2A, "METER_RUN_STATE"},
        {0x43, "SAMPLEING_INTERVAL"},
        {0x45, "REAL_READ_DATA "},
        {0x52, "CMD_CHAR_GET_BATTARY_LEVEL"},
        {0x86, "ZOR_8_METER_ORIGINAL_INFO_DATA"},
        {0x94, "CMD_CHAR_MERO_ONECE_REAL_DATA"},
        {0x9A, "SAMPLE_RATE"},
        {0xA6, "ZOR_8_RUN_CONFIG_DATA"},
        {0xAE, "CMD_CHAR_METER_CAL_FORMULA_DATA"},
        {0x13, ""},
        {0xAF, ""},
        {0xFF, ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(CmdCodeToStr(code), QString::fromLatin1(name)) << int(code);
}

// One table holds the commands: a code is valid exactly when the catalogue has it (by a text or,
// for 0x18 and 0x26, by a row without one), and then every reply of it has a form.
TEST(CmdCatalogue, ValidSetMatchesCatalogue) {
    for (int c = 0; c < 256; ++c) {
        const auto code = uint8_t(c);
        // NONE has a text but is excluded, while 0x18 and 0x26 have no text but are still counted.
        const bool listed = (c != NONE && !CmdCodeToStr(code).isEmpty()) || c == 0x18 || c == 0x26;
        EXPECT_EQ(IsValidCmdCode(code), listed) << std::hex << c;
        // A listed code never has the form Invalid; a code with no reply or no push has the form
        // None in that place instead.
        EXPECT_EQ(fReplyForm(code) != TCmdForm::Invalid, listed) << std::hex << c;
        EXPECT_EQ(fPushForm(code) != TCmdForm::Invalid, listed) << std::hex << c;
    }
    EXPECT_EQ(CmdCodeToStr(NONE), "NONE");
    EXPECT_FALSE(IsValidCmdCode(NONE));
    EXPECT_EQ(ALIVE, 0x23);
    EXPECT_EQ(WRITE_BIN_FLASH_DATA, 0x17);
    EXPECT_EQ(WRITE_FLASH_DATA, 0x14);
}

// What the frame layer decodes of each kind of command (its decoding is tested by form in
// FrameReader.FramesAreDecodedByForm).
TEST(CmdCatalogue, FormsOfReplyAndPush) {
    struct TCase {
        uint8_t Code;
        TCmdForm Reply, Push;
    };
    using enum TCmdForm;
    // A code can have a reply form and push None (SAMPLE_RATE), or the reverse (SHOW_MESSAGE), or
    // the same form for both.
    const TCase cases[] = {
        {SAMPLE_RATE, OneByte, None},
        {SET_TIME, Text, None},
        {ALIVE, Alive, OneByte},
        {SENSOR_OUT_RANGE, SingleByte, None},
        {CMD_CHAR_GET_BATTARY_LEVEL, Block, None},
        {CMD_CHAR_GPS_DATA, Block, Block},
        {SHOW_MESSAGE, None, PushText},
        {ZOR8_PUSH_REAL_DATA, None, Block},
        {REAL_READ_DATA, OneByte, Floats},
        {CMD_CHAR_VEX_REAL_DATA, OneByte, Words},
        {CMD_CHAR_ZOR8_ADDTO_REAL_DATA, Block, OneByte},
        {ZOR_8_RUN_CONFIG_DATA, Block, Block},
        {METER_SENSOR_LIB_DATA, Block, None},
        {NONE, Invalid, Invalid},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(fReplyForm(c.Code), c.Reply) << std::hex << int(c.Code);
        EXPECT_EQ(fPushForm(c.Code), c.Push) << std::hex << int(c.Code);
    }
}

TEST(MeterModels, Names) {
    // Codes 95 to 97 and 6 have no name while 98 and 99 do, so the named codes are not one
    // contiguous range.
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "None"},   {1, "ZOR-1"},  {5, "RUQ"},   {11, "ZOR-B"},    {23, "ZOR-4R"},
        {30, "ZOR-8"}, {51, "VEX-1"}, {53, "KZOR"}, {98, "VEX-Demo"}, {99, "Unknown"},
        {96, ""},      {97, ""},      {95, ""},     {6, ""},          {255, ""},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(MeterModelToStr(code), QString::fromLatin1(name)) << int(code);
}

TEST(UsbKinds, VendorLookupTable) {
    struct Case {
        int32_t vid, pid, want;
    };
    // A device type is found only when both the vendor and the product id match a row; anything
    // else, negative ids included, gives 0.
    const Case cases[] = {
        {0x04D8, 0x005E, 99},
        {0x04D8, 0x003F, 99},
        {0x0483, 0x5750, 99},
        {0x0403, 0xC580, 2},
        {0x04FC, 0x05DA, 3},
        {0x10C4, 0xEA70, 98},
        // another product of a listed vendor is not recognised
        {0x04D8, 0x1234, 0},
        {0x10C4, 0x0000, 0},
        {0x0403, 0xFFFF, 0},
        {0x0483, 0x003F, 0},
        {0x1234, 0x005E, 0},
        {0, 0, 0},
        {-1, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(USBVIDToDeviceType(c.vid, c.pid), c.want) << std::hex << c.vid << ":" << c.pid;
}

TEST(UsbKinds, EveryRowIsRecognisedByItsOwnPair) {
    // Each table row must be found by its own pair, so two rows with the same pair but different
    // device types would make one of them fail.
    for (const TUSBVendorRow& r : USB_VENDOR_TABLE)
        EXPECT_EQ(USBVIDToDeviceType(r.VendorID, r.ProductID), r.DeviceType)
            << std::hex << r.VendorID << ":" << r.ProductID;
}

TEST(UsbKinds, DetectCodes) {
    // Types 99 and 98 keep their values, 2, 3 and 1 map to 97, 96 and 51, and 0 or an unlisted
    // type gives 0.
    EXPECT_EQ(fDeviceTypeToDetectCode(99), 99);
    EXPECT_EQ(fDeviceTypeToDetectCode(98), 98);
    EXPECT_EQ(fDeviceTypeToDetectCode(2), 97);
    EXPECT_EQ(fDeviceTypeToDetectCode(3), 96);
    EXPECT_EQ(fDeviceTypeToDetectCode(1), 51);
    EXPECT_EQ(fDeviceTypeToDetectCode(0), 0);
    EXPECT_EQ(fDeviceTypeToDetectCode(4), 0);
}

TEST(CodeTables, SamplingIntervals) {
    // The text table ends at code 13, while the seconds table below also covers codes 16, 30 and
    // 41.
    EXPECT_EQ(SamplingIntervalToStr(1), "600s");
    EXPECT_EQ(SamplingIntervalToStr(8), "0.2s");
    EXPECT_EQ(SamplingIntervalToStr(12), "0.01s");
    EXPECT_EQ(SamplingIntervalToStr(13), QString::fromUtf8("校准用"));
    EXPECT_EQ(SamplingIntervalToStr(14), "");
    EXPECT_EQ(SamplingIntervalToStr(0), "");
    EXPECT_EQ(SamplingIntervalToStr(30), "");

    struct Case {
        uint8_t code;
        float want;
    };
    const Case cases[] = {{1, 600.f},   {7, 1.f},     {12, 0.01f},    {13, 1.f},
                          {16, 1800.f}, {30, 0.005f}, {41, 0.000001f}};
    for (const Case& c : cases) {
        // The value starts at -5 so that a code the table holds is seen to overwrite it.
        TZOR8SampleRate r{c.code, -5.f};
        SamplingIntervalToSeconds(r);
        EXPECT_FLOAT_EQ(r.SampleRateValue, c.want) << int(c.code);
    }
    // For codes outside the table, both fields keep what they held, which the 123.5 start value
    // shows.
    for (uint8_t code : {0, 17, 29, 42, 255}) {
        TZOR8SampleRate r{code, 123.5f};
        SamplingIntervalToSeconds(r);
        EXPECT_EQ(Copy(r.SampleRateValue), 123.5f) << int(code);
        EXPECT_EQ(r.SampleRateCode, code);
    }
}

TEST(CodeTables, ThermocoupleAndLanguage) {
    EXPECT_EQ(ThermocoupleTypeToStr(1), "T");
    EXPECT_EQ(ThermocoupleTypeToStr(2), "K");
    EXPECT_EQ(ThermocoupleTypeToStr(3), "NC");
    EXPECT_EQ(ThermocoupleTypeToStr(0), "");
    EXPECT_EQ(ThermocoupleTypeToStr(4), "");
    EXPECT_EQ(LanguageToStr(1), QString::fromUtf8("英文"));
    EXPECT_EQ(LanguageToStr(2), QString::fromUtf8("中文"));
    EXPECT_EQ(LanguageToStr(3), QString::fromUtf8("法文"));
    // Codes 0 and 4 both give the same fallback text.
    EXPECT_EQ(LanguageToStr(0), QString::fromUtf8("未知"));
    EXPECT_EQ(LanguageToStr(4), QString::fromUtf8("未知"));
}

TEST(ReceivedBlocks, PayloadIsCutOrZeroFilled) {
    // The packed record is 5 bytes long, one for a and four for b, with no padding.
    struct [[gnu::packed]] R {
        uint8_t a;
        uint32_t b;
    } r;
    const uint8_t longer[7] = {1, 2, 3, 4, 5, 6, 7};
    std::memset(&r, 0xCC, sizeof r);
    // Of 7 bytes only 5 fit, so 5 is returned; b takes bytes 2 to 5, which read as 0x05040302 on a
    // little-endian host.
    EXPECT_EQ(fPayloadToRecord(r, longer, 7), 5u);
    EXPECT_EQ(r.a, 1);
    EXPECT_EQ(Copy(r.b), 0x05040302u);
    // With 2 bytes, b gets 0x02 in its low byte and zeros after it, so earlier contents do not
    // survive.
    EXPECT_EQ(fPayloadToRecord(r, longer, 2), 2u);
    EXPECT_EQ(r.a, 1);
    EXPECT_EQ(Copy(r.b), 2u);
    // A null payload copies nothing and returns 0 whatever length is given, and the whole record
    // is zeroed.
    EXPECT_EQ(fPayloadToRecord(r, nullptr, 5), 0u);
    EXPECT_EQ(r.a, 0);
    EXPECT_EQ(Copy(r.b), 0u);
}
