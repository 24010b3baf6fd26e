// SPDX-License-Identifier: MIT
// tazel.hpp's bit layer: every width at every bit offset written and read
// back in both orders, plain and escaped; the rows of each edge (a 64-bit
// peek at the end, a unary run past its limit, 00 00 03 in the last bytes,
// a patch across the written end); byte writes after pending bits; an
// H.264 SPS and a FLAC frame built from their syntax tables, read field by
// field at the bit positions the tables give, and written back byte for byte.
#include <stdint.h>
#include <stdio.h>

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tazel.hpp"
#include "test_support.h"

namespace {

using tazel::bit_order;

Bytes contents(const tazel::writer &w) { return Bytes(w.bytes().begin(), w.bytes().end()); }
template <class E> Bytes contents_of(const E &e) { return Bytes(e.bytes().begin(), e.bytes().end()); }

std::string hex_of(const Bytes &b) {
    std::string out;
    char buf[4];
    for (uint8_t x : b) {
        (void)snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", x);
        out += buf;
    }
    return out;
}

tazel::writer new_writer() { return tazel::writer::open(TAZEL_BIG_ENDIAN).value(); }

// ------------------------------------------------------------ round trips

// Every width with the field at each of the eight bit offsets, in both
// orders, through a writer and through an escaped writer (whose zero
// fields are full of 00 00 runs): the field peeked, read, read as signed,
// and a one bit after it, each at the bit position it was written at.
template <bit_order O, bool Escaped>
void round_trip_every_width() {
    for (int n = 1; n <= 64; ++n) {
        const uint64_t max = n == 64 ? UINT64_MAX : (uint64_t(1) << n) - 1;
        for (int lead = 0; lead < 8; ++lead) {
            for (uint64_t v : {uint64_t(0), max, 0xAAAAAAAAAAAAAAAAu & max, uint64_t(1) << (n - 1)}) {
                SCOPED_TRACE(testing::Message() << "width " << n << ", offset " << lead << ", value " << v);
                const int64_t as_signed = n == 64 || (v >> (n - 1)) == 0 ? int64_t(v) : int64_t(v | ~max);
                Bytes out;
                if constexpr (Escaped) {
                    auto e = tazel::escaped_writer<O>::open(TAZEL_BIG_ENDIAN).value();
                    ASSERT_EQ(e.write_zeros(uint64_t(lead)), TAZEL_OK);
                    ASSERT_EQ(e.write_bits(v, n), TAZEL_OK);
                    ASSERT_EQ(e.write_bits(1, 1), TAZEL_OK);
                    EXPECT_EQ(e.payload_bits(), uint64_t(lead + n + 1));
                    const size_t promised = e.size();
                    ASSERT_EQ(e.finish(), TAZEL_OK);
                    out = contents_of(e);
                    EXPECT_EQ(out.size(), promised);
                } else {
                    tazel::writer w = new_writer();
                    tazel::bit_writer<O> b(w);
                    ASSERT_EQ(b.write_zeros(uint64_t(lead)), TAZEL_OK);
                    ASSERT_EQ(b.write_bits(v, n), TAZEL_OK);
                    ASSERT_EQ(b.write_bits(1, 1), TAZEL_OK);
                    EXPECT_EQ(w.bit_size(), uint64_t(lead + n + 1));
                    EXPECT_EQ(w.size(), size_t(lead + n + 1 + 7) / 8);
                    out = contents(w);
                }
                auto check = [&](auto &r) {
                    ASSERT_EQ(r.skip_bits(uint64_t(lead)), TAZEL_OK);
                    EXPECT_EQ(r.peek_bits(n).value(), v);
                    EXPECT_EQ(r.bit_tell(), uint64_t(lead));
                    EXPECT_EQ(r.read_signed_bits(n).value(), as_signed);
                    ASSERT_EQ(r.skip_bits(0), TAZEL_OK);
                    EXPECT_EQ(r.bit_tell(), uint64_t(lead + n));
                    EXPECT_EQ(r.read_bits(1).value(), 1u);
                    EXPECT_FALSE(r.more_rbsp_data());  // that one bit was the stop bit
                    EXPECT_LT(r.bits_left(), 8u);
                };
                if constexpr (Escaped) {
                    auto r = tazel::escaped_reader<O>::open(out).value();
                    check(r);
                    EXPECT_EQ(r.escaped_tell() - r.dropped(), size_t(lead + n + 1) / 8);
                } else {
                    tazel::reader base = tazel::reader::open(out, TAZEL_BIG_ENDIAN).value();
                    tazel::bit_reader<O> r(base);
                    check(r);
                    if (::testing::Test::HasFailure()) return;
                    // The same field read back as the plain read takes it.
                    tazel::reader again = tazel::reader::open(out, TAZEL_BIG_ENDIAN).value();
                    tazel::bit_reader<O> r2(again);
                    ASSERT_EQ(r2.skip_bits(uint64_t(lead)), TAZEL_OK);
                    EXPECT_EQ(r2.read_bits(n).value(), v);
                }
                if (::testing::Test::HasFailure()) return;
            }
        }
    }
}

TEST(CxxBits, RoundTripEveryWidthAtEveryOffsetMsbFirst) { round_trip_every_width<bit_order::msb_first, false>(); }
TEST(CxxBits, RoundTripEveryWidthAtEveryOffsetLsbFirst) { round_trip_every_width<bit_order::lsb_first, false>(); }
TEST(CxxBits, RoundTripEveryWidthAtEveryOffsetEscapedMsbFirst) { round_trip_every_width<bit_order::msb_first, true>(); }
TEST(CxxBits, RoundTripEveryWidthAtEveryOffsetEscapedLsbFirst) { round_trip_every_width<bit_order::lsb_first, true>(); }

// A 03 to drop at each place, and a second 00 00 at each place after it, in
// a unit long enough for the scan's steps of two words: every field as the
// unescaped payload gives it.
template <bit_order O> void escape_at_every_place() {
    for (size_t at = 6; at < 30; ++at)
        for (size_t pair = 0; pair < 12; ++pair)
            for (int width : {1, 7, 13, 25}) {
                std::array<unsigned char, 48> payload{};
                for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<unsigned char>(0x11 + 37 * i);
                payload[at] = payload[at + 1] = 0;
                payload[at + 2] = 2;
                std::array<unsigned char, 49> unit{};
                for (size_t i = 0, j = 0; i < unit.size(); ++i) unit[i] = i == at + 2 ? 3 : payload[j++];
                if (pair != 0) {  // 00 00 09, pair bytes past the 03
                    const size_t u = at + 2 + pair;
                    unit[u] = unit[u + 1] = payload[u - 1] = payload[u] = 0;
                    unit[u + 2] = payload[u + 1] = 9;
                }
                tazel::reader base = tazel::reader::open(payload, TAZEL_BIG_ENDIAN).value();
                tazel::bit_reader<O> want(base);
                auto opened = tazel::escaped_reader<O>::open(unit);
                ASSERT_TRUE(opened);
                auto &r = opened.value();
                for (int left = 48 * 8; left >= width; left -= width) {
                    ASSERT_EQ(r.read_bits(width).value(), want.read_bits(width).value()) << at << " " << pair << " " << width;
                    ASSERT_EQ(r.bit_tell(), want.bit_tell());
                }
                EXPECT_EQ(r.dropped(), 1u);
            }
}

TEST(CxxBits, EscapeAtEveryPlaceMsbFirst) { escape_at_every_place<bit_order::msb_first>(); }
TEST(CxxBits, EscapeAtEveryPlaceLsbFirst) { escape_at_every_place<bit_order::lsb_first>(); }

// ------------------------------------------------------------ the rows of each edge

enum class Op { peek, read, signed_bits, skip, unary, rice, ue, legacy_ue };
enum class Mode { msb, lsb, escaped };

struct ReadRow {
    const char *what;
    Mode mode;
    const char *bytes;
    uint64_t skip_first;  // bits passed before the call
    Op op;
    int n;           // width, or Rice k
    uint64_t limit;  // skip count, or unary/Rice limit
    tazel_status status;
    uint64_t value;
    uint64_t tell_after;   // the bit position after the call
};

template <class R> tazel::result<uint64_t> row_call(R &r, const ReadRow &c) {
    switch (c.op) {
        case Op::peek: return r.peek_bits(c.n);
        case Op::read: return r.read_bits(c.n);
        case Op::signed_bits: {
            auto v = r.read_signed_bits(c.n);
            if (!v) return tazel::result<uint64_t>::fail(v.status());
            return uint64_t(*v);
        }
        case Op::skip: {
            const tazel_status st = r.skip_bits(c.limit);
            if (st != TAZEL_OK) return tazel::result<uint64_t>::fail(st);
            return uint64_t(0);
        }
        case Op::unary: return r.read_unary(c.limit);
        case Op::rice: return r.read_rice(c.n, c.limit);
        default: {
            auto v = r.read_ue_sized();
            if (!v) return tazel::result<uint64_t>::fail(v.status());
            return uint64_t(v->value) << 8 | v->bits;  // value and length in one
        }
    }
}

TEST(CxxBits, EdgeRows) {
    const std::string nine = "01 02 03 04 05 06 07 08 09";
    const ReadRow rows[] = {
        // A 64-bit peek at the end: exactly 64 bits fit, 63 after one is taken.
        {"64-bit peek, 8 bytes", Mode::msb, "01 02 03 04 05 06 07 08", 0, Op::peek, 64, 0, TAZEL_OK, 0x0102030405060708u, 0},
        {"64-bit peek, one bit short", Mode::msb, "01 02 03 04 05 06 07 08", 1, Op::peek, 64, 0, TAZEL_EOF, 0, 1},
        {"63-bit peek after one", Mode::msb, "01 02 03 04 05 06 07 08", 1, Op::peek, 63, 0, TAZEL_OK, 0x0102030405060708u, 1},
        {"64-bit peek, lsb", Mode::lsb, "01 02 03 04 05 06 07 08", 0, Op::peek, 64, 0, TAZEL_OK, 0x0807060504030201u, 0},
        {"64-bit peek, lsb, one short", Mode::lsb, "01 02 03 04 05 06 07 08", 1, Op::peek, 64, 0, TAZEL_EOF, 0, 1},
        {"64-bit peek at bit 7 of 9 bytes", Mode::msb, nine.c_str(), 7, Op::peek, 64, 0, TAZEL_OK, 0x8101820283038404u, 7},
        {"64-bit peek, escaped, one short", Mode::escaped, "00 00 03 00 00 03 00 00 03 01 02", 1, Op::peek, 64, 0, TAZEL_EOF, 0, 1},
        {"64-bit peek, escaped", Mode::escaped, "00 00 03 00 00 03 00 00 03 01 02", 0, Op::peek, 64, 0, TAZEL_OK, 0x0000000000000102u, 0},
        // The plain read keeps tazel_bits's rule: a field cut short takes what was left.
        {"64-bit read, one short", Mode::msb, "01 02 03 04 05 06 07 08", 1, Op::read, 64, 0, TAZEL_EOF, 0, 64},
        {"64-bit read, lsb, one short", Mode::lsb, "01 02 03 04 05 06 07 08", 1, Op::read, 64, 0, TAZEL_EOF, 0, 64},
        {"signed read cut short moves nothing", Mode::msb, "FF", 0, Op::signed_bits, 9, 0, TAZEL_EOF, 0, 0},
        {"signed 1 bit", Mode::msb, "80", 0, Op::signed_bits, 1, 0, TAZEL_OK, uint64_t(-1), 1},
        {"signed 64 bits", Mode::msb, "7F FF FF FF FF FF FF FF", 0, Op::signed_bits, 64, 0, TAZEL_OK, 0x7FFFFFFFFFFFFFFFu, 64},
        {"signed 12 bits, lsb", Mode::lsb, "00 08", 0, Op::signed_bits, 12, 0, TAZEL_OK, uint64_t(-2048), 12},
        // A unary run past its limit, ended by a one or by the data.
        {"16 zeros, limit 15", Mode::msb, "00 00 80", 0, Op::unary, 0, 15, TAZEL_TOO_LARGE, 0, 0},
        {"16 zeros, limit 16", Mode::msb, "00 00 80", 0, Op::unary, 0, 16, TAZEL_OK, 16, 17},
        {"16 zeros to the end, limit 15", Mode::msb, "00 00", 0, Op::unary, 0, 15, TAZEL_TOO_LARGE, 0, 0},
        {"16 zeros to the end, limit 16", Mode::msb, "00 00", 0, Op::unary, 0, 16, TAZEL_EOF, 0, 0},
        {"16 zeros, lsb", Mode::lsb, "00 00 01", 0, Op::unary, 0, 16, TAZEL_OK, 16, 17},
        {"a run over three windows", Mode::msb, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40", 0, Op::unary, 0,
         UINT64_MAX, TAZEL_OK, 161, 162},
        {"a run over windows, past its limit", Mode::msb, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40", 3,
         Op::unary, 0, 100, TAZEL_TOO_LARGE, 0, 3},
        {"limit 0 takes a one", Mode::msb, "80", 0, Op::unary, 0, 0, TAZEL_OK, 0, 1},
        {"escaped run through 03s", Mode::escaped, "00 00 03 00 00 03 80", 0, Op::unary, 0, 40, TAZEL_OK, 32, 33},
        {"escaped run into 00 00 00", Mode::escaped, "00 00 00 80", 0, Op::unary, 0, 40, TAZEL_INVALID_ARG, 0, 0},
        // 00 00 03 in the last three bytes: the 03 is dropped, the end is after it.
        {"00 00 03 last, 16 bits", Mode::escaped, "25 00 00 03", 8, Op::read, 16, 0, TAZEL_OK, 0, 24},
        {"00 00 03 last, one bit more", Mode::escaped, "25 00 00 03", 24, Op::peek, 1, 0, TAZEL_EOF, 0, 24},
        {"00 00 03 last, skip to the end", Mode::escaped, "25 00 00 03", 0, Op::skip, 0, 24, TAZEL_OK, 0, 24},
        {"00 00 03 last, skip past it", Mode::escaped, "25 00 00 03", 0, Op::skip, 0, 25, TAZEL_EOF, 0, 0},
        {"00 00 03 01", Mode::escaped, "00 00 03 01", 0, Op::read, 24, 0, TAZEL_OK, 1, 24},
        {"00 00 03 03: the second 03 stays", Mode::escaped, "00 00 03 03", 0, Op::read, 24, 0, TAZEL_OK, 3, 24},
        {"00 00 03 00 00 03: both dropped", Mode::escaped, "00 00 03 00 00 03 7F", 0, Op::read, 40, 0, TAZEL_OK, 0x7F, 40},
        {"00 03 stays", Mode::escaped, "00 03 00 03", 0, Op::read, 32, 0, TAZEL_OK, 0x00030003, 32},
        // The forbidden runs, at their third byte, with nothing moved.
        {"00 00 01 in the field", Mode::escaped, "00 00 01", 0, Op::read, 24, 0, TAZEL_INVALID_ARG, 0, 0},
        {"00 00 01 after the field", Mode::escaped, "00 00 01", 0, Op::read, 16, 0, TAZEL_OK, 0, 16},
        {"00 00 00", Mode::escaped, "00 00 00", 4, Op::read, 13, 0, TAZEL_INVALID_ARG, 0, 4},
        {"00 00 02, skip", Mode::escaped, "00 00 02 55", 0, Op::skip, 0, 17, TAZEL_INVALID_ARG, 0, 0},
        {"00 00 02, skip up to it", Mode::escaped, "00 00 02 55", 0, Op::skip, 0, 16, TAZEL_OK, 0, 16},
        // Rice codes: within the limit, past it, past 64 bits.
        {"rice k 2", Mode::msb, "A0", 0, Op::rice, 2, 10, TAZEL_OK, 1, 3},
        {"rice quotient past its limit", Mode::msb, "08", 0, Op::rice, 1, 3, TAZEL_TOO_LARGE, 0, 0},
        {"rice k 63, q 1", Mode::msb, "40 00 00 00 00 00 00 00 01", 0, Op::rice, 63, 10, TAZEL_OK, uint64_t(1) << 63, 65},
        {"rice k 63, q 2: past 64 bits", Mode::msb, "20 00 00 00 00 00 00 00 00 01", 0, Op::rice, 63, 10, TAZEL_TOO_LARGE, 0, 0},
        {"rice k cut short", Mode::msb, "80", 0, Op::rice, 8, 10, TAZEL_EOF, 0, 0},
        {"rice k 64", Mode::msb, "80", 0, Op::rice, 64, 10, TAZEL_INVALID_ARG, 0, 0},
        {"rice k 3, lsb", Mode::lsb, "2C", 0, Op::rice, 3, 10, TAZEL_OK, 2 << 3 | 5, 6},
        // Exp-Golomb with its length; the older read_ue() consumes.
        {"ue 7 zeros", Mode::msb, "01 00", 0, Op::ue, 0, 0, TAZEL_OK, 127 << 8 | 15, 15},
        {"ue 32 zeros", Mode::msb, "00 00 00 00 80", 0, Op::ue, 0, 0, TAZEL_TOO_LARGE, 0, 0},
        {"read_ue 32 zeros", Mode::msb, "00 00 00 00 80", 0, Op::legacy_ue, 0, 0, TAZEL_INVALID_ARG, 0, 32},
        {"ue cut short", Mode::msb, "01", 0, Op::ue, 0, 0, TAZEL_EOF, 0, 0},
        {"read_ue cut short", Mode::msb, "01", 0, Op::legacy_ue, 0, 0, TAZEL_EOF, 0, 8},
        {"ue 31 zeros, the longest", Mode::msb, "00 00 00 01 FF FF FF FE", 0, Op::ue, 0, 0, TAZEL_OK,
         uint64_t(0xFFFFFFFEu) << 8 | 63, 63},
        {"ue lsb: 3 zeros, 1, suffix 101", Mode::lsb, "58", 0, Op::ue, 0, 0, TAZEL_OK, (7 + 5) << 8 | 7, 7},
        {"ue escaped across 00 00 03", Mode::escaped, "00 00 03 01 FF FF FF", 0, Op::ue, 0, 0, TAZEL_OK, 0xFFFFFEu << 8 | 47, 47},
        // Refused widths move nothing.
        {"peek 0 bits", Mode::msb, "FF", 0, Op::peek, 0, 0, TAZEL_INVALID_ARG, 0, 0},
        {"read 65 bits", Mode::lsb, "FF", 3, Op::read, 65, 0, TAZEL_INVALID_ARG, 0, 3},
        {"signed 0 bits", Mode::escaped, "FF", 1, Op::signed_bits, 0, 0, TAZEL_INVALID_ARG, 0, 1},
        {"skip any count", Mode::msb, "FF", 0, Op::skip, 0, UINT64_MAX, TAZEL_EOF, 0, 0},
        {"skip any count into 00 00 01", Mode::escaped, "00 00 01", 0, Op::skip, 0, UINT64_MAX - 2, TAZEL_INVALID_ARG, 0, 0},
    };
    printf("%-40s %-7s %-12s %s\n", "row", "mode", "status", "value, bit position after");
    for (const ReadRow &c : rows) {
        SCOPED_TRACE(c.what);
        const Bytes data = hex(c.bytes);
        tazel::result<uint64_t> got = tazel::result<uint64_t>::fail(TAZEL_INVALID_ARG);
        uint64_t tell = 0;
        if (c.mode == Mode::escaped) {
            auto r = tazel::escaped_reader<>::open(data).value();
            ASSERT_EQ(r.skip_bits(c.skip_first), TAZEL_OK);
            got = row_call(r, c);
            tell = r.bit_tell();
        } else if (c.mode == Mode::lsb) {
            tazel::reader base = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
            tazel::bit_reader<bit_order::lsb_first> r(base);
            ASSERT_EQ(r.skip_bits(c.skip_first), TAZEL_OK);
            got = row_call(r, c);
            tell = r.bit_tell();
            EXPECT_EQ(base.last_error(), c.status);  // the view records on the reader
            EXPECT_EQ(base.bit_tell(), tell);  // the reader stands where the view left it
        } else {
            tazel::reader r = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
            ASSERT_EQ(r.skip_bits(c.skip_first), TAZEL_OK);
            if (c.op == Op::legacy_ue) {
                auto v = r.read_ue();
                got = v ? tazel::result<uint64_t>(uint64_t(*v)) : tazel::result<uint64_t>::fail(v.status());
            } else {
                got = row_call(r, c);
            }
            tell = r.bit_tell();
            // The msb_first view reads what the reader's own members read.
            if (c.op != Op::legacy_ue) {
                tazel::reader twin = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
                tazel::bit_reader<bit_order::msb_first> v(twin);
                ASSERT_EQ(v.skip_bits(c.skip_first), TAZEL_OK);
                const auto again = row_call(v, c);
                EXPECT_EQ(again.status(), got.status());
                EXPECT_EQ(again.value_or(0), got.value_or(0));
                EXPECT_EQ(v.bit_tell(), tell);
                EXPECT_EQ(twin.last_error(), r.last_error());
            }
        }
        EXPECT_EQ(got.status(), c.status);
        if (c.status == TAZEL_OK) {
            EXPECT_EQ(got.value_or(~c.value), c.value);
        }
        EXPECT_EQ(tell, c.tell_after);
        printf("%-40s %-7s %-12s %llx, %llu\n", c.what,
               c.mode == Mode::msb ? "msb" : c.mode == Mode::lsb ? "lsb" : "escaped", tazel_strerror(got.status()),
               (unsigned long long)got.value_or(0), (unsigned long long)tell);
    }
}

// Positions in an escaped unit: the payload bits, the escaped byte, the bytes
// dropped, and what is left, at each step over 00 00 03 00 00 03 at the end.
TEST(CxxBits, EscapedPositions) {
    const Bytes unit = hex("AB 00 00 03 00 00 03");
    auto r = tazel::escaped_reader<>::open(unit, 1000).value();
    EXPECT_EQ(r.bits_left(), 40u);  // AB 00 00 00 00
    struct Step { int take; uint64_t tell; size_t escaped, dropped; uint64_t left; } steps[] = {
        {8, 8, 1, 0, 32}, {12, 20, 2, 0, 20}, {4, 24, 4, 1, 16}, {16, 40, 7, 2, 0},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.tell);
        ASSERT_TRUE(r.read_bits(st.take));
        EXPECT_EQ(r.bit_tell(), st.tell);
        EXPECT_EQ(r.escaped_tell(), st.escaped);
        EXPECT_EQ(r.absolute_escaped_tell(), 1000 + st.escaped);
        EXPECT_EQ(r.dropped(), st.dropped);
        EXPECT_EQ(r.bits_left(), st.left);
    }
    EXPECT_EQ(r.escaped_size(), unit.size());
    EXPECT_EQ(r.read_bits(1).status(), TAZEL_EOF);
    EXPECT_EQ(r.last_error(), TAZEL_EOF);

