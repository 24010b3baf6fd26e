// SPDX-License-Identifier: MIT
// The bit layer of tazel.hpp against a model that keeps one bit a bool:
// reads in both bit orders over plain data, over the same data escaped and
// over raw data read as escaped (with its forbidden runs), all three beside
// the model after every call; and runs of writes in both orders into a
// writer and an escaped writer, their bytes against the model's, every
// field read back from both, escaped and unescaped streams against each
// other.
#include "tazel.hpp"

#include <stdio.h>

#include <string>
#include <vector>

#include "harness.h"
#include "run_support.h"
#include "test_support.h"

namespace harness {
namespace {

// This family's scripts start at version 3: earlier versions hold no bit
// layer, and run no operation here.
constexpr uint8_t kFirstBitsVersion = 3;
constexpr unsigned kReadOps = 16, kWriteOps = 12;

struct Script : ScriptBytes {
    bool valid = false;
    Script(const uint8_t *bytes, size_t size) : ScriptBytes(bytes, size) {
        valid = byte() == kFirstBitsVersion;
        if (!valid) i = n;
    }
    int width() {
        static const int widths[] = {1, 2, 3, 5, 7, 8, 9, 12, 15, 16, 17, 24, 31, 32, 33, 47, 56, 57, 63, 64, 0, 65};
        return widths[byte() % 22];
    }
    uint64_t value(int nbits) {
        const uint64_t mask = nbits >= 64 ? UINT64_MAX : nbits <= 0 ? 0 : (uint64_t(1) << nbits) - 1;
        switch (byte() % 4) {
            case 0: return 0;
            case 1: return mask;
            default: return u64() & mask;
        }
    }
    // A limit or count: small, near a boundary, or huge.
    uint64_t count(uint64_t near) {
        const uint8_t b = byte();
        const uint64_t k = b % 4;
        switch (b >> 5) {
            case 0: case 1: case 2: return b % 40;
            case 3: return near >= k ? near - k : 0;
            case 4: return near + k;
            case 5: return 64 * k + b % 3;
            case 6: return UINT64_MAX - k;
            default: return 31 + k;
        }
    }
};

// Every argument as an unsigned long long, which is what the formats name.
template <class... A> std::string fmt(const char *f, A... a) {
    char buf[160];
    (void)snprintf(buf, sizeof buf, f, static_cast<unsigned long long>(a)...);
    return buf;
}

const char *name(tazel_status s) { return tazel_strerror(s); }

// ------------------------------------------------------------ the escaping, byte by byte

// Payload to escaped bytes, with the finish rule.
Bytes escape(const Bytes &payload) {
    Bytes out;
    int zeros = 0;
    for (uint8_t b : payload) {
        if (zeros >= 2 && b <= 3) {
            out.push_back(3);
            zeros = 0;
        }
        out.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    if (zeros >= 2) out.push_back(3);
    return out;
}

// Escaped bytes read as a unit: the payload up to the first forbidden byte
// (and the bytes after it, for nothing but the record), where each payload
// byte stood, and whether a forbidden byte cut it.
struct Unescaped {
    Bytes payload;
    std::vector<size_t> at;  // at[k]: the escaped offset of payload byte k; at[size]: where reading stops
    bool forbidden = false;
};
Unescaped unescape(const Bytes &esc) {
    Unescaped u;
    int zeros = 0;
    size_t i = 0;
    for (; i < esc.size(); ++i) {
        const uint8_t b = esc[i];
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        if (zeros >= 2 && b < 3) {
            u.forbidden = true;
            break;
        }
        u.at.push_back(i);
        u.payload.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
    u.at.push_back(i);
    return u;
}

// ------------------------------------------------------------ the reading model

// Payload bits in reading order, a stop and why.
struct BitModel {
    std::vector<bool> bits;
    size_t avail = 0;             // bits a read may take: to the end or to a forbidden byte
    tazel_status stop = TAZEL_EOF;
    size_t pos = 0;
    bool lsb = false;
    std::vector<size_t> at;       // escaped offset of each payload byte, and of the stop

    void load(const Bytes &payload, bool lsb_first, size_t avail_bytes, tazel_status why) {
        lsb = lsb_first;
        bits.clear();
        for (uint8_t b : payload)
            for (int k = 0; k < 8; ++k) bits.push_back(lsb ? (b >> k & 1) : (b >> (7 - k) & 1));
        avail = 8 * avail_bytes;
        stop = why;
        pos = 0;
    }
    uint64_t field(size_t from, unsigned n) const {
        uint64_t v = 0;
        for (unsigned k = 0; k < n; ++k) {
            const uint64_t bit = bits[from + k];
            v = lsb ? v | bit << k : v << 1 | bit;
        }
        return v;
    }
    tazel_status read(int nbits, uint64_t *out, bool consume_on_eof) {
        if (nbits < 1 || nbits > 64) return TAZEL_INVALID_ARG;
        const unsigned n = unsigned(nbits);
        if (n > avail - pos) {
            if (consume_on_eof && stop == TAZEL_EOF) pos = avail;
            return stop;
        }
        *out = field(pos, n);
        pos += n;
        return TAZEL_OK;
    }
    tazel_status skip(uint64_t n) {
        if (n > avail - pos) return stop;
        pos += size_t(n);
        return TAZEL_OK;
    }
    // Zeros before a one, or the run to the stop.
    size_t zeros_from(size_t from, bool *found) const {
        size_t z = 0;
        while (from + z < avail && !bits[from + z]) ++z;
        *found = from + z < avail;
        return z;
    }
    tazel_status unary(uint64_t limit, uint64_t *out) {
        bool found = false;
        const size_t z = zeros_from(pos, &found);
        if (z > limit) return TAZEL_TOO_LARGE;
        if (!found) return stop;
        pos += z + 1;
        *out = z;
        return TAZEL_OK;
    }
    tazel_status rice(int k, uint64_t limit, uint64_t *out) {
        if (k < 0 || k > 63) return TAZEL_INVALID_ARG;
        const size_t keep = pos;
        uint64_t q = 0, r = 0;
        tazel_status st = unary(limit, &q);
        if (st == TAZEL_OK && q > (UINT64_MAX >> k)) st = TAZEL_TOO_LARGE;
        if (st == TAZEL_OK && k != 0) st = read(k, &r, false);
        if (st != TAZEL_OK) {
            pos = keep;
            return st;
        }
        *out = q << k | r;
        return TAZEL_OK;
    }
    tazel_status ue(uint32_t *out, unsigned *len) {
        bool found = false;
        const size_t z = zeros_from(pos, &found);
        if (z > 31) return TAZEL_TOO_LARGE;
        if (!found) return stop;
        const size_t n = 2 * z + 1;
        if (n > avail - pos) return stop;
        // The z bits after the one, as read_bits(z) of this order reads them.
        const uint64_t suffix = z == 0 ? 0 : field(pos + z + 1, unsigned(z));
        *out = uint32_t((uint64_t(1) << z) - 1 + suffix);
        *len = unsigned(n);
        pos += n;
        return TAZEL_OK;
    }
    // reader::read_ue()'s own rule: one bit at a time, consuming on a failure.
    tazel_status legacy_ue(uint32_t *out) {
        int zeros = 0;
        uint64_t bit = 0;
        for (;;) {
            const tazel_status st = read(1, &bit, true);
            if (st != TAZEL_OK) return st;
            if (bit == 1) break;
            if (++zeros == 32) return TAZEL_INVALID_ARG;
        }
        uint64_t v = 1;
        for (int k = 0; k < zeros; ++k) {
            const tazel_status st = read(1, &bit, true);
            if (st != TAZEL_OK) return st;
            v = v << 1 | bit;
        }
        *out = uint32_t(v - 1);
        return TAZEL_OK;
    }
    bool more_rbsp_data() const {
        for (size_t k = bits.size(); k > 0; --k)
            if (bits[k - 1]) return k - 1 > pos;
        return false;
    }
    void align() {
        if (pos % 8 != 0) pos += 8 - pos % 8;
    }
};

int32_t se_of(uint32_t k) {
    const int32_t half = int32_t(k / 2 + (k & 1u));
    return (k & 1u) ? half : -half;
}

// The reads every reader under test offers, each answering a status and a
// value (and a length for the sized codes), so that one switch drives them.
struct Answer {
    tazel_status status;
    uint64_t value = 0;
    unsigned bits = 0;
};

template <class R>
struct ReadFace {
    R &r;
    template <class Res> static Answer of(const Res &v) { return Answer{v.status(), v ? uint64_t(*v) : 0}; }
    Answer read(int n) { return of(r.read_bits(n)); }
    Answer peek(int n) { return of(r.peek_bits(n)); }
    Answer skip(uint64_t n) { return Answer{r.skip_bits(n)}; }
    Answer unary(uint64_t limit) { return of(r.read_unary(limit)); }
    Answer signed_bits(int n) {
        auto v = r.read_signed_bits(n);
        return Answer{v.status(), v ? uint64_t(*v) : 0};
    }
    Answer rice(int k, uint64_t limit) { return of(r.read_rice(k, limit)); }
    Answer ue() {
        auto v = r.read_ue_sized();
        return Answer{v.status(), v ? v->value : 0, v ? v->bits : 0};
    }
    Answer se() {
        auto v = r.read_se_sized();
        return Answer{v.status(), v ? uint64_t(int64_t(v->value)) : 0, v ? v->bits : 0};
    }
};

struct Reading : Verdict {
    Script &s;
    bool lsb;

    void compare(const Answer &lib, tazel_status ms, uint64_t mv, unsigned mbits, const std::string &what) {
        ++result.operations;
        check(lib.status == ms, what + ": library answered " + name(lib.status) + ", model " + name(ms));
        if (ms == TAZEL_OK) {
            check(lib.value == mv, what + fmt(": value %llx, model %llx", lib.value, mv));
            check(lib.bits == mbits, what + fmt(": length %llu, model %llu", lib.bits, mbits));
        }
    }
    template <class R> void positions(R &r, const BitModel &m, const std::string &what) {
        check(r.bit_tell() == m.pos, what + fmt(": bit_tell %llu, model %llu", r.bit_tell(), m.pos));
        check(r.bits_left() == m.avail - m.pos, what + fmt(": bits_left %llu, model %llu", r.bits_left(), m.avail - m.pos));
        check(r.byte_aligned() == (m.pos % 8 == 0), what + ": byte_aligned differs");
    }

    // One operation, its arguments drawn once, on each reader beside its model.
    struct Op {
        uint8_t code;
        int n;
        uint64_t count;
        int k;
    };
    Op draw(uint64_t near) {
        Op op{uint8_t(s.byte() % kReadOps), s.width(), s.count(near), int(s.byte() % 70) - 2};
        return op;
    }

    // bytes: the reader under a plain bit reader, for its byte reads; own:
    // its own msb_first members may stand in for the bit reader's.
    template <class R>
    void apply(R &r, BitModel &m, const Op &op, const std::string &who, bool more_comparable, tazel::reader *bytes,
               bool own) {
        ReadFace<R> f{r};
        uint64_t mv = 0;
        tazel_status ms;
        std::string what;
        switch (op.code) {
            case 0: case 1: {
                what = fmt(" read_bits %llu", op.n);
                const Answer a = f.read(op.n);
                ms = m.read(op.n, &mv, true);
                compare(a, ms, mv, 0, who + what);
                break;
            }
            case 2: {
                what = fmt(" peek_bits %llu", op.n);
                const Answer a = f.peek(op.n);
                const size_t keep = m.pos;
                ms = m.read(op.n, &mv, false);
                m.pos = keep;
                compare(a, ms, mv, 0, who + what);
                break;
            }
            case 3: {
                what = fmt(" skip_bits %llu", op.count);
                compare(f.skip(op.count), m.skip(op.count), 0, 0, who + what);
                break;
            }
            case 4: case 5: {
                what = fmt(" read_unary %llu", op.count);
                const Answer a = f.unary(op.count);
                ms = m.unary(op.count, &mv);
                compare(a, ms, mv, 0, who + what);
                break;
            }
            case 6: {
                what = fmt(" read_signed_bits %llu", op.n);
                const Answer a = f.signed_bits(op.n);
                ms = m.read(op.n, &mv, false);
                if (ms == TAZEL_OK && op.n < 64 && (mv >> (op.n - 1)) != 0) mv |= ~uint64_t(0) << op.n;
                compare(a, ms, mv, 0, who + what);
                break;
            }
            case 7: case 8: {
                const uint64_t limit = op.count % 3 == 0 ? op.count : op.count % 70;
                what = fmt(" read_rice k %llu limit %llu", uint64_t(int64_t(op.k)), limit);
                const Answer a = f.rice(op.k, limit);
                ms = m.rice(op.k, limit, &mv);
                compare(a, ms, mv, 0, who + what);
                break;
            }
            case 9: {
                what = " read_ue_sized";
                uint32_t v = 0;
                unsigned len = 0;
                const Answer a = f.ue();
                ms = m.ue(&v, &len);
                compare(a, ms, v, len, who + what);
                break;
            }
            case 10: {
                what = " read_se_sized";
                uint32_t v = 0;
                unsigned len = 0;
                const Answer a = f.se();
                ms = m.ue(&v, &len);
                compare(a, ms, uint64_t(int64_t(se_of(v))), len, who + what);
                break;
            }
            case 11: {
                what = " more_rbsp_data";
                ++result.operations;
                if (more_comparable) check(r.more_rbsp_data() == m.more_rbsp_data(), who + what + " differs");
                break;
            }
            case 12: {
                what = " align";
                r.align();
                m.align();
                break;
            }
            case 13: {  // a byte-level read after the bits: it takes the byte as it stands
                what = " a byte after the bits";
                Answer a{TAZEL_OK};
                if (bytes != nullptr) {
                    a = ReadFace<tazel::reader>::of(bytes->read<uint8_t>());
                } else {
                    r.align();
                    a = f.read(8);  // an aligned 8-bit field is the byte in either order
                }
                m.align();
                ms = m.read(8, &mv, true);
                compare(a, ms, mv, 0, who + what);
                break;
            }
            case 14: {  // reader::read_ue(), which consumes on a failure (msb_first only)
                if (!own) return;
                what = " reader::read_ue";
                uint32_t v = 0;
                const Answer a = ReadFace<tazel::reader>::of(bytes->read_ue());
                ms = m.legacy_ue(&v);
                compare(a, ms, v, 0, who + what);
                break;
            }
            default: {  // the reader's own msb_first members beside the view's
                if (!own) return;
                what = fmt(" reader's own peek_bits %llu, read_unary", op.n);
                const Answer a = ReadFace<tazel::reader>{*bytes}.peek(op.n);
                const size_t keep = m.pos;
                ms = m.read(op.n, &mv, false);
                m.pos = keep;
                compare(a, ms, mv, 0, who + what);
                const Answer u = ReadFace<tazel::reader>{*bytes}.unary(op.count);
                ms = m.unary(op.count, &mv);
                compare(u, ms, mv, 0, who + what);
                break;
            }
        }
        positions(r, m, who + what);
    }
};

// The reader's own bit members behind the names a bit reader has.
struct Own {
    tazel::reader &r;
    tazel::result<uint64_t> read_bits(int n) { return r.read_bits(n); }
    tazel::result<uint64_t> peek_bits(int n) { return r.peek_bits(n); }
    tazel_status skip_bits(uint64_t n) { return r.skip_bits(n); }
    tazel::result<uint64_t> read_unary(uint64_t l) { return r.read_unary(l); }
    tazel::result<int64_t> read_signed_bits(int n) { return r.read_signed_bits(n); }
    tazel::result<uint64_t> read_rice(int k, uint64_t l) { return r.read_rice(k, l); }
    tazel::result<tazel::sized<uint32_t>> read_ue_sized() { return r.read_ue_sized(); }
    tazel::result<tazel::sized<int32_t>> read_se_sized() { return r.read_se_sized(); }
    bool more_rbsp_data() const { return r.more_rbsp_data(); }
    void align() { r.align(); }
    uint64_t bit_tell() const { return r.bit_tell(); }
    uint64_t bits_left() const { return r.bits_left(); }
    bool byte_aligned() const { return r.byte_aligned(); }
};

Result run_reading(Script &s, uint8_t setup) {
    Result result;
    size_t data_len = s.byte();
    data_len |= size_t(s.byte() & 0x03) << 8;
    if (data_len > s.n - s.i) data_len = s.n - s.i;
    const Bytes data(s.p + s.i, s.p + s.i + data_len);
    s.i += data_len;
    const bool lsb = setup & 1;
    const Guard side = (setup >> 2) & 1 ? Guard::before : Guard::after;
    result.log += fmt("read %llu bytes, ", data_len) + (lsb ? "lsb" : "msb") + " first\n";

    // The same payload escaped, and the raw bytes read as a unit.
    const Bytes esc = escape(data);
    const Unescaped raw = unescape(data);
    GuardedBytes plain_bytes(data.data(), data.size(), side), esc_bytes(esc.data(), esc.size(), side),
        raw_bytes(data.data(), data.size(), side);

    BitModel mp, mr;
    mp.load(data, lsb, data.size(), TAZEL_EOF);
    mr.load(raw.payload, lsb, raw.payload.size(), raw.forbidden ? TAZEL_INVALID_ARG : TAZEL_EOF);
    mr.at = raw.at;

    Reading run{{result}, s, lsb};
    tazel::reader base = tazel::reader::open(plain_bytes.data(), plain_bytes.size(), TAZEL_BIG_ENDIAN).value();
    tazel::bit_reader<tazel::bit_order::msb_first> msb(base);
    tazel::bit_reader<tazel::bit_order::lsb_first> lsbr(base);
    auto e_msb = tazel::escaped_reader<tazel::bit_order::msb_first>::open(esc_bytes.data(), esc_bytes.size()).value();
    auto e_lsb = tazel::escaped_reader<tazel::bit_order::lsb_first>::open(esc_bytes.data(), esc_bytes.size()).value();
    auto r_msb = tazel::escaped_reader<tazel::bit_order::msb_first>::open(raw_bytes.data(), raw_bytes.size(), 100).value();
    auto r_lsb = tazel::escaped_reader<tazel::bit_order::lsb_first>::open(raw_bytes.data(), raw_bytes.size(), 100).value();
    BitModel me = mp;  // the escaped copy reads exactly what the plain data holds
    const Unescaped copy_map = unescape(esc);
    const bool raw_more = !raw.forbidden;

    while (!s.done() && result.ok) {
        const Reading::Op op = run.draw(mp.avail - mp.pos);
        if (lsb) {
            run.apply(lsbr, mp, op, "plain", true, &base, false);
            run.apply(e_lsb, me, op, "escaped", true, nullptr, false);
            run.apply(r_lsb, mr, op, "raw escaped", raw_more, nullptr, false);
        } else if (op.count % 2 == 0) {
            // The reader's own members, the msb_first view's twins.
            Own o{base};
            run.apply(o, mp, op, "reader", true, &base, true);
        } else {
            run.apply(msb, mp, op, "plain", true, &base, true);
        }
        if (!lsb) {
            run.apply(e_msb, me, op, "escaped", true, nullptr, false);
            run.apply(r_msb, mr, op, "raw escaped", raw_more, nullptr, false);
        }
        // Where the escaped readers stand in their bytes.
        const size_t copy_tell = lsb ? e_lsb.escaped_tell() : e_msb.escaped_tell();
        const size_t copy_want = copy_map.at[me.pos / 8];
        run.check(copy_tell == copy_want, fmt("escaped: escaped_tell %llu, model %llu", copy_tell, copy_want));
        const size_t raw_tell = lsb ? r_lsb.escaped_tell() : r_msb.escaped_tell();
        const size_t raw_want = mr.at[mr.pos / 8];
        run.check(raw_tell == raw_want, fmt("raw escaped: escaped_tell %llu, model %llu", raw_tell, raw_want));
        const size_t abs_tell = lsb ? r_lsb.absolute_escaped_tell() : r_msb.absolute_escaped_tell();
        run.check(abs_tell == raw_tell + 100, "raw escaped: absolute_escaped_tell is not base + escaped_tell");
        const size_t dropped = lsb ? r_lsb.dropped() : r_msb.dropped();
        run.check(dropped == raw_want - mr.pos / 8, fmt("raw escaped: dropped %llu, model %llu", dropped, raw_want - mr.pos / 8));
        run.check(base.absolute_bit_tell() == base.bit_tell(), "plain: absolute_bit_tell without a base");
    }
    return result;
}

// ------------------------------------------------------------ the writing model

// The bytes a writer holds, a bit at a time: a field continues the last
// byte while it is open in the same order.  Its free bits are padding,
// zero once a field goes on into them, whatever a patch in the other
// order set there.
struct WriteModel {
    Bytes bytes;
    unsigned free = 0;  // bits of the last byte still open
    bool open = false, lsb = false;

    void bit(bool b, bool lsb_first) {
        if (!open || free == 0 || lsb != lsb_first) {
            bytes.push_back(0);
            free = 8;
            open = true;
            lsb = lsb_first;
        }
        const unsigned at = 8 - free;
        const unsigned from_here = lsb_first ? (0xFFu << at) & 0xFFu : 0xFFu >> at;
        bytes.back() = uint8_t(bytes.back() & ~from_here);
        if (b) bytes.back() = uint8_t(bytes.back() | (lsb_first ? 1u << at : 0x80u >> at));
        --free;
    }
    void field(uint64_t v, unsigned n, bool lsb_first) {
        for (unsigned k = 0; k < n; ++k) bit(lsb_first ? (v >> k & 1) : (v >> (n - 1 - k) & 1), lsb_first);
    }
    void byte(uint8_t b) {
        bytes.push_back(b);
        open = false;
    }
    uint64_t bit_size() const { return 8 * uint64_t(bytes.size()) - (open ? free : 0); }
    void patch(uint64_t at, uint64_t v, unsigned n, bool lsb_first) {
        for (unsigned k = 0; k < n; ++k) {
            const uint64_t p = at + k;
            const bool b = lsb_first ? (v >> k & 1) : (v >> (n - 1 - k) & 1);
            const uint8_t mask = uint8_t(lsb_first ? 1u << (p % 8) : 0x80u >> (p % 8));
            uint8_t &byte_ = bytes[size_t(p / 8)];
            byte_ = uint8_t(b ? byte_ | mask : byte_ & ~mask);
        }
    }
};

// A field written, to read back.
struct Written {
    int kind;  // 0 bits, 1 signed, 2 unary, 3 zeros, 4 rice, 5 ue, 6 se, 7 align, 8 byte
    uint64_t v;
    int n;
    uint64_t at;  // the bit position before it
    bool lsb;
};

template <class W>
tazel_status write_one(W &w, const Written &f) {
    switch (f.kind) {
        case 0: return w.write_bits(f.v, f.n);
        case 1: return w.write_signed_bits(int64_t(f.v), f.n);
        case 2: return w.write_unary(f.v);
        case 3: return w.write_zeros(f.v);
        case 4: return w.write_rice(f.v, f.n);
        case 5: return w.write_ue(uint32_t(f.v));
        case 6: return w.write_se(int32_t(f.v));
        default: return w.align();
    }
}

// What the model says of a write, applied to it when valid.
tazel_status model_write(WriteModel &m, const Written &f) {
    const bool l = f.lsb;
    switch (f.kind) {
        case 0:
            if (f.n < 1 || f.n > 64 || (f.n < 64 && f.v >> f.n != 0)) return TAZEL_INVALID_ARG;
            m.field(f.v, unsigned(f.n), l);
            return TAZEL_OK;
        case 1: {
            if (f.n < 1 || f.n > 64) return TAZEL_INVALID_ARG;
            const int64_t v = int64_t(f.v);
            if (f.n < 64 && (v < -(int64_t(1) << (f.n - 1)) || v >= (int64_t(1) << (f.n - 1)))) return TAZEL_INVALID_ARG;
            m.field(f.n == 64 ? f.v : f.v & ((uint64_t(1) << f.n) - 1), unsigned(f.n), l);
            return TAZEL_OK;
        }
        case 2:
            for (uint64_t k = 0; k < f.v; ++k) m.bit(false, l);
            m.bit(true, l);
            return TAZEL_OK;
        case 3:
            for (uint64_t k = 0; k < f.v; ++k) m.bit(false, l);
            return TAZEL_OK;
        case 4: {
            if (f.n < 0 || f.n > 63) return TAZEL_INVALID_ARG;
            for (uint64_t k = 0; k < f.v >> f.n; ++k) m.bit(false, l);
            m.bit(true, l);
            if (f.n != 0) m.field(f.v & ((uint64_t(1) << f.n) - 1), unsigned(f.n), l);
            return TAZEL_OK;
        }
        case 5: case 6: {
            uint64_t code = f.v;
            if (f.kind == 6) {
                const int32_t v = int32_t(f.v);
                if (v == INT32_MIN) return TAZEL_INVALID_ARG;
                code = v > 0 ? 2 * uint64_t(v) - 1 : 2 * uint64_t(-int64_t(v));
            }
            if (code >= 0xFFFFFFFFu) return TAZEL_INVALID_ARG;
            const uint64_t x = code + 1;
            unsigned z = 0;
            while (x >> (z + 1) != 0) ++z;
            for (unsigned k = 0; k < z; ++k) m.bit(false, l);
            m.bit(true, l);
            // The z bits below x's top bit, as a field of this order.
            if (z != 0) m.field(x & ((uint64_t(1) << z) - 1), z, l);
            return TAZEL_OK;
        }
        default:
            m.open = false;
            return TAZEL_OK;
    }
}

struct Writing : Verdict {
    Script &s;
    Written draw(bool lsb) {
        Written f{s.byte() % 9, 0, 0, 0, lsb};
        switch (f.kind) {
            case 0: case 1: {
                f.n = s.width();
                f.v = s.value(f.n < 1 ? 1 : f.n > 64 ? 64 : f.n);
                if (f.kind == 0 && s.byte() % 8 == 0 && f.n < 64) f.v |= uint64_t(1) << (f.n < 0 ? 0 : f.n);
                if (f.kind == 1 && f.n >= 1 && f.n < 64 && s.byte() % 2) f.v |= ~uint64_t(0) << (f.n - 1);  // negative
                break;
            }
            case 2: case 3: f.v = s.byte() % 4 == 0 ? s.byte() * 3u : s.byte() % 20; break;
            case 4:
                f.n = int(s.byte() % 66) - 1;
                f.v = s.value(f.n < 0 ? 0 : f.n) | uint64_t(s.byte() % 40) << (f.n < 0 || f.n > 63 ? 0 : f.n);
                break;
            case 5: f.v = s.byte() % 5 == 0 ? 0xFFFFFFFFu - s.byte() % 2 : uint32_t(s.value(32) >> (s.byte() % 32)); break;
            case 6: {
                const uint8_t pick = s.byte() % 4;
                f.v = uint32_t(pick == 0 ? INT32_MIN : pick == 1 ? -INT32_MAX : int32_t(uint32_t(s.value(32)) >> (s.byte() % 32)));
                f.v = uint64_t(int64_t(int32_t(uint32_t(f.v))));
                break;
            }
            default: break;
        }
        return f;
    }
};

// One field read back by a bit reader of the writer's order: the value and
// the position it was written at.
template <class R>
bool read_field(Writing &run, R &r, const Written &f, const char *who) {
    const std::string what = std::string(who) + fmt(": read back kind %llu at bit %llu", f.kind, f.at);
    if (f.kind != 9 && !run.check(r.bit_tell() == f.at, what + fmt(": at %llu", r.bit_tell()))) return false;
    switch (f.kind) {
        case 0: return run.check(r.read_bits(f.n).value_or(~f.v) == f.v, what);
        case 1: return run.check(r.read_signed_bits(f.n).value_or(~int64_t(f.v)) == int64_t(f.v), what);
        case 2: return run.check(r.read_unary(UINT64_MAX).value_or(~f.v) == f.v, what);
        case 3: {
            uint64_t left = f.v;
            while (left != 0) {
                const int n = left > 64 ? 64 : int(left);
                if (!run.check(r.read_bits(n).value_or(1) == 0, what)) return false;
                left -= uint64_t(n);
            }
            return true;
        }
        case 4: return run.check(r.read_rice(f.n, UINT64_MAX).value_or(~f.v) == f.v, what);
        case 5: return run.check(r.read_ue().value_or(~uint32_t(f.v)) == uint32_t(f.v), what);
        case 6: return run.check(r.read_se().value_or(~int32_t(f.v)) == int32_t(f.v), what);
        case 9: return run.check(r.read_bits(8).value_or(~f.v) == f.v, what);
        default: r.align(); return true;  // an align, or the padding before bytes
    }
}

// The plain stream only when no patch changed it.
template <class B, class E>
void read_back(Writing &run, const std::vector<Written> &fields, tazel::reader &bytes, B &br, E &er, bool patched) {
    for (const Written &f : fields) {
        ++run.result.operations;
        if (patched) {
            // nothing from the plain stream
        } else if (f.kind == 9) {
            // A byte after the bits: the reader's byte read takes it as it stands.
            if (!run.check(bytes.read<uint8_t>().value_or(uint8_t(~f.v)) == f.v, "plain: read back a byte")) return;
        } else if (!read_field(run, br, f, "plain")) {
            return;
        }
        if (!read_field(run, er, f, "escaped")) return;
    }
    run.check((patched || br.bits_left() < 8) && er.bits_left() < 8, "read back: bytes left over");
}

Result run_writing(Script &s, uint8_t setup) {
    Result result;
    const bool lsb = setup & 1;
    const bool mixed = (setup >> 2) & 1;  // some fields in the other order: the escaped writer sits this one out
    result.log += std::string("write, ") + (lsb ? "lsb" : "msb") + " first" + (mixed ? ", mixed orders" : "") + "\n";
    Writing run{{result}, s};
    tazel::writer w = tazel::writer::open(TAZEL_BIG_ENDIAN, (setup >> 3) & 1 ? 1 : 0).value();
    tazel::bit_writer<tazel::bit_order::msb_first> wm(w);
    tazel::bit_writer<tazel::bit_order::lsb_first> wl(w);
    auto em = tazel::escaped_writer<tazel::bit_order::msb_first>::open(TAZEL_BIG_ENDIAN, 1).value();
    auto el = tazel::escaped_writer<tazel::bit_order::lsb_first>::open(TAZEL_BIG_ENDIAN, 1).value();
    WriteModel m;   // the writer's bytes
    WriteModel mu;  // the same without the patches: the escaped writer's payload
    std::vector<Written> fields;
    bool patched = false;

    while (!s.done() && result.ok) {
        const uint8_t op = uint8_t(s.byte() % kWriteOps);
        const bool other = mixed && s.byte() % 3 == 0;
        const bool field_lsb = other ? !lsb : lsb;
        if (op < 9) {
            Written f = run.draw(field_lsb);
            if (op == 8 || f.kind == 8) {  // bytes after the bits
                const uint8_t pick = s.byte() % 3;
                Bytes bytes;
                tazel_status ls, es;
                std::string what;
                if (pick == 0) {
                    const uint8_t b = uint8_t(s.byte() % 4 == 0 ? s.byte() % 4 : s.byte());
                    bytes = {b};
                    what = fmt("write<uint8_t> %llx", b);
                    ls = w.write<uint8_t>(b);
                    es = lsb ? el.write<uint8_t>(b) : em.write<uint8_t>(b);
                } else if (pick == 1) {
                    const uint32_t v = uint32_t(s.u64() >> 40) & (s.byte() % 2 ? 0xFFFFFFu : 0x0000FFu);
                    bytes = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
                    what = fmt("write_u24 %llx", v);
                    ls = w.write_u24(v, TAZEL_BIG_ENDIAN);
                    es = lsb ? el.write_u24(v, TAZEL_BIG_ENDIAN) : em.write_u24(v, TAZEL_BIG_ENDIAN);
                } else {
                    const size_t n = s.byte() % 12;
                    for (size_t k = 0; k < n; ++k) bytes.push_back(uint8_t(s.byte() % 3 ? 0 : s.byte() % 5));
                    what = fmt("write_bytes of %llu", n);
                    ls = w.write_bytes(bytes.data(), bytes.size());
                    es = lsb ? el.write_bytes(bytes.data(), bytes.size()) : em.write_bytes(bytes.data(), bytes.size());
                }
                f.kind = 8;
                f.at = m.bit_size();
                if (!bytes.empty()) {  // the bytes follow the byte the bits ended in; none leave it open
                    m.open = false;
                    mu.open = false;
                }
                for (uint8_t b : bytes) m.byte(b), mu.byte(b);
                run.status(ls, TAZEL_OK, what);
                run.status(es, TAZEL_OK, what + " (escaped)");
                f.v = bytes.size();
                if (!bytes.empty()) fields.push_back(f);
                for (uint8_t b : bytes) fields.push_back(Written{9, b, 8, 0, lsb});
            } else {
                f.at = m.bit_size();
                const std::string what = fmt("kind %llu value %llx n %llu", f.kind, f.v, uint64_t(int64_t(f.n))) +
                                         (field_lsb ? " lsb" : " msb");
                tazel_status ls;
                if (!field_lsb && s.byte() % 2)
                    ls = write_one(w, f);  // the writer's own members: msb_first
                else
                    ls = field_lsb ? write_one(wl, f) : write_one(wm, f);
                const tazel_status ms = model_write(m, f);
                (void)model_write(mu, f);
                run.status(ls, ms, what);
                if (!other) {
                    const tazel_status es = lsb ? write_one(el, f) : write_one(em, f);
                    run.status(es, ms, what + " (escaped)");
                }
                if (ms == TAZEL_OK) fields.push_back(f);
            }
        } else if (op == 9) {  // a bit patch inside, or across, what was written
            const uint64_t size = m.bit_size();
            const int n = s.width();
            const uint64_t at = s.count(size);
            const uint64_t v = s.value(n);
            const std::string what = fmt("patch_bits at %llu, %llu bits", at, uint64_t(int64_t(n)));
            const tazel_status ls = field_lsb ? wl.patch_bits(at, v, n) : wm.patch_bits(at, v, n);
            tazel_status ms = TAZEL_OK;
            if (n < 1 || n > 64) ms = TAZEL_INVALID_ARG;
            else if (at > size || uint64_t(n) > size - at) ms = TAZEL_RANGE;
            if (ms == TAZEL_OK) {
                m.patch(at, v, unsigned(n), field_lsb);
                patched = true;
            }
            run.status(ls, ms, what);
            run.status(lsb ? el.patch_bits(at, v, n) : em.patch_bits(at, v, n), TAZEL_INVALID_ARG, what + " (escaped)");
        } else if (op == 10) {  // a byte patch: bytes, a u16 in either order, a u24
            const uint64_t whole = m.bytes.size() - (m.open && m.free != 0 ? 1 : 0);
            const size_t at = size_t(s.count(whole) % (m.bytes.size() + 3));
            const uint8_t pick = s.byte() % 3;
            const uint32_t v = uint32_t(s.u64());
            tazel_status ls;
            Bytes put;
            std::string what;
            if (pick == 0) {
                put = {uint8_t(v), uint8_t(v >> 8)};
                what = fmt("patch_bytes at %llu", at);
                ls = w.patch_bytes(at, tazel::bytes_view(put.data(), put.size()));
            } else if (pick == 1) {
                const bool little = v & 1;
                put = little ? Bytes{uint8_t(v >> 8), uint8_t(v >> 16)} : Bytes{uint8_t(v >> 16), uint8_t(v >> 8)};
                what = fmt("patch<uint16_t> at %llu", at);
                ls = w.patch<uint16_t>(at, uint16_t(v >> 8), little ? TAZEL_LITTLE_ENDIAN : TAZEL_BIG_ENDIAN);
            } else {
                put = {uint8_t(v >> 16 & 0xFF), uint8_t(v >> 8), uint8_t(v)};
                what = fmt("patch_u24 at %llu", at);
                ls = w.patch_u24(at, v & 0xFFFFFFu, TAZEL_BIG_ENDIAN);
            }
            const tazel_status ms = at > whole || put.size() > whole - at ? TAZEL_RANGE : TAZEL_OK;
            if (ms == TAZEL_OK) {
                for (size_t k = 0; k < put.size(); ++k) m.bytes[at + k] = put[k];
                patched = true;
            }
            run.status(ls, ms, what);
            run.status(lsb ? el.patch_bytes(at, tazel::bytes_view(put.data(), put.size()))
                           : em.patch_bytes(at, tazel::bytes_view(put.data(), put.size())),
                       TAZEL_INVALID_ARG, what + " (escaped)");
        } else {  // align
            const uint64_t before = m.bit_size();
            const tazel_status ls = field_lsb ? wl.flush() : wm.align();
            run.status(ls, TAZEL_OK, "align");
            m.open = false;
            mu.open = false;
            if (!other) {
                run.status(lsb ? el.align() : em.align(), TAZEL_OK, "align (escaped)");
                fields.push_back(Written{7, 0, 0, before, lsb});
            }
        }
        if (!result.ok) break;
        // The bytes and the bit count against the model after every call.
        const tazel::bytes_view b = w.bytes();
        run.check(Bytes(b.begin(), b.end()) == m.bytes,
                  fmt("the writer holds %llu bytes, the model %llu, or they differ", b.size(), m.bytes.size()));
        run.check(w.bit_size() == m.bit_size(), fmt("bit_size %llu, model %llu", w.bit_size(), m.bit_size()));
        if (!mixed) {
            const Bytes want = escape(mu.bytes);
            const size_t esize = lsb ? el.size() : em.size();
            const uint64_t ebits = lsb ? el.payload_bits() : em.payload_bits();
            run.check(esize == want.size(), fmt("escaped size %llu, a finish gives %llu", esize, want.size()));
            run.check(ebits == mu.bit_size(), fmt("escaped payload_bits %llu, model %llu", ebits, mu.bit_size()));
        }
    }
    if (!result.ok || mixed) return result;

    // The escaped stream after its finish is the model's payload escaped,
    // and holds no forbidden run.
    run.status(lsb ? el.finish() : em.finish(), TAZEL_OK, "finish");
    const tazel::bytes_view eb = lsb ? el.bytes() : em.bytes();
    const Bytes esc(eb.begin(), eb.end());
    run.check(esc == escape(mu.bytes), "the escaped bytes are not the payload escaped");
    const Unescaped back = unescape(esc);
    run.check(!back.forbidden && back.payload == mu.bytes, "the escaped bytes do not unescape to the payload");
    if (!result.ok) return result;

    // Every field read back from both streams, at the position it was written.
    const tazel::bytes_view pb = w.bytes();
    tazel::reader r = tazel::reader::open(pb.data(), pb.size(), TAZEL_BIG_ENDIAN).value();
    if (lsb) {
        tazel::bit_reader<tazel::bit_order::lsb_first> br(r);
        auto er = tazel::escaped_reader<tazel::bit_order::lsb_first>::open(esc.data(), esc.size()).value();
        read_back(run, fields, r, br, er, patched);
    } else {
        tazel::bit_reader<tazel::bit_order::msb_first> br(r);
        auto er = tazel::escaped_reader<tazel::bit_order::msb_first>::open(esc.data(), esc.size()).value();
        read_back(run, fields, r, br, er, patched);
    }
    return result;
}

}  // namespace

// Script: version 3, 1 byte of set-up (bit 0: lsb_first; bit 1: writing;
// bit 2: guard the data before it (reading) or mix the orders (writing);
// bit 3: a 1-byte first capacity), then for reading 2 bytes of data length
// (little-endian, below 1024) and the data; then operations.
Result run_bits_script(const uint8_t *in, size_t n) {
    Script s{in, n};
    if (!s.valid) return Result();
    const uint8_t setup = s.byte();
    return (setup >> 1) & 1 ? run_writing(s, setup) : run_reading(s, setup);
}

}  // namespace harness
