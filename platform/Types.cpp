/*
 * Implements the rectangle intersection and the integer rounding helpers declared beside the value
 * types.
 */
#include "platform/Types.h"

#include <algorithm>
#include <cmath>

namespace qv {

bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
    // Rectangles that only touch, as Right 10 against Left 10, overlap in an empty rectangle, so
    // the result is all zero and false.
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top),
            std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (r.IsEmpty()) {
        dest = TRect{};
        return false;
    }
    dest = r;
    return true;
}

int64_t RoundHalfEven(double value) {
    return static_cast<int64_t>(std::nearbyint(value));  // default mode rounds halves to even
}

int64_t DivRoundHalfEven(int64_t numerator, int64_t denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    // Example 7/2: q 3, r 1, 2r equals the divisor and q is odd, so 4. For -7/2, truncation gives
    // q -3 and r -1, the floor step makes q -4 and r 1, and -4 is even, so it stays.
    int64_t q = numerator / denominator;
    int64_t r = numerator % denominator;
    if (r < 0) {  // floor division
        q -= 1;
        r += denominator;
    }
    // r in [0, denominator): compare 2r with denominator
    if (2 * r > denominator || (2 * r == denominator && (q & 1) != 0)) ++q;
    return q;
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    int64_t product = int64_t(number) * int64_t(numerator);
    bool negative = (product < 0) != (denominator < 0);
    uint64_t p = product < 0 ? uint64_t(-product) : uint64_t(product);
    uint64_t d = denominator < 0 ? uint64_t(-int64_t(denominator)) : uint64_t(denominator);
    // Adding half the divisor to the magnitude rounds 15/2 to 8, and the sign restored afterwards
    // gives -8 for -15/2.
    uint64_t q = (p + d / 2) / d;  // halves away from zero
    int64_t result = negative ? -int64_t(q) : int64_t(q);
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return int32_t(result);
}

}  // namespace qv
