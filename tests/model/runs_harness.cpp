// SPDX-License-Identifier: MIT
// tazel.hpp's bulk members against the reference model: records of fixed
// fields, arrays read and written in either order, and runs of varints,
// each run decoded by every form of the engine's decoder this program is
// compiled with (the flags' choice through the face, and the portable and
// vector forms by name) and held to the model's single reads.  The bytes
// lie next to an inaccessible page (GuardedBytes), so a decoder that looks
// past the end faults.
#include "tazel.hpp"

#include <stdio.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

#include "harness.h"
#include "reference.h"
#include "run_support.h"
#include "test_support.h"

namespace harness {
namespace {

namespace engine = tazel::engine;

// The operations of this family by script version, only ever added at the
// end.  Its scripts begin at version 4; a script of an earlier version
// names no operation here and runs none.
constexpr uint8_t kFirstVersion = 4;
constexpr unsigned kRunsOps[] = {
    9,  // version 4: 0 record, 1 array read, 2 varint run, 3 bits, 4 seek, 5 order,
        //            6 array write, 7 varint run write, 8 array write from the writer's own bytes
};
constexpr uint8_t kLastVersion = kFirstVersion + sizeof kRunsOps / sizeof kRunsOps[0] - 1;

struct Script : ScriptBytes {
    unsigned ops = 0;
    Script(const uint8_t *bytes, size_t size) : ScriptBytes(bytes, size) {
        const uint8_t version = byte();
        if (version >= kFirstVersion && version <= kLastVersion) ops = kRunsOps[version - kFirstVersion];
        else i = n;
    }
    tazel_endian order() { return face_order(byte()); }
    // A count near `left`, small, or huge.
    size_t count(size_t left) {
        return face_count(byte(), left, 40, SIZE_MAX / 8);
    }
    // A value whose varint has any length, or a bit pattern.
    uint64_t value() {
        switch (byte() % 4) {
            case 0: return byte() & 0x7F;
            case 1: return u64() >> (byte() % 64);
            case 2: return u64() | (uint64_t(1) << 63);
            default: return u64();
        }
    }
};

// A log line: each argument a %llu of f.
template <class... A> std::string fmt(const char *f, A... a) {
    char buf[160];
    (void)snprintf(buf, sizeof buf, f, static_cast<unsigned long long>(a)...);  // a cut line is still a log line
    return buf;
}

size_t aligned(const model::Reader &m) { return m.bit_pos != 0 && m.pos < m.size ? m.pos + 1 : m.pos; }

// The records a script may read: each a list of field widths for the model
// (3 for a 24-bit field; an array is its elements), and the read.
struct RecordRead {
    const char *name;
    std::vector<size_t> widths;
    std::vector<bool> signed24;  // a 24-bit field at this place is as_i24
    tazel_status (*read)(tazel::reader &, std::vector<uint64_t> &);
};

// A value's bit pattern, widened: a copy into the unsigned type of its
// size, so that it is the same on either host order.
template <class T> uint64_t pattern(const T &v) {
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
                                 std::conditional_t<sizeof(T) == 2, uint16_t,
                                                    std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    static_assert(sizeof(U) == sizeof(T), "a field of 1, 2, 4 or 8 bytes");
    U u;
    memcpy(&u, &v, sizeof u);
    return u;
}

const RecordRead kRecords[] = {
    {"box header", {4, 1, 1, 1, 1, 1, 1, 2}, {},
     [](tazel::reader &r, std::vector<uint64_t> &out) {
         uint32_t size = 0;
         char type[4] = {};
         uint8_t version = 0, flags = 0;
         uint16_t count = 0;
         const tazel_status st = r.read_record(size, type, version, flags, count);
         out = {size, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3]), version, flags, count};
         return st;
     }},
    {"box entry", {4, 2, 8}, {},
     [](tazel::reader &r, std::vector<uint64_t> &out) {
         uint32_t a = 0;
         uint16_t b = 0;
         uint64_t c = 0;
         const tazel_status st = r.read_record(a, b, c);
         out = {a, b, c};
         return st;
     }},
    {"frame header", {4, 3}, {false, false},
     [](tazel::reader &r, std::vector<uint64_t> &out) {
         uint32_t high = 0, low = 0;
         const tazel_status st = r.read_record(high, tazel::as_u24(low));
         out = {high, low};
         return st;
     }},
    {"signed", {3, 4, 1, 8}, {true, false, false, false},
     [](tazel::reader &r, std::vector<uint64_t> &out) {
         int32_t a = 0;
         float f = 0;
         int8_t b = 0;
         double d = 0;
         const tazel_status st = r.read_record(tazel::as_i24(a), f, b, d);
         out = {uint64_t(int64_t(a)), pattern(f), uint8_t(b), pattern(d)};
         return st;
     }},
    {"arrays", {2, 2, 2, 8}, {},
     [](tazel::reader &r, std::vector<uint64_t> &out) {
         uint16_t three[3] = {};
         int64_t one = 0;
         const tazel_status st = r.read_record(three, one);
         out = {three[0], three[1], three[2], uint64_t(one)};
         return st;
     }},
    {"one byte", {1}, {},
     [](tazel::reader &r, std::vector<uint64_t> &out) {
         uint8_t b = 0;
         const tazel_status st = r.read_record(b);
         out = {b};
         return st;
     }},
};

