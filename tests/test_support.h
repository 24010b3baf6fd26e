// SPDX-License-Identifier: MIT
// Helpers shared by the unit tests and the model harness (tests/model);
// nothing here depends on either.
#ifndef TAZEL_TEST_SUPPORT_H
#define TAZEL_TEST_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tazel.h"

using Bytes = std::vector<uint8_t>;

// GoogleTest prints a status by its name ("eof (1)"), not as a bare number.
inline void PrintTo(tazel_status s, std::ostream *os) { *os << tazel_strerror(s) << " (" << int(s) << ")"; }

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
        tazel_endian(0xFFFFFFFFu) /* all 32 bits set */};
    return orders;
}

// A string length the 32-bit prefix cannot hold exists only with a 64-bit
// size_t; kOverU32 is 2^32 there and 0 with 32 bits, where no case uses it.
constexpr bool kSize64 = SIZE_MAX > UINT32_MAX;
constexpr size_t kOverU32 = size_t(uint64_t(1) << 32);

inline const char *order_name(tazel_endian e) { return e == TAZEL_BIG_ENDIAN ? "big" : "little"; }

// Which side of the bytes an inaccessible page lies on.
enum class Guard {
    after,   // the bytes end where the page begins: any read past the end faults
    before,  // the bytes begin where the page ends: any read before the start faults
};

// A copy of n bytes next to an inaccessible page, so that a read outside
// them on that side faults, with or without a sanitizer.
class GuardedBytes {
public:
    GuardedBytes(const uint8_t *src, size_t n, Guard side = Guard::after) : size_(n) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        span_ = (n + page - 1) / page * page + page;
        void *m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            perror("mmap");
            abort();
        }
        base_ = static_cast<uint8_t *>(m);
        uint8_t *guard = side == Guard::after ? base_ + span_ - page : base_;
        if (mprotect(guard, page, PROT_NONE) != 0) {
            perror("mprotect");
            abort();
        }
        data_ = side == Guard::after ? guard - n : guard + page;
        if (n != 0) memcpy(data_, src, n);
    }
    ~GuardedBytes() { munmap(base_, span_); }
    GuardedBytes(const GuardedBytes &) = delete;
    GuardedBytes &operator=(const GuardedBytes &) = delete;
    const uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t *base_;
    uint8_t *data_;
    size_t span_;
    size_t size_;
};

// ------------------------------------------------ every fixed-width member

// Each fixed-width read and write behind one signature, the value as the
// unsigned pattern of its width.  A read's output is pre-filled with the
// sentinel, so that an untouched output stays visible.
constexpr uint64_t kSentinel = 0xA5A5A5A5A5A5A5A5u;
inline uint64_t sentinel(size_t width) {
    return width == 8 ? kSentinel : kSentinel & ((uint64_t(1) << (8 * width)) - 1);
}

struct FixedRead {
    const char *name;
    size_t width;
    bool peek;  // a look-ahead read: the cursor comes back
    tazel_status (*call)(tazel_reader *, bool null_out, uint64_t *bits);
};

template <typename T, typename U, tazel_status (*F)(tazel_reader *, T *)>
tazel_status call_fixed_read(tazel_reader *r, bool null_out, uint64_t *bits) {
    U pattern = U(kSentinel);
    T value;
    memcpy(&value, &pattern, sizeof value);
    const tazel_status s = F(r, null_out ? nullptr : &value);
    memcpy(&pattern, &value, sizeof value);
    *bits = pattern;
    return s;
}

// Indices 0, 2, 4 and 6 are the unsigned reads of 1, 2, 4 and 8 bytes.
inline constexpr FixedRead kFixedReads[] = {
    {"u8", 1, false, call_fixed_read<uint8_t, uint8_t, tazel_u8>},
    {"i8", 1, false, call_fixed_read<int8_t, uint8_t, tazel_i8>},
    {"u16", 2, false, call_fixed_read<uint16_t, uint16_t, tazel_u16>},
    {"i16", 2, false, call_fixed_read<int16_t, uint16_t, tazel_i16>},
    {"u32", 4, false, call_fixed_read<uint32_t, uint32_t, tazel_u32>},
    {"i32", 4, false, call_fixed_read<int32_t, uint32_t, tazel_i32>},
    {"u64", 8, false, call_fixed_read<uint64_t, uint64_t, tazel_u64>},
    {"i64", 8, false, call_fixed_read<int64_t, uint64_t, tazel_i64>},
    {"f32", 4, false, call_fixed_read<float, uint32_t, tazel_f32>},
    {"f64", 8, false, call_fixed_read<double, uint64_t, tazel_f64>},
    {"peek_u8", 1, true, call_fixed_read<uint8_t, uint8_t, tazel_peek_u8>},
    {"peek_u16", 2, true, call_fixed_read<uint16_t, uint16_t, tazel_peek_u16>},
    {"peek_u32", 4, true, call_fixed_read<uint32_t, uint32_t, tazel_peek_u32>},
    {"peek_u64", 8, true, call_fixed_read<uint64_t, uint64_t, tazel_peek_u64>},
};
inline const FixedRead &unsigned_read(size_t width) { return kFixedReads[width == 1 ? 0 : width == 2 ? 2 : width == 4 ? 4 : 6]; }

