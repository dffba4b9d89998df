#include "uCurveSeries.h"

#include <algorithm>

void TChannelSeries::pShowAll() {
    FAll = true;
    FPreparedFrom = FPreparedTo = 0;
    FLiveFrom = kKeyEnd;
}

void TChannelSeries::pSetPrepared(uint32_t ABegin, int64_t ACount) {
    FAll = false;
    FPreparedFrom = ABegin;
    FPreparedTo = ACount > 0 ? std::min(int64_t(ABegin) + ACount, kKeyEnd) : int64_t(ABegin);
    FLiveFrom = kKeyEnd;
}

void TChannelSeries::pNoteLive(uint32_t AKey) {
    if (!FAll) FLiveFrom = std::min(FLiveFrom, int64_t(AKey));
}

bool TChannelSeries::fIsPrepared(uint32_t AKey) const {
    return !FAll && int64_t(AKey) >= FPreparedFrom && int64_t(AKey) < FPreparedTo;
}

bool TChannelSeries::fIsPoint(uint32_t AKey) const {
    return FAll || fIsPrepared(AKey) || int64_t(AKey) >= FLiveFrom;
}

size_t TChannelSeries::fSegments(TSegment (&AOut)[3]) const {
    if (FAll) {
        AOut[0] = {0, kKeyEnd, false};
        return 1;
    }
    size_t n = 0;
    if (FPreparedTo <= FPreparedFrom) {
        if (FLiveFrom < kKeyEnd) AOut[n++] = {FLiveFrom, kKeyEnd, false};
        return n;
    }
    if (FLiveFrom < FPreparedFrom) AOut[n++] = {FLiveFrom, FPreparedFrom, false};
    AOut[n++] = {FPreparedFrom, FPreparedTo, true};
    const int64_t after = std::max(FLiveFrom, FPreparedTo);
    if (after < kKeyEnd) AOut[n++] = {after, kKeyEnd, false};
    return n;
}

size_t TChannelSeries::fPosition(int64_t AKey) const {
    const TSampleStore& s = FSamples->Store();
    if (AKey <= 0) return 0;
    if (AKey >= kKeyEnd) return s.Size();
    return s.fLowerBound(uint32_t(AKey));
}

float TChannelSeries::fPreparedValue(int64_t AKey, size_t APos) const {
    const TSampleStore& s = FSamples->Store();
    float v = 0.0f;
    if (APos < s.Size() && int64_t(s.KeyAt(APos)) == AKey && s.fDrawableAt(APos, FChannel, v))
        return v;
    return 0.0f;
}

bool TChannelSeries::fKeyRange(double& ALower, double& AUpper) const {
    const TSampleStore& s = FSamples->Store();
    TSegment seg[3];
    const size_t n = fSegments(seg);
    bool found = false;
    size_t pos = 0;
    float v = 0.0f;
    for (size_t i = 0; i < n && !found; ++i) {
        if (seg[i].Prepared) {
            ALower = double(seg[i].From);
            found = true;
        } else if (s.fFirstDrawable(FChannel, fPosition(seg[i].From), fPosition(seg[i].To), pos,
                                    v)) {
            ALower = double(s.KeyAt(pos));
            found = true;
        }
    }
    if (!found) return false;
    for (size_t i = n; i-- > 0;) {
        if (seg[i].Prepared) {
            AUpper = double(seg[i].To - 1);
            return true;
        }
        if (s.fLastDrawable(FChannel, fPosition(seg[i].From), fPosition(seg[i].To), pos, v)) {
            AUpper = double(s.KeyAt(pos));
            return true;
        }
    }
    return true;
}

bool TChannelSeries::fValueRange(double& ALower, double& AUpper) const {
    const TSampleStore& s = FSamples->Store();
    TSegment seg[3];
    const size_t n = fSegments(seg);
    TSampleExtremes all;
    for (size_t i = 0; i < n; ++i) {
        TSampleExtremes e = s.fExtremes(FChannel, fPosition(seg[i].From), fPosition(seg[i].To));
        if (seg[i].Prepared && int64_t(e.Count) < seg[i].To - seg[i].From) e.Add(0.0f);
        all.Add(e);
    }
    if (all.IsEmpty()) return false;
    ALower = all.Min;
    AUpper = all.Max;
    return true;
}

uint64_t TChannelSeries::fPointBound(int64_t ALower, int64_t AUpper) const {
    TSegment seg[3];
    const size_t n = fSegments(seg);
    uint64_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const int64_t a = std::max(ALower, seg[i].From), b = std::min(AUpper, seg[i].To);
        if (a >= b) continue;
        count += seg[i].Prepared ? uint64_t(b - a) : uint64_t(fPosition(b) - fPosition(a));
    }
    return count;
}