// A reader's place: tell, and what the next nine bits read (the bit position shows there).
struct Place {
    size_t tell;
    tazel_status next_status;
    uint64_t next;
    bool operator==(const Place &o) const { return tell == o.tell && next_status == o.next_status && next == o.next; }
};
Place place_of(tazel::reader r) {  // a copy: the reader itself stays
    const size_t tell = r.tell();
    auto next = r.read_bits(9);
    return Place{tell, next.status(), next.value_or(0)};
}
Place place_of(model::Reader m) {
    const size_t tell = m.pos;
    uint64_t v = 0;
    const tazel_status st = m.bits(9, &v);
    return Place{tell, st, st == TAZEL_OK ? v : 0};
}

using Form = engine::runs::RunEnd (*)(const unsigned char *, const unsigned char *, uint64_t *, size_t, size_t);

struct Run : Verdict {
    Script &s;
    tazel::reader lib;
    model::Reader m;
    tazel::writer w;
    std::vector<uint8_t> written;  // the model of w

    void compare_reader(const std::string &what) {
        check(place_of(lib) == place_of(m), what + fmt(": tell %llu, model %llu", lib.tell(), m.pos));
        check(lib.last_error() == m.last_error, what + ": the record differs");
    }

    void record() {
        const RecordRead &rec = kRecords[s.byte() % (sizeof kRecords / sizeof kRecords[0])];
        const std::string what = std::string("record ") + rec.name;
        std::vector<uint64_t> got;
        const tazel_status ls = rec.read(lib, got);
        m.align();
        size_t width = 0;
        for (size_t w8 : rec.widths) width += w8;
        tazel_status ms = TAZEL_EOF;
        std::vector<uint64_t> want;
        if (m.left() >= width) {
            size_t at = m.pos;
            for (size_t k = 0; k < rec.widths.size(); ++k) {
                uint64_t v = model::decode(m.data + at, rec.widths[k], m.endian);
                if (k < rec.signed24.size() && rec.signed24[k] && (v & 0x800000)) v |= ~uint64_t(0xFFFFFF);
                want.push_back(v);
                at += rec.widths[k];
            }
            m.pos = at;
            ms = TAZEL_OK;
        }
        m.rec(ms);
        status(ls, ms, what);
        if (ms == TAZEL_OK) check(got == want, what + ": a field differs");
        compare_reader(what);
    }

