/* SPDX-License-Identifier: MIT */
/**
 * @file tazel.h
 * @brief tazel.h - read and write binary data held in memory.
 *
 * The whole interface of the library; the contract that binds every
 * function is on the @ref index "main page".
 */
/**
 * @mainpage tazel.h - read and write binary data held in memory
 *
 * tazel has two halves that share one vocabulary of statuses, byte orders
 * and encodings:
 *
 * - a reader (tazel_reader): a cursor over bytes that the caller owns;
 * - a writer (tazel_writer): an appending encoder into a heap buffer that
 *   it owns and grows by doubling;
 *
 * plus six stateless load/store functions and tazel_strerror().
 *
 * The contract:
 * - Every fallible function returns a tazel_status.  The numeric value of
 *   every status is fixed and will never change; no function returns any
 *   other value.
 * - Byte layouts are defined by value (which byte of the stream carries
 *   which bits), never by the host's memory order: bytes written on one
 *   machine read back alike on any other.
 * - Outputs (out, dst, out_len) are written on success only.
 * - A null handle, or a null pointer that a function needs, answers
 *   TAZEL_INVALID_ARG and leaves the handle untouched.  Past those pointer
 *   tests every function that takes a handle and answers a status also
 *   stores it in the handle, success included ("records" it); accessors,
 *   open, close and tazel_bit_align() record nothing.
 * - The library does no I/O, keeps no global state and allocates only the
 *   handles and the writer's buffer.  One handle serves one thread at a
 *   time; distinct handles are independent.
 *
 * Everything is declared in tazel.h; link with -ltazel (pkg-config tazel,
 * or find_package(tazel) and the target tazel::tazel in CMake).  C++ code
 * may include tazel.hpp instead: the same reader and writer as C++ values
 * (results, views, sub-readers; namespace tazel), running the library's
 * own inline engine in place, so that it adds no export.
 *
 * @section tazel_example A complete program
 *
 * It writes a number and a string, reads them back through a reader over
 * the writer's bytes, tests every status, and shows what a read past the
 * end answers.  The reader borrows the bytes, so it is closed before the
 * writer that owns them.  (It is the README's first program, which the test
 * suite builds and runs.)
 *
 * @include tazel_example.c
 *
 * It prints:
 *
 * @verbinclude tazel_example_output.txt
 *
 * @section tazel_index The functions by family
 *
 * - @ref tazel_status_group "Statuses": tazel_strerror().
 * - @ref tazel_codec "Stateless codec": tazel_load_u16(), tazel_load_u32(),
 *   tazel_load_u64(), tazel_store_u16(), tazel_store_u32(),
 *   tazel_store_u64().
 * - @ref tazel_reader_group "Reader handle": tazel_open(), tazel_close(),
 *   tazel_set_endian(), tazel_seek(), tazel_tell(), tazel_remaining(),
 *   tazel_size(), tazel_last_error(), tazel_bit_align().
 * - @ref tazel_sequential "Sequential reads": tazel_u8(), tazel_i8(),
 *   tazel_u16(), tazel_i16(), tazel_u32(), tazel_i32(), tazel_u64(),
 *   tazel_i64(), tazel_f32(), tazel_f64(), tazel_bytes(), tazel_ascii(),
 *   tazel_skip().
 * - @ref tazel_peek "Look-ahead reads": tazel_peek_u8(), tazel_peek_u16(),
 *   tazel_peek_u32(), tazel_peek_u64().
 * - @ref tazel_absolute "Absolute reads": tazel_u8_at(), tazel_u16_at(),
 *   tazel_u32_at(), tazel_u64_at().
 * - @ref tazel_varstring "Varint, string and bit-field reads":
 *   tazel_leb128(), tazel_string_u32(), tazel_bits().
 * - @ref tazel_writer_group "Writer handle": tazelw_open(), tazelw_close(),
 *   tazelw_set_endian(), tazelw_data(), tazelw_len(), tazelw_last_error().
 * - @ref tazel_fixed_writes "Fixed-width and raw writes": tazelw_u8(),
 *   tazelw_u16(), tazelw_i16(), tazelw_u32(), tazelw_i32(), tazelw_u64(),
 *   tazelw_i64(), tazelw_f32(), tazelw_f64(), tazelw_bytes().
 * - @ref tazel_var_writes "Varint and string writes": tazelw_leb128(),
 *   tazelw_string_u32().
 * - @ref tazel_version "Version": the TAZEL_VERSION_* macros.
 * - C++: tazel.hpp and the headers under tazel/, namespace tazel.
 */
#ifndef TAZEL_H
#define TAZEL_H

#include <stddef.h>
#include <stdint.h>

