// SPDX-License-Identifier: MIT
/**
 * @file tazel.hpp
 * @brief tazel.hpp - a header-only C++17 face over tazel.h.
 *
 * Owned handles, results instead of out-parameters, views into the data
 * without a copy, sub-readers and back-patched lengths, all written over
 * the functions of tazel.h: nothing here is exported, the library stays the
 * one binary, and a program may mix both interfaces (get() hands out the C
 * handle).  Works with -fno-exceptions -fno-rtti.
 *
 * The rules shared by the whole face:
 * - Every function that answers a status or a result is [[nodiscard]].
 *   A status is the C library's tazel_status; a result<T> is a value or one.
 * - A result's value() on a failure reports it, then traps
 *   (__builtin_trap() with GCC and clang, std::abort() elsewhere): a
 *   deliberate stop, never undefined behaviour, in every build.  The report
 *   is one line on stderr naming the status and the place of the value()
 *   call, or whatever the program's own reporter does instead (see
 *   set_failure_reporter()).  Test the result first, or use value_or().
 * - A failure's place in the data is the reader's, not the result's: after
 *   a failed read, tell() and absolute_tell() say where each read leaves
 *   the cursor, as the C calls document, so a result stays a value and a
 *   status and a read loop costs what the C loop costs.
 * - Each wrapper of one C function answers that function's status, and the
 *   handle records it exactly as the C call does.  A composite operation
 *   (several C calls, or none: views, sub-readers, seeks from the end,
 *   Exp-Golomb codes, per-call byte orders...) answers its own status in
 *   its result; tazel_last_error() and tazelw_last_error() keep whatever
 *   the last C call made by it recorded, which may be TAZEL_OK after a
 *   composite failure, or an older status when it made no C call.  Trust
 *   the result, not the handle's record, in C++.
 * - A reader keeps its data, size and byte order beside the handle to offer
 *   views.  A change of the order through get() and tazel_set_endian() is
 *   not seen by this layer (C has no getter for it): change it through
 *   set_order() or order_scope.
 * - Every byte-level read at the cursor first skips the rest of a byte
 *   partly consumed by bits(), as in C.  When the read then fails, the
 *   wrappers of the C calls leave the cursor as those calls do: the
 *   sequential, byte, varint reads and skip() keep the skip, peek() and
 *   read_string_u32() put the cursor back exactly, the absolute reads never
 *   touch it.  Of the composite reads, view() and sub_reader() keep the
 *   skip (as skip()), cstring_view() keeps it, and string_view_u32() puts
 *   the cursor back exactly, as read_string_u32() does.
 * - A per-call byte order other than the two answers TAZEL_INVALID_ARG and
 *   does nothing else: no C call, so nothing moves and nothing is recorded.
 *
 * Opt-in: define TAZEL_CXX_EXCEPTIONS before including this header, in a
 * build with exceptions enabled, for result::value_or_throw() and
 * tazel::error; in a build without exceptions the macro adds nothing.
 * Without it this header pulls in no exception machinery.
 */
#ifndef TAZEL_HPP
#define TAZEL_HPP

#include "tazel.h"

#include <cstdio>  // the default failure report
#include <string_view>
#include <type_traits>
#if __cplusplus >= 202002L
#  include <cstddef>  // std::byte; <span> itself is not needed (see reader::open)
#  if defined(__has_include)
#    if __has_include(<source_location>)
#      include <source_location>
#    endif
#    if __has_include(<version>)
#      include <version>  // __cpp_lib_ranges
#    endif
#  endif
#endif
/// @cond TAZEL_DETAIL
// value_or_throw() exists only where asked for and where a throw compiles.
#if defined(TAZEL_CXX_EXCEPTIONS) && (defined(__cpp_exceptions) || defined(__EXCEPTIONS))
#  define TAZEL_HPP_THROWS 1
#  include <exception>
#endif
/// @endcond
#if !defined(__GNUC__)
#  include <cstdlib>
#  include <cstring>
#endif