    // bits_left stops at a forbidden byte; align() steps over a byte to drop.
    const Bytes cut = hex("00 00 03 00 00 01 00");
    auto f = tazel::escaped_reader<>::open(cut).value();
    EXPECT_EQ(f.bits_left(), 32u);
    ASSERT_TRUE(f.read_bits(3));
    f.align();
    EXPECT_EQ(f.bit_tell(), 8u);
    ASSERT_TRUE(f.read_bits(8));
    EXPECT_EQ(f.escaped_tell(), 3u);  // the 03 after the second zero is behind it

    EXPECT_EQ(tazel::escaped_reader<>::open(nullptr, 3).status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(tazel::escaped_reader<>::open(unit.data(), 2, SIZE_MAX - 1).status(), TAZEL_INVALID_ARG);
    tazel::escaped_reader<> none;
    EXPECT_EQ(none.read_bits(1).status(), TAZEL_EOF);
    EXPECT_FALSE(none.more_rbsp_data());
}

TEST(CxxBits, MoreRbspData) {
    struct Row { Mode mode; const char *bytes; uint64_t at; bool more; } rows[] = {
        {Mode::msb, "80", 0, false},           {Mode::msb, "C0", 0, true},        {Mode::msb, "C0", 1, false},
        {Mode::msb, "01 00 00", 0, true},      {Mode::msb, "01 00 00", 7, false}, {Mode::msb, "00 00", 0, false},
        {Mode::msb, "A5 80", 8, false},        {Mode::msb, "A5 80", 7, true},     {Mode::lsb, "01", 0, false},
        {Mode::lsb, "03", 0, true},            {Mode::lsb, "03", 1, false},       {Mode::lsb, "80", 6, true},
        {Mode::escaped, "80 00 00 03", 0, false},  // a stop bit, then a cabac_zero_word, escaped
        {Mode::escaped, "C0 00 00 03", 0, true},   {Mode::escaped, "00 00 03 80", 0, true},
        {Mode::escaped, "00 00 03 80", 24, false}, {Mode::escaped, "03", 0, true},
    };
    for (const Row &c : rows) {
        SCOPED_TRACE(testing::Message() << c.bytes << " at " << c.at);
        const Bytes data = hex(c.bytes);
        tazel::reader base = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
        ASSERT_EQ(base.skip_bits(c.at), TAZEL_OK);
        if (c.mode == Mode::msb) {
            EXPECT_EQ(base.more_rbsp_data(), c.more);
            EXPECT_EQ(tazel::bit_reader<bit_order::msb_first>(base).more_rbsp_data(), c.more);
        } else if (c.mode == Mode::lsb) {
            EXPECT_EQ(tazel::bit_reader<bit_order::lsb_first>(base).more_rbsp_data(), c.more);
        } else {
            auto r = tazel::escaped_reader<>::open(data).value();
            ASSERT_EQ(r.skip_bits(c.at), TAZEL_OK);
            EXPECT_EQ(r.more_rbsp_data(), c.more);
        }
    }
}

TEST(CxxBits, StartCodes) {
    struct Row { const char *bytes; size_t from; tazel_status status; size_t offset, size; } rows[] = {
        {"00 00 01 65", 0, TAZEL_OK, 0, 3},
        {"00 00 00 01 67", 0, TAZEL_OK, 0, 4},
        {"00 00 00 01 67", 1, TAZEL_OK, 1, 3},        // the zero before from is not the code's
        {"12 00 00 01", 0, TAZEL_OK, 1, 3},
        {"00 00 00 00 01", 0, TAZEL_OK, 1, 4},        // a longer run: the four bytes that end it
        {"00 00 02 00 00 01", 0, TAZEL_OK, 3, 3},
        {"00 00 01 00 00 01", 1, TAZEL_OK, 3, 3},
        {"FF 00 00 00 01 00 00 01", 4, TAZEL_OK, 5, 3},
        {"00 01 00 00", 0, TAZEL_EOF, 0, 0},
        {"00 00 01", 1, TAZEL_EOF, 0, 0},
        {"00 00 01", 3, TAZEL_EOF, 0, 0},
        {"00 00 01", 4, TAZEL_RANGE, 0, 0},
        {"", 0, TAZEL_EOF, 0, 0},
    };
    for (const Row &c : rows) {
        SCOPED_TRACE(testing::Message() << c.bytes << " from " << c.from);
        const Bytes data = hex(c.bytes);
        tazel::reader r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN).value();
        ASSERT_EQ(r.skip_bits(3), data.empty() ? TAZEL_EOF : TAZEL_OK);
        const auto sc = r.find_start_code(c.from);
        EXPECT_EQ(sc.status(), c.status);
        if (sc) {
            EXPECT_EQ(sc->offset, c.offset);
            EXPECT_EQ(sc->size, c.size);
        }
        EXPECT_EQ(r.bit_tell(), data.empty() ? 0u : 3u);  // no move
        EXPECT_EQ(r.last_error(), data.empty() ? TAZEL_EOF : TAZEL_OK);
    }
}

