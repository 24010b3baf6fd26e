// SPDX-License-Identifier: MIT
// Writer handle, fixed-width, raw, varint and string writes, and the round trip.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <limits>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// Checks the bytes a writer produces, the status it returns and the error it remembers, then reads
// a whole stream back. The tests go through TestWriter, which owns one handle and copies out its
// bytes for comparison with hex text. A shared table of calls and expected layouts drives both the
// layout test and the null-handle test. The rest cover sizes that cannot be met, varint lengths
// and sources inside the writer's own buffer. Many checks depend on call order, because a
// successful write resets the last error that an earlier refusal recorded.
struct TestWriter {
    tazel_writer *w;
    explicit TestWriter(tazel_endian e = TAZEL_BIG_ENDIAN, size_t cap = 0) : w(tazelw_open(cap, e)) {}
    // Runs also when a failed ASSERT returns early from a test, so the handle is closed on each
    // path.
    ~TestWriter() { tazelw_close(w); }
    // A copy would hold the same handle and close it a second time.
    TestWriter(const TestWriter &) = delete;
    TestWriter &operator=(const TestWriter &) = delete;
    // Returns a snapshot: it stays valid when a later write moves the buffer, which a pointer from
    // tazelw_data() need not.
    Bytes bytes() const { return Bytes(tazelw_data(w), tazelw_data(w) + tazelw_len(w)); }
};

TEST(WriterHandle, OpenAndAccessors) {
    TestWriter t(TAZEL_LITTLE_ENDIAN);
    ASSERT_NE(t.w, nullptr);
    EXPECT_NE(tazelw_data(t.w), nullptr);
    EXPECT_EQ(tazelw_len(t.w), 0u);
    EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
    for (tazel_endian bad : invalid_orders()) EXPECT_EQ(tazelw_open(16, bad), nullptr) << uint32_t(bad);
}

TEST(WriterHandle, SetEndianAffectsOnlyLaterWrites) {
    for (tazel_endian bad : invalid_orders()) {
        TestWriter t(TAZEL_BIG_ENDIAN);
        ASSERT_EQ(tazelw_u16(t.w, 0x0102), TAZEL_OK);
        // The refusal is recorded in the handle but must leave the byte order alone, which the
        // next write proves.
        EXPECT_EQ(tazelw_set_endian(t.w, bad), TAZEL_INVALID_ARG);
        EXPECT_EQ(tazelw_last_error(t.w), TAZEL_INVALID_ARG);
        ASSERT_EQ(tazelw_u16(t.w, 0x0102), TAZEL_OK);  // still big-endian
        EXPECT_EQ(tazelw_set_endian(t.w, TAZEL_LITTLE_ENDIAN), TAZEL_OK);
        ASSERT_EQ(tazelw_u16(t.w, 0x0102), TAZEL_OK);
        ASSERT_EQ(tazelw_u8(t.w, 0x09), TAZEL_OK);      // one byte is the same in both orders
        // Two big-endian writes give 01 02 twice, the little-endian one gives 02 01, and the
        // single byte closes the row.
        EXPECT_EQ(t.bytes(), hex("01 02 01 02 02 01 09"));
    }
}

// One call of each kind of write, with the bytes it must append in either order.
struct WriteLayout {
    const char *name;
    // Takes the handle as its argument, so the same entry can be run against a real writer or
    // against null.
    tazel_status (*call)(tazel_writer *);
    const char *big;
    const char *little;
};

// Copies the bits instead of converting the number, so NaN payloads, signalling NaNs and denormals
// can be spelled out exactly.
float f32_from_bits(uint32_t bits) { float f; memcpy(&f, &bits, 4); return f; }
double f64_from_bits(uint64_t bits) { double d; memcpy(&d, &bits, 8); return d; }
// Values are compared through their bits because a NaN is unequal to itself and -0.0 equals 0.0,
// so == would reject a correct NaN and accept a lost sign.
uint32_t f32_bits(float f) { uint32_t bits; memcpy(&bits, &f, 4); return bits; }
uint64_t f64_bits(double d) { uint64_t bits; memcpy(&bits, &d, 8); return bits; }

