// SPDX-License-Identifier: MIT
/// @file tazel/engine/bits.hpp
/// @brief The bit layer's reading engine: both bit orders, look-ahead,
/// unary and signed fields, Exp-Golomb and Rice codes, and the reading of a
/// unit whose emulation prevention bytes are dropped as it is read.
///
/// Engine code; only tazel.hpp uses it (the C functions keep
/// reader.hpp's read_bits).  Not an interface of its own.
//
// Every operation is written once, as ops<Order, Source>: the order says
// where the next bit stands in a 64-bit window (MSB: bit 63; LSB: bit 0),
// the source how the window is fetched and how the cursor moves: plain (a
// word loaded at the reader's own cursor, for tazel::reader's members),
// cached_plain (a 64-bit cache, for bit_reader) and cached_escaped (the
// cache over an escaped unit, for escaped_reader).  Both are template
// arguments, so a reader pays only for the order and the source it was
// compiled for.
//
//   window   the next 64 bits at the cursor, with how many of them exist
//            and why the others do not (the end, or a forbidden byte)
//   plain    a byte of the unit as it is read: neither dropped nor forbidden
#ifndef TAZEL_ENGINE_BITS_HPP
#define TAZEL_ENGINE_BITS_HPP

#include "reader.hpp"

// The includes stand before the section Doxygen leaves out: an include
// inside it unbalances its reading of the guards.
/// @cond TAZEL_DETAIL

// The fast paths are forced inline: a loop of fields keeps its state in
// registers only when no call takes its address, and gcc, left to itself,
// keeps a window or an advance out of line at some call sites.
#define TAZEL_BITS_INLINE __attribute__((always_inline)) inline

TAZEL_ENGINE_BEGIN
namespace bits {

enum class order { msb, lsb };

// ------------------------------------------------------------ words of bits

// The low n bits, n 1 to 64.
constexpr uint64_t low_mask(unsigned n) { return ~uint64_t(0) >> (64 - n); }

// The first n (1 to 64) bits of a window, right-aligned; in LSB order the
// first bit is the value's lowest.
template <order O>
TAZEL_BITS_INLINE constexpr uint64_t first_bits(uint64_t w, unsigned n) noexcept {
    return O == order::msb ? w >> (64 - n) : w & low_mask(n);
}

// The window without its first n (0 to 63) bits.
template <order O>
TAZEL_BITS_INLINE constexpr uint64_t drop_bits(uint64_t w, unsigned n) noexcept {
    return O == order::msb ? w << n : w >> n;
}

// Zero bits before the first one bit of a window that holds one.
template <order O>
TAZEL_BITS_INLINE unsigned zeros_before_one(uint64_t w) noexcept {
    return static_cast<unsigned>(O == order::msb ? __builtin_clzll(w) : __builtin_ctzll(w));
}

// Sign extension of an n-bit (1 to 64) two's-complement pattern, without
// shifting a negative value: the subtraction wraps for a negative one.
TAZEL_WRAPS_ON_PURPOSE TAZEL_BITS_INLINE int64_t sign_extend(uint64_t u, unsigned n) noexcept {
    const uint64_t sign = uint64_t(1) << (n - 1);
    return layout::bit_cast<int64_t>((u ^ sign) - sign);
}

// The 64 bits that start skip (0 to 7) bits into p, where nine bytes may be
// read: eight as one word, the ninth for the bits a skip pushes out.
template <order O>
TAZEL_BITS_INLINE uint64_t load_window(const unsigned char *p, unsigned skip) noexcept {
    if constexpr (O == order::msb)
        return load_uint<uint64_t>(p, needs_swap(TAZEL_BIG_ENDIAN)) << skip | uint64_t(p[8]) >> (8 - skip);
    else
        return load_uint<uint64_t>(p, needs_swap(TAZEL_LITTLE_ENDIAN)) >> skip | uint64_t(p[8]) << (63 - skip) << 1;
}

// n bytes (0 to 9) laid out as load_window lays nine; the missing ones zero.
template <order O>
inline uint64_t window_of(const unsigned char *b, size_t n, unsigned skip) noexcept {
    uint64_t w = 0;
    const size_t whole = n < 8 ? n : 8;
    for (size_t i = 0; i < whole; ++i)
        w |= O == order::msb ? uint64_t(b[i]) << (56 - 8 * i) : uint64_t(b[i]) << (8 * i);
    w = drop_bits<O>(w, skip);
    if (n == 9) w |= O == order::msb ? uint64_t(b[8]) >> (8 - skip) : uint64_t(b[8]) << (63 - skip) << 1;
    return w;
}

// The bits at the cursor: bits holds the next min(avail, 64) of them, and
// every bit past them is either the stream's own or zero, so that a one bit
// found in a window is always there; stop is what a read past them
// answers.  A source may give fewer bits than there are (a cache near a
// byte to drop): its exact() window has every bit there is, up to 64, and
// an operation that needs more than a window shows asks for it.
struct Window {
    uint64_t bits;
    unsigned avail;  // 0 to 64
    tazel_status stop;
};

// ------------------------------------------------------------ plain source
// The reader's own state: the bytes as they stand.

struct plain {
    using state = reader_state;