/** The C++ face of tazel. */
namespace tazel {

/// @cond TAZEL_DETAIL
namespace detail {

[[noreturn]] inline void trap() noexcept {
#if defined(__GNUC__)
    __builtin_trap();
#else
    std::abort();
#endif
}

template <class T> struct type_identity { using type = T; };
template <class T> using identity_t = typename type_identity<T>::type;
template <class T> inline constexpr bool always_false = false;

template <class T> constexpr T &&move(T &v) noexcept { return static_cast<T &&>(v); }

// Swapping a value's bytes turns its decoding in one order into its
// decoding in the other: a per-call order reads in the handle's order and
// swaps, so the handle's order and record stay what the C call left.
constexpr uint8_t bswap(uint8_t v) noexcept { return v; }
constexpr uint16_t bswap(uint16_t v) noexcept { return static_cast<uint16_t>(v >> 8 | v << 8); }
constexpr uint32_t bswap(uint32_t v) noexcept {
    return v >> 24 | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u) | v << 24;
}
constexpr uint64_t bswap(uint64_t v) noexcept {
    return static_cast<uint64_t>(bswap(static_cast<uint32_t>(v))) << 32 | bswap(static_cast<uint32_t>(v >> 32));
}

template <class T, class U> inline constexpr bool same = false;
template <class T> inline constexpr bool same<T, T> = true;

// The unsigned type of a width: it carries a value's bit pattern for a swap.
template <size_t N> struct uint_of;
template <> struct uint_of<1> { using type = uint8_t; };
template <> struct uint_of<2> { using type = uint16_t; };
template <> struct uint_of<4> { using type = uint32_t; };
template <> struct uint_of<8> { using type = uint64_t; };
template <class T> using bits_t = typename uint_of<sizeof(T)>::type;

// The C function for each type, chosen at compile time.
template <class T> tazel_status read_one(tazel_reader *r, T *out) noexcept {
    if constexpr (same<T, uint8_t>) return tazel_u8(r, out);
    else if constexpr (same<T, int8_t>) return tazel_i8(r, out);
    else if constexpr (same<T, uint16_t>) return tazel_u16(r, out);
    else if constexpr (same<T, int16_t>) return tazel_i16(r, out);
    else if constexpr (same<T, uint32_t>) return tazel_u32(r, out);
    else if constexpr (same<T, int32_t>) return tazel_i32(r, out);
    else if constexpr (same<T, uint64_t>) return tazel_u64(r, out);
    else if constexpr (same<T, int64_t>) return tazel_i64(r, out);
    else if constexpr (same<T, float>) return tazel_f32(r, out);
    else if constexpr (same<T, double>) return tazel_f64(r, out);
    else {
        static_assert(always_false<T>,
                      "tazel: read<T> and read_into take uint8_t, int8_t, uint16_t, int16_t, uint32_t, "
                      "int32_t, uint64_t, int64_t, float or double, the types the C reads decode (char, "
                      "bool and long double are none of them)");
        return TAZEL_INVALID_ARG;
    }
}

// Look-ahead and absolute reads exist for the unsigned widths only.
template <class T> constexpr void check_unsigned_read() noexcept {
    static_assert(same<T, uint8_t> || same<T, uint16_t> || same<T, uint32_t> || same<T, uint64_t>,
                  "tazel: peek<T> and read_at<T> take uint8_t, uint16_t, uint32_t or uint64_t: the C "
                  "look-ahead and absolute reads are unsigned only");
}
template <class T> tazel_status peek_one(tazel_reader *r, T *out) noexcept {
    check_unsigned_read<T>();
    if constexpr (same<T, uint8_t>) return tazel_peek_u8(r, out);
    else if constexpr (same<T, uint16_t>) return tazel_peek_u16(r, out);
    else if constexpr (same<T, uint32_t>) return tazel_peek_u32(r, out);
    else if constexpr (same<T, uint64_t>) return tazel_peek_u64(r, out);
    else return TAZEL_INVALID_ARG;
}
template <class T> tazel_status read_one_at(tazel_reader *r, size_t offset, T *out) noexcept {
    check_unsigned_read<T>();
    if constexpr (same<T, uint8_t>) return tazel_u8_at(r, offset, out);
    else if constexpr (same<T, uint16_t>) return tazel_u16_at(r, offset, out);
    else if constexpr (same<T, uint32_t>) return tazel_u32_at(r, offset, out);
    else if constexpr (same<T, uint64_t>) return tazel_u64_at(r, offset, out);
    else return TAZEL_INVALID_ARG;
}

template <class T> tazel_status write_one(tazel_writer *w, T v) noexcept {
    if constexpr (same<T, uint8_t>) return tazelw_u8(w, v);
    else if constexpr (same<T, int8_t>) return tazelw_u8(w, static_cast<uint8_t>(v));  // a signed byte is that byte
    else if constexpr (same<T, uint16_t>) return tazelw_u16(w, v);
    else if constexpr (same<T, int16_t>) return tazelw_i16(w, v);
    else if constexpr (same<T, uint32_t>) return tazelw_u32(w, v);
    else if constexpr (same<T, int32_t>) return tazelw_i32(w, v);
    else if constexpr (same<T, uint64_t>) return tazelw_u64(w, v);
    else if constexpr (same<T, int64_t>) return tazelw_i64(w, v);
    else if constexpr (same<T, float>) return tazelw_f32(w, v);
    else if constexpr (same<T, double>) return tazelw_f64(w, v);
    else {
        static_assert(always_false<T>,
                      "tazel: write<T> takes uint8_t, int8_t, uint16_t, int16_t, uint32_t, int32_t, uint64_t, "
                      "int64_t, float or double, the types the C writes encode (char and bool are none of "
                      "them)");
        return TAZEL_INVALID_ARG;
    }
}

// The bit pattern of a value and back, without reinterpreting memory.
template <class To, class From> To bit_copy(const From &from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "same width");
    To to;
#if defined(__GNUC__)
    __builtin_memcpy(&to, &from, sizeof to);
#else
    std::memcpy(&to, &from, sizeof to);
#endif
    return to;
}

#if __cplusplus >= 202002L
// Only an implicit conversion: char and void pointers are not bytes here.
constexpr const std::byte *byte_pointer(const std::byte *p) noexcept { return p; }
#endif

constexpr bool valid_order(tazel_endian e) noexcept { return e == TAZEL_BIG_ENDIAN || e == TAZEL_LITTLE_ENDIAN; }

// The types read_bits<T> answers: every unsigned integer type by any
// spelling, none of bool and the character types.
template <class T>
inline constexpr bool is_bit_field_type = same<T, unsigned char> || same<T, unsigned short> ||
                                          same<T, unsigned int> || same<T, unsigned long> ||
                                          same<T, unsigned long long>;

// A 24-bit field, one byte at a time in the order given.
inline uint32_t u24_decode(const uint8_t b[3], tazel_endian order) noexcept {
    return order == TAZEL_BIG_ENDIAN ? uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2]
                                     : uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}
inline void u24_encode(uint8_t b[3], tazel_endian order, uint32_t v) noexcept {
    const uint8_t hi = static_cast<uint8_t>(v >> 16), mid = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v);
    b[0] = order == TAZEL_BIG_ENDIAN ? hi : lo;
    b[1] = mid;
    b[2] = order == TAZEL_BIG_ENDIAN ? lo : hi;
}
// Sign extension from bit 23, without shifting a negative value.
constexpr int32_t i24_of(uint32_t u) noexcept {
    return (u & 0x800000u) ? static_cast<int32_t>(u) - 0x1000000 : static_cast<int32_t>(u);
}

}  // namespace detail
/// @endcond

/**
 * The name of a status: tazel_strerror() as a string_view.
 * @param s  any status
 * @return "ok", "eof", ... or "unknown"; static storage
 */
[[nodiscard]] inline std::string_view message(tazel_status s) noexcept { return tazel_strerror(s); }

#if defined(TAZEL_HPP_THROWS)
/** What result::value_or_throw() throws (only with TAZEL_CXX_EXCEPTIONS). */
class error : public std::exception {
public:
    /** An exception for a failure. @param s the status of the failure */
    explicit error(tazel_status s) noexcept : status_(s) {}
    /** The status thrown for. @return the status of the failure */
    [[nodiscard]] tazel_status status() const noexcept { return status_; }
    /** The status's name. @return tazel_strerror(status()), static storage */
    const char *what() const noexcept override { return tazel_strerror(status_); }

private:
    tazel_status status_;
};
#endif

