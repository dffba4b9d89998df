#include "uSampleStore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kChannels = ZOR8_CHANNEL_NUM;
constexpr uint32_t kFirstCapacity = 64;
// Rows behind an out-of-order row that are moved up in place; with more, the chunk is split there
// instead, so that a run of such rows keeps appending to the chunk before the split.
constexpr uint32_t kShiftMax = 256;
constexpr uint32_t kBlocksPerGroup = TSampleStore::kGroupSamples / TSampleStore::kBlockSamples;

uint32_t RoundUpCapacity(uint32_t ACount) {
    uint32_t c = kFirstCapacity;
    while (c < ACount) c *= 2;
    return std::min(c, TSampleStore::kChunkSamples);
}

// A time kept as whole seconds in 32 bits; others are kept exactly beside the chunk.
bool FitsSeconds(int64_t ATime) {
    return ATime >= 0 && ATime % 1000 == 0 && ATime / 1000 <= int64_t(UINT32_MAX);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A chunk: columns of up to Capacity rows and their channel summaries, in one allocation.

struct TSampleStore::TChunk {
    uint32_t Count = 0;
    uint32_t Capacity = 0;
    std::unique_ptr<uint32_t[]> Buffer;
    uint32_t* Keys = nullptr;
    uint32_t* Seconds = nullptr;
    float* AT = nullptr;
    float* Values = nullptr;    // channel-major: channel c at [c * Capacity]
    float* BlockMin = nullptr;  // channel-major: channel c at [c * Blocks()]
    float* BlockMax = nullptr;
    uint8_t* Valid = nullptr;  // bit c: channel c valid
    uint8_t* BlockCount = nullptr;
    std::unique_ptr<TSampleExtremes[]> Groups;  // channel-major: channel c at [c * GroupSlots()]
    std::array<TSampleExtremes, kChannels> Total{};
    std::unique_ptr<int64_t[]> Times;  // exact times, once one of them does not fit Seconds

    explicit TChunk(uint32_t ACapacity) { pAllocate(ACapacity); }

    uint32_t Blocks() const { return Capacity / kBlockSamples; }
    uint32_t GroupSlots() const { return std::max<uint32_t>(1, Capacity / kGroupSamples); }
    static size_t fBufferWords(uint32_t ACapacity) {
        const size_t c = ACapacity, blocks = c / kBlockSamples;
        return c * (3 + kChannels) + 2 * kChannels * blocks + (c + kChannels * blocks + 3) / 4;
    }

    void pAllocate(uint32_t ACapacity) {
        Capacity = ACapacity;
        Buffer.reset(new uint32_t[fBufferWords(ACapacity)]);
        uint32_t* w = Buffer.get();
        Keys = w;
        w += ACapacity;
        Seconds = w;
        w += ACapacity;
        AT = reinterpret_cast<float*>(w);
        w += ACapacity;
        Values = reinterpret_cast<float*>(w);
        w += size_t(ACapacity) * kChannels;
        BlockMin = reinterpret_cast<float*>(w);
        w += size_t(Blocks()) * kChannels;
        BlockMax = reinterpret_cast<float*>(w);
        w += size_t(Blocks()) * kChannels;
        Valid = reinterpret_cast<uint8_t*>(w);
        BlockCount = Valid + ACapacity;
        Groups.reset(new TSampleExtremes[size_t(GroupSlots()) * kChannels]);
    }

    float& Value(uint32_t AChannel, uint32_t APos) { return Values[AChannel * Capacity + APos]; }
    float Value(uint32_t AChannel, uint32_t APos) const {
        return Values[AChannel * Capacity + APos];
    }
    bool fDrawable(uint32_t AChannel, uint32_t APos, float& AValue) const {
        AValue = Values[AChannel * Capacity + APos];
        return ((Valid[APos] >> AChannel) & 1u) && std::isfinite(AValue);
    }
    int64_t Time(uint32_t APos) const {
        return Times ? Times[APos] : int64_t(Seconds[APos]) * 1000;
    }

    void pSetTime(uint32_t APos, int64_t ATime) {
        if (!Times && FitsSeconds(ATime)) {
            Seconds[APos] = uint32_t(ATime / 1000);
            return;
        }
        if (!Times) {
            Times.reset(new int64_t[Capacity]);
            for (uint32_t i = 0; i < Count; ++i) Times[i] = int64_t(Seconds[i]) * 1000;
        }
        Times[APos] = ATime;
    }

    void pWriteRow(uint32_t APos, const TZOR8csvRunData& ARow) {
        Keys[APos] = ARow.SampleIndex;
        pSetTime(APos, ARow.AcquisitionTime);
        AT[APos] = ARow.ATValue;
        uint8_t bits = 0;
        for (uint32_t c = 0; c < kChannels; ++c) {
            Value(c, APos) = ARow.ZOR8RealData[c].Value;
            if (ARow.ZOR8RealData[c].IsValid) bits |= uint8_t(1u << c);
        }
        Valid[APos] = bits;
    }

    TZOR8csvRunData fRow(uint32_t APos) const {
        TZOR8csvRunData r;
        r.SampleIndex = Keys[APos];
        r.AcquisitionTime = Time(APos);
        r.ATValue = AT[APos];
        const uint8_t bits = Valid[APos];
        for (uint32_t c = 0; c < kChannels; ++c) {
            r.ZOR8RealData[c].IsValid = (bits >> c) & 1u;
            r.ZOR8RealData[c].Value = Value(c, APos);
        }
        return r;
    }

    // Rows [AFrom, AFrom + ACount) of ASource into position ATo (columns only).
    void pCopyRows(uint32_t ATo, const TChunk& ASource, uint32_t AFrom, uint32_t ACount) {
        if (ACount == 0) return;
        std::memmove(Keys + ATo, ASource.Keys + AFrom, ACount * sizeof(uint32_t));
        std::memmove(AT + ATo, ASource.AT + AFrom, ACount * sizeof(float));
        std::memmove(Valid + ATo, ASource.Valid + AFrom, ACount);
        for (uint32_t c = 0; c < kChannels; ++c)
            std::memmove(&Value(c, ATo), ASource.Values + size_t(c) * ASource.Capacity + AFrom,
                         ACount * sizeof(float));
        if (ASource.Times && !Times) {
            Times.reset(new int64_t[Capacity]);
            for (uint32_t i = 0; i < Count; ++i) Times[i] = int64_t(Seconds[i]) * 1000;
        }
        if (Times) {
            for (uint32_t i = 0; i < ACount; ++i) Times[ATo + i] = ASource.Time(AFrom + i);
        } else {
            std::memmove(Seconds + ATo, ASource.Seconds + AFrom, ACount * sizeof(uint32_t));
        }
    }

    // Moves rows [APos, Count) by ADelta (+1 or -1) within the chunk.
    void pShift(uint32_t APos, int ADelta) {
        const uint32_t n = Count - APos;
        if (n == 0) return;
        const uint32_t to = uint32_t(int64_t(APos) + ADelta);
        std::memmove(Keys + to, Keys + APos, n * sizeof(uint32_t));
        std::memmove(Seconds + to, Seconds + APos, n * sizeof(uint32_t));
        std::memmove(AT + to, AT + APos, n * sizeof(float));
        std::memmove(Valid + to, Valid + APos, n);
        for (uint32_t c = 0; c < kChannels; ++c)
            std::memmove(&Value(c, to), &Value(c, APos), n * sizeof(float));
        if (Times) std::memmove(Times.get() + to, Times.get() + APos, n * sizeof(int64_t));
    }

    void pGrow(uint32_t ACapacity) {
        TChunk bigger(ACapacity);
        bigger.pCopyRows(0, *this, 0, Count);
        bigger.Count = Count;
        Buffer = std::move(bigger.Buffer);
        Groups = std::move(bigger.Groups);
        Times = std::move(bigger.Times);
        Keys = bigger.Keys;
        Seconds = bigger.Seconds;
        AT = bigger.AT;
        Values = bigger.Values;
        BlockMin = bigger.BlockMin;
        BlockMax = bigger.BlockMax;
        Valid = bigger.Valid;
        BlockCount = bigger.BlockCount;
        Capacity = ACapacity;
        pSummariseFrom(0);
    }

    std::unique_ptr<TChunk> fClone() const {
        auto k = std::make_unique<TChunk>(Capacity);
        k->pCopyRows(0, *this, 0, Count);
        k->Count = Count;
        k->pSummariseFrom(0);
        return k;
    }

    // ---- Summary ----

    TSampleExtremes fBlock(uint32_t AChannel, uint32_t ABlock) const {
        TSampleExtremes e;
        const size_t at = size_t(AChannel) * Blocks() + ABlock;
        e.Min = BlockMin[at];
        e.Max = BlockMax[at];
        e.Count = BlockCount[at];
        return e;
    }
    void pSetBlock(uint32_t AChannel, uint32_t ABlock, const TSampleExtremes& AValue) {
        const size_t at = size_t(AChannel) * Blocks() + ABlock;
        BlockMin[at] = AValue.Min;
        BlockMax[at] = AValue.Max;
        BlockCount[at] = uint8_t(AValue.Count);
    }
    TSampleExtremes& Group(uint32_t AChannel, uint32_t AGroup) {
        return Groups[size_t(AChannel) * GroupSlots() + AGroup];
    }
    const TSampleExtremes& Group(uint32_t AChannel, uint32_t AGroup) const {
        return Groups[size_t(AChannel) * GroupSlots() + AGroup];
    }

    void pScan(uint32_t AChannel, uint32_t AFrom, uint32_t ATo, TSampleExtremes& AOut) const {
        const float* v = Values + size_t(AChannel) * Capacity;
        for (uint32_t i = AFrom; i < ATo; ++i)
            if (((Valid[i] >> AChannel) & 1u) && std::isfinite(v[i])) AOut.Add(v[i]);
    }

    // Rows AFrom .. ATo - 1 of one block: without a look at each row's validity when every row
    // of the block is drawable (the usual case).
    void pScanInBlock(uint32_t AChannel, uint32_t AFrom, uint32_t ATo,
                      TSampleExtremes& AOut) const {
        if (AFrom >= ATo) return;
        const uint32_t b = AFrom / kBlockSamples;
        const uint32_t length = std::min(kBlockSamples, Count - b * kBlockSamples);
        if (BlockCount[size_t(AChannel) * Blocks() + b] != length) {
            pScan(AChannel, AFrom, ATo, AOut);
            return;
        }
        const float* v = Values + size_t(AChannel) * Capacity;
        float lo = AOut.Min, hi = AOut.Max;
        for (uint32_t i = AFrom; i < ATo; ++i) {
            lo = v[i] < lo ? v[i] : lo;
            hi = v[i] > hi ? v[i] : hi;
        }
        AOut.Min = lo;
        AOut.Max = hi;
        AOut.Count += ATo - AFrom;
    }

    // Summaries of every block and group from the one holding row AFrom to the end, and totals.
    void pSummariseFrom(uint32_t AFrom) { pSummariseRange(AFrom, Count); }

    // Summaries of the blocks and groups holding rows AFrom .. ATo - 1 (up to the end when ATo
    // is Count), and the totals.
    void pSummariseRange(uint32_t AFrom, uint32_t ATo) {
        const uint32_t usedBlocks = (Count + kBlockSamples - 1) / kBlockSamples;
        const uint32_t usedGroups = (Count + kGroupSamples - 1) / kGroupSamples;
        const uint32_t b0 = AFrom / kBlockSamples;
        const uint32_t b1 =
            std::min(usedBlocks, (std::max(ATo, AFrom + 1) - 1) / kBlockSamples + 1);
        const uint32_t g0 = AFrom / kGroupSamples;
        const uint32_t g1 =
            std::min(usedGroups, (std::max(ATo, AFrom + 1) - 1) / kGroupSamples + 1);
        for (uint32_t c = 0; c < kChannels; ++c) {
            for (uint32_t b = b0; b < b1; ++b) {
                TSampleExtremes e;
                pScan(c, b * kBlockSamples, std::min(Count, (b + 1) * kBlockSamples), e);
                pSetBlock(c, b, e);
            }
            for (uint32_t g = g0; g < g1; ++g) {
                TSampleExtremes e;
                const uint32_t last = std::min(usedBlocks, (g + 1) * kBlocksPerGroup);
                for (uint32_t b = g * kBlocksPerGroup; b < last; ++b) e.Add(fBlock(c, b));
                Group(c, g) = e;
            }
            TSampleExtremes t;
            for (uint32_t g = 0; g < usedGroups; ++g) t.Add(Group(c, g));
            Total[c] = t;
        }
    }

    // The row at Count - 1 was just appended.
    void pSummariseAppended() {
        const uint32_t p = Count - 1;
        const uint32_t b = p / kBlockSamples, g = p / kGroupSamples;
        const bool newBlock = p % kBlockSamples == 0, newGroup = p % kGroupSamples == 0;
        for (uint32_t c = 0; c < kChannels; ++c) {
            TSampleExtremes block = newBlock ? TSampleExtremes() : fBlock(c, b);
            TSampleExtremes& group = Group(c, g);
            if (newGroup) group = TSampleExtremes();
            float v;
            if (fDrawable(c, p, v)) {
                block.Add(v);
                group.Add(v);
                Total[c].Add(v);
            }
            pSetBlock(c, b, block);
        }
    }

    // Drawable values of AChannel at rows AFrom .. ATo - 1 (ATo <= Count): whole groups and
    // blocks by their summary, the rest sample by sample.
    TSampleExtremes fExtremes(uint32_t AChannel, uint32_t AFrom, uint32_t ATo) const {
        TSampleExtremes e;
        if (AFrom >= ATo) return e;
        if (AFrom == 0 && ATo == Count) return Total[AChannel];
        const uint32_t ba = (AFrom + kBlockSamples - 1) / kBlockSamples;
        const uint32_t bb = ATo / kBlockSamples;
        if (ba >= bb) {
            // Within one block, or across the border of two.
            const uint32_t border = std::min(ATo, (AFrom / kBlockSamples + 1) * kBlockSamples);
            pScanInBlock(AChannel, AFrom, border, e);
            pScanInBlock(AChannel, border, ATo, e);
            return e;
        }
        pScanInBlock(AChannel, AFrom, ba * kBlockSamples, e);
        pScanInBlock(AChannel, bb * kBlockSamples, ATo, e);
        const uint32_t ga = (ba + kBlocksPerGroup - 1) / kBlocksPerGroup;
        const uint32_t gb = bb / kBlocksPerGroup;
        if (ga >= gb) {
            for (uint32_t b = ba; b < bb; ++b) e.Add(fBlock(AChannel, b));
            return e;
        }
        for (uint32_t b = ba; b < ga * kBlocksPerGroup; ++b) e.Add(fBlock(AChannel, b));
        for (uint32_t b = gb * kBlocksPerGroup; b < bb; ++b) e.Add(fBlock(AChannel, b));
        for (uint32_t g = ga; g < gb; ++g) e.Add(Group(AChannel, g));
        return e;
    }

    // First row in AFrom .. ATo - 1 with a drawable value; empty groups and blocks are skipped.
    bool fFirst(uint32_t AChannel, uint32_t AFrom, uint32_t ATo, uint32_t& APos,
                float& AValue) const {
        uint32_t i = AFrom;
        while (i < ATo) {
            if (i % kGroupSamples == 0 && i + kGroupSamples <= ATo &&
                Group(AChannel, i / kGroupSamples).Count == 0) {
                i += kGroupSamples;
                continue;
            }
            if (i % kBlockSamples == 0 && i + kBlockSamples <= ATo &&
                BlockCount[size_t(AChannel) * Blocks() + i / kBlockSamples] == 0) {
                i += kBlockSamples;
                continue;
            }
            if (fDrawable(AChannel, i, AValue)) {
                APos = i;
                return true;
            }
            ++i;
        }
        return false;
    }

    bool fLast(uint32_t AChannel, uint32_t AFrom, uint32_t ATo, uint32_t& APos,
               float& AValue) const {
        uint32_t i = ATo;  // rows below i are left
        while (i > AFrom) {
            if (i % kGroupSamples == 0 && i >= AFrom + kGroupSamples &&
                Group(AChannel, i / kGroupSamples - 1).Count == 0) {
                i -= kGroupSamples;
                continue;
            }
            if (i % kBlockSamples == 0 && i >= AFrom + kBlockSamples &&
                BlockCount[size_t(AChannel) * Blocks() + i / kBlockSamples - 1] == 0) {
                i -= kBlockSamples;
                continue;
            }
            --i;
            if (fDrawable(AChannel, i, AValue)) {
                APos = i;
                return true;
            }
        }
        return false;
    }

    size_t fMemoryBytes() const {
        return sizeof(TChunk) + fBufferWords(Capacity) * sizeof(uint32_t) +
               size_t(GroupSlots()) * kChannels * sizeof(TSampleExtremes) +
               (Times ? size_t(Capacity) * sizeof(int64_t) : 0);
    }
};

// ---------------------------------------------------------------------------------------------
// TSampleStore

TSampleStore::TSampleStore() = default;
TSampleStore::~TSampleStore() = default;
TSampleStore::TSampleStore(TSampleStore&&) noexcept = default;
TSampleStore& TSampleStore::operator=(TSampleStore&&) noexcept = default;

TSampleStore::TSampleStore(const TSampleStore& AOther)
    : FStarts(AOther.FStarts), FSize(AOther.FSize) {
    FChunks.reserve(AOther.FChunks.size());
    for (const auto& k : AOther.FChunks) FChunks.push_back(k->fClone());
}

TSampleStore& TSampleStore::operator=(const TSampleStore& AOther) {
    if (this != &AOther) {
        TSampleStore copy(AOther);
        *this = std::move(copy);
    }
    return *this;
}

uint32_t TSampleStore::FirstKey() const {
    return FChunks.empty() ? 0 : FChunks.front()->Keys[0];
}

uint32_t TSampleStore::LastKey() const {
    return FChunks.empty() ? 0 : FChunks.back()->Keys[FChunks.back()->Count - 1];
}

size_t TSampleStore::fChunkOf(size_t APos, uint32_t& AOffset) const {
    const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), APos);
    const size_t i = size_t(it - FStarts.begin()) - 1;
    AOffset = uint32_t(APos - FStarts[i]);
    return i;
}