    // The window of a cursor with fewer than nine bytes left.  Out of line
    // and without the handle, as field_near_end.
    template <order O>
    __attribute__((noinline, cold)) static Window window_near_end(const unsigned char *p, size_t left,
                                                                  const unsigned char *data, unsigned skip) noexcept {
        if (left == 0) return Window{0, 0, TAZEL_EOF};
        const size_t n = left < 8 ? left : 8;
        uint64_t w;
        if (static_cast<size_t>(p + left - data) >= 8) {
            // The word that ends with the last byte, shifted so that p's byte leads.
            const unsigned char *at = p - (8 - n);
            // cppcheck-suppress shiftTooManyBits
            w = O == order::msb ? load_uint<uint64_t>(at, needs_swap(TAZEL_BIG_ENDIAN)) << (8 * (8 - n))
                                : load_uint<uint64_t>(at, needs_swap(TAZEL_LITTLE_ENDIAN)) >> (8 * (8 - n));
            w = drop_bits<O>(w, skip);
        } else {
            w = window_of<O>(p, n, skip);
        }
        return Window{w, static_cast<unsigned>(8 * n - skip), TAZEL_EOF};
    }

    template <order O>
    TAZEL_BITS_INLINE static Window window(state *s) noexcept {
        const size_t left = bytes_left(s);
        if (__builtin_expect(left >= 9, 1)) return Window{load_window<O>(s->cur, s->bit_pos), 64, TAZEL_OK};
        return window_near_end<O>(s->cur, left, s->data, s->bit_pos);
    }
    template <order O>
    TAZEL_BITS_INLINE static Window exact(state *s) noexcept {
        return window<O>(s);
    }

    // Past n (0 to 64) bits that the window showed.
    TAZEL_BITS_INLINE static void advance(state *s, unsigned n) noexcept {
        const unsigned span = s->bit_pos + n;
        set_cursor(s, s->cur + span / 8, span % 8);
    }

    // Past n bits of any count; nothing moves when fewer are left.  The
    // count is split before any sum, so no n can wrap it.
    TAZEL_BITS_INLINE static tazel_status skip(state *s, uint64_t n) noexcept {
        const unsigned rem = static_cast<unsigned>(n % 8) + s->bit_pos;
        const uint64_t bytes = n / 8 + rem / 8;
        const size_t left = bytes_left(s);
        if (bytes > left || (bytes == left && rem % 8 != 0)) return record(s, TAZEL_EOF);
        set_cursor(s, s->cur + static_cast<size_t>(bytes), rem % 8);
        return record(s, TAZEL_OK);
    }

    // What a plain read that does not fit consumes: every bit left.
    TAZEL_BITS_INLINE static void consume_rest(state *s) { set_cursor(s, s->end, 0); }

    static uint64_t bit_tell(const state *s) { return uint64_t(s->cur - s->data) * 8 + s->bit_pos; }
    static uint64_t bits_left(const state *s) { return uint64_t(bytes_left(s)) * 8 - s->bit_pos; }
    static Cursor cursor(const state *s) { return save_cursor(s); }

