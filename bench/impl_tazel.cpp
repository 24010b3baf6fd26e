// tazel through its public C API, as a user links it.
#include "tazel.h"
#include "workloads.h"

namespace bench {
namespace {

template <typename T, tazel_status (*Read)(tazel_reader *, T *), tazel_endian E>
uint64_t read_all(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), E);
    uint64_t sum = 0;
    T v;
    while (Read(r, &v) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}

uint64_t skip_16(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), TAZEL_BIG_ENDIAN);
    uint64_t n = 0;
    while (tazel_skip(r, 16) == TAZEL_OK) ++n;
    tazel_close(r);
    return n;
}

template <int S>
uint64_t varint(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.varints[S].data(), in.varints[S].size(), TAZEL_BIG_ENDIAN);
    uint64_t sum = 0, v;
    while (tazel_leb128(r, &v, 10) == TAZEL_OK) sum += v;
    tazel_close(r);
    return sum;
}

template <int W>
uint64_t bits(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.random.data(), in.random.size(), TAZEL_BIG_ENDIAN);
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
    uint64_t sum = 0;
    while (tazel_bytes(r, dst, C) == TAZEL_OK) sum += dst[0] + dst[C - 1];
    tazel_close(r);
    return sum;
}

uint64_t strings(std::string *) {
    const Inputs &in = inputs();
    tazel_reader *r = tazel_open(in.strings.data(), in.strings.size(), TAZEL_LITTLE_ENDIAN);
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
    for (uint32_t v : in.u32_values) tazelw_u32(w, v);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

template <int S>
uint64_t append_varint(std::string *capture) {
    const Inputs &in = inputs();
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    for (uint64_t v : in.varint_values[S]) tazelw_leb128(w, v);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

uint64_t append_raw_4k(std::string *capture) {
    const Inputs &in = inputs();
    tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
    for (size_t off = 0; off < in.random.size(); off += kChunk) tazelw_bytes(w, in.random.data() + off, kChunk);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

const Register registered{
    {"read_u8", "tazel", Kind::tazel, read_all<uint8_t, tazel_u8, TAZEL_BIG_ENDIAN>, 0},
    {"read_u32_be", "tazel", Kind::tazel, read_all<uint32_t, tazel_u32, TAZEL_BIG_ENDIAN>, 0},
    {"read_u32_le", "tazel", Kind::tazel, read_all<uint32_t, tazel_u32, TAZEL_LITTLE_ENDIAN>, 0},
    {"read_u64_be", "tazel", Kind::tazel, read_all<uint64_t, tazel_u64, TAZEL_BIG_ENDIAN>, 0},
    {"read_u64_le", "tazel", Kind::tazel, read_all<uint64_t, tazel_u64, TAZEL_LITTLE_ENDIAN>, 0},
    {"skip_16", "tazel", Kind::tazel, skip_16, 0},
    {"varint_small", "tazel", Kind::tazel, varint<0>, 0},
    {"varint_mixed", "tazel", Kind::tazel, varint<1>, 0},
    {"varint_ten", "tazel", Kind::tazel, varint<2>, 0},
    {"bits_1", "tazel", Kind::tazel, bits<1>, 0},
    {"bits_3", "tazel", Kind::tazel, bits<3>, 0},
    {"bits_7", "tazel", Kind::tazel, bits<7>, 0},
    {"bits_13", "tazel", Kind::tazel, bits<13>, 0},
    {"bits_32", "tazel", Kind::tazel, bits<32>, 0},
    {"bits_64", "tazel", Kind::tazel, bits<64>, 0},
    {"raw_16", "tazel", Kind::tazel, raw<16>, 0},
    {"raw_4k", "tazel", Kind::tazel, raw<kChunk>, 0},
    {"raw_1m", "tazel", Kind::tazel, raw<kMiB>, 0},
    {"string_16", "tazel", Kind::tazel, strings, 0},
    {"append_u32_be", "tazel", Kind::tazel, append_u32<TAZEL_BIG_ENDIAN>, 0},
    {"append_u32_le", "tazel", Kind::tazel, append_u32<TAZEL_LITTLE_ENDIAN>, 0},
    {"append_varint_small", "tazel", Kind::tazel, append_varint<0>, 0},
    {"append_varint_mixed", "tazel", Kind::tazel, append_varint<1>, 0},
    {"append_varint_ten", "tazel", Kind::tazel, append_varint<2>, 0},
    {"append_raw_4k", "tazel", Kind::tazel, append_raw_4k, 0},
};

}  // namespace
}  // namespace bench
