// SPDX-License-Identifier: MIT
// tazel: reader, writer and stateless codec for binary data in memory.
//
// Built without exceptions, RTTI or the C++ runtime: the only things used
// from outside are calloc, malloc, realloc, free and memcpy.
//
// The reader's and the writer's logic is the engine (include/tazel/engine/),
// inline code that tazel.hpp also runs in place; this file is the C face
// over it: the handles on the heap, the pointer tests, the exports.

#include "tazel.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// The library's own engine has internal linkage (engine/layout.hpp says why).
#define TAZEL_ENGINE_LOCAL 1
#include "tazel/engine/reader.hpp"
#include "tazel/engine/writer.hpp"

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
// (docs/design.md, "Inlining: what is forced and why", has the figures).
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

namespace engine = tazel::engine;
using engine::record;
using engine::layout::is_valid_order;
using engine::layout::load_uint;
using engine::layout::needs_swap;
using engine::layout::store_uint;

// ===========================================================================
// What both handles share
// ===========================================================================

namespace {

template <typename Handle>
inline tazel_status set_endian(Handle *h, tazel_endian endian) {
    if (h == nullptr) return TAZEL_INVALID_ARG;
    return engine::set_order(h, endian);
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

// The handle is the engine's state, which the header leaves incomplete.
struct tazel_reader : engine::reader_state {};

namespace {

using Reader = tazel_reader;

template <typename U>
inline tazel_status read_uint(Reader *r, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    return engine::take_uint(r, out);
}

template <typename U, typename T>
inline tazel_status read_uint_as(Reader *r, T *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    const bool swap = r->swap;
    return engine::take_uint_as<U>(r, swap, out);
}

template <typename U>
inline tazel_status peek_uint(Reader *r, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    return engine::peek_uint(r, r->swap, out);
}

template <typename U>
inline tazel_status read_uint_at(Reader *r, size_t offset, U *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    return engine::read_uint_at(r, r->swap, offset, out);
}

// Compiled for LTO, a read inlines into its caller: the string read's slow
// part then leaves the handle to it (engine::finish_string).
#if defined(TAZEL_INLINED_BY_LTO)
constexpr bool inlined_by_lto = true;
#else
constexpr bool inlined_by_lto = false;
#endif

}  // namespace

extern "C" {

TAZEL_API tazel_reader *tazel_open(const void *data, size_t size, tazel_endian endian) {
    if (data == nullptr && size != 0) return nullptr;
    if (!is_valid_order(endian)) return nullptr;
    auto *r = static_cast<Reader *>(calloc(1, sizeof(Reader)));
    if (r == nullptr) return nullptr;
    engine::open_reader(r, static_cast<const unsigned char *>(data), size, needs_swap(endian));
    return r;
}

TAZEL_API void tazel_close(tazel_reader *r) { free(r); }

TAZEL_FAST_PATH tazel_status tazel_set_endian(tazel_reader *r, tazel_endian endian) { return set_endian(r, endian); }

TAZEL_FAST_PATH tazel_status tazel_seek(tazel_reader *r, size_t pos) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    return engine::seek(r, pos);
}

TAZEL_FAST_PATH size_t tazel_tell(const tazel_reader *r) {
    return r != nullptr ? static_cast<size_t>(r->cur - r->data) : 0;
}
TAZEL_FAST_PATH size_t tazel_remaining(const tazel_reader *r) { return r != nullptr ? engine::bytes_left(r) : 0; }
TAZEL_FAST_PATH size_t tazel_size(const tazel_reader *r) { return r != nullptr ? engine::data_size(r) : 0; }
TAZEL_FAST_PATH tazel_status tazel_last_error(const tazel_reader *r) { return last_error(r); }

TAZEL_FAST_PATH void tazel_bit_align(tazel_reader *r) {
    if (r != nullptr) engine::align_to_byte(r);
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
    return engine::read_run(r, dst, n);
}

TAZEL_FAST_PATH tazel_status tazel_ascii(tazel_reader *r, char *dst, size_t n) {
    if (r == nullptr || (dst == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return engine::read_run(r, dst, n);
}

TAZEL_FAST_PATH tazel_status tazel_skip(tazel_reader *r, size_t n) {
    if (r == nullptr) return TAZEL_INVALID_ARG;
    return engine::read_run(r, nullptr, n);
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
    return engine::read_leb128(r, out, max_bytes);
}

TAZEL_FAST_PATH tazel_status tazel_string_u32(tazel_reader *r, char *dst, size_t dst_size, size_t max_len,
                                              size_t *out_len) {
    if (r == nullptr || dst == nullptr) return TAZEL_INVALID_ARG;
    return engine::read_string<inlined_by_lto>(r, dst, dst_size, max_len, out_len);
}

TAZEL_FAST_PATH tazel_status tazel_bits(tazel_reader *r, int nbits, uint64_t *out) {
    if (r == nullptr || out == nullptr) return TAZEL_INVALID_ARG;
    return engine::read_bits(r, nbits, out);
}

}  // extern "C"

// ===========================================================================
// Writer
// ===========================================================================

struct tazel_writer : engine::writer_state {};

namespace {

using Writer = tazel_writer;

template <typename U>
inline tazel_status append_uint(Writer *w, U value) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    return engine::append_uint(w, value);
}

}  // namespace

extern "C" {

TAZEL_API tazel_writer *tazelw_open(size_t initial_cap, tazel_endian endian) {
    if (!is_valid_order(endian)) return nullptr;
    auto *w = static_cast<Writer *>(calloc(1, sizeof(Writer)));
    if (w == nullptr) return nullptr;
    if (!engine::open_writer(w, initial_cap, needs_swap(endian))) {
        free(w);
        return nullptr;
    }
    return w;
}

TAZEL_API void tazelw_close(tazel_writer *w) {
    if (w == nullptr) return;
    engine::close_writer(w);
    free(w);
}

TAZEL_FAST_PATH tazel_status tazelw_set_endian(tazel_writer *w, tazel_endian endian) { return set_endian(w, endian); }

TAZEL_FAST_PATH uint8_t *tazelw_data(tazel_writer *w) { return w != nullptr ? w->data : nullptr; }
TAZEL_FAST_PATH size_t tazelw_len(const tazel_writer *w) { return w != nullptr ? engine::length(w) : 0; }
TAZEL_FAST_PATH tazel_status tazelw_last_error(const tazel_writer *w) { return last_error(w); }

TAZEL_FAST_PATH tazel_status tazelw_u8(tazel_writer *w, uint8_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_u16(tazel_writer *w, uint16_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_u32(tazel_writer *w, uint32_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_u64(tazel_writer *w, uint64_t value) { return append_uint(w, value); }
TAZEL_FAST_PATH tazel_status tazelw_i16(tazel_writer *w, int16_t value) {
    return append_uint(w, engine::layout::bit_cast<uint16_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_i32(tazel_writer *w, int32_t value) {
    return append_uint(w, engine::layout::bit_cast<uint32_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_i64(tazel_writer *w, int64_t value) {
    return append_uint(w, engine::layout::bit_cast<uint64_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_f32(tazel_writer *w, float value) {
    return append_uint(w, engine::layout::bit_cast<uint32_t>(value));
}
TAZEL_FAST_PATH tazel_status tazelw_f64(tazel_writer *w, double value) {
    return append_uint(w, engine::layout::bit_cast<uint64_t>(value));
}

TAZEL_FAST_PATH tazel_status tazelw_bytes(tazel_writer *w, const void *src, size_t n) {
    if (w == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
    return engine::append_bytes(w, src, n);
}

TAZEL_FAST_PATH tazel_status tazelw_leb128(tazel_writer *w, uint64_t value) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    return engine::append_leb128(w, value);
}

TAZEL_FAST_PATH tazel_status tazelw_string_u32(tazel_writer *w, const char *src, size_t n) {
    if (w == nullptr) return TAZEL_INVALID_ARG;
    return engine::append_string(w, src, n);
}

}  // extern "C"
