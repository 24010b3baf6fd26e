// SPDX-License-Identifier: MIT
// tazel.hpp against the C calls it stands for, both faces over the same
// bytes.  Exceptions are on in this program, so value_or_throw() is tested
// too; the header's other modes are compiled by cxx_header.cpp.
#define TAZEL_CXX_EXCEPTIONS
// std::byte before tazel.hpp: in C++17 the header takes std::byte ranges
// only when <cstddef> came first.
#include <cstddef>

#include "tazel.hpp"

#include <stdint.h>
#include <string.h>

#include <array>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "cxx_support.h"
#include "test_support.h"

namespace {

const tazel_endian kOrders[] = {TAZEL_BIG_ENDIAN, TAZEL_LITTLE_ENDIAN};
tazel_endian other(tazel_endian e) { return e == TAZEL_BIG_ENDIAN ? TAZEL_LITTLE_ENDIAN : TAZEL_BIG_ENDIAN; }

template <class T> struct same_width;
template <> struct same_width<uint8_t> { using type = uint8_t; };
template <> struct same_width<int8_t> { using type = uint8_t; };
template <> struct same_width<uint16_t> { using type = uint16_t; };
template <> struct same_width<int16_t> { using type = uint16_t; };
template <> struct same_width<uint32_t> { using type = uint32_t; };
template <> struct same_width<int32_t> { using type = uint32_t; };
template <> struct same_width<float> { using type = uint32_t; };
template <> struct same_width<uint64_t> { using type = uint64_t; };
template <> struct same_width<int64_t> { using type = uint64_t; };
template <> struct same_width<double> { using type = uint64_t; };

// A value's bit pattern, whatever the host's byte order.
template <class T> uint64_t bits_of(T v) {
    typename same_width<T>::type b;
    memcpy(&b, &v, sizeof v);
    return b;
}

// What one C read did: its status, output bits, cursor and record.
struct Outcome {
    tazel_status status;
    uint64_t bits;
    size_t tell;
    tazel_status recorded;
    bool operator==(const Outcome &o) const {
        return status == o.status && bits == o.bits && tell == o.tell && recorded == o.recorded;
    }
};
std::ostream &operator<<(std::ostream &os, const Outcome &o) {
    return os << tazel_strerror(o.status) << " bits " << std::hex << o.bits << std::dec << " tell " << o.tell
              << " recorded " << tazel_strerror(o.recorded);
}

template <class T> Outcome of(tazel::reader &r, const tazel::result<T> &v) {
    return {v.status(), v ? bits_of(*v) : 0, r.tell(), r.last_error()};
}
template <class T> Outcome of_c(tazel_reader *r, tazel_status st, T v) {
    return {st, st == TAZEL_OK ? bits_of(v) : 0, tazel_tell(r), tazel_last_error(r)};
}

// Bytes with every byte distinct, so a wrong order or width shows; the
// reads start at offset 1 after one bit has been taken (alignment counts).
const Bytes kData = hex("C1 82 03 84 05 86 07 88 09 8A");

// Every sequential read, in the handle's order and per call in either
// order, against the C read on a handle of that order, and one byte short.
template <class T, tazel_status (*CRead)(tazel_reader *, T *)> void typed_read_rows() {
    for (tazel_endian handle : kOrders)
        for (tazel_endian call : kOrders)
            for (size_t size : {sizeof(T) + 1, sizeof(T)}) {
                SCOPED_TRACE(testing::Message() << sizeof(T) << " bytes, handle " << order_name(handle) << ", call "
                                                << order_name(call) << ", size " << size);
                tazel_reader *c = tazel_open(kData.data(), size, call);
                uint64_t bit;
                ASSERT_EQ(tazel_bits(c, 1, &bit), TAZEL_OK);
                T cv{};
                const tazel_status cst = CRead(c, &cv);
                const Outcome want = of_c(c, cst, cv);
                tazel_close(c);

                auto r = tazel::reader::open(kData.data(), size, handle);
                ASSERT_TRUE(r);
                ASSERT_EQ(r->read_bits(1).value(), 1u);
                EXPECT_EQ(of(*r, r->read<T>(call)), want);
                EXPECT_EQ(r->order(), handle);
                if (handle == call) {  // the plain form too
                    ASSERT_EQ(r->seek(0), TAZEL_OK);
                    ASSERT_EQ(r->read_bits(1).value(), 1u);
                    EXPECT_EQ(of(*r, r->read<T>()), want);
                }
                // The reader still decodes in its own order.
                if (size >= 2) {
                    EXPECT_EQ(r->read_at<uint16_t>(0).value(), handle == TAZEL_BIG_ENDIAN ? 0xC182 : 0x82C1);
                }
            }
}

TEST(CxxRead, EveryTypeMatchesItsCRead) {
    typed_read_rows<uint8_t, tazel_u8>();
    typed_read_rows<int8_t, tazel_i8>();
    typed_read_rows<uint16_t, tazel_u16>();
    typed_read_rows<int16_t, tazel_i16>();
    typed_read_rows<uint32_t, tazel_u32>();
    typed_read_rows<int32_t, tazel_i32>();
    typed_read_rows<uint64_t, tazel_u64>();
    typed_read_rows<int64_t, tazel_i64>();
    typed_read_rows<float, tazel_f32>();
    typed_read_rows<double, tazel_f64>();
}

// Look-ahead and absolute reads, the same way; offsets past the end too.
template <class T, tazel_status (*CPeek)(tazel_reader *, T *), tazel_status (*CAt)(tazel_reader *, size_t, T *)>
void fixed_rows() {
    for (tazel_endian handle : kOrders)
        for (tazel_endian call : kOrders)
            for (size_t size : {sizeof(T) + 1, sizeof(T) - (sizeof(T) > 1 ? 1 : 0)}) {
                SCOPED_TRACE(testing::Message() << sizeof(T) << " bytes, handle " << order_name(handle) << ", call "
                                                << order_name(call) << ", size " << size);
                tazel_reader *c = tazel_open(kData.data(), size, call);
                T cv{};
                tazel_status cst = CPeek(c, &cv);
                const Outcome peek_want = of_c(c, cst, cv);
                cv = T{};
                cst = CAt(c, 1, &cv);
                const Outcome at_want = of_c(c, cst, cv);
                tazel_close(c);

                auto r = tazel::reader::open(kData.data(), size, handle);
                ASSERT_TRUE(r);
                EXPECT_EQ(of(*r, handle == call ? r->peek<T>() : r->peek<T>(call)), peek_want);
                EXPECT_EQ(of(*r, handle == call ? r->read_at<T>(1) : r->read_at<T>(1, call)), at_want);
                EXPECT_EQ(r->order(), handle);
                EXPECT_EQ(r->read_at<T>(SIZE_MAX).status(), TAZEL_RANGE);
            }
}

TEST(CxxRead, PeekAndReadAtMatchTheirCReads) {
    fixed_rows<uint8_t, tazel_peek_u8, tazel_u8_at>();
    fixed_rows<uint16_t, tazel_peek_u16, tazel_u16_at>();
    fixed_rows<uint32_t, tazel_peek_u32, tazel_u32_at>();
    fixed_rows<uint64_t, tazel_peek_u64, tazel_u64_at>();
}

// Every typed write against its C write, in the handle's order and per call.
template <class T, class C> void typed_write_rows(T v, tazel_status (*cwrite)(tazel_writer *, C)) {
    for (tazel_endian handle : kOrders)
        for (tazel_endian call : kOrders) {
            SCOPED_TRACE(testing::Message() << sizeof(T) << " bytes, handle " << order_name(handle) << ", call "
                                            << order_name(call));
            tazel_writer *c = tazelw_open(0, call);
            ASSERT_EQ(cwrite(c, static_cast<C>(v)), TAZEL_OK);
            const Bytes want(tazelw_data(c), tazelw_data(c) + tazelw_len(c));
            tazelw_close(c);

            auto w = tazel::writer::open(handle);
            ASSERT_TRUE(w);
            EXPECT_EQ(handle == call ? w->write<T>(v) : w->write<T>(v, call), TAZEL_OK);
            EXPECT_EQ(w->order(), handle);
            ASSERT_EQ(w->write<uint16_t>(0x0102), TAZEL_OK);  // still in the handle's order
            const Bytes got(w->bytes().begin(), w->bytes().end());
            Bytes full = want;
            full.push_back(handle == TAZEL_BIG_ENDIAN ? 0x01 : 0x02);
            full.push_back(handle == TAZEL_BIG_ENDIAN ? 0x02 : 0x01);
            EXPECT_EQ(got, full);
        }
}

TEST(CxxWrite, EveryTypeMatchesItsCWrite) {
    typed_write_rows<uint8_t>(0xA1, tazelw_u8);
    typed_write_rows<int8_t>(-2, tazelw_u8);  // a signed byte is the byte tazelw_u8 writes
    typed_write_rows<uint16_t>(0xA1B2, tazelw_u16);
    typed_write_rows<int16_t>(-3, tazelw_i16);
    typed_write_rows<uint32_t>(0xA1B2C3D4u, tazelw_u32);
    typed_write_rows<int32_t>(-4, tazelw_i32);
    typed_write_rows<uint64_t>(0xA1B2C3D4E5F60718u, tazelw_u64);
    typed_write_rows<int64_t>(-5, tazelw_i64);
    typed_write_rows<float>(-1.5f, tazelw_f32);
    typed_write_rows<double>(0.1, tazelw_f64);
}

TEST(CxxRead, PerCallOrderKeepsFloatBitPatterns) {
    // A signalling NaN and -0.0 survive the swap of a per-call order.
    const Bytes be = hex("7F A0 00 01  80 00 00 00 00 00 00 00");
    auto r = tazel::reader::open(be.data(), be.size(), TAZEL_LITTLE_ENDIAN);
    ASSERT_TRUE(r);
    EXPECT_EQ(bits_of(r->read<float>(TAZEL_BIG_ENDIAN).value()), 0x7FA00001u);
    EXPECT_EQ(bits_of(r->read<double>(TAZEL_BIG_ENDIAN).value()), 0x8000000000000000u);
}

// ---------------------------------------------------------------- read_into

TEST(CxxReadInto, StopsAtTheFirstFailure) {
    const Bytes data = hex("01 0203 04050607");
    const struct { size_t size; tazel_status want; int fields_read; size_t tell; } cases[] = {
        {7, TAZEL_OK, 3, 7},
        {0, TAZEL_EOF, 0, 0},  // the first
        {2, TAZEL_EOF, 1, 1},  // the middle: one byte of the u16 is there
        {6, TAZEL_EOF, 2, 3},  // the last
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        auto r = tazel::reader::open(data.data(), c.size, TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(r);
        uint8_t a = 0xEE;
        uint16_t b = 0xEEEE;
        uint32_t d = 0xEEEEEEEE;
        const tazel::fields_status st = r->read_into(a, b, d);
        EXPECT_EQ(st.status(), c.want);
        EXPECT_EQ(st.fields_read(), size_t(c.fields_read)) << "the failed field's index";
        EXPECT_EQ(a, c.fields_read > 0 ? 0x01 : 0xEE);
        EXPECT_EQ(b, c.fields_read > 1 ? 0x0203 : 0xEEEE);
        EXPECT_EQ(d, c.fields_read > 2 ? 0x04050607u : 0xEEEEEEEEu);
        EXPECT_EQ(r->tell(), c.tell);
        EXPECT_EQ(r->last_error(), c.want);
    }
}

// ---------------------------------------------------------------- views

TEST(CxxView, ViewsAndSubReadersAtTheEdges) {
    const Bytes data = hex("10 11 12 13");
    const struct { size_t pos, n; tazel_status want; size_t tell; } cases[] = {
        {0, 4, TAZEL_OK, 4},   // the whole data
        {1, 3, TAZEL_OK, 4},   // up to the end
        {4, 0, TAZEL_OK, 4},   // empty, at the end
        {2, 0, TAZEL_OK, 2},   // empty, inside
        {2, 3, TAZEL_EOF, 2},  // one byte short
        {0, SIZE_MAX, TAZEL_EOF, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "pos " << c.pos << " n " << c.n);
        GuardedBytes g(data.data(), data.size());
        auto r = tazel::reader::open(g.data(), g.size(), TAZEL_LITTLE_ENDIAN);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->seek(c.pos), TAZEL_OK);
        auto v = r->view(c.n);
        EXPECT_EQ(v.status(), c.want);
        EXPECT_EQ(r->tell(), c.tell);
        if (v) {
            EXPECT_EQ(v->data(), g.data() + c.pos) << "a view, not a copy";
            EXPECT_EQ(v->size(), c.n);
        }
        ASSERT_EQ(r->seek(c.pos), TAZEL_OK);
        auto at = r->view_at(c.pos, c.n);
        EXPECT_EQ(at.status(), c.want == TAZEL_OK ? TAZEL_OK : TAZEL_RANGE);
        EXPECT_EQ(r->tell(), c.pos) << "view_at does not move";

        auto sub = r->sub_reader(c.n);
        EXPECT_EQ(sub.status(), c.want);
        EXPECT_EQ(r->tell(), c.tell);
        if (sub) {
            EXPECT_EQ(sub->size(), c.n);
            EXPECT_EQ(sub->order(), TAZEL_LITTLE_ENDIAN);
            EXPECT_EQ(sub->view(c.n)->data(), g.data() + c.pos);
            EXPECT_EQ(sub->read<uint8_t>().status(), TAZEL_EOF) << "the sub-reader ends with its body";
        }
    }
}

TEST(CxxView, RecordRunningPastItsBodyFailsInside) {
    // A body of 5 bytes whose u32 length field claims 8 more after it.
    const Bytes data = hex("05 00000008 AA   BB BB BB BB");
    auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(r);
    auto body = r->sub_reader(r->read<uint8_t>().value());
    ASSERT_TRUE(body);
    EXPECT_EQ(r->tell(), 6u);
    EXPECT_EQ(body->read<uint32_t>().value(), 8u);
    EXPECT_EQ(body->view(8).status(), TAZEL_EOF);
    EXPECT_EQ(body->read<uint8_t>().value(), 0xAA);
    EXPECT_EQ(r->read<uint32_t>().value(), 0xBBBBBBBBu) << "the parent is past the body";
}

TEST(CxxView, SubReadersSayTheAbsoluteOffset) {
    // Boxes in boxes, each a u8 size and then the body, three deep, in a
    // copy that stands at base in a larger whole (up to the last offset).
    const Bytes data = hex("FF FF  0B AA  08 BB BB  04 CC 12 34 56  78  DD");
    for (size_t base : {size_t(0), size_t(1000), SIZE_MAX - data.size()}) {
        SCOPED_TRACE(testing::Message() << "base " << base);
        auto top = tazel::reader::open(data, TAZEL_BIG_ENDIAN, base);
        ASSERT_TRUE(top);
        ASSERT_EQ(top->skip(2), TAZEL_OK);
        auto one = top->sub_reader(top->read<uint8_t>().value());
        ASSERT_TRUE(one);
        ASSERT_EQ(one->skip(1), TAZEL_OK);
        auto two = one->sub_reader(one->read<uint8_t>().value());
        ASSERT_TRUE(two);
        ASSERT_EQ(two->skip(2), TAZEL_OK);
        auto three = two->sub_reader(two->read<uint8_t>().value());
        ASSERT_TRUE(three);
        ASSERT_EQ(three->read_bits(4).value(), 0xCu);
        // Each level: where its body starts in the data, its size, and its
        // cursor counted from its own start.
        const struct { const tazel::reader *r; size_t start, size, tell; } levels[] = {
            {&*top, 0, 14, 14}, {&*one, 3, 11, 10}, {&*two, 5, 8, 7}, {&*three, 8, 4, 0}};
        for (const auto &l : levels) {
            SCOPED_TRACE(testing::Message() << "level at " << l.start);
            EXPECT_EQ(l.r->data(), data.data() + l.start);
            EXPECT_EQ(l.r->size(), l.size);
            EXPECT_EQ(l.r->tell(), l.tell);
            EXPECT_EQ(l.r->base_offset(), base + l.start);
            EXPECT_EQ(l.r->absolute_tell(), l.r->base_offset() + l.r->tell());
            tazel::reader probe = *l.r;  // the absolute reads count from the level's own start
            EXPECT_EQ(probe.read_at<uint8_t>(0).value(), data[l.start]);
            EXPECT_EQ(probe.view_at(0, 1)->data(), data.data() + l.start);
        }
        // Failures and successes at the deepest level, each cursor relative.
        EXPECT_EQ(three->read<uint32_t>().status(), TAZEL_EOF);
        EXPECT_EQ(three->tell(), 1u) << "aligned, not moved";
        EXPECT_EQ(three->absolute_tell(), base + 9) << "where the failed read left the cursor, in the whole";
        EXPECT_EQ(three->read<uint16_t>().value(), 0x1234);
        EXPECT_EQ(three->read_u24().status(), TAZEL_EOF);
        EXPECT_EQ(three->read_bits(8).value(), 0x56u);
        EXPECT_EQ(three->absolute_tell(), base + 12);
        EXPECT_EQ(two->absolute_tell(), base + 12) << "the parent stands past the body";
        EXPECT_EQ(top->absolute_tell(), base + 14);
        // A copy keeps its base and its cursor, and moves on its own.
        tazel::reader copy = *three;
        EXPECT_EQ(copy.base_offset(), base + 8);
        ASSERT_EQ(copy.seek(0), TAZEL_OK);
        EXPECT_EQ(three->tell(), 4u);
    }
}

TEST(CxxView, SubReaderEdgesAndNesting) {
    const Bytes data = hex("AA  05 01 02  02 03 04  BB");
    auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->skip(1), TAZEL_OK);
    EXPECT_EQ(r->sub_reader(8).status(), TAZEL_EOF);
    EXPECT_EQ(r->tell(), 1u) << "nothing moved";
    auto outer = r->sub_reader(r->read<uint8_t>().value());
    ASSERT_TRUE(outer);
    EXPECT_EQ(r->read<uint8_t>().value(), 0xBB) << "the reader is past the body";
    EXPECT_EQ(outer->base_offset(), 2u);
    EXPECT_EQ(outer->read<uint16_t>().value(), 0x0102);
    auto inner = outer->sub_reader(outer->read<uint8_t>().value());
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->base_offset(), 5u);
    EXPECT_EQ(outer->remaining(), 0u);
    // Failures move nothing: past the end, and a per-call order of neither kind.
    EXPECT_EQ(inner->read<uint32_t>().status(), TAZEL_EOF);
    EXPECT_EQ(inner->read<uint16_t>(tazel_endian(2)).status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(inner->skip(3), TAZEL_EOF);
    EXPECT_EQ(inner->view(3).status(), TAZEL_EOF);
    EXPECT_EQ(inner->seek(3), TAZEL_RANGE);
    EXPECT_EQ(inner->tell(), 0u);
    uint8_t a = 0, b = 0, c = 0xEE;
    const tazel::fields_status st = inner->read_into(a, b, c);
    EXPECT_EQ(st.status(), TAZEL_EOF);
    EXPECT_EQ(st.fields_read(), 2u);
    EXPECT_EQ(c, 0xEE) << "the byte after the body is the parent's, not the sub-reader's";
    EXPECT_EQ(inner->absolute_tell(), 7u);
    EXPECT_EQ(inner->view(0)->size(), 0u);
    EXPECT_EQ(inner->seek(0), TAZEL_OK);
    EXPECT_EQ(inner->read<uint16_t>(TAZEL_LITTLE_ENDIAN).value(), 0x0403);
    // Every read a reader offers, through a sub-reader: bits, Exp-Golomb,
    // varints, text, 24-bit fields and scans end with the body too.
    const Bytes body = hex("50  A0  AC 02  00000002 6869  000001 0A0B0C  7E");
    const Bytes framed = [&] { Bytes f = hex("FF FF"); f.insert(f.end(), body.begin(), body.end()); f.push_back(0xFF); return f; }();
    auto parent = tazel::reader::open(framed, TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(parent);
    ASSERT_EQ(parent->skip(2), TAZEL_OK);
    auto sub = parent->sub_reader(body.size());
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->read_bits<uint8_t>(4).value(), 0x5u);
    EXPECT_EQ(sub->read_ue().value(), 19u);  // 0000 1 0100: 2^4 - 1 + 4
    EXPECT_EQ(sub->read_leb128().value(), 300u);
    EXPECT_EQ(sub->string_view_u32(8).value(), "hi");
    EXPECT_EQ(sub->scan_u32(0xFFFFFF00u, 0x00000100u).value(), 10u);
    EXPECT_EQ(sub->read<uint32_t>().value(), 0x0000010Au);
    EXPECT_EQ(sub->read<uint8_t>().value(), 0x0B);
    EXPECT_EQ(sub->read_u24().status(), TAZEL_EOF) << "two bytes left in the body";
    EXPECT_EQ(sub->read<uint16_t>().value(), 0x0C7E);
    EXPECT_EQ(sub->read_bits(1).status(), TAZEL_EOF);
    EXPECT_EQ(sub->cstring_view(4).status(), TAZEL_EOF);
}

