// SPDX-License-Identifier: MIT
/**
 * @file tazel/reader.hpp
 * @brief tazel::reader: a cursor over bytes the caller owns, on the stack.
 */
#ifndef TAZEL_READER_HPP
#define TAZEL_READER_HPP

#include "result.hpp"
#include "engine/reader.hpp"
#include "engine/bits.hpp"
#include "engine/arrays.hpp"
#include "engine/varint_runs.hpp"

namespace tazel {

/// @cond TAZEL_DETAIL
namespace detail {

// The character types: text, never a number or a byte.  signed char and
// unsigned char are int8_t and uint8_t and stay numbers.
template <class T>
inline constexpr bool is_character = same<T, char> || same<T, wchar_t> || same<T, char16_t> || same<T, char32_t>
#if defined(__cpp_char8_t)
                                     || same<T, char8_t>
#endif
    ;

// The integers a field is read or written as: every spelling of the
// widths 1, 2, 4 and 8, chosen by size and signedness (long is 4 bytes on
// 32-bit targets and 8 on 64-bit ones); bool and the character types are
// refused, and so is a const or volatile type.
template <class T>
inline constexpr bool is_field_integer = std::is_integral_v<T> && !std::is_const_v<T> && !std::is_volatile_v<T> &&
                                         !same<T, bool> && !is_character<T> &&
                                         (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
template <class T>
inline constexpr bool is_field_type = is_field_integer<T> || same<T, float> || same<T, double>;

// The unsigned type of a width: it carries a value's bit pattern.
template <size_t N> struct uint_of;
template <> struct uint_of<1> { using type = uint8_t; };
template <> struct uint_of<2> { using type = uint16_t; };
template <> struct uint_of<4> { using type = uint32_t; };
template <> struct uint_of<8> { using type = uint64_t; };
template <class T> using bits_t = typename uint_of<sizeof(T)>::type;

template <class T> constexpr void check_field() noexcept {
    static_assert(is_field_type<T>,
                  "tazel: a field is an integer of 1, 2, 4 or 8 bytes (int8_t to uint64_t, int, long, long long "
                  "and their unsigned forms), float or double; bool and the character types (char, wchar_t, "
                  "char8_t, char16_t, char32_t) are refused: read<uint8_t>() a byte, read_ascii() text");
}
template <class T> constexpr void check_bit_field() noexcept {
    static_assert(is_field_integer<T> && std::is_unsigned_v<T>,
                  "tazel: read_bits<T> takes an unsigned integer type (bool and the character types are "
                  "none of them)");
}

// The element types a reader reads as bytes.
template <class E>
inline constexpr bool is_byte_element = same<E, unsigned char> || same<E, char> || same<E, signed char>
#if __cplusplus >= 201703L && defined(__cpp_lib_byte)
                                        || same<E, std::byte>
#endif
#if defined(__cpp_char8_t)
                                        || same<E, char8_t>
#endif
    ;

// A contiguous range: data() gives a pointer, size() a count.
template <class B, class = void> struct contiguous : std::false_type {};
template <class B>
struct contiguous<B, std::void_t<decltype(std::declval<const B &>().data()),
                                 decltype(static_cast<size_t>(std::declval<const B &>().size()))>>
    : std::is_pointer<decltype(std::declval<const B &>().data())> {};
template <class B> using element_t = std::remove_cv_t<std::remove_pointer_t<decltype(std::declval<const B &>().data())>>;

// A temporary that only borrows its bytes can be read from: a view.  Any
// other temporary owns them (std::vector, std::string, std::array...), and
// they die at the end of the statement that opened the reader.  Where the
// library has ranges, a type says it borrows through
// std::ranges::enable_borrowed_range, which <string_view> declares (it
// specialises it) and <span> specialises for std::span.
template <class B> inline constexpr bool borrows = same<B, std::string_view> || same<B, bytes_view>;
#if __cplusplus >= 202002L && defined(__cpp_lib_ranges)
template <class B>
inline constexpr bool borrows_bytes = borrows<B> || std::ranges::enable_borrowed_range<B>;
#else
template <class B> inline constexpr bool borrows_bytes = borrows<B>;
#endif

}  // namespace detail
/// @endcond

// ------------------------------------------------------- records and arrays

/** A 24-bit unsigned field of a record: reader::read_record() stores it in value. */
struct u24_field {
    uint32_t &value; /**< where the field goes, 0 to 0xFFFFFF */
};
/** A 24-bit two's-complement field of a record: reader::read_record() stores it in value. */
struct i24_field {
    int32_t &value; /**< where the field goes, -0x800000 to 0x7FFFFF */
};
/**
 * Marks a record field as 24 bits wide: r.read_record(a, as_u24(b), c).
 * @param value where the field goes
 * @return the field, for reader::read_record()
 */
[[nodiscard]] inline u24_field as_u24(uint32_t &value) noexcept { return u24_field{value}; }
/**
 * Marks a record field as a 24-bit two's-complement value.
 * @param value where the field goes
 * @return the field, for reader::read_record()
 */
[[nodiscard]] inline i24_field as_i24(int32_t &value) noexcept { return i24_field{value}; }

/// @cond TAZEL_DETAIL
namespace detail {

// What a record field is: its width in the data and how it is stored.  A
// field is a variable of read<T>()'s types, an array of them or of bytes
// (copied as they are), or a 24-bit field.
template <class F, class = void> struct record_field {
    static constexpr bool accepted = false;
    static constexpr size_t width = 1;
    template <class X> static void load(const unsigned char *, bool, X &&) noexcept {}
};
template <class T> struct record_field<T &, std::enable_if_t<is_field_type<T>>> {
    static constexpr bool accepted = true;
    static constexpr size_t width = sizeof(T);
    static void load(const unsigned char *p, bool swap, T &out) noexcept {
        out = engine::layout::bit_cast<T>(engine::layout::load_uint<bits_t<T>>(p, swap));
    }
};
template <class E, size_t N>
struct record_field<E (&)[N], std::enable_if_t<is_field_type<E> || is_byte_element<E>>> {
    static constexpr bool accepted = true;
    static constexpr size_t width = N * sizeof(E);
    static void load(const unsigned char *p, bool swap, E (&out)[N]) noexcept {
        if constexpr (sizeof(E) == 1) {
            memcpy(out, p, N);
        } else {
            for (size_t k = 0; k < N; ++k)
                out[k] = engine::layout::bit_cast<E>(engine::layout::load_uint<bits_t<E>>(p + k * sizeof(E), swap));
        }
    }
};
template <> struct record_field<u24_field> {
    static constexpr bool accepted = true;
    static constexpr size_t width = 3;
    static void load(const unsigned char *p, bool swap, u24_field f) noexcept {
        f.value = engine::layout::load_u24(p, engine::order_of(swap));
    }
};
template <> struct record_field<i24_field> {
    static constexpr bool accepted = true;
    static constexpr size_t width = 3;
    static void load(const unsigned char *p, bool swap, i24_field f) noexcept {
        f.value = engine::layout::sign_extend_u24(engine::layout::load_u24(p, engine::order_of(swap)));
    }
};
// The 24-bit fields are values, however they are passed.
template <class F>
using record_field_of = record_field<std::conditional_t<
    same<remove_cvref_t<F>, u24_field> || same<remove_cvref_t<F>, i24_field>, remove_cvref_t<F>, F>>;

template <class F> constexpr void check_record_field() noexcept {
    static_assert(record_field_of<F>::accepted,
                  "tazel: read_record takes its fields as variables (not const) of read<T>()'s types (integers of "
                  "1, 2, 4 or 8 bytes, float, double), arrays of those or of bytes (char, uint8_t, std::byte), and "
                  "as_u24()/as_i24() for 24-bit fields");
}

template <class T> constexpr void check_array_element() noexcept {
    static_assert(is_field_type<T>,
                  "tazel: read_array and write_array take arrays of integers of 1, 2, 4 or 8 bytes, float or "
                  "double (not const, for a read); bool and the character types are refused: bytes go through "
                  "read_bytes() and write_bytes()");
}

// A contiguous range of values: a pointer to its first and its count.  A C
// array, or anything with data() giving a pointer and size() a count.
template <class R, class = void> struct values_of {
    static constexpr bool is_range = false;
};
template <class R>
struct values_of<R, std::void_t<decltype(std::declval<R &>().data()), decltype(std::declval<R &>().size())>> {
    static constexpr bool is_range = std::is_pointer_v<decltype(std::declval<R &>().data())>;
    using element = std::remove_pointer_t<decltype(std::declval<R &>().data())>;
    static element *data(R &r) noexcept { return r.data(); }
    static size_t size(R &r) noexcept { return static_cast<size_t>(r.size()); }
};
template <class E, size_t N> struct values_of<E[N]> {
    static constexpr bool is_range = true;
    using element = E;
    static E *data(E (&r)[N]) noexcept { return r; }
    static size_t size(E (&)[N]) noexcept { return N; }
};
template <class R> inline constexpr bool is_value_range = values_of<std::remove_reference_t<R>>::is_range;

}  // namespace detail
/// @endcond

/**
 * Where the next bit of a byte stands: bit_reader, bit_writer,
 * escaped_reader and escaped_writer take it as a template argument, so the
 * order costs nothing at run time.  tazel::reader and tazel::writer's own
 * bit fields are msb_first.
 */
enum class bit_order {
    msb_first, /**< the first bit is a byte's highest (FLAC, H.264, MPEG, PNG's filters...) */
    lsb_first  /**< the first bit is a byte's lowest, and a field's first bit its lowest (DEFLATE, Vorbis, Opus) */
};

/**
 * A value read from a variable-length code, with the bits its code took
 * (reader::read_ue_sized(), read_se_sized()).
 * @tparam T the value's type
 */
template <class T> struct sized {
    T value{};         /**< the value */
    unsigned bits = 0; /**< the length of its code in bits */
};

/** A start code found by reader::find_start_code(): 00 00 01, or 00 00 00 01. */
struct start_code {
    size_t offset = 0; /**< its first byte, from the reader's start (as tell()) */
    size_t size = 0;   /**< 3 or 4: the unit after it starts at offset + size */
};

/**
 * A cursor over bytes the caller owns: every read of tazel.h and more, on
 * the stack, run in place by the library's own engine (no handle, no
 * allocation, no call into the library).
 *
 * A reader is a small value: copying it makes a second cursor over the
 * same bytes.  It borrows the bytes, as every view taken from it does: keep
 * them alive as long as the reader and its views are used.  A
 * default-constructed reader is one over no bytes: it answers as any
 * reader at the end of its data (TAZEL_EOF for a read at the cursor,
 * TAZEL_RANGE for an absolute read, success for a read of nothing).
 *
 * What each read answers and leaves on a failure is what the C read of the
 * same name answers and leaves (tazel.h): both faces run the same code.
 * Every byte-level read first skips the rest of a byte partly consumed by
 * read_bits(); a failure keeps that skip unless its entry says the cursor
 * is put back exactly.  The reader records each status the engine answers,
 * as the C handle does (last_error()); the result is what to trust.
 *
 * Sub-readers (sub_reader()) are readers too, of any depth: tell() counts
 * from a reader's own start, absolute_tell() from the start of the bytes
 * the outermost reader was opened over, or from the offset that open() was
 * given for a copy.
 */
class reader {
public:
    /** A reader over no bytes, as at the end of any data. */
    reader() noexcept { engine::open_reader(&s_, nullptr, 0, engine::layout::needs_swap(TAZEL_BIG_ENDIAN)); }

