// SPDX-License-Identifier: MIT
// Byte layouts shared by the codec, the reader and the writer: fixed-width
// integers, short runs and LEB128 varints.
//
// Every multi-byte value goes through load_uint/store_uint: a byte copy into
// a host integer plus a swap when the requested order differs from the
// host's.  The swap is chosen from the order the compiler reports for the
// target, so the bytes mean the same on every host, and a fixed-size memcpy
// compiles to a single unaligned load or store.
#ifndef TAZEL_BYTE_LAYOUT_H
#define TAZEL_BYTE_LAYOUT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "tazel.h"

#if !defined(__BYTE_ORDER__) || !defined(__ORDER_LITTLE_ENDIAN__) || !defined(__ORDER_BIG_ENDIAN__)
#error "the compiler must report the target's byte order"
#endif

namespace tazel {
namespace layout {

constexpr tazel_endian host_order =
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

// A select, not a branch: it compiles to a swap and a conditional move
// (csel/cmov), the same cost for either order.
template <typename U>
inline U swap_if(U v, bool swap) {
    const U swapped = byte_swap(v);
    return swap ? swapped : v;
}

// Unsigned integer of sizeof(U) bytes at p, swapped when `swap`.
template <typename U>
inline U load_uint(const unsigned char *p, bool swap) {
    U v;
    memcpy(&v, p, sizeof v);
    return swap_if(v, swap);
}

// Store the sizeof(U) bytes of v at p, swapped when `swap`.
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

// Runs of n bytes that do not overlap.  Short runs are the common case of
// field-by-field parsing: two fixed-size overlapping copies compile to a
// pair of loads and stores where a call to memcpy would cost more than the
// bytes.  Runs of up to short_run bytes are copied without a call.
constexpr size_t short_run = 16;
inline void copy_run(unsigned char *dst, const unsigned char *src, size_t n) {
    if (n - 8 <= short_run - 8) {  // 8 to 16, in one unsigned comparison
        // 16 bytes are one 16-byte copy: a caller that reads them back whole
        // would stall on two 8-byte halves.  An inlined run of constant
        // length 16 keeps only this.
        if (n == short_run) {
            memcpy(dst, src, short_run);
            return;
        }
        memcpy(dst, src, 8);
        memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n - 4 < 4) {
        memcpy(dst, src, 4);
        memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    } else {
        memcpy(dst, src, n);
    }
}

}  // namespace layout

// ------------------------------------------------------------------ varints
// Unsigned LEB128, both directions: seven bits a byte, least significant
// group first, bit 7 set on every byte but the last; shortest form on
// output, at most ten bytes either way.

namespace leb128 {

constexpr size_t max_bytes = 10;

// A value below 0x80 is its own single byte, and a byte below 0x80 ends a varint.
constexpr bool is_last_byte(uint64_t b) { return b < 0x80; }

constexpr uint64_t continuation_bits = 0x8080808080808080u;
constexpr uint64_t group_bits = 0x7F7F7F7F7F7F7F7Fu;

// Byte k of the stream at bits 8k to 8k+7 of a word, as a little-endian load gives them.
inline uint64_t load_word(const unsigned char *p) {
    return layout::load_uint<uint64_t>(p, layout::needs_swap(TAZEL_LITTLE_ENDIAN));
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
// bits as a multiply and a shift.  A cold caller compiled for size would
// otherwise call the run-time library's division (__udivsi3 on 32-bit ARM,
// which drags in raise()).
inline size_t encoded_size(uint64_t value) {
    const unsigned bits = 64u - static_cast<unsigned>(__builtin_clzll(value | 1));
    return (bits * 9 + 64) / 64;
}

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
// (failure_status tells why).  Two words, returned in registers.
struct Decoded {
    uint64_t value;
    size_t size;  // 1 to n; 0 on failure
};

// Why a decode that looked at n bytes took none: a tenth byte that
// continues breaks the layout, anything shorter was cut off by the data or
// the caller's limit.
constexpr tazel_status failure_status(size_t n) { return n == max_bytes ? TAZEL_INVALID_ARG : TAZEL_EOF; }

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

// The rest of decode: a varint whose first byte continues.  It touches
// nothing but the bytes it decodes.
inline Decoded decode_long(const unsigned char *p, size_t n) {
    if (n == max_bytes) {
        // All ten bytes may be read: one word holds the first eight.
        const uint64_t word = load_word(p);
        const uint64_t stops = ~word & continuation_bits;
        if (stops != 0) {
            const size_t size = static_cast<size_t>(__builtin_ctzll(stops)) / 8 + 1;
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

// The varint at p, looking at no more than n (1 to 10) bytes; a failure
// means failure_status(n).  The tenth byte carries bit 63 alone; its other
// bits are ignored.
inline Decoded decode(const unsigned char *p, size_t n) {
    uint64_t one;
    if (decode_one(p, &one)) return Decoded{one, 1};
    return decode_long(p, n);
}

}  // namespace leb128
}  // namespace tazel

#endif  // TAZEL_BYTE_LAYOUT_H