// A per-call order other than the two, on a read of any width, 1 byte
// included, over a reader and over a sub-reader, after a few bits: refused,
// the cursor and its bit position left as they were, nothing recorded.
TEST(CxxRead, InvalidPerCallOrderMovesNothing) {
    using Read = tazel_status (*)(tazel::reader &, tazel_endian);
    const struct { const char *what; Read read; } reads[] = {
        {"read<uint8_t>", [](tazel::reader &r, tazel_endian e) { return r.read<uint8_t>(e).status(); }},
        {"read<int8_t>", [](tazel::reader &r, tazel_endian e) { return r.read<int8_t>(e).status(); }},
        {"read<uint16_t>", [](tazel::reader &r, tazel_endian e) { return r.read<uint16_t>(e).status(); }},
        {"read<int32_t>", [](tazel::reader &r, tazel_endian e) { return r.read<int32_t>(e).status(); }},
        {"read<double>", [](tazel::reader &r, tazel_endian e) { return r.read<double>(e).status(); }},
        {"peek<uint8_t>", [](tazel::reader &r, tazel_endian e) { return r.peek<uint8_t>(e).status(); }},
        {"peek<int64_t>", [](tazel::reader &r, tazel_endian e) { return r.peek<int64_t>(e).status(); }},
        {"read_at<uint8_t>", [](tazel::reader &r, tazel_endian e) { return r.read_at<uint8_t>(0, e).status(); }},
        {"read_u24", [](tazel::reader &r, tazel_endian e) { return r.read_u24(e).status(); }},
        {"read_i24", [](tazel::reader &r, tazel_endian e) { return r.read_i24(e).status(); }},
    };
    const Bytes data = hex("00 F1 02 03 04 05 06 07 08 09 0A 0B 00");
    for (bool sub : {false, true})
        for (const auto &c : reads)
            for (tazel_endian bad : invalid_orders()) {
                SCOPED_TRACE(testing::Message() << c.what << (sub ? " in a sub-reader" : "") << ", order " << uint32_t(bad));
                auto top = tazel::reader::open(data, TAZEL_BIG_ENDIAN);
                ASSERT_TRUE(top);
                tazel::reader r = *top;
                if (sub) {
                    ASSERT_EQ(top->skip(1), TAZEL_OK);
                    r = top->sub_reader(data.size() - 2).value();
                }
                ASSERT_EQ(r.read_bits(3).value(), sub ? 7u : 0u);
                ASSERT_EQ(r.read_at<uint8_t>(SIZE_MAX).status(), TAZEL_RANGE);  // the record to keep
                EXPECT_EQ(c.read(r, bad), TAZEL_INVALID_ARG);
                EXPECT_EQ(cursor_of(r), (Cursor{0, 3}));
                EXPECT_EQ(r.last_error(), TAZEL_RANGE);
                EXPECT_EQ(r.order(), TAZEL_BIG_ENDIAN);
            }
}

