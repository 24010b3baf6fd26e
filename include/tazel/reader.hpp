// SPDX-License-Identifier: MIT
/**
 * @file tazel/reader.hpp
 * @brief The C++ reader.
 */
#ifndef TAZEL_READER_HPP
#define TAZEL_READER_HPP

#include "result.hpp"

namespace tazel {

/// @cond TAZEL_DETAIL
namespace detail {

// The types read<T>() takes, tested where no C read does it.
template <class T> constexpr void check_readable() noexcept {
    static_assert(same<T, uint8_t> || same<T, int8_t> || same<T, uint16_t> || same<T, int16_t> || same<T, uint32_t> ||
                      same<T, int32_t> || same<T, uint64_t> || same<T, int64_t> || same<T, float> || same<T, double>,
                  "tazel: read<T> and read_into take uint8_t, int8_t, uint16_t, int16_t, uint32_t, "
                  "int32_t, uint64_t, int64_t, float or double, the types the C reads decode (char, "
                  "bool and long double are none of them)");
}

// A value of T from the first bytes at p, n of them available, through the
// stateless C loads; the caller has tested that sizeof(T) of them are there.
template <class T> tazel_status load_one(const uint8_t *p, size_t n, tazel_endian order, T *out) noexcept {
    using bits = bits_t<T>;
    bits b{};
    tazel_status st = TAZEL_OK;
    if constexpr (sizeof(T) == 1) b = *p;
    else if constexpr (sizeof(T) == 2) st = tazel_load_u16(p, n, order, &b);
    else if constexpr (sizeof(T) == 4) st = tazel_load_u32(p, n, order, &b);
    else st = tazel_load_u64(p, n, order, &b);
    if (st == TAZEL_OK) *out = bit_copy<T>(b);
    return st;
}

}  // namespace detail
/// @endcond

/**
 * A reader's next n bytes read with a cursor of their own, and no handle:
 * what sub_reader() is for a record's body, without its allocation.  The
 * cursor, the limit and the byte order are held here and the values come
 * from the stateless loads of tazel.h (tazel_load_u16() ...), so making
 * one costs what a view() costs and a read never passes the window's end.
 * It offers the fixed-width reads, views and nested windows; a body with
 * bit fields, varints or strings takes a sub_reader().  Nothing is
 * recorded on any handle.  A window borrows the bytes as views do: keep
 * them alive as long as it is used.  Copyable: a copy is a second cursor.
 */
class window {
public:
    /** An empty window: every read answers TAZEL_EOF. */
    constexpr window() noexcept = default;
    /**
     * A window over bytes that no reader holds (a buffer of the program's).
     * @param bytes the bytes, kept alive by the caller @param order the byte order of its reads
     * @return the window; TAZEL_INVALID_ARG for an order other than the two
     */
    [[nodiscard]] static result<window> open(bytes_view bytes, tazel_endian order) noexcept {
        if (!detail::valid_order(order)) return result<window>::fail(TAZEL_INVALID_ARG);
        return window(bytes.data(), bytes.size(), order, 0);
    }

    /** The window's first byte. @return its address; null for an empty window */
    [[nodiscard]] constexpr const uint8_t *data() const noexcept { return data_; }
    /** The window's length. @return the number of bytes */
    [[nodiscard]] constexpr size_t size() const noexcept { return size_; }
    /** The cursor. @return the byte position, from the window's start */
    [[nodiscard]] constexpr size_t tell() const noexcept { return pos_; }
    /** What is left to read. @return size() - tell() */
    [[nodiscard]] constexpr size_t remaining() const noexcept { return size_ - pos_; }
    /** The byte order of its reads. @return the order it was made with */
    [[nodiscard]] constexpr tazel_endian order() const noexcept { return order_; }
    /** Where the window starts in the outermost reader's data. @return the offset, as reader::base_offset() */
    [[nodiscard]] constexpr size_t base_offset() const noexcept { return base_; }
    /** The cursor in the outermost reader's data. @return base_offset() + tell() */
    [[nodiscard]] constexpr size_t absolute_tell() const noexcept { return base_ + pos_; }

