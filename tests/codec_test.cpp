// SPDX-License-Identifier: MIT
// Status names and the stateless load/store functions.
#include <string.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

TEST(Strerror, NamesEveryStatus) {
    const struct { uint32_t code; const char *name; } cases[] = {
        {0, "ok"}, {1, "eof"}, {2, "range"}, {3, "invalid_arg"}, {4, "too_large"}, {5, "oom"},
        {6, "unknown"}, {1000, "unknown"}, {0x80000000u, "unknown"}, {0xFFFFFFFFu, "unknown"},
    };
    for (const auto &c : cases) {
        const char *a = tazel_strerror(tazel_status(c.code));
        ASSERT_NE(a, nullptr) << c.code;
        EXPECT_STREQ(a, c.name) << c.code;
        EXPECT_EQ(a, tazel_strerror(tazel_status(c.code))) << "same pointer on every call, code " << c.code;
    }
}

// One table of layouts drives the six functions through one adapter per width.
struct Codec {
    size_t width;
    tazel_status (*load)(const void *, size_t, tazel_endian, uint64_t *);
    tazel_status (*store)(void *, size_t, tazel_endian, uint64_t);
};

template <typename U, tazel_status (*Load)(const void *, size_t, tazel_endian, U *),
          tazel_status (*Store)(void *, size_t, tazel_endian, U)>
Codec make_codec() {
    Codec c;
    c.width = sizeof(U);
    c.load = [](const void *src, size_t len, tazel_endian e, uint64_t *out) {
        // The narrow output is pre-filled so that an untouched *out stays visible.
        U v = U(*out);
        tazel_status s = Load(src, len, e, out ? &v : nullptr);
        *out = v;
        return s;
    };
    c.store = [](void *dst, size_t len, tazel_endian e, uint64_t value) { return Store(dst, len, e, U(value)); };
    return c;
}

const Codec &codec_for(size_t width) {
    static const Codec codecs[] = {
        make_codec<uint16_t, tazel_load_u16, tazel_store_u16>(),
        make_codec<uint32_t, tazel_load_u32, tazel_store_u32>(),
        make_codec<uint64_t, tazel_load_u64, tazel_store_u64>(),
    };
    return codecs[width == 2 ? 0 : width == 4 ? 1 : 2];
}

struct LayoutCase {
    size_t width;
    uint64_t value;
    const char *big;
    const char *little;
};

const LayoutCase kLayouts[] = {
    {2, 0x1234, "12 34", "34 12"},
    {4, 0x01020304, "01 02 03 04", "04 03 02 01"},
    {8, 0x0102030405060708, "01 02 03 04 05 06 07 08", "08 07 06 05 04 03 02 01"},
    {2, 0xFFFE, "FF FE", "FE FF"},                                  // -2 as a 16-bit pattern
    {8, ~uint64_t(0), "FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF"},  // -1
    {4, 0x3F800000, "3F 80 00 00", "00 00 80 3F"},                  // 1.0f
    {8, 0x3FF0000000000000, "3F F0 00 00 00 00 00 00", "00 00 00 00 00 00 F0 3F"},  // 1.0
    {4, 0x80000000, "80 00 00 00", "00 00 00 80"},                  // -0.0f
};

TEST(Codec, LayoutsInBothOrdersAtEveryAlignment) {
    for (const auto &c : kLayouts) {
        const Codec &codec = codec_for(c.width);
        for (tazel_endian e : {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN}) {
            const Bytes expect = hex(e == TAZEL_BIG_ENDIAN ? c.big : c.little);
            for (size_t offset = 0; offset < 8; ++offset) {
                SCOPED_TRACE(testing::Message() << c.width << "-byte " << order_name(e) << " at +" << offset);
                // A larger length than needed is fine; the bytes behind the value stay as they were.
                Bytes buf(offset + c.width + 3, 0xAA);
                ASSERT_EQ(codec.store(buf.data() + offset, c.width + 3, e, c.value), TAZEL_OK);
                Bytes want(offset, 0xAA);
                want.insert(want.end(), expect.begin(), expect.end());
                want.insert(want.end(), 3, 0xAA);
                EXPECT_EQ(buf, want);

                uint64_t got = 0;
                ASSERT_EQ(codec.load(buf.data() + offset, c.width + 3, e, &got), TAZEL_OK);
                EXPECT_EQ(got, c.value);
            }
        }
    }
}

TEST(Codec, OrdersAreDefinedByValue) {
    uint8_t buf[4];
    ASSERT_EQ(tazel_store_u32(buf, 4, TAZEL_BIG_ENDIAN, 0x01020304), TAZEL_OK);
    uint32_t v = 0;
    ASSERT_EQ(tazel_load_u32(buf, 4, TAZEL_LITTLE_ENDIAN, &v), TAZEL_OK);
    EXPECT_EQ(v, 0x04030201u);
}

