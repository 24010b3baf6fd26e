// SPDX-License-Identifier: MIT
/**
 * @file tazel/result.hpp
 * @brief Results, failure reports and byte views: what every part of the C++ face answers.
 */
#ifndef TAZEL_RESULT_HPP
#define TAZEL_RESULT_HPP


#include "tazel.h"

#include <cstddef>  // std::byte
#include <cstdio>   // the default failure report
#include <string_view>
#include <type_traits>
#if __cplusplus >= 202002L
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
/// @cond TAZEL_DETAIL
// On Android the default failure report also goes to the system log, through
// __android_log_write() found at run time, so that an app links no liblog
// for a report it may never make.  Defining TAZEL_HPP_ANDROID_LOG before
// this header takes the same branch on another system (a test on a host,
// with a stand-in __android_log_write of its own).
#if defined(__ANDROID__) && !defined(TAZEL_HPP_ANDROID_LOG)
#  define TAZEL_HPP_ANDROID_LOG 1
#endif
#if defined(TAZEL_HPP_ANDROID_LOG)
#  include <dlfcn.h>
#endif
/// @endcond

/// @cond TAZEL_DETAIL
// The per-call reads and writes whose engine path is larger than clang's
// inliner takes at -O2 without a profile (strings, varints): forced, so
// that a loop of them is the loop a C program gets with LTO.  gcc inlines
// them as they are.
#if defined(__clang__)
#  define TAZEL_HPP_INLINE __attribute__((always_inline))
#else
#  define TAZEL_HPP_INLINE
#endif
/// @endcond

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

template <class T, class U> inline constexpr bool same = false;
template <class T> inline constexpr bool same<T, T> = true;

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
 * A report of a failed value() of one image's own (see
 * set_failure_reporter()): called with the failure just before the trap, in
 * place of the default report.  It may log, flush or end the program
 * itself; when it returns, the trap follows.  It must not throw (it is
 * called from a noexcept function).
 */
using failure_reporter = void (*)(const failure &f);

/// @cond TAZEL_DETAIL
namespace detail {

// One reporter per image, the program and each shared library: the slot and
// every function that reaches it are hidden wherever the compiler can hide
// them, so that a value() compiled into an image reaches that image's slot
// whatever the image's visibility, however it was loaded, and whichever
// image's copy of an inline function the dynamic linker would otherwise
// bind a call to (GCC's unique statics are one per process, even across
// RTLD_LOCAL).  Windows gives each DLL its own copy unasked.
#if defined(__GNUC__) && !defined(_WIN32) && !defined(__CYGWIN__)
#  define TAZEL_HPP_IMAGE_LOCAL __attribute__((visibility("hidden")))
#else
#  define TAZEL_HPP_IMAGE_LOCAL
#endif

// Null for the default report.
TAZEL_HPP_IMAGE_LOCAL inline failure_reporter *reporter_slot() noexcept {
    static failure_reporter slot = nullptr;
    return &slot;
}

#if defined(TAZEL_HPP_ANDROID_LOG)
// __android_log_write(priority, tag, text), or null: in the process already
// (an app's always has liblog), else from liblog.so.
using log_writer = int (*)(int priority, const char *tag, const char *text);
TAZEL_HPP_IMAGE_LOCAL inline log_writer android_log_writer() noexcept {
    void *write = dlsym(RTLD_DEFAULT, "__android_log_write");
    if (write == nullptr) {
        void *liblog = dlopen("liblog.so", RTLD_NOW | RTLD_LOCAL);
        if (liblog != nullptr) write = dlsym(liblog, "__android_log_write");
        // liblog stays loaded: its function is called next, then the program stops.
        // cppcheck-suppress resourceLeak
    }
    log_writer fn = nullptr;
    static_assert(sizeof fn == sizeof write, "a function's address fits in a void *");
#if defined(__GNUC__)
    if (write != nullptr) __builtin_memcpy(&fn, &write, sizeof fn);
#else
    if (write != nullptr) std::memcpy(&fn, &write, sizeof fn);
#endif
    return fn;
}
inline constexpr int android_log_fatal = 7;  // ANDROID_LOG_FATAL: the program stops
#endif

[[noreturn]] TAZEL_HPP_IMAGE_LOCAL inline void print_and_trap(const failure &f) noexcept {
#if defined(__GNUC__)
    failure_reporter report = __atomic_load_n(reporter_slot(), __ATOMIC_ACQUIRE);
#else
    failure_reporter report = *reporter_slot();
#endif
    if (report != nullptr) {
        report(f);
        trap();
    }
    // One line for stderr and the log, cut at 4 KiB (about where logcat cuts).
    char line[4096];
    if (f.place.file() != nullptr) {
        (void)std::snprintf(line, sizeof line, "%s:%u: %s: tazel: value() of a failed result: %s", f.place.file(),
                            f.place.line(), f.place.function() != nullptr ? f.place.function() : "?",
                            tazel_strerror(f.status));
    } else {
        (void)std::snprintf(line, sizeof line,
                            "tazel: value of a failed result, place unknown (* and -> have none): %s",
                            tazel_strerror(f.status));
    }
    (void)std::fprintf(stderr, "%s\n", line);
#if defined(TAZEL_HPP_ANDROID_LOG)
    if (const log_writer write = android_log_writer()) (void)write(android_log_fatal, "tazel", line);
#endif
    trap();
}

// Out of line and cold, so that the success path of value() stays a test.
#if defined(__GNUC__)
#  define TAZEL_HPP_COLD __attribute__((noinline, cold))
#else
#  define TAZEL_HPP_COLD
#endif
[[noreturn]] TAZEL_HPP_COLD TAZEL_HPP_IMAGE_LOCAL inline void fail_stop(tazel_status s, const here &at) noexcept {
    failure f;
    f.status = s;
    f.place = at;
    print_and_trap(f);
}
#undef TAZEL_HPP_COLD

}  // namespace detail
/// @endcond

