// The head of a downloaded file from the head record on the card. The record is packed, so its
// 32-bit fields lie unaligned wherever the record itself is aligned: reading them must never bind
// a reference to them (the sanitizer build reports such a binding as undefined behaviour).

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <new>

#include "uMeterControl.h"
#include "uSDFileData.h"

namespace {

TEST(SDFileHead, GroupCountOfAnAlignedRecordIsReadByValueAndLimited) {
    static_assert(offsetof(TSDFileHeadData, DataGroupNumber) % alignof(uint32_t) != 0);
    const struct {
        uint32_t Groups;
        int32_t RecordLength;
    } cases[] = {
        {0, 0},
        {7, 7},
        {uint32_t(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max()},
        {3000000000u, std::numeric_limits<int32_t>::max()},  // no negative length
    };
    TMeterControl meter;
    InitMeterControl(meter);
    for (const auto& c : cases) {
        // Aligned as a heap block or a reply buffer would be: the field itself is then not.
        alignas(16) unsigned char storage[sizeof(TSDFileHeadData)];
        std::memset(storage, 0, sizeof storage);
        auto* head = new (storage) TSDFileHeadData;
        head->DataGroupNumber = c.Groups;
        head->DataLengthPerGroup = 50;
        const TZOR8CSVFileHead out = fMakeDownloadedHead(QStringLiteral("A0001.dat"), *head, meter);
        EXPECT_EQ(out.RecordLength, c.RecordLength) << c.Groups;
    }
}

}  // namespace
