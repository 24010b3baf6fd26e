// SPDX-License-Identifier: MIT
// Null arguments, one table over every function that takes a handle: a null
// handle, or a null pointer the call needs, answers TAZEL_INVALID_ARG and
// leaves the handle as it was, last status and cursor included.
#include <stdint.h>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

// One call; with null_pointer set it passes NULL for the pointer it needs
// besides the handle (when it needs one, as has_pointer says).
template <typename Handle>
struct NullCase {
    const char *name;
    bool has_pointer;
    std::function<tazel_status(Handle *, bool null_pointer)> call;
};

std::vector<NullCase<tazel_reader>> reader_cases() {
    std::vector<NullCase<tazel_reader>> cases = {
        {"set_endian", false, [](tazel_reader *r, bool) { return tazel_set_endian(r, TAZEL_LITTLE_ENDIAN); }},
        {"seek", false, [](tazel_reader *r, bool) { return tazel_seek(r, 0); }},
        {"skip", false, [](tazel_reader *r, bool) { return tazel_skip(r, 1); }},
        {"bytes", true, [](tazel_reader *r, bool null) { uint8_t d[4]; return tazel_bytes(r, null ? nullptr : d, 1); }},
        {"ascii", true, [](tazel_reader *r, bool null) { char d[4]; return tazel_ascii(r, null ? nullptr : d, 1); }},
        {"leb128", true, [](tazel_reader *r, bool null) { uint64_t v; return tazel_leb128(r, null ? nullptr : &v, 10); }},
        // dst is required even for the empty string that the data holds.
        {"string_u32", true, [](tazel_reader *r, bool null) {
             char d[8];
             size_t len;
             return tazel_string_u32(r, null ? nullptr : d, sizeof d, sizeof d, &len);
         }},
        {"bits", true, [](tazel_reader *r, bool null) { uint64_t v; return tazel_bits(r, 1, null ? nullptr : &v); }},
    };
    // The signed reads refuse a null output as their unsigned twins do.
    for (const FixedRead &m : kFixedReads)
        cases.push_back({m.name, true, [&m](tazel_reader *r, bool null) { uint64_t v; return m.call(r, null, &v); }});
    for (const AbsoluteRead &m : kAbsoluteReads)
        cases.push_back({m.name, true, [&m](tazel_reader *r, bool null) { uint64_t v; return m.call(r, 0, null, &v); }});
    return cases;
}

TEST(NullArguments, ReaderCallsChangeNothing) {
    // Every call would succeed at the aligned cursor, byte 1: an empty
    // string, a zero varint, enough bytes for any width.
    const Bytes data = hex("B5 00 00 00 00 12 34 56 78 9A BC DE");
    for (const auto &c : reader_cases()) {
        SCOPED_TRACE(c.name);
        TestReader t(data);
        ASSERT_TRUE(t.place(0, 3));
        uint8_t b;
        ASSERT_EQ(tazel_u8_at(t.r, 99, &b), TAZEL_RANGE);
        EXPECT_EQ(c.call(nullptr, false), TAZEL_INVALID_ARG) << "null handle";
        if (c.has_pointer) {
            EXPECT_EQ(c.call(nullptr, true), TAZEL_INVALID_ARG) << "null handle and pointer";
            EXPECT_EQ(c.call(t.r, true), TAZEL_INVALID_ARG) << "null pointer";
        }
        EXPECT_EQ(tazel_last_error(t.r), TAZEL_RANGE) << "recorded";
        EXPECT_EQ(probe_cursor(t), (Cursor{0, 3})) << "the cursor moved";
    }
}

TEST(NullArguments, ReaderAccessorsAnswerNothing) {
    EXPECT_EQ(tazel_tell(nullptr), 0u);
    EXPECT_EQ(tazel_remaining(nullptr), 0u);
    EXPECT_EQ(tazel_size(nullptr), 0u);
    EXPECT_EQ(tazel_last_error(nullptr), TAZEL_INVALID_ARG);
    tazel_bit_align(nullptr);
    tazel_close(nullptr);
}

std::vector<NullCase<tazel_writer>> writer_cases() {
    // A count that fails every later test: too long for the prefix (64 bits)
    // or for any buffer (32 bits).  The null is refused before it.
    constexpr size_t huge = kSize64 ? kOverU32 : SIZE_MAX;
    std::vector<NullCase<tazel_writer>> cases = {
        {"set_endian", false, [](tazel_writer *w, bool) { return tazelw_set_endian(w, TAZEL_LITTLE_ENDIAN); }},
        {"leb128", false, [](tazel_writer *w, bool) { return tazelw_leb128(w, 300); }},
        {"bytes", true, [](tazel_writer *w, bool null) { return tazelw_bytes(w, null ? nullptr : "abc", 3); }},
        {"bytes, count no buffer holds", true,
         [](tazel_writer *w, bool null) { return tazelw_bytes(w, null ? nullptr : "abc", null ? SIZE_MAX : 3); }},
        {"string_u32", true, [](tazel_writer *w, bool null) { return tazelw_string_u32(w, null ? nullptr : "abc", 3); }},
        {"string_u32, too long as well", true,
         [](tazel_writer *w, bool null) { return tazelw_string_u32(w, null ? nullptr : "abc", null ? huge : 3); }},
    };
    for (const FixedWrite &m : kFixedWrites)
        cases.push_back({m.name, false, [&m](tazel_writer *w, bool) { return m.call(w, 0x8001); }});
    return cases;
}

TEST(NullArguments, WriterCallsChangeNothing) {
    for (const auto &c : writer_cases()) {
        SCOPED_TRACE(c.name);
        tazel_writer *w = tazelw_open(0, TAZEL_BIG_ENDIAN);
        ASSERT_EQ(tazelw_u8(w, 1), TAZEL_OK);
        ASSERT_EQ(tazelw_bytes(w, "x", SIZE_MAX), TAZEL_OOM);
        EXPECT_EQ(c.call(nullptr, false), TAZEL_INVALID_ARG) << "null handle";
        if (c.has_pointer) {
            EXPECT_EQ(c.call(nullptr, true), TAZEL_INVALID_ARG) << "null handle and pointer";
            EXPECT_EQ(c.call(w, true), TAZEL_INVALID_ARG) << "null pointer";
        }
        EXPECT_EQ(tazelw_last_error(w), TAZEL_OOM) << "recorded";
        EXPECT_EQ(Bytes(tazelw_data(w), tazelw_data(w) + tazelw_len(w)), hex("01")) << "appended";
        tazelw_close(w);
    }
}

TEST(NullArguments, WriterAccessorsAnswerNothing) {
    EXPECT_EQ(tazelw_data(nullptr), nullptr);
    EXPECT_EQ(tazelw_len(nullptr), 0u);
    EXPECT_EQ(tazelw_last_error(nullptr), TAZEL_INVALID_ARG);
    tazelw_close(nullptr);
}

}  // namespace
