// SPDX-License-Identifier: MIT
// tazel.hpp's composite operations against the reference model: readers
// nested as sub-readers, copies (second cursors), readers over nothing and
// over a copy that stands at an offset, scoped byte orders, the format
// reads, the C face beside the C++ one over the same bytes, and on the
// writing side back-patches, leb128_prefixed() with callbacks that write,
// fail, move or replace their writer, moved-from writers, writes no heap
// holds, and runs of bit fields read back bit for bit.  The model is
// model::Reader (the C calls) with each composite spelt out beside it, and a
// plain byte vector for each writer.
#include "tazel.hpp"

#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "cxx_support.h"
#include "harness.h"
#include "reference.h"
#include "run_support.h"
#include "test_support.h"

// The writers are moved from and used again on purpose: that a moved-from
// writer answers TAZEL_INVALID_ARG is part of what is compared.
// NOLINTBEGIN(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
namespace harness {
namespace {

// The operations of this family, by version: only ever added at the end.
constexpr unsigned kCxxOps[] = {
    29,  // version 1: 0-19 reader, 20-27 writer, 28 the writer moved
    32,  // version 2: 29 the C face beside a copy, 30 a reader over a copy at an offset, 31 writes no heap holds
};
// Script indexes kCxxOps with its version byte less one, so raising kScriptVersion without adding
// a count here would read past the table. The division counts the entries, and a mismatch stops
// the build.
static_assert(sizeof kCxxOps / sizeof kCxxOps[0] == kScriptVersion, "one count a version");

// Two limits share this number. The reader stack holds kMaxDepth + 1 slots, the bottom reader and
// six above it, and `nesting` lets at most six scopes and callbacks be open at once. The second
// limit bounds the recursion of reader_op and writer_op, which a long script could otherwise drive
// very deep.
constexpr size_t kMaxDepth = 6;  // sub-readers, scopes and nested callbacks

// Turns the script's bytes into the choices of a run: operations, widths, orders, counts and
// values are drawn from it in sequence. Adding, dropping or reordering a draw therefore changes
// what the rest of an existing script does.
struct Script : ScriptBytes {
    unsigned ops = 0;
    Script(const uint8_t *bytes, size_t size) : ScriptBytes(bytes, size) {
        const uint8_t version = byte();
        // A script keeps the operation count of its own version, so its bytes go on picking the
        // same operations after new ones are appended. A main-loop byte of 29 is operation 0 in
        // version 1 (29 % 29) and operation 29 in version 2 (29 % 32). An unknown version leaves
        // ops at 0 and the script spent, and run_cxx_script then returns at once.
        if (version >= 1 && version <= kScriptVersion) ops = kCxxOps[version - 1];
        else i = n;
    }
    uint32_t u32() { return uint32_t(u64() >> 32); }
    // The result may be neither of the two orders. Callers that use it ask model::valid_order
    // first and expect TAZEL_INVALID_ARG when it says no.
    tazel_endian order() { return face_order(byte()); }
    // A count near what is left, or small, or huge.
    size_t count(size_t left) {
        return face_count(byte(), left, 20, size_t(0xFFFFFFFFu));
    }
    // Draws a value of nbits bits with the extremes favoured: a quarter of the choices give 0, a
    // quarter give all ones, the rest are random bits under the mask. For nbits 8 the mask is
    // 0xFF.
    uint64_t value(int nbits) {
        // 64 is split off because shifting a 64-bit value by 64 is undefined. Callers must pass at
        // least 1, which is why bit_run clamps its width before asking for a value.
        const uint64_t mask = nbits >= 64 ? UINT64_MAX : (uint64_t(1) << nbits) - 1;
        switch (byte() % 4) {
            case 0: return 0;
            case 1: return mask;
            default: return u64() & mask;
        }
    }
};

const char *name(tazel_status s) { return tazel_strerror(s); }

// The three arguments travel as unsigned long long, so a format may use nothing but ll conversions
// such as %llu and %llx, and an int is best cast to unsigned first or a negative one prints as a
// huge number. Arguments the format has no conversion for are ignored, which lets callers choose
// between formats of different length in one call. Text past 159 characters is cut.
std::string fmt(const char *f, unsigned long long a = 0, unsigned long long b = 0, unsigned long long c = 0) {
    char buf[160];
    (void)snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}

// ------------------------------------------------------------ the model's composites

// Exp-Golomb over the model's bits, one bit at a time.
tazel_status model_ue(model::Reader &m, uint32_t *out) {
    // Counts the zero bits before the first 1. On a failure the bits taken so far stay taken in
    // the model, so the library's cursor is expected to stop at the same place.
    int zeros = 0;
    uint64_t bit = 0;
    for (;;) {
        const tazel_status st = m.bits(1, &bit);
        if (st != TAZEL_OK) return st;
        if (bit == 1) break;
        // 31 zeros are the longest prefix accepted: the value then has 32 bits, at most
        // 0xFFFFFFFF, and the result after subtracting one is at most 0xFFFFFFFE. A 32nd zero
        // would start values that no longer fit the uint32_t answer.
        if (++zeros == 32) return TAZEL_INVALID_ARG;
    }
    // v starts as the 1 bit that ended the prefix, and as many bits as there were zeros are
    // shifted in behind it. For the bits 00101, zeros is 2, v goes 1, 2, 5, and the answer is 4.
    uint64_t v = 1;
    for (int k = 0; k < zeros; ++k) {
        const tazel_status st = m.bits(1, &bit);
        if (st != TAZEL_OK) return st;
        v = v << 1 | bit;
    }
    *out = uint32_t(v - 1);
    return TAZEL_OK;
}

// Where the next byte-level read starts: past a partly consumed byte.
size_t aligned(const model::Reader &m) { return m.bit_pos != 0 && m.pos < m.size ? m.pos + 1 : m.pos; }

// Bits in order, most significant first, as a bit writer lays them out.
void push_bits(std::vector<bool> &bits, uint64_t v, int n) {
    // With n of 0 the loop pushes nothing, which bit_run relies on for refused widths and for
    // padding of no bits. n must not pass 64, or the shift is undefined. Value 5 in 4 bits gives
    // 0, 1, 0, 1.
    for (int i = n - 1; i >= 0; --i) bits.push_back((v >> i) & 1);
}
// Rounds up to whole bytes and leaves the free low bits of the last one zero: 1, 0, 1 packs to the
// single byte 0xA0, ten bits give two bytes, and no bits give no bytes.
std::vector<uint8_t> pack(const std::vector<bool> &bits) {
    std::vector<uint8_t> out((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i]) out[i / 8] = uint8_t(out[i / 8] | 0x80 >> (i % 8));
    return out;
}
void leb128_of(std::vector<uint8_t> &out, uint64_t v) {
    // The test stands at the end so that 0 still yields one byte, 0x00. For 300 the first pass
    // takes 0x2C, finds 2 left and pushes 0xAC; the second pushes 0x02 without the continuation
    // bit.
    do {
        const uint8_t b = uint8_t(v & 0x7F);
        v >>= 7;
        out.push_back(v != 0 ? uint8_t(b | 0x80) : b);
    } while (v != 0);
}

// ------------------------------------------------------------ readers

struct ReaderSlot {
    // The library's reader and the model are driven side by side: an operation is applied to both
    // members of the slot, and compare_cursor then holds them to each other. Changing one without
    // the other makes the next comparison fail.
    tazel::reader lib;
    model::Reader m;   // over no bytes for a reader over nothing
    size_t base = 0;   // where the data stands in the whole: base_offset()
};

// Pairs one writer handle with what it ought to hold. There is a level for the top writer and a
// fresh one for each writer a leb128_prefixed callback receives.
struct WriterLevel {
    // A reference, because the handle is moved from and assigned to while the level exists; the
    // level goes on naming the same object and compares whatever it holds by then.
    tazel::writer &lib;
    std::vector<uint8_t> bytes;  // the model: what the writer holds
    tazel_endian order;
    // False once the handle has been moved from. The model then expects TAZEL_INVALID_ARG from its
    // operations, and `bytes` may still hold the old contents for a writer that is to come back.
    bool live;
    // Marks that reserve_u32 handed out, kept for later patches. They are offsets into the present
    // contents, so they are cleared when a writer is lost for good.
    std::vector<tazel::u32_mark> marks;
    // The byte the last bit field ended in, while nothing was written after
    // it: the next field goes on into its free bits.
    size_t tail_end = 0;    // the buffer's size then
    unsigned tail_used = 0;  // its bits taken, 0 for none
};

// Holds the stack of readers and applies script operations to it and to the writers.
// run_cxx_script fills it as an aggregate, so the order of these members has to match that
// initializer.
struct Run : Verdict {
    Script &s;
    // A fixed array rather than a growing one: reader_op keeps a reference to its slot while
    // push() fills the next, and a reallocation would leave that reference dangling.
    ReaderSlot slots[kMaxDepth + 1];
    size_t depth = 1;  // slots in use; slots[depth - 1] is the top
    size_t floor = 0;  // slots a live scope holds: not popped
    // Shared by reader scopes, writer scopes and callbacks, raised before their inner operations
    // run and lowered after them.
    unsigned nesting = 0;


