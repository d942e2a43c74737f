/*
 * Gives each instruction set a family of value types: a float vector whose nested Int and Mask
 * name its integer and comparison partners, with the same free functions overloaded for each, so
 * generic code written against a type F compiles at any width. Comparisons produce masks whose
 * lanes are all ones or all zeros, and select, the bit operations and the blends consume them.
 * Integer vectors come from bit casts or truncation and go back through asFloat or toFloat.
 * Lane-moving helpers (deinterleave, interleave, the compose pair and the broadcasts) let a loop
 * read complex spectra and chain first-order recurrences across a block. forLanes drives it all,
 * running one generic body over whole blocks of the widest type and then over a one-lane tail.
 */
#pragma once

// Small vector types over the instruction set a translation unit is compiled for: Float8/Int8/Mask8
// with AVX2, Float4/Int4/Mask4 with SSE2 (also present beside the AVX2 types) or NEON on AArch64,
// and Float1/Int1/Mask1, a plain one-lane form that every build has and that loops use for their
// tails. `Float` is the widest type of the build. Every operation gives the same bits in every
// form, so a loop's tail computes exactly what its vector lanes do; min and max follow SSE's rule
// (`min(a, b)` is `a < b ? a : b`, so a NaN in a gives b). That needs a compiler that does not
// contract a * b + c on its own: the project builds with -ffp-contract=off (AArch64 GCC contracts
// by default, and its tails then round differently from the lanes).
//
// Everything lives in a namespace named after the instruction set: the same inline functions are
// compiled into units built with different instruction-set flags, and under one name the linker
// could keep an AVX2 copy for baseline code. For the same reason this header includes nothing but
// <cstdint>, <cstring> and the intrinsics headers.

#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__AVX2__)
// An AVX2 unit also gets VNT_SIMD_SSE2, so the Float4 block below is compiled beside Float8 and
// both widths are available.
#define VNT_SIMD_AVX2 1
#define VNT_SIMD_SSE2 1
#include <immintrin.h>
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
// MSVC does not define __SSE2__, so x64, which always has SSE2, and 32-bit builds with _M_IX86_FP
// of 2 are named explicitly.
#define VNT_SIMD_SSE2 1
#include <emmintrin.h>
#elif defined(__aarch64__) || defined(_M_ARM64)
// NEON is used only on 64-bit ARM; its block relies on instructions such as vdivq_f32 and
// vsqrtq_f32 that exist only in AArch64.
#define VNT_SIMD_NEON 1
#include <arm_neon.h>
#elif !defined(__GNUC__)
#include <cmath> // only for the one-lane square root of a build without vectors
#endif

// The namespace that holds everything compiled for this unit's instruction set.
#if defined(VNT_SIMD_AVX2)
#define VNT_SIMD_NAMESPACE avx2
#elif defined(VNT_SIMD_SSE2)
#define VNT_SIMD_NAMESPACE sse2
#elif defined(VNT_SIMD_NEON)
#define VNT_SIMD_NAMESPACE neon
#else
// With none of these, only the one-lane types are compiled and Float is Float1.
#define VNT_SIMD_NAMESPACE scalar
#endif

// Marks a function that may use `multiplyAdd`'s fused form: AVX2 units only, and only where the
// processor has FMA too (which `hasAvx2()` checks). Elsewhere it marks nothing.
#if defined(VNT_SIMD_AVX2) && (defined(__GNUC__) || defined(__clang__)) && !defined(__FMA__)
#define VNT_SIMD_FUSED __attribute__((target("fma")))
#else
#define VNT_SIMD_FUSED
#endif