// A sub-range that does not fit answers TAZEL_EOF and leaves the parent as
// view(n) leaves it: aligned, not moved; one that fits moves both alike.
TEST(CxxView, SubRangeThatDoesNotFitLeavesTheParentAsViewDoes) {
    const Bytes data = hex("F0 11 22 33");
    const struct { unsigned bits; size_t n; tazel_status want; Cursor after; } cases[] = {
        {0, 5, TAZEL_EOF, {0, 0}}, {0, SIZE_MAX, TAZEL_EOF, {0, 0}}, {0, 4, TAZEL_OK, {4, 0}},
        {4, 4, TAZEL_EOF, {1, 0}},  // the partly consumed byte is skipped, and three bytes are left
        {4, 3, TAZEL_OK, {4, 0}},   {4, 0, TAZEL_OK, {1, 0}}, {7, SIZE_MAX - 1, TAZEL_EOF, {1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, then " << c.n);
        GuardedBytes g(data.data(), data.size());
        auto opened = tazel::reader::open(g.data(), g.size(), TAZEL_BIG_ENDIAN, 50);
        ASSERT_TRUE(opened);
        tazel::reader by_view = *opened;
        if (c.bits != 0) {
            ASSERT_TRUE(by_view.read_bits(int(c.bits)));
        }
        tazel::reader by_sub = by_view;
        const auto v = by_view.view(c.n);
        const auto sub = by_sub.sub_reader(c.n);
        EXPECT_EQ(v.status(), c.want);
        EXPECT_EQ(sub.status(), c.want);
        EXPECT_EQ(cursor_of(by_view), c.after);
        EXPECT_EQ(cursor_of(by_sub), c.after);
        EXPECT_EQ(by_sub.last_error(), by_view.last_error());
        EXPECT_EQ(by_sub.absolute_tell(), 50 + c.after.pos);
        if (sub) {
            EXPECT_EQ(sub->data(), v->data());
            EXPECT_EQ(sub->size(), c.n);
            EXPECT_EQ(sub->base_offset(), 50 + c.after.pos - c.n);
        }
    }
}

// A default reader is one over no bytes: whatever would take a byte
// answers TAZEL_EOF, a read of nothing succeeds as it does at the end of
// any data, an absolute read answers TAZEL_RANGE and a refused argument
// TAZEL_INVALID_ARG.  Opened over nothing, or a sub-reader of nothing, it
// answers the same.
TEST(CxxReader, OverNoBytesEveryReadAnswersEof) {
    using Call = tazel_status (*)(tazel::reader &);
    static char dst[4];
    const struct { const char *what; Call call; tazel_status want; } calls[] = {
        {"read<uint8_t>", [](tazel::reader &r) { return r.read<uint8_t>().status(); }, TAZEL_EOF},
        {"read<double>(LE)", [](tazel::reader &r) { return r.read<double>(TAZEL_LITTLE_ENDIAN).status(); }, TAZEL_EOF},
        {"peek<uint16_t>", [](tazel::reader &r) { return r.peek<uint16_t>().status(); }, TAZEL_EOF},
        {"read_into", [](tazel::reader &r) { uint8_t a; return r.read_into(a).status(); }, TAZEL_EOF},
        {"read_u24", [](tazel::reader &r) { return r.read_u24().status(); }, TAZEL_EOF},
        {"read_i24", [](tazel::reader &r) { return r.read_i24().status(); }, TAZEL_EOF},
        {"read_bytes(1)", [](tazel::reader &r) { return r.read_bytes(dst, 1); }, TAZEL_EOF},
        {"read_ascii(1)", [](tazel::reader &r) { return r.read_ascii(dst, 1); }, TAZEL_EOF},
        {"skip(1)", [](tazel::reader &r) { return r.skip(1); }, TAZEL_EOF},
        {"view(1)", [](tazel::reader &r) { return r.view(1).status(); }, TAZEL_EOF},
        {"text_view(1)", [](tazel::reader &r) { return r.text_view(1).status(); }, TAZEL_EOF},
        {"sub_reader(1)", [](tazel::reader &r) { return r.sub_reader(1).status(); }, TAZEL_EOF},
        {"read_string_u32", [](tazel::reader &r) { return r.read_string_u32(dst, 4, 3).status(); }, TAZEL_EOF},
        {"string_view_u32", [](tazel::reader &r) { return r.string_view_u32(8).status(); }, TAZEL_EOF},
        {"cstring_view", [](tazel::reader &r) { return r.cstring_view(8).status(); }, TAZEL_EOF},
        {"cstring_view(0)", [](tazel::reader &r) { return r.cstring_view(0).status(); }, TAZEL_EOF},
        {"read_leb128", [](tazel::reader &r) { return r.read_leb128().status(); }, TAZEL_EOF},
        {"view_leb128", [](tazel::reader &r) { return r.view_leb128(8).status(); }, TAZEL_EOF},
        {"string_view_leb128", [](tazel::reader &r) { return r.string_view_leb128(8).status(); }, TAZEL_EOF},
        {"scan_u32", [](tazel::reader &r) { return r.scan_u32(0, 0).status(); }, TAZEL_EOF},
        {"read_bits(1)", [](tazel::reader &r) { return r.read_bits(1).status(); }, TAZEL_EOF},
        {"read_bits<uint8_t>(8)", [](tazel::reader &r) { return r.read_bits<uint8_t>(8).status(); }, TAZEL_EOF},
        {"read_ue", [](tazel::reader &r) { return r.read_ue().status(); }, TAZEL_EOF},
        {"read_se", [](tazel::reader &r) { return r.read_se().status(); }, TAZEL_EOF},
        // Nothing to take: as at the end of any data.
        {"view(0)", [](tazel::reader &r) { return r.view(0).status(); }, TAZEL_OK},
        {"skip(0)", [](tazel::reader &r) { return r.skip(0); }, TAZEL_OK},
        {"sub_reader(0)", [](tazel::reader &r) { return r.sub_reader(0).status(); }, TAZEL_OK},
        {"text_view(0)", [](tazel::reader &r) { return r.text_view(0).status(); }, TAZEL_OK},
        {"read_bytes(0)", [](tazel::reader &r) { return r.read_bytes(dst, 0); }, TAZEL_OK},
        {"view_at(0, 0)", [](tazel::reader &r) { return r.view_at(0, 0).status(); }, TAZEL_OK},
        {"seek(0)", [](tazel::reader &r) { return r.seek(0); }, TAZEL_OK},
        {"seek_from_end(0)", [](tazel::reader &r) { return r.seek_from_end(0); }, TAZEL_OK},
        {"seek_relative(0)", [](tazel::reader &r) { return r.seek_relative(0); }, TAZEL_OK},
        {"set_order", [](tazel::reader &r) { return r.set_order(TAZEL_LITTLE_ENDIAN); }, TAZEL_OK},
        // The absolute reads and positions: out of range.
        {"read_at<uint8_t>(0)", [](tazel::reader &r) { return r.read_at<uint8_t>(0).status(); }, TAZEL_RANGE},
        {"view_at(0, 1)", [](tazel::reader &r) { return r.view_at(0, 1).status(); }, TAZEL_RANGE},
        {"seek(1)", [](tazel::reader &r) { return r.seek(1); }, TAZEL_RANGE},
        {"seek_relative(-1)", [](tazel::reader &r) { return r.seek_relative(-1); }, TAZEL_RANGE},
        // Arguments refused before the data is looked at.
        {"read_bits(0)", [](tazel::reader &r) { return r.read_bits(0).status(); }, TAZEL_INVALID_ARG},
        {"read_leb128(0)", [](tazel::reader &r) { return r.read_leb128(0).status(); }, TAZEL_INVALID_ARG},
        {"scan_u32 pattern outside the mask", [](tazel::reader &r) { return r.scan_u32(0, 1).status(); }, TAZEL_INVALID_ARG},
    };
    const uint8_t some = 0x42;
    auto over_some = tazel::reader::open(&some, 1, TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(over_some);
    ASSERT_EQ(over_some->skip(1), TAZEL_OK);
    const struct { const char *what; tazel::reader r; const uint8_t *data; } nothing[] = {
        {"a default reader", tazel::reader(), nullptr},
        {"open(nullptr, 0)", tazel::reader::open(nullptr, 0, TAZEL_BIG_ENDIAN).value(), nullptr},
        {"sub_reader(0) at the end", over_some->sub_reader(0).value(), &some + 1},
    };
    for (const auto &n : nothing)
        for (const auto &c : calls) {
            SCOPED_TRACE(testing::Message() << n.what << ": " << c.what);
            tazel::reader r = n.r;
            EXPECT_EQ(r.size(), 0u);
            EXPECT_EQ(r.data(), n.data);
            EXPECT_EQ(r.order(), TAZEL_BIG_ENDIAN);
            EXPECT_EQ(r.last_error(), TAZEL_OK);
            EXPECT_EQ(c.call(r), c.want);
            EXPECT_EQ(r.tell(), 0u);
            EXPECT_EQ(r.remaining(), 0u);
            EXPECT_EQ(r.absolute_tell(), n.data == nullptr ? 0u : 1u);
        }
}

// Both faces over the same bytes: the C handle and tazel::reader, opened
// over the data or reached as a sub-reader inside a larger whole, answer a
// sequence of mixed reads with the same values, statuses, cursors and
// records, over every prefix of the data, so that each read also fails.
struct FaceAnswer {
    tazel_status status;
    uint64_t bits;
};
struct FaceStep {
    const char *what;
    FaceAnswer (*c)(tazel_reader *);
    FaceAnswer (*cxx)(tazel::reader &);
};
template <class T> FaceAnswer answer_of(const tazel::result<T> &v) { return {v.status(), v ? bits_of(*v) : 0}; }
template <class T> FaceAnswer answer_of(tazel_status st, T v) { return {st, st == TAZEL_OK ? bits_of(v) : 0}; }
FaceAnswer answer_of(tazel_status st) { return {st, 0}; }
// A copied text: its length and bytes, so that a copy that differs shows.
FaceAnswer text_answer(tazel_status st, const char *buf, size_t len) {
    uint64_t h = len;
    for (size_t i = 0; st == TAZEL_OK && i <= len; ++i) h = h * 131 + uint8_t(buf[i]);  // the terminator too
    return {st, st == TAZEL_OK ? h : 0};
}

const FaceStep kFaceSteps[] = {
    {"bits(3)", [](tazel_reader *r) { uint64_t v = 0; const tazel_status st = tazel_bits(r, 3, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read_bits(3)); }},
    {"u8", [](tazel_reader *r) { uint8_t v = 0; const tazel_status st = tazel_u8(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<uint8_t>()); }},
    {"i16", [](tazel_reader *r) { int16_t v = 0; const tazel_status st = tazel_i16(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<int16_t>()); }},
    {"bits(13)", [](tazel_reader *r) { uint64_t v = 0; const tazel_status st = tazel_bits(r, 13, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read_bits(13)); }},
    {"leb128", [](tazel_reader *r) { uint64_t v = 0; const tazel_status st = tazel_leb128(r, &v, 10); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read_leb128()); }},
    {"string_u32", [](tazel_reader *r) {
         char buf[16];
         size_t len = 0;
         const tazel_status st = tazel_string_u32(r, buf, sizeof buf, 8, &len);
         return text_answer(st, buf, len);
     },
     [](tazel::reader &r) {
         char buf[16];
         const auto len = r.read_string_u32(buf, sizeof buf, 8);
         return text_answer(len.status(), buf, len.value_or(0));
     }},
    {"peek_u16", [](tazel_reader *r) { uint16_t v = 0; const tazel_status st = tazel_peek_u16(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.peek<uint16_t>()); }},
    {"u32_at(1)", [](tazel_reader *r) { uint32_t v = 0; const tazel_status st = tazel_u32_at(r, 1, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read_at<uint32_t>(1)); }},
    {"little-endian", [](tazel_reader *r) { return answer_of(tazel_set_endian(r, TAZEL_LITTLE_ENDIAN)); },
     [](tazel::reader &r) { return answer_of(r.set_order(TAZEL_LITTLE_ENDIAN)); }},
    {"u32", [](tazel_reader *r) { uint32_t v = 0; const tazel_status st = tazel_u32(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<uint32_t>()); }},
    {"bits(1)", [](tazel_reader *r) { uint64_t v = 0; const tazel_status st = tazel_bits(r, 1, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read_bits(1)); }},
    {"align", [](tazel_reader *r) { tazel_bit_align(r); return answer_of(TAZEL_OK); },
     [](tazel::reader &r) { r.align(); return answer_of(TAZEL_OK); }},
    {"skip(2)", [](tazel_reader *r) { return answer_of(tazel_skip(r, 2)); },
     [](tazel::reader &r) { return answer_of(r.skip(2)); }},
    {"bytes(3)", [](tazel_reader *r) {
         char buf[4] = {};
         return text_answer(tazel_bytes(r, buf, 3), buf, 3);
     },
     [](tazel::reader &r) {
         char buf[4] = {};
         return text_answer(r.read_bytes(buf, 3), buf, 3);
     }},
    {"i64", [](tazel_reader *r) { int64_t v = 0; const tazel_status st = tazel_i64(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<int64_t>()); }},
    {"f64", [](tazel_reader *r) { double v = 0; const tazel_status st = tazel_f64(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<double>()); }},
    {"leb128 of at most 2 bytes", [](tazel_reader *r) { uint64_t v = 0; const tazel_status st = tazel_leb128(r, &v, 2); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read_leb128(2)); }},
    {"skip(3)", [](tazel_reader *r) { return answer_of(tazel_skip(r, 3)); },
     [](tazel::reader &r) { return answer_of(r.skip(3)); }},
    {"ascii(2)", [](tazel_reader *r) {
         char buf[3] = {};
         return text_answer(tazel_ascii(r, buf, 2), buf, 2);
     },
     [](tazel::reader &r) {
         char buf[3] = {};
         return text_answer(r.read_ascii(buf, 2), buf, 2);
     }},
    {"f32", [](tazel_reader *r) { float v = 0; const tazel_status st = tazel_f32(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<float>()); }},
    {"string_u32 of at most 1 byte", [](tazel_reader *r) {
         char buf[16];
         size_t len = 0;
         const tazel_status st = tazel_string_u32(r, buf, sizeof buf, 1, &len);
         return text_answer(st, buf, len);
     },
     [](tazel::reader &r) {
         char buf[16];
         const auto len = r.read_string_u32(buf, sizeof buf, 1);
         return text_answer(len.status(), buf, len.value_or(0));
     }},
    {"u8", [](tazel_reader *r) { uint8_t v = 0; const tazel_status st = tazel_u8(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<uint8_t>()); }},
    {"u64", [](tazel_reader *r) { uint64_t v = 0; const tazel_status st = tazel_u64(r, &v); return answer_of(st, v); },
     [](tazel::reader &r) { return answer_of(r.read<uint64_t>()); }},
};

TEST(CxxFaces, SameBytesSameAnswers) {
    // The fields of kFaceSteps in turn, each read whole by its step.
    const Bytes data = hex(
        "A5  7E  FFFE  B35F  AC02  00000003 616263  11223344  80  EEEE  010203  FEFFFFFFFFFFFFFF"
        "000000000000F03F  808001  6869  0000C03F  05000000");
    ASSERT_EQ(data.size(), 54u);
    size_t succeeded = 0, failed = 0;
    for (size_t len = 0; len <= data.size(); ++len)
        for (bool sub : {false, true}) {
            SCOPED_TRACE(testing::Message() << len << " bytes" << (sub ? ", a sub-reader" : ""));
            GuardedBytes g(data.data(), len);
            tazel_reader *c = tazel_open(g.data(), len, TAZEL_BIG_ENDIAN);
            ASSERT_NE(c, nullptr);
            // The sub-reader's body stands between bytes that no read may reach.
            Bytes whole(len + 6, 0x5A);
            if (len != 0) memcpy(whole.data() + 3, data.data(), len);
            tazel::reader cxx;
            if (sub) {
                auto parent = tazel::reader::open(whole, TAZEL_BIG_ENDIAN);
                ASSERT_TRUE(parent);
                ASSERT_EQ(parent->skip(3), TAZEL_OK);
                cxx = parent->sub_reader(len).value();
            } else {
                cxx = tazel::reader::open(g.data(), len, TAZEL_BIG_ENDIAN).value();
            }
            for (const FaceStep &step : kFaceSteps) {
                SCOPED_TRACE(step.what);
                const FaceAnswer want = step.c(c), got = step.cxx(cxx);
                ASSERT_EQ(got.status, want.status);
                ASSERT_EQ(got.bits, want.bits);
                ASSERT_EQ(cxx.tell(), tazel_tell(c));
                ASSERT_EQ(cxx.remaining(), tazel_remaining(c));
                ASSERT_EQ(cxx.last_error(), tazel_last_error(c));
                // The C probe records TAZEL_OK; each step but align records its own status.
                ASSERT_EQ(bit_pos_of(cxx), probe_bit_pos(c));
                ++(want.status == TAZEL_OK ? succeeded : failed);
            }
            tazel_close(c);
        }
    EXPECT_GT(failed, 0u);
    EXPECT_GT(succeeded, 0u);
    printf("%zu reads alike through both faces: %zu succeeded, %zu failed\n", succeeded + failed, succeeded, failed);
}

TEST(CxxView, StringViewU32IsAllOrNothing) {
    const struct { const char *hex; tazel_endian order; size_t max_len; tazel_status want; const char *text; size_t tell; } cases[] = {
        {"00000003 616263 ff", TAZEL_BIG_ENDIAN, 3, TAZEL_OK, "abc", 7},
        {"03000000 616263", TAZEL_LITTLE_ENDIAN, 10, TAZEL_OK, "abc", 7},
        {"00000000", TAZEL_BIG_ENDIAN, 0, TAZEL_OK, "", 4},
        {"00000003 616263", TAZEL_BIG_ENDIAN, 2, TAZEL_TOO_LARGE, nullptr, 0},
        {"00000009 6162", TAZEL_BIG_ENDIAN, 2, TAZEL_TOO_LARGE, nullptr, 0},  // too large wins over short
        {"00000003 6162", TAZEL_BIG_ENDIAN, 3, TAZEL_EOF, nullptr, 0},        // payload one byte short
        {"000000", TAZEL_BIG_ENDIAN, 3, TAZEL_EOF, nullptr, 0},               // prefix cut short
        {"FFFFFFFF 00", TAZEL_BIG_ENDIAN, SIZE_MAX, TAZEL_EOF, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hex);
        const Bytes data = hex(c.hex);
        auto r = tazel::reader::open(data.data(), data.size(), c.order);
        ASSERT_TRUE(r);
        auto s = r->string_view_u32(c.max_len);
        EXPECT_EQ(s.status(), c.want);
        if (c.text != nullptr && s) {
            EXPECT_EQ(*s, c.text);
            EXPECT_EQ(reinterpret_cast<const uint8_t *>(s->data()), data.data() + 4);
        }
        EXPECT_EQ(r->tell(), c.tell);
    }
    // After bits the read starts at the next byte.  A payload short by more
    // than the partly consumed byte, or by that byte alone, moves nothing:
    // the other half of F0 is still to be read.
    for (const char *text : {"F0 00000005 61", "F0 00000002 61"}) {
        SCOPED_TRACE(text);
        const Bytes data = hex(text);
        auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->read_bits(4).value(), 0xFu);
        EXPECT_EQ(r->string_view_u32(5).status(), TAZEL_EOF);
        EXPECT_EQ(r->tell(), 0u);
        EXPECT_EQ(r->read_bits(4).value(), 0u);
    }
    // A string that ends exactly at the end fits only without a partly
    // consumed byte.  Five equal bytes at the cursor make the prefix read
    // the same at the cursor and one byte on: a length of 0x01010101 over
    // 0x01010101 + 4 bytes of 01, after 0 to 7 bits.
    const Bytes ones(0x01010101u + 4, 0x01);
    const Bytes short_one = hex("00000001 61");
    for (const Bytes *d : {&short_one, &ones}) {
        const Bytes &data = *d;
        for (int bits = 0; bits < 8; ++bits) {
            SCOPED_TRACE(testing::Message() << data.size() << " bytes, after " << bits << " bits");
            auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
            ASSERT_TRUE(r);
            uint64_t first = 0;
            if (bits != 0) {
                first = r->read_bits(bits).value();
            }
            auto s = r->string_view_u32(SIZE_MAX);
            if (bits == 0) {
                ASSERT_TRUE(s);
                EXPECT_EQ(s->size(), data.size() - 4);
                EXPECT_EQ(r->remaining(), 0u);
            } else {
                EXPECT_EQ(s.status(), TAZEL_EOF);
                EXPECT_EQ(r->tell(), 0u);
                EXPECT_EQ(r->read_bits(8 - bits).value(), data[0] & (0xFFu >> bits)) << "the byte's rest is there";
                EXPECT_EQ(first << (8 - bits), data[0] & ~(0xFFu >> bits) & 0xFF);
            }
        }
    }
}

