// SPDX-License-Identifier: MIT
/// @file tazel/engine/arrays.hpp
/// @brief Fixed-width fields in bulk: a record of several fields behind one
/// bounds test, and arrays of integers and floats in either byte order.
///
/// Engine code (see tazel/engine/layout.hpp), run by tazel.hpp only:
/// the library exports nothing of it.  Not an interface of its own.
//
// An array is the layout of its values one after another, each as
// load_uint/store_uint lays it out: a copy in the host's order, a byte swap
// of every value in the other.  The swap runs 16 or 32 bytes at a time
// where the including code is compiled for vector instructions (simd.hpp)
// and a value at a time otherwise; either way the bytes are the same.
#ifndef TAZEL_ENGINE_ARRAYS_HPP
#define TAZEL_ENGINE_ARRAYS_HPP
#include "reader.hpp"
#include "simd.hpp"
#include "writer.hpp"

/// @cond TAZEL_DETAIL

TAZEL_ENGINE_BEGIN

// ------------------------------------------------------------------ records

// A record of n bytes at the cursor, n being the sum of its fields'
// widths (a constant of the caller's, 1 or more), behind the one bounds
// test a single read of n bytes makes: true, the cursor past it, so that
// its bytes are the n before the cursor; or false, TAZEL_EOF recorded and
// the cursor aligned but not moved, as take_uint_in leaves it.  The fields
// are the caller's to decode, after the cursor is stored.  No pointer is
// answered, so no test of one is left in the caller's loop.
inline bool take_record(Reader *r, size_t n) {
    if (__builtin_expect(fast_left(r) < n, 0) && !align_and_fit(r, n)) {
        record(r, TAZEL_EOF);
        return false;
    }
    r->cur += n;
    record(r, TAZEL_OK);
    return true;
}

// ------------------------------------------------------------------ arrays

inline namespace TAZEL_ENGINE_ISA {
namespace bulk {

template <size_t W> struct uint_of;
template <> struct uint_of<2> { using type = uint16_t; };
template <> struct uint_of<4> { using type = uint32_t; };
template <> struct uint_of<8> { using type = uint64_t; };

// n values of W bytes, each byte-swapped, a value at a time: the portable
// form, and the tail of the vector ones.  dst and src do not overlap.
template <size_t W>
inline void swap_each(unsigned char *dst, const unsigned char *src, size_t n) {
    using U = typename uint_of<W>::type;
    for (size_t k = 0; k < n; ++k)
        layout::store_uint<U>(dst + k * W, false, layout::byte_swap(layout::load_uint<U>(src + k * W, false)));
}

#if defined(TAZEL_ENGINE_SSE2)
inline __m128i load16(const unsigned char *p) { return load_vector<__m128i>(p); }
inline void store16(unsigned char *p, __m128i v) { store_vector(p, v); }

template <size_t W>
inline __m128i swap16(__m128i v) {
#  if defined(TAZEL_ENGINE_SSSE3)
    // Byte k of each value goes to W - 1 - k.
    const __m128i order = W == 2   ? _mm_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14)
                          : W == 4 ? _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12)
                                   : _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    return _mm_shuffle_epi8(v, order);
#  else
    // Without a byte shuffle: the 32-bit halves of a 64-bit value trade
    // places, then the 16-bit halves of each 32-bit one, then the bytes.
    if (W == 8) v = _mm_shuffle_epi32(v, 0xB1);
    if (W >= 4) v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
#  endif
}
#endif

#if defined(TAZEL_ENGINE_AVX2)
inline __m256i load32(const unsigned char *p) { return load_vector<__m256i>(p); }
inline void store32(unsigned char *p, __m256i v) { store_vector(p, v); }

template <size_t W>
inline __m256i swap32(__m256i v) {
    // The shuffle works within each 16-byte half, where every value lies whole.
    const __m256i order =
        W == 2   ? _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7, 6, 9,
                                    8, 11, 10, 13, 12, 15, 14)
        : W == 4 ? _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4, 11,
                                    10, 9, 8, 15, 14, 13, 12)
                 : _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                    14, 13, 12, 11, 10, 9, 8);
    return _mm256_shuffle_epi8(v, order);
}
#endif

#if defined(TAZEL_ENGINE_NEON)
template <size_t W>
inline uint8x16_t swap16(uint8x16_t v) {
    return W == 2 ? vrev16q_u8(v) : W == 4 ? vrev32q_u8(v) : vrev64q_u8(v);
}
#endif

