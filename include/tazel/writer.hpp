// SPDX-License-Identifier: MIT
/**
 * @file tazel/writer.hpp
 * @brief The C++ writer, order scopes and zigzag.
 */
#ifndef TAZEL_WRITER_HPP
#define TAZEL_WRITER_HPP

#include "reader.hpp"
#include "engine/writer.hpp"
#include "engine/bit_writer.hpp"

namespace tazel {

/** Where writer::reserve_u32() left room for a 32-bit value. */
struct u32_mark {
    size_t offset = 0;                    /**< the field's first byte in the writer's buffer */
    tazel_endian order = TAZEL_BIG_ENDIAN; /**< the writer's order when it was reserved */
};

/**
 * An appending encoder into a heap buffer that it owns and grows by
 * doubling, run in place by the library's own engine: each write is the
 * C write of the same name (tazel.h), inline.  Move-only, the buffer freed
 * by its destructor.  A moved-from or default-constructed writer is empty:
 * its writes answer TAZEL_INVALID_ARG, as the C writes do for a null
 * handle, and destroying it is harmless.
 *
 * Bits and bytes go through the same object in the order they are
 * written: a bit field goes straight into the buffer, its last byte padded
 * with zero bits, and a byte write after it follows that byte, as a byte
 * read follows a partly read one (reader::read_bits()).  So size() and
 * bytes() always hold everything written, and nothing is left to flush.
 */
class writer {
public:
    /** An empty writer (no buffer). */
    writer() noexcept : s_() {}
    /** Takes over o's buffer; o is left empty. @param o the writer to move from */
    writer(writer &&o) noexcept : s_(o.s_), t_(o.t_) { o.s_ = engine::writer_state(); }
    /** Frees this buffer, then takes over o's; o is left empty. @param o the writer to move from @return *this */
    writer &operator=(writer &&o) noexcept {
        if (this != &o) {
            if (s_.data != nullptr) engine::close_writer(&s_);
            s_ = o.s_;
            t_ = o.t_;
            o.s_ = engine::writer_state();
        }
        return *this;
    }
    /** Not copyable: one owner per buffer. */
    writer(const writer &) = delete;
    /** Not copyable: one owner per buffer. @return never */
    writer &operator=(const writer &) = delete;
    /** Frees the buffer. */
    ~writer() {
        if (s_.data != nullptr) engine::close_writer(&s_);
    }

    /**
     * A new, empty writer.
     * @param order        the byte order of multi-byte writes
     * @param initial_cap  the first capacity; 0 means 64
     * @return the writer; TAZEL_INVALID_ARG for an order other than the two,
     *         TAZEL_OOM when the buffer cannot be allocated
     */
    [[nodiscard]] static result<writer> open(tazel_endian order, size_t initial_cap = 0) noexcept {
        if (!engine::layout::is_valid_order(order)) return result<writer>::fail(TAZEL_INVALID_ARG);
        writer w;
        if (!engine::open_writer(&w.s_, initial_cap, engine::layout::needs_swap(order)))
            return result<writer>::fail(TAZEL_OOM);
        return w;
    }

    /** Whether it holds a buffer. @return true unless empty */
    explicit operator bool() const noexcept { return s_.data != nullptr; }
    /** The byte order of multi-byte writes. @return the order; TAZEL_BIG_ENDIAN when empty */
    [[nodiscard]] tazel_endian order() const noexcept {
        return s_.data != nullptr ? engine::order_of(s_.swap) : TAZEL_BIG_ENDIAN;
    }
    /**
     * Sets the byte order, as tazelw_set_endian().
     * @param order the new order
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an order other than the two (kept) or an empty writer
     */
    [[nodiscard]] tazel_status set_order(tazel_endian order) noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        return engine::set_order(&s_, order);
    }
    /** The order switched for a scope, as reader::with_order(). @param order the order inside the scope @return the guard */
    [[nodiscard]] order_scope<writer> with_order(tazel_endian order) noexcept;
    /** The length written. @return the number of bytes written; 0 when empty */
    [[nodiscard]] size_t size() const noexcept { return s_.data != nullptr ? engine::length(&s_) : 0; }
    /**
     * What is written so far; valid until the next write or the writer's
     * end (a growth may move the buffer).
     * @return the bytes; an empty view when the writer is empty
     */
    [[nodiscard]] bytes_view bytes() const noexcept { return bytes_view(s_.data, size()); }
    /** The status recorded last, as tazelw_last_error(). @return the record; TAZEL_INVALID_ARG when empty */
    [[nodiscard]] tazel_status last_error() const noexcept {
        return s_.data != nullptr ? s_.last_error : TAZEL_INVALID_ARG;
    }

