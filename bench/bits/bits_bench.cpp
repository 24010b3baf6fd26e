// SPDX-License-Identifier: MIT
// The bit layer's loops against a hand-written 64-bit cache (hand_bits.h)
// and GStreamer's inline bit reader and writer: FLAC-style Rice residuals
// and Exp-Golomb header fields, read and written, in both bit orders, with
// and without emulation prevention.  Every reader of a workload must give
// the same checksum and every writer the same bytes, or the program fails.
// bench/bits/run.sh builds it at plain -O2 and runs it pinned.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gst/base/gstbitreader.h>
#include <gst/base/gstbitwriter.h>

#include <tazel.hpp>

#include "hand_bits.h"

// Times bit-reading and bit-writing loops on generated streams and checks each loop's answer. main
// builds the streams and expected results, then passes the loops to read_row or write_row; these
// run them through best_ns, compare the last result and append a line to rows. A loop returns 0
// once a read or write fails, so expected sums and sizes have to be nonzero for a failure to show.
// Mismatches are counted in failures, which sets the exit status after the table has been printed
// from rows. LOOP keeps each measured loop a function of its own instead of letting it be inlined
// into the timing code.
#define LOOP __attribute__((noinline))

namespace {

using Bytes = std::vector<uint8_t>;
using tazel::bit_order;

constexpr size_t kPartition = 4096;  // residuals a Rice parameter covers
// Five bits hold parameters up to 31; make_residuals picks 2 to 11. Writers and readers share this
// width, so changing it changes the stream layout for both.
constexpr unsigned kParamBits = 5;
// Bounds the unary run a Rice read accepts, so a damaged stream ends in a failed read rather than
// a long scan. The planted outliers need a quotient of 30.
constexpr uint64_t kMaxQuotient = 4096;

// Inserts a 03 byte wherever two zero bytes would be followed by a byte of 3 or less. For example
// 00 00 01 becomes 00 00 03 01, while 00 00 04 stays as it is. This independent version produces
// the bytes that the escaped readers are fed and the escaped writers are compared with.
Bytes escape(const Bytes &payload) {
    Bytes out;
    // The reservation suits sparse escapes; an all-zero payload grows by half and makes the vector
    // reallocate, which costs time here but not in a measured loop.
    out.reserve(payload.size() + payload.size() / 64 + 8);
    int zeros = 0;
    for (uint8_t b : payload) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            // The inserted 03 breaks the run, so counting restarts before b itself is counted.
            // Five zero bytes therefore become 00 00 03 00 00 03 00. Without the reset, the fourth
            // zero would get a 03 of its own.
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    // A payload that ends in two zero bytes gets a closing 03, so the escaped stream does not end
    // in 00 00.
    if (zeros >= 2) out.push_back(3);
    return out;
}

// Each escape adds exactly one byte, so the size difference is the number of escapes. main divides
// by it, so the streams passed here must contain at least one.
size_t escapes_in(const Bytes &escaped, const Bytes &payload) { return escaped.size() - payload.size(); }

// ------------------------------------------------------------ the data

// Residuals as an encoder leaves them: zigzag-folded, Laplacian-like, the
// scale moving from partition to partition and the Rice parameter chosen
// for it.  With `outliers`, a residual of quotient 30 about every 256 bytes
// of stream: each makes a 00 00 0x run that an escaped unit must escape.
struct Residuals {
    // Values of the partitions laid end to end: partition p owns the kPartition entries from p *
    // kPartition on. Encoders and writers walk it with one running index.
    std::vector<uint64_t> u;
    std::vector<unsigned> k;  // one a partition
};

// The same seed gives the same k values and, apart from the planted outliers, the same residuals
// with or without outliers, because an outlier replaces a value after its random draws are made.
// That keeps the two streams comparable.
Residuals make_residuals(size_t partitions, bool outliers, uint64_t seed) {
    std::mt19937_64 rng(seed);
    Residuals r;
    double bits_since = 0;
    for (size_t p = 0; p < partitions; ++p) {
        const unsigned k = 2 + unsigned(rng() % 10);
        r.k.push_back(k);
        // The mean magnitude is 2^k; folding in the sign doubles it, so a typical quotient v >> k
        // is around 2 whatever k was drawn.
        std::exponential_distribution<double> mag(1.0 / double(uint64_t(1) << k));
        for (size_t i = 0; i < kPartition; ++i) {
            uint64_t v = uint64_t(mag(rng)) & 0xFFFF;
            v = v * 2 + (rng() & 1);  // the sign, folded
            if (outliers && bits_since > 256 * 8) {
                // Only the quotient is replaced; the low k bits stay random. In msb order 30 zero
                // bits contain two whole zero bytes at any alignment: with 7 bits lost reaching a
                // byte boundary, 30 - 7 - 16 = 7 zeros still lead the third byte, making it at
                // most 1, which forces an escape.
                v = (uint64_t(30) << k) | (v & ((uint64_t(1) << k) - 1));
                bits_since = 0;
            }
            // Length of the code just added: v >> k zeros, the terminating one and k low bits.
            // With k = 3, v = 21 takes 2 + 1 + 3 = 6 bits. The 5-bit parameters are not counted,
            // so the spacing of outliers is approximate.
            bits_since += double((v >> k) + 1 + k);
            r.u.push_back(v);
        }
    }
    return r;
}

// Lays out each partition as its parameter in kParamBits bits followed by kPartition Rice codes,
// with no alignment between partitions. The Rice readers depend on this order, and the writers
// must reproduce these bytes exactly. The hand-written writer is thus the reference for the write
// rows.
template <bool Lsb> Bytes encode_rice(const Residuals &r) {
    hand::writer<Lsb> w(1 << 16);
    size_t at = 0;
    for (unsigned k : r.k) {
        w.put(k, kParamBits);
        for (size_t i = 0; i < kPartition; ++i) w.rice(r.u[at++], k);
    }
    w.finish();
    return Bytes(w.data, w.data + w.len);
}

// Slice-header-like records: ue(v), se(v), a flag, a 4-bit field.
struct Fields {
    // The four vectors run in parallel: index i in each belongs to record i, and all have the same
    // length.
    std::vector<uint32_t> ue;
    std::vector<int32_t> se;
    std::vector<uint8_t> flag, nibble;
};

// Generates n records. Each pass makes the same number of draws whichever size class or outlier is
// chosen, so one seed gives the same records with and without outliers except for the replaced ue
// values.
Fields make_fields(size_t n, bool outliers, uint64_t seed) {
    std::mt19937_64 rng(seed);
    Fields f;
    double bits_since = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned pick = unsigned(rng() % 100);
        // About 70% of the values are below 8, 25% below 256 and 5% below 65536, so short codes
        // dominate while long ones still occur.
        uint32_t ue = pick < 70 ? uint32_t(rng() % 8) : pick < 95 ? uint32_t(rng() % 256) : uint32_t(rng() % 65536);
        if (outliers && bits_since > 512 * 8) {
            ue = 0x7FFFFFFFu;  // 31 zeros, a one, 31 zeros: two 00 00 00 runs in any alignment
            bits_since = 0;
        }
        const int32_t se = int32_t(rng() % 33) - 16;
        f.ue.push_back(ue);
        f.se.push_back(se);
        f.flag.push_back(uint8_t(rng() & 1));
        f.nibble.push_back(uint8_t(rng() & 15));
        // Estimated record length: the exact ue code, 2 * floor(log2(ue + 1)) + 1 bits, then 9
        // bits as a round figure for se, then 5 for flag and nibble. A ue of 7 counts 2 * 3 + 1 =
        // 7 bits. ue + 1 is never zero here, which __builtin_clz requires.
        bits_since += 2.0 * (31 - __builtin_clz(ue + 1)) + 1 + 9 + 5;
    }
    return f;
}

