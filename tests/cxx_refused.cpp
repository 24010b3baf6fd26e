// SPDX-License-Identifier: MIT
// Each REFUSE case must fail to compile, with the reason the header gives
// (tests/cmake/check-compile-fails.cmake); REFUSE 0 must compile, so that a broken
// command line cannot pass for a refusal.
#include "tazel.hpp"

#include <array>
#include <string>
#include <vector>
#if __cplusplus >= 202002L
#  include <span>
#endif

void refused(tazel::reader &r, tazel::writer &w);
void refused(tazel::reader &r, tazel::writer &w) {
    uint8_t x = 1;
    char c = 0;
    (void)r;
    (void)w;
    (void)x;
    (void)c;
#if REFUSE == 0
    (void)r.read<uint8_t>();
    (void)w.write<uint8_t>(static_cast<uint8_t>(x + 1));
    // Every integer spelling of 1, 2, 4 or 8 bytes, and the floats, by every read.
    (void)r.read<signed char>();
    (void)r.read<long>();
    (void)r.read<long long>(TAZEL_LITTLE_ENDIAN);
    (void)r.peek<int16_t>();
    (void)r.read_at<float>(0);
    (void)r.read_bits<unsigned long>(3);
    long long ll = 0;
    unsigned long ul = 0;
    (void)r.read_into(ll, ul);
    (void)w.write<unsigned long long>(1);
    (void)w.write<long>(-1, TAZEL_BIG_ENDIAN);
    // Ranges of bytes, and temporaries that borrow: the bytes outlive them.
    static const char text[] = "abcd";
    static const uint8_t raw[4] = {};
    std::string kept(text);
    std::vector<uint8_t> vec(4);
    const std::array<uint8_t, 4> arr = {};
    (void)tazel::reader::open(std::string_view(text), TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(kept, TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(vec, TAZEL_BIG_ENDIAN, 8);
    (void)tazel::reader::open(arr, TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(raw, TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(tazel::bytes_view(&x, 1), TAZEL_BIG_ENDIAN);
    (void)tazel::zigzag_encode(static_cast<long long>(x));
    (void)tazel::zigzag_decode(static_cast<unsigned long long>(x));
    // The bulk members over every kind of field and range they take.
    uint32_t a = 0, b24 = 0;
    char type[4] = {};
    uint16_t pair[2] = {};
    std::vector<uint32_t> words(4);
    (void)r.read_record(a, type, tazel::as_u24(b24), pair);
    (void)r.read_array(words);
    (void)r.read_array(pair, TAZEL_BIG_ENDIAN);
    (void)w.write_array(words);
    (void)w.write_array(static_cast<const std::vector<uint32_t> &>(words));
#  if __cplusplus >= 202002L
    static const std::byte bytes[2] = {};
    std::vector<std::byte> byte_vec(2);
    (void)tazel::reader::open(std::span<const std::byte>(bytes), TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(std::span<const uint8_t>(raw), TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(byte_vec, TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(bytes, TAZEL_BIG_ENDIAN);
#  endif
#elif REFUSE == 1
    (void)r.read<char>();  // char is neither int8_t nor uint8_t
#elif REFUSE == 2
    (void)r.read<bool>();
#elif REFUSE == 3
    (void)r.read<long double>();
#elif REFUSE == 4
    (void)r.read<wchar_t>(TAZEL_LITTLE_ENDIAN);  // text, whatever its width
#elif REFUSE == 5
    (void)r.peek<bool>();
#elif REFUSE == 6
    (void)w.write<bool>(true);
#elif REFUSE == 7
    (void)w.write<char>('A');
#elif REFUSE == 8
    (void)w.write(x + 1);  // the type must be named: x + 1 is an int
#elif REFUSE == 9
    (void)r.read_into(x, c);
#elif REFUSE == 10
    r.read<uint8_t>();  // a result must be looked at
#elif REFUSE == 11
    (void)tazel::reader::open(std::string(40, 'x'), TAZEL_BIG_ENDIAN);  // freed at the end of the statement
#elif REFUSE == 12
    (void)tazel::reader::open(std::vector<uint8_t>(4), TAZEL_BIG_ENDIAN);
#elif REFUSE == 13
    (void)tazel::reader::open(std::array<uint8_t, 4>{}, TAZEL_BIG_ENDIAN, 16);
#elif REFUSE == 14
    (void)tazel::zigzag_encode(4u);  // an encoding is already unsigned
#elif REFUSE == 15
    (void)r.read_at<char16_t>(0);
#elif REFUSE == 16
    (void)w.write<char32_t>(U'A');
#elif REFUSE == 17
    const std::vector<uint16_t> wide(4);
    (void)tazel::reader::open(wide, TAZEL_BIG_ENDIAN);  // elements of 2 bytes: their order is unknown
#elif REFUSE == 18
    static const int words[4] = {};
    (void)tazel::reader::open(words, TAZEL_BIG_ENDIAN);
#elif REFUSE == 19
    (void)tazel::reader::open(std::vector<std::byte>(4), TAZEL_BIG_ENDIAN);
#elif REFUSE == 20
    (void)tazel::reader::open(std::array<std::byte, 4>{}, TAZEL_BIG_ENDIAN);
#elif REFUSE == 21
    (void)r.read<char8_t>();
#elif REFUSE == 22
    const std::span<const uint32_t> words;
    (void)tazel::reader::open(words, TAZEL_BIG_ENDIAN);
#elif REFUSE == 50
    (void)r.read_bits<bool>(1);  // a flag is read_bits<uint8_t>(1) != 0
#elif REFUSE == 51
    (void)r.read_bits<int32_t>(5);  // the bits are unsigned: no sign to extend
#elif REFUSE == 52
    (void)r.read_bits<char>(7);
#elif REFUSE == 60
    const uint32_t fixed = 0;
    (void)r.read_record(x, fixed);
#elif REFUSE == 61
    (void)r.read_record(x, uint16_t{});
#elif REFUSE == 62
    (void)r.read_record(c);  // an array of char is bytes, one char no number
#elif REFUSE == 63
    (void)r.read_record();
#elif REFUSE == 64
    const std::vector<uint32_t> fixed(4);
    (void)r.read_array(fixed);
#elif REFUSE == 65
    const bool flags[2] = {};
    (void)w.write_array(flags, 2);
#endif
}
