// Small helpers shared by the test files.
#ifndef TAZEL_TEST_SUPPORT_H
#define TAZEL_TEST_SUPPORT_H

#include <stdint.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tazel.h"

using Bytes = std::vector<uint8_t>;

// "12 34 ab" -> {0x12, 0x34, 0xAB}.  Spaces are optional separators.
inline Bytes hex(const std::string &text) {
    Bytes out;
    int nibbles = 0;
    unsigned acc = 0;
    for (char c : text) {
        unsigned v;
        if (c >= '0' && c <= '9') v = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') v = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v = unsigned(c - 'A' + 10);
        else continue;
        acc = acc << 4 | v;
        if (++nibbles == 2) {
            out.push_back(uint8_t(acc));
            nibbles = 0;
            acc = 0;
        }
    }
    return out;
}

// Every 32-bit byte-order value the library must refuse.
inline const std::vector<tazel_endian> &invalid_orders() {
    static const std::vector<tazel_endian> orders = {
        tazel_endian(2), tazel_endian(7), tazel_endian(256), tazel_endian(0x7FFFFFFF),
        tazel_endian(-1) /* all 32 bits set */};
    return orders;
}

// A string length the 32-bit prefix cannot hold exists only with a 64-bit
// size_t; kOverU32 is 2^32 there and 0 with 32 bits, where no case uses it.
constexpr bool kSize64 = SIZE_MAX > UINT32_MAX;
constexpr size_t kOverU32 = size_t(uint64_t(1) << 32);

inline const char *order_name(tazel_endian e) { return e == TAZEL_BIG_ENDIAN ? "big" : "little"; }

// A reader over its own copy of the bytes, with a way to put the cursor at
// any (pos, bit_pos) and to observe the whole cursor afterwards.
struct TestReader {
    Bytes bytes;
    tazel_reader *r;

    explicit TestReader(Bytes data, tazel_endian e = TAZEL_BIG_ENDIAN) : bytes(std::move(data)) {
        r = tazel_open(bytes.empty() ? nullptr : bytes.data(), bytes.size(), e);
    }
    ~TestReader() { tazel_close(r); }
    TestReader(const TestReader &) = delete;
    TestReader &operator=(const TestReader &) = delete;

    // Cursor at byte pos with bit_pos bits of it taken; records TAZEL_OK.
    bool place(size_t pos, unsigned bit_pos) {
        if (tazel_seek(r, pos) != TAZEL_OK) return false;
        uint64_t ignored;
        return bit_pos == 0 || tazel_bits(r, int(bit_pos), &ignored) == TAZEL_OK;
    }

    // The bit position is not an accessor: count the single bits it takes
    // to reach the next byte, then put the cursor back.  This records a
    // status, so read tazel_last_error first.
    unsigned bit_pos() {
        const size_t pos = tazel_tell(r);
        if (pos == tazel_size(r)) return 0;
        unsigned taken = 0;
        uint64_t bit;
        while (tazel_tell(r) == pos && tazel_bits(r, 1, &bit) == TAZEL_OK) ++taken;
        const unsigned result = 8 - taken;
        place(pos, result);
        return result;
    }
};

struct Cursor {
    size_t pos;
    unsigned bit_pos;
    bool operator==(const Cursor &o) const { return pos == o.pos && bit_pos == o.bit_pos; }
};
inline std::ostream &operator<<(std::ostream &os, const Cursor &c) {
    return os << "(pos " << c.pos << ", bit " << c.bit_pos << ")";
}
inline Cursor cursor_of(TestReader &t) { return Cursor{tazel_tell(t.r), t.bit_pos()}; }

#endif