size_t TSampleStore::fChunkForKey(uint32_t AKey) const {
    const auto it = std::lower_bound(
        FChunks.begin(), FChunks.end(), AKey,
        [](const std::unique_ptr<TChunk>& k, uint32_t key) { return k->Keys[k->Count - 1] < key; });
    return size_t(it - FChunks.begin());
}

uint32_t TSampleStore::fLowerBoundIn(const TChunk& AChunk, uint32_t AKey) {
    // Indices of a recording are mostly consecutive: try the place the key would have then.
    if (AKey >= AChunk.Keys[0]) {
        const uint64_t guess = uint64_t(AKey) - AChunk.Keys[0];
        if (guess < AChunk.Count && AChunk.Keys[guess] == AKey) return uint32_t(guess);
    }
    return uint32_t(std::lower_bound(AChunk.Keys, AChunk.Keys + AChunk.Count, AKey) - AChunk.Keys);
}

size_t TSampleStore::fLowerBound(uint32_t AKey) const {
    if (FSize == 0) return 0;
    // A recording without a gap in its indices: the position follows from the index.
    const uint32_t first = FirstKey();
    if (uint64_t(LastKey()) - first + 1 == FSize) {
        if (AKey <= first) return 0;
        return std::min<size_t>(FSize, size_t(AKey - first));
    }
    const size_t i = fChunkForKey(AKey);
    if (i == FChunks.size()) return FSize;
    return FStarts[i] + fLowerBoundIn(*FChunks[i], AKey);
}