    // Compares what the handle shows directly: position, data, order and offset in the whole. The
    // data pointer itself must match, since readers are to look at the same bytes and not at a
    // copy. The bit position within a byte is not visible here; reader operation 14 probes it.
    void compare_cursor(const ReaderSlot &slot, const std::string &what) {
        check(slot.lib.tell() == slot.m.pos, what + fmt(": tell %llu, model %llu", slot.lib.tell(), slot.m.pos));
        check(slot.lib.size() == slot.m.size && slot.lib.data() == slot.m.data, what + ": the data differs");
        check(slot.lib.order() == tazel_endian(slot.m.endian), what + ": order differs");
        check(slot.lib.base_offset() == slot.base && slot.lib.absolute_tell() == slot.base + slot.m.pos,
              what + fmt(": absolute %llu, model %llu", slot.lib.absolute_tell(), slot.base + slot.m.pos));
    }

    // A new top slot, when there is room for one.
    bool push(const tazel::reader &lib, const model::Reader &m, size_t base) {
        // depth counts the slots in use, so the stack is full at kMaxDepth + 1. A refused push
        // changes nothing, and the callers simply carry on without the new reader.
        if (depth > kMaxDepth) return false;
        ReaderSlot &c = slots[depth++];
        c.lib = lib;
        c.m = m;
        c.base = base;
        return true;
    }

