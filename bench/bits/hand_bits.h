// SPDX-License-Identifier: MIT
// Bit fields by hand, as a careful codec writes them without a library: a
// 64-bit cache refilled with one 8-byte load while eight bytes remain (byte
// by byte after), every field tested against the bits the cache holds, so
// that nothing is read past the data; and a 64-bit accumulator writer.
// Both bit orders.  The baseline of bench/bits/bits_bench.cpp.
#ifndef TAZEL_BENCH_HAND_BITS_H
#define TAZEL_BENCH_HAND_BITS_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace hand {

// Reads and writes bit fields, plain, unary, Rice and Exp-Golomb coded, in MSB-first or LSB-first
// order, on a little-endian host. Each reader keeps unread bits in a cache with a count of valid
// ones: refill tops both up from the byte pointer, and the field methods take bits off the front,
// returning false when a field cannot be completed. The rice and ue readers first try to decode a
// whole code from the cache and otherwise go piece by piece through unary and get. The writer
// mirrors this with an accumulator that put spills into a heap buffer, and finish must come last
// to bring out the pending bits.
inline uint64_t load_be64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline uint64_t load_le64(const uint8_t *p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

// MSB first: the next bit is bit 63 of cache, `bits` of it valid.
struct msb_reader {
    const uint8_t *p, *end;
    uint64_t cache = 0;
    unsigned bits = 0;

    msb_reader(const uint8_t *data, size_t n) : p(data), end(data + n) {}
    // At least 57 valid bits afterwards, or every bit left.
    inline void refill() {
        if (end - p >= 8) {
            // The load may also leave bits of the next byte below the counted ones. They do no
            // harm: they move along with every shift, and the next refill ORs the same byte onto
            // the same place.
            cache |= load_be64(p) >> bits;
            // Steps only over bytes that fit whole, and the OR below adds eight times that number.
            // With bits at 5, p moves (63 - 5) >> 3 = 7 bytes and bits becomes 5 | 56 = 61.
            p += (63 - bits) >> 3;
            bits |= 56;
        } else {
            // The count can reach 64 here, but the word path, whose shift by 64 would be
            // undefined, cannot run again: p never moves back, so fewer than eight bytes stay
            // left.
            while (bits <= 56 && p < end) {
                cache |= uint64_t(*p++) << (56 - bits);
                bits += 8;
            }
        }
    }
    inline bool get(unsigned n, uint64_t &v) {  // 1 to 56 bits
        if (bits < n) {
            refill();
            // A failed get consumes nothing and leaves v as it was.
            if (bits < n) return false;
        }
        // n must not be 0, as a shift by 64 is undefined; callers with an optional field test for
        // that first.
        v = cache >> (64 - n);
        cache <<= n;
        bits -= n;
        return true;
    }
    // Zeros before a one, the one consumed; at most limit of them.
    inline bool unary(unsigned limit, uint64_t &q) {
        uint64_t total = 0;
        for (;;) {
            if (bits == 0 || (cache == 0 && bits < 57)) refill();
            if (cache != 0) {
                const unsigned z = unsigned(__builtin_clzll(cache));
                if (z >= bits) return false;
                total += z;
                if (total > limit) return false;
                // Two shifts, because z can be 63 and a single shift by 64 would be undefined.
                cache <<= z;
                cache <<= 1;
                bits -= z + 1;
                q = total;
                return true;
            }
            if (bits == 0) return false;
            // The cache is all zeros, so its valid bits join the run and only the count needs
            // clearing. Testing the limit on each round stops a long run of zeros early.
            total += bits;
            if (total > limit) return false;
            bits = 0;
        }
    }
    inline bool rice(unsigned k, unsigned limit, uint64_t &v) {
        refill();
        if (cache != 0) {
            const unsigned q = unsigned(__builtin_clzll(cache));
            // Taken only when zeros, one and k low bits are all in the cache. With k = 2, the bits
            // 00110 give q = 2 and a remainder of 2, so v = 2 << 2 | 2 = 10.
            if (q + 1 + k <= bits && q <= limit) {
                const uint64_t rest = cache << q << 1;
                v = uint64_t(q) << k | (k ? rest >> (64 - k) : 0);
                cache = rest << k;
                bits -= q + 1 + k;
                return true;
            }
        }
        // Nothing has been consumed yet, so unary starts again from the first zero and applies the
        // limit itself.
        uint64_t q, r = 0;
        if (!unary(limit, q)) return false;
        if (k != 0 && !get(k, r)) return false;
        v = q << k | r;
        return true;
    }
    inline bool ue(uint32_t &v) {
        refill();
        if (cache == 0) return false;  // 57 zeros or the end: longer than any code here
        const unsigned z = unsigned(__builtin_clzll(cache));
        // At most 31 zeros are accepted, which keeps the result within 32 bits.
        if (z > 31) return false;
        const unsigned n = 2 * z + 1;
        if (n <= bits) {
            // The leading zeros add nothing to the number, so the whole code is read as one field:
            // 00101 has z = 2 and n = 5, and gives 5 - 1 = 4.
            v = uint32_t((cache >> (64 - n)) - 1);
            cache <<= n - 1;
            cache <<= 1;
            bits -= n;
            return true;
        }
        uint64_t x;
        // Drops the zeros alone; the one stays as the top bit of the z + 1 bits that get reads
        // after a refill.
        cache <<= z;
        bits -= z;
        if (!get(z + 1, x)) return false;
        v = uint32_t(x - 1);
        return true;
    }
};

// LSB first: the next bit is bit 0 of cache.
struct lsb_reader {
    const uint8_t *p, *end;
    uint64_t cache = 0;
    unsigned bits = 0;

    lsb_reader(const uint8_t *data, size_t n) : p(data), end(data + n) {}
    inline void refill() {
        if (end - p >= 8) {
            // The mirror of the MSB refill: new bytes go above the valid bits, and uncounted bits
            // at the top are ORed again with equal values next time.
            cache |= load_le64(p) << bits;
            p += (63 - bits) >> 3;
            bits |= 56;
        } else {
            while (bits <= 56 && p < end) {
                cache |= uint64_t(*p++) << bits;
                bits += 8;
            }
        }
    }
    inline bool get(unsigned n, uint64_t &v) {
        if (bits < n) {
            refill();
            if (bits < n) return false;
        }
        v = cache & ((uint64_t(1) << n) - 1);
        cache >>= n;
        bits -= n;
        return true;
    }
    inline bool unary(unsigned limit, uint64_t &q) {
        uint64_t total = 0;
        for (;;) {
            if (bits == 0 || (cache == 0 && bits < 57)) refill();
            if (cache != 0) {
                const unsigned z = unsigned(__builtin_ctzll(cache));
                if (z >= bits) return false;
                total += z;
                if (total > limit) return false;
                cache >>= z;
                cache >>= 1;
                bits -= z + 1;
                q = total;
                return true;
            }
            if (bits == 0) return false;
            total += bits;
            if (total > limit) return false;
            bits = 0;
        }
    }
    inline bool rice(unsigned k, unsigned limit, uint64_t &v) {
        refill();
        if (cache != 0) {
            const unsigned q = unsigned(__builtin_ctzll(cache));
            if (q + 1 + k <= bits && q <= limit) {
                const uint64_t rest = cache >> q >> 1;
                // The mask is 0 when k is 0, so this order needs no separate case for it.
                v = uint64_t(q) << k | (rest & ((uint64_t(1) << k) - 1));
                cache = rest >> k;
                bits -= q + 1 + k;
                return true;
            }
        }
        uint64_t q, r = 0;
        if (!unary(limit, q)) return false;
        if (k != 0 && !get(k, r)) return false;
        v = q << k | r;
        return true;
    }
    inline bool ue(uint32_t &v) {
        uint64_t z, s = 0;
        refill();
        if (cache != 0) {
            const unsigned zz = unsigned(__builtin_ctzll(cache));
            const unsigned n = 2 * zz + 1;
            if (zz <= 31 && n <= bits) {
                // The bits after the one come lowest first, so the one cannot be read as their top
                // bit. They are taken alone and 2^zz - 1 is added: zz = 2 and s = 1 give 3 + 1 =
                // 4.
                s = (cache >> (zz + 1)) & ((uint64_t(1) << zz) - 1);
                cache >>= n - 1;
                cache >>= 1;
                bits -= n;
                v = uint32_t((uint64_t(1) << zz) - 1 + s);
                return true;
            }
        }
        if (!unary(31, z)) return false;
        if (z != 0 && !get(unsigned(z), s)) return false;
        v = uint32_t((uint64_t(1) << z) - 1 + s);
        return true;
    }
};

// A growing buffer and a 64-bit accumulator: whole words go out at once.
template <bool Lsb>
struct writer {
    uint8_t *data;
    size_t len = 0, cap;
    uint64_t acc = 0;  // MSB: the pending bits at the top; LSB: at the bottom
    unsigned have = 0;

    explicit writer(size_t initial) : data(static_cast<uint8_t *>(malloc(initial))), cap(initial) {}
    ~writer() { free(data); }
    bool room(size_t n) {
        if (cap - len >= n) return true;
        size_t c = cap * 2;
        while (c - len < n) c *= 2;
        uint8_t *d = static_cast<uint8_t *>(realloc(data, c));
        // On failure the old buffer is untouched and still owned here, so the destructor frees it.
        if (d == nullptr) return false;
        data = d;
        cap = c;
        return true;
    }
    // n 1 to 32 bits.
    inline bool put(uint64_t v, unsigned n) {
        if (have + n > 64) {
            if (!room(8)) return false;
            const uint64_t word = Lsb ? acc : __builtin_bswap64(acc);
            // Stores all eight bytes but counts only the full ones; the next store overwrites the
            // rest. With have at 61, len grows by 7 and 5 bits stay pending.
            memcpy(data + len, &word, 8);
            const unsigned bytes = have / 8;
            len += bytes;
            // With 64 bits pending the shift would be by 64, which is undefined, hence the
            // separate case.
            if (Lsb) acc = bytes == 8 ? 0 : acc >> (8 * bytes);
            else acc = bytes == 8 ? 0 : acc << (8 * bytes);
            have -= 8 * bytes;
        }
        if (Lsb) acc |= v << have;
        else acc |= v << (64 - have - n);
        have += n;
        return true;
    }
    inline bool zeros(uint64_t n) {
        while (n > 32) {
            if (!put(0, 32)) return false;
            n -= 32;
        }
        return n == 0 || put(0, unsigned(n));
    }
    inline bool rice(uint64_t u, unsigned k) {
        const uint64_t q = u >> k, r = u & ((uint64_t(1) << k) - 1);
        // For u = 10 and k = 2, q and r are both 2: MSB puts 6 in 5 bits (00110), while LSB puts
        // 20, whose low bits go out first.
        if (q + 1 + k <= 32)  // one field: q zeros, a one, the k bits
            return Lsb ? put(uint64_t(1) << q | r << (q + 1), unsigned(q + 1 + k)) : put(uint64_t(1) << k | r, unsigned(q + 1 + k));
        if (!zeros(q) || !put(1, 1)) return false;
        return k == 0 || put(r, k);
    }
    inline bool ue(uint32_t v) {
        // Widened before the addition, so that the largest v does not wrap to 0, for which the
        // count of leading zeros is undefined.
        const uint64_t x = uint64_t(v) + 1;
        const unsigned z = 63u - unsigned(__builtin_clzll(x));
        if (2 * z + 1 <= 32)
            return Lsb ? put(uint64_t(1) << z | (x - (uint64_t(1) << z)) << (z + 1), 2 * z + 1) : put(x, 2 * z + 1);
        if (!zeros(z)) return false;
        return Lsb ? put(1, 1) && (z == 0 || put(x - (uint64_t(1) << z), z)) : put(x, z + 1);
    }
    // Pads the last byte with zeros and flushes.
    bool finish() {
        if (!room(8)) return false;
        const uint64_t word = Lsb ? acc : __builtin_bswap64(acc);
        memcpy(data + len, &word, 8);
        // Only bytes holding pending bits count: 13 bits add 2 bytes, and none add nothing.
        len += (have + 7) / 8;
        acc = 0;
        have = 0;
        return true;
    }
};

}  // namespace hand

#endif