// ------------------------------------------------------------ writing

// The choice: a byte write after pending bits follows them, the byte they
// began padded with zero bits, as a byte read follows a partly read byte.
TEST(CxxBits, ByteWritesFollowThePendingBits) {
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write_bits(5, 3), TAZEL_OK);
    EXPECT_EQ(contents(w), hex("A0"));  // the byte begun is in the buffer already
    EXPECT_EQ(w.size(), 1u);
    EXPECT_EQ(w.bit_size(), 3u);
    ASSERT_EQ(w.write<uint8_t>(0xAB), TAZEL_OK);
    EXPECT_EQ(w.bit_size(), 16u);  // the padding counts as written once a byte follows
    ASSERT_EQ(w.write_bits(1, 5), TAZEL_OK);
    EXPECT_EQ(contents(w), hex("A0 AB 08"));
    ASSERT_EQ(w.write_u24(0x123456, TAZEL_LITTLE_ENDIAN), TAZEL_OK);  // no scope, no align
    ASSERT_EQ(w.write_bits(0, 3), TAZEL_OK);
    ASSERT_EQ(w.write_bytes(nullptr, 0), TAZEL_OK);  // no bytes: the byte begun stays open
    ASSERT_EQ(w.write_bits(1, 1), TAZEL_OK);
    EXPECT_EQ(contents(w), hex("A0 AB 08 56 34 12 10"));
    tazel::reader r = tazel::reader::open(w.bytes(), TAZEL_BIG_ENDIAN).value();
    EXPECT_EQ(r.read_bits(3).value(), 5u);
    EXPECT_EQ(r.read<uint8_t>().value(), 0xABu);
    EXPECT_EQ(r.read_bits(5).value(), 1u);
    EXPECT_EQ(r.read_u24(TAZEL_LITTLE_ENDIAN).value(), 0x123456u);
    EXPECT_EQ(r.read_bits(4).value(), 1u);

    // lsb_first: the same sequence, the bits from the low end of each byte.
    tazel::writer l = new_writer();
    tazel::bit_writer<bit_order::lsb_first> lb(l);
    ASSERT_EQ(lb.write_bits(5, 3), TAZEL_OK);
    EXPECT_EQ(lb.pending(), 3u);
    ASSERT_EQ(l.write<uint8_t>(0xAB), TAZEL_OK);
    EXPECT_EQ(lb.pending(), 0u);
    ASSERT_EQ(lb.write_bits(1, 5), TAZEL_OK);
    // An msb_first field after lsb_first bits starts its own byte.
    ASSERT_EQ(l.write_bits(1, 1), TAZEL_OK);
    EXPECT_EQ(contents(l), hex("05 AB 01 80"));

    // The escaped writer: the byte begun waits, size() says what a finish leaves.
    auto e = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN).value();
    ASSERT_EQ(e.write_bits(5, 3), TAZEL_OK);
    ASSERT_EQ(e.write<uint8_t>(0xAB), TAZEL_OK);
    ASSERT_EQ(e.write_bits(1, 5), TAZEL_OK);
    EXPECT_EQ(contents_of(e), hex("A0 AB"));
    EXPECT_EQ(e.size(), 3u);
    EXPECT_EQ(e.payload_bits(), 21u);
    ASSERT_EQ(e.finish(), TAZEL_OK);
    EXPECT_EQ(contents_of(e), hex("A0 AB 08"));
    ASSERT_EQ(e.finish(), TAZEL_OK);  // nothing more to end
    EXPECT_EQ(e.size(), 3u);
}

