// SPDX-License-Identifier: MIT
/// @file tazel/engine/reader.hpp
/// @brief The reader's engine: the cursor, the bit position, every read's
/// fast and slow paths, and what each failure leaves.
///
/// The library's reader handle is this state behind the C functions, which
/// test their pointers and then call in here; tazel::reader holds the same
/// state and calls the same code in place.  Not an interface of its own.
//
// Names keep one meaning throughout:
//   take_*     a fixed-width read at the cursor
//   deliver_*  the success of a read: the outputs stored, the cursor
//              moved and the status recorded
//   *_slow     the rest of an operation whose common case was inline
//   end        the end of the reader's data
#ifndef TAZEL_ENGINE_READER_HPP
#define TAZEL_ENGINE_READER_HPP
/// @cond TAZEL_DETAIL

#include "layout.hpp"

TAZEL_ENGINE_BEGIN  // NOLINT(cert-dcl59-cpp): unnamed only in the library's own copy

using layout::copy_run;
using layout::copy_short;
using layout::load_uint;
using layout::needs_swap;
using layout::short_run;
using layout::string_prefix;

// The cursor is a pair of pointers, not an index: a store through the
// caller's uint32_t or uint64_t out cannot alias a pointer field, so a
// caller's loop of inlined reads can keep the cursor in a register.
struct reader_state {
    const unsigned char *cur;   // next byte; never past end
    const unsigned char *stop;  // end, or cur while bit_pos is nonzero: see fast_left
    const unsigned char *data;  // caller's bytes, only ever read
    const unsigned char *end;
    uint32_t bit_pos;           // bits taken from *cur; nonzero only while cur < end
    bool swap;                  // the order is not the host's
    tazel_status last_error;
};

using Reader = reader_state;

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

// The state over size bytes at data (null only when size is 0).
inline void open_reader(Reader *r, const unsigned char *data, size_t size, bool swap) {
    r->data = data;
    r->end = data + size;
    set_cursor(r, data, 0);
    r->swap = swap;
    r->last_error = TAZEL_OK;
}

// A read that has to put the cursor back remembers the whole of it.
struct Cursor {
    const unsigned char *cur;
    uint32_t bit_pos;
};
inline Cursor save_cursor(const Reader *r) { return Cursor{r->cur, r->bit_pos}; }
inline void restore_cursor(Reader *r, Cursor c) { set_cursor(r, c.cur, c.bit_pos); }

