// SPDX-License-Identifier: MIT
// A reference model of the whole library, written for obviousness: plain
// fields, one byte or one bit at a time, a std::vector for the writer.  It
// shares no code with the library; the property test and the fuzzers run
// both side by side and compare them after every call.
#ifndef TAZEL_MODEL_REFERENCE_H
#define TAZEL_MODEL_REFERENCE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tazel.h"

namespace model {

// Models the library's conversions, reading and writing on plain data, giving a status and result
// for each call to compare. decode and encode do the byte-order work, and load and store put
// argument checks in front of them. Reader moves a cursor made of pos and bit_pos over bytes it
// does not own. Writer appends to a vector and tracks in cap the capacity the growth rule would
// give. Both keep their latest recorded status in last_error. The order of the checks matters,
// because it decides which status is returned when several apply.
constexpr size_t largest_allocation =
    SIZE_MAX > UINT32_MAX ? size_t(uint64_t(1) << 48) : size_t(PTRDIFF_MAX);

inline bool valid_order(uint32_t e) { return e == 0 || e == 1; }

// Value of `width` bytes at p in byte order e, built one byte at a time.
inline uint64_t decode(const uint8_t *p, size_t width, uint32_t e) {
    uint64_t v = 0;
    for (size_t k = 0; k < width; ++k) {
        // Bytes are taken most significant first, so little-endian walks backwards: 34 12 with
        // width 2 reads index 1, then 0, and v goes 0x12, 0x1234.
        const size_t index = e == TAZEL_BIG_ENDIAN ? k : width - 1 - k;
        v = (v << 8) | p[index];
    }
    return v;
}

inline void encode(uint8_t *p, size_t width, uint32_t e, uint64_t v) {
    for (size_t k = 0; k < width; ++k) {
        // For width 4 the shifts run 24, 16, 8, 0 in big-endian and 0, 8, 16, 24 in little-endian.
        // Bits of v above the width are dropped.
        const size_t shift = e == TAZEL_BIG_ENDIAN ? 8 * (width - 1 - k) : 8 * k;
        p[k] = uint8_t(v >> shift);
    }
}

// ------------------------------------------------------------ codec

inline tazel_status load(const uint8_t *src, size_t src_len, uint32_t e, size_t width, bool out_null,
                         uint64_t *out) {
    if (src == nullptr || out_null) return TAZEL_INVALID_ARG;
    // Length is judged before byte order, so a short buffer with an invalid order answers EOF. On
    // failure *out is not written.
    if (src_len < width) return TAZEL_EOF;
    if (!valid_order(e)) return TAZEL_INVALID_ARG;
    *out = decode(src, width, e);
    return TAZEL_OK;
}

inline tazel_status store(uint8_t *dst, size_t dst_len, uint32_t e, size_t width, uint64_t value) {
    if (dst == nullptr) return TAZEL_INVALID_ARG;
    // A short destination answers RANGE, where load answers EOF for a short source.
    if (dst_len < width) return TAZEL_RANGE;
    if (!valid_order(e)) return TAZEL_INVALID_ARG;
    encode(dst, width, e, value);
    return TAZEL_OK;
}

// ------------------------------------------------------------ reader

struct Reader {
    const uint8_t *data = nullptr;
    size_t size = 0;
    // The methods keep pos <= size; left() relies on it, since the unsigned subtraction would wrap
    // otherwise.
    size_t pos = 0;
    uint32_t endian = 0;
    // Count of bits already taken from data[pos], most significant first, from 0 to 7. It is
    // non-zero only while pos < size.
    unsigned bit_pos = 0;
    tazel_status last_error = TAZEL_OK;

    // Returns its argument, so one return statement both records and answers. A success overwrites
    // an earlier failure.
    tazel_status rec(tazel_status s) {
        last_error = s;
        return s;
    }

    // pos still names the partly consumed byte, so dropping its remaining bits means stepping over
    // it: pos 2, bit_pos 3 becomes 3, 0. No status is recorded.
    void align() {
        if (bit_pos != 0) {
            bit_pos = 0;
            if (pos < size) pos += 1;
        }
    }

    size_t left() const { return size - pos; }

    tazel_status set_endian(uint32_t e) {
        if (!valid_order(e)) return rec(TAZEL_INVALID_ARG);
        endian = e;
        return rec(TAZEL_OK);
    }