// Maps signed values to the unsigned codes of se(v): 0, 1, -1, 2, -2 become 0, 1, 2, 3, 4. The
// generator's range of -16 to 16 gives codes 0 to 32.
uint32_t se_code(int32_t v) { return v > 0 ? uint32_t(2 * v - 1) : uint32_t(-2 * int64_t(v)); }
// Inverse of se_code: odd codes are positive and even ones zero or negative, so 3 gives 2 and 4
// gives -2. The hand-written and GStreamer readers use it because they read the signed field as a
// plain ue code.
int32_t se_value(uint32_t k) { return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2); }

// Fixes the record layout as ue, se, flag, nibble, packed without alignment. The field readers and
// writers must keep this order, since a swapped field would change the bytes or desynchronise the
// reads.
template <bool Lsb> Bytes encode_fields(const Fields &f) {
    hand::writer<Lsb> w(1 << 16);
    for (size_t i = 0; i < f.ue.size(); ++i) {
        w.ue(f.ue[i]);
        w.ue(se_code(f.se[i]));
        w.put(f.flag[i], 1);
        w.put(f.nibble[i], 4);
    }
    w.finish();
    return Bytes(w.data, w.data + w.len);
}

// ------------------------------------------------------------ Rice reads

struct Job {
    // Borrowed, not owned: main keeps the stream alive while the job is in use.
    const Bytes *bytes;
    // Loop count of the Rice readers, which take kPartition residuals for each. Jobs for records
    // and fixed-width fields set it to 0 because those loops count by values.
    size_t partitions;
    // Divisor for the time per value, and the loop count of the record and fixed-width readers.
    // For Rice jobs it has to equal partitions * kPartition, or the reported time would be scaled
    // wrongly.
    size_t values;
};

// Sums the residuals but not the parameters, matching how main computes the expected sum. A failed
// read returns 0, which differs from that sum and is counted as a mismatch.
LOOP uint64_t rice_tazel(const Job &j) {
    auto r = tazel::reader::open(j.bytes->data(), j.bytes->size(), TAZEL_BIG_ENDIAN).value();
    uint64_t sum = 0;
    for (size_t p = 0; p < j.partitions; ++p) {
        const auto k = r.read_bits(int(kParamBits));
        if (!k) return 0;
        for (size_t i = 0; i < kPartition; ++i) {
            const auto v = r.read_rice(int(*k), kMaxQuotient);
            if (!v) return 0;
            sum += *v;
        }
    }
    return sum;
}

// Same stream and sum as rice_tazel, but each code is read in two calls, so the rows show what the
// combined read_rice gains or costs.
LOOP uint64_t rice_tazel_unary(const Job &j) {
    auto r = tazel::reader::open(j.bytes->data(), j.bytes->size(), TAZEL_BIG_ENDIAN).value();
    uint64_t sum = 0;
    for (size_t p = 0; p < j.partitions; ++p) {
        const auto k = r.read_bits(int(kParamBits));
        if (!k) return 0;
        for (size_t i = 0; i < kPartition; ++i) {
            const auto q = r.read_unary(kMaxQuotient);
            const auto b = r.read_bits(int(*k));
            if (!q || !b) return 0;
            // Joins the two parts again; the shift binds tighter than the or. With k = 3, a
            // quotient of 2 and low bits 5 give 2 << 3 | 5 = 21.
            sum += *q << *k | *b;
        }
    }
    return sum;
}

// Runs the Rice loop through a bit_reader laid over a reader, with the bit order fixed at compile
// time by O. The stream must have been encoded in that same order: encode_rice<true> for lsb_first
// and encode_rice<false> for msb_first.
template <bit_order O>
LOOP uint64_t rice_tazel_view(const Job &j) {
    auto base = tazel::reader::open(j.bytes->data(), j.bytes->size(), TAZEL_BIG_ENDIAN).value();
    tazel::bit_reader<O> r(base);
    uint64_t sum = 0;
    for (size_t p = 0; p < j.partitions; ++p) {
        const auto k = r.read_bits(int(kParamBits));
        if (!k) return 0;
        for (size_t i = 0; i < kPartition; ++i) {
            const auto v = r.read_rice(int(*k), kMaxQuotient);
            if (!v) return 0;
            sum += *v;
        }
    }
    return sum;
}