namespace vnt::dsp::simd
{
inline namespace VNT_SIMD_NAMESPACE
{

// Copies the bit pattern through memcpy, the defined way to view a float as an integer: 1.0f gives
// 0x3f800000.
inline std::int32_t bitsOf(float x) noexcept
{
    std::int32_t i;
    std::memcpy(&i, &x, sizeof(i));
    return i;
}

// The inverse of bitsOf: floatOf(bitsOf(x)) has exactly the bits of x, NaN payloads and -0
// included.
inline float floatOf(std::int32_t i) noexcept
{
    float x;
    std::memcpy(&x, &i, sizeof(x));
    return x;
}

//==============================================================================
// One lane.

struct Mask1
{
    // An integer rather than a bool, so that select can blend with & and ~ in the same way the
    // vector masks are used.
    std::int32_t bits; // 0 or all ones
};

struct Int1
{
    Int1() = default;
    // Implicit, so integer constants mix with Int1 values as they do with the broadcasting vector
    // constructors, as in quadrant & I(1).
    constexpr Int1(std::int32_t x) noexcept : v(x) {}
    static Int1 load(const std::int32_t* p) noexcept { return *p; }
    std::int32_t v;
};

struct Float1
{
    using Int = Int1;
    using Mask = Mask1;
    // forLanes advances by this count, so with 1 every index is its own step.
    static constexpr int lanes = 1;

    Float1() = default;
    // Implicit like the vector types' broadcast constructors, so an expression such as x * 0.5f
    // compiles at every width.
    constexpr Float1(float x) noexcept : v(x) {}
    static Float1 load(const float* p) noexcept { return *p; }
    static Float1 zero() noexcept { return 0.0f; }
    float v;
};

inline Mask1 maskOf(bool condition) noexcept
{
    // Negating the bool gives -1 (all ones) for true and 0 for false, the two values the vector
    // comparisons produce per lane.
    return {-static_cast<std::int32_t>(condition)};
}
inline void store(float* p, Float1 x) noexcept
{
    *p = x.v;
}
inline void store(std::int32_t* p, Int1 x) noexcept
{
    *p = x.v;
}
inline float firstLane(Float1 x) noexcept
{
    return x.v;
}

inline Float1 operator+(Float1 a, Float1 b) noexcept
{
    return a.v + b.v;
}
inline Float1 operator-(Float1 a, Float1 b) noexcept
{
    return a.v - b.v;
}
inline Float1 operator*(Float1 a, Float1 b) noexcept
{
    return a.v * b.v;
}
inline Float1 operator/(Float1 a, Float1 b) noexcept
{
    return a.v / b.v;
}
inline Float1 operator-(Float1 a) noexcept
{
    return -a.v;
}
// Each of these comparisons is false when either side is NaN, like the ordered vector comparisons;
// only != is true then.
inline Mask1 operator<(Float1 a, Float1 b) noexcept
{
    return maskOf(a.v < b.v);
}
inline Mask1 operator<=(Float1 a, Float1 b) noexcept
{
    return maskOf(a.v <= b.v);
}
inline Mask1 operator>(Float1 a, Float1 b) noexcept
{
    return maskOf(a.v > b.v);
}
inline Mask1 operator>=(Float1 a, Float1 b) noexcept
{
    return maskOf(a.v >= b.v);
}
inline Mask1 operator==(Float1 a, Float1 b) noexcept
{
    return maskOf(a.v == b.v);
}
inline Mask1 operator!=(Float1 a, Float1 b) noexcept
{
    return maskOf(a.v != b.v);
}
inline Mask1 operator&(Mask1 a, Mask1 b) noexcept
{
    return {a.bits & b.bits};
}
inline Mask1 operator|(Mask1 a, Mask1 b) noexcept
{
    return {a.bits | b.bits};
}
inline Mask1 operator~(Mask1 a) noexcept
{
    return {~a.bits};
}
inline Float1 select(Mask1 m, Float1 a, Float1 b) noexcept
{
    // Takes a's bits where the mask is all ones and b's where it is zero, with no conversion of
    // the chosen value, so a NaN or -0 passes through unchanged, as in the vector blends.
    return floatOf((bitsOf(a.v) & m.bits) | (bitsOf(b.v) & ~m.bits));
}
inline Int1 select(Mask1 m, Int1 a, Int1 b) noexcept
{
    return (a.v & m.bits) | (b.v & ~m.bits);
}
inline Float1 min(Float1 a, Float1 b) noexcept
{
    // a < b is false when either side is NaN, and the result is then b. So min(NaN, 2) gives 2,
    // min(2, NaN) gives NaN, and min(-0, +0) gives +0, matching minps.
    return select(a < b, a, b);
}
inline Float1 max(Float1 a, Float1 b) noexcept
{
    // The same rule with >: max(NaN, 1) gives 1 and max(1, NaN) gives NaN.
    return select(a > b, a, b);
}
inline Float1 abs(Float1 a) noexcept
{
    // Clears the sign bit (INT32_MAX is 0x7fffffff) instead of comparing, so -0 becomes +0 and a
    // NaN stays a NaN.
    return floatOf(bitsOf(a.v) & INT32_MAX);
}
inline Float1 bitAnd(Float1 a, Float1 b) noexcept
{
    return floatOf(bitsOf(a.v) & bitsOf(b.v));
}
inline Float1 bitOr(Float1 a, Float1 b) noexcept
{
    return floatOf(bitsOf(a.v) | bitsOf(b.v));
}
inline Float1 bitXor(Float1 a, Float1 b) noexcept
{
    return floatOf(bitsOf(a.v) ^ bitsOf(b.v));
}
/** a & ~b. */
inline Float1 andNot(Float1 a, Float1 b) noexcept
{
    return floatOf(bitsOf(a.v) & ~bitsOf(b.v));
}
inline Int1 truncateToInt(Float1 a) noexcept
{
    // C++ leaves the conversion of NaN or a value beyond int's range undefined; the one-lane form
    // gives what this processor's vector form gives, so that the tails agree with the lanes.
    const float v = a.v;
    // Every float in [-2^31, 2^31) truncates to an int in range. -2^31 is both a float and an int,
    // while 2^31 is not an int, hence the strict upper bound.
    if (v >= -2147483648.0f && v < 2147483648.0f)
        return static_cast<std::int32_t>(v);
#if defined(VNT_SIMD_NEON)
    // NaN is the only value unequal to itself. NEON's conversion gives 0 for it and saturates the
    // rest, so 3e9 becomes INT32_MAX.
    if (v != v)
        return std::int32_t{0};
    return v > 0.0f ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
#else
    // x86's truncating conversion returns 0x80000000 for NaN and for any out-of-range value
    // whatever its sign, so 3e9 gives INT32_MIN.
    return std::numeric_limits<std::int32_t>::min();
#endif
}
inline Float1 toFloat(Int1 a) noexcept
{
    return static_cast<float>(a.v);
}
inline Int1 asInt(Float1 a) noexcept
{
    return bitsOf(a.v);
}
inline Float1 asFloat(Int1 a) noexcept
{
    return floatOf(a.v);
}

inline Int1 operator+(Int1 a, Int1 b) noexcept
{
    // The sum is formed unsigned so that it wraps modulo 2^32, as the vector adds do, instead of
    // overflowing a signed int.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.v) + static_cast<std::uint32_t>(b.v));
}
inline Int1 operator-(Int1 a, Int1 b) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.v) - static_cast<std::uint32_t>(b.v));
}
inline Int1 operator&(Int1 a, Int1 b) noexcept
{
    return a.v & b.v;
}
inline Int1 operator|(Int1 a, Int1 b) noexcept
{
    return a.v | b.v;
}
inline Int1 operator^(Int1 a, Int1 b) noexcept
{
    return a.v ^ b.v;
}
inline Mask1 operator==(Int1 a, Int1 b) noexcept
{
    return maskOf(a.v == b.v);
}
inline Mask1 operator<(Int1 a, Int1 b) noexcept
{
    return maskOf(a.v < b.v);
}
inline Mask1 operator>(Int1 a, Int1 b) noexcept
{
    return maskOf(a.v > b.v);
}
template <int S> inline Int1 shiftLeft(Int1 a) noexcept
{
    // Shifting the unsigned value keeps a negative input, or a bit moved into the sign, from being
    // undefined.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.v) << S);
}
/** Shift right with the sign copied in. */
template <int S> inline Int1 shiftRight(Int1 a) noexcept
{
    // Arithmetic on every compiler this builds with (and required since C++20).
    return a.v >> S;
}
/** Shift right with zeros shifted in. */
template <int S> inline Int1 shiftRightLogical(Int1 a) noexcept
{
    // The unsigned shift fills with zeros: -1 shifted by 28 gives 15.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a.v) >> S);
}

