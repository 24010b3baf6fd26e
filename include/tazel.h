/*
 * tazel.h - read and write binary data held in memory.
 *
 * tazel has two halves that share one vocabulary of statuses, byte orders
 * and encodings:
 *
 *   - a reader (tazel_reader): a cursor over bytes that the caller owns;
 *   - a writer (tazel_writer): an appending encoder into a heap buffer that
 *     it owns and grows by doubling;
 *
 * plus six stateless load/store functions and tazel_strerror().
 *
 * The contract:
 *   - Every fallible function returns a tazel_status.  The numeric value of
 *     every status is fixed and will never change; no function returns any
 *     other value.
 *   - Byte layouts are defined by value (which byte of the stream carries
 *     which bits), never by the host's memory order: bytes written on one
 *     machine read back alike on any other.
 *   - Outputs (out, dst, out_len) are written on success only.
 *   - A null handle, or a null pointer that a function needs, answers
 *     TAZEL_INVALID_ARG and leaves the handle untouched.  Past those pointer
 *     tests every function that takes a handle and answers a status also
 *     stores it in the handle, success included ("records" it); accessors,
 *     open, close and tazel_bit_align record nothing.
 *   - The library does no I/O, keeps no global state and allocates only the
 *     handles and the writer's buffer.  One handle serves one thread at a
 *     time; distinct handles are independent.
 */
#ifndef TAZEL_H
#define TAZEL_H

#include <stddef.h>
#include <stdint.h>

/* Marks the exported functions; everything else in the library is hidden. */
#if defined(__GNUC__)
#  define TAZEL_API __attribute__((visibility("default")))
#else
#  define TAZEL_API
#endif

/*
 * In C++ the two enumerations get int as their fixed underlying type, so
 * that every 32-bit value a C caller can pass (2, 256, 0xFFFFFFFF, ...) is a
 * valid value of the type and is refused by the library rather than being
 * undefined.  The size and the calling convention are those of the C enum.
 */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define TAZEL_ENUM_BASE : int
#else
#  define TAZEL_ENUM_BASE
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================
 * Statuses and byte orders
 * ======================================================================== */

typedef enum tazel_status TAZEL_ENUM_BASE {
    TAZEL_OK          = 0, /* the operation did all it was asked to do */
    TAZEL_EOF         = 1, /* too few bytes or bits remain (at the cursor, or in a load's source) */
    TAZEL_RANGE       = 2, /* a position or offset lies outside the data, or a store's destination is short */
    TAZEL_INVALID_ARG = 3, /* a null pointer, a byte order other than 0/1, a bad bit count or varint limit, an invalid varint */
    TAZEL_TOO_LARGE   = 4, /* a length-prefixed string is longer than allowed */
    TAZEL_OOM         = 5  /* the writer's buffer cannot grow */
} tazel_status;

typedef enum tazel_endian TAZEL_ENUM_BASE {
    TAZEL_BIG_ENDIAN    = 0, /* most significant byte first */
    TAZEL_LITTLE_ENDIAN = 1  /* least significant byte first */
} tazel_endian;

/*
 * tazel_strerror() - the fixed lower-case name of a status: "ok", "eof",
 * "range", "invalid_arg", "too_large" or "oom"; "unknown" for any other
 * value (compared as an unsigned 32-bit number).  Never null; the text is
 * static and the same pointer comes back for the same code.
 */
TAZEL_API const char *tazel_strerror(tazel_status code);

/* ========================================================================
 * Stateless codec: one unsigned integer at the start of a caller's buffer.
 *
 * Tests run in this order: null pointers (TAZEL_INVALID_ARG), then the
 * length (a load answers TAZEL_EOF, a store TAZEL_RANGE when fewer than N
 * bytes are available), then the byte order (TAZEL_INVALID_ARG unless 0 or
 * 1).  Only the first N bytes are touched, at any address alignment.  On
 * failure nothing is written: *out keeps its content, dst is untouched.
 * No handle, nothing recorded.
 * ======================================================================== */

/* tazel_load_u16() - decode 2 bytes at src into *out. TAZEL_OK, TAZEL_EOF, TAZEL_INVALID_ARG. */
TAZEL_API tazel_status tazel_load_u16(const void *src, size_t src_len, tazel_endian endian, uint16_t *out);
/* tazel_load_u32() - decode 4 bytes at src into *out. TAZEL_OK, TAZEL_EOF, TAZEL_INVALID_ARG. */
TAZEL_API tazel_status tazel_load_u32(const void *src, size_t src_len, tazel_endian endian, uint32_t *out);
/* tazel_load_u64() - decode 8 bytes at src into *out. TAZEL_OK, TAZEL_EOF, TAZEL_INVALID_ARG. */
TAZEL_API tazel_status tazel_load_u64(const void *src, size_t src_len, tazel_endian endian, uint64_t *out);
/* tazel_store_u16() - encode value into 2 bytes at dst. TAZEL_OK, TAZEL_RANGE, TAZEL_INVALID_ARG. */
TAZEL_API tazel_status tazel_store_u16(void *dst, size_t dst_len, tazel_endian endian, uint16_t value);
/* tazel_store_u32() - encode value into 4 bytes at dst. TAZEL_OK, TAZEL_RANGE, TAZEL_INVALID_ARG. */
TAZEL_API tazel_status tazel_store_u32(void *dst, size_t dst_len, tazel_endian endian, uint32_t value);
/* tazel_store_u64() - encode value into 8 bytes at dst. TAZEL_OK, TAZEL_RANGE, TAZEL_INVALID_ARG. */
TAZEL_API tazel_status tazel_store_u64(void *dst, size_t dst_len, tazel_endian endian, uint64_t value);

/*@READER@*/

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TAZEL_H */