    template <class T> void array_read_of(size_t n, bool per_call, tazel_endian e, const std::string &what) {
        const size_t w8 = sizeof(T);
        std::vector<T> dst(n <= 4096 ? n + 1 : 2, T(0x3C));  // a count past the data never reaches dst
        const std::vector<T> before = dst;
        const tazel_status ls = per_call ? lib.read_array(dst.data(), n, e) : lib.read_array(dst.data(), n);
        tazel_status ms;
        if (per_call && !model::valid_order(e)) {
            ms = TAZEL_INVALID_ARG;  // nothing moved or recorded
            status(ls, ms, what);
        } else {
            m.align();
            if (n > SIZE_MAX / w8 || n * w8 > m.left()) {
                ms = m.rec(TAZEL_EOF);
                status(ls, ms, what);
                check(pattern_all(dst) == pattern_all(before), what + ": a failure wrote");
            } else {
                ms = m.rec(TAZEL_OK);
                status(ls, ms, what);
                for (size_t k = 0; k < n && result.ok; ++k) {
                    const uint64_t want = model::decode(m.data + m.pos + k * w8, w8, per_call ? e : m.endian);
                    check(pattern(dst[k]) == want, what + fmt(": value %llu differs", k));
                }
                check(pattern(dst[n]) == pattern(T(0x3C)), what + ": a value past the array was written");
                m.pos += n * w8;
            }
        }
        compare_reader(what);
    }
    template <class T> static std::vector<uint64_t> pattern_all(const std::vector<T> &v) {
        std::vector<uint64_t> out;
        out.reserve(v.size());
        for (const T &x : v) out.push_back(pattern(x));
        return out;
    }

    void array_read() {
        const unsigned kind = s.byte() % 6;
        const bool per_call = s.byte() % 3 == 0;
        const tazel_endian e = per_call ? s.order() : TAZEL_BIG_ENDIAN;
        static const size_t widths[] = {1, 2, 4, 8, 4, 8};
        const size_t n = s.count((m.size - aligned(m)) / widths[kind]);
        const std::string what = fmt("read_array %llu x %llu order %llu", widths[kind], n, e) + (per_call ? " per call" : "");
        switch (kind) {
            case 0: array_read_of<uint8_t>(n, per_call, e, what); break;
            case 1: array_read_of<int16_t>(n, per_call, e, what); break;
            case 2: array_read_of<uint32_t>(n, per_call, e, what); break;
            case 3: array_read_of<uint64_t>(n, per_call, e, what); break;
            case 4: array_read_of<float>(n, per_call, e, what); break;
            default: array_read_of<double>(n, per_call, e, what); break;
        }
    }

