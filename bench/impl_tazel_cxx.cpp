// SPDX-License-Identifier: MIT
// tazel through tazel.hpp, the C++ face: the same loops as impl_tazel.cpp,
// call for call, over a reader on the stack and a writer of the face.  The
// face runs the library's engine in place, so this file is compiled at
// plain -O2 and never with LTO, in every build (CMakeLists.txt): what a
// C++ program gets without LTO, set beside the C calls inlined by LTO.
#include "face.h"
#include "formats.h"
#include "workloads.h"

#ifndef TAZEL_CXX_IMPL_NAME
// A build can define this name beforehand, and the whole table at the end of the file then
// registers under it.
#define TAZEL_CXX_IMPL_NAME "tazel_cxx"
#endif

namespace bench {
namespace {

// The loop has no count of its own: it runs until a read fails for want of data. The input's 1 MiB
// divides evenly by each T registered, so nothing is left over; uint64_t takes 131072 reads. The
// sum may wrap, which is well defined for an unsigned type and gives the same checksum each time.
template <typename T, tazel_endian E>
uint64_t read_all(std::string *) {
    return with_reader(inputs().random, E, [](tazel::reader &r) {
        uint64_t sum = 0;
        while (auto v = r.read<T>()) sum += *v;
        return sum;
    });
}

// The checksum here is the number of skips that succeeded, 65536 for 1 MiB, as there are no values
// to add.
uint64_t skip_16(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t n = 0;
        while (r.skip(16) == TAZEL_OK) ++n;
        return n;
    });
}

// S picks the stream: 0 has one-byte values, 1 has one to five bytes, 2 has ten. The limit of 10
// is what a full 64-bit value needs at 7 bits a byte, so a lower one would cut the third stream
// short.
template <int S>
uint64_t varint(std::string *) {
    return with_reader(inputs().varints[S], TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t sum = 0;
        while (auto v = r.read_leb128(10)) sum += *v;
        return sum;
    });
}

// Widths that do not divide the input leave a tail which is never summed: 8388608 bits at W = 13
// give 645277 reads and 7 bits over. The last, failing read ends the loop, and values_of rounds
// down in the same way.
template <int W>
uint64_t bits(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t sum = 0;
        while (auto v = r.read_bits(W)) sum += *v;
        return sum;
    });
}

// Each copy lands on the one before it, so C may not exceed the destination's 1 MiB. Only the
// first and last bytes are summed, which keeps the checksum's cost the same for 16 bytes as for 1
// MiB.
template <size_t C>
uint64_t raw(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint8_t *const dst = raw_destination();
        uint64_t sum = 0;
        while (r.read_bytes(dst, C) == TAZEL_OK) sum += dst[0] + dst[C - 1];
        return sum;
    });
}

uint64_t strings(std::string *) {
    return with_reader(inputs().strings, TAZEL_LITTLE_ENDIAN, [](tazel::reader &r) {
        char dst[64];
        uint64_t sum = 0;
        // The limit of 63 leaves room in the 64 bytes for a terminator. Reading dst[15] relies on
        // the input's strings all being 16 long; a shorter one would leave that byte unset. The
        // casts to uint8_t keep a signed char from adding a negative number.
        while (auto len = r.read_string_u32(dst, sizeof dst, sizeof dst - 1))
            sum += *len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
        return sum;
    });
}

template <typename Sink>
uint64_t wire(std::string *) {
    return with_reader(inputs().wire, TAZEL_LITTLE_ENDIAN, [](tazel::reader &r) {
        uint8_t *const dst = raw_destination();
        uint64_t sum = 0;
        // Running out of data at a tag is the normal end. A failure further into a field also
        // returns the sum so far, without the field that broke off.
        while (auto tag = r.read_leb128(10)) {
            Sink::keep(*tag);
            uint64_t v;
            // The low three bits choose how the payload is read; the whole tag, field number
            // included, goes into the fold.
            switch (*tag & 7) {
                case kWireVarint: {
                    auto x = r.read_leb128(10);
                    if (!x) return sum;
                    v = *x;
                    break;
                }
                case kWireFixed64: {
                    auto x = r.read<uint64_t>();
                    if (!x) return sum;
                    v = *x;
                    break;
                }
                case kWireFixed32: {
                    auto x = r.read<uint32_t>();
                    if (!x) return sum;
                    v = *x;
                    break;
                }
                case kWireBytes: {
                    auto len = r.read_leb128(10);
                    // The order of the tests matters: the length must exist before it is
                    // dereferenced, and must be within the limit before that many bytes are copied
                    // into dst.
                    if (!len || *len > kWireMaxBytes || r.read_bytes(dst, *len) != TAZEL_OK) return sum;
                    Sink::keep(*len);
                    sum = fold_bytes(sum, *tag, dst, *len);
                    // A bytes field has been folded already and sets no v, so it goes straight to
                    // the next tag, past the shared fold below the switch.
                    continue;
                }
                // With an unknown type the payload's length is unknown too, so the next tag cannot
                // be found and the walk stops.
                default: return sum;
            }
            Sink::keep(v);
            sum = fold_field(sum, *tag, v);
        }
        return sum;
    });
}