/** x rounded to the nearest integer, halves to even: exact at any size, sign (-0) kept. */
inline Float1 round(Float1 x) noexcept
{
    // Adding 2^23 to a magnitude below 2^23 lands where floats are spaced by 1, so the default
    // rounding makes the sum an integer, ties to even. For example 2.5 gives 8388610.5, which
    // rounds to 8388610, and subtracting 2^23 leaves 2; 3.5 gives 4.
    const float magnitude = abs(x).v;
    const float rounded = (magnitude + 8388608.0f) - 8388608.0f; // 2^23: the ulp becomes 1
    // The sign of x is ORed back on, so -2.5 gives -2 and -0.3 gives -0.
    const Float1 r = floatOf(bitsOf(rounded) | (bitsOf(x.v) & INT32_MIN));
    // Magnitudes of 2^23 and above are already integers, and infinities and NaN fail the test, so
    // all of them are returned as they are.
    return select(maskOf(magnitude < 8388608.0f), r, x);
}
inline Float1 floor(Float1 x) noexcept
{
    const Float1 r = round(x);
    // Where rounding went up, the result steps down by one: 2.7 rounds to 3 and becomes 2, -2.5
    // rounds to -2 and becomes -3, and -0.3 rounds to -0 and becomes -1.
    return select(r > x, r - 1.0f, r);
}
inline Float1 sqrt(Float1 x) noexcept
{
#if defined(VNT_SIMD_SSE2)
    // IEEE square root is correctly rounded, so this scalar instruction gives the same bits as the
    // vector one gives in each lane.
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x.v)));
#elif defined(VNT_SIMD_NEON)
    return vget_lane_f32(vsqrt_f32(vdup_n_f32(x.v)), 0);
#elif defined(__GNUC__)
    return __builtin_sqrtf(x.v);
#else
    return std::sqrt(x.v);
#endif
}
// The index is not checked; each lane's index must lie inside the array that starts at base.
inline Float1 gather(const float* base, Int1 index) noexcept
{
    return base[index.v];
}
/** Loads `lanes` complex values (re, im, re, im, ...) as their real and imaginary parts. */
inline void deinterleave(const float* p, Float1& re, Float1& im) noexcept
{
    // Reads 2 * lanes floats from p, which here is one pair.
    re = p[0];
    im = p[1];
}
inline void interleave(float* p, Float1 re, Float1 im) noexcept
{
    p[0] = re.v;
    p[1] = im.v;
}
/** re * re + im * im of `lanes` complex values (re, im, re, im, ...). */
inline void loadSquaredMagnitudes(const float* p, Float1& squares) noexcept
{
    // Computes re * re + im * im in the same order as the vector forms, so with contraction off
    // every lane rounds alike.
    squares = p[0] * p[0] + p[1] * p[1];
}

/** a * b + c: fused (one rounding) in AVX2 code marked VNT_SIMD_FUSED, two roundings elsewhere.
    For the few kernels whose AVX2 form may differ from the others in the last bits. */
inline Float1 multiplyAdd(Float1 a, Float1 b, Float1 c) noexcept
{
    // Always two roundings here; of all the forms, only the Float8 multiplyAdd fuses.
    return a * b + c;
}

/** First-order recurrences across lanes, y_k = a_k y_(k-1) + b_k: makes (a, b) into (A, B) with
    y_k = A_k y + B_k for the y just before the first lane (`Forward`), or, running from the last
    lane down, just after the last one (`Backward`). */
inline void composeForward(Float1&, Float1&) noexcept {}
// A single lane already has the form y = a y' + b, so A is a and B is b in either direction, and
// nothing changes.
inline void composeBackward(Float1&, Float1&) noexcept {}
inline Float1 broadcastLast(Float1 x) noexcept
{
    // With one lane, the first lane and the last lane are the same value.
    return x;
}
inline Float1 broadcastFirst(Float1 x) noexcept
{
    return x;
}

//==============================================================================
#if defined(VNT_SIMD_SSE2)
struct Mask4
{
    // Held as __m128 because the float comparisons return that type and select blends it with
    // and/andnot; the integer comparisons are cast into it.
    __m128 v;
};

struct Int4
{
    Int4() = default;
    Int4(__m128i x) noexcept : v(x) {}
    // Broadcast: one int fills all four lanes, so Int4(1) in generic code means 1 in every lane.
    Int4(std::int32_t x) noexcept : v(_mm_set1_epi32(x)) {}
    static Int4 load(const std::int32_t* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    __m128i v;
};

struct Float4
{
    using Int = Int4;
    using Mask = Mask4;
    static constexpr int lanes = 4;

    Float4() = default;
    Float4(__m128 x) noexcept : v(x) {}
    Float4(float x) noexcept : v(_mm_set1_ps(x)) {}
    // Loads and stores are unaligned throughout, so p needs no 16-byte alignment.
    static Float4 load(const float* p) noexcept { return _mm_loadu_ps(p); }
    static Float4 zero() noexcept { return _mm_setzero_ps(); }
    __m128 v;
};

inline void store(float* p, Float4 x) noexcept
{
    _mm_storeu_ps(p, x.v);
}
inline void store(std::int32_t* p, Int4 x) noexcept
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x.v);
}
inline float firstLane(Float4 x) noexcept
{
    return _mm_cvtss_f32(x.v);
}