/**
 * Puts a reporter in place of the default report of a failed value() made
 * by the code of the image that calls it.  There is one reporter per
 * image, the program and each shared library, kept in this header's code
 * compiled into it (the library holds no state for it and exports nothing
 * for it):
 * - Set in the program (in main(), say), it reports the failures of the
 *   program's own code, and of no shared library's, whatever their
 *   visibility and however they were loaded (linked, or dlopen() with any
 *   flags).
 * - Each shared library that embeds the face and wants a reporter sets its
 *   own when it starts: on Android in JNI_OnLoad(), elsewhere in an
 *   initialiser of its own.  A library that sets none makes the default
 *   report, even where the program has set one.
 * - All the code of one image shares its reporter.  An inline function of
 *   the caller's own that calls value(), built into several images with
 *   default visibility, may run another image's copy of itself: build
 *   shared libraries with -fvisibility=hidden, as the NDK recommends.
 *
 * The default report is one line on stderr naming the status and the
 * place.  On Android the same line also goes to the system log (priority
 * fatal, tag "tazel", at most 4 KiB), since an app's stderr reaches no
 * log: __android_log_write() is found at run time, so the app adds no link
 * flag.
 *
 * Set it at start-up; a change while other threads of the image may be
 * failing is seen by each of them either way.
 * @param report the new reporter; null puts the default report back
 * @return the reporter it replaces (null for the default report)
 */