    // The last byte from the cursor on that is not zero; null when none is.
    static const unsigned char *last_nonzero(const state *s) noexcept {
        for (const unsigned char *q = s->end; q != s->cur;)
            if (*--q != 0) return q;
        return nullptr;
    }
};

// ------------------------------------------------------------ escaped source
// A unit whose payload was escaped so that no 00 00 0x (x at most 3) stands
// in it: after two zero bytes, a 03 was inserted before any byte of 03 or
// less.  Reading drops each such 03 (at the very end too) and refuses the
// forbidden runs 00 00 00, 00 00 01 and 00 00 02 at their third byte.
// Whether a byte is dropped, forbidden or plain depends only on it and the
// two bytes before it: the two zeros of a run are always plain bytes (a
// dropped byte is 03), and the byte after a dropped one starts a new run.
// So the cursor is a pointer into the escaped bytes, and the unescaped
// position is that pointer less the bytes dropped before it.

enum class byte_kind { plain, dropped, forbidden };

inline byte_kind kind_of(const unsigned char *p, const unsigned char *data) noexcept {
    if (*p <= 3 && p - data >= 2 && p[-1] == 0 && p[-2] == 0)
        return *p == 3 ? byte_kind::dropped : byte_kind::forbidden;
    return byte_kind::plain;
}

// Whether a word has a zero byte: exact as a yes or no.
TAZEL_WRAPS_ON_PURPOSE constexpr bool has_zero_byte(uint64_t x) noexcept {
    return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// How far a scan looks ahead of where it starts: a unit read for its first
// fields is not scanned to its end.
inline constexpr size_t scan_horizon = 512;

// The zero bytes of a word, each as its top bit; exact byte by byte (no
// carry crosses a byte).
constexpr uint64_t zero_bytes(uint64_t x) noexcept {
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    return ~(((x & low7) + low7) | x | low7);
}

// The first byte of [from, to) that is not plain, or to.  A byte is not
// plain only after two zero bytes side by side, so the eight bytes from
// p - 2 without such a pair clear the seven from p, and a pair clears the
// bytes before the one it leads to: two words, then one, at a time through data whose
// zero bytes stand alone (as packed fields have), byte by byte only after
// 00 00.
inline const unsigned char *scan_plain(const unsigned char *from, const unsigned char *to,
                                       const unsigned char *data) noexcept {
    const unsigned char *p = from;
    for (;;) {
        if (p >= to) return to;
        if (p - data >= 2 && to - p >= 14) {  // two words a step while they fit: half the branches
            const uint64_t z1 = zero_bytes(load_uint<uint64_t>(p - 2, needs_swap(TAZEL_LITTLE_ENDIAN)));
            const uint64_t z2 = zero_bytes(load_uint<uint64_t>(p + 5, needs_swap(TAZEL_LITTLE_ENDIAN)));
            if (((z1 & z1 >> 8) | (z2 & z2 >> 8)) == 0) {
                p += 14;
                continue;
            }
        }
        if (p - data >= 2 && to - p >= 7) {
            const uint64_t z = zero_bytes(load_uint<uint64_t>(p - 2, needs_swap(TAZEL_LITTLE_ENDIAN)));
            const uint64_t pairs = z & z >> 8;  // byte i: bytes i and i + 1 of the word are zero
            if (pairs == 0) {
                p += 7;
                continue;
            }
            const unsigned before = static_cast<unsigned>(__builtin_ctzll(pairs)) / 8;  // plain bytes from p
            if (before != 0) {
                p += before;
                continue;
            }
        }
        if (kind_of(p, data) != byte_kind::plain) return p;
        ++p;
    }
}

// The end of a scan from p: the horizon, or the end of the unit.
inline const unsigned char *horizon(const unsigned char *p, const unsigned char *end) noexcept {
    return static_cast<size_t>(end - p) > scan_horizon ? p + scan_horizon : end;
}

// A move forward by payload bytes: where it ended, the run of plain bytes
// from there, the bytes dropped so far, and OK, or EOF (the end) or
// INVALID_ARG (a forbidden byte) when it could not move that far.  The
// cursor it leaves is never on a byte to drop.
struct Walk {
    const unsigned char *cur;
    const unsigned char *plain;
    size_t dropped;
    tazel_status status;
};

__attribute__((noinline)) inline Walk walk(const unsigned char *cur, const unsigned char *plain,
                                           const unsigned char *data, const unsigned char *end, size_t dropped,
                                           size_t k) noexcept {
    for (;;) {
        const size_t run = static_cast<size_t>(plain - cur);
        if (k < run) return Walk{cur + k, plain, dropped, TAZEL_OK};
        cur = plain;
        k -= run;
        if (cur == end) return Walk{cur, cur, dropped, k == 0 ? TAZEL_OK : TAZEL_EOF};
        const byte_kind kind = kind_of(cur, data);
        if (kind == byte_kind::forbidden) return Walk{cur, cur, dropped, k == 0 ? TAZEL_OK : TAZEL_INVALID_ARG};
        if (kind == byte_kind::dropped) {
            ++cur;
            ++dropped;
        }
        plain = scan_plain(cur, horizon(cur, end), data);
    }
}

// ------------------------------------------------------------ cached sources
// A 64-bit cache of the bits ahead, refilled with one 8-byte load while
// eight bytes remain: a loop of fields then waits on no load, only on the
// shifts of the cache.  The cache holds the stream's next bits (MSB from bit
// 63, LSB from bit 0), every bit past them zero; `bits` of them are the
// tail of the bytes before next, the others (from a word load) come from
// next on.  So the position is next less `bits`, and a refill ORs in bits
// that are either new or already there.

template <order O>
TAZEL_BITS_INLINE uint64_t place_word(const unsigned char *p, unsigned at) {  // at 0 to 63
    return O == order::msb ? load_uint<uint64_t>(p, needs_swap(TAZEL_BIG_ENDIAN)) >> at
                           : load_uint<uint64_t>(p, needs_swap(TAZEL_LITTLE_ENDIAN)) << at;
}
template <order O>
TAZEL_BITS_INLINE uint64_t place_byte(unsigned char b, unsigned at) {  // at 0 to 63: the bits that fit
    return O == order::msb ? uint64_t(b) << 56 >> at : uint64_t(b) << at;
}
// A byte without its first n (1 to 8) bits, as the whole cache.
template <order O>
TAZEL_BITS_INLINE uint64_t rest_of_byte(unsigned char b, unsigned n) noexcept {
    return O == order::msb ? (n >= 8 ? 0 : uint64_t(b) << 56 << n) : uint64_t(b) >> n;
}
// The cache without its first n (0 to 64) bits.
template <order O>
TAZEL_BITS_INLINE uint64_t shift_out(uint64_t cache, unsigned n) noexcept {
    return n >= 64 ? 0 : drop_bits<O>(cache, n);
}

struct cached_state {
    uint64_t cache;
    const unsigned char *next;  // the first byte none of whose bits is counted in `bits`
    const unsigned char *data;
    const unsigned char *end;
    uint32_t bits;              // 0 to 63
    tazel_status last_error;
};

// The fields a refill out of line gives back, in registers.
struct Fill {
    uint64_t cache;
    const unsigned char *next;
    uint32_t bits;
};

template <order O>
struct cached_plain {
    using state = cached_state;

    // Fewer than eight bytes from next: one at a time, then the bits of the
    // byte after, uncounted, so that the window is exact.
    __attribute__((noinline, cold)) static Fill fill_near_end(uint64_t cache, const unsigned char *next,
                                                              const unsigned char *end, uint32_t bits) noexcept {
        // Below 56, so that `bits` stays under 64 for the word refill.
        while (bits < 56 && next != end) {
            cache |= place_byte<O>(*next++, bits);
            bits += 8;
        }
        if (next != end) cache |= place_byte<O>(*next, bits);
        return Fill{cache, next, bits};
    }

    template <order>
    TAZEL_BITS_INLINE static Window window(state *s) noexcept {
        if (__builtin_expect(s->end - s->next >= 8, 1)) {
            s->cache |= place_word<O>(s->next, s->bits);
            s->next += (63 - s->bits) >> 3;
            s->bits |= 56;
            return Window{s->cache, 64, TAZEL_OK};
        }
        const Fill f = fill_near_end(s->cache, s->next, s->end, s->bits);
        s->cache = f.cache;
        s->next = f.next;
        s->bits = f.bits;
        return Window{f.cache, f.next != s->end ? 64u : f.bits, TAZEL_EOF};
    }
    template <order>
    TAZEL_BITS_INLINE static Window exact(state *s) noexcept {
        return window<O>(s);
    }

    // n (0 to 64) bits the last window showed; past the counted ones they
    // come from the byte at next.
    TAZEL_BITS_INLINE static void advance(state *s, unsigned n) noexcept {
        s->cache = shift_out<O>(s->cache, n);
        if (__builtin_expect(n <= s->bits, 1)) {
            s->bits -= n;
            return;
        }
        // The field ran into the byte at next: what is left of it is all
        // the cache holds now (the window's bits past it may be cut off).
        const unsigned extra = n - s->bits;  // 1 to 8
        s->cache = rest_of_byte<O>(*s->next, extra);
        s->next += 1;
        s->bits = 8 - extra;
    }

    TAZEL_BITS_INLINE static tazel_status skip(state *s, uint64_t n) noexcept {
        if (n <= s->bits) {
            advance(s, static_cast<unsigned>(n));
            return record(s, TAZEL_OK);
        }
        const uint64_t beyond = n - s->bits, bytes = beyond / 8;
        const unsigned rem = static_cast<unsigned>(beyond % 8);
        const size_t left = static_cast<size_t>(s->end - s->next);
        if (bytes > left || (bytes == left && rem != 0)) return record(s, TAZEL_EOF);
        s->next += static_cast<size_t>(bytes);
        s->cache = 0;
        s->bits = 0;
        if (rem != 0) {
            (void)window<O>(s);
            advance(s, rem);
        }
        return record(s, TAZEL_OK);
    }

    TAZEL_BITS_INLINE static void consume_rest(state *s) noexcept {
        s->next = s->end;
        s->cache = 0;
        s->bits = 0;
    }

    static uint64_t bit_tell(const state *s) { return uint64_t(s->next - s->data) * 8 - s->bits; }
    static uint64_t bits_left(const state *s) { return uint64_t(s->end - s->next) * 8 + s->bits; }
    static Cursor cursor(const state *s) { return Cursor{s->next - (s->bits + 7) / 8, (8 - s->bits % 8) % 8}; }

    static const unsigned char *last_nonzero(const state *s) noexcept {
        const unsigned char *cur = cursor(s).cur;
        for (const unsigned char *q = s->end; q != cur;)
            if (*--q != 0) return q;
        return nullptr;
    }

    TAZEL_BITS_INLINE static void align(state *s) { advance(s, s->bits % 8); }
};

// The escaped unit, cached: a word load while eight plain bytes lie ahead,
// byte by byte (dropping and refusing) near a byte that is not plain.
struct cached_escaped_state {
    uint64_t cache;
    const unsigned char *next;   // as cached_state's; never past plain
    const unsigned char *plain;  // [next, plain) are plain bytes; plain is end, a byte
                                 // to drop, a forbidden one, or where a scan stopped
    const unsigned char *data;
    const unsigned char *end;
    size_t dropped;              // bytes dropped before next
    uint32_t bits;
    tazel_status last_error;
};

inline void open_escaped(cached_escaped_state *s, const unsigned char *data, size_t size) noexcept {
    s->cache = 0;
    s->next = data;
    s->data = data;
    s->end = data + size;
    s->plain = scan_plain(data, horizon(data, s->end), data);
    s->dropped = 0;
    s->bits = 0;
    s->last_error = TAZEL_OK;
}

struct EscapedFill {
    uint64_t cache;
    const unsigned char *next;
    const unsigned char *plain;
    size_t dropped;
    uint32_t bits;
    unsigned avail;
    tazel_status stop;
};

template <order O>
struct cached_escaped {
    using state = cached_escaped_state;

    // A refill near a byte that is not plain: the bytes one at a time, a
    // byte to drop passed over (at next too, once the cache is full), a
    // forbidden one or the end stopping it; then the bits of the next
    // plain byte, uncounted, for an exact window; then the run of plain
    // bytes from next found again.
    __attribute__((noinline)) static EscapedFill fill(uint64_t cache, const unsigned char *next,
                                                      const unsigned char *plain, const unsigned char *data,
                                                      const unsigned char *end, size_t dropped, uint32_t bits) noexcept {
        tazel_status stop = TAZEL_EOF;
        unsigned avail = 0;
        for (;;) {
            if (next == end) {
                avail = bits;
                break;
            }
            const byte_kind kind = kind_of(next, data);
            if (kind == byte_kind::dropped) {
                ++next;
                ++dropped;
                continue;
            }
            if (kind == byte_kind::forbidden) {
                stop = TAZEL_INVALID_ARG;
                avail = bits;
                break;
            }
            if (bits >= 56) {  // full: `bits` stays under 64, the byte's bits uncounted
                cache |= place_byte<O>(*next, bits);
                avail = 64;
                break;
            }
            cache |= place_byte<O>(*next++, bits);
            bits += 8;
        }
        const unsigned char *from = plain > next ? plain : next;
        plain = scan_plain(from, horizon(from, end), data);
        return EscapedFill{cache, next, plain, dropped, bits, avail, stop};
    }

    // Near a byte that is not plain, the counted bits alone while there are
    // enough of them for most fields: refilling byte by byte at every call
    // there would cost more than the fields.
    template <order>
    TAZEL_BITS_INLINE static Window window(state *s) noexcept {
        if (__builtin_expect(static_cast<size_t>(s->plain - s->next) >= 8, 1)) return word(s);
        if (s->bits >= 32) return Window{s->cache, s->bits, TAZEL_OK};  // 32: see ops::ue
        return filled(s);
    }
    template <order>
    TAZEL_BITS_INLINE static Window exact(state *s) noexcept {
        if (__builtin_expect(static_cast<size_t>(s->plain - s->next) >= 8, 1)) return word(s);
        return filled(s);
    }
    TAZEL_BITS_INLINE static Window word(state *s) noexcept {
        s->cache |= place_word<O>(s->next, s->bits);
        s->next += (63 - s->bits) >> 3;
        s->bits |= 56;
        return Window{s->cache, 64, TAZEL_OK};
    }
    TAZEL_BITS_INLINE static Window filled(state *s) noexcept {
        const EscapedFill f = fill(s->cache, s->next, s->plain, s->data, s->end, s->dropped, s->bits);
        s->cache = f.cache;
        s->next = f.next;
        s->plain = f.plain;
        s->dropped = f.dropped;
        s->bits = f.bits;
        return Window{f.cache, f.avail, f.stop};
    }

    // Past the counted bits, the bits come from the plain bytes at next on
    // (a word load, or the byte a fill showed): what is left of the last
    // one taken is set again at the top, where a shift may have cut it.
    TAZEL_BITS_INLINE static void advance(state *s, unsigned n) noexcept {
        s->cache = shift_out<O>(s->cache, n);
        if (__builtin_expect(n <= s->bits, 1)) {
            s->bits -= n;
            return;
        }
        const unsigned extra = n - s->bits, bytes = (extra + 7) / 8;
        s->next += bytes;
        s->bits = bytes * 8 - extra;
        if (s->bits != 0) s->cache |= rest_of_byte<O>(s->next[-1], 8 - s->bits);
    }

    TAZEL_BITS_INLINE static tazel_status skip(state *s, uint64_t n) noexcept {
        if (n <= s->bits) {
            advance(s, static_cast<unsigned>(n));
            return record(s, TAZEL_OK);
        }
        const uint64_t beyond = n - s->bits, bytes = beyond / 8;
        const unsigned rem = static_cast<unsigned>(beyond % 8);
        // A count past any size_t still meets a forbidden byte or the end on the way.
        const size_t k = bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
        const Walk w = walk(s->next, s->plain, s->data, s->end, s->dropped, k);
        if (w.status != TAZEL_OK) return record(s, w.status);
        if (bytes > k) return record(s, TAZEL_EOF);
        // Bits into a byte need the byte.
        if (rem != 0 && (w.cur == s->end || kind_of(w.cur, s->data) == byte_kind::forbidden))
            return record(s, w.cur == s->end ? TAZEL_EOF : TAZEL_INVALID_ARG);
        s->next = w.cur;
        s->plain = w.plain;
        s->dropped = w.dropped;
        s->cache = 0;
        s->bits = 0;
        if (rem != 0) {
            (void)window<O>(s);
            advance(s, rem);
        }
        return record(s, TAZEL_OK);
    }

    TAZEL_BITS_INLINE static void consume_rest(state *s) noexcept {
        const Walk w = walk(s->next, s->plain, s->data, s->end, s->dropped, SIZE_MAX);
        s->next = w.cur;
        s->plain = w.plain;
        s->dropped = w.dropped;
        s->cache = 0;
        s->bits = 0;
    }

    static uint64_t bit_tell(const state *s) noexcept {
        return uint64_t(static_cast<size_t>(s->next - s->data) - s->dropped) * 8 - s->bits;
    }

    // Every payload byte to the end, or to a forbidden byte: a scan of the rest.
    static uint64_t bits_left(const state *s) noexcept {
        uint64_t count = 0;
        const unsigned char *p = s->next, *plain = s->plain;
        for (;;) {
            count += static_cast<size_t>(plain - p);
            p = plain;
            if (p == s->end) break;
            const byte_kind kind = kind_of(p, s->data);
            if (kind == byte_kind::forbidden) break;
            if (kind == byte_kind::dropped) ++p;
            plain = scan_plain(p, s->end, s->data);
        }
        return count * 8 + s->bits;
    }

    // The escaped byte under the next bit: back from next over the payload
    // bytes the counted bits come from, or next itself past a byte to drop.
    static Cursor cursor(const state *s) noexcept {
        const unsigned char *q = s->next;
        for (unsigned m = (s->bits + 7) / 8; m != 0;)
            if (kind_of(--q, s->data) != byte_kind::dropped) --m;
        if (s->bits == 0 && q != s->end && kind_of(q, s->data) == byte_kind::dropped) ++q;
        return Cursor{q, (8 - s->bits % 8) % 8};
    }

    static const unsigned char *last_nonzero(const state *s) noexcept {
        const unsigned char *cur = cursor(s).cur;
        for (const unsigned char *q = s->end; q != cur;) {
            --q;
            if (*q != 0 && kind_of(q, s->data) != byte_kind::dropped) return q;
        }
        return nullptr;
    }

    TAZEL_BITS_INLINE static void align(state *s) { advance(s, s->bits % 8); }
};

// ------------------------------------------------------------ the operations

template <order O, class Source>
struct ops {
    using state = typename Source::state;

    // The first nbits bits at the cursor, the width tested and the window
    // made exact when it shows too few; nothing moved or recorded.  A field
    // that does not fit answers the window's stop: the end, or a forbidden
    // byte.
    struct Field {
        uint64_t bits;
        unsigned n;
        tazel_status status;
    };
    TAZEL_BITS_INLINE static Field field(state *s, int nbits) noexcept {
        if (nbits < 1 || nbits > 64) return Field{0, 0, TAZEL_INVALID_ARG};
        const unsigned n = static_cast<unsigned>(nbits);
        Window w = Source::template window<O>(s);
        if (__builtin_expect(n > w.avail, 0)) w = Source::template exact<O>(s);
        if (__builtin_expect(n > w.avail, 0)) return Field{0, n, w.stop};
        return Field{first_bits<O>(w.bits, n), n, TAZEL_OK};
    }

    // The plain read: a field that does not fit consumes every bit left, as
    // tazel_bits does; a forbidden byte in reach moves nothing.  Peek moves
    // nothing, and the signed read nothing on a failure.
    enum class take { read, peek, read_signed };
    template <take T>
    TAZEL_BITS_INLINE static tazel_status take_field(state *s, int nbits, uint64_t *out) noexcept {
        const Field f = field(s, nbits);
        if (__builtin_expect(f.status != TAZEL_OK, 0)) {
            if (T == take::read && f.status == TAZEL_EOF) Source::consume_rest(s);
            return record(s, f.status);
        }
        if (T != take::peek) Source::advance(s, f.n);
        record(s, TAZEL_OK);
        *out = f.bits;
        return TAZEL_OK;
    }
    TAZEL_BITS_INLINE static tazel_status read(state *s, int nbits, uint64_t *out) noexcept {
        return take_field<take::read>(s, nbits, out);
    }
    TAZEL_BITS_INLINE static tazel_status peek(state *s, int nbits, uint64_t *out) noexcept {
        return take_field<take::peek>(s, nbits, out);
    }
    TAZEL_BITS_INLINE static tazel_status read_signed(state *s, int nbits, int64_t *out) noexcept {
        uint64_t u = 0;
        const tazel_status st = take_field<take::read_signed>(s, nbits, &u);
        if (st == TAZEL_OK) *out = sign_extend(u, static_cast<unsigned>(nbits));
        return st;
    }

    // What a read out of line gives back: the state as it leaves it (moved
    // on a success, its status recorded either way), taken and returned by
    // value so that a caller's state never leaves its registers.
    struct Long {
        state s;
        uint64_t value;
        tazel_status status;
    };
    TAZEL_BITS_INLINE static tazel_status settle(state *s, const Long &l, uint64_t *out) noexcept {
        *s = l.s;
        if (l.status == TAZEL_OK) *out = l.value;
        return l.status;
    }

    // The state a read out of line starts from: a copy with its record
    // cleared (the read records its own).  An argument of its size is
    // passed by address, and clang passes a caller's state that the call
    // leaves unchanged by its own address: that state, a reader's cache,
    // then stays in memory across a loop of fields.
    TAZEL_BITS_INLINE static state detached(const state *s) noexcept {
        state t = *s;
        t.last_error = TAZEL_OK;
        return t;
    }

    // A run longer than one window, or one that meets the end: counted on a
    // copy of the cursor, which is kept only if the run ends within limit.
    __attribute__((noinline)) static Long unary_long(state s, uint64_t limit) noexcept {
        state t = s;
        uint64_t total = 0;  // never above limit
        for (;;) {
            const Window w = Source::template exact<O>(&t);
            if (w.bits != 0) {
                const unsigned z = zeros_before_one<O>(w.bits);
                if (z > limit - total) return Long{s, 0, record(&s, TAZEL_TOO_LARGE)};
                Source::advance(&t, z + 1);
                return Long{t, total + z, record(&t, TAZEL_OK)};
            }
            if (w.avail > limit - total) return Long{s, 0, record(&s, TAZEL_TOO_LARGE)};
            if (w.avail < 64) return Long{s, 0, record(&s, w.stop)};
            total += 64;
            Source::advance(&t, 64);
        }
    }

    // Zero bits before a one, both consumed; at most limit zeros.
    TAZEL_BITS_INLINE static tazel_status unary(state *s, uint64_t limit, uint64_t *out) noexcept {
        const Window w = Source::template window<O>(s);
        if (__builtin_expect(w.bits != 0, 1)) {
            const unsigned z = zeros_before_one<O>(w.bits);
            if (z > limit) return record(s, TAZEL_TOO_LARGE);
            Source::advance(s, z + 1);
            record(s, TAZEL_OK);
            *out = z;
            return TAZEL_OK;
        }
        return settle(s, unary_long(detached(s), limit), out);
    }

    // A quotient in unary, then k (0 to 63) bits: quotient << k | bits.
    TAZEL_BITS_INLINE static tazel_status rice(state *s, int k, uint64_t limit, uint64_t *out) noexcept {
        if (k < 0 || k > 63) return record(s, TAZEL_INVALID_ARG);
        const unsigned kk = static_cast<unsigned>(k);
        const Window w = Source::template window<O>(s);
        if (__builtin_expect(w.bits != 0, 1)) {
            const unsigned q = zeros_before_one<O>(w.bits);
            // Within one window q + 1 + k <= 64, so q << k cannot overflow.
            if (__builtin_expect(q <= limit && q + 1 + kk <= w.avail, 1)) {
                // The k bits after the one: drop_bits takes at most 63, and q + 1 may be 64 only with k 0;
                // first_bits would shift by 64 for k 0, so the two halves of it are spelt out.
                const uint64_t after = drop_bits<O>(drop_bits<O>(w.bits, q), 1);
                const uint64_t r = O == order::msb ? after >> 1 >> (63 - kk) : after & ~(~uint64_t(0) << kk);
                Source::advance(s, q + 1 + kk);
                record(s, TAZEL_OK);
                *out = uint64_t(q) << kk | r;
                return TAZEL_OK;
            }
        }
        return settle(s, rice_long(detached(s), kk, limit), out);
    }

    __attribute__((noinline)) static Long rice_long(state s, unsigned k, uint64_t limit) noexcept {
        state t = s;
        uint64_t q = 0, r = 0;
        tazel_status st = unary(&t, limit, &q);
        if (st == TAZEL_OK && q > ~uint64_t(0) >> k) st = TAZEL_TOO_LARGE;  // past 64 bits
        if (st == TAZEL_OK && k != 0) st = take_quiet(&t, k, &r);
        if (st != TAZEL_OK) return Long{s, 0, record(&s, st)};
        return Long{t, q << k | r, record(&t, TAZEL_OK)};
    }

    // n bits, recording nothing and moving nothing when they are not there.
    TAZEL_BITS_INLINE static tazel_status take_quiet(state *s, unsigned n, uint64_t *out) noexcept {
        const Field f = field(s, static_cast<int>(n));
        if (f.status != TAZEL_OK) return f.status;
        Source::advance(s, n);
        *out = f.bits;
        return TAZEL_OK;
    }

    // Exp-Golomb ue(v): z zeros, a one, z more bits; at most 31 zeros, so
    // the code (at most 63 bits) lies in one window.  *len is its length.
    TAZEL_BITS_INLINE static tazel_status ue(state *s, uint32_t *out, unsigned *len) noexcept {
        // A window of fewer bits than there are still shows at least 32, so
        // one without a one bit tells the run too long as an exact one does.
        Window w = Source::template window<O>(s);
        if (w.bits == 0) return record(s, w.avail > 31 ? TAZEL_TOO_LARGE : w.stop);
        const unsigned z = zeros_before_one<O>(w.bits);
        if (z > 31) return record(s, TAZEL_TOO_LARGE);
        const unsigned n = 2 * z + 1;
        if (n > w.avail) w = Source::template exact<O>(s);
        if (n > w.avail) return record(s, w.stop);
        uint64_t v;
        if constexpr (O == order::msb)
            v = (w.bits >> 1 >> (63 - n)) - 1;  // the top n bits (n is 1 to 63)
        else
            v = (uint64_t(1) << z) - 1 + (w.bits >> (z + 1) & ((uint64_t(1) << z) - 1));
        Source::advance(s, n);
        record(s, TAZEL_OK);
        *out = static_cast<uint32_t>(v);
        *len = n;
        return TAZEL_OK;
    }

    // se(v) over ue(v): k odd is (k + 1) / 2, k even is -(k / 2).
    TAZEL_BITS_INLINE static tazel_status se(state *s, int32_t *out, unsigned *len) noexcept {
        uint32_t k = 0;
        const tazel_status st = ue(s, &k, len);
        if (st != TAZEL_OK) return st;
        // Without a branch: the sign of a code is as random as its data.
        const int32_t half = static_cast<int32_t>(k / 2 + (k & 1u));
        const int32_t even = -static_cast<int32_t>(~k & 1u);  // all ones for k even
        *out = (half ^ even) - even;
        return TAZEL_OK;
    }

    // Whether payload bits stand before the stop bit: the last one bit of
    // the last byte that is not zero.
    static bool more_rbsp_data(const state *s) noexcept {
        const unsigned char *q = Source::last_nonzero(s);
        if (q == nullptr) return false;
        const Cursor at = Source::cursor(s);
        if (q != at.cur) return true;
        const unsigned b = *q;
        const unsigned before_stop =
            O == order::msb ? 7u - static_cast<unsigned>(__builtin_ctz(b)) : 31u - static_cast<unsigned>(__builtin_clz(b));
        return at.bit_pos < before_stop;
    }
};

}  // namespace bits
TAZEL_ENGINE_END

#undef TAZEL_BITS_INLINE

/// @endcond
#endif  // TAZEL_ENGINE_BITS_HPP
