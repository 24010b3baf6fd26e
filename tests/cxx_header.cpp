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

int parse(const uint8_t *p, size_t n);
int parse(const uint8_t *p, size_t n) {
    auto opened = tazel::reader::open(p, n, TAZEL_BIG_ENDIAN);
    if (!opened) return -1;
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
    int sum = 0;
    const tazel::fields_status fields = r.read_into(u8, i8, u16, i16, u32, i32, u64, i64, f32, f64);
    if (fields != TAZEL_OK) sum += static_cast<int>(fields.fields_read());
    sum += r.read<uint32_t>(TAZEL_LITTLE_ENDIAN).ok() + r.read<double>(TAZEL_LITTLE_ENDIAN).ok();
    sum += r.peek<uint64_t>(TAZEL_LITTLE_ENDIAN).ok() + r.read_at<uint16_t>(1, TAZEL_LITTLE_ENDIAN).ok();
    {
        auto scope = r.with_order(TAZEL_LITTLE_ENDIAN);
        sum += scope.status() == TAZEL_OK;
    }
    auto sub = r.sub_reader(2);
    if (sub) sum += sub->read_ue().ok() + sub->read_se().ok();
    sum += r.view(1).ok() + r.view_at(0, 1).ok() + r.string_view_u32(8).ok() + r.cstring_view(8).ok();
    sum += r.seek_relative(-1) == TAZEL_OK;
    sum += static_cast<int>(r.absolute_tell() + r.base_offset());
    auto win = r.sub_window(2);
    if (win) {
        sum += win->read_into(u8, i8, u16, i16, u32, i32, u64, i64, f32, f64).status() == TAZEL_OK;
        sum += win->read<double>(TAZEL_LITTLE_ENDIAN).ok() + win->view(1).ok() + win->sub_window(1).ok();
        sum += (win->skip(1) == TAZEL_OK) + (win->seek(0) == TAZEL_OK);
        sum += static_cast<int>(win->absolute_tell() + win->remaining());
    }
    sum += tazel::window::open(tazel::bytes_view(p, n), TAZEL_BIG_ENDIAN).ok();
    sum += tazel::reader::open(tazel::bytes_view(p, n), TAZEL_BIG_ENDIAN).ok();
    // A result's chains, and a failure's place.
    sum += r.read<uint8_t>()
               .and_then([&](uint8_t k) { return r.view(k); })
               .transform([](tazel::bytes_view v) { return v.size(); })
               .or_else([](tazel_status s) { return tazel::result<size_t>(s == TAZEL_EOF ? 0u : 1u); })
               .value_or(0) > 0;
    {
        const auto once = r.read<uint16_t>();
        sum += once.has_value() ? static_cast<int>(once.value(tazel::here())) : 0;
        sum += static_cast<int>(tazel::here().line());
    }
    (void)tazel::set_failure_reporter(nullptr);
    sum += r.seek_from_end(0) == TAZEL_OK;
    sum += r.read_leb128().ok() + r.read_bits(3).ok();
    char buf[4];
    sum += r.read_string_u32(buf, sizeof buf, 3).ok() + (r.read_ascii(buf, 1) == TAZEL_OK);
#if __cplusplus >= 202002L
    const std::byte bytes[2] = {std::byte{1}, std::byte{2}};
    sum += tazel::reader::open(std::span<const std::byte>(bytes), TAZEL_BIG_ENDIAN).ok();
    sum += tazel::reader::open(std::span<std::byte>(), TAZEL_BIG_ENDIAN).ok();
#endif

    auto w = tazel::writer::open(TAZEL_LITTLE_ENDIAN);
    if (!w) return -2;
    auto mark = w->reserve_u32();
    sum += w->write<int8_t>(-1) == TAZEL_OK;
    sum += w->write<float>(1.5f, TAZEL_BIG_ENDIAN) == TAZEL_OK;
    sum += w->leb128_prefixed([](tazel::writer &m) { return m.write_leb128(tazel::zigzag_encode(int64_t(-2))); }) == TAZEL_OK;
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
