/*
 * Pins the byte layout of the templet, model library and calibration parameter tables and checks
 * how they are turned into payloads, clamped, edited, searched and refreshed from the library.
 * Layout tests read fields out of a MarkerRecord, whose bytes carry marks tied to their offsets,
 * so a field at the wrong place reads the wrong mark; payload tests compare output bytes with
 * MarkerImage at the same offsets. Counts from the meter are clamped to each table's room of 21
 * templets, 100 models and 20 parameter sets before a length or index is derived. Meter text goes
 * through the codec set by SetMeterTextCodec, which MeterCodecGuard restores after a test.
 */
#include <gtest/gtest.h>

#include "configrecords_testutil.h"
#include "packed_testutil.h"
#include "uMeterText.h"
#include "uSensorLibDef.h"
#include "uUnitConvert.h"

using namespace wiretest;

// Copies the field's raw bytes into a zeroed 32-bit value and compares it with MarkerLE for the
// same offset and width, so a shifted, resized or padded field reads a different mark; it suits
// fields of at most four bytes.
#define EXPECT_MARK(expr, off)                                                \
    do {                                                                      \
        auto v_ = (expr);                                                     \
        uint32_t u_ = 0;                                                      \
        std::memcpy(&u_, &v_, sizeof(v_));                                    \
        EXPECT_EQ(u_, MarkerLE((off), sizeof(v_))) << #expr << " @" << (off); \
    } while (0)

namespace {

// Sets the meter text codec for the guard's lifetime and restores the previous one in the
// destructor, so a codec chosen in one test does not carry into later ones.
class MeterCodecGuard {
public:
    explicit MeterCodecGuard(const QByteArray& ACodec) : FOld(MeterTextCodec()) {
        SetMeterTextCodec(ACodec);
    }
    ~MeterCodecGuard() { SetMeterTextCodec(FOld); }

private:
    QByteArray FOld;
};

// Reads a little-endian 16-bit value at AOffset; bytes 0x15 0x00 at the head of a payload read as
// a count of 21.
uint16_t U16At(const QByteArray& A, int AOffset) {
    return uint16_t(uint8_t(A[AOffset]) | uint8_t(A[AOffset + 1]) << 8);
}

// Fills the model IDs in the given order and leaves ModelLibNum at their number, with every other
// byte zero.
TSensorModelLibSumData LibWithIDs(std::initializer_list<uint16_t> AIDs) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    for (uint16_t id : AIDs) lib.SensorModelData[lib.ModelLibNum++].ModelID = id;
    return lib;
}

}  // namespace

TEST(SensorLibDefLayout, TempletTableFieldsSitAtTheirOffsets) {
    const auto s = MarkerRecord<TZOR8ArraySensorTempletSumData>();
    EXPECT_MARK(s.ValidTempletNum, 0);
    EXPECT_MARK(s.DataIndex, 2);
    EXPECT_MARK(s.DataNumber, 3);
    EXPECT_MARK(s.ReversedByte[0], 4);
    EXPECT_MARK(s.ReversedByte[5], 9);
    for (size_t k : {size_t(0), size_t(20)}) {
        const auto& t = s.TempletData[k];
        // Each templet takes 50 bytes after a 10-byte head, so entry k starts at 10 + 50k: entry
        // 20, the last of 21, starts at 1010 and the table ends at 1060.
        const size_t b = 10 + 50 * k;
        EXPECT_MARK(t.SensorTempletID, b + 0);
        EXPECT_MARK(t.SensorTypeID, b + 1);
        EXPECT_MARK(t.SensorModelID, b + 2);
        EXPECT_MARK(t.ModelName[0], b + 4);
        EXPECT_MARK(t.ModelName[9], b + 13);
        EXPECT_MARK(t.SensorSN[0], b + 14);
        EXPECT_MARK(t.SensorSN[6], b + 20);
        EXPECT_MARK(t.SettingUnitClass, b + 21);
        EXPECT_MARK(t.SensorUpperLimit, b + 22);
        EXPECT_MARK(t.SensorLowerLimit, b + 26);
        EXPECT_MARK(t.Coefficient, b + 30);
        EXPECT_MARK(t.RelationType, b + 34);
        EXPECT_MARK(t.RSensorTypeID, b + 35);
        EXPECT_MARK(t.RelationSensorID, b + 36);
        EXPECT_MARK(t.RSettingUnitClass, b + 38);
        EXPECT_MARK(t.RSensorUpperLimit, b + 39);
        EXPECT_MARK(t.RSensorLowerLimit, b + 43);
        EXPECT_MARK(t.CalParamIndex, b + 47);
        EXPECT_MARK(t.ReversedChar[0], b + 48);
        EXPECT_MARK(t.ReversedChar[1], b + 49);
    }
}