TEST(CxxView, CStringView) {
    const struct { Bytes data; size_t max_len; tazel_status want; std::string text; size_t tell; } cases[] = {
        {hex("61 62 00 63"), 2, TAZEL_OK, "ab", 3},
        {hex("61 62 00 63"), 9, TAZEL_OK, "ab", 3},
        {hex("00 63"), 0, TAZEL_OK, "", 1},
        {hex("61 62 00"), 1, TAZEL_TOO_LARGE, "", 0},  // no NUL within 2 bytes
        {hex("61 62"), 5, TAZEL_EOF, "", 0},           // the data ends first
        {hex("61 62"), 2, TAZEL_EOF, "", 0},
        {hex("61 62"), 1, TAZEL_TOO_LARGE, "", 0},
        {Bytes{}, 3, TAZEL_EOF, "", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.data.size() << " bytes, max " << c.max_len);
        GuardedBytes g(c.data.data(), c.data.size());
        auto r = tazel::reader::open(g.data(), g.size(), TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(r);
        auto s = r->cstring_view(c.max_len);
        EXPECT_EQ(s.status(), c.want);
        if (s) {
            EXPECT_EQ(std::string(*s), c.text);
        }
        EXPECT_EQ(r->tell(), c.tell);
    }
}

// ---------------------------------------------------------------- positions

TEST(CxxSeek, RelativeAndFromTheEnd) {
    const Bytes data = hex("00 01 02 03");
    const struct { ptrdiff_t delta; tazel_status want; size_t tell; } rel[] = {
        {-2, TAZEL_OK, 0}, {-3, TAZEL_RANGE, 2}, {0, TAZEL_OK, 2}, {2, TAZEL_OK, 4},
        {3, TAZEL_RANGE, 2}, {PTRDIFF_MIN, TAZEL_RANGE, 2}, {PTRDIFF_MAX, TAZEL_RANGE, 2},
    };
    for (const auto &c : rel) {
        auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->seek(2), TAZEL_OK);
        EXPECT_EQ(r->seek_relative(c.delta), c.want) << c.delta;
        EXPECT_EQ(r->tell(), c.tell) << c.delta;
    }
    const struct { size_t back; tazel_status want; size_t tell; } end[] = {
        {0, TAZEL_OK, 4}, {1, TAZEL_OK, 3}, {4, TAZEL_OK, 0}, {5, TAZEL_RANGE, 1}, {SIZE_MAX, TAZEL_RANGE, 1},
    };
    for (const auto &c : end) {
        auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->seek(1), TAZEL_OK);
        EXPECT_EQ(r->seek_from_end(c.back), c.want) << c.back;
        EXPECT_EQ(r->tell(), c.tell) << c.back;
    }
}

