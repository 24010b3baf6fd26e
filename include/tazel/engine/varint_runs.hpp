// SPDX-License-Identifier: MIT
/// @file tazel/engine/varint_runs.hpp
/// @brief Runs of LEB128 varints: n values decoded into an array, with the
/// limits of a single read, and an array encoded.
///
/// Engine code (see tazel/engine/layout.hpp), run by tazel.hpp only:
/// the library exports nothing of it.  Not an interface of its own.
//
// A run is the single read repeated: every value is what leb128::decode
// gives with the bytes the single read would allow it (the caller's limit,
// ten, what remains), and the run stops at the first value that read would
// fail, with that read's status.  Two forms decode it:
//   portable  the single read's decoder value after value, eight one-byte
//             values at a time when eight bytes say so;
//   vector    (SSSE3 and AArch64 NEON, simd.hpp) 16 bytes at a time: their
//             stop bytes found at once, and up to four varints of at most
//             eight bytes each gathered from one load by a byte shuffle;
//             anything else goes through the single read's decoder, as in
//             the portable form.
// The vector form is the one second form of the varint layout: its results
// are those of the portable one for every input (tests/cxx_records_test.cpp
// at every length and limit, and the runs fuzz family against single reads).
#ifndef TAZEL_ENGINE_VARINT_RUNS_HPP
#define TAZEL_ENGINE_VARINT_RUNS_HPP
#include "reader.hpp"
#include "simd.hpp"
#include "writer.hpp"

/// @cond TAZEL_DETAIL

