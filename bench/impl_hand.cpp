// SPDX-License-Identifier: MIT
// The whole formats parsed by hand: what a careful programmer writes inline
// without a library.  Every read is bounds-checked against what remains,
// field by field, and a malformed input stops the parse rather than being
// read past; these parsers are the baseline the others are checked against.
#include <string.h>

#include "formats.h"
#include "workloads.h"

namespace bench {
namespace {

inline uint64_t load_be(const uint8_t *p, int bytes) {
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = v << 8 | p[k];
    return v;
}

inline uint64_t load_le(const uint8_t *p, int bytes) {
    uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = v << 8 | p[k];
    return v;
}

// A varint of at most ten bytes within size - pos; false, pos kept, when it
// is cut short or a tenth byte continues.
inline bool varint(const uint8_t *p, size_t size, size_t &pos, uint64_t &out) {
    if (pos < size && p[pos] < 0x80) {
        out = p[pos++];
        return true;
    }
    const size_t n = size - pos < 10 ? size - pos : 10;
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) {
        v |= uint64_t(p[pos + k] & 0x7F) << (7 * k);
        if (p[pos + k] < 0x80) {
            out = v;
            pos += k + 1;
            return true;
        }
    }
    return false;
}

template <typename Sink>
uint64_t wire(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.wire.data();
    const size_t size = in.wire.size();
    uint8_t *const dst = raw_destination();
    uint64_t sum = 0;
    size_t pos = 0;
    uint64_t tag, v;
    while (varint(p, size, pos, tag)) {
        Sink::keep(tag);
        switch (tag & 7) {
            case kWireVarint:
                if (!varint(p, size, pos, v)) return sum;
                break;
            case kWireFixed64:
                if (size - pos < 8) return sum;
                v = load_le(p + pos, 8);
                pos += 8;
                break;
            case kWireFixed32:
                if (size - pos < 4) return sum;
                v = load_le(p + pos, 4);
                pos += 4;
                break;
            case kWireBytes: {
                uint64_t len;
                if (!varint(p, size, pos, len) || len > kWireMaxBytes || len > size - pos) return sum;
                memcpy(dst, p + pos, len);
                pos += len;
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
}

template <typename Sink>
uint64_t boxes(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.boxes.data();
    const size_t size = in.boxes.size();
    uint64_t sum = 0;
    size_t pos = 0;
    while (size - pos >= kBoxHeader) {
        const size_t start = pos;
        const uint64_t box_size = load_be(p + pos, 4);
        char type[4];
        memcpy(type, p + pos + 4, 4);
        const unsigned version = p[pos + 8], flags = p[pos + 9];
        const unsigned count = unsigned(load_be(p + pos + 10, 2));
        pos += kBoxHeader;
        const uint64_t type_value = type_word(type);
        Sink::keep(box_size);
        Sink::keep(type_value);
        Sink::keep(version);
        Sink::keep(flags);
        Sink::keep(count);
        sum = fold_box_header(sum, box_size, type_value, version, flags, count);
        for (unsigned k = 0; k < count; ++k) {
            if (size - pos < kBoxRecord) return sum;
            const uint64_t a = load_be(p + pos, 4), b = load_be(p + pos + 4, 2), c = load_be(p + pos + 6, 8);
            pos += kBoxRecord;
            Sink::keep(a);
            Sink::keep(b);
            Sink::keep(c);
            sum = fold_record(sum, a, b, c);
        }
        if (box_size < box_minimum(count) || box_size > size - start) return sum;
        pos = start + box_size;
    }
    return sum;
}

// The header is a whole number of bytes and every frame starts on a byte:
// one bounds test and one word a header, the fields cut from it by
// constant shifts.
template <typename Sink>
uint64_t frames(std::string *) {
    const Inputs &in = inputs();
    const uint8_t *p = in.frames.data();
    const size_t size = in.frames.size();
    uint64_t sum = 0;
    size_t pos = 0;
    while (size - pos >= kFrameHeader) {
        // Eight bytes when they are there, the seven of the header otherwise.
        const uint64_t header = size - pos >= 8 ? load_be(p + pos, 8) >> 8 : load_be(p + pos, int(kFrameHeader));
        pos += kFrameHeader;
        uint64_t len = 0;
        int shift = int(kFrameHeader) * 8;
        for (int f = 0; f < 15; ++f) {
            shift -= kFrameFields[f];
            const uint64_t v = (header >> shift) & ((uint64_t(1) << kFrameFields[f]) - 1);
            Sink::keep(v);
            if (f == kFrameLengthField) len = v;
            sum = fold_frame_field(sum, f, v);
        }
        if (len > size - pos) return sum;
        pos += len;
    }
    return sum;
}

const Register registered{
    {"format_wire", "hand_written" BENCH_PEER_SUFFIX, Kind::hand_written, wire<Fold>, 0},
    {"format_boxes", "hand_written" BENCH_PEER_SUFFIX, Kind::hand_written, boxes<Fold>, 0},
    {"format_bits", "hand_written" BENCH_PEER_SUFFIX, Kind::hand_written, frames<Fold>, 0},
    {"format_wire_mem", "hand_written" BENCH_PEER_SUFFIX, Kind::hand_written, wire<Escape>, 0},
    {"format_boxes_mem", "hand_written" BENCH_PEER_SUFFIX, Kind::hand_written, boxes<Escape>, 0},
    {"format_bits_mem", "hand_written" BENCH_PEER_SUFFIX, Kind::hand_written, frames<Escape>, 0},
};

}  // namespace
}  // namespace bench