// Both columns match where the byte order plays no part: single bytes, varints and raw bytes. A
// varint stores 7 bits per byte, lowest group first, with the top bit set on all but the last: 300
// is 2 * 128 + 44, so 44 + 0x80 gives AC and then 02. Hence 2^63-1 fills nine bytes and 2^63 needs
// a tenth. In strings only the length prefix follows the order, and an embedded zero counts as
// data.
const WriteLayout kWriteLayouts[] = {
    {"u8", [](tazel_writer *w) { return tazelw_u8(w, 0xAB); }, "AB", "AB"},
    {"u16", [](tazel_writer *w) { return tazelw_u16(w, 0x1234); }, "12 34", "34 12"},
    {"i16 -2", [](tazel_writer *w) { return tazelw_i16(w, -2); }, "FF FE", "FE FF"},
    {"u32 7", [](tazel_writer *w) { return tazelw_u32(w, 7); }, "00 00 00 07", "07 00 00 00"},
    {"i32 min", [](tazel_writer *w) { return tazelw_i32(w, INT32_MIN); }, "80 00 00 00", "00 00 00 80"},
    {"u64", [](tazel_writer *w) { return tazelw_u64(w, 0x0102030405060708); },
     "01 02 03 04 05 06 07 08", "08 07 06 05 04 03 02 01"},
    {"i64 -1", [](tazel_writer *w) { return tazelw_i64(w, -1); }, "FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF"},
    {"f32 1.0", [](tazel_writer *w) { return tazelw_f32(w, 1.0f); }, "3F 80 00 00", "00 00 80 3F"},
    {"f32 -0.0", [](tazel_writer *w) { return tazelw_f32(w, -0.0f); }, "80 00 00 00", "00 00 00 80"},
    {"f32 NaN payload", [](tazel_writer *w) { return tazelw_f32(w, f32_from_bits(0x7FC00001)); }, "7F C0 00 01", "01 00 C0 7F"},
    {"f32 -inf", [](tazel_writer *w) { return tazelw_f32(w, -INFINITY); }, "FF 80 00 00", "00 00 80 FF"},
    {"f64 1.0", [](tazel_writer *w) { return tazelw_f64(w, 1.0); }, "3F F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 3F"},
    {"f64 sNaN", [](tazel_writer *w) { return tazelw_f64(w, f64_from_bits(0x7FF0000000000001)); },
     "7F F0 00 00 00 00 00 01", "01 00 00 00 00 00 F0 7F"},
    {"leb128 0", [](tazel_writer *w) { return tazelw_leb128(w, 0); }, "00", "00"},
    {"leb128 127", [](tazel_writer *w) { return tazelw_leb128(w, 127); }, "7F", "7F"},
    {"leb128 128", [](tazel_writer *w) { return tazelw_leb128(w, 128); }, "80 01", "80 01"},
    {"leb128 300", [](tazel_writer *w) { return tazelw_leb128(w, 300); }, "AC 02", "AC 02"},
    {"leb128 2^63-1", [](tazel_writer *w) { return tazelw_leb128(w, INT64_MAX); },
     "FF FF FF FF FF FF FF FF 7F", "FF FF FF FF FF FF FF FF 7F"},
    {"leb128 2^63", [](tazel_writer *w) { return tazelw_leb128(w, uint64_t(1) << 63); },
     "80 80 80 80 80 80 80 80 80 01", "80 80 80 80 80 80 80 80 80 01"},
    {"leb128 max", [](tazel_writer *w) { return tazelw_leb128(w, UINT64_MAX); },
     "FF FF FF FF FF FF FF FF FF 01", "FF FF FF FF FF FF FF FF FF 01"},
    {"string abc", [](tazel_writer *w) { return tazelw_string_u32(w, "abc", 3); }, "00 00 00 03 61 62 63", "03 00 00 00 61 62 63"},
    {"string with a zero", [](tazel_writer *w) { return tazelw_string_u32(w, "a\0b", 3); }, "00 00 00 03 61 00 62", "03 00 00 00 61 00 62"},
    {"string empty", [](tazel_writer *w) { return tazelw_string_u32(w, "", 0); }, "00 00 00 00", "00 00 00 00"},
    {"string null, 0", [](tazel_writer *w) { return tazelw_string_u32(w, nullptr, 0); }, "00 00 00 00", "00 00 00 00"},
    {"bytes", [](tazel_writer *w) { return tazelw_bytes(w, "\x01\x00\xFF", 3); }, "01 00 FF", "01 00 FF"},
    {"bytes null, 0", [](tazel_writer *w) { return tazelw_bytes(w, nullptr, 0); }, "", ""},
};

