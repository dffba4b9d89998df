#pragma once
// Sample indexes as ranges: the samples a recording lacks (a jump of the meter's index showed
// them lost on the line) or those a file holds aside, and their text for the user ("11–24, 30").

#include <QString>
#include <cstdint>
#include <map>

class TIndexRanges {
public:
    // Adds AFirst..ALast (both included; nothing when ALast < AFirst).
    void Add(uint32_t AFirst, uint32_t ALast);
    // Takes AIndex out; true when it was in.
    bool Remove(uint32_t AIndex);
    // Takes every index below AIndex out; true when one was in.
    bool RemoveBelow(uint32_t AIndex);
    // Takes every index above AIndex out; true when one was in.
    bool RemoveAbove(uint32_t AIndex);
    void Clear() { FRanges.clear(); }

    // The end of a range that reaches as far as an index goes: the samples from its first on
    // are lacking, how many there are not known (a recording whose stop never came).
    static constexpr uint32_t kOpenEnd = UINT32_MAX;
    bool IsOpen() const { return !FRanges.empty() && FRanges.rbegin()->second == kOpenEnd; }
    // An open end closes before AIndex (the other ranges stay). True when it was open.
    bool CloseOpenEnd(uint32_t AIndex);

    bool Contains(uint32_t AIndex) const;
    bool IsEmpty() const { return FRanges.empty(); }
    uint64_t Count() const;
    uint32_t First() const { return FRanges.empty() ? 0 : FRanges.begin()->first; }
    // The range that holds AIndex, else the first one above it: its first and last index. False
    // when there is none.
    bool fRangeFrom(uint32_t AIndex, uint32_t& AFirst, uint32_t& ALast) const;
    // First index -> last index, ascending, neither touching nor overlapping.
    const std::map<uint32_t, uint32_t>& Ranges() const { return FRanges; }

    // "11–24, 30, 35–40" (an open end "41–…"); beyond AMaxRanges ranges the rest is counted ("… and
    // 3 more").
    QString Text(int AMaxRanges = 8) const;

    bool operator==(const TIndexRanges&) const = default;

private:
    std::map<uint32_t, uint32_t> FRanges;
};

struct TZOR8csvRunData;

// The same sample again: the same index, time, ambient temperature and channel values, bit for
// bit (a channel without value compares by its flag alone).
bool fSameSample(const TZOR8csvRunData& A, const TZOR8csvRunData& B);