inline Float4 operator+(Float4 a, Float4 b) noexcept
{
    return _mm_add_ps(a.v, b.v);
}
inline Float4 operator-(Float4 a, Float4 b) noexcept
{
    return _mm_sub_ps(a.v, b.v);
}
inline Float4 operator*(Float4 a, Float4 b) noexcept
{
    return _mm_mul_ps(a.v, b.v);
}
inline Float4 operator/(Float4 a, Float4 b) noexcept
{
    return _mm_div_ps(a.v, b.v);
}
inline Float4 operator-(Float4 a) noexcept
{
    // Flips the sign bit by XOR with -0.0f, like the one-lane negation, so 0 becomes -0 and a NaN
    // stays a NaN.
    return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f));
}
inline Mask4 operator<(Float4 a, Float4 b) noexcept
{
    return {_mm_cmplt_ps(a.v, b.v)};
}
inline Mask4 operator<=(Float4 a, Float4 b) noexcept
{
    return {_mm_cmple_ps(a.v, b.v)};
}
inline Mask4 operator>(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpgt_ps(a.v, b.v)};
}
inline Mask4 operator>=(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpge_ps(a.v, b.v)};
}
inline Mask4 operator==(Float4 a, Float4 b) noexcept
{
    return {_mm_cmpeq_ps(a.v, b.v)};
}
inline Mask4 operator!=(Float4 a, Float4 b) noexcept
{
    // cmpneq is true for unordered operands, so NaN != NaN gives all ones, as the scalar != does.
    return {_mm_cmpneq_ps(a.v, b.v)};
}
inline Mask4 operator&(Mask4 a, Mask4 b) noexcept
{
    return {_mm_and_ps(a.v, b.v)};
}
inline Mask4 operator|(Mask4 a, Mask4 b) noexcept
{
    return {_mm_or_ps(a.v, b.v)};
}
inline Mask4 operator~(Mask4 a) noexcept
{
    // XOR with all ones inverts every bit of every lane.
    return {_mm_xor_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(-1)))};
}
inline Float4 select(Mask4 m, Float4 a, Float4 b) noexcept
{
    // SSE2 has no blendv, which arrived with SSE4.1, so the blend is built as (m & a) | (~m & b).
    return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v));
}
inline Int4 select(Mask4 m, Int4 a, Int4 b) noexcept
{
    const __m128i mi = _mm_castps_si128(m.v);
    return _mm_or_si128(_mm_and_si128(mi, a.v), _mm_andnot_si128(mi, b.v));
}
inline Float4 min(Float4 a, Float4 b) noexcept
{
    // minps returns its second operand when either operand is NaN or both are zero, the rule the
    // one-lane select reproduces.
    return _mm_min_ps(a.v, b.v);
}
inline Float4 max(Float4 a, Float4 b) noexcept
{
    return _mm_max_ps(a.v, b.v);
}
inline Float4 abs(Float4 a) noexcept
{
    // andnot with -0.0f clears only the sign bit.
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v);
}
inline Float4 bitAnd(Float4 a, Float4 b) noexcept
{
    return _mm_and_ps(a.v, b.v);
}
inline Float4 bitOr(Float4 a, Float4 b) noexcept
{
    return _mm_or_ps(a.v, b.v);
}
inline Float4 bitXor(Float4 a, Float4 b) noexcept
{
    return _mm_xor_ps(a.v, b.v);
}
inline Float4 andNot(Float4 a, Float4 b) noexcept
{
    // _mm_andnot_ps(x, y) computes ~x & y, so b is passed first to give a & ~b.
    return _mm_andnot_ps(b.v, a.v);
}
inline Int4 truncateToInt(Float4 a) noexcept
{
    // Truncates toward zero; NaN and values outside int's range give 0x80000000, which Float1's
    // truncateToInt mirrors.
    return _mm_cvttps_epi32(a.v);
}
inline Float4 toFloat(Int4 a) noexcept
{
    return _mm_cvtepi32_ps(a.v);
}
inline Int4 asInt(Float4 a) noexcept
{
    return _mm_castps_si128(a.v);
}
inline Float4 asFloat(Int4 a) noexcept
{
    return _mm_castsi128_ps(a.v);
}

inline Int4 operator+(Int4 a, Int4 b) noexcept
{
    return _mm_add_epi32(a.v, b.v);
}
inline Int4 operator-(Int4 a, Int4 b) noexcept
{
    return _mm_sub_epi32(a.v, b.v);
}
inline Int4 operator&(Int4 a, Int4 b) noexcept
{
    return _mm_and_si128(a.v, b.v);
}
inline Int4 operator|(Int4 a, Int4 b) noexcept
{
    return _mm_or_si128(a.v, b.v);
}
inline Int4 operator^(Int4 a, Int4 b) noexcept
{
    return _mm_xor_si128(a.v, b.v);
}
inline Mask4 operator==(Int4 a, Int4 b) noexcept
{
    return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))};
}
inline Mask4 operator<(Int4 a, Int4 b) noexcept
{
    // A signed comparison, so 0x80000000 is the smallest lane value.
    return {_mm_castsi128_ps(_mm_cmplt_epi32(a.v, b.v))};
}
inline Mask4 operator>(Int4 a, Int4 b) noexcept
{
    return {_mm_castsi128_ps(_mm_cmpgt_epi32(a.v, b.v))};
}
template <int S> inline Int4 shiftLeft(Int4 a) noexcept
{
    return _mm_slli_epi32(a.v, S);
}
template <int S> inline Int4 shiftRight(Int4 a) noexcept
{
    // srai copies the sign bit in, matching Float1's shiftRight: -8 shifted by 1 gives -4.
    return _mm_srai_epi32(a.v, S);
}
template <int S> inline Int4 shiftRightLogical(Int4 a) noexcept
{
    return _mm_srli_epi32(a.v, S);
}

// SSE2 has no rounding instruction: the same construction as the one-lane form.
inline Float4 round(Float4 x) noexcept
{
    const Float4 magnitude = abs(x);
    const Float4 big = 8388608.0f;
    // The same 2^23 addition as the one-lane round, applied lane by lane, so the tail and the
    // lanes agree bit for bit.
    const Float4 rounded = (magnitude + big) - big;
    // bitAnd with -0.0f keeps only the sign of x, which is then ORed onto the rounded magnitude.
    const Float4 r = bitOr(rounded, bitAnd(x, -0.0f));
    return select(magnitude < big, r, x);
}
inline Float4 floor(Float4 x) noexcept
{
    const Float4 r = round(x);
    return select(r > x, r - 1.0f, r);
}
inline Float4 sqrt(Float4 x) noexcept
{
    return _mm_sqrt_ps(x.v);
}
inline Float4 gather(const float* base, Int4 index) noexcept
{
    // SSE2 has no gather, so the indices are stored to an aligned array and the four floats are
    // loaded one by one. They stay in lane order because setr puts its first argument in lane 0.
    alignas(16) std::int32_t i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index.v);
    return _mm_setr_ps(base[i[0]], base[i[1]], base[i[2]], base[i[3]]);
}
inline void deinterleave(const float* p, Float4& re, Float4& im) noexcept
{
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    // With a = r0 i0 r1 i1 and b = r2 i2 r3 i3, selector (2,0,2,0) takes elements 0 and 2 of each,
    // giving r0 r1 r2 r3; (3,1,3,1) takes the imaginary parts.
    re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
}
inline void interleave(float* p, Float4 re, Float4 im) noexcept
{
    // unpacklo gives r0 i0 r1 i1 and unpackhi gives r2 i2 r3 i3, which is the original order.
    _mm_storeu_ps(p, _mm_unpacklo_ps(re.v, im.v));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.v, im.v));
}
inline void loadSquaredMagnitudes(const float* p, Float4& squares) noexcept
{
    Float4 re, im;
    deinterleave(p, re, im);
    squares = re * re + im * im;
}