TAZEL_ENGINE_BEGIN
inline namespace TAZEL_ENGINE_ISA {
namespace runs {

// How a decode ended: the values stored and the byte after the last of
// them; with fewer than asked, value `done` failed with `status`, and it
// and the outputs after it are untouched.
struct RunEnd {
    size_t done;
    const unsigned char *next;
    tazel_status status;
};

// A decoded value as it is stored: itself, or the signed value its zigzag
// code stands for, as a bit pattern.
template <bool Zigzag> constexpr uint64_t deliver(uint64_t v) { return Zigzag ? leb128::zigzag_decode(v) : v; }

// The single read, at p with `left` (1 or more) bytes remaining: stores the
// value and answers the byte after it, or null when it fails; then its
// status is varint_failure(the bytes it was allowed).
template <bool Zigzag>
inline const unsigned char *decode_one_value(const unsigned char *p, size_t left, size_t limit, uint64_t *out) {
    const size_t allowed = left < limit ? left : limit;
    const leb128::Decoded d = leb128::decode(p, allowed);
    if (d.size == 0) return nullptr;
    *out = deliver<Zigzag>(d.value);
    return p + d.size;
}

// ------------------------------------------------------------- portable

// limit: the most bytes a value may take, 1 to 10.  The single read's
// shape: a one-byte value first, where eight bytes may say that eight
// values have one byte each; any other value through decode_long.
template <bool Zigzag>
inline RunEnd decode_portable(const unsigned char *p, const unsigned char *end, uint64_t *out, size_t n,
                              size_t limit) {
    size_t i = 0;
    while (i < n) {
        const size_t left = static_cast<size_t>(end - p);
        if (left == 0) return RunEnd{i, p, TAZEL_EOF};
        if (leb128::is_last_byte(p[0])) {
            if (left >= 8 && n - i >= 8 && (leb128::load_word(p) & leb128::continuation_bits) == 0) {
                for (size_t k = 0; k < 8; ++k) out[i + k] = deliver<Zigzag>(p[k]);
                p += 8;
                i += 8;
            } else {
                out[i++] = deliver<Zigzag>(p[0]);
                ++p;
            }
            continue;
        }
        const size_t allowed = left < limit ? left : limit;
        const leb128::Decoded d = leb128::decode_long(p, allowed);
        if (d.size == 0) return RunEnd{i, p, varint_failure(allowed)};
        out[i++] = deliver<Zigzag>(d.value);
        p += d.size;
    }
    return RunEnd{n, p, TAZEL_OK};
}

// --------------------------------------------------------------- vector

#if defined(TAZEL_ENGINE_SSSE3) || defined(TAZEL_ENGINE_NEON64)
#  define TAZEL_ENGINE_VARINT_VECTOR 1

// What differs between the two instruction sets: how a 16-byte window is
// loaded, how its stop bytes are found, how a varint's bytes are gathered
// into a 64-bit lane and how lanes are stored.
#  if defined(TAZEL_ENGINE_SSSE3)
using Vec = __m128i;
inline Vec load_window(const unsigned char *p) { return load_vector<Vec>(p); }
// One bit a byte, bit j for byte j: set where the byte ends a varint.
inline constexpr unsigned stop_shift = 0;  // bit index = byte index << stop_shift
inline constexpr uint64_t all_stops = 0xFFFF;
inline uint64_t stop_bits(Vec v) { return ~static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v))) & all_stops; }
// A gather index byte with this set takes no byte (zero).
inline constexpr uint64_t no_byte = 0x8080808080808080u;
inline Vec gather(Vec v, uint64_t first, uint64_t second) {
    const Vec index = _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
    Vec x = _mm_and_si128(_mm_shuffle_epi8(v, index), _mm_set1_epi8(0x7F));
    // The 7-bit groups packed, as leb128::gather_groups does, in each lane.
    x = _mm_or_si128(_mm_and_si128(x, _mm_set1_epi16(0x007F)), _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi16(0x3F80)));
    x = _mm_madd_epi16(x, _mm_set1_epi32(0x40000001));  // low 14 bits + high 14 bits << 14
    return _mm_or_si128(_mm_and_si128(x, _mm_set1_epi64x(0xFFFFFFFF)), _mm_slli_epi64(_mm_srli_epi64(x, 32), 28));
}
// Each lane's (x >> 1) ^ -(x & 1): the low bit of each lane spread to all
// of it by comparing both 32-bit halves, which hold it, with 1.
inline Vec zigzag_lanes(Vec x) {
    const Vec one = _mm_set1_epi32(1);
    const Vec odd = _mm_cmpeq_epi32(_mm_and_si128(_mm_shuffle_epi32(x, 0xA0), one), one);
    return _mm_xor_si128(_mm_srli_epi64(x, 1), odd);
}
inline void store_lanes(uint64_t *out, Vec x) { store_vector(out, x); }
// Half h (0: the low one) of a vector's lanes, each widened to twice its
// width with zeros.
inline Vec widen8(Vec v, size_t h) {
    return h == 0 ? _mm_unpacklo_epi8(v, _mm_setzero_si128()) : _mm_unpackhi_epi8(v, _mm_setzero_si128());
}
inline Vec widen16(Vec v, size_t h) {
    return h == 0 ? _mm_unpacklo_epi16(v, _mm_setzero_si128()) : _mm_unpackhi_epi16(v, _mm_setzero_si128());
}
inline Vec widen32(Vec v, size_t h) {
    return h == 0 ? _mm_unpacklo_epi32(v, _mm_setzero_si128()) : _mm_unpackhi_epi32(v, _mm_setzero_si128());
}
#  else  // AArch64 NEON
using Vec = uint8x16_t;
inline Vec load_window(const unsigned char *p) { return vld1q_u8(p); }
// One bit a byte, bit 4j for byte j (a narrowing shift gives four a byte).
inline constexpr unsigned stop_shift = 2;
inline constexpr uint64_t all_stops = 0x1111111111111111u;
inline uint64_t stop_bits(Vec v) {
    const uint8x16_t stop = vcgezq_s8(vreinterpretq_s8_u8(v));  // below 0x80: non-negative as signed
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(stop), 4);
    return vget_lane_u64(vreinterpret_u64_u8(nibbles), 0) & all_stops;
}
// A table index of 16 or more takes no byte (zero).
inline constexpr uint64_t no_byte = 0xFFFFFFFFFFFFFFFFu;
inline uint64x2_t gather(Vec v, uint64_t first, uint64_t second) {
    const uint8x16_t index = vreinterpretq_u8_u64(vcombine_u64(vcreate_u64(first), vcreate_u64(second)));
    const uint8x16_t bytes = vandq_u8(vqtbl1q_u8(v, index), vdupq_n_u8(0x7F));
    // Each step inserts the upper half of every pair above the lower half's groups.
    uint16x8_t x16 = vreinterpretq_u16_u8(bytes);
    x16 = vsliq_n_u16(x16, vshrq_n_u16(x16, 8), 7);
    uint32x4_t x32 = vreinterpretq_u32_u16(x16);
    x32 = vsliq_n_u32(x32, vshrq_n_u32(x32, 16), 14);
    const uint64x2_t x64 = vreinterpretq_u64_u32(x32);
    return vsliq_n_u64(x64, vshrq_n_u64(x64, 32), 28);
}
inline uint64x2_t zigzag_lanes(uint64x2_t x) {
    const int64x2_t odd = vreinterpretq_s64_u64(vandq_u64(x, vdupq_n_u64(1)));
    return veorq_u64(vshrq_n_u64(x, 1), vreinterpretq_u64_s64(vnegq_s64(odd)));
}
inline void store_lanes(uint64_t *out, uint64x2_t x) { vst1q_u64(out, x); }
inline uint16x8_t widen8(uint8x16_t v, size_t h) { return vmovl_u8(h == 0 ? vget_low_u8(v) : vget_high_u8(v)); }
inline uint32x4_t widen16(uint16x8_t v, size_t h) { return vmovl_u16(h == 0 ? vget_low_u16(v) : vget_high_u16(v)); }
inline uint64x2_t widen32(uint32x4_t v, size_t h) { return vmovl_u32(h == 0 ? vget_low_u32(v) : vget_high_u32(v)); }
#  endif

