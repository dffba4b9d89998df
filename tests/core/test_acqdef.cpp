#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "packed_testutil.h"
#include "uAcqDef.h"
#include "uMeterText.h"
#include "wire_marker.h"

namespace {

// One item image: channel code then the float.
void PutItem(std::vector<uint8_t>& AImg, size_t AIndex, uint8_t ACode, float AValue) {
    const size_t o = 10 + AIndex * 5;
    AImg[o] = ACode;
    std::memcpy(&AImg[o + 1], &AValue, 4);
}

std::vector<uint8_t> GroupImage(uint8_t ALength, int32_t ATime, uint32_t AIndex) {
    std::vector<uint8_t> img(55, 0);
    img[0] = 7;
    img[1] = ALength;
    std::memcpy(&img[2], &ATime, 4);
    std::memcpy(&img[6], &AIndex, 4);
    return img;
}

}  // namespace

TEST(AcqRecords, CurrentStateLayout) {
    const auto img = MarkerImage(50, 1);
    const auto r = FromImage<TZOR8MeterCurrentState>(img);
    EXPECT_U8_AT(img, r.MeterModel, 0);
    EXPECT_U8_AT(img, r.MeterRunMode, 1);
    EXPECT_U8_AT(img, r.MeterRunState, 2);
    EXPECT_U8_AT(img, r.MeterSubState, 3);
    EXPECT_U8_AT(img, r.AppControlRole, 4);
    EXPECT_U8_AT(img, r.IsHaveMaster, 5);
    EXPECT_BYTES_AT(img, r.ReversedChar, 6);
    EXPECT_U8_AT(img, r.SampleRate.SampleRateCode, 10);
    EXPECT_F32_AT(img, r.SampleRate.SampleRateValue, 11);
    EXPECT_BYTES_AT(img, r.OrgName, 15);
    EXPECT_U32_AT(img, r.MeterUTCBiasSeconds, 35);
    EXPECT_BYTES_AT(img, r.ReversedOther, 39);
    EXPECT_EQ(ToImage(r), img);
}

TEST(AcqRecords, UTCBatteryGPSLayout) {
    const auto img55 = MarkerImage(55, 2);
    const auto u = FromImage<TMeterUTCData>(img55);
    EXPECT_U32_AT(img55, u.BiasSeconds, 0);
    EXPECT_U32_AT(img55, u.StandardBias, 4);
    EXPECT_BYTES_AT(img55, u.StandardName, 8);
    EXPECT_BYTES_AT(img55, u.ReversedOther, 40);
    EXPECT_EQ(ToImage(u), img55);

    const auto img20 = MarkerImage(20, 3);
    const auto b = FromImage<TMeterBattaryLevel>(img20);
    EXPECT_U8_AT(img20, b.ID, 0);
    EXPECT_F32_AT(img20, b.FullLevel, 1);
    EXPECT_F32_AT(img20, b.CurrentLevel, 5);
    EXPECT_F32_AT(img20, b.LowLimitLevel, 9);
    EXPECT_BYTES_AT(img20, b.Reversed, 13);
    EXPECT_EQ(ToImage(b), img20);

    const auto g = FromImage<TMeterGPSData>(img20);
    EXPECT_U8_AT(img20, g.IsValid, 0);
    EXPECT_U32_AT(img20, g.GPSTimeStamp, 1);
    EXPECT_F32_AT(img20, g.LongitudeValue, 5);
    EXPECT_F32_AT(img20, g.LatitudeValue, 9);
    EXPECT_BYTES_AT(img20, g.Reversed, 13);
    EXPECT_EQ(ToImage(g), img20);
}

