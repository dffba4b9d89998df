// The receive side of the frame layer: joining pieces, cutting and checking frames, decoding each
// into one event, routing by the meter's model, and the secrets kept out of dumps.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "commhandle_testutil.h"
#include "meterrecord_testutil.h"
#include "packed_testutil.h"
#include "scope_testutil.h"
#include "uAppDataDef.h"
#include "uIdentityDef.h"

using namespace chtest;

namespace {

// Adds nothing to CommHandleFixture; it only gives these tests their own suite name.
class FrameReader : public CommHandleFixture {};

// One push frame with a 55-byte payload, 63 bytes in all. Each head is 8 bytes, as kLib.mid(8)
// being kLib's payload shows. The third Frame argument is the head's additional byte at index 6,
// which FramesAreDecodedByForm compares with AddDataID.
const QByteArray kLive = Frame(PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 0, Pattern(55));
// An acknowledgement with additional byte 7 and no payload. It decodes as a one-byte
// acknowledgement, so its event carries ParamNum 1, as the ack row of StreamCases expects.
const QByteArray kAck = Frame(PACKET_EXECUTED, SAMPLE_RATE, 7);
// An ALIVE reply with no payload. It decodes with ParamNum 0 and the additional byte 2 as its
// CharValue.
const QByteArray kAlive = Frame(PACKET_REPLY, ALIVE, 2);
// 3510 payload bytes make 3518 bytes on the wire, longer than every piece size used, so the reader
// must join it across many reads.
const QByteArray kLib = Frame(PACKET_REPLY, METER_SENSOR_LIB_DATA, 0, Pattern(3510, 3));
// A file list piece may fill a whole frame.
const QByteArray kLargest = Frame(PACKET_REPLY, SD_GET_FILE_LIST, 0, Pattern(5993, 5));

// What one decoded event must show: packet type, command and ParamNum, checked in event order.
struct TExpect {
    uint8_t Type;
    uint8_t Cmd;
    int32_t ParamNum;
};

// One framing scenario: a stream, how it is fed, the events expected in order, and how many bytes
// stay stored for that CommID afterwards.
struct TStreamCase {
    std::string Name;
    QByteArray Stream;
    int Piece;  // 0: one read
    // Frames lists every expected event in the order the reader must raise them; an empty list
    // means the stream yields none.
    std::vector<TExpect> Frames;
    int Tail;  // bytes stored afterwards
};

std::vector<TStreamCase> StreamCases() {
    const TExpect live{PACKET_PUSH, ZOR8_PUSH_REAL_DATA, 55};
    const TExpect ack{PACKET_EXECUTED, SAMPLE_RATE, 1};
    const TExpect alive{PACKET_REPLY, ALIVE, 0};
    // A head with length zero whose byte 7 is not the end marker. The reader drops only its
    // leading FF and searches on, so kAlive behind it still decodes.
    const QByteArray badEnd = Bytes({0xFF, 0x55, 0x10, 0x00, 0x00, 0x23, 0x00, 0x00});
    // 5994 payload bytes: one more than a meter may send.
    const QByteArray oversize = Bytes({0xFF, 0x55, 0x10, 0x6A, 0x17, 0xA8, 0x00, 0xEE});
    // The length field is 0xFFFF little-endian, 65535 payload bytes. Fed in two-byte pieces, the
    // head must be refused from its 8 bytes alone rather than held while the reader waits for a
    // payload that is not there.
    const QByteArray maxLength = Bytes({0xFF, 0x55, 0x10, 0xFF, 0xFF, 0xA8, 0x00, 0xEE});
    // A trailing FF is kept because it may start a head (Tail 1). FF followed by anything but 55
    // is dropped (Tail 0). A trailing FF 55 is kept as 2 bytes while the 00 before it goes. 200
    // bytes of kLib stay stored whole, waiting for the other 3318.
    return {
        {"one frame", kLive, 0, {live}, 0},
        {"one-byte pieces", kLive + kAck + kAlive, 1, {live, ack, alive}, 0},
        {"two frames and the start of a third", kLive + kAck + kAlive.left(3), 0, {live, ack}, 3},
        {"garbage before a head", Bytes({0x01, 0xFF, 0x00, 0x55, 0xEE}) + kLive, 0, {live}, 0},
        {"garbage before a head in pieces", Bytes({0x01, 0xFF, 0x00, 0x55}) + kLive, 3, {live}, 0},
        {"bad end marker drops that head only", badEnd + kAlive, 0, {alive}, 0},
        {"bad end marker in pieces", badEnd + kAlive, 3, {alive}, 0},
        {"stray FF 55 right before a frame", Bytes({0xFF, 0x55}) + kLive, 0, {live}, 0},
        {"3518-byte frame in 63-byte pieces", kLib, 63, {{PACKET_REPLY, 0xA8, 3510}}, 0},
        {"largest frame in 100-byte pieces", kLargest, 100, {{PACKET_REPLY, 0x71, 5993}}, 0},
        {"oversize length field", oversize + kAlive, 0, {alive}, 0},
        {"oversize length field in pieces", maxLength + kAlive, 2, {alive}, 0},
        // Skipped by its own length: the frame hidden in its payload is not decoded.
        {"unknown packet type", Frame(0x15, ALIVE, 0, kLive) + kAck, 0, {ack}, 0},
        {"unknown packet type in pieces", Frame(0x17, ALIVE, 0, kLive) + kAck, 5, {ack}, 0},
        {"invalid command code", Frame(PACKET_REPLY, 0x19, 0, kLive) + kAck, 0, {ack}, 0},
        {"host packet type", Frame(PACKET_READ, ALIVE, 0) + kAck, 0, {ack}, 0},
        {"lone FF kept", kLive + Bytes({0xFF}), 0, {live}, 1},
        {"FF without 55 dropped", kLive + Bytes({0xFF, 0x00}), 0, {live}, 0},
        {"FF without 55 dropped in one-byte pieces",
         kLive + Bytes({0xFF, 0x00, 0x09}),
         1,
         {live},
         0},
        {"FF 55 kept", kLive + Bytes({0x00, 0xFF, 0x55}), 0, {live}, 2},
        {"head without its payload", kLib.left(200), 0, {}, 200},
        {"garbage only", Bytes({0x00, 0x55, 0xEE, 0x12}), 0, {}, 0},
    };
}

// Each row gets its own CommID built from its name, so bytes one row leaves stored cannot complete
// a frame in the next. Stored bytes are kept per CommID.
TEST_F(FrameReader, StreamsAreCutIntoFrames) {
    for (const TStreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.Name);
        FEvents.clear();
        const QString id = QStringLiteral("/dev/ttyS") + QString::fromStdString(c.Name);
        SetListMeter(id, METER_MODEL_ZOR8);
        Feed(c.Stream, c.Piece, id);
        // ASSERT rather than EXPECT, so the per-event loop below never indexes past the events
        // that actually came.
        ASSERT_EQ(FEvents.size(), c.Frames.size());
        for (size_t k = 0; k < c.Frames.size(); ++k) {
            EXPECT_EQ(FEvents[k].CommID, id);
            EXPECT_EQ(FEvents[k].DataType, c.Frames[k].Type) << k;
            EXPECT_EQ(FEvents[k].CmdChar, c.Frames[k].Cmd) << k;
            EXPECT_EQ(Copy(FEvents[k].ParamNum), Copy(c.Frames[k].ParamNum)) << k;
        }
        // The stored remainder after the last read must match the row's Tail exactly, neither lost
        // nor duplicated.
        EXPECT_EQ(FHandle.fGetLastReceBuf(id).size(), c.Tail);
    }
}