TAZEL_HPP_IMAGE_LOCAL inline failure_reporter set_failure_reporter(failure_reporter report) noexcept {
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
 * move-only when T is.  has_value() and the explicit bool conversion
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
    explicit operator bool() const noexcept { return status_ == TAZEL_OK; }
    /** The status (not error(): tazel::error is the exception's type). @return TAZEL_OK on success, else the failure's status */
    [[nodiscard]] tazel_status status() const noexcept { return status_; }
    /** The status's name. @return the name of status(), from tazel_strerror() */
    [[nodiscard]] std::string_view message() const noexcept { return tazel_strerror(status_); }

    /**
     * The value; a failure is reported with at's place, then traps.
     * @param at the caller's place, filled in by default
     * @return the value
     */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL T &value(here at = here()) & noexcept { check(at); return value_; }
    /** The value, or a report naming at and a trap. @param at the caller's place, by default @return the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL const T &value(here at = here()) const & noexcept { check(at); return value_; }
    /** The value moved out, or a report naming at and a trap. @param at the caller's place, by default @return the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL T value(here at = here()) && noexcept { check(at); return detail::move(value_); }
    /** The value or a fallback. @param fallback what a failure answers @return the value, or fallback on a failure */
    [[nodiscard]] T value_or(T fallback) const & { return has_value() ? value_ : fallback; }
    /** The value moved out, or a fallback. @param fallback what a failure answers @return the value moved out, or fallback */
    [[nodiscard]] T value_or(T fallback) && { return has_value() ? detail::move(value_) : detail::move(fallback); }
    /** The value; a failure is reported (its status, no place) and traps. @return the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL T &operator*() & noexcept { check(here::nowhere()); return value_; }
    /** The value; a failure is reported (its status, no place) and traps. @return the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL const T &operator*() const & noexcept { check(here::nowhere()); return value_; }
    /** The value moved out; a failure is reported (its status, no place) and traps. @return the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL T operator*() && noexcept { check(here::nowhere()); return detail::move(value_); }
    /** The value's members; a failure is reported (its status, no place) and traps. @return a pointer to the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL T *operator->() noexcept { check(here::nowhere()); return &value_; }
    /** The value's members; a failure is reported (its status, no place) and traps. @return a pointer to the value */
    [[nodiscard]] TAZEL_HPP_IMAGE_LOCAL const T *operator->() const noexcept { check(here::nowhere()); return &value_; }

#if defined(TAZEL_HPP_THROWS)
    /** The value, or a throw. @return the value; throws tazel::error on a failure (TAZEL_CXX_EXCEPTIONS only) */
    [[nodiscard]] T &value_or_throw() & { throw_if_failed(); return value_; }
    /** The value, or a throw. @return the value; throws tazel::error on a failure (TAZEL_CXX_EXCEPTIONS only) */
    [[nodiscard]] const T &value_or_throw() const & { throw_if_failed(); return value_; }
    /** The value moved out, or a throw. @return the value; throws tazel::error on a failure (TAZEL_CXX_EXCEPTIONS only) */
    [[nodiscard]] T value_or_throw() && { throw_if_failed(); return detail::move(value_); }
#endif

    /** Whether it holds a value, as std::optional and std::expected say it. @return true on success */
    [[nodiscard]] bool has_value() const noexcept { return status_ == TAZEL_OK; }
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
        if (has_value()) return *this;
        return f(status_);
    }
    /** or_else() moving this result on. @param f called as f(tazel_status) @return this result (moved), or f's */
    template <class F> [[nodiscard]] result or_else(F &&f) && {
        static_assert(detail::same<detail::remove_cvref_t<decltype(f(status_))>, result>,
                      "tazel: or_else takes a function answering the same result<T>");
        if (has_value()) return detail::move(*this);
        return f(status_);
    }

private:
    result(tazel_status s, int) noexcept : value_(), status_(s) {}
    TAZEL_HPP_IMAGE_LOCAL void check(here at) const noexcept {
        if (status_ != TAZEL_OK) detail::fail_stop(status_, at);
    }
    template <class R, class F, class V> detail::remove_cvref_t<R> chain(F &f, V &&v) const {
        using U = detail::remove_cvref_t<R>;
        static_assert(detail::is_result<U>, "tazel: and_then takes a function answering a result<U>");
        if (!has_value()) return U::fail(status_);
        return f(static_cast<V &&>(v));
    }
    template <class R, class F, class V> result<detail::remove_cvref_t<R>> map(F &f, V &&v) const {
        using U = detail::remove_cvref_t<R>;
        static_assert(!std::is_void_v<U> && !std::is_reference_v<R>,
                      "tazel: transform takes a function answering a value (not void, not a reference)");
        if (!has_value()) return result<U>::fail(status_);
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
#undef TAZEL_HPP_IMAGE_LOCAL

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
 * What reader::read_into() and the varint runs (reader::read_leb128_run(),
 * read_zigzag_run()) answer: the status of the first failure, or TAZEL_OK,
 * and how many fields or values were read before it, so the failed one is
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


}  // namespace tazel

#endif  // TAZEL_RESULT_HPP
