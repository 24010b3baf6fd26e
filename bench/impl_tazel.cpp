// SPDX-License-Identifier: MIT
// tazel through its public C API, as a user writes and links it: the
// shared library, a static archive, or a static archive with LTO
// (TAZEL_IMPL_NAME says which).  Like any caller, each run tests what open
// answers (with_reader, with_writer); with LTO that test is what lets the
// compiler keep the whole handle in registers.
#include "tazel.h"
#include "formats.h"
#include "workloads.h"

#ifndef TAZEL_IMPL_NAME
#define TAZEL_IMPL_NAME "tazel"
#endif

namespace bench {
namespace {

// The skeleton every read workload shares: open over the bytes, run the
// loop, close.  A reader that does not open delivers nothing.
template <typename Loop>
uint64_t with_reader(const std::vector<uint8_t> &bytes, tazel_endian order, Loop loop) {
    tazel_reader *r = tazel_open(bytes.data(), bytes.size(), order);
    if (r == nullptr) return 0;
    const uint64_t sum = loop(r);
    tazel_close(r);
    return sum;
}

// The same for appends, which return a digest of the whole output.
template <typename Loop>
uint64_t with_writer(tazel_endian order, std::string *capture, Loop loop) {
    tazel_writer *w = tazelw_open(0, order);
    if (w == nullptr) return 0;
    loop(w);
    const uint64_t d = digest(tazelw_data(w), tazelw_len(w), capture);
    tazelw_close(w);
    return d;
}

template <typename T, tazel_status (*Read)(tazel_reader *, T *), tazel_endian E>
uint64_t read_all(std::string *) {
    return with_reader(inputs().random, E, [](tazel_reader *r) {
        uint64_t sum = 0;
        T v;
        while (Read(r, &v) == TAZEL_OK) sum += v;
        return sum;
    });
}

uint64_t skip_16(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel_reader *r) {
        uint64_t n = 0;
        while (tazel_skip(r, 16) == TAZEL_OK) ++n;
        return n;
    });
}

template <int S>
uint64_t varint(std::string *) {
    return with_reader(inputs().varints[S], TAZEL_BIG_ENDIAN, [](tazel_reader *r) {
        uint64_t sum = 0, v;
        while (tazel_leb128(r, &v, 10) == TAZEL_OK) sum += v;
        return sum;
    });
}

template <int W>
uint64_t bits(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel_reader *r) {
        uint64_t sum = 0, v;
        while (tazel_bits(r, W, &v) == TAZEL_OK) sum += v;
        return sum;
    });
}

template <size_t C>
uint64_t raw(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel_reader *r) {
        uint8_t *const dst = raw_destination();
        uint64_t sum = 0;
        while (tazel_bytes(r, dst, C) == TAZEL_OK) sum += dst[0] + dst[C - 1];
        return sum;
    });
}

uint64_t strings(std::string *) {
    return with_reader(inputs().strings, TAZEL_LITTLE_ENDIAN, [](tazel_reader *r) {
        char dst[64];
        size_t len;
        uint64_t sum = 0;
        while (tazel_string_u32(r, dst, sizeof dst, sizeof dst - 1, &len) == TAZEL_OK)
            sum += len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
        return sum;
    });
}

template <typename Sink>
uint64_t wire(std::string *) {
    return with_reader(inputs().wire, TAZEL_LITTLE_ENDIAN, [](tazel_reader *r) {
        uint8_t *const dst = raw_destination();
        uint64_t sum = 0, tag, v;
        while (tazel_leb128(r, &tag, 10) == TAZEL_OK) {
            Sink::keep(tag);
            switch (tag & 7) {
                case kWireVarint:
                    if (tazel_leb128(r, &v, 10) != TAZEL_OK) return sum;
                    break;
                case kWireFixed64:
                    if (tazel_u64(r, &v) != TAZEL_OK) return sum;
                    break;
                case kWireFixed32: {
                    uint32_t x;
                    if (tazel_u32(r, &x) != TAZEL_OK) return sum;
                    v = x;
                    break;
                }
                case kWireBytes: {
                    uint64_t len;
                    if (tazel_leb128(r, &len, 10) != TAZEL_OK || len > kWireMaxBytes ||
                        tazel_bytes(r, dst, len) != TAZEL_OK)
                        return sum;
                    Sink::keep(len);
                    sum = fold_bytes(sum, tag, dst, len);
                    continue;
                }
                default: return sum;
            }
            Sink::keep(v);
            sum = fold_field(sum, tag, v);
        }
        return sum;
    });
}