    /**
     * Moves the cursor to a byte position.
     * @param pos the new position; size() itself is allowed
     * @return TAZEL_OK; TAZEL_RANGE beyond the end, nothing moved
     */
    [[nodiscard]] tazel_status seek(size_t pos) noexcept {
        if (pos > size_) return TAZEL_RANGE;
        pos_ = pos;
        return TAZEL_OK;
    }
    /**
     * Passes n bytes.
     * @param n the count, any value
     * @return TAZEL_OK; TAZEL_EOF when fewer remain, nothing moved
     */
    [[nodiscard]] tazel_status skip(size_t n) noexcept {
        if (n > size_ - pos_) return TAZEL_EOF;
        pos_ += n;
        return TAZEL_OK;
    }
    /**
     * The value at the cursor, by its type, in the window's order.
     * @tparam T one of the fixed-width integers, float or double
     * @return the value, the cursor past it; TAZEL_EOF when fewer bytes
     *         than its width remain, nothing moved
     */
    template <class T> [[nodiscard]] result<T> read() noexcept { return read<T>(order_); }
    /**
     * read<T>() in the given order, whatever the window's.
     * @tparam T as read<T>() @param order the byte order of this one value
     * @return as read<T>(); TAZEL_INVALID_ARG for an order other than the
     *         two (tested after the length), nothing moved
     */
    template <class T> [[nodiscard]] result<T> read(tazel_endian order) noexcept {
        detail::check_readable<T>();
        T v{};
        tazel_status st = take(&v, order);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return v;
    }
    /**
     * Reads each argument in turn, as read<T>() would, and stops at the
     * first failure, as reader::read_into().
     * @param out the fields; the failed one and those after it are untouched
     * @return the first failure's status or TAZEL_OK, and the fields read
     */
    template <class... T> [[nodiscard]] fields_status read_into(T &...out) noexcept {
        (detail::check_readable<T>(), ...);
        tazel_status st = TAZEL_OK;
        size_t done = 0;
        (void)((st = take(&out, order_), st == TAZEL_OK && (++done, true)) && ...);
        return fields_status(st, done);
    }
    /**
     * The next n bytes, in place; the cursor moves past them.
     * @param n the count
     * @return the view; TAZEL_EOF when fewer remain, nothing moved
     */
    [[nodiscard]] result<bytes_view> view(size_t n) noexcept {
        if (n > size_ - pos_) return result<bytes_view>::fail(TAZEL_EOF);
        pos_ += n;
        return bytes_view(data_ + (pos_ - n), n);
    }
    /**
     * A window over exactly the next n bytes, in this window's order; this
     * one moves past them.
     * @param n the size of the body
     * @return the window; TAZEL_EOF when fewer remain, nothing moved
     */
    [[nodiscard]] result<window> sub_window(size_t n) noexcept {
        if (n > size_ - pos_) return result<window>::fail(TAZEL_EOF);
        pos_ += n;
        return window(data_ + (pos_ - n), n, order_, base_ + (pos_ - n));
    }

private:
    friend class reader;
    constexpr window(const uint8_t *data, size_t size, tazel_endian order, size_t base) noexcept
        : data_(data), size_(size), order_(order), base_(base) {}
    template <class T> tazel_status take(T *out, tazel_endian order) noexcept {
        if (sizeof(T) > size_ - pos_) return TAZEL_EOF;
        tazel_status st = detail::load_one(data_ + pos_, size_ - pos_, order, out);
        if (st == TAZEL_OK) pos_ += sizeof(T);
        return st;
    }

    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    tazel_endian order_ = TAZEL_BIG_ENDIAN;
    size_t base_ = 0;
};

/**
 * An owned tazel_reader: move-only, closed by its destructor.  A moved-from
 * or default-constructed reader is empty (get() is null): its calls answer
 * TAZEL_INVALID_ARG as the C calls do for a null handle, and destroying it
 * is harmless.  The reader borrows the bytes it was opened over: keep them
 * alive as long as the reader and every view taken from it.
 */
class reader {
public:
    /** An empty reader (no handle). */
    reader() noexcept = default;
    /** Takes over o's handle; o is left empty. @param o the reader to move from */
    reader(reader &&o) noexcept : h_(o.h_), data_(o.data_), size_(o.size_), order_(o.order_), base_(o.base_) {
        o.forget();
    }
    /** Closes this handle, then takes over o's; o is left empty. @param o the reader to move from @return *this */
    reader &operator=(reader &&o) noexcept {
        if (this != &o) {
            tazel_close(h_);
            h_ = o.h_;
            data_ = o.data_;
            size_ = o.size_;
            order_ = o.order_;
            base_ = o.base_;
            o.forget();
        }
        return *this;
    }
    /** Not copyable: one owner per handle. */
    reader(const reader &) = delete;
    /** Not copyable: one owner per handle. @return never */
    reader &operator=(const reader &) = delete;
    /** Closes the handle (tazel_close()). */
    ~reader() {
        // No call for an empty reader: with the calls inlined (LTO), a close
        // on every path would keep the compiler from dropping the allocation.
        if (h_ != nullptr) tazel_close(h_);
    }