template <int Lanes> inline Float4 lanesUp(Float4 x) noexcept
{
    // Moves each lane k to lane k + Lanes and fills the vacated low lanes with zero bits:
    // lanesUp<1> of (x0, x1, x2, x3) is (0, x0, x1, x2).
    return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x.v), 4 * Lanes));
}
template <int Lanes> inline Float4 lanesDown(Float4 x) noexcept
{
    // The mirror of lanesUp: lanesDown<1> of (x0, x1, x2, x3) is (x1, x2, x3, 0).
    return _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(x.v), 4 * Lanes));
}
// Never fused in SSE2 code: two roundings, like Float1.
inline Float4 multiplyAdd(Float4 a, Float4 b, Float4 c) noexcept
{
    return a * b + c;
}
// A prefix scan over the affine steps. After the first round, lane k covers lanes k - 1 and k;
// after the second, lanes k - 3 … k, so every lane reaches back to lane 0. b must be updated
// before a, because it needs the previous round's a. For a = 2 and b = 1 in every lane, b becomes
// (1, 3, 7, 15) and a becomes (2, 4, 8, 16), so y_3 = 16 y + 15.
inline void composeForward(Float4& a, Float4& b) noexcept
{
    // Ones shifted into the products where a shift leaves a lane empty.
    b = b + a * lanesUp<1>(b);
    // Zero bits ORed with the bits of 1.0f give 1.0f, so the empty lane 0 multiplies by 1 and
    // keeps its a. In the other lanes the constant's zero bits leave the shifted a unchanged.
    a = a * bitOr(lanesUp<1>(a), _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f));
    b = b + a * lanesUp<2>(b);
    // After a shift by two, lanes 0 and 1 are empty, so they multiply by 1 and keep their a.
    a = a * bitOr(lanesUp<2>(a), _mm_setr_ps(1.0f, 1.0f, 0.0f, 0.0f));
}
// The same scan run from the top, for y_k = a_k y_(k+1) + b_k: each lane takes in the lanes above
// it, and the empty top lanes multiply by 1.
inline void composeBackward(Float4& a, Float4& b) noexcept
{
    b = b + a * lanesDown<1>(b);
    a = a * bitOr(lanesDown<1>(a), _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f));
    b = b + a * lanesDown<2>(b);
    a = a * bitOr(lanesDown<2>(a), _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f));
}
// Selector 0xff picks lane 3 for every lane; for a forward recurrence, that is the y just before
// the next block's first lane.
inline Float4 broadcastLast(Float4 x) noexcept
{
    return _mm_shuffle_ps(x.v, x.v, 0xff);
}
inline Float4 broadcastFirst(Float4 x) noexcept
{
    // Selector 0 copies lane 0 to every lane.
    return _mm_shuffle_ps(x.v, x.v, 0x00);
}
#endif

//==============================================================================
#if defined(VNT_SIMD_AVX2)
struct Mask8
{
    __m256 v;
};

struct Int8
{
    Int8() = default;
    Int8(__m256i x) noexcept : v(x) {}
    Int8(std::int32_t x) noexcept : v(_mm256_set1_epi32(x)) {}
    static Int8 load(const std::int32_t* p) noexcept { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    __m256i v;
};

struct Float8
{
    using Int = Int8;
    using Mask = Mask8;
    static constexpr int lanes = 8;

    Float8() = default;
    Float8(__m256 x) noexcept : v(x) {}
    Float8(float x) noexcept : v(_mm256_set1_ps(x)) {}
    static Float8 load(const float* p) noexcept { return _mm256_loadu_ps(p); }
    static Float8 zero() noexcept { return _mm256_setzero_ps(); }
    __m256 v;
};

inline void store(float* p, Float8 x) noexcept
{
    _mm256_storeu_ps(p, x.v);
}
inline void store(std::int32_t* p, Int8 x) noexcept
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x.v);
}
inline float firstLane(Float8 x) noexcept
{
    return _mm256_cvtss_f32(x.v);
}

inline Float8 operator+(Float8 a, Float8 b) noexcept
{
    return _mm256_add_ps(a.v, b.v);
}
inline Float8 operator-(Float8 a, Float8 b) noexcept
{
    return _mm256_sub_ps(a.v, b.v);
}
inline Float8 operator*(Float8 a, Float8 b) noexcept
{
    return _mm256_mul_ps(a.v, b.v);
}
inline Float8 operator/(Float8 a, Float8 b) noexcept
{
    return _mm256_div_ps(a.v, b.v);
}
inline Float8 operator-(Float8 a) noexcept
{
    return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f));
}
inline Mask8 operator<(Float8 a, Float8 b) noexcept
{
    // Ordered, quiet predicates, false when either operand is NaN, matching the scalar
    // comparisons; the != below uses an unordered predicate so that it is true for NaN.
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
}
inline Mask8 operator<=(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ)};
}
inline Mask8 operator>(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ)};
}
inline Mask8 operator>=(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ)};
}
inline Mask8 operator==(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)};
}
inline Mask8 operator!=(Float8 a, Float8 b) noexcept
{
    return {_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ)};
}
inline Mask8 operator&(Mask8 a, Mask8 b) noexcept
{
    return {_mm256_and_ps(a.v, b.v)};
}
inline Mask8 operator|(Mask8 a, Mask8 b) noexcept
{
    return {_mm256_or_ps(a.v, b.v)};
}
inline Mask8 operator~(Mask8 a) noexcept
{
    return {_mm256_xor_ps(a.v, _mm256_castsi256_ps(_mm256_set1_epi32(-1)))};
}
inline Float8 select(Mask8 m, Float8 a, Float8 b) noexcept
{
    // blendv takes its second operand where the mask lane's sign bit is set, so b comes first;
    // all-ones masks always have that bit set.
    return _mm256_blendv_ps(b.v, a.v, m.v);
}
inline Int8 select(Mask8 m, Int8 a, Int8 b) noexcept
{
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(b.v), _mm256_castsi256_ps(a.v), m.v));
}
inline Float8 min(Float8 a, Float8 b) noexcept
{
    // The same NaN and zero rule as minps: the second operand wins.
    return _mm256_min_ps(a.v, b.v);
}
inline Float8 max(Float8 a, Float8 b) noexcept
{
    return _mm256_max_ps(a.v, b.v);
}
inline Float8 abs(Float8 a) noexcept
{
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v);
}
inline Float8 bitAnd(Float8 a, Float8 b) noexcept
{
    return _mm256_and_ps(a.v, b.v);
}
inline Float8 bitOr(Float8 a, Float8 b) noexcept
{
    return _mm256_or_ps(a.v, b.v);
}
inline Float8 bitXor(Float8 a, Float8 b) noexcept
{
    return _mm256_xor_ps(a.v, b.v);
}
inline Float8 andNot(Float8 a, Float8 b) noexcept
{
    return _mm256_andnot_ps(b.v, a.v);
}
inline Int8 truncateToInt(Float8 a) noexcept
{
    // The same 0x80000000 for NaN and overflow as the SSE conversion.
    return _mm256_cvttps_epi32(a.v);
}
inline Float8 toFloat(Int8 a) noexcept
{
    return _mm256_cvtepi32_ps(a.v);
}
inline Int8 asInt(Float8 a) noexcept
{
    return _mm256_castps_si256(a.v);
}
inline Float8 asFloat(Int8 a) noexcept
{
    return _mm256_castsi256_ps(a.v);
}