// Expects the output of escape, yet must reach the same sum as the view reader does on the
// unescaped bytes. An inserted 03 taken for payload would shift the following bits and show up in
// the checksum.
template <bit_order O>
LOOP uint64_t rice_tazel_escaped(const Job &j) {
    auto r = tazel::escaped_reader<O>::open(j.bytes->data(), j.bytes->size()).value();
    uint64_t sum = 0;
    for (size_t p = 0; p < j.partitions; ++p) {
        const auto k = r.read_bits(int(kParamBits));
        if (!k) return 0;
        for (size_t i = 0; i < kPartition; ++i) {
            const auto v = r.read_rice(int(*k), kMaxQuotient);
            if (!v) return 0;
            sum += *v;
        }
    }
    return sum;
}

// H supplies the bit order, so one loop serves as the baseline for both msb and lsb streams. It
// follows the control flow of the tazel loops, with a check after each read.
template <class H>
LOOP uint64_t rice_hand(const Job &j) {
    H h(j.bytes->data(), j.bytes->size());
    uint64_t sum = 0;
    for (size_t p = 0; p < j.partitions; ++p) {
        uint64_t k;
        if (!h.get(kParamBits, k)) return 0;
        for (size_t i = 0; i < kPartition; ++i) {
            uint64_t v;
            if (!h.rice(unsigned(k), kMaxQuotient, v)) return 0;
            sum += v;
        }
    }
    return sum;
}

// GStreamer: the quotient from a 32-bit peek and a leading-zero count,
// fewer bits near the end.
inline bool gst_unary(GstBitReader *r, uint64_t &q) {
    uint64_t total = 0;
    for (;;) {
        guint32 w;
        guint n = 32;
        if (!gst_bit_reader_peek_bits_uint32(r, &w, 32)) {
            // Fewer than 32 bits are left, so peek at just those and move them to the top of the
            // word. __builtin_clz then counts stream zeros rather than padding; n is at least 1
            // here, so the shift stays below 32.
            n = gst_bit_reader_get_remaining(r);
            if (n == 0 || !gst_bit_reader_peek_bits_uint32(r, &w, n)) return false;
            w <<= 32 - n;
        }
        if (w != 0) {
            const unsigned z = unsigned(__builtin_clz(w));
            // Skips the zeros and the terminating one. For 35 zeros and a one, the first word is
            // all zero and adds 32 to total; the second has z = 3, so 4 bits are skipped and q
            // becomes 35.
            if (!gst_bit_reader_skip(r, z + 1)) return false;
            q = total + z;
            return q <= kMaxQuotient;
        }
        total += n;
        // The peeked bits were all zeros: consume them and look further. Checking the limit here
        // ends a long zero run early, and running out of input makes the next round return false.
        if (!gst_bit_reader_skip(r, n) || total > kMaxQuotient) return false;
    }
}

LOOP uint64_t rice_gst(const Job &j) {
    GstBitReader r;
    gst_bit_reader_init(&r, j.bytes->data(), guint(j.bytes->size()));
    uint64_t sum = 0;
    for (size_t p = 0; p < j.partitions; ++p) {
        guint32 k;
        if (!gst_bit_reader_get_bits_uint32(&r, &k, kParamBits)) return 0;
        for (size_t i = 0; i < kPartition; ++i) {
            uint64_t q;
            guint32 b = 0;
            // A parameter of 0 has no low bits, so the read is skipped and b stays 0. GstBitReader
            // takes bits msb first, which is why main runs this loop on the msb stream alone.
            if (!gst_unary(&r, q) || (k != 0 && !gst_bit_reader_get_bits_uint32(&r, &b, k))) return 0;
            sum += q << k | b;
        }
    }
    return sum;
}

// ------------------------------------------------------------ Exp-Golomb reads

LOOP uint64_t fields_tazel(const Job &j) {
    auto r = tazel::reader::open(j.bytes->data(), j.bytes->size(), TAZEL_BIG_ENDIAN).value();
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        const auto a = r.read_ue();
        const auto b = r.read_se();
        const auto c = r.read_bits(1);
        const auto d = r.read_bits(4);
        if (!a || !b || !c || !d) return 0;
        // The signed value is widened and then added modulo 2^64, so a negative one subtracts:
        // adding -3 as 2^64 - 3 lowers the sum by 3. main's fields_sum uses the same arithmetic,
        // so the totals agree exactly.
        sum += *a + uint64_t(int64_t(*b)) + *c + *d;
    }
    return sum;
}

template <bit_order O>
LOOP uint64_t fields_tazel_view(const Job &j) {
    auto base = tazel::reader::open(j.bytes->data(), j.bytes->size(), TAZEL_BIG_ENDIAN).value();
    tazel::bit_reader<O> r(base);
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        const auto a = r.read_ue();
        const auto b = r.read_se();
        const auto c = r.read_bits(1);
        const auto d = r.read_bits(4);
        if (!a || !b || !c || !d) return 0;
        sum += *a + uint64_t(int64_t(*b)) + *c + *d;
    }
    return sum;
}

// Record loop on escaped bytes, compared with the same total as the view loop on the payload. The
// pair of rows isolates what removing the 03 bytes costs for variable-length codes.
template <bit_order O>
LOOP uint64_t fields_tazel_escaped(const Job &j) {
    auto r = tazel::escaped_reader<O>::open(j.bytes->data(), j.bytes->size()).value();
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        const auto a = r.read_ue();
        const auto b = r.read_se();
        const auto c = r.read_bits(1);
        const auto d = r.read_bits(4);
        if (!a || !b || !c || !d) return 0;
        sum += *a + uint64_t(int64_t(*b)) + *c + *d;
    }
    return sum;
}

template <class H>
LOOP uint64_t fields_hand(const Job &j) {
    H h(j.bytes->data(), j.bytes->size());
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        uint32_t a, b;
        uint64_t c, d;
        if (!h.ue(a) || !h.ue(b) || !h.get(1, c) || !h.get(4, d)) return 0;
        sum += a + uint64_t(int64_t(se_value(b))) + c + d;
    }
    return sum;
}