TEST(SensorLibDefLayout, ModelLibraryFieldsSitAtTheirOffsets) {
    const auto s = MarkerRecord<TSensorModelLibSumData>();
    EXPECT_MARK(s.ModelLibNum, 0);
    EXPECT_MARK(s.DataIndex, 2);
    EXPECT_MARK(s.DataNumber, 3);
    EXPECT_MARK(s.ReversedByte[5], 9);
    for (size_t k : {size_t(0), size_t(57), size_t(99)}) {
        const auto& m = s.SensorModelData[k];
        // Models take 35 bytes after the same 10-byte head; entry 99, the last of 100, starts at
        // 3475 and the table ends at 3510.
        const size_t b = 10 + 35 * k;
        EXPECT_MARK(m.SensorTypeID, b + 0);
        EXPECT_MARK(m.ModelID, b + 1);
        EXPECT_MARK(m.ModelName[0], b + 3);
        EXPECT_MARK(m.ModelName[9], b + 12);
        EXPECT_MARK(m.DefaultRangeID, b + 13);
        EXPECT_MARK(m.UpperLimitValue, b + 14);
        EXPECT_MARK(m.LowerLimitValue, b + 18);
        EXPECT_MARK(m.RelationType, b + 22);
        EXPECT_MARK(m.RelationSensorTypeID, b + 23);
        EXPECT_MARK(m.RelationSensorID, b + 24);
        EXPECT_MARK(m.RUpperLimitValue, b + 26);
        EXPECT_MARK(m.RLowerLimitValue, b + 30);
        EXPECT_MARK(m.Reversed2, b + 34);
    }
}

TEST(SensorLibDefLayout, ParameterSetTableFieldsSitAtTheirOffsets) {
    const auto s = MarkerRecord<TSensorCalParamSum>();
    // ParamNumber is a single byte, so DataIndex and DataNumber move to offsets 1 and 2 and seven
    // reserved bytes fill the head to 10.
    EXPECT_MARK(s.ParamNumber, 0);
    EXPECT_MARK(s.DataIndex, 1);
    EXPECT_MARK(s.DataNumber, 2);
    EXPECT_MARK(s.ReversedByte[0], 3);
    EXPECT_MARK(s.ReversedByte[6], 9);
    for (size_t k : {size_t(0), size_t(19)}) {
        const auto& p = s.CalParams[k];
        // Sets take 40 bytes each; set 19, the last of 20, starts at 770 and the table ends at
        // 810. The float values sit back to back from byte 9 of a set.
        const size_t b = 10 + 40 * k;
        EXPECT_MARK(p.SensorModelID, b + 0);
        EXPECT_MARK(p.ParamName[0], b + 2);
        EXPECT_MARK(p.ParamName[6], b + 8);
        for (size_t v = 0; v < SENSOR_CAL_PARAM_VALUE_NUM; ++v)
            EXPECT_MARK(p.ParamValues[v], b + 9 + 4 * v);
        EXPECT_MARK(p.Reversed[0], b + 33);
        EXPECT_MARK(p.Reversed[6], b + 39);
    }
}

// Each length is the 10-byte head plus the entry size times the clamped count: one entry gives 60,
// 45 and 50 bytes, and counts above 21, 100 and 20 give the full 1060, 3510 and 810.
TEST(SensorLibDefCounts, SetLengthsByCount) {
    struct Case {
        size_t count, templets, models, params;
    } cases[] = {
        {0, 10, 10, 10},          {1, 60, 45, 50},        {20, 1010, 710, 810},
        {21, 1060, 745, 810},     {22, 1060, 780, 810},   {56, 1060, 1970, 810},
        {57, 1060, 2005, 810},    {100, 1060, 3510, 810}, {101, 1060, 3510, 810},
        {65535, 1060, 3510, 810},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SensorTempletSetLength(c.count), c.templets) << c.count;
        EXPECT_EQ(SensorModelLibSetLength(c.count), c.models) << c.count;
        EXPECT_EQ(SensorCalParamSetLength(c.count), c.params) << c.count;
    }
}

