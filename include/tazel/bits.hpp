// SPDX-License-Identifier: MIT
/**
 * @file tazel/bits.hpp
 * @brief The bit layer in either bit order: bit_reader and bit_writer over
 * a reader or writer, escaped_reader and escaped_writer for a payload with
 * emulation prevention bytes.
 *
 * The order (bit_order) and the escaping are chosen at compile time, by
 * type: each type runs only the code of its own order and mode.
 */
#ifndef TAZEL_BITS_HPP
#define TAZEL_BITS_HPP

#include "reader.hpp"
#include "writer.hpp"

// The bit layer's members are forced inline ([[gnu::always_inline]]; gcc,
// left to itself, keeps some out of line once its cost model sees their
// engine code inlined), so that a loop of fields keeps its state in
// registers.
namespace tazel {

/// @cond TAZEL_DETAIL
namespace detail {
template <bit_order O>
inline constexpr engine::bits::order engine_order = O == bit_order::msb_first ? engine::bits::order::msb
                                                                              : engine::bits::order::lsb;
}  // namespace detail
/// @endcond

/**
 * The bit reads of tazel::reader in a chosen bit order, over a reader it
 * borrows, through a 64-bit cache of the bits ahead: a loop of fields
 * waits on no load (a refill is one 8-byte load), so it runs as a
 * hand-written cache reader runs.  The cursor and the bit position stay the
 * reader's: every call leaves the reader where the cache stands, and takes
 * the cursor again when the reader has moved since (a byte-level read, a
 * seek), so reads through the reader and through this object interleave as
 * they do on the reader alone (a byte read skips the rest of a partly read
 * byte).  bit_reader<bit_order::msb_first> reads what the reader's own bit
 * reads read, with the same statuses and moves.
 *
 * Every read but read_bits() moves nothing on a failure.  The reader must
 * outlive this object.
 * @tparam Order where the next bit of a byte stands
 */
template <bit_order Order> class bit_reader {
public:
    /** Borrows r, which outlives this object. @param r the reader whose cursor is read */
    explicit bit_reader(reader &r) noexcept : r_(r) { reload(); }

    /**
     * The next bits, as tazel_bits() in its order: a field that does not
     * fit consumes every bit left.
     * @param nbits 1 to 64
     * @return the bits, right-aligned (in lsb_first order the first bit read
     *         is the value's lowest); TAZEL_EOF when fewer remain, every bit
     *         left then consumed; TAZEL_INVALID_ARG for nbits outside 1-64,
     *         nothing moved
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_bits(int nbits) noexcept {
        uint64_t v = 0;
        attach();
        const tazel_status st = ops::read(&c_, nbits, &v);
        detach();
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * read_bits() into the unsigned type asked for.
     * @tparam T an unsigned integer type (bool and the character types are refused)
     * @param nbits 1 to the width of T
     * @return as read_bits(); TAZEL_INVALID_ARG for nbits outside 1 to the
     *         width of T, nothing moved or recorded
     */
    template <class T> [[nodiscard]] [[gnu::always_inline]] result<T> read_bits(int nbits) noexcept {
        detail::check_bit_field<T>();
        if (nbits < 1 || nbits > int(8 * sizeof(T))) return result<T>::fail(TAZEL_INVALID_ARG);
        result<uint64_t> v = read_bits(nbits);
        if (!v) return result<T>::fail(v.status());
        return static_cast<T>(*v);
    }
    /** The next bits without moving, as reader::peek_bits(). @param nbits 1 to 64 @return as reader::peek_bits() */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> peek_bits(int nbits) noexcept {
        uint64_t v = 0;
        attach();
        const tazel_status st = ops::peek(&c_, nbits, &v);
        detach();
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /** Passes bits, as reader::skip_bits(). @param nbits any count @return as reader::skip_bits() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status skip_bits(uint64_t nbits) noexcept {
        attach();
        const tazel_status st = source::skip(&c_, nbits);
        detach();
        return st;
    }
    /** A unary code in this order, as reader::read_unary(). @param max_zeros the longest run accepted @return as reader::read_unary() */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_unary(uint64_t max_zeros) noexcept {
        uint64_t v = 0;
        attach();
        const tazel_status st = ops::unary(&c_, max_zeros, &v);
        detach();
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /** A two's-complement field in this order, as reader::read_signed_bits(). @param nbits 1 to 64 @return as reader::read_signed_bits() */
    [[nodiscard]] [[gnu::always_inline]] result<int64_t> read_signed_bits(int nbits) noexcept {
        int64_t v = 0;
        attach();
        const tazel_status st = ops::read_signed(&c_, nbits, &v);
        detach();
        if (st != TAZEL_OK) return result<int64_t>::fail(st);
        return v;
    }
    /**
     * A Rice code in this order, as reader::read_rice(): the quotient in
     * unary, then k bits read as read_bits(k) reads them.
     * @param k 0 to 63 @param max_quotient the largest quotient accepted
     * @return as reader::read_rice()
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_rice(int k, uint64_t max_quotient) noexcept {
        uint64_t v = 0;
        attach();
        const tazel_status st = ops::rice(&c_, k, max_quotient, &v);
        detach();
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * An Exp-Golomb code ue(v): z zero bits, a one, then z bits read as
     * read_bits(z) reads them; the value is 2^z - 1 plus those bits.
     * @return as reader::read_ue_sized(), the value alone.  Unlike
     *         reader::read_ue(), a failure moves nothing
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint32_t> read_ue() noexcept {
        result<sized<uint32_t>> v = read_ue_sized();
        if (!v) return result<uint32_t>::fail(v.status());
        return v->value;
    }
    /** An Exp-Golomb code se(v). @return as reader::read_se_sized(), the value alone; a failure moves nothing */
    [[nodiscard]] [[gnu::always_inline]] result<int32_t> read_se() noexcept {
        result<sized<int32_t>> v = read_se_sized();
        if (!v) return result<int32_t>::fail(v.status());
        return v->value;
    }
    /** ue(v) and the bits it took, as reader::read_ue_sized(). @return as reader::read_ue_sized() */
    [[nodiscard]] [[gnu::always_inline]] result<sized<uint32_t>> read_ue_sized() noexcept {
        sized<uint32_t> v;
        attach();
        const tazel_status st = ops::ue(&c_, &v.value, &v.bits);
        detach();
        if (st != TAZEL_OK) return result<sized<uint32_t>>::fail(st);
        return v;
    }
    /** se(v) and the bits it took, as reader::read_se_sized(). @return as reader::read_se_sized() */
    [[nodiscard]] [[gnu::always_inline]] result<sized<int32_t>> read_se_sized() noexcept {
        sized<int32_t> v;
        attach();
        const tazel_status st = ops::se(&c_, &v.value, &v.bits);
        detach();
        if (st != TAZEL_OK) return result<sized<int32_t>>::fail(st);
        return v;
    }
    /**
     * Whether bits stand before the stop bit, as reader::more_rbsp_data():
     * in lsb_first order the stop bit is the highest one bit of the last
     * byte that is not zero.
     * @return as reader::more_rbsp_data()
     */
    [[nodiscard]] bool more_rbsp_data() const noexcept {
        return engine::bits::ops<detail::engine_order<Order>, engine::bits::plain>::more_rbsp_data(&r_.s_);
    }
    /** Whether the next bit starts a byte. @return as reader::byte_aligned() */
    [[nodiscard]] bool byte_aligned() const noexcept { return r_.byte_aligned(); }
    /** Skips the rest of a partly read byte, as reader::align(). */
    void align() noexcept { r_.align(); }
    /** The bit position. @return as reader::bit_tell() */
    [[nodiscard]] uint64_t bit_tell() const noexcept { return r_.bit_tell(); }
    /** The bit position in the outermost whole. @return as reader::absolute_bit_tell() */
    [[nodiscard]] uint64_t absolute_bit_tell() const noexcept { return r_.absolute_bit_tell(); }
    /** What is left, in bits. @return as reader::bits_left() */
    [[nodiscard]] uint64_t bits_left() const noexcept { return r_.bits_left(); }

private:
    using source = engine::bits::cached_plain<detail::engine_order<Order>>;
    using ops = engine::bits::ops<detail::engine_order<Order>, source>;

    // The cache is the reader's cursor while the reader stands where this
    // object left it; otherwise it is taken again from the reader, out of
    // line and by value, so that the cache stays in registers.
    [[gnu::always_inline]] void attach() noexcept {
        const engine::reader_state &rs = r_.s_;
        // The bytes are the same wherever cur and end are (the cache holds no
        // position relative to data): a reader moved to other bytes moved them.
        if (__builtin_expect(rs.cur != at_ || rs.bit_pos != bit_ || rs.end != end_, 0)) reload();
    }
    [[gnu::always_inline]] void reload() noexcept {
        c_ = taken(r_.s_);
        at_ = r_.s_.cur;
        bit_ = r_.s_.bit_pos;
        end_ = r_.s_.end;
    }
    [[gnu::always_inline]] static engine::bits::cached_state taken(const engine::reader_state &rs) noexcept {
        engine::bits::cached_state c = {0, rs.cur, rs.data, rs.end, 0, rs.last_error};
        if (rs.bit_pos != 0) {  // a partly read byte: it is there
            (void)source::template window<detail::engine_order<Order>>(&c);
            source::advance(&c, rs.bit_pos);
        }
        return c;
    }
    // The reader where the cache stands, with the status recorded.
    [[gnu::always_inline]] void detach() noexcept {
        const engine::Cursor at = source::cursor(&c_);
        engine::set_cursor(&r_.s_, at.cur, at.bit_pos);
        r_.s_.last_error = c_.last_error;
        at_ = at.cur;
        bit_ = at.bit_pos;
    }

    reader &r_;
    engine::bits::cached_state c_;
    const unsigned char *at_;  // where this object left the reader
    // The end it was taken with, kept apart from the cache's: tested against
    // the cache's, it kept gcc from seeing that only a reload needs the
    // cursor a call leaves, and every call computed it.
    const unsigned char *end_;
    uint32_t bit_;
};

/**
 * The bit writes of tazel::writer in a chosen bit order, into a writer it
 * borrows: the bits go into the writer's buffer at once, so byte writes
 * through the writer follow them in the order written (see tazel::writer)
 * and nothing is left to flush.  A field continues the byte the last one
 * ended in only when that one was written in the same order and nothing
 * came after it.
 *
 * In lsb_first order the first bit written is the value's lowest and goes
 * into the lowest free bit of a byte (DEFLATE's fields); a bit_reader of
 * the same order reads each field back.  The writer must outlive this
 * object; an empty writer makes every call answer TAZEL_INVALID_ARG.
 * @tparam Order where the next bit of a byte goes
 */
template <bit_order Order = bit_order::msb_first> class bit_writer {
public:
    /** Borrows w, which outlives this object. @param w the writer to append to */
    explicit bit_writer(writer &w) noexcept : w_(w) {}

    /**
     * Appends the low nbits bits of value in this order.
     * @param value the field, which must fit in nbits bits @param nbits 1 to 64
     * @return as writer::write_bits()
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_bits(uint64_t value, int nbits) noexcept {
        return w_.template put_bits<O>(value, nbits);
    }
    /** A two's-complement field, as writer::write_signed_bits(). @param value the value @param nbits 1 to 64 @return as writer::write_signed_bits() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_signed_bits(int64_t value, int nbits) noexcept {
        return w_.template put_signed<O>(value, nbits);
    }
    /** zeros zero bits and a one, as writer::write_unary(). @param zeros any count @return as writer::write_unary() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_unary(uint64_t zeros) noexcept {
        if (!w_) return TAZEL_INVALID_ARG;
        return engine::bits::put_unary<O>(&w_.s_, &w_.t_, zeros);
    }
    /** Zero bits, any count, as writer::write_zeros(). @param nbits the count @return as writer::write_zeros() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_zeros(uint64_t nbits) noexcept {
        if (!w_) return TAZEL_INVALID_ARG;
        return engine::bits::put_zeros<O>(&w_.s_, &w_.t_, nbits);
    }
    /** A Rice code, as writer::write_rice(). @param value the value @param k 0 to 63 @return as writer::write_rice() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_rice(uint64_t value, int k) noexcept {
        if (k < 0 || k > 63) return TAZEL_INVALID_ARG;  // an empty writer: the engine refuses it
        return engine::bits::put_rice<O>(&w_.s_, &w_.t_, value, static_cast<unsigned>(k));
    }
    /**
     * An Exp-Golomb code ue(v) in this order, what bit_reader::read_ue() of
     * the same order reads back.
     * @param v 0 to 2^32 - 2
     * @return as writer::write_ue()
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_ue(uint32_t v) noexcept { return w_.template put_ue<O>(v); }
    /** An Exp-Golomb code se(v) in this order. @param v -(2^31 - 1) to 2^31 - 1 @return as writer::write_se() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_se(int32_t v) noexcept { return w_.template put_se<O>(v); }
    /** Ends the byte the last field went into, as writer::align(). @return as writer::align() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status align() noexcept { return w_.align(); }
    /**
     * Ends a run of bit fields: align(), under the name a stream's end reads
     * best with.  The writer holds every bit already: nothing is written.
     * @return as writer::align()
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status flush() noexcept { return align(); }
    /**
     * How many bits of the byte the last field went into are taken, while
     * a field of this order may still go on into it.
     * @return 0 to 7
     */
    [[nodiscard]] unsigned pending() const noexcept {
        const unsigned f = w_ ? engine::bits::open_bits<O>(&w_.s_, &w_.t_) : 0;
        return f != 0 ? 8 - f : 0;
    }
    /** The bits written. @return as writer::bit_size() */
    [[nodiscard]] uint64_t bit_size() const noexcept { return w_.bit_size(); }
    /**
     * Overwrites a bit field already written, in this order, as
     * writer::patch_bits().
     * @param bit_offset its first bit @param value the field @param nbits 1 to 64
     * @return as writer::patch_bits()
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status patch_bits(uint64_t bit_offset, uint64_t value, int nbits) noexcept {
        return w_.template patch_bits_in<O>(bit_offset, value, nbits);
    }

private:
    static constexpr engine::bits::order O = detail::engine_order<Order>;
    writer &w_;
};

/**
 * A bit reader over a unit whose payload was escaped (an H.264 or H.265
 * NAL unit after its start code): it drops each 03 of 00 00 03 as it reads,
 * the last bytes of the unit included, and answers TAZEL_INVALID_ARG, with
 * nothing moved, for a read that would take the third byte of 00 00 00,
 * 00 00 01 or 00 00 02, which cannot stand inside a unit.  Nothing is
 * copied: the reader moves over the escaped bytes and counts what it drops.
 *
 * Bit positions (bit_tell()) count the payload, the unescaped bits, from
 * the unit's first byte, as a syntax table does; escaped_tell() is the
 * byte of the unit under the next bit, what a report about the stream names.
 * The reads are bit_reader's, through the same kind of 64-bit cache: a
 * refill is one 8-byte load while eight plain bytes lie ahead, and only near
 * a byte to drop or refuse are the bytes taken one by one; a scan ahead
 * (at most 512 bytes at a time) finds those bytes.  Every read but
 * read_bits() moves nothing on a failure.  A value, copied as a second
 * cursor; the bytes must outlive it.
 * @tparam Order where the next bit of a byte stands
 */
template <bit_order Order = bit_order::msb_first> class escaped_reader {
public:
    /** A reader over no bytes: every read answers TAZEL_EOF. */
    escaped_reader() noexcept { engine::bits::open_escaped(&s_, nullptr, 0); }

    /**
     * A reader over an escaped unit.
     * @param data the escaped bytes, kept alive by the caller; may be null when size is 0
     * @param size their number
     * @param base_offset where the unit stands in a larger whole (its
     *        offset in the stream): absolute_escaped_tell() counts from it
     * @return the reader; TAZEL_INVALID_ARG for null data with a size, or
     *         base_offset + size past SIZE_MAX
     */
    [[nodiscard]] static result<escaped_reader> open(const void *data, size_t size, size_t base_offset = 0) noexcept {
        if ((data == nullptr && size != 0) || size > SIZE_MAX - base_offset)
            return result<escaped_reader>::fail(TAZEL_INVALID_ARG);
        escaped_reader r;
        engine::bits::open_escaped(&r.s_, static_cast<const unsigned char *>(data), size);
        r.base_ = base_offset;
        return r;
    }
    /**
     * A reader over a contiguous range of bytes (as reader::open() takes,
     * a bytes_view from reader::view() say), refusing an owning temporary.
     * @tparam Bytes the range @param bytes the bytes, kept alive by the caller
     * @param base_offset as open(data, size, base_offset)
     * @return as open(data, size, base_offset)
     */
    template <class Bytes, std::enable_if_t<detail::contiguous<detail::remove_cvref_t<Bytes>>::value, int> = 0>
    [[nodiscard]] static result<escaped_reader> open(Bytes &&bytes, size_t base_offset = 0) noexcept {
        using B = detail::remove_cvref_t<Bytes>;
        static_assert(detail::is_byte_element<detail::element_t<B>>,
                      "tazel: escaped_reader::open takes bytes: a range whose elements are uint8_t, char or std::byte");
        static_assert(std::is_lvalue_reference_v<Bytes> || detail::borrows_bytes<B>,
                      "tazel: escaped_reader::open over a temporary that owns its bytes would read them after they "
                      "are freed: keep them in a variable, or pass a view");
        return open(static_cast<const void *>(bytes.data()), static_cast<size_t>(bytes.size()), base_offset);
    }

    /**
     * The next bits, as bit_reader::read_bits(): a field cut short by the
     * end consumes every bit left; one that meets a forbidden byte moves
     * nothing.
     * @param nbits 1 to 64
     * @return the bits; TAZEL_EOF at the end, TAZEL_INVALID_ARG for a
     *         forbidden byte in the field or nbits outside 1-64
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_bits(int nbits) noexcept {
        uint64_t v = 0;
        const tazel_status st = ops::read(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * read_bits() into the unsigned type asked for.
     * @tparam T an unsigned integer type @param nbits 1 to the width of T
     * @return as read_bits(); TAZEL_INVALID_ARG for nbits past T, nothing moved or recorded
     */
    template <class T> [[nodiscard]] [[gnu::always_inline]] result<T> read_bits(int nbits) noexcept {
        detail::check_bit_field<T>();
        if (nbits < 1 || nbits > int(8 * sizeof(T))) return result<T>::fail(TAZEL_INVALID_ARG);
        result<uint64_t> v = read_bits(nbits);
        if (!v) return result<T>::fail(v.status());
        return static_cast<T>(*v);
    }
    /**
     * The next bits without moving.
     * @param nbits 1 to 64
     * @return as reader::peek_bits(); TAZEL_INVALID_ARG also for a forbidden byte in them
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> peek_bits(int nbits) noexcept {
        uint64_t v = 0;
        const tazel_status st = ops::peek(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * Passes payload bits, any count; the bytes dropped on the way are not counted.
     * @param nbits the count
     * @return TAZEL_OK; TAZEL_EOF when fewer remain, TAZEL_INVALID_ARG for a
     *         forbidden byte on the way, nothing moved either way
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status skip_bits(uint64_t nbits) noexcept { return source::skip(&s_, nbits); }
    /** A unary code. @param max_zeros the longest run accepted @return as reader::read_unary(); TAZEL_INVALID_ARG for a forbidden byte in the run */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_unary(uint64_t max_zeros) noexcept {
        uint64_t v = 0;
        const tazel_status st = ops::unary(&s_, max_zeros, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /** A two's-complement field. @param nbits 1 to 64 @return as reader::read_signed_bits(); TAZEL_INVALID_ARG for a forbidden byte */
    [[nodiscard]] [[gnu::always_inline]] result<int64_t> read_signed_bits(int nbits) noexcept {
        int64_t v = 0;
        const tazel_status st = ops::read_signed(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<int64_t>::fail(st);
        return v;
    }
    /** A Rice code. @param k 0 to 63 @param max_quotient the largest quotient accepted @return as bit_reader::read_rice(); TAZEL_INVALID_ARG for a forbidden byte */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_rice(int k, uint64_t max_quotient) noexcept {
        uint64_t v = 0;
        const tazel_status st = ops::rice(&s_, k, max_quotient, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /** ue(v). @return as bit_reader::read_ue(); TAZEL_INVALID_ARG for a forbidden byte; a failure moves nothing */
    [[nodiscard]] [[gnu::always_inline]] result<uint32_t> read_ue() noexcept {
        result<sized<uint32_t>> v = read_ue_sized();
        if (!v) return result<uint32_t>::fail(v.status());
        return v->value;
    }
    /** se(v). @return as bit_reader::read_se(); TAZEL_INVALID_ARG for a forbidden byte; a failure moves nothing */
    [[nodiscard]] [[gnu::always_inline]] result<int32_t> read_se() noexcept {
        result<sized<int32_t>> v = read_se_sized();
        if (!v) return result<int32_t>::fail(v.status());
        return v->value;
    }
    /** ue(v) and its length in payload bits. @return as reader::read_ue_sized(); TAZEL_INVALID_ARG for a forbidden byte */
    [[nodiscard]] [[gnu::always_inline]] result<sized<uint32_t>> read_ue_sized() noexcept {
        sized<uint32_t> v;
        const tazel_status st = ops::ue(&s_, &v.value, &v.bits);
        if (st != TAZEL_OK) return result<sized<uint32_t>>::fail(st);
        return v;
    }
    /** se(v) and its length in payload bits. @return as reader::read_se_sized(); TAZEL_INVALID_ARG for a forbidden byte */
    [[nodiscard]] [[gnu::always_inline]] result<sized<int32_t>> read_se_sized() noexcept {
        sized<int32_t> v;
        const tazel_status st = ops::se(&s_, &v.value, &v.bits);
        if (st != TAZEL_OK) return result<sized<int32_t>>::fail(st);
        return v;
    }
    /**
     * Whether payload bits stand before the stop bit (H.264's
     * more_rbsp_data()), the dropped bytes and the zero bytes at the end
     * passed over.
     * @return as bit_reader::more_rbsp_data()
     */
    [[nodiscard]] bool more_rbsp_data() const noexcept { return ops::more_rbsp_data(&s_); }
    /** Whether the next bit starts a payload byte. @return true when no bit of it is taken */
    [[nodiscard]] bool byte_aligned() const noexcept { return s_.bits % 8 == 0; }
    /** Skips the rest of a partly read byte; records nothing. */
    void align() noexcept { source::align(&s_); }

    /** The payload bit position. @return the unescaped bits from the unit's first byte to the next bit */
    [[nodiscard]] uint64_t bit_tell() const noexcept { return source::bit_tell(&s_); }
    /**
     * What is left, in payload bits: up to the end, or to a forbidden byte.
     * A scan of the rest of the unit.
     * @return the bits a run of reads can still take
     */
    [[nodiscard]] uint64_t bits_left() const noexcept { return source::bits_left(&s_); }
    /** The escaped byte under the next bit. @return its offset from the unit's first byte */
    [[nodiscard]] size_t escaped_tell() const noexcept { return static_cast<size_t>(source::cursor(&s_).cur - s_.data); }
    /** The escaped byte under the next bit, in the larger whole. @return base_offset() + escaped_tell() */
    [[nodiscard]] size_t absolute_escaped_tell() const noexcept { return base_ + escaped_tell(); }
    /** Where the unit stands in a larger whole. @return the offset open() was given */
    [[nodiscard]] size_t base_offset() const noexcept { return base_; }
    /** The unit's escaped length. @return the bytes open() was given */
    [[nodiscard]] size_t escaped_size() const noexcept { return static_cast<size_t>(s_.end - s_.data); }
    /** The bytes dropped so far. @return the 03 bytes of 00 00 03 before escaped_tell() */
    [[nodiscard]] size_t dropped() const noexcept { return escaped_tell() - static_cast<size_t>(bit_tell() / 8); }
    /** The status recorded last. @return the record */
    [[nodiscard]] [[gnu::always_inline]] tazel_status last_error() const noexcept { return s_.last_error; }

private:
    using source = engine::bits::cached_escaped<detail::engine_order<Order>>;
    using ops = engine::bits::ops<detail::engine_order<Order>, source>;
    engine::bits::cached_escaped_state s_;
    size_t base_ = 0;
};

/**
 * A writer of an escaped payload: whatever is written, bits or bytes, goes
 * out with a 03 inserted after every two zero bytes that a byte of 03 or
 * less would follow, so that no 00 00 0x (x at most 3) stands in the
 * output and an escaped_reader reads the payload back.  Bits and bytes go
 * through this one object in the order written: a byte write first pads
 * the byte begun with zero bits.
 *
 * The byte begun waits here until it is complete (whether it needs a 03
 * before it depends on its value), and a payload that ends in two zero
 * bytes gets a 03 after them: finish() writes both.  size() says what a
 * finish would leave, bytes() what is written so far.  Patches are refused
 * (TAZEL_INVALID_ARG): a patch could make or break a 00 00 0x run.
 * Move-only, as tazel::writer; an empty one answers TAZEL_INVALID_ARG.
 * @tparam Order where the next bit of a byte goes
 */
template <bit_order Order = bit_order::msb_first> class escaped_writer {
public:
    /** An empty writer (no buffer). */
    escaped_writer() noexcept = default;

    /**
     * A new, empty escaped writer.
     * @param order the byte order of multi-byte writes
     * @param initial_cap the first capacity; 0 means 64
     * @return as writer::open()
     */
    [[nodiscard]] static result<escaped_writer> open(tazel_endian order, size_t initial_cap = 0) noexcept {
        result<writer> w = writer::open(order, initial_cap);
        if (!w) return result<escaped_writer>::fail(w.status());
        escaped_writer e;
        e.w_ = detail::move(*w);
        return e;
    }

    /** Whether it holds a buffer. @return true unless empty */
    explicit operator bool() const noexcept { return static_cast<bool>(w_); }
    /** The byte order of multi-byte writes. @return the order */
    [[nodiscard]] tazel_endian order() const noexcept { return w_.order(); }
    /** The status recorded last. @return the record; TAZEL_INVALID_ARG when empty */
    [[nodiscard]] [[gnu::always_inline]] tazel_status last_error() const noexcept { return w_.last_error(); }
    /** What a finish would leave. @return the escaped bytes written, plus those finish() would add; 0 when empty */
    [[nodiscard]] size_t size() const noexcept {
        return w_ ? w_.size() + engine::bits::finish_adds<O>(&e_) : 0;
    }
    /** The escaped bytes written so far, the whole output once finish() has run; valid until the next write. @return the bytes */
    [[nodiscard]] bytes_view bytes() const noexcept { return w_.bytes(); }
    /** The payload written, in bits. @return the unescaped bits, the byte begun's included */
    [[nodiscard]] uint64_t payload_bits() const noexcept {
        return w_ ? uint64_t(w_.size() - e_.inserted) * 8 + e_.have : 0;
    }

    /**
     * Appends the low nbits bits of value.
     * @param value the field, which must fit in nbits bits @param nbits 1 to 64
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow, nothing
     *         written; TAZEL_INVALID_ARG for nbits outside 1-64, a value
     *         wider than nbits or an empty writer, nothing written or recorded
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_bits(uint64_t value, int nbits) noexcept {
        if (!w_ || !writer::fits(value, nbits)) return TAZEL_INVALID_ARG;
        return engine::bits::put_escaped_bits<O>(&w_.s_, &e_, value, static_cast<unsigned>(nbits));
    }
    /** A two's-complement field. @param value -2^(nbits-1) to 2^(nbits-1) - 1 @param nbits 1 to 64 @return as write_bits() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_signed_bits(int64_t value, int nbits) noexcept {
        if (nbits < 1 || nbits > 64) return TAZEL_INVALID_ARG;
        const int64_t half = nbits == 64 ? 0 : int64_t(1) << (nbits - 1);
        if (nbits < 64 && (value < -half || value >= half)) return TAZEL_INVALID_ARG;
        return write_bits(engine::layout::bit_cast<uint64_t>(value) & engine::bits::low_mask(unsigned(nbits)), nbits);
    }
    /** zeros zero bits, then a one. @param zeros any count @return TAZEL_OK; TAZEL_OOM, nothing written; TAZEL_INVALID_ARG when empty */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_unary(uint64_t zeros) noexcept {
        if (!w_) return TAZEL_INVALID_ARG;
        if (zeros < 56)  // one field of at most 56 bits
            return engine::bits::put_escaped_bits<O>(&w_.s_, &e_, engine::bits::unary_field<O>(zeros), unsigned(zeros) + 1);
        // The zeros and the one as one write: a copy of the state takes
        // them, and is kept only when both succeed.
        escaper_guard g(*this);
        tazel_status st = engine::bits::put_escaped_zeros<O>(&w_.s_, &e_, zeros);
        if (st == TAZEL_OK) st = engine::bits::put_escaped_bits<O>(&w_.s_, &e_, 1, 1);
        return g.settle(st);
    }
    /** Zero bits, any count. @param nbits the count @return as write_unary() */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_zeros(uint64_t nbits) noexcept {
        if (!w_) return TAZEL_INVALID_ARG;
        return engine::bits::put_escaped_zeros<O>(&w_.s_, &e_, nbits);
    }
    /** A Rice code. @param value the value @param k 0 to 63 @return as write_unary(); TAZEL_INVALID_ARG for k outside 0-63 */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_rice(uint64_t value, int k) noexcept {
        if (!w_ || k < 0 || k > 63) return TAZEL_INVALID_ARG;
        const uint64_t q = value >> k;
        if (k < 56 && q < 56 - uint64_t(k))  // one field of at most 56 bits
            return engine::bits::put_escaped_bits<O>(&w_.s_, &e_, engine::bits::rice_field<O>(value, unsigned(k), q),
                                                     unsigned(q) + 1 + unsigned(k));
        escaper_guard g(*this);
        tazel_status st = engine::bits::put_escaped_zeros<O>(&w_.s_, &e_, value >> k);
        if (st == TAZEL_OK) st = engine::bits::put_escaped_bits<O>(&w_.s_, &e_, 1, 1);
        if (st == TAZEL_OK && k != 0)
            st = engine::bits::put_escaped_bits<O>(&w_.s_, &e_, value & engine::bits::low_mask(unsigned(k)),
                                                   static_cast<unsigned>(k));
        return g.settle(st);
    }
    /** ue(v). @param v 0 to 2^32 - 2 @return as write_bits(); TAZEL_INVALID_ARG for 2^32 - 1 */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_ue(uint32_t v) noexcept {
        if (v == 0xFFFFFFFFu) return TAZEL_INVALID_ARG;
        uint64_t field = 0;
        unsigned width = 0;
        engine::bits::exp_golomb<O>(v, &field, &width);
        return write_bits(field, int(width));
    }
    /** se(v). @param v -(2^31 - 1) to 2^31 - 1 @return as write_bits(); TAZEL_INVALID_ARG for -2^31 */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_se(int32_t v) noexcept {
        if (v == -0x7FFFFFFF - 1) return TAZEL_INVALID_ARG;
        const uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
        return write_ue(v > 0 ? 2 * magnitude - 1 : 2 * magnitude);
    }
    /**
     * Pads the byte begun with zero bits and writes it; nothing when no bit
     * is pending.
     * @return TAZEL_OK; TAZEL_OOM, the bits still pending; TAZEL_INVALID_ARG when empty
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status align() noexcept {
        if (!w_) return TAZEL_INVALID_ARG;
        return engine::bits::align_escaped<O>(&w_.s_, &e_);
    }

    /**
     * Appends v by its type in the writer's order, after the byte begun
     * (padded with zero bits).
     * @tparam T as writer::write<T>(), named explicitly @param v the value
     * @return as write_bytes()
     */
    template <class T> [[nodiscard]] tazel_status write(detail::identity_t<T> v) noexcept {
        return write<T>(v, order());
    }
    /**
     * write<T>(v) in the given order.
     * @tparam T as writer::write<T>() @param v the value @param order its byte order
     * @return as write_bytes(); TAZEL_INVALID_ARG for an order other than the two
     */
    template <class T> [[nodiscard]] tazel_status write(detail::identity_t<T> v, tazel_endian order) noexcept {
        detail::check_field<T>();
        if (!engine::layout::is_valid_order(order)) return TAZEL_INVALID_ARG;
        unsigned char b[sizeof(T)];
        engine::layout::store_uint<detail::bits_t<T>>(b, engine::layout::needs_swap(order),
                                                     engine::layout::bit_cast<detail::bits_t<T>>(v));
        return write_bytes(b, sizeof b);
    }
    /**
     * A 24-bit field in the given order.
     * @param v 0 to 0xFFFFFF @param order its byte order
     * @return as write_bytes(); TAZEL_INVALID_ARG for a value above 0xFFFFFF or an invalid order
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_u24(uint32_t v, tazel_endian order) noexcept {
        if (v > 0xFFFFFFu || !engine::layout::is_valid_order(order)) return TAZEL_INVALID_ARG;
        unsigned char b[3];
        engine::layout::store_u24(b, order, v);
        return write_bytes(b, sizeof b);
    }
    /**
     * Appends payload bytes, escaped, after the byte begun (padded with zero
     * bits); src may lie in this writer's own bytes.
     * @param src the bytes @param n their count; 0 writes nothing and leaves
     *        the byte begun open
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow, nothing
     *         written; TAZEL_INVALID_ARG for an empty writer or a null src
     *         with a count, nothing written or recorded
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_bytes(const void *src, size_t n) noexcept {
        if (!w_ || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
        return engine::bits::put_escaped_bytes<O>(&w_.s_, &e_, engine::locate_source(&w_.s_, src), n);
    }
    /** Appends the bytes of a view, escaped. @param src the bytes @return as write_bytes(src, n) */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_bytes(bytes_view src) noexcept { return write_bytes(src.data(), src.size()); }

    /**
     * Ends the payload: the byte begun, padded with zero bits, then a 03 if
     * the payload ends in two zero bytes, so that what follows the unit (a
     * start code) cannot run on from them.  Writing may go on after it, as
     * after any 03 the escaping inserts.
     * @return TAZEL_OK, bytes() then holding size() bytes; TAZEL_OOM,
     *         nothing written; TAZEL_INVALID_ARG when empty
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status finish() noexcept {
        if (!w_) return TAZEL_INVALID_ARG;
        return engine::bits::finish_escaped<O>(&w_.s_, &e_);
    }

    /**
     * Refused: a patch of escaped bytes could make or break a 00 00 0x run.
     * @param offset ignored @param src ignored
     * @return TAZEL_INVALID_ARG, nothing written
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status patch_bytes(size_t offset, bytes_view src) noexcept {
        (void)offset;
        (void)src;
        return TAZEL_INVALID_ARG;
    }
    /**
     * Refused, as patch_bytes().
     * @param bit_offset ignored @param value ignored @param nbits ignored
     * @return TAZEL_INVALID_ARG, nothing written
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status patch_bits(uint64_t bit_offset, uint64_t value, int nbits) noexcept {
        (void)bit_offset;
        (void)value;
        (void)nbits;
        return TAZEL_INVALID_ARG;
    }

private:
    static constexpr engine::bits::order O = detail::engine_order<Order>;

    // A write of several parts, all or nothing: the state before it comes
    // back when a part fails (the bytes past the length are not written).
    class escaper_guard {
    public:
        explicit escaper_guard(escaped_writer &e) noexcept : e_(e), len_(e.w_.size()), saved_(e.e_) {}
        tazel_status settle(tazel_status st) noexcept {
            if (st != TAZEL_OK) {
                // By the length: a growth may have moved the buffer.
                e_.w_.s_.cur = e_.w_.s_.data + len_;
                e_.e_ = saved_;
            }
            return st;
        }

    private:
        escaped_writer &e_;
        size_t len_;
        engine::bits::escaper saved_;
    };

    writer w_;
    engine::bits::escaper e_ = {0, 0, 0, 0};
};

}  // namespace tazel

#endif  // TAZEL_BITS_HPP