    tazel_status seek(size_t target) {
        // target == size is allowed and puts the cursor at the end.
        if (target > size) return rec(TAZEL_RANGE);
        pos = target;
        bit_pos = 0;
        return rec(TAZEL_OK);
    }

    void bit_align() { align(); }

    // Sequential read of `width` bytes; the value as the unsigned pattern.
    tazel_status fixed(size_t width, uint64_t *out) {
        // Aligning comes before the length check, so a read that fails with EOF still leaves the
        // partial byte skipped.
        align();
        if (left() < width) return rec(TAZEL_EOF);
        *out = decode(data + pos, width, endian);
        pos += width;
        return rec(TAZEL_OK);
    }

    // Raw runs, character fields and skips (dst null: nothing copied).
    tazel_status run(uint8_t *dst, size_t n) {
        align();
        // Comparing n with left() avoids the sum pos + n, which would wrap for n near SIZE_MAX.
        if (n > left()) return rec(TAZEL_EOF);
        for (size_t i = 0; i < n; ++i)
            if (dst != nullptr) dst[i] = data[pos + i];
        pos += n;
        return rec(TAZEL_OK);
    }

    tazel_status peek(size_t width, uint64_t *out) {
        // Both halves of the cursor are saved before fixed aligns, then restored whether it
        // succeeds or not. The status fixed recorded stays.
        const size_t p = pos;
        const unsigned b = bit_pos;
        const tazel_status s = fixed(width, out);
        pos = p;
        bit_pos = b;
        return s;
    }

    tazel_status at(size_t offset, size_t width, uint64_t *out) {
        // The first test guards the subtraction in the second. The cursor is neither used nor
        // moved.
        if (offset > size || size - offset < width) return rec(TAZEL_RANGE);
        *out = decode(data + offset, width, endian);
        return rec(TAZEL_OK);
    }

    tazel_status leb128(uint64_t *out, size_t max_bytes) {
        // Refused before aligning, so a partly consumed byte stays as it was.
        if (max_bytes == 0) return rec(TAZEL_INVALID_ARG);
        align();
        // Taken after aligning: a failure returns here, not into the partial byte.
        const size_t start = pos;
        const size_t avail = left();
        const size_t limit = max_bytes >= 10 ? 10 : max_bytes;
        uint64_t v = 0;
        // Running out of data and running into max_bytes both answer EOF.
        tazel_status fail = TAZEL_EOF;
        if (avail == 0) return rec(TAZEL_EOF);
        for (size_t k = 0; k < 10; ++k) {
            const uint8_t b = data[start + k];
            // Nine bytes carry 63 bits, so the tenth supplies bit 63 alone. Its bits 1 to 6 are
            // ignored, and a continuation bit is invalid.
            if (k == 9) {
                if (b & 0x80) {
                    fail = TAZEL_INVALID_ARG;
                    break;
                }
                v |= uint64_t(b & 1) << 63;
                *out = v;
                pos = start + 10;
                return rec(TAZEL_OK);
            }
            // Low groups come first: 96 01 gives 0x16, then 1 << 7 is added, making 150.
            v |= uint64_t(b & 0x7F) << (7 * k);
            if ((b & 0x80) == 0) {
                *out = v;
                pos = start + k + 1;
                return rec(TAZEL_OK);
            }
            // Stops before the next pass would index past the data or the caller's limit.
            if (k + 1 == limit || k + 1 == avail) break;
        }
        pos = start;
        bit_pos = 0;
        return rec(fail);
    }

    tazel_status string_u32(uint8_t *dst, size_t dst_size, size_t max_len, size_t *out_len) {
        // Saved before aligning, so unlike leb128 a failure here also brings back the partly
        // consumed byte.
        const size_t p = pos;
        const unsigned b = bit_pos;
        align();
        tazel_status s;
        if (left() < 4) {
            s = TAZEL_EOF;
        } else {
            const uint64_t len = decode(data + pos, 4, endian);
            pos += 4;
            // len >= dst_size reserves room for the terminating zero: a dst_size of 4 holds at
            // most 3 bytes. This comes before the data check, so an oversized length answers
            // TOO_LARGE even when the data is short too.
            if (len > max_len || len >= dst_size) {
                s = TAZEL_TOO_LARGE;
            } else if (left() < len) {
                s = TAZEL_EOF;
            } else {
                for (size_t i = 0; i < len; ++i) dst[i] = data[pos + i];
                dst[len] = 0;
                pos += size_t(len);
                if (out_len != nullptr) *out_len = size_t(len);
                return rec(TAZEL_OK);
            }
        }
        pos = p;
        bit_pos = b;
        return rec(s);
    }

