// SPDX-License-Identifier: MIT
// tazel: reader, writer and stateless codec for binary data in memory.
//
// Built without exceptions, RTTI or the C++ runtime: the only things used
// from outside are calloc, malloc, realloc, free and memcpy.
//
// One part after another (codec, reader, bit fields, writer), each its
// helpers first and then its exports.  Names keep one meaning throughout:
//   take_*     a fixed-width read at the cursor, past the pointer tests
//   deliver_*  the success of a read: the outputs stored, the cursor
//              moved and the status recorded
//   *_slow     the rest of an operation whose common case was inline
//   append_*   a write that records its status; put_* stores and records
//              nothing
//   end        the end of the reader's data; the writer's next byte is cur

#include "tazel.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "byte_layout.h"

// Every export but the opening, closing and status names is a per-call
// operation that a parser makes at many sites.  In a static archive compiled
// for LTO, whose functions are hidden, those go inline into their callers
// with the helpers of their common path inlined into them first (flatten;
// the noinline rare paths stay calls).  Left to the inliners' cost models,
// gcc -O2 keeps the larger ones (bit fields, varints, strings) as calls even
// in a loop, and clang keeps any of them as calls at sites its static
// profile deems cold.  clang is made to inline them (always_inline), which
// it does at every level, -O0 aside, without growing code to speak of.  gcc
// is only told they are inline: it cannot force a call across objects at
// -Og (a consumer would fail to build), forcing keeps the consumer's own
// wrappers of the reads from inlining into its loops, and as inline
// functions gcc takes them everywhere but in a program's entry
// (bench/README.md, "Inlining: what is forced and why", has the figures).
// used keeps their out-of-line definitions, for calls through a pointer and
// for consumers linked without LTO.  Only where they are hidden: an archive
// that exports them (TAZEL_STATIC_EXPORTS) leaves them interposable, as a
// wrapper that re-exports them needs, and gcc inlines no interposable
// function into a -fPIC -shared consumer.
#if defined(TAZEL_INLINED_BY_LTO) && defined(TAZEL_HIDE_API) && defined(__clang__)
#  define TAZEL_FAST_PATH TAZEL_API __attribute__((always_inline, flatten))
#elif defined(TAZEL_INLINED_BY_LTO) && defined(TAZEL_HIDE_API) && defined(__GNUC__)
#  define TAZEL_FAST_PATH TAZEL_API inline __attribute__((used, flatten))
#else
#  define TAZEL_FAST_PATH TAZEL_API
#endif

static_assert(sizeof(tazel_status) == 4, "tazel_status must be 32 bits");
static_assert(sizeof(tazel_endian) == 4, "tazel_endian must be 32 bits");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE 754 binary32/binary64 expected");

using tazel::layout::copy_run;
using tazel::layout::copy_short;
using tazel::layout::short_run;
using tazel::layout::string_prefix;
using tazel::layout::is_valid_order;
using tazel::layout::load_uint;
using tazel::layout::needs_swap;
using tazel::layout::store_uint;

// ===========================================================================
// What both handles share
// ===========================================================================

namespace {

// Both handle types keep `swap` and `last_error` under the same names, so
// the recording rule and the byte-order change are written once for both.
template <typename Handle>
inline tazel_status record(Handle *h, tazel_status status) {
    h->last_error = status;
    return status;
}

template <typename Handle>
inline tazel_status set_endian(Handle *h, tazel_endian endian) {
    if (h == nullptr) return TAZEL_INVALID_ARG;
    if (!is_valid_order(endian)) return record(h, TAZEL_INVALID_ARG);
    h->swap = needs_swap(endian);
    return record(h, TAZEL_OK);
}

template <typename Handle>
inline tazel_status last_error(const Handle *h) {
    return h != nullptr ? h->last_error : TAZEL_INVALID_ARG;
}

}  // namespace

// ===========================================================================
// Status names and stateless codec
// ===========================================================================