template <class T> class result;

/// @cond TAZEL_DETAIL
namespace detail {

template <class T> using remove_cvref_t = std::remove_cv_t<std::remove_reference_t<T>>;
template <class T> inline constexpr bool is_result = false;
template <class T> inline constexpr bool is_result<result<T>> = true;

// An rvalue that owns the bytes a reader would borrow: they die with it at
// the end of the full expression.  A type that converts to a string_view and
// has a destructor to run (std::string, std::pmr::string...) owns its text.
template <class S>
inline constexpr bool owning_text_rvalue = !std::is_lvalue_reference_v<S> &&
                                           std::is_convertible_v<S, std::string_view> &&
                                           !std::is_trivially_destructible_v<remove_cvref_t<S>>;
#if __cplusplus >= 202002L && defined(__cpp_lib_ranges)
// A temporary range is safe only when it borrows (std::span, string_view, or
// a type that says so through std::ranges::enable_borrowed_range, which
// <string_view> declares where the library has ranges).
template <class B>
inline constexpr bool dangling_bytes_rvalue = !std::is_lvalue_reference_v<B> &&
                                              !std::ranges::enable_borrowed_range<remove_cvref_t<B>>;
#elif __cplusplus >= 202002L
// Without ranges, an owner is told by its destructor: a temporary
// std::vector is refused, a temporary std::array is not.
template <class B>
inline constexpr bool dangling_bytes_rvalue = !std::is_lvalue_reference_v<B> &&
                                              !std::is_trivially_destructible_v<remove_cvref_t<B>>;
#endif

}  // namespace detail
/// @endcond

/**
 * The place of a call in the caller's source: file, line and function.
 * Taken as a defaulted last argument (result::value()), it names the line
 * that made the call, not a line of this header: std::source_location
 * where the library has it (C++20), the compiler's __builtin_FILE(),
 * __builtin_LINE() and __builtin_FUNCTION() with GCC and clang before it,
 * nothing (null and 0) elsewhere.  A wrapper of value() can take a here of
 * its own and pass it on, so that its callers' lines are named.
 */
class here {
public:
#if defined(__cpp_lib_source_location)
    /** The place of the expression that makes it. @param at where, by default the caller */
    constexpr here(std::source_location at = std::source_location::current()) noexcept
        : file_(at.file_name()), function_(at.function_name()), line_(at.line()) {}
#elif defined(__GNUC__)
    /**
     * The place of the expression that makes it.
     * @param file the source file @param line its line @param function the enclosing function
     */
    constexpr here(const char *file = __builtin_FILE(), int line = __builtin_LINE(),
                   const char *function = __builtin_FUNCTION()) noexcept
        : file_(file), function_(function), line_(line < 0 ? 0u : static_cast<unsigned>(line)) {}
#else
    /** No place: this compiler does not say. */
    constexpr here() noexcept = default;
#endif
    /** The file's name as the compiler was given it. @return the name; null when unknown */
    [[nodiscard]] constexpr const char *file() const noexcept { return file_; }
    /** The line in that file. @return the line, from 1; 0 when unknown */
    [[nodiscard]] constexpr unsigned line() const noexcept { return line_; }
    /** The enclosing function's name. @return the name; null when unknown */
    [[nodiscard]] constexpr const char *function() const noexcept { return function_; }
    /** No place: what operator* and operator-> report. @return a here of null file and function, line 0 */
    [[nodiscard]] static constexpr here nowhere() noexcept { return here(nowhere_tag{}); }

private:
    struct nowhere_tag {};
    constexpr explicit here(nowhere_tag) noexcept {}
    const char *file_ = nullptr;
    const char *function_ = nullptr;
    unsigned line_ = 0;
};

/** What a failure reporter is told when a failed result's value is asked for. */
struct failure {
    tazel_status status = TAZEL_OK; /**< the failure's status, never TAZEL_OK */
    here place = here::nowhere(); /**< where value() was called; here::nowhere() for operator* and operator-> */
};

/**
 * A program's own report of a failed value(): called with the failure just
 * before the trap, in place of the line on stderr.  It may log, flush or
 * end the program itself; when it returns, the trap follows.  It must not
 * throw (it is called from a noexcept function).
 */
using failure_reporter = void (*)(const failure &f);

/// @cond TAZEL_DETAIL
namespace detail {

// The reporter lives in the program, not in the library: one slot per
// program (an inline function's static), null for the line on stderr.
inline failure_reporter *reporter_slot() noexcept {
    static failure_reporter slot = nullptr;
    return &slot;
}

[[noreturn]] inline void print_and_trap(const failure &f) noexcept {
#if defined(__GNUC__)
    failure_reporter report = __atomic_load_n(reporter_slot(), __ATOMIC_ACQUIRE);
#else
    failure_reporter report = *reporter_slot();
#endif
    if (report != nullptr) {
        report(f);
    } else if (f.place.file() != nullptr) {
        (void)std::fprintf(stderr, "%s:%u: %s: tazel: value() of a failed result: %s\n", f.place.file(),
                           f.place.line(), f.place.function() != nullptr ? f.place.function() : "?",
                           tazel_strerror(f.status));
    } else {
        (void)std::fprintf(stderr, "tazel: value of a failed result, place unknown (* and -> have none): %s\n",
                           tazel_strerror(f.status));
    }
    trap();
}

// Out of line and cold, so that the success path of value() stays a test.
#if defined(__GNUC__)
#  define TAZEL_HPP_COLD __attribute__((noinline, cold))
#else
#  define TAZEL_HPP_COLD
#endif
[[noreturn]] TAZEL_HPP_COLD inline void fail_stop(tazel_status s, const here &at) noexcept {
    failure f;
    f.status = s;
    f.place = at;
    print_and_trap(f);
}
#undef TAZEL_HPP_COLD

}  // namespace detail
/// @endcond

/**
 * Puts a reporter of the program's own in place of the line that a failed
 * value() writes to stderr (an Android app's stderr reaches no log: a
 * reporter can call __android_log_print() instead).  The reporter is the
 * program's, kept in this header's code inside the program: the library
 * holds no state for it.  Set it at start-up; a change while other threads
 * may be failing is seen by each of them either way.
 * @param report the new reporter; null puts the line on stderr back
 * @return the reporter it replaces (null for the line on stderr)
 */