size_t TSampleStore::pNewChunk(size_t AAt, uint32_t ACapacity) {
    FChunks.insert(FChunks.begin() + std::ptrdiff_t(AAt), std::make_unique<TChunk>(ACapacity));
    FStarts.insert(FStarts.begin() + std::ptrdiff_t(AAt),
                   AAt == 0 ? 0 : FStarts[AAt - 1] + FChunks[AAt - 1]->Count);
    return AAt;
}

void TSampleStore::pShiftStarts(size_t AFromChunk, std::ptrdiff_t ADelta) {
    for (size_t j = AFromChunk; j < FStarts.size(); ++j)
        FStarts[j] = size_t(std::ptrdiff_t(FStarts[j]) + ADelta);
}

void TSampleStore::pEraseChunk(size_t AChunk) {
    FChunks.erase(FChunks.begin() + std::ptrdiff_t(AChunk));
    FStarts.erase(FStarts.begin() + std::ptrdiff_t(AChunk));
}

void TSampleStore::pAppend(const TZOR8csvRunData& ARow) {
    if (FChunks.empty() || FChunks.back()->Count == kChunkSamples)
        pNewChunk(FChunks.size(), FChunks.empty() ? kFirstCapacity : kChunkSamples);
    TChunk& k = *FChunks.back();
    if (k.Count == k.Capacity) k.pGrow(k.Capacity * 2);
    k.pWriteRow(k.Count, ARow);
    ++k.Count;
    k.pSummariseAppended();
    ++FSize;
}