/**
 * @defgroup tazel_version Version
 * @brief The version of this header and the ABI it declares; the library
 * built from the same tree has the same.
 *
 * These are the project's version rules, written here once; the build, the
 * packages and the documents follow them.
 *
 * - The version counts changes to either interface: this header, and
 *   tazel.hpp with the headers under tazel/ (the C++ face).  While the
 *   major version is 0, a change that breaks source written against either,
 *   and any change to the functions or types this header declares (an
 *   added function included), makes a new minor version.  A patch release
 *   fixes, or adds to the C++ face, and changes nothing this header
 *   exports.
 * - From 1.0 on, a patch release fixes, a minor release adds compatibly (new
 *   functions, never a changed one) and an incompatible change to either
 *   interface makes a new major version.
 * - The SONAME follows the C ABI alone: it is libtazel.so.TAZEL_ABI_VERSION,
 *   and TAZEL_ABI_VERSION is the version line (0.MINOR while the major
 *   version is 0, MAJOR from 1.0) of the release that brought this ABI.  It
 *   moves only with the ABI: while 0.x with any change to the functions and
 *   types this header declares, from 1.0 with an incompatible one.  The C++
 *   face is header-only and exports nothing, so a version that changes only
 *   the face, a breaking change included, keeps the SONAME, the ABI
 *   baselines and the runtime package named after the SONAME.  A program
 *   linked against one release runs on any other of its ABI (from 1.0, on
 *   any later one).
 * - Android builds, which apps ship beside themselves, carry the SONAME
 *   libtazel.so.
 *
 * The export list is fixed and holds no version query, so nothing in the
 * library tells a program at run time which version it loaded: the SONAME
 * is the only run-time guard.  A program asks the loader for the SONAME
 * it was linked with and cannot start with another ABI;
 * the macros below give the version of the header compiled against, not of
 * the library loaded.  An Android app, whose library carries no version in
 * its SONAME, relies on shipping the copy it was built with.
 * @{
 */
/** The major version: 0 while the interfaces may still change from one minor version to the next. */
#define TAZEL_VERSION_MAJOR 0
/** The minor version: while 0.x, raised by a release that breaks either interface or changes the C one. */
#define TAZEL_VERSION_MINOR 3
/** The patch version: fixes, and additions to the C++ face, within one minor version. */
#define TAZEL_VERSION_PATCH 0
/** The version as text, "MAJOR.MINOR.PATCH". */
#define TAZEL_VERSION_STRING "0.3.0"
/** One number for comparisons in `#if`: 10000 * major + 100 * minor + patch. */
#define TAZEL_VERSION_NUMBER \
    (TAZEL_VERSION_MAJOR * 10000 + TAZEL_VERSION_MINOR * 100 + TAZEL_VERSION_PATCH)
/** The ABI this header declares, as text: what the SONAME carries after libtazel.so. (the rules above). */
#define TAZEL_ABI_VERSION "0.2"
/** @} */

/**
 * @def TAZEL_API
 * Marks the exported functions; everything else in the library is hidden.
 *
 * A static tazel is compiled with TAZEL_HIDE_API (CMake does it unless
 * TAZEL_STATIC_EXPORTS is ON), which makes its definitions hidden: the
 * program or shared library that links the archive neither exports tazel's
 * functions nor lets another copy interpose them.  Consumers include this
 * header unchanged whichever kind they link.
 */
#if defined(__GNUC__) && defined(TAZEL_HIDE_API)
#  define TAZEL_API __attribute__((visibility("hidden")))
#elif defined(__GNUC__)
#  define TAZEL_API __attribute__((visibility("default")))
#else
#  define TAZEL_API
#endif

/**
 * @def TAZEL_ENUM_BASE
 * The underlying type of the two enumerations in C++: unsigned int.
 *
 * In C++ the two enumerations get unsigned int as their fixed underlying
 * type, so that every 32-bit value a C caller can pass (2, 256, 0xFFFFFFFF,
 * ...) is a valid value of the type and is refused by the library rather
 * than being undefined.  It is the type GCC and Clang give the C enum (no
 * enumerator is negative), so the C declarations and the library's C++
 * definitions are one type to link-time optimisation, which inlines across
 * them only then.  The size and the calling convention are those of the C
 * enum.
 */
#if defined(__cplusplus) && __cplusplus >= 201103L
#  define TAZEL_ENUM_BASE : unsigned int
#else
#  define TAZEL_ENUM_BASE
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ========================================================================
 * Statuses and byte orders
 * ======================================================================== */

/**
 * @defgroup tazel_status_group Statuses and byte orders
 * @brief The result of every fallible function, the byte-order selector and
 * the names of the statuses.
 * @{
 */

/** The result of every fallible function; the values are fixed. */
typedef enum tazel_status TAZEL_ENUM_BASE {
    TAZEL_OK          = 0, /**< the operation did all it was asked to do */
    TAZEL_EOF         = 1, /**< too few bytes or bits remain (at the cursor, or in a load's source) */
    TAZEL_RANGE       = 2, /**< a position or offset lies outside the data, or a store's destination is short */
    TAZEL_INVALID_ARG = 3, /**< a null pointer, a byte order other than 0/1, a bad bit count or varint limit, an invalid varint */
    TAZEL_TOO_LARGE   = 4, /**< a length-prefixed string is longer than allowed */
    TAZEL_OOM         = 5  /**< the writer's buffer cannot grow */
} tazel_status;

/** The byte order of multi-byte values; every other value is refused. */
typedef enum tazel_endian TAZEL_ENUM_BASE {
    TAZEL_BIG_ENDIAN    = 0, /**< most significant byte first */
    TAZEL_LITTLE_ENDIAN = 1  /**< least significant byte first */
} tazel_endian;

