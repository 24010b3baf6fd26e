// Unsigned LEB128, both directions: seven bits a byte, least significant
// group first, bit 7 set on every byte but the last; shortest form on
// output, at most ten bytes either way.
#ifndef TAZEL_LEB128_H
#define TAZEL_LEB128_H

#include <stddef.h>
#include <stdint.h>

#include "byte_layout.h"
#include "tazel.h"

namespace tazel {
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

// Branch-free: the length comes from the highest set bit and every group is
// placed whatever the length, so mixed lengths cost no misprediction.
inline Encoded encode(uint64_t value) {
    const unsigned bits = 64u - static_cast<unsigned>(__builtin_clzll(value | 1));
    const size_t n = (bits + 6) / 7;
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

// Stores e.size bytes at dst, where room bytes are writable.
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

struct Decoded {
    uint64_t value;
    size_t size;          // bytes taken; 0 on failure
    tazel_status status;  // TAZEL_OK, or why nothing was taken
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

// The rest of decode: a varint whose first byte continues.  It touches
// nothing but the bytes it decodes.
TAZEL_PURE_PATH inline Decoded decode_long(const unsigned char *p, size_t n) {
    if (n == max_bytes) {
        // All ten bytes may be read: one word holds the first eight.
        const uint64_t word = load_word(p);
        const uint64_t stops = ~word & continuation_bits;
        if (stops != 0) {
            const size_t size = static_cast<size_t>(__builtin_ctzll(stops)) / 8 + 1;
            return Decoded{gather_groups(word & (stops ^ (stops - 1)) & group_bits), size, TAZEL_OK};
        }
        const uint64_t low = gather_groups(word & group_bits) | uint64_t(p[8] & 0x7F) << 56;
        if (is_last_byte(p[8])) return Decoded{low, 9, TAZEL_OK};
        if (!is_last_byte(p[9])) return Decoded{0, 0, TAZEL_INVALID_ARG};
        return Decoded{low | uint64_t(p[9] & 1) << 63, max_bytes, TAZEL_OK};
    }
    // Fewer than ten: a byte at a time, and one still continuing at the nth is cut short.
    uint64_t v = p[0] & 0x7F;
    for (size_t k = 1; k < n; ++k) {
        v |= uint64_t(p[k] & 0x7F) << (7 * k);
        if (is_last_byte(p[k])) return Decoded{v, k + 1, TAZEL_OK};
    }
    return Decoded{0, 0, TAZEL_EOF};
}

// The varint at p, looking at no more than n (1 to 10) bytes: TAZEL_EOF
// when it still continues there, TAZEL_INVALID_ARG when a tenth byte
// continues.  The tenth byte carries bit 63 alone; its other bits are ignored.
inline Decoded decode(const unsigned char *p, size_t n) {
    uint64_t one;
    if (decode_one(p, &one)) return Decoded{one, 1, TAZEL_OK};
    return decode_long(p, n);
}

}  // namespace leb128
}  // namespace tazel

#endif  // TAZEL_LEB128_H
