// tazel: reader, writer and stateless codec for binary data in memory.
//
// Built without exceptions, RTTI or the C++ runtime: the only things used
// from outside are calloc, malloc, realloc, free and memcpy.

#include "tazel.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "byte_layout.h"

static_assert(sizeof(tazel_status) == 4, "tazel_status must be 32 bits");
static_assert(sizeof(tazel_endian) == 4, "tazel_endian must be 32 bits");
static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE 754 binary32/binary64 expected");

using tazel::layout::is_valid_order;
using tazel::layout::load_uint;
using tazel::layout::store_uint;

// ===========================================================================
// Common definitions and stateless codec
// ===========================================================================

extern "C" TAZEL_API const char *tazel_strerror(tazel_status code) {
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

namespace {

template <typename U>
tazel_status codec_load(const void *src, size_t src_len, tazel_endian order, U *out) {
    if (src == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (src_len < sizeof(U)) return TAZEL_EOF;
    if (!is_valid_order(order)) return TAZEL_INVALID_ARG;
    *out = load_uint<U>(static_cast<const unsigned char *>(src), order);
    return TAZEL_OK;
}

template <typename U>
tazel_status codec_store(void *dst, size_t dst_len, tazel_endian order, U value) {
    if (dst == nullptr) return TAZEL_INVALID_ARG;
    if (dst_len < sizeof(U)) return TAZEL_RANGE;
    if (!is_valid_order(order)) return TAZEL_INVALID_ARG;
    store_uint<U>(static_cast<unsigned char *>(dst), order, value);
    return TAZEL_OK;
}

}  // namespace

extern "C" {

TAZEL_API tazel_status tazel_load_u16(const void *src, size_t src_len, tazel_endian endian, uint16_t *out) {
    return codec_load(src, src_len, endian, out);
}
TAZEL_API tazel_status tazel_load_u32(const void *src, size_t src_len, tazel_endian endian, uint32_t *out) {
    return codec_load(src, src_len, endian, out);
}
TAZEL_API tazel_status tazel_load_u64(const void *src, size_t src_len, tazel_endian endian, uint64_t *out) {
    return codec_load(src, src_len, endian, out);
}
TAZEL_API tazel_status tazel_store_u16(void *dst, size_t dst_len, tazel_endian endian, uint16_t value) {
    return codec_store(dst, dst_len, endian, value);
}
TAZEL_API tazel_status tazel_store_u32(void *dst, size_t dst_len, tazel_endian endian, uint32_t value) {
    return codec_store(dst, dst_len, endian, value);
}
TAZEL_API tazel_status tazel_store_u64(void *dst, size_t dst_len, tazel_endian endian, uint64_t value) {
    return codec_store(dst, dst_len, endian, value);
}

}  // extern "C"

// ===========================================================================
// Reader
// ===========================================================================

struct tazel_reader {
    const unsigned char *data;  // caller's bytes, only ever read
    size_t size;
    size_t pos;                 // next byte; never above size
    tazel_endian endian;        // always 0 or 1
    uint32_t bit_pos;           // bits taken from data[pos]; nonzero only while pos < size
    tazel_status last_error;
};

namespace {

using Reader = tazel_reader;

inline tazel_status record(Reader *r, tazel_status status) {
    r->last_error = status;
    return status;
}

// The one answer to "what happens to a partly consumed byte": a byte-level
// read skips what is left of it.  bit_pos is only ever nonzero inside the
// data, so the step never moves past the end.
inline void align_to_byte(Reader *r) {
    if (__builtin_expect(r->bit_pos != 0, 0)) {
        r->bit_pos = 0;
        r->pos++;
    }
}

inline size_t bytes_left(const Reader *r) { return r->size - r->pos; }

// A read that has to put the cursor back remembers the whole of it.
struct Cursor {
    size_t pos;
    uint32_t bit_pos;
};
inline Cursor save_cursor(const Reader *r) { return Cursor{r->pos, r->bit_pos}; }
inline void restore_cursor(Reader *r, Cursor c) {
    r->pos = c.pos;
    r->bit_pos = c.bit_pos;
}

// Every fixed-width read at the cursor, after its pointer tests.
template <typename U>
inline tazel_status read_uint(Reader *r, U *out) {
    align_to_byte(r);
    if (__builtin_expect(bytes_left(r) < sizeof(U), 0)) return record(r, TAZEL_EOF);
    *out = load_uint<U>(r->data + r->pos, r->endian);
    r->pos += sizeof(U);
    return record(r, TAZEL_OK);
}

// Signed and floating-point reads deliver the unsigned pattern of their width.
template <typename U, typename T>
inline tazel_status read_as(Reader *r, T *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    U bits;
    tazel_status s = read_uint(r, &bits);
    if (s == TAZEL_OK) *out = tazel::layout::bit_cast<T>(bits);
    return s;
}

template <typename U>
inline tazel_status read_checked(Reader *r, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    return read_uint(r, out);
}

// Short runs are the common case of field-by-field parsing: two fixed-size
// overlapping copies compile to a pair of loads and stores where a call to
// memcpy would cost more than the bytes.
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

// Raw runs, character fields and skips: dst may be null, then nothing is copied.
inline tazel_status read_run(Reader *r, void *dst, size_t n) {
    align_to_byte(r);
    if (n > bytes_left(r)) return record(r, TAZEL_EOF);
    const unsigned char *src = r->data + r->pos;
    r->pos += n;
    record(r, TAZEL_OK);
    if (dst != nullptr) copy_run(static_cast<unsigned char *>(dst), src, n);
    return TAZEL_OK;
}

template <typename U>
inline tazel_status peek_uint(Reader *r, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    const Cursor at = save_cursor(r);
    tazel_status s = read_uint(r, out);
    restore_cursor(r, at);
    return s;
}

template <typename U>
inline tazel_status read_uint_at(Reader *r, size_t offset, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (offset > r->size || r->size - offset < sizeof(U)) return record(r, TAZEL_RANGE);
    *out = load_uint<U>(r->data + offset, r->endian);
    return record(r, TAZEL_OK);
}

}  // namespace

extern "C" {

TAZEL_API tazel_reader *tazel_open(const void *data, size_t size, tazel_endian endian) {
    if (data == nullptr && size != 0) return nullptr;
    if (!is_valid_order(endian)) return nullptr;
    auto *r = static_cast<Reader *>(calloc(1, sizeof(Reader)));
    if (r == nullptr) return nullptr;
    r->data = static_cast<const unsigned char *>(data);
    r->size = size;
    r->endian = endian;
    r->last_error = TAZEL_OK;
    return r;
}

TAZEL_API void tazel_close(tazel_reader *r) { free(r); }

TAZEL_API tazel_status tazel_set_endian(tazel_reader *r, tazel_endian endian) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    if (!is_valid_order(endian)) return record(r, TAZEL_INVALID_ARG);
    r->endian = endian;
    return record(r, TAZEL_OK);
}

TAZEL_API tazel_status tazel_seek(tazel_reader *r, size_t pos) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    if (pos > r->size) return record(r, TAZEL_RANGE);
    r->pos = pos;
    r->bit_pos = 0;
    return record(r, TAZEL_OK);
}

TAZEL_API size_t tazel_tell(const tazel_reader *r) { return r != nullptr ? r->pos : 0; }
TAZEL_API size_t tazel_remaining(const tazel_reader *r) { return r != nullptr ? bytes_left(r) : 0; }
TAZEL_API size_t tazel_size(const tazel_reader *r) { return r != nullptr ? r->size : 0; }
TAZEL_API tazel_status tazel_last_error(const tazel_reader *r) {
    return r != nullptr ? r->last_error : TAZEL_INVALID_ARG;
}

TAZEL_API void tazel_bit_align(tazel_reader *r) {
    if (r != nullptr) align_to_byte(r);
}

TAZEL_API tazel_status tazel_u8(tazel_reader *r, uint8_t *out) { return read_checked(r, out); }
TAZEL_API tazel_status tazel_u16(tazel_reader *r, uint16_t *out) { return read_checked(r, out); }
TAZEL_API tazel_status tazel_u32(tazel_reader *r, uint32_t *out) { return read_checked(r, out); }
TAZEL_API tazel_status tazel_u64(tazel_reader *r, uint64_t *out) { return read_checked(r, out); }

// A null out is refused like the unsigned reads refuse it, rather than written through.
TAZEL_API tazel_status tazel_i8(tazel_reader *r, int8_t *out) { return read_as<uint8_t>(r, out); }
TAZEL_API tazel_status tazel_i16(tazel_reader *r, int16_t *out) { return read_as<uint16_t>(r, out); }
TAZEL_API tazel_status tazel_i32(tazel_reader *r, int32_t *out) { return read_as<uint32_t>(r, out); }
TAZEL_API tazel_status tazel_i64(tazel_reader *r, int64_t *out) { return read_as<uint64_t>(r, out); }
TAZEL_API tazel_status tazel_f32(tazel_reader *r, float *out) { return read_as<uint32_t>(r, out); }
TAZEL_API tazel_status tazel_f64(tazel_reader *r, double *out) { return read_as<uint64_t>(r, out); }

TAZEL_API tazel_status tazel_bytes(tazel_reader *r, void *dst, size_t n) {
    if (r == nullptr || (dst == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return read_run(r, dst, n);
}

TAZEL_API tazel_status tazel_ascii(tazel_reader *r, char *dst, size_t n) {
    if (r == nullptr || (dst == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return read_run(r, dst, n);
}

TAZEL_API tazel_status tazel_skip(tazel_reader *r, size_t n) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    return read_run(r, nullptr, n);
}

TAZEL_API tazel_status tazel_peek_u8(tazel_reader *r, uint8_t *out) { return peek_uint(r, out); }
TAZEL_API tazel_status tazel_peek_u16(tazel_reader *r, uint16_t *out) { return peek_uint(r, out); }
TAZEL_API tazel_status tazel_peek_u32(tazel_reader *r, uint32_t *out) { return peek_uint(r, out); }
TAZEL_API tazel_status tazel_peek_u64(tazel_reader *r, uint64_t *out) { return peek_uint(r, out); }

TAZEL_API tazel_status tazel_u8_at(tazel_reader *r, size_t offset, uint8_t *out) {
    return read_uint_at(r, offset, out);
}
TAZEL_API tazel_status tazel_u16_at(tazel_reader *r, size_t offset, uint16_t *out) {
    return read_uint_at(r, offset, out);
}
TAZEL_API tazel_status tazel_u32_at(tazel_reader *r, size_t offset, uint32_t *out) {
    return read_uint_at(r, offset, out);
}
TAZEL_API tazel_status tazel_u64_at(tazel_reader *r, size_t offset, uint64_t *out) {
    return read_uint_at(r, offset, out);
}

}  // extern "C"

namespace {

constexpr size_t leb128_max_bytes = tazel::layout::leb128_max_bytes;

// Decodes a varint at p whose first byte continues, looking at no more than
// n (2 to 10) bytes.  Answers the byte count, or 0 with *status set.  When
// all ten bytes are known to be there (FullLength) the trip count is a
// constant, so the loop has no bound of its own to test and unrolls.
template <bool FullLength>
inline size_t decode_leb128_tail(const unsigned char *p, size_t n, uint64_t *value, tazel_status *status) {
    uint64_t v = p[0] & 0x7F;
    const size_t groups = FullLength ? leb128_max_bytes - 1 : (n < leb128_max_bytes ? n : leb128_max_bytes - 1);
    for (size_t k = 1; k < groups; ++k) {
        const uint64_t b = p[k];
        v |= (b & 0x7F) << (7 * k);
        if (b < 0x80) {
            *value = v;
            return k + 1;
        }
    }
    if (!FullLength && n < leb128_max_bytes) {
        *status = TAZEL_EOF;  // still continuing where the limit or the data ends
        return 0;
    }
    // The tenth byte carries bit 63 alone; a continuation bit there is invalid.
    const unsigned char last = p[leb128_max_bytes - 1];
    if (last & 0x80) {
        *status = TAZEL_INVALID_ARG;
        return 0;
    }
    *value = v | uint64_t(last & 1) << 63;
    return leb128_max_bytes;
}

}  // namespace

extern "C" TAZEL_API tazel_status tazel_leb128(tazel_reader *r, uint64_t *out, size_t max_bytes) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (max_bytes == 0) return record(r, TAZEL_INVALID_ARG);
    align_to_byte(r);
    const size_t avail = bytes_left(r);
    if (avail == 0) return record(r, TAZEL_EOF);
    const unsigned char *p = r->data + r->pos;
    // One byte is the common case by far, and any limit allows it.
    if (__builtin_expect(p[0] < 0x80, 1)) {
        *out = p[0];
        r->pos += 1;
        return record(r, TAZEL_OK);
    }
    size_t n = max_bytes < leb128_max_bytes ? max_bytes : leb128_max_bytes;
    if (n > avail) n = avail;
    uint64_t value;
    tazel_status status = TAZEL_EOF;
    size_t taken;
    if (n == leb128_max_bytes) {
        taken = tazel::layout::decode_leb128_word(load_uint<uint64_t>(p, TAZEL_LITTLE_ENDIAN), &value);
        if (taken == 0) taken = decode_leb128_tail<true>(p, n, &value, &status);
    } else if (n == 1) {
        taken = 0;  // continues, but nothing more may be read
    } else {
        taken = decode_leb128_tail<false>(p, n, &value, &status);
    }
    if (taken == 0) return record(r, status);  // nothing moved past the aligned start
    *out = value;
    r->pos += taken;
    return record(r, TAZEL_OK);
}

extern "C" TAZEL_API tazel_status tazel_string_u32(tazel_reader *r, char *dst, size_t dst_size,
                                                   size_t max_len, size_t *out_len) {
    if (r == nullptr || dst == nullptr) return TAZEL_INVALID_ARG;
    const Cursor before = save_cursor(r);
    align_to_byte(r);
    constexpr size_t prefix = sizeof(uint32_t);
    tazel_status status;
    if (bytes_left(r) < prefix) {
        status = TAZEL_EOF;
    } else {
        const size_t len = load_uint<uint32_t>(r->data + r->pos, r->endian);
        const size_t payload_left = bytes_left(r) - prefix;
        // Both size limits come before the payload test.
        if (len > max_len || len >= dst_size) {
            status = TAZEL_TOO_LARGE;
        } else if (len > payload_left) {
            status = TAZEL_EOF;
        } else {
            // The bookkeeping comes before the copy, so that nothing has to
            // live across the call to memcpy.
            const unsigned char *payload = r->data + r->pos + prefix;
            dst[len] = '\0';
            r->pos += prefix + len;
            if (out_len != nullptr) *out_len = len;
            record(r, TAZEL_OK);
            if (len != 0) memcpy(dst, payload, len);
            return TAZEL_OK;
        }
    }
    restore_cursor(r, before);
    return record(r, status);
}

// Bit fields come from a 64-bit big-endian window over whole bytes, so a
// call costs about the same for 1 bit as for 64.  The end test is made once,
// up front, against the bits left; it gives exactly what taking bits one by
// one would: a field that does not fit consumes every bit that was left.
extern "C" TAZEL_API tazel_status tazel_bits(tazel_reader *r, int nbits, uint64_t *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    if (nbits < 1 || nbits > 64) return record(r, TAZEL_INVALID_ARG);
    const unsigned want = static_cast<unsigned>(nbits);
    const size_t left = bytes_left(r);
    const unsigned char *p = r->data + r->pos;
    uint64_t window;
    if (__builtin_expect(left >= 9, 1)) {
        // Nine bytes hold at least 65 bits whatever bit_pos is.
        window = load_uint<uint64_t>(p, TAZEL_BIG_ENDIAN);
    } else {
        // Only a short tail needs the exact count (which cannot overflow).
        if (left * 8 - r->bit_pos < want) {
            r->pos = r->size;
            r->bit_pos = 0;
            return record(r, TAZEL_EOF);
        }
        window = 0;
        for (size_t i = 0; i < left && i < 8; ++i) window |= uint64_t(p[i]) << (56 - 8 * i);
    }
    const unsigned skip = r->bit_pos;
    const unsigned span = skip + want;  // bits from the start of data[pos], at most 71
    window <<= skip;
    if (span > 64) window |= uint64_t(p[8]) >> (8 - skip);  // 9 bytes exist: checked above
    *out = window >> (64 - want);
    r->pos += span / 8;
    r->bit_pos = span % 8;
    return record(r, TAZEL_OK);
}

// ===========================================================================
// Writer
// ===========================================================================

struct tazel_writer {
    uint8_t *data;  // owned; never null while open
    size_t len;     // bytes written
    size_t cap;     // bytes allocated; the opening capacity times a power of two
    tazel_endian endian;
    tazel_status last_error;
};

namespace {

using Writer = tazel_writer;

constexpr size_t default_capacity = 64;

inline tazel_status record(Writer *w, tazel_status status) {
    w->last_error = status;
    return status;
}

// The one growth rule: room for k more bytes, by doubling the capacity and
// resizing once.  Nothing changes when it fails.  The fit test subtracts, so
// a count near SIZE_MAX cannot wrap the sum.  The resize is kept out of
// line: every append inlines the fit test, and none pays for the call.
__attribute__((noinline, cold)) bool grow_by_doubling(Writer *w, size_t k) {
    if (k > SIZE_MAX - w->len) return false;  // no buffer could hold it
    const size_t need = w->len + k;
    size_t candidate = w->cap;
    while (candidate < need) {
        if (candidate > SIZE_MAX / 2) return false;  // the top bit is set: doubling cannot reach
        candidate *= 2;
    }
    void *grown = realloc(w->data, candidate);
    if (grown == nullptr) return false;
    w->data = static_cast<uint8_t *>(grown);
    w->cap = candidate;
    return true;
}

inline bool grow_for(Writer *w, size_t k) {
    if (__builtin_expect(k <= w->cap - w->len, 1)) return true;
    return grow_by_doubling(w, k);
}

template <typename U>
inline bool put_uint(Writer *w, U value) {
    if (!grow_for(w, sizeof(U))) return false;
    store_uint<U>(w->data + w->len, w->endian, value);
    w->len += sizeof(U);
    return true;
}

template <typename U>
inline tazel_status append_uint(Writer *w, U value) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    return record(w, put_uint(w, value) ? TAZEL_OK : TAZEL_OOM);
}

// A source inside the writer's own buffer (a caller repeating part of its
// output) would dangle once a growth moves the buffer; its offset does not.
// The integer comparison avoids ordering pointers into unrelated objects.
struct Source {
    const uint8_t *bytes;  // a source outside the buffer
    size_t offset;         // a source inside it
    bool inside;
};

inline Source locate_source(const Writer *w, const void *src) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t base = reinterpret_cast<uintptr_t>(w->data);
    if (src != nullptr && s >= base && s - base < w->cap)
        return Source{nullptr, static_cast<size_t>(s - base), true};
    return Source{static_cast<const uint8_t *>(src), 0, false};
}

// Makes room for n bytes and appends them from a source located before the
// growth; false, with nothing appended, when the growth fails.
inline bool put_source(Writer *w, Source from, size_t n) {
    if (!grow_for(w, n)) return false;
    if (n == 0) return true;
    uint8_t *dst = w->data + w->len;
    if (!from.inside) {
        memcpy(dst, from.bytes, n);
    } else if (from.offset <= w->len && n <= w->len - from.offset) {
        memcpy(dst, w->data + from.offset, n);  // written bytes: they end where dst begins
    } else {
        // A range that runs past len reads the undefined tail and overlaps
        // the destination; copied forward byte by byte, it stays defined.
        const uint8_t *src = w->data + from.offset;
        for (size_t i = 0; i < n; ++i) dst[i] = src[i];
    }
    w->len += n;
    return true;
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
    w->cap = cap;
    w->endian = endian;
    w->last_error = TAZEL_OK;
    return w;
}

TAZEL_API void tazelw_close(tazel_writer *w) {
    if (w == nullptr) return;
    free(w->data);
    free(w);
}

TAZEL_API tazel_status tazelw_set_endian(tazel_writer *w, tazel_endian endian) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    if (!is_valid_order(endian)) return record(w, TAZEL_INVALID_ARG);
    w->endian = endian;
    return record(w, TAZEL_OK);
}