void TSampleStore::pInsertAt(size_t AChunk, uint32_t AOffset, const TZOR8csvRunData& ARow) {
    if (AOffset == 0) {
        // Before the chunk's first row: at the end of the chunk before it when there is room,
        // else in a chunk of its own, where the rows that follow in the same run go too.
        size_t target;
        if (AChunk > 0 && FChunks[AChunk - 1]->Count < kChunkSamples) {
            target = AChunk - 1;
        } else {
            target = pNewChunk(AChunk, kFirstCapacity);
        }
        TChunk& k = *FChunks[target];
        if (k.Count == k.Capacity) k.pGrow(std::min(k.Capacity * 2, kChunkSamples));
        k.pWriteRow(k.Count, ARow);
        ++k.Count;
        k.pSummariseAppended();
        pShiftStarts(target + 1, 1);
        ++FSize;
        return;
    }
    TChunk& k = *FChunks[AChunk];
    const uint32_t tail = k.Count - AOffset;
    if (tail > kShiftMax || k.Count == kChunkSamples) {
        // Split: the rows from AOffset on go to a chunk of their own after this one, and the new
        // row goes to the end of this one.
        const size_t j = pNewChunk(AChunk + 1, RoundUpCapacity(tail));
        TChunk& right = *FChunks[j];
        right.pCopyRows(0, k, AOffset, tail);
        right.Count = tail;
        right.pSummariseFrom(0);
        k.Count = AOffset;
        k.pWriteRow(k.Count, ARow);
        ++k.Count;
        k.pSummariseFrom(AOffset);
        FStarts[j] = FStarts[AChunk] + k.Count;
        pShiftStarts(j + 1, 1);
    } else {
        if (k.Count == k.Capacity) k.pGrow(k.Capacity * 2);
        k.pShift(AOffset, 1);
        ++k.Count;
        k.pWriteRow(AOffset, ARow);
        k.pSummariseFrom(AOffset);
        pShiftStarts(AChunk + 1, 1);
    }
    ++FSize;
}

