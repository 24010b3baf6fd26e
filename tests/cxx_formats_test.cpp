// SPDX-License-Identifier: MIT
// tazel.hpp's format helpers: the bit writer and its Exp-Golomb codes read
// back by the bit reads, varint-prefixed views and writes, 24-bit fields,
// fixed-length text, the start-code scan and typed bit reads.  The data of
// the reads ends at an inaccessible page, so an overread crashes.
#include "tazel.hpp"

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cxx_support.h"
#include "test_support.h"

namespace {

Bytes contents(const tazel::writer &w) { return Bytes(w.bytes().begin(), w.bytes().end()); }

tazel::writer new_writer(tazel_endian order = TAZEL_BIG_ENDIAN, size_t cap = 0) {
    return tazel::writer::open(order, cap).value();
}

// A reader over a guarded copy of bytes; the copy lives as long as it.
struct Guarded {
    GuardedBytes bytes;
    tazel::reader r;
    explicit Guarded(const Bytes &b, tazel_endian order = TAZEL_BIG_ENDIAN)
        : bytes(b.data(), b.size()), r(tazel::reader::open(bytes.data(), b.size(), order).value()) {}
};

// Where a reader's cursor is, bit position included.
Cursor cursor(const tazel::reader &r) { return cursor_of(r); }

// "0100 1" -> bytes, most significant bit first, padded with zero bits.
Bytes bit_string(const std::string &bits) {
    Bytes out;
    size_t i = 0;
    for (char ch : bits) {
        if (ch != '0' && ch != '1') continue;
        if (i % 8 == 0) out.push_back(0);
        if (ch == '1') out.back() = uint8_t(out.back() | 0x80 >> (i % 8));
        ++i;
    }
    return out;
}

std::string hex_of(const Bytes &b) {
    std::string s;
    char buf[4];
    for (uint8_t v : b) {
        (void)snprintf(buf, sizeof buf, "%02x", v);
        s += buf;
    }
    return s;
}

// ---------------------------------------------------------------- bit writer

// Every width, with the field starting at each of the eight bit offsets:
// the smallest, largest and an alternating value, read back by read_bits()
// exactly, then a one bit after it to show the field took exactly its width.
TEST(CxxBitWriter, RoundTripEveryWidthAtEveryOffset) {
    printf("width  max then a one bit, at offset 0      (each width: offsets 0-7 x {0, max, 0xAA.., top bit})\n");
    for (int n = 1; n <= 64; ++n) {
        const uint64_t max = n == 64 ? UINT64_MAX : (uint64_t(1) << n) - 1;
        const uint64_t values[] = {0, max, 0xAAAAAAAAAAAAAAAAu & max, uint64_t(1) << (n - 1)};
        std::string row;
        for (int lead = 0; lead < 8; ++lead) {
            for (uint64_t v : values) {
                SCOPED_TRACE(testing::Message() << "width " << n << ", offset " << lead << ", value " << v);
                tazel::writer w = new_writer();
                {
                    tazel::bit_writer b(w);
                    if (lead != 0) { ASSERT_EQ(b.write_bits(0, lead), TAZEL_OK); }
                    ASSERT_EQ(b.write_bits(v, n), TAZEL_OK);
                    ASSERT_EQ(b.write_bits(1, 1), TAZEL_OK);
                    EXPECT_EQ(b.pending(), unsigned(lead + n + 1) % 8);
                    ASSERT_EQ(b.flush(), TAZEL_OK);
                    EXPECT_EQ(b.pending(), 0u);
                }
                ASSERT_EQ(w.size(), size_t(lead + n + 1 + 7) / 8);
                tazel::reader r = tazel::reader::open(w.bytes().data(), w.size(), TAZEL_BIG_ENDIAN).value();
                if (lead != 0) { EXPECT_EQ(r.read_bits(lead).value(), 0u); }
                EXPECT_EQ(r.read_bits(n).value(), v);
                EXPECT_EQ(r.read_bits(1).value(), 1u);
                const int pad = (8 - (lead + n + 1) % 8) % 8;  // zero bits, to the end
                if (pad != 0) { EXPECT_EQ(r.read_bits(pad).value(), 0u); }
                EXPECT_EQ(r.remaining(), 0u);
                if (lead == 0 && v == max) row = hex_of(contents(w));
            }
        }
        printf("%5d  %-36s  ok\n", n, row.c_str());
    }
}

TEST(CxxBitWriter, RefusalsLeaveEverythingAsItWas) {
    tazel::writer w = new_writer();
    tazel::bit_writer b(w);
    ASSERT_EQ(b.write_bits(5, 3), TAZEL_OK);  // 101, in the buffer at once, padded
    const struct { uint64_t value; int nbits; } refused[] = {
        {0, 0}, {0, -1}, {0, 65}, {2, 1}, {0x100, 8}, {uint64_t(1) << 63, 63},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(testing::Message() << c.value << " in " << c.nbits);
        EXPECT_EQ(b.write_bits(c.value, c.nbits), TAZEL_INVALID_ARG);
        EXPECT_EQ(b.pending(), 3u);
        EXPECT_EQ(contents(w), hex("A0"));
    }
    EXPECT_EQ(b.write_ue(0xFFFFFFFFu), TAZEL_INVALID_ARG);  // 32 leading zeros: read_ue refuses it
    EXPECT_EQ(b.write_se(INT32_MIN), TAZEL_INVALID_ARG);
    EXPECT_EQ(b.pending(), 3u);
    ASSERT_EQ(b.flush(), TAZEL_OK);
    EXPECT_EQ(contents(w), hex("A0"));
    EXPECT_EQ(b.flush(), TAZEL_OK);  // nothing begun: nothing added
    EXPECT_EQ(w.size(), 1u);
}

// The writer holds every bit at once, the byte begun padded with zeros; a
// byte write follows that byte; align() only ends it.
TEST(CxxBitWriter, BytesFollowTheBits) {
    tazel::writer w = new_writer();
    {
        tazel::bit_writer b(w);
        ASSERT_EQ(b.write_bits(0x3, 2), TAZEL_OK);
        EXPECT_EQ(contents(w), hex("C0"));
        ASSERT_EQ(b.write_bits(0x7F, 7), TAZEL_OK);  // 11 1111111: one byte complete, one bit begun
        EXPECT_EQ(contents(w), hex("FF 80"));
        EXPECT_EQ(b.pending(), 1u);
        ASSERT_EQ(w.write<uint8_t>(0x55), TAZEL_OK);  // after the byte begun
        EXPECT_EQ(contents(w), hex("FF 80 55"));
        ASSERT_EQ(b.align(), TAZEL_OK);
        EXPECT_EQ(contents(w), hex("FF 80 55"));
        ASSERT_EQ(b.write_bits(1, 3), TAZEL_OK);  // 001, a byte of its own
    }
    EXPECT_EQ(contents(w), hex("FF 80 55 20"));

    // The bits are the writer's: they move with it.
    tazel::writer moved = new_writer();
    {
        tazel::bit_writer b(moved);
        ASSERT_EQ(b.write_bits(1, 1), TAZEL_OK);
    }
    tazel::writer taker(std::move(moved));
    EXPECT_EQ(contents(taker), hex("80"));
    // An empty writer: every call refused.
    tazel::writer empty;
    tazel::bit_writer b(empty);
    EXPECT_EQ(b.write_bits(1, 7), TAZEL_INVALID_ARG);
    EXPECT_EQ(b.align(), TAZEL_INVALID_ARG);
    EXPECT_EQ(empty.size(), 0u);
}

// Every leading-zero count 0-31 at both ends of its range, written and read
// back bit for bit; se() over the same codes.
TEST(CxxBitWriter, ExpGolombEveryLengthReadsBackExactly) {
    printf("zeros  ue first .. last                 code of last (hex)\n");
    for (int k = 0; k <= 31; ++k) {
        const uint32_t first = uint32_t((uint64_t(1) << k) - 1), last = uint32_t((uint64_t(1) << (k + 1)) - 2);
        std::string code_of_last;
        for (uint32_t v : {first, last}) {
            SCOPED_TRACE(testing::Message() << "ue " << v);
            std::string bits(size_t(k), '0');
            for (int i = k; i >= 0; --i) bits += ((uint64_t(v) + 1) >> i & 1) ? '1' : '0';
            tazel::writer w = new_writer();
            tazel::bit_writer b(w);
            ASSERT_EQ(b.write_ue(v), TAZEL_OK);
            ASSERT_EQ(b.flush(), TAZEL_OK);
            EXPECT_EQ(contents(w), bit_string(bits));
            tazel::reader r = tazel::reader::open(w.bytes().data(), w.size(), TAZEL_BIG_ENDIAN).value();
            EXPECT_EQ(r.read_ue().value(), v);
            code_of_last = hex_of(contents(w));

            // se: the positive and the negative value of this code, when there is one.
            const int64_t half = (int64_t(v) + 1) / 2;
            const int32_t s = int32_t(v % 2 ? half : -half);
            tazel::writer ws = new_writer();
            tazel::bit_writer bs(ws);
            ASSERT_EQ(bs.write_se(s), TAZEL_OK);
            ASSERT_EQ(bs.flush(), TAZEL_OK);
            EXPECT_EQ(contents(ws), contents(w)) << "se " << s;
            tazel::reader rs = tazel::reader::open(ws.bytes().data(), ws.size(), TAZEL_BIG_ENDIAN).value();
            EXPECT_EQ(rs.read_se().value(), s);
        }
        printf("%5d  %10u .. %-10u  %s\n", k, first, last, code_of_last.c_str());
    }
    // Back to back, unaligned, as a slice header packs them.
    tazel::writer w = new_writer();
    {
        tazel::bit_writer b(w);
        ASSERT_EQ(b.write_bits(1, 1), TAZEL_OK);
        for (int32_t v : {0, 1, -1, 2, -2, 0x7FFFFFFF, -0x7FFFFFFF}) ASSERT_EQ(b.write_se(v), TAZEL_OK);
        for (uint32_t v : {0u, 1u, 2u, 3u, 0xFFFFFFFEu}) ASSERT_EQ(b.write_ue(v), TAZEL_OK);
    }
    tazel::reader r = tazel::reader::open(w.bytes().data(), w.size(), TAZEL_BIG_ENDIAN).value();
    EXPECT_EQ(r.read_bits(1).value(), 1u);
    for (int32_t v : {0, 1, -1, 2, -2, 0x7FFFFFFF, -0x7FFFFFFF}) EXPECT_EQ(r.read_se().value(), v);
    for (uint32_t v : {0u, 1u, 2u, 3u, 0xFFFFFFFEu}) EXPECT_EQ(r.read_ue().value(), v);
}

// ---------------------------------------------------------------- typed bit reads

TEST(CxxReadBits, TypedWidthsAndRefusals) {
    Guarded g(hex("B5 3C FF 00 12 34 56 78 9A BC"));
    tazel::reader &r = g.r;
    auto a = r.read_bits<uint8_t>(3);
    static_assert(std::is_same<decltype(a), tazel::result<uint8_t>>::value, "the type asked for");
    EXPECT_EQ(a.value(), 5u);  // 101
    EXPECT_EQ(r.read_bits<uint16_t>(13).value(), 0x153Cu);
    EXPECT_EQ(r.read_bits<unsigned long long>(64).value(), 0xFF00123456789ABCu);
    ASSERT_EQ(r.seek(0), TAZEL_OK);
    ASSERT_EQ(r.read_bits<uint8_t>(1).value(), 1u);
    const Cursor at = cursor(r);
    const struct { int nbits; int type_bits; } refused[] = {{9, 8}, {0, 8}, {-1, 8}, {17, 16}, {33, 32}, {65, 64}};
    for (const auto &c : refused) {
        SCOPED_TRACE(testing::Message() << c.nbits << " bits into " << c.type_bits);
        tazel_status st = TAZEL_OK;
        switch (c.type_bits) {
            case 8: st = r.read_bits<uint8_t>(c.nbits).status(); break;
            case 16: st = r.read_bits<uint16_t>(c.nbits).status(); break;
            case 32: st = r.read_bits<uint32_t>(c.nbits).status(); break;
            default: st = r.read_bits<uint64_t>(c.nbits).status(); break;
        }
        EXPECT_EQ(st, TAZEL_INVALID_ARG);
        EXPECT_EQ(cursor(r), at);
    }
    EXPECT_EQ(r.read_bits<uint8_t>(8).value(), 0x6Au);  // 0110101 0: nothing was taken
    // Past the end: tazel_bits()'s EOF, every bit left consumed.
    Guarded short_one(hex("F0"));
    EXPECT_EQ(short_one.r.read_bits<uint16_t>(9).status(), TAZEL_EOF);
    EXPECT_EQ(short_one.r.remaining(), 0u);
}

// ---------------------------------------------------------------- 24-bit fields

TEST(CxxU24, BothOrdersReadAndWritten) {
    const struct { uint32_t u; int32_t i; const char *big; const char *little; } rows[] = {
        {0x000000, 0, "00 00 00", "00 00 00"},
        {0x123456, 0x123456, "12 34 56", "56 34 12"},
        {0x7FFFFF, 0x7FFFFF, "7F FF FF", "FF FF 7F"},
        {0x800000, -0x800000, "80 00 00", "00 00 80"},
        {0xFFFFFF, -1, "FF FF FF", "FF FF FF"},
        {0xFEDCBA, -0x012346, "FE DC BA", "BA DC FE"},
    };
    for (const auto &row : rows) {
        for (tazel_endian handle : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            for (tazel_endian field : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
                SCOPED_TRACE(testing::Message() << std::hex << row.u << " handle " << handle << " field " << field);
                const Bytes want = hex(field == TAZEL_BIG_ENDIAN ? row.big : row.little);
                tazel::writer w = new_writer(handle);
                ASSERT_EQ(w.write_u24(row.u, field), TAZEL_OK);
                ASSERT_EQ(w.write_i24(row.i, field), TAZEL_OK);
                if (handle == field) {
                    ASSERT_EQ(w.write_u24(row.u), TAZEL_OK);
                    ASSERT_EQ(w.write_i24(row.i), TAZEL_OK);
                }
                Bytes all = want;
                for (int k = handle == field ? 3 : 1; k > 0; --k) all.insert(all.end(), want.begin(), want.end());
                EXPECT_EQ(contents(w), all);
                EXPECT_EQ(w.order(), handle);

                Guarded g(all, handle);
                EXPECT_EQ(g.r.read_u24(field).value(), row.u);
                EXPECT_EQ(g.r.read_i24(field).value(), row.i);
                if (handle == field) {
                    EXPECT_EQ(g.r.read_u24().value(), row.u);
                    EXPECT_EQ(g.r.read_i24().value(), row.i);
                }
                EXPECT_EQ(g.r.remaining(), 0u);
            }
        }
    }
}

TEST(CxxU24, Refusals) {
    tazel::writer w = new_writer();
    for (uint32_t v : {0x1000000u, 0xFFFFFFFFu}) EXPECT_EQ(w.write_u24(v), TAZEL_INVALID_ARG);
    for (int32_t v : {0x800000, -0x800001, INT32_MIN}) EXPECT_EQ(w.write_i24(v), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.write_u24(1, tazel_endian(2)), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.size(), 0u);

    // Two bytes and a bit taken: EOF, the cursor aligned and not moved on.
    Guarded g(hex("12 34 56"));
    ASSERT_EQ(g.r.read_bits(1).value(), 0u);
    EXPECT_EQ(g.r.read_u24().status(), TAZEL_EOF);
    EXPECT_EQ(cursor(g.r), (Cursor{1, 0}));
    EXPECT_EQ(g.r.read_i24(tazel_endian(7)).status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(cursor(g.r), (Cursor{1, 0}));
    tazel::writer none;
    EXPECT_EQ(none.write_u24(1), TAZEL_INVALID_ARG);
}

// ---------------------------------------------------------------- text fields

TEST(CxxTextView, FixedLengthFieldInPlace) {
    Guarded g(hex("00 00 00 10 66 74 79 70 61 62 00 00"));
    ASSERT_EQ(g.r.skip(4), TAZEL_OK);
    auto type = g.r.text_view(4);
    EXPECT_EQ(type.value(), "ftyp");
    EXPECT_EQ(type->data(), reinterpret_cast<const char *>(g.bytes.data()) + 4);  // no copy
    auto padded = g.r.text_view(4);
    EXPECT_EQ(padded.value(), std::string_view("ab\0\0", 4));  // zero bytes kept
    EXPECT_EQ(padded->substr(0, padded->find('\0')), "ab");
    EXPECT_EQ(g.r.text_view(0).value(), "");
    ASSERT_EQ(g.r.seek(9), TAZEL_OK);
    EXPECT_EQ(g.r.text_view(4).status(), TAZEL_EOF);
    EXPECT_EQ(g.r.tell(), 9u);
}

// ---------------------------------------------------------------- varint-prefixed

TEST(CxxLeb128Bytes, WrittenThenReadAsViews) {
    const std::string lengths[] = {std::string(), std::string(1, 'x'), std::string(127, 'y'), std::string(128, 'z'),
                                   std::string(300, '\0')};
    tazel::writer w = new_writer(TAZEL_LITTLE_ENDIAN, 1);
    for (const std::string &s : lengths) {
        ASSERT_EQ(w.write_string_leb128(s), TAZEL_OK);
        ASSERT_EQ(w.write_bytes_leb128(tazel::bytes_view(reinterpret_cast<const uint8_t *>(s.data()), s.size())),
                  TAZEL_OK);
    }
    Guarded g(contents(w));
    for (const std::string &s : lengths) {
        SCOPED_TRACE(s.size());
        auto sv = g.r.string_view_leb128(s.size());
        EXPECT_EQ(sv.value(), s);
        auto bv = g.r.view_leb128(SIZE_MAX);
        ASSERT_TRUE(bv);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(bv->data()), bv->size()), s);
    }
    EXPECT_EQ(g.r.remaining(), 0u);
    const Bytes prefixes = contents(w);
    EXPECT_EQ(hex_of(Bytes(prefixes.begin() + 2, prefixes.begin() + 6)), "01780178");
}