// 3518 bytes in 63-byte pieces is 55 full pieces and a last one of 53 bytes. The event still
// carries the payload at the start of the value area.
TEST_F(FrameReader, LongFrameInPiecesArrivesWhole) {
    Feed(kLib, 63);
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].Value.left(3510), kLib.mid(8));
    // Past the payload, the value area is zero up to CMD_HANDLE_VALUE_SIZE.
    EXPECT_EQ(FEvents[0].Value.mid(3510), QByteArray(int(CMD_HANDLE_VALUE_SIZE) - 3510, '\0'));
}

// Wherever a read is split, the frames and the stored bytes are those of the unsplit read.
TEST_F(FrameReader, SplitAtEveryOffsetGivesTheSameFrames) {
    // Trace of the stream. The leading 00 FF is dropped because the FF is followed by kLive's FF.
    // kLive is event 1, and FF 01 02 is dropped. The COMPANY_NAME reply is event 2, and the
    // bad-end head is dropped. kAck is event 3. The 0x15 frame is skipped by its length. kAlive is
    // event 4. That leaves 4 events and 20 stored bytes.
    const QByteArray stream = Bytes({0x00, 0xFF}) + kLive + Bytes({0xFF, 0x01, 0x02}) +
                              Frame(PACKET_REPLY, COMPANY_NAME, 1, "ORG\0x") +
                              Bytes({0xFF, 0x55, 0x10, 0, 0, 0x23, 0, 0x00}) + kAck +
                              Frame(0x15, ALIVE, 0, Pattern(9)) + kAlive + kLive.left(20);
    Feed(stream, 0, kListMeter);
    const std::vector<TRecorded> whole = FEvents;
    const QByteArray wholeTail = FHandle.fGetLastReceBuf(kListMeter);
    ASSERT_EQ(whole.size(), 4u);
    ASSERT_EQ(wholeTail.size(), 20);

    // k runs from 0 to the size inclusive. k = 0 and k = size each feed the stream in one read,
    // and the two ifs keep an empty chunk from being fed.
    for (int k = 0; k <= stream.size(); ++k) {
        SCOPED_TRACE(k);
        const QString id = QStringLiteral("split") + QString::number(k);
        SetListMeter(id, METER_MODEL_ZOR8);
        FEvents.clear();
        if (k > 0) Feed(stream.left(k), 0, id);
        if (k < stream.size()) Feed(stream.mid(k), 0, id);
        ASSERT_EQ(FEvents.size(), whole.size());
        for (size_t e = 0; e < whole.size(); ++e) {
            // Only the CommID is swapped into the reference event, because each split offset uses
            // its own ID.
            TRecorded expected = whole[e];
            expected.CommID = id;
            EXPECT_TRUE(FEvents[e] == expected) << e;
        }
        EXPECT_EQ(FHandle.fGetLastReceBuf(id), wholeTail);
    }
    // The same stream is also fed in fixed pieces of 1 to 9 bytes, comparing value areas and the
    // stored remainder with the single read.
    for (int piece = 1; piece <= 9; ++piece) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        const QString id = QStringLiteral("piece") + QString::number(piece);
        SetListMeter(id, METER_MODEL_ZOR8);
        FEvents.clear();
        Feed(stream, piece, id);
        ASSERT_EQ(FEvents.size(), whole.size());
        for (size_t e = 0; e < whole.size(); ++e)
            EXPECT_EQ(Copy(FEvents[e].Value), Copy(whole[e].Value));
        EXPECT_EQ(FHandle.fGetLastReceBuf(id), wholeTail);
    }
}

