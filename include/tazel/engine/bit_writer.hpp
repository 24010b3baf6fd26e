// SPDX-License-Identifier: MIT
/// @file tazel/engine/bit_writer.hpp
/// @brief The bit layer's writing engine: bit fields in either order into
/// the writer's own buffer, runs of any length, patches at a bit position,
/// and the escaping of a payload as it is written.
///
/// Engine code; only tazel.hpp uses it.  Not an interface of its own.
//
// Bits go straight into the writer's buffer: each field stores the
// accumulator of the last bytes whole, the bits past the field zero, and
// the writer's length ends with the byte the field ends in.  The buffer
// then always holds what a finish would hold, and a byte write needs no
// test at all: it lands after that byte, whose free bits stay zero padding
// (the tail sees that the length moved and the next field starts a new
// byte).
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

// The bits of the last fields, whole bytes and the byte begun, as a 64-bit
// accumulator that goes into the buffer, whole, at each field: a loop of
// fields then keeps it in a register and stores one word a field.  acc
// holds `have` bits (MSB from bit 63, LSB from bit 0, the rest zero) and
// is what the bytes from base on hold; they end at end.  The tail is open
// while the writer's length is end: a byte write moves the length on, and
// the next field starts a new byte after it.  While it is open there is
// room for a word at base (base only moves on, and only once that room
// is made).  end carries the order its bits were taken in as its top bit,
// so that one compare tells a field whether it goes on into the tail.
struct tail {
    uint64_t acc = 0;
    size_t base = 0;
    uint64_t end = UINT64_MAX;  // closed, whatever the length: none reaches 2^63 - 1
    unsigned have = 0;          // 0 to 64
};

inline constexpr uint64_t lsb_tag = uint64_t(1) << 63;
template <order O> inline constexpr uint64_t order_tag = O == order::lsb ? lsb_tag : 0;

TAZEL_BITS_INLINE size_t tail_end(const tail *t) noexcept { return static_cast<size_t>(t->end & ~lsb_tag); }
TAZEL_BITS_INLINE bool tail_open(const Writer *w, const tail *t) noexcept { return tail_end(t) == length(w); }
// Open, and in order O.
template <order O>
TAZEL_BITS_INLINE bool open_in(const Writer *w, const tail *t) noexcept {
    return t->end == (uint64_t(length(w)) | order_tag<O>);
}

// The free bits of the byte begun: 0 to 7, zero in the buffer.
TAZEL_BITS_INLINE unsigned tail_free(const tail *t) noexcept { return (8 - t->have % 8) % 8; }

// The free bits a field in order O goes on into: the tail's, while the
// tail is the last thing written and was written in that order.
template <order O>
TAZEL_BITS_INLINE unsigned open_bits(const Writer *w, const tail *t) noexcept {
    return open_in<O>(w, t) ? tail_free(t) : 0;
}

// The free bits at the end of the buffer, whatever their order.
TAZEL_BITS_INLINE unsigned free_at_end(const Writer *w, const tail *t) { return tail_open(w, t) ? tail_free(t) : 0; }

// The bits written: a finish adds nothing to the bytes, but the free bits
// of an open tail are not written yet.
TAZEL_BITS_INLINE uint64_t bit_size(const Writer *w, const tail *t) { return uint64_t(length(w)) * 8 - free_at_end(w, t); }

// The next field starts a new byte.
TAZEL_BITS_INLINE void close_tail(tail *t) noexcept { t->end = UINT64_MAX; }

// The accumulator taken again from the buffer, after a patch that may have
// changed its bytes: the next field stores them again.  Only its `have`
// bits are taken: the free bits of the byte begun are the next field's
// place, whatever a patch stored there, so a field of zeros writes zeros.
template <order O>
inline void reload_tail(const Writer *w, tail *t) noexcept {
    if (!tail_open(w, t) || t->have == 0) return;
    const uint64_t word = load_uint<uint64_t>(w->data + t->base, needs_swap(O == order::msb ? TAZEL_BIG_ENDIAN : TAZEL_LITTLE_ENDIAN));
    const unsigned past = 64 - t->have;  // the bits after the last one taken, 0 to 63
    t->acc = O == order::msb ? word >> past << past : word << past >> past;
}
// For a patch, which knows no order: the tail's own.
inline void reload_tail(const Writer *w, tail *t) noexcept {
    if ((t->end & lsb_tag) != 0)
        reload_tail<order::lsb>(w, t);
    else
        reload_tail<order::msb>(w, t);
}