TEST(AcqRecords, StartStopRelationLayout) {
    const auto img18 = MarkerImage(18, 4);
    const auto s = FromImage<TMeterStartData>(img18);
    EXPECT_U8_AT(img18, s.MeterState, 0);
    EXPECT_U8_AT(img18, s.MeterSubState, 1);
    EXPECT_U8_AT(img18, s.FileCreateTypeID, 2);
    EXPECT_BYTES_AT(img18, s.FileName, 3);
    EXPECT_EQ(ToImage(s), img18);

    const auto img30 = MarkerImage(30, 5);
    const auto t = FromImage<TMeterStopData>(img30);
    EXPECT_U8_AT(img30, t.MeterState, 0);
    EXPECT_U8_AT(img30, t.FileEndTypeID, 1);
    EXPECT_BYTES_AT(img30, t.FileName, 2);
    EXPECT_U32_AT(img30, t.DataNumber, 17);
    EXPECT_BYTES_AT(img30, t.Reversed, 21);
    EXPECT_EQ(ToImage(t), img30);

    const auto img61 = MarkerImage(61, 6);
    const auto r = FromImage<TRetDaqRelationID>(img61);
    EXPECT_U8_AT(img61, r.CmdResult, 0);
    EXPECT_BYTES_AT(img61, r.RelationID, 1);
    EXPECT_BYTES_AT(img61, r.DaqFileName, 41);
    EXPECT_EQ(ToImage(r), img61);
}

TEST(AcqRecords, FileNameUsesAllFifteenBytes) {
    TMeterStartData s{};
    const char name[15] = {'2', '0', '2', '6', '1', '2', '1', '3',
                           '-', '1', '2', '3', '4', '5', '6'};
    std::memcpy(s.FileName, name, 15);
    s.MeterState = 1;  // no terminator: the next field must not leak into the name
    EXPECT_EQ(MeterTextToString(s.FileName), "20261213-123456");
}

TEST(AcqRecords, GroupLayout) {
    const auto img = MarkerImage(55, 7);
    const auto g = FromImage<TZOR8SendRealData>(img).GroupData;
    EXPECT_U8_AT(img, g.GroupTypeCode, 0);
    EXPECT_U8_AT(img, g.GroupDataLength, 1);
    EXPECT_U32_AT(img, g.TimeStamp, 2);
    EXPECT_U32_AT(img, g.SampleIndex, 6);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_U8_AT(img, g.AcquiredData[i].ChannelCode, 10 + i * 5);
        EXPECT_F32_AT(img, g.AcquiredData[i].Value, 11 + i * 5);
    }
    EXPECT_EQ(ToImage(g), img);
}

TEST(AcqRecords, AddToReplyLayout) {
    const auto img = MarkerImage(2216, 8);
    const auto r = FromImage<TAddToMeterReturnData>(img);
    EXPECT_U8_AT(img, r.AddToDataType, 0);
    EXPECT_BYTES_AT(img, r.Reversed, 1);
    const auto& f = r.AddToSDFileInfo;
    EXPECT_BYTES_AT(img, f.FileName, 10);
    EXPECT_U8_AT(img, f.FileCreateTypeID, 25);
    EXPECT_U32_AT(img, f.StartTime, 26);
    EXPECT_U32_AT(img, f.SumGroupNumber, 30);
    EXPECT_U32_AT(img, f.RunDataGroupNumber, 34);
    EXPECT_U32_AT(img, f.BeginSampleIndex, 38);
    EXPECT_U32_AT(img, f.EndSampleIndex, 42);
    EXPECT_U32_AT(img, f.BuffGroupNumber, 46);
    EXPECT_U32_AT(img, f.BufBeginSampleIndex, 50);
    EXPECT_U32_AT(img, f.FileGroupNumber, 54);
    EXPECT_U8_AT(img, f.GPSDataIsValid, 58);
    EXPECT_F32_AT(img, f.LongitudeValue, 59);
    EXPECT_F32_AT(img, f.LatitudeValue, 63);
    EXPECT_BYTES_AT(img, f.Reversed, 67);
    const auto& b = r.AddToBufData;
    EXPECT_U16_AT(img, b.BuffGroupNumber, 10);
    EXPECT_U16_AT(img, b.SumDataLength, 12);
    EXPECT_U16_AT(img, b.GroupDataLength, 14);
    EXPECT_BYTES_AT(img, b.BufData, 16);
    EXPECT_EQ(ToImage(r), img);
}