inline Int8 operator+(Int8 a, Int8 b) noexcept
{
    return _mm256_add_epi32(a.v, b.v);
}
inline Int8 operator-(Int8 a, Int8 b) noexcept
{
    return _mm256_sub_epi32(a.v, b.v);
}
inline Int8 operator&(Int8 a, Int8 b) noexcept
{
    return _mm256_and_si256(a.v, b.v);
}
inline Int8 operator|(Int8 a, Int8 b) noexcept
{
    return _mm256_or_si256(a.v, b.v);
}
inline Int8 operator^(Int8 a, Int8 b) noexcept
{
    return _mm256_xor_si256(a.v, b.v);
}
inline Mask8 operator==(Int8 a, Int8 b) noexcept
{
    return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))};
}
inline Mask8 operator<(Int8 a, Int8 b) noexcept
{
    // AVX2 has no integer less-than, so a < b is computed as b > a.
    return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(b.v, a.v))};
}
inline Mask8 operator>(Int8 a, Int8 b) noexcept
{
    return {_mm256_castsi256_ps(_mm256_cmpgt_epi32(a.v, b.v))};
}
template <int S> inline Int8 shiftLeft(Int8 a) noexcept
{
    return _mm256_slli_epi32(a.v, S);
}
template <int S> inline Int8 shiftRight(Int8 a) noexcept
{
    return _mm256_srai_epi32(a.v, S);
}
template <int S> inline Int8 shiftRightLogical(Int8 a) noexcept
{
    return _mm256_srli_epi32(a.v, S);
}

inline Float8 round(Float8 x) noexcept
{
    // Rounds to nearest with ties to even, as the 2^23 construction does; _MM_FROUND_NO_EXC
    // suppresses the inexact exception.
    return _mm256_round_ps(x.v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline Float8 floor(Float8 x) noexcept
{
    // Rounds toward minus infinity, giving what round followed by a step down gives in the other
    // forms.
    return _mm256_round_ps(x.v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
inline Float8 sqrt(Float8 x) noexcept
{
    return _mm256_sqrt_ps(x.v);
}
inline Float8 gather(const float* base, Int8 index) noexcept
{
    // A hardware gather with a scale of 4 bytes per index, so the indices count floats; they are
    // not checked.
    return _mm256_i32gather_ps(base, index.v, 4);
}
inline void deinterleave(const float* p, Float8& re, Float8& im) noexcept
{
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    // Within each 128-bit half: values 0, 1, 4, 5 | 2, 3, 6, 7; the permute restores the order.
    const __m256 r = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 i = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    // permute4x64 moves 64-bit pairs. The shuffle left (re0 re1)(re4 re5)(re2 re3)(re6 re7), and
    // taking pairs 0, 2, 1, 3 gives re0 … re7.
    re = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(r), _MM_SHUFFLE(3, 1, 2, 0)));
    im = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(i), _MM_SHUFFLE(3, 1, 2, 0)));
}
inline void interleave(float* p, Float8 re, Float8 im) noexcept
{
    const __m256 low = _mm256_unpacklo_ps(re.v, im.v);  // 0, 1 | 4, 5
    const __m256 high = _mm256_unpackhi_ps(re.v, im.v); // 2, 3 | 6, 7
    // 0x20 joins the two lower halves, giving pairs 0–3, and 0x31 joins the two upper halves,
    // giving pairs 4–7.
    _mm256_storeu_ps(p, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_storeu_ps(p + 8, _mm256_permute2f128_ps(low, high, 0x31));
}
inline void loadSquaredMagnitudes(const float* p, Float8& squares) noexcept
{
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    const Float8 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const Float8 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    // The squares in the shuffles' order, then one permute instead of two.
    const Float8 sum = re * re + im * im;
    // The squares are formed per lane, so reordering after summing gives the same bits as
    // reordering re and im first.
    squares = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(sum.v), _MM_SHUFFLE(3, 1, 2, 0)));
}

template <int Lanes> inline Float8 halvesUp(Float8 x) noexcept
{
    // The byte shift works within each 128-bit half separately: halvesUp<1> of (x0 … x7) is (0,
    // x0, x1, x2, 0, x4, x5, x6). That is why composing needs a third round across the halves.
    return _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x.v), 4 * Lanes));
}
template <int Lanes> inline Float8 halvesDown(Float8 x) noexcept
{
    // The mirror of halvesUp: halvesDown<1> gives (x1, x2, x3, 0, x5, x6, x7, 0).
    return _mm256_castsi256_ps(_mm256_srli_si256(_mm256_castps_si256(x.v), 4 * Lanes));
}
VNT_SIMD_FUSED inline Float8 multiplyAdd(Float8 a, Float8 b, Float8 c) noexcept
{
    // One rounding: this is the only form of multiplyAdd that fuses.
    return _mm256_fmadd_ps(a.v, b.v, c.v);
}
VNT_SIMD_FUSED inline void composeForward(Float8& a, Float8& b) noexcept
{
    // The first two rounds compose each 128-bit half; the third carries the lower half's end into
    // the upper half.
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    // Index 3 in lanes 4–7 copies the lower half's last lane, which after two rounds reaches lane
    // 0, into the upper half. The blend then puts 0 (for b) or 1 (for a) in lanes 0–3, so the
    // lower half stays as it is.
    const __m256i lowerEnd = _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3);
    b = multiplyAdd(a, halvesUp<1>(b), b);
    a = a * bitOr(halvesUp<1>(a), _mm256_setr_ps(1, 0, 0, 0, 1, 0, 0, 0));
    b = multiplyAdd(a, halvesUp<2>(b), b);
    a = a * bitOr(halvesUp<2>(a), _mm256_setr_ps(1, 1, 0, 0, 1, 1, 0, 0));
    b = multiplyAdd(a, _mm256_blend_ps(_mm256_permutevar8x32_ps(b.v, lowerEnd), zero, 0x0f), b);
    a = a * Float8(_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, lowerEnd), one, 0x0f));
}
VNT_SIMD_FUSED inline void composeBackward(Float8& a, Float8& b) noexcept
{
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    // Index 4 copies the upper half's first lane into lanes 0–3. The blend with mask 0xf0 leaves
    // lanes 4–7 at 0 or 1, so only the lower half takes in the upper half's scan.
    const __m256i upperStart = _mm256_setr_epi32(4, 4, 4, 4, 0, 0, 0, 0);
    b = multiplyAdd(a, halvesDown<1>(b), b);
    a = a * bitOr(halvesDown<1>(a), _mm256_setr_ps(0, 0, 0, 1, 0, 0, 0, 1));
    b = multiplyAdd(a, halvesDown<2>(b), b);
    a = a * bitOr(halvesDown<2>(a), _mm256_setr_ps(0, 0, 1, 1, 0, 0, 1, 1));
    b = multiplyAdd(a, _mm256_blend_ps(_mm256_permutevar8x32_ps(b.v, upperStart), zero, 0xf0), b);
    a = a * Float8(_mm256_blend_ps(_mm256_permutevar8x32_ps(a.v, upperStart), one, 0xf0));
}
inline Float8 broadcastLast(Float8 x) noexcept
{
    // A permutevar with index 7 in every lane copies the last lane across both halves.
    return _mm256_permutevar8x32_ps(x.v, _mm256_set1_epi32(7));
}
inline Float8 broadcastFirst(Float8 x) noexcept
{
    // Broadcasts lane 0 of the lower half to every lane.
    return _mm256_broadcastss_ps(_mm256_castps256_ps128(x.v));
}
#endif

