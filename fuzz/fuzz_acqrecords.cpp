// Received acquisition data: frame heads, sample groups and append replies of any length and
// content must decode without reading past their records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "uAcqDef.h"
#include "uProtocolDef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fCheckProtocolHead(AData, ASize);

    const TZOR8GroupRealData g = fGroupFromBytes(AData, ASize);
    const TZOR8GroupValues v = fDecodeZOR8Group(g);
    if (v.ItemCount > ZOR8_GROUP_MAX_ITEMS) std::abort();

    TAddToMeterReturnData r;
    fPayloadToRecord(r, AData, ASize);
    std::vector<TZOR8SendRealData> groups;
    int64_t cut = 0;
    if (fCutAddToBufData(r.AddToBufData, groups, cut) == TAddToBufCheck::OK) {
        if (int64_t(groups.size()) * r.AddToBufData.GroupDataLength != r.AddToBufData.SumDataLength)
            std::abort();
        for (const auto& s : groups) fDecodeZOR8Group(s.GroupData);
    } else if (!groups.empty()) {
        std::abort();
    }
    return 0;
}