void TSampleStore::AddOrSetValue(const TZOR8csvRunData& ARow) {
    if (FChunks.empty() || LastKey() < ARow.SampleIndex) {
        pAppend(ARow);
        return;
    }
    const size_t i = fChunkForKey(ARow.SampleIndex);
    TChunk& k = *FChunks[i];
    const uint32_t p = fLowerBoundIn(k, ARow.SampleIndex);
    if (k.Keys[p] == ARow.SampleIndex) {
        k.pWriteRow(p, ARow);
        k.pSummariseRange(p, p + 1);
        return;
    }
    pInsertAt(i, p, ARow);
}

bool TSampleStore::AddIfAbsent(const TZOR8csvRunData& ARow) {
    if (FChunks.empty() || LastKey() < ARow.SampleIndex) {
        pAppend(ARow);
        return true;
    }
    const size_t i = fChunkForKey(ARow.SampleIndex);
    const uint32_t p = fLowerBoundIn(*FChunks[i], ARow.SampleIndex);
    if (FChunks[i]->Keys[p] == ARow.SampleIndex) return false;
    pInsertAt(i, p, ARow);
    return true;
}

void TSampleStore::AddRows(std::vector<TZOR8csvRunData>&& ARows) {
    if (ARows.empty()) return;
    std::stable_sort(ARows.begin(), ARows.end(),
                     [](const auto& a, const auto& b) { return a.SampleIndex < b.SampleIndex; });
    // The last row of an index wins.
    size_t kept = 0;
    for (size_t i = 0; i < ARows.size(); ++i) {
        if (i + 1 < ARows.size() && ARows[i + 1].SampleIndex == ARows[i].SampleIndex) continue;
        ARows[kept++] = ARows[i];
    }
    ARows.resize(kept);
    if (FChunks.empty() || LastKey() < ARows.front().SampleIndex) {
        for (const TZOR8csvRunData& r : ARows) pAppend(r);
        return;
    }
    // Merge with the stored rows into a new store; the new rows replace stored ones.
    TSampleStore merged;
    auto it = begin();
    const auto stop = end();
    for (const TZOR8csvRunData& r : ARows) {
        while (it != stop && it.Key() < r.SampleIndex) merged.pAppend(*it++);
        if (it != stop && it.Key() == r.SampleIndex) ++it;
        merged.pAppend(r);
    }
    while (it != stop) merged.pAppend(*it++);
    ARows.clear();
    ARows.shrink_to_fit();
    *this = std::move(merged);
}