TEST(CxxBits, EscapedWriterInsertsAndEnds) {
    struct Row { const char *payload, *escaped; } rows[] = {
        {"00 00 00", "00 00 03 00"},        {"00 00 01", "00 00 03 01"},
        {"00 00 02", "00 00 03 02"},        {"00 00 03", "00 00 03 03"},
        {"00 00 04", "00 00 04"},           {"00 00", "00 00 03"},  // the finish: two zeros end the payload
        {"00", "00"},                       {"00 00 00 00 00", "00 00 03 00 00 03 00"},
        {"12 00 00 00 00 01", "12 00 00 03 00 00 03 01"},
        {"00 00 03 00 00 03", "00 00 03 03 00 00 03 03"},
    };
    for (const Row &c : rows) {
        SCOPED_TRACE(c.payload);
        const Bytes payload = hex(c.payload);
        auto e = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN, 1).value();
        ASSERT_EQ(e.write_bytes(payload.data(), payload.size()), TAZEL_OK);
        const size_t promised = e.size();
        ASSERT_EQ(e.finish(), TAZEL_OK);
        EXPECT_EQ(hex_of(contents_of(e)), hex_of(hex(c.escaped)));
        EXPECT_EQ(e.size(), promised);
        // And back: the same payload, bit for bit, through bits and zero runs.
        auto b = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN).value();
        for (uint8_t x : payload) ASSERT_EQ(x == 0 ? b.write_zeros(8) : b.write_bits(x, 8), TAZEL_OK);
        ASSERT_EQ(b.finish(), TAZEL_OK);
        EXPECT_EQ(contents_of(b), contents_of(e));
        const Bytes escaped = contents_of(e);
        auto r = tazel::escaped_reader<>::open(escaped).value();
        for (uint8_t x : payload) EXPECT_EQ(r.read_bits(8).value(), x);
        EXPECT_EQ(r.bits_left(), 0u);
    }
    // A source inside the writer's own bytes, found again after growths.
    auto e = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN, 1).value();
    ASSERT_EQ(e.write_bytes(hex("00 00 07 00").data(), 4), TAZEL_OK);
    Bytes payload = hex("00 00 07 00");
    for (int k = 0; k < 4; ++k) {
        const Bytes copy = contents_of(e);
        ASSERT_EQ(e.write_bytes(e.bytes()), TAZEL_OK);
        payload.insert(payload.end(), copy.begin(), copy.end());
    }
    ASSERT_EQ(e.finish(), TAZEL_OK);
    const Bytes escaped = contents_of(e);
    auto back = tazel::escaped_reader<>::open(escaped).value();
    for (uint8_t x : payload) ASSERT_EQ(back.read_bits(8).value(), x);
    EXPECT_EQ(back.bits_left(), 0u);
}