    /**
     * A reader over size bytes at data (tazel_open()).
     * @param data   the bytes, kept alive by the caller; may be null when size is 0
     * @param size   the number of bytes
     * @param order  the byte order of multi-byte reads
     * @return the reader; or TAZEL_INVALID_ARG for null data with a size, or
     *         an order other than the two; or TAZEL_OOM when the handle
     *         cannot be allocated (C answers NULL for all three)
     */
    [[nodiscard]] static result<reader> open(const void *data, size_t size, tazel_endian order) noexcept {
        if ((data == nullptr && size != 0) || !detail::valid_order(order)) return result<reader>::fail(TAZEL_INVALID_ARG);
        tazel_reader *h = tazel_open(data, size, order);
        if (h == nullptr) return result<reader>::fail(TAZEL_OOM);
        return reader(h, static_cast<const uint8_t *>(data), size, order);
    }
    /** A reader over text. @param bytes the bytes, kept alive by the caller @param order the byte order @return as open(data, size, order) */
    [[nodiscard]] static result<reader> open(std::string_view bytes, tazel_endian order) noexcept {
        return open(bytes.data(), bytes.size(), order);
    }
    /**
     * Refused at compile time: a temporary std::string (or any temporary
     * that owns its text) dies at the end of the statement, and the reader
     * would read freed memory.  Keep the string in a variable, or pass a
     * std::string_view of bytes that outlive the reader.
     * @tparam S the owning type @param bytes the temporary @param order unused @return never
     */
    template <class S, std::enable_if_t<detail::owning_text_rvalue<S>, int> = 0>
    static result<reader> open(S &&bytes, tazel_endian order) noexcept {
        static_assert(detail::always_false<S>,
                      "tazel: reader::open over a temporary that owns its bytes (a std::string rvalue) would "
                      "read them after they are freed: keep them in a variable that outlives the reader");
        (void)bytes;
        (void)order;
        return result<reader>::fail(TAZEL_INVALID_ARG);
    }
#if __cplusplus >= 202002L
    /**
     * A reader over a std::span<const std::byte>, or any contiguous bytes
     * whose data() is a std::byte pointer (C++20).  A template rather than
     * a std::span parameter, so that this header need not include std::span's own.
     * A temporary is taken only when it borrows its bytes (std::span, or a
     * range that std::ranges::enable_borrowed_range says borrows): a
     * temporary std::vector or std::array does not compile.
     * @tparam Bytes std::span<const std::byte>, std::vector<std::byte>, ...
     * @param bytes the bytes, kept alive by the caller @param order the byte order
     * @return as open(data, size, order)
     */
    template <class Bytes>
        requires requires(const Bytes &b) {
            detail::byte_pointer(b.data());
            static_cast<size_t>(b.size());
        }
    [[nodiscard]] static result<reader> open(Bytes &&bytes, tazel_endian order) noexcept {
        static_assert(!detail::dangling_bytes_rvalue<Bytes>,
                      "tazel: reader::open over a temporary that owns its bytes (a std::vector or std::array "
                      "rvalue) would read them after they are freed: keep them in a variable that outlives "
                      "the reader, or pass a std::span");
        return open(detail::byte_pointer(bytes.data()), static_cast<size_t>(bytes.size()), order);
    }
#endif

    /** The C handle, for the C calls. @return the handle, still owned by this reader; null when empty */
    [[nodiscard]] tazel_reader *get() const noexcept { return h_; }
    /** Whether it holds a handle. @return true unless empty */
    explicit operator bool() const noexcept { return h_ != nullptr; }
    /** The data the reader was opened over. @return its first byte; null when empty */
    [[nodiscard]] const uint8_t *data() const noexcept { return data_; }
    /** The byte order of multi-byte reads. @return the order set through this layer; TAZEL_BIG_ENDIAN when empty */
    [[nodiscard]] tazel_endian order() const noexcept { return order_; }
    /**
     * Sets the byte order (tazel_set_endian(); records).
     * @param order the new order
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an order other than the two (kept) or an empty reader
     */
    [[nodiscard]] tazel_status set_order(tazel_endian order) noexcept {
        tazel_status st = tazel_set_endian(h_, order);
        if (st == TAZEL_OK) order_ = order;
        return st;
    }
    /**
     * The order switched for a scope: the order before comes back when the
     * returned object dies, whichever way the scope is left.
     * @param order the order inside the scope
     * @return the guard; its status() tells whether the switch was made
     */
    [[nodiscard]] order_scope<reader> with_order(tazel_endian order) noexcept;