// Bytes that n more bits take behind f free ones.
TAZEL_BITS_INLINE constexpr uint64_t bytes_for(uint64_t n, unsigned f) noexcept {
    return n <= f ? 0 : (n - f) / 8 + ((n - f) % 8 != 0);
}

// Room for n more bits in order O and for the accumulator's word after
// them, made at once so that a composite write (a unary run and its one, a
// Rice code) is all or nothing: nothing within it then grows the buffer.
inline constexpr size_t word_room = 16;  // a word at base, base at most the length
template <order O>
TAZEL_BITS_INLINE bool room_for_bits(Writer *w, const tail *t, uint64_t n) noexcept {
    const uint64_t bytes = bytes_for(n, open_bits<O>(w, t));
    return bytes <= SIZE_MAX - word_room && make_room(w, static_cast<size_t>(bytes) + word_room);
}

// The accumulator open in order O with at most 7 bits in it: the tail's
// whole bytes let go of (they are in the buffer), or a new tail at the
// length, a new byte.  False, nothing changed, when the room for its word
// cannot be made.
template <order O>
TAZEL_BITS_INLINE bool open_for(Writer *w, tail *t) noexcept {
    if (!make_room(w, word_room)) return false;
    if (open_in<O>(w, t)) {
        const unsigned whole = t->have / 8;
        t->acc = whole == 8 ? 0 : drop_bits<O>(t->acc, 8 * whole);
        t->base += whole;
        t->have -= 8 * whole;
    } else {
        t->acc = 0;
        t->base = length(w);
        t->end = uint64_t(t->base) | order_tag<O>;
        t->have = 0;
    }
    return true;
}

// n (1 to 64) bits, have + n at most 64, into the accumulator and the buffer.
template <order O>
TAZEL_BITS_INLINE void add_bits(Writer *w, tail *t, uint64_t v, unsigned n) noexcept {
    t->acc |= O == order::msb ? v << (64 - t->have - n) : v << t->have;
    t->have += n;
    store_uint<uint64_t>(w->data + t->base, needs_swap(O == order::msb ? TAZEL_BIG_ENDIAN : TAZEL_LITTLE_ENDIAN), t->acc);
    const size_t end = t->base + (t->have + 7) / 8;
    t->end = uint64_t(end) | order_tag<O>;
    w->cur = w->data + end;
}

// A field of n (1 to 64) bits, v fitting in them, that does not go into
// the accumulator as it stands: a new one opened, or the whole bytes of
// this one let go of, and a field of more than 56 bits then in two parts.
// All or nothing: the room is made before any bit is taken.
template <order O>
TAZEL_BITS_INLINE tazel_status put_bits_opening(Writer *w, tail *t, uint64_t v, unsigned n) noexcept {
    if (n <= 56) {
        if (!open_for<O>(w, t)) return record(w, TAZEL_OOM);
        add_bits<O>(w, t, v, n);
        return record(w, TAZEL_OK);
    }
    if (!room_for_bits<O>(w, t, n)) return record(w, TAZEL_OOM);
    const uint64_t low = v & low_mask(32), high = v >> 32;
    const unsigned first = O == order::msb ? n - 32 : 32;
    (void)open_for<O>(w, t);  // the room is there: it cannot fail, nor the second
    add_bits<O>(w, t, O == order::msb ? high : low, first);
    (void)open_for<O>(w, t);
    add_bits<O>(w, t, O == order::msb ? low : high, n - first);
    return record(w, TAZEL_OK);
}

// The state handed whole, by value, to a rare path and back: a loop's
// writer then stays in registers, its address never taken.
struct bit_state {
    Writer w;
    tail t;
    tazel_status status;
};

TAZEL_BITS_INLINE tazel_status take_back(Writer *w, tail *t, const bit_state &r) noexcept {
    *w = r.w;
    *t = r.t;
    return r.status;
}

