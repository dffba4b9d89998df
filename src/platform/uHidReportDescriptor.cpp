#include "uHidReportDescriptor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

enum : uint8_t {
    ITEM_MAIN = 0,
    ITEM_GLOBAL = 1,
    ITEM_LOCAL = 2,
};
enum : uint8_t {
    MAIN_INPUT = 0x8,
    MAIN_OUTPUT = 0x9,
    MAIN_FEATURE = 0xB,
};
enum : uint8_t {
    GLOBAL_REPORT_SIZE = 0x7,
    GLOBAL_REPORT_ID = 0x8,
    GLOBAL_REPORT_COUNT = 0x9,
    GLOBAL_PUSH = 0xA,
    GLOBAL_POP = 0xB,
};
constexpr uint8_t LONG_ITEM_PREFIX = 0xFE;
constexpr size_t MAX_PUSH_DEPTH = 32;
constexpr uint64_t MAX_REPORT_BITS = uint64_t(HID_MAX_REPORT_BYTE_LENGTH) * 8;

struct TGlobalState {
    uint64_t ReportSize = 0;
    uint64_t ReportCount = 0;
    unsigned ReportID = 0;
};

bool Fail(QString* AError, const QString& AText) {
    if (AError) *AError = AText;
    return false;
}

int ByteLength(const std::array<uint64_t, 256>& ABits) {
    const uint64_t bits = *std::max_element(ABits.begin(), ABits.end());
    if (bits == 0) return 0;
    return int(std::min<uint64_t>((bits + 7) / 8 + 1, HID_MAX_REPORT_BYTE_LENGTH));
}

}  // namespace

bool ParseHidReportDescriptor(const uint8_t* AData, size_t ALength, THidReportLengths& AOut,
                              QString* AError) {
    if (!AData && ALength > 0) return Fail(AError, QStringLiteral("no descriptor data"));

    // Bits per report number, per kind (input, output, feature).
    std::array<std::array<uint64_t, 256>, 3> bits{};
    TGlobalState state;
    std::vector<TGlobalState> stack;
    bool usesIDs = false;

    size_t pos = 0;
    while (pos < ALength) {
        const uint8_t prefix = AData[pos];
        if (prefix == LONG_ITEM_PREFIX) {
            if (pos + 3 > ALength)
                return Fail(AError, QStringLiteral("long item cut short at %1").arg(pos));
            const size_t size = AData[pos + 1];
            if (pos + 3 + size > ALength)
                return Fail(AError, QStringLiteral("long item cut short at %1").arg(pos));
            pos += 3 + size;  // long items carry nothing that changes report lengths
            continue;
        }
        const size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        const uint8_t type = (prefix >> 2) & 0x03;
        const uint8_t tag = prefix >> 4;
        if (pos + 1 + size > ALength)
            return Fail(AError, QStringLiteral("item cut short at %1").arg(pos));
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= uint64_t(AData[pos + 1 + i]) << (8 * i);
        pos += 1 + size;

        if (type == ITEM_MAIN) {
            int kind = -1;
            if (tag == MAIN_INPUT) kind = 0;
            if (tag == MAIN_OUTPUT) kind = 1;
            if (tag == MAIN_FEATURE) kind = 2;
            if (kind >= 0) {
                uint64_t& b = bits[kind][state.ReportID];
                b = std::min(b + std::min(state.ReportSize * state.ReportCount, MAX_REPORT_BITS),
                             MAX_REPORT_BITS);
            }
        } else if (type == ITEM_GLOBAL) {
            switch (tag) {
                case GLOBAL_REPORT_SIZE:
                    state.ReportSize = value;
                    break;
                case GLOBAL_REPORT_COUNT:
                    state.ReportCount = value;
                    break;
                case GLOBAL_REPORT_ID:
                    if (value == 0 || value > 255)
                        return Fail(AError, QStringLiteral("invalid report number %1").arg(value));
                    state.ReportID = unsigned(value);
                    usesIDs = true;
                    break;
                case GLOBAL_PUSH:
                    if (stack.size() >= MAX_PUSH_DEPTH)
                        return Fail(AError, QStringLiteral("Push nested too deep"));
                    stack.push_back(state);
                    break;
                case GLOBAL_POP:
                    if (stack.empty()) return Fail(AError, QStringLiteral("Pop without Push"));
                    state = stack.back();
                    stack.pop_back();
                    break;
                default:
                    break;
            }
        }
    }

    AOut.InputReportByteLength = ByteLength(bits[0]);
    AOut.OutputReportByteLength = ByteLength(bits[1]);
    AOut.FeatureReportByteLength = ByteLength(bits[2]);
    AOut.UsesReportIDs = usesIDs;
    return true;
}
