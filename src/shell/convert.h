// Exact conversions from floating point to integers, the same on every
// processor: out-of-range values saturate instead of being left to the
// hardware, which answers differently on x86-64 and ARM.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Double to signed 32-bit, truncating toward zero and saturating: +inf and
// everything from 2^31 up give INT32_MAX, -inf and everything at or below
// -2^31 - 1 give INT32_MIN, NaN gives 0. A plain cast of an out-of-range
// value is undefined, and x86-64 and ARM really do answer differently.
inline int32_t truncate_to_int32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Double to unsigned 32-bit: a value with the sign bit set (every negative
// value and -0) gives 0 rather than wrapping; otherwise truncates toward
// zero, saturating at UINT32_MAX from 2^32 up. NaN gives 0.
inline uint32_t truncate_to_uint32(double value)
{
    if (std::signbit(value) || std::isnan(value))
        return 0;
    if (value >= 4294967296.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}
