// Byte layouts shared by the codec, the reader and the writer.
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
constexpr bool is_valid_order(tazel_endian order) {
    return static_cast<uint32_t>(order) <= 1u;
}

inline uint8_t byte_swap(uint8_t v) { return v; }
inline uint16_t byte_swap(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t byte_swap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byte_swap(uint64_t v) { return __builtin_bswap64(v); }

// v as it is, or byte-swapped when `order` is not the host's.  Computed as
// a mask rather than a branch: either order is common, and a jump over the
// swap costs more than the swap.  The order is known to be 0 or 1.
template <typename U>
inline U select_order(U v, tazel_endian order) {
    const U swap = static_cast<U>(0) - static_cast<U>(static_cast<uint32_t>(order) ^ static_cast<uint32_t>(host_order));
    return static_cast<U>((v & static_cast<U>(~swap)) | (byte_swap(v) & swap));
}

// Unsigned integer of sizeof(U) bytes at p, laid out in `order`.
template <typename U>
inline U load_uint(const unsigned char *p, tazel_endian order) {
    U v;
    memcpy(&v, p, sizeof v);
    return select_order(v, order);
}

// Store the sizeof(U) bytes of v at p, laid out in `order`.
template <typename U>
inline void store_uint(unsigned char *p, tazel_endian order, U v) {
    v = select_order(v, order);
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

// Unsigned LEB128, shortest form: seven bits a byte, least significant
// group first, bit 7 set on every byte but the last.
constexpr size_t leb128_max_bytes = 10;

// The ten bytes of the longest form, held in two words so that no byte is
// stored and then reloaded: byte k of the varint is byte k of `low`
// (k < 8), counted from the least significant end, then the two of `high`.
struct Leb128Bytes {
    uint64_t low;
    uint16_t high;
    size_t size;  // 1 to 10
};

// Branch-free: the length comes from the highest set bit and every group
// is placed whatever the length, so mixed lengths cost no misprediction.
inline Leb128Bytes encode_leb128(uint64_t value) {
    const unsigned bits = 64u - static_cast<unsigned>(__builtin_clzll(value | 1));
    const size_t n = (bits + 6) / 7;
    // Spread the low 56 bits into 7-bit groups, one a byte, by halving steps.
    uint64_t low = value & 0x00FFFFFFFFFFFFFFu;
    low = (low & 0x000000000FFFFFFFu) | ((low & 0x00FFFFFFF0000000u) << 4);
    low = (low & 0x00003FFF00003FFFu) | ((low & 0x0FFFC0000FFFC000u) << 2);
    low = (low & 0x007F007F007F007Fu) | ((low & 0x3F803F803F803F80u) << 1);
    // Continuation bits on every byte but the last.
    const uint64_t all = 0x8080808080808080u;
    low |= n > 8 ? all : all & ((uint64_t(1) << (8 * (n - 1))) - 1);
    const unsigned high = static_cast<unsigned>((value >> 56) & 0x7F) | (n == 10 ? 0x80u : 0u) |
                          static_cast<unsigned>(value >> 63) << 8;
    return Leb128Bytes{low, static_cast<uint16_t>(high), n};
}

// Byte k (0 to 9) of an encoded varint.
inline unsigned char leb128_byte(const Leb128Bytes &e, size_t k) {
    return static_cast<unsigned char>(k < 8 ? e.low >> (8 * k) : unsigned(e.high) >> (8 * (k - 8)));
}

// Decodes a varint that ends within the 8 bytes of `word` (byte k of the
// stream at bits 8k to 8k+7).  Answers its length, or 0 when all 8 bytes
// continue.  The 7-bit groups are gathered by halving steps, not a loop.
inline size_t decode_leb128_word(uint64_t word, uint64_t *value) {
    const uint64_t stops = ~word & 0x8080808080808080u;
    if (stops == 0) return 0;
    const unsigned stop_bit = static_cast<unsigned>(__builtin_ctzll(stops));
    uint64_t x = word & (stops ^ (stops - 1)) & 0x7F7F7F7F7F7F7F7Fu;
    x = (x & 0x007F007F007F007Fu) | ((x & 0x7F007F007F007F00u) >> 1);
    x = (x & 0x00003FFF00003FFFu) | ((x & 0x3FFF00003FFF0000u) >> 2);
    x = (x & 0x000000000FFFFFFFu) | ((x & 0x0FFFFFFF00000000u) >> 4);
    *value = x;
    return stop_bit / 8 + 1;
}

}  // namespace layout
}  // namespace tazel

#endif  // TAZEL_BYTE_LAYOUT_H