// Reads one ue code from a single 32-bit peek. For 0001000 it finds z = 3, skips the three zeros,
// reads the 4 bits 1000 = 8 and returns 8 - 1 = 7.
inline bool gst_ue(GstBitReader *r, uint32_t &v) {
    guint32 w;
    if (!gst_bit_reader_peek_bits_uint32(r, &w, 32)) {
        const guint n = gst_bit_reader_get_remaining(r);
        if (n == 0 || !gst_bit_reader_peek_bits_uint32(r, &w, n)) return false;
        w <<= 32 - n;
    }
    // No one bit in the peeked word means 32 or more leading zeros, or a stream ending in zeros;
    // both are refused. It also keeps zero away from __builtin_clz, whose result is undefined for
    // it.
    if (w == 0) return false;
    const unsigned z = unsigned(__builtin_clz(w));
    guint32 x;
    if (!gst_bit_reader_skip(r, z) || !gst_bit_reader_get_bits_uint32(r, &x, z + 1)) return false;
    v = x - 1;
    return true;
}

LOOP uint64_t fields_gst(const Job &j) {
    GstBitReader r;
    gst_bit_reader_init(&r, j.bytes->data(), guint(j.bytes->size()));
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        uint32_t a, b;
        guint32 c, d;
        if (!gst_ue(&r, a) || !gst_ue(&r, b) || !gst_bit_reader_get_bits_uint32(&r, &c, 1) ||
            !gst_bit_reader_get_bits_uint32(&r, &d, 4))
            return 0;
        sum += a + uint64_t(int64_t(se_value(b))) + c + d;
    }
    return sum;
}

// ------------------------------------------------------------ fixed-width reads (the escaping's cost alone)

LOOP uint64_t fixed_tazel(const Job &j) {
    auto base = tazel::reader::open(j.bytes->data(), j.bytes->size(), TAZEL_BIG_ENDIAN).value();
    tazel::bit_reader<bit_order::msb_first> r(base);
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        const auto v = r.read_bits(13);
        if (!v) return 0;
        sum += *v;
    }
    // The extra 1 separates success from failure: over the all-zero stream the fields add up to 0,
    // which is also what a failed read returns. The expected values in main include this 1.
    return sum + 1;
}

LOOP uint64_t fixed_tazel_escaped(const Job &j) {
    auto r = tazel::escaped_reader<>::open(j.bytes->data(), j.bytes->size()).value();
    uint64_t sum = 0;
    for (size_t i = 0; i < j.values; ++i) {
        const auto v = r.read_bits(13);
        if (!v) return 0;
        sum += *v;
    }
    return sum + 1;
}

// ------------------------------------------------------------ writes

struct WriteJob {
    // A job sets one source, res, fields or fixed, and leaves the others null; the loop it is
    // passed to must be one that reads that source. expect points to the reference bytes, and
    // write_row fills in out.
    const Residuals *res;
    const Fields *fields;
    const Bytes *expect;
    Bytes *out;
    const std::vector<uint64_t> *fixed = nullptr;  // 13-bit fields
};

// Copies the finished stream out for the comparison. The copy is part of the measured time, as it
// is in the hand-written and GStreamer writers. After the first repetition the output vector can
// reuse its capacity.
template <class W> bool keep(W &w, WriteJob &j) {
    const tazel::bytes_view b = w.bytes();
    j.out->assign(b.begin(), b.end());
    return true;
}

LOOP uint64_t rice_write_tazel(WriteJob &j) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    size_t at = 0;
    for (unsigned k : j.res->k) {
        if (w.write_bits(k, int(kParamBits)) != TAZEL_OK) return 0;
        for (size_t i = 0; i < kPartition; ++i)
            if (w.write_rice(j.res->u[at++], int(k)) != TAZEL_OK) return 0;
    }
    keep(w, j);
    return w.size();
}

template <bit_order O>
LOOP uint64_t rice_write_tazel_view(WriteJob &j) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    tazel::bit_writer<O> b(w);
    size_t at = 0;
    for (unsigned k : j.res->k) {
        if (b.write_bits(k, int(kParamBits)) != TAZEL_OK) return 0;
        for (size_t i = 0; i < kPartition; ++i)
            if (b.write_rice(j.res->u[at++], int(k)) != TAZEL_OK) return 0;
    }
    keep(w, j);
    return w.size();
}

template <bit_order O>
LOOP uint64_t rice_write_tazel_escaped(WriteJob &j) {
    auto w = tazel::escaped_writer<O>::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    size_t at = 0;
    for (unsigned k : j.res->k) {
        if (w.write_bits(k, int(kParamBits)) != TAZEL_OK) return 0;
        for (size_t i = 0; i < kPartition; ++i)
            if (w.write_rice(j.res->u[at++], int(k)) != TAZEL_OK) return 0;
    }
    // finish has to come before keep, so that the bytes copied are those of the completed stream,
    // including whatever the end of an escaped stream requires.
    if (w.finish() != TAZEL_OK) return 0;
    keep(w, j);
    return w.size();
}

template <bool Lsb>
LOOP uint64_t rice_write_hand(WriteJob &j) {
    hand::writer<Lsb> w(1 << 16);
    size_t at = 0;
    for (unsigned k : j.res->k) {
        if (!w.put(k, kParamBits)) return 0;
        for (size_t i = 0; i < kPartition; ++i)
            if (!w.rice(j.res->u[at++], k)) return 0;
    }
    if (!w.finish()) return 0;
    j.out->assign(w.data, w.data + w.len);
    return w.len;
}

// Writes n zero bits in pieces of at most 32, the widest single put. For n = 70 that is 32, 32 and
// 6; n = 0 writes nothing and succeeds.
inline bool gst_put_zeros(GstBitWriter *w, uint64_t n) {
    while (n > 32) {
        if (!gst_bit_writer_put_bits_uint32(w, 0, 32)) return false;
        n -= 32;
    }
    return n == 0 || gst_bit_writer_put_bits_uint32(w, 0, guint(n));
}