inline failure_reporter set_failure_reporter(failure_reporter report) noexcept {
#if defined(__GNUC__)
    return __atomic_exchange_n(detail::reporter_slot(), report, __ATOMIC_ACQ_REL);
#else
    failure_reporter before = *detail::reporter_slot();
    *detail::reporter_slot() = report;
    return before;
#endif
}

/**
 * A value of type T or the status of a failure.
 *
 * T is held in place (default-constructed on a failure, so T must be
 * default-constructible, as every T of this header is); a result is
 * move-only when T is.  ok(), has_value() and the explicit bool conversion
 * tell which; value(), operator* and operator-> on a failure report it and
 * trap (see the file's rules), value() naming its caller's line.  The &&
 * overload of value() moves the value out and answers it by value, so
 * `auto r = reader::open(...).value()` leaves nothing dangling.  and_then(),
 * transform() and or_else() chain as std::expected's do.
 */
template <class T> class [[nodiscard]] result {
public:
    /** A success holding v. @param v the value */
    result(const T &v) : value_(v), status_(TAZEL_OK) {}
    /** A success holding v, moved in. @param v the value */
    result(T &&v) noexcept : value_(detail::move(v)), status_(TAZEL_OK) {}
    /**
     * A failure.
     * @param s  the status; TAZEL_OK, which cannot make a failure, makes one
     *           of TAZEL_INVALID_ARG (a success holds a value: build it from one)
     * @return the failed result
     */
    static result fail(tazel_status s) noexcept { return result(s == TAZEL_OK ? TAZEL_INVALID_ARG : s, 0); }

    /** Whether it holds a value. @return true on success */
    [[nodiscard]] bool ok() const noexcept { return status_ == TAZEL_OK; }
    /** Whether it holds a value. @return ok() */
    explicit operator bool() const noexcept { return ok(); }
    /** The status (not error(): tazel::error is the exception's type). @return TAZEL_OK on success, else the failure's status */
    [[nodiscard]] tazel_status status() const noexcept { return status_; }
    /** The status's name. @return the name of status(), from tazel_strerror() */
    [[nodiscard]] std::string_view message() const noexcept { return tazel_strerror(status_); }

    /**
     * The value; a failure is reported with at's place, then traps.
     * @param at the caller's place, filled in by default
     * @return the value
     */
    [[nodiscard]] T &value(here at = here()) & noexcept { check(at); return value_; }
    /** The value, or a report naming at and a trap. @param at the caller's place, by default @return the value */
    [[nodiscard]] const T &value(here at = here()) const & noexcept { check(at); return value_; }
    /** The value moved out, or a report naming at and a trap. @param at the caller's place, by default @return the value */
    [[nodiscard]] T value(here at = here()) && noexcept { check(at); return detail::move(value_); }
    /** The value or a fallback. @param fallback what a failure answers @return the value, or fallback on a failure */
    [[nodiscard]] T value_or(T fallback) const & { return ok() ? value_ : fallback; }
    /** The value moved out, or a fallback. @param fallback what a failure answers @return the value moved out, or fallback */
    [[nodiscard]] T value_or(T fallback) && { return ok() ? detail::move(value_) : detail::move(fallback); }
    /** The value; a failure is reported (its status, no place) and traps. @return the value */
    [[nodiscard]] T &operator*() & noexcept { check(here::nowhere()); return value_; }
    /** The value; a failure is reported (its status, no place) and traps. @return the value */
    [[nodiscard]] const T &operator*() const & noexcept { check(here::nowhere()); return value_; }
    /** The value moved out; a failure is reported (its status, no place) and traps. @return the value */
    [[nodiscard]] T operator*() && noexcept { check(here::nowhere()); return detail::move(value_); }
    /** The value's members; a failure is reported (its status, no place) and traps. @return a pointer to the value */
    [[nodiscard]] T *operator->() noexcept { check(here::nowhere()); return &value_; }
    /** The value's members; a failure is reported (its status, no place) and traps. @return a pointer to the value */
    [[nodiscard]] const T *operator->() const noexcept { check(here::nowhere()); return &value_; }

#if defined(TAZEL_HPP_THROWS)
    /** The value, or a throw. @return the value; throws tazel::error on a failure (TAZEL_CXX_EXCEPTIONS only) */
    [[nodiscard]] T &value_or_throw() & { throw_if_failed(); return value_; }
    /** The value, or a throw. @return the value; throws tazel::error on a failure (TAZEL_CXX_EXCEPTIONS only) */
    [[nodiscard]] const T &value_or_throw() const & { throw_if_failed(); return value_; }
    /** The value moved out, or a throw. @return the value; throws tazel::error on a failure (TAZEL_CXX_EXCEPTIONS only) */
    [[nodiscard]] T value_or_throw() && { throw_if_failed(); return detail::move(value_); }
#endif

    /** Whether it holds a value, as std::optional and std::expected say it. @return ok() */
    [[nodiscard]] bool has_value() const noexcept { return ok(); }
    /**
     * The next step, on success only: f(value) answers a result of its own,
     * which is the answer; a failure is passed on as it is.
     * @param f called as f(T &), answering some result\<U\>
     * @return f's result, or a failed result\<U\> of status()
     */
    template <class F> [[nodiscard]] auto and_then(F &&f) & { return chain<decltype(f(value_))>(f, value_); }
    /** and_then() on a const result. @param f called as f(const T &) @return f's result, or the failure */
    template <class F> [[nodiscard]] auto and_then(F &&f) const & { return chain<decltype(f(value_))>(f, value_); }
    /** and_then() with the value moved into f. @param f called as f(T &&) @return f's result, or the failure */
    template <class F> [[nodiscard]] auto and_then(F &&f) && {
        return chain<decltype(f(detail::move(value_)))>(f, detail::move(value_));
    }
    /**
     * The value mapped, on success only: a failure is passed on as it is.
     * @param f called as f(T &), answering a U (not void, not a reference)
     * @return result\<U\> of f's answer, or a failed one of status()
     */
    template <class F> [[nodiscard]] auto transform(F &&f) & { return map<decltype(f(value_))>(f, value_); }
    /** transform() on a const result. @param f called as f(const T &) @return result\<U\>, or the failure */
    template <class F> [[nodiscard]] auto transform(F &&f) const & { return map<decltype(f(value_))>(f, value_); }
    /** transform() with the value moved into f. @param f called as f(T &&) @return result\<U\>, or the failure */
    template <class F> [[nodiscard]] auto transform(F &&f) && {
        return map<decltype(f(detail::move(value_)))>(f, detail::move(value_));
    }
    /**
     * A way out of a failure: f(status()) answers the result instead; a
     * success is passed on as it is.
     * @param f called as f(tazel_status), answering a result\<T\>
     * @return this result (copied), or f's
     */
    template <class F> [[nodiscard]] result or_else(F &&f) const & {
        static_assert(detail::same<detail::remove_cvref_t<decltype(f(status_))>, result>,
                      "tazel: or_else takes a function answering the same result<T>");
        if (ok()) return *this;
        return f(status_);
    }
    /** or_else() moving this result on. @param f called as f(tazel_status) @return this result (moved), or f's */
    template <class F> [[nodiscard]] result or_else(F &&f) && {
        static_assert(detail::same<detail::remove_cvref_t<decltype(f(status_))>, result>,
                      "tazel: or_else takes a function answering the same result<T>");
        if (ok()) return detail::move(*this);
        return f(status_);
    }

private:
    result(tazel_status s, int) noexcept : value_(), status_(s) {}
    void check(here at) const noexcept {
        if (status_ != TAZEL_OK) detail::fail_stop(status_, at);
    }
    template <class R, class F, class V> detail::remove_cvref_t<R> chain(F &f, V &&v) const {
        using U = detail::remove_cvref_t<R>;
        static_assert(detail::is_result<U>, "tazel: and_then takes a function answering a result<U>");
        if (!ok()) return U::fail(status_);
        return f(static_cast<V &&>(v));
    }
    template <class R, class F, class V> result<detail::remove_cvref_t<R>> map(F &f, V &&v) const {
        using U = detail::remove_cvref_t<R>;
        static_assert(!std::is_void_v<U> && !std::is_reference_v<R>,
                      "tazel: transform takes a function answering a value (not void, not a reference)");
        if (!ok()) return result<U>::fail(status_);
        return result<U>(f(static_cast<V &&>(v)));
    }
#if defined(TAZEL_HPP_THROWS)
    void throw_if_failed() const {
        if (status_ != TAZEL_OK) throw error(status_);
    }
#endif
    T value_;
    tazel_status status_;
};