/**
 * tazel_strerror() - the fixed lower-case name of a status: "ok", "eof",
 * "range", "invalid_arg", "too_large" or "oom"; "unknown" for any other
 * value (compared as an unsigned 32-bit number).  Never null; the text is
 * static and the same pointer comes back for the same code.
 *
 * @param code  any value, a tazel_status or not
 * @return the name, NUL-terminated, in static storage that the caller
 *         neither modifies nor frees.  It never fails and touches no handle.
 */
TAZEL_API const char *tazel_strerror(tazel_status code);

/** @} */

/* ========================================================================
 * Stateless codec: one unsigned integer at the start of a caller's buffer.
 * ======================================================================== */

/**
 * @defgroup tazel_codec Stateless codec
 * @brief One unsigned integer at the start of a caller's buffer.
 *
 * Tests run in this order: null pointers (TAZEL_INVALID_ARG), then the
 * length (a load answers TAZEL_EOF, a store TAZEL_RANGE when fewer than N
 * bytes are available), then the byte order (TAZEL_INVALID_ARG unless 0 or
 * 1).  Only the first N bytes are touched, at any address alignment.  On
 * failure nothing is written: *out keeps its content, dst is untouched.
 * No handle, nothing recorded.
 * @{
 */

/**
 * tazel_load_u16() - decode 2 bytes at src into *out.
 *
 * @param src      the bytes to decode; only the value's bytes are read
 * @param src_len  the number of bytes available at src
 * @param endian   the byte order of the value
 * @param out      receives the value, on success only
 * @retval TAZEL_OK           *out holds the value
 * @retval TAZEL_EOF          src_len is less than the value's width
 * @retval TAZEL_INVALID_ARG  src or out is NULL, or (tested after the length)
 *                            endian is not 0 or 1
 */
TAZEL_API tazel_status tazel_load_u16(const void *src, size_t src_len, tazel_endian endian, uint16_t *out);
/**
 * tazel_load_u32() - decode 4 bytes at src into *out.
 * @copydetails tazel_load_u16()
 */
TAZEL_API tazel_status tazel_load_u32(const void *src, size_t src_len, tazel_endian endian, uint32_t *out);
/**
 * tazel_load_u64() - decode 8 bytes at src into *out.
 * @copydetails tazel_load_u16()
 */
TAZEL_API tazel_status tazel_load_u64(const void *src, size_t src_len, tazel_endian endian, uint64_t *out);
/**
 * tazel_store_u16() - encode value into 2 bytes at dst.
 *
 * @param dst      where the value's bytes go; nothing behind them is written
 * @param dst_len  the number of bytes available at dst
 * @param endian   the byte order of the value
 * @param value    the value to encode
 * @retval TAZEL_OK           dst holds the value
 * @retval TAZEL_RANGE        dst_len is less than the value's width
 * @retval TAZEL_INVALID_ARG  dst is NULL, or (tested after the length) endian
 *                            is not 0 or 1
 */
TAZEL_API tazel_status tazel_store_u16(void *dst, size_t dst_len, tazel_endian endian, uint16_t value);
/**
 * tazel_store_u32() - encode value into 4 bytes at dst.
 * @copydetails tazel_store_u16()
 */
TAZEL_API tazel_status tazel_store_u32(void *dst, size_t dst_len, tazel_endian endian, uint32_t value);
/**
 * tazel_store_u64() - encode value into 8 bytes at dst.
 * @copydetails tazel_store_u16()
 */
TAZEL_API tazel_status tazel_store_u64(void *dst, size_t dst_len, tazel_endian endian, uint64_t value);

/** @} */

/* ========================================================================
 * Reader: a cursor over bytes that the caller owns
 * ======================================================================== */

/**
 * @defgroup tazel_reader_group Reader
 * @brief A cursor over bytes that the caller owns.
 *
 * The reader borrows the bytes: it keeps no copy, never frees them, and
 * they must stay alive until tazel_close().  No read writes them on its
 * own account; the only stores a read makes are to the outputs the caller
 * names, and those go where the caller says, which for the out_len of
 * tazel_string_u32() may be inside the bytes being read (see there).
 *
 * Every read sees the bytes as they are at that call: the reader caches
 * nothing of their content, so the caller may change them between calls
 * and later reads see the change.  While a reader over them is in use by
 * another thread, nobody may write the bytes (that is a data race); any
 * number of readers over the same bytes may run in parallel, each on its
 * own thread, as long as nobody writes them.
 *
 * The cursor is a byte position plus a count (0-7) of bits already taken
 * from the byte at that position by tazel_bits().
 *
 * Alignment: every byte-level read at the cursor (sequential, look-ahead,
 * varint and string reads) first skips the rest of a partly consumed byte.
 * A sequential or varint read keeps that skip even when it then fails; the
 * string and look-ahead reads put the cursor back exactly; absolute reads
 * never touch the cursor.
 * @{
 */

/** An open reader: opaque, from tazel_open() to tazel_close(). */
typedef struct tazel_reader tazel_reader;

/**
 * tazel_open() - a reader over size bytes at data in the given byte order.
 * NULL data with size 0 is a valid empty reader.  The bytes are not copied.
 *
 * @param data    the caller's bytes, which stay alive until tazel_close();
 *                may be NULL when size is 0
 * @param size    the number of bytes at data
 * @param endian  the byte order of later multi-byte reads
 * @return the new reader, at byte 0 and with TAZEL_OK recorded; or NULL, with
 *         nothing allocated, for one of three causes: data is NULL while size
 *         is not 0; endian is not 0 or 1; no memory is left for the handle.
 */