    tazel_status bits(int nbits, uint64_t *out) {
        if (nbits < 1 || nbits > 64) return rec(TAZEL_INVALID_ARG);
        uint64_t v = 0;
        for (int i = 0; i < nbits; ++i) {
            if (pos >= size) return rec(TAZEL_EOF);
            // Bits leave each byte from the top: the first three of B5 (1011 0101) are 101, giving
            // 5.
            const unsigned bit = (data[pos] >> (7 - bit_pos)) & 1;
            bit_pos += 1;
            if (bit_pos == 8) {
                bit_pos = 0;
                pos += 1;
            }
            v = (v << 1) | bit;
        }
        *out = v;
        return rec(TAZEL_OK);
    }
};

// ------------------------------------------------------------ writer

struct Writer {
    std::vector<uint8_t> bytes;
    // Kept apart from the vector's own capacity. It must not be 0, or the doubling in grow would
    // never end, hence the 64 in the constructor.
    size_t cap = 0;
    uint32_t endian = 0;
    tazel_status last_error = TAZEL_OK;

    Writer(size_t initial_cap, uint32_t e) : cap(initial_cap == 0 ? 64 : initial_cap), endian(e) {}

    tazel_status rec(tazel_status s) {
        last_error = s;
        return s;
    }

    // The growth rule; a sum beyond size_t cannot be held either.
    bool grow(size_t k) {
        const size_t len = bytes.size();
        if (k > SIZE_MAX - len) return false;
        const size_t need = len + k;
        if (need <= cap) return true;
        // Doubles until the need fits: cap 64 with 60 bytes held and 10 more needs 70, so cap
        // becomes 128. On refusal cap keeps its old value.
        size_t candidate = cap;
        while (candidate < need) {
            if (candidate > SIZE_MAX / 2) return false;
            candidate *= 2;
        }
        // No allocator serves more than the address space (nor, in glibc,
        // more than PTRDIFF_MAX); the scripts ask for such sizes only to see
        // the refusal.
        if (candidate > largest_allocation) return false;
        cap = candidate;
        return true;
    }

    tazel_status set_endian(uint32_t e) {
        if (!valid_order(e)) return rec(TAZEL_INVALID_ARG);
        endian = e;
        return rec(TAZEL_OK);
    }

    tazel_status fixed(size_t width, uint64_t value) {
        if (!grow(width)) return rec(TAZEL_OOM);
        // Holds the widest value, so width must not exceed 8.
        uint8_t tmp[8];
        encode(tmp, width, endian, value);
        bytes.insert(bytes.end(), tmp, tmp + width);
        return rec(TAZEL_OK);
    }

    tazel_status raw(const uint8_t *src, size_t n) {
        if (!grow(n)) return rec(TAZEL_OOM);
        bytes.insert(bytes.end(), src, src + n);
        return rec(TAZEL_OK);
    }

    tazel_status leb128(uint64_t v) {
        std::vector<uint8_t> enc;
        // 300 becomes AC 02, and 0 still yields one byte. The encoding is finished before grow, so
        // a refusal appends none of it.
        while (v >= 0x80) {
            enc.push_back(uint8_t((v & 0x7F) | 0x80));
            v >>= 7;
        }
        enc.push_back(uint8_t(v));
        if (!grow(enc.size())) return rec(TAZEL_OOM);
        bytes.insert(bytes.end(), enc.begin(), enc.end());
        return rec(TAZEL_OK);
    }

    tazel_status string_u32(const uint8_t *src, size_t n) {
        if (n > 0xFFFFFFFFu) return rec(TAZEL_TOO_LARGE);
        if (!grow(4)) return rec(TAZEL_OOM);
        uint8_t prefix[4];
        encode(prefix, 4, endian, n);
        bytes.insert(bytes.end(), prefix, prefix + 4);
        // The text grows separately from its prefix, so a refusal here leaves the four prefix
        // bytes appended.
        if (!grow(n)) return rec(TAZEL_OOM);
        bytes.insert(bytes.end(), src, src + n);
        return rec(TAZEL_OK);
    }
};

}  // namespace model

#endif