// A fixed-width read at the cursor in the order that swap stands for (the
// state's own, or a per-call order of the C++ face).
template <typename U>
inline tazel_status take_uint_in(Reader *r, bool swap, U *out) {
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

// What the sequential reads, the typed ones and the look-ahead share.
template <typename U>
inline tazel_status take_uint(Reader *r, U *out) {
    // Read before any test, so that an inlined loop of reads can hoist it.
    const bool swap = r->swap;
    return take_uint_in(r, swap, out);
}

// The unsigned pattern of its width, delivered as a signed or floating-point T.
template <typename U, typename T>
inline tazel_status take_uint_as(Reader *r, bool swap, T *out) {
    U bits;
    tazel_status s = take_uint_in(r, swap, &bits);
    if (s == TAZEL_OK) *out = layout::bit_cast<T>(bits);
    return s;
}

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
inline tazel_status peek_uint(Reader *r, bool swap, U *out) {
    const Cursor at = save_cursor(r);
    tazel_status s = take_uint_in(r, swap, out);
    restore_cursor(r, at);
    return s;
}

template <typename U>
inline tazel_status read_uint_at(Reader *r, bool swap, size_t offset, U *out) {
    const size_t size = data_size(r);
    if (offset > size || size - offset < sizeof(U)) return record(r, TAZEL_RANGE);
    *out = load_uint<U>(r->data + offset, swap);
    return record(r, TAZEL_OK);
}

inline tazel_status seek(Reader *r, size_t pos) {
    if (pos > data_size(r)) return record(r, TAZEL_RANGE);
    set_cursor(r, r->data + pos, 0);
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
__attribute__((noinline)) inline const unsigned char *decode_varint(const unsigned char *p, uint64_t *out, size_t n) noexcept {
    const leb128::Decoded d = leb128::decode(p, n);
    if (d.size == 0) return nullptr;
    *out = d.value;
    return p + d.size;
}

// Why a varint that was allowed n bytes failed: a tenth byte that still
// continues breaks the layout; anything shorter was cut off by the data or
// by the caller's limit.
constexpr tazel_status varint_failure(size_t n) {
    return n == leb128::max_bytes ? TAZEL_INVALID_ARG : TAZEL_EOF;
}

// A varint read past its pointer and limit tests and its one-byte fast path.
inline tazel_status read_leb128_slow(Reader *r, uint64_t *out, size_t max_bytes) {
    align_to_byte(r);
    size_t n = bytes_left(r);
    if (n == 0) return record(r, TAZEL_EOF);
    if (n > max_bytes) n = max_bytes;
    if (n > leb128::max_bytes) n = leb128::max_bytes;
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
// near the end of the data, with a long payload, or a failure.  It takes
// the handle's fields, not the handle: an inline function's caller cannot
// tell that the handle would only be read, and would load it again after.
// The stores go as in deliver_short_string: payload, terminator, *out_len.
inline StringEnd read_string_rest(const unsigned char *p, const unsigned char *end, bool swap, char *dst, size_t room,
                                  size_t *out_len) {
    const size_t left = static_cast<size_t>(end - p);
    if (left < string_prefix) return {nullptr, TAZEL_EOF};
    const size_t len = load_uint<uint32_t>(p, swap);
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
// small.  Where the read inlines into its caller's loop (a library
// compiled for LTO, with TAZEL_INLINED_BY_LTO set by CMake, and the C++
// face always): the out-of-line part only reads the
// handle and the inlined read moves the cursor after it, so that the loop
// keeps the cursor and the byte order in registers across the call (a
// handle passed to a function that may write it goes back to memory).
// Otherwise the read is a call of the export, and the out-of-line part
// moves the cursor itself: a tail call, and the exported fast path needs no
// stack frame.
__attribute__((noinline)) inline StringEnd read_string_slow(const unsigned char *p, const unsigned char *end, bool swap,
                                                            char *dst, size_t room, size_t *out_len) noexcept {
    return read_string_rest(p, end, swap, dst, room, out_len);
}
__attribute__((noinline)) inline tazel_status read_string_slow_settled(Reader *r, char *dst, size_t room,
                                                                       size_t *out_len) noexcept {
    return settle_string(r, read_string_rest(byte_start(r), r->end, r->swap, dst, room, out_len));
}
// Forced inline: it is the call of the slow part, which clang would
// otherwise wrap in a call of its own.
template <bool Inlined>
__attribute__((always_inline)) inline tazel_status finish_string(Reader *r, char *dst, size_t room, size_t *out_len) {
    if constexpr (Inlined)
        return settle_string(r, read_string_slow(byte_start(r), r->end, r->swap, dst, room, out_len));
    else
        return read_string_slow_settled(r, dst, room, out_len);
}

// --------------------------------------------------------- the whole reads
// Each is a C function's body past its pointer tests.

inline tazel_status read_leb128(Reader *r, uint64_t *out, size_t max_bytes) {
    if (max_bytes == 0) return record(r, TAZEL_INVALID_ARG);
    // One byte at an aligned cursor, which any limit allows; anything else is slow.
    const unsigned char *at = r->cur;
    uint64_t value;
    if (__builtin_expect(fast_left(r) != 0 && leb128::decode_one(at, &value), 1)) {
        r->cur = at + 1;
        record(r, TAZEL_OK);
        *out = value;
        return TAZEL_OK;
    }
    return read_leb128_slow(r, out, max_bytes);
}

// Inlined: whether the read inlines into its caller (see finish_string).
template <bool Inlined>
inline tazel_status read_string(Reader *r, char *dst, size_t dst_size, size_t max_len, size_t *out_len) {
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
    return finish_string<Inlined>(r, dst, room, out_len);
}

// ---------------------------------------------------------------- bit fields

// Bit fields come from a 64-bit big-endian window over whole bytes, so a
// call costs about the same for 1 bit as for 64.  The end test is made once,
// up front, against the bits left; it gives exactly what taking bits one by
// one would: a field that does not fit consumes every bit that was left.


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
__attribute__((noinline, cold)) inline uint64_t field_near_end(const unsigned char *p, size_t left,
                                                               const unsigned char *data, unsigned skip,
                                                               unsigned want) noexcept {
    return window_near_end(p, left, data) << skip >> (64 - want);
}

// Forced inline: left to itself, gcc lays the exported tazel_bits out with
// one more jump on its common path than the same body written in place.
__attribute__((always_inline)) inline tazel_status read_bits(Reader *r, int nbits, uint64_t *out) {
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

TAZEL_ENGINE_END

/// @endcond
#endif  // TAZEL_ENGINE_READER_HPP
