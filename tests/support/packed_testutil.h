#pragma once
// Fields of packed wire records lie at any address, and EXPECT_EQ and its kin take their
// arguments by reference: a field goes into them as a copy, or the reference is misaligned.

template <class T>
constexpr T Copy(T AValue) {
    return AValue;
}