// The two devices' halves interleave. Each frame completes only from bytes stored under its own
// CommID, so the events keep their own ID and command.
TEST_F(FrameReader, StoredBytesAreKeptPerCommID) {
    const QString other = QStringLiteral("/dev/ttyUSB1");
    SetListMeter(other, METER_MODEL_ZOR8);
    Feed(kLive.left(30), 0, kListMeter);
    Feed(kAck.left(5), 0, other);
    Feed(kLive.mid(30), 0, kListMeter);
    Feed(kAck.mid(5), 0, other);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].CommID, kListMeter);
    EXPECT_EQ(FEvents[0].CmdChar, ZOR8_PUSH_REAL_DATA);
    EXPECT_EQ(FEvents[1].CommID, other);
    EXPECT_EQ(FEvents[1].CmdChar, SAMPLE_RATE);
}

// ---- Whose bytes -------------------------------------------------------------------------

struct TRouteCase {
    // The model the chunk's CommID has, either in the detection record or in its list entry.
    uint8_t Model;
    bool Detecting;  // the detection record's CommID, else a list entry
    // Frames: cut and decoded as usual. Raw: the whole chunk handed up as one event. Ignored: no
    // event and nothing stored.
    enum { Frames, Raw, Ignored } Result;
    QString Message;  // part of a red message, empty: no message at all
};

// In every row the chunk is kLive plus the first 4 bytes of kAck. So framing shows as one event
// with 4 bytes stored, and raw handling shows as one 67-byte event.
TEST_F(FrameReader, ChunksAreRoutedByModel) {
    const QString id = QStringLiteral("/dev/hidraw9");
    const std::vector<TRouteCase> cases = {
        {METER_MODEL_ZOR8, false, TRouteCase::Frames, {}},
        {METER_MODEL_ZOR8, true, TRouteCase::Frames, {}},
        {METER_MODEL_UNKNOWN, true, TRouteCase::Frames, {}},
        {METER_MODEL_ZOR1, false, TRouteCase::Frames, {}},
        {METER_MODEL_ZOR4, false, TRouteCase::Frames, {}},
        {METER_MODEL_MERO, false, TRouteCase::Frames, {}},
        {METER_MODEL_KZOR, true, TRouteCase::Frames, {}},
        {METER_MODEL_PROTOTYPE, true, TRouteCase::Raw, {}},
        {METER_MODEL_PROTOTYPE, false, TRouteCase::Raw, {}},
        {METER_MODEL_NONE, false, TRouteCase::Ignored, {}},
        {METER_MODEL_VEX1, true, TRouteCase::Ignored, {}},
        {METER_MODEL_PID, false, TRouteCase::Ignored, {}},
        {METER_MODEL_NUX1, true, TRouteCase::Ignored, {}},
        {METER_MODEL_NUX1, false, TRouteCase::Ignored, "无效的设备类型[/dev/hidraw9],"},
        {METER_MODEL_USB_TEST, true, TRouteCase::Ignored, "无效的设备类型[97][/dev/hidraw9],"},
        {METER_MODEL_USB_TEST2, false, TRouteCase::Ignored, "无效的设备类型[/dev/hidraw9],"},
        {METER_MODEL_ZORG, false, TRouteCase::Ignored, "无效的设备类型[/dev/hidraw9],"},
    };
    for (const TRouteCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Model) << (c.Detecting ? " detecting" : " list"));
        // The list is emptied each row so only this row's entry, if any, can match the ID.
        TMeterRecordTestPeer::Clear(FList);
        // The detection record first gets some other ID, so list rows cannot match through it.
        // Detecting rows then put the chunk's ID and the model there.
        FInit.CommID = QStringLiteral("/dev/other");
        if (c.Detecting) {
            FInit.CommID = id;
            FInit.MeterModel = c.Model;
        } else {
            SetListMeter(id, c.Model);
        }
        FEvents.clear();
        FMsgs.clear();
        const QByteArray chunk = kLive + kAck.left(4);
        Feed(chunk, 0, id);
        switch (c.Result) {
            case TRouteCase::Frames:
                ASSERT_EQ(FEvents.size(), 1u);
                EXPECT_EQ(FEvents[0].CmdChar, ZOR8_PUSH_REAL_DATA);
                EXPECT_EQ(FHandle.fGetLastReceBuf(id), kAck.left(4));
                Feed(kAck.mid(4), 0, id);  // leave nothing stored for the next row
                break;
            case TRouteCase::Raw:
                ASSERT_EQ(FEvents.size(), 1u);
                // The raw event always has CmdChar 1 and DataType PACKET_REPLY, with ParamNum
                // equal to the chunk length (63 + 4 = 67). Nothing is stored, since no framing
                // took place.
                EXPECT_EQ(FEvents[0].CmdChar, 1);
                EXPECT_EQ(FEvents[0].DataType, PACKET_REPLY);
                EXPECT_EQ(Copy(FEvents[0].ParamNum), chunk.size());
                EXPECT_EQ(FEvents[0].Value.left(chunk.size()), chunk);
                EXPECT_TRUE(FHandle.fGetLastReceBuf(id).isEmpty());
                break;
            case TRouteCase::Ignored:
                EXPECT_TRUE(FEvents.empty());
                EXPECT_TRUE(FHandle.fGetLastReceBuf(id).isEmpty());
                // Whether an ignored model is silent or gets a red line depends on the model and
                // on where it was found. NUX1 is silent when detecting but reported as a list
                // entry.
                if (c.Message.isEmpty())
                    EXPECT_TRUE(FMsgs.empty());
                else
                    EXPECT_TRUE(HasMsg(c.Message, clr::Red));
                break;
        }
    }
}