// A source inside the writer's own buffer, which the prefix's growth moves.
TEST(CxxLeb128Bytes, OwnBytesSurviveTheGrowth) {
    tazel::writer w = new_writer(TAZEL_BIG_ENDIAN, 4);
    ASSERT_EQ(w.write<uint32_t>(0x61626364), TAZEL_OK);  // full: the prefix must grow it
    // Under AddressSanitizer, whose realloc always moves, a stale source is a use-after-free.
    ASSERT_EQ(w.write_bytes_leb128(w.bytes()), TAZEL_OK);
    EXPECT_EQ(contents(w), hex("61 62 63 64 04 61 62 63 64"));
    ASSERT_EQ(w.write_string_leb128(std::string_view(reinterpret_cast<const char *>(w.bytes().data()) + 1, 2)),
              TAZEL_OK);
    EXPECT_EQ(contents(w), hex("61 62 63 64 04 61 62 63 64 02 62 63"));
    EXPECT_EQ(w.write_bytes_leb128(tazel::bytes_view(nullptr, 1)), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.write_bytes_leb128(tazel::bytes_view()), TAZEL_OK);
    EXPECT_EQ(w.size(), 13u);
}

// Every failure leaves the cursor where it was; with bits taken, only the
// rest of their byte stays skipped.
TEST(CxxLeb128Bytes, ReadIsAllOrNothing) {
    const struct { const char *data; size_t max_len; tazel_status status; } rows[] = {
        {"03 61 62 63", 3, TAZEL_OK},
        {"03 61 62 63", 2, TAZEL_TOO_LARGE},
        {"05 61 62 63", 2, TAZEL_TOO_LARGE},  // too large wins over cut short
        {"04 61 62 63", 4, TAZEL_EOF},
        {"80", 4, TAZEL_EOF},                 // the prefix cut short
        {"", 4, TAZEL_EOF},
        {"FF FF FF FF FF FF FF FF FF 80 00", SIZE_MAX, TAZEL_INVALID_ARG},  // an over-long prefix
        // 2^64 - 1 bytes: not there, or more than a 32-bit size_t holds
        {"FF FF FF FF FF FF FF FF FF 01", SIZE_MAX, kSize64 ? TAZEL_EOF : TAZEL_TOO_LARGE},
        {"83 00 61 62 63", 3, TAZEL_OK},      // a redundant encoding takes its bytes
    };
    for (const auto &row : rows) {
        for (bool taken : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.data << " max " << row.max_len << (taken ? " after a bit" : ""));
            Bytes data = hex(row.data);
            if (taken) data.insert(data.begin(), 0xFF);
            Guarded g(data);
            if (taken) { ASSERT_EQ(g.r.read_bits(3).value(), 7u); }
            const Cursor before = cursor(g.r);
            auto v = g.r.string_view_leb128(row.max_len);
            EXPECT_EQ(v.status(), row.status);
            if (row.status == TAZEL_OK) {
                EXPECT_EQ(v.value(), "abc");
                EXPECT_EQ(g.r.remaining(), 0u);
            } else {
                EXPECT_EQ(cursor(g.r), (taken ? Cursor{1, 0} : before));
            }
        }
    }
}

