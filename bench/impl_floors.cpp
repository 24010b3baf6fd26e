// SPDX-License-Identifier: MIT
// The floors: what the work costs written inline with no library at all
// (memcpy plus byte swap, memcpy for runs, a doubling buffer for appends),
// and what one exported call costs (the call floor library).  Boost.Endian
// sits here too: header-only loads in an inline loop.
#include <stdlib.h>
#include <string.h>

#include <boost/endian/conversion.hpp>

#include "call_floor.h"
#include "workloads.h"

namespace bench {
namespace {

template <typename T, bool Big>
inline T load(const uint8_t *p) {
    T v;
    memcpy(&v, p, sizeof v);
    return Big ? boost::endian::native_to_big(v) : boost::endian::native_to_little(v);
}

template <typename T, bool Big>
uint64_t inline_read(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.random.data();
    const size_t size = in.random.size();
    uint64_t sum = 0;
    for (size_t pos = 0; size - pos >= sizeof(T); pos += sizeof(T)) sum += load<T, Big>(p + pos);
    return sum;
}

template <typename T, bool Big>
uint64_t boost_read(std::string *) {
    const Inputs &in = inputs();
    const unsigned char *p = in.random.data();
    const size_t size = in.random.size();
    uint64_t sum = 0;
    for (size_t pos = 0; size - pos >= sizeof(T); pos += sizeof(T)) {
        if (sizeof(T) == 4) sum += Big ? boost::endian::load_big_u32(p + pos) : boost::endian::load_little_u32(p + pos);
        else sum += Big ? boost::endian::load_big_u64(p + pos) : boost::endian::load_little_u64(p + pos);
    }
    return sum;
}

uint64_t inline_skip(std::string *) {
    const size_t size = inputs().random.size();
    uint64_t n = 0;
    for (size_t pos = 0; size - pos >= 16; pos += 16) ++n;
    return n;
}

// The shortest correct decoder: bounded by what remains, ten bytes at most.
template <int S>
uint64_t inline_varint(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.varints[S].data();
    const size_t size = in.varints[S].size();
    uint64_t sum = 0;
    size_t pos = 0;
    while (pos < size) {
        uint64_t v = 0;
        size_t k = 0;
        for (;;) {
            const uint8_t b = p[pos + k];
            v |= uint64_t(b & 0x7F) << (7 * k);
            ++k;
            if (b < 0x80 || k == 10 || pos + k == size) break;
        }
        pos += k;
        sum += v;
    }
    return sum;
}

template <int W>
uint64_t inline_bits(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.random.data();
    const size_t total = in.random.size() * 8;
    uint64_t sum = 0;
    for (size_t bit = 0; total - bit >= W; bit += W) {
        const size_t byte = bit / 8;
        const unsigned skip = bit % 8;
        uint64_t window = 0;
        const size_t left = in.random.size() - byte;
        if (left >= 8) {
            window = load<uint64_t, true>(p + byte);
        } else {
            for (size_t i = 0; i < left; ++i) window |= uint64_t(p[byte + i]) << (56 - 8 * i);
        }
        window <<= skip;
        if (skip + W > 64) window |= uint64_t(p[byte + 8]) >> (8 - skip);
        sum += window >> (64 - W);
    }
    return sum;
}

template <size_t C>
uint64_t memcpy_raw(std::string *) {
    uint8_t *const dst = raw_destination();
    const Inputs &in = inputs();
    uint64_t sum = 0;
    for (size_t pos = 0; in.random.size() - pos >= C; pos += C) {
        memcpy(dst, in.random.data() + pos, C);
        sum += dst[0] + dst[C - 1];
    }
    return sum;
}

uint64_t inline_strings(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.strings.data();
    const size_t size = in.strings.size();
    char dst[64];
    uint64_t sum = 0;
    size_t pos = 0;
    while (size - pos >= 4) {
        const uint32_t len = load<uint32_t, false>(p + pos);
        if (len >= sizeof dst || size - pos - 4 < len) break;
        memcpy(dst, p + pos + 4, len);
        dst[len] = 0;
        pos += 4 + len;
        sum += len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
    }
    return sum;
}

// The floor for appends: a doubling buffer written inline.
struct Buffer {
    uint8_t *data = static_cast<uint8_t *>(malloc(64));
    size_t len = 0, cap = 64;
    ~Buffer() { free(data); }
    inline uint8_t *room(size_t k) {
        if (cap - len < k) {
            while (cap - len < k) cap *= 2;
            data = static_cast<uint8_t *>(realloc(data, cap));
        }
        return data + len;
    }
};

template <bool Big>
uint64_t inline_append_u32(std::string *capture) {
    Buffer b;
    for (uint32_t v : inputs().u32_values) {
        const uint32_t x = Big ? boost::endian::native_to_big(v) : boost::endian::native_to_little(v);
        memcpy(b.room(4), &x, 4);
        b.len += 4;
    }
    return digest(b.data, b.len, capture);
}

template <int S>
uint64_t inline_append_varint(std::string *capture) {
    Buffer b;
    for (uint64_t v : inputs().varint_values[S]) {
        uint8_t *p = b.room(10);
        size_t n = 0;
        while (v >= 0x80) {
            p[n++] = uint8_t(v | 0x80);
            v >>= 7;
        }
        p[n++] = uint8_t(v);
        b.len += n;
    }
    return digest(b.data, b.len, capture);
}

uint64_t inline_append_raw(std::string *capture) {
    Buffer b;
    const Inputs &in = inputs();
    for (size_t off = 0; off < in.random.size(); off += kChunk) {
        memcpy(b.room(kChunk), in.random.data() + off, kChunk);
        b.len += kChunk;
    }
    return digest(b.data, b.len, capture);
}

template <bool Big>
uint64_t call_floor_read(std::string *) {
    const Inputs &in = inputs();
    floor_reader r = {in.random.data(), in.random.size(), 0, Big, 0};
    uint64_t sum = 0;
    uint32_t v;
    while (floor_read_u32(&r, &v) == 0) sum += v;
    return sum;
}

template <bool Big>
uint64_t call_floor_append(std::string *capture) {
    floor_writer w = {static_cast<uint8_t *>(malloc(64)), 0, 64, Big, 0};
    for (uint32_t v : inputs().u32_values) floor_append_u32(&w, v);
    const uint64_t d = digest(w.data, w.len, capture);
    free(w.data);
    return d;
}

const Register registered{
    {"read_u8", "inline", Kind::floor, inline_read<uint8_t, true>, 0},
    {"read_u32_be", "inline", Kind::floor, inline_read<uint32_t, true>, 0},
    {"read_u32_le", "inline", Kind::floor, inline_read<uint32_t, false>, 0},
    {"read_u64_be", "inline", Kind::floor, inline_read<uint64_t, true>, 0},
    {"read_u64_le", "inline", Kind::floor, inline_read<uint64_t, false>, 0},
    {"read_u32_be", "boost" BENCH_PEER_SUFFIX, Kind::inline_peer, boost_read<uint32_t, true>, 0},
    {"read_u32_le", "boost" BENCH_PEER_SUFFIX, Kind::inline_peer, boost_read<uint32_t, false>, 0},
    {"read_u64_be", "boost" BENCH_PEER_SUFFIX, Kind::inline_peer, boost_read<uint64_t, true>, 0},
    {"read_u64_le", "boost" BENCH_PEER_SUFFIX, Kind::inline_peer, boost_read<uint64_t, false>, 0},
    {"read_u32_be", "call_floor", Kind::floor, call_floor_read<true>, 0},
    {"read_u32_le", "call_floor", Kind::floor, call_floor_read<false>, 0},
    {"skip_16", "inline", Kind::floor, inline_skip, 0},
    {"varint_small", "inline", Kind::floor, inline_varint<0>, 0},
    {"varint_mixed", "inline", Kind::floor, inline_varint<1>, 0},
    {"varint_ten", "inline", Kind::floor, inline_varint<2>, 0},
    {"bits_1", "inline", Kind::floor, inline_bits<1>, 0},
    {"bits_3", "inline", Kind::floor, inline_bits<3>, 0},
    {"bits_7", "inline", Kind::floor, inline_bits<7>, 0},
    {"bits_13", "inline", Kind::floor, inline_bits<13>, 0},
    {"bits_32", "inline", Kind::floor, inline_bits<32>, 0},
    {"bits_64", "inline", Kind::floor, inline_bits<64>, 0},
    {"raw_16", "memcpy", Kind::floor, memcpy_raw<16>, 0},
    {"raw_4k", "memcpy", Kind::floor, memcpy_raw<kChunk>, 0},
    {"raw_1m", "memcpy", Kind::floor, memcpy_raw<kMiB>, 0},
    {"string_16", "inline", Kind::floor, inline_strings, 0},
    {"append_u32_be", "inline", Kind::floor, inline_append_u32<true>, 0},
    {"append_u32_le", "inline", Kind::floor, inline_append_u32<false>, 0},
    {"append_u32_be", "call_floor", Kind::floor, call_floor_append<true>, 0},
    {"append_u32_le", "call_floor", Kind::floor, call_floor_append<false>, 0},
    {"append_varint_small", "inline", Kind::floor, inline_append_varint<0>, 0},
    {"append_varint_mixed", "inline", Kind::floor, inline_append_varint<1>, 0},
    {"append_varint_ten", "inline", Kind::floor, inline_append_varint<2>, 0},
    {"append_raw_4k", "inline", Kind::floor, inline_append_raw, 0},
};

}  // namespace
}  // namespace bench
