#pragma once
// Helpers for the wire-record tests: marker images (byte i holds a value derived from i, so every
// field read from the image tells where it was read from) and byte diffs of images.

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <set>
#include <type_traits>

namespace wiretest {

inline uint8_t MarkerByte(size_t AOffset) {
    return static_cast<uint8_t>(AOffset * 7 + 0x5B);
}

// The little-endian value that a marker image holds at [AOffset, AOffset + ASize).
inline uint32_t MarkerLE(size_t AOffset, size_t ASize) {
    uint32_t v = 0;
    for (size_t i = 0; i < ASize; ++i) v |= uint32_t(MarkerByte(AOffset + i)) << (8 * i);
    return v;
}

inline QByteArray MarkerImage(size_t ASize) {
    QByteArray b(static_cast<qsizetype>(ASize), '\0');
    for (size_t i = 0; i < ASize; ++i) b[static_cast<qsizetype>(i)] = char(MarkerByte(i));
    return b;
}

template <class T>
T MarkerRecord() {
    static_assert(std::is_trivially_copyable_v<T>);
    T r;
    const QByteArray img = MarkerImage(sizeof(T));
    std::memcpy(static_cast<void*>(&r), img.constData(), sizeof(T));
    return r;
}

template <class T>
QByteArray ImageOf(const T& ARec) {
    return QByteArray(reinterpret_cast<const char*>(&ARec), static_cast<qsizetype>(sizeof(T)));
}

inline uint32_t FloatBits(float AValue) {
    uint32_t u;
    std::memcpy(&u, &AValue, 4);
    return u;
}

// Offsets where two images differ (a longer image's extra bytes count as different).
inline std::set<size_t> DiffOffsets(const QByteArray& A, const QByteArray& B) {
    std::set<size_t> d;
    const qsizetype n = std::max(A.size(), B.size());
    for (qsizetype i = 0; i < n; ++i)
        if (i >= A.size() || i >= B.size() || A[i] != B[i]) d.insert(static_cast<size_t>(i));
    return d;
}

inline std::set<size_t> Span(size_t AOffset, size_t ASize) {
    std::set<size_t> s;
    for (size_t i = 0; i < ASize; ++i) s.insert(AOffset + i);
    return s;
}

inline std::set<size_t> Union(std::initializer_list<std::set<size_t>> AParts) {
    std::set<size_t> s;
    for (const auto& p : AParts) s.insert(p.begin(), p.end());
    return s;
}

}  // namespace wiretest
