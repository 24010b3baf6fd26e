// SPDX-License-Identifier: MIT
#include <stdlib.h>
#include <string.h>

#include <random>

#include "formats.h"
#include "workloads.h"

namespace bench {

namespace {

// Seven bits go out at a time, lowest first, with the top bit set on all bytes but the last: 300
// becomes 0xAC 0x02. Zero still takes one byte.
void put_varint(std::vector<uint8_t> &out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(uint8_t(v | 0x80));
        v >>= 7;
    }
    out.push_back(uint8_t(v));
}

// Only the low bytes of v are written, so callers may pass a whole random word for a narrower
// field.
void put_be(std::vector<uint8_t> &out, uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out.push_back(uint8_t(v >> (8 * k)));
}

void put_le(std::vector<uint8_t> &out, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(uint8_t(v >> (8 * k)));
}

// A value whose varint takes 1 to 10 bytes, each length alike.
uint64_t varint_of_random_length(std::mt19937_64 &rng) {
    // The length is drawn first, since values drawn evenly from 64 bits would hardly ever be
    // short.
    const unsigned bytes = 1 + unsigned(rng() % 10);
    // Nine bytes hold 63 bits, so setting bit 63 forces the tenth. Returning here also keeps the
    // shifts below 64.
    if (bytes == 10) return (uint64_t(1) << 63) | rng();
    // Two bytes, for example, give 128 to 16383. One byte is a case apart so that zero is
    // included.
    const uint64_t lo = bytes == 1 ? 0 : uint64_t(1) << (7 * (bytes - 1));
    return lo + rng() % ((uint64_t(1) << (7 * bytes)) - lo);
}

void make_wire(Inputs &in, std::mt19937_64 &rng) {
    while (in.wire.size() < kMiB) {
        const unsigned pick = unsigned(rng() % 10);  // 4 varint, 2 fixed64, 2 fixed32, 2 bytes in 10
        const unsigned type = pick < 4 ? kWireVarint : pick < 6 ? kWireFixed64 : pick < 8 ? kWireFixed32 : kWireBytes;
        // The largest field number, 2047, still fits two bytes: 2047 << 3 | 7 is 16383.
        put_varint(in.wire, (1 + rng() % 2047) << 3 | type);  // tags of one or two bytes
        if (type == kWireVarint) put_varint(in.wire, varint_of_random_length(rng));
        else if (type == kWireFixed64) put_le(in.wire, rng(), 8);
        else if (type == kWireFixed32) put_le(in.wire, rng(), 4);
        else {
            // The length may be zero and may equal the limit, which the parsers accept.
            const size_t len = rng() % (kWireMaxBytes + 1);
            put_varint(in.wire, len);
            for (size_t k = 0; k < len; ++k) in.wire.push_back(uint8_t(rng()));
        }
        ++in.wire_values;
    }
}

void make_boxes(Inputs &in, std::mt19937_64 &rng) {
    for (;;) {
        const unsigned count = 1 + unsigned(rng() % kBoxMaxRecords);
        const uint64_t size = box_minimum(count) + rng() % 8;
        // Tested before anything is written, so the stream ends on a whole box and stays within 1
        // MiB.
        if (in.boxes.size() + size > kMiB) break;
        put_be(in.boxes, size, 4);
        for (int k = 0; k < 4; ++k) in.boxes.push_back(uint8_t('a' + rng() % 26));
        put_be(in.boxes, rng() % 4, 1);
        put_be(in.boxes, rng(), 1);
        put_be(in.boxes, count, 2);
        for (unsigned k = 0; k < count; ++k) {
            put_be(in.boxes, rng(), 4);
            put_be(in.boxes, rng(), 2);
            put_be(in.boxes, rng(), 8);
        }
        // Up to seven filler bytes make a parser go by the size field to find the next box.
        for (uint64_t k = box_minimum(count); k < size; ++k) in.boxes.push_back(0);
        // Five header fields and three for each entry; filler is not counted.
        in.box_values += 5 + 3 * count;
    }
}

void make_frames(Inputs &in, std::mt19937_64 &rng) {
    for (;;) {
        const uint64_t len = rng() % 32;
        if (in.frames.size() + kFrameHeader + len > kMiB) break;
        uint64_t header = 0;
        for (int f = 0; f < 15; ++f) {
            const int w = kFrameFields[f];
            // The length and the fixed first field are not masked, so they must fit their widths
            // or they would spill into the bits above.
            const uint64_t v = f == kFrameLengthField ? len : f == 0 ? 0xFFF : rng() & ((uint64_t(1) << w) - 1);
            // Earlier fields move up as later ones arrive: a 3-bit 5 and then a 2-bit 2 give 5 <<
            // 2 | 2 = 22.
            header = header << w | v;
        }
        put_be(in.frames, header, int(kFrameHeader));
        for (uint64_t k = 0; k < len; ++k) in.frames.push_back(uint8_t(rng()));
        in.frame_values += 15;
    }
}

Inputs make() {
    Inputs in;
    // The fixed seed gives the same inputs on each run. One generator serves all of them in turn,
    // so adding or moving a draw changes everything made after it.
    std::mt19937_64 rng(42);
    in.random.resize(kMiB);
    for (auto &b : in.random) b = uint8_t(rng());
    for (int s = 0; s < 3; ++s) {
        while (in.varints[s].size() < kMiB) {
            uint64_t v;
            if (s == 0) v = rng() % 128;
            else if (s == 1) {
                const unsigned bytes = 1 + unsigned(rng() % 5);  // 1 to 5 bytes, uniformly
                const uint64_t lo = bytes == 1 ? 0 : uint64_t(1) << (7 * (bytes - 1));
                v = lo + rng() % ((uint64_t(1) << (7 * bytes)) - lo);
            } else v = (uint64_t(1) << 63) | rng();
            put_varint(in.varints[s], v);
            in.varint_values[s].push_back(v);
        }
    }
    // Records of 20 bytes fit 52428 times, which leaves the stream 16 bytes short of 1 MiB.
    while (in.strings.size() + 4 + kStringLen <= kMiB) {
        const uint32_t len = kStringLen;
        uint8_t prefix[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
        in.strings.insert(in.strings.end(), prefix, prefix + 4);
        for (size_t k = 0; k < kStringLen; ++k) in.strings.push_back(uint8_t('a' + rng() % 26));
        ++in.string_count;
    }
    in.u32_values.resize(kMiB / 4);
    for (auto &v : in.u32_values) v = uint32_t(rng());
    make_wire(in, rng);
    make_boxes(in, rng);
    make_frames(in, rng);
    return in;
}

}  // namespace

// The inputs are built on the first call, so that call should come before any timing.
const Inputs &inputs() {
    static const Inputs in = make();
    return in;
}

uint8_t *raw_destination() {
    alignas(64) static uint8_t dst[kMiB];
    return dst;
}

// A static inside the function exists by the time any Register object needs it, whatever order the
// files are initialised in.
std::vector<Impl> &registry() {
    static std::vector<Impl> impls;
    return impls;
}

size_t values_of(const char *w) {
    const Inputs &in = inputs();
    const std::string s = w;
    if (s == "read_u8") return kMiB;
    if (s == "read_u32_be" || s == "read_u32_le" || s.rfind("append_u32", 0) == 0) return kMiB / 4;
    if (s == "read_u64_be" || s == "read_u64_le") return kMiB / 8;
    if (s == "skip_16") return kMiB / 16;
    if (s == "varint_small" || s == "append_varint_small") return in.varint_values[0].size();
    if (s == "varint_mixed" || s == "append_varint_mixed") return in.varint_values[1].size();
    if (s == "varint_ten" || s == "append_varint_ten") return in.varint_values[2].size();
    // The width is parsed from the name: bits_13 gives 8388608 / 13 = 645277, without the partial
    // value at the end.
    if (s.rfind("bits_", 0) == 0) return kMiB * 8 / size_t(strtoul(s.c_str() + 5, nullptr, 10));
    if (s == "raw_16" || s == "raw_16_mem") return kMiB / 16;
    if (s == "raw_4k" || s == "append_raw_4k") return kMiB / kChunk;
    if (s == "raw_1m") return 1;
    if (s == "string_16" || s == "string_16_mem") return in.string_count;
    // A whole format delivers as many values whichever its sink (the _mem workloads).
    if (s.rfind("format_wire", 0) == 0) return in.wire_values;
    if (s.rfind("format_boxes", 0) == 0) return in.box_values;
    if (s.rfind("format_bits", 0) == 0) return in.frame_values;
    // Other names, the array workloads among them, count a whole run as one value.
    return 1;
}

}  // namespace bench