// ---------------------------------------------------------------- byte order

TEST(CxxOrder, ScopedSwitchRestoresOnEveryExit) {
    const Bytes data = hex("01 02 01 02");
    auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(r);
    auto read_le_then_leave_early = [&](bool early) -> uint16_t {
        auto scope = r->with_order(TAZEL_LITTLE_ENDIAN);
        EXPECT_EQ(scope.status(), TAZEL_OK);
        uint16_t v = r->read<uint16_t>().value();
        if (early) return v;
        return static_cast<uint16_t>(v + 0);
    };
    EXPECT_EQ(read_le_then_leave_early(true), 0x0201);
    EXPECT_EQ(r->order(), TAZEL_BIG_ENDIAN);
    EXPECT_EQ(r->read<uint16_t>().value(), 0x0102) << "the handle's own order is back";
    {
        auto bad = r->with_order(tazel_endian(2));
        EXPECT_EQ(bad.status(), TAZEL_INVALID_ARG);
        EXPECT_EQ(r->order(), TAZEL_BIG_ENDIAN);
    }
    EXPECT_EQ(r->order(), TAZEL_BIG_ENDIAN);

    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN);
    ASSERT_TRUE(w);
    {
        auto scope = w->with_order(TAZEL_BIG_ENDIAN);
        ASSERT_EQ(w->write<uint16_t>(0x0102), TAZEL_OK);
    }
    ASSERT_EQ(w->write<uint16_t>(0x0102), TAZEL_OK);
    EXPECT_EQ(Bytes(w->bytes().begin(), w->bytes().end()), hex("01 02 02 01"));
    // A refused per-call order changes nothing.
    EXPECT_EQ(w->write<uint32_t>(1, tazel_endian(7)), TAZEL_INVALID_ARG);
    EXPECT_EQ(r->read<uint16_t>(tazel_endian(7)).status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(w->size(), 4u);
}

// ---------------------------------------------------------------- writer

TEST(CxxWriter, BackPatchSurvivesGrowth) {
    for (tazel_endian order : kOrders) {
        SCOPED_TRACE(order_name(order));
        auto w = tazel::writer::open(order, 4);  // the reservation fills it: the payload must grow it
        ASSERT_TRUE(w);
        auto mark = w->reserve_u32();
        ASSERT_TRUE(mark);
        const uint8_t *before = w->bytes().data();
        // The order at the reservation is the field's order.
        ASSERT_EQ(w->set_order(other(order)), TAZEL_OK);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(w->write<uint8_t>(uint8_t(i)), TAZEL_OK);
        (void)before;  // the buffer has grown (and usually moved): only the offset is kept
        ASSERT_EQ(w->patch_length_u32(*mark), TAZEL_OK);
        auto r = tazel::reader::open(w->bytes().data(), w->size(), order);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->read<uint32_t>().value(), 300u);
        EXPECT_EQ(r->view(300).status(), TAZEL_OK);

        ASSERT_EQ(w->patch_u32(*mark, 0x01020304), TAZEL_OK);
        EXPECT_EQ(w->bytes()[0], order == TAZEL_BIG_ENDIAN ? 0x01 : 0x04);
    }
    auto w = tazel::writer::open(TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->write<uint16_t>(0), TAZEL_OK);
    const struct { size_t offset; tazel_endian order; tazel_status want; } marks[] = {
        {0, TAZEL_BIG_ENDIAN, TAZEL_RANGE}, {2, TAZEL_BIG_ENDIAN, TAZEL_RANGE}, {SIZE_MAX, TAZEL_BIG_ENDIAN, TAZEL_RANGE},
        {2, tazel_endian(2), TAZEL_RANGE},  // the place is tested before the order
    };
    for (const auto &m : marks) {
        EXPECT_EQ(w->patch_u32(tazel::u32_mark{m.offset, m.order}, 1), m.want) << m.offset;
        EXPECT_EQ(w->patch_length_u32(tazel::u32_mark{m.offset, m.order}), m.want) << m.offset;
    }
    // A mark whose order is neither of the two stores nothing.
    ASSERT_EQ(w->write<uint32_t>(0), TAZEL_OK);
    for (tazel_endian bad : invalid_orders()) {
        EXPECT_EQ(w->patch_u32(tazel::u32_mark{2, bad}, 0x01020304), TAZEL_INVALID_ARG);
        EXPECT_EQ(w->patch_length_u32(tazel::u32_mark{0, bad}), TAZEL_INVALID_ARG);
    }
    EXPECT_EQ(Bytes(w->bytes().begin(), w->bytes().end()), hex("00 00 00 00 00 00"));
}

TEST(CxxWriter, Leb128Prefixed) {
    const struct { size_t payload; Bytes prefix; } cases[] = {
        {0, hex("00")}, {1, hex("01")}, {127, hex("7F")}, {128, hex("80 01")}, {300, hex("AC 02")},
        {16384, hex("80 80 01")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.payload);
        auto w = tazel::writer::open(TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(w);
        ASSERT_EQ(w->write<uint8_t>(0x0A), TAZEL_OK);  // a field tag before it
        ASSERT_EQ(w->leb128_prefixed([&](tazel::writer &m) {
            tazel_status st = TAZEL_OK;
            for (size_t i = 0; i < c.payload && st == TAZEL_OK; ++i) st = m.write<uint8_t>(uint8_t(i));
            return st;
        }), TAZEL_OK);
        Bytes want = {0x0A};
        want.insert(want.end(), c.prefix.begin(), c.prefix.end());
        for (size_t i = 0; i < c.payload; ++i) want.push_back(uint8_t(i));
        EXPECT_EQ(Bytes(w->bytes().begin(), w->bytes().end()), want);
    }
    // Nested messages, and a failure inside: nothing of it is appended.
    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN);
    ASSERT_TRUE(w);
    ASSERT_EQ(w->leb128_prefixed([](tazel::writer &outer) {
        tazel_status st = outer.write<uint16_t>(0x0201);  // the inner writer has the outer's order
        if (st == TAZEL_OK) st = outer.leb128_prefixed([](tazel::writer &inner) { return inner.write_string_u32("hi"); });
        return st;
    }), TAZEL_OK);
    EXPECT_EQ(Bytes(w->bytes().begin(), w->bytes().end()), hex("09 01 02 06 02 00 00 00 68 69"));
    EXPECT_EQ(w->leb128_prefixed([](tazel::writer &m) {
        (void)m.write<uint32_t>(7);
        return TAZEL_TOO_LARGE;
    }), TAZEL_TOO_LARGE);
    EXPECT_EQ(w->size(), 10u);
}

