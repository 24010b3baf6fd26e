// SPDX-License-Identifier: MIT
// Varint, length-prefixed string and bit-field reads.
#include <stdint.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "model/reference.h"
#include "test_support.h"

namespace {

// ---------------------------------------------------------------- varints

struct VarintCase {
    const char *bytes;
    size_t max_bytes;
    tazel_status want;
    uint64_t value;  // on success
    size_t taken;    // bytes consumed on success
};

const VarintCase kVarints[] = {
    {"00", 10, TAZEL_OK, 0, 1},
    {"7F", 10, TAZEL_OK, 127, 1},
    {"80 01", 10, TAZEL_OK, 128, 2},
    {"AC 02", 10, TAZEL_OK, 300, 2},
    {"80 00", 10, TAZEL_OK, 0, 2},                // longer than needed: accepted, all bytes taken
    {"FF 00", 10, TAZEL_OK, 127, 2},
    {"97 B7 7F", 10, TAZEL_OK, 0x1FDB97, 3},      // every length, each group distinct
    {"A9 97 B7 7F", 10, TAZEL_OK, 0xFEDCBA9, 4},
    {"C3 A9 97 B7 7F", 10, TAZEL_OK, 0x7F6E5D4C3, 5},
    {"D9 C3 A9 97 B7 7F", 10, TAZEL_OK, 0x3FB72EA61D9, 6},
    {"A8 D9 C3 A9 97 B7 7F", 10, TAZEL_OK, 0x1FDB97530ECA8, 7},
    {"B2 A8 D9 C3 A9 97 B7 7F", 10, TAZEL_OK, 0xFEDCBA98765432, 8},
    {"88 B2 A8 D9 C3 A9 97 B7 7F", 10, TAZEL_OK, 0x7F6E5D4C3B2A1908, 9},
    {"90 E4 D0 B2 87 D3 AE EE FE 01", 10, TAZEL_OK, 0xFEDCBA9876543210, 10},
    {"80 80 80 80 80 80 80 00", 10, TAZEL_OK, 0, 8},
    {"B2 A8 D9 C3 A9 97 B7 7F", 8, TAZEL_OK, 0xFEDCBA98765432, 8},
    {"B2 A8 D9 C3 A9 97 B7 FF 01", 8, TAZEL_EOF, 0, 0},
    {"FF FF FF FF FF FF FF FF 7F", 10, TAZEL_OK, 0x7FFFFFFFFFFFFFFF, 9},
    {"80 80 80 80 80 80 80 80 80 01", 10, TAZEL_OK, 0x8000000000000000, 10},
    {"FF FF FF FF FF FF FF FF FF 01", 10, TAZEL_OK, UINT64_MAX, 10},
    {"FF FF FF FF FF FF FF FF FF 7F", 10, TAZEL_OK, UINT64_MAX, 10},   // bits 1-6 of the tenth ignored
    {"FF FF FF FF FF FF FF FF FF 7E", 10, TAZEL_OK, 0x7FFFFFFFFFFFFFFF, 10},
    {"FF FF FF FF FF FF FF FF FF 80", 10, TAZEL_INVALID_ARG, 0, 0},
    {"80 80 80 80 80 80 80 80 80 80 00", 10, TAZEL_INVALID_ARG, 0, 0},  // the tenth byte ends it
    {"FF FF FF FF FF FF FF FF FF 01", SIZE_MAX, TAZEL_OK, UINT64_MAX, 10},
    {"FF FF FF FF FF FF FF FF FF 01", 11, TAZEL_OK, UINT64_MAX, 10},
    // A limit above ten stops at the tenth byte all the same, an eleventh there or not.
    {"80 80 80 80 80 80 80 80 80 80 00", SIZE_MAX, TAZEL_INVALID_ARG, 0, 0},
    {"80 80 80 80 80 80 80 80 80 80 00", 11, TAZEL_INVALID_ARG, 0, 0},
    {"FF FF FF FF FF FF FF FF FF 01", 9, TAZEL_EOF, 0, 0},
    {"FF FF FF FF FF FF FF FF 7F", 9, TAZEL_OK, 0x7FFFFFFFFFFFFFFF, 9},
    {"80 80 00", 2, TAZEL_EOF, 0, 0},
    {"80 80 00", 3, TAZEL_OK, 0, 3},
    {"7F", 1, TAZEL_OK, 127, 1},
    {"80 01", 1, TAZEL_EOF, 0, 0},
    {"80", 10, TAZEL_EOF, 0, 0},                  // the data ends inside the varint
    {"FF FF FF FF FF FF FF FF FF", 10, TAZEL_EOF, 0, 0},
    {"", 10, TAZEL_EOF, 0, 0},
    {"05", 0, TAZEL_INVALID_ARG, 0, 0},
};

TEST(Varint, AcceptedAndRefusedForms) {
    for (const VarintCase &c : kVarints) {
        const Bytes form = hex(c.bytes);
        // A failure that comes from the end of the data cannot be padded.
        const bool cut = c.want == TAZEL_EOF && form.size() < (c.max_bytes < 10 ? c.max_bytes : 10);
        // Each form is read from a byte boundary and again behind a partly
        // consumed byte; at the very end of the data and again with ten bytes
        // behind it, which stop a varint or continue it.  A failure leaves
        // the cursor at the aligned start, except that a zero limit is
        // refused before aligning.
        for (unsigned bit : {0u, 3u}) {
            for (const char *padding : {"", "00 00 00 00 00 00 00 00 00 00", "FF FF FF FF FF FF FF FF FF FF"}) {
                if (cut && *padding) continue;
                SCOPED_TRACE(testing::Message() << "[" << c.bytes << "] max " << c.max_bytes << " bit " << bit
                                                << " padding [" << padding << "]");
                Bytes data = form;
                if (bit) data.insert(data.begin(), 0xB5);
                const Bytes behind = hex(padding);
                data.insert(data.end(), behind.begin(), behind.end());
                TestReader t(data);
                ASSERT_TRUE(t.place(0, bit));
                uint64_t v = 0x5A5A;
                EXPECT_EQ(tazel_leb128(t.r, &v, c.max_bytes), c.want);
                EXPECT_EQ(tazel_last_error(t.r), c.want);
                const size_t start = bit ? 1 : 0;
                if (c.want == TAZEL_OK) {
                    EXPECT_EQ(v, c.value);
                    EXPECT_EQ(probe_cursor(t), (Cursor{start + c.taken, 0}));
                } else {
                    EXPECT_EQ(v, 0x5A5Au);
                    EXPECT_EQ(probe_cursor(t), (c.max_bytes == 0 ? Cursor{0, bit} : Cursor{start, 0}));
                }
            }
        }
    }
}

// Cut short at every length, a varint never reads past the end of the data.
TEST(Varint, TruncatedAtEveryLength) {
    const Bytes full = hex("FF FF FF FF FF FF FF FF FF 01");
    for (size_t len = 0; len < full.size(); ++len) {
        // The data ends at an inaccessible page: any overread faults.
        TestReader t(Bytes(full.begin(), full.begin() + long(len)));
        uint64_t v = 1;
        EXPECT_EQ(tazel_leb128(t.r, &v, SIZE_MAX), TAZEL_EOF) << len;
        EXPECT_EQ(tazel_tell(t.r), 0u);
        EXPECT_EQ(v, 1u);
    }
}

// ---------------------------------------------------------------- strings

// Where the read is told to store the length.
enum class LengthAt {
    own,      // a variable of its own
    none,     // nowhere: out_len is NULL
    in_data,  // in the reader's own data, over the payload
    in_dst,   // over the start of dst, where the payload goes
};

struct StringCase {
    const char *what;
    const char *bytes;
    tazel_endian order;
    size_t dst_size;
    size_t max_len;
    tazel_status want;
    const char *payload;  // hex, on success
    LengthAt length_at = LengthAt::own;
    // Readable bytes after `bytes`: with 16 behind a payload of up to 16
    // bytes, the read may copy past the payload, and takes its short copy.
    size_t behind = 0;
};

// Payloads longer than the 16 bytes a read copies inline, so that they take
// the out-of-line copy; no two bytes alike.
#define PAYLOAD_16 "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70"
#define PAYLOAD_17 "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70 71"
#define PAYLOAD_40                                                                                            \
    "20 27 2E 35 3C 43 4A 51 58 5F 66 6D 74 7B 82 89 90 97 9E A5 AC B3 BA C1 C8 CF D6 DD E4 EB F2 F9 00 07 0E " \
    "15 1C 23 2A 31"

const StringCase kStrings[] = {
    {"abc", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 4, 3, TAZEL_OK, "61 62 63"},
    {"abc little", "03 00 00 00 61 62 63", TAZEL_LITTLE_ENDIAN, 4, 3, TAZEL_OK, "61 62 63"},
    {"abc, null out_len", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 4, 3, TAZEL_OK, "61 62 63", LengthAt::none},
    {"no room for the terminator", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 3, 3, TAZEL_TOO_LARGE, ""},
    {"over max_len", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 4, 2, TAZEL_TOO_LARGE, ""},
    {"empty", "00 00 00 00", TAZEL_BIG_ENDIAN, 1, 0, TAZEL_OK, ""},
    {"empty, null out_len", "00 00 00 00", TAZEL_BIG_ENDIAN, 1, 0, TAZEL_OK, "", LengthAt::none},
    {"empty, no room at all", "00 00 00 00", TAZEL_BIG_ENDIAN, 0, 0, TAZEL_TOO_LARGE, ""},
    {"payload cut short", "00 00 00 05 61 62 63", TAZEL_BIG_ENDIAN, 16, 16, TAZEL_EOF, ""},
    {"prefix cut short", "00 00 00", TAZEL_BIG_ENDIAN, 16, 16, TAZEL_EOF, ""},
    {"no data", "", TAZEL_BIG_ENDIAN, 16, 16, TAZEL_EOF, ""},
    {"too large beats cut short", "00 00 00 09 61", TAZEL_BIG_ENDIAN, 16, 4, TAZEL_TOO_LARGE, ""},
    {"zero byte inside", "00 00 00 03 61 00 62", TAZEL_BIG_ENDIAN, 4, 3, TAZEL_OK, "61 00 62"},
    // With 32 bits, dst_size SIZE_MAX (0xFFFFFFFF) has no room for the terminator.
    {"largest prefix", "FF FF FF FF 61", TAZEL_BIG_ENDIAN, SIZE_MAX, SIZE_MAX, kSize64 ? TAZEL_EOF : TAZEL_TOO_LARGE, ""},
    {"largest prefix, limits", "FF FF FF FF 61", TAZEL_BIG_ENDIAN, 0xFFFFFFFF, SIZE_MAX, TAZEL_TOO_LARGE, ""},
    // The length is stored last: an out_len over the payload still sees the
    // payload copied whole, and one over dst reads back the length.  Both
    // once answered OK with the length's bytes in the copy (or the payload
    // in the length).
    {"out_len over the payload", "0C 00 00 00 61 62 63 64 65 66 67 68 69 6A 6B 6C", TAZEL_LITTLE_ENDIAN, 16, 64,
     TAZEL_OK, "61 62 63 64 65 66 67 68 69 6A 6B 6C", LengthAt::in_data},
    {"out_len over dst", "03 00 00 00 78 79 7A", TAZEL_LITTLE_ENDIAN, 16, 64, TAZEL_OK, "78 79 7A", LengthAt::in_dst},
    // Past 16 bytes the payload is copied out of line, and that copy makes
    // the same three stores in the same order.
    {"17 bytes, exactly the room", "00 00 00 11 " PAYLOAD_17, TAZEL_BIG_ENDIAN, 18, 17, TAZEL_OK, PAYLOAD_17},
    {"40 bytes little", "28 00 00 00 " PAYLOAD_40, TAZEL_LITTLE_ENDIAN, 64, 40, TAZEL_OK, PAYLOAD_40},
    {"40 bytes, null out_len", "00 00 00 28 " PAYLOAD_40, TAZEL_BIG_ENDIAN, 41, 64, TAZEL_OK, PAYLOAD_40, LengthAt::none},
    {"40 bytes, out_len over the payload", "28 00 00 00 " PAYLOAD_40, TAZEL_LITTLE_ENDIAN, 64, 64, TAZEL_OK,
     PAYLOAD_40, LengthAt::in_data},
    {"40 bytes, out_len over dst", "00 00 00 28 " PAYLOAD_40, TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, PAYLOAD_40,
     LengthAt::in_dst},
    {"17 bytes, no room for the terminator", "00 00 00 11 " PAYLOAD_17, TAZEL_BIG_ENDIAN, 17, 64, TAZEL_TOO_LARGE, ""},
    {"40 bytes over max_len", "00 00 00 28 " PAYLOAD_40, TAZEL_BIG_ENDIAN, 64, 39, TAZEL_TOO_LARGE, ""},
    {"41 said, 40 there", "00 00 00 29 " PAYLOAD_40, TAZEL_BIG_ENDIAN, 64, 64, TAZEL_EOF, ""},
    // Up to 16 bytes with 16 more readable behind them: the short copy, at
    // each length where its pieces change (2-byte, 4-byte, 8-byte halves).
    {"0 bytes, 16 behind", "00 00 00 00", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "", LengthAt::own, 16},
    {"1 byte, 16 behind", "00 00 00 01 61", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "61", LengthAt::own, 16},
    {"2 bytes, 16 behind", "00 00 00 02 61 62", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "61 62", LengthAt::own, 16},
    {"3 bytes, 16 behind", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "61 62 63", LengthAt::own, 16},
    {"4 bytes, 16 behind", "00 00 00 04 61 62 63 64", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "61 62 63 64",
     LengthAt::own, 16},
    {"7 bytes, 16 behind", "00 00 00 07 61 62 63 64 65 66 67", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK,
     "61 62 63 64 65 66 67", LengthAt::own, 16},
    {"8 bytes, 16 behind", "00 00 00 08 61 62 63 64 65 66 67 68", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK,
     "61 62 63 64 65 66 67 68", LengthAt::own, 16},
    {"9 bytes little, 16 behind", "09 00 00 00 61 62 63 64 65 66 67 68 69", TAZEL_LITTLE_ENDIAN, 64, 64, TAZEL_OK,
     "61 62 63 64 65 66 67 68 69", LengthAt::own, 16},
    {"15 bytes, 16 behind", "00 00 00 0F 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F", TAZEL_BIG_ENDIAN, 64, 64,
     TAZEL_OK, "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F", LengthAt::own, 16},
    {"16 bytes, 16 behind", "00 00 00 10 " PAYLOAD_16, TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, PAYLOAD_16,
     LengthAt::own, 16},
    {"16 bytes, null out_len, 16 behind", "00 00 00 10 " PAYLOAD_16, TAZEL_BIG_ENDIAN, 17, 16, TAZEL_OK, PAYLOAD_16,
     LengthAt::none, 16},
    {"12 bytes, out_len over the payload, 16 behind", "0C 00 00 00 61 62 63 64 65 66 67 68 69 6A 6B 6C",
     TAZEL_LITTLE_ENDIAN, 16, 64, TAZEL_OK, "61 62 63 64 65 66 67 68 69 6A 6B 6C", LengthAt::in_data, 16},
    {"3 bytes, out_len over dst, 16 behind", "03 00 00 00 78 79 7A", TAZEL_LITTLE_ENDIAN, 16, 64, TAZEL_OK,
     "78 79 7A", LengthAt::in_dst, 16},
    // The limits where the short copy would still have the bytes: a length
    // equal to the room is refused whether dst_size or max_len sets it.
    {"16 bytes, dst_size 16, 16 behind", "00 00 00 10 " PAYLOAD_16, TAZEL_BIG_ENDIAN, 16, 64, TAZEL_TOO_LARGE, "",
     LengthAt::own, 16},
    {"16 bytes, max_len 15, 16 behind", "00 00 00 10 " PAYLOAD_16, TAZEL_BIG_ENDIAN, 64, 15, TAZEL_TOO_LARGE, "",
     LengthAt::own, 16},
    {"3 bytes, dst_size 3, 16 behind", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 3, 64, TAZEL_TOO_LARGE, "",
     LengthAt::own, 16},
    {"3 bytes, max_len 2, 16 behind", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 64, 2, TAZEL_TOO_LARGE, "",
     LengthAt::own, 16},
    {"empty, no room at all, 16 behind", "00 00 00 00", TAZEL_BIG_ENDIAN, 0, 0, TAZEL_TOO_LARGE, "",
     LengthAt::own, 16},
    {"17 bytes, 16 behind", "00 00 00 11 " PAYLOAD_17, TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, PAYLOAD_17,
     LengthAt::own, 16},
    {"largest prefix, 16 behind", "FF FF FF FF", TAZEL_BIG_ENDIAN, SIZE_MAX, SIZE_MAX,
     kSize64 ? TAZEL_EOF : TAZEL_TOO_LARGE, "", LengthAt::own, 16},
    // Twenty bytes from the cursor are the fewest that take the short copy;
    // the data ends at an inaccessible page, so a copy past it faults.
    {"3 bytes, 20 in all", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "61 62 63", LengthAt::own,
     13},
    {"3 bytes, 19 in all", "00 00 00 03 61 62 63", TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, "61 62 63", LengthAt::own,
     12},
    {"16 bytes, 20 in all", "00 00 00 10 " PAYLOAD_16, TAZEL_BIG_ENDIAN, 64, 64, TAZEL_OK, PAYLOAD_16},
    {"15 bytes, 19 in all", "00 00 00 0F 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F", TAZEL_BIG_ENDIAN, 64, 64,
     TAZEL_OK, "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F"},
    {"16 said, 15 there, 19 in all", "00 00 00 10 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F", TAZEL_BIG_ENDIAN,
     64, 64, TAZEL_EOF, ""},
    {"17 said, 16 there, 20 in all", "00 00 00 11 " PAYLOAD_16, TAZEL_BIG_ENDIAN, 64, 64, TAZEL_EOF, ""},
};

TEST(String, EveryOutcomeFromEitherCursor) {
    constexpr size_t kDst = 64;
    // Bytes in front of dst that no read may touch: a copy placed one byte
    // early stores the prefix's last byte there.
    constexpr size_t kGuard = 8;
    for (const StringCase &c : kStrings) {
        for (unsigned bit : {0u, 5u}) {
            SCOPED_TRACE(testing::Message() << c.what << ", bit " << bit);
            Bytes data = hex(c.bytes);
            if (bit) data.insert(data.begin(), 0xB5);
            // Neither zero (a terminator) nor the fill of dst, and no two alike.
            for (size_t i = 0; i < c.behind; ++i) data.push_back(uint8_t(0xC0 + i));
            TestReader t(data, c.order);
            ASSERT_TRUE(t.place(0, bit));
            alignas(size_t) char space[kGuard + kDst];
            memset(space, 0x7E, sizeof space);
            char *const dst = space + kGuard;
            size_t own_len = 99;
            size_t *out_len = c.length_at == LengthAt::none ? nullptr : &own_len;
            if (c.length_at == LengthAt::in_data) {
                // The first place for a size_t from payload byte 4 on; the
                // payloads of those rows are long enough to hold it there.
                uint8_t *at = const_cast<uint8_t *>(t.guarded.data()) + (bit ? 1 : 0) + 4 + 4;
                at += (alignof(size_t) - reinterpret_cast<uintptr_t>(at) % alignof(size_t)) % alignof(size_t);
                ASSERT_LE(at + sizeof(size_t), t.guarded.data() + data.size());
                out_len = reinterpret_cast<size_t *>(at);
            }
            if (c.length_at == LengthAt::in_dst) out_len = reinterpret_cast<size_t *>(dst);
            EXPECT_EQ(tazel_string_u32(t.r, dst, c.dst_size, c.max_len, out_len), c.want);
            EXPECT_EQ(tazel_last_error(t.r), c.want);
            EXPECT_EQ(Bytes(space, dst), Bytes(kGuard, 0x7E)) << "stored before dst";
            if (c.want == TAZEL_OK) {
                const Bytes payload = hex(c.payload);
                const size_t len = payload.size();
                if (out_len != nullptr) {
                    EXPECT_EQ(*out_len, len);
                } else {
                    EXPECT_EQ(own_len, 99u);
                }
                // Over dst the length overwrites the first bytes, as asked:
                // what lies behind it is checked.
                const size_t covered = c.length_at == LengthAt::in_dst ? sizeof(size_t) : 0;
                const size_t from = len < covered ? len : covered;
                EXPECT_EQ(Bytes(dst + from, dst + len), Bytes(payload.begin() + long(from), payload.end()));
                if (len >= covered) {
                    EXPECT_EQ(dst[len], '\0') << "the terminator";
                }
                if (len + 1 >= covered && len + 1 < kDst) {
                    EXPECT_EQ(dst[len + 1], 0x7E) << "nothing after the terminator";
                }
                EXPECT_EQ(probe_cursor(t), (Cursor{(bit ? 1u : 0u) + 4 + len, 0}));
            } else {
                EXPECT_EQ(own_len, 99u);
                EXPECT_EQ(Bytes(dst, dst + kDst), Bytes(kDst, 0x7E)) << "dst written on failure";
                EXPECT_EQ(probe_cursor(t), (Cursor{0, bit})) << "a failed string read puts the cursor back";
            }
        }
    }
}

// -------------------------------------------------------------- bit fields

TEST(Bits, WorkedExamples) {
    {
        TestReader t(hex("B5 C0"));
        uint64_t v;
        ASSERT_EQ(tazel_bits(t.r, 3, &v), TAZEL_OK);
        EXPECT_EQ(v, 5u);
        ASSERT_EQ(tazel_bits(t.r, 4, &v), TAZEL_OK);
        EXPECT_EQ(v, 10u);
        ASSERT_EQ(tazel_bits(t.r, 3, &v), TAZEL_OK);
        EXPECT_EQ(v, 7u);
        EXPECT_EQ(probe_cursor(t), (Cursor{1, 2}));
    }
    {
        // B5 alone: 3 bits, then 8 more than the 5 left.
        TestReader t(hex("B5"));
        uint64_t v = 0;
        ASSERT_EQ(tazel_bits(t.r, 3, &v), TAZEL_OK);
        EXPECT_EQ(tazel_bits(t.r, 8, &v), TAZEL_EOF);
        EXPECT_EQ(v, 5u);
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_EOF);
        EXPECT_EQ(probe_cursor(t), (Cursor{1, 0}));
        EXPECT_EQ(tazel_bits(t.r, 1, &v), TAZEL_EOF);
        EXPECT_EQ(probe_cursor(t), (Cursor{1, 0}));
    }
}