TAZEL_API tazel_reader *tazel_open(const void *data, size_t size, tazel_endian endian);
/**
 * tazel_close() - free the handle (not the caller's bytes).  NULL is ignored.
 *
 * @param r  the reader, or NULL; not to be used again
 */
TAZEL_API void tazel_close(tazel_reader *r);
/**
 * tazel_set_endian() - byte order of later multi-byte reads, absolute reads
 * and string prefixes included.  TAZEL_OK, or TAZEL_INVALID_ARG (order kept)
 * for a value other than 0 or 1.  Records; NULL answers TAZEL_INVALID_ARG.
 * The cursor does not move.
 *
 * @param r       the reader
 * @param endian  the new byte order
 * @retval TAZEL_OK           the order is endian from now on
 * @retval TAZEL_INVALID_ARG  endian is not 0 or 1: the order is kept
 *                            (recorded); or r is NULL (not recorded)
 */
TAZEL_API tazel_status tazel_set_endian(tazel_reader *r, tazel_endian endian);
/**
 * tazel_seek() - move the cursor to byte pos (at most the size) and clear the
 * bit position, also when pos is the current byte.  TAZEL_OK; TAZEL_RANGE
 * beyond the end, cursor unchanged.  Records; NULL answers TAZEL_INVALID_ARG.
 *
 * @param r    the reader
 * @param pos  the new byte position; the size itself is allowed and leaves
 *             nothing to read
 * @retval TAZEL_OK           the cursor is at pos, bit position 0
 * @retval TAZEL_RANGE        pos is beyond the end; the cursor, bit position
 *                            included, is unchanged
 * @retval TAZEL_INVALID_ARG  r is NULL (not recorded)
 */
TAZEL_API tazel_status tazel_seek(tazel_reader *r, size_t pos);
/**
 * tazel_tell() - the byte position (a partly consumed byte is not passed yet); 0 for NULL.
 *
 * @param r  the reader, or NULL
 * @return the byte position; 0 for NULL.  Records nothing.
 */
TAZEL_API size_t tazel_tell(const tazel_reader *r);
/**
 * tazel_remaining() - size minus the byte position; 0 for NULL.
 *
 * @param r  the reader, or NULL
 * @return the bytes from the byte position to the end, a partly consumed byte
 *         counted; 0 for NULL.  Records nothing.
 */
TAZEL_API size_t tazel_remaining(const tazel_reader *r);
/**
 * tazel_size() - the number of bytes the reader was opened over; 0 for NULL.
 *
 * @param r  the reader, or NULL
 * @return the size given to tazel_open(); 0 for NULL.  Records nothing.
 */
TAZEL_API size_t tazel_size(const tazel_reader *r);
/**
 * tazel_last_error() - the status recorded last (TAZEL_OK for a new reader);
 * TAZEL_INVALID_ARG for NULL.
 *
 * @param r  the reader, or NULL
 * @return the status recorded last; TAZEL_INVALID_ARG for NULL.  Records
 *         nothing.
 */
TAZEL_API tazel_status tazel_last_error(const tazel_reader *r);
/**
 * tazel_bit_align() - skip the rest of a partly consumed byte, if any.
 * Records nothing.  NULL is ignored.
 *
 * @param r  the reader, or NULL
 */
TAZEL_API void tazel_bit_align(tazel_reader *r);

/**
 * @defgroup tazel_sequential Sequential reads
 * @ingroup tazel_reader_group
 * @brief The value at the cursor; the cursor moves past it.
 *
 * Sequential reads: align, then take the value at the cursor and move past
 * it.  Multi-byte values use the handle's byte order; signed values are
 * two's complement; floats are moved as bit patterns (NaN payloads and
 * -0.0 kept).  Every member answers one of three statuses and records it:
 * - TAZEL_OK: the output holds the value; the cursor is past it.
 * - TAZEL_EOF: after aligning, fewer bytes than the value's width (or than
 *   n) remain; the skip of a partly consumed byte stays done, the output is
 *   untouched.
 * - TAZEL_INVALID_ARG: r is NULL, or a needed output is NULL; nothing
 *   changes and nothing is recorded.
 * @{
 */

/**
 * tazel_u8() - one unsigned byte.
 *
 * @param r    the reader
 * @param out  receives the value, on success only
 * @return TAZEL_OK, TAZEL_EOF or TAZEL_INVALID_ARG, as the family's text
 *         says (@ref tazel_sequential)
 */
