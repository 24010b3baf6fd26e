// SPDX-License-Identifier: MIT
/// @file tazel/engine/layout.hpp
/// @brief Byte layouts shared by the codec, the reader and the writer:
/// fixed-width integers, short runs and LEB128 varints.
///
/// The engine: the inline code that the library exports as the C
/// functions and that tazel.hpp runs in place.  Not an interface of its own:
/// its names may change in any release.
//
// Every multi-byte value goes through load_uint/store_uint: a fixed-size
// copy into a host integer (never a wider type read through a cast) plus a
// swap when the requested order differs from the host's.  The swap is chosen
// from the order the compiler reports for the target, so the bytes mean the
// same on every host.
#ifndef TAZEL_ENGINE_LAYOUT_HPP
#define TAZEL_ENGINE_LAYOUT_HPP
/// @cond TAZEL_DETAIL

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "../../tazel.h"

#if !defined(__BYTE_ORDER__) || !defined(__ORDER_LITTLE_ENDIAN__) || !defined(__ORDER_BIG_ENDIAN__)
#error "the compiler must report the target's byte order"
#endif

// The engine's names carry the version of the tree they come from: a
// program that runs the engine inline (tazel.hpp) and links a static tazel
// of another version holds two engines, each with its own code, rather
// than one name with two definitions.  A build may name its own.
#if !defined(TAZEL_ENGINE_VERSION)
#  define TAZEL_ENGINE_VERSION_NAME(major, minor, patch) v##major##_##minor##_##patch
#  define TAZEL_ENGINE_VERSION_OF(major, minor, patch) TAZEL_ENGINE_VERSION_NAME(major, minor, patch)
#  define TAZEL_ENGINE_VERSION TAZEL_ENGINE_VERSION_OF(TAZEL_VERSION_MAJOR, TAZEL_VERSION_MINOR, TAZEL_VERSION_PATCH)
#endif

// Unsigned arithmetic wraps by definition, and the functions marked with
// this wrap on purpose, as the cheapest test of a range.  clang can report
// every unsigned wrap as a finding (-fsanitize=unsigned-integer-overflow,
// which fuzzing builds turn on); this tells it these are meant.  Only the
// check is affected: the code is the same with or without it.
#if defined(__clang__)
#  define TAZEL_WRAPS_ON_PURPOSE __attribute__((no_sanitize("unsigned-integer-overflow")))
#else
#  define TAZEL_WRAPS_ON_PURPOSE
#endif

// The library compiles its own copy with internal linkage (src/tazel.cpp
// defines TAZEL_ENGINE_LOCAL): its rare paths are then functions of that
// one object, whose registers the compiler knows it may keep live across a
// call, so an exported fast path keeps its handle in a register and needs
// no stack frame.  The face's copy is the named one, shared by whatever
// program includes tazel.hpp.
#if defined(TAZEL_ENGINE_LOCAL)
#  define TAZEL_ENGINE_BEGIN namespace tazel { namespace engine { inline namespace TAZEL_ENGINE_VERSION { namespace {
#  define TAZEL_ENGINE_END } } } }
#else
#  define TAZEL_ENGINE_BEGIN namespace tazel { namespace engine { inline namespace TAZEL_ENGINE_VERSION {
#  define TAZEL_ENGINE_END } } }
#endif

TAZEL_ENGINE_BEGIN  // NOLINT(cert-dcl59-cpp): unnamed only in the library's own copy
namespace layout {

inline constexpr tazel_endian host_order =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? TAZEL_LITTLE_ENDIAN : TAZEL_BIG_ENDIAN;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__,
              "mixed-endian targets are not supported");

// The whole 32 bits are tested: 256 or 0xFFFFFFFF is not "0 or 1 in the low bits".
constexpr bool is_valid_order(tazel_endian endian) {
    return static_cast<uint32_t>(endian) <= 1u;
}

// What a (valid) order costs on this host: a byte swap, or nothing.  Handles
// keep this rather than the order, so the host's order is a plain copy.
constexpr bool needs_swap(tazel_endian endian) { return endian != host_order; }

inline uint8_t byte_swap(uint8_t v) { return v; }
inline uint16_t byte_swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byte_swap(uint64_t v) { return __builtin_bswap64(v); }