//==============================================================================
#if defined(VNT_SIMD_NEON)
struct Mask4
{
    uint32x4_t v;
};

struct Int4
{
    Int4() = default;
    Int4(int32x4_t x) noexcept : v(x) {}
    Int4(std::int32_t x) noexcept : v(vdupq_n_s32(x)) {}
    static Int4 load(const std::int32_t* p) noexcept { return vld1q_s32(p); }
    int32x4_t v;
};

struct Float4
{
    using Int = Int4;
    using Mask = Mask4;
    static constexpr int lanes = 4;

    Float4() = default;
    Float4(float32x4_t x) noexcept : v(x) {}
    Float4(float x) noexcept : v(vdupq_n_f32(x)) {}
    static Float4 load(const float* p) noexcept { return vld1q_f32(p); }
    static Float4 zero() noexcept { return vdupq_n_f32(0.0f); }
    float32x4_t v;
};

inline void store(float* p, Float4 x) noexcept
{
    vst1q_f32(p, x.v);
}
inline void store(std::int32_t* p, Int4 x) noexcept
{
    vst1q_s32(p, x.v);
}
inline float firstLane(Float4 x) noexcept
{
    return vgetq_lane_f32(x.v, 0);
}

inline Float4 operator+(Float4 a, Float4 b) noexcept
{
    return vaddq_f32(a.v, b.v);
}
inline Float4 operator-(Float4 a, Float4 b) noexcept
{
    return vsubq_f32(a.v, b.v);
}
inline Float4 operator*(Float4 a, Float4 b) noexcept
{
    return vmulq_f32(a.v, b.v);
}
inline Float4 operator/(Float4 a, Float4 b) noexcept
{
    return vdivq_f32(a.v, b.v);
}
inline Float4 operator-(Float4 a) noexcept
{
    return vnegq_f32(a.v);
}
inline Mask4 operator<(Float4 a, Float4 b) noexcept
{
    return {vcltq_f32(a.v, b.v)};
}
inline Mask4 operator<=(Float4 a, Float4 b) noexcept
{
    return {vcleq_f32(a.v, b.v)};
}
inline Mask4 operator>(Float4 a, Float4 b) noexcept
{
    return {vcgtq_f32(a.v, b.v)};
}
inline Mask4 operator>=(Float4 a, Float4 b) noexcept
{
    return {vcgeq_f32(a.v, b.v)};
}
inline Mask4 operator==(Float4 a, Float4 b) noexcept
{
    return {vceqq_f32(a.v, b.v)};
}
inline Mask4 operator!=(Float4 a, Float4 b) noexcept
{
    // NEON has no not-equal comparison, so == is inverted, which makes NaN != NaN true as in the
    // other forms.
    return {vmvnq_u32(vceqq_f32(a.v, b.v))};
}
inline Mask4 operator&(Mask4 a, Mask4 b) noexcept
{
    return {vandq_u32(a.v, b.v)};
}
inline Mask4 operator|(Mask4 a, Mask4 b) noexcept
{
    return {vorrq_u32(a.v, b.v)};
}
inline Mask4 operator~(Mask4 a) noexcept
{
    return {vmvnq_u32(a.v)};
}
inline Float4 select(Mask4 m, Float4 a, Float4 b) noexcept
{
    return vbslq_f32(m.v, a.v, b.v);
}
inline Int4 select(Mask4 m, Int4 a, Int4 b) noexcept
{
    return vbslq_s32(m.v, a.v, b.v);
}
// NEON's own min and max return NaN for a NaN in either operand: the comparison keeps SSE's rule.
inline Float4 min(Float4 a, Float4 b) noexcept
{
    return select(a < b, a, b);
}
inline Float4 max(Float4 a, Float4 b) noexcept
{
    return select(a > b, a, b);
}
inline Float4 abs(Float4 a) noexcept
{
    return vabsq_f32(a.v);
}
inline Float4 bitAnd(Float4 a, Float4 b) noexcept
{
    return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a.v), vreinterpretq_u32_f32(b.v)));
}
inline Float4 bitOr(Float4 a, Float4 b) noexcept
{
    return vreinterpretq_f32_u32(vorrq_u32(vreinterpretq_u32_f32(a.v), vreinterpretq_u32_f32(b.v)));
}
inline Float4 bitXor(Float4 a, Float4 b) noexcept
{
    return vreinterpretq_f32_u32(veorq_u32(vreinterpretq_u32_f32(a.v), vreinterpretq_u32_f32(b.v)));
}
inline Float4 andNot(Float4 a, Float4 b) noexcept
{
    // vbic computes a & ~b directly, so here the operands keep their order.
    return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(a.v), vreinterpretq_u32_f32(b.v)));
}
inline Int4 truncateToInt(Float4 a) noexcept
{
    // Truncates toward zero, saturating out-of-range values and giving 0 for NaN, which Float1's
    // NEON branch copies.
    return vcvtq_s32_f32(a.v);
}
inline Float4 toFloat(Int4 a) noexcept
{
    return vcvtq_f32_s32(a.v);
}
inline Int4 asInt(Float4 a) noexcept
{
    return vreinterpretq_s32_f32(a.v);
}
inline Float4 asFloat(Int4 a) noexcept
{
    return vreinterpretq_f32_s32(a.v);
}

