// SPDX-License-Identifier: MIT
#include "harness.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "reference.h"
#include "run_support.h"
#include "tazel.h"
#include "test_support.h"

// The scripts ask for sizes no heap can hold, to see the writer refuse
// them; under AddressSanitizer such a request must answer null as the C
// library's allocator does, not abort the program.
#if defined(__SANITIZE_ADDRESS__)
#define TAZEL_HARNESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAZEL_HARNESS_ASAN 1
#endif
#endif
#ifdef TAZEL_HARNESS_ASAN
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace harness {
namespace {

// 2^32 - 2 + k: counts around the longest string.  A 32-bit size_t ends
// below 2^32; there the same k give SIZE_MAX - 3 + k.
size_t around_u32_limit(size_t k) {
    return kSize64 ? size_t(uint64_t(0xFFFFFFFE) + k) : SIZE_MAX - 3 + k;
}

// What a script of each version picks from.  A new operation takes the
// next code of its family, a new function the next place in its table
// (kFixedReads, kAbsoluteReads, kFixedWrites and the codec's widths), and
// both come with a new version whose counts include them.  Any other change
// to how scripts are read makes a new version too, with the old reading
// kept for the older versions.
struct Format {
    unsigned reader_ops;      // codes 0-11: see run_reader_script
    unsigned fixed_reads;     // a prefix of kFixedReads
    unsigned absolute_reads;  // a prefix of kAbsoluteReads
    unsigned writer_ops;      // codes 0-7: see run_writer_script
    unsigned fixed_writes;    // a prefix of kFixedWrites
    unsigned codec_widths;    // a prefix of kCodecWidths
};
constexpr Format kFormats[] = {
    {12, 14, 4, 8, 9, 3},  // version 1
    {12, 14, 4, 8, 9, 3},  // version 2: new operations of the cxx family only
};
static_assert(sizeof kFormats / sizeof kFormats[0] == kScriptVersion, "one format a version");
constexpr size_t kCodecWidths[] = {2, 4, 8};

// Script bytes, read with biases toward the values that matter: counts near
// the end of the data, SIZE_MAX, invalid byte orders, null pointers.  The
// first byte is the version; a version that does not exist leaves nothing
// to read.
struct Script : ScriptBytes {
    const Format *format = nullptr;
    Script(const uint8_t *bytes, size_t size) : ScriptBytes(bytes, size) {
        const uint8_t version = byte();
        if (version >= 1 && version <= kScriptVersion) format = &kFormats[version - 1];
        else i = n;
    }
    bool flag(unsigned one_in) { return byte() % one_in == 0; }
    uint32_t order() {
        static const uint32_t orders[] = {0, 1, 0, 1, 0, 1, 2, 256, 0xFFFFFFFFu, 7};
        return orders[byte() % 10];
    }
    // A count or an offset around `near` (the bytes left, or the size).
    size_t count(size_t left, size_t size) {
        const uint8_t b = byte();
        const size_t k = b % 4;
        switch (b >> 5) {
            case 0: case 1: return b % 24;
            case 2: return left >= k ? left - k : 0;
            case 3: return left + k;
            case 4: return size >= k ? size - k : 0;
            case 5: return size + k;
            case 6: return SIZE_MAX - k;
            default: return k == 0 ? SIZE_MAX / 2 + 2 : around_u32_limit(k);
        }
    }
};

const char *name(tazel_status s) { return tazel_strerror(s); }

// Its status() logs nothing: the caller logs what the operation did.
struct Checker : Verdict {
    bool status(tazel_status lib, tazel_status ref, const char *op) {
        ++result.operations;
        return check(lib == ref, std::string(op) + ": library answered " + name(lib) + ", model " + name(ref));
    }
    void line(const std::string &s) { result.log += s + "\n"; }
};

std::string fmt(const char *f, unsigned long long a = 0, unsigned long long b = 0, unsigned long long c = 0) {
    char buf[160];
    (void)snprintf(buf, sizeof buf, f, a, b, c);  // a cut log line is still a log line
    return buf;
}

// ------------------------------------------------------------ reader

}  // namespace

Result run_reader_script(const uint8_t *in, size_t n) {
    Result result;
    Checker c{{result}};
    Script s{in, n};
    if (s.format == nullptr) return result;
    const Format &f = *s.format;
    size_t data_len = s.byte();
    data_len |= size_t(s.byte()) << 8;
    const uint8_t setup = s.byte();
    if (data_len > n - s.i) data_len = n > s.i ? n - s.i : 0;
    GuardedBytes bytes(in + s.i, data_len);
    s.i += data_len;

    const uint32_t order = setup & 1;
    const bool null_data = data_len == 0 && (setup & 2);
    const uint8_t *data = null_data ? nullptr : bytes.data();
    c.line(fmt("open %llu bytes, order %llu", data_len, order));

    // Refused opens first: they must answer null whatever else is valid.
    if (!c.check(tazel_open(nullptr, data_len + 1, TAZEL_BIG_ENDIAN) == nullptr, "open(null, n>0) gave a handle") ||
        !c.check(tazel_open(data, data_len, tazel_endian(2 + (setup >> 2))) == nullptr, "open with a bad order"))
        return result;

    tazel_reader *r = tazel_open(data, data_len, tazel_endian(order));
    if (!c.check(r != nullptr, "open failed")) return result;
    model::Reader m;
    m.data = data;
    m.size = data_len;
    m.endian = order;

    while (!s.done() && result.ok) {
        const uint8_t op = uint8_t(s.byte() % f.reader_ops);
        const bool null_handle = s.byte() % 16 == 0;
        tazel_reader *h = null_handle ? nullptr : r;
        const tazel_status before_error = m.last_error;
        const size_t before_pos = m.pos;
        const unsigned before_bit = m.bit_pos;
        tazel_status ls = TAZEL_OK, ms = TAZEL_OK;
        std::string what;
        bool handle_tested = true;  // the call answered INVALID_ARG for a null handle
        switch (op) {
            case 0: {
                const uint32_t e = s.order();
                what = fmt("set_endian %llu", e);
                ls = tazel_set_endian(h, tazel_endian(e));
                ms = h ? m.set_endian(e) : TAZEL_INVALID_ARG;
                break;
            }
            case 1: {
                const size_t target = s.count(m.size - m.pos, m.size);
                what = fmt("seek %llu", target);
                ls = tazel_seek(h, target);
                ms = h ? m.seek(target) : TAZEL_INVALID_ARG;
                break;
            }
            case 2:
                what = "bit_align";
                tazel_bit_align(h);
                if (h) m.bit_align();
                handle_tested = false;
                break;
            case 3: case 4: {
                const FixedRead &read = kFixedReads[s.byte() % f.fixed_reads];
                const bool null_out = s.byte() % 12 == 0;
                const size_t w = read.width;
                what = std::string(read.name) + (null_out ? " (null out)" : "");
                uint64_t lv, mv = sentinel(w);
                ls = read.call(h, null_out, &lv);
                if (!h || null_out) ms = TAZEL_INVALID_ARG;
                else ms = read.peek ? m.peek(w, &mv) : m.fixed(w, &mv);
                c.check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 5: {
                const int kind = s.byte() % 3;  // bytes, ascii, skip
                const size_t count = s.count(m.size - m.pos, m.size);
                const bool null_dst = kind != 2 && s.byte() % 10 == 0;
                what = std::string(kind == 0 ? "bytes " : kind == 1 ? "ascii " : "skip ") + fmt("%llu", count) +
                       (null_dst ? " (null dst)" : "");
                // Room for what a correct read may copy, plus a canary; no more.
                const size_t room = count < m.size + 8 ? count : m.size + 8;
                std::vector<uint8_t> lib_dst(room + 1, 0x5C), ref_dst(room + 1, 0x5C);
                uint8_t *ld = null_dst ? nullptr : lib_dst.data();
                if (kind == 0) ls = tazel_bytes(h, ld, count);
                else if (kind == 1) ls = tazel_ascii(h, reinterpret_cast<char *>(ld), count);
                else ls = tazel_skip(h, count);
                if (!h || (null_dst && count != 0)) ms = TAZEL_INVALID_ARG;
                else ms = m.run(kind == 2 || null_dst ? nullptr : ref_dst.data(), count);
                c.check(lib_dst == ref_dst, what + ": destination differs");
                break;
            }
            case 6: {
                const AbsoluteRead &read = kAbsoluteReads[s.byte() % f.absolute_reads];
                const size_t w = read.width;
                const size_t off = s.count(m.size - m.pos, m.size);
                const bool null_out = s.byte() % 12 == 0;
                what = std::string(read.name) + fmt(" %llu", off) + (null_out ? " (null out)" : "");
                uint64_t lv, mv = sentinel(w);
                ls = read.call(h, off, null_out, &lv);
                ms = (!h || null_out) ? TAZEL_INVALID_ARG : m.at(off, w, &mv);
                c.check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 7: {
                static const size_t limits[] = {10, 10, 10, SIZE_MAX, 0, 1, 2, 3, 5, 9, 11, 10};
                const size_t max_bytes = limits[s.byte() % 12];
                const bool null_out = s.byte() % 12 == 0;
                what = fmt("leb128 max %llu", max_bytes) + (null_out ? " (null out)" : "");
                uint64_t lv = kSentinel, mv = kSentinel;
                ls = tazel_leb128(h, null_out ? nullptr : &lv, max_bytes);
                ms = (!h || null_out) ? TAZEL_INVALID_ARG : m.leb128(&mv, max_bytes);
                c.check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 8: {
                const size_t dst_size = s.count(m.size - m.pos, m.size);
                const size_t max_len = s.count(m.size - m.pos, m.size);
                const bool null_dst = s.byte() % 12 == 0;
                const bool null_len = s.byte() % 3 == 0;
                what = fmt("string_u32 dst_size %llu max_len %llu", dst_size, max_len) +
                       (null_dst ? " (null dst)" : "") + (null_len ? " (null out_len)" : "");
                // A correct read writes at most the payload that is there, plus one.
                const size_t room = dst_size < m.size + 1 ? dst_size : m.size + 1;
                std::vector<uint8_t> lib_dst(room + 1, 0x5C), ref_dst(room + 1, 0x5C);
                size_t lib_len = 777, ref_len = 777;
                ls = tazel_string_u32(h, null_dst ? nullptr : reinterpret_cast<char *>(lib_dst.data()), dst_size,
                                      max_len, null_len ? nullptr : &lib_len);
                ms = (!h || null_dst) ? TAZEL_INVALID_ARG
                                      : m.string_u32(ref_dst.data(), dst_size, max_len, null_len ? nullptr : &ref_len);
                c.check(lib_dst == ref_dst, what + ": destination differs");
                c.check(lib_len == ref_len, what + fmt(": out_len %llu, model %llu", lib_len, ref_len));
                break;
            }
            case 9: case 10: {
                static const int widths[] = {1, 1, 3, 7, 8, 13, 16, 31, 32, 33, 57, 63, 64, 64, 0, -1, 65, INT32_MIN};
                const int nbits = s.byte() % 4 ? widths[s.byte() % 14] : widths[s.byte() % 18];
                const bool null_out = s.byte() % 16 == 0;
                what = fmt("bits %lld", (unsigned long long)(long long)nbits) + (null_out ? " (null out)" : "");
                uint64_t lv = kSentinel, mv = kSentinel;
                ls = tazel_bits(h, nbits, null_out ? nullptr : &lv);
                ms = (!h || null_out) ? TAZEL_INVALID_ARG : m.bits(nbits, &mv);
                c.check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 11: {
                what = "probe bit position";
                c.line(what);
                if (m.pos != m.size) m.last_error = TAZEL_OK;  // what the probe records
                const unsigned lib_bit = probe_bit_pos(r);
                c.check(lib_bit == m.bit_pos, fmt("bit position %llu, model %llu", lib_bit, m.bit_pos));
                continue;
            }
        }
        c.line(what + (handle_tested ? std::string(" -> ") + name(ls) : std::string()) + (null_handle ? " (null handle)" : ""));
        if (handle_tested) c.status(ls, ms, what.c_str());
        else ++result.operations;
        if (null_handle) {
            // Nothing may have changed in the real handle either.
            m.last_error = before_error;
            m.pos = before_pos;
            m.bit_pos = before_bit;
        }
        c.check(tazel_tell(r) == m.pos, what + fmt(": tell %llu, model %llu", tazel_tell(r), m.pos));
        c.check(tazel_remaining(r) == m.size - m.pos, what + ": remaining differs");
        c.check(tazel_size(r) == m.size, what + ": size differs");
        c.check(tazel_last_error(r) == m.last_error,
                what + ": last_error " + name(tazel_last_error(r)) + ", model " + name(m.last_error));
    }
    c.check(tazel_tell(nullptr) == 0 && tazel_remaining(nullptr) == 0 && tazel_size(nullptr) == 0 &&
                tazel_last_error(nullptr) == TAZEL_INVALID_ARG,
            "accessors of a null handle");
    tazel_close(r);
    tazel_close(nullptr);
    return result;
}

// ------------------------------------------------------------ writer

namespace {

// What was appended, so that it can be read back in the same order.
struct Item {
    enum Kind { fixed, raw, varint, string, order } kind;
    size_t width;
    uint64_t value;
    std::vector<uint8_t> bytes;
};

uint64_t value_for(Script &s) {
    switch (s.byte() % 6) {
        case 0: return s.byte();
        case 1: return uint64_t(1) << (s.byte() % 64);
        case 2: return (uint64_t(1) << (s.byte() % 64)) - 1;
        case 3: return UINT64_MAX - s.byte();
        default: return s.u64();
    }
}

}  // namespace

Result run_writer_script(const uint8_t *in, size_t n) {
    Result result;
    Checker c{{result}};
    Script s{in, n};
    if (s.format == nullptr) return result;
    const Format &f = *s.format;
    static const size_t caps[] = {0, 1, 2, 3, 4, 64, 100, 7};
    const uint8_t setup = s.byte();
    const size_t cap = caps[setup % 8];
    const uint32_t order = (setup >> 3) & 1;
    c.line(fmt("open cap %llu, order %llu", cap, order));
    if (!c.check(tazelw_open(cap, tazel_endian(2 + (setup >> 4))) == nullptr, "open with a bad order gave a writer"))
        return result;
    tazel_writer *w = tazelw_open(cap, tazel_endian(order));
    if (!c.check(w != nullptr, "open failed")) return result;
    model::Writer m(cap, order);
    std::vector<Item> items;
    const uint8_t junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    while (!s.done() && result.ok) {
        const uint8_t op = uint8_t(s.byte() % f.writer_ops);
        const bool null_handle = s.byte() % 16 == 0;
        tazel_writer *h = null_handle ? nullptr : w;
        const tazel_status before_error = m.last_error;
        const size_t len_before = m.bytes.size();
        tazel_status ls = TAZEL_OK, ms = TAZEL_OK;
        std::string what;
        Item item{Item::fixed, 0, 0, {}};
        bool appended = false;
        switch (op) {
            case 0: {
                const uint32_t e = s.order();
                what = fmt("set_endian %llu", e);
                ls = tazelw_set_endian(h, tazel_endian(e));
                ms = h ? m.set_endian(e) : TAZEL_INVALID_ARG;
                item = Item{Item::order, 0, m.endian, {}};
                appended = true;
                break;
            }
            case 1: case 2: {
                const FixedWrite &write = kFixedWrites[s.byte() % f.fixed_writes];
                const uint64_t v = value_for(s);
                const size_t width = write.width;
                const uint64_t pattern = width == 8 ? v : v & ((uint64_t(1) << (8 * width)) - 1);
                what = std::string("w") + write.name + fmt(" %llx", pattern);
                ls = write.call(h, pattern);
                ms = h ? m.fixed(width, pattern) : TAZEL_INVALID_ARG;
                item = Item{Item::fixed, width, pattern, {}};
                appended = true;
                break;
            }
            case 3: case 4: {
                // Raw bytes from the script, from the writer's own buffer, from
                // nowhere, or a count no buffer can hold (which must never be read).
                const bool as_string = op == 4;
                const int src_kind = s.byte() % 6;
                std::vector<uint8_t> payload;
                const void *src = nullptr;
                size_t count = 0;
                const size_t len = m.bytes.size();
                if (src_kind <= 1 || (src_kind == 2 && len == 0)) {
                    count = s.byte() % 40;
                    for (size_t k = 0; k < count; ++k) payload.push_back(s.byte());
                    src = payload.data();
                } else if (src_kind == 2) {
                    const size_t off = s.byte() % len;
                    count = s.byte() % (len - off + 1);
                    src = tazelw_data(w) + off;
                    payload.assign(m.bytes.begin() + long(off), m.bytes.begin() + long(off + count));
                } else if (src_kind == 3) {
                    count = s.byte() % 3;  // a null source: refused unless the count is 0
                } else {
                    const size_t huge[] = {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - len, SIZE_MAX / 2 + 2,
                                           around_u32_limit(2), around_u32_limit(3)};
                    count = huge[s.byte() % (as_string ? 6 : 4)];
                    src = junk;
                }
                what = std::string(as_string ? "string_u32 " : "bytes ") + fmt("%llu", count) +
                       (src == nullptr ? " (null src)" : src_kind == 2 ? " (own buffer)" : "");
                if (as_string) ls = tazelw_string_u32(h, static_cast<const char *>(src), count);
                else ls = tazelw_bytes(h, src, count);
                // The model never reads the source of an impossible count either.
                const uint8_t *model_src = count <= payload.size() ? payload.data() : nullptr;
                if (!h || (src == nullptr && count != 0)) ms = TAZEL_INVALID_ARG;
                else ms = as_string ? m.string_u32(model_src, count) : m.raw(model_src, count);
                item = Item{as_string ? Item::string : Item::raw, count, 0, payload};
                appended = true;
                break;
            }
            case 5: {
                const uint64_t v = value_for(s);
                what = fmt("leb128 %llu", v);
                ls = tazelw_leb128(h, v);
                ms = h ? m.leb128(v) : TAZEL_INVALID_ARG;
                item = Item{Item::varint, 0, v, {}};
                appended = true;
                break;
            }
            case 6: case 7: {
                what = "accessors";
                ++result.operations;
                c.check(tazelw_data(nullptr) == nullptr && tazelw_len(nullptr) == 0 &&
                            tazelw_last_error(nullptr) == TAZEL_INVALID_ARG,
                        "accessors of a null writer");
                break;
            }
        }
        c.line(what + " -> " + name(ls) + (null_handle ? " (null handle)" : ""));
        if (op < 6) c.status(ls, ms, what.c_str());
        if (null_handle) m.last_error = before_error;
        else if (appended && ls == TAZEL_OK) items.push_back(item);
        // A string whose payload cannot grow leaves its prefix.  The scripts'
        // lengths get that far only with a 32-bit size_t, where none is too large.
        else if (item.kind == Item::string && ls == TAZEL_OOM && m.bytes.size() == len_before + 4)
            items.push_back(Item{Item::fixed, 4, item.width, {}});
        c.check(tazelw_len(w) == m.bytes.size(), what + fmt(": len %llu, model %llu", tazelw_len(w), m.bytes.size()));
        c.check(tazelw_last_error(w) == m.last_error,
                what + ": last_error " + name(tazelw_last_error(w)) + ", model " + name(m.last_error));
        c.check(tazelw_len(w) == m.bytes.size() && std::equal(m.bytes.begin(), m.bytes.end(), tazelw_data(w)),
                what + ": buffer differs");
    }

    // Everything that was appended reads back, in order, through the reader.
    if (result.ok) {
        tazel_reader *r = tazel_open(tazelw_data(w), tazelw_len(w), tazel_endian(order));
        for (const Item &it : items) {
            if (!result.ok) break;
            uint64_t v = 0;
            switch (it.kind) {
                case Item::order:
                    c.check(tazel_set_endian(r, tazel_endian(it.value)) == TAZEL_OK, "read back: set_endian");
                    break;
                case Item::fixed:
                    c.check(unsigned_read(it.width).call(r, false, &v) == TAZEL_OK && v == it.value,
                            fmt("read back: %llu-byte value %llx, got %llx", it.width, it.value, v));
                    break;
                case Item::varint:
                    c.check(tazel_leb128(r, &v, 10) == TAZEL_OK && v == it.value,
                            fmt("read back: varint %llu, got %llu", it.value, v));
                    break;
                case Item::raw: {
                    std::vector<uint8_t> got(it.width);
                    c.check(tazel_bytes(r, got.data(), it.width) == TAZEL_OK && got == it.bytes, "read back: raw run");
                    break;
                }
                case Item::string: {
                    std::vector<uint8_t> got(it.width + 1);
                    size_t len = 0;
                    c.check(tazel_string_u32(r, reinterpret_cast<char *>(got.data()), got.size(), it.width, &len) == TAZEL_OK &&
                                len == it.width && std::equal(it.bytes.begin(), it.bytes.end(), got.begin()) && got[len] == 0,
                            "read back: string");
                    break;
                }
            }
        }
        c.check(!result.ok || tazel_remaining(r) == 0, "read back: bytes left over");
        tazel_close(r);
    }
    tazelw_close(w);
    tazelw_close(nullptr);
    return result;
}

// ------------------------------------------------------------ codec

Result run_codec_script(const uint8_t *in, size_t n) {
    Result result;
    Checker c{{result}};
    Script s{in, n};
    if (s.format == nullptr) return result;
    const Format &f = *s.format;
    uint8_t lib_buf[12], ref_buf[12];
    for (int k = 0; k < 12; ++k) lib_buf[k] = ref_buf[k] = s.byte();
    while (!s.done() && result.ok) {
        const uint8_t op = s.byte();
        const size_t width = kCodecWidths[op % f.codec_widths];
        const bool is_store = (op >> 2) & 1;
        const bool null_ptr = s.byte() % 10 == 0;
        const bool null_out = !is_store && s.byte() % 10 == 0;
        const size_t off = s.byte() % 5;
        static const size_t lens[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 12, SIZE_MAX};
        size_t len = lens[s.byte() % 11];
        if (len != SIZE_MAX && len > 12 - off) len = 12 - off;
        const uint32_t e = s.order();
        tazel_status ls, ms;
        const std::string what = std::string(is_store ? "store_u" : "load_u") + fmt("%llu at %llu len %llu", 8 * width, off, len) +
               fmt(" order %llu", e) + (null_ptr ? " (null buffer)" : "") + (null_out ? " (null out)" : "");
        // SIZE_MAX claims more room than there is; only the first N bytes may be touched.
        const size_t claim = len;
        if (is_store) {
            const uint64_t v = s.u64();
            uint8_t *dst = null_ptr ? nullptr : lib_buf + off;
            switch (width) {
                case 2: ls = tazel_store_u16(dst, claim, tazel_endian(e), uint16_t(v)); break;
                case 4: ls = tazel_store_u32(dst, claim, tazel_endian(e), uint32_t(v)); break;
                default: ls = tazel_store_u64(dst, claim, tazel_endian(e), v); break;
            }
            ms = model::store(null_ptr ? nullptr : ref_buf + off, claim, e, width, v);
        } else {
            const uint8_t *src = null_ptr ? nullptr : lib_buf + off;
            uint64_t lv = kSentinel, mv = sentinel(width);
            switch (width) {
                case 2: { uint16_t o = uint16_t(kSentinel); ls = tazel_load_u16(src, claim, tazel_endian(e), null_out ? nullptr : &o); lv = o; break; }
                case 4: { uint32_t o = uint32_t(kSentinel); ls = tazel_load_u32(src, claim, tazel_endian(e), null_out ? nullptr : &o); lv = o; break; }
                default: { uint64_t o = kSentinel; ls = tazel_load_u64(src, claim, tazel_endian(e), null_out ? nullptr : &o); lv = o; break; }
            }
            ms = model::load(null_ptr ? nullptr : ref_buf + off, claim, e, width, null_out, &mv);
            c.check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
        }
        c.line(what + " -> " + name(ls));
        c.status(ls, ms, what.c_str());
        c.check(memcmp(lib_buf, ref_buf, sizeof lib_buf) == 0, what + ": buffer differs");
    }
    return result;
}

}  // namespace harness