// Each clamp caps a count at 21, 100 or 20, and the overloads of the length functions that take a
// record apply the same clamp.
TEST(SensorLibDefCounts, CountsFromTheMeterAreClampedToTheRecord) {
    auto t = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    auto m = ZeroWireRecord<TSensorModelLibSumData>();
    auto p = ZeroWireRecord<TSensorCalParamSum>();
    struct Case {
        uint16_t sent;
        size_t templets, models, params;
    } cases[] = {{0, 0, 0, 0},       {1, 1, 1, 1},       {20, 20, 20, 20},
                 {21, 21, 21, 20},   {22, 21, 22, 20},   {100, 21, 100, 20},
                 {101, 21, 100, 20}, {255, 21, 100, 20}, {0xFFFF, 21, 100, 20}};
    for (const auto& c : cases) {
        t.ValidTempletNum = c.sent;
        m.ModelLibNum = c.sent;
        // ParamNumber is one byte wide, so the sent count is capped at 255 before it is stored.
        p.ParamNumber = static_cast<uint8_t>(std::min<uint16_t>(c.sent, 255));
        EXPECT_EQ(ClampedValidTempletNum(t), c.templets) << c.sent;
        EXPECT_EQ(ClampedModelLibNum(m), c.models) << c.sent;
        EXPECT_EQ(ClampedParamNumber(p), c.params) << c.sent;
        EXPECT_EQ(SensorTempletSetLength(t), SensorTempletSetLength(c.templets));
        EXPECT_EQ(SensorModelLibSetLength(m), SensorModelLibSetLength(c.models));
        EXPECT_EQ(SensorCalParamSetLength(p), SensorCalParamSetLength(c.params));
    }
}

TEST(SensorLibDefPayload, TablesAreSentAsStoredHeadAndValidEntries) {
    struct Case {
        uint16_t count;
        int templets, models, params;
    } cases[] = {{0, 10, 10, 10}, {1, 60, 45, 50}, {20, 1010, 710, 810}, {21, 1060, 745, 810}};
    for (const auto& c : cases) {
        auto t = MarkerRecord<TZOR8ArraySensorTempletSumData>();
        auto m = MarkerRecord<TSensorModelLibSumData>();
        auto p = MarkerRecord<TSensorCalParamSum>();
        t.ValidTempletNum = c.count;
        m.ModelLibNum = c.count;
        p.ParamNumber = static_cast<uint8_t>(c.count);

        const QByteArray pt = MakeSensorTempletSetPayload(t);
        ASSERT_EQ(pt.size(), c.templets) << c.count;
        EXPECT_EQ(U16At(pt, 0), c.count);
        // After the count the payload carries the stored record's bytes up to the set length,
        // matching the marker image byte for byte, so only the head and the valid entries are
        // sent.
        EXPECT_EQ(pt.mid(2), MarkerImage(1060).mid(2, c.templets - 2));

        const QByteArray pm = MakeSensorModelLibSetPayload(m);
        ASSERT_EQ(pm.size(), c.models) << c.count;
        EXPECT_EQ(U16At(pm, 0), c.count);
        EXPECT_EQ(pm.mid(2), MarkerImage(3510).mid(2, c.models - 2));

        // A count of 21 exceeds the 20 parameter sets; the next test covers that case.
        if (c.count <= SENSOR_CAL_PARAM_MAX_NUM) {
            const QByteArray pp = MakeSensorCalParamSetPayload(p);
            ASSERT_EQ(pp.size(), c.params) << c.count;
            EXPECT_EQ(uint8_t(pp[0]), c.count);
            EXPECT_EQ(pp.mid(1), MarkerImage(810).mid(1, c.params - 1));
        }
    }
}

TEST(SensorLibDefPayload, OversizedCountsSendTheWholeTableWithTheCountItHolds) {
    auto t = MarkerRecord<TZOR8ArraySensorTempletSumData>();
    t.ValidTempletNum = 0xFFFF;
    const QByteArray pt = MakeSensorTempletSetPayload(t);
    ASSERT_EQ(pt.size(), 1060);
    // The payload's count is the clamped 21, not the stored 0xFFFF, so the count sent matches the
    // entries sent.
    EXPECT_EQ(U16At(pt, 0), 21);
    EXPECT_EQ(pt.mid(2), MarkerImage(1060).mid(2));

    auto m = MarkerRecord<TSensorModelLibSumData>();
    m.ModelLibNum = 101;
    const QByteArray pm = MakeSensorModelLibSetPayload(m);
    ASSERT_EQ(pm.size(), 3510);
    EXPECT_EQ(U16At(pm, 0), 100);

    auto p = MarkerRecord<TSensorCalParamSum>();
    p.ParamNumber = 21;
    const QByteArray pp = MakeSensorCalParamSetPayload(p);
    ASSERT_EQ(pp.size(), 810);
    EXPECT_EQ(uint8_t(pp[0]), 20);
    EXPECT_EQ(p.ParamNumber, 21) << "the stored record is not changed";
}