inline Int4 operator+(Int4 a, Int4 b) noexcept
{
    return vaddq_s32(a.v, b.v);
}
inline Int4 operator-(Int4 a, Int4 b) noexcept
{
    return vsubq_s32(a.v, b.v);
}
inline Int4 operator&(Int4 a, Int4 b) noexcept
{
    return vandq_s32(a.v, b.v);
}
inline Int4 operator|(Int4 a, Int4 b) noexcept
{
    return vorrq_s32(a.v, b.v);
}
inline Int4 operator^(Int4 a, Int4 b) noexcept
{
    return veorq_s32(a.v, b.v);
}
inline Mask4 operator==(Int4 a, Int4 b) noexcept
{
    return {vceqq_s32(a.v, b.v)};
}
inline Mask4 operator<(Int4 a, Int4 b) noexcept
{
    return {vcltq_s32(a.v, b.v)};
}
inline Mask4 operator>(Int4 a, Int4 b) noexcept
{
    return {vcgtq_s32(a.v, b.v)};
}
template <int S> inline Int4 shiftLeft(Int4 a) noexcept
{
    return vshlq_n_s32(a.v, S);
}
template <int S> inline Int4 shiftRight(Int4 a) noexcept
{
    return vshrq_n_s32(a.v, S);
}
template <int S> inline Int4 shiftRightLogical(Int4 a) noexcept
{
    return vreinterpretq_s32_u32(vshrq_n_u32(vreinterpretq_u32_s32(a.v), S));
}

inline Float4 round(Float4 x) noexcept
{
    // Ties to even, like the x86 forms.
    return vrndnq_f32(x.v);
}
inline Float4 floor(Float4 x) noexcept
{
    // Rounds toward minus infinity.
    return vrndmq_f32(x.v);
}
inline Float4 sqrt(Float4 x) noexcept
{
    return vsqrtq_f32(x.v);
}
inline Float4 gather(const float* base, Int4 index) noexcept
{
    // There is no gather instruction, so each lane is loaded by its index and inserted in turn.
    float32x4_t r = vdupq_n_f32(base[vgetq_lane_s32(index.v, 0)]);
    r = vsetq_lane_f32(base[vgetq_lane_s32(index.v, 1)], r, 1);
    r = vsetq_lane_f32(base[vgetq_lane_s32(index.v, 2)], r, 2);
    return vsetq_lane_f32(base[vgetq_lane_s32(index.v, 3)], r, 3);
}
inline void deinterleave(const float* p, Float4& re, Float4& im) noexcept
{
    // vld2q de-interleaves while it loads: even elements go to val[0] and odd ones to val[1].
    const float32x4x2_t pair = vld2q_f32(p);
    re = pair.val[0];
    im = pair.val[1];
}
inline void interleave(float* p, Float4 re, Float4 im) noexcept
{
    float32x4x2_t pair;
    pair.val[0] = re.v;
    pair.val[1] = im.v;
    // vst2q interleaves the two vectors back into re, im pairs.
    vst2q_f32(p, pair);
}
inline void loadSquaredMagnitudes(const float* p, Float4& squares) noexcept
{
    Float4 re, im;
    deinterleave(p, re, im);
    squares = re * re + im * im;
}

// Two roundings even though AArch64 has a fused multiply-add, so the result agrees with Float1.
inline Float4 multiplyAdd(Float4 a, Float4 b, Float4 c) noexcept
{
    return a * b + c;
}
inline void composeForward(Float4& a, Float4& b) noexcept
{
    const float32x4_t zero = vdupq_n_f32(0.0f), one = vdupq_n_f32(1.0f);
    // vextq_f32(zero, b, 3) is (0, b0, b1, b2), which is lanesUp<1> with the fill chosen directly;
    // for a the fill is 1, so no OR is needed.
    b = b + a * Float4(vextq_f32(zero, b.v, 3));
    a = a * Float4(vextq_f32(one, a.v, 3));
    b = b + a * Float4(vextq_f32(zero, b.v, 2));
    a = a * Float4(vextq_f32(one, a.v, 2));
}
inline void composeBackward(Float4& a, Float4& b) noexcept
{
    const float32x4_t zero = vdupq_n_f32(0.0f), one = vdupq_n_f32(1.0f);
    // vextq_f32(b, zero, 1) is (b1, b2, b3, 0); for a the vacated top lanes are filled with 1.
    b = b + a * Float4(vextq_f32(b.v, zero, 1));
    a = a * Float4(vextq_f32(a.v, one, 1));
    b = b + a * Float4(vextq_f32(b.v, zero, 2));
    a = a * Float4(vextq_f32(a.v, one, 2));
}
inline Float4 broadcastLast(Float4 x) noexcept
{
    // Copies lane 3 to all lanes.
    return vdupq_laneq_f32(x.v, 3);
}
inline Float4 broadcastFirst(Float4 x) noexcept
{
    return vdupq_laneq_f32(x.v, 0);
}
#endif

//==============================================================================
#if defined(VNT_SIMD_AVX2)
using Float = Float8;
#elif defined(VNT_SIMD_SSE2) || defined(VNT_SIMD_NEON)
using Float = Float4;
#else
using Float = Float1;
#endif
using Int = Float::Int;
using Mask = Float::Mask;

/** The vector type a `forLanes` body runs with, as `typename decltype(width)::type`. */
template <typename F> struct Width
{
    using type = F;
};

/** Calls `body(Width<F>{}, i)` for every whole block of `Float::lanes` indices below `n` with the
    widest type, then for each index left with the one-lane type: a loop and its tail from one
    body, so that every index gets the same bits whatever the width. */
template <typename Body> inline void forLanes(int n, Body&& body) noexcept
{
    int i = 0;
    // The test i + lanes <= n keeps the vector body from touching indices at or beyond n. For n =
    // 21 with Float8, blocks start at 0 and 8, and indices 16 … 20 then run one lane each. With n
    // of zero or less, neither loop runs.
    for (; i + Float::lanes <= n; i += Float::lanes)
        body(Width<Float>{}, i);
    for (; i < n; ++i)
        body(Width<Float1>{}, i);
}
} // namespace VNT_SIMD_NAMESPACE
} // namespace vnt::dsp::simd