LOOP uint64_t rice_write_gst(WriteJob &j) {
    GstBitWriter w;
    // FALSE leaves the buffer growable, so 1 << 16 is a starting size rather than a limit on the
    // stream.
    gst_bit_writer_init_with_size(&w, 1 << 16, FALSE);
    size_t at = 0;
    bool ok = true;
    for (unsigned k : j.res->k) {
        ok = ok && gst_bit_writer_put_bits_uint32(&w, k, kParamBits);
        for (size_t i = 0; i < kPartition && ok; ++i) {
            const uint64_t u = j.res->u[at++];
            const uint64_t q = u >> k;
            // When the whole code fits in 32 bits, one put writes it, the quotient's zeros being
            // the leading zeros of the value. With k = 3 and u = 21, q is 2 and the value 8 | 5 =
            // 13 in 6 bits is 001101. Longer codes are split into zeros, the one and the low bits.
            if (q + 1 + k <= 32)
                ok = gst_bit_writer_put_bits_uint32(&w, guint32(uint64_t(1) << k | (u & ((uint64_t(1) << k) - 1))),
                                                    guint(q + 1 + k));
            else
                ok = gst_put_zeros(&w, q) && gst_bit_writer_put_bits_uint32(&w, 1, 1) &&
                     gst_bit_writer_put_bits_uint32(&w, guint32(u & ((uint64_t(1) << k) - 1)), k);
        }
    }
    // Pads the last byte with zero bits. This must precede the size calculation below, because the
    // size is in bits and dividing by 8 would drop an unfinished byte.
    ok = ok && gst_bit_writer_align_bytes(&w, 0);
    const guint bytes = gst_bit_writer_get_size(&w) / 8;
    if (ok) j.out->assign(gst_bit_writer_get_data(&w), gst_bit_writer_get_data(&w) + bytes);
    // Releases the writer's buffer, on failure too, so the data has to be copied out before this
    // point.
    gst_bit_writer_reset(&w);
    return ok ? bytes : 0;
}

LOOP uint64_t fields_write_tazel(WriteJob &j) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    const Fields &f = *j.fields;
    for (size_t i = 0; i < f.ue.size(); ++i)
        if (w.write_ue(f.ue[i]) != TAZEL_OK || w.write_se(f.se[i]) != TAZEL_OK || w.write_bits(f.flag[i], 1) != TAZEL_OK ||
            w.write_bits(f.nibble[i], 4) != TAZEL_OK)
            return 0;
    keep(w, j);
    return w.size();
}

template <bit_order O>
LOOP uint64_t fields_write_tazel_view(WriteJob &j) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    tazel::bit_writer<O> b(w);
    const Fields &f = *j.fields;
    for (size_t i = 0; i < f.ue.size(); ++i)
        if (b.write_ue(f.ue[i]) != TAZEL_OK || b.write_se(f.se[i]) != TAZEL_OK || b.write_bits(f.flag[i], 1) != TAZEL_OK ||
            b.write_bits(f.nibble[i], 4) != TAZEL_OK)
            return 0;
    keep(w, j);
    return w.size();
}

// Compared with escape applied to the plain record stream, so escapes must land at the same places
// even when a code straddles bytes or a zero run spans two fields.
template <bit_order O>
LOOP uint64_t fields_write_tazel_escaped(WriteJob &j) {
    auto w = tazel::escaped_writer<O>::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    const Fields &f = *j.fields;
    for (size_t i = 0; i < f.ue.size(); ++i)
        if (w.write_ue(f.ue[i]) != TAZEL_OK || w.write_se(f.se[i]) != TAZEL_OK || w.write_bits(f.flag[i], 1) != TAZEL_OK ||
            w.write_bits(f.nibble[i], 4) != TAZEL_OK)
            return 0;
    if (w.finish() != TAZEL_OK) return 0;
    keep(w, j);
    return w.size();
}

template <bool Lsb>
LOOP uint64_t fields_write_hand(WriteJob &j) {
    hand::writer<Lsb> w(1 << 16);
    const Fields &f = *j.fields;
    for (size_t i = 0; i < f.ue.size(); ++i)
        if (!w.ue(f.ue[i]) || !w.ue(se_code(f.se[i])) || !w.put(f.flag[i], 1) || !w.put(f.nibble[i], 4)) return 0;
    if (!w.finish()) return 0;
    j.out->assign(w.data, w.data + w.len);
    return w.len;
}

// Writes v + 1 after as many zeros as it has bits below its top one. For v = 7, x = 8 and z = 3,
// giving 0001000 in 7 bits. The single put covers z up to 15; v = 65535 gives z = 16 and 33 bits,
// so its zeros go out separately.
inline bool gst_put_ue(GstBitWriter *w, uint32_t v) {
    const uint64_t x = uint64_t(v) + 1;
    const unsigned z = 63u - unsigned(__builtin_clzll(x));
    if (2 * z + 1 <= 32) return gst_bit_writer_put_bits_uint32(w, guint32(x), 2 * z + 1);
    return gst_put_zeros(w, z) && gst_bit_writer_put_bits_uint32(w, guint32(x), z + 1);
}

LOOP uint64_t fields_write_gst(WriteJob &j) {
    GstBitWriter w;
    gst_bit_writer_init_with_size(&w, 1 << 16, FALSE);
    const Fields &f = *j.fields;
    bool ok = true;
    for (size_t i = 0; i < f.ue.size() && ok; ++i)
        ok = gst_put_ue(&w, f.ue[i]) && gst_put_ue(&w, se_code(f.se[i])) &&
             gst_bit_writer_put_bits_uint32(&w, f.flag[i], 1) && gst_bit_writer_put_bits_uint32(&w, f.nibble[i], 4);
    ok = ok && gst_bit_writer_align_bytes(&w, 0);
    const guint bytes = gst_bit_writer_get_size(&w) / 8;
    if (ok) j.out->assign(gst_bit_writer_get_data(&w), gst_bit_writer_get_data(&w) + bytes);
    gst_bit_writer_reset(&w);
    return ok ? bytes : 0;
}