template <typename Sink>
uint64_t boxes(std::string *) {
    return with_reader(inputs().boxes, TAZEL_BIG_ENDIAN, [](tazel_reader *r) {
        uint64_t sum = 0;
        for (;;) {
            const size_t start = tazel_tell(r);
            uint32_t size, a;
            char type[4];
            uint8_t version, flags;
            uint16_t count, b;
            uint64_t c;
            if (tazel_u32(r, &size) != TAZEL_OK || tazel_ascii(r, type, 4) != TAZEL_OK ||
                tazel_u8(r, &version) != TAZEL_OK || tazel_u8(r, &flags) != TAZEL_OK ||
                tazel_u16(r, &count) != TAZEL_OK)
                return sum;
            const uint64_t type_value = type_word(type);
            Sink::keep(size);
            Sink::keep(type_value);
            Sink::keep(version);
            Sink::keep(flags);
            Sink::keep(count);
            sum = fold_box_header(sum, size, type_value, version, flags, count);
            for (unsigned k = 0; k < count; ++k) {
                if (tazel_u32(r, &a) != TAZEL_OK || tazel_u16(r, &b) != TAZEL_OK || tazel_u64(r, &c) != TAZEL_OK)
                    return sum;
                Sink::keep(a);
                Sink::keep(b);
                Sink::keep(c);
                sum = fold_record(sum, a, b, c);
            }
            if (size < box_minimum(count) || tazel_seek(r, start + size) != TAZEL_OK) return sum;
        }
    });
}

template <typename Sink>
uint64_t frames(std::string *) {
    return with_reader(inputs().frames, TAZEL_BIG_ENDIAN, [](tazel_reader *r) {
        uint64_t sum = 0, v, len = 0;
        for (;;) {
            for (int f = 0; f < 15; ++f) {
                if (tazel_bits(r, kFrameFields[f], &v) != TAZEL_OK) return sum;
                Sink::keep(v);
                if (f == kFrameLengthField) len = v;
                sum = fold_frame_field(sum, f, v);
            }
            if (tazel_skip(r, len) != TAZEL_OK) return sum;
        }
    });
}

template <tazel_endian E>
uint64_t append_u32(std::string *capture) {
    return with_writer(E, capture, [](tazel_writer *w) {
        for (uint32_t v : inputs().u32_values) tazelw_u32(w, v);
    });
}

template <int S>
uint64_t append_varint(std::string *capture) {
    return with_writer(TAZEL_BIG_ENDIAN, capture, [](tazel_writer *w) {
        for (uint64_t v : inputs().varint_values[S]) tazelw_leb128(w, v);
    });
}

uint64_t append_raw_4k(std::string *capture) {
    return with_writer(TAZEL_BIG_ENDIAN, capture, [](tazel_writer *w) {
        const Inputs &in = inputs();
        for (size_t off = 0; off < in.random.size(); off += kChunk) tazelw_bytes(w, in.random.data() + off, kChunk);
    });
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
    {"format_wire", TAZEL_IMPL_NAME, Kind::tazel, wire<Fold>, 0},
    {"format_boxes", TAZEL_IMPL_NAME, Kind::tazel, boxes<Fold>, 0},
    {"format_bits", TAZEL_IMPL_NAME, Kind::tazel, frames<Fold>, 0},
    {"format_wire_mem", TAZEL_IMPL_NAME, Kind::tazel, wire<Escape>, 0},
    {"format_boxes_mem", TAZEL_IMPL_NAME, Kind::tazel, boxes<Escape>, 0},
    {"format_bits_mem", TAZEL_IMPL_NAME, Kind::tazel, frames<Escape>, 0},
    {"append_u32_be", TAZEL_IMPL_NAME, Kind::tazel, append_u32<TAZEL_BIG_ENDIAN>, 0},
    {"append_u32_le", TAZEL_IMPL_NAME, Kind::tazel, append_u32<TAZEL_LITTLE_ENDIAN>, 0},
    {"append_varint_small", TAZEL_IMPL_NAME, Kind::tazel, append_varint<0>, 0},
    {"append_varint_mixed", TAZEL_IMPL_NAME, Kind::tazel, append_varint<1>, 0},
    {"append_varint_ten", TAZEL_IMPL_NAME, Kind::tazel, append_varint<2>, 0},
    {"append_raw_4k", TAZEL_IMPL_NAME, Kind::tazel, append_raw_4k, 0},
};

}  // namespace
}  // namespace bench