void TChannelSeries::pPoints(int64_t ALower, int64_t AUpper, std::vector<TCurvePoint>& AOut,
                             bool ANeighbours) const {
    const TSampleStore& s = FSamples->Store();
    TSegment seg[3];
    const size_t n = fSegments(seg);
    size_t pos = 0;
    float v = 0.0f;
    if (ANeighbours) {
        for (size_t i = n; i-- > 0;) {
            const int64_t a = seg[i].From, b = std::min(seg[i].To, ALower);
            if (a >= b) continue;
            if (seg[i].Prepared) {
                AOut.push_back({double(b - 1), double(fPreparedValue(b - 1, fPosition(b - 1)))});
                break;
            }
            if (s.fLastDrawable(FChannel, fPosition(a), fPosition(b), pos, v)) {
                AOut.push_back({double(s.KeyAt(pos)), double(v)});
                break;
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const int64_t a = std::max(ALower, seg[i].From), b = std::min(AUpper, seg[i].To);
        if (a >= b) continue;
        const size_t p0 = fPosition(a), p1 = fPosition(b);
        auto it = s.fAt(p0);
        size_t left = p1 - p0;
        if (!seg[i].Prepared) {
            for (; left > 0; --left, ++it)
                if (it.fDrawable(FChannel, v)) AOut.push_back({double(it.Key()), double(v)});
            continue;
        }
        for (int64_t k = a; k < b; ++k) {
            float value = 0.0f;
            if (left > 0 && int64_t(it.Key()) == k) {
                if (!it.fDrawable(FChannel, value)) value = 0.0f;
                ++it;
                --left;
            }
            AOut.push_back({double(k), double(value)});
        }
    }
    if (ANeighbours) {
        for (size_t i = 0; i < n; ++i) {
            const int64_t a = std::max(seg[i].From, AUpper), b = seg[i].To;
            if (a >= b) continue;
            if (seg[i].Prepared) {
                AOut.push_back({double(a), double(fPreparedValue(a, fPosition(a)))});
                break;
            }
            if (s.fFirstDrawable(FChannel, fPosition(a), fPosition(b), pos, v)) {
                AOut.push_back({double(s.KeyAt(pos)), double(v)});
                break;
            }
        }
    }
}

std::vector<TCurvePoint> TChannelSeries::fPoints() const {
    std::vector<TCurvePoint> out;
    pPoints(0, kKeyEnd, out);
    return out;
}

size_t TChannelSeries::fPointCount() const {
    const TSampleStore& s = FSamples->Store();
    TSegment seg[3];
    const size_t n = fSegments(seg);
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += seg[i].Prepared
                     ? size_t(seg[i].To - seg[i].From)
                     : s.fExtremes(FChannel, fPosition(seg[i].From), fPosition(seg[i].To)).Count;
    return count;
}

void TChannelSeries::pSummariseSegment(const TSegment& ASegment, int64_t AFrom, int64_t ATo,
                                       size_t APos0, size_t APos1, TCurveColumn& AColumn) const {
    const TSampleStore& s = FSamples->Store();
    TSampleExtremes e = s.fExtremes(FChannel, APos0, APos1);
    float first = 0.0f, last = 0.0f;
    uint64_t count = e.Count;
    if (!ASegment.Prepared) {
        if (e.Count == 0) return;
        size_t pos = 0;
        s.fFirstDrawable(FChannel, APos0, APos1, pos, first);
        s.fLastDrawable(FChannel, APos0, APos1, pos, last);
    } else {
        count = uint64_t(ATo - AFrom);
        if (e.Count < count) e.Add(0.0f);
        first = fPreparedValue(AFrom, APos0);
        if (APos1 > APos0) last = fPreparedValue(ATo - 1, APos1 - 1);
    }
    if (AColumn.Count == 0) {
        AColumn.Min = e.Min;
        AColumn.Max = e.Max;
        AColumn.First = first;
    } else {
        AColumn.Min = std::min(AColumn.Min, e.Min);
        AColumn.Max = std::max(AColumn.Max, e.Max);
    }
    AColumn.Last = last;
    AColumn.Count += count;
}

void TChannelSeries::pSummarise(const std::vector<int64_t>& ABounds,
                                std::vector<TCurveColumn>& AOut) const {
    AOut.assign(ABounds.size() > 1 ? ABounds.size() - 1 : 0, TCurveColumn());
    if (AOut.empty()) return;
    TSegment seg[3];
    const size_t n = fSegments(seg);
    std::vector<size_t> pos(ABounds.size());
    for (size_t j = 0; j < ABounds.size(); ++j) pos[j] = fPosition(ABounds[j]);
    // The samples at the column borders are read from memory well ahead of their use.
    constexpr size_t kAhead = 8;
    const TSampleStore& store = FSamples->Store();
    for (size_t j = 0; j < std::min(kAhead, pos.size()); ++j) store.pPrefetch(FChannel, pos[j]);
    for (size_t j = 0; j + 1 < ABounds.size(); ++j) {
        if (j + kAhead < pos.size()) store.pPrefetch(FChannel, pos[j + kAhead]);
        const int64_t lo = ABounds[j], hi = ABounds[j + 1];
        if (lo >= hi) continue;
        for (size_t i = 0; i < n; ++i) {
            const int64_t a = std::max(lo, seg[i].From), b = std::min(hi, seg[i].To);
            if (a >= b) continue;
            pSummariseSegment(seg[i], a, b, a == lo ? pos[j] : fPosition(a),
                              b == hi ? pos[j + 1] : fPosition(b), AOut[j]);
        }
    }
}