// ---------------------------------------------------------------- start codes

TEST(CxxScan, FindsTheFirstMatchFromTheCursor) {
    //                   0  1  2  3  4  5  6  7  8  9 10 11 12 13
    const Bytes data = hex("00 00 00 01 67 00 00 01 68 FF F1 50 80 FF");
    const struct { size_t from; uint32_t mask; uint32_t pattern; tazel_status status; size_t at; } rows[] = {
        {0, 0xFFFFFFFF, 0x00000001, TAZEL_OK, 0},     // at the cursor itself
        {1, 0xFFFFFFFF, 0x00000001, TAZEL_EOF, 1},    // the next is 00 00 01 68, not 00 00 00 01
        {1, 0xFFFFFF00, 0x00000100, TAZEL_OK, 1},     // 00 00 01 67 under the mask
        {2, 0xFFFFFF00, 0x00000100, TAZEL_OK, 5},
        {0, 0xFFFFFFFF, 0x00000168, TAZEL_OK, 5},
        {0, 0xFFF60000, 0xFFF00000, TAZEL_OK, 9},     // an ADTS-style sync word under a mask
        {10, 0x00000000, 0x00000000, TAZEL_OK, 10},   // everything matches: the cursor
        {11, 0x00000000, 0x00000000, TAZEL_EOF, 11},  // fewer than four bytes left
        {14, 0x00000000, 0x00000000, TAZEL_EOF, 14},
        {0, 0xFFFFFF00, 0x000001FF, TAZEL_INVALID_ARG, 0},  // a bit the mask clears
        {0, 0xFFFFFFFF, 0x50807FFF, TAZEL_EOF, 0},
        {10, 0xFFFFFFFF, 0xF15080FF, TAZEL_OK, 10},   // the last four bytes
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "from " << row.from << " mask " << row.mask << " pattern "
                                        << row.pattern);
        for (tazel_endian order : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {  // the order plays no part
            Guarded g(data, order);
            ASSERT_EQ(g.r.seek(row.from), TAZEL_OK);
            auto found = g.r.scan_u32(row.mask, row.pattern);
            EXPECT_EQ(found.status(), row.status);
            if (found) { EXPECT_EQ(*found, row.at); }
            EXPECT_EQ(g.r.tell(), row.at);
        }
    }
}

TEST(CxxScan, SkipsAPartByteAndResumes) {
    Guarded g(hex("00 00 01 B3 00 00 01 B3"));
    ASSERT_EQ(g.r.read_bits(1).value(), 0u);  // the match at 0 is no longer whole
    EXPECT_EQ(g.r.scan_u32(0xFFFFFFFF, 0x000001B3).value(), 4u);
    EXPECT_EQ(g.r.read<uint32_t>().value(), 0x000001B3u);  // the cursor was at the match
    EXPECT_EQ(g.r.scan_u32(0xFFFFFFFF, 0x000001B3).status(), TAZEL_EOF);
    EXPECT_EQ(g.r.tell(), 8u);
}

}  // namespace
