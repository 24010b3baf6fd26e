// SPDX-License-Identifier: MIT
/// @file tazel/engine/writer.hpp
/// @brief The writer's engine: the buffer, its growth by doubling, every
/// append's fast and slow paths, and what each failure leaves.
///
/// The library's writer handle is this state behind the C functions;
/// tazel::writer holds the same state and calls the same code in place.
/// Not an interface of its own.
//
//   append_*   a write that records its status; put_* stores and records
//              nothing
//   cur        the writer's next byte
#ifndef TAZEL_ENGINE_WRITER_HPP
#define TAZEL_ENGINE_WRITER_HPP
/// @cond TAZEL_DETAIL

#include <stdlib.h>

#include "layout.hpp"

TAZEL_ENGINE_BEGIN  // NOLINT(cert-dcl59-cpp): unnamed only in the library's own copy

// Pointers for the same reason as the reader's cursor.
struct writer_state {
    uint8_t *cur;    // where the next byte goes: one past the bytes written
    uint8_t *limit;  // one past the bytes allocated; the opening capacity times a power of two
    uint8_t *data;   // owned (malloc); never null while open
    bool swap;       // the order is not the host's
    tazel_status last_error;
};

using Writer = writer_state;

using layout::copy_run;
using layout::copy_short;
using layout::short_run;
using layout::store_uint;
using layout::string_prefix;

inline constexpr size_t default_capacity = 64;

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
__attribute__((noinline, cold)) inline Grown grow_by_doubling(uint8_t *data, size_t len, size_t cap, size_t k) noexcept {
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
__attribute__((noinline, cold)) inline tazel_status append_uint_slow(Writer *w, U value) noexcept {
    return record(w, put_uint(w, value) ? TAZEL_OK : TAZEL_OOM);
}

// A fixed-width append, with its status recorded.
template <typename U>
inline tazel_status append_uint(Writer *w, U value) {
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
__attribute__((noinline, cold)) inline void copy_forward(uint8_t *dst, const uint8_t *src, size_t n) noexcept {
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
__attribute__((noinline, cold)) inline tazel_status append_bytes_slow(Writer *w, const void *src, size_t n) noexcept {
    return record(w, put_source(w, locate_source(w, src), n) ? TAZEL_OK : TAZEL_OOM);
}

// The rest of tazelw_string_u32 past its null handle test: a null source,
// a long payload (too long, even), little room left, or a source in the
// buffer.  The prefix stays when the payload cannot grow: callers can see
// how far the write got.
__attribute__((noinline)) inline tazel_status append_string_slow(Writer *w, const char *src, size_t n) noexcept {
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
__attribute__((noinline)) inline size_t put_varint(uint8_t *dst, uint64_t value, size_t room) noexcept {
    const leb128::Encoded encoded = leb128::encode(value);
    leb128::store(dst, encoded, room);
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
__attribute__((noinline, cold)) inline tazel_status append_varint_slow(Writer *w, uint64_t value) noexcept {
    if (!grow_for(w, leb128::encoded_size(value))) return record(w, TAZEL_OOM);
    return append_varint(w, value);
}

// ---------------------------------------------------------- the whole writes
// Each is a C function's body past its pointer tests.

// The state with a buffer of initial_cap bytes (0: the default); false,
// with nothing allocated, when the buffer cannot be.
inline bool open_writer(Writer *w, size_t initial_cap, bool swap) {
    const size_t cap = initial_cap != 0 ? initial_cap : default_capacity;
    w->data = static_cast<uint8_t *>(malloc(cap));
    if (w->data == nullptr) return false;
    w->cur = w->data;
    w->limit = w->data + cap;
    w->swap = swap;
    w->last_error = TAZEL_OK;
    return true;
}

inline void close_writer(Writer *w) { free(w->data); }

inline tazel_status append_bytes(Writer *w, const void *src, size_t n) {
    // A run that fits, from outside the buffer, is appended here.
    if (__builtin_expect(!has_room(w, n) || in_buffer(w, src), 0)) return append_bytes_slow(w, src, n);
    uint8_t *at = w->cur;
    w->cur = at + n;
    record(w, TAZEL_OK);
    copy_run(at, static_cast<const uint8_t *>(src), n);
    return TAZEL_OK;
}

inline tazel_status append_leb128(Writer *w, uint64_t value) {
    if (__builtin_expect(leb128::is_last_byte(value), 1)) return append_uint(w, static_cast<uint8_t>(value));
    // With room for the longest varint, nothing can fail.
    if (__builtin_expect(!has_room(w, leb128::max_bytes), 0)) return append_varint_slow(w, value);
    return append_varint(w, value);
}

inline tazel_status append_string(Writer *w, const char *src, size_t n) {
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

TAZEL_ENGINE_END

/// @endcond
#endif  // TAZEL_ENGINE_WRITER_HPP
