// tazel: reader, writer and stateless codec for binary data in memory.
//
// Built without exceptions, RTTI or the C++ runtime: the only things used
// from outside are calloc, malloc, realloc, free and memcpy/memmove.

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

//@READER@