TAZEL_API tazel_status tazel_u8(tazel_reader *r, uint8_t *out);
/**
 * tazel_i8() - one byte as a two's-complement signed value.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_i8(tazel_reader *r, int8_t *out);
/**
 * tazel_u16() - an unsigned 16-bit integer.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_u16(tazel_reader *r, uint16_t *out);
/**
 * tazel_i16() - a two's-complement 16-bit integer.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_i16(tazel_reader *r, int16_t *out);
/**
 * tazel_u32() - an unsigned 32-bit integer.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_u32(tazel_reader *r, uint32_t *out);
/**
 * tazel_i32() - a two's-complement 32-bit integer.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_i32(tazel_reader *r, int32_t *out);
/**
 * tazel_u64() - an unsigned 64-bit integer.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_u64(tazel_reader *r, uint64_t *out);
/**
 * tazel_i64() - a two's-complement 64-bit integer.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_i64(tazel_reader *r, int64_t *out);
/**
 * tazel_f32() - an IEEE 754 binary32, bit for bit.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_f32(tazel_reader *r, float *out);
/**
 * tazel_f64() - an IEEE 754 binary64, bit for bit.
 * @copydetails tazel_u8()
 */
TAZEL_API tazel_status tazel_f64(tazel_reader *r, double *out);
/**
 * tazel_bytes() - copy the next n bytes to dst, which must not overlap the
 * reader's data.  dst may be NULL when n is 0.
 *
 * @param r    the reader
 * @param dst  room for n bytes, written on success only
 * @param n    the number of bytes; 0 copies nothing and succeeds anywhere
 * @retval TAZEL_OK           dst holds the n bytes; the cursor is past them
 * @retval TAZEL_EOF          after aligning, fewer than n bytes remain; the
 *                            cursor stays aligned, dst is untouched
 * @retval TAZEL_INVALID_ARG  r is NULL, or dst is NULL while n is not 0
 *                            (nothing changes, not recorded)
 */
TAZEL_API tazel_status tazel_bytes(tazel_reader *r, void *dst, size_t n);
/**
 * tazel_ascii() - copy a fixed-length field of n characters to dst, which
 * must not overlap the reader's data.  The bytes are copied as they are: none
 * is tested (zero bytes and bytes above 0x7F pass) and no terminator is
 * added.  dst may be NULL when n is 0.
 *
 * @param r    the reader
 * @param dst  room for n characters, written on success only
 * @param n    the length of the field; 0 copies nothing and succeeds anywhere
 * @retval TAZEL_OK           dst holds the n characters and nothing after
 *                            them; the cursor is past the field
 * @retval TAZEL_EOF          after aligning, fewer than n bytes remain; the
 *                            cursor stays aligned, dst is untouched
 * @retval TAZEL_INVALID_ARG  r is NULL, or dst is NULL while n is not 0
 *                            (nothing changes, not recorded)
 */
TAZEL_API tazel_status tazel_ascii(tazel_reader *r, char *dst, size_t n);
/**
 * tazel_skip() - move the cursor n bytes on (TAZEL_EOF, not TAZEL_RANGE, past the end).
 *
 * @param r  the reader
 * @param n  the number of bytes to pass; any value, SIZE_MAX included, is safe
 * @retval TAZEL_OK           the cursor is n bytes past the aligned position
 * @retval TAZEL_EOF          after aligning, fewer than n bytes remain; the
 *                            cursor stays aligned
 * @retval TAZEL_INVALID_ARG  r is NULL (nothing changes, not recorded)
 */
TAZEL_API tazel_status tazel_skip(tazel_reader *r, size_t n);

/** @} */

/**
 * @defgroup tazel_peek Look-ahead reads
 * @ingroup tazel_reader_group
 * @brief The value at the cursor; the cursor stays.
 *
 * Look-ahead reads: the value the sequential read of the same width would
 * return, with the cursor (bit position included) put back whatever the
 * outcome.  Every member answers one of three statuses and records it:
 * - TAZEL_OK: *out holds the value; the cursor is where it was.
 * - TAZEL_EOF: after aligning, fewer bytes than the value's width remain;
 *   the cursor is where it was, *out is untouched.
 * - TAZEL_INVALID_ARG: r or out is NULL; nothing changes and nothing is
 *   recorded.
 * @{
 */

/**
 * tazel_peek_u8() - the next byte.
 *
 * @param r    the reader
 * @param out  receives the value, on success only
 * @return TAZEL_OK, TAZEL_EOF or TAZEL_INVALID_ARG, as the family's text
 *         says (@ref tazel_peek)
 */
TAZEL_API tazel_status tazel_peek_u8(tazel_reader *r, uint8_t *out);
/**
 * tazel_peek_u16() - the next unsigned 16-bit integer.
 * @copydetails tazel_peek_u8()
 */
TAZEL_API tazel_status tazel_peek_u16(tazel_reader *r, uint16_t *out);
/**
 * tazel_peek_u32() - the next unsigned 32-bit integer.
 * @copydetails tazel_peek_u8()
 */
TAZEL_API tazel_status tazel_peek_u32(tazel_reader *r, uint32_t *out);
/**
 * tazel_peek_u64() - the next unsigned 64-bit integer.
 * @copydetails tazel_peek_u8()
 */
TAZEL_API tazel_status tazel_peek_u64(tazel_reader *r, uint64_t *out);

/** @} */

/**
 * @defgroup tazel_absolute Absolute reads
 * @ingroup tazel_reader_group
 * @brief The value at an offset from the start; the cursor plays no part.
 *
 * Absolute reads: the value at a byte offset from the start of the data, in
 * the handle's byte order; the cursor is neither used nor changed, so a
 * partly consumed byte can be read whole.  Every member answers one of
 * three statuses and records it:
 * - TAZEL_OK: *out holds the value.
 * - TAZEL_RANGE: the value does not lie wholly inside the data (any
 *   offset, SIZE_MAX included, is safe); *out is untouched.
 * - TAZEL_INVALID_ARG: r or out is NULL; nothing changes and nothing is
 *   recorded.
 * @{
 */