struct AbsoluteRead {
    const char *name;
    size_t width;
    tazel_status (*call)(tazel_reader *, size_t offset, bool null_out, uint64_t *bits);
};

template <typename T, tazel_status (*F)(tazel_reader *, size_t, T *)>
tazel_status call_absolute_read(tazel_reader *r, size_t offset, bool null_out, uint64_t *bits) {
    T value = T(kSentinel);
    const tazel_status s = F(r, offset, null_out ? nullptr : &value);
    *bits = value;
    return s;
}

// Index k reads 2^k bytes.
inline constexpr AbsoluteRead kAbsoluteReads[] = {
    {"u8_at", 1, call_absolute_read<uint8_t, tazel_u8_at>},
    {"u16_at", 2, call_absolute_read<uint16_t, tazel_u16_at>},
    {"u32_at", 4, call_absolute_read<uint32_t, tazel_u32_at>},
    {"u64_at", 8, call_absolute_read<uint64_t, tazel_u64_at>},
};

struct FixedWrite {
    const char *name;
    size_t width;
    tazel_status (*call)(tazel_writer *, uint64_t bits);  // the low `width` bytes of bits
};

template <typename T, typename U, tazel_status (*F)(tazel_writer *, T)>
tazel_status call_fixed_write(tazel_writer *w, uint64_t bits) {
    const U pattern = U(bits);
    T value;
    memcpy(&value, &pattern, sizeof value);
    return F(w, value);
}

inline constexpr FixedWrite kFixedWrites[] = {
    {"u8", 1, call_fixed_write<uint8_t, uint8_t, tazelw_u8>},
    {"u16", 2, call_fixed_write<uint16_t, uint16_t, tazelw_u16>},
    {"i16", 2, call_fixed_write<int16_t, uint16_t, tazelw_i16>},
    {"u32", 4, call_fixed_write<uint32_t, uint32_t, tazelw_u32>},
    {"i32", 4, call_fixed_write<int32_t, uint32_t, tazelw_i32>},
    {"u64", 8, call_fixed_write<uint64_t, uint64_t, tazelw_u64>},
    {"i64", 8, call_fixed_write<int64_t, uint64_t, tazelw_i64>},
    {"f32", 4, call_fixed_write<float, uint32_t, tazelw_f32>},
    {"f64", 8, call_fixed_write<double, uint64_t, tazelw_f64>},
};

// The bit position is not an accessor: take single bits up to the next
// byte, then put the cursor back.  This records TAZEL_OK, except at the end
// of the data, where nothing is called; read tazel_last_error first.
inline unsigned probe_bit_pos(tazel_reader *r) {
    const size_t pos = tazel_tell(r);
    if (pos == tazel_size(r)) return 0;
    unsigned taken = 0;
    uint64_t bit;
    while (taken < 8 && tazel_tell(r) == pos && tazel_bits(r, 1, &bit) == TAZEL_OK) ++taken;
    const unsigned bit_pos = 8 - taken;
    tazel_seek(r, pos);
    if (bit_pos != 0) tazel_bits(r, int(bit_pos), &bit);
    return bit_pos;
}

// ------------------------------------------------------------ unit tests

// A reader over its own copy of the bytes, which ends at an inaccessible
// page (or, asked, begins right after one), with a way to put the cursor at
// any (pos, bit_pos) and to observe the whole cursor afterwards.
struct TestReader {
    Bytes bytes;
    GuardedBytes guarded;
    tazel_reader *r;

    explicit TestReader(Bytes data, tazel_endian e = TAZEL_BIG_ENDIAN, Guard side = Guard::after)
        : bytes(std::move(data)), guarded(bytes.data(), bytes.size(), side) {
        r = tazel_open(bytes.empty() ? nullptr : guarded.data(), bytes.size(), e);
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

    unsigned bit_pos() { return probe_bit_pos(r); }
};

struct Cursor {
    size_t pos;
    unsigned bit_pos;
    bool operator==(const Cursor &o) const { return pos == o.pos && bit_pos == o.bit_pos; }
};
inline std::ostream &operator<<(std::ostream &os, const Cursor &c) {
    return os << "(pos " << c.pos << ", bit " << c.bit_pos << ")";
}
// The bit position is found by reading bits (probe_bit_pos), so this
// records TAZEL_OK, except at the end of the data: check tazel_last_error
// before probing.
inline Cursor probe_cursor(TestReader &t) { return Cursor{tazel_tell(t.r), t.bit_pos()}; }

#endif