// Whatever the callback does to the writer it gets, the parent appends the
// prefix and what that writer holds at the end, or nothing; and the writer
// the callback gets is empty as far as it can see.
TEST(CxxWriter, Leb128PrefixedWhateverTheCallbackDoes) {
    using Callback = std::function<tazel_status(tazel::writer &)>;
    auto empty_then = [](const Callback &then) {
        return Callback([then](tazel::writer &in) {
            if (in.size() != 0 || !in.bytes().empty() || in.order() != TAZEL_BIG_ENDIAN) return TAZEL_RANGE;
            return then(in);
        });
    };
    auto write_11223344 = [](tazel::writer &in) { return in.write<uint32_t>(0x44332211u); };
    tazel::writer kept;  // where a callback moves its writer to
    const struct { const char *what; Callback f; tazel_status want; Bytes appended; } cases[] = {
        {"writes", write_11223344, TAZEL_OK, hex("04 44 33 22 11")},
        // Another writer in its place, smaller than the longest prefix (ten
        // bytes) or larger: its bytes are the payload, whatever its capacity,
        // and nothing is written outside either buffer (ASan watches).
        {"replaced by a writer of 4 bytes", [&](tazel::writer &in) {
             in = tazel::writer::open(TAZEL_BIG_ENDIAN, 4).value();
             return write_11223344(in);
         }, TAZEL_OK, hex("04 44 33 22 11")},
        {"replaced by a writer of 64 bytes", [&](tazel::writer &in) {
             in = tazel::writer::open(TAZEL_BIG_ENDIAN, 64).value();
             return write_11223344(in);
         }, TAZEL_OK, hex("04 44 33 22 11")},
        {"writes, then is replaced by one of the other order", [&](tazel::writer &in) {
             (void)in.write<uint8_t>(0xEE);
             in = tazel::writer::open(TAZEL_LITTLE_ENDIAN).value();
             return write_11223344(in);
         }, TAZEL_OK, hex("04 11 22 33 44")},
        {"grows it", [](tazel::writer &in) {
             tazel_status st = TAZEL_OK;
             for (int i = 0; i < 200 && st == TAZEL_OK; ++i) st = in.write<uint8_t>(0xAB);
             return st;
         }, TAZEL_OK, [] { Bytes b = hex("C8 01"); b.insert(b.end(), 200, 0xAB); return b; }()},
        {"writes nothing", [](tazel::writer &) { return TAZEL_OK; }, TAZEL_OK, hex("00")},
        {"moves it away", [&](tazel::writer &in) {
             (void)write_11223344(in);
             kept = std::move(in);
             return TAZEL_OK;
         }, TAZEL_INVALID_ARG, Bytes{}},
        {"replaces it by an empty writer", [&](tazel::writer &in) {
             (void)write_11223344(in);
             in = tazel::writer();
             return TAZEL_OK;
         }, TAZEL_INVALID_ARG, Bytes{}},
        {"fails", [&](tazel::writer &in) {
             (void)write_11223344(in);
             return TAZEL_OOM;
         }, TAZEL_OOM, Bytes{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto w = tazel::writer::open(TAZEL_BIG_ENDIAN, 4);
        ASSERT_TRUE(w);
        ASSERT_EQ(w->write<uint16_t>(0x0A0B), TAZEL_OK);
        EXPECT_EQ(w->leb128_prefixed(empty_then(c.f)), c.want);
        Bytes want = hex("0A 0B");
        want.insert(want.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(Bytes(w->bytes().begin(), w->bytes().end()), want);
    }
    EXPECT_EQ(Bytes(kept.bytes().begin(), kept.bytes().end()), hex("44 33 22 11")) << "the moved writer kept its bytes";

    // A callback that moves the parent itself away leaves nothing to append to.
    auto parent = tazel::writer::open(TAZEL_BIG_ENDIAN).value();
    tazel::writer elsewhere;
    EXPECT_EQ(parent.leb128_prefixed([&](tazel::writer &in) {
        elsewhere = std::move(parent);
        return in.write<uint8_t>(1);
    }), TAZEL_INVALID_ARG);
    EXPECT_EQ(elsewhere.size(), 0u);
}

// ---------------------------------------------------------------- bit codes

// "0100 1" -> bytes, MSB first, padded with zero bits.
Bytes bit_string(const std::string &bits) {
    Bytes out((bits.size() + 7) / 8, 0);
    size_t i = 0;
    for (char ch : bits) {
        if (ch != '0' && ch != '1') continue;
        if (ch == '1') out[i / 8] = uint8_t(out[i / 8] | 0x80 >> (i % 8));
        ++i;
    }
    out.resize((i + 7) / 8);
    return out;
}

TEST(CxxExpGolomb, WorkedCodes) {
    // The codes of the first values, back to back, then the largest.
    const struct { const char *code; uint32_t ue; int32_t se; } codes[] = {
        {"1", 0, 0}, {"010", 1, 1}, {"011", 2, -1}, {"00100", 3, 2}, {"00101", 4, -2},
        {"00110", 5, 3}, {"00111", 6, -3}, {"0001000", 7, 4}, {"0001001", 8, -4}, {"000011111", 30, -15},
        {"0000000000000000000000000000000 1 1111111111111111111111111111111", 0xFFFFFFFEu, -0x7FFFFFFF},
        {"0000000000000000000000000000000 1 1111111111111111111111111111110", 0xFFFFFFFDu, 0x7FFFFFFF},
    };
    std::string all;
    for (const auto &c : codes) all += c.code;
    const Bytes data = bit_string(all);
    auto ue = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
    auto se = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(ue && se);
    for (const auto &c : codes) {
        EXPECT_EQ(ue->read_ue().value(), c.ue) << c.code;
        EXPECT_EQ(se->read_se().value(), c.se) << c.code;
    }
}

TEST(CxxExpGolomb, FailuresSayWhereTheyStopped) {
    const struct { const char *bits; tazel_status want; size_t tell; uint64_t next4; } cases[] = {
        // 32 zeros: refused, the zeros consumed; the cursor at byte 4.
        {"00000000 00000000 00000000 00000000 1 0101 000", TAZEL_INVALID_ARG, 4, 0x5},
        // Only zeros: the data ends inside the prefix, every bit consumed.
        {"00000000 00000000", TAZEL_EOF, 2, 0},
        // The suffix is cut short: the bits left are consumed.
        {"00001 010", TAZEL_EOF, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        const Bytes data = bit_string(c.bits);
        auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->read_ue().status(), c.want);
        EXPECT_EQ(r->tell(), c.tell);
        if (c.want == TAZEL_INVALID_ARG) {
            EXPECT_EQ(r->read_bits(1).value(), 1u);
            EXPECT_EQ(r->read_bits(4).value(), c.next4);
        } else {
            EXPECT_EQ(r->remaining(), 0u);
        }
    }
}

TEST(CxxZigzag, Table) {
    const struct { int64_t v; uint64_t u; } wide[] = {
        {0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {63, 126}, {-64, 127}, {INT64_MAX, UINT64_MAX - 1}, {INT64_MIN, UINT64_MAX},
    };
    for (const auto &c : wide) {
        EXPECT_EQ(tazel::zigzag_encode(c.v), c.u) << c.v;
        EXPECT_EQ(tazel::zigzag_decode(c.u), c.v) << c.u;
    }
    const struct { int32_t v; uint32_t u; } narrow[] = {{0, 0}, {-1, 1}, {1, 2}, {INT32_MAX, UINT32_MAX - 1}, {INT32_MIN, UINT32_MAX}};
    for (const auto &c : narrow) {
        EXPECT_EQ(tazel::zigzag_encode(c.v), c.u) << c.v;
        EXPECT_EQ(tazel::zigzag_decode(c.u), c.v) << c.u;
    }
    static_assert(tazel::zigzag_decode(tazel::zigzag_encode(int64_t(-300))) == -300, "usable in constant expressions");
}

// Every spelling of a signed or unsigned integer finds the code of its
// width, whichever of them int64_t is on the target; narrower ones take the
// 32-bit code.
template <class S, class U, class WantU, class WantS> void zigzag_spelling() {
    static_assert(std::is_same_v<decltype(tazel::zigzag_encode(S(-1))), WantU>, "");
    static_assert(std::is_same_v<decltype(tazel::zigzag_decode(U(1))), WantS>, "");
    const S lo = std::numeric_limits<S>::min(), hi = std::numeric_limits<S>::max();
    EXPECT_EQ(tazel::zigzag_encode(S(-2)), WantU(3));
    EXPECT_EQ(tazel::zigzag_encode(hi), WantU(WantU(hi) * 2));
    EXPECT_EQ(tazel::zigzag_encode(lo), WantU(WantU(hi) * 2 + 1));
    EXPECT_EQ(tazel::zigzag_decode(U(3)), WantS(-2));
    EXPECT_EQ(tazel::zigzag_decode(tazel::zigzag_encode(lo)), WantS(lo));
    EXPECT_EQ(tazel::zigzag_decode(std::numeric_limits<U>::max()), WantS(-WantS(std::numeric_limits<U>::max() / 2) - 1));
}
template <class S, class U> void zigzag_spelling_by_width() {
    if constexpr (sizeof(S) == 8) zigzag_spelling<S, U, uint64_t, int64_t>();
    else zigzag_spelling<S, U, uint32_t, int32_t>();
}

TEST(CxxZigzag, EverySpellingOfAnInteger) {
    zigzag_spelling_by_width<signed char, unsigned char>();
    zigzag_spelling_by_width<short, unsigned short>();
    zigzag_spelling_by_width<int, unsigned>();
    zigzag_spelling_by_width<long, unsigned long>();
    zigzag_spelling_by_width<long long, unsigned long long>();
    zigzag_spelling_by_width<int64_t, uint64_t>();
    zigzag_spelling_by_width<intptr_t, uintptr_t>();
    zigzag_spelling_by_width<ptrdiff_t, size_t>();
}

// ---------------------------------------------------------------- handles and results

static_assert(std::is_trivially_copyable_v<tazel::reader> && std::is_nothrow_default_constructible_v<tazel::reader>,
              "a reader is a value: a copy is a second cursor");
static_assert(!std::is_copy_constructible_v<tazel::writer> && std::is_nothrow_move_constructible_v<tazel::writer>, "");
static_assert(!std::is_copy_constructible_v<tazel::result<tazel::writer>>, "a result is move-only when T is");
static_assert(std::is_nothrow_move_assignable_v<tazel::result<tazel::reader>>, "");
static_assert(std::is_copy_constructible_v<tazel::result<uint32_t>>, "");

// Every way of opening a reader, by what it answers: a null pointer with a
// size and an order other than the two are refused, by every route, and so
// is a base offset that would put the end past SIZE_MAX.  No route can run
// out of memory: nothing is allocated.
TEST(CxxHandle, OpenTellsTheCausesApart) {
    const uint8_t four[4] = {1, 2, 3, 4};
    const uint8_t *const none = nullptr;
    const struct { const char *what; tazel::result<tazel::reader> opened; tazel_status want; } cases[] = {
        {"null, 1 byte", tazel::reader::open(nullptr, 1, TAZEL_BIG_ENDIAN), TAZEL_INVALID_ARG},
        {"null, SIZE_MAX bytes", tazel::reader::open(nullptr, SIZE_MAX, TAZEL_BIG_ENDIAN), TAZEL_INVALID_ARG},
        {"bytes_view(null, 5)", tazel::reader::open(tazel::bytes_view(none, 5), TAZEL_BIG_ENDIAN), TAZEL_INVALID_ARG},
        {"bytes_view(null, 5) at 7", tazel::reader::open(tazel::bytes_view(none, 5), TAZEL_BIG_ENDIAN, 7), TAZEL_INVALID_ARG},
        {"a default reader's data, 5 bytes", tazel::reader::open(tazel::reader().data(), 5, TAZEL_BIG_ENDIAN), TAZEL_INVALID_ARG},
        {"order 2", tazel::reader::open(four, 1, tazel_endian(2)), TAZEL_INVALID_ARG},
        {"order -1", tazel::reader::open(four, 1, tazel_endian(-1)), TAZEL_INVALID_ARG},
        {"order 256, a view", tazel::reader::open(tazel::bytes_view(four, 4), tazel_endian(256)), TAZEL_INVALID_ARG},
        {"base one past the last", tazel::reader::open(four, 4, TAZEL_BIG_ENDIAN, SIZE_MAX - 3), TAZEL_INVALID_ARG},
        {"base SIZE_MAX", tazel::reader::open(four, TAZEL_BIG_ENDIAN, SIZE_MAX), TAZEL_INVALID_ARG},
        {"base the last that fits", tazel::reader::open(four, 4, TAZEL_BIG_ENDIAN, SIZE_MAX - 4), TAZEL_OK},
        {"nothing at SIZE_MAX", tazel::reader::open(four, 0, TAZEL_BIG_ENDIAN, SIZE_MAX), TAZEL_OK},
        {"null, 0 bytes", tazel::reader::open(nullptr, 0, TAZEL_BIG_ENDIAN), TAZEL_OK},
        {"bytes_view(null, 0)", tazel::reader::open(tazel::bytes_view(none, 0), TAZEL_LITTLE_ENDIAN, 9), TAZEL_OK},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.opened.status(), c.want) << c.what;
    }
    // The offset is where the copy stands: every position counts from it.
    auto at = tazel::reader::open(four, 4, TAZEL_BIG_ENDIAN, SIZE_MAX - 4).value();
    EXPECT_EQ(at.base_offset(), SIZE_MAX - 4);
    ASSERT_EQ(at.skip(4), TAZEL_OK);
    EXPECT_EQ(at.absolute_tell(), SIZE_MAX);
    EXPECT_EQ(at.tell(), 4u);

    EXPECT_EQ(tazel::writer::open(tazel_endian(256)).status(), TAZEL_INVALID_ARG);
    if (kSize64) {
        auto huge = tazel::writer::open(TAZEL_BIG_ENDIAN, SIZE_MAX / 2);
        // The buffer escapes: a compiler may drop an allocation nothing uses,
        // and then the open succeeds.
        const uint8_t *volatile seen = huge ? huge->bytes().data() : nullptr;
        (void)seen;
        EXPECT_EQ(huge.status(), TAZEL_OOM);
    }
    // (a writer's buffer that cannot be allocated is in writer_alloc_test.cpp, which can fail malloc)
}

// Any contiguous range of 1-byte elements opens a reader over its own
// bytes, with or without a base offset: no copy.
template <class Range> void open_range_rows(const char *what, const Range &range, const uint8_t *bytes) {
    SCOPED_TRACE(what);
    tazel::result<tazel::reader> r = tazel::reader::open(range, TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->data(), bytes) << "the range's own bytes";
    EXPECT_EQ(r->size(), 4u);
    EXPECT_EQ(r->read<uint32_t>().value(), 0x61626364u);
    tazel::result<tazel::reader> at = tazel::reader::open(range, TAZEL_LITTLE_ENDIAN, 100);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->read<uint16_t>().value(), 0x6261);
    EXPECT_EQ(at->absolute_tell(), 102u);
    EXPECT_EQ(tazel::reader::open(range, TAZEL_BIG_ENDIAN, SIZE_MAX - 3).status(), TAZEL_INVALID_ARG);
}

TEST(CxxHandle, OpensOverAnyByteRange) {
    const std::vector<uint8_t> vec = {0x61, 0x62, 0x63, 0x64};
    std::vector<uint8_t> mutable_vec = vec;
    const std::array<uint8_t, 4> arr = {0x61, 0x62, 0x63, 0x64};
    const std::string str = "abcd";
    const std::string_view view = str;
    const std::vector<char> chars(str.begin(), str.end());
    const std::vector<signed char> signed_chars(str.begin(), str.end());
    const std::vector<std::byte> bytes = {std::byte{0x61}, std::byte{0x62}, std::byte{0x63}, std::byte{0x64}};
    const uint8_t c_array[4] = {0x61, 0x62, 0x63, 0x64};
    const std::byte byte_array[4] = {std::byte{0x61}, std::byte{0x62}, std::byte{0x63}, std::byte{0x64}};
    const tazel::bytes_view bv(vec.data(), vec.size());
    open_range_rows("std::vector<uint8_t>", vec, vec.data());
    open_range_rows("a non-const std::vector<uint8_t>", mutable_vec, mutable_vec.data());
    open_range_rows("std::array<uint8_t, 4>", arr, arr.data());
    open_range_rows("std::string", str, reinterpret_cast<const uint8_t *>(str.data()));
    open_range_rows("std::string_view", view, reinterpret_cast<const uint8_t *>(view.data()));
    open_range_rows("std::vector<char>", chars, reinterpret_cast<const uint8_t *>(chars.data()));
    open_range_rows("std::vector<signed char>", signed_chars, reinterpret_cast<const uint8_t *>(signed_chars.data()));
    open_range_rows("std::vector<std::byte>", bytes, reinterpret_cast<const uint8_t *>(bytes.data()));
    open_range_rows("uint8_t[4]", c_array, c_array);
    open_range_rows("std::byte[4]", byte_array, reinterpret_cast<const uint8_t *>(byte_array));
    open_range_rows("tazel::bytes_view", bv, vec.data());
    // Temporaries that only borrow: the bytes outlive them.
    EXPECT_EQ(tazel::reader::open(std::string_view(str), TAZEL_BIG_ENDIAN)->size(), 4u);
    EXPECT_EQ(tazel::reader::open(tazel::bytes_view(arr.data(), 2), TAZEL_BIG_ENDIAN)->size(), 2u);
}

// Fields are chosen by size and signedness, whatever the integer is spelt:
// each spelling reads, peeks, reads at an offset, reads into and writes
// back the pattern of its width, signed or not.
template <class T> void spelling_rows(const char *what) {
    SCOPED_TRACE(what);
    static_assert(std::is_same_v<decltype(std::declval<tazel::reader &>().read<T>()), tazel::result<T>>, "");
    using U = typename std::make_unsigned<T>::type;
    const Bytes base = hex("FE DC BA 98 76 54 32 10");
    Bytes data;  // the value of width sizeof(T), again and again
    while (data.size() < 16) data.insert(data.end(), base.begin(), base.begin() + long(sizeof(T)));
    uint64_t pattern = 0;
    for (size_t k = 0; k < sizeof(T); ++k) pattern = pattern << 8 | data[k];
    const T want = static_cast<T>(static_cast<U>(pattern));
    EXPECT_EQ(want < 0, std::is_signed_v<T>) << "the top byte is FE";
    auto r = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
    EXPECT_EQ(r.peek<T>().value(), want);
    EXPECT_EQ(r.read_at<T>(sizeof(T)).value(), want);
    EXPECT_EQ(r.read<T>().value(), want);
    T into = 0;
    ASSERT_EQ(r.read_into(into), TAZEL_OK);
    EXPECT_EQ(into, want);
    EXPECT_EQ(r.tell(), 2 * sizeof(T));
    EXPECT_EQ(r.read_at<T>(data.size() - sizeof(T) + 1).status(), TAZEL_RANGE);
    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN).value();
    ASSERT_EQ(w.write<T>(want, TAZEL_BIG_ENDIAN), TAZEL_OK);
    ASSERT_EQ(w.write<T>(want), TAZEL_OK);
    ASSERT_EQ(w.size(), 2 * sizeof(T));
    for (size_t k = 0; k < sizeof(T); ++k) {
        EXPECT_EQ(w.bytes()[k], data[k]);
        EXPECT_EQ(w.bytes()[sizeof(T) + k], data[sizeof(T) - 1 - k]);
    }
    if constexpr (std::is_unsigned_v<T>) {
        auto b = tazel::reader::open(data, TAZEL_BIG_ENDIAN).value();
        EXPECT_EQ(b.read_bits<T>(int(8 * sizeof(T))).value(), want);
        EXPECT_EQ(b.read_bits<T>(int(8 * sizeof(T)) + 1).status(), TAZEL_INVALID_ARG) << "wider than T";
    }
}

TEST(CxxRead, EverySpellingOfAnInteger) {
    spelling_rows<signed char>("signed char");
    spelling_rows<unsigned char>("unsigned char");
    spelling_rows<short>("short");
    spelling_rows<unsigned short>("unsigned short");
    spelling_rows<int>("int");
    spelling_rows<unsigned>("unsigned");
    spelling_rows<long>("long");  // 4 bytes on 32-bit targets, 8 on 64-bit ones
    spelling_rows<unsigned long>("unsigned long");
    spelling_rows<long long>("long long");
    spelling_rows<unsigned long long>("unsigned long long");
    spelling_rows<int64_t>("int64_t");
    spelling_rows<intptr_t>("intptr_t");
    spelling_rows<size_t>("size_t");
    spelling_rows<ptrdiff_t>("ptrdiff_t");
    // Floats through the look-ahead and absolute reads too.
    const Bytes one = hex("3F800000 3FF0000000000000");
    auto r = tazel::reader::open(one, TAZEL_BIG_ENDIAN).value();
    EXPECT_EQ(r.peek<float>().value(), 1.0f);
    EXPECT_EQ(r.read_at<double>(4).value(), 1.0);
}

// A copy is a second cursor over the same bytes: it moves, changes order
// and fails on its own; assigning one reader to another puts it where the
// other stands.
TEST(CxxHandle, ACopyIsASecondCursor) {
    const Bytes data = hex("01 02 03 04 05");
    auto a = tazel::reader::open(data, TAZEL_LITTLE_ENDIAN, 10).value();
    ASSERT_EQ(a.read_bits(4).value(), 0u);
    tazel::reader b = a;
    EXPECT_EQ(cursor_of(b), (Cursor{0, 4}));
    EXPECT_EQ(b.base_offset(), 10u);
    EXPECT_EQ(b.read<uint16_t>().value(), 0x0302);
    ASSERT_EQ(b.set_order(TAZEL_BIG_ENDIAN), TAZEL_OK);
    EXPECT_EQ(b.read<uint32_t>().status(), TAZEL_EOF);
    EXPECT_EQ(cursor_of(a), (Cursor{0, 4})) << "the original has not moved";
    EXPECT_EQ(a.order(), TAZEL_LITTLE_ENDIAN);
    EXPECT_EQ(a.last_error(), TAZEL_OK);
    EXPECT_EQ(a.read<uint16_t>().value(), 0x0302);
    a = b;
    EXPECT_EQ(a.tell(), 3u);
    EXPECT_EQ(a.order(), TAZEL_BIG_ENDIAN);
    EXPECT_EQ(a.last_error(), TAZEL_EOF);
    EXPECT_EQ(a.read<uint16_t>().value(), 0x0405);
    a = tazel::reader();
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.base_offset(), 0u);
    EXPECT_EQ(b.remaining(), 2u);
}

