#pragma once
// The samples of one recording, kept once for every reader: the data file's rows (the CSV writer),
// the grid, the digits and the curves all read this store, and no view keeps a copy.
//
// Samples are kept by column in chunks of up to 4096 (sample index, time, ambient temperature,
// the eight channel values, their validity bits): 45 bytes a sample, no heap object per sample,
// and no chunk moves while a recording grows. Beside each chunk sits a min/max summary per
// channel (blocks of 32 and of 512 samples, and the whole chunk), kept up to date as samples
// arrive, so that the extremes of any range of samples cost a few dozen reads however long the
// range is: a curve drawn from it costs its pixels, not its samples.
//
// Rows are ordered by sample index. Appending in ascending order is O(1) amortised; a row that
// arrives out of order goes into its place (a run of such rows, like the older samples of a
// recording read back after its newest ones, is O(1) amortised each too); a row whose index is
// present replaces that row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "uConfigDef.h"

// One channel of a row: the value in the channel's display unit (DestUnitClass).
struct [[gnu::packed]] TZOR8RealData {
    uint8_t IsValid;  // 1 = value present
    float Value;
};
static_assert(sizeof(TZOR8RealData) == 5);

// One sample row, as the data file holds it.
struct TZOR8csvRunData {
    uint32_t SampleIndex = 0;
    float ATValue = 0.0f;         // ambient temperature in the head's TemperatureUnitClass
    int64_t AcquisitionTime = 0;  // local wall time in milliseconds, see DateTimeToCsvTime
    std::array<TZOR8RealData, ZOR8_CHANNEL_NUM> ZOR8RealData{};
};

// The drawable values of one channel over some samples (a valid entry with a finite value): the
// lowest, the highest and how many there are. Empty: Count 0, Min +inf, Max -inf.
struct TSampleExtremes {
    float Min = std::numeric_limits<float>::infinity();
    float Max = -std::numeric_limits<float>::infinity();
    uint32_t Count = 0;

    bool IsEmpty() const { return Count == 0; }
    void Add(float AValue) {
        Min = AValue < Min ? AValue : Min;
        Max = AValue > Max ? AValue : Max;
        ++Count;
    }
    void Add(const TSampleExtremes& AOther) {
        Min = AOther.Min < Min ? AOther.Min : Min;
        Max = AOther.Max > Max ? AOther.Max : Max;
        Count += AOther.Count;
    }
};

class TSampleStore {
    struct TChunk;

public:
    static constexpr uint32_t kChunkSamples = 4096;
    static constexpr uint32_t kBlockSamples = 32;   // first summary level
    static constexpr uint32_t kGroupSamples = 512;  // second summary level

    TSampleStore();
    ~TSampleStore();
    TSampleStore(const TSampleStore& AOther);
    TSampleStore& operator=(const TSampleStore& AOther);
    TSampleStore(TSampleStore&&) noexcept;
    TSampleStore& operator=(TSampleStore&&) noexcept;

    // ---- Rows ----------------------------------------------------------------------------

    // Stores the row under its SampleIndex, replacing a row of that index. An entry counts as
    // valid when its IsValid is not 0 (it reads back as 1).
    void AddOrSetValue(const TZOR8csvRunData& ARow);
    // Stores the row when no row of its index is stored; false (nothing changed) when one is.
    bool AddIfAbsent(const TZOR8csvRunData& ARow);
    // Takes a whole set of rows in any order (later rows replace earlier ones of the same index,
    // and all of them replace stored rows of the same index): O(n log n).
    void AddRows(std::vector<TZOR8csvRunData>&& ARows);
    // Sets one channel of the row AKey (made with that time and no other entry when missing).
    void pSetChannel(uint32_t AKey, int64_t ATime, int AChannel, float AValue);

    bool ContainsKey(uint32_t AKey) const;
    std::optional<TZOR8csvRunData> Find(uint32_t AKey) const;
    bool TryGetValue(uint32_t AKey, TZOR8csvRunData& ARow) const;
    bool Remove(uint32_t AKey);
    void Clear();

    int Count() const { return static_cast<int>(FSize); }
    size_t Size() const { return FSize; }
    bool IsEmpty() const { return FSize == 0; }
    // Lowest and highest index; 0 for an empty store.
    uint32_t FirstKey() const;
    uint32_t LastKey() const;
    // The row at position APos in index order (APos < Size()).
    TZOR8csvRunData At(size_t APos) const;

    // ---- By position -----------------------------------------------------------------------

    // Position of the first row whose index is not below AKey; Size() when there is none.
    size_t fLowerBound(uint32_t AKey) const;
    uint32_t KeyAt(size_t APos) const;
    int64_t TimeAt(size_t APos) const;
    // Channel AChannel of the row at APos when it is drawable (valid and finite).
    bool fDrawableAt(size_t APos, int AChannel, float& AValue) const;
    // Time of the row of index AKey; false when there is none.
    bool fFindTime(uint32_t AKey, int64_t& ATime) const;
    // Asks the processor to fetch the values of AChannel around position APos, which a summary
    // will read soon.
    void pPrefetch(int AChannel, size_t APos) const;

    // ---- Summary of a channel ---------------------------------------------------------------

