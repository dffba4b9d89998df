#pragma once
// Marker images for wire-record layout tests: every byte of the image is distinct in its
// neighbourhood, so a field read at the wrong offset or with the wrong width shows at once.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> MarkerImage(size_t ASize, uint8_t ASeed = 0) {
    std::vector<uint8_t> img(ASize);
    // Bit 6 is clear in every byte, so no 4-byte window reads as a NaN or an infinity.
    for (size_t i = 0; i < ASize; ++i) img[i] = static_cast<uint8_t>((i * 7 + ASeed + 1) & 0x3F);
    for (size_t i = 0; i < ASize; ++i) img[i] = static_cast<uint8_t>(img[i] | ((i & 1) << 7));
    return img;
}

template <class T>
T FromImage(const std::vector<uint8_t>& AImg) {
    T rec;
    EXPECT_EQ(AImg.size(), sizeof(T));
    std::memcpy(static_cast<void*>(&rec), AImg.data(), sizeof(T));
    return rec;
}

template <class T>
std::vector<uint8_t> ToImage(const T& ARec) {
    std::vector<uint8_t> img(sizeof(T));
    std::memcpy(img.data(), static_cast<const void*>(&ARec), sizeof(T));
    return img;
}

inline uint16_t U16At(const std::vector<uint8_t>& AImg, size_t AOff) {
    return static_cast<uint16_t>(AImg[AOff] | (AImg[AOff + 1] << 8));
}
inline uint32_t U32At(const std::vector<uint8_t>& AImg, size_t AOff) {
    return uint32_t(AImg[AOff]) | (uint32_t(AImg[AOff + 1]) << 8) |
           (uint32_t(AImg[AOff + 2]) << 16) | (uint32_t(AImg[AOff + 3]) << 24);
}
inline bool BytesAt(const std::vector<uint8_t>& AImg, size_t AOff, const void* AField, size_t AN) {
    return std::memcmp(AImg.data() + AOff, AField, AN) == 0;
}

// Field checks against the marker image at a stated offset.
#define EXPECT_U8_AT(img, value, off) EXPECT_EQ(uint8_t(value), (img)[off]) << #value
#define EXPECT_U16_AT(img, value, off) EXPECT_EQ(uint16_t(value), U16At(img, off)) << #value
#define EXPECT_U32_AT(img, value, off) \
    EXPECT_EQ(static_cast<uint32_t>(value), U32At(img, off)) << #value
#define EXPECT_F32_AT(img, value, off) \
    EXPECT_EQ(std::bit_cast<uint32_t>(float(value)), U32At(img, off)) << #value
#define EXPECT_BYTES_AT(img, field, off) \
    EXPECT_TRUE(BytesAt(img, off, &(field), sizeof(field))) << #field