TEST(Writes, AppendExactlyTheirLayout) {
    for (const WriteLayout &c : kWriteLayouts) {
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            SCOPED_TRACE(testing::Message() << c.name << " " << order_name(e));
            TestWriter t(e);
            // The marker byte catches a write that starts at offset 0 or overwrites earlier
            // output; it is put in front of the expected bytes below.
            ASSERT_EQ(tazelw_u8(t.w, 0xEE), TAZEL_OK);  // appended behind what is there
            // Plants an error on purpose, so the later TAZEL_OK from tazelw_last_error shows that
            // the write cleared it. The refused order must also leave e in force.
            ASSERT_EQ(tazelw_set_endian(t.w, tazel_endian(9)), TAZEL_INVALID_ARG);
            EXPECT_EQ(c.call(t.w), TAZEL_OK);
            EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
            Bytes want = hex(e == TAZEL_BIG_ENDIAN ? c.big : c.little);
            want.insert(want.begin(), 0xEE);
            EXPECT_EQ(t.bytes(), want);
        }
    }
}

// Requests no buffer could hold answer OOM and change nothing, without
// wrapping len + n and without reading the source.
TEST(Writes, ImpossibleSizesAnswerOom) {
    const char small[4] = {1, 2, 3, 4};
    const struct { const char *what; size_t n; } cases[] = {
        {"doubling cannot reach", SIZE_MAX / 2 + 2},  // the top bit and one
        {"len + n wraps", SIZE_MAX},
        {"len + n wraps by one", SIZE_MAX - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestWriter t;
        ASSERT_EQ(tazelw_u16(t.w, 0xBEEF), TAZEL_OK);
        uint8_t *before = tazelw_data(t.w);
        EXPECT_EQ(tazelw_bytes(t.w, small, c.n), TAZEL_OOM);
        EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OOM);
        EXPECT_EQ(tazelw_data(t.w), before);
        EXPECT_EQ(t.bytes(), hex("BE EF"));
        EXPECT_EQ(tazelw_u8(t.w, 1), TAZEL_OK);  // and the writer goes on
        EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
    }
    // A length above 0xFFFFFFFF (64 bits only) is refused before anything is
    // written; the 32-bit counterpart, SIZE_MAX, passes the size test and
    // keeps its prefix when the payload cannot grow.
    TestWriter t;
    if (kSize64) {
        EXPECT_EQ(tazelw_string_u32(t.w, small, kOverU32), TAZEL_TOO_LARGE);
        EXPECT_EQ(tazelw_last_error(t.w), TAZEL_TOO_LARGE);
        EXPECT_EQ(tazelw_len(t.w), 0u);
    } else {
        EXPECT_EQ(tazelw_string_u32(t.w, small, SIZE_MAX), TAZEL_OOM);
        EXPECT_EQ(t.bytes(), hex("FF FF FF FF"));
    }
}

// Every length of varint, with room left for all ten bytes of the longest
// form and with less: each comes out as its exact bytes, and nothing more.
TEST(Writes, VarintOfEveryLengthWhateverTheRoom) {
    // The 7-bit groups mostly differ from one another, so a swapped or dropped group shows up. For
    // 0x3FB7 the low seven bits are 0x37, written as B7, and the remaining 0x7F ends the number.
    const struct { uint64_t value; const char *bytes; } cases[] = {
        {0x7F, "7F"},
        {0x3FB7, "B7 7F"},
        {0x1FDB97, "97 B7 7F"},
        {0xFEDCBA9, "A9 97 B7 7F"},
        {0x7F6E5D4C3, "C3 A9 97 B7 7F"},
        {0x3FB72EA61D9, "D9 C3 A9 97 B7 7F"},
        {0x1FDB97530ECA8, "A8 D9 C3 A9 97 B7 7F"},
        {0xFEDCBA98765432, "B2 A8 D9 C3 A9 97 B7 7F"},
        {0x7F6E5D4C3B2A1908, "88 B2 A8 D9 C3 A9 97 B7 7F"},
        {0xFEDCBA9876543210, "90 E4 D0 B2 87 D3 AE EE FE 01"},
        {0x80, "80 01"},
        {uint64_t(1) << 56, "80 80 80 80 80 80 80 80 01"},
    };
    for (const auto &c : cases) {
        Bytes want = hex(c.bytes);
        // The rooms are an exact fit, one byte short of the longest form, just enough for it, and
        // plenty. A two-byte varint thus runs with 2, 9, 10 and 64.
        for (size_t room : {want.size(), size_t(9), size_t(10), size_t(64)}) {
            // Skips the ten-byte value with room 9, as that write would have to grow the buffer
            // instead of fitting.
            if (room < want.size()) continue;
            SCOPED_TRACE(testing::Message() << c.bytes << ", room " << room);
            // The extra byte of capacity is used up by the marker, leaving exactly room bytes for
            // the varint.
            TestWriter t(TAZEL_LITTLE_ENDIAN, 1 + room);
            ASSERT_EQ(tazelw_u8(t.w, 0xEE), TAZEL_OK);
            EXPECT_EQ(tazelw_leb128(t.w, c.value), TAZEL_OK);
            EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
            Bytes all = want;
            all.insert(all.begin(), 0xEE);
            EXPECT_EQ(t.bytes(), all);
        }
    }
}

