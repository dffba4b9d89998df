#pragma once
// A recording with everything its rows must keep to the byte: gaps in the sample indices, rows
// that came out of order (the older half of a recording read back after its newer half), rows
// replaced by a later row of the same index, invalid entries, values that are not finite, every
// number form, times with milliseconds and times before 1970, and a begin index that leaves rows
// out. The golden files were written from it by the program before its rows moved into the
// sample store.

#include <limits>
#include <vector>

#include "test_csv_support.h"

namespace csvtest {

// The same numbers on every platform: a plain linear congruential generator.
class TGoldenNumbers {
public:
    uint32_t Next() {
        FState = FState * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(FState >> 33);
    }
    // -AScale .. AScale.
    float Value(float AScale) { return (float(Next() % 2000001u) / 1000000.0f - 1.0f) * AScale; }

private:
    uint64_t FState = 0x5EED2024u;
};

inline TZOR8csvRunData GoldenRow(uint32_t AKey, TGoldenNumbers& ANumbers) {
    TZOR8csvRunData r =
        Row(AKey, 20.0f + ANumbers.Value(5.0f), T(2024, 3, 5, 8, 0, 0) + int64_t(AKey) * 1000);
    for (size_t c = 0; c < 8; ++c) SetValue(r, c, ANumbers.Value(c == 3 ? 1e6f : 300.0f));
    const uint32_t pick = ANumbers.Next() % 64;
    if (pick == 0) r.ZOR8RealData[2].Value = std::numeric_limits<float>::quiet_NaN();
    if (pick == 1) r.ZOR8RealData[0].Value = std::numeric_limits<float>::infinity();
    if (pick == 2) r.ZOR8RealData[5].Value = -std::numeric_limits<float>::infinity();
    if (pick == 3) r.ZOR8RealData[6].IsValid = 0;
    if (pick == 4) r.AcquisitionTime += 250;                    // milliseconds (not shown)
    if (pick == 5) r.AcquisitionTime = -86400000LL * 3 + 1000;  // before 1970
    if (pick == 6) r.AcquisitionTime = T(2107, 1, 1, 0, 0, 0);  // beyond 32-bit seconds
    if (pick == 7) r.ZOR8RealData[7].Value = 1e-5f;             // exponent form
    if (pick == 8) r.ZOR8RealData[1].Value = 212.125f;          // F2 rounding
    return r;
}

inline TZOR8CSVFileHead GoldenHead(uint32_t ARows) {
    TZOR8CSVFileHead h = BaseHead("golden");
    SetCsvHeadText(h.MeterIDName, QStringLiteral("Golden Lab"));
    SetCsvHeadText(h.FirmwareVersion, QStringLiteral("3.0.0"));
    SetCsvHeadText(h.MeterSN, QStringLiteral("Z8-GOLD"));
    h.IsSupportAT = 1;
    h.TemperatureUnitClass = 2;
    DefineChannel(h, 0, 2, "KPLK-20", "A00123", 12.5f, 10, 300, -300, 250, -250, 1);
    DefineChannel(h, 1, 3, "TC-K", "", 1.0f, 2, 400, -50, 350, 0, 0);
    DefineChannel(h, 2, 3, "TC-T", "T1", 1.0f, 3, 752, -40.5f, 700.25f, 0, 1);
    DefineChannel(h, 3, 1, "VIN", "", 1.0f, 1, 1080, -1080, 0, 0, 0);
    DefineChannel(h, 5, 2, "KPLK-30", "B7", 3.25f, 11, 300, -300, 0, 0, 0);
    DefineChannel(h, 6, 4, "PT100", "", 1.0f, 2, 600, -200, 0, 0, 0);
    DefineChannel(h, 7, 2, "KPLK-20", "C9", 0.5f, 10, 300, -300, 0, 0, 0);
    h.BeginTime = QDateTime(QDate(2024, 3, 5), QTime(8, 0, 0));
    h.EndTime = QDateTime(QDate(2024, 3, 5), QTime(10, 30, 0));
    h.BeginSampleIndex = 3;  // rows 0 .. 2 are left out of the file, and as many at its end
    h.EndSampleIndex = ARows;
    h.FileCreateTypeID = 1;
    h.FileEndTypeID = 6;

    TGoldenNumbers numbers;
    // Sample indices with a gap of three after every 997 samples.
    std::vector<uint32_t> keys(ARows);
    for (uint32_t i = 0; i < ARows; ++i) keys[i] = i + (i / 997) * 3;
    TZOR8csvRunDataMap& rows = h.Rows();
    // The newer half first, then the older half (a running recording read back), then every
    // seventh row again with other values.
    const uint32_t half = ARows / 2;
    for (uint32_t i = half; i < ARows; ++i) rows.AddOrSetValue(GoldenRow(keys[i], numbers));
    for (uint32_t i = 0; i < half; ++i) rows.AddOrSetValue(GoldenRow(keys[i], numbers));
    for (uint32_t i = 0; i < ARows; i += 7) rows.AddOrSetValue(GoldenRow(keys[i], numbers));
    return h;
}

}  // namespace csvtest