    /** The cursor, in this reader's data. @return the byte position (tazel_tell()) */
    [[nodiscard]] size_t tell() const noexcept { return tazel_tell(h_); }
    /** What is left to read. @return the bytes from the byte position to the end (tazel_remaining()) */
    [[nodiscard]] size_t remaining() const noexcept { return tazel_remaining(h_); }
    /** The data's length. @return the size of the data (tazel_size()) */
    [[nodiscard]] size_t size() const noexcept { return tazel_size(h_); }
    /** The handle's record. @return the status the handle recorded last (tazel_last_error()) */
    [[nodiscard]] tazel_status last_error() const noexcept { return tazel_last_error(h_); }
    /** Skips the rest of a partly consumed byte (tazel_bit_align()). */
    void align() noexcept { tazel_bit_align(h_); }

    /** Moves the cursor to a byte position (tazel_seek()). @param pos the new position @return tazel_seek()'s status */
    [[nodiscard]] tazel_status seek(size_t pos) noexcept { return tazel_seek(h_, pos); }
    /**
     * Moves the cursor delta bytes from the byte position (negative: back),
     * clearing the bit position as tazel_seek() does.
     * @param delta the distance, either way
     * @return TAZEL_OK; TAZEL_RANGE, nothing moved or recorded, when the
     *         target lies before the start or past the end
     */
    [[nodiscard]] tazel_status seek_relative(ptrdiff_t delta) noexcept {
        size_t pos = tazel_tell(h_);
        if (h_ == nullptr) return TAZEL_INVALID_ARG;
        if (delta < 0) {
            const size_t back = static_cast<size_t>(-(delta + 1)) + 1;  // -delta, which no ptrdiff_t overflows
            if (back > pos) return TAZEL_RANGE;
            return tazel_seek(h_, pos - back);
        }
        if (static_cast<size_t>(delta) > size_ - pos) return TAZEL_RANGE;
        return tazel_seek(h_, pos + static_cast<size_t>(delta));
    }
    /**
     * Moves the cursor to back bytes before the end.
     * @param back the distance from the end; 0 is the end itself
     * @return TAZEL_OK; TAZEL_RANGE, nothing moved or recorded, when back exceeds the size
     */
    [[nodiscard]] tazel_status seek_from_end(size_t back) noexcept {
        if (h_ == nullptr) return TAZEL_INVALID_ARG;
        if (back > size_) return TAZEL_RANGE;
        return tazel_seek(h_, size_ - back);
    }
    /** Passes n bytes (tazel_skip()). @param n the bytes to pass @return tazel_skip()'s status */
    [[nodiscard]] tazel_status skip(size_t n) noexcept { return tazel_skip(h_, n); }

