// SPDX-License-Identifier: MIT
// tazel.hpp's bulk reads and writes, as a C++ program writes them: the box
// walk and the frame headers by records (one bounds test a record), arrays
// of 1 MiB against a scalar loop and memcpy, and runs of varints beside the
// single reads of the same streams; and its short copies with the reader in
// memory (raw_16_mem, string_16_mem) beside GStreamer's inline reader.  The face runs the library's engine in
// place, so this file is a plain object in every build (no LTO, the build's
// level and the compiler's flags: -march=x86-64-v3 picks the AVX2 forms).
// Its column is tazel_bulk, with the build's suffix as the header-inline
// peers' columns have it; the varint runs' portable form, named whatever
// the flags, is tazel_bulk_portable.
#include <string.h>

#include <gst/base/gstbytereader.h>

#include "face.h"
#include "formats.h"
#include "workloads.h"

namespace bench {
namespace {

#define BULK_NAME(name) name BENCH_PEER_SUFFIX

// --------------------------------------------------------------- records

// The box walk of impl_tazel.cpp, a record a read: the header's five
// fields and each entry's three behind one bounds test each.
template <typename Sink>
uint64_t boxes(std::string *) {
    return with_reader(inputs().boxes, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t sum = 0;
        for (;;) {
            const size_t start = r.tell();
            uint32_t size, a;
            char type[4];
            uint8_t version, flags;
            uint16_t count, b;
            uint64_t c;
            if (r.read_record(size, type, version, flags, count) != TAZEL_OK) return sum;
            const uint64_t type_value = type_word(type);
            Sink::keep(size);
            Sink::keep(type_value);
            Sink::keep(version);
            Sink::keep(flags);
            Sink::keep(count);
            sum = fold_box_header(sum, size, type_value, version, flags, count);
            for (unsigned k = 0; k < count; ++k) {
                if (r.read_record(a, b, c) != TAZEL_OK) return sum;
                Sink::keep(a);
                Sink::keep(b);
                Sink::keep(c);
                sum = fold_record(sum, a, b, c);
            }
            if (size < box_minimum(count) || r.seek(start + size) != TAZEL_OK) return sum;
        }
    });
}

// The frame headers as the hand-written parser takes them: the seven bytes
// of a header as one record (a u32 and a u24), the fields cut from it by
// constant shifts, then the payload skipped.
template <typename Sink>
uint64_t frames(std::string *) {
    return with_reader(inputs().frames, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        uint64_t sum = 0;
        for (;;) {
            uint32_t high, low;
            if (r.read_record(high, tazel::as_u24(low)) != TAZEL_OK) return sum;
            const uint64_t header = uint64_t(high) << 24 | low;
            uint64_t len = 0;
            int shift = int(kFrameHeader) * 8;
            for (int f = 0; f < 15; ++f) {
                shift -= kFrameFields[f];
                const uint64_t v = (header >> shift) & ((uint64_t(1) << kFrameFields[f]) - 1);
                Sink::keep(v);
                if (f == kFrameLengthField) len = v;
                sum = fold_frame_field(sum, f, v);
            }
            if (r.skip(len) != TAZEL_OK) return sum;
        }
    });
}

// ---------------------------------------------------------------- arrays

// 1 MiB of values a pass into an array of the caller's.  The check takes
// the whole array; a timed pass folds three of its values.
template <typename T> T *array_destination() {
    alignas(64) static T dst[kMiB / sizeof(T)];
    return dst;
}

template <typename T> uint64_t array_digest(const T *dst, size_t n, std::string *capture) {
    if (capture) capture->assign(reinterpret_cast<const char *>(dst), n * sizeof(T));
    return uint64_t(dst[0]) + 3 * uint64_t(dst[n / 2]) + 5 * uint64_t(dst[n - 1]) + n;
}

template <typename T, tazel_endian E>
uint64_t read_array(std::string *capture) {
    const std::vector<uint8_t> &bytes = inputs().random;
    auto r = tazel::reader::open(bytes, E);
    T *const dst = array_destination<T>();
    const size_t n = bytes.size() / sizeof(T);
    if (!r || r->read_array(dst, n) != TAZEL_OK) return 0;
    return array_digest(dst, n, capture);
}

// What a programmer writes without a library: a load and a swap a value.
template <typename T, tazel_endian E>
uint64_t inline_array(std::string *capture) {
    const uint8_t *p = inputs().random.data();
    T *const dst = array_destination<T>();
    const size_t n = kMiB / sizeof(T);
    for (size_t i = 0; i < n; ++i) {
        T v;
        memcpy(&v, p + i * sizeof(T), sizeof v);
        dst[i] = E == TAZEL_BIG_ENDIAN ? tazel::engine::layout::byte_swap(v) : v;
    }
    return array_digest(dst, n, capture);
}

// The same MiB copied as it is: the floor of any array read.  The check
// holds it to the raw_1m workload's baseline, whose result it gives.
uint64_t memcpy_1m(std::string *) {
    uint8_t *const dst = raw_destination();
    memcpy(dst, inputs().random.data(), kMiB);
    return dst[0] + dst[kMiB - 1];
}

