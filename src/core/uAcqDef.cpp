/*
 * Decodes what a running meter reports: battery percent, the items of a sample group, live
 * samples, and the groups buffered in an append reply. Group lengths are always cut down to the
 * bytes that actually arrived.
 */
#include "uAcqDef.h"

#include <cmath>
#include <cstring>

namespace {

// Lowers GroupDataLength to the bytes that arrived, so the zeros behind a short group never decode
// as items (code 0 would be an ambient temperature of 0.0 replacing the real one).
void pLimitGroupToCarried(TZOR8GroupRealData& AGroup, size_t ACarried) {
    if (AGroup.GroupDataLength > ACarried) AGroup.GroupDataLength = static_cast<uint8_t>(ACarried);
}

}  // namespace

double fGetBattaryPercent(const TMeterBattaryLevel& ALevel) {
    const float full = ALevel.FullLevel;
    const float current = ALevel.CurrentLevel;
    if (full == 0.0f || !std::isfinite(full) || !std::isfinite(current)) return 0.0;
    // Full 4.0 and current 3.0 give 75; current 5.0 gives 125, which is clamped to 100.
    const double p = double(current) / double(full) * 100.0;
    if (!std::isfinite(p) || p < 0.0) return 0.0;
    return p > 100.0 ? 100.0 : p;
}

size_t fGetGroupItemCount(const TZOR8GroupRealData& AGroup) {
    const size_t len = AGroup.GroupDataLength;
    if (len < ZOR8_GROUP_HEAD_LEN) return 0;
    // A length of 35 gives (35 - 10) / 5 = 5 items; 255 gives 49, which is clamped to 9.
    const size_t n = (len - ZOR8_GROUP_HEAD_LEN) / ZOR8_GROUP_ITEM_LEN;
    return n < ZOR8_GROUP_MAX_ITEMS ? n : ZOR8_GROUP_MAX_ITEMS;
}

TZOR8GroupValues fDecodeZOR8Group(const TZOR8GroupRealData& AGroup) {
    TZOR8GroupValues v;
    v.TimeStamp = AGroup.TimeStamp;
    v.SampleIndex = AGroup.SampleIndex;
    v.ItemCount = fGetGroupItemCount(AGroup);
    for (size_t i = 0; i < v.ItemCount; ++i) {
        const TZOR8AcquiredItem item = AGroup.AcquiredData[i];
        const uint8_t code = item.ChannelCode;
        if (code == ZOR8_GROUP_AT_CODE) {
            v.HasAT = true;
            v.ATValue = item.Value;
        } else if (code <= ZOR8_GROUP_CHANNELS) {
            v.HasChannel[code - 1] = true;
            v.ChannelValue[code - 1] = item.Value;
        }
    }
    return v;
}

TZOR8GroupRealData fGroupFromBytes(const void* AData, size_t ALength) {
    TZOR8GroupRealData g;
    fPayloadToRecord(g, AData, ALength);
    return g;
}

bool fRealDataFromBytes(const void* AData, size_t ALength, TZOR8SendRealData& ASample) {
    const size_t carried = fPayloadToRecord(ASample, AData, ALength);
    pLimitGroupToCarried(ASample.GroupData, carried);
    return carried >= ZOR8_GROUP_HEAD_LEN;
}

TAddToBufCheck fCutAddToBufData(const TAddToBufData& ABuf, std::vector<TZOR8SendRealData>& AGroups,
                                int64_t& ACutLength) {
    AGroups.clear();
    const size_t n = ABuf.BuffGroupNumber;
    const size_t len = ABuf.GroupDataLength;
    // Set before any check, so the log line has it on failure too; 3 groups of 35 bytes give 105,
    // which SumDataLength must equal.
    ACutLength = static_cast<int64_t>(n * len);
    if (n == 0) return ABuf.SumDataLength == 0 ? TAddToBufCheck::OK : TAddToBufCheck::SumMismatch;
    if (len < ZOR8_GROUP_HEAD_LEN || len > ZOR8_GROUP_MAX_LEN)
        return TAddToBufCheck::BadGroupLength;
    if (n * len > ADDTO_BUF_DATA_LEN) return TAddToBufCheck::TooLong;
    if (n * len != ABuf.SumDataLength) return TAddToBufCheck::SumMismatch;
    AGroups.reserve(n);
    for (size_t k = 0; k < n; ++k) {
        TZOR8SendRealData g;
        // Its result goes unchecked because len is already at least 10. Each group sees only its
        // own len bytes, so it never decodes the next group's bytes as items.
        fRealDataFromBytes(ABuf.BufData + k * len, len, g);
        AGroups.push_back(g);
    }
    return TAddToBufCheck::OK;
}