// The piece takes its reserved head bytes from the acknowledged record and its count and sets from
// src. With 15 valid sets the number sent is what remains from the index up to the requested
// count: index 10 with count 10 sends 5, index 15 or beyond sends none, and an index of 200 is
// sent as 15.
TEST(SensorLibDefPayload, ParameterSetPieceCarriesTheAcknowledgedHeadAndTheRequestedSets) {
    const auto ack = MarkerRecord<TSensorCalParamSum>();
    auto src = ZeroWireRecord<TSensorCalParamSum>();
    src.ParamNumber = 15;
    for (size_t i = 0; i < 20; ++i) src.CalParams[i].SensorModelID = uint16_t(100 + i);

    struct Case {
        size_t index, count, sent;
    } cases[] = {{0, 10, 10}, {10, 10, 5}, {14, 1, 1}, {15, 3, 0}, {200, 5, 0}, {3, 0, 0}};
    for (const auto& c : cases) {
        const QByteArray p = MakeSensorCalParamPieceSetPayload(ack, src, c.index, c.count);
        ASSERT_EQ(size_t(p.size()), 10 + 40 * c.sent) << c.index << "/" << c.count;
        // Byte 0 is src's count of 15, not the acknowledged record's mark.
        EXPECT_EQ(uint8_t(p[0]), 15);
        EXPECT_EQ(uint8_t(p[1]), std::min<size_t>(c.index, 15));
        EXPECT_EQ(uint8_t(p[2]), c.sent);
        EXPECT_EQ(p.mid(3, 7), MarkerImage(10).mid(3)) << "reserved head bytes from the ack";
        // Each sent set comes from src starting at the requested index, recognisable by its model
        // ID 100 + index + k.
        for (size_t k = 0; k < c.sent; ++k)
            EXPECT_EQ(U16At(p, int(10 + 40 * k)), 100 + c.index + k);
    }
}

// Building a payload from an edited marker record may change only the edited bytes: the count, the
// coefficient's four bytes at 30 within entry 2, and the seven serial bytes at 14, since writing
// "AB" also overwrites the rest of that field.
TEST(SensorLibDefPayload, ReceivedImageComesBackUnchangedExceptTheEditedFields) {
    auto t = MarkerRecord<TZOR8ArraySensorTempletSumData>();
    t.ValidTempletNum = 21;
    t.TempletData[2].Coefficient = 2.5f;
    StringToMeterText("AB", t.TempletData[2].SensorSN);
    const size_t b = 10 + 50 * 2;
    EXPECT_EQ(DiffOffsets(MakeSensorTempletSetPayload(t), MarkerImage(1060)),
              Union({Span(0, 2), Span(b + 30, 4), Span(b + 14, 7)}));

    auto p = MarkerRecord<TSensorCalParamSum>();
    p.ParamNumber = 20;
    p.CalParams[1].ParamValues[2] = 0.25f;
    p.CalParams[1].SensorModelID = FACTORY_SENSOR_MODEL_ID;
    // Set 1 starts at 10 + 40 = 50; its model ID occupies 50 and 51 and value 2 sits at 50 + 9 + 2
    // × 4.
    EXPECT_EQ(DiffOffsets(MakeSensorCalParamSetPayload(p), MarkerImage(810)),
              Union({Span(0, 1), Span(50, 2), Span(50 + 9 + 8, 4)}));
}

TEST(SensorLibDefText, TextsAreCutBeforeASplitCharacterAndLeaveTheNextFieldAlone) {
    // In GBK each of these Chinese characters takes two bytes and ASCII one, and StringToMeterText
    // returns the bytes it wrote. Five characters fill the 10-byte ModelName exactly; a leading
    // "K" makes 11, so the last character is dropped whole, 9 bytes are written and byte 9 is
    // zeroed.
    MeterCodecGuard gbk("GBK");
    auto t = MarkerRecord<TZOR8ArraySensorTempletSumData>().TempletData[0];
    const uint8_t unitClass = t.SettingUnitClass;
    const uint16_t model = t.SensorModelID;

    // ModelName: 10 bytes; "传感器型号" is 10 bytes in GBK and fits without a terminator.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("传感器型号"), t.ModelName), 10u);
    EXPECT_EQ(MeterTextToString(t.ModelName), QString::fromUtf8("传感器型号"));
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("K传感器型号"), t.ModelName), 9u);
    EXPECT_EQ(t.ModelName[9], 0);
    EXPECT_EQ(MeterTextToString(t.ModelName), QString::fromUtf8("K传感器型"));

    // "SN0001" plus one two-byte character would need 8 of the 7 bytes, so only the six ASCII
    // bytes are kept, and SettingUnitClass right after the field keeps its mark.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("SN0001号"), t.SensorSN), 6u);
    EXPECT_EQ(MeterTextToString(t.SensorSN), "SN0001");
    EXPECT_EQ(t.SettingUnitClass, unitClass);
    EXPECT_EQ(Copy(t.SensorModelID), model);

    auto p = MarkerRecord<TSensorCalParamSum>().CalParams[0];
    const uint32_t a = FloatBits(p.ParamValues[0]);
    // In the 7-byte ParamName, 5 + 2 bytes fit exactly while 6 + 2 do not; the first float after
    // the name keeps its bits.
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("12345中"), p.ParamName), 7u);
    EXPECT_EQ(StringToMeterText(QString::fromUtf8("123456中"), p.ParamName), 6u);
    EXPECT_EQ(FloatBits(p.ParamValues[0]), a);
}