// An ID in neither the list nor the detection record is dropped before any framing: no event,
// nothing stored, and a red line naming the ID.
TEST_F(FrameReader, UnknownCommIDIsIgnored) {
    const QString stranger = QStringLiteral("/dev/ttyACM7");
    Feed(kLive + kAck.left(3), 0, stranger);
    EXPECT_TRUE(FEvents.empty());
    EXPECT_TRUE(FHandle.fGetLastReceBuf(stranger).isEmpty());
    EXPECT_TRUE(HasMsg("无效的通信ID[/dev/ttyACM7],本数据包放弃!", clr::Red));

    // An empty CommID is no device, even while the detection record is empty.
    FInit.CommID.clear();
    FInit.MeterModel = METER_MODEL_ZOR8;
    FMsgs.clear();
    // pDebug hands the bytes in with no CommID, as the empty brackets in the expected line show.
    // An empty detection CommID does not make that match.
    FHandle.pDebug(reinterpret_cast<const uint8_t*>(kLive.constData()), int(kLive.size()));
    EXPECT_TRUE(FEvents.empty());
    EXPECT_TRUE(HasMsg("无效的通信ID[]", clr::Red));
}

// A prototype chunk of CMD_HANDLE_VALUE_SIZE + 10 bytes does not fit one value area. It goes up as
// a full-area event and then a 10-byte event, and the two joined give back the chunk.
TEST_F(FrameReader, PrototypeChunkLargerThanTheValueAreaGoesUpInPieces) {
    FInit.MeterModel = METER_MODEL_PROTOTYPE;
    const QByteArray chunk = Pattern(int(CMD_HANDLE_VALUE_SIZE) + 10);
    Feed(chunk, 0, kInitMeter);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(Copy(FEvents[0].ParamNum), int(CMD_HANDLE_VALUE_SIZE));
    EXPECT_EQ(Copy(FEvents[1].ParamNum), 10);
    EXPECT_EQ(FEvents[0].Value + FEvents[1].Value.left(10), chunk);
}

// ---- Decoding ----------------------------------------------------------------------------

struct TDecodeCase {
    std::string Name;
    QByteArray Frame;
    bool Event;
    int32_t ParamNum;
    uint8_t CharValue;
    // The value area holds Value first and zeros after it, up to CMD_HANDLE_VALUE_SIZE.
    QByteArray Value;  // the value area up to here; all zero after it
};