// The sixteen bytes of a window as sixteen values.
template <bool Zigzag>
inline void widen(Vec v, uint64_t *out) {
#  if defined(TAZEL_ENGINE_AVX2)
    for (size_t k = 0; k < 4; ++k) {
        const __m256i w = _mm256_cvtepu8_epi64(v);
        __m256i x = w;
        if constexpr (Zigzag) {  // as zigzag_lanes
            const __m256i one = _mm256_set1_epi32(1);
            const __m256i odd = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_shuffle_epi32(w, 0xA0), one), one);
            x = _mm256_xor_si256(_mm256_srli_epi64(w, 1), odd);
        }
        store_vector(out + 4 * k, x);
        v = _mm_srli_si128(v, 4);
    }
#  else
    // Each step takes a vector's low or high half to lanes twice as wide.
    const auto h0 = widen8(v, 0), h1 = widen8(v, 1);
    const decltype(widen16(h0, 0)) w[4] = {widen16(h0, 0), widen16(h0, 1), widen16(h1, 0), widen16(h1, 1)};
    for (size_t q = 0; q < 4; ++q) {
        auto lo = widen32(w[q], 0), hi = widen32(w[q], 1);
        if constexpr (Zigzag) {
            lo = zigzag_lanes(lo);
            hi = zigzag_lanes(hi);
        }
        store_lanes(out + 4 * q, lo);
        store_lanes(out + 4 * q + 2, hi);
    }
#  endif
}

// The byte of the lowest stop bit; 16 or more when there is none.  Written
// so that a zero input needs no branch: tzcnt, or rbit and clz, give 64.
inline unsigned first_stop(uint64_t stops) {
    return static_cast<unsigned>(stops != 0 ? __builtin_ctzll(stops) : 64) >> stop_shift;
}