TEST(SensorLibDefDefaults, DefaultTempletAndFactoryModel) {
    // The default templet is all zero except a coefficient of 1.
    const auto t = DefaultZOR8SensorTempletData();
    auto expect = ZeroWireRecord<TZOR8SensorTempletData>();
    expect.Coefficient = 1.0f;
    EXPECT_EQ(ImageOf(t), ImageOf(expect));

    const auto m = FactorySensorModelLibData();
    EXPECT_EQ(m.SensorTypeID, sensortype::HeatFlux);
    EXPECT_EQ(Copy(m.ModelID), 200);
    EXPECT_EQ(MeterTextToString(m.ModelName), "KPLK-20");
    // The name is padded with zero bytes to its full 10.
    EXPECT_EQ(QByteArray(m.ModelName, 10), QByteArray("KPLK-20\0\0\0", 10));
    EXPECT_EQ(m.DefaultRangeID, 1);
    EXPECT_EQ(Copy(m.UpperLimitValue), 200.0f);
    EXPECT_EQ(Copy(m.LowerLimitValue), -200.0f);
    EXPECT_EQ(m.RelationType, relationtype::Forced);
    EXPECT_EQ(m.RelationSensorTypeID, sensortype::Temperature);
    EXPECT_EQ(Copy(m.RelationSensorID), 301);
    EXPECT_EQ(Copy(m.RUpperLimitValue), 300.0f);
    EXPECT_EQ(Copy(m.RLowerLimitValue), -180.0f);
    EXPECT_EQ(m.Reversed2, 0);

    // A default-constructed change record has type 0 and an all-zero templet.
    const TZOR8SensorTempletChangedData change;
    EXPECT_EQ(change.ChangedType, 0);
    EXPECT_EQ(ImageOf(change.newData), ImageOf(ZeroWireRecord<TZOR8SensorTempletData>()));
}

TEST(SensorLibDefLookup, NewModelIDsStartAt1000AfterTheHighest) {
    // Self-defined IDs start at 1000: with none present the next is 1000, otherwise one past the
    // highest, so 1005 gives 1006. In the row holding 65535, which has no successor in 16 bits,
    // the expected ID is 1002, one past 1001.
    EXPECT_EQ(NextSelfDefSensorModelID(LibWithIDs({})), 1000);
    EXPECT_EQ(NextSelfDefSensorModelID(LibWithIDs({200, 301})), 1000);
    EXPECT_EQ(NextSelfDefSensorModelID(LibWithIDs({200, 1005, 1001})), 1006);
    EXPECT_EQ(NextSelfDefSensorModelID(LibWithIDs({1000, 65535, 1001})), 1002);

    auto stale = LibWithIDs({200, 1003});
    stale.SensorModelData[2].ModelID = 5000;  // beyond the count: not a model
    EXPECT_EQ(NextSelfDefSensorModelID(stale), 1004);

    // With the count clamped to 100 over a marker table, the returned ID must be at least 1000 and
    // not held by any valid model.
    auto oversized = MarkerRecord<TSensorModelLibSumData>();
    oversized.ModelLibNum = 0xFFFF;
    const uint16_t id = NextSelfDefSensorModelID(oversized);
    EXPECT_GE(id, 1000);
    EXPECT_LT(FindSensorModelIndex(oversized, id), 0);

    EXPECT_TRUE(IsSelfDefSensorModelID(1000));
    EXPECT_FALSE(IsSelfDefSensorModelID(999));
    // The factory model ID is below 1000 and so not self-defined.
    EXPECT_FALSE(IsSelfDefSensorModelID(FACTORY_SENSOR_MODEL_ID));
}

// Only the first ModelLibNum entries are searched and the first match wins: the second 200 at
// index 3 is not reported, and with the count cut to 1 the 200 at index 1 is out of reach.
TEST(SensorLibDefLookup, FindModelOnlyAmongTheValidEntries) {
    auto lib = LibWithIDs({301, 200, 1000, 200});
    EXPECT_EQ(FindSensorModelIndex(lib, 200), 1);
    EXPECT_EQ(FindSensorModelIndex(lib, 1000), 2);
    EXPECT_EQ(FindSensorModelIndex(lib, 7), -1);
    lib.ModelLibNum = 1;
    EXPECT_EQ(FindSensorModelIndex(lib, 200), -1);
}