void TSampleStore::pSetChannel(uint32_t AKey, int64_t ATime, int AChannel, float AValue) {
    if (AChannel < 0 || AChannel >= int(kChannels)) return;
    const size_t i = FChunks.empty() || LastKey() < AKey ? FChunks.size()
                     : LastKey() == AKey                 ? FChunks.size() - 1
                                                         : fChunkForKey(AKey);
    if (i < FChunks.size()) {
        TChunk& k = *FChunks[i];
        const uint32_t p = fLowerBoundIn(k, AKey);
        if (k.Keys[p] == AKey) {
            const uint32_t c = uint32_t(AChannel);
            float old = 0.0f;
            const bool wasDrawable = k.fDrawable(c, p, old);
            k.Value(c, p) = AValue;
            k.Valid[p] |= uint8_t(1u << c);
            if (wasDrawable) {
                k.pSummariseRange(p, p + 1);
            } else if (std::isfinite(AValue)) {
                // One more value in its block, group and chunk.
                TSampleExtremes block = k.fBlock(c, p / kBlockSamples);
                block.Add(AValue);
                k.pSetBlock(c, p / kBlockSamples, block);
                k.Group(c, p / kGroupSamples).Add(AValue);
                k.Total[c].Add(AValue);
            }
            return;
        }
    }
    TZOR8csvRunData row;
    row.SampleIndex = AKey;
    row.AcquisitionTime = ATime;
    row.ZOR8RealData[size_t(AChannel)] = {1, AValue};
    AddOrSetValue(row);
}