struct PatchRow {
    const char *what;
    int kind;  // 0 bits msb, 1 bits lsb, 2 bytes, 3 u16, 4 u24
    uint64_t at;
    uint64_t value;
    int n;
    tazel_status status;
    const char *after;  // the bytes after the patch (unchanged on a failure)
};

// 12 bits written (ABC), then a patch across and inside the written end,
// then 4 bits more.
TEST(CxxBits, PatchRows) {
    const PatchRow rows[] = {
        {"bits ending at the written end", 0, 4, 0xFF, 8, TAZEL_OK, "AF F0"},
        {"bits across the written end", 0, 5, 0xFF, 8, TAZEL_RANGE, "AB C0"},
        {"bits past the written end", 0, 12, 1, 1, TAZEL_RANGE, "AB C0"},
        {"bits at the very start, 12 of them", 0, 0, 0x123, 12, TAZEL_OK, "12 30"},
        {"bits lsb, low end first", 1, 0, 0x5, 3, TAZEL_OK, "AD C0"},
        {"bits lsb, in what msb leaves free", 1, 8, 0x2, 4, TAZEL_OK, "AB C2"},
        {"the whole first byte", 2, 0, 0x77, 1, TAZEL_OK, "77 C0"},
        {"the open byte is not written yet", 2, 1, 0x77, 1, TAZEL_RANGE, "AB C0"},
        {"a u16 across the open byte", 3, 0, 0x1234, 0, TAZEL_RANGE, "AB C0"},
        {"a u24 past the end", 4, 0, 0x123456, 0, TAZEL_RANGE, "AB C0"},
        {"a bad width", 0, 0, 0, 65, TAZEL_INVALID_ARG, "AB C0"},
        {"a value wider than its bits", 0, 0, 0x100, 8, TAZEL_INVALID_ARG, "AB C0"},
        {"an offset near the top", 0, UINT64_MAX - 1, 1, 1, TAZEL_RANGE, "AB C0"},
    };
    for (const PatchRow &c : rows) {
        SCOPED_TRACE(c.what);
        tazel::writer w = new_writer();
        ASSERT_EQ(w.write_bits(0xABC, 12), TAZEL_OK);
        tazel_status st;
        switch (c.kind) {
            case 0: st = w.patch_bits(c.at, c.value, c.n); break;
            case 1: st = tazel::bit_writer<bit_order::lsb_first>(w).patch_bits(c.at, c.value, c.n); break;
            case 2: {
                const uint8_t b = uint8_t(c.value);
                st = w.patch_bytes(size_t(c.at), tazel::bytes_view(&b, size_t(c.n)));
                break;
            }
            case 3: st = w.patch<uint16_t>(size_t(c.at), uint16_t(c.value)); break;
            default: st = w.patch_u24(size_t(c.at), uint32_t(c.value)); break;
        }
        EXPECT_EQ(st, c.status);
        EXPECT_EQ(hex_of(contents(w)), hex_of(hex(c.after)));
        EXPECT_EQ(w.bit_size(), 12u);
        EXPECT_EQ(w.last_error(), TAZEL_OK);  // patches record nothing
        // The next field goes on into the open byte's free bits: a patch of
        // written bits stays, one that set free bits is written over.
        Bytes next = hex(c.after);
        next.back() = uint8_t((next.back() & 0xF0) | 0x0D);
        ASSERT_EQ(w.write_bits(0xD, 4), TAZEL_OK);
        EXPECT_EQ(hex_of(contents(w)), hex_of(next));
    }
    // Once a byte follows, the padding is written and every byte may be patched.
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write_bits(0xABC, 12), TAZEL_OK);
    ASSERT_EQ(w.align(), TAZEL_OK);
    ASSERT_EQ(w.write<uint8_t>(0), TAZEL_OK);
    EXPECT_EQ(w.patch_u24(0, 0x123456), TAZEL_OK);
    EXPECT_EQ(w.patch<uint16_t>(1, 0xBEEF, TAZEL_LITTLE_ENDIAN), TAZEL_OK);
    EXPECT_EQ(w.patch<uint16_t>(2, 0xBEEF, tazel_endian(2)), TAZEL_INVALID_ARG);
    EXPECT_EQ(contents(w), hex("12 EF BE"));
    // A mark's four bytes may be bit fields, the byte begun among them: the
    // fields after keep what the patch stored in written bits, and write
    // their own over its free bits (a field of 0001 gives 0001).
    tazel::writer m = new_writer();
    ASSERT_EQ(m.write_bits(0xABCDEF1, 28), TAZEL_OK);
    ASSERT_EQ(m.patch_u32(tazel::u32_mark{0, TAZEL_BIG_ENDIAN}, 0x12345678), TAZEL_OK);
    ASSERT_EQ(m.write_bits(0x1, 4), TAZEL_OK);
    EXPECT_EQ(contents(m), hex("12 34 56 71"));
    // The same over a field that runs on past the accumulator's word.
    tazel::writer m64 = new_writer();
    ASSERT_EQ(m64.write_bits(0xABCDEF1, 28), TAZEL_OK);
    ASSERT_EQ(m64.patch_u32(tazel::u32_mark{0, TAZEL_BIG_ENDIAN}, 0x12345678), TAZEL_OK);
    ASSERT_EQ(m64.write_bits(0, 63), TAZEL_OK);
    EXPECT_EQ(contents(m64), hex("12 34 56 70 00 00 00 00 00 00 00 00"));
    // lsb_first fields keep a byte patch as well.
    tazel::writer l = new_writer();
    tazel::bit_writer<bit_order::lsb_first> lb(l);
    ASSERT_EQ(lb.write_bits(0xABC, 12), TAZEL_OK);
    const uint8_t seven = 0x77;
    ASSERT_EQ(l.patch_bytes(0, tazel::bytes_view(&seven, 1)), TAZEL_OK);
    ASSERT_EQ(lb.write_bits(0xD, 4), TAZEL_OK);
    EXPECT_EQ(contents(l), hex("77 DA"));
    // The escaping writer refuses every patch: it could make or break a 00 00 0x run.
    auto e = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN).value();
    ASSERT_EQ(e.write_bits(0xFFFF, 16), TAZEL_OK);
    const uint8_t zero = 0;
    EXPECT_EQ(e.patch_bits(0, 0, 8), TAZEL_INVALID_ARG);
    EXPECT_EQ(e.patch_bytes(0, tazel::bytes_view(&zero, 1)), TAZEL_INVALID_ARG);
    EXPECT_EQ(contents_of(e), hex("FF FF"));
}

