// HID report descriptors of any content, as a device may report them. A descriptor that parses
// gives lengths within bounds; a local item appended changes nothing; an input, output or feature
// item appended can only lengthen the reports of its own kind; a failed parse leaves the result
// record as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "uHidReportDescriptor.h"

namespace {

void Check(bool AOk) {
    if (!AOk) std::abort();
}

bool InBounds(int ALength) {
    // A report has its number byte and at least one byte of data, or is not there at all.
    return ALength == 0 || (ALength >= 2 && ALength <= HID_MAX_REPORT_BYTE_LENGTH);
}

bool Same(const THidReportLengths& A, const THidReportLengths& B) {
    return A.InputReportByteLength == B.InputReportByteLength &&
           A.OutputReportByteLength == B.OutputReportByteLength &&
           A.FeatureReportByteLength == B.FeatureReportByteLength &&
           A.UsesReportIDs == B.UsesReportIDs;
}

int Length(const THidReportLengths& A, int AKind) {
    return AKind == 0   ? A.InputReportByteLength
           : AKind == 1 ? A.OutputReportByteLength
                        : A.FeatureReportByteLength;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    THidReportLengths sentinel;
    sentinel.InputReportByteLength = -7;
    THidReportLengths r = sentinel;
    QString err;
    const bool ok = ParseHidReportDescriptor(AData, ASize, r, &err);
    if (!ok) {
        Check(Same(r, sentinel) && !err.isEmpty());
        return 0;
    }
    Check(InBounds(r.InputReportByteLength) && InBounds(r.OutputReportByteLength) &&
          InBounds(r.FeatureReportByteLength));

    std::vector<uint8_t> more(AData, AData + ASize);
    // Usage (local): no length changes.
    more.push_back(0x09);
    more.push_back(0x01);
    THidReportLengths u;
    Check(ParseHidReportDescriptor(more.data(), more.size(), u));
    Check(Same(u, r));

    // Input, Output, Feature (main) with a data byte each.
    const uint8_t mains[3] = {0x81, 0x91, 0xB1};
    for (int kind = 0; kind < 3; ++kind) {
        more.resize(ASize);
        more.push_back(mains[kind]);
        more.push_back(0x02);
        THidReportLengths m;
        Check(ParseHidReportDescriptor(more.data(), more.size(), m));
        Check(m.UsesReportIDs == r.UsesReportIDs);
        for (int k = 0; k < 3; ++k) {
            if (k == kind)
                Check(Length(m, k) >= Length(r, k));
            else
                Check(Length(m, k) == Length(r, k));
        }
    }
    return 0;
}
