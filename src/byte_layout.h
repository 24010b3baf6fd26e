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

// Where the slow part of a hot call goes.  In a library that is called, it
// sits behind a tail call out of the exported function, whose common path
// then needs no stack frame (TAZEL_HANDLE_PATH: a function that takes the
// handle).  A library built for LTO (TAZEL_LTO_BUILD, from CMakeLists.txt)
// is inlined into its callers' loops, where a call that takes the handle
// keeps every field of it in memory: there only the part that touches no
// handle is called (TAZEL_PURE_PATH), and the handle stays in registers.
#if defined(TAZEL_LTO_BUILD)
#define TAZEL_HANDLE_PATH
#define TAZEL_PURE_PATH __attribute__((noinline))
#else
#define TAZEL_HANDLE_PATH __attribute__((noinline))
#define TAZEL_PURE_PATH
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

// What a (valid) order costs on this host: a byte swap, or nothing.  Handles
// keep this rather than the order, so the host's order is a plain copy.
constexpr bool needs_swap(tazel_endian order) { return order != host_order; }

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

// The first n (at most sizeof(U)) bytes at p as the leading bytes of a U,
// the missing ones zero: a field cut short by the end of the data.
template <typename U>
inline U load_uint_head(const unsigned char *p, size_t n, bool swap) {
    unsigned char bytes[sizeof(U)] = {};
    for (size_t i = 0; i < n; ++i) bytes[i] = p[i];
    return load_uint<U>(bytes, swap);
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
// bytes.
inline void copy_run(unsigned char *dst, const unsigned char *src, size_t n) {
    if (n - 8 <= 8) {  // 8 to 16, in one unsigned comparison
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
}  // namespace tazel

#endif  // TAZEL_BYTE_LAYOUT_H
