// SPDX-License-Identifier: MIT
// Reader handle, sequential reads, look-ahead and absolute reads.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>

#include "model/reference.h"
#include "test_support.h"

namespace {

// ---------------------------------------------------------------- handle

TEST(ReaderOpen, AcceptsAndRefuses) {
    const uint8_t byte = 0x42;
    const struct { const void *data; size_t size; tazel_endian order; bool opens; } cases[] = {
        {nullptr, 0, TAZEL_BIG_ENDIAN, true},
        {&byte, 0, TAZEL_LITTLE_ENDIAN, true},   // non-null with size 0 is a valid empty reader
        {&byte, 1, TAZEL_BIG_ENDIAN, true},
        {nullptr, 1, TAZEL_BIG_ENDIAN, false},
        {&byte, 1, tazel_endian(2), false},
        {&byte, 1, tazel_endian(256), false},      // not reduced to its low bits
        {&byte, 1, tazel_endian(-1), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << " order " << uint32_t(c.order));
        tazel_reader *r = tazel_open(c.data, c.size, c.order);
        EXPECT_EQ(r != nullptr, c.opens);
        if (r != nullptr) {
            EXPECT_EQ(tazel_size(r), c.size);
            EXPECT_EQ(tazel_tell(r), 0u);
            EXPECT_EQ(tazel_remaining(r), c.size);
            EXPECT_EQ(tazel_last_error(r), TAZEL_OK);
        }
        tazel_close(r);
    }
}

TEST(ReaderHandle, SetEndianRefusesAndKeepsOrder) {
    for (tazel_endian bad : invalid_orders()) {
        TestReader t(hex("01 02"), TAZEL_BIG_ENDIAN);
        EXPECT_EQ(tazel_set_endian(t.r, bad), TAZEL_INVALID_ARG);
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_INVALID_ARG);
        uint16_t v = 0;
        ASSERT_EQ(tazel_peek_u16(t.r, &v), TAZEL_OK);
        EXPECT_EQ(v, 0x0102) << "order " << uint32_t(bad) << " changed the byte order";
        EXPECT_EQ(tazel_set_endian(t.r, TAZEL_LITTLE_ENDIAN), TAZEL_OK);
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_OK);
        ASSERT_EQ(tazel_u16(t.r, &v), TAZEL_OK);
        EXPECT_EQ(v, 0x0201);
    }
}

TEST(ReaderHandle, SeekVersusSkip) {
    const struct { size_t target; tazel_status want; } seeks[] = {
        {0, TAZEL_OK}, {2, TAZEL_OK}, {4, TAZEL_OK}, {5, TAZEL_RANGE}, {SIZE_MAX, TAZEL_RANGE},
    };
    for (const auto &c : seeks) {
        TestReader t(hex("01 02 03 04"));
        ASSERT_TRUE(t.place(1, 3));
        EXPECT_EQ(tazel_seek(t.r, c.target), c.want) << c.target;
        EXPECT_EQ(tazel_last_error(t.r), c.want);
        const Cursor want = c.want == TAZEL_OK ? Cursor{c.target, 0} : Cursor{1, 3};
        EXPECT_EQ(probe_cursor(t), want) << "seek " << c.target;
    }
    // The same shortage by skip is end-of-data, not a range error.
    TestReader t(hex("01 02 03 04"));
    ASSERT_TRUE(t.place(1, 0));
    EXPECT_EQ(tazel_skip(t.r, 4), TAZEL_EOF);
    EXPECT_EQ(tazel_tell(t.r), 1u);
    EXPECT_EQ(tazel_skip(t.r, SIZE_MAX), TAZEL_EOF);
    EXPECT_EQ(tazel_skip(t.r, 3), TAZEL_OK);
    EXPECT_EQ(tazel_remaining(t.r), 0u);
    uint8_t b;
    EXPECT_EQ(tazel_u8(t.r, &b), TAZEL_EOF);
}

TEST(ReaderHandle, SeekToTheSamePositionRereadsAPartlyConsumedByte) {
    TestReader t(hex("01 02 B5 04"));
    ASSERT_TRUE(t.place(2, 3));
    ASSERT_EQ(tazel_seek(t.r, 2), TAZEL_OK);
    uint64_t bit;
    ASSERT_EQ(tazel_bits(t.r, 1, &bit), TAZEL_OK);
    EXPECT_EQ(bit, 1u) << "the most significant bit of B5 again";
}