bool TSampleStore::ContainsKey(uint32_t AKey) const {
    const size_t p = fLowerBound(AKey);
    return p < FSize && KeyAt(p) == AKey;
}

std::optional<TZOR8csvRunData> TSampleStore::Find(uint32_t AKey) const {
    const size_t i = fChunkForKey(AKey);
    if (i == FChunks.size()) return std::nullopt;
    const TChunk& k = *FChunks[i];
    const uint32_t p = fLowerBoundIn(k, AKey);
    if (k.Keys[p] != AKey) return std::nullopt;
    return k.fRow(p);
}

bool TSampleStore::TryGetValue(uint32_t AKey, TZOR8csvRunData& ARow) const {
    const std::optional<TZOR8csvRunData> r = Find(AKey);
    if (!r) return false;
    ARow = *r;
    return true;
}

bool TSampleStore::Remove(uint32_t AKey) {
    const size_t i = fChunkForKey(AKey);
    if (i == FChunks.size()) return false;
    TChunk& k = *FChunks[i];
    const uint32_t p = fLowerBoundIn(k, AKey);
    if (k.Keys[p] != AKey) return false;
    k.pShift(p + 1, -1);
    --k.Count;
    --FSize;
    if (k.Count == 0) {
        pEraseChunk(i);
        pShiftStarts(i, -1);
        return true;
    }
    k.pSummariseFrom(p);
    pShiftStarts(i + 1, -1);
    return true;
}

void TSampleStore::Clear() {
    FChunks.clear();
    FChunks.shrink_to_fit();
    FStarts.clear();
    FStarts.shrink_to_fit();
    FSize = 0;
}

TZOR8csvRunData TSampleStore::At(size_t APos) const {
    uint32_t off = 0;
    const size_t i = fChunkOf(APos, off);
    return FChunks[i]->fRow(off);
}

uint32_t TSampleStore::KeyAt(size_t APos) const {
    uint32_t off = 0;
    const size_t i = fChunkOf(APos, off);
    return FChunks[i]->Keys[off];
}

int64_t TSampleStore::TimeAt(size_t APos) const {
    uint32_t off = 0;
    const size_t i = fChunkOf(APos, off);
    return FChunks[i]->Time(off);
}

bool TSampleStore::fDrawableAt(size_t APos, int AChannel, float& AValue) const {
    if (AChannel < 0 || AChannel >= int(kChannels) || APos >= FSize) return false;
    uint32_t off = 0;
    const size_t i = fChunkOf(APos, off);
    return FChunks[i]->fDrawable(uint32_t(AChannel), off, AValue);
}

bool TSampleStore::fFindTime(uint32_t AKey, int64_t& ATime) const {
    const size_t i = fChunkForKey(AKey);
    if (i == FChunks.size()) return false;
    const TChunk& k = *FChunks[i];
    const uint32_t p = fLowerBoundIn(k, AKey);
    if (k.Keys[p] != AKey) return false;
    ATime = k.Time(p);
    return true;
}

void TSampleStore::pPrefetch(int AChannel, size_t APos) const {
    if (AChannel < 0 || AChannel >= int(kChannels) || APos >= FSize) return;
    uint32_t off = 0;
    const TChunk& k = *FChunks[fChunkOf(APos, off)];
    const float* v = k.Values + size_t(AChannel) * k.Capacity;
    // The block the position falls in, which a summary of a range that starts or ends there reads.
    const uint32_t block = off / kBlockSamples * kBlockSamples;
    __builtin_prefetch(v + block);
    __builtin_prefetch(v + std::min(block + kBlockSamples - 1, k.Count - 1));
}

TSampleExtremes TSampleStore::fExtremes(int AChannel, size_t AFrom, size_t ATo) const {
    TSampleExtremes e;
    ATo = std::min(ATo, FSize);
    if (AChannel < 0 || AChannel >= int(kChannels) || AFrom >= ATo) return e;
    uint32_t off = 0;
    size_t i = fChunkOf(AFrom, off);
    for (; i < FChunks.size() && FStarts[i] < ATo; ++i, off = 0) {
        const TChunk& k = *FChunks[i];
        const uint32_t to = uint32_t(std::min<size_t>(k.Count, ATo - FStarts[i]));
        e.Add(k.fExtremes(uint32_t(AChannel), off, to));
    }
    return e;
}