    // Drawable values of channel AChannel at the positions AFrom .. ATo - 1.
    TSampleExtremes fExtremes(int AChannel, size_t AFrom, size_t ATo) const;
    // The first / last position in AFrom .. ATo - 1 with a drawable value of AChannel, and that
    // value; false when there is none. Blocks without one are skipped by their summary.
    bool fFirstDrawable(int AChannel, size_t AFrom, size_t ATo, size_t& APos, float& AValue) const;
    bool fLastDrawable(int AChannel, size_t AFrom, size_t ATo, size_t& APos, float& AValue) const;

    // Bytes held, summaries and reserve included.
    size_t fMemoryBytes() const;

    // ---- Columns in index order ------------------------------------------------------------

    // Consecutive rows as the store keeps them, column by column, valid until the store changes.
    // A reader that walks every row (the data file writer) reads these instead of having each
    // row rebuilt for it.
    struct TColumns {
        uint32_t Count = 0;
        uint32_t Stride = 0;  // channel c's values start at Values + c * Stride
        const uint32_t* Keys = nullptr;
        const uint32_t* Seconds = nullptr;  // whole seconds, read when Times is null
        const int64_t* Times = nullptr;     // exact milliseconds, when a chunk needs them
        const float* AT = nullptr;
        const float* Values = nullptr;
        const uint8_t* Valid = nullptr;  // bit c: channel c valid

        int64_t Time(uint32_t APos) const {
            return Times ? Times[APos] : int64_t(Seconds[APos]) * 1000;
        }
        float Value(uint32_t AChannel, uint32_t APos) const {
            return Values[size_t(AChannel) * Stride + APos];
        }
    };
    // The rows as runs of columns: runs 0 .. fRunCount() - 1 in index order.
    size_t fRunCount() const { return FChunks.size(); }
    TColumns fRun(size_t ARun) const;

    // ---- Iteration in index order -----------------------------------------------------------

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TZOR8csvRunData;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = TZOR8csvRunData;

        const_iterator() = default;
        TZOR8csvRunData operator*() const;
        uint32_t Key() const;
        int64_t Time() const;
        bool fDrawable(int AChannel, float& AValue) const;
        size_t Position() const;

        const_iterator& operator++();
        const_iterator operator++(int) {
            const_iterator t = *this;
            ++*this;
            return t;
        }
        const_iterator& operator--();
        const_iterator operator--(int) {
            const_iterator t = *this;
            --*this;
            return t;
        }
        const_iterator& operator+=(difference_type AOffset);
        const_iterator& operator-=(difference_type AOffset) { return *this += -AOffset; }
        const_iterator operator+(difference_type AOffset) const {
            const_iterator t = *this;
            return t += AOffset;
        }
        const_iterator operator-(difference_type AOffset) const {
            const_iterator t = *this;
            return t += -AOffset;
        }
        difference_type operator-(const const_iterator& AOther) const {
            return difference_type(Position()) - difference_type(AOther.Position());
        }
        TZOR8csvRunData operator[](difference_type AOffset) const { return *(*this + AOffset); }
        bool operator==(const const_iterator& AOther) const {
            return FChunk == AOther.FChunk && FOffset == AOther.FOffset;
        }
        bool operator!=(const const_iterator& AOther) const { return !(*this == AOther); }
        bool operator<(const const_iterator& AOther) const {
            return FChunk < AOther.FChunk || (FChunk == AOther.FChunk && FOffset < AOther.FOffset);
        }
        bool operator>(const const_iterator& AOther) const { return AOther < *this; }
        bool operator<=(const const_iterator& AOther) const { return !(AOther < *this); }
        bool operator>=(const const_iterator& AOther) const { return !(*this < AOther); }

    private:
        friend class TSampleStore;
        const_iterator(const TSampleStore* AStore, size_t AChunk, uint32_t AOffset)
            : FStore(AStore), FChunk(AChunk), FOffset(AOffset) {}
        const TSampleStore* FStore = nullptr;
        size_t FChunk = 0;     // FStore->FChunks.size() at the end
        uint32_t FOffset = 0;  // within the chunk
    };

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, FChunks.size(), 0); }
    // Iterator at position APos (end() for Size()).
    const_iterator fAt(size_t APos) const;

private:
    // Chunk holding position APos and the position within it.
    size_t fChunkOf(size_t APos, uint32_t& AOffset) const;
    // First chunk whose last index is not below AKey; FChunks.size() when none.
    size_t fChunkForKey(uint32_t AKey) const;
    // Position of AKey in chunk AChunk (lower bound).
    static uint32_t fLowerBoundIn(const TChunk& AChunk, uint32_t AKey);
    void pInsertAt(size_t AChunk, uint32_t AOffset, const TZOR8csvRunData& ARow);
    void pAppend(const TZOR8csvRunData& ARow);
    size_t pNewChunk(size_t AAt, uint32_t ACapacity);
    void pShiftStarts(size_t AFromChunk, std::ptrdiff_t ADelta);
    void pEraseChunk(size_t AChunk);

    std::vector<std::unique_ptr<TChunk>> FChunks;
    std::vector<size_t> FStarts;  // position of each chunk's first row
    size_t FSize = 0;
};
