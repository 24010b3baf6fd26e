// SPDX-License-Identifier: MIT
/// @file tazel/engine/bit_writer.hpp
/// @brief The bit layer's writing engine: bit fields in either order into
/// the writer's own buffer, runs of any length, patches at a bit position,
/// and the escaping of a payload as it is written.
///
/// Part of the engine; only tazel.hpp uses it.  Not an interface of its own.
//
// Bits go straight into the writer's buffer: the byte a field ends in is
// written at once, its bits past the field zero, and the tail remembers
// how many of them the next field may still take.  The buffer then always
// holds what a finish would hold, and a byte write needs no test at all: it
// lands after that byte, whose free bits stay zero padding (the tail sees
// that the length moved and the next field starts a new byte).
#ifndef TAZEL_ENGINE_BIT_WRITER_HPP
#define TAZEL_ENGINE_BIT_WRITER_HPP

#include "bits.hpp"
#include "writer.hpp"

// The includes stand before the section Doxygen leaves out: an include
// inside it unbalances its reading of the guards.
/// @cond TAZEL_DETAIL

// Forced inline, as the reading engine's fast paths (bits.hpp says why).
#define TAZEL_BITS_INLINE __attribute__((always_inline)) inline

TAZEL_ENGINE_BEGIN
namespace bits {

// grow_for, forced inline: a call that takes the writer would keep a loop's
// writer out of registers.  The growth itself stays out of line, by value.
TAZEL_BITS_INLINE bool make_room(Writer *w, size_t k) noexcept {
    if (__builtin_expect(has_room(w, k), 1)) return true;
    const size_t len = length(w);
    const Grown g = grow_by_doubling(w->data, len, capacity(w), k);
    if (g.data == nullptr) return false;
    w->data = g.data;
    w->cur = g.data + len;
    w->limit = g.data + g.cap;
    return true;
}

// The byte the last field went into.
struct tail {
    size_t end;    // the writer's length just after that byte
    uint8_t free;  // its bits no field has taken: 0 to 7, zero in the buffer
    bool lsb;      // the order its bits were taken in
    uint8_t last;  // its value, so that a field going on into it reads nothing back
};

// The free bits a field in order O goes on into: the tail's, while the
// tail is the last thing written and was written in that order.
template <order O>
TAZEL_BITS_INLINE unsigned open_bits(const Writer *w, const tail *t) noexcept {
    return t->end == length(w) && t->lsb == (O == order::lsb) ? t->free : 0;
}

// The free bits at the end of the buffer, whatever their order.
TAZEL_BITS_INLINE unsigned free_at_end(const Writer *w, const tail *t) { return t->end == length(w) ? t->free : 0; }

// The bits written: a finish adds nothing to the bytes, but the free bits
// of an open tail are not written yet.
TAZEL_BITS_INLINE uint64_t bit_size(const Writer *w, const tail *t) { return uint64_t(length(w)) * 8 - free_at_end(w, t); }

// Bytes that n more bits take behind f free ones.
TAZEL_BITS_INLINE constexpr uint64_t bytes_for(uint64_t n, unsigned f) noexcept {
    return n <= f ? 0 : (n - f) / 8 + ((n - f) % 8 != 0);
}

template <order O>
TAZEL_BITS_INLINE void close_tail(Writer *w, tail *t, unsigned free, uint8_t last) noexcept {
    t->end = length(w);
    t->free = static_cast<uint8_t>(free);
    t->lsb = O == order::lsb;
    t->last = last;
}

// m (1 to 64) bits into new bytes at the cursor, the room there.  With room
// for a word, one store whose bytes past the field land in the undefined
// tail of the buffer.
template <order O>
TAZEL_BITS_INLINE void store_new(Writer *w, tail *t, uint64_t v, unsigned m) noexcept {
    const size_t bytes = (m + 7) / 8;
    uint8_t *at = w->cur;
    const uint64_t word = O == order::msb ? v << (64 - m) : v;
    if (__builtin_expect(room(w) >= 8, 1)) {
        store_uint<uint64_t>(at, needs_swap(O == order::msb ? TAZEL_BIG_ENDIAN : TAZEL_LITTLE_ENDIAN), word);
    } else {
        for (size_t i = 0; i < bytes; ++i)
            at[i] = static_cast<uint8_t>(O == order::msb ? word >> (56 - 8 * i) : word >> (8 * i));
    }
    w->cur = at + bytes;
    const uint8_t last = static_cast<uint8_t>(O == order::msb ? word >> (64 - 8 * bytes) : word >> (8 * (bytes - 1)));
    close_tail<O>(w, t, static_cast<unsigned>(bytes * 8 - m), last);
}

// A field of n (1 to 64) bits, v fitting in them.  All or nothing: the room
// is made before the open byte is touched.
template <order O>
TAZEL_BITS_INLINE tazel_status put_bits(Writer *w, tail *t, uint64_t v, unsigned n) noexcept {
    const unsigned f = open_bits<O>(w, t);
    if (n <= f) {
        t->last = static_cast<uint8_t>(t->last | (O == order::msb ? v << (f - n) : v << (8 - f)));
        w->cur[-1] = t->last;
        t->free = static_cast<uint8_t>(f - n);
        return record(w, TAZEL_OK);
    }
    const unsigned m = n - f;
    if (!make_room(w, (m + 7) / 8)) return record(w, TAZEL_OOM);
    if (f != 0) {  // then m is at most 63
        if constexpr (O == order::msb) {
            w->cur[-1] = static_cast<uint8_t>(t->last | v >> m);
            v &= low_mask(m);
        } else {
            w->cur[-1] = static_cast<uint8_t>(t->last | v << (8 - f));
            v >>= f;
        }
    }
    store_new<O>(w, t, v, m);
    return record(w, TAZEL_OK);
}

// n zero bits, any count: the free bits of the open byte are zero already.
template <order O>
TAZEL_BITS_INLINE tazel_status put_zeros(Writer *w, tail *t, uint64_t n) noexcept {
    const unsigned f = open_bits<O>(w, t);
    if (n <= f) {
        if (n != 0) t->free = static_cast<uint8_t>(f - n);
        return record(w, TAZEL_OK);
    }
    const uint64_t bytes = bytes_for(n, f);
    if (bytes > SIZE_MAX || !make_room(w, static_cast<size_t>(bytes))) return record(w, TAZEL_OOM);
    memset(w->cur, 0, static_cast<size_t>(bytes));
    w->cur += static_cast<size_t>(bytes);
    close_tail<O>(w, t, static_cast<unsigned>((8 - (n - f) % 8) % 8), 0);
    return record(w, TAZEL_OK);
}

// Room for n more bits in order O, made at once so that a composite write
// (a unary run and its one, a Rice code) is all or nothing.
template <order O>
TAZEL_BITS_INLINE bool room_for_bits(Writer *w, const tail *t, uint64_t n) noexcept {
    const uint64_t bytes = bytes_for(n, open_bits<O>(w, t));
    return bytes <= SIZE_MAX && make_room(w, static_cast<size_t>(bytes));
}

// zeros zero bits and a one; a run that fits in a word is one field.
template <order O>
TAZEL_BITS_INLINE tazel_status put_unary(Writer *w, tail *t, uint64_t zeros) noexcept {
    if (__builtin_expect(zeros < 64, 1))
        return put_bits<O>(w, t, O == order::msb ? 1 : uint64_t(1) << zeros, static_cast<unsigned>(zeros) + 1);
    if (zeros == UINT64_MAX || !room_for_bits<O>(w, t, zeros + 1)) return record(w, TAZEL_OOM);
    (void)put_zeros<O>(w, t, zeros);  // the room is there: neither can fail
    return put_bits<O>(w, t, 1, 1);
}

// v >> k in unary, then the low k (0 to 63) bits of v; a code that fits
// in a word is one field.
template <order O>
TAZEL_BITS_INLINE tazel_status put_rice(Writer *w, tail *t, uint64_t v, unsigned k) noexcept {
    const uint64_t q = v >> k;
    if (__builtin_expect(q < 64 - k, 1)) {  // q + 1 + k bits, at most 64
        const uint64_t r = v & ~(~uint64_t(0) << k);
        const unsigned n = static_cast<unsigned>(q) + 1 + k;
        // MSB: q zeros, then the one and r; LSB: the one at bit q, r above it.
        return put_bits<O>(w, t, O == order::msb ? uint64_t(1) << k | r : (uint64_t(1) << q) | r << q << 1, n);
    }
    if (q == UINT64_MAX || q + 1 > UINT64_MAX - k || !room_for_bits<O>(w, t, q + 1 + k))
        return record(w, TAZEL_OOM);
    (void)put_unary<O>(w, t, q);
    if (k == 0) return TAZEL_OK;
    return put_bits<O>(w, t, v & low_mask(k), k);
}

// The field of an Exp-Golomb code ue(v), v at most 2^32 - 2, and its width.
template <order O>
TAZEL_BITS_INLINE void exp_golomb(uint32_t v, uint64_t *field, unsigned *width) noexcept {
    const uint64_t x = uint64_t(v) + 1;
    const unsigned z = 63u - static_cast<unsigned>(__builtin_clzll(x));
    *width = 2 * z + 1;
    // MSB: z zeros, then x in z + 1 bits.  LSB: the same bits in the same
    // order, which as an LSB-first field is the one at bit z, then x's
    // lower z bits above it.
    *field = O == order::msb ? x : (uint64_t(1) << z) | (x - (uint64_t(1) << z)) << (z + 1);
}

// A field of n (1 to 64) bits at bit position at of data, where they lie
// within what was written; the bits around it are kept.
template <order O>
TAZEL_BITS_INLINE void store_bits_at(uint8_t *data, uint64_t at, uint64_t v, unsigned n) noexcept {
    size_t byte = static_cast<size_t>(at / 8);
    unsigned off = static_cast<unsigned>(at) & 7u;
    unsigned left = n;
    while (left != 0) {
        unsigned take = left < 8 ? left : 8;  // bounded first: a checker then sees the shift below fits
        if (take > 8 - off) take = 8 - off;
        const unsigned mask = (1u << take) - 1u;
        unsigned part, shift;
        if constexpr (O == order::msb) {
            part = static_cast<unsigned>(v >> (left - take)) & mask;
            shift = 8 - off - take;
        } else {
            part = static_cast<unsigned>(v) & mask;
            v >>= take;
            shift = off;
        }
        data[byte] = static_cast<uint8_t>((data[byte] & ~(mask << shift)) | part << shift);
        left -= take;
        off = 0;
        ++byte;
    }
}

// ------------------------------------------------------------ escaping

// A payload written escaped: after two zero bytes, a 03 goes before any
// byte of 03 or less, so that no 00 00 0x (x at most 3) stands in the
// output; a payload that ends in two zeros gets a 03 after them at the
// finish.  The bits of the byte begun wait here (its escaping depends on
// its value).
struct escaper {
    uint64_t acc;     // the bits of the byte begun, right-aligned
    unsigned have;    // how many: 0 to 7
    unsigned zeros;   // zero bytes that end the output since the last 03 inserted: 0 to 2
    size_t inserted;  // 03 bytes inserted
};

// The 03 bytes that n payload bytes need after zeros, and the zeros that
// then end the output.
struct Escapes {
    size_t extra;
    unsigned zeros;
};
inline Escapes count_escapes(const uint8_t *p, size_t n, unsigned zeros) noexcept {
    size_t extra = 0;
    for (size_t i = 0; i < n; ++i) {
        if (zeros >= 2 && p[i] <= 3) {
            ++extra;
            zeros = 0;
        }
        zeros = p[i] == 0 ? zeros + 1 : 0;
    }
    return Escapes{extra, zeros};
}

// n payload bytes, escaped, the room for them there.  A run of eight bytes
// without a zero, after no zero, needs no test of its own.
TAZEL_WRAPS_ON_PURPOSE inline void put_escaped(Writer *w, escaper *e, const uint8_t *p, size_t n) noexcept {
    uint8_t *out = w->cur;
    unsigned zeros = e->zeros;
    size_t i = 0;
    while (i < n) {
        if (zeros == 0 && n - i >= 8) {
            uint64_t x;
            memcpy(&x, p + i, 8);
            if (!has_zero_byte(x)) {
                memcpy(out, p + i, 8);
                out += 8;
                i += 8;
                continue;
            }
        }
        const uint8_t b = p[i++];
        if (zeros >= 2 && b <= 3) {
            *out++ = 3;
            ++e->inserted;
            zeros = 0;
        }
        *out++ = b;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    w->cur = out;
    e->zeros = zeros;
}

// The byte begun, padded with zero bits.
template <order O>
inline uint8_t padded(const escaper *e) noexcept {
    return static_cast<uint8_t>(O == order::msb ? e->acc << (8 - e->have) : e->acc);
}

// Complete bytes from the byte begun and n (1 to 64) more bits; what is
// left over becomes the byte begun (acc, have), which the caller keeps only
// once the bytes are written.
template <order O>
TAZEL_BITS_INLINE size_t complete_bytes(uint64_t &acc, unsigned &have, uint64_t v, unsigned n, uint8_t out[9]) noexcept {
    size_t k = 0;
    unsigned left = n;
    while (have + left >= 8) {
        const unsigned take = 8 - have;
        left -= take;
        if constexpr (O == order::msb) {
            const uint64_t part = (v >> left) & ((uint64_t(1) << take) - 1);
            out[k++] = static_cast<uint8_t>(acc << take | part);
        } else {
            const uint64_t part = v & ((uint64_t(1) << take) - 1);
            v >>= take;
            out[k++] = static_cast<uint8_t>(acc | part << have);
        }
        acc = 0;
        have = 0;
    }
    if (left != 0) {
        if constexpr (O == order::msb)
            acc = acc << left | (v & low_mask(left));
        else
            acc |= (v & low_mask(left)) << have;
        have += left;
    }
    return k;
}

// Escaped payload bytes: first the byte begun, padded, when bits are
// pending, then n bytes from src (located before any growth: it may lie in
// the buffer).  All or nothing; no bytes leave the byte begun open, as a
// plain writer's.
template <order O>
inline tazel_status put_escaped_bytes(Writer *w, escaper *e, Source src, size_t n) noexcept {
    if (n == 0) return record(w, TAZEL_OK);
    const uint8_t lead = e->have != 0 ? padded<O>(e) : 0;
    const size_t leads = e->have != 0 ? 1 : 0;
    const Escapes a = count_escapes(&lead, leads, e->zeros);
    const Escapes b = count_escapes(src.bytes != nullptr ? src.bytes : w->data + src.offset, n, a.zeros);
    const size_t need = leads + n, extra = a.extra + b.extra;
    if (n > SIZE_MAX - leads || extra > SIZE_MAX - need || !make_room(w, need + extra)) return record(w, TAZEL_OOM);
    put_escaped(w, e, &lead, leads);
    put_escaped(w, e, src.bytes != nullptr ? src.bytes : w->data + src.offset, n);
    e->acc = 0;
    e->have = 0;
    return record(w, TAZEL_OK);
}

// The byte begun, padded with zero bits; nothing when none is.
template <order O>
inline tazel_status align_escaped(Writer *w, escaper *e) noexcept {
    if (e->have == 0) return record(w, TAZEL_OK);
    const uint8_t lead = padded<O>(e);
    if (!make_room(w, 1 + count_escapes(&lead, 1, e->zeros).extra)) return record(w, TAZEL_OOM);
    put_escaped(w, e, &lead, 1);
    e->acc = 0;
    e->have = 0;
    return record(w, TAZEL_OK);
}

template <order O>
TAZEL_BITS_INLINE tazel_status put_escaped_bits(Writer *w, escaper *e, uint64_t v, unsigned n) noexcept {
    uint8_t out[9];
    uint64_t acc = e->acc;
    unsigned have = e->have;
    const size_t k = complete_bytes<O>(acc, have, v, n, out);
    if (k != 0) {
        if (!make_room(w, k + count_escapes(out, k, e->zeros).extra)) return record(w, TAZEL_OOM);
        put_escaped(w, e, out, k);
    }
    e->acc = acc;
    e->have = have;
    return record(w, TAZEL_OK);
}

// n zero bits, any count: the byte begun completed, whole zero bytes, then
// the rest begun as a new byte; all or nothing.
template <order O>
inline tazel_status put_escaped_zeros(Writer *w, escaper *e, uint64_t n) noexcept {
    const unsigned to_byte = (8 - e->have) % 8;  // the zero bits that complete the byte begun
    if (n < (e->have != 0 ? to_byte : 8u)) {
        if (n == 0) return record(w, TAZEL_OK);
        return put_escaped_bits<O>(w, e, 0, static_cast<unsigned>(n));
    }
    const uint64_t whole = (n - to_byte) / 8;
    const unsigned rest = static_cast<unsigned>((n - to_byte) % 8);
    const uint8_t lead = e->have != 0 ? padded<O>(e) : 0;
    const size_t leads = e->have != 0 ? 1 : 0;
    const Escapes a = count_escapes(&lead, leads, e->zeros);
    // In a run of zeros the first 03 goes before the zero that meets two
    // before it, then one before every second zero.
    const uint64_t first = 3 - a.zeros;
    const uint64_t extra = a.extra + (whole >= first ? 1 + (whole - first) / 2 : 0);
    if (whole > SIZE_MAX - leads || extra > SIZE_MAX - leads - whole ||
        !make_room(w, static_cast<size_t>(leads + whole + extra)))
        return record(w, TAZEL_OOM);
    put_escaped(w, e, &lead, leads);
    uint8_t *out = w->cur;
    unsigned zeros = e->zeros;
    for (uint64_t i = 0; i < whole; ++i) {
        if (zeros >= 2) {
            *out++ = 3;
            ++e->inserted;
            zeros = 0;
        }
        *out++ = 0;
        ++zeros;
    }
    w->cur = out;
    e->zeros = zeros;
    e->acc = 0;
    e->have = rest;
    return record(w, TAZEL_OK);
}

// What a finish adds: the byte begun, padded (and a 03 before it if it
// needs one), and a 03 after two zeros that end the payload.
template <order O>
inline size_t finish_adds(const escaper *e) noexcept {
    size_t add = 0;
    unsigned zeros = e->zeros;
    if (e->have != 0) {
        const uint8_t b = padded<O>(e);
        if (zeros >= 2 && b <= 3) {
            ++add;
            zeros = 0;
        }
        ++add;
        zeros = b == 0 ? zeros + 1 : 0;
    }
    return add + (zeros >= 2 ? 1 : 0);
}

template <order O>
inline tazel_status finish_escaped(Writer *w, escaper *e) noexcept {
    if (!make_room(w, finish_adds<O>(e))) return record(w, TAZEL_OOM);
    if (e->have != 0) {
        const uint8_t b = padded<O>(e);
        put_escaped(w, e, &b, 1);
        e->acc = 0;
        e->have = 0;
    }
    if (e->zeros >= 2) {
        *w->cur++ = 3;
        ++e->inserted;
        e->zeros = 0;
    }
    return record(w, TAZEL_OK);
}

}  // namespace bits
TAZEL_ENGINE_END

#undef TAZEL_BITS_INLINE

/// @endcond
#endif  // TAZEL_ENGINE_BIT_WRITER_HPP