/**
 * A read-only run of bytes: a pointer and a length, no ownership.  What it
 * points at lives as long as the reader's data (views from a reader) or
 * until the writer's next write (writer::bytes()).
 */
class bytes_view {
public:
    /** An empty view. */
    constexpr bytes_view() noexcept = default;
    /** A view of size bytes at data. @param data the first byte @param size the number of bytes */
    constexpr bytes_view(const uint8_t *data, size_t size) noexcept : data_(data), size_(size) {}
    /** The first byte's address. @return the first byte (may be null when empty) */
    [[nodiscard]] constexpr const uint8_t *data() const noexcept { return data_; }
    /** The length. @return the number of bytes */
    [[nodiscard]] constexpr size_t size() const noexcept { return size_; }
    /** Whether the view holds no byte. @return size() == 0 */
    [[nodiscard]] constexpr bool empty() const noexcept { return size_ == 0; }
    /** One byte, unchecked. @param i an index below size() @return the byte at i */
    [[nodiscard]] constexpr uint8_t operator[](size_t i) const noexcept { return data_[i]; }
    /** The start, for range-for. @return data() */
    [[nodiscard]] constexpr const uint8_t *begin() const noexcept { return data_; }
    /** The end, for range-for. @return data() + size() */
    [[nodiscard]] constexpr const uint8_t *end() const noexcept { return data_ + size_; }

private:
    const uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

template <class Handle> class order_scope;

/**
 * What reader::read_into() answers: the status of the first failure, or
 * TAZEL_OK, and how many fields were read before it, so the failed field is
 * known by its place in the call.  It converts to tazel_status, so
 * `r.read_into(a, b) == TAZEL_OK` and `tazel_status st = r.read_into(a, b)`
 * read as before.
 */
class [[nodiscard]] fields_status {
public:
    /** A status and a count. @param status the status @param fields_read the fields read before it */
    constexpr fields_status(tazel_status status, size_t fields_read) noexcept
        : status_(status), fields_read_(fields_read) {}
    /** The status. @return TAZEL_OK when every field was read, else the first failure's */
    [[nodiscard]] constexpr tazel_status status() const noexcept { return status_; }
    /**
     * The fields read.  On a failure it is also the failed field's index,
     * counted from 0 in the order of the arguments.
     * @return every field's count on success; the failed field's index otherwise
     */
    [[nodiscard]] constexpr size_t fields_read() const noexcept { return fields_read_; }
    /** The status, for comparisons and switches. @return status() */
    constexpr operator tazel_status() const noexcept { return status_; }

private:
    tazel_status status_;
    size_t fields_read_;
};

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

/** Where writer::reserve_u32() left room for a 32-bit value. */
struct u32_mark {
    size_t offset = 0;                    /**< the field's first byte in the writer's buffer */
    tazel_endian order = TAZEL_BIG_ENDIAN; /**< the writer's order when it was reserved */
};

/**
 * An owned tazel_writer: move-only, closed by its destructor.  A moved-from
 * or default-constructed writer is empty: its calls answer
 * TAZEL_INVALID_ARG and destroying it is harmless.
 */
class writer {
public:
    /** An empty writer (no handle). */
    writer() noexcept = default;
    /** Takes over o's handle; o is left empty. @param o the writer to move from */
    writer(writer &&o) noexcept : h_(o.h_), order_(o.order_) {
        o.h_ = nullptr;
        o.order_ = TAZEL_BIG_ENDIAN;
    }
    /** Closes this handle, then takes over o's; o is left empty. @param o the writer to move from @return *this */
    writer &operator=(writer &&o) noexcept {
        if (this != &o) {
            tazelw_close(h_);
            h_ = o.h_;
            order_ = o.order_;
            o.h_ = nullptr;
            o.order_ = TAZEL_BIG_ENDIAN;
        }
        return *this;
    }
    /** Not copyable: one owner per handle. */
    writer(const writer &) = delete;
    /** Not copyable: one owner per handle. @return never */
    writer &operator=(const writer &) = delete;
    /** Closes the handle and frees its buffer (tazelw_close()). */
    ~writer() {
        if (h_ != nullptr) tazelw_close(h_);  // as ~reader()
    }