/**
 * tazel_u8_at() - the byte at offset.
 *
 * @param r       the reader
 * @param offset  the position of the value's first byte, from the start of
 *                the data
 * @param out     receives the value, on success only
 * @return TAZEL_OK, TAZEL_RANGE or TAZEL_INVALID_ARG, as the family's text
 *         says (@ref tazel_absolute)
 */
TAZEL_API tazel_status tazel_u8_at(tazel_reader *r, size_t offset, uint8_t *out);
/**
 * tazel_u16_at() - the unsigned 16-bit integer at offset.
 * @copydetails tazel_u8_at()
 */
TAZEL_API tazel_status tazel_u16_at(tazel_reader *r, size_t offset, uint16_t *out);
/**
 * tazel_u32_at() - the unsigned 32-bit integer at offset.
 * @copydetails tazel_u8_at()
 */
TAZEL_API tazel_status tazel_u32_at(tazel_reader *r, size_t offset, uint32_t *out);
/**
 * tazel_u64_at() - the unsigned 64-bit integer at offset.
 * @copydetails tazel_u8_at()
 */
TAZEL_API tazel_status tazel_u64_at(tazel_reader *r, size_t offset, uint64_t *out);

/** @} */

/**
 * @defgroup tazel_varstring Varint, string and bit-field reads
 * @ingroup tazel_reader_group
 * @brief Values of variable length, and bits.
 * @{
 */

/**
 * tazel_leb128() - align, then an unsigned LEB128 varint of at most
 * max_bytes bytes (10 and above mean 10, the longest a 64-bit value takes);
 * the byte order plays no part.  Redundant encodings (80 00 for 0) are
 * accepted and take all their bytes.  A tenth byte always ends the varint
 * and only its lowest bit counts: its bits 1 to 6 are ignored, so an
 * overlong tenth byte is accepted.
 * *out is written on success only.  Records.
 *
 * @param r          the reader
 * @param out        receives the value, on success only
 * @param max_bytes  the most bytes the varint may take: 1 to 9, or 10 and
 *                   above for 10; 0 is refused
 * @retval TAZEL_OK           *out holds the value, the cursor is past the
 *                            varint.
 * @retval TAZEL_EOF          the data ends inside the varint, or it is longer
 *                            than max_bytes; the cursor stands at the aligned
 *                            start.
 * @retval TAZEL_INVALID_ARG  a tenth byte with its high bit set (cursor at the
 *                            aligned start), or max_bytes 0, refused before
 *                            aligning (cursor unchanged); also NULL r or out
 *                            (nothing changes, not recorded).
 */
TAZEL_API tazel_status tazel_leb128(tazel_reader *r, uint64_t *out, size_t max_bytes);
/**
 * tazel_string_u32() - align, then a string prefixed by its length L as a
 * 32-bit integer in the handle's byte order.  The L payload bytes are copied
 * to dst as they are (zero bytes included, none tested), followed there by a
 * zero byte; L, without the terminator, goes to *out_len unless out_len is
 * NULL.  L must not exceed max_len (0 accepts only the empty string) and must
 * be less than dst_size; dst holds dst_size bytes.  To size dst, peek L with
 * tazel_peek_u32(): L + 1 bytes do.
 *
 * What may overlap: dst must not overlap the payload bytes being read (they
 * are copied with memcpy).  out_len may point into the reader's data or into
 * dst: the length is stored last, after the payload, the terminator and the
 * move of the cursor, so the payload is copied as it was and the bytes that
 * *out_len covers then hold the length.  This is the one way a read stores
 * into the reader's data, and only where the caller points it.
 *
 * Any failure puts the cursor back exactly, alignment included, and writes
 * nothing to dst or *out_len.  Records.
 *
 * @param r         the reader
 * @param dst       room for dst_size bytes: the payload and its terminator go
 *                  there, on success only; required even for an empty string
 * @param dst_size  the number of bytes at dst
 * @param max_len   the longest length accepted, whatever dst_size
 * @param out_len   receives L on success, or NULL
 * @retval TAZEL_OK           the cursor is past the payload.
 * @retval TAZEL_TOO_LARGE    L exceeds max_len or is not less than dst_size
 *                            (tested before the payload, so it wins over a
 *                            payload cut short).
 * @retval TAZEL_EOF          the prefix or the payload is cut short.
 * @retval TAZEL_INVALID_ARG  NULL r or dst, dst being required even for an
 *                            empty string (nothing changes, not recorded).
 */
TAZEL_API tazel_status tazel_string_u32(tazel_reader *r, char *dst, size_t dst_size, size_t max_len,
                                        size_t *out_len);