// The moved-from writers are what this test looks at: the uses after a
// move are meant.
TEST(CxxHandle, MovedFromWriterIsEmptyAndHarmless) {
    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN).value();
    tazel::writer w2 = std::move(w);
    EXPECT_EQ(w.order(), TAZEL_BIG_ENDIAN) << "the default order";  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(w2.order(), TAZEL_LITTLE_ENDIAN);
    EXPECT_EQ(w.write<uint8_t>(1), TAZEL_INVALID_ARG);  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(w.reserve_u32().status(), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.leb128_prefixed([](tazel::writer &) { return TAZEL_OK; }), TAZEL_INVALID_ARG);
    EXPECT_EQ(w.bytes().size(), 0u);
    EXPECT_EQ(w.last_error(), TAZEL_INVALID_ARG);
    EXPECT_FALSE(w);
    EXPECT_EQ(w2.write<uint8_t>(1), TAZEL_OK);
    w = std::move(w2);  // into the empty one
    w2 = tazel::writer::open(TAZEL_BIG_ENDIAN).value();
    w = std::move(w2);  // frees w's buffer first (leaks show under ASan)
    EXPECT_EQ(w.size(), 0u);
    EXPECT_EQ(w.order(), TAZEL_BIG_ENDIAN);
    tazel::writer &same = w;
    w = std::move(same);  // self-move keeps the buffer
    EXPECT_TRUE(w);
}