TAZEL_API uint8_t *tazelw_data(tazel_writer *w) { return w != nullptr ? w->data : nullptr; }
TAZEL_API size_t tazelw_len(const tazel_writer *w) { return w != nullptr ? w->len : 0; }
TAZEL_API tazel_status tazelw_last_error(const tazel_writer *w) {
    return w != nullptr ? w->last_error : TAZEL_INVALID_ARG;
}

TAZEL_API tazel_status tazelw_u8(tazel_writer *w, uint8_t value) { return append_uint(w, value); }
TAZEL_API tazel_status tazelw_u16(tazel_writer *w, uint16_t value) { return append_uint(w, value); }
TAZEL_API tazel_status tazelw_u32(tazel_writer *w, uint32_t value) { return append_uint(w, value); }
TAZEL_API tazel_status tazelw_u64(tazel_writer *w, uint64_t value) { return append_uint(w, value); }
TAZEL_API tazel_status tazelw_i16(tazel_writer *w, int16_t value) {
    return append_uint(w, tazel::layout::bit_cast<uint16_t>(value));
}
TAZEL_API tazel_status tazelw_i32(tazel_writer *w, int32_t value) {
    return append_uint(w, tazel::layout::bit_cast<uint32_t>(value));
}
TAZEL_API tazel_status tazelw_i64(tazel_writer *w, int64_t value) {
    return append_uint(w, tazel::layout::bit_cast<uint64_t>(value));
}
TAZEL_API tazel_status tazelw_f32(tazel_writer *w, float value) {
    return append_uint(w, tazel::layout::bit_cast<uint32_t>(value));
}
TAZEL_API tazel_status tazelw_f64(tazel_writer *w, double value) {
    return append_uint(w, tazel::layout::bit_cast<uint64_t>(value));
}