template <tazel_endian E>
uint64_t append_array(std::string *capture) {
    return with_writer(E, capture, [](tazel::writer &w) { (void)w.write_array(inputs().u32_values); });
}

// The appends' baseline: the values' big-endian bytes stored one by one.
uint64_t inline_append_array(std::string *capture) {
    const std::vector<uint32_t> &values = inputs().u32_values;
    static std::vector<uint8_t> out;
    out.resize(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        for (int k = 0; k < 4; ++k) out[4 * i + size_t(k)] = uint8_t(values[i] >> (24 - 8 * k));
    return digest(out.data(), out.size(), capture);
}

// ----------------------------------------------------------- varint runs

// A stream decoded 4096 values at a time into an array, summed from there;
// the run that meets the end of the data delivers the values before it.
// The sum is the single-read loop's (impl_tazel.cpp's varint<S>).
constexpr size_t kRunChunk = 4096;

template <int S>
uint64_t varint_run(std::string *) {
    return with_reader(inputs().varints[S], TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        alignas(64) static uint64_t buf[kRunChunk];
        uint64_t sum = 0;
        for (;;) {
            const tazel::fields_status st = r.read_leb128_run(buf, kRunChunk);
            for (size_t i = 0; i < st.fields_read(); ++i) sum += buf[i];
            if (st != TAZEL_OK) return sum;
        }
    });
}

// The same with the engine's portable form named, whatever the flags say:
// the scalar engine beside the vector one in the same build.
template <int S>
uint64_t varint_run_portable(std::string *) {
    namespace engine = tazel::engine;
    const std::vector<uint8_t> &bytes = inputs().varints[S];
    engine::reader_state s;
    engine::open_reader(&s, bytes.data(), bytes.size(), false);
    alignas(64) static uint64_t buf[kRunChunk];
    uint64_t sum = 0;
    for (;;) {
        const engine::RunStatus st =
            engine::read_leb128_run<false, engine::runs::decode_portable<false>>(&s, buf, kRunChunk, 10);
        for (size_t i = 0; i < st.done; ++i) sum += buf[i];
        if (st.status != TAZEL_OK) return sum;
    }
}

template <int S>
uint64_t append_varint_run(std::string *capture) {
    return with_writer(TAZEL_BIG_ENDIAN, capture, [](tazel::writer &w) {
        const std::vector<uint64_t> &values = inputs().varint_values[S];
        (void)w.write_leb128_run(values.data(), values.size());
    });
}

// ----------------------------------------------------------- short copies

// The reader's address escapes before the loop, as a reader kept in a
// parser's object does, and each copy goes through a pointer the compiler
// cannot tell apart from it: after every copy the reader may have changed,
// and whatever the loop needs of it is loaded again.
uint64_t raw_16_mem(std::string *) {
    return with_reader(inputs().random, TAZEL_BIG_ENDIAN, [](tazel::reader &r) {
        benchmark::DoNotOptimize(r);
        uint8_t *const dst = raw_destination();
        uint64_t sum = 0;
        while (r.read_bytes(dst, 16) == TAZEL_OK) sum += dst[0] + dst[15];
        return sum;
    });
}

uint64_t string_16_mem(std::string *) {
    return with_reader(inputs().strings, TAZEL_LITTLE_ENDIAN, [](tazel::reader &r) {
        benchmark::DoNotOptimize(r);
        char *const dst = reinterpret_cast<char *>(raw_destination());
        uint64_t sum = 0;
        while (auto len = r.read_string_u32(dst, 64, 63)) sum += *len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
        return sum;
    });
}

// GStreamer's header-inline reader in the same loops.
uint64_t gst_raw_16_mem(std::string *) {
    const Inputs &in = inputs();
    GstByteReader r;
    gst_byte_reader_init(&r, in.random.data(), guint(in.random.size()));
    benchmark::DoNotOptimize(r);
    uint8_t *const dst = raw_destination();
    uint64_t sum = 0;
    const guint8 *p;
    while (gst_byte_reader_get_data(&r, 16, &p)) {
        memcpy(dst, p, 16);
        sum += dst[0] + dst[15];
    }
    return sum;
}

uint64_t gst_string_16_mem(std::string *) {
    const Inputs &in = inputs();
    GstByteReader r;
    gst_byte_reader_init(&r, in.strings.data(), guint(in.strings.size()));
    benchmark::DoNotOptimize(r);
    char *const dst = reinterpret_cast<char *>(raw_destination());
    uint64_t sum = 0;
    guint32 len;
    const guint8 *p;
    for (;;) {
        const guint at = gst_byte_reader_get_pos(&r);
        if (!gst_byte_reader_get_uint32_le(&r, &len)) break;
        if (len >= 64 || !gst_byte_reader_get_data(&r, len, &p)) {
            gst_byte_reader_set_pos(&r, at);
            break;
        }
        memcpy(dst, p, len);
        dst[len] = 0;
        sum += len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
    }
    return sum;
}