// n values of W bytes from src to dst, each byte-swapped; dst and src do
// not overlap.  The vector steps take whole values (16 is a multiple of W),
// so what is left for swap_each is too.
template <size_t W>
inline void swap_run(unsigned char *dst, const unsigned char *src, size_t n) {
    const size_t bytes = n * W;
    size_t k = 0;
    // Where the caller's values live is hidden from the compiler: gcc warns
    // of the 16-byte steps over an array it knows to be shorter, which a
    // count known only at run time never takes.  The pointers are unchanged.
    __asm__("" : "+r"(dst), "+r"(src));
#if defined(TAZEL_ENGINE_AVX2)
    for (; bytes - k >= 128; k += 128) {
        const __m256i a = load32(src + k), b = load32(src + k + 32), c = load32(src + k + 64),
                      d = load32(src + k + 96);
        store32(dst + k, swap32<W>(a));
        store32(dst + k + 32, swap32<W>(b));
        store32(dst + k + 64, swap32<W>(c));
        store32(dst + k + 96, swap32<W>(d));
    }
    for (; bytes - k >= 32; k += 32) store32(dst + k, swap32<W>(load32(src + k)));
#elif defined(TAZEL_ENGINE_SSE2)
    for (; bytes - k >= 64; k += 64) {
        const __m128i a = load16(src + k), b = load16(src + k + 16), c = load16(src + k + 32),
                      d = load16(src + k + 48);
        store16(dst + k, swap16<W>(a));
        store16(dst + k + 16, swap16<W>(b));
        store16(dst + k + 32, swap16<W>(c));
        store16(dst + k + 48, swap16<W>(d));
    }
#elif defined(TAZEL_ENGINE_NEON)
    for (; bytes - k >= 64; k += 64) {
        const uint8x16_t a = vld1q_u8(src + k), b = vld1q_u8(src + k + 16), c = vld1q_u8(src + k + 32),
                         d = vld1q_u8(src + k + 48);
        vst1q_u8(dst + k, swap16<W>(a));
        vst1q_u8(dst + k + 16, swap16<W>(b));
        vst1q_u8(dst + k + 32, swap16<W>(c));
        vst1q_u8(dst + k + 48, swap16<W>(d));
    }
#endif
#if defined(TAZEL_ENGINE_SSE2)
    for (; bytes - k >= 16; k += 16) store16(dst + k, swap16<W>(load16(src + k)));
#elif defined(TAZEL_ENGINE_NEON)
    for (; bytes - k >= 16; k += 16) vst1q_u8(dst + k, swap16<W>(vld1q_u8(src + k)));
#endif
    swap_each<W>(dst + k, src + k, (bytes - k) / W);
}

// n values of W bytes in the order swap stands for, from src to dst (which
// do not overlap): a copy, or a swap of every value.
template <size_t W>
inline void copy_values(unsigned char *dst, const unsigned char *src, size_t n, bool swap) {
    const size_t bytes = n * W;  // the caller's test of n made sure it does not wrap
    if (bytes == 0) return;      // dst or src may be null then
    if constexpr (W > 1) {
        if (swap) return swap_run<W>(dst, src, n);
    }
    memcpy(dst, src, bytes);
}

}  // namespace bulk

// n values of W bytes at the cursor into dst, in the order swap stands for:
// all of them, the cursor past them, or, on TAZEL_EOF, none, the cursor
// aligned and not moved (as read_run).  A count whose bytes exceed SIZE_MAX
// is more than any data holds: TAZEL_EOF, with the same alignment.
template <size_t W>
TAZEL_WRAPS_ON_PURPOSE inline tazel_status read_values(Reader *r, bool swap, unsigned char *dst, size_t n) {
    if (n > SIZE_MAX / W) {
        align_to_byte(r);
        return record(r, TAZEL_EOF);
    }
    const size_t bytes = n * W;
    // bytes - 1 wraps for an empty array, which must still align: the slow path, as read_run.
    if (__builtin_expect(bytes - 1 >= fast_left(r), 0) && !align_and_fit(r, bytes)) return record(r, TAZEL_EOF);
    const unsigned char *src = r->cur;
    r->cur = src + bytes;
    record(r, TAZEL_OK);
    bulk::copy_values<W>(dst, src, n, swap);
    return TAZEL_OK;
}

// n values of W bytes from src, in the order swap stands for, appended all
// at once: TAZEL_OOM, nothing appended, when the buffer cannot grow or
// their bytes exceed SIZE_MAX.  A source in the writer's own buffer, which
// a growth may move, is found again by its offset; its values must lie
// within what is written (TAZEL_INVALID_ARG), so they end where the new
// ones begin.
template <size_t W>
inline tazel_status append_values(Writer *w, bool swap, const unsigned char *src, size_t n) {
    if (n > SIZE_MAX / W) return record(w, TAZEL_OOM);
    const size_t bytes = n * W, len = length(w);
    const Source from = locate_source(w, src);
    if (from.bytes == nullptr && (from.offset > len || bytes > len - from.offset)) return TAZEL_INVALID_ARG;
    if (!grow_for(w, bytes)) return record(w, TAZEL_OOM);
    uint8_t *at = w->cur;
    w->cur = at + bytes;
    record(w, TAZEL_OK);
    bulk::copy_values<W>(at, from.bytes != nullptr ? from.bytes : w->data + from.offset, n, swap);
    return TAZEL_OK;
}

}  // inline namespace TAZEL_ENGINE_ISA
TAZEL_ENGINE_END

/// @endcond
#endif  // TAZEL_ENGINE_ARRAYS_HPP