std::vector<TDecodeCase> DecodeCases() {
    // Two floats in 8 bytes plus 2 extra bytes. Pushed floats give ParamNum 10 / 4 = 2, and the
    // value area keeps only the first 8 bytes, so the extra 9 must not show.
    QByteArray floats(10, '\0');
    const float f[2] = {1.5f, -2.25f};
    std::memcpy(floats.data(), f, 8);
    floats[8] = 9;
    // 300 bytes of text, to show text stored as a length byte of 250 followed by 250 characters.
    const QByteArray longText(300, 'a');
    // Frame arguments are packet type, command, additional byte and payload. Text comes out as a
    // length byte and the text, "ABC\0XYZ" giving 03 ABC. Single-byte forms take CharValue from
    // the payload byte when there is one. Pushed words halve the length, so 5 bytes give 2 words
    // and 4 bytes kept.
    return {
        {"one-byte acknowledgement ignores its payload",
         Frame(0x12, 0x14, 7, "xyz"),
         true,
         1,
         7,
         {}},
        {"one-byte acknowledgement", Frame(0x12, 0x4E, 0), true, 1, 0, {}},
        {"text up to its zero byte", Frame(0x10, 0x4B, 3, QByteArray("ABC\0XYZ", 7)), true, 1, 3,
         QByteArray("\x03"
                    "ABC")},
        {"text without zero byte", Frame(0x12, 0x20, 0, "Hi"), true, 1, 0, QByteArray("\x02Hi")},
        {"text cut to 250", Frame(0x10, 0x4C, 0, longText), true, 1, 0,
         QByteArray(1, char(250)) + QByteArray(250, 'a')},
        {"ALIVE reply carries run mode and payload", Frame(0x10, 0x23, 2, "\x01\x02\x03"), true, 3,
         2, "\x01\x02\x03"},
        {"ALIVE reply without payload", Frame(0x10, 0x23, 2), true, 0, 2, {}},
        {"single-byte payload", Frame(0x10, 0x33, 9, "\x05"), true, 1, 5, {}},
        {"single-byte payload of wrong length", Frame(0x10, 0x35, 0, "\x05\x06"), false, 0, 0, {}},
        {"block reply", Frame(0x10, 0x52, 0, Pattern(20)), true, 20, 0, Pattern(20)},
        {"block acknowledgement", Frame(0x12, 0xA6, 0, Pattern(400)), true, 400, 0, Pattern(400)},
        {"reply of a pushed-only text", Frame(0x10, 0x25, 0, "x"), false, 0, 0, {}},
        {"reply of a live sample", Frame(0x10, 0x92, 0, Pattern(55)), false, 0, 0, {}},
        {"accepted carries nothing", Frame(0x11, 0x90, 3, "abc"), true, 0, 0, {}},
        {"refused carries the additional byte", Frame(0x13, 0x2B, 4, "abc"), true, 0, 4, {}},
        {"pushed floats", Frame(0x14, 0x45, 0, floats), true, 2, 0, floats.left(8)},
        {"pushed words", Frame(0x14, 0x47, 0, "\x01\x02\x03\x04\x05"), true, 2, 0,
         "\x01\x02\x03\x04"},
        {"pushed text", Frame(0x14, 0x25, 0, "hello"), true, 5, 0, "hello"},
        {"pushed one-byte", Frame(0x14, 0x23, 1), true, 1, 1, {}},
        {"pushed live sample", Frame(0x14, 0x92, 0, Pattern(55)), true, 55, 0, Pattern(55)},
        {"pushed battery is dropped", Frame(0x14, 0x52, 0, Pattern(20)), false, 0, 0, {}},
        {"file list piece", Frame(0x16, 0x71, 2, Pattern(30)), true, 30, 0, Pattern(30)},
        {"other command as list piece", Frame(0x16, 0x72, 0, Pattern(30)), false, 0, 0, {}},
    };
}

// Each row follows a frame that filled the whole value area, so a byte left over shows.
TEST_F(FrameReader, FramesAreDecodedByForm) {
    // A frame that fills the whole value area with 0xEE and carries additional byte 0x77. Fed
    // before each row, it makes any byte or field the decoder does not reset show up in the row's
    // event.
    const QByteArray dirty =
        Frame(PACKET_REPLY, SD_GET_FILE_LIST, 0x77, QByteArray(int(MAX_RECE_PAYLOAD), char(0xEE)));
    for (const TDecodeCase& c : DecodeCases()) {
        SCOPED_TRACE(c.Name);
        // The dirty frame's own event is cleared right after, so only the row's event is checked.
        Feed(dirty);
        FEvents.clear();
        FMsgs.clear();
        Feed(c.Frame);
        if (!c.Event) {
            EXPECT_TRUE(FEvents.empty());
            continue;
        }
        ASSERT_EQ(FEvents.size(), 1u);
        const TRecorded& e = FEvents[0];
        // The head fills the event: byte 2 gives the type, byte 5 the command, and byte 6 goes
        // into both AddDataID and ChannelNo.
        EXPECT_EQ(e.DataType, uint8_t(c.Frame[2]));
        EXPECT_EQ(e.CmdChar, uint8_t(c.Frame[5]));
        EXPECT_EQ(e.AddDataID, uint8_t(c.Frame[6]));
        EXPECT_EQ(Copy(e.ChannelNo), uint8_t(c.Frame[6]));
        EXPECT_EQ(Copy(e.ParamNum), Copy(c.ParamNum));
        EXPECT_EQ(e.CharValue, c.CharValue);
        EXPECT_EQ(e.Value.left(c.Value.size()), Copy(c.Value));
        EXPECT_EQ(e.Value.mid(c.Value.size()),
                  QByteArray(int(CMD_HANDLE_VALUE_SIZE) - int(c.Value.size()), '\0'));
    }
}