// Their baselines: the copies with no reader at all.
uint64_t memcpy_16(std::string *) {
    uint8_t *const dst = raw_destination();
    const Inputs &in = inputs();
    uint64_t sum = 0;
    for (size_t pos = 0; in.random.size() - pos >= 16; pos += 16) {
        memcpy(dst, in.random.data() + pos, 16);
        sum += dst[0] + dst[15];
    }
    return sum;
}

uint64_t inline_strings(std::string *) {
    const std::vector<uint8_t> &s = inputs().strings;
    char *const dst = reinterpret_cast<char *>(raw_destination());
    uint64_t sum = 0;
    for (size_t pos = 0; s.size() - pos >= 4;) {
        const size_t len = size_t(s[pos]) | size_t(s[pos + 1]) << 8 | size_t(s[pos + 2]) << 16 | size_t(s[pos + 3]) << 24;
        if (len >= 64 || len > s.size() - pos - 4) break;
        memcpy(dst, s.data() + pos + 4, len);
        dst[len] = 0;
        sum += len + uint8_t(dst[0]) + uint8_t(dst[kStringLen - 1]);
        pos += 4 + len;
    }
    return sum;
}

const Register registered{
    {"raw_16_mem", BULK_NAME("tazel_bulk"), Kind::inline_peer, raw_16_mem, 0},
    {"string_16_mem", BULK_NAME("tazel_bulk"), Kind::inline_peer, string_16_mem, 0},
    {"raw_16_mem", BULK_NAME("gst_inline"), Kind::inline_peer, gst_raw_16_mem, 0},
    {"string_16_mem", BULK_NAME("gst_inline"), Kind::inline_peer, gst_string_16_mem, 0},
    {"raw_16_mem", "memcpy", Kind::floor, memcpy_16, 0},
    {"string_16_mem", "inline", Kind::floor, inline_strings, 0},
    {"format_boxes", BULK_NAME("tazel_bulk"), Kind::inline_peer, boxes<Fold>, 0},
    {"format_bits", BULK_NAME("tazel_bulk"), Kind::inline_peer, frames<Fold>, 0},
    {"format_boxes_mem", BULK_NAME("tazel_bulk"), Kind::inline_peer, boxes<Escape>, 0},
    {"format_bits_mem", BULK_NAME("tazel_bulk"), Kind::inline_peer, frames<Escape>, 0},
    {"array_u16_be", BULK_NAME("tazel_bulk"), Kind::inline_peer, read_array<uint16_t, TAZEL_BIG_ENDIAN>, 0},
    {"array_u32_be", BULK_NAME("tazel_bulk"), Kind::inline_peer, read_array<uint32_t, TAZEL_BIG_ENDIAN>, 0},
    {"array_u32_le", BULK_NAME("tazel_bulk"), Kind::inline_peer, read_array<uint32_t, TAZEL_LITTLE_ENDIAN>, 0},
    {"array_u64_be", BULK_NAME("tazel_bulk"), Kind::inline_peer, read_array<uint64_t, TAZEL_BIG_ENDIAN>, 0},
    {"append_array_u32_be", BULK_NAME("tazel_bulk"), Kind::inline_peer, append_array<TAZEL_BIG_ENDIAN>, 0},
    {"array_u16_be", "inline", Kind::floor, inline_array<uint16_t, TAZEL_BIG_ENDIAN>, 0},
    {"array_u32_be", "inline", Kind::floor, inline_array<uint32_t, TAZEL_BIG_ENDIAN>, 0},
    {"array_u32_le", "inline", Kind::floor, inline_array<uint32_t, TAZEL_LITTLE_ENDIAN>, 0},
    {"array_u64_be", "inline", Kind::floor, inline_array<uint64_t, TAZEL_BIG_ENDIAN>, 0},
    {"append_array_u32_be", "inline", Kind::floor, inline_append_array, 0},
    // Built by this build's compiler and timed where the floors are not.
    {"raw_1m", BULK_NAME("memcpy_same"), Kind::inline_peer, memcpy_1m, 0},
    {"varint_small", BULK_NAME("tazel_bulk"), Kind::inline_peer, varint_run<0>, 0},
    {"varint_mixed", BULK_NAME("tazel_bulk"), Kind::inline_peer, varint_run<1>, 0},
    {"varint_ten", BULK_NAME("tazel_bulk"), Kind::inline_peer, varint_run<2>, 0},
    {"varint_small", BULK_NAME("tazel_bulk_portable"), Kind::inline_peer, varint_run_portable<0>, 0},
    {"varint_mixed", BULK_NAME("tazel_bulk_portable"), Kind::inline_peer, varint_run_portable<1>, 0},
    {"varint_ten", BULK_NAME("tazel_bulk_portable"), Kind::inline_peer, varint_run_portable<2>, 0},
    {"append_varint_small", BULK_NAME("tazel_bulk"), Kind::inline_peer, append_varint_run<0>, 0},
    {"append_varint_mixed", BULK_NAME("tazel_bulk"), Kind::inline_peer, append_varint_run<1>, 0},
    {"append_varint_ten", BULK_NAME("tazel_bulk"), Kind::inline_peer, append_varint_run<2>, 0},
};

}  // namespace
}  // namespace bench