TEST(CxxResult, AccessorsAndFailure) {
    const Bytes data = hex("2A");
    auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN);
    ASSERT_TRUE(r);
    auto ok = r->read<uint8_t>();
    auto eof = r->read<uint8_t>();
    EXPECT_TRUE(static_cast<bool>(ok));
    EXPECT_EQ(ok.message(), "ok");
    EXPECT_EQ(eof.status(), TAZEL_EOF);
    EXPECT_EQ(eof.message(), "eof");
    EXPECT_EQ(eof.value_or(7), 7);
    EXPECT_EQ(ok.value_or(7), 0x2A);
    EXPECT_EQ(tazel::message(TAZEL_OOM), "oom");
    try {
        (void)eof.value_or_throw();
        ADD_FAILURE() << "no throw";
    } catch (const tazel::error &e) {
        EXPECT_EQ(e.status(), TAZEL_EOF);
        EXPECT_STREQ(e.what(), "eof");
    }
    EXPECT_EQ(ok.value_or_throw(), 0x2A);
    EXPECT_TRUE(ok.has_value());
    EXPECT_FALSE(eof.has_value());
}

TEST(CxxResult, FailOfOkIsNoSuccess) {
    const auto r = tazel::result<uint32_t>::fail(TAZEL_OK);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.status(), TAZEL_INVALID_ARG);
}

TEST(CxxResult, Chaining) {
    const Bytes data = hex("03 61 62 63 05");
    auto r = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN).value();
    // and_then: the next read only after a success; its failure passes on.
    auto text = r.read<uint8_t>().and_then([&](uint8_t n) { return r.view(n); });
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 3u);
    auto cut = r.read<uint8_t>().and_then([&](uint8_t n) { return r.view(n); });
    EXPECT_EQ(cut.status(), TAZEL_EOF);
    int calls = 0;
    auto skipped = r.read<uint8_t>().and_then([&](uint8_t) { ++calls; return tazel::result<int>(1); });
    EXPECT_EQ(skipped.status(), TAZEL_EOF);
    EXPECT_EQ(calls, 0) << "no call on a failure";
    // transform: the value mapped, the failure kept.
    EXPECT_EQ(tazel::result<int>(20).transform([](int v) { return v / 8.0; }).value(), 2.5);
    EXPECT_EQ(tazel::result<int>::fail(TAZEL_RANGE).transform([](int v) { return v + 1; }).status(), TAZEL_RANGE);
    // or_else: a way out of a failure only.
    auto fallback = [&](tazel_status s) { ++calls; return tazel::result<int>(s == TAZEL_EOF ? -1 : -2); };
    EXPECT_EQ(tazel::result<int>::fail(TAZEL_EOF).or_else(fallback).value(), -1);
    EXPECT_EQ(tazel::result<int>(5).or_else(fallback).value(), 5);
    EXPECT_EQ(calls, 1);
    // A move-only value moves through: a sub-reader made and read in one chain.
    auto r2 = tazel::reader::open(data.data(), data.size(), TAZEL_BIG_ENDIAN).value();
    auto first = r2.sub_reader(2).and_then([](tazel::reader sub) { return sub.read<uint16_t>(); });
    EXPECT_EQ(first.value(), 0x0361);
    auto base = r2.sub_reader(2).transform([](const tazel::reader &sub) { return sub.base_offset(); });
    EXPECT_EQ(base.value(), 2u);
}

TEST(CxxResultDeathTest, ValueOfAFailureTraps) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto failed = tazel::result<uint32_t>::fail(TAZEL_EOF);
    EXPECT_DEATH((void)failed.value(), "");
    EXPECT_DEATH((void)*tazel::reader::open(nullptr, 1, TAZEL_BIG_ENDIAN), "");
}

// The one line a failed value() writes names the status and the caller's
// file and line; * and -> name the status.
void report_in_my_words(const tazel::failure &f) {
    (void)fprintf(stderr, "mine: %s at line %u\n", tazel_strerror(f.status), f.place.line());
}
TEST(CxxResultDeathTest, AFailureSaysWhatAndWhere) {
    // fast: no re-exec of the program, which an emulator running it (qemu-user) cannot follow.
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto eof = tazel::result<uint32_t>::fail(TAZEL_EOF);
    const auto range = tazel::result<tazel::bytes_view>::fail(TAZEL_RANGE);
    const auto at = [](int line) { return "cxx_test.cpp:" + std::to_string(line) + ": "; };
    const struct { std::function<void()> use; std::string says; } cases[] = {
        {[&] { (void)eof.value(); }, at(__LINE__) + "[^\n]*: tazel: value\\(\\) of a failed result: eof\n"},
        {[&] { (void)tazel::result<int>::fail(TAZEL_OOM).value(); }, at(__LINE__) + "[^\n]*: oom\n"},
        {[&] { (void)*eof; }, "tazel: value of a failed result, place unknown [^\n]*: eof\n"},
        {[&] { (void)range->size(); }, "tazel: value of a failed result, place unknown [^\n]*: range\n"},
        {[&] { (void)tazel::set_failure_reporter(report_in_my_words), (void)eof.value(); },
         "mine: eof at line " + std::to_string(__LINE__ - 1) + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_DEATH(c.use(), c.says);
    }
}

TEST(CxxResult, AReporterReplacesTheLineAndComesBack) {
    EXPECT_EQ(tazel::set_failure_reporter(report_in_my_words), nullptr);
    EXPECT_EQ(tazel::set_failure_reporter(nullptr), &report_in_my_words);
}

// The engine's runs, strings and growth through the face, at every length
// around the short-run bound: writes into a buffer that grows at each (a
// first capacity of 1) and into one that does not, from outside the buffer
// and from the writer's own bytes, including a run that reaches past what
// is written into itself; then every one read back, the last string with
// fewer than 16 bytes behind it.
TEST(CxxEnginePaths, RunsAndStringsAtEveryLengthThroughTheFace) {
    for (size_t len = 0; len <= 40; ++len) {
        for (size_t cap : {size_t(1), size_t(4096)}) {
            SCOPED_TRACE(testing::Message() << "len " << len << ", first capacity " << cap);
            std::string text(len, '\0');
            for (size_t i = 0; i < len; ++i) text[i] = static_cast<char>('a' + i % 26);
            auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN, cap).value();
            ASSERT_EQ(w.write_string_u32(text), TAZEL_OK);
            ASSERT_EQ(w.write_bytes(text.data(), len), TAZEL_OK);
            // The writer's own bytes: the payload written first, as a run and as a string.
            ASSERT_EQ(w.write_bytes(w.bytes().data() + 4, len), TAZEL_OK);
            ASSERT_EQ(w.write_string_u32(std::string_view(reinterpret_cast<const char *>(w.bytes().data()) + 4, len)),
                      TAZEL_OK);
            // A run that starts two bytes before the end and runs on into itself.
            const size_t before = w.size();
            ASSERT_EQ(w.write_bytes(w.bytes().data() + before - 2, len), TAZEL_OK);
            std::string echo;
            for (size_t i = 0; i < len; ++i) echo += static_cast<char>(w.bytes()[before - 2 + i]);
            ASSERT_EQ(w.write_string_u32(text), TAZEL_OK);

            const tazel::bytes_view all = w.bytes();
            auto r = tazel::reader::open(all.data(), all.size(), TAZEL_LITTLE_ENDIAN).value();
            char dst[64];
            std::vector<uint8_t> run(len + 1);
            EXPECT_EQ(r.read_string_u32(dst, sizeof dst, 64).value(), len);
            EXPECT_EQ(std::string_view(dst, len), text);
            ASSERT_EQ(r.read_bytes(run.data(), len), TAZEL_OK);
            EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(run.data()), len), text);
            ASSERT_EQ(r.read_bytes(run.data(), len), TAZEL_OK);
            EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(run.data()), len), text);
            EXPECT_EQ(r.read_string_u32(dst, sizeof dst, 64).value(), len);
            EXPECT_EQ(std::string_view(dst, len), text);
            ASSERT_EQ(r.read_bytes(run.data(), len), TAZEL_OK);
            EXPECT_EQ(std::string_view(reinterpret_cast<const char *>(run.data()), len), echo);
            EXPECT_EQ(r.read_string_u32(dst, sizeof dst, 64).value(), len);
            EXPECT_EQ(std::string_view(dst, len), text);
            EXPECT_EQ(r.remaining(), 0u);
        }
    }
}

}  // namespace