    /**
     * Appends v by its type, named explicitly: write<uint16_t>(x) (as
     * tazelw_u8() ... tazelw_f64()).  T is never deduced, so write(x + 1),
     * write('A') or write(true) does not compile rather than writing an int.
     * @tparam T an integer of 1, 2, 4 or 8 bytes by any spelling (int8_t,
     *         int, long, long long...; long is 4 bytes on 32-bit targets and
     *         8 on 64-bit ones), float or double; bool and the character
     *         types are refused at compile time
     * @param v the value
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow (nothing
     *         appended); TAZEL_INVALID_ARG for an empty writer
     */
    template <class T> [[nodiscard]] tazel_status write(detail::identity_t<T> v) noexcept {
        detail::check_field<T>();
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        return engine::append_uint(&s_, engine::layout::bit_cast<detail::bits_t<T>>(v));
    }
    /**
     * write<T>(v) in the given order, whatever the writer's; the writer's
     * order is left alone.
     * @tparam T as write<T>(v) @param v the value @param order its byte order
     * @return as write<T>(v); TAZEL_INVALID_ARG for an order other than the
     *         two, nothing appended or recorded
     */
    template <class T> [[nodiscard]] tazel_status write(detail::identity_t<T> v, tazel_endian order) noexcept {
        detail::check_field<T>();
        if (s_.data == nullptr || !engine::layout::is_valid_order(order)) return TAZEL_INVALID_ARG;
        // The value swapped once more is the writer's order turned into the one asked for.
        const bool other = engine::layout::needs_swap(order) != s_.swap;
        return engine::append_uint(&s_, engine::layout::swap_if(engine::layout::bit_cast<detail::bits_t<T>>(v), other));
    }
    /**
     * Appends n raw bytes, as tazelw_bytes(); src may lie in this writer's
     * own bytes (bytes()).
     * @param src the bytes @param n their count
     * @return TAZEL_OK; TAZEL_OOM (nothing appended); TAZEL_INVALID_ARG for
     *         an empty writer or a null src with a count
     */
    [[nodiscard]] TAZEL_HPP_INLINE tazel_status write_bytes(const void *src, size_t n) noexcept {
        if (s_.data == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
        return engine::append_bytes(&s_, src, n);
    }
    /** Appends the bytes of a view. @param src the bytes @return as write_bytes(src, n) */
    [[nodiscard]] tazel_status write_bytes(bytes_view src) noexcept { return write_bytes(src.data(), src.size()); }
    /** Appends an unsigned LEB128 varint, as tazelw_leb128(). @param v the value @return as write<T>() */
    [[nodiscard]] TAZEL_HPP_INLINE tazel_status write_leb128(uint64_t v) noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        return engine::append_leb128(&s_, v);
    }
    /**
     * Appends a u32-prefixed string, as tazelw_string_u32().
     * @param s the payload
     * @return TAZEL_OK; TAZEL_TOO_LARGE past 0xFFFFFFFF bytes; TAZEL_OOM
     *         (the prefix stays when only the payload cannot grow);
     *         TAZEL_INVALID_ARG for an empty writer
     */
    [[nodiscard]] TAZEL_HPP_INLINE tazel_status write_string_u32(std::string_view s) noexcept {
        if (s_.data == nullptr || (s.data() == nullptr && !s.empty())) return TAZEL_INVALID_ARG;
        return engine::append_string(&s_, s.data(), s.size());
    }
    /**
     * A 24-bit unsigned field in the writer's order, as write_u24(v, order()).
     * @param v the value, 0 to 0xFFFFFF
     * @return as write_u24(v, order)
     */
    [[nodiscard]] tazel_status write_u24(uint32_t v) noexcept { return write_u24(v, order()); }
    /**
     * A 24-bit unsigned field in the given order, whatever the writer's.
     * @param v the value, 0 to 0xFFFFFF
     * @param order its byte order
     * @return as write_bytes(); TAZEL_INVALID_ARG for a value above
     *         0xFFFFFF, an order other than the two or an empty writer,
     *         nothing appended or recorded
     */
    [[nodiscard]] tazel_status write_u24(uint32_t v, tazel_endian order) noexcept {
        if (s_.data == nullptr || v > 0xFFFFFFu || !engine::layout::is_valid_order(order)) return TAZEL_INVALID_ARG;
        unsigned char b[3];
        engine::layout::store_u24(b, order, v);
        return engine::append_bytes(&s_, b, sizeof b);
    }
    /** A 24-bit two's-complement field in the writer's order. @param v -0x800000 to 0x7FFFFF @return as write_i24(v, order) */
    [[nodiscard]] tazel_status write_i24(int32_t v) noexcept { return write_i24(v, order()); }
    /**
     * A 24-bit two's-complement field in the given order.
     * @param v the value, -0x800000 to 0x7FFFFF
     * @param order its byte order
     * @return as write_u24(v, order); TAZEL_INVALID_ARG for a value outside
     *         the range, nothing appended or recorded
     */
    [[nodiscard]] tazel_status write_i24(int32_t v, tazel_endian order) noexcept {
        if (v < -0x800000 || v > 0x7FFFFF) return TAZEL_INVALID_ARG;
        return write_u24(static_cast<uint32_t>(v) & 0xFFFFFFu, order);
    }
    /**
     * Bytes preceded by their count as a LEB128 varint (a protobuf
     * length-delimited field).  All or nothing: the room for both is made
     * first.  src may lie in this writer's own bytes (bytes()): it is found
     * again after a growth.
     * @param src the payload
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow, nothing
     *         appended; TAZEL_INVALID_ARG for an empty writer or a null
     *         source with a size, nothing appended or recorded
     */
    [[nodiscard]] tazel_status write_bytes_leb128(bytes_view src) noexcept {
        if (s_.data == nullptr || (src.data() == nullptr && src.size() != 0)) return TAZEL_INVALID_ARG;
        const size_t n = src.size();
        const engine::leb128::Encoded prefix = engine::leb128::encode(n);
        const engine::Source from = engine::locate_source(&s_, src.data());
        if (n > SIZE_MAX - prefix.size || !engine::grow_for(&s_, prefix.size + n))
            return engine::record(&s_, TAZEL_OOM);
        engine::leb128::store(s_.cur, prefix, engine::room(&s_));
        s_.cur += prefix.size;
        (void)engine::put_source(&s_, from, n);  // the room is there: it cannot fail
        return engine::record(&s_, TAZEL_OK);
    }
    /**
     * A string preceded by its length as a LEB128 varint (a protobuf string
     * field); its bytes are written as they are.
     * @param s the payload
     * @return as write_bytes_leb128()
     */
    [[nodiscard]] tazel_status write_string_leb128(std::string_view s) noexcept {
        return write_bytes_leb128(bytes_view(reinterpret_cast<const uint8_t *>(s.data()), s.size()));
    }