    // One reader operation on the top slot.
    void reader_op(uint8_t op) {
        // t stays bound to the slot that was on top when the operation began. If the operation
        // pushes a new top, the closing compare_cursor still examines the reader it was called on.
        ReaderSlot &t = slots[depth - 1];
        model::Reader &m = t.m;
        std::string what;
        // Cases that end in break go on to the compare_cursor at the bottom. Those that return
        // have made their own comparison, have no cursor to compare, or found the operation
        // impossible at this point and did nothing.
        switch (op) {
            case 0: {  // read<T>(), in the handle's order or per call
                static const size_t widths[] = {1, 2, 4, 8};
                const size_t w = widths[s.byte() % 4];
                const bool per_call = s.byte() % 2;
                const tazel_endian e = per_call ? s.order() : tazel_endian(m.endian);
                what = fmt("read u%llu order %llu", 8 * w, e) + (per_call ? " per call" : "");
                tazel_status ls;
                uint64_t lv = 0;
                switch (w) {
                    case 1: { auto v = per_call ? t.lib.read<uint8_t>(e) : t.lib.read<uint8_t>(); ls = v.status(); lv = v.value_or(0); break; }
                    case 2: { auto v = per_call ? t.lib.read<uint16_t>(e) : t.lib.read<uint16_t>(); ls = v.status(); lv = v.value_or(0); break; }
                    case 4: { auto v = per_call ? t.lib.read<uint32_t>(e) : t.lib.read<uint32_t>(); ls = v.status(); lv = v.value_or(0); break; }
                    default: { auto v = per_call ? t.lib.read<uint64_t>(e) : t.lib.read<uint64_t>(); ls = v.status(); lv = v.value_or(0); break; }
                }
                // This answer stands when the order is neither of the two: the read is refused and
                // the model does not move.
                tazel_status ms = TAZEL_INVALID_ARG;
                uint64_t mv = 0;
                if (model::valid_order(e)) {
                    // The model has a single order field and no per-call form, so the order is
                    // swapped in for this one read and put back at once. Without the restore,
                    // later reads in the handle's own order would be modelled wrongly.
                    const uint32_t keep = m.endian;
                    m.endian = e;
                    ms = m.fixed(w, &mv);
                    m.endian = keep;
                }
                status(ls, ms, what);
                check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 1: case 2: {  // view(n) or sub_reader(n)
                // With the stack full, operation 2 turns into a view of the same length, so the
                // cursor still moves and the script goes on.
                const bool sub = op == 2 && depth <= kMaxDepth;
                // aligned() gives at most m.size, as it steps past a partly read byte only when
                // there is one, so this difference cannot wrap.
                const size_t n = s.count(m.size - aligned(m));
                what = fmt(sub ? "sub_reader %llu" : "view %llu", n);
                const uint8_t *lp = nullptr;
                tazel_status ls;
                tazel::reader child;
                if (sub) {
                    auto r = t.lib.sub_reader(n);
                    ls = r.status();
                    if (r) child = *r;
                } else {
                    auto v = t.lib.view(n);
                    ls = v.status();
                    if (v) lp = v->data();
                }
                const tazel_status ms = m.run(nullptr, n);
                status(ls, ms, what);
                if (ms != TAZEL_OK) break;
                // The model has already moved past the n bytes, so their start lies n behind its
                // cursor: with n of 3 taken at position 4 the cursor is at 7 and mp is data + 4.
                const uint8_t *mp = m.data + (m.pos - n);
                if (!sub) {
                    check(lp == mp, what + ": the view is elsewhere");
                    break;
                }
                check(child.data() == mp && child.size() == n && child.tell() == 0, what + ": the sub-reader is elsewhere");
                model::Reader body;
                // The sub-reader is modelled as a reader of its own over the n bytes, starting at
                // 0 and in the parent's order. Its base is the parent's base plus the distance
                // into the parent, so offsets add up through nested sub-readers: one at 4 inside
                // one at 10 stands at 14. There is room for it, since `sub` tested the depth.
                body.data = mp;
                body.size = n;
                body.endian = m.endian;
                (void)push(child, body, t.base + size_t(mp - m.data));
                compare_cursor(slots[depth - 1], what + " (the sub-reader)");
                break;
            }
            case 3: {  // the top sub-reader ends
                what = "end sub_reader";
                // The bottom reader is not popped, nor is a slot that an open scope relies on.
                // With a scope opened at depth 2, a third slot can come and go, but the second
                // stays until the scope ends.
                if (depth <= floor || depth == 1) return;
                result.log += what + "\n";
                slots[--depth] = ReaderSlot();
                // What the ended one did moved nothing below it.
                compare_cursor(slots[depth - 1], what);
                return;
            }
            case 4: {  // a copy (a second cursor), or a reader over nothing, as the new top
                const bool over_nothing = s.byte() % 2;
                what = over_nothing ? "a reader over nothing" : "a copy";
                result.log += what + "\n";
                // The model is copied whole, bit position included, and keeps the base of the
                // original. From here the two cursors move apart independently.
                if (over_nothing ? !push(tazel::reader(), model::Reader(), 0) : !push(t.lib, m, t.base)) return;
                compare_cursor(slots[depth - 1], what);
                return;
            }
            case 5: {  // seek_relative / seek_from_end
                const bool from_end = s.byte() % 2;
                const size_t k = s.count(m.size - m.pos);
                const bool back = s.byte() % 2;
                tazel_status ls, ms = TAZEL_INVALID_ARG;
                size_t target = 0;
                bool in_range = false;
                // Both forms reduce to an absolute target for the model. The range is tested
                // before the target is computed, so neither the subtraction nor the sum can wrap.
                if (from_end) {
                    what = fmt("seek_from_end %llu", k);
                    ls = t.lib.seek_from_end(k);
                    in_range = k <= m.size;
                    if (in_range) target = m.size - k;
                } else {
                    // A distance ptrdiff_t holds: k itself, or k below 2^62.
                    const size_t d = k > size_t(PTRDIFF_MAX) ? k >> 2 : k;
                    const ptrdiff_t delta = back ? -ptrdiff_t(d) : ptrdiff_t(d);
                    what = fmt(back ? "seek_relative -%llu" : "seek_relative %llu", d);
                    ls = t.lib.seek_relative(delta);
                    // Landing exactly on the start or the end is allowed. From position 3 of 10
                    // bytes, back 3 and forward 7 are in range; back 4 and forward 8 are
                    // TAZEL_RANGE, and the model's cursor stays.
                    in_range = back ? d <= m.pos : d <= m.size - m.pos;
                    if (in_range) target = back ? m.pos - d : m.pos + d;
                }
                ms = in_range ? m.seek(target) : TAZEL_RANGE;
                status(ls, ms, what);
                break;
            }
            case 6: {  // read_bits(n), typed or not
                // Widths on either side of byte and type boundaries, with 0 and 65 as the two just
                // outside the valid range.
                static const int widths[] = {1, 3, 7, 8, 9, 13, 16, 17, 31, 32, 33, 63, 64, 0, 65};
                const int n = widths[s.byte() % 15];
                const int typed = s.byte() % 5;  // 0: uint64_t form; 1-4: u8, u16, u32, u64
                what = fmt("read_bits %llu typed %llu", unsigned(n), unsigned(typed));
                tazel_status ls;
                uint64_t lv = 0;
                int type_bits = 64;
                switch (typed) {
                    case 1: { auto v = t.lib.read_bits<uint8_t>(n); ls = v.status(); lv = v.value_or(0); type_bits = 8; break; }
                    case 2: { auto v = t.lib.read_bits<uint16_t>(n); ls = v.status(); lv = v.value_or(0); type_bits = 16; break; }
                    case 3: { auto v = t.lib.read_bits<uint32_t>(n); ls = v.status(); lv = v.value_or(0); type_bits = 32; break; }
                    case 4: { auto v = t.lib.read_bits<unsigned long long>(n); ls = v.status(); lv = v.value_or(0); break; }
                    default: { auto v = t.lib.read_bits(n); ls = v.status(); lv = v.value_or(0); break; }
                }
                tazel_status ms = TAZEL_INVALID_ARG;
                uint64_t mv = 0;
                // A typed read is refused when the type is too narrow, before any bit is taken: 9
                // bits into uint8_t are TAZEL_INVALID_ARG with the cursor unmoved, although the
                // model could read nine bits. The untyped form leaves the width check to m.bits.
                if (typed != 0 && (n < 1 || n > type_bits)) ms = TAZEL_INVALID_ARG;  // refused before the C call
                else ms = m.bits(n, &mv);
                status(ls, ms, what);
                check(lv == (ms == TAZEL_OK ? mv : 0), what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 7: {  // read_ue / read_se
                const bool se = s.byte() % 2;
                what = se ? "read_se" : "read_ue";
                uint32_t mv = 0;
                // One model serves both, since the signed form is the unsigned code mapped to
                // alternating signs; failures and cursor movement are the same for the two.
                const tazel_status ms = model_ue(m, &mv);
                if (se) {
                    auto v = t.lib.read_se();
                    // Odd codes are positive and even ones negative: 1, 2, 3, 4 become 1, -1, 2,
                    // -2. The sum is made in 64 bits, and the largest code 0xFFFFFFFE gives
                    // -2147483647, so INT32_MIN does not occur.
                    const int64_t half = (int64_t(mv) + 1) / 2;
                    const int64_t want = mv % 2 ? half : -half;
                    status(v.status(), ms, what);
                    const uint64_t got = uint64_t(int64_t(v.value_or(0)));
                    check(!v || v.value() == want, what + fmt(": value %llx, model %llx", got, uint64_t(want)));
                } else {
                    auto v = t.lib.read_ue();
                    status(v.status(), ms, what);
                    check(!v || v.value() == mv, what + fmt(": value %llu, model %llu", v.value_or(0), mv));
                }
                break;
            }
            case 8: {  // string_view_u32
                const size_t max_len = s.count(m.size - m.pos);
                what = fmt("string_view_u32 max %llu", max_len);
                auto v = t.lib.string_view_u32(max_len);
                tazel_status ms = TAZEL_EOF;
                const char *mp = nullptr;
                size_t mlen = 0;
                // Only a position is computed here. The model's cursor is aligned on success
                // alone, so a failed string_view_u32 has to leave even a partly read byte as it
                // was, unlike the C string and varint forms below.
                const size_t a = aligned(m);
                if (m.size - a >= 4) {
                    const uint64_t len = model::decode(m.data + a, 4, m.endian);
                    // The limit is judged before the data: a prefix of 100 with a limit of 10 and
                    // five bytes left is TAZEL_TOO_LARGE, not TAZEL_EOF.
                    if (len > max_len) ms = TAZEL_TOO_LARGE;
                    else if (len <= m.size - a - 4) {  // every failure moves nothing
                        m.align();
                        ms = TAZEL_OK;
                        mp = reinterpret_cast<const char *>(m.data + m.pos + 4);
                        mlen = size_t(len);
                        m.pos += 4 + mlen;
                    }
                }
                status(v.status(), ms, what);
                if (v) check(v->data() == mp && v->size() == mlen, what + ": the view differs");
                break;
            }
            case 9: {  // cstring_view
                const size_t max_len = s.count(m.size - m.pos);
                what = fmt("cstring_view max %llu", max_len);
                auto v = t.lib.cstring_view(max_len);
                tazel_status ms = TAZEL_EOF;
                size_t mlen = 0;
                const uint8_t *mp = nullptr;
                // Alignment comes first and is kept when the search fails, so the rest of a partly
                // read byte is gone either way.
                m.align();
                for (size_t k = 0;; ++k) {
                    // The terminator may stand at index max_len at the latest. With a limit of 3,
                    // \"abc\" and its zero are accepted and the cursor moves by 4; four characters
                    // are TAZEL_TOO_LARGE, even when the data ends right after them; three
                    // characters and then the end of the data are TAZEL_EOF.
                    if (k > max_len) {
                        ms = TAZEL_TOO_LARGE;
                        break;
                    }
                    if (m.pos + k >= m.size) break;
                    if (m.data[m.pos + k] == 0) {
                        ms = TAZEL_OK;
                        mp = m.data + m.pos;
                        mlen = k;
                        m.pos += k + 1;
                        break;
                    }
                }
                status(v.status(), ms, what);
                if (v) check(reinterpret_cast<const uint8_t *>(v->data()) == mp && v->size() == mlen, what + ": the view differs");
                break;
            }
            case 10: {  // text_view(n), read_u24 / read_i24
                const int kind = s.byte() % 3;
                if (kind == 0) {
                    const size_t n = s.count(m.size - aligned(m));
                    what = fmt("text_view %llu", n);
                    auto v = t.lib.text_view(n);
                    const tazel_status ms = m.run(nullptr, n);
                    status(v.status(), ms, what);
                    if (v) check(reinterpret_cast<const uint8_t *>(v->data()) == m.data + (m.pos - n) && v->size() == n,
                                 what + ": the view differs");
                    break;
                }
                const bool per_call = s.byte() % 2;
                const tazel_endian e = per_call ? s.order() : tazel_endian(m.endian);
                what = fmt(kind == 1 ? "read_u24 order %llu" : "read_i24 order %llu", e);
                uint64_t lv = 0;
                tazel_status ls;
                if (kind == 1) {
                    auto v = per_call ? t.lib.read_u24(e) : t.lib.read_u24();
                    ls = v.status();
                    lv = v.value_or(0);
                } else {
                    auto v = per_call ? t.lib.read_i24(e) : t.lib.read_i24();
                    ls = v.status();
                    lv = uint64_t(int64_t(v.value_or(0)));
                }
                tazel_status ms = TAZEL_INVALID_ARG;
                uint64_t mv = 0;
                if (model::valid_order(e)) {
                    uint8_t b[3];
                    // The three bytes are taken raw and decoded afterwards in order e, so the
                    // model's own order need not be swapped as in the other reads.
                    ms = m.run(b, 3);
                    if (ms == TAZEL_OK) {
                        mv = model::decode(b, 3, e);
                        // Extends the sign from 24 bits: 0xFFFFFF becomes -1 and 0x800000 becomes
                        // -8388608. Both sides are then compared as 64-bit patterns, which is why
                        // the library's value is widened through int64_t above.
                        if (kind == 2 && mv >= 0x800000) mv = uint64_t(int64_t(mv) - 0x1000000);
                    }
                }
                status(ls, ms, what);
                check(lv == mv, what + fmt(": value %llx, model %llx", lv, mv));
                break;
            }
            case 11: {  // view_leb128 / string_view_leb128
                const size_t max_len = s.count(m.size - aligned(m));
                const bool as_string = s.byte() % 2;
                what = fmt(as_string ? "string_view_leb128 max %llu" : "view_leb128 max %llu", max_len);
                tazel_status ls;
                const uint8_t *lp = nullptr;
                size_t llen = 0;
                if (as_string) {
                    auto v = t.lib.string_view_leb128(max_len);
                    ls = v.status();
                    if (v) { lp = reinterpret_cast<const uint8_t *>(v->data()); llen = v->size(); }
                } else {
                    auto v = t.lib.view_leb128(max_len);
                    ls = v.status();
                    if (v) { lp = v->data(); llen = v->size(); }
                }
                m.align();
                // Taken after the alignment, so a payload that is refused puts the cursor back to
                // the start of its length prefix but does not give back the skipped bits.
                const size_t start = m.pos;
                uint64_t len = 0;
                // Ten bytes are what a 64-bit value can need at seven bits a byte.
                tazel_status ms = m.leb128(&len, 10);
                if (ms == TAZEL_OK) {
                    // As with the fixed-width prefix, the limit goes before the end of the data.
                    // Either failure undoes the move over the prefix, and the comparison is
                    // written as a subtraction so that a huge len cannot wrap.
                    if (len > max_len) ms = TAZEL_TOO_LARGE;
                    else if (len > m.size - m.pos) ms = TAZEL_EOF;
                    if (ms != TAZEL_OK) m.pos = start;
                    else m.pos += size_t(len);
                }
                if (ms == TAZEL_OK) check(lp == m.data + (m.pos - size_t(len)) && llen == len, what + ": the view differs");
                status(ls, ms, what);
                break;
            }
            case 12: {  // scan_u32
                static const uint32_t masks[] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFFF60000u, 0x0000FFFFu, 0, 0xFF00FF00u};
                const uint32_t mask = masks[s.byte() % 6];
                // One choice in four leaves the pattern unmasked, so it may ask for bits the mask
                // drops and has to be refused.
                uint32_t pattern = s.byte() % 4 ? s.u32() & mask : s.u32();
                // Mostly a word that is there, so that matches are found.
                if (s.byte() % 2 && m.size >= 4) {
                    // The modulus keeps a whole word inside the data: for 10 bytes it is 7, giving
                    // offsets 0 to 6, and the word at 6 ends at 10. The word may still lie behind
                    // the cursor, in which case it need not be found.
                    const size_t at = s.byte() % (m.size - 3);
                    pattern = uint32_t(model::decode(m.data + at, 4, TAZEL_BIG_ENDIAN)) & mask;
                }
                what = fmt("scan_u32 mask %llx pattern %llx", mask, pattern);
                auto v = t.lib.scan_u32(mask, pattern);
                tazel_status ms = TAZEL_INVALID_ARG;
                size_t at = 0;
                // A pattern with bits outside the mask could match nothing. It is refused before
                // the alignment, so the cursor does not move at all.
                if ((pattern & ~mask) == 0) {
                    m.align();
                    ms = TAZEL_EOF;
                    // Tries each byte offset from the cursor on, not just multiples of four, and
                    // reads big-endian whatever the reader's order. On a match the cursor rests on
                    // the word's first byte rather than behind it; without one it stays at the
                    // aligned start. A mask and pattern of 0 match at once if four bytes are left.
                    for (size_t o = m.pos; o + 4 <= m.size; ++o) {
                        if ((uint32_t(model::decode(m.data + o, 4, TAZEL_BIG_ENDIAN)) & mask) == pattern) {
                            ms = TAZEL_OK;
                            at = o;
                            m.pos = o;
                            break;
                        }
                    }
                }
                status(v.status(), ms, what);
                check(!v || v.value() == at, what + fmt(": found %llu, model %llu", v.value_or(0), at));
                break;
            }
            case 13: {  // an order for a scope of further operations
                if (nesting >= kMaxDepth) return;
                const tazel_endian e = s.order();
                const unsigned inner = s.byte() % 6;
                // Remembered as the floor for the inner operations. They may push readers and pop
                // those again, but not this slot, whose reader the guard acts on when the block
                // ends.
                const size_t at_depth = depth;
                const uint32_t before = m.endian;
                const bool switched = model::valid_order(e);
                what = fmt("with_order %llu for %llu operations", e, inner);
                {
                    // The guard must live exactly as long as the inner block: its end restores the
                    // library's order, and the model's is restored right after. An invalid order
                    // gives a scope that reports the refusal and changes no order, while the inner
                    // operations still run.
                    auto scope = t.lib.with_order(e);
                    status(scope.status(), switched ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                    if (switched) m.endian = e;
                    const size_t keep_floor = floor;
                    floor = at_depth;
                    ++nesting;
                    // The inner operations come from the first twenty alone, so the C face and the
                    // reader at an offset are not reached from within a scope. The loop also stops
                    // at the first mismatch, to keep the log ending where things went wrong.
                    for (unsigned k = 0; k < inner && !s.done() && result.ok; ++k) reader_op(uint8_t(s.byte() % 20));
                    --nesting;
                    floor = keep_floor;
                }
                // The guard restores the order; a copy made in the scope
                // keeps the scope's.
                if (switched) m.endian = before;
                result.log += "end of scope\n";
                // Examines the reader the scope was opened on, which need not be the top any more:
                // readers pushed inside stay on the stack.
                compare_cursor(t, "end of scope");
                return;
            }
            case 15: {  // view_at: the cursor plays no part
                const size_t off = s.count(m.size);
                const size_t n = s.count(off <= m.size ? m.size - off : 0);
                what = fmt("view_at %llu, %llu", off, n);
                auto v = t.lib.view_at(off, n);
                // Written without off + n, which could wrap for huge counts. In 10 bytes, 8 and 3
                // are out of range because only 2 are left, while 10 and 0 are a valid empty view.
                const tazel_status ms = off > m.size || n > m.size - off ? TAZEL_RANGE : TAZEL_OK;
                status(v.status(), ms, what);
                if (v) check(v->data() == m.data + off && v->size() == n, what + ": the view differs");
                break;
            }
            case 16: {  // read_into: stops at the first failure
                what = "read_into u8 u16 u32 i64";
                // The variables and the model's want[] start from the same filler, so a field that
                // was not reached shows as untouched. With three bytes left, a and b are read, c
                // fails, and both c and d must still hold 0x5C bytes.
                uint8_t a = 0x5C;
                uint16_t b = 0x5C5C;
                uint32_t c = 0x5C5C5C5C;
                int64_t d = 0x5C5C5C5C5C5C5C5C;
                const tazel_status ls(t.lib.read_into(a, b, c, d));
                uint64_t want[4] = {0x5C, 0x5C5C, 0x5C5C5C5C, 0x5C5C5C5C5C5C5C5C};
                static const size_t widths[] = {1, 2, 4, 8};
                tazel_status ms = TAZEL_OK;
                for (size_t k = 0; k < 4 && ms == TAZEL_OK; ++k) ms = m.fixed(widths[k], &want[k]);
                status(ls, ms, what);
                check(a == want[0] && b == want[1] && c == want[2] && uint64_t(d) == want[3], what + ": the fields differ");
                break;
            }
            case 17: {  // peek and read_at, in the handle's order or per call
                const bool at = s.byte() % 2;
                const bool per_call = s.byte() % 2;
                const tazel_endian e = per_call ? s.order() : tazel_endian(m.endian);
                // An offset is drawn for read_at only; the two forms then take the same path.
                // Neither is to move the cursor, which the closing compare_cursor confirms against
                // the model.
                const size_t off = at ? s.count(m.size) : 0;
                what = fmt(at ? "read_at u32 %llu order %llu" : "peek u32 %llu order %llu", off, e);
                tazel::result<uint32_t> v = at ? (per_call ? t.lib.read_at<uint32_t>(off, e) : t.lib.read_at<uint32_t>(off))
                                               : (per_call ? t.lib.peek<uint32_t>(e) : t.lib.peek<uint32_t>());
                tazel_status ms = TAZEL_INVALID_ARG;
                uint64_t mv = 0;
                if (model::valid_order(e)) {
                    const uint32_t keep = m.endian;
                    m.endian = e;
                    ms = at ? m.at(off, 4, &mv) : m.peek(4, &mv);
                    m.endian = keep;
                }
                status(v.status(), ms, what);
                check(v.value_or(0) == (ms == TAZEL_OK ? mv : 0), what + fmt(": value %llx, model %llx", v.value_or(0), mv));
                break;
            }
            case 18: {  // zigzag, both widths, there and back
                const uint64_t u = s.u64();
                what = fmt("zigzag %llx", u);
                result.log += what + "\n";
                ++result.operations;
                // The expected code is worked out by cases instead of by the usual shift and xor,
                // so it is independent of that formula. For 3 it is 6; for -3, ~u is 2 and the
                // code is 2 * 2 + 1 = 5. The 32-bit check repeats this on the low half of u. No
                // reader is involved, hence the return without a cursor comparison.
                const int64_t v64 = int64_t(u);
                // 2|v| - 1 for a negative v is 2 * ~u + 1: no step wraps.
                const uint64_t e64 = v64 >= 0 ? 2 * u : 2 * ~u + 1;
                const uint32_t u32 = uint32_t(u);
                const int32_t v32 = int32_t(u32);
                const uint32_t e32 = v32 >= 0 ? 2 * u32 : 2 * uint32_t(~u32) + 1;
                check(tazel::zigzag_encode(v64) == e64 && tazel::zigzag_decode(e64) == v64, what + ": 64-bit zigzag");
                check(tazel::zigzag_encode(v32) == e32 && tazel::zigzag_decode(e32) == v32, what + ": 32-bit zigzag");
                return;
            }
            case 14: {  // the bit position, through a copy
                result.log += "probe bit position\n";
                const unsigned got = bit_pos_of(t.lib);
                check(got == m.bit_pos, fmt("bit position %llu, model %llu", got, m.bit_pos));
                break;
            }
            case 29: {  // the C face over the same bytes
                c_face_run(t);
                return;
            }
            case 30: {  // a reader over the same bytes, as a copy that stands at an offset
                open_at_offset(t);
                return;
            }
            // Reached by operation 19: the callers pass 0 to 19, 29 and 30, and the others among
            // these have cases of their own.
            default: {  // align
                result.log += "align\n";
                t.lib.align();
                m.align();
                break;
            }
        }
        compare_cursor(t, what);
    }

    // ------------------------------------------------------------ both faces

    // The C face beside the C++ one over the same bytes: a C handle over the
    // top reader's data, brought to its cursor, and a copy of the reader (the
    // top itself stays as it is) take the same mixed reads and answer alike,
    // value, status, cursor and record, each time.
    void c_face_run(const ReaderSlot &t) {
        const model::Reader &m = t.m;
        const unsigned count = 1 + s.byte() % 8;
        result.log += fmt("the C face for %llu reads\n", count);
        tazel_reader *c = tazel_open(m.data, m.size, tazel_endian(m.endian));
        if (!check(c != nullptr, "the C face: no handle")) return;
        (void)tazel_seek(c, m.pos);
        uint64_t bits = 0;
        // Seeking reaches whole bytes only. A reader that is 3 bits into byte 5 has pos 5 and
        // bit_pos 3, so the handle seeks to 5 and takes 3 bits, whose value does not matter.
        if (m.bit_pos != 0) (void)tazel_bits(c, int(m.bit_pos), &bits);
        tazel::reader cxx = t.lib;
        static const size_t widths[] = {1, 2, 4, 8};
        // A mismatch ends the loop and does not return, so that the handle is still closed below.
        for (unsigned k = 0; k < count && result.ok; ++k) {
            tazel_status cs = TAZEL_OK, ls = TAZEL_OK;
            uint64_t cv = 0, lv = 0;
            // Cleared for the one operation that yields no status, the alignment; for the others
            // the last error of both faces is compared as well.
            bool records = true;
            std::string what;
            const uint8_t kind = s.byte() % 10;
            switch (kind) {
                case 0: case 1: case 2: {  // read, peek, read_at of a width
                    const size_t w = widths[s.byte() % 4];
                    const size_t off = kind == 2 ? s.count(m.size) : 0;
                    what = fmt(kind == 0 ? "u%llu" : kind == 1 ? "peek u%llu" : "u%llu at %llu", 8 * w, off);
                    tazel::result<uint64_t> v = tazel::result<uint64_t>::fail(TAZEL_INVALID_ARG);
                    switch (w) {
                        case 1: {
                            // The out variable starts at 0 and the C++ result is read with
                            // value_or(0), so a failed read has to show 0 on both sides for the
                            // comparison after the switch to hold.
                            uint8_t x = 0;
                            cs = kind == 0 ? tazel_u8(c, &x) : kind == 1 ? tazel_peek_u8(c, &x) : tazel_u8_at(c, off, &x);
                            cv = x;
                            v = (kind == 0 ? cxx.read<uint8_t>() : kind == 1 ? cxx.peek<uint8_t>() : cxx.read_at<uint8_t>(off))
                                    .transform([](uint8_t y) { return uint64_t(y); });
                            break;
                        }
                        case 2: {
                            uint16_t x = 0;
                            cs = kind == 0 ? tazel_u16(c, &x) : kind == 1 ? tazel_peek_u16(c, &x) : tazel_u16_at(c, off, &x);
                            cv = x;
                            v = (kind == 0 ? cxx.read<uint16_t>() : kind == 1 ? cxx.peek<uint16_t>() : cxx.read_at<uint16_t>(off))
                                    .transform([](uint16_t y) { return uint64_t(y); });
                            break;
                        }
                        case 4: {
                            uint32_t x = 0;
                            cs = kind == 0 ? tazel_u32(c, &x) : kind == 1 ? tazel_peek_u32(c, &x) : tazel_u32_at(c, off, &x);
                            cv = x;
                            v = (kind == 0 ? cxx.read<uint32_t>() : kind == 1 ? cxx.peek<uint32_t>() : cxx.read_at<uint32_t>(off))
                                    .transform([](uint32_t y) { return uint64_t(y); });
                            break;
                        }
                        default: {
                            uint64_t x = 0;
                            cs = kind == 0 ? tazel_u64(c, &x) : kind == 1 ? tazel_peek_u64(c, &x) : tazel_u64_at(c, off, &x);
                            cv = x;
                            v = kind == 0 ? cxx.read<uint64_t>() : kind == 1 ? cxx.peek<uint64_t>() : cxx.read_at<uint64_t>(off);
                            break;
                        }
                    }
                    ls = v.status();
                    lv = v.value_or(0);
                    break;
                }
                case 3: {
                    static const int nbits[] = {1, 3, 7, 8, 9, 13, 31, 33, 57, 64, 0, 65};
                    const int n = nbits[s.byte() % 12];
                    what = fmt("bits %llu", unsigned(n));
                    cs = tazel_bits(c, n, &cv);
                    const auto v = cxx.read_bits(n);
                    ls = v.status();
                    lv = v.value_or(0);
                    break;
                }
                case 4: {
                    static const size_t limits[] = {0, 1, 2, 3, 9, 10, 11};
                    const size_t max_bytes = limits[s.byte() % 7];
                    what = fmt("leb128 of at most %llu bytes", max_bytes);
                    cs = tazel_leb128(c, &cv, max_bytes);
                    const auto v = cxx.read_leb128(max_bytes);
                    ls = v.status();
                    lv = v.value_or(0);
                    break;
                }
                case 5: {
                    // Between 1 and 24, so the destination fits both arrays below; small sizes
                    // make strings that do not fit likely.
                    const size_t dst_size = 1 + s.byte() % 24;
                    const size_t max_len = s.count(m.size);
                    what = fmt("string_u32 into %llu, max %llu", dst_size, max_len);
                    // Zeroed and later compared over their full length, so that a stray byte
                    // written past the string on one side shows up too, not just a difference in
                    // the text.
                    char cbuf[24] = {}, lbuf[24] = {};
                    size_t clen = 0;
                    cs = tazel_string_u32(c, cbuf, dst_size, max_len, &clen);
                    const auto len = cxx.read_string_u32(lbuf, dst_size, max_len);
                    ls = len.status();
                    cv = clen;
                    lv = len.value_or(0);
                    check(memcmp(cbuf, lbuf, sizeof cbuf) == 0, what + ": the copies differ");
                    break;
                }
                case 6: {
                    const bool copy = s.byte() % 2;
                    if (copy) {
                        // At most 32, the size of the two buffers, with 0 included.
                        const size_t n = s.byte() % 33;
                        what = fmt("bytes %llu", n);
                        uint8_t cbuf[32] = {}, lbuf[32] = {};
                        cs = tazel_bytes(c, cbuf, n);
                        ls = cxx.read_bytes(lbuf, n);
                        check(memcmp(cbuf, lbuf, sizeof cbuf) == 0, what + ": the copies differ");
                    } else {
                        const size_t n = s.count(m.size - m.pos);
                        what = fmt("skip %llu", n);
                        cs = tazel_skip(c, n);
                        ls = cxx.skip(n);
                    }
                    break;
                }
                case 7: {
                    const size_t pos = s.count(m.size);
                    what = fmt("seek %llu", pos);
                    cs = tazel_seek(c, pos);
                    ls = cxx.seek(pos);
                    break;
                }
                case 8: {
                    const tazel_endian e = s.order();
                    what = fmt("order %llu", e);
                    cs = tazel_set_endian(c, e);
                    ls = cxx.set_order(e);
                    break;
                }
                default:
                    what = "align";
                    tazel_bit_align(c);
                    cxx.align();
                    records = false;
                    break;
            }
            status(ls, cs, "C face: " + what);
            check(lv == cv, "C face: " + what + fmt(": value %llx, the C face's %llx", lv, cv));
            check(cxx.tell() == tazel_tell(c) && cxx.remaining() == tazel_remaining(c),
                  "C face: " + what + fmt(": tell %llu, the C face's %llu", cxx.tell(), tazel_tell(c)));
            if (records) check(cxx.last_error() == tazel_last_error(c), "C face: " + what + ": the record differs");
        }
        // Both positions are probed once, after the last read; a difference in the bits alone
        // would not show in the tell() comparison of the loop.
        const unsigned lb = bit_pos_of(cxx), cb = probe_bit_pos(c);
        check(lb == cb, fmt("C face: bit position %llu, the C face's %llu", lb, cb));
        tazel_close(c);
    }

    // A reader opened over the top's bytes, from its start or from its
    // (aligned) cursor on, as over a copy that stands at an offset of the
    // whole: refused for an order other than the two, a null pointer with a
    // size, or an end past SIZE_MAX; otherwise the new top.
    void open_at_offset(const ReaderSlot &t) {
        const model::Reader &m = t.m;
        const size_t from = s.byte() % 2 ? aligned(m) : 0;
        const uint8_t *data = m.data + from;
        size_t n = m.size - from;
        // One choice in eight passes a null pointer. The size is raised to at least 1 there,
        // because null with no bytes is a valid empty reader and would not be refused.
        if (s.byte() % 8 == 0) {
            data = nullptr;
            if (n == 0) n = 1;
        }
        size_t base = 0;
        switch (s.byte() % 5) {
            case 0: break;
            case 1: base = s.count(1000); break;
            case 2: base = SIZE_MAX - n; break;                         // the last offset that fits
            // With n of 10 this is SIZE_MAX - 9, and adding the 10 bytes wraps to 0. An empty
            // reader has no offset that is too large, so for n of 0 the base is SIZE_MAX and the
            // open is expected to succeed.
            case 3: base = n == 0 ? SIZE_MAX : SIZE_MAX - (n - 1); break;  // one past it
            default: base = SIZE_MAX; break;
        }
        const tazel_endian e = s.order();
        const bool as_view = s.byte() % 2;
        const std::string what = fmt(as_view ? "open a view of %llu bytes at %llx, order %llu" : "open %llu bytes at %llx, order %llu",
                                     n, base, e) + (data == nullptr ? " over null" : "");
        const tazel::result<tazel::reader> r = as_view ? tazel::reader::open(tazel::bytes_view(data, n), e, base)
                                                       : tazel::reader::open(data, n, e, base);
        // The whole rule for acceptance in one place, with the sum base + n turned into a
        // subtraction so that the test itself cannot wrap.
        const bool fits = (data != nullptr || n == 0) && model::valid_order(e) && n <= SIZE_MAX - base;
        status(r.status(), fits ? TAZEL_OK : TAZEL_INVALID_ARG, what);
        // The status comparison above has already recorded a wrong refusal; here it only matters
        // that there is no reader to push.
        if (!r) return;
        model::Reader opened;
        opened.data = data;
        opened.size = n;
        opened.endian = e;
        if (push(*r, opened, base)) compare_cursor(slots[depth - 1], what);
    }

    // ------------------------------------------------------------ writers

    void compare_writer(WriterLevel &w, const std::string &what) {
        // A moved-from handle must test false and report no bytes. The model's bytes are not
        // consulted, since they may be kept for the writer's return.
        if (!w.live) {
            check(!w.lib && w.lib.size() == 0, what + ": a moved-from writer answers");
            return;
        }
        const tazel::bytes_view b = w.lib.bytes();
        // memcmp is skipped for an empty buffer, where a data pointer may be null, which memcmp
        // must not be given even for a length of 0.
        check(b.size() == w.bytes.size() && (b.size() == 0 || memcmp(b.data(), w.bytes.data(), b.size()) == 0),
              what + fmt(": buffer differs (%llu bytes, model %llu)", b.size(), w.bytes.size()));
        check(w.lib.order() == w.order, what + ": order differs");
    }

    // A run of bit fields, then the writer's bytes against the model's and,
    // when nothing came between them, every field read back.
    void bit_run(WriterLevel &w) {
        // v holds the value as it should read back, sign-extended for a signed code; n matters for
        // plain bits alone.
        struct Field { int kind; uint64_t v; int n; };  // 0 bits, 1 ue, 2 se
        std::vector<Field> fields;
        // The model's bits that do not fill a byte yet. After each operation the whole bytes move
        // from here into w.bytes, so at most seven remain.
        std::vector<bool> pending;
        // The byte begun last time, as the buffer holds it: a patch may have
        // set its free bits, which stay until a field goes on into them.
        int begun_as_held = -1;
        if (w.live && w.tail_used != 0 && w.bytes.size() == w.tail_end) {
            // The byte begun last time is still the last thing written: its bits go on.
            const uint8_t last = w.bytes.back();
            // The begun byte leaves the model and its used bits return to pending. With 0xB0 held
            // and three bits used, pending becomes 1, 0, 1. `start` is taken after this, so the
            // read-back below begins with that same byte.
            w.bytes.pop_back();
            for (unsigned i = 0; i < w.tail_used; ++i) pending.push_back((last >> (7 - i)) & 1);
            begun_as_held = last;
        }
        // The first byte packed from pending is that byte, as held, until a
        // field writes into it (align and a byte after the bits leave it).
        const auto as_held = [&](std::vector<uint8_t> bytes) {
            // Packing pads with zeros, but a patch may have put other bits there: with three bits
            // used and 0xBF in the buffer, pack() would give 0xA0 while the writer still holds
            // 0xBF. The held value stands in until a field of this run writes into the byte.
            if (begun_as_held >= 0 && !bytes.empty()) bytes[0] = uint8_t(begun_as_held);
            return bytes;
        };
        if (w.live) w.tail_used = 0;  // a moved-away writer keeps its tail for its return
        const int carried = int(pending.size());  // the last run's bits, read past below
        const size_t start = w.bytes.size();
        // Set when a byte goes through the writer between fields. The fields no longer follow one
        // another in the buffer then, so they are not read back.
        bool interleaved = false;
        const unsigned count = s.byte() % 12;
        result.log += fmt("bit run of %llu\n", count);
        {
            // Confined to a block so that the bit writer is gone before the final comparison: what
            // it leaves behind in the buffer is part of what is checked.
            tazel::bit_writer b(w.lib);
            for (unsigned k = 0; k < count && !s.done() && result.ok; ++k) {
                const uint8_t kind = s.byte() % 8;
                std::string what;
                tazel_status ls, ms = w.live ? TAZEL_OK : TAZEL_INVALID_ARG;
                std::vector<bool> add;
                Field f{0, 0, 0};
                if (kind <= 2) {
                    static const int widths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 24, 31, 32, 33, 48, 63, 64, 0, 65};
                    const int n = widths[s.byte() % 18];
                    // The width handed to value() is clamped to 1 to 64, as the refused widths 0
                    // and 65 would otherwise break its mask.
                    uint64_t v = s.value(n < 1 ? 1 : n > 64 ? 64 : n);
                    // For n of 5 this sets bit 5, a sixth bit, and the write has to be refused
                    // rather than cut short. At 64 no wider value exists and the shift would be
                    // undefined.
                    if (s.byte() % 8 == 0 && n < 64) v |= uint64_t(1) << n;  // one bit too wide
                    what = fmt("write_bits %llx in %llu", v, unsigned(n));
                    ls = b.write_bits(v, n);
                    if (n < 1 || n > 64 || (n < 64 && v >> n != 0)) ms = TAZEL_INVALID_ARG;
                    // A width outside 1 to 64 adds no bits; passing 65 on would shift by 64. For a
                    // value that is too wide the bits are built but dropped below, since the
                    // status is not TAZEL_OK.
                    push_bits(add, v, n < 1 ? 0 : n > 64 ? 0 : n);
                    f = Field{0, v, n};
                } else if (kind <= 4) {
                    // A quarter of the values are the two largest: 0xFFFFFFFE, the last that can
                    // be coded, and 0xFFFFFFFF, which is refused because its code would need 32
                    // leading zeros. The random shift on the others spreads them over short and
                    // long codes.
                    const uint32_t v = s.byte() % 4 == 0 ? 0xFFFFFFFFu - s.byte() % 2 : uint32_t(s.value(32) >> (s.byte() % 32));
                    what = fmt("write_ue %llu", v);
                    ls = b.write_ue(v);
                    if (v == 0xFFFFFFFFu) ms = TAZEL_INVALID_ARG;
                    // The code is v + 1 in binary behind one zero fewer than it has digits. For v
                    // of 4, x is 5, bits is 2, and 00 and 101 are pushed. The sum is made in 64
                    // bits because v may be 0xFFFFFFFF.
                    const uint64_t x = uint64_t(v) + 1;
                    int bits = 0;
                    while (x >> bits > 1) ++bits;
                    push_bits(add, 0, bits);
                    push_bits(add, x, bits + 1);
                    f = Field{1, v, 0};
                } else if (kind == 5) {
                    const uint8_t pick = s.byte() % 4;
                    // INT32_MIN has no code and must be refused, and -INT32_MAX is the lowest
                    // value that has one.
                    const int32_t v = pick == 0 ? INT32_MIN : pick == 1 ? -INT32_MAX : int32_t(uint32_t(s.value(32)) >> (s.byte() % 32));
                    what = fmt("write_se %llx", uint32_t(v));
                    ls = b.write_se(v);
                    if (v == INT32_MIN) ms = TAZEL_INVALID_ARG;
                    // Positive values take the odd codes and the rest the even ones: 3 becomes 5,
                    // -3 becomes 6, 0 stays 0. The negation is made in 64 bits, where INT32_MIN
                    // can be negated; its code 2^32 is past the limit tested below, so no bits are
                    // built for it.
                    const uint64_t code = v > 0 ? 2 * uint64_t(v) - 1 : 2 * uint64_t(-int64_t(v));
                    const uint64_t x = code + 1;
                    int bits = 0;
                    while (x >> bits > 1) ++bits;
                    if (code <= 0xFFFFFFFEu) {
                        push_bits(add, 0, bits);
                        push_bits(add, x, bits + 1);
                    }
                    f = Field{2, uint64_t(int64_t(v)), 0};
                } else if (kind == 6) {
                    what = "align";
                    ls = b.align();
                    const int pad = pending.size() % 8 ? int(8 - pending.size() % 8) : 0;
                    push_bits(add, 0, pad);
                    f = Field{0, 0, pad};
                } else {
                    // A byte follows the bits: the byte they began, padded with
                    // zero bits, is in the buffer already, and stays before it.
                    what = "a byte through the writer";
                    ls = w.lib.write<uint8_t>(0xA5);
                    if (ms == TAZEL_OK) {
                        // The model closes the begun byte before it appends the new one: with 1,
                        // 0, 1 pending, the buffer gains 0xA0 and then 0xA5. Alignment that is
                        // already there gives a pad of 0.
                        const int pad = pending.size() % 8 ? int(8 - pending.size() % 8) : 0;
                        push_bits(pending, 0, pad);
                        const std::vector<uint8_t> done = as_held(pack(pending));
                        if (!done.empty()) begun_as_held = -1;
                        w.bytes.insert(w.bytes.end(), done.begin(), done.end());
                        pending.clear();
                        w.bytes.push_back(0xA5);
                        interleaved = true;
                    }
                }
                status(ls, ms, what);
                if (ms == TAZEL_OK && ls == TAZEL_OK && kind != 7) {
                    // A field with bits has now written into the carried byte, so the packed value
                    // is right again from here on. An alignment writes none and leaves the byte as
                    // it was held.
                    if (kind != 6 && !add.empty()) begun_as_held = -1;
                    pending.insert(pending.end(), add.begin(), add.end());
                    if (f.kind != 0 || f.n != 0) fields.push_back(f);
                }
                // Whole bytes reach the writer at once; the rest waits.
                const size_t whole = pending.size() / 8 * 8;
                const std::vector<uint8_t> done = as_held(pack(std::vector<bool>(pending.begin(), pending.begin() + long(whole))));
                if (!done.empty()) begun_as_held = -1;
                w.bytes.insert(w.bytes.end(), done.begin(), done.end());
                pending.erase(pending.begin(), pending.begin() + long(whole));
                check(b.pending() == pending.size(), what + fmt(": %llu bits pending, model %llu", b.pending(), pending.size()));
                // The bits of the byte begun are in the buffer at once, padded with zero bits.
                const std::vector<uint8_t> begun = as_held(pack(pending));
                // Appended for the comparison alone and taken off again after it. The model keeps
                // w.bytes free of the begun byte while the run lasts, since that byte is packed
                // anew from pending every time.
                w.bytes.insert(w.bytes.end(), begun.begin(), begun.end());
                compare_writer(w, what);
                w.bytes.resize(w.bytes.size() - begun.size());
            }
        }
        if (!pending.empty()) {  // the byte begun stays, padded
            const std::vector<uint8_t> last = as_held(pack(pending));
            w.bytes.insert(w.bytes.end(), last.begin(), last.end());
            // Remembered for the next run: if the size is unchanged by then, its first field goes
            // on in this byte. A patch keeps the size and so keeps the tail; an appended byte ends
            // it.
            w.tail_end = w.bytes.size();
            w.tail_used = unsigned(pending.size());
        }
        compare_writer(w, "bit run ended");
        if (interleaved || !w.live || !result.ok) return;
        auto r = tazel::reader::open(w.lib.bytes().data() + start, w.lib.size() - start, TAZEL_BIG_ENDIAN);
        if (!check(bool(r), "bit run: no reader")) return;
        // The read-back starts at the byte the last run left open, so the bits that run put there
        // are passed over first.
        if (carried != 0 && !check(r->read_bits(carried).has_value(), "bit run: the carried bits")) return;
        for (const Field &f : fields) {
            bool same = false;
            // The fallback for a failed read is a value the field cannot have: the complement of v
            // here, and below the two values write_ue and write_se refuse. A failure therefore
            // cannot pass for a match.
            if (f.kind == 0) same = r->read_bits(f.n).value_or(~f.v) == f.v;
            else if (f.kind == 1) same = r->read_ue().value_or(0xFFFFFFFFu) == f.v;
            else same = r->read_se().value_or(INT32_MIN) == int32_t(f.v);
            if (!check(same, fmt("bit run: a field of kind %llu reads back otherwise", unsigned(f.kind)))) return;
        }
        // remaining() still counts a partly read byte, so one byte may be left when the last field
        // ended inside it.
        check(r->remaining() <= 1, "bit run: bytes left over");
    }

    // Writes no heap can hold, refused before anything is allocated or
    // read: TAZEL_OOM, nothing appended, the prefix of a varint-prefixed
    // write included.
    void unheld_write(WriterLevel &w) {
        // With a 64-bit size_t, SIZE_MAX - 9 plus its ten-byte length prefix wraps to exactly 0,
        // while SIZE_MAX / 2 + 2 wraps nothing but passes PTRDIFF_MAX. A size check that adds
        // without care would let the first through.
        static const size_t sizes[] = {SIZE_MAX, SIZE_MAX - 9, SIZE_MAX / 2 + 2};
        static const uint8_t source[64] = {};  // never read: the room is refused first
        const size_t n = sizes[s.byte() % 3];
        const uint8_t kind = s.byte() % 3;
        tazel_status ls;
        std::string what;
        if (kind == 0) {
            what = fmt("write_bytes of %llx bytes", n);
            ls = w.lib.write_bytes(source, n);
        } else if (kind == 1) {
            what = fmt("write_bytes_leb128 of %llx bytes", n);
            ls = w.lib.write_bytes_leb128(tazel::bytes_view(source, n));
        } else {
            what = fmt("write_string_leb128 of %llx bytes", n);
            ls = w.lib.write_string_leb128(std::string_view(reinterpret_cast<const char *>(source), n));
        }
        // For a moved-from writer the dead handle is reported ahead of the impossible size.
        status(ls, w.live ? TAZEL_OOM : TAZEL_INVALID_ARG, what);
        compare_writer(w, what);
    }

    // Applies one operation to w and to its model, whether w is the top writer or a callback's.
    // Scopes and callbacks come back here for their inner operations, while operation 7 goes to
    // bit_run, which makes its own comparisons. A refused write leaves the model as it is, so the
    // closing compare_writer also shows that nothing was appended.
    void writer_op(WriterLevel &w, uint8_t op) {
        std::string what;
        switch (op) {
            case 0: {  // write<T>, in the writer's order or per call
                static const size_t widths[] = {1, 2, 4, 8};
                const size_t width = widths[s.byte() % 4];
                const bool per_call = s.byte() % 2;
                const tazel_endian e = per_call ? s.order() : w.order;
                const uint64_t v = s.value(int(8 * width));
                what = fmt("write u%llu %llx order %llu", 8 * width, v, e);
                tazel_status ls;
                switch (width) {
                    case 1: ls = per_call ? w.lib.write<uint8_t>(uint8_t(v), e) : w.lib.write<uint8_t>(uint8_t(v)); break;
                    case 2: ls = per_call ? w.lib.write<uint16_t>(uint16_t(v), e) : w.lib.write<uint16_t>(uint16_t(v)); break;
                    case 4: ls = per_call ? w.lib.write<uint32_t>(uint32_t(v), e) : w.lib.write<uint32_t>(uint32_t(v)); break;
                    default: ls = per_call ? w.lib.write<uint64_t>(v, e) : w.lib.write<uint64_t>(v); break;
                }
                const bool ok = w.live && model::valid_order(e);
                if (ok) {
                    uint8_t b[8];
                    model::encode(b, width, e, v);
                    w.bytes.insert(w.bytes.end(), b, b + width);
                }
                status(ls, ok ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                break;
            }
            case 1: {  // reserve_u32
                what = "reserve_u32";
                auto mark = w.lib.reserve_u32();
                status(mark.status(), w.live ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                if (mark) {
                    // A mark notes where the four placeholder bytes begin and the order in force
                    // at that moment, so a later patch is not affected by a change of the writer's
                    // order.
                    check(mark->offset == w.bytes.size() && mark->order == w.order, what + ": the mark differs");
                    w.marks.push_back(*mark);
                    w.bytes.insert(w.bytes.end(), 4, 0);
                }
                break;
            }
            case 2: {  // patch_u32 / patch_length_u32, on a mark of this writer or a made-up one
                tazel::u32_mark mark;
                // Mostly a mark from reserve_u32; otherwise an offset from the script, which may
                // overlap other data or lie outside the buffer.
                if (!w.marks.empty() && s.byte() % 4) mark = w.marks[s.byte() % w.marks.size()];
                else mark = tazel::u32_mark{s.count(w.bytes.size()), TAZEL_BIG_ENDIAN};
                const bool length = s.byte() % 2;
                const uint32_t v = s.u32();
                what = fmt(length ? "patch_length_u32 at %llu" : "patch_u32 at %llu value %llx", mark.offset, v);
                const tazel_status ls = length ? w.lib.patch_length_u32(mark) : w.lib.patch_u32(mark, v);
                const size_t len = w.bytes.size();
                tazel_status ms = TAZEL_INVALID_ARG;
                if (w.live) {
                    // Tested without offset + 4, which could wrap. In 10 bytes an offset of 6 is
                    // the last that fits; 7 leaves three bytes and is TAZEL_RANGE.
                    if (mark.offset > len || len - mark.offset < 4) {
                        ms = TAZEL_RANGE;
                    } else {
                        ms = TAZEL_OK;
                        // The length counts what follows the four-byte field itself: a mark at 2
                        // in a buffer of 10 bytes gets 4.
                        const uint64_t value = length ? len - mark.offset - 4 : v;
                        model::encode(w.bytes.data() + mark.offset, 4, mark.order, value);
                    }
                }
                status(ls, ms, what);
                break;
            }
            case 3: {  // leb128 and the varint-prefixed writes
                const int kind = s.byte() % 3;
                if (kind == 0) {
                    const uint64_t v = s.value(64) >> (s.byte() % 64);
                    what = fmt("write_leb128 %llu", v);
                    const tazel_status ls = w.lib.write_leb128(v);
                    if (w.live) leb128_of(w.bytes, v);
                    status(ls, w.live ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                    break;
                }
                // The payload from the script, or from the writer's own bytes.
                std::vector<uint8_t> payload;
                tazel::bytes_view src;
                // A source inside the writer's own buffer is the hard case: appending may move
                // that buffer while the source still points into it, and the right bytes must
                // arrive all the same.
                if (w.live && !w.bytes.empty() && s.byte() % 2) {
                    const size_t off = s.byte() % w.bytes.size();
                    const size_t n = s.byte() % (w.bytes.size() - off + 1);
                    src = tazel::bytes_view(w.lib.bytes().data() + off, n);
                    // A separate copy, taken before the write. The model could not insert a range
                    // of w.bytes into itself, and src may no longer be valid once the writer has
                    // grown.
                    payload.assign(w.bytes.begin() + long(off), w.bytes.begin() + long(off + n));
                } else {
                    // Up to 149 bytes, so lengths past 127 occur and the prefix takes two bytes.
                    const size_t n = s.byte() % 150;
                    for (size_t k = 0; k < n; ++k) payload.push_back(s.byte());
                    src = tazel::bytes_view(payload.data(), payload.size());
                }
                what = fmt(kind == 1 ? "write_bytes_leb128 %llu" : "write_string_leb128 %llu", src.size());
                const tazel_status ls = kind == 1 ? w.lib.write_bytes_leb128(src)
                                                  : w.lib.write_string_leb128(std::string_view(reinterpret_cast<const char *>(src.data()), src.size()));
                if (w.live) {
                    leb128_of(w.bytes, payload.size());
                    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
                }
                status(ls, w.live ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                break;
            }
            case 4: {  // write_u24 / write_i24
                const bool is_signed = s.byte() % 2;
                const bool per_call = s.byte() % 2;
                const tazel_endian e = per_call ? s.order() : w.order;
                // A shift by 8 always gives a value that fits 24 bits; the other branch shifts by
                // 0 to 8 and often leaves one that is too large.
                const uint32_t raw = s.u32() >> (s.byte() % 2 ? 8 : s.byte() % 9);
                tazel_status ls;
                bool fits;
                uint32_t pattern;
                if (is_signed) {
                    static const int64_t below[] = {0, 0x800000, 0x800001};  // the last one past the range
                    // raw >> 1 is below 2^31, so the result fits int32_t after each of the three
                    // offsets. With raw of 0 they give 0, -0x800000, the lowest value accepted,
                    // and -0x800001, which is refused.
                    const int32_t v = int32_t(int64_t(raw >> 1) - below[s.byte() % 3]);
                    what = fmt("write_i24 %llx order %llu", uint32_t(v), e);
                    ls = per_call ? w.lib.write_i24(v, e) : w.lib.write_i24(v);
                    fits = v >= -0x800000 && v <= 0x7FFFFF;
                    pattern = uint32_t(v) & 0xFFFFFF;
                } else {
                    what = fmt("write_u24 %llx order %llu", raw, e);
                    ls = per_call ? w.lib.write_u24(raw, e) : w.lib.write_u24(raw);
                    fits = raw <= 0xFFFFFF;
                    pattern = raw;
                }
                const bool ok = w.live && fits && model::valid_order(e);
                if (ok) {
                    uint8_t b[3];
                    model::encode(b, 3, e, pattern);
                    w.bytes.insert(w.bytes.end(), b, b + 3);
                }
                status(ls, ok ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                break;
            }
            case 5: {  // set_order, or an order for a scope of further operations
                const tazel_endian e = s.order();
                // At the nesting limit the scoped form falls back to a plain set_order.
                const bool scoped = s.byte() % 2 && nesting < kMaxDepth;
                const bool ok = w.live && model::valid_order(e);
                if (!scoped) {
                    what = fmt("writer set_order %llu", e);
                    status(w.lib.set_order(e), ok ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                    if (ok) w.order = e;
                    break;
                }
                const unsigned inner = s.byte() % 6;
                const tazel_endian before = w.order;
                what = fmt("writer with_order %llu for %llu operations", e, inner);
                {
                    auto scope = w.lib.with_order(e);
                    status(scope.status(), ok ? TAZEL_OK : TAZEL_INVALID_ARG, what);
                    if (ok) w.order = e;
                    ++nesting;
                    for (unsigned k = 0; k < inner && !s.done() && result.ok; ++k) writer_op(w, uint8_t(s.byte() % 8));
                    --nesting;
                }
                // The order from before the scope returns even if an inner operation set another.
                // If an inner callback moved this writer away, there is no handle left whose order
                // could come back.
                if (ok && w.live) w.order = before;
                what = "end of writer scope";
                break;
            }
            case 6: {  // leb128_prefixed
                if (nesting >= kMaxDepth) return;
                // 0, 5: write; 1: fail; 2: move its writer away; 3: replace it; 4: replace it
                // by an empty one; 6: move away the writer it writes for.
                const int kind = s.byte() % 7;
                const unsigned inner = s.byte() % 5;
                const tazel_status failure = tazel_status(1 + s.byte() % 5);
                const tazel_endian replacement = s.byte() % 2 ? TAZEL_BIG_ENDIAN : TAZEL_LITTLE_ENDIAN;
                what = fmt("leb128_prefixed kind %llu, %llu operations", unsigned(kind), inner);
                result.log += what + "\n";
                const std::vector<uint8_t> before = w.bytes;
                std::vector<uint8_t> payload;
                bool called = false;
                tazel_status returned = TAZEL_OK;
                ++nesting;
                // The callback writes into a writer of its own, modelled by a fresh level, while w
                // stays as it was until the payload is complete. w gains the prefix and the
                // payload only after the callback has returned.
                const tazel_status ls = w.lib.leb128_prefixed([&](tazel::writer &in) -> tazel_status {
                    called = true;
                    check(in && in.size() == 0 && in.bytes().size() == 0, "the callback's writer does not start empty");
                    check(in.order() == w.order, "the callback's writer has another order");
                    WriterLevel level{in, {}, in.order(), bool(in), {}};
                    for (unsigned k = 0; k < inner && !s.done() && result.ok; ++k) writer_op(level, uint8_t(s.byte() % 8));
                    switch (kind) {
                        case 1: returned = failure; break;
                        // The bytes go to a local handle that dies with this block, so they are
                        // lost and `in` is left moved-from.
                        case 2: { tazel::writer away(std::move(in)); (void)away.write<uint8_t>(1); break; }
                        case 3: {
                            in = tazel::writer::open(replacement, s.byte() % 2 ? 1 : 64).value();
                            // A second model for the replacement, bound to the same handle `in`.
                            // Its state is copied into `level` afterwards, as the comparison at
                            // the callback's return and the payload are both taken from there.
                            WriterLevel again{in, {}, replacement, true, {}};
                            for (unsigned k = 0; k < inner && !s.done() && result.ok; ++k) writer_op(again, uint8_t(s.byte() % 8));
                            level.bytes = again.bytes;
                            level.tail_end = again.tail_end;
                            level.tail_used = again.tail_used;
                            level.order = again.order;
                            level.live = again.live;  // a nested callback may have moved it away
                            break;
                        }
                        case 4: in = tazel::writer(); break;
                        case 6: { tazel::writer gone(std::move(w.lib)); break; }
                        default: break;  // 0 and 5: what the operations wrote
                    }
                    // After a move or a replacement by an empty writer nothing of the earlier
                    // operations remains, so the model is emptied and marked dead to match.
                    if (kind == 2 || kind == 4) {
                        level.bytes.clear();
                        level.tail_used = 0;
                        level.live = false;
                    }
                    compare_writer(level, "the callback's writer at its return");
                    // Saved while the callback's writer can still be described; `level` does not
                    // outlive the callback.
                    payload = level.bytes;
                    return returned;
                });
                --nesting;
                ++result.operations;
                result.log += std::string("leb128_prefixed -> ") + name(ls) + "\n";
                // The handle died inside the callback and took its contents along, so there is
                // nowhere to append and TAZEL_OK would be false. Bytes, tail and marks are dropped
                // with it; for the top writer, operation 28 opens a new one later.
                if (called && kind == 6) {
                    check(ls != TAZEL_OK, "leb128_prefixed answered OK for a writer moved away");
                    w.live = false;
                    w.bytes.clear();
                    w.tail_used = 0;
                    w.marks.clear();
                    what = "leb128_prefixed";
                    break;
                }
                // The callback must not even run for a dead writer.
                if (!w.live) {
                    check(ls == TAZEL_INVALID_ARG && !called, "leb128_prefixed on a moved-from writer");
                    break;
                }
                // The writer may fail before it calls back. That is accepted as long as it reports
                // a failure and leaves its size alone.
                if (!called) {
                    check(ls != TAZEL_OK, "leb128_prefixed answered OK without calling back");
                    check(w.lib.size() == before.size(), "leb128_prefixed appended without calling back");
                    break;
                }
                if (returned != TAZEL_OK) check(ls == returned, "leb128_prefixed did not answer the callback's failure");
                // When the callback returned TAZEL_OK, the final status is not prescribed here,
                // but the buffer has to agree with it: prefix and payload on TAZEL_OK, nothing new
                // otherwise. An empty payload still adds the one byte 0x00.
                if (ls == TAZEL_OK) {
                    // The payload is what the callback's writer held when it returned.
                    leb128_of(w.bytes, payload.size());
                    w.bytes.insert(w.bytes.end(), payload.begin(), payload.end());
                }
                what = "leb128_prefixed";
                break;
            }
            default:
                bit_run(w);
                return;
        }
        compare_writer(w, what);
    }
};

}  // namespace

// Runs one script from start to end: it opens a reader over the script's data and a writer, then
// applies operations to both until the script is spent or a check fails. The same bytes give the
// same choices, so a failing script can be replayed.
Result run_cxx_script(const uint8_t *in, size_t n) {
    Result result;
    Script s{in, n};
    if (s.ops == 0) return result;
    uint8_t setup = 0;
    // Declared ahead of the run and kept to the end of the function, because the readers in the
    // slots point into these bytes and compare their addresses.
    const GuardedBytes bytes = take_data(s, &setup);
    const tazel_endian order = tazel_endian(setup & 1);

    // Depth starts at 1 with the bottom slot still empty; it is filled through `base` just below,
    // before an operation can look at it.
    Run run{{result}, s, {}, 1, 0, 0};
    ReaderSlot &base = run.slots[0];
    const auto opened = tazel::reader::open(bytes.data(), bytes.size(), order);
    if (!run.check(opened.has_value(), "open failed")) return result;
    base.lib = *opened;
    base.m.data = bytes.data();
    base.m.size = bytes.size();
    base.m.endian = order;

    // Bit 1 of setup chooses the writer's order, as bit 0 did the reader's. Should the open fail,
    // an empty writer takes its place and the check that follows ends the run.
    tazel::writer w = tazel::writer::open(tazel_endian((setup >> 1) & 1), (setup >> 2) % 2 ? 1 : 0).value_or(tazel::writer());
    if (!run.check(bool(w), "writer open failed")) return result;
    // Bound to the variable w and not to its present contents, so the level stays right while the
    // writer is moved into `parked` and back.
    WriterLevel top{w, {}, w.order(), true, {}};
    tazel::writer parked;

    while (!s.done() && result.ok) {
        const uint8_t op = uint8_t(s.byte() % s.ops);
        if (op < 20 || op == 29 || op == 30) {
            run.reader_op(op);
        } else if (op == 31) {
            run.unheld_write(top);
        } else if (op == 28) {  // the top writer moved away and back: a moved-from handle in between
            // The model's bytes, order, marks and tail are left untouched here, since the same
            // contents are expected when the writer returns. In between, the operations run
            // against a moved-from handle.
            if (top.live) {
                parked = std::move(w);
                top.live = false;
                result.log += "writer moved away\n";
            } else if (parked) {
                w = std::move(parked);
                top.live = true;
                result.log += "writer moved back\n";
            } else {  // a callback moved it away for good: a new one
                // Neither w nor parked holds a writer at this point, so the old contents are gone
                // and the whole model is reset with the new one. Stale marks or a stale tail would
                // otherwise be applied to an empty buffer.
                w = tazel::writer::open(TAZEL_LITTLE_ENDIAN).value();
                top.bytes.clear();
                top.tail_used = 0;
                top.marks.clear();
                top.order = TAZEL_LITTLE_ENDIAN;
                top.live = true;
                result.log += "a new writer\n";
            }
            run.compare_writer(top, "writer move");
        } else {
            // Operations 20 to 27 become 0 to 7, the same numbers the nested loops in writer_op
            // draw with % 8.
            run.writer_op(top, uint8_t(op - 20));
        }
    }
    return result;
}

}  // namespace harness
// NOLINTEND(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
