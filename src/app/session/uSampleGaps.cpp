/*
 * Keeps sample indexes as ranges in a map from first to last index, with no two ranges overlapping
 * or touching; a last of kOpenEnd is an end with no bound. Add merges, the Remove calls split or
 * trim, and fRangeFrom lets callers walk upward. Text renders the ranges for the user, and
 * fSameSample compares two samples bit for bit.
 */
#include "uSampleGaps.h"

#include <bit>
#include <iterator>

#include "uAppDataDef.h"
#include "uSampleStore.h"

// Starts from the range before AFirst when it overlaps or adjoins. It erases each following range
// that begins at or before last+1, widening first and last, then inserts one range. Example:
// ranges 1–3 and 7–9 with Add(4,6) become 1–9.
void TIndexRanges::Add(uint32_t AFirst, uint32_t ALast) {
    if (ALast < AFirst) return;
    uint32_t first = AFirst;
    uint32_t last = ALast;
    // Every range that overlaps or touches AFirst..ALast joins it.
    auto it = FRanges.upper_bound(first);
    if (it != FRanges.begin()) {
        const auto before = std::prev(it);
        if (before->second >= first || before->second + 1 == first) it = before;
    }
    while (it != FRanges.end() &&
           (it->first <= last || (last != kOpenEnd && it->first == last + 1))) {
        if (it->first < first) first = it->first;
        if (it->second > last) last = it->second;
        it = FRanges.erase(it);
    }
    FRanges.emplace(first, last);
}

bool TIndexRanges::Remove(uint32_t AIndex) {
    auto it = FRanges.upper_bound(AIndex);
    if (it == FRanges.begin()) return false;
    --it;
    const uint32_t first = it->first;
    const uint32_t last = it->second;
    if (AIndex > last) return false;
    // Splits the range around AIndex, so removing 5 from 3–8 leaves 3–4 and 6–8; an end index only
    // shortens the range.
    FRanges.erase(it);
    if (first < AIndex) FRanges.emplace(first, AIndex - 1);
    if (AIndex < last) FRanges.emplace(AIndex + 1, last);
    return true;
}

bool TIndexRanges::RemoveBelow(uint32_t AIndex) {
    bool any = false;
    while (!FRanges.empty() && FRanges.begin()->first < AIndex) {
        const auto it = FRanges.begin();
        const uint32_t last = it->second;
        FRanges.erase(it);
        // A range that straddles AIndex keeps its part from AIndex up, and the loop then stops
        // because its first is no longer below AIndex.
        if (last >= AIndex) FRanges.emplace(AIndex, last);
        any = true;
    }
    return any;
}

bool TIndexRanges::RemoveAbove(uint32_t AIndex) {
    bool any = false;
    while (!FRanges.empty() && FRanges.rbegin()->second > AIndex) {
        const auto it = std::prev(FRanges.end());
        const uint32_t first = it->first;
        FRanges.erase(it);
        // A range that straddles AIndex is cut to end there, so RemoveAbove(5) turns 3–8 into 3–5.
        if (first <= AIndex) FRanges.emplace(first, AIndex);
        any = true;
    }
    return any;
}

bool TIndexRanges::CloseOpenEnd(uint32_t AIndex) {
    if (!IsOpen()) return false;
    const auto it = std::prev(FRanges.end());
    const uint32_t first = it->first;
    FRanges.erase(it);
    // The samples before the open end were taken (later ones came): they stay lacking.
    if (first < AIndex) FRanges.emplace(first, AIndex - 1);
    return true;
}

bool TIndexRanges::Contains(uint32_t AIndex) const {
    auto it = FRanges.upper_bound(AIndex);
    if (it == FRanges.begin()) return false;
    return std::prev(it)->second >= AIndex;
}

uint64_t TIndexRanges::Count() const {
    uint64_t n = 0;
    // Sums in 64 bits, so the range 0–UINT32_MAX counts 4294967296 without overflow.
    for (const auto& [first, last] : FRanges) n += uint64_t(last) - first + 1;
    return n;
}

bool TIndexRanges::fRangeFrom(uint32_t AIndex, uint32_t& AFirst, uint32_t& ALast) const {
    auto it = FRanges.upper_bound(AIndex);
    // Steps back only when the earlier range holds AIndex; otherwise the first range starting
    // above AIndex is returned.
    if (it != FRanges.begin() && std::prev(it)->second >= AIndex) it = std::prev(it);
    if (it == FRanges.end()) return false;
    AFirst = it->first;
    ALast = it->second;
    return true;
}

QString TIndexRanges::Text(int AMaxRanges) const {
    QString text;
    int shown = 0;
    for (const auto& [first, last] : FRanges) {
        // After AMaxRanges ranges the remaining count is appended instead, so ten ranges with the
        // default 8 end with two more counted.
        if (shown == AMaxRanges) {
            const int more = int(FRanges.size()) - shown;
            return text + fLangText(QStringLiteral(" 等另外%1段"), QStringLiteral(" and %1 more"),
                                    QStringLiteral(" et %1 autres"))
                              .arg(more);
        }
        if (shown++) text += QStringLiteral(", ");
        text += QString::number(first);
        if (last == kOpenEnd)
            text += QStringLiteral(u"\u2013\u2026");
        else if (last != first)
            text += QChar(0x2013) + QString::number(last);
    }
    return text;
}

bool fSameSample(const TZOR8csvRunData& A, const TZOR8csvRunData& B) {
    // Comparing bit patterns makes identical NaNs equal and 0.0 unequal to -0.0.
    const auto bits = [](float AValue) { return std::bit_cast<uint32_t>(AValue); };
    if (A.SampleIndex != B.SampleIndex || A.AcquisitionTime != B.AcquisitionTime ||
        bits(A.ATValue) != bits(B.ATValue))
        return false;
    for (size_t c = 0; c < A.ZOR8RealData.size(); ++c) {
        const bool valid = A.ZOR8RealData[c].IsValid != 0;
        if (valid != (B.ZOR8RealData[c].IsValid != 0)) return false;
        if (valid && bits(A.ZOR8RealData[c].Value) != bits(B.ZOR8RealData[c].Value)) return false;
    }
    return true;
}