// Writes each value in 13 bits, the width the expected streams and the fixed readers assume; the
// three have to change together.
LOOP uint64_t fixed_write_tazel(WriteJob &j) {
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    for (uint64_t v : *j.fixed)
        if (w.write_bits(v, 13) != TAZEL_OK) return 0;
    keep(w, j);
    return w.size();
}

LOOP uint64_t fixed_write_tazel_escaped(WriteJob &j) {
    auto w = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN, 1 << 16).value();
    for (uint64_t v : *j.fixed)
        if (w.write_bits(v, 13) != TAZEL_OK) return 0;
    if (w.finish() != TAZEL_OK) return 0;
    keep(w, j);
    return w.size();
}

// ------------------------------------------------------------ timing

int failures = 0;

// Returns the fastest of reps runs in nanoseconds per value, since the minimum is the least
// disturbed by other activity on the machine. result is overwritten on each run, so the caller
// checks the last one. With reps of 0 nothing runs, result keeps the caller's 0 and the row is
// counted as a mismatch.
template <class F, class J> double best_ns(F f, J &job, size_t values, uint64_t &result, int reps) {
    double best = 1e30;
    for (int k = 0; k < reps; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        result = f(job);
        const auto t1 = std::chrono::steady_clock::now();
        const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() / double(values);
        if (ns < best) best = ns;
    }
    return best;
}

struct Row {
    std::string workload, order, impl;
    double ns;
};
// Kept in call order until the end, because the table takes the first row of each group as its
// base.
std::vector<Row> rows;

// Stores the row for the final table. The flush pushes out the stream summary main printed
// earlier, which would otherwise sit in the buffer if stdout is redirected.
void report(const char *workload, const char *order, const char *impl, double ns) {
    rows.push_back(Row{workload, order, impl, ns});
    fflush(stdout);
}

// want comes from the generated values, not from another reader, so the hand-written loop is
// checked in the same way as the others. A mismatch is reported but the row is kept, and the run
// goes on.
template <class F> void read_row(const char *workload, const char *order, const char *impl, F f, const Job &job,
                                 uint64_t want, int reps) {
    uint64_t got = 0;
    Job j = job;
    const double ns = best_ns(f, j, job.values, got, reps);
    if (got != want) {
        fprintf(stderr, "%s %s %s: checksum %llx, hand-written %llx\n", workload, order, impl, (unsigned long long)got,
                (unsigned long long)want);
        ++failures;
    }
    report(workload, order, impl, ns);
}

// Takes the job by value, so pointing out at a local buffer does not affect the caller's job,
// which main reuses for several rows.
template <class F> void write_row(const char *workload, const char *order, const char *impl, F f, WriteJob job,
                                  size_t values, int reps) {
    Bytes out;
    job.out = &out;
    uint64_t got = 0;
    const double ns = best_ns(f, job, values, got, reps);
    // Both tests are needed: a loop that fails returns 0 without replacing out, which may still
    // hold correct bytes from an earlier repetition.
    if (got == 0 || out != *job.expect) {
        fprintf(stderr, "%s %s %s: %zu bytes written, %zu expected, or they differ\n", workload, order, impl,
                out.size(), job.expect->size());
        ++failures;
    }
    report(workload, order, impl, ns);
}

}  // namespace

