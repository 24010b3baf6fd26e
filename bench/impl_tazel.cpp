// SPDX-License-Identifier: MIT
// tazel through its public C API, as a user writes and links it: the
// shared library, a static archive, or a static archive with LTO
// (TAZEL_IMPL_NAME says which).  Like any caller, each run tests what open
// answers; with LTO that test is what lets the compiler keep the whole
// handle in registers.
#include "tazel.h"
#include "workloads.h"

#ifndef TAZEL_IMPL_NAME
#define TAZEL_IMPL_NAME "tazel"
#endif

namespace bench {
namespace {

template <typename T, tazel_status (*Read)(tazel_reader *, T *), tazel_endian E>
uint64_t read_all(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), E);
    if (r == nullptr) return 0;
    uint64_t sum = 0;
    T v;
    while (Read(r, &v) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}

uint64_t skip_16(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), TAZEL_BIG_ENDIAN);
    if (r == nullptr) return 0;
    uint64_t n = 0;
    while (tazel_skip(r, 16) == TAZEL_OK) ++n;
    tazel_close(r);
    return n;
}

template <int S>
uint64_t varint(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.varints[S].data(), in.varints[S].size(), TAZEL_BIG_ENDIAN);
    if (r == nullptr) return 0;
    uint64_t sum = 0, v;
    while (tazel_leb128(r, &v, 10) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}

template <int W>
uint64_t bits(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), TAZEL_BIG_ENDIAN);
    if (r == nullptr) return 0;
    uint64_t sum = 0, v;
    while (tazel_bits(r, W, &v) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}

template <size_t C>
uint64_t raw(std::string *) {
    uint8_t *const dst = raw_destination();
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), TAZEL_BIG_ENDIAN);
    if (r == nullptr) return 0;
    uint64_t sum = 0;
    while (tazel_bytes(r, dst, C) == TAZEL_OK) sum += dst[0] + dst[C - 1];
    tazel_close(r);
    return sum;
}

uint64_t strings(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.strings.data(), in.strings.size(), TAZEL_LITTLE_ENDIAN);
    if (r == nullptr) return 0;
    char dst[64];
    size_t len;
    uint64_t sum = 0;
    while (tazel_string_u32(r, dst, sizeof dst, sizeof dst - 1, &len) == TAZEL_OK)
        sum += len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
    tazel_close(r);
    return sum;
}

template <tazel_endian E>
uint64_t append_u32(std::string *capture) {
    const Inputs &in = inputs();
    tazel_writer *w = tazelw_open(0, E);
    if (w == nullptr) return 0;
    for (uint32_t v : in.u32_values) tazelw_u32(w, v);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

template <int S>
uint64_t append_varint(std::string *capture) {
    const Inputs &in = inputs();
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    if (w == nullptr) return 0;
    for (uint64_t v : in.varint_values[S]) tazelw_leb128(w, v);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

uint64_t append_raw_4k(std::string *capture) {
    const Inputs &in = inputs();
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    if (w == nullptr) return 0;
    for (size_t off = 0; off < in.random.size(); off += kChunk) tazelw_bytes(w, in.random.data() + off, kChunk);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

const Register registered{
    {"read_u8", TAZEL_IMPL_NAME, Kind::tazel, read_all<uint8_t, tazel_u8, TAZEL_BIG_ENDIAN>, 0},
    {"read_u32_be", TAZEL_IMPL_NAME, Kind::tazel, read_all<uint32_t, tazel_u32, TAZEL_BIG_ENDIAN>, 0},
    {"read_u32_le", TAZEL_IMPL_NAME, Kind::tazel, read_all<uint32_t, tazel_u32, TAZEL_LITTLE_ENDIAN>, 0},
    {"read_u64_be", TAZEL_IMPL_NAME, Kind::tazel, read_all<uint64_t, tazel_u64, TAZEL_BIG_ENDIAN>, 0},
    {"read_u64_le", TAZEL_IMPL_NAME, Kind::tazel, read_all<uint64_t, tazel_u64, TAZEL_LITTLE_ENDIAN>, 0},
    {"skip_16", TAZEL_IMPL_NAME, Kind::tazel, skip_16, 0},
    {"varint_small", TAZEL_IMPL_NAME, Kind::tazel, varint<0>, 0},
    {"varint_mixed", TAZEL_IMPL_NAME, Kind::tazel, varint<1>, 0},
    {"varint_ten", TAZEL_IMPL_NAME, Kind::tazel, varint<2>, 0},
    {"bits_1", TAZEL_IMPL_NAME, Kind::tazel, bits<1>, 0},
    {"bits_3", TAZEL_IMPL_NAME, Kind::tazel, bits<3>, 0},
    {"bits_7", TAZEL_IMPL_NAME, Kind::tazel, bits<7>, 0},
    {"bits_13", TAZEL_IMPL_NAME, Kind::tazel, bits<13>, 0},
    {"bits_32", TAZEL_IMPL_NAME, Kind::tazel, bits<32>, 0},
    {"bits_64", TAZEL_IMPL_NAME, Kind::tazel, bits<64>, 0},
    {"raw_16", TAZEL_IMPL_NAME, Kind::tazel, raw<16>, 0},
    {"raw_4k", TAZEL_IMPL_NAME, Kind::tazel, raw<kChunk>, 0},
    {"raw_1m", TAZEL_IMPL_NAME, Kind::tazel, raw<kMiB>, 0},
    {"string_16", TAZEL_IMPL_NAME, Kind::tazel, strings, 0},
    {"append_u32_be", TAZEL_IMPL_NAME, Kind::tazel, append_u32<TAZEL_BIG_ENDIAN>, 0},
    {"append_u32_le", TAZEL_IMPL_NAME, Kind::tazel, append_u32<TAZEL_LITTLE_ENDIAN>, 0},
    {"append_varint_small", TAZEL_IMPL_NAME, Kind::tazel, append_varint<0>, 0},
    {"append_varint_mixed", TAZEL_IMPL_NAME, Kind::tazel, append_varint<1>, 0},
    {"append_varint_ten", TAZEL_IMPL_NAME, Kind::tazel, append_varint<2>, 0},
    {"append_raw_4k", TAZEL_IMPL_NAME, Kind::tazel, append_raw_4k, 0},
};

}  // namespace
}  // namespace bench