    // Each form from the same reader state, held to the model's single
    // reads; the face's result stands.
    void varint_run() {
        const bool zigzag = s.byte() % 4 == 0;
        const size_t max_bytes = s.byte() % 13;
        size_t n = s.count(m.size - aligned(m));
        if (n > 4096) n = s.byte() % 2 == 0 ? n : 4096;  // a huge count must stop at the data's end
        const bool null_dst = n != 0 && s.byte() % 16 == 0;
        const std::string what = fmt("varint run %llu max %llu", n, max_bytes) + (zigzag ? " zigzag" : "") +
                                 (null_dst ? " null" : "");
        // The model: single reads, the cursor back at the aligned start on a failure.
        const size_t room = n <= 4096 ? n : 4096;
        std::vector<uint64_t> want(room + 1, kSentinel);
        tazel_status ms = TAZEL_OK;
        size_t mk = n;
        if (null_dst) {
            ms = TAZEL_INVALID_ARG;
            mk = 0;
        } else if (max_bytes == 0) {
            ms = m.leb128(nullptr, 0);
            mk = 0;
        } else {
            m.align();
            const size_t start = m.pos;
            for (size_t k = 0; k < n; ++k) {
                uint64_t v = 0;
                const tazel_status st = m.leb128(&v, max_bytes);
                if (st != TAZEL_OK) {
                    ms = st;
                    mk = k;
                    m.pos = start;
                    m.bit_pos = 0;
                    break;
                }
                if (k >= room) {
                    // More values than the outputs hold can only be asked of
                    // data that ends first: the script keeps to such counts.
                    check(false, what + ": the script asked past its outputs");
                    return;
                }
                want[k] = zigzag ? ((v & 1) != 0 ? ~(v >> 1) : v >> 1) : v;
            }
            m.rec(ms);
        }
        // The face.
        std::vector<uint64_t> got(room + 1, kSentinel);
        tazel::reader copy = lib;
        const tazel::fields_status fs =
            zigzag ? lib.read_zigzag_run(null_dst ? nullptr : reinterpret_cast<int64_t *>(got.data()), n, max_bytes)
                   : lib.read_leb128_run(null_dst ? nullptr : got.data(), n, max_bytes);
        status(fs.status(), ms, what);
        check(fs.fields_read() == mk, what + fmt(": failed at %llu, model %llu", fs.fields_read(), mk));
        check(got == want, what + ": the outputs differ");
        compare_reader(what);
        if (null_dst || !result.ok) return;
        // The engine's forms by name, over the state the face started from.
        struct NamedForm {
            const char *name;
            Form form;
        };
        // A fixed table: the decoders this program has.
        const NamedForm forms[] = {
            {"portable", zigzag ? engine::runs::decode_portable<true> : engine::runs::decode_portable<false>},
#if defined(TAZEL_ENGINE_VARINT_VECTOR)
            {"vector", zigzag ? engine::runs::decode_vector<true> : engine::runs::decode_vector<false>},
#endif
        };
        for (const NamedForm &f : forms) {
            // The state the run starts from: the copy, aligned as the run aligns it.
            tazel::reader start = copy;
            start.align();
            const size_t limit = max_bytes < 10 ? max_bytes : 10;
            if (limit == 0) continue;  // refused before any form runs
            std::vector<uint64_t> out(room + 1, kSentinel);
            const engine::runs::RunEnd e =
                f.form(start.data() + start.tell(), start.data() + start.size(), out.data(), n, limit);
            const std::string fw = what + " " + f.name;
            check(e.done == mk, fw + fmt(": failed at %llu, model %llu", e.done, mk));
            if (mk != n) check(e.status == ms, fw + ": another status");
            check(out == want, fw + ": the outputs differ");
            if (mk == n) check(static_cast<size_t>(e.next - start.data()) == lib.tell(), fw + ": ends elsewhere");
            ++result.operations;
        }
    }

    void bits() {
        static const int widths[] = {1, 2, 3, 5, 7, 9, 13};
        const int nb = widths[s.byte() % 7];
        auto v = lib.read_bits(nb);
        uint64_t mv = 0;
        const tazel_status ms = m.bits(nb, &mv);
        status(v.status(), ms, fmt("read_bits %llu", unsigned(nb)));
        if (ms == TAZEL_OK) check(*v == mv, "read_bits: value differs");
    }

    void seek() {
        const size_t pos = s.count(m.size);
        status(lib.seek(pos), m.seek(pos), fmt("seek %llu", pos));
    }

    void order() {
        const tazel_endian e = s.order();
        status(lib.set_order(e), m.set_endian(e), fmt("set_order %llu", e));
        compare_reader("set_order");
    }

    template <class T> void array_write_of(size_t n, bool per_call, tazel_endian e, const std::string &what) {
        std::vector<T> src(n);
        for (size_t k = 0; k < n; ++k) {
            const uint64_t v = s.value();
            memcpy(&src[k], &v, sizeof(T));  // the low bytes on a little-endian host, the high ones on a big-endian one
        }
        const tazel_status ls = per_call ? w.write_array(src.data(), n, e) : w.write_array(src.data(), n);
        tazel_status ms = TAZEL_OK;
        if (per_call && !model::valid_order(e)) {
            ms = TAZEL_INVALID_ARG;
        } else {
            for (size_t k = 0; k < n; ++k) {
                uint8_t b[8];
                model::encode(b, sizeof(T), per_call ? e : w.order(), pattern(src[k]));
                written.insert(written.end(), b, b + sizeof(T));
            }
        }
        status(ls, ms, what);
    }