// A push of a command the program takes no push of is dropped, and the debug pane names it.
TEST_F(FrameReader, APushWithoutAFormIsDroppedWithALineNamingIt) {
    struct TCase {
        int Language;
        QByteArray Frame;
        const char* Line;
    };
    // The dropped-push line follows the language set by the scope, each with its command in hex
    // and the payload length.
    const TCase cases[] = {
        {alChinese, Frame(PACKET_PUSH, CMD_CHAR_GET_BATTARY_LEVEL, 0, Pattern(20)),
         "未知的推送: 命令字[0x52], 长度[20], 放弃."},
        {alEnglish, Frame(PACKET_PUSH, ENTER_ONLINE_MODE, 3),
         "Unknown push: command 0x10, 0 bytes, dropped."},
        {alFrench, Frame(PACKET_PUSH, METER_SENSOR_LIB_DATA, 0, Pattern(300)),
         "Poussée inconnue : commande 0xA8, 300 octets, ignorée."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        const testscope::TLanguageScope language(c.Language);
        FEvents.clear();
        FMsgs.clear();
        // kAck behind each dropped push shows that the reader carries on: exactly one event, the
        // ack's.
        Feed(c.Frame + kAck);
        ASSERT_EQ(FEvents.size(), 1u);
        EXPECT_EQ(FEvents[0].CmdChar, SAMPLE_RATE);
        EXPECT_TRUE(HasMsg(QString::fromUtf8(c.Line), clr::Maroon));
    }
    // A push the program takes says nothing of the kind.
    FMsgs.clear();
    Feed(kLive);
    EXPECT_FALSE(HasMsg(QStringLiteral("0x92"), clr::Maroon));
}

TEST_F(FrameReader, WrongSingleBytePayloadIsReported) {
    // SENSOR_OUT_RANGE takes exactly one payload byte. Two bytes give no event and a fuchsia line
    // with the length and command. No payload gives a red line instead.
    Feed(Frame(PACKET_REPLY, SENSOR_OUT_RANGE, 0, "\x01\x02"));
    EXPECT_TRUE(FEvents.empty());
    EXPECT_TRUE(HasMsg("数据长度[2]不符合命令字[33]", clr::Fuchsia));
    Feed(Frame(PACKET_REPLY, SENSOR_OUT_RANGE, 0));
    EXPECT_TRUE(FEvents.empty());
    EXPECT_TRUE(HasMsg("数据长度[0]与命令字不符合.", clr::Red));
}

TEST_F(FrameReader, RecordViewsReadTheValueArea) {
    TCmdHandleData seen{};
    // The handler replaces the recording one, and seen is overwritten by each event, so each check
    // reads the last frame fed.
    FHandle.SetOnCmdHandleEvent([&](const QString&, const TCmdHandleData& d) { seen = d; });
    QByteArray payload(8, '\0');
    const float f[2] = {3.25f, -1.0f};
    std::memcpy(payload.data(), f, 8);
    // An 8-byte push read back through the float views at indices 0 and 1.
    Feed(Frame(PACKET_PUSH, REAL_READ_DATA, 0, payload));
    EXPECT_EQ(seen.fSingle(0), 3.25f);
    EXPECT_EQ(Copy(seen.SingleValue[1]), -1.0f);
    EXPECT_EQ(seen.fSingle(CMD_HANDLE_VALUE_SIZE), 0.0f);  // outside the area

    Feed(Frame(PACKET_REPLY, COMPANY_NAME, 0, QByteArray("\xC9\xEE\xDB\xDA", 4)));  // GBK
    // fStrValue turns the stored text into a QString through that encoding, while fStrBytes
    // returns the bytes as received.
    EXPECT_EQ(seen.fStrValue(), QStringLiteral("深圳"));
    EXPECT_EQ(seen.fStrBytes(), QByteArray("\xC9\xEE\xDB\xDA", 4));

    // A block longer than the record it is read as.
    Feed(Frame(PACKET_REPLY, DEBUG_TEST, 0, Pattern(60)));
    TZOR8MeterCurrentState state;
    // fCopyTo copies only sizeof(state) of the 60 bytes and returns that count, while fBlock still
    // returns all 60.
    EXPECT_EQ(seen.fCopyTo(state), sizeof(state));
    EXPECT_EQ(std::memcmp(&state, Pattern(60).constData(), sizeof(state)), 0);
    EXPECT_EQ(seen.fBlock(), Pattern(60));
}

// The reader's set of valid commands is the protocol's: a refusal is passed on for exactly those.
TEST_F(FrameReader, ValidCommandsAreThoseOfTheProtocol) {
    // Every code 0 to 255 is sent as a refusal with no payload. One event must come out exactly
    // when IsValidCmdCode accepts the code, no more and no fewer.
    for (int code = 0; code < 256; ++code) {
        FEvents.clear();
        Feed(Frame(PACKET_REFUSED, uint8_t(code), 0));
        EXPECT_EQ(FEvents.size(), IsValidCmdCode(uint8_t(code)) ? 1u : 0u) << code;
    }
}

// ---- Handlers ----------------------------------------------------------------------------

// A chunk that arrives while the handler runs (a modal loop) is handled after the current one:
// the record under the handler does not change, and the stored bytes are neither lost nor doubled.
TEST_F(FrameReader, ChunkArrivingInsideTheHandlerIsHandledAfterIt) {
    // A 58-byte frame whose first 20 bytes come with kLive. The other 38 are fed from inside the
    // handler.
    const QByteArray second = Frame(PACKET_REPLY, METER_RUN_STATE, 0, Pattern(50, 9));
    bool nested = false;
    // On its first call the handler feeds the rest of the second frame. Since that chunk waits, d
    // must still describe kLive and equal the event recorded first.
    FHandle.SetOnCmdHandleEvent([&](const QString& AID, const TCmdHandleData& d) {
        FEvents.push_back(Record(AID, d));
        if (!nested) {
            nested = true;
            Feed(second.mid(20));
            EXPECT_EQ(d.CmdChar, ZOR8_PUSH_REAL_DATA);
            EXPECT_TRUE(Record(AID, d) == FEvents.front());
        }
    });
    // After the outer Feed, the waiting 38 bytes join the 20 stored ones. That completes the
    // second frame: two events and nothing left stored.
    Feed(kLive + second.left(20));
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[1].CmdChar, METER_RUN_STATE);
    EXPECT_EQ(FEvents[1].Value.left(50), Pattern(50, 9));
    EXPECT_TRUE(FHandle.fGetLastReceBuf(kListMeter).isEmpty());
}

