/*
 * Turns a drawn byte fault into byte offsets and into the reads one frame arrives as. Share maps a
 * fault's At to a byte index. fDamagedFrameByte and fCutLength apply it to whole frames, and
 * fDamagePayload applies it to a request's payload. fLinePieces builds the pieces from these and
 * from fNoiseBytes. No state is kept between calls, so the same fault and frame always give the
 * same pieces.
 */
#include "uSimFaultBytes.h"

#include <algorithm>

namespace {

constexpr size_t kHead = 8;
// A split frame comes byte by byte for its head and what follows, up to this many bytes.
constexpr size_t kSplitBytes = 64;

uint64_t Next(uint64_t& AState) {
    uint64_t z = (AState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Maps a share in [0, 1) to an index below ACount, which must be at least 1: 0.5 of 12 gives 6.
// The min catches a product that rounds up to ACount.
size_t Share(double AAt, size_t ACount) {
    return std::min(ACount - 1, size_t(AAt * double(ACount)));
}

}  // namespace

int64_t fDamagedFrameByte(const TByteFault& AFault, size_t AFrameLength) {
    if (AFrameLength < kHead) return -1;
    switch (AFault.Fate) {
        case TByteFate::HeadByte:
            return int64_t(Share(AFault.At, kHead));
        case TByteFate::PayloadByte:
            // A frame of exactly the head has no payload, so the change goes into its head. A
            // 20-byte frame at At 0.5 gives 8 + Share(0.5, 12) = 8 + 6 = 14.
            if (AFrameLength == kHead) return int64_t(Share(AFault.At, kHead));
            return int64_t(kHead + Share(AFault.At, AFrameLength - kHead));
        default:
            return -1;
    }
}

size_t fCutLength(const TByteFault& AFault, size_t AFrameLength) {
    if ((AFault.Fate != TByteFate::CutResumed && AFault.Fate != TByteFate::CutForever) ||
        AFrameLength < 2)
        return 0;
    // Gives 1 to AFrameLength - 1, so at least one byte goes on each side of the cut: 10 bytes at
    // 0.5 give 1 + 4 = 5.
    return 1 + Share(AFault.At, AFrameLength - 1);
}

int64_t fDamagePayload(const TByteFault& AFault, uint8_t* APayload, size_t ALength) {
    if (AFault.Fate != TByteFate::PayloadByte || !APayload || ALength == 0) return -1;
    const size_t at = Share(AFault.At, ALength);
    APayload[at] ^= AFault.Xor;
    return int64_t(at);
}

std::vector<uint8_t> fNoiseBytes(uint64_t ASeed) {
    uint64_t state = ASeed;
    // n is 1 to 12. The FF 55 pair starts below n - 1 so both bytes fit; if it lands on the lone
    // FF, an FF still remains in the pair.
    const size_t n = 1 + size_t(Next(state) % 12);
    std::vector<uint8_t> out(n);
    for (uint8_t& b : out) b = uint8_t(Next(state));
    out[Next(state) % n] = 0xFF;
    if (n >= 3) {
        const size_t at = Next(state) % (n - 1);
        out[at] = 0xFF;
        out[at + 1] = 0x55;
    }
    return out;
}

std::vector<TLinePiece> fLinePieces(const TByteFault& AFault, const std::vector<uint8_t>& AFrame,
                                    const std::vector<uint8_t>& AStale) {
    std::vector<TLinePiece> out;
    const size_t n = AFrame.size();
    switch (AFault.Fate) {
        case TByteFate::Silence:
            return out;
        case TByteFate::HeadByte:
        case TByteFate::PayloadByte: {
            std::vector<uint8_t> bytes = AFrame;
            const int64_t at = fDamagedFrameByte(AFault, n);
            if (at >= 0) bytes[size_t(at)] ^= AFault.Xor;
            out.push_back({0, std::move(bytes)});
            return out;
        }
        case TByteFate::CutResumed:
        case TByteFate::CutForever: {
            if (n < 2) break;
            const size_t cut = fCutLength(AFault, n);
            out.push_back({0, std::vector<uint8_t>(AFrame.begin(), AFrame.begin() + cut)});
            if (AFault.Fate == TByteFate::CutResumed)
                out.push_back(
                    {AFault.PauseMs, std::vector<uint8_t>(AFrame.begin() + cut, AFrame.end())});
            return out;
        }
        case TByteFate::Split: {
            const size_t each = std::min(n, kSplitBytes);
            for (size_t k = 0; k < each; ++k) out.push_back({0, {AFrame[k]}});
            if (each < n)
                out.push_back({0, std::vector<uint8_t>(AFrame.begin() + each, AFrame.end())});
            return out;
        }
        case TByteFate::Noise:
            out.push_back({0, fNoiseBytes(AFault.Noise)});
            break;
        case TByteFate::Stale:
            if (!AStale.empty()) out.push_back({0, AStale});
            break;
        case TByteFate::Sound:
            break;
    }
    // Noise and Stale reach here to send the frame after their extra piece. Sound, and a cut of a
    // frame too short to cut, send the frame alone.
    out.push_back({0, AFrame});
    return out;
}