TEST(SampleGroup, ItemCountIsClampedToTheRecord) {
    struct Case {
        uint8_t length;
        size_t items;
    };
    const Case cases[] = {
        {0, 0},  {9, 0},  {10, 0}, {14, 0}, {15, 1}, {19, 1},  {20, 2},
        {50, 8}, {54, 8}, {55, 9}, {56, 9}, {60, 9}, {254, 9}, {255, 9},
    };
    for (const Case& c : cases) {
        const auto g = FromImage<TZOR8GroupRealData>(GroupImage(c.length, 0, 0));
        EXPECT_EQ(fGetGroupItemCount(g), c.items) << int(c.length);
        EXPECT_EQ(fDecodeZOR8Group(g).ItemCount, c.items) << int(c.length);
    }
}

TEST(SampleGroup, DecodeByLength) {
    // Nine items filled in every case: AT, channels 1..8; only the counted ones may be used.
    auto full = GroupImage(55, 1765600000, 4242);
    PutItem(full, 0, 0, 21.5f);
    for (uint8_t ch = 1; ch <= 8; ++ch) PutItem(full, ch, ch, ch * 10.0f);

    for (uint8_t length : {uint8_t(0), uint8_t(9), uint8_t(10), uint8_t(55), uint8_t(255)}) {
        auto img = full;
        img[1] = length;
        const auto v = fDecodeZOR8Group(FromImage<TZOR8GroupRealData>(img));
        EXPECT_EQ(Copy(v.TimeStamp), 1765600000) << int(length);
        EXPECT_EQ(Copy(v.SampleIndex), 4242u) << int(length);
        const bool all = length >= 55;
        EXPECT_EQ(v.HasAT, all) << int(length);
        for (size_t c = 0; c < 8; ++c) {
            EXPECT_EQ(v.HasChannel[c], all) << int(length) << " ch " << c;
            if (all) {
                EXPECT_EQ(v.ChannelValue[c], (c + 1) * 10.0f);
            }
        }
        if (all) {
            EXPECT_EQ(v.ATValue, 21.5f);
        }
    }

    // 30 bytes: four items (AT and channels 1..3); channel 4 lies beyond the used length.
    auto img = full;
    img[1] = 30;
    const auto v = fDecodeZOR8Group(FromImage<TZOR8GroupRealData>(img));
    EXPECT_TRUE(v.HasAT);
    EXPECT_TRUE(v.HasChannel[0] && v.HasChannel[1] && v.HasChannel[2]);
    EXPECT_FALSE(v.HasChannel[3]);
    EXPECT_EQ(v.ChannelValue[2], 30.0f);
}

TEST(SampleGroup, UnknownCodesAreSkippedAndSpecialValuesKept) {
    auto img = GroupImage(35, 5, 6);
    PutItem(img, 0, 9, 1.0f);  // code 9 and above are not channels
    PutItem(img, 1, 2, std::numeric_limits<float>::quiet_NaN());
    PutItem(img, 2, 255, 2.0f);
    PutItem(img, 3, 8, std::numeric_limits<float>::infinity());
    PutItem(img, 4, 0, -3.25f);
    const auto v = fDecodeZOR8Group(FromImage<TZOR8GroupRealData>(img));
    EXPECT_EQ(v.ItemCount, 5u);
    EXPECT_TRUE(v.HasChannel[1]);
    EXPECT_TRUE(std::isnan(v.ChannelValue[1]));
    EXPECT_TRUE(v.HasChannel[7]);
    EXPECT_TRUE(std::isinf(v.ChannelValue[7]));
    EXPECT_TRUE(v.HasAT);
    EXPECT_EQ(v.ATValue, -3.25f);
    for (size_t c : {0, 2, 3, 4, 5, 6}) EXPECT_FALSE(v.HasChannel[c]) << c;
}

TEST(SampleGroup, LaterItemOfTheSameChannelWins) {
    auto img = GroupImage(20, 0, 0);
    PutItem(img, 0, 3, 1.0f);
    PutItem(img, 1, 3, 2.0f);
    const auto v = fDecodeZOR8Group(FromImage<TZOR8GroupRealData>(img));
    EXPECT_TRUE(v.HasChannel[2]);
    EXPECT_EQ(v.ChannelValue[2], 2.0f);
}