    // --------------------------------------------------------------- opening

    /**
     * A reader over size bytes at data.
     * @param data   the bytes, kept alive by the caller; may be null when size is 0
     * @param size   the number of bytes
     * @param order  the byte order of multi-byte reads
     * @param base_offset  where these bytes stand in a larger whole (a copy
     *        of part of a file, an unescaped unit): absolute_tell() counts
     *        from it; 0 by default
     * @return the reader; TAZEL_INVALID_ARG for null data with a size, an
     *         order other than the two, or base_offset + size past SIZE_MAX
     */
    [[nodiscard]] static result<reader> open(const void *data, size_t size, tazel_endian order,
                                             size_t base_offset = 0) noexcept {
        if ((data == nullptr && size != 0) || !engine::layout::is_valid_order(order) || size > SIZE_MAX - base_offset)
            return result<reader>::fail(TAZEL_INVALID_ARG);
        return reader(static_cast<const unsigned char *>(data), size, engine::layout::needs_swap(order), base_offset);
    }
    /**
     * A reader over a contiguous range of bytes: a std::vector, std::array,
     * std::string_view, std::span or C array of uint8_t, char or std::byte,
     * a bytes_view.  A temporary is refused at compile time unless it only
     * borrows its bytes (std::string_view, std::span, bytes_view): an
     * owner's bytes die at the end of the statement.
     * @tparam Bytes the range; its elements are 1 byte
     * @param bytes the bytes, kept alive by the caller
     * @param order the byte order
     * @param base_offset as open(data, size, order, base_offset)
     * @return as open(data, size, order, base_offset)
     */
    template <class Bytes, std::enable_if_t<detail::contiguous<detail::remove_cvref_t<Bytes>>::value, int> = 0>
    [[nodiscard]] static result<reader> open(Bytes &&bytes, tazel_endian order, size_t base_offset = 0) noexcept {
        using B = detail::remove_cvref_t<Bytes>;
        static_assert(detail::is_byte_element<detail::element_t<B>>,
                      "tazel: reader::open takes bytes: a range whose elements are uint8_t, char or std::byte; "
                      "the range passed holds elements of another type (open a reader over their bytes)");
        static_assert(std::is_lvalue_reference_v<Bytes> || detail::borrows_bytes<B>,
                      "tazel: reader::open over a temporary that owns its bytes (a std::vector, std::string or "
                      "std::array rvalue) would read them after they are freed: keep them in a variable that "
                      "outlives the reader, or pass a view (std::string_view, std::span, bytes_view)");
        return open(static_cast<const void *>(bytes.data()), static_cast<size_t>(bytes.size()), order, base_offset);
    }
    /**
     * A reader over text: a std::string_view, or a string literal (its
     * terminating NUL not counted).
     * @param bytes the bytes, kept alive by the caller @param order the byte order
     * @param base_offset as open(data, size, order, base_offset)
     * @return as open(data, size, order, base_offset)
     */
    [[nodiscard]] static result<reader> open(std::string_view bytes, tazel_endian order,
                                             size_t base_offset = 0) noexcept {
        return open(static_cast<const void *>(bytes.data()), bytes.size(), order, base_offset);
    }
    /**
     * A reader over a C array of bytes, every element of it.  An array of
     * char is text and goes to open(std::string_view), so a string literal
     * is read without its NUL.
     * @tparam E uint8_t, signed char, std::byte or char8_t @tparam N the array's length
     * @param bytes the array @param order the byte order @param base_offset as open(data, size, order, base_offset)
     * @return as open(data, size, order, base_offset)
     */
    template <class E, size_t N, std::enable_if_t<!detail::same<E, char>, int> = 0>
    [[nodiscard]] static result<reader> open(const E (&bytes)[N], tazel_endian order, size_t base_offset = 0) noexcept {
        static_assert(detail::is_byte_element<E>,
                      "tazel: reader::open takes bytes: an array of uint8_t or std::byte (an array of char "
                      "is text: it is read as a std::string_view)");
        return open(static_cast<const void *>(bytes), N, order, base_offset);
    }