namespace {

template <typename U>
tazel_status codec_load(const void *src, size_t src_len, tazel_endian endian, U *out) {
    if (src == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (src_len < sizeof(U)) return TAZEL_EOF;
    if (!is_valid_order(endian)) return TAZEL_INVALID_ARG;
    *out = load_uint<U>(static_cast<const unsigned char *>(src), needs_swap(endian));
    return TAZEL_OK;
}

template <typename U>
tazel_status codec_store(void *dst, size_t dst_len, tazel_endian endian, U value) {
    if (dst == nullptr) return TAZEL_INVALID_ARG;
    if (dst_len < sizeof(U)) return TAZEL_RANGE;
    if (!is_valid_order(endian)) return TAZEL_INVALID_ARG;
    store_uint<U>(static_cast<unsigned char *>(dst), needs_swap(endian), value);
    return TAZEL_OK;
}

}  // namespace

extern "C" {

TAZEL_API const char *tazel_strerror(tazel_status code) {
    switch (static_cast<uint32_t>(code)) {
        case TAZEL_OK: return "ok";
        case TAZEL_EOF: return "eof";
        case TAZEL_RANGE: return "range";
        case TAZEL_INVALID_ARG: return "invalid_arg";
        case TAZEL_TOO_LARGE: return "too_large";
        case TAZEL_OOM: return "oom";
        default: return "unknown";
    }
}

TAZEL_FAST_PATH tazel_status tazel_load_u16(const void *src, size_t src_len, tazel_endian endian, uint16_t *out) {
    return codec_load(src, src_len, endian, out);
}
TAZEL_FAST_PATH tazel_status tazel_load_u32(const void *src, size_t src_len, tazel_endian endian, uint32_t *out) {
    return codec_load(src, src_len, endian, out);
}
TAZEL_FAST_PATH tazel_status tazel_load_u64(const void *src, size_t src_len, tazel_endian endian, uint64_t *out) {
    return codec_load(src, src_len, endian, out);
}
TAZEL_FAST_PATH tazel_status tazel_store_u16(void *dst, size_t dst_len, tazel_endian endian, uint16_t value) {
    return codec_store(dst, dst_len, endian, value);
}
TAZEL_FAST_PATH tazel_status tazel_store_u32(void *dst, size_t dst_len, tazel_endian endian, uint32_t value) {
    return codec_store(dst, dst_len, endian, value);
}
TAZEL_FAST_PATH tazel_status tazel_store_u64(void *dst, size_t dst_len, tazel_endian endian, uint64_t value) {
    return codec_store(dst, dst_len, endian, value);
}

}  // extern "C"

// ===========================================================================
// Reader
// ===========================================================================

// The cursor is a pair of pointers, not an index: a store through the
// caller's uint32_t or uint64_t out cannot alias a pointer field, so a
// caller's loop of inlined reads can keep the cursor in a register.
struct tazel_reader {
    const unsigned char *cur;   // next byte; never past end
    const unsigned char *stop;  // end, or cur while bit_pos is nonzero: see fast_left
    const unsigned char *data;  // caller's bytes, only ever read
    const unsigned char *end;
    uint32_t bit_pos;           // bits taken from *cur; nonzero only while cur < end
    bool swap;                  // the handle's order is not the host's
    tazel_status last_error;
};

namespace {

using Reader = tazel_reader;

inline size_t bytes_left(const Reader *r) { return static_cast<size_t>(r->end - r->cur); }
inline size_t data_size(const Reader *r) { return static_cast<size_t>(r->end - r->data); }

// Bytes a byte-level read may take with nothing else to test: zero while a
// byte is partly consumed, so one comparison sends every exceptional case
// (too few bytes, a partly consumed byte) to the slow path.
inline size_t fast_left(const Reader *r) { return static_cast<size_t>(r->stop - r->cur); }

// Every move of the cursor other than a plain advance comes through here.
inline void set_cursor(Reader *r, const unsigned char *cur, uint32_t bit_pos) {
    r->cur = cur;
    r->bit_pos = bit_pos;
    r->stop = bit_pos != 0 ? cur : r->end;
}

// The one answer to "what happens to a partly consumed byte": a byte-level
// read skips what is left of it, so it starts here.  bit_pos is only ever
// nonzero inside the data, so the step never moves past the end.
inline const unsigned char *byte_start(const Reader *r) { return r->cur + (r->bit_pos != 0); }

inline void align_to_byte(Reader *r) {
    if (__builtin_expect(r->bit_pos != 0, 0)) set_cursor(r, byte_start(r), 0);
}

// The slow path of a byte-level read of n bytes, once the fast test
// (n - 1 < fast_left) has failed: aligns, then answers whether n bytes
// remain.  On an aligned handle that test was exact but for n == 0, so an
// inlined loop of reads over a handle known to be aligned keeps one exit.
inline bool align_and_fit(Reader *r, size_t n) {
    if (r->bit_pos == 0) return n == 0;
    align_to_byte(r);
    return n <= bytes_left(r);
}

// A read that has to put the cursor back remembers the whole of it.
struct Cursor {
    const unsigned char *cur;
    uint32_t bit_pos;
};
inline Cursor save_cursor(const Reader *r) { return Cursor{r->cur, r->bit_pos}; }
inline void restore_cursor(Reader *r, Cursor c) { set_cursor(r, c.cur, c.bit_pos); }

// What read_uint, read_uint_as and peek_uint share.
template <typename U>
inline tazel_status take_uint(Reader *r, U *out) {
    // Read before any test, so that an inlined loop of reads can hoist it.
    const bool swap = r->swap;
    if (__builtin_expect(fast_left(r) < sizeof(U), 0) && !align_and_fit(r, sizeof(U)))
        return record(r, TAZEL_EOF);
    // The handle is done with before the store to *out, which may alias it
    // (a byte store may alias anything) and would make the cursor reload.
    const unsigned char *at = r->cur;
    const U value = load_uint<U>(at, swap);
    r->cur = at + sizeof(U);
    record(r, TAZEL_OK);
    *out = value;
    return TAZEL_OK;
}

template <typename U>
inline tazel_status read_uint(Reader *r, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    return take_uint(r, out);
}

// The unsigned pattern of its width, delivered as a signed or floating-point T.
template <typename U, typename T>
inline tazel_status read_uint_as(Reader *r, T *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    U bits;
    tazel_status s = take_uint(r, &bits);
    if (s == TAZEL_OK) *out = tazel::layout::bit_cast<T>(bits);
    return s;
}

// Unsigned arithmetic wraps by definition, and the two functions marked
// with this wrap on purpose, as the cheapest test of a range.  clang can
// report every unsigned wrap as a finding (-fsanitize=unsigned-integer-
// overflow, which fuzzing builds turn on); this tells it these are meant.
// Only the check is affected: the code is the same with or without it.
#if defined(__clang__)
#define TAZEL_WRAPS_ON_PURPOSE __attribute__((no_sanitize("unsigned-integer-overflow")))
#else
#define TAZEL_WRAPS_ON_PURPOSE
#endif

// Raw runs, character fields and skips: dst may be null, then nothing is copied.
TAZEL_WRAPS_ON_PURPOSE inline tazel_status read_run(Reader *r, void *dst, size_t n) {
    // n - 1 wraps for n == 0, which must still align: it takes the slow path too.
    if (__builtin_expect(n - 1 >= fast_left(r), 0) && !align_and_fit(r, n)) return record(r, TAZEL_EOF);
    const unsigned char *src = r->cur;
    r->cur += n;
    record(r, TAZEL_OK);
    if (dst != nullptr) copy_run(static_cast<unsigned char *>(dst), src, n);
    return TAZEL_OK;
}

template <typename U>
inline tazel_status peek_uint(Reader *r, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    const Cursor at = save_cursor(r);
    tazel_status s = take_uint(r, out);
    restore_cursor(r, at);
    return s;
}

template <typename U>
inline tazel_status read_uint_at(Reader *r, size_t offset, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    const size_t size = data_size(r);
    if (offset > size || size - offset < sizeof(U)) return record(r, TAZEL_RANGE);
    *out = load_uint<U>(r->data + offset, r->swap);
    return record(r, TAZEL_OK);
}

// Where a hot read keeps its slow part, whether the read is exported or
// inlined into a caller's loop by LTO: out of line, in a function that
// takes no handle and answers in registers.  The handle never escapes, so
// an inlining caller keeps it in registers; the helper calls nothing, so
// the exported function keeps the handle in a register that the helper
// leaves alone and its fast path needs no stack frame (bench/icount.sh
// counts those fast paths).  Two kinds take the handle: the string read's
// (read_string_slow, which only reads it where the read inlines), and the
// writer's, whose growth calls realloc (append_uint_slow).

// Any varint that is not one byte at an aligned cursor, looking at no more
// than n bytes: the byte after it, with its value in *out, or null with
// nothing stored.  Only the handle and n have to outlive the call.
__attribute__((noinline)) const unsigned char *decode_varint(const unsigned char *p, uint64_t *out, size_t n) {
    const tazel::leb128::Decoded d = tazel::leb128::decode(p, n);
    if (d.size == 0) return nullptr;
    *out = d.value;
    return p + d.size;
}

// Why a varint that was allowed n bytes failed: a tenth byte that still
// continues breaks the layout; anything shorter was cut off by the data or
// by the caller's limit.
constexpr tazel_status varint_failure(size_t n) {
    return n == tazel::leb128::max_bytes ? TAZEL_INVALID_ARG : TAZEL_EOF;
}

// A varint read past its pointer and limit tests and its one-byte fast path.
inline tazel_status read_leb128_slow(Reader *r, uint64_t *out, size_t max_bytes) {
    align_to_byte(r);
    size_t n = bytes_left(r);
    if (n == 0) return record(r, TAZEL_EOF);
    if (n > max_bytes) n = max_bytes;
    if (n > tazel::leb128::max_bytes) n = tazel::leb128::max_bytes;
    const unsigned char *after = decode_varint(r->cur, out, n);
    if (after == nullptr) return record(r, varint_failure(n));  // the cursor stays at the aligned start
    r->cur = after;
    return record(r, TAZEL_OK);
}

// The caller's two size limits as one: the lengths below it are at most
// max_len and leave room for the terminator in dst_size bytes.
constexpr size_t string_room(size_t dst_size, size_t max_len) {
    return max_len < dst_size ? max_len + 1 : dst_size;
}

// The one verdict on a string's length, payload_left bytes standing behind
// the prefix: the size limits (room, from string_room) come before the
// payload test.
constexpr tazel_status string_verdict(size_t len, size_t room, size_t payload_left) {
    if (len >= room) return TAZEL_TOO_LARGE;
    return len > payload_left ? TAZEL_EOF : TAZEL_OK;
}

// The payload of a short string read, len (at most short_run) bytes at
// payload, where short_run bytes may be read and len + 1 written (the
// terminator goes at dst[len] afterwards): in two overlapping copies, as
// copy_short, but 1 to 3 bytes as two 2-byte copies of len + 1 bytes.
inline void copy_short_payload(unsigned char *dst, const unsigned char *payload, size_t len) {
    if (len >= 8) {
        memcpy(dst, payload, 8);
        memcpy(dst + len - 8, payload + len - 8, 8);
    } else if (len >= 4) {
        memcpy(dst, payload, 4);
        memcpy(dst + len - 4, payload + len - 4, 4);
    } else if (len != 0) {
        memcpy(dst, payload, 2);
        memcpy(dst + len - 1, payload + len - 1, 2);
    }
}

// The success of an aligned string read of up to short_run bytes with
// short_run bytes readable behind its prefix.  The handle is done with
// first: it is the library's own memory, which no store to the caller's can
// reach.  Then the stores into the caller's memory, in this order: the
// payload, its terminator, then *out_len, so that an out_len lying in the
// reader's data or in dst still reads back the length and the payload is
// copied as it was.
inline tazel_status deliver_short_string(Reader *r, char *dst, size_t len, size_t *out_len) {
    const unsigned char *payload = r->cur + string_prefix;
    r->cur = payload + len;
    record(r, TAZEL_OK);
    copy_short_payload(reinterpret_cast<unsigned char *>(dst), payload, len);
    dst[len] = '\0';
    if (out_len != nullptr) *out_len = len;
    return TAZEL_OK;
}

// How the rest of a string read ended: the byte after its payload, or null
// on a failure, which leaves the cursor where it was.
struct StringEnd {
    const unsigned char *next;
    tazel_status status;
};

// Every string read but an aligned one of up to short_run bytes that fits
// with short_run bytes behind its prefix: one from a partly consumed byte,
// near the end of the data, with a long payload, or a failure.  It only
// reads the handle.  The stores go as in deliver_short_string: payload,
// terminator, *out_len.
inline StringEnd read_string_rest(const Reader *r, char *dst, size_t room, size_t *out_len) {
    const unsigned char *p = byte_start(r);
    const size_t left = static_cast<size_t>(r->end - p);
    if (left < string_prefix) return {nullptr, TAZEL_EOF};
    const size_t len = load_uint<uint32_t>(p, r->swap);
    const tazel_status status = string_verdict(len, room, left - string_prefix);
    if (status != TAZEL_OK) return {nullptr, status};
    const unsigned char *payload = p + string_prefix;
    copy_run(reinterpret_cast<unsigned char *>(dst), payload, len);
    dst[len] = '\0';
    if (out_len != nullptr) *out_len = len;
    return {payload + len, TAZEL_OK};
}

// The handle after the rest of a string read: the cursor moved past the
// payload on a success, and the status recorded.
inline tazel_status settle_string(Reader *r, StringEnd e) {
    if (e.next != nullptr) set_cursor(r, e.next, 0);
    return record(r, e.status);
}

// The rest of a string read, out of line so that the inlined read stays
// small.  Compiled for LTO (TAZEL_INLINED_BY_LTO, set by CMake), the read
// inlines into its caller's loop: the out-of-line part only reads the
// handle and the inlined read moves the cursor after it, so that the loop
// keeps the cursor and the byte order in registers across the call (a
// handle passed to a function that may write it goes back to memory).
// Otherwise the read is a call of the export, and the out-of-line part
// moves the cursor itself: a tail call, and the exported fast path needs no
// stack frame.
#if defined(TAZEL_INLINED_BY_LTO)
__attribute__((noinline)) StringEnd read_string_slow(const Reader *r, char *dst, size_t room, size_t *out_len) {
    return read_string_rest(r, dst, room, out_len);
}
inline tazel_status finish_string(Reader *r, char *dst, size_t room, size_t *out_len) {
    return settle_string(r, read_string_slow(r, dst, room, out_len));
}
#else
__attribute__((noinline)) tazel_status read_string_slow(Reader *r, char *dst, size_t room, size_t *out_len) {
    return settle_string(r, read_string_rest(r, dst, room, out_len));
}
inline tazel_status finish_string(Reader *r, char *dst, size_t room, size_t *out_len) {
    return read_string_slow(r, dst, room, out_len);
}
#endif

}  // namespace

extern "C" {

TAZEL_API tazel_reader *tazel_open(const void *data, size_t size, tazel_endian endian) {
    if (data == nullptr && size != 0) return nullptr;
    if (!is_valid_order(endian)) return nullptr;
    auto *r = static_cast<Reader *>(calloc(1, sizeof(Reader)));
    if (r == nullptr) return nullptr;
    r->data = static_cast<const unsigned char *>(data);
    r->end = r->data + size;
    set_cursor(r, r->data, 0);
    r->swap = needs_swap(endian);
    r->last_error = TAZEL_OK;
    return r;
}

TAZEL_API void tazel_close(tazel_reader *r) { free(r); }

TAZEL_FAST_PATH tazel_status tazel_set_endian(tazel_reader *r, tazel_endian endian) { return set_endian(r, endian); }

TAZEL_FAST_PATH tazel_status tazel_seek(tazel_reader *r, size_t pos) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    if (pos > data_size(r)) return record(r, TAZEL_RANGE);
    set_cursor(r, r->data + pos, 0);
    return record(r, TAZEL_OK);
}

TAZEL_FAST_PATH size_t tazel_tell(const tazel_reader *r) {
    return r != nullptr ? static_cast<size_t>(r->cur - r->data) : 0;
}
TAZEL_FAST_PATH size_t tazel_remaining(const tazel_reader *r) { return r != nullptr ? bytes_left(r) : 0; }
TAZEL_FAST_PATH size_t tazel_size(const tazel_reader *r) { return r != nullptr ? data_size(r) : 0; }
TAZEL_FAST_PATH tazel_status tazel_last_error(const tazel_reader *r) { return last_error(r); }

TAZEL_FAST_PATH void tazel_bit_align(tazel_reader *r) {
    if (r != nullptr) align_to_byte(r);
}

TAZEL_FAST_PATH tazel_status tazel_u8(tazel_reader *r, uint8_t *out) { return read_uint(r, out); }
TAZEL_FAST_PATH tazel_status tazel_u16(tazel_reader *r, uint16_t *out) { return read_uint(r, out); }
TAZEL_FAST_PATH tazel_status tazel_u32(tazel_reader *r, uint32_t *out) { return read_uint(r, out); }
TAZEL_FAST_PATH tazel_status tazel_u64(tazel_reader *r, uint64_t *out) { return read_uint(r, out); }

// A null out is refused like the unsigned reads refuse it, rather than written through.
TAZEL_FAST_PATH tazel_status tazel_i8(tazel_reader *r, int8_t *out) { return read_uint_as<uint8_t>(r, out); }
TAZEL_FAST_PATH tazel_status tazel_i16(tazel_reader *r, int16_t *out) { return read_uint_as<uint16_t>(r, out); }
TAZEL_FAST_PATH tazel_status tazel_i32(tazel_reader *r, int32_t *out) { return read_uint_as<uint32_t>(r, out); }
TAZEL_FAST_PATH tazel_status tazel_i64(tazel_reader *r, int64_t *out) { return read_uint_as<uint64_t>(r, out); }
TAZEL_FAST_PATH tazel_status tazel_f32(tazel_reader *r, float *out) { return read_uint_as<uint32_t>(r, out); }
TAZEL_FAST_PATH tazel_status tazel_f64(tazel_reader *r, double *out) { return read_uint_as<uint64_t>(r, out); }

TAZEL_FAST_PATH tazel_status tazel_bytes(tazel_reader *r, void *dst, size_t n) {
    if (r == nullptr || (dst == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return read_run(r, dst, n);
}

TAZEL_FAST_PATH tazel_status tazel_ascii(tazel_reader *r, char *dst, size_t n) {
    if (r == nullptr || (dst == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return read_run(r, dst, n);
}

TAZEL_FAST_PATH tazel_status tazel_skip(tazel_reader *r, size_t n) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    return read_run(r, nullptr, n);
}

TAZEL_FAST_PATH tazel_status tazel_peek_u8(tazel_reader *r, uint8_t *out) { return peek_uint(r, out); }
TAZEL_FAST_PATH tazel_status tazel_peek_u16(tazel_reader *r, uint16_t *out) { return peek_uint(r, out); }
TAZEL_FAST_PATH tazel_status tazel_peek_u32(tazel_reader *r, uint32_t *out) { return peek_uint(r, out); }
TAZEL_FAST_PATH tazel_status tazel_peek_u64(tazel_reader *r, uint64_t *out) { return peek_uint(r, out); }

TAZEL_FAST_PATH tazel_status tazel_u8_at(tazel_reader *r, size_t offset, uint8_t *out) {
    return read_uint_at(r, offset, out);
}
TAZEL_FAST_PATH tazel_status tazel_u16_at(tazel_reader *r, size_t offset, uint16_t *out) {
    return read_uint_at(r, offset, out);
}
TAZEL_FAST_PATH tazel_status tazel_u32_at(tazel_reader *r, size_t offset, uint32_t *out) {
    return read_uint_at(r, offset, out);
}
TAZEL_FAST_PATH tazel_status tazel_u64_at(tazel_reader *r, size_t offset, uint64_t *out) {
    return read_uint_at(r, offset, out);
}

TAZEL_FAST_PATH tazel_status tazel_leb128(tazel_reader *r, uint64_t *out, size_t max_bytes) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (max_bytes == 0) return record(r, TAZEL_INVALID_ARG);
    // One byte at an aligned cursor, which any limit allows; anything else is slow.
    const unsigned char *at = r->cur;
    uint64_t value;
    if (__builtin_expect(fast_left(r) != 0 && tazel::leb128::decode_one(at, &value), 1)) {
        r->cur = at + 1;
        record(r, TAZEL_OK);
        *out = value;
        return TAZEL_OK;
    }
    return read_leb128_slow(r, out, max_bytes);
}

TAZEL_FAST_PATH tazel_status tazel_string_u32(tazel_reader *r, char *dst, size_t dst_size, size_t max_len,
                                        size_t *out_len) {
    if (r == nullptr || dst == nullptr) return TAZEL_INVALID_ARG;
    // An aligned string of up to short_run bytes with short_run bytes behind
    // its prefix is delivered here: its payload is there, and the copy may
    // read past it.
    const bool swap = r->swap;
    // One bound for the lengths this path takes, which folds away when the
    // caller's limits are constants.
    const size_t room = string_room(dst_size, max_len);
    const size_t limit = room < short_run + 1 ? room : short_run + 1;
    if (__builtin_expect(fast_left(r) >= string_prefix + short_run, 1)) {
        const size_t len = load_uint<uint32_t>(r->cur, swap);
        if (__builtin_expect(len < limit, 1))
            return deliver_short_string(r, dst, len, out_len);
    }
    return finish_string(r, dst, room, out_len);
}

}  // extern "C"

// ===========================================================================
// Bit fields
// ===========================================================================

// Bit fields come from a 64-bit big-endian window over whole bytes, so a
// call costs about the same for 1 bit as for 64.  The end test is made once,
// up front, against the bits left; it gives exactly what taking bits one by
// one would: a field that does not fit consumes every bit that was left.

namespace {

// The success of a field that ends span bits after the start of p, the
// cursor's byte.
inline tazel_status deliver_bits(Reader *r, const unsigned char *p, unsigned span, uint64_t value, uint64_t *out) {
    *out = value;
    set_cursor(r, p + span / 8, span % 8);
    return record(r, TAZEL_OK);
}

// The window of a field that ends within the last bytes (one to eight), so
// that it starts and ends inside the window: those bytes as the window's
// leading bytes, the missing ones zero.  Unless the whole data, from data
// to p + left, is shorter than a word, the word that ends with them is
// loaded and shifted.
inline uint64_t window_near_end(const unsigned char *p, size_t left, const unsigned char *data) {
    constexpr bool big_swaps = needs_swap(TAZEL_BIG_ENDIAN);
    const size_t n = left < 8 ? left : 8;
    // A field that fits has a byte left, so n is 1 to 8 and the shift at most 56.
    if (__builtin_expect(static_cast<size_t>(p + left - data) >= 8, 1))
        // cppcheck-suppress shiftTooManyBits
        return load_uint<uint64_t>(p - (8 - n), big_swaps) << (8 * (8 - n));
    // Data shorter than a word: byte by byte, shifted into place, rather than
    // a copy of a variable length into a zeroed word.
    uint64_t window = 0;
    for (size_t i = 0; i < n; ++i) window |= uint64_t(p[i]) << (56 - 8 * i);
    return window;
}

// The field of want bits after the first skip bits of the window near the
// end.  Out of line, so that the inlined read stays small, and without the
// handle, so that a caller's loop of inlined fields keeps the cursor in
// registers across the call.
__attribute__((noinline, cold)) uint64_t field_near_end(const unsigned char *p, size_t left,
                                                        const unsigned char *data, unsigned skip, unsigned want) {
    return window_near_end(p, left, data) << skip >> (64 - want);
}

}  // namespace

extern "C" TAZEL_FAST_PATH tazel_status tazel_bits(tazel_reader *r, int nbits, uint64_t *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (nbits < 1 || nbits > 64) return record(r, TAZEL_INVALID_ARG);
    const unsigned want = static_cast<unsigned>(nbits);
    const unsigned char *p = r->cur;
    const size_t left = bytes_left(r);
    // Nine bytes hold at least 65 bits whatever bit_pos is; fewer need the
    // exact count, which cannot overflow there.
    const unsigned skip = r->bit_pos;
    const unsigned span = skip + want;  // at most 71
    if (__builtin_expect(left >= 9, 1)) {
        uint64_t window = load_uint<uint64_t>(p, needs_swap(TAZEL_BIG_ENDIAN)) << skip;
        if (span > 64) window |= uint64_t(p[8]) >> (8 - skip);
        return deliver_bits(r, p, span, window >> (64 - want), out);
    }
    if (left * 8 - skip < want) {
        set_cursor(r, r->end, 0);
        return record(r, TAZEL_EOF);
    }
    return deliver_bits(r, p, span, field_near_end(p, left, r->data, skip, want), out);
}

// ===========================================================================
// Writer
// ===========================================================================

// Pointers for the same reason as the reader's cursor.
struct tazel_writer {
    uint8_t *cur;    // where the next byte goes: one past the bytes written
    uint8_t *limit;  // one past the bytes allocated; the opening capacity times a power of two
    uint8_t *data;   // owned; never null while open
    bool swap;       // the handle's order is not the host's
    tazel_status last_error;
};

namespace {

using Writer = tazel_writer;

constexpr size_t default_capacity = 64;

inline size_t length(const Writer *w) { return static_cast<size_t>(w->cur - w->data); }
inline size_t capacity(const Writer *w) { return static_cast<size_t>(w->limit - w->data); }
inline size_t room(const Writer *w) { return static_cast<size_t>(w->limit - w->cur); }

// The one spelling of the room test.
inline bool has_room(const Writer *w, size_t k) { return k <= room(w); }

// A buffer after a growth: its bytes (null when the growth failed) and capacity.
struct Grown {
    uint8_t *data;
    size_t cap;
};

// The one growth rule: room for k more bytes behind len, by doubling the
// capacity and resizing once.  Out of line and without the handle, as the
// reader's slow paths are; nothing changes when it fails.  The fit test
// subtracts, so a count near SIZE_MAX cannot wrap the sum.
__attribute__((noinline, cold)) Grown grow_by_doubling(uint8_t *data, size_t len, size_t cap, size_t k) {
    if (k > SIZE_MAX - len) return Grown{nullptr, 0};  // no buffer could hold it
    const size_t need = len + k;
    size_t candidate = cap;
    while (candidate < need) {
        if (candidate > SIZE_MAX / 2) return Grown{nullptr, 0};  // the top bit is set: doubling cannot reach
        candidate *= 2;
    }
    return Grown{static_cast<uint8_t *>(realloc(data, candidate)), candidate};
}

// Room for k more bytes, growing when there is not; false when the growth fails.
inline bool grow_for(Writer *w, size_t k) {
    if (__builtin_expect(has_room(w, k), 1)) return true;
    const size_t len = length(w);
    const Grown g = grow_by_doubling(w->data, len, capacity(w), k);
    if (g.data == nullptr) return false;
    w->data = g.data;
    w->cur = g.data + len;
    w->limit = g.data + g.cap;
    return true;
}

// Growth and store, for the parts of a larger write.
template <typename U>
inline bool put_uint(Writer *w, U value) {
    if (!grow_for(w, sizeof(U))) return false;
    uint8_t *at = w->cur;
    w->cur = at + sizeof(U);
    store_uint<U>(at, w->swap, value);
    return true;
}

// The append that needs the buffer to grow, reached by a tail call.  It
// takes the handle, unlike the reader's slow paths: the growth calls
// realloc, and a call from the exported function itself would keep the
// handle across it in a callee-saved register, saved in front of the fast
// path as well (bench/icount.sh counts tazelw_u32).
template <typename U>
__attribute__((noinline, cold)) tazel_status append_uint_slow(Writer *w, U value) {
    return record(w, put_uint(w, value) ? TAZEL_OK : TAZEL_OOM);
}

// A fixed-width append behind the null test, with its status recorded.
template <typename U>
inline tazel_status append_uint(Writer *w, U value) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    const bool swap = w->swap;  // before any test, as in take_uint
    if (__builtin_expect(!has_room(w, sizeof(U)), 0)) return append_uint_slow(w, value);
    // The handle is done with before the store, which may alias it.
    uint8_t *at = w->cur;
    w->cur = at + sizeof(U);
    record(w, TAZEL_OK);
    store_uint<U>(at, swap, value);
    return TAZEL_OK;
}

// A source inside the writer's own buffer (a caller repeating part of its
// output) would dangle once a growth moves the buffer; its offset does not.
// Two words, so that it is passed in registers.
struct Source {
    const uint8_t *bytes;  // a source outside the buffer; null for one inside it (or none, for 0 bytes)
    size_t offset;         // a source inside it
};

// The integer comparison avoids ordering pointers into unrelated objects;
// below the buffer (null included), the difference wraps past any capacity.
TAZEL_WRAPS_ON_PURPOSE inline bool in_buffer(const Writer *w, const void *src) {
    return reinterpret_cast<uintptr_t>(src) - reinterpret_cast<uintptr_t>(w->data) < capacity(w);
}

inline Source locate_source(const Writer *w, const void *src) {
    if (in_buffer(w, src))
        return Source{nullptr, static_cast<size_t>(reinterpret_cast<uintptr_t>(src) -
                                                   reinterpret_cast<uintptr_t>(w->data))};
    return Source{static_cast<const uint8_t *>(src), 0};
}

// A range of the writer's own buffer that runs past what is written reads
// the undefined tail and overlaps the destination; copied forward byte by
// byte, it stays defined.  Out of line, as no common write needs it.
__attribute__((noinline, cold)) void copy_forward(uint8_t *dst, const uint8_t *src, size_t n) {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Makes room for n bytes and appends them from a source located before the
// growth; false, with nothing appended, when the growth fails.
inline bool put_source(Writer *w, Source from, size_t n) {
    if (!grow_for(w, n)) return false;
    uint8_t *dst = w->cur;
    w->cur = dst + n;
    const uint8_t *src = from.bytes;
    if (__builtin_expect(src == nullptr, 0)) {
        const size_t len = length(w) - n;
        src = w->data + from.offset;
        if (from.offset > len || n > len - from.offset) {
            copy_forward(dst, src, n);
            return true;
        }
        // Written bytes: they end where dst begins.
    }
    copy_run(dst, src, n);
    return true;
}

// The rest of tazelw_bytes: a run that needs the buffer to grow, or whose
// source lies in the buffer.
__attribute__((noinline, cold)) tazel_status append_bytes_slow(Writer *w, const void *src, size_t n) {
    return record(w, put_source(w, locate_source(w, src), n) ? TAZEL_OK : TAZEL_OOM);
}

// The rest of tazelw_string_u32 past its null handle test: a null source,
// a long payload (too long, even), little room left, or a source in the
// buffer.  The prefix stays when the payload cannot grow: callers can see
// how far the write got.
__attribute__((noinline)) tazel_status append_string_slow(Writer *w, const char *src, size_t n) {
    if (src == nullptr && n != 0) return TAZEL_INVALID_ARG;
    // A shift, not a comparison with UINT32_MAX: with a 32-bit size_t that
    // comparison is always false, which gcc reports (-Wtype-limits).
    if (static_cast<uint64_t>(n) >> 32 != 0) return record(w, TAZEL_TOO_LARGE);
    const Source from = locate_source(w, src);
    if (!put_uint(w, static_cast<uint32_t>(n))) return record(w, TAZEL_OOM);
    return record(w, put_source(w, from, n) ? TAZEL_OK : TAZEL_OOM);
}

// A varint of more than one byte at dst, where room bytes are writable and
// hold it: its size.  Out of line so that a call site inlined by LTO keeps
// only the one-byte case, and without the handle, so that the handle stays
// in registers there.
__attribute__((noinline)) size_t put_varint(uint8_t *dst, uint64_t value, size_t room) {
    const tazel::leb128::Encoded encoded = tazel::leb128::encode(value);
    tazel::leb128::store(dst, encoded, room);
    return encoded.size;
}

// The one place a varint of more than one byte is stored and recorded, once
// the room holds it.
inline tazel_status append_varint(Writer *w, uint64_t value) {
    w->cur += put_varint(w->cur, value, room(w));
    return record(w, TAZEL_OK);
}

// As append_uint_slow, for a varint of more than one byte with less room
// left than the longest takes: it may fit as it is.  Sized whole before the
// growth, so that the growth is asked once and a failure leaves no part
// behind.
__attribute__((noinline, cold)) tazel_status append_varint_slow(Writer *w, uint64_t value) {
    if (!grow_for(w, tazel::leb128::encoded_size(value))) return record(w, TAZEL_OOM);
    return append_varint(w, value);
}

}  // namespace

extern "C" {

TAZEL_API tazel_writer *tazelw_open(size_t initial_cap, tazel_endian endian) {
    if (!is_valid_order(endian)) return nullptr;
    auto *w = static_cast<Writer *>(calloc(1, sizeof(Writer)));
    if (w == nullptr) return nullptr;
    const size_t cap = initial_cap != 0 ? initial_cap : default_capacity;
    w->data = static_cast<uint8_t *>(malloc(cap));
    if (w->data == nullptr) {
        free(w);
        return nullptr;
    }
    w->cur = w->data;
    w->limit = w->data + cap;
    w->swap = needs_swap(endian);
    w->last_error = TAZEL_OK;
    return w;
}

TAZEL_API void tazelw_close(tazel_writer *w) {
    if (w == nullptr) return;
    free(w->data);
    free(w);
}

TAZEL_FAST_PATH tazel_status tazelw_set_endian(tazel_writer *w, tazel_endian endian) { return set_endian(w, endian); }

TAZEL_FAST_PATH uint8_t *tazelw_data(tazel_writer *w) { return w != nullptr ? w->data : nullptr; }
TAZEL_FAST_PATH size_t tazelw_len(const tazel_writer *w) { return w != nullptr ? length(w) : 0; }
TAZEL_FAST_PATH tazel_status tazelw_last_error(const tazel_writer *w) { return last_error(w); }

TAZEL_FAST_PATH tazel_status tazelw_u8(tazel_writer *w, uint8_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_u16(tazel_writer *w, uint16_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_u32(tazel_writer *w, uint32_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_u64(tazel_writer *w, uint64_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_i16(tazel_writer *w, int16_t value) {
    return append_uint(w, tazel::layout::bit_cast<uint16_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_i32(tazel_writer *w, int32_t value) {
    return append_uint(w, tazel::layout::bit_cast<uint32_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_i64(tazel_writer *w, int64_t value) {
    return append_uint(w, tazel::layout::bit_cast<uint64_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_f32(tazel_writer *w, float value) {
    return append_uint(w, tazel::layout::bit_cast<uint32_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_f64(tazel_writer *w, double value) {
    return append_uint(w, tazel::layout::bit_cast<uint64_t>(value));
}

TAZEL_FAST_PATH tazel_status tazelw_bytes(tazel_writer *w, const void *src, size_t n) {
    if (w == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    // A run that fits, from outside the buffer, is appended here.
    if (__builtin_expect(!has_room(w, n) || in_buffer(w, src), 0)) return append_bytes_slow(w, src, n);
    uint8_t *at = w->cur;
    w->cur = at + n;
    record(w, TAZEL_OK);
    copy_run(at, static_cast<const uint8_t *>(src), n);
    return TAZEL_OK;
}

TAZEL_FAST_PATH tazel_status tazelw_leb128(tazel_writer *w, uint64_t value) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    if (__builtin_expect(tazel::leb128::is_last_byte(value), 1)) return append_uint(w, static_cast<uint8_t>(value));
    // With room for the longest varint, nothing can fail.
    if (__builtin_expect(!has_room(w, tazel::leb128::max_bytes), 0)) return append_varint_slow(w, value);
    return append_varint(w, value);
}

TAZEL_FAST_PATH tazel_status tazelw_string_u32(tazel_writer *w, const char *src, size_t n) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    // A payload of up to short_run bytes from outside the buffer, with room
    // for the longest, is appended here.
    const bool swap = w->swap;
    if (__builtin_expect(src == nullptr || n > short_run || !has_room(w, string_prefix + short_run) ||
                             in_buffer(w, src),
                         0))
        return append_string_slow(w, src, n);
    uint8_t *at = w->cur;
    w->cur = at + string_prefix + n;
    record(w, TAZEL_OK);
    store_uint<uint32_t>(at, swap, static_cast<uint32_t>(n));
    copy_short(at + string_prefix, reinterpret_cast<const uint8_t *>(src), n);
    return TAZEL_OK;
}

}  // extern "C"