// Whether a field of n (1 to 64) bits goes on into the accumulator, the
// tail open in this order: as it stands, or once its whole bytes are let
// go of (as open_for() does) when the field then fits and the room for its
// word is there.  An empty writer's tail is never open (its length is 0,
// an open tail ends past a byte), so the test needs no null test of its own.
template <order O>
TAZEL_BITS_INLINE bool goes_on(Writer *w, tail *t, unsigned n) noexcept {
    if (!open_in<O>(w, t)) return false;
    if (__builtin_expect(n <= 64 - t->have, 1)) return true;
    if (n > 56 || !has_room(w, word_room)) return false;
    const unsigned whole = t->have / 8;
    t->acc = whole == 8 ? 0 : drop_bits<O>(t->acc, 8 * whole);
    t->base += whole;
    t->have -= 8 * whole;
    return true;
}

// A field of n (1 to 64) bits, v fitting in them: into the accumulator
// while the tail is open in this order and the field fits in it.  An empty
// writer: TAZEL_INVALID_ARG, nothing recorded.
template <order O>
TAZEL_BITS_INLINE tazel_status put_bits(Writer *w, tail *t, uint64_t v, unsigned n) noexcept {
    if (__builtin_expect(goes_on<O>(w, t, n), 1)) {
        add_bits<O>(w, t, v, n);
        return record(w, TAZEL_OK);
    }
    if (w->data == nullptr) return TAZEL_INVALID_ARG;
    return put_bits_opening<O>(w, t, v, n);
}

// n zero bits, any count: the free bits of the byte begun are zero already,
// the whole bytes after it are set at once.
template <order O>
TAZEL_BITS_INLINE tazel_status put_zeros(Writer *w, tail *t, uint64_t n) noexcept {
    if (n <= 32) return n == 0 ? record(w, TAZEL_OK) : put_bits<O>(w, t, 0, static_cast<unsigned>(n));
    const unsigned f = open_bits<O>(w, t);
    if (!room_for_bits<O>(w, t, n)) return record(w, TAZEL_OOM);
    const size_t bytes = static_cast<size_t>(bytes_for(n, f));
    memset(w->cur, 0, bytes);
    w->cur += bytes;
    const unsigned rest = static_cast<unsigned>((n - f) % 8);  // bits of the new byte begun
    t->acc = 0;
    t->base = length(w) - (rest != 0 ? 1 : 0);
    t->end = uint64_t(length(w)) | order_tag<O>;
    t->have = rest;
    return record(w, TAZEL_OK);
}

// The field of zeros (0 to 63) zero bits and a one.
template <order O>
TAZEL_BITS_INLINE constexpr uint64_t unary_field(uint64_t zeros) noexcept {
    return O == order::msb ? 1 : uint64_t(1) << zeros;
}

// The field of a Rice code of quotient q whose q + 1 + k bits fit in a
// word: MSB, q zeros, then the one and the low k bits of v; LSB, the one
// at bit q, those bits above it.  Both from k and q alone, without a
// mask: a loop then keeps fewer values live.
template <order O>
TAZEL_WRAPS_ON_PURPOSE TAZEL_BITS_INLINE constexpr uint64_t rice_field(uint64_t v, unsigned k, uint64_t q) noexcept {
    const uint64_t r = v - (q << k);
    return O == order::msb ? v - ((q - 1) << k) : (2 * r + 1) << q;  // MSB: 2^k + r, q - 1 wrapping at 0
}

// zeros zero bits and a one; a run that fits in a word is one field.
template <order O>
TAZEL_BITS_INLINE tazel_status put_unary(Writer *w, tail *t, uint64_t zeros) noexcept {
    if (__builtin_expect(zeros < 64, 1))
        return put_bits<O>(w, t, unary_field<O>(zeros), static_cast<unsigned>(zeros) + 1);
    if (zeros == UINT64_MAX || !room_for_bits<O>(w, t, zeros + 1)) return record(w, TAZEL_OOM);
    (void)put_zeros<O>(w, t, zeros);  // the room is there: neither can fail
    return put_bits<O>(w, t, 1, 1);
}