    // -------------------------------------------------------------- position

    /** The cursor. @return the byte position, from this reader's start */
    [[nodiscard]] size_t tell() const noexcept { return static_cast<size_t>(s_.cur - s_.data); }
    /** What is left to read. @return the bytes from the byte position to the end */
    [[nodiscard]] size_t remaining() const noexcept { return engine::bytes_left(&s_); }
    /** The data's length. @return the number of bytes */
    [[nodiscard]] size_t size() const noexcept { return engine::data_size(&s_); }
    /** The data. @return its first byte; null for a default reader */
    [[nodiscard]] const uint8_t *data() const noexcept { return s_.data; }
    /**
     * Where this reader's bytes stand in the outermost whole: 0 for a
     * reader opened without an offset, the given offset for one opened
     * with it, plus the body offsets down a chain of sub_reader() calls.
     * @return the offset
     */
    [[nodiscard]] size_t base_offset() const noexcept { return base_; }
    /**
     * The byte position in the outermost whole, what an error message
     * about a file names.  After a failed read it tells where that read
     * left the cursor.
     * @return base_offset() + tell()
     */
    [[nodiscard]] size_t absolute_tell() const noexcept { return base_ + tell(); }
    /** The status recorded last, as tazel_last_error(). @return the record */
    [[nodiscard]] tazel_status last_error() const noexcept { return s_.last_error; }

    /**
     * Moves the cursor to a byte position, clearing the bit position.
     * @param pos the new position; size() itself is allowed
     * @return TAZEL_OK; TAZEL_RANGE beyond the end, nothing moved
     */
    [[nodiscard]] tazel_status seek(size_t pos) noexcept { return engine::seek(&s_, pos); }
    /**
     * Moves the cursor delta bytes from the byte position (negative: back),
     * clearing the bit position as seek() does.
     * @param delta the distance, either way
     * @return TAZEL_OK; TAZEL_RANGE, nothing moved, when the target lies
     *         before the start or past the end
     */
    [[nodiscard]] tazel_status seek_relative(ptrdiff_t delta) noexcept {
        const size_t pos = tell();
        if (delta < 0) {
            const size_t back = static_cast<size_t>(-(delta + 1)) + 1;  // -delta, which no ptrdiff_t overflows
            if (back > pos) return engine::record(&s_, TAZEL_RANGE);
            return seek(pos - back);
        }
        if (static_cast<size_t>(delta) > size() - pos) return engine::record(&s_, TAZEL_RANGE);
        return seek(pos + static_cast<size_t>(delta));
    }
    /**
     * Moves the cursor to back bytes before the end.
     * @param back the distance from the end; 0 is the end itself
     * @return TAZEL_OK; TAZEL_RANGE, nothing moved, when back exceeds the size
     */
    [[nodiscard]] tazel_status seek_from_end(size_t back) noexcept {
        if (back > size()) return engine::record(&s_, TAZEL_RANGE);
        return seek(size() - back);
    }
    /**
     * Passes n bytes, as tazel_skip().
     * @param n the count, any value
     * @return TAZEL_OK; TAZEL_EOF when fewer remain, the cursor aligned and not moved
     */
    [[nodiscard]] tazel_status skip(size_t n) noexcept { return engine::read_run(&s_, nullptr, n); }
    /** Skips the rest of a partly consumed byte, as tazel_bit_align(); records nothing. */
    void align() noexcept { engine::align_to_byte(&s_); }

    // ------------------------------------------------------------ byte order

    /** The byte order of multi-byte reads. @return the order */
    [[nodiscard]] tazel_endian order() const noexcept { return engine::order_of(s_.swap); }
    /**
     * Sets the byte order, as tazel_set_endian().
     * @param order the new order
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an order other than the two (kept)
     */
    [[nodiscard]] tazel_status set_order(tazel_endian order) noexcept { return engine::set_order(&s_, order); }
    /**
     * The order switched for a scope: the order before comes back when the
     * returned object dies, whichever way the scope is left.
     * @param order the order inside the scope
     * @return the guard; its status() tells whether the switch was made
     */
    [[nodiscard]] order_scope<reader> with_order(tazel_endian order) noexcept;

    // ------------------------------------------------------ fixed-width reads