bool TSampleStore::fFirstDrawable(int AChannel, size_t AFrom, size_t ATo, size_t& APos,
                                  float& AValue) const {
    ATo = std::min(ATo, FSize);
    if (AChannel < 0 || AChannel >= int(kChannels) || AFrom >= ATo) return false;
    uint32_t off = 0;
    size_t i = fChunkOf(AFrom, off);
    for (; i < FChunks.size() && FStarts[i] < ATo; ++i, off = 0) {
        const TChunk& k = *FChunks[i];
        const uint32_t to = uint32_t(std::min<size_t>(k.Count, ATo - FStarts[i]));
        if (off == 0 && to == k.Count && k.Total[size_t(AChannel)].Count == 0) continue;
        uint32_t p = 0;
        if (k.fFirst(uint32_t(AChannel), off, to, p, AValue)) {
            APos = FStarts[i] + p;
            return true;
        }
    }
    return false;
}

bool TSampleStore::fLastDrawable(int AChannel, size_t AFrom, size_t ATo, size_t& APos,
                                 float& AValue) const {
    ATo = std::min(ATo, FSize);
    if (AChannel < 0 || AChannel >= int(kChannels) || AFrom >= ATo) return false;
    uint32_t off = 0;
    size_t i = fChunkOf(ATo - 1, off);
    for (;; --i) {
        const TChunk& k = *FChunks[i];
        const uint32_t from = AFrom > FStarts[i] ? uint32_t(AFrom - FStarts[i]) : 0;
        const uint32_t to = std::min(k.Count, uint32_t(ATo - FStarts[i]));
        const bool whole = from == 0 && to == k.Count;
        uint32_t p = 0;
        if (!(whole && k.Total[size_t(AChannel)].Count == 0) &&
            k.fLast(uint32_t(AChannel), from, to, p, AValue)) {
            APos = FStarts[i] + p;
            return true;
        }
        if (i == 0 || FStarts[i] <= AFrom) return false;
    }
}

size_t TSampleStore::fMemoryBytes() const {
    size_t n = sizeof(*this) + FChunks.capacity() * sizeof(FChunks[0]) +
               FStarts.capacity() * sizeof(size_t);
    for (const auto& k : FChunks) n += k->fMemoryBytes();
    return n;
}

TSampleStore::TColumns TSampleStore::fRun(size_t ARun) const {
    const TChunk& k = *FChunks[ARun];
    TColumns c;
    c.Count = k.Count;
    c.Stride = k.Capacity;
    c.Keys = k.Keys;
    c.Seconds = k.Seconds;
    c.Times = k.Times.get();
    c.AT = k.AT;
    c.Values = k.Values;
    c.Valid = k.Valid;
    return c;
}

TSampleStore::const_iterator TSampleStore::fAt(size_t APos) const {
    if (APos >= FSize) return end();
    uint32_t off = 0;
    const size_t i = fChunkOf(APos, off);
    return const_iterator(this, i, off);
}

// ---------------------------------------------------------------------------------------------
// const_iterator

TZOR8csvRunData TSampleStore::const_iterator::operator*() const {
    return FStore->FChunks[FChunk]->fRow(FOffset);
}

uint32_t TSampleStore::const_iterator::Key() const {
    return FStore->FChunks[FChunk]->Keys[FOffset];
}

int64_t TSampleStore::const_iterator::Time() const {
    return FStore->FChunks[FChunk]->Time(FOffset);
}

bool TSampleStore::const_iterator::fDrawable(int AChannel, float& AValue) const {
    if (AChannel < 0 || AChannel >= int(kChannels)) return false;
    return FStore->FChunks[FChunk]->fDrawable(uint32_t(AChannel), FOffset, AValue);
}

size_t TSampleStore::const_iterator::Position() const {
    return FChunk >= FStore->FChunks.size() ? FStore->FSize : FStore->FStarts[FChunk] + FOffset;
}

TSampleStore::const_iterator& TSampleStore::const_iterator::operator++() {
    if (++FOffset == FStore->FChunks[FChunk]->Count) {
        ++FChunk;
        FOffset = 0;
    }
    return *this;
}

TSampleStore::const_iterator& TSampleStore::const_iterator::operator--() {
    if (FOffset == 0) {
        --FChunk;
        FOffset = FStore->FChunks[FChunk]->Count - 1;
    } else {
        --FOffset;
    }
    return *this;
}

TSampleStore::const_iterator& TSampleStore::const_iterator::operator+=(difference_type AOffset) {
    *this = FStore->fAt(size_t(difference_type(Position()) + AOffset));
    return *this;
}