    /**
     * Leaves room for a 32-bit value written later with patch_u32(): four
     * zero bytes.  The mark is an offset, so it survives the growths of the
     * buffer that later writes make.
     * @return the mark; or write<uint32_t>()'s failure, nothing appended
     */
    [[nodiscard]] result<u32_mark> reserve_u32() noexcept {
        u32_mark m{size(), order()};
        const tazel_status st = write<uint32_t>(0);
        if (st != TAZEL_OK) return result<u32_mark>::fail(st);
        return m;
    }
    /**
     * Stores value at a reserved mark, in the order the writer had when it
     * was reserved.  Records nothing.
     * @param m the mark @param value the value
     * @return TAZEL_OK; TAZEL_RANGE when the four bytes do not lie within
     *         what was written (a mark of another writer); TAZEL_INVALID_ARG
     *         for a mark whose order is neither of the two, or an empty
     *         writer.  Nothing is stored on a failure.
     */
    [[nodiscard]] tazel_status patch_u32(u32_mark m, uint32_t value) noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        const size_t len = size();
        if (m.offset > len || len - m.offset < 4) return TAZEL_RANGE;
        if (!engine::layout::is_valid_order(m.order)) return TAZEL_INVALID_ARG;
        engine::layout::store_uint<uint32_t>(s_.data + m.offset, engine::layout::needs_swap(m.order), value);
        engine::bits::reload_tail(&s_, &t_);
        return TAZEL_OK;
    }
    /**
     * patch_u32() with the number of bytes written after the field.
     * @param m the mark
     * @return as patch_u32(); TAZEL_TOO_LARGE when that count exceeds
     *         0xFFFFFFFF (nothing stored).  TAZEL_RANGE is tested before the
     *         count, the count before the mark's order.
     */
    [[nodiscard]] tazel_status patch_length_u32(u32_mark m) noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        const size_t len = size();
        if (m.offset > len || len - m.offset < 4) return TAZEL_RANGE;
        const size_t n = len - m.offset - 4;
        // A shift, not a comparison with 0xFFFFFFFF: with a 32-bit size_t
        // that comparison is always false, which gcc reports (-Wtype-limits).
        if (static_cast<uint64_t>(n) >> 32 != 0) return TAZEL_TOO_LARGE;
        return patch_u32(m, static_cast<uint32_t>(n));
    }
    /**
     * Appends what f writes, preceded by its length as a LEB128 varint (a
     * nested protobuf message in one call).  f gets a new, empty writer of
     * its own (size() 0, in this writer's order) and may do anything with
     * it: write, fail, replace it by another writer or move it away.  What
     * that writer holds when f returns TAZEL_OK is the payload; then the
     * prefix and the payload are appended to this writer, all or nothing.
     * @param f called as f(writer &), answering a tazel_status
     * @return TAZEL_OK; f's first failure; TAZEL_INVALID_ARG when f leaves
     *         its writer empty (moved away, or replaced by an empty one) or
     *         this writer empty; TAZEL_OOM when a writer cannot be opened or
     *         grown.  Nothing is appended on any failure.
     */
    template <class F> [[nodiscard]] tazel_status leb128_prefixed(F &&f) {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        result<writer> inner = open(order());
        if (!inner) return inner.status();
        const tazel_status st = f(*inner);
        if (st != TAZEL_OK) return st;
        // f may have moved either writer away, or put another in its place:
        // only the writers as they are now count.
        if (!*inner || s_.data == nullptr) return TAZEL_INVALID_ARG;
        return write_bytes_leb128(inner->bytes());
    }

    // ----------------------------------------------- arrays and varint runs
    // Values in bulk, each call all or nothing, with room made once.

    /**
     * Appends n values of type T in the writer's order, all or nothing; src
     * may lie in this writer's own bytes (bytes()), as for write_bytes().
     * Floats keep their bit patterns, NaNs included.
     * @tparam T an integer of 1, 2, 4 or 8 bytes by any spelling, float or
     *         double, as write<T>() (deduced from src)
     * @tparam Isa the instruction set the caller is compiled for, as for
     *         reader::read_array(); leave it as it is
     * @param src the values (may be null when n is 0) @param n their count
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow, or n values
     *         would be more than SIZE_MAX bytes, nothing appended;
     *         TAZEL_INVALID_ARG for an empty writer, a null src with a count
     *         or a src in this writer's buffer that runs past what is
     *         written, nothing appended or recorded
     */
    template <class T, class Isa = engine::isa>
    [[nodiscard]] tazel_status write_array(const T *src, size_t n) noexcept {
        detail::check_array_element<T>();
        if (s_.data == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
        const bool swap = s_.swap;
        return engine::append_values<sizeof(T)>(&s_, swap, reinterpret_cast<const unsigned char *>(src), n);
    }
    /**
     * write_array(src, n) in the given order, whatever the writer's.
     * @tparam T as write_array(src, n) @tparam Isa as write_array(src, n)
     * @param src the values @param n their count @param order their byte order
     * @return as write_array(src, n); TAZEL_INVALID_ARG for an order other
     *         than the two, nothing appended or recorded
     */
    template <class T, class Isa = engine::isa>
    [[nodiscard]] tazel_status write_array(const T *src, size_t n, tazel_endian order) noexcept {
        detail::check_array_element<T>();
        if (s_.data == nullptr || !engine::layout::is_valid_order(order) || (src == nullptr && n != 0))
            return TAZEL_INVALID_ARG;
        return engine::append_values<sizeof(T)>(&s_, engine::layout::needs_swap(order),
                                                reinterpret_cast<const unsigned char *>(src), n);
    }
    /**
     * Appends a range of values: a C array, std::array, std::vector or
     * std::span (C++20) of write<T>()'s types.
     * @tparam Range the range @tparam Isa as write_array(src, n)
     * @param src the values
     * @return as write_array(src.data(), src.size())
     */
    template <class Range, class Isa = engine::isa, std::enable_if_t<detail::is_value_range<const Range &>, int> = 0>
    [[nodiscard]] tazel_status write_array(const Range &src) noexcept {
        using V = detail::values_of<const Range>;
        return write_array<std::remove_const_t<typename V::element>, Isa>(V::data(src), V::size(src));
    }
    /**
     * Appends a range of values in the given order.
     * @tparam Range as write_array(src) @tparam Isa as write_array(src, n)
     * @param src the values @param order their byte order
     * @return as write_array(src.data(), src.size(), order)
     */
    template <class Range, class Isa = engine::isa, std::enable_if_t<detail::is_value_range<const Range &>, int> = 0>
    [[nodiscard]] tazel_status write_array(const Range &src, tazel_endian order) noexcept {
        using V = detail::values_of<const Range>;
        return write_array<std::remove_const_t<typename V::element>, Isa>(V::data(src), V::size(src), order);
    }
    /**
     * Appends n values as unsigned LEB128 varints, each as write_leb128()
     * writes it (a protobuf packed field); all or nothing.
     * @tparam Isa as write_array(src, n)
     * @param src the values (may be null when n is 0) @param n their count
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow, nothing
     *         appended; TAZEL_INVALID_ARG for an empty writer or a null src
     *         with a count, nothing appended or recorded
     */
    template <class Isa = engine::isa>
    [[nodiscard]] tazel_status write_leb128_run(const uint64_t *src, size_t n) noexcept {
        if (s_.data == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
        return engine::append_leb128_run<false>(&s_, src, n);
    }
    /**
     * Appends n signed values as the LEB128 varints of their zigzag codes
     * (protobuf's sint64), what reader::read_zigzag_run() reads back.
     * @tparam Isa as write_array(src, n)
     * @param src the values @param n their count
     * @return as write_leb128_run()
     */
    template <class Isa = engine::isa>
    [[nodiscard]] tazel_status write_zigzag_run(const int64_t *src, size_t n) noexcept {
        if (s_.data == nullptr || (src == nullptr && n != 0)) return TAZEL_INVALID_ARG;
        // int64_t and uint64_t may alias: the encoder reads each value's bit pattern.
        return engine::append_leb128_run<true>(&s_, reinterpret_cast<const uint64_t *>(src), n);
    }


    // ------------------------------------------------------------ bit layer
    // Bit fields, most significant bit first; bit_writer<bit_order::
    // lsb_first> writes the other order into the same buffer.  A field
    // continues the byte the last field ended in while nothing else was
    // written after it, in the same order; otherwise it starts a new byte,
    // the zero bits of the last one staying as padding.  Every write is all
    // or nothing, and records its status unless its arguments are refused.

    /**
     * Appends the low nbits bits of value, most significant first.  A byte
     * write after it goes after the byte the field ended in.
     * @param value the field, which must fit in nbits bits
     * @param nbits 1 to 64
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow, nothing
     *         written; TAZEL_INVALID_ARG for nbits outside 1-64, a value
     *         wider than nbits or an empty writer, nothing written or recorded
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_bits(uint64_t value, int nbits) noexcept {
        return put_bits<engine::bits::order::msb>(value, nbits);
    }
    /**
     * Appends a two's-complement bit field.
     * @param value -2^(nbits-1) to 2^(nbits-1) - 1
     * @param nbits 1 to 64
     * @return as write_bits(); TAZEL_INVALID_ARG for a value outside that range
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_signed_bits(int64_t value, int nbits) noexcept {
        return put_signed<engine::bits::order::msb>(value, nbits);
    }
    /**
     * Appends a unary code: zeros zero bits, then a one; any length.
     * @param zeros the run, any count
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot hold it, nothing
     *         written; TAZEL_INVALID_ARG for an empty writer
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_unary(uint64_t zeros) noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        return engine::bits::put_unary<engine::bits::order::msb>(&s_, &t_, zeros);
    }
    /**
     * Appends nbits zero bits, any count (padding, a placeholder for
     * patch_bits()).
     * @param nbits the count; 0 writes nothing
     * @return as write_unary()
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_zeros(uint64_t nbits) noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        return engine::bits::put_zeros<engine::bits::order::msb>(&s_, &t_, nbits);
    }
    /**
     * Appends a Rice code: value >> k in unary, then the low k bits of
     * value; what reader::read_rice() reads back.
     * @param value the value (zigzag_encode() a signed one)
     * @param k the parameter, 0 to 63
     * @return as write_unary(); TAZEL_INVALID_ARG for k outside 0-63
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_rice(uint64_t value, int k) noexcept {
        if (k < 0 || k > 63) return TAZEL_INVALID_ARG;  // an empty writer: the engine refuses it
        return engine::bits::put_rice<engine::bits::order::msb>(&s_, &t_, value, static_cast<unsigned>(k));
    }
    /**
     * Appends an Exp-Golomb code ue(v): exactly the codes reader::read_ue()
     * accepts, at most 31 leading zeros.
     * @param v 0 to 2^32 - 2
     * @return as write_bits(); TAZEL_INVALID_ARG for 2^32 - 1, whose code
     *         read_ue() refuses
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_ue(uint32_t v) noexcept { return put_ue<engine::bits::order::msb>(v); }
    /**
     * Appends an Exp-Golomb code se(v): ue(2v - 1) for v > 0, ue(-2v)
     * otherwise; exactly the codes reader::read_se() accepts.
     * @param v -(2^31 - 1) to 2^31 - 1
     * @return as write_bits(); TAZEL_INVALID_ARG for -2^31
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status write_se(int32_t v) noexcept { return put_se<engine::bits::order::msb>(v); }
    /**
     * Ends the byte the last field went into: the next field starts a new
     * byte, the bits left in this one staying zero.  The byte is in the
     * buffer already, so nothing is written.
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an empty writer
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status align() noexcept {
        if (s_.data == nullptr) return TAZEL_INVALID_ARG;
        engine::bits::close_tail(&t_);
        return TAZEL_OK;
    }
    /**
     * The bits written: size() * 8, less the free bits of the byte the last
     * field went into while a field may still take them.
     * @return the count; 0 when empty
     */
    [[nodiscard]] uint64_t bit_size() const noexcept {
        return s_.data != nullptr ? engine::bits::bit_size(&s_, &t_) : 0;
    }

    /**
     * Overwrites bytes already written.  Records nothing.
     * @param offset the first byte, from the start of the buffer
     * @param src the bytes; an empty view changes nothing
     * @return TAZEL_OK; TAZEL_RANGE when they do not lie within the bytes
     *         written (the byte a field may still go on into is not written
     *         yet: see bit_size()); TAZEL_INVALID_ARG for an empty writer or
     *         a null source with a size.  Nothing is written on a failure
     */
    [[nodiscard]] tazel_status patch_bytes(size_t offset, bytes_view src) noexcept {
        if (s_.data == nullptr || (src.data() == nullptr && !src.empty())) return TAZEL_INVALID_ARG;
        const size_t done = written_bytes();
        if (offset > done || src.size() > done - offset) return TAZEL_RANGE;
        if (!src.empty()) memmove(s_.data + offset, src.data(), src.size());
        engine::bits::reload_tail(&s_, &t_);
        return TAZEL_OK;
    }
    /**
     * Overwrites a field already written, in the writer's order.
     * @tparam T as write<T>(v), named explicitly
     * @param offset its first byte @param v the value
     * @return as patch<T>(offset, v, order)
     */
    template <class T> [[nodiscard]] tazel_status patch(size_t offset, detail::identity_t<T> v) noexcept {
        return patch<T>(offset, v, order());
    }
    /**
     * Overwrites a field already written, in the given order.  Records
     * nothing.
     * @tparam T as write<T>(v), named explicitly
     * @param offset its first byte @param v the value @param order its byte order
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an order other than the two or
     *         an empty writer, then TAZEL_RANGE as patch_bytes().  Nothing
     *         is written on a failure
     */
    template <class T>
    [[nodiscard]] tazel_status patch(size_t offset, detail::identity_t<T> v, tazel_endian order) noexcept {
        detail::check_field<T>();
        if (s_.data == nullptr || !engine::layout::is_valid_order(order)) return TAZEL_INVALID_ARG;
        const size_t done = written_bytes();
        if (offset > done || sizeof(T) > done - offset) return TAZEL_RANGE;
        engine::layout::store_uint<detail::bits_t<T>>(s_.data + offset, engine::layout::needs_swap(order),
                                                     engine::layout::bit_cast<detail::bits_t<T>>(v));
        engine::bits::reload_tail(&s_, &t_);
        return TAZEL_OK;
    }
    /** Overwrites a 24-bit field in the writer's order. @param offset its first byte @param v 0 to 0xFFFFFF @return as patch_u24(offset, v, order) */
    [[nodiscard]] tazel_status patch_u24(size_t offset, uint32_t v) noexcept { return patch_u24(offset, v, order()); }
    /**
     * Overwrites a 24-bit field in the given order (a FLAC frame size, an
     * MPEG-TS length).  Records nothing.
     * @param offset its first byte @param v 0 to 0xFFFFFF @param order its byte order
     * @return as patch<T>(); TAZEL_INVALID_ARG for a value above 0xFFFFFF
     */
    [[nodiscard]] tazel_status patch_u24(size_t offset, uint32_t v, tazel_endian order) noexcept {
        if (s_.data == nullptr || v > 0xFFFFFFu || !engine::layout::is_valid_order(order)) return TAZEL_INVALID_ARG;
        const size_t done = written_bytes();
        if (offset > done || 3 > done - offset) return TAZEL_RANGE;
        engine::layout::store_u24(s_.data + offset, order, v);
        engine::bits::reload_tail(&s_, &t_);
        return TAZEL_OK;
    }
    /**
     * Overwrites a bit field already written, most significant bit first,
     * the bits around it kept.  Records nothing.  The free bits of the byte
     * begun are padding: a patch in the other order may reach them (and so
     * may patch_u32(), over the whole byte), and the next field that goes
     * on into that byte writes over them.
     * @param bit_offset its first bit, as bit_size() counted before it was written
     * @param value the field, which must fit in nbits bits
     * @param nbits 1 to 64
     * @return TAZEL_OK; TAZEL_INVALID_ARG as write_bits(), then TAZEL_RANGE
     *         when the bits do not lie within bit_size().  Nothing is
     *         written on a failure
     */
    [[nodiscard]] tazel_status patch_bits(uint64_t bit_offset, uint64_t value, int nbits) noexcept {
        return patch_bits_in<engine::bits::order::msb>(bit_offset, value, nbits);
    }

private:
    template <class> friend class order_scope;
    template <bit_order> friend class bit_writer;
    template <bit_order> friend class escaped_writer;

    // The bit layer in either order, for these members and bit_writer's.
    static constexpr bool fits(uint64_t value, int nbits) noexcept {
        return nbits >= 1 && nbits <= 64 && (nbits == 64 || value >> nbits == 0);
    }
    template <engine::bits::order O> [[gnu::always_inline]] tazel_status put_bits(uint64_t value, int nbits) noexcept {
        if (!fits(value, nbits)) return TAZEL_INVALID_ARG;  // an empty writer: the engine refuses it
        return engine::bits::put_bits<O>(&s_, &t_, value, static_cast<unsigned>(nbits));
    }
    template <engine::bits::order O> [[gnu::always_inline]] tazel_status put_signed(int64_t value, int nbits) noexcept {
        if (nbits < 1 || nbits > 64) return TAZEL_INVALID_ARG;
        const int64_t half = nbits == 64 ? 0 : int64_t(1) << (nbits - 1);
        if (nbits < 64 && (value < -half || value >= half)) return TAZEL_INVALID_ARG;
        // The masked field fits: the engine takes it as it is.
        const uint64_t field = engine::layout::bit_cast<uint64_t>(value) & engine::bits::low_mask(unsigned(nbits));
        return engine::bits::put_bits<O>(&s_, &t_, field, static_cast<unsigned>(nbits));
    }
    template <engine::bits::order O> [[gnu::always_inline]] tazel_status put_ue(uint32_t v) noexcept {
        if (v == 0xFFFFFFFFu) return TAZEL_INVALID_ARG;
        uint64_t field = 0;
        unsigned width = 0;
        engine::bits::exp_golomb<O>(v, &field, &width);
        return engine::bits::put_bits<O>(&s_, &t_, field, width);  // 1 to 63 bits, the field within them
    }
    template <engine::bits::order O> [[gnu::always_inline]] tazel_status put_se(int32_t v) noexcept {
        if (v == -0x7FFFFFFF - 1) return TAZEL_INVALID_ARG;
        const uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
        return put_ue<O>(v > 0 ? 2 * magnitude - 1 : 2 * magnitude);
    }
    template <engine::bits::order O> tazel_status patch_bits_in(uint64_t at, uint64_t value, int nbits) noexcept {
        if (s_.data == nullptr || !fits(value, nbits)) return TAZEL_INVALID_ARG;
        const uint64_t done = bit_size();
        if (at > done || uint64_t(nbits) > done - at) return TAZEL_RANGE;
        engine::bits::store_bits_at<O>(s_.data, at, value, unsigned(nbits));
        engine::bits::reload_tail(&s_, &t_);  // a patch may reach the bytes of the last fields
        return TAZEL_OK;
    }
    // The bytes whose every bit is written: all but an open last byte.
    size_t written_bytes() const noexcept { return size() - (engine::bits::free_at_end(&s_, &t_) != 0 ? 1 : 0); }

    engine::writer_state s_;
    engine::bits::tail t_;  // the bytes the last bit fields went into
};
/**
 * A byte order switched on a reader or writer for a scope: the constructor
 * sets it, the destructor puts back the order before, on every way out of
 * the scope.  Both go through set_order(), so the handle records TAZEL_OK
 * when the scope ends.  Neither copied nor moved; make it with
 * with_order().
 * @tparam Handle reader or writer
 */
template <class Handle> class [[nodiscard]] order_scope {
public:
    /** Switches h to order until the scope ends. @param h the reader or writer, which outlives the scope @param order the order inside it */
    order_scope(Handle &h, tazel_endian order) noexcept : h_(h), before_(h.order()), status_(h.set_order(order)) {}
    /** Neither copied nor moved: it restores one handle once. */
    order_scope(const order_scope &) = delete;
    /** Neither copied nor moved. @return never */
    order_scope &operator=(const order_scope &) = delete;
    /** Puts back the order before. */
    ~order_scope() {
        if (status_ == TAZEL_OK) (void)h_.set_order(before_);
    }
    /** Whether the switch was made. @return TAZEL_OK when the order was switched; TAZEL_INVALID_ARG (order kept) otherwise */
    [[nodiscard]] tazel_status status() const noexcept { return status_; }

private:
    Handle &h_;
    tazel_endian before_;
    tazel_status status_;
};

inline order_scope<reader> reader::with_order(tazel_endian order) noexcept { return order_scope<reader>(*this, order); }
inline order_scope<writer> writer::with_order(tazel_endian order) noexcept { return order_scope<writer>(*this, order); }

/// @cond TAZEL_DETAIL
namespace detail {

// Zigzag works on 32 or 64 bits: a narrower integer takes the 32-bit code,
// as it did when it promoted to int32_t.  The type is chosen by width, so
// int, long, long long and int64_t each find theirs on every ABI.
template <class T>
inline constexpr bool zigzag_integer = std::is_integral_v<T> && !same<remove_cvref_t<T>, bool> &&
                                       !is_character<remove_cvref_t<T>> && sizeof(T) <= 8;
template <class T> using zigzag_signed_t = std::conditional_t<(sizeof(T) > 4), int64_t, int32_t>;
template <class T> using zigzag_unsigned_t = std::conditional_t<(sizeof(T) > 4), uint64_t, uint32_t>;

}  // namespace detail
/// @endcond

/**
 * Zigzag encoding of a signed value for a varint: 0, -1, 1, -2 ... become
 * 0, 1, 2, 3 ...  One template for every signed integer type: a 64-bit one
 * (long long, int64_t, long where it is 64 bits) gives a uint64_t, the
 * others (int, int16_t, int8_t, long where it is 32 bits) a uint32_t.
 * @tparam T a signed integer type, not char or bool
 * @param v the value
 * @return its encoding
 */
template <class T> [[nodiscard]] constexpr detail::zigzag_unsigned_t<T> zigzag_encode(T v) noexcept {
    static_assert(detail::zigzag_integer<T> && std::is_signed_v<T>,
                  "tazel: zigzag_encode takes a signed integer (int8_t to int64_t, int, long, long long)");
    using U = detail::zigzag_unsigned_t<T>;
    const auto s = static_cast<detail::zigzag_signed_t<T>>(+v);  // promoted: an int8_t is a number here
    return engine::leb128::zigzag_encode(static_cast<U>(s));
}
/**
 * The signed value a zigzag encoding stands for.  One template for every
 * unsigned integer type: a 64-bit one gives an int64_t, the others an
 * int32_t.
 * @tparam U an unsigned integer type, not bool
 * @param u an encoding
 * @return the signed value
 */
template <class U> [[nodiscard]] constexpr detail::zigzag_signed_t<U> zigzag_decode(U u) noexcept {
    static_assert(detail::zigzag_integer<U> && std::is_unsigned_v<U>,
                  "tazel: zigzag_decode takes an unsigned integer (uint8_t to uint64_t, unsigned, unsigned "
                  "long, unsigned long long)");
    using S = detail::zigzag_signed_t<U>;
    using W = detail::zigzag_unsigned_t<U>;
    const W p = engine::leb128::zigzag_decode(static_cast<W>(u));
    // The pattern as a signed value, with no conversion out of S's range.
    return (p >> (8 * sizeof(W) - 1)) != 0 ? static_cast<S>(-static_cast<S>(~p) - 1) : static_cast<S>(p);
}


}  // namespace tazel

#endif  // TAZEL_WRITER_HPP