// FLAC's STREAMINFO: 24-bit frame sizes, a 36-bit sample count and the MD5
// at the front, patched once the frames are written.
TEST(CxxBits, BackPatchStreamInfo) {
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write<uint16_t>(4096), TAZEL_OK);  // min block size
    ASSERT_EQ(w.write<uint16_t>(4096), TAZEL_OK);  // max block size
    const size_t frame_sizes = w.size();
    ASSERT_EQ(w.write_zeros(48), TAZEL_OK);  // min and max frame size, later
    ASSERT_EQ(w.write_bits(44100, 20), TAZEL_OK);
    ASSERT_EQ(w.write_bits(1, 3), TAZEL_OK);   // channels - 1
    ASSERT_EQ(w.write_bits(15, 5), TAZEL_OK);  // bits per sample - 1
    const uint64_t samples_at = w.bit_size();
    ASSERT_EQ(w.write_zeros(36), TAZEL_OK);
    const size_t md5_at = w.size();
    ASSERT_EQ(w.write_zeros(128), TAZEL_OK);
    ASSERT_EQ(w.write_bytes(hex("AA BB CC").data(), 3), TAZEL_OK);  // the frames, say

    const Bytes md5 = hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    EXPECT_EQ(w.patch_u24(frame_sizes, 14), TAZEL_OK);
    EXPECT_EQ(w.patch_u24(frame_sizes + 3, 0x123456), TAZEL_OK);
    EXPECT_EQ(w.patch_bits(samples_at, 0x987654321u, 36), TAZEL_OK);
    EXPECT_EQ(w.patch_bytes(md5_at, tazel::bytes_view(md5.data(), md5.size())), TAZEL_OK);
    EXPECT_EQ(hex_of(contents(w)), hex_of(hex("10 00 10 00 00 00 0E 12 34 56 0A C4 42 F9 87 65 43 21 "
                                              "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF AA BB CC")));
    tazel::reader r = tazel::reader::open(w.bytes(), TAZEL_BIG_ENDIAN).value();
    ASSERT_EQ(r.skip(10), TAZEL_OK);
    EXPECT_EQ(r.read_bits(20).value(), 44100u);
    EXPECT_EQ(r.read_bits(3).value(), 1u);
    EXPECT_EQ(r.read_bits(5).value(), 15u);
    EXPECT_EQ(r.read_bits(36).value(), 0x987654321u);
}

// Runs of any length, both orders and escaped; a run no buffer can hold
// fails whole.
TEST(CxxBits, RunsOfAnyLength) {
    for (uint64_t zeros : {0ull, 1ull, 7ull, 63ull, 64ull, 65ull, 1000ull, 70001ull}) {
        SCOPED_TRACE(zeros);
        tazel::writer w = new_writer();
        tazel::bit_writer<bit_order::lsb_first> l(w);
        ASSERT_EQ(w.write_bits(1, 3), TAZEL_OK);
        ASSERT_EQ(w.write_unary(zeros), TAZEL_OK);
        ASSERT_EQ(l.write_unary(zeros), TAZEL_OK);
        ASSERT_EQ(w.write_rice(zeros << 5 | 21, 5), TAZEL_OK);
        // msb_first bits, an lsb_first run in a byte of its own, an msb_first code in another.
        auto whole = [](uint64_t bits) { return (bits + 7) / 8 * 8; };
        EXPECT_EQ(w.bit_size(), whole(3 + zeros + 1) + whole(zeros + 1) + zeros + 1 + 5);
        tazel::reader r = tazel::reader::open(w.bytes(), TAZEL_BIG_ENDIAN).value();
        tazel::bit_reader<bit_order::lsb_first> rl(r);
        EXPECT_EQ(r.read_bits(3).value(), 1u);
        EXPECT_EQ(r.read_unary(UINT64_MAX).value(), zeros);
        r.align();
        EXPECT_EQ(rl.read_unary(zeros).value(), zeros);
        r.align();
        EXPECT_EQ(r.read_rice(5, UINT64_MAX).value(), zeros << 5 | 21);

        auto e = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN).value();
        ASSERT_EQ(e.write_unary(zeros), TAZEL_OK);
        const size_t promised = e.size();
        ASSERT_EQ(e.finish(), TAZEL_OK);
        EXPECT_EQ(e.bytes().size(), promised);
        auto er = tazel::escaped_reader<>::open(e.bytes()).value();
        EXPECT_EQ(er.read_unary(UINT64_MAX).value(), zeros);
    }
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write_bits(1, 1), TAZEL_OK);
    EXPECT_EQ(w.write_zeros(UINT64_MAX - 1), TAZEL_OOM);
    EXPECT_EQ(w.write_unary(UINT64_MAX), TAZEL_OOM);
    EXPECT_EQ(w.write_rice(UINT64_MAX, 0), TAZEL_OOM);
    EXPECT_EQ(w.last_error(), TAZEL_OOM);
    EXPECT_EQ(contents(w), hex("80"));
    ASSERT_EQ(w.write_bits(1, 1), TAZEL_OK);  // the byte begun is still open
    EXPECT_EQ(contents(w), hex("C0"));
    auto e = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN).value();
    ASSERT_EQ(e.write_bits(1, 1), TAZEL_OK);
    EXPECT_EQ(e.write_zeros(UINT64_MAX - 1), TAZEL_OOM);
    EXPECT_EQ(e.write_unary(UINT64_MAX / 2), TAZEL_OOM);
    EXPECT_EQ(e.payload_bits(), 1u);
}