// The status of a call with several faults follows the order of the tests:
// null pointers, then the length, then the byte order.
TEST(Codec, LoadStatusesInTestOrder) {
    const tazel_endian bad = tazel_endian(7);
    for (size_t width : {2, 4, 8}) {
        const Codec &codec = codec_for(width);
        const Bytes src(width, 0x5A);
        const struct { bool null_src, null_out; size_t len; tazel_endian order; tazel_status want; } cases[] = {
            {true, false, width, TAZEL_BIG_ENDIAN, TAZEL_INVALID_ARG},
            {true, false, 0, bad, TAZEL_INVALID_ARG},         // null before length
            {false, true, width, TAZEL_BIG_ENDIAN, TAZEL_INVALID_ARG},
            {false, true, 0, bad, TAZEL_INVALID_ARG},
            {false, false, width - 1, TAZEL_BIG_ENDIAN, TAZEL_EOF},
            {false, false, 0, bad, TAZEL_EOF},                // length before order
            {false, false, width, bad, TAZEL_INVALID_ARG},
            {false, false, width, TAZEL_LITTLE_ENDIAN, TAZEL_OK},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << width << "-byte load, len " << c.len << ", order " << int(c.order));
            uint64_t out = 0x1111111111111111u & (width == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1);
            const uint64_t before = out;
            if (c.null_out) {
                // Go through the real function: the adapter always hands a pointer.
                tazel_status s = width == 2 ? tazel_load_u16(src.data(), c.len, c.order, nullptr)
                               : width == 4 ? tazel_load_u32(src.data(), c.len, c.order, nullptr)
                                            : tazel_load_u64(src.data(), c.len, c.order, nullptr);
                EXPECT_EQ(s, c.want);
                continue;
            }
            EXPECT_EQ(codec.load(c.null_src ? nullptr : src.data(), c.len, c.order, &out), c.want);
            // Every source byte is 5A, so the value is the same in either order.
            const uint64_t value = 0x5A5A5A5A5A5A5A5Au & (width == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * width)) - 1);
            EXPECT_EQ(out, c.want == TAZEL_OK ? value : before) << (c.want == TAZEL_OK ? "the value" : "*out written on failure");
        }
    }
}

TEST(Codec, StoreStatusesInTestOrder) {
    const tazel_endian bad = tazel_endian(7);
    for (size_t width : {2, 4, 8}) {
        const Codec &codec = codec_for(width);
        const struct { bool null_dst; size_t len; tazel_endian order; tazel_status want; } cases[] = {
            {true, width, TAZEL_BIG_ENDIAN, TAZEL_INVALID_ARG},
            {true, 0, bad, TAZEL_INVALID_ARG},
            {false, width - 1, TAZEL_BIG_ENDIAN, TAZEL_RANGE},
            {false, 0, bad, TAZEL_RANGE},
            {false, width, bad, TAZEL_INVALID_ARG},
            {false, width, TAZEL_BIG_ENDIAN, TAZEL_OK},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << width << "-byte store, len " << c.len << ", order " << int(c.order));
            Bytes dst(width, 0xAA);
            EXPECT_EQ(codec.store(c.null_dst ? nullptr : dst.data(), c.len, c.order, 0), c.want);
            EXPECT_EQ(dst, Bytes(width, c.want == TAZEL_OK ? 0x00 : 0xAA));
        }
    }
}

TEST(Codec, RefusesEveryInvalidOrderOnAll32Bits) {
    uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (tazel_endian e : invalid_orders()) {
        SCOPED_TRACE(testing::Message() << "order " << uint32_t(e));
        uint16_t v16 = 7;
        uint32_t v32 = 7;
        uint64_t v64 = 7;
        EXPECT_EQ(tazel_load_u16(buf, 8, e, &v16), TAZEL_INVALID_ARG);
        EXPECT_EQ(tazel_load_u32(buf, 8, e, &v32), TAZEL_INVALID_ARG);
        EXPECT_EQ(tazel_load_u64(buf, 8, e, &v64), TAZEL_INVALID_ARG);
        EXPECT_EQ(v16, 7u) << "load_u16 wrote *out";
        EXPECT_EQ(v32, 7u) << "load_u32 wrote *out";
        EXPECT_EQ(v64, 7u) << "load_u64 wrote *out";
        EXPECT_EQ(tazel_store_u16(buf, 8, e, 0), TAZEL_INVALID_ARG);
        EXPECT_EQ(tazel_store_u32(buf, 8, e, 0), TAZEL_INVALID_ARG);
        EXPECT_EQ(tazel_store_u64(buf, 8, e, 0), TAZEL_INVALID_ARG);
        EXPECT_EQ(Bytes(buf, buf + 8), hex("01 02 03 04 05 06 07 08")) << "a store wrote dst";
    }
}

}  // namespace