// A device closed or opened again: nothing it sent before reaches the frames of the new link.
TEST_F(FrameReader, ALinkResetDropsTheHalfFrameAndTheChunksWaitingBehindIt) {
    const QByteArray state = Frame(PACKET_REPLY, METER_RUN_STATE, 0, Pattern(50, 9));
    Feed(state.left(20));
    ASSERT_EQ(FHandle.fGetLastReceBuf(kListMeter).size(), 20);
    // The reset empties the 20 stored bytes and reports their count in a maroon line naming the
    // ID.
    FHandle.pResetReceiveState(kListMeter);
    EXPECT_TRUE(FHandle.fGetLastReceBuf(kListMeter).isEmpty());
    EXPECT_TRUE(HasMsg("[" + kListMeter + "]已关闭或重新打开,放弃未处理的数据[20].", clr::Maroon));
    // The new device's first reply arrives whole.
    Feed(kAck);
    ASSERT_EQ(FEvents.size(), 1u);
    EXPECT_EQ(FEvents[0].CmdChar, SAMPLE_RATE);

    // Reset by a handler (the device closed while its frame was handled): the rest of that chunk
    // and a chunk that came in meanwhile are the old link's; another device's chunk is not.
    FEvents.clear();
    SetListMeter(QStringLiteral("/dev/ttyUSB1"), METER_MODEL_ZOR8);
    bool first = true;
    // On the first event (the ack) the handler queues kLive for kListMeter and kLive for the other
    // device, then resets kListMeter. The rest of the outer chunk and the queued kLive are
    // dropped. Only the other device's frame arrives, so there are two events.
    FHandle.SetOnCmdHandleEvent([&](const QString& AID, const TCmdHandleData& d) {
        FEvents.push_back(Record(AID, d));
        if (!first) return;
        first = false;
        Feed(kLive);
        Feed(kLive, 0, QStringLiteral("/dev/ttyUSB1"));
        FHandle.pResetReceiveState(kListMeter);
    });
    Feed(kAck + kLive + state.left(20));
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[0].CmdChar, SAMPLE_RATE);
    EXPECT_EQ(FEvents[1].CommID, QStringLiteral("/dev/ttyUSB1"));
    EXPECT_TRUE(FHandle.fGetLastReceBuf(kListMeter).isEmpty());
}

TEST_F(FrameReader, HandlerExceptionIsReportedAndTheNextFrameStillArrives) {
    // The handler throws on the live push. The reader reports the exception's message in red and
    // still delivers the ack behind it.
    FHandle.SetOnCmdHandleEvent([&](const QString& AID, const TCmdHandleData& d) {
        FEvents.push_back(Record(AID, d));
        if (d.CmdChar == ZOR8_PUSH_REAL_DATA) throw std::runtime_error("boom");
    });
    Feed(kLive + kAck);
    ASSERT_EQ(FEvents.size(), 2u);
    EXPECT_EQ(FEvents[1].CmdChar, SAMPLE_RATE);
    EXPECT_TRUE(HasMsg("e.msg=boom", clr::Red));
}

// ---- Messages and secrets ----------------------------------------------------------------

TEST_F(FrameReader, CleanStreamWritesNoLinesWithDumpsOff) {
    // Twenty 63-byte frames, 1260 bytes, fed in 64-byte pieces, so the pieces rarely line up with
    // frame edges and stored bytes are used throughout. Even so, level 0 writes no line.
    TDebugLevelScope level(0);
    QByteArray stream;
    for (int k = 0; k < 20; ++k) stream += kLive;
    Feed(stream, 64);
    EXPECT_EQ(FEvents.size(), 20u);
    EXPECT_TRUE(FMsgs.empty());
}

TEST_F(FrameReader, DumpsAndProgressLinesAtDebugLevelTwo) {
    // Level 2 writes three kinds of line: a black dump of each whole frame with its length and
    // head bytes, a blue line naming the executed command, and a maroon dump of the 3 stored
    // bytes.
    TDebugLevelScope level(2);
    Feed(kLive + kAck.left(3));
    EXPECT_TRUE(
        HasMsg("收到数据包(长度" + QString::number(kLive.size()) + "): FF 55 14 ", clr::Black));
    EXPECT_TRUE(HasMsg("指令[ZOR8_PUSH_REAL_DATA]执行成功!", clr::Blue));
    EXPECT_TRUE(HasMsg("保留有效数据2[3]: FF 55 12 ", clr::Maroon));
}