// Every refusal leaves the writer as it was and records nothing.
TEST(CxxBits, WriterRefusals) {
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write_bits(5, 3), TAZEL_OK);
    tazel::bit_writer<bit_order::lsb_first> l(w);
    const tazel_status refused[] = {
        w.write_bits(0, 0),           w.write_bits(0, 65),        w.write_bits(2, 1),
        w.write_bits(0x100, 8),       w.write_signed_bits(128, 8), w.write_signed_bits(-129, 8),
        w.write_signed_bits(0, 0),    w.write_rice(0, 64),         w.write_rice(0, -1),
        w.write_ue(0xFFFFFFFFu),      w.write_se(INT32_MIN),       l.write_bits(8, 3),
        l.write_signed_bits(4, 3),    l.write_ue(0xFFFFFFFFu),     l.write_rice(1, 99),
    };
    for (tazel_status st : refused) EXPECT_EQ(st, TAZEL_INVALID_ARG);
    EXPECT_EQ(contents(w), hex("A0"));
    EXPECT_EQ(w.bit_size(), 3u);
    EXPECT_EQ(w.write_signed_bits(INT64_MIN, 64), TAZEL_OK);
    EXPECT_EQ(w.write_signed_bits(-4, 3), TAZEL_OK);
    tazel::reader r = tazel::reader::open(w.bytes(), TAZEL_BIG_ENDIAN).value();
    ASSERT_EQ(r.skip_bits(3), TAZEL_OK);
    EXPECT_EQ(r.read_signed_bits(64).value(), INT64_MIN);
    EXPECT_EQ(r.read_signed_bits(3).value(), -4);

    tazel::writer empty;
    tazel::bit_writer<> b(empty);
    for (tazel_status st : {empty.write_bits(1, 1), empty.write_unary(1), empty.write_zeros(1), empty.align(),
                            b.write_bits(1, 1), b.write_unary(0), b.flush(), empty.patch_bits(0, 0, 1),
                            empty.patch_bytes(0, tazel::bytes_view())})
        EXPECT_EQ(st, TAZEL_INVALID_ARG);
    EXPECT_EQ(empty.bit_size(), 0u);
    EXPECT_EQ(b.pending(), 0u);
    tazel::escaped_writer<> none;
    EXPECT_EQ(none.write_bits(1, 1), TAZEL_INVALID_ARG);
    EXPECT_EQ(none.finish(), TAZEL_INVALID_ARG);
    EXPECT_EQ(none.size(), 0u);
}

// A writer moved while a byte is open keeps writing into it; the writers
// moved from, whose tail was open, refuse every field.
TEST(CxxBits, MovedWriterKeepsTheOpenByte) {
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write_bits(1, 1), TAZEL_OK);
    tazel::writer moved(std::move(w));
    ASSERT_EQ(moved.write_bits(1, 1), TAZEL_OK);
    tazel::writer assigned;
    assigned = std::move(moved);
    ASSERT_EQ(assigned.write_bits(1, 1), TAZEL_OK);
    EXPECT_EQ(contents(assigned), hex("E0"));
    EXPECT_EQ(assigned.bit_size(), 3u);
    for (tazel::writer *from : {&w, &moved}) {  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
        tazel::bit_writer<bit_order::lsb_first> l(*from);
        for (tazel_status st : {from->write_bits(1, 1), from->write_rice(5, 2), from->write_rice(UINT64_MAX, 0),
                                from->write_ue(3), from->write_signed_bits(-1, 2), l.write_bits(1, 1), l.write_rice(5, 2)})
            EXPECT_EQ(st, TAZEL_INVALID_ARG);
        EXPECT_EQ(from->size(), 0u);
    }
}

// ------------------------------------------------------------ real formats

// An H.264 SPS (Baseline, level 3.0, 640x480, 30 fps timing), built from
// the syntax tables of 7.3.2.1.1 and E.1.1 and escaped by hand: its
// num_units_in_tick (00 00 00 01) and time_scale (00 00 00 3C) each hold a
// 00 00 00 that takes an emulation prevention byte.  Each row: the bit
// position in the unit's payload (from its header byte), the name, the
// value, and the escaped byte of the unit under the field's first bit.
const char *const kSpsStream = "00 00 00 01 67 42 C0 1E DA 02 80 F6 84 00 00 03 00 04 00 00 03 00 F2 10";

struct SyntaxRow {
    uint64_t at;
    const char *name;
    char kind;  // u: u(n), e: ue(v)
    int n;
    uint64_t value;
    size_t escaped;
};

const SyntaxRow kSpsRows[] = {
    {0, "forbidden_zero_bit", 'u', 1, 0, 0},
    {1, "nal_ref_idc", 'u', 2, 3, 0},
    {3, "nal_unit_type", 'u', 5, 7, 0},
    {8, "profile_idc", 'u', 8, 66, 1},
    {16, "constraint_set0_flag", 'u', 1, 1, 2},
    {17, "constraint_set1_flag", 'u', 1, 1, 2},
    {18, "constraint_set2_flag", 'u', 1, 0, 2},
    {19, "constraint_set3_flag", 'u', 1, 0, 2},
    {20, "constraint_set4_flag", 'u', 1, 0, 2},
    {21, "constraint_set5_flag", 'u', 1, 0, 2},
    {22, "reserved_zero_2bits", 'u', 2, 0, 2},
    {24, "level_idc", 'u', 8, 30, 3},
    {32, "seq_parameter_set_id", 'e', 0, 0, 4},
    {33, "log2_max_frame_num_minus4", 'e', 0, 0, 4},
    {34, "pic_order_cnt_type", 'e', 0, 2, 4},
    {37, "max_num_ref_frames", 'e', 0, 1, 4},
    {40, "gaps_in_frame_num_value_allowed_flag", 'u', 1, 0, 5},
    {41, "pic_width_in_mbs_minus1", 'e', 0, 39, 5},
    {52, "pic_height_in_map_units_minus1", 'e', 0, 29, 6},
    {61, "frame_mbs_only_flag", 'u', 1, 1, 7},
    {62, "direct_8x8_inference_flag", 'u', 1, 1, 7},
    {63, "frame_cropping_flag", 'u', 1, 0, 7},
    {64, "vui_parameters_present_flag", 'u', 1, 1, 8},
    {65, "aspect_ratio_info_present_flag", 'u', 1, 0, 8},
    {66, "overscan_info_present_flag", 'u', 1, 0, 8},
    {67, "video_signal_type_present_flag", 'u', 1, 0, 8},
    {68, "chroma_loc_info_present_flag", 'u', 1, 0, 8},
    {69, "timing_info_present_flag", 'u', 1, 1, 8},
    {70, "num_units_in_tick", 'u', 32, 1, 8},
    {102, "time_scale", 'u', 32, 60, 13},
    {134, "fixed_frame_rate_flag", 'u', 1, 1, 18},
    {135, "nal_hrd_parameters_present_flag", 'u', 1, 0, 18},
    {136, "vcl_hrd_parameters_present_flag", 'u', 1, 0, 19},
    {137, "pic_struct_present_flag", 'u', 1, 0, 19},
    {138, "bitstream_restriction_flag", 'u', 1, 0, 19},
    {139, "rbsp_stop_one_bit", 'u', 1, 1, 19},
};

