// SPDX-License-Identifier: MIT
// tazel.hpp alone, every template instantiated, built as C++17 and C++20,
// with and without -fno-exceptions -fno-rtti (and, where exceptions are off,
// with TAZEL_CXX_EXCEPTIONS defined, which must then add nothing); the build
// fails on any warning.
#include "tazel.hpp"

#if __cplusplus >= 202002L
#  include <span>
#endif

namespace tazel_header_check {

// What a result holds, as a count: has_value() and the explicit bool.
template <class T> int got(const tazel::result<T> &r) { return r.has_value() + static_cast<bool>(r); }

// Declared just ahead of its definition because a function with external linkage and no earlier
// declaration draws a warning under -Wmissing-declarations, and a warning fails the build.
int parse(const uint8_t *p, size_t n);
// Folds the outcome of nearly every call into one sum, so that results are used and no call can be
// dropped as idle. A got() term adds 2 for a held value and 0 for a failure, a status comparison
// adds 1 or 0. The total has no meaning of its own; -1 and -2 mark a reader or a writer that did
// not open.
int parse(const uint8_t *p, size_t n) {
    auto opened = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!opened) return -1;
    // The cast does what std::move would, without this file having to include <utility>; value()
    // is then called on an rvalue.
    tazel::reader r = static_cast<tazel::result<tazel::reader> &&>(opened).value();
    uint8_t u8 = 0;
    int8_t i8 = 0;
    uint16_t u16 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    uint64_t u64 = 0;
    int64_t i64 = 0;
    float f32 = 0;
    double f64 = 0;
    // Every spelling of an integer, by its size and signedness.
    signed char sc = 0;
    unsigned char uc = 0;
    // int64_t names either long or long long, depending on the platform. The other one is still a
    // distinct type, which a template written for the fixed-width names alone would not match.
    long l = 0;
    unsigned long ul = 0;
    long long ll = 0;
    unsigned long long ull = 0;
    int sum = 0;
    const tazel::fields_status fields = r.read_into(u8, i8, u16, i16, u32, i32, u64, i64, f32, f64);
    if (fields != TAZEL_OK) sum += static_cast<int>(fields.fields_read());
    // Comparison binds tighter than +=, so this adds 1 when the status is TAZEL_OK and 0
    // otherwise.
    sum += r.read_into(sc, uc, l, ul, ll, ull).status() == TAZEL_OK;
    sum += got(r.read<uint32_t>(TAZEL_LITTLE_ENDIAN)) + got(r.read<double>(TAZEL_LITTLE_ENDIAN));
    sum += got(r.read<long long>()) + got(r.read<long>(TAZEL_LITTLE_ENDIAN)) + got(r.read<signed char>());
    sum += got(r.peek<uint64_t>(TAZEL_LITTLE_ENDIAN)) + got(r.read_at<uint16_t>(1, TAZEL_LITTLE_ENDIAN));
    sum += got(r.peek<int16_t>()) + got(r.peek<unsigned long long>()) + got(r.read_at<float>(0));
    sum += got(r.read_at<long>(0, TAZEL_BIG_ENDIAN)) + got(r.read_u24()) + got(r.read_i24(TAZEL_LITTLE_ENDIAN));
    {
        // Named so that it lives to the closing brace; an unnamed temporary would be gone at the
        // end of the statement.
        auto scope = r.with_order(TAZEL_LITTLE_ENDIAN);
        sum += scope.status() == TAZEL_OK;
    }
    // Sub-readers of any depth offer every read.
    auto sub = r.sub_reader(2);
    if (sub) {
        sum += got(sub->read_ue()) + got(sub->read_se()) + got(sub->read_bits<uint8_t>(3));
        auto deeper = sub->sub_reader(1);
        if (deeper) sum += got(deeper->read_leb128()) + got(deeper->string_view_u32(4)) + got(deeper->scan_u32(0, 0));
        sum += static_cast<int>(sub->absolute_tell() + sub->base_offset() + sub->remaining());
    }
    tazel::reader copy = r;  // a second cursor
    sum += copy.skip(1) == TAZEL_OK;
    sum += got(r.view(1)) + got(r.view_at(0, 1)) + got(r.string_view_u32(8)) + got(r.cstring_view(8));
    sum += got(r.text_view(2)) + got(r.view_leb128(3)) + got(r.string_view_leb128(3));
    sum += r.seek_relative(-1) == TAZEL_OK;
    sum += static_cast<int>(r.absolute_tell() + r.base_offset());
    sum += got(tazel::reader::open(tazel::bytes_view(p, n), TAZEL_BIG_ENDIAN));
    sum += got(tazel::reader::open(p, n, TAZEL_BIG_ENDIAN, 100)) + static_cast<int>(tazel::reader().size());
    // A result's chains, and a failure's place.
    sum += r.read<uint8_t>()
               .and_then([&](uint8_t k) { return r.view(k); })
               .transform([](tazel::bytes_view v) { return v.size(); })
               .or_else([](tazel_status s) { return tazel::result<size_t>(s == TAZEL_EOF ? 0u : 1u); })
               .value_or(0) > 0;
    {
        const auto once = r.read<uint16_t>();
        // value() of a failed result reports and ends the program, so has_value() is asked first.
        sum += once.has_value() ? static_cast<int>(once.value(tazel::here())) : 0;
        sum += static_cast<int>(tazel::here().line());
    }
    (void)tazel::set_failure_reporter(nullptr);
    sum += r.seek_from_end(0) == TAZEL_OK;
    // read_bits() has its type left out here, where the sub-reader's call names uint8_t, so both
    // spellings are compiled.
    sum += got(r.read_leb128()) + got(r.read_bits(3));
    char buf[4];
    // The parentheses are needed: + binds tighter than ==, and without them the whole sum would be
    // compared with TAZEL_OK.
    sum += got(r.read_string_u32(buf, sizeof buf, 3)) + (r.read_ascii(buf, 1) == TAZEL_OK);
#if __cplusplus >= 202002L
    // The ranges of C++20: spans of every byte type, a borrowed temporary included.
    const std::byte bytes[2] = {std::byte{1}, std::byte{2}};
    sum += got(tazel::reader::open(std::span<const std::byte>(bytes), TAZEL_BIG_ENDIAN));
    // A default span has a null pointer and no bytes.
    sum += got(tazel::reader::open(std::span<std::byte>(), TAZEL_BIG_ENDIAN));
    sum += got(tazel::reader::open(std::span<const uint8_t>(p, n), TAZEL_BIG_ENDIAN, 7));
    const std::span<const char> chars(reinterpret_cast<const char *>(p), n);
    sum += got(tazel::reader::open(chars, TAZEL_LITTLE_ENDIAN));
    sum += got(tazel::reader::open(bytes, TAZEL_BIG_ENDIAN));
    // Three elements and no terminator; the literal u8"abc" would make an array of four.
    const char8_t text[3] = {u8'a', u8'b', u8'c'};
    sum += got(tazel::reader::open(text, TAZEL_BIG_ENDIAN));
#endif

    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN);
    if (!w) return -2;
    // Reserved before the body, whose length is known only once the writes below are done; the
    // mark is kept for patch_length_u32().
    auto mark = w->reserve_u32();
    sum += w->write<int8_t>(-1) == TAZEL_OK;
    sum += w->write<float>(1.5f, TAZEL_BIG_ENDIAN) == TAZEL_OK;
    sum += (w->write<long long>(ll) == TAZEL_OK) + (w->write<unsigned long>(ul, TAZEL_BIG_ENDIAN) == TAZEL_OK);
    sum += w->write<signed char>(sc) == TAZEL_OK;
    // Zigzag turns -2 into 3, so the body is a single LEB128 byte.
    sum += w->leb128_prefixed([](tazel::writer &m) { return m.write_leb128(tazel::zigzag_encode(int64_t(-2))); }) == TAZEL_OK;
    // The source is the writer's own buffer, which may have to grow during this very write.
    sum += w->write_bytes_leb128(w->bytes()) == TAZEL_OK;
    {
        tazel::bit_writer bits(*w);
        // 5 takes three bits and 7 takes seven as Exp-Golomb (0001000), ten in all, so align() has
        // six bits left to fill.
        sum += (bits.write_bits(5, 3) == TAZEL_OK) + (bits.write_ue(7) == TAZEL_OK) + (bits.align() == TAZEL_OK);
    }
    // Each -3 encodes to 5, whatever its type, so this line adds 15; the next decodes 5 back to -3
    // three times and adds -9.
    sum += static_cast<int>(tazel::zigzag_encode(-3LL) + tazel::zigzag_encode(short(-3)) + tazel::zigzag_encode(-3L));
    sum += static_cast<int>(tazel::zigzag_decode(5ULL) + tazel::zigzag_decode(5UL) + tazel::zigzag_decode(uint8_t(5)));
    if (mark) sum += w->patch_length_u32(*mark) == TAZEL_OK;
    sum += static_cast<int>(w->bytes().size());
#if defined(TAZEL_HPP_THROWS)
    sum += static_cast<int>(r.read<uint8_t>().value_or_throw());
#endif
    return sum;
}

}  // namespace tazel_header_check