template <typename Sink>
uint64_t boxes(std::string *) {
    return with_reader(inputs().boxes, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t sum = 0;
        for (;;) {
            // A box's size counts from its first byte, so the position is taken before anything is
            // read, for the seek at the end.
            const size_t start = r.tell();
            char type[4];
            auto size = r.read<uint32_t>();
            if (!size || r.read_ascii(type, 4) != TAZEL_OK) return sum;
            auto version = r.read<uint8_t>();
            if (!version) return sum;
            auto flags = r.read<uint8_t>();
            if (!flags) return sum;
            auto count = r.read<uint16_t>();
            if (!count) return sum;
            const uint64_t type_value = type_word(type);
            Sink::keep(*size);
            Sink::keep(type_value);
            Sink::keep(*version);
            Sink::keep(*flags);
            Sink::keep(*count);
            sum = fold_box_header(sum, *size, type_value, *version, *flags, *count);
            // The header takes 4 + 4 + 1 + 1 + 2 = 12 bytes and each entry 4 + 2 + 8 = 14, so a
            // box of three entries has been read up to byte 54 when this loop ends.
            for (unsigned k = 0; k < *count; ++k) {
                auto a = r.read<uint32_t>();
                if (!a) return sum;
                auto b = r.read<uint16_t>();
                if (!b) return sum;
                auto c = r.read<uint64_t>();
                if (!c) return sum;
                Sink::keep(*a);
                Sink::keep(*b);
                Sink::keep(*c);
                sum = fold_record(sum, *a, *b, *c);
            }
            // The seek passes whatever filler follows the entries. The size is tested first
            // because a small one would move the reader backwards: a size of 0 would return to
            // start and read the same box for ever.
            if (*size < box_minimum(*count) || r.seek(start + *size) != TAZEL_OK) return sum;
        }
    });
}

template <typename Sink>
uint64_t frames(std::string *) {
    return with_reader(inputs().frames, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t sum = 0, len = 0;
        for (;;) {
            for (int f = 0; f < 15; ++f) {
                // The fields are read in stream order, most significant first, and together fill
                // the header's whole bytes, so the reader stands on a byte boundary when the
                // payload is skipped. After the last frame the first field fails and ends the
                // walk.
                auto v = r.read_bits(kFrameFields[f]);
                if (!v) return sum;
                Sink::keep(*v);
                if (f == kFrameLengthField) len = *v;
                sum = fold_frame_field(sum, f, *v);
            }
            if (r.skip(len) != TAZEL_OK) return sum;
        }
    });
}

// The C loops drop each append's status; so do these.
template <tazel_endian E>
uint64_t append_u32(std::string *capture) {
    // The byte order belongs to the writer, so the loop is the same for both values of E.
    return with_writer(E, capture, [](tazel::writer &w) {
        for (uint32_t v : inputs().u32_values) (void)w.write<uint32_t>(v);
    });
}

// The values are the ones the varint streams were encoded from, so a shortest-form encoder gives
// back the bytes of inputs().varints[S].
template <int S>
uint64_t append_varint(std::string *capture) {
    return with_writer(TAZEL_BIG_ENDIAN, capture, [](tazel::writer &w) {
        for (uint64_t v : inputs().varint_values[S]) (void)w.write_leb128(v);
    });
}

uint64_t append_raw_4k(std::string *capture) {
    return with_writer(TAZEL_BIG_ENDIAN, capture, [](tazel::writer &w) {
        const Inputs &in = inputs();
        // Each write takes a full chunk without looking at what remains. That holds because 1 MiB
        // is exactly 256 chunks of 4096; an input of another size would be read past its end.
        for (size_t off = 0; off < in.random.size(); off += kChunk) (void)w.write_bytes(in.random.data() + off, kChunk);
    });
}