/**
 * tazel_bits() - the next nbits (1-64) bits, most significant bit first and
 * without aligning, right-aligned in *out; the byte order plays no part (16
 * bits over B5 3C are 0xB53C on either handle).  TAZEL_OK; TAZEL_INVALID_ARG
 * for nbits outside 1-64 (nothing moves); TAZEL_EOF when the data ends first,
 * in which case every bit that was left is consumed and *out is untouched.
 * Records (not for NULL r or out, which answer TAZEL_INVALID_ARG).
 *
 * @param r      the reader
 * @param nbits  the number of bits, 1 to 64
 * @param out    receives the bits, right-aligned, on success only
 * @retval TAZEL_OK           *out holds the bits; the cursor is past them
 * @retval TAZEL_EOF          fewer than nbits bits remain: all of them are
 *                            consumed, *out is untouched
 * @retval TAZEL_INVALID_ARG  nbits is outside 1-64: nothing moves (recorded);
 *                            or r or out is NULL (not recorded)
 */
TAZEL_API tazel_status tazel_bits(tazel_reader *r, int nbits, uint64_t *out);

/** @} */
/** @} */

/* ========================================================================
 * Writer: appends encoded values to a heap buffer that it owns
 * ======================================================================== */

/**
 * @defgroup tazel_writer_group Writer
 * @brief Appends encoded values to a heap buffer that it owns.
 *
 * Before storing k bytes a write makes room for them: if len + k exceeds the
 * capacity, the capacity doubles until it suffices and the buffer is
 * resized once to exactly that (realloc).  A growth answers TAZEL_OOM when
 * doubling cannot reach the size needed (a capacity with its top bit set
 * is still short of it, or len + k does not even fit in a size_t) and when
 * realloc fails.  A failed growth answers TAZEL_OOM and changes nothing.
 * Every write appends all of its bytes or none, the one exception being
 * tazelw_string_u32() (see there).
 *
 * A source (tazelw_bytes(), tazelw_string_u32()) lies outside the writer's
 * buffer, or starts inside the tazelw_len() bytes already written, at a
 * pointer taken from tazelw_data(); a growth that moves the buffer does not
 * lose it.  The n bytes are taken as if one at a time, first to last, after
 * the growth and, for tazelw_string_u32(), after the prefix.  So a source
 * that starts inside the written bytes may run past their end: from there
 * it reads what this same call has already appended (the prefix, then the
 * first bytes of the copy).  A source that starts d bytes before the end
 * thus repeats those d bytes, as the back-references of LZ77-style formats
 * do: over 01 02 03 04, tazelw_bytes(w, tazelw_data(w) + 2, 4) appends
 * 03 04 03 04.  Callers may rely on this.  A source that starts at or past
 * tazelw_len() inside the buffer, with n not 0, is not allowed: those bytes
 * have no defined content.
 * Writes record their status; NULL handles and sources are not recorded.
 * @{
 */

/** An open writer: opaque, from tazelw_open() to tazelw_close(). */
typedef struct tazel_writer tazel_writer;

/**
 * tazelw_open() - a writer with initial_cap bytes of room (64 when 0).  NULL
 * if endian is not 0 or 1 or if memory runs out; nothing stays allocated.
 *
 * @param initial_cap  the first capacity in bytes; 0 means 64
 * @param endian       the byte order of later multi-byte writes
 * @return the new writer, empty and with TAZEL_OK recorded; or NULL, with
 *         nothing left allocated, when endian is not 0 or 1 or when the
 *         handle or a buffer of that capacity cannot be allocated
 */
TAZEL_API tazel_writer *tazelw_open(size_t initial_cap, tazel_endian endian);
/**
 * tazelw_close() - free the buffer and the handle.  NULL is ignored.  Every
 * pointer from tazelw_data() is invalid afterwards.
 *
 * @param w  the writer, or NULL; not to be used again
 */
TAZEL_API void tazelw_close(tazel_writer *w);
/**
 * tazelw_set_endian() - byte order of later writes.  TAZEL_OK, or
 * TAZEL_INVALID_ARG (order kept) for a value other than 0 or 1.  Records;
 * NULL answers TAZEL_INVALID_ARG.  Bytes already written are not touched.
 *
 * @param w       the writer
 * @param endian  the new byte order
 * @retval TAZEL_OK           the order is endian from now on
 * @retval TAZEL_INVALID_ARG  endian is not 0 or 1: the order is kept
 *                            (recorded); or w is NULL (not recorded)
 */
TAZEL_API tazel_status tazelw_set_endian(tazel_writer *w, tazel_endian endian);
/**
 * tazelw_data() - the tazelw_len() bytes written so far, which the caller may
 * read and modify; valid until the next write that has to grow the buffer,
 * or tazelw_close().  A write whose bytes fit in the capacity never moves
 * it, but the capacity cannot be queried: take the pointer afresh after
 * writing.  Never NULL for an open writer; NULL for NULL.
 *
 * @param w  the writer, or NULL
 * @return the start of the buffer; NULL for NULL.  Records nothing.
 */
TAZEL_API uint8_t *tazelw_data(tazel_writer *w);
/**
 * tazelw_len() - the number of bytes written; 0 for NULL.
 *
 * @param w  the writer, or NULL
 * @return the number of bytes written; 0 for NULL.  Records nothing.
 */
TAZEL_API size_t tazelw_len(const tazel_writer *w);
/**
 * tazelw_last_error() - the status recorded last (TAZEL_OK for a new
 * writer); TAZEL_INVALID_ARG for NULL.
 *
 * @param w  the writer, or NULL
 * @return the status recorded last; TAZEL_INVALID_ARG for NULL.  Records
 *         nothing.
 */