int main(int argc, char **argv) {
    const int reps = argc > 1 ? atoi(argv[1]) : 15;
    const size_t partitions = 256;  // 1 M residuals
    const size_t values = partitions * kPartition;

    // Both sets use seed 1, so they differ just in the planted outliers; the same holds for the
    // two record sets, made with seed 2.
    const Residuals res = make_residuals(partitions, false, 1);
    const Residuals res_ep = make_residuals(partitions, true, 1);
    const Bytes rice_msb = encode_rice<false>(res), rice_lsb = encode_rice<true>(res);
    const Bytes rice_ep = encode_rice<false>(res_ep), rice_ep_lsb = encode_rice<true>(res_ep);
    // Escaping works on finished bytes, so the same function serves both bit orders.
    const Bytes rice_ep_esc = escape(rice_ep), rice_ep_lsb_esc = escape(rice_ep_lsb);
    uint64_t want_rice = 0, want_rice_ep = 0;
    for (uint64_t u : res.u) want_rice += u;
    for (uint64_t u : res_ep.u) want_rice_ep += u;

    const size_t records = 250000;
    const Fields fields = make_fields(records, false, 2), fields_ep = make_fields(records, true, 2);
    const Bytes fields_msb = encode_fields<false>(fields), fields_lsb = encode_fields<true>(fields);
    const Bytes fields_ep_msb = encode_fields<false>(fields_ep), fields_ep_esc = escape(fields_ep_msb);
    const Bytes fields_ep_lsb = encode_fields<true>(fields_ep), fields_ep_lsb_esc = escape(fields_ep_lsb);
    auto fields_sum = [](const Fields &f) {
        uint64_t s = 0;
        for (size_t i = 0; i < f.ue.size(); ++i) s += f.ue[i] + uint64_t(int64_t(f.se[i])) + f.flag[i] + f.nibble[i];
        return s;
    };
    const uint64_t want_fields = fields_sum(fields), want_fields_ep = fields_sum(fields_ep);

    // The escaping alone: 13-bit fields over zeros, escaped to the densest
    // (00 00 03 every third byte), and over noise with a 00 00 00 every 256 bytes.
    const Bytes zeros(3 << 20, 0);
    const Bytes zeros_esc = escape(zeros);
    Bytes noise(3 << 20);
    std::mt19937_64 rng(3);
    // Setting bit 4 makes each noise byte at least 16, so no zero byte or escape arises by chance;
    // the zeros planted below are the only ones.
    for (auto &b : noise) b = uint8_t(rng() | 0x10);
    // Three zeros are planted every 256 bytes from offset 128. The third one triggers the escape,
    // giving 00 00 03 00, and the noise byte after it needs none.
    for (size_t i = 128; i + 3 < noise.size(); i += 256) noise[i] = noise[i + 1] = noise[i + 2] = 0;
    const Bytes noise_esc = escape(noise);
    // Whole fields only: 25165824 bits hold 1935832 fields of 13 bits, leaving 8 bits unread.
    const size_t fixed_values = zeros.size() * 8 / 13;
    uint64_t want_noise = 1;
    std::vector<uint64_t> noise_fields, zero_fields(fixed_values, 0);
    {
        auto r = tazel::reader::open(noise, TAZEL_BIG_ENDIAN).value();
        // The expected fields come from the plain reader's read_bits, so the noise rows check the
        // other paths against it rather than against hand-written code.
        for (size_t i = 0; i < fixed_values; ++i) noise_fields.push_back(r.read_bits(13).value());
        for (uint64_t v : noise_fields) want_noise += v;
    }
    // What writing the 13-bit fields gives: the stream up to their last bit, padded.
    auto written = [&](const Bytes &stream) {
        const size_t bits = fixed_values * 13;
        Bytes b(stream.begin(), stream.begin() + long((bits + 7) / 8));
        // Keeps the top bits % 8 bits of the last byte, as an msb-first writer pads with zeros:
        // with 5 bits used the mask keeps the upper five. At the present sizes the fields fill
        // 3145727 bytes exactly, so the branch matters when the stream size or field width
        // changes.
        if (bits % 8 != 0) b.back() = uint8_t(b.back() & (0xFF << (8 - bits % 8)));
        return b;
    };
    const Bytes noise_written = written(noise), noise_written_esc = escape(noise_written);
    const Bytes zeros_written = written(zeros), zeros_written_esc = escape(zeros_written);

    // Spacing is the escaped size divided by the number of escapes. The zero stream grows from
    // 3145728 to 4718592 bytes with 1572864 escapes, which prints as 3.0; the noise stream gives
    // 257 by integer division.
    printf("streams: rice %zu bytes (escaped with outliers: %zu bytes, one 03 per %zu bytes), fields %zu bytes "
           "(escaped: one 03 per %zu bytes), noise one 03 per %zu bytes, zeros one 03 per %.1f bytes\n",
           rice_msb.size(), rice_ep_esc.size(), rice_ep_esc.size() / escapes_in(rice_ep_esc, rice_ep),
           fields_msb.size(), fields_ep_esc.size() / escapes_in(fields_ep_esc, fields_ep_msb),
           noise_esc.size() / escapes_in(noise_esc, noise), double(zeros_esc.size()) / double(escapes_in(zeros_esc, zeros)));

    const Job rm{&rice_msb, partitions, values}, rl{&rice_lsb, partitions, values};
    const Job re{&rice_ep, partitions, values}, rel{&rice_ep_lsb, partitions, values};
    // The escaped jobs are paired with the same expected sum as their unescaped counterparts,
    // since escaping changes the bytes but not the values.
    const Job ree{&rice_ep_esc, partitions, values}, reel{&rice_ep_lsb_esc, partitions, values};
    read_row("rice read", "msb", "hand-written", rice_hand<hand::msb_reader>, rm, want_rice, reps);
    read_row("rice read", "msb", "gst inline", rice_gst, rm, want_rice, reps);
    read_row("rice read", "msb", "tazel bit_reader read_rice", rice_tazel_view<bit_order::msb_first>, rm, want_rice, reps);
    read_row("rice read", "msb", "tazel reader read_rice", rice_tazel, rm, want_rice, reps);
    read_row("rice read", "msb", "tazel reader read_unary+read_bits", rice_tazel_unary, rm, want_rice, reps);
    read_row("rice read", "lsb", "hand-written", rice_hand<hand::lsb_reader>, rl, want_rice, reps);
    read_row("rice read", "lsb", "tazel bit_reader read_rice", rice_tazel_view<bit_order::lsb_first>, rl, want_rice, reps);
    read_row("rice read, outliers", "msb", "tazel, escaping off", rice_tazel_view<bit_order::msb_first>, re, want_rice_ep, reps);
    read_row("rice read, outliers", "msb", "tazel, escaping on", rice_tazel_escaped<bit_order::msb_first>, ree, want_rice_ep, reps);
    read_row("rice read, outliers", "lsb", "tazel, escaping off", rice_tazel_view<bit_order::lsb_first>, rel, want_rice_ep, reps);
    read_row("rice read, outliers", "lsb", "tazel, escaping on", rice_tazel_escaped<bit_order::lsb_first>, reel, want_rice_ep, reps);

    const Job fm{&fields_msb, 0, records}, fl{&fields_lsb, 0, records};
    const Job fe{&fields_ep_msb, 0, records}, fee{&fields_ep_esc, 0, records};
    const Job fel{&fields_ep_lsb, 0, records}, feel{&fields_ep_lsb_esc, 0, records};
    read_row("exp-golomb read", "msb", "hand-written", fields_hand<hand::msb_reader>, fm, want_fields, reps);
    read_row("exp-golomb read", "msb", "gst inline", fields_gst, fm, want_fields, reps);
    read_row("exp-golomb read", "msb", "tazel bit_reader", fields_tazel_view<bit_order::msb_first>, fm, want_fields, reps);
    read_row("exp-golomb read", "msb", "tazel reader", fields_tazel, fm, want_fields, reps);
    read_row("exp-golomb read", "lsb", "hand-written", fields_hand<hand::lsb_reader>, fl, want_fields, reps);
    read_row("exp-golomb read", "lsb", "tazel bit_reader", fields_tazel_view<bit_order::lsb_first>, fl, want_fields, reps);
    read_row("exp-golomb read, outliers", "msb", "tazel, escaping off", fields_tazel_view<bit_order::msb_first>, fe, want_fields_ep, reps);
    read_row("exp-golomb read, outliers", "msb", "tazel, escaping on", fields_tazel_escaped<bit_order::msb_first>, fee, want_fields_ep, reps);
    read_row("exp-golomb read, outliers", "lsb", "tazel, escaping off", fields_tazel_view<bit_order::lsb_first>, fel, want_fields_ep, reps);
    read_row("exp-golomb read, outliers", "lsb", "tazel, escaping on", fields_tazel_escaped<bit_order::lsb_first>, feel, want_fields_ep, reps);

    const Job nz{&noise, 0, fixed_values}, nze{&noise_esc, 0, fixed_values};
    const Job zz{&zeros, 0, fixed_values}, zze{&zeros_esc, 0, fixed_values};
    read_row("13-bit fields, 03 per 256 B", "msb", "tazel, escaping off", fixed_tazel, nz, want_noise, reps);
    read_row("13-bit fields, 03 per 256 B", "msb", "tazel, escaping on", fixed_tazel_escaped, nze, want_noise, reps);
    // The fields are all zero, so the expected result is just the 1 that the fixed-width readers
    // add.
    read_row("13-bit fields, 03 every 3rd B", "msb", "tazel, escaping off", fixed_tazel, zz, 1, reps);
    read_row("13-bit fields, 03 every 3rd B", "msb", "tazel, escaping on", fixed_tazel_escaped, zze, 1, reps);

    // Each job pairs a source with the reference bytes for one bit order and escaping mode;
    // passing it to a loop for another mode would be counted as a failure. out stays null until
    // write_row sets it.
    WriteJob rw{&res, nullptr, &rice_msb, nullptr}, rwl{&res, nullptr, &rice_lsb, nullptr};
    WriteJob rwe{&res_ep, nullptr, &rice_ep, nullptr}, rwee{&res_ep, nullptr, &rice_ep_esc, nullptr};
    WriteJob rwel{&res_ep, nullptr, &rice_ep_lsb, nullptr}, rweel{&res_ep, nullptr, &rice_ep_lsb_esc, nullptr};
    write_row("rice write", "msb", "hand-written", rice_write_hand<false>, rw, values, reps);
    write_row("rice write", "msb", "gst inline", rice_write_gst, rw, values, reps);
    write_row("rice write", "msb", "tazel", rice_write_tazel, rw, values, reps);
    write_row("rice write", "lsb", "hand-written", rice_write_hand<true>, rwl, values, reps);
    write_row("rice write", "lsb", "tazel", rice_write_tazel_view<bit_order::lsb_first>, rwl, values, reps);
    write_row("rice write, outliers", "msb", "tazel, escaping off", rice_write_tazel, rwe, values, reps);
    write_row("rice write, outliers", "msb", "tazel, escaping on", rice_write_tazel_escaped<bit_order::msb_first>, rwee, values, reps);
    write_row("rice write, outliers", "lsb", "tazel, escaping off", rice_write_tazel_view<bit_order::lsb_first>, rwel, values, reps);
    write_row("rice write, outliers", "lsb", "tazel, escaping on", rice_write_tazel_escaped<bit_order::lsb_first>, rweel, values, reps);

    WriteJob fw{nullptr, &fields, &fields_msb, nullptr}, fwl{nullptr, &fields, &fields_lsb, nullptr};
    WriteJob fwe{nullptr, &fields_ep, &fields_ep_msb, nullptr}, fwee{nullptr, &fields_ep, &fields_ep_esc, nullptr};
    write_row("exp-golomb write", "msb", "hand-written", fields_write_hand<false>, fw, records, reps);
    write_row("exp-golomb write", "msb", "gst inline", fields_write_gst, fw, records, reps);
    write_row("exp-golomb write", "msb", "tazel", fields_write_tazel, fw, records, reps);
    write_row("exp-golomb write", "lsb", "hand-written", fields_write_hand<true>, fwl, records, reps);
    write_row("exp-golomb write", "lsb", "tazel", fields_write_tazel_view<bit_order::lsb_first>, fwl, records, reps);
    write_row("exp-golomb write, outliers", "msb", "tazel, escaping off", fields_write_tazel, fwe, records, reps);
    write_row("exp-golomb write, outliers", "msb", "tazel, escaping on", fields_write_tazel_escaped<bit_order::msb_first>, fwee, records, reps);

    WriteJob nw{nullptr, nullptr, &noise_written, nullptr, &noise_fields};
    WriteJob nwe{nullptr, nullptr, &noise_written_esc, nullptr, &noise_fields};
    WriteJob zw{nullptr, nullptr, &zeros_written, nullptr, &zero_fields};
    WriteJob zwe{nullptr, nullptr, &zeros_written_esc, nullptr, &zero_fields};
    write_row("13-bit writes, 03 per 256 B", "msb", "tazel, escaping off", fixed_write_tazel, nw, fixed_values, reps);
    write_row("13-bit writes, 03 per 256 B", "msb", "tazel, escaping on", fixed_write_tazel_escaped, nwe, fixed_values, reps);
    write_row("13-bit writes, 03 every 3rd B", "msb", "tazel, escaping off", fixed_write_tazel, zw, fixed_values, reps);
    write_row("13-bit writes, 03 every 3rd B", "msb", "tazel, escaping on", fixed_write_tazel_escaped, zwe, fixed_values, reps);

    // The table: each row against the first of its workload and order (the
    // hand-written loop, or the loop with the escaping off).
    printf("\n| workload | order | implementation | ns/value | vs first |\n|---|---|---|---:|---:|\n");
    double base = 0;
    std::string group;
    for (const Row &r : rows) {
        // Only the previous group's name is remembered, so rows sharing a workload and order have
        // to be timed one after another. A group split in two would get a second base and
        // misleading ratios.
        const std::string g = r.workload + "/" + r.order;
        if (g != group) {
            group = g;
            base = r.ns;
        }
        printf("| %s | %s | %s | %.2f | %.2fx |\n", r.workload.c_str(), r.order.c_str(), r.impl.c_str(), r.ns, r.ns / base);
    }
    if (failures != 0) fprintf(stderr, "%d rows disagree\n", failures);
    // The table is printed even when rows disagree; the exit status of 1 then tells the calling
    // script that the figures should not be used.
    return failures != 0;
}