// Constructing this object adds the rows to the registry during static initialisation. The
// workload names must be ones values_of knows, or they count as one value a run; the final 0 is
// not a count.
const Register registered{
    {"read_u8", TAZEL_CXX_IMPL_NAME, Kind::face, read_all<uint8_t, TAZEL_BIG_ENDIAN>, 0},
    {"read_u32_be", TAZEL_CXX_IMPL_NAME, Kind::face, read_all<uint32_t, TAZEL_BIG_ENDIAN>, 0},
    {"read_u32_le", TAZEL_CXX_IMPL_NAME, Kind::face, read_all<uint32_t, TAZEL_LITTLE_ENDIAN>, 0},
    {"read_u64_be", TAZEL_CXX_IMPL_NAME, Kind::face, read_all<uint64_t, TAZEL_BIG_ENDIAN>, 0},
    {"read_u64_le", TAZEL_CXX_IMPL_NAME, Kind::face, read_all<uint64_t, TAZEL_LITTLE_ENDIAN>, 0},
    {"skip_16", TAZEL_CXX_IMPL_NAME, Kind::face, skip_16, 0},
    {"varint_small", TAZEL_CXX_IMPL_NAME, Kind::face, varint<0>, 0},
    {"varint_mixed", TAZEL_CXX_IMPL_NAME, Kind::face, varint<1>, 0},
    {"varint_ten", TAZEL_CXX_IMPL_NAME, Kind::face, varint<2>, 0},
    {"bits_1", TAZEL_CXX_IMPL_NAME, Kind::face, bits<1>, 0},
    {"bits_3", TAZEL_CXX_IMPL_NAME, Kind::face, bits<3>, 0},
    {"bits_7", TAZEL_CXX_IMPL_NAME, Kind::face, bits<7>, 0},
    {"bits_13", TAZEL_CXX_IMPL_NAME, Kind::face, bits<13>, 0},
    {"bits_32", TAZEL_CXX_IMPL_NAME, Kind::face, bits<32>, 0},
    {"bits_64", TAZEL_CXX_IMPL_NAME, Kind::face, bits<64>, 0},
    {"raw_16", TAZEL_CXX_IMPL_NAME, Kind::face, raw<16>, 0},
    {"raw_4k", TAZEL_CXX_IMPL_NAME, Kind::face, raw<kChunk>, 0},
    {"raw_1m", TAZEL_CXX_IMPL_NAME, Kind::face, raw<kMiB>, 0},
    {"string_16", TAZEL_CXX_IMPL_NAME, Kind::face, strings, 0},
    {"format_wire", TAZEL_CXX_IMPL_NAME, Kind::face, wire<Fold>, 0},
    {"format_boxes", TAZEL_CXX_IMPL_NAME, Kind::face, boxes<Fold>, 0},
    {"format_bits", TAZEL_CXX_IMPL_NAME, Kind::face, frames<Fold>, 0},
    {"format_wire_mem", TAZEL_CXX_IMPL_NAME, Kind::face, wire<Escape>, 0},
    {"format_boxes_mem", TAZEL_CXX_IMPL_NAME, Kind::face, boxes<Escape>, 0},
    {"format_bits_mem", TAZEL_CXX_IMPL_NAME, Kind::face, frames<Escape>, 0},
    {"append_u32_be", TAZEL_CXX_IMPL_NAME, Kind::face, append_u32<TAZEL_BIG_ENDIAN>, 0},
    {"append_u32_le", TAZEL_CXX_IMPL_NAME, Kind::face, append_u32<TAZEL_LITTLE_ENDIAN>, 0},
    {"append_varint_small", TAZEL_CXX_IMPL_NAME, Kind::face, append_varint<0>, 0},
    {"append_varint_mixed", TAZEL_CXX_IMPL_NAME, Kind::face, append_varint<1>, 0},
    {"append_varint_ten", TAZEL_CXX_IMPL_NAME, Kind::face, append_varint<2>, 0},
    {"append_raw_4k", TAZEL_CXX_IMPL_NAME, Kind::face, append_raw_4k, 0},
};

}  // namespace
}  // namespace bench