// v >> k in unary, then the low k (0 to 63) bits of v, past the field's
// fast path.
template <order O>
__attribute__((noinline, cold)) inline bit_state put_rice_slow(Writer w, tail t, uint64_t v, unsigned k) noexcept {
    if (w.data == nullptr) return bit_state{w, t, TAZEL_INVALID_ARG};
    const uint64_t q = v >> k;
    tazel_status s;
    if (q < 64 - k)
        s = put_bits_opening<O>(&w, &t, rice_field<O>(v, k, q), static_cast<unsigned>(q) + 1 + k);
    else if (q == UINT64_MAX || q + 1 > UINT64_MAX - k || !room_for_bits<O>(&w, &t, q + 1 + k))
        s = record(&w, TAZEL_OOM);
    else {
        (void)put_unary<O>(&w, &t, q);  // the room is there: neither can fail
        s = k == 0 ? TAZEL_OK : put_bits<O>(&w, &t, v & low_mask(k), k);
    }
    return bit_state{w, t, s};
}

// v >> k in unary, then the low k (0 to 63) bits of v; a code that fits
// in a word is one field.  An empty writer: as put_bits().
template <order O>
TAZEL_BITS_INLINE tazel_status put_rice(Writer *w, tail *t, uint64_t v, unsigned k) noexcept {
    const uint64_t q = v >> k;
    const unsigned n = static_cast<unsigned>(q) + 1 + k;
    if (__builtin_expect(q < 64 - k && goes_on<O>(w, t, n), 1)) {  // q + 1 + k bits, at most 64
        add_bits<O>(w, t, rice_field<O>(v, k, q), n);
        return record(w, TAZEL_OK);
    }
    return take_back(w, t, put_rice_slow<O>(*w, *t, v, k));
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
            const uint64_t x = load_uint<uint64_t>(p + i, false);
            if (!has_zero_byte(x)) {
                store_uint<uint64_t>(out, false, x);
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

// n (1 to 56) bits whose complete bytes, after the zero bytes that end the
// output, hold no two zeros side by side: then nothing is escaped, and they
// go out as one word.  False, nothing changed, for any other field.
template <order O>
TAZEL_BITS_INLINE bool put_escaped_word(Writer *w, escaper *e, uint64_t v, unsigned n) noexcept {
    if (n > 56 || e->zeros > 1) return false;
    const unsigned total = e->have + n;  // at most 63
    const uint64_t bits = O == order::msb ? e->acc << n | v : e->acc | v << e->have;
    const unsigned k = total / 8, rest = total % 8;
    if (k != 0) {
        // The complete bytes as they go out (MSB: from the top; LSB: from
        // the bottom), the bytes past them set for the test.
        const uint64_t word = O == order::msb ? bits << (64 - total) : bits;
        const uint64_t past = O == order::msb ? ~uint64_t(0) >> (8 * k) : ~uint64_t(0) << (8 * k);
        const uint64_t z = zero_bytes(word | past);
        const uint64_t first = O == order::msb ? z >> 63 : z >> 7 & 1;  // whether the first and last are zero
        const uint64_t last = O == order::msb ? z >> (71 - 8 * k) & 1 : z >> (8 * k - 1) & 1;
        if ((z & z >> 8) != 0 || (e->zeros & first) != 0 || !make_room(w, 8)) return false;
        store_uint<uint64_t>(w->cur, needs_swap(O == order::msb ? TAZEL_BIG_ENDIAN : TAZEL_LITTLE_ENDIAN), word);
        w->cur += k;
        e->zeros = static_cast<unsigned>(last);
    }
    e->acc = O == order::msb ? bits & ((uint64_t(1) << rest) - 1) : bits >> (8 * k);
    e->have = rest;
    return true;
}

template <order O>
TAZEL_BITS_INLINE tazel_status put_escaped_bits(Writer *w, escaper *e, uint64_t v, unsigned n) noexcept {
    if (__builtin_expect(put_escaped_word<O>(w, e, v, n), 1)) return record(w, TAZEL_OK);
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
TAZEL_BITS_INLINE tazel_status finish_escaped(Writer *w, escaper *e) noexcept {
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