// A set matches when its model is equal and its name bytes equal the serial of the given length; a
// shorter or longer serial does not match a stored one, and neither does an empty one.
TEST(SensorLibDefLookup, ParameterSetIsFoundByModelAndSerialNumber) {
    auto s = ZeroWireRecord<TSensorCalParamSum>();
    auto add = [&s](uint16_t model, const char* sn) {
        auto& p = s.CalParams[s.ParamNumber++];
        p.SensorModelID = model;
        std::memcpy(p.ParamName, sn, std::min<size_t>(strlen(sn), 7));
    };
    add(200, "A1");
    add(201, "B2");
    add(200, "B2");
    add(200, "1234567");  // all 7 bytes, no terminator
    add(200, "B2");       // duplicate pair: the first wins

    struct Case {
        uint16_t model;
        QByteArray sn;
        int index;
    } cases[] = {{200, "A1", 0},      {201, "B2", 1},      {200, "B2", 2},
                 {200, "1234567", 3}, {200, "123456", -1}, {200, "A", -1},
                 {202, "A1", -1},     {200, "", -1},       {200, "12345678", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(FindSensorCalParamIndex(s, c.model, c.sn.constData(), size_t(c.sn.size())),
                  c.index)
            << c.sn.constData();

    TZOR8SensorTempletData t = DefaultZOR8SensorTempletData();
    std::memcpy(t.SensorSN, "1234567", 7);
    // The overload taking a templet's 7-byte SensorSN finds the unterminated full-width serial at
    // set 3.
    EXPECT_EQ(FindSensorCalParamIndex(s, 200, t.SensorSN), 3);

    // Cutting the count to 3 puts set 3 out of reach.
    s.ParamNumber = 3;
    EXPECT_EQ(FindSensorCalParamIndex(s, 200, t.SensorSN), -1) << "beyond the count";
    s.ParamNumber = 250;  // clamped to the 20 sets the table holds
    EXPECT_EQ(FindSensorCalParamIndex(s, 200, t.SensorSN), 3);
}

TEST(SensorLibDefLookup, CalParamIndexIsCheckedAgainstTheValidSets) {
    auto s = ZeroWireRecord<TSensorCalParamSum>();
    s.ParamNumber = 3;
    // CAL_PARAM_INDEX_NONE is refused; any other index is valid below the count, itself clamped to
    // 20, so 19 is the highest accepted.
    EXPECT_FALSE(IsValidCalParamIndex(s, CAL_PARAM_INDEX_NONE));
    EXPECT_TRUE(IsValidCalParamIndex(s, 0));
    EXPECT_TRUE(IsValidCalParamIndex(s, 2));
    EXPECT_FALSE(IsValidCalParamIndex(s, 3));
    s.ParamNumber = 200;
    EXPECT_TRUE(IsValidCalParamIndex(s, 19));
    EXPECT_FALSE(IsValidCalParamIndex(s, 20));
}

namespace {

// Appends the types with their default unit classes in order and leaves SensorTypeNum at their
// number.
TSensorTypeSumData TypeTable(std::initializer_list<std::pair<uint8_t, uint8_t>> ATypes) {
    auto t = ZeroWireRecord<TSensorTypeSumData>();
    for (const auto& [id, unitClass] : ATypes) {
        t.SensorTypeData[t.SensorTypeNum].ID = id;
        t.SensorTypeData[t.SensorTypeNum].DefaultUnitClass = unitClass;
        ++t.SensorTypeNum;
    }
    return t;
}

// Builds a zeroed model with only type, ID and limits set; its relation fields stay zero.
TSensorModelLibData Model(uint8_t AType, uint16_t AID, float AUpper, float ALower) {
    auto m = ZeroWireRecord<TSensorModelLibData>();
    m.SensorTypeID = AType;
    m.ModelID = AID;
    m.UpperLimitValue = AUpper;
    m.LowerLimitValue = ALower;
    return m;
}

// Factory heat-flux model 200 with its relation model 301, a voltage model 1000, a temperature
// model 300 and a heat-flux model 1001 whose relation model is missing.
TSensorModelLibSumData RefreshLib() {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    auto add = [&lib](const TSensorModelLibData& m) { lib.SensorModelData[lib.ModelLibNum++] = m; };
    add(FactorySensorModelLibData());
    add(Model(sensortype::Temperature, 301, 1500.0f, -250.0f));
    add(Model(sensortype::Unknown, 1000, 1000.0f, -1000.0f));
    add(Model(sensortype::Temperature, 300, 500.0f, -300.0f));
    auto orphan = Model(sensortype::HeatFlux, 1001, 50.0f, -50.0f);
    orphan.RelationType = relationtype::Enabled;
    orphan.RelationSensorTypeID = sensortype::Temperature;
    orphan.RelationSensorID = 999;
    add(orphan);
    return lib;
}

// Takes entry 1 of a marker record, so every field a refresh should leave alone carries a
// recognisable mark, then sets type, model and coefficient.
TZOR8SensorTempletData Templet(uint8_t AType, uint16_t AModel, float ACoefficient) {
    auto t = MarkerRecord<TZOR8ArraySensorTempletSumData>().TempletData[1];
    t.SensorTypeID = AType;
    t.SensorModelID = AModel;
    t.Coefficient = ACoefficient;
    return t;
}

}  // namespace

// Each row derives a templet from its model: limits come from the model, converted into the unit
// class the type table gives the sensor type, and the relation is copied with its limits converted
// to its own type's class. In Fahrenheit/BTU the factory model's 200 kW/m2 becomes 200 × 318.6 and
// its relation's 300 °C becomes 572 °F. Coefficient 2 leaves heat flux limits alone and 0 zeroes
// them. Voltage model 1000 is capped to 540 like fLimitUpperByCoefficient, and temperature model
// 300 to 400 and -270 like fLimitThermUpper and fLimitThermLower, which become 752 and -454 in
// Fahrenheit.
TEST(SensorLibDefRefresh, LimitsAndRelationComeFromTheLibraryInTheTypesUnitClasses) {
    const auto lib = RefreshLib();
    const auto celsius = TypeTable({{1, 1}, {2, 10}, {3, 2}, {4, 2}});
    const auto fahrenheitBtu = TypeTable({{1, 1}, {2, 11}, {3, 3}, {4, 3}});
    struct Case {
        const char* name;
        TSensorTypeSumData types;
        uint8_t type;
        uint16_t model;
        float coefficient;
        uint8_t unitClass;
        float upper, lower;
        uint8_t relType, rType;
        uint16_t rID;
        uint8_t rClass;
        float rUpper, rLower;
    } cases[] = {
        {"factory", celsius, 2, 200, 1.0f, 10, 200, -200, 2, 3, 301, 2, 300, -180},
        {"factory F/BTU", fahrenheitBtu, 2, 200, 1.0f, 11, 200 * 318.6f, -200 * 318.6f, 2, 3, 301,
         3, 572, -292},
        {"coefficient 2", celsius, 2, 200, 2.0f, 10, 200, -200, 2, 3, 301, 2, 300, -180},
        {"coefficient 0", celsius, 2, 200, 0.0f, 10, 0, 0, 2, 3, 301, 2, 300, -180},
        {"voltage capped", celsius, 1, 1000, 2.0f, 1, 540, -540, 0, 0, 0, 0, 0, 0},
        {"thermal cap", celsius, 3, 300, 1.0f, 2, 400, -270, 0, 0, 0, 0, 0, 0},
        {"thermal in F", fahrenheitBtu, 3, 300, 1.0f, 3, 752, -454, 0, 0, 0, 0, 0, 0},
        {"missing model", celsius, 2, 4242, 1.0f, 10, 0, 0, 0, 0, 0, 0, 0, 0},
        {"missing relation", celsius, 2, 1001, 1.0f, 10, 50, -50, 0, 0, 0, 0, 0, 0},
        {"no conversion", TypeTable({{2, 2}}), 2, 200, 1.0f, 2, 0, 0, 2, 3, 301,
         MarkerByte(10 + 50 + 38), 0, 0},
    };
    // A missing model zeroes limits and relation; a relation model absent from the library (999)
    // keeps the model's limits but clears the relation. When the table gives heat flux class 2,
    // which cannot be converted into, the limits become 0, and since type 3 is missing from that
    // table RSettingUnitClass keeps its marker byte.
    for (const auto& c : cases) {
        auto t = Templet(c.type, c.model, c.coefficient);
        const QByteArray before = ImageOf(t);
        pRefreshSensorTempletByLib(t, c.types, lib);
        EXPECT_EQ(t.SettingUnitClass, c.unitClass) << c.name;
        EXPECT_FLOAT_EQ(t.SensorUpperLimit, c.upper) << c.name;
        EXPECT_FLOAT_EQ(t.SensorLowerLimit, c.lower) << c.name;
        EXPECT_EQ(t.RelationType, c.relType) << c.name;
        EXPECT_EQ(t.RSensorTypeID, c.rType) << c.name;
        EXPECT_EQ(Copy(t.RelationSensorID), c.rID) << c.name;
        EXPECT_EQ(t.RSettingUnitClass, uint8_t(c.rClass)) << c.name;
        EXPECT_NEAR(t.RSensorUpperLimit, c.rUpper, 1e-3) << c.name;
        EXPECT_NEAR(t.RSensorLowerLimit, c.rLower, 1e-3) << c.name;
        // Identity, names, coefficient, parameter index and reserved bytes are not touched.
        const auto changed = DiffOffsets(ImageOf(t), before);
        // Within a templet only SettingUnitClass (21), the two limits (22 to 29) and the relation
        // fields (34 to 46) may differ from the marker image.
        for (size_t off : changed)
            EXPECT_TRUE(off == 21 || (off >= 22 && off < 30) || (off >= 34 && off < 47))
                << c.name << " @" << off;
    }
}

// Only the first ValidTempletNum templets are refreshed; the third keeps its zero limits and
// relation. A count of 0xFFFF is clamped to 21 for the walk, so the last entry is refreshed, and
// the stored count is not rewritten.
TEST(SensorLibDefRefresh, WholeTableRefreshesOnlyTheValidTemplets) {
    const auto lib = RefreshLib();
    const auto types = TypeTable({{2, 10}, {3, 2}});
    auto s = ZeroWireRecord<TZOR8ArraySensorTempletSumData>();
    for (size_t i = 0; i < SENSOR_TEMPLET_MAX_NUM; ++i) {
        s.TempletData[i] = DefaultZOR8SensorTempletData();
        s.TempletData[i].SensorTempletID = uint8_t(i + 1);
        s.TempletData[i].SensorTypeID = sensortype::HeatFlux;
        s.TempletData[i].SensorModelID = FACTORY_SENSOR_MODEL_ID;
    }
    s.ValidTempletNum = 2;
    pRefreshSensorTempletSumByLib(s, types, lib);
    EXPECT_EQ(Copy(s.TempletData[0].SensorUpperLimit), 200.0f);
    EXPECT_EQ(Copy(s.TempletData[1].RelationSensorID), 301);
    EXPECT_EQ(Copy(s.TempletData[2].SensorUpperLimit), 0.0f);
    EXPECT_EQ(Copy(s.TempletData[2].RelationSensorID), 0);

    s.ValidTempletNum = 0xFFFF;
    pRefreshSensorTempletSumByLib(s, types, lib);
    EXPECT_EQ(Copy(s.TempletData[20].SensorUpperLimit), 200.0f);
    EXPECT_EQ(Copy(s.ValidTempletNum), 0xFFFF);
}

// Two models of one ID (a thermocouple type given the ID of another, with a relation of its own):
// a change of the types' unit classes moves the templet's unit and limits and takes nothing from
// the first model of that ID.
TEST(SensorLibDefRefresh, SharedModelIDKeepsTheTempletsOwnLimitsAndRelation) {
    auto lib = ZeroWireRecord<TSensorModelLibSumData>();
    auto other = Model(sensortype::Temperature, 301, 400.0f, -270.0f);
    other.RelationType = relationtype::Forced;
    other.RelationSensorTypeID = sensortype::Unknown;
    other.RelationSensorID = 1000;
    other.RLowerLimitValue = -1000.0f;
    lib.SensorModelData[0] = other;
    lib.SensorModelData[1] = Model(sensortype::Temperature, 301, 1000.0f, -200.0f);
    lib.SensorModelData[2] = Model(sensortype::Unknown, 1000, 1000.0f, -1000.0f);
    lib.ModelLibNum = 3;

    auto t = Templet(sensortype::Temperature, 301, 1.0f);
    t.SettingUnitClass = UnitClass::DegC;
    t.SensorUpperLimit = 900.0f;
    t.SensorLowerLimit = -100.0f;
    t.RelationType = relationtype::Enabled;
    t.RSensorTypeID = sensortype::Temperature;
    t.RelationSensorID = 300;
    t.RSettingUnitClass = UnitClass::DegC;
    t.RSensorUpperLimit = 100.0f;
    t.RSensorLowerLimit = -40.0f;

    // The type table maps temperature to class 3, so only the units move: 900 °C and -100 °C
    // become 1652 °F and -148 °F, and the relation's 100 °C and -40 °C become 212 °F and -40 °F.
    // The first model's 400, -270 and forced relation to 1000 are not taken.
    auto want = t;
    want.SettingUnitClass = UnitClass::DegF;
    want.SensorUpperLimit = 1652.0f;
    want.SensorLowerLimit = -148.0f;
    want.RSettingUnitClass = UnitClass::DegF;
    want.RSensorUpperLimit = 212.0f;
    want.RSensorLowerLimit = -40.0f;
    pRefreshSensorTempletByLib(t, TypeTable({{1, 1}, {3, 3}}), lib);
    EXPECT_EQ(ImageOf(t), ImageOf(want));

    // With its ID held by one model alone, the templet is derived from that model again.
    lib.SensorModelData[0].ModelID = 302;
    pRefreshSensorTempletByLib(t, TypeTable({{1, 1}, {3, 3}}), lib);
    // Derived from the remaining model 301, 1000 °C and -200 °C become 1832 °F and -328 °F, and
    // its zero relation fields leave no relation.
    EXPECT_FLOAT_EQ(t.SensorUpperLimit, 1832.0f);
    EXPECT_FLOAT_EQ(t.SensorLowerLimit, -328.0f);
    EXPECT_EQ(t.RelationType, relationtype::None);
}