TEST(ReaderHandle, BitAlignAndAccessorsRecordNothing) {
    TestReader t(hex("01 02 03 04"));
    ASSERT_TRUE(t.place(2, 3));
    uint8_t b;
    ASSERT_EQ(tazel_u8_at(t.r, 9, &b), TAZEL_RANGE);  // leaves the cursor, records RANGE
    EXPECT_EQ(tazel_tell(t.r), 2u);
    EXPECT_EQ(tazel_remaining(t.r), 2u);               // the partly consumed byte still counts
    EXPECT_EQ(tazel_size(t.r), 4u);
    tazel_bit_align(t.r);
    EXPECT_EQ(tazel_last_error(t.r), TAZEL_RANGE);
    EXPECT_EQ(probe_cursor(t), (Cursor{3, 0}));
    tazel_bit_align(t.r);                              // nothing left to skip
    EXPECT_EQ(probe_cursor(t), (Cursor{3, 0}));

    TestReader u(hex("01 02 03 04"));
    ASSERT_TRUE(u.place(0, 3));
    EXPECT_EQ(tazel_tell(u.r), 0u);
    EXPECT_EQ(tazel_remaining(u.r), 4u);
}

// The reader keeps nothing of the bytes' content: a change between two
// calls is what the next call sees, at the cursor and at an offset alike.
TEST(ReaderHandle, ReadsSeeTheBytesAsTheyAreAtEachCall) {
    uint8_t data[] = {0x00, 0x00, 0x00, 0x02, 0x61, 0x62, 0x7F};
    tazel_reader *r = tazel_open(data, sizeof data, TAZEL_BIG_ENDIAN);
    uint32_t len = 0;
    ASSERT_EQ(tazel_peek_u32(r, &len), TAZEL_OK);
    EXPECT_EQ(len, 2u);
    data[3] = 0x03;
    char s[4];
    size_t n = 0;
    ASSERT_EQ(tazel_string_u32(r, s, sizeof s, 3, &n), TAZEL_OK);
    EXPECT_EQ(n, 3u) << "the prefix as changed";
    EXPECT_EQ(memcmp(s, "ab\x7F", 4), 0);
    data[1] = 0xEE;
    uint8_t b = 0;
    ASSERT_EQ(tazel_u8_at(r, 1, &b), TAZEL_OK);
    EXPECT_EQ(b, 0xEE);
    tazel_close(r);
}

TEST(ReaderHandle, ASuccessClearsAnEarlierFailure) {
    TestReader t(hex("01 02 03 04"));
    EXPECT_EQ(tazel_seek(t.r, 9), TAZEL_RANGE);
    (void)tazel_tell(t.r);
    tazel_bit_align(t.r);
    EXPECT_EQ(tazel_last_error(t.r), TAZEL_RANGE);
    EXPECT_EQ(tazel_seek(t.r, 1), TAZEL_OK);
    EXPECT_EQ(tazel_last_error(t.r), TAZEL_OK);
}

// ------------------------------------------------------ sequential reads

uint64_t expected_value(const Bytes &b, size_t at, size_t width, tazel_endian e) {
    return model::decode(b.data() + at, width, uint32_t(e));
}

// A read at the cursor, for every member and both byte orders: enough
// bytes, too few and none, from a byte boundary and from a partly consumed
// byte.  The nulls are in null_args_test.cpp.
TEST(FixedWidthReads, EveryMemberInEverySituation) {
    const Bytes data = hex("12 34 56 78 9A BC DE F0 0F 1E");
    const size_t size = data.size();
    for (const FixedRead &m : kFixedReads) {
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            const size_t w = m.width;
            const struct { const char *what; size_t pos; unsigned bit; tazel_status want; } cases[] = {
                {"enough", size - w, 0, TAZEL_OK},
                {"enough from the start", 0, 0, TAZEL_OK},
                {"too few", size - w + 1, 0, TAZEL_EOF},
                {"at the end", size, 0, TAZEL_EOF},
                {"enough behind a partial byte", size - w - 1, 5, TAZEL_OK},
                {"too few behind a partial byte", size - w, 1, TAZEL_EOF},
                {"partial last byte", size - 1, 7, TAZEL_EOF},
            };
            for (const auto &c : cases) {
                SCOPED_TRACE(testing::Message() << m.name << " " << order_name(e) << ", " << c.what);
                TestReader t(data, e);
                ASSERT_TRUE(t.place(c.pos, c.bit));
                uint64_t got;
                EXPECT_EQ(m.call(t.r, false, &got), c.want);
                EXPECT_EQ(tazel_last_error(t.r), c.want);
                const size_t start = c.bit ? c.pos + 1 : c.pos;
                Cursor after;
                if (m.peek) after = Cursor{c.pos, c.bit};
                else if (c.want == TAZEL_OK) after = Cursor{start + w, 0};
                else after = Cursor{start, 0};  // the skip of the partial byte stays done
                EXPECT_EQ(probe_cursor(t), after);
                EXPECT_EQ(got, c.want == TAZEL_OK ? expected_value(data, start, w, e) : sentinel(w));
            }
        }
    }
}

