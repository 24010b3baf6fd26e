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
 *   deliberate stop, never undefined behaviour, in every build.  The
 *   default report is one line on stderr (on Android also in the system
 *   log) naming the status and the place of the value() call; a reporter
 *   set in the image making the call replaces it (one per program and per
 *   shared library, see set_failure_reporter()).  Test the result first,
 *   or use value_or().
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

#include "tazel/result.hpp"
#include "tazel/reader.hpp"
#include "tazel/writer.hpp"

#endif  // TAZEL_HPP