    /**
     * A new, empty writer (tazelw_open()).
     * @param order        the byte order of multi-byte writes
     * @param initial_cap  the first capacity; 0 means 64
     * @return the writer; TAZEL_INVALID_ARG for an order other than the two,
     *         TAZEL_OOM when the handle or the buffer cannot be allocated
     */
    [[nodiscard]] static result<writer> open(tazel_endian order, size_t initial_cap = 0) noexcept {
        if (!detail::valid_order(order)) return result<writer>::fail(TAZEL_INVALID_ARG);
        tazel_writer *h = tazelw_open(initial_cap, order);
        if (h == nullptr) return result<writer>::fail(TAZEL_OOM);
        return writer(h, order);
    }

    /** The C handle, for the C calls. @return the handle, still owned by this writer; null when empty */
    [[nodiscard]] tazel_writer *get() const noexcept { return h_; }
    /** Whether it holds a handle. @return true unless empty */
    explicit operator bool() const noexcept { return h_ != nullptr; }
    /** The byte order of multi-byte writes. @return the order set through this layer; TAZEL_BIG_ENDIAN when empty */
    [[nodiscard]] tazel_endian order() const noexcept { return order_; }
    /**
     * Sets the byte order (tazelw_set_endian(); records).
     * @param order the new order
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an order other than the two (kept) or an empty writer
     */
    [[nodiscard]] tazel_status set_order(tazel_endian order) noexcept {
        tazel_status st = tazelw_set_endian(h_, order);
        if (st == TAZEL_OK) order_ = order;
        return st;
    }
    /** The order switched for a scope, as reader::with_order(). @param order the order inside the scope @return the guard */
    [[nodiscard]] order_scope<writer> with_order(tazel_endian order) noexcept;
    /** The length written. @return the number of bytes written (tazelw_len()) */
    [[nodiscard]] size_t size() const noexcept { return tazelw_len(h_); }
    /**
     * What is written so far; valid until the next write or the writer's
     * end (a growth may move the buffer).
     * @return the bytes
     */
    [[nodiscard]] bytes_view bytes() const noexcept { return bytes_view(tazelw_data(h_), tazelw_len(h_)); }
    /** The handle's record. @return the status the handle recorded last (tazelw_last_error()) */
    [[nodiscard]] tazel_status last_error() const noexcept { return tazelw_last_error(h_); }

    /**
     * Appends v by its type, named explicitly: write<uint16_t>(x)
     * (tazelw_u8() ... tazelw_f64(); records as they do).  T is never
     * deduced, so write(x + 1), write('A') or write(true) does not compile
     * rather than writing an int.  A size_t is the fixed-width type it
     * stands for on each ABI: write<uint32_t> or write<uint64_t> it.
     * @tparam T one of the fixed-width integers, float or double
     * @param v the value
     * @return the C write's status
     */
    template <class T> [[nodiscard]] tazel_status write(detail::identity_t<T> v) noexcept {
        return detail::write_one<T>(h_, v);
    }
    /**
     * write<T>(v) in the given order, whatever the handle's; the handle's
     * order is left alone.
     * @tparam T as write<T>(v) @param v the value @param order its byte order
     * @return the C write's status
     */
    template <class T> [[nodiscard]] tazel_status write(detail::identity_t<T> v, tazel_endian order) noexcept {
        if (order == order_) return write<T>(v);
        if (!detail::valid_order(order)) return TAZEL_INVALID_ARG;
        using bits = detail::bits_t<T>;
        return detail::write_one<bits>(h_, detail::bswap(detail::bit_copy<bits>(v)));
    }
    /** Appends n raw bytes (tazelw_bytes()). @param src the bytes @param n their count @return tazelw_bytes()'s status */
    [[nodiscard]] tazel_status write_bytes(const void *src, size_t n) noexcept { return tazelw_bytes(h_, src, n); }
    /** Appends the bytes of a view (tazelw_bytes()). @param src the bytes @return tazelw_bytes()'s status */
    [[nodiscard]] tazel_status write_bytes(bytes_view src) noexcept { return tazelw_bytes(h_, src.data(), src.size()); }
    /** Appends an unsigned LEB128 varint (tazelw_leb128()). @param v the value @return tazelw_leb128()'s status */
    [[nodiscard]] tazel_status write_leb128(uint64_t v) noexcept { return tazelw_leb128(h_, v); }
    /** Appends a u32-prefixed string (tazelw_string_u32()). @param s the payload @return tazelw_string_u32()'s status */
    [[nodiscard]] tazel_status write_string_u32(std::string_view s) noexcept {
        return tazelw_string_u32(h_, s.data(), s.size());
    }