TEST(FixedWidthReads, ValuesAndBitPatterns) {
    {
        TestReader t(hex("01 02 03"), TAZEL_BIG_ENDIAN);
        uint16_t v = 0;
        EXPECT_EQ(tazel_u16(t.r, &v), TAZEL_OK);
        EXPECT_EQ(v, 258);
        EXPECT_EQ(tazel_u16(t.r, &v), TAZEL_EOF);
        EXPECT_EQ(v, 258);
        EXPECT_EQ(tazel_tell(t.r), 2u);
        uint8_t b = 0;
        EXPECT_EQ(tazel_u8(t.r, &b), TAZEL_OK);
        EXPECT_EQ(b, 3);
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_OK);
    }
    {
        TestReader t(hex("01 02 03"), TAZEL_LITTLE_ENDIAN);
        uint16_t v = 0;
        EXPECT_EQ(tazel_u16(t.r, &v), TAZEL_OK);
        EXPECT_EQ(v, 513);
    }
    {
        TestReader t(hex("FF FF FE"), TAZEL_BIG_ENDIAN);
        int8_t a = 0;
        int16_t b = 0;
        EXPECT_EQ(tazel_i8(t.r, &a), TAZEL_OK);
        EXPECT_EQ(tazel_i16(t.r, &b), TAZEL_OK);
        EXPECT_EQ(a, -1);
        EXPECT_EQ(b, -2);
    }
    const struct { const char *bytes; tazel_endian e; uint32_t bits; } floats[] = {
        {"3F 80 00 00", TAZEL_BIG_ENDIAN, 0x3F800000},
        {"00 00 80 3F", TAZEL_LITTLE_ENDIAN, 0x3F800000},
        {"7F C0 00 01", TAZEL_BIG_ENDIAN, 0x7FC00001},  // NaN with payload
        {"80 00 00 00", TAZEL_BIG_ENDIAN, 0x80000000},  // -0.0
    };
    for (const auto &c : floats) {
        TestReader t(hex(c.bytes), c.e);
        float f = 0;
        ASSERT_EQ(tazel_f32(t.r, &f), TAZEL_OK);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        EXPECT_EQ(bits, c.bits) << c.bytes;
    }
    TestReader t(hex("7F F0 00 00 00 00 00 01"), TAZEL_BIG_ENDIAN);  // signalling NaN
    double d = 0;
    ASSERT_EQ(tazel_f64(t.r, &d), TAZEL_OK);
    uint64_t bits;
    memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x7FF0000000000001u);
}

// An empty reader (no data at all): every read at the cursor finds the end,
// every absolute read is out of range, and a count of zero still succeeds.
TEST(EmptyReader, EveryReadFindsNothing) {
    for (const FixedRead &m : kFixedReads) {
        TestReader t(Bytes{});
        uint64_t got;
        EXPECT_EQ(m.call(t.r, false, &got), TAZEL_EOF) << m.name;
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_EOF) << m.name;
        EXPECT_EQ(got, sentinel(m.width)) << m.name;
    }
    for (const AbsoluteRead &m : kAbsoluteReads) {
        TestReader t(Bytes{});
        uint64_t got;
        EXPECT_EQ(m.call(t.r, 0, false, &got), TAZEL_RANGE) << m.name;
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_RANGE) << m.name;
        EXPECT_EQ(got, sentinel(m.width)) << m.name;
    }
    TestReader t(Bytes{});
    EXPECT_EQ(tazel_skip(t.r, 0), TAZEL_OK);
    EXPECT_EQ(tazel_bytes(t.r, nullptr, 0), TAZEL_OK);
    EXPECT_EQ(tazel_ascii(t.r, nullptr, 0), TAZEL_OK);
}

// ------------------------------------------------ runs, fields and skips

struct RunMember {
    const char *name;
    bool copies;  // skip takes no destination
    tazel_status (*call)(tazel_reader *, uint8_t *dst, size_t n);
};
const RunMember kRuns[] = {
    {"bytes", true, [](tazel_reader *r, uint8_t *dst, size_t n) { return tazel_bytes(r, dst, n); }},
    {"ascii", true, [](tazel_reader *r, uint8_t *dst, size_t n) { return tazel_ascii(r, reinterpret_cast<char *>(dst), n); }},
    {"skip", false, [](tazel_reader *r, uint8_t *, size_t n) { return tazel_skip(r, n); }},
};