// The gather index of the varint whose bytes are start to last (at most
// eight) of the window: those bytes in order, then none.  Looked up, as a
// load costs less than the shifts and masks that make it, and by the
// positions themselves, which the stop bits give: no length to work out.
struct GatherTable {
    uint64_t index[17][16];  // [start][last]; start 16 and last < start unused
};
constexpr GatherTable make_gather_table() {
    GatherTable t{};
    for (unsigned start = 0; start < 16; ++start)
        for (unsigned last = start; last < 16 && last - start < 8; ++last) {
            const uint64_t own = ~uint64_t(0) >> (64 - 8 * (last - start + 1));
            t.index[start][last] = ((start * 0x0101010101010101u + 0x0706050403020100u) & own) | (no_byte & ~own);
        }
    return t;
}
inline constexpr GatherTable gather_table = make_gather_table();
inline uint64_t gather_index(unsigned start, unsigned last) { return gather_table.index[start][last]; }

// Two varints of the window, the first from s1 to e1, the second from s2 to e2.
template <bool Zigzag>
inline void decode_pair(Vec v, unsigned s1, unsigned e1, unsigned s2, unsigned e2, uint64_t *out) {
    auto x = gather(v, gather_index(s1, e1), gather_index(s2, e2));
    if constexpr (Zigzag) x = zigzag_lanes(x);
    store_lanes(out, x);
}

template <bool Zigzag>
TAZEL_WRAPS_ON_PURPOSE inline RunEnd decode_vector(const unsigned char *p, const unsigned char *end, uint64_t *out,
                                                   size_t n, size_t limit) {
    // A varint gathered from a window has at most eight bytes, and no more
    // than the caller's limit.
    const unsigned longest = static_cast<unsigned>(limit < 8 ? limit : 8);
    size_t i = 0;
    while (static_cast<size_t>(end - p) >= 16 && n - i >= 2) {
        const Vec v = load_window(p);
        uint64_t stops = stop_bits(v);
        if (stops == all_stops && n - i >= 16) {  // sixteen one-byte values
            widen<Zigzag>(v, out + i);
            p += 16;
            i += 16;
            continue;
        }
        // The last byte of each of the first four varints, e1 < e2 < e3 < e4;
        // 16 or more where the window holds no such stop.
        const unsigned e1 = first_stop(stops);
        if (e1 >= longest) {
            // A varint longer than a lane takes, or than the limit: the
            // portable form for the next eight values, as long ones tend to
            // come together (a run of 64-bit hashes, of negative int64s).
            const size_t some = n - i < 8 ? n - i : 8;
            const RunEnd part = decode_portable<Zigzag>(p, end, out + i, some, limit);
            if (part.done != some) return RunEnd{i + part.done, part.next, part.status};
            p = part.next;
            i += some;
            continue;
        }
        stops &= stops - 1;
        const unsigned e2 = first_stop(stops);
        stops &= stops - 1;
        const unsigned e3 = first_stop(stops);
        stops &= stops - 1;
        const unsigned e4 = first_stop(stops);
        const unsigned n1 = e1 + 1, n2 = e2 - e1, n3 = e3 - e2, n4 = e4 - e3;
        if (e4 < 16 && n - i >= 4 && n1 <= longest && n2 <= longest && n3 <= longest && n4 <= longest) {
            decode_pair<Zigzag>(v, 0, e1, e1 + 1, e2, out + i);
            decode_pair<Zigzag>(v, e2 + 1, e3, e3 + 1, e4, out + i + 2);
            p += e4 + 1;
            i += 4;
            continue;
        }
        if (e2 < 16 && n1 <= longest && n2 <= longest) {
            decode_pair<Zigzag>(v, 0, e1, e1 + 1, e2, out + i);
            p += e2 + 1;
            i += 2;
            continue;
        }
        // The second varint does not fit (long, over the limit, or past the
        // window), or the first is the run's last value: the first alone,
        // by the single read's decoder, which cannot fail on it: the window
        // shows it whole and within the limit.
        (void)decode_one_value<Zigzag>(p, static_cast<size_t>(end - p), limit, out + i);
        p += e1 + 1;
        ++i;
    }
    // Near the end of the data or of the run: the portable form.
    const RunEnd rest = decode_portable<Zigzag>(p, end, out + i, n - i, limit);
    return RunEnd{i + rest.done, rest.next, rest.status};
}
#endif