// Every fixed-width write with one byte less room than it takes, exactly
// its room, and one byte more: the bytes come out the same whether the
// write grows the buffer or not.
TEST(Writes, FixedWidthAtTheEdgeOfTheRoom) {
    const uint64_t value = 0x0102030405060708;
    for (const FixedWrite &m : kFixedWrites) {
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            for (size_t room : {m.width - 1, m.width, m.width + 1}) {
                SCOPED_TRACE(testing::Message() << m.name << " " << order_name(e) << ", room " << room);
                TestWriter t(e, 1 + room);
                ASSERT_EQ(tazelw_u8(t.w, 0xEE), TAZEL_OK);
                EXPECT_EQ(m.call(t.w, value), TAZEL_OK);
                EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
                Bytes want{0xEE};
                for (size_t i = 0; i < m.width; ++i) {
                    const size_t shift = 8 * (e == TAZEL_BIG_ENDIAN ? m.width - 1 - i : i);
                    want.push_back(uint8_t(value >> shift));
                }
                EXPECT_EQ(t.bytes(), want);
            }
        }
    }
}

// Strings of every length a write copies inline and the first it does not,
// with room for the longest inline string (20 bytes) and with less: exactly
// enough, one byte short (the buffer grows), and 19 bytes.
TEST(Writes, StringOfEveryShortLengthWhateverTheRoom) {
    const char text[] = "abcdefghijklmnopq";  // no two alike, 17 bytes
    for (size_t n = 0; n <= 17; ++n) {
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            for (size_t room : {4 + n - 1, 4 + n, size_t(19), size_t(20), size_t(64)}) {
                SCOPED_TRACE(testing::Message() << n << " bytes " << order_name(e) << ", room " << room);
                TestWriter t(e, 1 + room);
                ASSERT_EQ(tazelw_u8(t.w, 0xEE), TAZEL_OK);
                EXPECT_EQ(tazelw_string_u32(t.w, text, n), TAZEL_OK);
                EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
                Bytes want{0xEE};
                for (size_t i = 0; i < 4; ++i) want.push_back(uint8_t(n >> (8 * (e == TAZEL_BIG_ENDIAN ? 3 - i : i))));
                want.insert(want.end(), text, text + n);
                EXPECT_EQ(t.bytes(), want);
                // The next write goes right behind the payload.
                EXPECT_EQ(tazelw_u8(t.w, 0x5A), TAZEL_OK);
                EXPECT_EQ(tazelw_len(t.w), 1 + 4 + n + 1);
                EXPECT_EQ(tazelw_data(t.w)[1 + 4 + n], 0x5A);
            }
        }
    }
}

// Runs of every length a run copies in a different way, with their room
// exactly, one byte short and plenty; and a run of zero bytes into a full buffer.
TEST(Writes, RunOfEveryLengthWhateverTheRoom) {
    uint8_t src[40];
    for (size_t i = 0; i < sizeof src; ++i) src[i] = uint8_t(0x11 + 7 * i);
    for (size_t n = 0; n <= 33; ++n) {
        for (size_t room : {n == 0 ? 0 : n - 1, n, size_t(64)}) {
            SCOPED_TRACE(testing::Message() << n << " bytes, room " << room);
            TestWriter t(TAZEL_BIG_ENDIAN, 1 + room);
            ASSERT_EQ(tazelw_u8(t.w, 0xEE), TAZEL_OK);
            EXPECT_EQ(tazelw_bytes(t.w, src, n), TAZEL_OK);
            EXPECT_EQ(tazelw_last_error(t.w), TAZEL_OK);
            Bytes want{0xEE};
            want.insert(want.end(), src, src + n);
            EXPECT_EQ(t.bytes(), want);
        }
    }
}