TEST(CxxBits, H264SpsFieldByField) {
    const Bytes stream = hex(kSpsStream);
    tazel::reader r = tazel::reader::open(stream, TAZEL_BIG_ENDIAN).value();
    const auto sc = r.find_start_code(0);
    ASSERT_TRUE(sc);
    EXPECT_EQ(sc->size, 4u);
    const size_t unit_at = sc->offset + sc->size;
    EXPECT_EQ(r.find_start_code(unit_at).status(), TAZEL_EOF);
    auto nal = tazel::escaped_reader<>::open(stream.data() + unit_at, stream.size() - unit_at, unit_at).value();
    for (const SyntaxRow &row : kSpsRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(nal.bit_tell(), row.at);
        EXPECT_EQ(nal.escaped_tell(), row.escaped);
        EXPECT_EQ(nal.absolute_escaped_tell(), unit_at + row.escaped);
        EXPECT_EQ(nal.more_rbsp_data(), row.name != std::string("rbsp_stop_one_bit"));
        if (row.kind == 'u') {
            EXPECT_EQ(nal.read_bits(row.n).value(), row.value);
        } else {
            const auto v = nal.read_ue_sized().value();
            EXPECT_EQ(v.value, row.value);
            EXPECT_EQ(nal.bit_tell(), row.at + v.bits);
        }
    }
    EXPECT_EQ(nal.dropped(), 2u);
    EXPECT_EQ(nal.bits_left(), 4u);  // the alignment zeros

    // Written back through the escaping writer: the same bytes, the 03s inserted.
    auto w = tazel::escaped_writer<>::open(TAZEL_BIG_ENDIAN).value();
    for (const SyntaxRow &row : kSpsRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(w.payload_bits(), row.at);
        ASSERT_EQ(row.kind == 'u' ? w.write_bits(row.value, row.n) : w.write_ue(uint32_t(row.value)), TAZEL_OK);
    }
    ASSERT_EQ(w.finish(), TAZEL_OK);
    EXPECT_EQ(hex_of(contents_of(w)), hex_of(Bytes(stream.begin() + long(unit_at), stream.end())));
}

// A FLAC frame (mono, 16 samples of 16 bits at 44.1 kHz, frame number 300
// in the UTF-8-like coding, a FIXED order-2 subframe with one Rice
// partition, k 2), built from the format's frame and subframe definitions;
// its CRC-8 and CRC-16 computed apart from the code under test.
const char *const kFlacFrame = "FF F8 69 08 C4 AC 0F BC 14 03 E8 FC 18 00 A6 A9 D9 48 E6 28 87 18 D9 46";
const int64_t kFlacResiduals[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6, -6, 7};

TEST(CxxBits, FlacFrameFieldByField) {
    const Bytes frame = hex(kFlacFrame);
    tazel::reader r = tazel::reader::open(frame, TAZEL_BIG_ENDIAN).value();
    const SyntaxRow header[] = {
        {0, "sync", 'u', 14, 0x3FFE, 0},      {14, "reserved", 'u', 1, 0, 1},
        {15, "blocking strategy", 'u', 1, 0, 1}, {16, "block size code", 'u', 4, 6, 2},
        {20, "sample rate code", 'u', 4, 9, 2}, {24, "channel assignment", 'u', 4, 0, 3},
        {28, "sample size code", 'u', 3, 4, 3}, {31, "reserved", 'u', 1, 0, 3},
        {32, "frame number, first byte", 'u', 8, 0xC4, 4}, {40, "frame number, second byte", 'u', 8, 0xAC, 5},
        {48, "block size - 1", 'u', 8, 15, 6}, {56, "crc-8", 'u', 8, 0xBC, 7},
        {64, "subframe padding", 'u', 1, 0, 8}, {65, "subframe type", 'u', 6, 0x0A, 8},
        {71, "wasted bits flag", 'u', 1, 0, 8},
    };
    for (const SyntaxRow &row : header) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(r.bit_tell(), row.at);
        EXPECT_EQ(r.tell(), row.escaped);
        EXPECT_EQ(r.read_bits(row.n).value(), row.value);
    }
    EXPECT_EQ(r.read_signed_bits(16).value(), 1000);
    EXPECT_EQ(r.read_signed_bits(16).value(), -1000);
    EXPECT_EQ(r.read_bits(2).value(), 0u);  // Rice, 4-bit parameters
    EXPECT_EQ(r.read_bits(4).value(), 0u);  // partition order
    EXPECT_EQ(r.read_bits(4).value(), 2u);  // k
    const uint64_t starts[] = {114, 117, 120, 123, 127, 130, 134, 138, 143, 147, 152, 157, 163, 168};
    for (size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(r.bit_tell(), starts[i]);
        EXPECT_EQ(tazel::zigzag_decode(uint32_t(r.read_rice(2, 64).value())), kFlacResiduals[i]);
    }
    EXPECT_FALSE(r.byte_aligned());
    r.align();
    EXPECT_EQ(r.read<uint16_t>().value(), 0xD946u);
    EXPECT_EQ(r.remaining(), 0u);

    // Written back: the header's CRC-8 and the frame's CRC-16 patched and appended.
    tazel::writer w = new_writer();
    ASSERT_EQ(w.write_bits(0x3FFE, 14), TAZEL_OK);
    ASSERT_EQ(w.write_zeros(2), TAZEL_OK);
    ASSERT_EQ(w.write_bits(0x69, 8), TAZEL_OK);
    ASSERT_EQ(w.write_bits(4, 7), TAZEL_OK);
    ASSERT_EQ(w.write_zeros(1), TAZEL_OK);
    ASSERT_EQ(w.write_bytes(hex("C4 AC 0F").data(), 3), TAZEL_OK);
    const size_t crc8_at = w.size();
    ASSERT_EQ(w.write<uint8_t>(0), TAZEL_OK);
    ASSERT_EQ(w.write_bits(0x14, 8), TAZEL_OK);
    ASSERT_EQ(w.write_signed_bits(1000, 16), TAZEL_OK);
    ASSERT_EQ(w.write_signed_bits(-1000, 16), TAZEL_OK);
    ASSERT_EQ(w.write_bits(2, 10), TAZEL_OK);
    for (int64_t res : kFlacResiduals) ASSERT_EQ(w.write_rice(tazel::zigzag_encode(int32_t(res)), 2), TAZEL_OK);
    EXPECT_EQ(w.patch<uint8_t>(crc8_at, 0xBC), TAZEL_OK);
    ASSERT_EQ(w.write<uint16_t>(0xD946), TAZEL_OK);
    EXPECT_EQ(hex_of(contents(w)), hex_of(frame));
}

}  // namespace
