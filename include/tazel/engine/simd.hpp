// SPDX-License-Identifier: MIT
/// @file tazel/engine/simd.hpp
/// @brief Which vector instructions the engine's bulk paths use: chosen at
/// compile time from the flags the including code is compiled with.
///
/// Engine code (see tazel/engine/layout.hpp).  Not an interface of
/// its own: its names may change in any release.
//
// No run-time detection: it would be state, and a test on every call.  The
// instructions are those the consumer's compiler was told it may use
// (__AVX2__, __SSSE3__, __SSE2__, __ARM_NEON), on little-endian hosts only,
// where a vector lane holds the bytes in memory order; anything else takes
// the portable code, which is the scalar engine.
//
// Every function whose code depends on that choice lives in an inline
// namespace named for it (isa_avx2, isa_ssse3, isa_sse2, isa_neon,
// isa_portable), and so does the tag type `isa`, which the face's bulk
// members take as a defaulted template argument: two objects of one
// program compiled with different flags then hold two differently named
// copies, and neither can end up calling the other's instructions.
#ifndef TAZEL_ENGINE_SIMD_HPP
#define TAZEL_ENGINE_SIMD_HPP
#include "layout.hpp"

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (defined(__x86_64__) || defined(__i386__))
#  if defined(__AVX2__)
#    define TAZEL_ENGINE_AVX2 1
#  endif
#  if defined(__SSSE3__)
#    define TAZEL_ENGINE_SSSE3 1
#  endif
#  if defined(__SSE2__)
#    define TAZEL_ENGINE_SSE2 1
#    include <immintrin.h>
#  endif
#elif __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && (defined(__ARM_NEON) || defined(__ARM_NEON__))
#  define TAZEL_ENGINE_NEON 1
// The table lookups and 64-bit lanes of the varint decoder are AArch64's.
#  if defined(__aarch64__)
#    define TAZEL_ENGINE_NEON64 1
#  endif
#  include <arm_neon.h>
#endif

/// @cond TAZEL_DETAIL
#if defined(TAZEL_ENGINE_AVX2)
#  define TAZEL_ENGINE_ISA isa_avx2
#elif defined(TAZEL_ENGINE_SSSE3)
#  define TAZEL_ENGINE_ISA isa_ssse3
#elif defined(TAZEL_ENGINE_SSE2)
#  define TAZEL_ENGINE_ISA isa_sse2
#elif defined(TAZEL_ENGINE_NEON64)
#  define TAZEL_ENGINE_ISA isa_neon64
#elif defined(TAZEL_ENGINE_NEON)
#  define TAZEL_ENGINE_ISA isa_neon
#else
#  define TAZEL_ENGINE_ISA isa_portable
#endif

TAZEL_ENGINE_BEGIN
inline namespace TAZEL_ENGINE_ISA {

// The choice as a type: a defaulted template argument of the face's bulk
// members, so that their instantiations carry it in their names too.
struct isa {};

// What the bulk paths run on, for tests and the benchmark to say.
#if defined(TAZEL_ENGINE_AVX2)
inline constexpr const char *isa_name = "avx2";
#elif defined(TAZEL_ENGINE_SSSE3)
inline constexpr const char *isa_name = "ssse3";
#elif defined(TAZEL_ENGINE_SSE2)
inline constexpr const char *isa_name = "sse2";
#elif defined(TAZEL_ENGINE_NEON64)
inline constexpr const char *isa_name = "neon64";
#elif defined(TAZEL_ENGINE_NEON)
inline constexpr const char *isa_name = "neon";
#else
inline constexpr const char *isa_name = "portable";
#endif

#if defined(TAZEL_ENGINE_SSE2)
// A vector's bytes through a copy, never a cast of the pointer: the same
// unaligned load and store, and no pointer to a wider type.
template <class V>
inline V load_vector(const void *p) {
    V v;
    memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
inline void store_vector(void *p, V v) {
    memcpy(p, &v, sizeof v);
}
#endif

}  // inline namespace TAZEL_ENGINE_ISA
TAZEL_ENGINE_END

/// @endcond
#endif  // TAZEL_ENGINE_SIMD_HPP