TEST(RunReads, CountsAgainstWhatRemains) {
    const Bytes data = hex("41 00 42 C3 FF");  // zero and high bytes pass unchanged
    const struct { const char *what; size_t pos; unsigned bit; size_t n; tazel_status want; } cases[] = {
        {"all", 0, 0, 5, TAZEL_OK},
        {"none", 5, 0, 0, TAZEL_OK},
        {"one too many", 0, 0, 6, TAZEL_EOF},
        {"SIZE_MAX", 2, 0, SIZE_MAX, TAZEL_EOF},
        {"SIZE_MAX behind a partial byte", 2, 4, SIZE_MAX, TAZEL_EOF},
        {"rest behind a partial byte", 1, 2, 3, TAZEL_OK},
        // remaining counts the partial byte, which the alignment then skips
        {"remaining behind a partial byte", 1, 2, 4, TAZEL_EOF},
        {"zero behind a partial byte", 4, 6, 0, TAZEL_OK},
        // Aligned, away from the end: a count of zero, and one byte short of the rest.
        {"none, away from the end", 1, 0, 0, TAZEL_OK},
        {"all but one", 0, 0, 4, TAZEL_OK},
        {"one", 4, 0, 1, TAZEL_OK},
    };
    for (const RunMember &m : kRuns) {
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << m.name << ": " << c.what);
            TestReader t(data);
            ASSERT_TRUE(t.place(c.pos, c.bit));
            Bytes dst(8, 0xEE);
            EXPECT_EQ(m.call(t.r, dst.data(), c.n), c.want);
            EXPECT_EQ(tazel_last_error(t.r), c.want);
            const size_t start = c.bit ? c.pos + 1 : c.pos;
            EXPECT_EQ(probe_cursor(t), (Cursor{c.want == TAZEL_OK ? start + c.n : start, 0}));
            Bytes want(8, 0xEE);
            if (c.want == TAZEL_OK && m.copies)
                std::copy(data.begin() + long(start), data.begin() + long(start + c.n), want.begin());
            EXPECT_EQ(dst, want) << "exactly n bytes, nothing behind them";
        }
    }
}

// A count of zero needs no destination, and still aligns.
TEST(RunReads, ZeroBytesNeedNoDestination) {
    for (const RunMember &m : kRuns) {
        SCOPED_TRACE(m.name);
        TestReader t(hex("01 02 03"));
        ASSERT_TRUE(t.place(0, 3));
        EXPECT_EQ(m.call(t.r, nullptr, 0), TAZEL_OK);
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_OK);
        EXPECT_EQ(probe_cursor(t), (Cursor{1, 0}));
    }
}

// Every length through every copy the run reads make (byte by byte, two
// overlapping 4- or 8-byte copies, one of 16 bytes, one block), with the run ending at the
// end of the data: each byte lands in its place and nothing behind the run.
TEST(RunReads, EveryCopyLength) {
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x11 + 7 * i);  // no two alike
    for (const RunMember &m : kRuns) {
        if (!m.copies) continue;
        for (size_t n = 0; n <= 33; ++n) {
            SCOPED_TRACE(testing::Message() << m.name << " " << n);
            TestReader t(data);
            const size_t start = data.size() - n;
            ASSERT_TRUE(t.place(start, 0));
            Bytes dst(n + 8, 0xEE);
            EXPECT_EQ(m.call(t.r, dst.data(), n), TAZEL_OK);
            Bytes want(data.begin() + long(start), data.end());
            want.insert(want.end(), 8, 0xEE);
            EXPECT_EQ(dst, want);
            EXPECT_EQ(tazel_remaining(t.r), 0u);
        }
    }
}

// ------------------------------------------- look-ahead and absolute reads