    /**
     * Leaves room for a 32-bit value written later with patch_u32(): four
     * zero bytes.  The mark is an offset, so it survives the growths of the
     * buffer that later writes make.
     * @return the mark; or tazelw_u32()'s failure, nothing appended
     */
    [[nodiscard]] result<u32_mark> reserve_u32() noexcept {
        u32_mark m{tazelw_len(h_), order_};
        tazel_status st = tazelw_u32(h_, 0);
        if (st != TAZEL_OK) return result<u32_mark>::fail(st);
        return m;
    }
    /**
     * Stores value at a reserved mark, in the order the writer had when it
     * was reserved.  Records nothing.
     * @param m the mark @param value the value
     * @return TAZEL_OK; TAZEL_RANGE when the mark does not lie within what
     *         was written (a mark of another writer); TAZEL_INVALID_ARG for
     *         a mark whose order is neither of the two, or an empty writer.
     *         Nothing is stored on a failure.
     */
    [[nodiscard]] tazel_status patch_u32(u32_mark m, uint32_t value) noexcept {
        const size_t len = tazelw_len(h_);
        if (h_ == nullptr) return TAZEL_INVALID_ARG;
        if (m.offset > len) return TAZEL_RANGE;
        return tazel_store_u32(tazelw_data(h_) + m.offset, len - m.offset, m.order, value);
    }
    /**
     * patch_u32() with the number of bytes written after the field.
     * @param m the mark
     * @return as patch_u32(); TAZEL_TOO_LARGE when that count exceeds
     *         0xFFFFFFFF (nothing stored).  TAZEL_RANGE is tested before the
     *         count, the count before the mark's order.
     */
    [[nodiscard]] tazel_status patch_length_u32(u32_mark m) noexcept {
        const size_t len = tazelw_len(h_);
        if (h_ == nullptr) return TAZEL_INVALID_ARG;
        if (m.offset > len || 4 > len - m.offset) return TAZEL_RANGE;
        const size_t n = len - m.offset - 4;
        if (n > 0xFFFFFFFFu) return TAZEL_TOO_LARGE;
        return patch_u32(m, static_cast<uint32_t>(n));
    }
    /**
     * Appends what f writes, preceded by its length as a LEB128 varint (a
     * nested protobuf message in one call).  f gets a new, empty writer of
     * its own (size() 0, in this writer's order) and may do anything with
     * it: write, fail, replace it by another writer or move it away.  What
     * that writer holds when f returns TAZEL_OK is the payload; then the
     * prefix and the payload are appended to this writer, all or nothing.
     * That costs one writer open and close and two copies of the payload
     * (the C writes append one run of bytes at a time, so the run is made
     * the right length in one write and then filled in place).
     * @param f called as f(writer &), answering a tazel_status
     * @return TAZEL_OK; f's first failure; TAZEL_INVALID_ARG when f leaves
     *         its writer empty (moved away, or replaced by an empty one) or
     *         this writer empty; TAZEL_OOM when a writer cannot be opened or
     *         grown.  Nothing is appended on any failure.
     */
    template <class F> [[nodiscard]] tazel_status leb128_prefixed(F &&f) {
        if (h_ == nullptr) return TAZEL_INVALID_ARG;
        result<writer> inner = open(order_);
        if (!inner) return inner.status();
        tazel_status st = f(*inner);
        if (st != TAZEL_OK) return st;
        // f may have moved either writer away, or put another in its place:
        // only the handles as they are now count.
        tazel_writer *in = inner->h_;
        if (in == nullptr || h_ == nullptr) return TAZEL_INVALID_ARG;
        const size_t len = tazelw_len(in);
        // The library encodes the prefix, behind the payload in f's writer;
        // the whole run is then appended to this writer in one write, and
        // the prefix's k bytes go in front, the payload after them.
        st = tazelw_leb128(in, len);
        if (st != TAZEL_OK) return st;
        const size_t k = tazelw_len(in) - len;
        const size_t start = tazelw_len(h_);
        st = tazelw_bytes(h_, tazelw_data(in), len + k);
        if (st != TAZEL_OK) return st;
        uint8_t *out = tazelw_data(h_) + start;
        const uint8_t *payload = tazelw_data(in);
#if defined(__GNUC__)
        if (len != 0) __builtin_memcpy(out + k, payload, len);
        __builtin_memcpy(out, payload + len, k);
#else
        if (len != 0) std::memcpy(out + k, payload, len);
        std::memcpy(out, payload + len, k);
#endif
        return TAZEL_OK;
    }

    /**
     * A 24-bit unsigned field in the writer's order, as write_u24(v, order()).
     * @param v the value, 0 to 0xFFFFFF
     * @return as write_u24(v, order)
     */
    [[nodiscard]] tazel_status write_u24(uint32_t v) noexcept { return write_u24(v, order_); }
    /**
     * A 24-bit unsigned field in the given order, whatever the writer's
     * (three bytes through tazelw_bytes(), which records).
     * @param v the value, 0 to 0xFFFFFF
     * @param order its byte order
     * @return tazelw_bytes()'s status; TAZEL_INVALID_ARG for a value above
     *         0xFFFFFF, an order other than the two or an empty writer,
     *         nothing appended or recorded
     */
    [[nodiscard]] tazel_status write_u24(uint32_t v, tazel_endian order) noexcept {
        if (h_ == nullptr || v > 0xFFFFFFu || !detail::valid_order(order)) return TAZEL_INVALID_ARG;
        uint8_t b[3];
        detail::u24_encode(b, order, v);
        return tazelw_bytes(h_, b, sizeof b);
    }
    /**
     * A 24-bit two's-complement field in the writer's order.
     * @param v the value, -0x800000 to 0x7FFFFF
     * @return as write_i24(v, order)
     */
    [[nodiscard]] tazel_status write_i24(int32_t v) noexcept { return write_i24(v, order_); }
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
     * length-delimited field): tazelw_leb128() then tazelw_bytes(), both
     * recording.  src may lie in this writer's own bytes (bytes()): it is
     * found again if the prefix's write moves the buffer.
     * @param src the payload
     * @return TAZEL_OK; TAZEL_OOM when the buffer cannot grow: nothing
     *         appended when the prefix does not fit, the prefix alone left
     *         when the payload does not (as tazelw_string_u32() leaves its
     *         prefix); TAZEL_INVALID_ARG for an empty writer or a null
     *         source with a size (nothing appended)
     */
    [[nodiscard]] tazel_status write_bytes_leb128(bytes_view src) noexcept {
        if (h_ == nullptr || (src.data() == nullptr && src.size() != 0)) return TAZEL_INVALID_ARG;
        // An offset into the buffer survives a growth; the pointer does not.
        const uintptr_t base = reinterpret_cast<uintptr_t>(tazelw_data(h_));
        const uintptr_t at = reinterpret_cast<uintptr_t>(src.data());
        const size_t len = tazelw_len(h_);
        const bool own = src.size() != 0 && at >= base && at - base < len;
        const size_t offset = own ? static_cast<size_t>(at - base) : 0;
        tazel_status st = tazelw_leb128(h_, src.size());
        if (st != TAZEL_OK) return st;
        const uint8_t *from = own ? tazelw_data(h_) + offset : src.data();
        return tazelw_bytes(h_, from, src.size());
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

private:
    template <class> friend class order_scope;
    writer(tazel_writer *h, tazel_endian order) noexcept : h_(h), order_(order) {}

    tazel_writer *h_ = nullptr;
    tazel_endian order_ = TAZEL_BIG_ENDIAN;
};

/**
 * Bit fields, most significant bit first, onto a writer it borrows: the
 * counterpart of reader::read_bits(), read_ue() and read_se(), each field
 * read back bit for bit by them.
 *
 * Each whole byte goes to the writer as soon as it is complete; the bits of
 * the last byte begun, at most seven (pending()), wait here until more bits
 * complete it or align() pads it with zero bits.  So while bits are
 * pending, the writer's size() and bytes() hold every complete byte and not
 * the pending bits, and a byte write through the writer lands before them,
 * splitting the bit run: align() first.  The destructor calls flush(); call
 * it yourself to see its status.
 *
 * Every call is all or nothing: a failure leaves the writer and the pending
 * bits as they were.  The writer must outlive the bit writer; a moved-from
 * (empty) writer makes every call answer TAZEL_INVALID_ARG.  Neither copied
 * nor moved.
 */
class bit_writer {
public:
    /** Borrows w, which outlives this object. @param w the writer to append to */
    explicit bit_writer(writer &w) noexcept : w_(w) {}
    /** Neither copied nor moved: the pending bits have one owner. */
    bit_writer(const bit_writer &) = delete;
    /** Neither copied nor moved. @return never */
    bit_writer &operator=(const bit_writer &) = delete;
    /** Writes any pending bits, padded with zeros (flush()); a failure is not seen. */
    ~bit_writer() { (void)flush(); }