    /**
     * The value at the cursor, by its type, in the reader's order (as
     * tazel_u8() ... tazel_f64()).
     * @tparam T an integer of 1, 2, 4 or 8 bytes by any spelling (int8_t,
     *         int, long, long long...; long is 4 bytes on 32-bit targets and
     *         8 on 64-bit ones), float or double; bool and the character
     *         types are refused at compile time
     * @return the value, the cursor past it; TAZEL_EOF when fewer bytes
     *         than its width remain, the cursor aligned and not moved
     */
    template <class T> [[nodiscard]] result<T> read() noexcept {
        detail::check_field<T>();
        T v{};
        const bool swap = s_.swap;
        const tazel_status st = engine::take_uint_as<detail::bits_t<T>>(&s_, swap, &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return v;
    }
    /**
     * read<T>() in the given order, whatever the reader's; the reader's
     * order is left alone.
     * @tparam T as read<T>() @param order the byte order of this one value
     * @return as read<T>(); TAZEL_INVALID_ARG for an order other than the
     *         two, nothing moved or recorded
     */
    template <class T> [[nodiscard]] result<T> read(tazel_endian order) noexcept {
        detail::check_field<T>();
        if (!engine::layout::is_valid_order(order)) return result<T>::fail(TAZEL_INVALID_ARG);
        T v{};
        const tazel_status st = engine::take_uint_as<detail::bits_t<T>>(&s_, engine::layout::needs_swap(order), &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return v;
    }
    /**
     * The next value without moving, as tazel_peek_u8() ... tazel_peek_u64().
     * @tparam T as read<T>()
     * @return the value; TAZEL_EOF when fewer bytes remain.  Success or
     *         failure, the cursor stays exactly where it was
     */
    template <class T> [[nodiscard]] result<T> peek() noexcept { return peek<T>(order()); }
    /**
     * peek<T>() in the given order.
     * @tparam T as read<T>() @param order the byte order of this value
     * @return as peek<T>(); TAZEL_INVALID_ARG for an order other than the two, nothing recorded
     */
    template <class T> [[nodiscard]] result<T> peek(tazel_endian order) noexcept {
        detail::check_field<T>();
        if (!engine::layout::is_valid_order(order)) return result<T>::fail(TAZEL_INVALID_ARG);
        detail::bits_t<T> b{};
        const tazel_status st = engine::peek_uint(&s_, engine::layout::needs_swap(order), &b);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return engine::layout::bit_cast<T>(b);
    }
    /**
     * The value at offset from the reader's start; the cursor plays no
     * part (as tazel_u8_at() ... tazel_u64_at()).
     * @tparam T as read<T>() @param offset the value's first byte
     * @return the value; TAZEL_RANGE unless it lies wholly inside the data
     */
    template <class T> [[nodiscard]] result<T> read_at(size_t offset) noexcept { return read_at<T>(offset, order()); }
    /**
     * read_at<T>() in the given order.
     * @tparam T as read<T>() @param offset the value's first byte @param order its byte order
     * @return as read_at<T>(); TAZEL_INVALID_ARG for an order other than the two, nothing recorded
     */
    template <class T> [[nodiscard]] result<T> read_at(size_t offset, tazel_endian order) noexcept {
        detail::check_field<T>();
        if (!engine::layout::is_valid_order(order)) return result<T>::fail(TAZEL_INVALID_ARG);
        detail::bits_t<T> b{};
        const tazel_status st = engine::read_uint_at(&s_, engine::layout::needs_swap(order), offset, &b);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return engine::layout::bit_cast<T>(b);
    }
    /**
     * Reads each argument in turn by its type, as read<T>() would, and
     * stops at the first failure.
     * @param out the fields, each one of read<T>()'s types; the failed one
     *            and those after it are untouched
     * @return TAZEL_OK, or the first failure's status, the cursor where that
     *         read left it; and the number of fields read, which on a
     *         failure is the failed field's index (fields_status)
     */
    template <class... T> [[nodiscard]] fields_status read_into(T &...out) noexcept {
        (detail::check_field<T>(), ...);
        tazel_status st = TAZEL_OK;
        size_t done = 0;
        const bool swap = s_.swap;
        (void)((st = engine::take_uint_as<detail::bits_t<T>>(&s_, swap, &out), st == TAZEL_OK && (++done, true)) &&
               ...);
        return fields_status(st, done);
    }
    /**
     * A 24-bit unsigned field in the reader's order.
     * @return the value, 0 to 0xFFFFFF; failures as read_u24(order)
     */
    [[nodiscard]] result<uint32_t> read_u24() noexcept { return read_u24(order()); }
    /**
     * A 24-bit unsigned field in the given order.
     * @param order the byte order of this one field
     * @return the value, 0 to 0xFFFFFF; TAZEL_EOF when fewer than three
     *         bytes remain, the cursor aligned and not moved (as
     *         read_bytes()); TAZEL_INVALID_ARG for an order other than the
     *         two, nothing moved or recorded
     */
    [[nodiscard]] result<uint32_t> read_u24(tazel_endian order) noexcept {
        if (!engine::layout::is_valid_order(order)) return result<uint32_t>::fail(TAZEL_INVALID_ARG);
        const unsigned char *p = engine::byte_start(&s_);
        const tazel_status st = engine::read_run(&s_, nullptr, 3);
        if (st != TAZEL_OK) return result<uint32_t>::fail(st);
        return engine::layout::load_u24(p, order);
    }
    /** A 24-bit two's-complement field in the reader's order. @return -0x800000 to 0x7FFFFF; failures as read_u24(order) */
    [[nodiscard]] result<int32_t> read_i24() noexcept { return read_i24(order()); }
    /**
     * A 24-bit two's-complement field in the given order.
     * @param order the byte order of this one field
     * @return the value, -0x800000 to 0x7FFFFF; failures as read_u24(order)
     */
    [[nodiscard]] result<int32_t> read_i24(tazel_endian order) noexcept {
        result<uint32_t> u = read_u24(order);
        if (!u) return result<int32_t>::fail(u.status());
        return engine::layout::sign_extend_u24(*u);
    }

    // ---------------------------------------------------------- runs of bytes

    /**
     * Copies the next n bytes, as tazel_bytes().
     * @param dst room for n bytes (may be null when n is 0) @param n the count
     * @return TAZEL_OK; TAZEL_EOF when fewer remain (nothing copied, the
     *         cursor aligned and not moved); TAZEL_INVALID_ARG for a null dst
     *         with a count, nothing moved or recorded
     */
    [[nodiscard]] tazel_status read_bytes(void *dst, size_t n) noexcept {
        if (dst == nullptr && n != 0) return TAZEL_INVALID_ARG;
        return engine::read_run(&s_, dst, n);
    }
    /** Copies a fixed-length text field, as tazel_ascii(). @param dst room for n characters @param n the count @return as read_bytes() */
    [[nodiscard]] tazel_status read_ascii(char *dst, size_t n) noexcept { return read_bytes(dst, n); }
    /**
     * The next n bytes, in place: no copy; the cursor moves past them.
     * @param n the count; 0 gives an empty view anywhere
     * @return the view; TAZEL_EOF when fewer remain, the cursor aligned and not moved (as skip())
     */
    [[nodiscard]] result<bytes_view> view(size_t n) noexcept {
        const tazel_status st = engine::read_run(&s_, nullptr, n);
        if (st != TAZEL_OK) return result<bytes_view>::fail(st);
        return bytes_view(s_.cur - n, n);
    }
    /**
     * n bytes at offset from the reader's start, in place; the cursor plays
     * no part and nothing is recorded.
     * @param offset the first byte @param n the count
     * @return the view; TAZEL_RANGE unless it lies wholly inside the data
     */
    [[nodiscard]] result<bytes_view> view_at(size_t offset, size_t n) const noexcept {
        if (offset > size() || n > size() - offset) return result<bytes_view>::fail(TAZEL_RANGE);
        return bytes_view(s_.data + offset, n);
    }
    /**
     * A fixed-length text field (a four-character code, a padded name) as a
     * view into the data: the n bytes as they are, zero bytes included.
     * @param n the length of the field
     * @return the view; failures as view(n)
     */
    [[nodiscard]] result<std::string_view> text_view(size_t n) noexcept {
        result<bytes_view> v = view(n);
        if (!v) return result<std::string_view>::fail(v.status());
        return std::string_view(reinterpret_cast<const char *>(v->data()), n);
    }
    /**
     * A reader over exactly the next n bytes, in this reader's order; this
     * reader moves past them.  No allocation, at any depth.  The
     * sub-reader's base_offset() is where its bytes stand in the outermost
     * whole; a record that runs past its body then fails inside it.
     * @param n the size of the body
     * @return the sub-reader; TAZEL_EOF when fewer than n bytes remain, this
     *         reader then aligned and not moved (as view(n))
     */
    [[nodiscard]] result<reader> sub_reader(size_t n) noexcept {
        result<bytes_view> body = view(n);
        if (!body) return result<reader>::fail(body.status());
        return reader(body->data(), n, s_.swap, base_ + static_cast<size_t>(body->data() - s_.data));
    }

    // ------------------------------------------------------ strings, varints

    /**
     * A u32-prefixed string copied to dst with its terminator, as
     * tazel_string_u32().
     * @param dst room for dst_size bytes @param dst_size its size @param max_len the longest length accepted
     * @return the length; TAZEL_TOO_LARGE, TAZEL_EOF as tazel_string_u32(),
     *         the cursor put back exactly; TAZEL_INVALID_ARG for a null dst,
     *         nothing moved or recorded
     */
    [[nodiscard]] TAZEL_HPP_INLINE result<size_t> read_string_u32(char *dst, size_t dst_size, size_t max_len) noexcept {
        if (dst == nullptr) return result<size_t>::fail(TAZEL_INVALID_ARG);
        size_t n = 0;
        // One call for each order, so that the read's own load of the order
        // is known in each and its byte-order select drops out: with the
        // reader in memory, that select stood on the cursor's chain from one
        // string to the next.  The two calls are the same on purpose.
        // NOLINTNEXTLINE(bugprone-branch-clone)
        const tazel_status st = s_.swap ? engine::read_string<true>(&s_, dst, dst_size, max_len, &n)
                                        : engine::read_string<true>(&s_, dst, dst_size, max_len, &n);
        if (st != TAZEL_OK) return result<size_t>::fail(st);
        return n;
    }
    /**
     * A u32-prefixed string (the prefix in the reader's order) as a view
     * into the data: all or nothing as read_string_u32(), but no copy.
     * @param max_len the longest length accepted
     * @return the payload; TAZEL_TOO_LARGE when its length exceeds max_len
     *         (tested first), TAZEL_EOF when the prefix or the payload is cut
     *         short.  A failure moves nothing, the bit position included.
     */
    [[nodiscard]] result<std::string_view> string_view_u32(size_t max_len) noexcept {
        const unsigned char *p = engine::byte_start(&s_);
        const size_t left = static_cast<size_t>(s_.end - p);
        tazel_status st = TAZEL_OK;
        size_t len = 0;
        if (left < engine::layout::string_prefix) {
            st = TAZEL_EOF;
        } else {
            len = engine::layout::load_uint<uint32_t>(p, s_.swap);
            if (len > max_len) st = TAZEL_TOO_LARGE;
            else if (len > left - engine::layout::string_prefix) st = TAZEL_EOF;
        }
        if (st != TAZEL_OK) return result<std::string_view>::fail(engine::record(&s_, st));
        const unsigned char *payload = p + engine::layout::string_prefix;
        engine::set_cursor(&s_, payload + len, 0);
        engine::record(&s_, TAZEL_OK);
        return std::string_view(reinterpret_cast<const char *>(payload), len);
    }
    /**
     * A NUL-terminated string as a view into the data; the NUL is consumed.
     * @param max_len the longest string accepted, the NUL not counted
     * @return the bytes before the NUL; TAZEL_TOO_LARGE when the next
     *         max_len + 1 bytes hold none, TAZEL_EOF when the data ends
     *         first.  On a failure the cursor has only skipped a partly
     *         consumed byte.
     */
    [[nodiscard]] result<std::string_view> cstring_view(size_t max_len) noexcept {
        engine::align_to_byte(&s_);
        const size_t left = remaining();
        const char *p = reinterpret_cast<const char *>(s_.cur);
        const bool capped = max_len < left;
        const size_t scan = capped ? max_len + 1 : left;
        const char *nul = scan == 0 ? nullptr : std::char_traits<char>::find(p, scan, '\0');
        if (nul == nullptr) return result<std::string_view>::fail(engine::record(&s_, capped ? TAZEL_TOO_LARGE : TAZEL_EOF));
        const size_t len = static_cast<size_t>(nul - p);
        (void)engine::read_run(&s_, nullptr, len + 1);
        return std::string_view(p, len);
    }
    /**
     * An unsigned LEB128 varint, as tazel_leb128().
     * @param max_bytes the most bytes it may take (10 and above: 10)
     * @return the value; TAZEL_EOF when cut short, TAZEL_INVALID_ARG for a
     *         tenth byte that continues or max_bytes 0; the cursor stays at
     *         the (aligned) start
     */
    [[nodiscard]] TAZEL_HPP_INLINE result<uint64_t> read_leb128(size_t max_bytes = 10) noexcept {
        uint64_t v = 0;
        const tazel_status st = engine::read_leb128(&s_, &v, max_bytes);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * Bytes prefixed by their count as a LEB128 varint (a protobuf
     * length-delimited field), as a view into the data: no copy.  All or
     * nothing: a failure leaves the cursor at the (aligned) start of the prefix.
     * @param max_len the longest count accepted
     * @return the payload, the cursor past it; TAZEL_TOO_LARGE when the
     *         count exceeds max_len (tested before the payload, so it wins
     *         over a payload cut short); TAZEL_EOF when the prefix or the
     *         payload is cut short; TAZEL_INVALID_ARG for a prefix whose
     *         tenth byte continues
     */
    [[nodiscard]] result<bytes_view> view_leb128(size_t max_len) noexcept {
        engine::align_to_byte(&s_);
        const unsigned char *start = s_.cur;
        uint64_t len = 0;
        tazel_status st = engine::read_leb128(&s_, &len, engine::leb128::max_bytes);
        if (st != TAZEL_OK) return result<bytes_view>::fail(st);  // the cursor stayed at the start
        if (len > max_len) st = TAZEL_TOO_LARGE;
        else if (len > remaining()) st = TAZEL_EOF;
        if (st != TAZEL_OK) {
            engine::set_cursor(&s_, start, 0);
            return result<bytes_view>::fail(engine::record(&s_, st));
        }
        const size_t n = static_cast<size_t>(len);
        const unsigned char *payload = s_.cur;
        s_.cur = payload + n;
        return bytes_view(payload, n);
    }
    /**
     * A string prefixed by its length as a LEB128 varint (a protobuf string
     * field), as a view into the data; none of its bytes is tested.
     * @param max_len the longest length accepted
     * @return the payload; failures and the cursor as view_leb128()
     */
    [[nodiscard]] result<std::string_view> string_view_leb128(size_t max_len) noexcept {
        result<bytes_view> v = view_leb128(max_len);
        if (!v) return result<std::string_view>::fail(v.status());
        return std::string_view(reinterpret_cast<const char *>(v->data()), v->size());
    }
    /**
     * Finds a start code: the first offset from the cursor at which four
     * bytes, taken most significant first whatever the reader's order,
     * equal pattern in the bits that mask keeps ((word & mask) == pattern).
     * The search first skips the rest of a byte partly consumed by bits,
     * which stays skipped; a match may start at the cursor itself.
     * @param mask the bits that count, 0xFFFFFFFF for an exact word
     * @param pattern the word to find
     * @return the match's offset from the reader's start (as tell()), the
     *         cursor then at the match's first byte; TAZEL_EOF when no four
     *         bytes from the cursor on match (fewer than four left
     *         included), the cursor not moved; TAZEL_INVALID_ARG when
     *         pattern has a bit that mask clears (it could never match),
     *         nothing moved or recorded
     */
    [[nodiscard]] result<size_t> scan_u32(uint32_t mask, uint32_t pattern) noexcept {
        if ((pattern & ~mask) != 0) return result<size_t>::fail(TAZEL_INVALID_ARG);
        engine::align_to_byte(&s_);
        const size_t left = remaining();
        if (left < 4) return result<size_t>::fail(engine::record(&s_, TAZEL_EOF));
        const uint8_t *p = s_.cur;
        uint32_t word = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        for (size_t i = 3; i < left; ++i) {
            word = word << 8 | p[i];
            if ((word & mask) == pattern) {
                s_.cur = p + (i - 3);
                engine::record(&s_, TAZEL_OK);
                return tell();
            }
        }
        return result<size_t>::fail(engine::record(&s_, TAZEL_EOF));
    }

    // ------------------------------------------------------------ bit fields

    /**
     * The next bits, most significant first, as tazel_bits().
     * @param nbits 1 to 64
     * @return the bits, right-aligned; TAZEL_EOF when fewer remain, every
     *         bit that was left then consumed; TAZEL_INVALID_ARG for nbits
     *         outside 1-64, nothing moved
     */
    [[nodiscard]] TAZEL_HPP_INLINE result<uint64_t> read_bits(int nbits) noexcept {
        uint64_t v = 0;
        const tazel_status st = engine::read_bits(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * read_bits() into the unsigned type asked for, so that a header field
     * needs no cast: read_bits<uint8_t>(5).
     * @tparam T an unsigned integer type (bool and the character types are
     *           refused at compile time)
     * @param nbits 1 to the width of T
     * @return the bits, right-aligned, or read_bits()'s status;
     *         TAZEL_INVALID_ARG for nbits outside 1 to the width of T, in
     *         which case nothing moves and nothing is recorded
     */
    template <class T> [[nodiscard]] result<T> read_bits(int nbits) noexcept {
        detail::check_bit_field<T>();
        if (nbits < 1 || nbits > int(8 * sizeof(T))) return result<T>::fail(TAZEL_INVALID_ARG);
        uint64_t v = 0;
        const tazel_status st = engine::read_bits(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return static_cast<T>(v);
    }
    /**
     * An Exp-Golomb code ue(v) over read_bits(): k zero bits, a one, k more bits.
     * @return the value, 0 to 2^32 - 2; TAZEL_INVALID_ARG after 32 zero
     *         bits, which are then consumed; TAZEL_EOF when the data ends,
     *         every bit that was left then consumed (as read_bits())
     */
    [[nodiscard]] result<uint32_t> read_ue() noexcept {
        // One window for the whole code; a failure then consumes as a read
        // of one bit at a time would: 32 zeros, or every bit left.
        uint32_t v = 0;
        unsigned len = 0;
        const tazel_status st = msb_bits::ue(&s_, &v, &len);
        if (__builtin_expect(st == TAZEL_OK, 1)) return v;
        if (st == TAZEL_TOO_LARGE) {
            (void)engine::bits::plain::skip(&s_, 32);
            return result<uint32_t>::fail(engine::record(&s_, TAZEL_INVALID_ARG));
        }
        engine::bits::plain::consume_rest(&s_);
        return result<uint32_t>::fail(st);
    }
    /**
     * An Exp-Golomb code se(v): ue(v) k mapped to (k + 1) / 2 when k is odd,
     * -(k / 2) when even.
     * @return the value, -(2^31 - 1) to 2^31 - 1; failures as read_ue()
     */
    [[nodiscard]] result<int32_t> read_se() noexcept {
        result<uint32_t> k = read_ue();
        if (!k) return result<int32_t>::fail(k.status());
        const uint32_t half = *k / 2 + (*k & 1u);
        return (*k & 1u) ? static_cast<int32_t>(half) : -static_cast<int32_t>(half);
    }


    // ------------------------------------------------------------ bit layer
    // Most significant bit first, as read_bits(); bit_reader<bit_order::
    // lsb_first> reads the other order over the same cursor.  Unlike
    // read_bits(), read_ue() and read_se(), every read here moves nothing on
    // a failure.

    /**
     * The bit position.
     * @return the bits from this reader's start to the next bit: tell() * 8
     *         plus the bits already taken from the byte at tell()
     */
    [[nodiscard]] uint64_t bit_tell() const noexcept { return engine::bits::plain::bit_tell(&s_); }
    /** The bit position in the outermost whole. @return base_offset() * 8 + bit_tell() */
    [[nodiscard]] uint64_t absolute_bit_tell() const noexcept { return uint64_t(base_) * 8 + bit_tell(); }
    /** What is left to read, in bits. @return size() * 8 - bit_tell() */
    [[nodiscard]] uint64_t bits_left() const noexcept { return engine::bits::plain::bits_left(&s_); }
    /** Whether the next bit starts a byte (H.264's byte_aligned()). @return true when no bit of the byte at tell() is taken */
    [[nodiscard]] bool byte_aligned() const noexcept { return s_.bit_pos == 0; }
    /**
     * The next bits, most significant first, without moving.
     * @param nbits 1 to 64
     * @return the bits, right-aligned; TAZEL_EOF when fewer remain (a
     *         64-bit peek needs 64 bits), TAZEL_INVALID_ARG for nbits
     *         outside 1-64.  Nothing moves either way
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> peek_bits(int nbits) noexcept {
        uint64_t v = 0;
        const tazel_status st = msb_bits::peek(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * Passes nbits bits, any count, from any bit position.
     * @param nbits the count
     * @return TAZEL_OK; TAZEL_EOF when fewer remain, nothing moved
     */
    [[nodiscard]] [[gnu::always_inline]] tazel_status skip_bits(uint64_t nbits) noexcept { return engine::bits::plain::skip(&s_, nbits); }
    /**
     * A unary code: the zero bits before the next one bit, which is taken
     * with them (a Rice quotient, an Exp-Golomb prefix).  A run of any
     * length costs a load per 64 bits.
     * @param max_zeros the longest run accepted
     * @return the number of zeros, the cursor past the one; TAZEL_TOO_LARGE
     *         when more than max_zeros zeros come first (even where the
     *         data then ends), TAZEL_EOF when the data ends before a one
     *         bit.  A failure moves nothing
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_unary(uint64_t max_zeros) noexcept {
        uint64_t v = 0;
        const tazel_status st = msb_bits::unary(&s_, max_zeros, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * A two's-complement bit field (LPC coefficients, warm-up samples, a
     * 33-bit side channel).
     * @param nbits 1 to 64
     * @return the value, -2^(nbits-1) to 2^(nbits-1) - 1; TAZEL_EOF when
     *         fewer bits remain, TAZEL_INVALID_ARG for nbits outside 1-64.
     *         A failure moves nothing
     */
    [[nodiscard]] [[gnu::always_inline]] result<int64_t> read_signed_bits(int nbits) noexcept {
        int64_t v = 0;
        const tazel_status st = msb_bits::read_signed(&s_, nbits, &v);
        if (st != TAZEL_OK) return result<int64_t>::fail(st);
        return v;
    }
    /**
     * A Rice code: a quotient in unary, then k bits; the value is
     * quotient << k | bits (a FLAC residual before zigzag_decode()).  A
     * code that fits in 64 bits is one load.
     * @param k the parameter, 0 to 63
     * @param max_quotient the largest quotient accepted
     * @return the value; TAZEL_TOO_LARGE when the quotient exceeds
     *         max_quotient (as read_unary()) or the value 64 bits, TAZEL_EOF
     *         when the code is cut short, TAZEL_INVALID_ARG for k outside
     *         0-63.  A failure moves nothing
     */
    [[nodiscard]] [[gnu::always_inline]] result<uint64_t> read_rice(int k, uint64_t max_quotient) noexcept {
        uint64_t v = 0;
        const tazel_status st = msb_bits::rice(&s_, k, max_quotient, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * An Exp-Golomb code ue(v) and the bits it took, in one load.
     * @return the value, 0 to 2^32 - 2, and its code's length, 1 to 63 bits;
     *         TAZEL_TOO_LARGE when more than 31 zeros lead (the run past
     *         its limit), TAZEL_EOF when the code is cut short.  A failure
     *         moves nothing (read_ue() keeps its own rule)
     */
    [[nodiscard]] [[gnu::always_inline]] result<sized<uint32_t>> read_ue_sized() noexcept {
        sized<uint32_t> v;
        const tazel_status st = msb_bits::ue(&s_, &v.value, &v.bits);
        if (st != TAZEL_OK) return result<sized<uint32_t>>::fail(st);
        return v;
    }
    /**
     * An Exp-Golomb code se(v) and the bits it took.
     * @return the value, -(2^31 - 1) to 2^31 - 1, and its code's length;
     *         failures as read_ue_sized()
     */
    [[nodiscard]] [[gnu::always_inline]] result<sized<int32_t>> read_se_sized() noexcept {
        sized<int32_t> v;
        const tazel_status st = msb_bits::se(&s_, &v.value, &v.bits);
        if (st != TAZEL_OK) return result<sized<int32_t>>::fail(st);
        return v;
    }
    /**
     * Whether payload bits stand before the stop bit (H.264's
     * more_rbsp_data()): the last one bit of the data, which only zero
     * bits follow.  Reads the data back from its end: a cost in the zero
     * bytes that end it.
     * @return true when a bit before the stop bit is still to be read;
     *         false at it, past it, and in data without a one bit
     */
    [[nodiscard]] bool more_rbsp_data() const noexcept { return msb_bits::more_rbsp_data(&s_); }
    /**
     * Finds the first start code at or after an offset, without moving: 00
     * 00 01, reported as the four bytes 00 00 00 01 when a zero byte at or
     * after from stands before it.
     * @param from where the search starts, from the reader's start (as tell())
     * @return the code's offset (from the reader's start) and size; TAZEL_EOF
     *         when none starts at or after from, TAZEL_RANGE when from is
     *         past the end.  The cursor plays no part and nothing is recorded
     */
    [[nodiscard]] result<start_code> find_start_code(size_t from) const noexcept {
        const size_t n = size();
        if (from > n) return result<start_code>::fail(TAZEL_RANGE);
        const uint8_t *p = s_.data;
        size_t i = from;
        // p[i + 2] decides how far the next match can start: past a byte
        // above 1 none of the three can, after a zero the next one can.
        while (n - i > 2) {
            const uint8_t third = p[i + 2];
            if (third == 0) {
                i += 1;
            } else if (third > 1 || p[i] != 0 || p[i + 1] != 0) {
                i += 3;
            } else {
                start_code c;
                const bool four = i > from && p[i - 1] == 0;
                c.offset = four ? i - 1 : i;
                c.size = four ? 4 : 3;
                return c;
            }
        }
        return result<start_code>::fail(TAZEL_EOF);
    }

    // ---------------------------------------------------- records and arrays
    // Fixed-width fields in bulk, each behind one bounds test for all of it.

    /**
     * Several fixed-width fields read as one record, in the reader's order,
     * behind one bounds test: r.read_record(size, type, version, flags,
     * count).  All or nothing, where read_into() reads field after field.
     * @param fields the record's fields in the order of the data, each a
     *        variable of read<T>()'s types, an array of them (each element a
     *        field) or of bytes (char, uint8_t, std::byte: copied as they
     *        are), or a 24-bit field (as_u24(), as_i24()); anything else is
     *        refused at compile time
     * @return TAZEL_OK, every field stored and the cursor past the record;
     *         TAZEL_EOF when fewer bytes than the record's width remain, as a
     *         single read of its first field would answer there: the
     *         cursor aligned (a partly consumed byte stays skipped, as for
     *         read<T>()) and not moved, no field written
     */
    template <class... F> [[nodiscard]] tazel_status read_record(F &&...fields) noexcept {
        static_assert(sizeof...(F) != 0, "tazel: read_record takes one field or more");
        (detail::check_record_field<F>(), ...);
        constexpr size_t width = (size_t(0) + ... + detail::record_field_of<F>::width);
        const bool swap = s_.swap;
        if (!engine::take_record(&s_, width)) return TAZEL_EOF;
        const unsigned char *p = s_.cur - width;
        size_t at = 0;
        ((detail::record_field_of<F>::load(p + at, swap, fields), at += detail::record_field_of<F>::width), ...);
        return TAZEL_OK;
    }
    /**
     * n values of type T into dst, in the reader's order: all of them or
     * none.  Floats keep their bit patterns, NaNs included.
     * @tparam T an integer of 1, 2, 4 or 8 bytes by any spelling, float or
     *         double, as read<T>() (deduced from dst)
     * @tparam Isa the instruction set the caller is compiled for, chosen by
     *         its flags; leave it as it is (it keeps apart the copies that
     *         objects compiled with different flags hold)
     * @param dst room for n values (may be null when n is 0)
     * @param n the count
     * @return TAZEL_OK, the cursor past the values; TAZEL_EOF when fewer
     *         than n values remain, or n values would be more than SIZE_MAX
     *         bytes: nothing stored, the cursor aligned and not moved (as
     *         read_bytes()); TAZEL_INVALID_ARG for a null dst with a count,
     *         nothing moved or recorded
     */
    template <class T, class Isa = engine::isa> [[nodiscard]] tazel_status read_array(T *dst, size_t n) noexcept {
        detail::check_array_element<T>();
        if (dst == nullptr && n != 0) return TAZEL_INVALID_ARG;
        const bool swap = s_.swap;
        return engine::read_values<sizeof(T)>(&s_, swap, reinterpret_cast<unsigned char *>(dst), n);
    }
    /**
     * read_array(dst, n) in the given order, whatever the reader's.
     * @tparam T as read_array(dst, n) @tparam Isa as read_array(dst, n)
     * @param dst room for n values @param n the count @param order the byte order of the values
     * @return as read_array(dst, n); TAZEL_INVALID_ARG for an order other
     *         than the two, nothing moved or recorded
     */
    template <class T, class Isa = engine::isa>
    [[nodiscard]] tazel_status read_array(T *dst, size_t n, tazel_endian order) noexcept {
        detail::check_array_element<T>();
        if (!engine::layout::is_valid_order(order) || (dst == nullptr && n != 0)) return TAZEL_INVALID_ARG;
        return engine::read_values<sizeof(T)>(&s_, engine::layout::needs_swap(order),
                                              reinterpret_cast<unsigned char *>(dst), n);
    }
    /**
     * Fills a range of values: a C array, std::array, std::vector or
     * std::span (C++20) of read<T>()'s types, its size() values at once.
     * @tparam Range the range @tparam Isa as read_array(dst, n)
     * @param dst the range to fill
     * @return as read_array(dst.data(), dst.size())
     */
    template <class Range, class Isa = engine::isa, std::enable_if_t<detail::is_value_range<Range>, int> = 0>
    [[nodiscard]] tazel_status read_array(Range &&dst) noexcept {
        using V = detail::values_of<std::remove_reference_t<Range>>;
        return read_array<typename V::element, Isa>(V::data(dst), V::size(dst));
    }
    /**
     * Fills a range of values in the given order.
     * @tparam Range as read_array(dst) @tparam Isa as read_array(dst, n)
     * @param dst the range to fill @param order the byte order of the values
     * @return as read_array(dst.data(), dst.size(), order)
     */
    template <class Range, class Isa = engine::isa, std::enable_if_t<detail::is_value_range<Range>, int> = 0>
    [[nodiscard]] tazel_status read_array(Range &&dst, tazel_endian order) noexcept {
        using V = detail::values_of<std::remove_reference_t<Range>>;
        return read_array<typename V::element, Isa>(V::data(dst), V::size(dst), order);
    }

    // ---------------------------------------------------------- varint runs

    /**
     * n unsigned LEB128 varints into dst (a protobuf packed field, a DWARF
     * or WebAssembly table), each as read_leb128(max_bytes) reads it:
     * where the including code is compiled for SSSE3 or AArch64's NEON,
     * 16 bytes are decoded at a time, with the same results.
     * @tparam Isa as read_array(dst, n)
     * @param dst room for n values (may be null when n is 0)
     * @param n the count
     * @param max_bytes the most bytes each value may take (10 and above: 10)
     * @return TAZEL_OK and n, the cursor past the run; or the status and
     *         index k of the first value that read_leb128() would refuse
     *         (TAZEL_EOF cut short, TAZEL_INVALID_ARG for a tenth byte that
     *         continues): dst[0..k) hold their values, dst[k..n) are
     *         untouched and the cursor stays at the (aligned) start of the
     *         run.  TAZEL_INVALID_ARG with 0 for max_bytes 0, nothing moved,
     *         as read_leb128(0); for a null dst with a count, nothing moved
     *         or recorded.
     */
    template <class Isa = engine::isa>
    [[nodiscard]] fields_status read_leb128_run(uint64_t *dst, size_t n, size_t max_bytes = 10) noexcept {
        if (dst == nullptr && n != 0) return fields_status(TAZEL_INVALID_ARG, 0);
        const engine::RunStatus st = engine::read_leb128_run<false>(&s_, dst, n, max_bytes);
        return fields_status(st.status, st.done);
    }
    /**
     * n zigzag-coded LEB128 varints (protobuf's sint32 and sint64) into dst,
     * each decoded to the signed value its code stands for.
     * @tparam Isa as read_array(dst, n)
     * @param dst room for n values @param n the count @param max_bytes as read_leb128_run()
     * @return as read_leb128_run()
     */
    template <class Isa = engine::isa>
    [[nodiscard]] fields_status read_zigzag_run(int64_t *dst, size_t n, size_t max_bytes = 10) noexcept {
        if (dst == nullptr && n != 0) return fields_status(TAZEL_INVALID_ARG, 0);
        // int64_t and uint64_t may alias: the decoder stores each value's bit pattern.
        const engine::RunStatus st =
            engine::read_leb128_run<true>(&s_, reinterpret_cast<uint64_t *>(dst), n, max_bytes);
        return fields_status(st.status, st.done);
    }

private:
    template <class> friend class order_scope;
    template <bit_order> friend class bit_reader;
    using msb_bits = engine::bits::ops<engine::bits::order::msb, engine::bits::plain>;
    reader(const unsigned char *data, size_t size, bool swap, size_t base) noexcept : base_(base) {
        engine::open_reader(&s_, data, size, swap);
    }

    engine::reader_state s_;
    size_t base_ = 0;  // where data starts in the outermost whole
};

}  // namespace tazel

#endif  // TAZEL_READER_HPP