// The form the including code's flags choose.
template <bool Zigzag>
inline RunEnd decode(const unsigned char *p, const unsigned char *end, uint64_t *out, size_t n, size_t limit) {
#if defined(TAZEL_ENGINE_VARINT_VECTOR)
    return decode_vector<Zigzag>(p, end, out, n, limit);
#else
    return decode_portable<Zigzag>(p, end, out, n, limit);
#endif
}

// ----------------------------------------------------------------- encode

// Eight values below 0x80, as the eight bytes they encode to: 0 when one is not.
inline bool eight_one_byte(const uint64_t *v, uint64_t *word) {
    uint64_t any = 0, w = 0;
    for (size_t k = 0; k < 8; ++k) {
        any |= v[k];
        w |= v[k] << (8 * k);
    }
    *word = w;
    return any < 0x80;
}

}  // namespace runs

// What a run read answers: the status, and the values stored before a failure.
struct RunStatus {
    tazel_status status;
    size_t done;
};

// n varints at the cursor into out, each allowed max_bytes (as
// read_leb128): all of them and the cursor past them; or the first that
// fails, its index and status, the values before it stored, the cursor at
// the (aligned) start of the run.  Form chooses the decoder (tests and the
// benchmark name one; everything else takes runs::decode).
template <bool Zigzag, runs::RunEnd (*Form)(const unsigned char *, const unsigned char *, uint64_t *, size_t, size_t) =
                           runs::decode<Zigzag>>
inline RunStatus read_leb128_run(Reader *r, uint64_t *out, size_t n, size_t max_bytes) {
    if (max_bytes == 0) return RunStatus{record(r, TAZEL_INVALID_ARG), 0};
    align_to_byte(r);
    const size_t limit = max_bytes < leb128::max_bytes ? max_bytes : leb128::max_bytes;
    const runs::RunEnd e = Form(r->cur, r->end, out, n, limit);
    if (e.done != n) return RunStatus{record(r, e.status), e.done};
    r->cur = e.next;
    return RunStatus{record(r, TAZEL_OK), n};
}

// The code a value is written as: itself, or its zigzag code.
template <bool Zigzag> constexpr uint64_t zigzag_code(uint64_t v) { return Zigzag ? leb128::zigzag_encode(v) : v; }

// n values appended as varints (of their zigzag codes, for Zigzag), all or
// nothing: TAZEL_OOM, with nothing appended, when the buffer cannot grow.
// The room is made as the run goes, so a failure takes back what it wrote.
template <bool Zigzag>
TAZEL_WRAPS_ON_PURPOSE inline tazel_status append_leb128_run(Writer *w, const uint64_t *values, size_t n) {
    const size_t start = length(w);
    size_t i = 0;
    while (i < n) {
        // Eight values at a time: eight one-byte ones are one store, any
        // other eight are encoded one by one.  The test is the same for
        // every eight, so a stream of either kind takes one way throughout.
        const size_t some = n - i < 8 ? n - i : 8;
        if (some == 8 && room(w) >= 8) {
            uint64_t codes[8], word;
            for (size_t k = 0; k < 8; ++k) codes[k] = zigzag_code<Zigzag>(values[i + k]);
            if (runs::eight_one_byte(codes, &word)) {
                layout::store_uint<uint64_t>(w->cur, layout::needs_swap(TAZEL_LITTLE_ENDIAN), word);
                w->cur += 8;
                i += 8;
                continue;
            }
        }
        for (const size_t stop = i + some; i < stop; ++i) {
            const leb128::Encoded e = leb128::encode(zigzag_code<Zigzag>(values[i]));
            if (!grow_for(w, e.size)) {
                w->cur = w->data + start;
                return record(w, TAZEL_OOM);
            }
            leb128::store(w->cur, e, room(w));
            w->cur += e.size;
        }
    }
    return record(w, TAZEL_OK);
}

}  // inline namespace TAZEL_ENGINE_ISA
TAZEL_ENGINE_END

/// @endcond
#endif  // TAZEL_ENGINE_VARINT_RUNS_HPP