// A reply whose payload is a TMeterOriginalInfo with only the serial and password fields set. Its
// dump gives a length of 68, so the payload is 60 bytes.
QByteArray IdentityFrame() {
    TMeterOriginalInfo info{};
    std::memcpy(info.MeterSN, "ZOR8000123", 10);
    std::memcpy(info.MeterPassword, "807162", 6);
    return Frame(PACKET_REPLY, ZOR_8_METER_ORIGINAL_INFO_DATA, 0,
                 QByteArray(reinterpret_cast<const char*>(&info), sizeof info));
}

TEST_F(FrameReader, PasswordNeverAppearsInDumps) {
    TDebugLevelScope level(3);
    // The password as it would look in a hex dump, the text each message is checked not to
    // contain.
    const QByteArray password = QByteArray("807162").toHex(' ').toUpper();  // "38 30 37 31 36 32"
    const QByteArray identity = IdentityFrame();
    const QByteArray setPassword =
        Frame(PACKET_REPLY, METER_PASSWORD, 0, QByteArray("807162\0", 7));
    int n = 0;
    // 40 bytes cut the identity block inside its password field, and 67 bytes leave it one short
    // of whole. 12 bytes are the password command's head plus 4 payload bytes. Each stays stored
    // and is dumped maroon with the secret bytes shown as 2A, the hex of '*'.
    for (const QByteArray& stored : {identity.left(40), identity.left(67), setPassword.left(12)}) {
        SCOPED_TRACE(n);
        const QString id = QStringLiteral("/dev/ttyS") + QString::number(n++);
        SetListMeter(id, METER_MODEL_ZOR8);
        FMsgs.clear();
        Feed(stored, 0, id);
        EXPECT_EQ(FHandle.fGetLastReceBuf(id), stored);
        EXPECT_TRUE(HasMsg("2A 2A", clr::Maroon));
        for (const TMsg& m : FMsgs) EXPECT_FALSE(m.Text.contains(QString::fromLatin1(password)));
    }
    // Whole frames are dumped too, blanked the same way.
    FMsgs.clear();
    // The whole identity frame is dumped too. Its head bytes show the length 3C 00, which is 60.
    Feed(identity);
    EXPECT_TRUE(HasMsg("收到数据包(长度68): FF 55 10 3C 00 86 00 EE ", clr::Black));
    for (const TMsg& m : FMsgs) EXPECT_FALSE(m.Text.contains(QString::fromLatin1(password)));
    ASSERT_FALSE(FEvents.empty());
    EXPECT_EQ(FEvents.back().Value.mid(15, 6), QByteArray("807162"));  // the record keeps it
}

struct TMaskCase {
    std::string Name;
    QByteArray Input;
    std::vector<std::pair<int, int>> Masked;  // [from, to)
};

// fMaskSecretBytes returns a copy of its input with only the password bytes replaced by '*'.
TEST(MaskSecretBytes, BlanksExactlyThePasswordBytes) {
    const QByteArray identity = IdentityFrame();
    QByteArray damaged = identity;
    // With the end marker zeroed, masking must still happen, so it does not depend on the end
    // marker being valid.
    damaged[7] = 0x00;
    const QByteArray pw = Frame(PACKET_WRITE, METER_PASSWORD, 0, "secret");
    // A 527-byte payload of '1' bytes. The head is copied from an empty
    // CMD_CHAR_FACTORY_HARDWARE_DATA reply, and its length bytes 3 and 4 are set to 527
    // little-endian (0F 02).
    QByteArray factory(8 + 527, '\x31');
    factory.replace(0, 8, Frame(PACKET_REPLY, CMD_CHAR_FACTORY_HARDWARE_DATA, 0).left(8));
    factory[3] = char(527 & 0xFF);
    factory[4] = char(527 >> 8);
    // The identity block masks 20 bytes from payload offset 15. Three bytes of garbage shift that
    // by 3. Cut at 30 bytes, only the 7 password bytes present are masked. The password command
    // masks its whole 6-byte payload. The factory block masks 33 bytes from payload offset 87. A
    // 5-byte head fragment masks nothing.
    const std::vector<TMaskCase> cases = {
        {"identity block", identity, {{8 + 15, 8 + 35}}},
        {"identity block behind garbage", Bytes({1, 2, 3}) + identity, {{11 + 15, 11 + 35}}},
        {"identity block cut inside the password", identity.left(30), {{23, 30}}},
        {"identity head with damaged end marker", damaged, {{23, 43}}},
        {"password command", pw + kAck, {{8, 14}}},
        {"legacy factory block", factory, {{8 + 87, 8 + 120}}},
        {"other commands", kLive + kAck, {}},
        {"a head cut short", identity.left(5), {}},
    };
    for (const TMaskCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray expected = c.Input;
        // The expected output is the input with each listed half-open range starred.
        for (auto [from, to] : c.Masked)
            for (int k = from; k < to; ++k) expected[k] = '*';
        EXPECT_EQ(fMaskSecretBytes(reinterpret_cast<const uint8_t*>(c.Input.constData()),
                                   size_t(c.Input.size())),
                  expected);
    }
}

}  // namespace