// Copying part of the writer's own output, also when that write has to
// grow (and under the sanitizers, move) the buffer.
TEST(Writes, SourceInsideTheOwnBuffer) {
    TestWriter t(TAZEL_BIG_ENDIAN, 4);
    ASSERT_EQ(tazelw_u32(t.w, 0x01020304), TAZEL_OK);  // the buffer is full
    ASSERT_EQ(tazelw_bytes(t.w, tazelw_data(t.w), 4), TAZEL_OK);
    ASSERT_EQ(tazelw_bytes(t.w, tazelw_data(t.w) + 2, 6), TAZEL_OK);
    ASSERT_EQ(tazelw_string_u32(t.w, reinterpret_cast<const char *>(tazelw_data(t.w)) + 1, 3), TAZEL_OK);
    EXPECT_EQ(t.bytes(), hex("01 02 03 04  01 02 03 04  03 04 01 02 03 04  00 00 00 03 02 03 04"));
    // A growth from the very end of the written bytes, and a count of zero from there.
    const size_t len = tazelw_len(t.w);
    ASSERT_EQ(tazelw_bytes(t.w, tazelw_data(t.w) + len, 0), TAZEL_OK);
    ASSERT_EQ(tazelw_bytes(t.w, tazelw_data(t.w), len), TAZEL_OK);
    const Bytes all = t.bytes();
    ASSERT_EQ(all.size(), 2 * len);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + long(len)), Bytes(all.begin() + long(len), all.end()));

    // A source that starts inside the written bytes and runs past them is
    // taken byte by byte, first to last: past the old end it reads what the
    // call has just appended, so it repeats the bytes from its start to that
    // end (an LZ77-style back-reference).  Also when the write fills the
    // buffer exactly, where one byte too many would land outside it.  A
    // string's payload reads its own prefix first.
    for (size_t cap : {64, 8}) {
        SCOPED_TRACE(cap);
        TestWriter u(TAZEL_BIG_ENDIAN, cap);
        ASSERT_EQ(tazelw_u32(u.w, 0x01020304), TAZEL_OK);
        ASSERT_EQ(tazelw_bytes(u.w, tazelw_data(u.w) + 2, 4), TAZEL_OK);
        EXPECT_EQ(u.bytes(), hex("01 02 03 04  03 04 03 04"));
        ASSERT_EQ(tazelw_bytes(u.w, tazelw_data(u.w) + 7, 3), TAZEL_OK);  // a run of one byte
        EXPECT_EQ(u.bytes(), hex("01 02 03 04  03 04 03 04  04 04 04"));
        // A short string, with room for it or not: its last two bytes are its own prefix's first.
        ASSERT_EQ(tazelw_string_u32(u.w, reinterpret_cast<const char *>(tazelw_data(u.w)) + 9, 4), TAZEL_OK);
        EXPECT_EQ(u.bytes(), hex("01 02 03 04  03 04 03 04  04 04 04  00 00 00 04  04 04 00 00"));
    }
    TestWriter u(TAZEL_BIG_ENDIAN, 4);
    ASSERT_EQ(tazelw_u32(u.w, 0x01020304), TAZEL_OK);
    ASSERT_EQ(tazelw_string_u32(u.w, reinterpret_cast<const char *>(tazelw_data(u.w)) + 2, 8), TAZEL_OK);
    EXPECT_EQ(u.bytes(), hex("01 02 03 04  00 00 00 08  03 04 00 00 00 08 03 04"));
}