    void array_write() {
        const unsigned kind = s.byte() % 4;
        const bool per_call = s.byte() % 3 == 0;
        const tazel_endian e = per_call ? s.order() : TAZEL_BIG_ENDIAN;
        const size_t n = s.byte() % 70;
        static const size_t widths[] = {1, 2, 4, 8};
        const std::string what = fmt("write_array %llu x %llu", widths[kind], n) + (per_call ? " per call" : "");
        switch (kind) {
            case 0: array_write_of<uint8_t>(n, per_call, e, what); break;
            case 1: array_write_of<uint16_t>(n, per_call, e, what); break;
            case 2: array_write_of<float>(n, per_call, e, what); break;
            default: array_write_of<int64_t>(n, per_call, e, what); break;
        }
        // A huge count: refused whole.
        if (s.byte() % 8 == 0) {
            const uint32_t one = 1;
            status(w.write_array(&one, SIZE_MAX / 4 + 1), TAZEL_OOM, "write_array more than SIZE_MAX bytes");
        }
    }

    void varint_run_write() {
        const bool zigzag = s.byte() % 3 == 0;
        const size_t n = s.byte() % 60;
        std::vector<uint64_t> src(n);
        for (uint64_t &v : src) v = s.value();
        const tazel_status ls = zigzag ? w.write_zigzag_run(reinterpret_cast<const int64_t *>(src.data()), n)
                                       : w.write_leb128_run(src.data(), n);
        for (uint64_t v : src) {
            uint64_t code = zigzag ? ((v >> 63) != 0 ? ~(v << 1) : v << 1) : v;
            do {
                const uint8_t b = uint8_t(code & 0x7F);
                code >>= 7;
                written.push_back(code != 0 ? uint8_t(b | 0x80) : b);
            } while (code != 0);
        }
        status(ls, TAZEL_OK, fmt("write run %llu", n) + (zigzag ? " zigzag" : ""));
    }

    void array_write_from_own() {
        const size_t len = written.size();
        if (len > (size_t(1) << 16)) return;  // each of these may double the output: keep it small
        const size_t off = len == 0 ? 0 : s.byte() % len;
        const size_t n = s.count(len - off);
        const std::string what = fmt("write_array from own bytes %llu x %llu", off, n);
        const tazel::bytes_view own = w.bytes();
        const tazel_status ls = w.write_array(own.data() + off, n);
        tazel_status ms;
        if (n > len - off) {
            ms = TAZEL_INVALID_ARG;  // past what is written, which has no content
        } else {
            ms = TAZEL_OK;
            const std::vector<uint8_t> copy(written.begin() + ptrdiff_t(off), written.begin() + ptrdiff_t(off + n));
            written.insert(written.end(), copy.begin(), copy.end());
        }
        status(ls, ms, what);
    }
};

}  // namespace

Result run_runs_script(const uint8_t *in, size_t n) {
    Result result;
    Script s{in, n};
    if (s.ops == 0) return result;
    uint8_t setup = 0;
    const GuardedBytes bytes = take_data(s, &setup);
    const tazel_endian order = tazel_endian(setup & 1);
    Run run{{result}, s, tazel::reader::open(bytes.data(), bytes.size(), order).value(), model::Reader(),
            tazel::writer::open(tazel_endian((setup >> 1) & 1), 1 + (setup >> 2)).value(), {}};
    run.m.data = bytes.data();
    run.m.size = bytes.size();
    run.m.endian = order;
    for (unsigned ops = 0; !s.done() && result.ok && ops < 400; ++ops) {
        switch (s.byte() % s.ops) {
            case 0: run.record(); break;
            case 1: run.array_read(); break;
            case 2: run.varint_run(); break;
            case 3: run.bits(); break;
            case 4: run.seek(); break;
            case 5: run.order(); break;
            case 6: run.array_write(); break;
            case 7: run.varint_run_write(); break;
            default: run.array_write_from_own(); break;
        }
    }
    // What the writer holds is what the model wrote.
    const tazel::bytes_view out = run.w.bytes();
    run.check(out.size() == run.written.size() && (out.size() == 0 || memcmp(out.data(), run.written.data(), out.size()) == 0),
              fmt("the writer holds %llu bytes, the model %llu, or other bytes", out.size(), run.written.size()));
    return result;
}

}  // namespace harness