// Written as a select rather than a branch, so that both orders take the
// same path and a mix of them has nothing to mispredict.
template <typename U>
inline U swap_if(U v, bool swap) {
    const U swapped = byte_swap(v);
    return swap ? swapped : v;
}

template <typename U>
inline U load_uint(const unsigned char *p, bool swap) {
    U v;
    memcpy(&v, p, sizeof v);
    return swap_if(v, swap);
}

template <typename U>
inline void store_uint(unsigned char *p, bool swap, U v) {
    v = swap_if(v, swap);
    memcpy(p, &v, sizeof v);
}

// Signed values and floats travel as the bit pattern of the unsigned
// integer of their width; no arithmetic conversion ever touches them.
template <typename To, typename From>
inline To bit_cast(From from) {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs equal sizes");
    To to;
    memcpy(&to, &from, sizeof to);
    return to;
}

// A 24-bit field: three bytes, the most significant first in big-endian
// order, last in little-endian order, one at a time (no 3-byte integer
// type to copy into).
inline uint32_t load_u24(const unsigned char *p, tazel_endian order) {
    return order == TAZEL_BIG_ENDIAN ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]
                                     : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline void store_u24(unsigned char *p, tazel_endian order, uint32_t v) {
    const unsigned char hi = static_cast<unsigned char>(v >> 16), mid = static_cast<unsigned char>(v >> 8),
                        lo = static_cast<unsigned char>(v);
    p[0] = order == TAZEL_BIG_ENDIAN ? hi : lo;
    p[1] = mid;
    p[2] = order == TAZEL_BIG_ENDIAN ? lo : hi;
}
// Sign extension from bit 23, without shifting a negative value.
constexpr int32_t sign_extend_u24(uint32_t u) {
    return (u & 0x800000u) ? static_cast<int32_t>(u) - 0x1000000 : static_cast<int32_t>(u);
}

// A string is its length as a 32-bit integer in the handle's order, then
// that many bytes.
inline constexpr size_t string_prefix = sizeof(uint32_t);

// Runs of n bytes that do not overlap.  Short runs are the common case of
// field-by-field parsing: up to short_run bytes are copied as two
// fixed-size copies that overlap in the middle, rather than by a call to
// memcpy that would cost more than the bytes.
inline constexpr size_t short_run = 16;

// A run of at most short_run bytes.
inline void copy_short(unsigned char *dst, const unsigned char *src, size_t n) {
    if (n >= 8) {
        memcpy(dst, src, 8);
        memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        memcpy(dst, src, 4);
        memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n != 0) {  // 1 to 3: the first, the middle and the last byte
        const unsigned char first = src[0], middle = src[n / 2], last = src[n - 1];
        dst[0] = first;
        dst[n / 2] = middle;
        dst[n - 1] = last;
    }
}

inline void copy_run(unsigned char *dst, const unsigned char *src, size_t n) {
    // 16 bytes are one 16-byte copy: a caller that reads them back whole
    // would wait on two 8-byte halves.
    if (n == short_run)
        memcpy(dst, src, short_run);
    else if (n < short_run)
        copy_short(dst, src, n);
    else
        memcpy(dst, src, n);
}

}  // namespace layout

// ------------------------------------------------------------------ handles
// Both states keep `swap` and `last_error` under the same names, so the
// recording rule and the byte-order change are written once for both.

template <typename State>
inline tazel_status record(State *h, tazel_status status) {
    h->last_error = status;
    return status;
}

template <typename State>
inline tazel_status set_order(State *h, tazel_endian endian) {
    if (!layout::is_valid_order(endian)) return record(h, TAZEL_INVALID_ARG);
    h->swap = layout::needs_swap(endian);
    return record(h, TAZEL_OK);
}

// The order a state's swap flag stands for.
constexpr tazel_endian order_of(bool swap) {
    return swap == layout::needs_swap(TAZEL_BIG_ENDIAN) ? TAZEL_BIG_ENDIAN : TAZEL_LITTLE_ENDIAN;
}