    /**
     * The value at the cursor, by its type (tazel_u8() ... tazel_f64();
     * records as they do).
     * @tparam T one of the fixed-width integers, float or double
     * @return the value, or the C read's status
     */
    template <class T> [[nodiscard]] result<T> read() noexcept {
        T v{};
        tazel_status st = detail::read_one(h_, &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return v;
    }
    /**
     * read<T>() in the given order, whatever the handle's; the handle's
     * order is left alone and it records the read's own status.
     * @tparam T as read<T>()
     * @param order the byte order of this one value
     * @return the value, or the C read's status
     */
    template <class T> [[nodiscard]] result<T> read(tazel_endian order) noexcept {
        if (order == order_) return read<T>();
        if (!detail::valid_order(order)) return result<T>::fail(TAZEL_INVALID_ARG);
        result<detail::bits_t<T>> b = read<detail::bits_t<T>>();
        if (!b) return result<T>::fail(b.status());
        return detail::bit_copy<T>(detail::bswap(*b));
    }
    /**
     * The next value without moving (tazel_peek_u8() ... tazel_peek_u64()).
     * @tparam T uint8_t, uint16_t, uint32_t or uint64_t
     * @return the value, or the C read's status
     */
    template <class T> [[nodiscard]] result<T> peek() noexcept {
        T v{};
        tazel_status st = detail::peek_one(h_, &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return v;
    }
    /**
     * peek<T>() in the given order; the handle's order is left alone.
     * @tparam T as peek<T>() @param order the byte order of this value
     * @return the value, or the C read's status
     */
    template <class T> [[nodiscard]] result<T> peek(tazel_endian order) noexcept {
        if (order == order_) return peek<T>();
        if (!detail::valid_order(order)) return result<T>::fail(TAZEL_INVALID_ARG);
        result<T> v = peek<T>();
        if (!v) return v;
        return detail::bswap(*v);
    }
    /**
     * The value at offset from the start; the cursor plays no part
     * (tazel_u8_at() ... tazel_u64_at()).
     * @tparam T uint8_t, uint16_t, uint32_t or uint64_t
     * @param offset the value's first byte
     * @return the value, or the C read's status (TAZEL_RANGE outside the data)
     */
    template <class T> [[nodiscard]] result<T> read_at(size_t offset) noexcept {
        T v{};
        tazel_status st = detail::read_one_at(h_, offset, &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return v;
    }
    /**
     * read_at<T>() in the given order; the handle's order is left alone.
     * @tparam T as read_at<T>() @param offset the value's first byte @param order its byte order
     * @return the value, or the C read's status
     */
    template <class T> [[nodiscard]] result<T> read_at(size_t offset, tazel_endian order) noexcept {
        if (order == order_) return read_at<T>(offset);
        if (!detail::valid_order(order)) return result<T>::fail(TAZEL_INVALID_ARG);
        result<T> v = read_at<T>(offset);
        if (!v) return v;
        return detail::bswap(*v);
    }

    /**
     * Reads each argument in turn by its type, as read<T>() would, and
     * stops at the first failure: so a record's fixed fields cost one test.
     * @param out the fields, each one of read<T>()'s types; the failed one
     *            and those after it are untouched
     * @return TAZEL_OK, or the first failure's status, the cursor where that
     *         read left it; and the number of fields read, which on a
     *         failure is the failed field's index (fields_status)
     */
    template <class... T> [[nodiscard]] fields_status read_into(T &...out) noexcept {
        tazel_status st = TAZEL_OK;
        size_t done = 0;
        (void)((st = detail::read_one(h_, &out), st == TAZEL_OK && (++done, true)) && ...);
        return fields_status(st, done);
    }

    /** Copies the next n bytes (tazel_bytes()). @param dst room for n bytes @param n the count @return tazel_bytes()'s status */
    [[nodiscard]] tazel_status read_bytes(void *dst, size_t n) noexcept { return tazel_bytes(h_, dst, n); }
    /** Copies a fixed-length text field (tazel_ascii()). @param dst room for n characters @param n the count @return tazel_ascii()'s status */
    [[nodiscard]] tazel_status read_ascii(char *dst, size_t n) noexcept { return tazel_ascii(h_, dst, n); }
    /** An unsigned LEB128 varint (tazel_leb128()). @param max_bytes the most bytes it may take (10 and above: 10) @return the value, or tazel_leb128()'s status */
    [[nodiscard]] result<uint64_t> read_leb128(size_t max_bytes = 10) noexcept {
        uint64_t v = 0;
        tazel_status st = tazel_leb128(h_, &v, max_bytes);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }
    /**
     * A u32-prefixed string copied to dst with its terminator (tazel_string_u32()).
     * @param dst room for dst_size bytes @param dst_size its size @param max_len the longest length accepted
     * @return the length, or the C read's status
     */
    [[nodiscard]] result<size_t> read_string_u32(char *dst, size_t dst_size, size_t max_len) noexcept {
        size_t n = 0;
        tazel_status st = tazel_string_u32(h_, dst, dst_size, max_len, &n);
        if (st != TAZEL_OK) return result<size_t>::fail(st);
        return n;
    }
    /** The next bits, most significant first (tazel_bits()). @param nbits 1 to 64 @return the bits, right-aligned, or tazel_bits()'s status */
    [[nodiscard]] result<uint64_t> read_bits(int nbits) noexcept {
        uint64_t v = 0;
        tazel_status st = tazel_bits(h_, nbits, &v);
        if (st != TAZEL_OK) return result<uint64_t>::fail(st);
        return v;
    }

    /**
     * The next n bytes, in place: no copy; the cursor moves past them.
     * @param n the count; 0 gives an empty view anywhere
     * @return the view; or TAZEL_EOF when fewer remain, the cursor aligned
     *         and not moved (as tazel_skip(), whose status it records)
     */
    [[nodiscard]] result<bytes_view> view(size_t n) noexcept {
        tazel_status st = tazel_skip(h_, n);
        if (st != TAZEL_OK) return result<bytes_view>::fail(st);
        return bytes_view(data_ + (tazel_tell(h_) - n), n);
    }
    /**
     * n bytes at offset from the start, in place; the cursor plays no part
     * and nothing is recorded.
     * @param offset the first byte @param n the count
     * @return the view; TAZEL_RANGE unless it lies wholly inside the data
     */
    [[nodiscard]] result<bytes_view> view_at(size_t offset, size_t n) const noexcept {
        if (h_ == nullptr) return result<bytes_view>::fail(TAZEL_INVALID_ARG);
        if (offset > size_ || n > size_ - offset) return result<bytes_view>::fail(TAZEL_RANGE);
        return bytes_view(data_ + offset, n);
    }
    /**
     * A u32-prefixed string (the prefix in the handle's order) as a view
     * into the data: all or nothing as tazel_string_u32(), but no copy.
     * @param max_len the longest length accepted
     * @return the payload; TAZEL_TOO_LARGE when its length exceeds max_len
     *         (tested first), TAZEL_EOF when the prefix or the payload is cut
     *         short.  A failure moves nothing, the bit position included.
     */
    [[nodiscard]] result<std::string_view> string_view_u32(size_t max_len) noexcept {
        uint32_t len = 0;
        tazel_status st = tazel_peek_u32(h_, &len);
        if (st != TAZEL_OK) return result<std::string_view>::fail(st);
        if (len > max_len) return result<std::string_view>::fail(TAZEL_TOO_LARGE);
        // remaining() counts a partly consumed byte: a payload too long even
        // for that fails at once; one that ends exactly at the end fits only
        // when no byte is partly consumed.
        const size_t left = tazel_remaining(h_) - 4;
        if (len > left || (len == left && partly_consumed(len))) return result<std::string_view>::fail(TAZEL_EOF);
        (void)tazel_skip(h_, 4 + size_t(len));
        return std::string_view(reinterpret_cast<const char *>(data_) + (tazel_tell(h_) - len), len);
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
        tazel_status st = tazel_skip(h_, 0);  // align
        if (st != TAZEL_OK) return result<std::string_view>::fail(st);
        const size_t left = tazel_remaining(h_);
        const char *p = reinterpret_cast<const char *>(data_) + tazel_tell(h_);
        const bool capped = max_len < left;
        const size_t scan = capped ? max_len + 1 : left;
        const char *nul = scan == 0 ? nullptr : std::char_traits<char>::find(p, scan, '\0');
        if (nul == nullptr) return result<std::string_view>::fail(capped ? TAZEL_TOO_LARGE : TAZEL_EOF);
        const size_t len = static_cast<size_t>(nul - p);
        (void)tazel_skip(h_, len + 1);
        return std::string_view(p, len);
    }
    /**
     * A reader over exactly the next n bytes, in this reader's order; this
     * reader moves past them.  The sub-reader's base_offset() is where its
     * bytes start in the data the outermost reader was opened over.  A record that runs past its body then fails
     * inside the sub-reader with TAZEL_EOF.  It costs one tazel_open() and
     * one tazel_close(), a heap allocation: a view(n) does not.
     * @param n the size of the body
     * @return the sub-reader; TAZEL_EOF when fewer than n bytes remain (as
     *         view(n)), TAZEL_OOM when the handle cannot be allocated (this
     *         reader then stays before the body)
     */
    [[nodiscard]] result<reader> sub_reader(size_t n) noexcept {
        result<bytes_view> body = view(n);
        if (!body) return result<reader>::fail(body.status());
        result<reader> sub = open(body->data(), n, order_);
        if (!sub) (void)tazel_seek(h_, tazel_tell(h_) - n);
        else sub->base_ = base_ + static_cast<size_t>(body->data() - data_);
        return sub;
    }

    /**
     * An Exp-Golomb code ue(v) over bits(): k zero bits, a one, k more bits.
     * @return the value, 0 to 2^32 - 2; TAZEL_INVALID_ARG after 32 zero
     *         bits, which are then consumed; TAZEL_EOF when the data ends,
     *         every bit that was left then consumed (as bits())
     */
    [[nodiscard]] result<uint32_t> read_ue() noexcept {
        int zeros = 0;
        for (;;) {
            uint64_t bit = 0;
            tazel_status st = tazel_bits(h_, 1, &bit);
            if (st != TAZEL_OK) return result<uint32_t>::fail(st);
            if (bit != 0) break;
            if (++zeros > 31) return result<uint32_t>::fail(TAZEL_INVALID_ARG);
        }
        if (zeros == 0) return uint32_t(0);
        uint64_t rest = 0;
        tazel_status st = tazel_bits(h_, zeros, &rest);
        if (st != TAZEL_OK) return result<uint32_t>::fail(st);
        return static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + rest);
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

    /**
     * read_bits() into the unsigned type asked for, so that a header field
     * needs no cast: read_bits<uint8_t>(5).
     * @tparam T an unsigned integer type (bool and the character types are
     *           refused at compile time)
     * @param nbits 1 to the width of T
     * @return the bits, right-aligned, or tazel_bits()'s status (recorded);
     *         TAZEL_INVALID_ARG for nbits outside 1 to the width of T, in
     *         which case nothing moves and nothing is recorded
     */
    template <class T> [[nodiscard]] result<T> read_bits(int nbits) noexcept {
        static_assert(detail::is_bit_field_type<T>,
                      "tazel: read_bits<T> takes an unsigned integer type (bool and the character "
                      "types are none of them)");
        if (nbits < 1 || nbits > int(8 * sizeof(T))) return result<T>::fail(TAZEL_INVALID_ARG);
        uint64_t v = 0;
        tazel_status st = tazel_bits(h_, nbits, &v);
        if (st != TAZEL_OK) return result<T>::fail(st);
        return static_cast<T>(v);
    }

    /**
     * A 24-bit unsigned field in the handle's order, as read_u24(order()).
     * @return the value, 0 to 0xFFFFFF; failures as read_u24(order)
     */
    [[nodiscard]] result<uint32_t> read_u24() noexcept { return read_u24(order_); }
    /**
     * A 24-bit unsigned field in the given order, whatever the handle's
     * (three bytes through tazel_bytes(), which records).
     * @param order the byte order of this one field
     * @return the value, 0 to 0xFFFFFF; TAZEL_EOF when fewer than three
     *         bytes remain, the cursor aligned and not moved (as
     *         tazel_bytes()); TAZEL_INVALID_ARG for an order other than the
     *         two or an empty reader, nothing moved or recorded
     */
    [[nodiscard]] result<uint32_t> read_u24(tazel_endian order) noexcept {
        if (!detail::valid_order(order)) return result<uint32_t>::fail(TAZEL_INVALID_ARG);
        uint8_t b[3] = {};
        tazel_status st = tazel_bytes(h_, b, sizeof b);
        if (st != TAZEL_OK) return result<uint32_t>::fail(st);
        return detail::u24_decode(b, order);
    }
    /**
     * A 24-bit two's-complement field in the handle's order.
     * @return the value, -0x800000 to 0x7FFFFF; failures as read_u24(order)
     */
    [[nodiscard]] result<int32_t> read_i24() noexcept { return read_i24(order_); }
    /**
     * A 24-bit two's-complement field in the given order.
     * @param order the byte order of this one field
     * @return the value, -0x800000 to 0x7FFFFF; failures as read_u24(order)
     */
    [[nodiscard]] result<int32_t> read_i24(tazel_endian order) noexcept {
        result<uint32_t> u = read_u24(order);
        if (!u) return result<int32_t>::fail(u.status());
        return detail::i24_of(*u);
    }

    /**
     * A fixed-length text field (a four-character code, a padded name) as a
     * view into the data: the n bytes as they are, zero bytes included and
     * none tested; the cursor moves past them.  To drop a zero padding, take
     * substr(0, find('\0')) of the answer.
     * @param n the length of the field; 0 gives an empty view anywhere
     * @return the view; failures as view(n)
     */
    [[nodiscard]] result<std::string_view> text_view(size_t n) noexcept {
        result<bytes_view> v = view(n);
        if (!v) return result<std::string_view>::fail(v.status());
        return std::string_view(reinterpret_cast<const char *>(v->data()), n);
    }

    /**
     * Bytes prefixed by their count as a LEB128 varint (a protobuf
     * length-delimited field), as a view into the data: no copy.  All or
     * nothing: a failure leaves the cursor at the byte position it had;
     * only the rest of a byte partly consumed by bits() is skipped for
     * good, as tazel_leb128() itself does on its failures.
     * @param max_len the longest count accepted
     * @return the payload, the cursor past it; TAZEL_TOO_LARGE when the
     *         count exceeds max_len (tested before the payload, so it wins
     *         over a payload cut short); TAZEL_EOF when the prefix or the
     *         payload is cut short; TAZEL_INVALID_ARG for a prefix
     *         tazel_leb128() refuses (a tenth byte with its high bit set) or
     *         an empty reader.  The record after a failure is the last C
     *         call's, which may be TAZEL_OK.
     */
    [[nodiscard]] result<bytes_view> view_leb128(size_t max_len) noexcept {
        tazel_status st = tazel_skip(h_, 0);  // align, to know where the prefix starts
        if (st != TAZEL_OK) return result<bytes_view>::fail(st);
        const size_t start = tazel_tell(h_);
        uint64_t len = 0;
        st = tazel_leb128(h_, &len, 10);
        if (st != TAZEL_OK) return result<bytes_view>::fail(st);  // tazel_leb128 put it back
        if (len > max_len) st = TAZEL_TOO_LARGE;
        else if (len > tazel_remaining(h_)) st = TAZEL_EOF;
        if (st != TAZEL_OK) {
            (void)tazel_seek(h_, start);
            return result<bytes_view>::fail(st);
        }
        const size_t n = static_cast<size_t>(len);
        (void)tazel_skip(h_, n);
        return bytes_view(data_ + (tazel_tell(h_) - n), n);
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
     * The search first skips the rest of a byte partly consumed by bits(),
     * which stays skipped; a match may start at the cursor itself.
     * @param mask the bits that count, 0xFFFFFFFF for an exact word
     * @param pattern the word to find
     * @return the match's offset from the start of the data (as tell()),
     *         the cursor then at the match's first byte; TAZEL_EOF when no
     *         four bytes from the cursor on match (fewer than four left
     *         included), the cursor not moved; TAZEL_INVALID_ARG when pattern
     *         has a bit that mask clears (it could never match) or the
     *         reader is empty, nothing moved or recorded
     */
    [[nodiscard]] result<size_t> scan_u32(uint32_t mask, uint32_t pattern) noexcept {
        if (h_ == nullptr || (pattern & ~mask) != 0) return result<size_t>::fail(TAZEL_INVALID_ARG);
        (void)tazel_skip(h_, 0);  // align
        const size_t start = tazel_tell(h_);
        const size_t left = size_ - start;
        if (left < 4) return result<size_t>::fail(TAZEL_EOF);
        const uint8_t *p = data_ + start;
        uint32_t word = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        for (size_t i = 3; i < left; ++i) {
            word = word << 8 | p[i];
            if ((word & mask) == pattern) {
                (void)tazel_seek(h_, start + (i - 3));
                return start + (i - 3);
            }
        }
        return result<size_t>::fail(TAZEL_EOF);
    }

    /**
     * A reader over a bytes_view (a view from a reader, writer::bytes()...).
     * @param bytes the bytes, kept alive by the caller @param order the byte order
     * @return as open(data, size, order)
     */
    [[nodiscard]] static result<reader> open(bytes_view bytes, tazel_endian order) noexcept {
        return open(bytes.data(), bytes.size(), order);
    }
    /**
     * Where this reader's data starts in the data the outermost reader was
     * opened over: 0 for a reader from open(), the sum of the body offsets
     * down a chain of sub_reader() calls, at any depth.
     * @return the offset; 0 when empty
     */
    [[nodiscard]] size_t base_offset() const noexcept { return base_; }
    /**
     * The byte position counted from the start of the outermost reader's
     * data: base_offset() + tell(), what an error message about a file
     * names.  After a failed read it tells where that read left the cursor.
     * @return the absolute byte position; 0 when empty
     */
    [[nodiscard]] size_t absolute_tell() const noexcept { return base_ + tazel_tell(h_); }
    /**
     * The next n bytes as a window, in this reader's order: a body read
     * without a handle of its own (no allocation), this reader moved past it.
     * @param n the size of the body
     * @return the window; TAZEL_EOF when fewer than n bytes remain (as view(n))
     */
    [[nodiscard]] result<window> sub_window(size_t n) noexcept {
        result<bytes_view> body = view(n);
        if (!body) return result<window>::fail(body.status());
        return window(body->data(), n, order_, base_ + static_cast<size_t>(body->data() - data_));
    }

private:
    template <class> friend class order_scope;
    reader(tazel_reader *h, const uint8_t *data, size_t size, tazel_endian order) noexcept
        : h_(h), data_(data), size_(size), order_(order) {}
    // Whether bits() has taken part of the byte at the cursor (C has no
    // getter for it), without moving: the look-ahead prefix, found to be
    // aligned_u32, was read at the cursor or one byte on, which the bytes
    // there tell apart, unless both hold it.  Then (five equal bytes) the
    // bits up to the next byte are counted, and the cursor is put back.
    bool partly_consumed(uint32_t aligned_u32) noexcept {
        const size_t pos = tazel_tell(h_);
        uint32_t at = 0;
        if (tazel_u32_at(h_, pos, &at) != TAZEL_OK || at != aligned_u32) return true;
        if (tazel_u32_at(h_, pos + 1, &at) != TAZEL_OK || at != aligned_u32) return false;
        int to_next = 0;
        uint64_t bit = 0;
        do {
            if (tazel_bits(h_, 1, &bit) != TAZEL_OK) break;  // not reached: five bytes remain
            ++to_next;
        } while (tazel_tell(h_) == pos);
        const int taken = 8 - to_next;
        (void)tazel_seek(h_, pos);
        if (taken != 0) (void)tazel_bits(h_, taken, &bit);
        return taken != 0;
    }
    // A moved-from reader is what a default-constructed one is.
    void forget() noexcept {
        h_ = nullptr;
        data_ = nullptr;
        size_ = 0;
        order_ = TAZEL_BIG_ENDIAN;
        base_ = 0;
    }

    tazel_reader *h_ = nullptr;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
    tazel_endian order_ = TAZEL_BIG_ENDIAN;
    size_t base_ = 0;  // where data_ starts in the outermost reader's data
};


}  // namespace tazel

#endif  // TAZEL_READER_HPP
