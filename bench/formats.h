// SPDX-License-Identifier: MIT
// The three whole formats of the benchmark, as every parser of them sees
// them.  Each parser delivers the same values in the same order and folds
// them into its checksum the same way (the fold_* helpers), so bench_main
// can compare them all with the hand-written parser.
//
// wire: protobuf's wire format.  A field is a tag varint (field number << 3
//   | wire type), then by type: 0 a varint of 1 to 10 bytes, 1 a
//   little-endian fixed64, 5 a little-endian fixed32, 2 a length varint and
//   that many bytes (0 to 32), copied out.  One value per field.
// boxes: big-endian boxes.  u32 size (of the whole box), 4 characters of
//   type, u8 version, u8 flags, u16 count (1 to 16), count records of u32,
//   u16, u64, then padding up to size (0 to 7 bytes), skipped by seeking to
//   the box's end.  5 + 3 * count values a box.
// frames: bit-packed frame headers.  56 bits, most significant first, in
//   the 15 fields of kFrameFields, the twelfth the payload length in bytes;
//   then the payload (0 to 31 bytes), skipped.  15 values a frame.
//
// Each format is parsed twice over: with the values folded into a sum that
// stays in registers (Fold), and with every value also escaping to memory
// as soon as it is read (Escape, the *_mem workloads), as when a parser
// stores each field into a struct.
#ifndef TAZEL_BENCH_FORMATS_H
#define TAZEL_BENCH_FORMATS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <benchmark/benchmark.h>

namespace bench {

// Where each value delivered goes besides the checksum.  Escape hands it to
// DoNotOptimize, whose memory clobber also makes the compiler write back
// and reload whatever it keeps in memory that may have escaped (a reader's
// cursor among them) around every value.
struct Fold {
    template <typename T>
    static void keep(const T &) {}
};
struct Escape {
    template <typename T>
    static void keep(const T &v) {
        benchmark::DoNotOptimize(v);
    }
};

constexpr unsigned kWireVarint = 0, kWireFixed64 = 1, kWireBytes = 2, kWireFixed32 = 5;
constexpr size_t kWireMaxBytes = 32;

constexpr size_t kBoxHeader = 12;  // size, type, version, flags, count
constexpr size_t kBoxRecord = 14;  // u32, u16, u64
constexpr unsigned kBoxMaxRecords = 16;

constexpr int kFrameFields[15] = {12, 1, 2, 1, 4, 2, 1, 1, 3, 1, 1, 13, 11, 2, 1};
constexpr int kFrameLengthField = 11;
constexpr size_t kFrameHeader = 7;

// The smallest size a box with count records can declare.
constexpr uint64_t box_minimum(unsigned count) { return kBoxHeader + uint64_t(count) * kBoxRecord; }

// The checksums weigh each value by its place, so that two values swapped
// show; the weights are constants, which keep the multiplies off the chain
// of additions (a multiply-and-add chain would cost more than the parse).
inline uint64_t fold_field(uint64_t sum, uint64_t tag, uint64_t v) { return sum + tag + 3 * v; }

// A length-delimited field, once its bytes are copied to dst.
inline uint64_t fold_bytes(uint64_t sum, uint64_t tag, const uint8_t *dst, size_t len) {
    return sum + tag + (len == 0 ? 0 : 5 * len + dst[0] + 7 * uint64_t(dst[len - 1]));
}

inline uint64_t fold_box_header(uint64_t sum, uint64_t size, uint64_t type, uint64_t version, uint64_t flags,
                                uint64_t count) {
    return sum + size + 3 * type + 5 * version + 7 * flags + 9 * count;
}

inline uint64_t fold_record(uint64_t sum, uint64_t a, uint64_t b, uint64_t c) { return sum + a + 3 * b + 5 * c; }

inline uint64_t fold_frame_field(uint64_t sum, int field, uint64_t v) { return sum + v * uint64_t(2 * field + 1); }

// A box type, whatever the host's order.
inline uint64_t type_word(const char *t) {
    return uint64_t(uint8_t(t[0])) << 24 | uint64_t(uint8_t(t[1])) << 16 | uint64_t(uint8_t(t[2])) << 8 |
           uint8_t(t[3]);
}

}  // namespace bench

#endif
