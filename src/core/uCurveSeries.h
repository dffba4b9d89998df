#pragma once
// What the curves of a view draw, read straight from the recording's sample store
// (uSampleStore.h): the points of one channel, and their summary per pixel column (lowest,
// highest, first and last value), which costs a few dozen reads a column whatever the number of
// samples behind it. No widget here: the chart's plottable (uCurveData.h) turns the columns into
// pixels.
//
// The x value of a point is its sample index, so a point lands at its place whatever order the
// samples arrive in.

#include <cstdint>
#include <memory>
#include <vector>

#include "uSampleStore.h"

// The samples the curves of one view show: the store of the recording on show, shared with the
// data file and the other views, or, while none is given, a store of the view's own for the
// points it is handed one by one.
class TCurveSamples {
public:
    TCurveSamples() : FOwn(std::make_shared<TSampleStore>()) {}

    const TSampleStore& Store() const { return FStore ? *FStore : *FOwn; }
    void pAttach(std::shared_ptr<const TSampleStore> AStore) { FStore = std::move(AStore); }
    bool IsAttached() const { return FStore != nullptr; }
    // Back to an empty store of its own.
    void pClear() {
        FStore.reset();
        FOwn->Clear();
    }
    // The view's own store; nullptr while a recording's store is attached.
    TSampleStore* OwnStore() { return FStore ? nullptr : FOwn.get(); }

private:
    std::shared_ptr<const TSampleStore> FStore;
    std::shared_ptr<TSampleStore> FOwn;
};

struct TCurvePoint {
    double Key;
    double Value;
    bool operator==(const TCurvePoint&) const = default;
};

// The points of one pixel column; Count 0: the column has none (the other fields mean nothing).
struct TCurveColumn {
    float Min = 0.0f;
    float Max = 0.0f;
    float First = 0.0f;
    float Last = 0.0f;
    uint64_t Count = 0;
};

// The points of one channel's curve. Normally every drawable sample of the store is a point
// (valid and finite: a value that is not is never drawn). While a running recording is read
// back from the meter the curve shows prepared points instead: the sample indices the meter
// announced, at 0 until a drawable sample of that index is stored; other samples are points only
// from the first live sample on, so that a read-back sample without a prepared point stays off
// the curve.
class TChannelSeries {
public:
    TChannelSeries(std::shared_ptr<const TCurveSamples> ASamples, int AChannel)
        : FSamples(std::move(ASamples)), FChannel(AChannel) {}

    int Channel() const { return FChannel; }
    const TCurveSamples& Samples() const { return *FSamples; }

    // Every drawable sample is a point.
    void pShowAll();
    // Prepared points at ABegin .. ABegin + ACount - 1 (none for ACount <= 0); other samples are
    // points from the first live sample on.
    void pSetPrepared(uint32_t ABegin, int64_t ACount);
    // A live sample of this index was drawn: in read-back mode, samples from it on are points.
    void pNoteLive(uint32_t AKey);
    bool fIsPrepared(uint32_t AKey) const;
    // Whether a drawable sample of this index is a point of the curve.
    bool fIsPoint(uint32_t AKey) const;

    // Key range of the points and value range of the points; false when there are none.
    bool fKeyRange(double& ALower, double& AUpper) const;
    bool fValueRange(double& ALower, double& AUpper) const;
    // At least the number of points with keys in ALower .. AUpper - 1 (rows and prepared indices
    // there), found without reading a value.
    uint64_t fPointBound(int64_t ALower, int64_t AUpper) const;
    // The points with keys in ALower .. AUpper - 1 in key order, appended to AOut; with
    // ANeighbours also the nearest point before and after that range.
    void pPoints(int64_t ALower, int64_t AUpper, std::vector<TCurvePoint>& AOut,
                 bool ANeighbours = false) const;
    std::vector<TCurvePoint> fPoints() const;
    size_t fPointCount() const;
    // Column j holds the points with keys ABounds[j] .. ABounds[j + 1] - 1 (ABounds ascending);
    // AOut gets ABounds.size() - 1 columns.
    void pSummarise(const std::vector<int64_t>& ABounds, std::vector<TCurveColumn>& AOut) const;

    static constexpr int64_t kKeyEnd = int64_t(UINT32_MAX) + 1;

private:
    // Key ranges of the points: from a store's drawable samples, or prepared (every index is a
    // point). At most three, ascending, not overlapping.
    struct TSegment {
        int64_t From;
        int64_t To;
        bool Prepared;
    };
    size_t fSegments(TSegment (&AOut)[3]) const;
    // Summary of one segment over keys AFrom .. ATo - 1 (inside it), rows APos0 .. APos1 - 1.
    void pSummariseSegment(const TSegment& ASegment, int64_t AFrom, int64_t ATo, size_t APos0,
                           size_t APos1, TCurveColumn& AColumn) const;
    size_t fPosition(int64_t AKey) const;
    // Value of a prepared point at AKey.
    float fPreparedValue(int64_t AKey, size_t APos) const;

    std::shared_ptr<const TCurveSamples> FSamples;
    int FChannel = 0;
    bool FAll = true;
    int64_t FPreparedFrom = 0;
    int64_t FPreparedTo = 0;
    int64_t FLiveFrom = kKeyEnd;
};