// What each operation does after bits have left byte 1 of B5 3C 7E partly consumed.
TEST(Bits, InterleavingWithByteReads) {
    const Bytes data = hex("B5 3C 7E");
    const struct {
        const char *op;
        uint64_t (*run)(tazel_reader *);
        uint64_t value;
        Cursor after;
    } cases[] = {
        {"bits 6", [](tazel_reader *r) { uint64_t v = 0; EXPECT_EQ(tazel_bits(r, 6, &v), TAZEL_OK); return v; }, 60, {2, 0}},
        {"u8", [](tazel_reader *r) { uint8_t v = 0; EXPECT_EQ(tazel_u8(r, &v), TAZEL_OK); return uint64_t(v); }, 0x7E, {3, 0}},
        {"peek_u8", [](tazel_reader *r) { uint8_t v = 0; EXPECT_EQ(tazel_peek_u8(r, &v), TAZEL_OK); return uint64_t(v); }, 0x7E, {1, 2}},
        {"u8_at 1", [](tazel_reader *r) { uint8_t v = 0; EXPECT_EQ(tazel_u8_at(r, 1, &v), TAZEL_OK); return uint64_t(v); }, 0x3C, {1, 2}},
        {"bit_align, bits 4", [](tazel_reader *r) { tazel_bit_align(r); uint64_t v = 0; EXPECT_EQ(tazel_bits(r, 4, &v), TAZEL_OK); return v; }, 7, {2, 4}},
        {"seek 1, bits 8", [](tazel_reader *r) { EXPECT_EQ(tazel_seek(r, 1), TAZEL_OK); uint64_t v = 0; EXPECT_EQ(tazel_bits(r, 8, &v), TAZEL_OK); return v; }, 0x3C, {2, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        TestReader t(data);
        uint64_t v;
        ASSERT_EQ(tazel_bits(t.r, 3, &v), TAZEL_OK);
        EXPECT_EQ(v, 5u);
        ASSERT_EQ(tazel_bits(t.r, 7, &v), TAZEL_OK);
        EXPECT_EQ(v, 84u);
        EXPECT_EQ(probe_cursor(t), (Cursor{1, 2}));
        ASSERT_TRUE(t.place(1, 2));
        EXPECT_EQ(c.run(t.r), c.value);
        EXPECT_EQ(probe_cursor(t), c.after);
    }
}

TEST(Bits, WidthsAndEnds) {
    const struct {
        const char *what;
        const char *bytes;
        size_t pos;
        unsigned bit;
        int nbits;
        tazel_status want;
        uint64_t value;
        Cursor after;
    } cases[] = {
        {"16 bits, byte order plays no part", "B5 3C", 0, 0, 16, TAZEL_OK, 0xB53C, {2, 0}},
        {"64 from a byte boundary", "01 02 03 04 05 06 07 08 09", 0, 0, 64, TAZEL_OK, 0x0102030405060708, {8, 0}},
        {"64 from bit 4", "01 02 03 04 05 06 07 08 09", 0, 4, 64, TAZEL_OK, 0x1020304050607080, {8, 4}},
        {"64 from bit 7", "FF 00 00 00 00 00 00 00 80", 0, 7, 64, TAZEL_OK, 0x8000000000000040, {8, 7}},
        // Nine bytes from the cursor take one load whatever bit_pos is;
        // eight or fewer of longer data, the word that ends with them.
        {"57 from bit 7, 9 left", "FF 00 00 00 00 00 00 00 80", 0, 7, 57, TAZEL_OK, 0x100000000000000, {8, 0}},
        {"57 from bit 7, 8 left", "AA FF 00 00 00 00 00 00 81", 1, 7, 57, TAZEL_OK, 0x100000000000081, {9, 0}},
        {"58 from bit 7, 8 left", "AA FF 00 00 00 00 00 00 81", 1, 7, 58, TAZEL_EOF, 0, {9, 0}},
        {"60 from bit 4, 8 left", "AA 01 02 03 04 05 06 07 08", 1, 4, 60, TAZEL_OK, 0x102030405060708, {9, 0}},
        {"12 from bit 2, 3 left", "AA AA AA AA AA AA AA B5 3C 7E", 7, 2, 12, TAZEL_OK, 0xD4F, {8, 6}},
        {"exactly the bits left", "B5 3C", 0, 3, 13, TAZEL_OK, 0x153C, {2, 0}},
        {"one bit more", "B5 3C", 0, 3, 14, TAZEL_EOF, 0, {2, 0}},
        {"at the end", "B5", 1, 0, 1, TAZEL_EOF, 0, {1, 0}},
        {"empty", "", 0, 0, 64, TAZEL_EOF, 0, {0, 0}},
        {"nbits 0", "B5 3C", 0, 3, 0, TAZEL_INVALID_ARG, 0, {0, 3}},
        {"nbits -1", "B5 3C", 0, 3, -1, TAZEL_INVALID_ARG, 0, {0, 3}},
        {"nbits 65", "B5 3C", 0, 3, 65, TAZEL_INVALID_ARG, 0, {0, 3}},
        {"nbits INT_MIN", "B5 3C", 0, 3, INT32_MIN, TAZEL_INVALID_ARG, 0, {0, 3}},
    };
    for (const auto &c : cases) {
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            SCOPED_TRACE(testing::Message() << c.what << " " << order_name(e));
            TestReader t(hex(c.bytes), e);
            ASSERT_TRUE(t.place(c.pos, c.bit));
            uint64_t v = 0xABAB;
            EXPECT_EQ(tazel_bits(t.r, c.nbits, &v), c.want);
            EXPECT_EQ(tazel_last_error(t.r), c.want);
            EXPECT_EQ(v, c.want == TAZEL_OK ? c.value : 0xABABu);
            EXPECT_EQ(probe_cursor(t), c.after);
        }
    }
}

// Over data shorter than a word the window is built from the bytes alone:
// here the data begins right after an inaccessible page, so a load that
// starts before the data faults even without a sanitizer.  Every start and
// every width, against the model's bit-by-bit reader.
TEST(Bits, ShortDataIsNotReadBeforeItsStart) {
    const Bytes all = hex("B5 3C 7E 01 FF 80 5A");
    for (size_t size = 1; size <= all.size(); ++size) {
        const Bytes data(all.begin(), all.begin() + long(size));
        TestReader t(data, TAZEL_BIG_ENDIAN, Guard::before);
        for (size_t pos = 0; pos < size; ++pos) {
            for (unsigned bit = 0; bit < 8; ++bit) {
                for (int nbits = 1; nbits <= 64; ++nbits) {
                    SCOPED_TRACE(testing::Message() << size << " bytes, at (" << pos << ", " << bit << "), " << nbits);
                    model::Reader m;
                    m.data = t.bytes.data();
                    m.size = size;
                    m.pos = pos;
                    m.bit_pos = bit;
                    ASSERT_TRUE(t.place(pos, bit));
                    uint64_t got = 0x1234, want = 0x1234;
                    ASSERT_EQ(tazel_bits(t.r, nbits, &got), m.bits(nbits, &want));
                    ASSERT_EQ(got, want);
                    ASSERT_EQ(probe_cursor(t), (Cursor{m.pos, m.bit_pos}));
                }
            }
        }
    }
}

TEST(Bits, SingleBitsWalkAByte) {
    TestReader t(hex("A6 FF"));
    const uint64_t want[] = {1, 0, 1, 0, 0, 1, 1, 0};
    for (unsigned i = 0; i < 8; ++i) {
        uint64_t v;
        ASSERT_EQ(tazel_bits(t.r, 1, &v), TAZEL_OK);
        EXPECT_EQ(v, want[i]) << "bit " << i;
        EXPECT_EQ(tazel_tell(t.r), i == 7 ? 1u : 0u);
    }
}

TEST(Bits, SameAsTakingOneBitAtATime) {
    std::mt19937_64 rng(20261222);
    // How often the rounds met each case the implementation tells apart, so
    // that a change of the generator cannot quietly stop reaching one.
    size_t short_tail = 0, nine_bytes = 0, ends = 0, fits_exactly = 0;
    for (int round = 0; round < 400; ++round) {
        Bytes data(rng() % 24);
        for (auto &b : data) b = uint8_t(rng());
        TestReader t(data);
        // The reference model's reader: one bit a turn, straight from the definition.
        model::Reader model;
        model.data = t.bytes.data();
        model.size = t.bytes.size();
        if (!data.empty()) {
            model.pos = rng() % data.size();
            model.bit_pos = unsigned(rng() % 8);
            ASSERT_TRUE(t.place(model.pos, model.bit_pos));
        }
        for (int step = 0; step < 12; ++step) {
            const int nbits = 1 + int(rng() % 64);
            const size_t bits_left = 8 * (data.size() - model.pos) - model.bit_pos;
            short_tail += data.size() - model.pos < 9;
            nine_bytes += model.bit_pos + unsigned(nbits) > 64;
            ends += bits_left < size_t(nbits);
            fits_exactly += bits_left == size_t(nbits);
            uint64_t got = 0x1234, want = 0x1234;
            const tazel_status s_model = model.bits(nbits, &want);
            ASSERT_EQ(tazel_bits(t.r, nbits, &got), s_model) << "round " << round << " step " << step;
            ASSERT_EQ(got, want) << "round " << round << " nbits " << nbits;
            ASSERT_EQ(probe_cursor(t), (Cursor{model.pos, model.bit_pos})) << "round " << round;
        }
    }
    EXPECT_GT(short_tail, 0u);
    EXPECT_GT(nine_bytes, 0u);
    EXPECT_GT(ends, 0u);
    EXPECT_GT(fits_exactly, 0u);
}

}  // namespace