// ------------------------------------------------------------------ varints
// Unsigned LEB128, both directions: seven bits a byte, least significant
// group first, bit 7 set on every byte but the last; shortest form on
// output, at most ten bytes either way.

namespace leb128 {

inline constexpr size_t max_bytes = 10;

// A value below 0x80 is its own single byte, and a byte below 0x80 ends a varint.
constexpr bool is_last_byte(uint64_t b) { return b < 0x80; }

// Bit 7 of each byte of a word: set on a byte that continues the varint.
inline constexpr uint64_t continuation_bits = 0x8080808080808080u;
// Bits 0 to 6 of each byte of a word: the byte's 7-bit group of the value.
inline constexpr uint64_t group_bits = 0x7F7F7F7F7F7F7F7Fu;

// Byte k of the stream at bits 8k to 8k+7 of a word, as a little-endian load gives them.
inline uint64_t load_word(const unsigned char *p) {
    return layout::load_uint<uint64_t>(p, layout::needs_swap(TAZEL_LITTLE_ENDIAN));
}

// Zigzag, for U of 32 or 64 bits: a signed value's pattern in, 0, -1, 1,
// -2 ... out as 0, 1, 2, 3 ..., so that small magnitudes make short varints.
template <typename U>
TAZEL_WRAPS_ON_PURPOSE constexpr U zigzag_encode(U v) {
    return static_cast<U>(static_cast<U>(v << 1) ^ (U(0) - (v >> (8 * sizeof(U) - 1))));
}
template <typename U>
TAZEL_WRAPS_ON_PURPOSE constexpr U zigzag_decode(U v) {
    return static_cast<U>((v >> 1) ^ (U(0) - (v & 1u)));
}

// ---------------------------------------------------------------- encode

// The ten bytes of the longest form, held in two words so that no byte is
// stored and then reloaded: byte k of the varint is byte k of `low`
// (k < 8), counted from the least significant end, then the two of `high`.
struct Encoded {
    uint64_t low;
    uint16_t high;
    size_t size;  // 1 to 10
};

// Bytes of the shortest form of value, 1 to 10: ceil(bits / 7) for 1 to 64
// bits as a multiply and a shift.  A division by 7 in a cold caller compiled
// for size would call the run-time library's (__udivsi3 on 32-bit ARM, which
// drags in raise(): the dependency check refuses it).
constexpr size_t encoded_size(uint64_t value) {
    const unsigned bits = 64u - static_cast<unsigned>(__builtin_clzll(value | 1));
    return (bits * 9 + 64) / 64;
}

// The multiply and shift equal ceil(bits / 7) at both ends of every bit count.
constexpr bool encoded_size_is_exact() {
    for (unsigned bits = 0; bits <= 64; ++bits) {
        const size_t want = bits == 0 ? 1 : (bits + 6) / 7;
        const uint64_t lowest = bits == 0 ? 0 : uint64_t(1) << (bits - 1);
        const uint64_t highest = bits == 0 ? 0 : ~uint64_t(0) >> (64 - bits);
        if (encoded_size(lowest) != want || encoded_size(highest) != want) return false;
    }
    return true;
}
static_assert(encoded_size_is_exact(), "encoded_size must be ceil(bits / 7) for 0 to 64 bits");

// Branch-free: the length comes from the highest set bit and every group is
// placed whatever the length, so mixed lengths cost no misprediction.
inline Encoded encode(uint64_t value) {
    const size_t n = encoded_size(value);
    // Spread the low 56 bits into 7-bit groups, one a byte, by halving steps.
    uint64_t low = value & 0x00FFFFFFFFFFFFFFu;
    low = (low & 0x000000000FFFFFFFu) | ((low & 0x00FFFFFFF0000000u) << 4);
    low = (low & 0x00003FFF00003FFFu) | ((low & 0x0FFFC0000FFFC000u) << 2);
    low = (low & 0x007F007F007F007Fu) | ((low & 0x3F803F803F803F80u) << 1);
    low |= n > 8 ? continuation_bits : continuation_bits & ((uint64_t(1) << (8 * (n - 1))) - 1);
    const unsigned high = static_cast<unsigned>((value >> 56) & 0x7F) | (n == 10 ? 0x80u : 0u) |
                          static_cast<unsigned>(value >> 63) << 8;
    return Encoded{low, static_cast<uint16_t>(high), n};
}

// Stores e.size bytes at dst, where room (at least e.size) bytes are writable.
inline void store(unsigned char *dst, const Encoded &e, size_t room) {
    const bool little_swaps = layout::needs_swap(TAZEL_LITTLE_ENDIAN);
    if (room >= max_bytes) {
        // Fixed-size stores, the bytes past the varint landing in the
        // undefined tail, where nothing reads them.
        layout::store_uint<uint64_t>(dst, little_swaps, e.low);
        if (e.size > 8) layout::store_uint<uint16_t>(dst + 8, little_swaps, e.high);
        return;
    }
    for (size_t k = 0; k < e.size; ++k)
        dst[k] = static_cast<unsigned char>(k < 8 ? e.low >> (8 * k) : unsigned(e.high) >> (8 * (k - 8)));
}

// ---------------------------------------------------------------- decode

// What a decode delivers: the value and the bytes it took, or size 0 when
// the varint still continues at the last byte it was allowed to look at
// (which status that is, is the reader's call).  Two words, returned in
// registers.
struct Decoded {
    uint64_t value;
    size_t size;  // 1 to n; 0 on failure
};

// The 7-bit groups of the bytes of x (continuation bits clear), packed by
// halving steps rather than a loop.
inline uint64_t gather_groups(uint64_t x) {
    x = (x & 0x007F007F007F007Fu) | ((x & 0x7F007F007F007F00u) >> 1);
    x = (x & 0x00003FFF00003FFFu) | ((x & 0x3FFF00003FFF0000u) >> 2);
    x = (x & 0x000000000FFFFFFFu) | ((x & 0x0FFFFFFF00000000u) >> 4);
    return x;
}

// The one-byte form, the common case by far: true, with its value, unless p[0] continues.
inline bool decode_one(const unsigned char *p, uint64_t *value) {
    if (!is_last_byte(p[0])) return false;
    *value = p[0];
    return true;
}

// The rest of decode: a varint whose first byte continues.  It reads
// within the n bytes it was allowed and no further: with all ten allowed,
// the first eight as one word whatever the varint's length, then bytes 8
// and 9 only if the varint reaches them; with fewer, byte by byte up to the
// byte that ends it.
inline Decoded decode_long(const unsigned char *p, size_t n) {
    if (n == max_bytes) {
        const uint64_t word = load_word(p);
        // Bit 7 of each byte that ends a varint; the lowest one ends this one.
        const uint64_t stops = ~word & continuation_bits;
        if (stops != 0) {
            const size_t size = static_cast<size_t>(__builtin_ctzll(stops)) / 8 + 1;
            // stops ^ (stops - 1): every bit up to that lowest stop bit, that is
            // the varint's own bytes; the bytes after it drop out.
            return Decoded{gather_groups(word & (stops ^ (stops - 1)) & group_bits), size};
        }
        const uint64_t low = gather_groups(word & group_bits) | uint64_t(p[8] & 0x7F) << 56;
        if (is_last_byte(p[8])) return Decoded{low, 9};
        if (!is_last_byte(p[9])) return Decoded{0, 0};
        return Decoded{low | uint64_t(p[9] & 1) << 63, max_bytes};
    }
    // Fewer than ten: a byte at a time, and one still continuing at the nth is cut short.
    uint64_t v = p[0] & 0x7F;
    for (size_t k = 1; k < n; ++k) {
        v |= uint64_t(p[k] & 0x7F) << (7 * k);
        if (is_last_byte(p[k])) return Decoded{v, k + 1};
    }
    return Decoded{0, 0};
}

// The varint at p, looking at no more than n (1 to 10) bytes.  The tenth
// byte carries bit 63 alone; its other bits are ignored.
inline Decoded decode(const unsigned char *p, size_t n) {
    uint64_t one;
    if (decode_one(p, &one)) return Decoded{one, 1};
    return decode_long(p, n);
}

}  // namespace leb128
TAZEL_ENGINE_END

/// @endcond
#endif  // TAZEL_ENGINE_LAYOUT_HPP