TAZEL_API tazel_status tazelw_last_error(const tazel_writer *w);

/**
 * @defgroup tazel_fixed_writes Fixed-width writes
 * @ingroup tazel_writer_group
 * @brief One value in the handle's byte order.
 *
 * Fixed-width writes: append the value in the handle's byte order (signed
 * values as two's complement, floats as their IEEE 754 bit patterns, so
 * NaN payloads and -0.0 are kept).  tazelw_bytes() appends raw bytes.
 * Every member answers one of three statuses:
 * - TAZEL_OK: the value's bytes are appended; recorded.
 * - TAZEL_OOM: the buffer cannot grow; nothing is appended; recorded.
 * - TAZEL_INVALID_ARG: w is NULL (for tazelw_bytes(), also src NULL while n
 *   is not 0); nothing changes and nothing is recorded.
 * @{
 */

/**
 * tazelw_u8() - one byte (also the byte of a signed 8-bit value).
 *
 * @param w      the writer
 * @param value  the value to append
 * @return TAZEL_OK, TAZEL_OOM or TAZEL_INVALID_ARG, as the family's text
 *         says (@ref tazel_fixed_writes)
 */
TAZEL_API tazel_status tazelw_u8(tazel_writer *w, uint8_t value);
/**
 * tazelw_u16() - an unsigned 16-bit integer.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_u16(tazel_writer *w, uint16_t value);
/**
 * tazelw_i16() - a two's-complement 16-bit integer.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_i16(tazel_writer *w, int16_t value);
/**
 * tazelw_u32() - an unsigned 32-bit integer.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_u32(tazel_writer *w, uint32_t value);
/**
 * tazelw_i32() - a two's-complement 32-bit integer.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_i32(tazel_writer *w, int32_t value);
/**
 * tazelw_u64() - an unsigned 64-bit integer.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_u64(tazel_writer *w, uint64_t value);
/**
 * tazelw_i64() - a two's-complement 64-bit integer.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_i64(tazel_writer *w, int64_t value);
/**
 * tazelw_f32() - an IEEE 754 binary32, bit for bit.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_f32(tazel_writer *w, float value);
/**
 * tazelw_f64() - an IEEE 754 binary64, bit for bit.
 * @copydetails tazelw_u8()
 */
TAZEL_API tazel_status tazelw_f64(tazel_writer *w, double value);
/**
 * tazelw_bytes() - n raw bytes from src, as they are.  src may be NULL when
 * n is 0 (TAZEL_INVALID_ARG otherwise, not recorded); a count whose sum with
 * the length does not fit in a size_t answers TAZEL_OOM, src unread.
 *
 * @param w    the writer
 * @param src  the bytes to append: outside the buffer, or starting inside
 *             the bytes already written (see the writer's overview)
 * @param n    the number of bytes
 * @retval TAZEL_OK           n bytes appended
 * @retval TAZEL_OOM          the buffer cannot grow; nothing appended
 * @retval TAZEL_INVALID_ARG  w is NULL, or src is NULL while n is not 0 (not
 *                            recorded)
 */
TAZEL_API tazel_status tazelw_bytes(tazel_writer *w, const void *src, size_t n);

/** @} */

/**
 * @defgroup tazel_var_writes Varint and string writes
 * @ingroup tazel_writer_group
 * @brief Values of variable length.
 * @{
 */

/**
 * tazelw_leb128() - value as an unsigned LEB128 varint of minimal length
 * (1-10 bytes); the byte order plays no part.  TAZEL_OK; TAZEL_OOM (nothing
 * appended); TAZEL_INVALID_ARG for NULL (not recorded).  Records.
 *
 * @param w      the writer
 * @param value  the value to append
 * @retval TAZEL_OK           the varint appended
 * @retval TAZEL_OOM          the buffer cannot grow; nothing appended
 * @retval TAZEL_INVALID_ARG  w is NULL (not recorded)
 */
TAZEL_API tazel_status tazelw_leb128(tazel_writer *w, uint64_t value);
/**
 * tazelw_string_u32() - n as a 32-bit length in the handle's byte order, then
 * the n bytes of src as they are, no terminator.  src may be NULL when n is 0.
 * Records.
 *
 * @param w    the writer
 * @param src  the payload: outside the buffer, or starting inside the
 *             bytes already written (see the writer's overview)
 * @param n    the length of the payload, at most 0xFFFFFFFF
 * @retval TAZEL_OK           4 + n bytes appended.
 * @retval TAZEL_TOO_LARGE    n exceeds 0xFFFFFFFF; nothing appended.
 * @retval TAZEL_OOM          a growth failed.  If the prefix's failed, nothing
 *                            is appended; if the payload's failed, the 4-byte
 *                            prefix stays appended and counted (tazelw_len()
 *                            is 4 more), so the length tells how far the write
 *                            got.  A caller who retries the same string must
 *                            first account for those four bytes: a plain retry
 *                            leaves a prefix without its payload behind.
 * @retval TAZEL_INVALID_ARG  NULL w, or NULL src with n not 0 (not recorded).
 */
TAZEL_API tazel_status tazelw_string_u32(tazel_writer *w, const char *src, size_t n);

/** @} */
/** @} */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TAZEL_H */