TEST(SampleGroup, FromBytesIsZeroFilledAndCut) {
    auto img = GroupImage(20, 77, 88);
    PutItem(img, 0, 1, 5.0f);
    PutItem(img, 1, 2, 6.0f);
    // Only the 15 used bytes arrive: the second item must come out zero, not garbage.
    const auto g = fGroupFromBytes(img.data(), 15);
    EXPECT_EQ(Copy(g.SampleIndex), 88u);
    EXPECT_EQ(g.AcquiredData[0].ChannelCode, 1);
    EXPECT_EQ(Copy(g.AcquiredData[0].Value), 5.0f);
    EXPECT_EQ(g.AcquiredData[1].ChannelCode, 0);
    EXPECT_EQ(Copy(g.AcquiredData[1].Value), 0.0f);
    std::vector<uint8_t> longer(80, 0xAA);
    std::memcpy(longer.data(), img.data(), 55);
    EXPECT_EQ(ToImage(fGroupFromBytes(longer.data(), longer.size())), img);
    EXPECT_EQ(ToImage(fGroupFromBytes(nullptr, 10)), std::vector<uint8_t>(55, 0));
}

// A full live sample: the ambient temperature first, then channels 1..8.
std::vector<uint8_t> FullSample() {
    auto img = GroupImage(55, 1765600000, 4242);
    PutItem(img, 0, 0, 21.5f);
    for (uint8_t ch = 1; ch <= 8; ++ch) PutItem(img, ch, ch, ch * 10.0f);
    return img;
}

