// SPDX-License-Identifier: MIT
// Each REFUSE case must fail to compile, with the reason the header gives
// (tests/check_compile_fails.cmake); REFUSE 0 must compile, so that a broken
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
    // Temporaries that borrow are taken: the bytes outlive them.
    static const char text[] = "abcd";
    std::string kept(text);
    (void)tazel::reader::open(std::string_view(text), TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(kept, TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(text, TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(tazel::bytes_view(&x, 1), TAZEL_BIG_ENDIAN);
    (void)tazel::zigzag_encode(static_cast<long long>(x));
    (void)tazel::zigzag_decode(static_cast<unsigned long long>(x));
#  if __cplusplus >= 202002L
    static const std::byte bytes[2] = {};
    std::vector<std::byte> vec(2);
    (void)tazel::reader::open(std::span<const std::byte>(bytes), TAZEL_BIG_ENDIAN);
    (void)tazel::reader::open(vec, TAZEL_BIG_ENDIAN);
#  endif
#elif REFUSE == 1
    (void)r.read<char>();  // char is neither int8_t nor uint8_t
#elif REFUSE == 2
    (void)r.read<bool>();
#elif REFUSE == 3
    (void)r.read<long double>();
#elif REFUSE == 4
    (void)r.peek<int16_t>();  // look-ahead reads are unsigned only
#elif REFUSE == 5
    (void)r.read_at<float>(0);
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
    (void)tazel::reader::open(std::vector<std::byte>(4), TAZEL_BIG_ENDIAN);
#elif REFUSE == 13
    (void)tazel::reader::open(std::array<std::byte, 4>{}, TAZEL_BIG_ENDIAN);
#elif REFUSE == 14
    (void)tazel::zigzag_encode(4u);  // an encoding is already unsigned
#elif REFUSE == 50
    (void)r.read_bits<bool>(1);  // a flag is read_bits<uint8_t>(1) != 0
#elif REFUSE == 51
    (void)r.read_bits<int32_t>(5);  // the bits are unsigned: no sign to extend
#endif
}