    /**
     * Appends the low nbits bits of value, most significant first.
     * @param value the field, which must fit in nbits bits
     * @param nbits 1 to 64
     * @return TAZEL_OK; TAZEL_INVALID_ARG for nbits outside 1-64, a value
     *         wider than nbits or an empty writer; TAZEL_OOM when the
     *         writer cannot grow (tazelw_bytes(), which records); on any
     *         failure nothing is appended and the pending bits stay
     */
    [[nodiscard]] tazel_status write_bits(uint64_t value, int nbits) noexcept {
        if (w_.get() == nullptr || nbits < 1 || nbits > 64) return TAZEL_INVALID_ARG;
        if (nbits < 64 && (value >> nbits) != 0) return TAZEL_INVALID_ARG;
        uint8_t out[9];  // up to seven pending bits and 64 new ones
        size_t k = 0;
        unsigned acc = acc_, have = have_;
        int left = nbits;
        while (int(have) + left >= 8) {
            const int take = 8 - int(have);
            left -= take;
            const unsigned part = static_cast<unsigned>(value >> left) & ((1u << take) - 1u);
            out[k++] = static_cast<uint8_t>(acc << take | part);
            acc = 0;
            have = 0;
        }
        if (k != 0) {
            tazel_status st = tazelw_bytes(w_.get(), out, k);
            if (st != TAZEL_OK) return st;
        }
        acc_ = left == 0 ? acc : (acc << left | (static_cast<unsigned>(value) & ((1u << left) - 1u)));
        have_ = have + static_cast<unsigned>(left);
        return TAZEL_OK;
    }
    /**
     * An Exp-Golomb code ue(v): for v + 1 of k + 1 significant bits, k zero
     * bits, then v + 1 in k + 1 bits.  Exactly the codes reader::read_ue()
     * accepts: at most 31 leading zeros.
     * @param v 0 to 2^32 - 2
     * @return as write_bits(); TAZEL_INVALID_ARG for 2^32 - 1, whose code
     *         read_ue() refuses (nothing appended)
     */
    [[nodiscard]] tazel_status write_ue(uint32_t v) noexcept {
        if (v == 0xFFFFFFFFu) return TAZEL_INVALID_ARG;
        const uint64_t x = uint64_t(v) + 1;
        int k = 0;
        while ((x >> (k + 1)) != 0) ++k;
        return write_bits(x, 2 * k + 1);
    }
    /**
     * An Exp-Golomb code se(v): ue(2v - 1) for v > 0, ue(-2v) otherwise;
     * exactly the codes reader::read_se() accepts.
     * @param v -(2^31 - 1) to 2^31 - 1
     * @return as write_bits(); TAZEL_INVALID_ARG for -2^31, whose code
     *         read_se() refuses (nothing appended)
     */
    [[nodiscard]] tazel_status write_se(int32_t v) noexcept {
        if (v == -0x7FFFFFFF - 1) return TAZEL_INVALID_ARG;
        const uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
        return write_ue(v > 0 ? 2 * magnitude - 1 : 2 * magnitude);
    }
    /**
     * Pads the byte begun with zero bits and appends it; nothing when no
     * bit is pending.
     * @return TAZEL_OK; TAZEL_INVALID_ARG for an empty writer while bits are
     *         pending; TAZEL_OOM when the writer cannot grow (the bits stay
     *         pending)
     */
    [[nodiscard]] tazel_status align() noexcept {
        if (have_ == 0) return TAZEL_OK;
        return write_bits(0, int(8 - have_));
    }
    /**
     * Ends a run of bit fields: align(), under the name a stream's end
     * reads best with.  After it the writer holds every bit written.
     * @return as align()
     */
    [[nodiscard]] tazel_status flush() noexcept { return align(); }
    /**
     * How many bits wait for their byte to complete (none of them is in the
     * writer yet).
     * @return 0 to 7
     */
    [[nodiscard]] unsigned pending() const noexcept { return have_; }

private:
    writer &w_;
    unsigned acc_ = 0;   // the pending bits, right-aligned
    unsigned have_ = 0;  // how many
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
    order_scope(Handle &h, tazel_endian order) noexcept : h_(h), before_(h.order_), status_(h.set_order(order)) {}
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
                                       !same<remove_cvref_t<T>, char> && sizeof(T) <= 8;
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
    return s < 0 ? static_cast<U>(~(static_cast<U>(s) << 1)) : static_cast<U>(static_cast<U>(s) << 1);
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
    const detail::zigzag_unsigned_t<U> w = u;
    return (w & 1u) ? static_cast<S>(-static_cast<S>(w >> 1) - 1) : static_cast<S>(w >> 1);
}

}  // namespace tazel

#endif  // TAZEL_HPP
