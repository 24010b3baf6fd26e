// SPDX-License-Identifier: MIT
// Two engines in one program, each under its own version's name: the one
// this tree's tazel.hpp runs and one compiled as v9_9_9 (other_version.cpp),
// beside the library itself.  Were the names the same, the linker would keep
// one definition of each out-of-line path for both, whichever came first.
#include <gtest/gtest.h>

#include "tazel.hpp"

#include "other_version.h"

namespace {

// 00 00 01 02, then a two-byte varint (300).
const unsigned char stream[] = {0x00, 0x00, 0x01, 0x02, 0xAC, 0x02};

TEST(EngineVersions, EachEngineReadsThroughItsOwnCode) {
    const other_read other = other_version_read(stream, sizeof stream);
    auto r = tazel::reader::open(stream, TAZEL_BIG_ENDIAN).value();
    const uint32_t u32 = r.read<uint32_t>().value();
    const uint64_t varint = r.read_leb128().value();

    EXPECT_EQ(other.u32_status, TAZEL_OK);
    EXPECT_EQ(other.varint_status, TAZEL_OK);
    EXPECT_EQ(other.u32, u32);
    EXPECT_EQ(other.varint, varint);
    EXPECT_EQ(varint, 300u);
    EXPECT_EQ(other.cursor, r.tell());

    // The multi-byte varint took each engine's out-of-line decoder, and the
    // two are different functions.
    EXPECT_NE(other_version_decoder(), reinterpret_cast<const void *>(&tazel::engine::decode_varint));

    // And the library's own copy answers alike.
    tazel_reader *c = tazel_open(stream, sizeof stream, TAZEL_BIG_ENDIAN);
    ASSERT_NE(c, nullptr);
    uint32_t c32 = 0;
    uint64_t cvar = 0;
    EXPECT_EQ(tazel_u32(c, &c32), TAZEL_OK);
    EXPECT_EQ(tazel_leb128(c, &cvar, 10), TAZEL_OK);
    EXPECT_EQ(c32, u32);
    EXPECT_EQ(cvar, varint);
    tazel_close(c);
}

}  // namespace