TAZEL_API tazel_status tazelw_bytes(tazel_writer *w, const void *src, size_t n) {
    if (w == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return record(w, put_source(w, locate_source(w, src), n) ? TAZEL_OK : TAZEL_OOM);
}

TAZEL_API tazel_status tazelw_leb128(tazel_writer *w, uint64_t value) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    // One byte, the common case, is a plain byte append.
    if (value < 0x80) return record(w, put_uint(w, static_cast<uint8_t>(value)) ? TAZEL_OK : TAZEL_OOM);
    // Encoded whole first, so that the growth is asked once and a failure leaves no part behind.
    const tazel::layout::Leb128Bytes encoded = tazel::layout::encode_leb128(value);
    if (!grow_for(w, encoded.size)) return record(w, TAZEL_OOM);
    uint8_t *dst = w->data + w->len;
    if (w->cap - w->len >= tazel::layout::leb128_max_bytes) {
        // Room for all ten: fixed-size stores, the bytes past the varint
        // landing in the undefined tail, where nothing reads them.
        store_uint<uint64_t>(dst, TAZEL_LITTLE_ENDIAN, encoded.low);
        if (encoded.size > 8) store_uint<uint16_t>(dst + 8, TAZEL_LITTLE_ENDIAN, encoded.high);
    } else {
        for (size_t k = 0; k < encoded.size; ++k) dst[k] = tazel::layout::leb128_byte(encoded, k);
    }
    w->len += encoded.size;
    return record(w, TAZEL_OK);
}

TAZEL_API tazel_status tazelw_string_u32(tazel_writer *w, const char *src, size_t n) {
    if (w == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    // A shift, not a comparison with UINT32_MAX: with a 32-bit size_t that
    // comparison is always false, which gcc reports (-Wtype-limits).
    if (static_cast<uint64_t>(n) >> 32 != 0) return record(w, TAZEL_TOO_LARGE);
    const Source from = locate_source(w, src);
    if (!put_uint(w, static_cast<uint32_t>(n))) return record(w, TAZEL_OOM);
    // The prefix stays when the payload cannot grow: callers can see how far the write got.
    return record(w, put_source(w, from, n) ? TAZEL_OK : TAZEL_OOM);
}

}  // extern "C"
