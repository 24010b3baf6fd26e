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

// Unsigned integer of sizeof(U) bytes at p, laid out in `order`.
template <typename U>
inline U load_uint(const unsigned char *p, tazel_endian order) {
    U v;
    memcpy(&v, p, sizeof v);
    return order == host_order ? v : byte_swap(v);
}

// Store the sizeof(U) bytes of v at p, laid out in `order`.
template <typename U>
inline void store_uint(unsigned char *p, tazel_endian order, U v) {
    if (order != host_order) v = byte_swap(v);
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

inline size_t encode_leb128(uint64_t value, unsigned char out[leb128_max_bytes]) {
    size_t n = 0;
    while (value >= 0x80) {
        out[n++] = static_cast<unsigned char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out[n++] = static_cast<unsigned char>(value);
    return n;
}

}  // namespace layout
}  // namespace tazel

#endif  // TAZEL_BYTE_LAYOUT_H