TEST(SampleGroup, LiveSampleGivesOnlyTheItemsItCarries) {
    struct Case {
        const char* name;
        size_t bytes;     // payload bytes that arrive
        uint8_t length;   // GroupDataLength in the payload
        bool placed;      // time stamp and sample index arrived
        size_t items;     // items decoded
        size_t channels;  // channels 1..N have values
    };
    const Case cases[] = {
        {"full", 55, 55, true, 9, 8},
        {"one item short", 50, 55, true, 8, 7},
        {"item cut in the middle", 52, 55, true, 8, 7},
        {"header only", 10, 55, true, 0, 0},
        {"zero padding behind a shorter group", 55, 30, true, 4, 3},
        {"longer than the record", 60, 55, true, 9, 8},
        {"time stamp and index cut", 6, 55, false, 0, 0},
        {"empty", 0, 55, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto full = FullSample();
        full[1] = c.length;
        full.resize(std::max<size_t>(c.bytes, 55), 0);
        // Only the bytes that arrive are sent; in the "zero padding" case the meter zeroed the
        // rest.
        if (c.length < 55) std::fill(full.begin() + c.length, full.begin() + 55, 0);
        TZOR8SendRealData sample;
        ASSERT_EQ(fRealDataFromBytes(full.data(), c.bytes, sample), c.placed);
        if (!c.placed) continue;
        const TZOR8GroupValues v = fDecodeZOR8Group(sample.GroupData);
        EXPECT_EQ(Copy(v.TimeStamp), 1765600000);
        EXPECT_EQ(Copy(v.SampleIndex), 4242u);
        EXPECT_EQ(v.ItemCount, c.items);
        // The ambient temperature is the one sent, never the 0.0 of the padding.
        EXPECT_EQ(v.HasAT, c.items > 0);
        if (c.items > 0) {
            EXPECT_EQ(v.ATValue, 21.5f);
        }
        for (size_t ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(v.HasChannel[ch], ch < c.channels) << "channel " << ch + 1;
            if (ch < c.channels) {
                EXPECT_EQ(v.ChannelValue[ch], (ch + 1) * 10.0f);
            }
        }
    }
}

TEST(AddToBuffer, CutAndChecks) {
    struct Case {
        uint16_t n, sum, len;
        TAddToBufCheck want;
        int64_t cut;
        size_t groups;
    };
    const Case cases[] = {
        {3, 165, 55, TAddToBufCheck::OK, 165, 3},
        {5, 100, 20, TAddToBufCheck::OK, 100, 5},
        {40, 2200, 55, TAddToBufCheck::OK, 2200, 40},
        {0, 0, 0, TAddToBufCheck::OK, 0, 0},
        {0, 5, 55, TAddToBufCheck::SumMismatch, 0, 0},
        {3, 164, 55, TAddToBufCheck::SumMismatch, 165, 0},  // one byte short
        {3, 166, 55, TAddToBufCheck::SumMismatch, 165, 0},
        {41, 2255, 55, TAddToBufCheck::TooLong, 2255, 0},
        {2, 112, 56, TAddToBufCheck::BadGroupLength, 112, 0},
        {2, 18, 9, TAddToBufCheck::BadGroupLength, 18, 0},
        {2, 0, 0, TAddToBufCheck::BadGroupLength, 0, 0},
        {65535, 65535, 65535, TAddToBufCheck::BadGroupLength, int64_t(65535) * 65535, 0},
    };
    for (const Case& c : cases) {
        TAddToBufData b{};
        b.BuffGroupNumber = c.n;
        b.SumDataLength = c.sum;
        b.GroupDataLength = c.len;
        std::vector<TZOR8SendRealData> groups(2);
        int64_t cut = -1;
        EXPECT_EQ(fCutAddToBufData(b, groups, cut), c.want) << c.n << "x" << c.len;
        EXPECT_EQ(cut, c.cut) << c.n << "x" << c.len;
        EXPECT_EQ(groups.size(), c.groups) << c.n << "x" << c.len;
    }
}

TEST(AddToBuffer, GroupsAreCutAtTheirLength) {
    TAddToBufData b{};
    b.BuffGroupNumber = 3;
    b.GroupDataLength = 20;
    b.SumDataLength = 60;
    for (uint32_t k = 0; k < 3; ++k) {
        auto g = GroupImage(20, int32_t(1000 + k), 500 + k);
        PutItem(g, 0, 1, float(k));
        PutItem(g, 1, 0, 20.0f + k);
        std::memcpy(b.BufData + k * 20, g.data(), 20);
    }
    b.BufData[60] = 0xEE;  // beyond the carried groups: must not reach any group
    std::vector<TZOR8SendRealData> groups;
    int64_t cut = 0;
    ASSERT_EQ(fCutAddToBufData(b, groups, cut), TAddToBufCheck::OK);
    ASSERT_EQ(groups.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        const auto v = fDecodeZOR8Group(groups[k].GroupData);
        EXPECT_EQ(Copy(v.SampleIndex), 500 + k);
        EXPECT_EQ(Copy(v.TimeStamp), int32_t(1000 + k));
        EXPECT_EQ(v.ChannelValue[0], float(k));
        EXPECT_EQ(v.ATValue, 20.0f + k);
        EXPECT_EQ(groups[k].GroupData.AcquiredData[2].ChannelCode, 0);
    }
}

TEST(AddToBuffer, GroupClaimingMoreThanItsSlotGivesOnlyItsSlot) {
    TAddToBufData b{};
    b.BuffGroupNumber = 2;
    b.GroupDataLength = 20;  // two items per group: AT and channel 1
    b.SumDataLength = 40;
    for (uint32_t k = 0; k < 2; ++k) {
        auto g = GroupImage(55, int32_t(1000 + k), 500 + k);
        PutItem(g, 0, 0, 20.0f + k);
        PutItem(g, 1, 1, float(k));
        std::memcpy(b.BufData + k * 20, g.data(), 20);
    }
    std::vector<TZOR8SendRealData> groups;
    int64_t cut = 0;
    ASSERT_EQ(fCutAddToBufData(b, groups, cut), TAddToBufCheck::OK);
    ASSERT_EQ(groups.size(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
        const auto v = fDecodeZOR8Group(groups[k].GroupData);
        EXPECT_EQ(v.ItemCount, 2u);
        EXPECT_EQ(v.ATValue, 20.0f + k);
        EXPECT_EQ(v.ChannelValue[0], float(k));
    }
}

TEST(Battery, Percent) {
    struct Case {
        float full, current;
        double want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {4.2f, 2.1f, 50.0}, {10.f, 10.f, 100.0}, {10.f, 12.f, 100.0},
        {10.f, -1.f, 0.0},  {0.f, 3.f, 0.0},     {nan, 1.f, 0.0},
        {10.f, nan, 0.0},   {inf, 1.f, 0.0},     {-10.f, 5.f, 0.0},
    };
    for (const Case& c : cases) {
        TMeterBattaryLevel b{};
        b.FullLevel = c.full;
        b.CurrentLevel = c.current;
        EXPECT_NEAR(fGetBattaryPercent(b), c.want, 1e-4) << c.full << " " << c.current;
    }
}