TEST(LookAhead, OverEightBytes) {
    const Bytes data = hex("12 34 56 78 9A BC DE F0");
    {
        TestReader t(data, TAZEL_BIG_ENDIAN);
        uint8_t b = 0;
        EXPECT_EQ(tazel_peek_u8(t.r, &b), TAZEL_OK);
        EXPECT_EQ(b, 0x12);
        EXPECT_EQ(tazel_tell(t.r), 0u);
        EXPECT_EQ(tazel_u8(t.r, &b), TAZEL_OK);
        EXPECT_EQ(tazel_tell(t.r), 1u);
        uint64_t v = 0;
        EXPECT_EQ(tazel_peek_u64(t.r, &v), TAZEL_EOF);
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_EOF);
        EXPECT_EQ(tazel_tell(t.r), 1u);
    }
    for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
        TestReader t(data, e);
        uint16_t v = 0;
        EXPECT_EQ(tazel_peek_u16(t.r, &v), TAZEL_OK);
        EXPECT_EQ(v, e == TAZEL_BIG_ENDIAN ? 0x1234 : 0x3412);
        uint64_t w = 0;
        EXPECT_EQ(tazel_peek_u64(t.r, &w), TAZEL_OK);
        EXPECT_EQ(w, e == TAZEL_BIG_ENDIAN ? 0x123456789ABCDEF0u : 0xF0DEBC9A78563412u);
        EXPECT_EQ(tazel_tell(t.r), 0u);
    }
    // With 3 bits of byte 0 taken the look-ahead sees byte 1 and leaves the
    // partial byte partial, where the sequential read keeps its skip.
    TestReader t(data);
    ASSERT_TRUE(t.place(0, 3));
    uint8_t b = 0;
    EXPECT_EQ(tazel_peek_u8(t.r, &b), TAZEL_OK);
    EXPECT_EQ(b, 0x34);
    EXPECT_EQ(probe_cursor(t), (Cursor{0, 3}));
    uint64_t v;
    EXPECT_EQ(tazel_peek_u64(t.r, &v), TAZEL_EOF);
    EXPECT_EQ(probe_cursor(t), (Cursor{0, 3}));
    EXPECT_EQ(tazel_u64(t.r, &v), TAZEL_EOF);
    EXPECT_EQ(probe_cursor(t), (Cursor{1, 0}));
}

// In the handle's byte order, wherever the cursor is, and only wholly inside the data.
TEST(Absolute, BoundsOrderAndCursor) {
    const Bytes data = hex("12 34 56 78 9A BC DE F0");
    struct AtCase { size_t width; size_t offset; tazel_status want; uint64_t big; };
    const AtCase cases[] = {
        {1, 0, TAZEL_OK, 0x12}, {1, 7, TAZEL_OK, 0xF0}, {1, 8, TAZEL_RANGE, 0}, {1, SIZE_MAX, TAZEL_RANGE, 0},
        {2, 0, TAZEL_OK, 0x1234}, {2, 6, TAZEL_OK, 0xDEF0}, {2, 7, TAZEL_RANGE, 0}, {2, SIZE_MAX, TAZEL_RANGE, 0},
        {4, 4, TAZEL_OK, 0x9ABCDEF0}, {4, 5, TAZEL_RANGE, 0}, {4, 9, TAZEL_RANGE, 0}, {4, SIZE_MAX, TAZEL_RANGE, 0},
        {8, 0, TAZEL_OK, 0x123456789ABCDEF0}, {8, 1, TAZEL_RANGE, 0}, {8, SIZE_MAX - 3, TAZEL_RANGE, 0},
    };
    for (const AbsoluteRead &m : kAbsoluteReads) {
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            for (const auto &c : cases) {
                if (c.width != m.width) continue;
                SCOPED_TRACE(testing::Message() << m.name << " " << c.offset << " " << order_name(e));
                TestReader t(data, e);
                ASSERT_TRUE(t.place(6, 5));
                uint64_t got;
                EXPECT_EQ(m.call(t.r, c.offset, false, &got), c.want);
                EXPECT_EQ(tazel_last_error(t.r), c.want);
                if (c.want != TAZEL_OK) EXPECT_EQ(got, sentinel(c.width));
                else EXPECT_EQ(got, e == TAZEL_BIG_ENDIAN ? c.big : expected_value(data, c.offset, c.width, e));
                EXPECT_EQ(probe_cursor(t), (Cursor{6, 5}));
            }
        }
    }
}

// Both record their status, success included, though neither moves the cursor.
TEST(LookAheadAndAbsolute, RecordTheirStatus) {
    TestReader t(hex("12 34 56 78 9A BC DE F0"));
    uint16_t h;
    uint32_t w;
    EXPECT_EQ(tazel_skip(t.r, 9), TAZEL_EOF);
    EXPECT_EQ(tazel_peek_u32(t.r, &w), TAZEL_OK);
    EXPECT_EQ(tazel_last_error(t.r), TAZEL_OK);
    EXPECT_EQ(tazel_skip(t.r, 9), TAZEL_EOF);
    EXPECT_EQ(tazel_u16_at(t.r, 6, &h), TAZEL_OK);
    EXPECT_EQ(tazel_last_error(t.r), TAZEL_OK);
    EXPECT_EQ(tazel_u16_at(t.r, 7, &h), TAZEL_RANGE);
    EXPECT_EQ(tazel_last_error(t.r), TAZEL_RANGE);
    EXPECT_EQ(tazel_tell(t.r), 0u);
}

}  // namespace