// Everything written reads back through the reader in the same byte order.
TEST(RoundTrip, EveryWriteThroughTheMatchingRead) {
    // Signed zero, infinities, quiet and signalling NaNs and the smallest denormal are the values
    // that a detour through arithmetic or a conversion could alter.
    const float floats[] = {1.0f, -0.0f, INFINITY, -INFINITY, f32_from_bits(0x7FC00001), f32_from_bits(0xFF800001),
                            f32_from_bits(1)};
    const double doubles[] = {1.0, -0.0, HUGE_VAL, -HUGE_VAL, f64_from_bits(0x7FF8000000000123),
                              f64_from_bits(0xFFF0000000000001), f64_from_bits(1)};
    // Pairs such as 127 and 128, or 16383 and 16384, sit on either side of a step in encoded
    // length.
    const uint64_t varints[] = {0, 1, 127, 128, 300, 16383, 16384, uint64_t(1) << 35, INT64_MAX,
                                uint64_t(1) << 63, UINT64_MAX};
    for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
        SCOPED_TRACE(order_name(e));
        // The first byte fills a capacity of 1, so the stream is built across repeated growth.
        TestWriter t(e, 1);
        ASSERT_EQ(tazelw_u8(t.w, 0xFE), TAZEL_OK);
        ASSERT_EQ(tazelw_u16(t.w, 0xBEEF), TAZEL_OK);
        ASSERT_EQ(tazelw_i16(t.w, INT16_MIN), TAZEL_OK);
        ASSERT_EQ(tazelw_u32(t.w, 0xDEADBEEF), TAZEL_OK);
        ASSERT_EQ(tazelw_i32(t.w, -123456789), TAZEL_OK);
        ASSERT_EQ(tazelw_u64(t.w, 0x0123456789ABCDEF), TAZEL_OK);
        ASSERT_EQ(tazelw_i64(t.w, INT64_MIN + 1), TAZEL_OK);
        for (float f : floats) ASSERT_EQ(tazelw_f32(t.w, f), TAZEL_OK);
        for (double d : doubles) ASSERT_EQ(tazelw_f64(t.w, d), TAZEL_OK);
        for (uint64_t v : varints) ASSERT_EQ(tazelw_leb128(t.w, v), TAZEL_OK);
        ASSERT_EQ(tazelw_string_u32(t.w, "he\0llo", 6), TAZEL_OK);
        ASSERT_EQ(tazelw_bytes(t.w, "TAG!", 4), TAZEL_OK);

        // The stream carries no type marks, so the reads below must follow the order of the writes
        // exactly.
        TestReader r(Bytes(tazelw_data(t.w), tazelw_data(t.w) + tazelw_len(t.w)), e);
        uint8_t u8;
        int8_t i8;
        uint16_t u16;
        int16_t i16;
        uint32_t u32;
        int32_t i32;
        uint64_t u64;
        int64_t i64;
        // The byte 0xFE was written unsigned; read as a signed byte it is 254 - 256 = -2.
        ASSERT_EQ(tazel_i8(r.r, &i8), TAZEL_OK);
        EXPECT_EQ(i8, -2);
        ASSERT_EQ(tazel_u16(r.r, &u16), TAZEL_OK);
        EXPECT_EQ(u16, 0xBEEF);
        ASSERT_EQ(tazel_i16(r.r, &i16), TAZEL_OK);
        EXPECT_EQ(i16, INT16_MIN);
        ASSERT_EQ(tazel_u32(r.r, &u32), TAZEL_OK);
        EXPECT_EQ(u32, 0xDEADBEEF);
        ASSERT_EQ(tazel_i32(r.r, &i32), TAZEL_OK);
        EXPECT_EQ(i32, -123456789);
        ASSERT_EQ(tazel_u64(r.r, &u64), TAZEL_OK);
        EXPECT_EQ(u64, 0x0123456789ABCDEFu);
        ASSERT_EQ(tazel_i64(r.r, &i64), TAZEL_OK);
        EXPECT_EQ(i64, INT64_MIN + 1);
        for (float f : floats) {
            float got;
            ASSERT_EQ(tazel_f32(r.r, &got), TAZEL_OK);
            EXPECT_EQ(f32_bits(got), f32_bits(f));
        }
        for (double d : doubles) {
            double got;
            ASSERT_EQ(tazel_f64(r.r, &got), TAZEL_OK);
            EXPECT_EQ(f64_bits(got), f64_bits(d));
        }
        for (uint64_t v : varints) {
            ASSERT_EQ(tazel_leb128(r.r, &u64, 10), TAZEL_OK);
            EXPECT_EQ(u64, v);
        }
        char s[8];
        size_t len = 0;
        ASSERT_EQ(tazel_string_u32(r.r, s, sizeof s, 6, &len), TAZEL_OK);
        EXPECT_EQ(len, 6u);
        // Compares seven bytes for a length of six, so the terminating zero behind the text is
        // checked as well as the embedded one.
        EXPECT_EQ(memcmp(s, "he\0llo", 7), 0);
        char tag[4];
        ASSERT_EQ(tazel_ascii(r.r, tag, 4), TAZEL_OK);
        // The tag array has no room for a terminator, so just its four characters are compared.
        EXPECT_EQ(memcmp(tag, "TAG!", 4), 0);
        // Reaching the end here shows that the reads consumed precisely as many bytes as the
        // writes produced.
        EXPECT_EQ(tazel_u8(r.r, &u8), TAZEL_EOF);
    }
}

}  // namespace
